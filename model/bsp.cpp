// The BSP tree of a scene: building (a fixed top for large scenes, then
// splitting planes chosen to cut few faces), back-to-front traversal, edge
// flags of the pieces, moving with the scene, checking and freeing.
#include "model/bsp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/geometry.h"
#include "model/scene.h"

int bspNodeCount = 0;
int bspFaceCount = 0;
int bspPieceCount = 0;
unsigned long bspTreeEdits = 0;

namespace {

// Faces of more than this many scene faces get the fixed top levels.
constexpr int kLargeScene = 1000;

bool isPiece(const bspFace* face) { return face->source != nullptr; }

// The plane a face lies in: its own for a scene face, its source's for a piece.
const float* facePlane(bspFace* face) {
  Contour* owner = face->source ? face->source : static_cast<Contour*>(face);
  return owner->plane;
}

void freePiece(bspFace* piece) {
  std::free(piece->points);
  std::free(piece->visibles);
  delete piece;
  bspPieceCount--;
}

// Frees the pieces of a list; scene faces only leave it.
void releaseList(bspFace* list) {
  while (list) {
    bspFace* next = list->next;
    list->next = nullptr;
    if (isPiece(list)) freePiece(list);
    list = next;
  }
}

void progress(const char* text) {
  printf("%s", text);
  fflush(stdout);
}

// Calls fn for every node of the tree (parents before children).
template <typename Fn>
void forEachNode(bspNode* root, Fn fn) {
  std::vector<bspNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    bspNode* node = stack.back();
    stack.pop_back();
    fn(node);
    if (node->negative) stack.push_back(node->negative);
    if (node->positive) stack.push_back(node->positive);
  }
}

// Hands a list of pieces to a child, making the child when there is none.
void sendPieces(bspNode** child, bspFace* list, const float* plane) {
  if (!list) return;
  if (!*child) {
    *child = bspCreerNode(list, plane);
    if (!*child) releaseList(list);
    return;
  }
  while (list) {
    bspFace* next = list->next;
    list->next = nullptr;
    bspFaceAdd(*child, list);
    list = next;
  }
}

// ---- Building with chosen splitting planes ----
//
// Inserting faces one by one makes each node's plane the first face that
// reaches it, whatever that plane cuts: generated cities of 10,000 faces came
// out as 200,000 pieces. The tree is built top-down instead: at each node a
// few candidate planes, taken from the node's faces, are scored by the faces
// they would cut (then by how evenly they share the rest), and the best one
// splits the node.

// A chain of faces kept in order, with its length.
struct Chain {
  bspFace* head = nullptr;
  bspFace* tail = nullptr;
  int count = 0;
  void add(bspFace* f) {
    f->next = nullptr;
    if (tail)
      tail->next = f;
    else
      head = f;
    tail = f;
    ++count;
  }
  void addAll(bspFace* list) {
    while (list) {
      bspFace* next = list->next;
      add(list);
      list = next;
    }
  }
};

// Candidates tried at a node, and faces each is scored against (evenly
// spread over the node's faces when there are more).
constexpr int kCandidates = 12;
constexpr int kScored = 96;

bool nullPlane(const float* plane) {
  return std::fabs(plane[0]) <= 0.001f && std::fabs(plane[1]) <= 0.001f && std::fabs(plane[2]) <= 0.001f;
}

// Sorts a chain of faces to the sides of a plane, cutting those that cross
// it; faces in the plane go to `on`.
void partition(bspFace* list, const float* plane, Chain* on, Chain* positive, Chain* negative) {
  while (list) {
    bspFace* face = list;
    list = list->next;
    face->next = nullptr;
    if (face->count <= 3) {
      if (isPiece(face)) freePiece(face);
      continue;
    }
    ClippingResult r;
    clippingClipFace(face, plane, &r);
    if (r.cut) {
      positive->addAll(r.positive);
      negative->addAll(r.negative);
      if (isPiece(face)) freePiece(face);
      continue;
    }
    (r.side == 0 ? on : r.side > 0 ? positive : negative)->add(face);
  }
}

// The face of the chain whose plane cuts the fewest of its faces; null when
// no face has a plane.
bspFace* chooseSplitter(const Chain& chain) {
  std::vector<bspFace*> faces;
  faces.reserve(chain.count);
  for (bspFace* f = chain.head; f; f = f->next) faces.push_back(f);
  const int n = int(faces.size());
  const int candidates = std::min(n, kCandidates), scored = std::min(n, kScored);
  bspFace* best = nullptr;
  long bestScore = 0;
  for (int c = 0; c < candidates; ++c) {
    bspFace* candidate = faces[size_t(c) * n / candidates];
    const float* plane = facePlane(candidate);
    if (nullPlane(plane)) continue;
    int cuts = 0, positive = 0, negative = 0;
    for (int k = 0; k < scored; ++k) {
      const bspFace* f = faces[size_t(k) * n / scored];
      const int side = CotePointsPlan(f->points, f->count - 1, plane);
      if (side == 2) ++cuts;
      if (side == 1) ++positive;
      if (side == -1) ++negative;
    }
    const long score = 8L * cuts + std::abs(positive - negative);
    if (!best || score < bestScore) {
      best = candidate;
      bestScore = score;
    }
  }
  return best;
}

// Asks whether a long build must stop, at each node it makes.
struct StopWatch {
  bspStopFn test = nullptr;
  void* data = nullptr;
  bool stopped = false;
  bool poll() {
    if (!stopped && test) stopped = test(data);
    return stopped;
  }
};

// Builds the subtree of a chain of faces into *slot; false when stopped, the
// faces not placed yet left out of it.
bool buildSubtree(bspNode** slot, Chain chain, StopWatch* watch = nullptr) {
  struct Work {
    bspNode** slot;
    Chain chain;
  };
  std::vector<Work> work;
  work.push_back({slot, chain});
  while (!work.empty()) {
    if (watch && watch->poll()) {
      for (Work& w : work) releaseList(w.chain.head);
      return false;
    }
    Work w = work.back();
    work.pop_back();
    if (!w.chain.head) continue;
    bspFace* splitter = chooseSplitter(w.chain);
    if (!splitter) {
      releaseList(w.chain.head);
      continue;
    }
    // The splitter leads the node's faces whatever the rounding says of its
    // own points, so every node takes at least one face.
    bspFace* rest = nullptr;
    bspFace** link = &rest;
    for (bspFace* f = w.chain.head; f;) {
      bspFace* next = f->next;
      if (f != splitter) {
        *link = f;
        link = &f->next;
      }
      f = next;
    }
    *link = nullptr;
    splitter->next = nullptr;
    bspNode* node = bspCreerNode(splitter, facePlane(splitter));
    *w.slot = node;
    Chain on, positive, negative;
    on.add(splitter);
    partition(rest, node->plane, &on, &positive, &negative);
    node->faces = on.head;
    work.push_back({&node->negative, negative});
    work.push_back({&node->positive, positive});
  }
  return true;
}

bool rayFaces(bspNode* node, const float* origin, const float* dir, bspFace** face, float* point) {
  printf("\n plan search");
  float hit[3];
  if (!IntersectionRayonPlan(origin, dir, node->plane, hit)) return false;
  printf("..in %f %f %f, %f %f %f", origin[0], origin[1], origin[2], hit[0], hit[1], hit[2]);
  printf("..inter");
  for (bspFace* f = node->faces; f; f = f->next) {
    if (f->count > 3 && PointDansContour(hit, f->points, f->count, node->plane)) {
      printf("...found %p", static_cast<void*>(f));
      *face = f;
      std::memcpy(point, hit, sizeof(hit));
      return true;
    }
  }
  return false;
}

}  // namespace

bspNode* bspCreerNode(bspFace* list, const float* plane) {
  ++bspTreeEdits;
  if (std::fabs(plane[0]) <= 0.001f && std::fabs(plane[1]) <= 0.001f &&
      std::fabs(plane[2]) <= 0.001f)
    return nullptr;
  bspNode* node = new bspNode;
  std::memcpy(node->plane, plane, sizeof(node->plane));
  node->negative = nullptr;
  node->positive = nullptr;
  node->faces = list;
  bspNodeCount++;
  return node;
}

bspFace* bspFaceCreate(float** points, int n, bspFace* face) {
  if (n < 3) return nullptr;
  float* ring = static_cast<float*>(std::malloc(sizeof(float) * 3 * (n + 1)));
  if (!ring) return nullptr;
  for (int i = 0; i < n; i++) std::memcpy(ring + 3 * i, points[i], sizeof(float) * 3);
  int m = validatePoints(ring, n);
  if (m < 3) {
    std::free(ring);
    return nullptr;
  }
  std::memcpy(ring + 3 * m, ring, sizeof(float) * 3);
  bspFace* piece = new bspFace;
  piece->count = m + 1;
  piece->points = ring;
  piece->source = face->source ? face->source : static_cast<Contour*>(face);
  piece->next = nullptr;
  piece->visibles = nullptr;
  bspPieceCount++;
  return piece;
}

void bspFaceAdd(bspNode* node, bspFace* face) {
  ++bspTreeEdits;
  while (node && face) {
    if (face->count <= 3) return;
    ClippingResult r;
    clippingClipFace(face, node->plane, &r);
    const float* plane = facePlane(face);
    if (r.cut) {
      sendPieces(&node->positive, r.positive, plane);
      sendPieces(&node->negative, r.negative, plane);
      if (isPiece(face)) freePiece(face);
      return;
    }
    face->next = nullptr;
    if (r.side == 0) {
      bspFace** end = &node->faces;
      while (*end) end = &(*end)->next;
      *end = face;
      return;
    }
    bspNode** child = r.side > 0 ? &node->positive : &node->negative;
    if (!*child) {
      *child = bspCreerNode(face, plane);
      if (!*child && isPiece(face)) freePiece(face);
      return;
    }
    node = *child;
  }
}

void bspTreeTraverse(bspNode* node, const float* eye, bspFaceCallback callback) {
  // Explicit stack: a tree of stacked parallel faces can be very deep.
  struct Step {
    bspNode* node;
    bool faces;  // emit the node's faces rather than expand it
  };
  std::vector<Step> stack;
  if (node) stack.push_back({node, false});
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    bspNode* n = step.node;
    if (step.faces) {
      for (bspFace* f = n->faces; f; f = f->next) callback(f);
      continue;
    }
    float s = n->plane[0] * eye[0] + n->plane[1] * eye[1] + n->plane[2] * eye[2] + n->plane[3];
    bspNode* first = s > 0 ? n->negative : n->positive;
    bspNode* last = s > 0 ? n->positive : n->negative;
    if (last) stack.push_back({last, false});
    if (s != 0) stack.push_back({n, true});
    if (first) stack.push_back({first, false});
  }
}

namespace {

// The edges of a face of many points, filed by the cells of a grid over its
// box: the few edges that may hold a point are found in the point's cell.
// An edge holds the points seen from which its ends lie almost opposite
// (PointSurSegment3D): they lie within its box widened by a fiftieth of its
// length, and an edge is filed in every cell that widened box meets.
class EdgeGrid {
 public:
  explicit EdgeGrid(const Contour* face) : points_(face->points), n_(face->count - 1) {
    boitePoints(points_, n_, box_);
    float widen = 0, extent = 1e-6f;
    for (int i = 0; i < n_; i++) widen = std::max(widen, reach(i));
    for (int k = 0; k < 3; k++) {
      box_[k] -= widen;
      box_[k + 3] += widen;
      extent = std::max(extent, box_[k + 3] - box_[k]);
    }
    cell_ = extent / std::ceil(std::sqrt(float(n_)));
    for (;;) {
      double cells = 1;
      for (int k = 0; k < 3; k++) {
        dims_[k] = std::max(1, int(std::ceil((box_[k + 3] - box_[k]) / cell_)));
        cells *= dims_[k];
      }
      if (cells <= 4.0 * n_ + 64) break;
      cell_ *= 1.5f;
    }
    std::vector<int> count(size_t(dims_[0]) * dims_[1] * dims_[2] + 1, 0);
    forEachFiling([&](int c, int) { count[c + 1]++; });
    for (size_t c = 1; c < count.size(); c++) count[c] += count[c - 1];
    start_ = count;
    edges_.resize(count.back());
    forEachFiling([&](int c, int e) { edges_[count[c]++] = e; });
  }

  // Whether some edge of the face holds both a and b, as SegmentSurContour3D
  // tells.
  bool holds(const float* a, const float* b) const {
    int at[3];
    for (int k = 0; k < 3; k++) {
      if (a[k] < box_[k] || a[k] > box_[k + 3]) return false;
      at[k] = std::min(dims_[k] - 1, int((a[k] - box_[k]) / cell_));
    }
    const int c = (at[2] * dims_[1] + at[1]) * dims_[0] + at[0];
    for (int i = start_[c]; i < start_[c + 1]; i++) {
      const float* e0 = point(edges_[i] - 1);
      const float* e1 = point(edges_[i]);
      if (PointSurSegment3D(a, e0, e1) && PointSurSegment3D(b, e0, e1)) return true;
    }
    return false;
  }

 private:
  static constexpr float kMargin = 1e-4f;

  // Edge e joins point e - 1 (the last point for e = 0) to point e.
  const float* point(int i) const { return points_ + 3 * ((i + n_) % n_); }
  float reach(int e) const {
    const float* p = point(e - 1);
    const float* q = point(e);
    const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    return 0.02f * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + kMargin;
  }
  // Calls fn(cell, edge) for every cell each edge's widened box meets.
  template <typename Fn>
  void forEachFiling(Fn fn) const {
    for (int e = 0; e < n_; e++) {
      const float* p = point(e - 1);
      const float* q = point(e);
      const float r = reach(e);
      int lo[3], hi[3];
      for (int k = 0; k < 3; k++) {
        lo[k] = std::max(0, int((std::min(p[k], q[k]) - r - box_[k]) / cell_));
        hi[k] = std::min(dims_[k] - 1, int((std::max(p[k], q[k]) + r - box_[k]) / cell_));
      }
      for (int z = lo[2]; z <= hi[2]; z++)
        for (int y = lo[1]; y <= hi[1]; y++)
          for (int x = lo[0]; x <= hi[0]; x++) fn((z * dims_[1] + y) * dims_[0] + x, e);
    }
  }

  const float* points_;
  int n_;
  float box_[6];
  float cell_;
  int dims_[3];
  std::vector<int> start_;
  std::vector<int> edges_;
};

// Faces of more points than this get their edges filed for the flags.
constexpr int kFiledEdges = 64;

}  // namespace

void bspTreeSetVisibleSegments(bspNode* node) {
  ++bspTreeEdits;
  // Testing every edge of a piece against every edge of its source would
  // take the square of the points of a face of thousands of them.
  std::unordered_map<const Contour*, std::unique_ptr<EdgeGrid>> grids;
  forEachNode(node, [&grids](bspNode* n) {
    for (bspFace* f = n->faces; f; f = f->next) {
      if (!isPiece(f) || f->visibles || f->count < 2) continue;
      int edges = f->count - 1;
      f->visibles = static_cast<unsigned char*>(std::malloc(edges));
      if (!f->visibles) continue;
      const Contour* src = f->source;
      const EdgeGrid* grid = nullptr;
      if (src->count - 1 > kFiledEdges) {
        std::unique_ptr<EdgeGrid>& g = grids[src];
        if (!g) g = std::make_unique<EdgeGrid>(src);
        grid = g.get();
      }
      for (int i = 0; i < edges; i++) {
        const float* a = f->points + 3 * i;
        const float* b = f->points + 3 * (i + 1);
        const bool on = grid ? grid->holds(a, b) : SegmentSurContour3D(a, b, src->points, src->count - 1);
        f->visibles[i] = on ? 1 : 0;
      }
    }
  });
}

void bspFaceReverse(bspFace* face) {
  // The ring repeats its first point at its end: reversed whole, it still
  // starts and ends with it. Edge i joins points i and i + 1, so the edges
  // come back in the reverse order too.
  if (!face->points || face->count < 2) return;
  for (int i = 0, j = face->count - 1; i < j; i++, j--)
    for (int c = 0; c < 3; c++) std::swap(face->points[3 * i + c], face->points[3 * j + c]);
  if (face->visibles) std::reverse(face->visibles, face->visibles + face->count - 1);
}

void bspTreeTransform(bspNode* node, float dx, float dy, float dz, float co, float si, float scale,
                      float sx, float sy, bool swap) {
  ++bspTreeEdits;
  // A swap of two axes, one mirror and a negative scale each reflect space.
  const bool reflect = (swap != (sx * sy < 0)) != (scale < 0);
  forEachNode(node, [=](bspNode* n) {
    float* pl = n->plane;
    // The scene's points swap y and z first: the planes must follow, or
    // the tree would no longer separate the faces it holds.
    if (swap) std::swap(pl[1], pl[2]);
    float a = (pl[0] * co + pl[1] * si) * sx;
    float b = (pl[1] * co - pl[0] * si) * sy;
    pl[3] = dx * scale * sx * a + dy * scale * sy * b + dz * scale * pl[2] + scale * pl[3];
    pl[0] = a;
    pl[1] = b;
    // A negative scale turns every point through the origin: the plane must
    // turn over too, or each subtree would end up on the other side.
    if (scale < 0)
      for (int k = 0; k < 4; k++) pl[k] = -pl[k];
    for (bspFace* f = n->faces; f; f = f->next) {
      if (!isPiece(f)) continue;
      for (int k = 0; k < f->count; k++) {
        float* p = f->points + 3 * k;
        if (swap) std::swap(p[1], p[2]);
        float x = p[0], y = p[1];
        p[0] = (x * co + y * si - dx) * scale * sx;
        p[1] = (y * co - x * si - dy) * scale * sy;
        p[2] = (p[2] - dz) * scale;
      }
      if (reflect) bspFaceReverse(f);
    }
  });
}

void bspDisposebspFaces(bspFace* list) {
  ++bspTreeEdits;
  std::vector<bspFace*> faces;
  for (bspFace* f = list; f; f = f->next) faces.push_back(f);
  for (auto it = faces.rbegin(); it != faces.rend(); ++it) {
    (*it)->next = nullptr;
    if (isPiece(*it)) freePiece(*it);
  }
}

void bspTreeDispose(bspNode* node) {
  ++bspTreeEdits;
  std::vector<bspNode*> nodes;
  forEachNode(node, [&](bspNode* n) { nodes.push_back(n); });
  for (bspNode* n : nodes) {
    releaseList(n->faces);
    delete n;
  }
}

void bspValidateTreeMonde(bspNode* node) {
  ++bspTreeEdits;
  forEachNode(node, [](bspNode* n) {
    bspNodeCount++;
    float* pl = n->plane;
    if (std::fabs(pl[0]) <= 0.001f && std::fabs(pl[1]) <= 0.001f && std::fabs(pl[2]) <= 0.001f) {
      fprintf(stderr, "\nBSP: Node plan Null");
      fflush(stderr);
      pl[0] = 0;
      pl[1] = 0;
      pl[2] = 1;
    }
    bspFace** link = &n->faces;
    while (*link) {
      bspFace* f = *link;
      if (f->count < 4) {
        printf("\nBSP: bsp face points: %i -> deleted", f->count);
        *link = f->next;
        f->next = nullptr;
        if (isPiece(f)) freePiece(f);  // a scene face stays with its scene
        continue;
      }
      bspFaceCount++;
      if (isPiece(f) && !f->visibles) printf("\nBSP: bsp face sans visibles: %i", f->count);
      link = &f->next;
    }
  });
  fflush(stdout);
}

void bspFaceDispose(bspNode* node, Contour* face) {
  ++bspTreeEdits;
  forEachNode(node, [face](bspNode* n) {
    bspFace** link = &n->faces;
    while (*link) {
      bspFace* f = *link;
      if (f == face || f->source == face) {
        *link = f->next;
        f->next = nullptr;
        if (isPiece(f)) freePiece(f);
        continue;
      }
      link = &f->next;
    }
  });
}

bool bspTreeAddFaces(bspNode* root, bspFace* faces, bspStopFn stop, void* data) {
  ++bspTreeEdits;
  StopWatch watch{stop, data};
  struct Work {
    bspNode* node;
    Chain chain;
  };
  Chain all;
  all.addAll(faces);
  std::vector<Work> work;
  if (root) work.push_back({root, all});
  else releaseList(all.head);
  while (!work.empty()) {
    if (watch.poll()) break;
    Work w = work.back();
    work.pop_back();
    Chain on, positive, negative;
    partition(w.chain.head, w.node->plane, &on, &positive, &negative);
    bspFace** end = &w.node->faces;
    while (*end) end = &(*end)->next;
    *end = on.head;
    const std::pair<bspNode**, Chain> sides[2] = {{&w.node->positive, positive}, {&w.node->negative, negative}};
    for (const auto& side : sides) {
      if (!side.second.head) continue;
      if (watch.stopped)
        releaseList(side.second.head);
      else if (*side.first)
        work.push_back({*side.first, side.second});
      else
        buildSubtree(side.first, side.second, &watch);
    }
  }
  for (Work& w : work) releaseList(w.chain.head);
  return !watch.stopped;
}

namespace {

// Whether p lies within the `count` faces from `first` on.
bool within(const void* p, const Contour* first, int count) {
  std::less<const void*> before;
  return p && !before(p, first) && before(p, first + count);
}

}  // namespace

void bspTreeRemoveFaces(bspNode* root, const Contour* first, int count) {
  ++bspTreeEdits;
  if (!root || count <= 0) return;
  // Parents come before their children here: walked backwards, every child
  // is dealt with before its parent, which then knows whether it is empty.
  struct Visit {
    bspNode* node;
    bspNode** link;  // where its parent holds it; null for the root
  };
  std::vector<Visit> nodes;
  std::vector<Visit> stack = {{root, nullptr}};
  while (!stack.empty()) {
    Visit v = stack.back();
    stack.pop_back();
    nodes.push_back(v);
    if (v.node->negative) stack.push_back({v.node->negative, &v.node->negative});
    if (v.node->positive) stack.push_back({v.node->positive, &v.node->positive});
  }
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    bspNode* n = it->node;
    bspFace** link = &n->faces;
    while (*link) {
      bspFace* f = *link;
      if (!within(bspFaceOwner(f), first, count)) {
        link = &f->next;
        continue;
      }
      *link = f->next;
      f->next = nullptr;
      if (isPiece(f)) freePiece(f);
    }
    if (it->link && !n->faces && !n->negative && !n->positive) {
      *it->link = nullptr;
      delete n;
    }
  }
}

void bspTreeRebase(bspNode* root, const Contour* from, int count, Contour* to) {
  ++bspTreeEdits;
  auto moved = [=](bspFace* f) -> bspFace* {
    if (!within(f, from, count)) return f;
    return to + (static_cast<const Contour*>(f) - from);
  };
  forEachNode(root, [&](bspNode* n) {
    n->faces = moved(n->faces);
    for (bspFace* f = n->faces; f; f = f->next) {
      f->next = moved(f->next);
      if (within(f->source, from, count)) f->source = to + (f->source - from);
    }
  });
}

bool bspRayIntersection(bspNode* node, const float* origin, const float* dir, bspFace** face,
                        float* point) {
  const float eps = 1e-6f;
  if (!node) return false;
  const float* pl = node->plane;
  float t = pl[0] * origin[0] + pl[1] * origin[1] + pl[2] * origin[2] + pl[3];
  float q = pl[0] * dir[0] + pl[1] * dir[1] + pl[2] * dir[2];
  if (t > eps) {
    if (bspRayIntersection(node->positive, origin, dir, face, point)) return true;
    if (q < -eps && rayFaces(node, origin, dir, face, point)) return true;
    return q < -eps && bspRayIntersection(node->negative, origin, dir, face, point);
  }
  if (t < -eps) {
    if (bspRayIntersection(node->negative, origin, dir, face, point)) return true;
    if (q > eps && rayFaces(node, origin, dir, face, point)) return true;
    return q > eps && bspRayIntersection(node->positive, origin, dir, face, point);
  }
  if (q < -eps) return bspRayIntersection(node->negative, origin, dir, face, point);
  if (q > eps) return bspRayIntersection(node->positive, origin, dir, face, point);
  return false;
}

void bspTreeCreate(Groupe* scene) {
  ++bspTreeEdits;
  progress("\nBSP...");
  clippingInit();
  if (scene->bsp) bspTreeDispose(scene->bsp);
  scene->bsp = nullptr;
  for (int i = 0; i < scene->nbContours; i++) scene->contours[i].next = nullptr;
  float c[3];
  for (int i = 0; i < 3; i++) c[i] = (scene->box[i] + scene->box[i + 3]) * 0.5f;
  const float rootPlane[4] = {0, 1, 0, -c[1]};
  bspNode* root = bspCreerNode(nullptr, rootPlane);
  scene->bsp = root;
  int count = scene->nbContours;
  if (count > kLargeScene) {
    const float xPlane[4] = {1, 0, 0, -c[0]};
    root->negative = bspCreerNode(nullptr, xPlane);
    root->positive = bspCreerNode(nullptr, xPlane);
    progress("sorting...");
    // Faces that cut few of the sampled planes go in first: the early,
    // high nodes then split fewer faces. The marks are kept aside so that
    // the faces' own counters survive.
    int k = count / kLargeScene + 1;
    std::vector<int> mark(count, 0);
    Contour* f = scene->contours;
    for (int i = 0; i < count; i += k) {
      for (int j = i + k; j < count; j += k) {
        if (CotePointsPlan(f[j].points, f[j].count - 1, f[i].plane) == 2) mark[j]++;
        if (CotePointsPlan(f[i].points, f[i].count - 1, f[j].plane) == 2) mark[i]++;
      }
    }
    std::vector<int> order(count);
    for (int i = 0; i < count; i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&mark](int a, int b) { return mark[a] < mark[b]; });
    std::vector<Contour> sorted(count);
    for (int i = 0; i < count; i++) sorted[i] = f[order[i]];
    for (int i = 0; i < count; i++) {
      f[i] = sorted[i];
      f[i].index = i;
    }
  }
  progress("adding...");
  // Through the fixed top nodes, then a subtree under each free child.
  Chain faces;
  for (int i = 0; i < count; i++) faces.add(&scene->contours[i]);
  bspTreeAddFaces(root, faces.head, nullptr, nullptr);
  progress("visible lines...");
  bspTreeSetVisibleSegments(root);
  bspNodeCount = 0;
  bspFaceCount = 0;
  progress("validation...");
  bspValidateTreeMonde(root);
  printf("\ndone (%i (%i new) BSP faces, %i BSP nodes).", bspFaceCount, bspPieceCount,
         bspNodeCount);
  fflush(stdout);
}
