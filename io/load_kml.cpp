#include "io/load_kml.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/scene_load.h"
#include "model/scene.h"

namespace {

constexpr int kKmlTagSize = 200;  // tags keep at most 199 characters
constexpr double kDegree = 3.14159265358979323846 / 180.0;

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The tags and texts of a KML file.
class KmlInput {
 public:
  explicit KmlInput(const char* path) : file(path ? std::fopen(path, "r") : nullptr) {}
  ~KmlInput() {
    if (file) std::fclose(file);
  }
  KmlInput(const KmlInput&) = delete;
  KmlInput& operator=(const KmlInput&) = delete;

  // The next tag's name (its first word, without a namespace prefix or the
  // '/' of an empty element; an end tag keeps its leading '/'), and the whole
  // tag in `tag`. Comments and CDATA sections are passed over. False at the
  // end of the file.
  bool nextTag() {
    int c;
    for (;;) {
      while ((c = getc_unlocked(file)) != EOF && c != '<') {
      }
      if (c == EOF) return false;
      int n = 0;
      while ((c = getc_unlocked(file)) != EOF && c != '>') {
        if (n < kKmlTagSize - 1) tag[n++] = static_cast<char>(c);
        // A comment or CDATA section may hold '>' and '<': skip to its end.
        if (n == 3 && std::strncmp(tag, "!--", 3) == 0) {
          skipPast("-->");
          n = -1;
          break;
        }
        if (n == 8 && std::strncmp(tag, "![CDATA[", 8) == 0) {
          skipPast("]]>");
          n = -1;
          break;
        }
      }
      if (n < 0) continue;
      tag[n] = 0;
      setName();
      return true;
    }
  }

  // The text up to the next tag, its blanks trimmed; at most `keep`
  // characters are kept. The tag's '<' stays in the stream.
  void text(std::string* out, size_t keep) {
    out->clear();
    int c;
    while ((c = getc_unlocked(file)) != EOF && c != '<')
      if (out->size() < keep) out->push_back(static_cast<char>(c));
    if (c == '<') ungetc(c, file);
    size_t b = 0, e = out->size();
    while (b < e && isBlank((*out)[b])) b++;
    while (e > b && isBlank((*out)[e - 1])) e--;
    *out = out->substr(b, e - b);
  }

  bool is(const char* name) const { return strcasecmp(name_, name) == 0; }

  FILE* file;
  char tag[kKmlTagSize];

 private:
  void skipPast(const char* end) {
    const size_t n = std::strlen(end);
    size_t matched = 0;
    int c;
    while (matched < n && (c = getc_unlocked(file)) != EOF) {
      if (c == end[matched]) matched++;
      else matched = (c == end[0]) ? 1 : 0;
    }
  }

  void setName() {
    const char* s = tag;
    while (*s && isBlank(*s)) s++;
    int n = 0;
    const bool closing = *s == '/';
    if (closing) name_[n++] = *s++;
    const char* start = s;
    while (*s && !isBlank(*s) && *s != '/') {
      if (*s == ':') start = s + 1;  // namespace prefix
      s++;
    }
    while (start < s && n < kKmlTagSize - 1) name_[n++] = *start++;
    name_[n] = 0;
  }

  char name_[kKmlTagSize] = {0};
};

// The tuples of a coordinates text: tuples are separated by blanks, the
// values of a tuple by commas (blanks next to a comma are allowed). A tuple
// of two values has altitude 0; a tuple of one value is dropped.
std::vector<double> tuples(const std::string& text) {
  std::vector<double> out;
  const char* s = text.c_str();
  for (;;) {
    while (*s && (isBlank(*s) || *s == ',')) s++;
    if (!*s) break;
    double v[3] = {0, 0, 0};
    int n = 0;
    for (;;) {
      char* end = nullptr;
      const double x = std::strtod(s, &end);
      if (end == s) {
        // Not a number: skip the word.
        while (*s && !isBlank(*s) && *s != ',') s++;
      } else {
        if (n < 3) v[n] = x;
        n++;
        s = end;
      }
      const char* after = s;
      while (*after && isBlank(*after)) after++;
      if (*after != ',') break;  // the tuple ends
      s = after + 1;
      while (*s && isBlank(*s)) s++;
    }
    if (n >= 2 && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) out.insert(out.end(), v, v + 3);
  }
  return out;
}

// The value of attribute "id" in a tag, in a bounded copy; false when the
// tag has none.
bool idOf(const char* tag, char* out, int size) {
  const char* s = std::strstr(tag, "id=");
  if (!s) return false;
  s += 3;
  const char quote = *s;
  if (quote != '"' && quote != '\'') return false;
  s++;
  int n = 0;
  while (*s && *s != quote) {
    if (n < size - 1) out[n++] = *s;
    s++;
  }
  out[n] = 0;
  return true;
}

// "aabbggrr" in hexadecimal into red, green, blue, alpha in 0..1.
bool kmlColour(const std::string& text, float* rgba) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  const unsigned long v = std::strtoul(text.c_str(), nullptr, 16);
  rgba[0] = (v & 0xff) / 255.0f;
  rgba[1] = ((v >> 8) & 0xff) / 255.0f;
  rgba[2] = ((v >> 16) & 0xff) / 255.0f;
  rgba[3] = ((v >> 24) & 0xff) / 255.0f;
  return true;
}

// What the first pass learns: the polygon rings and the frame's origin.
struct KmlSurvey {
  int rings = 0;
  double origin[3] = {0, 0, 0};
  bool documentOrigin = false;
  bool firstPoint = false;
};

// Follows the tags both passes read alike: whether the next coordinates are
// the document's origin, and whether they lie within a polygon.
bool follow_frame_tag(const KmlInput& in, bool* polygon, bool* originNext) {
  if (in.is("DocumentOrigin")) {
    *originNext = true;
  } else if (in.is("Polygon")) {
    *polygon = true;
  } else if (in.is("/Polygon")) {
    *polygon = false;
  } else {
    return false;
  }
  return true;
}

void survey(KmlInput& in, KmlSurvey* s) {
  bool polygon = false, originNext = false;
  std::string text;
  while (in.nextTag()) {
    if (follow_frame_tag(in, &polygon, &originNext)) continue;
    if (in.is("coordinates")) {
      if (polygon) s->rings++;
      if (!originNext && (!polygon || s->firstPoint || s->documentOrigin)) continue;
      in.text(&text, 4000);
      const std::vector<double> p = tuples(text);
      if (p.empty()) continue;
      if (originNext) {
        if (!s->documentOrigin) std::memcpy(s->origin, p.data(), sizeof s->origin);
        s->documentOrigin = true;
        originNext = false;
      } else {
        s->origin[0] = p[0];
        s->origin[1] = p[1];
        s->firstPoint = true;
      }
    }
  }
}

}  // namespace

void kml_local_point(const double* origin, double longitude, double latitude, double altitude, float* out) {
  // Radii of curvature of the WGS 84 ellipsoid at the origin's latitude.
  const double a = 6378137.0, e2 = 6.69437999014e-3;
  const double phi = origin[1] * kDegree;
  const double w = std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
  const double northSouth = a * (1.0 - e2) / (w * w * w);
  const double eastWest = a / w * std::cos(phi);
  out[0] = static_cast<float>((longitude - origin[0]) * kDegree * eastWest);
  out[1] = static_cast<float>((latitude - origin[1]) * kDegree * northSouth);
  out[2] = static_cast<float>(altitude - origin[2]);
}

int teste_fichier_KML(const char* path) {
  KmlInput in(path);
  if (!in.file) return -1;
  KmlSurvey s;
  survey(in, &s);
  return s.rings;
}

int charge_fichier_KML(const char* path, Groupe* group) {
  KmlSurvey s;
  {
    KmlInput in(path);
    if (!in.file) return -1;
    survey(in, &s);
  }
  if (s.rings < 1) return ioNoFace();
  KmlInput in(path);
  if (!in.file) return -2;
  ioLoadTarget target;
  if (!target.open(group, s.rings)) return -3;
  Groupe* scene = target.scene;

  bool polygon = false, originNext = false, style = false, polyStyle = false, coloured = false;
  _Material pending;
  _Material* current = nullptr;
  std::string text;
  ioFloatStack ring;
  while (in.nextTag()) {
    if (follow_frame_tag(in, &polygon, &originNext)) continue;
    if (in.is("Placemark")) {
      current = nullptr;  // a placemark without styleUrl has no style
    } else if (in.is("coordinates")) {
      if (originNext) {
        originNext = false;  // the origin was taken by the first pass
        continue;
      }
      if (!polygon) continue;
      in.text(&text, std::string::npos);
      const std::vector<double> p = tuples(text);
      int n = static_cast<int>(p.size() / 3);
      ring.count = 0;
      for (int i = 0; i < n; i++) {
        float q[3];
        kml_local_point(s.origin, p[3 * i], p[3 * i + 1], p[3 * i + 2], q);
        if (!ring.push(q, 3)) return target.fail();
      }
      // A ring repeats its first point at its end.
      if (n > 1 && std::memcmp(ring.data, ring.data + 3 * (n - 1), sizeof(float) * 3) == 0) n--;
      if (n > kIoMaxFacePoints) {
        fprintf(stderr, "\n charge_fichier_KML : face of %i points refused (%i at most)", n, kIoMaxFacePoints);
        fflush(stderr);
        io_load_notes.tooLong++;
        continue;
      }
      if (n < 3) continue;
      const int index = scene->addContour(ring.data, n, true);
      if (index >= 0 && current) {
        Contour* c = &scene->contours[index];
        c->material = current;
        c->props.opacity = current->color[3];
        std::memcpy(c->props.color, current->color, sizeof c->props.color);
      }
    } else if (in.is("Style")) {
      std::memset(&pending, 0, sizeof pending);
      style = idOf(in.tag, pending.name, sizeof pending.name);
      coloured = false;
    } else if (in.is("PolyStyle")) {
      polyStyle = true;
    } else if (in.is("/PolyStyle")) {
      polyStyle = false;
    } else if (in.is("color")) {
      if (!style || !polyStyle) continue;
      in.text(&text, 64);
      if (kmlColour(text, pending.color)) coloured = true;
    } else if (in.is("/Style")) {
      if (style && coloured) scene->addMaterial(&pending);
      style = coloured = polyStyle = false;
    } else if (in.is("styleUrl")) {
      in.text(&text, 200);
      current = nullptr;
      if (!text.empty() && text[0] == '#') {
        char name[sizeof pending.name];
        std::snprintf(name, sizeof name, "%s", text.c_str() + 1);
        current = scene->findMaterial(name);
      }
    }
  }
  return target.done();
}

int charge_fichier_KMZ(const char* path, Groupe*) {
  fprintf(stderr, "\n charge_fichier_KMZ : zipped KML is not read (%s)", path ? path : "");
  fflush(stderr);
  return -1;
}
