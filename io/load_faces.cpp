/*
 * Loads four plain-text face formats by reading each file twice. The first pass counts faces, so
 * that a file without one ends in ioNoFace before a scene is opened, and so that ioLoadTarget is
 * opened with a face count. After a rewind, the second pass collects coordinates in float stacks
 * and hands complete faces to addFace, which puts them in the target's scene. Once the target is
 * open, a reader leaves only through fail() or done(). Faces refused for their length, indices or
 * coordinates are tallied in the shared io_load_notes.
 */
#include "io/load_faces.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "io/scene_load.h"
#include "model/scene.h"
#include "toolkit/daz_parse.h"

namespace {

// Opens a file for one of the readers below and closes it when done.
class ReaderFile {
 public:
  // A null path ends like a failed open, so callers test only `file`. The destructor closes it on
  // every early return.
  explicit ReaderFile(const char* path) : file(path ? std::fopen(path, "r") : nullptr) {}
  ~ReaderFile() {
    if (file) std::fclose(file);
  }
  ReaderFile(const ReaderFile&) = delete;
  ReaderFile& operator=(const ReaderFile&) = delete;
  FILE* file;
};

// fscanf skips white space, line ends included, so the numbers of a face or point may spread over
// several lines.
bool readInt(FILE* file, int* value) { return std::fscanf(file, "%d", value) == 1; }

bool readPoint(FILE* file, float* p) { return std::fscanf(file, "%f %f %f", &p[0], &p[1], &p[2]) == 3; }

// The numbers of a line, only when the line holds nothing else; -1 otherwise.
int lineNumbers(const char* line, int length, ioFloatStack* values) {
  // Without a buffer the parser only counts, so a line can be tested before memory is taken for
  // it.
  const int n = daz_parse_float_buf(line, length, nullptr, 0, true, ' ');
  if (n <= 0 || !values) return n;
  if (!values->reserve(n)) return -1;
  daz_parse_float_buf(line, length, values->data, n, true, ' ');
  // The parser writes straight into data, bypassing push, so count is set by hand. It counts
  // floats, not points.
  values->count = n;
  return n;
}

void tooLong(const char* reader, int points) {
  fprintf(stderr, "\n %s : face of %i points refused (%i at most)", reader, points, kIoMaxFacePoints);
  fflush(stderr);
  io_load_notes.tooLong++;
}

// Adds a face whose coordinates are all numbers; one that holds a coordinate
// that is not is left out and counted.
void addFace(Groupe* scene, const char* reader, const float* points, int n, bool validate) {
  if (!ioFinitePoints(points, n)) {
    fprintf(stderr, "\n %s : face of coordinates that are not numbers left out", reader);
    fflush(stderr);
    io_load_notes.notNumbers++;
    return;
  }
  scene->addContour(points, n, validate);
}

}  // namespace

// ".bib": blocks "GEN np nf", np points, then nf faces (k i1 ... ik), the
// indices counted from 1 within the block.
int charge_fichier_BIB(const char* path, Groupe* group) {
  ReaderFile in(path);
  if (!in.file) return -1;
  const long long bytes = io_file_size(in.file);
  char token[64];
  long long total = 0;
  while (io_read_token(in.file, token, sizeof token) > 0) {
    if (strncasecmp(token, "GEN", 3) != 0) continue;
    if (io_read_token(in.file, token, sizeof token) <= 0) break;  // np
    if (io_read_token(in.file, token, sizeof token) <= 0) break;  // nf
    // Sums the face counts the blocks declare, including faces later skipped. A word that is not a
    // number adds 0 here but fails the load in the second pass.
    total += io_plausible_count(std::strtoll(token, nullptr, 10), bytes);
  }
  total = io_plausible_count(total, bytes);
  if (total < 1) return ioNoFace();
  ioLoadTarget target;
  if (!target.open(group, total)) return -1;
  std::rewind(in.file);
  ioFloatStack points, face;
  while (io_read_token(in.file, token, sizeof token) > 0) {
    if (strncasecmp(token, "GEN", 3) != 0) continue;
    int np, nf;
    if (!readInt(in.file, &np) || !readInt(in.file, &nf) || np < 0 || nf < 0) return target.fail();
    // Indices restart with each block, so the previous block's points are dropped. Points are
    // pushed as they are read: an np larger than the file holds fails at the first missing point
    // instead of reserving memory for it.
    points.count = 0;
    for (int i = 0; i < np; i++) {
      float p[3];
      if (!readPoint(in.file, p) || !points.push(p, 3)) return target.fail();
    }
    for (int f = 0; f < nf; f++) {
      int k;
      if (!readInt(in.file, &k)) return target.fail();
      if (k < 3) continue;  // no indices follow
      if (k > kIoMaxFacePoints) {
        tooLong("charge_fichier_BIB", k);
        return target.fail();
      }
      face.count = 0;
      // A bad index only marks the face. Its remaining indices must still be read, or the next
      // readInt would take one of them for the next face's k.
      bool inside = true;
      for (int i = 0; i < k; i++) {
        int index;
        if (!readInt(in.file, &index)) return target.fail();
        if (index < 1 || index > np) {
          inside = false;
          continue;
        }
        // Index 1 is at float 0 and index 3 at float 6.
        if (!face.push(points.data + 3LL * (index - 1), 3)) return target.fail();
      }
      if (!inside) {
        fprintf(stderr, "\n charge_fichier_BIB : face refers to a point outside its block");
        fflush(stderr);
        io_load_notes.badIndex++;
        continue;
      }
      addFace(target.scene, "charge_fichier_BIB", face.data, k, true);
    }
  }
  return target.done();
}

// "BQ-bbx-section": faces "UFACE n" followed by n points, taken as they are.
int charge_fichier_BBX(const char* path, Groupe* group) {
  ReaderFile in(path);
  if (!in.file) return -1;
  char token[64];
  int total = 0;
  while (io_read_token(in.file, token, sizeof token) > 0)
    if (strcasecmp(token, "UFACE") == 0) total++;
  printf("\n BBX nbfaces %i", total);
  fflush(stdout);
  if (total < 1) return ioNoFace();
  ioLoadTarget target;
  if (!target.open(group, total)) return -1;
  std::rewind(in.file);
  ioFloatStack face;
  while (io_read_token(in.file, token, sizeof token) > 0) {
    if (strcasecmp(token, "UFACE") != 0) continue;
    int n;
    if (!readInt(in.file, &n) || n < 0) return target.fail();
    face.count = 0;
    for (int i = 0; i < n; i++) {
      float p[3];
      if (!readPoint(in.file, p)) return target.fail();
      // The points of a face too long to keep are read and dropped.
      if (n <= kIoMaxFacePoints && !face.push(p, 3)) return target.fail();
    }
    // All n points have been consumed by now, so the search for the next UFACE resumes after this
    // face.
    if (n > kIoMaxFacePoints) {
      tooLong("charge_fichier_BBX", n);
      continue;
    }
    addFace(target.scene, "charge_fichier_BBX", face.data, n, false);
  }
  return target.done();
}

// ".raw": one face per line of at least 9 numbers (x y z x y z ...).
int charge_fichier_RAW_2(const char* path, Groupe* group) {
  ReaderFile in(path);
  if (!in.file) return -1;
  const char* line;
  int length;
  int faces = 0;
  while ((line = io_read_line(in.file, &length)))
    if (lineNumbers(line, length, nullptr) >= 9) faces++;
  if (faces < 1) return ioNoFace();
  ioLoadTarget target;
  if (!target.open(group, faces)) return -1;
  std::rewind(in.file);
  ioFloatStack values;
  while ((line = io_read_line(in.file, &length))) {
    if (lineNumbers(line, length, nullptr) < 9) continue;
    if (lineNumbers(line, length, &values) < 9) return target.fail();
    // Numbers left over after the last full triple are ignored: 11 numbers give 3 points.
    const int n = static_cast<int>(values.count / 3);
    if (n > kIoMaxFacePoints) {
      tooLong("charge_fichier_RAW_2", n);
      continue;
    }
    addFace(target.scene, "charge_fichier_RAW_2", values.data, n, true);
  }
  return target.done();
}

// ".xyz": lines "flag x y z"; a flag of 0 starts a new face.
int charge_fichier_XYZ(const char* path, Groupe* group) {
  ReaderFile in(path);
  if (!in.file) return -1;
  const char* line;
  int length;
  float v[4];
  int starts = 0;
  while ((line = io_read_line(in.file, &length))) {
    if (daz_parse_float_buf(line, length, v, 4, true, ' ') == 4 && v[0] == 0) starts++;
  }
  if (starts < 1) return ioNoFace();
  ioLoadTarget target;
  if (!target.open(group, starts)) return -1;
  std::rewind(in.file);
  ioFloatStack face;
  bool overflow = false;
  // Ends the pending face and empties the stack for the next one. After an overflow the whole face
  // is refused, not cut to the points kept.
  auto close = [&]() {
    const int n = static_cast<int>(face.count / 3);
    if (overflow)
      tooLong("charge_fichier_XYZ", n);
    else if (n > 2)
      addFace(target.scene, "charge_fichier_XYZ", face.data, n, true);
    face.count = 0;
    overflow = false;
  };
  while ((line = io_read_line(in.file, &length))) {
    // The same test as in the first pass, so headers and other lines without four numbers are
    // ignored by both.
    if (daz_parse_float_buf(line, length, v, 4, true, ' ') != 4) continue;
    // More than 6 floats means at least three points.
    if (v[0] == 0 && face.count > 6) close();
    // Stops the stack growing at the limit; later points are dropped until a flag of 0 closes the
    // face.
    if (face.count >= 3LL * kIoMaxFacePoints) {
      overflow = true;
      continue;
    }
    // v[0] is the flag, so the coordinates start at v + 1.
    if (!face.push(v + 1, 3)) return target.fail();
  }
  // No flag follows the last face, so it is closed here.
  if (face.count > 6) close();
  return target.done();
}
