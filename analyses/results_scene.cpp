#include "analyses/results_scene.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyses/analysis.h"
#include "model/bsp.h"
#include "model/scene.h"

namespace {

constexpr const char* kTag = "<SceneDigest>";
constexpr const char* kSumsTag = "<SceneFaces>";

// The distinct points of a face's ring: the closing repeat is left out.
int ringPoints(const Contour& face) {
  int n = face.count;
  if (n > 1 && face.points && memcmp(face.points, face.points + 3 * (n - 1), 3 * sizeof(float)) == 0) n--;
  return face.points ? n : 0;
}

// One step of a face's hash. One-to-one in `h` for a given `k` and in `k`
// for a given `h` (an odd product and a xor-shift are), so that a face
// whose count or one coordinate differs always hashes otherwise.
inline uint64_t step(uint64_t h, uint64_t k) {
  h = (h + k) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

// Spreads a face's hash over every bit before it is added up (one-to-one).
inline uint64_t spread(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// The second term a face adds: another function of its hash (not a
// multiple of it), so that two sets of faces whose first terms add up
// alike are still told apart.
inline uint64_t other(uint64_t h) { return (h ^ (h >> 31)) * 0x94D049BB133111EBull; }

constexpr uint64_t kLargeKey = 0x4000000000000000ull;  // above any millionths key
constexpr uint64_t kNanKey = 0x5000000000000001ull;
constexpr uint64_t kInfKey = 0x5000000000000002ull;
constexpr uint64_t kNegInfKey = 0x5000000000000003ull;

// The key of a float too large or not a number.
uint64_t rareKey(float value) {
  if (std::isnan(value)) return kNanKey;
  if (std::isinf(value)) return value > 0 ? kInfKey : kNegInfKey;
  const double micro = static_cast<double>(value) * 1e6;
  if (std::fabs(micro) < 1e18) return static_cast<uint64_t>(std::llrint(micro));
  // Larger floats are whole numbers whose text is their exact value.
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return kLargeKey | bits;
}

// A float's significand (24 bits) times 10^6 (14 bits beyond its powers of
// two) is exact in a double: the rounding to whole millionths, half to even
// as printf rounds, is the only step. Below 2^51, adding and taking away
// 1.5 x 2^52 makes that rounding, in the default rounding mode, at the cost
// of two additions (the print runs it on every coordinate of the scene).
inline uint64_t keyOf(float value) {
  const double micro = static_cast<double>(value) * 1e6;
  if (std::fabs(micro) < 0x1p51) {
    const double whole = (micro + 0x1.8p52) - 0x1.8p52;
    return static_cast<uint64_t>(static_cast<int64_t>(whole));
  }
  return rareKey(value);
}

}  // namespace

uint64_t scenePrintedKey(float value) { return keyOf(value); }

ScenePrint scenePrintOf(const Groupe* scene) {
  ScenePrint p;
  if (!scene || !scene->contours) return p;
  uint64_t order = 0;
  const int count = scene->nbContours;
  for (int i = 0; i < count; i++) {
    // Each face's points lie in a block of their own: those of a face a few
    // on are asked for from memory while this one is hashed.
    if (i + 8 < count) __builtin_prefetch(&scene->contours[i + 8].points);
    if (i + 4 < count) __builtin_prefetch(scene->contours[i + 4].points);
    const Contour& face = scene->contours[i];
    const int n = ringPoints(face);
    if (n < 1) continue;
    p.faces++;
    p.points += n;
    uint64_t h = step(0x243F6A8885A308D3ull, static_cast<uint64_t>(n));
    // A point's three keys, each times an odd number, make one term: it
    // changes whenever one of them does, and the keys are made side by
    // side rather than one after the other.
    for (const float* q = face.points; q < face.points + 3 * n; q += 3)
      h = step(h, keyOf(q[0]) * 0xD6E8FEB86659FD93ull + keyOf(q[1]) * 0xA0761D6478BD642Full +
                      keyOf(q[2]) * 0xE7037ED1A0B428DBull);
    const uint64_t g = spread(h);
    p.shape[0] += g;
    p.shape[1] += other(g);
    order = step(order, g);
    // The properties as the scene writer stores them: the vegetal flag as
    // 0 or 1, the values with six decimals.
    const SurfaceProps& s = face.props;
    const uint64_t props = (s.vegetal ? 0x8CB92BA72F3D8DD7ull : 0) + keyOf(s.opacity) * 0xD6E8FEB86659FD93ull +
                           keyOf(s.diffusion) * 0xA0761D6478BD642Full + keyOf(s.albedo) * 0xE7037ED1A0B428DBull +
                           keyOf(s.emissivity) * 0x8EBC6AF09C88C6E3ull + keyOf(s.surf_temp) * 0x589965CC75374CC3ull;
    const uint64_t r = spread(step(h, props));
    p.props[0] += r;
    p.props[1] += other(r);
  }
  p.order = spread(order);
  return p;
}

std::string scenePrintLine(const ScenePrint& p) {
  char text[256];
  snprintf(text, sizeof text, "%s %ld %ld %016llx %016llx %016llx %016llx %016llx", kTag, p.faces, p.points,
           static_cast<unsigned long long>(p.shape[0]), static_cast<unsigned long long>(p.shape[1]),
           static_cast<unsigned long long>(p.order), static_cast<unsigned long long>(p.props[0]),
           static_cast<unsigned long long>(p.props[1]));
  return text;
}

namespace {

// A count: decimal digits up to the next blank.
bool readCount(const char** at, long* value) {
  const char* p = *at;
  if (*p != ' ') return false;
  p++;
  long v = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9' && p - digits < 18) v = v * 10 + (*p++ - '0');
  if (p == digits) return false;
  *value = v;
  *at = p;
  return true;
}

// A digest: a blank and exactly sixteen hexadecimal digits.
bool readDigest(const char** at, uint64_t* value) {
  const char* p = *at;
  if (*p++ != ' ') return false;
  uint64_t v = 0;
  for (int i = 0; i < 16; i++, p++) {
    const char c = *p;
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return false;
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *value = v;
  *at = p;
  return true;
}

bool lineEnds(const char* p) {
  while (*p == '\r' || *p == '\n') p++;
  return *p == 0;
}

bool parseDigest(const char* line, ScenePrint* out) {
  const char* p = line + strlen(kTag);
  ScenePrint read;
  if (!readCount(&p, &read.faces) || !readCount(&p, &read.points)) return false;
  for (uint64_t* v : {&read.shape[0], &read.shape[1], &read.order, &read.props[0], &read.props[1]})
    if (!readDigest(&p, v)) return false;
  if (!lineEnds(p)) return false;
  *out = read;
  return true;
}

bool parseSums(const char* line, SceneSums* out) {
  SceneSums read;
  int used = 0;
  const int got = sscanf(line + strlen(kSumsTag), " %ld %ld %lg %lg %lg %lg %lg %lg | %lg %lg %lg %lg %lg %lg%n",
                         &read.faces, &read.points, &read.sums[0], &read.sums[1], &read.sums[2], &read.sums[3],
                         &read.sums[4], &read.absolute, &read.props[0], &read.props[1], &read.props[2],
                         &read.props[3], &read.props[4], &read.props[5], &used);
  if (got != 14 || !lineEnds(line + strlen(kSumsTag) + used)) return false;
  for (double v : read.sums)
    if (!std::isfinite(v)) return false;
  *out = read;
  return true;
}

bool begins(const char* line, const char* start) { return strncmp(line, start, strlen(start)) == 0; }

}  // namespace

void storedPrintTake(const char* line, StoredPrint* stored) {
  // A print's own tag, whole: other lines that begin alike (a scene path
  // "<Scenes/site.obj>", an element "<Scene1>") are no print.
  if (!line || !stored || !(begins(line, kTag) || begins(line, kSumsTag))) return;
  // A damaged print spoils the file whatever else it holds.
  if (stored->kind == StoredPrint::kDamaged) return;
  if (begins(line, kTag)) {
    if (parseDigest(line, &stored->digest)) {
      stored->kind = StoredPrint::kDigest;
      return;
    }
  } else if (begins(line, kSumsTag)) {
    SceneSums sums;
    if (parseSums(line, &sums)) {
      stored->sums = sums;
      // The exact print, when a file holds both, is the one judged.
      if (stored->kind != StoredPrint::kDigest) stored->kind = StoredPrint::kSums;
      return;
    }
  }
  stored->kind = StoredPrint::kDamaged;
}

bool scenePrintsMatch(const ScenePrint& a, const ScenePrint& b, bool withProps, bool withOrder) {
  if (a.faces != b.faces || a.points != b.points || a.shape[0] != b.shape[0] || a.shape[1] != b.shape[1])
    return false;
  if (withOrder && a.order != b.order) return false;
  return !withProps || (a.props[0] == b.props[0] && a.props[1] == b.props[1]);
}

bool scenePrintUsesProps(int analysisKey) { return analysisKey == kSolarAccess || analysisKey == kComfort; }

bool scenePrintUsesOrder(int analysisKey) { return analysisKey == kVisibility; }

// ---- The site ----

bool siteValueMatches(double stored, float scene) {
  // The "%f" text of a value is within half a millionth of it; read back,
  // it may be the float next to it.
  return stored == scene || std::fabs(stored - static_cast<double>(scene)) <= 1e-6;
}

// ---- The older print ----

SceneSums sceneSumsOf(const Groupe* scene) {
  SceneSums p;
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

std::string sceneSumsLine(const SceneSums& p) {
  char text[1024];
  snprintf(text, sizeof text,
           "%s %ld %ld %.17g %.17g %.17g %.17g %.17g %.17g | %.17g %.17g %.17g %.17g %.17g %.17g", kSumsTag,
           p.faces, p.points, p.sums[0], p.sums[1], p.sums[2], p.sums[3], p.sums[4], p.absolute, p.props[0],
           p.props[1], p.props[2], p.props[3], p.props[4], p.props[5]);
  return text;
}

namespace {

// Within the rounding of adding the same values in double: the same faces
// in the same order give the very same sums; a few units of the last place
// of the values' scale are allowed, nothing near a sixth decimal.
bool sameSum(double a, double b, double scale) { return std::fabs(a - b) <= 16 * DBL_EPSILON * scale; }

}  // namespace

bool sceneSumsMatch(const SceneSums& a, const SceneSums& b, bool withProps) {
  if (a.faces != b.faces || a.points != b.points) return false;
  const double scale = std::fmax(a.absolute, b.absolute);
  for (int c = 0; c < 3; c++)
    if (!sameSum(a.sums[c], b.sums[c], scale)) return false;
  if (!sameSum(a.sums[3], b.sums[3], std::fmax(a.sums[3], b.sums[3]))) return false;
  // Face means weighted up to 7, the three coordinates up to 3 times.
  if (!sameSum(a.sums[4], b.sums[4], 42.0 * scale)) return false;
  if (!sameSum(a.absolute, b.absolute, scale)) return false;
  if (!withProps) return true;
  for (int k = 0; k < 6; k++)
    if (!sameSum(a.props[k], b.props[k], std::fmax(std::fabs(a.props[k]), std::fabs(b.props[k]))))
      return false;
  return true;
}

namespace {

struct CachedPrint {
  const Groupe* scene = nullptr;
  int faces = -1;
  unsigned long edits = 0;
  unsigned long treeEdits = 0;
  unsigned long used = 0;  // when it was last asked for
  ScenePrint print;
};
// The prints of the last few scenes asked for: computations run in turn on
// several open scenes write each one's print in their results file's
// header, and on a city of 100,000 faces making one took a few
// milliseconds. A face edited anywhere leaves them all stale, and so does
// a tree built anywhere (it may put a large scene's faces in another
// order, which visibility's print holds).
CachedPrint cached[4];
unsigned long asked = 0;

bool fits(const CachedPrint& c, const Groupe* scene) {
  const int faces = scene ? scene->nbContours : -1;
  return c.used > 0 && c.scene == scene && c.faces == faces && c.edits == bqFaceEdits &&
         c.treeEdits == bspTreeEdits;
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
    slot->treeEdits = bspTreeEdits;
  }
  slot->used = ++asked;
  return slot->print;
}

bool scenePrintKept(const Groupe* scene) { return fits(*slotFor(scene), scene); }
