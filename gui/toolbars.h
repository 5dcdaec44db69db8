// Table-driven rows of buttons, the main window's top bar and the icon cache.
// A tool bar is a null-ended array of bqToolBarItem; every button finds its
// icon by its action code.
#pragma once

#include <FL/Fl_Widget.H>

class Fl_Group;
class Fl_Image;

struct bqToolBarItem {
  const char* labelKey;    // locale key of the text; "" gives an icon-only button; null ends the array
  const char* tooltipKey;  // locale key of the tooltip, or null
  Fl_Callback* callback;   // null makes the entry a 1 x 1 spacer
  long code;               // the button's user data and icon id
  char shortcut;           // 0, or Command + this character
  bool separator;          // a separator bar follows the entry
};

// The dialogs' colour.
constexpr Fl_Color BQ_DARK2 = 0xbebebe00;

// Builds the entries from (x, y), each button at least w x h (larger when an
// icon is), `space` pixels apart, in a column or a row. The last widget made,
// null for an empty array.
Fl_Widget* bqCreerToolBar(const bqToolBarItem items[], int x, int y, int w, int h, int space, bool vertical);
// The main window's top bar: open, save, close, settings, view, element,
// analyses, help, about and quit.
Fl_Group* make_topbar(int y, int w, int h);
// The top bar's callback: runs the main action of the button's code.
void topbar_dis_callback(Fl_Widget* w, void* code);

// The cached image of an icon id: variant 1 normal, 2 under the pointer,
// 3 pushed, 4 inactive; null for an unknown id or variant, or a missing file.
Fl_Image* getIcone(int id, short variant);
// "Annexes/icones/<stem><variant>.gif", else the same .png, as a new image;
// null when neither can be read.
Fl_Image* find_load_icone_file(const char* stem, short variant);
// Deletes every cached icon image (at quit).
void bqCleanIcones();

extern bqToolBarItem tools_1[];
extern bqToolBarItem tools_1_1[];
extern bqToolBarItem tools_2[];
extern bqToolBarItem tools_3[];
