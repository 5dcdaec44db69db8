// Merging the triangles of mesh formats back into planar faces: coplanar
// triangles that share an edge with the face in progress join its ring.
#include <cmath>
#include <cstring>
#include <vector>

#include "model/scene.h"

namespace {

// A face in progress: its unit normal and its ring of distinct points.
struct MergeFace {
  float normal[3] = {0, 0, 0};
  std::vector<float> ring;

  int size() const { return static_cast<int>(ring.size() / 3); }

  void start(const float* triangle, const float* n) {
    std::memcpy(normal, n, sizeof(normal));
    ring.assign(triangle, triangle + 9);
  }

  int find(const float* p) const {
    for (int i = 0; i < size(); i++) {
      const float* q = &ring[3 * i];
      if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return i;
    }
    return -1;
  }

  bool parallel(const float* n) const {
    float dot = normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2];
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-6f;
  }

  // Adds the triangle when it shares an edge with the ring (or fills the
  // corner at the ring's first point); false when it cannot.
  bool add(const float* triangle) {
    int m = size();
    int at[3];
    int found = 0;
    for (int k = 0; k < 3; k++) {
      at[k] = find(triangle + 3 * k);
      if (at[k] >= 0) found++;
    }
    if (found == 2) {
      int k0 = at[0] < 0 ? 1 : 0;
      int k1 = at[0] < 0 ? 2 : (at[1] < 0 ? 2 : 1);
      int missing = 3 - k0 - k1;
      int p = at[k0], q = at[k1];
      int after;
      if ((p + 1) % m == q) after = p;
      else if ((q + 1) % m == p) after = q;
      else return false;
      const float* x = triangle + 3 * missing;
      ring.insert(ring.begin() + 3 * (after + 1), x, x + 3);
      return true;
    }
    if (found == 3 && m > 3) {
      // The triangle (last, first, second) closes the notch at the first
      // point, which then leaves the ring.
      bool first = false, last = false, second = false;
      for (int k = 0; k < 3; k++) {
        first |= at[k] == 0;
        last |= at[k] == m - 1;
        second |= at[k] == 1;
      }
      if (!(first && last && second)) return false;
      ring.erase(ring.begin(), ring.begin() + 3);
      return true;
    }
    return false;
  }
};

MergeFace streamFace;
bool streamOpen = false;

}  // namespace

int Groupe::unifyAddTriangles(unifyTriangle* triangles, int n, bool validate) {
  int added = 0;
  MergeFace face;
  for (int i = 0; i < n; i++) {
    if (triangles[i].used) continue;
    triangles[i].used = 1;
    face.start(triangles[i].points, triangles[i].normal);
    bool grew = true;
    while (grew) {
      grew = false;
      for (int j = i + 1; j < n && !grew; j++) {
        unifyTriangle& t = triangles[j];
        if (t.used || !face.parallel(t.normal) || !face.add(t.points)) continue;
        t.used = 1;
        grew = true;
      }
    }
    if (addContour(face.ring.data(), face.size(), validate) >= 0) added++;
  }
  return added;
}

int Groupe::unifyTrianglesProcess(const float* triangle, const float* normal) {
  int added = 0;
  if (streamOpen && triangle && streamFace.parallel(normal) && streamFace.add(triangle)) return 0;
  if (streamOpen && addContour(streamFace.ring.data(), streamFace.size(), true) >= 0) added++;
  streamOpen = triangle != nullptr;
  if (streamOpen) streamFace.start(triangle, normal);
  return added;
}
