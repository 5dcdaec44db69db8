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
  std::vector<int> firstNode;   // faces + 1 offsets into nodesOf
  std::vector<int> nodesOf;
  // Nodes holding pieces of no face of the scene's array: always entered,
  // those pieces always handed over.
  std::vector<int> foreign;
  std::vector<unsigned char> whole;  // of each scene face: held whole
  // Of each node, six floats as Contour::box: the box of the scene faces
  // whose pieces its subtree holds (empty, low above high, for none).
  std::vector<float> boxes;

  bool matches(const Groupe* s) const {
    return scene == s && root == s->bsp && contours == s->contours && count == s->nbContours &&
           edits == bspTreeEdits;
  }
};

std::mutex flatMutex;
std::shared_ptr<const FlatTree> current;
unsigned long serials = 0;

const Contour* ownerOf(const bspFace* face) {
  return face->source ? face->source : static_cast<const Contour*>(face);
}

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

std::shared_ptr<const FlatTree> flatten(const Groupe* scene) {
  auto t = std::make_shared<FlatTree>();
  t->serial = ++serials;
  t->scene = scene;
  t->root = scene->bsp;
  t->contours = scene->contours;
  t->count = scene->nbContours;
  t->edits = bspTreeEdits;
  struct Step {
    const bspNode* node;
    int parent;
    bool positive;  // the parent's positive child
  };
  std::vector<Step> stack = {{scene->bsp, -1, false}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const int id = int(t->parent.size());
    t->parent.push_back(step.parent);
    t->negative.push_back(-1);
    t->positive.push_back(-1);
    if (step.parent >= 0) (step.positive ? t->positive : t->negative)[step.parent] = id;
    t->planes.insert(t->planes.end(), step.node->plane, step.node->plane + 4);
    t->firstPiece.push_back(int(t->pieces.size()));
    for (bspFace* f = step.node->faces; f; f = f->next) {
      const int owner = placeInScene(ownerOf(f), scene);
      t->pieces.push_back(f);
      const bool inScene = owner >= 0;
      t->owners.push_back(owner);
      if (!inScene && (t->foreign.empty() || t->foreign.back() != id)) t->foreign.push_back(id);
    }
    if (step.node->positive) stack.push_back({step.node->positive, id, true});
    if (step.node->negative) stack.push_back({step.node->negative, id, false});
  }
  t->firstPiece.push_back(int(t->pieces.size()));
  // Children stand after their parent: each subtree's box is whole before
  // it is added to its parent's.
  const int count = int(t->parent.size());
  t->boxes.resize(6 * size_t(count));
  for (int n = count - 1; n >= 0; --n) {
    float* b = &t->boxes[6 * size_t(n)];
    for (int i = 0; i < 3; ++i) {
      b[i] = FLT_MAX;
      b[i + 3] = -FLT_MAX;
    }
    auto add = [b](const float* o) {
      for (int i = 0; i < 3; ++i) {
        b[i] = std::min(b[i], o[i]);
        b[i + 3] = std::max(b[i + 3], o[i + 3]);
      }
    };
    for (int p = t->firstPiece[n]; p < t->firstPiece[n + 1]; ++p) add(ownerOf(t->pieces[p])->box);
    for (int child : {t->negative[n], t->positive[n]})
      if (child >= 0) add(&t->boxes[6 * size_t(child)]);
  }
  t->whole.assign(size_t(scene->nbContours), 0);
  for (size_t p = 0; p < t->pieces.size(); ++p)
    if (t->owners[p] >= 0 && !t->pieces[p]->source) t->whole[t->owners[p]] = 1;
  // The nodes of each face, by counting then placing.
  const int nodes = int(t->parent.size());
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
  if (!current || !current->matches(scene)) {
    current.reset();  // the former copy goes before the new one is made
    current = flatten(scene);
  }
  return current;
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

void bspTraverseFrontToBack(Groupe* scene, const float* eye, const std::function<bool(const float* box)>& hidden,
                            const std::function<void(bspFace*)>& callback) {
  if (!scene || !scene->bsp) return;
  const std::shared_ptr<const FlatTree> held = flatTreeOf(scene);
  const FlatTree& t = *held;
  // bspTraverseKept's walk reversed: the subtree on the eye's side first,
  // then the node's own pieces, last to first, then the other subtree.
  struct Step {
    int node;
    bool faces;
  };
  std::vector<Step> stack = {{0, false}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const int n = step.node;
    if (step.faces) {
      for (int p = t.firstPiece[n + 1] - 1; p >= t.firstPiece[n]; --p) callback(t.pieces[p]);
      continue;
    }
    if (hidden(&t.boxes[6 * size_t(n)])) continue;
    const float* plane = &t.planes[4 * size_t(n)];
    const float s = plane[0] * eye[0] + plane[1] * eye[1] + plane[2] * eye[2] + plane[3];
    const int back = s > 0 ? t.negative[n] : t.positive[n];
    const int front = s > 0 ? t.positive[n] : t.negative[n];
    if (back >= 0) stack.push_back({back, false});
    if (s != 0) stack.push_back({n, true});
    if (front >= 0) stack.push_back({front, false});
  }
}

std::shared_ptr<const std::vector<unsigned char>> bspWholeFaces(Groupe* scene) {
  if (!scene || !scene->bsp) return nullptr;
  const std::shared_ptr<const FlatTree> held = flatTreeOf(scene);
  return std::shared_ptr<const std::vector<unsigned char>>(held, &held->whole);
}
