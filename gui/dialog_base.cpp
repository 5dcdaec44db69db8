#include "gui/dialog_base.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/fl_draw.H>

#include <cstdio>

#include "analyses/eras_solar.h"
#include "core/locale.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_widgets.h"

// ---------------------------------------------------------------- dialog

namespace {

// One drag at a time, shared by all dialogs.
bool drag_on = false;
int press_x = 0, press_y = 0;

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

// An exposed part of the dialog is drawn with the whole dialog: a label beside
// its widget lies outside the widget's box, and a part drawn alone would paint
// the background over such a label without drawing the widget that owns it
// (labels vanished where a file chooser had covered a dialog).
void bq_dialog::draw() {
  fl_push_no_clip();
  Fl_Double_Window::draw();
  fl_pop_clip();
}

// Shown twice so that a dialog shown again comes forward with its contents.
void bq_dialog::show() {
  Fl_Double_Window::show();
  Fl_Double_Window::show();
}

void bq_dialog::hide() {
  if (hook) hook(this, 666);
  Fl_Double_Window::hide();
}

int bq_dialog::handle(int event) {
  int used = Fl_Window::handle(event);
  if (used) return used;
  switch (event) {
    case FL_PUSH:
      if (border()) return 0;
      // The press point inside the window: the window follows the pointer so
      // that the point stays under it.
      press_x = Fl::event_x();
      press_y = Fl::event_y();
      drag_on = true;
      return 1;
    case FL_DRAG:
      if (!drag_on) return 0;
      position(x() + Fl::event_x() - press_x, y() + Fl::event_y() - press_y);
      return 1;
    case FL_RELEASE:
      if (!drag_on) return 0;
      drag_on = false;
      return 1;
    case FL_SHORTCUT:
      // A key no widget took comes as a shortcut to every window: only the
      // window the user works in answers it.
      if (Fl::first_window() != this) return 0;
      /* FALLTHROUGH */
    case FL_KEYDOWN:
      drag_on = false;
      if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
        for (int i = children() - 1; i >= 0; i--) {
          Fl_Widget* w = child(i);
          if (w->type() != kBqDefaultButtonType) continue;
          w->do_callback(w, w->user_data());
          return 1;
        }
        return 0;
      }
      if (Fl::event_key() == FL_Escape) {
        hide();
        return 1;
      }
      return 0;
    case FL_NO_EVENT:
    case FL_ENTER:
    case FL_LEAVE:
      // Moving the window tells FLTK of its new place and makes the pointer
      // cross its edge: neither ends a drag.
      return 0;
    default:
      drag_on = false;
      return 0;
  }
}

dazButton* diag_help_button(bq_dialog* dialog, Fl_Callback* cb) {
  dazButton* button = new dazButton(10, dialog->h() - 30, 25, 25);
  button->labelfont(FL_BOLD);
  button->labelsize(14);
  button->copy_tooltip(getLS("lsk_help_but_2", true));
  if (Fl_Image* icon = getIcone(65, 1)) {
    button->image(icon);
    button->on_image(getIcone(65, 2));
  } else {
    button->copy_label("?");
  }
  if (cb) button->callback(cb, (void*)57);
  return button;
}

// ---------------------------------------------------------------- registry list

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
  Fl::scrollbar_size(15);
  scrollbar_size(0);
}

bq_glyphe_browser::~bq_glyphe_browser() {}

void bq_glyphe_browser::set_glyphes(glypheStack* s) {
  glyphes = s;
  if (s) allocSeen = s->capacity;
  Fl_Browser_::new_list();
}

void bq_glyphe_browser::new_list() {
  if (glyphes) allocSeen = glyphes->capacity;
  Fl_Browser_::new_list();
}

void bq_glyphe_browser::check_none() {
  if (glyphes)
    for (int i = 0; i < glyphes->count; i++) glyphes->items[i].selected = 0;
  redraw();
}

bool bq_glyphe_browser::live(void* item) const {
  if (!glyphes || !item || glyphes->count <= 0) return false;
  const Glyphe* g = static_cast<const Glyphe*>(item);
  return g >= glyphes->items && g < glyphes->items + glyphes->count;
}

void* bq_glyphe_browser::item_first() const {
  if (!glyphes || glyphes->count <= 0) return nullptr;
  return &glyphes->items[0];
}

void* bq_glyphe_browser::item_next(void* item) const {
  if (!live(item)) return nullptr;
  Glyphe* g = static_cast<Glyphe*>(item);
  long i = g - glyphes->items;
  return i < glyphes->count - 1 ? g + 1 : nullptr;
}

void* bq_glyphe_browser::item_prev(void* item) const {
  if (!live(item)) return nullptr;
  Glyphe* g = static_cast<Glyphe*>(item);
  return g > glyphes->items ? g - 1 : nullptr;
}

int bq_glyphe_browser::item_height(void*) const { return 14; }

int bq_glyphe_browser::item_width(void* item) const {
  if (!live(item)) return 0;
  const Glyphe* g = static_cast<const Glyphe*>(item);
  fl_font(textfont(), textsize());
  return textsize() + 4 + (int)fl_width(g->title ? g->title : "");
}

void bq_glyphe_browser::item_draw(void* item, int x, int y, int w, int h) const {
  if (!live(item)) return;  // an entry that no longer exists is never drawn
  const Glyphe* g = static_cast<const Glyphe*>(item);
  int s = textsize();
  fl_color(FL_BLACK);
  fl_rect(x + 2, y + 3, s - 4, s - 4);
  if (g->selected) {
    fl_color(FL_RED);
    fl_rectf(x + 4, y + 5, s - 8, s - 8);
  }
  fl_font(textfont(), s);
  fl_color(textcolor());
  fl_draw(g->title ? g->title : "", x + 2 + s, y + s - 1);
}

void bq_glyphe_browser::item_select(void* item, int) {
  if (!live(item)) return;
  Glyphe* g = static_cast<Glyphe*>(item);
  g->selected = g->selected ? 0 : 1;
}

int bq_glyphe_browser::item_selected(void* item) const {
  return live(item) ? static_cast<const Glyphe*>(item)->selected : 0;
}

void bq_glyphe_browser::double_click(void*) {}

void* bq_glyphe_browser::item_at_y(int ey) {
  if (!glyphes || glyphes->count <= 0) return nullptr;
  int X, Y, W, H;
  bbox(X, Y, W, H);
  if (ey < Y || ey >= Y + H) return nullptr;
  // Rows from the first, shifted by the scroll position.
  int top = Y - position();
  for (int i = 0; i < glyphes->count; i++) {
    Glyphe* g = &glyphes->items[i];
    int rh = item_height(g);
    if (ey >= top && ey < top + rh) return g;
    top += rh;
  }
  return nullptr;
}

int bq_glyphe_browser::handle(int event) {
  if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() && glyphes) {
    int X, Y, W, H;
    bbox(X, Y, W, H);
    // Left of the scroll bar, which takes room only when the rows overflow.
    if (Fl::event_x() < X + W) {
      void* item = item_at_y(Fl::event_y());
      if (item) {
        double_click(item);
        return 1;
      }
    }
  }
  return Fl_Browser_::handle(event);
}

// ---------------------------------------------------------------- counters

bq_hour_counter::bq_hour_counter(int x, int y, int w, int h, const char* label)
    : Fl_Counter(x, y, w, h, label), day(196) {
  type(FL_NORMAL_COUNTER);
  range(0, 24);
  step(0.05);
  lstep(0.25);
  value(12.0);
  textfont(FL_BOLD);
  textsize(daz_label_size);
  textcolor(daz_text_color);
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
  align(FL_ALIGN_LEFT);
}

int bq_hour_counter::format(char* buffer) {
  Groupe* scene = mainProjView ? mainProjView->grp : nullptr;
  if (day >= 1 && scene) {
    bool saving = siteDaylightSaving(scene->site, day);
    snprintf(buffer, 128, "%s",
             FORMAT_TIME(day, (float)value(), scene->site.longitude, scene->site.gmtOffset, saving));
    return 1;
  }
  double v = value();
  int hours = (int)v;
  int minutes = (int)((v - hours) * 60.0 + 1e-6);
  snprintf(buffer, 128, "%ih%02i", hours, minutes);
  return 1;
}

bq_day_counter::bq_day_counter(int x, int y, int w, int h, const char* label) : Fl_Counter(x, y, w, h, label) {
  type(FL_NORMAL_COUNTER);
  range(1, 365);
  step(1);
  lstep(10);
  value(196);
  textfont(FL_BOLD);
  textsize(daz_text_size);
  textcolor(daz_text_color);
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
  align(FL_ALIGN_LEFT);
}

int bq_day_counter::format(char* buffer) {
  snprintf(buffer, 128, "%s", bqErasNomJour((short)(int)value()));
  return 1;
}
