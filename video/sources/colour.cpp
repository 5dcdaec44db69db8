#include "video/sources/colour.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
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
// the table's value. The construction is checked against the table once for
// every factor and sample before it is used.
struct SplitFactor {
  __m128 high, low;
  explicit SplitFactor(double f) {
    double h = std::round(f * 4096.0) / 4096.0;
    high = _mm_set1_ps((float)h);
    low = _mm_set1_ps((float)(f - h));
  }
};

inline __m128 product(__m128 samples, const SplitFactor& f) {
  return _mm_add_ps(_mm_mul_ps(samples, f.high), _mm_mul_ps(samples, f.low));
}

struct SplitFactors {
  SplitFactor f[8] = {SplitFactor(kFactors[0]), SplitFactor(kFactors[1]), SplitFactor(kFactors[2]),
                      SplitFactor(kFactors[3]), SplitFactor(kFactors[4]), SplitFactor(kFactors[5]),
                      SplitFactor(kFactors[6]), SplitFactor(kFactors[7])};
  bool exact = true;
  SplitFactors() {
    const ColourTables& ct = tables();
    for (int k = 0; k < 8; k++)
      for (int i = 0; i < 256; i += 4) {
        alignas(16) float got[4];
        _mm_store_ps(got, product(_mm_setr_ps((float)i, (float)(i + 1), (float)(i + 2), (float)(i + 3)), f[k]));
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

Terms termsOf(const int32_t* r, const int32_t* g, const int32_t* b, const SplitFactor* f) {
  __m128 R = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(r)));
  __m128 G = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(g)));
  __m128 B = _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(b)));
  Terms t;
  t.lum = _mm_add_ps(_mm_add_ps(product(R, f[0]), product(G, f[1])), product(B, f[2]));
  t.cb = _mm_add_ps(_mm_add_ps(product(R, f[3]), product(G, f[4])), product(B, f[5]));
  t.cr = _mm_add_ps(_mm_add_ps(product(R, f[5]), product(G, f[6])), product(B, f[7]));
  return t;
}

// Truncated values of eight lanes (all within 0..255) as bytes.
void storeTruncated(__m128 a, __m128 b, uint8_t* out) {
  __m128i w = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}

// The chroma of four squares from the terms of columns x..x+7 of both rows: the
// sum in the portable order, upper-left, lower-left, upper-right, lower-right.
__m128 squareChroma(__m128 top0, __m128 top1, __m128 bottom0, __m128 bottom1) {
  __m128 topLeft = _mm_shuffle_ps(top0, top1, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 topRight = _mm_shuffle_ps(top0, top1, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 bottomLeft = _mm_shuffle_ps(bottom0, bottom1, _MM_SHUFFLE(2, 0, 2, 0));
  __m128 bottomRight = _mm_shuffle_ps(bottom0, bottom1, _MM_SHUFFLE(3, 1, 3, 1));
  __m128 s = _mm_add_ps(_mm_add_ps(_mm_add_ps(topLeft, bottomLeft), topRight), bottomRight);
  // A quarter is exact in float, as the division by 4 is.
  return _mm_add_ps(_mm_set1_ps(128.0f), _mm_mul_ps(s, _mm_set1_ps(0.25f)));
}

// Eight pixels of a row split into their colours.
struct RowColours {
  alignas(16) int32_t r[8], g[8], b[8];
  explicit RowColours(const uint8_t* px) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; k++) {
      r[k] = px[3 * k];
      g[k] = px[3 * k + 1];
      b[k] = px[3 * k + 2];
    }
  }
};

}  // namespace

void RgbToYccSse2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  const SplitFactors& split = splitFactors();
  if (lumDiv != 1.0f || chromDiv != 4.0f || width % 8 || !split.exact) {
    RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
    return;
  }
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 8) {
      RowColours top(rows[y] + 3 * x), bottom(rows[y + 1] + 3 * x);
      const SplitFactor* f = split.f;
      Terms t0 = termsOf(top.r, top.g, top.b, f), t1 = termsOf(top.r + 4, top.g + 4, top.b + 4, f);
      Terms b0 = termsOf(bottom.r, bottom.g, bottom.b, f);
      Terms b1 = termsOf(bottom.r + 4, bottom.g + 4, bottom.b + 4, f);
      storeTruncated(t0.lum, t1.lum, lum[y] + x);
      storeTruncated(b0.lum, b1.lum, lum[y + 1] + x);
      __m128 cbs = squareChroma(t0.cb, t1.cb, b0.cb, b1.cb);
      __m128 crs = squareChroma(t0.cr, t1.cr, b0.cr, b1.cr);
      // Cb in the low four lanes, Cr in the high four.
      alignas(16) uint8_t both[8];
      storeTruncated(cbs, crs, both);
      memcpy(cb[y / 2] + x / 2, both, 4);
      memcpy(cr[y / 2] + x / 2, both + 4, 4);
    }
}

void RgbToYcc(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
              uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccSse2(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

#else

void RgbToYccSse2(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
                  uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

void RgbToYcc(const uint8_t* const* rows, int width, int height, uint8_t* const* lum,
              uint8_t* const* cb, uint8_t* const* cr, float lumDiv, float chromDiv) {
  RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
}

#endif
