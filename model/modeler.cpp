// The volume modeler: extrusions and trees.
#include "model/modeler.h"

#include <cmath>
#include <cstring>

#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/gl_compute.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"

namespace {

float g_points[3 * kModelerMaxPoints];
float g_orientations[3 * kModelerMaxPoints];

// What the faces being made receive as they are added. Applied at once by
// ct_create_fn, because building the BSP tree of a large scene may reorder
// the scene's faces: the new ones cannot be found by their index afterwards.
struct NewFaceLook {
  bool active = false;
  bool withOpacity = false;
  bool vegetal = false;
  float opacity = 1.0f;
  float rgb[3] = {1.0f, 1.0f, 1.0f};
};
NewFaceLook g_look;

// Sets the look for the faces made while it lives.
class LookScope {
 public:
  LookScope(const _modeler_data* record, bool withOpacity, bool vegetal) {
    g_look.active = true;
    g_look.withOpacity = withOpacity;
    g_look.vegetal = vegetal;
    g_look.opacity = record->opacity;
    std::memcpy(g_look.rgb, record->color, sizeof g_look.rgb);
  }
  ~LookScope() { g_look = NewFaceLook(); }
  LookScope(const LookScope&) = delete;
  LookScope& operator=(const LookScope&) = delete;
};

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

// The new faces' BSP pieces get their edge flags, so that cut lines are not
// outlined.
void refreshTree(Groupe* scene) {
  if (scene && scene->bsp) bspTreeSetVisibleSegments(scene->bsp);
}

}  // namespace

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
  Contour* face = &scene->contours[index];
  if (g_look.active) {
    std::memcpy(face->props.color, g_look.rgb, sizeof g_look.rgb);
    if (g_look.withOpacity) face->props.opacity = g_look.opacity;
    if (g_look.vegetal) face->props.vegetal = 1;
  }
  // Quitting must offer to save the new faces.
  scene->modified = 1;
  if (!scene->bsp)
    bspTreeCreate(scene);
  else
    bspFaceAdd(scene->bsp, face);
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
  if (!P || n < 2) return -1;
  // The top ring sits at the end of the shared buffer, away from the result
  // values that reads put at its start.
  if (n > kFloatZoneFloats / 3) {
    if (Bq) Bq->warning(getLS("lsk_modeler_4", true), n, kFloatZoneFloats / 3);
    return -1;
  }
  float* T = bqfloatZone + kFloatZoneFloats - 3 * n;
  auto make = scene ? ct_create_fn : ct_preview_fn;
  const bool withTop = s >= 0.01f && top;
  const bool scaled = s <= 0.99f;
  double c[3] = {0, 0, 0};
  if (scaled) {
    for (int i = 0; i < n; i++)
      for (int k = 0; k < 3; k++) c[k] += P[3 * i + k];
    for (double& v : c) v /= n;
  }
  const float d[3] = {h * dx, h * dy, h * dz};
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < 3; k++) {
      const float p = P[3 * i + k];
      T[3 * i + k] = scaled ? static_cast<float>(c[k] + (p - c[k]) * s) + d[k] : p + d[k];
    }
  }

  int result = -1;
  if (closed && bottom) result = make(scene, P, n, closed);
  const int m = closed ? n : n - 1;
  float face[12];
  for (int i = 1; i <= m; i++) {
    const int j = i % n;
    std::memcpy(face, P + 3 * (i - 1), 3 * sizeof(float));
    std::memcpy(face + 3, P + 3 * j, 3 * sizeof(float));
    if (s > 0.0f) {
      std::memcpy(face + 6, T + 3 * j, 3 * sizeof(float));
      std::memcpy(face + 9, T + 3 * (i - 1), 3 * sizeof(float));
      result = make(scene, face, 4, true);
    } else {
      std::memcpy(face + 6, T, 3 * sizeof(float));
      result = make(scene, face, 3, true);
    }
  }
  if (closed && withTop) result = make(scene, T, n, closed);
  return result;
}

int bqModelerVolume(Groupe* scene, const _modeler_data* record, float scale, bool closed, bool bottom,
                    bool top) {
  if (!bqModelerCheckRecord(record, 2, scene != nullptr)) return -1;
  if (shapeRefused(record, scene, true)) return -1;
  if (scene && scene->extend(bqModelerCountFaces(record)) < 0) return -1;
  int result;
  {
    LookScope look(record, true, false);
    result = bqExtrudePoints(scene, record->points, record->count, record->value, record->q1,
                             record->q2, record->q3, scale, closed, bottom,
                             top && record->value > kModelerFlat);
  }
  refreshTree(scene);
  return result;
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

int bqModelerArbre(Groupe* scene, const _modeler_data* record) {
  if (!bqModelerCheckRecord(record, 1, scene != nullptr)) return -1;
  const int kind = record->kind;
  if (treeCrownFaces(kind) == 0) return -1;
  if (shapeRefused(record, scene, true)) return -1;
  if (scene && scene->extend(bqModelerCountFaces(record)) < 0) return -1;
  const float ht = record->value, w = record->q1, H = record->q2, D = record->q3;
  int result = -1;
  for (int i = 0; i < record->count; i++) {
    const float x = record->points[3 * i], y = record->points[3 * i + 1],
                z = record->points[3 * i + 2];
    if (ht > kModelerFlat) {
      LookScope look(record, false, false);
      const float half = w / 2;
      const float square[12] = {x - half, y - half, z, x + half, y - half, z,
                                x + half, y + half, z, x - half, y + half, z};
      result = bqExtrudePoints(scene, square, 4, ht, 0, 0, 1, 1.0f, true, false, false);
    }
    if (H > kModelerFlat) {
      LookScope look(record, true, true);
      float octagon[24];
      switch (kind) {
        case kModelerTreeBox:
          creer_sym_horiz_face(octagon, 8, x, y, z + ht, D / 2);
          result = bqExtrudePoints(scene, octagon, 8, H, 0, 0, 1, 1.0f, true, true, true);
          break;
        case kModelerTreeCone:
          creer_sym_horiz_face(octagon, 8, x, y, z + ht, D / 2);
          result = bqExtrudePoints(scene, octagon, 8, H, 0, 0, 1, 0.0f, true, true, false);
          break;
        case kModelerTreeDouble:
          creer_sym_horiz_face(octagon, 8, x, y, z + ht + H / 2, D / 2);
          bqExtrudePoints(scene, octagon, 8, H / 2, 0, 0, -1, 0.5f, true, false, true);
          result = bqExtrudePoints(scene, octagon, 8, H / 2, 0, 0, 1, 0.5f, true, false, true);
          break;
      }
    }
  }
  refreshTree(scene);
  return result;
}
