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

// A table of square sums by line and position along it: eight sums can be
// read from any position of a line.
struct SumTable {
  const uint16_t* sums = nullptr;
  int stride = 0;
  int32_t At(int line, int pos) const { return sums[static_cast<size_t>(line) * stride + pos]; }
  const uint16_t* Line(int line, int pos) const { return sums + static_cast<size_t>(line) * stride + pos; }
};

class BlockSums {
 public:
  // The sums of the plane's rows[0 .. height-1], each `width` samples, eight
  // positions at a time with SSE2 where the machine has it (one at a time
  // elsewhere); both give the same sums.
  void Compute(uint8_t* const* rows, int width, int height);
  void ComputePortable(uint8_t* const* rows, int width, int height);
  void ComputeSse2(uint8_t* const* rows, int width, int height);
  // Sum of the 8x8 square whose top-left sample is rows[row][col].
  int32_t At(int row, int col) const { return across_.At(row, col); }
  // The sums by row and column, and the same by column and row: a run of
  // candidates down a column reads a line of the second.
  const SumTable& Across() const { return across_; }
  const SumTable& Down() const { return down_; }

 private:
  // Sizes both tables for the plane; false when no square fits.
  bool prepare(int width, int height);
  // Stores the sums of row y, cols of them, in both tables.
  void store(int y, const uint16_t* row);
  std::vector<uint16_t> across_sums_, down_sums_, columns_, line_;
  SumTable across_, down_;
  int cols_ = 0, lines_ = 0;
};

// The sums of a macroblock's four 8x8 quarters: top left, top right, bottom
// left, bottom right. Sample by sample, and four at a time with SSE2 where
// the machine has it; both give the same sums.
void QuarterSums(const LumMacroblock block, int32_t quarters[4]);
void QuarterSumsPortable(const LumMacroblock block, int32_t quarters[4]);
void QuarterSumsSse2(const LumMacroblock block, int32_t quarters[4]);

// The bound of the 16x16 square whose top-left sample is at (row, col):
// sum over the quarters of |square's quarter sum - macroblock's|.
int32_t QuarterBound(const BlockSums& sums, int row, int col, const int32_t quarters[4]);

// The same for an average (square + fixed + 1) / 2 against the macroblock:
// each quarter of the average sums to (square + fixed + n) / 2 with n, the
// samples whose two terms have an odd sum, between 0 and 64.
int32_t AveragedQuarterBound(const BlockSums& sums, int row, int col,
                             const int32_t quarters[4], const int32_t fixed[4]);

// Of up to 8 squares along a line of a table from (line, pos): bit k is set
// when the bound of the square at pos + k is below `best` (it may beat it).
// The quarters are given in the table's order: first line, then the line 8
// further, each at pos and pos + 8. Eight at a time with SSE2 where the
// machine has it; both give the same bits.
unsigned QuarterBoundsBelow(const SumTable& table, int line, int pos, int count,
                            const int32_t quarters[4], int32_t best);
unsigned QuarterBoundsBelowPortable(const SumTable& table, int line, int pos, int count,
                                    const int32_t quarters[4], int32_t best);
unsigned QuarterBoundsBelowSse2(const SumTable& table, int line, int pos, int count,
                                const int32_t quarters[4], int32_t best);
