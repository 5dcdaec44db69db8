/*
 * Turns one-line tuning options into global settings and statistics files, and supplies the block
 * arithmetic that some of those options need. ParseTuneParam records each option as it is read;
 * Tune_Init then acts on the recorded flags, so it has to run after the options and after the
 * quantizer tables and scales it prints are set. ResetTuneSettings puts the settings back to their
 * starting values and closes the files. For the Laplace option, CalcLambdas turns the sums in L1
 * and L2 into Lambdas, which Mpost_UnQuantZigBlockLaplace reads while rebuilding coefficients.
 */
#include "video/sources/tune.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "video/sources/dct.h"
#include "video/sources/iframe.h"
#include "video/sources/param.h"
#include "video/sources/pframe.h"
#include "video/sources/postdct.h"
#include "video/sources/quantstats.h"

// These starting values are repeated in ResetTuneSettings; change both together, or a reset will
// no longer match a fresh start.
int block_bound = 128;
int SearchCompareMode = DEFAULT_SEARCH;
float LocalDCTRateScale = 1.0f;
float LocalDCTDistortScale = 1.0f;
int kill_dim = 0;
int kill_dim_break = 20;
int kill_dim_end = 25;
float kill_dim_slope = 0.25f;
int squash_small_differences = 0;
int SquashMaxLum = 0;
int SquashMaxChr = 0;
int BSkipBlocks = 1;
int IntraPBAllowed = 1;
int WriteDistortionNumbers = 0;
int collect_distortion_detailed = 0;
FILE* distortion_fp = nullptr;
// Entry q - 1 belongs to quantizer scale q, 1 to 31.
FILE* fp_table_rate[31];
FILE* fp_table_dist[31];
// Indexed by component, then by coefficient position in the block (not zigzag order), as L1 and L2
// are.
double Lambdas[3][64];

namespace {

// The name of a statistics file: up to a blank, tab or line end.
std::string fileNameAt(const char*& p) {
  // The caller's pointer is left on the delimiter, so the flag letter after the name can be read
  // from there.
  std::string name;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n') name.push_back(*p++);
  return name;
}

FILE* openStatistics(const std::string& name) {
  FILE* f = fopen(name.c_str(), "w");
  if (!f) {
    fprintf(stderr, "Error opening %s for quant statistics\n", name.c_str());
    fprintf(stderr, "Using stdout (ick!)\n");
    return stdout;
  }
  return f;
}

// Standard output can stand in for a file that failed to open, so it must not be closed here.
// Clearing the pointer makes a second call harmless.
void closeFile(FILE*& f) {
  if (f && f != stdout && f != stderr) fclose(f);
  f = nullptr;
}

// Remembers that pureDCT was switched on here, so that a reset clears it only in that case and the
// tables are set up once.
bool referenceTransforms = false;

void useReferenceTransforms() {
  if (referenceTransforms) return;
  init_idctref();
  init_fdct();
  pureDCT = 1;
  referenceTransforms = true;
}

}  // namespace

// Returns 0 only for an illegal K range or slope, or when a per-scale table file can't be opened.
// Other bad input is reported, at most, and still returns 1.
int ParseTuneParam(const char* value) {
  if (!value || !*value) {
    fprintf(stderr, "Unknown tuning (%s) in parameter file.\n", value ? value : "");
    return 1;
  }
  // The cast matters: toupper is undefined for negative char values.
  char letter = static_cast<char>(toupper(static_cast<unsigned char>(value[0])));
  const char* rest = value + 1;
  // File names and the B number are read from the third character, past one separator. For a
  // one-letter option this points at the terminator instead of beyond it.
  const char* third = strlen(value) >= 2 ? value + 2 : value + strlen(value);
  while (*rest == ' ' || *rest == '\t') rest++;
  switch (letter) {
    case 'B': {
      int b;
      if (sscanf(third, "%d", &b) != 1)
        fprintf(stderr, "Invalid tuning parameter (b) in parameter file.\n");
      else
        block_bound = b;
      break;
    }
    case 'C': {
      const char* p = third;
      std::string name = fileNameAt(p);
      collect_quant = 1;
      // A repeated option would otherwise leak the file opened by the earlier one.
      closeFile(collect_quant_fp);
      collect_quant_fp = openStatistics(name);
      while (*p == ' ' || *p == '\t') p++;
      if (*p == 'c')
        collect_quant_detailed = 1;
      else if (*p != '\n' && *p != '\0')
        fprintf(stderr, "Unknown TUNE parameter setting format %s\n", p);
      break;
    }
    case 'D': {
      float r, d;
      int n = sscanf(rest, "%f %f", &r, &d);
      // D, N and Q write the same variable, so the last one given wins.
      SearchCompareMode = LOCAL_DCT;
      if (n == 2) {
        LocalDCTRateScale = r;
        LocalDCTDistortScale = d;
      } else if (n == 1) {
        fprintf(stderr, "Invalid number of scaling factors for local DCT\n");
        fprintf(stderr, "Must specify Rate Scale and Distorion scale (both floats)\n");
        fprintf(stderr, "Continuing with 1.0 1.0\n");
        LocalDCTRateScale = 1.0f;
        LocalDCTDistortScale = 1.0f;
      }
      break;
    }
    case 'K': {
      int brk = 20, end = 25;
      float slope = 0.25f;
      int n = sscanf(rest, "%d %d %f", &brk, &end, &slope);
      // Break and end count only as a pair: "K 10 30" gives 10, 30 and slope 0.25, while "K 10"
      // falls back to 20 and 25. The globals are written after both checks, so a rejected option
      // leaves them untouched.
      if (n < 3) slope = 0.25f;
      if (n < 2) {
        brk = 20;
        end = 25;
      }
      if (brk > end) {
        fprintf(stderr, "TUNE parameter k: break > end is illegal.\n");
        return 0;
      }
      if (slope < 0) {
        fprintf(stderr, "TUNE parameter k: slope < 0 is illegal.\n");
        return 0;
      }
      kill_dim = 1;
      kill_dim_break = brk;
      kill_dim_end = end;
      kill_dim_slope = slope;
      break;
    }
    case 'L':
      DoLaplace = 1;
      LaplaceNum = 0;
      memset(L1, 0, sizeof(L1));
      memset(L2, 0, sizeof(L2));
      memset(Lambdas, 0, sizeof(Lambdas));
      break;
    case 'N': SearchCompareMode = NO_DC_SEARCH; break;
    case 'Q': SearchCompareMode = DO_Mean_Squared_Distortion; break;
    case 'S': {
      int a, b;
      int n = sscanf(rest, "%d %d", &a, &b);
      squash_small_differences = 1;
      // One number sets both limits and a second overrides chroma: "S 3" gives 3 and 3, "S 3 5"
      // gives 3 and 5. With no number the limits keep their values.
      if (n >= 1) SquashMaxLum = SquashMaxChr = a;
      if (n == 2) SquashMaxChr = b;
      break;
    }
    case 'U': BSkipBlocks = 0; break;
    case 'W': {
      const char* p = third;
      std::string name = fileNameAt(p);
      WriteDistortionNumbers = 1;
      closeFile(distortion_fp);
      distortion_fp = openStatistics(name);
      while (*p == ' ' || *p == '\t') p++;
      if (*p == 'c') {
        collect_distortion_detailed = 1;
      } else if (*p == 't') {
        collect_distortion_detailed = 2;
        // Opens 62 files, named from the base name plus "rate1", "dist1" and so on up to 31. A
        // failure stops at once; files already opened stay in the arrays until a reset closes
        // them.
        for (int q = 1; q <= 31; q++) {
          closeFile(fp_table_rate[q - 1]);
          closeFile(fp_table_dist[q - 1]);
          std::string r = name + "rate" + std::to_string(q);
          std::string d = name + "dist" + std::to_string(q);
          fp_table_rate[q - 1] = fopen(r.c_str(), "w");
          fp_table_dist[q - 1] = fopen(d.c_str(), "w");
          if (!fp_table_rate[q - 1] || !fp_table_dist[q - 1]) {
            fprintf(stderr, "Error opening %s for distortion figures\n",
                    fp_table_rate[q - 1] ? d.c_str() : r.c_str());
            return 0;
          }
        }
      } else if (*p != '\n' && *p != '\0') {
        fprintf(stderr, "Unknown TUNE parameter setting format %s\n", p);
      }
      break;
    }
    case 'Z': IntraPBAllowed = 0; break;
    default:
      fprintf(stderr, "Unknown tuning (%s) in parameter file.\n", value);
      break;
  }
  return 1;
}

void Tune_Init() {
  if (collect_quant) {
    useReferenceTransforms();
    FILE* f = collect_quant_fp;
    // Header lines start with # to set them apart from the figures that follow.
    fprintf(f, "# %s\n", outputFileName.c_str());
    fprintf(f, "#");
    for (int i = 0; i < 64; i++) fprintf(f, " %d", qtable[i]);
    fprintf(f, "\n#");
    for (int i = 0; i < 64; i++) fprintf(f, " %d", niqtable[i]);
    fprintf(f, "\n# %d %d %d\n\n", GetIQScale(), GetPQScale(), GetBQScale());
  }
  if (DoLaplace) {
    useReferenceTransforms();
    decodeRefFrames = 1;
    printSNR = 1;
  }
}

void ResetTuneSettings() {
  block_bound = 128;
  SearchCompareMode = DEFAULT_SEARCH;
  LocalDCTRateScale = LocalDCTDistortScale = 1.0f;
  kill_dim = 0;
  kill_dim_break = 20;
  kill_dim_end = 25;
  kill_dim_slope = 0.25f;
  squash_small_differences = 0;
  SquashMaxLum = SquashMaxChr = 0;
  BSkipBlocks = 1;
  IntraPBAllowed = 1;
  WriteDistortionNumbers = 0;
  collect_distortion_detailed = 0;
  closeFile(distortion_fp);
  for (int i = 0; i < 31; i++) {
    closeFile(fp_table_rate[i]);
    closeFile(fp_table_dist[i]);
  }
  collect_quant = 0;
  collect_quant_detailed = 0;
  closeFile(collect_quant_fp);
  DoLaplace = 0;
  LaplaceNum = 0;
  memset(L1, 0, sizeof(L1));
  memset(L2, 0, sizeof(L2));
  memset(Lambdas, 0, sizeof(Lambdas));
  if (referenceTransforms) pureDCT = 0;
  referenceTransforms = false;
}

// Needs LaplaceNum of at least 2, because (n - 1) * n is the divisor.
void CalcLambdas() {
  int n = LaplaceNum;
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 64; k++) {
      double v = (n * L1[c][k] + L2[c][k] * L2[c][k]) / (static_cast<double>((n - 1) * n));
      Lambdas[c][k] = 1.4142135623730951 / sqrt(v);
    }
}

// Expects Lambdas to be computed and LaplaceCnum to select the component, 0 to 2. Input is in
// zigzag order; ZAG gives the position in the output block. The first coefficient is simply scaled
// by 8.
void Mpost_UnQuantZigBlockLaplace(FlatBlock in, Block out, int qscale, int) {
  int16_t* o = &out[0][0];
  o[0] = static_cast<int16_t>(in[0] * 8);
  for (int i = 1; i < 64; i++) {
    int p = ZAG[i];
    int L = in[i];
    if (L == 0) {
      o[p] = 0;
      continue;
    }
    double q = qtable[p] * qscale;
    double l = Lambdas[LaplaceCnum][p];
    double a = L < 0 ? -L : L;
    // The level stands for the interval (a - 0.5) to (a + 0.5) times q / 8. The result is the
    // point where the exponential equals the mean of its values at both ends, which lies below the
    // midpoint. With a = 2, q = 64 and l = 0.1 the ends are 12 and 20, and the result is about
    // 15.2, not 16.
    double u = log(0.5 * (exp(-l * (a - 0.5) * q / 8) + exp(-l * (a + 0.5) * q / 8))) / l;
    double v = fabs(u);
    v = (v - floor(v) > 0.4999) ? ceil(v) : floor(v);
    if (L < 0) v = -v;
    int t = static_cast<int>(v);
    // Nonzero even values move one step toward zero to become odd: 16 becomes 15 and -16 becomes
    // -15.
    if (t != 0 && t % 2 == 0) t += t > 0 ? -1 : 1;
    o[p] = static_cast<int16_t>(t);
  }
}

// Returns the plain sum of squares, not divided by 64: blocks that differ by 2 everywhere give
// 256.
int mse(Block blk1, Block blk2) {
  int s = 0;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) {
      int d = blk1[r][c] - blk2[r][c];
      s += d * d;
    }
  return s;
}
