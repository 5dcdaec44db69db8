#include "io/load_obj.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "io/scene_load.h"
#include "model/geometry.h"
#include "model/scene.h"

namespace {

// ---- Text helpers ----

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

const char* skipBlanks(const char* s) {
  while (*s && isBlank(*s)) s++;
  return s;
}

const char* skipWord(const char* s) {
  while (*s && !isBlank(*s)) s++;
  return s;
}

// The first word of the text, in a bounded copy.
void firstWord(const char* s, char* word, int size) {
  s = skipBlanks(s);
  int n = 0;
  while (s[n] && !isBlank(s[n]) && n < size - 1) {
    word[n] = s[n];
    n++;
  }
  word[n] = 0;
}

// The text without its leading and trailing blanks, as a string.
std::string trimmed(const char* s) {
  s = skipBlanks(s);
  size_t n = std::strlen(s);
  while (n > 0 && isBlank(s[n - 1])) n--;
  return std::string(s, n);
}

// Copies at most size - 1 characters; false when the text was cut.
bool boundedCopy(char* to, int size, const std::string& from) {
  const size_t n = from.size() < static_cast<size_t>(size - 1) ? from.size() : size - 1;
  std::memcpy(to, from.data(), n);
  to[n] = 0;
  return n == from.size();
}

// The numbers at the start of the text, white-space separated; reading stops
// at the first word that does not begin as a number (a trailing comment). A
// word such as "3.1+e2" counts for the number it begins with. Non-finite
// values are kept as they are: callers refuse them.
int leadingNumbers(const char* s, double* values, int capacity) {
  int n = 0;
  for (s = skipBlanks(s); *s; s = skipBlanks(skipWord(s))) {
    const char c = *s;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) break;
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s) break;
    if (n < capacity) values[n] = v;
    n++;
  }
  return n;
}

// A file named in an OBJ or MTL file: relative to the OBJ file's directory,
// unless the name is absolute.
std::string besideFile(const std::string& directory, const std::string& name) {
  return !name.empty() && name[0] == '/' ? name : directory + "/" + name;
}

std::string directoryOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, slash - path);
}

// Opens a file for reading and closes it when done.
class InputFile {
 public:
  explicit InputFile(const char* path) : file(path ? std::fopen(path, "r") : nullptr) {}
  ~InputFile() {
    if (file) std::fclose(file);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  FILE* file;
};

// ---- Statements ----

enum ObjStatement { kObjOther, kObjVertex, kObjTexCoord, kObjNormal, kObjFace, kObjLine, kObjUseMtl, kObjMtlLib };

// What a line states, and where its arguments start. Leading blanks are
// allowed; '#' and '$' start comments.
ObjStatement statementOf(const char* line, const char** args) {
  const char* s = skipBlanks(line);
  *args = s;
  if (*s == 0 || *s == '#' || *s == '$') return kObjOther;
  const char* end = skipWord(s);
  *args = end;
  const size_t n = end - s;
  struct Keyword {
    const char* word;
    ObjStatement statement;
  } keywords[] = {{"v", kObjVertex},      {"vt", kObjTexCoord}, {"vn", kObjNormal},
                  {"f", kObjFace},        {"l", kObjLine},      {"usemtl", kObjUseMtl},
                  {"mtllib", kObjMtlLib}};
  for (const Keyword& k : keywords)
    if (std::strlen(k.word) == n && std::strncmp(s, k.word, n) == 0) return k.statement;
  return kObjOther;
}

// A 1-based index, or a negative one counting back from the `read` items
// read so far, as a position from 0; -1 when it names no item read.
int resolveIndex(long index, int read) {
  long i;
  if (index > 0) i = index - 1;
  else if (index < 0) i = read + index;
  else return -1;
  return (i >= 0 && i < read) ? static_cast<int>(i) : -1;
}

bool finite3(const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void setDefaults(objMaterial* m) {
  std::memset(m, 0, sizeof *m);
  m->Ka[0] = m->Kd[0] = m->Ks[0] = -1;
  m->d = 1.0f;
  m->Ns = 10.0f;
}

// "Ka", "Kd" and "Ks": three numbers, or one for a grey; the "xyz" and
// "spectral" forms are not read.
void readColour(const char* args, float* colour) {
  char word[16];
  firstWord(args, word, sizeof word);
  if (std::strcmp(word, "xyz") == 0 || std::strcmp(word, "spectral") == 0) return;
  double v[3];
  const int n = leadingNumbers(args, v, 3);
  if (n >= 3 && finite3(v)) {
    for (int k = 0; k < 3; k++) colour[k] = static_cast<float>(v[k]);
  } else if (n == 1 && std::isfinite(v[0])) {
    colour[0] = colour[1] = colour[2] = static_cast<float>(v[0]);
  }
}

// The file name of a "map_Kd" statement: the rest of the line, or its last
// word when options ("-s 1 1 1 ...") come first.
std::string textureName(const char* args) {
  std::string name = trimmed(args);
  if (!name.empty() && name[0] == '-') {
    size_t blank = name.find_last_of(" \t");
    name = blank == std::string::npos ? std::string() : name.substr(blank + 1);
  }
  return name;
}

}  // namespace

// ---- Material library ----

objMtlLib* obj_parse_mtllib(const char* path) {
  InputFile in(path);
  if (!in.file) {
    fprintf(stderr, "\n obj_parse_mtllib: cannot open '%s'.", path ? path : "");
    fflush(stderr);
    return nullptr;
  }
  char word[16];
  const char* line;
  int count = 0;
  while ((line = io_read_line(in.file, nullptr))) {
    firstWord(line, word, sizeof word);
    if (std::strcmp(word, "newmtl") == 0) count++;
  }
  if (count < 1) {
    fprintf(stderr, "\n obj_parse_mtllib: empty mtllib file.");
    fflush(stderr);
    return nullptr;
  }
  objMtlLib* library = static_cast<objMtlLib*>(std::malloc(sizeof(objMtlLib)));
  if (!library) {
    fprintf(stderr, "\n obj_parse_mtllib: memory error (mtl_lib).");
    fflush(stderr);
    return nullptr;
  }
  library->materials = static_cast<objMaterial*>(std::malloc(sizeof(objMaterial) * count));
  if (!library->materials) {
    std::free(library);
    fprintf(stderr, "\n obj_parse_mtllib: memory error (mtl_lib objects).");
    fflush(stderr);
    return nullptr;
  }
  library->count = 0;
  std::rewind(in.file);
  objMaterial* m = nullptr;
  while ((line = io_read_line(in.file, nullptr))) {
    const char* s = skipBlanks(line);
    if (!*s) continue;
    firstWord(s, word, sizeof word);
    const char* args = skipWord(s);
    if (std::strcmp(word, "newmtl") == 0) {
      if (library->count >= count) break;
      m = &library->materials[library->count++];
      setDefaults(m);
      boundedCopy(m->name, sizeof m->name, trimmed(args));
      continue;
    }
    if (!m) continue;
    if (std::strcmp(word, "Ka") == 0) {
      readColour(args, m->Ka);
    } else if (std::strcmp(word, "Kd") == 0) {
      readColour(args, m->Kd);
    } else if (std::strcmp(word, "Ks") == 0) {
      readColour(args, m->Ks);
    } else if (std::strcmp(word, "d") == 0) {
      char option[16];
      firstWord(args, option, sizeof option);
      double v;
      if (std::strcmp(option, "-halo") != 0 && leadingNumbers(args, &v, 1) >= 1 && std::isfinite(v))
        m->d = static_cast<float>(v);
    } else if (std::strcmp(word, "Ns") == 0) {
      double v;
      if (leadingNumbers(args, &v, 1) >= 1 && std::isfinite(v)) m->Ns = static_cast<float>(v);
    } else if (std::strcmp(word, "map_Kd") == 0) {
      // A cut name would name another file: a name too long is not kept.
      if (!boundedCopy(m->map_Kd, sizeof m->map_Kd, textureName(args))) {
        m->map_Kd[0] = 0;
        fprintf(stderr, "\n obj_parse_mtllib: texture file name too long (material '%s').", m->name);
        fflush(stderr);
      }
    }
  }
  return library;
}

void obj_free_mtllib(objMtlLib* library) {
  if (!library) return;
  std::free(library->materials);
  std::free(library);
}

objMaterial* obj_find_material(objMtlLib* library, const char* name) {
  if (!library || !name) return nullptr;
  char key[sizeof(objMaterial::name)];
  boundedCopy(key, sizeof key, trimmed(name));
  for (int i = 0; i < library->count; i++)
    if (std::strcmp(library->materials[i].name, key) == 0) return &library->materials[i];
  return nullptr;
}

// ---- OBJ ----

namespace {

// The arrays of one OBJ file, freed when the reading ends.
struct ObjArrays {
  float* vertices = nullptr;  // x, y, z; a vertex that could not be read is NaN
  float* texCoords = nullptr;  // u, v
  float* normals = nullptr;
  int vertexCount = 0, texCount = 0, normalCount = 0;  // read so far
  objMtlLib* library = nullptr;
  ~ObjArrays() {
    std::free(vertices);
    std::free(texCoords);
    std::free(normals);
    obj_free_mtllib(library);
  }
};

// Reads "x y z", "u v" or a normal into the next slot; a line that gives too
// few numbers still takes its slot, so that later indices stay in step.
void readVector(const char* args, float* to, int dimension, int* read, int capacity) {
  if (*read >= capacity) return;
  double v[3];
  const int n = leadingNumbers(args, v, 3);
  float* slot = to + dimension * (*read);
  (*read)++;
  bool ok = n >= dimension;
  // A value a float cannot hold (1e39) is not a coordinate either.
  for (int k = 0; k < dimension && ok; k++) ok = std::isfinite(v[k]) && std::fabs(v[k]) <= FLT_MAX;
  for (int k = 0; k < dimension; k++) slot[k] = ok ? static_cast<float>(v[k]) : NAN;
}

// The vertex, texture and normal indices of one face word (v, v/t, v//n,
// v/t/n); false when the word does not begin with an integer.
bool faceWord(const char* s, long* v, long* t, long* n) {
  char* end = nullptr;
  *v = std::strtol(s, &end, 10);
  *t = *n = 0;
  if (end == s) return false;
  if (*end != '/') return true;
  const char* p = end + 1;
  if (*p != '/') {
    *t = std::strtol(p, &end, 10);
    p = end;
  }
  if (*p == '/') *n = std::strtol(p + 1, &end, 10);
  return true;
}

// Texture files are found beside the OBJ file; names written with Windows
// separators are tried with '/' as well.
std::string texturePath(const std::string& directory, const char* name) {
  std::string path = besideFile(directory, name);
  if (io_readable_file(path.c_str()) || !std::strchr(name, '\\')) return path;
  std::string unix_name = name;
  for (char& c : unix_name)
    if (c == '\\') c = '/';
  return besideFile(directory, unix_name);
}

// Turns a face over: its plane's normal flips and its ring runs backwards,
// the closing repeat and the texture pairs following.
void turnOver(Contour* face) {
  const int n = face->count - 1;
  for (int i = 0, j = n - 1; i < j; i++, j--) {
    for (int k = 0; k < 3; k++) std::swap(face->points[3 * i + k], face->points[3 * j + k]);
    if (face->uv)
      for (int k = 0; k < 2; k++) std::swap(face->uv[2 * i + k], face->uv[2 * j + k]);
  }
  std::memcpy(face->points + 3 * n, face->points, sizeof(float) * 3);
  for (int k = 0; k < 4; k++) face->plane[k] = -face->plane[k];
}

class ObjReader {
 public:
  ObjReader(const char* path, ioLoadTarget* target, ObjArrays* arrays)
      : directory_(directoryOf(path)), target_(target), a_(arrays) {}

  int edgeRoom = 0;
  int badFaces = 0;

  void face(const char* args);
  void line(const char* args);
  void useMaterial(const char* args) { material_ = obj_find_material(a_->library, args); }
  void library(const char* args);

 private:
  std::string directory_;
  ioLoadTarget* target_;
  ObjArrays* a_;
  objMaterial* material_ = nullptr;
  ioFloatStack points_, uv_;
};

void ObjReader::face(const char* args) {
  points_.count = uv_.count = 0;
  bool allTextured = true;
  int normal = -1;
  int n = 0;
  for (const char* s = skipBlanks(args); *s; s = skipBlanks(skipWord(s))) {
    long v, t, nn;
    if (!faceWord(s, &v, &t, &nn)) continue;  // not a vertex reference
    const int vi = resolveIndex(v, a_->vertexCount);
    if (vi < 0) {
      badFaces++;
      io_load_notes.badIndex++;
      return;
    }
    if (std::isnan(a_->vertices[3 * vi])) {
      badFaces++;
      io_load_notes.notNumbers++;
      return;
    }
    if (n == 0 && nn != 0) normal = resolveIndex(nn, a_->normalCount);
    const int ti = resolveIndex(t, a_->texCount);
    if (ti < 0 || std::isnan(a_->texCoords[2 * ti])) allTextured = false;
    n++;
    if (n > kIoMaxFacePoints) continue;
    if (!points_.push(a_->vertices + 3 * vi, 3)) return;
    const float none[2] = {0, 0};
    if (!uv_.push(ti >= 0 ? a_->texCoords + 2 * ti : none, 2)) return;
  }
  if (n > kIoMaxFacePoints) {
    fprintf(stderr, "\n charge_fichier_OBJ : face of %i points refused (%i at most)", n, kIoMaxFacePoints);
    fflush(stderr);
    io_load_notes.tooLong++;
    return;
  }
  Groupe* scene = target_->scene;
  int index = -1;
  if (n >= 3 && material_ && std::strlen(material_->map_Kd) >= 3 && allTextured)
    index = scene->addImage(texturePath(directory_, material_->map_Kd).c_str(), points_.data, uv_.data, n);
  else if (n >= 3)
    index = scene->addContour(points_.data, n, true);
  if (index < 0) {
    // Fewer than three distinct points, or all of them on one line: no face.
    io_load_notes.noArea++;
    return;
  }
  Contour* c = &scene->contours[index];
  if (material_) {
    if (material_->Kd[0] >= 0)
      for (int k = 0; k < 3; k++) c->props.color[k] = material_->Kd[k];
    c->props.opacity = material_->d < 0 ? 0.0f : (material_->d > 1 ? 1.0f : material_->d);
  }
  // The file's normal tells which side the face looks to; the plane is kept
  // through the face's own points.
  if (normal >= 0) {
    const float* vn = a_->normals + 3 * normal;
    if (!std::isnan(vn[0]) && c->plane[0] * vn[0] + c->plane[1] * vn[1] + c->plane[2] * vn[2] < 0) turnOver(c);
  }
}

void ObjReader::line(const char* args) {
  int ends[2];
  int n = 0;
  for (const char* s = skipBlanks(args); *s; s = skipBlanks(skipWord(s))) {
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s) continue;
    if (n < 2) ends[n] = resolveIndex(v, a_->vertexCount);
    n++;
  }
  if (n != 2 || edgeRoom < 1) return;
  if (ends[0] < 0 || ends[1] < 0) {
    io_load_notes.badEdges++;
    return;
  }
  const float* p = a_->vertices + 3 * ends[0];
  const float* q = a_->vertices + 3 * ends[1];
  if (std::isnan(p[0]) || std::isnan(q[0])) return;
  Groupe* scene = target_->scene;
  float* to = scene->edges + 6LL * scene->nbEdges;
  std::memcpy(to, p, sizeof(float) * 3);
  std::memcpy(to + 3, q, sizeof(float) * 3);
  scene->nbEdges++;
  edgeRoom--;
}

void ObjReader::library(const char* args) {
  std::string name = trimmed(args);
  std::string path = besideFile(directory_, name);
  // "mtllib a.mtl b.mtl" names several libraries; the first one is read.
  if (!io_readable_file(path.c_str()) && name.find_first_of(" \t") != std::string::npos)
    path = besideFile(directory_, name.substr(0, name.find_first_of(" \t")));
  // The current material lives in the old library.
  material_ = nullptr;
  obj_free_mtllib(a_->library);
  a_->library = obj_parse_mtllib(path.c_str());
}

float* allocFloats(int count, int dimension, const char* what) {
  float* p = static_cast<float*>(std::malloc(sizeof(float) * dimension * (count > 0 ? count : 1)));
  if (!p) {
    fprintf(stderr, "\n charge_fichier_OBJ : memory allocation error (%s).", what);
    fflush(stderr);
  }
  return p;
}

}  // namespace

int charge_fichier_OBJ(const char* path, Groupe* group) {
  InputFile in(path);
  if (!in.file) return -1;
  const char* text;
  const char* args;
  long long faces = 0, lines = 0;
  int vertices = 0, texCoords = 0, normals = 0;
  while ((text = io_read_line(in.file, nullptr))) {
    switch (statementOf(text, &args)) {
      case kObjFace: faces++; break;
      case kObjLine: lines++; break;
      case kObjVertex: vertices++; break;
      case kObjTexCoord: texCoords++; break;
      case kObjNormal: normals++; break;
      default: break;
    }
  }
  if (faces < 1) return ioNoFace();
  ObjArrays a;
  if (!(a.vertices = allocFloats(vertices, 3, "vertices"))) return -1;
  if (!(a.texCoords = allocFloats(texCoords, 2, "tex coords"))) return -1;
  if (!(a.normals = allocFloats(normals, 3, "normal coords"))) return -1;
  ioLoadTarget target;
  if (!target.open(group, faces)) return -1;
  ObjReader reader(path, &target, &a);
  if (lines > 0) {
    Groupe* scene = target.scene;
    float* grown = static_cast<float*>(
        std::realloc(scene->edges, sizeof(float) * 6 * (static_cast<size_t>(scene->nbEdges) + lines)));
    if (!grown) {
      fprintf(stderr, "\n charge_fichier_OBJ : memory allocation error (edges).");
      fflush(stderr);
      return target.fail();
    }
    scene->edges = grown;
    reader.edgeRoom = static_cast<int>(lines);
  }
  std::rewind(in.file);
  while ((text = io_read_line(in.file, nullptr))) {
    switch (statementOf(text, &args)) {
      case kObjVertex: readVector(args, a.vertices, 3, &a.vertexCount, vertices); break;
      case kObjTexCoord: readVector(args, a.texCoords, 2, &a.texCount, texCoords); break;
      case kObjNormal: readVector(args, a.normals, 3, &a.normalCount, normals); break;
      case kObjFace: reader.face(args); break;
      case kObjLine: reader.line(args); break;
      case kObjUseMtl: reader.useMaterial(args); break;
      case kObjMtlLib: reader.library(args); break;
      case kObjOther: break;
    }
  }
  if (reader.badFaces > 0) {
    fprintf(stderr, "\n charge_fichier_OBJ : %i faces refer to vertices that do not exist and were skipped",
            reader.badFaces);
    fflush(stderr);
  }
  // Lines alone are no scene: without a face there is nothing to analyse.
  return target.done();
}
