/*
 * Shows pages of HTML documentation in one window, built on first use, and keeps a 15-entry
 * history of them. A page is requested by daz_help_window, a click in the contents list, a link or
 * a history button, and in each case the page view reports back to hlp_cb_view. That callback
 * compares the view's file with the current entry and either starts a new entry or updates the
 * stored position. The history is shared state: _index must be moved before a stored page is
 * loaded, or the load would be taken for a new visit.
 */
#include "toolkit/daz_help.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Tile.H>

#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"

dazWindow* helpDiag = 0;
Fl_Button* _bw = 0;
Fl_Button* _fw = 0;
Fl_Group* helpColumn = 0;
dazHelpContentBrowser* helpContents = 0;
Fl_Help_View* _hlp = 0;
dazHelpHistoryEntry helpHistory[DAZ_HELP_HISTORY];
int _index = -1;
int _max = 0;

namespace {

enum { kBack = 100, kForward = 200 };
Fl_Tile* helpTile = 0;

// Joins with one slash: "doc" and "a.html" give "doc/a.html". A null root means the working
// directory.
std::string rootPath(const char* root, const char* file) {
  return std::string(root ? root : ".") + "/" + (file ? file : "");
}

// The view's file as a history entry keeps it.
void viewFile(char* out) {
  const char* file = _hlp ? _hlp->filename() : 0;
  bq_strlcpy(out, file ? file : "", DAZ_HELP_PATH);
}

void contents_cb(Fl_Widget* w, void*) {
  dazHelpContentBrowser* list = static_cast<dazHelpContentBrowser*>(w);
  const int line = list->value();
  if (!line || !list->view) return;
  const char* file = static_cast<const char*>(list->data(line));
  // The changed mark makes hlp_cb_view treat the load as a new visit and not as a scroll.
  list->view->set_changed();
  list->view->load(rootPath(list->root, file).c_str());
  Fl::wait(0);
}

// The page view calls this when its position changes and after following a
// link (it marks itself changed then): a new page becomes a new entry.
void hlp_cb_view(Fl_Widget* w, void*) {
  Fl_Help_View* view = static_cast<Fl_Help_View*>(w);
  char file[DAZ_HELP_PATH];
  viewFile(file);
  if (view->changed() && (_index < 0 || std::strcmp(file, helpHistory[_index].path) != 0)) {
    _index++;
    if (_index >= DAZ_HELP_HISTORY) {
      // Full: the five latest pages are kept.
      for (int i = 0; i < 5; i++) helpHistory[i] = helpHistory[DAZ_HELP_HISTORY - 5 + i];
      // Index 15 becomes 5: entries 10 to 14 now sit in 0 to 4, and the new page follows them.
      _index -= DAZ_HELP_HISTORY - 5;
    }
    // A new visit ends the history here, so entries that were ahead can no longer be reached.
    _max = _index;
    bq_strlcpy(helpHistory[_index].path, file, DAZ_HELP_PATH);
    helpHistory[_index].line = view->topline();
    if (_index >= 1)
      _bw->activate();
    else
      _bw->deactivate();
    _fw->deactivate();
    view->clear_changed();
  } else if (file[0] && _index >= 0) {
    // Same page as before: only its scroll position is refreshed, so that going back later returns
    // to the place last read.
    bq_strlcpy(helpHistory[_index].path, file, DAZ_HELP_PATH);
    helpHistory[_index].line = view->topline();
  }
}

void help_callback(Fl_Widget*, void* data) {
  const long code = reinterpret_cast<long>(data);
  if (code != kBack && code != kForward) {
    Fl::wait(0);
    return;
  }
  if (_index < 0) return;
  if (code == kBack) {
    if (_index > 0) _index--;
    if (_index == 0) {
      _bw->handle(FL_LEAVE);
      _bw->deactivate();
    }
    _fw->activate();
  } else {
    if (_index < _max) _index++;
    if (_index >= _max) {
      _fw->handle(FL_LEAVE);
      _fw->deactivate();
    }
    _bw->activate();
  }
  // The entry's line is read first: loading the page reports its position.
  const dazHelpHistoryEntry entry = helpHistory[_index];
  char file[DAZ_HELP_PATH];
  viewFile(file);
  // When the entry's file is already shown, only the scroll position moves.
  if (std::strcmp(file, entry.path) != 0) _hlp->load(entry.path);
  _hlp->topline(entry.line);
  Fl::wait(0);
}

void build() {
  Fl_Group* saved = Fl_Group::current();
  // Without a current group the new window is top-level, not a child of a group the caller is
  // still filling.
  Fl_Group::current(0);
  // The contents column is wide enough for titles in the program's own
  // fonts; the page keeps its width beside it.
  helpDiag = new dazWindow(100, 100, 635, 410);
  helpDiag->label("Help");
  helpTile = new Fl_Tile(0, 0, 635, 410);

  helpColumn = new Fl_Group(0, 0, 165, 410);
  helpColumn->box(FL_FLAT_BOX);
  _bw = new dazButton(35, 5, 30, 20, "@4->");
  _bw->tooltip("Previous");
  _bw->labelsize(14);
  _bw->callback(help_callback, reinterpret_cast<void*>(static_cast<long>(kBack)));
  _fw = new dazButton(70, 5, 30, 20, "@->");
  _fw->tooltip("Next");
  _fw->labelsize(14);
  _fw->callback(help_callback, reinterpret_cast<void*>(static_cast<long>(kForward)));
  helpContents = new dazHelpContentBrowser(0, 45, 165, 365, "Contents");
  helpContents->box(FL_THIN_DOWN_BOX);
  helpContents->color(daz_on_color);
  // Only the list stretches with the column; the buttons keep their size.
  helpColumn->resizable(helpContents);
  // Must come before the page view is made, which would otherwise land in the column and not
  // beside it in the tile.
  helpColumn->end();

  _hlp = new Fl_Help_View(165, 0, 470, 410);
  _hlp->box(FL_THIN_DOWN_BOX);
  _hlp->color(daz_on_color);
  _hlp->textfont(FL_HELVETICA);
  _hlp->textsize(12);
  _hlp->when(FL_WHEN_RELEASE);
  _hlp->callback(hlp_cb_view);
  _hlp->link(bq_link_fn);
  helpContents->view = _hlp;

  helpTile->end();
  helpDiag->resizable(helpTile);
  helpDiag->size_range(400, 200);
  helpDiag->end();
  fl_register_images();
  Fl_Group::current(saved);
}

void showColumn(bool on) {
  if (on) {
    // An already visible column is left alone, which keeps the divider where the user dragged it.
    if (helpColumn->visible()) return;
    helpColumn->show();
    const int x = helpColumn->x() + helpColumn->w();
    _hlp->resize(x, helpTile->y(), helpTile->x() + helpTile->w() - x, helpTile->h());
  } else {
    helpColumn->hide();
    _hlp->resize(helpTile->x(), helpTile->y(), helpTile->w(), helpTile->h());
  }
  // The tile resizes its children from remembered positions; these must be taken again after the
  // change by hand.
  helpTile->init_sizes();
  helpDiag->redraw();
}

}  // namespace

// ---------------------------------------------------------------------------
// dazHelpContentBrowser

dazHelpContentBrowser::dazHelpContentBrowser(int x, int y, int w, int h, const char* label)
    : Fl_Select_Browser(x, y, w, h, label), root(0), table(0), view(0) {
  box(FL_BORDER_BOX);
  color(FL_BACKGROUND_COLOR);
  labelfont(FL_HELVETICA);
  labelsize(11);
  align(FL_ALIGN_TOP);
  textfont(FL_HELVETICA);
  textsize(11);
  textcolor(136);
  callback(contents_cb);
}

dazHelpContentBrowser::~dazHelpContentBrowser() { free(root); }

int dazHelpContentBrowser::item_height(void*) const { return 15; }

void dazHelpContentBrowser::docRoot(const char* path) {
  free(root);
  root = path ? strdup(path) : 0;
}

// Each line carries the row's file pointer as its data, which contents_cb reads back on a click.
void dazHelpContentBrowser::contents(const dazHelpContentItem* rows) {
  clear();
  table = rows;
  if (!rows) return;
  for (const dazHelpContentItem* row = rows; row->title; row++) {
    add(row->title, const_cast<char*>(row->file));
  }
}

// ---------------------------------------------------------------------------
// The help window

void daz_help_window(const char* page, const char* documentation_root, const dazHelpContentItem* contents) {
  if (mzglWindow) mzglWindow->show();
  if (!helpDiag) build();
  _bw->deactivate();
  _fw->deactivate();
  // With the index at -1 the next page reported becomes entry 0, whatever its path.
  _index = -1;
  _max = 0;

  if (documentation_root) helpContents->docRoot(documentation_root);
  if (!contents) {
    showColumn(false);
  } else {
    showColumn(true);
    // Tables are compared by address, so changing rows in place does not refill the list.
    if (contents != helpContents->contents()) helpContents->contents(contents);
  }

  helpDiag->show();
  const char* root = helpContents->docRoot();
  // Until a root has been given, the window opens without loading a page.
  if (!root) return;
  const std::string path = rootPath(root, page ? page : "index.html");
  bq_strlcpy(helpHistory[0].path, path.c_str(), DAZ_HELP_PATH);
  helpHistory[0].line = 0;
  _hlp->set_changed();
  _hlp->load(path.c_str());
  Fl::wait(0);
}

// Deleting the window deletes its children, the contents browser with its root and table included,
// so the next daz_help_window call must pass the root again.
void daz_help_clean() {
  delete helpDiag;
  helpDiag = 0;
  helpTile = 0;
  helpColumn = 0;
  helpContents = 0;
  _hlp = 0;
  _bw = _fw = 0;
  _index = -1;
  _max = 0;
}
