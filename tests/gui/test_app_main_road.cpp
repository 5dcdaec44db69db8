// The whole main road as a person takes it, through the X server: a street
// canyon opened from a workspace with points, a polyline and a zone and a
// computation of each analysis on each (view lengths among them, which the
// program leaves out), a volume and trees modelled into the scene with the
// element editor, a face picked for visibility, every computation run to the
// end from the analyses manager; the workspace saved with the scene under
// new names, the program quit and started again on the workspace: every
// computation is complete again with the very values it had, the modelled
// volumes are there; then the scene changes and the earlier results are no
// longer shown as current.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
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

// Two blocks 35 x 100 x 20 on either side of a street 10 wide, on a ground
// 300 x 200. The street runs north along x = 150, from y = 50 to 150.
const char* kCanyon =
    "RERIV-SECTION\nPOINTS\n20\n"
    "0 0 0 0\n1 300 0 0\n2 300 200 0\n3 0 200 0\n"
    "4 110 50 0\n5 145 50 0\n6 145 150 0\n7 110 150 0\n"
    "8 110 50 20\n9 145 50 20\n10 145 150 20\n11 110 150 20\n"
    "12 155 50 0\n13 190 50 0\n14 190 150 0\n15 155 150 0\n"
    "16 155 50 20\n17 190 50 20\n18 190 150 20\n19 155 150 20\n"
    "FACES\n11\n"
    "0 4 0 1 2 3\n"
    "1 4 8 9 10 11\n2 4 4 5 9 8\n3 4 5 6 10 9\n4 4 6 7 11 10\n5 4 7 4 8 11\n"
    "6 4 16 17 18 19\n7 4 12 13 17 16\n8 4 13 14 18 17\n9 4 14 15 19 18\n10 4 15 12 16 19\n";
constexpr int kCanyonFaces = 11;
constexpr float kCanyonBlocks[2][6] = {{110, 145, 50, 150, 0, 20}, {155, 190, 50, 150, 0, 20}};
// The volume typed into the editor: a square 20 x 20 on the ground west of
// the canyon, extruded by the editor's default height of 10, north of the
// third point. Four walls and two caps.
constexpr float kVolume[6] = {30, 50, 110, 130, 0, 10};
constexpr int kVolumeFaces = 6;
// Two trees of the default form (22 faces each) east of the canyon, in the zone.
constexpr int kTreeFaces = 22;

// The points: the middle of the street, near its south end, and the open
// ground before the volume. The polyline runs along the street, the zone
// lies over the ground east of the canyon.
const float kPoints[3][3] = {{150, 100, 1.5f}, {150, 60, 1.5f}, {40, 100, 1.5f}};
// Polyline from y 55 to 145 at a step of 15: 90 / 15 + 1 points. Zone 90 x
// 120 at a step of 30: (90 / 30 + 1) x (120 / 30 + 1) grid points.
constexpr int kPolylinePoints = 90 / 15 + 1;
constexpr int kZonePoints = (90 / 30 + 1) * (120 / 30 + 1);

// The workspace of the first session: the scene, the elements, June 15 and
// one computation of every analysis on every element, in the order
// analysis by analysis, element by element. "VL" (view lengths) is written
// as any other analysis; the program does not compute it and leaves it out.
std::string workspace(const std::string& scene) {
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  s += "\n<model file=\"" + scene + "\"/>";
  s += "\n<element name=\"P\" type=\"points\" step=\"1\" orientation=\"0 0 1\" points=\"150 100 1.5 150 60 1.5 40 100 1.5\"/>";
  s += "\n<element name=\"L\" type=\"polyline\" step=\"15\" orientation=\"0 0 1\" points=\"150 55 1.5 150 145 1.5\"/>";
  s += "\n<element name=\"Z\" type=\"zone\" step=\"30\" orientation=\"0 0 1\" "
       "points=\"200 40 0.5 290 40 0.5 290 160 0.5 200 160 0.5\"/>";
  s += "\n<solday month=\"6\" day=\"15\" selected=\"1\"/>";
  for (const char* a : {"SO", "VL", "VS", "SA", "CE"})
    for (int e = 0; e < 3; e++)
      s += "\n<analysis type=\"" + std::string(a) + "\" model=\"0\" element=\"" + std::to_string(e) + "\"/>";
  return s + "\n</bqw>\n";
}

// The computations as the manager lists them, with the results file each
// writes (scene name, analysis, element kind, element name) and its point count.
struct Computation {
  const char* acronym;
  int kind;
  const char* element;
  int points;
};
const std::vector<Computation> kComputations = {
    {"SO", 130, "P", 3}, {"SO", 131, "L", kPolylinePoints}, {"SO", 132, "Z", kZonePoints},
    {"VS", 130, "P", 3}, {"VS", 131, "L", kPolylinePoints}, {"VS", 132, "Z", kZonePoints},
    {"SA", 130, "P", 3}, {"SA", 131, "L", kPolylinePoints}, {"SA", 132, "Z", kZonePoints},
    {"CE", 130, "P", 3}, {"CE", 131, "L", kPolylinePoints}, {"CE", 132, "Z", kZonePoints},
};

std::string resultsName(const std::string& scene, const Computation& c) {
  return scene + "_" + c.acronym + "_" + std::to_string(c.kind) + "_" + c.element + ".trf";
}

// What a results file holds from its count line on: the count and the
// records, the values themselves.
std::string values(const std::string& bytes) {
  const size_t tag = bytes.find("\n<TheResults>\n");
  return tag == std::string::npos ? std::string() : bytes.substr(tag + 14);
}

std::vector<float> records(const std::string& bytes) {
  const std::string v = values(bytes);
  std::vector<float> out(v.size() > 9 ? (v.size() - 9) / 4 : 0);
  if (!out.empty()) std::memcpy(out.data(), v.data() + 9, out.size() * 4);
  return out;
}

// ---- Sky opening worked out independently: rays cast over the sky ----

// Whether the ray from p along d (upwards) meets the box {x0, x1, y0, y1, z0, z1}.
bool meets(const double p[3], const double d[3], const float box[6]) {
  double near = 0, far = 1e30;
  for (int a = 0; a < 3; a++) {
    const double lo = box[2 * a], hi = box[2 * a + 1];
    if (std::fabs(d[a]) < 1e-12) {
      if (p[a] < lo || p[a] > hi) return false;
      continue;
    }
    double t1 = (lo - p[a]) / d[a], t2 = (hi - p[a]) / d[a];
    if (t1 > t2) std::swap(t1, t2);
    near = std::max(near, t1);
    far = std::min(far, t2);
    if (near > far) return false;
  }
  return true;
}

// The share in per cent of the sky hemisphere's solid angle that no box
// hides from the eye: directions spread evenly over the hemisphere (the
// height of a direction is uniform in solid angle). The program looks from
// eye height, 1.6 above the element's point.
double skyOpening(const float point[3], const std::vector<const float*>& boxes) {
  const double eye[3] = {point[0], point[1], point[2] + 1.6};
  const int heights = 300, turns = 600;
  long open = 0;
  for (int i = 0; i < heights; i++) {
    const double z = (i + 0.5) / heights, r = std::sqrt(1 - z * z);
    for (int j = 0; j < turns; j++) {
      const double a = 2 * M_PI * (j + 0.5) / turns;
      const double d[3] = {r * std::cos(a), r * std::sin(a), z};
      bool hidden = false;
      for (const float* b : boxes) hidden = hidden || meets(eye, d, b);
      open += hidden ? 0 : 1;
    }
  }
  return 100.0 * open / (static_cast<double>(heights) * turns);
}

// ---- What the windows show ----

// The analyses manager's computations list starts 165 below its top; rows
// are 14 high, each with its state mark at the left.
constexpr int kListY = 165, kRowH = 14;
int rowY(const WindowGeometry& m, int row) { return m.y + kListY + 8 + kRowH * row; }

enum class Mark { none, toDo, done, other };

// The state mark of a row, read from the middle of the row's mark: the
// green tick of a complete computation, the white dial of one to do.
Mark markOf(const Screenshot& shot, const WindowGeometry& m, int row) {
  const int y0 = m.y + kListY + 1 + kRowH * row + 4;
  int green = 0, white = 0, other = 0;
  for (int y = y0; y < y0 + 7; y++)
    for (int x = m.x + 4; x < m.x + 20; x++) {
      const Rgb8 p = shot.at(x, y);
      if (p.g > p.r + 60 && p.g > p.b + 60)
        green++;
      else if (p.r > 245 && p.g > 245 && p.b > 245)
        white++;
      else if (std::abs(p.r - p.g) > 40 || std::abs(p.g - p.b) > 40)
        other++;
    }
  if (green > 20) return Mark::done;
  if (white > 20 && green == 0) return Mark::toDo;
  if (other > 20) return Mark::other;
  return Mark::none;
}

// The marks of the first `rows` rows and of the row after them.
std::vector<Mark> marks(const Screenshot& shot, const WindowGeometry& m, int rows) {
  std::vector<Mark> out;
  for (int r = 0; r <= rows; r++) out.push_back(markOf(shot, m, r));
  return out;
}

std::vector<Mark> expected(int rows, Mark each) {
  std::vector<Mark> out(rows, each);
  out.push_back(Mark::none);
  return out;
}

// Dark pixels on the outline of the volume seen from above (the view shows
// the scene from above, centred, one pixel a unit, north up).
int volumeOutline(const Screenshot& shot, int cx, int cy) {
  const int x0 = cx + static_cast<int>(kVolume[0]) - 150, x1 = cx + static_cast<int>(kVolume[1]) - 150;
  const int y0 = cy - (static_cast<int>(kVolume[3]) - 100), y1 = cy - (static_cast<int>(kVolume[2]) - 100);
  int n = 0;
  for (int y = y0 - 1; y <= y1 + 1; y++)
    for (int x = x0 - 1; x <= x1 + 1; x++) {
      const bool edge = x <= x0 + 1 || x >= x1 - 1 || y <= y0 + 1 || y >= y1 - 1;
      const Rgb8 p = shot.at(x, y);
      n += edge && p.r < 90 && p.g < 90 && p.b < 90;
    }
  return n;
}

// Dark pixels around the place of a tree seen from above, at (x, y) of the scene.
int treeMark(const Screenshot& shot, int cx, int cy, int x, int y) {
  int n = 0;
  for (int j = -4; j <= 4; j++)
    for (int i = -4; i <= 4; i++) {
      const Rgb8 p = shot.at(cx + x - 150 + i, cy - (y - 100) + j);
      n += p.r < 90 && p.g < 90 && p.b < 90;
    }
  return n;
}

// The program on the road: its main window, the view's middle, and the
// analyses manager moved beside the main window and made tall enough for
// every row.
struct Road {
  AppRun& app;
  std::string win, manager;
  WindowGeometry g, m;
  int cx = 0, cy = 0;

  explicit Road(AppRun& a) : app(a) {}
  void start(const std::string& file, const std::string& title) {
    ASSERT_TRUE(bq_test::startWithFltkChooser(app, {file}));
    win = app.waitWindow("^Brisquel : " + title + "$", 20);
    ASSERT_FALSE(win.empty()) << app.output();
    // A window manager may centre the main window; at the screen's left edge
    // it leaves room for the manager beside it on a 1280-pixel screen.
    ASSERT_TRUE(bq_test::xdotool("windowmove " + win + " 0 " + std::to_string(app.geometry(win).y)));
    ASSERT_TRUE(bq_test::waitFor([&] { return app.geometry(win).x <= 10; }, 10));
    g = app.geometry(win);
    ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();
    cx = g.x + kViewX + kViewW / 2;
    cy = g.y + kViewY + kViewH / 2;
  }
  void openManager() {
    ASSERT_TRUE(app.key(win, "ctrl+a"));
    manager = app.waitWindow("^Analyses$", 10);
    ASSERT_FALSE(manager.empty()) << app.output();
    const int x = g.x + g.w + 20, y = g.y + 30, w = 400, h = 440;
    ASSERT_TRUE(bq_test::xdotool("windowmove " + manager + " " + std::to_string(x) + " " + std::to_string(y)));
    ASSERT_TRUE(bq_test::xdotool("windowsize " + manager + " " + std::to_string(w) + " " + std::to_string(h)));
    ASSERT_TRUE(bq_test::waitFor(
        [&] {
          m = app.geometry(manager);
          return m.x == x && m.y == y && m.w == w && m.h == h;
        },
        10));
  }
  // Waits until the rows show the marks; the last screenshot in `shot`.
  bool waitMarks(const std::vector<Mark>& want, Screenshot* shot, const std::string& name, double timeout) {
    return bq_test::waitFor(
        [&] {
          *shot = app.screenshot(name);
          return marks(*shot, m, static_cast<int>(want.size()) - 1) == want;
        },
        timeout);
  }
  void execute() { ASSERT_TRUE(app.click(m.x + m.w - 90 + 35, m.y + m.h - 41 + 18)); }
  // Every row selected: a click on the first, Ctrl and a click on each other.
  void selectRows(int rows) {
    ASSERT_TRUE(app.click(m.x + 60, rowY(m, 0)));
    ASSERT_TRUE(bq_test::xdotool("keydown ctrl"));
    for (int r = 1; r < rows; r++) ASSERT_TRUE(app.click(m.x + 60, rowY(m, r)));
    ASSERT_TRUE(bq_test::xdotool("keyup ctrl"));
  }
  void doubleClickRow(int row) {
    ASSERT_TRUE(bq_test::xdotool("mousemove --sync " + std::to_string(m.x + 60) + " " +
                                 std::to_string(rowY(m, row)) + " click --repeat 2 --delay 80 1"));
  }
  // The results files of the folder, by name.
  std::map<std::string, std::string> results(const std::string& scene) {
    std::map<std::string, std::string> out;
    for (const Computation& c : kComputations) {
      const std::string name = resultsName(scene, c);
      out[name] = bq_test::readFile(app.dir() + "bq_temp/" + name);
    }
    return out;
  }
};

bool shown(AppRun& app, const std::string& id) {
  const std::vector<std::string> all = app.visibleWindows();
  return std::find(all.begin(), all.end(), id) != all.end();
}

int faceCount(const std::string& path) {
  const std::string text = bq_test::readFile(path);
  const size_t at = text.find("\nFACES\n");
  return at == std::string::npos ? -1 : atoi(text.c_str() + at + 7);
}

TEST(AppMainRoad, EveryResultComesBackCompleteAndTheSameUntilTheSceneChanges) {
  AppRun app;
  const std::string site = app.dir() + "site/";
  ASSERT_EQ(mkdir(site.c_str(), 0755), 0);
  ASSERT_TRUE(bq_test::writeFile(site + "canyon.urb", kCanyon));
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "road.bqw", workspace(site + "canyon.urb")));
  const int rows = static_cast<int>(kComputations.size());

  // ---- The first session ----
  Road first(app);
  ASSERT_NO_FATAL_FAILURE(first.start(app.dir() + "road.bqw", "road.bqw"));
  Screenshot shot = app.screenshot("road_opened.png");
  EXPECT_LT(volumeOutline(shot, first.cx, first.cy), 5);
  ASSERT_NO_FATAL_FAILURE(first.openManager());
  // Twelve computations to do, view lengths not among them.
  EXPECT_TRUE(first.waitMarks(expected(rows, Mark::toDo), &shot, "road_manager.png", 10))
      << "the workspace's computations are not all listed as to do, or view lengths is";

  // The volume and the trees, typed into the element editor.
  std::string editor = bq_test::openElementEditor(app, first.win);
  ASSERT_FALSE(editor.empty()) << app.output();
  WindowGeometry e = app.geometry(editor);
  ASSERT_NO_FATAL_FAILURE(bq_test::createInEditor(app, e, 3, "30 110 0 50 110 0 50 130 0 30 130 0"));
  ASSERT_NO_FATAL_FAILURE(bq_test::createInEditor(app, e, 1, "230 90 0 260 90 0"));
  ASSERT_TRUE(app.key(editor, "Escape"));
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("road_modelled.png");
        return volumeOutline(shot, first.cx, first.cy) > 60 && treeMark(shot, first.cx, first.cy, 230, 90) > 3 &&
               treeMark(shot, first.cx, first.cy, 260, 90) > 3;
      },
      10))
      << "the volume or the trees are not drawn";

  // Visibility counts the faces picked: the ground, clicked west of the canyon.
  ASSERT_TRUE(app.click(first.cx - 70, first.cy + 40));
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("road_ground_picked.png");
        return shot.count(first.g.x + kViewX, first.g.y + kViewY, kViewW, kViewH, {255, 0, 0}, 40) > 600;
      },
      10))
      << "the ground is not shown picked";

  // Every computation run to the end from the manager.
  ASSERT_NO_FATAL_FAILURE(first.selectRows(rows));
  ASSERT_NO_FATAL_FAILURE(first.execute());
  ASSERT_TRUE(first.waitMarks(expected(rows, Mark::done), &shot, "road_computed.png", 300))
      << "not every computation completes";
  std::map<std::string, std::string> computed = first.results("canyon");
  for (const Computation& c : kComputations) {
    const std::string& bytes = computed[resultsName("canyon", c)];
    const bq_test::Stored s = bq_test::stored(bytes);
    EXPECT_EQ(s.count, c.points) << resultsName("canyon", c);
    // A float a point for sky opening, two for visibility.
    const std::string a = c.acronym;
    if (a == "SO" || a == "VS") {
      EXPECT_EQ(s.records, (a == "SO" ? 1u : 2u) * c.points) << resultsName("canyon", c);
    }
  }
  // The sky openings of the points are those of the canyon with the volume.
  const std::vector<float> sky = records(computed[resultsName("canyon", kComputations[0])]);
  ASSERT_EQ(sky.size(), 3u);
  const std::vector<const float*> boxes = {kCanyonBlocks[0], kCanyonBlocks[1], kVolume};
  for (int i = 0; i < 3; i++) EXPECT_NEAR(sky[i], skyOpening(kPoints[i], boxes), 1.0) << "point " << i;
  // Along the street the polyline's values mirror about its middle, which
  // is the first point.
  const std::vector<float> street = records(computed[resultsName("canyon", kComputations[1])]);
  ASSERT_EQ(street.size(), static_cast<size_t>(kPolylinePoints));
  for (int i = 0; i < kPolylinePoints / 2; i++) EXPECT_NEAR(street[i], street[kPolylinePoints - 1 - i], 0.3) << i;
  EXPECT_NEAR(street[kPolylinePoints / 2], sky[0], 0.01);

  // Ctrl+S: the changed scene first, saved beside it under a new name, then
  // the workspace under a new name.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(first.win, "ctrl+s"));
  ASSERT_TRUE(bq_test::answerWithReturn(app, known)) << "no question about the changed scene";
  ASSERT_NO_FATAL_FAILURE(bq_test::chooseFile(app, known, "canyon2.urb", strlen("canyon.urb")));
  ASSERT_NO_FATAL_FAILURE(bq_test::chooseFile(app, known, "road2.bqw", strlen("road.bqw")));
  ASSERT_TRUE(bq_test::waitFor([&] { return app.windowName(first.win) == "Brisquel : road2.bqw"; }, 10))
      << app.output();
  EXPECT_EQ(faceCount(site + "canyon2.urb"), kCanyonFaces + kVolumeFaces + 2 * kTreeFaces);
  EXPECT_NE(bq_test::readFile(app.dir() + "road2.bqw").find("<model file=\"" + site + "canyon2.urb\""),
            std::string::npos);
  // Nothing left unsaved: Ctrl+Q quits at once.
  ASSERT_TRUE(app.key(first.win, "ctrl+q"));
  ASSERT_EQ(app.waitExit(15), 0) << app.output();
  const std::map<std::string, std::string> saved = first.results("canyon2");

  // ---- Started again on the workspace ----
  Road second(app);
  ASSERT_NO_FATAL_FAILURE(second.start(app.dir() + "road2.bqw", "road2.bqw"));
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("road_reopened.png");
        return volumeOutline(shot, second.cx, second.cy) > 60 && treeMark(shot, second.cx, second.cy, 230, 90) > 3 &&
               treeMark(shot, second.cx, second.cy, 260, 90) > 3;
      },
      10))
      << "the volume or the trees are lost";
  ASSERT_NO_FATAL_FAILURE(second.openManager());
  EXPECT_TRUE(second.waitMarks(expected(rows, Mark::done), &shot, "road_reopened_manager.png", 10))
      << "not every computation comes back complete";
  // Every value as computed, in the files of the saved scene.
  for (const Computation& c : kComputations) {
    const std::string before = computed[resultsName("canyon", c)], after = saved.at(resultsName("canyon2", c));
    EXPECT_FALSE(after.empty()) << resultsName("canyon2", c);
    EXPECT_TRUE(values(after) == values(before)) << resultsName("canyon2", c) << ": other values";
  }
  // The zone's sky opening opens in the results window and is drawn.
  ASSERT_NO_FATAL_FAILURE(second.doubleClickRow(2));
  const std::string window = app.waitWindow("^Sky opening, canyon2, ", 10);
  ASSERT_FALSE(window.empty()) << "the complete computation does not open";
  const WindowGeometry r = app.geometry(window);
  ASSERT_TRUE(app.click(r.x + r.w - 50, r.y + r.h - 20));
  // The legend, drawn last at the view's upper left, begins with the red
  // of the highest values.
  auto legendRed = [&](const Screenshot& s) {
    return s.count(second.g.x + kViewX, second.g.y + kViewY, 110, 260, {255, 0, 0}, 40);
  };
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("road_reopened_results.png");
        return bq_test::hues(shot, second.g.x + kViewX, second.g.y + kViewY, kViewW, kViewH) >= 3 &&
               legendRed(shot) > 100;
      },
      10))
      << "no coloured zone and legend";
  ASSERT_TRUE(app.key(window, "Escape"));
  // The scene shown again, from a double click on its row in the scene
  // list: the legend's red goes.
  ASSERT_TRUE(bq_test::xdotool("mousemove --sync " + std::to_string(second.g.x + 58) + " " +
                               std::to_string(second.g.y + 100) + " click --repeat 2 --delay 80 1"));
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("road_scene_again.png");
        return legendRed(shot) == 0;
      },
      10))
      << "the scene is not shown again";

  // The scene changes: one more tree. No earlier result is shown as current
  // any more, and none can be viewed; the files stay as they were.
  editor = bq_test::openElementEditor(app, second.win);
  ASSERT_FALSE(editor.empty()) << app.output();
  e = app.geometry(editor);
  ASSERT_NO_FATAL_FAILURE(bq_test::createInEditor(app, e, 4, "100 170 0"));
  ASSERT_TRUE(app.key(editor, "Escape"));
  EXPECT_TRUE(second.waitMarks(expected(rows, Mark::toDo), &shot, "road_changed.png", 10))
      << "results of the scene before the change are still shown as complete";
  known = app.visibleWindows();
  ASSERT_NO_FATAL_FAILURE(second.doubleClickRow(2));
  EXPECT_TRUE(bq_test::answerWithReturn(app, known)) << "results of the changed scene were shown";
  EXPECT_TRUE(second.results("canyon2") == saved) << "the results files changed";

  // Quit without saving: NO to each question.
  known = app.visibleWindows();
  ASSERT_TRUE(app.key(second.win, "ctrl+q"));
  for (int i = 0; i < 3 && app.waitExit(1.0) == -1; i++) {
    const std::string question = app.waitNewWindow(known, 5.0);
    if (question.empty()) continue;
    app.screenshot("road_quit_question.png");
    ASSERT_TRUE(bq_test::clickMessageButton(app, app.geometry(question), 1));
    ASSERT_TRUE(bq_test::waitFor([&] { return !shown(app, question); }, 5));
  }
  EXPECT_EQ(app.waitExit(15), 0) << app.output();
}

}  // namespace
