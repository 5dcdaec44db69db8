// The element editor's refusals and pastes as a person meets them in the
// program: a polyline typed with a step too small to sample it is said to be
// refused and is not made (the error's window looked at, the view without
// it), then made at a usable step; a list of 65,536 points copied in another
// program (xclip, which sends a text this long in pieces) pasted with Ctrl+V
// arrives whole and makes a polyline; the workspace saved holds both
// elements as made, and nothing of the refused one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"
#include "tests/toolkit/selection_owner.h"

namespace bq_test {
namespace {

// Blue pixels (the colour elements are made in) of the view right of the
// editor, which lies over its left part.
int bluePixels(const Screenshot& shot, const WindowGeometry& g, int fromX) {
  int n = 0;
  for (int y = kViewY + 2; y < kViewY + kViewH - 70; y++)
    for (int x = std::max(kViewX + 2, fromX - g.x); x < kViewX + kViewW - 2; x++) {
      Rgb8 p = shot.at(g.x + x, g.y + y);
      n += p.b > p.r + 40 && p.b > p.g + 40;
    }
  return n;
}

// The element records of a saved workspace, one string each.
std::vector<std::string> elementRecords(const std::string& workspace) {
  std::vector<std::string> out;
  const std::string text = readFile(workspace);
  for (size_t at = text.find("<element "); at != std::string::npos; at = text.find("<element ", at + 1))
    out.push_back(text.substr(at, text.find("/>", at) - at));
  return out;
}

// The editor's step field, in its own coordinates.
constexpr int kEditorStepX = 130, kEditorStepY = 245;

TEST(AppElementEditorInput, ARefusedStepMakesNothingAndAPastedListArrivesWhole) {
  AppRun app;
  const std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(writeFile(scene, boxScene()));
  ASSERT_TRUE(startWithFltkChooser(app, {scene}));
  const std::string win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(win.empty()) << app.output();
  const WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(waitSceneShown(app, g)) << app.output();
  const std::string editor = openElementEditor(app, win);
  ASSERT_FALSE(editor.empty()) << app.output();
  const WindowGeometry e = waitSettled(editor);
  ASSERT_TRUE(e.valid());
  // The keys go to the editor, which has the keyboard (a message window
  // that closed may have given it back to the main window).
  auto typeStep = [&](const std::string& step) {
    ASSERT_TRUE(app.click(e.x + kEditorStepX, e.y + kEditorStepY));
    ASSERT_TRUE(app.key(editor, "ctrl+a BackSpace"));
    typeText(step);
  };

  // A polyline of 140 units across the top of the box, at a step of 1e-9:
  // 1.4e11 samples. Refused with one error, and nothing drawn.
  ASSERT_NO_FATAL_FAILURE(chooseEditorKind(app, e, 1));  // Points -> Polyline
  ASSERT_NO_FATAL_FAILURE(typeEditorPoints(app, e, "150 100 51\n290 100 51"));
  ASSERT_NO_FATAL_FAILURE(typeStep("1e-9"));
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(e.x + kEditorCreateX, e.y + kEditorCreateY));
  const std::string told = app.waitNewWindow(known);
  ASSERT_FALSE(told.empty()) << "the refusal is not said";
  ASSERT_TRUE(waitSettled(told).valid());
  EXPECT_EQ(app.windowName(told), "Error");
  const Screenshot refused = app.screenshot("editor_step_refused.png");
  ASSERT_TRUE(answerWithReturn(app, known));
  ASSERT_TRUE(waitGone(app, told));
  EXPECT_EQ(app.waitNewWindow(known, 1.5), "") << "said more than once";
  waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH);
  EXPECT_EQ(bluePixels(app.screenshot("editor_step_refused_view.png"), g, e.x + e.w), 0)
      << "a refused element is drawn";

  // The same points at a step of 1: made, and drawn in blue along its 140
  // pixels.
  ASSERT_NO_FATAL_FAILURE(typeStep("1"));
  ASSERT_TRUE(app.click(e.x + kEditorCreateX, e.y + kEditorCreateY));
  Screenshot made;
  waitScreen(app, "editor_step_made.png", made, [&](const Screenshot& s) { return bluePixels(s, g, e.x + e.w) > 100; });
  EXPECT_GT(bluePixels(made, g, e.x + e.w), 100);
  EXPECT_EQ(app.waitNewWindow(known, 1.0), "") << "a usable step is refused";

  // 65,536 points with real coordinates, about 2 MB, copied in another
  // program and pasted with Ctrl+V; Create makes a polyline of them all.
  std::string list;
  char line[96];
  for (int i = 0; i < 65536; i++) {
    snprintf(line, sizeof line, "%.3f %.3f %.3f\n", 500000.125 + i, 6000000.25 + i, 12.5);
    list += line;
  }
  ASSERT_GT(list.size(), 1800000u);
  ASSERT_TRUE(writeFile(app.dir() + "points.txt", list));
  daz_test::XclipClipboard clipboard(app.dir() + "points.txt");
  ASSERT_TRUE(clipboard.start());
  ASSERT_TRUE(app.click(e.x + kEditorPointsX, e.y + kEditorPointsY));
  ASSERT_TRUE(app.key(editor, "ctrl+a BackSpace ctrl+v"));
  // The field fills with the list's last lines.
  Screenshot pasted;
  waitScreen(app, "editor_pasted.png", pasted,
             [&](const Screenshot& s) { return s.count(e.x + 102, e.y + 87, 180, 140, {0, 0, 0}, 60) > 300; });
  EXPECT_GT(pasted.count(e.x + 102, e.y + 87, 180, 140, {0, 0, 0}, 60), 300) << "nothing pasted";
  ASSERT_TRUE(app.click(e.x + kEditorCreateX, e.y + kEditorCreateY));
  EXPECT_EQ(app.waitNewWindow(known, 2.0), "") << "the pasted list is refused";
  clipboard.stop();

  // Saved: the two polylines as made, the pasted one to its last point.
  ASSERT_TRUE(app.key(win, "ctrl+s"));
  const std::string chooser = app.waitNewWindow(known);
  ASSERT_FALSE(chooser.empty()) << "no file chooser";
  ASSERT_TRUE(waitSettled(chooser).valid());
  std::string keys = "End";
  for (size_t i = 0; i < strlen("Untitled.bqw"); i++) keys += " BackSpace";
  ASSERT_TRUE(app.key(chooser, keys));
  typeText("work.bqw");
  ASSERT_TRUE(app.key(chooser, "Return"));
  const std::string workspace = app.dir() + "work.bqw";
  ASSERT_TRUE(waitFor([&] { return readFile(workspace).find("</bqw>") != std::string::npos; }, 10));
  const std::vector<std::string> records = elementRecords(workspace);
  ASSERT_EQ(records.size(), 2u) << readFile(workspace).substr(0, 2000);
  EXPECT_NE(records[0].find("type=\"polyline\" step=\"1.000000\""), std::string::npos) << records[0];
  EXPECT_NE(records[0].find("points=\"150.000000 100.000000 51.000000\n290.000000 100.000000 51.000000\""),
            std::string::npos)
      << records[0];
  EXPECT_NE(records[1].find("step=\"1.000000\""), std::string::npos);
  size_t lines = 1;
  for (char c : records[1]) lines += c == '\n';
  EXPECT_EQ(lines, 65536u + 1) << "a line a point, and the head's";
  // The last point as the element holds it (floats) and writes it.
  char last[128];
  snprintf(last, sizeof last, "%f %f %f\"", strtof("565535.125", nullptr), strtof("6065535.250", nullptr),
           strtof("12.500", nullptr));
  const std::string end = last;
  ASSERT_GT(records[1].size(), end.size());
  EXPECT_EQ(records[1].substr(records[1].size() - end.size()), end);

  ASSERT_TRUE(app.key(win, "ctrl+q"));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
  (void)refused;
}

}  // namespace
}  // namespace bq_test
