#include "core/thread_state.h"
#include "model/cover_culling.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "model/bsp_subset.h"
#include "model/compute_threads.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"
#include "model/projection.h"
#include "model/scene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The skyline: per bin of azimuth (half a degree), an elevation (radians)
// up to which the walls filled so far cover every direction of the bin,
// down to below the horizon; -1 where nothing is known to be covered.
constexpr int kBins = 720;
constexpr double kBinWidth = 2 * kPi / kBins;

// A face is left out only when it lies this many pixels inside what the
// walls cover, in elevation and in azimuth: each drawn outline keeps within
// a pixel of its curve (arcs end when the chord is within a pixel), and GL
// snaps vertices to its sub-pixel grid. A pixel of the disc is at most 2 / ray
// radians of elevation in the three maps (the isoaire and stereographic ones
// stretch elevations by at least ray / 2 pixels a radian, the equidistant
// one by 2 ray / pi).
constexpr double kMarginPixels = 2.5;

// Cells are visited one by one within this many rings of the eye's cell,
// where the walls that make most of the skyline stand; farther, blocks of
// cells are tested first, and a hidden block's cells are not visited.
constexpr int kNearRings = 6;
constexpr int kBlock = 8;
// Parts of a block, of 4 x 4 and of 2 x 2 cells: along a street that opens
// to the horizon, the blocks are seldom hidden whole and most of their
// cells are; a part hidden spares the tests of its cells.
constexpr int kParts = 2;
constexpr int kPartSide[kParts] = {4, 2};

// Arrays whose elements the grid's passes on the pool write every one of:
// not zeroed first on the building thread, which took a tenth of a large
// city's build.
template <typename T>
struct LeftUnset : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = LeftUnset<U>;
  };
  LeftUnset() = default;
  template <typename U>
  LeftUnset(const LeftUnset<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
template <typename T>
using UnsetVector = std::vector<T, LeftUnset<T>>;

// Faces of a scene by the cell of the grid that holds the middle of their
// box; faces wider than two cells stay out of the grid and are visited from
// every point.
struct FaceGrid {
  const Groupe* scene = nullptr;
  const Contour* contours = nullptr;
  int count = -1;
  unsigned long edits = 0;
  double x0 = 0, y0 = 0, cell = 1;
  int nx = 0, ny = 0;
  std::vector<int> start;   // nx ny + 1 offsets into faces
  UnsetVector<int> faces;
  // The boxes of `faces`, in their order, six floats each as Contour::box:
  // the walk reads them cell by cell, most faces only for the hidden test.
  UnsetVector<float> faceBox;
  std::vector<float> box;   // of each cell: the box of its faces, x0 y0 x1 y1
  std::vector<float> top;   // of each cell: the highest point of its faces
  std::vector<float> bottom;  // of each cell: the lowest point of its faces
  std::vector<int> wide;
  // Blocks of kBlock x kBlock cells: the box and highest point of their cells.
  int bx = 0, by = 0;
  std::vector<float> blockBox;
  std::vector<float> blockTop;
  std::vector<float> blockBottom;
  // The same for the parts of blocks of each size (px x py of them).
  struct Parts {
    int px = 0, py = 0;
    std::vector<float> box, top, bottom;
  } parts[kParts];
  double reach = 0;  // how far faces stand out of their cell
  float zmax = 0, zmin = 0;
};
FaceGrid grid;

// The faces are read and sorted into cells in slices side by side on the
// pool's threads: on a city of 100,000 faces the build took as long as
// several points. Each cell's faces stay in the order of the scene, and
// every box, bound and reach comes out as one pass over the faces in order
// makes it (each slice's lowest and highest taken in the slices' order),
// whatever the number of slices. One slice a thread of the pool and the
// caller: eight slices on six threads left four threads idle through a
// second round of two.
constexpr int kMostGridSlices = kMostComputeThreads + 1;

void buildGrid(const Groupe* scene) {
  FaceGrid g;
  g.scene = scene;
  g.contours = scene->contours;
  g.count = scene->nbContours;
  g.edits = bqFaceEdits;
  const int n = scene->nbContours;
  const Contour* contours = scene->contours;
  const int slices = std::clamp(bqComputeThreads() + 1, 1, kMostGridSlices);
  // Slice s of `count` items (faces, or cells), as [from, to).
  auto sliceOf = [slices](int count, int s, int* from, int* to) {
    *from = int(int64_t(count) * s / slices);
    *to = int(int64_t(count) * (s + 1) / slices);
  };
  // The faces' boxes, side by side: faces are far apart in the scene's
  // array, and the passes below read their boxes alone.
  UnsetVector<float> boxes(6 * size_t(n));
  struct Bounds {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    float zmax = -1e30f, zmin = 1e30f;
  };
  Bounds bounds[kMostGridSlices];
  bqComputeInParallel(slices, [&](int s) {
    int from, to;
    sliceOf(n, s, &from, &to);
    Bounds& k = bounds[s];
    for (int i = from; i < to; ++i) {
      // The records are long: those a few on are asked for while this one
      // is read.
      if (i + 8 < to) __builtin_prefetch(contours[i + 8].box);
      const float* b = &boxes[6 * size_t(i)];
      std::copy(contours[i].box, contours[i].box + 6, &boxes[6 * size_t(i)]);
      k.x0 = std::min(k.x0, double(b[0]));
      k.y0 = std::min(k.y0, double(b[1]));
      k.x1 = std::max(k.x1, double(b[3]));
      k.y1 = std::max(k.y1, double(b[4]));
      k.zmax = std::max(k.zmax, b[5]);
      k.zmin = std::min(k.zmin, b[2]);
    }
  });
  double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
  g.zmax = -1e30f;
  g.zmin = 1e30f;
  for (int s = 0; s < slices; ++s) {
    const Bounds& k = bounds[s];
    bx0 = std::min(bx0, k.x0);
    by0 = std::min(by0, k.y0);
    bx1 = std::max(bx1, k.x1);
    by1 = std::max(by1, k.y1);
    g.zmax = std::max(g.zmax, k.zmax);
    g.zmin = std::min(g.zmin, k.zmin);
  }
  if (n == 0) {
    grid = g;
    return;
  }
  // About eight faces a cell.
  const double w = std::max(bx1 - bx0, 1e-3), h = std::max(by1 - by0, 1e-3);
  g.cell = std::max({std::sqrt(w * h * 8 / n), w / 1024, h / 1024});
  g.x0 = bx0;
  g.y0 = by0;
  g.nx = std::max(1, int(std::ceil(w / g.cell)));
  g.ny = std::max(1, int(std::ceil(h / g.cell)));
  const int cells = g.nx * g.ny;
  // Each face's cell (-1 for a wide face), each slice's count of faces a
  // cell, then where each slice's faces of a cell go.
  UnsetVector<int> at(n);
  UnsetVector<int> counts(size_t(slices) * cells);
  std::vector<int> wide[kMostGridSlices];
  double reach[kMostGridSlices] = {};
  bqComputeInParallel(slices, [&](int s) {
    int from, to;
    sliceOf(n, s, &from, &to);
    int* count = &counts[size_t(s) * cells];
    std::fill(count, count + cells, 0);
    for (int i = from; i < to; ++i) {
      const float* b = &boxes[6 * size_t(i)];
      if (b[3] - b[0] > 2 * g.cell || b[4] - b[1] > 2 * g.cell) {
        at[i] = -1;
        wide[s].push_back(i);
        continue;
      }
      const int ci = std::clamp(int((0.5 * (b[0] + b[3]) - g.x0) / g.cell), 0, g.nx - 1);
      const int cj = std::clamp(int((0.5 * (b[1] + b[4]) - g.y0) / g.cell), 0, g.ny - 1);
      at[i] = cj * g.nx + ci;
      count[at[i]]++;
      const double cx0 = g.x0 + ci * g.cell, cy0 = g.y0 + cj * g.cell;
      reach[s] = std::max({reach[s], cx0 - b[0], double(b[3]) - (cx0 + g.cell), cy0 - b[1],
                           double(b[4]) - (cy0 + g.cell)});
    }
  });
  for (int s = 0; s < slices; ++s) {
    g.reach = std::max(g.reach, reach[s]);
    g.wide.insert(g.wide.end(), wide[s].begin(), wide[s].end());
  }
  g.start.assign(cells + 1, 0);
  for (int c = 0; c < cells; ++c) {
    int place = g.start[c];
    for (int s = 0; s < slices; ++s) {
      int& count = counts[size_t(s) * cells + c];
      const int inSlice = count;
      count = place;  // now where the slice's first face of the cell goes
      place += inSlice;
    }
    g.start[c + 1] = place;
  }
  g.faces.resize(g.start[cells]);
  g.faceBox.resize(6 * g.faces.size());
  bqComputeInParallel(slices, [&](int s) {
    int from, to;
    sliceOf(n, s, &from, &to);
    int* place = &counts[size_t(s) * cells];
    for (int i = from; i < to; ++i) {
      const int c = at[i];
      if (c < 0) continue;
      const int q = place[c]++;
      g.faces[q] = i;
      std::copy(&boxes[6 * size_t(i)], &boxes[6 * size_t(i)] + 6, &g.faceBox[6 * size_t(q)]);
    }
  });
  // Each cell's box, highest and lowest points, from its faces in order.
  g.box.assign(4 * cells, 0);
  g.top.assign(cells, -1e30f);
  g.bottom.assign(cells, 1e30f);
  bqComputeInParallel(slices, [&](int s) {
    int from, to;
    sliceOf(cells, s, &from, &to);
    for (int c = from; c < to; ++c) {
      float* cb = &g.box[4 * c];
      for (int q = g.start[c]; q < g.start[c + 1]; ++q) {
        const float* b = &g.faceBox[6 * size_t(q)];
        if (q == g.start[c]) {
          cb[0] = b[0];
          cb[1] = b[1];
          cb[2] = b[3];
          cb[3] = b[4];
        } else {
          cb[0] = std::min(cb[0], b[0]);
          cb[1] = std::min(cb[1], b[1]);
          cb[2] = std::max(cb[2], b[3]);
          cb[3] = std::max(cb[3], b[4]);
        }
        g.top[c] = std::max(g.top[c], b[5]);
        g.bottom[c] = std::min(g.bottom[c], b[2]);
      }
    }
  });
  // Blocks, and parts of blocks, of the cells: their boxes, highest and
  // lowest points.
  auto group = [&g](int size, int* gx, int* gy, std::vector<float>& box, std::vector<float>& top,
                    std::vector<float>& bottom) {
    *gx = (g.nx + size - 1) / size;
    *gy = (g.ny + size - 1) / size;
    box.assign(4 * size_t(*gx) * *gy, 0);
    top.assign(size_t(*gx) * *gy, -1e30f);
    bottom.assign(size_t(*gx) * *gy, 1e30f);
    for (int j = 0; j < g.ny; ++j)
      for (int i = 0; i < g.nx; ++i) {
        const int c = j * g.nx + i, b = (j / size) * *gx + i / size;
        if (g.start[c] == g.start[c + 1]) continue;
        const float* cb = &g.box[4 * c];
        float* bb = &box[4 * b];
        if (top[b] == -1e30f) {
          std::copy(cb, cb + 4, bb);
        } else {
          bb[0] = std::min(bb[0], cb[0]);
          bb[1] = std::min(bb[1], cb[1]);
          bb[2] = std::max(bb[2], cb[2]);
          bb[3] = std::max(bb[3], cb[3]);
        }
        top[b] = std::max(top[b], g.top[c]);
        bottom[b] = std::min(bottom[b], g.bottom[c]);
      }
  };
  // The blocks and each size of parts side by side: each fills arrays of
  // its own.
  bqComputeInParallel(1 + kParts, [&](int k) {
    if (k == 0) {
      group(kBlock, &g.bx, &g.by, g.blockBox, g.blockTop, g.blockBottom);
      return;
    }
    FaceGrid::Parts& p = g.parts[k - 1];
    group(kPartSide[k - 1], &p.px, &p.py, p.box, p.top, p.bottom);
  });
  grid = std::move(g);
}

bool gridMatches(const FaceGrid& g, const Groupe* scene) {
  return g.scene == scene && g.contours == scene->contours && g.count == scene->nbContours &&
         g.edits == bqFaceEdits;
}

// The grids of the last other scenes walked, set aside when another scene's
// grid was made: computations run in turn on several open scenes find theirs
// again (on a city of 100,000 faces making one took a few milliseconds, as
// long as several of its sky opening points). A face edited anywhere leaves
// every grid stale (the count of edits is shared by all scenes): they go at
// the next change of grid, so grids of a closed scene do not stay for long
// either.
constexpr size_t kGridsAside = 3;
std::vector<FaceGrid> gridsAside;

void makeGridCurrent(const Groupe* scene) {
  if (gridMatches(grid, scene)) return;
  FaceGrid former = std::move(grid);
  const auto found = std::find_if(gridsAside.begin(), gridsAside.end(),
                                  [scene](const FaceGrid& g) { return gridMatches(g, scene); });
  const bool kept = found != gridsAside.end();
  if (kept) {
    grid = std::move(*found);
    gridsAside.erase(found);
  }
  auto stale = [scene](const FaceGrid& g) { return !g.scene || g.scene == scene || g.edits != bqFaceEdits; };
  gridsAside.erase(std::remove_if(gridsAside.begin(), gridsAside.end(), stale), gridsAside.end());
  if (!stale(former)) {
    if (gridsAside.size() >= kGridsAside) gridsAside.erase(gridsAside.begin());
    gridsAside.push_back(std::move(former));
  }
  if (!kept) buildGrid(scene);
}

// The point of view of one walk. Heights are measured along the view axis:
// looking straight down they are the world's heights negated, so that the
// ground below the eye is seen as a ceiling above a mirrored eye and walls
// hide what lies below them behind them as they hide what stands above.
struct Eye {
  double x, y, z;  // z: the eye's height
  double ray;
  double marginElevation;  // radians
  bqSphereMap map;
  bool up;    // looking up; else down, heights mirrored
  bool mark;  // marking faces for a painter's drawing, not filling
  // Looking horizontally in the orthogonal map (marking only), towards
  // this azimuth: faces below the eye show too, see hiddenAside.
  bool aside;
  double azimuth;
  // The view's axis is exactly vertical: a point at the eye's very height
  // is then drawn as below the horizon (see viewPoint), and so is a wall's
  // foot there.
  bool plumb;
  double axis[3];  // the view's axis
  // Marking looking straight up in the orthogonal map, where every face
  // keeps its own horizon arcs: the rim is checked pixel by pixel (see
  // rimCovered).
  bool rim;
};
BQ_THREAD_LOCAL Eye eye;

// Where a walk that marks keeps its marks: one flag a face of the scene.
BQ_THREAD_LOCAL std::vector<unsigned char> marks;

double heightOf(float z) { return eye.up ? double(z) : -double(z); }
// The highest point, in heights, of a box spanning world heights lo..hi.
double topOf(float lo, float hi) { return eye.up ? double(hi) : -double(lo); }

double wrapAngle(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a <= -kPi) a += 2 * kPi;
  return a;
}

int binOf(int b) { return ((b % kBins) + kBins) % kBins; }

// Radius in pixels of the circle of directions at elevation e.
double radiusAt(double e) {
  const float d[3] = {float(std::cos(e)), 0, float(std::sin(e))};
  float uv[2];
  eye.map(d, uv);
  return std::fabs(uv[0]) * eye.ray;
}

// The radius at elevations from the horizon up, in steps: each entry the
// radius at the top of its step, where the maps' radii are least. Looked up
// for margins in azimuth, for which a smaller radius only widens them.
constexpr int kRadiusSteps = 1024;
constexpr double kRadiusStep = (kPi / 2) / kRadiusSteps;
struct RadiusTable {
  bqSphereMap map = nullptr;
  double ray = -1;
  float radius[kRadiusSteps];
};

// A walk's work areas, one set a thread: the first thread's here, computing
// threads' their own (glOwnCoverBuffers). skyDepth: for a painter's
// drawing, hiding needs the wall to stand in front: per bin, the farthest
// horizontal distance from the eye of the wall that set the skyline,
// within the bin.
// Looking aside, per bin, the wall that set the skyline and the elevation
// down to which it covers the bin (0 exactly for a wall standing at the
// eye's height, whose foot is the straight line through the image's centre).
struct WalkAreas {
  float skyline[kBins];
  double skyDepth[kBins];
  float skyFloor[kBins];
  int skyWall[kBins];
  RadiusTable radii;
};
WalkAreas firstAreas;
BQ_THREAD_LOCAL float* skyline = firstAreas.skyline;
BQ_THREAD_LOCAL double* skyDepth = firstAreas.skyDepth;
BQ_THREAD_LOCAL float* skyFloor = firstAreas.skyFloor;
BQ_THREAD_LOCAL int* skyWall = firstAreas.skyWall;
BQ_THREAD_LOCAL RadiusTable* radii = &firstAreas.radii;

void prepareRadii() {
  if (radii->map == eye.map && radii->ray == eye.ray) return;
  for (int i = 0; i < kRadiusSteps; ++i) radii->radius[i] = float(radiusAt((i + 1) * kRadiusStep) * (1 - 1e-6));
  radii->map = eye.map;
  radii->ray = eye.ray;
}

// The eye of a walk in the current view (see Eye), its map's radii ready.
void readyEye(bool up, bool mark, bool aside, bool rim) {
  const float* axis = bqGetProjectionAxes() + 6;
  eye = {Observateur[0], Observateur[1], up ? Observateur[2] : -Observateur[2], _echelle,
         kMarginPixels * 2 / _echelle, bqGetSphereMap(), up, mark, aside, std::atan2(axis[1], axis[0]),
         axis[0] == 0 && axis[1] == 0, {axis[0], axis[1], axis[2]}, rim};
  prepareRadii();
}

// A radius no larger than the one at elevation e (from 0 to pi / 2).
double radiusBelow(double e) {
  const int i = int(e / kRadiusStep);
  return i < 0 ? radii->radius[0] : i >= kRadiusSteps ? 0.0 : radii->radius[i];
}

// The elevation under which the skyline must stay for a face that rises to
// elevation e to be hidden: e raised by the margin. The orthogonal map
// crowds low elevations into few pixels (its radius goes as their cosine):
// there the margin is found from the radius itself.
double lifted(double e) {
  if (eye.map != ORTsphere2plan) return e + eye.marginElevation;
  const double c = std::cos(e) - kMarginPixels / eye.ray;
  return c > 0 ? std::acos(c) : kPi / 2;
}

// Looking aside, the orthogonal map draws the direction at angle t from the
// view axis at ray sin(t) from the centre. For a face whose directions
// stand within t of the axis, take the reach u with sin u = sin t + margin
// / ray: any direction farther than u from the axis is drawn at least the
// margin away from the face's image, and two directions within u of the
// axis at least ray cos(u) times their chord apart. Faces too near the rim
// (sin u near 1) are always kept; rim arcs never come near the others.
// Pixels the face's image keeps inside its wall's: the chords of both
// outlines (a pixel each) and GL's snapping, with room to spare.
constexpr double kAsideMarginPixels = 3;
constexpr double kAsideMostReach = 0.99;  // sin u

// The horizontal distance from the eye to the nearest point of the box
// [x0, x1] x [y0, y1]; 0 when the eye stands over it.
double nearestOf(double x0, double y0, double x1, double y1) {
  const double dx = std::max({x0 - eye.x, eye.x - x1, 0.0});
  const double dy = std::max({y0 - eye.y, eye.y - y1, 0.0});
  return std::sqrt(dx * dx + dy * dy);
}

// How much wider than the bounding corners' arctangents a box's span of
// azimuths is taken, beside their error.
constexpr double kSpanSlack = 1e-6;

// The box's two corners that bound its directions from the eye, as seen
// from the eye: the one farthest clockwise (c0) and the one farthest
// counter-clockwise (c1), by where the eye stands beside the box. The
// hidden test every visited face and cell pays then takes two arctangents,
// not five. False when the eye stands over the box (every azimuth).
bool boundingCorners(double x0, double y0, double x1, double y1, double c0[2], double c1[2]) {
  const int col = eye.x < x0 ? 0 : eye.x > x1 ? 2 : 1;
  const int row = eye.y < y0 ? 0 : eye.y > y1 ? 2 : 1;
  // Corners by number: bit 0 picks x1 over x0, bit 1 y1 over y0. Per place
  // of the eye (row, then column), the clockwise and counter-clockwise one.
  static constexpr int kClockwise[3][3] = {{1, 1, 3}, {0, -1, 3}, {0, 2, 2}};
  static constexpr int kCounter[3][3] = {{2, 0, 0}, {2, -1, 1}, {3, 3, 1}};
  const int a = kClockwise[row][col], b = kCounter[row][col];
  if (a < 0) return false;
  const double xs[2] = {x0 - eye.x, x1 - eye.x}, ys[2] = {y0 - eye.y, y1 - eye.y};
  c0[0] = xs[a & 1];
  c0[1] = ys[a >> 1];
  c1[0] = xs[b & 1];
  c1[1] = ys[b >> 1];
  return true;
}

// How far counter-clockwise from azimuth a0 the azimuth a1 lies, in
// [0, pi]: the span between two bounding corners, near pi wrapping to near
// -pi.
double counterClockwise(double a0, double a1) {
  double span = wrapAngle(a1 - a0);
  if (span < -kPi / 2) span += 2 * kPi;
  return std::max(span, 0.0);
}

// What a wall of the skyline covers: its vertical sides' azimuths, its
// foot's azimuth and distance across the ground, its lower top and higher
// foot. Bins of its span are numbered from b0, unwrapped. The skyline is
// raised from it, and looking aside the hidden test asks it again.
struct WallCover {
  int b0 = 0, b1 = 0;  // the bins wholly between its sides, b0 .. b1 - 1
  double foot = 0, dperp = 0, top = 0, bottom = 0;
  bool footAtEye = false;
};

// The cover of the face that raised the skyline (a vertical quadrilateral
// with two vertical sides, from at most the eye's height up); false when it
// is no such wall.
bool wallCover(const Contour& f, WallCover* w) {
  if (f.count != 5 || std::fabs(f.plane[2]) > 1e-4f) return false;
  const double tx = -f.plane[1], ty = f.plane[0];
  const double tn = std::hypot(tx, ty);
  if (tn < 0.5) return false;
  double s[4];
  double smin = 1e300, smax = -1e300;
  for (int i = 0; i < 4; ++i) {
    s[i] = (f.points[3 * i] * tx + f.points[3 * i + 1] * ty) / tn;
    smin = std::min(smin, s[i]);
    smax = std::max(smax, s[i]);
  }
  const double tol = 1e-5 * (smax - smin) + 1e-6;
  if (smax - smin < 10 * tol) return false;
  int ends[2][2], counts[2] = {0, 0};
  for (int i = 0; i < 4; ++i) {
    const int side = std::fabs(s[i] - smin) <= tol ? 0 : std::fabs(s[i] - smax) <= tol ? 1 : -1;
    if (side < 0 || counts[side] == 2) return false;
    ends[side][counts[side]++] = i;
  }
  if (counts[0] != 2 || counts[1] != 2) return false;
  double top = 1e300, bottom = -1e300, px[2], py[2];
  bool footAtEye = true;
  for (int side = 0; side < 2; ++side) {
    const float* a = f.points + 3 * ends[side][0];
    const float* b = f.points + 3 * ends[side][1];
    if (std::fabs(a[0] - b[0]) > tol || std::fabs(a[1] - b[1]) > tol) return false;
    const double ha = heightOf(a[2]), hb = heightOf(b[2]);
    // Looking aside, a wall standing at the eye's height covers from the
    // image's middle line up; looking plumb up or down, from below the
    // horizon, its foot cut there as any wall's that goes below the eye.
    if (std::min(ha, hb) > (eye.aside || eye.plumb ? eye.z : eye.z - 1e-3)) return false;
    footAtEye = footAtEye && std::min(ha, hb) == eye.z;
    top = std::min(top, std::max(ha, hb));
    bottom = std::max(bottom, std::min(ha, hb));
    px[side] = a[0];
    py[side] = a[1];
  }
  if (top <= eye.z) return false;
  const double lx = px[1] - px[0], ly = py[1] - py[0];
  const double len = std::hypot(lx, ly);
  const double dperp = std::fabs(lx * (eye.y - py[0]) - ly * (eye.x - px[0])) / len;
  if (dperp < 1e-3) return false;
  // The wall's azimuths by the quick arctangent: the bins wholly between
  // its sides are taken a millionth of a radian inside them, and each bin's
  // angle from the foot a millionth larger, so that the wall is never taken
  // to cover more than it does (nor to stand nearer). A wall seen across
  // nearly half the sky, whose sides the error could swap, raises nothing.
  double a0 = coverAtan2(py[0] - eye.y, px[0] - eye.x);
  double span = wrapAngle(coverAtan2(py[1] - eye.y, px[1] - eye.x) - a0);
  if (std::fabs(span) > kPi - kSpanSlack) return false;
  if (span < 0) {
    a0 += span;
    span = -span;
  }
  const double t = ((eye.x - px[0]) * lx + (eye.y - py[0]) * ly) / (len * len);
  w->foot = coverAtan2(py[0] + t * ly - eye.y, px[0] + t * lx - eye.x);
  w->b0 = int(std::ceil((a0 + kSpanSlack) / kBinWidth));
  w->b1 = std::min(int(std::floor((a0 + span - kSpanSlack) / kBinWidth)), w->b0 + kBins);
  w->dperp = dperp;
  w->top = top;
  w->bottom = bottom;
  w->footAtEye = footAtEye;
  return true;
}

// The covers of the walls a thread's hidden tests asked of, by wall, with
// what they were worked out from: the eye and the wall's outline (a wall
// of the same index may be another face, of another scene or edited).
// A wall's cover is asked by many faces of a walk.
struct WallCoverEntry {
  int wall = -1;
  double x = 0, y = 0, z = 0;
  bool up = true;
  short count = 0;
  float plane[3] = {0, 0, 0};
  float points[12] = {};
  bool ok = false;
  WallCover cover;
};
constexpr int kWallCoverCache = 256;

const WallCover* cachedWallCover(int wall) {
  static BQ_THREAD_LOCAL WallCoverEntry cache[kWallCoverCache];
  WallCoverEntry& e = cache[wall & (kWallCoverCache - 1)];
  const Contour& f = grid.contours[wall];
  // wallCover reads the first four points of a wall of five.
  const bool samePoints = f.count == 5 && e.count == 5 && std::equal(e.points, e.points + 12, f.points);
  if (e.wall != wall || e.x != eye.x || e.y != eye.y || e.z != eye.z || e.up != eye.up || !samePoints ||
      !std::equal(e.plane, e.plane + 3, f.plane)) {
    e.wall = wall;
    e.x = eye.x;
    e.y = eye.y;
    e.z = eye.z;
    e.up = eye.up;
    e.count = static_cast<short>(f.count);
    std::copy(f.plane, f.plane + 3, e.plane);
    if (f.count == 5) std::copy(f.points, f.points + 12, e.points);
    e.ok = wallCover(f, &e.cover);
  }
  return e.ok ? &e.cover : nullptr;
}

// Whether the wall covers the `count` bins from bin k (wrapped) on as the
// skyline's checks ask of a face: up to eTop and down to eBottom (the
// margins added), nearer than `nearest`. The wall's distance grows with the
// angle from its foot, which is largest at one end of the run: the
// elevations and the distance found there bound the whole run's (the
// arctangents' errors taken against the wall, as when it raises the
// skyline).
bool wallCoversBins(const WallCover& w, int k, int count, double nearest, double eTop, double eBottom,
                    double bottom) {
  const int b = w.b0 + binOf(k - w.b0);
  if (b + count > w.b1) return false;
  auto offAt = [&w](int bin) {
    return std::max(std::fabs(wrapAngle(bin * kBinWidth - w.foot)), std::fabs(wrapAngle((bin + 1) * kBinWidth - w.foot)));
  };
  const double off = std::max(offAt(b), offAt(b + count - 1)) + kSpanSlack;
  if (off >= kPi / 2) return false;
  const double farthest = w.dperp / std::cos(off);
  const float rise = float(coverAtan2(w.top - eye.z, farthest) - 2 * kCoverAtanError);
  if (farthest * (1 + 1e-6) + 1e-4 >= nearest || rise < eTop) return false;
  const float floor = w.footAtEye ? 0.0f : float(coverAtan2(w.bottom - eye.z, farthest) + 2 * kCoverAtanError);
  return (floor == 0.0f && bottom >= eye.z) || floor <= eBottom;
}

// Looking aside, whether walls nearer than the box [x0, x1] x [y0, y1] from
// height `bottom` to `top` cover every direction to it, the margins
// included, each direction's margin inside one wall: the seams between two
// walls' images are drawn with chords of their own and may leave a pixel of
// what lies behind, so a seam near a direction must lie inside a wall that
// goes on behind the other.
// The box's azimuths are bounded by its two bounding corners, widened by
// kSpanSlack, and the cheap tests come first: most faces a sideways view
// visits show in the bin of their clockwise corner, told from one
// arctangent, or in their counter-clockwise corner's, or lie too far off
// the axis in azimuth alone, told from two.
bool hiddenAside(double x0, double y0, double x1, double y1, double bottom, double top) {
  const double nearest = nearestOf(x0, y0, x1, y1);
  if (nearest == 0) return false;
  double c0[2], c1[2];
  if (!boundingCorners(x0, y0, x1, y1, c0, c1)) return false;
  const double a0 = coverAtan2(c0[1], c0[0]);
  const int first = binOf(int(std::floor(a0 / kBinWidth)));
  if (skyWall[first] < 0 || skyDepth[first] >= nearest) return false;
  const double span = counterClockwise(a0, coverAtan2(c1[1], c1[0]));
  const double off = wrapAngle(a0 - eye.azimuth);
  const double azimuthOff = std::max(std::fabs(off), std::fabs(off + span)) + kCoverAtanError + kSpanSlack;
  if (azimuthOff >= kPi / 2) return false;
  // Before the elevations' two arctangents: a nearer wall must also cover
  // the counter-clockwise corner's bin, and the azimuth alone may already
  // take the face too near the rim (the angle off the axis is at least it).
  const int last = binOf(int(std::floor((a0 + span) / kBinWidth)));
  if (skyWall[last] < 0 || skyDepth[last] >= nearest) return false;
  if (std::sin(azimuthOff) + kAsideMarginPixels / eye.ray >= kAsideMostReach) return false;
  const double fx = std::max(std::fabs(x0 - eye.x), std::fabs(x1 - eye.x));
  const double fy = std::max(std::fabs(y0 - eye.y), std::fabs(y1 - eye.y));
  const double farthest = std::sqrt(fx * fx + fy * fy);
  // The face's elevations, widened by the error of the arctangent.
  const double eTop = coverAtan2(top - eye.z, top >= eye.z ? nearest : farthest) + kCoverAtanError;
  const double eBottom = coverAtan2(bottom - eye.z, bottom >= eye.z ? farthest : nearest) - kCoverAtanError;
  const double elevationOff = std::max(std::fabs(eTop), std::fabs(eBottom));
  if (elevationOff >= kPi / 2) return false;
  // The cosine of the face's largest angle from the axis is at least this.
  const double cosOff = std::cos(azimuthOff) * std::cos(elevationOff);
  const double sinReach = std::sqrt(std::max(0.0, 1 - cosOff * cosOff)) + kAsideMarginPixels / eye.ray;
  if (sinReach >= kAsideMostReach) return false;
  // Elevations apart by m are at least a chord of m apart; azimuths apart
  // by a at elevation e, at least cos(e) sin(a).
  const double m = kAsideMarginPixels / (eye.ray * std::sqrt(1 - sinReach * sinReach));
  const double sinA = m / std::cos(elevationOff);
  if (sinA >= 0.5) return false;
  // The corners' arctangents bound the span to within their error.
  const double ma = std::asin(sinA) + kCoverAtanError + kSpanSlack;
  const int b0 = int(std::floor((a0 - ma) / kBinWidth));
  const int b1 = int(std::floor((a0 + span + ma) / kBinWidth));
  if (b1 - b0 >= kBins / 4) return false;
  // Every direction of the face must keep the margin inside one wall: the
  // bins within h of a direction's bin are covered by one wall. The bins
  // are swept with the wall that covers the last window, its cover carried
  // on while it lasts: through the bins where it sets the skyline, else by
  // its own cover (taller walls behind may stand above it); where it ends,
  // the wall on top at the window's end must cover the whole window. Where
  // two walls' images meet without one going on behind the other, their
  // seams' pixels may show what lies behind: the face is kept.
  const int h = int(std::ceil(ma / kBinWidth));
  const double err = kCoverAtanError + kSpanSlack;
  const int kA = int(std::floor((a0 - err) / kBinWidth)), kB = int(std::floor((a0 + span + err) / kBinWidth));
  const double coverTop = eTop + m, coverBottom = eBottom - m;
  // Whether the wall on top in bin j covers the face's elevations, nearer.
  auto topCovers = [&](int j) {
    const int k = binOf(j);
    if (skyWall[k] < 0 || skyDepth[k] >= nearest || skyline[k] < coverTop) return false;
    // A wall standing at the eye's height and a face that does not reach
    // below it share the image's straight middle line, on no pixel centre.
    return (skyFloor[k] == 0.0f && bottom >= eye.z) || skyFloor[k] <= coverBottom;
  };
  int wall = -1, coverEnd = 0;  // bins from the window's start to coverEnd are the wall's
  for (int k = kA; k <= kB; ++k) {
    const int need = k + h;
    while (wall >= 0 && coverEnd < need) {
      const int j = coverEnd + 1;
      if (skyWall[binOf(j)] == wall && topCovers(j)) {
        coverEnd = j;
        continue;
      }
      const WallCover* cover = cachedWallCover(wall);
      if (cover && wallCoversBins(*cover, binOf(j), need - j + 1, nearest, coverTop, coverBottom, bottom))
        coverEnd = need;
      break;
    }
    if (wall >= 0 && coverEnd >= need) continue;
    // The wall on top at the window's end, over the whole window.
    const int next = skyWall[binOf(need)];
    if (next < 0 || !topCovers(need)) return false;
    const WallCover* cover = cachedWallCover(next);
    if (!cover || !wallCoversBins(*cover, binOf(k - h), 2 * h + 1, nearest, coverTop, coverBottom, bottom))
      return false;
    wall = next;
    coverEnd = need;
  }
  return true;
}

// Looking aside, whether the box [x0, x1] x [y0, y1] x [z0, z1] lies wholly
// behind the eye, beyond the plane through it across the view's axis by
// more than the projection's rounding: its faces lie below the horizon,
// fill nothing and so hide nothing. Half the city stands there; its cells
// need not be visited face by face.
bool behindAside(double x0, double y0, double x1, double y1, double z0, double z1) {
  const double* a = eye.axis;
  const double along = std::max(x0 * a[0], x1 * a[0]) + std::max(y0 * a[1], y1 * a[1]) +
                       std::max(z0 * a[2], z1 * a[2]) - (eye.x * a[0] + eye.y * a[1] + eye.z * a[2]);
  const double scale = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1), std::fabs(z0),
                                 std::fabs(z1), std::fabs(eye.x), std::fabs(eye.y), std::fabs(eye.z)});
  return along < -(1e-3 + 1e-5 * scale);
}

// Every direction from the eye to the box [x0, x1] x [y0, y1] up to height
// `top` lies under the skyline, margins included; when marking, behind the
// walls that raised it too. Looking aside, from height `bottom` up.
bool underSkyline(double x0, double y0, double x1, double y1, double bottom, double top) {
  if (eye.aside) return hiddenAside(x0, y0, x1, y1, bottom, top);
  const double nearest = nearestOf(x0, y0, x1, y1);
  if (nearest == 0) return false;
  const double e = lifted(coverAtan2(top - eye.z, nearest) + kCoverAtanError);
  if (e >= 1.45) return false;
  const double r = radiusBelow(e);
  if (r < 4 * kMarginPixels) return false;
  double c0[2], c1[2];
  if (!boundingCorners(x0, y0, x1, y1, c0, c1)) return false;
  // The bin of the clockwise corner first: many faces that show, show
  // there, and are told from one arctangent.
  const double a0 = coverAtan2(c0[1], c0[0]);
  const int first = binOf(int(std::floor(a0 / kBinWidth)));
  if (skyline[first] < e || (eye.mark && skyDepth[first] >= nearest)) return false;
  const double a1 = a0 + counterClockwise(a0, coverAtan2(c1[1], c1[0]));
  // The arctangents of two corners bound the span to within their error
  // (their rounding beside the five of a span about the centre: a few
  // hundred-millionths of a radian, covered many times over).
  const double m = kMarginPixels / r + kCoverAtanError + kSpanSlack;
  const int b0 = int(std::floor((a0 - m) / kBinWidth));
  const int b1 = int(std::floor((a1 + m) / kBinWidth));
  if (b1 - b0 >= kBins) return false;
  for (int b = b0, k = binOf(b0); b <= b1; ++b, k = k + 1 == kBins ? 0 : k + 1) {
    if (skyline[k] < e) return false;
    if (eye.mark && skyDepth[k] >= nearest) return false;
  }
  return true;
}

// A filled face that is a vertical quadrilateral with two vertical sides,
// from below the eye to above it, covers for each azimuth between its sides
// every elevation from below the horizon up to its lower top corner's height
// seen at the farthest distance of the bin: the skyline rises to it in the
// bins wholly between the sides. `fills` tells whether the face fills any
// pixel; it is asked only of such walls.
void raiseSkyline(const Contour& f, bool (*fills)(const Contour&)) {
  WallCover w;
  if (!wallCover(f, &w)) return;
  const int b0 = w.b0, b1 = w.b1;
  const double foot = w.foot, dperp = w.dperp, top = w.top, bottom = w.bottom;
  const bool footAtEye = w.footAtEye;
  // The elevation the wall reaches in each bin, and whether it rises above
  // the skyline in any: a wall that raises nothing need not be asked
  // whether it fills a pixel (when marking, that asks for its projection).
  float rise[kBins];
  double reach[kBins];
  bool raises = false;
  for (int b = b0; b < b1; ++b) {
    const double off = std::max(std::fabs(wrapAngle(b * kBinWidth - foot)),
                                std::fabs(wrapAngle((b + 1) * kBinWidth - foot))) +
                       kSpanSlack;
    rise[b - b0] = -2;  // below any skyline
    if (off >= kPi / 2) continue;
    reach[b - b0] = dperp / std::cos(off);
    rise[b - b0] = float(coverAtan2(top - eye.z, reach[b - b0]) - 2 * kCoverAtanError);
    raises = raises || rise[b - b0] > skyline[binOf(b)];
  }
  if (!raises || (fills && !fills(f))) return;
  for (int b = b0; b < b1; ++b) {
    const float e = rise[b - b0];
    float& sky = skyline[binOf(b)];
    if (e > sky) {
      const double farthest = reach[b - b0];
      sky = e;
      // Rounded up, so that a face in the wall's own plane is never taken
      // for one behind it.
      skyDepth[binOf(b)] = farthest * (1 + 1e-6) + 1e-4;
      // The foot's highest elevation in the bin: the foot below the eye
      // rises towards the horizon with distance.
      skyFloor[binOf(b)] =
          footAtEye ? 0.0f : float(coverAtan2(bottom - eye.z, farthest) + 2 * kCoverAtanError);
      skyWall[binOf(b)] = int(&f - grid.contours);
    }
  }
}

bool fillsSomePixel(const Contour& f) { return glComputeFaceFills(&f); }

// Looking straight up or down, the image of a face within the box [x0, x1]
// x [y0, y1] of world ground coordinates whose highest point stands at
// height `top` lies in the sector of the disc between the azimuths of the
// box's corners, from the rim in to the radius of the highest elevation of
// the box (its top seen at its nearest distance): every point the
// projection would make does, and the rim points the face's horizon joins
// pass by. The sector: from radius `inner` out to the rim (`outer`),
// between the directions e0 and e1 of the square (unit vectors,
// counter-clockwise from e0 to e1, less than a quarter turn apart), each
// already turned outwards. False when it is not bounded so.
struct Sector {
  double inner, outer, e0[2], e1[2];
};
bool sectorOf(double bx0, double by0, double bx1, double by1, double top, Sector* out) {
  double c0[2], c1[2];
  if (!boundingCorners(bx0, by0, bx1, by1, c0, c1)) return false;
  const double dx = std::max({bx0 - eye.x, eye.x - bx1, 0.0});
  const double dy = std::max({by0 - eye.y, eye.y - by1, 0.0});
  const double e = coverAtan2(top - eye.z, std::sqrt(dx * dx + dy * dy)) + kCoverAtanError;
  const double inner = e >= kPi / 2 ? 0.0 : radiusBelow(std::max(e, 0.0));
  const double outer = eye.ray;
  // Directions in the image: world directions through the view's axes,
  // which turn (or mirror) the ground's, so that the corners bounding the
  // box's azimuths bound its image directions too. Each is turned outwards
  // by two millionths of a radian, more than the axes' rounding and than
  // the arctangents' error where the bounds were angles.
  const float* axes = bqGetProjectionAxes();
  double d[2][2];
  for (int k = 0; k < 2; ++k) {
    const double* c = k ? c1 : c0;
    const double u = c[0] * axes[0] + c[1] * axes[1], v = c[0] * axes[3] + c[1] * axes[4];
    const double n = std::sqrt(u * u + v * v);
    if (!(n > 0)) return false;
    d[k][0] = u / n;
    d[k][1] = v / n;
  }
  if (d[0][0] * d[1][1] - d[0][1] * d[1][0] < 0) std::swap(d[0], d[1]);  // mirrored
  // A quarter turn or more (to the slack) is not bounded so.
  if (d[0][0] * d[1][0] + d[0][1] * d[1][1] <= kSpanSlack) return false;
  static const double kWiden = 2 * kSpanSlack, cw = std::cos(kWiden), sw = std::sin(kWiden);
  *out = {inner, outer, {d[0][0] * cw + d[0][1] * sw, d[0][1] * cw - d[0][0] * sw},
          {d[1][0] * cw - d[1][1] * sw, d[1][1] * cw + d[1][0] * sw}};
  return true;
}

// The box, in the square's coordinates, of that sector: it holds the
// straight lines the drawing joins those points with too.
void boxOfSector(const Sector& sector, double out[4]) {
  const double inner = sector.inner, outer = sector.outer;
  const double* e0 = sector.e0;
  const double* e1 = sector.e1;
  double x0 = std::min({inner * e0[0], outer * e0[0], inner * e1[0], outer * e1[0]});
  double x1 = std::max({inner * e0[0], outer * e0[0], inner * e1[0], outer * e1[0]});
  double y0 = std::min({inner * e0[1], outer * e0[1], inner * e1[1], outer * e1[1]});
  double y1 = std::max({inner * e0[1], outer * e0[1], inner * e1[1], outer * e1[1]});
  // The sector's widest points where it crosses an axis (taken when it
  // only touches one, which changes nothing).
  static constexpr double kAxes[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (const auto& a : kAxes) {
    if (e0[0] * a[1] - e0[1] * a[0] < 0 || a[0] * e1[1] - a[1] * e1[0] < 0) continue;
    x0 = std::min(x0, outer * a[0]);
    x1 = std::max(x1, outer * a[0]);
    y0 = std::min(y0, outer * a[1]);
    y1 = std::max(y1, outer * a[1]);
  }
  const double slack = 1e-3;
  out[0] = x0 - slack;
  out[1] = x1 + slack;
  out[2] = y0 - slack;
  out[3] = y1 + slack;
}

bool sectorBox(double bx0, double by0, double bx1, double by1, double top, double out[4]) {
  Sector sector;
  if (!sectorOf(bx0, by0, bx1, by1, top, &sector)) return false;
  boxOfSector(sector, out);
  return true;
}

// The pixels read of the current walk's fill, or null for all of them.
BQ_THREAD_LOCAL const CoverReadPixels* readPixels = nullptr;

// The pixels counted of the current walk's fill, kept covered as it goes,
// or null.
BQ_THREAD_LOCAL CoverageMask* coverMask = nullptr;

// Looking straight up or down, the pixels of coverMask by direction from
// the square's centre (started with each walk that keeps one).
SectorCoverage& coverSectors() {
  static BQ_THREAD_LOCAL SectorCoverage sectors;
  return sectors;
}

// Whether every pixel counted that the images of faces within the sector
// (see sectorOf) may reach is covered already: the sector's pixels as far
// in as the drawing may reach. Where the sector spans many directions, or
// stands in a thin band along the rim, its box takes in much that it does
// not: pixels along the rim that only faces farther out may yet cover.
// Asked looking down only: there the walls' feet stand in such bands, far
// out along the streets, and the skyline they raise near the horizon
// hides little; looking up the skyline hides most of what the sectors
// would, and asking them cost more than it spared. Sky opening's walks up
// on a city of 100,000 faces gained nothing measurable from them either:
// asked for its cells, or for its faces too, they left out 1 to 2.5% of
// the faces visited. Of the faces visited there, most reach no pixel
// centre or only covered ones, which their boxes tell at once; the sectors
// of those it fills mostly hold rim pixels still open in the street gaps
// near the horizon, which only the faces' own images tell apart.
bool maskCoversSector(const Sector& sector) {
  if (eye.aside || eye.up) return false;
  return coverSectors().covers(coverMask->pixels(), sector.inner - coverSectorDepth(sector.inner, sector.e0, sector.e1),
                               sector.e0, sector.e1, kCoverSectorSpare);
}

bool orthogonalBox(const float* box, double out[4]);

// The box, in the square's coordinates, of the images of the points within
// the world box b (six floats, as Contour::box) in the current walk's view:
// looking straight up or down, the sector's (and the sector); looking aside
// (the orthogonal map), the box's own projection, unless rims are joined
// outside the disc, where the joins may run beyond it.
bool walkImage(const float* b, double box[4], Sector* sector) {
  if (eye.aside) return !bqHorizonJoinedOutside() && orthogonalBox(b, box);
  if (!sectorOf(b[0], b[1], b[3], b[4], topOf(b[2], b[5]), sector)) return false;
  boxOfSector(*sector, box);
  return true;
}

// What filling a face that is not hidden would change, found without
// projecting it from the box of its image: no pixel at all, or none read
// or counted (its pixels already covered), or some. `b` is the face's box
// (six floats, as Contour::box), read from the grid's copy: far faces that
// reach no pixel are then told without reading the face itself.
enum class Reach { None, Unread, Some };
Reach faceReach(const float* b) {
  double box[4];
  Sector sector;
  if (!walkImage(b, box, &sector)) return Reach::Some;
  if (glBoxMissesPixelCentres(float(box[0]), float(box[1]), float(box[2]), float(box[3]))) return Reach::None;
  if (readPixels && !readPixels->anyIn(box[0], box[1], box[2], box[3])) return Reach::Unread;
  if (coverMask && coverMask->coversBox(box[0], box[1], box[2], box[3])) return Reach::Unread;
  if (coverMask && maskCoversSector(sector)) return Reach::Unread;
  return Reach::Some;
}

// A cell (or block) of the grid, its faces within the ground box cellBox
// (x0 y0 x1 y1) from world height `low` to `high`, whose faces' images
// surely reach no pixel read, or only pixels counted that are covered
// already.
bool readNowhere(const float* cellBox, float low, float high) {
  if ((!readPixels && !coverMask) || eye.mark) return false;
  const float b[6] = {cellBox[0], cellBox[1], low, cellBox[2], cellBox[3], high};
  double box[4];
  Sector sector;
  if (!walkImage(b, box, &sector)) return false;
  return (readPixels && !readPixels->anyIn(box[0], box[1], box[2], box[3])) ||
         (coverMask && (coverMask->coversBox(box[0], box[1], box[2], box[3]) || maskCoversSector(sector)));
}

// ---- The rim, looking straight up in the orthogonal map ----
//
// There every face that crosses the horizon is drawn with its own arc of
// it, whose chords fall up to a pixel and a half inside the circle: a
// nearer wall leaves uncovered the rim pixels under its chords, and farther
// faces whose chords pass outside them own those pixels. So a face that the
// skyline hides is left out only when every pixel of the band along the
// rim within its azimuths is surely covered by a kept wall drawn after it:
// a whole vertical wall that crosses the horizon, nearer than the face
// everywhere and rising higher than the face in every direction of the
// pixel's azimuth. Both then show at some direction of that azimuth, the
// wall in front, so the tree draws the wall later.

// How far inside the circle the chords may leave pixels uncovered; no face
// reaches pixel centres farther out than kRimBeyond outside it (its points
// on the circle to float rounding, GL's snapping by 1/512 pixel).
constexpr double kRimBand = 2.0;
constexpr double kRimBeyond = 0.005;
constexpr int kRimBuckets = 720;
constexpr double kRimBucket = 2 * kPi / kRimBuckets;

struct RimBand {
  double ray = -1;
  std::vector<float> x, y, angle;  // centres of the pixels in the band
  std::vector<int> start;          // kRimBuckets + 1 offsets into `order`, by angle
  std::vector<int> order;
  // Of each pixel, the kept wall found covering it that stands nearest:
  // its farthest distance, the least elevation of its top, its index.
  std::vector<double> far, top;
  std::vector<int> wall;
};
BQ_THREAD_LOCAL RimBand* rimBand = nullptr;
// The faces the tree holds whole, while a walk checks the rim.
BQ_THREAD_LOCAL const unsigned char* wholeFaces = nullptr;

void prepareRim(double ray) {
  static BQ_THREAD_LOCAL std::unique_ptr<RimBand> own;
  if (!own) own = std::make_unique<RimBand>();
  rimBand = own.get();
  RimBand& r = *rimBand;
  if (r.ray != ray) {
    r = RimBand();
    r.ray = ray;
    const int n = int(2 * ray);
    std::vector<int> bucketOf;
    for (int row = 0; row < n; ++row)
      for (int col = 0; col < n; ++col) {
        const double x = col + 0.5 - ray, y = row + 0.5 - ray, d = std::hypot(x, y);
        if (d < ray - kRimBand || d > ray + kRimBeyond) continue;
        const double a = std::atan2(y, x);
        r.x.push_back(float(x));
        r.y.push_back(float(y));
        r.angle.push_back(float(a));
        bucketOf.push_back(std::clamp(int((a + kPi) / kRimBucket), 0, kRimBuckets - 1));
      }
    r.start.assign(kRimBuckets + 1, 0);
    for (int b : bucketOf) r.start[b + 1]++;
    for (int b = 0; b < kRimBuckets; ++b) r.start[b + 1] += r.start[b];
    r.order.resize(bucketOf.size());
    std::vector<int> fill(r.start.begin(), r.start.end() - 1);
    for (size_t i = 0; i < bucketOf.size(); ++i) r.order[fill[bucketOf[i]]++] = int(i);
  }
  r.far.assign(r.x.size(), 1e300);
  r.top.assign(r.x.size(), -1e300);
  r.wall.assign(r.x.size(), -1);
}

// The span of image angles (mid + lo .. mid + hi) of the box's directions;
// false when the eye stands in the box or the span is not narrow.
bool imageSpan(double x0, double y0, double x1, double y1, double* mid, double* lo, double* hi) {
  if (eye.x >= x0 && eye.x <= x1 && eye.y >= y0 && eye.y <= y1) return false;
  const float* axes = bqGetProjectionAxes();
  auto imageAngle = [axes](double x, double y) {
    return coverAtan2(x * axes[3] + y * axes[4], x * axes[0] + y * axes[1]);
  };
  *mid = imageAngle(0.5 * (x0 + x1) - eye.x, 0.5 * (y0 + y1) - eye.y);
  *lo = *hi = 0;
  for (int i = 0; i < 4; ++i) {
    const double a = wrapAngle(imageAngle((i & 1 ? x1 : x0) - eye.x, (i & 2 ? y1 : y0) - eye.y) - *mid);
    *lo = std::min(*lo, a);
    *hi = std::max(*hi, a);
  }
  return *hi - *lo < kPi / 2;
}

// Calls visit(pixel) for the pixels of the band whose centres lie within
// the span of image angles, widened by what GL's snapping may move a point
// (and the error of coverAtan2); stops when it returns false. Whether it
// never did.
template <typename Visit>
bool everyRimPixel(double mid, double lo, double hi, Visit visit) {
  const RimBand& r = *rimBand;
  const double spare = 0.05 / r.ray + 4 * kCoverAtanError;
  const double centre = mid + 0.5 * (lo + hi), half = 0.5 * (hi - lo) + spare;
  const int b0 = int(std::floor((centre - half + kPi) / kRimBucket));
  const int b1 = int(std::floor((centre + half + kPi) / kRimBucket));
  for (int b = b0; b <= b1; ++b) {
    const int k = ((b % kRimBuckets) + kRimBuckets) % kRimBuckets;
    for (int q = r.start[k]; q < r.start[k + 1]; ++q) {
      const int i = r.order[q];
      if (std::fabs(wrapAngle(r.angle[i] - centre)) <= half && !visit(i)) return false;
    }
  }
  return true;
}

// How deep (px, py) lies inside the ring of n projected points, by the odd
// rule as the fill takes it: its distance to the nearest edge, negative
// outside the ring.
double depthIn(const float* pts, int n, double px, double py) {
  bool inside = false;
  double nearest2 = 1e300;
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 < n ? i + 1 : 0;
    const double ax = pts[2 * i], ay = pts[2 * i + 1], bx = pts[2 * j], by = pts[2 * j + 1];
    const double ex = bx - ax, ey = by - ay, len2 = ex * ex + ey * ey;
    const double t = len2 > 0 ? std::clamp(((px - ax) * ex + (py - ay) * ey) / len2, 0.0, 1.0) : 0.0;
    const double dx = ax + t * ex - px, dy = ay + t * ey - py;
    nearest2 = std::min(nearest2, dx * dx + dy * dy);
    if ((ay > py) != (by > py) && px < ax + (py - ay) * ex / ey) inside = !inside;
  }
  const double d = std::sqrt(nearest2);
  return inside ? d : -d;
}

// Surely inside or outside the ring: farther from its edges than GL's
// snapping moves them (far less than a thirty-second of a pixel).
constexpr double kSurelyPixels = 1.0 / 32;

// The farthest horizontal distance from the eye to the box.
double farthestOf(double x0, double y0, double x1, double y1) {
  const double dx = std::max(std::fabs(x0 - eye.x), std::fabs(x1 - eye.x));
  const double dy = std::max(std::fabs(y0 - eye.y), std::fabs(y1 - eye.y));
  return std::sqrt(dx * dx + dy * dy);
}

// A vertical quadrilateral with two vertical sides that both go from the
// eye's height or below to above it: the lower of its sides' tops.
bool crossingWall(const Contour& f, double* lowTop, double side[2][3] = nullptr) {
  if (f.count != 5 || std::fabs(f.plane[2]) > 1e-4f) return false;
  int pair[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (j != i && f.points[3 * i] == f.points[3 * j] && f.points[3 * i + 1] == f.points[3 * j + 1]) pair[i] = j;
  *lowTop = 1e300;
  int sides = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = pair[i];
    if (j < 0 || pair[j] != i) return false;
    const double lo = std::min(f.points[3 * i + 2], f.points[3 * j + 2]);
    const double hi = std::max(f.points[3 * i + 2], f.points[3 * j + 2]);
    if (lo > eye.z || hi <= eye.z) return false;
    *lowTop = std::min(*lowTop, hi);
    if (side && i < j && sides < 2) {
      side[sides][0] = f.points[3 * i];
      side[sides][1] = f.points[3 * i + 1];
      side[sides][2] = hi;
      ++sides;
    }
  }
  return true;
}

// Where the ray from the eye of horizontal direction (dx, dy) meets such a
// wall strictly between its sides: its horizontal distance and the height
// of the wall's top there. False when it passes by.
bool alongWall(const Contour& f, double dx, double dy, double* distance, double* top) {
  double lowTop, side[2][3];
  if (!crossingWall(f, &lowTop, side)) return false;
  const double n = std::hypot(dx, dy);
  if (!(n > 0)) return false;
  dx /= n;
  dy /= n;
  // eye + t (dx, dy) = a + s (b - a)
  const double ex = side[1][0] - side[0][0], ey = side[1][1] - side[0][1];
  const double det = ex * dy - ey * dx;
  if (std::fabs(det) < 1e-9 * std::hypot(ex, ey)) return false;
  const double ax = side[0][0] - eye.x, ay = side[0][1] - eye.y;
  const double t = (ex * ay - ey * ax) / det;
  const double sAlong = (dx * ay - dy * ax) / det;
  if (!(t > 0) || sAlong <= 1e-6 || sAlong >= 1 - 1e-6) return false;
  *distance = t;
  *top = side[0][2] + sAlong * (side[1][2] - side[0][2]);
  return true;
}

// The farthest horizontal distance along the ray of direction (dx, dy) at
// which it passes over or under the face: a flat face above the eye. False
// for any other face or when the ray misses it.
bool farAlongFlat(const Contour& f, double dx, double dy, double* distance) {
  if (std::fabs(f.plane[2]) < 0.999999f || f.box[5] - f.box[2] > 1e-6f || f.box[2] <= eye.z) return false;
  const double n = std::hypot(dx, dy);
  if (!(n > 0)) return false;
  dx /= n;
  dy /= n;
  double farthest = -1;
  for (int i = 0; i + 1 < f.count; ++i) {
    const float* a = f.points + 3 * i;
    const float* b = f.points + 3 * i + 3;
    const double ex = b[0] - a[0], ey = b[1] - a[1];
    const double det = ex * dy - ey * dx;
    if (std::fabs(det) < 1e-12) continue;
    const double ax = a[0] - eye.x, ay = a[1] - eye.y;
    const double t = (ex * ay - ey * ax) / det, s = (dx * ay - dy * ax) / det;
    if (s >= 0 && s <= 1 && t > farthest) farthest = t;
  }
  if (!(farthest > 0)) return false;
  *distance = farthest;
  return true;
}

// A kept face: when it is such a wall, drawn whole, the band's pixels it
// surely covers take it as their nearest cover.
void recordRim(const Contour& f) {
  double lowTop;
  const int index = int(&f - grid.contours);
  if (!wholeFaces || !wholeFaces[index] || !crossingWall(f, &lowTop)) return;
  const float* b = f.box;
  double mid, lo, hi;
  if (!imageSpan(b[0], b[1], b[3], b[4], &mid, &lo, &hi)) return;
  const double far = farthestOf(b[0], b[1], b[3], b[4]);
  const double top = coverAtan2(lowTop - eye.z, far) - 2 * kCoverAtanError;
  const int n = bqProjetePoints(f.points, f.count, true);
  if (n < 3) return;
  RimBand& r = *rimBand;
  everyRimPixel(mid, lo, hi, [&](int i) {
    if (far >= r.far[i]) return true;
    const double depth = depthIn(bqPROJSTACK, n, r.x[i], r.y[i]);
    if (depth > kSurelyPixels) {
      r.far[i] = far;
      r.top[i] = top;
      // Twice as deep, the wall's azimuths reach past those of any face
      // whose image comes near enough the pixel to fill it.
      r.wall[i] = depth > 2 * kSurelyPixels ? index : -1;
    }
    return true;
  });
}

// Whether the face lies behind the plane of the wall, seen from the eye:
// none of its corners before it, one at least beyond it.
bool behindPlaneOf(const Contour& f, const Contour& wall) {
  const float* q = wall.plane;
  const double side = q[0] * eye.x + q[1] * eye.y + q[2] * eye.z + q[3];
  if (std::fabs(side) < 1e-3) return false;
  bool beyond = false;
  for (int i = 0; i + 1 < f.count; ++i) {
    const float* v = f.points + 3 * i;
    const double t = (q[0] * v[0] + q[1] * v[1] + q[2] * v[2] + q[3]) * (side > 0 ? 1 : -1);
    if (t > 1e-4) return false;
    beyond = beyond || t < -1e-4;
  }
  return beyond;
}

// Whether the band's pixels that faces within the box (up to height `top`,
// from `bottom`) may reach are surely covered by kept walls drawn after
// them. For one face drawn whole, `face`: the pixels it surely leaves
// uncovered are not asked of the walls (some pixels of the rim, along
// streets that lead out of the city, no face covers).
bool rimCovered(double x0, double y0, double x1, double y1, double bottom, double top,
                const Contour* face = nullptr) {
  const double far = farthestOf(x0, y0, x1, y1);
  // Wholly above the eye and high enough, the faces keep off the band.
  if (bottom > eye.z) {
    const double low = coverAtan2(bottom - eye.z, far) - kCoverAtanError;
    if (low > 0 && eye.ray * std::cos(low) < eye.ray - kRimBand - 0.05) return true;
  }
  double mid, lo, hi;
  if (!imageSpan(x0, y0, x1, y1, &mid, &lo, &hi)) return false;
  const double nearest = nearestOf(x0, y0, x1, y1);
  const double rise = coverAtan2(top - eye.z, nearest) + kCoverAtanError;
  const RimBand& r = *rimBand;
  const bool whole = face && wholeFaces && wholeFaces[face - grid.contours];
  // A wall that crosses the horizon behind the plane of the wall covering a
  // pixel meets it on a ray of the pixel's azimuth just above the horizon,
  // behind it: the tree draws the covering wall later.
  double lowTop;
  const bool crossing = face && crossingWall(*face, &lowTop);
  const float* axes = bqGetProjectionAxes();
  int projected = -1;
  return everyRimPixel(mid, lo, hi, [&](int i) {
    if (r.far[i] < nearest && r.top[i] > rise) return true;
    // The rules below find the wall in front of the face on one ray: of a
    // face the tree cuts, only of the piece that ray meets.
    if (!whole) return false;
    if (crossing && r.wall[i] >= 0 && behindPlaneOf(*face, grid.contours[r.wall[i]])) return true;
    // Along the pixel's own azimuth: the covering wall in front of the face
    // on a ray that meets both (just above the horizon for a wall, just
    // above a flat face's farthest edge and under the wall's top for it).
    double dWall, hWall;
    const double dx = r.x[i] * axes[0] + r.y[i] * axes[3], dy = r.x[i] * axes[1] + r.y[i] * axes[4];
    if (r.wall[i] >= 0 && alongWall(grid.contours[r.wall[i]], dx, dy, &dWall, &hWall)) {
      const double beyond = dWall * (1 + 1e-6) + 1e-4;
      double dFace, hFace;
      if (crossing && alongWall(*face, dx, dy, &dFace, &hFace) && dFace > beyond) return true;
      if (!crossing && farAlongFlat(*face, dx, dy, &dFace) && dFace > beyond &&
          coverAtan2(hWall - eye.z, dWall) - kCoverAtanError >
              coverAtan2(face->box[2] - eye.z, dFace) + 4 * kCoverAtanError)
        return true;
    }
    if (projected < 0) projected = bqProjetePoints(face->points, face->count, true);
    return depthIn(bqPROJSTACK, projected, r.x[i], r.y[i]) < -kSurelyPixels;
  });
}

// Whether the images of faces within the box, up to height `top`, lie wholly
// in the band along the rim: low enough, what the rim's check says of them
// is all there is to say.
bool withinRimBand(double x0, double y0, double x1, double y1, double top) {
  const double rise = coverAtan2(top - eye.z, nearestOf(x0, y0, x1, y1)) + kCoverAtanError;
  return rise < kPi / 2 && eye.ray * std::cos(rise) > eye.ray - kRimBand + 0.05;
}

// Whether every pixel of the band is covered by kept walls nearer than
// `distance` that rise above anything of the scene seen from there.
bool rimSealedBeyond(double distance, double top) {
  const double rise = coverAtan2(top - eye.z, distance) + kCoverAtanError;
  const RimBand& r = *rimBand;
  for (size_t i = 0; i < r.far.size(); ++i)
    if (!(r.far[i] < distance && r.top[i] > rise)) return false;
  return true;
}

// Fills (or marks) the face unless hidden; the skyline rises by what it
// covers.
// `b` is the face's box.
int visitFace(const Contour& f, const float* b, CoverFilter keep) {
  if (keep && !keep(f)) return 0;
  // Wholly below the eye (looking down: above it): nothing on the view's
  // side of the horizon.
  if (!eye.aside && topOf(b[2], b[5]) < eye.z) return 0;
  if (!eye.rim && underSkyline(b[0], b[1], b[3], b[4], b[2], topOf(b[2], b[5]))) return 0;
  if (eye.rim &&
      (withinRimBand(b[0], b[1], b[3], b[4], b[5]) || underSkyline(b[0], b[1], b[3], b[4], b[2], b[5])) &&
      rimCovered(b[0], b[1], b[3], b[4], b[2], b[5], &f))
    return 0;
  if (eye.mark) {
    marks[&f - grid.contours] = 1;
    raiseSkyline(f, fillsSomePixel);
    if (eye.rim) recordRim(f);
  } else if (eye.aside) {
    // Unlike looking straight up or down, a face left out as its pixels are
    // covered already does not raise the skyline: the seams between the
    // walls that cover them may leave pixels behind it.
    if (faceReach(b) == Reach::Some && glComputeFillContour(&f)) {
      if (coverMask) coverMask->catchUp();
      raiseSkyline(f, nullptr);
    }
  } else {
    const Reach reach = faceReach(b);
    // A wall left unfilled because no pixel read lies in its image, or
    // every pixel counted there is covered already, still hides what lies
    // behind it: their images lie within its own.
    if (reach == Reach::Unread) {
      raiseSkyline(f, nullptr);
    } else if (reach == Reach::Some) {
      // The face's triangles kept by face for an index painting of the
      // same view (see CoverageMask::faceFilled).
      const size_t from = coverMask ? coverMask->recorded() : 0;
      if (glComputeFillContour(&f)) {
        if (coverMask) coverMask->faceFilled(int(&f - grid.contours), from);
        raiseSkyline(f, nullptr);
      }
    }
  }
  return 1;
}

// +1 when the current spherical view looks straight up, -1 straight down,
// in a map whose rim is drawn the same however faces divide it: the
// isoaire, stereographic and equidistant ones, with arcs through the shared
// rim points; the orthogonal one when a horizon line covers what its arcs
// leave of the rim. Else 0.
int straightView(bool horizonLine) {
  const float* z = bqGetProjectionAxes() + 6;
  const bqSphereMap map = bqGetSphereMap();
  if (std::fabs(z[0]) >= 1e-6f || std::fabs(z[1]) >= 1e-6f || !(_echelle > 0) ||
      !(map == ISOsphere2plan || map == STEsphere2plan || map == EQUsphere2plan ||
        (horizonLine && map == ORTsphere2plan)))
    return 0;
  return z[2] > 0.999999f ? 1 : z[2] < -0.999999f ? -1 : 0;
}

// Under a horizon line one pixel wide, arcs of the horizon whose chords keep
// within a fifth of a pixel of the circle leave no pixel of the rim to the
// faces behind.
constexpr float kUnderLineTolerance = 0.2f;

// Whether the last walk on this thread looked straight up or down, its
// eye one that bounds images by sectors (glCoverImageBox).
BQ_THREAD_LOCAL bool sectorEye = false;
// Whether the eye was last readied by glCoverOrthogonalUpView on this
// thread, for sectors in the orthogonal map looking straight up.
BQ_THREAD_LOCAL bool orthogonalUpEye = false;

// Walks the grid from the eye outwards, visiting the faces of the cells
// that may rise above the skyline. Returns the number of faces visited and
// not found hidden.
int walk(Groupe* scene, CoverFilter keep, bool up, bool mark, bool aside = false, bool rim = false) {
  int projected = 0;
  sectorEye = !aside && !rim;
  orthogonalUpEye = false;
  makeGridCurrent(scene);
  readyEye(up, mark, aside, rim);
  std::fill(skyline, skyline + kBins, -1.0f);
  std::fill(skyDepth, skyDepth + kBins, 1e300);
  std::fill(skyFloor, skyFloor + kBins, 1.0f);
  std::fill(skyWall, skyWall + kBins, -1);
  for (int i : grid.wide) {
    const float* b = scene->contours[i].box;
    if (!aside || !behindAside(b[0], b[1], b[3], b[4], b[2], b[5])) projected += visitFace(scene->contours[i], b, keep);
  }
  const FaceGrid& g = grid;
  if (g.nx > 0) {
    const int ci = std::clamp(int(std::floor((eye.x - g.x0) / g.cell)), 0, g.nx - 1);
    const int cj = std::clamp(int(std::floor((eye.y - g.y0) / g.cell)), 0, g.ny - 1);
    auto visitCell = [&](int i, int j) {
      const int c = j * g.nx + i;
      if (g.start[c] == g.start[c + 1]) return;
      const double top = topOf(g.bottom[c], g.top[c]);
      if (!eye.aside && top < eye.z) return;
      const float* cb = &g.box[4 * c];
      if (eye.aside && behindAside(cb[0], cb[1], cb[2], cb[3], g.bottom[c], g.top[c])) return;
      if (!eye.rim && underSkyline(cb[0], cb[1], cb[2], cb[3], g.bottom[c], top)) return;
      if (eye.rim &&
          (withinRimBand(cb[0], cb[1], cb[2], cb[3], top) || underSkyline(cb[0], cb[1], cb[2], cb[3], g.bottom[c], top)) &&
          rimCovered(cb[0], cb[1], cb[2], cb[3], g.bottom[c], g.top[c]))
        return;
      if (readNowhere(cb, g.bottom[c], g.top[c])) return;
      for (int q = g.start[c]; q < g.start[c + 1]; ++q)
        projected += visitFace(scene->contours[g.faces[q]], &g.faceBox[6 * size_t(q)], keep);
    };
    // Whether nothing outside the square of units [u - k + 1, u + k - 1] x
    // [v - k + 1, v + k - 1] (units of `size`) can rise above the skyline.
    auto beyondIsHidden = [&](int u, int v, int k, double size) {
      // Looking aside, the skyline says nothing of what lies beyond.
      if (k < 2 || eye.aside) return false;
      const double X0 = g.x0 + (u - k + 1) * size, X1 = g.x0 + (u + k) * size;
      const double Y0 = g.y0 + (v - k + 1) * size, Y1 = g.y0 + (v + k) * size;
      const double d = std::min({eye.x - X0, X1 - eye.x, eye.y - Y0, Y1 - eye.y}) - g.reach;
      if (d <= 0) return false;
      const double e = lifted(coverAtan2(topOf(g.zmin, g.zmax) - eye.z, d) + kCoverAtanError);
      if (eye.rim) {
        if (!rimSealedBeyond(d, g.zmax)) return false;
        // Everything beyond stands within the band, all of it covered.
        const double rise = coverAtan2(g.zmax - eye.z, d) + kCoverAtanError;
        if (eye.ray * std::cos(rise) > eye.ray - kRimBand + 0.05) return true;
      }
      if (eye.mark && *std::max_element(skyDepth, skyDepth + kBins) >= d) return false;
      return e < 1.45 && *std::min_element(skyline, skyline + kBins) >= e;
    };
    // The units of ring k around (u, v) in a grid of nu x nv: the whole
    // row on the ring's first and last rows, else its two ends.
    auto ring = [](int u, int v, int k, int nu, int nv, auto&& f) {
      for (int j = v - k; j <= v + k; ++j) {
        if (j < 0 || j >= nv) continue;
        const bool edgeRow = j == v - k || j == v + k;
        for (int i = u - k; i <= u + k; i += edgeRow ? 1 : 2 * k)
          if (i >= 0 && i < nu) f(i, j);
      }
    };
    const int rings = std::max({ci, g.nx - 1 - ci, cj, g.ny - 1 - cj});
    bool over = false;
    for (int k = 0; k <= rings && k < kNearRings && !over; ++k) {
      over = beyondIsHidden(ci, cj, k, g.cell);
      if (!over) ring(ci, cj, k, g.nx, g.ny, visitCell);
    }
    if (!over && rings >= kNearRings) {
      const int bi = ci / kBlock, bj = cj / kBlock;
      const int blockRings = std::max({bi, g.bx - 1 - bi, bj, g.by - 1 - bj});
      for (int k = 0; k <= blockRings; ++k) {
        if (beyondIsHidden(bi, bj, k, kBlock * g.cell)) break;
        ring(bi, bj, k, g.bx, g.by, [&](int u, int v) {
          const int b = v * g.bx + u;
          if (g.blockTop[b] == -1e30f) return;  // empty
          const double top = topOf(g.blockBottom[b], g.blockTop[b]);
          if (!eye.aside && top < eye.z) return;  // wholly on the other side of the horizon
          const float* bb = &g.blockBox[4 * b];
          if (eye.aside && behindAside(bb[0], bb[1], bb[2], bb[3], g.blockBottom[b], g.blockTop[b])) return;
          if (!eye.rim && underSkyline(bb[0], bb[1], bb[2], bb[3], g.blockBottom[b], top)) return;
          if (eye.rim &&
              (withinRimBand(bb[0], bb[1], bb[2], bb[3], top) ||
               underSkyline(bb[0], bb[1], bb[2], bb[3], g.blockBottom[b], top)) &&
              rimCovered(bb[0], bb[1], bb[2], bb[3], g.blockBottom[b], g.blockTop[b]))
            return;
          if (readNowhere(bb, g.blockBottom[b], g.blockTop[b])) return;
          // Filling, a part is tested when its first cell comes, in the
          // cells' own order: what hides it then hides each of its cells
          // then and after (the skyline and the covered pixels only grow),
          // so passing over them leaves the walk as it was. Marking, a wall
          // farther out may yet set the skyline's depth: cells one by one.
          int partHidden[kParts][kBlock * kBlock];
          for (auto& flags : partHidden) std::fill(flags, flags + kBlock * kBlock, -1);
          const bool byParts = !eye.mark && !eye.aside && !eye.rim;
          auto partHides = [&](int k, int i, int j) {
            const int side = kPartSide[k];
            int& hidden = partHidden[k][(j % kBlock) / side * kBlock + (i % kBlock) / side];
            if (hidden < 0) {
              const FaceGrid::Parts& p = g.parts[k];
              const int q = (j / side) * p.px + i / side;
              const float* qb = &p.box[4 * q];
              const double top = topOf(p.bottom[q], p.top[q]);
              hidden = p.top[q] == -1e30f || top < eye.z ||
                               underSkyline(qb[0], qb[1], qb[2], qb[3], p.bottom[q], top) || readNowhere(qb, p.bottom[q], p.top[q])
                           ? 1
                           : 0;
            }
            return hidden == 1;
          };
          for (int j = v * kBlock; j < std::min((v + 1) * kBlock, g.ny); ++j)
            for (int i = u * kBlock; i < std::min((u + 1) * kBlock, g.nx); ++i) {
              if (std::max(std::abs(i - ci), std::abs(j - cj)) < kNearRings) continue;
              bool hidden = false;
              for (int k = 0; k < kParts && byParts && !hidden; ++k) hidden = partHides(k, i, j);
              if (hidden) continue;
              visitCell(i, j);
            }
        });
      }
    }
  }
  return projected;
}

}  // namespace

int glComputeFillCovering(Groupe* scene, CoverFilter keep, bool cull, bool horizonLine,
                          const CoverReadPixels* read, CoverageMask* covered) {
  sectorEye = false;
  if (!scene) return 0;
  int projected = 0;
  const int view = straightView(horizonLine);
  if (horizonLine) bqHorizonArcTolerance(kUnderLineTolerance);
  if (cull && view == 0 && glCoverLooksAside()) {
    // Every face keeps its own arcs, as when none is left out.
    readPixels = read && read->side() == int(2 * _echelle) ? read : nullptr;
    coverMask = covered && covered->side() == int(2 * _echelle) ? covered : nullptr;
    if (coverMask) coverMask->catchUp();
    projected = walk(scene, keep, true, false, true);
    readPixels = nullptr;
    coverMask = nullptr;
    bqHorizonArcTolerance(1.0f);
    return projected;
  }
  if (!cull || view == 0) {
    bqShareHorizonRim(view != 0 || !cull);
    for (int i = 0; i < scene->nbContours; ++i) {
      const Contour& f = scene->contours[i];
      if (keep && !keep(f)) continue;
      glComputeFillContour(&f);
      ++projected;
    }
    bqShareHorizonRim(false);
    bqHorizonArcTolerance(1.0f);
    return projected;
  }
  bqShareHorizonRim(true);
  readPixels = read && read->side() == int(2 * _echelle) ? read : nullptr;
  coverMask = covered && covered->side() == int(2 * _echelle) ? covered : nullptr;
  if (coverMask) {
    coverMask->catchUp();
    if (view < 0) coverSectors().start(coverMask->ray());
  }
  projected = walk(scene, keep, view > 0, false);
  readPixels = nullptr;
  coverMask = nullptr;
  bqShareHorizonRim(false);
  bqHorizonArcTolerance(1.0f);
  return projected;
}

namespace {

// The box, in the square's coordinates, of the images in the orthogonal map
// of the points within the world box (six floats, as Contour::box), in any
// view direction. A point's image along an axis of the view is its offset
// along the axis over its distance from the eye: the offsets over the box
// lie between those of its corners, the distances between the box's nearest
// and farthest, and the image within the disc. The horizon arcs of a face
// join images of its own points on the rim, the chords inside them, so the
// box holds them too.
bool orthogonalBox(const float* box, double out[4]) {
  const float* axes = bqGetProjectionAxes();
  double lo[2] = {0, 0}, hi[2] = {0, 0}, nearest = 0, farthest = 0, magnitude = 0;
  for (int i = 0; i < 3; ++i) {
    const double a = double(box[i]) - Observateur[i], b = double(box[i + 3]) - Observateur[i];
    const double gap = std::max({a, -b, 0.0}), far = std::max(std::fabs(a), std::fabs(b));
    nearest += gap * gap;
    farthest += far * far;
    magnitude += std::fabs(box[i]) + std::fabs(box[i + 3]) + std::fabs(Observateur[i]);
    for (int k = 0; k < 2; ++k) {
      const double u = axes[3 * k + i];
      lo[k] += std::min(a * u, b * u);
      hi[k] += std::max(a * u, b * u);
    }
  }
  nearest = std::sqrt(nearest);
  farthest = std::sqrt(farthest);
  // Points within a hundredth of the eye project anywhere (or on its centre).
  if (!(nearest > 0.01)) return false;
  // The projection works in floats: offsets off by a few roundings of the
  // coordinates, the rim's points off by the small lift of the horizon.
  const double slack = double(_echelle) * (16 * FLT_EPSILON * magnitude / nearest + 1e-6) + 0.01;
  for (int k = 0; k < 2; ++k) {
    const double low = lo[k] / (lo[k] < 0 ? nearest : farthest);
    const double high = hi[k] / (hi[k] > 0 ? nearest : farthest);
    out[2 * k] = std::max(low, -1.0) * _echelle - slack;
    out[2 * k + 1] = std::min(high, 1.0) * _echelle + slack;
  }
  return true;
}

}  // namespace

bool glCoverImageBox(const float* box, double out[4]) {
  // The orthogonal map's boxes need no walk: the last walk on this thread
  // may have looked from another eye.
  if (bqGetSphereMap() == ORTsphere2plan) return _echelle > 0 && orthogonalBox(box, out);
  return sectorEye && sectorBox(box[0], box[1], box[3], box[4], topOf(box[2], box[5]), out);
}

bool glCoverImageSector(const float* box, double image[4], double* inner, double from[2], double to[2]) {
  Sector sector;
  if (!(bqGetSphereMap() == ORTsphere2plan ? orthogonalUpEye : sectorEye) ||
      !sectorOf(box[0], box[1], box[3], box[4], topOf(box[2], box[5]), &sector))
    return false;
  boxOfSector(sector, image);
  *inner = sector.inner;
  std::copy(sector.e0, sector.e0 + 2, from);
  std::copy(sector.e1, sector.e1 + 2, to);
  return true;
}

namespace {

// The eye, looking straight up or down, as a walk that marks sets it
// (sectorBox asks its place, its side of the view and the map's radii).
void readySectorEye(bool up) { readyEye(up, true, false, false); }

}  // namespace

bool glCoverSectorView() {
  sectorEye = false;
  orthogonalUpEye = false;
  const int view = straightView(false);
  if (view == 0) return false;
  readySectorEye(view > 0);
  sectorEye = true;
  return true;
}

bool glCoverOrthogonalUpView() {
  sectorEye = false;
  orthogonalUpEye = false;
  // As glCoverSectorView: a point at elevation e is drawn at ray cos(e)
  // from the centre, in its own azimuth, and a face's horizon arcs join
  // its own points on the rim, within its azimuths.
  if (bqGetSphereMap() != ORTsphere2plan || straightView(true) <= 0) return false;
  readySectorEye(true);
  orthogonalUpEye = true;
  return true;
}

bool glCoverLooksAside() {
  const float* z = bqGetProjectionAxes() + 6;
  return bqGetSphereMap() == ORTsphere2plan && std::fabs(z[2]) < 1e-6f && _echelle >= 10 * kAsideMarginPixels;
}

// Looking straight up in the orthogonal map, far enough out for the band
// along the rim.
bool orthogonalUp() {
  const float* z = bqGetProjectionAxes() + 6;
  return bqGetSphereMap() == ORTsphere2plan && std::fabs(z[0]) < 1e-6f && std::fabs(z[1]) < 1e-6f &&
         z[2] > 0.999999f && _echelle >= 10 * kRimBand;
}

const unsigned char* glCoverUnhiddenFaces(Groupe* scene) {
  sectorEye = false;
  const int view = straightView(false);
  const bool aside = view == 0 && glCoverLooksAside();
  const bool rim = view == 0 && !aside && scene && scene->bsp && orthogonalUp();
  if (!scene || (view == 0 && !aside && !rim)) return nullptr;
  marks.assign(scene->nbContours, 0);
  if (!rim) {
    walk(scene, nullptr, view >= 0, true, aside);
    return marks.data();
  }
  const std::shared_ptr<const std::vector<unsigned char>> whole = bspWholeFaces(scene);
  if (!whole) return nullptr;
  wholeFaces = whole->data();
  prepareRim(_echelle);
  walk(scene, nullptr, true, true, false, true);
  wholeFaces = nullptr;
  return marks.data();
}

void glOwnCoverBuffers() {
  static BQ_THREAD_LOCAL std::unique_ptr<WalkAreas> own;
  if (own) return;
  own = std::make_unique<WalkAreas>();
  skyline = own->skyline;
  skyDepth = own->skyDepth;
  skyFloor = own->skyFloor;
  skyWall = own->skyWall;
  radii = &own->radii;
}

bool glCoveringReady(Groupe* scene) {
  if (!scene) return false;
  makeGridCurrent(scene);
  return true;
}

double coverAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double big = std::max(ax, ay);
  if (big == 0) return 0;
  // atan t for t in [0, 1], a polynomial of error under 2e-8 radians.
  const double t = std::min(ax, ay) / big, t2 = t * t;
  double a = t * (1 + t2 * (-0.3333314528 +
                            t2 * (0.1999355085 +
                                  t2 * (-0.1420889944 +
                                        t2 * (0.1065626393 +
                                              t2 * (-0.0752896400 +
                                                    t2 * (0.0429096138 + t2 * (-0.0161657367 + t2 * 0.0028662257))))))));
  if (ay > ax) a = kPi / 2 - a;
  if (x < 0) a = kPi - a;
  return y < 0 ? -a : a;
}

void CoverReadPixels::assign(int n, const std::vector<int>& cols, const std::vector<int>& rows) {
  n_ = std::max(n, 0);
  sums_.assign(size_t(n_ + 1) * (n_ + 1), 0);
  if (n_ == 0) return;
  const size_t count = std::min(cols.size(), rows.size());
  for (size_t k = 0; k < count; ++k) {
    const int c = std::clamp(cols[k], 0, n_ - 1), r = std::clamp(rows[k], 0, n_ - 1);
    sums_[size_t(r + 1) * (n_ + 1) + c + 1] = 1;
  }
  for (int r = 1; r <= n_; ++r)
    for (int c = 1; c <= n_; ++c) {
      const size_t i = size_t(r) * (n_ + 1) + c;
      sums_[i] += sums_[i - 1] + sums_[i - (n_ + 1)] - sums_[i - (n_ + 1) - 1];
    }
}

bool CoverReadPixels::anyIn(double x0, double x1, double y0, double y1) const {
  if (n_ == 0) return false;
  // Pixel (c, r) has its centre at (c + 0.5 - n / 2, r + 0.5 - n / 2).
  const double half = n_ / 2.0, spare = 1.0 / 32;
  // Columns (rows) whose centres lie within [lo, hi], held to the square.
  auto first = [&](double lo) { return int(std::ceil(std::clamp(lo + half - 0.5 - spare, -1.0, double(n_)))); };
  auto last = [&](double hi) { return int(std::floor(std::clamp(hi + half - 0.5 + spare, -1.0, double(n_)))); };
  const int c0 = std::max(first(x0), 0), c1 = std::min(last(x1), n_ - 1);
  const int r0 = std::max(first(y0), 0), r1 = std::min(last(y1), n_ - 1);
  if (c0 > c1 || r0 > r1) return false;
  const size_t w = n_ + 1;
  return sums_[(r1 + 1) * w + c1 + 1] - sums_[r0 * w + c1 + 1] - sums_[(r1 + 1) * w + c0] + sums_[r0 * w + c0] > 0;
}
