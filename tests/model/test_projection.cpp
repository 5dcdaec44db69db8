#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/options.h"
#include "model/projection.h"

namespace {

using Pts = std::vector<float>;

constexpr float kEps = 1e-4f;

void expect3(const float* got, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(got[0], x, eps);
  EXPECT_NEAR(got[1], y, eps);
  EXPECT_NEAR(got[2], z, eps);
}

Projection spherical(int code, float px, float py, float pz, float tx, float ty, float tz, float ray) {
  Projection p = *bqGetDefaultProjection(code);
  p.pv[0] = px, p.pv[1] = py, p.pv[2] = pz;
  p.target[0] = tx, p.target[1] = ty, p.target[2] = tz;
  p.scale = ray;
  return p;
}

// The orthogonal view straight up from the origin with a ray of 100 pixels:
// the image of a unit direction is simply (x, -y) times 100.
void lookUpOrthogonal(float ray = 100) {
  Projection p = spherical(kProjOrthogonal, 0, 0, 0, 0, 0, 1, ray);
  bqInitSpherProjection(&p);
}

float radius(int i) { return std::hypot(bqPROJSTACK[2 * i], bqPROJSTACK[2 * i + 1]); }

// ---- Records ----

TEST(Projection, Defaults) {
  for (int code = 100; code <= 106; ++code) {
    SCOPED_TRACE(code);
    const Projection* p = bqGetDefaultProjection(code);
    ASSERT_EQ(p->code, code);
    bool flat = code <= 101;
    EXPECT_EQ(p->scale, flat ? 1.0f : 200.0f);
    EXPECT_EQ(p->target[2], flat ? 0.0f : 1.0f);
    EXPECT_EQ(p->pv[0] + p->pv[1] + p->pv[2] + p->target[0] + p->target[1], 0.f);
    EXPECT_EQ(p->panX + p->panY + p->distance, 0.f);
    EXPECT_EQ(p->hidden + p->shading + p->xray, 0);
  }
  EXPECT_EQ(default_projections[7].code, 0);
  EXPECT_EQ(bqGetDefaultProjection(999), &default_projections[1]);
  EXPECT_EQ(bqGetDefaultProjection(0)->code, kProjPerspective);
}

// ---- View changes ----

TEST(Projection, ZoomPanReset) {
  optionsInit();
  bqSetOption(kDeltaCoord, 2.5f);
  struct {
    const char* name;
    int code;
    float scale, panX, panY, factor;
    int times;
    float scaleOut, panXOut, panYOut, distOut;
  } cases[] = {
      {"parallel capped", 100, 40000, 0, 0, 2, 2, 65536, 0, 0, 0},
      {"parallel zoom in keeps the pan", 100, 10, 4, 6, 2, 1, 20, 4, 6, 0},
      {"parallel zoom out shrinks the pan", 100, 10, 4, 6, 0.5f, 1, 5, 2, 3, 0},
      {"isoaire ray", 102, 200, 0, 0, 1.5f, 1, 300, 0, 0, 0},
      {"perspective in steps the distance", 101, 1, 4, 6, 1.5f, 2, 1, 4, 6, 5},
      {"perspective out steps back", 101, 1, 4, 6, 0.5f, 1, 1, 4, 6, -2.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Projection p = *bqGetDefaultProjection(c.code);
    p.scale = c.scale, p.panX = c.panX, p.panY = c.panY;
    for (int k = 0; k < c.times; ++k) bqZoomProjection(&p, c.factor);
    EXPECT_FLOAT_EQ(p.scale, c.scaleOut);
    EXPECT_FLOAT_EQ(p.panX, c.panXOut);
    EXPECT_FLOAT_EQ(p.panY, c.panYOut);
    EXPECT_FLOAT_EQ(p.distance, c.distOut);
  }

  Projection p = *bqGetDefaultProjection(100);
  bqTranslateProjection(&p, 3, -4);
  bqTranslateProjection(&p, 1, 1);
  EXPECT_EQ(p.panX, 4);
  EXPECT_EQ(p.panY, -3);

  // Reset clears the rotations and the scale of flat views only.
  for (int code : {100, 101, 103}) {
    SCOPED_TRACE(code);
    Projection q = spherical(code, 30, 1, 2, 45, 5, 6, 7);
    q.panX = 8, q.panY = 9, q.distance = 10;
    bqResetProjection(&q);
    bool flat = code <= 101;
    EXPECT_EQ(q.panX + q.panY + q.distance, 0.f);
    EXPECT_EQ(q.pv[0], flat ? 0.f : 30.f);
    EXPECT_EQ(q.target[0], flat ? 0.f : 45.f);
    EXPECT_EQ(q.scale, flat ? 1.f : 7.f);
    EXPECT_EQ(q.pv[1], 1.f);  // the rest is kept
  }
}

TEST(Projection, RotateFlatViews) {
  optionsInit();
  bqSetOption(kDeltaAzimut, 10.f);
  bqSetOption(kDeltaHauteur, 10.f);
  bqSetOption(kProjChangeGain, 0.5f);  // one step turns by 5 degrees
  struct {
    float zrot, xrot, h, v;
    float zOut, xOut;
  } cases[] = {
      {0, 30, -2, 0, 350, 30},   // Z rotation of -10 becomes 350
      {355, 30, 2, 0, 5, 30},    // past 360
      {10, 30, -2, 0, 0, 30},    // exactly 0
      {0, 30, -72, 0, 0, 30},    // exactly -360
      {350, 30, 2, 0, 0, 30},    // exactly 360
      {0, 5, 0, 2, 0, 0},        // X rotation below 0 stops at 0
      {0, 85, 0, -2, 0, 90},     // above 90 stops at 90
      {0, 30, 1, 1, 5, 25},
  };
  for (int code : {100, 101}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << code << " z " << c.zrot << " x " << c.xrot << " h " << c.h << " v " << c.v);
      Projection p = *bqGetDefaultProjection(code);
      p.pv[0] = c.zrot, p.target[0] = c.xrot;
      bqRotateProjection(&p, c.h, c.v, 0);
      EXPECT_NEAR(p.pv[0], c.zOut, 1e-4f);
      EXPECT_FALSE(std::signbit(p.pv[0]));
      EXPECT_FLOAT_EQ(p.target[0], c.xOut);
    }
  }
}

TEST(Projection, RotateSphericalViews) {
  optionsInit();
  bqSetOption(kDeltaAzimut, 10.f);
  bqSetOption(kDeltaCoord, 2.f);
  bqSetOption(kProjChangeGain, 0.5f);  // one step moves by 1, turns by 5 degrees
  const float u = 0.632456f;           // 45 degrees round, elevation atan(0.5)
  struct {
    const char* name;
    int code;
    float pv[3], target[3];
    float h, v, d;
    float pvOut[3], targetOut[3];
  } cases[] = {
      {"solar paths moves the observer", 106, {1, 2, 3}, {1, 2, 4}, 1, 1, 1, {2, 1, 4}, {2, 1, 5}},
      {"looking up", 102, {0, 0, 0}, {0, 0, 1}, 1, 1, -1, {1, 1, -1}, {1, 1, 0}},
      {"looking down, y reversed", 103, {0, 0, 0}, {0, 0, -1}, 1, 1, 0, {1, -1, 0}, {1, -1, -1}},
      {"turn left by 45 degrees", 104, {0, 0, 0}, {1, 0, 0.5f}, -9, 0, 0, {0, 0, 0}, {u, u, 0.5f}},
      {"turn and walk forward", 105, {0, 0, 0}, {1, 0, 0.5f}, -9, -1, 0, {u, u, 0}, {2 * u, 2 * u, 0.5f}},
      // The target is brought back to a unit horizontal step from the observer.
      {"rise", 102, {0, 0, 0}, {1, 0, 0.5f}, 0, 0, 1, {0, 0, 1}, {0.894427f, 0, 1.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Projection p = spherical(c.code, c.pv[0], c.pv[1], c.pv[2], c.target[0], c.target[1], c.target[2], 200);
    bqRotateProjection(&p, c.h, c.v, c.d);
    expect3(p.pv, c.pvOut[0], c.pvOut[1], c.pvOut[2]);
    expect3(p.target, c.targetOut[0], c.targetOut[1], c.targetOut[2]);
  }
}

// ---- Parallel views ----

TEST(Projection, ParallelAxes) {
  const float r = 0.70710678f;
  struct {
    float xrot, zrot;
    float axes[9];
  } cases[] = {
      {0, 0, {1, 0, 0, 0, 1, 0, 0, 0, -1}},
      {0, 90, {0, -1, 0, 1, 0, 0, 0, 0, -1}},
      {0.05f, 90, {0, -1, 0, 1, 0, 0, 0, 0, -1}},  // below 0.1 counts as 0
      {90, 0, {1, 0, 0, 0, 0, 1, 0, 1, 0}},        // looking north
      {90, 90, {0, -1, 0, 0, 0, 1, 1, 0, 0}},      // looking east
      {45, 90, {0, -1, 0, r, 0, r, r, 0, -r}},
      {180, 0, {1, 0, 0, 0, -1, 0, 0, 0, 1}},      // straight up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.xrot << " z " << c.zrot);
    bqSetOrthoParameters(0, 0, c.xrot, c.zrot, 1);
    const float* axes = bqGetProjectionAxes();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(axes[k], c.axes[k], kEps) << k;
  }
}

TEST(Projection, ScreenAndWorld) {
  struct {
    const char* name;
    float cx, cy, xrot, zrot, scale;
    float world[3];
    float sx, sy;
    float value;
    float back[3];
    float observer[3];
  } cases[] = {
      // From above: the depth sets z.
      {"plan view", 10, 20, 0, 0, 2, {3, 4, 5}, 16, 28, 7, {3, 4, 7}, {0, 0, 1e9f}},
      // Looking north: the depth sets y.
      {"north elevation", 0, 0, 90, 0, 1, {3, 8, 4}, 3, 4, 5, {3, 5, 4}, {0, -1e9f, 0}},
      // Looking east: the depth sets x.
      {"east elevation", 0, 0, 90, 90, 1, {7, -3, 4}, 3, 4, 5, {5, -3, 4}, {-1e9f, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bqSetOrthoParameters(c.cx, c.cy, c.xrot, c.zrot, c.scale);
    float sx, sy, w[3];
    bqPointMondeToEcran(c.world, &sx, &sy);
    EXPECT_NEAR(sx, c.sx, 1e-3f);
    EXPECT_NEAR(sy, c.sy, 1e-3f);
    bqPointEcranToMonde(c.sx, c.sy, w, c.value);
    expect3(w, c.back[0], c.back[1], c.back[2], 1e-3f);
    // The observer sits a billion units back along the view axis.
    EXPECT_NEAR(Observateur[0], c.observer[0], 1e5f);
    EXPECT_NEAR(Observateur[1], c.observer[1], 1e5f);
    EXPECT_NEAR(Observateur[2], c.observer[2], 1e5f);
  }

  // A parallel record passes pan, X and Z rotations and scale.
  Projection p = *bqGetDefaultProjection(100);
  p.panX = 10, p.panY = 20, p.scale = 2, p.pv[0] = 90, p.target[0] = 0;
  bqInitParaProjection(&p);
  const float pt[3] = {1, 0, 0};
  float sx, sy;
  bqPointMondeToEcran(pt, &sx, &sy);
  EXPECT_NEAR(sx, 10, 1e-3f);
  EXPECT_NEAR(sy, 22, 1e-3f);

  // The box of the view coordinates of a world box.
  bqSetOrthoParameters(0, 0, 0, 0, 1);
  const float box[6] = {0, 0, 0, 1, 2, 3};
  const float* vb = bqProjeteBoite(box);
  const float expect[6] = {0, 0, -3, 1, 2, 0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(vb[k], expect[k], kEps);
}

// ---- Spherical views ----

TEST(Projection, SphericalAxes) {
  struct {
    const char* name;
    int code;
    float pv[3], target[3];
    float axes[9];
  } cases[] = {
      {"looking up", 102, {0, 0, 0}, {0, 0, 1}, {1, 0, 0, 0, -1, 0, 0, 0, 1}},
      {"observer at the target looks up", 103, {5, 5, 5}, {5, 5, 5}, {1, 0, 0, 0, -1, 0, 0, 0, 1}},
      {"looking down", 104, {0, 0, 0}, {0, 0, -3}, {1, 0, 0, 0, 1, 0, 0, 0, -1}},
      {"looking north", 105, {1, 1, 1}, {1, 2, 1}, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
      {"solar paths ignores the target", 106, {1, 2, 3}, {9, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Projection p = spherical(c.code, c.pv[0], c.pv[1], c.pv[2], c.target[0], c.target[1], c.target[2], 150);
    bqInitSpherProjection(&p);
    const float* axes = bqGetProjectionAxes();
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(axes[k], c.axes[k], kEps) << k;
    expect3(Observateur, c.pv[0], c.pv[1], c.pv[2]);
    EXPECT_EQ(_echelle, 150);
  }
}

TEST(Projection, SphereToPlaneImages) {
  // The observer at (10, 20, 0) looking up, ray 100. World points at 45
  // degrees east and 30 degrees north, the zenith and the observer itself.
  const float t30 = std::tan(0.52359878f);
  const float east45[3] = {11, 20, 1}, north30[3] = {10, 21, t30}, zenith[3] = {10, 20, 7};
  struct {
    int code;
    float east, north;  // x of the first image, y of the second
  } cases[] = {
      {kProjOrthogonal, 70.710678f, -86.602540f},
      {kProjStereographic, 41.421114f, -57.734642f},
      {kProjEquidistant, 50.0f, -66.666664f},
      {kProjIsoaire, 54.119610f, -70.710678f},
      // Solar paths keeps the world axes: north is up in the disc.
      {kProjSolarPaths, 41.421114f, 57.734642f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Projection p = spherical(c.code, 10, 20, 0, 10, 20, 1, 100);
    bqInitSpherProjection(&p);
    float X, Y, Z, x, y;
    TransformePoint3D(east45, &X, &Y, &Z);
    EXPECT_TRUE(Point3D2Plan(X, Y, Z, &x, &y));
    EXPECT_NEAR(x, c.east, 1e-3f);
    EXPECT_NEAR(y, 0, 1e-3f);
    TransformePoint3D(north30, &X, &Y, &Z);
    Point3D2Plan(X, Y, Z, &x, &y);
    EXPECT_NEAR(x, 0, 1e-3f);
    EXPECT_NEAR(y, c.north, 1e-3f);
    TransformePoint3D(zenith, &X, &Y, &Z);
    Point3D2Plan(X, Y, Z, &x, &y);
    EXPECT_NEAR(x, 0, 1e-3f);
    EXPECT_NEAR(y, 0, 1e-3f);
    x = y = 5;
    EXPECT_FALSE(Point3D2Plan(0.0005f, 0, 0, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
  }

  // Every map puts the horizon on the unit circle.
  const float horizon[3] = {0.6f, 0.8f, 0};
  for (bqSphereMap map : {STEsphere2plan, ORTsphere2plan, EQUsphere2plan, ISOsphere2plan}) {
    float uv[2];
    map(horizon, uv);
    EXPECT_NEAR(std::hypot(uv[0], uv[1]), 1.f, 1e-4f);
  }
}

TEST(Projection, SeparatePoints) {
  lookUpOrthogonal();
  const Pts pts = {1, 0, 1, 0, 0, -1, 0, 2, 0, 0, -1, 1, 3, 3, 0.5f};
  ASSERT_EQ(bqProjetePoints_d(pts.data(), 5), 3);
  EXPECT_NEAR(bqPROJSTACK[0], 70.710678f, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[1], 0, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[2], 0, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[3], 70.710678f, 1e-3f);
  EXPECT_NEAR(radius(2), 100 * std::sqrt(18.f) / std::sqrt(18.25f), 1e-3f);
}

// ---- Horizon cutting ----

struct RingCase {
  const char* name;
  Pts ring;
  bool closed;
  int count;
  std::vector<int> aux;
};

TEST(Projection, HorizonCutting) {
  // A wall in the plane y = 5, two units wide, from z = -1 to z = 1.
  const Pts wallFromBelow = {-1, 5, -1, 1, 5, -1, 1, 5, 1, -1, 5, 1, -1, 5, -1};
  const Pts wallFromAbove = {-1, 5, 1, -1, 5, -1, 1, 5, -1, 1, 5, 1, -1, 5, 1};
  const RingCase cases[] = {
      // Each edge gives its ends and one midpoint on the sphere.
      {"wholly above", {1, 1, 10, -1, 1, 10, -1, -1, 10, 1, -1, 10, 1, 1, 10}, true, 12, {0, 6, 12, 18, 24}},
      {"wholly below", {1, 1, -10, -1, 1, -10, -1, -1, -10, 1, -1, -10, 1, 1, -10}, true, 0, {0, 0, 0, 0, 0}},
      {"on the horizon counts as below", {1, 1, 0, -1, 1, 0, -1, -1, 0, 1, 1, 0}, true, 0, {0, 0, 0, 0}},
      // Up the right edge (2 points), along the top (5), down the left edge
      // (2), then back along the horizon to the first cut (5).
      {"across, starting below", wallFromBelow, true, 14, {0, 0, 4, 14, 28}},
      {"across, starting below, open", wallFromBelow, false, 9, {0, 0, 4, 14, 18}},
      // Down the left edge (2), the horizon (5) as it re-enters, up the
      // right edge (2), along the top (5).
      {"across, starting above", wallFromAbove, true, 14, {0, 4, 4, 18, 28}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lookUpOrthogonal();
    int n = (int)c.ring.size() / 3;
    ASSERT_EQ(bqProjetePoints(c.ring.data(), n, c.closed), c.count);
    for (int i = 0; i < n; ++i) EXPECT_EQ(bqPolyAux2D[i], c.aux[i]) << "entry " << i;
    // Nothing leaves the disc.
    for (int i = 0; i < c.count; ++i) EXPECT_LE(radius(i), 100.001f) << i;
  }
}

TEST(Projection, HorizonCuttingPoints) {
  lookUpOrthogonal();
  // Wholly above: vertex, midpoint, vertex for each edge; shared vertices twice.
  const Pts square = {1, 1, 10, -1, 1, 10, -1, -1, 10, 1, -1, 10, 1, 1, 10};
  ASSERT_EQ(bqProjetePoints(square.data(), 5, true), 12);
  const float v = 9.9014754f, m = 9.9503719f;
  const float firstEdge[6] = {v, -v, 0, -m, -v, -v};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(bqPROJSTACK[k], firstEdge[k], 1e-3f) << k;
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(bqPROJSTACK[6 * e + 4], bqPROJSTACK[6 * e + 6]);
    EXPECT_EQ(bqPROJSTACK[6 * e + 5], bqPROJSTACK[6 * e + 7]);
  }

  // Across: the outline starts at the entering cut and closes on it along
  // the horizon circle.
  const Pts wall = {-1, 5, -1, 1, 5, -1, 1, 5, 1, -1, 5, 1, -1, 5, -1};
  ASSERT_EQ(bqProjetePoints(wall.data(), 5, true), 14);
  const float cx = 19.611614f, cy = -98.058068f;
  EXPECT_NEAR(bqPROJSTACK[0], cx, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[1], cy, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[26], cx, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[27], cy, 1e-3f);
  // The leaving cut, then the horizon arc through due south.
  EXPECT_NEAR(bqPROJSTACK[18], -cx, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[19], cy, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[22], 0, 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[23], -100, 1e-3f);
  for (int i = 9; i < 14; ++i) EXPECT_NEAR(radius(i), 100, 1e-3f) << i;
}

// With the shared rim, arcs of the horizon run through the points at whole
// degrees of azimuth, and the points where edges cross the horizon lie on
// the chords between them: two parts of a wall put on the rim only points
// of the whole wall's rim, and the cut between them on the chord there.
TEST(Projection, SharedHorizonRimGoesThroughWholeDegrees) {
  const double kDeg = 3.14159265358979 / 180;
  using Point = std::pair<float, float>;
  // The distinct points of the projected ring that lie on the rim polygon,
  // whose chords run within R (1 - cos 0.5 degree) of the horizon circle.
  auto rimOf = [](int n, float horizon) {
    std::vector<Point> r;
    for (int i = 0; i < n; ++i) {
      const Point q = {bqPROJSTACK[2 * i], bqPROJSTACK[2 * i + 1]};
      if (radius(i) > horizon * std::cos(0.5 * 3.14159265358979 / 180) - 1e-3f &&
          std::find(r.begin(), r.end(), q) == r.end())
        r.push_back(q);
    }
    return r;
  };
  const struct {
    const char* name;
    int code;
    float horizon;  // radius of the horizon's image, ray 100
  } maps[] = {{"isoaire", kProjIsoaire, 100}, {"stereographic", kProjStereographic, 100 / 1.00001f},
              {"equidistant", kProjEquidistant, 100}};
  // A wall 20 wide at 5 from the eye, across the horizon: its ends are
  // 63.43 degrees either side of its foot, due south (-90 degrees in the
  // view, whose y axis points north): 127 whole degrees from -153 to -27
  // lie between. Its parts are cut at x = 1, at -78.69 degrees.
  const Pts whole = {-10, 5, -1, 10, 5, -1, 10, 5, 1, -10, 5, 1, -10, 5, -1};
  const Pts left = {-10, 5, -1, 1, 5, -1, 1, 5, 1, -10, 5, 1, -10, 5, -1};
  const Pts right = {1, 5, -1, 10, 5, -1, 10, 5, 1, 1, 5, 1, 1, 5, -1};
  const double cutAzimuth = -std::atan2(5.0, 1.0) / kDeg;
  for (const auto& m : maps) {
    SCOPED_TRACE(m.name);
    Projection p = spherical(m.code, 0, 0, 0, 0, 0, 1, 100);
    bqInitSpherProjection(&p);
    bqShareHorizonRim(true);
    const std::vector<Point> all = rimOf(bqProjetePoints(whole.data(), 5, true), m.horizon);
    int wholeDegrees = 0;
    for (const Point& q : all) {
      const double az = std::atan2(q.second, q.first) / kDeg;
      const double r = std::hypot(q.first, q.second);
      EXPECT_LE(r, m.horizon + 1e-3) << az;
      if (std::fabs(az - std::round(az)) < 1e-4) {
        ++wholeDegrees;
        EXPECT_NEAR(r, m.horizon, 1e-3) << az;
        EXPECT_GE(az, -153.5);
        EXPECT_LE(az, -26.5);
      }
    }
    EXPECT_EQ(wholeDegrees, 127);
    EXPECT_EQ(all.size(), 127u + 2u) << "the two cuts and the whole degrees between";
    for (const Pts* part : {&left, &right}) {
      for (const Point& q : rimOf(bqProjetePoints(part->data(), 5, true), m.horizon)) {
        const double az = std::atan2(q.second, q.first) / kDeg;
        if (std::fabs(az - cutAzimuth) < 1e-3) {
          // On the chord from -79 to -78 degrees.
          const double chord = m.horizon * std::cos(0.5 * kDeg) / std::cos((az + 78.5) * kDeg);
          EXPECT_NEAR(std::hypot(q.first, q.second), chord, 2e-3);
          continue;
        }
        EXPECT_NE(std::find(all.begin(), all.end(), q), all.end())
            << "a point of a part off the whole wall's rim at " << az << " degrees";
      }
    }
    bqShareHorizonRim(false);
  }
}

// A ring's arcs, projected one after the other, give bit for bit the points
// each edge gives projected alone (each vertex's image is worked out once
// for the two arcs it ends and starts): rings above the horizon, in every
// map, with and without the shared rim, with a repeated vertex and edges
// just above the horizon's plane.
TEST(Projection, RingArcsAreTheEdgesOneByOne) {
  const struct {
    const char* name;
    int code;
    bool sharedRim;
  } views[] = {{"isoaire", kProjIsoaire, false},
               {"isoaire, shared rim", kProjIsoaire, true},
               {"stereographic", kProjStereographic, false},
               {"equidistant, shared rim", kProjEquidistant, true},
               {"orthogonal", kProjOrthogonal, false}};
  const struct {
    const char* name;
    Pts ring;
  } rings[] = {
      {"roof", {1, 1, 10, -1, 1, 10, -1, -1, 10, 1, -1, 10, 1, 1, 10}},
      {"wall aside", {-3, 5, 0.5f, 4, 5, 0.5f, 4, 5, 7, -3, 5, 7, -3, 5, 0.5f}},
      {"repeated vertex", {2, 1, 3, 2, 1, 3, -1, 4, 2, 0.5f, -2, 6, 2, 1, 3}},
      {"low, wide", {-40, 30, 0.02f, 40, 30, 0.02f, 0, 6, 5, -40, 30, 0.02f}},
  };
  for (const auto& v : views) {
    Projection p = spherical(v.code, 0, 0, 0, 0, 0, 1, 100);
    bqInitSpherProjection(&p);
    bqShareHorizonRim(v.sharedRim);
    for (const auto& r : rings) {
      SCOPED_TRACE(std::string(v.name) + ", " + r.name);
      const int count = (int)r.ring.size() / 3;
      Pts edges;
      for (int i = 0; i + 1 < count; ++i) {
        const int n = bqProjetePoints(&r.ring[3 * i], 2, false);
        ASSERT_GE(n, 2) << "edge " << i << " wholly above the horizon";
        edges.insert(edges.end(), bqPROJSTACK, bqPROJSTACK + 2 * n);
      }
      ASSERT_EQ(bqProjetePoints(r.ring.data(), count, true), (int)edges.size() / 2);
      for (size_t k = 0; k < edges.size(); ++k) EXPECT_EQ(bqPROJSTACK[k], edges[k]) << "float " << k;
    }
    bqShareHorizonRim(false);
  }
}

// ---- Buffer limits ----

std::string projectCapturingStderr(const Pts& ring, bool closed, int* result) {
  testing::internal::CaptureStderr();
  *result = bqProjetePoints(ring.data(), (int)ring.size() / 3, closed);
  return testing::internal::GetCapturedStderr();
}

TEST(Projection, LargestFaceIsProjectedWhole) {
  // A face of 4,000 points closes as a ring of 4,001.
  Pts ring;
  for (int i = 0; i <= 4000; ++i) {
    double a = 2 * 3.14159265358979 * (i % 4000) / 4000;
    ring.insert(ring.end(), {(float)std::cos(a), (float)std::sin(a), 10.f});
  }
  lookUpOrthogonal();
  int n = 0;
  std::string err = projectCapturingStderr(ring, true, &n);
  EXPECT_EQ(err, "");
  EXPECT_GE(n, 8000);  // both ends of every edge
  EXPECT_EQ(bqPolyAux2D[4000], 2 * n);
  // The last point closes on the first.
  EXPECT_NEAR(bqPROJSTACK[2 * n - 2], bqPROJSTACK[0], 1e-3f);
  EXPECT_NEAR(bqPROJSTACK[2 * n - 1], bqPROJSTACK[1], 1e-3f);
}

TEST(Projection, LongerPolylineIsRefused) {
  Pts ring;
  for (int i = 0; i < 4002; ++i) ring.insert(ring.end(), {(float)(i % 7), (float)(i % 5), 10.f});
  lookUpOrthogonal();
  bqPolyAux2D[0] = 77;
  int n = -1;
  std::string err = projectCapturingStderr(ring, false, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(bqPolyAux2D[0], 0);
  EXPECT_NE(err.find("\n bqProjetePoints : 4002 points"), std::string::npos) << err;
}

TEST(Projection, OutputStopsAtTheEndOfTheStack) {
  // At the largest zoom, a ring zigzagging between two far directions
  // bends every edge into hundreds of points: far more than the stack holds
  // (and far past what a 16-bit float count can address).
  Pts ring;
  for (int i = 0; i <= 4000; ++i) {
    if (i % 2)
      ring.insert(ring.end(), {0.f, 1.f, 0.2f});
    else
      ring.insert(ring.end(), {1.f, 0.f, 0.2f});
  }
  lookUpOrthogonal(kProjMaxScale);
  int n = 0;
  std::string err = projectCapturingStderr(ring, true, &n);
  EXPECT_EQ(n, kProjStackPoints);
  EXPECT_NE(err.find("\n bqProjetePoints : more than 30000 projected points"), std::string::npos) << err;
  EXPECT_EQ(err.find("more than", err.find("more than") + 1), std::string::npos) << "reported once";
  // The fill counts never exceed the stack and never go back.
  for (int i = 1; i <= 4000; ++i) {
    ASSERT_LE(bqPolyAux2D[i], kProjStackFloats) << i;
    ASSERT_GE(bqPolyAux2D[i], bqPolyAux2D[i - 1]) << i;
  }
  EXPECT_EQ(bqPolyAux2D[4000], kProjStackFloats);

  // The same limit for separate points.
  Pts many;
  for (int i = 0; i < kProjStackPoints + 5; ++i) many.insert(many.end(), {(float)(i % 100), 1.f, 10.f});
  lookUpOrthogonal();
  testing::internal::CaptureStderr();
  EXPECT_EQ(bqProjetePoints_d(many.data(), kProjStackPoints + 5), kProjStackPoints);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\n bqProjetePoints_d : more than"), std::string::npos) << err;
  // A following call starts afresh.
  EXPECT_EQ(bqProjetePoints_d(many.data(), 2), 2);
}

// ---- Ellipse arcs ----

TEST(Projection, EllipsePoints) {
  const double rad = 3.14159265358979 / 180;
  struct {
    const char* name;
    float a0, a1;
    std::vector<int> degrees;  // whole degrees between the exact ends
  } cases[] = {
      {"across 0", 350, 10, {351, 352, 353, 354, 355, 356, 357, 358, 359, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"fractions", 30.5f, 32.5f, {31, 32}},
      {"one degree", 90, 90, {}},
      {"negative start", -3, 2, {358, 359, 0, 1, 2}},
  };
  float out[2 * 400];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int n = bqEllipsePoints(out, 2, 1, 10, 20, c.a0, c.a1);
    ASSERT_EQ(n, (int)c.degrees.size() + 2);
    EXPECT_NEAR(out[0], 10 + 2 * std::cos(c.a0 * rad), 1e-5);
    EXPECT_NEAR(out[1], 20 + std::sin(c.a0 * rad), 1e-5);
    for (size_t k = 0; k < c.degrees.size(); ++k) {
      EXPECT_NEAR(out[2 * k + 2], 10 + 2 * std::cos(c.degrees[k] * rad), 1e-5) << c.degrees[k];
      EXPECT_NEAR(out[2 * k + 3], 20 + std::sin(c.degrees[k] * rad), 1e-5) << c.degrees[k];
    }
    EXPECT_NEAR(out[2 * n - 2], 10 + 2 * std::cos(c.a1 * rad), 1e-5);
    EXPECT_NEAR(out[2 * n - 1], 20 + std::sin(c.a1 * rad), 1e-5);
  }
  // The full horizon circle: both ends and every degree from 1 to 360.
  int n = bqEllipsePoints(out, 100, 100, 0, 0, 0, 360);
  EXPECT_EQ(n, 362);
  EXPECT_NEAR(out[2], 100 * std::cos(rad), 1e-3);
  EXPECT_NEAR(out[3], 100 * std::sin(rad), 1e-3);
  EXPECT_NEAR(out[2 * n - 2], 100, 1e-3f);
  EXPECT_NEAR(out[2 * n - 1], 0, 1e-3f);
}

}  // namespace
