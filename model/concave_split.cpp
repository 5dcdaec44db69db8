// Splitting a possibly concave face into convex pieces before it is added to
// a scene: pieces are fans grown from a pivot point, cut along diagonals of
// the part of the face not yet taken.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/geometry.h"
#include "model/scene.h"

namespace {

struct Splitter {
  std::vector<float> pts;  // the cleaned points, no closing repeat
  std::vector<char> used;
  int n = 0;
  float sign = 1;  // orientation of the whole face
  float plane[4] = {0, 0, 1, 0};
  std::vector<float> ring;  // work polygon of the diagonal test

  const float* p(int i) const { return &pts[3 * i]; }

  // The next unused point after i in ring order, -1 when none but i.
  int nextUnused(int i) const {
    for (int k = 1; k < n; k++) {
      int j = (i + k) % n;
      if (!used[j]) return j;
    }
    return -1;
  }

  // Twice the triangle's area, with the face's orientation counted positive.
  float turn(int a, int b, int c) const { return SurfaceTriangle3Dx2(p(a), p(b), p(c)) * sign; }

  // a to c is a diagonal of the part not yet taken: no remaining point
  // beyond c (up to a) lies inside the polygon of the remaining points a..c.
  bool diagonal(int a, int c) {
    ring.clear();
    for (int i = a;; i = nextUnused(i)) {
      ring.insert(ring.end(), p(i), p(i) + 3);
      if (i == c || ring.size() > 3 * static_cast<size_t>(n)) break;
    }
    ring.insert(ring.end(), p(a), p(a) + 3);
    int count = static_cast<int>(ring.size() / 3);
    if (count < 4) return true;
    for (int i = nextUnused(c); i != a && i >= 0; i = nextUnused(i)) {
      if (PointDansContour(p(i), ring.data(), count, plane)) return false;
    }
    return true;
  }
};

}  // namespace

int Groupe::deconcaviseAddContour(const float* points, int n, int value) {
  if (!points || n < 1) return -1;
  if (n <= 3) {
    int index = addContour(points, n, true);
    if (index >= 0) contours[index].counter = value;
    return index;
  }
  Splitter s;
  s.pts.assign(points, points + 3 * n);
  // Repeated and collinear points would make diagonal tests ambiguous.
  s.n = validatePoints(s.pts.data(), n);
  float area = SurfaceSignee(s.pts.data(), s.n);
  if (s.n < 3 || area == 0) return -1;
  s.sign = area > 0 ? 1.0f : -1.0f;
  if (!CalculerPlanPoints(s.pts.data(), s.n, s.plane)) return -1;
  s.used.assign(s.n, 0);
  std::vector<int> piece;
  std::vector<float> buffer;
  for (int pass = 1; pass <= s.n - 2; pass++) {
    int i0 = s.used[0] ? s.nextUnused(0) : 0;
    int i1 = i0 < 0 ? -1 : s.nextUnused(i0);
    int i2 = i1 < 0 ? -1 : s.nextUnused(i1);
    if (i2 < 0 || i2 == i0) break;  // fewer than three points left
    int a = i0, b = i1, c = i2;
    bool pivot = true;
    while ((s.turn(a, b, c) < 0) || !s.diagonal(a, c)) {
      a = b;
      b = c;
      c = s.nextUnused(c);
      if (b == i0) {
        pivot = false;
        break;
      }
    }
    if (!pivot) {
      printf("\n deconcav error: pas de pivot ?!");
      fflush(stdout);
      break;
    }
    piece.assign({a, b});
    s.used[b] = 1;
    for (;;) {
      int e = s.nextUnused(c);
      if (e < 0 || e == a) break;
      if (s.turn(b, c, e) < 0 || s.turn(e, piece[0], piece[1]) < 0 || s.turn(c, e, a) < 0 ||
          !s.diagonal(a, e))
        break;
      piece.push_back(c);
      s.used[c] = 1;
      b = c;
      c = e;
    }
    piece.push_back(c);
    buffer.clear();
    for (int k : piece) buffer.insert(buffer.end(), s.p(k), s.p(k) + 3);
    int count = static_cast<int>(piece.size());
    int index = addContour(buffer.data(), count, true);
    // Cleaning drops long thin pieces (their corners look collinear);
    // keeping them as they are keeps the face's area.
    if (index < 0) index = addContour(buffer.data(), count, false);
    if (index >= 0) contours[index].counter = value;
  }
  return 1;
}
