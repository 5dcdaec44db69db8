// The program's main road as a person takes it: a scene opened from the
// command line, a face picked in the view and a sky-opening computation made
// on it from the actions menu, the analyses manager opened with Ctrl+A, the
// computation run, stopped, resumed and run again anew, its results drawn
// from the results window and exported; all through the X server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;
using bq_test::resultsFile;
using bq_test::runEnded;
using bq_test::Stored;
using bq_test::stored;
using bq_test::hues;
using bq_test::useFltkChooser;

// A flat ground 120 x 80 and a tower 20 x 20 x 40 standing on its east side.
const char* kSiteScene =
    "RERIV-SECTION\nPOINTS\n12\n"
    "0 0 0 0\n1 120 0 0\n2 120 80 0\n3 0 80 0\n"
    "4 90 30 0\n5 110 30 0\n6 110 50 0\n7 90 50 0\n"
    "8 90 30 40\n9 110 30 40\n10 110 50 40\n11 90 50 40\n"
    "FACES\n6\n"
    "0 4 0 1 2 3\n1 4 8 9 10 11\n2 4 4 5 9 8\n3 4 5 6 10 9\n4 4 6 7 11 10\n5 4 7 4 8 11\n";

// The same site twice as wide and deep (a tower still on its east side): its
// ground, picked as a face, holds some 39,000 points at the default step, so
// that a run is still going when Stop is clicked; 9,800 could all be done by
// then on a fast machine.
const char* kWideSiteScene =
    "RERIV-SECTION\nPOINTS\n12\n"
    "0 0 0 0\n1 240 0 0\n2 240 160 0\n3 0 160 0\n"
    "4 210 70 0\n5 230 70 0\n6 230 90 0\n7 210 90 0\n"
    "8 210 70 40\n9 230 70 40\n10 230 90 40\n11 210 90 40\n"
    "FACES\n6\n"
    "0 4 0 1 2 3\n1 4 8 9 10 11\n2 4 4 5 9 8\n3 4 5 6 10 9\n4 4 6 7 11 10\n5 4 7 4 8 11\n";

// When a file was last written.
using Stamp = std::pair<long, long>;
Stamp stampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {-1, -1};
  return {static_cast<long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec)};
}

TEST(AppAnalyses, AFaceComputationRunsStopsResumesAndShowsItsResults) {
  AppRun app;
  useFltkChooser(app.dir());
  std::string scene = app.dir() + "site.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, kWideSiteScene));
  ASSERT_TRUE(app.start({scene}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  bq_test::WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();

  // The view is centred on the scene at one pixel a unit: the ground west of
  // the tower lies left of the view's middle.
  const int cx = g.x + kViewX + kViewW / 2, cy = g.y + kViewY + kViewH / 2;
  ASSERT_TRUE(app.click(cx - 40, cy));
  // The picked face drawn (the menu's items follow the selection, which the
  // click made before the menu's own click comes).
  bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH);
  app.screenshot("face_picked.png");
  // The actions menu pops up under a right click; Sky opening is its third
  // active item.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.openMenu(cx - 40, cy, 3));
  ASSERT_EQ(system("xdotool key --delay 80 Down Down Down Return"), 0);
  // The menu gone, the keys reach the main window again.
  ASSERT_TRUE(bq_test::waitKeyboardFree());

  ASSERT_TRUE(app.key(win, "ctrl+a"));
  std::string manager = app.waitWindow("^Analyses$", 5);
  ASSERT_FALSE(manager.empty());
  bq_test::WindowGeometry m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  app.screenshot("manager.png");
  // The computation's row, then Execute.
  ASSERT_TRUE(app.click(m.x + 60, m.y + 165 + 8));
  const int exeX = m.x + m.w - 90 + 35, exeY = m.y + m.h - 41 + 18;
  ASSERT_TRUE(app.click(exeX, exeY));
  // The run has begun once its results file holds a point.
  std::string file;
  ASSERT_TRUE(bq_test::waitFor(
      [&] { return !(file = resultsFile(app.dir())).empty() && stored(bq_test::readFile(file)).records > 0; }, 20))
      << "no results file";
  // STOP sits where Execute was. (A pointer move to where the pointer
  // already is waits for a motion that never comes: moved a little.)
  ASSERT_TRUE(app.click(exeX + 6, exeY + 3));
  // Stopped: the count line holds the points written and the file stays.
  Stored partial;
  runEnded(file, &partial, 30);
  partial = stored(bq_test::readFile(file));
  EXPECT_GT(partial.count, 0);
  EXPECT_EQ((size_t)partial.count, partial.records) << "the file holds exactly the points done";
  app.screenshot("stopped.png");

  // Execute again: it resumes and completes.
  ASSERT_TRUE(app.click(exeX - 6, exeY - 3));
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 0, 120));
  Stored done;
  ASSERT_TRUE(runEnded(file, &done, 120));
  app.screenshot("resumed.png");
  EXPECT_GT(done.count, partial.count);
  const std::string resumed = bq_test::readFile(file);

  // Ticked to run again anew: one uninterrupted run writes the same bytes.
  ASSERT_TRUE(app.click(m.x + 12, m.y + 129));
  const Stamp written = stampOf(file);
  ASSERT_TRUE(app.click(exeX, exeY));
  // The new run rewrites the file: the finished one must not pass for it.
  ASSERT_TRUE(bq_test::waitFor([&] { return stampOf(file) != written; }, 10)) << "no new run";
  // Ended once it holds as many points as the resumed run, or never.
  Stored whole;
  bq_test::waitFor(
      [&] {
        whole = stored(bq_test::readFile(file));
        return whole.count == done.count && (size_t)whole.count == whole.records;
      },
      120);
  ASSERT_TRUE(runEnded(file, &whole, 120));
  EXPECT_EQ(whole.count, done.count);
  const bool same = bq_test::readFile(file) == resumed;
  if (!same && std::getenv("BQ_KEEP_SHOTS")) {
    bq_test::writeFile(std::string(std::getenv("BQ_KEEP_SHOTS")) + "/resumed.trf", resumed);
    bq_test::writeFile(std::string(std::getenv("BQ_KEEP_SHOTS")) + "/whole.trf", bq_test::readFile(file));
  }
  ASSERT_TRUE(same) << "a whole run differs from the stopped and resumed one";

  // A double click on the row opens the results window; Draw shows the zone.
  // The manager shows the ended run first.
  ASSERT_TRUE(bq_test::waitSettled(manager).valid());
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(m.x + 60) + " " + std::to_string(m.y + 173) +
                    " click --repeat 2 --delay 80 1")
                       .c_str()),
            0);
  std::string results = app.waitWindow("^Sky opening, site, ", 5);
  ASSERT_FALSE(results.empty()) << "no results window";
  bq_test::WindowGeometry r = app.geometry(results);
  ASSERT_TRUE(app.click(r.x + r.w - 50, r.y + r.h - 20));
  Screenshot drawn;
  bq_test::waitScreen(app, "results.png", drawn,
                      [&](const Screenshot& s) { return hues(s, g.x + kViewX, g.y + kViewY, kViewW, kViewH) >= 3; });
  EXPECT_GE(hues(drawn, g.x + kViewX, g.y + kViewY, kViewW, kViewH), 3) << "no coloured zone and legend";
  (void)known;

  // Ctrl+S saves the workspace (the chooser proposes "Untitled.bqw" in the
  // program's folder), Ctrl+Q quits with nothing left unsaved.
  std::vector<std::string> before = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+s"));
  std::string chooser = app.waitNewWindow(before);
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  ASSERT_TRUE(bq_test::waitSettled(chooser).valid());
  std::string keys = "End";
  for (size_t i = 0; i < strlen("Untitled.bqw"); i++) keys += " BackSpace";
  ASSERT_TRUE(app.key(chooser, keys));
  ASSERT_EQ(system("xdotool type --delay 60 work.bqw"), 0);
  ASSERT_TRUE(app.key(chooser, "Return"));
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::fileExists(app.dir() + "work.bqw"); }, 5));
  // Saved: the title names the workspace, and nothing is left unsaved.
  ASSERT_TRUE(bq_test::waitFor([&] { return app.windowName(win) == "Brisquel : work.bqw"; }, 10)) << app.output();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  ASSERT_EQ(app.waitExit(10), 0) << app.output();

  // Started again on the workspace: the computation is there, complete, and
  // its results window opens from it.
  ASSERT_TRUE(app.start({app.dir() + "work.bqw"}));
  win = app.waitWindow("^Brisquel : work.bqw", 15);
  // A display loaded by a long test session may refuse one connection:
  // started once more then.
  if (win.empty() && app.output().find("Can't open display") != std::string::npos) {
    app.waitExit(5);
    ASSERT_TRUE(app.start({app.dir() + "work.bqw"}));
    win = app.waitWindow("^Brisquel : work.bqw", 15);
  }
  ASSERT_FALSE(win.empty()) << app.output();
  // A key sent while the program still settles after loading may be lost:
  // sent again until the manager shows.
  manager.clear();
  for (int i = 0; i < 4 && manager.empty(); i++) {
    ASSERT_TRUE(app.key(win, "ctrl+a"));
    manager = app.waitWindow("^Analyses$", 5);
  }
  ASSERT_FALSE(manager.empty());
  m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  app.screenshot("manager_again.png");
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(m.x + 64) + " " + std::to_string(m.y + 174) +
                    " click --repeat 2 --delay 80 1")
                       .c_str()),
            0);
  EXPECT_FALSE(app.waitWindow("^Sky opening, site, ", 5).empty()) << "the computation is not complete";
  EXPECT_EQ(bq_test::readFile(file), resumed) << "the results file changed";
  app.screenshot("results_again.png");
}

}  // namespace

namespace {

// A script of the site scene: one computation per (analysis, element) pair,
// the elements being zones over the ground at the given steps.
std::string siteScript(const std::string& scene, const std::vector<std::pair<const char*, float>>& runs) {
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"1\">";
  s += "\n<model file=\"" + scene + "\"/>";
  for (size_t i = 0; i < runs.size(); i++)
    s += "\n<element name=\"Z" + std::to_string(i) + "\" type=\"zone\" step=\"" + std::to_string(runs[i].second) +
         "\" orientation=\"0 0 1\" points=\"" + std::to_string(2 + i) + " 2 0.5 " + std::to_string(80 + i) +
         " 2 0.5 " + std::to_string(80 + i) + " 78 0.5 " + std::to_string(2 + i) + " 78 0.5\"/>";
  for (size_t i = 0; i < runs.size(); i++)
    s += "\n<analysis type=\"" + std::string(runs[i].first) + "\" model=\"0\" element=\"" + std::to_string(i) +
         "\"/>";
  return s + "\n</bqw>\n";
}

bool shown(AppRun& app, const std::string& id) {
  const std::vector<std::string> all = app.visibleWindows();
  return std::find(all.begin(), all.end(), id) != all.end();
}

// Visibility counts the selected faces; with none selected each of the run's
// three computations stops before it starts, and the user is told once.
TEST(AppAnalyses, VisibilityWithNoFaceSelectedWarnsOncePerRun) {
  AppRun app;
  const std::string scene = app.dir() + "site.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, kSiteScene));
  const std::string script = app.dir() + "vis.bqx";
  ASSERT_TRUE(bq_test::writeFile(script, siteScript(scene, {{"VS", 20}, {"VS", 20}, {"VS", 20}})));
  ASSERT_TRUE(app.start({script}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  // The windows of the program before it opens its files (0.3 s after start).
  std::vector<std::string> known = app.visibleWindows();
  std::string manager = app.waitWindow("^Analyses$", 10);
  ASSERT_FALSE(manager.empty()) << app.output();
  known.push_back(manager);
  // The warning shows (perhaps already); answered, no other comes for the
  // rest of the run.
  std::string warning = app.waitNewWindow(known, 15);
  ASSERT_FALSE(warning.empty()) << "no warning";
  const bq_test::WindowGeometry w = bq_test::waitSettled(warning);
  ASSERT_TRUE(w.valid());
  app.screenshot("visibility_warning.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, w, 0));
  const bool gone = bq_test::waitFor([&] { return !shown(app, warning); }, 5);
  app.screenshot("visibility_answered.png");
  ASSERT_TRUE(gone);
  EXPECT_TRUE(app.waitNewWindow(known, 4).empty()) << "a second warning in the same run";
  // The run has ended: Ctrl+Q quits at once (nothing unsaved after a script).
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// Quit during a run asks whether to stop it and quit; NO lets it go on, YES
// stops it after its current point and quits, every point done kept in the
// results file, which a later run resumes.
TEST(AppAnalyses, QuitDuringARunAsksThenStopsAndKeepsThePointsDone) {
  AppRun app;
  const std::string scene = app.dir() + "site.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, kSiteScene));
  const std::string script = app.dir() + "long.bqx";
  // About 260000 sample points of sky opening: long enough to quit in the
  // middle on a fast machine too (60000 could all be done before the
  // second question).
  ASSERT_TRUE(bq_test::writeFile(script, siteScript(scene, {{"SO", 0.15f}})));
  ASSERT_TRUE(app.start({script}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  std::string file;
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        file = resultsFile(app.dir());
        return !file.empty() && stored(bq_test::readFile(file)).records > 20;
      },
      30))
      << app.output();
  std::string manager = app.waitWindow("^Analyses$", 10);
  ASSERT_FALSE(manager.empty());
  std::vector<std::string> known = app.visibleWindows();

  // The top bar's Close button (the third): it says why it cannot close the
  // work now, and the run goes on.
  const bq_test::WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(app.click(g.x + 122, g.y + 22));
  std::string told = app.waitNewWindow(known, 10);
  ASSERT_FALSE(told.empty()) << "Close during a run said nothing";
  ASSERT_TRUE(bq_test::waitSettled(told).valid());
  EXPECT_EQ(app.windowName(told), "Information");
  app.screenshot("close_during_run.png");
  ASSERT_TRUE(bq_test::answerWithReturn(app, known));
  ASSERT_TRUE(bq_test::waitFor([&] { return !shown(app, told); }, 5));
  const size_t atClose = stored(bq_test::readFile(file)).records;
  ASSERT_TRUE(bq_test::waitFor([&] { return stored(bq_test::readFile(file)).records > atClose + 20; }, 20))
      << "the run did not go on";

  // The top bar's Quit button (its last one).
  const int quitX = g.x + 696, quitY = g.y + 22;
  // Asked, NO: the run goes on.
  ASSERT_TRUE(app.click(quitX, quitY));
  std::string question = app.waitNewWindow(known, 10);
  ASSERT_FALSE(question.empty()) << "Quit during a run said nothing";
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  app.screenshot("quit_during_run.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  ASSERT_TRUE(bq_test::waitFor([&] { return !shown(app, question); }, 5));
  const size_t atNo = stored(bq_test::readFile(file)).records;
  ASSERT_TRUE(bq_test::waitFor([&] { return stored(bq_test::readFile(file)).records > atNo + 20; }, 20))
      << "the run did not go on";
  EXPECT_EQ(app.waitExit(0.2), -1);

  // Asked again, YES: the run stops and the program quits with status 0.
  ASSERT_TRUE(app.click(quitX - 3, quitY + 2));
  question = app.waitNewWindow(known, 10);
  ASSERT_FALSE(question.empty());
  q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 0));
  // Unsaved work is offered for saving as at any quit: NO to each question.
  for (int i = 0; i < 3 && app.waitExit(2.0) == -1; i++) {
    question = app.waitNewWindow(known, 3.0);
    if (question.empty()) continue;
    bq_test::clickMessageButton(app, bq_test::waitSettled(question), 1);
  }
  EXPECT_EQ(app.waitExit(20), 0) << app.output();
  // Every point done is stored and counted: the file can be resumed.
  const Stored kept = stored(bq_test::readFile(file));
  EXPECT_GT(kept.count, (int)atNo);
  EXPECT_EQ((size_t)kept.count, kept.records);
}

// The analyses manager after a refusal, as a person uses it: view lengths,
// the scene and the element ticked, Add says once that view lengths cannot be
// added; the manager is in front again, and sky opening, the scene and the
// element ticked then make that computation, which runs.
TEST(AppAnalyses, AfterRefusingViewLengthsTheNextAddMakesWhatIsTicked) {
  AppRun app;
  const std::string scene = app.dir() + "site.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, kSiteScene));
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  s += "\n<model file=\"" + scene + "\"/>";
  s += "\n<element name=\"P\" type=\"points\" step=\"1\" orientation=\"0 0 1\" points=\"10 10 1.5\"/>";
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "w.bqw", s + "\n</bqw>\n"));
  ASSERT_TRUE(app.start({app.dir() + "w.bqw"}));
  const std::string win = app.waitWindow("^Brisquel : w.bqw");
  ASSERT_FALSE(win.empty()) << app.output();
  std::string manager;
  for (int i = 0; i < 4 && manager.empty(); i++) {
    ASSERT_TRUE(app.key(win, "ctrl+a"));
    manager = app.waitWindow("^Analyses$", 5);
  }
  ASSERT_FALSE(manager.empty());
  const bq_test::WindowGeometry m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  // The lists' rows, 14 pixels high from 16 below the manager's top: the
  // analyses list shows Solar access, Comfort, Sky opening, View lengths,
  // Visibility; the scenes list "site"; the elements list "P".
  auto tick = [&](int x, int row) { return app.click(m.x + x, m.y + 16 + 7 + 14 * row); };
  const int analysesX = 30, scenesX = 150, elementsX = 270, skyOpening = 2, viewLengths = 3;
  const int addX = m.x + 190, addY = m.y + 128;

  ASSERT_TRUE(tick(analysesX, viewLengths));
  ASSERT_TRUE(tick(scenesX, 0));
  ASSERT_TRUE(tick(elementsX, 0));
  app.screenshot("manager_view_lengths_ticked.png");
  ASSERT_TRUE(app.click(addX, addY));
  const std::string told = app.waitNewWindow({win, manager});
  ASSERT_FALSE(told.empty());
  ASSERT_TRUE(bq_test::waitSettled(told).valid());
  app.screenshot("manager_refusal.png");
  ASSERT_TRUE(bq_test::answerWithReturn(app, {win, manager}));
  ASSERT_TRUE(bq_test::waitGone(app, told));
  // Said once: no second message that nothing was ticked.
  EXPECT_EQ(app.waitNewWindow({win, manager}, 1.5), "");
  // The manager is in front of the main window again.
  const std::vector<std::string> stack = app.visibleWindows();
  const auto at = [&](const std::string& id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
  EXPECT_GT(at(manager), at(win));

  ASSERT_TRUE(tick(analysesX, skyOpening));
  ASSERT_TRUE(tick(scenesX, 0));
  ASSERT_TRUE(tick(elementsX, 0));
  ASSERT_TRUE(app.click(addX, addY));
  EXPECT_EQ(app.waitNewWindow({win, manager}, 1.5), "") << "the Add was refused";
  app.screenshot("manager_sky_opening_added.png");
  // The computation made is the one ticked: it runs into its results file.
  ASSERT_TRUE(app.click(m.x + 60, m.y + 165 + 8));
  ASSERT_TRUE(app.click(m.x + m.w - 90 + 35, m.y + m.h - 41 + 18));
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 0, 60));
  const std::string file = bq_test::resultsFile(app.dir());
  EXPECT_NE(file.find("site_SO_130_P.trf"), std::string::npos) << file;
  app.screenshot("manager_sky_opening_done.png");
}

}  // namespace

namespace {

// A ground 120 x 80 with a wall 20 high standing along it, and the same
// ground without the wall.
const char* kWalledGround =
    "RERIV-SECTION\nPOINTS\n8\n"
    "0 0 0 0\n1 120 0 0\n2 120 80 0\n3 0 80 0\n"
    "4 20 40 0\n5 100 40 0\n6 100 40 20\n7 20 40 20\n"
    "FACES\n2\n"
    "0 4 0 1 2 3\n1 4 4 5 6 7\n";
const char* kBareGround =
    "RERIV-SECTION\nPOINTS\n4\n"
    "0 0 0 0\n1 120 0 0\n2 120 80 0\n3 0 80 0\n"
    "FACES\n1\n"
    "0 4 0 1 2 3\n";

// Pixels of the legend's title band in the dark red of its "compared to"
// note, in the part of the view no window covers.
int comparedNotePixels(const Screenshot& s, const bq_test::WindowGeometry& g) {
  int n = 0;
  for (int y = g.y + kViewY + 2; y < g.y + kViewY + 38; y++)
    for (int x = g.x + kViewX + 2; x < g.x + 370; x++) {
      const Rgb8 p = s.at(x, y);
      n += p.r > 130 && p.r < 220 && p.g < 40 && p.b < 40;
    }
  return n;
}

// Pixels that differ between two screenshots in the part of the view no
// window covers.
int viewChanges(const Screenshot& a, const Screenshot& b, const bq_test::WindowGeometry& g) {
  int n = 0;
  for (int y = g.y + kViewY + 2; y < g.y + kViewY + kViewH - 2; y++)
    for (int x = g.x + kViewX + 2; x < g.x + 370; x++) {
      const Rgb8 p = a.at(x, y), q = b.at(x, y);
      n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return n;
}

// Quits with Ctrl+Q, answering NO to the questions about unsaved work.
void quitSayingNo(AppRun& app, const std::string& win) {
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  for (int i = 0; i < 3 && app.waitExit(2.0) == -1; i++) {
    std::string question = app.waitNewWindow(known, 3.0);
    if (question.empty()) continue;
    bq_test::clickMessageButton(app, bq_test::waitSettled(question), 1);
  }
  EXPECT_EQ(app.waitExit(20), 0) << app.output();
}

// Solar access of the walled ground compared with the bare ground, drawn;
// then the bare ground removed from the scene list: the comparison ends, the
// view draws the walled ground's own values, and Draw again draws them (the
// program lives on).
TEST(AppAnalyses, RemovingTheComparedSceneEndsTheComparison) {
  AppRun app;
  const std::string walled = app.dir() + "walled.urb", bare = app.dir() + "bare.urb";
  ASSERT_TRUE(bq_test::writeFile(walled, kWalledGround));
  ASSERT_TRUE(bq_test::writeFile(bare, kBareGround));
  const std::string script = app.dir() + "compare.bqx";
  ASSERT_TRUE(bq_test::writeFile(
      script, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"1\">"
              "\n<model file=\"" + walled + "\"/>\n<model file=\"" + bare + "\"/>"
              "\n<element name=\"Z\" type=\"zone\" step=\"4\" orientation=\"0 0 1\" "
              "points=\"10 42 0.5 110 42 0.5 110 78 0.5 10 78 0.5\"/>"
              "\n<solday month=\"6\" day=\"15\" selected=\"1\"/>"
              "\n<analysis type=\"SA\" model=\"0\" element=\"0\"/>"
              "\n<analysis type=\"SA\" model=\"1\" element=\"0\"/>\n</bqw>\n"));
  ASSERT_TRUE(app.start({script}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  const bq_test::WindowGeometry g = app.geometry(win);
  std::string manager = app.waitWindow("^Analyses$", 10);
  ASSERT_FALSE(manager.empty()) << app.output();
  const bq_test::WindowGeometry m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 0, 120));
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 1, 120));
  ASSERT_TRUE(bq_test::waitSettled(manager).valid());

  // The walled ground's results window, from a double click on its row.
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(m.x + 60) + " " + std::to_string(m.y + 173) +
                    " click --repeat 2 --delay 80 1")
                       .c_str()),
            0);
  std::string results = app.waitWindow("^Solar access, walled, Z", 5);
  ASSERT_FALSE(results.empty()) << "no results window";
  const bq_test::WindowGeometry r = bq_test::waitSettled(results);
  ASSERT_TRUE(r.valid());
  const int drawX = r.x + r.w - 50, drawY = r.y + r.h - 20;
  // The legend's colour boxes, left in the view where no window covers them.
  auto legendShown = [&](const Screenshot& s) { return hues(s, g.x + kViewX + 2, g.y + kViewY + 40, 240, 300) >= 3; };
  // Draw, then the screen once it shows what `ready` looks for.
  auto drawn = [&](const std::string& name, int dx, const std::function<bool(const Screenshot&)>& ready) {
    // A pointer move to where it stands waits for a motion that never comes.
    EXPECT_TRUE(app.click(drawX + dx, drawY));
    Screenshot shot;
    EXPECT_TRUE(bq_test::waitScreen(app, name, shot, ready)) << name;
    bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH);
    return app.screenshot(name);
  };
  Screenshot own = drawn("compare_own.png", 0, legendShown);
  EXPECT_TRUE(legendShown(own)) << "no legend";
  EXPECT_EQ(comparedNotePixels(own, g), 0);

  // Compare to: None, Clear site, then the bare ground.
  ASSERT_TRUE(app.openMenu(r.x + 75 + 80, r.y + 310 + 11));
  ASSERT_EQ(system("xdotool key --delay 80 Down Down Return"), 0);
  ASSERT_TRUE(bq_test::waitKeyboardFree());
  Screenshot compared =
      drawn("compare_differences.png", 3, [&](const Screenshot& s) { return comparedNotePixels(s, g) > 20; });
  EXPECT_GT(comparedNotePixels(compared, g), 20) << "no \"compared to\" note";
  EXPECT_GT(viewChanges(own, compared, g), 300) << "the differences look like the values";

  // The bare ground removed from the scene list's menu (its second row):
  // Remove is the menu's first item.
  const int rowX = g.x + 60, rowY = g.y + 64 + 67 + 30;
  ASSERT_TRUE(app.openMenu(rowX, rowY, 3));
  ASSERT_EQ(system("xdotool key --delay 80 Return"), 0);
  ASSERT_TRUE(bq_test::waitKeyboardFree());
  Screenshot removed;
  bq_test::waitScreen(app, "compare_removed.png", removed,
                      [&](const Screenshot& s) { return viewChanges(own, s, g) < 100; });
  EXPECT_EQ(comparedNotePixels(removed, g), 0);
  EXPECT_LT(viewChanges(own, removed, g), 100) << "the differences are still drawn";

  // Drawn again: the program lives and draws the values themselves.
  Screenshot again = drawn("compare_drawn_again.png", -3, legendShown);
  bq_test::pause(0.5);
  ASSERT_TRUE(app.running()) << app.output();
  EXPECT_EQ(comparedNotePixels(again, g), 0);
  EXPECT_LT(viewChanges(own, again, g), 100);

  quitSayingNo(app, win);
}

// A sky-opening results file of an element named "Scene1", computed on a
// scene opened by a path that starts "Scene" ("Scenes/walled.urb", from the
// program's folder): opened from the command line, no message shows, and
// the analyses manager shows the computation complete. Both header lines
// ("<Scenes/walled.urb>", "<Scene1>") were taken for a damaged print of the
// scene.
TEST(AppAnalyses, AResultsFileOfSceneNamedTextsOpensCompleteWithoutAWord) {
  AppRun app;
  ASSERT_EQ(system(("mkdir -p '" + app.dir() + "Scenes'").c_str()), 0);
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "Scenes/walled.urb", kWalledGround));
  const std::string script = app.dir() + "scene1.bqx";
  ASSERT_TRUE(bq_test::writeFile(
      script, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"1\">"
              "\n<model file=\"Scenes/walled.urb\"/>"
              "\n<element name=\"Scene1\" type=\"zone\" step=\"10\" orientation=\"0 0 1\" "
              "points=\"10 42 0.5 110 42 0.5 110 78 0.5 10 78 0.5\"/>"
              "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n</bqw>\n"));
  ASSERT_TRUE(app.start({script}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  std::string manager = app.waitWindow("^Analyses$", 10);
  ASSERT_FALSE(manager.empty()) << app.output();
  bq_test::WindowGeometry m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 0, 60));
  const std::string file = resultsFile(app.dir());
  ASSERT_FALSE(file.empty());
  const std::string bytes = bq_test::readFile(file);
  ASSERT_NE(bytes.find("\n<Scenes/walled.urb>\n<Scene1>\n"), std::string::npos) << bytes.substr(0, 200);
  quitSayingNo(app, win);

  // Started again on the results file alone.
  ASSERT_TRUE(app.start({file}));
  win = app.waitWindow("^Brisquel", 15);
  ASSERT_FALSE(win.empty()) << app.output();
  manager = app.waitWindow("^Analyses$", 15);
  ASSERT_FALSE(manager.empty()) << app.output();
  m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  EXPECT_TRUE(bq_test::waitComputationComplete(app, m, 0, 10)) << "the computation is not complete";
  // No message window: every window shown is the main window, the manager
  // or a tooltip a line or two high.
  bq_test::pause(1.0);
  for (const std::string& id : app.visibleWindows()) {
    if (id == win || id == manager) continue;
    const bq_test::WindowGeometry w = app.geometry(id);
    EXPECT_LT(w.h, 100) << "a message: " << app.windowName(id);
  }
  app.screenshot("scene1_results_opened.png");
  EXPECT_EQ(bq_test::readFile(file), bytes) << "opening never writes the results file";
  quitSayingNo(app, win);
}

}  // namespace
