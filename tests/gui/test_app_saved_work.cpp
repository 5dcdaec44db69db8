// Work saved from the program reopens as it was: trees added to a scene in
// the element editor are saved with it when the workspace is saved (the
// scene's question comes first, its chooser in the scene's own folder), the
// file written becomes the scene's file, the one the workspace names, and
// the program started again on the workspace shows the scene with its trees.
// Quitting with a changed scene saves it the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace bq_test {
namespace {

// A tree of the default form: a double cone of 2 + 18 crown faces and 4
// trunk faces.
constexpr int kTreeFaces = 22;
constexpr int kBoxFaces = 6;

// The face count of an urban-model file, -1 without one.
int faceCount(const std::string& path) {
  const std::string text = readFile(path);
  const size_t at = text.find("\nFACES\n");
  if (at == std::string::npos) return -1;
  return atoi(text.c_str() + at + 7);
}

// The scene files a workspace names, in order.
std::vector<std::string> sceneFiles(const std::string& workspace) {
  std::vector<std::string> out;
  const std::string text = readFile(workspace);
  for (size_t at = text.find("<model file=\""); at != std::string::npos; at = text.find("<model file=\"", at + 1)) {
    const size_t start = at + 13, end = text.find('"', start);
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

// Dark pixels of the view off its long lines: seen from above, each tree is
// a small dark star inside the box's outline.
int treeMarks(const Screenshot& shot, const WindowGeometry& g) {
  const int x0 = kViewX + 2, x1 = kViewX + kViewW - 2, y0 = kViewY + 2, y1 = kViewY + kViewH - 70;
  auto dark = [&](int x, int y) {
    Rgb8 p = shot.at(g.x + x, g.y + y);
    return p.r < 90 && p.g < 90 && p.b < 90;
  };
  std::vector<int> rows(y1, 0), columns(x1, 0);
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++)
      if (dark(x, y)) rows[y]++, columns[x]++;
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += dark(x, y) && rows[y] < 40 && columns[x] < 40;
  return n;
}

// The program started on a file with FLTK's own chooser, its main window
// found and the scene drawn.
struct Session {
  AppRun app;
  std::string win, editor;
  WindowGeometry g, e;

  void start(const std::string& file) {
    ASSERT_TRUE(startWithFltkChooser(app, {file}));
    win = app.waitWindow("^Brisquel");
    ASSERT_FALSE(win.empty()) << app.output();
    g = app.geometry(win);
    ASSERT_TRUE(waitSceneShown(app, g)) << app.output();
  }
  // Trees typed into the element editor (opened by Ctrl+E), then the editor
  // closed.
  void addTrees(const std::string& points) {
    editor = openElementEditor(app, win);
    ASSERT_FALSE(editor.empty()) << app.output();
    e = waitSettled(editor);
    ASSERT_TRUE(e.valid());
    // Points -> Polyline -> Zone -> Extruded surface -> Tree(s). The program
    // takes the server's events in their order: the trees are made before
    // the editor takes the Escape.
    ASSERT_NO_FATAL_FAILURE(createInEditor(app, e, 4, points));
    app.screenshot("trees_made.png");
    ASSERT_TRUE(app.key(editor, "Escape"));
    ASSERT_TRUE(waitGone(app, editor, 5));
  }
};

TEST(AppSavedWork, AChangedSceneIsSavedInItsFolderAndBecomesTheFileTheWorkspaceReopens) {
  Session first;
  const std::string folder = first.app.dir() + "site/";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string original = folder + "box.urb";
  ASSERT_TRUE(writeFile(original, boxScene()));
  ASSERT_NO_FATAL_FAILURE(first.start(original));
  AppRun& app = first.app;
  // Read once the view has ended its paint: a view caught half drawn (a
  // busy machine) showed the box's edges as short dark runs.
  EXPECT_TRUE(waitScreenSettled(first.g.x + kViewX, first.g.y + kViewY, kViewW, kViewH));
  Screenshot shot = app.screenshot("bare.png");
  EXPECT_LT(treeMarks(shot, first.g), 5);
  ASSERT_NO_FATAL_FAILURE(first.addTrees("200 100 50 250 100 50"));
  waitScreen(app, "with_trees.png", shot, [&](const Screenshot& x) { return treeMarks(x, first.g) > 20; });
  const int treesShown = treeMarks(shot, first.g);
  EXPECT_GT(treesShown, 20);

  // Ctrl+S: the changed scene is asked about first; OK opens the chooser on
  // the scene's own folder with its name, where the new name lands.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(first.win, "ctrl+s"));
  ASSERT_TRUE(answerWithReturn(app, known)) << "no question about the changed scene";
  ASSERT_NO_FATAL_FAILURE(chooseFile(app, known, "grown.urb", strlen("box.urb")));
  const std::string grown = folder + "grown.urb";
  ASSERT_TRUE(waitFor([&] { return faceCount(grown) > 0; }, 5)) << app.output();
  EXPECT_EQ(faceCount(grown), kBoxFaces + 2 * kTreeFaces);
  // Then the workspace's own chooser.
  ASSERT_NO_FATAL_FAILURE(chooseFile(app, known, "work.bqw", strlen("Untitled.bqw")));
  ASSERT_TRUE(waitFor([&] { return app.windowName(first.win) == "Brisquel : work.bqw"; }, 5))
      << app.output();
  const std::string workspace = app.dir() + "work.bqw";
  ASSERT_TRUE(fileExists(workspace));
  EXPECT_EQ(sceneFiles(workspace), std::vector<std::string>{grown});
  // The original file is as it was.
  EXPECT_EQ(faceCount(original), kBoxFaces);

  // Nothing is left unsaved: Ctrl+Q quits without a question.
  ASSERT_TRUE(app.key(first.win, "ctrl+q"));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();

  // Started again on the workspace: the saved scene with its trees.
  Session second;
  ASSERT_NO_FATAL_FAILURE(second.start(workspace));
  AppRun& again = second.app;
  ASSERT_TRUE(waitFor([&] { return again.windowName(second.win) == "Brisquel : work.bqw"; }, 5));
  // The title comes before the view has drawn the scene: wait for the trees.
  waitScreen(again, "reopened.png", shot,
             [&](const Screenshot& x) { return std::abs(treeMarks(x, second.g) - treesShown) <= 4; });
  EXPECT_NEAR(treeMarks(shot, second.g), treesShown, 4);

  // More trees, then Quit: the scene's question, its chooser in its folder
  // proposing the scene's current name; then the workspace, saved over its
  // file, now naming the newest scene file.
  ASSERT_NO_FATAL_FAILURE(second.addTrees("100 150 50"));
  known = again.visibleWindows();
  ASSERT_TRUE(again.key(second.win, "ctrl+q"));
  ASSERT_TRUE(answerWithReturn(again, known)) << "no question about the changed scene";
  ASSERT_NO_FATAL_FAILURE(chooseFile(again, known, "third.urb", strlen("grown.urb")));
  const std::string third = folder + "third.urb";
  ASSERT_TRUE(waitFor([&] { return faceCount(third) > 0; }, 5)) << again.output();
  EXPECT_EQ(faceCount(third), kBoxFaces + 3 * kTreeFaces);
  ASSERT_TRUE(answerWithReturn(again, known)) << "no question about the changed workspace";
  EXPECT_EQ(again.waitExit(10), 0) << again.output();
  EXPECT_EQ(sceneFiles(workspace), std::vector<std::string>{third});
  EXPECT_EQ(faceCount(grown), kBoxFaces + 2 * kTreeFaces);
}

}  // namespace
}  // namespace bq_test
