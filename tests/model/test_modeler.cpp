// The volume modeler: faces counted for a record, the geometry of
// extrusions and trees checked against hand-worked areas, boxes and apexes,
// the new faces in the scene's BSP tree in painter's order, and records that
// must be refused without touching the scene.
#include "model/modeler.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/gui_services.h"
#include "core/locale.h"
#include "core/options.h"
#include "gl_scene_util.h"
#include "model/bsp.h"
#include "model/gl_compute.h"
#include "model/scene.h"
#include "scene_test_util.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"

using namespace scene_test;

namespace {

// A record over the test's own arrays.
struct Record {
  std::vector<float> points;
  _modeler_data data{};
  Record(int kind, std::vector<float> p, float value, float q1, float q2, float q3)
      : points(std::move(p)) {
    data.kind = kind;
    data.points = points.data();
    data.count = static_cast<int>(points.size() / 3);
    data.capacity = data.count;
    data.value = value;
    data.q1 = q1;
    data.q2 = q2;
    data.q3 = q3;
    data.opacity = 0.4f;
    data.color[0] = 0.1f;
    data.color[1] = 0.6f;
    data.color[2] = 0.3f;
    data.color[3] = 1.0f;
  }
};

class ModelerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    ASSERT_GT(localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str()), 0);
  }
  void TearDown() override { localCleanStrings(); }
  bq_test::RecordingBQGuard guard;
};

int countWarnings(const bq_test::RecordingBQ& bq) {
  int n = 0;
  for (const auto& m : bq.messages) n += m.kind == "warning";
  return n;
}

double area(const Contour& f) { return faceArea(&f); }

bool horizontal(const Contour& f) { return std::fabs(std::fabs(f.plane[2]) - 1) < 1e-5; }
bool vertical(const Contour& f) { return std::fabs(f.plane[2]) < 1e-5; }

// Area of a regular octagon of circumradius r.
double octagonArea(double r) { return 2 * std::sqrt(2.0) * r * r; }

// ---- Painter's order ----

std::vector<bspFace*>* g_sink = nullptr;
void collect(bspFace* f) { g_sink->push_back(f); }

std::vector<bspFace*> traverse(bspNode* root, const float* eye) {
  std::vector<bspFace*> order;
  g_sink = &order;
  bspTreeTraverse(root, eye, collect);
  g_sink = nullptr;
  return order;
}

const Contour* owner(const bspFace* f) {
  return f->source ? f->source : static_cast<const Contour*>(f);
}

// Points well inside a convex face: its mean, and each point pulled two
// thirds of the way towards the mean.
std::vector<std::array<double, 3>> insidePoints(const bspFace* f) {
  const int m = f->count - 1;
  float c[3];
  average(f->points, m, c);
  std::vector<std::array<double, 3>> out = {{c[0], c[1], c[2]}};
  for (int i = 0; i < m; i++) {
    std::array<double, 3> q;
    for (int k = 0; k < 3; k++) q[k] = c[k] + (f->points[3 * i + k] - c[k]) / 3.0;
    out.push_back(q);
  }
  return out;
}

// Whether the open segment eye -> q crosses the inside of face f.
bool crosses(const bspFace* f, const float* eye, const std::array<double, 3>& q) {
  const float* pl = owner(f)->plane;
  const double de = planeDist(eye, pl);
  const float qf[3] = {float(q[0]), float(q[1]), float(q[2])};
  const double dq = planeDist(qf, pl);
  if (de * dq >= 0 || std::fabs(dq) < 1e-3 || std::fabs(de) < 1e-3) return false;
  const double t = de / (de - dq);
  const float hit[3] = {float(eye[0] + t * (q[0] - eye[0])), float(eye[1] + t * (q[1] - eye[1])),
                        float(eye[2] + t * (q[2] - eye[2]))};
  return inside(hit, f->points, f->count - 1);
}

// Every face of the scene is in the tree, whole or in pieces, and no face
// drawn earlier hides a point well inside a face drawn later.
void checkTreeAndOrder(const Groupe& g, const std::vector<std::array<float, 3>>& eyes) {
  ASSERT_NE(g.bsp, nullptr);
  for (const auto& eye : eyes) {
    auto order = traverse(g.bsp, eye.data());
    std::map<const Contour*, double> covered;
    for (bspFace* f : order) covered[owner(f)] += faceArea(f);
    for (int i = 0; i < g.nbContours; i++) {
      EXPECT_NEAR(covered[&g.contours[i]], area(g.contours[i]), 1e-3 * area(g.contours[i]))
          << "face " << i << " missing from the tree";
    }
    int violations = 0;
    for (size_t j = 0; j < order.size(); j++) {
      for (const auto& q : insidePoints(order[j]))
        for (size_t i = 0; i < j; i++)
          if (crosses(order[i], eye.data(), q)) violations++;
    }
    EXPECT_EQ(violations, 0) << "eye " << eye[0] << " " << eye[1] << " " << eye[2];
  }
}

const std::vector<std::array<float, 3>> kEyes = {
    {30, 25, 20}, {-12, 3, 1.5f}, {2.5f, -15, 8}, {1.1f, 1.3f, 40}, {3, 4, -10}};

}  // namespace

// ---- Faces counted ----

TEST(ModelerCount, FacesOfEachKindFollowTheTable) {
  struct Case {
    int kind;
    int n;
    float value;
    int faces;
  } cases[] = {
      {kModelerGabarit, 5, 3.0f, 19},
      {kModelerGabarit, 1, 0.0f, 3},
      {kModelerExtruded, 4, 0.001f, 1},   // flat: the surface only
      {kModelerExtruded, 4, 0.0f, 1},
      {kModelerExtruded, 4, 0.0011f, 10},
      {kModelerExtruded, 7, 2.0f, 16},
      {kModelerTreeCone, 3, 2.0f, 39},
      {kModelerTreeCone, 3, 0.001f, 27},  // no trunk: crowns only
      {kModelerTreeDouble, 2, 1.5f, 44},
      {kModelerTreeDouble, 2, 0.001f, 36},
      {kModelerTreeBox, 5, 4.0f, 70},
      {kModelerTreeBox, 5, 0.0f, 50},
      {kModelerPoints, 5, 1.0f, 0},
      {kModelerZone, 5, 1.0f, 0},
      {kModelerTrees, 5, 1.0f, 0},
  };
  for (const Case& c : cases) {
    _modeler_data r{};
    r.kind = c.kind;
    r.count = c.n;
    r.value = c.value;
    EXPECT_EQ(bqModelerCountFaces(&r), c.faces) << c.kind << " n " << c.n << " value " << c.value;
  }
  EXPECT_EQ(bqModelerCountFaces(nullptr), 0);
}

// ---- Extrusions ----

TEST_F(ModelerTest, ExtrudedSquareHasCapsOfItsAreaSidesOfFourAHAndItsBox) {
  const float a = 3.0f, h = 5.0f, x0 = 1.0f, y0 = 2.0f, z0 = 0.5f;
  struct Case {
    float scale;
    double topArea;  // the top cap scaled about the square's centre
    float topHalf;   // half the top side
  } cases[] = {{1.0f, a * a, a / 2}, {0.5f, a * a / 4, a / 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    Groupe g(1);
    Record r(kModelerExtruded, {x0, y0, z0, x0 + a, y0, z0, x0 + a, y0 + a, z0, x0, y0 + a, z0}, h, 0,
             0, 1);
    EXPECT_GE(bqModelerVolume(&g, &r.data, c.scale, true, true, true), 0);
    ASSERT_EQ(g.nbContours, 6);
    EXPECT_LE(g.nbContours, bqModelerCountFaces(&r.data));
    double caps = 0, sides = 0;
    int nCaps = 0;
    for (int i = 0; i < g.nbContours; i++) {
      const Contour& f = g.contours[i];
      if (horizontal(f)) {
        nCaps++;
        caps += area(f);
      } else {
        sides += area(f);
      }
      EXPECT_FLOAT_EQ(f.props.opacity, 0.4f);
      EXPECT_FLOAT_EQ(f.props.color[1], 0.6f);
      EXPECT_EQ(f.props.vegetal, 0);
    }
    EXPECT_EQ(nCaps, 2);
    EXPECT_NEAR(caps, a * a + c.topArea, 1e-4);
    if (c.scale == 1.0f) {
      EXPECT_NEAR(sides, 4.0 * a * h, 1e-3);
      const float box[6] = {x0, y0, z0, x0 + a, y0 + a, z0 + h};
      for (int k = 0; k < 6; k++) EXPECT_NEAR(g.box[k], box[k], 1e-5) << k;
    } else {
      // Trapezoids: mean width times slant height, four times.
      const double slant = std::hypot(h, (a / 2 - c.topHalf));
      EXPECT_NEAR(sides, 4 * (a + 2 * c.topHalf) / 2 * slant, 1e-3);
    }
    const Contour& top = g.contours[5];
    EXPECT_NEAR(top.box[2], z0 + h, 1e-5);
    EXPECT_NEAR(top.box[0], x0 + a / 2 - c.topHalf, 1e-5);
    EXPECT_NEAR(top.box[3], x0 + a / 2 + c.topHalf, 1e-5);
    EXPECT_EQ(g.modified, 1) << "quitting must offer to save the new faces";
    checkTreeAndOrder(g, kEyes);
  }
}

// ---- Every face faces out ----

// The faces of one shell of a shape: a volume, or a trunk's open sides.
using Shell = std::vector<const Contour*>;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Each face's normal, from its own ring by Newell's rule (not from the
// modeler's plane), points away from the mean of the shell's points, and the
// face's stored plane agrees with it.
void expectFacingOut(const Shell& shell) {
  double c[3] = {0, 0, 0};
  int points = 0;
  for (const Contour* f : shell)
    for (int i = 0; i + 1 < f->count; i++, points++)
      for (int k = 0; k < 3; k++) c[k] += f->points[3 * i + k];
  for (double& v : c) v /= points;
  for (size_t k = 0; k < shell.size(); k++) {
    const Contour* f = shell[k];
    double n[3], m[3] = {0, 0, 0}, plane[3] = {f->plane[0], f->plane[1], f->plane[2]};
    newell(f->points, f->count - 1, n);
    for (int i = 0; i + 1 < f->count; i++)
      for (int j = 0; j < 3; j++) m[j] += f->points[3 * i + j] / (f->count - 1);
    const double away[3] = {m[0] - c[0], m[1] - c[1], m[2] - c[2]};
    EXPECT_GT(dot(n, away), 0) << "face " << k << " of " << shell.size() << " faces in";
    EXPECT_GT(dot(n, plane), 0) << "face " << k << ": its plane against its ring";
  }
}

// The volume a closed shell encloses, signed: by the divergence theorem, a
// third of the sum over the faces of a point of the face times its area
// vector (half its Newell normal). Positive when every face faces out.
double enclosed(const Shell& shell) {
  double v = 0;
  for (const Contour* f : shell) {
    double n[3];
    newell(f->points, f->count - 1, n);
    const double p[3] = {f->points[0], f->points[1], f->points[2]};
    v += dot(p, n) / 6;
  }
  return v;
}

Shell faces(const Groupe& g, int first, int count) {
  Shell s;
  for (int i = first; i < first + count; i++) s.push_back(&g.contours[i]);
  return s;
}

// Extrusions of a convex pentagon and of a concave L, given either way round,
// up, down and slanting, straight, narrowing and to a point, made directly and
// as the editor's extruded surface: every face faces out of the volume, which
// has the size of its closed form (base area times height, seven twelfths of
// it for the top at half size, a third for a point).
TEST_F(ModelerTest, EveryFaceOfAnExtrusionFacesOut) {
  const Ring pentagon = flat({0, 0, 5, 0, 6, 3, 2, 5, -1, 2}, 1);
  const Ring ell = flat({0, 0, 6, 0, 6, 2, 2, 2, 2, 6, 0, 6}, 1);
  const double pentagonArea = 24.0, ellArea = 20.0;  // shoelace, by hand
  struct Direction {
    const char* what;
    float d[3];
    double height;  // along z, per unit of length
  } directions[] = {{"up", {0, 0, 1}, 1}, {"down", {0, 0, -1}, 1}, {"slanting up", {0.6f, 0, 0.8f}, 0.8},
                    {"slanting down", {0, -0.6f, -0.8f}, 0.8}};
  struct Scale {
    float s;
    double share;  // of base area times height
    int faces;     // besides the sides
  } scales[] = {{1.0f, 1.0, 2}, {0.5f, 7.0 / 12, 2}, {0.0f, 1.0 / 3, 1}};
  const float h = 4.0f;
  for (bool record : {false, true}) {
    for (const Ring* outline : {&pentagon, &ell}) {
      for (bool clockwise : {false, true}) {
        for (const Direction& dir : directions) {
          for (const Scale& sc : scales) {
            if (outline == &ell && sc.s != 1.0f) continue;  // its mean lies outside a corner
            const Ring ring = clockwise ? reversed(*outline) : *outline;
            const int n = int(ring.size() / 3);
            SCOPED_TRACE(std::string(record ? "extruded surface, " : "extrusion, ") +
                         (outline == &ell ? "L, " : "pentagon, ") + (clockwise ? "clockwise, " : "counter-clockwise, ") +
                         dir.what + ", scale " + std::to_string(sc.s));
            Groupe g(1);
            if (record) {
              Record r(kModelerExtruded, ring, h, dir.d[0], dir.d[1], dir.d[2]);
              EXPECT_GE(bqModelerVolume(&g, &r.data, sc.s, true, true, true), 0);
            } else {
              EXPECT_GE(bqExtrudePoints(&g, ring.data(), n, h, dir.d[0], dir.d[1], dir.d[2], sc.s, true, true, true), 0);
            }
            ASSERT_EQ(g.nbContours, n + sc.faces);
            const Shell shell = faces(g, 0, g.nbContours);
            if (outline == &pentagon) expectFacingOut(shell);
            const double base = outline == &pentagon ? pentagonArea : ellArea;
            EXPECT_NEAR(enclosed(shell), base * h * dir.height * sc.share, 1e-3 * base * h);
          }
        }
      }
    }
  }
}

// A flat surface has no inside: whichever way it was given, it faces along
// the extrusion asked for, as the top of the volume would.
TEST_F(ModelerTest, AFlatSurfaceFacesAlongTheExtrusion) {
  const Ring square = flat({0, 0, 3, 0, 3, 3, 0, 3}, 2);
  for (bool clockwise : {false, true}) {
    for (float dz : {1.0f, -1.0f}) {
      SCOPED_TRACE(std::string(clockwise ? "clockwise" : "counter-clockwise") + (dz > 0 ? ", up" : ", down"));
      Groupe g(1);
      Record r(kModelerExtruded, clockwise ? reversed(square) : square, 0.0f, 0, 0, dz);
      bqModelerVolume(&g, &r.data, 1.0f, true, true, true);
      ASSERT_EQ(g.nbContours, 1);
      double n[3];
      newell(g.contours[0].points, g.contours[0].count - 1, n);
      EXPECT_GT(n[2] * dz, 0);
      EXPECT_GT(g.contours[0].plane[2] * dz, 0);
    }
  }
}

// Trees of each form, with and without a trunk, at the usual sizes, the
// smallest and the largest: the trunk's sides face out of the trunk, every
// crown face out of the crown, which has the size of its closed form (an
// octagonal prism, a cone on it, two frustums from half its width).
TEST_F(ModelerTest, EveryFaceOfATreeFacesOut) {
  struct Form {
    int kind;
    double share;  // of octagon area times crown height
  } forms[] = {{kModelerTreeBox, 1.0}, {kModelerTreeCone, 1.0 / 3}, {kModelerTreeDouble, 7.0 / 12}};
  struct Size {
    float ht, w, H, D;
  } sizes[] = {{2, 0.5f, 6, 5}, {0, 0.5f, 6, 5}, {0.05f, 0.05f, 0.05f, 0.05f}, {150, 150, 150, 150}};
  const std::vector<float> at = {3, -2, 0.5f, -40, 25, 0};
  for (const Form& form : forms) {
    for (const Size& size : sizes) {
      SCOPED_TRACE("kind " + std::to_string(form.kind) + ", trunk " + std::to_string(size.ht) + ", crown " +
                   std::to_string(size.H) + " by " + std::to_string(size.D));
      Groupe g(1);
      Record r(form.kind, at, size.ht, size.w, size.H, size.D);
      EXPECT_GE(bqModelerArbre(&g, &r.data), 0);
      ASSERT_EQ(g.nbContours, bqModelerCountFaces(&r.data));
      const int trunk = size.ht > 0 ? 4 : 0, crown = g.nbContours / 2 - trunk;
      for (int t = 0; t < 2; t++) {
        const int first = t * (trunk + crown);
        if (trunk) expectFacingOut(faces(g, first, trunk));
        const Shell shell = faces(g, first + trunk, crown);
        expectFacingOut(shell);
        EXPECT_NEAR(enclosed(shell), octagonArea(size.D / 2) * size.H * form.share,
                    1e-3 * octagonArea(size.D / 2) * size.H);
      }
    }
  }
}

TEST_F(ModelerTest, FlagsDecideCapsAndAnOpenPolylineGetsSidesOnly) {
  const std::vector<float> open = {0, 0, 0, 4, 0, 0, 4, 3, 0};
  struct Case {
    const char* what;
    bool closed, bottom, top;
    float value;
    int faces;
    int caps;
  } cases[] = {
      {"open with both caps asked", false, true, true, 2.0f, 2, 0},
      {"closed, bottom only", true, true, false, 2.0f, 4, 1},
      {"closed, no caps", true, false, false, 2.0f, 3, 0},
      {"closed, top only", true, false, true, 2.0f, 4, 1},
      {"closed, flat: the top cap is not asked", true, true, true, 0.001f, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    Record r(kModelerExtruded, open, c.value, 0, 0, 1);
    bqModelerVolume(&g, &r.data, 1.0f, c.closed, c.bottom, c.top);
    EXPECT_EQ(g.nbContours, c.faces);
    int caps = 0;
    for (int i = 0; i < g.nbContours; i++) caps += horizontal(g.contours[i]);
    EXPECT_EQ(caps, c.caps);
  }
  // The open walls: 4 x 2 and 3 x 2.
  Groupe g(1);
  Record r(kModelerExtruded, open, 2.0f, 0, 0, 1);
  bqModelerVolume(&g, &r.data, 1.0f, false, true, true);
  ASSERT_EQ(g.nbContours, 2);
  EXPECT_NEAR(area(g.contours[0]) + area(g.contours[1]), 14.0, 1e-4);
}

TEST_F(ModelerTest, ScaleZeroMakesTrianglesMeetingAtTheFirstTopPoint) {
  // An L-shaped outline: its mean is not the centre of its box.
  const std::vector<float> p = {0, 0, 0, 6, 0, 0, 6, 2, 0, 2, 2, 0, 2, 6, 0, 0, 6, 0};
  const float h = 4.0f, d[3] = {0.6f, 0, 0.8f};
  Groupe g(1);
  const int n = 6;
  EXPECT_GE(bqExtrudePoints(&g, p.data(), n, h, d[0], d[1], d[2], 0.0f, true, true, true), 0);
  ASSERT_EQ(g.nbContours, n + 1) << "bottom and n triangles, no top at scale 0";
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) mean[k] += p[3 * i + k] / n;
  const double apex[3] = {mean[0] + h * d[0], mean[1] + h * d[1], mean[2] + h * d[2]};
  for (int i = 1; i <= n; i++) {
    const Contour& f = g.contours[i];
    ASSERT_EQ(f.count, 4) << "a triangle";
    int atApex = 0;
    for (int k = 0; k < 3; k++) {
      const float* q = f.points + 3 * k;
      atApex += std::fabs(q[0] - apex[0]) < 1e-4 && std::fabs(q[1] - apex[1]) < 1e-4 &&
                std::fabs(q[2] - apex[2]) < 1e-4;
    }
    EXPECT_EQ(atApex, 1) << "triangle " << i;
  }
  // Seen from above, the triangles (P(i - 1), P(i), apex) tile the outline
  // whatever the apex: their signed areas add up to the L's (6 x 6 - 4 x 4).
  double ground = 0;
  for (int i = 1; i <= n; i++) {
    const float* t = g.contours[i].points;
    ground += 0.5 * ((double(t[3]) - t[0]) * (double(t[7]) - t[1]) -
                     (double(t[6]) - t[0]) * (double(t[4]) - t[1]));
  }
  EXPECT_NEAR(ground, 20.0, 1e-3);
  checkTreeAndOrder(g, kEyes);
}

TEST_F(ModelerTest, NewFacesGoIntoTheTreeOfAFilledScene) {
  Groupe g(1);
  addBox(g, -4, -4, 0, 2, 3, 6);
  {
    Ring ground = flat({-10, -10, 10, -10, 10, 10, -10, 10}, 0);
    ASSERT_GE(g.addContour(ground.data(), 4, true), 0);
  }
  bspTreeCreate(&g);
  ASSERT_NE(g.bsp, nullptr);
  g.modified = 0;
  // A volume straddling the first box's planes, so that the tree must cut it.
  Record r(kModelerExtruded, {-5, -3, 0, 1, -3, 0, 1, 2, 0, -5, 2, 0}, 3.0f, 0, 0, 1);
  EXPECT_GE(bqModelerVolume(&g, &r.data, 1.0f, true, false, true), 0);
  EXPECT_EQ(g.nbContours, 7 + 5);
  EXPECT_EQ(g.modified, 1);
  checkTreeAndOrder(g, kEyes);
  // A second volume on top, into the same tree.
  Record r2(kModelerExtruded, {3, 3, 0, 6, 3, 0, 6, 6, 0, 3, 6, 0}, 2.0f, 0, 0, 1);
  EXPECT_GE(bqModelerVolume(&g, &r2.data, 0.5f, true, true, true), 0);
  EXPECT_EQ(g.nbContours, 12 + 6);
  checkTreeAndOrder(g, kEyes);
  // Pieces cut from the new faces got their edge flags.
  int pieces = 0;
  for (bspFace* f : traverse(g.bsp, kEyes[0].data())) {
    if (!f->source) continue;
    pieces++;
    EXPECT_NE(f->visibles, nullptr);
  }
  EXPECT_GT(pieces, 0);
}

TEST_F(ModelerTest, AFirstFaceInAnEmptySceneGetsATree) {
  Groupe g(1);
  Record r(kModelerExtruded, {0, 0, 0, 2, 0, 0, 2, 2, 0}, 0.0f, 0, 0, 1);
  // The flat sides are refused by the scene: only the surface is added.
  bqModelerVolume(&g, &r.data, 1.0f, true, true, true);
  ASSERT_EQ(g.nbContours, 1);
  EXPECT_EQ(g.contours[0].index, 0);
  checkTreeAndOrder(g, kEyes);
}

// ---- Trees ----

TEST_F(ModelerTest, TreesOfEachShapeAtTwoPositions) {
  const float w = 0.4f, ht = 2.0f, H = 3.0f, D = 4.0f;
  const float pos[2][3] = {{0, 0, 0}, {10, -5, 1}};
  struct Case {
    int kind;
    int crownFaces;
    double crownHorizontalArea;  // caps of one crown
    float crownBottom, crownWidestAt;  // above the trunk top, in crown heights
  } cases[] = {
      {kModelerTreeBox, 10, 2 * octagonArea(D / 2), 0, 0},
      {kModelerTreeCone, 9, octagonArea(D / 2), 0, 0},
      {kModelerTreeDouble, 18, 2 * octagonArea(D / 4), 0, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("shape " + std::to_string(c.kind));
    Groupe g(1);
    Record r(c.kind, {pos[0][0], pos[0][1], pos[0][2], pos[1][0], pos[1][1], pos[1][2]}, ht, w, H,
             D);
    EXPECT_GE(bqModelerArbre(&g, &r.data), 0);
    ASSERT_EQ(g.nbContours, 2 * (4 + c.crownFaces));
    EXPECT_EQ(g.nbContours, bqModelerCountFaces(&r.data));
    for (int t = 0; t < 2; t++) {
      const float* p = pos[t];
      const Contour* trunk = &g.contours[t * (4 + c.crownFaces)];
      const Contour* crown = trunk + 4;
      double trunkArea = 0, capArea = 0;
      float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
      for (int i = 0; i < 4; i++) {
        EXPECT_TRUE(vertical(trunk[i]));
        EXPECT_EQ(trunk[i].props.vegetal, 0);
        EXPECT_FLOAT_EQ(trunk[i].props.color[0], 0.1f);
        trunkArea += area(trunk[i]);
        for (int k = 0; k < 3; k++) {
          lo[k] = std::fmin(lo[k], trunk[i].box[k]);
          hi[k] = std::fmax(hi[k], trunk[i].box[k + 3]);
        }
      }
      EXPECT_NEAR(trunkArea, 4.0 * w * ht, 1e-4);
      EXPECT_NEAR(lo[0], p[0] - w / 2, 1e-5);
      EXPECT_NEAR(hi[1], p[1] + w / 2, 1e-5);
      EXPECT_NEAR(lo[2], p[2], 1e-5);
      EXPECT_NEAR(hi[2], p[2] + ht, 1e-5);
      for (int k = 0; k < 3; k++) {
        lo[k] = 1e9f;
        hi[k] = -1e9f;
      }
      for (int i = 0; i < c.crownFaces; i++) {
        EXPECT_EQ(crown[i].props.vegetal, 1);
        EXPECT_FLOAT_EQ(crown[i].props.opacity, 0.4f);
        EXPECT_FLOAT_EQ(crown[i].props.color[2], 0.3f);
        if (horizontal(crown[i])) capArea += area(crown[i]);
        for (int k = 0; k < 3; k++) {
          lo[k] = std::fmin(lo[k], crown[i].box[k]);
          hi[k] = std::fmax(hi[k], crown[i].box[k + 3]);
        }
      }
      EXPECT_NEAR(capArea, c.crownHorizontalArea, 1e-3);
      EXPECT_NEAR(lo[0], p[0] - D / 2, 1e-4) << "the octagon's first point lies on +x";
      EXPECT_NEAR(hi[0], p[0] + D / 2, 1e-4);
      EXPECT_NEAR(lo[2], p[2] + ht, 1e-4);
      EXPECT_NEAR(hi[2], p[2] + ht + H, 1e-4);
      if (c.kind == kModelerTreeCone) {
        // The apex above the position.
        int apex = 0;
        for (int i = 0; i < c.crownFaces; i++)
          for (int k = 0; k + 1 < crown[i].count; k++) {
            const float* q = crown[i].points + 3 * k;
            apex += std::fabs(q[0] - p[0]) < 1e-4 && std::fabs(q[1] - p[1]) < 1e-4 &&
                    std::fabs(q[2] - (p[2] + ht + H)) < 1e-4;
          }
        EXPECT_EQ(apex, 8);
      }
    }
    checkTreeAndOrder(g, kEyes);
  }
}

TEST_F(ModelerTest, TreeRecordsWithoutTrunkOrWithoutCrown) {
  struct Case {
    const char* what;
    float ht, H;
    int faces;
    int vegetal;
  } cases[] = {
      {"trunk height 0.001: crowns only", 0.001f, 3.0f, 2 * 10, 2 * 10},
      {"crown height 0: trunks only", 2.0f, 0.0f, 2 * 4, 0},
      {"neither", 0.0f, 0.001f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    Record r(kModelerTreeBox, {0, 0, 0, 5, 5, 0}, c.ht, 0.5f, c.H, 2.0f);
    bqModelerArbre(&g, &r.data);
    EXPECT_EQ(g.nbContours, c.faces);
    int vegetal = 0;
    for (int i = 0; i < g.nbContours; i++) vegetal += g.contours[i].props.vegetal;
    EXPECT_EQ(vegetal, c.vegetal);
    if (c.ht <= 0.001f && g.nbContours > 0) {
      EXPECT_NEAR(g.box[2], c.ht, 1e-6) << "crowns on the ground, at the trunk's height";
    }
  }
}

TEST(ModelerCircle, PointsOnTheHorizontalCircle) {
  float p[3 * 8];
  creer_sym_horiz_face(p, 8, 1.0f, -2.0f, 3.0f, 2.0f);
  for (int i = 0; i < 8; i++) {
    const double a = i * 3.14159265358979 / 4;
    EXPECT_NEAR(p[3 * i], 1.0 + 2.0 * std::cos(a), 1e-5) << i;
    EXPECT_NEAR(p[3 * i + 1], -2.0 + 2.0 * std::sin(a), 1e-5) << i;
    EXPECT_FLOAT_EQ(p[3 * i + 2], 3.0f);
  }
}

// ---- Refusals ----

TEST_F(ModelerTest, BadRecordsAreRefusedWithAMessageAndLeaveTheSceneAlone) {
  struct Case {
    const char* what;
    void (*spoil)(_modeler_data*);
  } cases[] = {
      {"no points", [](_modeler_data* r) { r->count = 0; }},
      {"null array", [](_modeler_data* r) { r->points = nullptr; }},
      {"count above the arrays", [](_modeler_data* r) { r->count = r->capacity + 1; }},
      {"NaN coordinate", [](_modeler_data* r) { r->points[4] = std::numeric_limits<float>::quiet_NaN(); }},
      {"infinite length", [](_modeler_data* r) { r->value = std::numeric_limits<float>::infinity(); }},
      {"infinite direction", [](_modeler_data* r) { r->q2 = -std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    for (int kind : {kModelerExtruded, kModelerTreeCone}) {
      SCOPED_TRACE(std::string(c.what) + " kind " + std::to_string(kind));
      guard.bq.messages.clear();
      Groupe g(1);
      Ring ground = flat({-1, -1, 1, -1, 1, 1}, 0);
      ASSERT_GE(g.addContour(ground.data(), 3, true), 0);
      g.modified = 0;
      Record r(kind, {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, 2.0f, 0.5f, 1.0f, 2.0f);
      r.points.resize(r.points.size() + 3, 0.0f);  // room the count may not use
      r.data.points = r.data.points ? r.points.data() : nullptr;
      c.spoil(&r.data);
      const int result = kind == kModelerExtruded
                             ? bqModelerVolume(&g, &r.data, 1.0f, true, true, true)
                             : bqModelerArbre(&g, &r.data);
      EXPECT_EQ(result, -1);
      EXPECT_EQ(g.nbContours, 1);
      EXPECT_EQ(g.modified, 0);
      EXPECT_EQ(countWarnings(guard.bq), 1);
    }
  }
}

TEST_F(ModelerTest, AnOutlineLongerThanTheScratchRingIsRefused) {
  const int n = kFloatZoneFloats / 3 + 1;
  std::vector<float> p(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const double a = 6.283185307 * i / n;
    p[3 * i] = static_cast<float>(100 * std::cos(a));
    p[3 * i + 1] = static_cast<float>(100 * std::sin(a));
  }
  // Values past the ring's room at the end of the shared buffer stay.
  bqfloatZone[0] = 12345.0f;
  Groupe g(1);
  EXPECT_EQ(bqExtrudePoints(&g, p.data(), n, 1.0f, 0, 0, 1, 1.0f, true, true, true), -1);
  EXPECT_EQ(g.nbContours, 0);
  ASSERT_EQ(countWarnings(guard.bq), 1) << ::testing::PrintToString(guard.bq.messages);
  EXPECT_NE(guard.bq.messages.back().text.find(std::to_string(n)), std::string::npos);
  EXPECT_EQ(bqfloatZone[0], 12345.0f);
  // An outline that fits leaves the start of the buffer alone too.
  Record r(kModelerExtruded, {0, 0, 0, 1, 0, 0, 1, 1, 0}, 1.0f, 0, 0, 1);
  EXPECT_GE(bqModelerVolume(&g, &r.data, 0.5f, true, true, true), 0);
  EXPECT_EQ(g.nbContours, 5);
  EXPECT_EQ(bqfloatZone[0], 12345.0f);
}

// Sizes no tree or building has, and opacities outside 0 to 1, are refused
// with a message before any face is made: a tree grows at most 150 m, a
// building 1000 m (in the scene's units), no size is negative, a tree has a
// trunk or a crown and an extrusion a direction.
TEST_F(ModelerTest, SizesNoShapeHasAreRefusedBeforeAnyFace) {
  const std::vector<float> outline = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  struct Case {
    const char* what;
    int kind;
    float value, q1, q2, q3, opacity, unitsPerMeter;
    bool made;
  } cases[] = {
      {"trunk height -2", kModelerTreeCone, -2, 0.5f, 6, 5, 1, 1, false},
      {"crown diameter -5", kModelerTreeDouble, 2, 0.5f, 6, -5, 1, 1, false},
      {"crown height 1e9", kModelerTreeBox, 2, 0.5f, 1e9f, 5, 1, 1, false},
      {"crown height 200 m", kModelerTreeCone, 2, 0.5f, 200, 5, 1, 1, false},
      {"crown height 200 cm", kModelerTreeCone, 2, 0.5f, 200, 5, 1, 100, true},
      {"opacity 5", kModelerTreeCone, 2, 0.5f, 6, 5, 5, 1, false},
      {"negative opacity", kModelerExtruded, 10, 0, 0, 1, -0.1f, 1, false},
      {"neither trunk nor crown", kModelerTreeCone, 0, 0.5f, 0.001f, 5, 1, 1, false},
      {"height -5", kModelerExtruded, -5, 0, 0, 1, 1, 1, false},
      {"no direction", kModelerExtruded, 10, 0, 0, 0, 1, 1, false},
      {"600 along a direction of length 2: 1200 m", kModelerExtruded, 600, 0, 0, 2, 1, 1, false},
      {"600 upwards", kModelerExtruded, 600, 0, 0, 1, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guard.bq.messages.clear();
    Groupe g(1);
    g.unitsPerMeter = c.unitsPerMeter;
    Record r(c.kind, c.kind == kModelerExtruded ? outline : std::vector<float>{1, 1, 0}, c.value, c.q1, c.q2,
             c.q3);
    r.data.opacity = c.opacity;
    EXPECT_EQ(bqModelerShapeFits(&r.data, c.unitsPerMeter), c.made);
    const int result = c.kind == kModelerExtruded ? bqModelerVolume(&g, &r.data, 1.0f, true, true, true)
                                                  : bqModelerArbre(&g, &r.data);
    if (c.made) {
      EXPECT_GE(result, 0);
      // A cone tree: 4 trunk sides and 9 crown faces; a box: 2 caps, 4 sides.
      EXPECT_EQ(g.nbContours, c.kind == kModelerExtruded ? 6 : 13);
      EXPECT_TRUE(guard.bq.messages.empty());
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(g.nbContours, 0);
      EXPECT_EQ(g.modified, 0);
      EXPECT_EQ(guard.bq.messages, (std::vector<bq_test::RecordedMessage>{{"warning", getLS("lsk_modeler_7", true)}}));
    }
  }
}

// ---- Large runs ----

// What a run must leave alone: the faces (points and order), the box, the
// changed flag, the tree (what it paints, in which order, from a few eyes)
// and the pieces held by every tree.
struct SceneState {
  std::vector<std::vector<float>> faces;
  std::vector<float> box;
  int modified;
  bool tree;
  std::vector<std::vector<std::pair<int, std::vector<float>>>> painted;
  int pieces;
  explicit SceneState(const Groupe& g) : box(g.box, g.box + 6), modified(g.modified), tree(g.bsp), pieces(bspPieceCount) {
    for (int i = 0; i < g.nbContours; i++)
      faces.emplace_back(g.contours[i].points, g.contours[i].points + 3 * g.contours[i].count);
    if (!g.bsp) return;
    for (const auto& eye : kEyes) {
      painted.emplace_back();
      for (bspFace* f : traverse(g.bsp, eye.data()))
        painted.back().push_back({owner(f)->index, std::vector<float>(f->points, f->points + 3 * f->count)});
    }
  }
  bool operator==(const SceneState& o) const {
    return faces == o.faces && box == o.box && modified == o.modified && tree == o.tree && painted == o.painted &&
           pieces == o.pieces;
  }
};

// A scene of a few buildings with its tree, as a scene read from a file has.
void buildings(Groupe& g) {
  addBox(g, -30, -30, 0, 10, 8, 12);
  addBox(g, 25, -5, 0, 6, 20, 30);
  Ring ground = flat({-60, -60, 60, -60, 60, 60, -60, 60}, 0);
  ASSERT_GE(g.addContour(ground.data(), 4, true), 0);
  bspTreeCreate(&g);
  g.modified = 0;
}

// n points scattered over a square of that side, the same on every run.
std::vector<float> scattered(int n, float side, unsigned seed) {
  std::vector<float> p(3 * static_cast<size_t>(n));
  unsigned s = seed;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return float(s >> 8) / float(1u << 24);
  };
  for (int i = 0; i < n; i++) {
    p[3 * i] = side * (next() - 0.5f);
    p[3 * i + 1] = side * (next() - 0.5f);
    p[3 * i + 2] = 0;
  }
  return p;
}

// A test's own limit on the memory of a run, given back after.
struct MemoryLimit {
  double kept = bq_modeler_max_bytes;
  explicit MemoryLimit(double bytes) { bq_modeler_max_bytes = bytes; }
  ~MemoryLimit() { bq_modeler_max_bytes = kept; }
};

// 65,536 trees in a 100 m square, every size at its 150 m, would have the
// scene's tree cut their 1,441,792 faces without end: the run is weighed and
// refused at once, the count of faces in its message, and nothing is made.
// An extrusion past a lowered limit likewise.
TEST_F(ModelerTest, ARunPastItsMemoryIsRefusedBeforeAnyFaceWithItsCount) {
  struct Case {
    const char* what;
    int kind;
    std::vector<float> points;
    float value, q1, q2, q3;
    double limit;  // 0: the program's own
    int faces;
  } cases[] = {
      {"65,536 trees of 150 m", kModelerTreeDouble, scattered(65536, 100, 7), 150, 150, 150, 150, 0, 65536 * 22},
      {"an extrusion past a limit of 1 kB", kModelerExtruded, {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0}, 3, 0, 0, 1, 1024,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLimit limit(c.limit > 0 ? c.limit : bq_modeler_max_bytes);
    guard.bq.messages.clear();
    Groupe g(1);
    buildings(g);
    const SceneState before(g);
    Record r(c.kind, c.points, c.value, c.q1, c.q2, c.q3);
    const bqModelerCost cost = c.kind == kModelerExtruded ? bqModelerVolumeCost(&g, &r.data, 1, true, true, true)
                                                          : bqModelerArbreCost(&g, &r.data);
    EXPECT_EQ(cost.faces, c.faces);
    EXPECT_GT(cost.bytes, bq_modeler_max_bytes);
    const int result = c.kind == kModelerExtruded ? bqModelerVolume(&g, &r.data, 1, true, true, true)
                                                  : bqModelerArbre(&g, &r.data);
    EXPECT_EQ(result, kModelerRefused);
    EXPECT_TRUE(SceneState(g) == before);
    ASSERT_EQ(guard.bq.messages.size(), 1u);
    EXPECT_EQ(guard.bq.messages[0].kind, "warning");
    EXPECT_NE(guard.bq.messages[0].text.find(" " + std::to_string(c.faces) + " faces"), std::string::npos)
        << guard.bq.messages[0].text;
  }
}

// A wall far from the new volume gives no sign of cutting it, and its plane
// does cut it in the scene's tree: past the memory the run may take, the run
// stops there, says how far the tree went, and takes back all it made.
TEST_F(ModelerTest, ATreeCuttingPastItsMemoryStopsTheRunAndTakesItBack) {
  Groupe g(1);
  Ring wall = {0, 995, 0, 0, 1005, 0, 0, 1005, 10, 0, 995, 10};
  ASSERT_GE(g.addContour(wall.data(), 4, true), 0);
  bspTreeCreate(&g);
  g.modified = 0;
  const SceneState before(g);
  Record r(kModelerExtruded, {-5, -5, 0, 5, -5, 0, 5, 5, 0, -5, 5, 0}, 3, 0, 0, 1);
  const bqModelerCost cost = bqModelerVolumeCost(&g, &r.data, 1, true, true, true);
  EXPECT_EQ(cost.pieces, 6) << "no sign of a cut";
  {
    MemoryLimit limit(cost.bytes + 1);
    EXPECT_EQ(bqModelerVolume(&g, &r.data, 1, true, true, true), kModelerRefused);
  }
  EXPECT_TRUE(SceneState(g) == before);
  ASSERT_EQ(countWarnings(guard.bq), 1);
  EXPECT_NE(guard.bq.messages.back().text.find("the 6 new faces"), std::string::npos) << guard.bq.messages.back().text;
  // With room for its pieces, the same volume is made, cut by the wall's plane.
  EXPECT_GE(bqModelerVolume(&g, &r.data, 1, true, true, true), 0);
  EXPECT_EQ(g.nbContours, 7);
  EXPECT_GT(bspPieceCount, before.pieces);
  checkTreeAndOrder(g, kEyes);
}

// The stop test a run is given: what it was told, and when it stops the run.
struct StopProbe {
  static std::vector<std::pair<int, int>> calls;
  static int stopAt;  // done from which it stops; -1 never
  static bool test(int done, int total) {
    calls.push_back({done, total});
    return stopAt >= 0 && done >= stopAt;
  }
  StopProbe(int at) {
    calls.clear();
    stopAt = at;
    bqModelerStopTest(test);
  }
  ~StopProbe() { bqModelerStopTest(nullptr); }
};
std::vector<std::pair<int, int>> StopProbe::calls;
int StopProbe::stopAt = -1;

// A run is told, from its start, how far it is out of a whole that does not
// change; stopped at its start, while its faces are made or while they go
// into the tree, of a scene with a tree or without one, it leaves the scene
// as it was: no face, no piece, the same tree.
TEST_F(ModelerTest, ARunToldItsProgressAndStoppedLeavesTheSceneAsItWas) {
  const std::vector<float> at = scattered(300, 400, 3);
  const int faces = 300 * 22;
  {
    SCOPED_TRACE("not stopped");
    Groupe g(1);
    buildings(g);
    StopProbe probe(-1);
    Record r(kModelerTreeDouble, at, 2, 0.5f, 6, 5);
    EXPECT_GE(bqModelerArbre(&g, &r.data), 0);
    EXPECT_EQ(g.nbContours, 13 + faces);
    ASSERT_GE(StopProbe::calls.size(), 3u);
    EXPECT_EQ(StopProbe::calls.front().first, 0);
    const int total = StopProbe::calls.front().second;
    EXPECT_GE(total, 2 * faces);
    for (size_t i = 1; i < StopProbe::calls.size(); i++) {
      EXPECT_GE(StopProbe::calls[i].first, StopProbe::calls[i - 1].first);
      EXPECT_LT(StopProbe::calls[i].first, total);
      EXPECT_EQ(StopProbe::calls[i].second, total);
    }
    EXPECT_GT(StopProbe::calls.back().first, faces) << "told while the faces go into the tree";
  }
  struct Case {
    const char* what;
    bool tree;
    int stopAt;
    int madeBefore;  // faces made when it stops at the latest
  } cases[] = {
      {"at its start", true, 0, 0},
      {"while its faces are made", true, faces / 2, faces},
      {"while they go into the tree", true, faces + 1, faces},
      {"without a tree, at its start", false, 0, 0},
      {"without a tree, while they go into the new one", false, faces + 1, faces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe g(1);
    buildings(g);
    if (!c.tree) {
      bspTreeDispose(g.bsp);
      g.bsp = nullptr;
    }
    const SceneState before(g);
    StopProbe probe(c.stopAt);
    Record r(kModelerTreeDouble, at, 2, 0.5f, 6, 5);
    EXPECT_EQ(bqModelerArbre(&g, &r.data), kModelerStopped);
    EXPECT_TRUE(SceneState(g) == before);
    EXPECT_TRUE(guard.bq.messages.empty()) << "a stop is the user's: nothing to tell";
    // The scene takes the trees afterwards as if nothing had happened.
    bqModelerStopTest(nullptr);
    EXPECT_GE(bqModelerArbre(&g, &r.data), 0);
    EXPECT_EQ(g.nbContours, 13 + faces);
    ASSERT_NE(g.bsp, nullptr);
  }
}

// A long outline (65,536 points 3 mm apart round a circle of 10 m, as typed
// to the millimetre) extruded by 1000 m: its points within 0.005 of the one
// before are one corner, and the volume is made whole of its corners: caps
// of every corner, a side on every edge, every face out, the volume and the
// side area of the circle's cylinder. The user is told how many corners.
TEST_F(ModelerTest, TheLongestOutlineIsMadeWholeOfItsCorners) {
  const int n = kModelerMaxPoints;
  const double radius = 10, height = 1000, pi = 3.14159265358979;
  std::vector<float> p(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const double a = 2 * pi * i / n;
    p[3 * i] = float(std::round(radius * std::cos(a) * 1000) / 1000);
    p[3 * i + 1] = float(std::round(radius * std::sin(a) * 1000) / 1000);
    p[3 * i + 2] = 0;
  }
  Groupe g(1);
  Record r(kModelerExtruded, p, float(height), 0, 0, 1);
  EXPECT_GE(bqModelerVolume(&g, &r.data, 1, true, true, true), 0);
  const int corners = g.nbContours - 2;
  ASSERT_GT(corners, 1000);
  EXPECT_EQ(g.contours[0].count - 1, corners) << "the bottom has every corner";
  EXPECT_EQ(g.contours[g.nbContours - 1].count - 1, corners) << "the top has every corner";
  const Shell shell = faces(g, 0, g.nbContours);
  expectFacingOut(shell);
  EXPECT_NEAR(enclosed(shell), pi * radius * radius * height, 1e-3 * pi * radius * radius * height);
  // The sides stand on the bottom's edges, one to one, and the corners on
  // the circle, to the millimetre of the points typed.
  const Contour& bottom = g.contours[0];
  double sides = 0, rim = 0;
  for (int i = 1; i <= corners; i++) sides += area(g.contours[i]);
  for (int i = 0; i < corners; i++) {
    const float* a = bottom.points + 3 * i;
    rim += std::hypot(double(a[3]) - a[0], double(a[4]) - a[1]);
    EXPECT_NEAR(std::hypot(double(a[0]), double(a[1])), radius, 1e-3) << "corner " << i;
  }
  EXPECT_NEAR(sides, rim * height, 1e-4 * rim * height);
  EXPECT_GT(rim, 2 * pi * radius);
  ASSERT_EQ(guard.bq.messages.size(), 1u);
  EXPECT_EQ(guard.bq.messages[0].kind, "notify");
  EXPECT_NE(guard.bq.messages[0].text.find(std::to_string(n) + " points gave " + std::to_string(corners) + " corners"),
            std::string::npos)
      << guard.bq.messages[0].text;
}

TEST_F(ModelerTest, ShapesThatAreNotTreesBuildNoTree) {
  Groupe g(1);
  Record r(kModelerExtruded, {0, 0, 0}, 2.0f, 0.5f, 1.0f, 2.0f);
  EXPECT_EQ(bqModelerArbre(&g, &r.data), -1);
  EXPECT_EQ(g.nbContours, 0);
}

TEST(ModelerRecord, TheProgramsRecordHoldsItsArrays) {
  EXPECT_NE(bq_modeler_data.points, nullptr);
  EXPECT_NE(bq_modeler_data.orientations, nullptr);
  EXPECT_EQ(bq_modeler_data.capacity, kModelerMaxPoints);
  // The whole array is usable.
  bq_modeler_data.points[3 * kModelerMaxPoints - 1] = 1.0f;
  bq_modeler_data.orientations[3 * kModelerMaxPoints - 1] = 1.0f;
}

// ---- Drawn in the view ----

namespace {

using gl_test::SceneDrawTest;

// The sun shadows of the view, read back, of a pentagon on a ground given
// either way round, as the editor makes it: up from the ground, or down from
// its roof.
std::vector<unsigned char> shadows(const Ring& outline, float dz, const float* sun, double* screenShade,
                                   double* screenLit) {
  gl_test::Scene s = gl_test::newScene();
  gl_test::addRoof(*s, -100, -100, 100, 100, 0);
  Record r(kModelerExtruded, outline, 30, 0, 0, dz);
  testing::internal::CaptureStdout();
  EXPECT_GE(bqModelerVolume(s.get(), &r.data, 1.0f, true, true, true), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->nbContours, 1 + 7);
  std::memcpy(dirSoleil.dir, sun, 3 * sizeof(float));
  dirSoleil.valid = 1;
  const gl_test::ViewMatrices m = gl_test::drawShadedView(s.get(), 2, 50);
  // Where the ground lies in the volume's shadow, and in the sun, on screen.
  const double k = 15 / sun[2];  // from mid-height down the sun's ray to the ground
  const double shade[3] = {2.5 - k * sun[0], 2.5 - k * sun[1], 0}, lit[3] = {2.5 + 40, 2.5 - 40, 0};
  m.project(shade, screenShade);
  m.project(lit, screenLit);
  dirSoleil.valid = 0;
  return bq_test::readBackBytes(0, 0, gl_test::W, gl_test::H);
}

}  // namespace

// The same pentagon clicked counter-clockwise, clockwise from the same first
// point, and clockwise from another one, extruded up from the ground and
// down from its roof: the view's sun shadows are the same, pixel for pixel,
// and they are shadows (the ground behind the volume darker than in the sun).
TEST_F(SceneDrawTest, ShadowsOfAVolumeClickedEitherWayRoundAreTheSame) {
  const Ring ccw = flat({0, 0, 5, 0, 6, 3, 2, 5, -1, 2}, 0);
  struct Other {
    const char* what;
    Ring ring;
    int differ;  // pixels that may differ
  } others[] = {
      {"clockwise from the same point", flat({0, 0, -1, 2, 2, 5, 6, 3, 5, 0}, 0), 0},
      // Where a wall turns from the sun its own shadow starts right on its
      // edge: the triangles of a face given from another first point round
      // that edge apart on a few pixels of its length.
      {"clockwise from another point", flat({2, 5, 6, 3, 5, 0, 0, 0, -1, 2}, 0), 16},
  };
  const float sun[3] = {0.48f, 0.36f, 0.8f};
  auto lum = [](const std::vector<unsigned char>& px, const double* at) {
    const int x = int(std::lround(at[0])), y = int(std::lround(at[1]));
    const unsigned char* c = &px[3 * (size_t(y) * gl_test::W + x)];
    return c[0] + c[1] + c[2];
  };
  for (float dz : {1.0f, -1.0f}) {
    const float z = dz > 0 ? 0 : 30;
    Ring a = ccw;
    for (size_t i = 2; i < a.size(); i += 3) a[i] = z;
    double shade[2], lit[2];
    const std::vector<unsigned char> one = shadows(a, dz, sun, shade, lit);
    EXPECT_LT(lum(one, shade) + 30, lum(one, lit)) << lum(one, shade) << " " << lum(one, lit);
    for (Other& o : others) {
      SCOPED_TRACE(std::string(o.what) + (dz > 0 ? ", up from the ground" : ", down from the roof"));
      for (size_t i = 2; i < o.ring.size(); i += 3) o.ring[i] = z;
      const std::vector<unsigned char> other = shadows(o.ring, dz, sun, shade, lit);
      int differ = 0;
      for (size_t i = 0; i < one.size(); i += 3)
        differ += one[i] != other[i] || one[i + 1] != other[i + 1] || one[i + 2] != other[i + 2];
      EXPECT_LE(differ, o.differ);
    }
  }
}
