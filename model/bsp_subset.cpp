#include "core/thread_state.h"
#include "model/bsp_subset.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "model/scene.h"

namespace {

// The tree in arrays, nodes in the order of a walk that visits a parent
// before its children. Each node's pieces stand together, in the order of
// its list; each scene face lists the nodes that hold its pieces.
struct FlatTree {
  unsigned long serial = 0;  // tells copies apart, whatever their address
  const Groupe* scene = nullptr;
  const bspNode* root = nullptr;
  const Contour* contours = nullptr;
  int count = -1;
  unsigned long edits = 0;

  std::vector<float> planes;    // 4 a node
  std::vector<int> negative;    // child nodes, -1 for none
  std::vector<int> positive;
  std::vector<int> parent;      // -1 for the root
  std::vector<int> firstPiece;  // nodes + 1 offsets into pieces
  std::vector<bspFace*> pieces;
  std::vector<int> owners;      // of each piece, its scene face's place (-1 outside the scene)
  std::vector<float> pieceBox;  // of each piece, its scene face's box (6 floats, as Contour::box)
  std::vector<int> firstNode;   // faces + 1 offsets into nodesOf
  std::vector<int> nodesOf;
  // Nodes holding pieces of no face of the scene's array: always entered,
  // those pieces always handed over.
  std::vector<int> foreign;
  std::vector<unsigned char> whole;  // of each scene face: held whole
  // Of each node, the union of the boxes of the scene faces its subtree's
  // pieces were cut from (6 floats, as Contour::box); empty (minimum above
  // maximum) for a subtree without piece.
  std::vector<float> subtreeBox;
  std::vector<int> subtreePieces;  // of each node, the pieces of its subtree
  // The pieces of each node halved over and over, in their order: per
  // range, the union of the boxes of its pieces' scene faces, 6 floats a
  // range; a range of s pieces takes 2 s - 1 places, itself then its first
  // half's then its second half's, node n's from firstRange[n] on (none for
  // a node of one piece). A node of a city may hold a hundred walls of one
  // line of streets, far apart.
  std::vector<int> firstRange;
  std::vector<float> rangeBox;

  bool matches(const Groupe* s) const {
    return scene == s && root == s->bsp && contours == s->contours && count == s->nbContours &&
           edits == bspTreeEdits;
  }
};

std::mutex flatMutex;
// The copies of the last trees walked, the latest last. A run on one of
// several open scenes (a city and the districts cut from it, or computations
// run on each in turn) finds its tree's copy still there: on a city of
// 100,000 faces making one took 10 to 15 ms, a tenth of a visibility run of
// two dozen points.
// A tree changed anywhere leaves every copy stale (the count of edits is
// shared by all trees): they go at the next walk, so copies of a closed
// scene's tree do not stay for long either.
constexpr size_t kKeptTrees = 4;
std::vector<std::shared_ptr<const FlatTree>> kept;
unsigned long serials = 0;

// The face's place in the scene's array, or -1 when it is not one of its
// faces (addresses compared as numbers: pointers into two arrays do not
// subtract).
int placeInScene(const Contour* face, const Groupe* scene) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(face);
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(scene->contours);
  if (!scene->contours || at < first) return -1;
  const std::uintptr_t offset = at - first;
  if (offset % sizeof(Contour) != 0 || offset / sizeof(Contour) >= std::uintptr_t(scene->nbContours)) return -1;
  return int(offset / sizeof(Contour));
}

// The boxes of the range of pieces [from, to) and its halves, into `out`
// (2 (to - from) - 1 boxes, as FlatTree::rangeBox); returns `out` past them.
float* rangeBoxes(const FlatTree& t, int from, int to, float* out) {
  float* b = out;
  if (to - from == 1) {
    std::copy(&t.pieceBox[6 * size_t(from)], &t.pieceBox[6 * size_t(from)] + 6, b);
    return out + 6;
  }
  const int mid = from + (to - from) / 2;
  float* first = out + 6;
  float* second = rangeBoxes(t, from, mid, first);
  float* end = rangeBoxes(t, mid, to, second);
  for (int i = 0; i < 3; ++i) {
    b[i] = std::min(first[i], second[i]);
    b[i + 3] = std::max(first[i + 3], second[i + 3]);
  }
  return end;
}

std::shared_ptr<const FlatTree> flatten(const Groupe* scene) {
  auto t = std::make_shared<FlatTree>();
  t->serial = ++serials;
  t->scene = scene;
  t->root = scene->bsp;
  t->contours = scene->contours;
  t->count = scene->nbContours;
  t->edits = bspTreeEdits;
  // A city's tree holds about as many nodes and pieces as faces, a few more:
  // the arrays are not grown (and copied) over and over on the way.
  const size_t expected = size_t(scene->nbContours) + size_t(scene->nbContours) / 4 + 16;
  // Nodes and faces lie scattered over the heap, and a walk from node to
  // child waits for each one in turn. The nodes are gathered level by level
  // first: those to come are known well ahead and asked for from memory
  // many at a time.
  std::vector<const bspNode*> level = {scene->bsp};
  std::vector<int> levelNegative, levelPositive;  // children by their place in `level`
  level.reserve(expected);
  levelNegative.reserve(expected);
  levelPositive.reserve(expected);
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < level.size(); ++i) {
    if (i + kAhead < level.size()) __builtin_prefetch(level[i + kAhead]);
    const bspNode* node = level[i];
    int negative = -1, positive = -1;
    if (node->negative) {
      negative = int(level.size());
      level.push_back(node->negative);
    }
    if (node->positive) {
      positive = int(level.size());
      level.push_back(node->positive);
    }
    levelNegative.push_back(negative);
    levelPositive.push_back(positive);
  }
  // Their order in the copy: a parent, its negative subtree, then its
  // positive one, walked on the gathered places alone.
  const int nodes = int(level.size());
  std::vector<int> order;  // places in `level`, in the copy's order
  order.reserve(size_t(nodes));
  t->parent.assign(size_t(nodes), -1);
  t->negative.assign(size_t(nodes), -1);
  t->positive.assign(size_t(nodes), -1);
  struct Step {
    int at;      // place in `level`
    int parent;  // place in the copy
    bool positive;
  };
  std::vector<Step> stack = {{0, -1, false}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const int id = int(order.size());
    order.push_back(step.at);
    t->parent[id] = step.parent;
    if (step.parent >= 0) (step.positive ? t->positive : t->negative)[step.parent] = id;
    if (levelPositive[step.at] >= 0) stack.push_back({levelPositive[step.at], id, true});
    if (levelNegative[step.at] >= 0) stack.push_back({levelNegative[step.at], id, false});
  }
  // Then each node's plane and pieces in that order, the nodes and first
  // faces of those a few steps ahead asked for meanwhile. Each piece's
  // owner, box and whether it is held whole are taken while the piece is at
  // hand: going over the pieces again asks for them all again from memory.
  t->planes.resize(4 * size_t(nodes));
  t->firstPiece.reserve(size_t(nodes) + 1);
  t->pieces.reserve(expected);
  t->owners.reserve(expected);
  t->pieceBox.reserve(6 * expected);
  t->whole.assign(size_t(scene->nbContours), 0);
  for (int id = 0; id < nodes; ++id) {
    if (id + 2 * int(kAhead) < nodes) __builtin_prefetch(level[order[id + 2 * kAhead]]);
    if (id + int(kAhead) < nodes) __builtin_prefetch(level[order[id + kAhead]]->faces);
    const bspNode* node = level[order[id]];
    std::copy(node->plane, node->plane + 4, &t->planes[4 * size_t(id)]);
    t->firstPiece.push_back(int(t->pieces.size()));
    for (bspFace* f = node->faces; f; f = f->next) {
      if (f->next) __builtin_prefetch(f->next);
      const Contour* face = bspFaceOwner(f);
      const int owner = placeInScene(face, scene);
      t->pieces.push_back(f);
      t->pieceBox.insert(t->pieceBox.end(), face->box, face->box + 6);
      const bool inScene = owner >= 0;
      t->owners.push_back(owner);
      if (inScene && !f->source) t->whole[owner] = 1;
      if (!inScene && (t->foreign.empty() || t->foreign.back() != id)) t->foreign.push_back(id);
    }
  }
  t->firstPiece.push_back(int(t->pieces.size()));
  t->firstRange.assign(size_t(nodes) + 1, 0);
  for (int n = 0; n < nodes; ++n) {
    const int pieces = t->firstPiece[n + 1] - t->firstPiece[n];
    t->firstRange[n + 1] = t->firstRange[n] + (pieces > 1 ? 2 * pieces - 1 : 0);
  }
  t->rangeBox.assign(6 * size_t(t->firstRange[nodes]), 0);
  for (int n = 0; n < nodes; ++n)
    if (t->firstPiece[n + 1] - t->firstPiece[n] > 1)
      rangeBoxes(*t, t->firstPiece[n], t->firstPiece[n + 1], &t->rangeBox[6 * size_t(t->firstRange[n])]);
  // The subtrees' boxes, children before parents: nodes stand in the order
  // of a walk that visits a parent before its children.
  t->subtreeBox.assign(6 * size_t(nodes), 0);
  t->subtreePieces.assign(size_t(nodes), 0);
  for (int n = nodes - 1; n >= 0; --n) {
    float* b = &t->subtreeBox[6 * size_t(n)];
    std::fill(b, b + 3, FLT_MAX);
    std::fill(b + 3, b + 6, -FLT_MAX);
    auto take = [b](const float* o) {
      for (int i = 0; i < 3; ++i) {
        b[i] = std::min(b[i], o[i]);
        b[i + 3] = std::max(b[i + 3], o[i + 3]);
      }
    };
    const int pieces = t->firstPiece[n + 1] - t->firstPiece[n];
    if (pieces > 0)
      take(pieces > 1 ? &t->rangeBox[6 * size_t(t->firstRange[n])] : &t->pieceBox[6 * size_t(t->firstPiece[n])]);
    t->subtreePieces[n] = pieces;
    for (int child : {t->negative[n], t->positive[n]})
      if (child >= 0 && t->subtreePieces[child] > 0) {
        take(&t->subtreeBox[6 * size_t(child)]);
        t->subtreePieces[n] += t->subtreePieces[child];
      }
  }
  // The nodes of each face, by counting then placing.
  t->firstNode.assign(size_t(scene->nbContours) + 1, 0);
  for (int n = 0; n < nodes; ++n)
    for (int p = t->firstPiece[n]; p < t->firstPiece[n + 1]; ++p)
      if (t->owners[p] >= 0) t->firstNode[t->owners[p] + 1]++;
  for (int i = 0; i < scene->nbContours; ++i) t->firstNode[i + 1] += t->firstNode[i];
  t->nodesOf.resize(t->firstNode.back());
  std::vector<int> fill(t->firstNode.begin(), t->firstNode.end() - 1);
  for (int n = 0; n < nodes; ++n)
    for (int p = t->firstPiece[n]; p < t->firstPiece[n + 1]; ++p)
      if (t->owners[p] >= 0) t->nodesOf[fill[t->owners[p]]++] = n;
  return t;
}

std::shared_ptr<const FlatTree> flatTreeOf(const Groupe* scene) {
  std::lock_guard<std::mutex> lock(flatMutex);
  for (size_t k = kept.size(); k-- > 0;)
    if (kept[k]->matches(scene)) {
      std::rotate(kept.begin() + k, kept.begin() + k + 1, kept.end());
      return kept.back();
    }
  // Stale copies, and this scene's former copy, go before a new one is made.
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [scene](const std::shared_ptr<const FlatTree>& t) {
                              return t->edits != bspTreeEdits || t->scene == scene;
                            }),
             kept.end());
  if (kept.size() >= kKeptTrees) kept.erase(kept.begin());
  kept.push_back(flatten(scene));
  return kept.back();
}

// A walk's marks, one set a thread: node n may be entered when stamp[n]
// equals the walk's generation, which spares clearing them between walks.
struct Stamps {
  unsigned long serial = 0;
  uint32_t generation = 0;
  std::vector<uint32_t> stamp;
};
BQ_THREAD_LOCAL Stamps stamps;

// Marks the nodes that hold a kept piece and all the nodes above them.
void markKept(const FlatTree& t, const unsigned char* keep) {
  if (stamps.serial != t.serial || ++stamps.generation == 0) {
    stamps.serial = t.serial;
    stamps.stamp.assign(t.parent.size(), 0);
    stamps.generation = 1;
  }
  const uint32_t g = stamps.generation;
  uint32_t* stamp = stamps.stamp.data();
  auto mark = [&](int n) {
    for (; n >= 0 && stamp[n] != g; n = t.parent[n]) stamp[n] = g;
  };
  // A view keeps a few thousand faces of a city's hundred thousand: the
  // flags are passed over eight at a time where none is set.
  int i = 0;
  for (; i + 8 <= t.count; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, keep + i, sizeof eight);
    if (!eight) continue;
    for (int j = i; j < i + 8; ++j)
      if (keep[j])
        for (int k = t.firstNode[j]; k < t.firstNode[j + 1]; ++k) mark(t.nodesOf[k]);
  }
  for (; i < t.count; ++i)
    if (keep[i])
      for (int k = t.firstNode[i]; k < t.firstNode[i + 1]; ++k) mark(t.nodesOf[k]);
  for (int n : t.foreign) mark(n);
}

}  // namespace

void bspTraverseKept(Groupe* scene, const float* eye, const unsigned char* keep, bspFaceCallback callback) {
  if (!scene || !scene->bsp) return;
  const std::shared_ptr<const FlatTree> held = flatTreeOf(scene);
  const FlatTree& t = *held;
  markKept(t, keep);
  const uint32_t g = stamps.generation;
  const uint32_t* stamp = stamps.stamp.data();
  // As bspTreeTraverse walks: the subtree on the eye's side last, the
  // node's own pieces before it unless the eye stands in its plane.
  struct Step {
    int node;
    bool faces;
  };
  std::vector<Step> stack;
  if (stamp[0] == g) stack.push_back({0, false});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const int n = step.node;
    if (step.faces) {
      for (int p = t.firstPiece[n]; p < t.firstPiece[n + 1]; ++p)
        if (t.owners[p] < 0 || keep[t.owners[p]]) callback(t.pieces[p]);
      continue;
    }
    const float* plane = &t.planes[4 * size_t(n)];
    const float s = plane[0] * eye[0] + plane[1] * eye[1] + plane[2] * eye[2] + plane[3];
    const int first = s > 0 ? t.negative[n] : t.positive[n];
    const int last = s > 0 ? t.positive[n] : t.negative[n];
    if (last >= 0 && stamp[last] == g) stack.push_back({last, false});
    if (s != 0) stack.push_back({n, true});
    if (first >= 0 && stamp[first] == g) stack.push_back({first, false});
  }
}

void bspTraverseFrontToBack(Groupe* scene, const float* eye, bspFrontToBack& walk) {
  if (!scene || !scene->bsp) return;
  const std::shared_ptr<const FlatTree> held = flatTreeOf(scene);
  const FlatTree& t = *held;
  // bspTraverseKept's walk turned round: the subtree on the eye's side
  // first, then the node's own pieces, last first (unless the eye stands in
  // its plane), then the far subtree.
  struct Step {
    int node;
    bool faces;
  };
  static BQ_THREAD_LOCAL std::vector<Step> stack;
  stack.clear();
  stack.push_back({0, false});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const int n = step.node;
    if (step.faces) {
      // Last piece first: each range's second half before its first, a
      // range of several pieces passed over when hidden.
      struct Range {
        int from, to, box;
      };
      Range ranges[64];
      int depth = 0;
      if (t.firstPiece[n + 1] > t.firstPiece[n])
        ranges[depth++] = {t.firstPiece[n], t.firstPiece[n + 1], t.firstRange[n]};
      while (depth > 0) {
        const Range r = ranges[--depth];
        if (r.to - r.from == 1) {
          walk.piece(t.pieces[r.from], t.owners[r.from]);
          continue;
        }
        if (walk.hidden(&t.rangeBox[6 * size_t(r.box)])) continue;
        const int mid = r.from + (r.to - r.from) / 2;
        ranges[depth++] = {r.from, mid, r.box + 1};
        ranges[depth++] = {mid, r.to, r.box + 2 * (mid - r.from)};
      }
      continue;
    }
    // A subtree of one piece is asked of through its piece alone.
    const int pieces = t.subtreePieces[n];
    if (pieces == 0 || (pieces > 1 && walk.hidden(&t.subtreeBox[6 * size_t(n)]))) continue;
    const float* plane = &t.planes[4 * size_t(n)];
    const float s = plane[0] * eye[0] + plane[1] * eye[1] + plane[2] * eye[2] + plane[3];
    const int near = s > 0 ? t.positive[n] : t.negative[n];
    const int far = s > 0 ? t.negative[n] : t.positive[n];
    if (far >= 0) stack.push_back({far, false});
    if (s != 0) stack.push_back({n, true});
    if (near >= 0) stack.push_back({near, false});
  }
}

void bspTraversalReady(Groupe* scene) {
  if (scene && scene->bsp) flatTreeOf(scene);
}

std::shared_ptr<const std::vector<unsigned char>> bspWholeFaces(Groupe* scene) {
  if (!scene || !scene->bsp) return nullptr;
  const std::shared_ptr<const FlatTree> held = flatTreeOf(scene);
  return std::shared_ptr<const std::vector<unsigned char>>(held, &held->whole);
}
