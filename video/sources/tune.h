// Tuning options of the parameter file's TUNE lines and their set-up.
#pragma once
#include <cstdio>

#include "video/sources/mtypes.h"

extern int block_bound;
extern int SearchCompareMode;
extern float LocalDCTRateScale;
extern float LocalDCTDistortScale;
extern int kill_dim;
extern int kill_dim_break;
extern int kill_dim_end;
extern float kill_dim_slope;
extern int squash_small_differences;
extern int SquashMaxLum;
extern int SquashMaxChr;
extern int BSkipBlocks;
extern int IntraPBAllowed;
extern int WriteDistortionNumbers;
extern int collect_distortion_detailed;
extern FILE* distortion_fp;
extern FILE* fp_table_rate[31];
extern FILE* fp_table_dist[31];
extern double Lambdas[3][64];

// Compare modes of the block-match error.
enum { DEFAULT_SEARCH = 0, LOCAL_DCT = 1, NO_DC_SEARCH = 2, DO_Mean_Squared_Distortion = 3 };

// One TUNE value: 1, or 0 with a message for a setting that cannot be used.
int ParseTuneParam(const char* value);
// Completes the set-up once the parameter file is read.
void Tune_Init();
// Closes the statistics files and restores every tuning setting.
void ResetTuneSettings();
void CalcLambdas();
void Mpost_UnQuantZigBlockLaplace(FlatBlock in, Block out, int qscale, int iblock);
int mse(Block blk1, Block blk2);
