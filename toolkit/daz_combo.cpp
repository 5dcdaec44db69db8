/*
 * Builds a text field with a drop-down whose contents are a widget supplied by a subclass, here a
 * list. open_popup moves that widget from the box into a temporary window, runs its own event loop
 * until open becomes false, then moves it back. The window turns keys and mouse moves into _next,
 * _previous and _hilight calls. A choice ends in selected, which writes the text, clears open and
 * runs the callback while open_popup is still on the stack.
 */
#include "toolkit/daz_combo.h"

#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cstring>

namespace {

// Width of the drop-down button at the right of the box.
const int kButtonWidth = 22;

}  // namespace

// ---------------------------------------------------------------------------
// Flu_Combo_Box

Flu_Combo_Box::Flu_Combo_Box(int x, int y, int w, int h, const char* label)
    : Fl_Group(x, y, w, h, label),
      input(x + Fl::box_dx(FL_DOWN_BOX), y + Fl::box_dy(FL_DOWN_BOX),
            w - kButtonWidth - Fl::box_dw(FL_DOWN_BOX), h - Fl::box_dh(FL_DOWN_BOX)),
      valueCallback(0),
      valueCallbackData(0),
      buttonBox(FL_UP_BOX),
      open(false),
      comboWidget(0),
      popHeight(100) {
  // The initialisers sized the input with FL_DOWN_BOX because box() is not set until here. resize
  // works from box(), so the two insets agree only while the types do.
  box(FL_DOWN_BOX);
  align(FL_ALIGN_LEFT);
  input.box(FL_FLAT_BOX);
  input.color(FL_WHITE, selection_color());
  input.textfont(FL_HELVETICA);
  input.textsize(FL_NORMAL_SIZE);
  input.textcolor(FL_BLACK);
  // Enter calls input_cb even when the text has not changed.
  input.when(FL_WHEN_ENTER_KEY_ALWAYS);
  input.callback(input_cb, this);
  input.readonly(0);
  end();
}

Flu_Combo_Box::~Flu_Combo_Box() {}

// Widget positions count from the nearest window, so the offsets of the enclosing windows are
// added: x 30 in a subwindow at 10 in a window at 500 gives 540.
int Flu_Combo_Box::global_x(const Fl_Widget* widget) {
  int x = widget->x();
  for (const Fl_Window* win = widget->window(); win; win = win->window()) x += win->x();
  return x;
}

int Flu_Combo_Box::global_y(const Fl_Widget* widget) {
  int y = widget->y();
  for (const Fl_Window* win = widget->window(); win; win = win->window()) y += win->y();
  return y;
}

void Flu_Combo_Box::resize(int x, int y, int w, int h) {
  // Fl_Group's version would scale the children in proportion, while the field has to leave a
  // fixed width free for the button.
  Fl_Widget::resize(x, y, w, h);
  input.resize(x + Fl::box_dx(box()), y + Fl::box_dy(box()), w - kButtonWidth - Fl::box_dw(box()),
               h - Fl::box_dh(box()));
}

bool Flu_Combo_Box::value(const char* text) {
  // The subclass decides whether the text is acceptable; a refused text leaves the field as it
  // was.
  if (!_value(text)) return false;
  input.value(text);
  return true;
}

// Called again after each drop-down, since add takes the widget out of the group that holds it.
void Flu_Combo_Box::set_combo_widget(Fl_Widget* widget) {
  comboWidget = widget;
  if (!widget) return;
  // Kept as a child so that it lives and dies with the box; it is neither
  // drawn nor handed events here, only inside the drop-down.
  add(widget);
  widget->hide();
}

void Flu_Combo_Box::selected(const char* text) {
  if (text) input.value(text);
  // Ends the loop in open_popup, but only once the callback below has returned. open_popup goes on
  // using the box after that, so the callback must not destroy it.
  open = false;
  do_callback();
}

void Flu_Combo_Box::input_cb(Fl_Widget*, void* data) {
  Flu_Combo_Box* box = static_cast<Flu_Combo_Box*>(data);
  // With when() at 0 the box is only marked as changed. Otherwise valueCallback, if set, takes the
  // place of the ordinary callback.
  if (box->when()) {
    box->clear_changed();
    if (box->valueCallback)
      box->valueCallback(box, box->valueCallbackData);
    else
      box->do_callback();
  } else {
    box->set_changed();
  }
}

void Flu_Combo_Box::draw() {
  draw_box(box(), x(), y(), w(), h(), color());
  const int bx = x() + w() - kButtonWidth;
  draw_box(buttonBox, bx, y(), kButtonWidth, h(), color());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  const int m = y() + h() / 2;
  fl_polygon(bx + 6, m - 2, bx + 14, m - 2, bx + 10, m + 2);
  draw_child(input);
  if ((Fl::focus() == this || Fl::focus() == &input) && Fl::visible_focus())
    draw_focus(FL_FLAT_BOX, input.x(), input.y(), input.w(), input.h());
}

int Flu_Combo_Box::handle(int event) {
  const bool editable = !input.readonly();
  if (event == FL_KEYBOARD && Fl::event_key() == FL_Tab) return Fl_Group::handle(event);
  const bool inInput = Fl::event_inside(&input) != 0;
  // A push inside an editable field is left to the field; with a read-only one the whole box acts
  // as the button.
  if ((event == FL_KEYBOARD && Fl::event_key() == ' ') ||
      (event == FL_PUSH && !(editable && inInput))) {
    open_popup();
    return 1;
  }
  if (editable && inInput) return input.handle(event);
  if (event == FL_ENTER || event == FL_LEAVE) {
    if (window()) window()->cursor(FL_CURSOR_DEFAULT);
    return 1;
  }
  return 0;
}

void Flu_Combo_Box::open_popup() {
  if (!comboWidget || open) return;
  if (window()) window()->cursor(FL_CURSOR_DEFAULT);
  buttonBox = FL_DOWN_BOX;
  redraw();
  Fl_Group* saved = Fl_Group::current();
  // With no current group the new window becomes a top-level one and not a child of a group still
  // being built.
  Fl_Group::current(0);
  Popup* popup = new Popup(this, comboWidget, popHeight);
  // Lets the subclass mark the entry that matches the field's text before the drop-down appears.
  value(input.value());
  popup->show();
  // The keys go to the drop-down window first, so that Up, Down, Enter, space
  // and Escape act on the entry whatever widget shows the entries. The focus
  // is set before the grab: FLTK keeps it unchanged while a grab is on.
  Fl::focus(popup);
  Fl::grab(popup);
  open = true;
  // FLTK sends drags and the release to the pushed widget, so a button held since the press on the
  // box can be dragged over the entries and let go on one.
  Fl::pushed(comboWidget);
  // A nested event loop. It ends when selected or the window's handle clears open, or when the
  // window is no longer shown.
  while (open) {
    Fl::wait();
    if (!popup->shown()) open = false;
  }
  popup->hide();
  // The grab and the pushed pointer are given up before the window is deleted, so that no later
  // event is directed through them.
  Fl::grab(0);
  if (Fl::pushed() == comboWidget) Fl::pushed(0);
  delete popup;
  // Back into the box, where it lives while the drop-down is closed.
  set_combo_widget(comboWidget);
  Fl_Group::current(saved);
  Fl::focus(input.readonly() ? static_cast<Fl_Widget*>(this) : &input);
  buttonBox = FL_UP_BOX;
  redraw();
}

// ---------------------------------------------------------------------------
// Popup

Flu_Combo_Box::Popup::Popup(Flu_Combo_Box* owner, Fl_Widget* widget, int height)
    : Fl_Double_Window(global_x(owner), global_y(owner) + owner->h(), owner->w(), height),
      combo(owner),
      dragging(false),
      selected(0) {
  border(0);
  box(combo->box());
  color(widget->color());
  set_modal();
  // Takes the widget out of the box. From here its coordinates count from this window's corner,
  // hence the 1, 1 below, which leaves a rim of one pixel.
  add(widget);
  widget->resize(1, 1, w() - 2, h() - 2);
  widget->show();
  end();
}

Flu_Combo_Box::Popup::~Popup() {
  // The selection widget belongs to the box: leave it alive.
  while (children()) remove(child(0));
}

// The box's screen position is worked out again on mouse moves, so the drop-down follows a parent
// window that has moved meanwhile.
void Flu_Combo_Box::Popup::place() {
  const int px = global_x(combo);
  const int py = global_y(combo) + combo->h();
  if (px != x() || py != y()) position(px, py);
}

int Flu_Combo_Box::Popup::handle(int event) {
  Fl_Widget* widget = combo->comboWidget;
  switch (event) {
    case FL_MOVE:
      place();
      combo->_hilight(Fl::event_x(), Fl::event_y());
      return Fl_Double_Window::handle(event);
    case FL_DRAG:
      dragging = true;
      return Fl_Double_Window::handle(event);
    case FL_PUSH:
    case FL_RELEASE:
      // A release without a drag does not close the window here, so a plain click on the box
      // leaves the drop-down open.
      if (event == FL_RELEASE && !dragging) return Fl_Double_Window::handle(event);
      // A press outside the widget, or a drag let go outside it, closes the drop-down without a
      // choice.
      if (widget && Fl::event_inside(widget)) return Fl_Double_Window::handle(event);
      combo->open = false;
      return 0;
    case FL_KEYBOARD: {
      const int key = Fl::event_key();
      if (key == FL_Escape) {
        combo->open = false;
        return 1;
      }
      if (key == FL_Up || key == FL_Down) {
        const char* entry = key == FL_Up ? combo->_previous() : combo->_next();
        if (entry) selected = entry;
        return 1;
      }
      if (key == FL_Enter || key == FL_KP_Enter || key == ' ') {
        // Only Up and Down fill this, so Enter or space before either of them just closes the
        // drop-down.
        if (selected) {
          combo->value(selected);
          combo->selected(selected);
        }
        combo->open = false;
        return 1;
      }
      return Fl_Double_Window::handle(event);
    }
    default:
      return Fl_Double_Window::handle(event);
  }
}

// ---------------------------------------------------------------------------
// Flu_Combo_List

Flu_Combo_List::Flu_Combo_List(int x, int y, int w, int h, const char* label)
    : Flu_Combo_Box(x, y, w, h, label), list(0, 0, 0, 0) {
  list.box(FL_FLAT_BOX);
  // A click on the entry already selected chooses it too.
  list.when(FL_WHEN_RELEASE_ALWAYS);
  list.callback(list_cb, this);
  // The base constructor has already closed its group, so the list was not built as a child of the
  // box; this call makes it one.
  set_combo_widget(&list);
}

Flu_Combo_List::~Flu_Combo_List() {}

// The comparison is exact, lines count from 1 and the first of equal entries wins. Without a match
// the list's selection stays as it was.
bool Flu_Combo_List::_value(const char* text) {
  if (!text) return false;
  for (int i = 1; i <= list.size(); i++) {
    const char* line = list.text(i);
    if (line && std::strcmp(line, text) == 0) {
      list.select(i);
      return true;
    }
  }
  return false;
}

const char* Flu_Combo_List::_next() {
  const int v = list.value();
  if (v < list.size()) {
    list.select(v + 1);
    list.middleline(v + 1);
  }
  return list.value() ? list.text(list.value()) : 0;
}

const char* Flu_Combo_List::_previous() {
  const int v = list.value();
  if (v > 1) {
    list.select(v - 1);
    list.middleline(v - 1);
  }
  return list.value() ? list.text(list.value()) : 0;
}

// Handing the list FL_DRAG makes it select the line under the mouse as if a button were held, so
// hovering moves the highlight.
void Flu_Combo_List::_hilight(int x, int y) {
  // The scroll bar is left out, so that hovering over it selects nothing.
  int width = list.w();
  if (list.scrollbar.visible()) width -= list.scrollbar.w();
  if (x >= list.x() && x < list.x() + width && y >= list.y() && y < list.y() + list.h())
    list.handle(FL_DRAG);
}

void Flu_Combo_List::list_cb(Fl_Widget*, void* data) {
  Flu_Combo_List* box = static_cast<Flu_Combo_List*>(data);
  const int v = box->list.value();
  // With no line selected, the entry matching the field is selected again and the drop-down stays
  // open.
  if (!v)
    box->_value(box->input.value());
  else
    box->selected(box->list.text(v));
}
