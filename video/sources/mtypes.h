// Block types shared by the transform, the quantiser, the run-level coder and
// the picture coders.
#pragma once
#include <cstdint>

// 8 rows of 8 signed 16-bit values, row-major (index = 8 x row + column): samples
// or differences before the forward transform, coefficients after it (row = vertical
// frequency, column = horizontal frequency).
typedef int16_t Block[8][8];

// 64 quantised levels in zig-zag scan order.
typedef int16_t FlatBlock[64];
