#include "gui/main_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_File_Icon.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Tooltip.H>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/bq.h"
#include "core/locale.h"
#include "gui/main_actions.h"
#include "gui/preferences_dialog.h"
#include "gui/proj_view.h"
#include "gui/scene_list.h"
#include "gui/toolbars.h"
#include "io/file_load.h"
#include "model/gl_draw.h"
#include "model/registry.h"
#include "toolkit/daz_clean.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"
#include "video/video_sequence.h"

bq_main_window* mainWindow = nullptr;
Fl_Progress* user_notif_o = nullptr;
dazButton* seq_tool = nullptr;
int nb_args = 0;
bool seq_img_on = false;

namespace {

// The smallest size the window takes. Kept here as well as given to FLTK:
// without a window manager nothing else holds the window to it.
int minWidth = 775;
int minHeight = 500;

void setMinimumSize(int w, int h) {
  minWidth = w;
  minHeight = h;
  if (mainWindow) mainWindow->size_range(w, h);
}

}  // namespace

bq_main_window::bq_main_window(int w, int h, const char* label) : dazWindow(w, h, label) {}

bq_main_window::~bq_main_window() {}

int bq_main_window::handle(int event) {
  switch (event) {
    case FL_PASTE:
      return dndOp(Fl::event_text(), Fl::event_length());
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      // Refused before the drop while a computation runs or a file loads.
      return (computation_on || bq_loading_on) ? 0 : 1;
    // A key nobody in the window took comes back as a shortcut: the window's
    // own keys answer both.
    case FL_KEYDOWN:
    case FL_SHORTCUT: {
      int key = Fl::event_key();
      int mods = FL_SHIFT | FL_CTRL | FL_ALT;
      if ((key == FL_Enter || key == FL_KP_Enter) && (Fl::event_state() & mods) == mods) {
        Bq->info(getLS("lsk_main_credits", true));
        return 1;
      }
      if (key == FL_Escape) {
        if (mainProjView) mainProjView->handle(FL_KEYDOWN);
        return 1;
      }
      break;
    }
    default:
      break;
  }
  return dazWindow::handle(event);
}

// A run computes in the view's GL context at the size it started with.
void bq_main_window::resize(int x, int y, int w, int h) {
  if (SequencingOn || computation_on) return;
  dazWindow::resize(x, y, std::max(w, minWidth), std::max(h, minHeight));
}

std::string bqDroppedLinePath(const std::string& line) {
  if (line.empty() || line.size() >= PATH_MAX) return std::string();
  if (line.compare(0, 7, "file://") != 0) return line;
  // file://host/path: the host must be this machine (empty or "localhost").
  size_t slash = line.find('/', 7);
  if (slash == std::string::npos) return std::string();
  std::string host = line.substr(7, slash - 7);
  if (!host.empty() && host != "localhost") return std::string();
  std::string path;
  for (size_t i = slash; i < line.size(); i++) {
    char c = line[i];
    if (c != '%') {
      path += c;
      continue;
    }
    if (i + 2 >= line.size() || !isxdigit((unsigned char)line[i + 1]) || !isxdigit((unsigned char)line[i + 2]))
      return std::string();
    int value = (int)strtol(line.substr(i + 1, 2).c_str(), nullptr, 16);
    if (value == 0) return std::string();  // a NUL would cut the path into another one
    path += (char)value;
    i += 2;
  }
  return path;
}

bool bqOpenOutsideFile(const char* path) {
  if (!path || !path[0] || access(path, R_OK) != 0) return false;
  // A workspace or a script empties the user's work before it is read: work
  // not saved yet is offered for saving first, and Cancel opens nothing.
  const int kind = bqFileType(path);
  const bool replaces = kind == kFileWorkspace || kind == kFileXML || kind == kFileScript;
  if (replaces && bqWorkUnsaved() && save_changes(50) == -1) return false;
  bqLoadFileAction(path);
  return true;
}

bool bqOpenCommandLineFile(const char* path) {
  if (!path) return false;
  // Why the file cannot be opened, as the system says it; null when it can.
  struct stat st;
  const char* why = nullptr;
  if (stat(path, &st) != 0)
    why = strerror(errno);
  else if (S_ISDIR(st.st_mode))
    why = strerror(EISDIR);
  else if (!S_ISREG(st.st_mode))
    why = "Not a regular file";
  else if (access(path, R_OK) != 0)
    why = strerror(errno);
  if (!why) return bqOpenOutsideFile(path);
  // Said where the user who typed it looks, and in the window as the open
  // action says a file it cannot read.
  fprintf(stderr, "\n bqOpenCommandLineFile : cannot open %s : %s\n", path, why);
  fflush(stderr);
  if (Bq) Bq->error(getLS("lsk_cb_open_1", true), path, why);
  return false;
}

// Lines end at a line feed or carriage return; an empty line (as between the
// two characters of "\r\n") names nothing. Lines are gathered whole, however
// long, so an over-long line is skipped rather than cut into another path.
int bq_main_window::dndOp(const char* text, int length) {
  if (!text || length <= 0) return 0;
  if (computation_on || bq_loading_on) return 0;
  std::string line;
  for (int i = 0; i <= length; i++) {
    if (i < length && text[i] != '\n' && text[i] != '\r' && text[i] != 0) {
      line += text[i];
      continue;
    }
    if (!line.empty()) {
      std::string path = bqDroppedLinePath(line);
      if (!path.empty()) bqOpenOutsideFile(path.c_str());
      line.clear();
    }
  }
  return length;
}

bq_main_window* bqBuildMainWindow() {
  daz_fl_scheme("gtk+");
  daz_label_color = 56;
  daz_text_color = 0x00001e00;
  daz_off_color = 0xbebebe00;
  daz_on_color = 0xe6e6e600;
  daz_label_font = 1;
  daz_text_font = 0;
  daz_label_size = 12;
  daz_text_size = 12;

  mainWindow = new bq_main_window(780, 501);
  mainWindow->color(FL_DARK2);
  mainWindow->title("Brisquel : *");
  // From here on every widget, in this window and in the dialogs built later,
  // takes this look.
  daz_label_font = 0;
  daz_label_color = 0x00001e00;

  mainWindow->begin();
  make_topbar(0, 780, 44);

  Fl_Group* left = new Fl_Group(1, 43, 120, 438);
  left->box(FL_BORDER_FRAME);
  left->color(39);
  // A label keeps its own copy of a locale text: the table's texts are freed
  // when it is emptied or read again.
  Fl_Box* header = new Fl_Box(3, 46, 116, 16);
  header->copy_label(getLS("lsk_ana_win_3", true));
  header->box(FL_FLAT_BOX);
  header->color(39);
  header->labelfont(1);
  header->labelsize(12);
  header->labelcolor(255);
  header->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  groupeListe = new bq_groupe_browser(2, 64, 118, 417);
  groupeListe->set_glyphes(modeleGlyphes);
  left->resizable(groupeListe);
  left->end();

  putenv(const_cast<char*>("GL_SWAP_TYPE=COPY"));
  mainProjView = new ProjView(121, 44, 631, 437);
  mainProjView->mode(FL_DOUBLE | FL_DEPTH | FL_STENCIL);

  Fl_Group* right = new Fl_Group(752, 43, 27, 439);
  right->box(FL_BORDER_FRAME);
  right->color(39);
  dazMenuButton* actions = bqActionsMenu(753, 44, 25, 25);
  actions->color(mainWindow->color());
  actions->rememberedColor = mainWindow->color();
  seq_tool = static_cast<dazButton*>(bqCreerToolBar(edition_tools, 754, 68, 23, 18, 5, true));
  right->resizable(nullptr);
  right->end();

  Fl_Group* bottom = new Fl_Group(1, 483, 778, 17);
  bottom->box(FL_FLAT_BOX);
  bottom->color(39);
  user_notif_o = new Fl_Progress(4, 484, 772, 16);
  user_notif_o->box(FL_FLAT_BOX);
  user_notif_o->color(39);
  user_notif_o->selection_color(0xdcdc6400);
  user_notif_o->labelfont(0);
  user_notif_o->labelsize(12);
  user_notif_o->labelcolor(255);
  user_notif_o->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  user_notif_o->minimum(0);
  user_notif_o->value(0);
  bottom->resizable(user_notif_o);
  bottom->end();

  Fl_Tooltip::color(0xfafafa00);
  Fl_Tooltip::textcolor(0x14141400);
  Fl_Tooltip::font(0);
  Fl_Tooltip::size(11);
  Fl_Tooltip::delay(0.4f);

  mainWindow->resizable(mainProjView);
  setMinimumSize(775, 500);
  mainWindow->end();
  return mainWindow;
}

void bqShowMainWindow() {
  Fl::visual(FL_DOUBLE);
  Fl::option(Fl::OPTION_VISIBLE_FOCUS, false);
  Fl::set_atclose(main_close_cb);
  mainWindow->show();
  mainProjView->show();
  mainProjView->make_current();
  glInitDrawing();
  Fl_File_Icon::load_system_icons();
  Fl::option(Fl::OPTION_DND_TEXT, true);
}

void bq_on_open(void* data) {
  char** argv = static_cast<char**>(data);
  daz_notification_options(0, 0, mainWindow);
  if (Bq->loadSettings(nullptr) > 0) {
    // A settings window opened before this timer ran shows the defaults:
    // applied as they stand, they would overwrite the settings just read.
    update_prefs_diag();
    if (mainProjView) {
      mainProjView->needsRedraw = 1;
      mainProjView->redraw();
    }
  }
  for (int i = 1; i < nb_args; i++) bqOpenCommandLineFile(argv[i]);
}

void main_close_cb(Fl_Window* window, void* data) {
  if (window && window == mainWindow) {
    bqMainMenuAction(54);
    return;
  }
  if (window) window->hide();
}

void mpeg_seq_timeout(void*) {
  if (seq_tool) {
    seq_tool->image(nullptr);
    seq_img_on = !seq_img_on;
    seq_tool->color(FL_RED);
    seq_tool->redraw();
  }
  Fl::repeat_timeout(1.0, mpeg_seq_timeout);
}

void main_stop_sequence() {
  if (!SequencingOn) return;
  bqStopMpegSequence();
  Fl::remove_timeout(mpeg_seq_timeout);
  if (seq_tool) {
    seq_tool->image(nullptr);
    seq_tool->color(BQ_DARK2);
    seq_tool->redraw();
  }
  setMinimumSize(650, 450);
}

void bqQuitAction() {
  main_stop_sequence();
  if (save_changes(54) == -1) return;
  if (mainProjView) {
    mainProjView->proj = nullptr;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  delete mainWindow;
  mainWindow = nullptr;
  mainProjView = nullptr;
  groupeListe = nullptr;
  user_notif_o = nullptr;
  seq_tool = nullptr;
  Bq->stop();
  daz_clean();
  bqCleanIcones();
  delete Bq;
  Bq = nullptr;
  exit(0);
}
