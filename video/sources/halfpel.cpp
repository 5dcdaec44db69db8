/*
 * Makes half-sample rows by rounded averaging of neighbouring bytes. The portable loops define the
 * result; the SSE2 versions take sixteen samples a step and hand the remainder to those loops.
 * Whether __SSE2__ is defined decides at compile time where the plain entry points lead, and
 * without it the Sse2 names fall back to the portable loops, so callers link either way.
 */
#include "video/sources/halfpel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Reads a[n] as well, so the source row needs n + 1 readable samples.
void HalfRowXPortable(const uint8_t* a, uint8_t* out, int n) {
  for (int x = 0; x < n; x++) out[x] = static_cast<uint8_t>((a[x] + a[x + 1] + 1) >> 1);
}

void HalfRowYPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  for (int x = 0; x < n; x++) out[x] = static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
}

// Both rows need n + 1 readable samples. Samples 1, 2, 3, 4 give (10 + 2) >> 2 = 3.
void HalfRowBothPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  for (int x = 0; x < n; x++)
    out[x] = static_cast<uint8_t>((a[x] + a[x + 1] + b[x] + b[x + 1] + 2) >> 2);
}

#if defined(__SSE2__)

namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (p + q + r + s + 2) >> 2 of 8 samples widened to 16 bits.
inline __m128i quarter(__m128i p, __m128i q, __m128i r, __m128i s) {
  // The largest sum is 4 * 255 + 2 = 1022, so 16-bit lanes cannot overflow.
  __m128i sum = _mm_add_epi16(_mm_add_epi16(p, q), _mm_add_epi16(r, s));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
}

}  // namespace

// Sixteen samples a step (pavgb is (p + q + 1) >> 1); the last few, where a
// step would read past a + n, sample by sample.
void HalfRowXSse2(const uint8_t* a, uint8_t* out, int n) {
  int x = 0;
  for (; x + 16 <= n; x += 16) store(out + x, _mm_avg_epu8(load(a + x), load(a + x + 1)));
  // With n = 35 the loop covers 0..31 and three samples remain; with n a multiple of 16 this call
  // does nothing.
  HalfRowXPortable(a + x, out + x, n - x);
}

void HalfRowYSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  int x = 0;
  for (; x + 16 <= n; x += 16) store(out + x, _mm_avg_epu8(load(a + x), load(b + x)));
  HalfRowYPortable(a + x, b + x, out + x, n - x);
}

// Averaging two pavgb results would round up twice: for 0, 0, 0, 1 it can give 1, where the exact
// formula gives (1 + 2) >> 2 = 0. Hence the sums are formed in 16 bits.
void HalfRowBothSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  const __m128i zero = _mm_setzero_si128();
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    __m128i a0 = load(a + x), a1 = load(a + x + 1), b0 = load(b + x), b1 = load(b + x + 1);
    __m128i low = quarter(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(a1, zero),
                          _mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero));
    __m128i high = quarter(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(a1, zero),
                           _mm_unpackhi_epi8(b0, zero), _mm_unpackhi_epi8(b1, zero));
    // Each lane is at most 255, so the saturating pack changes no value, and low before high
    // restores the sample order.
    store(out + x, _mm_packus_epi16(low, high));
  }
  HalfRowBothPortable(a + x, b + x, out + x, n - x);
}

void HalfRowX(const uint8_t* a, uint8_t* out, int n) { HalfRowXSse2(a, out, n); }
void HalfRowY(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) { HalfRowYSse2(a, b, out, n); }
void HalfRowBoth(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  HalfRowBothSse2(a, b, out, n);
}

#else

void HalfRowXSse2(const uint8_t* a, uint8_t* out, int n) { HalfRowXPortable(a, out, n); }
void HalfRowYSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  HalfRowYPortable(a, b, out, n);
}
void HalfRowBothSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  HalfRowBothPortable(a, b, out, n);
}
void HalfRowX(const uint8_t* a, uint8_t* out, int n) { HalfRowXPortable(a, out, n); }
void HalfRowY(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  HalfRowYPortable(a, b, out, n);
}
void HalfRowBoth(const uint8_t* a, const uint8_t* b, uint8_t* out, int n) {
  HalfRowBothPortable(a, b, out, n);
}

#endif
