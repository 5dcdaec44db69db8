/*
 * Codes one B picture in two passes over its 16x16 macroblocks. The first decides whether each is
 * skipped, intra or predicted, and leaves the choice and vectors in dct_data and the transformed
 * blocks in dct, dctb and dctr; the second reads them back, quantises, writes the bits and, when
 * SNR is printed, rebuilds the decoded picture. Both passes track the vectors a decoder would
 * remember, and the two must change in step, or skipped macroblocks repeat the wrong motion.
 * Counters at file scope gather over pictures until ResetBFrameStats and feed the summary and time
 * estimate.
 */
#include "video/sources/bframe.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "video/sources/abort.h"
#include "video/sources/bitio.h"
#include "video/sources/block.h"
#include "video/sources/blockify.h"
#include "video/sources/bsearch.h"
#include "video/sources/dct.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/pframe.h"
#include "video/sources/postdct.h"
#include "video/sources/psearch.h"
#include "video/sources/quantstats.h"
#include "video/sources/rate.h"
#include "video/sources/sad.h"
#include "video/sources/frame_overrides.h"
#include "video/sources/tune.h"

namespace {

// Statistics of B pictures over the run.
int numBIBlocks = 0, numBBBlocks = 0, numBSkipped = 0;
// 64 bits wide, since the bits of a long run can pass the 2147483647 an int holds.
int64_t numBIBits = 0, numBBBits = 0;
// Predicted macroblocks split by direction: forward, backward, interpolated. After a picture the
// three add up to numBBBlocks.
int numBFOBlocks = 0, numBBABlocks = 0, numBINBlocks = 0;
int64_t numBFOBits = 0, numBBABits = 0, numBINBits = 0;
int numFrames = 0;
int64_t numFrameBits = 0;
// In ticks, TIME_RATE of them to the second.
int32_t totalTime = 0;
float totalSNR = 0.0f, totalPSNR = 0.0f;

// A running total: the cost of a piece of the stream is the difference of two readings around it.
int64_t bitCount(BitWriter* bw) { return bw->cumulativeBits; }

// Halves a vector component toward zero.
int half(int v) { return v / 2; }

// Any type other than luminance or Cr gets the Cb plane.
uint8_t** planeOf(EncoderFrame* f, int type) {
  switch (type) {
    case B_LUM_BLOCK:
      return f->refY;
    case B_CR_BLOCK:
      return f->refCr;
    default:
      return f->refCb;
  }
}

// Vectors of the two directions.
struct Vectors {
  // The first letter gives the direction, forward or backward. Units depend on the user: half
  // pixels in the first pass and in reconstruction, coded units for the second pass's predictors.
  int fy = 0, fx = 0, by = 0, bx = 0;
};

// Rebuilds a predicted (or, with no coded block, skipped) macroblock from the
// decoded planes of both references into the frame's decoded planes.
void reconstructPredicted(EncoderFrame* curr, EncoderFrame* prev, EncoderFrame* next, int by,
                          int bx, int mode, const Vectors& v, FlatBlock fb[6], int pattern,
                          int scale) {
  Block rec[6];
  for (int i = 0; i < 6; i++) {
    // Bit 0x20 stands for the first luminance block and 0x01 for Cr, so pattern 0x21 codes just
    // those two. A block without its bit has a zero residual and becomes pure prediction.
    if (fb && (pattern & (0x20 >> i))) {
      Mpost_UnQuantZigBlock(fb[i], rec[i], scale, 0);
      mpeg_jrevdct(rec[i]);
    } else {
      ClearBlock(rec[i]);
    }
  }
  // A missing past reference is passed on as null planes; the future reference is read
  // unconditionally and must exist.
  uint8_t** pY = prev ? prev->decodedY : nullptr;
  uint8_t** pCb = prev ? prev->decodedCb : nullptr;
  uint8_t** pCr = prev ? prev->decodedCr : nullptr;
  const int offs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; i++)
    AddBMotionBlock(rec[i], pY, next->decodedY, by + offs[i][0], bx + offs[i][1], mode, v.fy, v.fx,
                    v.by, v.bx);
  // Chroma has half the resolution: block position and vector are both halved, so a vector
  // component of -3 becomes -1 here, as in the prediction that was coded.
  AddBMotionBlock(rec[4], pCb, next->decodedCb, by / 2, bx / 2, mode, half(v.fy), half(v.fx),
                  half(v.by), half(v.bx));
  AddBMotionBlock(rec[5], pCr, next->decodedCr, by / 2, bx / 2, mode, half(v.fy), half(v.fx),
                  half(v.by), half(v.bx));
  MacroblockToData(curr, rec, by, bx);
}

// Quantises the blocks of the pattern as non-intra blocks, raising the scale one
// step at a time (up to 31) while a level overflows and starting the walk again.
// Blocks that quantise to nothing leave the pattern. Answers how far the scale
// was raised.
int quantisePattern(Block* blocks[6], FlatBlock fb[6], int* pattern, int* scale) {
  // A macroblock carries one scale, so after a raise the blocks already quantised must be done
  // again. If a block overflows at 8 and at 9, the walk ends at 10 and the answer is 2. The cap of
  // 31 bounds the restarts; an overflow there is kept as it is.
  int raised = 0;
  for (;;) {
    bool restart = false;
    for (int i = 0; i < 6 && !restart; i++) {
      if (!(*pattern & (0x20 >> i))) continue;
      int r = Mpost_QuantZigBlock(*blocks[i], fb[i], *scale, 0);
      if (r == 0) {
        *pattern &= ~(0x20 >> i);
      } else if (r == -1 && *scale < 31) {
        (*scale)++;
        raised++;
        restart = true;
      }
    }
    if (!restart) return raised;
  }
}

}  // namespace

// Builds the whole 16x16 luminance prediction. Positions count 8-pixel blocks and vectors count
// half pixels; the vector of a direction the mode does not use is ignored.
void ComputeBMotionLumBlock(EncoderFrame* prev, EncoderFrame* next, int by, int bx, int mode,
                            int fmy, int fmx, int bmy, int bmx, LumMacroblock motionBlock) {
  switch (mode) {
    case MOTION_FORWARD:
      ComputeMotionLumBlock(prev, by, bx, fmy, fmx, motionBlock);
      break;
    case MOTION_BACKWARD:
      ComputeMotionLumBlock(next, by, bx, bmy, bmx, motionBlock);
      break;
    case MOTION_INTERPOLATE:
      ComputeAveragedLumBlock(prev, fmy, fmx, next, bmy, bmx, by, bx, motionBlock);
      break;
    default:
      fprintf(stderr, "Bad mode!\nProgrammer error!\n");
      break;
  }
}

// Predicts one 8x8 block of the plane chosen by type. The vector must already be in that plane's
// own half pixels, so callers halve it for chroma. Any mode but forward or backward averages both
// references.
void ComputeBMotionBlock(EncoderFrame* prev, EncoderFrame* next, int by, int bx, int mode,
                         int fmy, int fmx, int bmy, int bmx, Block motionBlock, int type) {
  switch (mode) {
    case MOTION_FORWARD:
      ComputeMotionBlock(planeOf(prev, type), by, bx, fmy, fmx, motionBlock);
      break;
    case MOTION_BACKWARD:
      ComputeMotionBlock(planeOf(next, type), by, bx, bmy, bmx, motionBlock);
      break;
    default: {
      Block back;
      ComputeMotionBlock(planeOf(prev, type), by, bx, fmy, fmx, motionBlock);
      ComputeMotionBlock(planeOf(next, type), by, bx, bmy, bmx, back);
      AverageBlocks(motionBlock, back);
      break;
    }
  }
}

// Transforms the difference between the source and its prediction for each block in the pattern.
// The pattern goes both ways: a block whose difference comes back as 0 loses its bit, and the
// second pass then neither quantises nor writes it.
void ComputeBDiffDCTs(EncoderFrame* current, EncoderFrame* prev, EncoderFrame* next, int by,
                      int bx, int mode, int fmy, int fmx, int bmy, int bmx, int* pattern) {
  Block* cur[6];
  Block* out[6];
  MacroblockBlocks(current->yBlocks, current->cbBlocks, current->crBlocks, by, bx, cur);
  MacroblockBlocks(dct, dctb, dctr, by, bx, out);
  const int offs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  Block pred;
  for (int i = 0; i < 6; i++) {
    if (!(*pattern & (0x20 >> i))) continue;
    // The four luminance blocks share the macroblock's vector and differ only in position.
    if (i < 4)
      ComputeBMotionBlock(prev, next, by + offs[i][0], bx + offs[i][1], mode, fmy, fmx, bmy, bmx,
                          pred, B_LUM_BLOCK);
    else
      ComputeBMotionBlock(prev, next, by / 2, bx / 2, mode, half(fmy), half(fmx), half(bmy),
                          half(bmx), pred, i == 4 ? B_CB_BLOCK : B_CR_BLOCK);
    if (ComputeDiffDCTBlock(*cur[i], *out[i], pred) == 0) *pattern &= ~(0x20 >> i);
  }
}

// Compares the source luminance with the prediction of the chosen mode, so it has to run after the
// search and the clamping have settled the vectors.
int DoBIntraCode(EncoderFrame* current, EncoderFrame* prev, EncoderFrame* next, int by, int bx,
                 int mode, int fmy, int fmx, int bmy, int bmx) {
  LumMacroblock pred;
  ComputeBMotionLumBlock(prev, next, by, bx, mode, fmy, fmx, bmy, bmx, pred);
  LumMacroblock block;
  CopyLumMacroblock(current, by, bx, block);
  return IntraBetterThanPrediction(block, pred);
}

int ComputeBlockColorDiff(Block current, Block motionBlock) { return BlockSad(current, motionBlock); }

namespace {

// The stored luminance plane a vector's prediction is read from, placed at
// the prediction's first row (its column in `col`), or null when the frame has
// no such plane.
uint8_t* const* predictionRows(EncoderFrame* f, int by, int bx, int my, int mx, int* col) {
  // An odd component selects a half-pixel plane and the shift rounds down: mx = -3 with even my
  // reads halfX from column 8 * bx - 2.
  uint8_t** plane = (mx & 1) ? ((my & 1) ? f->halfBoth : f->halfX) : ((my & 1) ? f->halfY : f->refY);
  *col = 8 * bx + (mx >> 1);
  return plane ? plane + 8 * by + (my >> 1) : nullptr;
}

// The sum of absolute differences between the macroblock and its prediction
// in the mode, read in place from the references' stored planes (the sum
// stops after the first row at which it exceeds the bound).
int32_t predictionError(LumMacroblock currBlock, EncoderFrame* prev, EncoderFrame* next, int by,
                        int bx, int mode, int fmy, int fmx, int bmy, int bmx, int32_t bound) {
  int fcol = 0, bcol = 0;
  // A direction the mode does not use stays null and its reference is not touched, which lets prev
  // be null for backward prediction.
  uint8_t* const* f = mode != MOTION_BACKWARD ? predictionRows(prev, by, bx, fmy, fmx, &fcol) : nullptr;
  uint8_t* const* b = mode != MOTION_FORWARD ? predictionRows(next, by, bx, bmy, bmx, &bcol) : nullptr;
  if (mode == MOTION_FORWARD && f) return MacroblockSad(currBlock, f, fcol, bound);
  if (mode == MOTION_BACKWARD && b) return MacroblockSad(currBlock, b, bcol, bound);
  if (mode == MOTION_INTERPOLATE && f && b) return AveragedPairSad(currBlock, f, fcol, b, bcol, bound);
  // Without a stored plane for the vector, the prediction is built in a local block and compared
  // there.
  LumMacroblock pred;
  ComputeBMotionLumBlock(prev, next, by, bx, mode, fmy, fmx, bmy, bmx, pred);
  return LumBlockMAD(currBlock, pred, bound);
}

}  // namespace

// Tells whether repeating the given vectors predicts the macroblock well enough to skip it.
// Answers 0 when a needed past reference is missing or the window leaves the frame, and tests
// luminance first so that most of the work ends early on a poor match.
int MotionSufficient(EncoderFrame* curr, LumMacroblock currBlock, EncoderFrame* prev,
                     EncoderFrame* next, int by, int bx, int mode, int fmy, int fmx, int bmy,
                     int bmx) {
  // The whole prediction window must lie inside the frame.
  auto outside = [&](int my, int mx) {
    // An odd component needs one more row or column. With my = 1 the last row read is by * 8 + 16,
    // with my = 0 it is by * 8 + 15; with my = -1 the first is by * 8 - 1.
    return by * 8 + (my - 1) / 2 < 0 || by * 8 + 16 + (my + 1) / 2 - 1 >= Fsize_y ||
           bx * 8 + (mx - 1) / 2 < 0 || bx * 8 + 16 + (mx + 1) / 2 - 1 >= Fsize_x;
  };
  if (mode != MOTION_BACKWARD && (!prev || outside(fmy, fmx))) return 0;
  if (mode != MOTION_FORWARD && outside(bmy, bmx)) return 0;

  // 512 over 256 samples is a mean difference of 2. The same figure serves as the bound, so a sum
  // cut short is already above it.
  if (predictionError(currBlock, prev, next, by, bx, mode, fmy, fmx, bmy, bmx, 512) > 512) return 0;

  Block predCr, predCb;
  ComputeBMotionBlock(prev, next, by / 2, bx / 2, mode, half(fmy), half(fmx), half(bmy),
                      half(bmx), predCr, B_CR_BLOCK);
  ComputeBMotionBlock(prev, next, by / 2, bx / 2, mode, half(fmy), half(fmx), half(bmy),
                      half(bmx), predCb, B_CB_BLOCK);
  int diff = ComputeBlockColorDiff(curr->crBlocks[by / 2][bx / 2], predCr) +
             ComputeBlockColorDiff(curr->cbBlocks[by / 2][bx / 2], predCb);
  // Cb and Cr together have 128 samples, so this limit is just under 2 per sample.
  return diff <= 255;
}

// Writes the picture from header to last slice end. The future reference must be given; the past
// one may be null, which leaves backward prediction or intra coding.
void GenBFrame(BitWriter* bb, EncoderFrame* curr, EncoderFrame* prev, EncoderFrame* next) {
  if (collect_quant && collect_quant_fp) fprintf(collect_quant_fp, "# B\n");
  AllocDctBlocks();
  numFrames++;
  // Read before the picture header, so headers count towards the frame's bits.
  int64_t totalFrameBits = bitCount(bb);
  int32_t startTime = time_elapsed();
  int rateMode = getRateMode();
  if (rateMode == FIXED_RATE) targetRateControl(curr);
  int QScale = GetBQScale();

  Mhead_GenPictureHeader(bb, 3, curr->id, fCodeB);
  if (specificsOn) {
    // Overrides go from general to particular: picture, then slice, then macroblock in the second
    // pass. An answer of -1 keeps the scale reached so far.
    int s = SpecLookup(curr->id, 0, 0, nullptr, QScale);
    if (s != -1) QScale = s;
    s = SpecLookup(curr->id, 1, 0, nullptr, QScale);
    if (s != -1) QScale = s;
  }
  Mhead_GenSliceHeader(bb, 1, QScale, nullptr, 0);
  Frame_AllocBlocks(curr);
  BlockifyFrame(curr);
  // The decoded planes of this picture serve the SNR figures alone, so the rebuilding is left out
  // when none are printed.
  bool rebuild = printSNR != 0;
  if (rebuild) Frame_AllocDecoded(curr, 0);

  if (!pixelFullSearch) {
    // The flag keeps a reference shared by several B pictures from being interpolated again.
    if (prev && !prev->halfComputed) ComputeHalfPixelData(prev);
    if (!next->halfComputed) ComputeHalfPixelData(next);
  }

  int rows = Fsize_y / 8, cols = Fsize_x / 8;
  // Positions count 8-pixel blocks and a macroblock spans two: 240 lines give 30 rows, and the
  // last macroblock starts at row 28.
  int lastBY = rows - 2, lastBX = cols - 2;
  int pictIBlocks = 0, pictBBlocks = 0, pictSkipped = 0;
  int64_t pictIBits = 0, pictBBits = 0;

  // First pass: the decision of every macroblock and its transformed blocks.
  {
    // Both references stay as they are meanwhile: their block sums, once
    // made, serve every search of the picture.
    SearchSumsScope sums(prev, next);
    Vectors memory;  // vectors of the last predicted macroblock, for the skip test
    Vectors v;       // the search's starting and found vectors
    int lastMode = MOTION_FORWARD, mode = MOTION_FORWARD;
    bool lastIntra = true;
    int mbAddress = 0;
    LumMacroblock currentBlock;
    for (int by = 0; by < rows; by += 2)
      for (int bx = 0; bx < cols; bx += 2, mbAddress++) {
        CopyLumMacroblock(curr, by, bx, currentBlock);
        int slicePos = mbAddress % blocksPerSlice;
        if (slicePos == 0) {
          // A decoder forgets its vectors at a slice start, so the skip test must not look back
          // across it.
          memory = Vectors();
          lastMode = MOTION_FORWARD;
          lastIntra = true;
        }
        dct_data_type& d = dct_data[by][bx];
        // Where a skip is allowed: never first or last of a slice, last of the
        // picture, or after an intra macroblock (a decoder has no vector there).
        bool mayskip = !(by >= lastBY && bx >= lastBX) && slicePos != 0 &&
                       slicePos != blocksPerSlice - 1 && !lastIntra;
        // With whole-pixel vectors, decoders differ on the scale at which they
        // repeat the previous vectors for a skipped macroblock (ffmpeg takes
        // them as half pixels): only a skip that repeats zero vectors means the
        // same to all of them.
        if (mayskip && pixelFullSearch) {
          // Only directions used by the last mode are repeated by a skip; a nonzero vector left
          // over in the other one does no harm.
          bool fwdZero = lastMode == MOTION_BACKWARD || (memory.fy == 0 && memory.fx == 0);
          bool backZero = lastMode == MOTION_FORWARD || (memory.by == 0 && memory.bx == 0);
          mayskip = fwdZero && backZero;
        }
        if (mayskip && BSkipBlocks &&
            MotionSufficient(curr, currentBlock, prev, next, by, bx, lastMode, memory.fy,
                             memory.fx, memory.by, memory.bx)) {
          // Skipping leaves memory and lastMode untouched, so a run of skips repeats the same
          // vectors. It also saves the search.
          d.useMotion = 2;
          continue;
        }

        bool searched = false;
        if (specificsOn) {
          BlockMotion* motion = nullptr;
          SpecLookup(curr->id, 2, mbAddress, &motion, QScale);
          // A vector given here replaces the search but still goes through the clamping and the
          // intra test below.
          if (motion) {
            switch (motion->typ) {
              case 1:
                v.fx = motion->fx;
                v.fy = motion->fy;
                mode = MOTION_FORWARD;
                searched = true;
                break;
              case 2:
                v.bx = motion->bx;
                v.by = motion->by;
                mode = MOTION_BACKWARD;
                searched = true;
                break;
              case 3:
                v.fx = motion->fx;
                v.fy = motion->fy;
                v.bx = motion->bx;
                v.by = motion->by;
                mode = MOTION_INTERPOLATE;
                searched = true;
                break;
              case 0:
                // A forced skip only where the stream may carry one, and with
                // a prediction to repeat.
                if (mayskip) {
                  d.useMotion = 2;
                  continue;
                }
                break;
              default:
                fprintf(stderr, "Unreachable code in GenBFrame!\n");
                break;
            }
            // Forward prediction needs a past reference.
            if (searched && !prev && mode != MOTION_BACKWARD) searched = false;
          }
        }
        if (!searched)
          mode = BMotionSearch(currentBlock, prev, next, by, bx, &v.fy, &v.fx, &v.by, &v.bx, mode);
        // Vectors the f_code cannot carry, or that reach outside the frame (a
        // specifics file can ask for anything), are brought inside.
        if (mode != MOTION_BACKWARD) ClampVector(by, bx, fCodeB, &v.fy, &v.fx);
        if (mode != MOTION_FORWARD) ClampVector(by, bx, fCodeB, &v.by, &v.bx);

        if (IntraPBAllowed &&
            DoBIntraCode(curr, prev, next, by, bx, mode, v.fy, v.fx, v.by, v.bx)) {
          // An intra macroblock resets a decoder's vectors to zero. The second pass does the same
          // to pred after writing one.
          memory = Vectors();
          lastIntra = true;
          lastMode = MOTION_FORWARD;
          d.useMotion = 0;
          IntraTransforms(curr, by, bx);
          continue;
        }

        // Starts with all six blocks; the transform step clears the bits of those with nothing to
        // code.
        int pattern = 63;
        lastIntra = false;
        d.mode = (uint8_t)mode;
        d.fmotionY = v.fy;
        d.fmotionX = v.fx;
        d.bmotionY = v.by;
        d.bmotionX = v.bx;
        lastMode = mode;
        switch (mode) {
          // Just the directions sent are remembered. After forward, then backward, the forward
          // vector is still the one a later forward difference is taken from, exactly as pred
          // behaves in the second pass.
          case MOTION_FORWARD:
            memory.fy = v.fy;
            memory.fx = v.fx;
            break;
          case MOTION_BACKWARD:
            memory.by = v.by;
            memory.bx = v.bx;
            break;
          case MOTION_INTERPOLATE:
            memory = v;
            break;
          default:
            fprintf(stderr, "PROGRAMMER ERROR:  Illegal mode: %d\n", mode);
            EncoderAbort(1);
        }
        ComputeBDiffDCTs(curr, prev, next, by, bx, mode, v.fy, v.fx, v.by, v.bx, &pattern);
        d.pattern = (uint8_t)pattern;
        d.useMotion = 1;
      }
  }

  // Second pass: write every macroblock.
  Vectors pred;  // vector predictors, in coded units
  // Mode that a skipped macroblock repeats, tracked as in the first pass.
  int lastMode = MOTION_FORWARD;
  // DC predictors, used by intra blocks. They return to 128 at each slice start and after each
  // predicted macroblock. A skip need not reset them, because it can only follow a predicted or
  // skipped macroblock.
  int32_t yPred = 128, cbPred = 128, crPred = 128;
  // Distance from the last macroblock written: after two skips the next one carries 3.
  int addrIncr = 1;
  int mbAddress = 0;
  // Stored vectors are in half pixels; with whole-pixel search a stored 6 is coded as 3.
  int unit = pixelFullSearch ? 2 : 1;  // half pixels per coded unit
  for (int by = 0; by < rows; by += 2)
    for (int bx = 0; bx < cols; bx += 2, mbAddress++) {
      int slicePos = mbAddress % blocksPerSlice;
      // The first slice header is already out, written before the first pass.
      if (slicePos == 0 && mbAddress != 0) {
        if (specificsOn) {
          int s = SpecLookup(curr->id, 1, SliceNumberOf(mbAddress), nullptr, QScale);
          if (s != -1) QScale = s;
        }
        Mhead_GenSliceEnder(bb);
        Mhead_GenSliceHeader(bb, by / 2 + 1, QScale, nullptr, 0);
        pred = Vectors();
        lastMode = MOTION_FORWARD;
        yPred = cbPred = crPred = 128;
        // Slices may begin inside a row, and the first address counts from the row's start: by =
        // 4, bx = 6 gives slice number 3 and increment 4.
        addrIncr = bx / 2 + 1;
      }
      // Taken after any slice header, so macroblock statistics leave those bits out.
      int64_t mbStart = bitCount(bb);
      if (rateMode == FIXED_RATE) {
        int q = needQScaleChange(QScale, curr->yBlocks[by][bx], curr->yBlocks[by][bx + 1],
                                 curr->yBlocks[by + 1][bx], curr->yBlocks[by + 1][bx + 1]);
        if (q > 0) QScale = q;
      }
      // Comes after rate control, so a macroblock override has the last word on the scale.
      if (specificsOn) {
        int s = SpecLookup(curr->id, 2, mbAddress, nullptr, QScale);
        if (s != -1) QScale = s;
      }
      const dct_data_type& d = dct_data[by][bx];
      if (d.useMotion == 2) {
        pictSkipped++;
        addrIncr++;
        if (rebuild) {
          // Skipped macroblocks put no bits in the stream; the picture is rebuilt from the
          // predictors alone, scaled back to half pixels.
          Vectors full{pred.fy * unit, pred.fx * unit, pred.by * unit, pred.bx * unit};
          reconstructPredicted(curr, prev, next, by, bx, lastMode, full, nullptr, 0, QScale);
        }
      } else if (d.useMotion == 1) {
        int mode = d.mode;
        int pattern = d.pattern;
        Vectors v{d.fmotionY, d.fmotionX, d.bmotionY, d.bmotionX};
        if (unit == 2) {
          v.fy /= 2;
          v.fx /= 2;
          v.by /= 2;
          v.bx /= 2;
        }
        Block* blocks[6];
        MacroblockBlocks(dct, dctb, dctr, by, bx, blocks);
        FlatBlock fb[6];
        // Must precede the header, which carries the final scale and pattern. The pattern may
        // shrink here, even to 0, leaving vectors without blocks.
        int raised = quantisePattern(blocks, fb, &pattern, &QScale);

        int fxCode = 0, fxR = 0, fyCode = 0, fyR = 0, bxCode = 0, bxR = 0, byCode = 0, byR = 0;
        if (mode != MOTION_BACKWARD) {
          // Vectors go out as differences from the last one sent in the same direction: with
          // pred.fx = 3 and v.fx = 5 the difference is 2. The predictor moves on only after both
          // differences are taken.
          EncodeMotionDifference(v.fx - pred.fx, fCodeB, &fxCode, &fxR);
          EncodeMotionDifference(v.fy - pred.fy, fCodeB, &fyCode, &fyR);
          pred.fx = v.fx;
          pred.fy = v.fy;
        }
        if (mode != MOTION_FORWARD) {
          EncodeMotionDifference(v.bx - pred.bx, fCodeB, &bxCode, &bxR);
          EncodeMotionDifference(v.by - pred.by, fCodeB, &byCode, &byR);
          pred.bx = v.bx;
          pred.by = v.by;
        }
        lastMode = mode;
        if (rebuild) {
          // Scaled back from the coded values, so the rebuilt picture uses the motion that was
          // actually written.
          Vectors full{v.fy * unit, v.fx * unit, v.by * unit, v.bx * unit};
          reconstructPredicted(curr, prev, next, by, bx, mode, full, fb, pattern, QScale);
        }
        yPred = cbPred = crPred = 128;
        Mhead_GenMBHeader(bb, 3, addrIncr, QScale, fCodeB, fCodeB, fxR, fyR, bxR, byR,
                          mode != MOTION_BACKWARD, fxCode, fyCode, mode != MOTION_FORWARD, bxCode,
                          byCode, pattern, 0);
        addrIncr = 1;
        for (int i = 0; i < 6; i++)
          if (pattern & (0x20 >> i)) Mpost_RLEHuffPBlock(fb[i], bb);
        // Includes the macroblock header as well as its blocks.
        int64_t bits = bitCount(bb) - mbStart;
        pictBBlocks++;
        pictBBits += bits;
        switch (mode) {
          case MOTION_FORWARD:
            numBFOBlocks++;
            numBFOBits += bits;
            break;
          case MOTION_BACKWARD:
            numBBABlocks++;
            numBBABits += bits;
            break;
          default:
            numBINBlocks++;
            numBINBits += bits;
            break;
        }
        // A raise made for overflow lasts one macroblock: a scale taken from 8 to 10 goes back to
        // 8.
        QScale -= raised;
      } else {
        Block* blocks[6];
        MacroblockBlocks(dct, dctb, dctr, by, bx, blocks);
        FlatBlock fb[6];
        int raised = QuantIntraMacroblock(blocks, fb, &QScale);
        Mhead_GenMBHeader(bb, 3, addrIncr, QScale, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        // Updates the DC predictors through the pointers, ready for a directly following intra
        // macroblock.
        WriteIntraBlocks(bb, fb, &yPred, &cbPred, &crPred);
        // Needs the raised scale, so it comes before the scale is lowered again.
        if (rebuild) ReconstructIntraMacroblock(curr, fb, QScale, by, bx);
        QScale -= raised;
        addrIncr = 1;
        pictIBlocks++;
        pictIBits += bitCount(bb) - mbStart;
        pred = Vectors();
        lastMode = MOTION_FORWARD;
      }
      // Runs for skipped macroblocks too, which report 0 bits.
      if (rateMode == FIXED_RATE) {
        incMacroBlockBits((int)(bitCount(bb) - mbStart));
        MB_RateOut(TYPE_BFRAME);
      }
    }

  if (rebuild) {
    float snr[3], psnr[3];
    BlockComputeSNR(curr, snr, psnr);
    totalSNR += snr[0];
    totalPSNR += psnr[0];
  }
  // Closes the last slice before the frame's bits are added up, so its ending is counted.
  Mhead_GenSliceEnder(bb);
  if (rateMode == FIXED_RATE) updateRateControl(TYPE_BFRAME);
  totalTime += time_elapsed() - startTime;
  numFrameBits += bitCount(bb) - totalFrameBits;
  numBIBlocks += pictIBlocks;
  numBBBlocks += pictBBlocks;
  numBSkipped += pictSkipped;
  numBIBits += pictIBits;
  numBBBits += pictBBits;
}

// The counters outlive a run because the process goes on; without this reset a second run would
// report the first one's pictures as well.
void ResetBFrameStats() {
  numBIBlocks = numBBBlocks = numBSkipped = 0;
  numBIBits = numBBBits = 0;
  numBFOBlocks = numBBABlocks = numBINBlocks = 0;
  numBFOBits = numBBABits = numBINBits = 0;
  numFrames = 0;
  numFrameBits = 0;
  totalTime = 0;
  totalSNR = totalPSNR = 0.0f;
}

// Prints nothing and answers 0 when no B picture was coded; otherwise the answer is that of
// ShowFrameTotals.
float ShowBFrameSummary(int inputFrameBits, int32_t totalBits, FILE* fpointer) {
  if (numFrames == 0) return 0.0f;
  // Whole bits per macroblock, rounded down: 1000 bits over 3 blocks print as 333. No blocks give
  // 0 instead of a division by zero.
  auto perBlock = [](int64_t bits, int blocks) { return blocks ? (long)(bits / blocks) : 0L; };
  ShowSummaryTitle(fpointer, 'B');
  if (numBIBlocks)
    fprintf(fpointer, "  I Blocks:  %5d     (%6ld bits)     (%5ld bpb)\n", numBIBlocks,
            (long)numBIBits, perBlock(numBIBits, numBIBlocks));
  else
    fprintf(fpointer, "  I Blocks:  %5d\n", 0);
  if (numBBBlocks) {
    fprintf(fpointer, "  B Blocks:  %5d     (%6ld bits)     (%5ld bpb)\n", numBBBlocks,
            (long)numBBBits, perBlock(numBBBits, numBBBlocks));
    fprintf(fpointer,
            "  B types:   %5d     (%4ld bpb) forw  %5d (%4ld bpb) back   %5d (%4ld bpb) bi\n",
            numBFOBlocks, perBlock(numBFOBits, numBFOBlocks), numBBABlocks,
            perBlock(numBBABits, numBBABlocks), numBINBlocks, perBlock(numBINBits, numBINBlocks));
  } else {
    fprintf(fpointer, "  B Blocks:  %5d\n", 0);
  }
  fprintf(fpointer, "  Skipped:   %5d\n", numBSkipped);
  return ShowFrameTotals(fpointer, inputFrameBits, totalBits, numFrames, numFrameBits, totalSNR,
                         totalPSNR, totalTime);
}

// Before the first B picture there is nothing to average and 20 seconds is assumed. Afterwards, 6
// * TIME_RATE ticks over 4 pictures give 1.5 seconds.
float EstimateSecondsPerBFrame() {
  if (numFrames == 0) return 20.0f;
  return (float)totalTime / ((float)numFrames * (float)TIME_RATE);
}
