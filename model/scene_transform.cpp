// Moving a scene (offsets, rotation about z, scale, mirrors, y/z swap) and
// the height look-ups that put analysis points on the ground or on roofs.
#include <cmath>
#include <utility>

#include "model/bsp.h"
#include "model/geometry.h"
#include "model/scene.h"

namespace {

constexpr float kNoHeight = -999999.0f;
constexpr float kDegToRad = 0.0174532f;

void swapYZPoints(float* points, int count) {
  for (int i = 0; i < count; i++) {
    float y = points[3 * i + 1];
    points[3 * i + 1] = points[3 * i + 2];
    points[3 * i + 2] = y;
  }
}

struct Motion {
  float dx, dy, dz, co, si, scale, sx, sy;

  void point(float* p) const {
    float x = p[0], y = p[1];
    p[0] = (co * x + si * y - dx) * scale * sx;
    p[1] = (co * y - si * x - dy) * scale * sy;
    p[2] = (p[2] - dz) * scale;
  }

  void plane(float* pl) const {
    float a = (co * pl[0] + si * pl[1]) * sx;
    float b = (co * pl[1] - si * pl[0]) * sy;
    pl[3] = scale * (pl[3] + sx * dx * a + sy * dy * b + dz * pl[2]);
    pl[0] = a;
    pl[1] = b;
  }
};

// Turns a face's ring the other way round (its first point kept first), with
// the texture coordinates of its points: after a reflection the points must
// run as the plane's normal says, or a reader that takes the plane from the
// order of the points turns the face inside out.
void reverseFace(Contour& face) {
  bspFaceReverse(&face);
  const int n = face.count - 1;
  if (face.uv && n > 2) {
    // One pair per distinct point: the first stays, the others reverse.
    for (int i = 1, j = n - 1; i < j; i++, j--) {
      std::swap(face.uv[2 * i], face.uv[2 * j]);
      std::swap(face.uv[2 * i + 1], face.uv[2 * j + 1]);
    }
  }
}

// Does the face lie over (x, y) above `height`? Its height there in `z`.
bool faceAbove(const Contour& face, const float* point, float height, float* z) {
  const float* pl = face.plane;
  if (face.count < 4 || std::fabs(pl[2]) <= 1e-5f) return false;
  if (face.box[5] <= height) return false;
  float x = point[0], y = point[1];
  if (x < face.box[0] || x > face.box[3] || y < face.box[1] || y > face.box[4]) return false;
  float h = -(pl[0] * x + pl[1] * y + pl[3]) / pl[2];
  if (h <= height) return false;
  float p[3] = {x, y, h};
  if (!PointDansContour(p, face.points, face.count, pl)) return false;
  *z = h;
  return true;
}

}  // namespace

void Groupe::transform(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                       bool mirrorY, bool swapYZ) {
  bool identity = dx == 0 && dy == 0 && dz == 0 && angle == 0 && scale == 1 && !mirrorX &&
                  !mirrorY;
  if (identity && !swapYZ) return;
  modified = 1;
  if (swapYZ) {
    for (int i = 0; i < nbContours; i++) {
      Contour& face = contours[i];
      if (face.count < 1) continue;
      swapYZPoints(face.points, face.count);
      // The plane follows the swap as the points do. Taken again from the
      // points, which keep their order through this reflection, it would
      // turn round.
      std::swap(face.plane[1], face.plane[2]);
    }
    if (edges) swapYZPoints(edges, 2 * nbEdges);
    // A swap alone is a reflection; with the y mirror it becomes a rotation.
    mirrorY = !mirrorY;
  }
  // Each of the swap, a mirror and a negative scale reflects space: an odd
  // number of them turns every face inside out unless its ring is reversed.
  const bool reflect = (swapYZ != (mirrorX != mirrorY)) != (scale < 0);
  float radians = angle * kDegToRad;
  Motion m{dx, dy, dz, std::cos(radians), std::sin(radians), scale, mirrorX ? -1.0f : 1.0f,
           mirrorY ? -1.0f : 1.0f};
  for (int i = 0; i < 3; i++) {
    box[i] = 1e8f;
    box[i + 3] = -1e8f;
  }
  for (int i = 0; i < nbContours; i++) {
    Contour& face = contours[i];
    if (face.count < 1) continue;
    m.plane(face.plane);
    // A negative scale turns every point through the origin: the plane's
    // formula keeps its normal, which then points into the solid.
    if (scale < 0)
      for (int k = 0; k < 4; k++) face.plane[k] = -face.plane[k];
    for (int k = 0; k < face.count; k++) m.point(face.points + 3 * k);
    if (reflect) reverseFace(face);
    contourSetBox(&face);
    AdditionnerBoites(box, face.box, box);
  }
  if (edges) {
    for (int k = 0; k < 2 * nbEdges; k++) m.point(edges + 3 * k);
  }
  if (bsp) bspTreeTransform(bsp, dx, dy, dz, m.co, m.si, scale, m.sx, m.sy, swapYZ);
}

Contour* Groupe::highestContourZ(const float* point, float* z) {
  float height = point[2];
  Contour* found = nullptr;
  for (int i = 0; i < nbContours; i++) {
    float h;
    if (faceAbove(contours[i], point, height, &h)) {
      height = h;
      found = &contours[i];
    }
  }
  if (height > box[5]) height = lastZ == kNoHeight ? point[2] : lastZ;
  lastZ = height;
  if (z) *z = height;
  return found;
}

int Groupe::higherContourZList(const float* point, float* list, int max) {
  int n = 0;
  for (int i = 0; i < nbContours && n < max; i++) {
    float h;
    if (faceAbove(contours[i], point, point[2], &h)) list[n++] = h;
  }
  return n;
}
