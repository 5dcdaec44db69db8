// The volume modeler: extrusions and trees.
#include "model/modeler.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/geometry.h"
#include "model/gl_compute.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"

namespace {

float g_points[3 * kModelerMaxPoints];
float g_orientations[3 * kModelerMaxPoints];

bqModelerStopFn g_stopTest = nullptr;

bool finite(float v) { return std::isfinite(v); }

void say(const char* key) {
  if (Bq) Bq->warning(getLS(key, true));
}

int treeCrownFaces(int kind) {
  switch (kind) {
    case kModelerTreeCone: return 9;
    case kModelerTreeDouble: return 18;
    case kModelerTreeBox: return 10;
    default: return 0;
  }
}

// The ring of n points the other way round, from the same first point.
void turnRound(float* p, int n) {
  if (n > 2) reversePoints(p + 3, n - 1);
}

// ---- Where the faces of a shape go ----

// What the faces made next receive besides their points.
struct FaceLook {
  bool active = false;  // without it, the scene's defaults
  bool withOpacity = false;
  bool vegetal = false;
  float opacity = 1.0f;
  float rgb[3] = {1.0f, 1.0f, 1.0f};
  FaceLook() = default;
  FaceLook(const _modeler_data* record, bool opacity_, bool vegetal_)
      : active(true), withOpacity(opacity_), vegetal(vegetal_), opacity(record->opacity) {
    std::memcpy(rgb, record->color, sizeof rgb);
  }
};

// Takes the faces of a shape one by one, each given outward.
class FaceSink {
 public:
  virtual ~FaceSink() = default;
  // A face of n points (no closing repeat): its index in a scene, 0 when it
  // is not added to one, -1 when refused.
  virtual int face(const float* points, int n) = 0;
  // The shape must not go on.
  virtual bool stopped() const { return false; }
  FaceLook look;
};

class PreviewSink : public FaceSink {
 public:
  int face(const float* points, int n) override { return ct_preview_fn(nullptr, points, n, true); }
};

// ---- The shapes ----

// The top ring sits at the end of the shared buffer, away from the result
// values that reads put at its start: the outline's points must fit there.
constexpr int kOutlineMaxPoints = kFloatZoneFloats / 3;

bool outlineFits(int n) {
  if (n <= kOutlineMaxPoints) return true;
  if (Bq) Bq->warning(getLS("lsk_modeler_4", true), n, kOutlineMaxPoints);
  return false;
}

// The outline's corners: each point at kGeomSameDist or more from the one
// kept before it (a closer one is the same corner), then, round a closed
// ring, the points on a straight line between their neighbours left out, as
// the scene leaves them out of every face. Every face of the volume is made
// of these corners: its caps come whole, and meet its sides edge to edge.
std::vector<float> cleanOutline(const float* P, int n, bool closed) {
  std::vector<float> O;
  O.reserve(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; i++)
    if (O.empty() || !PointsCoincide(P + 3 * i, &O[O.size() - 3])) O.insert(O.end(), P + 3 * i, P + 3 * i + 3);
  if (!closed) return O;
  while (O.size() > 3 && PointsCoincide(&O[O.size() - 3], O.data())) O.resize(O.size() - 3);
  // Until the scene's cleaning finds nothing more to leave out of the caps.
  for (int count = int(O.size() / 3), m; count > 0 && (m = validatePoints(O.data(), count)) != count; count = m)
    O.resize(3 * static_cast<size_t>(std::max(0, m)));
  return O;
}

// Says, when the outline's corners are fewer than its points, how many
// its volume was made of.
void tellCorners(const float* P, int n, bool closed) {
  const int corners = int(cleanOutline(P, n, closed).size() / 3);
  if (corners < n && Bq) Bq->notify(getLS("lsk_modeler_16", true), n, corners);
}

// See bqExtrudePoints; the faces go to the sink.
int extrude(FaceSink& sink, const float* P, int n, float h, float dx, float dy, float dz, float s,
            bool closed, bool bottom, bool top) {
  if (!P || n < 2 || n > kOutlineMaxPoints) return -1;
  std::vector<float> O = cleanOutline(P, n, closed);
  n = int(O.size() / 3);
  if (n < (closed ? 3 : 2)) return -1;
  const float d[3] = {h * dx, h * dy, h * dz};
  // The outline is taken turning counter-clockwise about the extrusion: every
  // side then faces out of the volume and the top ring faces along the
  // extrusion, out of it too; the bottom ring is given the other way round.
  // A flat extrusion (h of 0) keeps its direction.
  double normal[3];
  NormaleNewell(O.data(), n, normal);
  const bool against = (normal[0] * dx + normal[1] * dy + normal[2] * dz) * (h < 0 ? -1 : 1) < 0;
  if (against) turnRound(O.data(), n);

  float* T = bqfloatZone + kFloatZoneFloats - 3 * n;
  const bool withTop = s >= 0.01f && top;
  const bool scaled = s <= 0.99f;
  double c[3] = {0, 0, 0};
  if (scaled) {
    for (int i = 0; i < n; i++)
      for (int k = 0; k < 3; k++) c[k] += O[3 * i + k];
    for (double& v : c) v /= n;
  }
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < 3; k++) {
      const float p = O[3 * i + k];
      T[3 * i + k] = scaled ? static_cast<float>(c[k] + (p - c[k]) * s) + d[k] : p + d[k];
    }
  }

  int result = -1;
  if (closed && bottom) {
    // A flat outline has no inside: it faces along the extrusion, as the
    // top of a volume would.
    const bool flat = !(std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]) > kModelerFlat);
    std::vector<float> B(O);
    if (!flat) turnRound(B.data(), n);
    result = sink.face(B.data(), n);
  }
  const int m = closed ? n : n - 1;
  float face[12];
  for (int i = 1; i <= m && !sink.stopped(); i++) {
    const int j = i % n;
    std::memcpy(face, &O[3 * (i - 1)], 3 * sizeof(float));
    std::memcpy(face + 3, &O[3 * j], 3 * sizeof(float));
    if (s > 0.0f) {
      std::memcpy(face + 6, T + 3 * j, 3 * sizeof(float));
      std::memcpy(face + 9, T + 3 * (i - 1), 3 * sizeof(float));
      result = sink.face(face, 4);
    } else {
      std::memcpy(face + 6, T, 3 * sizeof(float));
      result = sink.face(face, 3);
    }
  }
  if (closed && withTop && !sink.stopped()) result = sink.face(T, n);
  return result;
}

int trees(FaceSink& sink, const _modeler_data* record) {
  const int kind = record->kind;
  const float ht = record->value, w = record->q1, H = record->q2, D = record->q3;
  int result = -1;
  for (int i = 0; i < record->count && !sink.stopped(); i++) {
    const float x = record->points[3 * i], y = record->points[3 * i + 1], z = record->points[3 * i + 2];
    if (ht > kModelerFlat) {
      sink.look = FaceLook(record, false, false);
      const float half = w / 2;
      const float square[12] = {x - half, y - half, z, x + half, y - half, z,
                                x + half, y + half, z, x - half, y + half, z};
      result = extrude(sink, square, 4, ht, 0, 0, 1, 1.0f, true, false, false);
    }
    if (H > kModelerFlat) {
      sink.look = FaceLook(record, true, true);
      float octagon[24];
      switch (kind) {
        case kModelerTreeBox:
          creer_sym_horiz_face(octagon, 8, x, y, z + ht, D / 2);
          result = extrude(sink, octagon, 8, H, 0, 0, 1, 1.0f, true, true, true);
          break;
        case kModelerTreeCone:
          creer_sym_horiz_face(octagon, 8, x, y, z + ht, D / 2);
          result = extrude(sink, octagon, 8, H, 0, 0, 1, 0.0f, true, true, false);
          break;
        case kModelerTreeDouble:
          creer_sym_horiz_face(octagon, 8, x, y, z + ht + H / 2, D / 2);
          extrude(sink, octagon, 8, H / 2, 0, 0, -1, 0.5f, true, false, true);
          result = extrude(sink, octagon, 8, H / 2, 0, 0, 1, 0.5f, true, false, true);
          break;
      }
    }
  }
  return result;
}

using Shape = std::function<int(FaceSink&)>;

// ---- Weighing a run before it is made ----

// Faces kept of each kind to estimate how the scene's tree will cut the new
// faces, and the corners from which a face is of the few large ones (the
// caps of a long outline), kept apart: one of them may be cut by the planes
// of thousands of others.
constexpr int kSampled = 512;
constexpr int kLargeFace = 16;
// Bytes the allocator adds to each block.
constexpr double kBlockBytes = 16;

// A face as the estimate sees it: its points, plane and box, its place among
// the faces made, and how many faces it stands for.
struct SampleFace {
  std::vector<float> ring;
  float plane[4];
  float box[6];
  bool planar = false;
  int order;
  double weight = 1;
  SampleFace(const float* p, int n, int order_) : ring(p, p + 3 * static_cast<size_t>(n)), order(order_) {
    planar = CalculerPlanPoints(p, n, plane);
    boitePoints(p, n, box);
  }
  int count() const { return int(ring.size() / 3); }
};

// Whether the k-th of many faces is one of the one in `step` taken, these
// scattered over the whole: shapes repeat every few faces (a tree's faces
// come in the same order for every tree, a building's walls and roof for
// every building), and faces taken at a fixed stride would all be the same
// face of their shape.
bool scattered(int k, int step) {
  uint32_t h = uint32_t(k) * 2654435761u;
  h ^= h >> 15;
  return h % uint32_t(step) == 0;
}

// Counts the faces a shape makes and their corners, and keeps some of them:
// the large ones, and one in so many of the others.
class SampleSink : public FaceSink {
 public:
  explicit SampleSink(int expected) : step_(std::max(1, expected / kSampled)) {}
  int face(const float* points, int n) override {
    const bool large = n > kLargeFace;
    int& seen = large ? large_ : small_;
    std::vector<SampleFace>& kept = large ? largeKept_ : smallKept_;
    if ((large || scattered(seen, step_)) && int(kept.size()) < kSampled) kept.emplace_back(points, n, faces);
    seen++;
    faces++;
    corners += n;
    return 0;
  }
  // The faces kept, each weighing the faces of its kind it stands for.
  std::vector<SampleFace> kept() {
    std::vector<SampleFace> all;
    for (auto* kind : {&largeKept_, &smallKept_}) {
      const double weight = kind->empty() ? 0 : double(kind == &largeKept_ ? large_ : small_) / kind->size();
      for (SampleFace& f : *kind) {
        f.weight = weight;
        all.push_back(std::move(f));
      }
    }
    return all;
  }
  int faces = 0;
  double corners = 0;

 private:
  int step_;
  int large_ = 0, small_ = 0;
  std::vector<SampleFace> largeKept_, smallKept_;
};

bool boxesMeet(const float* a, const float* b) {
  for (int k = 0; k < 3; k++)
    if (a[k] > b[k + 3] || b[k] > a[k + 3]) return false;
  return true;
}

// Whether a plane cuts a face as the tree would: points on both sides,
// beyond the band in which it does not cut.
bool straddles(const float* plane, const SampleFace& f) {
  bool below = false, above = false;
  for (int i = 0; i < f.count() && !(below && above); i++) {
    const float* p = &f.ring[3 * i];
    const float d = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
    below = below || d <= -kClipCutBand;
    above = above || d >= kClipCutBand;
  }
  return below && above;
}

// Scene faces scattered over the scene, each standing for as many.
struct SceneSample {
  std::vector<const Contour*> faces;
  double weight = 0;
  explicit SceneSample(const Groupe* scene) {
    const int n = scene ? scene->nbContours : 0;
    const int step = std::max(1, n / kSampled);
    for (int i = 0; i < n; i++)
      if (scattered(i, step) && scene->contours[i].count > 3) faces.push_back(&scene->contours[i]);
    if (!faces.empty()) weight = double(n) / faces.size();
  }
};

// The cuts a face will take from the planes of the faces put into the tree
// before it: scene faces, and the new faces made before it. A plane counts
// where its face's box meets the face: further away, other planes of the
// tree stand between them.
double cutsOf(const SampleFace& b, const std::vector<SampleFace>& made, const SceneSample& scene) {
  double cuts = 0;
  for (const SampleFace& a : made)
    if (a.order < b.order && a.planar && boxesMeet(a.box, b.box) && straddles(a.plane, b)) cuts += a.weight;
  for (const Contour* f : scene.faces)
    if (boxesMeet(f->box, b.box) && straddles(f->plane, b)) cuts += scene.weight;
  return cuts;
}

// Memory of the faces of a run, and of each piece the tree cuts beyond them,
// for faces of `corners` corners in all.
double faceBytes(int faces, double corners) {
  return faces * (sizeof(Contour) + sizeof(bspNode) + 3 * kBlockBytes) + (corners + faces) * 3 * sizeof(float);
}
double pieceBytes(int faces, double corners) {
  const double each = faces > 0 ? corners / faces : 0;
  return sizeof(bspFace) + 3 * kBlockBytes + (each + 1) * 3 * sizeof(float) + each;
}

// What a run would take, with the corners of its faces.
struct Weight {
  bqModelerCost cost;
  double corners;
};

// Each cut makes one more piece.
Weight weigh(const Groupe* scene, const Shape& shape, int expected) {
  SampleSink sample(expected);
  shape(sample);
  const std::vector<SampleFace> kept = sample.kept();
  const SceneSample sceneFaces(scene);
  double cuts = 0;
  for (const SampleFace& b : kept) cuts += b.weight * cutsOf(b, kept, sceneFaces);
  Weight w;
  w.corners = sample.corners;
  w.cost.faces = sample.faces;
  w.cost.pieces = sample.faces + cuts;
  w.cost.bytes = faceBytes(sample.faces, sample.corners) + cuts * pieceBytes(sample.faces, sample.corners);
  return w;
}

// ---- A run on a scene ----

double gigabytes(double bytes) { return bytes / (1024.0 * 1024.0 * 1024.0); }

// Adds the faces of a shape to the scene, then puts them into the scene's
// tree; what it made is taken back when the run stops or takes more memory
// than it may.
class SceneRun : public FaceSink {
 public:
  SceneRun(Groupe* scene, const Weight& weight)
      : scene_(scene),
        before_(scene->nbContours),
        hadTree_(scene->bsp != nullptr),
        modified_(scene->modified),
        faces_(weight.cost.faces),
        total_(weight.cost.faces + int(std::min(weight.cost.pieces + (hadTree_ ? 0 : before_), 1e9))),
        piecesBefore_(bspPieceCount),
        perPiece_(pieceBytes(weight.cost.faces, weight.corners)),
        facesBytes_(faceBytes(weight.cost.faces, weight.corners)) {
    std::memcpy(box_, scene->box, sizeof box_);
  }

  int face(const float* points, int n) override {
    const int index = scene_->addContour(points, n, true);
    if (index >= 0) {
      Contour* f = &scene_->contours[index];
      // The plane of a small or steep face may come out signed against its
      // ring: the face's plane is its ring's.
      double normal[3];
      NormaleNewell(f->points, f->count - 1, normal);
      if (normal[0] * f->plane[0] + normal[1] * f->plane[1] + normal[2] * f->plane[2] < 0)
        for (float& v : f->plane) v = -v;
      if (look.active) {
        std::memcpy(f->props.color, look.rgb, sizeof look.rgb);
        if (look.withOpacity) f->props.opacity = look.opacity;
        if (look.vegetal) f->props.vegetal = 1;
      }
    }
    step();
    return index;
  }
  bool stopped() const override { return stopped_; }
  // Tells the stop test the run starts; true when it stops it at once.
  bool start() {
    if (g_stopTest) stopped_ = g_stopTest(0, total_);
    return stopped_;
  }
  int made() const { return scene_->nbContours - before_; }
  int pieces() const { return bspPieceCount - piecesBefore_; }

  // Puts the new faces into the tree at once (a scene without a tree gets
  // one of all its faces, as a scene read from a file does): 0,
  // kModelerStopped, or kModelerRefused when the tree cut them into more
  // pieces than the run may take.
  int insert() {
    if (stopped_) return kModelerStopped;
    done_ = std::max(done_, faces_);
    int first = before_;
    if (!hadTree_) {
      float c[3];
      for (int k = 0; k < 3; k++) c[k] = (scene_->box[k] + scene_->box[k + 3]) * 0.5f;
      const float plane[4] = {0, 1, 0, -c[1]};
      scene_->bsp = bspCreerNode(nullptr, plane);
      first = 0;
    }
    bspFace* chain = nullptr;
    for (int i = scene_->nbContours - 1; i >= first; i--) {
      scene_->contours[i].next = chain;
      chain = &scene_->contours[i];
    }
    const bool whole = bspTreeAddFaces(scene_->bsp, chain, treeStep, this);
    if (overMemory_) return kModelerRefused;
    return whole ? 0 : kModelerStopped;
  }

  // The scene as it was before the run.
  void undo() {
    if (hadTree_) {
      bspTreeRemoveFaces(scene_->bsp, scene_->contours + before_, made());
    } else if (scene_->bsp) {
      bspTreeDispose(scene_->bsp);
      scene_->bsp = nullptr;
    }
    scene_->dropFacesFrom(before_);
    std::memcpy(scene_->box, box_, sizeof box_);
    scene_->modified = modified_;
  }

 private:
  static bool treeStep(void* self) {
    SceneRun* run = static_cast<SceneRun*>(self);
    run->overMemory_ = run->facesBytes_ + run->pieces() * run->perPiece_ > bq_modeler_max_bytes;
    run->step();
    return run->overMemory_ || run->stopped_;
  }

  // A step of work: a face made, or a node of the tree made or passed. The
  // stop test is asked at every one; it looks at the user as seldom as it
  // likes.
  void step() {
    done_++;
    if (!g_stopTest || stopped_) return;
    stopped_ = g_stopTest(std::min(done_, total_ - 1), total_);
  }

  Groupe* scene_;
  int before_;
  bool hadTree_;
  unsigned char modified_;
  float box_[6];
  int faces_;
  int total_;
  int done_ = 0;
  bool stopped_ = false;
  bool overMemory_ = false;
  int piecesBefore_;
  double perPiece_;
  double facesBytes_;
};

// The shape made in the scene as one run (see bqModelerVolume).
int runInScene(Groupe* scene, const Shape& shape, int expected) {
  const Weight weight = weigh(scene, shape, expected);
  const bqModelerCost& cost = weight.cost;
  if (cost.bytes > bq_modeler_max_bytes) {
    if (Bq)
      Bq->warning(getLS("lsk_modeler_12", true), cost.faces, cost.pieces, gigabytes(cost.bytes),
                  gigabytes(bq_modeler_max_bytes));
    return kModelerRefused;
  }
  if (cost.faces < 1) {
    say("lsk_modeler_14");
    return kModelerRefused;
  }
  if (scene->extend(cost.faces, true) < 0) {
    if (Bq) Bq->warning(getLS("lsk_modeler_13", true), cost.faces);
    return kModelerRefused;
  }
  SceneRun run(scene, weight);
  if (run.start()) return kModelerStopped;
  const int result = shape(run);
  if (!run.stopped() && run.made() == 0) {
    say("lsk_modeler_14");
    return kModelerRefused;
  }
  const int end = run.insert();
  if (end < 0) {
    const int made = run.made(), pieces = run.pieces();
    run.undo();
    if (end == kModelerRefused && Bq)
      Bq->warning(getLS("lsk_modeler_15", true), made, pieces, gigabytes(bq_modeler_max_bytes));
    return end;
  }
  scene->modified = 1;
  bspTreeSetVisibleSegments(scene->bsp);
  return result;
}

}  // namespace

double bq_modeler_max_bytes = 1024.0 * 1024.0 * 1024.0;

_modeler_data bq_modeler_data = {kModelerPoints,
                                 g_points,
                                 0,
                                 g_orientations,
                                 1.0f,
                                 0.0f,
                                 0.0f,
                                 1.0f,
                                 1.0f,
                                 {1.0f, 1.0f, 1.0f, 1.0f},
                                 0,
                                 kModelerMaxPoints};

void bqModelerStopTest(bqModelerStopFn test) { g_stopTest = test; }

int bqModelerCountFaces(const _modeler_data* record) {
  if (!record || record->count < 0) return 0;
  const int n = record->count;
  switch (record->kind) {
    case kModelerGabarit: return 4 * n - 1;
    case kModelerExtruded: return record->value <= kModelerFlat ? 1 : 2 * (n + 1);
    case kModelerTreeCone:
    case kModelerTreeDouble:
    case kModelerTreeBox:
      return (treeCrownFaces(record->kind) + (record->value > kModelerFlat ? 4 : 0)) * n;
    default: return 0;
  }
}

bool bqModelerCheckRecord(const _modeler_data* record, int minimum, bool report) {
  if (!record) return false;
  if (minimum < 1) minimum = 1;
  if (!record->points || record->count < minimum) {
    if (report && Bq) Bq->warning(getLS("lsk_modeler_1", true), minimum);
    return false;
  }
  if (record->count > record->capacity) {
    if (report && Bq) Bq->warning(getLS("lsk_modeler_2", true), record->count, record->capacity);
    return false;
  }
  bool ok = finite(record->value) && finite(record->q1) && finite(record->q2) &&
            finite(record->q3) && finite(record->opacity);
  for (int i = 0; ok && i < 3; i++) ok = finite(record->color[i]);
  for (int i = 0; ok && i < 3 * record->count; i++) ok = finite(record->points[i]);
  if (ok && record->orientations)
    for (int i = 0; ok && i < 3 * record->count; i++) ok = finite(record->orientations[i]);
  if (!ok) {
    if (report) say("lsk_modeler_3");
    return false;
  }
  return true;
}

namespace {

float metres(float unitsPerMeter, float m) {
  return std::isfinite(unitsPerMeter) && unitsPerMeter > 0 ? m * unitsPerMeter : m;
}

bool isTree(int kind) { return treeCrownFaces(kind) != 0; }

// A scene's record refused for its sizes, told when `report`.
bool shapeRefused(const _modeler_data* record, const Groupe* scene, bool report) {
  if (!scene || bqModelerShapeFits(record, scene->unitsPerMeter)) return false;
  if (report) say("lsk_modeler_7");
  return true;
}

Shape volumeShape(const _modeler_data* record, float scale, bool closed, bool bottom, bool top) {
  return [=](FaceSink& sink) {
    sink.look = FaceLook(record, true, false);
    return extrude(sink, record->points, record->count, record->value, record->q1, record->q2, record->q3, scale,
                   closed, bottom, top && record->value > kModelerFlat);
  };
}

Shape treesShape(const _modeler_data* record) {
  return [=](FaceSink& sink) { return trees(sink, record); };
}

}  // namespace

void bqModelerTreeSizes(float unitsPerMeter, bqModelerSize sizes[4]) {
  const float largest = metres(unitsPerMeter, kModelerTreeMaxMetres);
  sizes[0] = {kModelerMinSize, largest, true};
  sizes[1] = {kModelerMinSize, largest, false};
  sizes[2] = {kModelerMinSize, largest, true};
  sizes[3] = {kModelerMinSize, largest, false};
}

bqModelerSize bqModelerVolumeHeight(float unitsPerMeter, float directionLength) {
  float largest = metres(unitsPerMeter, kModelerVolumeMaxMetres);
  if (std::isfinite(directionLength) && directionLength > 0) largest /= directionLength;
  return {kModelerMinSize, largest, true};
}

bool bqModelerSizeFits(const bqModelerSize& size, float value) {
  if (size.none && value == 0) return true;
  return value >= size.minimum && value <= size.maximum;
}

bool bqModelerShapeFits(const _modeler_data* record, float unitsPerMeter) {
  if (!record) return false;
  const bool tree = isTree(record->kind);
  if (!tree && record->kind != kModelerExtruded) return true;
  if (!(record->opacity >= 0 && record->opacity <= 1)) return false;
  // Below its least size a face only collapses; what a scene cannot hold
  // is refused here: negative or huge sizes.
  auto within = [](float v, const bqModelerSize& size) { return v >= 0 && v <= size.maximum; };
  if (tree) {
    bqModelerSize sizes[4];
    bqModelerTreeSizes(unitsPerMeter, sizes);
    const float values[4] = {record->value, record->q1, record->q2, record->q3};
    for (int i = 0; i < 4; i++)
      if (!within(values[i], sizes[i])) return false;
    return record->value > kModelerFlat || record->q2 > kModelerFlat;
  }
  const float length = std::sqrt(record->q1 * record->q1 + record->q2 * record->q2 + record->q3 * record->q3);
  if (!std::isfinite(length) || !(length > 0)) return false;
  return within(record->value, bqModelerVolumeHeight(unitsPerMeter, length));
}

int ct_create_fn(Groupe* scene, const float* points, int n, bool) {
  if (!scene) return -1;
  const int index = scene->addContour(points, n, true);
  if (index < 0) return index;
  // Quitting must offer to save the new face.
  scene->modified = 1;
  if (!scene->bsp)
    bspTreeCreate(scene);
  else
    bspFaceAdd(scene->bsp, &scene->contours[index]);
  return index;
}

int ct_preview_fn(Groupe*, const float* points, int n, bool) {
  const float* hilite = bqOptionsList[kHiliteColor].farray;
  if (hilite) glColor4fv(hilite);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < n; i++) glVertex3fv(points + 3 * i);
  glEnd();
  return 0;
}

int bqExtrudePoints(Groupe* scene, const float* P, int n, float h, float dx, float dy, float dz,
                    float s, bool closed, bool bottom, bool top) {
  if (!P || n < 2 || !outlineFits(n)) return -1;
  const Shape shape = [=](FaceSink& sink) { return extrude(sink, P, n, h, dx, dy, dz, s, closed, bottom, top); };
  if (!scene) {
    PreviewSink preview;
    return shape(preview);
  }
  const int faces = (closed && bottom) + (closed ? n : n - 1) + (closed && top && s >= 0.01f);
  const int result = runInScene(scene, shape, faces);
  if (result >= 0) tellCorners(P, n, closed);
  return result;
}

int bqModelerVolume(Groupe* scene, const _modeler_data* record, float scale, bool closed, bool bottom,
                    bool top) {
  if (!bqModelerCheckRecord(record, 2, scene != nullptr)) return -1;
  if (shapeRefused(record, scene, true) || !outlineFits(record->count)) return -1;
  const Shape shape = volumeShape(record, scale, closed, bottom, top);
  if (!scene) {
    PreviewSink preview;
    return shape(preview);
  }
  const int result = runInScene(scene, shape, bqModelerCountFaces(record));
  if (result >= 0) tellCorners(record->points, record->count, closed);
  return result;
}

int bqModelerArbre(Groupe* scene, const _modeler_data* record) {
  if (!bqModelerCheckRecord(record, 1, scene != nullptr)) return -1;
  if (!isTree(record->kind)) return -1;
  if (shapeRefused(record, scene, true)) return -1;
  const Shape shape = treesShape(record);
  if (!scene) {
    PreviewSink preview;
    return shape(preview);
  }
  return runInScene(scene, shape, bqModelerCountFaces(record));
}

bqModelerCost bqModelerVolumeCost(const Groupe* scene, const _modeler_data* record, float scale, bool closed,
                                  bool bottom, bool top) {
  if (!bqModelerCheckRecord(record, 2, false)) return {0, 0, 0};
  return weigh(scene, volumeShape(record, scale, closed, bottom, top), bqModelerCountFaces(record)).cost;
}

bqModelerCost bqModelerArbreCost(const Groupe* scene, const _modeler_data* record) {
  if (!bqModelerCheckRecord(record, 1, false) || !isTree(record->kind)) return {0, 0, 0};
  return weigh(scene, treesShape(record), bqModelerCountFaces(record)).cost;
}

void creer_sym_horiz_face(float* points, int n, float cx, float cy, float z, float radius) {
  if (!points || n < 1) return;
  const float step = 6.2831852f / static_cast<float>(n);
  for (int i = 0; i < n; i++) {
    const float a = step * static_cast<float>(i);
    points[3 * i] = cx + radius * std::cos(a);
    points[3 * i + 1] = cy + radius * std::sin(a);
    points[3 * i + 2] = z;
  }
}
