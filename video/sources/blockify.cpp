/*
 * Moves samples between a frame's byte planes and 16-bit 8x8 blocks, in both directions. Going in,
 * each row of eight bytes is zero-extended, so no sample changes; coming back, values are clamped,
 * since a 16-bit block can hold what a byte cannot. The row helpers have an SSE2 and a plain form
 * with equal results, and the block functions work out which rows and columns to hand them.
 */
#include "video/sources/blockify.h"

#include "video/sources/frames.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Eight samples widened to 16 bits, and eight 16-bit values clamped to 0..255
// (SSE2's unsigned saturating pack clamps exactly so).
inline void widenRow(const uint8_t* src, int16_t* dest) {
#if defined(__SSE2__)
  __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
#else
  for (int c = 0; c < 8; c++) dest[c] = src[c];
#endif
}

inline void clampRow(const int16_t* src, uint8_t* dest) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  // Both halves of the pack hold the same eight bytes, so storing the low half is enough; -5
  // becomes 0 and 300 becomes 255.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dest), _mm_packus_epi16(v, v));
#else
  for (int c = 0; c < 8; c++) {
    int v = src[c];
    dest[c] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
#endif
}

void planeToBlocks(uint8_t** plane, Block** blocks, int blockRows, int blockCols) {
  for (int i = 0; i < blockRows; i++)
    for (int j = 0; j < blockCols; j++) {
      Block& b = blocks[i][j];
      for (int r = 0; r < 8; r++) widenRow(plane[8 * i + r] + 8 * j, b[r]);
    }
}

}  // namespace

void BlockifyFrame(EncoderFrame* frame) {
  int rows = Fsize_y / 8, cols = Fsize_x / 8;
  planeToBlocks(frame->origY, frame->yBlocks, rows, cols);
  planeToBlocks(frame->origCr, frame->crBlocks, rows / 2, cols / 2);
  planeToBlocks(frame->origCb, frame->cbBlocks, rows / 2, cols / 2);
}

void BlockToData(uint8_t** data, Block block, int by, int bx) {
  for (int r = 0; r < 8; r++) clampRow(block[r], data[8 * by + r] + 8 * bx);
}

void MacroblockToData(EncoderFrame* frame, Block rec[6], int by, int bx) {
  BlockToData(frame->decodedY, rec[0], by, bx);
  BlockToData(frame->decodedY, rec[1], by, bx + 1);
  BlockToData(frame->decodedY, rec[2], by + 1, bx);
  BlockToData(frame->decodedY, rec[3], by + 1, bx + 1);
  // Chroma has half the luminance resolution: the macroblock at (2, 4) writes chroma block (1, 2).
  BlockToData(frame->decodedCb, rec[4], by / 2, bx / 2);
  BlockToData(frame->decodedCr, rec[5], by / 2, bx / 2);
}
