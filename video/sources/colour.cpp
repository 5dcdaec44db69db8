#include "video/sources/colour.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// Y from R, G, B; Cb from R, G, B; Cr from R, G, B (the 0.5 serves both chroma).
const double kFactors[8] = {0.299, 0.587, 0.114, -0.16874, -0.33126, 0.5, -0.41869, -0.08131};

// The eight products by sample value.
struct ColourTables {
  float t[8][256];
  ColourTables() {
    for (int k = 0; k < 8; k++)
      for (int i = 0; i < 256; i++) t[k][i] = (float)(kFactors[k] * i);
  }
};

const ColourTables& tables() {
  static const ColourTables ct;
  return ct;
}

}  // namespace

void RgbToYccPortable(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                      uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  const float(&T)[8][256] = tables().t;
  for (int y = 0; y < height; y += 2) {
    const uint8_t* r0 = rows[y];
    const uint8_t* r1 = rows[y + 1];
    uint8_t* y0 = lum[y];
    uint8_t* y1 = lum[y + 1];
    uint8_t* cbRow = cb[y / 2];
    uint8_t* crRow = cr[y / 2];
    for (int x = 0; x < width; x += 2) {
      const uint8_t* px[4] = {r0 + 3 * x, r1 + 3 * x, r0 + 3 * x + 3, r1 + 3 * x + 3};
      uint8_t* yOut[4] = {&y0[x], &y1[x], &y0[x + 1], &y1[x + 1]};
      float sb = 0.0f, sr = 0.0f;
      for (int k = 0; k < 4; k++) {
        int R = px[k][0], G = px[k][1], B = px[k][2];
        float l = (T[0][R] + T[1][G]) + T[2][B];
        if (lumDiv != 1.0f) l /= lumDiv;
        *yOut[k] = (uint8_t)(int)l;
        sb += (T[3][R] + T[4][G]) + T[5][B];
        sr += (T[5][R] + T[6][G]) + T[7][B];
      }
      cbRow[x / 2] = (uint8_t)(int)(128.0f + sb / chromDiv);
      crRow[x / 2] = (uint8_t)(int)(128.0f + sr / chromDiv);
    }
  }
}

#if defined(__SSE2__)

namespace {

// factor x sample rounded once to float, computed in float: the factor is
// split into a high part of 12 fractional bits, whose product with a sample is
// exact, and the small rest, so that high x sample + rest x sample rounds to
// the table's value. A factor with no rest (0.5) takes one multiplication. The
// construction is checked against the table once for every factor and sample
// before it is used.
struct SplitFactor {
  __m128 high, low;
  bool whole;
  explicit SplitFactor(double f) {
    double h = std::round(f * 4096.0) / 4096.0;
    high = _mm_set1_ps((float)h);
    low = _mm_set1_ps((float)(f - h));
    whole = f == h;
  }
};

[[gnu::always_inline]] inline __m128 product(__m128 samples, const SplitFactor& f) {
  return _mm_add_ps(_mm_mul_ps(samples, f.high), _mm_mul_ps(samples, f.low));
}

// The factor shared by both chroma terms, 0.5, has no rest.
constexpr int kHalf = 5;

[[gnu::always_inline]] inline __m128 halfProduct(__m128 samples, const SplitFactor& f) {
  return _mm_mul_ps(samples, f.high);
}

struct SplitFactors {
  SplitFactor f[8] = {SplitFactor(kFactors[0]), SplitFactor(kFactors[1]), SplitFactor(kFactors[2]),
                      SplitFactor(kFactors[3]), SplitFactor(kFactors[4]), SplitFactor(kFactors[5]),
                      SplitFactor(kFactors[6]), SplitFactor(kFactors[7])};
  bool exact = f[kHalf].whole;
  SplitFactors() {
    const ColourTables& ct = tables();
    for (int k = 0; k < 8; k++)
      for (int i = 0; i < 256; i += 4) {
        alignas(16) float got[4];
        __m128 s = _mm_setr_ps((float)i, (float)(i + 1), (float)(i + 2), (float)(i + 3));
        _mm_store_ps(got, k == kHalf ? halfProduct(s, f[k]) : product(s, f[k]));
        for (int j = 0; j < 4; j++) exact = exact && got[j] == ct.t[k][i + j];
      }
  }
};

const SplitFactors& splitFactors() {
  static const SplitFactors s;
  return s;
}

// Luminance and the two chroma terms of four neighbouring pixels of a row.
struct Terms {
  __m128 lum, cb, cr;
};

// R, G and B of four neighbouring pixels, one pixel a lane, as floats.
struct Channels {
  __m128 R, G, B;
};

// Four pixels from the low 12 bytes of `px`: pixel k's bytes 3k..3k+3 (the
// last one the next pixel's red) brought to lane k by byte shifts and
// interleaving, then R, G and B picked out of each lane.
[[gnu::always_inline]] inline Channels channelsOf(__m128i px) {
  __m128i p01 = _mm_unpacklo_epi32(px, _mm_srli_si128(px, 3));
  __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(px, 6), _mm_srli_si128(px, 9));
  __m128i p = _mm_unpacklo_epi64(p01, p23);
  const __m128i byte = _mm_set1_epi32(0xFF);
  Channels c;
  c.R = _mm_cvtepi32_ps(_mm_and_si128(p, byte));
  c.G = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byte));
  c.B = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byte));
  return c;
}

[[gnu::always_inline]] inline Terms termsOf(const Channels& c, const SplitFactor* f) {
  Terms t;
  t.lum = _mm_add_ps(_mm_add_ps(product(c.R, f[0]), product(c.G, f[1])), product(c.B, f[2]));
  t.cb = _mm_add_ps(_mm_add_ps(product(c.R, f[3]), product(c.G, f[4])), halfProduct(c.B, f[kHalf]));
  t.cr = _mm_add_ps(_mm_add_ps(halfProduct(c.R, f[kHalf]), product(c.G, f[6])), product(c.B, f[7]));
  return t;
}

// Truncated values of eight lanes (all within 0..255) as bytes.
[[gnu::always_inline]] inline __m128i truncated(__m128 a, __m128 b) {
  __m128i w = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
  return _mm_packus_epi16(w, w);
}

// The chroma of four squares from the terms of columns x..x+7 of both rows: the
// sum in the portable order, upper-left, lower-left, upper-right, lower-right.
[[gnu::always_inline]] inline __m128 squareChroma(__m128 top0, __m128 top1, __m128 bottom0,
                                                  __m128 bottom1) {
  __m128 topLeft = _mm_shuffle_ps(top0, top1, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 topRight = _mm_shuffle_ps(top0, top1, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 bottomLeft = _mm_shuffle_ps(bottom0, bottom1, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 bottomRight = _mm_shuffle_ps(bottom0, bottom1, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(topLeft, bottomLeft), topRight), bottomRight);
  // A quarter is exact in float, as the division by 4 is.
  return _mm_add_ps(_mm_set1_ps(128.0f), _mm_mul_ps(s, _mm_set1_ps(0.25f)));
}

// Eight pixels (24 bytes) as two runs of four: two loads that overlap by eight
// bytes and stay within the pixels.
struct EightPixels {
  Channels left, right;
  [[gnu::always_inline]] explicit EightPixels(const uint8_t* px) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 8));
    left = channelsOf(first);
    right = channelsOf(_mm_srli_si128(last, 4));
  }
};

// Cb in the low four bytes, Cr in the next four.
[[gnu::always_inline]] inline void storeChroma(__m128i both, uint8_t* cb, uint8_t* cr) {
  int32_t cbBytes = _mm_cvtsi128_si32(both), crBytes = _mm_cvtsi128_si32(_mm_srli_si128(both, 4));
  memcpy(cb, &cbBytes, 4);
  memcpy(cr, &crBytes, 4);
}

// The planes of a square of 8 x 2 pixels from the table's products.
[[gnu::always_inline]] inline void exactGroup(const EightPixels& top, const EightPixels& bottom,
                                              const SplitFactor* f, uint8_t* y0, uint8_t* y1,
                                              uint8_t* cb, uint8_t* cr) {
  Terms tl = termsOf(top.left, f), tr = termsOf(top.right, f);
  Terms bl = termsOf(bottom.left, f), br = termsOf(bottom.right, f);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y0), truncated(tl.lum, tr.lum));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y1), truncated(bl.lum, br.lum));
  __m128 cbs = squareChroma(tl.cb, tr.cb, bl.cb, br.cb);
  __m128 crs = squareChroma(tl.cr, tr.cr, bl.cr, br.cr);
  storeChroma(truncated(cbs, crs), cb, cr);
}

// The estimate: each value straight from the samples with one rounded factor a
// channel, chroma from the channels summed over the square (sums of small
// whole numbers are exact in float). An estimate and the table's value differ
// by less than 1.2 x 10^-4 (worked below), so where the estimate lies further
// than kMargin (over four times that) from every whole number both truncate
// alike.
//
// The table's value against the exact one: every product and every float sum
// is rounded once, by at most half a unit in the last place (2^-17 below 256,
// 2^-16 below 512), so a luminance lies within 4 x 10^-5 of the exact value and
// a chroma value (four pixels' terms summed, divided by 4, plus 128) within
// 5 x 10^-5. The estimate: its factors, rounded to float, are within 2^-24 of
// the exact ones relatively and its products and sums are rounded as above:
// within 6 x 10^-5 of the exact value, and within 2^-17 more once the margin
// is added.
//
// Exact luminances are whole numbers only as N / 1000 with N = 299 R + 587 G +
// 114 B, at least 0.114 from 0 unless the pixel is black, whose products are
// all exactly 0: an estimate near 0 truncates as the table does.
constexpr float kMargin = 1.0f / 2048;

struct EstimateFactors {
  __m128 lum[3], cb[3], cr[3];
  EstimateFactors() {
    for (int k = 0; k < 3; k++) {
      lum[k] = _mm_set1_ps((float)kFactors[k]);
      // Chroma from channel sums over the four pixels of a square: a quarter
      // of each factor.
      cb[k] = _mm_set1_ps((float)(kFactors[3 + k] / 4));
      cr[k] = _mm_set1_ps((float)(kFactors[5 + k] / 4));
    }
  }
};

[[gnu::always_inline]] inline __m128 weighted(const __m128* k, __m128 R, __m128 G, __m128 B) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(R, k[0]), _mm_mul_ps(G, k[1])), _mm_mul_ps(B, k[2]));
}

// Truncated values of eight lanes plus `offset` as bytes, from the truncations
// of each value kMargin above and below; `sure` keeps only the lanes where both
// agree, that is, no whole number lies within kMargin of the value (less the
// sums' own rounding, below 2^-17 for values below 256). Truncation goes toward
// zero, so a value within kMargin above 0 (a black pixel's luminance, exactly
// 0) counts as sure and gives 0, as the table does.
[[gnu::always_inline]] inline __m128i truncatedChecked(__m128 a, __m128 b, __m128 offset,
                                                       __m128i& sure) {
  const __m128 up = _mm_add_ps(offset, _mm_set1_ps(kMargin)), down = _mm_sub_ps(offset, _mm_set1_ps(kMargin));
  __m128i upA = _mm_cvttps_epi32(_mm_add_ps(a, up)), upB = _mm_cvttps_epi32(_mm_add_ps(b, up));
  __m128i downA = _mm_cvttps_epi32(_mm_add_ps(a, down)), downB = _mm_cvttps_epi32(_mm_add_ps(b, down));
  sure = _mm_and_si128(sure, _mm_and_si128(_mm_cmpeq_epi32(upA, downA), _mm_cmpeq_epi32(upB, downB)));
  __m128i w = _mm_packs_epi32(upA, upB);
  return _mm_packus_epi16(w, w);
}

// Lanes 0..3 of the sums of pixels 2k and 2k + 1 of the eight columns.
[[gnu::always_inline]] inline __m128 pairSums(__m128 left, __m128 right) {
  return _mm_add_ps(_mm_shuffle_ps(left, right, _MM_SHUFFLE(2, 0, 2, 0)),
                    _mm_shuffle_ps(left, right, _MM_SHUFFLE(3, 1, 3, 1)));
}

// The planes of a square of 8 x 2 pixels from the estimates; false, with
// nothing written, when one of them is too near a whole number to decide.
[[gnu::always_inline]] inline bool estimatedGroup(const EightPixels& top, const EightPixels& bottom,
                                                  const EstimateFactors& k, uint8_t* y0, uint8_t* y1,
                                                  uint8_t* cb, uint8_t* cr) {
  __m128i sure = _mm_set1_epi32(-1);
  const __m128 zero = _mm_setzero_ps();
  __m128i lumTop = truncatedChecked(weighted(k.lum, top.left.R, top.left.G, top.left.B),
                                    weighted(k.lum, top.right.R, top.right.G, top.right.B), zero, sure);
  __m128i lumBottom = truncatedChecked(weighted(k.lum, bottom.left.R, bottom.left.G, bottom.left.B),
                                       weighted(k.lum, bottom.right.R, bottom.right.G, bottom.right.B),
                                       zero, sure);
  __m128 R = pairSums(_mm_add_ps(top.left.R, bottom.left.R), _mm_add_ps(top.right.R, bottom.right.R));
  __m128 G = pairSums(_mm_add_ps(top.left.G, bottom.left.G), _mm_add_ps(top.right.G, bottom.right.G));
  __m128 B = pairSums(_mm_add_ps(top.left.B, bottom.left.B), _mm_add_ps(top.right.B, bottom.right.B));
  // 128 is added with the margin (128 +- 1/2048 are exact in float).
  __m128i chroma = truncatedChecked(weighted(k.cb, R, G, B), weighted(k.cr, R, G, B),
                                    _mm_set1_ps(128.0f), sure);
  if (_mm_movemask_epi8(sure) != 0xFFFF) return false;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y0), lumTop);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y1), lumBottom);
  storeChroma(chroma, cb, cr);
  return true;
}

}  // namespace

void RgbToYccSse2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  const SplitFactors& split = splitFactors();
  if (lumDiv != 1.0f || chromDiv != 4.0f || width % 8 || !split.exact) {
    RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
    return;
  }
  const SplitFactor* f = split.f;
  static const EstimateFactors estimate;
  // Grey pixels have whole chroma and luminance, which the estimate never
  // decides: after two or more estimates that failed in a row the next groups
  // go straight to the table's products, 1, 3, 7 .. up to 63 of them before the
  // estimate is tried again, so that grey areas cost little more than the
  // products alone, while a lone failure costs nothing more.
  int skip = 0, failures = 0;
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 8) {
      EightPixels top(rows[y] + 3 * x), bottom(rows[y + 1] + 3 * x);
      uint8_t *y0 = lum[y] + x, *y1 = lum[y + 1] + x, *cbOut = cb[y / 2] + x / 2, *crOut = cr[y / 2] + x / 2;
      if (skip == 0 && estimatedGroup(top, bottom, estimate, y0, y1, cbOut, crOut)) {
        failures = 0;
        continue;
      }
      exactGroup(top, bottom, f, y0, y1, cbOut, crOut);
      if (skip > 0) {
        skip--;
      } else {
        failures = failures < 7 ? failures + 1 : 7;
        skip = (1 << (failures - 1)) - 1;
      }
    }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define BQ_COLOUR_AVX2 1
#endif

#if defined(BQ_COLOUR_AVX2)

// AVX2 holds eight lanes: a square of 16 x 2 pixels takes half the estimate's
// arithmetic of two squares of 8 x 2, and the channels come out of the bytes
// with one shuffle each. The functions are compiled for AVX2 alone (no fused
// multiply-add), so every float operation rounds as the SSE2 one does, and run
// only where the processor has it.
#define BQ_AVX2 __attribute__((target("avx2")))
#define BQ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

// R, G, B of eight pixels as floats, one pixel a lane.
struct Channels8 {
  __m256 R, G, B;
};

// Byte shuffles that move the red, green or blue of the four pixels of a 16-byte
// lane (pixel j at byte offset + 3j) to the low byte of 32-bit lane j, zeros
// above: `offset` of the low and the high 128-bit lane.
BQ_AVX2_INLINE __m256i channelShuffle(int channel, int lowOffset, int highOffset) {
  alignas(32) int8_t m[32];
  for (int half = 0; half < 2; half++)
    for (int j = 0; j < 4; j++) {
      int at = 16 * half + 4 * j;
      m[at] = (int8_t)((half ? highOffset : lowOffset) + 3 * j + channel);
      m[at + 1] = m[at + 2] = m[at + 3] = (int8_t)0x80;
    }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// The shuffles of the two halves of a 16-pixel run: the first register holds
// pixels 0..3 and 8..11, the second 4..7 and 12..15 (the last four read from
// four bytes in, so that no load passes the run's 48 bytes).
struct Shuffles {
  __m256i first[3], second[3];
};

BQ_AVX2_INLINE Shuffles shuffles() {
  Shuffles s;
  for (int c = 0; c < 3; c++) {
    s.first[c] = channelShuffle(c, 0, 0);
    s.second[c] = channelShuffle(c, 0, 4);
  }
  return s;
}

BQ_AVX2_INLINE __m256i twoLoads(const uint8_t* low, const uint8_t* high) {
  __m256i v = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
  return _mm256_inserti128_si256(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

BQ_AVX2_INLINE Channels8 channelsOf8(__m256i bytes, const __m256i* shuffle) {
  Channels8 c;
  c.R = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, shuffle[0]));
  c.G = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, shuffle[1]));
  c.B = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, shuffle[2]));
  return c;
}

// Sixteen pixels of a row (48 bytes from `px`) in the two registers' order.
struct SixteenPixels {
  Channels8 first, second;
  BQ_AVX2_INLINE SixteenPixels(const uint8_t* px, const Shuffles& s) {
    first = channelsOf8(twoLoads(px, px + 24), s.first);
    second = channelsOf8(twoLoads(px + 12, px + 32), s.second);
  }
};

// The factors broadcast to eight lanes: the split ones of the table's products
// and the estimate's.
struct Factors8 {
  __m256 high[8], low[8];
  __m256 lum[3], cb[3], cr[3];
};

BQ_AVX2_INLINE Factors8 factors8(const SplitFactor* f) {
  Factors8 k;
  for (int i = 0; i < 8; i++) {
    k.high[i] = _mm256_broadcastss_ps(f[i].high);
    k.low[i] = _mm256_broadcastss_ps(f[i].low);
  }
  for (int i = 0; i < 3; i++) {
    k.lum[i] = _mm256_set1_ps((float)kFactors[i]);
    k.cb[i] = _mm256_set1_ps((float)(kFactors[3 + i] / 4));
    k.cr[i] = _mm256_set1_ps((float)(kFactors[5 + i] / 4));
  }
  return k;
}

BQ_AVX2_INLINE __m256 product8(__m256 s, const Factors8& k, int i) {
  return _mm256_add_ps(_mm256_mul_ps(s, k.high[i]), _mm256_mul_ps(s, k.low[i]));
}

BQ_AVX2_INLINE __m256 halfProduct8(__m256 s, const Factors8& k) {
  return _mm256_mul_ps(s, k.high[kHalf]);
}

struct Terms8 {
  __m256 lum, cb, cr;
};

BQ_AVX2_INLINE Terms8 termsOf8(const Channels8& c, const Factors8& k) {
  Terms8 t;
  t.lum = _mm256_add_ps(_mm256_add_ps(product8(c.R, k, 0), product8(c.G, k, 1)), product8(c.B, k, 2));
  t.cb = _mm256_add_ps(_mm256_add_ps(product8(c.R, k, 3), product8(c.G, k, 4)), halfProduct8(c.B, k));
  t.cr = _mm256_add_ps(_mm256_add_ps(halfProduct8(c.R, k), product8(c.G, k, 6)), product8(c.B, k, 7));
  return t;
}

// Even and odd pixels of the run from the two registers, lane for lane in the
// squares' order 0..7 (the shuffles work within each 128-bit half).
BQ_AVX2_INLINE __m256 evenPixels(__m256 first, __m256 second) {
  return _mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0));
}

BQ_AVX2_INLINE __m256 oddPixels(__m256 first, __m256 second) {
  return _mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1));
}

// The chroma of eight squares, summed in the portable order: upper-left,
// lower-left, upper-right, lower-right; the quarter is exact.
BQ_AVX2_INLINE __m256 squareChroma8(__m256 topFirst, __m256 topSecond, __m256 bottomFirst,
                                    __m256 bottomSecond) {
  __m256 s = _mm256_add_ps(evenPixels(topFirst, topSecond), evenPixels(bottomFirst, bottomSecond));
  s = _mm256_add_ps(_mm256_add_ps(s, oddPixels(topFirst, topSecond)), oddPixels(bottomFirst, bottomSecond));
  return _mm256_add_ps(_mm256_set1_ps(128.0f), _mm256_mul_ps(s, _mm256_set1_ps(0.25f)));
}

// Sixteen luminances of each row as bytes: `top` and `bottom` are the rows'
// truncated values packed to 16 bits (pixels 0..7 low, 8..15 high).
BQ_AVX2_INLINE void storeLuminance(__m256i top, __m256i bottom, uint8_t* y0, uint8_t* y1) {
  __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(top, bottom), _MM_SHUFFLE(3, 1, 2, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y0), _mm256_castsi256_si128(bytes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y1), _mm256_extracti128_si256(bytes, 1));
}

// Eight Cb and eight Cr from their truncated values packed to 16 bits (Cb 0..3,
// Cr 0..3 low; Cb 4..7, Cr 4..7 high).
BQ_AVX2_INLINE void storeChroma8(__m256i both, uint8_t* cb, uint8_t* cr) {
  __m256i bytes = _mm256_packus_epi16(both, both);
  __m128i ordered = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cb), ordered);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cr), _mm_srli_si128(ordered, 8));
}

BQ_AVX2_INLINE __m256i truncated8(__m256 a, __m256 b) {
  return _mm256_packs_epi32(_mm256_cvttps_epi32(a), _mm256_cvttps_epi32(b));
}

// The planes of a square of 16 x 2 pixels from the table's products.
BQ_AVX2_INLINE void exactGroup16(const SixteenPixels& top, const SixteenPixels& bottom,
                                 const Factors8& k, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                                 uint8_t* cr) {
  Terms8 tf = termsOf8(top.first, k), ts = termsOf8(top.second, k);
  Terms8 bf = termsOf8(bottom.first, k), bs = termsOf8(bottom.second, k);
  storeLuminance(truncated8(tf.lum, ts.lum), truncated8(bf.lum, bs.lum), y0, y1);
  __m256 cbs = squareChroma8(tf.cb, ts.cb, bf.cb, bs.cb);
  __m256 crs = squareChroma8(tf.cr, ts.cr, bf.cr, bs.cr);
  storeChroma8(truncated8(cbs, crs), cb, cr);
}

BQ_AVX2_INLINE __m256 weighted8(const __m256* k, __m256 R, __m256 G, __m256 B) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(R, k[0]), _mm256_mul_ps(G, k[1])),
                       _mm256_mul_ps(B, k[2]));
}

// As truncatedChecked: the truncations kMargin above and below, `sure` keeping
// the lanes where they agree; the values packed to 16 bits.
BQ_AVX2_INLINE __m256i truncatedChecked8(__m256 a, __m256 b, __m256 offset, __m256i& sure) {
  const __m256 up = _mm256_add_ps(offset, _mm256_set1_ps(kMargin));
  const __m256 down = _mm256_sub_ps(offset, _mm256_set1_ps(kMargin));
  __m256i upA = _mm256_cvttps_epi32(_mm256_add_ps(a, up)), upB = _mm256_cvttps_epi32(_mm256_add_ps(b, up));
  __m256i downA = _mm256_cvttps_epi32(_mm256_add_ps(a, down));
  __m256i downB = _mm256_cvttps_epi32(_mm256_add_ps(b, down));
  sure = _mm256_and_si256(sure, _mm256_and_si256(_mm256_cmpeq_epi32(upA, downA),
                                                 _mm256_cmpeq_epi32(upB, downB)));
  return _mm256_packs_epi32(upA, upB);
}

BQ_AVX2_INLINE __m256 squareSum8(__m256 topFirst, __m256 topSecond, __m256 bottomFirst,
                                 __m256 bottomSecond) {
  __m256 first = _mm256_add_ps(topFirst, bottomFirst), second = _mm256_add_ps(topSecond, bottomSecond);
  return _mm256_add_ps(evenPixels(first, second), oddPixels(first, second));
}

// The planes of a square of 16 x 2 pixels from the estimates; false, with
// nothing written, when one of them is too near a whole number to decide.
BQ_AVX2_INLINE bool estimatedGroup16(const SixteenPixels& top, const SixteenPixels& bottom,
                                     const Factors8& k, uint8_t* y0, uint8_t* y1, uint8_t* cb,
                                     uint8_t* cr) {
  __m256i sure = _mm256_set1_epi32(-1);
  const __m256 zero = _mm256_setzero_ps();
  __m256i lumTop = truncatedChecked8(weighted8(k.lum, top.first.R, top.first.G, top.first.B),
                                     weighted8(k.lum, top.second.R, top.second.G, top.second.B),
                                     zero, sure);
  __m256i lumBottom =
      truncatedChecked8(weighted8(k.lum, bottom.first.R, bottom.first.G, bottom.first.B),
                        weighted8(k.lum, bottom.second.R, bottom.second.G, bottom.second.B), zero, sure);
  __m256 R = squareSum8(top.first.R, top.second.R, bottom.first.R, bottom.second.R);
  __m256 G = squareSum8(top.first.G, top.second.G, bottom.first.G, bottom.second.G);
  __m256 B = squareSum8(top.first.B, top.second.B, bottom.first.B, bottom.second.B);
  __m256i chroma = truncatedChecked8(weighted8(k.cb, R, G, B), weighted8(k.cr, R, G, B),
                                     _mm256_set1_ps(128.0f), sure);
  if (_mm256_movemask_epi8(sure) != -1) return false;
  storeLuminance(lumTop, lumBottom, y0, y1);
  storeChroma8(chroma, cb, cr);
  return true;
}

constexpr int kPrefetchAhead = 1024;

// Runs of 16 pixels with AVX2, a last run of 8 with the SSE2 groups; the
// same choice between estimate and table as the SSE2 conversion makes.
BQ_AVX2 void rgbToYccAvx2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                          uint8_t* const* cb, uint8_t* const* cr, const SplitFactor* f) {
  static const EstimateFactors estimate;
  const Shuffles s = shuffles();
  const Factors8 k = factors8(f);
  int skip = 0, failures = 0;
  for (int y = 0; y < height; y += 2) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      // The caller's frames come from memory rather than cache: ask for the
      // rows' bytes a few groups ahead (past a row's end, the next row's).
      _mm_prefetch(reinterpret_cast<const char*>(rows[y] + 3 * x + kPrefetchAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(rows[y + 1] + 3 * x + kPrefetchAhead), _MM_HINT_T0);
      SixteenPixels top(rows[y] + 3 * x, s), bottom(rows[y + 1] + 3 * x, s);
      uint8_t *y0 = lum[y] + x, *y1 = lum[y + 1] + x, *cbOut = cb[y / 2] + x / 2, *crOut = cr[y / 2] + x / 2;
      if (skip == 0 && estimatedGroup16(top, bottom, k, y0, y1, cbOut, crOut)) {
        failures = 0;
        continue;
      }
      exactGroup16(top, bottom, k, y0, y1, cbOut, crOut);
      if (skip > 0) {
        skip--;
      } else {
        failures = failures < 7 ? failures + 1 : 7;
        skip = (1 << (failures - 1)) - 1;
      }
    }
    if (x < width) {
      EightPixels top(rows[y] + 3 * x), bottom(rows[y + 1] + 3 * x);
      uint8_t *y0 = lum[y] + x, *y1 = lum[y + 1] + x, *cbOut = cb[y / 2] + x / 2, *crOut = cr[y / 2] + x / 2;
      if (!estimatedGroup(top, bottom, estimate, y0, y1, cbOut, crOut))
        exactGroup(top, bottom, f, y0, y1, cbOut, crOut);
    }
  }
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

void RgbToYccAvx2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  const SplitFactors& split = splitFactors();
  if (!hasAvx2() || lumDiv != 1.0f || chromDiv != 4.0f || width % 8 || !split.exact) {
    RgbToYccSse2(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
    return;
  }
  rgbToYccAvx2(rows, width, height, lum, cb, cr, split.f);
}

bool RgbToYccAvx2Runs() { return hasAvx2(); }

void RgbToYcc(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
              uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccAvx2(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

#else

void RgbToYccAvx2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccSse2(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

bool RgbToYccAvx2Runs() { return false; }

void RgbToYcc(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
              uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccSse2(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

#endif

#else

void RgbToYccSse2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

void RgbToYccAvx2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

bool RgbToYccAvx2Runs() { return false; }

void RgbToYcc(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
              uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

#endif
