// The transforms against a double-precision transform written here from the
// definition, on random blocks and on the hand-worked edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "video/sources/dct.h"
#include "video/sources/quantstats.h"

namespace {

// Orthonormal 2-D DCT-II and its inverse, straight from their definition (computed
// as the two separable 1-D sums).
double basis(int u, int x) { return (u ? 0.5 : sqrt(0.125)) * cos((2 * x + 1) * u * M_PI / 16); }

void idealForward(const double in[64], double out[64]) {
  double tmp[64];
  for (int y = 0; y < 8; y++)
    for (int v = 0; v < 8; v++) {
      double s = 0;
      for (int x = 0; x < 8; x++) s += in[8 * y + x] * basis(v, x);
      tmp[8 * y + v] = s;
    }
  for (int u = 0; u < 8; u++)
    for (int v = 0; v < 8; v++) {
      double s = 0;
      for (int y = 0; y < 8; y++) s += tmp[8 * y + v] * basis(u, y);
      out[8 * u + v] = s;
    }
}

void idealInverse(const double in[64], double out[64]) {
  double tmp[64];
  for (int u = 0; u < 8; u++)
    for (int x = 0; x < 8; x++) {
      double s = 0;
      for (int v = 0; v < 8; v++) s += in[8 * u + v] * basis(v, x);
      tmp[8 * u + x] = s;
    }
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      double s = 0;
      for (int u = 0; u < 8; u++) s += tmp[8 * u + x] * basis(u, y);
      out[8 * y + x] = s;
    }
}

void fillRandom(Block b, std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) b[i][j] = (int16_t)d(rng);
}

class Dct : public testing::Test {
 protected:
  void SetUp() override {
    init_fdct();
    init_idctref();
    pureDCT = 0;
  }
  void TearDown() override { pureDCT = 0; }
};

TEST_F(Dct, CosineTablesHoldTheOrthonormalBasis) {
  for (int u = 0; u < 8; u++)
    for (int x = 0; x < 8; x++) {
      double c = u ? 0.5 : sqrt(0.125);
      EXPECT_NEAR(trans_coef[u][x], c * cos((x + 0.5) * u * M_PI / 8), 1e-15);
      EXPECT_EQ(trans_coef[u][x], itrans_coef[u][x]);
    }
}

// Both forward transforms against the definition, on samples and on differences:
// the reference is the nearest integer, the fast one within 2 of it.
TEST_F(Dct, ForwardTransformsMatchTheDefinition) {
  std::mt19937 rng(12345);
  const int ranges[][2] = {{0, 255}, {-255, 255}, {-5, 5}, {100, 110}};
  for (auto& r : ranges) {
    int worstFast = 0;
    for (int n = 0; n < 2000; n++) {
      Block src, fast, ref;
      fillRandom(src, rng, r[0], r[1]);
      double in[64], ideal[64];
      for (int i = 0; i < 64; i++) in[i] = src[i / 8][i % 8];
      idealForward(in, ideal);
      mp_fwd_dct_fast(src, fast);
      reference_fwd_dct(src, ref);
      for (int i = 0; i < 64; i++) {
        ASSERT_LE(fabs(ref[i / 8][i % 8] - ideal[i]), 0.5 + 1e-6) << "coefficient " << i;
        int e = abs(fast[i / 8][i % 8] - (int)lround(ideal[i]));
        if (e > worstFast) worstFast = e;
      }
    }
    EXPECT_LE(worstFast, 2) << "range " << r[0] << ".." << r[1];
  }
}

TEST_F(Dct, FlatBlocksGiveOnlyADC) {
  struct Case {
    int value, refDC, fastDC;
  } cases[] = {{0, 0, 0}, {255, 2040, 2039}, {2, 16, 17}, {128, 1024, 1024}, {-255, -2040, -2039}};
  for (auto& c : cases) {
    Block src, fast, ref;
    for (int i = 0; i < 64; i++) src[i / 8][i % 8] = (int16_t)c.value;
    mp_fwd_dct_fast(src, fast);
    reference_fwd_dct(src, ref);
    EXPECT_EQ(ref[0][0], c.refDC) << c.value;
    EXPECT_EQ(fast[0][0], c.fastDC) << c.value;
    for (int i = 1; i < 64; i++) {
      EXPECT_EQ(ref[i / 8][i % 8], 0) << c.value;
      EXPECT_EQ(fast[i / 8][i % 8], 0) << c.value;
    }
  }
}

TEST_F(Dct, ForwardMayWorkInPlace) {
  std::mt19937 rng(7);
  for (int fastPass = 0; fastPass < 2; fastPass++) {
    Block a, b;
    fillRandom(a, rng, -255, 255);
    Block expected;
    if (fastPass)
      mp_fwd_dct_fast(a, expected);
    else
      reference_fwd_dct(a, expected);
    for (int i = 0; i < 64; i++) b[i / 8][i % 8] = a[i / 8][i % 8];
    if (fastPass)
      mp_fwd_dct_fast(b, b);
    else
      reference_fwd_dct(b, b);
    for (int i = 0; i < 64; i++) EXPECT_EQ(b[i / 8][i % 8], expected[i / 8][i % 8]);
  }
}

// The quick inverse against the definition on coefficient blocks made from random
// samples, with the usual accuracy limits for inverse transforms of decoders:
// peak error 1, mean squared error at most 0.06 at each position, mean error at
// most 0.015 at each position and 0.0015 over all. The overall mean squared error
// comes out near 0.026, above the usual 0.02, because this transform carries one
// extra bit between its passes rather than two; 0.03 bounds it.
TEST_F(Dct, QuickInverseMeetsTheAccuracyLimits) {
  std::mt19937 rng(4242);
  const int ranges[][2] = {{-256, 255}, {-5, 5}, {-300, 300}};
  for (auto& r : ranges)
    for (int sign = 1; sign >= -1; sign -= 2) {
      double sumErr[64] = {0}, sumSq[64] = {0};
      int peak = 0;
      const int blocks = 10000;
      std::uniform_int_distribution<int> d(r[0], r[1]);
      for (int n = 0; n < blocks; n++) {
        double in[64], coef[64], ideal[64];
        for (int i = 0; i < 64; i++) in[i] = sign * d(rng);
        idealForward(in, coef);
        Block b;
        double rounded[64];
        for (int i = 0; i < 64; i++) {
          long c = lround(coef[i]);
          if (c > 2047) c = 2047;
          if (c < -2048) c = -2048;
          b[i / 8][i % 8] = (int16_t)c;
          rounded[i] = (double)c;
        }
        idealInverse(rounded, ideal);
        mpeg_jrevdct_quick(b);
        for (int i = 0; i < 64; i++) {
          long want = lround(ideal[i]);
          if (want > 255) want = 255;
          if (want < -256) want = -256;
          long got = b[i / 8][i % 8];
          if (got > 255) got = 255;
          if (got < -256) got = -256;
          int e = (int)(got - want);
          if (abs(e) > peak) peak = abs(e);
          sumErr[i] += e;
          sumSq[i] += e * e;
        }
      }
      double allErr = 0, allSq = 0;
      for (int i = 0; i < 64; i++) {
        EXPECT_LE(sumSq[i] / blocks, 0.06) << "position " << i << " range " << r[0];
        EXPECT_LE(fabs(sumErr[i] / blocks), 0.015) << "position " << i << " range " << r[0];
        allErr += sumErr[i];
        allSq += sumSq[i];
      }
      EXPECT_LE(peak, 1) << "range " << r[0] << " sign " << sign;
      EXPECT_LE(allSq / (64.0 * blocks), 0.03) << "range " << r[0];
      EXPECT_LE(fabs(allErr / (64.0 * blocks)), 0.0015) << "range " << r[0];
    }
}

TEST_F(Dct, InversesOfZerosAndOfADCAlone) {
  for (int v : {0, 1, 7, 128, 255, -3, -256}) {
    Block quick = {}, ref = {};
    quick[0][0] = ref[0][0] = (int16_t)(8 * v);
    mpeg_jrevdct_quick(quick);
    reference_rev_dct(ref);
    for (int i = 0; i < 64; i++) {
      EXPECT_EQ(quick[i / 8][i % 8], v) << v;
      EXPECT_EQ(ref[i / 8][i % 8], v) << v;
    }
  }
}

// A single coefficient exercises the zero-pattern branches one input at a time;
// the result stays within 1 of the definition.
TEST_F(Dct, QuickInverseOfEverySingleCoefficient) {
  for (int pos = 0; pos < 64; pos++)
    for (int value : {1, -1, 37, -200, 1023, -2048, 2047}) {
      Block b = {};
      b[pos / 8][pos % 8] = (int16_t)value;
      double in[64] = {0}, ideal[64];
      in[pos] = value;
      idealInverse(in, ideal);
      mpeg_jrevdct_quick(b);
      for (int i = 0; i < 64; i++)
        ASSERT_LE(fabs(b[i / 8][i % 8] - ideal[i]), 1.0) << "coefficient " << pos << " = " << value;
    }
}

TEST_F(Dct, ReferenceInverseIsClipped) {
  std::mt19937 rng(99);
  for (int n = 0; n < 500; n++) {
    Block b;
    fillRandom(b, rng, -2048, 2047);
    double in[64], ideal[64];
    for (int i = 0; i < 64; i++) in[i] = b[i / 8][i % 8];
    idealInverse(in, ideal);
    reference_rev_dct(b);
    for (int i = 0; i < 64; i++) {
      double want = std::floor(ideal[i] + 0.5);
      want = std::min(255.0, std::max(-256.0, want));
      ASSERT_EQ(b[i / 8][i % 8], (int)want);
    }
  }
}

// Forward then inverse gives the samples back: exactly, within rounding, with the
// reference pair; within 2 with the fast pair.
TEST_F(Dct, ForwardThenInverseRestoresTheSamples) {
  std::mt19937 rng(2024);
  for (int pure = 0; pure < 2; pure++) {
    pureDCT = pure;
    int worst = 0;
    for (int n = 0; n < 3000; n++) {
      Block src, b;
      fillRandom(src, rng, n % 2 ? -255 : 0, 255);
      mp_fwd_dct_block2(src, b);
      mpeg_jrevdct(b);
      for (int i = 0; i < 64; i++) worst = std::max(worst, abs(b[i / 8][i % 8] - src[i / 8][i % 8]));
    }
    EXPECT_LE(worst, pure ? 1 : 2) << (pure ? "reference pair" : "fast pair");
  }
}

TEST_F(Dct, DispatchFollowsThePureFlag) {
  std::mt19937 rng(5);
  Block src, a, b, c;
  // Values chosen where the two forward transforms are known to differ.
  for (int i = 0; i < 64; i++) src[i / 8][i % 8] = 255;
  pureDCT = 0;
  mp_fwd_dct_block2(src, a);
  pureDCT = 1;
  mp_fwd_dct_block2(src, b);
  EXPECT_EQ(a[0][0], 2039);
  EXPECT_EQ(b[0][0], 2040);
  // The reference inverse clips; the quick one does not.
  fillRandom(c, rng, 0, 0);
  c[0][0] = 2047;
  c[0][1] = 2047;
  c[1][0] = 2047;
  Block d;
  for (int i = 0; i < 64; i++) d[i / 8][i % 8] = c[i / 8][i % 8];
  pureDCT = 0;
  mpeg_jrevdct(c);
  pureDCT = 1;
  mpeg_jrevdct(d);
  EXPECT_GT(c[0][0], 255);
  EXPECT_EQ(d[0][0], 255);
}

TEST_F(Dct, ReferenceForwardFeedsTheStatistics) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  collect_quant = 1;
  collect_quant_fp = f;
  DoLaplace = 1;
  LaplaceNum = 0;
  LaplaceCnum = 2;
  for (auto& row : L1)
    for (double& v : row) v = 0;
  for (auto& row : L2)
    for (double& v : row) v = 0;
  Block src, dest;
  for (int i = 0; i < 64; i++) src[i / 8][i % 8] = 10;
  reference_fwd_dct(src, dest);
  reference_fwd_dct(src, dest);
  collect_quant = 0;
  collect_quant_fp = nullptr;
  DoLaplace = 0;
  EXPECT_EQ(LaplaceNum, 2);
  EXPECT_NEAR(L1[2][0], 2 * 80.0 * 80.0, 1e-6);
  EXPECT_NEAR(L2[2][0], 160.0, 1e-6);
  EXPECT_EQ(L1[0][0], 0.0);
  rewind(f);
  int lines = 0, index;
  double value;
  while (fscanf(f, "%d %lf", &index, &value) == 2) {
    EXPECT_EQ(index, lines % 64);
    lines++;
  }
  fclose(f);
  EXPECT_EQ(lines, 128);
}

// The eight-lines-at-a-time transform against the line-by-line one, bit for
// bit: random blocks of each range, blocks whose signs follow a basis function
// at the largest magnitude taken (the inputs that drive each output, and so the
// 16-bit sums of the second pass, furthest), and blocks beyond the limit, which
// must come back the same through the fallback.
TEST_F(Dct, Sse2ForwardGivesTheLineByLineCoefficients) {
  std::mt19937 rng(777);
  // The line transform's 32-bit products hold for samples up to a few thousand
  // (blocks hold samples or differences, at most 255 in magnitude).
  const int ranges[][2] = {{0, 255}, {-255, 255}, {-kFdctSse2Limit, kFdctSse2Limit},
                           {-2048, 2047}};
  auto same = [](Block in, const char* what) {
    Block a, b;
    mp_fwd_dct_fast_portable(in, a);
    mp_fwd_dct_fast_sse2(in, b);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++) ASSERT_EQ(a[i][j], b[i][j]) << what << " at " << i << "," << j;
  };
  for (auto& r : ranges)
    for (int n = 0; n < 20000; n++) {
      Block in;
      fillRandom(in, rng, r[0], r[1]);
      same(in, "random");
    }
  const int magnitudes[] = {255, kFdctSse2Limit, kFdctSse2Limit + 1};
  for (int m : magnitudes)
    for (int u = 0; u < 8; u++)
      for (int v = 0; v < 8; v++)
        for (int sign = -1; sign <= 1; sign += 2) {
          Block in;
          for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
              in[y][x] = (int16_t)(basis(u, y) * basis(v, x) * sign >= 0 ? m : -m);
          same(in, "basis signs");
        }
}

}  // namespace

namespace {

// The eight-lines-at-a-time inverse against the line-by-line one, bit for bit.
// Random blocks of each range, each also thinned to a few nonzero coefficients
// (the line-by-line transform's products then come from its folded constants,
// and lines with all four inputs of a half nonzero from the factorised ones),
// and blocks of the 16-bit extremes, where the sums are largest and the rows'
// results leave 16 bits before the columns.
class DctInverse : public Dct {
 protected:
  static void expectSame(Block in, const char* what) {
    Block a, b;
    memcpy(a, in, sizeof(Block));
    memcpy(b, in, sizeof(Block));
    mpeg_jrevdct_quick_portable(a);
    mpeg_jrevdct_quick_sse2(b);
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++) ASSERT_EQ(a[i][j], b[i][j]) << what << " at " << i << "," << j;
  }
};

TEST_F(DctInverse, Sse2GivesTheLineByLineSamples) {
  std::mt19937 rng(2718);
  const int ranges[][2] = {{-3, 3}, {-40, 40}, {-2048, 2047}, {-32768, 32767}};
  std::uniform_int_distribution<int> keep(0, 99);
  const int keptPercent[] = {100, 60, 25, 5};
  for (auto& r : ranges)
    for (int percent : keptPercent)
      for (int n = 0; n < 5000; n++) {
        Block in;
        fillRandom(in, rng, r[0], r[1]);
        for (int i = 0; i < 64; i++)
          if (keep(rng) >= percent) in[i / 8][i % 8] = 0;
        expectSame(in, "random");
        if (HasFatalFailure()) return;
      }
}

TEST_F(DctInverse, Sse2GivesTheLineByLineSamplesAtTheExtremes) {
  // Every coefficient at one of the extremes chosen by the signs of a basis
  // function (so every output of the rows, and then of the columns, sums with
  // one sign), and lone extremes at each position.
  const int extremes[][2] = {{32767, -32768}, {-32768, 32767}, {2047, -2048}};
  for (auto& e : extremes)
    for (int u = 0; u < 8; u++)
      for (int v = 0; v < 8; v++) {
        Block in;
        for (int y = 0; y < 8; y++)
          for (int x = 0; x < 8; x++) in[y][x] = (int16_t)(basis(u, y) * basis(v, x) >= 0 ? e[0] : e[1]);
        expectSame(in, "basis signs");
        Block lone = {};
        lone[u][v] = (int16_t)e[1];
        expectSame(lone, "lone extreme");
        if (HasFatalFailure()) return;
      }
}

}  // namespace
