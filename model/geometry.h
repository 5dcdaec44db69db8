// Geometry on point arrays, planes and boxes, shared by the scene model, the
// BSP tree, the triangulation, the modeler, the projections and the elements.
//
// Conventions:
// - a point is three floats x, y, z (z up); a point array is consecutive
//   triples with a separate signed count;
// - a closed contour is stored as a ring whose last point repeats the first;
//   each function says whether it expects the repeat;
// - a plane is a, b, c, d with unit normal (a, b, c) and n.x + d = 0
//   (ProjeterPointPlan alone reads d as the offset h of n.x = h);
// - a box is xmin, ymin, zmin, xmax, ymax, zmax.
//
// Functions that return a pointer return either one of their inputs or a
// static result buffer that the next call of a function using the same
// buffer overwrites: copy the result before calling again.
#pragma once

#include <cmath>
#include <cstdint>

// Two points coincide, and a point lies on a plane, within this distance.
constexpr float kGeomSameDist = 0.005f;

// Two points are the same point when every coordinate differs by less than
// the tolerance.
inline bool PointsCoincide(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) < kGeomSameDist && std::fabs(a[1] - b[1]) < kGeomSameDist &&
         std::fabs(a[2] - b[2]) < kGeomSameDist;
}
// A vector shorter than this cannot be normalised.
constexpr float kGeomNormMin = 1e-6f;

// ---- Boxes, transforms and arrays ----

// Bounding box of the points; fewer than 2 points give the first point as
// both minimum and maximum.
void boitePoints(const float* points, int count, float* box);
// Centre of the bounding box; nothing for a null array or no point.
void Centroide(const float* points, int count, float* out);
// Union of two boxes (out may be one of them).
void AdditionnerBoites(const float* box1, const float* box2, float* out);
// The four corners of the box at height z: (xmin,ymin) (xmax,ymin)
// (xmax,ymax) (xmin,ymax); out holds 12 floats.
void pointsBoite(const float* box, float z, float* out);
void translatePoints(float* points, int count, float dx, float dy, float dz);
void scalePoints(float* points, int count, float factor);
// Rotations about the axes, angles in degrees.
void zRotatePoints(float* points, int count, float angle);
void yRotatePoints(float* points, int count, float angle);
void xRotatePoints(float* points, int count, float angle);
// Rotates the array in place so that it begins at point `start`; a closed
// ring (last point repeating the first) stays closed.
void decalePoints(float* points, int count, int start, bool closed);
void reversePoints(float* points, int count);
// Cleans a ring of distinct points (no closing repeat) in place: removes
// coinciding and collinear points, shifting the texture pairs (two floats
// per point) in step when given. Returns the new count.
int validatePoints(float* points, int count, float* texture = nullptr);

// ---- Distances, nearest points, lengths and areas ----

float DistancePoints(const float* a, const float* b);
float DistancePoints2D(const float* a, const float* b);
// Length of the open polyline; 0 below 2 points.
float LongueurPoly(const float* points, int count);
// Nearest point of segment a-b to p: a or b themselves at the ends (and a
// for a degenerate segment), else a static point.
const float* PointMinSegment(const float* p, const float* a, const float* b);
const float* PointMinSegment2D(const float* p, const float* a, const float* b);
// Smallest distance from p to the closed polygon's edges (closing edge included).
float DistancePointContour(const float* p, const float* points, int count);
// Indices (i, j) of the polygon edge nearest to p, in a static pair.
const int32_t* NearestContourSegment(const float* p, const float* points, int count);
// Nearest point of the closed polygon to p, in a static point.
const float* PointMinContour(const float* p, const float* points, int count);
// Twice the triangle's area, signed (z, then y, then x orientation).
float SurfaceTriangle3Dx2(const float* p0, const float* p1, const float* p2);
// Signed area of the polygon (fan from the first point); 0 below 3 points.
float SurfaceSignee(const float* points, int count);
// Twice the area vector of a ring of points (no closing repeat needed), by
// Newell's rule: the ring turns counter-clockwise about it, whatever its
// size and slope. Zero for points on one line.
void NormaleNewell(const float* points, int count, double* normal);

// ---- Angles and vectors ----

// Unit vector of `in` into `out` (may be the same array); false, out
// untouched, when the length is 1e-6 or less.
bool Norme(const float* in, float* out);
// Cosine of the angle between b - a and d - c.
float cosAngleVecteurs(const float* a, const float* b, const float* c, const float* d);
// Elevation angle of the vector in radians; pi/2 for a (near) zero vector.
float HauteurPoint(const float* v);
// Unit vector of azimuth and elevation (radians); tiny components set to 0.
void Spherique2Cartesien(float azimuth, float elevation, float* out);
// Inverse stereographic map of a plane point onto the unit sphere.
void StereoXYtoSphere(float x, float y, float* out);

// ---- Planes and sides ----

// Plane through three points; false when they do not give one.
bool CalculerPlan3Points(const float* p0, const float* p1, const float* p2, float* plane);
// Plane of a ring, oriented so that c has the sign of the ring's signed area.
bool CalculerPlanPoints(const float* points, int count, float* plane);
// Projection of p onto the plane n.x = h (plane[3] is h).
void ProjeterPointPlan(const float* p, const float* plane, float* out);
// Signed distance of p to the plane, exactly 0 within 0.005.
float ClippingPrecis(const float* p, const float* plane);
// Side of a point set: 0 on the plane, 1 positive, -1 negative, 2 both.
int16_t CotePointsPlan(const float* points, int count, const float* plane);
// Intersection of the line p + t v with the plane; false when parallel.
bool IntersectionRayonPlan(const float* p, const float* v, const float* plane, float* out);

// ---- Containment and intersections ----

// 2D winding test; `stride` is the distance in floats between points.
bool PointDansContour2D(const float* p, const float* points, int count, int stride);
// 3D winding test on a ring with its closing repeat, around `normal`.
bool PointDansContour(const float* p, const float* points, int count, const float* normal);
// p is an end of, or lies on, segment a-b.
bool PointSurSegment3D(const float* p, const float* a, const float* b);
// Both a and b lie on one edge of the closed polygon.
bool SegmentSurContour3D(const float* a, const float* b, const float* points, int count);
// Convexity of a planar ring.
bool ContourConvex_p(const float* points, int count);
// Intersections of two circles in the plane, as (x, y) into out1 and out2.
bool IntersectionCercles(const float* c1, float r1, const float* c2, float r2,
                         float* out1, float* out2);
// Intersections of the line p + t v with a sphere.
bool IntersectionSphereDroite(const float* centre, float radius, const float* p, const float* v,
                              float* out1, float* out2);
// Hit of a ray on segment a-b in a static point, or null.
const float* IntersectionRaySegment(const float* origin, const float* dir, const float* a,
                                    const float* b);
// Not implemented by design: always false.
bool IntersectionSegments(const float* a, const float* b, const float* c, const float* d);
bool IntersectionRayPolygon(const float* origin, const float* dir, const float* points, int count);
