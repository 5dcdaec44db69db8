/*
 * Builds the main window's top bar from static button tables and supplies the icons, menu labels,
 * actions menus and tab rows. One integer code ties the parts together: it picks the icon, names
 * the menu item and reaches the callback as user data. Icons are loaded on first request and kept
 * in the icon table. Menu tables are relabelled in place, first by codeLabels, then by
 * setMenuItemsIcones. Top bar clicks go on to the main window's actions, except that the
 * projection menu, like the actions menu, first checks here that no computation is running and,
 * where it needs one, that a scene is shown.
 */
#include "gui/toolbars.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_GIF_Image.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Multi_Label.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analyses/calcul.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "gui/main_actions.h"
#include "gui/proj_view.h"
#include "gui/tools_menu.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

// An entry's code is both its callback's argument and the id getIcone looks up, so a new button
// needs a row in bq_icons_list to get a picture. The last flag asks for a separator bar after the
// entry, and a null label key ends the table.
bqToolBarItem tools_1[] = {
    {"lsk_tb_open_1", "lsk_tb_open_2", topbar_dis_callback, 50, 'o', false},
    {"lsk_tb_save_1", "lsk_tb_save_2", topbar_dis_callback, 51, 's', false},
    {"lsk_tb_close_1", "lsk_tb_close_2", topbar_dis_callback, 52, 0, true},
    {"lsk_tb_prefs_1", "lsk_tb_prefs_2", topbar_dis_callback, 56, 't', false},
    {nullptr, nullptr, nullptr, 0, 0, false}};
// The first entry has no callback, so it becomes a 1x1 spacer whose only use is to carry a
// separator in front of the view button. With a space of 3 and a start at 0, the spacer sits at 0,
// the bar covers 4 to 7 and the button's cell starts at 11.
bqToolBarItem tools_1_1[] = {{"", "", nullptr, 0, 0, true},
                             {"lsk_tb_view_1", "lsk_tb_view_2", topbar_dis_callback, 123, 'v', false},
                             {nullptr, nullptr, nullptr, 0, 0, false}};
bqToolBarItem tools_2[] = {{"lsk_tb_define_1", "lsk_tb_define_2", topbar_dis_callback, 121, 'e', false},
                           {"lsk_tb_ana_1", "lsk_tb_ana_2", topbar_dis_callback, 122, 'a', false},
                           {nullptr, nullptr, nullptr, 0, 0, false}};
bqToolBarItem tools_3[] = {{"lsk_tb_help_1", "lsk_tb_help_2", topbar_dis_callback, 57, 'h', false},
                           {"lsk_tb_about_1", "lsk_tb_about_2", topbar_dis_callback, 58, 0, true},
                           {"lsk_tb_exit_1", "lsk_tb_exit_2", topbar_dis_callback, 54, 'q', false},
                           {nullptr, nullptr, nullptr, 0, 0, false}};
bqToolBarItem edition_tools[] = {{"", nullptr, nullptr, 0, 0, true},
                                 {"", "lsk_main_ed_tools_2", edition_cb, 10001, 0, false},
                                 {"", "lsk_main_ed_tools_3", edition_cb, 10002, 0, false},
                                 {"", "lsk_main_ed_tools_4", edition_cb, 10003, 0, false},
                                 {"", "lsk_main_ed_tools_4_1", edition_cb, 10004, 0, true},
                                 {"", "lsk_main_ed_tools_5", main_window_cb, 63, 0, false},
                                 {"", "lsk_main_ed_tools_6", main_window_cb, 68, 0, false},
                                 {nullptr, nullptr, nullptr, 0, 0, false}};

// Labels are set once by setMenuItemsIcones (the codes' own names).
Fl_Menu_Item BQ_projection_menu[] = {
    {"Parallel", 0, nullptr, (void*)100, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Perspective", 0, nullptr, (void*)101, FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 12, 0},
    {"Isoaire", 0, nullptr, (void*)102, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Stereographic", 0, nullptr, (void*)103, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Equidistant", 0, nullptr, (void*)104, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Orthogonal", 0, nullptr, (void*)105, FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 12, 0},
    {"Solar paths", 0, nullptr, (void*)106, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

// The header has no user data, so codeLabels leaves its text alone and getLS looks it up as
// written. The other items have their own callback, which receives the item's code. Code 141 is
// inactive here and is also ignored by actions_tool_callback.
Fl_Menu_Item actions_menu[] = {
    {"Actions on selection", 0, nullptr, nullptr, FL_MENU_INACTIVE | FL_MENU_DIVIDER, FL_NORMAL_LABEL, 1, 13,
     FL_BLACK},
    {"Solar access", 0, actions_tool_callback, (void*)143, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Comfort", 0, actions_tool_callback, (void*)144, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Sky opening", 0, actions_tool_callback, (void*)140, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"View lengths", 0, actions_tool_callback, (void*)141, FL_MENU_INACTIVE | FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0,
     12, 0},
    {"Surface properties", 0, actions_tool_callback, (void*)126, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

// Null until make_topbar has built the bar.
dazMenuButton* projection_menu_button = nullptr;

// Each row caches up to four variants of its icon, null until getIcone loads them. Several rows
// share the stem "ster" but load separate images, so bqCleanIcones can delete row by row without
// freeing one twice. Id 0 ends the table and so can't be used for an icon.
bqIconRow bq_icons_list[] = {
    {50, {}, "open"},      {51, {}, "save"},        {52, {}, "close"},     {56, {}, "prefs"},
    {53, {}, "tools"},     {123, {}, "view"},       {121, {}, "define"},   {122, {}, "analyse"},
    {57, {}, "help"},      {58, {}, "about"},       {54, {}, "exit"},      {71, {}, "execute"},
    {72, {}, "stop"},      {73, {}, "create"},      {59, {}, "delete"},    {55, {}, "info"},
    {70, {}, "action"},    {65, {}, "lecture"},     {63, {}, "camera"},    {68, {}, "video"},
    {61, {}, "non"},       {64, {}, "see"},         {74, {}, "seeplus"},   {66, {}, "export"},
    {203, {}, "bas"},      {202, {}, "haut"},       {60, {}, "menu"},      {67, {}, "plus"},
    {100, {}, "para"},     {101, {}, "persp"},      {102, {}, "ster"},     {103, {}, "ster"},
    {104, {}, "ster"},     {105, {}, "ster"},       {106, {}, "stersol"},  {130, {}, "pis"},
    {131, {}, "poly"},     {132, {}, "surface"},    {160, {}, "gaba"},     {161, {}, "arbre"},
    {165, {}, "arbrecyl"}, {163, {}, "arbrecon"},   {164, {}, "arbresph"}, {162, {}, "volume"},
    {10001, {}, "zin"},    {10002, {}, "zout"},     {10003, {}, "zshift"}, {10004, {}, "reset"},
    {20004, {}, "digger"}, {20005, {}, "bq_icon"},  {152, {}, "done"},     {150, {}, "afaire"},
    {151, {}, "stopped"},  {0, {}, nullptr}};

namespace {

// A separator bar after an entry.
void separatorBox(int x, int y, int w, int h) {
  // Like other FLTK widgets, the bar joins the group that is open when it is made, and that group
  // then owns it.
  Fl_Box* bar = new Fl_Box(x, y, w, h);
  bar->box(FL_BORDER_FRAME);
  bar->color(52);
}

// The tooltip's text, with the key that runs the button when it has one.
void setToolTip(Fl_Widget* w, const char* key, char shortcut) {
  const char* text = key ? getLS(key, true) : nullptr;
  if (!shortcut) {
    if (text && text[0]) w->copy_tooltip(text);
    return;
  }
  // For 'o' the text ends in "(Ctrl+O)". The buffer is local, so the tooltip has to be copied by
  // the widget; a longer text is cut at 399 characters.
  char buffer[400];
  snprintf(buffer, sizeof buffer, "%s (Ctrl+%c)", text ? text : "", (char)toupper((unsigned char)shortcut));
  w->copy_tooltip(buffer);
}

// The labels made for menu items, kept for the whole run (menus outlive the
// locale table, and a menu built again keeps the labels made the first time).
std::vector<std::unique_ptr<char[]>>& madeTexts() {
  static std::vector<std::unique_ptr<char[]>> texts;
  return texts;
}
std::vector<std::unique_ptr<Fl_Multi_Label>>& madeLabels() {
  static std::vector<std::unique_ptr<Fl_Multi_Label>> labels;
  return labels;
}
bool madeHere(const Fl_Menu_Item* item) {
  // Tells whether an item was already relabelled: its label type is multi, or its text points into
  // madeTexts. Pointers are compared, not characters, because a translated text may equal the
  // original one.
  if (item->labeltype_ == _FL_MULTI_LABEL) return true;
  for (const auto& t : madeTexts())
    if (t.get() == item->text) return true;
  return false;
}
char* keepText(const char* prefix, const char* text) {
  size_t n = strlen(prefix) + strlen(text) + 1;
  // The vector may move its unique_ptrs when it grows, but not the characters they own, so
  // pointers already given to menu items stay valid.
  madeTexts().emplace_back(new char[n]);
  snprintf(madeTexts().back().get(), n, "%s%s", prefix, text);
  return madeTexts().back().get();
}

// Menu items named after their codes: each labelled item with user data takes
// its code's own name (once; labels already made are left alone).
void codeLabels(Fl_Menu_Item* items) {
  // Must run before setMenuItemsIcones, which uses the name set here as the key of the
  // translation. The walk ends at the first null text, so it suits flat menus such as the two in
  // this file.
  for (Fl_Menu_Item* item = items; item->text; item++) {
    long code = (long)item->user_data_;
    if (code && !madeHere(item)) item->text = Key2Str((int)code);
  }
}

}  // namespace

// Tries the GIF first, then the PNG: stem "open" with variant 2 gives "Annexes/icones/open2.gif",
// then "open2.png". The caller owns the image returned; null means that neither file could be
// read.
Fl_Image* find_load_icone_file(const char* stem, short variant) {
  static char relative[300];
  snprintf(relative, sizeof relative, "Annexes/icones/%s%i.gif", stem, variant);
  const char* path = daz_get_app_file(relative);
  if (path && access(path, R_OK) == 0) return new Fl_GIF_Image(path);
  snprintf(relative, sizeof relative, "Annexes/icones/%s%i.png", stem, variant);
  path = daz_get_app_file(relative);
  if (path && access(path, R_OK) == 0) return new Fl_PNG_Image(path);
  return nullptr;
}

// The table keeps ownership of the image, so callers must not delete it. A variant that was not
// found stays null in its slot and is searched for again at the next request.
Fl_Image* getIcone(int id, short variant) {
  if (variant < 1 || variant > 4) return nullptr;
  for (bqIconRow* row = bq_icons_list; row->id; row++) {
    if (row->id != id) continue;
    Fl_Image*& slot = row->images[variant - 1];
    if (!slot) slot = find_load_icone_file(row->stem, variant);
    return slot;
  }
  return nullptr;
}

// Buttons and menu labels hold bare pointers to these images, so call this only when none of them
// will be drawn again. Slots are reset to null, which lets getIcone reload an icon later.
void bqCleanIcones() {
  for (bqIconRow* row = bq_icons_list; row->id; row++) {
    for (Fl_Image*& image : row->images) {
      delete image;
      image = nullptr;
    }
  }
}

// Returns the last button or spacer, from which callers work out where the next row starts; a
// separator after the last entry would not be counted. Returns null for an empty table. The
// widgets go into the currently open FLTK group.
Fl_Widget* bqCreerToolBar(const bqToolBarItem items[], int x, int y, int w, int h, int space, bool vertical) {
  if (!items || !items[0].labelKey) return nullptr;
  int bw = w, bh = h;
  // A first pass finds one cell size for the whole row, so that buttons with different icons line
  // up. With w at 32 and a widest icon of 36, bw becomes 36 and dx becomes -2.
  for (const bqToolBarItem* it = items; it->labelKey; it++) {
    if (Fl_Image* icon = it->callback ? getIcone((int)it->code, 1) : nullptr) {
      bw = std::max(bw, icon->w());
      bh = std::max(bh, icon->h());
    }
  }
  int dx = (w - bw) / 2, dy = (h - bh) / 2;
  // fl_width below measures in the current drawing font, so the label font has to be set first.
  fl_font(daz_label_font, daz_label_size);
  int cx = x, cy = y;
  Fl_Widget* last = nullptr;
  for (const bqToolBarItem* it = items; it->labelKey; it++) {
    int itemW = bw, itemH = bh;
    if (it->callback) {
      const char* text = getLS(it->labelKey, true);
      int width = bw;
      bool withText = text && text[0];
      // Only a text of two characters or more sets its own width, with 14 pixels of margin; a
      // single character, or a key starting with '@', keeps the cell width.
      if (withText && it->labelKey[0] != '@' && text[1]) width = (int)fl_width(text) + 14;
      dazButton* button = new dazButton(cx + dx, cy + dy, width, bh);
      if (withText) button->copy_label(text);
      if (Fl_Image* icon = getIcone((int)it->code, 1)) {
        button->image(icon);
        button->on_image(getIcone((int)it->code, 2));
        button->push_image(getIcone((int)it->code, 3));
        button->deimage(getIcone((int)it->code, 4));
      }
      setToolTip(button, it->tooltipKey, it->shortcut);
      if (it->shortcut) button->shortcut(FL_COMMAND | it->shortcut);
      button->callback(it->callback, (void*)it->code);
      last = button;
      itemW = button->w();
      itemH = button->h();
    } else {
      Fl_Box* spacer = new Fl_Box(cx, cy, 1, 1);
      spacer->box(FL_NO_BOX);
      last = spacer;
      itemW = itemH = 1;
    }
    // The next position is taken from the widget just made, not from the cell, because text
    // buttons differ in width.
    if (vertical) {
      cy = last->y() + itemH + space;
      if (it->separator) {
        separatorBox(cx, cy, bw, 4);
        cy += space + 4;
      }
    } else {
      cx = last->x() + itemW + space;
      if (it->separator) {
        separatorBox(cx, cy, 4, bh);
        cx += space + 4;
      }
    }
  }
  return last;
}

// The daz_label globals are changed while the bar is built, since its widgets and menu items take
// their look from them, and put back before returning. An early return added in between would
// leave the changed values to everything built later.
Fl_Group* make_topbar(int y, int w, int h) {
  int font = daz_label_font, size = daz_label_size, colour = daz_label_color;
  daz_label_font = 1;
  daz_label_size = 11;
  daz_label_color = 0x00007800;
  Fl_Group* bar = new Fl_Group(1, y, w - 2, h);
  bar->box(FL_BORDER_FRAME);
  bar->color(39);
  new Fl_Box(0, y, 1, 1);
  int y2 = y + 4, h2 = h - 8;
  Fl_Widget* last = bqCreerToolBar(tools_1, 6, y2, 32, h2, 3, false);
  Fl_Widget* toolsMenu = bqToolsMenu(last->x() + last->w() + 5, y2, h2);
  last = bqCreerToolBar(tools_1_1, toolsMenu->x() + toolsMenu->w(), y2, 32, h2, 3, false);

  dazMenuButton* menu = new dazMenuButton(last->x() + last->w() - 1, y2, 16, h2);
  menu->copy_tooltip(getLS("lsk_tb_view_3", true));
  menu->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
  codeLabels(BQ_projection_menu);
  setMenuItemsIcones(BQ_projection_menu);
  menu->menu(BQ_projection_menu);
  // The projection items have no callback of their own, so FLTK runs the button's:
  // topbar_dis_callback gets 60 and reads the picked projection from the menu.
  menu->callback(topbar_dis_callback, (void*)60);
  projection_menu_button = menu;

  last = bqCreerToolBar(tools_2, menu->x() + menu->w() + 5, y2, 32, h2, 3, false);
  Fl_Box* gap = new Fl_Box(last->x() + last->w() + 5, y2, 50, h2);
  gap->box(FL_BORDER_FRAME);
  gap->color(50);
  bqCreerToolBar(tools_3, gap->x() + gap->w() + 5, y2, 32, h2, 3, false);
  // Without a resizable child the buttons keep their size and spacing when the window is resized.
  bar->resizable(nullptr);
  bar->end();
  daz_label_font = font;
  daz_label_size = size;
  daz_label_color = colour;
  return bar;
}

// Code 60 must come only from a menu widget, because w is then cast to Fl_Menu_. Any other code is
// passed on unchanged.
void topbar_dis_callback(Fl_Widget* w, void* code) {
  if ((long)code != 60) {
    bqMainMenuAction((int)(long)code);
    return;
  }
  if (computation_on) return;
  if (!mainProjView || !mainProjView->grp) {
    Bq->info(getLS("lsk_cb_main_2", true));
    return;
  }
  // 0 means that nothing was picked; otherwise it is one of the codes 100 to 106 of
  // BQ_projection_menu.
  long chosen = getMenuDataValue(static_cast<Fl_Menu_*>(w));
  if (chosen) bqMainViewDialog(bqGetDefaultProjection((int)chosen));
}

// ---------------------------------------------------------------- actions menu

namespace {

// Made on the first call of bqPopupActionsMenu and then reused.
dazMenuButton* popupActions = nullptr;

// Whether the analysis of that code is registered and can compute.
bool analysisAvailable(long code) { return bqGetGlypheByData(kGlypheAnalysis, (void*)code) != nullptr; }

// Computations of the analysis on the selected faces of the scene; the count
// made (-1: the user cancelled).
int computeOnSelection(Groupe* scene, long code) {
  int selected = 0;
  for (int i = 0; i < scene->nbContours; i++)
    if (scene->contours[i].selected) selected++;
  if (selected == 0) {
    Bq->info(getLS("lsk_main_ed_tools_0_2", true));
    return 0;
  }
  // The user is asked only when several faces are selected. Answer 1 makes one computation over
  // the whole selection and counts as 1; any other answer except -1 makes one per face. With three
  // faces of which one fails, the result is 2.
  int mode = 0;
  if (selected > 1) {
    mode = Bq->ask_2(getLS("lsk_main_ed_tools_0_3", true), selected);
    if (mode == -1) return -1;
  }
  if (mode == 1) return bqCreateMultiElementCalculOnSelection(scene, (int)code, 1.0f, false) ? 1 : 0;
  int made = 0;
  for (int i = 0; i < scene->nbContours; i++) {
    if (!scene->contours[i].selected) continue;
    if (bqCreateCalculOnSurface(scene, i, (int)code, 1.0f)) made++;
  }
  return made;
}

}  // namespace

dazMenuButton* bqActionsMenu(int x, int y, int w, int h) {
  dazMenuButton* button;
  if (Fl_Image* icon = getIcone(70, 1)) {
    button = new dazMenuButton(x, y, w, h);
    button->image(icon);
    button->on_image(getIcone(70, 2));
    button->box(FL_FLAT_BOX);
  } else {
    button = new dazMenuButton(x, y, w, h, "A");
  }
  button->align(FL_ALIGN_INSIDE);
  button->copy_tooltip(getLS("lsk_main_ed_tools_0", true));
  // This button and the popup share actions_menu, and FLTK keeps a pointer to the table rather
  // than a copy. Whichever is built second finds the labels already made and leaves them.
  codeLabels(actions_menu);
  setMenuItemsIcones(actions_menu);
  button->menu(actions_menu);
  return button;
}

const Fl_Menu_Item* bqPopupActionsMenu(int x, int y) {
  if (!popupActions) {
    Fl_Group* current = Fl_Group::current();
    // With no current group the button gets no parent, so it doesn't end up in whichever window is
    // being built. The previous group is restored at once.
    Fl_Group::current(nullptr);
    popupActions = new dazMenuButton(x, y, 80, 16);
    Fl_Group::current(current);
    popupActions->color(daz_on_color);
    codeLabels(actions_menu);
    setMenuItemsIcones(actions_menu);
    popupActions->menu(actions_menu);
    popupActions->hide();
  } else {
    // Goes back to the first item, the header, so that the last pick isn't still the current one.
    popupActions->value(0);
    popupActions->position(x, y);
  }
  return popupActions->popup();
}

void actions_tool_callback(Fl_Widget*, void* data) {
  // Computations are neither made nor changed under a running one.
  if (computation_on) return;
  long code = (long)data;
  // The surface properties dialog is opened before the scene and projection checks, so it doesn't
  // depend on a parallel view.
  if (code == 126) {
    bqMainFacesPropsDialog();
    return;
  }
  Groupe* scene = mainProjView ? mainProjView->grp : nullptr;
  Projection* p = mainProjView ? mainProjView->proj : nullptr;
  if (!scene || !p || p->code != kProjParallel) {
    Bq->info(getLS("lsk_main_ed_tools_0_1", true));
    return;
  }
  if (code != 140 && code != 143 && code != 144) return;
  if (!analysisAvailable(code)) {
    Bq->info(getLS("lsk_main_ed_tools_0_4", true), Key2Str((int)code));
    return;
  }
  // Both 0 (nothing made) and -1 (cancelled) leave the view and the change flag untouched.
  if (computeOnSelection(scene, code) > 0) {
    bqMainComputationsChanged();
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
    WS_changed_p = 1;
  }
}

// ---------------------------------------------------------------- tabs

void bqCreerTabInfo(bqTabInfo tabs[], int x, int y, int width) {
  // Call this before bqTabInfoNewTab, as it clears the panel of each entry. Widths are measured in
  // FLTK's current font, which the caller sets.
  if (!tabs) return;
  int total = 0;
  for (bqTabInfo* t = tabs; t->label; t++) total += (int)fl_width(t->label) + 20;
  if (total == 0) return;
  // A nonzero width centres the row and overrides x: for a width of 400 and tabs totalling 250, x
  // becomes 75.
  if (width != 0) x = (width - total) / 2;
  Fl_Group* row = new Fl_Group(x, y, total, 22);
  row->box(FL_NO_BOX);
  // tabinfo_callback finds the table through the button's parent, so the tabs must stay direct
  // children of this row and the table must outlive it.
  row->user_data(tabs);
  int cx = x;
  for (bqTabInfo* t = tabs; t->label; t++) {
    int tw = (int)fl_width(t->label) + 20;
    dazTabButton* b = new dazTabButton(cx, y, tw, 22, t->label);
    b->labelfont(FL_BOLD);
    b->callback(tabinfo_callback, (void*)t->data);
    if (t->color) {
      b->color(t->color);
      b->selection_color(fl_color_average(t->color, FL_WHITE, 0.67f));
    }
    t->group = nullptr;
    b->value(t == tabs ? 1 : 0);
    // Neighbouring tabs overlap by one pixel: an 80 wide tab at 0 puts the next one at 79.
    cx += tw - 1;
  }
  row->resizable(nullptr);
  row->end();
}

// The caller adds the panel's content and then calls end() on it, or later widgets would land
// inside. Panels start visible, so the caller hides those that shouldn't show at first. Returns
// null when no entry has this data.
Fl_Group* bqTabInfoNewTab(bqTabInfo tabs[], long data, int x, int y, int w, int h) {
  if (!tabs) return nullptr;
  for (bqTabInfo* t = tabs; t->label; t++) {
    if (t->data != data) continue;
    Fl_Group* panel = new Fl_Group(x, y, w, h);
    panel->user_data((void*)data);
    panel->box(FL_FLAT_BOX);
    Fl_Window* window = panel->window();
    panel->color(t->color ? t->color : (window ? window->color() : FL_BACKGROUND_COLOR));
    t->group = panel;
    return panel;  // left open: Fl_Group's constructor made it current
  }
  return nullptr;
}

// The other panels are hidden before the wanted one is shown. A tab without a panel still becomes
// the pushed one.
void tabinfo_callback(Fl_Widget* w, void* data) {
  Fl_Group* row = w->parent();
  bqTabInfo* tabs = row ? static_cast<bqTabInfo*>(row->user_data()) : nullptr;
  if (!tabs) return;
  long wanted = (long)data;
  for (bqTabInfo* t = tabs; t->label; t++)
    if (t->data != wanted && t->group) t->group->hide();
  for (bqTabInfo* t = tabs; t->label; t++) {
    if (t->data != wanted) continue;
    if (t->group) t->group->show();
    break;
  }
  // The pushed tab is the one shown.
  for (int i = 0; i < row->children(); i++) {
    Fl_Button* b = dynamic_cast<Fl_Button*>(row->child(i));
    if (b) b->value(b == w ? 1 : 0);
  }
  if (w->window()) w->window()->redraw();
}

// Tests each panel's own visible flag, so the answer holds even while the window around it is
// hidden. Returns the first visible panel's data, or 0 if there is none.
long bqTabInfoCurrent(bqTabInfo tabs[]) {
  if (!tabs) return 0;
  for (bqTabInfo* t = tabs; t->label; t++)
    if (t->group && t->group->visible()) return t->data;
  return 0;
}

// ---------------------------------------------------------------- menus

void setMenuItemsIcones(Fl_Menu_Item* items) {
  if (!items) return;
  // Submenus end with a null item of their own: the walk goes on past them,
  // so that the items after a submenu are localised too.
  int depth = 0;
  // Take items A, submenu B, C, null, D, null. B raises depth to 1, the first null brings it back
  // to 0 and the walk goes on to D; the second null meets depth 0 and ends it. A table without its
  // final null would be overrun.
  for (Fl_Menu_Item* item = items;; item++) {
    if (!item->text) {
      if (depth-- == 0) break;
      continue;
    }
    if (item->flags & FL_SUBMENU) depth++;
    // Set before the check below, so a repeated call still updates the colour of items whose
    // labels are already made.
    item->labelcolor_ = daz_label_color;
    if (madeHere(item)) continue;  // labels are made once
    const char* text = getLS(item->text, true);
    Fl_Image* icon = getIcone((int)(long)item->user_data_, 1);
    if (icon) {
      // FLTK draws an image label only once an image has been made the label
      // of something: without it the icons of menus are empty gaps.
      Fl_Menu_Item probe = {};
      icon->label(&probe);
      madeLabels().emplace_back(new Fl_Multi_Label);
      Fl_Multi_Label* multi = madeLabels().back().get();
      multi->labela = (const char*)icon;
      multi->typea = _FL_IMAGE_LABEL;
      multi->labelb = keepText(" ", text);
      multi->typeb = FL_NORMAL_LABEL;
      // From here on the item's text points to the Fl_Multi_Label, not to characters, and must not
      // be read as a string. The madeHere test above prevents that on a later call.
      multi->label(item);
    } else {
      item->text = keepText("", text);
    }
  }
}

// Searches from the end, so the last of several items with the same data is selected. Returns 1 if
// found; otherwise it clears the selection and returns 0.
int setMenuValueByData(Fl_Menu_* menu, long data) {
  if (!menu) return 0;
  for (int i = menu->size() - 1; i >= 0; i--) {
    const Fl_Menu_Item* item = menu->menu() + i;
    // size() also counts the null items that end menus; their empty user data would otherwise
    // match a search for 0.
    if (!item->text) continue;
    if ((long)item->user_data() == data) {
      menu->value(item);
      menu->redraw();
      return 1;
    }
  }
  menu->value((const Fl_Menu_Item*)nullptr);
  return 0;
}

// An item with null user data gives 0 just like no selection, so codes that callers need to tell
// apart must be nonzero.
long getMenuDataValue(Fl_Menu_* menu) {
  if (!menu) return 0;
  const Fl_Menu_Item* item = menu->mvalue();
  return item ? (long)item->user_data() : 0;
}
