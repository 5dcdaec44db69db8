#include "video/sources/pframe.h"

#include <cstdlib>
#include <cstring>

#include "video/sources/bitio.h"
#include "video/sources/blockify.h"
#include "video/sources/dct.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/postdct.h"
#include "video/sources/psearch.h"
#include "video/sources/quantstats.h"
#include "video/sources/rate.h"
#include "video/sources/specifics.h"
#include "video/sources/tune.h"

int qscaleP = 10;
int32_t zeroDiff = 0;

namespace {

int qscaleB = 25;

int numPIBlocks = 0, numPPBlocks = 0, numPSkipped = 0;
int64_t numPIBits = 0, numPPBits = 0;
int numFrames = 0;
int64_t numFrameBits = 0;
int64_t totalTime = 0;
float totalSNR = 0.0f, totalPSNR = 0.0f;

constexpr int32_t NO_BOUND = 2147483647;

void copyLuminance(EncoderFrame* frame, int by, int bx, LumMacroblock out) {
  for (int r = 0; r < 16; r++) {
    const uint8_t* row = frame->origY[8 * by + r] + 8 * bx;
    for (int c = 0; c < 16; c++) out[r][c] = row[c];
  }
}

// Forward transforms of the six blocks of an intra macroblock.
void intraTransforms(EncoderFrame* frame, int by, int bx) {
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

// The six coefficient blocks of the macroblock at (by, bx), in block order.
void coefficientBlocks(int by, int bx, Block* blocks[6]) {
  blocks[0] = &dct[by][bx];
  blocks[1] = &dct[by][bx + 1];
  blocks[2] = &dct[by + 1][bx];
  blocks[3] = &dct[by + 1][bx + 1];
  blocks[4] = &dctb[by / 2][bx / 2];
  blocks[5] = &dctr[by / 2][bx / 2];
}

// Quantises the blocks of the pattern as non-intra blocks; a block that
// quantises to nothing leaves the pattern; an overflow raises the scale one
// step (up to 31) and starts again. Answers the number of raises.
int quantisePattern(Block* blocks[6], FlatBlock fb[6], int* pattern, int* scale) {
  int raised = 0;
  for (;;) {
    bool restart = false;
    for (int i = 0; i < 6; i++) {
      int bit = 1 << (5 - i);
      if (!(*pattern & bit)) continue;
      int r = Mpost_QuantZigBlock(*blocks[i], fb[i], *scale, 0);
      if (r == 0) {
        *pattern &= ~bit;
      } else if (r == -1 && *scale < 31) {
        (*scale)++;
        raised++;
        restart = true;
        break;
      }
    }
    if (!restart) return raised;
  }
}

// Rebuilds a motion-compensated macroblock as the decoder will: the decoded
// error plus the prediction from the past frame's decoded planes.
void reconstructPredicted(EncoderFrame* frame, EncoderFrame* prev, FlatBlock fb[6], int pattern,
                          int scale, int by, int bx, int my, int mx) {
  Block rec[6];
  for (int i = 0; i < 6; i++) {
    if (pattern & (1 << (5 - i))) {
      Mpost_UnQuantZigBlock(fb[i], rec[i], scale, 0);
      mpeg_jrevdct(rec[i]);
    } else {
      memset(rec[i], 0, sizeof(Block));
    }
  }
  uint8_t** pY = prev->decodedY ? prev->decodedY : prev->refY;
  uint8_t** pCb = prev->decodedCb ? prev->decodedCb : prev->refCb;
  uint8_t** pCr = prev->decodedCr ? prev->decodedCr : prev->refCr;
  AddMotionBlock(rec[0], pY, by, bx, my, mx);
  AddMotionBlock(rec[1], pY, by, bx + 1, my, mx);
  AddMotionBlock(rec[2], pY, by + 1, bx, my, mx);
  AddMotionBlock(rec[3], pY, by + 1, bx + 1, my, mx);
  AddMotionBlock(rec[4], pCb, by / 2, bx / 2, my / 2, mx / 2);
  AddMotionBlock(rec[5], pCr, by / 2, bx / 2, my / 2, mx / 2);
  BlockToData(frame->decodedY, rec[0], by, bx);
  BlockToData(frame->decodedY, rec[1], by, bx + 1);
  BlockToData(frame->decodedY, rec[2], by + 1, bx);
  BlockToData(frame->decodedY, rec[3], by + 1, bx + 1);
  BlockToData(frame->decodedCb, rec[4], by / 2, bx / 2);
  BlockToData(frame->decodedCr, rec[5], by / 2, bx / 2);
}

}  // namespace

void SetPQScale(int qP) { qscaleP = qP; }
int GetPQScale() { return qscaleP; }
void SetBQScale(int qB) { qscaleB = qB; }
int GetBQScale() { return qscaleB; }

void EncodeMotionDifference(int difference, int fCode, int* code, int* residual) {
  int m = 1 << (fCode + 3);
  int d = difference;
  if (d < -m) d += 2 * m;
  if (d > m - 1) d -= 2 * m;
  int s = 1 << (fCode - 1);
  if (d >= 0) {
    *code = (d + s - 1) / s;
    *residual = (s - 1) + d - *code * s;
  } else {
    *code = -((-d + s - 1) / s);
    *residual = (s - 1) - d + *code * s;
  }
}

void ComputeHalfPixelData(EncoderFrame* frame) {
  Frame_AllocHalf(frame);
  uint8_t** R = frame->refY;
  for (int y = 0; y < Fsize_y; y++)
    for (int x = 0; x < Fsize_x - 1; x++) frame->halfX[y][x] = static_cast<uint8_t>((R[y][x] + R[y][x + 1] + 1) >> 1);
  for (int y = 0; y < Fsize_y - 1; y++)
    for (int x = 0; x < Fsize_x; x++) frame->halfY[y][x] = static_cast<uint8_t>((R[y][x] + R[y + 1][x] + 1) >> 1);
  for (int y = 0; y < Fsize_y - 1; y++)
    for (int x = 0; x < Fsize_x - 1; x++)
      frame->halfBoth[y][x] =
          static_cast<uint8_t>((R[y][x] + R[y][x + 1] + R[y + 1][x] + R[y + 1][x + 1] + 2) >> 2);
  frame->halfComputed = 1;
}

int ZeroMotionSufficient(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx) {
  LumMacroblock motionBlock;
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) motionBlock[r][c] = prev->refY[8 * by + r][8 * bx + c];
  zeroDiff = LumBlockMAD(currentBlock, motionBlock, NO_BOUND);
  return zeroDiff <= 256;
}

int ZeroMotionBetter(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int my,
                     int mx) {
  int saved = SearchCompareMode;
  SearchCompareMode = DEFAULT_SEARCH;
  int32_t e = LumMotionError(currentBlock, prev, by, bx, my, mx, NO_BOUND);
  SearchCompareMode = saved;
  if (zeroDiff > 767) return 11 * e >= 10 * zeroDiff;
  return 2 * e >= zeroDiff;
}

int DoIntraCode(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int motionY,
                int motionX) {
  LumMacroblock motionBlock;
  ComputeMotionLumBlock(prev, by, bx, motionY, motionX, motionBlock);
  int32_t sum = 0, vard = 0, varc = 0;
  for (int r = 0; r < 16; r++)
    for (int c = 0; c < 16; c++) {
      int v = currentBlock[r][c];
      int d = v - motionBlock[r][c];
      sum += v;
      varc += v * v;
      vard += d * d;
    }
  int32_t mse = vard >> 8;
  int32_t mean = sum >> 8;
  int32_t variance = (varc >> 8) - mean * mean;
  return mse > 64 && mse >= variance;
}

void GenPFrame(BitWriter* bb, EncoderFrame* current, EncoderFrame* prev) {
  int motionY = 0, motionX = 0;
  int predY = 0, predX = 0;
  int addrIncr = 1;
  int pictureSkipped = 0, picturePP = 0, picturePI = 0;
  int64_t picturePIBits = 0, picturePPBits = 0;
  if (collect_quant && collect_quant_fp) fprintf(collect_quant_fp, "# P\n");
  if (!dct) AllocDctBlocks();

  numFrames++;
  int64_t startBits = bb->cumulativeBits;
  int32_t startTime = time_elapsed();
  int scale = qscaleP;
  int rateMode = getRateMode();
  if (rateMode == FIXED_RATE) targetRateControl(current);
  int frameNumber = current->id;

  Mhead_GenPictureHeader(bb, 2, frameNumber, fCodeP);
  int sliceNumber = 0;
  if (specificsOn) {
    int q = SpecLookup(frameNumber, 0, 0, nullptr, scale);
    if (q != -1) scale = q;
    q = SpecLookup(frameNumber, 1, SliceNumberOf(0), nullptr, scale);
    if (q != -1) scale = q;
  }
  Mhead_GenSliceHeader(bb, 1, static_cast<uint32_t>(scale), nullptr, 0);

  if (referenceFrame == DECODED_FRAME)
    Frame_AllocDecoded(current, 1);
  else if (printSNR || decodeRefFrames)
    Frame_AllocDecoded(current, 0);
  Frame_AllocBlocks(current);
  BlockifyFrame(current);

  int32_t yPred = 128, cbPred = 128, crPred = 128;
  if (!pixelFullSearch && !prev->halfComputed) ComputeHalfPixelData(prev);

  const int lastBY = Fsize_y / 8 - 2, lastBX = Fsize_x / 8 - 2;
  LumMacroblock currentBlock;

  // First pass: decide every macroblock and transform what it codes.
  for (int by = 0; by < Fsize_y / 8; by += 2) {
    for (int bx = 0; bx < Fsize_x / 8; bx += 2) {
      int mbAddress = (by / 2) * (Fsize_x / 16) + bx / 2;
      copyLuminance(current, by, bx, currentBlock);
      bool useMotion = true;
      BlockMotion* forced = nullptr;
      if (specificsOn) SpecLookup(frameNumber, 2, mbAddress, &forced, scale);
      if (forced) {
        motionX = forced->typ != 0 ? forced->fx : 0;
        motionY = forced->typ != 0 ? forced->fy : 0;
        ClampVector(by, bx, fCodeP, &motionY, &motionX);
      } else if (ZeroMotionSufficient(currentBlock, prev, by, bx)) {
        motionY = motionX = 0;
      } else {
        PMotionSearch(currentBlock, prev, by, bx, &motionY, &motionX);
        if (ZeroMotionBetter(currentBlock, prev, by, bx, motionY, motionX)) motionY = motionX = 0;
        if (IntraPBAllowed && DoIntraCode(currentBlock, prev, by, bx, motionY, motionX))
          useMotion = false;
      }
      dct_data_type& d = dct_data[by][bx];
      d.useMotion = useMotion ? 1 : 0;
      if (useMotion) {
        picturePP++;
        int pattern = 63;
        ComputeDiffDCTs(current, prev, by, bx, motionY, motionX, &pattern);
        d.pattern = static_cast<uint8_t>(pattern);
        d.fmotionX = motionX;
        d.fmotionY = motionY;
      } else {
        picturePI++;
        intraTransforms(current, by, bx);
      }
    }
  }

  // Second pass: write the slices and macroblocks.
  int mbAddress = 0;
  for (int by = 0; by < Fsize_y / 8; by += 2) {
    for (int bx = 0; bx < Fsize_x / 8; bx += 2, mbAddress++) {
      int slicePos = mbAddress % blocksPerSlice;
      if (slicePos == 0 && mbAddress != 0) {
        if (specificsOn) {
          int q = SpecLookup(frameNumber, 1, SliceNumberOf(mbAddress), nullptr, scale);
          if (q != -1) scale = q;
        }
        Mhead_GenSliceEnder(bb);
        Mhead_GenSliceHeader(bb, static_cast<uint32_t>(by / 2 + 1), static_cast<uint32_t>(scale),
                             nullptr, 0);
        predX = predY = 0;
        yPred = cbPred = crPred = 128;
        addrIncr = bx / 2 + 1;
      }
      int64_t mbStart = bb->cumulativeBits;
      if (rateMode == FIXED_RATE) {
        int q = needQScaleChange(scale, current->yBlocks[by][bx], current->yBlocks[by][bx + 1],
                                 current->yBlocks[by + 1][bx], current->yBlocks[by + 1][bx + 1]);
        if (q > 0) scale = q;
      }
      if (specificsOn) {
        int q = SpecLookup(frameNumber, 2, mbAddress, nullptr, scale);
        if (q != -1) scale = q;
      }
      Block* blocks[6];
      coefficientBlocks(by, bx, blocks);
      FlatBlock fb[6];
      const dct_data_type& d = dct_data[by][bx];
      if (d.useMotion) {
        yPred = cbPred = crPred = 128;
        int pattern = d.pattern;
        int x = d.fmotionX, y = d.fmotionY;
        if (pixelFullSearch) {
          x /= 2;
          y /= 2;
        }
        int codeX, resX, codeY, resY;
        EncodeMotionDifference(x - predX, fCodeP, &codeX, &resX);
        EncodeMotionDifference(y - predY, fCodeP, &codeY, &resY);
        predX = x;
        predY = y;
        if (pixelFullSearch) {
          x *= 2;
          y *= 2;
        }
        int savedScale = scale;
        quantisePattern(blocks, fb, &pattern, &scale);
        if (decodeRefFrames || referenceFrame == DECODED_FRAME || printSNR)
          reconstructPredicted(current, prev, fb, pattern, scale, by, bx, y, x);
        bool zero = x == 0 && y == 0;
        bool mustCode = (by >= lastBY && bx >= lastBX) || slicePos == 0 ||
                        slicePos == blocksPerSlice - 1;
        if (zero && pattern != 0) {
          Mhead_GenMBHeader(bb, 2, static_cast<uint32_t>(addrIncr), static_cast<uint32_t>(scale),
                            static_cast<uint32_t>(fCodeP), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            static_cast<uint32_t>(pattern), 0);
          addrIncr = 1;
        } else if (zero && pattern == 0 && !mustCode) {
          addrIncr++;
          pictureSkipped++;
          picturePP--;
        } else {
          Mhead_GenMBHeader(bb, 2, static_cast<uint32_t>(addrIncr), static_cast<uint32_t>(scale),
                            static_cast<uint32_t>(fCodeP), 1, static_cast<uint32_t>(resX),
                            static_cast<uint32_t>(resY), 0, 0, 1, codeX, codeY, 0, 0, 0,
                            static_cast<uint32_t>(pattern), 0);
          addrIncr = 1;
        }
        for (int i = 0; i < 6; i++)
          if (pattern & (1 << (5 - i))) Mpost_RLEHuffPBlock(fb[i], bb);
        picturePPBits += bb->cumulativeBits - mbStart;
        scale = savedScale;
      } else {
        int savedScale = scale;
        QuantIntraMacroblock(blocks, fb, &scale);
        Mhead_GenMBHeader(bb, 2, static_cast<uint32_t>(addrIncr), static_cast<uint32_t>(scale),
                          static_cast<uint32_t>(fCodeP), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        WriteIntraBlocks(bb, fb, &yPred, &cbPred, &crPred);
        int codedScale = scale;
        scale = savedScale;
        addrIncr = 1;
        picturePIBits += bb->cumulativeBits - mbStart;
        predX = predY = 0;
        if (decodeRefFrames || referenceFrame == DECODED_FRAME || printSNR)
          ReconstructIntraMacroblock(current, fb, codedScale, by, bx);
      }
      if (rateMode == FIXED_RATE) {
        incMacroBlockBits(static_cast<int>(bb->cumulativeBits - mbStart));
        MB_RateOut(TYPE_PFRAME);
      }
    }
  }
  (void)sliceNumber;

  if (printSNR) {
    float snr[3], psnr[3];
    BlockComputeSNR(current, snr, psnr);
    totalSNR += snr[0];
    totalPSNR += psnr[0];
  }
  Mhead_GenSliceEnder(bb);
  if (rateMode == FIXED_RATE) updateRateControl(TYPE_PFRAME);
  totalTime += time_elapsed() - startTime;
  numFrameBits += bb->cumulativeBits - startBits;
  numPIBlocks += picturePI;
  numPPBlocks += picturePP;
  numPSkipped += pictureSkipped;
  numPIBits += picturePIBits;
  numPPBits += picturePPBits;
}

void ResetPFrameStats() {
  numPIBlocks = numPPBlocks = numPSkipped = 0;
  numPIBits = numPPBits = 0;
  numFrames = 0;
  numFrameBits = 0;
  totalTime = 0;
  totalSNR = totalPSNR = 0.0f;
}

float ShowPFrameSummary(int inputFrameBits, int32_t totalBits, FILE* fpointer) {
  if (numFrames == 0) return 0.0f;
  fprintf(fpointer, "-------------------------\n");
  fprintf(fpointer, "*****P FRAME SUMMARY*****\n");
  fprintf(fpointer, "-------------------------\n");
  if (numPIBlocks)
    fprintf(fpointer, "  I Blocks:  %5d     (%6d bits)     (%5d bpb)\n", numPIBlocks,
            static_cast<int>(numPIBits), static_cast<int>(numPIBits / numPIBlocks));
  else
    fprintf(fpointer, "  I Blocks:  %5d\n", 0);
  if (numPPBlocks)
    fprintf(fpointer, "  P Blocks:  %5d     (%6d bits)     (%5d bpb)\n", numPPBlocks,
            static_cast<int>(numPPBits), static_cast<int>(numPPBits / numPPBlocks));
  else
    fprintf(fpointer, "  P Blocks:  %5d\n", 0);
  fprintf(fpointer, "  Skipped:   %5d\n", numPSkipped);
  int bits = static_cast<int>(numFrameBits);
  fprintf(fpointer, "  Frames:    %5d     (%6d bits)     (%5d bpf)     (%2.1f%% of total)\n",
          numFrames, bits, bits / numFrames, totalBits ? 100.0 * bits / totalBits : 0.0);
  if (bits)
    fprintf(fpointer, "  Compression:  %3d:1     (%9.4f bpp)\n",
            static_cast<int>(static_cast<int64_t>(numFrames) * inputFrameBits / bits),
            bits * 24.0 / (static_cast<double>(numFrames) * inputFrameBits));
  if (printSNR)
    fprintf(fpointer, "  Avg Y SNR/PSNR:  %.1f     %.1f\n", totalSNR / numFrames,
            totalPSNR / numFrames);
  if (totalTime) {
    double rate = TIME_RATE;
    fprintf(fpointer, "  Seconds:  %9ld     (%9.4f fps)  (%9ld pps)  (%9ld mps)\n",
            static_cast<long>(totalTime / TIME_RATE), numFrames * rate / totalTime,
            static_cast<long>(inputFrameBits * rate * numFrames / (24.0 * totalTime)),
            static_cast<long>(inputFrameBits * rate * numFrames / (6144.0 * totalTime)));
  } else {
    fprintf(fpointer, "  Seconds:  NONE\n");
  }
  return static_cast<float>(totalTime) / static_cast<float>(TIME_RATE);
}

float EstimateSecondsPerPFrame() {
  if (numFrames == 0) return 10.0f;
  return static_cast<float>(totalTime) / (static_cast<float>(numFrames) * TIME_RATE);
}
