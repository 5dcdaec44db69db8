// Combo box: a text input with a drop-down button at its right. Pressing the
// button (or the space bar, or anywhere when the input is read-only) opens a
// borderless modal window under the box holding a selection widget; the entry
// chosen there is copied into the input.
//
// Flu_Combo_Box is the abstract frame; Flu_Combo_List fills it with a list of
// text lines.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>

class Flu_Combo_Box : public Fl_Group {
 public:
  Flu_Combo_Box(int x, int y, int w, int h, const char* label = 0);
  ~Flu_Combo_Box() override;

  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

  // Asks the selection widget to select the text; when it can, the input shows
  // it. Answers whether it could.
  bool value(const char* text);
  const char* value() const { return input.value(); }

  // The widget shown in the drop-down (borrowed); it is kept in the box while
  // the drop-down is closed.
  void set_combo_widget(Fl_Widget* widget);
  Fl_Widget* combo_widget() const { return comboWidget; }

  // An entry was chosen: the input shows it (when not null), the drop-down
  // closes and the box's callback runs.
  void selected(const char* text);

  // Called instead of the box's callback when the input is validated.
  void value_callback(Fl_Callback* cb, void* data) {
    valueCallback = cb;
    valueCallbackData = data;
  }

  void pop_height(int h) { popHeight = h; }
  int pop_height() const { return popHeight; }

  // True while the drop-down is open.
  bool opened() const { return open; }
  // Closes the drop-down (its loop ends at the next event).
  void close_popup() { open = false; }

  // Screen position of a widget's top-left corner: the widget's position in
  // its window plus the position of every enclosing window.
  static int global_x(const Fl_Widget* widget);
  static int global_y(const Fl_Widget* widget);

  Fl_Input input;

 protected:
  virtual bool _value(const char* text) = 0;
  virtual const char* _next() = 0;
  virtual const char* _previous() = 0;
  virtual void _hilight(int x, int y) = 0;

  // The drop-down window.
  class Popup : public Fl_Double_Window {
   public:
    Popup(Flu_Combo_Box* box, Fl_Widget* widget, int height);
    ~Popup() override;
    int handle(int event) override;
    // Back under the box, wherever its window has moved.
    void place();

    Flu_Combo_Box* combo;
    bool dragging;
    const char* selected;  // last entry reached with the arrow keys
  };
  friend class Popup;

 private:
  static void input_cb(Fl_Widget* w, void* data);
  void open_popup();

  Fl_Callback* valueCallback;
  void* valueCallbackData;
  Fl_Boxtype buttonBox;
  bool open;
  Fl_Widget* comboWidget;
  int popHeight;
};

class Flu_Combo_List : public Flu_Combo_Box {
 public:
  Flu_Combo_List(int x, int y, int w, int h, const char* label = 0);
  ~Flu_Combo_List() override;

  Fl_Hold_Browser list;

 protected:
  bool _value(const char* text) override;
  const char* _next() override;
  const char* _previous() override;
  void _hilight(int x, int y) override;

 private:
  static void list_cb(Fl_Widget* w, void* data);
};
