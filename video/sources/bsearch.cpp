/*
 * Chooses how a B macroblock is predicted, forward, backward or from the mean of both, and finds
 * the vectors for it. BMotionSearch dispatches on bsearchAlg; each strategy first gets the two
 * single-direction vectors from BMotionSearchNoInterp, then looks for an interpolated pair that
 * does better. The pair searches hold one prediction fixed and let FindBestMatch move the other
 * vector, with the method psearchAlg selects. Errors are sums of absolute differences, and the
 * best one so far is passed down as the limit to beat.
 */
#include "video/sources/bsearch.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "video/sources/abort.h"
#include "video/sources/bframe.h"
#include "video/sources/block.h"
#include "video/sources/frames.h"
#include "video/sources/psearch.h"
#include "video/sources/sad.h"

namespace {

// Vector bounds of the macroblock at (by, bx), in half pixels: a vector is inside
// when left <= v < right.
struct Bounds {
  int leftMY, leftMX, rightMY, rightMX;
};

// Limits that keep the 16x16 square inside the luminance plane. With Fsize_y 240 and by 0 the
// exclusive bottom limit is 449, so the largest vector is 448, which is 224 rows down and ends on
// the last row. The whole-pixel form gives 450: no further even vector gets in, but the limit
// itself is even, which the rings need to step back from it onto an even vector.
Bounds boundsOf(int by, int bx, bool wholePixelAdjust) {
  Bounds b;
  b.leftMY = -16 * by;
  b.leftMX = -16 * bx;
  b.rightMY = 2 * (Fsize_y - 8 * by - 16 + 1) - 1;
  b.rightMX = 2 * (Fsize_x - 8 * bx - 16 + 1) - 1;
  if (wholePixelAdjust) {
    b.rightMY++;
    b.rightMX++;
  }
  return b;
}

bool inside(const Bounds& b, int my, int mx) {
  return my >= b.leftMY && my < b.rightMY && mx >= b.leftMX && mx < b.rightMX;
}

int minInt(int a, int b) { return a < b ? a : b; }
int maxInt(int a, int b) { return a > b ? a : b; }

// One candidate of a search with a fixed prediction: tried, and kept when
// strictly better.
struct MatchSearch {
  int32_t (*fixed)[16];
  int32_t (*current)[16];
  EncoderFrame* ref;
  int by, bx;
  // best is both the limit to beat and the result. bestMY and bestMX describe a vector with that
  // error only once some candidate has beaten the initial limit.
  int best, bestMY, bestMX;
  // The averaged sum is taken straight from the stored plane the vector reads,
  // at the rows and column the error function would find for it: the same sum.
  void tryVector(int my, int mx) {
    // An odd component selects a plane interpolated in that direction, and the shift rounds down,
    // for negative vectors too: my = -3 reads row -2 of the half-pixel plane, which stands for
    // -1.5.
    uint8_t** plane = (mx & 1) ? ((my & 1) ? ref->halfBoth : ref->halfX)
                               : ((my & 1) ? ref->halfY : ref->refY);
    int e = AveragedSad(current, fixed, plane + 8 * by + (my >> 1), 8 * bx + (mx >> 1), best);
    // Strictly less, so among equal candidates the one tried first wins and the order of trying
    // affects the result.
    if (e < best) {
      best = e;
      bestMY = my;
      bestMX = mx;
    }
  }
  // The rows and column the averaged sum of a vector reads.
  SadCandidate at(int my, int mx) const {
    uint8_t** plane = (mx & 1) ? ((my & 1) ? ref->halfBoth : ref->halfX)
                               : ((my & 1) ? ref->halfY : ref->refY);
    // A frame without half-pixel planes has no rows to give.
    return {plane ? plane + 8 * by + (my >> 1) : nullptr, 8 * bx + (mx >> 1)};
  }
  // Square rings around the zero vector, distance step, 2 step, ... <= range.
  void rings(const Bounds& b, int step, int range) {
    for (int distance = step; distance <= range; distance += step) {
      // The far side is exclusive and cut at the plane's edge, so an uncut ring runs from
      // -distance to distance - step. The first ring therefore includes the zero vector itself.
      int ty = minInt(b.rightMY, distance), tx = minInt(b.rightMX, distance);
      // Takes just the top and bottom rows of the ring: with step 1 and distance 3 the increment
      // is 5, giving rows -3 and 2. The maxInt keeps the increment positive, so the loop ends even
      // when the far side is cut short.
      for (int my = -distance; my < ty; my += maxInt(ty + distance - step, step)) {
        if (my < b.leftMY) continue;
        for (int mx = -distance; mx < tx; mx += step) {
          if (mx < b.leftMX) continue;
          tryVector(my, mx);
        }
      }
      // The left and right columns, without the corners that the rows above have covered: in the
      // same example columns -3 and 2, each with my from -2 to 1.
      for (int mx = -distance; mx < tx; mx += maxInt(tx + distance - step, step)) {
        if (mx < b.leftMX) continue;
        for (int my = -distance + step; my < ty - step; my += step) {
          if (my < b.leftMY) continue;
          tryVector(my, mx);
        }
      }
    }
  }
};

// The result of a search with a fixed prediction: its error, or the bound plus 1
// when nothing beat the bound, so that a caller that needs a strictly smaller
// error keeps its previous choice.
int matchResult(const MatchSearch& s, int bound, int* my, int* mx) {
  if (s.best < bound) {
    *my = s.bestMY;
    *mx = s.bestMX;
    return s.best;
  }
  // INT_MAX is returned as it is, since adding 1 would overflow. The caller's vector is left
  // untouched on this path.
  return bound == INT_MAX ? bound : bound + 1;
}

}  // namespace

// Ties favour interpolation over either single direction, and forward over backward. With errors
// 500 forward, 400 backward and 450 interpolated, the mean beats forward but not backward, so
// backward is chosen.
int BModeChoice(int forwardErr, int backErr, int interpErr) {
  if (interpErr > forwardErr) return forwardErr <= backErr ? MOTION_FORWARD : MOTION_BACKWARD;
  return interpErr <= backErr ? MOTION_INTERPOLATE : MOTION_BACKWARD;
}

int BMotionSearch(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next, int by,
                  int bx, int* fmy, int* fmx, int* bmy, int* bmx, int oldMode) {
  SadBytesScope packed(currentBlock);
  // Without a past frame only backward prediction is possible; the forward vector is not written.
  if (!prev) {
    PMotionSearch(currentBlock, next, by, bx, bmy, bmx);
    return MOTION_BACKWARD;
  }
  switch (bsearchAlg) {
    case BSEARCH_EXHAUSTIVE:
      return BMotionSearchExhaust(currentBlock, prev, next, by, bx, fmy, fmx, bmy, bmx);
    case BSEARCH_CROSS2:
      return BMotionSearchCross2(currentBlock, prev, next, by, bx, fmy, fmx, bmy, bmx);
    case BSEARCH_SIMPLE:
      return BMotionSearchSimple(currentBlock, prev, next, by, bx, fmy, fmx, bmy, bmx);
    default:
      fprintf(stderr, "Illegal B-frame motion search algorithm:  %d\n", bsearchAlg);
      EncoderAbort(1);
  }
}

// Searches each direction on its own. With backNeeded zero, the exhaustive and two-level searches
// start the backward search from the forward error as its limit, which suffices when a backward
// vector matters only if it wins. Callers that go on to combine both vectors must pass nonzero;
// the other two methods take no limit and ignore the flag.
void BMotionSearchNoInterp(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                           int by, int bx, int* fmy, int* fmx, int* forwardErr, int* bmy,
                           int* bmx, int* backErr, int backNeeded) {
  switch (psearchAlg) {
    case PSEARCH_SUBSAMPLE:
      *forwardErr = PSubSampleSearch(currentBlock, prev, by, bx, fmy, fmx, searchRangeB);
      *backErr = PSubSampleSearch(currentBlock, next, by, bx, bmy, bmx, searchRangeB);
      break;
    case PSEARCH_EXHAUSTIVE:
      *forwardErr = PLocalSearch(currentBlock, prev, by, bx, fmy, fmx, INT_MAX, searchRangeB);
      *backErr = PLocalSearch(currentBlock, next, by, bx, bmy, bmx,
                              backNeeded ? INT_MAX : *forwardErr, searchRangeB);
      break;
    case PSEARCH_LOGARITHMIC:
      *forwardErr = PLogarithmicSearch(currentBlock, prev, by, bx, fmy, fmx, searchRangeB);
      *backErr = PLogarithmicSearch(currentBlock, next, by, bx, bmy, bmx, searchRangeB);
      break;
    case PSEARCH_TWOLEVEL:
      *forwardErr = PTwoLevelSearch(currentBlock, prev, by, bx, fmy, fmx, INT_MAX, searchRangeB);
      *backErr = PTwoLevelSearch(currentBlock, next, by, bx, bmy, bmx,
                                 backNeeded ? INT_MAX : *forwardErr, searchRangeB);
      break;
    default:
      fprintf(stderr, "ERROR:  Illegal PSEARCH ALG:  %d\n", psearchAlg);
      EncoderAbort(1);
  }
}

int BMotionSearchSimple(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                        int by, int bx, int* fmy, int* fmx, int* bmy, int* bmx) {
  int forwardErr, backErr;
  BMotionSearchNoInterp(currentBlock, prev, next, by, bx, fmy, fmx, &forwardErr, bmy, bmx,
                        &backErr, 1);
  // The interpolated prediction's error, summed in place from the planes the
  // two vectors read (row by row, as against the prediction built).
  MatchSearch f{nullptr, currentBlock, prev, by, bx, 0, 0, 0};
  // These two objects serve only to locate planes through at(); their error and vector fields are
  // not used.
  MatchSearch b{nullptr, currentBlock, next, by, bx, 0, 0, 0};
  SadCandidate fa = f.at(*fmy, *fmx), ba = b.at(*bmy, *bmx);
  int interpErr;
  if (fa.rows && ba.rows) {
    // The smaller single error is a sufficient limit: once the interpolated sum exceeds it,
    // BModeChoice rejects interpolation whatever the full sum would be.
    interpErr = AveragedPairSad(currentBlock, fa.rows, fa.col, ba.rows, ba.col, minInt(forwardErr, backErr));
  } else {
    // Without a stored plane for one of the vectors the mean prediction is built first and then
    // compared.
    LumMacroblock interp;
    ComputeBMotionLumBlock(prev, next, by, bx, MOTION_INTERPOLATE, *fmy, *fmx, *bmy, *bmx, interp);
    interpErr = LumBlockMAD(currentBlock, interp, minInt(forwardErr, backErr));
  }
  return BModeChoice(forwardErr, backErr, interpErr);
}

// Improves the pair one vector at a time, in two independent attempts that both start from the
// single-direction results. It costs two more searches, not one for every forward vector as in the
// exhaustive form.
int BMotionSearchCross2(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                        int by, int bx, int* fmy, int* fmx, int* bmy, int* bmx) {
  int forwardErr, backErr;
  BMotionSearchNoInterp(currentBlock, prev, next, by, bx, fmy, fmx, &forwardErr, bmy, bmx,
                        &backErr, 1);
  int best = minInt(forwardErr, backErr);
  LumMacroblock forePred, backPred;
  ComputeBMotionLumBlock(prev, next, by, bx, MOTION_FORWARD, *fmy, *fmx, 0, 0, forePred);
  ComputeBMotionLumBlock(prev, next, by, bx, MOTION_BACKWARD, 0, 0, *bmy, *bmx, backPred);

  // The searches overwrite the vectors they are given, so they work on copies; the originals are
  // still needed as the fixed partner of each new vector.
  int cfy = *fmy, cfx = *fmx, cry = *bmy, crx = *bmx;
  // A new backward vector with the forward prediction fixed, then a new forward
  // vector with the backward prediction fixed.
  int interpErr1 =
      FindBestMatch(forePred, currentBlock, next, by, bx, &cry, &crx, best, searchRangeB);
  // The second attempt must beat the first as well. With single errors 900 and 1000 and a first
  // result of 850, a second search that ends in matchResult without success returns 851 and the
  // first pair stays.
  best = minInt(interpErr1, best);
  int interpErr2 =
      FindBestMatch(backPred, currentBlock, prev, by, bx, &cfy, &cfx, best, searchRangeB);

  int interpErr, newFY, newFX, newBY, newBX;
  // Each new vector is paired with the one whose prediction was held fixed for it; mixing the two
  // new vectors would give a pair whose error was never measured.
  if (interpErr1 > interpErr2) {
    interpErr = interpErr2;
    newFY = cfy;
    newFX = cfx;
    newBY = *bmy;
    newBX = *bmx;
  } else {
    interpErr = interpErr1;
    newFY = *fmy;
    newFX = *fmx;
    newBY = cry;
    newBX = crx;
  }
  int mode = BModeChoice(forwardErr, backErr, interpErr);
  // For a single-direction mode the vectors from that direction's own search must stay, so the
  // pair is stored only when interpolation wins.
  if (mode == MOTION_INTERPOLATE) {
    *fmy = newFY;
    *fmx = newFX;
    *bmy = newBY;
    *bmx = newBX;
  }
  return mode;
}

// Tries every forward vector in range and runs a complete backward search for each. A range of 20
// at half-pixel steps gives up to 40 x 40 = 1600 such searches, fewer near the plane's edges.
int BMotionSearchExhaust(LumMacroblock currentBlock, EncoderFrame* prev, EncoderFrame* next,
                         int by, int bx, int* fmy, int* fmx, int* bmy, int* bmx) {
  int forwardErr, backErr;
  BMotionSearchNoInterp(currentBlock, prev, next, by, bx, fmy, fmx, &forwardErr, bmy, bmx,
                        &backErr, 0);
  int best, mode;
  // The better single direction sets the error to beat, forward on a tie. Interpolation has to be
  // strictly better here, unlike in BModeChoice, where a tie is enough.
  if (forwardErr > backErr) {
    best = backErr;
    mode = MOTION_BACKWARD;
  } else {
    best = forwardErr;
    mode = MOTION_FORWARD;
  }
  int step = pixelFullSearch ? 2 : 1;
  Bounds b = boundsOf(by, bx, pixelFullSearch != 0);
  b.rightMY = minInt(b.rightMY, searchRangeB);
  b.rightMX = minInt(b.rightMX, searchRangeB);
  LumMacroblock forePred;
  for (int my = -searchRangeB; my < b.rightMY; my += step) {
    if (my < b.leftMY) continue;
    for (int mx = -searchRangeB; mx < b.rightMX; mx += step) {
      if (mx < b.leftMX) continue;
      ComputeBMotionLumBlock(prev, next, by, bx, MOTION_FORWARD, my, mx, 0, 0, forePred);
      // The backward search starts from the same displacement as the forward vector, on copies
      // because it may replace them.
      int cy = my, cx = mx;
      int e = FindBestMatch(forePred, currentBlock, next, by, bx, &cy, &cx, best, searchRangeB);
      if (e < best) {
        *fmy = my;
        *fmx = mx;
        *bmy = cy;
        *bmx = cx;
        best = e;
        mode = MOTION_INTERPOLATE;
      }
    }
  }
  return mode;
}

// Finds the vector whose prediction, averaged with the fixed one in block, comes closest to
// currentBlock. The frame named prev is whichever one is searched; callers pass the next frame
// when the forward prediction is fixed. On entry (my, mx) is a starting vector, on return the
// chosen one.
int FindBestMatch(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev, int by,
                  int bx, int* my, int* mx, int bestSoFar, int searchRange) {
  SadBytesScope packedSoFar(block);
  switch (psearchAlg) {
    case PSEARCH_SUBSAMPLE:
      return FindBestMatchSubSample(block, currentBlock, prev, by, bx, my, mx, bestSoFar,
                                    searchRange);
    case PSEARCH_EXHAUSTIVE:
      return FindBestMatchExhaust(block, currentBlock, prev, by, bx, my, mx, bestSoFar,
                                  searchRange);
    case PSEARCH_LOGARITHMIC:
      return FindBestMatchLogarithmic(block, currentBlock, prev, by, bx, my, mx, bestSoFar,
                                      searchRange);
    case PSEARCH_TWOLEVEL:
      return FindBestMatchTwoLevel(block, currentBlock, prev, by, bx, my, mx, bestSoFar,
                                   searchRange);
    default:
      fprintf(stderr, "ERROR:  Illegal P-search alg %d\n", psearchAlg);
      EncoderAbort(1);
  }
}

int FindBestMatchExhaust(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                         int by, int bx, int* my, int* mx, int bestSoFar, int searchRange) {
  int step = pixelFullSearch ? 2 : 1;
  Bounds b = boundsOf(by, bx, pixelFullSearch != 0);
  MatchSearch s{block, currentBlock, prev, by, bx, bestSoFar, 0, 0};
  // Trying the starting vector first lets it win ties and lowers the limit for the rings. It is
  // checked against the plane's edges but not against searchRange.
  if (inside(b, *my, *mx)) s.tryVector(*my, *mx);
  s.rings(b, step, searchRange);
  return matchResult(s, bestSoFar, my, mx);
}

int FindBestMatchSubSample(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                           int by, int bx, int* my, int* mx, int bestSoFar, int searchRange) {
  // No subsampling takes place with a fixed prediction: this method gives the same result as the
  // exhaustive one.
  return FindBestMatchExhaust(block, currentBlock, prev, by, bx, my, mx, bestSoFar, searchRange);
}

// Tests a 3x3 grid of vectors, moves the centre to the best and repeats with about half the
// spacing. Range 15 in half pixels gives spacings 8, 4, 2, 1; range 20 in whole pixels gives 10,
// 6, 4, 2, rounded up to even so that vectors stay on whole pixels. The result can exceed
// bestSoFar, so callers must compare it themselves.
int FindBestMatchLogarithmic(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                             int by, int bx, int* my, int* mx, int bestSoFar, int searchRange) {
  bool whole = pixelFullSearch != 0;
  int step = whole ? 2 : 1;
  Bounds b = boundsOf(by, bx, whole);
  int spacing = (searchRange + 1) / 2;
  if (whole && (spacing & 1)) spacing++;
  MatchSearch s{block, currentBlock, prev, by, bx, INT_MAX, 0, 0};
  int cy = 0, cx = 0;
  bool centreTried = false;
  while (spacing >= step) {
    // The + 1 makes the exclusive limit admit the candidate at centre + spacing.
    int maxY = minInt(b.rightMY, cy + spacing + 1), maxX = minInt(b.rightMX, cx + spacing + 1);
    // The pass's candidates (at most nine), summed as a set in the order
    // they are tried.
    SadCandidate set[9];
    int setY[9], setX[9], n = 0;
    for (int y = cy - spacing; y < maxY; y += spacing) {
      if (y < b.leftMY) continue;
      for (int x = cx - spacing; x < maxX; x += spacing) {
        if (x < b.leftMX) continue;
        // After the first pass the centre's error is the best so far: tried
        // again it would come out equal, which changes nothing.
        if (centreTried && y == cy && x == cx) continue;
        set[n] = s.at(y, x);
        setY[n] = y;
        setX[n++] = x;
      }
    }
    int k = n > 0 ? AveragedSadSet(currentBlock, block, set, n, s.best) : -1;
    if (k >= 0) {
      s.bestMY = setY[k];
      s.bestMX = setX[k];
    }
    cy = s.bestMY;
    cx = s.bestMX;
    centreTried = s.best != INT_MAX;
    if (whole) {
      // The smallest spacing has to be ended explicitly: 2 would halve to 1 and be rounded up to 2
      // again, and in the other branch 1 would halve to 1, so the loop would not finish.
      spacing = spacing == 2 ? 0 : (spacing + 1) / 2;
      if (spacing & 1) spacing++;
    } else {
      spacing = spacing == 1 ? 0 : (spacing + 1) / 2;
    }
  }
  int centreErr = s.best;
  int startErr = INT_MAX;
  if (inside(b, *my, *mx))
    startErr = LumAddMotionError(currentBlock, block, prev, by, bx, *my, *mx, centreErr);
  // The bound plays no part here: the result is the error of the vector
  // returned, the starting one unless the search found a strictly better one.
  if (centreErr < startErr) {
    *my = cy;
    *mx = cx;
    return centreErr;
  }
  return startErr;
}

// Searches whole-pixel vectors first, then the eight half-pixel neighbours of the best.
int FindBestMatchTwoLevel(LumMacroblock block, LumMacroblock currentBlock, EncoderFrame* prev,
                          int by, int bx, int* my, int* mx, int bestSoFar, int searchRange) {
  Bounds half = boundsOf(by, bx, false);
  Bounds whole = boundsOf(by, bx, true);
  // The starting vector brought to whole pixels toward zero.
  int sy = *my, sx = *mx;
  // An odd component loses its half pixel: 3 becomes 2 and -3 becomes -2.
  if (sy & 1) sy += sy > 0 ? -1 : 1;
  if (sx & 1) sx += sx > 0 ? -1 : 1;
  // The rounded start is preset as the best vector, so the half-pixel step has a centre even if no
  // whole-pixel vector beats bestSoFar.
  MatchSearch s{block, currentBlock, prev, by, bx, bestSoFar, sy, sx};
  if (inside(half, sy, sx)) s.tryVector(sy, sx);
  s.rings(whole, 2, searchRange);
  // The centre is copied because tryVector moves bestMY and bestMX while its neighbours are being
  // tried.
  int cy = s.bestMY, cx = s.bestMX;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      if (dy == 0 && dx == 0) continue;
      // The tighter half-pixel limits matter here: in a 240-row plane, 448 + 1 = 449 from row 0
      // would need a sample row below the last one.
      if (inside(half, cy + dy, cx + dx)) s.tryVector(cy + dy, cx + dx);
    }
  return matchResult(s, bestSoFar, my, mx);
}
