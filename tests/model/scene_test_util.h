// Small independent geometry for checking scenes and BSP trees in tests:
// areas by Newell's rule, even-odd containment, convexity, plane distances,
// and a few polygon shapes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "model/scene.h"

namespace scene_test {

using Ring = std::vector<float>;  // x, y, z triples, no closing repeat

inline void newell(const float* p, int m, double* n) {
  n[0] = n[1] = n[2] = 0;
  for (int i = 0; i < m; i++) {
    const float* a = p + 3 * i;
    const float* b = p + 3 * ((i + 1) % m);
    n[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
    n[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
    n[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
  }
}

// Area of a planar ring of m points (no closing repeat needed).
inline double ringArea(const float* p, int m) {
  double n[3];
  newell(p, m, n);
  return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}
inline double ringArea(const Ring& r) { return ringArea(r.data(), int(r.size() / 3)); }
// A face's ring holds a closing repeat.
inline double faceArea(const bspFace* f) { return ringArea(f->points, f->count - 1); }

inline double planeDist(const float* p, const float* pl) {
  return double(pl[0]) * p[0] + double(pl[1]) * p[1] + double(pl[2]) * p[2] + pl[3];
}

// Even-odd containment in the ring's plane (dropping its normal's largest axis).
inline bool inside(const float* q, const float* p, int m) {
  double n[3];
  newell(p, m, n);
  int drop = 0;
  if (std::fabs(n[1]) > std::fabs(n[drop])) drop = 1;
  if (std::fabs(n[2]) > std::fabs(n[drop])) drop = 2;
  int u = drop == 0 ? 1 : 0, v = drop == 2 ? 1 : 2;
  bool in = false;
  for (int i = 0, j = m - 1; i < m; j = i++) {
    double ui = p[3 * i + u], vi = p[3 * i + v], uj = p[3 * j + u], vj = p[3 * j + v];
    if ((vi > q[v]) != (vj > q[v]) && q[u] < ui + (q[v] - vi) * (uj - ui) / (vj - vi)) in = !in;
  }
  return in;
}

// Every turn of the ring goes the same way (collinear turns allowed).
inline bool convex(const float* p, int m) {
  double n[3];
  newell(p, m, n);
  for (int i = 0; i < m; i++) {
    const float* a = p + 3 * i;
    const float* b = p + 3 * ((i + 1) % m);
    const float* c = p + 3 * ((i + 2) % m);
    double e[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
    double f[3] = {double(c[0]) - b[0], double(c[1]) - b[1], double(c[2]) - b[2]};
    double x[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
    double len = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) *
                 std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    if (len > 0 && (x[0] * n[0] + x[1] * n[1] + x[2] * n[2]) / len < -1e-4 *
                                                                     std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]))
      return false;
  }
  return true;
}

// The mean of the ring's points.
inline void average(const float* p, int m, float* out) {
  double s[3] = {0, 0, 0};
  for (int i = 0; i < m; i++)
    for (int k = 0; k < 3; k++) s[k] += p[3 * i + k];
  for (int k = 0; k < 3; k++) out[k] = float(s[k] / m);
}

// A ring from 2D points at height z.
inline Ring flat(std::initializer_list<float> xy, float z = 0) {
  Ring r;
  const float* v = xy.begin();
  for (size_t i = 0; i + 1 < xy.size(); i += 2) r.insert(r.end(), {v[i], v[i + 1], z});
  return r;
}

// Maps (x, y) of a flat ring into the plane spanned by u and v through o.
inline Ring placed(const Ring& r, const float* o, const float* u, const float* v) {
  Ring out;
  for (size_t i = 0; i < r.size(); i += 3)
    for (int k = 0; k < 3; k++) out.push_back(o[k] + r[i] * u[k] + r[i + 1] * v[k]);
  return out;
}

// The six sides of the box from (x, y, z) with sides sx, sy, sz, as outward
// rings added to the scene.
inline void addBox(Groupe& g, float x, float y, float z, float sx, float sy, float sz) {
  float p[8][3];
  for (int i = 0; i < 8; i++) {
    p[i][0] = x + ((i & 1) ? sx : 0);
    p[i][1] = y + ((i & 2) ? sy : 0);
    p[i][2] = z + ((i & 4) ? sz : 0);
  }
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    Ring r;
    for (int k : f) r.insert(r.end(), p[k], p[k] + 3);
    ASSERT_GE(g.addContour(r.data(), 4, true), 0);
  }
}

inline Ring reversed(const Ring& r) {
  Ring out;
  for (size_t i = r.size(); i >= 3; i -= 3) out.insert(out.end(), r.begin() + (i - 3), r.begin() + i);
  return out;
}

// Random triangles in a cube: many crossings, a deep tree.
inline void tangle(Groupe& g, int n, unsigned seed) {
  std::srand(seed);
  auto rnd = [] { return -5 + 10 * float(std::rand()) / float(RAND_MAX); };
  while (g.nbContours < n) {
    float t[9];
    for (float& v : t) v = rnd();
    g.addContour(t, 3, true);
  }
}

}  // namespace scene_test
