// The element base class, the element factory and the text block reader.
#include "analyses/element.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/polyline_element.h"
#include "analyses/surface_element.h"
#include "analyses/workspace.h"
#include "core/bq.h"
#include "core/locale.h"
#include "model/geometry.h"
#include "model/gl_compute.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_parse.h"

Element* Element::_edited = nullptr;

namespace {

constexpr float kDegToRad = 0.0174532f;
// A damaged file must not make groups of groups without end.
constexpr int kMaxNesting = 16;

bool closeTo(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

// Whether the element's count, step, orientation and points all lie within
// the tolerance of the given ones.
bool sameParameters(Element* element, int n, const float* points, float step,
                    const float* orientation) {
  if (element->nbPoints != n) return false;
  if (!closeTo(element->step(), step, kElementSameDist)) return false;
  for (int k = 0; k < 3; k++)
    if (!closeTo(element->orientation[k], orientation[k], kElementSameDist)) return false;
  for (int k = 0; k < 3 * n; k++)
    if (!closeTo(element->_points[k], points[k], kElementSameDist)) return false;
  return true;
}

// Reads `count` floats; false at the end of the file or on a bad number.
bool readFloats(FILE* file, float* out, int count) {
  for (int i = 0; i < count; i++)
    if (fscanf(file, "%f", &out[i]) != 1) return false;
  return true;
}

// ---- The record of an element's use ----

constexpr char kUseTag[] = "<ElementUse>";
constexpr size_t kUseTagLength = sizeof kUseTag - 1;

// How the sample points of one simple part are used.
struct PartUse {
  bool topz = false;
  std::vector<float> vectors;  // three a point, or none
};

// The simple parts of the element in the order of its block, which leaves
// out null parts.
void simpleParts(Element* element, std::vector<Element*>* parts) {
  if (!element) return;
  if (element->type != kElementMulti) {
    parts->push_back(element);
    return;
  }
  MultiElement* group = static_cast<MultiElement*>(element);
  for (int i = 0; group->subElements && i < group->nbSubElements; i++) simpleParts(group->subElements[i], parts);
}

std::vector<PartUse> useOf(const std::vector<Element*>& parts) {
  std::vector<PartUse> use(parts.size());
  for (size_t i = 0; i < parts.size(); i++) {
    use[i].topz = parts[i]->topz();
    const float* vectors = parts[i]->getOrientVect();
    if (vectors && parts[i]->nbPoints > 0) use[i].vectors.assign(vectors, vectors + 3 * parts[i]->nbPoints);
  }
  return use;
}

std::vector<PartUse> useOf(Element* element) {
  std::vector<Element*> parts;
  simpleParts(element, &parts);
  return useOf(parts);
}

// What a header without the record says: no flag, no vector.
bool plainUse(const std::vector<PartUse>& use) {
  for (const PartUse& u : use)
    if (u.topz || !u.vectors.empty()) return false;
  return true;
}

bool sameUse(const std::vector<PartUse>& a, const std::vector<PartUse>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].topz != b[i].topz || a[i].vectors.size() != b[i].vectors.size()) return false;
    for (size_t k = 0; k < a[i].vectors.size(); k++)
      if (!closeTo(a[i].vectors[k], b[i].vectors[k], kElementSameDist)) return false;
  }
  return true;
}

// The record's parts, after its tag and its count of parts, for these
// parts of an element. False when the record is damaged or describes other
// parts: another number of them, a flag other than 0 or 1, vectors that are
// not numbers, or as many as a part's points for a part that has none of
// its own (only points elements have them).
bool readUse(FILE* file, int count, const std::vector<Element*>& parts, std::vector<PartUse>* use) {
  if (count != static_cast<int>(parts.size())) return false;
  use->assign(parts.size(), PartUse());
  for (size_t i = 0; i < parts.size(); i++) {
    int flag = -1, vectors = -1;
    if (fscanf(file, "%i %i", &flag, &vectors) != 2 || (flag != 0 && flag != 1)) return false;
    if (vectors != 0 && (vectors != parts[i]->nbPoints || parts[i]->type != kElementPoints)) return false;
    PartUse& u = (*use)[i];
    u.topz = flag == 1;
    u.vectors.resize(3 * static_cast<size_t>(vectors));
    if (!readFloats(file, u.vectors.data(), 3 * vectors)) return false;
    for (float v : u.vectors)
      if (!std::isfinite(v)) return false;
  }
  return true;
}

// Whether a line begins with the record's tag, whole.
bool useTagLine(const char* line) {
  return strncmp(line, kUseTag, kUseTagLength) == 0 && isspace(static_cast<unsigned char>(line[kUseTagLength]));
}

// After an element's block: the record of its use when one follows, given
// to its simple parts. True when there is none (the file then stands where
// it stood) or it was read whole.
bool takeUse(FILE* file, Element* element) {
  const long at = ftell(file);
  if (at < 0) return true;
  int c;
  while ((c = fgetc(file)) != EOF && isspace(c)) {
  }
  char tag[kUseTagLength + 1] = {0};
  tag[0] = static_cast<char>(c);
  const bool found = c != EOF && fread(tag + 1, 1, kUseTagLength - 1, file) == kUseTagLength - 1 &&
                     memcmp(tag, kUseTag, kUseTagLength) == 0;
  if (!found) return fseek(file, at, SEEK_SET) == 0;
  std::vector<Element*> parts;
  simpleParts(element, &parts);
  std::vector<PartUse> use;
  int count = -1;
  if (fscanf(file, "%i", &count) != 1 || !readUse(file, count, parts, &use)) return false;
  for (size_t i = 0; i < parts.size(); i++) {
    parts[i]->topz(use[i].topz);
    if (!use[i].vectors.empty()) parts[i]->setOrientVect(use[i].vectors.data(), parts[i]->nbPoints);
  }
  return true;
}

// The first registered element of the type whose count, step, points and
// orientation lie within the tolerance of these; with `like`, only one
// whose use (flags and vectors) is the same as its.
Element* registeredAlike(int type, int n, const float* points, float step, const float* orientation,
                         Element* like = nullptr) {
  for (int i = 0; elementGlyphes && i < elementGlyphes->count; i++) {
    Element* known = static_cast<Element*>(elementGlyphes->items[i].data);
    if (known && known != like && known->type == type && sameParameters(known, n, points, step, orientation) &&
        (!like || sameUse(useOf(known), useOf(like))))
      return known;
  }
  return nullptr;
}

Element* readElement(FILE* file, int depth, ElementRefusal* why) {
  int type = 0, count = 0;
  if (fscanf(file, "%i %i", &type, &count) != 2) return nullptr;

  if (type == kElementMulti) {
    if (count < 1 || depth >= kMaxNesting) return nullptr;
    // The parts are new elements: the group owns them, so none may be a
    // registered element.
    std::vector<Element*> parts;
    for (int i = 0; i < count; i++) {
      Element* part = readElement(file, depth + 1, why);
      if (!part) {
        for (Element* e : parts) delete e;
        return nullptr;
      }
      parts.push_back(part);
    }
    Element** array = static_cast<Element**>(malloc(sizeof(Element*) * parts.size()));
    if (array) memcpy(array, parts.data(), sizeof(Element*) * parts.size());
    MultiElement* group = array ? new (std::nothrow) MultiElement(array, count) : nullptr;
    if (!group) {
      free(array);
      for (Element* e : parts) delete e;
    }
    return group;
  }

  const int minimum = elementMinimumPoints(type);
  if (minimum == 0 || count < minimum) return nullptr;
  float head[7];  // step, orientation, colour
  if (!readFloats(file, head, 7)) return nullptr;
  // The points come as the file holds them, so that a damaged count cannot
  // ask for more memory than the file gives.
  std::vector<float> points;
  points.reserve(3 * static_cast<size_t>(count < 65536 ? count : 65536));
  for (int64_t i = 0; i < 3 * static_cast<int64_t>(count); i++) {
    float v;
    if (fscanf(file, "%f", &v) != 1) return nullptr;
    points.push_back(v);
  }
  if (type == kElementZone && !elementZoneEnclosesArea(points.data(), count)) {
    if (why) why->flatZone = true;
    return nullptr;
  }
  if (elementSamplingCheck(type, count, points.data(), head[0]) != kSamplingUsable) {
    if (why) {
      why->badStep = true;
      why->step = head[0];
    }
    return nullptr;
  }
  // A new element: whether a registered one is the same is known once its
  // use is read.
  Element* element = elementCreate(nullptr, type, count, points.data(), head[0], head[1], head[2],
                                   head[3], false, false);
  if (element) element->color(head + 4);
  return element;
}

}  // namespace

// ---- Element ----

Element::Element()
    : type(0),
      nbPoints(0),
      _points(nullptr),
      orientation{0.0f, 0.0f, 1.0f},
      _step(1.0f),
      _color{0.0f, 0.0f, 1.0f},
      alpha(1.0f),
      _topz(0),
      _stopTest(nullptr),
      values(bqfloatZone),
      _name(nullptr),
      hilite(0) {}

// The element editor never holds an element that is gone.
Element::~Element() {
  if (_edited == this) _edited = nullptr;
  // Computations of unopened workspace scenes kept on it go with it.
  bqWorkspaceElementGone(this);
  free(_points);
  free(_name);
}

void Element::setOrientVect(const float*, int) {}

float* Element::getOrientVect() { return nullptr; }

float Element::step() { return _step; }

void Element::step(float value) { _step = value; }

float* Element::color() { return _color; }

void Element::color(const float* rgb) {
  if (rgb) memcpy(_color, rgb, sizeof _color);
}

void Element::topz(bool flag) { _topz = flag ? 1 : 0; }

bool Element::topz() { return _topz != 0; }

void Element::stopTest(bqStopTestFn fn) { _stopTest = fn; }

void Element::write(FILE* file) {
  fprintf(file, "\n%i %i %f %f %f %f %f %f %f", type, nbPoints, _step, orientation[0],
          orientation[1], orientation[2], _color[0], _color[1], _color[2]);
  for (int i = 0; i < nbPoints; i++)
    fprintf(file, "\n%f %f %f", _points[3 * i], _points[3 * i + 1], _points[3 * i + 2]);
  fflush(file);
}

// Names are written so that they read back byte for byte.
void Element::writeXML(FILE* file) {
  fprintf(file,
          "\n<element name=\"%s\" type=\"%s\" step=\"%f\" topz=\"%i\" orientation=\"%f %f %f\" "
          "color=\"%f %f %f\"",
          _name ? daz_xml_exact(_name).c_str() : "?", elementKindLabel(type), _step, _topz, orientation[0],
          orientation[1], orientation[2], _color[0], _color[1], _color[2]);
  fputs("\n\tpoints=\"", file);
  for (int i = 0; i < nbPoints; i++) {
    if (i) fputc(10, file);
    fprintf(file, "%f %f %f", _points[3 * i], _points[3 * i + 1], _points[3 * i + 2]);
  }
  fputc('"', file);
  const float* vectors = getOrientVect();
  if (vectors) {
    fputs("\n\torientVect=\"", file);
    for (int i = 0; i < nbPoints; i++) {
      if (i) fputc(10, file);
      fprintf(file, "%f %f %f", vectors[3 * i], vectors[3 * i + 1], vectors[3 * i + 2]);
    }
    fputc('"', file);
  }
  fputs("/>", file);
}

bool Element::onStreamp(FILE* file) {
  int t = 0, n = 0;
  if (fscanf(file, "%i", &t) != 1 || t != type) return false;
  if (fscanf(file, "%i", &n) != 1 || n != nbPoints) return false;
  float s;
  if (fscanf(file, "%f", &s) != 1 || s != _step) return false;
  for (int k = 0; k < 3; k++) {
    float o;
    if (fscanf(file, "%f", &o) != 1 || !closeTo(o, orientation[k], 0.001f)) return false;
  }
  float rgb[3];
  if (!readFloats(file, rgb, 3)) return false;
  for (int k = 0; k < 3 * nbPoints; k++) {
    float v;
    if (fscanf(file, "%f", &v) != 1 || !closeTo(v, _points[k], kElementSameDist)) return false;
  }
  return true;
}

void Element::setParameters() {}

void Element::pointOn(int) {}

int Element::pointOn() { return 0; }

bool Element::computeOn(Analysis*, FILE*, int) { return false; }

void Element::readOn(Analysis*, FILE*) {}

void Element::compareOn(Analysis*, FILE*) {}

void Element::exportOn(Analysis*, FILE*, FILE*) {}

int Element::countOn() { return 0; }

int Element::totalCountOn() { return countOn(); }

int Element::getMaxCount() { return countOn(); }

void Element::drawResults(Analysis*, float*, int, int, int, int) {}

void Element::draw() {}

void Element::projete() {}

namespace {

// Moves n points as a scene's transformation moves its faces.
void movePoints(float* points, int n, float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                bool mirrorY, bool swapYZ) {
  if (swapYZ) {
    for (int i = 0; i < n; i++) std::swap(points[3 * i + 1], points[3 * i + 2]);
    // As for the scene: a swap alone is a reflection, with the y mirror a
    // rotation, so that the element stays where it was on its scene.
    mirrorY = !mirrorY;
  }
  const float a = angle * kDegToRad;
  const float co = std::cos(a), si = std::sin(a);
  const float sx = mirrorX ? -1.0f : 1.0f, sy = mirrorY ? -1.0f : 1.0f;
  for (int i = 0; i < n; i++) {
    float* p = points + 3 * i;
    const float x = p[0], y = p[1];
    p[0] = (co * x + si * y - dx) * scale * sx;
    p[1] = (co * y - si * x - dy) * scale * sy;
    p[2] = (p[2] - dz) * scale;
  }
}

}  // namespace

void Element::transforme(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                         bool mirrorY, bool swapYZ) {
  movePoints(_points, nbPoints, dx, dy, dz, angle, scale, mirrorX, mirrorY, swapYZ);
  setParameters();
}

bool Element::samplesWhenMoved(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                               bool mirrorY, bool swapYZ) {
  if (!_points || nbPoints <= 0) return true;
  std::vector<float> moved(_points, _points + 3 * nbPoints);
  movePoints(moved.data(), nbPoints, dx, dy, dz, angle, scale, mirrorX, mirrorY, swapYZ);
  return elementSamplingCheck(type, nbPoints, moved.data(), _step) == kSamplingUsable;
}

float Element::pointResultValue(float*) { return kElementNoValue; }

int Element::promeNbValues(Analysis*) { return 1; }

float Element::promeGetValue(Analysis*, int) {
  if (!values) return 0.0f;
  const int n = totalCountOn();
  double sum = 0.0;
  int used = 0;
  for (int i = 0; i < n; i++) {
    const float v = values[4 * i + 3];
    if (v == kElementNoValue) continue;
    sum += v;
    used++;
  }
  return used ? static_cast<float>(sum / used) : 0.0f;
}

void Element::promeWriteCritere(Analysis* analysis, FILE* file) {
  int fn = 0;
  float params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  analysis->promeCriteriaParams(&fn, params);
  fprintf(file,
          "\n<critere nom=\"%s-%s\" poids=\"1\" maxp=\"1\" fn=\"%i\" param1=\"%f\" param2=\"%f\" "
          "range=\"%f %f\"/>",
          analysis->acronyme(), xmlstr(registryTitle()), fn, params[0], params[1], params[2],
          params[3]);
}

void Element::name(const char* text) {
  char* copy = text ? strdup(text) : nullptr;
  free(_name);
  _name = copy;
}

void Element::points(const float* array, int n) {
  if (n < 0 || (n > 0 && !array)) return;
  // Per-point orientations belong to the old points.
  if (n != nbPoints) setOrientVect(nullptr, 0);
  if (n > nbPoints || !_points) {
    float* grown = static_cast<float*>(malloc(sizeof(float) * 3 * (n > 0 ? n : 1)));
    if (!grown) return;
    if (n) memcpy(grown, array, sizeof(float) * 3 * n);
    free(_points);
    _points = grown;
  } else if (n) {
    memmove(_points, array, sizeof(float) * 3 * n);
  }
  nbPoints = n;
}

const char* Element::registryTitle() {
  Glyphe* entry = bqGetGlypheByData(kGlypheElement, this);
  return entry && entry->title ? entry->title : "?";
}

// ---- Functions ----

const char* elementKindLabel(int type) {
  switch (type) {
    case kElementPoints: return "points";
    case kElementPolyline: return "polyline";
    case kElementZone: return "zone";
    default: return "??";
  }
}

int elementMinimumPoints(int type) {
  switch (type) {
    case kElementPoints: return 1;
    case kElementPolyline: return 2;
    case kElementZone: return 3;
    default: return 0;
  }
}

int elementValuesSize(Element* element, Analysis* analysis) {
  if (!element) return 0;
  if (element->type == kElementPoints)
    return element->nbPoints * (3 + (analysis ? analysis->pointResultSize() : 1));
  if (element->type == kElementMulti) {
    MultiElement* group = static_cast<MultiElement*>(element);
    int size = 0;
    for (int i = 0; group->subElements && i < group->nbSubElements; i++)
      size += elementValuesSize(group->subElements[i], analysis);
    return size;
  }
  return 4 * element->totalCountOn();
}

bool elementLiftOnTop(Groupe* groupe, float* point, float* orientation) {
  if (!groupe) return false;
  float z = point[2];
  Contour* face = groupe->highestContourZ(point, &z);
  point[2] = z;
  if (!face) return false;
  if (orientation) {
    const float* n = face->plane;
    const bool opposite = (orientation[2] > 0.0f && n[2] < 0.0f) ||
                          (orientation[2] < 0.0f && n[2] > 0.0f);
    const float sign = opposite ? -1.0f : 1.0f;
    for (int k = 0; k < 3; k++) orientation[k] = sign * n[k];
  }
  return true;
}

Element* elementNew(int type) {
  switch (type) {
    case kElementPoints: return new (std::nothrow) PointElement();
    case kElementPolyline: return new (std::nothrow) PolylineElement();
    case kElementZone: return new (std::nothrow) SurfaceElement();
    default: return nullptr;
  }
}

bool elementZoneEnclosesArea(const float* points, int n) {
  if (!points || n < 3) return false;
  // The line through the first point and the point farthest from it: every
  // other point lies on it when the points enclose no area.
  const float* a = points;
  const float* far = a;
  double farthest = 0.0;
  for (int i = 1; i < n; i++) {
    const float* p = points + 3 * i;
    const double d = DistancePoints(a, p);
    if (d > farthest) {
      farthest = d;
      far = p;
    }
  }
  if (farthest < kElementSameDist) return false;
  double u[3];
  for (int k = 0; k < 3; k++) u[k] = (static_cast<double>(far[k]) - a[k]) / farthest;
  for (int i = 1; i < n; i++) {
    const float* p = points + 3 * i;
    const double v[3] = {static_cast<double>(p[0]) - a[0], static_cast<double>(p[1]) - a[1],
                         static_cast<double>(p[2]) - a[2]};
    // The distance from the line: the length of v across u.
    const double c[3] = {v[1] * u[2] - v[2] * u[1], v[2] * u[0] - v[0] * u[2], v[0] * u[1] - v[1] * u[0]};
    if (std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) >= kElementSameDist) return true;
  }
  return false;
}

ElementSampling elementSamplingCheck(int type, int n, const float* points, float step, double* samples) {
  if (samples) *samples = 0.0;
  if (!(step > 0.0f) || !std::isfinite(step)) return kSamplingBadStep;
  double count = 0.0;
  if (type == kElementPolyline) {
    count = polylineSampleCount(points, n, step);
  } else if (type == kElementZone) {
    count = zoneGridNodeCount(points, n, step);
  } else {
    // Points are their own samples, whatever their number.
    if (samples) *samples = n;
    return kSamplingUsable;
  }
  if (samples) *samples = count;
  // Points that are not numbers give no count: refused as too many.
  return count <= kElementMaxRecords ? kSamplingUsable : kSamplingTooMany;
}

bool elementSamplingAccepted(int type, int n, const float* points, float step) {
  double samples = 0.0;
  switch (elementSamplingCheck(type, n, points, step, &samples)) {
    case kSamplingUsable: return true;
    case kSamplingBadStep:
      if (Bq) Bq->error(getLS("lsk_elem_step_1", true), static_cast<double>(step));
      return false;
    case kSamplingTooMany:
      if (Bq)
        Bq->error(getLS(type == kElementZone ? "lsk_elem_step_3" : "lsk_elem_step_2", true),
                  static_cast<double>(step), samples, kElementMaxRecords);
      return false;
  }
  return false;
}

Element* elementCreate(Element* element, int type, int n, const float* points, float step, float ox,
                       float oy, float oz, bool topz, bool reuse) {
  const int minimum = elementMinimumPoints(type);
  if (minimum == 0 || n < minimum || !points) return nullptr;
  if (type == kElementZone && !elementZoneEnclosesArea(points, n)) return nullptr;
  // Checked before anything changes: an element that cannot be sampled is
  // neither made nor changed.
  if (elementSamplingCheck(type, n, points, step) != kSamplingUsable) return nullptr;
  float orientation[3] = {ox, oy, oz};
  Norme(orientation, orientation);

  if (!element) {
    if (reuse) {
      Element* known = registeredAlike(type, n, points, step, orientation);
      if (known) return known;
    }
    element = elementNew(type);
    if (!element) return nullptr;
  } else if (sameParameters(element, n, points, step, orientation)) {
    return nullptr;
  }

  element->type = type;
  element->step(step);
  memcpy(element->orientation, orientation, sizeof orientation);
  element->points(points, n);
  element->topz(topz);
  element->setParameters();
  return element;
}

void elementWriteUse(Element* element, FILE* file) {
  if (!element || !file) return;
  const std::vector<PartUse> use = useOf(element);
  if (plainUse(use)) return;
  fprintf(file, "\n%s %i", kUseTag, static_cast<int>(use.size()));
  for (const PartUse& u : use) {
    fprintf(file, "\n%i %i", u.topz ? 1 : 0, static_cast<int>(u.vectors.size() / 3));
    for (size_t k = 0; k < u.vectors.size(); k += 3)
      fprintf(file, "\n%f %f %f", u.vectors[k], u.vectors[k + 1], u.vectors[k + 2]);
  }
}

bool elementUseMatches(Element* element, FILE* file) {
  if (!element || !file) return false;
  std::vector<Element*> parts;
  simpleParts(element, &parts);
  const std::vector<PartUse> mine = useOf(parts);
  bool matches = plainUse(mine);  // as long as no record is found
  char* line = nullptr;
  size_t size = 0;
  while (getline(&line, &size, file) > 0) {
    if (strncmp(line, "<TheResults>", 12) == 0) break;
    if (!useTagLine(line)) continue;
    // The count of parts on the tag's line, the parts on the lines after.
    int count = -1;
    std::vector<PartUse> stored;
    matches = sscanf(line + kUseTagLength, "%i", &count) == 1 && readUse(file, count, parts, &stored) &&
              sameUse(stored, mine);
    break;
  }
  free(line);
  return matches;
}

Element* elementRead(FILE* file, ElementRefusal* why) {
  if (why) *why = ElementRefusal();
  if (!file) return nullptr;
  Element* element = readElement(file, 0, why);
  if (!element) return nullptr;
  if (!takeUse(file, element)) {
    delete element;
    return nullptr;
  }
  // A simple element equal to a registered one, used alike, is that one; it
  // takes the colour read.
  if (element->type == kElementMulti) return element;
  Element* known = registeredAlike(element->type, element->nbPoints, element->_points, element->step(),
                                   element->orientation, element);
  if (!known) return element;
  known->color(element->color());
  delete element;
  return known;
}
