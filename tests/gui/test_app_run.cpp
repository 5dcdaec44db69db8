// The program as a person runs it: started from a copy of the built tree with
// files on the command line, driven through the X server, looked at through
// screenshots, and quit from the keyboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::kViewBackground;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

struct Extent {
  int count = 0, minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

// Where the pixels that are not background lie in the upper part of the view
// (the bottom strip carries the projection's text overlay).
Extent drawnExtent(const Screenshot& shot, int winX, int winY) {
  Extent e;
  for (int y = kViewY + 2; y < kViewY + kViewH - 70; y++) {
    for (int x = kViewX + 2; x < kViewX + kViewW - 2; x++) {
      Rgb8 p = shot.at(winX + x, winY + y);
      if (abs(p.r - kViewBackground.r) <= 2 && abs(p.g - kViewBackground.g) <= 2 &&
          abs(p.b - kViewBackground.b) <= 2)
        continue;
      e.count++;
      e.minX = std::min(e.minX, x);
      e.maxX = std::max(e.maxX, x);
      e.minY = std::min(e.minY, y);
      e.maxY = std::max(e.maxY, y);
    }
  }
  return e;
}

TEST(AppRun, OpensTheCommandLineSceneShowsItAndQuitsFromTheKeyboard) {
  AppRun app;
  std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(app.start({scene, app.dir() + "missing.urb"}));

  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  EXPECT_EQ(app.windowName(win), "Brisquel : *");
  bq_test::WindowGeometry g = app.geometry(win);
  EXPECT_EQ(g.w, 780);
  EXPECT_EQ(g.h, 501);
  // The missing file is said in an error window (found by its title: the
  // first window to show is not always it on a slow machine) and answered;
  // the scene stays.
  const std::string error = app.waitWindow("^Error$");
  ASSERT_FALSE(error.empty()) << app.output();
  const bq_test::WindowGeometry m = bq_test::waitSettled(error);
  ASSERT_TRUE(m.valid());
  for (int i = 0; i < 3 && !bq_test::waitGone(app, error, i == 0 ? 0.1 : 3.0); i++)
    bq_test::clickMessageButton(app, m, 0);
  ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == std::vector<std::string>{win}; }, 10));

  // The files open 0.3 s after start; the scene is then drawn on the view's
  // background. The window's frame: the status bar in its dark grey (FLTK
  // colour 39) over the bar's whole width, once the loading notices have
  // cleared from it.
  Screenshot shot;
  Extent e;
  const Rgb8 dark = {85, 85, 85};
  auto viewCorner = [&] { return shot.at(g.x + kViewX + kViewW - 5, g.y + kViewY + 5); };
  auto darkBar = [&] { return shot.count(g.x + 4, g.y + 485, 772, 14, dark, 0); };
  bq_test::waitFor(
      [&] {
        shot = app.screenshot("command_line_scene.png");
        Rgb8 corner = viewCorner();
        if (corner.r != kViewBackground.r || corner.g != kViewBackground.g || corner.b != kViewBackground.b)
          return false;
        // The banner of an empty program shows first: wait for the box.
        e = drawnExtent(shot, g.x, g.y);
        return e.count > 500 && abs(e.maxX - e.minX - 300) <= 3 && abs(e.maxY - e.minY - 200) <= 3 &&
               darkBar() > 772 * 14 * 9 / 10;
      },
      30.0);
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(viewCorner().r, kViewBackground.r);
  EXPECT_GT(darkBar(), 772 * 14 * 9 / 10);
  // The box's outline: 301 x 201 pixels centred in the view.
  EXPECT_GT(e.count, 500);
  EXPECT_NEAR(e.maxX - e.minX, 300, 3);
  EXPECT_NEAR(e.maxY - e.minY, 200, 3);
  EXPECT_NEAR((e.minX + e.maxX) / 2.0, kViewX + kViewW / 2.0, 3);

  // The loaded scene is unsaved work: quitting asks first, and Escape (as
  // Cancel) keeps the program running with its scene.
  std::vector<std::string> before = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  std::string question = app.waitNewWindow(before);
  ASSERT_FALSE(question.empty());
  ASSERT_TRUE(bq_test::waitSettled(question).valid());
  app.screenshot("quit_question.png");
  ASSERT_TRUE(app.key(question, "Escape"));
  EXPECT_EQ(app.waitExit(1.5), -1) << "Cancel ended the program";
  shot = app.screenshot("after_cancel.png");
  EXPECT_EQ(drawnExtent(shot, g.x, g.y).count, e.count);

  // Asked again, NO quits without saving, with status 0. NO is the middle
  // button of the message window's bottom row, just left of OK.
  ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == before; }, 5));
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  question = app.waitNewWindow(before);
  ASSERT_FALSE(question.empty());
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// Files named on the command line that cannot be opened are said, one after
// the other, in an error window and on the standard error; the readable one
// among them opens and is shown.
TEST(AppRun, CommandLineFilesThatCannotBeOpenedAreSaidInTheWindowAndOnTheStandardError) {
  AppRun app;
  const std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  const struct {
    std::string path;
    const char* why;
  } named[] = {{app.dir() + "missing.urb", "No such file or directory"},
               {app.dir() + "Annexes", "Is a directory"},
               {scene + "/inside.urb", "Not a directory"}};
  ASSERT_TRUE(app.start({named[0].path, named[1].path, scene, named[2].path}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  const bq_test::WindowGeometry g = app.geometry(win);
  int i = 0;
  for (const auto& n : named) {
    SCOPED_TRACE(n.path);
    // Each is said in turn, the next one once the user has answered.
    const std::string message = app.waitNewWindow({win});
    ASSERT_FALSE(message.empty()) << app.output();
    const bq_test::WindowGeometry m = bq_test::waitSettled(message);
    ASSERT_TRUE(m.valid());
    const std::string line = "\n bqOpenCommandLineFile : cannot open " + n.path + " : " + n.why + "\n";
    EXPECT_NE(app.output().find(line), std::string::npos) << app.output();
    // The error window: its red sign at the left, text over its grey.
    const Screenshot shot = app.screenshot("command_line_error_" + std::to_string(i++) + ".png");
    EXPECT_GT(shot.count(m.x + 2, m.y + m.h / 2 - 20, 36, 40, {220, 40, 40}, 60), 30);
    EXPECT_GT(shot.count(m.x + 42, m.y + 2, m.w - 44, 30, {0, 0, 0}, 60), 30);
    ASSERT_TRUE(bq_test::answerWithReturn(app, {win}));
    ASSERT_TRUE(bq_test::waitGone(app, message));
  }
  // The scene named among them was opened, in its turn, and is shown.
  EXPECT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();
  EXPECT_EQ(app.output().find("cannot open " + scene + " :"), std::string::npos);
  EXPECT_EQ(app.waitNewWindow({win}, 1.0), "");
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  // The scene is unsaved work: NO quits without saving.
  const std::string question = app.waitNewWindow({win});
  ASSERT_FALSE(question.empty());
  const bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// Presses at a, moves through the middle to b and releases, with the button;
// each step reaches the server before the next is sent.
void dragOnScreen(int ax, int ay, int bx, int by, int button = 1) {
  const unsigned down = 1u << (7 + button);  // X's Button1Mask is 1 << 8
  const int mx = (ax + bx) / 2, my = (ay + by) / 2;
  ASSERT_TRUE(bq_test::xdotool("mousemove " + std::to_string(ax) + " " + std::to_string(ay)));
  ASSERT_TRUE(bq_test::waitPointerState(ax, ay, 0));
  ASSERT_TRUE(bq_test::xdotool("mousedown " + std::to_string(button)));
  ASSERT_TRUE(bq_test::waitPointerState(ax, ay, down));
  ASSERT_TRUE(bq_test::xdotool("mousemove " + std::to_string(mx) + " " + std::to_string(my)));
  ASSERT_TRUE(bq_test::waitPointerState(mx, my, down));
  ASSERT_TRUE(bq_test::xdotool("mousemove " + std::to_string(bx) + " " + std::to_string(by)));
  ASSERT_TRUE(bq_test::waitPointerState(bx, by, down));
  ASSERT_TRUE(bq_test::xdotool("mouseup " + std::to_string(button)));
  ASSERT_TRUE(bq_test::waitPointerState(bx, by, 0));
}

TEST(AppRun, ZoomsRotatesBoxSelectsAndDeletesFacesOfTheShownScene) {
  AppRun app;
  std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(app.start({scene}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  bq_test::WindowGeometry g = app.geometry(win);
  const int vx = g.x + kViewX + kViewW / 2, vy = g.y + kViewY + kViewH / 2;

  Screenshot shot;
  Extent e;
  // Waits until the scene's pixels span w x h (within 4 pixels).
  auto waitExtent = [&](const std::string& name, double w, double h) {
    return bq_test::waitFor(
        [&] {
          shot = app.screenshot(name);
          e = drawnExtent(shot, g.x, g.y);
          return e.count > 300 && std::fabs(e.maxX - e.minX - w) <= 4 && std::fabs(e.maxY - e.minY - h) <= 4;
        },
        8.0);
  };
  ASSERT_TRUE(waitExtent("view_start.png", 300, 200)) << e.maxX - e.minX << " x " << e.maxY - e.minY;

  // One wheel step up zooms in by 1.2 about the view's middle.
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(vx) + " " + std::to_string(vy) + " click 4").c_str()),
            0);
  EXPECT_TRUE(waitExtent("view_zoomed.png", 360, 240)) << e.maxX - e.minX << " x " << e.maxY - e.minY;
  EXPECT_NEAR((e.minX + e.maxX) / 2.0, kViewX + kViewW / 2.0, 3);

  // A right drag of 10 pixels to the right, low in the view, turns the
  // scene by 10 steps of 3 x 0.2 degrees round the vertical.
  ASSERT_NO_FATAL_FAILURE(dragOnScreen(vx, vy + 60, vx + 10, vy + 60, 3));
  const double a = 10 * 3 * 0.2 * M_PI / 180;
  const double rw = 360 * std::cos(a) + 240 * std::sin(a), rh = 360 * std::sin(a) + 240 * std::cos(a);
  EXPECT_TRUE(waitExtent("view_rotated.png", rw, rh)) << e.maxX - e.minX << " x " << e.maxY - e.minY;

  // A box over the whole view selects every face; Delete removes them all
  // and the view is left with its background.
  ASSERT_NO_FATAL_FAILURE(
      dragOnScreen(g.x + kViewX + 4, g.y + kViewY + 4, g.x + kViewX + kViewW - 4, g.y + kViewY + kViewH - 4));
  // Selected before the key below: the program takes the server's events in
  // their order.
  shot = app.screenshot("view_selected.png");
  ASSERT_TRUE(app.key(win, "Delete"));
  EXPECT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("view_deleted.png");
        return drawnExtent(shot, g.x, g.y).count == 0;
      },
      5.0));
  // The deleted faces are unsaved work: quitting asks; NO quits.
  std::vector<std::string> before = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  std::string question = app.waitNewWindow(before);
  ASSERT_FALSE(question.empty());
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  app.screenshot("view_quit.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  // A changed scene is offered for saving too: answer NO to each question.
  for (int i = 0; i < 3 && app.waitExit(1.0) == -1; i++) {
    question = app.waitNewWindow(before, 2.0);
    if (question.empty()) break;
    q = app.geometry(question);
    bq_test::clickMessageButton(app, q, 1);
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// A view scale of 0 typed in the view dialog is refused in a warning and
// the view stays as it was; a scale of 2 is then applied. The scene's left
// edge, left of the dialog (which stands over the view's right part), tells
// the scale: the 300 units wide box, centred, starts 150 pixels left of the
// view's middle at scale 1, 300 at scale 2.
TEST(AppRun, AViewScaleOfZeroIsRefusedAndTheViewStays) {
  AppRun app;
  std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(app.start({scene}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  bq_test::WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();
  ASSERT_TRUE(app.key(win, "ctrl+v"));
  std::string dialog = app.waitWindow("^View$", 5);
  ASSERT_FALSE(dialog.empty()) << "no view dialog";
  bq_test::WindowGeometry d = bq_test::waitSettled(dialog);
  ASSERT_TRUE(d.valid());
  // The first drawn column of the view left of the dialog.
  auto leftEdge = [&](const std::string& name) {
    Screenshot shot = app.screenshot(name);
    for (int x = g.x + kViewX + 2; x < d.x - 2; x++)
      for (int y = g.y + kViewY + 2; y < g.y + kViewY + kViewH - 70; y++) {
        Rgb8 p = shot.at(x, y);
        if (abs(p.r - kViewBackground.r) > 2 || abs(p.g - kViewBackground.g) > 2 || abs(p.b - kViewBackground.b) > 2)
          return x - g.x;
      }
    return -1;
  };
  const int middle = kViewX + kViewW / 2;
  EXPECT_NEAR(leftEdge("view_dialog_start.png"), middle - 150, 3);
  auto typeScale = [&](const std::string& scale) {
    ASSERT_TRUE(app.click(d.x + 140, d.y + 155));
    ASSERT_TRUE(app.key(dialog, "ctrl+a"));
    bq_test::typeText(scale);
  };
  ASSERT_NO_FATAL_FAILURE(typeScale("0"));
  ASSERT_EQ(bq_test::clickAndAnswer(app, d.x + d.w - 60, d.y + d.h - 18, "view_scale_refused.png"), "Warning")
      << "a scale of 0 was taken without a word";
  bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH);
  EXPECT_NEAR(leftEdge("view_scale_kept.png"), middle - 150, 3) << "the view changed";

  ASSERT_NO_FATAL_FAILURE(typeScale("2"));
  ASSERT_TRUE(app.click(d.x + d.w - 60, d.y + d.h - 18));
  int edge = -1;
  EXPECT_TRUE(bq_test::waitFor([&] { return std::abs((edge = leftEdge("view_scale_2.png")) - (middle - 300)) <= 3; }, 5))
      << edge;
  const std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  for (int i = 0; i < 3 && app.waitExit(1.0) == -1; i++) {
    std::string q = app.waitNewWindow(known, 2.0);
    if (q.empty()) break;
    bq_test::clickMessageButton(app, bq_test::waitSettled(q), 1);
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

}  // namespace
