// The open dialog's filters as a person uses them: the program started from a
// copy of the built tree with FLTK's own chooser, Ctrl+O, a filter picked
// from the chooser's "Show" menu with a real click and keys, and the file it
// lists double-clicked: a KML scene, then a point list without extension
// under all files, each opened and listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::WindowGeometry;

// FLTK's chooser (its own coordinates): the "Show" menu, and the file list,
// which lists folders first, then the files its filter lets through.
constexpr int kShowX = 176, kShowY = 22;
constexpr int kListX = 40, kListY = 47, kListW = 260, kListH = 220;

// The middle of the lowest line of text in the chooser's file list: the
// last file it lists. -1 when the list shows no text.
int lastListedLine(const Screenshot& shot, const WindowGeometry& c) {
  int last = -1, top = -1;
  bool inLine = false;
  for (int y = c.y + kListY; y < c.y + kListY + kListH; y++) {
    const bool ink = shot.count(c.x + kListX, y, kListW, 1, Rgb8{0, 0, 0}, 80) > 0;
    if (ink && !inLine) top = y;
    if (!ink && inLine) last = (top + y - 1) / 2;
    inLine = ink;
  }
  return last;
}

// Pixels of the scene list that are a thumbnail's pale background.
int thumbnailPixels(const Screenshot& shot, const WindowGeometry& g) {
  int n = 0;
  for (int y = 64; y < 64 + 417; y++)
    for (int x = 2; x < 2 + 118; x++) {
      const Rgb8 p = shot.at(g.x + x, g.y + y);
      n += p.r > 200 && p.g > 200 && p.b < 150;
    }
  return n;
}

TEST(AppOpen, TheOpenDialogShowsKmlFilesAndAllFiles) {
  AppRun app;
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "site.kml",
                                 bq_test::readFile(bq_test::dataDir() + "exchange/site.kml")));
  // A terrain point list has no extension of its own: it sorts last.
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "zz_ground",
                                 bq_test::readFile(bq_test::dataDir() + "scenes/terrain.pts")));
  ASSERT_TRUE(bq_test::startWithFltkChooser(app, {}));
  const std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  const WindowGeometry g = bq_test::waitSettled(win);
  ASSERT_TRUE(g.valid());
  const std::vector<std::string> base = app.visibleWindows();

  struct Pick {
    const char* what;
    int filter;  // its place in the "Show" menu
    int scenes;  // listed once the file is open
  } picks[] = {{"kml", 12, 1}, {"all", 13, 2}};
  int shown = 0;  // the filter the chooser shows: it keeps the last one picked
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(app.key(win, "ctrl+o"));
    const std::string chooser = app.waitNewWindow(base);
    ASSERT_FALSE(chooser.empty()) << "no file chooser";
    const WindowGeometry c = bq_test::waitSettled(chooser);
    ASSERT_TRUE(c.valid());
    ASSERT_TRUE(app.openMenu(c.x + kShowX, c.y + kShowY));
    std::string keys;
    for (int i = shown; i < p.filter; i++) keys += "Down ";
    shown = p.filter;
    ASSERT_TRUE(bq_test::xdotool("key --delay 30 " + keys + "Return"));
    ASSERT_TRUE(bq_test::waitKeyboardFree());
    ASSERT_TRUE(bq_test::waitScreenSettled(c.x, c.y, c.w, c.h));
    const Screenshot listed = app.screenshot(std::string("open_filter_") + p.what + ".png");
    const int line = lastListedLine(listed, c);
    ASSERT_GT(line, 0) << "nothing listed";
    ASSERT_TRUE(bq_test::xdotool("mousemove --sync " + std::to_string(c.x + 90) + " " + std::to_string(line) +
                                 " click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(bq_test::waitGone(app, chooser));
    Screenshot shot;
    ASSERT_TRUE(bq_test::waitScreen(app, std::string("open_") + p.what + ".png", shot, [&](const Screenshot& s) {
      return thumbnailPixels(s, g) > p.scenes * 4000;
    })) << app.output();
  }
  // New scenes: quitting asks whether to save the work; answered No.
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  const std::string question = app.waitNewWindow(base);
  ASSERT_FALSE(question.empty());
  const WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// Answers the message window titled `title` with OK, once it shows: its
// place, invalid when none showed.
WindowGeometry answerMessage(AppRun& app, const std::string& title, const std::string& shotName) {
  const std::string message = app.waitWindow(title, 20);
  if (message.empty()) return {};
  const WindowGeometry m = bq_test::waitSettled(message);
  if (!m.valid()) return m;
  app.screenshot(shotName);
  for (int i = 0; i < 3 && !bq_test::waitGone(app, message, i == 0 ? 0.1 : 3.0); i++)
    bq_test::clickMessageButton(app, m, 0);
  return m;
}

// Thumbnails in the scene list: runs of their pale background down its
// left edge.
int thumbnails(const Screenshot& shot, const WindowGeometry& g) {
  int n = 0;
  bool in = false;
  for (int y = 64; y < 64 + 417; y++) {
    const Rgb8 p = shot.at(g.x + 8, g.y + y);
    const bool pale = p.r > 200 && p.g > 200 && p.b < 150;
    if (pale && !in) n++;
    in = pale;
  }
  return n;
}

// Files named on the command line: one without a usable face is refused in
// an error window; one with faces left out, and one whose transforms are
// not applied, open after a warning each. Only those two are listed.
TEST(AppOpen, ACommandLineSceneWithoutUsableFacesIsRefusedAndOneWithFacesLeftOutIsTold) {
  AppRun app;
  const std::string told = bq_test::dataDir() + "scenes/told/";
  for (const char* name : {"not_numbers.urb", "holes.obj", "moved.wrl"})
    ASSERT_TRUE(bq_test::writeFile(app.dir() + name, bq_test::readFile(told + name)));
  ASSERT_TRUE(app.start({app.dir() + "not_numbers.urb", app.dir() + "holes.obj", app.dir() + "moved.wrl"}));
  const std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  const WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(answerMessage(app, "^Error$", "refused_file.png").valid()) << app.output();
  ASSERT_TRUE(answerMessage(app, "^Warning$", "faces_left_out.png").valid()) << app.output();
  ASSERT_TRUE(answerMessage(app, "^Warning$", "transforms_not_applied.png").valid()) << app.output();
  ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == std::vector<std::string>{win}; }, 10));
  Screenshot shot;
  ASSERT_TRUE(bq_test::waitScreen(app, "two_scenes_listed.png", shot,
                                  [&](const Screenshot& s) { return thumbnails(s, g) == 2; }))
      << thumbnails(shot, g) << " scenes listed";
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  const std::vector<std::string> base = {win};
  const std::string question = app.waitNewWindow(base);
  ASSERT_FALSE(question.empty());
  const WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

}  // namespace
