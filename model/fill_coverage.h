// The pixels that a point's recorded fills cover, found on the processor
// by the thread that made them, as GL would fill them in the computing
// square. A count of covered pixels (sky opening) then needs no drawing, no
// read-back and no wait for the GL thread: points are counted side by side
// on every core.
//
// The fills are triangles over points on GL's grid of 1/256 pixel (the
// computing fills put them there). A triangle covers the pixels whose
// centres lie inside it; a centre on an edge belongs to the triangle for
// which the edge is a left edge, or a bottom edge when it runs level (y
// up), so two triangles sharing an edge never both take it, and the union
// of a ring's triangles covers what GL fills of the ring. Exact integer
// arithmetic on the grid: the same pixels as the rasteriser, which a test
// holds pixel for pixel against GL.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "model/gl_compute.h"

// Marks in `mask` (n x n bytes, n = trunc(2 x ray), pixel (c, r) at r n + c,
// row 0 the bottom row) with 255 the pixels of the computing square of the
// given ray that the fills cover, and leaves the others as they are. The
// square's centre is the projection's origin, as for glDrawComputedFills.
void fillsCoverage(const ComputedFills& fills, float ray, unsigned char* mask);

// The same on the rows whose flag is set in `rows` (n flags, row 0 the
// bottom row) only: a mask read at a few pixels (the sun's positions) needs
// no other row. The other rows are left as they are.
void fillsCoverageOnRows(const ComputedFills& fills, float ray, const unsigned char* rows, unsigned char* mask);

// The same for one triangle of three points (x, y pairs relative to the
// square's centre).
void triangleCoverage(const float* a, const float* b, const float* c, float ray, unsigned char* mask);

// Writes in `index` (n x n ints, laid out as the mask) the face index that
// the colour of each triangle of fills in index colours encodes, over the
// pixels it covers, triangles in the order recorded: a later one over an
// earlier, as GL draws them. Pixels no triangle covers keep their value.
// Fills without their own colours write nothing.
void fillsIndexCoverage(const ComputedFills& fills, float ray, int* index);

// The pixels of a point's square that its fills cover so far, kept up to
// date while the fills are recorded, nearest faces first: a face whose
// image can only fall on pixels already covered, or on pixels that are not
// counted, changes no count and need not be projected at all. Pixels that
// are not counted are held as covered from the start.
class CoverageMask {
 public:
  // Starts a point's square of the given ray over the fills being recorded
  // into `fills` (its triangles so far are covered at once). `spans` gives
  // per row the first pixel counted and one past the last (2 n ints, as
  // glInsideRimSpans); null counts every pixel.
  void start(const ComputedFills* fills, float ray, const int* spans);
  // Covers the triangles recorded since the last call.
  void catchUp();
  // Whether every pixel counted whose centre may lie in the box [x0, x1] x
  // [y0, y1] of projected coordinates (the square's centre at 0), snapped
  // to GL's grid, is covered already.
  bool coversBox(double x0, double x1, double y0, double y1) const;
  // n x n bytes, 255 covered (or not counted), row 0 the bottom row.
  const unsigned char* pixels() const { return mask_.data(); }
  int side() const { return n_; }
  float ray() const { return ray_; }

  // The triangle indices recorded so far; taken before a face is filled,
  // for faceFilled.
  std::size_t recorded() const { return fills_ ? fills_->triangles.size() / 3 * 3 : 0; }
  // Covers the triangles recorded since the last call and keeps those from
  // index `from` on as the fills of the scene's face at place `face` in
  // this square's view: an index painting of the same view takes them
  // rather than projecting the face again (see facesIndexCoverage).
  void faceFilled(int face, std::size_t from);
  // The fills' triangle indices [first, last) that faceFilled kept for the
  // face since start(); `kept` false when it kept none.
  struct FaceFills {
    bool kept = false;
    std::size_t first = 0, last = 0;
  };
  FaceFills filledFace(int face) const;
  const ComputedFills* fills() const { return fills_; }

 private:
  const ComputedFills* fills_ = nullptr;
  float ray_ = 0;
  int n_ = 0;
  std::size_t done_ = 0;  // triangle indices already covered
  std::vector<unsigned char> mask_;
  // The faces filled since start() and their triangles, in the order
  // filled; sorted by face when first asked (a view fills a few hundred of
  // a city's faces: a table of them all would take megabytes a thread).
  struct FilledFace {
    int face;
    std::size_t first, last;
  };
  mutable std::vector<FilledFace> filled_;
  mutable bool filledSorted_ = true;
};

// Whether the pixels set in a mask of the n x n square of a ray cover a
// sector of its disc, found by direction from the square's centre: per
// bin of direction, the pixels from the rim in, and how many of them are
// known to be set. The mask may only gain pixels between start() and the
// next start(), as a painting front to back does: each bin's count only
// grows, caught up when the bin is asked, and a view reads each pixel at
// most once for it. Where a sector spans many directions far out, its box
// takes in much that it does not.
class SectorCoverage {
 public:
  // A new mask of the square of the given ray.
  void start(float ray);
  // Whether every pixel whose centre lies within `spare` of the sector
  // between the directions `from` and `to` (unit vectors in the square's
  // coordinates, its centre at 0, counter-clockwise from `from` to `to`,
  // less than a half turn apart) and from radius `inner` out is set in
  // `taken` (n x n bytes, as CoverageMask::pixels). False for a sector
  // reaching within a few pixels of the centre, where directions crowd.
  bool covers(const unsigned char* taken, double inner, const double from[2], const double to[2], double spare);

 private:
  struct Pixels;
  static std::shared_ptr<const Pixels> pixelsOf(float ray);
  std::shared_ptr<const Pixels> pixels_;
  std::vector<int> known_;
};

// How far inside the inner radius of a sector of the disc (between the
// unit directions `from` and `to`, counter-clockwise, less than a quarter
// turn apart, from radius `inner` out, as glCoverImageSector bounds the
// images of faces) the drawing of faces whose every point lies in it may
// reach: the triangles it fills join points of the sector, and keep beyond
// the straight line across the sector's sides at its inner radius; the
// chords of the outlines keep within kCoverChordPixels of their curves.
// The lesser of the two: a small fraction of a pixel for the narrow
// sectors of far faces.
constexpr double kCoverChordPixels = 2.5;
double coverSectorDepth(double inner, const double from[2], const double to[2]);
// What a sector's pixels are asked with to spare: pixels snapped to GL's
// grid move by up to half a step, which a tenth of a pixel covers many
// times over.
constexpr double kCoverSectorSpare = 0.1;

// Per row of the n x n square of the given ray, the first pixel and one
// past the last whose centres lie within `radius` of the square's centre
// (2 n ints, as glInsideRimSpans).
std::vector<int> discSpans(float ray, double radius);
// How far, in pixels, beyond the horizon's circle a face's image may reach
// when the rim is shared and not joined outside: every point it is drawn
// through lies within the circle (the rim's points on it), but for the
// snapping to GL's grid (under three thousandths of a pixel). Pixels whose
// centres lie farther out are covered by no face.
constexpr double kImageBeyondHorizon = 0.01;

// Writes in `index` (n x n ints, laid out as the mask) the face index that
// glDrawFacesIndexed paints in each pixel, -1 where it paints none, found
// on the calling thread without drawing: the pieces are taken front to
// back, each painting only the pixels that no nearer piece took, which is
// what painting them back to front leaves. Looking straight up or down
// (culled) in the isoaire, stereographic or equidistant map, the whole tree
// is walked from the front, and a subtree or run of a node's pieces whose
// faces' images could only fall on taken pixels is passed over whole (see
// bspTraverseFrontToBack); any way in the orthogonal map, the pieces the
// drawing keeps are taken one by one. Either way a piece whose image holds
// no pixel left is not projected at all. With `spans` (as
// glInsideRimSpans), pixels outside them are taken as no face could paint
// them: they keep -1. `fills` and `taken` are work
// areas; no fills are recorded after. Returns the number of pieces
// projected.
//
// With `filled`, a mask of the same view whose culled walk kept the fills
// of the faces it filled (CoverageMask::faceFilled), their points projected
// as this painting projects them (straight up or down, the rim shared): a
// face the tree holds whole and the walk filled is painted from those
// triangles, not projected again. `fills` must then be other fills than
// the mask's.
int facesIndexCoverage(Groupe* scene, const Projection* projection, bool cullHidden, float ray,
                       ComputedFills& fills, std::vector<unsigned char>& taken, int* index,
                       const int* spans = nullptr, const CoverageMask* filled = nullptr);

// The same, from the same pixels, in the orthogonal map: the pieces are
// taken front to back straight from the tree, no hidden test first, and a
// subtree whose box lies wholly behind the view, or whose image box holds
// no pixel left, is passed over whole (most of a large city, where walking
// the skyline over every face the view reaches cost more than the painting).
// In any other map, facesIndexCoverage with the hidden faces left out.
int facesIndexCoverageNearestFirst(Groupe* scene, const Projection* projection, float ray, ComputedFills& fills,
                                   std::vector<unsigned char>& taken, int* index, const int* spans = nullptr);

// A thread's fills and coverage mask for one point's view at a time, kept
// between points so that they are allocated once a thread.
struct FillWork {
  ComputedFills fills;
  CoverageMask mask;
};
FillWork& threadFillWork();
