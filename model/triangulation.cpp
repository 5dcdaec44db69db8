#include "model/triangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/geometry.h"
#include "model/scene.h"

namespace {

// Bounds of the points left by the last validate_pxyz.
float boundXmin = 0, boundXmax = 0, boundYmin = 0, boundYmax = 0;

void report(const char* key) {
  if (Bq) Bq->error(getLS(key, true));
}

int comparePointsXY(const void* a, const void* b) {
  const float* p = static_cast<const float*>(a);
  const float* q = static_cast<const float*>(b);
  if (p[0] < q[0]) return -1;
  if (p[0] > q[0]) return 1;
  if (p[1] < q[1]) return -1;
  if (p[1] > q[1]) return 1;
  return 0;
}

// One triangle of the sweep: its three point indices and its circumcircle,
// computed once when the triangle is made. Triangles whose points lie on one
// line have no circle: no later point ever falls in them.
struct DelTriangle {
  int p[3];
  double xc, yc, r;
  bool circle;
};

// Which of the two callers runs the sweep: their messages and their table
// rules differ.
struct SweepKind {
  double superScale;  // the enclosing triangle's size in extents
  bool growTable;     // the table grows (smoothed grid) or is fixed (Delaunay)
  const char* noTable;
  const char* noCircles;
  const char* noEdges;
  const char* edgesRealloc;
  const char* tableFull;  // fixed table exceeded, or table reallocation failed
};

const SweepKind kDelaunaySweep = {20.0, false, "lsk_triang_3", "lsk_triang_1", "lsk_triang_2",
                                  "lsk_triang_4", "lsk_triang_5"};
const SweepKind kSmoothSweep = {2.0, true, "lsk_triang_8", "lsk_triang_7", "lsk_triang_6",
                                "lsk_triang_9", "lsk_triang_10"};

// The triangle table keeps its open triangles (those a later point may still
// fall in) before the completed ones, so each point scans only the open ones
// and the sweep does not slow down as completed triangles pile up.
struct Sweep {
  DelTriangle* tri = nullptr;
  int ntri = 0;
  int nopen = 0;
  int capacity = 0;
  int* edges = nullptr;  // pairs of point indices
  int nedge = 0;
  int edgeCapacity = 0;

  ~Sweep() {
    std::free(tri);
    std::free(edges);
  }

  void swap(int a, int b) {
    if (a == b) return;
    DelTriangle t = tri[a];
    tri[a] = tri[b];
    tri[b] = t;
  }
  void complete(int j) {  // j is open
    swap(j, nopen - 1);
    nopen--;
  }
  void remove(int j) {  // j is open
    swap(j, nopen - 1);
    swap(nopen - 1, ntri - 1);
    nopen--;
    ntri--;
  }
};

void makeTriangle(DelTriangle* t, const float* points, int a, int b, int c) {
  t->p[0] = a;
  t->p[1] = b;
  t->p[2] = c;
  const float* p1 = points + 3 * a;
  const float* p2 = points + 3 * b;
  const float* p3 = points + 3 * c;
  // Only the circle is wanted here: it is written unless the points are on one line.
  t->xc = NAN;
  circumcircle(p1[0], p1[1], p1[0], p1[1], p2[0], p2[1], p3[0], p3[1], &t->xc, &t->yc, &t->r);
  t->circle = !std::isnan(t->xc);
}

bool pushEdge(Sweep* s, int a, int b, const SweepKind& kind) {
  if (s->nedge == s->edgeCapacity) {
    int grown = s->edgeCapacity + 100;
    int* e = static_cast<int*>(std::realloc(s->edges, sizeof(int) * 2 * grown));
    if (!e) {
      report(kind.edgesRealloc);
      return false;
    }
    s->edges = e;
    s->edgeCapacity = grown;
  }
  s->edges[2 * s->nedge] = a;
  s->edges[2 * s->nedge + 1] = b;
  s->nedge++;
  return true;
}

// Bowyer-Watson over the nv cleaned points (sorted by x), the enclosing
// triangle's vertices written at nv, nv + 1, nv + 2. On success the table
// holds every triangle, those using the enclosing vertices included.
bool sweepTriangulate(float* points, int nv, Sweep* s, const SweepKind& kind) {
  s->capacity = kind.growTable ? 2 * nv + 20 : 4 * nv;
  if (s->capacity < 4) s->capacity = 4;
  s->tri = static_cast<DelTriangle*>(std::malloc(sizeof(DelTriangle) * s->capacity));
  if (!s->tri) {
    report(kind.noTable);
    return false;
  }
  s->edgeCapacity = 200;
  s->edges = static_cast<int*>(std::malloc(sizeof(int) * 2 * s->edgeCapacity));
  if (!s->edges) {
    report(kind.noEdges);
    return false;
  }

  const double dx = double(boundXmax) - boundXmin;
  const double dy = double(boundYmax) - boundYmin;
  const double dmax = dx > dy ? dx : dy;
  const double xm = (double(boundXmax) + boundXmin) / 2.0;
  const double ym = (double(boundYmax) + boundYmin) / 2.0;
  const double k = kind.superScale;
  float* sv = points + 3 * nv;
  const float super[9] = {float(xm - k * dmax), float(ym - dmax), 0.0f,
                          float(xm),            float(ym + k * dmax), 0.0f,
                          float(xm + k * dmax), float(ym - dmax), 0.0f};
  std::memcpy(sv, super, sizeof super);
  makeTriangle(&s->tri[0], points, nv, nv + 1, nv + 2);
  s->ntri = 1;
  s->nopen = 1;

  for (int i = 0; i < nv; i++) {
    const double xp = points[3 * i];
    const double yp = points[3 * i + 1];
    s->nedge = 0;
    for (int j = 0; j < s->nopen;) {
      DelTriangle& t = s->tri[j];
      if (!t.circle || t.xc + t.r < xp) {
        // The sweep has passed the circle: no later point can fall in it.
        s->complete(j);
        continue;
      }
      const double ex = xp - t.xc, ey = yp - t.yc;
      if (ex * ex + ey * ey <= t.r * t.r) {
        if (!pushEdge(s, t.p[0], t.p[1], kind) || !pushEdge(s, t.p[1], t.p[2], kind) ||
            !pushEdge(s, t.p[2], t.p[0], kind))
          return false;
        s->remove(j);
        continue;
      }
      j++;
    }
    // Edges shared by two removed triangles are inside the hole: drop both.
    int* e = s->edges;
    for (int a = 0; a < s->nedge - 1; a++) {
      for (int b = a + 1; b < s->nedge; b++) {
        if ((e[2 * a] == e[2 * b + 1] && e[2 * a + 1] == e[2 * b]) ||
            (e[2 * a] == e[2 * b] && e[2 * a + 1] == e[2 * b + 1])) {
          e[2 * a] = e[2 * a + 1] = -1;
          e[2 * b] = e[2 * b + 1] = -1;
        }
      }
    }
    for (int a = 0; a < s->nedge; a++) {
      if (e[2 * a] < 0) continue;
      if (s->ntri >= s->capacity) {
        if (!kind.growTable) {
          report(kind.tableFull);
          return false;
        }
        int grown = s->capacity + 100;
        DelTriangle* t = static_cast<DelTriangle*>(std::realloc(s->tri, sizeof(DelTriangle) * grown));
        if (!t) {
          report(kind.tableFull);
          return false;
        }
        s->tri = t;
        s->capacity = grown;
      }
      // The new triangle joins the open ones.
      if (s->nopen < s->ntri) s->tri[s->ntri] = s->tri[s->nopen];
      makeTriangle(&s->tri[s->nopen], points, e[2 * a], e[2 * a + 1], i);
      s->nopen++;
      s->ntri++;
    }
  }
  return true;
}

bool usesSuper(const DelTriangle& t, int nv) { return t.p[0] >= nv || t.p[1] >= nv || t.p[2] >= nv; }

// Height at (x, y) of the plane through the triangle's points; false when the
// triangle does not hold the point or has no extent in the plane.
bool heightOnTriangle(const float* points, const DelTriangle& t, double x, double y, float* z) {
  const float* a = points + 3 * t.p[0];
  const float* b = points + 3 * t.p[1];
  const float* c = points + 3 * t.p[2];
  const int s1 = whichside(x, y, a[0], a[1], b[0], b[1]);
  const int s2 = whichside(x, y, b[0], b[1], c[0], c[1]);
  const int s3 = whichside(x, y, c[0], c[1], a[0], a[1]);
  int side = 0;
  for (int s : {s1, s2, s3}) {
    if (s == 0) continue;
    if (side != 0 && s != side) return false;
    side = s;
  }
  const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], uz = double(b[2]) - a[2];
  const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1], vz = double(c[2]) - a[2];
  const double det = ux * vy - uy * vx;
  // A flat triangle covers no ground: its neighbours give the height.
  if (det == 0.0) return false;
  const double na = uy * vz - uz * vy;
  const double nb = uz * vx - ux * vz;
  *z = float(a[2] - (na * (x - a[0]) + nb * (y - a[1])) / det);
  return true;
}

}  // namespace

int whichside(double xp, double yp, double x1, double y1, double x2, double y2) {
  const double s = (yp - y1) * (x2 - x1) - (y2 - y1) * (xp - x1);
  if (s > 0) return -1;
  if (s < 0) return 1;
  return 0;
}

bool circumcircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3,
                  double y3, double* xc, double* yc, double* r) {
  const double eps = 0.001;
  if (std::fabs(y1 - y2) < eps && std::fabs(y2 - y3) < eps) return false;
  double cx, cy;
  if (std::fabs(y2 - y1) < eps) {
    const double m2 = -(x3 - x2) / (y3 - y2);
    const double mx2 = (x2 + x3) / 2.0, my2 = (y2 + y3) / 2.0;
    cx = (x2 + x1) / 2.0;
    cy = m2 * (cx - mx2) + my2;
  } else if (std::fabs(y3 - y2) < eps) {
    const double m1 = -(x2 - x1) / (y2 - y1);
    const double mx1 = (x1 + x2) / 2.0, my1 = (y1 + y2) / 2.0;
    cx = (x3 + x2) / 2.0;
    cy = m1 * (cx - mx1) + my1;
  } else {
    const double m1 = -(x2 - x1) / (y2 - y1);
    const double m2 = -(x3 - x2) / (y3 - y2);
    // Parallel bisectors: the three points are on one line.
    if (m1 == m2) return false;
    const double mx1 = (x1 + x2) / 2.0, mx2 = (x2 + x3) / 2.0;
    const double my1 = (y1 + y2) / 2.0, my2 = (y2 + y3) / 2.0;
    cx = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
    cy = m1 * (cx - mx1) + my1;
  }
  if (!std::isfinite(cx) || !std::isfinite(cy)) return false;
  const double dx = x2 - cx, dy = y2 - cy;
  const double rsqr = dx * dx + dy * dy;
  *xc = cx;
  *yc = cy;
  *r = std::sqrt(rsqr);
  const double px = xp - cx, py = yp - cy;
  return px * px + py * py <= rsqr;
}

int validate_pxyz(float* points, int count) {
  if (!points || count < 1) {
    boundXmin = boundXmax = boundYmin = boundYmax = 0;
    return 0;
  }
  // Points that are not numbers cannot be ordered: they are dropped.
  int n = 0;
  for (int i = 0; i < count; i++) {
    const float* p = points + 3 * i;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    if (n != i) std::memmove(points + 3 * n, p, sizeof(float) * 3);
    n++;
  }
  std::qsort(points, n, sizeof(float) * 3, comparePointsXY);
  // Equal x and y are now neighbours; the higher z stays.
  int kept = 0;
  for (int i = 0; i < n; i++) {
    float* p = points + 3 * i;
    if (kept > 0) {
      float* last = points + 3 * (kept - 1);
      if (last[0] == p[0] && last[1] == p[1]) {
        if (p[2] > last[2]) last[2] = p[2];
        continue;
      }
    }
    if (kept != i) std::memmove(points + 3 * kept, p, sizeof(float) * 3);
    kept++;
  }
  if (kept > 0) {
    boundXmin = points[0];
    boundXmax = points[3 * (kept - 1)];
    boundYmin = boundYmax = points[1];
    for (int i = 1; i < kept; i++) {
      const float y = points[3 * i + 1];
      if (y < boundYmin) boundYmin = y;
      if (y > boundYmax) boundYmax = y;
    }
  }
  return kept;
}

int delaunay_triangulate(Groupe* scene, float* points, int count, bool outline) {
  if (!scene || !points || count < 1) return -1;
  // The outline test uses the points in the order given, before sorting.
  float* ring = nullptr;
  float plane[4] = {0, 0, 1, 0};
  if (outline) {
    ring = static_cast<float*>(std::malloc(sizeof(float) * 3 * (count + 1)));
    if (!ring) {
      report(kDelaunaySweep.noTable);
      return -1;
    }
    std::memcpy(ring, points, sizeof(float) * 3 * count);
    std::memcpy(ring + 3 * count, points, sizeof(float) * 3);
    CalculerPlanPoints(points, count, plane);
  }
  const int nv = validate_pxyz(points, count);
  Sweep sweep;
  if (!sweepTriangulate(points, nv, &sweep, kDelaunaySweep)) {
    std::free(ring);
    return -1;
  }
  for (int j = 0; j < sweep.ntri; j++) {
    const DelTriangle& t = sweep.tri[j];
    if (usesSuper(t, nv)) continue;
    float face[9];
    for (int k = 0; k < 3; k++) std::memcpy(face + 3 * k, points + 3 * t.p[k], sizeof(float) * 3);
    if (ring) {
      float centroid[3];
      for (int c = 0; c < 3; c++) centroid[c] = (face[c] + face[3 + c] + face[6 + c]) / 3.0f;
      if (!PointDansContour(centroid, ring, count + 1, plane)) continue;
    }
    scene->addContour(face, 3, true);
  }
  std::free(ring);
  return 1;
}

int smooth_gridding_triangulate(Groupe* scene, float* points, int count, int xcells, int ycells) {
  if (!scene || !points || count < 1) return -1;
  const int nv = validate_pxyz(points, count);
  Sweep sweep;
  if (!sweepTriangulate(points, nv, &sweep, kSmoothSweep)) return -1;
  int ntri = 0;
  for (int j = 0; j < sweep.ntri; j++) {
    if (!usesSuper(sweep.tri[j], nv)) sweep.tri[ntri++] = sweep.tri[j];
  }
  if (xcells < 1 || ycells < 1) return ntri;
  const double dx = (double(boundXmax) - boundXmin) / xcells;
  const double dy = (double(boundYmax) - boundYmin) / ycells;
  if (!(dx > 0) || !(dy > 0)) return ntri;

  // Corners are shared by neighbouring cells: each grid node's height is
  // looked up once. Nodes run to xcells + 1 and ycells + 1 (the far corners of
  // the last cells, outside the points).
  const int nx = xcells + 2, ny = ycells + 2;
  float* nodeX = static_cast<float*>(std::malloc(sizeof(float) * nx));
  float* nodeY = static_cast<float*>(std::malloc(sizeof(float) * ny));
  float* nodeZ = static_cast<float*>(std::malloc(sizeof(float) * nx * ny));
  unsigned char* held = static_cast<unsigned char*>(std::calloc(size_t(nx) * ny, 1));
  if (!nodeX || !nodeY || !nodeZ || !held) {
    std::free(nodeX);
    std::free(nodeY);
    std::free(nodeZ);
    std::free(held);
    report(kSmoothSweep.noTable);
    return -1;
  }
  // The last grid line is the bound itself, so that rounding never puts it
  // just outside the points' hull.
  for (int i = 0; i < nx; i++) nodeX[i] = i == xcells ? boundXmax : float(boundXmin + i * dx);
  for (int j = 0; j < ny; j++) nodeY[j] = j == ycells ? boundYmax : float(boundYmin + j * dy);
  // Each node takes the first triangle in table order that holds it; a
  // triangle only visits the nodes of its bounding box.
  for (int t = 0; t < ntri; t++) {
    const DelTriangle& tri = sweep.tri[t];
    double minx = 1e300, maxx = -1e300, miny = 1e300, maxy = -1e300;
    for (int k = 0; k < 3; k++) {
      const float* p = points + 3 * tri.p[k];
      minx = std::fmin(minx, p[0]);
      maxx = std::fmax(maxx, p[0]);
      miny = std::fmin(miny, p[1]);
      maxy = std::fmax(maxy, p[1]);
    }
    int i0 = int(std::floor((minx - boundXmin) / dx)) - 1;
    int i1 = int(std::ceil((maxx - boundXmin) / dx)) + 1;
    int j0 = int(std::floor((miny - boundYmin) / dy)) - 1;
    int j1 = int(std::ceil((maxy - boundYmin) / dy)) + 1;
    if (i0 < 0) i0 = 0;
    if (j0 < 0) j0 = 0;
    if (i1 > nx - 1) i1 = nx - 1;
    if (j1 > ny - 1) j1 = ny - 1;
    for (int j = j0; j <= j1; j++) {
      for (int i = i0; i <= i1; i++) {
        const int node = j * nx + i;
        if (held[node]) continue;
        if (nodeX[i] < minx || nodeX[i] > maxx || nodeY[j] < miny || nodeY[j] > maxy) continue;
        if (heightOnTriangle(points, tri, nodeX[i], nodeY[j], &nodeZ[node])) held[node] = 1;
      }
    }
  }
  for (int j = 0; j <= ycells; j++) {
    for (int i = 0; i <= xcells; i++) {
      const int n0 = j * nx + i, n1 = n0 + 1, n2 = n0 + nx + 1, n3 = n0 + nx;
      if (!held[n0] || !held[n1] || !held[n2] || !held[n3]) continue;
      const float c0[3] = {nodeX[i], nodeY[j], nodeZ[n0]};
      const float c1[3] = {nodeX[i + 1], nodeY[j], nodeZ[n1]};
      const float c2[3] = {nodeX[i + 1], nodeY[j + 1], nodeZ[n2]};
      const float c3[3] = {nodeX[i], nodeY[j + 1], nodeZ[n3]};
      float face[9];
      std::memcpy(face, c0, sizeof c0);
      std::memcpy(face + 3, c1, sizeof c1);
      std::memcpy(face + 6, c2, sizeof c2);
      scene->addContour(face, 3, true);
      std::memcpy(face, c2, sizeof c2);
      std::memcpy(face + 3, c3, sizeof c3);
      std::memcpy(face + 6, c0, sizeof c0);
      scene->addContour(face, 3, true);
    }
  }
  std::free(nodeX);
  std::free(nodeY);
  std::free(nodeZ);
  std::free(held);
  return ntri;
}

namespace {

// The two nearest points of a node: the two smallest by (distance, index),
// the first within 100000 and the second within 1.1e6. The order in which
// points are offered does not change the result, which is what a scan of
// all points in order with "a new nearest moves the previous one to second"
// gives.
struct TwoNearest {
  double d1 = 100000.0, d2 = 1.1e6;
  int i1 = -1, i2 = -1;
  void offer(double d, int k) {
    if (d < d1 || (d == d1 && i1 >= 0 && k < i1)) {
      if (i1 >= 0) {
        d2 = d1;
        i2 = i1;
      }
      d1 = d;
      i1 = k;
    } else if (d < d2 || (d == d2 && i2 >= 0 && k < i2)) {
      d2 = d;
      i2 = k;
    }
  }
};

// The points binned in a regular grid over their bounds, so that a node's
// nearest points are searched around it rather than among all points.
struct PointBuckets {
  int nx = 1, ny = 1;
  double x0 = 0, y0 = 0, cw = 0, ch = 0;
  int* start = nullptr;  // nx * ny + 1 offsets into items
  int* items = nullptr;  // point indices, bucket by bucket, ascending within each

  ~PointBuckets() {
    std::free(start);
    std::free(items);
  }
  int column(double x) const { return clampCell(cw > 0 ? int(std::floor((x - x0) / cw)) : 0, nx); }
  int row(double y) const { return clampCell(ch > 0 ? int(std::floor((y - y0) / ch)) : 0, ny); }
  static int clampCell(int c, int n) { return c < 0 ? 0 : (c >= n ? n - 1 : c); }

  bool build(const float* points, int count, float xmin, float xmax, float ymin, float ymax) {
    int side = int(std::sqrt(count / 2.0)) + 1;
    if (side > 1024) side = 1024;
    x0 = xmin;
    y0 = ymin;
    nx = xmax > xmin ? side : 1;
    ny = ymax > ymin ? side : 1;
    cw = nx > 1 ? (double(xmax) - xmin) / nx : 0;
    ch = ny > 1 ? (double(ymax) - ymin) / ny : 0;
    start = static_cast<int*>(std::calloc(size_t(nx) * ny + 1, sizeof(int)));
    items = static_cast<int*>(std::malloc(sizeof(int) * (count > 0 ? count : 1)));
    if (!start || !items) return false;
    for (int k = 0; k < count; k++) {
      const float* p = points + 3 * k;
      if (std::isfinite(p[0]) && std::isfinite(p[1])) start[row(p[1]) * nx + column(p[0]) + 1]++;
    }
    for (int b = 0; b < nx * ny; b++) start[b + 1] += start[b];
    int* fill = static_cast<int*>(std::malloc(sizeof(int) * (size_t(nx) * ny)));
    if (!fill) return false;
    std::memcpy(fill, start, sizeof(int) * (size_t(nx) * ny));
    for (int k = 0; k < count; k++) {
      const float* p = points + 3 * k;
      if (std::isfinite(p[0]) && std::isfinite(p[1])) items[fill[row(p[1]) * nx + column(p[0])]++] = k;
    }
    std::free(fill);
    return true;
  }

  // Offers the points of the buckets ring by ring around the node's bucket,
  // until no farther ring can hold a point nearer than the second found.
  void search(const float* points, double x, double y, TwoNearest* best) const {
    const int cx = column(x), cy = row(y);
    const double inf = 1e300;
    const double step = std::fmin(nx > 1 ? cw : inf, ny > 1 ? ch : inf);
    const int last = std::max(std::max(cx, nx - 1 - cx), std::max(cy, ny - 1 - cy));
    for (int r = 0; r <= last; r++) {
      // Points of ring r lie at least (r - 1) cells away from the node.
      if (r > 0 && best->i2 >= 0 && (r - 1) * step * (1 - 1e-9) > best->d2) break;
      for (int by = cy - r; by <= cy + r; by++) {
        if (by < 0 || by >= ny) continue;
        const bool edgeRow = by == cy - r || by == cy + r;
        for (int bx = cx - r; bx <= cx + r; bx += edgeRow ? 1 : 2 * r) {
          if (bx >= 0 && bx < nx) {
            const int b = by * nx + bx;
            for (int m = start[b]; m < start[b + 1]; m++) {
              const float* p = points + 3 * items[m];
              best->offer(std::hypot(p[0] - x, p[1] - y), items[m]);
            }
          }
        }
      }
    }
  }
};

}  // namespace

int nearest_gridding_triangulate(Groupe* scene, float* points, int count, int xnodes, int ynodes) {
  if (!scene || !points || count < 0) return -1;
  // A grid needs two nodes each way to hold a cell.
  if (xnodes < 2 || ynodes < 2) return 1;
  float* zgrid = static_cast<float*>(std::malloc(sizeof(float) * size_t(xnodes) * ynodes));
  if (!zgrid) {
    report("lsk_triang_11");
    return -1;
  }
  float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool first = true;
  for (int k = 0; k < count; k++) {
    const float* p = points + 3 * k;
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
    if (first || p[0] < xmin) xmin = p[0];
    if (first || p[0] > xmax) xmax = p[0];
    if (first || p[1] < ymin) ymin = p[1];
    if (first || p[1] > ymax) ymax = p[1];
    first = false;
  }
  PointBuckets buckets;
  if (!buckets.build(points, count, xmin, xmax, ymin, ymax)) {
    std::free(zgrid);
    report("lsk_triang_11");
    return -1;
  }
  const double dx = (double(xmax) - xmin) / (xnodes - 1);
  const double dy = (double(ymax) - ymin) / (ynodes - 1);
  for (int j = 0; j < ynodes; j++) {
    const double y = ymin + j * dy;
    for (int i = 0; i < xnodes; i++) {
      const double x = xmin + i * dx;
      TwoNearest best;
      buckets.search(points, x, y, &best);
      float z;
      if (best.i1 < 0) {
        z = -10000.0f;  // no point near enough
      } else if (best.i2 < 0) {
        z = points[3 * best.i1 + 2];
      } else {
        const float z1 = points[3 * best.i1 + 2], z2 = points[3 * best.i2 + 2];
        const double d1 = best.d1, d2 = best.d2;
        // Both points on the node: their mean.
        z = d1 + d2 > 0.0 ? float((z1 * d2 + z2 * d1) / (d1 + d2)) : (z1 + z2) / 2.0f;
      }
      zgrid[j * xnodes + i] = z;
    }
  }
  for (int j = 1; j < ynodes; j++) {
    const float y0 = float(ymin + (j - 1) * dy), y1 = float(ymin + j * dy);
    for (int i = 1; i < xnodes; i++) {
      const float x0 = float(xmin + (i - 1) * dx), x1 = float(xmin + i * dx);
      const float z00 = zgrid[(j - 1) * xnodes + i - 1], z10 = zgrid[(j - 1) * xnodes + i];
      const float z11 = zgrid[j * xnodes + i], z01 = zgrid[j * xnodes + i - 1];
      const float a[9] = {x0, y0, z00, x1, y0, z10, x1, y1, z11};
      const float b[9] = {x0, y0, z00, x1, y1, z11, x0, y1, z01};
      scene->addContour(a, 3, true);
      scene->addContour(b, 3, true);
    }
  }
  std::free(zgrid);
  return 1;
}

int groupeTriangulatePoints(Groupe* scene, float* points, int count) {
  const int x = bqOptionsList[kGriddingXcells].ivalue;
  const int y = bqOptionsList[kGriddingYcells].ivalue;
  switch (bqOptionsList[kTriangMethod].ivalue) {
    case 1:
      return smooth_gridding_triangulate(scene, points, count, x, y);
    case 2:
      return nearest_gridding_triangulate(scene, points, count, x, y);
    case 3:
      return delaunay_triangulate(scene, points, count, false);
    default:
      return -1;
  }
}
