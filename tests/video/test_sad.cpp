// Sums of absolute differences: the SSE2 and the portable sums (whole, against
// an average with a prediction, subsampled) give the same answer as a sum worked
// here, early exit included, over extreme and random macroblocks, every column
// alignment and bounds that stop at every row.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "video/sources/sad.h"

namespace {

// The sum row by row over rows row0, row0 + step, .. and columns col0,
// col0 + step, .., against the rows averaged with soFar when it is given,
// stopping after the first row whose running sum exceeds the bound.
int32_t expectedSad(const LumMacroblock cur, const std::vector<std::vector<uint8_t>>& ref, int col,
                    int32_t bound, const LumMacroblock soFar = nullptr, int step = 1,
                    int row0 = 0, int col0 = 0) {
  int32_t sum = 0;
  for (int r = row0; r < 16; r += step) {
    for (int k = col0; k < 16; k += step) {
      int pred = ref[r][col + k];
      if (soFar) pred = (pred + soFar[r][k] + 1) / 2;
      int d = pred - cur[r][k];
      sum += d < 0 ? -d : d;
    }
    if (sum > bound) break;
  }
  return sum;
}

struct Pictures {
  LumMacroblock cur, soFar;
  std::vector<std::vector<uint8_t>> ref;
};

Pictures make(int kind, std::mt19937& rng) {
  Pictures p;
  p.ref.assign(16, std::vector<uint8_t>(40));
  std::uniform_int_distribution<int> byte(0, 255);
  for (int r = 0; r < 16; r++) {
    for (int k = 0; k < 16; k++) p.cur[r][k] = kind == 0 ? 0 : kind == 1 ? 255 : byte(rng);
    for (int k = 0; k < 16; k++) p.soFar[r][k] = kind == 0 ? 255 : kind == 1 ? 0 : byte(rng);
    for (int k = 0; k < 40; k++) p.ref[r][k] = kind == 0 ? 255 : kind == 1 ? 0 : byte(rng);
  }
  if (kind == 3)  // the reference equals the macroblock at column 5
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++) p.ref[r][5 + k] = static_cast<uint8_t>(p.cur[r][k]);
  return p;
}

TEST(Sad, BothSumsMatchTheWorkedSum) {
  struct Case {
    const char* what;
    int kind;
  };
  const Case cases[] = {{"macroblock 0, reference 255", 0},
                        {"macroblock 255, reference 0", 1},
                        {"random samples", 2},
                        {"a perfect match at column 5", 3}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    for (int trial = 0; trial < 20; trial++) {
      Pictures p = make(c.kind, rng);
      std::vector<uint8_t*> rows;
      for (auto& row : p.ref) rows.push_back(row.data());
      for (int col = 0; col <= 24; col++) {
        int32_t full = expectedSad(p.cur, p.ref, col, INT_MAX);
        // Bounds that stop at each row, and none.
        std::vector<int32_t> bounds = {INT_MAX, full, full - 1, 0, -1};
        for (int r = 1; r <= 16; r++) bounds.push_back(full * r / 16);
        for (int32_t bound : bounds) {
          int32_t want = expectedSad(p.cur, p.ref, col, bound);
          ASSERT_EQ(MacroblockSadPortable(p.cur, rows.data(), col, bound), want)
              << c.what << " col " << col << " bound " << bound;
          ASSERT_EQ(MacroblockSadSse2(p.cur, rows.data(), col, bound), want)
              << c.what << " col " << col << " bound " << bound;
          ASSERT_EQ(MacroblockSad(p.cur, rows.data(), col, bound), want);
          want = expectedSad(p.cur, p.ref, col, bound, p.soFar);
          ASSERT_EQ(AveragedSadPortable(p.cur, p.soFar, rows.data(), col, bound), want)
              << c.what << " averaged, col " << col << " bound " << bound;
          ASSERT_EQ(AveragedSadSse2(p.cur, p.soFar, rows.data(), col, bound), want)
              << c.what << " averaged, col " << col << " bound " << bound;
          ASSERT_EQ(AveragedSad(p.cur, p.soFar, rows.data(), col, bound), want);
          for (int row0 = 0; row0 < 2; row0++)
            for (int col0 = 0; col0 < 2; col0++) {
              want = expectedSad(p.cur, p.ref, col, bound, nullptr, 2, row0, col0);
              ASSERT_EQ(SubsampledSadPortable(p.cur, rows.data(), col, bound, row0, col0), want)
                  << c.what << " subsampled " << row0 << col0 << ", col " << col;
              ASSERT_EQ(SubsampledSadSse2(p.cur, rows.data(), col, bound, row0, col0), want)
                  << c.what << " subsampled " << row0 << col0 << ", col " << col;
              ASSERT_EQ(SubsampledSad(p.cur, rows.data(), col, bound, row0, col0), want);
            }
        }
      }
    }
  }
  // The extremes have closed forms.
  Pictures p = make(0, rng);
  std::vector<uint8_t*> rows;
  for (auto& row : p.ref) rows.push_back(row.data());
  EXPECT_EQ(MacroblockSadSse2(p.cur, rows.data(), 3, INT_MAX), 255 * 256);
  EXPECT_EQ(MacroblockSadSse2(p.cur, rows.data(), 3, 0), 255 * 16);
  // Against the average of 255 and 255 the sum stays 255 a sample; every
  // other sample of every other row gives a quarter of it.
  EXPECT_EQ(AveragedSadSse2(p.cur, p.soFar, rows.data(), 3, INT_MAX), 255 * 256);
  EXPECT_EQ(SubsampledSadSse2(p.cur, rows.data(), 3, INT_MAX, 1, 1), 255 * 64);
}

// The sums over macroblocks packed by open scopes (the current one alone, with
// the prediction so far, and a third scope that finds no free slot) equal the
// worked sums; once the scopes end, a macroblock changed in place is read anew.
TEST(Sad, PackedScopesGiveTheWorkedSums) {
  std::mt19937 rng(99);
  auto check = [&](Pictures& p, const char* what) {
    std::vector<uint8_t*> rows;
    for (auto& row : p.ref) rows.push_back(row.data());
    for (int col = 0; col <= 24; col += 3) {
      int32_t full = expectedSad(p.cur, p.ref, col, INT_MAX);
      // Bounds that stop at each row (the packed sums check two rows at once
      // and must still stop at the first), and none.
      std::vector<int32_t> bounds = {INT_MAX, full, full - 1, 0, -1};
      for (int r = 1; r <= 16; r++) bounds.push_back(full * r / 16);
      for (int32_t bound : bounds) {
        ASSERT_EQ(MacroblockSad(p.cur, rows.data(), col, bound),
                  expectedSad(p.cur, p.ref, col, bound))
            << what << " col " << col;
        ASSERT_EQ(AveragedSad(p.cur, p.soFar, rows.data(), col, bound),
                  expectedSad(p.cur, p.ref, col, bound, p.soFar))
            << what << " averaged, col " << col;
        for (int row0 = 0; row0 < 2; row0++)
          for (int col0 = 0; col0 < 2; col0++)
            ASSERT_EQ(SubsampledSad(p.cur, rows.data(), col, bound, row0, col0),
                      expectedSad(p.cur, p.ref, col, bound, nullptr, 2, row0, col0))
                << what << " subsampled, col " << col;
      }
    }
  };
  for (int trial = 0; trial < 10; trial++) {
    Pictures p = make(trial % 4, rng);
    {
      SadBytesScope current(p.cur);
      check(p, "current packed");
      {
        SadBytesScope soFar(p.soFar);
        check(p, "both packed");
        Pictures other = make(2, rng);
        SadBytesScope third(other.cur);  // no slot left: read unpacked
        check(other, "third scope");
      }
      check(p, "current packed again");
    }
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++) {
        p.cur[r][k] = 255 - p.cur[r][k];
        p.soFar[r][k] = 255 - p.soFar[r][k];
      }
    check(p, "changed after the scopes");
  }
}

// A run of candidates, along a row or down a column, tried in turn: the index
// of the last improvement and the best sum are those of trying the worked sums
// one after another with the best so far as bound (ties keep the earlier
// candidate), for both paths, packed or not, from no bound and from bounds that
// only some or none of the candidates beat.
TEST(Sad, RunsOfCandidatesTryEachInTurn) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::vector<uint8_t>> ref(40, std::vector<uint8_t>(64));
  LumMacroblock cur;
  for (int trial = 0; trial < 12; trial++) {
    for (auto& row : ref)
      for (auto& v : row) v = static_cast<uint8_t>(trial % 3 == 0 ? byte(rng) / 16 : byte(rng));
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++) cur[r][k] = trial % 3 == 0 ? byte(rng) / 16 : byte(rng);
    if (trial % 4 == 1)  // two equal perfect matches: the first must stay
      for (int r = 0; r < 16; r++)
        for (int k = 0; k < 16; k++) ref[r + 4][k + 6] = ref[r + 4][k + 30] = static_cast<uint8_t>(cur[r][k]);
    std::vector<uint8_t*> rows;
    for (auto& row : ref) rows.push_back(row.data());
    const struct {
      int row, col, rowStep, colStep, count;
    } runs[] = {{4, 0, 0, 3, 12}, {4, 0, 0, 1, 40}, {0, 6, 1, 0, 24}, {2, 9, 2, 0, 11}, {3, 3, 0, 2, 0}};
    for (const auto& run : runs)
      for (int32_t start : {INT_MAX, 3000, 0}) {
        int wantIndex = -1;
        int32_t wantBest = start;
        for (int k = 0; k < run.count; k++) {
          std::vector<std::vector<uint8_t>> at(ref.begin() + run.row + k * run.rowStep,
                                                ref.begin() + run.row + k * run.rowStep + 16);
          int32_t e = expectedSad(cur, at, run.col + k * run.colStep, wantBest);
          if (e < wantBest) {
            wantBest = e;
            wantIndex = k;
          }
        }
        auto check = [&](const char* what) {
          uint8_t* const* first = rows.data() + run.row;
          int32_t best = start;
          ASSERT_EQ(MacroblockSadRunPortable(cur, first, run.col, run.rowStep, run.colStep, run.count, best),
                    wantIndex) << what << " portable, trial " << trial;
          ASSERT_EQ(best, wantBest);
          best = start;
          ASSERT_EQ(MacroblockSadRunSse2(cur, first, run.col, run.rowStep, run.colStep, run.count, best),
                    wantIndex) << what << " SSE2, trial " << trial;
          ASSERT_EQ(best, wantBest);
          best = start;
          ASSERT_EQ(MacroblockSadRun(cur, first, run.col, run.rowStep, run.colStep, run.count, best),
                    wantIndex);
          ASSERT_EQ(best, wantBest);
        };
        check("unpacked");
        SadBytesScope packed(cur);
        check("packed");
        if (trial % 4 == 1 && run.colStep == 3 && start == INT_MAX) {
          EXPECT_EQ(wantIndex, 2);
        }
      }
  }
}

// Sets of candidates anywhere (as a logarithmic pass gathers them), tried in
// turn: the index of the last improvement and the best sum are those of the
// worked sums tried one after another with the best so far as bound, plain
// and averaged, for every path (the AVX2 sets where the processor has AVX2),
// packed or not, with repeated candidates, odd and even counts and equal
// perfect matches (the first must stay).
TEST(Sad, SetsOfCandidatesTryEachInTurn) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::vector<uint8_t>> ref(48, std::vector<uint8_t>(64));
  LumMacroblock cur, soFar;
  for (int trial = 0; trial < 16; trial++) {
    for (auto& row : ref)
      for (auto& v : row) v = static_cast<uint8_t>(trial % 3 == 0 ? byte(rng) / 16 : byte(rng));
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++) {
        cur[r][k] = trial % 3 == 0 ? byte(rng) / 16 : byte(rng);
        soFar[r][k] = byte(rng);
      }
    const int places[][2] = {{3, 7}, {20, 40}, {0, 0}, {32, 48}, {3, 7}, {11, 2}, {27, 33}, {5, 19}, {16, 16}};
    if (trial % 4 == 1)  // equal perfect plain matches at the second and the fifth place
      for (int r = 0; r < 16; r++)
        for (int k = 0; k < 16; k++)
          ref[r + 20][k + 40] = ref[r + 11][k + 2] = static_cast<uint8_t>(cur[r][k]);
    std::vector<uint8_t*> rows;
    for (auto& row : ref) rows.push_back(row.data());
    SadCandidate set[9];
    for (int k = 0; k < 9; k++) set[k] = {rows.data() + places[k][0], places[k][1]};
    for (int count : {0, 1, 2, 5, 8, 9})
      for (int32_t start : {INT_MAX, 2500, 0}) {
        for (int averaged = 0; averaged < 2; averaged++) {
          int wantIndex = -1;
          int32_t wantBest = start;
          for (int k = 0; k < count; k++) {
            std::vector<std::vector<uint8_t>> at(ref.begin() + places[k][0], ref.begin() + places[k][0] + 16);
            int32_t e = expectedSad(cur, at, places[k][1], wantBest, averaged ? soFar : nullptr);
            if (e < wantBest) {
              wantBest = e;
              wantIndex = k;
            }
          }
          auto check = [&](const char* what) {
            typedef int (*PlainSet)(const LumMacroblock, const SadCandidate*, int, int32_t&);
            typedef int (*AveragedSet)(const LumMacroblock, const LumMacroblock, const SadCandidate*, int,
                                       int32_t&);
            const PlainSet plain[] = {MacroblockSadSetPortable, MacroblockSadSetSse2, MacroblockSadSetAvx2,
                                      MacroblockSadSet};
            const AveragedSet mean[] = {AveragedSadSetPortable, AveragedSadSetSse2, AveragedSadSetAvx2,
                                        AveragedSadSet};
            for (int path = 0; path < 4; path++) {
              int32_t best = start;
              int index = averaged ? mean[path](cur, soFar, set, count, best) : plain[path](cur, set, count, best);
              ASSERT_EQ(index, wantIndex) << what << " path " << path << " averaged " << averaged << " trial " << trial;
              ASSERT_EQ(best, wantBest) << what << " path " << path << " averaged " << averaged << " trial " << trial;
            }
          };
          check("unpacked");
          {
            SadBytesScope packed(cur);
            check("current packed");
            SadBytesScope packedSoFar(soFar);
            check("both packed");
          }
          if (trial % 4 == 1 && !averaged && count == 9 && start == INT_MAX) {
            EXPECT_EQ(wantIndex, 1);
            EXPECT_EQ(wantBest, 0);
          }
        }
      }
  }
}

// The sum against the average of two predictions read from planes: both paths,
// packed or not, equal the sum worked here at every bound that stops at a row.
TEST(Sad, AveragedPairsOfPlanesMatchTheWorkedSum) {
  std::mt19937 rng(31);
  for (int kind = 0; kind < 4; kind++) {
    Pictures a = make(kind, rng), b = make(kind == 3 ? 2 : kind, rng);
    std::vector<uint8_t*> rowsA, rowsB;
    for (auto& row : a.ref) rowsA.push_back(row.data());
    for (auto& row : b.ref) rowsB.push_back(row.data());
    for (int colA = 0; colA <= 24; colA += 5)
      for (int colB = 0; colB <= 24; colB += 7) {
        // The second prediction's samples at colB, as a macroblock.
        LumMacroblock second;
        for (int r = 0; r < 16; r++)
          for (int k = 0; k < 16; k++) second[r][k] = b.ref[r][colB + k];
        int32_t full = expectedSad(a.cur, a.ref, colA, INT_MAX, second);
        std::vector<int32_t> bounds = {INT_MAX, full, full - 1, 0, -1};
        for (int r = 1; r <= 16; r++) bounds.push_back(full * r / 16);
        for (int32_t bound : bounds) {
          int32_t want = expectedSad(a.cur, a.ref, colA, bound, second);
          ASSERT_EQ(AveragedPairSadPortable(a.cur, rowsA.data(), colA, rowsB.data(), colB, bound), want)
              << kind << " cols " << colA << "," << colB << " bound " << bound;
          ASSERT_EQ(AveragedPairSadSse2(a.cur, rowsA.data(), colA, rowsB.data(), colB, bound), want)
              << kind << " cols " << colA << "," << colB << " bound " << bound;
          SadBytesScope packed(a.cur);
          ASSERT_EQ(AveragedPairSad(a.cur, rowsA.data(), colA, rowsB.data(), colB, bound), want);
        }
      }
  }
}

}  // namespace
