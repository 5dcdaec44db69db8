// VRML scenes: faces and lines of coordinate index lists, triangles merged
// into polygons, texture coordinates that are never taken for coordinates,
// index lists before their coordinates, VRML 1.0, bad indices, coordinates
// that are not numbers, nodes left open at the end, refused files, and the
// public assimp VRML models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "io/load_vrml.h"
#include "tests/io/exchange_test_util.h"

using namespace bq_test;

namespace {

class VrmlLoad : public ExchangeTest {
 protected:
  Loaded loadText(const std::string& body) {
    writeFile(tmp.file("t.wrl"), "#VRML V2.0 utf8\n" + body);
    return loadScene(tmp.file("t.wrl"));
  }
  TempDir tmp;
};

std::string faceSet(const std::string& points, const std::string& indices) {
  return "Shape { geometry IndexedFaceSet { coord Coordinate { point [ " + points + " ] } coordIndex [ " + indices +
         " ] } }\n";
}

const char* kSquare = "0 0 0, 2 0 0, 2 2 0, 0 2 0, 1 1 3";

TEST_F(VrmlLoad, TrianglesMergeIntoFacesAndPolygonsComeWhole) {
  struct Case {
    const char* indices;
    std::vector<int> counts;  // points of each face, closing repeat included
  } cases[] = {
      {"0 1 2 -1 0 2 3 -1", {5}},          // two triangles sharing an edge in one plane
      {"0 1 2 3 -1", {5}},                 // a quadrilateral
      {"0 1 2 -1 0 1 4 -1", {4, 4}},       // not in one plane
      {"0 0 1 2 -1 2 3 3 0 -1", {5}},      // points repeated in a row count once
      {"0 1 2 3", {5}},                    // the last face ends with the list
      {"0 1 2 -1 0 1 -1 3 -1 -1", {4}},    // too few points
      {"0 1 2 -1 0 1 9 -1 0 -5 2 -1", {4}},  // points that do not exist
      {"0 1 2 -1 0 1 2 3 -1 2 3 0 -1", {4, 5, 4}},  // a polygon ends the pending triangles
  };
  for (const Case& c : cases) {
    Loaded l = loadText(faceSet(kSquare, c.indices));
    ASSERT_NE(l.scene, nullptr) << c.indices << l.err;
    std::vector<int> counts;
    for (int i = 0; i < l.scene->nbContours; i++) counts.push_back(l.scene->contours[i].count);
    EXPECT_EQ(counts, c.counts) << c.indices;
    delete l.scene;
  }
}

TEST_F(VrmlLoad, MissingPointsAreReported) {
  Loaded l = loadText(faceSet(kSquare, "0 1 2 -1 0 1 9 -1 0 -5 2 -1"));
  ASSERT_NE(l.scene, nullptr);
  EXPECT_NE(l.err.find("2 faces name points that do not exist"), std::string::npos) << l.err;
  delete l.scene;
}

// A coordinate that is not a number a float can hold makes its point
// unusable: the face on it is left out and counted, and every later point
// keeps its index, so the face after it stands where the file puts it.
TEST_F(VrmlLoad, CoordinatesThatAreNotNumbersLeaveTheirFacesOutAndTheRestInPlace) {
  struct Case {
    const char* third;  // the third point of the list
    int faces, notNumbers;
  } cases[] = {
      {"10 10 0", 2, 0},     // a sound point, for comparison
      {"nan 10 0", 1, 1},    // words that are not numbers
      {"10 inf 0", 1, 1},
      {"10 NaN 0", 1, 1},
      {"10 10 zero", 1, 1},
      {"10 10 -inf", 1, 1},  // infinite values
      {"10 -nan 0", 1, 1},
      {"10 1e39 0", 1, 1},   // finite, but beyond a float
      {"-1e39 10 0", 1, 1},
      {"10 10 1e-50", 2, 0},  // a float holds it as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.third);
    const std::string points = std::string("0 0 0, 10 0 0, ") + c.third + ", 0 10 0, 0 0 5, 10 0 5, 10 10 5";
    Loaded l = loadText(faceSet(points, "0 1 2 3 -1, 4 5 6 -1"));
    ASSERT_NE(l.scene, nullptr) << l.err;
    ASSERT_EQ(l.scene->nbContours, c.faces);
    EXPECT_EQ(io_load_notes.notNumbers, c.notNumbers);
    EXPECT_EQ(io_load_notes.badIndex, 0);
    // The triangle after the bad point, at its own coordinates.
    const Contour& last = l.scene->contours[l.scene->nbContours - 1];
    EXPECT_EQ(ringOf(last), (std::vector<float>{0, 0, 5, 10, 0, 5, 10, 10, 5}));
    delete l.scene;
  }
}

// The end of the file closes what was left open: the faces of a set cut short
// are read, and a transform left open that would move some of them is told.
TEST_F(VrmlLoad, NodesLeftOpenAtTheEndOfTheFileAreClosed) {
  const std::string set =
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 10 0 0, 10 10 0, 0 10 0 ] } "
      "coordIndex [ 0 1 2 3 -1 ";
  const std::string shape = set + "] } }";
  struct Case {
    const char* name;
    std::string text;
    int transforms;
  } cases[] = {
      {"closed", "#VRML V2.0 utf8\nTransform { translation 50 0 0 children [ " + shape + " ] }", 1},
      {"a transform left open", "#VRML V2.0 utf8\nTransform { translation 50 0 0 children [ " + shape, 1},
      {"a transform and its set left open", "#VRML V2.0 utf8\nTransform { translation 50 0 0 children [ " + set, 1},
      {"two transforms left open", "#VRML V2.0 utf8\nTransform { rotation 0 0 1 1 children [ Transform { scale 2 2 2 "
                                   "children [ " + shape, 2},
      {"left open, moving nothing", "#VRML V2.0 utf8\nTransform { translation 0 0 0 children [ " + shape, 0},
      {"left open around no face", "#VRML V2.0 utf8\n" + shape + "\nTransform { translation 5 0 0 children [ "
                                   "PointLight { intensity 1 } ", 0},
      {"a VRML 1.0 group left open",
       "#VRML V1.0 ascii\nSeparator { Translation { translation 5 0 0 }\nCoordinate3 { point [ 0 0 0, 10 0 0, "
       "10 10 0, 0 10 0 ] }\nIndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] }\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(tmp.file("open.wrl"), c.text);
    Loaded l = loadScene(tmp.file("open.wrl"));
    ASSERT_NE(l.scene, nullptr) << l.err;
    ASSERT_EQ(l.scene->nbContours, 1);
    EXPECT_EQ(ringOf(l.scene->contours[0]), (std::vector<float>{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}));
    EXPECT_EQ(io_load_notes.transforms, c.transforms);
    delete l.scene;
  }
}

TEST_F(VrmlLoad, OnlyCoordinatesAreTakenForPoints) {
  struct Case {
    const char* file;
    int faces;
    std::vector<float> box;
  } cases[] = {
      // Texture coordinates after the coordinates, an index list before its
      // coordinates, lines, comments and strings, transforms left aside.
      {"house.wrl", 3, {0, 0, 0, 10, 8, 12}},
      // VRML 1.0: the last Coordinate3 before a set, whatever texture
      // coordinates come between.
      {"house_v1.wrl", 2, {0, 0, 0, 4, 4, 3}},
  };
  for (const Case& c : cases) {
    Loaded l = loadScene(exchangeData(c.file));
    ASSERT_NE(l.scene, nullptr) << c.file << l.err;
    EXPECT_EQ(l.scene->nbContours, c.faces) << c.file;
    EXPECT_EQ(std::vector<float>(l.scene->box, l.scene->box + 6), c.box) << c.file;
    delete l.scene;
  }
  Loaded l = loadScene(exchangeData("house.wrl"));
  ASSERT_NE(l.scene, nullptr);
  // The floor's two triangles make one face; the wall and the roof follow.
  EXPECT_EQ(ringOf(l.scene->contours[0]).size(), 12u);
  EXPECT_EQ(l.scene->contours[1].plane[1] != 0, true);
  EXPECT_EQ(ringOf(l.scene->contours[2]), (std::vector<float>{0, 0, 9, 10, 0, 9, 5, 8, 12}));
  delete l.scene;
}

TEST_F(VrmlLoad, LaterPointListsOfOtherKindsNeverReplaceCoordinates) {
  // Each texture coordinate list would name points far from the shape if it
  // were taken for its coordinates.
  const char* bodies[] = {
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
      "  texCoord TextureCoordinate { point [ 50 50, 60 60, 70 70, 80 80, 90 90 ] } coordIndex [ 0 1 2 -1 ] } }",
      "Shape { geometry IndexedFaceSet { texCoord DEF T TextureCoordinate { point [ 50 50 60 60 70 70 ] }\n"
      "  coordIndex [ 0 1 2 -1 ] coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } } }",
      "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\nTextureCoordinate2 { point [ 50 50, 60 60, 70 70 ] }\n"
      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }",
  };
  for (const char* body : bodies) {
    Loaded l = loadText(body);
    ASSERT_NE(l.scene, nullptr) << body << l.err;
    ASSERT_EQ(l.scene->nbContours, 1) << body;
    EXPECT_EQ(ringOf(l.scene->contours[0]), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0})) << body;
    delete l.scene;
  }
}

TEST_F(VrmlLoad, FilesWithoutFacesOrPointsAreRefused) {
  const std::string bodies[] = {
      "",
      "Shape { geometry Box { size 1 1 1 } }",
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0 ] } coordIndex [ 0 1 0 -1 ] } }",
      "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } }",
      faceSet("0 0 0, 1 0 0, 2 0 0", "0 1 2 -1"),  // on one line: no face can be made
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] ",  // cut short
  };
  for (const std::string& body : bodies) {
    writeFile(tmp.file("t.wrl"), "#VRML V2.0 utf8\n" + body);
    std::string err;
    EXPECT_EQ(quietly([&] { return charge_fichier_VRML(tmp.file("t.wrl").c_str(), nullptr); }, &err), -1) << body;
    Loaded l = loadScene(tmp.file("t.wrl"));
    EXPECT_EQ(l.scene, nullptr) << body;
    EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << body;
  }
}

TEST_F(VrmlLoad, FacesBeyondThePointsAFaceHoldsAreDroppedWithAMessage) {
  std::ostringstream points, indices;
  const int n = kIoMaxFacePoints + 1;
  for (int i = 0; i < n; i++) {
    points << 100 * std::cos(2 * M_PI * i / n) << " " << 100 * std::sin(2 * M_PI * i / n) << " 0 ";
    indices << i << " ";
  }
  indices << "-1 0 1 2 -1";
  Loaded l = loadText(faceSet(points.str(), indices.str()));
  ASSERT_NE(l.scene, nullptr) << l.err;
  EXPECT_EQ(l.scene->nbContours, 1);
  EXPECT_NE(l.out.find("read_coordIndex_node : nb face pts overflow 4001"), std::string::npos);
  delete l.scene;
}

TEST_F(VrmlLoad, ManyTrianglesAreMergedInBatches) {
  // A grid of 36 x 36 squares, each of two triangles, in one plane: more
  // triangles than one batch holds, merged batch by batch into few faces.
  std::ostringstream points, indices;
  const int n = 36;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) points << i << " " << j << " 1, ";
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      indices << a << " " << b << " " << c << " -1 " << a << " " << c << " " << d << " -1 ";
    }
  Loaded l = loadText(faceSet(points.str(), indices.str()));
  ASSERT_NE(l.scene, nullptr) << l.err;
  EXPECT_LT(l.scene->nbContours, 2 * n * n / 4);
  EXPECT_EQ(std::vector<float>(l.scene->box, l.scene->box + 6), (std::vector<float>{0, 0, 1, 36, 36, 1}));
  // Every face lies in the plane z = 1.
  for (int i = 0; i < l.scene->nbContours; i++) EXPECT_TRUE(planeThroughFace(l.scene->contours[i])) << i;
  delete l.scene;
}

// ---- The public assimp test models ----

// A plain scan of a VRML file: each coordIndex list indexes the last
// "Coordinate { point [...] }" list before it; the box of the points that
// faces of three points or more name.
// The bracketed list that follows `at` when only blanks and the given words
// come between; empty when something else does.
bool listAfter(const std::string& text, size_t at, const std::vector<std::string>& words, std::string* list) {
  for (const std::string& w : words) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos || text.compare(at, w.size(), w) != 0) return false;
    at += w.size();
  }
  at = text.find_first_not_of(" \t\r\n", at);
  if (at == std::string::npos || text[at] != '[') return false;
  const size_t end = text.find(']', at);
  if (end == std::string::npos) return false;
  *list = text.substr(at + 1, end - at - 1);
  for (char& c : *list)
    if (c == ',') c = ' ';
  return true;
}

Box scanVrml(const std::string& path) {
  const std::string text = readFile(path);
  Box box;
  std::vector<double> points;
  std::string list;
  for (size_t at = 0; at < text.size(); at++) {
    const bool coordinates = text.compare(at, 10, "Coordinate") == 0 &&
                             (listAfter(text, at + 10, {"{", "point"}, &list) ||
                              listAfter(text, at + 10, {"3", "{", "point"}, &list));
    const bool indices = !coordinates && text.compare(at, 10, "coordIndex") == 0 && listAfter(text, at + 10, {}, &list);
    if (!coordinates && !indices) continue;
    std::istringstream values(list);
    if (coordinates) {
      points.clear();
      double v;
      while (values >> v) points.push_back(v);
      continue;
    }
    std::vector<long> face;
    long i;
    auto close = [&] {
      if (face.size() >= 3)
        for (long k : face) box.add(&points[3 * k]);
      face.clear();
    };
    while (values >> i) {
      if (i == -1) close();
      else face.push_back(i);
    }
    close();
  }
  return box;
}

TEST_F(VrmlLoad, AssimpVrmlModelsLoadWithTheBoxOfTheirCoordinates) {
  for (const char* name : {"WRL/Wuson.wrl", "WRL/MotionCaptureROM.WRL"}) {
    const std::string path = kModels + name;
    ASSERT_TRUE(fileExists(path)) << "assimp-testmodels is not installed";
    const Box box = scanVrml(path);
    ASSERT_FALSE(box.empty()) << path;
    Loaded l = loadScene(path);
    ASSERT_NE(l.scene, nullptr) << path << l.err;
    EXPECT_GT(l.scene->nbContours, 100) << path;
    EXPECT_TRUE(sameBox(l.scene, box)) << path;
    delete l.scene;
  }
}

}  // namespace
