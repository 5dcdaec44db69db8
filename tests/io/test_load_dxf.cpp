// DXF scenes through dime's conversion to VRML: faces of a hand-written
// drawing, the temporary file that never stays behind and never needs the
// application's directory, refused files, and the public assimp DXF models.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "io/load_dxf.h"
#include "tests/io/exchange_test_util.h"
#include "toolkit/daz_files.h"

using namespace bq_test;

namespace {

// The names in a directory, "." and ".." aside.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

// Points TMPDIR at a folder for the life of the object.
class TmpDirVariable {
 public:
  explicit TmpDirVariable(const std::string& dir) {
    const char* old = std::getenv("TMPDIR");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirVariable() {
    if (had_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

class DxfLoad : public ExchangeTest {
 protected:
  TempDir tmp;
};

TEST_F(DxfLoad, FacesOfADrawingLoadAndItsTemporaryFileGoes) {
  TempDir work;
  TmpDirVariable variable(work.path());
  EXPECT_EQ(dxf_temp_directory() + "/", work.path());
  struct Case {
    std::string path;
    bool loads;
    const char* message;
  } cases[] = {
      // A square and a triangle; the line is not a face.
      {exchangeData("square.dxf"), true, ""},
      // Read and converted, but nothing to make faces of: the reading of
      // the converted file fails after the temporary file was written.
      {exchangeData("nothing.dxf"), false, kUnknownFormat},
  };
  for (const Case& c : cases) {
    Loaded l = loadScene(c.path);
    EXPECT_EQ(l.scene != nullptr, c.loads) << c.path << l.err;
    EXPECT_NE(l.err.find(c.message), std::string::npos) << l.err;
    EXPECT_EQ(entries(work.path()), std::vector<std::string>()) << c.path;
    if (!l.scene) continue;
    ASSERT_EQ(l.scene->nbContours, 2);
    EXPECT_EQ(l.scene->contours[0].count, 5);
    EXPECT_EQ(l.scene->contours[1].count, 4);
    EXPECT_EQ(std::vector<float>(l.scene->box, l.scene->box + 6), (std::vector<float>{0, 0, 0, 10, 10, 5}));
    delete l.scene;
  }
}

TEST_F(DxfLoad, TheApplicationDirectoryIsNeverWritten) {
  const std::string app = daz_get_app_file("");
  const std::string annexes = daz_get_annexes_file("");
  daz_set_app_dir("/nonexistent/brisquel/");
  Loaded l = loadScene(exchangeData("square.dxf"));
  daz_set_app_dir(app.c_str());
  daz_set_annexes_dir(annexes.c_str());
  ASSERT_NE(l.scene, nullptr) << l.err;
  EXPECT_EQ(l.scene->nbContours, 2);
  delete l.scene;
}

TEST_F(DxfLoad, ATemporaryDirectoryThatCannotBeWrittenFailsCleanly) {
  TmpDirVariable variable(tmp.file("missing"));
  std::string err;
  EXPECT_EQ(quietly([] { return charge_fichier_DXF(exchangeData("square.dxf").c_str(), nullptr); }, &err), -1);
  EXPECT_NE(err.find("charge_fichier_DXF: Unable to open/write file: " + tmp.file("missing")), std::string::npos) << err;
}

TEST_F(DxfLoad, FilesThatAreNoDrawingsAreRefusedWithTheirMessage) {
  writeFile(tmp.file("text.dxf"), "this is\nnot a drawing\n");
  writeFile(tmp.file("cut.dxf"), readFile(exchangeData("square.dxf")).substr(0, 150));
  writeFile(tmp.file("empty.dxf"), "");
  struct Case {
    std::string path;
    const char* message;
  };
  std::vector<Case> cases = {
      {tmp.file("missing.dxf"), "charge_fichier_DXF: Error opening file for reading: "},
      {tmp.file("text.dxf"), "charge_fichier_DXF: DXF read error in line: "},
      {tmp.file("cut.dxf"), "charge_fichier_DXF: DXF read error in line: "},
      {tmp.file("empty.dxf"), "charge_fichier_DXF: "},
  };
  // Drawings cut short: one of these stops dime itself.
  const std::string wuson = readFile(kModels + "DXF/wuson.dxf");
  ASSERT_GT(wuson.size(), 100000u);
  for (size_t size : {size_t(66217), size_t(40000), size_t(113180)}) {
    const std::string name = tmp.file("wuson" + std::to_string(size) + ".dxf");
    writeFile(name, wuson.substr(0, size));
    cases.push_back({name, "charge_fichier_DXF: "});
  }
  TempDir work;
  TmpDirVariable variable(work.path());
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(quietly([&] { return charge_fichier_DXF(c.path.c_str(), nullptr); }, &err), -1) << c.path;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.path << err;
    EXPECT_EQ(entries(work.path()), std::vector<std::string>()) << c.path;
  }
}

// ---- The public assimp test models ----

// The box of what a drawing's faces are made of: 3DFACE corners and the
// vertices of polyface meshes (flag 64), read as group code and value pairs.
Box scanDxf(const std::string& path) {
  std::ifstream in(path);
  std::string code, value, entity;
  std::vector<double> face(12, 0);
  double vertex[3] = {0, 0, 0};
  int flags = 0;
  Box box;
  auto closeEntity = [&] {
    if (entity == "3DFACE")
      for (int i = 0; i < 4; i++) box.add(&face[3 * i]);
    if (entity == "VERTEX" && (flags & 64)) box.add(vertex);
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    const int c = std::atoi(code.c_str());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (c == 0) {
      closeEntity();
      entity = value;
      flags = 0;
      continue;
    }
    const double v = std::atof(value.c_str());
    if (c == 70) flags = std::atoi(value.c_str());
    if (entity == "3DFACE" && c >= 10 && c <= 33 && c % 10 <= 3) face[3 * (c % 10) + (c / 10 - 1)] = v;
    if (entity == "VERTEX" && (c == 10 || c == 20 || c == 30)) vertex[c / 10 - 1] = v;
  }
  return box;
}

TEST_F(DxfLoad, AssimpDxfModelsLoadWithTheBoxOfTheirFaces) {
  TempDir work;
  TmpDirVariable variable(work.path());
  for (const char* name : {"PinkEggFromLW.dxf", "wuson.dxf", "issue_2229.dxf", "lineTest.dxf"}) {
    const std::string path = kModels + "DXF/" + name;
    ASSERT_TRUE(fileExists(path)) << "assimp-testmodels is not installed";
    const Box box = scanDxf(path);
    ASSERT_FALSE(box.empty()) << path;
    Loaded l = loadScene(path);
    ASSERT_NE(l.scene, nullptr) << path << l.err;
    EXPECT_GT(l.scene->nbContours, 0);
    // The conversion writes eight significant digits.
    EXPECT_TRUE(sameBox(l.scene, box, 1e-6)) << path;
    delete l.scene;
    EXPECT_EQ(entries(work.path()), std::vector<std::string>()) << path;
  }
  // The same drawing without its extension is not recognised.
  Loaded l = loadScene(kModels + "DXF/lineTest");
  EXPECT_EQ(l.scene, nullptr);
  EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos);
}

}  // namespace
