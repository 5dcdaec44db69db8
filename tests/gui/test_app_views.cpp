// The view dialog as a person uses it, through the X server: the program
// started from a copy of the built tree on a scene, the solar-paths view
// chosen with a background image that cannot be read: the program says so
// in a window, and draws the view without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::WindowGeometry;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

// The top bar's View button (main window) and, in the view dialog, its type
// menu, the solar-paths background field and Apply (their own coordinates).
constexpr int kViewButtonX = 323, kViewButtonY = 38;
constexpr int kTypeX = 159, kTypeY = 22;
constexpr int kBackgroundX = 169, kBackgroundY = 69;
constexpr int kApplyX = 244, kApplyY = 187;
// The solar-paths type, below parallel, perspective and the four other
// hemispherical views.
constexpr int kSolarPathsDowns = 6;

// Pixels of the sky's deep blue in the view.
int skyPixels(const Screenshot& s, const WindowGeometry& g) {
  return s.count(g.x + kViewX, g.y + kViewY, kViewW, kViewH, Rgb8{51, 51, 179}, 40);
}

TEST(AppViews, ASolarPathsBackgroundThatCannotBeReadIsToldAndTheViewDrawnWithoutIt) {
  AppRun app;
  const std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  // A file that is there, but is no image.
  const std::string background = app.dir() + "box.urb";
  ASSERT_TRUE(app.start({scene}));
  const std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  const WindowGeometry g = bq_test::waitSettled(win);
  ASSERT_TRUE(g.valid());
  ASSERT_TRUE(bq_test::waitSceneShown(app, g));
  ASSERT_TRUE(app.click(g.x + kViewButtonX, g.y + kViewButtonY));
  const std::string dialog = app.waitWindow("^View$", 10);
  ASSERT_FALSE(dialog.empty()) << "no view dialog";
  const WindowGeometry d = bq_test::waitSettled(dialog);
  ASSERT_TRUE(d.valid());
  ASSERT_TRUE(app.openMenu(d.x + kTypeX, d.y + kTypeY));
  std::string keys;
  for (int i = 0; i < kSolarPathsDowns; i++) keys += "Down ";
  ASSERT_TRUE(bq_test::xdotool("key --delay 50 " + keys + "Return"));
  ASSERT_TRUE(bq_test::waitKeyboardFree());
  ASSERT_TRUE(app.click(d.x + kBackgroundX, d.y + kBackgroundY));
  bq_test::typeText(background);
  ASSERT_TRUE(bq_test::waitScreenSettled(d.x, d.y, d.w, d.h));
  app.screenshot("solar_paths_background_typed.png");
  ASSERT_TRUE(app.click(d.x + kApplyX, d.y + kApplyY));

  const std::string error = app.waitWindow("^Error$", 10);
  ASSERT_FALSE(error.empty()) << "nothing said" << app.output();
  const WindowGeometry m = bq_test::waitSettled(error);
  ASSERT_TRUE(m.valid());
  app.screenshot("solar_paths_background_error.png");
  for (int i = 0; i < 3 && !bq_test::waitGone(app, error, i == 0 ? 0.1 : 3.0); i++)
    bq_test::clickMessageButton(app, m, 0);
  // The view is the solar paths' sky, without an image on it.
  Screenshot shot;
  EXPECT_TRUE(bq_test::waitScreen(app, "solar_paths_without_background.png", shot,
                                  [&](const Screenshot& s) { return skyPixels(s, g) > 20000; }))
      << skyPixels(shot, g);
}

}  // namespace
