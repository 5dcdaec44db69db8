#include "analyses/results_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyses/analysis.h"
#include "model/scene.h"

namespace {

constexpr const char* kTag = "<SceneFaces>";

// The distinct points of a face's ring: the closing repeat is left out.
int ringPoints(const Contour& face) {
  int n = face.count;
  if (n > 1 && face.points && memcmp(face.points, face.points + 3 * (n - 1), 3 * sizeof(float)) == 0) n--;
  return face.points ? n : 0;
}

// Within what printing the points with six decimals ("%f") and reading
// them back as floats can change: half a unit of the sixth decimal and
// half a float step (6e-8 relative) per coordinate, with a margin.
bool close(double a, double b, double scale) { return std::fabs(a - b) <= 1e-6 * scale + 1e-9; }

}  // namespace

ScenePrint scenePrintOf(const Groupe* scene) {
  ScenePrint p;
  if (!scene || !scene->contours) return p;
  for (int i = 0; i < scene->nbContours; i++) {
    const Contour& face = scene->contours[i];
    const int n = ringPoints(face);
    if (n < 1) continue;
    p.faces++;
    p.points += n;
    double mean[3] = {0, 0, 0};
    for (int k = 0; k < n; k++) {
      const float* q = face.points + 3 * k;
      for (int c = 0; c < 3; c++) {
        p.sums[c] += q[c];
        mean[c] += q[c];
        p.absolute += std::fabs(q[c]);
      }
      p.sums[3] += static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                   static_cast<double>(q[2]) * q[2];
    }
    const double w = static_cast<double>(p.faces % 7 + 1);
    p.sums[4] += w * (mean[0] + 2 * mean[1] + 3 * mean[2]) / n;
    const SurfaceProps& s = face.props;
    const double props[6] = {s.opacity, s.diffusion, s.albedo, s.emissivity, s.surf_temp,
                             s.vegetal ? 1.0 : 0.0};
    for (int k = 0; k < 6; k++) p.props[k] += props[k];
  }
  return p;
}

std::string scenePrintLine(const ScenePrint& p) {
  char text[1024];
  snprintf(text, sizeof text,
           "%s %ld %ld %.17g %.17g %.17g %.17g %.17g %.17g | %.17g %.17g %.17g %.17g %.17g %.17g", kTag, p.faces,
           p.points, p.sums[0], p.sums[1], p.sums[2], p.sums[3], p.sums[4], p.absolute, p.props[0], p.props[1],
           p.props[2], p.props[3], p.props[4], p.props[5]);
  return text;
}

bool scenePrintParse(const char* line, ScenePrint* p) {
  if (!line || !p || strncmp(line, kTag, strlen(kTag)) != 0) return false;
  ScenePrint read;
  const int got = sscanf(line + strlen(kTag), " %ld %ld %lg %lg %lg %lg %lg %lg | %lg %lg %lg %lg %lg %lg",
                         &read.faces, &read.points, &read.sums[0], &read.sums[1], &read.sums[2], &read.sums[3],
                         &read.sums[4], &read.absolute, &read.props[0], &read.props[1], &read.props[2],
                         &read.props[3], &read.props[4], &read.props[5]);
  if (got != 14) return false;
  *p = read;
  return true;
}

bool scenePrintsMatch(const ScenePrint& a, const ScenePrint& b, bool withProps) {
  if (a.faces != b.faces || a.points != b.points) return false;
  const double scale = std::fmax(a.absolute, b.absolute) + static_cast<double>(a.points);
  for (int c = 0; c < 3; c++)
    if (!close(a.sums[c], b.sums[c], scale)) return false;
  // Squares: twice the coordinate's error times the coordinate.
  if (!close(a.sums[3], b.sums[3], std::fmax(a.sums[3], b.sums[3]) + scale)) return false;
  // Face means weighted up to 7, the three coordinates up to 3 times.
  if (!close(a.sums[4], b.sums[4], 42.0 * scale)) return false;
  if (!withProps) return true;
  for (int k = 0; k < 6; k++)
    if (!close(a.props[k], b.props[k], std::fabs(a.props[k]) + static_cast<double>(a.faces))) return false;
  return true;
}

bool scenePrintUsesProps(int analysisKey) { return analysisKey == kSolarAccess || analysisKey == kComfort; }

namespace {

struct CachedPrint {
  const Groupe* scene = nullptr;
  int faces = -1;
  unsigned long edits = 0;
  unsigned long used = 0;  // when it was last asked for
  ScenePrint print;
};
// The prints of the last few scenes asked for: computations run in turn on
// several open scenes write each one's print in their results file's
// header, and on a city of 100,000 faces making one took a few
// milliseconds. A face edited anywhere leaves them all stale.
CachedPrint cached[4];
unsigned long asked = 0;

}  // namespace

namespace {

bool fits(const CachedPrint& c, const Groupe* scene) {
  const int faces = scene ? scene->nbContours : -1;
  return c.used > 0 && c.scene == scene && c.faces == faces && c.edits == bqFaceEdits;
}

// The slot that keeps the scene's print, or else the one asked for longest
// ago (or never), to be made again.
CachedPrint* slotFor(const Groupe* scene) {
  CachedPrint* slot = &cached[0];
  for (CachedPrint& c : cached) {
    if (fits(c, scene)) return &c;
    if (c.used < slot->used) slot = &c;
  }
  return slot;
}

}  // namespace

const ScenePrint& scenePrintCached(const Groupe* scene, const ScenePrint* made) {
  CachedPrint* slot = slotFor(scene);
  if (!fits(*slot, scene)) {
    slot->print = made ? *made : scenePrintOf(scene);
    slot->scene = scene;
    slot->faces = scene ? scene->nbContours : -1;
    slot->edits = bqFaceEdits;
  }
  slot->used = ++asked;
  return slot->print;
}

bool scenePrintKept(const Groupe* scene) { return fits(*slotFor(scene), scene); }
