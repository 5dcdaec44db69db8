// Block sums and the lower bounds they give: the sums equal 8x8 sums worked
// here, the bounds never exceed the sums of absolute differences they stand
// for (plain, and against an average with a fixed prediction, whose rounding
// they must allow for), and the SSE2 and portable bits of a run agree with the
// bound taken square by square.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "video/sources/blocksums.h"

namespace {

struct Plane {
  int width, height;
  std::vector<std::vector<uint8_t>> samples;
  std::vector<uint8_t*> rows;
  Plane(int w, int h) : width(w), height(h), samples(h, std::vector<uint8_t>(w)) {
    for (auto& row : samples) rows.push_back(row.data());
  }
};

// Random samples, all 255, or all 0 with 255 in every other column (odd sums
// everywhere against an odd fixed prediction).
Plane makePlane(int kind, int w, int h, std::mt19937& rng) {
  Plane p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      p.samples[y][x] = static_cast<uint8_t>(kind == 0 ? rng() & 255 : kind == 1 ? 255 : (x & 1) * 255);
  return p;
}

int32_t workedSquare(const Plane& p, int row, int col) {
  int32_t s = 0;
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++) s += p.samples[row + r][col + k];
  return s;
}

int32_t workedSad(const Plane& p, int row, int col, const LumMacroblock cur,
                  const LumMacroblock fixed = nullptr) {
  int32_t s = 0;
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 16; k++) {
      int pred = p.samples[row + r][col + k];
      if (fixed) pred = (pred + fixed[r][k] + 1) / 2;
      s += std::abs(pred - cur[r][k]);
    }
  return s;
}

TEST(BlockSums, EverySquareSumsAsWorkedByHand) {
  std::mt19937 rng(11);
  const struct {
    int kind, width, height;
  } cases[] = {{0, 8, 8}, {0, 37, 21}, {1, 64, 48}, {2, 33, 40}, {0, 352, 32}, {0, 15, 9}};
  for (const auto& c : cases) {
    Plane p = makePlane(c.kind, c.width, c.height, rng);
    BlockSums portable, sse2, chosen;
    portable.ComputePortable(p.rows.data(), c.width, c.height);
    sse2.ComputeSse2(p.rows.data(), c.width, c.height);
    chosen.Compute(p.rows.data(), c.width, c.height);
    for (const BlockSums* sums : {&portable, &sse2, &chosen})
      for (int y = 0; y + 8 <= c.height; y++)
        for (int x = 0; x + 8 <= c.width; x++) {
          int32_t want = workedSquare(p, y, x);
          ASSERT_EQ(sums->At(y, x), want) << c.width << "x" << c.height << " at " << y << "," << x;
          ASSERT_EQ(sums->Across().At(y, x), want);
          ASSERT_EQ(sums->Down().At(x, y), want) << c.width << "x" << c.height << " at " << y << "," << x;
        }
  }
  // All 255: each square is 64 x 255, the largest a sum can be. Sums made
  // again for a smaller plane forget the larger one.
  Plane full = makePlane(1, 24, 24, rng);
  BlockSums sums;
  sums.Compute(full.rows.data(), 24, 24);
  EXPECT_EQ(sums.At(16, 16), 16320);
  Plane other = makePlane(2, 16, 10, rng);
  sums.Compute(other.rows.data(), 16, 10);
  EXPECT_EQ(sums.At(2, 8), 4 * 8 * 255);  // four odd columns of eight 255s
  EXPECT_EQ(sums.Down().At(8, 2), 4 * 8 * 255);
}

TEST(BlockSums, QuarterSumsOfAMacroblock) {
  std::mt19937 rng(14);
  for (int trial = 0; trial < 20; trial++) {
    LumMacroblock block;
    int32_t want[4] = {0, 0, 0, 0};
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++) {
        block[r][k] = trial == 0 ? 255 : trial == 1 ? r * 16 + k : static_cast<int32_t>(rng() & 255);
        want[(r / 8) * 2 + k / 8] += block[r][k];
      }
    int32_t portable[4], sse2[4], chosen[4];
    QuarterSumsPortable(block, portable);
    QuarterSumsSse2(block, sse2);
    QuarterSums(block, chosen);
    for (int q = 0; q < 4; q++) {
      ASSERT_EQ(portable[q], want[q]) << "trial " << trial << " quarter " << q;
      ASSERT_EQ(sse2[q], want[q]) << "trial " << trial << " quarter " << q;
      ASSERT_EQ(chosen[q], want[q]);
    }
    if (trial == 1) {
      // Rows 0..7, columns 0..7 of 16r + k: 8 x 16 x 28 + 8 x 28.
      EXPECT_EQ(want[0], 3808);
      EXPECT_EQ(want[3], 3808 + 64 * (8 * 16 + 8));
    }
  }
}

TEST(BlockSums, BoundsNeverExceedTheSums) {
  std::mt19937 rng(12);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int kind = 0; kind < 3; kind++)
    for (int trial = 0; trial < 30; trial++) {
      Plane p = makePlane(kind, 40, 40, rng);
      BlockSums sums;
      sums.Compute(p.rows.data(), 40, 40);
      LumMacroblock cur, fixed;
      for (int r = 0; r < 16; r++)
        for (int k = 0; k < 16; k++) {
          // Macroblocks near the plane (a shifted copy with noise), far from it,
          // and the extremes.
          int near = p.samples[r + 3][k + 5] + byte(rng) % 9 - 4;
          cur[r][k] = trial % 3 == 0 ? byte(rng) : trial % 3 == 1 ? std::min(255, std::max(0, near)) : 255 * (trial & 1);
          fixed[r][k] = trial % 2 ? byte(rng) : 1;
        }
      int32_t quarters[4], fixedQuarters[4];
      QuarterSums(cur, quarters);
      QuarterSums(fixed, fixedQuarters);
      for (int row = 0; row + 16 <= 40; row++)
        for (int col = 0; col + 16 <= 40; col++) {
          ASSERT_LE(QuarterBound(sums, row, col, quarters), workedSad(p, row, col, cur));
          ASSERT_LE(AveragedQuarterBound(sums, row, col, quarters, fixedQuarters),
                    workedSad(p, row, col, cur, fixed));
        }
    }
  // A flat plane against a flat macroblock: the bound is the sum itself.
  Plane flat(16, 16);
  for (auto& row : flat.samples)
    for (auto& v : row) v = 100;
  BlockSums sums;
  sums.Compute(flat.rows.data(), 16, 16);
  LumMacroblock cur, fixed;
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 16; k++) {
      cur[r][k] = 90;
      fixed[r][k] = 81;
    }
  int32_t quarters[4], fixedQuarters[4];
  QuarterSums(cur, quarters);
  QuarterSums(fixed, fixedQuarters);
  EXPECT_EQ(QuarterBound(sums, 0, 0, quarters), 256 * 10);
  // (100 + 81 + 1) / 2 = 91, one above 90 in each sample; the bound allows
  // for every sum rounding up and gives 256 x (90.5 - 90) = 128.
  EXPECT_EQ(workedSad(flat, 0, 0, cur, fixed), 256);
  EXPECT_EQ(AveragedQuarterBound(sums, 0, 0, quarters, fixedQuarters), 128);
}

// Runs along a row read the sums by rows, runs down a column by columns with
// the quarters in that table's order: both give the bound of each square.
TEST(BlockSums, BothPathsMarkTheSquaresWhoseBoundIsBelowTheBest) {
  std::mt19937 rng(13);
  for (int kind = 0; kind < 3; kind++) {
    Plane p = makePlane(kind, 48, 40, rng);
    BlockSums sums;
    sums.Compute(p.rows.data(), 48, 40);
    LumMacroblock cur;
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++) cur[r][k] = kind == 1 ? 0 : static_cast<int32_t>(rng() & 255);
    int32_t quarters[4];
    QuarterSums(cur, quarters);
    const int32_t down[4] = {quarters[0], quarters[2], quarters[1], quarters[3]};
    for (int across = 0; across < 2; across++) {
      const SumTable& table = across ? sums.Across() : sums.Down();
      const int32_t* q = across ? quarters : down;
      int lines = across ? 40 : 48, positions = across ? 48 : 40;
      for (int line = 0; line + 16 <= lines; line += 3)
        for (int pos = 0; pos + 16 <= positions; pos++) {
          auto bound = [&](int k) {
            return across ? QuarterBound(sums, line, pos + k, quarters) : QuarterBound(sums, pos + k, line, quarters);
          };
          int32_t here = bound(0);
          std::vector<int32_t> bests = {0, 1, here, here + 1, 65280, 65281, INT_MAX, -5};
          for (int32_t best : bests)
            for (int count = 0; count <= 8; count++) {
              if (pos + count - 1 + 16 > positions) break;
              unsigned want = 0;
              for (int k = 0; k < count; k++)
                if (bound(k) < best) want |= 1u << k;
              ASSERT_EQ(QuarterBoundsBelowPortable(table, line, pos, count, q, best), want)
                  << across << " line " << line << " pos " << pos << " best " << best << " count " << count;
              ASSERT_EQ(QuarterBoundsBelowSse2(table, line, pos, count, q, best), want)
                  << across << " line " << line << " pos " << pos << " best " << best << " count " << count;
              ASSERT_EQ(QuarterBoundsBelow(table, line, pos, count, q, best), want);
            }
        }
    }
  }
}

}  // namespace
