// Splitting a planar face by a plane into pieces on either side.
//
// The face's ring gets a point wherever an edge crosses the plane. The line
// where the plane meets the face is cut into segments between the points on
// it; segments inside the face become edges of the pieces of both sides.
// The pieces of one side are then traced as the closed loops of its edges
// (ring edges on that side, segments on the line), always turning as far
// left as possible so that pieces touching at one point come apart. This
// holds for concave faces and for vertices and edges lying on the plane.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/bsp.h"
#include "model/geometry.h"

namespace {

struct DirectedEdge {
  int from;
  int to;
  bool used;
};

// Work areas, kept between calls so that only pieces are allocated.
struct ClipWork {
  std::vector<float> pts;     // the ring with the crossing points added
  std::vector<int> side;      // per point: 1, -1, 0 on the plane
  std::vector<float> along;   // per point: position along the cut line
  std::vector<int> online;    // points on the line, sorted along it
  std::vector<int> chords;    // pairs (lower, upper) of inside segments
  std::vector<DirectedEdge> edges;
  std::vector<int> out;       // per point: up to 3 outgoing edges
  std::vector<int> outCount;
  std::vector<float*> loop;

  void reset() {
    pts.clear();
    side.clear();
    along.clear();
    online.clear();
    chords.clear();
    edges.clear();
    out.clear();
    outCount.clear();
    loop.clear();
  }
};

ClipWork work;

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Even-odd test in the face's plane, dropping the normal's largest axis.
bool insideRing(const float* q, const float* p, int m, const float* normal) {
  int drop = 0;
  if (std::fabs(normal[1]) > std::fabs(normal[drop])) drop = 1;
  if (std::fabs(normal[2]) > std::fabs(normal[drop])) drop = 2;
  int u = drop == 0 ? 1 : 0;
  int v = drop == 2 ? 1 : 2;
  bool inside = false;
  for (int i = 0, j = m - 1; i < m; j = i++) {
    float ui = p[3 * i + u], vi = p[3 * i + v];
    float uj = p[3 * j + u], vj = p[3 * j + v];
    if ((vi > q[v]) != (vj > q[v])) {
      float cut = ui + (q[v] - vi) * (uj - ui) / (vj - vi);
      if (q[u] < cut) inside = !inside;
    }
  }
  return inside;
}

void addEdge(int from, int to) {
  int e = static_cast<int>(work.edges.size());
  work.edges.push_back({from, to, false});
  if (work.outCount[from] < 3) work.out[3 * from + work.outCount[from]++] = e;
}

const float* pt(int i) { return &work.pts[3 * i]; }

// Traces the loops of the edges of one side into a chain of pieces.
bspFace* traceSide(bspFace* face, const float* normal) {
  bspFace* first = nullptr;
  bspFace** tail = &first;
  for (size_t s = 0; s < work.edges.size(); s++) {
    if (work.edges[s].used) continue;
    int start = static_cast<int>(s);
    int cur = start;
    work.edges[s].used = true;
    work.loop.clear();
    for (size_t guard = 0; guard <= work.edges.size(); guard++) {
      const DirectedEdge& e = work.edges[cur];
      work.loop.push_back(&work.pts[3 * e.from]);
      float in[3], outv[3], turn[3];
      for (int k = 0; k < 3; k++) in[k] = pt(e.to)[k] - pt(e.from)[k];
      int best = -1;
      float bestAngle = -10;
      for (int k = 0; k < work.outCount[e.to]; k++) {
        int o = work.out[3 * e.to + k];
        if (work.edges[o].used && o != start) continue;
        for (int c = 0; c < 3; c++) outv[c] = pt(work.edges[o].to)[c] - pt(e.to)[c];
        cross3(in, outv, turn);
        float angle = std::atan2(dot3(turn, normal), dot3(in, outv));
        if (angle > bestAngle) {
          bestAngle = angle;
          best = o;
        }
      }
      if (best < 0 || best == start) break;
      work.edges[best].used = true;
      cur = best;
    }
    int n = static_cast<int>(work.loop.size());
    bspFace* piece = n >= 3 ? bspFaceCreate(work.loop.data(), n, face) : nullptr;
    if (piece) {
      *tail = piece;
      tail = &piece->next;
    }
  }
  return first;
}

// Builds the edges of side sigma: ring edges on that side (edges lying on
// the line when the face is on that side of them) and the inside segments
// of the line, directed so that the piece lies on their left.
void buildSide(int sigma, const float* normal, const float* planeNormal) {
  int n = static_cast<int>(work.side.size());
  work.edges.clear();
  work.outCount.assign(n, 0);
  work.out.assign(3 * n, -1);
  for (int i = 0; i < n; i++) {
    int j = (i + 1) % n;
    int si = work.side[i], sj = work.side[j];
    bool keep;
    if (si == 0 && sj == 0) {
      float d[3], left[3];
      for (int k = 0; k < 3; k++) d[k] = pt(j)[k] - pt(i)[k];
      cross3(normal, d, left);
      keep = (dot3(left, planeNormal) > 0 ? 1 : -1) == sigma;
    } else {
      keep = (si == sigma || si == 0) && (sj == sigma || sj == 0);
    }
    if (keep) addEdge(i, j);
  }
  // Along the line, left of increasing positions is the negative side.
  for (size_t c = 0; c < work.chords.size(); c += 2) {
    int lo = work.chords[c], hi = work.chords[c + 1];
    if (sigma < 0) addEdge(lo, hi);
    else addEdge(hi, lo);
  }
}

}  // namespace

void clippingInit() { work.reset(); }

void clippingClipFace(bspFace* face, const float* plane, ClippingResult* result) {
  result->cut = 0;
  result->positive = nullptr;
  result->negative = nullptr;
  result->side = 0;
  if (!face || !face->points || face->count <= 2) return;
  const int m = face->count - 1;
  const float* p = face->points;

  std::vector<float>& dist = work.along;  // distances first, positions later
  dist.resize(m);
  float lo = 0, hi = 0;
  for (int i = 0; i < m; i++) {
    dist[i] = ClippingPrecis(p + 3 * i, plane);
    if (i == 0 || dist[i] < lo) lo = dist[i];
    if (i == 0 || dist[i] > hi) hi = dist[i];
  }
  if (std::fabs(lo) < kClipCutBand) {
    result->side = std::fabs(hi) < kClipCutBand ? 0 : 1;
    return;
  }
  if (std::fabs(hi) < kClipCutBand) {
    result->side = -1;
    return;
  }
  if (lo > 0) {
    result->side = 1;
    return;
  }
  if (hi < 0) {
    result->side = -1;
    return;
  }

  // The ring with a point added on every edge that crosses the plane.
  work.pts.clear();
  work.side.clear();
  for (int i = 0; i < m; i++) {
    int j = (i + 1) % m;
    int si = dist[i] > 0 ? 1 : (dist[i] < 0 ? -1 : 0);
    int sj = dist[j] > 0 ? 1 : (dist[j] < 0 ? -1 : 0);
    work.pts.insert(work.pts.end(), p + 3 * i, p + 3 * i + 3);
    work.side.push_back(si);
    if (si * sj < 0) {
      float t = dist[i] / (dist[i] - dist[j]);
      for (int k = 0; k < 3; k++) work.pts.push_back(p[3 * i + k] + (p[3 * j + k] - p[3 * i + k]) * t);
      work.side.push_back(0);
    }
  }
  const int n = static_cast<int>(work.side.size());

  // The ring turns counter-clockwise about its Newell normal, whatever the
  // sign of the face's stored plane.
  double newell[3];
  NormaleNewell(p, m, newell);
  float normal[3] = {float(newell[0]), float(newell[1]), float(newell[2])}, dir[3];
  if (!Norme(normal, normal)) return;
  cross3(normal, plane, dir);
  if (!Norme(dir, dir)) return;

  work.along.resize(n);
  work.online.clear();
  for (int i = 0; i < n; i++) {
    work.along[i] = dot3(pt(i), dir);
    if (work.side[i] == 0) work.online.push_back(i);
  }
  std::sort(work.online.begin(), work.online.end(),
            [](int a, int b) { return work.along[a] < work.along[b]; });

  // Inside segments of the line between successive points on it.
  work.chords.clear();
  for (size_t k = 0; k + 1 < work.online.size(); k++) {
    int a = work.online[k], b = work.online[k + 1];
    float ta = work.along[a], tb = work.along[b];
    if (tb - ta <= 1e-6f) continue;
    float mid = (ta + tb) * 0.5f;
    bool onEdge = false;
    for (int i = 0; i < n && !onEdge; i++) {
      int j = (i + 1) % n;
      if (work.side[i] != 0 || work.side[j] != 0) continue;
      float e0 = std::min(work.along[i], work.along[j]);
      float e1 = std::max(work.along[i], work.along[j]);
      onEdge = mid > e0 && mid < e1;
    }
    if (onEdge) continue;
    float q[3];
    for (int c = 0; c < 3; c++) q[c] = (pt(a)[c] + pt(b)[c]) * 0.5f;
    if (insideRing(q, p, m, normal)) {
      work.chords.push_back(a);
      work.chords.push_back(b);
    }
  }

  result->cut = 1;
  buildSide(1, normal, plane);
  result->positive = traceSide(face, normal);
  buildSide(-1, normal, plane);
  result->negative = traceSide(face, normal);
}
