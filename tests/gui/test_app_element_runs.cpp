// Elements made in the element editor as a person makes them, then used: a
// zone picked on a face of a loaded scene and computed from the analyses
// manager; an extruded surface and trees typed by their points, which add
// faces to the scene that the saved scene file then holds.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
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
using bq_test::hues;
using bq_test::typeText;
using bq_test::useFltkChooser;

constexpr int kTypeX = bq_test::kEditorTypeX, kTypeY = bq_test::kEditorTypeY;
constexpr int kPointsX = bq_test::kEditorPointsX, kPointsY = bq_test::kEditorPointsY;
constexpr int kCreateX = bq_test::kEditorCreateX, kCreateY = bq_test::kEditorCreateY;

// The program started on the box scene, drawn, with the element editor
// opened by Ctrl+E.
struct Session {
  AppRun app;
  std::string win, editor;
  bq_test::WindowGeometry g, e;

  void start() {
    const std::string scene = app.dir() + "box.urb";
    ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    useFltkChooser(app.dir() + "home/");
    const bool started = app.start({scene});
    setenv("HOME", oldHome.c_str(), 1);
    ASSERT_TRUE(started);
    win = app.waitWindow("^Brisquel");
    ASSERT_FALSE(win.empty()) << app.output();
    g = app.geometry(win);
    ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();
    // A key sent while the program still settles after loading may be lost.
    for (int i = 0; i < 4 && editor.empty(); i++) {
      ASSERT_TRUE(app.key(win, "ctrl+e"));
      editor = app.waitWindow("^New element$", 4);
    }
    ASSERT_FALSE(editor.empty()) << app.output();
    e = bq_test::waitSettled(editor);
    ASSERT_TRUE(e.valid());
  }
  // Picks a kind in the type menu by moving from the shown one.
  void chooseKind(const std::string& keys) {
    ASSERT_TRUE(app.openMenu(e.x + kTypeX, e.y + kTypeY));
    ASSERT_EQ(system(("xdotool key --delay 80 " + keys + " Return").c_str()), 0);
    // The menu gone, the editor takes the clicks and keys again.
    ASSERT_TRUE(bq_test::waitKeyboardFree());
  }
  void typePoints(const std::string& points) {
    ASSERT_TRUE(app.click(e.x + kPointsX, e.y + kPointsY));
    ASSERT_EQ(system("xdotool key ctrl+a BackSpace"), 0);
    typeText(points);
    bq_test::waitScreenSettled(e.x, e.y, e.w, e.h);
  }
  // Create; the view drawn again with what it made.
  void create() {
    ASSERT_TRUE(app.click(e.x + kCreateX, e.y + kCreateY));
    bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH);
  }
};

// Blue pixels of the view right of the editor (which lies over its left).
int bluePixels(const Screenshot& shot, const bq_test::WindowGeometry& g, int fromX) {
  int n = 0;
  for (int y = kViewY + 2; y < kViewY + kViewH - 70; y++)
    for (int x = std::max(kViewX + 2, fromX - g.x); x < kViewX + kViewW - 2; x++) {
      Rgb8 p = shot.at(g.x + x, g.y + y);
      n += p.b > p.r + 40 && p.b > p.g + 40;
    }
  return n;
}

TEST(AppElementRuns, AZonePickedOnAFaceIsComputedForSkyOpeningAndDrawn) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  AppRun& app = s.app;
  s.chooseKind("Down Down");  // Points -> Zone
  // A right triangle of 120 x 80 pixels, that is units, on the top face.
  const int cx = s.g.x + kViewX + kViewW / 2, cy = s.g.y + kViewY + (kViewH - 70) / 2 + 30;
  const int picks[3][2] = {{cx - 60, cy - 40}, {cx + 60, cy - 40}, {cx + 60, cy + 40}};
  for (const auto& p : picks) {
    ASSERT_TRUE(app.click(p[0], p[1]));
    bq_test::waitScreenSettled(s.g.x + kViewX, s.g.y + kViewY, kViewW, kViewH);
  }
  s.create();
  Screenshot shot;
  bq_test::waitScreen(app, "run_zone_made.png", shot,
                      [&](const Screenshot& x) { return bluePixels(x, s.g, s.e.x + s.e.w) > 120 * 80 / 2 * 8 / 10; });
  ASSERT_GT(bluePixels(shot, s.g, s.e.x + s.e.w), 120 * 80 / 2 * 8 / 10) << "the zone is not drawn";

  // The analyses manager: Sky opening (third analysis), the scene, the zone,
  // Add; then the new computation's row and Execute.
  ASSERT_TRUE(app.key(s.win, "ctrl+a"));
  std::string manager = app.waitWindow("^Analyses$", 5);
  ASSERT_FALSE(manager.empty());
  bq_test::WindowGeometry m = bq_test::waitSettled(manager);
  ASSERT_TRUE(m.valid());
  auto row = [](int top, int r) { return top + 1 + 14 * r + 7; };
  ASSERT_TRUE(app.click(m.x + 30, m.y + row(15, 2)));
  ASSERT_TRUE(app.click(m.x + 150, m.y + row(15, 0)));
  ASSERT_TRUE(app.click(m.x + 280, m.y + row(15, 0)));
  app.screenshot("run_manager_picked.png");
  ASSERT_TRUE(app.click(m.x + 190, m.y + 128));  // Add
  ASSERT_TRUE(app.click(m.x + 60, m.y + row(165, 0)));
  app.screenshot("run_manager_added.png");
  ASSERT_TRUE(app.click(m.x + m.w - 90 + 35, m.y + m.h - 41 + 18));  // Execute
  std::string file;
  ASSERT_TRUE(bq_test::waitFor([&] { return !(file = resultsFile(app.dir())).empty(); }, 10))
      << "no results file";
  // The run ends: the manager marks the computation complete, the count
  // line holds the number of records written and the file no longer grows.
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 0, 180));
  Stored done;
  ASSERT_TRUE(runEnded(file, &done, 180)) << done.count << " " << done.records;
  Screenshot before = app.screenshot("run_done.png");
  // A point per unit of the zone's plane: about the triangle's 4800 units.
  EXPECT_NEAR(done.count, 120 * 80 / 2, 120 * 80 / 2 / 4);
  // On the roof of the only volume every point sees the whole sky: 100 %.
  const std::string bytes = bq_test::readFile(file);
  const size_t first = bytes.find("\n<TheResults>\n") + 14 + 9;
  int open = 0;
  for (int i = 0; i < done.count; i++) {
    float v;
    std::memcpy(&v, bytes.data() + first + 4 * i, 4);
    open += std::fabs(v - 100.0f) < 0.5f;
  }
  EXPECT_EQ(open, done.count);

  // The results window from a double click on the row; Draw shows values.
  // The manager shows the ended run first.
  ASSERT_TRUE(bq_test::waitSettled(manager).valid());
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(m.x + 60) + " " + std::to_string(m.y + 173) +
                    " click --repeat 2 --delay 80 1")
                       .c_str()),
            0);
  std::string results = app.waitWindow("^Sky opening, box, ", 5);
  ASSERT_FALSE(results.empty()) << "no results window";
  bq_test::WindowGeometry r = app.geometry(results);
  ASSERT_TRUE(app.click(r.x + r.w - 50, r.y + r.h - 20));
  // The legend in the view's upper left corner, left of the results window:
  // the colour of 100 % (blue in the gradient), absent before Draw.
  const int lx = s.g.x + kViewX, ly = s.g.y + kViewY + 40;
  ASSERT_LT(lx + 100, r.x);
  auto legendBlue = [&](const Screenshot& shot) { return shot.count(lx, ly, 100, 60, {0, 0, 255}, 40); };
  Screenshot drawn;
  bq_test::waitScreen(app, "run_results.png", drawn, [&](const Screenshot& x) {
    return hues(x, s.g.x + kViewX, s.g.y + kViewY, kViewW, kViewH) >= 3 && legendBlue(x) > 150;
  });
  EXPECT_GE(hues(drawn, s.g.x + kViewX, s.g.y + kViewY, kViewW, kViewH), 3) << "no coloured zone and legend";
  EXPECT_EQ(legendBlue(before), 0);
  EXPECT_GT(legendBlue(drawn), 150) << "no legend drawn";
}

// The number of faces of a saved scene file.
int faceCount(const std::string& path) {
  const std::string text = bq_test::readFile(path);
  const size_t at = text.find("\nFACES\n");
  if (at == std::string::npos) return -1;
  return atoi(text.c_str() + at + 7);
}

// Faces marked vegetal in the scene file's face properties.
int vegetalFaces(const std::string& path) {
  const std::string text = bq_test::readFile(path);
  const size_t at = text.find("FACES-PROPS\n");
  if (at == std::string::npos) return -1;
  std::istringstream in(text.substr(at + 12));
  int fields = 0, n = 0, vegetal = 0;
  in >> fields >> n;
  for (int i = 0; i < n && in; i++) {
    std::vector<float> row(11);
    for (float& v : row) in >> v;
    vegetal += row[1] != 0;
  }
  return vegetal;
}

TEST(AppElementRuns, AnExtrudedSurfaceAndTreesAddTheirFacesToTheSavedScene) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  AppRun& app = s.app;
  // A closed square outline 50 units wide above the box, raised by the
  // default 10 units: four walls and two caps.
  s.chooseKind("Down Down Down");  // Points -> Extruded surface
  app.screenshot("extruded_kind.png");
  s.typePoints("40 40 60 90 40 60 90 90 60 40 90 60");
  s.create();
  app.screenshot("extruded_made.png");
  // Two trees of the default form, a double cone of 2 + 18 faces a crown
  // (and 4 trunk faces): 22 each.
  s.chooseKind("Down");  // -> Tree(s)
  app.screenshot("trees_kind.png");
  s.typePoints("200 100 50 250 100 50");
  s.create();
  app.screenshot("trees_made.png");

  // Quit: the changed scene is saved under a new name.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(s.win, "ctrl+q"));
  ASSERT_TRUE(bq_test::answerWithReturn(app, known)) << "no question about the changed scene";
  ASSERT_NO_FATAL_FAILURE(bq_test::chooseFile(app, known, "grown.urb", 7));  // in place of "box.urb"
  const std::string saved = app.dir() + "grown.urb";
  ASSERT_TRUE(bq_test::waitFor([&] { return faceCount(saved) > 0 && vegetalFaces(saved) >= 0; }, 5))
      << bq_test::readFile(saved);
  std::string more = app.waitNewWindow(known, 2);
  if (!more.empty()) {
    const bq_test::WindowGeometry m = bq_test::waitSettled(more);
    ASSERT_TRUE(m.valid());
    ASSERT_TRUE(bq_test::clickMessageButton(app, m, 1));
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();

  // The box's 6, the extrusion's 4 + 2, the trees' 2 x 22.
  EXPECT_EQ(faceCount(saved), 6 + 6 + 2 * 22);
  // The crowns' faces are vegetal, the trunks and the rest not.
  EXPECT_EQ(vegetalFaces(saved), 2 * 18);
}

}  // namespace
