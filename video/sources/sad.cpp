#include "video/sources/sad.h"

#include <cstdlib>

int32_t AveragedSadPortable(const LumMacroblock current, const LumMacroblock soFar,
                            uint8_t* const* rows, int col, int32_t bound) {
  int32_t sum = 0;
  for (int r = 0; r < 16; r++) {
    const uint8_t* row = rows[r] + col;
    for (int k = 0; k < 16; k++) sum += std::abs(((row[k] + soFar[r][k] + 1) >> 1) - current[r][k]);
    if (sum > bound) return sum;
  }
  return sum;
}

int32_t AveragedPairSadPortable(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                                uint8_t* const* rowsB, int colB, int32_t bound) {
  int32_t sum = 0;
  for (int r = 0; r < 16; r++) {
    const uint8_t* a = rowsA[r] + colA;
    const uint8_t* b = rowsB[r] + colB;
    for (int k = 0; k < 16; k++) sum += std::abs(((a[k] + b[k] + 1) >> 1) - current[r][k]);
    if (sum > bound) return sum;
  }
  return sum;
}

int32_t SubsampledSadPortable(const LumMacroblock current, uint8_t* const* rows, int col,
                              int32_t bound, int row0, int col0) {
  int32_t sum = 0;
  for (int r = row0; r < 16; r += 2) {
    const uint8_t* row = rows[r] + col;
    const int32_t* c = current[r];
    for (int k = col0; k < 16; k += 2) sum += std::abs(row[k] - c[k]);
    if (sum > bound) return sum;
  }
  return sum;
}

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The macroblocks of the open scopes of this thread, as bytes.
// Plain data, zero at the start of every thread: no guard on each access.
struct PackedBlock {
  const int32_t* source;
  alignas(16) uint8_t bytes[16][16];
};
thread_local PackedBlock packedBlocks[2];

// The bytes of a macroblock packed by an open scope, or null.
inline const uint8_t* packedBytes(const LumMacroblock block) {
  for (const PackedBlock& p : packedBlocks)
    if (p.source == &block[0][0]) return &p.bytes[0][0];
  return nullptr;
}

}  // namespace

SadBytesScope::SadBytesScope(const LumMacroblock block) : slot_(-1) {
  for (int s = 0; s < 2; s++)
    if (!packedBlocks[s].source) {
      slot_ = s;
      break;
    }
  if (slot_ < 0) return;
  PackedBlock& p = packedBlocks[slot_];
  for (int r = 0; r < 16; r++) {
#if defined(__SSE2__)
    // Picture samples, 0..255: the saturating packs keep them as they are.
    const __m128i* c = reinterpret_cast<const __m128i*>(block[r]);
    __m128i lo = _mm_packs_epi32(_mm_loadu_si128(c), _mm_loadu_si128(c + 1));
    __m128i hi = _mm_packs_epi32(_mm_loadu_si128(c + 2), _mm_loadu_si128(c + 3));
    _mm_store_si128(reinterpret_cast<__m128i*>(p.bytes[r]), _mm_packus_epi16(lo, hi));
#else
    for (int k = 0; k < 16; k++) p.bytes[r][k] = static_cast<uint8_t>(block[r][k]);
#endif
  }
  p.source = &block[0][0];
}

SadBytesScope::~SadBytesScope() {
  if (slot_ >= 0) packedBlocks[slot_].source = nullptr;
}

int32_t MacroblockSadPortable(const LumMacroblock current, uint8_t* const* rows, int col,
                              int32_t bound) {
  int32_t sum = 0;
  for (int r = 0; r < 16; r++) {
    const uint8_t* row = rows[r] + col;
    const int32_t* c = current[r];
    for (int k = 0; k < 16; k++) sum += std::abs(row[k] - c[k]);
    if (sum > bound) return sum;
  }
  return sum;
}

namespace {

// The most candidates the AVX2 sets sum whole (a logarithmic pass has nine).
constexpr int kMaxWholeSet = 9;

// The first of `count` candidates whose error, summed against the best so
// far as its bound, is below it: `best` takes its error. -1 when none is.
template <class Error>
[[gnu::always_inline]] inline int bestOf(int count, int32_t& best, Error error) {
  int found = -1;
  for (int k = 0; k < count; k++) {
    int32_t e = error(k, best);
    if (e < best) {
      best = e;
      found = k;
    }
  }
  return found;
}

}  // namespace

int MacroblockSadRunPortable(const LumMacroblock current, uint8_t* const* rows, int col,
                             int rowStep, int colStep, int count, int32_t& best) {
  return bestOf(count, best, [&](int k, int32_t bound) {
    return MacroblockSadPortable(current, rows + k * rowStep, col + k * colStep, bound);
  });
}

int MacroblockSadSetPortable(const LumMacroblock current, const SadCandidate* candidates,
                             int count, int32_t& best) {
  return bestOf(count, best, [&](int k, int32_t bound) {
    return MacroblockSadPortable(current, candidates[k].rows, candidates[k].col, bound);
  });
}

int AveragedSadSetPortable(const LumMacroblock current, const LumMacroblock soFar,
                           const SadCandidate* candidates, int count, int32_t& best) {
  return bestOf(count, best, [&](int k, int32_t bound) {
    return AveragedSadPortable(current, soFar, candidates[k].rows, candidates[k].col, bound);
  });
}

#if defined(__SSE2__)

namespace {

// The 16 samples of a row of the macroblock as bytes (they are picture
// samples, 0..255).
inline __m128i rowBytes(const int32_t* c) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
  __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 12));
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(d, e));
}

// The sum of a psadbw result's two halves.
[[gnu::always_inline]] inline int32_t halves(__m128i sad) {
  return _mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4);
}

// Two rows' sums added to the running sum, checked once for both: the sum
// only grows, so when it is within the bound after the second row it was
// after the first too. Otherwise the row that first took it beyond the bound
// is found and the sum left as a row-by-row sum would return it: true then.
[[gnu::always_inline]] inline bool pairExceeds(int32_t& sum, __m128i first, __m128i second,
                                               int32_t bound) {
  int32_t both = sum + halves(_mm_add_epi64(first, second));
  if (both <= bound) {
    sum = both;
    return false;
  }
  int32_t one = sum + halves(first);
  sum = one > bound ? one : both;
  return true;
}

// The sum of the sixteen rows with the early exit of a row-by-row sum. Many
// candidates of a search lose at the first row, which is checked alone; the
// rows after it in pairs, the last alone.
template <class RowSad>
[[gnu::always_inline]] inline int32_t pairedSum(RowSad rowSad, int32_t bound) {
  int32_t sum = halves(rowSad(0));
  if (sum > bound) return sum;
#pragma GCC unroll 7
  for (int r = 1; r < 15; r += 2) {
    __m128i first = rowSad(r), second = rowSad(r + 1);
    if (pairExceeds(sum, first, second, bound)) return sum;
  }
  return sum + halves(rowSad(15));
}

// The sum of the sixteen rows for a candidate that only has to be known to
// lose once it has: the running sum is kept in a register and checked after
// every four rows, so a losing candidate stops within four rows of where a
// row-by-row sum would, with a partial sum above the bound all the same.
template <class RowSad>
[[gnu::always_inline]] inline int32_t groupedSum(RowSad rowSad, int32_t bound) {
  __m128i acc = rowSad(0);
#pragma GCC unroll 4
  for (int group = 0; group < 4; group++) {
    int r = 4 * group;
    if (group > 0) acc = _mm_add_epi64(acc, rowSad(r));
    acc = _mm_add_epi64(acc, rowSad(r + 1));
    acc = _mm_add_epi64(acc, rowSad(r + 2));
    acc = _mm_add_epi64(acc, rowSad(r + 3));
    int32_t sum = halves(acc);
    if (group == 3 || sum > bound) return sum;
  }
  return halves(acc);
}

// A candidate's sum against a macroblock packed to bytes, checked against
// the bound every four rows.
[[gnu::always_inline]] inline int32_t packedSad(const uint8_t* bytes, uint8_t* const* rows, int col,
                                                int32_t bound) {
  auto rowSad = [&](int r) {
    __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + col));
    return _mm_sad_epu8(ref, _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r)));
  };
  return groupedSum(rowSad, bound);
}

}  // namespace

int32_t MacroblockSadSse2(const LumMacroblock current, uint8_t* const* rows, int col,
                          int32_t bound) {
  int32_t sum = 0;
  if (const uint8_t* bytes = packedBytes(current)) {
    auto rowSad = [&](int r) {
      __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + col));
      return _mm_sad_epu8(ref, _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r)));
    };
    return pairedSum(rowSad, bound);
  }
  for (int r = 0; r < 16; r++) {
    __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + col));
    __m128i sad = _mm_sad_epu8(ref, rowBytes(current[r]));
    sum += _mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4);
    if (sum > bound) return sum;
  }
  return sum;
}

int32_t MacroblockSad(const LumMacroblock current, uint8_t* const* rows, int col, int32_t bound) {
  return MacroblockSadSse2(current, rows, col, bound);
}

int MacroblockSadRunSse2(const LumMacroblock current, uint8_t* const* rows, int col, int rowStep,
                         int colStep, int count, int32_t& best) {
  const uint8_t* bytes = packedBytes(current);
  if (!bytes) return MacroblockSadRunPortable(current, rows, col, rowStep, colStep, count, best);
  return bestOf(count, best, [&](int k, int32_t bound) {
    return packedSad(bytes, rows + k * rowStep, col + k * colStep, bound);
  });
}

int MacroblockSadRun(const LumMacroblock current, uint8_t* const* rows, int col, int rowStep,
                     int colStep, int count, int32_t& best) {
  return MacroblockSadRunSse2(current, rows, col, rowStep, colStep, count, best);
}

int MacroblockSadSetSse2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best) {
  const uint8_t* bytes = packedBytes(current);
  if (!bytes) return MacroblockSadSetPortable(current, candidates, count, best);
  return bestOf(count, best, [&](int k, int32_t bound) {
    return packedSad(bytes, candidates[k].rows, candidates[k].col, bound);
  });
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

namespace {

#define BQ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// Row r of two candidates, the first in the low half, the second in the high.
BQ_AVX2_INLINE __m256i pairRow(const SadCandidate& a, const SadCandidate& b, int r) {
  __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.rows[r] + a.col));
  __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.rows[r] + b.col));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
}

// Row r of a packed macroblock in both halves.
BQ_AVX2_INLINE __m256i packedRow(const uint8_t* bytes, int r) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r)));
}

// The plain sums of row r of two candidates.
struct PlainRows {
  const uint8_t* current;
  BQ_AVX2_INLINE __m256i operator()(const SadCandidate& a, const SadCandidate& b, int r) const {
    return _mm256_sad_epu8(pairRow(a, b, r), packedRow(current, r));
  }
};

// The sums of row r of two candidates averaged with the prediction so far
// (pavgb rounds up, (a + b + 1) >> 1, as the prediction does).
struct AveragedRows {
  const uint8_t* current;
  const uint8_t* soFar;
  BQ_AVX2_INLINE __m256i operator()(const SadCandidate& a, const SadCandidate& b, int r) const {
    __m256i average = _mm256_avg_epu8(pairRow(a, b, r), packedRow(soFar, r));
    return _mm256_sad_epu8(average, packedRow(current, r));
  }
};

// The two candidates' whole sums: the first's in `sums[0]`, the second's in
// `sums[1]`.
template <class Rows>
BQ_AVX2_INLINE void pairSums(const Rows& rows, const SadCandidate& a, const SadCandidate& b,
                             int32_t* sums) {
  __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
#pragma GCC unroll 8
  for (int r = 0; r < 16; r += 2) {
    acc0 = _mm256_add_epi64(acc0, rows(a, b, r));
    acc1 = _mm256_add_epi64(acc1, rows(a, b, r + 1));
  }
  __m256i acc = _mm256_add_epi64(acc0, acc1);
  // Each half's two words added: the sum of the half in its low word.
  acc = _mm256_add_epi64(acc, _mm256_srli_si256(acc, 8));
  sums[0] = _mm256_cvtsi256_si32(acc);
  sums[1] = _mm_cvtsi128_si32(_mm256_extracti128_si256(acc, 1));
}

// Every candidate's whole sum, two at a time (an odd last one with itself),
// then the choice made in turn as bestOf makes it: a sum below the best so
// far is the candidate's whole sum either way, so the same candidate wins with
// the same sum. The searches' sets are a handful of candidates that mostly
// lose within a few rows, but where they lose is hard to foresee: summing
// them whole costs fewer cycles than the mispredicted exits.
template <class Rows>
BQ_AVX2_INLINE int wholeSetAvx2(const Rows& rows, const SadCandidate* candidates, int count,
                                int32_t& best) {
  int32_t sums[kMaxWholeSet + 1];
  for (int k = 0; k < count; k += 2)
    pairSums(rows, candidates[k], candidates[k + 1 < count ? k + 1 : k], sums + k);
  int found = -1;
  for (int i = 0; i < count; i++)
    if (sums[i] < best) {
      best = sums[i];
      found = i;
    }
  return found;
}

__attribute__((target("avx2"))) int sadSetAvx2(const uint8_t* bytes, const SadCandidate* candidates,
                                               int count, int32_t& best) {
  return wholeSetAvx2(PlainRows{bytes}, candidates, count, best);
}

__attribute__((target("avx2"))) int averagedSetAvx2(const uint8_t* current, const uint8_t* soFar,
                                                    const SadCandidate* candidates, int count,
                                                    int32_t& best) {
  return wholeSetAvx2(AveragedRows{current, soFar}, candidates, count, best);
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

int MacroblockSadSetAvx2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best) {
  const uint8_t* bytes = packedBytes(current);
  if (!bytes || !hasAvx2() || count > kMaxWholeSet)
    return MacroblockSadSetSse2(current, candidates, count, best);
  return sadSetAvx2(bytes, candidates, count, best);
}

int AveragedSadSetAvx2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best) {
  const uint8_t* currentBytes = packedBytes(current);
  const uint8_t* soFarBytes = packedBytes(soFar);
  if (!currentBytes || !soFarBytes || !hasAvx2() || count > kMaxWholeSet)
    return AveragedSadSetSse2(current, soFar, candidates, count, best);
  return averagedSetAvx2(currentBytes, soFarBytes, candidates, count, best);
}

#else

int MacroblockSadSetAvx2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best) {
  return MacroblockSadSetSse2(current, candidates, count, best);
}

int AveragedSadSetAvx2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best) {
  return AveragedSadSetSse2(current, soFar, candidates, count, best);
}

#endif

int MacroblockSadSet(const LumMacroblock current, const SadCandidate* candidates, int count,
                     int32_t& best) {
  return MacroblockSadSetAvx2(current, candidates, count, best);
}

int AveragedSadSetSse2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best) {
  const uint8_t* currentBytes = packedBytes(current);
  const uint8_t* soFarBytes = packedBytes(soFar);
  if (!currentBytes || !soFarBytes)
    return AveragedSadSetPortable(current, soFar, candidates, count, best);
  return bestOf(count, best, [&](int k, int32_t bound) {
    uint8_t* const* at = candidates[k].rows;
    int c = candidates[k].col;
    // pavgb rounds up, (a + b + 1) >> 1, as the prediction does.
    auto rowSad = [&](int r) {
      __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at[r] + c));
      __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(soFarBytes + 16 * r));
      __m128i cur = _mm_load_si128(reinterpret_cast<const __m128i*>(currentBytes + 16 * r));
      return _mm_sad_epu8(_mm_avg_epu8(ref, s), cur);
    };
    return groupedSum(rowSad, bound);
  });
}

int AveragedSadSet(const LumMacroblock current, const LumMacroblock soFar,
                   const SadCandidate* candidates, int count, int32_t& best) {
  return AveragedSadSetAvx2(current, soFar, candidates, count, best);
}

int32_t AveragedSadSse2(const LumMacroblock current, const LumMacroblock soFar,
                        uint8_t* const* rows, int col, int32_t bound) {
  int32_t sum = 0;
  const uint8_t* currentBytes = packedBytes(current);
  const uint8_t* soFarBytes = packedBytes(soFar);
  if (currentBytes && soFarBytes) {
    // The usual case within a search: both macroblocks packed, no choice a row.
    auto rowSad = [&](int r) {
      __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + col));
      __m128i s = _mm_load_si128(reinterpret_cast<const __m128i*>(soFarBytes + 16 * r));
      __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(currentBytes + 16 * r));
      return _mm_sad_epu8(_mm_avg_epu8(ref, s), c);
    };
    return pairedSum(rowSad, bound);
  }
  for (int r = 0; r < 16; r++) {
    __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + col));
    __m128i s = soFarBytes ? _mm_load_si128(reinterpret_cast<const __m128i*>(soFarBytes + 16 * r))
                           : rowBytes(soFar[r]);
    __m128i c = currentBytes ? _mm_load_si128(reinterpret_cast<const __m128i*>(currentBytes + 16 * r))
                             : rowBytes(current[r]);
    // pavgb rounds up, (a + b + 1) >> 1, as the prediction does.
    __m128i average = _mm_avg_epu8(ref, s);
    __m128i sad = _mm_sad_epu8(average, c);
    sum += _mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4);
    if (sum > bound) return sum;
  }
  return sum;
}

int32_t AveragedSad(const LumMacroblock current, const LumMacroblock soFar, uint8_t* const* rows,
                    int col, int32_t bound) {
  return AveragedSadSse2(current, soFar, rows, col, bound);
}

int32_t AveragedPairSadSse2(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                            uint8_t* const* rowsB, int colB, int32_t bound) {
  const uint8_t* bytes = packedBytes(current);
  int32_t sum = 0;
  for (int r = 0; r < 16; r++) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowsA[r] + colA));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowsB[r] + colB));
    __m128i c = bytes ? _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r))
                      : rowBytes(current[r]);
    // pavgb rounds up, (a + b + 1) >> 1, as the prediction does.
    sum += halves(_mm_sad_epu8(_mm_avg_epu8(a, b), c));
    if (sum > bound) return sum;
  }
  return sum;
}

int32_t AveragedPairSad(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                        uint8_t* const* rowsB, int colB, int32_t bound) {
  return AveragedPairSadSse2(current, rowsA, colA, rowsB, colB, bound);
}

int32_t SubsampledSadSse2(const LumMacroblock current, uint8_t* const* rows, int col,
                          int32_t bound, int row0, int col0) {
  // Both rows keep only the samples of the wanted columns; the others become
  // 0 in both and add nothing.
  const __m128i keep = col0 ? _mm_set1_epi16(static_cast<int16_t>(0xFF00))
                            : _mm_set1_epi16(0x00FF);
  int32_t sum = 0;
  const uint8_t* bytes = packedBytes(current);
  for (int r = row0; r < 16; r += 2) {
    __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + col));
    __m128i c = bytes ? _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * r))
                      : rowBytes(current[r]);
    __m128i sad = _mm_sad_epu8(_mm_and_si128(ref, keep), _mm_and_si128(c, keep));
    sum += _mm_cvtsi128_si32(sad) + _mm_extract_epi16(sad, 4);
    if (sum > bound) return sum;
  }
  return sum;
}

int32_t SubsampledSad(const LumMacroblock current, uint8_t* const* rows, int col, int32_t bound,
                      int row0, int col0) {
  return SubsampledSadSse2(current, rows, col, bound, row0, col0);
}

#else

int MacroblockSadSetSse2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best) {
  return MacroblockSadSetPortable(current, candidates, count, best);
}

int MacroblockSadSetAvx2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best) {
  return MacroblockSadSetPortable(current, candidates, count, best);
}

int MacroblockSadSet(const LumMacroblock current, const SadCandidate* candidates, int count,
                     int32_t& best) {
  return MacroblockSadSetPortable(current, candidates, count, best);
}

int AveragedSadSetSse2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best) {
  return AveragedSadSetPortable(current, soFar, candidates, count, best);
}

int AveragedSadSetAvx2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best) {
  return AveragedSadSetPortable(current, soFar, candidates, count, best);
}

int AveragedSadSet(const LumMacroblock current, const LumMacroblock soFar,
                   const SadCandidate* candidates, int count, int32_t& best) {
  return AveragedSadSetPortable(current, soFar, candidates, count, best);
}

int32_t MacroblockSadSse2(const LumMacroblock current, uint8_t* const* rows, int col,
                          int32_t bound) {
  return MacroblockSadPortable(current, rows, col, bound);
}

int MacroblockSadRunSse2(const LumMacroblock current, uint8_t* const* rows, int col, int rowStep,
                         int colStep, int count, int32_t& best) {
  return MacroblockSadRunPortable(current, rows, col, rowStep, colStep, count, best);
}

int MacroblockSadRun(const LumMacroblock current, uint8_t* const* rows, int col, int rowStep,
                     int colStep, int count, int32_t& best) {
  return MacroblockSadRunPortable(current, rows, col, rowStep, colStep, count, best);
}

int32_t MacroblockSad(const LumMacroblock current, uint8_t* const* rows, int col, int32_t bound) {
  return MacroblockSadPortable(current, rows, col, bound);
}

int32_t AveragedSadSse2(const LumMacroblock current, const LumMacroblock soFar,
                        uint8_t* const* rows, int col, int32_t bound) {
  return AveragedSadPortable(current, soFar, rows, col, bound);
}

int32_t AveragedSad(const LumMacroblock current, const LumMacroblock soFar, uint8_t* const* rows,
                    int col, int32_t bound) {
  return AveragedSadPortable(current, soFar, rows, col, bound);
}

int32_t SubsampledSadSse2(const LumMacroblock current, uint8_t* const* rows, int col,
                          int32_t bound, int row0, int col0) {
  return SubsampledSadPortable(current, rows, col, bound, row0, col0);
}

int32_t AveragedPairSadSse2(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                            uint8_t* const* rowsB, int colB, int32_t bound) {
  return AveragedPairSadPortable(current, rowsA, colA, rowsB, colB, bound);
}

int32_t AveragedPairSad(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                        uint8_t* const* rowsB, int colB, int32_t bound) {
  return AveragedPairSadPortable(current, rowsA, colA, rowsB, colB, bound);
}

int32_t SubsampledSad(const LumMacroblock current, uint8_t* const* rows, int col, int32_t bound,
                      int row0, int col0) {
  return SubsampledSadPortable(current, rows, col, bound, row0, col0);
}

#endif
