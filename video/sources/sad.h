// Sums of absolute differences between a 16x16 macroblock of the picture being
// coded and 16 rows of 16 reference samples, the inner loop of every motion
// search. The sum stops growing after the first row at which it exceeds the
// bound: the candidate has lost already, and the partial sum says so.
#pragma once
#include <cstdint>

#include "video/sources/block.h"

// Rows rows[0..15], each read from column col on; the macroblock holds picture
// samples, 0..255.
int32_t MacroblockSad(const LumMacroblock current, uint8_t* const* rows, int col, int32_t bound);

// The same sum computed sample by sample, and with SSE2 where the machine has
// it (the portable sum elsewhere); both give the same answer for every input.
int32_t MacroblockSadPortable(const LumMacroblock current, uint8_t* const* rows, int col,
                              int32_t bound);
int32_t MacroblockSadSse2(const LumMacroblock current, uint8_t* const* rows, int col,
                          int32_t bound);

// A run of candidates tried one after another, as a search tries them: the k-th
// (k = 0 .. count - 1) reads the rows from rows + k x rowStep, each from column
// col + k x colStep. Each is summed against the bound `best`, and one whose sum
// is below `best` becomes the best (its sum left in `best`). Returns the index
// of the last candidate that did so, or -1. The SSE2 run finds the packed
// macroblock once for all its candidates, and checks a candidate's sum against
// the bound after every four rows: a loser need only be known to lose.
int MacroblockSadRun(const LumMacroblock current, uint8_t* const* rows, int col, int rowStep,
                     int colStep, int count, int32_t& best);
int MacroblockSadRunPortable(const LumMacroblock current, uint8_t* const* rows, int col,
                             int rowStep, int colStep, int count, int32_t& best);
int MacroblockSadRunSse2(const LumMacroblock current, uint8_t* const* rows, int col, int rowStep,
                         int colStep, int count, int32_t& best);

// Candidates anywhere, tried one after another as a search tries them (see
// MacroblockSadRun): the k-th reads the rows from candidates[k].rows, each
// from column candidates[k].col. Returns the index of the last candidate
// whose sum was below `best`, or -1. The SSE2 set finds the packed
// macroblock once for all its candidates.
struct SadCandidate {
  uint8_t* const* rows;
  int col;
};
int MacroblockSadSet(const LumMacroblock current, const SadCandidate* candidates, int count,
                     int32_t& best);
int MacroblockSadSetPortable(const LumMacroblock current, const SadCandidate* candidates,
                             int count, int32_t& best);
int MacroblockSadSetSse2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best);
// With AVX2 where the processor has it and the macroblock is packed (else the
// SSE2 set), for sets of at most nine: every candidate summed whole, two a
// register, then chosen in turn; the same index and best.
int MacroblockSadSetAvx2(const LumMacroblock current, const SadCandidate* candidates, int count,
                         int32_t& best);

// The sum against the average of the rows and a prediction made so far (the
// interpolated prediction of a B macroblock): |(row + soFar + 1) / 2 - current|.
int32_t AveragedSad(const LumMacroblock current, const LumMacroblock soFar, uint8_t* const* rows,
                    int col, int32_t bound);
int32_t AveragedSadPortable(const LumMacroblock current, const LumMacroblock soFar,
                            uint8_t* const* rows, int col, int32_t bound);
int32_t AveragedSadSse2(const LumMacroblock current, const LumMacroblock soFar,
                        uint8_t* const* rows, int col, int32_t bound);

// The sum against the average of two predictions read from planes (the
// interpolated prediction of a B macroblock): |(a + b + 1) / 2 - current| with
// a from rowsA at colA and b from rowsB at colB, stopping after the first row
// at which the sum exceeds the bound.
int32_t AveragedPairSad(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                        uint8_t* const* rowsB, int colB, int32_t bound);
int32_t AveragedPairSadPortable(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                                uint8_t* const* rowsB, int colB, int32_t bound);
int32_t AveragedPairSadSse2(const LumMacroblock current, uint8_t* const* rowsA, int colA,
                            uint8_t* const* rowsB, int colB, int32_t bound);

// Candidates tried in turn against their averages with the prediction made
// so far, as MacroblockSadSet tries them with the plain sum.
int AveragedSadSet(const LumMacroblock current, const LumMacroblock soFar,
                   const SadCandidate* candidates, int count, int32_t& best);
int AveragedSadSetPortable(const LumMacroblock current, const LumMacroblock soFar,
                           const SadCandidate* candidates, int count, int32_t& best);
int AveragedSadSetSse2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best);
// With AVX2 as MacroblockSadSetAvx2, both macroblocks packed.
int AveragedSadSetAvx2(const LumMacroblock current, const LumMacroblock soFar,
                       const SadCandidate* candidates, int count, int32_t& best);

// The sum over every other row from row0 and every other column from col0
// (0 or 1 each), as the subsampled searches take it.
int32_t SubsampledSad(const LumMacroblock current, uint8_t* const* rows, int col, int32_t bound,
                      int row0, int col0);
int32_t SubsampledSadPortable(const LumMacroblock current, uint8_t* const* rows, int col,
                              int32_t bound, int row0, int col0);
int32_t SubsampledSadSse2(const LumMacroblock current, uint8_t* const* rows, int col,
                          int32_t bound, int row0, int col0);

// While a search runs, the sums read the macroblocks it matches against many
// candidates as bytes packed once, instead of packing their 32-bit samples at
// every candidate. A scope packs a macroblock (at most two at a time on a
// thread; more are read unpacked) and forgets it when it ends; the macroblock
// must not change while its scope lasts. The sums are the same either way.
class SadBytesScope {
 public:
  explicit SadBytesScope(const LumMacroblock block);
  ~SadBytesScope();
  SadBytesScope(const SadBytesScope&) = delete;
  SadBytesScope& operator=(const SadBytesScope&) = delete;

 private:
  int slot_;
};
