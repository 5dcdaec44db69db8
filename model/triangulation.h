// Turning scattered terrain points into triangular faces of a scene: the
// Delaunay triangulation itself (Bowyer-Watson, incremental in x order), a
// smoothed regular grid whose heights come from that triangulation, or a
// regular grid whose heights come from the two nearest points. Option
// kTriangMethod chooses; failures are reported through Bq->error.
#pragma once

class Groupe;

// The point arrays handed to the triangulation must hold this many spare
// points after the last one: the enclosing triangle's vertices go there.
constexpr int kTriangExtraPoints = 4;

// By kTriangMethod: 1 smoothed grid, 2 nearest-points grid (both with
// kGriddingXcells x kGriddingYcells), 3 Delaunay; any other value -1.
// `points` (count x, y, z triples plus kTriangExtraPoints spare points) is
// reordered in place.
int groupeTriangulatePoints(Groupe* scene, float* points, int count);

// Adds the Delaunay triangles of the points as faces (Bowyer-Watson inside an
// enclosing triangle 20 extents wide: near-flat triangles along the hull,
// whose circles reach that far, may be missing). With `outline`, only the
// triangles whose centroid lies inside the points taken (in their given order)
// as a ring are kept. 1, or -1 on failure.
int delaunay_triangulate(Groupe* scene, float* points, int count, bool outline);

// Two triangles per cell of an xcells x ycells grid over the points' bounds,
// the corner heights read on the Delaunay triangles; cells with a corner
// outside the points' hull are left out. The number of Delaunay triangles, or
// -1 on failure.
int smooth_gridding_triangulate(Groupe* scene, float* points, int count, int xcells, int ycells);

// Two triangles per cell of an xnodes x ynodes grid of nodes over the points'
// bounds, each node's height weighted from its two nearest points. 1, or -1
// when the height grid cannot be allocated.
int nearest_gridding_triangulate(Groupe* scene, float* points, int count, int xnodes, int ynodes);

// Sorts the points by ascending x (then y) and drops points with the same x
// and y as another, keeping the higher z. Returns the new count; the bounds of
// the remaining points are kept for the gridding.
int validate_pxyz(float* points, int count);

// Circumcircle (centre, radius) of the triangle 1-2-3 and whether (xp, yp)
// lies inside or on it. False, with no circle, for a triangle whose points are
// on one line.
bool circumcircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3,
                  double y3, double* xc, double* yc, double* r);

// Side of (xp, yp) relative to the line 1 -> 2: -1, 1, or 0 on the line.
int whichside(double xp, double yp, double x1, double y1, double x2, double y2);
