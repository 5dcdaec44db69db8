#include "video/sources/dct.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/sources/quantstats.h"

int pureDCT = 0;
double trans_coef[8][8];
double itrans_coef[8][8];

// ---------------------------------------------------------------------------
// Fast forward transform: a scaled 8-point DCT-II with 16 multiplications per
// line, rounded to the nearest integer after each of the two passes.

namespace {

void fdctLine(const int x[8], int y[8]) {
  int t0 = x[0] + x[7], t1 = x[1] + x[6], t2 = x[2] + x[5], t3 = x[3] + x[4];
  int t4 = x[3] - x[4], t5 = x[2] - x[5], t6 = x[1] - x[6], t7 = x[0] - x[7];

  int t10 = t0 + t3, t11 = t1 + t2, t12 = t1 - t2, t13 = t0 - t3;
  y[0] = ((t10 + t11) * 46341 + 65536) >> 17;
  y[4] = ((t10 - t11) * 46341 + 65536) >> 17;
  y[2] = (t13 * 60547 + t12 * 25080 + 65536) >> 17;
  y[6] = (t13 * 25080 - t12 * 60547 + 65536) >> 17;

  // The odd half keeps two more bits through its rotation by pi/4.
  int z2 = ((t5 + t6) * 46341 + 8192) >> 14;
  int z1 = ((t6 - t5) * 46341 + 8192) >> 14;
  t4 *= 4;
  t7 *= 4;
  int s1 = t4 + z1, s2 = t4 - z1, s3 = t7 - z2, s4 = t7 + z2;
  y[1] = (s4 * 16069 + s1 * 3196 + 65536) >> 17;
  y[7] = (s4 * 3196 - s1 * 16069 + 65536) >> 17;
  y[5] = (s3 * 9102 + s2 * 13623 + 65536) >> 17;
  y[3] = (s3 * 13623 - s2 * 9102 + 65536) >> 17;
}

}  // namespace

void mp_fwd_dct_fast_portable(Block src, Block dest) {
  // Each pass writes its lines transposed, so the second pass transforms the
  // columns and leaves dest in normal orientation.
  Block scratch;
  int x[8], y[8];
  for (int r = 0; r < 8; r++) {
    for (int k = 0; k < 8; k++) x[k] = src[r][k];
    fdctLine(x, y);
    for (int k = 0; k < 8; k++) scratch[k][r] = (int16_t)y[k];
  }
  for (int r = 0; r < 8; r++) {
    for (int k = 0; k < 8; k++) x[k] = scratch[r][k];
    fdctLine(x, y);
    for (int k = 0; k < 8; k++) dest[k][r] = (int16_t)y[k];
  }
}

#if defined(__SSE2__)

namespace {

// Eight 16-bit lanes hold the same line position of eight lines. Transposing
// the block puts sample k of every row into register k, so one pass of the line
// transform runs on all eight rows at once and its outputs land transposed, as
// the portable passes write them.
[[gnu::always_inline]] inline void transpose8(__m128i r[8]) {
  __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

inline __m128i factorPair(int lowFactor, int highFactor) {
  return _mm_set1_epi32((int)(((uint32_t)(uint16_t)highFactor << 16) | (uint16_t)lowFactor));
}

// (a c1 + b c2 + 2^(shift-1)) >> shift per lane, in 32 bits as the portable line
// computes it. pmaddwd takes signed 16-bit factors, so a pair with a constant
// of 17 bits is split into two halves that fit, and the two products added.
template <int c1, int c2, int shift>
[[gnu::always_inline]] inline __m128i weighted(__m128i a, __m128i b) {
  constexpr int h1 = c1 / 2, h2 = c2 / 2;
  static_assert(h1 >= -32768 && h1 <= 32767 && c1 - h1 <= 32767 && c1 - h1 >= -32768, "c1");
  static_assert(h2 >= -32768 && h2 <= 32767 && c2 - h2 <= 32767 && c2 - h2 >= -32768, "c2");
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  __m128i lo = _mm_unpacklo_epi16(a, b), hi = _mm_unpackhi_epi16(a, b);
  __m128i sumLo, sumHi;
  if (c1 >= -32768 && c1 <= 32767 && c2 >= -32768 && c2 <= 32767) {
    // Constants that fit 16 bits need no split.
    const __m128i k = factorPair(c1, c2);
    sumLo = _mm_madd_epi16(lo, k);
    sumHi = _mm_madd_epi16(hi, k);
  } else {
    const __m128i k1 = factorPair(h1, h2), k2 = factorPair(c1 - h1, c2 - h2);
    sumLo = _mm_add_epi32(_mm_madd_epi16(lo, k1), _mm_madd_epi16(lo, k2));
    sumHi = _mm_add_epi32(_mm_madd_epi16(hi, k1), _mm_madd_epi16(hi, k2));
  }
  sumLo = _mm_srai_epi32(_mm_add_epi32(sumLo, round), shift);
  sumHi = _mm_srai_epi32(_mm_add_epi32(sumHi, round), shift);
  return _mm_packs_epi32(sumLo, sumHi);
}

// fdctLine on eight lines at once. Sums and differences stay in 16 bits: for
// inputs within kSse2Limit no intermediate value of either pass leaves the
// 16-bit range (the largest, s4 of the second pass, stays below 20 times the
// first pass's largest output).
[[gnu::always_inline]] inline void fdctLines(__m128i v[8]) {
  __m128i t0 = _mm_add_epi16(v[0], v[7]), t1 = _mm_add_epi16(v[1], v[6]);
  __m128i t2 = _mm_add_epi16(v[2], v[5]), t3 = _mm_add_epi16(v[3], v[4]);
  __m128i t4 = _mm_sub_epi16(v[3], v[4]), t5 = _mm_sub_epi16(v[2], v[5]);
  __m128i t6 = _mm_sub_epi16(v[1], v[6]), t7 = _mm_sub_epi16(v[0], v[7]);

  __m128i t10 = _mm_add_epi16(t0, t3), t11 = _mm_add_epi16(t1, t2);
  __m128i t12 = _mm_sub_epi16(t1, t2), t13 = _mm_sub_epi16(t0, t3);
  v[0] = weighted<46341, 46341, 17>(t10, t11);
  v[4] = weighted<46341, -46341, 17>(t10, t11);
  v[2] = weighted<60547, 25080, 17>(t13, t12);
  v[6] = weighted<25080, -60547, 17>(t13, t12);

  __m128i z2 = weighted<46341, 46341, 14>(t5, t6);
  __m128i z1 = weighted<46341, -46341, 14>(t6, t5);
  t4 = _mm_slli_epi16(t4, 2);
  t7 = _mm_slli_epi16(t7, 2);
  __m128i s1 = _mm_add_epi16(t4, z1), s2 = _mm_sub_epi16(t4, z1);
  __m128i s3 = _mm_sub_epi16(t7, z2), s4 = _mm_add_epi16(t7, z2);
  v[1] = weighted<16069, 3196, 17>(s4, s1);
  v[7] = weighted<3196, -16069, 17>(s4, s1);
  v[5] = weighted<9102, 13623, 17>(s3, s2);
  v[3] = weighted<13623, -9102, 17>(s3, s2);
}

// Whether every sample lies within -kSse2Limit..kSse2Limit.
bool withinSse2Limit(const __m128i v[8]) {
  __m128i hi = v[0], lo = v[0];
  for (int k = 1; k < 8; k++) {
    hi = _mm_max_epi16(hi, v[k]);
    lo = _mm_min_epi16(lo, v[k]);
  }
  __m128i out = _mm_or_si128(_mm_cmpgt_epi16(hi, _mm_set1_epi16(kFdctSse2Limit)),
                             _mm_cmplt_epi16(lo, _mm_set1_epi16(-kFdctSse2Limit)));
  return _mm_movemask_epi8(out) == 0;
}

[[gnu::always_inline]] inline void loadBlock(Block src, __m128i v[8]) {
  for (int k = 0; k < 8; k++) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[k]));
}

[[gnu::always_inline]] inline void sse2Transform(__m128i v[8], Block dest) {
  transpose8(v);
  fdctLines(v);
  transpose8(v);
  fdctLines(v);
  for (int k = 0; k < 8; k++) _mm_storeu_si128(reinterpret_cast<__m128i*>(dest[k]), v[k]);
}

}  // namespace

void mp_fwd_dct_fast_sse2(Block src, Block dest) {
  __m128i v[8];
  loadBlock(src, v);
  if (!withinSse2Limit(v)) {
    mp_fwd_dct_fast_portable(src, dest);
    return;
  }
  sse2Transform(v, dest);
}

#else

void mp_fwd_dct_fast_sse2(Block src, Block dest) { mp_fwd_dct_fast_portable(src, dest); }

#endif

void mp_fwd_dct_fast(Block src, Block dest) { mp_fwd_dct_fast_sse2(src, dest); }

// ---------------------------------------------------------------------------
// Reference transforms in double precision.

static void fillCosines(double table[8][8]) {
  for (int u = 0; u < 8; u++) {
    double c = (u == 0) ? 0.3535533905932738 : 0.5;
    for (int x = 0; x < 8; x++) table[u][x] = c * cos((x + 0.5) * u * M_PI / 8.0);
  }
}

void init_fdct() { fillCosines(trans_coef); }
void init_idctref() { fillCosines(itrans_coef); }

void reference_fwd_dct(Block src, Block dest) {
  if (DoLaplace) LaplaceNum++;
  double tmp[8][8];
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      double s = 0.0;
      for (int k = 0; k < 8; k++) s += trans_coef[j][k] * src[i][k];
      tmp[i][j] = s;
    }
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      double f = 0.0;
      for (int k = 0; k < 8; k++) f += trans_coef[i][k] * tmp[k][j];
      if (collect_quant && collect_quant_fp) fprintf(collect_quant_fp, "%d %lf\n", 8 * i + j, f);
      if (DoLaplace) {
        L1[LaplaceCnum][8 * i + j] += f * f;
        L2[LaplaceCnum][8 * i + j] += f;
      }
      // 0.499999 rather than 0.5: exact halves round down, as the statistics
      // gathered with this transform always have.
      dest[i][j] = (int16_t)(int)floor(f + 0.499999);
    }
}

void reference_rev_dct(Block block) {
  double tmp[8][8];
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++) {
      double s = 0.0;
      for (int k = 0; k < 8; k++) s += itrans_coef[k][j] * block[i][k];
      tmp[i][j] = s;
    }
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++) {
      double y = 0.0;
      for (int k = 0; k < 8; k++) y += itrans_coef[k][i] * tmp[k][j];
      int v = (int)floor(y + 0.5);
      if (v < -256) v = -256;
      if (v > 255) v = 255;
      block[i][j] = (int16_t)v;
    }
}

// ---------------------------------------------------------------------------
// Quick inverse transform: the integer Loeffler-Ligtenberg-Moschytz factorisation
// with 13 fractional bits, one extra bit carried between the passes.
//
// Quantised blocks are mostly zero, so each half of each line is computed by the
// branch of its zero pattern: a line half whose inputs are all nonzero uses the
// factorised products; one with some zero inputs multiplies only its nonzero
// inputs, by constants folded from the factorisation and each rounded to 13 bits;
// one whose inputs are all zero costs nothing.

namespace {

constexpr long roundFix(double v) { return (long)(v * 8192.0 + (v < 0 ? -0.5 : 0.5)); }

constexpr double kA = 0.298631336, kB = 2.053119869, kC = 3.072711026, kD = 1.501321110;
constexpr double kZ1 = -0.899976223, kZ2 = -2.562915447, kZ3 = -1.961570560,
                 kZ4 = -0.390180644, kZ5 = 1.175875602;
constexpr double kE1 = 0.541196100, kE2 = -1.847759065, kE3 = 0.765366865;

// Folded odd-part constants: outputs o0..o3 by inputs e0..e3 (d7, d5, d3, d1).
constexpr int kOdd[4][4] = {
    {(int)roundFix(kA + kZ1 + kZ3 + kZ5), (int)roundFix(kZ5), (int)roundFix(kZ3 + kZ5),
     (int)roundFix(kZ1 + kZ5)},
    {(int)roundFix(kZ5), (int)roundFix(kB + kZ2 + kZ4 + kZ5), (int)roundFix(kZ2 + kZ5),
     (int)roundFix(kZ4 + kZ5)},
    {(int)roundFix(kZ3 + kZ5), (int)roundFix(kZ2 + kZ5), (int)roundFix(kC + kZ2 + kZ3 + kZ5),
     (int)roundFix(kZ5)},
    {(int)roundFix(kZ1 + kZ5), (int)roundFix(kZ4 + kZ5), (int)roundFix(kZ5),
     (int)roundFix(kD + kZ1 + kZ4 + kZ5)},
};
// Folded even-part constants: tmp2 and tmp3 by d2 and d6.
constexpr int kEven2[2] = {(int)roundFix(kE1), (int)roundFix(kE1 + kE2)};
constexpr int kEven3[2] = {(int)roundFix(kE1 + kE3), (int)roundFix(kE1)};

static_assert(kOdd[0][3] == 2260 && kOdd[1][3] == 6436 && kOdd[2][3] == 9633 &&
                  kOdd[3][3] == 11363,
              "folded constants of the d1-only branch");
static_assert(kEven2[1] == -10703 && kEven3[1] == 4433, "folded constants of the d6-only branch");

// One line: inputs d[0..7], the eight sums before descaling in out[0..7].
void idctLine(const int d[8], long out[8]) {
  long tmp0, tmp1, tmp2, tmp3;
  int evenMask = (d[0] != 0) | (d[2] != 0) << 1 | (d[4] != 0) << 2 | (d[6] != 0) << 3;
  if (evenMask == 0xF) {
    long z1 = (long)(d[2] + d[6]) * 4433;
    tmp2 = z1 - (long)d[6] * 15137;
    tmp3 = z1 + (long)d[2] * 6270;
    tmp0 = (long)(d[0] + d[4]) * 8192;
    tmp1 = (long)(d[0] - d[4]) * 8192;
  } else {
    tmp0 = tmp1 = tmp2 = tmp3 = 0;
    if (d[0]) {
      tmp0 = (long)d[0] * 8192;
      tmp1 = tmp0;
    }
    if (d[4]) {
      tmp0 += (long)d[4] * 8192;
      tmp1 -= (long)d[4] * 8192;
    }
    if (d[2]) {
      tmp2 += (long)d[2] * kEven2[0];
      tmp3 += (long)d[2] * kEven3[0];
    }
    if (d[6]) {
      tmp2 += (long)d[6] * kEven2[1];
      tmp3 += (long)d[6] * kEven3[1];
    }
  }
  long tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

  long e[4] = {d[7], d[5], d[3], d[1]};
  long o[4] = {0, 0, 0, 0};
  int oddMask = (e[0] != 0) | (e[1] != 0) << 1 | (e[2] != 0) << 2 | (e[3] != 0) << 3;
  if (oddMask == 0xF) {
    long z1 = e[0] + e[3], z2 = e[1] + e[2], z3 = e[0] + e[2], z4 = e[1] + e[3];
    long z5 = (z3 + z4) * 9633;
    long e0 = e[0] * 2446, e1 = e[1] * 16819, e2 = e[2] * 25172, e3 = e[3] * 12299;
    z1 *= -7373;
    z2 *= -20995;
    z3 *= -16069;
    z4 *= -3196;
    z3 += z5;
    z4 += z5;
    o[0] = e0 + z1 + z3;
    o[1] = e1 + z2 + z4;
    o[2] = e2 + z2 + z3;
    o[3] = e3 + z1 + z4;
  } else if (oddMask) {
    for (int k = 0; k < 4; k++) {
      if (!e[k]) continue;
      for (int m = 0; m < 4; m++) o[m] += e[k] * kOdd[m][k];
    }
  }
  out[0] = tmp10 + o[3];
  out[7] = tmp10 - o[3];
  out[1] = tmp11 + o[2];
  out[6] = tmp11 - o[2];
  out[2] = tmp12 + o[1];
  out[5] = tmp12 - o[1];
  out[3] = tmp13 + o[0];
  out[4] = tmp13 - o[0];
}

}  // namespace

void mpeg_jrevdct_quick_portable(Block block) {
  int d[8];
  long out[8];
  for (int r = 0; r < 8; r++) {
    int16_t* row = block[r];
    if (!(row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7])) {
      // A row with only its DC is flat: no multiplication needed.
      int16_t v = (int16_t)(row[0] * 2);
      for (int k = 0; k < 8; k++) row[k] = v;
      continue;
    }
    for (int k = 0; k < 8; k++) d[k] = row[k];
    idctLine(d, out);
    for (int k = 0; k < 8; k++) row[k] = (int16_t)((out[k] + 2048) >> 12);
  }
  for (int c = 0; c < 8; c++) {
    for (int k = 0; k < 8; k++) d[k] = block[k][c];
    idctLine(d, out);
    for (int k = 0; k < 8; k++) block[k][c] = (int16_t)((out[k] + 65536) >> 17);
  }
}

#if defined(__SSE2__)

namespace {

// Four 32-bit lanes each for lines 0..3 and 4..7.
struct Wide {
  __m128i lo, hi;
};

inline Wide add(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide sub(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

// Two inputs of eight lines interleaved, ready for pmaddwd.
struct Pair {
  __m128i lo, hi;
  Pair(__m128i a, __m128i b) : lo(_mm_unpacklo_epi16(a, b)), hi(_mm_unpackhi_epi16(a, b)) {}
};

// a c1 + b c2 per line, exact in 32 bits.
inline Wide products(const Pair& p, int c1, int c2) {
  const __m128i k = factorPair(c1, c2);
  return {_mm_madd_epi16(p.lo, k), _mm_madd_epi16(p.hi, k)};
}

inline Wide widened(__m128i v) {
  return {_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16), _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)};
}

// Register k holds input k of eight lines; on return register k holds sum k of
// each line before descaling. The line-by-line transform multiplies by the
// factorised constants when all four inputs of a half are nonzero and by the
// folded constants otherwise; the two differ by one in a few places, so the
// folded products are formed for every line and the difference added where
// the factorised ones apply. With 16-bit inputs no sum leaves 32 bits: the
// largest is below 61214 x 32768 < 2^31.
[[gnu::always_inline]] inline void idctLines(const __m128i d[8], Wide out[8]) {
  const __m128i zero = _mm_setzero_si128();
  Pair p04(d[0], d[4]), p26(d[2], d[6]);
  Wide tmp0 = products(p04, 8192, 8192), tmp1 = products(p04, 8192, -8192);
  Wide tmp2 = products(p26, kEven2[0], kEven2[1]), tmp3 = products(p26, kEven3[0], kEven3[1]);
  // e0..e3 are d7, d5, d3, d1.
  Pair p75(d[7], d[5]), p31(d[3], d[1]);
  Wide o[4];
  for (int m = 0; m < 4; m++)
    o[m] = add(products(p75, kOdd[m][0], kOdd[m][1]), products(p31, kOdd[m][2], kOdd[m][3]));

  __m128i evenAll = _mm_andnot_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(d[0], zero), _mm_cmpeq_epi16(d[2], zero)),
                   _mm_or_si128(_mm_cmpeq_epi16(d[4], zero), _mm_cmpeq_epi16(d[6], zero))),
      _mm_set1_epi16(-1));
  __m128i oddAll = _mm_andnot_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(d[1], zero), _mm_cmpeq_epi16(d[3], zero)),
                   _mm_or_si128(_mm_cmpeq_epi16(d[5], zero), _mm_cmpeq_epi16(d[7], zero))),
      _mm_set1_epi16(-1));
  if (_mm_movemask_epi8(_mm_or_si128(evenAll, oddAll))) {
    // Factorised minus folded: -d6 in tmp2; e1 + e2 + e3 in o1, e1 + e2 in
    // o2, e1 in o3.
    tmp2 = sub(tmp2, widened(_mm_and_si128(d[6], evenAll)));
    __m128i e1 = _mm_and_si128(d[5], oddAll), e2 = _mm_and_si128(d[3], oddAll);
    __m128i e3 = _mm_and_si128(d[1], oddAll);
    Wide w1 = widened(e1), w12 = add(w1, widened(e2));
    o[1] = add(o[1], add(w12, widened(e3)));
    o[2] = add(o[2], w12);
    o[3] = add(o[3], w1);
  }
  Wide tmp10 = add(tmp0, tmp3), tmp13 = sub(tmp0, tmp3);
  Wide tmp11 = add(tmp1, tmp2), tmp12 = sub(tmp1, tmp2);
  out[0] = add(tmp10, o[3]);
  out[7] = sub(tmp10, o[3]);
  out[1] = add(tmp11, o[2]);
  out[6] = sub(tmp11, o[2]);
  out[2] = add(tmp12, o[1]);
  out[5] = sub(tmp12, o[1]);
  out[3] = add(tmp13, o[0]);
  out[4] = sub(tmp13, o[0]);
}

// (v + 2^(shift-1)) >> shift, kept to its low 16 bits as the cast to int16_t
// keeps it (the first pass's sums can exceed 16 bits after descaling).
template <int shift>
__m128i descaled(Wide v) {
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  __m128i lo = _mm_srai_epi32(_mm_add_epi32(v.lo, round), shift);
  __m128i hi = _mm_srai_epi32(_mm_add_epi32(v.hi, round), shift);
  lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
  hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace

// Rows first (the block transposed so that a register holds one input of all
// eight rows), then columns, as the line-by-line transform does. A row holding
// only its DC comes out as the general line gives it (2 x DC), so that
// shortcut needs no counterpart here.
void mpeg_jrevdct_quick_sse2(Block block) {
  __m128i v[8];
  Wide out[8];
  loadBlock(block, v);
  transpose8(v);
  idctLines(v, out);
  for (int k = 0; k < 8; k++) v[k] = descaled<12>(out[k]);
  transpose8(v);
  idctLines(v, out);
  for (int k = 0; k < 8; k++)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block[k]), descaled<17>(out[k]));
}

#else

void mpeg_jrevdct_quick_sse2(Block block) { mpeg_jrevdct_quick_portable(block); }

#endif

void mpeg_jrevdct_quick(Block block) { mpeg_jrevdct_quick_sse2(block); }

// ---------------------------------------------------------------------------

void mp_fwd_dct_block2(Block src, Block dest) {
  if (pureDCT)
    reference_fwd_dct(src, dest);
  else
    mp_fwd_dct_fast(src, dest);
}

void mpeg_jrevdct(Block block) {
  if (pureDCT)
    reference_rev_dct(block);
  else
    mpeg_jrevdct_quick(block);
}
