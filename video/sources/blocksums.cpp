#include "video/sources/blocksums.h"

#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void BlockSums::Compute(uint8_t* const* rows, int width, int height) {
  int cols = width - 7, lines = height - 7;
  if (cols < 1 || lines < 1) {
    stride_ = 0;
    sums_.clear();
    return;
  }
  // Eight more than the positions, so that eight sums can always be read.
  stride_ = cols + 8;
  sums_.assign(static_cast<size_t>(lines) * stride_, 0);
  columns_.assign(static_cast<size_t>(width), 0);
  // Sums of 8 samples down each column, moved a row at a time; each row's
  // squares are then 8 neighbouring column sums, moved a column at a time.
  for (int r = 0; r < 8; r++)
    for (int x = 0; x < width; x++) columns_[x] = static_cast<uint16_t>(columns_[x] + rows[r][x]);
  for (int y = 0; y < lines; y++) {
    if (y > 0)
      for (int x = 0; x < width; x++)
        columns_[x] = static_cast<uint16_t>(columns_[x] + rows[y + 7][x] - rows[y - 1][x]);
    uint16_t* out = &sums_[static_cast<size_t>(y) * stride_];
    int s = 0;
    for (int x = 0; x < 8; x++) s += columns_[x];
    out[0] = static_cast<uint16_t>(s);
    for (int x = 1; x < cols; x++) {
      s += columns_[x + 7] - columns_[x - 1];
      out[x] = static_cast<uint16_t>(s);
    }
  }
}

void QuarterSums(const LumMacroblock block, int32_t quarters[4]) {
  for (int q = 0; q < 4; q++) quarters[q] = 0;
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 16; k++) quarters[(r >= 8) * 2 + (k >= 8)] += block[r][k];
}

int32_t QuarterBound(const BlockSums& sums, int row, int col, const int32_t quarters[4]) {
  return std::abs(sums.At(row, col) - quarters[0]) + std::abs(sums.At(row, col + 8) - quarters[1]) +
         std::abs(sums.At(row + 8, col) - quarters[2]) +
         std::abs(sums.At(row + 8, col + 8) - quarters[3]);
}

int32_t AveragedQuarterBound(const BlockSums& sums, int row, int col,
                             const int32_t quarters[4], const int32_t fixed[4]) {
  const int32_t square[4] = {sums.At(row, col), sums.At(row, col + 8), sums.At(row + 8, col),
                             sums.At(row + 8, col + 8)};
  int32_t twice = 0;
  for (int q = 0; q < 4; q++) {
    // Twice the average's sum lies in [s, s + 64] with s = square + fixed.
    int32_t s = square[q] + fixed[q], c = 2 * quarters[q];
    if (s > c)
      twice += s - c;
    else if (c > s + 64)
      twice += c - s - 64;
  }
  // The sum of absolute differences is a whole number at least twice / 2.
  return twice / 2;
}

unsigned QuarterBoundsBelowPortable(const BlockSums& sums, int row, int col, int count,
                                    const int32_t quarters[4], int32_t best) {
  unsigned bits = 0;
  for (int k = 0; k < count && k < 8; k++)
    if (QuarterBound(sums, row, col + k, quarters) < best) bits |= 1u << k;
  return bits;
}

#if defined(__SSE2__)

unsigned QuarterBoundsBelowSse2(const BlockSums& sums, int row, int col, int count,
                                const int32_t quarters[4], int32_t best) {
  if (best <= 0 || count <= 0) return 0;
  if (count > 8) count = 8;
  unsigned all = (1u << count) - 1;
  // A bound is at most 4 x 255 x 64 = 65280: every square may beat a larger best.
  if (best > 65280) return all;
  auto load = [&](int r, int c) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums.Row(r, c)));
  };
  // Square sums and quarter sums are at most 16320: their differences fit 16
  // signed bits, the bounds 16 unsigned bits.
  auto term = [](__m128i s, int32_t q) {
    __m128i d = _mm_sub_epi16(s, _mm_set1_epi16(static_cast<int16_t>(q)));
    return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
  };
  __m128i bound = _mm_add_epi16(_mm_add_epi16(term(load(row, col), quarters[0]),
                                              term(load(row, col + 8), quarters[1])),
                                _mm_add_epi16(term(load(row + 8, col), quarters[2]),
                                              term(load(row + 8, col + 8), quarters[3])));
  // bound < best, unsigned: nothing is left of bound - (best - 1).
  __m128i over = _mm_subs_epu16(bound, _mm_set1_epi16(static_cast<int16_t>(best - 1)));
  unsigned bytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())));
  unsigned bits = 0;
  for (int k = 0; k < 8; k++) bits |= ((bytes >> (2 * k)) & 1u) << k;
  return bits & all;
}

unsigned QuarterBoundsBelow(const BlockSums& sums, int row, int col, int count,
                            const int32_t quarters[4], int32_t best) {
  return QuarterBoundsBelowSse2(sums, row, col, count, quarters, best);
}

#else

unsigned QuarterBoundsBelowSse2(const BlockSums& sums, int row, int col, int count,
                                const int32_t quarters[4], int32_t best) {
  return QuarterBoundsBelowPortable(sums, row, col, count, quarters, best);
}

unsigned QuarterBoundsBelow(const BlockSums& sums, int row, int col, int count,
                            const int32_t quarters[4], int32_t best) {
  return QuarterBoundsBelowPortable(sums, row, col, count, quarters, best);
}

#endif
