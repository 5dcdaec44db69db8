// The pixels that fills cover, found on the processor: held to worked
// cases (edges through pixel centres taken once) and, pixel for pixel, to
// what GL fills for random triangles and for the recorded fills of scenes.
#include "model/fill_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "gl_scene_util.h"
#include "model/bsp_subset.h"
#include "model/cover_culling.h"
#include "model/gl_draw_spherical.h"
#include "model/projection.h"

using namespace gl_test;

namespace {

const int N = int(2 * ComputingRay);

int coveredBy(const std::vector<std::vector<float>>& triangles) {
  std::vector<unsigned char> mask(N * N, 0);
  for (const auto& t : triangles) triangleCoverage(t.data(), t.data() + 2, t.data() + 4, ComputingRay, mask.data());
  int count = 0;
  for (unsigned char v : mask) {
    EXPECT_TRUE(v == 0 || v == 255);
    count += v == 255;
  }
  return count;
}

TEST(FillCoverageTest, WorkedCases) {
  // Points relative to the square's centre, whose pixel centres stand on
  // the half pixels.
  struct Case {
    const char* name;
    std::vector<std::vector<float>> triangles;
    int pixels;
  };
  const Case cases[] = {
      {"a 10 x 10 square, its diagonal through ten centres",
       {{-5, -5, 5, -5, 5, 5}, {-5, -5, 5, 5, -5, 5}},
       100},
      {"the square's lower triangle: 45 centres below the diagonal and the diagonal's 10 (its left edge)",
       {{-5, -5, 5, -5, 5, 5}},
       55},
      {"its upper triangle: the 45 above the diagonal (its right edge)", {{-5, -5, 5, 5, -5, 5}}, 45},
      {"the lower one turned the other way round, the same pixels", {{-5, -5, 5, 5, 5, -5}}, 55},
      {"edges along rows of centres: the bottom row in, the top row out", {{-2.5f, -2.5f, 2.5f, -2.5f, 2.5f, 2.5f}, {-2.5f, -2.5f, 2.5f, 2.5f, -2.5f, 2.5f}}, 25},
      {"a level bottom edge and a left edge on centres, both in: 5 + 4 + 3 + 2 + 1",
       {{-2.5f, -2.5f, 2.5f, -2.5f, -2.5f, 2.5f}},
       15},
      {"a level top edge on centres, out, and the diagonal on the right, out: 1 + 2 + 3 + 4",
       {{-2.5f, -2.5f, 2.5f, 2.5f, -2.5f, 2.5f}},
       10},
      {"a flat triangle", {{-5, -5, 0, 0, 5, 5}}, 0},
      {"wholly outside the square", {{150, 150, 160, 150, 150, 170}}, 0},
      {"over the whole square", {{-300, -300, 500, -300, -300, 500}}, N * N},
      {"a speck between centres", {{0.1f, 0.1f, 0.4f, 0.1f, 0.1f, 0.4f}}, 0},
      {"a speck over one centre", {{0.4f, 0.4f, 0.7f, 0.4f, 0.4f, 0.7f}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coveredBy(c.triangles), c.pixels);
  }
}

TEST(FillCoverageTest, TrianglesAroundACentreTakeEachPixelOnce) {
  // A fan of triangles about a pixel centre, their edges through many
  // centres at every slope: the pixels of each add up to those of all.
  const float cx = 0.5f, cy = 0.5f;
  std::vector<std::vector<float>> fan;
  const int sides = 24;
  for (int k = 0; k < sides; ++k) {
    const double a0 = 2 * M_PI * k / sides, a1 = 2 * M_PI * (k + 1) / sides;
    // Ends on whole pixels, so that edges run through many centres.
    const float x0 = std::round(60 * std::cos(a0)) + 0.5f, y0 = std::round(60 * std::sin(a0)) + 0.5f;
    const float x1 = std::round(60 * std::cos(a1)) + 0.5f, y1 = std::round(60 * std::sin(a1)) + 0.5f;
    fan.push_back({cx, cy, x0, y0, x1, y1});
  }
  int apart = 0;
  for (const auto& t : fan) apart += coveredBy({t});
  const int together = coveredBy(fan);
  EXPECT_EQ(apart, together);
  EXPECT_NEAR(together, M_PI * 60 * 60, 0.03 * M_PI * 60 * 60) << "about the disc's area";
}

// Whether the pixel centre (c, r) of the square lies in the triangle by
// the edge rule itself, tried at the centre alone in whole numbers of the
// 1/256 grid: strictly inside every edge, or on a left edge (running down)
// or a level bottom edge (running right).
bool centreIn(const float* t, int c, int r) {
  int64_t x[3], y[3];
  for (int k = 0; k < 3; ++k) {
    x[k] = int64_t(std::nearbyint((t[2 * k] + ComputingRay) * 256));
    y[k] = int64_t(std::nearbyint((t[2 * k + 1] + ComputingRay) * 256));
  }
  const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
  }
  const int64_t px = 256 * int64_t(c) + 128, py = 256 * int64_t(r) + 128;
  for (int k = 0; k < 3; ++k) {
    const int64_t dx = x[(k + 1) % 3] - x[k], dy = y[(k + 1) % 3] - y[k];
    const int64_t side = dx * (py - y[k]) - dy * (px - x[k]);
    if (side < 0 || (side == 0 && !(dy < 0 || (dy == 0 && dx > 0)))) return false;
  }
  return true;
}

TEST(FillCoverageTest, EveryRowsColumnsAreThoseOfTheEdgeRule) {
  // Triangles whose column bounds step row by row with every kind of
  // remainder: slivers steep and shallow, level tops and bottoms, upright
  // sides, two edges bounding the same side of the rows, corners off the
  // square, on centres and between them, sloping edges through centres
  // (where the remainder's carry falls exactly); each in all six orders of its
  // corners. Every pixel as the rule tried at its centre says.
  const std::vector<std::vector<float>> cases = {
      {-40.3f, -60.1f, -39.7f, 70.2f, -39.2f, -61.9f},    // a steep sliver
      {-90.0f, 3.1f, 95.5f, 4.7f, -20.0f, 3.9f},          // a shallow sliver
      {-10.5f, -10.5f, 30.5f, -10.5f, 5.25f, 40.0f},     // a level bottom on centres
      {-10.5f, 40.5f, 30.5f, 40.5f, 5.25f, -20.0f},      // a level top on centres
      {-20.5f, -30.0f, -20.5f, 30.0f, 25.0f, 2.0f},      // an upright side on centres
      {-20.3f, -30.0f, -20.3f, 30.0f, -60.0f, 2.0f},     // an upright side between them
      {-50.0f, -50.0f, 50.0f, -20.0f, 10.0f, 60.0f},      // two edges on the right
      {50.0f, -50.0f, -50.0f, -20.0f, -10.0f, 60.0f},     // two edges on the left
      {-130.0f, -5.0f, 140.0f, 20.0f, 3.0f, 160.0f},      // corners off the square
      {0.1f, 0.1f, 7.3f, 99.9f, 7.4f, 0.2f},              // near upright, many rows
      {-99.9f, -99.9f, 99.9f, 99.8f, 99.9f, 99.9f},      // the diagonal, nearly flat
      {3.0f / 256, 0.5f, 1.0f + 5.0f / 256, 60.5f, -2.0f - 7.0f / 256, 30.5f},  // corners on the grid's steps
      {-20.5f, -30.5f, 19.5f, 9.5f, -0.5f, 49.5f},        // sloping edges through centres
      {20.5f, -30.5f, -19.5f, 9.5f, 0.5f, 49.5f},         // the same the other way round
      {-60.5f, -10.5f, 29.5f, 19.5f, -30.5f, 80.5f},      // through a centre every third column
  };
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  int inside = 0;
  for (size_t k = 0; k < cases.size(); ++k)
    for (const auto& o : orders) {
      SCOPED_TRACE(::testing::Message() << "triangle " << k << " order " << o[0] << o[1] << o[2]);
      const float* t = cases[k].data();
      const float* a = t + 2 * o[0];
      const float* b = t + 2 * o[1];
      const float* c = t + 2 * o[2];
      std::vector<unsigned char> mask(N * N, 0);
      triangleCoverage(a, b, c, ComputingRay, mask.data());
      int differ = 0;
      for (int r = 0; r < N; ++r)
        for (int col = 0; col < N; ++col) {
          const bool in = centreIn(t, col, r);
          inside += in;
          differ += (mask[r * N + col] == 255) != in;
        }
      EXPECT_EQ(differ, 0);
    }
  EXPECT_GT(inside, 6 * 20000) << "the triangles cover pixels enough to try the rows";
}

TEST(FillCoverageTest, PixelsSetAlreadyLeaveTheOthersToTheEdgeRule) {
  // A mask already set in places: bands of rows across the triangles'
  // bottoms and tops, a block over one whole triangle, scattered pixels.
  // Triangles wholly on set pixels, or whose end rows are, are passed over
  // there: the mask must end up as what was set plus every centre the rule
  // puts in a triangle, all the same.
  const std::vector<std::vector<float>> triangles = {
      {-40.3f, -60.1f, -39.7f, 70.2f, -30.2f, -61.9f}, {-20.5f, -30.5f, 19.5f, 9.5f, -0.5f, 49.5f},
      {10.0f, 10.0f, 14.0f, 12.0f, 11.0f, 16.0f},      {-90.0f, 3.1f, 95.5f, 4.7f, -20.0f, 30.9f},
      {-60.5f, -10.5f, 29.5f, 19.5f, -30.5f, 80.5f},   {50.0f, -90.0f, 60.0f, -70.0f, 40.0f, -75.0f}};
  const struct {
    const char* name;
    std::function<bool(int, int)> set;  // column, row
  } masks[] = {
      {"nothing", [](int, int) { return false; }},
      {"the bottom half", [](int, int r) { return r < N / 2; }},
      {"the top half", [](int, int r) { return r >= N / 2; }},
      {"bands of rows", [](int, int r) { return (r / 7) % 2 == 0; }},
      {"every other row", [](int, int r) { return r % 2 == 0; }},
      {"the other rows", [](int, int r) { return r % 2 == 1; }},
      {"a block over one triangle", [](int c, int r) { return c >= 105 && c <= 116 && r >= 105 && r <= 118; }},
      {"a block over the bottom of another", [](int c, int r) { return r < 40 && c > 120; }},
      {"scattered pixels", [](int c, int r) { return (c * 7 + r * 13) % 5 == 0; }},
  };
  ComputedFills fills;
  for (const auto& t : triangles)
    for (int k = 0; k < 3; ++k) {
      fills.triangles.push_back(unsigned(fills.xy.size() / 2));
      fills.xy.push_back(t[2 * k]);
      fills.xy.push_back(t[2 * k + 1]);
    }
  for (const auto& m : masks) {
    SCOPED_TRACE(m.name);
    std::vector<unsigned char> mask(N * N, 0);
    for (int r = 0; r < N; ++r)
      for (int c = 0; c < N; ++c)
        if (m.set(c, r)) mask[r * N + c] = 255;
    fillsCoverage(fills, ComputingRay, mask.data());
    int differ = 0;
    for (int r = 0; r < N; ++r)
      for (int c = 0; c < N; ++c) {
        bool in = m.set(c, r);
        for (const auto& t : triangles) in = in || centreIn(t.data(), c, r);
        differ += (mask[r * N + c] == 255) != in;
      }
    EXPECT_EQ(differ, 0);
  }
}

TEST(FillCoverageTest, ChosenRowsAreThoseOfTheWholeMask) {
  // Random triangles of every size over the square of a direct mask (ray
  // 150): on the rows chosen, the pixels of the whole mask; the others
  // untouched. Rows chosen alone, in runs, at both ends and none at all.
  const float ray = 150;
  const int n = 300;
  unsigned state = 3;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % unsigned(range));
  };
  ComputedFills fills;
  for (int t = 0; t < 120; ++t) {
    // Mostly small triangles about a random place, one in eight reaching
    // past the square.
    const bool large = t % 8 == 0;
    const float cx = float(next(300) - 150), cy = float(next(300) - 150);
    for (int k = 0; k < 3; ++k) {
      const float x = large ? float(next(256 * 500) - 256 * 250) / 256 : cx + float(next(256 * 40) - 256 * 20) / 256;
      const float y = large ? float(next(256 * 500) - 256 * 250) / 256 : cy + float(next(256 * 40) - 256 * 20) / 256;
      fills.triangles.push_back(unsigned(fills.xy.size() / 2));
      fills.xy.push_back(x);
      fills.xy.push_back(y);
    }
  }
  std::vector<unsigned char> whole(n * n, 0);
  fillsCoverage(fills, ray, whole.data());
  std::vector<std::vector<unsigned char>> choices(4, std::vector<unsigned char>(n, 0));
  for (int r = 0; r < n; r += 7) choices[0][r] = 1;
  for (int r = 40; r < 90; ++r) choices[1][r] = 1;
  choices[2][0] = choices[2][n - 1] = choices[2][150] = 1;
  for (const auto& rows : choices) {
    std::vector<unsigned char> mask(n * n, 7);
    fillsCoverageOnRows(fills, ray, rows.data(), mask.data());
    int differ = 0, untouched = 0, chosen = 0;
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        const int i = r * n + c;
        if (rows[r])
          differ += mask[i] != (whole[i] ? 255 : 7);
        else
          untouched += mask[i] == 7;
      }
    for (unsigned char r : rows) chosen += r;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(untouched, (n - chosen) * n);
  }
  int covered = 0;
  for (unsigned char v : whole) covered += v == 255;
  EXPECT_GT(covered, n * n / 10);
  EXPECT_LT(covered, n * n * 9 / 10);
}

// Fills of a square of ray 5 (10 x 10 pixels, pixel (c, r) centred at
// (c - 4.5, r - 4.5)): the rectangle x in [-5, 0], y in [-5, 5] as two
// triangles, its five left columns.
ComputedFills leftHalf() {
  ComputedFills fills;
  fills.xy = {-5, -5, 0, -5, 0, 5, -5, 5};
  fills.triangles = {0, 1, 2, 0, 2, 3};
  return fills;
}

TEST(CoverageMaskTest, BoxesAreCoveredWhenEveryCountedCentreInThemIs) {
  const ComputedFills fills = leftHalf();
  // Rows 0 to 4 counted from column 2 on, rows 5 to 9 not at all.
  std::vector<int> spans(20, 0);
  for (int r = 0; r < 5; ++r) {
    spans[2 * r] = 2;
    spans[2 * r + 1] = 10;
  }
  const double nan = std::nan("");
  const struct {
    const char* name;
    double x0, x1, y0, y1;
    bool all, spanned;  // every pixel counted; the spans counted
  } cases[] = {
      {"the left columns' centres", -4.6, -0.5, -4.6, 4.6, true, true},
      {"up to a tenth and a half short of column 5's centre", -3, 0.35, -1, 1, true, true},
      {"within a tenth of it: held as reaching it", -3, 0.45, -1, 1, false, false},
      {"from just past it: held as reaching it", 0.55, 0.9, -1, 1, false, false},
      {"between columns 5 and 6: no centre", 0.65, 1.35, -1, 1, true, true},
      {"the right columns, rows 5 to 9: not counted in the spans", 1, 4.6, 0.5, 4.6, false, true},
      {"the right columns, rows 0 to 4", 1, 4.6, -4.6, -0.5, false, false},
      {"beyond the square's right edge", 5.2, 9, -9, 9, true, true},
      {"beyond its bottom edge", -9, 9, -20, -5.2, true, true},
      {"the whole square", -100, 100, -100, 100, false, false},
      {"no box at all", nan, 1, -1, 1, false, false},
      {"a box turned inside out", 1, -1, -1, 1, false, false},
  };
  CoverageMask all, spanned;
  all.start(&fills, 5, nullptr);
  spanned.start(&fills, 5, spans.data());
  EXPECT_EQ(all.side(), 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all.coversBox(c.x0, c.x1, c.y0, c.y1), c.all);
    EXPECT_EQ(spanned.coversBox(c.x0, c.x1, c.y0, c.y1), c.spanned);
  }
  // The pixels: the fills' own where counted, covered elsewhere.
  std::vector<unsigned char> mine(100, 0);
  fillsCoverage(fills, 5, mine.data());
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) {
      SCOPED_TRACE(testing::Message() << "pixel " << c << " " << r);
      EXPECT_EQ(all.pixels()[r * 10 + c], c < 5 ? 255 : 0);
      EXPECT_EQ(all.pixels()[r * 10 + c], mine[r * 10 + c]);
      EXPECT_EQ(spanned.pixels()[r * 10 + c], r < 5 && c >= 5 ? 0 : 255);
    }
}

TEST(CoverageMaskTest, DiscSpansHoldTheCentresWithinTheRadius) {
  // A square of ray 5: pixel (c, r) centred at (c - 4.5, r - 4.5).
  const struct {
    double radius;
    int row, lo, hi;
  } cases[] = {
      {5.01, 0, 3, 7},   // y = -4.5: |x| up to 2.2
      {5.01, 4, 0, 10},  // y = -0.5: every centre
      {5.01, 9, 3, 7},   // the top row as the bottom one
      {4.5, 4, 1, 9},    // |x| up to 4.47
      {1, 0, 0, 0},      // none
      {0.71, 4, 4, 6},   // the four centres about the middle, 0.707 out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", row " << c.row);
    const std::vector<int> spans = discSpans(5, c.radius);
    ASSERT_EQ(spans.size(), 20u);
    EXPECT_EQ(spans[2 * c.row], c.lo);
    EXPECT_EQ(spans[2 * c.row + 1], c.hi);
  }
}

// Whether the pixel centre (x, y) lies within `spare` of the sector from
// radius `inner` out between the directions a0 and a0 + span, found from
// the sector's outline: inside it, or near one of its two sides or its
// inner arc.
bool nearSector(double x, double y, double inner, double a0, double span, double spare) {
  const double r = std::hypot(x, y);
  double off = std::atan2(y, x) - a0;
  while (off < 0) off += 2 * M_PI;
  while (off >= 2 * M_PI) off -= 2 * M_PI;
  if (off <= span) return r >= inner - spare;
  for (double a : {a0, a0 + span}) {
    const double ux = std::cos(a), uy = std::sin(a), along = x * ux + y * uy;
    const double d = along >= inner ? std::fabs(x * uy - y * ux) : std::hypot(x - inner * ux, y - inner * uy);
    if (d <= spare) return true;
  }
  return false;
}

TEST(SectorCoverageTest, CoveredSectorsHaveEveryCentreNearThemTaken) {
  // A mask that gains pixels, as a painting front to back does: rings of
  // the rim, then blotches; after each, sectors of every width and depth
  // asked, and each answer held to the pixels themselves. A sector said to
  // be covered must have every centre within the spare taken; and the
  // answers must find covered sectors, far out across many directions.
  const float ray = ComputingRay;
  const double spare = 0.1;
  std::vector<unsigned char> taken(N * N, 0);
  unsigned state = 17;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  struct Stage {
    const char* name;
    std::function<bool(double x, double y)> takes;
  };
  const Stage stages[] = {
      {"beyond the rim", [ray](double x, double y) { return std::hypot(x, y) > ray; }},
      {"the rim's last ten pixels over three quarters of a turn",
       [ray](double x, double y) { return std::hypot(x, y) > ray - 10 && std::atan2(y, x) < M_PI / 2; }},
      {"a blotch within the free quarter",
       [](double x, double y) { return std::hypot(x - 40, y - 70) < 12; }},
      {"the rest of the rim's band", [ray](double x, double y) { return std::hypot(x, y) > ray - 10; }},
      {"a band thirty pixels deep across a sixth of a turn",
       [ray](double x, double y) { return std::hypot(x, y) > ray - 30 && std::fabs(std::atan2(y, x) + 2) < M_PI / 6; }},
  };
  SectorCoverage sectors;
  sectors.start(ray);
  int covered = 0, wide = 0, truly = 0;
  for (const Stage& stage : stages) {
    for (int row = 0; row < N; ++row)
      for (int c = 0; c < N; ++c)
        if (stage.takes(c + 0.5 - ray, row + 0.5 - ray)) taken[row * N + c] = 255;
    for (int k = 0; k < 150; ++k) {
      const double a0 = -M_PI + 2 * M_PI * next(), span = (M_PI / 2) * next() * next();
      const double inner = ray * (0.5 + 0.55 * next());
      SCOPED_TRACE(testing::Message() << stage.name << ": sector from " << a0 << " across " << span << ", from "
                                      << inner << " out");
      const double from[2] = {std::cos(a0), std::sin(a0)}, to[2] = {std::cos(a0 + span), std::sin(a0 + span)};
      bool all = true;
      for (int row = 0; row < N && all; ++row)
        for (int c = 0; c < N && all; ++c)
          if (!taken[row * N + c] && nearSector(c + 0.5 - ray, row + 0.5 - ray, inner, a0, span, spare)) all = false;
      const bool says = sectors.covers(taken.data(), inner, from, to, spare);
      if (says) {
        EXPECT_TRUE(all) << "a pixel near the sector is free";
      }
      truly += all ? 1 : 0;
      covered += says ? 1 : 0;
      wide += says && span > 0.3 ? 1 : 0;
    }
  }
  EXPECT_GT(covered, truly / 2) << "most covered sectors must be found so";
  EXPECT_GT(wide, 0) << "sectors across many directions must be found covered";
  // Near the centre directions crowd: never said to be covered.
  std::vector<unsigned char> full(N * N, 255);
  SectorCoverage fresh;
  fresh.start(ray);
  const double from[2] = {1, 0}, to[2] = {0, 1};
  EXPECT_TRUE(fresh.covers(full.data(), 50, from, to, spare));
  EXPECT_FALSE(fresh.covers(full.data(), 3, from, to, spare));
}

TEST(SectorCoverageTest, RingsAreCoveredFromTheirInnerRadiusOut) {
  // Every centre from radius 80 out taken: a sector is covered when the
  // spare inside its inner arc stays beyond 80, whatever its directions.
  const float ray = ComputingRay;
  std::vector<unsigned char> taken(N * N, 0);
  for (int row = 0; row < N; ++row)
    for (int c = 0; c < N; ++c) taken[row * N + c] = std::hypot(c + 0.5 - ray, row + 0.5 - ray) >= 80 ? 255 : 0;
  const struct {
    double inner, a0, span;
    bool covered;
  } cases[] = {
      {85, 0, 1.4, true},        {80.2, -3, 1.5, true},  {80.05, 2, 0.5, false},
      {79, 0.3, 0.01, false},    {95, -1.2, 0.2, true},  {60, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.inner << " out, from " << c.a0 << " across " << c.span);
    SectorCoverage sectors;
    sectors.start(ray);
    const double from[2] = {std::cos(c.a0), std::sin(c.a0)};
    const double to[2] = {std::cos(c.a0 + c.span), std::sin(c.a0 + c.span)};
    EXPECT_EQ(sectors.covers(taken.data(), c.inner, from, to, 0.1), c.covered);
  }
}

TEST(SectorCoverageTest, SectorsAlongAnEdgeOfTheTakenPixelsAskThePixelsBeyondIt) {
  // Centres from radius 80 out taken between the directions 1 and 2: a
  // sector whose side runs along an edge, inside it or a hair outside, is
  // covered only when no free centre lies within the spare of it (held to
  // the pixels themselves); well inside, it is found covered.
  const float ray = ComputingRay;
  const double spare = 0.1;
  std::vector<unsigned char> taken(N * N, 0);
  for (int row = 0; row < N; ++row)
    for (int c = 0; c < N; ++c) {
      const double x = c + 0.5 - ray, y = row + 0.5 - ray, a = std::atan2(y, x);
      taken[row * N + c] = std::hypot(x, y) >= 80 && a >= 1 && a <= 2 ? 255 : 0;
    }
  const struct {
    double inner, a0, span;
    bool inside;
  } cases[] = {
      {85, 1.05, 0.9, true},       {90, 1.01, 0.98, true},      {85, 0.999, 0.5, false},
      {85, 1.0005, 0.5, false},    {85, 1.5, 0.4995, false},    {85, 1.2, 0.8005, false},
      {95, 0.9995, 1.001, false},  {81, 1.3, 0.2, true},        {80.05, 1.3, 0.2, false},
  };
  int found = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.inner << " out, from " << c.a0 << " across " << c.span);
    bool all = true;
    for (int row = 0; row < N && all; ++row)
      for (int col = 0; col < N && all; ++col)
        if (!taken[row * N + col] && nearSector(col + 0.5 - ray, row + 0.5 - ray, c.inner, c.a0, c.span, spare))
          all = false;
    SectorCoverage sectors;
    sectors.start(ray);
    const double from[2] = {std::cos(c.a0), std::sin(c.a0)};
    const double to[2] = {std::cos(c.a0 + c.span), std::sin(c.a0 + c.span)};
    const bool says = sectors.covers(taken.data(), c.inner, from, to, spare);
    if (says) {
      EXPECT_TRUE(all) << "a free centre lies near the sector";
    }
    if (c.inside) {
      EXPECT_TRUE(says);
    }
    found += !all;
  }
  EXPECT_GT(found, 3) << "sectors a hair outside the edge must reach free centres";
}

TEST(SectorCoverageTest, TrianglesBetweenPointsOfASectorKeepWithinItsDepth) {
  // Triangles whose corners lie anywhere in a narrow sector (from its inner
  // radius out to the rim, between its sides) come no nearer the centre
  // than its depth inside the inner radius: their nearest points, found
  // edge by edge, against the depth, which the chord across the sector's
  // inner corners reaches; a far sector's depth is a small fraction of a
  // pixel. A wide sector's depth is the one the chords of the drawn
  // outlines keep within, which any triangle across it may pass.
  unsigned state = 99;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  // The distance from the centre to the segment from a to b.
  auto nearest = [](const double a[2], const double b[2]) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(-(a[0] * dx + a[1] * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(a[0] + t * dx, a[1] + t * dy);
  };
  const double outer = ComputingRay;
  const struct {
    double inner, middle, angle;  // radius, direction and width in radians
    double most;                  // the depth at most
  } cases[] = {
      {99.2, 0.3, 0.01, 0.01},  {98.5, 2.0, 0.05, 0.05}, {97, -1.2, 0.2, 0.5},  {90, 3.1, 0.6, kCoverChordPixels},
      {60, -2.9, 1.0, kCoverChordPixels}, {20, 0.8, 1.5, kCoverChordPixels}, {40, 1.6, 0.001, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "inner " << c.inner << ", angle " << c.angle);
    const double a0 = c.middle - c.angle / 2, a1 = c.middle + c.angle / 2;
    const double from[2] = {std::cos(a0), std::sin(a0)}, to[2] = {std::cos(a1), std::sin(a1)};
    const double depth = coverSectorDepth(c.inner, from, to);
    EXPECT_GT(depth, 0.0);
    EXPECT_LE(depth, c.most);
    EXPECT_LE(depth, kCoverChordPixels);
    const double i0[2] = {c.inner * from[0], c.inner * from[1]}, i1[2] = {c.inner * to[0], c.inner * to[1]};
    const double chord = c.inner - nearest(i0, i1);
    if (chord >= kCoverChordPixels) {
      EXPECT_EQ(depth, kCoverChordPixels);
      continue;
    }
    EXPECT_NEAR(chord, depth, 1e-5);
    EXPECT_LE(chord, depth);
    double deepest = 0;
    for (int t = 0; t < 3000; ++t) {
      double p[3][2];
      for (auto& q : p) {
        // Corners on the sector's edges often, where triangles reach
        // deepest.
        const double u = next(), w = next();
        const double r = u < 0.3 ? c.inner : c.inner + (outer - c.inner) * next();
        const double a = w < 0.2 ? a0 : w < 0.4 ? a1 : a0 + (a1 - a0) * next();
        q[0] = r * std::cos(a);
        q[1] = r * std::sin(a);
      }
      for (int k = 0; k < 3; ++k) deepest = std::max(deepest, c.inner - nearest(p[k], p[(k + 1) % 3]));
    }
    EXPECT_LE(deepest, depth) << "a triangle reaches deeper";
    EXPECT_GT(deepest, 0.5 * depth) << "the corners drawn must reach near the depth";
  }
}

TEST(CoverageMaskTest, FillsRecordedLaterAreCoveredOnCatchingUp) {
  ComputedFills fills = leftHalf();
  const std::vector<unsigned> second(fills.triangles.begin() + 3, fills.triangles.end());
  fills.triangles.resize(3);  // the lower right triangle alone
  CoverageMask mask;
  mask.start(&fills, 5, nullptr);
  // Pixel (0, 9), at the top left, lies in the other triangle only.
  EXPECT_TRUE(mask.coversBox(-0.6, -0.6, -4.5, -4.5));
  EXPECT_FALSE(mask.coversBox(-4.5, -4.5, 4.5, 4.5));
  // Column 0: its bottom pixel in the lower triangle, the others not; row
  // 5: its two right pixels, the others not.
  EXPECT_TRUE(mask.coversBox(-4.5, -4.5, -4.5, -4.5));
  EXPECT_FALSE(mask.coversBox(-4.5, -4.5, -4.5, 4.5));
  EXPECT_TRUE(mask.coversBox(-1.5, -0.5, 0.5, 0.5));
  EXPECT_FALSE(mask.coversBox(-4.5, -0.5, 0.5, 0.5));
  fills.triangles.insert(fills.triangles.end(), second.begin(), second.end());
  fills.triangles.push_back(0);  // an unfinished triple is left for later
  EXPECT_FALSE(mask.coversBox(-4.5, -4.5, 4.5, 4.5)) << "not before catching up";
  mask.catchUp();
  EXPECT_TRUE(mask.coversBox(-4.6, -0.5, -4.6, 4.6));
  int covered = 0;
  for (int i = 0; i < 100; ++i) covered += mask.pixels()[i] == 255;
  EXPECT_EQ(covered, 50);
}

// The face index GL paints in each pixel of the square, -1 where it paints
// none: the scene's faces drawn in the view, culled or not, the horizon's
// rim shared or not. Empty if the square could not be drawn or read.
std::vector<int> paintedByGl(Groupe* scene, Projection* p, bool cull, bool shareRim) {
  if (glBeginComputingSquareAt(ComputingRay, 20, 30, 1, 1, 1) != N) return {};
  if (shareRim) bqShareHorizonRim(true);
  glDrawFacesIndexed(scene, p, cull);
  if (shareRim) bqShareHorizonRim(false);
  glEndComputingSquares();
  const unsigned char* px = glReadRGBBytes(20, 30, N, N);
  if (!px) return {};
  std::vector<int> index(N * N);
  for (int i = 0; i < N * N; ++i) {
    const unsigned char* c = px + 3 * i;
    index[i] = c[0] == 255 ? -1 : (c[0] << 16 | c[1] << 8 | c[2]);
  }
  return index;
}

class FillCoverageGlTest : public SceneDrawTest {
 protected:
  void SetUp() override {
    SceneDrawTest::SetUp();
    ASSERT_EQ(glInitCalcul(W, H), 1);
  }

  // The red of the square drawn at (x, y) with the fills, as 0 or 255.
  std::vector<unsigned char> drawn(const ComputedFills& fills, int x, int y) {
    EXPECT_EQ(glBeginComputingSquareAt(ComputingRay, x, y, 0, 0, 0), N);
    glColor4f(1, 0, 0, 1);
    glDrawComputedFills(fills);
    glEndComputingSquares();
    const unsigned char* px = glReadRedBytes(x, y, N, N);
    EXPECT_NE(px, nullptr);
    return px ? std::vector<unsigned char>(px, px + N * N) : std::vector<unsigned char>();
  }

  std::vector<unsigned char> computed(const ComputedFills& fills) {
    std::vector<unsigned char> mask(N * N, 0);
    fillsCoverage(fills, ComputingRay, mask.data());
    return mask;
  }

  static int differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) d += a[i] != b[i];
    return d + int(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }
};

TEST_F(FillCoverageGlTest, RandomTrianglesCoverWhatGlFills) {
  // Triangles of every size on GL's grid, many with corners on pixel
  // centres or whole pixels (edges through centres, level and plumb
  // edges), reaching past the square; in squares at two places.
  unsigned state = 11;
  auto next = [&state](int range) {
    state = state * 1664525u + 1013904223u;
    return int((state >> 8) % unsigned(range));
  };
  int checked = 0;
  for (int trial = 0; trial < 120; ++trial) {
    ComputedFills fills;
    const int triangles = 1 + trial % 15;
    for (int t = 0; t < triangles; ++t) {
      const int kind = next(4);
      for (int k = 0; k < 3; ++k) {
        float x, y;
        if (kind == 0) {  // on pixel centres
          x = float(next(300) - 150) + 0.5f;
          y = float(next(300) - 150) + 0.5f;
        } else if (kind == 1) {  // anywhere on the grid
          x = float(next(256 * 300) - 256 * 150) / 256;
          y = float(next(256 * 300) - 256 * 150) / 256;
        } else if (kind == 2) {  // small, near the centre
          x = float(next(256 * 20) - 256 * 10) / 256 + float(next(60) - 30);
          y = float(next(256 * 20) - 256 * 10) / 256 + float(next(60) - 30);
        } else {  // whole and half pixels
          x = float(next(40) - 20) + (next(2) ? 0.5f : 0.0f);
          y = float(next(40) - 20) + (next(2) ? 0.5f : 0.0f);
        }
        fills.triangles.push_back(unsigned(fills.xy.size() / 2));
        fills.xy.push_back(x);
        fills.xy.push_back(y);
      }
    }
    const std::vector<unsigned char> mine = computed(fills);
    for (int at : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", square " << at);
      // Clear of the view's edges by the triangles' reach past the square.
      const int x = 60 + at * 3 * 37, y = 60 + at * 41;
      ASSERT_LE(x + N + 60, W);
      ASSERT_LE(y + N + 60, H);
      EXPECT_EQ(differing(drawn(fills, x, y), mine), 0);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 240);
}

TEST_F(FillCoverageGlTest, RecordedFillsOfScenesCoverWhatGlFills) {
  // A scene's fills as sky opening makes them (hidden faces left out, faces
  // joined outside the rim, the tessellator's rings among them), from
  // several eyes: the same pixels as GL draws of them.
  Scene s = newScene(1600);
  addFace(*s, {-30, 8, 0, 30, 8, 0, 30, 8, 9, -30, 8, 9});
  addFace(*s, {12, -20, 0, 12, 5, 0, 12, 5, 25, 12, -20, 25});
  addFace(*s, {-60, -40, 0, -10, -40, 0, -10, -40, 40, -60, -40, 40});
  addFace(*s, {40, 30, 0, 70, 30, 0, 70, 30, 12, 55, 30, 12, 55, 30, 1, 40, 30, 1});
  Random next(5);
  for (int i = 0; i < 1500; ++i) {
    const float x = -60 + 120 * next(), y = -60 + 120 * next(), z = 3 + 40 * next(), d = 0.5f + 3 * next();
    addFace(*s, {x, y, z, x + d, y + next(), z + next(), x + next(), y + d, z - next()});
  }
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  const float eyes[][3] = {{0, 0, 1.6f}, {5, 3, 1.6f}, {-20, 10, 3}, {50, 25, 1.6f}, {0, 0, 30}};
  const int margin = int(std::ceil((kHorizonJoinRadius - 1) * ComputingRay)) + 2;
  int tessellated = 0;
  for (int code : {kProjIsoaire, kProjStereographic})
    for (const auto& e : eyes) {
      SCOPED_TRACE(testing::Message() << "code " << code << ", eye " << e[0] << " " << e[1] << " " << e[2]);
      Projection p = upView(code, ComputingRay, e[0], e[1], e[2]);
      bqInitSpherProjection(&p);
      ComputedFills fills;
      glRecordFills(&fills, ComputingRay);
      bqJoinHorizonOutside(true);
      glComputeFillCovering(s.get(), nullptr);
      bqJoinHorizonOutside(false);
      glRecordFills(nullptr, ComputingRay);
      ASSERT_FALSE(fills.triangles.empty());
      const std::vector<unsigned char> mine = computed(fills);
      int covered = 0;
      for (unsigned char v : mine) covered += v == 255;
      EXPECT_GT(covered, 500);
      EXPECT_EQ(differing(drawn(fills, margin, margin), mine), 0);
      tessellated += fills.tessellated;
    }
  EXPECT_GT(tessellated, 0) << "rings the tessellator cut must be among the fills";
}

// Random triangles about the origin, from under the ground to well above
// it, and a row of walls 20 units south.
Scene randomFaces() {
  Scene s = newScene(700);
  Random next(9);
  for (int i = 0; i < 300; ++i) {
    const float x = -40 + 80 * next(), y = -40 + 80 * next(), z = -10 + 40 * next(), d = 1 + 6 * next();
    addFace(*s, {x, y, z, x + d, y + next(), z + 2 * next(), x + next(), y + d, z - 2 * next()});
  }
  for (int i = 0; i < 12; ++i) {
    const float x = -30.0f + 5.0f * float(i);
    const float h = 6.0f + float(i);
    addFace(*s, {x, -20, 0, x + 3, -20, 0, x + 3, -20, h, x, -20, h});
  }
  return s;
}

TEST_F(FillCoverageGlTest, IndexFillsCoverWhatGlPaints) {
  // A scene's faces in their index colours, back to front (nearer faces
  // over farther ones), from several eyes looking up and down: each pixel
  // holds the face GL paints there, and no face where GL leaves white.
  Scene s = randomFaces();
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  const float eyes[][4] = {{0, 0, 1.6f, 1}, {5, -12, 3, 1}, {-20, 10, 20, 1}, {0, 0, 1.6f, -1}, {10, 5, 35, -1}};
  for (const auto& e : eyes) {
    SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << (e[3] > 0 ? " up" : " down"));
    Projection p = upView(kProjIsoaire, ComputingRay, e[0], e[1], e[2]);
    p.target[2] = e[2] + e[3];
    p.hidden = 1;
    bqInitSpherProjection(&p);
    ComputedFills fills;
    glRecordFills(&fills, ComputingRay);
    glDrawFacesIndexed(s.get(), &p, true);
    glRecordFills(nullptr, ComputingRay);
    ASSERT_FALSE(fills.triangles.empty());
    std::vector<int> mine(N * N, -1);
    fillsIndexCoverage(fills, ComputingRay, mine.data());
    ASSERT_EQ(glBeginComputingSquareAt(ComputingRay, 20, 30, 1, 1, 1), N);
    glDrawComputedFills(fills);
    glEndComputingSquares();
    const unsigned char* px = glReadRGBBytes(20, 30, N, N);
    ASSERT_NE(px, nullptr);
    int differ = 0, painted = 0;
    std::vector<int> faces(s->nbContours, 0);
    for (int i = 0; i < N * N; ++i) {
      const unsigned char* c = px + 3 * i;
      const int gl = c[0] == 255 ? -1 : (c[0] << 16 | c[1] << 8 | c[2]);
      differ += gl != mine[i];
      if (mine[i] >= 0) {
        ++painted;
        if (mine[i] < s->nbContours) faces[mine[i]] = 1;
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(painted, 500);
    int distinct = 0;
    for (int f : faces) distinct += f;
    EXPECT_GT(distinct, 5) << "several faces must show";
  }
}

TEST_F(FillCoverageGlTest, FacesFrontToBackLeaveWhatGlPaints) {
  // Each pixel's face found front to back, far pieces on taken pixels left
  // out, against GL painting every kept piece back to front; looking up
  // and down in the isoaire map, and up, down and aside in the orthogonal
  // one (comfort's long-wave views, whose image boxes are bounded in any
  // direction), culled and not.
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
    bool fewer;      // pieces are left out
    bool towerSeen;  // a tower's faces show through the gaps
  } cases[] = {
      {"towers behind gabled walls", [] { return gables(false, true); }, {{0, 0, 1.6f}, {0.5f, -0.3f, 1.6f}}, true, false},
      {"towers seen through gaps", [] { return gables(true, true); }, {{0, 0, 1.6f}, {0.3f, -0.2f, 1.6f}}, false, true},
      {"triangles and walls", randomFaces, {{0, 0, 1.6f}, {5, -12, 3}, {-20, 10, 20}}, false, false},
  };
  // Pixels beyond the horizon's circle taken from the start or not: GL
  // paints none of them.
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  struct View {
    int code;
    float direction[3];
  } views[] = {
      {kProjIsoaire, {0, 0, 1}},      {kProjIsoaire, {0, 0, -1}},   {kProjOrthogonal, {0, 0, 1}},
      {kProjOrthogonal, {0, 0, -1}},  {kProjOrthogonal, {1, 0, 0}}, {kProjOrthogonal, {0, -1, 0}},
      {kProjOrthogonal, {-0.6f, 0.8f, 0}},
  };
  for (const Case& c : cases) {
    Scene s = c.scene();
    buildTree(*s);
    ASSERT_TRUE(glCoveringReady(s.get()));
    int fewer = 0, fewerOrthogonal = 0, towerPixels = 0;
    for (const auto& e : c.eyes)
      for (const View& v : views)
        for (bool cull : {true, false})
          for (const int* spans : {static_cast<const int*>(nullptr), disc.data()}) {
            SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]
                                            << (v.code == kProjOrthogonal ? ", orthogonal" : ", isoaire")
                                            << " towards " << v.direction[0] << " " << v.direction[1] << " "
                                            << v.direction[2] << (cull ? ", culled" : "")
                                            << (spans ? ", within the circle" : ""));
            Projection p = upView(v.code, ComputingRay, e[0], e[1], e[2]);
            for (int i = 0; i < 3; ++i) p.target[i] = e[i] + v.direction[i];
            p.hidden = 1;
            bqInitSpherProjection(&p);
            const std::vector<int> painted = paintedByGl(s.get(), &p, cull, false);
            ASSERT_EQ(painted.size(), size_t(N * N));
            bool culled = false;
            size_t pieces = glFacesIndexedOrder(s.get(), &p, cull, &culled).size();
            if (culled) bqShareHorizonRim(false);
            // Looking straight up or down, the culled painting walks the
            // whole tree from the front, not the faces the drawing marks:
            // it projects fewer pieces than every one drawn.
            if (culled && v.code != kProjOrthogonal) pieces = glFacesIndexedOrder(s.get(), &p, false, &culled).size();
            ComputedFills fills;
            std::vector<unsigned char> taken;
            std::vector<int> mine(N * N, 7);
            const int projected = facesIndexCoverage(s.get(), &p, cull, ComputingRay, fills, taken, mine.data(), spans);
            int differ = 0, faces = 0;
            for (int i = 0; i < N * N; ++i) {
              const int gl = painted[i];
              differ += gl != mine[i];
              faces += mine[i] >= 0;
              // The towers' faces alone rise above 14.
              towerPixels += mine[i] >= 0 && mine[i] < s->nbContours && s->contours[mine[i]].box[5] > 30;
            }
            EXPECT_EQ(differ, 0) << "pixels differ from GL's painting";
            EXPECT_GT(faces, 500);
            EXPECT_LE(size_t(projected), pieces);
            fewer += size_t(projected) < pieces;
            fewerOrthogonal += v.code == kProjOrthogonal && size_t(projected) < pieces;
          }
    if (c.fewer) {
      EXPECT_GT(fewer, 0) << c.name << ": pieces on taken pixels must be left out";
      EXPECT_GT(fewerOrthogonal, 0) << c.name << ": in the orthogonal map too";
    }
    if (c.towerSeen) {
      EXPECT_GT(towerPixels, 0) << c.name << ": the towers must show";
    }
  }
}


// The straight views of the front-to-back painting's tests: up and down in
// the three maps that share the rim.
struct StraightView {
  int code;
  float dz;
};
constexpr StraightView kStraightViews[] = {{kProjIsoaire, 1},       {kProjIsoaire, -1},
                                           {kProjStereographic, 1}, {kProjStereographic, -1},
                                           {kProjEquidistant, 1},   {kProjEquidistant, -1}};

// A view from `eye` painted front to back against GL painting every piece
// back to front with the same horizon: the pixels that differ (beyond the
// circle, when `spans` are given, none may be painted), the pixels of
// faces, the pieces the tree holds and those projected.
struct PaintedAgainstGl {
  int differ = 0, faces = 0, projected = 0;
  size_t pieces = 0;
};
PaintedAgainstGl paintAgainstGl(Groupe* s, const float* eye, StraightView v, const int* spans) {
  PaintedAgainstGl r;
  Projection p = upView(v.code, ComputingRay, eye[0], eye[1], eye[2]);
  p.target[2] = eye[2] + v.dz;
  p.hidden = 1;
  bqInitSpherProjection(&p);
  const std::vector<int> painted = paintedByGl(s, &p, false, true);
  if (painted.size() != size_t(N * N)) {
    ADD_FAILURE() << "GL's painting was not read back";
    r.differ = N * N;
    return r;
  }
  bool culled = false;
  r.pieces = glFacesIndexedOrder(s, &p, false, &culled).size();
  ComputedFills fills;
  std::vector<unsigned char> taken;
  std::vector<int> mine(N * N, 7);
  r.projected = facesIndexCoverage(s, &p, true, ComputingRay, fills, taken, mine.data(), spans);
  for (int i = 0; i < N * N; ++i) {
    const double x = i % N + 0.5 - ComputingRay, y = i / N + 0.5 - ComputingRay;
    const bool outside = spans && std::hypot(x, y) > ComputingRay + kImageBeyondHorizon;
    r.differ += outside ? mine[i] != -1 : painted[i] != mine[i];
    r.faces += mine[i] >= 0;
  }
  return r;
}

TEST_F(FillCoverageGlTest, CityFromTheStreetsPaintsAsDrawingEveryFace) {
  // Each pixel's face found front to back, the tree's far subtrees and runs
  // of pieces passed over on taken pixels, against GL painting every piece
  // back to front with the same horizon: looking straight up and down in
  // the three maps that share the rim, from a crossing, mid-street, the
  // city's edge and above most roofs. From the streets, far fewer pieces
  // are projected than the tree holds.
  Scene s = blockCity(12, 4242);
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  const float eyes[][3] = {{246, 246, 1.5f}, {225, 120, 1.6f}, {120, 393, 1.5f}, {500, 36, 3}, {250, 250, 30}};
  for (const auto& e : eyes)
    for (const StraightView& v : kStraightViews)
      for (const int* spans : {static_cast<const int*>(nullptr), disc.data()}) {
        SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << ", map " << v.code
                                        << (v.dz > 0 ? " up" : " down") << (spans ? ", within the circle" : ""));
        const PaintedAgainstGl r = paintAgainstGl(s.get(), e, v, spans);
        EXPECT_EQ(r.differ, 0) << "pixels differ from GL's painting of every piece";
        EXPECT_GT(r.faces, 1000);
        EXPECT_LE(size_t(r.projected), r.pieces);
        // From the streets, the pixels outside the circle taken from the
        // start: the far pieces, on the band the near walls take, are left
        // out.
        if (spans && e[2] < 5) {
          EXPECT_LT(size_t(r.projected) * 3, r.pieces) << "most pieces must be left out";
        }
      }
}

// Two rows of box buildings along a long street, 30-unit blocks and
// 12-unit cross streets, 6 to 40 high: looking along the street, its far
// walls stand in thin bands along the rim, under a pixel wide, each within
// a few degrees of azimuth.
Scene longStreet(int blocks) {
  Scene s = newScene(10 * blocks + 8);
  Random next(77);
  for (int i = 0; i < blocks; ++i)
    for (float y0 : {-42.0f, 12.0f}) {
      const float x0 = 42.0f * float(i), y1 = y0 + 30, x1 = x0 + 30 - 4 * next(), h = 6 + 34 * next();
      addBlockBuilding(*s, x0, y0, x1, y1, h);
    }
  return s;
}

TEST_F(FillCoverageGlTest, FarWallsAlongAStreetPaintAsDrawingEveryFace) {
  // Looking straight up and down from a long street and a crossing, in the
  // three maps that share the rim: each pixel's face found front to back,
  // far walls whose narrow sectors lie on taken pixels passed over, against
  // GL painting every piece back to front with the same horizon.
  Scene s = longStreet(40);
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  const float eyes[][3] = {{20, 6, 1.6f}, {400, 3, 1.6f}, {850, 9, 1.5f}, {1650, 6, 1.6f}, {853, 0, 1.6f}};
  size_t upPieces = 0, downPieces = 0, upProjected = 0, downProjected = 0;
  for (const auto& e : eyes)
    for (const StraightView& v : kStraightViews) {
      SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << ", map " << v.code
                                      << (v.dz > 0 ? " up" : " down"));
      const PaintedAgainstGl r = paintAgainstGl(s.get(), e, v, disc.data());
      EXPECT_EQ(r.differ, 0) << "pixels differ from GL's painting of every piece";
      EXPECT_GT(r.faces, 300);
      EXPECT_LE(size_t(r.projected), r.pieces);
      (v.dz > 0 ? upPieces : downPieces) += r.pieces;
      (v.dz > 0 ? upProjected : downProjected) += size_t(r.projected);
    }
  // Looking down, only the walls' feet show, in bands along the rim: the
  // far walls, hidden in the bands the nearer ones took, are left out
  // unprojected though their bands are less than a pixel wide.
  EXPECT_LT(downProjected * 3, downPieces) << "most pieces must be left out looking down";
  EXPECT_LT(upProjected * 2, upPieces) << "most pieces must be left out looking up";
}

TEST_F(FillCoverageGlTest, WholeFacesTheMaskFilledPaintAsProjectedAgain) {
  // Visibility's two walks of a view: the selected faces' mask, then each
  // pixel's face. Whole faces the mask's walk filled are painted from its
  // fills: each pixel must hold what painting them from their own
  // projection leaves, and what GL paints drawing every piece back to
  // front. Every face selected, the roofs alone, and the walls alone;
  // looking up and down, in the three maps, from the streets and above the
  // roofs.
  Scene s = blockCity(12, 4242);
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  const int faceCount = s->nbContours;
  const struct {
    const char* name;
    std::function<bool(int)> selected;
  } selections[] = {{"every face", [](int) { return true; }},
                    {"the roofs", [](int k) { return k % 5 == 4; }},
                    {"the walls", [](int k) { return k % 5 != 4; }}};
  const float eyes[][3] = {{246, 246, 1.5f}, {120, 393, 1.5f}, {250, 250, 30}};
  const struct {
    int code;
    float dz;
  } views[] = {{kProjIsoaire, 1}, {kProjIsoaire, -1}, {kProjStereographic, 1}, {kProjEquidistant, -1}};
  int reusedPixels = 0;
  for (const auto& sel : selections) {
    for (int k = 0; k < faceCount; ++k) s->contours[k].selected = sel.selected(k) ? 1 : 0;
    for (const auto& e : eyes)
      for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << sel.name << ", eye " << e[0] << " " << e[1] << " " << e[2] << ", map "
                                        << v.code << (v.dz > 0 ? " up" : " down"));
        Projection p = upView(v.code, ComputingRay, e[0], e[1], e[2]);
        p.target[2] = e[2] + v.dz;
        p.hidden = 1;
        bqInitSpherProjection(&p);
        const std::vector<int> painted = paintedByGl(s.get(), &p, false, true);
        ASSERT_EQ(painted.size(), size_t(N * N));
        // The mask's walk as visibility makes it, its fills recorded.
        ComputedFills maskFills;
        CoverageMask mask;
        glRecordFills(&maskFills, ComputingRay);
        mask.start(&maskFills, ComputingRay, disc.data());
        glComputeFillCovering(s.get(), [](const Contour& f) { return f.selected != 0; }, true, false, nullptr,
                              &mask);
        glRecordFills(nullptr, ComputingRay);
        mask.catchUp();
        ComputedFills fills;
        std::vector<unsigned char> taken;
        std::vector<int> reused(N * N, 7), own(N * N, 7);
        facesIndexCoverage(s.get(), &p, true, ComputingRay, fills, taken, reused.data(), disc.data(), &mask);
        facesIndexCoverage(s.get(), &p, true, ComputingRay, fills, taken, own.data(), disc.data());
        int differ = 0, differGl = 0, faces = 0;
        for (int i = 0; i < N * N; ++i) {
          const int gl = painted[i];
          const double x = i % N + 0.5 - ComputingRay, y = i / N + 0.5 - ComputingRay;
          const bool outside = std::hypot(x, y) > ComputingRay + kImageBeyondHorizon;
          differ += reused[i] != own[i];
          differGl += outside ? reused[i] != -1 : reused[i] != gl;
          faces += reused[i] >= 0;
          if (reused[i] >= 0) {
            const CoverageMask::FaceFills kept = mask.filledFace(reused[i]);
            reusedPixels += kept.kept && kept.last > kept.first;
          }
        }
        EXPECT_EQ(differ, 0) << "pixels differ from painting every face from its own projection";
        EXPECT_EQ(differGl, 0) << "pixels differ from GL's painting of every piece";
        EXPECT_GT(faces, 500);
      }
  }
  for (int k = 0; k < faceCount; ++k) s->contours[k].selected = 0;
  EXPECT_GT(reusedPixels, 100000) << "faces the mask filled must be painted from its fills";
}

}  // namespace

namespace {


}  // namespace

TEST_F(FillCoverageGlTest, FacesNearestFirstFromTheTreeLeaveWhatGlPaints) {
  // Comfort's long-wave views take the pieces front to back straight from
  // the tree, passing by subtrees behind the view or on taken pixels: each
  // pixel must hold the face GL paints there drawing every piece back to
  // front, looking up, down and aside in the orthogonal map (and in the
  // isoaire map, where the hidden faces are left out first instead).
  struct Case {
    const char* name;
    std::function<Scene()> scene;
    std::vector<std::vector<float>> eyes;
    bool fewer;  // most pieces are left out in some view
  } cases[] = {
      {"towers behind gabled walls", [] { return gables(false, true); }, {{0, 0, 1.6f}, {0.5f, -0.3f, 1.6f}}, true},
      {"towers seen through gaps", [] { return gables(true, true); }, {{0, 0, 1.6f}, {0.3f, -0.2f, 1.6f}}, false},
      {"triangles and walls", randomFaces, {{0, 0, 1.6f}, {5, -12, 3}, {-20, 10, 20}}, false},
      {"street of blocks", [] { return blockCity(8, 77); },
       {{36, 36, 1.6f}, {162, 5, 0.02f}, {120, 77, 1.6f}, {-20, 150, 1.6f}, {200, 200, 50}}, true},
  };
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  struct View {
    int code;
    float direction[3];
  } views[] = {
      {kProjOrthogonal, {0, 0, 1}}, {kProjOrthogonal, {0, 0, -1}},        {kProjOrthogonal, {1, 0, 0}},
      {kProjOrthogonal, {0, -1, 0}}, {kProjOrthogonal, {-0.6f, 0.8f, 0}}, {kProjIsoaire, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    Scene s = c.scene();
    buildTree(*s);
    ASSERT_TRUE(glCoveringReady(s.get()));
    int fewer = 0;
    for (const auto& e : c.eyes)
      for (const View& v : views)
        for (const int* spans : {static_cast<const int*>(nullptr), disc.data()}) {
          SCOPED_TRACE(testing::Message() << c.name << ", eye " << e[0] << " " << e[1] << " " << e[2]
                                          << (v.code == kProjOrthogonal ? ", orthogonal" : ", isoaire")
                                          << " towards " << v.direction[0] << " " << v.direction[1] << " "
                                          << v.direction[2] << (spans ? ", within the circle" : ""));
          Projection p = upView(v.code, ComputingRay, e[0], e[1], e[2]);
          for (int i = 0; i < 3; ++i) p.target[i] = e[i] + v.direction[i];
          p.hidden = 1;
          bqInitSpherProjection(&p);
          // Outside the orthogonal map, as GL paints the culled drawing (its
          // horizon shared).
          const bool cull = v.code != kProjOrthogonal;
          const std::vector<int> painted = paintedByGl(s.get(), &p, cull, false);
          ASSERT_EQ(painted.size(), size_t(N * N));
          // Looking up in the isoaire map the tree is walked from the front
          // too, never taking more pieces than drawing them all.
          bool culled = false;
          const size_t pieces = glFacesIndexedOrder(s.get(), &p, false, &culled).size();
          ComputedFills fills;
          std::vector<unsigned char> taken;
          std::vector<int> mine(N * N, 7);
          const int projected =
              facesIndexCoverageNearestFirst(s.get(), &p, ComputingRay, fills, taken, mine.data(), spans);
          int differ = 0, faces = 0;
          for (int i = 0; i < N * N; ++i) {
            const int gl = painted[i];
            differ += gl != mine[i];
            faces += mine[i] >= 0;
          }
          EXPECT_EQ(differ, 0) << "pixels differ from GL's painting";
          EXPECT_LE(size_t(projected), pieces);
          fewer += faces > 0 && size_t(projected) < pieces / 2;
        }
    if (c.fewer) {
      EXPECT_GT(fewer, 0) << c.name << ": pieces on taken pixels must be left out";
    }
  }
}

namespace {

// What the painting from the tree did before looking up had sectors of its
// own: a subtree or piece is passed over only behind the view or when every
// pixel centre of its image box (a tenth of a pixel to spare) is taken.
// Pieces are painted over the free pixels from their own fills.
class BoxOnlyPainting : public bspFrontToBack {
 public:
  BoxOnlyPainting(std::vector<unsigned char>& taken, std::vector<int>& index) : taken_(taken), index_(index) {}
  int projected = 0;
  bool hidden(const float* box) override {
    double image[4];
    if (glBoxBehindView(box)) return true;
    if (!glCoverImageBox(box, image)) return false;
    const double shift = ComputingRay - 0.5;
    const int c0 = std::max(0, int(std::ceil(image[0] - 0.1 + shift)));
    const int c1 = std::min(N - 1, int(std::floor(image[1] + 0.1 + shift)));
    const int r0 = std::max(0, int(std::ceil(image[2] - 0.1 + shift)));
    const int r1 = std::min(N - 1, int(std::floor(image[3] + 0.1 + shift)));
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c)
        if (!taken_[size_t(r) * N + c]) return false;
    return true;
  }
  void piece(bspFace* piece, int) override {
    const Contour* face = piece->source ? piece->source : static_cast<const Contour*>(piece);
    if (hidden(face->box)) return;
    ++projected;
    ComputedFills fills;
    glRecordFills(&fills, ComputingRay);
    glFillFaceIndexed(piece);
    glRecordFills(nullptr, ComputingRay);
    std::vector<int> own(N * N, -2);
    fillsIndexCoverage(fills, ComputingRay, own.data());
    for (int i = 0; i < N * N; ++i)
      if (own[i] != -2 && !taken_[i]) {
        taken_[i] = 255;
        index_[i] = own[i];
      }
  }

 private:
  std::vector<unsigned char>& taken_;
  std::vector<int>& index_;
};

}  // namespace

TEST_F(FillCoverageGlTest, LookingUpInTheOrthogonalMapSectorsBoundEachFacesImage) {
  // Only a view straight up in the orthogonal map gets its sectors readied
  // (and no sector is given in it after another view's walk).
  struct View {
    const char* name;
    int code;
    float direction[3];
    bool up;
  } views[] = {
      {"orthogonal, up", kProjOrthogonal, {0, 0, 1}, true},
      {"orthogonal, down", kProjOrthogonal, {0, 0, -1}, false},
      {"orthogonal, aside", kProjOrthogonal, {1, 0, 0}, false},
      {"orthogonal, tilted", kProjOrthogonal, {0.1f, 0, 1}, false},
      {"isoaire, up", kProjIsoaire, {0, 0, 1}, false},
  };
  Scene s = blockCity(6, 77);
  const float box[6] = {100, 100, 0, 110, 104, 20};
  double image[4], inner, from[2], to[2];
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    Projection p = upView(v.code, ComputingRay, 36, 36, 1.6f);
    for (int i = 0; i < 3; ++i) p.target[i] = p.pv[i] + v.direction[i];
    bqInitSpherProjection(&p);
    EXPECT_EQ(glCoverOrthogonalUpView(), v.up);
    EXPECT_EQ(glCoverImageSector(box, image, &inner, from, to), v.up);
  }
  Projection iso = upView(kProjIsoaire, ComputingRay, 36, 36, 1.6f);
  bqInitSpherProjection(&iso);
  ASSERT_TRUE(glCoverSectorView());
  Projection up = upView(kProjOrthogonal, ComputingRay, 36, 36, 1.6f);
  bqInitSpherProjection(&up);
  EXPECT_FALSE(glCoverImageSector(box, image, &inner, from, to)) << "a sector from the isoaire view's eye";

  // Every point each face's fills are made of lies in its sector, its
  // horizon arcs' points on the rim included: from a street, from a roof's
  // height and from just over the ground, as comfort's points stand.
  const std::vector<std::vector<float>> eyes = {{36, 36, 1.62f}, {120, 77, 0.02f}, {162, 5, 30}, {-20, 150, 1.6f}};
  int bounded = 0, rimPoints = 0;
  for (const auto& e : eyes) {
    Projection p = upView(kProjOrthogonal, ComputingRay, e[0], e[1], e[2]);
    p.hidden = 1;
    bqInitSpherProjection(&p);
    ASSERT_TRUE(glCoverOrthogonalUpView());
    for (int i = 0; i < s->nbContours; ++i) {
      Contour& f = s->contours[i];
      if (!glCoverImageSector(f.box, image, &inner, from, to)) continue;
      ComputedFills fills;
      glRecordFills(&fills, ComputingRay);
      glFillFaceIndexed(&f);
      glRecordFills(nullptr, ComputingRay);
      if (fills.xy.empty()) continue;
      ++bounded;
      for (size_t k = 0; k + 1 < fills.xy.size(); k += 2) {
        const double x = fills.xy[k], y = fills.xy[k + 1], r = std::hypot(x, y);
        SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2] << ", face " << i
                                        << ", point " << x << " " << y);
        rimPoints += r > ComputingRay - 0.01;
        // Points are snapped to GL's grid (under 1/500 of a pixel); those
        // the tessellator puts inside the outline are means of its points,
        // no nearer the centre than the chord between the sector's inner
        // corners.
        EXPECT_GE(r, inner * std::sqrt((1 + from[0] * to[0] + from[1] * to[1]) / 2) - 0.01);
        EXPECT_LE(r, ComputingRay + kImageBeyondHorizon);
        EXPECT_GE(from[0] * y - from[1] * x, -0.01) << "clockwise of the sector";
        EXPECT_GE(x * to[1] - y * to[0], -0.01) << "counter-clockwise of the sector";
        EXPECT_TRUE(x >= image[0] - 0.01 && x <= image[1] + 0.01 && y >= image[2] - 0.01 && y <= image[3] + 0.01)
            << "outside its box";
      }
    }
  }
  EXPECT_GT(bounded, 200);
  EXPECT_GT(rimPoints, 100) << "faces across the eye's height must be bounded with their arcs";
}

TEST_F(FillCoverageGlTest, LookingUpFarSubtreesOnTakenSectorsAreLeftOut) {
  // From the streets of a city looking straight up in the orthogonal map
  // (comfort's long-wave view up), the city's far blocks stand along the
  // rim, where the box of their arc takes in the open sky above the
  // street: the painting from the tree passes them over by their sectors
  // too, and must leave each pixel as GL paints every piece back to front
  // and as the painting that asks their boxes alone does, projecting fewer
  // pieces than it.
  Scene s = blockCity(16, 77);
  buildTree(*s);
  ASSERT_TRUE(glCoveringReady(s.get()));
  const std::vector<int> disc = discSpans(ComputingRay, ComputingRay + kImageBeyondHorizon);
  // In the streets (down their middle, where the far walls on both sides
  // close in on the open horizon, and off it), at crossings, just over the
  // ground, on a roof's height and outside the city.
  const std::vector<std::vector<float>> eyes = {
      {36, 36, 1.62f},  {246, 120, 1.62f}, {162, 5, 0.02f}, {120, 77, 1.6f},   {400, 411, 1.62f},
      {-20, 150, 1.6f}, {333, 36, 0.02f},  {36, 290, 1.62f}, {204, 204, 30.0f}, {640, 300, 1.62f}};
  int projectedByBoxes = 0, projectedBySectors = 0, fewerViews = 0;
  for (const auto& e : eyes)
    for (const int* spans : {static_cast<const int*>(nullptr), disc.data()}) {
      SCOPED_TRACE(testing::Message() << "eye " << e[0] << " " << e[1] << " " << e[2]
                                      << (spans ? ", within the circle" : ""));
      Projection p = upView(kProjOrthogonal, ComputingRay, e[0], e[1], e[2]);
      p.hidden = 1;
      bqInitSpherProjection(&p);
      const std::vector<int> painted = paintedByGl(s.get(), &p, false, false);
      ASSERT_EQ(painted.size(), size_t(N * N));
      ComputedFills fills;
      std::vector<unsigned char> taken;
      std::vector<int> mine(N * N, 7);
      const int projected =
          facesIndexCoverageNearestFirst(s.get(), &p, ComputingRay, fills, taken, mine.data(), spans);
      // The plain walk, from the same taken pixels at the start.
      std::vector<unsigned char> boxTaken(N * N, spans ? 255 : 0);
      if (spans)
        for (int row = 0; row < N; ++row)
          for (int c = spans[2 * row]; c < spans[2 * row + 1]; ++c) boxTaken[size_t(row) * N + c] = 0;
      std::vector<int> byBoxes(N * N, -1);
      BoxOnlyPainting plain(boxTaken, byBoxes);
      bqInitSpherProjection(&p);
      bspTraverseFrontToBack(s.get(), p.pv, plain);
      int differGl = 0, differBoxes = 0, faces = 0;
      for (int i = 0; i < N * N; ++i) {
        differGl += painted[i] != mine[i];
        differBoxes += byBoxes[i] != mine[i];
        faces += mine[i] >= 0;
      }
      EXPECT_EQ(differGl, 0) << "pixels differ from GL's painting";
      EXPECT_EQ(differBoxes, 0) << "pixels differ from the painting by boxes alone";
      EXPECT_GT(faces, 200);
      EXPECT_LE(projected, plain.projected);
      projectedByBoxes += plain.projected;
      projectedBySectors += projected;
      fewerViews += projected < plain.projected;
    }
  EXPECT_GT(fewerViews, 0) << "no subtree or piece was left out by its sector";
  EXPECT_LT(projectedBySectors, projectedByBoxes);
}
