// Cutting a frame into 8x8 blocks and writing blocks back into planes.
#pragma once
#include <cstdint>

#include "video/sources/mtypes.h"

struct EncoderFrame;

// Copies the source planes into the frame's block arrays, widening samples to
// 16 bits: yBlocks[i][j] holds origY rows 8i..8i+7, columns 8j..8j+7; crBlocks
// and cbBlocks likewise from the half-size chroma planes.
void BlockifyFrame(EncoderFrame* frame);
// Writes the block into the plane at rows 8by..8by+7, columns 8bx..8bx+7, each
// value clamped to 0..255.
void BlockToData(uint8_t** data, Block block, int by, int bx);
// Writes the six blocks of a macroblock (four luminance, Cb, Cr) into the frame's
// decoded planes.
void MacroblockToData(EncoderFrame* frame, Block rec[6], int by, int bx);
