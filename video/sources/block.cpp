/*
 * Builds motion predictions, turns blocks into prediction errors and transforms them, and scores
 * predictions for the motion search and the intra decision. Positions by, bx count 8-sample blocks
 * and vectors count half samples; fetchOf joins them into a start sample and two half flags. The
 * 8x8 routines interpolate from the plane they are given, while the 16x16 luminance routines read
 * a frame's stored half-sample planes. ComputeDiffDCTs overwrites the current blocks with errors
 * and leaves coefficients in the shared dct, dctb and dctr arrays. Without SSE2, the Sse2-named
 * functions forward to the portable ones.
 */
#include "video/sources/block.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "video/sources/dct.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/pframe.h"
#include "video/sources/postdct.h"
#include "video/sources/quantstats.h"
#include "video/sources/sad.h"
#include "video/sources/tune.h"

namespace {

// Where a prediction starts and which half-sample planes it reads.
struct Fetch {
  int row, col;
  bool xHalf, yHalf;
};

// An odd vector component reads between two samples, the whole part rounded
// down: my >> 1 is floor(my / 2) for negative values too.
Fetch fetchOf(int by, int bx, int my, int mx) {
  // With by 2 and my -3 the row is 16 - 2 = 14 with yHalf set: halfway between rows 14 and 15,
  // which is 1.5 rows above row 16.
  Fetch f;
  f.xHalf = (mx & 1) != 0;
  f.yHalf = (my & 1) != 0;
  f.row = 8 * by + (my >> 1);
  f.col = 8 * bx + (mx >> 1);
  return f;
}

// The stored luminance plane of the frame that a fetch reads.
uint8_t** lumPlane(EncoderFrame* frame, const Fetch& f) {
  // The half planes are indexed like refY, so a luminance fetch is a plain read at row and col;
  // they must be filled before a prediction or search uses them.
  if (f.xHalf && f.yHalf) return frame->halfBoth;
  if (f.xHalf) return frame->halfX;
  if (f.yHalf) return frame->halfY;
  return frame->refY;
}

// The 8x8 prediction of a fetch, the interpolation chosen once for the block:
// rounded means of two samples (pavgb rounds the same way) or of four.
enum Interpolation { WHOLE, ACROSS, DOWN, BOTH };

#if defined(__SSE2__)
// Row r of the prediction, eight samples widened to 16 bits.
template <Interpolation kind>
[[gnu::always_inline]] inline __m128i predictedRow(uint8_t** p, const Fetch& f, int r) {
  // A half-sample fetch needs one more sample than the block is wide or high: ACROSS reads a ninth
  // column, DOWN a ninth row, BOTH reads both. The plane must hold them.
  const uint8_t* a = p[f.row + r] + f.col;
  const __m128i zero = _mm_setzero_si128();
  auto load8 = [](const uint8_t* q) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)); };
  if (kind == BOTH) {
    const uint8_t* b = p[f.row + r + 1] + f.col;
    __m128i sum = _mm_add_epi16(
        _mm_add_epi16(_mm_unpacklo_epi8(load8(a), zero), _mm_unpacklo_epi8(load8(a + 1), zero)),
        _mm_add_epi16(_mm_unpacklo_epi8(load8(b), zero), _mm_unpacklo_epi8(load8(b + 1), zero)));
    // The four samples are summed in 16 bits and rounded once. Nested pavgb would round up twice:
    // 0, 0, 0, 1 gives (1 + 2) >> 2 = 0 here but 1 that way.
    return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
  }
  if (kind == ACROSS) return _mm_unpacklo_epi8(_mm_avg_epu8(load8(a), load8(a + 1)), zero);
  if (kind == DOWN) return _mm_unpacklo_epi8(_mm_avg_epu8(load8(a), load8(p[f.row + r + 1] + f.col)), zero);
  return _mm_unpacklo_epi8(load8(a), zero);
}

template <Interpolation kind>
void predictRows(uint8_t** p, const Fetch& f, Block out) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; r++)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[r]), predictedRow<kind>(p, f, r));
}

// The prediction added to the block row by row (16-bit sums that wrap, as the
// cast of the sum does), without a block of prediction between.
template <Interpolation kind>
void addPredictedRows(uint8_t** p, const Fetch& f, Block block) {
#pragma GCC unroll 8
  for (int r = 0; r < 8; r++) {
    __m128i* row = reinterpret_cast<__m128i*>(block[r]);
    _mm_storeu_si128(row, _mm_add_epi16(_mm_loadu_si128(row), predictedRow<kind>(p, f, r)));
  }
}

void addPredicted8(uint8_t** p, const Fetch& f, Block block) {
  if (f.xHalf && f.yHalf)
    addPredictedRows<BOTH>(p, f, block);
  else if (f.xHalf)
    addPredictedRows<ACROSS>(p, f, block);
  else if (f.yHalf)
    addPredictedRows<DOWN>(p, f, block);
  else
    addPredictedRows<WHOLE>(p, f, block);
}
#else
template <Interpolation kind>
void predictRows(uint8_t** p, const Fetch& f, Block out) {
  for (int r = 0; r < 8; r++) {
    const uint8_t* a = p[f.row + r] + f.col;
    int16_t* o = out[r];
    if (kind == BOTH) {
      const uint8_t* b = p[f.row + r + 1] + f.col;
      for (int c = 0; c < 8; c++)
        o[c] = static_cast<int16_t>((a[c] + a[c + 1] + b[c] + b[c + 1] + 2) >> 2);
    } else if (kind == ACROSS) {
      for (int c = 0; c < 8; c++) o[c] = static_cast<int16_t>((a[c] + a[c + 1] + 1) >> 1);
    } else if (kind == DOWN) {
      const uint8_t* b = p[f.row + r + 1] + f.col;
      for (int c = 0; c < 8; c++) o[c] = static_cast<int16_t>((a[c] + b[c] + 1) >> 1);
    } else {
      for (int c = 0; c < 8; c++) o[c] = a[c];
    }
  }
}
#endif

void predict8(uint8_t** p, const Fetch& f, Block out) {
  // Both flags are tested together first, because either single test would also accept a fetch
  // that is half in both directions.
  if (f.xHalf && f.yHalf)
    predictRows<BOTH>(p, f, out);
  else if (f.xHalf)
    predictRows<ACROSS>(p, f, out);
  else if (f.yHalf)
    predictRows<DOWN>(p, f, out);
  else
    predictRows<WHOLE>(p, f, out);
}

// Sixteen samples of a row widened to the 32-bit entries of a macroblock.
inline void widenRow16(const uint8_t* src, int32_t* dest) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
  __m128i* d = reinterpret_cast<__m128i*>(dest);
  // Interleaving with zeros twice widens without a sign: a sample of 200 stays 200 and does not
  // become -56.
  _mm_storeu_si128(d, _mm_unpacklo_epi16(lo, zero));
  _mm_storeu_si128(d + 1, _mm_unpackhi_epi16(lo, zero));
  _mm_storeu_si128(d + 2, _mm_unpacklo_epi16(hi, zero));
  _mm_storeu_si128(d + 3, _mm_unpackhi_epi16(hi, zero));
#else
  for (int c = 0; c < 16; c++) dest[c] = src[c];
#endif
}

// Sum of |prediction - current| over a subsampled grid: rows r0, r0+2, ..,
// columns c0, c0+2, ..; stops after a row once the sum exceeds the bound.
int32_t subsampledError(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int my, int mx,
                        int32_t best, int r0, int c0) {
  Fetch f = fetchOf(by, bx, my, mx);
  uint8_t** p = lumPlane(prev, f);
  return SubsampledSad(cur, p + f.row, f.col, best, r0, c0);
}

}  // namespace

// Works on a luminance or a colour plane and interpolates as it reads; by and bx count blocks of
// that plane. The result holds samples of 0..255.
void ComputeMotionBlock(uint8_t** prev, int by, int bx, int my, int mx, Block motionBlock) {
  predict8(prev, fetchOf(by, bx, my, mx), motionBlock);
}

void ComputeMotionLumBlock(EncoderFrame* prevFrame, int by, int bx, int my, int mx,
                           LumMacroblock motionBlock) {
  Fetch f = fetchOf(by, bx, my, mx);
  uint8_t** p = lumPlane(prevFrame, f);
  // One vector serves the whole macroblock, and nothing is interpolated here: lumPlane has already
  // picked the plane with the right half-sample offset.
  for (int r = 0; r < 16; r++) widenRow16(p[f.row + r] + f.col, motionBlock[r]);
}

void ComputeAveragedLumBlockPortable(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next,
                                     int bmy, int bmx, int by, int bx, LumMacroblock out) {
  LumMacroblock back;
  ComputeMotionLumBlock(prev, by, bx, fmy, fmx, out);
  ComputeMotionLumBlock(next, by, bx, bmy, bmx, back);
  AverageLumMacroblocksPortable(out, back);
}

#if defined(__SSE2__)

// The mean of two rows of samples by pavgb, (a + b + 1) >> 1 as the mean of
// the widened predictions, widened once.
void ComputeAveragedLumBlockSse2(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next, int bmy,
                                 int bmx, int by, int bx, LumMacroblock out) {
  Fetch f = fetchOf(by, bx, fmy, fmx), b = fetchOf(by, bx, bmy, bmx);
  uint8_t** pf = lumPlane(prev, f);
  uint8_t** pb = lumPlane(next, b);
  for (int r = 0; r < 16; r++) {
    // _mm_store_si128 needs a 16-byte aligned address, hence the alignas; the plane rows start at
    // an arbitrary column and are loaded unaligned.
    alignas(16) uint8_t mean[16];
    __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pf[f.row + r] + f.col));
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb[b.row + r] + b.col));
    _mm_store_si128(reinterpret_cast<__m128i*>(mean), _mm_avg_epu8(u, v));
    widenRow16(mean, out[r]);
  }
}

#else

void ComputeAveragedLumBlockSse2(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next, int bmy,
                                 int bmx, int by, int bx, LumMacroblock out) {
  ComputeAveragedLumBlockPortable(prev, fmy, fmx, next, bmy, bmx, by, bx, out);
}

#endif

void ComputeAveragedLumBlock(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next, int bmy,
                             int bmx, int by, int bx, LumMacroblock out) {
  ComputeAveragedLumBlockSse2(prev, fmy, fmx, next, bmy, bmx, by, bx, out);
}

void ClearFlatBlock(FlatBlock block) {
#if defined(__SSE2__)
  // Written out: the compiler turns a loop of these stores back into memset.
  const __m128i zero = _mm_setzero_si128();
  __m128i* rows = reinterpret_cast<__m128i*>(block);
  _mm_storeu_si128(rows, zero);
  _mm_storeu_si128(rows + 1, zero);
  _mm_storeu_si128(rows + 2, zero);
  _mm_storeu_si128(rows + 3, zero);
  _mm_storeu_si128(rows + 4, zero);
  _mm_storeu_si128(rows + 5, zero);
  _mm_storeu_si128(rows + 6, zero);
  _mm_storeu_si128(rows + 7, zero);
#else
  memset(block, 0, sizeof(FlatBlock));
#endif
}

void ClearBlock(Block block) { ClearFlatBlock(&block[0][0]); }

// Adds the prediction to what block already holds, such as a decoded error. The sums are left
// unclamped and can lie outside 0..255.
void AddMotionBlock(Block block, uint8_t** prev, int by, int bx, int my, int mx) {
#if defined(__SSE2__)
  addPredicted8(prev, fetchOf(by, bx, my, mx), block);
#else
  Block prediction;
  predict8(prev, fetchOf(by, bx, my, mx), prediction);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) block[r][c] = static_cast<int16_t>(block[r][c] + prediction[r][c]);
#endif
}

void AddBMotionBlock(Block block, uint8_t** prev, uint8_t** next, int by, int bx, int mode,
                     int fmy, int fmx, int bmy, int bmx) {
  // Mode 0 reads just prev and mode 1 just next, so the other plane may be null. Any other mode
  // needs both.
  if (mode == 0) {
    AddMotionBlock(block, prev, by, bx, fmy, fmx);
  } else if (mode == 1) {
    AddMotionBlock(block, next, by, bx, bmy, bmx);
  } else {
    // The mean is rounded before it is added, as a single prediction: samples 10 and 13 add 12.
    // Both predictions are non-negative, so dividing by 2 rounds the same way as pavgb.
    Block pf, pb;
    ComputeMotionBlock(prev, by, bx, fmy, fmx, pf);
    ComputeMotionBlock(next, by, bx, bmy, bmx, pb);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        block[r][c] = static_cast<int16_t>(block[r][c] + (pf[r][c] + pb[r][c] + 1) / 2);
  }
}

#if defined(__SSE2__)
namespace {

// current - prediction for the rows of a block, each written back in place,
// and the sum of the differences' magnitudes. 16-bit differences wrap as the
// cast does; their magnitudes are summed in 32 bits. max(d, -d) is |d| read as
// unsigned 16 bits, -32768 included (whose negation wraps to itself, the bits
// of 32768).
template <class Prediction>
[[gnu::always_inline]] inline int errorRows(Block current, Prediction prediction) {
  __m128i total = _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int r = 0; r < 8; r++) {
    __m128i* row = reinterpret_cast<__m128i*>(current[r]);
    __m128i d = _mm_sub_epi16(_mm_loadu_si128(row), prediction(r));
    _mm_storeu_si128(row, d);
    __m128i magnitude = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
    total = _mm_add_epi32(total, _mm_unpacklo_epi16(magnitude, zero));
    total = _mm_add_epi32(total, _mm_unpackhi_epi16(magnitude, zero));
  }
  // Folds the four partial sums into one: first the upper pair onto the lower, then the neighbour
  // onto the lowest lane.
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(total);
}

// The error against the fetch's prediction, each row predicted as it is
// subtracted (no block of prediction between).
template <Interpolation kind>
int errorFromRows(uint8_t** p, const Fetch& f, Block current) {
  return errorRows(current, [&](int r) { return predictedRow<kind>(p, f, r); });
}

int errorFromPrediction(uint8_t** p, const Fetch& f, Block current) {
  if (f.xHalf && f.yHalf) return errorFromRows<BOTH>(p, f, current);
  if (f.xHalf) return errorFromRows<ACROSS>(p, f, current);
  if (f.yHalf) return errorFromRows<DOWN>(p, f, current);
  return errorFromRows<WHOLE>(p, f, current);
}

}  // namespace
#endif

namespace {

// Transforms the error into dest unless its magnitudes sum below block_bound.
int transformUnlessSmall(Block current, Block dest, int sum) {
  // A sum equal to block_bound is still coded. Below it dest is left untouched and may hold an
  // older block's coefficients, so whoever reads dest has to heed the 0 returned here.
  if (sum < block_bound) return 0;
  mp_fwd_dct_block2(current, dest);
  return 1;
}

// The error of a block of the current frame against its prediction from the
// plane, transformed as ComputeDiffDCTBlock transforms it.
int diffDCTFromPlane(Block current, Block dest, uint8_t** plane, int by, int bx, int my,
                            int mx) {
#if defined(__SSE2__)
  // errorFromPrediction runs as an argument, so current already holds the error when the transform
  // reads it.
  return transformUnlessSmall(current, dest, errorFromPrediction(plane, fetchOf(by, bx, my, mx), current));
#else
  Block motionBlock;
  ComputeMotionBlock(plane, by, bx, my, mx, motionBlock);
  return ComputeDiffDCTBlock(current, dest, motionBlock);
#endif
}

}  // namespace

// Replaces current by current - motionBlock and returns 1 with coefficients in dest, or 0 when the
// error is too small to code. Calling it twice on the same block would subtract the prediction
// twice.
int ComputeDiffDCTBlock(Block current, Block dest, Block motionBlock) {
  int sum = 0;
#if defined(__SSE2__)
  sum = errorRows(current, [&](int r) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(motionBlock[r]));
  });
#else
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      current[r][c] = static_cast<int16_t>(current[r][c] - motionBlock[r][c]);
      sum += std::abs(current[r][c]);
    }
#endif
  return transformUnlessSmall(current, dest, sum);
}

// by and bx name the macroblock's top left 8x8 luminance block and must be even, since halving
// them gives the colour block. Blocks whose pattern bit is clear are skipped and keep their
// samples; for the others current is overwritten with the error.
void ComputeDiffDCTs(EncoderFrame* current, EncoderFrame* prev, int by, int bx, int my, int mx,
                     int* pattern) {
  bool detailed = collect_quant && (collect_quant_detailed & 1) && collect_quant_fp;
  if (detailed) fprintf(collect_quant_fp, "l\n");
  // The pattern holds one bit per block: 32, 16, 8, 4 for the luminance blocks row by row, then 2
  // for Cb and 1 for Cr.
  static const int bits[4] = {32, 16, 8, 4};
  static const int dy[4] = {0, 0, 1, 1};
  static const int dx[4] = {0, 1, 0, 1};
  for (int i = 0; i < 4; i++) {
    if (!(*pattern & bits[i])) continue;
    int y = by + dy[i], x = bx + dx[i];
    // Each block interpolates from refY and not from the stored half planes. Its bit is known to
    // be set at this point, so the XOR clears it.
    if (!diffDCTFromPlane(current->yBlocks[y][x], dct[y][x], prev->refY, y, x, my, mx))
      *pattern ^= bits[i];
  }
  if (detailed) fprintf(collect_quant_fp, "c\n");
  // Division truncates towards zero, unlike the shift in fetchOf. A luminance my of -3 gives the
  // colour vector -1, half a sample up; a shift would give -2, a whole sample.
  int cy = by / 2, cx = bx / 2, cmy = my / 2, cmx = mx / 2;
  if ((*pattern & 2) &&
      !diffDCTFromPlane(current->cbBlocks[cy][cx], dctb[cy][cx], prev->refCb, cy, cx, cmy, cmx))
    *pattern ^= 2;
  if ((*pattern & 1) &&
      !diffDCTFromPlane(current->crBlocks[cy][cx], dctr[cy][cx], prev->refCr, cy, cx, cmy, cmx))
    *pattern ^= 1;
}

// The pointers lead into the caller's arrays, so no block is copied. Their order is that of the
// pattern bits from 32 down to 1, and by and bx must be even.
void MacroblockBlocks(Block** y, Block** cb, Block** cr, int by, int bx, Block* out[6]) {
  out[0] = &y[by][bx];
  out[1] = &y[by][bx + 1];
  out[2] = &y[by + 1][bx];
  out[3] = &y[by + 1][bx + 1];
  out[4] = &cb[by / 2][bx / 2];
  out[5] = &cr[by / 2][bx / 2];
}

void CopyLumMacroblock(EncoderFrame* frame, int by, int bx, LumMacroblock out) {
  for (int r = 0; r < 16; r++) widenRow16(frame->origY[8 * by + r] + 8 * bx, out[r]);
}

namespace {

// The decision from the three sums over the macroblock.
bool intraBetter(int32_t sum, int32_t sumSq, int32_t sumErr) {
  // A macroblock has 256 samples, so >> 8 forms means. Errors of 8 everywhere give 64 and keep the
  // prediction, however flat the block; errors of 9 give 81, and then intra wins if the variance
  // is at most 81.
  int32_t meanSqErr = sumErr >> 8;
  int32_t mean = sum >> 8;
  int32_t variance = (sumSq >> 8) - mean * mean;
  return meanSqErr > 64 && meanSqErr >= variance;
}

}  // namespace

bool IntraBetterThanPredictionPortable(LumMacroblock currentBlock, LumMacroblock motionBlock) {
  int32_t sum = 0, sumSq = 0, sumErr = 0;
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) {
      int v = currentBlock[r][c];
      int e = v - motionBlock[r][c];
      sum += v;
      sumSq += v * v;
      sumErr += e * e;
    }
  return intraBetter(sum, sumSq, sumErr);
}

#if defined(__SSE2__)

bool IntraBetterThanPredictionSse2(LumMacroblock currentBlock, LumMacroblock motionBlock) {
  // Samples (0..255) and their differences fit 16 bits; pmaddwd forms the
  // products and adds them in pairs in 32 bits, as the portable sums do.
  const __m128i ones = _mm_set1_epi16(1);
  __m128i sum = _mm_setzero_si128(), sumSq = _mm_setzero_si128(), sumErr = _mm_setzero_si128();
  for (int r = 0; r < 16; r++)
    for (int h = 0; h < 16; h += 8) {
      const __m128i* c = reinterpret_cast<const __m128i*>(currentBlock[r] + h);
      const __m128i* m = reinterpret_cast<const __m128i*>(motionBlock[r] + h);
      __m128i v = _mm_packs_epi32(_mm_loadu_si128(c), _mm_loadu_si128(c + 1));
      __m128i e = _mm_sub_epi16(v, _mm_packs_epi32(_mm_loadu_si128(m), _mm_loadu_si128(m + 1)));
      // Multiplying by ones makes pmaddwd a plain pairwise sum with 32-bit results.
      sum = _mm_add_epi32(sum, _mm_madd_epi16(v, ones));
      sumSq = _mm_add_epi32(sumSq, _mm_madd_epi16(v, v));
      sumErr = _mm_add_epi32(sumErr, _mm_madd_epi16(e, e));
    }
  auto total = [](__m128i x) {
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1));
    return (int32_t)_mm_cvtsi128_si32(x);
  };
  return intraBetter(total(sum), total(sumSq), total(sumErr));
}

#else

bool IntraBetterThanPredictionSse2(LumMacroblock currentBlock, LumMacroblock motionBlock) {
  return IntraBetterThanPredictionPortable(currentBlock, motionBlock);
}

#endif

bool IntraBetterThanPrediction(LumMacroblock currentBlock, LumMacroblock motionBlock) {
  return IntraBetterThanPredictionSse2(currentBlock, motionBlock);
}

// A result above bestSoFar may be a partial sum and tells just that this candidate lost. With
// bestSoFar 500, a sum of 520 after the fourth row is returned at once; a sum of exactly 500 goes
// on.
int32_t LumBlockMADPortable(LumMacroblock currentBlock, LumMacroblock motionBlock,
                            int32_t bestSoFar) {
  int32_t sum = 0;
  for (int r = 0; r < 16; r++) {
    for (int c = 0; c < 16; c++) sum += std::abs(currentBlock[r][c] - motionBlock[r][c]);
    if (sum > bestSoFar) return sum;
  }
  return sum;
}

int BlockSadPortable(Block a, Block b) {
  int sum = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) sum += abs(a[y][x] - b[y][x]);
  return sum;
}

// into is both the first operand and the result, so its old prediction is lost. The + 1 rounds
// halves up for samples: 7 and 8 give 8.
void AverageLumMacroblocksPortable(LumMacroblock into, LumMacroblock other) {
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) into[y][x] = (into[y][x] + other[y][x] + 1) / 2;
}

void AverageBlocksPortable(Block into, Block other) {
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) into[y][x] = (int16_t)((into[y][x] + other[y][x] + 1) / 2);
}

#if defined(__SSE2__)

namespace {

// Sixteen samples of 32 bits as bytes.
inline __m128i rowBytes(const int32_t* row) {
  const __m128i* p = reinterpret_cast<const __m128i*>(row);
  // The packs keep the order of the samples but saturate, so the entries must be samples of
  // 0..255; a difference of -5 would become 0.
  __m128i lo = _mm_packs_epi32(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
  __m128i hi = _mm_packs_epi32(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3));
  return _mm_packus_epi16(lo, hi);
}

// psadbw leaves one sum for each group of eight bytes, in the low bits of either 64-bit half. A
// row's total is at most 16 * 255 = 4080.
inline int32_t bothHalves(__m128i sad) {
  return _mm_cvtsi128_si32(sad) + _mm_cvtsi128_si32(_mm_srli_si128(sad, 8));
}

}  // namespace

// Samples fit bytes, so psadbw sums a row's differences; the sum is checked
// against the bound after every row, as the portable sum is.
int32_t LumBlockMADSse2(LumMacroblock currentBlock, LumMacroblock motionBlock, int32_t bestSoFar) {
  int32_t sum = 0;
  for (int r = 0; r < 16; r++) {
    sum += bothHalves(_mm_sad_epu8(rowBytes(currentBlock[r]), rowBytes(motionBlock[r])));
    if (sum > bestSoFar) return sum;
  }
  return sum;
}

// Any 16-bit values: max - min is |a - b| read as unsigned 16 bits, summed in
// 32 bits (the blocks compared may already hold prediction errors).
int BlockSadSse2(Block a, Block b) {
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (int y = 0; y < 8; y++) {
    __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a[y]));
    __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b[y]));
    __m128i d = _mm_sub_epi16(_mm_max_epi16(p, q), _mm_min_epi16(p, q));
    total = _mm_add_epi32(total, _mm_add_epi32(_mm_unpacklo_epi16(d, zero), _mm_unpackhi_epi16(d, zero)));
  }
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(total);
}

// pavgw rounds the mean of two unsigned 16-bit values up, as (a + b + 1) / 2.
void AverageBlocksSse2(Block into, Block other) {
  for (int y = 0; y < 8; y++) {
    __m128i* p = reinterpret_cast<__m128i*>(into[y]);
    __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other[y]));
    // Both blocks must hold non-negative values, as predictions do: pavgw reads -2 as 65534, and
    // the mean would then differ from the portable one.
    _mm_storeu_si128(p, _mm_avg_epu16(_mm_loadu_si128(p), q));
  }
}

#else

int32_t LumBlockMADSse2(LumMacroblock currentBlock, LumMacroblock motionBlock, int32_t bestSoFar) {
  return LumBlockMADPortable(currentBlock, motionBlock, bestSoFar);
}
int BlockSadSse2(Block a, Block b) { return BlockSadPortable(a, b); }
void AverageBlocksSse2(Block into, Block other) { AverageBlocksPortable(into, other); }

#endif

int32_t LumBlockMAD(LumMacroblock currentBlock, LumMacroblock motionBlock, int32_t bestSoFar) {
  return LumBlockMADSse2(currentBlock, motionBlock, bestSoFar);
}
int BlockSad(Block a, Block b) { return BlockSadSse2(a, b); }
void AverageBlocks(Block into, Block other) { AverageBlocksSse2(into, other); }

namespace {

// Scores a prediction by trial coding: the error is transformed, quantised at the current P scale
// and decoded again. The mean squared error that remains and the length from CalcRLEHuffLength,
// each multiplied by its own scale, are combined like the sides of a right triangle, so 30 and 40
// give 50.
int32_t localDctError(LumMacroblock cur, LumMacroblock ref) {
  Block blocks[4];
  // The index picks the quadrant: row 9, column 3 falls in block 2 at row 1, column 3.
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 16; k++)
      blocks[(k >= 8) + 2 * (r >= 8)][r % 8][k % 8] = static_cast<int16_t>(cur[r][k] - ref[r][k]);
  int q = GetPQScale();
  int32_t rate = 0;
  Block recon[4];
  for (int b = 0; b < 4; b++) {
    FlatBlock scan;
    mp_fwd_dct_block2(blocks[b], blocks[b]);
    int z = Mpost_QuantZigBlock(blocks[b], scan, q, 0);
    // Zero is taken to mean that nothing of the block is coded: its decoded error is zero and it
    // adds nothing to the rate.
    if (z == 0) {
      ClearBlock(recon[b]);
    } else {
      Mpost_UnQuantZigBlock(scan, recon[b], q, 0);
      mpeg_jrevdct(recon[b]);
      rate += CalcRLEHuffLength(scan);
    }
  }
  int32_t distortion = 0;
  for (int r = 0; r < 16; r++)
    for (int k = 0; k < 16; k++) {
      int d = recon[(k >= 8) + 2 * (r >= 8)][r % 8][k % 8] + ref[r][k] - cur[r][k];
      distortion += d * d;
    }
  distortion /= 256;
  distortion = static_cast<int32_t>(LocalDCTDistortScale * static_cast<float>(distortion));
  rate = static_cast<int32_t>(LocalDCTRateScale * static_cast<float>(rate));
  return static_cast<int32_t>(sqrt(static_cast<double>(distortion * distortion + rate * rate)));
}

}  // namespace

// A lower result means a better vector. The default mode passes bestSoFar on and the squared mode
// stops once it is exceeded; LOCAL_DCT and NO_DC_SEARCH ignore it and return a full score.
int32_t LumMotionError(LumMacroblock currentBlock, EncoderFrame* prevFrame, int by, int bx,
                       int my, int mx, int32_t bestSoFar) {
  Fetch f = fetchOf(by, bx, my, mx);
  uint8_t** p = lumPlane(prevFrame, f);
  switch (SearchCompareMode) {
    case DEFAULT_SEARCH:
      return MacroblockSad(currentBlock, p + f.row, f.col, bestSoFar);
    case LOCAL_DCT: {
      LumMacroblock ref;
      // The reference is copied into a macroblock because localDctError needs it twice: to form
      // the error and again to rebuild the samples.
      for (int r = 0; r < 16; r++)
        for (int k = 0; k < 16; k++) ref[r][k] = p[f.row + r][f.col + k];
      return localDctError(currentBlock, ref);
    }
    case NO_DC_SEARCH: {
      int q = niqtable[0] * GetPQScale();
      int32_t S = 0, A = 0;
      for (int r = 0; r < 16; r++)
        for (int k = 0; k < 16; k++) {
          int d = p[f.row + r][f.col + k] - currentBlock[r][k];
          S += d;
          A += std::abs(d);
        }
      // Takes out the part of the error that is an even shift in brightness, in whole steps of 64
      // * q. With q 16 and each difference 5, S and A are 1280, d is 1 and the result is 1280 -
      // 1024 = 256. As A is at least the magnitude of S, the result is not negative.
      int32_t d = S / (64 * q);
      return A - std::abs(d) * 64 * q;
    }
    case DO_Mean_Squared_Distortion: {
      // This is the sum of squares and not their mean, so bestSoFar must be a score from the same
      // mode.
      int32_t sum = 0;
      for (int r = 0; r < 16; r++) {
        for (int k = 0; k < 16; k++) {
          int d = p[f.row + r][f.col + k] - currentBlock[r][k];
          sum += d * d;
        }
        if (sum > bestSoFar) return sum;
      }
      return sum;
    }
    default:
      return 0;
  }
}

// Variants A to D start at the four positions of a 2x2 cell, so each sums 64 samples and together
// they visit each of the 256 once. The bound must therefore be a sum over one such grid too.
int32_t LumMotionErrorA(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int my, int mx,
                        int32_t best) {
  return subsampledError(cur, prev, by, bx, my, mx, best, 0, 0);
}
int32_t LumMotionErrorB(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int my, int mx,
                        int32_t best) {
  return subsampledError(cur, prev, by, bx, my, mx, best, 0, 1);
}
int32_t LumMotionErrorC(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int my, int mx,
                        int32_t best) {
  return subsampledError(cur, prev, by, bx, my, mx, best, 1, 0);
}
int32_t LumMotionErrorD(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int my, int mx,
                        int32_t best) {
  return subsampledError(cur, prev, by, bx, my, mx, best, 1, 1);
}

// Scores a vector together with the prediction already held in blockSoFar. The candidate is passed
// as plane rows and a column, so it need not be copied into a macroblock first.
int32_t LumAddMotionError(LumMacroblock currentBlock, LumMacroblock blockSoFar,
                          EncoderFrame* prev, int by, int bx, int my, int mx,
                          int32_t bestSoFar) {
  Fetch f = fetchOf(by, bx, my, mx);
  uint8_t** p = lumPlane(prev, f);
  return AveragedSad(currentBlock, blockSoFar, p + f.row, f.col, bestSoFar);
}
