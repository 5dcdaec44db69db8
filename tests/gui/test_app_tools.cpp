// The tools menu as a person uses it: the top face clicked and exported
// alone, the scene turned by 30 degrees in the transformation dialog and
// exported whole, a second model appended and the whole exported again; the
// files written are read back and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::boxScene;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

// The tools menu button in the main window's top bar, and the projection
// menu's arrow beside the view button.
constexpr int kToolsX = 255, kToolsY = 22;
constexpr int kProjectionMenuX = 352;

struct Scene {
  int faces = -1;
  std::vector<float> xs, ys;
};

// The points and the face count of an urban-model file.
Scene readUrb(const std::string& path) {
  Scene s;
  std::istringstream in(bq_test::readFile(path));
  std::string word;
  while (in >> word) {
    if (word == "POINTS") {
      int n = 0;
      in >> n;
      for (int i = 0; i < n; i++) {
        float idx, x, y, z;
        in >> idx >> x >> y >> z;
        s.xs.push_back(x);
        s.ys.push_back(y);
      }
    } else if (word == "FACES") {
      in >> s.faces;
      break;
    }
  }
  return s;
}

class ToolsRun {
 public:
  explicit ToolsRun(AppRun& app) : app(app) {}

  bool start(const std::string& scene) {
    if (!bq_test::startWithFltkChooser(app, {scene})) return false;
    win = app.waitWindow("^Brisquel : ");
    if (win.empty()) return false;
    g = app.geometry(win);
    if (!bq_test::waitSceneShown(app, g)) return false;
    base = app.visibleWindows();
    return true;
  }
  // Waits until the windows shown are those of the start again, the pointer
  // resting on the view first: where a window closed under it, the pointer
  // may enter a button whose tooltip, a window of its own, would stay among
  // them. The export or the transformation runs meanwhile: seconds, on a
  // loaded sanitizer build.
  bool backToBase() {
    bq_test::xdotool("mousemove " + std::to_string(g.x + kViewX + kViewW / 2) + " " +
                     std::to_string(g.y + kViewY + kViewH - 60));
    return bq_test::waitFor([&] { return app.visibleWindows() == base; }, 30);
  }
  // The titles of the windows shown, for a failure's message.
  std::string shown() {
    std::string titles;
    for (const std::string& id : app.visibleWindows()) titles += "\"" + app.windowName(id) + "\" ";
    return titles;
  }
  // Opens the tools menu and walks it with the keys.
  void menu(const std::string& keys) {
    ASSERT_TRUE(app.openMenu(g.x + kToolsX, g.y + kToolsY));
    // The menu holds the keyboard and takes the keys in their order.
    ASSERT_TRUE(bq_test::xdotool("key --delay 80 " + keys));
  }
  // Answers the question about exporting the selected faces only: the
  // message window's OK (rightmost) or NO (just left of it).
  void answerSelectedOnly(bool only) {
    std::string q = app.waitNewWindow(base);
    ASSERT_FALSE(q.empty()) << "no question";
    bq_test::WindowGeometry qg = bq_test::waitSettled(q);
    ASSERT_TRUE(qg.valid());
    ASSERT_TRUE(bq_test::clickMessageButton(app, qg, only ? 0 : 1));
    // The chooser follows at once: wait only for the question to go.
    ASSERT_TRUE(bq_test::waitFor(
        [&] {
          std::vector<std::string> shown = app.visibleWindows();
          return std::find(shown.begin(), shown.end(), q) == shown.end();
        },
        5));
  }
  // The chooser shows the program's folder and the proposed name (`erase`
  // characters): the name replaces it.
  void choose(const std::string& name, int erase) {
    ASSERT_NO_FATAL_FAILURE(bq_test::chooseFile(app, base, name, erase));
    ASSERT_TRUE(backToBase()) << shown();
  }
  // Exports the shown scene as an urban model (the first item of the export
  // submenu) and reads it back.
  Scene exportUrb(const std::string& name, bool selectedOnly) {
    menu("Down Down Down Right Return");
    answerSelectedOnly(selectedOnly);
    choose(name, 12);
    std::string path = app.dir() + name;
    bq_test::waitFor([&] { return bq_test::fileExists(path); }, 5);
    return readUrb(path);
  }

  AppRun& app;
  std::string win;
  bq_test::WindowGeometry g;
  std::vector<std::string> base;
};

TEST(AppTools, ExportsTheSelectionTransformsAndAppends) {
  AppRun app;
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "box.urb", boxScene(0)));
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "east.urb", boxScene(1000)));
  ToolsRun run(app);
  ASSERT_TRUE(run.start(app.dir() + "box.urb")) << app.output();

  // The roof, clicked in the view from above, exported alone.
  // Picked before the menu's click: the program takes the server's events in
  // their order.
  ASSERT_TRUE(app.click(run.g.x + kViewX + kViewW / 2, run.g.y + kViewY + kViewH / 2 - 40));
  Scene selected = run.exportUrb("roof.urb", true);
  EXPECT_EQ(selected.faces, 1) << app.output();
  app.screenshot("tools_exported.png");

  // Scene transformation: 30 typed as the rotation about Z, applied.
  run.menu("Down Down Return");
  std::string dialog = app.waitWindow("^Scene transformation$", 5);
  ASSERT_FALSE(dialog.empty()) << "no transformation dialog";
  bq_test::WindowGeometry d = bq_test::waitSettled(dialog);
  ASSERT_TRUE(d.valid());
  ASSERT_TRUE(app.click(d.x + 230, d.y + 19));
  ASSERT_TRUE(app.key(dialog, "ctrl+a"));
  ASSERT_TRUE(bq_test::xdotool("type --delay 60 '30'"));
  app.screenshot("tools_transform.png");
  ASSERT_TRUE(app.click(d.x + d.w - 60, d.y + d.h - 18));
  ASSERT_TRUE(run.backToBase()) << run.shown();

  // The whole scene turned by 30 degrees about Z: its 300 x 200 plan spans
  // 300 cos 30 + 200 sin 30 by 300 sin 30 + 200 cos 30.
  Scene turned = run.exportUrb("turned.urb", false);
  EXPECT_EQ(turned.faces, 6);
  ASSERT_FALSE(turned.xs.empty());
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  auto span = [](const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end()); };
  EXPECT_NEAR(span(turned.xs), 300 * c + 200 * s, 0.05);
  EXPECT_NEAR(span(turned.ys), 300 * s + 200 * c, 0.05);

  // A second box appended: twelve faces, spanning the 1000 units between.
  // The open chooser proposes the last file chosen.
  run.menu("Down Return");
  run.choose("east.urb", std::string("turned.urb").size());
  bq_test::waitScreenSettled(run.g.x + kViewX, run.g.y + kViewY, kViewW, kViewH);
  app.screenshot("tools_appended.png");
  Scene both = run.exportUrb("both.urb", false);
  EXPECT_EQ(both.faces, 12);
  ASSERT_FALSE(both.xs.empty());
  EXPECT_GT(span(both.xs), 1000);

  // The changed work is offered for saving at quit: NO to each question.
  ASSERT_TRUE(app.key(run.win, "ctrl+q"));
  for (int i = 0; i < 4 && app.waitExit(1.0) == -1; i++) {
    std::string q = app.waitNewWindow(run.base, 2.0);
    if (q.empty()) break;
    bq_test::clickMessageButton(app, bq_test::waitSettled(q), 1);
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// A scale of zero typed in the transformation dialog is refused in a
// warning (it flattened every face onto the origin); the dialog stays with
// the 0 typed, and a negative scale then applied reflects the scene through
// the origin: the exported box spans -300 to 0 and -200 to 0.
TEST(AppTools, AScaleOfZeroIsRefusedAndANegativeOneReflectsTheScene) {
  AppRun app;
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "box.urb", boxScene(0)));
  ToolsRun run(app);
  ASSERT_TRUE(run.start(app.dir() + "box.urb")) << app.output();
  run.menu("Down Down Return");
  std::string dialog = app.waitWindow("^Scene transformation$", 5);
  ASSERT_FALSE(dialog.empty()) << "no transformation dialog";
  bq_test::WindowGeometry d = bq_test::waitSettled(dialog);
  ASSERT_TRUE(d.valid());
  auto typeScale = [&](const std::string& scale) {
    ASSERT_TRUE(app.click(d.x + 255, d.y + 44));
    ASSERT_TRUE(app.key(dialog, "ctrl+a"));
    // "--": a text starting with a minus is not one of xdotool's options.
    ASSERT_TRUE(bq_test::xdotool("type --delay 60 -- '" + scale + "'"));
  };
  typeScale("0");
  ASSERT_EQ(bq_test::clickAndAnswer(app, d.x + d.w - 60, d.y + d.h - 18, "tools_scale_refused.png"), "Warning")
      << "a scale of 0 was taken without a word";
  bq_test::pause(0.3);
  std::vector<std::string> shown = app.visibleWindows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), dialog), shown.end()) << "the dialog closed";
  app.screenshot("tools_scale_kept.png");

  typeScale("-1");
  ASSERT_TRUE(app.click(d.x + d.w - 60, d.y + d.h - 18));
  ASSERT_TRUE(bq_test::waitGone(app, dialog));
  ASSERT_TRUE(run.backToBase()) << run.shown();
  // Exported whole: with no face selected nothing is asked.
  run.menu("Down Down Down Right Return");
  run.choose("reflected.urb", 12);
  const std::string path = app.dir() + "reflected.urb";
  bq_test::waitFor([&] { return bq_test::fileExists(path); }, 5);
  Scene reflected = readUrb(path);
  EXPECT_EQ(reflected.faces, 6);
  ASSERT_FALSE(reflected.xs.empty());
  EXPECT_FLOAT_EQ(*std::min_element(reflected.xs.begin(), reflected.xs.end()), -300);
  EXPECT_FLOAT_EQ(*std::max_element(reflected.xs.begin(), reflected.xs.end()), 0);
  EXPECT_FLOAT_EQ(*std::min_element(reflected.ys.begin(), reflected.ys.end()), -200);

  ASSERT_TRUE(app.key(run.win, "ctrl+q"));
  for (int i = 0; i < 4 && app.waitExit(1.0) == -1; i++) {
    std::string q = app.waitNewWindow(run.base, 2.0);
    if (q.empty()) break;
    bq_test::clickMessageButton(app, bq_test::waitSettled(q), 1);
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

}  // namespace

namespace {

// The most frequent clearly coloured pixel of an icon file (its own colour,
// not a grey of its outline).
bq_test::Rgb8 iconColour(const std::string& path) {
  bq_test::Screenshot icon = bq_test::readImage(path);
  std::map<int, int> counts;
  for (int y = 0; y < icon.height; y++)
    for (int x = 0; x < icon.width; x++) {
      bq_test::Rgb8 p = icon.at(x, y);
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60) counts[p.r << 16 | p.g << 8 | p.b]++;
    }
  int best = 0, n = 0;
  for (const auto& c : counts)
    if (c.second > n) best = c.first, n = c.second;
  return {best >> 16 & 255, best >> 8 & 255, best & 255};
}

// The menus of the top bar show each item's icon beside its text: the help
// item of the tools menu (after the export submenu) and "Parallel" of the
// projection menu, found by their icons' own colours in the opened menus.
TEST(AppTools, TheTopBarMenusShowTheirItemsIcons) {
  AppRun app;
  ASSERT_TRUE(app.start({})) << app.output();
  std::string win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(win.empty());
  bq_test::WindowGeometry g = bq_test::waitSettled(win);
  ASSERT_TRUE(g.valid());
  const struct {
    int x, y;
    const char* icon;
  } menus[] = {{kToolsX, kToolsY, "lecture1.png"}, {kProjectionMenuX, kToolsY, "para1.png"}};
  for (const auto& m : menus) {
    const bq_test::Rgb8 c = iconColour(app.dir() + "Annexes/icones/" + m.icon);
    ASSERT_TRUE(app.openMenu(g.x + m.x, g.y + m.y)) << m.icon;
    // The menu opens below the top bar, under its button.
    bq_test::Screenshot shot;
    bq_test::waitScreen(app, std::string("menu_") + m.icon, shot,
                        [&](const bq_test::Screenshot& x) { return x.count(g.x + m.x - 40, g.y + 44, 220, 200, c, 12) >= 4; });
    EXPECT_GE(shot.count(g.x + m.x - 40, g.y + 44, 220, 200, c, 12), 4) << m.icon;
    ASSERT_TRUE(bq_test::xdotool("key Escape"));
    ASSERT_TRUE(bq_test::waitKeyboardFree());
  }
  app.key(win, "ctrl+q");
  EXPECT_EQ(app.waitExit(10), 0);
}

}  // namespace
