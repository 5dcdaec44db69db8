#include "io/load_points.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/scene_load.h"
#include "model/scene.h"
#include "model/triangulation.h"
#include "toolkit/daz_parse.h"

namespace {

// Triangulates the points into the scene; the slot, or -1 leaving nothing.
// Points that are not numbers cannot be placed: they are left out and
// counted.
int triangulate(ioFloatStack* points, Groupe* group) {
  long long n = 0;
  for (long long i = 0; i < points->count / 3; i++) {
    const float* p = points->data + 3 * i;
    if (!ioFinitePoint(p)) {
      io_load_notes.badPoints++;
      continue;
    }
    if (n != i) std::memmove(points->data + 3 * n, p, sizeof(float) * 3);
    n++;
  }
  points->count = 3 * n;
  if (n > 50000000) return -1;
  io_load_notes.points = static_cast<int>(n);
  if (n < 3) return ioNoFace();
  // The triangulation writes its enclosing triangle after the last point.
  if (!points->reserve(points->count + 3 * kTriangExtraPoints)) return -1;
  ioLoadTarget target;
  if (!target.open(group, 2 * n)) return -1;
  if (groupeTriangulatePoints(target.scene, points->data, static_cast<int>(n)) < 0) return target.fail();
  return target.done();
}

}  // namespace

// "terrain-points": every line of exactly three numbers is a point.
int charge_fichier_terrain(const char* path, Groupe* group) {
  FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return -1;
  ioFloatStack points;
  const char* line;
  int length;
  bool ok = true;
  while (ok && (line = io_read_line(file, &length))) {
    float p[3];
    if (daz_parse_float_buf(line, length, p, 3, true, ' ') == 3) ok = points.push(p, 3);
  }
  std::fclose(file);
  return ok ? triangulate(&points, group) : -1;
}

// "geodimeter-section": a survey in lines "7=" horizontal angle, "8=" vertical
// angle (degrees) and "9=" slope distance; every third such line makes a point
// from the last values.
int charge_fichier_geodimeter(const char* path, Groupe* group) {
  FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return -1;
  ioFloatStack points;
  const char* line;
  int length;
  float h = 0, v = 0, d = 0;
  int seen = 0;
  bool ok = true;
  while (ok && (line = io_read_line(file, &length))) {
    if (length < 2 || line[1] != '=') continue;
    const float value = std::strtof(line + 2, nullptr);
    switch (line[0]) {
      case '7':
        h = value;
        break;
      case '8':
        v = value;
        break;
      case '9':
        d = value;
        break;
      default:
        continue;  // other codes (point numbers, heights) are not part of a point
    }
    if (++seen % 3 != 0) continue;
    const float e = (90.0f - v) * 0.0174532f;
    const float a = h * 0.0174532f;
    const float p[3] = {d * std::cos(e) * std::cos(a), d * std::cos(e) * std::sin(a), d * std::sin(e)};
    ok = points.push(p, 3);
  }
  std::fclose(file);
  return ok ? triangulate(&points, group) : -1;
}
