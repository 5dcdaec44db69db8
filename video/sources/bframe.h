// The B-picture coder: every macroblock is skipped, coded intra, or predicted
// forward from the past reference, backward from the future reference, or from
// the mean of both, with both vectors coded against their predictors.
#pragma once
#include <cstdint>
#include <cstdio>

#include "video/sources/block.h"
#include "video/sources/mtypes.h"

struct BitWriter;
struct EncoderFrame;

// Block kinds of the prediction routines.
enum { B_LUM_BLOCK = 0, B_CR_BLOCK = 2, B_CB_BLOCK = 3 };

// The B quantiser scale (SetBQScale, GetBQScale) is kept with the P scale.

// Codes `curr` as a B picture between the references `prev` (may be null: then
// every macroblock predicts backward) and `next`.
void GenBFrame(BitWriter* bb, EncoderFrame* curr, EncoderFrame* prev, EncoderFrame* next);

// The 16x16 luminance prediction of a mode (0 forward, 1 backward, 2 the mean).
void ComputeBMotionLumBlock(EncoderFrame* prev, EncoderFrame* next, int by, int bx, int mode,
                            int fmy, int fmx, int bmy, int bmx, LumMacroblock motionBlock);
// One 8x8 prediction of a block kind at block position (by, bx) of its plane.
void ComputeBMotionBlock(EncoderFrame* prev, EncoderFrame* next, int by, int bx, int mode,
                         int fmy, int fmx, int bmy, int bmx, Block motionBlock, int type);
// Prediction errors of the blocks whose pattern bit is set, transformed into
// dct, dctb, dctr; the bit of a block that needs no coding is cleared.
void ComputeBDiffDCTs(EncoderFrame* current, EncoderFrame* prev, EncoderFrame* next, int by,
                      int bx, int mode, int fmy, int fmx, int bmy, int bmx, int* pattern);
// 1 when the macroblock is better coded intra than with this prediction.
int DoBIntraCode(EncoderFrame* current, EncoderFrame* prev, EncoderFrame* next, int by, int bx,
                 int mode, int fmy, int fmx, int bmy, int bmx);
// Sum of absolute differences of two 8x8 blocks.
int ComputeBlockColorDiff(Block current, Block motionBlock);
// 1 when the prediction of the remembered mode and vectors is good enough for the
// macroblock to be skipped.
int MotionSufficient(EncoderFrame* curr, LumMacroblock currBlock, EncoderFrame* prev,
                     EncoderFrame* next, int by, int bx, int mode, int fmy, int fmx, int bmy,
                     int bmx);

void ResetBFrameStats();
float ShowBFrameSummary(int inputFrameBits, int32_t totalBits, FILE* fpointer);
float EstimateSecondsPerBFrame();
