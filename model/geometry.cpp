/*
 * Works on points held as flat float triples: it measures, moves, tidies and intersects segments,
 * contours, planes, circles and spheres. Small vector helpers feed the measurements, and
 * PointMinSegment in turn drives the contour distance searches. A plane is four floats, a normal
 * and an offset, with n . x + offset = 0 on the plane; CalculerPlan3Points builds it, and the side
 * tests and line intersections read it. Several searches return pointers into static buffers
 * shared by all callers, so a result must be copied before the same function runs again. Contours
 * are mostly closed by joining the last point to the first, but PointDansContour walks only the
 * edges listed.
 */
#include "model/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Degrees to radians as the program has always converted them.
constexpr double kDegToRad = 0.0174532;

inline void sub3(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

inline float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void cross3(const float* a, const float* b, float* out) {
  // The three results wait in locals because `out` may be one of the operands; writing out[0] at
  // once would spoil the terms that still read it.
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

inline float length3(const float* v) {
  // Squares are summed in double, so large coordinates neither overflow nor lose as much precision
  // as they would in float.
  return (float)std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
}

// Unit vector from a to b, or the raw difference when it cannot be normalised.
inline void unitFromTo(const float* a, const float* b, float* out) {
  sub3(b, a, out);
  Norme(out, out);
}

// Static result buffers: a pointer returned from one stays valid until the
// next call of the same function.
float gMinSegment[3];
float gMinSegment2D[3];
float gMinContour[3];
float gRaySegmentHit[3];
int32_t gNearestPair[2];

}  // namespace

// ---- Boxes, transforms and arrays ----

void boitePoints(const float* points, int count, float* box) {
  // A box is three minima followed by three maxima. An empty list gives the zero box, which is not
  // neutral in a union: joined by AdditionnerBoites to a box from 2 to 3 on each axis, it gives 0
  // to 3.
  if (!points || count < 1) {
    for (int k = 0; k < 6; ++k) box[k] = 0.f;
    return;
  }
  for (int k = 0; k < 3; ++k) box[k] = box[k + 3] = points[k];
  for (int i = 1; i < count; ++i) {
    const float* p = points + 3 * i;
    for (int k = 0; k < 3; ++k) {
      box[k] = std::min(box[k], p[k]);
      box[k + 3] = std::max(box[k + 3], p[k]);
    }
  }
}

// Takes the centre of the bounding box, not the mean of the points: x values 0, 0, 0 and 10 give
// 5, not 2.5. An empty or null list leaves `out` as it was.
void Centroide(const float* points, int count, float* out) {
  if (!points || count < 1) return;
  float box[6];
  boitePoints(points, count, box);
  for (int k = 0; k < 3; ++k) out[k] = (box[k] + box[k + 3]) / 2.f;
}

void AdditionnerBoites(const float* box1, const float* box2, float* out) {
  // Built aside and copied at the end, so `out` may be either input box, as when a box is grown in
  // a loop.
  float r[6];
  for (int k = 0; k < 3; ++k) {
    r[k] = std::min(box1[k], box2[k]);
    r[k + 3] = std::max(box1[k + 3], box2[k + 3]);
  }
  std::memcpy(out, r, sizeof r);
}

void pointsBoite(const float* box, float z, float* out) {
  // The box's four corners in plan, counter-clockwise seen from above, all at height z; the box's
  // own heights are not read. `out` needs room for 12 floats.
  const float corners[12] = {box[0], box[1], z, box[3], box[1], z, box[3], box[4], z, box[0], box[4], z};
  std::memcpy(out, corners, sizeof corners);
}

void translatePoints(float* points, int count, float dx, float dy, float dz) {
  for (int i = 0; i < count; ++i) {
    points[3 * i] += dx;
    points[3 * i + 1] += dy;
    points[3 * i + 2] += dz;
  }
}

void scalePoints(float* points, int count, float factor) {
  for (int i = 0; i < 3 * count; ++i) points[i] *= factor;
}

// Positive angles, in degrees, turn clockwise seen from +z: (1, 0) turned by 90 goes to about (0,
// -1). The y and x rotations below likewise turn against the right-hand rule. With kDegToRad as it
// is, 90 degrees falls about 8e-6 radians short of a quarter turn, so results should not be
// compared exactly.
void zRotatePoints(float* points, int count, float angle) {
  float c = (float)std::cos(angle * kDegToRad), s = (float)std::sin(angle * kDegToRad);
  for (int i = 0; i < count; ++i) {
    float* p = points + 3 * i;
    // Both old coordinates are saved first, since each new one needs both.
    float x = p[0], y = p[1];
    p[0] = c * x + s * y;
    p[1] = -s * x + c * y;
  }
}

void yRotatePoints(float* points, int count, float angle) {
  float c = (float)std::cos(angle * kDegToRad), s = (float)std::sin(angle * kDegToRad);
  for (int i = 0; i < count; ++i) {
    float* p = points + 3 * i;
    float x = p[0], z = p[2];
    p[0] = c * x - s * z;
    p[2] = s * x + c * z;
  }
}

void xRotatePoints(float* points, int count, float angle) {
  float c = (float)std::cos(angle * kDegToRad), s = (float)std::sin(angle * kDegToRad);
  for (int i = 0; i < count; ++i) {
    float* p = points + 3 * i;
    float y = p[1], z = p[2];
    p[1] = c * y + s * z;
    p[2] = -s * y + c * z;
  }
}

// Makes point `start` the first one and keeps the cyclic order. When `closed`, the last point
// repeats the first, so only the count - 1 distinct points turn and the repeat is rewritten
// afterwards. With 5 points closed and start = -1, m is 4 and start becomes 3, so the last
// distinct point comes first.
void decalePoints(float* points, int count, int start, bool closed) {
  int m = closed ? count - 1 : count;
  if (!points || m < 1) return;
  start %= m;
  // The remainder of a negative number is zero or negative in C++, and std::rotate needs a
  // position inside the array.
  if (start < 0) start += m;
  // Points are triples: rotating the floats by 3*start rotates the points.
  std::rotate(points, points + 3 * start, points + 3 * m);
  if (closed) std::memcpy(points + 3 * m, points, 3 * sizeof(float));
}

void reversePoints(float* points, int count) {
  for (int i = 0, j = count - 1; i < j; ++i, --j)
    for (int k = 0; k < 3; ++k) std::swap(points[3 * i + k], points[3 * j + k]);
}

// Drops, in place, points that coincide with a neighbour or lie in line with both, and returns how
// many remain. A triangle is only judged: it gives 3, or 0 when two corners coincide, and its
// points are not touched. `texture`, if given, holds two floats per point and is compacted in
// step.
int validatePoints(float* points, int count, float* texture) {
  if (count == 3) {
    const float *p0 = points, *p1 = points + 3, *p2 = points + 6;
    return (PointsCoincide(p0, p1) || PointsCoincide(p0, p2) || PointsCoincide(p1, p2)) ? 0 : 3;
  }
  if (count < 1) return count;
  // Kept points are gathered at the front as the walk goes (w of them), each
  // point judged against the last one kept and the next one not yet judged,
  // which for the last point is the first one kept. One pass, however many
  // points are dropped.
  float prev[3];
  // The ring is closed, so the first point's predecessor is the last one, taken here before it has
  // been judged itself.
  std::memcpy(prev, points + 3 * (count - 1), sizeof prev);
  int w = 0;
  for (int r = 0; r < count; r++) {
    float cur[3];
    std::memcpy(cur, points + 3 * r, sizeof cur);
    // Reading ahead in the same array works because w never passes r, so the points after r still
    // hold their input values. For the last point the successor is the first one kept, or the
    // point itself if none was.
    const float* next = r + 1 < count ? points + 3 * (r + 1) : w > 0 ? points : cur;
    // The cosine is near -1 when the ring runs straight through the point and near +1 when it
    // doubles back on itself. The absolute value drops both, within about a quarter of a degree.
    bool drop = PointsCoincide(cur, prev) || PointsCoincide(cur, next) ||
                std::fabs(cosAngleVecteurs(cur, prev, cur, next)) > 0.99999f;
    if (drop) continue;
    std::memcpy(points + 3 * w, cur, sizeof cur);
    if (texture) std::memmove(texture + 2 * w, texture + 2 * r, 2 * sizeof(float));
    std::memcpy(prev, cur, sizeof prev);
    ++w;
  }
  return w;
}

// ---- Distances, nearest points, lengths and areas ----

float DistancePoints(const float* a, const float* b) {
  float d[3];
  sub3(a, b, d);
  return length3(d);
}

float DistancePoints2D(const float* a, const float* b) {
  double dx = a[0] - b[0], dy = a[1] - b[1];
  return (float)std::sqrt(dx * dx + dy * dy);
}

// Sums the listed segments only: a ring's closing edge counts only if the first point is repeated
// at the end.
float LongueurPoly(const float* points, int count) {
  float sum = 0.f;
  for (int i = 1; i < count; ++i) sum += DistancePoints(points + 3 * (i - 1), points + 3 * i);
  return sum;
}

// Projects p on the line a-b and clamps to the ends, t being the fraction of the way from a to b.
// The result may be `a` or `b` itself rather than the static buffer, so it lives no longer than
// the caller's points do.
const float* PointMinSegment(const float* p, const float* a, const float* b) {
  float e[3], ap[3];
  sub3(b, a, e);
  float ee = dot3(e, e);
  // Guards the division by a near-zero squared length; a segment shorter than about 0.003 counts
  // as its point a.
  if (ee < 1e-5f) return a;
  sub3(p, a, ap);
  float t = dot3(e, ap) / ee;
  if (t <= 0.f) return a;
  if (t >= 1.f) return b;
  for (int k = 0; k < 3; ++k) gMinSegment[k] = a[k] + t * e[k];
  return gMinSegment;
}

// Nearness is judged in plan only, and the height is then interpolated at the same fraction t. A
// vertical segment has no length in plan, so it yields `a` whatever the height of p.
const float* PointMinSegment2D(const float* p, const float* a, const float* b) {
  float ex = b[0] - a[0], ey = b[1] - a[1];
  float ee = ex * ex + ey * ey;
  if (ee < 1e-5f) return a;
  float t = (ex * (p[0] - a[0]) + ey * (p[1] - a[1])) / ee;
  if (t <= 0.f) return a;
  if (t >= 1.f) return b;
  gMinSegment2D[0] = a[0] + t * ex;
  gMinSegment2D[1] = a[1] + t * ey;
  gMinSegment2D[2] = a[2] + t * (b[2] - a[2]);
  return gMinSegment2D;
}

float DistancePointContour(const float* p, const float* points, int count) {
  if (count < 1) return FLT_MAX;
  const float* last = points + 3 * (count - 1);
  // The closing edge from last point to first starts the search. For a single point, or a ring
  // that repeats its first point, this edge has no length and PointMinSegment gives its start.
  float best = DistancePoints(p, PointMinSegment(p, last, points));
  for (int k = 1; k < count; ++k)
    best = std::min(best, DistancePoints(p, PointMinSegment(p, points + 3 * (k - 1), points + 3 * k)));
  return best;
}

// Gives the indices of the two ends of the nearest edge, or -1, -1 for an empty contour. The
// closing edge is the pair (count - 1, 0). Only a strictly smaller distance replaces the best, so
// on a tie the closing edge wins, then the lowest index.
const int32_t* NearestContourSegment(const float* p, const float* points, int count) {
  if (count < 1) {
    gNearestPair[0] = gNearestPair[1] = -1;
    return gNearestPair;
  }
  gNearestPair[0] = count - 1;
  gNearestPair[1] = 0;
  float best = DistancePoints(p, PointMinSegment(p, points + 3 * (count - 1), points));
  for (int k = 1; k < count; ++k) {
    float d = DistancePoints(p, PointMinSegment(p, points + 3 * (k - 1), points + 3 * k));
    if (d < best) {
      best = d;
      gNearestPair[0] = k - 1;
      gNearestPair[1] = k;
    }
  }
  return gNearestPair;
}

const float* PointMinContour(const float* p, const float* points, int count) {
  if (count < 1) return nullptr;
  const float* q = PointMinSegment(p, points + 3 * (count - 1), points);
  float best = DistancePoints(p, q);
  // Copied at once, because q may point into PointMinSegment's buffer, which the next call in the
  // loop overwrites.
  std::memcpy(gMinContour, q, sizeof gMinContour);
  for (int k = 1; k < count; ++k) {
    q = PointMinSegment(p, points + 3 * (k - 1), points + 3 * k);
    float d = DistancePoints(p, q);
    if (d < best) {
      best = d;
      std::memcpy(gMinContour, q, sizeof gMinContour);
    }
  }
  return gMinContour;
}

// Twice the triangle's area, from the length of the cross product, signed by the way it faces. The
// sign comes from z if that component reaches 0.1, else from y, else from x, so that vertical
// faces get one too. For (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1) and the result +1;
// swapping two corners gives -1.
float SurfaceTriangle3Dx2(const float* p0, const float* p1, const float* p2) {
  float u[3], v[3], n[3];
  sub3(p1, p0, u);
  sub3(p2, p0, v);
  cross3(u, v, n);
  float len = length3(n);
  float sign;
  if (std::fabs(n[2]) >= 0.1f)
    sign = n[2];
  else if (std::fabs(n[1]) >= 0.1f)
    sign = n[1];
  else
    sign = n[0] < 0.f ? -1.f : 1.f;
  return sign < 0.f ? -len : len;
}

float SurfaceSignee(const float* points, int count) {
  if (count < 3) return 0.f;
  float sum = 0.f;
  // A fan from the first point. In a concave ring some triangles turn the other way and subtract
  // what the others cover in excess. A unit square gives (1 + 1) / 2 = 1.
  for (int i = 1; i <= count - 2; ++i) sum += SurfaceTriangle3Dx2(points, points + 3 * i, points + 3 * (i + 1));
  return sum / 2.f;
}

// Sums over all edges, so no single corner decides the direction and a ring that is not quite flat
// still gets a mean normal. The result is not unit: its length is twice the area. A
// counter-clockwise unit square in plan gives (0, 0, 2). The modulo closes the ring, and a
// repeated closing point adds nothing.
void NormaleNewell(const float* points, int count, double* normal) {
  normal[0] = normal[1] = normal[2] = 0;
  for (int i = 0; i < count; i++) {
    const float* a = points + 3 * i;
    const float* b = points + 3 * ((i + 1) % count);
    normal[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    normal[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    normal[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
}

// ---- Angles and vectors ----

bool Norme(const float* in, float* out) {
  double len = std::sqrt((double)in[0] * in[0] + (double)in[1] * in[1] + (double)in[2] * in[2]);
  // On failure `out` is left untouched, which unitFromTo relies on to keep the raw difference.
  // `in` and `out` may be the same array.
  if (len <= 1e-6) return false;
  out[0] = (float)(in[0] / len);
  out[1] = (float)(in[1] / len);
  out[2] = (float)(in[2] / len);
  return true;
}

float cosAngleVecteurs(const float* a, const float* b, const float* c, const float* d) {
  float u[3], v[3];
  unitFromTo(a, b, u);
  unitFromTo(c, d, v);
  return dot3(u, v);
}

float HauteurPoint(const float* v) {
  float len = length3(v);
  // A point this close to the origin has no reliable direction and is taken as straight up, a
  // quarter turn.
  if (len <= 0.001f) return 1.5707963f;
  // Rounding can push the quotient just past 1, for which asin would return NaN.
  float q = std::clamp(v[2] / len, -1.f, 1.f);
  return std::asin(q);
}

void Spherique2Cartesien(float azimuth, float elevation, float* out) {
  out[0] = std::cos(azimuth) * std::cos(elevation);
  out[1] = std::sin(azimuth) * std::cos(elevation);
  out[2] = std::sin(elevation);
  // Tiny components become exactly zero, so the axis directions come out clean; the vector may
  // then differ very slightly from unit length. Angles here are in radians, unlike those of the
  // rotations.
  for (int k = 0; k < 3; ++k)
    if (std::fabs(out[k]) < 0.001f) out[k] = 0.f;
}

// Inverse stereographic projection onto the unit sphere: (0, 0) gives s = 2 and the zenith (0, 0,
// 1), (1, 0) gives s = 1 and the horizon point (1, 0, 0), and points outside the unit circle fall
// below the horizon.
void StereoXYtoSphere(float x, float y, float* out) {
  float s = 2.f / (x * x + y * y + 1.f);
  out[0] = x * s;
  out[1] = y * s;
  out[2] = s - 1.f;
}

// ---- Planes and sides ----

bool CalculerPlan3Points(const float* p0, const float* p1, const float* p2, float* plane) {
  float u[3], v[3], n[3];
  sub3(p1, p0, u);
  sub3(p2, p1, v);
  cross3(u, v, n);
  if (!Norme(n, plane)) {
    // For points in line or coincident, the caller gets the tiny raw cross product as the normal,
    // and plane[3] is not written; the plane is usable only when true is returned.
    std::memcpy(plane, n, sizeof n);
    return false;
  }
  plane[3] = -dot3(plane, p1);
  return true;
}

// Takes the first point, the next one distinct from it, and the first later one not in line with
// both. `plane` may have been written to even when this returns false.
bool CalculerPlanPoints(const float* points, int count, float* plane) {
  if (!points || count < 3) return false;
  int second = 1;
  if (PointsCoincide(points + 3, points)) {
    second = 2;
    while (second < count && PointsCoincide(points + 3 * second, points)) ++second;
    if (second >= count - 1) return false;
  }
  int third = second + 1;
  while (third < count && !CalculerPlan3Points(points, points + 3 * second, points + 3 * third, plane))
    ++third;
  if (third >= count) return false;
  // The first usable corner may be a concave one, whose normal faces against the ring as a whole.
  // The signed area settles it: both must agree in z. A vertical plane has plane[2] = 0 and keeps
  // the direction of its three points.
  if (SurfaceSignee(points, count) * plane[2] < 0.f)
    for (int k = 0; k < 4; ++k) plane[k] = -plane[k];
  return true;
}

void ProjeterPointPlan(const float* p, const float* plane, float* out) {
  float t = plane[3] - dot3(plane, p);
  float q[3] = {p[0] + t * plane[0], p[1] + t * plane[1], p[2] + t * plane[2]};
  std::memcpy(out, q, sizeof q);
}

// Signed distance to the plane, in true units only if the normal is unit. Anything within
// kGeomSameDist becomes exactly 0, so that callers can test the sign without a tolerance of their
// own.
float ClippingPrecis(const float* p, const float* plane) {
  float d = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
  return std::fabs(d) < kGeomSameDist ? 0.f : d;
}

// Returns 1 or -1 when the points lie on the positive or negative side, some perhaps on the plane,
// 2 when they lie on both sides, and 0 when all are on the plane or there are none.
int16_t CotePointsPlan(const float* points, int count, const float* plane) {
  bool pos = false, neg = false;
  for (int i = 0; i < count; ++i) {
    float d = ClippingPrecis(points + 3 * i, plane);
    if (d > 0.f) pos = true;
    if (d < 0.f) neg = true;
  }
  if (pos && neg) return 2;
  if (pos) return 1;
  if (neg) return -1;
  return 0;
}

// Meets the whole line through p along v: t may be negative, which puts the point behind p. A line
// nearly parallel to the plane returns false and leaves `out` as it was.
bool IntersectionRayonPlan(const float* p, const float* v, const float* plane, float* out) {
  float q = dot3(plane, v);
  if (std::fabs(q) < 1e-5f) return false;
  float t = -(dot3(plane, p) + plane[3]) / q;
  float r[3] = {p[0] + t * v[0], p[1] + t * v[1], p[2] + t * v[2]};
  std::memcpy(out, r, sizeof r);
  return true;
}

// ---- Containment and intersections ----

bool PointDansContour2D(const float* p, const float* points, int count, int stride) {
  // Adds up the signed angles under which p sees each edge: about a full turn, 6.28, when the ring
  // goes round p, and about 0 when it does not; half a turn separates the two. `stride` is the
  // number of floats from one point to the next, so plain x, y pairs serve as well as triples.
  if (!points || count < 3) return false;
  double sum = 0.;
  const float* a = points + (size_t)stride * (count - 1);
  for (int i = 0; i < count; ++i) {
    const float* b = points + (size_t)stride * i;
    double ux = a[0] - p[0], uy = a[1] - p[1];
    double wx = b[0] - p[0], wy = b[1] - p[1];
    sum += std::atan2(ux * wy - uy * wx, ux * wx + uy * wy);
    a = b;
  }
  return std::fabs(sum) >= 3.1416;
}

// The same angle sum for a contour in any plane, each angle signed by its turn about `normal`. No
// closing edge is added, so the first point must be repeated at the end: a square takes 5 points.
// Reversing `normal` flips the sum, which the absolute value cancels.
bool PointDansContour(const float* p, const float* points, int count, const float* normal) {
  if (!points || count - 1 < 1) return false;
  float u[3], w[3], c[3];
  unitFromTo(points, p, u);
  double sum = 0.;
  for (int i = 1; i < count; ++i) {
    unitFromTo(points + 3 * i, p, w);
    float d = dot3(u, w);
    // Rounding can take the dot product of two unit vectors beyond 1 in size, where acos gives
    // NaN, so the ends of the range are answered directly.
    double angle = d > 0.99999f ? 0. : d < -0.99999f ? 3.1415926 : std::acos((double)d);
    cross3(u, w, c);
    sum += dot3(c, normal) >= 0.f ? angle : -angle;
    std::memcpy(u, w, sizeof u);
  }
  return std::fabs(sum) >= 3.1415926;
}

bool PointSurSegment3D(const float* p, const float* a, const float* b) {
  float u[3], v[3];
  sub3(a, p, u);
  sub3(b, p, v);
  if (!Norme(u, u) || !Norme(v, v)) return true;
  // From a point between a and b the two ends lie in opposite directions. The tolerance is an
  // angle of about 2.6 degrees, so it widens with length: at the middle of a segment 10 long, a
  // point up to about 0.11 aside still passes. A point at an end has no direction to it and was
  // accepted above.
  return dot3(u, v) < -0.999f;
}

bool SegmentSurContour3D(const float* a, const float* b, const float* points, int count) {
  if (!points || count < 1) return false;
  const float* e0 = points + 3 * (count - 1);
  for (int i = 0; i < count; ++i) {
    const float* e1 = points + 3 * i;
    // Both ends must lie on the same edge; a segment joining two different edges would cross the
    // inside instead of following the contour.
    if (PointSurSegment3D(a, e0, e1) && PointSurSegment3D(b, e0, e1)) return true;
    e0 = e1;
  }
  return false;
}

bool ContourConvex_p(const float* points, int count) {
  if (!points) return true;
  float u[3], v[3], n[3], ref[3] = {0, 0, 0};
  bool haveRef = false;
  // The fan from the first point: every triangle turns the same way.
  for (int k = 2; k < count - 1; ++k) {
    sub3(points + 3 * (k - 1), points, u);
    sub3(points + 3 * k, points + 3 * (k - 1), v);
    cross3(u, v, n);
    // Triangles of almost no area have no dependable normal and are passed over. If none is left,
    // the ring is degenerate and counts as convex.
    if (length3(n) <= kGeomNormMin) continue;
    if (!haveRef) {
      std::memcpy(ref, n, sizeof ref);
      haveRef = true;
    } else if (dot3(n, ref) < 0.f) {
      return false;
    }
  }
  if (!haveRef) return true;
  // The fan alone accepts rings that fold back behind a vertex seen from the
  // first point (an L seen from its inner corner): every corner of the ring
  // must also turn the same way as the fan.
  int m = count;
  if (m > 1 && PointsCoincide(points, points + 3 * (m - 1))) --m;  // closing repeat
  for (int i = 0; i < m; ++i) {
    const float* a = points + 3 * ((i + m - 1) % m);
    const float* b = points + 3 * i;
    const float* c = points + 3 * ((i + 1) % m);
    sub3(b, a, u);
    sub3(c, b, v);
    cross3(u, v, n);
    if (length3(n) <= kGeomNormMin) continue;
    if (dot3(n, ref) < 0.f) return false;
  }
  return true;
}

bool IntersectionCercles(const float* c1, float r1, const float* c2, float r2, float* out1, float* out2) {
  double x1 = c1[0], y1 = c1[1], x2 = c2[0], y2 = c2[1];
  double dx = x2 - x1, dy = y2 - y1;
  double k1 = (double)r1 * r1 - x1 * x1 - y1 * y1;
  // Subtracting the two circle equations leaves the line through their common points, 2 dx x + 2
  // dy y = K.
  double K = k1 - ((double)r2 * r2 - x2 * x2 - y2 * y2);
  if (std::fabs(dy) < 1e-6) {
    // Centres on one horizontal line: the common chord is the vertical line
    // 2 dx x = K; the general formula would divide by dy.
    if (std::fabs(dx) < 1e-6) return false;  // concentric circles
    // With centres (0, 0) and (6, 0) and both radii 5, K is 36, x is 3 and h is 4, giving (3, -4),
    // then (3, 4).
    double x = K / (2. * dx);
    double h2 = (double)r1 * r1 - (x - x1) * (x - x1);
    if (h2 < 0.) return false;
    double h = std::sqrt(h2);
    // Same order as the general formula for a tiny positive dy.
    double sgn = dx > 0. ? -1. : 1.;
    out1[0] = (float)x;
    out1[1] = (float)(y1 + sgn * h);
    out2[0] = (float)x;
    out2[1] = (float)(y1 - sgn * h);
    return true;
  }
  // Putting y = (K - 2 dx x) / (2 dy) into the first circle gives A x^2 + B x + C = 0. A negative
  // discriminant means the circles do not meet; when they touch, both results are the same point.
  double A = 4. * (dx * dx + dy * dy);
  double B = 4. * (2. * y1 * dx * dy - dx * K - 2. * x1 * dy * dy);
  double C = K * K - 4. * y1 * dy * K - 4. * dy * dy * k1;
  double xa, xb;
  if (std::fabs(A) >= 1e-6) {
    double disc = B * B - 4. * A * C;
    if (disc < 0.) return false;
    xa = (std::sqrt(disc) - B) / (2. * A);
    xb = (-std::sqrt(disc) - B) / (2. * A);
  } else {
    if (std::fabs(B) < 1e-6) return false;
    xa = xb = -C / B;
  }
  out1[0] = (float)xa;
  out1[1] = (float)((K - 2. * dx * xa) / (2. * dy));
  out2[0] = (float)xb;
  out2[1] = (float)((K - 2. * dx * xb) / (2. * dy));
  return true;
}

bool IntersectionSphereDroite(const float* centre, float radius, const float* p, const float* v, float* out1,
                              float* out2) {
  float pc[3];
  sub3(p, centre, pc);
  double A = dot3(v, v);
  if (A <= 0.) return false;  // no direction: not a line
  // Puts p + t v into the sphere's equation and solves for t, so v need not be unit. `out1` is the
  // point farther along v and `out2` the other; both may lie behind p.
  double B = 2. * dot3(v, pc);
  double C = (double)dot3(pc, pc) - (double)radius * radius;
  double disc = B * B - 4. * A * C;
  if (disc < 0.) return false;
  double t1 = (std::sqrt(disc) - B) / (2. * A), t2 = (-std::sqrt(disc) - B) / (2. * A);
  float q1[3], q2[3];
  // Both points are computed before either is stored, so the outputs may overwrite p or v.
  for (int k = 0; k < 3; ++k) {
    q1[k] = (float)(p[k] + t1 * v[k]);
    q2[k] = (float)(p[k] + t2 * v[k]);
  }
  std::memcpy(out1, q1, sizeof q1);
  std::memcpy(out2, q2, sizeof q2);
  return true;
}

const float* IntersectionRaySegment(const float* origin, const float* dir, const float* a, const float* b) {
  float u[3], uv[3], plane[4];
  sub3(b, a, u);
  if (!Norme(u, u)) return nullptr;
  // `uv` is normal to both segment and ray, and its product with u is normal to the segment within
  // their common plane. If the ray runs parallel to the segment, `uv` is zero, so is the plane's
  // normal, and IntersectionRayonPlan refuses it.
  cross3(u, dir, uv);
  cross3(uv, u, plane);
  // The plane holds the segment's line and the normal of the (segment, ray)
  // plane, so the ray meets it on that line.
  plane[3] = -dot3(plane, a);
  if (!IntersectionRayonPlan(origin, dir, plane, gRaySegmentHit)) return nullptr;
  // The hit is on the segment's infinite line at best, and beside it when the ray passes the
  // segment at a distance; this test keeps only hits between a and b, within its angular
  // tolerance.
  return PointSurSegment3D(gRaySegmentHit, a, b) ? gRaySegmentHit : nullptr;
}

bool IntersectionSegments(const float*, const float*, const float*, const float*) { return false; }

bool IntersectionRayPolygon(const float*, const float*, const float*, int) { return false; }
