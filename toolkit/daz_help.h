// The help window: a non-modal HTML browser over a documentation directory,
// with a contents list handed in by the caller and a back/forward history of
// the pages visited. Web and mail links open in the desktop's handler.
#pragma once

#include <FL/Fl_Select_Browser.H>

#include "toolkit/daz_window.h"

class Fl_Button;
class Fl_Group;
class Fl_Help_View;

// One row of a contents table: the title shown (it may start with FLTK's
// browser format codes, such as "@b" for bold) and the file, relative to the
// documentation root. A table ends with a row whose title is null; it is not
// copied and must outlive the help window's use of it.
struct dazHelpContentItem {
  const char* title;
  const char* file;
};

class dazHelpContentBrowser : public Fl_Select_Browser {
 public:
  dazHelpContentBrowser(int x, int y, int w, int h, const char* label = 0);
  ~dazHelpContentBrowser() override;
  int item_height(void* item) const override;

  // Keeps a copy of the path (null clears it).
  void docRoot(const char* path);
  const char* docRoot() const { return root; }
  // Clears the list and adds one line per row up to the ending row.
  void contents(const dazHelpContentItem* table);
  const dazHelpContentItem* contents() const { return table; }

  char* root;
  const dazHelpContentItem* table;
  Fl_Help_View* view;
};

// Shows the help window on a page of the documentation root ("index.html"
// for a null page). A given root replaces the current one; a given table
// different from the current one refills the contents list; a null table
// hides the contents column.
void daz_help_window(const char* page, const char* documentation_root, const dazHelpContentItem* contents);

// Deletes the help window (rebuilt on the next use).
void daz_help_clean();

// ---- Module state ----
enum { DAZ_HELP_HISTORY = 15, DAZ_HELP_PATH = 256 };
struct dazHelpHistoryEntry {
  char path[DAZ_HELP_PATH];
  int line;
};
extern dazWindow* helpDiag;
extern Fl_Button* _bw;  // back
extern Fl_Button* _fw;  // forward
extern Fl_Group* helpColumn;
extern dazHelpContentBrowser* helpContents;
extern Fl_Help_View* _hlp;
extern dazHelpHistoryEntry helpHistory[DAZ_HELP_HISTORY];
extern int _index;  // current entry, -1 before the first page
extern int _max;    // last valid entry
