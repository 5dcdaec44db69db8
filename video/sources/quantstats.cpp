/*
 * Holds the shared statistics state, with collection initially off.
 */
#include "video/sources/quantstats.h"

int collect_quant = 0;
int collect_quant_detailed = 0;
FILE* collect_quant_fp = nullptr;

int DoLaplace = 0;
int LaplaceNum = 0;
int LaplaceCnum = 0;
// Static storage starts both tables at zero.
double L1[3][64];
double L2[3][64];
