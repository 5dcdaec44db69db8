// The P-picture coder: each macroblock is predicted from the past reference frame
// with a motion vector (or the zero vector) or coded intra; prediction errors
// are transformed and coded, and macroblocks that need nothing are skipped.
#pragma once
#include <cstdint>
#include <cstdio>

#include "video/sources/block.h"

struct BitWriter;
struct EncoderFrame;

extern int qscaleP;
extern int32_t zeroDiff;

void GenPFrame(BitWriter* bb, EncoderFrame* current, EncoderFrame* prev);
void SetPQScale(int qP);
int GetPQScale();
// The B quantiser scale is stored with the other scales of the parameter file.
void SetBQScale(int qB);
int GetBQScale();
// Fills the frame's three half-pixel luminance planes from its reference plane.
void ComputeHalfPixelData(EncoderFrame* frame);
int ZeroMotionSufficient(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx);
int ZeroMotionBetter(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int my,
                     int mx);
int DoIntraCode(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int motionY,
                int motionX);
void ResetPFrameStats();
float ShowPFrameSummary(int inputFrameBits, int32_t totalBits, FILE* fpointer);
float EstimateSecondsPerPFrame();

// Motion code and residual of a vector difference at f_code fCode (after wrapping
// the difference into the f_code's range).
void EncodeMotionDifference(int difference, int fCode, int* code, int* residual);
