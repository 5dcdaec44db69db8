// The view around results and runs, as a person meets it, through the X
// server: results drawn, then the scene changed behind them (a model
// appended, the scene turned, faces deleted with the Delete key) — the
// program lives, the results go and the user is told once; solar results
// ended by a site or a solar day changed in the settings; and a city's
// buildings drawn the same before and after each run of every analysis.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Screenshot;
using bq_test::WindowGeometry;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

// A city in the urban-model format: a ground 240 x 240 and three by three
// blocks 40 x 40, 20 to 40 high, streets 40 wide between them. With
// `colour`, the blocks' faces are brick red, the ground keeps its grey.
std::string boxCity(bool colour) {
  std::vector<std::string> points, faces;
  auto point = [&](int x, int y, int z) {
    points.push_back(std::to_string(points.size()) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                     std::to_string(z));
    return static_cast<int>(points.size() - 1);
  };
  auto face = [&](std::vector<int> p) {
    std::string f = std::to_string(faces.size()) + " " + std::to_string(p.size());
    for (int i : p) f += " " + std::to_string(i);
    faces.push_back(f);
  };
  face({point(0, 0, 0), point(240, 0, 0), point(240, 240, 0), point(0, 240, 0)});
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      const int x0 = 20 + 80 * i, y0 = 20 + 80 * j, h = 20 + 10 * ((i + j) % 3);
      const int b[4] = {point(x0, y0, 0), point(x0 + 40, y0, 0), point(x0 + 40, y0 + 40, 0), point(x0, y0 + 40, 0)};
      const int t[4] = {point(x0, y0, h), point(x0 + 40, y0, h), point(x0 + 40, y0 + 40, h), point(x0, y0 + 40, h)};
      face({t[0], t[1], t[2], t[3]});
      for (int k = 0; k < 4; k++) face({b[k], b[(k + 1) % 4], t[(k + 1) % 4], t[k]});
    }
  std::string s = "RERIV-SECTION\nPOINTS\n" + std::to_string(points.size()) + "\n";
  for (const std::string& p : points) s += p + "\n";
  s += "FACES\n" + std::to_string(faces.size()) + "\n";
  for (const std::string& f : faces) s += f + "\n";
  if (colour) {
    // Per face: identifier, vegetal, opacity, diffusion, albedo, emissivity,
    // surface temperature, red, green, blue.
    s += "FACES-PROPS\n7 " + std::to_string(faces.size() - 1) + "\n";
    for (size_t f = 1; f < faces.size(); f++) s += std::to_string(f) + " 0 1 0 0.2 0.9 20 0.9 0.2 0.1\n";
  }
  return s;
}

// A workspace of the city (execute "1": a script, which runs its
// computations when opened): an element and the computations of the
// analyses on it, in that order, with June 15 selected.
std::string workspace(const std::string& scene, const std::string& element, const std::vector<const char*>& analyses,
                      bool execute) {
  std::string s = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"" +
                  std::string(execute ? "1" : "0") + "\">";
  s += "\n<model file=\"" + scene + "\"/>\n" + element;
  s += "\n<solday month=\"6\" day=\"15\" selected=\"1\"/>";
  for (const char* a : analyses) s += "\n<analysis type=\"" + std::string(a) + "\" model=\"0\" element=\"0\"/>";
  return s + "\n</bqw>\n";
}

// The top bar's tools menu button.
constexpr int kToolsX = 255, kToolsY = 22;

bool shown(AppRun& app, const std::string& id) {
  const std::vector<std::string> all = app.visibleWindows();
  return std::find(all.begin(), all.end(), id) != all.end();
}

// Quits with Ctrl+Q, answering each save question with the same button,
// and expects the program to end well.
void quitAnsweringEach(AppRun& app, const std::string& win) {
  const std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  for (int i = 0; i < 4 && app.waitExit(1.0) == -1; i++) {
    const std::string question = app.waitNewWindow(known, 3.0);
    if (question.empty()) continue;
    bq_test::clickMessageButton(app, bq_test::waitSettled(question), 1);
    bq_test::waitFor([&] { return !shown(app, question); }, 5);
  }
  EXPECT_EQ(app.waitExit(15), 0) << app.output();
}

// Moves a window of the program off the view (no window manager here: the
// server moves it) and waits until it stands there.
WindowGeometry moveAside(const std::string& id, int x, int y) {
  bq_test::xdotool("windowmove " + id + " " + std::to_string(x) + " " + std::to_string(y));
  return bq_test::waitSettled(id);
}

// Pixels of the view with dark outlines: the scene drawn in wire.
int outlinePixels(const Screenshot& s, const WindowGeometry& g) {
  int n = 0;
  for (int y = g.y + kViewY; y < g.y + kViewY + kViewH - 60; y++)
    for (int x = g.x + kViewX; x < g.x + kViewX + kViewW; x++) {
      const bq_test::Rgb8 p = s.at(x, y);
      n += p.r < 60 && p.g < 60 && p.b < 60;
    }
  return n;
}

// Shows the script's scene from a double click on its row in the scene list
// (a script shows none): the view's colours once it draws the scene's
// outlines, or -1.
int showListedScene(AppRun& app, const WindowGeometry& g, const std::string& name) {
  if (!bq_test::xdotool("mousemove --sync " + std::to_string(g.x + 58) + " " + std::to_string(g.y + 100) +
                        " click --repeat 2 --delay 80 1"))
    return -1;
  Screenshot shot;
  if (!bq_test::waitScreen(app, name, shot, [&](const Screenshot& s) { return outlinePixels(s, g) > 500; }))
    return -1;
  return bq_test::hues(shot, g.x + kViewX, g.y + kViewY, kViewW, kViewH);
}

// Opens the results window of the manager's first row (a double click on
// it), its title beginning with `title`, moves it aside and presses Draw,
// until the view shows at least three colours more than `bare` (the
// screenshot in `shot`): the results window, or empty when a step failed.
std::string drawFirstRow(AppRun& app, const WindowGeometry& g, const WindowGeometry& m, const std::string& title,
                         int bare, const std::string& name, Screenshot* shot) {
  if (!bq_test::xdotool("mousemove --sync " + std::to_string(m.x + 60) + " " + std::to_string(m.y + 173) +
                        " click --repeat 2 --delay 80 1"))
    return "";
  const std::string results = app.waitWindow("^" + title, 10);
  if (results.empty()) return "";
  const WindowGeometry r = moveAside(results, 800, 440);
  if (!r.valid() || !app.click(r.x + r.w - 50, r.y + r.h - 20)) return "";
  const bool drawn = bq_test::waitScreen(app, name, *shot, [&](const Screenshot& s) {
    return bq_test::hues(s, g.x + kViewX, g.y + kViewY, kViewW, kViewH) >= bare + 3;
  });
  return drawn ? results : "";
}

// The next message window not in `known`, waiting up to `timeout` seconds;
// tooltips (a line or two high) that show meanwhile are passed over.
std::string waitMessage(AppRun& app, std::vector<std::string> known, double timeout) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() < end) {
    const std::string id = app.waitNewWindow(known, 1.0);
    if (id.empty()) continue;
    const WindowGeometry w = bq_test::waitSettled(id);
    if (w.valid() && w.h >= 100) return id;
    known.push_back(id);
  }
  return "";
}

struct Change {
  const char* name;
  // Changes the scene shown in the program's main window at `g`; the
  // windows shown just before are `known`, to which it adds those it opens
  // itself and leaves shown.
  std::function<void(AppRun& app, const WindowGeometry& g, std::vector<std::string>& known)> make;
};

// Results drawn, then the scene changed behind them: the program died of
// it (the drawing told the user, which ran the event loop, which drew again
// inside the drawing, without end). Now it lives, the results are no longer
// drawn, the scene is, and one message tells why.
TEST(AppDrawnResults, TheSceneChangedBehindDrawnResultsLeavesTheProgramAliveAndTellsOnce) {
  const std::string obj = "/usr/share/assimp/models/OBJ/box.obj";
  ASSERT_TRUE(bq_test::fileExists(obj)) << "the OBJ test models are not installed";
  const Change changes[] = {
      {"an OBJ model appended from the tools menu",
       [&obj](AppRun& app, const WindowGeometry& g, std::vector<std::string>& known) {
         // Beside the program: its chooser opens in its folder.
         ASSERT_TRUE(bq_test::writeFile(app.dir() + "box.obj", bq_test::readFile(obj)));
         ASSERT_TRUE(app.openMenu(g.x + kToolsX, g.y + kToolsY));
         ASSERT_TRUE(bq_test::xdotool("key --delay 80 Down Return"));
         // The chooser's name field holds the folder: the name follows it.
         const std::string chooser = app.waitNewWindow(known);
         ASSERT_FALSE(chooser.empty()) << "no file chooser";
         known.push_back(chooser);
         ASSERT_TRUE(bq_test::waitSettled(chooser).valid());
         ASSERT_TRUE(app.key(chooser, "End"));
         bq_test::typeText("box.obj");
         app.screenshot("drawn_results_chooser.png");
         ASSERT_TRUE(app.key(chooser, "Return"));
       }},
      {"the scene turned in the transformation dialog",
       [](AppRun& app, const WindowGeometry& g, std::vector<std::string>& known) {
         ASSERT_TRUE(app.openMenu(g.x + kToolsX, g.y + kToolsY));
         ASSERT_TRUE(bq_test::xdotool("key --delay 80 Down Down Return"));
         const std::string dialog = app.waitWindow("^Scene transformation$", 5);
         ASSERT_FALSE(dialog.empty()) << "no transformation dialog";
         known.push_back(dialog);
         const WindowGeometry d = bq_test::waitSettled(dialog);
         ASSERT_TRUE(d.valid());
         ASSERT_TRUE(app.click(d.x + 230, d.y + 19));
         ASSERT_TRUE(app.key(dialog, "ctrl+a"));
         bq_test::typeText("30");
         // The element goes with the scene: no question about leaving it.
         ASSERT_TRUE(app.click(d.x + 20, d.y + 210));
         app.screenshot("drawn_results_transform.png");
         ASSERT_TRUE(app.click(d.x + d.w - 60, d.y + d.h - 18));
       }},
      {"the middle block's roof deleted with the Delete key",
       [](AppRun& app, const WindowGeometry& g, std::vector<std::string>&) {
         const int cx = g.x + kViewX + kViewW / 2, cy = g.y + kViewY + kViewH / 2;
         ASSERT_TRUE(app.click(cx + 3, cy + 2));
         ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
         ASSERT_TRUE(bq_test::xdotool("key Delete"));
       }},
  };
  int index = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::string shotName = "drawn_results_" + std::to_string(index++) + "_";
    AppRun app;
    const std::string scene = app.dir() + "city.urb";
    ASSERT_TRUE(bq_test::writeFile(scene, boxCity(false)));
    // Sky opening on a zone over the whole ground.
    const std::string zone =
        "<element name=\"Z\" type=\"zone\" step=\"20\" orientation=\"0 0 1\" "
        "points=\"2 2 0.5 238 2 0.5 238 238 0.5 2 238 0.5\"/>";
    const std::string script = app.dir() + "city.bqx";
    ASSERT_TRUE(bq_test::writeFile(script, workspace(scene, zone, {"SO"}, true)));
    ASSERT_TRUE(bq_test::startWithFltkChooser(app, {script}));
    const std::string win = app.waitWindow("^Brisquel : ");
    ASSERT_FALSE(win.empty()) << app.output();
    const WindowGeometry g = app.geometry(win);
    std::string manager;
    WindowGeometry m = bq_test::waitScriptManager(app, 1, 60, &manager);
    ASSERT_TRUE(m.valid()) << app.output();
    const int bare = showListedScene(app, g, shotName + "scene.png");
    ASSERT_GE(bare, 0) << "the scene is not shown";
    // The results window from a double click on the row, then Draw.
    Screenshot shot;
    const std::string results = drawFirstRow(app, g, m, "Sky opening, city, ", bare, shotName + "drawn.png", &shot);
    ASSERT_FALSE(results.empty()) << "no coloured zone and legend";

    std::vector<std::string> known = app.visibleWindows();
    ASSERT_NO_FATAL_FAILURE(change.make(app, g, known));
    // One message, the program alive.
    const std::string message = waitMessage(app, known, 15);
    ASSERT_FALSE(message.empty()) << "nothing said; " << (app.running() ? "alive" : "dead") << app.output();
    const WindowGeometry w = bq_test::waitSettled(message);
    ASSERT_TRUE(w.valid());
    app.screenshot(shotName + "message.png");
    EXPECT_TRUE(app.running());
    known.push_back(message);
    ASSERT_TRUE(bq_test::clickMessageButton(app, w, 0));
    ASSERT_TRUE(bq_test::waitFor([&] { return !shown(app, message); }, 5));
    EXPECT_TRUE(waitMessage(app, known, 3).empty()) << "a second message";
    EXPECT_FALSE(shown(app, results)) << "the results window of results that are gone";
    // The scene drawn, without the results.
    ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
    shot = app.screenshot(shotName + "after.png");
    EXPECT_LE(bq_test::hues(shot, g.x + kViewX, g.y + kViewY, kViewW, kViewH), bare) << "the results are drawn";
    EXPECT_GT(outlinePixels(shot, g), 500) << "the scene is not drawn";
    EXPECT_TRUE(app.running());

    // Quit without saving: NO to each question.
    quitAnsweringEach(app, win);
  }
}

// When a file was last written ({-1, -1} when there is none).
using Stamp = std::pair<long, long>;
Stamp stampOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {-1, -1};
  return {static_cast<long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec)};
}

// Brick-red pixels of the view: the city's blocks, lit or in shade.
int blockPixels(const Screenshot& s, const WindowGeometry& g) {
  int n = 0;
  for (int y = g.y + kViewY; y < g.y + kViewY + kViewH; y++)
    for (int x = g.x + kViewX; x < g.x + kViewX + kViewW; x++) {
      const bq_test::Rgb8 p = s.at(x, y);
      n += p.r > p.g + 30 && p.r > p.b + 30;
    }
  return n;
}

// The city's blocks are drawn the same before and after a run of solar
// access, sky opening and comfort, forced or not. A solar access run left
// the view drawing nothing of the city but its elements.
TEST(AppDrawnResults, TheCitysBlocksAreDrawnTheSameAfterEveryRun) {
  AppRun app;
  const std::string scene = app.dir() + "city.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, boxCity(true)));
  // A polyline along the street between the first two rows of blocks.
  const std::string line =
      "<element name=\"L\" type=\"polyline\" step=\"20\" orientation=\"0 0 1\" points=\"10 80 1.5 230 80 1.5\"/>";
  const std::string work = app.dir() + "city.bqw";
  ASSERT_TRUE(bq_test::writeFile(work, workspace(scene, line, {"SA", "SO", "CE"}, false)));
  ASSERT_TRUE(app.start({work}));
  const std::string win = app.waitWindow("^Brisquel : city.bqw");
  ASSERT_FALSE(win.empty()) << app.output();
  const WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();

  // Hidden faces, the city turned and tilted so that the blocks' walls show.
  ASSERT_TRUE(bq_test::xdotool("mousemove " + std::to_string(g.x + kViewX + 100) + " " +
                               std::to_string(g.y + kViewY + 100)));
  std::string keys = "ctrl+shift+h";
  for (int i = 0; i < 10; i++) keys += " ctrl+Right";
  for (int i = 0; i < 12; i++) keys += " ctrl+Up";
  ASSERT_TRUE(app.key(win, keys));
  Screenshot shot;
  ASSERT_TRUE(bq_test::waitScreen(app, "city_before.png", shot,
                                  [&](const Screenshot& s) { return blockPixels(s, g) > 5000; }));
  ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
  shot = app.screenshot("city_before.png");
  const int before = blockPixels(shot, g);
  ASSERT_GT(before, 5000) << "the blocks are not drawn";

  std::string manager;
  for (int i = 0; i < 4 && manager.empty(); i++) {
    ASSERT_TRUE(app.key(win, "ctrl+a"));
    manager = app.waitWindow("^Analyses$", 5);
  }
  ASSERT_FALSE(manager.empty());
  const WindowGeometry m = moveAside(manager, 800, 40);
  ASSERT_TRUE(m.valid());
  ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
  EXPECT_EQ(blockPixels(app.screenshot("city_manager.png"), g), before) << "the manager covers the view";

  const struct {
    const char* name;
    int row;
    bool force;
    const char* acronym;
  } runs[] = {
      {"solar access", 0, false, "SA"}, {"solar access forced", 0, true, "SA"},
      {"sky opening", 1, false, "SO"},  {"sky opening forced", 1, true, "SO"},
      {"comfort", 2, false, "CE"},      {"comfort forced", 2, true, "CE"},
  };
  const int exeX = m.x + m.w - 90 + 35, exeY = m.y + m.h - 41 + 18;
  int n = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    // Each run writes its results file anew: the first, and the forced one.
    const std::string file = app.dir() + "bq_temp/city_" + run.acronym + "_131_L.trf";
    const Stamp written = stampOf(file);
    ASSERT_TRUE(app.click(m.x + 60, m.y + 173 + 14 * run.row));
    if (run.force) {
      ASSERT_TRUE(app.click(m.x + 12, m.y + 129));
    }
    // A pointer move to where the pointer already is waits for a motion
    // that never comes: each click a little elsewhere.
    ASSERT_TRUE(app.click(exeX + (n++ % 3), exeY));
    ASSERT_TRUE(bq_test::waitFor([&] { return stampOf(file) != written; }, 30)) << "no run";
    ASSERT_TRUE(bq_test::waitComputationComplete(app, m, run.row, 120)) << app.output();
    // The run ends with "Ok." in the status bar; the view paints after it.
    ASSERT_TRUE(bq_test::waitFor(
        [&] {
          shot = app.screenshot(std::string("city_after_") + std::to_string(n) + ".png");
          return blockPixels(shot, g) == before;
        },
        10))
        << "blocks drawn: " << blockPixels(shot, g) << " of " << before;
    EXPECT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
    EXPECT_EQ(blockPixels(app.screenshot(std::string("city_after_") + std::to_string(n) + ".png"), g), before);
  }

  // The element editor finds the scene shown.
  const std::string editor = bq_test::openElementEditor(app, win);
  EXPECT_FALSE(editor.empty()) << "no element editor: the view shows no scene";
  if (!editor.empty()) {
    ASSERT_TRUE(app.key(editor, "Escape"));
  }

  quitAnsweringEach(app, win);
}

// Whether the analyses manager at `m` shows the green mark of a complete
// computation on the row.
bool completeMark(const Screenshot& shot, const WindowGeometry& m, int row) {
  const int x0 = m.x + 4, y0 = m.y + 167 + 14 * row;
  int green = 0;
  for (int y = y0; y < y0 + 14; y++)
    for (int x = x0; x < x0 + 18; x++) {
      const bq_test::Rgb8 p = shot.at(x, y);
      green += p.g > p.r + 60 && p.g > p.b + 60;
    }
  return green > 10;
}

// A city with a line across it whose solar access and sky opening the
// script that opens it computes, the scene shown, and the solar-access
// results drawn from the manager's first row.
struct DrawnSolarCity {
  std::string win, manager, results;
  WindowGeometry g, m;
  int bare = -1;
};

void drawSolarResults(AppRun& app, const std::string& name, DrawnSolarCity* c) {
  Screenshot shot;
  c->results = drawFirstRow(app, c->g, c->m, "Solar access, city, ", c->bare, name, &shot);
  ASSERT_FALSE(c->results.empty()) << "no coloured line and legend";
}

void drawSolarCity(AppRun& app, const std::string& name, DrawnSolarCity* c) {
  const std::string scene = app.dir() + "city.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, boxCity(false)));
  const std::string line =
      "<element name=\"L\" type=\"polyline\" step=\"20\" orientation=\"0 0 1\" points=\"10 80 1.5 230 80 1.5\"/>";
  const std::string script = app.dir() + "city.bqx";
  ASSERT_TRUE(bq_test::writeFile(script, workspace(scene, line, {"SA", "SO"}, true)));
  ASSERT_TRUE(app.start({script}));
  c->win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(c->win.empty()) << app.output();
  c->g = app.geometry(c->win);
  c->m = bq_test::waitScriptManager(app, 2, 120, &c->manager);
  ASSERT_TRUE(c->m.valid()) << app.output();
  c->bare = showListedScene(app, c->g, name + "_scene.png");
  ASSERT_GE(c->bare, 0) << "the scene is not shown";
  drawSolarResults(app, name + "_drawn.png", c);
}

// After a change made while the windows `known` were shown: one message
// and the solar results gone (to do, sky opening still complete), or
// nothing said and the results still drawn.
void expectToldOnce(AppRun& app, const DrawnSolarCity& c, std::vector<std::string> known, bool ends,
                    const std::string& name) {
  const std::string message = waitMessage(app, known, ends ? 15 : 3);
  if (!ends) {
    EXPECT_TRUE(message.empty()) << "a message for inputs as they were";
    EXPECT_TRUE(shown(app, c.results)) << "the results window closed";
    EXPECT_TRUE(completeMark(app.screenshot(name + "_manager.png"), c.m, 0));
    return;
  }
  ASSERT_FALSE(message.empty()) << "nothing said; " << app.output();
  const WindowGeometry w = bq_test::waitSettled(message);
  ASSERT_TRUE(w.valid());
  app.screenshot(name + "_message.png");
  known.push_back(message);
  ASSERT_TRUE(bq_test::clickMessageButton(app, w, 0));
  ASSERT_TRUE(bq_test::waitFor([&] { return !shown(app, message); }, 5));
  EXPECT_TRUE(waitMessage(app, known, 3).empty()) << "a second message";
  EXPECT_FALSE(shown(app, c.results)) << "the results window of results that are gone";
  const WindowGeometry& g = c.g;
  ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
  const Screenshot after = app.screenshot(name + "_after.png");
  EXPECT_LE(bq_test::hues(after, g.x + kViewX, g.y + kViewY, kViewW, kViewH), c.bare) << "the results are drawn";
  EXPECT_FALSE(completeMark(after, c.m, 0)) << "solar access still complete";
  EXPECT_TRUE(completeMark(after, c.m, 1)) << "sky opening no longer complete";
}

// The solar-access results of a city drawn, then the scene's site changed
// behind them, from the scene's properties and from the settings applied to
// every loaded model: the results go, the user is told once, sky opening
// stays complete, and a plain run computes the solar access again. Either
// dialog applied as it shows the site ends nothing.
TEST(AppDrawnResults, ASiteChangedBehindDrawnSolarResultsEndsThemAndTellsOnce) {
  AppRun app;
  DrawnSolarCity c;
  ASSERT_NO_FATAL_FAILURE(drawSolarCity(app, "site", &c));
  const std::string& win = c.win;
  const WindowGeometry& g = c.g;
  const WindowGeometry& m = c.m;

  // The scene's properties from the third item of its row's menu; Apply.
  auto sceneProperties = [&](const char* latitude) {
    ASSERT_TRUE(app.openMenu(g.x + 60, g.y + 64 + 30, 3));
    ASSERT_TRUE(bq_test::xdotool("key --delay 80 Down Down Return"));
    ASSERT_TRUE(bq_test::waitKeyboardFree());
    const std::string dialog = app.waitWindow("^city.urb$", 5);
    ASSERT_FALSE(dialog.empty()) << "no properties dialog";
    const WindowGeometry d = bq_test::waitSettled(dialog);
    ASSERT_TRUE(d.valid());
    if (latitude) {
      ASSERT_TRUE(app.click(d.x + 270, d.y + 45));
      ASSERT_TRUE(app.key(dialog, "ctrl+a"));
      bq_test::typeText(latitude);
    }
    app.screenshot(std::string("site_properties_") + (latitude ? latitude : "as_shown") + ".png");
    ASSERT_TRUE(app.click(d.x + 270, d.y + 282));
    ASSERT_TRUE(bq_test::waitGone(app, dialog));
  };
  // The settings window (Ctrl+T); with a latitude, typed in its solar tab
  // and applied to every loaded model; Apply.
  auto settings = [&](const char* latitude) {
    ASSERT_TRUE(app.key(win, "ctrl+t"));
    const std::string dialog = app.waitWindow("^Settings$", 5);
    ASSERT_FALSE(dialog.empty()) << "no settings window";
    const WindowGeometry d = bq_test::waitSettled(dialog);
    ASSERT_TRUE(d.valid());
    if (latitude) {
      ASSERT_TRUE(app.click(d.x + 319, d.y + 13));
      ASSERT_TRUE(app.click(d.x + 220, d.y + 59));
      ASSERT_TRUE(app.key(dialog, "ctrl+a"));
      bq_test::typeText(latitude);
      // "Apply to": ALL loaded models, two items down.
      ASSERT_TRUE(app.openMenu(d.x + 170, d.y + 215));
      ASSERT_TRUE(bq_test::xdotool("key --delay 80 Down Down Return"));
      ASSERT_TRUE(bq_test::waitKeyboardFree());
    }
    app.screenshot(std::string("site_settings_") + (latitude ? latitude : "as_shown") + ".png");
    ASSERT_TRUE(app.click(d.x + 590, d.y + 412));
    ASSERT_TRUE(bq_test::waitGone(app, dialog));
  };

  std::vector<std::string> before = app.visibleWindows();
  ASSERT_NO_FATAL_FAILURE(settings(nullptr));
  ASSERT_NO_FATAL_FAILURE(expectToldOnce(app, c, before, false, "site_settings_as_shown"));
  ASSERT_NO_FATAL_FAILURE(sceneProperties(nullptr));
  ASSERT_NO_FATAL_FAILURE(expectToldOnce(app, c, before, false, "site_properties_as_shown"));
  ASSERT_NO_FATAL_FAILURE(sceneProperties("30"));
  ASSERT_NO_FATAL_FAILURE(expectToldOnce(app, c, before, true, "site_properties_30"));

  // A plain run of the solar access computes it again; the former file,
  // kept aside, is told at the end of the run.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(m.x + 60, m.y + 173));
  ASSERT_TRUE(app.click(m.x + m.w - 90 + 35, m.y + m.h - 41 + 18));
  const std::string kept = waitMessage(app, known, 120);
  ASSERT_FALSE(kept.empty()) << "the file kept aside is not told";
  app.screenshot("site_run_kept.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, bq_test::waitSettled(kept), 0));
  ASSERT_TRUE(bq_test::waitComputationComplete(app, m, 0, 120)) << app.output();
  EXPECT_TRUE(bq_test::fileExists(app.dir() + "bq_temp/city_SA_131_L.trf.kept"));

  ASSERT_NO_FATAL_FAILURE(drawSolarResults(app, "site_drawn_again.png", &c));
  before = app.visibleWindows();
  ASSERT_NO_FATAL_FAILURE(settings("40"));
  ASSERT_NO_FATAL_FAILURE(expectToldOnce(app, c, before, true, "site_settings_40"));
  EXPECT_TRUE(app.running());
  quitAnsweringEach(app, win);
}

// The solar-access results of a city drawn, then a solar day added in the
// settings window (its calendar popped up with a real click, the day picked
// with the keys): the results go, the user is told once, the manager shows
// the computation to do and sky opening still complete. Picking June 15
// alone again in the days list gives the results back, without a word.
TEST(AppDrawnResults, ASolarDayAddedBehindDrawnSolarResultsEndsThemUntilTheDaysAreTheirs) {
  AppRun app;
  DrawnSolarCity c;
  ASSERT_NO_FATAL_FAILURE(drawSolarCity(app, "days", &c));

  // The settings window (Ctrl+T), moved below the manager; its Solar tab.
  ASSERT_TRUE(app.key(c.win, "ctrl+t"));
  const std::string settings = app.waitWindow("^Settings$", 5);
  ASSERT_FALSE(settings.empty()) << "no settings window";
  const WindowGeometry d = moveAside(settings, 400, 500);
  ASSERT_TRUE(d.valid());
  ASSERT_TRUE(app.click(d.x + 319, d.y + 13));
  // The days panel's add button pops the calendar up on today: the day
  // after is picked (two days after when that is June 15, the day in use).
  const std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(d.x + 402, d.y + 63));
  const std::string calendar = app.waitNewWindow(known);
  ASSERT_FALSE(calendar.empty()) << "no calendar";
  ASSERT_TRUE(bq_test::waitSettled(calendar).valid());
  ASSERT_TRUE(bq_test::waitKeyboardGrabbed());
  const std::time_t now = std::time(nullptr);
  std::tm today;
  localtime_r(&now, &today);
  const bool june14 = today.tm_mon == 5 && today.tm_mday == 14;
  ASSERT_TRUE(bq_test::xdotool(june14 ? "key --delay 80 Right Right Return" : "key --delay 80 Right Return"));
  ASSERT_TRUE(bq_test::waitGone(app, calendar));
  // Told once, the results gone, the computation to do in the manager.
  ASSERT_NO_FATAL_FAILURE(expectToldOnce(app, c, known, true, "days_added"));

  // June 15 alone again, picked in the days list: the results come back.
  const std::vector<std::string> shownNow = app.visibleWindows();
  ASSERT_TRUE(app.click(d.x + 331, d.y + 63));
  EXPECT_TRUE(bq_test::waitFor([&] { return completeMark(app.screenshot("days_back_manager.png"), c.m, 0); }, 10))
      << "solar access not given back";
  EXPECT_TRUE(completeMark(app.screenshot("days_back_manager.png"), c.m, 1));
  EXPECT_TRUE(waitMessage(app, shownNow, 2).empty()) << "a message for results given back";
  EXPECT_TRUE(app.running());
  quitAnsweringEach(app, c.win);
}

}  // namespace
