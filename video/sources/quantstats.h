// Statistics that the tuning options collect while blocks are transformed and
// quantised: the quantiser statistics file (tuning option C) and the Laplace
// model accumulators (tuning option L). The tuning set-up turns them on; the
// reference forward transform and the picture coders feed them.
#pragma once
#include <cstdio>

// Quantiser statistics: on/off, detail bits (bit 0: mark luminance and chroma
// blocks), and the open statistics file.
extern int collect_quant;
extern int collect_quant_detailed;
extern FILE* collect_quant_fp;

// Laplace statistics: on/off, blocks seen, the component class of the block being
// transformed (0 luminance, 1 Cb, 2 Cr), and per class the sums of squared
// coefficients and of coefficients.
extern int DoLaplace;
extern int LaplaceNum;
extern int LaplaceCnum;
extern double L1[3][64];
extern double L2[3][64];
