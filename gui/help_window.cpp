/*
 * Opens the program's HTML help and its about window. A help request picks one of two constant
 * contents lists, works out the documentation folder and hands both to the toolkit's help window.
 * The about window is built on the first request and kept in globals, so later requests only show
 * it again and reload its page.
 */
#include "gui/help_window.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Help_View.H>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/bq.h"
#include "gui/build_date.h"
#include "gui/dialog_base.h"
#include "gui/main_window.h"
#include "gui/toolbars.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_message.h"

// No count travels with the list, so the null pair must stay last. Order matters too: an indented
// entry belongs under the nearest less indented one above it.
const dazHelpContentItem help_contents[] = {{"@bIntroduction", "index.html"},
                                            {"@bHow it works", "bq_intro.html"},
                                            {"@bSupported 3D formats", "bq_3dfiles.html"},
                                            {"@bMain window", "bq_main_win.html"},
                                            {"  Main toolbar", "bq_main_win.html#main_tool_bar"},
                                            {"  Scenes list", "bq_main_win.html#main_scenes_list"},
                                            {"  Main view pane", "bq_main_win.html#main_view_pane"},
                                            {"    View toolbar", "bq_main_win.html#view_tool_bar"},
                                            {"@bSettings window", "bq_prefs_win.html"},
                                            {"  Display", "bq_prefs_win.html#display"},
                                            {"  Solar access", "bq_prefs_win.html#eras"},
                                            {"    Weather data", "bq_prefs_win.html#meteofile"},
                                            {"  Miscellaneous", "bq_prefs_win.html#misc"},
                                            {"@bView manager", "bq_view_win.html"},
                                            {"@bAnalyses manager", "bq_ana_win.html"},
                                            {"@bElement edition", "bq_elem_win.html"},
                                            {"@bResults viewing", "bq_courbes_win.html"},
                                            {"@bSurface properties", "bq_props_win.html"},
                                            {"@bExtra-Tools", "bq_tools_win.html"},
                                            {"  Scene transformation", "bq_transf_win.html"},
                                            {nullptr, nullptr}};

const dazHelpContentItem vent_contents[] = {{nullptr, nullptr}};

// Null also means "not built yet": bqAboutDialog sets this and ab in the same branch, so ab is
// valid whenever this is.
bq_dialog* aboutDiag = nullptr;
Fl_Help_View* ab = nullptr;

void bqHelpDialog(const char* page, const char* kind) {
  if (mainWindow) mainWindow->show();
  // A null kind is tested before the comparison and gets the full list, as does any word other
  // than "vent"; "VENT" gets the empty one.
  const dazHelpContentItem* contents = (kind && strcasecmp(kind, "vent") == 0) ? vent_contents : help_contents;
  // The toolkit keeps the root: the path buffer is reused by the next call.
  char root[700];
  const char* doc = daz_get_app_file("doc");
  // Without a path from the toolkit the root is plain "doc", relative to the working directory.
  snprintf(root, sizeof root, "%s", doc ? doc : "doc");
  daz_help_window(page, root, contents);
}

void bqAboutDialog() {
  if (!aboutDiag) {
    // Static because the box made below keeps the pointer to its label, not a copy.
    static char version[100];
    snprintf(version, sizeof version, "Version: %s\n(build: %s)", kBqVersion, kBqBuildDate);
    Fl_Group* current = Fl_Group::current();
    // With no current group the dialog becomes a top-level window, not a child of a group still
    // being built. The former group is put back once the dialog is complete.
    Fl_Group::current(nullptr);
    aboutDiag = new bq_dialog(100, 100, 400, 345, "About Brisquel");
    Fl_Box* title = new Fl_Box(1, 1, 205, 38, "Brisquel");
    title->box(FL_NO_BOX);
    title->labeltype(FL_EMBOSSED_LABEL);
    title->labelsize(32);
    title->labelcolor(FL_DARK_BLUE);
    title->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    Fl_Box* text = new Fl_Box(210, 1, 145, 40, version);
    text->box(FL_NO_BOX);
    text->labelfont(0);
    text->labelsize(11);
    text->align(FL_ALIGN_INSIDE);
    Fl_Box* icon = new Fl_Box(360, 5, 32, 32);
    icon->box(FL_NO_BOX);
    icon->image(getIcone(20005, 1));
    ab = new Fl_Help_View(2, 40, 396, 245);
    ab->textfont(0);
    ab->textsize(11);
    ab->color(52);
    ab->box(FL_BORDER_BOX);
    ab->link(bq_link_fn);
    aboutDiag->resizable(nullptr);
    aboutDiag->end();
    aboutDiag->set_non_modal();
    Fl_Group::current(current);
  }
  aboutDiag->show();
  ab->load(daz_get_app_file("doc/bq_about.html"));
}
