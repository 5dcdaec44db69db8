// The small widget classes every dialog and list of the GUI is built on: the
// dialog window (dragged when borderless, Escape hides it, Enter runs its
// default button, a hook told when it hides), the list that shows a registry
// in place with a check box per entry, the clock-time and day-name counters,
// and the dialogs' help button.
#pragma once

#include <FL/Fl_Browser_.H>
#include <FL/Fl_Counter.H>
#include <FL/Fl_Double_Window.H>

class dazButton;
class glypheStack;

// The widget type of a dialog's default button: Enter runs it.
constexpr int kBqDefaultButtonType = 106;

class bq_dialog : public Fl_Double_Window {
 public:
  // Colour BQ_DARK2.
  bq_dialog(int w, int h, const char* label = 0);
  // Colour FL_DARK1.
  bq_dialog(int x, int y, int w, int h, const char* label = 0);
  ~bq_dialog() override;

  int handle(int event) override;
  // Always the whole dialog, also for an exposed part of it.
  void draw() override;
  void show() override;
  // Tells the hook (code 666) first, whatever hides the dialog.
  void hide() override;

  // Called with 666 whenever the dialog hides; null by default.
  void (*hook)(bq_dialog* dialog, int code);
};

// The dialog's help button at its bottom left; with a callback it sends 57.
dazButton* diag_help_button(bq_dialog* dialog, Fl_Callback* cb);

// A list over a registry's own array of entries (not copied): a check box
// (the entry's selected flag) and the entry's title per row.
class bq_glyphe_browser : public Fl_Browser_ {
 public:
  bq_glyphe_browser(int x, int y, int w, int h, const char* label = 0);
  ~bq_glyphe_browser() override;

  int handle(int event) override;
  // Acts on a double-clicked row; nothing here.
  virtual void double_click(void* item);

  void set_glyphes(glypheStack* s);
  // Forgets every cached row after a change of the registry. The rows are
  // pointers into the registry's array: any change (growth moves the array,
  // a deletion leaves a stale last row) makes them stale.
  void new_list();
  // Clears every entry's selected flag and redraws.
  void check_none();
  // The registry entry under a window y coordinate; null below the last row.
  void* item_at_y(int y);

  glypheStack* glyphes;  // not owned
  int allocSeen;         // the registry's capacity when the list was last rebuilt

 protected:
  void* item_first() const override;
  void* item_next(void* item) const override;
  void* item_prev(void* item) const override;
  int item_height(void* item) const override;
  int item_width(void* item) const override;
  void item_draw(void* item, int x, int y, int w, int h) const override;
  void item_select(void* item, int state) override;
  int item_selected(void* item) const override;
  // Whether the item is an entry of the registry that still exists.
  bool live(void* item) const;
};

// A clock time: the scene's local time on `day` when the view shows a scene.
class bq_hour_counter : public Fl_Counter {
 public:
  bq_hour_counter(int x, int y, int w, int h, const char* label = 0);
  int format(char* buffer) override;
  int day;
};

// A day of the year shown as its name.
class bq_day_counter : public Fl_Counter {
 public:
  bq_day_counter(int x, int y, int w, int h, const char* label = 0);
  int format(char* buffer) override;
};
