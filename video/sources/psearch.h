// Motion search of P pictures: the vector, in half pixels, that best predicts a
// macroblock from the past reference frame, by one of four strategies.
#pragma once
#include <cstdint>
#include <cstdio>

#include "video/sources/block.h"

enum { PSEARCH_SUBSAMPLE = 0, PSEARCH_EXHAUSTIVE = 1, PSEARCH_LOGARITHMIC = 2, PSEARCH_TWOLEVEL = 3 };
enum { BSEARCH_EXHAUSTIVE = 0, BSEARCH_CROSS2 = 1, BSEARCH_SIMPLE = 2 };

extern int psearchAlg;
extern int bsearchAlg;
// 1: whole-pixel search; 0: half-pixel search.
extern int pixelFullSearch;
// Search ranges in half pixels.
extern int searchRangeP;
extern int searchRangeB;
extern int computeMVHist;

// While a picture's searches run, the searches over square rings (exhaustive
// and two-level) pass over the candidates that the sums of the reference's
// 8x8 squares show cannot beat the best so far: the same vectors and errors,
// fewer sums. A scope names the reference frames of one picture; their sums
// are made when a ring search first needs them. They serve later pictures too
// while the frame's half-pixel planes stand (computing them again forgets the
// sums, see ForgetSearchSums); the sums of a frame without them serve only
// the scope. The frames' reference samples must not change meanwhile.
class SearchSumsScope {
 public:
  explicit SearchSumsScope(EncoderFrame* first, EncoderFrame* second = nullptr);
  ~SearchSumsScope();
  SearchSumsScope(const SearchSumsScope&) = delete;
  SearchSumsScope& operator=(const SearchSumsScope&) = delete;

 private:
  EncoderFrame* outer_[2];
  unsigned outerNumber_;
};

// Forgets the sums made for the frame: its reference samples are about to
// change, or have (the half-pixel planes are computed anew).
void ForgetSearchSums(const EncoderFrame* frame);

// Runs the chosen search; (my, mx) is the start on entry and the result on return.
// The result always lies inside the frame and inside the range the picture's
// f_code can carry.
int PMotionSearch(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int* motionY,
                  int* motionX);
int32_t PSubSampleSearch(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx,
                         int* motionY, int* motionX, int searchRange);
int32_t PLocalSearch(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx,
                     int* motionY, int* motionX, int32_t bestSoFar, int searchRange);
int32_t PLogarithmicSearch(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx,
                           int* motionY, int* motionX, int searchRange);
int32_t PTwoLevelSearch(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx,
                        int* motionY, int* motionX, int32_t bestSoFar, int searchRange);

// The vectors a macroblock may take: leftMY <= my < rightMY, leftMX <= mx < rightMX.
void ComputeBounds(int by, int bx, bool wholePixelStep, int* leftMY, int* leftMX, int* rightMY,
                   int* rightMX);
// Brings a vector (half pixels) inside the macroblock's bounds and the range that
// f_code fCode carries, moving each component toward zero.
void ClampVector(int by, int bx, int fCode, int* my, int* mx);

int SetPSearchAlg(const char* alg);
int SetBSearchAlg(const char* alg);
int SetPixelSearch(const char* searchType);
// P and B ranges in whole pixels: 1, or 0 (with a message) for a negative range.
int SetSearchRange(int pixelsP, int pixelsB);
// Checks that the ranges fit an f_code at the precision in force and sets the
// f_codes: 1, or 0 with a message.
int SetFCodes();
const char* PSearchName();
const char* BSearchName();
void MotionSearchPreComputation(EncoderFrame* frame);
// Counts a P vector (half pixels) in the P histogram when histograms are on.
void CountPMotionVector(int my, int mx);
void ShowPMVHistogram(FILE* fpointer);
void ShowBFMVHistogram(FILE* fpointer);
void ShowBBMVHistogram(FILE* fpointer);
// Restores the search settings to their start values.
void ResetSearchSettings();
