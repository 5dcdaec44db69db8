// Coverage fills that leave out hidden faces. A count of the pixels that any
// face covers (sky opening, the masks of solar access) does not care which
// face covers a pixel, so a face that nearer walls surely hide need not be
// drawn, nor even projected. Seen from a street, most faces of a city stand
// behind the walls around the point: they are found without visiting them,
// from a grid of the scene's faces walked outwards from the point, nearest
// cells first, against a skyline of the walls already drawn. Per-face counts
// (visibility) draw faces in painter's order, nearest last: there a face is
// left out only when the walls that hide it stand in front of it.
#pragma once

#include <vector>

class CoverageMask;
class Groupe;
struct Contour;

using CoverFilter = bool (*)(const Contour& face);

// The pixels of a computing square that are read of a fill, when they are
// few (the sun's positions in a direct mask): a face whose image surely
// reaches none of their centres changes nothing read, and need not be
// filled, nor the faces it hides.
class CoverReadPixels {
 public:
  // The n x n square's pixels (col, row) read; any beyond its edges are
  // held to them, as reading them does.
  void assign(int n, const std::vector<int>& cols, const std::vector<int>& rows);
  int side() const { return n_; }
  // Whether the centre of a pixel read lies in the box [x0, x1] x [y0, y1]
  // of projected coordinates (the square's centre at 0), a thirty-second of
  // a pixel to spare on every side.
  bool anyIn(double x0, double x1, double y0, double y1) const;

 private:
  int n_ = 0;
  std::vector<int> sums_;  // pixels read up to each corner, (n + 1) x (n + 1)
};

// Fills in the current colour, in the computing square of the last
// glBeginComputingSquare, the scene's faces that `keep` accepts (every face
// with a null filter), leaving out those that the faces already filled
// surely hide: the pixels filled are the same as when every face is filled.
// Arcs of the horizon are drawn through the fixed points of
// bqShareHorizonRim, so that the rim is the same however faces divide it.
// Leaving faces out needs a current spherical view that looks straight up
// or straight down in the isoaire, stereographic or equidistant map (looking
// down, walls hide what lies below them behind them); in any other view, every
// accepted face is filled as glComputeFillContour fills it (arcs cut where
// their ends fall); in a view that looks horizontally in the orthogonal map
// too, but leaving out the faces that one filled wall hides well inside the
// image (see glCoverUnhiddenFaces). With `cull` false every accepted face is filled, arcs on
// the fixed points: what the culled fill must match. Returns the number of
// faces projected.
//
// The grid of the scene's faces is kept between calls and built again when
// the scene, its number of faces or any face changed (bqFaceEdits).
//
// With `horizonLine`, the caller has drawn (or will draw) a line one pixel
// wide along the horizon circle: arcs of the horizon then keep within a
// fifth of a pixel of the circle, so that the line covers what any face
// leaves of the rim, and faces are left out in the orthogonal map too.
//
// With `read`, in a view that looks straight up or down (culled as above),
// only those pixels of the square will be read: faces (and cells of the
// grid) whose images surely reach none of their centres are left out too.
// The pixels read are then the same as when every face is filled; the
// others are not.
//
// With `covered`, started over the fills being recorded for this square
// (glRecordFills), in a view culled as above, or looking horizontally in
// the orthogonal map: the mask is kept up to date as faces are filled,
// nearest first, and faces (and cells of the grid) whose images could only
// fall on pixels it holds as covered are left out. Looking horizontally,
// that leaves out what the skyline cannot: what lies behind the seams
// between walls. The pixels it counts are then covered as when every face
// is filled; the others may not be.
int glComputeFillCovering(Groupe* scene, CoverFilter keep, bool cull = true, bool horizonLine = false,
                          const CoverReadPixels* read = nullptr, CoverageMask* covered = nullptr);

// Several points' fills may be made at once on threads of their own (see
// glRecordFills): the grid is then built first, on one thread, and each
// other thread calls glOwnCoverBuffers once before its first walk.
bool glCoveringReady(Groupe* scene);
void glOwnCoverBuffers();

// atan2 to within kCoverAtanError radians, several times faster than the
// library's: the culling's tests take bounds, and widen them by the error.
constexpr double kCoverAtanError = 1e-6;
double coverAtan2(double y, double x);

// For a painter's drawing of the scene's faces (per-face counts), where a
// face may be left out only when nearer faces paint over every pixel of it:
// one flag a face of the scene, set for the faces that may show. The same
// walk as above marks the faces it would fill, but takes a face as hidden
// only behind walls that stand nearer than it in every direction. Needs a
// view that looks straight up or down in the isoaire, stereographic or
// equidistant map (null in any other view) and
// the computing square of the drawing begun; the faces are projected with
// the current horizon (bqShareHorizonRim(true), as the drawing must be, so
// that the rim is the same however faces divide it). The flags stay valid
// until the next call.
//
// It also marks in a view that looks horizontally in the orthogonal map
// (the long-wave views of comfort), where faces below the eye show too and
// horizon arcs are drawn as every face has its own (no shared rim): there a
// face is taken as hidden only when one wall nearer than it covers it, a few
// pixels to spare, and it lies well inside the image, away from the rim.
//
// It marks too in a view that looks straight up in the orthogonal map
// (comfort's long-wave view upwards), where every face keeps its own
// horizon arcs: there the chords of a near wall's arc leave rim pixels that
// farther faces own, so a face the walls hide is also checked along the rim:
// each pixel of the band within its azimuths must be surely covered by a
// kept whole wall, nearer and higher, that the tree draws after it (or,
// for a face the tree holds whole, lie surely outside the face). Such a
// view needs the scene's tree.
const unsigned char* glCoverUnhiddenFaces(Groupe* scene);
// After glCoverUnhiddenFaces in a view that looks straight up or down in
// the isoaire, stereographic or equidistant map, on the same thread and in
// the same view, or in any view of the orthogonal map: the box x0 x1 y0 y1
// (the square's centre at 0) that holds the image of every face lying in
// the world box (six floats, as Contour::box), its horizon arcs included,
// found without projecting. False when it cannot be bounded so, or in any
// other view.
bool glCoverImageBox(const float* box, double out[4]);
// Looking straight up or down, that box (`image`) and the sector of the
// disc it bounds: the images' points lie between the directions `from` and
// `to` (unit vectors in the square's coordinates, counter-clockwise from
// `from` to `to`, less than a quarter turn apart) and from radius `inner`
// out to the rim; the straight lines the drawing joins them with keep
// within its tolerance of the curves they stand for. False when they
// cannot be bounded so, or in any other view.
bool glCoverImageSector(const float* box, double image[4], double* inner, double from[2], double to[2]);
// Readies glCoverImageBox for the current view on this thread without a
// walk: when it looks straight up or down in the isoaire, stereographic or
// equidistant map (true), boxes are then bounded as after
// glCoverUnhiddenFaces in it. False in any other view.
bool glCoverSectorView();
// The same for the current view when it looks straight up in the
// orthogonal map, where each face keeps its own horizon arcs: then (true)
// glCoverImageSector bounds images there too, on this thread, until the
// next walk or view readied. False in any other view.
bool glCoverOrthogonalUpView();
// Whether the current view is such a horizontal orthogonal one.
bool glCoverLooksAside();
