// 3DS scenes: files written with lib3ds in the test, triangles kept or
// merged by material, colours and transparency, bad indices, damaged and
// empty files, and every 3DS model of the public assimp test set.
#include <dirent.h>
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/load_3ds.h"
#include "tests/io/exchange_test_util.h"

using namespace bq_test;

namespace {

struct Tri {
  int a, b, c;
  const char* material;  // "" for none
};

struct MaterialRecord {
  const char* name;
  float diffuse[3];
  float transparency;
};

// Writes a file of one mesh with these points and triangles.
bool write3ds(const std::string& path, const std::vector<float>& points, const std::vector<Tri>& tris,
              const std::vector<MaterialRecord>& materials) {
  Lib3dsFile* file = lib3ds_file_new();
  for (const MaterialRecord& s : materials) {
    Lib3dsMaterial* m = lib3ds_material_new();
    std::snprintf(m->name, sizeof m->name, "%s", s.name);
    for (int k = 0; k < 3; k++) m->diffuse[k] = s.diffuse[k];
    m->diffuse[3] = 1;
    m->transparency = s.transparency;
    lib3ds_file_insert_material(file, m);
  }
  Lib3dsMesh* mesh = lib3ds_mesh_new("mesh");
  const int n = static_cast<int>(points.size() / 3);
  lib3ds_mesh_new_point_list(mesh, n);
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) mesh->pointL[i].pos[k] = points[3 * i + k];
  lib3ds_mesh_new_face_list(mesh, static_cast<Lib3dsDword>(tris.size()));
  for (size_t i = 0; i < tris.size(); i++) {
    Lib3dsFace& f = mesh->faceL[i];
    f.points[0] = static_cast<Lib3dsWord>(tris[i].a);
    f.points[1] = static_cast<Lib3dsWord>(tris[i].b);
    f.points[2] = static_cast<Lib3dsWord>(tris[i].c);
    std::snprintf(f.material, sizeof f.material, "%s", tris[i].material);
  }
  lib3ds_file_insert_mesh(file, mesh);
  const bool ok = lib3ds_file_save(file, path.c_str());
  lib3ds_file_free(file);
  return ok;
}

// A square of two triangles in z = 0, a triangle above it, a triangle in
// the square's plane next to it but of another material.
const std::vector<float> kPoints = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0, 0, 0, 3, 4, 0, 3, 4, 4, 3, 8, 0, 0};
// Colours are stored as bytes: k / 255 comes back as it went.
const std::vector<MaterialRecord> kMaterials = {
    {"brick", {204 / 255.f, 102 / 255.f, 51 / 255.f}, 0.25f},
    {"glass", {51 / 255.f, 102 / 255.f, 229 / 255.f}, 0.75f},
    {"odd", {77 / 255.f, 77 / 255.f, 77 / 255.f}, 2.0f},  // no proportion
};

void expectColour(const Contour& c, const float* colour) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(c.props.color[k], colour[k], 1e-6) << k;
}

class Load3ds : public ExchangeTest {
 protected:
  Loaded loadFile(const std::vector<Tri>& tris, bool keep) {
    bqSetOption(kKeep3DSTris, keep ? 1 : 0);
    EXPECT_TRUE(write3ds(tmp.file("t.3ds"), kPoints, tris, kMaterials));
    return loadScene(tmp.file("t.3ds"));
  }
  TempDir tmp;
};

TEST_F(Load3ds, TrianglesAreKeptOrMergedByMaterial) {
  const std::vector<Tri> tris = {{0, 1, 2, "brick"}, {0, 2, 3, "brick"}, {4, 5, 6, "glass"}, {1, 7, 2, "glass"}};
  struct Case {
    bool keep;
    std::vector<int> counts;  // face points, closing repeat included
  } cases[] = {
      {true, {4, 4, 4, 4}},  // one face per triangle
      // The square merges; the triangle beside it, though in its plane and
      // sharing its edge, is of another material.
      {false, {5, 4, 4}},
  };
  for (const Case& c : cases) {
    Loaded l = loadFile(tris, c.keep);
    ASSERT_NE(l.scene, nullptr) << l.err;
    std::vector<int> counts;
    for (int i = 0; i < l.scene->nbContours; i++) counts.push_back(l.scene->contours[i].count);
    EXPECT_EQ(counts, c.counts) << c.keep;
    // Each face has its material's colour and the opacity its transparency leaves.
    const Contour& first = l.scene->contours[0];
    expectColour(first, kMaterials[0].diffuse);
    EXPECT_FLOAT_EQ(first.props.opacity, 0.75f);
    const Contour& last = l.scene->contours[l.scene->nbContours - 1];
    expectColour(last, kMaterials[1].diffuse);
    EXPECT_FLOAT_EQ(last.props.opacity, 0.25f);
    EXPECT_EQ(std::vector<float>(l.scene->box, l.scene->box + 6), (std::vector<float>{0, 0, 0, 8, 4, 3}));
    delete l.scene;
  }
}

TEST_F(Load3ds, FacesWithoutMaterialOrWithAnOddOneKeepTheirDefaults) {
  SurfaceProps defaults;
  setDefaultSurfaceProps(&defaults);
  for (bool keep : {true, false}) {
    Loaded l = loadFile({{4, 5, 6, ""}, {0, 1, 2, "odd"}, {0, 1, 7, "nowhere"}}, keep);
    ASSERT_NE(l.scene, nullptr) << l.err;
    ASSERT_EQ(l.scene->nbContours, 2);  // the last triangle lies on one line
    EXPECT_EQ(l.scene->contours[0].props.color[0], defaults.color[0]) << keep;
    EXPECT_EQ(l.scene->contours[0].props.opacity, 1.0f);
    expectColour(l.scene->contours[1], kMaterials[2].diffuse);
    EXPECT_EQ(l.scene->contours[1].props.opacity, 1.0f) << keep;
    delete l.scene;
  }
}

TEST_F(Load3ds, TrianglesNamingMissingPointsAreSkipped) {
  for (bool keep : {true, false}) {
    Loaded l = loadFile({{0, 1, 2, ""}, {0, 1, 40, ""}, {4, 5, 6, ""}}, keep);
    ASSERT_NE(l.scene, nullptr) << l.err;
    EXPECT_EQ(l.scene->nbContours, 2) << keep;
    EXPECT_NE(l.err.find("1 triangles name points that do not exist"), std::string::npos) << l.err;
    // Counted for the message the user gets with the file.
    EXPECT_EQ(io_load_notes.badIndex, 1);
    EXPECT_FALSE(io_load_notes.noFace);
    delete l.scene;
  }
}

// A file none of whose triangles can be read holds no face: refused as such.
TEST_F(Load3ds, AFileOfOnlyMissingPointsHoldsNoFace) {
  for (bool keep : {true, false}) {
    Loaded l = loadFile({{0, 1, 40, ""}, {50, 1, 2, ""}}, keep);
    EXPECT_EQ(l.scene, nullptr) << keep;
    EXPECT_TRUE(io_load_notes.noFace);
    EXPECT_EQ(io_load_notes.badIndex, 2);
  }
}

TEST_F(Load3ds, ManyTrianglesAreMergedInBatches) {
  // A strip of 1200 squares (2400 triangles) in one plane.
  std::vector<float> points;
  std::vector<Tri> tris;
  const int n = 1200;
  for (int i = 0; i <= n; i++) points.insert(points.end(), {float(i), 0, 2, float(i), 1, 2});
  for (int i = 0; i < n; i++) {
    tris.push_back({2 * i, 2 * i + 2, 2 * i + 3, ""});
    tris.push_back({2 * i, 2 * i + 3, 2 * i + 1, ""});
  }
  bqSetOption(kKeep3DSTris, 0);
  ASSERT_TRUE(write3ds(tmp.file("strip.3ds"), points, tris, {}));
  Loaded l = loadScene(tmp.file("strip.3ds"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  EXPECT_GE(l.scene->nbContours, 2);  // the strip is cut where a batch ends
  EXPECT_LE(l.scene->nbContours, 4);
  EXPECT_EQ(std::vector<float>(l.scene->box, l.scene->box + 6), (std::vector<float>{0, 0, 2, float(n), 1, 2}));
  delete l.scene;
}

TEST_F(Load3ds, EmptyDamagedAndForeignFilesAreRefusedWithoutHarm) {
  // A file of no triangle, files cut short, a text file.
  ASSERT_TRUE(write3ds(tmp.file("empty.3ds"), kPoints, {}, {}));
  bqSetOption(kKeep3DSTris, 0);
  std::vector<std::string> refused = {tmp.file("empty.3ds"), kModels + "invalid/empty.3ds"};
  writeFile(tmp.file("text.3ds"), "this is not a 3DS file\n");
  refused.push_back(tmp.file("text.3ds"));
  for (const std::string& path : refused) {
    Loaded l = loadScene(path);
    EXPECT_EQ(l.scene, nullptr) << path;
    EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << path;
  }
  const std::string whole = readFile(kModels + "3DS/test1.3ds");
  ASSERT_GT(whole.size(), 1000u);
  for (size_t size : {size_t(2), size_t(6), size_t(100), whole.size() / 3, whole.size() / 2, whole.size() - 7}) {
    writeFile(tmp.file("cut.3ds"), whole.substr(0, size));
    Loaded l = loadScene(tmp.file("cut.3ds"));
    delete l.scene;  // loaded in part or refused: either way, no harm
  }
}

// ---- Damaged files ----

// Copies of a sample with a few bytes changed, the same every run.
std::vector<std::string> damagedCopies(const std::string& whole, int copies, uint32_t seed) {
  std::vector<std::string> out;
  uint32_t state = seed;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int c = 0; c < copies; c++) {
    std::string copy = whole;
    const int changes = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < changes; i++) copy[next() % copy.size()] = static_cast<char>(next() & 0xff);
    out.push_back(copy);
  }
  return out;
}

// Whether lib3ds itself, in a process of its own, dies on the file.
bool crashesLib3ds(const std::string& path) {
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    Lib3dsFile* f = lib3ds_file_load(path.c_str());
    _exit(f ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Under the address sanitizer a crash ends the child with its own exit
  // status rather than the signal.
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2);
}

// A chunk: its 16-bit id, its 32-bit length (header included), its body.
std::string chunk(uint16_t id, const std::string& body, long length = -1) {
  const uint32_t n = length < 0 ? static_cast<uint32_t>(6 + body.size()) : static_cast<uint32_t>(length);
  std::string out(6, '\0');
  std::memcpy(&out[0], &id, 2);
  std::memcpy(&out[2], &n, 4);
  return out + body;
}

TEST_F(Load3ds, DamagedCopiesOfTheSamplesNeverStopTheProgram) {
  int crashing = 0, refused = 0, loaded = 0;
  uint32_t seed = 7;
  for (const char* name : {"3DS/test1.3ds", "3DS/fels.3ds", "3DS/cubes_with_alpha.3DS"}) {
    const std::string whole = readFile(kModels + name);
    ASSERT_GT(whole.size(), 100u) << name;
    for (const std::string& copy : damagedCopies(whole, 12, seed++)) {
      const std::string path = tmp.file("damaged.3ds");
      writeFile(path, copy);
      if (crashesLib3ds(path)) crashing++;
      Loaded l = loadScene(path);
      if (l.scene) {
        loaded++;
        for (int i = 0; i < l.scene->nbContours; i++) ASSERT_GE(l.scene->contours[i].count, 4);
      } else {
        refused++;
        EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << l.err;
      }
      delete l.scene;
    }
  }
  // The set holds files that stop lib3ds: the program lives on past them.
  EXPECT_GT(crashing, 0);
  EXPECT_EQ(loaded + refused, 36);
  EXPECT_GT(refused, 0);
}

TEST_F(Load3ds, AChunkOfSizeZeroIsStoppedAndRefused) {
  // The main chunk holding the scene chunk, holding a chunk of length 0.
  const std::string file =
      chunk(0x4D4D, chunk(0x3D3D, chunk(0x3D3E, "", 0) + std::string(12, '\0')));
  const std::string path = tmp.file("zero.3ds");
  writeFile(path, file);
  io3dsTimeLimit(2);
  Loaded l = loadScene(path);
  io3dsTimeLimit(0);
  EXPECT_EQ(l.scene, nullptr);
  EXPECT_NE(l.err.find("reading it took more than 2 seconds"), std::string::npos) << l.err;
  EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << l.err;
  // The program's scene list is left as it was.
  Loaded good = loadScene(kModels + "3DS/test1.3ds");
  ASSERT_NE(good.scene, nullptr);
  delete good.scene;
}

// ---- The public assimp test models ----

// The box of the points of the triangles that make faces, read with lib3ds.
Box box3ds(const std::string& path, int* triangles) {
  Box box;
  *triangles = 0;
  Lib3dsFile* file = lib3ds_file_load(path.c_str());
  if (!file) return box;
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
    for (Lib3dsDword f = 0; f < mesh->faces; f++) {
      const Lib3dsWord* i = mesh->faceL[f].points;
      if (i[0] >= mesh->points || i[1] >= mesh->points || i[2] >= mesh->points) continue;
      const float* p[3] = {mesh->pointL[i[0]].pos, mesh->pointL[i[1]].pos, mesh->pointL[i[2]].pos};
      const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      if (std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) < 1e-6) continue;
      (*triangles)++;
      for (const float* q : p) box.add(q);
    }
  }
  lib3ds_file_free(file);
  return box;
}

TEST_F(Load3ds, EveryAssimp3dsModelLoadsWithTheBoxOfItsPoints) {
  std::vector<std::string> files;
  if (DIR* d = opendir((kModels + "3DS/").c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".3ds") == 0) files.push_back(kModels + "3DS/" + name);
    }
    closedir(d);
  }
  ASSERT_GE(files.size(), 9u) << "assimp-testmodels is not installed";
  for (const std::string& path : files) {
    int triangles = 0;
    const Box box = box3ds(path, &triangles);
    ASSERT_GT(triangles, 0) << path;
    for (bool keep : {false, true}) {
      bqSetOption(kKeep3DSTris, keep ? 1 : 0);
      Loaded l = loadScene(path);
      ASSERT_NE(l.scene, nullptr) << path << l.err;
      EXPECT_TRUE(sameBox(l.scene, box)) << path << " keep " << keep;
      if (keep) EXPECT_LE(l.scene->nbContours, triangles) << path;
      else EXPECT_LT(l.scene->nbContours, triangles) << path;  // merged
      delete l.scene;
    }
  }
  // A 3DS file without its extension is not recognised.
  Loaded l = loadScene(kModels + "3DS/testFormatDetection");
  EXPECT_EQ(l.scene, nullptr);
  EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos);
}

}  // namespace
