// Forward and inverse 8x8 discrete cosine transforms of the encoder.
//
// Each direction has a fast integer version and a double-precision reference
// version. The flag pureDCT chooses the reference pair for a whole encoding; the
// tuning set-up sets it (after init_fdct and init_idctref) when it collects
// quantiser or Laplace statistics, because those statistics need the exact
// coefficients.
#pragma once
#include "video/sources/mtypes.h"

// Nonzero: both directions use the reference transforms.
extern int pureDCT;

// Cosine tables of the reference transforms, [u][x] = c(u) cos((x + 1/2) u pi/8).
extern double trans_coef[8][8];
extern double itrans_coef[8][8];

// Forward transform of src into dest (they may be the same block).
void mp_fwd_dct_block2(Block src, Block dest);
// Inverse transform in place.
void mpeg_jrevdct(Block block);

// The two implementations of each direction, callable directly.
void mp_fwd_dct_fast(Block src, Block dest);
// The fast forward transform line by line, and eight lines at a time with SSE2
// where the machine has it (the line-by-line one elsewhere). Both give the same
// coefficients for every block; the SSE2 one keeps its sums in 16 bits and
// hands blocks with a sample beyond kFdctSse2Limit to the line-by-line one.
constexpr int kFdctSse2Limit = 512;
void mp_fwd_dct_fast_portable(Block src, Block dest);
void mp_fwd_dct_fast_sse2(Block src, Block dest);
void reference_fwd_dct(Block src, Block dest);
void mpeg_jrevdct_quick(Block block);
// The quick inverse line by line, and eight lines at a time with SSE2 where the
// machine has it (the line-by-line one elsewhere): the same samples for every
// block of 16-bit coefficients.
void mpeg_jrevdct_quick_portable(Block block);
void mpeg_jrevdct_quick_sse2(Block block);
void reference_rev_dct(Block block);

// Fill trans_coef and itrans_coef.
void init_fdct();
void init_idctref();
