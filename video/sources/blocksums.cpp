#include "video/sources/blocksums.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool BlockSums::prepare(int width, int height) {
  cols_ = width - 7;
  lines_ = height - 7;
  if (cols_ < 1 || lines_ < 1) {
    cols_ = lines_ = 0;
    across_ = down_ = SumTable();
    return false;
  }
  // Eight more than the positions on every line, so that eight sums can
  // always be read; the column sums and a row's sums have room for a last
  // step of eight that passes the end.
  across_sums_.resize(static_cast<size_t>(lines_) * (cols_ + 8));
  down_sums_.resize(static_cast<size_t>(cols_) * (lines_ + 8));
  columns_.assign(static_cast<size_t>(width) + 16, 0);
  line_.resize(static_cast<size_t>(cols_) + 8);
  across_.sums = across_sums_.data();
  across_.stride = cols_ + 8;
  down_.sums = down_sums_.data();
  down_.stride = lines_ + 8;
  return true;
}

void BlockSums::store(int y, const uint16_t* row) {
  std::copy(row, row + cols_, across_sums_.begin() + static_cast<ptrdiff_t>(y) * across_.stride);
  uint16_t* down = &down_sums_[static_cast<size_t>(y)];
  for (int x = 0; x < cols_; x++) down[static_cast<size_t>(x) * down_.stride] = row[x];
}

// Sums of 8 samples down each column, moved a row at a time; each row's
// squares are then 8 neighbouring column sums.
void BlockSums::ComputePortable(uint8_t* const* rows, int width, int height) {
  if (!prepare(width, height)) return;
  for (int r = 0; r < 8; r++)
    for (int x = 0; x < width; x++) columns_[x] = static_cast<uint16_t>(columns_[x] + rows[r][x]);
  for (int y = 0; y < lines_; y++) {
    if (y > 0)
      for (int x = 0; x < width; x++)
        columns_[x] = static_cast<uint16_t>(columns_[x] + rows[y + 7][x] - rows[y - 1][x]);
    for (int x = 0; x < cols_; x++) {
      int s = 0;
      for (int k = 0; k < 8; k++) s += columns_[x + k];
      line_[x] = static_cast<uint16_t>(s);
    }
    store(y, line_.data());
  }
}

void QuarterSumsPortable(const LumMacroblock block, int32_t quarters[4]) {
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

unsigned QuarterBoundsBelowPortable(const SumTable& table, int line, int pos, int count,
                                    const int32_t quarters[4], int32_t best) {
  unsigned bits = 0;
  for (int k = 0; k < count && k < 8; k++) {
    int p = pos + k;
    int32_t bound = std::abs(table.At(line, p) - quarters[0]) + std::abs(table.At(line, p + 8) - quarters[1]) +
                    std::abs(table.At(line + 8, p) - quarters[2]) +
                    std::abs(table.At(line + 8, p + 8) - quarters[3]);
    if (bound < best) bits |= 1u << k;
  }
  return bits;
}

#if defined(__SSE2__)

void BlockSums::ComputeSse2(uint8_t* const* rows, int width, int height) {
  if (!prepare(width, height)) return;
  const __m128i zero = _mm_setzero_si128();
  uint16_t* c = columns_.data();
  auto at = [c](int x) { return reinterpret_cast<__m128i*>(c + x); };
  // Column sums: sixteen columns a step, the last few one at a time.
  auto addRow = [&](const uint8_t* in, const uint8_t* out) {
    int x = 0;
    for (; x + 16 <= width; x += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      __m128i lo = _mm_add_epi16(_mm_loadu_si128(at(x)), _mm_unpacklo_epi8(a, zero));
      __m128i hi = _mm_add_epi16(_mm_loadu_si128(at(x + 8)), _mm_unpackhi_epi8(a, zero));
      if (out) {
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        lo = _mm_sub_epi16(lo, _mm_unpacklo_epi8(b, zero));
        hi = _mm_sub_epi16(hi, _mm_unpackhi_epi8(b, zero));
      }
      _mm_storeu_si128(at(x), lo);
      _mm_storeu_si128(at(x + 8), hi);
    }
    for (; x < width; x++) c[x] = static_cast<uint16_t>(c[x] + in[x] - (out ? out[x] : 0));
  };
  for (int r = 0; r < 8; r++) addRow(rows[r], nullptr);
  for (int y = 0; y < lines_; y++) {
    if (y > 0) addRow(rows[y + 7], rows[y - 1]);
    // Eight squares a step: the sums of eight neighbouring column sums (the
    // last step may pass the end; its extra sums are never read).
    for (int x = 0; x < cols_; x += 8) {
      __m128i s = _mm_loadu_si128(at(x));
      for (int k = 1; k < 8; k++) s = _mm_add_epi16(s, _mm_loadu_si128(at(x + k)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&line_[static_cast<size_t>(x)]), s);
    }
    store(y, line_.data());
  }
}

void BlockSums::Compute(uint8_t* const* rows, int width, int height) { ComputeSse2(rows, width, height); }

unsigned QuarterBoundsBelowSse2(const SumTable& table, int line, int pos, int count,
                                const int32_t quarters[4], int32_t best) {
  if (best <= 0 || count <= 0) return 0;
  if (count > 8) count = 8;
  unsigned all = (1u << count) - 1;
  // A bound is at most 4 x 255 x 64 = 65280: every square may beat a larger best.
  if (best > 65280) return all;
  auto load = [&](int l, int p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.Line(l, p)));
  };
  // Square sums and quarter sums are at most 16320: their differences fit 16
  // signed bits, the bounds 16 unsigned bits.
  auto term = [](__m128i s, int32_t q) {
    __m128i d = _mm_sub_epi16(s, _mm_set1_epi16(static_cast<int16_t>(q)));
    return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
  };
  __m128i bound = _mm_add_epi16(_mm_add_epi16(term(load(line, pos), quarters[0]),
                                              term(load(line, pos + 8), quarters[1])),
                                _mm_add_epi16(term(load(line + 8, pos), quarters[2]),
                                              term(load(line + 8, pos + 8), quarters[3])));
  // bound < best, unsigned: nothing is left of bound - (best - 1). Each
  // 16-bit result gives two bits of the byte mask; one of each pair is kept.
  __m128i over = _mm_subs_epu16(bound, _mm_set1_epi16(static_cast<int16_t>(best - 1)));
  __m128i below = _mm_cmpeq_epi16(over, _mm_setzero_si128());
  unsigned bytes = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(below, below)));
  return bytes & all;
}

unsigned QuarterBoundsBelow(const SumTable& table, int line, int pos, int count,
                            const int32_t quarters[4], int32_t best) {
  return QuarterBoundsBelowSse2(table, line, pos, count, quarters, best);
}

void QuarterSumsSse2(const LumMacroblock block, int32_t quarters[4]) {
  // Four lanes of each half of a row added up over the rows of a half.
  for (int half = 0; half < 2; half++) {
    __m128i left = _mm_setzero_si128(), right = _mm_setzero_si128();
    for (int r = 8 * half; r < 8 * half + 8; r++) {
      const __m128i* c = reinterpret_cast<const __m128i*>(block[r]);
      left = _mm_add_epi32(left, _mm_add_epi32(_mm_loadu_si128(c), _mm_loadu_si128(c + 1)));
      right = _mm_add_epi32(right, _mm_add_epi32(_mm_loadu_si128(c + 2), _mm_loadu_si128(c + 3)));
    }
    alignas(16) int32_t l[4], rr[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), left);
    _mm_store_si128(reinterpret_cast<__m128i*>(rr), right);
    quarters[2 * half] = l[0] + l[1] + l[2] + l[3];
    quarters[2 * half + 1] = rr[0] + rr[1] + rr[2] + rr[3];
  }
}

void QuarterSums(const LumMacroblock block, int32_t quarters[4]) { QuarterSumsSse2(block, quarters); }

#else

void BlockSums::ComputeSse2(uint8_t* const* rows, int width, int height) {
  ComputePortable(rows, width, height);
}

void BlockSums::Compute(uint8_t* const* rows, int width, int height) {
  ComputePortable(rows, width, height);
}

unsigned QuarterBoundsBelowSse2(const SumTable& table, int line, int pos, int count,
                                const int32_t quarters[4], int32_t best) {
  return QuarterBoundsBelowPortable(table, line, pos, count, quarters, best);
}

unsigned QuarterBoundsBelow(const SumTable& table, int line, int pos, int count,
                            const int32_t quarters[4], int32_t best) {
  return QuarterBoundsBelowPortable(table, line, pos, count, quarters, best);
}

void QuarterSumsSse2(const LumMacroblock block, int32_t quarters[4]) {
  QuarterSumsPortable(block, quarters);
}

void QuarterSums(const LumMacroblock block, int32_t quarters[4]) {
  QuarterSumsPortable(block, quarters);
}

#endif
