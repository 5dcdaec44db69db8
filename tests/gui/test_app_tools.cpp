// The tools menu as a person uses it: the top face clicked and exported
// alone, the scene turned by 30 degrees in the transformation dialog and
// exported whole, a second model appended and the whole exported again; the
// files written are read back and measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;

// A flat box 300 x 200 x 50 in the urban-model format, and the same box
// 1000 units further east.
std::string boxScene(int dx) {
  std::ostringstream s;
  s << "RERIV-SECTION\nPOINTS\n8\n";
  const int p[8][3] = {{0, 0, 0}, {300, 0, 0}, {300, 200, 0}, {0, 200, 0},
                       {0, 0, 50}, {300, 0, 50}, {300, 200, 50}, {0, 200, 50}};
  for (int i = 0; i < 8; i++) s << i << " " << p[i][0] + dx << " " << p[i][1] << " " << p[i][2] << "\n";
  s << "FACES\n6\n0 4 0 3 2 1\n1 4 4 5 6 7\n2 4 0 1 5 4\n3 4 1 2 6 5\n4 4 2 3 7 6\n5 4 3 0 4 7\n";
  return s.str();
}

// The tools menu button in the main window's top bar, and the view.
constexpr int kToolsX = 255, kToolsY = 22;
constexpr int kViewX = 121, kViewY = 44, kViewW = 631, kViewH = 437;

void pause(double seconds) { bq_test::waitFor([] { return false; }, seconds); }

bool xdo(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

// FLTK's own file chooser answers typed keys (the GTK one is turned off in
// FLTK's preferences, under a home folder of the test's own).
void useFltkChooser(const std::string& home) {
  std::string dir = home + ".fltk/fltk.org/";
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
  ASSERT_TRUE(bq_test::writeFile(dir + "fltk.prefs",
                                 "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
                                 "[.]\n\n\n[./options]\n\nFNFCUsesGTK:0\n"));
  setenv("HOME", home.c_str(), 1);
}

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
    std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    useFltkChooser(app.dir() + "home/");
    bool started = app.start({scene});
    setenv("HOME", oldHome.c_str(), 1);
    if (!started) return false;
    win = app.waitWindow("^Brisquel : ");
    if (win.empty()) return false;
    g = app.geometry(win);
    pause(1.5);
    base = app.visibleWindows();
    return true;
  }
  // Opens the tools menu and walks it with the keys.
  void menu(const std::string& keys) {
    ASSERT_TRUE(app.click(g.x + kToolsX, g.y + kToolsY));
    pause(0.5);
    std::istringstream in(keys);
    for (std::string k; in >> k;) {
      ASSERT_TRUE(xdo("key " + k));
      pause(0.15);
    }
  }
  // Answers the question about exporting the selected faces only: the
  // message window's OK (rightmost) or NO (just left of it).
  void answerSelectedOnly(bool only) {
    std::string q = app.waitNewWindow(base);
    ASSERT_FALSE(q.empty()) << "no question";
    bq_test::WindowGeometry qg = app.geometry(q);
    pause(0.5);
    ASSERT_TRUE(app.click(qg.x + qg.w - (only ? 50 : 105), qg.y + qg.h - 18));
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
    std::string chooser = app.waitNewWindow(base);
    ASSERT_FALSE(chooser.empty()) << "no file chooser";
    pause(0.5);
    ASSERT_TRUE(app.key(chooser, "End"));
    for (int i = 0; i < erase; i++) ASSERT_TRUE(app.key(chooser, "BackSpace"));
    ASSERT_TRUE(xdo("type --delay 60 '" + name + "'"));
    pause(0.3);
    ASSERT_TRUE(app.key(chooser, "Return"));
    ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == base; }, 5));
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
  ASSERT_TRUE(app.click(run.g.x + kViewX + kViewW / 2, run.g.y + kViewY + kViewH / 2 - 40));
  pause(0.5);
  Scene selected = run.exportUrb("roof.urb", true);
  EXPECT_EQ(selected.faces, 1) << app.output();
  app.screenshot("tools_exported.png");

  // Scene transformation: 30 typed as the rotation about Z, applied.
  run.menu("Down Down Return");
  std::string dialog = app.waitWindow("^Scene transformation$", 5);
  ASSERT_FALSE(dialog.empty()) << "no transformation dialog";
  bq_test::WindowGeometry d = app.geometry(dialog);
  pause(0.5);
  ASSERT_TRUE(app.click(d.x + 230, d.y + 19));
  ASSERT_TRUE(app.key(dialog, "ctrl+a"));
  ASSERT_TRUE(xdo("type --delay 60 '30'"));
  app.screenshot("tools_transform.png");
  ASSERT_TRUE(app.click(d.x + d.w - 60, d.y + d.h - 18));
  ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == run.base; }, 5));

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
  pause(1.0);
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
    bq_test::WindowGeometry qg = app.geometry(q);
    pause(0.3);
    app.click(qg.x + qg.w - 105, qg.y + qg.h - 18);
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

}  // namespace
