// Elements made in the element editor as a person makes them, then used: a
// zone picked on a face of a loaded scene and computed from the analyses
// manager; an extruded surface and trees typed by their points, which add
// faces to the scene that the saved scene file then holds; a computed zone
// renamed, which keeps its finished results; computed points made to use
// the highest point, computed again and reopened complete.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"
#include "tests/toolkit/selection_owner.h"

namespace bq_test {
namespace {

// The program started on the box scene, drawn, with the element editor
// opened by Ctrl+E.
struct Session {
  AppRun app;
  std::string win, editor;
  WindowGeometry g, e;

  void start() {
    const std::string scene = app.dir() + "box.urb";
    ASSERT_TRUE(writeFile(scene, boxScene()));
    ASSERT_TRUE(startWithFltkChooser(app, {scene}));
    win = app.waitWindow("^Brisquel");
    ASSERT_FALSE(win.empty()) << app.output();
    g = app.geometry(win);
    ASSERT_TRUE(waitSceneShown(app, g)) << app.output();
    editor = openElementEditor(app, win);
    ASSERT_FALSE(editor.empty()) << app.output();
    e = waitSettled(editor);
    ASSERT_TRUE(e.valid());
  }
  // The view drawn again with what the editor made.
  void waitViewDrawn() { waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH); }
};

// Blue pixels of the view right of the editor (which lies over its left).
int bluePixels(const Screenshot& shot, const WindowGeometry& g, int fromX) {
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
  ASSERT_NO_FATAL_FAILURE(chooseEditorKind(app, s.e, 2));  // Points -> Zone
  // A right triangle of 120 x 80 pixels, that is units, on the top face.
  const int cx = s.g.x + kViewX + kViewW / 2, cy = s.g.y + kViewY + (kViewH - 70) / 2 + 30;
  const int picks[3][2] = {{cx - 60, cy - 40}, {cx + 60, cy - 40}, {cx + 60, cy + 40}};
  for (const auto& p : picks) {
    ASSERT_TRUE(app.click(p[0], p[1]));
    s.waitViewDrawn();
  }
  ASSERT_TRUE(app.click(s.e.x + kEditorCreateX, s.e.y + kEditorCreateY));
  s.waitViewDrawn();
  Screenshot shot;
  waitScreen(app, "run_zone_made.png", shot,
                      [&](const Screenshot& x) { return bluePixels(x, s.g, s.e.x + s.e.w) > 120 * 80 / 2 * 8 / 10; });
  ASSERT_GT(bluePixels(shot, s.g, s.e.x + s.e.w), 120 * 80 / 2 * 8 / 10) << "the zone is not drawn";

  // The analyses manager: Sky opening (third analysis), the scene, the zone,
  // Add; then the new computation's row and Execute.
  ASSERT_TRUE(app.key(s.win, "ctrl+a"));
  std::string manager = app.waitWindow("^Analyses$", 5);
  ASSERT_FALSE(manager.empty());
  WindowGeometry m = waitSettled(manager);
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
  ASSERT_TRUE(waitFor([&] { return !(file = resultsFile(app.dir())).empty(); }, 10))
      << "no results file";
  // The run ends: the manager marks the computation complete, the count
  // line holds the number of records written and the file no longer grows.
  ASSERT_TRUE(waitComputationComplete(app, m, 0, 180));
  Stored done;
  ASSERT_TRUE(runEnded(file, &done, 180)) << done.count << " " << done.records;
  Screenshot before = app.screenshot("run_done.png");
  // A point per unit of the zone's plane: about the triangle's 4800 units.
  EXPECT_NEAR(done.count, 120 * 80 / 2, 120 * 80 / 2 / 4);
  // On the roof of the only volume every point sees the whole sky: 100 %.
  const std::string bytes = readFile(file);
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
  ASSERT_TRUE(waitSettled(manager).valid());
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(m.x + 60) + " " + std::to_string(m.y + 173) +
                    " click --repeat 2 --delay 80 1")
                       .c_str()),
            0);
  std::string results = app.waitWindow("^Sky opening, box, ", 5);
  ASSERT_FALSE(results.empty()) << "no results window";
  WindowGeometry r = app.geometry(results);
  ASSERT_TRUE(app.click(r.x + r.w - 50, r.y + r.h - 20));
  // The legend in the view's upper left corner, left of the results window:
  // the colour of 100 % (blue in the gradient), absent before Draw.
  const int lx = s.g.x + kViewX, ly = s.g.y + kViewY + 40;
  ASSERT_LT(lx + 100, r.x);
  auto legendBlue = [&](const Screenshot& shot) { return shot.count(lx, ly, 100, 60, {0, 0, 255}, 40); };
  Screenshot drawn;
  waitScreen(app, "run_results.png", drawn, [&](const Screenshot& x) {
    return hues(x, s.g.x + kViewX, s.g.y + kViewY, kViewW, kViewH) >= 3 && legendBlue(x) > 150;
  });
  EXPECT_GE(hues(drawn, s.g.x + kViewX, s.g.y + kViewY, kViewW, kViewH), 3) << "no coloured zone and legend";
  EXPECT_EQ(legendBlue(before), 0);
  EXPECT_GT(legendBlue(drawn), 150) << "no legend drawn";

  // No legend has 0 levels: "Use levels number", 0 typed as its value and
  // drawn, is refused in a warning; the view keeps the legend and colours
  // drawn.
  ASSERT_TRUE(app.click(r.x + 172, r.y + 182));
  ASSERT_TRUE(app.click(r.x + 255, r.y + 210));
  ASSERT_TRUE(app.key(results, "ctrl+a"));
  typeText("0");
  ASSERT_EQ(clickAndAnswer(app, r.x + r.w - 50, r.y + r.h - 20, "run_levels_refused.png"), "Warning")
      << "0 levels were taken without a word";
  s.waitViewDrawn();
  const Screenshot kept = app.screenshot("run_levels_kept.png");
  int changed = 0;
  for (int y = s.g.y + kViewY + 2; y < s.g.y + kViewY + kViewH - 2; y++)
    for (int x = s.g.x + kViewX + 2; x < r.x - 2; x++) {
      const Rgb8 a = drawn.at(x, y), b = kept.at(x, y);
      changed += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_EQ(changed, 0) << "the view changed";
}

// The number of faces of a saved scene file.
int faceCount(const std::string& path) {
  const std::string text = readFile(path);
  const size_t at = text.find("\nFACES\n");
  if (at == std::string::npos) return -1;
  return atoi(text.c_str() + at + 7);
}

// Faces marked vegetal in the scene file's face properties.
int vegetalFaces(const std::string& path) {
  const std::string text = readFile(path);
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

// Quits with Ctrl+Q, saving the changed scene under `name` in the program's
// folder (typed in place of "box.urb") and answering NO to what is asked
// next.
void quitSavingAs(AppRun& app, const std::string& win, const std::string& name) {
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  ASSERT_TRUE(answerWithReturn(app, known)) << "no question about the changed scene";
  ASSERT_NO_FATAL_FAILURE(chooseFile(app, known, name, 7));
  const std::string saved = app.dir() + name;
  ASSERT_TRUE(waitFor([&] { return faceCount(saved) > 0 && vegetalFaces(saved) >= 0; }, 5)) << readFile(saved);
  std::string more = app.waitNewWindow(known, 2);
  if (!more.empty()) {
    const WindowGeometry m = waitSettled(more);
    ASSERT_TRUE(m.valid());
    ASSERT_TRUE(clickMessageButton(app, m, 1));
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

TEST(AppElementRuns, AnExtrudedSurfaceAndTreesAddTheirFacesToTheSavedScene) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  AppRun& app = s.app;
  // A closed square outline 50 units wide above the box, raised by the
  // default 10 units: four walls and two caps.
  ASSERT_NO_FATAL_FAILURE(createInEditor(app, s.e, 3, "40 40 60 90 40 60 90 90 60 40 90 60"));  // -> Extruded surface
  s.waitViewDrawn();
  app.screenshot("extruded_made.png");
  // Two trees of the default form, a double cone of 2 + 18 faces a crown
  // (and 4 trunk faces): 22 each.
  ASSERT_NO_FATAL_FAILURE(createInEditor(app, s.e, 1, "200 100 50 250 100 50"));  // -> Tree(s)
  s.waitViewDrawn();
  app.screenshot("trees_made.png");

  // Quit: the changed scene is saved under a new name.
  const std::string saved = app.dir() + "grown.urb";
  ASSERT_NO_FATAL_FAILURE(quitSavingAs(app, s.win, "grown.urb"));

  // The box's 6, the extrusion's 4 + 2, the trees' 2 x 22.
  EXPECT_EQ(faceCount(saved), 6 + 6 + 2 * 22);
  // The crowns' faces are vegetal, the trunks and the rest not.
  EXPECT_EQ(vegetalFaces(saved), 2 * 18);
}

// Points copied in another program (xclip) and pasted into the editor's
// points field with Ctrl+V.
void pastePoints(AppRun& app, const Session& s, const std::string& file) {
  daz_test::XclipClipboard clipboard(file);
  ASSERT_TRUE(clipboard.start());
  ASSERT_TRUE(app.click(s.e.x + kEditorPointsX, s.e.y + kEditorPointsY));
  ASSERT_TRUE(app.key(s.editor, "ctrl+a BackSpace ctrl+v"));
  ASSERT_TRUE(waitScreenSettled(s.e.x, s.e.y, s.e.w, s.e.h));
  clipboard.stop();
}

// Types the four sizes of the trees: H1, D1, H2, D2.
void typeTreeSizes(AppRun& app, const Session& s, const char* h1, const char* d1, const char* h2, const char* d2) {
  const int at[4][2] = {{180, 245}, {255, 245}, {180, 270}, {255, 270}};
  const char* sizes[4] = {h1, d1, h2, d2};
  for (int i = 0; i < 4; i++) {
    ASSERT_TRUE(app.click(s.e.x + at[i][0], s.e.y + at[i][1]));
    ASSERT_TRUE(xdotool("key ctrl+a"));
    typeText(sizes[i]);
  }
}

// Red pixels of the editor's Create button: its STOP sign while a creation
// runs.
int stopSign(const Screenshot& shot, const WindowGeometry& e) {
  int n = 0;
  for (int y = e.y + e.h - 41; y < e.y + e.h - 5; y++)
    for (int x = e.x + e.w - 90; x < e.x + e.w - 20; x++) {
      const Rgb8 p = shot.at(x, y);
      n += p.r > 150 && p.g < 80 && p.b < 80;
    }
  return n;
}

// Yellow pixels of the status bar at the foot of the main window: how far a
// long piece of work is.
int progressShown(const Screenshot& shot, const WindowGeometry& g) {
  int n = 0;
  for (int y = g.y + g.h - 20; y < g.y + g.h - 2; y++)
    for (int x = g.x + 2; x < g.x + g.w - 2; x++) {
      const Rgb8 p = shot.at(x, y);
      n += p.r > 180 && p.g > 180 && p.b < 130;
    }
  return n;
}

// 65,536 trees pasted in a 100 m square, every size at its 150 m: refused
// at once in a warning, nothing made. The same number of ordinary trees on
// a 2.5 km grid is a long creation: the Create button turns to STOP, the
// status bar shows how far it is, and STOP ends it with nothing made. The
// view is then as it was, and quitting does not ask about the scene: it did
// not change.
TEST(AppElementRuns, TreesPastTheMemoryAreRefusedAndALongCreationStops) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  AppRun& app = s.app;
  std::string square, grid;
  char line[96];
  unsigned seed = 7;
  for (int i = 0; i < 65536; i++) {
    seed = seed * 1664525u + 1013904223u;
    const double x = 100 + 100.0 * (seed >> 8) / 16777216.0;
    seed = seed * 1664525u + 1013904223u;
    const double y = 50 + 100.0 * (seed >> 8) / 16777216.0;
    snprintf(line, sizeof line, "%.3f %.3f 50\n", x, y);
    square += line;
    snprintf(line, sizeof line, "%d %d 50\n", 10 * (i % 256), 10 * (i / 256));
    grid += line;
  }
  ASSERT_TRUE(writeFile(app.dir() + "square.txt", square));
  ASSERT_TRUE(writeFile(app.dir() + "grid.txt", grid));
  ASSERT_NO_FATAL_FAILURE(chooseEditorKind(app, s.e, 4));  // Points -> Tree(s)
  s.waitViewDrawn();
  const Screenshot before = app.screenshot("trees_before.png");

  ASSERT_NO_FATAL_FAILURE(pastePoints(app, s, app.dir() + "square.txt"));
  ASSERT_NO_FATAL_FAILURE(typeTreeSizes(app, s, "150", "150", "150", "150"));
  ASSERT_EQ(clickAndAnswer(app, s.e.x + kEditorCreateX, s.e.y + kEditorCreateY, "trees_refused.png"), "Warning")
      << "1,441,792 faces taken without a word";

  ASSERT_NO_FATAL_FAILURE(pastePoints(app, s, app.dir() + "grid.txt"));
  ASSERT_NO_FATAL_FAILURE(typeTreeSizes(app, s, "2", "0.5", "6", "5"));
  ASSERT_TRUE(app.click(s.e.x + kEditorCreateX, s.e.y + kEditorCreateY));
  Screenshot running;
  ASSERT_TRUE(waitScreen(app, "trees_running.png", running, [&](const Screenshot& shot) {
    return stopSign(shot, s.e) > 50 && progressShown(shot, s.g) > 20;
  })) << "no STOP, or no progress in the status bar";
  ASSERT_TRUE(app.click(s.e.x + kEditorCreateX, s.e.y + kEditorCreateY));
  Screenshot stopped;
  ASSERT_TRUE(waitScreen(app, "trees_stopped.png", stopped,
                         [&](const Screenshot& shot) { return stopSign(shot, s.e) == 0; }))
      << "the creation does not stop";
  s.waitViewDrawn();
  const Screenshot after = app.screenshot("trees_after.png");
  int changed = 0;
  for (int y = s.g.y + kViewY; y < s.g.y + kViewY + kViewH; y++)
    for (int x = s.e.x + s.e.w + 2; x < s.g.x + kViewX + kViewW; x++) {
      const Rgb8 a = before.at(x, y), b = after.at(x, y);
      changed += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_EQ(changed, 0) << "the view shows something of a refused or stopped creation";

  // Quit asks about the workspace alone: NO ends the program. A changed
  // scene would be asked about first, and the workspace after it.
  const std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(s.win, "ctrl+q"));
  const std::string asked = app.waitNewWindow(known);
  ASSERT_FALSE(asked.empty());
  const WindowGeometry q = waitSettled(asked);
  ASSERT_TRUE(q.valid());
  app.screenshot("trees_quit.png");
  ASSERT_TRUE(clickMessageButton(app, q, 1));
  EXPECT_EQ(app.waitExit(10), 0) << "the scene was asked about: it changed";
}

// A crown a million kilometres high typed for a tree is refused in a
// warning at Create: the points and the sizes stay in the editor, the
// scene gets no face. The crown's height corrected, Create makes the tree
// from the same points, and the saved scene holds it alone.
TEST(AppElementRuns, ATreeHigherThanAnyIsRefusedAndMadeOnceCorrected) {
  Session s;
  ASSERT_NO_FATAL_FAILURE(s.start());
  AppRun& app = s.app;
  ASSERT_NO_FATAL_FAILURE(chooseEditorKind(app, s.e, 4));  // Points -> Tree(s)
  ASSERT_NO_FATAL_FAILURE(typeEditorPoints(app, s.e, "200 100 50"));
  // H2, the crown's height, below the form's picture.
  auto typeCrownHeight = [&](const std::string& h) {
    ASSERT_TRUE(app.click(s.e.x + 195, s.e.y + 270));
    ASSERT_TRUE(xdotool("key ctrl+a"));
    typeText(h);
  };
  ASSERT_NO_FATAL_FAILURE(typeCrownHeight("1e9"));
  ASSERT_EQ(clickAndAnswer(app, s.e.x + kEditorCreateX, s.e.y + kEditorCreateY, "tree_refused.png"), "Warning")
      << "the crown was taken without a word";
  s.waitViewDrawn();
  app.screenshot("tree_kept.png");

  ASSERT_NO_FATAL_FAILURE(typeCrownHeight("6"));
  ASSERT_TRUE(app.click(s.e.x + kEditorCreateX, s.e.y + kEditorCreateY));
  s.waitViewDrawn();
  app.screenshot("tree_made.png");

  const std::string saved = app.dir() + "grown.urb";
  ASSERT_NO_FATAL_FAILURE(quitSavingAs(app, s.win, "grown.urb"));
  // The box's 6 and one double-cone tree's 22, nothing of the refused one.
  EXPECT_EQ(faceCount(saved), 6 + 22);
  EXPECT_EQ(vegetalFaces(saved), 18);
}

// A zone computed for sky opening on two scenes (a script run at start),
// opened in the editor from the analyses manager, its name typed over and
// applied: both computations stay complete in the manager, their results
// files go by the new name and name it, their values as they were. (The
// rename sent them back to "to do".)
TEST(AppElementRuns, AZoneRenamedInTheEditorKeepsItsFinishedResults) {
  AppRun app;
  for (const char* name : {"box.urb", "box2.urb"}) ASSERT_TRUE(writeFile(app.dir() + name, boxScene()));
  const std::string script = app.dir() + "zone.bqx";
  ASSERT_TRUE(writeFile(script, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"1\">"
                                "\n<model file=\"" + app.dir() + "box.urb\"/>\n<model file=\"" + app.dir() +
                                "box2.urb\"/>\n<element name=\"Zone2\" type=\"zone\" step=\"20\" "
                                "orientation=\"0 0 1\" points=\"20 20 50.5 280 20 50.5 280 180 50.5 20 180 50.5\"/>"
                                "\n<solday month=\"6\" day=\"15\" selected=\"1\"/>"
                                "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>"
                                "\n<analysis type=\"SO\" model=\"1\" element=\"0\"/>\n</bqw>\n"));
  ASSERT_TRUE(app.start({script}));
  const std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  std::string manager;
  const WindowGeometry m = waitScriptManager(app, 2, 120, &manager);
  ASSERT_TRUE(m.valid()) << app.output();
  const std::string results = app.dir() + "bq_temp/";
  std::vector<std::string> stored;
  for (const char* scene : {"box", "box2"}) {
    stored.push_back(readFile(results + scene + "_SO_132_Zone2.trf"));
    ASSERT_NE(stored.back().find("\n<Zone2>\n"), std::string::npos) << scene;
  }

  // The zone's row of the elements list, double-clicked: the editor on it.
  ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(m.x + 280) + " " + std::to_string(m.y + 23) +
                      " click --repeat 2 --delay 80 1"));
  const std::string editor = app.waitWindow("^Edit element$", 10);
  ASSERT_FALSE(editor.empty()) << "the editor is not opened on the zone";
  const WindowGeometry e = waitSettled(editor);
  ASSERT_TRUE(e.valid());
  ASSERT_TRUE(app.click(e.x + 135, e.y + 45));  // the name
  ASSERT_TRUE(app.key(editor, "ctrl+a BackSpace"));
  typeText("Plaza");
  app.screenshot("rename_typed.png");
  const std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(e.x + kEditorCreateX, e.y + kEditorCreateY));
  ASSERT_TRUE(waitFor([&] { return app.windowName(editor) == "New element"; }, 10)) << "not applied";
  EXPECT_EQ(app.waitNewWindow(known, 1.5), "") << "a question or a message came";

  // The manager, drawn again with the new name, shows both complete.
  ASSERT_TRUE(waitScreenSettled(m.x, m.y, m.w, m.h));
  app.screenshot("rename_applied.png");
  for (int row : {0, 1}) EXPECT_TRUE(waitComputationComplete(app, m, row, 1.0)) << "row " << row << " to do";
  const std::vector<std::string> scenes = {"box", "box2"};
  for (size_t i = 0; i < scenes.size(); i++) {
    SCOPED_TRACE(scenes[i]);
    std::string renamed = stored[i];
    renamed.replace(renamed.find("\n<Zone2>\n"), 9, "\n<Plaza>\n");
    EXPECT_TRUE(readFile(results + scenes[i] + "_SO_132_Plaza.trf") == renamed);
    EXPECT_FALSE(fileExists(results + scenes[i] + "_SO_132_Zone2.trf"));
  }
}

// The records of a results file, as floats.
std::vector<float> recordsOf(const std::string& bytes) {
  const size_t tag = bytes.find("\n<TheResults>\n");
  if (tag == std::string::npos) return {};
  const size_t start = tag + 14 + 9;
  std::vector<float> out((bytes.size() - start) / 4);
  std::memcpy(out.data(), bytes.data() + start, out.size() * 4);
  return out;
}

// Two points computed for sky opening by a script run at start, one inside
// the box (it sees no sky), one beside it; opened in the editor, "Use
// highest point" ticked and applied: the computation is to do in the
// manager. Execute computes it again, telling that the former file was kept
// aside: the point inside is now on the box's roof and sees the whole sky,
// the other's value is as it was. Saved, the program quit and started again
// on the workspace: the computation is complete, its file as the run left it.
TEST(AppElementRuns, PointsMadeToUseTheHighestPointAreComputedAgainAndReopenComplete) {
  AppRun app;
  ASSERT_TRUE(writeFile(app.dir() + "box.urb", boxScene()));
  const std::string script = app.dir() + "points.bqx";
  ASSERT_TRUE(writeFile(script, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"1\">"
                                "\n<model file=\"" + app.dir() + "box.urb\"/>"
                                "\n<element name=\"P\" type=\"points\" step=\"1\" orientation=\"0 0 1\" "
                                "points=\"150 100 1 400 100 1\"/>"
                                "\n<solday month=\"6\" day=\"15\" selected=\"1\"/>"
                                "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n</bqw>\n"));
  ASSERT_TRUE(startWithFltkChooser(app, {script}));
  const std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output();
  std::string manager;
  const WindowGeometry m = waitScriptManager(app, 1, 120, &manager);
  ASSERT_TRUE(m.valid()) << app.output();
  const std::string file = app.dir() + "bq_temp/box_SO_130_P.trf";
  const std::string before = readFile(file);
  const std::vector<float> was = recordsOf(before);
  ASSERT_EQ(was.size(), 2u);
  EXPECT_LT(was[0], 1.0f) << "inside the box";
  EXPECT_GT(was[1], 50.0f);
  EXPECT_LT(was[1], 99.0f) << "beside the box";

  ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(m.x + 280) + " " + std::to_string(m.y + 23) +
                      " click --repeat 2 --delay 80 1"));
  const std::string editor = app.waitWindow("^Edit element$", 10);
  ASSERT_FALSE(editor.empty()) << "the editor is not opened on the points";
  const WindowGeometry e = waitSettled(editor);
  ASSERT_TRUE(e.valid());
  ASSERT_TRUE(app.click(e.x + 108, e.y + 315));  // Use highest point
  ASSERT_TRUE(waitScreenSettled(e.x, e.y, e.w, e.h));
  app.screenshot("highest_ticked.png");
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(e.x + kEditorCreateX, e.y + kEditorCreateY));
  ASSERT_TRUE(waitFor([&] { return app.windowName(editor) == "New element"; }, 10)) << "not applied";
  EXPECT_EQ(app.waitNewWindow(known, 1.5), "") << "a question or a message came";
  ASSERT_TRUE(waitScreenSettled(m.x, m.y, m.w, m.h));
  app.screenshot("highest_to_do.png");
  EXPECT_FALSE(waitComputationComplete(app, m, 0, 1.0)) << "still shown complete";
  EXPECT_EQ(readFile(file), before);

  known = app.visibleWindows();
  ASSERT_TRUE(app.click(m.x + 60, m.y + 173));
  ASSERT_TRUE(app.click(m.x + m.w - 90 + 35, m.y + m.h - 41 + 18));  // Execute
  ASSERT_TRUE(answerWithReturn(app, known)) << "the file kept aside is not told";
  ASSERT_TRUE(waitComputationComplete(app, m, 0, 60));
  app.screenshot("highest_computed.png");
  EXPECT_EQ(readFile(file + ".kept"), before);
  const std::string after = readFile(file);
  EXPECT_NE(after.find("\n<ElementUse> 1\n1 0\n"), std::string::npos);
  const std::vector<float> is = recordsOf(after);
  ASSERT_EQ(is.size(), 2u);
  EXPECT_NEAR(is[0], 100.0f, 0.5f) << "on the roof";
  EXPECT_EQ(is[1], was[1]) << "no face above: the same place";

  known = app.visibleWindows();
  ASSERT_TRUE(app.key(win, "ctrl+s"));
  ASSERT_NO_FATAL_FAILURE(chooseFile(app, known, "work.bqw", strlen("Untitled.bqw")));
  ASSERT_TRUE(waitFor([&] { return app.windowName(win) == "Brisquel : work.bqw"; }, 5)) << app.output();
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  ASSERT_EQ(app.waitExit(10), 0) << app.output();

  ASSERT_TRUE(app.start({app.dir() + "work.bqw"}));
  const std::string again = app.waitWindow("^Brisquel : work.bqw$");
  ASSERT_FALSE(again.empty()) << app.output();
  ASSERT_TRUE(waitSceneShown(app, app.geometry(again))) << app.output();
  ASSERT_TRUE(app.key(again, "ctrl+a"));
  const std::string reopened = app.waitWindow("^Analyses$", 5);
  ASSERT_FALSE(reopened.empty());
  const WindowGeometry r = waitSettled(reopened);
  ASSERT_TRUE(r.valid());
  EXPECT_TRUE(waitComputationComplete(app, r, 0, 5)) << "reopened to do";
  app.screenshot("highest_reopened.png");
  EXPECT_EQ(readFile(file), after);
}

}  // namespace
}  // namespace bq_test
