// Table-driven rows of buttons, tab bars and menus of every window, the main
// window's top bar and actions menu, and the icon cache. A tool bar is a
// null-ended array of bqToolBarItem, a tab bar a null-ended array of
// bqTabInfo; every button and menu item finds its icon by its action code.
#pragma once

#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

class Fl_Group;
class Fl_Image;
class Fl_Menu_;
class dazMenuButton;

struct bqToolBarItem {
  const char* labelKey;    // locale key of the text; "" gives an icon-only button; null ends the array
  const char* tooltipKey;  // locale key of the tooltip, or null
  Fl_Callback* callback;   // null makes the entry a 1 x 1 spacer
  long code;               // the button's user data and icon id
  char shortcut;           // 0, or Ctrl + this character
  bool separator;          // a separator bar follows the entry
};

struct bqTabInfo {
  const char* label;  // tab text; null ends the array
  long data;          // the tab's user data, which identifies it
  Fl_Color color;     // 0 or the tab's colour
  Fl_Group* group;    // the tab's panel (bqTabInfoNewTab)
};

// The dialogs' colour.
constexpr Fl_Color BQ_DARK2 = 0xbebebe00;

// Builds the entries from (x, y), each button at least w x h (larger when an
// icon is), `space` pixels apart, in a column or a row. The last widget made,
// null for an empty array.
Fl_Widget* bqCreerToolBar(const bqToolBarItem items[], int x, int y, int w, int h, int space, bool vertical);
// The main window's top bar: open, save, close, settings, view and its
// projection menu, elements, analyses, help, about and quit.
Fl_Group* make_topbar(int y, int w, int h);
// The top bar's callback: 60 (the projection menu) opens the view settings on
// the chosen projection; any other code runs that main action.
void topbar_dis_callback(Fl_Widget* w, void* code);

// The actions menu button of the main window (actions on the selected faces).
dazMenuButton* bqActionsMenu(int x, int y, int w, int h);
// Pops the actions menu up at a point; what dazMenuButton::popup answers.
const Fl_Menu_Item* bqPopupActionsMenu(int x, int y);
// 126 the surface properties; 140, 143, 144 a computation of that analysis on
// the selected faces of the shown scene (parallel view only).
void actions_tool_callback(Fl_Widget* w, void* code);

// A row of tabs from (x, y), centred in `width` when it is not 0.
void bqCreerTabInfo(bqTabInfo tabs[], int x, int y, int width);
// The panel of the tab with that data, left open for the caller's widgets;
// null when no tab has it.
Fl_Group* bqTabInfoNewTab(bqTabInfo tabs[], long data, int x, int y, int w, int h);
// The data of the visible tab, or 0.
long bqTabInfoCurrent(bqTabInfo tabs[]);
void tabinfo_callback(Fl_Widget* w, void* data);

// Each labelled item: its locale text, after its icon when it has one.
void setMenuItemsIcones(Fl_Menu_Item* items);
// Selects the last item whose user data is `data`: 1, or 0 (nothing selected).
int setMenuValueByData(Fl_Menu_* menu, long data);
// The user data of the selected item; 0 when none is selected.
long getMenuDataValue(Fl_Menu_* menu);

// The cached image of an icon id: variant 1 normal, 2 under the pointer,
// 3 pushed, 4 inactive; null for an unknown id or variant, or a missing file.
Fl_Image* getIcone(int id, short variant);
// "Annexes/icones/<stem><variant>.gif", else the same .png, as a new image;
// null when neither can be read.
Fl_Image* find_load_icone_file(const char* stem, short variant);
// Deletes every cached icon image (at quit).
void bqCleanIcones();

// One row of the icon list: id, cached variants 1 to 4, file stem. The list
// ends at a row of id 0.
struct bqIconRow {
  int id;
  Fl_Image* images[4];
  const char* stem;
};
extern bqIconRow bq_icons_list[];

extern bqToolBarItem tools_1[];
extern bqToolBarItem tools_1_1[];
extern bqToolBarItem tools_2[];
extern bqToolBarItem tools_3[];
extern bqToolBarItem edition_tools[];
extern Fl_Menu_Item BQ_projection_menu[];
extern Fl_Menu_Item actions_menu[];
// The projection menu button of the top bar.
extern dazMenuButton* projection_menu_button;
