// The main actions as a person uses them: open a scene with Ctrl+O, save the
// view as an image from its tool bar, save the workspace with Ctrl+S, close
// everything from the top bar, and quit with Ctrl+Q; a workspace whose scene
// file is gone saved and opened again; the program started from a copy of
// the built tree and driven through the X server.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::chooseFile;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

// The scene list's area, and the pale yellow of a thumbnail's background.
constexpr int kListX = 2, kListY = 64, kListW = 118, kListH = 417;

// Pixels of the scene list that are a thumbnail's pale background.
int thumbnailPixels(const Screenshot& shot, const bq_test::WindowGeometry& g) {
  int n = 0;
  for (int y = kListY; y < kListY + kListH; y++)
    for (int x = kListX; x < kListX + kListW; x++) {
      Rgb8 p = shot.at(g.x + x, g.y + y);
      n += p.r > 200 && p.g > 200 && p.b < 150;
    }
  return n;
}

// Pixels of the upper view that are neither its background nor white.
int viewDrawing(const Screenshot& shot, const bq_test::WindowGeometry& g) {
  int n = 0;
  for (int y = kViewY + 5; y < kViewY + kViewH - 80; y++)
    for (int x = kViewX + 5; x < kViewX + kViewW - 5; x++) {
      Rgb8 p = shot.at(g.x + x, g.y + y);
      n += p.r < 100 && p.g < 100 && p.b < 100;
    }
  return n;
}

// An RGB image read with libpng; empty on failure.
struct PngImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};
PngImage readPng(const std::string& path) {
  PngImage out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return out;
  out.width = (int)image.width;
  out.height = (int)image.height;
  out.rgb = std::move(pixels);
  return out;
}

// Makes a folder refuse new files for as long as it lives: without write
// permission, and immutable as well (the superuser ignores permissions).
// ok() tells whether a file can indeed no longer be made there.
class Unwritable {
 public:
  explicit Unwritable(const std::string& dir) : dir_(dir) {
    chmod(dir_.c_str(), 0555);
    if (geteuid() == 0) immutable_ = system(("chattr +i '" + dir_ + "' 2>/dev/null").c_str()) == 0;
    std::string probe = dir_ + "probe";
    FILE* f = fopen(probe.c_str(), "w");
    ok_ = f == nullptr;
    if (f) {
      fclose(f);
      remove(probe.c_str());
    }
  }
  ~Unwritable() {
    if (immutable_ && system(("chattr -i '" + dir_ + "'").c_str()) != 0) ADD_FAILURE() << "chattr -i";
    chmod(dir_.c_str(), 0755);
  }
  bool ok() const { return ok_; }

 private:
  std::string dir_;
  bool immutable_ = false;
  bool ok_ = false;
};

// The error window: dismissed with Enter.
void dismiss(AppRun& app, const std::vector<std::string>& known) {
  std::string message = app.waitNewWindow(known);
  ASSERT_FALSE(message.empty()) << "no message window";
  ASSERT_TRUE(bq_test::waitSettled(message).valid());
  ASSERT_TRUE(app.key(message, "Return"));
  ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == known; }, 5));
}

TEST(AppMainActions, OpenSaveTheViewSaveCloseAllAndQuitFromTheKeyboardAndTheToolBars) {
  AppRun app;
  std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(bq_test::startWithFltkChooser(app, {}));
  std::string win = app.waitWindow("^Brisquel : ");
  ASSERT_FALSE(win.empty()) << app.output() << " status " << app.waitExit(0.1);
  // Drawn and settled before the first key.
  bq_test::WindowGeometry g = bq_test::waitSettled(win);
  ASSERT_TRUE(g.valid());
  std::vector<std::string> base = app.visibleWindows();

  // Ctrl+O, the scene typed into the chooser: listed with its thumbnail and
  // drawn in the view.
  ASSERT_TRUE(app.key(win, "ctrl+o"));
  // The chooser starts in the program's folder: the name alone is enough
  // (FLTK's chooser completes typed folder names, so no folder is typed).
  chooseFile(app, base, "box.urb", 0);
  Screenshot shot;
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("opened.png");
        return thumbnailPixels(shot, g) > 4000 && viewDrawing(shot, g) > 500;
      },
      10))
      << app.output();
  EXPECT_EQ(app.windowName(win), "Brisquel : *");

  // The camera of the view's tool bar: the view as a PNG of the view's size,
  // the same pixels as on the screen.
  std::string image = app.dir() + "view.png";
  ASSERT_TRUE(app.click(g.x + 754 + 11, g.y + 187 + 10));
  chooseFile(app, base, "view.png", strlen("Untitled.png"));
  // Written whole once it reads.
  PngImage png;
  ASSERT_TRUE(bq_test::waitFor([&] { return (png = readPng(image)).width > 0; }, 10));
  ASSERT_EQ(png.width, kViewW);
  ASSERT_EQ(png.height, kViewH);
  int same = 0;
  // The view drawn again where the chooser lay.
  bq_test::waitScreen(app, "after_image.png", shot, [&](const Screenshot& x) {
    same = 0;
    for (int y = 0; y < kViewH; y++)
      for (int i = 0; i < kViewW; i++) {
        const unsigned char* p = &png.rgb[((size_t)y * kViewW + i) * 3];
        Rgb8 s = x.at(g.x + kViewX + i, g.y + kViewY + y);
        same += std::abs(p[0] - s.r) <= 2 && std::abs(p[1] - s.g) <= 2 && std::abs(p[2] - s.b) <= 2;
      }
    return same > kViewW * kViewH * 99 / 100;
  });
  EXPECT_GT(same, kViewW * kViewH * 99 / 100);

  // Ctrl+S to a new workspace: the file written, its name in the title.
  ASSERT_TRUE(app.key(win, "ctrl+s"));
  chooseFile(app, base, "work.bqw", strlen("Untitled.bqw"));
  ASSERT_TRUE(bq_test::waitFor([&] { return app.windowName(win) == "Brisquel : work.bqw"; }, 5)) << app.output();
  std::string saved = bq_test::readFile(app.dir() + "work.bqw");
  EXPECT_NE(saved.find("<bqw"), std::string::npos);
  EXPECT_NE(saved.find("box.urb"), std::string::npos);

  // A second scene changes the work; saving it into a folder that cannot be
  // written fails: an error, the title and the changed work kept.
  ASSERT_TRUE(bq_test::writeFile(app.dir() + "two.urb", bq_test::boxScene()));
  ASSERT_TRUE(app.key(win, "ctrl+o"));
  // The chooser shows the last file chosen.
  chooseFile(app, base, "two.urb", strlen("work.bqw"));
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("two_scenes.png");
        return thumbnailPixels(shot, g) > 2 * 4000;
      },
      10));
  std::string locked = app.dir();
  {
    Unwritable lock(locked);
    if (!lock.ok()) GTEST_SKIP() << "this folder cannot be made read-only here";
    ASSERT_TRUE(app.key(win, "ctrl+s"));
    chooseFile(app, base, "other.bqw", strlen("work.bqw"));
    dismiss(app, base);
  }
  EXPECT_EQ(app.windowName(win), "Brisquel : work.bqw");
  EXPECT_FALSE(bq_test::fileExists(locked + "other.bqw"));
  EXPECT_EQ(bq_test::readFile(app.dir() + "work.bqw"), saved);

  // Close (top bar): the changed workspace is offered for saving; NO closes
  // everything: empty list, empty view, no workspace in the title.
  shot = app.screenshot("before_close.png");
  int closeX = -1, closeY = -1;
  for (int x = 6; x < 300 && closeX < 0; x++)
    for (int y = 4; y < 40 && closeX < 0; y++) {
      Rgb8 p = shot.at(g.x + x, g.y + y);
      if (p.r > 170 && p.g < 90 && p.b < 90) closeX = x, closeY = y;
    }
  ASSERT_GE(closeX, 0) << "the Close button's red cross";
  ASSERT_TRUE(app.click(g.x + closeX, g.y + closeY));
  std::string question = app.waitNewWindow(base);
  ASSERT_FALSE(question.empty());
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  app.screenshot("close_question.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));  // NO
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        shot = app.screenshot("closed.png");
        return thumbnailPixels(shot, g) == 0 && viewDrawing(shot, g) < 50;
      },
      5));
  EXPECT_EQ(app.windowName(win), "Brisquel : *");

  // Unsaved work again: Ctrl+Q asks, Cancel (Escape) keeps the program; NO
  // quits with status 0.
  ASSERT_TRUE(app.key(win, "ctrl+o"));
  chooseFile(app, base, "box.urb", strlen("other.bqw"));
  ASSERT_TRUE(bq_test::waitFor([&] { return thumbnailPixels(app.screenshot("again.png"), g) > 1000; }, 10));
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  question = app.waitNewWindow(base);
  ASSERT_FALSE(question.empty());
  ASSERT_TRUE(bq_test::waitSettled(question).valid());
  ASSERT_TRUE(app.key(question, "Escape"));
  EXPECT_EQ(app.waitExit(1.5), -1) << "Cancel ended the program";
  ASSERT_TRUE(bq_test::waitFor([&] { return app.visibleWindows() == base; }, 5));
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  question = app.waitNewWindow(base);
  ASSERT_FALSE(question.empty());
  q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));  // NO
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

// The `<analysis .../>` records of a workspace as "type model element".
std::vector<std::string> analysisRecords(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = text.find("<analysis "); at != std::string::npos; at = text.find("<analysis ", at + 1)) {
    const size_t end = text.find("/>", at);
    std::string record = text.substr(at, end - at);
    std::string fields;
    for (const char* name : {"type=\"", "model=\"", "element=\""}) {
      const size_t from = record.find(name) + strlen(name);
      fields += (fields.empty() ? "" : " ") + record.substr(from, record.find('"', from) - from);
    }
    out.push_back(fields);
  }
  return out;
}

// A workspace whose second scene's file is gone, as a user meets it: the
// program asks whether to look for the file, NO; a warning says which scene
// was not opened. Ctrl+S over the workspace keeps that scene and its
// computations; with the file back, the program started again on the
// workspace opens both scenes and every computation, without a question.
TEST(AppMainActions, AWorkspaceWhoseSceneIsMissingKeepsItThroughASaveAndReopensWhole) {
  AppRun app;
  const std::string folder = app.dir() + "sites/";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string box = app.dir() + "box.urb", other = folder + "other.urb", aside = app.dir() + "other.aside";
  ASSERT_TRUE(bq_test::writeFile(box, bq_test::boxScene()));
  ASSERT_TRUE(bq_test::writeFile(other, bq_test::boxScene(400)));
  const std::string ws = app.dir() + "work.bqw";
  ASSERT_TRUE(bq_test::writeFile(
      ws, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">"
          "\n<model file=\"" + box + "\"/>\n<model file=\"" + other + "\" latitude=\"12.500000\"/>"
          "\n<element name=\"P\" type=\"points\" step=\"1\" points=\"150 100 60\"/>"
          "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n<analysis type=\"SO\" model=\"1\" element=\"0\"/>"
          "\n<analysis type=\"VS\" model=\"1\" element=\"0\"/>\n</bqw>"));
  ASSERT_EQ(rename(other.c_str(), aside.c_str()), 0);

  ASSERT_TRUE(bq_test::startWithFltkChooser(app, {ws}));
  std::string win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(win.empty()) << app.output();
  const std::string question = app.waitWindow("^Question$");
  ASSERT_FALSE(question.empty()) << "not asked to look for the scene";
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  app.screenshot("missing_asked.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));  // NO
  const std::string warning = app.waitWindow("^Warning$");
  ASSERT_FALSE(warning.empty()) << "no word of the scene not opened";
  ASSERT_TRUE(bq_test::waitSettled(warning).valid());
  app.screenshot("missing_told.png");
  ASSERT_TRUE(bq_test::answerWithReturn(app, {win}));
  ASSERT_TRUE(bq_test::waitGone(app, warning));
  ASSERT_TRUE(bq_test::waitFor([&] { return app.windowName(win) == "Brisquel : work.bqw"; }, 10));
  // Nothing more: no word that the workspace holds no scene.
  EXPECT_EQ(app.waitNewWindow({win}, 1.5), "");
  const bq_test::WindowGeometry g = app.geometry(win);
  Screenshot shot;
  ASSERT_TRUE(bq_test::waitFor([&] { return thumbnailPixels(shot = app.screenshot("one_scene.png"), g) > 1000; }, 10));
  const int oneScene = thumbnailPixels(shot, g);

  // Ctrl+S over the workspace (FLTK's chooser asks before writing over it).
  ASSERT_TRUE(app.key(win, "ctrl+s"));
  chooseFile(app, {win}, "work.bqw", strlen("work.bqw"));
  ASSERT_TRUE(bq_test::answerWithReturn(app, {win})) << "no question about writing over the file";
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::readFile(ws).find("encoding=\"UTF-8\"") != std::string::npos; }, 10))
      << bq_test::readFile(ws);
  const std::string saved = bq_test::readFile(ws);
  EXPECT_NE(saved.find("<model file=\"" + other + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("latitude=\"12.500000\""), std::string::npos) << saved;
  EXPECT_EQ(analysisRecords(saved), (std::vector<std::string>{"SO 0 0", "SO 1 0", "VS 1 0"})) << saved;
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  ASSERT_EQ(app.waitExit(10), 0) << app.output();

  // The scene file back, the program started again on the workspace.
  ASSERT_EQ(rename(aside.c_str(), other.c_str()), 0);
  ASSERT_TRUE(bq_test::startWithFltkChooser(app, {ws}));
  win = app.waitWindow("^Brisquel : work.bqw", 15);
  ASSERT_FALSE(win.empty()) << app.output();
  EXPECT_EQ(app.waitNewWindow({win}, 2), "") << "a question or a warning";
  const bq_test::WindowGeometry g2 = app.geometry(win);
  ASSERT_TRUE(bq_test::waitFor(
      [&] { return thumbnailPixels(shot = app.screenshot("both_scenes.png"), g2) > oneScene * 3 / 2; }, 10))
      << "the second scene is not listed";
  std::string manager;
  for (int i = 0; i < 4 && manager.empty(); i++) {
    ASSERT_TRUE(app.key(win, "ctrl+a"));
    manager = app.waitWindow("^Analyses$", 5);
  }
  ASSERT_FALSE(manager.empty());
  ASSERT_TRUE(bq_test::waitSettled(manager).valid());
  app.screenshot("every_computation.png");
  ASSERT_TRUE(app.key(manager, "Escape"));
  ASSERT_TRUE(bq_test::waitGone(app, manager));
  // Saved under a new name, every record comes from the opened scenes.
  ASSERT_TRUE(app.key(win, "ctrl+s"));
  chooseFile(app, {win}, "check.bqw", strlen("work.bqw"));
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::fileExists(app.dir() + "check.bqw"); }, 10));
  ASSERT_TRUE(bq_test::waitFor([&] { return app.windowName(win) == "Brisquel : check.bqw"; }, 10));
  const std::string again = bq_test::readFile(app.dir() + "check.bqw");
  EXPECT_EQ(analysisRecords(again), (std::vector<std::string>{"SO 0 0", "SO 1 0", "VS 1 0"})) << again;
  EXPECT_NE(again.find("latitude=\"12.500000\""), std::string::npos) << again;
  ASSERT_TRUE(app.key(win, "ctrl+q"));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

}  // namespace
