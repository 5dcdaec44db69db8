/*
 * Runs the results window, where the user picks which values of a computation to draw, compare or
 * export, and with which colours and levels. bqCourbesDialog reads the head of the results file,
 * builds the window on first use, copies the colorizer into the fields and has calcul_to_diag fill
 * the choices. Draw goes the other way: courbes_draw checks the typed levels, reads the file's
 * days again, hands the choices over through set_read_what, fills the colorizer and then calls the
 * view. The shown computation and colorizer are shared through c_calcul and c_color.
 * update_courbes_dialog must run after a deletion, before either is used again.
 */
#include "gui/courbes_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser_.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Round_Button.H>
#include <FL/fl_draw.H>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/eras_solar.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/gui_services.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/analyses_dialog.h"
#include "gui/element_dialog.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/view_dialog.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

// Null until the first opening, as are the widgets below; then kept and only hidden, so the fields
// hold their content between openings.
bq_dialog* courbesDiag = nullptr;
// Not owned. update_courbes_dialog clears it once the computation, its element or its scene has
// left the registry.
Calcul* c_calcul = nullptr;
// Null when the window was opened without a colorizer: Draw and the range and level buttons then
// do nothing, while export still works.
Colorizer* c_color = nullptr;

// The order is part of the data: item i stands for style 180 + i, and the colorizer's mode is
// converted both ways by that sum.
Fl_Menu_Item menu_colors_style[] = {{"", 0, nullptr, (void*)180, 0, 0, 0, 0, 0},
                                    {"", 0, nullptr, (void*)181, 0, 0, 0, 0, 0},
                                    {"", 0, nullptr, (void*)182, 0, 0, 0, 0, 0},
                                    {"", 0, nullptr, (void*)183, 0, 0, 0, 0, 0},
                                    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
// Same rule as above with 184 as the base, for the colorizer's levelStyle.
Fl_Menu_Item menu_courbes_style[] = {{"", 0, nullptr, (void*)184, 0, 0, 0, 0, 0},
                                     {"", 0, nullptr, (void*)185, 0, 0, 0, 0, 0},
                                     {"", 0, nullptr, (void*)186, 0, 0, 0, 0, 0},
                                     {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
// The position of an item is what set_read_what hands to the analysis, and fillByAnalysis switches
// items 1 to 4 on and off by position. Moving an item changes both.
Fl_Menu_Item menu_c_nrj[] = {{"TOTAL", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Direct", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Diffused", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Reflected", 0, nullptr, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
                             {"Sunshine duration", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Shade duration", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
// Shown by the same widget as the solar menu, c_nrj, which swaps tables with the analysis.
Fl_Menu_Item menu_c_cmf[] = {{"Sweat rate", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Sweat evaporated", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Skin wetness", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Sensation temp.", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Mean Radiant temp.", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
Fl_Menu_Item menu_c_len[] = {{"Average Length", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Minimum Length", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Maximum Length", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Caracteristic Length", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Variation rate", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Sky opening", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
Fl_Menu_Item menu_c_vis[] = {{"Relative rate", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {"Absolute rate", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
                             {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

Fl_Group* col_grp = nullptr;
dazEquilizer* col_equi = nullptr;
dazChoice* col_style = nullptr;
Fl_Group* vtype_grp = nullptr;
Fl_Round_Button* relative_vals = nullptr;
Fl_Round_Button* absolute_vals = nullptr;
dazFloatField* min_value = nullptr;
dazFloatField* max_value = nullptr;
Fl_Group* disp_grp = nullptr;
dazChoice* courbes_style = nullptr;
Fl_Group* curv_grp = nullptr;
Fl_Round_Button* niv_pas_p = nullptr;
Fl_Round_Button* niv_nbr_p = nullptr;
dazFloatField* niv_val = nullptr;
Fl_Group* values_grp = nullptr;
dazChoice* c_nrj = nullptr;
dazChoice* c_day = nullptr;
dazChoice* c_hr = nullptr;
dazChoice* c_len = nullptr;
dazChoice* vis_typ = nullptr;
dazChoice* c_pt = nullptr;
dazChoice* c_compare = nullptr;
dazCheckButton* en_perc = nullptr;
dazButton* export_ = nullptr;

namespace {

// The style tables take their labels from the code labels at start.
struct StyleLabels {
  // Runs before main, so Key2Str must work without any set-up done there. The tables stand higher
  // in this file and are therefore ready.
  StyleLabels() {
    for (int i = 0; i < 4; i++) menu_colors_style[i].label(Key2Str(180 + i));
    for (int i = 0; i < 3; i++) menu_courbes_style[i].label(Key2Str(184 + i));
  }
} style_labels;

// The stop ratios shown by the equaliser (it keeps the caller's array).
constexpr int kMaxStops = 32;
float equi_values[kMaxStops];

// A menu label taken as it stands: '/', '\\', '&' and a leading '_' would
// otherwise be read as menu syntax.
std::string menuText(const char* text) {
  // Puts a backslash before each such character: "a/b" becomes "a\/b" and "_x_y" becomes "\_x_y",
  // as an underscore counts only in first place. Null gives an empty text.
  std::string out;
  for (const char* p = text ? text : ""; *p; p++) {
    if (*p == '/' || *p == '\\' || *p == '&' || (*p == '_' && p == text)) out += '\\';
    out += *p;
  }
  return out;
}

// The text still belongs to the registry entry, so use it at once or copy it. An object that is
// null or not registered gives an empty text.
const char* titleOf(int kind, void* data) {
  Glyphe* g = data ? bqGetGlypheByData(kind, data) : nullptr;
  return g && g->title ? g->title : "";
}

// Looks the pointer up without reading through it here, which lets callers ask about an object
// that may already be deleted.
bool registered(int kind, void* data) { return data && bqGetGlypheByData(kind, data); }

Fl_Group* labelledGroup(int x, int y, int w, int h, const char* label) {
  // A new Fl_Group becomes the current group, so the widgets made next land in it until the caller
  // calls end().
  Fl_Group* g = new Fl_Group(x, y, w, h, label);
  g->box(FL_NO_BOX);
  g->color(49);
  g->labelsize(11);
  // Readable on the window's light grey: the toolkit's label colour.
  g->labelcolor(daz_label_color);
  g->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  return g;
}

Fl_Round_Button* radio(int x, int y, const char* label, long code) {
  Fl_Round_Button* b = new Fl_Round_Button(x, y, 14, 14, label);
  // Radio buttons release each other within one parent, so each pair must sit in a group of its
  // own.
  b->type(FL_RADIO_BUTTON);
  b->labelsize(daz_label_size);
  b->callback(color_dis_callback, (void*)code);
  return b;
}

dazChoice* choice(int x, int y, int w, const char* label) {
  dazChoice* c = new dazChoice(x, y, w, 22);
  c->copy_label(label);
  return c;
}

void courbesHook(bq_dialog*, int) {}

// ---- The points list ----

// The items of a menu shown as a scrolling list: a row per item, the
// chosen one selected.
class MenuItemsList : public Fl_Browser_ {
 public:
  // The list keeps the caller's array without copying it, so the array must outlive the list. The
  // count leaves out the menu's closing item.
  MenuItemsList(int x, int y, int w, int h, const Fl_Menu_Item* items, int count)
      : Fl_Browser_(x, y, w, h), items_(items), count_(count) {
    type(FL_HOLD_BROWSER);
    has_scrollbar(VERTICAL);
  }
  // An item is handed to the browser as its address in the array, so its row is a pointer
  // difference. No item gives -1.
  int indexOf(void* item) const {
    return item ? static_cast<int>(static_cast<const Fl_Menu_Item*>(item) - items_) : -1;
  }
  // The range test is what ends the walks: the row after the last and the one before the first
  // both come back as null.
  void* at(int i) const { return i >= 0 && i < count_ ? const_cast<Fl_Menu_Item*>(items_ + i) : nullptr; }
  void* chosen() const { return selection(); }

 protected:
  void* item_first() const override { return at(0); }
  void* item_next(void* item) const override { return at(indexOf(item) + 1); }
  void* item_prev(void* item) const override { return at(indexOf(item) - 1); }
  void* item_last() const override { return at(count_ - 1); }
  int item_height(void*) const override { return rowHeight(); }
  int item_width(void* item) const override {
    fl_font(textfont(), textsize());
    return static_cast<int>(fl_width(static_cast<const Fl_Menu_Item*>(item)->label())) + 6;
  }
  // Every row has the same height, so the total is a product: 100 rows of 18 pixels make 1800. No
  // walk over thousands of items is needed.
  int full_height() const override { return count_ * rowHeight(); }
  int incr_height() const override { return rowHeight(); }
  void item_draw(void* item, int x, int y, int w, int h) const override {
    fl_font(textfont(), textsize());
    fl_color(item_selected(item) ? fl_contrast(textcolor(), selection_color()) : textcolor());
    // The final 0 turns symbol drawing off, so an '@' in a label is drawn as it stands.
    fl_draw(static_cast<const Fl_Menu_Item*>(item)->label(), x + 3, y, w - 3, h, FL_ALIGN_LEFT, nullptr, 0);
  }

 private:
  // PointsChoice repeats this sum to decide when to open the list and how tall to make it; change
  // them together.
  int rowHeight() const { return textsize() + 6; }
  const Fl_Menu_Item* items_;
  int count_;
};

// The pop-up window of the list: a click on a row or Return takes the row,
// Escape or a click outside keeps the choice as it was; the other keys walk
// the list (the window holds the keyboard while it is open).
class ListPopup : public Fl_Double_Window {
 public:
  ListPopup(int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h), taken(false), list(nullptr) {
    // Keeps the window manager from framing or placing the pop-up, so it stays where popupList
    // puts it.
    set_override();
    set_menu_window();
  }
  int handle(int event) override {
    if (event == FL_KEYBOARD && (Fl::event_key() == FL_Escape || Fl::event_key() == FL_Enter ||
                                 Fl::event_key() == FL_KP_Enter)) {
      // Hiding ends the wait in popupList, which then looks at this flag to tell Return from
      // Escape.
      taken = Fl::event_key() != FL_Escape;
      hide();
      return 1;
    }
    if (event == FL_KEYBOARD && list) return list->handle(event);
    // While popupList holds the grab, clicks elsewhere arrive here too. The flag is left false, so
    // such a click changes nothing.
    if (event == FL_PUSH && !Fl::event_inside(0, 0, w(), h())) {
      hide();
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }
  bool taken;
  Fl_Widget* list;
};

// The points choice: an element's points may be more than a menu the height
// of the screen holds (65,536 at most), so a list too long for the screen
// pops up as a scrolling list.
class PointsChoice : public dazChoice {
 public:
  PointsChoice(int x, int y, int w, int h) : dazChoice(x, y, w, h) {}
  int handle(int event) override {
    // FLTK's size() counts the closing item, hence the 1 taken off; a choice with no menu gives 0
    // and goes the ordinary way.
    const int count = menu() ? size() - 1 : 0;
    // With a text size of 12 a row takes 18 pixels: on a screen 1080 high, 60 items still use the
    // ordinary menu and 61 open the list.
    if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE && count * (textsize() + 6) > Fl::h()) {
      popupList(count);
      return 1;
    }
    return dazChoice::handle(event);
  }

 private:
  void popupList(int count) {
    const int rows = 20, row = textsize() + 6;
    Fl_Window* top = top_window();
    Fl_Group* current = Fl_Group::current();
    // Without a current group the pop-up is made as a window of its own; otherwise it would become
    // a child of whatever group was open.
    Fl_Group::current(nullptr);
    // A widget's position is relative to its window, so the window's own position is added to get
    // screen coordinates. The 4 extra pixels leave room for the frame around 20 rows.
    ListPopup popup(top->x() + x(), top->y() + y() + h(), w() + 40, rows * row + 4);
    // Declared after the pop-up, so it is destroyed first and leaves the group before the group's
    // destructor deletes its children.
    MenuItemsList list(0, 0, popup.w(), popup.h(), menu(), count);
    list.textfont(textfont());
    list.textsize(textsize());
    list.callback([](Fl_Widget* w, void*) {
      // The callback may also come while the selection moves by key or drag; only letting the
      // button go takes the row.
      if (Fl::event() != FL_RELEASE) return;
      ListPopup* p = static_cast<ListPopup*>(w->window());
      p->taken = true;
      p->hide();
    });
    // Makes the callback come even when the row clicked is already the selected one; otherwise
    // clicking the current point would leave the list open.
    list.when(FL_WHEN_RELEASE_ALWAYS);
    popup.end();
    popup.list = &list;
    Fl_Group::current(current);
    // Opens on the point chosen now, or on the first row when there is none.
    void* shown = list.at(mvalue() ? value() : 0);
    list.select_only(shown);
    list.display(shown);
    popup.show();
    list.take_focus();
    // Sends clicks outside the pop-up to it as well. The loop below keeps the application running
    // and returns here only once the pop-up is hidden.
    Fl::grab(&popup);
    while (popup.shown()) Fl::wait();
    // Released before picked, whose callback may open windows that need the events.
    Fl::grab(nullptr);
    const int index = list.indexOf(list.chosen());
    if (popup.taken && index >= 0) picked(menu() + index);
    redraw();
  }
};

// Called once, by bqCourbesDialog. It makes the widgets of every analysis; the fill functions
// later show those that apply.
void buildDialog() {
  courbesDiag = new bq_dialog(300, 400, "Results");
  courbesDiag->hook = courbesHook;
  courbesDiag->begin();
  const int w = courbesDiag->w(), h = courbesDiag->h();

  col_grp = labelledGroup(2, 0, 296, 50, "Colors :");
  col_equi = new dazEquilizer(55, 5, 90, 50);
  col_style = choice(160, 26, 130, "Style : ");
  // Above the choice: on its left the colour bars leave no room.
  col_style->align(FL_ALIGN_TOP_LEFT);
  col_style->menu(menu_colors_style);
  col_grp->end();

  vtype_grp = labelledGroup(2, 60, 296, 70, "Values :");
  relative_vals = radio(15, 80, "Relative", 3);
  absolute_vals = radio(110, 80, "Absolute", 4);
  min_value = new dazFloatField(220, 77, 70, 20, "Min. :");
  max_value = new dazFloatField(220, 102, 70, 20, "Max. :");
  vtype_grp->end();

  disp_grp = labelledGroup(5, 130, 145, 80, "Curves :");
  courbes_style = choice(50, 160, 105, "Style : ");
  courbes_style->menu(menu_courbes_style);
  disp_grp->end();

  curv_grp = new Fl_Group(160, 130, 140, 95);
  curv_grp->box(FL_NO_BOX);
  curv_grp->color(49);
  niv_pas_p = radio(165, 150, "Use level step", 7);
  niv_nbr_p = radio(165, 175, "Use levels number", 8);
  niv_val = new dazFloatField(220, 200, 70, 20, "Value :");
  curv_grp->end();

  values_grp = new Fl_Group(2, 238, 296, 104, " Show :");
  values_grp->box(FL_BORDER_FRAME);
  values_grp->align(FL_ALIGN_TOP_LEFT);
  // An invisible box that steers resizing: choices starting at its left edge widen, the hour
  // choice moves right with the border, and the rows wholly above it keep their height.
  Fl_Box* spring = new Fl_Box(75, 330, 70, 5);
  spring->box(FL_NO_BOX);
  c_nrj = choice(75, 245, 160, "Show :");
  c_nrj->menu(menu_c_nrj);
  c_day = choice(75, 275, 80, "Day :");
  c_day->callback(courbes_eras_dis_callback, (void*)143);
  c_hr = choice(210, 275, 80, "Hour :");
  // TOTAL takes item 0, so hour h sits at item h + 1: hour 12 is item 13.
  c_hr->add("TOTAL");
  for (int i = 0; i < 24; i++) c_hr->add(std::to_string(i).c_str());
  c_hr->value(0);
  // Lies on the same spot as c_nrj, vis_typ and c_pt, so just one of them may be shown at a time.
  c_len = choice(75, 245, 160, "Value :");
  c_len->menu(menu_c_len);
  vis_typ = choice(75, 245, 160, "Value :");
  vis_typ->menu(menu_c_vis);
  c_pt = new PointsChoice(75, 245, 160, 22);
  c_pt->copy_label("Point:");
  Fl_Box* compareLabel = new Fl_Box(3, 310, 72, 22, "Compare to:");
  compareLabel->box(FL_NO_BOX);
  compareLabel->labelsize(11);
  compareLabel->labelcolor(FL_RED);
  c_compare = new dazChoice(75, 310, 160, 22);
  c_compare->callback(courbes_dis_callback, (void*)69);
  en_perc = new dazCheckButton(240, 309, 50, 20, "in  %");
  en_perc->value(0);
  values_grp->resizable(spring);
  values_grp->end();

  export_ = new dazButton(w - 150, h - 35, 60, 30, "Export");
  export_->labelsize(12);
  export_->tooltip("Export selected values");
  export_->callback(courbes_dis_callback, (void*)51);
  dazReturnButton* draw = new dazReturnButton(w - 80, h - 35, 60, 30, "Draw");
  draw->labelsize(12);
  draw->tooltip("Draw selected values");
  draw->callback(courbes_dis_callback, (void*)62);
  diag_help_button(courbesDiag, courbes_dis_callback);

  courbesDiag->end();
  courbesDiag->resizable(values_grp);
  courbesDiag->size_range(290, 395);
  // Stays above the main window without blocking it, so the view can be used while the window is
  // open.
  courbesDiag->set_non_modal();
  if (anaDiag)
    courbesDiag->position(anaDiag->x() + (anaDiag->w() - courbesDiag->w()) / 2, anaDiag->y());
}

// Leaves c_pt alone: calcul_to_diag hides it and fillPoints shows it.
void hideValueChoices() {
  c_nrj->hide();
  c_day->hide();
  c_hr->hide();
  c_len->hide();
  vis_typ->hide();
}

// One "%s %i" item per used solar day.
void addUsedDays() {
  // The items follow the order of usedJours, because the chosen position is later turned back into
  // an index of that array.
  for (int i = 0; i < usedJours_nb; i++) {
    const jourSolaire& d = usedJours[i];
    // Months count from 1 and the table from 0, so month 3 reads entry 2. A month outside 1 to 12
    // shows as "?".
    const char* month = d.mois >= 1 && d.mois <= 12 ? data_mois[d.mois - 1].nom : "?";
    char text[64];
    snprintf(text, sizeof text, "%s %i", month, d.jour);
    c_day->add(menuText(text).c_str());
  }
}

void setItemActive(Fl_Menu_Item* item, bool on) {
  if (on)
    item->activate();
  else
    item->deactivate();
}

void hourItemsActive(bool on, int from) {
  // The last counted item is the menu's closing one and is left out. Starting from 1 leaves TOTAL
  // as it was.
  for (int i = from; i < c_hr->size() - 1; i++) setItemActive(const_cast<Fl_Menu_Item*>(&c_hr->menu()[i]), on);
}

// Offers "None", "Clear site" for solar access, then the complete computations of the same
// analysis and element whose results file matches. Each of those carries its Calcul as user data;
// the first two carry nothing, which is how they are told apart later.
void fillComparisons(Calcul* c) {
  c_compare->clear();
  c_compare->add("None");
  const int key = c->analysis->key;
  if (key == kSolarAccess) c_compare->add("Clear site");
  for (int i = 0; i < calculGlyphes->count; i++) {
    Calcul* o = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (!o || o == c || o->state != calculComplete || o->analysis != c->analysis || o->element != c->element) continue;
    FILE* f = o->resPath ? fopen(o->resPath, "rb") : nullptr;
    if (!f) continue;
    // Computations share the analysis object, so it is pointed at the other one's scene for the
    // match and given this one's back after the loop.
    c->analysis->groupe = o->groupe;
    if (c->analysis->matchExtraData(f, true) && registered(kGlypheModele, o->groupe))
      c_compare->add(menuText(titleOf(kGlypheModele, o->groupe)).c_str(), 0, nullptr, o);
    fclose(f);
  }
  c->analysis->groupe = c->groupe;
  c_compare->value(0);
  en_perc->hide();
  // "None" alone gives 1 and leaves nothing to choose, so the list is greyed.
  if (c_compare->size() - 1 > 1)
    c_compare->activate();
  else
    c_compare->deactivate();
}

// The points list's items and their labels, made in one go for each opening
// (adding items one by one searches the menu for each: minutes for an
// element of 65,536 points). The list reads them for as long as it shows
// them.
std::vector<Fl_Menu_Item> pointItems;
std::string pointLabels;

void fillPointItems(const char* first, const float* p, int n) {
  // Lets go of the old array first, so the choice does not point into memory that the lines below
  // may move.
  c_pt->menu(nullptr);
  pointLabels.assign(first);
  pointLabels += '\0';
  // Offsets are noted instead of pointers, as the growing string may move. The pointers are taken
  // once all labels are in.
  std::vector<size_t> starts = {0};
  char text[96];
  for (int i = 0; p && i < n; i++) {
    starts.push_back(pointLabels.size());
    // The point 1, 2.5, 0 reads "[1.00 2.50 0.00]".
    snprintf(text, sizeof text, "[%.2f %.2f %.2f]", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    pointLabels += text;
    pointLabels += '\0';
  }
  // One more than the labels: the zeroed last item closes the menu. 3 points make 4 labels with
  // the "All" line, and 5 items.
  pointItems.assign(starts.size() + 1, Fl_Menu_Item{});
  for (size_t i = 0; i < starts.size(); i++) pointItems[i].label(pointLabels.c_str() + starts[i]);
  c_pt->menu(pointItems.data());
}

void fillPoints(Calcul* c) {
  const int key = c->analysis->key;
  // Colours, range and levels do not apply to results shown per point, so their groups are greyed.
  // calcul_to_diag wakes them for the other elements.
  col_grp->deactivate();
  vtype_grp->deactivate();
  disp_grp->deactivate();
  curv_grp->deactivate();
  hideValueChoices();
  export_->hide();
  c->element->pointOn(0);
  // "All" is item 0, so point k is item k; set_read_what passes the position on as it is.
  fillPointItems(key == kSolarAccess || key == kComfort ? "All" : "All (summary)", c->element->_points,
                 c->element->nbPoints);
  c_pt->show();
  c_pt->value(0);
  if (key == kSolarAccess || key == kComfort) {
    c_day->clear();
    c_day->add("All");
    addUsedDays();
    c_day->value(0);
    c_day->show();
  }
}

void fillByAnalysis(Calcul* c) {
  switch (c->analysis->key) {
    case kViewLengths:
      hideValueChoices();
      c_len->value(0);
      c_len->show();
      export_->show();
      break;
    case kVisibility:
      hideValueChoices();
      vis_typ->show();
      vis_typ->value(0);
      export_->show();
      break;
    case kSolarAccess:
      // Only these two are hidden, as the solar and comfort branches show the other three
      // themselves.
      c_len->hide();
      vis_typ->hide();
      c_day->clear();
      c_day->add("TOTAL");
      addUsedDays();
      c_day->callback(courbes_eras_dis_callback, (void*)143);
      // Sunshine duration depends on the direct part, so items 1 and 4 go together. The flags
      // describe the results file read last, which must be this computation's.
      setItemActive(&menu_c_nrj[1], eras_res_direct);
      setItemActive(&menu_c_nrj[4], eras_res_direct);
      setItemActive(&menu_c_nrj[2], eras_res_diffused);
      setItemActive(&menu_c_nrj[3], eras_res_reflected);
      c_nrj->menu(menu_c_nrj);
      if (eras_res_hours) {
        c_hr->activate();
        hourItemsActive(true, 0);
      } else {
        // Without hourly detail the day's total is all there is, so the choice is set to it and
        // locked.
        c_hr->value(0);
        c_hr->deactivate();
      }
      c_nrj->show();
      c_day->show();
      c_hr->show();
      c_nrj->value(0);
      c_day->value(0);
      c_hr->value(0);
      export_->show();
      break;
    case kComfort:
      c_len->hide();
      vis_typ->hide();
      c_day->clear();
      // Comfort has no total over the days: item 0 is the first day here, while for solar access
      // it is TOTAL.
      addUsedDays();
      c_day->callback(courbes_eras_dis_callback, (void*)144);
      c_nrj->menu(menu_c_cmf);
      // Comfort is always hourly: the hours stay available even after a
      // solar access without hourly detail made them inactive.
      c_hr->activate();
      // Comfort has no total over the hours either, and the hour menu is shared with solar access,
      // so the item is greyed instead of removed.
      setItemActive(const_cast<Fl_Menu_Item*>(&c_hr->menu()[0]), false);
      hourItemsActive(true, 1);
      c_nrj->show();
      c_day->show();
      c_hr->show();
      c_nrj->value(0);
      c_day->value(0);
      // Item 13 is 12 o'clock, since TOTAL takes place 0.
      c_hr->value(13);
      export_->show();
      break;
    default:
      hideValueChoices();
      export_->hide();
      break;
  }
}

// -1 stands for no choice, so that it is not mistaken for the first item.
int chosen(dazChoice* c) { return c && c->mvalue() ? c->value() : -1; }

void restoreStatus(const char* text) {
  if (!user_notif_o) return;
  user_notif_o->copy_label(text);
  user_notif_o->redraw();
}

}  // namespace

// The computation's extra data must have been read just before: the days and the solar flags used
// below come from shared variables.
void calcul_to_diag(Calcul* c) {
  if (!c || !c->analysis || !c->element || !courbesDiag) return;
  // Bounded: long scene or element names are cut, never written past.
  static char titre[96];
  snprintf(titre, sizeof titre, "%s, %s, %s", Key2Str(c->analysis->key), titleOf(kGlypheModele, c->groupe),
           titleOf(kGlypheElement, c->element));
  // A window keeps the pointer it is given and does not copy the title, which is why the buffer is
  // static.
  courbesDiag->label(titre);
  fillComparisons(c);
  const int type = c->element->type;
  // A points element gives a panel of values instead of a coloured map, so it takes its own path
  // and leaves early.
  if (type == kElementPoints) {
    fillPoints(c);
    courbesDiag->redraw();
    return;
  }
  c_pt->hide();
  col_grp->activate();
  vtype_grp->activate();
  if (type == kElementPolyline)
    disp_grp->deactivate();
  else
    disp_grp->activate();
  curv_grp->activate();
  export_->show();
  fillByAnalysis(c);
  courbesDiag->redraw();
}

void bqCourbesDialog(Calcul* calcul, Colorizer* colorizer) {
  if (!calcul) return;
  // Opened before anything on screen changes: when the file is missing, the window keeps what it
  // showed.
  FILE* f = calcul->resPath ? fopen(calcul->resPath, "rb") : nullptr;
  if (!f) {
    Bq->error("Unable to open results file :\n %s", calcul->resPath ? calcul->resPath : "");
    return;
  }
  bool ok = calcul->analysis && calcul->element;
  if (ok) {
    // The analysis is shared between computations and must know this one's scene and orientation
    // before it reads the file.
    calcul->analysis->groupe = calcul->groupe;
    calcul->analysis->orientation = calcul->element->orientation;
    ok = calcul->analysis->readExtraData(f);
  }
  fclose(f);
  if (!ok) return;
  // Results and the element editor's preview and picking share the view: the
  // editor goes (its typed points stay for its next opening).
  hideShown(elemDiag);
  if (mainWindow) mainWindow->show();
  if (!courbesDiag) buildDialog();
  courbesDiag->show();
  // Null while the fields are being filled, so color_dis_callback cannot act on the colorizer of
  // the last opening.
  c_color = nullptr;
  if (!colorizer) {
    // Nothing stale stays on show: the window now names this computation.
    c_calcul = calcul;
    calcul_to_diag(calcul);
    return;
  }
  // More stops than the fixed array holds are not shown; courbes_draw counts on this limit too.
  const int n = colorizer->nbStops < kMaxStops ? colorizer->nbStops : kMaxStops;
  for (int i = 0; i < n; i++) equi_values[i] = colorizer->ratios[i];
  col_equi->values(equi_values, n, 0, 1, 0.05f);
  for (int i = 0; i < n; i++)
    col_equi->vcolor((int)(colorizer->stops[i][0] * 255), (int)(colorizer->stops[i][1] * 255),
                     (int)(colorizer->stops[i][2] * 255), i);
  // Mode 181 selects item 1. The value 179, which courbes_draw stores when no style is chosen,
  // comes back as -1, no choice.
  col_style->value(colorizer->mode - 180);
  if (colorizer->autoRange) {
    relative_vals->setonly();
    min_value->deactivate();
    max_value->deactivate();
  } else {
    absolute_vals->setonly();
    min_value->activate();
    max_value->activate();
    min_value->value(colorizer->min);
    max_value->value(colorizer->max);
  }
  // What was refused before is no longer shown.
  for (dazFloatField* f : {min_value, max_value, niv_val}) bq_field_mark_accepted(f);
  courbes_style->value(colorizer->levelStyle - 184);
  // One field serves both as step and as number of levels; the radio button says which it is.
  if (colorizer->levelsByStep) {
    niv_pas_p->setonly();
    niv_val->value(colorizer->levelStep);
  } else {
    niv_nbr_p->setonly();
    niv_val->value((float)colorizer->requestedLevels);
  }
  calcul_to_diag(calcul);
  c_color = colorizer;
  c_calcul = calcul;
  calcul->isRead = 0;
}

// Hands the window's choices to the comparison, the options and the analysis. Both drawing and
// export call it, so they work from the same choices.
void set_read_what() {
  Calcul* c = c_calcul;
  if (!c || !c->element || !c->analysis) return;
  // Everything about comparing is cleared first, so a choice made for an earlier drawing does not
  // linger.
  c->comparedTo = nullptr;
  bqSetOption(kCompareToClearSite, 0);
  bqSetOption(kCompareInPercent, 0);
  const Fl_Menu_Item* cmp = c_compare->mvalue();
  if (cmp && c_compare->value() > 0) {
    // Only a computation still registered: the list may be older than a
    // deletion.
    if (cmp->user_data()) {
      if (registered(kGlypheCalcul, cmp->user_data())) c->comparedTo = static_cast<Calcul*>(cmp->user_data());
    } else if (cmp->label() && std::string(cmp->label()) == "Clear site") {
      bqSetOption(kCompareToClearSite, 1);
      bqSetOption(kCompareInPercent, en_perc->value() ? 1 : 0);
    }
  }
  c->element->pointOn(0);
  const bool pointsShown = c_pt->visible();
  // The point counts only while its choice is shown: for other elements c_pt may still hold a
  // value from an earlier computation.
  const int pt = pointsShown ? chosen(c_pt) : 0;
  c->element->pointOn(pt >= 0 ? pt : -1);
  // View lengths of a single point cannot be compared with another computation. The user is told,
  // and the point goes back to "All" while the comparison stays.
  if (pt != 0 && c->comparedTo && c->element->type == kElementPoints && c->analysis->key == kViewLengths) {
    Bq->info("%s", getLS("lsk_courbes_readwhat_1", true));
    c->element->pointOn(0);
    c_pt->value(0);
  }
  int32_t* rw = c->analysis->readWhat;
  switch (c->analysis->key) {
    case kVisibility: rw[0] = chosen(vis_typ); break;
    case kViewLengths: rw[0] = chosen(c_len); break;
    case kSolarAccess:
    case kComfort:
      // Slot 0 is the kind of value, 1 the day and 2 the hour, all as menu positions. Solar access
      // with "Direct", its first day and hour 12 gives 1, 1, 13; comfort with "Skin wetness" and
      // the same day and hour gives 2, 0, 13.
      rw[0] = chosen(c_nrj);
      rw[1] = chosen(c_day);
      rw[2] = chosen(c_hr);
      break;
    default: break;
  }
}

// The used days are shared by all computations, so they may be those of another one by now.
// Reading the file's extra data again brings them back; analyses without days return true at once.
// On false nothing should be drawn.
bool courbes_own_days(Calcul* c) {
  if (!c || !c->analysis || !c->element) return false;
  const int key = c->analysis->key;
  if (key != kSolarAccess && key != kComfort) return true;
  FILE* f = c->resPath ? fopen(c->resPath, "rb") : nullptr;
  if (!f) {
    Bq->error("Unable to open results file :\n %s", c->resPath ? c->resPath : "");
    return false;
  }
  c->analysis->groupe = c->groupe;
  c->analysis->orientation = c->element->orientation;
  const bool read = c->analysis->readExtraData(f);
  fclose(f);
  return read;
}

namespace {

// The range and the levels as typed, each checked.
struct LevelChoice {
  // Says which members below hold a value: min and max only when it is true, step only with
  // byStep, count only without it.
  bool absolute;
  float min, max;
  bool byStep;
  float step;
  int count;
};

// Displayed values within what a float range can be divided into.
const bq_field_range kValueRange = {-1e30, 1e30, false, false};

// A step too fine for a known range: more levels than the legend holds.
bool stepFitsRange(const LevelChoice& l) {
  // Needs both ends of the range, so readLevels calls it only for a typed one. With a range taken
  // from the values, tellAdaptedStep does this work after drawing.
  if (colorizerLevelsOfStep(l.min, l.max, l.step) <= kColorizerMaxLevels) return true;
  // Read as text, so the message quotes what was typed and not the number made of it.
  const std::string typed = static_cast<Fl_Input_*>(niv_val)->value();
  Bq->warning(getLS("lsk_courbes_levels_1", true), (double)l.min, (double)l.max, "Value (Use level step)",
              (double)((l.max - l.min) / (kColorizerMaxLevels - 1)), kColorizerMaxLevels, typed.c_str());
  bq_field_mark_refused(niv_val);
  return false;
}

// False (the user told which field and why) when a value is refused.
bool readLevels(LevelChoice* l) {
  // Only the field refused now shows red.
  for (dazFloatField* f : {min_value, max_value, niv_val}) bq_field_mark_accepted(f);
  l->absolute = !relative_vals->value();
  if (l->absolute) {
    // Stops at the first refused field, so the user gets one message at a time.
    if (!bq_field_take(min_value, kValueRange, &l->min) || !bq_field_take(max_value, kValueRange, &l->max))
      return false;
    // Written this way round so that equal ends are refused too: 5 and 5 leave no range to divide.
    if (!(l->max > l->min)) {
      const std::string typed = static_cast<Fl_Input_*>(max_value)->value();
      Bq->warning(getLS("lsk_courbes_range_1", true), (double)l->min, typed.c_str());
      bq_field_mark_refused(max_value);
      return false;
    }
  }
  l->byStep = niv_pas_p->value() != 0;
  if (l->byStep) {
    const bq_field_range steps = {0, 1e30, true, false};
    return bq_field_take(niv_val, steps, &l->step, "Value (Use level step)") && (!l->absolute || stepFitsRange(*l));
  }
  const bq_field_range counts = {kColorizerMinLevels, kColorizerMaxLevels, false, true};
  double count = 0;
  if (!bq_field_take(niv_val, counts, &count, "Value (Use levels number)")) return false;
  l->count = (int)count;
  return true;
}

// With the range taken from the values, a step finer than the legend holds
// is known only once they are drawn: the levels are then drawn with a wider
// step, and the user told so. (A step wider than the range is drawn as the
// range, which the legend shows.)
void tellAdaptedStep(const Colorizer* s, float typed) {
  // Silent when the drawn step equals the typed one: 0.1 typed and 0.5 drawn is told, 0.5 and 0.5
  // is not. It must be called after drawing, when levelStep and the range are known.
  if (!s->levelsByStep || !s->autoRange || !(s->levelStep > typed)) return;
  Bq->info(getLS("lsk_courbes_levels_2", true), (double)s->min, (double)s->max, (double)typed,
           kColorizerMaxLevels, (double)s->levelStep);
}

}  // namespace

void courbes_draw() {
  Calcul* c = c_calcul;
  Colorizer* s = c_color;
  if (!c || !s || !c->element) return;
  // Nothing is drawn, nor any choice handed over, unless every value is
  // taken.
  LevelChoice levels;
  if (!readLevels(&levels)) return;
  // Read with the days of its own file, whatever days were chosen since.
  if (!courbes_own_days(c)) return;
  set_read_what();
  point_results_dy = 0;
  // Values read earlier were read for the old choices.
  c->isRead = 0;
  for (int i = 0; i < s->nbStops; i++) {
    // A stop beyond the equaliser's bars gets ratio 0 and keeps its colour.
    s->setRatio(i, i < col_equi->count ? col_equi->value(i) : 0.0f);
    if (i < col_equi->count) {
      uchar r, g, b;
      Fl::get_color(col_equi->vcolor(i), r, g, b);
      s->setColor(i, (int)r, (int)g, (int)b);
    }
  }
  // 179 records that no style is chosen; it lies just below the first style, so it turns back into
  // -1 when the window opens again.
  s->mode = col_style->mvalue() ? 180 + col_style->value() : 179;
  s->autoRange = levels.absolute ? 0 : 1;
  // With an automatic range the old limits are left in place. color_dis_callback offers them as a
  // start when the user switches to "Absolute".
  if (levels.absolute) {
    s->min = levels.min;
    s->max = levels.max;
  }
  s->levelStyle = courbes_style->mvalue() ? 184 + courbes_style->value() : 183;
  s->levelsByStep = levels.byStep ? 1 : 0;
  if (s->levelsByStep)
    s->levelStep = levels.step;
  else
    s->requestedLevels = levels.count;
  // Comes after all the settings above, so that it works from the complete set.
  s->init();
  if (modeleGlyphes) {
    // The flags are changed straight in the registry, so the main window has to be redrawn to show
    // it.
    for (int i = 0; i < modeleGlyphes->count; i++) modeleGlyphes->items[i].selected = 0;
    if (mainWindow) mainWindow->redraw();
  }
  // Stays null for results drawn without the scene: a points panel, or a polyline's graph unless
  // the 3D option is on.
  Projection* p = nullptr;
  const int type = c->element->type;
  const bool inScene = type == kElementZone || type == kElementMulti ||
                       (type == kElementPolyline && bqOptionsList[kResDraw3D].ivalue);
  if (inScene && c->groupe) {
    p = &c->groupe->view;
    // The projections in this range are replaced by the default parallel one. This writes into the
    // scene's own view, so the change lasts after the results are gone.
    if (p->code >= kProjIsoaire && p->code <= kProjSolarPaths) *p = *bqGetDefaultProjection(kProjParallel);
    if (viewDiag && viewDiag->shown()) proj_to_view_diag(p, false, false);
  }
  if (!mainProjView) return;
  courbesDiag->take_focus();
  mainProjView->showResults(c, p);
  if (levels.byStep && !levels.absolute) {
    // Drawn now, so that the range of the values is known.
    Fl::flush();
    tellAdaptedStep(s, levels.step);
  }
}

void courbes_export_to(const char* path) {
  if (!c_calcul || !path) return;
  Bq->notify("Saving %s ...", path);
  // Puts the message on screen before the export, during which the window is not redrawn.
  Fl::flush();
  set_read_what();
  if (c_calcul->Export(path, false))
    Bq->notify(getLS("lsk_tools_cb_saved", true), path);
  else
    restoreStatus("Ready");
  Fl::flush();
}

void courbes_dis_callback(Fl_Widget*, void* data) {
  switch ((int)(intptr_t)data) {
    case 51: {
      if (!c_calcul) return;
      const char* path = daz_get_file(1, "Text files\t*.{txt,text}\n", "Untitled.txt");
      if (!path) return;
      // A copy, so the export does not depend on how long the chooser keeps its own text.
      std::string keep = path;
      courbes_export_to(keep.c_str());
      break;
    }
    case 57: bqHelpDialog("bq_courbes_win.html", nullptr); break;
    case 62: courbes_draw(); break;
    case 69: {
      const Fl_Menu_Item* m = c_compare->mvalue();
      if (!m || c_compare->value() == 0) {
        // The box keeps its tick here, without effect: set_read_what reads it only for "Clear
        // site".
        en_perc->hide();
      } else if (!m->user_data()) {
        en_perc->show();
      } else {
        en_perc->value(0);
        en_perc->hide();
      }
      courbesDiag->redraw();
      break;
    }
    default: break;
  }
}

void courbes_eras_dis_callback(Fl_Widget*, void* data) {
  const int code = (int)(intptr_t)data;
  if (code != kSolarAccess && code != kComfort) return;
  const int index = c_day->value();
  // The total over all days has no sunrise or sunset, so every hour is open.
  if (code == kSolarAccess && index == 0) {
    hourItemsActive(true, 1);
    return;
  }
  // Solar access has TOTAL in front, so its item 3 is usedJours[2]; comfort reaches the same day
  // with item 2.
  const int day = code == kSolarAccess ? index - 1 : index;
  if (day < 0 || day >= usedJours_nb) return;
  const jourSolaire& d = usedJours[day];
  // Hours within 0.4 of sunrise or sunset still count as daylight. Sunrise 6.3 and sunset 17.7
  // keep the hours 6 to 18, which are items 7 to 19.
  for (int h = 0; h < 24; h++)
    setItemActive(const_cast<Fl_Menu_Item*>(&c_hr->menu()[h + 1]), d.lever - 0.4f < h && h < d.coucher + 0.4f);
  const Fl_Menu_Item* m = c_hr->mvalue();
  // When the new day has no sun at the chosen hour, comfort falls back to 12 o'clock and solar
  // access to TOTAL.
  if (!m || (c_hr->value() != 0 && !m->active())) c_hr->value(code == kComfort ? 13 : 0);
  c_hr->redraw();
}

// Changes only the fields: the colorizer itself is written when the user draws, so trying the
// buttons loses nothing.
void color_dis_callback(Fl_Widget*, void* data) {
  if (!c_color) return;
  switch ((int)(intptr_t)data) {
    case 3:
      min_value->deactivate();
      max_value->deactivate();
      break;
    case 4:
      min_value->activate();
      max_value->activate();
      min_value->value(c_color->min);
      max_value->value(c_color->max);
      bq_field_mark_accepted(min_value);
      bq_field_mark_accepted(max_value);
      break;
    case 7:
      niv_val->value(c_color->levelStep);
      bq_field_mark_accepted(niv_val);
      break;
    case 8:
      niv_val->value((float)c_color->requestedLevels);
      bq_field_mark_accepted(niv_val);
      break;
    default: break;
  }
}

namespace {

// Takes the computations that are gone out of the comparison list. When the
// chosen one is among them the choice goes back to "None", and a view that
// draws the differences with it draws the computation's own values again
// (the computation has forgotten the comparison and reads them anew).
void dropGoneComparisons() {
  // The list has no menu until a computation has been shown.
  if (!c_compare || !c_compare->menu()) return;
  // The items after a removed one move up: the choice is found again by
  // what it carries ("None" and "Clear site", which carry nothing, come
  // before every computation and keep their places).
  const int chosen = c_compare->mvalue() ? c_compare->value() : 0;
  void* chosenData = c_compare->mvalue() ? c_compare->mvalue()->user_data() : nullptr;
  bool chosenGone = false;
  // Goes backwards, so a removal moves only items already checked. With None, Clear site, A and B,
  // size() is 5 and i runs 3, 2, 1; "None" is never touched.
  for (int i = c_compare->size() - 2; i > 0; i--) {
    void* other = c_compare->menu()[i].user_data();
    if (!other || registered(kGlypheCalcul, other)) continue;
    if (other == chosenData) chosenGone = true;
    c_compare->remove(i);
  }
  // A choice that carries nothing keeps its place; a computation is searched for again. If A goes
  // while B is chosen, B is found at 2 instead of 3.
  int keep = chosenData ? 0 : chosen;
  for (int i = 1; chosenData && !chosenGone && i < c_compare->size() - 1; i++)
    if (c_compare->menu()[i].user_data() == chosenData) keep = i;
  c_compare->value(keep);
  if (chosenGone) {
    en_perc->value(0);
    en_perc->hide();
  }
  if (c_compare->size() - 1 > 1)
    c_compare->activate();
  else
    c_compare->deactivate();
  c_compare->redraw();
  // The view is redrawn only when it shows this window's computation; otherwise the lost
  // comparison does not concern it.
  if (chosenGone && mainProjView && mainProjView->calcul == c_calcul) {
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
}

}  // namespace

// The shown computation is checked first: once it is gone, nothing of it may
// be read any more.
void update_courbes_dialog() {
  if (!c_calcul) return;
  // The order matters: element and groupe may be read only once the computation itself is known to
  // be registered.
  if (registered(kGlypheCalcul, c_calcul) && registered(kGlypheElement, c_calcul->element) &&
      registered(kGlypheModele, c_calcul->groupe)) {
    dropGoneComparisons();
    return;
  }
  // Cleared before hiding, so code run by the hide finds no computation left to read.
  c_calcul = nullptr;
  if (courbesDiag && courbesDiag->shown()) courbesDiag->hide();
}
