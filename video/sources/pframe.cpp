/*
 * Codes a P picture in two passes over its macroblocks. The first pass chooses motion or intra
 * coding and leaves the choice in dct_data and the transforms in dct, dctb and dctr; the second
 * visits the macroblocks in the same order, quantises, writes the bits and, where wanted, rebuilds
 * the decoded planes. PPicture carries the scale, the predictors and the address increment from
 * one macroblock to the next. Its counts are added to file-wide totals, which the summary and the
 * time estimate read. ZeroMotionSufficient has to run before ZeroMotionBetter on the same
 * macroblock, because it leaves its sum in zeroDiff.
 */
#include "video/sources/pframe.h"

#include <cstdlib>
#include <cstring>

#include "video/sources/bitio.h"
#include "video/sources/block.h"
#include "video/sources/blockify.h"
#include "video/sources/dct.h"
#include "video/sources/frames.h"
#include "video/sources/halfpel.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/postdct.h"
#include "video/sources/psearch.h"
#include "video/sources/quantstats.h"
#include "video/sources/rate.h"
#include "video/sources/sad.h"
#include "video/sources/frame_overrides.h"
#include "video/sources/tune.h"

// Starting scale of a P picture. GenPFrame copies it into its working state, so changes made there
// within a picture do not come back here.
int qscaleP = 10;
int32_t zeroDiff = 0;

namespace {

int qscaleB = 25;

// Counts of macroblocks, not of 8x8 blocks. A skipped macroblock counts in numPSkipped and not in
// numPPBlocks.
int numPIBlocks = 0, numPPBlocks = 0, numPSkipped = 0;
int64_t numPIBits = 0, numPPBits = 0;
int numFrames = 0;
int64_t numFrameBits = 0;
// In units of time_elapsed(); dividing by TIME_RATE gives seconds.
int64_t totalTime = 0;
// Sums over frames of the first component's values only; the summary divides them by numFrames.
float totalSNR = 0.0f, totalPSNR = 0.0f;

// The largest int32_t, passed as the limit where the full sum is needed, since no sum can exceed
// it.
constexpr int32_t NO_BOUND = 2147483647;

// Quantises the blocks of the pattern as non-intra blocks; a block that
// quantises to nothing leaves the pattern; an overflow raises the scale one
// step (up to 31) and starts again. Answers the number of raises.
int quantisePattern(Block* blocks[6], FlatBlock fb[6], int* pattern, int* scale) {
  int raised = 0;
  for (;;) {
    bool restart = false;
    for (int i = 0; i < 6; i++) {
      // Block 0 has the highest bit, 32, and block 5 the lowest, 1.
      int bit = 1 << (5 - i);
      if (!(*pattern & bit)) continue;
      int r = Mpost_QuantZigBlock(*blocks[i], fb[i], *scale, 0);
      // At scale 31 an overflow can no longer raise the scale, so the block stays in the pattern
      // as it was quantised.
      if (r == 0) {
        *pattern &= ~bit;
      } else if (r == -1 && *scale < 31) {
        (*scale)++;
        raised++;
        // One header scale serves all six blocks, so those already quantised at the lower scale
        // must be done again. Blocks dropped from the pattern before the restart stay dropped.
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
    // fb is read only for blocks in the pattern; the others get a zero error, which leaves the
    // bare prediction.
    if (pattern & (1 << (5 - i))) {
      Mpost_UnQuantZigBlock(fb[i], rec[i], scale, 0);
      mpeg_jrevdct(rec[i]);
    } else {
      ClearBlock(rec[i]);
    }
  }
  // Without decoded planes the past frame's reference planes stand in, each plane being chosen
  // separately.
  uint8_t** pY = prev->decodedY ? prev->decodedY : prev->refY;
  uint8_t** pCb = prev->decodedCb ? prev->decodedCb : prev->refCb;
  uint8_t** pCr = prev->decodedCr ? prev->decodedCr : prev->refCr;
  AddMotionBlock(rec[0], pY, by, bx, my, mx);
  AddMotionBlock(rec[1], pY, by, bx + 1, my, mx);
  AddMotionBlock(rec[2], pY, by + 1, bx, my, mx);
  AddMotionBlock(rec[3], pY, by + 1, bx + 1, my, mx);
  // Chrominance has half the resolution, so position and vector are halved. The division truncates
  // towards zero: a vector part of -3 becomes -1.
  AddMotionBlock(rec[4], pCb, by / 2, bx / 2, my / 2, mx / 2);
  AddMotionBlock(rec[5], pCr, by / 2, bx / 2, my / 2, mx / 2);
  MacroblockToData(frame, rec, by, bx);
}

}  // namespace

void SetPQScale(int qP) { qscaleP = qP; }
int GetPQScale() { return qscaleP; }
void SetBQScale(int qB) { qscaleB = qB; }
int GetBQScale() { return qscaleB; }

void EncodeMotionDifference(int difference, int fCode, int* code, int* residual) {
  // The range is -m to m - 1, for example -16 to 15 at fCode 1, where a difference of 20 wraps to
  // -12. One wrap is applied, so the difference must lie between -3m and 3m - 1.
  int m = 1 << (fCode + 3);
  int d = difference;
  if (d < -m) d += 2 * m;
  if (d > m - 1) d -= 2 * m;
  // Each code step covers s values and the residual, 0 to s - 1, picks one of them. At fCode 2, s
  // is 2: a difference of 5 gives code 3 and residual 0, 6 gives code 3 and residual 1, and -5
  // gives code -3 and residual 0.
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
  // A half sample lies between two whole ones, so each plane is one short in the direction it
  // interpolates: Fsize_x - 1 columns, Fsize_y - 1 rows, or both.
  for (int y = 0; y < Fsize_y; y++) HalfRowX(R[y], frame->halfX[y], Fsize_x - 1);
  for (int y = 0; y < Fsize_y - 1; y++) HalfRowY(R[y], R[y + 1], frame->halfY[y], Fsize_x);
  for (int y = 0; y < Fsize_y - 1; y++) HalfRowBoth(R[y], R[y + 1], frame->halfBoth[y], Fsize_x - 1);
  frame->halfComputed = 1;
  // Sums made for the frame's samples before stand no more.
  ForgetSearchSums(frame);
}

int ZeroMotionSufficient(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx) {
  // The sum against the co-located reference samples, read in place.
  zeroDiff = MacroblockSad(currentBlock, prev->refY + 8 * by, 8 * bx, NO_BOUND);
  // A macroblock has 256 luminance samples, so this accepts an average difference of up to 1 per
  // sample and spares the search.
  return zeroDiff <= 256;
}

int ZeroMotionBetter(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int my,
                     int mx) {
  // zeroDiff is a plain sum of absolute differences, so the vector's error is measured in the
  // default mode whatever mode the search uses; the caller's mode is put back afterwards.
  int saved = SearchCompareMode;
  SearchCompareMode = DEFAULT_SEARCH;
  int32_t e = LumMotionError(currentBlock, prev, by, bx, my, mx, NO_BOUND);
  SearchCompareMode = saved;
  // The vector must earn its cost. With zeroDiff at 1100 it is kept only if its error is below
  // 1000; at 767 or less the error must be under half of zeroDiff, so 600 demands less than 300.
  if (zeroDiff > 767) return 11 * e >= 10 * zeroDiff;
  return 2 * e >= zeroDiff;
}

int DoIntraCode(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int motionY,
                int motionX) {
  LumMacroblock motionBlock;
  ComputeMotionLumBlock(prev, by, bx, motionY, motionX, motionBlock);
  return IntraBetterThanPrediction(currentBlock, motionBlock);
}

namespace {

// Working state of one P picture.
struct PPicture {
  BitWriter* bb;
  EncoderFrame* current;
  EncoderFrame* prev;
  int frameNumber;
  // Rate control acts on macroblocks only when this is FIXED_RATE.
  int rateMode;
  int scale;
  int motionY = 0, motionX = 0;  // the last vector found: the next search's start
  int predY = 0, predX = 0;      // motion-vector predictor, in coded units
  // Distance from the last macroblock written in the slice; each skipped one adds 1.
  int addrIncr = 1;
  // Predictors for the DC values of intra blocks, back at 128 at a slice start and after a
  // predicted macroblock.
  int32_t yPred = 128, cbPred = 128, crPred = 128;
  int skipped = 0, predicted = 0, intra = 0;
  int64_t intraBits = 0, predictedBits = 0;
};

// Decoded planes are needed when later pictures predict from them or when the SNR is to be
// printed.
bool reconstructing() { return decodeRefFrames || referenceFrame == DECODED_FRAME || printSNR; }

// First pass for one macroblock: motion-compensated (with its vector and the
// transforms of its errors) or intra (with the transforms of its samples).
void decideMacroblock(PPicture& p, int by, int bx, int mbAddress) {
  LumMacroblock currentBlock;
  CopyLumMacroblock(p.current, by, bx, currentBlock);
  bool useMotion = true;
  BlockMotion* forced = nullptr;
  // Only the forced vector is used here; the scale it answers is looked up again in the second
  // pass, when it takes effect.
  if (specificsOn) SpecLookup(p.frameNumber, 2, mbAddress, &forced, p.scale);
  // A forced macroblock bypasses the search and the intra test, so it is always
  // motion-compensated. A typ of 0 means the zero vector; any other vector is clamped before use.
  if (forced) {
    p.motionX = forced->typ != 0 ? forced->fx : 0;
    p.motionY = forced->typ != 0 ? forced->fy : 0;
    ClampVector(by, bx, fCodeP, &p.motionY, &p.motionX);
  } else if (ZeroMotionSufficient(currentBlock, p.prev, by, bx)) {
    p.motionY = p.motionX = 0;
  } else {
    PMotionSearch(currentBlock, p.prev, by, bx, &p.motionY, &p.motionX);
    // Zeroing the vector here also moves the starting point of the next macroblock's search.
    if (ZeroMotionBetter(currentBlock, p.prev, by, bx, p.motionY, p.motionX))
      p.motionY = p.motionX = 0;
    // Tested last, so that intra coding competes with the vector that would really be used.
    if (IntraPBAllowed && DoIntraCode(currentBlock, p.prev, by, bx, p.motionY, p.motionX))
      useMotion = false;
  }
  dct_data_type& d = dct_data[by][bx];
  d.useMotion = useMotion ? 1 : 0;
  if (useMotion) {
    p.predicted++;
    // All six blocks start in the pattern; what is left after the call is kept for the second
    // pass.
    int pattern = 63;
    ComputeDiffDCTs(p.current, p.prev, by, bx, p.motionY, p.motionX, &pattern);
    d.pattern = static_cast<uint8_t>(pattern);
    d.fmotionX = p.motionX;
    d.fmotionY = p.motionY;
    CountPMotionVector(p.motionY, p.motionX);
  } else {
    p.intra++;
    IntraTransforms(p.current, by, bx);
  }
}

// A motion-compensated macroblock: its vector coded against the predictor, its
// error blocks quantised, rebuilt as the decoder will, and written or skipped.
void writePredicted(PPicture& p, int by, int bx, int slicePos, int64_t mbStart) {
  const dct_data_type& d = dct_data[by][bx];
  // In MPEG-1 a macroblock that is not intra resets the DC predictors, so the decoder does the
  // same here.
  p.yPred = p.cbPred = p.crPred = 128;
  int pattern = d.pattern;
  int x = d.fmotionX, y = d.fmotionY;
  // Vectors are held in half samples but coded in whole ones under full-pixel search. They are
  // doubled again below because reconstruction expects half samples, while the predictor stays in
  // coded units.
  if (pixelFullSearch) {
    x /= 2;
    y /= 2;
  }
  int codeX, resX, codeY, resY;
  EncodeMotionDifference(x - p.predX, fCodeP, &codeX, &resX);
  EncodeMotionDifference(y - p.predY, fCodeP, &codeY, &resY);
  // Right for macroblocks sent without a vector too: theirs is zero, and the decoder also resets
  // its predictor to zero there.
  p.predX = x;
  p.predY = y;
  if (pixelFullSearch) {
    x *= 2;
    y *= 2;
  }
  Block* blocks[6];
  MacroblockBlocks(dct, dctb, dctr, by, bx, blocks);
  FlatBlock fb[6];
  int scale = p.scale;
  quantisePattern(blocks, fb, &pattern, &scale);
  // Done before the skip decision, since a skipped macroblock must also appear in the decoded
  // planes, as a copy of the prediction.
  if (reconstructing()) reconstructPredicted(p.current, p.prev, fb, pattern, scale, by, bx, y, x);
  const int lastBY = Fsize_y / 8 - 2, lastBX = Fsize_x / 8 - 2;
  bool zero = x == 0 && y == 0;
  // MPEG-1 does not allow the first or last macroblock of a slice to be skipped, so these are
  // written even when they hold nothing.
  bool mustCode = (by >= lastBY && bx >= lastBX) || slicePos == 0 || slicePos == blocksPerSlice - 1;
  uint32_t f = static_cast<uint32_t>(fCodeP);
  if (zero && pattern != 0) {
    Mhead_GenMBHeader(p.bb, 2, static_cast<uint32_t>(p.addrIncr), static_cast<uint32_t>(scale), f, 1,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(pattern), 0);
    p.addrIncr = 1;
  } else if (zero && pattern == 0 && !mustCode) {
    // Nothing is written; the next header carries the gap, so two skips in a row give it an
    // increment of 3. The first pass counted this macroblock as predicted, which is taken back
    // below.
    p.addrIncr++;
    p.skipped++;
    p.predicted--;
  } else {
    // Also takes a zero vector with an empty pattern that may not be skipped: the syntax has no
    // form with neither vector nor pattern, so the zero vector is sent.
    Mhead_GenMBHeader(p.bb, 2, static_cast<uint32_t>(p.addrIncr), static_cast<uint32_t>(scale), f, 1,
                      static_cast<uint32_t>(resX), static_cast<uint32_t>(resY), 0, 0, 1, codeX,
                      codeY, 0, 0, 0, static_cast<uint32_t>(pattern), 0);
    p.addrIncr = 1;
  }
  for (int i = 0; i < 6; i++)
    if (pattern & (1 << (5 - i))) Mpost_RLEHuffPBlock(fb[i], p.bb);
  p.predictedBits += p.bb->cumulativeBits - mbStart;
}

// An intra macroblock of a P picture.
void writeIntra(PPicture& p, int by, int bx, int64_t mbStart) {
  Block* blocks[6];
  MacroblockBlocks(dct, dctb, dctr, by, bx, blocks);
  FlatBlock fb[6];
  int scale = p.scale;
  // Works on a local copy of the scale, and the header is written afterwards so that it carries
  // the final value.
  QuantIntraMacroblock(blocks, fb, &scale);
  Mhead_GenMBHeader(p.bb, 2, static_cast<uint32_t>(p.addrIncr), static_cast<uint32_t>(scale),
                    static_cast<uint32_t>(fCodeP), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  WriteIntraBlocks(p.bb, fb, &p.yPred, &p.cbPred, &p.crPred);
  p.addrIncr = 1;
  p.intraBits += p.bb->cumulativeBits - mbStart;
  // An intra macroblock has no vector, and the decoder's motion predictor returns to zero after
  // it.
  p.predX = p.predY = 0;
  if (reconstructing()) ReconstructIntraMacroblock(p.current, fb, scale, by, bx);
}

// Second pass for one macroblock: a new slice when one begins, the scale from
// rate control and the specifics, then the macroblock itself.
void writeMacroblock(PPicture& p, int by, int bx, int mbAddress) {
  int slicePos = mbAddress % blocksPerSlice;
  // Address 0 is left out because GenPFrame has already written the first slice header.
  if (slicePos == 0 && mbAddress != 0) {
    if (specificsOn) {
      int q = SpecLookup(p.frameNumber, 1, SliceNumberOf(mbAddress), nullptr, p.scale);
      if (q != -1) p.scale = q;
    }
    Mhead_GenSliceEnder(p.bb);
    // Slice rows count macroblocks from 1: block row 4 is macroblock row 3.
    Mhead_GenSliceHeader(p.bb, static_cast<uint32_t>(by / 2 + 1), static_cast<uint32_t>(p.scale),
                         nullptr, 0);
    p.predX = p.predY = 0;
    p.yPred = p.cbPred = p.crPred = 128;
    // A new slice counts its first increment from just before the left edge, so a start at block
    // column 6 gives 4. No skips are pending here, as the previous slice's last macroblock was
    // coded.
    p.addrIncr = bx / 2 + 1;
  }
  // Taken after any slice header, so header bits count towards the frame but not the macroblock.
  int64_t mbStart = p.bb->cumulativeBits;
  if (p.rateMode == FIXED_RATE) {
    EncoderFrame* c = p.current;
    int q = needQScaleChange(p.scale, c->yBlocks[by][bx], c->yBlocks[by][bx + 1],
                             c->yBlocks[by + 1][bx], c->yBlocks[by + 1][bx + 1]);
    if (q > 0) p.scale = q;
  }
  // Comes after rate control so that a scale from the specifics wins; -1 means none was given.
  if (specificsOn) {
    int q = SpecLookup(p.frameNumber, 2, mbAddress, nullptr, p.scale);
    if (q != -1) p.scale = q;
  }
  // A scale raised against overflow holds for this macroblock only.
  if (dct_data[by][bx].useMotion)
    writePredicted(p, by, bx, slicePos, mbStart);
  else
    writeIntra(p, by, bx, mbStart);
  if (p.rateMode == FIXED_RATE) {
    incMacroBlockBits(static_cast<int>(p.bb->cumulativeBits - mbStart));
    MB_RateOut(TYPE_PFRAME);
  }
}

}  // namespace

void GenPFrame(BitWriter* bb, EncoderFrame* current, EncoderFrame* prev) {
  if (collect_quant && collect_quant_fp) fprintf(collect_quant_fp, "# P\n");
  if (!dct) AllocDctBlocks();
  PPicture p;
  p.bb = bb;
  p.current = current;
  p.prev = prev;
  p.frameNumber = current->id;
  numFrames++;
  int64_t startBits = bb->cumulativeBits;
  int32_t startTime = time_elapsed();
  p.scale = qscaleP;
  p.rateMode = getRateMode();
  if (p.rateMode == FIXED_RATE) targetRateControl(current);

  Mhead_GenPictureHeader(bb, 2, p.frameNumber, fCodeP);
  // Picture scale first, then that of the first slice, which overrides it; both must be settled
  // before the slice header is written.
  if (specificsOn) {
    int q = SpecLookup(p.frameNumber, 0, 0, nullptr, p.scale);
    if (q != -1) p.scale = q;
    q = SpecLookup(p.frameNumber, 1, SliceNumberOf(0), nullptr, p.scale);
    if (q != -1) p.scale = q;
  }
  Mhead_GenSliceHeader(bb, 1, static_cast<uint32_t>(p.scale), nullptr, 0);

  if (referenceFrame == DECODED_FRAME)
    Frame_AllocDecoded(current, 1);
  else if (reconstructing())
    Frame_AllocDecoded(current, 0);
  Frame_AllocBlocks(current);
  BlockifyFrame(current);
  // Built once per reference frame, and before the sums scope opens, because building the planes
  // discards the frame's search sums.
  if (!pixelFullSearch && !prev->halfComputed) ComputeHalfPixelData(prev);

  int mbAddress = 0;
  {
    // The reference stays as it is while the macroblocks are decided: its
    // block sums, once made, serve every search of the picture.
    SearchSumsScope sums(prev);
    // by and bx count 8-sample blocks, so a step of 2 is one macroblock.
    for (int by = 0; by < Fsize_y / 8; by += 2)
      for (int bx = 0; bx < Fsize_x / 8; bx += 2) decideMacroblock(p, by, bx, mbAddress++);
  }
  // Restarted so that both passes look up the specifics under the same address.
  mbAddress = 0;
  for (int by = 0; by < Fsize_y / 8; by += 2)
    for (int bx = 0; bx < Fsize_x / 8; bx += 2) writeMacroblock(p, by, bx, mbAddress++);

  if (printSNR) {
    float snr[3], psnr[3];
    BlockComputeSNR(current, snr, psnr);
    totalSNR += snr[0];
    totalPSNR += psnr[0];
  }
  // Closes the last slice; earlier ones were closed when their successor began.
  Mhead_GenSliceEnder(bb);
  if (p.rateMode == FIXED_RATE) updateRateControl(TYPE_PFRAME);
  totalTime += time_elapsed() - startTime;
  numFrameBits += bb->cumulativeBits - startBits;
  numPIBlocks += p.intra;
  numPPBlocks += p.predicted;
  numPSkipped += p.skipped;
  numPIBits += p.intraBits;
  numPPBits += p.predictedBits;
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
  ShowSummaryTitle(fpointer, 'P');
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
  // With 10 frames of 2027520 input bits coded in 1013760 bits, this prints 20:1 and 1.2 bits per
  // pixel, input being counted at 24 bits per pixel. The product is taken in 64 bits to avoid
  // overflow.
  if (bits)
    fprintf(fpointer, "  Compression:  %3d:1     (%9.4f bpp)\n",
            static_cast<int>(static_cast<int64_t>(numFrames) * inputFrameBits / bits),
            bits * 24.0 / (static_cast<double>(numFrames) * inputFrameBits));
  if (printSNR)
    fprintf(fpointer, "  Avg Y SNR/PSNR:  %.1f     %.1f\n", totalSNR / numFrames,
            totalPSNR / numFrames);
  // Guards the divisions by time. The 6144 below is 256 pixels of 24 bits, one macroblock.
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
  // With no P frame timed yet, a fixed guess of 10 seconds avoids dividing by zero.
  if (numFrames == 0) return 10.0f;
  return static_cast<float>(totalTime) / (static_cast<float>(numFrames) * TIME_RATE);
}
