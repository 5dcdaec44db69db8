#include "video/sources/colour.h"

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

// Four samples of one colour as doubles, two to a register.
struct Samples {
  __m128d lo, hi;
};

Samples samplesOf(const int32_t* s) {
  __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(s));
  return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0xEE))};
}

// factor x sample in double, rounded once to float: the table's value.
inline __m128 product(const Samples& s, double factor) {
  __m128d f = _mm_set1_pd(factor);
  return _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(s.lo, f)), _mm_cvtpd_ps(_mm_mul_pd(s.hi, f)));
}

// Luminance and the two chroma terms of four neighbouring pixels of a row.
struct Terms {
  __m128 lum, cb, cr;
};

Terms termsOf(const int32_t* r, const int32_t* g, const int32_t* b) {
  Samples R = samplesOf(r), G = samplesOf(g), B = samplesOf(b);
  Terms t;
  t.lum = _mm_add_ps(_mm_add_ps(product(R, kFactors[0]), product(G, kFactors[1])),
                     product(B, kFactors[2]));
  t.cb = _mm_add_ps(_mm_add_ps(product(R, kFactors[3]), product(G, kFactors[4])),
                    product(B, kFactors[5]));
  t.cr = _mm_add_ps(_mm_add_ps(product(R, kFactors[5]), product(G, kFactors[6])),
                    product(B, kFactors[7]));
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
  if (lumDiv != 1.0f || chromDiv != 4.0f || width % 8) {
    RgbToYccPortable(rows, width, height, lum, cb, cr, lumDiv, chromDiv);
    return;
  }
  for (int y = 0; y < height; y += 2)
    for (int x = 0; x < width; x += 8) {
      RowColours top(rows[y] + 3 * x), bottom(rows[y + 1] + 3 * x);
      Terms t0 = termsOf(top.r, top.g, top.b), t1 = termsOf(top.r + 4, top.g + 4, top.b + 4);
      Terms b0 = termsOf(bottom.r, bottom.g, bottom.b);
      Terms b1 = termsOf(bottom.r + 4, bottom.g + 4, bottom.b + 4);
      storeTruncated(t0.lum, t1.lum, lum[y] + x);
      storeTruncated(b0.lum, b1.lum, lum[y + 1] + x);
      __m128 cbs = squareChroma(t0.cb, t1.cb, b0.cb, b1.cb);
      __m128 crs = squareChroma(t0.cr, t1.cr, b0.cr, b1.cr);
      // Cb in the low four lanes, Cr in the high four.
      alignas(16) uint8_t both[8];
      storeTruncated(cbs, crs, both);
      for (int k = 0; k < 4; k++) {
        cb[y / 2][x / 2 + k] = both[k];
        cr[y / 2][x / 2 + k] = both[4 + k];
      }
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
