#include "video/sources/blockify.h"

#include "video/sources/frames.h"

namespace {

void planeToBlocks(uint8_t** plane, Block** blocks, int blockRows, int blockCols) {
  for (int i = 0; i < blockRows; i++)
    for (int j = 0; j < blockCols; j++) {
      Block& b = blocks[i][j];
      for (int r = 0; r < 8; r++) {
        const uint8_t* src = plane[8 * i + r] + 8 * j;
        for (int c = 0; c < 8; c++) b[r][c] = src[c];
      }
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
  for (int r = 0; r < 8; r++) {
    uint8_t* dest = data[8 * by + r] + 8 * bx;
    for (int c = 0; c < 8; c++) {
      int v = block[r][c];
      dest[c] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
}

void MacroblockToData(EncoderFrame* frame, Block rec[6], int by, int bx) {
  BlockToData(frame->decodedY, rec[0], by, bx);
  BlockToData(frame->decodedY, rec[1], by, bx + 1);
  BlockToData(frame->decodedY, rec[2], by + 1, bx);
  BlockToData(frame->decodedY, rec[3], by + 1, bx + 1);
  BlockToData(frame->decodedCb, rec[4], by / 2, bx / 2);
  BlockToData(frame->decodedCr, rec[5], by / 2, bx / 2);
}
