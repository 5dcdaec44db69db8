#include "model/fill_coverage.h"

#include "core/thread_state.h"
#include "model/bsp_subset.h"
#include "model/cover_culling.h"
#include "model/projection.h"
#include "model/scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// GL's grid of vertex positions: 1/256 pixel. Pixel centres fall on the
// half pixel, 128 steps into the pixel.
constexpr int64_t kGrid = 256;
constexpr int64_t kHalf = kGrid / 2;

// A coordinate on the grid, rounded as GL rounds a point off it.
int64_t onGrid(double v) { return static_cast<int64_t>(std::nearbyint(v * kGrid)); }

// Quotient rounded towards minus infinity (b > 0).
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// One edge of a triangle, running from (x0, y0) by (dx, dy) with the
// triangle to its left: a pixel centre (x, y) lies inside it when
// dx (y - y0) - dy (x - x0) > 0, or == 0 on a left edge (running down) or a
// level bottom edge (running right). With x = kGrid c + kHalf, and in whole
// numbers, that is a c + b > 0, b growing by `step` a row.
//
// An edge running up (a < 0) bounds the last column of each row, one
// running down (a > 0) the first, and a level one (a = 0) takes a row whole
// or not at all. The bound of c is a quotient by |a| that changes by the
// same amount every row: it is kept as a whole quotient and a remainder,
// divided once a triangle and stepped a row after without dividing.
struct Bound {
  int64_t q = 0, r = 0, d = 1;  // the bound floor(num / d), num = q d + r
  int64_t qStep = 0, rStep = 0;  // num's move a row, as q and r (0 <= rStep < d)

  // On to the next row, without a branch: the remainder's carry is as
  // likely as not on a sloping edge.
  void next() {
    q += qStep;
    r += rStep;
    const int64_t carry = r >= d ? 1 : 0;
    q += carry;
    r -= carry * d;
  }
  // On by `rows` rows at once.
  void skip(int64_t rows) {
    q += rows * qStep;
    r += rows * rStep;
    const int64_t carry = r / d;
    q += carry;
    r -= carry * d;
  }
};

// A triangle's edges sorted by what they bound: at most two first-column
// bounds and two last-column bounds (the rows' a sum to nothing, so not
// all three run one way) and at most one level edge; unused places hold
// bounds that bound nothing. The columns of a row are then those of the
// square in [max(first q) + 1, min(last q)], none where the level edge's
// b <= 0.
struct TriangleEdges {
  Bound first[2], last[2];
  int64_t levelB = 1, levelStep = 0;  // a level edge's step is never 0
  int firsts = 0, lasts = 0;          // the bounds of each side it has

  TriangleEdges(const int64_t x[3], const int64_t y[3], int64_t firstCentre, int n) {
    first[0].q = first[1].q = -1;
    last[0].q = last[1].q = n - 1;
    for (int e = 0; e < 3; ++e) {
      const int f = e == 2 ? 0 : e + 1;
      add(x[e], y[e], x[f] - x[e], y[f] - y[e], firstCentre);
    }
  }

  void add(int64_t x0, int64_t y0, int64_t dx, int64_t dy, int64_t firstCentre) {
    const bool onEdgeInside = dy < 0 || (dy == 0 && dx > 0);
    const int64_t a = -dy * kGrid;
    // On the edge counts as just inside: a c + b >= 0 is a c + b + 1 > 0.
    const int64_t b = dx * (firstCentre - y0) - dy * (kHalf - x0) + (onEdgeInside ? 1 : 0);
    const int64_t step = dx * kGrid;
    if (a == 0) {
      levelB = b;
      levelStep = step;
      return;
    }
    // a > 0: c > -b / a, the first column floor(-b / a) + 1; a < 0, with
    // d = -a: c < b / d, the last column floor((b - 1) / d). Both are
    // floor(num / d) of a num that moves by -step (a > 0) or step a row.
    Bound& bound = a > 0 ? first[firsts++] : last[lasts++];
    bound.d = a > 0 ? a : -a;
    const int64_t num = a > 0 ? -b : b - 1;
    bound.q = floorDiv(num, bound.d);
    bound.r = num - bound.q * bound.d;
    const int64_t move = a > 0 ? -step : step;
    bound.qStep = floorDiv(move, bound.d);
    bound.rStep = move - bound.qStep * bound.d;
  }

  void next() {
    first[0].next();
    first[1].next();
    last[0].next();
    last[1].next();
    levelB += levelStep;
  }
  void skip(int64_t rows) {
    first[0].skip(rows);
    first[1].skip(rows);
    last[0].skip(rows);
    last[1].skip(rows);
    levelB += rows * levelStep;
  }
};

// Whether the `count` bytes from p are all 255, eight at a time.
bool allCovered(const unsigned char* p, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word != ~uint64_t(0)) return false;
  }
  for (; i < count; ++i)
    if (p[i] != 255) return false;
  return true;
}

// The rows from `row` to `last` of a triangle of `firsts` first-column
// bounds, `lasts` last-column ones and a level edge or none: the columns of
// each as TriangleEdges gives them, only the bounds it has stepped.
template <int firsts, int lasts, bool level, typename Span>
void coverRows(TriangleEdges& edges, int64_t row, int64_t last, int n, Span span) {
  for (;; ++row) {
    int64_t lo = edges.first[0].q, hi = edges.last[0].q;
    if (firsts == 2) lo = std::max(lo, edges.first[1].q);
    if (lasts == 2) hi = std::min(hi, edges.last[1].q);
    lo = std::max<int64_t>(lo + 1, 0);
    hi = std::min<int64_t>(hi, n - 1);
    if (lo <= hi && (!level || edges.levelB > 0)) span(row, lo, hi);
    if (row >= last) return;
    edges.first[0].next();
    if (firsts == 2) edges.first[1].next();
    edges.last[0].next();
    if (lasts == 2) edges.last[1].next();
    if (level) edges.levelB += edges.levelStep;
  }
}

// A triangle of points on the grid (square pixels x kGrid, origin at the
// square's bottom left): span(row, first column, last column) for each row
// of pixels it covers.
// With `nextRow`, only the rows it lists: nextRow[r] is the first row at
// or after r to cover (n for none), for r from 0 to n.
// With `taken` (n x n bytes), nothing when every pixel whose centre lies in
// the triangle's box is 255 there: a caller whose spans change nothing on
// such pixels (a mask set to 255, a painting of free pixels only) is spared
// the triangle's rows. Most triangles of a view fall on pixels nearer
// faces took.
template <typename Span>
void coverOnGrid(int64_t x[3], int64_t y[3], int n, const int* nextRow, Span span,
                 const unsigned char* taken = nullptr) {
  const int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return;  // GL fills no pixel of a flat triangle
  if (area < 0) {
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
  }
  const int64_t yLow = std::min({y[0], y[1], y[2]}), yHigh = std::max({y[0], y[1], y[2]});
  // The rows whose centres lie within the triangle's height.
  const int64_t first = std::max<int64_t>(0, floorDiv(yLow - kHalf + kGrid - 1, kGrid));
  int64_t last = std::min<int64_t>(n - 1, floorDiv(yHigh - kHalf, kGrid));
  if (first > last) return;
  // The first row to cover: with `taken`, past the rows whose pixels within
  // the triangle's width are all taken, and the last before such rows on
  // top (nothing changes there).
  int64_t row = first;
  if (taken) {
    // The columns whose centres lie within the triangle's width.
    const int64_t xLow = std::min({x[0], x[1], x[2]}), xHigh = std::max({x[0], x[1], x[2]});
    const int64_t left = std::max<int64_t>(0, floorDiv(xLow - kHalf + kGrid - 1, kGrid));
    const int64_t right = std::min<int64_t>(n - 1, floorDiv(xHigh - kHalf, kGrid));
    if (left > right) return;
    const int width = static_cast<int>(right - left + 1);
    while (row <= last && allCovered(taken + row * n + left, width)) ++row;
    if (row > last) return;
    while (last > row && allCovered(taken + last * n + left, width)) --last;
  }
  TriangleEdges edges(x, y, kGrid * first + kHalf, n);
  if (nextRow) row = nextRow[row];
  if (row > last) return;
  if (row > first) edges.skip(row - first);
  if (!nextRow) {
    // Every row: only the edges the triangle has are stepped.
    if (edges.levelStep != 0)
      coverRows<1, 1, true>(edges, row, last, n, span);
    else if (edges.firsts == 2)
      coverRows<2, 1, false>(edges, row, last, n, span);
    else
      coverRows<1, 2, false>(edges, row, last, n, span);
    return;
  }
  for (;;) {
    const int64_t lo = std::max<int64_t>(std::max(edges.first[0].q, edges.first[1].q) + 1, 0);
    const int64_t hi = std::min<int64_t>(std::min(edges.last[0].q, edges.last[1].q), n - 1);
    if (lo <= hi && edges.levelB > 0) span(row, lo, hi);
    const int64_t after = nextRow ? nextRow[row + 1] : row + 1;
    if (after > last) return;
    if (after == row + 1)
      edges.next();
    else
      edges.skip(after - row);
    row = after;
  }
}

// A triangle's points put on the grid, the square's bottom left as origin.
template <typename Span>
void coverTriangle(const float* a, const float* b, const float* c, float ray, const int* nextRow, Span span,
                   const unsigned char* taken = nullptr) {
  const int n = static_cast<int>(2 * ray);
  const int64_t centre = onGrid(ray);
  int64_t x[3] = {onGrid(a[0]) + centre, onGrid(b[0]) + centre, onGrid(c[0]) + centre};
  int64_t y[3] = {onGrid(a[1]) + centre, onGrid(b[1]) + centre, onGrid(c[1]) + centre};
  coverOnGrid(x, y, n, nextRow, span, taken);
}

// The fills' triangles from index `from` on into the mask, on the rows of
// nextRow or all.
void coverFills(const ComputedFills& fills, float ray, const int* nextRow, unsigned char* mask, size_t from = 0) {
  const float* xy = fills.xy.data();
  const size_t points = fills.xy.size() / 2;
  const unsigned int* t = fills.triangles.data();
  const int n = static_cast<int>(2 * ray);
  auto fill = [mask, n](int64_t row, int64_t lo, int64_t hi) {
    std::memset(mask + row * n + lo, 255, static_cast<size_t>(hi - lo + 1));
  };
  for (size_t i = from; i + 2 < fills.triangles.size(); i += 3) {
    if (t[i] >= points || t[i + 1] >= points || t[i + 2] >= points) continue;
    // Setting pixels already set changes nothing: triangles wholly on them
    // are passed over (on chosen rows, the others are not asked).
    coverTriangle(xy + 2 * t[i], xy + 2 * t[i + 1], xy + 2 * t[i + 2], ray, nextRow, fill, nextRow ? nullptr : mask);
  }
}


}  // namespace

namespace {

constexpr int kPolarBins = 1024;
constexpr double kPolarPi = 3.14159265358979323846;
constexpr double kPolarBin = 2 * kPolarPi / kPolarBins;

}  // namespace

// The square's pixels by bin of direction from its centre, farthest from it
// first: the same for every thread.
struct SectorCoverage::Pixels {
  float ray = 0;
  std::vector<int> start;     // kPolarBins + 1 offsets into pixel
  std::vector<int> pixel;     // by bin, farthest first
  std::vector<float> radius;  // of each of pixel, rounded up
};

std::shared_ptr<const SectorCoverage::Pixels> SectorCoverage::pixelsOf(float ray) {
  static std::mutex mutex;
  // Those of the last few rays: the walks of one analysis may take squares
  // of several rays in turn (a solar mask's and a view's), and making them
  // again for each walk would cost more than the walk.
  static std::vector<std::shared_ptr<const Pixels>> kept;
  constexpr size_t kKeptRays = 4;
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t k = 0; k < kept.size(); ++k)
    if (kept[k]->ray == ray) return kept[k];
  auto p = std::make_shared<Pixels>();
  p->ray = ray;
  const int n = static_cast<int>(2 * ray);
  std::vector<int> bin(static_cast<size_t>(n) * n);
  std::vector<double> r(bin.size());
  p->start.assign(kPolarBins + 1, 0);
  for (int row = 0; row < n; ++row)
    for (int c = 0; c < n; ++c) {
      const double x = c + 0.5 - double(ray), y = row + 0.5 - double(ray);
      const size_t i = static_cast<size_t>(row) * n + c;
      bin[i] = std::clamp(static_cast<int>(std::floor((std::atan2(y, x) + kPolarPi) / kPolarBin)), 0, kPolarBins - 1);
      r[i] = std::hypot(x, y);
      p->start[bin[i] + 1]++;
    }
  for (int k = 0; k < kPolarBins; ++k) p->start[k + 1] += p->start[k];
  p->pixel.resize(bin.size());
  std::vector<int> fill(p->start.begin(), p->start.end() - 1);
  for (size_t i = 0; i < bin.size(); ++i) p->pixel[fill[bin[i]]++] = static_cast<int>(i);
  p->radius.resize(bin.size());
  for (int k = 0; k < kPolarBins; ++k) {
    std::sort(p->pixel.begin() + p->start[k], p->pixel.begin() + p->start[k + 1],
              [&r](int a, int b) { return r[a] > r[b]; });
    // Rounded up: a pixel is never taken for nearer the centre than it is.
    for (int q = p->start[k]; q < p->start[k + 1]; ++q) {
      const double d = r[p->pixel[q]];
      float f = static_cast<float>(d);
      if (double(f) < d) f = std::nextafter(f, FLT_MAX);
      p->radius[q] = f;
    }
  }
  if (kept.size() >= kKeptRays) kept.erase(kept.begin());
  kept.push_back(p);
  return p;
}

void SectorCoverage::start(float ray) {
  if (!pixels_ || pixels_->ray != ray) pixels_ = pixelsOf(ray);
  known_.assign(kPolarBins, 0);
}

bool SectorCoverage::covers(const unsigned char* taken, double inner, const double from[2], const double to[2],
                            double spare) {
  const double near = inner - spare;
  if (!pixels_ || !(near > 8 * spare) || !(near > 4)) return false;
  const double a0 = coverAtan2(from[1], from[0]);
  double a1 = coverAtan2(to[1], to[0]);
  if (a1 < a0) a1 += 2 * kPolarPi;
  // Within `spare` of the sector, a centre at least `near` out lies within
  // asin(spare / near) of its directions, under x + x^3 / 5 for x = spare /
  // near below an eighth; widened by the quick arctangent's error, and a bin
  // more on each side for the rounding of the angles.
  const double x = spare / near;
  const double widen = x + x * x * x / 5 + 2 * kCoverAtanError + 1e-6;
  const int b0 = static_cast<int>(std::floor((a0 - widen + kPolarPi) / kPolarBin)) - 1;
  const int b1 = static_cast<int>(std::floor((a1 + widen + kPolarPi) / kPolarBin)) + 1;
  if (b1 - b0 >= kPolarBins) return false;
  const Pixels& p = *pixels_;
  for (int b = b0; b <= b1; ++b) {
    const int k = ((b % kPolarBins) + kPolarBins) % kPolarBins;
    int& count = known_[k];
    const int first = p.start[k], size = p.start[k + 1] - first;
    while (count < size && taken[p.pixel[first + count]]) ++count;
    if (count < size && p.radius[first + count] >= near) return false;
  }
  return true;
}

namespace {

// The n x n pixels all free, or with `spans` (as glInsideRimSpans) all taken
// but those within them.
void takeOutsideSpans(std::vector<unsigned char>& pixels, int n, const int* spans) {
  pixels.assign(static_cast<size_t>(n) * n, spans ? 255 : 0);
  if (spans)
    for (int row = 0; row < n; ++row) {
      const int lo = std::clamp(spans[2 * row], 0, n), hi = std::clamp(spans[2 * row + 1], lo, n);
      std::memset(pixels.data() + static_cast<size_t>(row) * n + lo, 0, static_cast<size_t>(hi - lo));
    }
}

}  // namespace

void CoverageMask::start(const ComputedFills* fills, float ray, const int* spans) {
  filled_.clear();
  filledSorted_ = true;
  fills_ = fills;
  ray_ = ray;
  n_ = static_cast<int>(2 * ray);
  done_ = 0;
  takeOutsideSpans(mask_, n_, spans);
  catchUp();
}

void CoverageMask::faceFilled(int face, std::size_t from) {
  catchUp();
  if (face < 0) return;
  filled_.push_back({face, from, done_});
  filledSorted_ = false;
}

CoverageMask::FaceFills CoverageMask::filledFace(int face) const {
  auto byFace = [](const FilledFace& a, const FilledFace& b) { return a.face < b.face; };
  if (!filledSorted_) {
    // Stable: a face filled twice keeps its last fills, the last of its run.
    std::stable_sort(filled_.begin(), filled_.end(), byFace);
    filledSorted_ = true;
  }
  const auto after = std::upper_bound(filled_.begin(), filled_.end(), FilledFace{face, 0, 0}, byFace);
  if (after == filled_.begin() || (after - 1)->face != face) return {};
  return {true, (after - 1)->first, (after - 1)->last};
}

void CoverageMask::catchUp() {
  if (!fills_) return;
  const size_t end = fills_->triangles.size() / 3 * 3;
  if (done_ < end) coverFills(*fills_, ray_, nullptr, mask_.data(), done_);
  done_ = end;
}

namespace {

// Whether every pixel of the n x n mask whose centre may lie in the box
// [x0, x1] x [y0, y1] of projected coordinates is 255.
bool boxCovered(const unsigned char* mask, int n, float ray, double x0, double x1, double y0, double y1) {
  if (!(x0 <= x1 && y0 <= y1)) return false;
  // Pixel (c, r) has its centre at (c + 0.5 - ray, r + 0.5 - ray), the
  // square's centre itself put on the grid; points snapped to the grid move
  // by up to half a step. A tenth of a pixel covers both many times over.
  const double spare = 0.1, shift = ray - 0.5;
  const double c0 = std::ceil(x0 - spare + shift), c1 = std::floor(x1 + spare + shift);
  const double r0 = std::ceil(y0 - spare + shift), r1 = std::floor(y1 + spare + shift);
  if (c1 < 0 || r1 < 0 || c0 > n - 1 || r0 > n - 1 || c0 > c1 || r0 > r1) return true;
  const int first = static_cast<int>(std::max(c0, 0.0)), last = static_cast<int>(std::min(c1, n - 1.0));
  const int bottom = static_cast<int>(std::max(r0, 0.0)), top = static_cast<int>(std::min(r1, n - 1.0));
  for (int row = bottom; row <= top; ++row)
    if (!allCovered(mask + static_cast<size_t>(row) * n + first, last - first + 1)) return false;
  return true;
}

// Paints face k over the pixels lo..hi of a row that no face took yet,
// eight at a time where all eight are free or all taken.
void paintFree(unsigned char* took, int* index, int64_t lo, int64_t hi, int k) {
  int64_t c = lo;
  for (; c + 8 <= hi + 1; c += 8) {
    uint64_t word;
    std::memcpy(&word, took + c, 8);
    if (word == ~uint64_t(0)) continue;
    if (word == 0) {
      std::memset(took + c, 255, 8);
      std::fill(index + c, index + c + 8, k);
      continue;
    }
    for (int64_t j = c; j < c + 8; ++j)
      if (!took[j]) {
        took[j] = 255;
        index[j] = k;
      }
  }
  for (; c <= hi; ++c)
    if (!took[c]) {
      took[c] = 255;
      index[c] = k;
    }
}

}  // namespace

bool CoverageMask::coversBox(double x0, double x1, double y0, double y1) const {
  return boxCovered(mask_.data(), n_, ray_, x0, x1, y0, y1);
}

namespace {

// The cosine of half the angle between the unit directions `from` and `to`:
// a sector's chord between its inner corners stands that fraction of its
// inner radius from the centre.
double halfAngleCos(const double from[2], const double to[2]) {
  return std::sqrt(std::max(0.0, (1 + from[0] * to[0] + from[1] * to[1]) / 2));
}

}  // namespace

double coverSectorDepth(double inner, const double from[2], const double to[2]) {
  // The chords of the outlines keep within a pixel of the curves they
  // stand for: two and a half to spare, as the culling's margins. The
  // triangles between points of the sector keep beyond the line across it
  // at its inner radius, inner (1 - cos(a / 2)) in for a sector of angle a;
  // a millionth of a pixel more for the rounding of the cosine.
  return std::min(kCoverChordPixels, inner * (1 - halfAngleCos(from, to)) + 1e-6);
}

std::vector<int> discSpans(float ray, double radius) {
  const int n = static_cast<int>(2 * ray);
  std::vector<int> spans(2 * static_cast<size_t>(n), 0);
  for (int row = 0; row < n; ++row) {
    const double y = row + 0.5 - double(ray);
    int lo = n, hi = 0;
    for (int c = 0; c < n; ++c) {
      const double x = c + 0.5 - double(ray);
      if (x * x + y * y > radius * radius) continue;
      lo = std::min(lo, c);
      hi = c + 1;
    }
    spans[2 * row] = lo < hi ? lo : 0;
    spans[2 * row + 1] = lo < hi ? hi : 0;
  }
  return spans;
}

namespace {

// Paints the fills' triangles [first, last) in face index k (or, with k
// negative, each in the index its first point's colour encodes) over the
// pixels no nearer piece took.
void paintFills(const ComputedFills& fills, size_t first, size_t last, int k, float ray, unsigned char* took,
                int* index) {
  const int n = static_cast<int>(2 * ray);
  const size_t points = fills.xy.size() / 2;
  if (k < 0 && fills.rgb.size() != 3 * points) return;
  const float* xy = fills.xy.data();
  const unsigned int* t = fills.triangles.data();
  last = std::min(last, fills.triangles.size());
  for (size_t i = first; i + 2 < last; i += 3) {
    if (t[i] >= points || t[i + 1] >= points || t[i + 2] >= points) continue;
    int face = k;
    if (face < 0) {
      const unsigned char* c = fills.rgb.data() + 3 * t[i];
      face = c[0] << 16 | c[1] << 8 | c[2];
    }
    coverTriangle(xy + 2 * t[i], xy + 2 * t[i + 1], xy + 2 * t[i + 2], ray, nullptr,
                  [index, took, n, face](int64_t row, int64_t lo, int64_t hi) {
                    paintFree(took + row * n, index + row * n, lo, hi, face);
                  },
                  took);
  }
}

// Fills the piece in its index colour on the calling thread, painting only
// the pixels no nearer piece took.
void paintPiece(bspFace* piece, float ray, ComputedFills& fills, unsigned char* took, int* index) {
  fills.clear();
  glRecordFills(&fills, ray);
  glFillFaceIndexed(piece);
  glRecordFills(nullptr, ray);
  paintFills(fills, 0, fills.triangles.size(), -1, ray, took, index);
}

// How far points snapped to GL's grid move, in pixels, with room to spare.
constexpr double kSnapPixels = 0.01;
// The width, in pixels, under which an image box looking straight up in
// the orthogonal map is asked by its sector pixel by pixel.
constexpr double kSectorLeastPixels = 4;

// Whether a pixel of the box x0 x1 y0 y1 (its centre within `spare` of it)
// is free and has its centre within `spare` of the sector between the
// directions `from` and `to` (unit vectors, counter-clockwise, less than a
// quarter turn apart) from radius `inner` out: SectorCoverage::covers for
// the pixels of a small box, their directions exact.
bool freeNearSector(const unsigned char* took, int n, float ray, const double box[4], double inner,
                    const double from[2], const double to[2], double spare) {
  // A box that bounds nothing is taken to hold a free pixel.
  if (!(box[0] <= box[1] && box[2] <= box[3])) return true;
  const double shift = ray - 0.5;
  const int c0 = static_cast<int>(std::clamp(std::ceil(box[0] - spare + shift), 0.0, double(n)));
  const int c1 = static_cast<int>(std::clamp(std::floor(box[1] + spare + shift), -1.0, n - 1.0));
  const int r0 = static_cast<int>(std::clamp(std::ceil(box[2] - spare + shift), 0.0, double(n)));
  const int r1 = static_cast<int>(std::clamp(std::floor(box[3] + spare + shift), -1.0, n - 1.0));
  const double near = inner - spare, nearest = near > 0 ? near * near : 0.0;
  for (int row = r0; row <= r1; ++row)
    for (int c = c0; c <= c1; ++c) {
      if (took[static_cast<size_t>(row) * n + c]) continue;
      const double x = c + 0.5 - double(ray), y = row + 0.5 - double(ray);
      if (from[0] * y - from[1] * x >= -spare && x * to[1] - y * to[0] >= -spare && x * x + y * y >= nearest)
        return true;
    }
  return false;
}

// The calling thread's sector coverage, for one painting at a time.
SectorCoverage& threadSectorCoverage() {
  static BQ_THREAD_LOCAL SectorCoverage sectors;
  return sectors;
}

// What a painting of the index from the front paints into: the square of a
// ray, its taken pixels and its index, and the pieces it projected.
class FrontPainting : public bspFrontToBack {
 public:
  int projected = 0;

 protected:
  FrontPainting(float ray, ComputedFills& fills, unsigned char* took, int* index)
      : ray_(ray), n_(static_cast<int>(2 * ray)), fills_(fills), took_(took), index_(index) {}
  float ray_;
  int n_;
  ComputedFills& fills_;
  unsigned char* took_;
  int* index_;
};

// Looking straight up or down, the tree walked from the front: a subtree
// whose faces' images could only fall on taken pixels is passed over whole.
// Most of a city's pieces stand far out, their images in the band along the
// rim that the nearer walls took, and are then never reached one by one.
class FrontToBackPaint : public FrontPainting {
 public:
  FrontToBackPaint(float ray, ComputedFills& fills, unsigned char* took, int* index, const CoverageMask* filled)
      : FrontPainting(ray, fills, took, index), filled_(filled), sectors_(threadSectorCoverage()) {
    sectors_.start(ray);
  }
  bool hidden(const float* box) override {
    double image[4], inner, from[2], to[2];
    if (!glCoverImageSector(box, image, &inner, from, to)) return false;
    if (boxCovered(took_, n_, ray_, image[0], image[1], image[2], image[3])) return true;
    // The sector itself, as far in as the drawing may cut across it (a
    // far wall's narrow sector hardly at all): across many directions far
    // out, its box takes in much that it does not.
    return sectors_.covers(took_, inner - coverSectorDepth(inner, from, to), from, to, kCoverSectorSpare);
  }
  void piece(bspFace* piece, int owner) override {
    const Contour* face = bspFaceOwner(piece);
    // As the drawing keeps them: a face wholly behind the view's plane
    // draws nothing (a piece of no face of the array is always drawn).
    if (owner >= 0 && !glIndexedFaceReachesView(face)) return;
    if (hidden(face->box)) return;
    const CoverageMask::FaceFills kept =
        filled_ && !piece->source ? filled_->filledFace(owner) : CoverageMask::FaceFills{};
    if (kept.kept) {
      // A face held whole that the mask's walk filled in this view: its
      // points projected and cut into triangles as here, only the colour
      // left to give.
      unsigned char rgb[3];
      glFaceIndexColor(face->index, rgb);
      paintFills(*filled_->fills(), kept.first, kept.last, rgb[0] << 16 | rgb[1] << 8 | rgb[2], ray_, took_, index_);
    } else {
      paintPiece(piece, ray_, fills_, took_, index_);
    }
    ++projected;
  }

 private:
  const CoverageMask* filled_;
  SectorCoverage& sectors_;
};

// In the orthogonal map (comfort's long-wave views, in any direction), the
// tree walked from the front too: a subtree wholly behind the view, or
// whose image box holds no pixel left, is passed over whole. Walking the
// skyline over every face the view reaches cost more than the painting on
// a large city. Looking straight up, the whole city stands in a thin band
// along the rim: the box of a far subtree's arc of it takes in the open sky
// within, and the subtree is passed over when the sector itself is taken.
class FrontToBackOrthogonalPaint : public FrontPainting {
 public:
  FrontToBackOrthogonalPaint(float ray, ComputedFills& fills, unsigned char* took, int* index)
      : FrontPainting(ray, fills, took, index),
        up_(glCoverOrthogonalUpView()),
        sectors_(threadSectorCoverage()) {
    if (up_) sectors_.start(ray);
  }
  bool hidden(const float* box) override {
    double image[4], inner, from[2], to[2];
    if (glBoxBehindView(box)) return true;
    const bool boxed = glCoverImageBox(box, image);
    if (boxed && boxCovered(took_, n_, ray_, image[0], image[1], image[2], image[3])) return true;
    if (!up_) return false;
    double sector[4];
    if (!glCoverImageSector(box, sector, &inner, from, to)) return false;
    // What the drawing fills lies within the hull of its outline's points,
    // all of them in the sector: no nearer the centre than the chord
    // between the sector's inner corners, which the narrow sector of a far
    // face along the rim keeps a hair inside its inner radius.
    const double chord = inner * halfAngleCos(from, to);
    const double near = std::max(inner - kCoverChordPixels, chord - kSnapPixels);
    // A box a few pixels across (most far pieces, along the rim) is asked
    // pixel by pixel: the free pixels next to it (the horizon seen down a
    // street, the slivers a near wall's chords leave along the rim) fall
    // in the bins its sector is widened by.
    if (boxed && std::max(image[1] - image[0], image[3] - image[2]) < kSectorLeastPixels)
      return !freeNearSector(took_, n_, ray_, image, near, from, to, kCoverSectorSpare);
    return sectors_.covers(took_, near, from, to, kCoverSectorSpare);
  }
  void piece(bspFace* piece, int) override {
    const Contour* face = bspFaceOwner(piece);
    if (hidden(face->box)) return;
    paintPiece(piece, ray_, fills_, took_, index_);
    ++projected;
  }

 private:
  bool up_;
  SectorCoverage& sectors_;
};

}  // namespace

namespace {

// Every pixel of the index free of a face, and taken outside the spans:
// there no face could paint.
void startIndex(float ray, std::vector<unsigned char>& taken, int* index, const int* spans) {
  const int n = static_cast<int>(2 * ray);
  std::fill(index, index + static_cast<size_t>(n) * n, -1);
  takeOutsideSpans(taken, n, spans);
}

}  // namespace

int facesIndexCoverage(Groupe* scene, const Projection* projection, bool cullHidden, float ray,
                       ComputedFills& fills, std::vector<unsigned char>& taken, int* index, const int* spans,
                       const CoverageMask* filled) {
  const int n = static_cast<int>(2 * ray);
  startIndex(ray, taken, index, spans);
  unsigned char* took = taken.data();
  if (cullHidden && scene && scene->bsp && glCoverSectorView()) {
    // The drawing shares the rim when it leaves hidden faces out.
    bqShareHorizonRim(true);
    // The mask's fills are of this view only when its square is this one's
    // and they are not the work area.
    const bool reuse = filled && filled->side() == n && filled->fills() && filled->fills() != &fills;
    FrontToBackPaint paint(ray, fills, took, index, reuse ? filled : nullptr);
    bspTraverseFrontToBack(scene, projection->pv, paint);
    bqShareHorizonRim(false);
    return paint.projected;
  }
  bool culled = false;
  const std::vector<bspFace*>& order = glFacesIndexedOrder(scene, projection, cullHidden, &culled);
  int projected = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    bspFace* piece = *it;
    const Contour* owner = bspFaceOwner(piece);
    double box[4];
    // Images are bounded by sectors only in the view the culling walked; in
    // the orthogonal map, in any view.
    if ((culled || bqGetSphereMap() == ORTsphere2plan) && glCoverImageBox(owner->box, box) &&
        boxCovered(took, n, ray, box[0], box[1], box[2], box[3]))
      continue;
    paintPiece(piece, ray, fills, took, index);
    ++projected;
  }
  if (culled) bqShareHorizonRim(false);
  return projected;
}

int facesIndexCoverageNearestFirst(Groupe* scene, const Projection* projection, float ray, ComputedFills& fills,
                                   std::vector<unsigned char>& taken, int* index, const int* spans) {
  if (bqGetSphereMap() != ORTsphere2plan || !scene || !scene->bsp)
    return facesIndexCoverage(scene, projection, true, ray, fills, taken, index, spans);
  startIndex(ray, taken, index, spans);
  FrontToBackOrthogonalPaint paint(ray, fills, taken.data(), index);
  bspTraverseFrontToBack(scene, projection->pv, paint);
  return paint.projected;
}

void triangleCoverage(const float* a, const float* b, const float* c, float ray, unsigned char* mask) {
  const int n = static_cast<int>(2 * ray);
  coverTriangle(a, b, c, ray, nullptr, [mask, n](int64_t row, int64_t lo, int64_t hi) {
    std::memset(mask + row * n + lo, 255, static_cast<size_t>(hi - lo + 1));
  });
}

void fillsCoverage(const ComputedFills& fills, float ray, unsigned char* mask) {
  coverFills(fills, ray, nullptr, mask);
}

void fillsCoverageOnRows(const ComputedFills& fills, float ray, const unsigned char* rows, unsigned char* mask) {
  const int n = static_cast<int>(2 * ray);
  std::vector<int> nextRow(static_cast<size_t>(n) + 1, n);
  for (int r = n - 1; r >= 0; --r) nextRow[r] = rows[r] ? r : nextRow[r + 1];
  coverFills(fills, ray, nextRow.data(), mask);
}

void fillsIndexCoverage(const ComputedFills& fills, float ray, int* index) {
  const float* xy = fills.xy.data();
  const size_t points = fills.xy.size() / 2;
  if (fills.rgb.size() != 3 * points) return;
  const unsigned char* rgb = fills.rgb.data();
  const unsigned int* t = fills.triangles.data();
  const int n = static_cast<int>(2 * ray);
  for (size_t i = 0; i + 2 < fills.triangles.size(); i += 3) {
    if (t[i] >= points || t[i + 1] >= points || t[i + 2] >= points) continue;
    // A ring's points share its colour: the first point's is the triangle's.
    const unsigned char* c = rgb + 3 * t[i];
    const int k = c[0] << 16 | c[1] << 8 | c[2];
    coverTriangle(xy + 2 * t[i], xy + 2 * t[i + 1], xy + 2 * t[i + 2], ray, nullptr, [index, n, k](int64_t row, int64_t lo, int64_t hi) {
      std::fill(index + row * n + lo, index + row * n + hi + 1, k);
    });
  }
}

FillWork& threadFillWork() {
  static BQ_THREAD_LOCAL FillWork work;
  return work;
}
