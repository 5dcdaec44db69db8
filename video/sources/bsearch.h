// Motion search of B macroblocks: a forward vector into the past reference, a
// backward vector into the future reference, and the prediction mode (forward,
// backward, or the mean of both).
#pragma once
//
// The algorithm (bsearchAlg, SetBSearchAlg, BSearchName) is chosen with the P
// search settings.
#include "video/sources/block.h"
#include "video/sources/mtypes.h"
#include "video/sources/psearch.h"

struct EncoderFrame;

// Prediction modes of a B macroblock.
enum { MOTION_FORWARD = 0, MOTION_BACKWARD = 1, MOTION_INTERPOLATE = 2 };

// The B search of the macroblock at (by, bx): the four vectors are starting
// vectors on entry and the found ones on return. Without a past frame the
// search is backward only. Answers the mode.
int BMotionSearch(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next, int by,
                  int bx, int* fmy, int* fmx, int* bmy, int* bmx, int oldMode);
int BMotionSearchSimple(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                        int by, int bx, int* fmy, int* fmx, int* bmy, int* bmx);
int BMotionSearchCross2(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                        int by, int bx, int* fmy, int* fmx, int* bmy, int* bmx);
int BMotionSearchExhaust(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                         int by, int bx, int* fmy, int* fmx, int* bmy, int* bmx);
// The forward and the backward search on their own, with their errors. With
// backNeeded 0 the backward search only has to beat the forward error.
void BMotionSearchNoInterp(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                           int by, int bx, int* fmy, int* fmx, int* forwardErr, int* bmy,
                           int* bmx, int* backErr, int backNeeded);
// The mode of the errors of the forward, backward and interpolated predictions:
// interpolation wins ties with both, forward wins a tie with backward.
int BModeChoice(int forwardErr, int backErr, int interpErr);

// A vector into `ref` whose prediction, averaged with the fixed one, best matches
// the current block; (my, mx) starts the search and receives the vector. Answers
// its error; the exhaustive and two-level searches answer bestSoFar + 1 and keep
// the vector when nothing beat bestSoFar, the logarithmic one ignores the bound.
int FindBestMatch(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev, int by,
                  int bx, int* my, int* mx, int bestSoFar, int searchRange);
int FindBestMatchExhaust(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                         int by, int bx, int* my, int* mx, int bestSoFar, int searchRange);
int FindBestMatchSubSample(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                           int by, int bx, int* my, int* mx, int bestSoFar, int searchRange);
int FindBestMatchLogarithmic(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                             int by, int bx, int* my, int* mx, int bestSoFar, int searchRange);
int FindBestMatchTwoLevel(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                          int by, int bx, int* my, int* mx, int bestSoFar, int searchRange);
