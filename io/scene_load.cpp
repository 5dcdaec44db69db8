/*
 * Loads a model file into a new or an existing scene. groupeLoad reads the first token,
 * groupeFileFormat chooses a format from it and the extension, and readFormat calls the reader,
 * which takes the path and answers with a slot in Groupes. The other functions are tools for
 * readers: text reading, a growing float stack, and ioLoadTarget, which opens the scene and ends
 * with done() or, to undo the additions, fail(). The line buffers and io_load_notes are shared by
 * all loads, so loads must not overlap.
 */
#include "io/scene_load.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/bsp.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"

char io_char_buf[kIoCharBufSize];
ioLoadNotes io_load_notes;

namespace {

// Ignores case; a null string equals nothing, not even another null.
bool same(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// Lines longer than io_char_buf are gathered here.
char* longLine = nullptr;
size_t longLineCapacity = 0;

// Doubles until `needed` fits. When memory fails, the old buffer and its text remain. The buffer
// is kept for later long lines.
bool growLongLine(size_t needed) {
  if (needed <= longLineCapacity) return true;
  size_t capacity = longLineCapacity ? longLineCapacity : 2 * kIoCharBufSize;
  while (capacity < needed) capacity *= 2;
  char* grown = static_cast<char*>(std::realloc(longLine, capacity));
  if (!grown) return false;
  longLine = grown;
  longLineCapacity = capacity;
  return true;
}

}  // namespace

// ---- Text helpers ----

const char* io_read_line(FILE* file, int* length) {
  // The result points into a shared buffer and holds only until the next call. Null means the end
  // of the file or a read error; an empty line gives an empty string.
  if (length) *length = 0;
  if (!file || !std::fgets(io_char_buf, kIoCharBufSize, file)) return nullptr;
  size_t n = std::strlen(io_char_buf);
  char* line = io_char_buf;
  // A full buffer without a line end means that the line goes on, or that the file ends exactly
  // here; in the second case the next fgets reads nothing and the line stands as it is.
  if (n == kIoCharBufSize - 1 && io_char_buf[n - 1] != '\n') {
    // The line goes on: gather all of it.
    if (!growLongLine(2 * n)) {
      // Without memory the rest of the line is read and dropped, so that it
      // is never taken for a line of its own.
      int c;
      while ((c = std::fgetc(file)) != EOF && c != '\n') {
      }
    } else {
      // n + 1 takes the closing zero along, so the text is ended even if nothing more can be read.
      std::memcpy(longLine, io_char_buf, n + 1);
      for (;;) {
        if (!growLongLine(n + kIoCharBufSize)) break;
        if (!std::fgets(longLine + n, kIoCharBufSize, file)) break;
        const size_t more = std::strlen(longLine + n);
        n += more;
        // A piece that starts with a zero byte measures 0; stopping there keeps the loop from
        // going on without progress.
        if (more == 0 || longLine[n - 1] == '\n') break;
      }
      // Growing may have moved the buffer: the line is taken once complete.
      line = longLine;
    }
  }
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
  if (length) *length = static_cast<int>(n);
  return line;
}

// Returns the full length of the token, not the length kept, so a caller can tell that it was cut:
// with a size of 64, a token of 100 characters keeps 63 and returns 100. 0 means that no token was
// left. The blank after the token is consumed.
int io_read_token(FILE* file, char* buffer, int size) {
  if (!file || !buffer || size < 1) return 0;
  buffer[0] = 0;
  int c;
  do {
    c = getc_unlocked(file);
  } while (c != EOF && (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v'));
  int n = 0, kept = 0;
  while (c != EOF && !(c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v')) {
    if (kept < size - 1) buffer[kept++] = static_cast<char>(c);
    n++;
    c = getc_unlocked(file);
  }
  buffer[kept] = 0;
  return n;
}

// Only regular files count: a folder may pass access() too, but holds no data to read.
bool io_readable_file(const char* path) {
  if (!path || !*path) return false;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return access(path, R_OK) == 0;
}

// Never null, so callers can compare the result directly. A name that is all extension counts as
// having none.
const char* io_path_extension(const char* path) {
  if (!path) return "";
  const char* name = daz_filename_name(path);
  const char* ext = daz_filename_ext(name);
  return ext && ext != name ? ext : "";
}

// Limits a count declared in a file to one item per four bytes plus 16, so that a false count
// cannot size the memory: 1000000 items declared in a file of 1000 bytes become 266. A negative
// count becomes 0.
long long io_plausible_count(long long declared, long long bytes) {
  const long long most = bytes / 4 + 16;
  if (declared < 0) return 0;
  return declared < most ? declared : most;
}

// 0 for anything but a regular file, such as a pipe, whose size is not known beforehand.
long long io_file_size(FILE* file) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size;
}

ioFloatStack::~ioFloatStack() { std::free(data); }

// `n` and the capacity are in floats, not points. The first allocation holds 1024 points, and the
// values already there survive a failure.
bool ioFloatStack::reserve(long long n) {
  if (n <= capacity) return true;
  long long grown = capacity ? capacity : 3 * 1024;
  while (grown < n) grown *= 2;
  float* d = static_cast<float*>(std::realloc(data, sizeof(float) * grown));
  if (!d) return false;
  data = d;
  capacity = grown;
  return true;
}

// Growing may move the data, so pointers into it do not outlast a push, and `values` must not
// point into this same stack.
bool ioFloatStack::push(const float* values, int n) {
  if (!reserve(count + n)) return false;
  std::memcpy(data + count, values, sizeof(float) * n);
  count += n;
  return true;
}

// ---- Load target ----

bool ioLoadTarget::open(Groupe* group, long long faces) {
  // The limits keep the count positive and within an int for the cast below.
  if (faces < 1) faces = 1;
  if (faces > 100000000) faces = 100000000;
  made_ = group == nullptr;
  // The state is noted before groupeNew makes room, since fail() takes the scene back to exactly
  // these values.
  if (group) {
    firstFace = group->nbContours;
    firstEdge_ = group->nbEdges;
    textured_ = group->textured;
    hadTree_ = group->bsp != nullptr;
  }
  scene = groupeNew(group, static_cast<int>(faces));
  return scene != nullptr;
}

// Returns -1 so that a reader can end with it directly.
int ioNoFace() {
  io_load_notes.noFace = true;
  fprintf(stderr, "\n groupeLoad : no face could be read");
  fflush(stderr);
  return -1;
}

bool ioFinitePoint(const float* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// `n` is in points, not floats; no points at all pass.
bool ioFinitePoints(const float* points, long long n) {
  for (long long i = 0; i < n; i++)
    if (!ioFinitePoint(points + 3 * i)) return false;
  return true;
}

// Success means at least one face was added. A file that gave only edges counts as a failure, and
// its edges are taken out again.
int ioLoadTarget::done() {
  if (!scene) return -1;
  if (scene->nbContours == firstFace) {
    fail();
    return ioNoFace();
  }
  return scene->slot;
}

int ioLoadTarget::fail() {
  if (!scene) return -1;
  // A scene made for this load goes as a whole; one that was there before loses only what was
  // added.
  if (made_) {
    delete scene;
  } else {
    // The added contours are cleared while the count still reaches them, and the count is lowered
    // afterwards.
    for (int i = firstFace; i < scene->nbContours; i++) contourClear(&scene->contours[i]);
    if (scene->nbContours > firstFace) scene->nbContours = firstFace;
    if (scene->nbEdges > firstEdge_) scene->nbEdges = firstEdge_;
    scene->textured = textured_;
    // Must follow the lowered counts, or the box would still take in the faces removed.
    scene->updateBox();
    // Making room may have dropped the scene's tree: it is given back.
    if (hadTree_ && !scene->bsp && scene->nbContours > 0) bspTreeCreate(scene);
  }
  // A later done() or fail() then finds no scene and just returns -1.
  scene = nullptr;
  return -1;
}

// ---- Dispatch ----

groupeFormat groupeFileFormat(const char* token, const char* ext) {
  if (!token) token = "";
  if (!ext) ext = "";
  // The order decides when several tests match: a file named a.raw that starts with #VRML is read
  // as VRML, because its token is tested before that extension. The urban model needs both its
  // extension and its token.
  if (same(ext, "urb") && same(token, "reriv-section")) return kFormatURB;
  if (same(ext, "bib")) return kFormatBIB;
  if (same(token, "#VRML")) return kFormatVRML;
  if (same(ext, "3ds")) return kFormat3DS;
  if (same(token, "BQ-bbx-section")) return kFormatBBX;
  if (same(token, "terrain-points")) return kFormatTerrain;
  if (same(token, "geodimeter-section")) return kFormatGeodimeter;
  if (same(ext, "raw")) return kFormatRAW;
  if (same(ext, "xyz")) return kFormatXYZ;
  if (same(ext, "dxf")) return kFormatDXF;
  if (same(ext, "obj")) return kFormatOBJ;
  if (same(ext, "kml")) return kFormatKML;
  if (same(ext, "kmz")) return kFormatKMZ;
  return kFormatUnknown;
}

namespace {

// Only the urban model reader takes `split`. Each format has its case and there is no default, so
// a compiler can warn when a new format is left out.
int readFormat(groupeFormat format, const char* path, Groupe* group, bool split) {
  switch (format) {
    case kFormatURB:
      return charge_fichier_URB(path, group, split);
    case kFormatBIB:
      return charge_fichier_BIB(path, group);
    case kFormatVRML:
      return charge_fichier_VRML(path, group);
    case kFormat3DS:
      return charge_fichier_3DS(path, group);
    case kFormatBBX:
      return charge_fichier_BBX(path, group);
    case kFormatTerrain:
      return charge_fichier_terrain(path, group);
    case kFormatGeodimeter:
      return charge_fichier_geodimeter(path, group);
    case kFormatRAW:
      return charge_fichier_RAW_2(path, group);
    case kFormatXYZ:
      return charge_fichier_XYZ(path, group);
    case kFormatDXF:
      return charge_fichier_DXF(path, group);
    case kFormatOBJ:
      return charge_fichier_OBJ(path, group);
    case kFormatKML:
      return charge_fichier_KML(path, group);
    case kFormatKMZ:
      return charge_fichier_KMZ(path, group);
    case kFormatUnknown:
      break;
  }
  return -1;
}

void unknownFormat() {
  fprintf(stderr, "\n groupeLoad : error unknown file format.");
  fflush(stderr);
}

}  // namespace

Groupe* groupeLoad(const char* path, Groupe* group, bool buildBsp, bool split) {
  // Reset before anything can fail, so that the notes speak of this load alone.
  io_load_notes = ioLoadNotes();
  FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) {
    fprintf(stderr, "\n groupeLoad: error open/read file '%s'.", path ? path : "");
    fflush(stderr);
    return nullptr;
  }
  // Only the start of a long first token (a binary file's) is kept: no
  // format's token is that long.
  char token[64];
  io_read_token(file, token, sizeof token);
  // Closed before reading: the readers are given the path, not this stream.
  std::fclose(file);
  const groupeFormat format = groupeFileFormat(token, io_path_extension(path));
  if (format == kFormatUnknown) {
    unknownFormat();
    return nullptr;
  }
  const int slot = readFormat(format, path, group, split);
  // The slot is checked before use, as it indexes Groupes. A reader that failed gives the same
  // message as an unknown format; io_load_notes may tell more, such as noFace.
  if (slot < 0 || !Groupes || slot >= MaxNbGroupes || !Groupes[slot]) {
    unknownFormat();
    return nullptr;
  }
  Groupe* scene = Groupes[slot];
  // A file appended to a scene adds faces to it: the scene keeps its own
  // file. Named after the appended file, it was saved there, its workspace
  // named that file alone, and its results took that file's name.
  if (!group || !scene->file || !scene->file[0]) scene->filename(path);
  // Built last, once all the faces are in the scene.
  if (buildBsp) bspTreeCreate(scene);
  // An existing scene now differs from its own file; a scene just loaded is not marked here.
  if (group) scene->modified = 1;
  return scene;
}
