#include "video/sources/psearch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "video/sources/abort.h"
#include "video/sources/blocksums.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/sad.h"
#include "video/sources/tune.h"

int psearchAlg = PSEARCH_SUBSAMPLE;
int bsearchAlg = BSEARCH_EXHAUSTIVE;
int pixelFullSearch = 0;
int searchRangeP = 0;
int searchRangeB = 0;
int computeMVHist = 0;

namespace {

constexpr int32_t NO_ERROR_YET = 2147483647;

std::vector<int32_t> pmvHistogram, bfmvHistogram, bbmvHistogram;

int stepSize() { return pixelFullSearch ? 2 : 1; }

// The reference frames of the open scope, and the sums made for frames on
// first need. Sums stay made from picture to picture while their frame keeps
// the samples they were made from: while its half-pixel planes stand (a
// frame's samples change only with a new picture, whose half-pixel planes are
// computed again, which forgets the sums). Sums of a frame without them serve
// only the scope that made them.
EncoderFrame* scopeFrames[2];
unsigned scopeNumber = 0, scopesOpened = 0;
struct MadeSums {
  EncoderFrame* frame = nullptr;
  unsigned scope = 0;     // the scope that made them
  unsigned lastUse = 0;   // for choosing the sums to make again
  BlockSums sums;
};
MadeSums madeSums[3];
unsigned useClock = 0;

bool inScope(const EncoderFrame* frame) {
  return frame && (frame == scopeFrames[0] || frame == scopeFrames[1]);
}

// The sums of the frame's reference plane when the open scope names it: made
// now when `make` and not yet made, else null.
const BlockSums* sumsOf(EncoderFrame* frame, bool make) {
  if (!inScope(frame)) return nullptr;
  for (MadeSums& m : madeSums)
    if (m.frame == frame && (m.scope == scopeNumber || frame->halfComputed)) {
      m.lastUse = ++useClock;
      return &m.sums;
    }
  if (!make) return nullptr;
  MadeSums* slot = &madeSums[0];
  for (MadeSums& m : madeSums)
    if (m.lastUse < slot->lastUse) slot = &m;
  slot->frame = frame;
  slot->scope = scopeNumber;
  slot->lastUse = ++useClock;
  slot->sums.Compute(frame->refY, Fsize_x, Fsize_y);
  return &slot->sums;
}

bool inside(int my, int mx, int leftMY, int leftMX, int rightMY, int rightMX) {
  return my >= leftMY && my < rightMY && mx >= leftMX && mx < rightMX;
}

// The errors of candidate vectors for one macroblock. With the plain sum (the
// usual measure) a candidate's sum is taken straight from the stored plane its
// vector reads, the reference or one of its half-sample planes, at the rows and
// column the error function would find for it (odd components read between
// samples, the whole part rounded down), without that function's dispatch: the
// same sum. The planes are placed at the macroblock once a search.
//
// Whole-sample candidates may be passed over by the bounds of the reference's
// block sums (when a scope holds them): a candidate whose bound is above the
// error to beat would sum to more than it, and its bound says as much to a
// caller that only compares it.
class Candidates {
 public:
  Candidates(LumMacroblock cur, EncoderFrame* prev, int by, int bx, bool makeSums = false)
      : cur_(cur), prev_(prev), by_(by), bx_(bx), plain_(SearchCompareMode == DEFAULT_SEARCH) {
    uint8_t** planes[4] = {prev->refY, prev->halfX, prev->halfY, prev->halfBoth};
    for (int k = 0; k < 4; k++) plane_[k] = planes[k] ? planes[k] + 8 * by : nullptr;
    sums_ = plain_ ? sumsOf(prev, makeSums) : nullptr;
    if (sums_) {
      QuarterSums(cur, quarters_);
      const int32_t down[4] = {quarters_[0], quarters_[2], quarters_[1], quarters_[3]};
      for (int q = 0; q < 4; q++) downQuarters_[q] = down[q];
    }
  }
  int32_t error(int my, int mx, int32_t bound) const {
    if (!plain_) return LumMotionError(cur_, prev_, by_, bx_, my, mx, bound);
    if (sums_ && !(my & 1) && !(mx & 1)) {
      int32_t low = QuarterBound(*sums_, 8 * by_ + (my >> 1), column(mx), quarters_);
      if (low > bound) return low;
    }
    return MacroblockSad(cur_, planesAt(my)[mx & 1] + rowOf(my), column(mx),
                         bound);
  }
  // Whether candidates may be gathered and summed as a set (MacroblockSadSet):
  // with the plain sum.
  bool setsOf() const { return plain_; }
  SadCandidate at(int my, int mx) const {
    return {planesAt(my)[mx & 1] + rowOf(my), column(mx)};
  }
  // The two planes a vertical component my reads, [mx odd] (a plane the search
  // has no use for is null), and the rows it starts at in them.
  uint8_t** const* planesAt(int my) const { return &plane_[(my & 1) << 1]; }
  static int rowOf(int my) { return my >> 1; }
  int column(int mx) const { return 8 * bx_ + (mx >> 1); }
  int trySet(const SadCandidate* set, int count, int32_t& best) const {
    return MacroblockSadSet(cur_, set, count, best);
  }
  // Whether runs of candidates moving by `step` read one plane each and may be
  // summed as a run: with the plain sum and an even step.
  bool runsOf(int step) const { return plain_ && step % 2 == 0; }
  // `count` candidates from (my, mx), each (dy, dx) (both even) after the one
  // before, tried in turn against `best` (see MacroblockSadRun).
  int run(int my, int mx, int dy, int dx, int count, int32_t& best) const {
    bool unitSteps = (dy == 0 && dx == 2) || (dy == 2 && dx == 0);
    if (sums_ && unitSteps && !(my & 1) && !(mx & 1))
      return boundedRun(8 * by_ + (my >> 1), column(mx), dy / 2, dx / 2, count, best);
    return MacroblockSadRun(cur_, planesAt(my)[mx & 1] + rowOf(my), column(mx),
                            dy / 2, dx / 2, count, best);
  }

 private:
  // A run of whole-sample candidates from plane row `row` (counted from the
  // top of the picture) and column `col`: eight at a time, only those whose
  // bounds are below the best as it stood before the eight are summed.
  int boundedRun(int row, int col, int rowStep, int colStep, int count, int32_t& best) const {
    uint8_t** plane = prev_->refY;
    int found = -1;
    for (int first = 0; first < count; first += 8) {
      int n = count - first < 8 ? count - first : 8;
      // Along a row the sums are read by rows; down a column by columns,
      // where the quarters come top left, bottom left, top right, bottom right.
      unsigned open = rowStep == 0
                          ? QuarterBoundsBelow(sums_->Across(), row, col + first * colStep, n, quarters_, best)
                          : QuarterBoundsBelow(sums_->Down(), col, row + first * rowStep, n, downQuarters_, best);
      for (; open; open &= open - 1) {
        int i = first + __builtin_ctz(open);
        int32_t e = MacroblockSad(cur_, plane + row + i * rowStep, col + i * colStep, best);
        if (e < best) {
          best = e;
          found = i;
        }
      }
    }
    return found;
  }

  int32_t (*cur_)[16];
  EncoderFrame* prev_;
  int by_, bx_;
  bool plain_;
  // Indexed by 2 x (my odd) + (mx odd).
  uint8_t** plane_[4];
  const BlockSums* sums_;
  int32_t quarters_[4], downQuarters_[4];
};

// Square rings around the zero vector at distances step, 2 x step, .. range,
// each candidate tried against the best so far. The candidates of a ring's
// rows and columns are runs along one direction; skipped candidates (beyond
// the left or upper bound) are those at the start of a run.
void rings(const Candidates& candidates, int step, int range, int leftMY, int leftMX, int rightMY,
           int rightMX, int32_t& best, int& bestY, int& bestX) {
  auto tryRun = [&](int my, int mx, int dy, int dx, int count) {
    if (candidates.runsOf(step)) {
      int k = count > 0 ? candidates.run(my, mx, dy, dx, count, best) : -1;
      if (k >= 0) {
        bestY = my + k * dy;
        bestX = mx + k * dx;
      }
      return;
    }
    for (int i = 0; i < count; i++) {
      int32_t e = candidates.error(my + i * dy, mx + i * dx, best);
      if (e < best) {
        best = e;
        bestY = my + i * dy;
        bestX = mx + i * dx;
      }
    }
  };
  // The first value from `from` by `step` that is not below `low`, and how
  // many there are from it while below `end`.
  auto span = [step](int from, int low, int end, int& first) {
    first = from;
    if (first < low) first += (low - first + step - 1) / step * step;
    return first < end ? (end - first + step - 1) / step : 0;
  };
  for (int distance = step; distance <= range; distance += step) {
    int ty = rightMY < distance ? rightMY : distance;
    int tx = rightMX < distance ? rightMX : distance;
    int rowStep = ty + distance - step > step ? ty + distance - step : step;
    for (int my = -distance; my < ty; my += rowStep) {
      if (my < leftMY) continue;
      int mx, count = span(-distance, leftMX, tx, mx);
      tryRun(my, mx, 0, step, count);
    }
    int colStep = tx + distance - step > step ? tx + distance - step : step;
    for (int mx = -distance; mx < tx; mx += colStep) {
      if (mx < leftMX) continue;
      int my, count = span(-distance + step, leftMY, ty - step, my);
      tryRun(my, mx, step, 0, count);
    }
  }
}

}  // namespace

void ComputeBounds(int by, int bx, bool wholePixelStep, int* leftMY, int* leftMX, int* rightMY,
                   int* rightMX) {
  *leftMY = -16 * by;
  *leftMX = -16 * bx;
  *rightMY = 2 * (Fsize_y - 8 * by - 16 + 1) - 1;
  *rightMX = 2 * (Fsize_x - 8 * bx - 16 + 1) - 1;
  if (wholePixelStep) {
    (*rightMY)++;
    (*rightMX)++;
  }
}

void ClampVector(int by, int bx, int fCode, int* my, int* mx) {
  int leftMY, leftMX, rightMY, rightMX;
  ComputeBounds(by, bx, false, &leftMY, &leftMX, &rightMY, &rightMX);
  int unit = pixelFullSearch ? 2 : 1;
  int m = 16 << (fCode - 1);
  int lo = -m * unit, hi = (m - 1) * unit;
  auto clamp = [](int v, int low, int high) { return v < low ? low : v > high ? high : v; };
  // Both intervals hold the zero vector, so the result lies in both.
  *my = clamp(clamp(*my, leftMY, rightMY - 1), lo, hi);
  *mx = clamp(clamp(*mx, leftMX, rightMX - 1), lo, hi);
  if (pixelFullSearch) {
    // Whole-pixel vectors stay even (moved toward zero).
    *my -= *my % 2;
    *mx -= *mx % 2;
  }
}

int32_t PSubSampleSearch(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int* motionY,
                         int* motionX, int searchRange) {
  const Candidates candidates(cur, prev, by, bx);
  int leftMY, leftMX, rightMY, rightMX;
  ComputeBounds(by, bx, pixelFullSearch != 0, &leftMY, &leftMX, &rightMY, &rightMX);
  if (rightMY > searchRange) rightMY = searchRange;
  if (rightMX > searchRange) rightMX = searchRange;
  int step = stepSize();
  typedef int32_t (*ErrorFn)(LumMacroblock, EncoderFrame*, int, int, int, int, int32_t);
  const ErrorFn fn[4] = {LumMotionErrorA, LumMotionErrorB, LumMotionErrorC, LumMotionErrorD};
  const int firstY[4] = {-searchRange, step - searchRange, step - searchRange, -searchRange};
  const int firstX[4] = {-searchRange, -searchRange, step - searchRange, step - searchRange};
  int32_t passBest[4];
  int passY[4], passX[4];
  for (int p = 0; p < 4; p++) {
    passBest[p] = NO_ERROR_YET;
    passY[p] = passX[p] = 0;
    for (int my = firstY[p]; my < rightMY; my += 2 * step) {
      if (my < leftMY) continue;
      for (int mx = firstX[p]; mx < rightMX; mx += 2 * step) {
        if (mx < leftMX) continue;
        int32_t e = fn[p](cur, prev, by, bx, my, mx, passBest[p]);
        if (e < passBest[p]) {
          passBest[p] = e;
          passY[p] = my;
          passX[p] = mx;
        }
      }
    }
  }
  int32_t best = NO_ERROR_YET;
  if (inside(*motionY, *motionX, leftMY, leftMX, rightMY, rightMX))
    best = candidates.error(*motionY, *motionX, NO_ERROR_YET);
  for (int p = 0; p < 4; p++) {
    int32_t e = candidates.error(passY[p], passX[p], best);
    if (e < best) {
      best = e;
      *motionY = passY[p];
      *motionX = passX[p];
    }
  }
  return best;
}

int32_t PLocalSearch(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int* motionY,
                     int* motionX, int32_t bestSoFar, int searchRange) {
  const Candidates candidates(cur, prev, by, bx, true);
  int leftMY, leftMX, rightMY, rightMX;
  ComputeBounds(by, bx, pixelFullSearch != 0, &leftMY, &leftMX, &rightMY, &rightMX);
  int32_t best;
  int bestY = *motionY, bestX = *motionX;
  if (inside(bestY, bestX, leftMY, leftMX, rightMY, rightMX)) {
    int32_t e = candidates.error(bestY, bestX, bestSoFar);
    best = e < bestSoFar ? e : bestSoFar;
  } else {
    bestY = bestX = 0;
    best = bestSoFar;
  }
  rings(candidates, stepSize(), searchRange, leftMY, leftMX, rightMY, rightMX, best, bestY, bestX);
  *motionY = bestY;
  *motionX = bestX;
  return best;
}

int32_t PLogarithmicSearch(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int* motionY,
                           int* motionX, int searchRange) {
  const Candidates candidates(cur, prev, by, bx);
  int leftMY, leftMX, rightMY, rightMX;
  ComputeBounds(by, bx, pixelFullSearch != 0, &leftMY, &leftMX, &rightMY, &rightMX);
  int step = stepSize();
  int spacing = (searchRange + 1) / 2;
  if (pixelFullSearch && spacing % 2) spacing--;
  int32_t best = NO_ERROR_YET;
  int centreY = 0, centreX = 0;
  bool centreTried = false;
  while (spacing >= step && spacing > 0) {
    int maxY = centreY + spacing + 1 < rightMY ? centreY + spacing + 1 : rightMY;
    int maxX = centreX + spacing + 1 < rightMX ? centreX + spacing + 1 : rightMX;
    int newY = centreY, newX = centreX;
    if (candidates.setsOf()) {
      // The pass's candidates (at most nine) in the order they are tried: its
      // columns (at most three) worked out once, then row by row.
      int colX[3], colOf[3], colOdd[3], cols = 0;
      for (int mx = centreX - spacing; mx < maxX; mx += spacing) {
        if (mx < leftMX) continue;
        colX[cols] = mx;
        colOf[cols] = candidates.column(mx);
        colOdd[cols++] = mx & 1;
      }
      SadCandidate set[9];
      int setY[9], setX[9], n = 0;
      for (int my = centreY - spacing; my < maxY; my += spacing) {
        if (my < leftMY) continue;
        uint8_t** const* planes = candidates.planesAt(my);
        int row = Candidates::rowOf(my);
        // After the first pass the centre's error is the best so far: tried
        // again it would come out equal, which changes nothing.
        bool centreRow = centreTried && my == centreY;
        for (int j = 0; j < cols; j++) {
          if (centreRow && colX[j] == centreX) continue;
          set[n] = {planes[colOdd[j]] + row, colOf[j]};
          setY[n] = my;
          setX[n++] = colX[j];
        }
      }
      int k = n > 0 ? candidates.trySet(set, n, best) : -1;
      if (k >= 0) {
        newY = setY[k];
        newX = setX[k];
      }
    } else {
      for (int my = centreY - spacing; my < maxY; my += spacing) {
        if (my < leftMY) continue;
        for (int mx = centreX - spacing; mx < maxX; mx += spacing) {
          if (mx < leftMX) continue;
          if (centreTried && my == centreY && mx == centreX) continue;
          int32_t e = candidates.error(my, mx, best);
          if (e < best) {
            best = e;
            newY = my;
            newX = mx;
          }
        }
      }
    }
    centreY = newY;
    centreX = newX;
    centreTried = best != NO_ERROR_YET;
    if (pixelFullSearch) {
      if (spacing == 2) {
        spacing = 0;
      } else {
        spacing = (spacing + 1) / 2;
        if (spacing % 2) spacing--;
      }
    } else {
      spacing = spacing == 1 ? 0 : (spacing + 1) / 2;
    }
  }
  int32_t s = NO_ERROR_YET;
  if (inside(*motionY, *motionX, leftMY, leftMX, rightMY, rightMX))
    s = candidates.error(*motionY, *motionX, best);
  if (best < s) {
    *motionY = centreY;
    *motionX = centreX;
    return best;
  }
  return s;
}

int32_t PTwoLevelSearch(LumMacroblock cur, EncoderFrame* prev, int by, int bx, int* motionY,
                        int* motionX, int32_t bestSoFar, int searchRange) {
  const Candidates candidates(cur, prev, by, bx, true);
  int leftMY, leftMX, rightMY, rightMX;
  ComputeBounds(by, bx, false, &leftMY, &leftMX, &rightMY, &rightMX);
  int y = *motionY, x = *motionX;
  if (y % 2) y += y > 0 ? -1 : 1;
  if (x % 2) x += x > 0 ? -1 : 1;
  int32_t best;
  int bestY = y, bestX = x;
  if (inside(y, x, leftMY, leftMX, rightMY + 1, rightMX + 1)) {
    int32_t e = candidates.error(y, x, bestSoFar);
    best = e < bestSoFar ? e : bestSoFar;
  } else {
    bestY = bestX = 0;
    best = bestSoFar;
  }
  rings(candidates, 2, searchRange, leftMY, leftMX, rightMY + 1, rightMX + 1, best, bestY, bestX);
  int cy = bestY, cx = bestX;
  // The eight half-pixel neighbours, gathered and summed as a set with the
  // plain sum.
  SadCandidate set[8];
  int setY[8], setX[8], n = 0;
  for (int dy = -1; dy <= 1; dy++)
    for (int dx = -1; dx <= 1; dx++) {
      if (dy == 0 && dx == 0) continue;
      int my = cy + dy, mx = cx + dx;
      if (!inside(my, mx, leftMY, leftMX, rightMY, rightMX)) continue;
      if (candidates.setsOf()) {
        set[n] = candidates.at(my, mx);
        setY[n] = my;
        setX[n++] = mx;
        continue;
      }
      int32_t e = candidates.error(my, mx, best);
      if (e < best) {
        best = e;
        bestY = my;
        bestX = mx;
      }
    }
  int k = n > 0 ? candidates.trySet(set, n, best) : -1;
  if (k >= 0) {
    bestY = setY[k];
    bestX = setX[k];
  }
  *motionY = bestY;
  *motionX = bestX;
  return best;
}

SearchSumsScope::SearchSumsScope(EncoderFrame* first, EncoderFrame* second)
    : outer_{scopeFrames[0], scopeFrames[1]}, outerNumber_(scopeNumber) {
  scopeFrames[0] = first;
  scopeFrames[1] = second;
  scopeNumber = ++scopesOpened;
}

SearchSumsScope::~SearchSumsScope() {
  // An inner scope gives the outer one back its frames.
  scopeFrames[0] = outer_[0];
  scopeFrames[1] = outer_[1];
  scopeNumber = outerNumber_;
}

void ForgetSearchSums(const EncoderFrame* frame) {
  for (MadeSums& m : madeSums)
    if (m.frame == frame) m.frame = nullptr;
}

int PMotionSearch(LumMacroblock currentBlock, EncoderFrame* prev, int by, int bx, int* motionY,
                  int* motionX) {
  // A start left by another macroblock or forced from outside may lie beyond
  // what this one can take.
  ClampVector(by, bx, fCodeP, motionY, motionX);
  SadBytesScope packed(currentBlock);
  switch (psearchAlg) {
    case PSEARCH_SUBSAMPLE:
      PSubSampleSearch(currentBlock, prev, by, bx, motionY, motionX, searchRangeP);
      break;
    case PSEARCH_EXHAUSTIVE:
      PLocalSearch(currentBlock, prev, by, bx, motionY, motionX, NO_ERROR_YET, searchRangeP);
      break;
    case PSEARCH_LOGARITHMIC:
      PLogarithmicSearch(currentBlock, prev, by, bx, motionY, motionX, searchRangeP);
      break;
    case PSEARCH_TWOLEVEL:
      PTwoLevelSearch(currentBlock, prev, by, bx, motionY, motionX, NO_ERROR_YET, searchRangeP);
      break;
    default:
      fprintf(stderr, "ILLEGAL PSEARCH ALG:  %d\n", psearchAlg);
      EncoderAbort(1);
  }
  ClampVector(by, bx, fCodeP, motionY, motionX);
  return 1;
}

int SetPSearchAlg(const char* alg) {
  if (strcmp(alg, "EXHAUSTIVE") == 0)
    psearchAlg = PSEARCH_EXHAUSTIVE;
  else if (strcmp(alg, "SUBSAMPLE") == 0)
    psearchAlg = PSEARCH_SUBSAMPLE;
  else if (strcmp(alg, "LOGARITHMIC") == 0)
    psearchAlg = PSEARCH_LOGARITHMIC;
  else if (strcmp(alg, "TWOLEVEL") == 0)
    psearchAlg = PSEARCH_TWOLEVEL;
  else {
    fprintf(stderr, "ERROR:  Invalid psearch algorithm:  <%s>\n", alg);
    return 0;
  }
  return 1;
}

int SetBSearchAlg(const char* alg) {
  if (strcmp(alg, "SIMPLE") == 0)
    bsearchAlg = BSEARCH_SIMPLE;
  else if (strcmp(alg, "CROSS2") == 0)
    bsearchAlg = BSEARCH_CROSS2;
  else if (strcmp(alg, "EXHAUSTIVE") == 0)
    bsearchAlg = BSEARCH_EXHAUSTIVE;
  else {
    fprintf(stderr, "ERROR:  Illegal bsearch alg:  <%s>\n", alg);
    return 0;
  }
  return 1;
}

int SetPixelSearch(const char* searchType) {
  if (strcmp(searchType, "FULL") == 0 || strcmp(searchType, "WHOLE") == 0)
    pixelFullSearch = 1;
  else if (strcmp(searchType, "HALF") == 0)
    pixelFullSearch = 0;
  else {
    fprintf(stderr, "ERROR:  Invalid pixel search type:  <%s>\n", searchType);
    return 0;
  }
  return 1;
}

int SetSearchRange(int pixelsP, int pixelsB) {
  if (pixelsP < 0 || pixelsB < 0 || pixelsP > 1023 || pixelsB > 1023) {
    fprintf(stderr, "ERROR:  INVALID SEARCH RANGE!!!\n");
    return 0;
  }
  searchRangeP = 2 * pixelsP;
  searchRangeB = 2 * pixelsB;
  if (computeMVHist) {
    pmvHistogram.assign(static_cast<size_t>((2 * searchRangeP + 3) * (2 * searchRangeP + 3)), 0);
    bfmvHistogram.assign(static_cast<size_t>((2 * searchRangeB + 3) * (2 * searchRangeB + 3)), 0);
    bbmvHistogram = bfmvHistogram;
  }
  return 1;
}

int SetFCodes() {
  for (int range : {searchRangeP, searchRangeB}) {
    int r = pixelFullSearch ? range : 2 * range;
    if (r >= 2048) {
      fprintf(stderr, "ERROR:  INVALID SEARCH RANGE!!!\n");
      return 0;
    }
  }
  SetFCode();
  return 1;
}

const char* PSearchName() {
  switch (psearchAlg) {
    case PSEARCH_SUBSAMPLE: return "SUBSAMPLE";
    case PSEARCH_EXHAUSTIVE: return "EXHAUSTIVE";
    case PSEARCH_LOGARITHMIC: return "LOGARITHMIC";
    case PSEARCH_TWOLEVEL: return "TWOLEVEL";
    default: return "?";
  }
}

const char* BSearchName() {
  switch (bsearchAlg) {
    case BSEARCH_SIMPLE: return "SIMPLE";
    case BSEARCH_CROSS2: return "CROSS2";
    case BSEARCH_EXHAUSTIVE: return "EXHAUSTIVE";
    default: return "?";
  }
}

void MotionSearchPreComputation(EncoderFrame*) {}

namespace {

void showHistogram(FILE* f, const std::vector<int32_t>& h, int range) {
  int n = 2 * range + 3;
  if (h.size() != static_cast<size_t>(n * n)) return;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) fprintf(f, "%3d ", h[static_cast<size_t>(i * n + j)]);
    fprintf(f, "\n");
  }
  fprintf(f, "\n");
}

}  // namespace

void CountPMotionVector(int my, int mx) {
  if (!computeMVHist) return;
  int n = 2 * searchRangeP + 3;
  int x = mx + searchRangeP + 1, y = my + searchRangeP + 1;
  // Vectors outside the table (a forced vector beyond the range) are not counted.
  if (x < 0 || x >= n || y < 0 || y >= n || pmvHistogram.size() != static_cast<size_t>(n * n)) return;
  pmvHistogram[static_cast<size_t>(x * n + y)]++;
}

void ShowPMVHistogram(FILE* fpointer) { showHistogram(fpointer, pmvHistogram, searchRangeP); }
void ShowBFMVHistogram(FILE* fpointer) {
  fprintf(fpointer, "B-frame Forwards:\n");
  showHistogram(fpointer, bfmvHistogram, searchRangeB);
}
void ShowBBMVHistogram(FILE* fpointer) {
  fprintf(fpointer, "B-frame Backwards:\n");
  showHistogram(fpointer, bbmvHistogram, searchRangeB);
}

void ResetSearchSettings() {
  psearchAlg = PSEARCH_SUBSAMPLE;
  bsearchAlg = BSEARCH_EXHAUSTIVE;
  pixelFullSearch = 0;
  searchRangeP = searchRangeB = 0;
  pmvHistogram.clear();
  bfmvHistogram.clear();
  bbmvHistogram.clear();
}
