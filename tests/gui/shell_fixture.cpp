#include "tests/gui/shell_fixture.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Progress.H>

#include <sys/stat.h>

#include <memory>

#include "core/bq.h"
#include "gui/gui_bq.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "core/locale.h"
#include "model/registry.h"
#include "tests/gui/program_windows.h"
#include "toolkit/daz_message.h"
#include "video/video_sequence.h"

namespace bq_test {

const char* kBoxScene =
    "RERIV-SECTION\nPOINTS\n8\n"
    "0 0 0 0\n1 300 0 0\n2 300 200 0\n3 0 200 0\n"
    "4 0 0 50\n5 300 0 50\n6 300 200 50\n7 0 200 50\n"
    "FACES\n6\n"
    "0 4 0 3 2 1\n1 4 4 5 6 7\n2 4 0 1 5 4\n3 4 1 2 6 5\n4 4 2 3 7 6\n5 4 3 0 4 7\n";

namespace {

TempDir* tree = nullptr;

}  // namespace

const std::string& shellDir() {
  if (!tree) {
    tree = new TempDir();
    copyAppTree(tree->path());
    // The results folder: the core's start makes it, but a test of another
    // fixture may have started the core already.
    mkdir((tree->path() + "bq_temp").c_str(), 0770);
  }
  return tree->path();
}

void openShell() {
  daz_test::openDisplay();
  const std::string& dir = shellDir();
  // The application object of these tests, made once. Tests of other
  // fixtures of the program put theirs in its place for a while (and may
  // have built the main window under it), and point the program at other
  // trees: each test starts from this one's.
  static GuiBQ* shellBq = nullptr;
  daz_set_app_dir(dir.c_str());
  if (!shellBq) {
    shellBq = new GuiBQ();
    snprintf(shellBq->tempDir, sizeof shellBq->tempDir, "%sbq_temp/", dir.c_str());
  }
  Bq = shellBq;
  // Started once, and again after a test of another fixture stopped the
  // core (its registries and texts are gone then).
  if (!calculateurGlyphes || localStringsCount() == 0) {
    glyphesDestroy(true);
    Bq->init();
    pointListsAtRegistries();
  }
  if (mainWindow) {
    if (!mainWindow->shown()) daz_test::showAndWait(mainWindow);
    return;
  }
  bqBuildMainWindow();
  bqShowMainWindow();
  daz_test::waitUntil([] { return mainWindow->shown() && mainWindow->visible(); });
  daz_test::sync();
  daz_notification_options(0, 0, mainWindow);
}

void resetShell() {
  computation_on = 0;
  WS_changed_p = 0;
  SequencingOn = false;
  Fl::remove_timeout(notifier_user);
  if (mainProjView) Bq->reset();
  // As closing everything does: a workspace a test opened no longer names the window.
  bqSetMainTitle(nullptr);
  if (modeleGlyphes) glyphesDestroy(false);
  if (user_notif_o) user_notif_o->copy_label("");
  if (mainProjView) {
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  daz_test::sync();
}

void ShellTest::TearDownTestSuite() { hideAllWindows(); }

std::string writeScene(const std::string& name, const std::string& content) {
  std::string path = shellDir() + name;
  writeFile(path, content);
  return path;
}

Fl_Window* waitMessageWindow(double timeout) {
  Fl_Window* found = nullptr;
  daz_test::waitUntil(
      [&] {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
          if (w != mainWindow && w->visible() && !w->parent()) {
            found = w;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

namespace {

void laterCb(void* fn) { reinterpret_cast<void (*)()>(fn)(); }

Fl_Button* findButton(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); i++) {
    Fl_Widget* w = group->child(i);
    if (w->label() && strcmp(w->label(), label) == 0 && w->visible()) return static_cast<Fl_Button*>(w);
    if (Fl_Group* g = w->as_group()) {
      if (Fl_Button* b = findButton(g, label)) return b;
    }
  }
  return nullptr;
}

}  // namespace

void later(double delay, void (*fn)()) {
  Fl::add_timeout(delay, laterCb, reinterpret_cast<void*>(fn));
}

bool clickMessageButton(const char* label) {
  Fl_Window* win = waitMessageWindow();
  if (!win) return false;
  Fl_Button* b = findButton(win, label);
  if (!b) return false;
  return daz_test::xdo("mousemove " + std::to_string(win->x_root() + b->x() + b->w() / 2) + " " +
                       std::to_string(win->y_root() + b->y() + b->h() / 2) + " click 1") == 0;
}

MessageWindowsAnswered::MessageWindowsAnswered() { Fl::add_timeout(0.02, check, this); }

MessageWindowsAnswered::~MessageWindowsAnswered() { Fl::remove_timeout(check, this); }

int MessageWindowsAnswered::holding(const std::string& part) const {
  int n = 0;
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) n++;
  return n;
}

void MessageWindowsAnswered::check(void* self) {
  MessageWindowsAnswered* me = static_cast<MessageWindowsAnswered*>(self);
  if (msgDiag && msgDiag->shown()) {
    me->texts.push_back(msgDiag->message() ? msgDiag->message() : "");
    msgDiag->hide();
  }
  Fl::repeat_timeout(0.02, check, self);
}

bool keyToMessageWindow(const char* keys) {
  Fl_Window* win = waitMessageWindow();
  if (!win) return false;
  // No window manager gives the focus: the pointer over the window sends the
  // keys there.
  daz_test::xdo("mousemove " + std::to_string(win->x_root() + win->w() / 2) + " " +
                std::to_string(win->y_root() + 10));
  return daz_test::xdo(std::string("key ") + keys) == 0;
}

}  // namespace bq_test
