/*
 * Gives dialogs their window behaviour, shows a registry as a check list and makes the standard
 * help button. The window offers each event to its children first and uses what they leave for
 * dragging, Enter and Escape; Escape goes through hide, so the hook hears of it. The list holds no
 * entries of its own: it walks the registry's array by each entry's index and keeps the ticks in
 * the entries themselves. After the registry changes, new_list must run before the next drawing.
 */
#include "gui/bq_dialog.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "core/locale.h"
#include "gui/toolbars.h"
#include "model/registry.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_help.h"
#include "toolkit/daz_widgets.h"

namespace {

// One drag at a time over all dialogs.
bool drag_on = false;
// Distance from the window's corner to the pointer when the button went down, in screen pixels. It
// means something only while drag_on is set.
int drag_x = 0, drag_y = 0;

constexpr int kRowHeight = 14;

}  // namespace

bq_dialog::bq_dialog(int w, int h, const char* label) : Fl_Double_Window(w, h, label), hook(nullptr) {
  box(FL_FLAT_BOX);
  color(BQ_DARK2);
}

bq_dialog::bq_dialog(int x, int y, int w, int h, const char* label)
    : Fl_Double_Window(x, y, w, h, label), hook(nullptr) {
  box(FL_FLAT_BOX);
  color(FL_DARK1);
}

bq_dialog::~bq_dialog() {}

void bq_dialog::show() {
  // The first call opens a hidden window; the second finds it shown, and FLTK then raises it above
  // the others.
  Fl_Double_Window::show();
  Fl_Double_Window::show();
}

void bq_dialog::hide() {
  // The hook runs while the window is still up, and also when hide is called on a dialog already
  // hidden, as nothing tests for that.
  if (hook) hook(this, 666);
  Fl_Double_Window::hide();
}

int bq_dialog::handle(int event) {
  int used = Fl_Window::handle(event);
  if (used) return used;
  switch (event) {
    case FL_PUSH:
      // A window with a border is moved by its title bar, so the press is left unused and no drag
      // starts.
      if (border()) return 0;
      drag_x = Fl::event_x_root() - x();
      drag_y = Fl::event_y_root() - y();
      drag_on = true;
      return 1;
    case FL_DRAG:
      if (!drag_on) return 0;
      position(Fl::event_x_root() - drag_x, Fl::event_y_root() - drag_y);
      return 1;
    case FL_RELEASE:
      if (!drag_on) return 0;
      drag_on = false;
      return 1;
    case FL_KEYDOWN:
      drag_on = false;
      if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
        // Walks from the last child down, so the last match wins. Buttons inside a nested group
        // are not found.
        for (int i = children() - 1; i >= 0; i--) {
          Fl_Widget* w = child(i);
          if (w->type() == 106) {
            w->do_callback(w, w->user_data());
            return 1;
          }
        }
        return 0;
      }
      if (Fl::event_key() == FL_Escape) {
        hide();
        return 1;
      }
      return 0;
    default:
      drag_on = false;
      return 0;
  }
}

bq_glyphe_browser::bq_glyphe_browser(int x, int y, int w, int h, const char* label)
    : Fl_Browser_(x, y, w, h, label), glyphes(nullptr), allocSeen(0) {
  type(FL_MULTI_BROWSER);
  when(FL_WHEN_RELEASE_ALWAYS);
  box(FL_BORDER_BOX);
  color(FL_LIGHT1);
  selection_color(FL_BACKGROUND_COLOR);
  labelfont(FL_BOLD);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
  align(FL_ALIGN_TOP);
  textfont(daz_text_font);
  textsize(daz_text_size);
  textcolor(daz_text_color);
  has_scrollbar(VERTICAL);
  // This sets the width for the whole program; the 0 below makes this list follow that shared
  // width, which handle also reads.
  Fl::scrollbar_size(15);
  scrollbar_size(0);
}

bq_glyphe_browser::~bq_glyphe_browser() {}

void bq_glyphe_browser::set_glyphes(glypheStack* stack) {
  glyphes = stack;
  if (stack) allocSeen = stack->capacity;
  Fl_Browser_::new_list();
}

void bq_glyphe_browser::new_list() {
  if (!glyphes) return;
  // Compares capacities, not counts: entries added within the same array keep their addresses, so
  // the base class's pointers still hold and the scroll position is kept.
  if (glyphes->capacity == allocSeen) return;
  Fl_Browser_::new_list();
  allocSeen = glyphes->capacity;
}

void bq_glyphe_browser::check_none() {
  if (glyphes)
    for (int i = 0; i < glyphes->count; i++) glyphes->items[i].selected = 0;
  redraw();
}

void* bq_glyphe_browser::item_first() const {
  if (!glyphes || glyphes->count <= 0) return nullptr;
  return &glyphes->items[0];
}

void* bq_glyphe_browser::item_next(void* item) const {
  if (!glyphes || !item) return nullptr;
  int i = static_cast<Glyphe*>(item)->index;
  // Relies on index being the entry's place in the array. With 3 entries, index 2 has no successor
  // and ends the walk.
  if (i < 0 || i >= glyphes->count - 1) return nullptr;
  return &glyphes->items[i + 1];
}

void* bq_glyphe_browser::item_prev(void* item) const {
  if (!glyphes || !item) return nullptr;
  int i = static_cast<Glyphe*>(item)->index;
  if (i < 1 || i > glyphes->count) return nullptr;
  return &glyphes->items[i - 1];
}

int bq_glyphe_browser::item_height(void*) const { return kRowHeight; }

int bq_glyphe_browser::item_width(void* item) const {
  const Glyphe* g = static_cast<Glyphe*>(item);
  fl_font(textfont(), textsize());
  return textsize() + 4 + (g && g->title ? (int)fl_width(g->title) : 0);
}

void bq_glyphe_browser::item_draw(void* item, int x, int y, int w, int h) const {
  const Glyphe* g = static_cast<Glyphe*>(item);
  int s = textsize();
  fl_color(FL_BLACK);
  fl_rect(x + 2, y + 3, s - 4, s - 4);
  if (g->selected) {
    fl_color(FL_RED);
    fl_rectf(x + 4, y + 5, s - 8, s - 8);
  }
  fl_font(textfont(), s);
  fl_color(textcolor());
  if (g->title) fl_draw(g->title, x + 2 + s, y + s - 1);
}

void bq_glyphe_browser::item_select(void* item, int on) {
  if (item) static_cast<Glyphe*>(item)->selected = on ? 1 : 0;
}

int bq_glyphe_browser::item_selected(void* item) const {
  return item && static_cast<Glyphe*>(item)->selected;
}

void bq_glyphe_browser::double_click(void*) {}

int bq_glyphe_browser::handle(int event) {
  if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() && glyphes) {
    // Height of all the rows, such as 3 entries * 14 = 42 pixels. A double click below the last
    // row goes to the base class like any other press.
    int rows = item_height(item_first()) * glyphes->count;
    int bx, by, bw, bh;
    bbox(bx, by, bw, bh);
    // The scroll bar takes room only when the rows overflow the list.
    int right = x() + w() - Fl::box_dx(box());
    if (rows > bh) right -= Fl::scrollbar_size();
    if (Fl::event_y() - y() < rows && Fl::event_x() < right) {
      double_click(selection());
      // The second press stops here, so the base class does not change the tick with it.
      return 1;
    }
  }
  return Fl_Browser_::handle(event);
}

dazButton* diag_help_button(bq_dialog* dialog, Fl_Callback* cb) {
  dazButton* b = new dazButton(10, dialog->h() - 30, 25, 25);
  b->labelfont(FL_BOLD);
  b->labelsize(14);
  b->tooltip(getLS("lsk_help_but_2", true));
  b->image(getIcone(65, 1));
  b->on_image(getIcone(65, 2));
  if (cb) b->callback(cb, (void*)57);
  return b;
}

void bqShowHelpPage(const char* page) {
  daz_help_window(page, daz_get_app_file("doc/"), nullptr);
}
