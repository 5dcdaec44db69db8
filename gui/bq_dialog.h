// The widgets every dialog of the program is built on: the dialog window
// (dragged by its background when it has no border, Enter and Escape keys, a
// hook told when it hides), the list that shows a registry in place with a
// check box per entry, and the dialogs' standard help button.
#pragma once

#include <FL/Fl_Browser_.H>
#include <FL/Fl_Double_Window.H>

class dazButton;
class glypheStack;

class bq_dialog : public Fl_Double_Window {
 public:
  // In the dialogs' colour.
  bq_dialog(int w, int h, const char* label = 0);
  // In FLTK's dark grey (47).
  bq_dialog(int x, int y, int w, int h, const char* label = 0);
  ~bq_dialog() override;

  // Enter runs the callback of the last direct child of widget type 106;
  // Escape hides; a borderless dialog moves with a drag of its background.
  int handle(int event) override;
  void show() override;
  // Calls hook(this, 666) first, also when the user closes the window.
  void hide() override;

  void (*hook)(bq_dialog* dialog, int code);
};

class bq_glyphe_browser : public Fl_Browser_ {
 public:
  bq_glyphe_browser(int x, int y, int w, int h, const char* label = 0);
  ~bq_glyphe_browser() override;

  int handle(int event) override;
  void* item_first() const override;
  void* item_next(void* item) const override;
  void* item_prev(void* item) const override;
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;
  void item_select(void* item, int on) override;
  int item_selected(void* item) const override;
  // A double click on an entry; nothing here.
  virtual void double_click(void* item);

  // The registry shown (not owned); null shows nothing.
  void set_glyphes(glypheStack* stack);
  // Forgets the cached entry pointers when the registry's array was
  // reallocated (it grew) since the list was last rebuilt. Call it after any
  // change of the registry, before drawing.
  void new_list();
  // Unselects every entry and redraws.
  void check_none();

  glypheStack* glyphes;
  int allocSeen;
};

// The standard help button at the bottom left of a dialog, made in the
// dialog's open group; callback cb with 57 when given.
dazButton* diag_help_button(bq_dialog* dialog, Fl_Callback* cb);

// Shows a page of the program's help pages.
void bqShowHelpPage(const char* page);
