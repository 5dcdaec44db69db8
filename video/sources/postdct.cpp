#include "video/sources/postdct.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "video/sources/abort.h"
#include "video/sources/bitio.h"
#include "video/sources/block.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const int ZAG[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const int default_qtable[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

const int default_niqtable[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                  16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                  16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                  16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

int qtable[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                  19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                  22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                  26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

int niqtable[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// ---------------------------------------------------------------------------
// The coefficient code table, written as the bits of each code without its sign
// bit, by run and then by level from 1.

namespace {

const char* const kRun0[] = {
    "11",               "0100",             "00101",            "0000110",
    "00100110",         "00100001",         "0000001010",       "000000011101",
    "000000011000",     "000000010011",     "000000010000",     "0000000011010",
    "0000000011001",    "0000000011000",    "0000000010111",    "00000000011111",
    "00000000011110",   "00000000011101",   "00000000011100",   "00000000011011",
    "00000000011010",   "00000000011001",   "00000000011000",   "00000000010111",
    "00000000010110",   "00000000010101",   "00000000010100",   "00000000010011",
    "00000000010010",   "00000000010001",   "00000000010000",   "000000000011000",
    "000000000010111",  "000000000010110",  "000000000010101",  "000000000010100",
    "000000000010011",  "000000000010010",  "000000000010001",  "000000000010000"};
const char* const kRun1[] = {
    "011",             "000110",          "00100101",        "0000001100",
    "000000011011",    "0000000010110",   "0000000010101",   "000000000011111",
    "000000000011110", "000000000011101", "000000000011100", "000000000011011",
    "000000000011010", "000000000011001", "0000000000010011", "0000000000010010",
    "0000000000010001", "0000000000010000"};
const char* const kRun2[] = {"0101", "0000100", "0000001011", "000000010100", "0000000010100"};
const char* const kRun3[] = {"00111", "00100100", "000000011100", "0000000010011"};
const char* const kRun4[] = {"00110", "0000001111", "000000010010"};
const char* const kRun5[] = {"000111", "0000001001", "0000000010010"};
const char* const kRun6[] = {"000101", "000000011110", "0000000000010100"};
const char* const kRun7[] = {"000100", "000000010101"};
const char* const kRun8[] = {"0000111", "000000010001"};
const char* const kRun9[] = {"0000101", "0000000010001"};
const char* const kRun10[] = {"00100111", "0000000010000"};
const char* const kRun11[] = {"00100011", "0000000000011010"};
const char* const kRun12[] = {"00100010", "0000000000011001"};
const char* const kRun13[] = {"00100000", "0000000000011000"};
const char* const kRun14[] = {"0000001110", "0000000000010111"};
const char* const kRun15[] = {"0000001101", "0000000000010110"};
const char* const kRun16[] = {"0000001000", "0000000000010101"};
// Runs 17 to 31 have a code for level 1 only.
const char* const kRunsLevel1[] = {"000000011111",     "000000011010",     "000000011001",
                                   "000000010111",     "000000010110",     "0000000011111",
                                   "0000000011110",    "0000000011101",    "0000000011100",
                                   "0000000011011",    "0000000000011111", "0000000000011110",
                                   "0000000000011101", "0000000000011100", "0000000000011011"};

struct RunCodes {
  const char* const* codes;
  int count;
};

template <int N>
constexpr RunCodes codesOf(const char* const (&a)[N]) {
  return RunCodes{a, N};
}

int fillTables() {
  const RunCodes runs[17] = {codesOf(kRun0),  codesOf(kRun1),  codesOf(kRun2),  codesOf(kRun3),
                             codesOf(kRun4),  codesOf(kRun5),  codesOf(kRun6),  codesOf(kRun7),
                             codesOf(kRun8),  codesOf(kRun9),  codesOf(kRun10), codesOf(kRun11),
                             codesOf(kRun12), codesOf(kRun13), codesOf(kRun14), codesOf(kRun15),
                             codesOf(kRun16)};
  for (int run = 0; run < 32; run++) {
    RunCodes rc = run < 17 ? runs[run] : RunCodes{&kRunsLevel1[run - 17], 1};
    huff_maxlevel[run] = rc.count + 1;
    huff_table[run][0] = 0;
    huff_bits[run][0] = 0;
    for (int level = 1; level <= rc.count; level++) {
      const char* bits = rc.codes[level - 1];
      uint32_t code = 0;
      int n = (int)strlen(bits);
      for (int i = 0; i < n; i++) code = (code << 1) | (uint32_t)(bits[i] == '1');
      huff_table[run][level] = code << 1;  // sign bit 0 for a positive level
      huff_bits[run][level] = n + 1;
    }
  }
  return 1;
}

}  // namespace

int huff_maxlevel[32];
uint32_t huff_table[32][41];
int huff_bits[32][41];
static const int tablesFilled = fillTables();

// ---------------------------------------------------------------------------

namespace {

// Division by the quantiser steps of one matrix at one scale, done as a
// multiplication: with m = ceil(2^32 / d), (n x m) >> 32 equals n / d for every
// n with n x (m x d - 2^32) < 2^32, which holds for all n below 2^16 + 2^14 and
// steps up to 255 x 31. Levels are exactly those of the division.
struct StepDivisors {
  int matrix[64];
  int scale = 0;
  int step[64];
  uint64_t reciprocal[64];
  // The steps by natural position in float, and half of each, for the SSE2
  // quantiser.
  alignas(16) float stepFloat[64];
  alignas(16) int32_t halfStep[64];
  bool positive = true;
  void prepare(const int* m, int qscale) {
    if (scale == qscale && memcmp(matrix, m, sizeof matrix) == 0) return;
    memcpy(matrix, m, sizeof matrix);
    scale = qscale;
    positive = true;
    for (int i = 0; i < 64; i++) {
      int p = ZAG[i];
      step[i] = qscale * m[p];
      stepFloat[p] = (float)step[i];
      halfStep[p] = step[i] >> 1;
      positive = positive && step[i] > 0;
      uint64_t d = static_cast<uint64_t>(step[i] > 0 ? step[i] : 1);
      reciprocal[i] = ((uint64_t{1} << 32) + d - 1) / d;
    }
  }
  // n / step of scan position i, n not negative.
  int divide(int n, int i) const {
    if (n >= 65536 + 16384 || step[i] <= 0) return n / step[i];
    return static_cast<int>((static_cast<uint64_t>(n) * reciprocal[i]) >> 32);
  }
};

StepDivisors intraSteps, nonIntraSteps;

}  // namespace

int Mpost_QuantZigBlockPortable(Block in, FlatBlock out, int qscale, int iblock) {
  const int16_t* coef = &in[0][0];
  bool nonZero = false, overflow = false;
  int start = 0;
  if (iblock) {
    int16_t dc = coef[0];
    int a = dc < 0 ? -dc : dc;
    a = (a + (qtable[0] >> 1)) / qtable[0];
    out[0] = (int16_t)(dc < 0 ? -a : a);
    if (out[0]) nonZero = true;
    start = 1;
    intraSteps.prepare(qtable, qscale);
  } else {
    nonIntraSteps.prepare(niqtable, qscale);
  }
  for (int i = start; i < 64; i++) {
    int16_t c = coef[ZAG[i]];
    if (c == 0) {
      out[i] = 0;
      continue;
    }
    int level;
    if (iblock) {
      int step = intraSteps.step[i];
      int mag = c < 0 ? -c : c;
      int16_t scaled = (int16_t)(8 * mag);  // held as a 16-bit level before the division
      int n = scaled + (step >> 1);
      int a = n >= 0 ? intraSteps.divide(n, i) : n / step;
      level = c < 0 ? -a : a;
    } else {
      int16_t scaled = (int16_t)(8 * c);
      // Division truncates toward zero: the magnitude is divided.
      int mag = scaled < 0 ? -scaled : scaled;
      int a = nonIntraSteps.divide(mag, i);
      level = scaled < 0 ? -a : a;
    }
    out[i] = (int16_t)level;
    if (level) {
      nonZero = true;
      if (level > 255 || level < -255) overflow = true;
    }
  }
  if (overflow) return -1;
  return nonZero ? 1 : 0;
}

#if defined(__SSE2__)

namespace {

// The scan position of each natural position.
struct ScanPositions {
  int8_t of[64];
  ScanPositions() {
    for (int i = 0; i < 64; i++) of[ZAG[i]] = (int8_t)i;
  }
};

const ScanPositions scanPositions;

// Eight 16-bit values sign-extended to two registers of 32 bits.
inline void widen(__m128i v, __m128i& lo, __m128i& hi) {
  lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
  hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
}

// trunc(n / step) of four lanes. Every numerator here is below 2^17 in
// magnitude and every step at most 255 x 31, so a quotient just below a whole
// number k lies at least 1/step below it, far more than float's rounding moves
// it: the float quotient truncates to the integer quotient.
inline __m128i quotient(__m128i n, const float* step) {
  return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_load_ps(step)));
}

// The levels of natural positions i..i+7 (c, their coefficients).
template <bool intra>
[[gnu::always_inline]] inline __m128i levelRow(__m128i c, const StepDivisors& steps, int i) {
  __m128i lo, hi;
  if (intra) {
    // (8 |c| held in 16 bits + step / 2) / step, given the sign of c.
    __m128i sign = _mm_srai_epi16(c, 15);
    __m128i scaled = _mm_slli_epi16(_mm_sub_epi16(_mm_xor_si128(c, sign), sign), 3);
    widen(scaled, lo, hi);
    lo = quotient(_mm_add_epi32(lo, _mm_load_si128(reinterpret_cast<const __m128i*>(steps.halfStep + i))),
                  steps.stepFloat + i);
    hi = quotient(_mm_add_epi32(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(steps.halfStep + i + 4))),
                  steps.stepFloat + i + 4);
    __m128i level = _mm_packs_epi32(lo, hi);
    return _mm_sub_epi16(_mm_xor_si128(level, sign), sign);
  }
  // 8 c held in 16 bits, divided with truncation toward zero.
  widen(_mm_slli_epi16(c, 3), lo, hi);
  return _mm_packs_epi32(quotient(lo, steps.stepFloat + i), quotient(hi, steps.stepFloat + i + 4));
}

// The levels in natural order into `levels`, a bit set for each nonzero one;
// `overflow` set when one lies beyond -255..255. The intra DC is left out
// (its level is 0 here).
template <bool intra>
uint64_t levelsOf(const int16_t* coef, const StepDivisors& steps, int16_t* levels, bool& overflow) {
  __m128i highest = _mm_setzero_si128(), lowest = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  uint64_t nonZeroAt = 0;
  for (int i = 0; i < 64; i += 16) {
    __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + i));
    __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + i + 8));
    if (intra && i == 0) c0 = _mm_insert_epi16(c0, 0, 0);
    __m128i l0 = levelRow<intra>(c0, steps, i), l1 = levelRow<intra>(c1, steps, i + 8);
    _mm_store_si128(reinterpret_cast<__m128i*>(levels + i), l0);
    _mm_store_si128(reinterpret_cast<__m128i*>(levels + i + 8), l1);
    uint32_t zeros = (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(l0, zero), _mm_cmpeq_epi16(l1, zero)));
    nonZeroAt |= (uint64_t)(~zeros & 0xFFFF) << i;
    highest = _mm_max_epi16(highest, _mm_max_epi16(l0, l1));
    lowest = _mm_min_epi16(lowest, _mm_min_epi16(l0, l1));
  }
  __m128i beyond = _mm_or_si128(_mm_cmpgt_epi16(highest, _mm_set1_epi16(255)),
                                _mm_cmplt_epi16(lowest, _mm_set1_epi16(-255)));
  overflow = _mm_movemask_epi8(beyond) != 0;
  return nonZeroAt;
}

}  // namespace

// The levels are worked out in natural order, eight a row, and only the
// nonzero ones (few, as a rule) moved to their scan positions.
int Mpost_QuantZigBlockSse2(Block in, FlatBlock out, int qscale, int iblock) {
  StepDivisors& steps = iblock ? intraSteps : nonIntraSteps;
  steps.prepare(iblock ? qtable : niqtable, qscale);
  if (!steps.positive) return Mpost_QuantZigBlockPortable(in, out, qscale, iblock);
  const int16_t* coef = &in[0][0];
  alignas(16) int16_t levels[64];
  bool overflow;
  uint64_t nonZeroAt = iblock ? levelsOf<true>(coef, steps, levels, overflow)
                              : levelsOf<false>(coef, steps, levels, overflow);
  bool nonZero = nonZeroAt != 0;
  ClearFlatBlock(out);
  while (nonZeroAt) {
    int p = __builtin_ctzll(nonZeroAt);
    nonZeroAt &= nonZeroAt - 1;
    out[scanPositions.of[p]] = levels[p];
  }
  if (iblock) {
    int16_t dc = coef[0];
    int a = dc < 0 ? -dc : dc;
    a = (a + (qtable[0] >> 1)) / qtable[0];
    out[0] = (int16_t)(dc < 0 ? -a : a);
    nonZero = nonZero || out[0];
  }
  if (overflow) return -1;
  return nonZero ? 1 : 0;
}

#else

int Mpost_QuantZigBlockSse2(Block in, FlatBlock out, int qscale, int iblock) {
  return Mpost_QuantZigBlockPortable(in, out, qscale, iblock);
}

#endif

int Mpost_QuantZigBlock(Block in, FlatBlock out, int qscale, int iblock) {
  return Mpost_QuantZigBlockSse2(in, out, qscale, iblock);
}

namespace {

// The coefficient of the nonzero level q at natural position p.
inline int16_t unquantised(int q, int p, int qscale, int iblock) {
  int v;
  if (iblock) {
    v = (qtable[p] * qscale * q) / 8;
  } else {
    int step = niqtable[p] * qscale;
    v = q > 0 ? ((2 * q + 1) * step) / 16 : ((2 * q - 1) * step) / 16;
  }
  // Reconstructions are kept odd, which keeps the mismatch between encoder and
  // decoder transforms from accumulating.
  if (v != 0 && (v & 1) == 0) v += v > 0 ? -1 : 1;
  if (!iblock) {
    if (v > 2047) v = 2047;
    if (v < -2048) v = -2048;
  }
  return (int16_t)v;
}

}  // namespace

// Most levels are zero: the block is cleared and only the nonzero levels,
// found as a mask, are visited.
void Mpost_UnQuantZigBlock(FlatBlock in, Block out, int qscale, int iblock) {
  int16_t* coef = &out[0][0];
  ClearBlock(out);
  uint64_t nonZero = NonZeroLevelsSse2(in);
  if (iblock) {
    coef[0] = (int16_t)(8 * in[0]);
    nonZero &= ~uint64_t{1};
  }
  while (nonZero) {
    int i = __builtin_ctzll(nonZero);
    nonZero &= nonZero - 1;
    int p = ZAG[i];
    coef[p] = unquantised(in[i], p, qscale, iblock);
  }
}

// ---------------------------------------------------------------------------

uint64_t NonZeroLevelsPortable(const FlatBlock in) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; i++)
    if (in[i]) mask |= uint64_t{1} << i;
  return mask;
}

#if defined(__SSE2__)
uint64_t NonZeroLevelsSse2(const FlatBlock in) {
  uint64_t mask = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 16) {
    __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), zero);
    __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8)), zero);
    // One bit a level: the comparisons packed to bytes.
    uint64_t zeros = (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(a, b));
    mask |= (~zeros & 0xFFFF) << i;
  }
  return mask;
}
#else
uint64_t NonZeroLevelsSse2(const FlatBlock in) { return NonZeroLevelsPortable(in); }
#endif

namespace {

// One nonzero level after `run` zeros: its table code, or the escape. `put`
// takes (value, nbits); the coders are templates so that the stream's writer
// gets its codes without a call through a pointer each.
template <class Put>
void putLevel(int run, int level, Put& put) {
  int mag = level < 0 ? -level : level;
  if (run < 32 && mag < huff_maxlevel[run]) {
    uint32_t code = huff_table[run][mag];
    if (level < 0) code |= 1;
    put(code, huff_bits[run][mag]);
    return;
  }
  put(1, 6);
  put((uint32_t)run, 6);
  int clipped = level > 255 ? 255 : (level < -255 ? -255 : level);
  if (mag < 128) {
    put((uint32_t)clipped & 0xFF, 8);
  } else if (clipped > 0) {
    put((uint32_t)clipped, 16);
  } else {
    put((uint32_t)(clipped + 33024), 16);
  }
}

// The coders visit the nonzero levels only, the run being the distance from
// the one before.
inline uint64_t nonZeroLevels(const FlatBlock in) { return NonZeroLevelsSse2(in); }

template <class Put>
void codeIntra(const FlatBlock in, Put& put) {
  uint64_t mask = nonZeroLevels(in) & ~uint64_t{1};  // the DC is coded apart
  int next = 1;
  while (mask) {
    int i = __builtin_ctzll(mask);
    putLevel(i - next, in[i], put);
    next = i + 1;
    mask &= mask - 1;
  }
  put(2, 2);
}

template <class Put>
int codePredicted(const FlatBlock in, Put& put) {
  uint64_t mask = nonZeroLevels(in);
  if (!mask) {
    fprintf(stderr, "HUFF called with all-zero coefficients\n");
    fprintf(stderr, "exiting...\n");
    return 0;
  }
  int next = 0;
  while (mask) {
    int i = __builtin_ctzll(mask);
    int level = in[i];
    if (i == 0 && (level == 1 || level == -1)) {
      // The first coefficient of a non-intra block has a shorter code for +-1.
      put(level > 0 ? 2 : 3, 2);
    } else {
      putLevel(i - next, level, put);
    }
    next = i + 1;
    mask &= mask - 1;
  }
  put(2, 2);
  return 1;
}

// Codes gathered into a 64-bit word and handed to the writer 32 bits at a
// time: the same bits in the same order, with one call per word instead of one
// per code. No code is longer than 24 bits (a DC code with its size code; the
// run-level codes have at most 17), so fewer than 32 held bits plus a code
// always fit.
struct WordPacker {
  BitWriter* bw;
  uint64_t held = 0;
  int count = 0;
  explicit WordPacker(BitWriter* w) : bw(w) {}
  void operator()(uint32_t value, int nbits) {
    held = (held << nbits) | (value & lower_mask[nbits]);
    count += nbits;
    if (count >= 32) {
      count -= 32;
      Bitio_Write(bw, (uint32_t)(held >> count), 32);
    }
  }
  void flush() {
    if (count) Bitio_Write(bw, (uint32_t)held, count);
    count = 0;
  }
};

}  // namespace

void RLEHuffIBlockTo(const FlatBlock in, BitSinkFn put, void* sink) {
  auto toSink = [&](uint32_t value, int nbits) { put(sink, value, nbits); };
  codeIntra(in, toSink);
}

int RLEHuffPBlockTo(const FlatBlock in, BitSinkFn put, void* sink) {
  auto toSink = [&](uint32_t value, int nbits) { put(sink, value, nbits); };
  return codePredicted(in, toSink);
}

int CalcRLEHuffLength(FlatBlock in) {
  int bits = 0, run = 0;
  bool first = true;
  for (int i = 0; i < 64; i++) {
    int level = in[i];
    if (level == 0) {
      run++;
      continue;
    }
    int mag = level < 0 ? -level : level;
    if (first && run == 0 && mag == 1)
      bits += 2;
    else if (run < 32 && mag < huff_maxlevel[run])
      bits += huff_bits[run][mag];
    else
      bits += mag < 128 ? 20 : 28;
    first = false;
    run = 0;
  }
  return bits + 2;
}

// ---------------------------------------------------------------------------
// The same coders into the stream's bit writer.

void Mpost_RLEHuffIBlock(FlatBlock in, BitWriter* bw) {
  WordPacker packer(bw);
  codeIntra(in, packer);
  packer.flush();
}

void Mpost_RLEHuffIBlocks(FlatBlock blocks[6], const uint32_t dcCode[6], const int dcBits[6],
                          BitWriter* bw) {
  WordPacker packer(bw);
  for (int i = 0; i < 6; i++) {
    packer(dcCode[i], dcBits[i]);
    codeIntra(blocks[i], packer);
  }
  packer.flush();
}

// A non-intra block with nothing to code is a fault of its caller: the run is
// given up rather than a block written that the pattern says is empty.
int Mpost_RLEHuffPBlock(FlatBlock in, BitWriter* bw) {
  WordPacker packer(bw);
  int ok = codePredicted(in, packer);
  packer.flush();
  if (!ok) EncoderAbort(1);
  return 1;
}
