#include "video/sources/iframe.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "video/sources/abort.h"
#include "video/sources/bitio.h"
#include "video/sources/block.h"
#include "video/sources/blockify.h"
#include "video/sources/dct.h"
#include "video/sources/frames.h"
#include "video/sources/mheaders.h"
#include "video/sources/mpeg.h"
#include "video/sources/param.h"
#include "video/sources/quantstats.h"
#include "video/sources/psearch.h"
#include "video/sources/rate.h"
#include "video/sources/frame_overrides.h"
#include "video/sources/tune.h"

int fCodeI = 1, fCodeP = 1, fCodeB = 1;
int slicesPerFrame = 1;
int blocksPerSlice = 1;
int qscaleI = 8;
int TIME_RATE = 1000000;
Block** dct = nullptr;
Block** dctb = nullptr;
Block** dctr = nullptr;
dct_data_type** dct_data = nullptr;
int decodeRefFrames = 0;
int printSNR = 0;
int printMSE = 0;
int showBitRatePerFrame = 0;
FILE* bitRateFile = nullptr;

namespace {

// The size the coefficient buffers were made for.
int dctRows = 0, dctCols = 0;

// Statistics of I pictures over the run.
int numBlocks = 0;
// Counted from after the first slice header to before the last slice end, so slice headers in
// between are included. numFrameBits also takes in the picture header and the final slice end.
int64_t numBits = 0;
int numFrames = 0;
int64_t numFrameBits = 0;
int32_t totalTime = 0;
float totalSNR = 0.0f, totalPSNR = 0.0f;
int64_t lastNumBits = 0;
int lastIFrame = 0;

// Accumulators of the signal-to-noise measure.
struct SnrTables {
  int rows = 0, cols = 0;
  int32_t* err[3] = {nullptr, nullptr, nullptr};
  int32_t* sig[3] = {nullptr, nullptr, nullptr};
} snrTables;

// Each row is its own allocation, so freeGrid needs the same row count again. Zero sizes are
// raised to one element, so a zero-byte allocation is not requested.
template <typename T>
T** allocGrid(int rows, int cols) {
  T** p = (T**)EncoderMalloc(sizeof(T*) * (size_t)(rows > 0 ? rows : 1));
  for (int i = 0; i < rows; i++) p[i] = (T*)EncoderMalloc(sizeof(T) * (size_t)(cols > 0 ? cols : 1));
  return p;
}

// Takes the pointer by reference and nulls it, so a second call on the same grid does nothing.
template <typename T>
void freeGrid(T**& p, int rows) {
  if (!p) return;
  for (int i = 0; i < rows; i++) free(p[i]);
  free(p);
  p = nullptr;
}

// Bit counts for the statistics stay exact in 64 bits; the writer keeps them so.
int64_t bitCount(BitWriter* bw) { return bw->cumulativeBits; }

// Writes bits into the stream's writer, as the run-level coders' sink.
void putBits(void* sink, uint32_t value, int nbits) {
  Bitio_Write((BitWriter*)sink, value, nbits);
}

// dct_dc_size codes by size 0..8: luminance and chrominance.
const VlcCode kLumDCSize[9] = {{0x4, 3},  {0x0, 2},  {0x1, 2},  {0x5, 3},  {0x6, 3},
                               {0xE, 4},  {0x1E, 5}, {0x3E, 6}, {0x7E, 7}};
const VlcCode kChromDCSize[9] = {{0x0, 2},  {0x1, 2},  {0x2, 2},  {0x6, 3},  {0xE, 4},
                                 {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8}};

}  // namespace

// Works in half pixels unless pixelFullSearch is set, when the range is taken as it is. A range of
// 20 becomes 40 and gives 2, but with full-pixel search it stays 20 and gives 1. Each further code
// doubles the limit, up to 2047 for code 7.
int SetFCodeHelper(int sr) {
  int range = pixelFullSearch ? sr : 2 * sr;
  if (range < 32) return 1;
  if (range < 64) return 2;
  if (range < 128) return 3;
  if (range < 256) return 4;
  if (range < 512) return 5;
  if (range < 1024) return 6;
  if (range < 2048) return 7;
  fprintf(stderr, "ERROR:  INVALID SEARCH RANGE!!!\n");
  EncoderAbort(1);
}

void SetFCode() {
  fCodeI = SetFCodeHelper(1);
  fCodeP = SetFCodeHelper(searchRangeP);
  fCodeB = SetFCodeHelper(searchRangeB);
}

int SetSlicesPerFrame(int number) {
  if (number < 1) {
    fprintf(stderr, "ERROR:  SLICES_PER_FRAME must be at least 1 (%d)\n", number);
    return 0;
  }
  slicesPerFrame = number;
  return 1;
}

// Needs Fsize_x, Fsize_y and slicesPerFrame to be set first. The division rounds down: a 352x240
// frame has 22 * 15 = 330 macroblocks, so 4 slices give 82 each and the remaining 2 start one more
// slice. Asking for more slices than there are macroblocks gives one per slice.
void SetBlocksPerSlice() {
  int total = (Fsize_x / 16) * (Fsize_y / 16);
  blocksPerSlice = (slicesPerFrame <= total && slicesPerFrame > 0) ? total / slicesPerFrame : 1;
  if (blocksPerSlice < 1) blocksPerSlice = 1;
}

int SetIQScale(int qI) {
  if (qI < 1 || qI > 31) {
    fprintf(stderr, "ERROR:  IQSCALE must lie in 1..31 (%d)\n", qI);
    return 0;
  }
  qscaleI = qI;
  return 1;
}

int GetIQScale() { return qscaleI; }

// Relies on blocksPerSlice being at least 1, which SetBlocksPerSlice keeps.
int SliceNumberOf(int mbAddress) { return mbAddress / blocksPerSlice; }

// An intra-only pattern without a specifics file codes no picture that
// predicts from another, and nothing reads the reconstruction of its pictures
// unless SNR figures, tuning statistics or a watcher of coded frames ask for it.
static bool IntraPictureIsReferenced() {
  if (specificsOn || printSNR || onFrameCoded || WriteDistortionNumbers || collect_quant || DoLaplace)
    return true;
  // One P or B letter in the pattern is enough, since such a picture may predict from this one.
  for (int i = 0; i < framePatternLen; i++)
    if (framePattern[i] != 'i') return true;
  return false;
}

int ReconstructionOn() {
  return decodeRefFrames || printSNR || referenceFrame == DECODED_FRAME;
}

// A difference is sent as its bit length and then that many bits, negative ones as the complement
// of the magnitude. A term of 140 against 128 gives 12, so size 4 and bits 1100; -12 has the same
// size and bits 0011. A zero difference sends the size code alone.
void EncodeDCTo(int32_t dc_term, int32_t* pred_term, int chroma, BitSinkFn put, void* sink) {
  int d = dc_term - *pred_term;
  // The clamp keeps size at 8 or less, the last entry of both code tables. Since the predictor
  // moves by the clamped value, it stays equal to what a decoder has added up, and the rest of a
  // larger jump goes into the next difference.
  if (d > 255) d = 255;
  if (d < -255) d = -255;
  int a = d < 0 ? -d : d;
  int size = 0;
  while (a >> size) size++;
  const VlcCode& c = chroma ? kChromDCSize[size] : kLumDCSize[size];
  put(sink, c.code, c.length);
  if (size) put(sink, d > 0 ? (uint32_t)a : (uint32_t)(~a) & lower_mask[size], size);
  *pred_term += d;
}

void EncodeYDC(int32_t dc_term, int32_t* pred_term, BitWriter* bw) {
  EncodeDCTo(dc_term, pred_term, 0, putBits, bw);
}

void EncodeCDC(int32_t dc_term, int32_t* pred_term, BitWriter* bw) {
  EncodeDCTo(dc_term, pred_term, 1, putBits, bw);
}

void AllocDctBlocks() {
  int rows = Fsize_y / 8, cols = Fsize_x / 8;
  if (dct && rows == dctRows && cols == dctCols) return;
  // Must run before dctRows changes, because the old grids are freed by their old row count.
  FreeDctBlocks();
  dct = allocGrid<Block>(rows, cols);
  dct_data = allocGrid<dct_data_type>(rows, cols);
  dctr = allocGrid<Block>(rows / 2, cols / 2);
  dctb = allocGrid<Block>(rows / 2, cols / 2);
  dctRows = rows;
  dctCols = cols;
}

void FreeDctBlocks() {
  freeGrid(dct, dctRows);
  freeGrid(dct_data, dctRows);
  freeGrid(dctr, dctRows / 2);
  freeGrid(dctb, dctRows / 2);
  dctRows = dctCols = 0;
}

// A macroblock is coded with one scale, so an overflow in one block makes all six be quantised
// again at the next step. If scale 3 and 4 overflow and 5 fits, *scale ends at 5 and the answer is
// 2. At 31 the result is kept even when a level still overflows.
int QuantIntraMacroblock(Block* blocks[6], FlatBlock out[6], int* scale) {
  int raised = 0;
  for (;;) {
    bool overflow = false;
    for (int i = 0; i < 6; i++)
      if (Mpost_QuantZigBlock(*blocks[i], out[i], *scale, 1) == -1) overflow = true;
    if (!overflow || *scale >= 31) return raised;
    (*scale)++;
    raised++;
  }
}

namespace {

// A DC code (its size code and then its bits) held as one value.
struct DCCode {
  uint32_t value = 0;
  int bits = 0;
};

// Stands in for the stream writer as a sink and appends at the low end: size code 110 followed by
// 1100 is held as 1101100 in 7 bits. The longest DC code is 8 + 8 bits, well within 32.
void holdBits(void* sink, uint32_t value, int nbits) {
  DCCode* c = static_cast<DCCode*>(sink);
  c->value = (c->value << nbits) | (value & lower_mask[nbits]);
  c->bits += nbits;
}

}  // namespace

// The DC codes are worked out first (each changes its predictor for the next)
// and the six blocks then written in one run of words.
void WriteIntraBlocks(BitWriter* bw, FlatBlock fb[6], int32_t* yPred, int32_t* cbPred,
                      int32_t* crPred) {
  // The four luminance blocks share one predictor, so each is predicted from the block before it;
  // Cb and Cr have their own.
  int32_t* predictor[6] = {yPred, yPred, yPred, yPred, cbPred, crPred};
  uint32_t dcCode[6];
  int dcBits[6];
  for (int i = 0; i < 6; i++) {
    DCCode c;
    EncodeDCTo(fb[i][0], predictor[i], i < 4 ? 0 : 1, holdBits, &c);
    dcCode[i] = c.value;
    dcBits[i] = c.bits;
  }
  Mpost_RLEHuffIBlocks(fb, dcCode, dcBits, bw);
}

// The scale must be the one the levels were quantised with, including any raise by
// QuantIntraMacroblock, or the rebuilt picture drifts from the decoder's.
void ReconstructIntraMacroblock(EncoderFrame* frame, FlatBlock fb[6], int scale, int by, int bx) {
  Block rec[6];
  for (int i = 0; i < 6; i++) {
    if (DoLaplace) {
      // Plane number for the Laplace statistics: 0 for the four luminance blocks, 1 for block 4
      // (Cb) and 2 for block 5 (Cr).
      LaplaceCnum = i < 4 ? 0 : i - 3;
      Mpost_UnQuantZigBlockLaplace(fb[i], rec[i], scale, 1);
    } else {
      Mpost_UnQuantZigBlock(fb[i], rec[i], scale, 1);
    }
    mpeg_jrevdct(rec[i]);
  }
  MacroblockToData(frame, rec, by, bx);
}

// by and bx count 8x8 luminance blocks and must be even, as the macroblock's top-left block;
// halving them gives its chrominance block. The "l" and "c" lines mark in the statistics file
// which kind of block follows.
void IntraTransforms(EncoderFrame* frame, int by, int bx) {
  bool detailed = collect_quant && (collect_quant_detailed & 1) && collect_quant_fp;
  if (detailed) fprintf(collect_quant_fp, "l\n");
  mp_fwd_dct_block2(frame->yBlocks[by][bx], dct[by][bx]);
  mp_fwd_dct_block2(frame->yBlocks[by][bx + 1], dct[by][bx + 1]);
  mp_fwd_dct_block2(frame->yBlocks[by + 1][bx], dct[by + 1][bx]);
  mp_fwd_dct_block2(frame->yBlocks[by + 1][bx + 1], dct[by + 1][bx + 1]);
  if (detailed) fprintf(collect_quant_fp, "c\n");
  mp_fwd_dct_block2(frame->cbBlocks[by / 2][bx / 2], dctb[by / 2][bx / 2]);
  mp_fwd_dct_block2(frame->crBlocks[by / 2][bx / 2], dctr[by / 2][bx / 2]);
}

void GenIFrame(BitWriter* bb, EncoderFrame* current) {
  AllocDctBlocks();
  if (collect_quant && collect_quant_fp) fprintf(collect_quant_fp, "# I\n");

  numFrames++;
  // Taken before the picture header is written, so that the frame total includes it.
  int64_t totalFrameBits = bitCount(bb);

  if (showBitRatePerFrame) {
    // The id test also keeps the divisor above zero. The factor 30 turns bits per picture into
    // bits per second at 30 pictures a second: 600000 bits over 15 pictures give 1200000.
    if (lastNumBits != 0 && current->id > lastIFrame) {
      long rate = (long)((bitCount(bb) - lastNumBits) * 30 / (current->id - lastIFrame));
      if (bitRateFile)
        fprintf(bitRateFile, "I-to-I (frames %5d to %5d) bitrate:  %8ld\n", lastIFrame,
                current->id - 1, rate);
    }
    lastNumBits = bitCount(bb);
    lastIFrame = current->id;
  }

  int32_t startTime = time_elapsed();
  Frame_AllocBlocks(current);
  // Fills the block arrays that the transforms below read, so it has to come before the first
  // pass.
  BlockifyFrame(current);

  int QScale = qscaleI;
  int rateMode = getRateMode();
  if (rateMode == FIXED_RATE) targetRateControl(current);

  Mhead_GenPictureHeader(bb, 1, current->id, fCodeI);
  // The picture's entry is looked up first and the first slice's entry second, so the narrower one
  // wins; -1 leaves the scale alone. Both come before the slice header, which carries the scale.
  if (specificsOn) {
    int s = SpecLookup(current->id, 0, 0, nullptr, QScale);
    if (s != -1) QScale = s;
    s = SpecLookup(current->id, 1, 0, nullptr, QScale);
    if (s != -1) QScale = s;
  }
  Mhead_GenSliceHeader(bb, 1, QScale, nullptr, 0);

  bool rebuild = ReconstructionOn() && IntraPictureIsReferenced();
  // With decoded references the planes are allocated even if nothing will be rebuilt into them.
  if (referenceFrame == DECODED_FRAME)
    Frame_AllocDecoded(current, 1);
  else if (rebuild)
    Frame_AllocDecoded(current, 0);

  // 128 is the DC level of a mid-grey block, the predictor's starting value at every slice in
  // MPEG-1.
  int32_t yPred = 128, cbPred = 128, crPred = 128;
  int64_t totalBits = bitCount(bb);
  int rows = Fsize_y / 8, cols = Fsize_x / 8;
  bool detailed = collect_quant && collect_quant_fp && (collect_quant_detailed & 1);

  // First pass: every block to coefficients.
  for (int by = 0; by < rows; by += 2)
    for (int bx = 0; bx < cols; bx += 2) {
      if (detailed) fprintf(collect_quant_fp, "l\n");
      if (DoLaplace) LaplaceCnum = 0;
      mp_fwd_dct_block2(current->yBlocks[by][bx], dct[by][bx]);
      mp_fwd_dct_block2(current->yBlocks[by][bx + 1], dct[by][bx + 1]);
      mp_fwd_dct_block2(current->yBlocks[by + 1][bx], dct[by + 1][bx]);
      mp_fwd_dct_block2(current->yBlocks[by + 1][bx + 1], dct[by + 1][bx + 1]);
      if (detailed) fprintf(collect_quant_fp, "c\n");
      if (DoLaplace) LaplaceCnum = 1;
      mp_fwd_dct_block2(current->cbBlocks[by / 2][bx / 2], dctb[by / 2][bx / 2]);
      if (DoLaplace) LaplaceCnum = 2;
      mp_fwd_dct_block2(current->crBlocks[by / 2][bx / 2], dctr[by / 2][bx / 2]);
    }
  // Runs between the passes, when the coefficients of the whole picture have been through the
  // transform.
  if (DoLaplace) CalcLambdas();

  // Second pass: quantise and write every macroblock.
  int mbAddress = 0;
  for (int by = 0; by < rows; by += 2)
    for (int bx = 0; bx < cols; bx += 2) {
      if (specificsOn) {
        // A scale found here stays in force for the following macroblocks until another entry or
        // the rate control changes it.
        int s = SpecLookup(current->id, 2, mbAddress, nullptr, QScale);
        if (s != -1) QScale = s;
      }
      int64_t mbStart = bitCount(bb);
      // An answer of zero or less means the scale stays as it is.
      if (rateMode == FIXED_RATE) {
        int q = needQScaleChange(QScale, current->yBlocks[by][bx], current->yBlocks[by][bx + 1],
                                 current->yBlocks[by + 1][bx], current->yBlocks[by + 1][bx + 1]);
        if (q > 0) QScale = q;
      }
      int addrIncr = 1;
      // The first slice was opened before the loops, so address 0 is left out.
      if (mbAddress != 0 && mbAddress % blocksPerSlice == 0) {
        if (specificsOn) {
          int s = SpecLookup(current->id, 1, SliceNumberOf(mbAddress), nullptr, QScale);
          if (s != -1) QScale = s;
        }
        Mhead_GenSliceEnder(bb);
        Mhead_GenSliceHeader(bb, by / 2 + 1, QScale, nullptr, 0);
        yPred = cbPred = crPred = 128;
        // The first address increment of a slice counts from the left edge of its macroblock row.
        // At 22 macroblocks a row, address 82 lies in row 3, column 16: by is 6 and bx 32, so the
        // slice header gets 4 and the increment is 17.
        addrIncr = bx / 2 + 1;
      }

      Block* blocks[6];
      MacroblockBlocks(dct, dctb, dctr, by, bx, blocks);
      FlatBlock fb[6];
      int raised = QuantIntraMacroblock(blocks, fb, &QScale);

      // Comes after quantising because the header must carry the scale that was really used,
      // raised or not.
      Mhead_GenMBHeader(bb, 1, addrIncr, QScale, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
      WriteIntraBlocks(bb, fb, &yPred, &cbPred, &crPred);

      if (WriteDistortionNumbers) CalcDistortion(current, by, bx);
      if (rebuild) ReconstructIntraMacroblock(current, fb, QScale, by, bx);
      // A raise holds for this macroblock alone. It is undone after the rebuild, which still needs
      // the raised scale.
      QScale -= raised;

      numBlocks++;
      mbAddress++;
      if (rateMode == FIXED_RATE) {
        // mbStart was taken before the slice change, so the bits of a new slice header are charged
        // to the macroblock that opens it.
        incMacroBlockBits((int)(bitCount(bb) - mbStart));
        MB_RateOut(TYPE_IFRAME);
      }
    }

  // printSNR also forces the rebuild above, so the decoded planes are complete here.
  if (printSNR) {
    float snr[3], psnr[3];
    BlockComputeSNR(current, snr, psnr);
    totalSNR += snr[0];
    totalPSNR += psnr[0];
  }

  numBits += bitCount(bb) - totalBits;
  Mhead_GenSliceEnder(bb);
  if (rateMode == FIXED_RATE) updateRateControl(TYPE_IFRAME);
  totalTime += time_elapsed() - startTime;
  numFrameBits += bitCount(bb) - totalFrameBits;
}

void BlockComputeSNR(EncoderFrame* current, float snr[3], float psnr[3]) {
  int rows = Fsize_y / 8, cols = Fsize_x / 8;
  // The sums are kept between calls and cleared; they are allocated anew when the frame size
  // changes or on first use.
  if (snrTables.rows != rows || snrTables.cols != cols || !snrTables.err[0]) {
    for (int p = 0; p < 3; p++) {
      free(snrTables.err[p]);
      free(snrTables.sig[p]);
      snrTables.err[p] = (int32_t*)calloc((size_t)(rows * cols > 0 ? rows * cols : 1), 4);
      snrTables.sig[p] = (int32_t*)calloc((size_t)(rows * cols > 0 ? rows * cols : 1), 4);
      if (!snrTables.err[p] || !snrTables.sig[p]) {
        fprintf(stderr, "Out of memory in BlockComputeSNR\n");
        EncoderAbort(-1);
      }
    }
    snrTables.rows = rows;
    snrTables.cols = cols;
  } else {
    for (int p = 0; p < 3; p++) {
      memset(snrTables.err[p], 0, sizeof(int32_t) * (size_t)(rows * cols));
      memset(snrTables.sig[p], 0, sizeof(int32_t) * (size_t)(rows * cols));
    }
  }

  uint8_t** orig[3] = {current->origY, current->origCb, current->origCr};
  uint8_t** dec[3] = {current->decodedY, current->decodedCb, current->decodedCr};
  int height[3] = {Fsize_y, Fsize_y / 2, Fsize_y / 2};
  int width[3] = {Fsize_x, Fsize_x / 2, Fsize_x / 2};
  // 16 luminance or 8 chrominance samples a side, so a cell covers the same macroblock in each
  // plane.
  int cell[3] = {16, 8, 8};
  double absErr[3] = {0, 0, 0}, totErr[3] = {0, 0, 0}, totSig[3] = {0, 0, 0};
  for (int p = 0; p < 3; p++) {
    for (int y = 0; y < height[p]; y++)
      for (int x = 0; x < width[p]; x++) {
        int o = orig[p][y][x];
        int e = o - dec[p][y][x];
        // Cells are laid out with a stride of cols, the width in 8x8 blocks, and the summing loop
        // below must use the same stride.
        int k = (y / cell[p]) * cols + x / cell[p];
        // A luminance cell adds at most 256 * 255 * 255 = 16646400, which fits 32 bits.
        snrTables.err[p][k] += e * e;
        snrTables.sig[p][k] += o * o;
        absErr[p] += e < 0 ? -e : e;
      }
    for (int by = 0; by < Fsize_y / 16; by++) {
      for (int bx = 0; bx < Fsize_x / 16; bx++) {
        int k = by * cols + bx;
        totErr[p] += snrTables.err[p][k];
        totSig[p] += snrTables.sig[p][k];
        if (printMSE && p == 0) printf("%4d ", snrTables.err[p][k] / 256);
      }
      if (printMSE && p == 0) printf("\n");
    }
    // A plane decoded without any error would give infinite ratios: it is
    // reported at 99 dB.
    if (totErr[p] == 0) {
      snr[p] = psnr[p] = 99.0f;
      continue;
    }
    // Signal energy over error energy, in dB. The peak figure compares 255 with the root of the
    // mean squared error instead: a mean of 1 gives about 48.1 dB.
    snr[p] = (float)(10.0 * log10(totSig[p] / totErr[p]));
    double mseVal = totErr[p] / ((double)height[p] * width[p]);
    psnr[p] = (float)(20.0 * log10(255.0 / sqrt(mseVal)));
  }
}

// Writes raw samples without a header, Y then Cb then Cr. After a failed write the remaining ones
// are skipped, but the file is still closed.
int WriteDecodedFrame(EncoderFrame* frame) {
  std::string name = outputFileName + ".decoded." + std::to_string(frame->id);
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) {
    perror(name.c_str());
    return 0;
  }
  bool ok = true;
  for (int y = 0; y < Fsize_y; y++) ok = ok && fwrite(frame->decodedY[y], 1, Fsize_x, f) == (size_t)Fsize_x;
  for (int y = 0; y < Fsize_y / 2; y++)
    ok = ok && fwrite(frame->decodedCb[y], 1, Fsize_x / 2, f) == (size_t)(Fsize_x / 2);
  for (int y = 0; y < Fsize_y / 2; y++)
    ok = ok && fwrite(frame->decodedCr[y], 1, Fsize_x / 2, f) == (size_t)(Fsize_x / 2);
  ok = fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

// Tries each scale on coefficients already in dct, dctb and dctr, so the transforms of this
// macroblock must have run. The trial levels are local and nothing goes to the stream.
void CalcDistortion(EncoderFrame* current, int by, int bx) {
  Block* coef[6];
  MacroblockBlocks(dct, dctb, dctr, by, bx, coef);
  Block* pixels[6];
  MacroblockBlocks(current->yBlocks, current->cbBlocks, current->crBlocks, by, bx, pixels);
  for (int q = 1; q <= 31; q++) {
    int distortion = 0, rate = 0;
    for (int i = 0; i < 6; i++) {
      FlatBlock fb;
      Block rec;
      Mpost_QuantZigBlock(*coef[i], fb, q, 1);
      Mpost_UnQuantZigBlock(fb, rec, q, 1);
      if (collect_distortion_detailed == 1 || collect_distortion_detailed == 2)
        rate += CalcRLEHuffLength(fb);
      mpeg_jrevdct(rec);
      distortion += mse(*pixels[i], rec);
    }
    switch (collect_distortion_detailed) {
      case 0:
        if (distortion_fp) fprintf(distortion_fp, "\t%d\n", distortion);
        break;
      case 1:
        if (distortion_fp) fprintf(distortion_fp, "\t%d\t%d\n", distortion, rate);
        break;
      default:
        // One pair of files per scale, with scale 1 at index 0.
        if (fp_table_rate[q - 1]) fprintf(fp_table_rate[q - 1], "%d\n", rate);
        if (fp_table_dist[q - 1]) fprintf(fp_table_dist[q - 1], "%d\n", distortion);
        break;
    }
  }
}

// Sets TIME_RATE to match the ticks of clock(), a million per second on POSIX systems.
int32_t time_elapsed() {
  TIME_RATE = 1000000;
  return (int32_t)clock();
}

void ResetIFrameStats() {
  numBlocks = 0;
  numBits = 0;
  numFrames = 0;
  numFrameBits = 0;
  totalTime = 0;
  totalSNR = totalPSNR = 0.0f;
  lastNumBits = 0;
  lastIFrame = 0;
}

void ShowSummaryTitle(FILE* fp, char type) {
  fprintf(fp, "-------------------------\n");
  fprintf(fp, "*****%c FRAME SUMMARY*****\n", type);
  fprintf(fp, "-------------------------\n");
}

float ShowFrameTotals(FILE* fp, int inputFrameBits, int32_t totalBits, int frames,
                      int64_t frameBits, float snr, float psnr, int32_t time) {
  fprintf(fp, "  Frames:    %5d     (%6ld bits)     (%5ld bpf)     (%2.1f%% of total)\n",
          frames, (long)frameBits, (long)(frameBits / frames),
          totalBits ? 100.0 * (double)frameBits / (double)totalBits : 0.0);
  fprintf(fp, "  Compression:  %3ld:1     (%9.4f bpp)\n",
          frameBits ? (long)((int64_t)frames * inputFrameBits / frameBits) : 0L,
          inputFrameBits ? (double)frameBits * 24.0 / ((double)frames * inputFrameBits) : 0.0);
  if (printSNR)
    fprintf(fp, "  Avg Y SNR/PSNR:  %.1f     %.1f\n", snr / frames, psnr / frames);
  if (time == 0) {
    fprintf(fp, "  Seconds:  NONE\n");
  } else {
    double t = (double)time;
    fprintf(fp, "  Seconds:  %9ld     (%9.4f fps)  (%9ld pps)  (%9ld mps)\n",
            (long)(time / TIME_RATE), (double)frames * TIME_RATE / t,
            (long)((double)inputFrameBits * TIME_RATE * frames / (24.0 * t)),
            (long)((double)inputFrameBits * TIME_RATE * frames / (6144.0 * t)));
  }
  return (float)time / (float)TIME_RATE;
}

float ShowIFrameSummary(int inputFrameBits, int32_t totalBits, FILE* fpointer) {
  if (numFrames == 0) return 0.0f;
  ShowSummaryTitle(fpointer, 'I');
  fprintf(fpointer, "  Blocks:    %5d     (%6ld bits)     (%5ld bpb)\n", numBlocks, (long)numBits,
          numBlocks ? (long)(numBits / numBlocks) : 0L);
  return ShowFrameTotals(fpointer, inputFrameBits, totalBits, numFrames, numFrameBits, totalSNR,
                         totalPSNR, totalTime);
}

float EstimateSecondsPerIFrame() {
  // Before any I picture there is nothing to estimate from.
  if (numFrames == 0) return 0.0f;
  return (float)totalTime / ((float)numFrames * (float)TIME_RATE);
}

void PrintItoIBitRate(int numBitsNow, int frameNum) {
  if (!showBitRatePerFrame || frameNum == lastIFrame) return;
  long rate = (long)((numBitsNow - lastNumBits) * 30 / (frameNum - lastIFrame));
  if (bitRateFile)
    fprintf(bitRateFile, "I-to-I (frames %5d to %5d) bitrate:  %8ld\n", lastIFrame, frameNum - 1,
            rate);
}
