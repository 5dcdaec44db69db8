// Scene export: the exact text of each format, selection, the urban model's
// file name and images folder, round trips through the urban-model reader,
// writes that fail, and the shared point table.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/options.h"
#include "io/scene_export.h"
#include "io/scene_load.h"
#include "model/scene.h"
#include "tests/model/mirror_cases.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_image.h"

using bq_test::dataDir;
using bq_test::fileExists;
using bq_test::readFile;
using bq_test::TempDir;

namespace {

// Two triangles sharing an edge at height 3, the second one vegetal and half
// opaque, and one edge going up from the first point.
Groupe* twoTriangles() {
  Groupe* g = groupeNew(nullptr, 2);
  // The two faces share (1,0,3) and (0,1,3), so they name four distinct points, not six. Numbered
  // as they first appear, a's points are 0, 1, 2 and b's new corner is 3, which is why b reads 1 3
  // 2 in the expected urban model.
  const float a[9] = {0, 0, 3, 1, 0, 3, 0, 1, 3};
  const float b[9] = {1, 0, 3, 1, 1, 3, 0, 1, 3};
  g->addContour(a, 3, true);
  g->addContour(b, 3, true);
  g->contours[1].props.vegetal = 1;
  g->contours[1].props.opacity = 0.5f;
  g->edges = static_cast<float*>(std::malloc(sizeof(float) * 6));
  // Six floats are one edge, its two ends in a row. The lower end is already point 0 of the faces;
  // the upper end at height 5 belongs to no face, so it becomes point 4 in the urban model and is
  // absent from the five other formats.
  const float edge[6] = {0, 0, 3, 0, 0, 5};
  std::memcpy(g->edges, edge, sizeof edge);
  g->nbEdges = 1;
  return g;
}

// The caller owns the group and deletes it; a failed load is expected to show as null, so callers
// assert before using it. Messages on stderr are captured and dropped. GoogleTest allows one
// stderr capture at a time, so this must not be called while another is open.
Groupe* loadQuietly(const std::string& path) {
  ::testing::internal::CaptureStderr();
  Groupe* g = groupeLoad(path.c_str(), nullptr, false, false);
  ::testing::internal::GetCapturedStderr();
  return g;
}

class SceneExport : public ::testing::Test {
 protected:
  void SetUp() override { optionsInit(); }
};

// The whole file is compared, so a changed space or digit fails. Urban model and VRML count points
// from 0, OBJ from 1; 3dmf, raw and xyz repeat shared corners. In 3dmf the height moves to the
// second place and is measured from the lowest point: (0,1,3) is written 0 0 1. In xyz the leading
// number is 0 on a face's first point and 1 on those that continue it.
TEST_F(SceneExport, EachFormatIsWrittenExactly) {
  struct Case {
    const char* format;
    const char* file;
    const char* text;
  } cases[] = {
      {"urb", "s.urb",
       "RERIV-SECTION\n"
       "POINTS\n5\n"
       "0 0.000000 0.000000 3.000000\n1 1.000000 0.000000 3.000000\n2 0.000000 1.000000 3.000000\n"
       "3 1.000000 1.000000 3.000000\n4 0.000000 0.000000 5.000000\n"
       "FACES\n2\n0 3 0 1 2\n1 3 1 3 2\n"
       "EDGES\n1\n0 0 4\n"
       "FACES-PROPS\n8\n2\n"
       "0 0 1.000000 0.000000 0.300000 0.950000 23.000000 0.900000 0.900000 0.900000 1.000000\n"
       "1 1 0.500000 0.000000 0.300000 0.950000 23.000000 0.900000 0.900000 0.900000 1.000000\n"},
      {"obj", "s.obj",
       "# obj export from Brisquel software\n\n"
       "v 0.000000 0.000000 3.000000\nv 1.000000 0.000000 3.000000\nv 0.000000 1.000000 3.000000\n"
       "v 1.000000 1.000000 3.000000\n"
       "f 1 2 3\nf 2 4 3\n"},
      {"3dmf", "s.3dmf",
       "3DMetafile (1 6 Normal tableofcontents>)\n"
       "displaygroup:\nBeginGroup (DisplayGroup () DisplayGroupState (NoBoundingBox))\n"
       "polygon:\nContainer ( Polygon (3 0.000 0.000 0.000 1.000 0.000 0.000 0.000 0.000 1.000 )\n"
       " attributeset:\n Container (AttributeSet () DiffuseColor (0.3 0.3 0.3) SpecularColor (1 1 1) "
       "SpecularControl (1) TransparencyColor (1 1 1))\n)\n"
       "polygon:\nContainer ( Polygon (3 1.000 0.000 0.000 1.000 0.000 1.000 0.000 0.000 1.000 )\n"
       " attributeset:\n Container (AttributeSet () DiffuseColor (0.3 0.3 0.3) SpecularColor (1 1 1) "
       "SpecularControl (1) TransparencyColor (1 1 1))\n)\n"
       "EndGroup ( )\n"
       "tableofcontents126:\nTableOfContents  (tableofcontents> 2 -1 1 16 1 1 attributeset> "
       "AttributeSet)\n"},
      {"vrml", "s.wrl",
       "#VRML V2.0 utf8\n\nShape {\n\tgeometry IndexedFaceSet {\n\tcoord Coordinate {\n\tpoint ["
       "\n\t0.000000 0.000000 3.000000\n\t1.000000 0.000000 3.000000\n\t0.000000 1.000000 3.000000"
       "\n\t1.000000 1.000000 3.000000"
       "\n\t]\n\t}\n\tcoordIndex [\n\t 0 1 2 -1\n\t 1 3 2 -1"
       "\n\t]\n\tcreaseAngle 0.0\n\tsolid TRUE\n\t}\n}"},
      {"raw", "s.raw",
       "N\n0.000000 0.000000 3.000000 1.000000 0.000000 3.000000 0.000000 1.000000 3.000000 \n"
       "1.000000 0.000000 3.000000 1.000000 1.000000 3.000000 0.000000 1.000000 3.000000 \n"},
      {"xyz", "s.xyz",
       "0 0.000000 0.000000 3.000000\n1 1.000000 0.000000 3.000000\n1 0.000000 1.000000 3.000000\n"
       "0 1.000000 0.000000 3.000000\n1 1.000000 1.000000 3.000000\n1 0.000000 1.000000 3.000000\n"},
  };
  TempDir tmp;
  Groupe* g = twoTriangles();
  for (const Case& c : cases) {
    const std::string path = tmp.file(c.file);
    EXPECT_EQ(bqExportGroupe(g, path.c_str(), c.format, false), 1) << c.format;
    EXPECT_EQ(readFile(path), c.text) << c.format;
  }
  delete g;
}

// Selection filters faces but not edges. With no face selected the urban model still writes the
// edge, and its point table then holds just the two ends, so the edge reads 0 0 1 instead of 0 0
// 4. OBJ also renumbers, giving face 1 as 1 2 3, while VRML keeps the full point list and
// therefore the indices 1 3 2.
TEST_F(SceneExport, SelectionWritesOnlySelectedFacesButVrmlListsAllPoints) {
  TempDir tmp;
  Groupe* g = twoTriangles();
  struct Case {
    int selected;  // face to select, -1 none
    const char* format;
    const char* text;
  } cases[] = {
      {-1, "urb",
       "RERIV-SECTION\nPOINTS\n2\n0 0.000000 0.000000 3.000000\n1 0.000000 0.000000 5.000000\n"
       "FACES\n0\nEDGES\n1\n0 0 1\nFACES-PROPS\n8\n0\n"},
      {-1, "obj", "# obj export from Brisquel software\n\n"},
      {-1, "vrml",
       "#VRML V2.0 utf8\n\nShape {\n\tgeometry IndexedFaceSet {\n\tcoord Coordinate {\n\tpoint ["
       "\n\t0.000000 0.000000 3.000000\n\t1.000000 0.000000 3.000000\n\t0.000000 1.000000 3.000000"
       "\n\t1.000000 1.000000 3.000000"
       "\n\t]\n\t}\n\tcoordIndex ["
       "\n\t]\n\tcreaseAngle 0.0\n\tsolid TRUE\n\t}\n}"},
      {1, "obj",
       "# obj export from Brisquel software\n\n"
       "v 1.000000 0.000000 3.000000\nv 1.000000 1.000000 3.000000\nv 0.000000 1.000000 3.000000\n"
       "f 1 2 3\n"},
      {1, "vrml",
       "#VRML V2.0 utf8\n\nShape {\n\tgeometry IndexedFaceSet {\n\tcoord Coordinate {\n\tpoint ["
       "\n\t0.000000 0.000000 3.000000\n\t1.000000 0.000000 3.000000\n\t0.000000 1.000000 3.000000"
       "\n\t1.000000 1.000000 3.000000"
       "\n\t]\n\t}\n\tcoordIndex [\n\t 1 3 2 -1"
       "\n\t]\n\tcreaseAngle 0.0\n\tsolid TRUE\n\t}\n}"},
      {1, "xyz", "0 1.000000 0.000000 3.000000\n1 1.000000 1.000000 3.000000\n1 0.000000 1.000000 3.000000\n"},
  };
  for (const Case& c : cases) {
    // Every flag is set again for each case, which clears the selection of the case before. No
    // index equals -1, so that value leaves all faces unselected.
    for (int i = 0; i < g->nbContours; i++) g->contours[i].selected = i == c.selected;
    // Cases of one format write to the same file, so the exact comparison also shows that an
    // export replaces the old contents and does not append to them.
    const std::string path = tmp.file(std::string("sel.") + c.format);
    ASSERT_EQ(bqExportGroupe(g, path.c_str(), c.format, true), 1);
    EXPECT_EQ(readFile(path), c.text)
        << c.format << " selected " << c.selected;
  }
  delete g;
}

// The ending is added when it is missing and recognised in either case, so site.URB keeps its
// name. Another ending is kept and followed by the new one: a.obj becomes a.obj.urb, and no file
// may appear under the name that was given.
TEST_F(SceneExport, UrbanModelNameEndsInUrb) {
  TempDir tmp;
  Groupe* g = twoTriangles();
  struct Case {
    const char* given;
    const char* written;
  } cases[] = {{"a.obj", "a.obj.urb"}, {"site.URB", "site.URB"}, {"plain", "plain.urb"}, {"b.urb", "b.urb"}};
  for (const Case& c : cases) {
    ASSERT_EQ(bqExportGroupe(g, tmp.file(c.given).c_str(), "urb", false), 1);
    EXPECT_TRUE(fileExists(tmp.file(c.written))) << c.given;
  }
  EXPECT_FALSE(fileExists(tmp.file("a.obj")));
  delete g;
}

TEST_F(SceneExport, UrbanModelReadsBackWithFacesEdgesAndProperties) {
  TempDir tmp;
  Groupe* cube = loadQuietly(dataDir() + "scenes/cube.urb");
  ASSERT_NE(cube, nullptr);
  const std::string path = tmp.file("again.urb");
  ASSERT_EQ(bqExportGroupe(cube, path.c_str(), "urb", false), 1);
  Groupe* back = loadQuietly(path);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->nbContours, cube->nbContours);
  for (int i = 0; i < cube->nbContours; i++) {
    const Contour& a = cube->contours[i];
    const Contour& b = back->contours[i];
    // This must stop the test, not just note a failure: the comparison below reads as many points
    // from each face as its own count says.
    ASSERT_EQ(a.count, b.count) << i;
    // Exact equality is fair here although the file holds six decimals, because the cube's
    // coordinates survive that text unchanged. The properties below are compared with a small
    // tolerance, since values such as 0.3 have no exact float.
    EXPECT_EQ(std::vector<float>(a.points, a.points + 3 * a.count),
              std::vector<float>(b.points, b.points + 3 * b.count))
        << i;
    // A face that has been read carries its rank in the file as its counter.
    EXPECT_EQ(b.counter, i);
    EXPECT_EQ(a.props.vegetal, b.props.vegetal) << i;
    for (float SurfaceProps::*f : {&SurfaceProps::opacity, &SurfaceProps::diffusion, &SurfaceProps::albedo,
                                   &SurfaceProps::emissivity, &SurfaceProps::surf_temp})
      EXPECT_FLOAT_EQ(a.props.*f, b.props.*f) << i;
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(a.props.color[k], b.props.color[k]) << i;
  }
  ASSERT_EQ(back->nbEdges, cube->nbEdges);
  EXPECT_EQ(std::vector<float>(back->edges, back->edges + 6 * back->nbEdges),
            std::vector<float>(cube->edges, cube->edges + 6 * cube->nbEdges));
  // The cube's 8 corners are shared by its faces and edges.
  EXPECT_NE(readFile(path).find("POINTS\n8\n"), std::string::npos);
  delete back;
  delete cube;
}

// A mirrored cube written as OBJ and as an urban model and read back: the
// readers take each face's plane from the order of its points, so every face
// must come back facing out of the cube, as the cube's own faces mirrored by
// hand.
TEST_F(SceneExport, MirroredScenesReadBackFacingOutward) {
  std::vector<scene_test::MirrorCase> cases = scene_test::mirrorCases();
  // The identity matrix with no calls goes first. If this case fails too, the fault lies in
  // writing or reading and not in the mirroring.
  cases.insert(cases.begin(), {"unmirrored", {}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  TempDir tmp;
  for (const scene_test::MirrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cube is loaded afresh for each case because the mirror calls change it in place.
    Groupe* cube = loadQuietly(dataDir() + "scenes/cube.urb");
    ASSERT_NE(cube, nullptr);
    ASSERT_EQ(cube->nbContours, 6);
    std::vector<std::vector<double>> normals;
    for (int i = 0; i < 6; i++) {
      const Contour& f = cube->contours[i];
      // The normals are copied before the mirror calls, so what is expected later comes from the
      // original planes and the case's matrix, not from the code under test.
      normals.push_back({f.plane[0], f.plane[1], f.plane[2]});
      // The cube spans 0 to 1: its faces point away from (0.5, 0.5, 0.5).
      double out = 0;
      // A face's box holds its low corner and then its high one, so half their sum is the middle
      // of the face. For the top face, normal (0,0,1), the sum is 1 * (1 - 0.5) = 0.5; the same
      // face turned inward would give -0.5.
      for (int k = 0; k < 3; k++) out += f.plane[k] * (0.5 * (f.box[k] + f.box[k + 3]) - 0.5);
      ASSERT_GT(out, 0) << "the fixture's face " << i << " faces outward";
    }
    scene_test::applyMirrorCalls(cube, c.calls);
    double centre[3];
    // This is the matrix applied to the cube's centre (0.5, 0.5, 0.5): a row -1 0 0 gives -0.5. It
    // assumes that the mirror calls add no shift beyond the matrix.
    for (int i = 0; i < 3; i++) centre[i] = 0.5 * (c.m[i][0] + c.m[i][1] + c.m[i][2]);
    for (const char* format : {"obj", "urb"}) {
      SCOPED_TRACE(format);
      const std::string path = tmp.file(std::string("mirrored.") + format);
      ASSERT_EQ(bqExportGroupe(cube, path.c_str(), format, false), 1);
      Groupe* back = loadQuietly(path);
      ASSERT_NE(back, nullptr);
      ASSERT_EQ(back->nbContours, 6);
      int outward = 0;
      for (int i = 0; i < 6; i++) {
        const Contour& f = back->contours[i];
        double out = 0;
        for (int k = 0; k < 3; k++) {
          // The normal is multiplied by the same matrix as the points. That is right for matrices
          // that only mirror or turn; one that stretches unevenly would need its inverse transpose
          // here.
          const double want = c.m[k][0] * normals[i][0] + c.m[k][1] * normals[i][1] + c.m[k][2] * normals[i][2];
          EXPECT_NEAR(f.plane[k], want, 1e-5) << "face " << i;
          out += f.plane[k] * (0.5 * (f.box[k] + f.box[k + 3]) - centre[k]);
        }
        // Counts the faces whose plane points away from the mirrored centre. This needs no
        // expected normal, so it checks the point order independently of the comparison above.
        outward += out > 0;
      }
      EXPECT_EQ(outward, 6);
      delete back;
    }
    delete cube;
  }
}

// A full disk, made by a limit on the size of written files: writes past it
// fail (the signal the limit raises is ignored for the test).
class FileSizeLimit {
 public:
  // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may raise
  // the soft one again without special rights. The limit holds for the whole process, test output
  // files included, so an instance should live no longer than the writes it is meant to stop.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit returns an
    // error that the exporter can report.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old signal handling returns, so no write between the two
    // steps can raise a signal that would end the process.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_;
  sighandler_t previous_;
};

// True for a character device and false when the path does not exist. It follows links, as stat
// does.
bool isDevice(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

TEST_F(SceneExport, WritesThatFailReturnAnError) {
  TempDir tmp;
  Groupe* g = twoTriangles();
  const char* formats[] = {"urb", "obj", "3dmf", "vrml", "raw", "xyz"};
  {
    // Room for a few bytes only: every format's file is larger.
    FileSizeLimit limit(16);
    for (const char* format : formats) {
      ::testing::internal::CaptureStderr();
      // A buffered writer may meet the error only when it flushes or closes the file, so a failure
      // at that late point has to turn the result into -1 as well.
      EXPECT_EQ(bqExportGroupe(g, tmp.file(std::string("full.") + format).c_str(), format, false), -1)
          << format;
      ::testing::internal::GetCapturedStderr();
    }
  }
  // The full device, where the system has one (its writes fail with "no space").
  if (isDevice("/dev/full")) {
    // The urban model export adds .urb to a name without it, so /dev/full would turn into an
    // ordinary name beside the device. A link whose name already ends in .urb is left alone and
    // leads to the device.
    ASSERT_EQ(symlink("/dev/full", tmp.file("dev.urb").c_str()), 0);
    for (const char* format : formats) {
      const std::string path = std::strcmp(format, "urb") == 0 ? tmp.file("dev.urb") : "/dev/full";
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(bqExportGroupe(g, path.c_str(), format, false), -1) << format;
      ::testing::internal::GetCapturedStderr();
    }
  }
  // Files that cannot be made.
  struct Case {
    const char* format;
    std::string path;
  } cases[] = {
      {"urb", tmp.file("no/such/folder/s")},
      {"obj", tmp.file("no/such/folder/s.obj")},
      {"raw", tmp.path()},  // a folder
  };
  for (const Case& c : cases) EXPECT_EQ(bqExportGroupe(g, c.path.c_str(), c.format, false), -1) << c.path;
  // Nothing held the export back once the limit was gone.
  EXPECT_EQ(bqExportGroupe(g, tmp.file("fine.obj").c_str(), "obj", false), 1);
  delete g;
}

// Format names are matched exactly, so URB is refused although a file name may end in it. A null
// scene, path or format gives -1 as well.
TEST_F(SceneExport, UnknownFormatsAndMissingArgumentsAreRefused) {
  TempDir tmp;
  Groupe* g = twoTriangles();
  const std::string path = tmp.file("x");
  struct Case {
    Groupe* scene;
    const char* path;
    const char* format;
  } cases[] = {
      {g, path.c_str(), "URB"}, {g, path.c_str(), "stl"},   {g, path.c_str(), ""},
      {g, path.c_str(), nullptr}, {nullptr, path.c_str(), "urb"}, {g, nullptr, "urb"},
      {nullptr, path.c_str(), "obj"}, {g, nullptr, "raw"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bqExportGroupe(c.scene, c.path, c.format, false), -1) << (c.format ? c.format : "null");
  // A refusal must come before any file is created. The name with .urb is checked too, because
  // that is where an urban model would have gone.
  EXPECT_FALSE(fileExists(path));
  EXPECT_FALSE(fileExists(path + ".urb"));
  delete g;
}

// The table is shared by the whole process, so the test clears it first, to make indices start at
// 0, and last, to leave nothing for other tests.
TEST(SceneExportPointTable, EqualPointsShareOneIndexBeyondAnyFixedSize) {
  urb_point_table_clear();
  // More distinct points than a table of 8,000,000 bytes would hold.
  const int n = 700000;
  // 700,000 points of three 4-byte floats take 8,400,000 bytes. Each i gives a different point,
  // for example 1234 gives (234, 1, 0.5), so each must receive the next free index.
  for (int i = 0; i < n; i++) {
    const float p[3] = {float(i % 1000), float(i / 1000), 0.5f};
    ASSERT_EQ(urb_point_get_add(p), i);
  }
  // Looks up about 700 of the points again, from last to first, and each must return its first
  // index. The count checked afterwards shows that no lookup added a point.
  for (int i = n - 1; i >= 0; i -= 997) {
    const float p[3] = {float(i % 1000), float(i / 1000), 0.5f};
    EXPECT_EQ(urb_point_get_add(p), i);
  }
  EXPECT_EQ(urb_point_count(), n);
  // The table is flat, three floats to a point, so this is the y of the last point: 699999 / 1000
  // = 699 in whole numbers.
  EXPECT_FLOAT_EQ(urb_point_table()[3 * (n - 1) + 1], float((n - 1) / 1000));
  urb_point_table_clear();
  // Negative zero has other bits than zero yet compares equal to it. A table that compared or
  // hashed raw bytes would give this point a second index.
  const float zero[3] = {0, 0, 0}, negative[3] = {-0.0f, 0, -0.0f};
  EXPECT_EQ(urb_point_get_add(zero), 0);
  EXPECT_EQ(urb_point_get_add(negative), 0);  // -0 equals 0
  EXPECT_EQ(urb_point_count(), 1);
  urb_point_table_clear();
  EXPECT_EQ(urb_point_count(), 0);
}

// ---- Textures (need a GL context) ----

class SceneExportTextures : public bq_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    optionsInit();
    daz_image_init();
  }
  void TearDown() override {
    // Set-up is undone in reverse order, so the image cleanup runs while the base fixture's GL
    // context still stands.
    daz_image_clean();
    GlTest::TearDown();
  }
};

TEST_F(SceneExportTextures, TexturesTravelWithTheirImagesFolder) {
  TempDir tmp;
  Groupe* g = loadQuietly(dataDir() + "scenes/textured.urb");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->contours[2].texture, nullptr);
  const std::string path = tmp.file("out.urb");
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(bqExportGroupe(g, path.c_str(), "urb", false), 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The images folder is named after the model without its ending: out.urb gets the folder out.
  EXPECT_NE(out.find("\n Creating images dir : " + tmp.file("out")), std::string::npos) << out;
  EXPECT_EQ(readFile(tmp.file("out/tile.bmp")), readFile(dataDir() + "scenes/textured/tile.bmp"));
  // There is one line for each face, with <> where it has no texture. The image path is relative
  // to the model's own folder, so model and folder can be moved together; the eight numbers are
  // four texture pairs.
  EXPECT_NE(readFile(path).find("FACES-TEXTURES\n3\n0 <>\n1 <>\n"
                                "2 <out/tile.bmp> 0.000000 0.000000 0.500000 0.000000 0.500000 "
                                "0.250000 0.000000 0.250000\nFACES-PROPS\n"),
            std::string::npos)
      << readFile(path);

  // Read back from the copy: the image is the one in the images folder.
  Groupe* back = loadQuietly(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->contours[0].texture, nullptr);
  EXPECT_EQ(back->contours[1].texture, nullptr);
  ASSERT_NE(back->contours[2].texture, nullptr);
  EXPECT_EQ(std::string(back->contours[2].texture->filename()), tmp.file("out/tile.bmp"));
  EXPECT_EQ(std::vector<float>(back->contours[2].uv, back->contours[2].uv + 8),
            std::vector<float>(g->contours[2].uv, g->contours[2].uv + 8));
  EXPECT_EQ(back->textured, 1);

  // Exported again beside itself, the image already there is kept.
  ASSERT_EQ(bqExportGroupe(back, path.c_str(), "urb", false), 1);
  // In this second export the image read and the image to be written are the same file. Opening it
  // for writing first would empty it, so the bytes are compared with the fixture's image again.
  EXPECT_EQ(readFile(tmp.file("out/tile.bmp")), readFile(dataDir() + "scenes/textured/tile.bmp"));
  delete back;
  delete g;
}

}  // namespace

namespace {

// Points of a face and its texture pairs, in the face's order, starting at
// the point nearest the origin (a reader may start the ring elsewhere).
std::vector<std::vector<float>> pointsWithPairs(const Contour& c) {
  std::vector<std::vector<float>> out;
  // The last point repeats the first, so it is left out and each corner is listed once.
  const int n = c.count - 1;
  int first = 0;
  for (int i = 1; i < n; i++) {
    const float* p = c.points + 3 * i;
    const float* q = c.points + 3 * first;
    // Squared distances are enough to find the nearest point. With a strict comparison the
    // earliest wins a tie, so a face with two equally near points could start at different corners
    // in two rings.
    if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] < q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) first = i;
  }
  for (int k = 0; k < n; k++) {
    // The ring is rotated and never reversed: with n = 4 and first = 2 the order is 2, 3, 0, 1. A
    // face that comes back with its points in the opposite order therefore still fails the
    // comparison.
    const int i = (first + k) % n;
    const float* p = c.points + 3 * i;
    out.push_back({p[0], p[1], p[2], c.uv[2 * i], c.uv[2 * i + 1]});
  }
  return out;
}

}  // namespace

// A textured face given with points on its edges keeps each texture pair
// with its own point: the extra points go with their pairs when the face is
// added, and what is exported reads back the same.
TEST_F(SceneExportTextures, ATexturedFaceWithPointsOnItsEdgesKeepsItsPairsThroughAnExport) {
  TempDir tmp;
  const std::string image = dataDir() + "scenes/textured/tile.bmp";
  const struct {
    const char* name;
    std::vector<float> points, uv;
  } cases[] = {
      {"a point in the bottom edge",
       {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 0, 2, 0, 0, 2},
       {0, 0, 0.5f, 0, 1, 0, 1, 1, 0, 1}},
      {"a point in the top edge and one repeated",
       {0, 0, 0, 2, 0, 0, 2, 0, 2, 2, 0, 2, 1, 0, 2, 0, 0, 2},
       {0, 0, 1, 0, 1, 1, 1, 1, 0.5f, 1, 0, 1}},
  };
  // The square's corners and their pairs, worked out by hand.
  const std::vector<std::vector<float>> corners = {
      {0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 0, 2, 1, 1}, {0, 0, 2, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groupe* g = groupeNew(nullptr, 1);
    // The points are given without a closing repeat, so n is 5 in the first case and 6 in the
    // second. Both must come down to the same four corners.
    const int n = static_cast<int>(c.points.size() / 3);
    ::testing::internal::CaptureStderr();
    const int f = g->addImage(image.c_str(), c.points.data(), c.uv.data(), n);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(f, 0);
    ASSERT_NE(g->contours[0].texture, nullptr);
    EXPECT_EQ(g->contours[0].count, 5) << "four corners and the closing point";
    // This shows that a pair is dropped along with its point. If only the point (1,0,0) were
    // removed in the first case, the corner (2,0,0) would take the pair 0.5 0 in place of 1 0.
    EXPECT_EQ(pointsWithPairs(g->contours[0]), corners);

    const std::string path = tmp.file("square.urb");
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(bqExportGroupe(g, path.c_str(), "urb", false), 1);
    ::testing::internal::GetCapturedStdout();
    Groupe* back = loadQuietly(path);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->nbContours, 1);
    ASSERT_NE(back->contours[0].texture, nullptr);
    EXPECT_EQ(pointsWithPairs(back->contours[0]), corners);
    delete back;
    delete g;
  }
}
