// The main window inside the test process: its layout, the GUI's messages
// answered with real keys and clicks, the status bar's clearing, drops, its
// keys, and the quit action cancelled.
#include <FL/Fl_Box.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Scrollbar.H>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "core/bq.h"
#include "core/locale.h"
#include "toolkit/daz_widgets.h"
#include "analyses/promethee.h"
#include "gui/analyses_dialog.h"
#include "gui/element_dialog.h"
#include "gui/faces_props_dialog.h"
#include "gui/gui_bq.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/meteo_dialog.h"
#include "gui/preferences_dialog.h"
#include "gui/prome_dialog.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/gui/shell_fixture.h"
#include "toolkit/daz_message.h"
#include "video/video_sequence.h"

namespace {

using bq_test::ShellTest;

struct Rect {
  int x, y, w, h;
};

Rect rectOf(const Fl_Widget* w) { return {w->x(), w->y(), w->w(), w->h()}; }

void expectRect(const Fl_Widget* w, Rect r, const char* what) {
  ASSERT_NE(w, nullptr) << what;
  EXPECT_EQ(w->x(), r.x) << what;
  EXPECT_EQ(w->y(), r.y) << what;
  EXPECT_EQ(w->w(), r.w) << what;
  EXPECT_EQ(w->h(), r.h) << what;
}

// The child of the main window whose geometry is r, or null.
Fl_Widget* childAt(Rect r) {
  for (int i = 0; i < mainWindow->children(); i++) {
    Fl_Widget* c = mainWindow->child(i);
    Rect cr = rectOf(c);
    if (cr.x == r.x && cr.y == r.y && cr.w == r.w && cr.h == r.h) return c;
  }
  return nullptr;
}

TEST_F(ShellTest, MainWindowFollowsTheLayoutTable) {
  EXPECT_EQ(mainWindow->w(), 780);
  EXPECT_EQ(mainWindow->h(), 501);
  EXPECT_STREQ(mainWindow->label(), "Brisquel : *");
  EXPECT_EQ(mainWindow->color(), FL_DARK2);
  EXPECT_EQ(mainWindow->resizable(), mainProjView);

  struct Row {
    const char* what;
    Rect r;
    Fl_Boxtype box;
    Fl_Color colour;
  };
  const Row rows[] = {
      {"left group", {1, 43, 120, 438}, FL_BORDER_FRAME, 39},
      {"right group", {752, 43, 27, 439}, FL_BORDER_FRAME, 39},
      {"bottom group", {1, 483, 778, 17}, FL_FLAT_BOX, 39},
  };
  for (const Row& row : rows) {
    Fl_Widget* w = childAt(row.r);
    ASSERT_NE(w, nullptr) << row.what;
    ASSERT_NE(w->as_group(), nullptr) << row.what;
    EXPECT_EQ(w->box(), row.box) << row.what;
    EXPECT_EQ(w->color(), row.colour) << row.what;
  }
  ASSERT_NE(childAt({1, 0, 778, 44}), nullptr) << "top bar";

  // The scene list heading, white bold text on the dark grey.
  Fl_Group* left = childAt({1, 43, 120, 438})->as_group();
  Fl_Widget* header = left->child(0);
  expectRect(header, {3, 46, 116, 16}, "header");
  EXPECT_STREQ(header->label(), getLS("lsk_ana_win_3", true));
  EXPECT_EQ(header->labelfont(), 1);
  EXPECT_EQ(header->labelcolor(), 255u);
  EXPECT_EQ(header->labelsize(), 12);
  expectRect(left->child(1), {2, 64, 118, 417}, "scene list");
  EXPECT_EQ(left->resizable(), left->child(1));
  EXPECT_EQ(childAt({752, 43, 27, 439})->as_group()->resizable(), nullptr);

  // The view: double-buffered with depth and stencil.
  expectRect(mainProjView, {121, 44, 631, 437}, "view");
  EXPECT_EQ(mainProjView->parent(), mainWindow);
  EXPECT_EQ(mainProjView->mode() & (FL_DOUBLE | FL_DEPTH | FL_STENCIL), FL_DOUBLE | FL_DEPTH | FL_STENCIL);

  // The status bar.
  expectRect(user_notif_o, {4, 484, 772, 16}, "status bar");
  EXPECT_EQ(user_notif_o->box(), FL_FLAT_BOX);
  EXPECT_EQ(user_notif_o->color(), 39u);
  EXPECT_EQ(user_notif_o->selection_color(), 0xdcdc6400u);
  EXPECT_EQ(user_notif_o->labelcolor(), 255u);
  EXPECT_EQ(user_notif_o->align(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  EXPECT_EQ(user_notif_o->minimum(), 0);
  EXPECT_EQ(user_notif_o->value(), 0);
  EXPECT_EQ(user_notif_o->parent()->resizable(), user_notif_o);

  // Widgets built after the main window take the dialogs' look.
  EXPECT_EQ(daz_label_font, 0);
  EXPECT_EQ(daz_label_color, 0x00001e00u);
  EXPECT_STREQ(getenv("GL_SWAP_TYPE"), "COPY");
}

TEST_F(ShellTest, ResizingKeepsTheMinimumAndIsRefusedWhileRecording) {
  const int x = mainWindow->x(), y = mainWindow->y();
  struct Case {
    int w, h, expectW, expectH;
    bool recording;
  } cases[] = {
      {900, 600, 900, 600, false},
      {500, 300, 775, 500, false},
      {780, 400, 780, 500, false},
      {700, 700, 775, 700, false},
      {1000, 800, 775, 700, true},
      {780, 501, 780, 501, false},
  };
  for (const Case& c : cases) {
    SequencingOn = c.recording;
    mainWindow->resize(x, y, c.w, c.h);
    SequencingOn = false;
    EXPECT_EQ(mainWindow->w(), c.expectW) << c.w << " x " << c.h;
    EXPECT_EQ(mainWindow->h(), c.expectH) << c.w << " x " << c.h;
    daz_test::sync();
  }
  // The view takes what the window gains.
  EXPECT_EQ(mainProjView->w(), 631);
  EXPECT_EQ(mainProjView->h(), 437);
}

// ---------------------------------------------------------------- messages

// The top bar's button of an action code, searched in depth.
Fl_Widget* findButton(Fl_Group* g, long code) {
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* c = g->child(i);
    if (c->callback() == topbar_dis_callback && (long)(intptr_t)c->user_data() == code) return c;
    if (Fl_Group* sub = c->as_group())
      if (Fl_Widget* found = findButton(sub, code)) return found;
  }
  return nullptr;
}

// The tool windows stay beside the main window without blocking it: each is
// non-modal (kept above the main window), no modal loop runs while it shows,
// and a real click on the main window reaches it.
TEST_F(ShellTest, ToolWindowsLeaveTheMainWindowUsable) {
  // The multi-criteria window owns its problem and frees it when hidden.
  static PromeData* problem = nullptr;
  problem = new PromeData();
  const struct {
    const char* name;
    void (*open)();
    Fl_Window* (*window)();
  } cases[] = {
      {"element editor", [] { bqElementDialog(nullptr, false); }, []() -> Fl_Window* { return elemDiag; }},
      {"settings", [] { bqPreferencesDialog(); }, []() -> Fl_Window* { return prefsDiag; }},
      {"more solar access options", [] { bqErasMorePrefsDialog(); }, []() -> Fl_Window* { return erasMorePrefsDiag; }},
      {"about", [] { bqAboutDialog(); }, []() -> Fl_Window* { return aboutDiag; }},
      {"surface properties", [] { bqFacesPropsDialog(); }, []() -> Fl_Window* { return propSurfacesDiag; }},
      {"weather editor", [] { bqMeteoFileDialog("nonmodal.txt"); }, []() -> Fl_Window* { return mfdDiag; }},
      {"multi-criteria", [] { bqPromeDialog(problem, true, true); }, []() -> Fl_Window* { return promeDiag; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (anaDiag) anaDiag->hide();
    c.open();
    Fl_Window* w = c.window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(daz_test::waitUntil([&] { return w->shown() && w->visible(); }));
    EXPECT_TRUE(w->non_modal());
    EXPECT_FALSE(w->modal());
    EXPECT_EQ(Fl::modal(), nullptr);
    // The main window answers a real click while the tool window shows: its
    // top bar's Analyses button opens the analyses manager. The tool window
    // is moved to the screen's right edge, clear of the button.
    w->position(Fl::w() - w->w(), 0);
    daz_test::sync();
    Fl_Widget* button = findButton(mainWindow, 122);
    ASSERT_NE(button, nullptr);
    const int px = mainWindow->x_root() + button->x() + button->w() / 2;
    const int py = mainWindow->y_root() + button->y() + button->h() / 2;
    ASSERT_FALSE(px >= w->x_root() && px < w->x_root() + w->w() && py >= w->y_root() && py < w->y_root() + w->h());
    daz_test::xdo("mousemove " + std::to_string(px) + " " + std::to_string(py) + " click 1");
    EXPECT_TRUE(daz_test::waitUntil([] { return anaDiag && anaDiag->shown(); }, 5.0));
    // Every window but the main one closed (the settings come with their
    // "more options"); the view, a window inside it, stays.
    for (bool again = true; again;) {
      again = false;
      for (Fl_Window* o = Fl::first_window(); o; o = Fl::next_window(o))
        if (o != mainWindow && !o->parent() && o->shown()) {
          o->hide();
          again = true;
          break;
        }
    }
    daz_test::sync();
  }
  // Hiding the multi-criteria window freed its problem.
  EXPECT_EQ(promeDiag, nullptr);
  problem = nullptr;
}

TEST_F(ShellTest, AskAnswersYesOnReturnAndNoOnEscape) {
  struct Case {
    void (*press)();
    bool expected;
  } cases[] = {
      {[] { bq_test::keyToMessageWindow("Return"); }, true},
      {[] { bq_test::keyToMessageWindow("Escape"); }, false},
      {[] { bq_test::clickMessageButton("YES"); }, true},
      {[] { bq_test::clickMessageButton("NO"); }, false},
  };
  for (const Case& c : cases) {
    bq_test::later(0.3, c.press);
    EXPECT_EQ(Bq->ask("Keep <b>%s</b>?", "this"), c.expected);
    EXPECT_STREQ(Bq->textBuffer, "Keep <b>this</b>?");
  }
}

TEST_F(ShellTest, AskTwoAnswersEachOfItsThreeButtons) {
  struct Case {
    void (*press)();
    int expected;
  } cases[] = {
      {[] { bq_test::clickMessageButton("OK"); }, 1},
      {[] { bq_test::clickMessageButton("NO"); }, 0},
      {[] { bq_test::clickMessageButton("Cancel"); }, -1},
      {[] { bq_test::keyToMessageWindow("Return"); }, 1},
      {[] { bq_test::keyToMessageWindow("Escape"); }, -1},
  };
  for (const Case& c : cases) {
    bq_test::later(0.3, c.press);
    EXPECT_EQ(Bq->ask_2("Save %d changes?", 3), c.expected);
  }
}

TEST_F(ShellTest, ErrorEndsARunningComputation) {
  computation_on = 1;
  bq_test::later(0.3, [] { bq_test::keyToMessageWindow("Return"); });
  Bq->error("Cannot write %s", "results.trf");
  EXPECT_EQ(computation_on, 0);
  EXPECT_STREQ(Bq->textBuffer, "Cannot write results.trf");
  // Warnings and information leave a run alone.
  computation_on = 1;
  bq_test::later(0.3, [] { bq_test::keyToMessageWindow("Return"); });
  Bq->warning("careful");
  bq_test::later(0.3, [] { bq_test::keyToMessageWindow("Return"); });
  Bq->info("note");
  EXPECT_EQ(computation_on, 1);
  computation_on = 0;
}

// What the message window shows while it waits, read from a timer.
struct MessageLook {
  int w = 0, h = 0;
  bool horizontalBar = false, verticalBar = false;
  int okRight = 0;
};
MessageLook g_look;
std::string g_lookShot;

bool messageBarShown(bool horizontal) {
  for (int i = 0; i < msgView->children(); i++) {
    Fl_Scrollbar* bar = dynamic_cast<Fl_Scrollbar*>(msgView->child(i));
    if (bar && (bar->type() == FL_HORIZONTAL) == horizontal && bar->visible()) return true;
  }
  return false;
}

void lookAtMessage() {
  Fl_Window* shown = bq_test::waitMessageWindow();
  ASSERT_EQ(shown, msgDiag);
  daz_test::sync();
  g_look = {msgDiag->w(), msgDiag->h(), messageBarShown(true), messageBarShown(false), _b1->x() + _b1->w()};
  if (!g_lookShot.empty()) {
    EXPECT_EQ(system(("import -window root " + g_lookShot + " 2>/dev/null").c_str()), 0);
    if (const char* keep = std::getenv("BQ_KEEP_SHOTS")) (void)!system(("cp " + g_lookShot + " " + keep).c_str());
  }
  bq_test::keyToMessageWindow("Return");
}

// Every message window is sized to its text: the usual 400 x 150 for a short
// one; wider for a line that cannot be broken (a results file's path), higher
// for many lines, with no scroll bar; only a text longer than most of the
// screen scrolls, and then only up and down.
TEST_F(ShellTest, MessagesAreSizedToTheirText) {
  const std::string folder = bq_test::shellDir() + "bq_temp/";
  const std::string path = folder + "a_scene_with_a_long_name_SO_132_the_zone_of_the_street.trf";
  std::string manyLines, tooManyLines;
  for (int i = 0; i < 20; i++) manyLines += "line " + std::to_string(i) + "<br>";
  for (int i = 0; i < 150; i++) tooManyLines += "x<br>";
  const struct {
    const char* name;
    std::string format, a, b;
    bool wider, higher, scrolls;
  } cases[] = {
      {"short", "careful", "", "", false, false, false},
      {"a file kept aside", getLS("lsk_calc_6", true), path, path + ".kept", true, false, false},
      {"many lines", "%s%s", manyLines, "", false, true, false},
      {"more lines than the screen holds", "%s%s", tooManyLines, "", false, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    g_look = MessageLook();
    g_lookShot = std::string(k.name) == "a file kept aside" ? bq_test::shellDir() + "message_kept_aside.png" : "";
    bq_test::later(0.3, lookAtMessage);
    Bq->warning(k.format.c_str(), k.a.c_str(), k.b.c_str());
    ASSERT_GT(g_look.w, 0) << "no message window";
    EXPECT_FALSE(g_look.horizontalBar) << g_look.w << " x " << g_look.h;
    EXPECT_EQ(g_look.verticalBar, k.scrolls) << g_look.w << " x " << g_look.h;
    EXPECT_EQ(g_look.w > 400, k.wider) << g_look.w;
    EXPECT_EQ(g_look.h > 150, k.higher) << g_look.h;
    EXPECT_LE(g_look.w, Fl::w() - 80);
    EXPECT_LE(g_look.h, Fl::h() * 2 / 3);
    // OK stays inside the window, at its right.
    EXPECT_LE(g_look.okRight, g_look.w - 10);
    EXPECT_GE(g_look.okRight, g_look.w - 40);
  }
  g_lookShot.clear();
}

TEST_F(ShellTest, OverlongMessagesAreCutToTheBuffer) {
  std::string longText(5000, 'x');
  Bq->notify("%s and more", longText.c_str());
  EXPECT_EQ(strlen(Bq->textBuffer), sizeof(Bq->textBuffer) - 1);
  EXPECT_EQ(std::string(user_notif_o->label()), std::string(sizeof(Bq->textBuffer) - 1, 'x'));
}

TEST_F(ShellTest, StatusBarKeepsItsOwnCopyOfTheText) {
  Bq->notify("Loaded %s", "a.urb");
  EXPECT_STREQ(user_notif_o->label(), "Loaded a.urb");
  // The next message of any kind reuses the buffer; the status text stays.
  snprintf(Bq->textBuffer, sizeof Bq->textBuffer, "something else");
  EXPECT_STREQ(user_notif_o->label(), "Loaded a.urb");
}

TEST_F(ShellTest, StatusBarIsClearedTwoSecondsAfterTheFirstOfABurst) {
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto since = [&] { return std::chrono::duration<double>(clock::now() - start).count(); };
  Bq->notify("first");
  daz_test::pump(0.5);
  Bq->notify("second");
  daz_test::pump(0.5);
  Bq->notify("third");
  // Still shown well before the 2 s.
  daz_test::pump(1.5 - since());
  EXPECT_STREQ(user_notif_o->label(), "third");
  // Cleared by 2 s after the first, not 2 s after the last (3 s).
  ASSERT_TRUE(daz_test::waitUntil([] { return !user_notif_o->label() || !user_notif_o->label()[0]; }, 2.0));
  EXPECT_LT(since(), 2.6);
  EXPECT_GT(since(), 1.9);
  // A notice after the clearing arms a new timer.
  Bq->notify("again");
  EXPECT_TRUE(Fl::has_timeout(notifier_user, nullptr));
}

// ---------------------------------------------------------------- drops

int sceneCount() { return modeleGlyphes ? modeleGlyphes->count : 0; }

std::string sceneTitle(int i) { return modeleGlyphes->items[i].title; }

int drop(const std::string& text) {
  Fl::e_text = const_cast<char*>(text.c_str());
  Fl::e_length = static_cast<int>(text.size());
  return mainWindow->handle(FL_PASTE);
}

TEST_F(ShellTest, DropsOpenEveryReadablePathInOrder) {
  const std::string a = bq_test::writeScene("drop a.urb", bq_test::kBoxScene);
  const std::string b = bq_test::writeScene("drop_b.urb", bq_test::kBoxScene);
  // The same folder as a URI: blanks and other bytes percent-encoded.
  std::string uriA = "file://" + a;
  uriA.replace(uriA.find(' '), 1, "%20");
  const std::string text = "\r\n" + b + "\r\n" + "junk line\n" + uriA + "\n" + "file://otherhost" + b + "\n" +
                           "file://" + b + "%2" + "\n" + "/no/such/file.urb\r";
  EXPECT_EQ(drop(text), static_cast<int>(text.size()));
  ASSERT_EQ(sceneCount(), 2);
  EXPECT_EQ(sceneTitle(0), "drop_b");
  EXPECT_EQ(sceneTitle(1), "drop a");
  // The last scene opened is the one shown.
  EXPECT_EQ(mainProjView->grp, static_cast<Groupe*>(modeleGlyphes->items[1].data));
}

// A file named on the command line that cannot be opened is said in an
// error window and on the standard error, then skipped; a readable one opens
// without a word.
TEST_F(ShellTest, CommandLineFilesThatCannotBeOpenedAreSaidAndSkipped) {
  const std::string scene = bq_test::writeScene("named.urb", bq_test::kBoxScene);
  const std::string fifo = bq_test::shellDir() + "named.fifo";
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    const char* what;
    std::string path;
    const char* why;  // as the system says it; null for a file that opens
  } cases[] = {
      {"a file that does not exist", bq_test::shellDir() + "missing.urb", "No such file or directory"},
      {"a folder", bq_test::shellDir(), "Is a directory"},
      {"a path through a file", scene + "/inside.urb", "Not a directory"},
      // Reading one would wait for a writer for ever.
      {"a named pipe", fifo, "Not a regular file"},
      {"a scene", scene, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    daz_test::xdo("mousemove " + std::to_string(mainWindow->x_root() + 400) + " " +
                  std::to_string(mainWindow->y_root() + 250));
    // The message window is modal: it is read and answered from its own loop.
    static std::string shown;
    shown.clear();
    bq_test::later(0.3, [] {
      if (bq_test::waitMessageWindow(3.0)) shown = Bq->textBuffer;
      bq_test::keyToMessageWindow("Return");
    });
    testing::internal::CaptureStderr();
    const bool opened = bqOpenCommandLineFile(c.path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    daz_test::sync();
    EXPECT_EQ(opened, c.why == nullptr);
    if (!c.why) {
      EXPECT_EQ(sceneCount(), 1);
      EXPECT_EQ(err.find("cannot open"), std::string::npos) << err;
      EXPECT_EQ(bq_test::waitMessageWindow(0.5), nullptr);
      continue;
    }
    char told[1024];
    snprintf(told, sizeof told, getLS("lsk_cb_open_1", true), c.path.c_str(), c.why);
    daz_test::waitUntil([] { return !shown.empty(); }, 5.0);
    EXPECT_EQ(shown, told);
    EXPECT_NE(err.find("\n bqOpenCommandLineFile : cannot open " + c.path + " : " + c.why + "\n"), std::string::npos)
        << err;
    EXPECT_EQ(sceneCount(), 0);
    daz_test::waitUntil([] { return bq_test::waitMessageWindow(0.0) == nullptr; }, 5.0);
  }
  unlink(fifo.c_str());
}

TEST_F(ShellTest, DroppedPathsDecodeAsTheXServerSendsThem) {
  struct Case {
    const char* line;
    const char* path;
  } cases[] = {
      {"/tmp/a.urb", "/tmp/a.urb"},
      {"file:///tmp/a%20b.urb", "/tmp/a b.urb"},
      {"file://localhost/tmp/%C3%A9.urb", "/tmp/\xC3\xA9.urb"},
      {"file:///tmp/100%25.urb", "/tmp/100%.urb"},
      {"file://elsewhere/tmp/a.urb", ""},
      {"file:///tmp/a%2", ""},
      {"file:///tmp/a%zz.urb", ""},
      {"file:///tmp/a%00b.urb", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(bqDroppedLinePath(c.line), c.path) << c.line;
}

TEST_F(ShellTest, AnOverlongDroppedLineIsSkippedNotCutIntoAnotherPath) {
  // A readable file whose path is exactly 299 characters long: an old-style
  // 300-character line buffer would cut the longer line below down to it.
  const std::string dir = bq_test::shellDir();
  // Repeated slashes name the same folder.
  std::string path = dir;
  path.resize(299 - 8, '/');
  path += "long.urb";
  ASSERT_EQ(path.size(), 299u);
  ASSERT_TRUE(bq_test::writeFile(path, bq_test::kBoxScene));
  ASSERT_EQ(access(path.c_str(), R_OK), 0);
  drop(path + "XYZ\n");
  EXPECT_EQ(sceneCount(), 0);
  // The whole path itself opens.
  drop(path + "\n");
  EXPECT_EQ(sceneCount(), 1);
}

TEST_F(ShellTest, DropsAreRefusedDuringAComputationOrALoad) {
  const std::string a = bq_test::writeScene("busy.urb", bq_test::kBoxScene);
  computation_on = 1;
  EXPECT_EQ(mainWindow->handle(FL_DND_ENTER), 0);
  EXPECT_EQ(mainWindow->handle(FL_DND_RELEASE), 0);
  EXPECT_EQ(drop(a + "\n"), 0);
  computation_on = 0;
  bq_loading_on = 1;
  EXPECT_EQ(mainWindow->handle(FL_DND_ENTER), 0);
  EXPECT_EQ(drop(a + "\n"), 0);
  bq_loading_on = 0;
  EXPECT_EQ(sceneCount(), 0);
  EXPECT_EQ(mainWindow->handle(FL_DND_ENTER), 1);
  EXPECT_EQ(mainWindow->handle(FL_DND_DRAG), 1);
  EXPECT_EQ(mainWindow->handle(FL_DND_LEAVE), 1);
  EXPECT_EQ(drop(a + "\n"), static_cast<int>(a.size()) + 1);
  EXPECT_EQ(sceneCount(), 1);
}

TEST_F(ShellTest, AWorkspaceDroppedOverUnsavedWorkAsksFirst) {
  const std::string scene = bq_test::writeScene("mine.urb", bq_test::kBoxScene);
  ASSERT_TRUE(bqOpenOutsideFile(scene.c_str()));
  ASSERT_EQ(sceneCount(), 1);
  WS_changed_p = 1;
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {
      {"ws.bqw", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"3\" execute=\"0\">\n</bqw>\n"},
      {"old.txt", "BQ-workspace-section\n"},
      {"run.txt", "BQ-script-section\n"},
  };
  for (const Case& c : cases) {
    const std::string path = bq_test::writeScene(c.name, c.content);
    static bool asked;
    asked = false;
    bq_test::later(0.3, [] {
      asked = bq_test::waitMessageWindow(2.0) != nullptr;
      bq_test::clickMessageButton("Cancel");
    });
    drop(path + "\n");
    daz_test::sync();
    EXPECT_TRUE(asked) << c.name;
    // Cancelled: the work is as it was.
    EXPECT_EQ(sceneCount(), 1) << c.name;
    EXPECT_EQ(WS_changed_p, 1) << c.name;
  }
  // A scene adds to the work: nothing is asked.
  const std::string other = bq_test::writeScene("more.urb", bq_test::kBoxScene);
  drop(other + "\n");
  EXPECT_EQ(bq_test::waitMessageWindow(0.3), nullptr);
  EXPECT_EQ(sceneCount(), 2);
}

// ---------------------------------------------------------------- keys, quit

TEST_F(ShellTest, ShiftControlAltEnterShowsTheCredits) {
  daz_test::xdo("mousemove " + std::to_string(mainWindow->x_root() + 400) + " " +
                std::to_string(mainWindow->y_root() + 250));
  // The message window is modal: it is answered from inside its own loop.
  static std::string shown;
  shown.clear();
  bq_test::later(0.2, [] { daz_test::xdo("key shift+ctrl+alt+Return"); });
  bq_test::later(1.0, [] {
    if (bq_test::waitMessageWindow(3.0)) shown = Bq->textBuffer;
    bq_test::keyToMessageWindow("Return");
  });
  daz_test::waitUntil([] { return !shown.empty(); }, 5.0);
  // The Return closes the message.
  daz_test::waitUntil([] { return bq_test::waitMessageWindow(0.0) == nullptr; }, 5.0);
  EXPECT_EQ(shown, getLS("lsk_main_credits", true));
  EXPECT_EQ(bq_test::waitMessageWindow(0.2), nullptr);
}

TEST_F(ShellTest, QuitWithUnsavedWorkCancelledKeepsEverything) {
  const std::string a = bq_test::writeScene("keep.urb", bq_test::kBoxScene);
  bqOpenOutsideFile(a.c_str());
  ASSERT_EQ(sceneCount(), 1);
  WS_changed_p = 1;
  struct Case {
    void (*press)();
  } cases[] = {
      {[] { bq_test::clickMessageButton("Cancel"); }},
      {[] { bq_test::keyToMessageWindow("Escape"); }},
  };
  for (const Case& c : cases) {
    bq_test::later(0.3, c.press);
    bqMainMenuAction(54);  // returns only when cancelled: the quit exits
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_TRUE(mainWindow->visible());
    EXPECT_EQ(sceneCount(), 1);
    EXPECT_EQ(WS_changed_p, 1);
  }
  // Closing the window through FLTK's close hook asks the same.
  bq_test::later(0.3, [] { bq_test::keyToMessageWindow("Escape"); });
  main_close_cb(mainWindow, nullptr);
  EXPECT_NE(mainWindow, nullptr);
  EXPECT_EQ(sceneCount(), 1);
}

// During a computation Quit asks whether to stop the run and quit (NO goes
// on with both); during a load it is ignored.
TEST_F(ShellTest, QuitAsksDuringAComputationAndIsIgnoredDuringALoad) {
  WS_changed_p = 1;
  for (int busy = 0; busy < 2; busy++) {
    SCOPED_TRACE(busy == 0 ? "computation" : "load");
    computation_on = busy == 0;
    bq_loading_on = busy == 1;
    static std::string asked;
    asked.clear();
    if (busy == 0)
      bq_test::later(0.3, [] {
        if (bq_test::waitMessageWindow(3.0)) asked = Bq->textBuffer;
        bq_test::clickMessageButton("NO");
      });
    bqMainMenuAction(54);
    if (busy == 0) {
      EXPECT_EQ(asked, getLS("lsk_quit_running_1", true));
      EXPECT_EQ(computation_on, 1) << "NO stopped the run";
    } else {
      // Nothing was asked: no message window showed.
      EXPECT_EQ(bq_test::waitMessageWindow(0.3), nullptr);
    }
    EXPECT_NE(mainWindow, nullptr);
  }
  computation_on = 0;
  bq_loading_on = 0;
}

TEST_F(ShellTest, StoppingWithNoRecordingChangesNothing) {
  seqFrameBytes = nullptr;
  SequencingOn = false;
  main_stop_sequence();
  bqStopMpegSequence();
  EXPECT_FALSE(SequencingOn);
  EXPECT_EQ(seqFrameBytes, nullptr);
  EXPECT_EQ(bqInitMpegSequence(const_cast<char*>("x.mpg"), 64, 48), 0);
  EXPECT_EQ(bqAddMpegFrame(nullptr, 64, 48), 0);
  EXPECT_FALSE(SequencingOn);
  EXPECT_EQ(seqFrameBytes, nullptr);
  // A buffer left by a recording is released and the flag cleared.
  seqFrameBytes = static_cast<unsigned char*>(malloc(16));
  bqStopMpegSequence();
  EXPECT_EQ(seqFrameBytes, nullptr);
  EXPECT_FALSE(SequencingOn);
}

}  // namespace
