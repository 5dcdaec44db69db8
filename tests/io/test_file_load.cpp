// Loading a scene file for the user: what a reading leaves out is told once
// per file with its counts, and a file with no face that can be used is
// refused with a message instead of opening as an empty scene. Files that
// open well open without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/locale.h"
#include "core/options.h"
#include "io/file_load.h"
#include "io/scene_load.h"
#include "model/scene.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"

using bq_test::dataDir;
using bq_test::RecordedMessage;

namespace {

int liveScenes() {
  int n = 0;
  for (int i = 0; Groupes && i < MaxNbGroupes; i++) n += Groupes[i] != nullptr;
  return n;
}

std::string told(const char* name) { return dataDir() + "scenes/told/" + name; }

// One reason a file was not read as written: its locale text and counts.
struct Note {
  const char* key;
  int count;
  int more = -1;  // a second number of the text, when it has one
};

// The text of a note as the message lists it.
std::string item(const Note& n) {
  char text[512];
  if (n.more < 0)
    snprintf(text, sizeof text, getLS(n.key, true), n.count);
  else
    snprintf(text, sizeof text, getLS(n.key, true), n.count, n.more);
  return "<li>" + std::string(text) + "</li>";
}

std::string items(const std::vector<Note>& notes) {
  std::string list;
  for (const Note& n : notes) list += item(n);
  return list;
}

std::string format(const char* key, const std::string& a, const std::string& b) {
  char text[4096];
  snprintf(text, sizeof text, getLS(key, true), a.c_str(), b.c_str());
  return text;
}

// The message of a file refused for holding no face that can be used.
RecordedMessage refused(const std::string& path, const std::vector<Note>& notes) {
  return {"error", format("lsk_io1_5", path, notes.empty() ? "" : "<ul>" + items(notes) + "</ul>")};
}

// The message of a file opened without all it holds.
RecordedMessage leftOut(const std::string& path, const std::vector<Note>& notes) {
  return {"warning", format("lsk_io1_6", path, items(notes))};
}

class FileLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    bqSetOption(kTriangMethod, 3);
    ASSERT_GT(localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str()), 0);
    live_ = liveScenes();
  }
  void TearDown() override {
    localCleanStrings();
    EXPECT_EQ(liveScenes(), live_);
  }
  // bqLoadGroupe with the diagnostics on the standard streams captured; the
  // scene made, or null.
  Groupe* load(const std::string& path, int* kind, Groupe* group = nullptr) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int slot = bqLoadGroupe(path.c_str(), kind, false, group);
    ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return slot >= 0 ? Groupes[slot] : nullptr;
  }
  bq_test::RecordingBQGuard guard;
  std::string err;

 private:
  int live_ = 0;
};

// Files whose every face is unusable: refused, one error saying why.
TEST_F(FileLoad, AFileWithNoUsableFaceIsRefusedWithItsReasons) {
  struct Case {
    const char* file;
    std::vector<Note> notes;
  } cases[] = {
      {"not_numbers.urb", {{"lsk_io1_8", 2}}},
      {"short.xyz", {}},  // one face of two points
      {"line.pts", {{"lsk_io1_13", 4}}},
      {"two.gdm", {{"lsk_io1_13", 2}}},
      {"bad_index.obj", {{"lsk_io1_7", 3}}},
      {"no_area.txt", {}},
      {"no_area.kml", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    guard.bq.messages.clear();
    int kind = 0;
    Groupe* g = load(told(c.file), &kind);
    EXPECT_EQ(g, nullptr);
    delete g;
    EXPECT_EQ(kind, kFileUnknown);
    EXPECT_EQ(guard.bq.messages, std::vector<RecordedMessage>{refused(told(c.file), c.notes)});
  }
}

// Point lists are refused whichever method triangulates them.
TEST_F(FileLoad, PointsOnOneLineAreRefusedByEveryTriangulation) {
  for (int method : {1, 2, 3}) {
    SCOPED_TRACE(method);
    bqSetOption(kTriangMethod, method);
    guard.bq.messages.clear();
    int kind = 0;
    Groupe* g = load(told("line.pts"), &kind);
    EXPECT_EQ(g, nullptr);
    delete g;
    EXPECT_EQ(guard.bq.messages, std::vector<RecordedMessage>{refused(told("line.pts"), {{"lsk_io1_13", 4}})});
  }
}

// Files that open with some faces left out: one warning listing each reason
// with its count; the faces that could be read are there.
TEST_F(FileLoad, FacesLeftOutAreToldOnceWithTheirCounts) {
  struct Case {
    const char* file;
    int faces;
    std::vector<float> box;  // of the faces read
    std::vector<Note> notes;
  } cases[] = {
      {"holes.obj", 1, {0, 0, 0, 10, 10, 0}, {{"lsk_io1_7", 2}, {"lsk_io1_8", 1}, {"lsk_io1_11", 1}}},
      {"holes.urb", 1, {0, 0, 0, 10, 10, 0}, {{"lsk_io1_7", 1}, {"lsk_io1_8", 1}, {"lsk_io1_11", 1}}},
      {"holes.wrl", 1, {0, 0, 0, 10, 10, 0}, {{"lsk_io1_7", 2}}},
      {"not_numbers.wrl", 1, {0, 0, 0, 10, 10, 0}, {{"lsk_io1_8", 3}}},
      {"degenerate.obj", 1, {0, 0, 0, 10, 10, 0}, {{"lsk_io1_8", 1}, {"lsk_io1_15", 3}}},
      {"some_numbers.raw", 1, {0, 0, 5, 1, 1, 5}, {{"lsk_io1_8", 1}}},
      {"some_points.pts", 2, {0, 0, 0, 20, 20, 0}, {{"lsk_io1_12", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    guard.bq.messages.clear();
    int kind = 0;
    Groupe* g = load(told(c.file), &kind);
    ASSERT_NE(g, nullptr) << err;
    EXPECT_EQ(kind, kFileScene);
    EXPECT_EQ(g->nbContours, c.faces);
    EXPECT_EQ(std::vector<float>(g->box, g->box + 6), c.box);
    EXPECT_EQ(guard.bq.messages, std::vector<RecordedMessage>{leftOut(told(c.file), c.notes)});
    delete g;
  }
}

// Transforms are not applied: a file whose transforms would move its faces
// says so once, and its faces stay at their own coordinates.
TEST_F(FileLoad, VrmlTransformsThatWouldMoveFacesAreTold) {
  struct Case {
    std::string file;
    std::vector<float> box;
    int transforms;  // that move faces of the file
  } cases[] = {
      // A house moved 50 m east; transforms that change nothing; a moved lamp.
      {told("moved.wrl"), {0, 0, 0, 10, 10, 5}, 1},
      // VRML 1.0: a translation before a face set; a turn by a whole circle;
      // a scale that no face follows.
      {told("moved_v1.wrl"), {0, 0, 0, 10, 10, 5}, 1},
      // A transform the file never closes.
      {told("open_transform.wrl"), {0, 0, 0, 10, 10, 0}, 1},
      {dataDir() + "exchange/house.wrl", {0, 0, 0, 10, 8, 12}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    guard.bq.messages.clear();
    int kind = 0;
    Groupe* g = load(c.file, &kind);
    ASSERT_NE(g, nullptr) << err;
    EXPECT_EQ(std::vector<float>(g->box, g->box + 6), c.box);
    EXPECT_EQ(guard.bq.messages, std::vector<RecordedMessage>{leftOut(c.file, {{"lsk_io1_14", c.transforms}})});
    delete g;
  }
}

// However many faces are left out, the file gets one message.
TEST_F(FileLoad, ManyFacesLeftOutMakeOneMessage) {
  bq_test::TempDir tmp;
  std::string text = "v 0 0 0\nv 10 0 0\nv 10 10 0\nf 1 2 3\n";
  for (int i = 0; i < 700; i++) text += "f 1 2 " + std::to_string(4 + i) + "\n";
  const std::string path = tmp.file("many.obj");
  ASSERT_TRUE(bq_test::writeFile(path, text));
  int kind = 0;
  Groupe* g = load(path, &kind);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->nbContours, 1);
  EXPECT_EQ(guard.bq.messages, std::vector<RecordedMessage>{leftOut(path, {{"lsk_io1_7", 700}})});
  delete g;
}

// A file of no usable face added to a scene is refused and leaves the scene
// as it was.
TEST_F(FileLoad, AFileOfNoUsableFaceAddsNothingToAScene) {
  int kind = 0;
  Groupe* g = load(dataDir() + "scenes/cube.urb", &kind);
  ASSERT_NE(g, nullptr);
  const std::vector<float> box(g->box, g->box + 6);
  guard.bq.messages.clear();
  g->modified = 0;
  EXPECT_EQ(load(told("not_numbers.urb"), &kind, g), nullptr);
  EXPECT_EQ(g->nbContours, 6);
  EXPECT_EQ(std::vector<float>(g->box, g->box + 6), box);
  EXPECT_EQ(g->modified, 0);
  EXPECT_EQ(guard.bq.messages,
            std::vector<RecordedMessage>{refused(told("not_numbers.urb"), {{"lsk_io1_8", 2}})});
  delete g;
}

// Files that open well open as before, without a word.
TEST_F(FileLoad, FilesThatOpenWellSayNothing) {
  const std::string scenes = dataDir() + "scenes/", exchange = dataDir() + "exchange/";
  const std::string models = "/usr/share/assimp/models/";
  const std::string files[] = {
      scenes + "cube.urb",    scenes + "props.urb",        scenes + "block.bib",
      scenes + "walls.txt",   scenes + "terrain.pts",      scenes + "survey.gdm",
      scenes + "cube.raw",    scenes + "faces.xyz",        exchange + "cube.obj",
      exchange + "house_v1.wrl", exchange + "site.kml",    exchange + "square.dxf",
      models + "WRL/Wuson.wrl",  models + "3DS/test1.3ds", models + "OBJ/box.obj",
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    guard.bq.messages.clear();
    int kind = 0;
    Groupe* g = load(file, &kind);
    ASSERT_NE(g, nullptr) << err;
    EXPECT_GT(g->nbContours, 0);
    EXPECT_EQ(guard.bq.messages, std::vector<RecordedMessage>{});
    delete g;
  }
}

}  // namespace

// What a file is, from its first token and its extension: a UTF-8
// byte-order mark before the token is left aside, and an XML workspace is
// known by its root element when no declaration stands before it; a KML
// scene, XML too, by its extension.
TEST(FileKind, FromTheFirstTokenAByteOrderMarkLeftAside) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string token;
    const char* path;
    int kind;
  };
  const Case cases[] = {
      {"<?xml", "w.bqw", kFileXML},
      {bom + "<?xml", "w.bqw", kFileXML},
      {"<bqw", "w.bqw", kFileXML},
      {bom + "<bqw", "w.txt", kFileXML},
      {"<bqw>", "w", kFileXML},
      {"<bqw/>", "w", kFileXML},
      {"<bqwx", "w.bqw", kFileUnknown},
      {"<model", "w.bqw", kFileUnknown},
      {bom + "<?xml", "site.kml", kFileScene},
      {"<bqw", "site.KML", kFileScene},
      {bom + "BQ-workspace-section", "w.bqw", kFileWorkspace},
      {bom + "bq-result-SECTION", "r.trf", kFileResults},
      {bom + "BQ-script-section", "s.bqx", kFileScript},
      {bom + "RERIV-SECTION", "s.txt", kFileScene},
      {bom, "s.obj", kFileScene},
      {"\xEF\xBB<?xml", "w.bqw", kFileUnknown},
      {"", "w.bqw", kFileUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token + " " + c.path);
    EXPECT_EQ(bqFileKindOf(c.token.c_str(), c.path), c.kind);
  }
  EXPECT_EQ(bqFileKindOf(nullptr, "w.bqw"), kFileUnknown);
  EXPECT_EQ(bqFileKindOf("<bqw", nullptr), kFileXML);
}
