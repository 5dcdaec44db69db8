// Sums of the 8x8 squares of a plane at every position where one fits, and the
// lower bounds they give a motion search. The four quarters of a candidate's
// 16x16 square cannot differ from the macroblock's quarters by less than their
// sums do (|sum a - sum b| <= sum |a - b|), so a candidate whose bound already
// reaches the best error so far cannot beat it and need not be summed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video/sources/block.h"

class BlockSums {
 public:
  // The sums of the plane's rows[0 .. height-1], each `width` samples.
  void Compute(uint8_t* const* rows, int width, int height);
  // Sum of the 8x8 square whose top-left sample is rows[row][col].
  int32_t At(int row, int col) const { return sums_[static_cast<size_t>(row) * stride_ + col]; }
  // The sums along a row from column col; 8 may be read past the last position.
  const uint16_t* Row(int row, int col) const { return &sums_[static_cast<size_t>(row) * stride_ + col]; }
  int Stride() const { return stride_; }

 private:
  std::vector<uint16_t> sums_;
  std::vector<uint16_t> columns_;
  int stride_ = 0;
};

// The sums of a macroblock's four 8x8 quarters: top left, top right, bottom
// left, bottom right.
void QuarterSums(const LumMacroblock block, int32_t quarters[4]);

// The bound of the 16x16 square whose top-left sample is at (row, col):
// sum over the quarters of |square's quarter sum - macroblock's|.
int32_t QuarterBound(const BlockSums& sums, int row, int col, const int32_t quarters[4]);

// The same for an average (square + fixed + 1) / 2 against the macroblock:
// each quarter of the average sums to (square + fixed + n) / 2 with n, the
// samples whose two terms have an odd sum, between 0 and 64.
int32_t AveragedQuarterBound(const BlockSums& sums, int row, int col,
                             const int32_t quarters[4], const int32_t fixed[4]);

// Of up to 8 squares along a row from (row, col): bit k is set when the bound
// of the square at col + k is below `best` (the square may beat it). Eight at a
// time with SSE2 where the machine has it; both give the same bits.
unsigned QuarterBoundsBelow(const BlockSums& sums, int row, int col, int count,
                            const int32_t quarters[4], int32_t best);
unsigned QuarterBoundsBelowPortable(const BlockSums& sums, int row, int col, int count,
                                    const int32_t quarters[4], int32_t best);
unsigned QuarterBoundsBelowSse2(const BlockSums& sums, int row, int col, int count,
                                const int32_t quarters[4], int32_t best);
