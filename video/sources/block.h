// Pixel-level operations the motion searches and the picture coders share:
// motion-compensated predictions at half-pixel precision, prediction-error
// blocks, and the block-match errors of a candidate vector.
//
// Vectors are (my, mx) in half samples of the plane concerned, vertical first; a
// macroblock is addressed by its top-left 8x8 luminance block (by, bx).
#pragma once
#include <cstdint>

#include "video/sources/mtypes.h"

struct EncoderFrame;

// 16 rows of 16 luminance samples (or a 16x16 prediction).
typedef int32_t LumMacroblock[16][16];

// 8x8 prediction from any plane, interpolated on the fly.
void ComputeMotionBlock(uint8_t** prev, int by, int bx, int my, int mx, Block motionBlock);
// 16x16 luminance prediction read from the frame's reference or half-pixel planes.
void ComputeMotionLumBlock(EncoderFrame* prevFrame, int by, int bx, int my, int mx,
                           LumMacroblock motionBlock);
// The mean (a + b + 1) / 2 of the 16x16 predictions of (fmy, fmx) from prev
// and (bmy, bmx) from next; worked as two predictions and their mean, and with
// SSE2 from the samples where the machine has it (the same values).
void ComputeAveragedLumBlock(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next, int bmy,
                             int bmx, int by, int bx, LumMacroblock out);
void ComputeAveragedLumBlockPortable(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next,
                                     int bmy, int bmx, int by, int bx, LumMacroblock out);
void ComputeAveragedLumBlockSse2(EncoderFrame* prev, int fmy, int fmx, EncoderFrame* next, int bmy,
                                 int bmx, int by, int bx, LumMacroblock out);
// Sets every coefficient of the block to zero with eight vector stores where the
// machine has SSE2 (a memset of a block compiles to a string store whose start
// costs several times the eight stores).
void ClearBlock(Block block);
void ClearFlatBlock(FlatBlock block);
// Adds the 8x8 prediction to the block (no clamping).
void AddMotionBlock(Block block, uint8_t** prev, int by, int bx, int my, int mx);
// Adds a B prediction: mode 0 forward, 1 backward, 2 interpolated.
void AddBMotionBlock(Block block, uint8_t** prev, uint8_t** next, int by, int bx, int mode,
                     int fmy, int fmx, int bmy, int bmx);
// Replaces current by its prediction error and transforms it into dest unless the
// error's absolute sum is below block_bound (then 0, dest untouched).
int ComputeDiffDCTBlock(Block current, Block dest, Block motionBlock);
// The prediction-error transforms of one P macroblock into dct, dctb and dctr;
// clears the pattern bit of every block that needs none.
void ComputeDiffDCTs(EncoderFrame* current, EncoderFrame* prev, int by, int bx, int my, int mx,
                     int* pattern);

// The four 8x8 luminance blocks and the two chroma blocks (Cb, then Cr) of the
// macroblock at (by, bx), from planes of blocks.
void MacroblockBlocks(Block** y, Block** cb, Block** cr, int by, int bx, Block* out[6]);
// The macroblock's original luminance samples.
void CopyLumMacroblock(EncoderFrame* frame, int by, int bx, LumMacroblock out);
// True when the prediction's mean squared error is above 64 and no smaller than
// the macroblock's own variance, so coding it intra costs less.
bool IntraBetterThanPrediction(LumMacroblock currentBlock, LumMacroblock motionBlock);
// The same sums one sample at a time, and eight at a time with SSE2 where the
// machine has it (for macroblocks of samples, 0..255); both decide alike.
bool IntraBetterThanPredictionPortable(LumMacroblock currentBlock, LumMacroblock motionBlock);
bool IntraBetterThanPredictionSse2(LumMacroblock currentBlock, LumMacroblock motionBlock);

// Sum of absolute differences of two macroblocks, returned as soon as it
// passes bestSoFar at the end of a row.
int32_t LumBlockMAD(LumMacroblock currentBlock, LumMacroblock motionBlock, int32_t bestSoFar);
// Sum of absolute differences of two 8x8 blocks.
int BlockSad(Block a, Block b);
// into = (into + other + 1) / 2, sample by sample.
void AverageBlocks(Block into, Block other);
// The same sample by sample, and with SSE2 where the machine has it; both give
// the same values for macroblocks and blocks of samples (0..255), and the sums
// of 8x8 blocks for any 16-bit values.
int32_t LumBlockMADPortable(LumMacroblock currentBlock, LumMacroblock motionBlock,
                            int32_t bestSoFar);
int32_t LumBlockMADSse2(LumMacroblock currentBlock, LumMacroblock motionBlock, int32_t bestSoFar);
int BlockSadPortable(Block a, Block b);
int BlockSadSse2(Block a, Block b);
void AverageBlocksPortable(Block into, Block other);
void AverageBlocksSse2(Block into, Block other);
// into = (into + other + 1) / 2 for macroblocks, sample by sample.
void AverageLumMacroblocksPortable(LumMacroblock into, LumMacroblock other);
int32_t LumMotionError(LumMacroblock currentBlock, EncoderFrame* prevFrame, int by, int bx,
                       int my, int mx, int32_t bestSoFar);
int32_t LumMotionErrorA(LumMacroblock currentBlock, EncoderFrame* prevFrame, int by, int bx,
                        int my, int mx, int32_t bestSoFar);
int32_t LumMotionErrorB(LumMacroblock currentBlock, EncoderFrame* prevFrame, int by, int bx,
                        int my, int mx, int32_t bestSoFar);
int32_t LumMotionErrorC(LumMacroblock currentBlock, EncoderFrame* prevFrame, int by, int bx,
                        int my, int mx, int32_t bestSoFar);
int32_t LumMotionErrorD(LumMacroblock currentBlock, EncoderFrame* prevFrame, int by, int bx,
                        int my, int mx, int32_t bestSoFar);
int32_t LumAddMotionError(LumMacroblock currentBlock, LumMacroblock blockSoFar,
                          EncoderFrame* prev, int by, int bx, int my, int mx,
                          int32_t bestSoFar);
