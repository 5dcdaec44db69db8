// KML scenes: polygon rings as faces, polygon styles as materials, the
// frame in metres with north towards +y around the document origin or the
// first point, coordinate texts of every form and length, and KMZ refused.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "io/load_kml.h"
#include "tests/io/exchange_test_util.h"

using namespace bq_test;

namespace {

// Great-circle distance in metres on a sphere of the earth's mean radius: an
// independent yardstick, within one percent of the ellipsoid's.
double sphereDistance(double lon1, double lat1, double lon2, double lat2) {
  const double r = 6371008.8, k = M_PI / 180;
  const double dlat = (lat2 - lat1) * k, dlon = (lon2 - lon1) * k;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2 * r * std::asin(std::sqrt(a));
}

class KmlLoad : public ExchangeTest {
 protected:
  // A file of one placemark per coordinates text.
  Loaded loadPolygons(const std::vector<std::string>& rings) {
    std::string text = "<?xml version=\"1.0\"?><kml><Document>\n";
    for (const std::string& r : rings)
      text += "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>" + r +
              "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n";
    text += "</Document></kml>\n";
    writeFile(tmp.file("t.kml"), text);
    return loadScene(tmp.file("t.kml"));
  }
  TempDir tmp;
};

TEST_F(KmlLoad, RingsStylesAndPlacemarksOfASite) {
  EXPECT_EQ(teste_fichier_KML(exchangeData("site.kml").c_str()), 3);
  Loaded l = loadScene(exchangeData("site.kml"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  Groupe* g = l.scene;
  // The outer and inner boundary of the courtyard building, and the roof.
  ASSERT_EQ(g->nbContours, 3);
  EXPECT_EQ(g->contours[0].count, 5);  // the ring's closing repeat is not a point of its own
  EXPECT_EQ(g->contours[1].count, 5);
  EXPECT_EQ(g->contours[2].count, 4);

  // Only the polygon style with a colour is a material.
  ASSERT_EQ(g->nbMaterials, 1);
  const _Material* red = g->materials[0];
  EXPECT_STREQ(red->name, "red");
  EXPECT_EQ(std::vector<float>(red->color, red->color + 4), (std::vector<float>{1, 0, 0, 127 / 255.0f}));
  for (int i : {0, 1}) {
    EXPECT_EQ(g->contours[i].material, red) << i;
    EXPECT_FLOAT_EQ(g->contours[i].props.opacity, 127 / 255.0f);
    EXPECT_EQ(g->contours[i].props.color[0], 1.0f);
  }
  // A placemark without a style of its own does not take the last one.
  EXPECT_EQ(g->contours[2].material, nullptr);
  EXPECT_EQ(g->contours[2].props.opacity, 1.0f);
  delete g;
}

TEST_F(KmlLoad, TheSceneIsInMetresWithNorthTowardsY) {
  Loaded l = loadScene(exchangeData("site.kml"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  const Contour& square = l.scene->contours[0];
  // The first point of the first polygon is the origin.
  EXPECT_EQ(std::vector<float>(square.points, square.points + 3), (std::vector<float>{0, 0, 0}));
  // East is +x and north is +y, at the lengths the earth gives them.
  const double east = sphereDistance(2.3500, 48.8500, 2.3510, 48.8500);
  const double north = sphereDistance(2.3500, 48.8500, 2.3500, 48.8510);
  EXPECT_NEAR(square.box[3], east, east * 0.01);
  EXPECT_NEAR(square.box[4], north, north * 0.01);
  EXPECT_NEAR(square.box[0], 0, 1e-3);
  EXPECT_NEAR(square.box[1], 0, 1e-3);
  // Seen from above the ring turns anticlockwise as on the map: the face
  // looks up (a mirrored scene would look down).
  EXPECT_NEAR(square.plane[2], 1, 1e-6);
  // The roof stands at its altitude, in metres.
  EXPECT_NEAR(l.scene->contours[2].box[2], 12, 1e-4);
  delete l.scene;
}

TEST_F(KmlLoad, TheDocumentOriginWhereverItStandsIsTheOrigin) {
  Loaded l = loadScene(exchangeData("origin.kml"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  const Contour& f = l.scene->contours[0];
  EXPECT_NEAR(f.points[0], 0, 1e-4);
  EXPECT_NEAR(f.points[1], 0, 1e-4);
  EXPECT_NEAR(f.points[2], 5, 1e-4);  // altitudes from the origin's
  EXPECT_NEAR(f.points[8], 10, 1e-4);
  const double east = sphereDistance(-0.0010, 51.4780, -0.0005, 51.4780);
  EXPECT_NEAR(f.points[3], east, east * 0.01);
  delete l.scene;
}

TEST_F(KmlLoad, CoordinateTextsOfEveryForm) {
  const double east = sphereDistance(0, 0, 0.001, 0), north = sphereDistance(0, 0, 0, 0.001);
  struct Case {
    const char* text;
    int count;      // points of the face, closing repeat included
    float z;
  } cases[] = {
      {"0,0,5 0.001,0,5 0.001,0.001,5", 4, 5},
      {"\n  0,0,5\n\t0.001,0,5   0.001,0.001,5\n", 4, 5},
      {"0,0 0.001,0 0.001,0.001", 4, 0},                       // no altitude
      {"0, 0, 5  0.001, 0, 5  0.001, 0.001, 5", 4, 5},         // blanks after the commas
      {"0,0,5 0.001,0,5 0.001,0.001,5 0,0.001,5 0,0,5", 5, 5},  // closed ring
      {"0,0,5 x,y,z 0.001,0,5 0.001,0.001,5", 4, 5},            // a tuple that is no point
  };
  for (const Case& c : cases) {
    Loaded l = loadPolygons({c.text});
    ASSERT_NE(l.scene, nullptr) << c.text << l.err;
    const Contour& f = l.scene->contours[0];
    EXPECT_EQ(f.count, c.count) << c.text;
    EXPECT_NEAR(f.box[3], east, east * 0.01) << c.text;
    EXPECT_NEAR(f.box[4], north, north * 0.01) << c.text;
    EXPECT_NEAR(f.box[2], c.z, 1e-4) << c.text;
    delete l.scene;
  }
}

TEST_F(KmlLoad, LongCoordinateTextsAreReadWhole) {
  // A ring of 800 points in a text of over 60,000 characters.
  std::ostringstream text;
  text.precision(17);
  const int n = 800;
  for (int i = 0; i < n; i++)
    text << 2 + 0.01 * std::cos(2 * M_PI * i / n) << "," << 45 + 0.01 * std::sin(2 * M_PI * i / n)
         << ",3.0000000000000000\n                    ";
  ASSERT_GT(text.str().size(), 60000u);
  Loaded l = loadPolygons({text.str()});
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbContours, 1);
  EXPECT_EQ(l.scene->contours[0].count, n + 1);
  // The ring closes: its width is the circle's diameter.
  const double diameter = sphereDistance(1.99, 45, 2.01, 45);
  EXPECT_NEAR(l.scene->box[3] - l.scene->box[0], diameter, diameter * 0.01);
  delete l.scene;
}

TEST_F(KmlLoad, LongStyleNamesAndUrlsAreBounded) {
  const std::string id(300, 's');
  std::string text = "<kml><Document><Style id=\"" + id +
                     "\"><PolyStyle><color>ff00ff00</color></PolyStyle></Style>"
                     "<Placemark><styleUrl>#" + id + "</styleUrl><Polygon><outerBoundaryIs><LinearRing>"
                     "<coordinates>0,0,0 0.001,0,0 0.001,0.001,0</coordinates></LinearRing></outerBoundaryIs>"
                     "</Polygon></Placemark></Document></kml>";
  writeFile(tmp.file("long.kml"), text);
  Loaded l = loadScene(tmp.file("long.kml"));
  ASSERT_NE(l.scene, nullptr) << l.err;
  ASSERT_EQ(l.scene->nbMaterials, 1);
  EXPECT_EQ(std::string(l.scene->materials[0]->name), id.substr(0, 63));
  EXPECT_EQ(l.scene->contours[0].material, l.scene->materials[0]);
  delete l.scene;
}

TEST_F(KmlLoad, FilesWithoutPolygonsAreRefused) {
  struct Case {
    std::string text;
    int rings;
  } cases[] = {
      {"<kml><Document><Placemark><Point><coordinates>1,2,3</coordinates></Point></Placemark></Document></kml>", 0},
      {"<kml><!-- <Polygon><coordinates>0,0 1,0 1,1</coordinates></Polygon> --></kml>", 0},
      {"", 0},
      // A polygon whose ring has too few points gives no face.
      {"<kml><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,1</coordinates></LinearRing>"
       "</outerBoundaryIs></Polygon></kml>",
       1},
  };
  for (const Case& c : cases) {
    writeFile(tmp.file("none.kml"), c.text);
    EXPECT_EQ(teste_fichier_KML(tmp.file("none.kml").c_str()), c.rings) << c.text;
    std::string err;
    EXPECT_EQ(quietly([&] { return charge_fichier_KML(tmp.file("none.kml").c_str(), nullptr); }, &err), -1) << c.text;
    Loaded l = loadScene(tmp.file("none.kml"));
    EXPECT_EQ(l.scene, nullptr) << c.text;
    EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << c.text;
  }
  EXPECT_EQ(teste_fichier_KML(tmp.file("missing.kml").c_str()), -1);
  std::string err;
  EXPECT_EQ(quietly([&] { return charge_fichier_KML(tmp.file("missing.kml").c_str(), nullptr); }, &err), -1);
}

TEST_F(KmlLoad, KmzIsRefused) {
  writeFile(tmp.file("site.kmz"), "PK\x03\x04 not read");
  Loaded l = loadScene(tmp.file("site.kmz"));
  EXPECT_EQ(l.scene, nullptr);
  EXPECT_NE(l.err.find(kUnknownFormat), std::string::npos) << l.err;
  std::string err;
  EXPECT_EQ(quietly([&] { return charge_fichier_KMZ(exchangeData("site.kml").c_str(), nullptr); }, &err), -1);
}

TEST(KmlFrame, LocalPointsMeasureTheEarth) {
  struct Case {
    double origin[3];
    double point[3];
  } cases[] = {
      {{2.35, 48.85, 0}, {2.36, 48.85, 0}},
      {{2.35, 48.85, 0}, {2.35, 48.86, 0}},
      {{-70.6, -33.45, 500}, {-70.59, -33.44, 520}},
      {{139.7, 35.68, 0}, {139.69, 35.67, -5}},
      {{0, 0, 0}, {0.01, 0.01, 0}},
  };
  for (const Case& c : cases) {
    float p[3];
    kml_local_point(c.origin, c.point[0], c.point[1], c.point[2], p);
    const double d = sphereDistance(c.origin[0], c.origin[1], c.point[0], c.point[1]);
    EXPECT_NEAR(std::hypot(p[0], p[1]), d, d * 0.01);
    // East and north keep their signs; heights are relative to the origin.
    EXPECT_EQ(p[0] > 0, c.point[0] > c.origin[0]);
    EXPECT_EQ(p[1] > 0, c.point[1] > c.origin[1]);
    EXPECT_NEAR(p[2], c.point[2] - c.origin[2], 1e-4);
  }
}

}  // namespace
