// OBJ scenes and MTL libraries: index forms, negative and bad indices, lines
// as edges, materials and their colours, long names and lines, normals that
// choose the side a face looks to, textures (under the GL test window), and
// every OBJ model of the public assimp test set.
#include <dirent.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/load_obj.h"
#include "model/geometry.h"
#include "tests/io/exchange_test_util.h"
#include "tests/support/gl_fixture.h"
#include "toolkit/daz_image.h"

using namespace bq_test;

namespace {

class ObjLoad : public ExchangeTest {
 protected:
  // Writes the text as an OBJ file and loads it.
  Loaded loadText(const std::string& text, const std::string& name = "t.obj") {
    writeFile(tmp.file(name), text);
    return loadScene(tmp.file(name));
  }
  TempDir tmp;
};

const char* kSixVertices =
    "v 0 0 0\nv 4 0 0\nv 4 3 0\nv 0 3 0\n"
    "v 10 10 5\nv 12 10 5\nv 12 11 5\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n";

// ---- Index forms ----

TEST_F(ObjLoad, EveryIndexFormNamesTheSamePoints) {
  struct Case {
    const char* face;
    std::vector<float> ring;  // the first face's distinct points
  } cases[] = {
      {"f 1 2 3 4", {0, 0, 0, 4, 0, 0, 4, 3, 0, 0, 3, 0}},
      {"f 1/1 2/2 3/3 4/4", {0, 0, 0, 4, 0, 0, 4, 3, 0, 0, 3, 0}},
      {"f 1//1 2//1 3//1 4//1", {0, 0, 0, 4, 0, 0, 4, 3, 0, 0, 3, 0}},
      {"f 1/1/1 2/2/1 3/3/1 4/4/1", {0, 0, 0, 4, 0, 0, 4, 3, 0, 0, 3, 0}},
      {"f\t1  2\t3 4   # a comment after the face", {0, 0, 0, 4, 0, 0, 4, 3, 0, 0, 3, 0}},
      // Negative indices count back from the vertices read so far.
      {"f -3 -2 -1", {10, 10, 5, 12, 10, 5, 12, 11, 5}},
      {"f -7/-4 -6/-3 -5/-2", {0, 0, 0, 4, 0, 0, 4, 3, 0}},
      {"f 5 -2 7", {10, 10, 5, 12, 10, 5, 12, 11, 5}},
      {"   f 5 6 7", {10, 10, 5, 12, 10, 5, 12, 11, 5}},
  };
  for (const Case& c : cases) {
    Loaded l = loadText(std::string(kSixVertices) + c.face + "\n");
    ASSERT_NE(l.scene, nullptr) << c.face << l.err;
    ASSERT_EQ(l.scene->nbContours, 1) << c.face;
    EXPECT_EQ(ringOf(l.scene->contours[0]), c.ring) << c.face;
    delete l.scene;
  }
}

TEST_F(ObjLoad, FacesNamingMissingVerticesAreSkippedAndTheRestLoads) {
  struct Case {
    const char* faces;
    int loaded;
  } cases[] = {
      {"f 1 2 9\nf 1 2 3\n", 1},          // 9: no such vertex
      {"f 0 1 2\nf 1 2 3\n", 1},          // 0 names nothing
      {"f -8 1 2\nf 1 2 3\n", 1},         // counts back past the first vertex
      {"f 5 6 8\nv 1 1 1\nf 5 6 8\n", 1},  // vertex 8 does not exist yet on the first face
      {"f 1 2\nf\nf 1 2 3\n", 1},          // too few points
      {"f a b c\nf 1 2 3\n", 1},           // words that are no indices
      {"f 1 1 1\nf 1 2 3\n", 1},           // no plane
  };
  for (const Case& c : cases) {
    Loaded l = loadText(std::string(kSixVertices) + c.faces);
    ASSERT_NE(l.scene, nullptr) << c.faces << l.err;
    EXPECT_EQ(l.scene->nbContours, c.loaded) << c.faces;
    delete l.scene;
  }
}

// Every face left out is counted under its reason; a vertex that cannot be
// read keeps its place, so the last face, on the vertex after it, stands
// where the file puts it.
TEST_F(ObjLoad, FacesLeftOutAreCountedUnderTheirReason) {
  struct Case {
    const char* name;
    const char* fifth;  // the fifth vertex line
    const char* faces;  // before the last face, "f 1 3 6"
    int noArea, notNumbers, badIndex;
  } cases[] = {
      {"a repeated point", "v 0 5 0", "f 1 2 2\n", 1, 0, 0},
      {"two points", "v 0 5 0", "f 1 2\n", 1, 0, 0},
      {"one point and none", "v 0 5 0", "f 4\nf\n", 2, 0, 0},
      {"all on one line", "v 0 5 0", "f 1 2 4\n", 1, 0, 0},
      {"the same vertex by two indices", "v 0 5 0", "f 1 2 -6\n", 1, 0, 0},
      {"a repeat cleaned out, three points left", "v 0 5 0", "f 1 1 2 3\n", 0, 0, 0},
      {"a vertex beyond a float", "v 1e39 0 0", "f 1 2 5\n", 0, 1, 0},
      {"a vertex that is not a number", "v 0 nan 0", "f 5 2 3\n", 0, 1, 0},
      {"an infinite vertex", "v 0 0 -inf", "f 1 5 3\n", 0, 1, 0},
      {"a vertex that does not exist", "v 0 5 0", "f 1 2 9\n", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = loadText(std::string("v 0 0 0\nv 4 0 0\nv 4 3 0\nv 8 0 0\n") + c.fifth + "\nv 0 3 0\n" + c.faces +
                        "f 1 3 6\n");
    ASSERT_NE(l.scene, nullptr) << l.err;
    EXPECT_EQ(io_load_notes.noArea, c.noArea);
    EXPECT_EQ(io_load_notes.notNumbers, c.notNumbers);
    EXPECT_EQ(io_load_notes.badIndex, c.badIndex);
    const int kept = c.noArea + c.notNumbers + c.badIndex == 0 ? 2 : 1;
    ASSERT_EQ(l.scene->nbContours, kept);
    EXPECT_EQ(ringOf(l.scene->contours[kept - 1]), (std::vector<float>{0, 0, 0, 4, 3, 0, 0, 3, 0}));
    if (kept == 2) {
      EXPECT_EQ(ringOf(l.scene->contours[0]), (std::vector<float>{0, 0, 0, 4, 0, 0, 4, 3, 0}));
    }
    delete l.scene;
  }
}

TEST_F(ObjLoad, VertexLinesKeepTheirPlaceWhateverTheyHold) {
  // A vertex with colours (6 numbers) is a vertex; a vertex that cannot be
  // read still takes its place, so that later indices stay in step, and a
  // face that uses it is skipped.
  Loaded l = loadText(
      "v 0 0 0 1 0 0\nv 1 2\nv 2 0 0 0.5 0.5 0.5\nv 2 2 0\nv nan 0 0\nv 0 2 0 # top left\n"
      "f 1 3 4 6\nf 1 2 3\nf 1 3 5\n");
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 1);
  EXPECT_EQ(ringOf(l.scene->contours[0]), (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}));
  EXPECT_NE(l.err.find("2 faces refer to vertices that do not exist"), std::string::npos) << l.err;
  delete l.scene;
}

TEST_F(ObjLoad, FilesWithoutFacesAreRefused) {
  const char* texts[] = {
      "",
      "v 0 0 0\nv 1 0 0\nv 1 1 0\n",
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\np 1 2 3\n",
      "v 0 0 0\nv 1 0 0\nv 1 1 0\n# f 1 2 3\n$ f 1 2 3\nfo 1 2 3\n",
      // Faces, but none that can be read.
      "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\nf 1 2 7\nf 1 2\n",
  };
  for (const char* text : texts) {
    writeFile(tmp.file("none.obj"), text);
    std::string err;
    EXPECT_EQ(quietly([&] { return charge_fichier_OBJ(tmp.file("none.obj").c_str(), nullptr); }, &err), -1) << text;
    Loaded l = loadScene(tmp.file("none.obj"));
    EXPECT_EQ(l.scene, nullptr) << text;
    EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << text;
  }
  std::string err;
  EXPECT_EQ(quietly([&] { return charge_fichier_OBJ(tmp.file("missing.obj").c_str(), nullptr); }, &err), -1);
}

TEST_F(ObjLoad, LongFacesAndLongLinesAreReadWhole) {
  // A face of 900 points on a circle, on one line of about 7000 characters.
  std::ostringstream text;
  text << "# " << std::string(5000, 'x') << "\nvt 0 0\n";
  const int n = 900;
  for (int i = 0; i < n; i++)
    text << "v " << 100 * std::cos(2 * M_PI * i / n) << " " << 100 * std::sin(2 * M_PI * i / n) << " 7\n";
  text << "f";
  for (int i = 1; i <= n; i++) text << " " << i << "/1";
  text << "\n";
  Loaded l = loadText(text.str());
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 1);
  EXPECT_EQ(l.scene->contours[0].count, n + 1);
  EXPECT_NEAR(l.scene->box[3], 100, 1e-3);
  delete l.scene;

  // Beyond the points a face may hold the face is refused, not cut.
  std::ostringstream big;
  big << "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nf";
  for (int i = 0; i < kIoMaxFacePoints + 1; i++) big << " " << (i % 3) + 1;
  big << "\n";
  l = loadText(big.str());
  ASSERT_NE(l.scene, nullptr) << l.err;
  EXPECT_EQ(l.scene->nbContours, 1);
  EXPECT_NE(l.err.find("face of 4001 points refused"), std::string::npos) << l.err;
  delete l.scene;
}

// ---- Lines ----

TEST_F(ObjLoad, TwoPointLinesBecomeEdges) {
  Loaded l = loadText(std::string(kSixVertices) +
                      "f 1 2 3\nl 1 2\nl -1 -2\nl 1 2 3\nl 1/1 3/3\nl 1 99\nl 4\n");
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbEdges, 3);
  const std::vector<float> edges(l.scene->edges, l.scene->edges + 18);
  EXPECT_EQ(edges, (std::vector<float>{0, 0, 0, 4, 0, 0,      // l 1 2
                                       12, 11, 5, 12, 10, 5,  // l -1 -2
                                       0, 0, 0, 4, 3, 0}));   // l 1/1 3/3
  delete l.scene;
}

TEST_F(ObjLoad, LoadingIntoAnExistingSceneAddsFacesAndEdges) {
  Loaded first = loadText(std::string(kSixVertices) + "f 1 2 3\nl 1 2\n");
  ASSERT_NE(first.scene, nullptr);
  writeFile(tmp.file("u.obj"), std::string(kSixVertices) + "f 5 6 7\nf 1 2 3 4\nl 5 6\n");
  Loaded again = loadScene(tmp.file("u.obj"), first.scene);
  ASSERT_EQ(again.scene, first.scene) << again.err;
  EXPECT_EQ(first.scene->nbContours, 3);
  EXPECT_EQ(first.scene->nbEdges, 2);
  EXPECT_EQ(first.scene->modified, 1);
  delete first.scene;
}

// ---- Materials ----

TEST(ObjMaterials, LibraryRecordsKeepWhatTheyStateWithinBounds) {
  std::string err;
  objMtlLib* lib = nullptr;
  quietly([&] { return (lib = obj_parse_mtllib(exchangeData("materials.mtl").c_str())) ? 1 : 0; }, &err);
  ASSERT_NE(lib, nullptr) << err;
  ASSERT_EQ(lib->count, 3);

  const objMaterial& plain = lib->materials[0];
  EXPECT_STREQ(plain.name, "plain");
  EXPECT_EQ(std::vector<float>(plain.Ka, plain.Ka + 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(std::vector<float>(plain.Kd, plain.Kd + 3), (std::vector<float>{0.4f, 0.4f, 0.4f}));
  EXPECT_EQ(plain.Ks[0], -1);  // the spectral form is not read
  EXPECT_EQ(plain.d, 1.0f);    // nor "d -halo"
  EXPECT_EQ(plain.Ns, 250.0f);
  EXPECT_STREQ(plain.map_Kd, "");

  // A name longer than a record holds is cut to 51 characters, and a lookup
  // of the whole name finds it; a texture name that would be cut is dropped.
  const std::string longName(std::string("A material name far longer than any record keeps ") +
                             "A material name far longer than any record keeps ");
  const objMaterial& cut = lib->materials[1];
  EXPECT_EQ(std::string(cut.name), longName.substr(0, 51));
  EXPECT_EQ(cut.Kd[0], -1);  // the xyz form is not read
  EXPECT_EQ(cut.d, 0.6f);
  EXPECT_EQ(cut.Ns, 10.0f);
  EXPECT_STREQ(cut.map_Kd, "");
  EXPECT_NE(err.find("texture file name too long"), std::string::npos) << err;
  EXPECT_EQ(obj_find_material(lib, (longName + longName).c_str()), &lib->materials[1]);

  // An unnamed material; options before a texture name are passed over.
  EXPECT_STREQ(lib->materials[2].name, "");
  EXPECT_STREQ(lib->materials[2].map_Kd, "bricks.png");
  EXPECT_EQ(obj_find_material(lib, "  plain "), &lib->materials[0]);
  EXPECT_EQ(obj_find_material(lib, "plai"), nullptr);
  obj_free_mtllib(lib);
}

TEST(ObjMaterials, LibrariesWithoutMaterialsOrFilesAreRefused) {
  TempDir tmp;
  writeFile(tmp.file("empty.mtl"), "# nothing\nKd 1 0 0\n");
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {tmp.file("empty.mtl"), "obj_parse_mtllib: empty mtllib file."},
      {tmp.file("missing.mtl"), "obj_parse_mtllib: cannot open"},
  };
  for (const Case& c : cases) {
    std::string err;
    objMtlLib* lib = nullptr;
    quietly([&] { return (lib = obj_parse_mtllib(c.path.c_str())) ? 1 : 0; }, &err);
    EXPECT_EQ(lib, nullptr) << c.path;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(ObjLoad, FacesTakeTheirMaterialsColourAndOpacity) {
  Loaded l = loadScene(exchangeData("cube.obj"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 6);
  SurfaceProps defaults;
  setDefaultSurfaceProps(&defaults);
  const std::vector<float> red = {0.8f, 0.1f, 0.05f}, floor = {0.2f, 0.3f, 0.4f};
  const std::vector<float> none(defaults.color, defaults.color + 3);
  struct Case {
    int face;
    std::vector<float> colour;
    float opacity;
  } cases[] = {
      {0, red, 0.25f}, {1, red, 0.25f}, {2, floor, 1.0f}, {3, none, 1.0f}, {4, red, 0.25f}, {5, red, 0.25f},
  };
  for (const Case& c : cases) {
    const Contour& f = l.scene->contours[c.face];
    EXPECT_EQ(std::vector<float>(f.props.color, f.props.color + 3), c.colour) << c.face;
    EXPECT_EQ(f.props.opacity, c.opacity) << c.face;
    EXPECT_EQ(f.texture, nullptr);
  }
  delete l.scene;
}

TEST_F(ObjLoad, MaterialNamesAndLibraryNamesOfAnyLengthAreSafe) {
  // A "usemtl" and a "mtllib" far longer than any buffer, and a library
  // that does not exist: the faces load with default properties.
  const std::string huge(6000, 'm');
  Loaded l = loadText(std::string(kSixVertices) + "mtllib " + huge + ".mtl\nusemtl " + huge + "\nf 1 2 3\n");
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 1);
  EXPECT_EQ(l.scene->contours[0].props.opacity, 1.0f);
  delete l.scene;

  // A library named with its whole line length, and a material of that name.
  writeFile(tmp.file("lib.mtl"), "newmtl " + huge + "\nKd 0 1 0\nd 0.5\n");
  l = loadText(std::string(kSixVertices) + "mtllib lib.mtl\nusemtl " + huge + "\nf 1 2 3\n");
  ASSERT_NE(l.scene, nullptr) << l.err;
  EXPECT_EQ(l.scene->contours[0].props.color[1], 1.0f);
  EXPECT_EQ(l.scene->contours[0].props.opacity, 0.5f);
  delete l.scene;
}

TEST_F(ObjLoad, ALaterLibraryReplacesTheCurrentMaterial) {
  writeFile(tmp.file("a.mtl"), "newmtl m\nKd 1 0 0\n");
  writeFile(tmp.file("b.mtl"), "newmtl n\nKd 0 0 1\n");
  // The second library is named by its absolute path, with a second name
  // after it.
  Loaded l = loadText(std::string(kSixVertices) + "mtllib a.mtl\nusemtl m\nf 1 2 3\nmtllib " + tmp.file("b.mtl") +
                      " b2.mtl\nf 1 2 3\nusemtl n\nf 1 2 3\n");
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 3);
  SurfaceProps defaults;
  setDefaultSurfaceProps(&defaults);
  EXPECT_EQ(l.scene->contours[0].props.color[0], 1.0f);
  EXPECT_EQ(l.scene->contours[1].props.color[0], defaults.color[0]);
  EXPECT_EQ(l.scene->contours[2].props.color[2], 1.0f);
  delete l.scene;
}

// ---- Normals ----

TEST_F(ObjLoad, NormalsTurnFacesOverButPlanesPassThroughThePoints) {
  Loaded l = loadScene(exchangeData("cube.obj"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  // Every face of the cube is written against its normal: each is turned
  // over to look out of the cube, and its plane still holds its points.
  const float normals[6][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 6; i++) {
    const Contour& f = l.scene->contours[i];
    EXPECT_EQ(std::vector<float>(f.plane, f.plane + 3), std::vector<float>(normals[i], normals[i] + 3)) << i;
    EXPECT_TRUE(planeThroughFace(f)) << i;
    // The ring runs with its plane: the plane computed again from it agrees.
    float again[4];
    ASSERT_TRUE(CalculerPlanPoints(f.points, f.count - 1, again));
    EXPECT_GT(again[0] * f.plane[0] + again[1] * f.plane[1] + again[2] * f.plane[2], 0.99f) << i;
  }
  delete l.scene;

  struct Case {
    const char* normal;
    std::vector<float> plane;  // a, b, c, d
  } cases[] = {
      {"vn 0 0 1", {0, 0, 1, -5}},       // already looking that way
      {"vn 0 0 -1", {0, 0, -1, 5}},      // turned over
      {"vn 0.3 0.2 0.9", {0, 0, 1, -5}},   // a smoothing normal only gives the side
      {"vn 0.3 0.2 -0.9", {0, 0, -1, 5}},
      {"vn 0 0 0", {0, 0, 1, -5}},       // no side: kept as written
  };
  for (const Case& c : cases) {
    Loaded m = loadText(std::string("v 0 0 5\nv 2 0 5\nv 2 2 5\nv 0 2 5\n") + c.normal + "\nf 1//1 2//1 3//1 4//1\n");
    ASSERT_NE(m.scene, nullptr) << c.normal << m.err;
    const Contour& f = m.scene->contours[0];
    EXPECT_EQ(std::vector<float>(f.plane, f.plane + 4), c.plane) << c.normal;
    EXPECT_TRUE(planeThroughFace(f)) << c.normal;
    delete m.scene;
  }
}

// ---- Textures (need a GL context) ----

class ObjTextures : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    optionsInit();
    daz_image_init();
    live_ = liveScenes();
  }
  void TearDown() override {
    EXPECT_EQ(liveScenes(), live_);
    daz_image_clean();
    GlTest::TearDown();
  }
  int live_ = 0;
};

TEST_F(ObjTextures, MaterialTexturesComeFromBesideTheFile) {
  Loaded l = loadScene(exchangeData("textured.obj"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 3);
  const Contour& textured = l.scene->contours[0];
  ASSERT_NE(textured.texture, nullptr) << l.err;
  EXPECT_EQ(std::string(textured.texture->filename()), exchangeData("tile.png"));
  EXPECT_EQ(std::vector<float>(textured.uv, textured.uv + 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  // Without texture coordinates a face of that material is plain.
  EXPECT_EQ(l.scene->contours[1].texture, nullptr);
  EXPECT_EQ(l.scene->contours[1].props.color[0], 1.0f);
  // A name written with Windows separators, after texture options.
  ASSERT_NE(l.scene->contours[2].texture, nullptr) << l.err;
  EXPECT_EQ(std::string(l.scene->contours[2].texture->filename()), exchangeData("./tile.png"));
  EXPECT_EQ(l.scene->textured, 1);
  delete l.scene;
}

// ---- The public assimp test models ----

std::vector<std::string> filesOf(const std::string& dir, const char* extension) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, extension) == 0) out.push_back(dir + name);
  }
  closedir(d);
  return out;
}

// What a plain scan of an OBJ file finds: its face lines and the box of the
// vertices that complete faces name.
struct ObjScan {
  int faceLines = 0;
  int usableFaces = 0;  // faces of at least three vertices not on one line
  Box box;
};

// Points closer than the scene model's tolerance in every coordinate are one.
bool spansAPlane(std::vector<const std::vector<double>*> all) {
  std::vector<const std::vector<double>*> face;
  for (const auto* p : all) {
    bool apart = true;
    for (const auto* q : face) {
      bool near = true;
      for (int k = 0; k < 3; k++) near = near && std::fabs((*p)[k] - (*q)[k]) < 0.005;
      apart = apart && !near;
    }
    if (apart) face.push_back(p);
  }
  if (face.size() < 3) return false;
  const double* o = face[0]->data();
  for (size_t i = 1; i < face.size(); i++)
    for (size_t j = i + 1; j < face.size(); j++) {
      const double* a = face[i]->data();
      const double* b = face[j]->data();
      const double u[3] = {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
      const double v[3] = {b[0] - o[0], b[1] - o[1], b[2] - o[2]};
      const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      if (std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]) > 1e-9) return true;
    }
  return false;
}

ObjScan scanObj(const std::string& path) {
  ObjScan s;
  std::ifstream in(path);
  std::string line;
  std::vector<std::vector<double>> vertices;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "v") {
      std::vector<double> v;
      std::string w;
      while (v.size() < 3 && words >> w) v.push_back(std::strtod(w.c_str(), nullptr));
      vertices.push_back(v);
    } else if (key == "f") {
      s.faceLines++;
      std::vector<const std::vector<double>*> face;
      std::string w;
      bool ok = true;
      while (words >> w) {
        const long i = std::strtol(w.c_str(), nullptr, 10);
        const long at = i > 0 ? i - 1 : static_cast<long>(vertices.size()) + i;
        if (i == 0 || at < 0 || at >= static_cast<long>(vertices.size()) || vertices[at].size() < 3) ok = false;
        else face.push_back(&vertices[at]);
      }
      if (!ok || face.size() < 3 || !spansAPlane(face)) continue;
      s.usableFaces++;
      for (const auto* v : face) s.box.add(v->data());
    }
  }
  return s;
}

TEST_F(ObjTextures, EveryAssimpObjModelLoadsWithTheBoxOfItsVertices) {
  std::vector<std::string> files = filesOf(kModels + "OBJ/", ".obj");
  for (const std::string& f : filesOf(kModels + "invalid/", ".obj")) files.push_back(f);
  ASSERT_GE(files.size(), 25u) << "assimp-testmodels is not installed";
  int loaded = 0;
  for (const std::string& path : files) {
    const ObjScan scan = scanObj(path);
    Loaded l = loadScene(path);
    if (scan.usableFaces == 0) {
      // Point clouds, lines only, UTF-16 text, empty files, faces on a line:
      // no face to read.
      EXPECT_EQ(l.scene, nullptr) << path;
      EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << path;
      continue;
    }
    ASSERT_NE(l.scene, nullptr) << path << l.err;
    EXPECT_GT(l.scene->nbContours, 0) << path;
    EXPECT_TRUE(sameBox(l.scene, scan.box)) << path;
    // The planes hold their faces (the invalid files have faces that are not
    // planar; slivers lose some precision in float planes).
    const float size = std::max({l.scene->box[3] - l.scene->box[0], l.scene->box[4] - l.scene->box[1],
                                 l.scene->box[5] - l.scene->box[2]});
    for (int i = 0; i < l.scene->nbContours && path.find("invalid") == std::string::npos; i++)
      EXPECT_TRUE(planeThroughFace(l.scene->contours[i], 1e-4f * size + 1e-4f)) << path << " face " << i;
    loaded++;
    delete l.scene;
  }
  EXPECT_GE(loaded, 18);
}

TEST_F(ObjTextures, TheSpiderWearsItsTexturesWrittenWithWindowsNames) {
  Loaded l = loadScene(kModels + "OBJ/spider.obj");
  ASSERT_NE(l.scene, nullptr) << l.err;
  int textured = 0;
  for (int i = 0; i < l.scene->nbContours; i++) textured += l.scene->contours[i].texture != nullptr;
  EXPECT_GT(textured, l.scene->nbContours / 2);
  EXPECT_EQ(l.scene->textured, 1);
  delete l.scene;
}

}  // namespace
