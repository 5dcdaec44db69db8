// Block arithmetic, motion searches and the P coder's decisions on small frames
// built here: predictions against averages computed by hand, searches against
// matches planted at known vectors, and the motion codes against the decoding
// rule of the stream syntax.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/bit_reader.h"
#include "tests/video/stream_check.h"
#include "video/mpeg_encoder.h"
#include "video/sources/block.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/param.h"
#include "video/sources/pframe.h"
#include "video/sources/psearch.h"
#include "video/sources/sad.h"
#include "video/sources/tune.h"

using namespace video_test;

namespace {

// A 64 x 64 reference frame of random samples with its half-pixel planes.
class Motion : public testing::Test {
 protected:
  void SetUp() override {
    Fsize_x = 64;
    Fsize_y = 64;
    referenceFrame = ORIGINAL_FRAME;
    Frame_Init(3);
    ref_ = Frame_New(0, 'i');
    Frame_AllocYCC(ref_);
    std::mt19937 rng(3);
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++) ref_->origY[y][x] = static_cast<uint8_t>(rng() & 255);
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) ref_->origCb[y][x] = ref_->origCr[y][x] = static_cast<uint8_t>(rng() & 255);
    ComputeHalfPixelData(ref_);
  }
  void TearDown() override {
    Frame_Exit();
    ResetParamSettings();
    SetFCodesForTest(1);
    Fsize_Reset();
  }
  static void SetFCodesForTest(int f) { fCodeP = f; }
  int R(int y, int x) const { return ref_->origY[y][x]; }
  // The prediction of a vector worked from the reference samples.
  int predicted(int by, int bx, int my, int mx, int r, int c) const {
    int y2 = 2 * (8 * by + r) + my, x2 = 2 * (8 * bx + c) + mx;  // half-sample position
    int y0 = y2 >> 1, x0 = x2 >> 1;                               // floor
    bool yh = y2 & 1, xh = x2 & 1;
    if (yh && xh) return (R(y0, x0) + R(y0, x0 + 1) + R(y0 + 1, x0) + R(y0 + 1, x0 + 1) + 2) >> 2;
    if (xh) return (R(y0, x0) + R(y0, x0 + 1) + 1) >> 1;
    if (yh) return (R(y0, x0) + R(y0 + 1, x0) + 1) >> 1;
    return R(y0, x0);
  }
  // A current macroblock that the vector (my, mx) predicts exactly.
  void plant(int by, int bx, int my, int mx, LumMacroblock cur) {
    ComputeMotionLumBlock(ref_, by, bx, my, mx, cur);
  }
  EncoderFrame* ref_ = nullptr;
};

TEST_F(Motion, PredictionsReadTheRightHalfPixelPlaneAtTheRightPlace) {
  struct Case {
    int by, bx, my, mx;
  };
  const Case cases[] = {{2, 2, -1, -1}, {2, 2, 3, 0}, {2, 2, 0, 0},   {2, 2, -3, 5},
                        {0, 0, 1, 1},   {4, 4, -7, -2}, {2, 4, 6, -9}, {6, 6, 0, 0}, {6, 6, -1, -1}};
  for (const Case& c : cases) {
    LumMacroblock lum;
    ComputeMotionLumBlock(ref_, c.by, c.bx, c.my, c.mx, lum);
    for (int r = 0; r < 16; r++)
      for (int k = 0; k < 16; k++)
        ASSERT_EQ(lum[r][k], predicted(c.by, c.bx, c.my, c.mx, r, k))
            << c.my << "," << c.mx << " at " << r << "," << k;
    // The on-the-fly interpolation of an 8x8 block gives the same samples.
    for (int q = 0; q < 4; q++) {
      Block b;
      ComputeMotionBlock(ref_->origY, c.by + q / 2, c.bx + q % 2, c.my, c.mx, b);
      for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) ASSERT_EQ(b[r][k], lum[8 * (q / 2) + r][8 * (q % 2) + k]);
    }
  }
  // (-1, -1) at block (2, 2) reads the diagonal plane from row 15, column 15.
  LumMacroblock lum;
  ComputeMotionLumBlock(ref_, 2, 2, -1, -1, lum);
  EXPECT_EQ(lum[0][0], ref_->halfBoth[15][15]);
  ComputeMotionLumBlock(ref_, 2, 2, 3, 0, lum);
  EXPECT_EQ(lum[0][0], ref_->halfY[17][16]);
}

TEST_F(Motion, ChromaVectorsAreHalvedTowardZero) {
  // (-3, 5) becomes (-1, 2) on the chroma planes: averaged vertically only.
  Block b;
  ComputeMotionBlock(ref_->origCb, 1, 1, -3 / 2, 5 / 2, b);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++)
      EXPECT_EQ(b[r][c], (ref_->origCb[7 + r][9 + c] + ref_->origCb[8 + r][9 + c] + 1) >> 1);
}

TEST_F(Motion, AddingAPredictionAndSmallErrorBlocks) {
  // Each interpolation (both halves, across, down, whole samples), with small
  // errors and with errors at the 16-bit ends, where the sum wraps as the
  // cast to 16 bits does.
  const struct {
    int by, bx, my, mx;
    int base;
  } cases[] = {{1, 2, 1, -1, 0},  {1, 2, 0, 3, 0},      {2, 1, -3, 0, 0},     {2, 2, 2, -4, 0},
               {1, 2, 1, -1, 32700}, {2, 1, -3, 0, -32760}, {2, 2, 4, 6, 32767}, {1, 1, 0, -1, -32768}};
  for (const auto& k : cases) {
    Block b;
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) b[r][c] = static_cast<int16_t>(k.base == 0 ? r - c : k.base);
    AddMotionBlock(b, ref_->origY, k.by, k.bx, k.my, k.mx);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        ASSERT_EQ(b[r][c], static_cast<int16_t>((k.base == 0 ? r - c : k.base) +
                                                predicted(k.by, k.bx, k.my, k.mx, r, c)))
            << k.my << "," << k.mx << " base " << k.base << " at " << r << "," << c;
  }

  // An error whose absolute sum equals the bound is transformed; one below is not.
  block_bound = 64;
  Block cur, pred, dest;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      cur[r][c] = 11;
      pred[r][c] = 10;
      dest[r][c] = 1234;
    }
  EXPECT_EQ(ComputeDiffDCTBlock(cur, dest, pred), 1);
  EXPECT_EQ(dest[0][0], 8);  // DC of a block of ones
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      cur[r][c] = 11;
      dest[r][c] = 1234;
    }
  pred[7][7] = 11;  // absolute sum 63
  EXPECT_EQ(ComputeDiffDCTBlock(cur, dest, pred), 0);
  EXPECT_EQ(dest[0][0], 1234);
  EXPECT_EQ(cur[7][7], 0);
  EXPECT_EQ(cur[0][0], 1);
  // Negative errors count by their magnitude: 63 of -1 and one of +1 reach 64.
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      cur[r][c] = 10;
      pred[r][c] = 11;
    }
  pred[0][0] = 9;
  EXPECT_EQ(ComputeDiffDCTBlock(cur, dest, pred), 1);
  EXPECT_EQ(cur[0][0], 1);
  EXPECT_EQ(cur[3][5], -1);
  // Differences at the ends of the 16-bit range: 0 - (-32768) wraps to -32768,
  // counted as 32768, and 0 - 32767 as 32767, a sum of 65535.
  const struct {
    int bound, transformed;
  } extremes[] = {{65535, 1}, {65536, 0}};
  for (const auto& e : extremes) {
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) cur[r][c] = pred[r][c] = 0;
    pred[2][3] = -32768;
    pred[6][1] = 32767;
    block_bound = e.bound;
    EXPECT_EQ(ComputeDiffDCTBlock(cur, dest, pred), e.transformed) << "bound " << e.bound;
    EXPECT_EQ(cur[2][3], -32768);
    EXPECT_EQ(cur[6][1], -32767);
  }
  block_bound = 128;
}

TEST_F(Motion, ErrorMeasuresAgainstSumsWorkedHere) {
  LumMacroblock cur;
  std::mt19937 rng(9);
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) cur[r][c] = static_cast<int32_t>(rng() & 255);
  const int by = 2, bx = 2, my = 3, mx = -5;
  int32_t sad = 0, ssd = 0, sum = 0, sub[4] = {0, 0, 0, 0};
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) {
      int d = predicted(by, bx, my, mx, r, c) - cur[r][c];
      sad += std::abs(d);
      ssd += d * d;
      sum += d;
      sub[2 * (r % 2) + (c % 2)] += std::abs(d);
    }
  SearchCompareMode = DEFAULT_SEARCH;
  EXPECT_EQ(LumMotionError(cur, ref_, by, bx, my, mx, 2147483647), sad);
  EXPECT_EQ(LumMotionErrorA(cur, ref_, by, bx, my, mx, 2147483647), sub[0]);
  EXPECT_EQ(LumMotionErrorB(cur, ref_, by, bx, my, mx, 2147483647), sub[1]);
  EXPECT_EQ(LumMotionErrorC(cur, ref_, by, bx, my, mx, 2147483647), sub[2]);
  EXPECT_EQ(LumMotionErrorD(cur, ref_, by, bx, my, mx, 2147483647), sub[3]);
  // With a bound, the sum stops after the first row that exceeds it.
  int32_t early = LumMotionError(cur, ref_, by, bx, my, mx, 10);
  EXPECT_GT(early, 10);
  EXPECT_LE(early, sad);
  SearchCompareMode = DO_Mean_Squared_Distortion;
  EXPECT_EQ(LumMotionError(cur, ref_, by, bx, my, mx, 2147483647), ssd);
  SearchCompareMode = NO_DC_SEARCH;
  SetPQScale(2);
  int q = 16 * 2;
  EXPECT_EQ(LumMotionError(cur, ref_, by, bx, my, mx, 2147483647), sad - std::abs(sum / (64 * q)) * 64 * q);
  SearchCompareMode = 4;
  EXPECT_EQ(LumMotionError(cur, ref_, by, bx, my, mx, 2147483647), 0);
  SearchCompareMode = DEFAULT_SEARCH;

  // A row sum equal to the bound does not stop the sum.
  LumMacroblock a, b;
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) {
      a[r][c] = 1;
      b[r][c] = 0;
    }
  EXPECT_EQ(LumBlockMAD(a, b, 16), 32);
  EXPECT_EQ(LumBlockMAD(a, b, 15), 16);
}

// The mean of two predictions, both paths, against the predictions worked from
// the reference samples: whole and half-sample vectors of either sign, the two
// read from one frame (as a B picture's two references are read alike).
TEST_F(Motion, AveragedPredictionsAreTheMeansOfTheWorkedOnes) {
  const int vectors[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {-3, 5}, {4, -7}, {-8, -8}, {7, 3}};
  for (auto& f : vectors)
    for (auto& b : vectors) {
      LumMacroblock portable, sse2;
      ComputeAveragedLumBlockPortable(ref_, f[0], f[1], ref_, b[0], b[1], 1, 2, portable);
      ComputeAveragedLumBlockSse2(ref_, f[0], f[1], ref_, b[0], b[1], 1, 2, sse2);
      for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++) {
          int want = (predicted(1, 2, f[0], f[1], r, c) + predicted(1, 2, b[0], b[1], r, c) + 1) / 2;
          ASSERT_EQ(portable[r][c], want) << f[0] << "," << f[1] << " / " << b[0] << "," << b[1];
          ASSERT_EQ(sse2[r][c], want) << f[0] << "," << f[1] << " / " << b[0] << "," << b[1];
        }
    }
}

TEST_F(Motion, EachSearchFindsAPlantedMatchInsideItsRange) {
  struct Case {
    int alg, full, range;
    int my, mx;
  };
  const Case cases[] = {
      {PSEARCH_EXHAUSTIVE, 0, 4, -3, 5},  {PSEARCH_EXHAUSTIVE, 1, 4, -6, 4},
      {PSEARCH_SUBSAMPLE, 0, 4, 3, -7},   {PSEARCH_SUBSAMPLE, 1, 4, 6, -2},
      {PSEARCH_TWOLEVEL, 0, 4, -5, -1},   {PSEARCH_EXHAUSTIVE, 0, 1, -2, 1},
      {PSEARCH_EXHAUSTIVE, 0, 1, 1, -2},  {PSEARCH_LOGARITHMIC, 0, 8, 0, 0},
  };
  for (const Case& c : cases) {
    psearchAlg = c.alg;
    pixelFullSearch = c.full;
    ASSERT_EQ(SetSearchRange(c.range, c.range), 1);
    ASSERT_EQ(SetFCodes(), 1);
    LumMacroblock cur;
    plant(2, 2, c.my, c.mx, cur);
    int my = 0, mx = 0;
    PMotionSearch(cur, ref_, 2, 2, &my, &mx);
    EXPECT_EQ(my, c.my) << c.alg << " " << c.full << " " << c.range;
    EXPECT_EQ(mx, c.mx) << c.alg << " " << c.full << " " << c.range;
  }
}

TEST_F(Motion, ExhaustiveSearchTriesExactlyTheSquareOfItsRange) {
  psearchAlg = PSEARCH_EXHAUSTIVE;
  pixelFullSearch = 0;
  ASSERT_EQ(SetSearchRange(1, 1), 1);
  ASSERT_EQ(SetFCodes(), 1);
  // Range 1 at half pixels: every vector from (-2, -2) to (1, 1) is tried.
  for (int y = -2; y <= 2; y++)
    for (int x = -2; x <= 2; x++) {
      LumMacroblock cur;
      plant(2, 2, y, x, cur);
      int my = 0, mx = 0;
      int32_t e = PLocalSearch(cur, ref_, 2, 2, &my, &mx, 2147483647, searchRangeP);
      bool inSquare = y <= 1 && x <= 1;
      EXPECT_EQ(e == 0, inSquare) << y << "," << x;
      if (inSquare) {
        EXPECT_EQ(my, y);
        EXPECT_EQ(mx, x);
      }
    }
}

TEST_F(Motion, SearchesStayInsideTheFrame) {
  const int algs[] = {PSEARCH_SUBSAMPLE, PSEARCH_EXHAUSTIVE, PSEARCH_LOGARITHMIC, PSEARCH_TWOLEVEL};
  std::mt19937 rng(5);
  for (int alg : algs)
    for (int full = 0; full < 2; full++) {
      psearchAlg = alg;
      pixelFullSearch = alg == PSEARCH_TWOLEVEL ? 0 : full;
      ASSERT_EQ(SetSearchRange(15, 15), 1);
      ASSERT_EQ(SetFCodes(), 1);
      for (int by = 0; by < 8; by += 2)
        for (int bx = 0; bx < 8; bx += 2) {
          LumMacroblock cur;
          for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++) cur[r][c] = static_cast<int32_t>(rng() & 255);
          int my = static_cast<int>(rng() % 61) - 30, mx = static_cast<int>(rng() % 61) - 30;
          PMotionSearch(cur, ref_, by, bx, &my, &mx);
          // The whole prediction, with the extra sample interpolation reads, lies in the frame.
          int top = 8 * by + (my >> 1), left = 8 * bx + (mx >> 1);
          EXPECT_GE(top, 0) << alg << " " << by << "," << bx;
          EXPECT_GE(left, 0) << alg << " " << by << "," << bx;
          EXPECT_LE(top + 15 + (my & 1), 63) << alg << " " << by << "," << bx;
          EXPECT_LE(left + 15 + (mx & 1), 63) << alg << " " << by << "," << bx;
          int unit = pixelFullSearch ? 2 : 1;
          int m = 16 << (fCodeP - 1);
          EXPECT_GE(my, -m * unit);
          EXPECT_LE(my, (m - 1) * unit);
          EXPECT_GE(mx, -m * unit);
          EXPECT_LE(mx, (m - 1) * unit);
          if (pixelFullSearch) {
            EXPECT_EQ(my % 2, 0);
            EXPECT_EQ(mx % 2, 0);
          }
        }
    }
}

TEST_F(Motion, ARangeOfZeroTriesOnlyTheStartAndItsNeighbours) {
  ASSERT_EQ(SetSearchRange(0, 0), 1);
  ASSERT_EQ(SetFCodes(), 1);
  pixelFullSearch = 0;
  LumMacroblock cur;
  plant(2, 2, -1, 1, cur);
  int my = 0, mx = 0;
  // Exhaustive and logarithmic keep the start.
  EXPECT_GT(PLocalSearch(cur, ref_, 2, 2, &my, &mx, 2147483647, 0), 0);
  EXPECT_EQ(my, 0);
  EXPECT_EQ(mx, 0);
  my = mx = 0;
  PLogarithmicSearch(cur, ref_, 2, 2, &my, &mx, 0);
  EXPECT_EQ(my, 0);
  EXPECT_EQ(mx, 0);
  // The two-level search starts at (-3, 5) brought to whole pixels, (-2, 4),
  // and looks at its half-pixel neighbours.
  plant(2, 2, -3, 5, cur);
  my = -3;
  mx = 5;
  EXPECT_EQ(PTwoLevelSearch(cur, ref_, 2, 2, &my, &mx, 2147483647, 0), 0);
  EXPECT_EQ(my, -3);
  EXPECT_EQ(mx, 5);
  plant(2, 2, -4, 2, cur);
  my = -3;
  mx = 5;
  EXPECT_GT(PTwoLevelSearch(cur, ref_, 2, 2, &my, &mx, 2147483647, 0), 0);
}

TEST_F(Motion, EqualErrorsKeepTheStartingVector) {
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) ref_->origY[y][x] = 90;
  ComputeHalfPixelData(ref_);
  LumMacroblock cur;
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) cur[r][c] = 90;
  ASSERT_EQ(SetSearchRange(4, 4), 1);
  pixelFullSearch = 0;
  int my = 3, mx = -2;
  PLogarithmicSearch(cur, ref_, 2, 2, &my, &mx, searchRangeP);
  EXPECT_EQ(my, 3);
  EXPECT_EQ(mx, -2);
  PLocalSearch(cur, ref_, 2, 2, &my, &mx, 2147483647, searchRangeP);
  EXPECT_EQ(my, 3);
  EXPECT_EQ(mx, -2);
  PSubSampleSearch(cur, ref_, 2, 2, &my, &mx, searchRangeP);
  EXPECT_EQ(my, 3);
  EXPECT_EQ(mx, -2);
}

// The P macroblock's prediction errors, each block's rows predicted as they
// are subtracted, against the prediction made as a block and subtracted after
// (ComputeMotionBlock and ComputeDiffDCTBlock): the same errors left in the
// blocks, the same pattern and the same coefficients, for vectors of every
// interpolation (whole and halved for chroma), and blocks near their
// predictions and far from them.
TEST_F(Motion, PredictionErrorsOfAMacroblockMatchTheBlockByBlockPath) {
  // The bound and the transform planes are put back however the test ends.
  struct Restore {
    int bound = block_bound;
    ~Restore() {
      block_bound = bound;
      FreeDctBlocks();
    }
  } restore;
  block_bound = 100;
  AllocDctBlocks();
  EncoderFrame* cur = Frame_New(1, 'p');
  ASSERT_NE(cur, nullptr);
  Frame_AllocBlocks(cur);
  std::mt19937 rng(55);
  const int vectors[][2] = {{0, 0}, {1, -1}, {0, 3}, {-3, 0}, {2, -4}, {-5, 7}, {6, 5}};
  int transformed = 0, skipped = 0;
  for (int by = 0; by < 8; by += 2)
    for (int bx = 0; bx < 8; bx += 2)
      for (const auto& v : vectors)
        for (int noise : {0, 1, 3, 60, 256}) {
          int my = v[0], mx = v[1];
          if (8 * by + (my >> 1) < 0 || 8 * by + (my >> 1) + 17 > 64) my = 0;
          if (8 * bx + (mx >> 1) < 0 || 8 * bx + (mx >> 1) + 17 > 64) mx = 0;
          Block* blocks[6] = {&cur->yBlocks[by][bx], &cur->yBlocks[by][bx + 1], &cur->yBlocks[by + 1][bx],
                              &cur->yBlocks[by + 1][bx + 1], &cur->cbBlocks[by / 2][bx / 2],
                              &cur->crBlocks[by / 2][bx / 2]};
          uint8_t** planes[6] = {ref_->origY, ref_->origY, ref_->origY, ref_->origY, ref_->origCb, ref_->origCr};
          const int at[6][2] = {{by, bx}, {by, bx + 1}, {by + 1, bx}, {by + 1, bx + 1}, {by / 2, bx / 2}, {by / 2, bx / 2}};
          Block want[6], wantDct[6];
          int wantPattern = 63;
          for (int i = 0; i < 6; i++) {
            int cmy = i < 4 ? my : my / 2, cmx = i < 4 ? mx : mx / 2;
            Block motion;
            ComputeMotionBlock(planes[i], at[i][0], at[i][1], cmy, cmx, motion);
            for (int r = 0; r < 8; r++)
              for (int c = 0; c < 8; c++) {
                int n = static_cast<int>(rng() % (2 * noise + 1)) - noise;
                // 256: samples unrelated to the prediction.
                (*blocks[i])[r][c] = static_cast<int16_t>(noise == 256 ? rng() & 255 : motion[r][c] + n);
              }
            memcpy(want[i], *blocks[i], sizeof(Block));
            if (!ComputeDiffDCTBlock(want[i], wantDct[i], motion)) wantPattern ^= 1 << (5 - i);
          }
          int pattern = 63;
          ComputeDiffDCTs(cur, ref_, by, bx, my, mx, &pattern);
          SCOPED_TRACE(testing::Message() << "at " << by << "," << bx << " vector " << my << "," << mx
                                          << " noise " << noise);
          ASSERT_EQ(pattern, wantPattern);
          Block* dests[6] = {&dct[by][bx], &dct[by][bx + 1], &dct[by + 1][bx], &dct[by + 1][bx + 1],
                             &dctb[by / 2][bx / 2], &dctr[by / 2][bx / 2]};
          for (int i = 0; i < 6; i++) {
            ASSERT_EQ(memcmp(*blocks[i], want[i], sizeof(Block)), 0) << "block " << i;
            if (wantPattern & (1 << (5 - i))) {
              ASSERT_EQ(memcmp(*dests[i], wantDct[i], sizeof(Block)), 0) << "block " << i;
              transformed++;
            } else {
              skipped++;
            }
          }
        }
  // Both outcomes were met many times.
  EXPECT_GT(transformed, 200);
  EXPECT_GT(skipped, 200);
}

// The logarithmic search against its passes worked here with sums taken from
// the predictions of the reference samples: passes of the nine vectors
// spacing apart around the best so far (spacing halved, rounded up, from half
// the range; whole-pixel searches keep it even), vectors outside the frame
// left out, the centre not tried again after the first pass, the first of
// equal errors kept; the starting vector wins unless the search found a
// strictly smaller error. Random and smooth references, planted matches with
// noise and unrelated macroblocks, macroblocks at every edge, both
// precisions, with the macroblock packed for the sets and not.
TEST_F(Motion, LogarithmicSearchTriesThePassesWorkedHere) {
  auto sad = [&](int by, int bx, int my, int mx, const LumMacroblock cur) {
    int32_t sum = 0;
    for (int r = 0; r < 16; r++)
      for (int c = 0; c < 16; c++) sum += std::abs(predicted(by, bx, my, mx, r, c) - cur[r][c]);
    return sum;
  };
  struct Found {
    int32_t error;
    int my, mx;
  };
  auto worked = [&](const LumMacroblock cur, int by, int bx, int startY, int startX, int range,
                    bool full) {
    int step = full ? 2 : 1;
    int leftMY = -16 * by, leftMX = -16 * bx;
    int rightMY = 2 * (64 - 8 * by - 16 + 1) - 1 + full, rightMX = 2 * (64 - 8 * bx - 16 + 1) - 1 + full;
    int spacing = (range + 1) / 2;
    if (full && spacing % 2) spacing--;
    int32_t best = INT_MAX;
    int cy = 0, cx = 0;
    bool centreTried = false;
    while (spacing >= step && spacing > 0) {
      int ny = cy, nx = cx;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int my = cy + dy * spacing, mx = cx + dx * spacing;
          if (my < leftMY || mx < leftMX || my >= rightMY || mx >= rightMX) continue;
          if (centreTried && dy == 0 && dx == 0) continue;
          int32_t e = sad(by, bx, my, mx, cur);
          if (e < best) {
            best = e;
            ny = my;
            nx = mx;
          }
        }
      cy = ny;
      cx = nx;
      centreTried = best != INT_MAX;
      spacing = spacing == step ? 0 : (spacing + 1) / 2;
      if (full && spacing % 2) spacing--;
    }
    bool startInside = startY >= leftMY && startX >= leftMX && startY < rightMY && startX < rightMX;
    int32_t s = startInside ? sad(by, bx, startY, startX, cur) : INT_MAX;
    return best < s ? Found{best, cy, cx} : Found{s, startY, startX};
  };
  std::mt19937 rng(404);
  int tried = 0, moved = 0;
  for (int smooth = 0; smooth < 2; smooth++) {
    if (smooth) {
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
          ref_->origY[y][x] = static_cast<uint8_t>(128 + 60 * std::sin(x * 0.23) * std::cos(y * 0.19) +
                                                   static_cast<int>(rng() % 5));
      ComputeHalfPixelData(ref_);
    }
    for (int full = 0; full < 2; full++)
      for (int pixels : {10, 7, 3}) {
        pixelFullSearch = full;
        ASSERT_EQ(SetSearchRange(pixels, pixels), 1);
        for (int by = 0; by < 8; by += 2)
          for (int bx = 0; bx < 8; bx += 2)
            for (int trial = 0; trial < 3; trial++) {
              LumMacroblock cur;
              int py = static_cast<int>(rng() % 15) - 7, px = static_cast<int>(rng() % 15) - 7;
              if (8 * by + (py >> 1) < 0 || 8 * by + (py >> 1) + 17 > 64) py = 0;
              if (8 * bx + (px >> 1) < 0 || 8 * bx + (px >> 1) + 17 > 64) px = 0;
              plant(by, bx, py, px, cur);
              for (int r = 0; r < 16; r++)
                for (int k = 0; k < 16; k++) {
                  int v = trial == 2 ? static_cast<int>(rng() & 255) : cur[r][k] + static_cast<int>(rng() % 5) - 2;
                  cur[r][k] = std::min(255, std::max(0, v));
                }
              int startY = static_cast<int>(rng() % 9) - 4, startX = static_cast<int>(rng() % 9) - 4;
              if (full) {
                startY &= ~1;
                startX &= ~1;
              }
              Found want = worked(cur, by, bx, startY, startX, searchRangeP, full);
              for (int packed = 0; packed < 2; packed++) {
                int my = startY, mx = startX;
                int32_t got;
                if (packed) {
                  SadBytesScope bytes(cur);
                  got = PLogarithmicSearch(cur, ref_, by, bx, &my, &mx, searchRangeP);
                } else {
                  got = PLogarithmicSearch(cur, ref_, by, bx, &my, &mx, searchRangeP);
                }
                SCOPED_TRACE(testing::Message() << "smooth " << smooth << " full " << full << " range "
                                                << pixels << " at " << by << "," << bx << " trial " << trial
                                                << " packed " << packed);
                ASSERT_EQ(got, want.error);
                ASSERT_EQ(my, want.my);
                ASSERT_EQ(mx, want.mx);
              }
              tried++;
              moved += want.my != startY || want.mx != startX;
            }
      }
  }
  // Most searches moved from their start: the cases test the passes' choices.
  EXPECT_GT(moved, tried / 2);
}

// Searches within a scope of block sums pass over candidates that cannot win:
// they find the same vectors with the same errors as without, for every
// macroblock of a smooth reference and of the random one, from planted matches
// with noise and from unrelated macroblocks, at each precision, with ranges that
// reach past the frame; a logarithmic search after a ring search in the same
// scope too (it reads the sums the ring search made).
TEST_F(Motion, BlockSumsChangeNoSearchResult) {
  struct Case {
    int alg, full, range;
    bool smooth;
  };
  const Case cases[] = {{PSEARCH_TWOLEVEL, 0, 10, true},   {PSEARCH_TWOLEVEL, 0, 4, false},
                        {PSEARCH_EXHAUSTIVE, 0, 5, true},  {PSEARCH_EXHAUSTIVE, 1, 12, true},
                        {PSEARCH_EXHAUSTIVE, 1, 3, false}, {PSEARCH_LOGARITHMIC, 0, 10, true},
                        {PSEARCH_LOGARITHMIC, 1, 10, false}};
  std::mt19937 rng(21);
  for (const Case& c : cases) {
    if (c.smooth) {
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
          ref_->origY[y][x] = static_cast<uint8_t>(128 + 60 * std::sin(x * 0.21) * std::cos(y * 0.17) +
                                                   static_cast<int>(rng() % 7));
      ComputeHalfPixelData(ref_);
    }
    psearchAlg = c.alg;
    pixelFullSearch = c.full;
    ASSERT_EQ(SetSearchRange(c.range, c.range), 1);
    int tried = 0, improved = 0;
    for (int by = 0; by < 8; by += 2)
      for (int bx = 0; bx < 8; bx += 2)
        for (int trial = 0; trial < 6; trial++) {
          LumMacroblock cur;
          int py = static_cast<int>(rng() % 13) - 6, px = static_cast<int>(rng() % 13) - 6;
          if (8 * by + (py >> 1) < 0 || 8 * by + (py >> 1) + 17 > 64) py = 0;
          if (8 * bx + (px >> 1) < 0 || 8 * bx + (px >> 1) + 17 > 64) px = 0;
          plant(by, bx, py, px, cur);
          for (int r = 0; r < 16; r++)
            for (int k = 0; k < 16; k++) {
              int v = trial == 5 ? static_cast<int>(rng() & 255)
                                 : cur[r][k] + static_cast<int>(rng() % (2 * trial + 1)) - trial;
              cur[r][k] = std::min(255, std::max(0, v));
            }
          int startY = static_cast<int>(rng() % 9) - 4, startX = static_cast<int>(rng() % 9) - 4;
          if (c.full) {  // whole-pixel searches start from whole pixels
            startY &= ~1;
            startX &= ~1;
          }
          int32_t bound = trial == 4 ? 900 : 2147483647;
          auto search = [&](int& my, int& mx) -> int32_t {
            switch (c.alg) {
              case PSEARCH_TWOLEVEL: return PTwoLevelSearch(cur, ref_, by, bx, &my, &mx, bound, searchRangeP);
              case PSEARCH_EXHAUSTIVE: return PLocalSearch(cur, ref_, by, bx, &my, &mx, bound, searchRangeP);
              default: return PLogarithmicSearch(cur, ref_, by, bx, &my, &mx, searchRangeP);
            }
          };
          int wantY = startY, wantX = startX;
          int32_t want = search(wantY, wantX);
          int gotY = startY, gotX = startX;
          int32_t got;
          {
            SearchSumsScope sums(ref_);
            if (c.alg == PSEARCH_LOGARITHMIC) {
              int y = 0, x = 0;
              PTwoLevelSearch(cur, ref_, by, bx, &y, &x, 2147483647, searchRangeP);
            }
            got = search(gotY, gotX);
          }
          ASSERT_EQ(got, want) << c.alg << " at " << by << "," << bx << " trial " << trial;
          ASSERT_EQ(gotY, wantY) << c.alg << " at " << by << "," << bx << " trial " << trial;
          ASSERT_EQ(gotX, wantX) << c.alg << " at " << by << "," << bx << " trial " << trial;
          tried++;
          if (want < 2147483647 && (wantY != startY || wantX != startX)) improved++;
        }
    // The searches moved away from most starts: the cases test the choices.
    EXPECT_GT(improved, tried / 2) << c.alg;
  }
}

// Sums made in one picture's scope serve the next picture's while the frame's
// half-pixel planes stand; a frame whose samples change (its half-pixel planes
// computed again, or none to tell by) has its sums made afresh: searches on
// the new samples find what they find without sums.
TEST_F(Motion, SumsOfAChangedReferenceAreMadeAfresh) {
  psearchAlg = PSEARCH_EXHAUSTIVE;
  ASSERT_EQ(SetSearchRange(6, 6), 1);
  std::mt19937 rng(8);
  auto paint = [&](double phase) {
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++)
        ref_->origY[y][x] = static_cast<uint8_t>(128 + 70 * std::sin(x * 0.19 + phase) * std::cos(y * 0.23 - phase));
  };
  for (int full = 0; full < 2; full++) {
    pixelFullSearch = full;
    int changed = 0;
    for (int picture = 0; picture < 4; picture++) {
      paint(picture * 1.3);
      if (full)
        ref_->halfComputed = 0;  // whole-pixel coding computes no half-pixel planes
      else
        ComputeHalfPixelData(ref_);
      SearchSumsScope sums(ref_);
      for (int by = 0; by < 8; by += 2)
        for (int bx = 0; bx < 8; bx += 2) {
          LumMacroblock cur;
          int py = 2 * (static_cast<int>(rng() % 7) - 3), px = 2 * (static_cast<int>(rng() % 7) - 3);
          if (8 * by + py / 2 < 0 || 8 * by + py / 2 + 16 > 64) py = 0;
          if (8 * bx + px / 2 < 0 || 8 * bx + px / 2 + 16 > 64) px = 0;
          plant(by, bx, py, px, cur);
          cur[5][5] = (cur[5][5] + 9) % 256;
          int wantY = 0, wantX = 0, gotY = 0, gotX = 0;
          int32_t got = PLocalSearch(cur, ref_, by, bx, &gotY, &gotX, 2147483647, searchRangeP);
          int32_t want;
          {
            // The same search outside any scope: no sums.
            SearchSumsScope none(nullptr);
            want = PLocalSearch(cur, ref_, by, bx, &wantY, &wantX, 2147483647, searchRangeP);
          }
          ASSERT_EQ(got, want) << "full " << full << " picture " << picture << " at " << by << "," << bx;
          ASSERT_EQ(gotY, wantY);
          ASSERT_EQ(gotX, wantX);
          if (wantY != 0 || wantX != 0) changed++;
        }
    }
    EXPECT_GT(changed, 20) << full;
  }
}

TEST_F(Motion, ZeroVectorAndIntraDecisions) {
  LumMacroblock cur;
  plant(2, 2, 0, 0, cur);
  EXPECT_EQ(ZeroMotionSufficient(cur, ref_, 2, 2), 1);
  EXPECT_EQ(zeroDiff, 0);
  // A sum of 256 still is sufficient, 257 is not.
  plant(2, 2, 0, 0, cur);
  for (int c = 0; c < 16; c++) cur[0][c] += 16;
  EXPECT_EQ(ZeroMotionSufficient(cur, ref_, 2, 2), 1);
  EXPECT_EQ(zeroDiff, 256);
  cur[1][0] += 1;
  EXPECT_EQ(ZeroMotionSufficient(cur, ref_, 2, 2), 0);
  EXPECT_EQ(zeroDiff, 257);

  // The zero vector wins unless the found one is at least half as good (and
  // eleven tenths better when the zero error is above 767).
  LumMacroblock at;
  plant(2, 2, 2, 2, at);
  ZeroMotionSufficient(at, ref_, 2, 2);
  EXPECT_GT(zeroDiff, 767);
  EXPECT_EQ(ZeroMotionBetter(at, ref_, 2, 2, 2, 2), 0);
  EXPECT_EQ(ZeroMotionBetter(at, ref_, 2, 2, 0, 0), 1);

  // Intra when the prediction error is above 64 per sample and above the block's variance.
  LumMacroblock flat;
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) flat[r][c] = 128;
  EXPECT_EQ(DoIntraCode(flat, ref_, 2, 2, 0, 0), 1);
  EXPECT_EQ(DoIntraCode(at, ref_, 2, 2, 2, 2), 0);
}

// The intra decision of both paths: flat macroblocks worked by hand (mean
// squared error d^2 against a variance of 0: intra above 64, that is from a
// difference of 9), a striped one off by 10 (error 100) whose variance (64^2)
// outweighs its error,
// and random macroblocks on which the two paths must agree.
TEST(IntraDecision, BothPathsDecideAsWorkedAndAlike) {
  struct Case {
    const char* what;
    int cur, pred, stripe;  // stripe: added to every other row of both
    bool intra;
  };
  const Case cases[] = {
      {"equal flat blocks", 128, 128, 0, false},    {"flat, off by 8", 128, 120, 0, false},
      {"flat, off by 9", 128, 119, 0, true},        {"black against white", 0, 255, 0, true},
      {"stripes of 128, off by 10", 64, 74, 128, false},
  };
  auto fill = [](LumMacroblock m, int v, int stripe) {
    for (int r = 0; r < 16; r++)
      for (int c = 0; c < 16; c++) m[r][c] = v + (r % 2 ? stripe : 0);
  };
  for (const Case& c : cases) {
    LumMacroblock cur, pred;
    fill(cur, c.cur, c.stripe);
    fill(pred, c.pred, c.stripe);
    EXPECT_EQ(IntraBetterThanPredictionPortable(cur, pred), c.intra) << c.what;
    EXPECT_EQ(IntraBetterThanPredictionSse2(cur, pred), c.intra) << c.what;
  }
  std::mt19937 rng(5);
  for (int n = 0; n < 5000; n++) {
    LumMacroblock cur, pred;
    int base = n % 256, spread = 1 + n % 97;
    std::uniform_int_distribution<int> d(-spread, spread);
    for (int r = 0; r < 16; r++)
      for (int c = 0; c < 16; c++) {
        cur[r][c] = std::min(255, std::max(0, base + d(rng)));
        pred[r][c] = std::min(255, std::max(0, base + d(rng) / 2 + (n % 3) * 5));
      }
    ASSERT_EQ(IntraBetterThanPredictionSse2(cur, pred), IntraBetterThanPredictionPortable(cur, pred))
        << "macroblock " << n;
  }
}

// Sums and means of macroblocks and blocks, both paths, against values worked
// here: random samples (sums and means formed sample by sample in this test),
// the extremes 0 and 255, and a bound met by every row of the macroblock sum
// in turn (the sum stops at the first row whose total passes it). Block sums
// also take any 16-bit values (blocks that already hold prediction errors).
TEST(BlockArithmetic, BothPathsGiveTheWorkedSumsAndMeans) {
  std::mt19937 rng(606);
  std::uniform_int_distribution<int> sample(0, 255), wide(-32768, 32767), pick(0, 3);
  using MadFn = int32_t (*)(LumMacroblock, LumMacroblock, int32_t);
  using SadFn = int (*)(Block, Block);
  const MadFn mads[] = {LumBlockMADPortable, LumBlockMADSse2};
  const SadFn sads[] = {BlockSadPortable, BlockSadSse2};
  for (int n = 0; n < 200; n++) {
    // Samples: mostly random, some rows at the extremes.
    auto value = [&] { int k = pick(rng); return k == 0 ? 0 : k == 1 ? 255 : sample(rng); };
    LumMacroblock a, b, mean;
    int32_t rowSum[16] = {0};
    for (int r = 0; r < 16; r++)
      for (int c = 0; c < 16; c++) {
        a[r][c] = value();
        b[r][c] = value();
        rowSum[r] += std::abs(a[r][c] - b[r][c]);
        mean[r][c] = (a[r][c] + b[r][c] + 1) / 2;
      }
    int32_t total = 0;
    for (int r = 0; r < 16; r++) {
      // With the bound just below this row's running total the sum stops here.
      int32_t upTo = total + rowSum[r];
      for (MadFn mad : mads) {
        ASSERT_EQ(mad(a, b, upTo - 1), upTo) << "row " << r;
        if (r == 15) {
          ASSERT_EQ(mad(a, b, upTo), upTo);
        }
      }
      total = upTo;
    }
    for (MadFn mad : mads) ASSERT_EQ(mad(a, b, INT32_MAX), total);
    LumMacroblock m1;
    memcpy(m1, a, sizeof a);
    AverageLumMacroblocksPortable(m1, b);
    ASSERT_EQ(memcmp(m1, mean, sizeof mean), 0);

    Block p, q, blockMean, p1, p2;
    int sampleSad = 0, wideSad = 0;
    Block wp, wq;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        p[y][x] = (int16_t)value();
        q[y][x] = (int16_t)value();
        sampleSad += std::abs(p[y][x] - q[y][x]);
        blockMean[y][x] = (int16_t)((p[y][x] + q[y][x] + 1) / 2);
        wp[y][x] = (int16_t)(n % 2 ? wide(rng) : (y + x) % 2 ? 32767 : -32768);
        wq[y][x] = (int16_t)(n % 2 ? wide(rng) : (y + x) % 2 ? -32768 : 32767);
        wideSad += std::abs(wp[y][x] - wq[y][x]);
      }
    for (SadFn sad : sads) {
      ASSERT_EQ(sad(p, q), sampleSad);
      ASSERT_EQ(sad(wp, wq), wideSad);
    }
    memcpy(p1, p, sizeof p);
    memcpy(p2, p, sizeof p);
    AverageBlocksPortable(p1, q);
    AverageBlocksSse2(p2, q);
    ASSERT_EQ(memcmp(p1, blockMean, sizeof blockMean), 0);
    ASSERT_EQ(memcmp(p2, blockMean, sizeof blockMean), 0);
  }
}

TEST(MotionCodes, DifferencesWrapAndDecodeBackByTheStreamRule) {
  struct Case {
    int d, f, code, residual;
  };
  const Case cases[] = {{16, 1, -16, 0}, {-17, 1, 15, 0}, {5, 2, 3, 0},
                        {-5, 2, -3, 0},  {4, 2, 2, 1},    {0, 3, 0, 3}};
  for (const Case& c : cases) {
    int code, residual;
    EncodeMotionDifference(c.d, c.f, &code, &residual);
    EXPECT_EQ(code, c.code) << c.d << " f " << c.f;
    if (c.code != 0) {
      EXPECT_EQ(residual, c.residual) << c.d << " f " << c.f;
    }
  }
  // Every difference a picture can carry decodes back: delta = ((|code| - 1) x f +
  // residual + 1) with the code's sign, taken modulo the range.
  for (int fc = 1; fc <= 7; fc++) {
    int f = 1 << (fc - 1), range = 32 * f;
    for (int d = -range; d < range; d++) {
      int code, residual;
      EncodeMotionDifference(d, fc, &code, &residual);
      ASSERT_GE(code, -16);
      ASSERT_LE(code, 16);
      ASSERT_GE(residual, 0);
      ASSERT_LT(residual, f);
      int delta = code == 0 ? 0 : ((std::abs(code) - 1) * f + (f == 1 ? 0 : residual) + 1);
      if (code < 0) delta = -delta;
      int wrapped = d;
      if (wrapped < -16 * f) wrapped += range;
      if (wrapped > 16 * f - 1) wrapped -= range;
      ASSERT_EQ(delta, wrapped) << d << " f " << fc;
    }
  }
}

TEST(PCoder, AnUnchangedPictureIsSkippedButForItsSliceEnds) {
  bq_test::TempDir tmp;
  std::string params = tmp.file("params.txt");
  bq_test::writeFile(params, parameterFile("IP", "SLICES_PER_FRAME 1\n", tmp.path()));
  std::string out = tmp.file("flat.mpg");
  // A flat grey picture: its intra coding is exact, so the second is unchanged.
  std::vector<uint8_t> rgb(96 * 64 * 3, 128);
  ASSERT_EQ(MPEG_Encoder_Init(params.c_str(), out.c_str()), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), 96, 64, 255), 1);
  ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), 96, 64, 255), 1);
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  testing::internal::GetCapturedStdout();
  std::vector<unsigned char> b = readFileBytes(out);
  std::vector<StartCode> codes = startCodes(b);
  // The second picture header, then its one slice.
  size_t slice = 0;
  int pictures = 0;
  for (const StartCode& s : codes) {
    if (s.code == 0x00) pictures++;
    if (pictures == 2 && s.code == 0x01) {
      slice = s.offset;
      break;
    }
  }
  ASSERT_GT(slice, 0u);
  BitReader r(b);
  r.seek(8 * slice);
  EXPECT_EQ(r.get(5), 6u) << "PQSCALE";
  EXPECT_EQ(r.get(1), 0u);
  // First macroblock: increment 1, predicted and not coded, motion codes 0 and 0.
  // Then 22 skipped, and the last one: increment 23 and the same.
  EXPECT_EQ(r.bits(6), "1" "001" "1" "1");
  EXPECT_EQ(r.bits(11 + 5), "00000100010" "001" "1" "1");
  Decoded d = decodeStream(out, 96, 64);
  EXPECT_TRUE(d.ok) << d.errors;
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].y, d.frames[1].y);
}

}  // namespace

namespace {

TEST(MotionHistogram, CountsVectorsAtTheirPlaceWhenOn) {
  computeMVHist = 1;
  ASSERT_EQ(SetSearchRange(1, 1), 1);  // 2 half pixels: a 7 x 7 table
  CountPMotionVector(0, 0);
  CountPMotionVector(0, 0);
  CountPMotionVector(-2, 1);
  CountPMotionVector(50, 50);  // outside the table: not counted
  FILE* f = tmpfile();
  ShowPMVHistogram(f);
  rewind(f);
  std::string text;
  int c;
  while ((c = fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
  fclose(f);
  // Row x = mx + 3, column y = my + 3.
  std::string want;
  for (int x = 0; x < 7; x++) {
    for (int y = 0; y < 7; y++) {
      int v = (x == 3 && y == 3) ? 2 : (x == 4 && y == 1) ? 1 : 0;
      char cell[8];
      snprintf(cell, sizeof(cell), "%3d ", v);
      want += cell;
    }
    want += "\n";
  }
  want += "\n";
  EXPECT_EQ(text, want);
  computeMVHist = 0;
  ResetSearchSettings();
}

}  // namespace
