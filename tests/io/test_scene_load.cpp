// Scene loading: the choice of reader, each native reader on small
// hand-written files, bad and truncated files, long lines and names, loading
// into an existing scene, and textured faces (under the GL test window).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "io/scene_export.h"
#include "io/scene_load.h"
#include "model/scene.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_image.h"

using bq_test::dataDir;
using bq_test::TempDir;
using bq_test::writeFile;

namespace {

int liveScenes() {
  int n = 0;
  for (int i = 0; Groupes && i < MaxNbGroupes; i++) n += Groupes[i] != nullptr;
  return n;
}

std::string scenes(const char* name) { return dataDir() + "scenes/" + name; }

// The distinct points of a face as (x, y, z) triples.
std::vector<float> ring(const Contour& c) { return std::vector<float>(c.points, c.points + 3 * (c.count - 1)); }

class SceneLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    live_ = liveScenes();
  }
  void TearDown() override {
    // A load that failed left no scene behind, and each test deleted its own.
    EXPECT_EQ(liveScenes(), live_);
  }
  // Loads with stderr captured into `err`.
  Groupe* load(const std::string& path, Groupe* group = nullptr, bool bsp = false) {
    ::testing::internal::CaptureStderr();
    Groupe* g = groupeLoad(path.c_str(), group, bsp, false);
    err = ::testing::internal::GetCapturedStderr();
    return g;
  }
  std::string err;

 private:
  int live_ = 0;
};

// ---- Choosing the reader ----

TEST(SceneLoadFormat, FirstTokenAndExtensionPickTheReaderInOrder) {
  struct Case {
    const char* token;
    const char* ext;
    groupeFormat format;
  } cases[] = {
      {"RERIV-SECTION", "urb", kFormatURB},
      {"Reriv-Section", "URB", kFormatURB},
      {"POINTS", "urb", kFormatUnknown},      // an urb extension alone is not enough
      {"RERIV-SECTION", "txt", kFormatUnknown},  // nor the token alone
      {"GEN", "bib", kFormatBIB},
      {"anything", "Bib", kFormatBIB},
      {"#VRML", "txt", kFormatVRML},
      {"#vrml", "", kFormatVRML},
      {"Shape", "vrml", kFormatUnknown},       // a.vrml without "#VRML" is not a scene
      {"#VRML", "raw", kFormatVRML},           // the token rule comes before the raw extension
      {"x", "3DS", kFormat3DS},
      {"BQ-bbx-section", "txt", kFormatBBX},
      {"terrain-points", "", kFormatTerrain},
      {"GEODIMETER-SECTION", "gdm", kFormatGeodimeter},
      {"terrain-points", "raw", kFormatTerrain},  // tokens before the raw extension
      {"N", "raw", kFormatRAW},
      {"0", "xyz", kFormatXYZ},
      {"0", "dxf", kFormatDXF},
      {"#", "obj", kFormatOBJ},
      {"<?xml", "KML", kFormatKML},
      {"PK", "kmz", kFormatKMZ},
      {"RERIV-SECTION", "bib", kFormatBIB},
      {"", "", kFormatUnknown},
      {nullptr, nullptr, kFormatUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(groupeFileFormat(c.token, c.ext), c.format)
        << (c.token ? c.token : "null") << " / " << (c.ext ? c.ext : "null");
  }
}

TEST(SceneLoadFormat, ExtensionIsTakenFromTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* ext;
  } cases[] = {
      {"/a/b/site.urb", "urb"}, {"site.URB", "URB"},   {"/a.dir/scene", ""},
      {"scene", ""},            {".hidden", ""},       {"/x/y.tar.raw", "raw"},
      {"trailing.", ""},        {nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(io_path_extension(c.path), c.ext) << (c.path ? c.path : "null");
}

// ---- Each reader on its fixture ----

TEST_F(SceneLoad, EachNativeFormatLoadsItsFixture) {
  bqSetOption(kTriangMethod, 3);  // Delaunay: the point files' triangle counts are known
  struct Case {
    const char* file;
    int faces;
    int edges;
    int firstFaceCount;  // ring points of the first face, closing repeat included
  } cases[] = {
      {"cube.urb", 6, 2, 5},   {"props.urb", 3, 0, 5},  {"block.bib", 3, 0, 5},
      {"walls.txt", 2, 0, 5},  {"terrain.pts", 8, 0, 4}, {"survey.gdm", 2, 0, 4},
      {"cube.raw", 4, 0, 5},   {"faces.xyz", 2, 0, 5},
  };
  for (const Case& c : cases) {
    Groupe* g = load(scenes(c.file));
    ASSERT_NE(g, nullptr) << c.file << err;
    EXPECT_EQ(g->nbContours, c.faces) << c.file;
    EXPECT_EQ(g->nbEdges, c.edges) << c.file;
    EXPECT_EQ(g->contours[0].count, c.firstFaceCount) << c.file;
    EXPECT_STREQ(g->file, scenes(c.file).c_str());
    EXPECT_EQ(g->modified, 0) << c.file;
    EXPECT_EQ(Groupes[g->slot], g);
    delete g;
  }
}

TEST_F(SceneLoad, UrbanModelKeepsPointsIdsEdgesAndProperties) {
  Groupe* g = load(scenes("cube.urb"));
  ASSERT_NE(g, nullptr) << err;
  // Face 1 is the top (4 5 6 7).
  const std::vector<float> top = {0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  EXPECT_EQ(ring(g->contours[1]), top);
  for (int i = 0; i < 6; i++) EXPECT_EQ(g->contours[i].counter, i);
  const std::vector<float> edges(g->edges, g->edges + 12);
  EXPECT_EQ(edges, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1}));

  SurfaceProps defaults;
  setDefaultSurfaceProps(&defaults);
  const SurfaceProps& p1 = g->contours[1].props;
  EXPECT_EQ(p1.vegetal, 1);
  EXPECT_FLOAT_EQ(p1.opacity, 0.5f);
  EXPECT_FLOAT_EQ(p1.diffusion, 0.1f);
  EXPECT_FLOAT_EQ(p1.albedo, 0.2f);
  EXPECT_FLOAT_EQ(p1.emissivity, 0.9f);
  EXPECT_FLOAT_EQ(p1.surf_temp, 30.0f);
  EXPECT_FLOAT_EQ(p1.color[1], 0.8f);
  const SurfaceProps& p4 = g->contours[4].props;
  EXPECT_EQ(p4.vegetal, 0);
  EXPECT_FLOAT_EQ(p4.surf_temp, 18.5f);
  EXPECT_FLOAT_EQ(p4.color[2], 0.75f);
  for (int i : {0, 2, 3, 5}) {
    EXPECT_FLOAT_EQ(g->contours[i].props.opacity, defaults.opacity);
    EXPECT_FLOAT_EQ(g->contours[i].props.surf_temp, defaults.surf_temp);
  }
  EXPECT_EQ(g->bsp, nullptr);
  delete g;
}

TEST_F(SceneLoad, FacePropertiesGoToEveryFaceOfTheirIdAndShortRecordsAreSkipped) {
  Groupe* g = load(scenes("props.urb"));
  ASSERT_NE(g, nullptr) << err;
  SurfaceProps defaults;
  setDefaultSurfaceProps(&defaults);
  // Faces 0 and 2 have id 7; face 1 has id 3, whose 5-value section is skipped.
  for (int i : {0, 2}) {
    const SurfaceProps& p = g->contours[i].props;
    EXPECT_EQ(p.vegetal, 1) << i;
    EXPECT_FLOAT_EQ(p.opacity, 0.25f);
    EXPECT_FLOAT_EQ(p.albedo, 0.4f);
    EXPECT_FLOAT_EQ(p.surf_temp, 12.0f);
    // A 6-value record has no colour: the default stays.
    EXPECT_FLOAT_EQ(p.color[0], defaults.color[0]);
  }
  EXPECT_EQ(g->contours[1].props.vegetal, 0);
  EXPECT_FLOAT_EQ(g->contours[1].props.surf_temp, defaults.surf_temp);
  EXPECT_FLOAT_EQ(g->contours[1].props.opacity, 1.0f);
  delete g;
}

TEST_F(SceneLoad, SplitTurnsAConcaveFaceIntoConvexPiecesKeepingItsId) {
  TempDir tmp;
  const std::string path = tmp.file("l.urb");
  // An L-shaped face.
  writeFile(path,
            "RERIV-SECTION\nPOINTS 6\n0 0 0 0\n1 2 0 0\n2 2 1 0\n3 1 1 0\n4 1 2 0\n5 0 2 0\n"
            "FACES 1\n9 6 0 1 2 3 4 5\n");
  Groupe* whole = load(path);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->nbContours, 1);
  delete whole;
  ::testing::internal::CaptureStderr();
  Groupe* split = groupeLoad(path.c_str(), nullptr, false, true);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(split, nullptr);
  EXPECT_GE(split->nbContours, 2);
  for (int i = 0; i < split->nbContours; i++) {
    EXPECT_EQ(split->contours[i].counter, 9);
    EXPECT_TRUE(split->contours[i].convex);
  }
  delete split;
}

TEST_F(SceneLoad, BibBlocksIndexTheirOwnPointsFromOne) {
  Groupe* g = load(scenes("block.bib"));
  ASSERT_NE(g, nullptr) << err;
  EXPECT_EQ(ring(g->contours[0]), (std::vector<float>{0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}));
  // Second block: the triangle, then (after a 2-point face without indices) the square.
  EXPECT_EQ(ring(g->contours[1]), (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 0, 3}));
  EXPECT_EQ(ring(g->contours[2]), (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 0, 3, 0, 0, 3}));
  delete g;
}

TEST_F(SceneLoad, BbxFacesAreTakenAsWrittenAndCounted) {
  ::testing::internal::CaptureStdout();
  Groupe* g = load(scenes("walls.txt"));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_NE(g, nullptr);
  EXPECT_NE(out.find("\n BBX nbfaces 2"), std::string::npos) << out;
  EXPECT_EQ(ring(g->contours[1]), (std::vector<float>{5, 0, 0, 5, 5, 0, 5, 5, 3}));
  delete g;
}

TEST_F(SceneLoad, RawAndXyzFacesFollowTheirLines) {
  Groupe* raw = load(scenes("cube.raw"));
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(ring(raw->contours[0]), (std::vector<float>{0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
  delete raw;
  // The first line's flag 0 starts the first face; the second 0 closes it.
  Groupe* xyz = load(scenes("faces.xyz"));
  ASSERT_NE(xyz, nullptr);
  EXPECT_EQ(ring(xyz->contours[0]), (std::vector<float>{0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}));
  EXPECT_EQ(ring(xyz->contours[1]), (std::vector<float>{0, 0, 3, 4, 0, 3, 4, 4, 3}));
  delete xyz;
}

TEST_F(SceneLoad, PointListsAreTriangulatedIntoAGround) {
  struct Case {
    int method;
    int faces;
  } cases[] = {{3, 8}, {2, 2 * 49 * 49}, {1, 2 * 50 * 50}};
  for (const Case& c : cases) {
    bqSetOption(kTriangMethod, c.method);
    Groupe* g = load(scenes("terrain.pts"));
    ASSERT_NE(g, nullptr) << c.method;
    EXPECT_EQ(g->nbContours, c.faces) << c.method;
    // The terrain is the plane z = (x + y) / 10 over 0..20: every method stays on it.
    for (int i = 0; i < g->nbContours; i++) {
      const Contour& f = g->contours[i];
      for (int p = 0; p < f.count - 1; p++) {
        const float* q = f.points + 3 * p;
        if (c.method != 2) {
          EXPECT_NEAR(q[2], (q[0] + q[1]) / 10.0f, 1e-4) << c.method;
        }
        EXPECT_GE(q[0], -1e-4);
        EXPECT_LE(q[0], 20.0001f);
      }
    }
    delete g;
  }
  bqSetOption(kTriangMethod, 0);  // no such method: the load fails and leaves nothing
  EXPECT_EQ(load(scenes("terrain.pts")), nullptr);
  EXPECT_NE(err.find("groupeLoad : error unknown file format."), std::string::npos);
}

TEST_F(SceneLoad, GeodimeterAnglesAndDistancesMakePoints) {
  bqSetOption(kTriangMethod, 3);
  Groupe* g = load(scenes("survey.gdm"));
  ASSERT_NE(g, nullptr) << err;
  // Four survey points at 10 m in the four directions, the last two 1 degree up and down.
  EXPECT_EQ(g->nbContours, 2);
  EXPECT_NEAR(g->box[0], -10 * std::cos(0.0174532f), 1e-3);
  EXPECT_NEAR(g->box[3], 10.0f, 1e-3);
  EXPECT_NEAR(g->box[4], 10.0f, 1e-3);
  EXPECT_NEAR(g->box[2], -10 * std::sin(0.0174532f), 1e-3);
  EXPECT_NEAR(g->box[5], 10 * std::sin(0.0174532f), 1e-3);
  delete g;
}

TEST_F(SceneLoad, BspTreeIsBuiltOnRequest) {
  Groupe* g = load(scenes("cube.urb"), nullptr, true);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(g->bsp, nullptr);
  delete g;
}

// ---- Loading into a given scene ----

TEST_F(SceneLoad, AGivenSceneReceivesTheFacesAndIsMarkedModified) {
  TempDir tmp;
  Groupe* g = load(scenes("cube.urb"));
  ASSERT_NE(g, nullptr);
  // A second file whose face has id 2, like the cube's third face, and is
  // textured at its own position 0.
  const std::string path = tmp.file("more.urb");
  writeFile(path,
            "RERIV-SECTION\nPOINTS 3\n0 5 5 5\n1 6 5 5\n2 6 6 5\nFACES 1\n2 3 0 1 2\n"
            "FACES-TEXTURES 1\n0 <nothing-here.png> 0 0 1 0 1 1\n"
            "FACES-PROPS 6 1\n2 1 0.25 0 0.3 0.9 20\n");
  EXPECT_EQ(load(path, g), g);
  EXPECT_EQ(g->nbContours, 7);
  EXPECT_EQ(g->modified, 1);
  EXPECT_EQ(g->nbEdges, 2);
  // The scene is still the cube's file with more faces: saved, or named in a
  // workspace, it must not become the appended file.
  EXPECT_STREQ(g->file, scenes("cube.urb").c_str());
  // The second file's records reach its own faces only.
  EXPECT_FLOAT_EQ(g->contours[2].props.opacity, 1.0f);
  EXPECT_FLOAT_EQ(g->contours[6].props.opacity, 0.25f);
  EXPECT_NE(err.find("(face 0)"), std::string::npos) << err;
  EXPECT_FLOAT_EQ(g->box[5], 5.0f);
  delete g;
}

TEST_F(SceneLoad, AFailedLoadLeavesAGivenSceneAsItWas) {
  TempDir tmp;
  Groupe* g = load(scenes("cube.urb"), nullptr, true);
  ASSERT_NE(g, nullptr);
  const std::vector<float> box(g->box, g->box + 6);
  // Two good faces far away, an edge, then a record cut short.
  const std::string path = tmp.file("cut.urb");
  writeFile(path,
            "RERIV-SECTION\nPOINTS 4\n0 50 50 0\n1 60 50 0\n2 60 60 0\n3 50 60 0\n"
            "EDGES 1\n0 0 2\nFACES 3\n0 4 0 1 2 3\n1 3 0 1 2\n2 4 0 1");
  EXPECT_EQ(load(path, g), nullptr);
  EXPECT_EQ(g->nbContours, 6);
  EXPECT_EQ(g->nbEdges, 2);
  EXPECT_EQ(std::vector<float>(g->box, g->box + 6), box);
  EXPECT_NE(g->bsp, nullptr);
  delete g;
}

// ---- Bad files ----

TEST_F(SceneLoad, BadFilesFailWithTheirMessageAndLeaveNothing) {
  TempDir tmp;
  const char* unknown = "groupeLoad : error unknown file format.";
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"no_points.urb", "RERIV-SECTION\nFACES 1\n0 3 0 1 2\n",
       "Keyword 'POINTS' not found in the .urb file :\n"},
      {"edges_first.urb", "RERIV-SECTION\nEDGES 1\n0 0 1\nPOINTS 2\n0 0 0 0\n1 1 1 1\nFACES 0\nIMAGE",
       "Keyword 'POINTS' not found in the .urb file :\n"},
      {"no_faces.urb", "RERIV-SECTION\nPOINTS 1\n0 0 0 0\n", unknown},
      {"cut_points.urb", "RERIV-SECTION\nIMAGE <x>\nPOINTS 3\n0 0 0 0\n1 1 0", unknown},
      {"cut_faces.urb", "RERIV-SECTION\nPOINTS 3\n0 0 0 0\n1 1 0 0\n2 1 1 0\nFACES 2\n0 3 0 1 2\n1 3 0",
       unknown},
      {"word_in_face.urb", "RERIV-SECTION\nPOINTS 3\n0 0 0 0\n1 1 0 0\n2 1 1 0\nFACES 1\n0 3 0 one 2\n",
       unknown},
      {"cut_props.urb",
       "RERIV-SECTION\nPOINTS 3\n0 0 0 0\n1 1 0 0\n2 1 1 0\nFACES 1\n0 3 0 1 2\nFACES-PROPS 8 1\n0 1 0.5",
       unknown},
      // Damaged counts must not make the reader reserve what the file cannot hold.
      {"huge_counts.urb",
       "RERIV-SECTION\nPOINTS 2000000000\n0 0 0 0\nFACES 2000000000\nFACES 2000000000\n", unknown},
      {"huge_face.urb", "RERIV-SECTION\nPOINTS 1\n0 0 0 0\nFACES 1\n0 2000000000 0 0 0\n", unknown},
      {"huge_edges.urb", "RERIV-SECTION\nPOINTS 1\n0 0 0 0\nFACES 1\n0 3 0 0 0\nEDGES 2000000000\n",
       unknown},
      {"other_token.urb", "POINTS 3\n0 0 0 0\n1 1 0 0\n2 1 1 0\nFACES 1\n0 3 0 1 2\n", unknown},
      {"empty.urb", "", unknown},
      {"empty.bib", "GEN 0 0\n", unknown},
      {"cut.bib", "GEN 3 1\n0 0 0\n1 0 0\n1 1", unknown},
      {"huge.bib", "GEN 2000000000 2000000000\n0 0 0\n", unknown},
      {"none.txt", "BQ-bbx-section\n", unknown},
      {"cut.txt", "BQ-bbx-section\nUFACE 3\n0 0 0 1 0 0 1", unknown},
      {"two.pts", "terrain-points\n0 0 0\n1 0 0\n", unknown},
      {"few.gdm", "geodimeter-section\n7=0\n8=90\n9=10\n7=90\n8=90\n9=10\n", unknown},
      {"short.raw", "N\n0 0 0 1 0 0\n", unknown},
      {"noflag.xyz", "1 0 0 0\n1 1 0 0\n1 1 1 0\n", unknown},
      {"a.vrml", "Shape { }\n", unknown},
      {"notes.txt", "Some notes.\n", unknown},
  };
  for (const Case& c : cases) {
    const std::string path = tmp.file(c.name);
    ASSERT_TRUE(writeFile(path, c.content));
    EXPECT_EQ(load(path), nullptr) << c.name;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(unknown), std::string::npos) << c.name << ": " << err;
  }
  EXPECT_EQ(load(tmp.file("missing.urb")), nullptr);
  EXPECT_NE(err.find("groupeLoad: error open/read file '" + tmp.file("missing.urb") + "'."),
            std::string::npos);
}

// Face numbers of the texture records count from the file's first face,
// which follows the faces a given scene already holds: numbers near the
// largest int are refused before any sum is made, and the records after
// them are read in step.
TEST_F(SceneLoad, TextureRecordsNamingFacesFarOutsideLoseOnlyTheirRecord) {
  TempDir tmp;
  Groupe* g = load(scenes("cube.urb"));
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->nbContours, 6);
  const std::string path = tmp.file("far-textures.urb");
  writeFile(path,
            "RERIV-SECTION\nPOINTS 3\n0 5 5 5\n1 6 5 5\n2 6 6 5\nFACES 1\n2 3 0 1 2\n"
            "FACES-TEXTURES 5\n2147483647 <nothing-here.png> 0 0 1 0 1 1\n"
            "2147483642 <nothing-here.png> 0 0 1 0 1 1\n-2147483648 <nothing-here.png> 0 0 1 0 1 1\n"
            "1 <nothing-here.png> 0 0 1 0 1 1\n0 <nothing-here.png> 0 0 1 0 1 1\n"
            "FACES-PROPS 6 1\n2 1 0.25 0 0.3 0.9 20\n");
  EXPECT_EQ(load(path, g), g);
  EXPECT_EQ(g->nbContours, 7);
  for (const char* face : {"(face 2147483647)", "(face 2147483642)", "(face -2147483648)", "(face 1)", "(face 0)"})
    EXPECT_NE(err.find(face), std::string::npos) << face << err;
  EXPECT_EQ(g->contours[6].texture, nullptr);
  // The record after the texture records was read in step.
  EXPECT_FLOAT_EQ(g->contours[6].props.opacity, 0.25f);
  delete g;
}

TEST_F(SceneLoad, IndicesOutsideTheirListsLoseOnlyTheirRecord) {
  TempDir tmp;
  struct Case {
    const char* name;
    const char* content;
    int faces;
    int edges;
  } cases[] = {
      {"far.urb",
       "RERIV-SECTION\nPOINTS 3\n0 0 0 0\n1 1 0 0\n2 1 1 0\nFACES 3\n0 3 0 1 2\n1 3 0 1 3\n2 3 -1 1 2\n"
       "EDGES 3\n0 0 1\n1 0 3\n2 -5 1\n",
       1, 1},
      {"far.bib", "GEN 3 3\n0 0 0\n1 0 0\n1 1 0\n3 1 2 3\n3 1 2 4\n3 0 2 3\n", 1, 0},
  };
  for (const Case& c : cases) {
    const std::string path = tmp.file(c.name);
    writeFile(path, c.content);
    Groupe* g = load(path);
    ASSERT_NE(g, nullptr) << c.name << err;
    EXPECT_EQ(g->nbContours, c.faces) << c.name;
    EXPECT_EQ(g->nbEdges, c.edges) << c.name;
    EXPECT_NE(err.find("outside"), std::string::npos) << c.name;
    delete g;
  }
}

TEST_F(SceneLoad, LongTokensNamesAndLinesAreNeverCutIntoRecords) {
  TempDir tmp;
  bqSetOption(kTriangMethod, 3);
  // A binary-looking file whose first token is very long.
  const std::string binary = tmp.file("blob.urb");
  writeFile(binary, std::string(100000, '\x7f') + " RERIV-SECTION");
  EXPECT_EQ(load(binary), nullptr);
  EXPECT_NE(err.find("unknown file format"), std::string::npos);

  // A header line longer than the line buffer whose tail looks like a point.
  const std::string terrain = tmp.file("long.pts");
  // (a line cut at the buffer's size would leave " 5 5 9" as a line of its own)
  writeFile(terrain, "terrain-points\n" + std::string(3999, 'x') + " 5 5 9\n0 0 0\n10 0 0\n0 10 0\n");
  Groupe* t = load(terrain);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nbContours, 1);
  EXPECT_FLOAT_EQ(t->box[5], 0.0f);  // the tail "5 5 9" was no point
  delete t;

  // A raw face of 300 points: its line is far longer than the line buffer.
  std::string line;
  for (int i = 0; i < 300; i++) {
    const double a = 2 * M_PI * i / 300;
    line += std::to_string(100 * std::cos(a)) + " " + std::to_string(100 * std::sin(a)) + " 7.000000 ";
  }
  const std::string raw = tmp.file("round.raw");
  writeFile(raw, "N\n" + line + "\n0 0 0 1 0 0 0 1 0\n");
  Groupe* r = load(raw);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->nbContours, 2);
  EXPECT_EQ(r->contours[0].count, 301);
  delete r;

  // Image paths longer than the tag buffer: kept short, never overrunning.
  const std::string urb = tmp.file("names.urb");
  writeFile(urb, "RERIV-SECTION\nPOINTS 3\n0 0 0 0\n1 1 0 0\n2 1 1 0\nFACES 1\n0 3 0 1 2\n"
                 "IMAGE <" + std::string(9000, 'n') + "> 3 0 0 0 1 0 0 1 1 0 0 0 1 0 1 1\n"
                 "FACES-TEXTURES 1\n0 <" + std::string(9000, 'm') + "> 0 0 1 0 1 1\n"
                 "FACES-PROPS 6 1\n0 1 0.5 0 0.3 0.9 20\n");
  Groupe* u = load(urb);
  ASSERT_NE(u, nullptr) << err;
  EXPECT_EQ(u->nbContours, 1);
  EXPECT_EQ(u->contours[0].texture, nullptr);
  // The coordinates after the missing image were read as such: the next
  // section was found.
  EXPECT_EQ(u->contours[0].props.vegetal, 1);
  delete u;
}

TEST_F(SceneLoad, AOneFaceRawOrXyzExportReadsBack) {
  TempDir tmp;
  Groupe* g = groupeNew(nullptr, 1);
  ASSERT_NE(g, nullptr);
  const float square[12] = {0, 0, 2, 3, 0, 2, 3, 3, 2, 0, 3, 2};
  ASSERT_EQ(g->addContour(square, 4, true), 0);
  for (const char* format : {"raw", "xyz"}) {
    const std::string path = tmp.file(std::string("one.") + format);
    ASSERT_EQ(bqExportGroupe(g, path.c_str(), format, false), 1);
    Groupe* back = load(path);
    ASSERT_NE(back, nullptr) << format;
    ASSERT_EQ(back->nbContours, 1) << format;
    EXPECT_EQ(ring(back->contours[0]), ring(g->contours[0])) << format;
    delete back;
  }
  delete g;
}

// ---- Textures (need a GL context) ----

class SceneLoadTextures : public bq_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    optionsInit();
    daz_image_init();
  }
  void TearDown() override {
    daz_image_clean();
    GlTest::TearDown();
  }
};

TEST_F(SceneLoadTextures, OnlyAReadableImageTexturesAFaceAndRecordsStayInStep) {
  ::testing::internal::CaptureStderr();
  Groupe* g = groupeLoad(scenes("textured.urb").c_str(), nullptr, false, false);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(g, nullptr) << err;
  ASSERT_EQ(g->nbContours, 3);
  // Face 0 has "<>": no texture, and it must not swallow face 1's record.
  EXPECT_EQ(g->contours[0].texture, nullptr);
  // Face 1's image is missing: a message, no texture, its coordinates skipped.
  EXPECT_EQ(g->contours[1].texture, nullptr);
  EXPECT_NE(err.find("FACES-TEXTURES invalide image file (face 1)"), std::string::npos) << err;
  EXPECT_EQ(err.find("(face 0)"), std::string::npos) << err;
  // Face 2's image is found beside the file.
  ASSERT_NE(g->contours[2].texture, nullptr);
  EXPECT_EQ(std::string(g->contours[2].texture->filename()), dataDir() + "scenes/textured/tile.bmp");
  EXPECT_EQ(std::vector<float>(g->contours[2].uv, g->contours[2].uv + 8),
            (std::vector<float>{0, 0, 0.5f, 0, 0.5f, 0.25f, 0, 0.25f}));
  EXPECT_EQ(g->textured, 1);
  delete g;
}

TEST_F(SceneLoadTextures, ImageRecordsAddTexturedFaces) {
  TempDir tmp;
  const std::string image = dataDir() + "scenes/textured/tile.bmp";
  const std::string path = tmp.file("image.urb");
  writeFile(path, "RERIV-SECTION\nIMAGE <" + image +
                      "> 4\n0 0 5 2 0 5 2 2 5 0 2 5\n0 0 1 0 1 1 0 1\n"
                      "IMAGE <short> 3 0 0 0 1 0 0 1 1 0 0 0 1 0 1 1\n");
  ::testing::internal::CaptureStderr();
  Groupe* g = groupeLoad(path.c_str(), nullptr, false, false);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->nbContours, 1);  // "<short>" names no file: its numbers are skipped
  ASSERT_NE(g->contours[0].texture, nullptr);
  EXPECT_EQ(g->contours[0].count, 5);
  EXPECT_EQ(std::vector<float>(g->contours[0].uv, g->contours[0].uv + 8),
            (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(g->textured, 1);
  delete g;
}

}  // namespace
