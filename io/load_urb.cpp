/*
 * Loads an urban-model text file into a scene, in two passes over one open file. The first pass
 * adds up the declared faces so that the load target can be opened with a size; the second hands
 * the block after a known keyword to its own method. POINTS fills a list that FACES and EDGES
 * index into, so it has to come before them. Textures and properties then look up faces already
 * added, by position or by counter. Tokens that match no keyword are passed over, and a block
 * method that returns false makes the whole load fail.
 */
#include "io/load_urb.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "io/scene_load.h"
#include "model/bsp.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"

namespace {

// Compares the whole token and ignores case: "faces" matches "FACES", while "FACES-PROPS" does
// not, so the order of the tests in read does not matter.
bool is(const char* token, const char* keyword) { return strcasecmp(token, keyword) == 0; }

// The reading of one urban-model file.
class UrbReader {
 public:
  UrbReader(const char* path, FILE* file, bool split) : path_(path), file_(file), split_(split) {}

  int read(Groupe* group);

 private:
  bool countFaces(long long* total);
  bool readPoints();
  bool readFaces();
  bool readEdges();
  bool readImage();
  bool readFacesTextures();
  bool readFacesProps();
  // Leading white space, line ends included, is skipped by the conversion, so a block's numbers
  // may be spread over lines freely.
  bool readInt(int* value) { return std::fscanf(file_, "%d", value) == 1; }
  bool readFloats(float* values, long long n);
  void skipLine();
  // The faces of this file whose counter is `id`, through an index sorted by
  // counter (rebuilt when faces were added since).
  void facesWithId(int id, size_t* first, size_t* last);

  const char* path_;
  // Borrowed: charge_fichier_URB opens and closes it, and the methods share its read position.
  FILE* file_;
  bool split_;
  // File size, set at the start of read; the declared counts are held against it through
  // io_plausible_count.
  long long bytes_ = 0;
  ioLoadTarget target_;
  ioFloatStack points_;  // x, y, z of the current POINTS list
  // Tells a missing POINTS block from an empty one: after "POINTS 0" faces are still read, but
  // their indices all fall outside the list.
  bool havePoints_ = false;
  ioFloatStack stage_;   // a face's points (and texture pairs) before adding it
  std::vector<std::pair<int, int>> byId_;  // (counter, face), sorted
  // Value of nbContours when byId_ was last built; -1 matches no count, which forces the first
  // build.
  int indexedFaces_ = -1;
};

bool UrbReader::readFloats(float* values, long long n) {
  for (long long i = 0; i < n; i++)
    if (std::fscanf(file_, "%f", &values[i]) != 1) return false;
  return true;
}

void UrbReader::skipLine() {
  int c;
  while ((c = std::fgetc(file_)) != EOF && c != '\n') {
  }
}

bool UrbReader::countFaces(long long* total) {
  char token[64];
  *total = 0;
  // Walks through the whole file token by token, so coordinates and indices pass through here too
  // and simply match no keyword.
  while (io_read_token(file_, token, sizeof token) > 0) {
    if (is(token, "FACES")) {
      if (io_read_token(file_, token, sizeof token) > 0) {
        // A token that is not a number converts to 0 and adds nothing.
        const long long n = std::strtoll(token, nullptr, 10);
        if (n > 0) *total += io_plausible_count(n, bytes_);
      }
    } else if (is(token, "IMAGE")) {
      *total += 1;
    }
  }
  *total = io_plausible_count(*total, bytes_);
  return *total >= 1;
}

bool UrbReader::readPoints() {
  int n;
  if (!readInt(&n) || n < 0 || n > io_plausible_count(n, bytes_)) return false;
  // The list replaces any earlier one; it grows as points are read, so that
  // a damaged count cannot reserve more than the file holds.
  points_.count = 0;
  havePoints_ = true;
  for (int i = 0; i < n; i++) {
    int id;
    float p[3];
    // The id is read to keep the position in the file but is not stored: faces and edges refer to
    // points by their place in the list, counted from 0.
    if (std::fscanf(file_, "%i %f %f %f", &id, &p[0], &p[1], &p[2]) != 4) return false;
    if (!points_.reserve(points_.count + 3)) {
      fprintf(stderr, "\n charge_fichier_URB : Unable to allocate URB points stack");
      fflush(stderr);
      return false;
    }
    std::memcpy(points_.data + points_.count, p, sizeof p);
    points_.count += 3;
  }
  return true;
}

bool UrbReader::readFaces() {
  if (!havePoints_) {
    fprintf(stderr,
            "\n charge_fichier_URB : Keyword 'POINTS' not found in the .urb file :\n%s\n"
            "File contents may be corrupted.",
            path_);
    fflush(stderr);
    return false;
  }
  int m;
  if (!readInt(&m) || m < 0) return false;
  const long long npoints = points_.count / 3;
  Groupe* scene = target_.scene;
  for (int f = 0; f < m; f++) {
    int id, k;
    if (!readInt(&id) || !readInt(&k) || k < 0) return false;
    // An overlong face ends the load, unlike a bad index or coordinate below, which costs that one
    // face.
    if (k > kIoMaxFacePoints) {
      fprintf(stderr, "\n charge_fichier_URB : face %i has %i points (%i at most)", id, k,
              kIoMaxFacePoints);
      fflush(stderr);
      return false;
    }
    if (!stage_.reserve(3LL * k)) return false;
    bool inside = true;
    for (int i = 0; i < k; i++) {
      int index;
      if (!readInt(&index)) return false;
      if (index < 0 || index >= npoints) {
        // The remaining indices are still read so that the next face starts at the right number.
        // With 5 points, a face "4 0 1 9 3" fails on 9, yet 3 is consumed before the face is
        // dropped. The gap left in stage_ does no harm, since the face is skipped before its
        // points are used.
        inside = false;
        continue;
      }
      std::memcpy(stage_.data + 3 * i, points_.data + 3LL * index, sizeof(float) * 3);
    }
    if (!inside) {
      fprintf(stderr, "\n charge_fichier_URB : face %i refers to a point outside the list", id);
      fflush(stderr);
      io_load_notes.badIndex++;
      continue;
    }
    if (!ioFinitePoints(stage_.data, k)) {
      fprintf(stderr, "\n charge_fichier_URB : face %i has coordinates that are not numbers", id);
      fflush(stderr);
      io_load_notes.notNumbers++;
      continue;
    }
    if (split_) {
      scene->deconcaviseAddContour(stage_.data, k, id);
    } else {
      const int index = scene->addContour(stage_.data, k, true);
      // The file's id becomes the face's counter, which is what facesWithId searches when
      // FACES-PROPS refers to the face.
      if (index >= 0) scene->contours[index].counter = id;
    }
  }
  return true;
}

bool UrbReader::readEdges() {
  if (!havePoints_) {
    fprintf(stderr,
            "\n charge_fichier_URB : Keyword 'POINTS' not found in the .urb file :\n%s\n"
            "        \t\t\t\tFile contents may be corrupted.",
            path_);
    fflush(stderr);
    return false;
  }
  int m;
  if (!readInt(&m) || m < 0 || m > io_plausible_count(m, bytes_)) return false;
  Groupe* scene = target_.scene;
  // Room for all m edges, six floats apiece, is made in one step. The extra one keeps the size
  // above zero when there are no edges at all, where realloc could return null and look like a
  // failure.
  float* grown = static_cast<float*>(
      std::realloc(scene->edges, sizeof(float) * 6 * (static_cast<size_t>(scene->nbEdges) + m + 1)));
  if (!grown) return false;
  // Stored at once, because the old block may already have been released by realloc.
  scene->edges = grown;
  const long long npoints = points_.count / 3;
  for (int e = 0; e < m; e++) {
    int id, i, j;
    if (!readInt(&id) || !readInt(&i) || !readInt(&j)) return false;
    if (i < 0 || j < 0 || i >= npoints || j >= npoints) {
      fprintf(stderr, "\n charge_fichier_URB : edge %i refers to a point outside the list", id);
      fflush(stderr);
      io_load_notes.badEdges++;
      continue;
    }
    float* to = scene->edges + 6LL * scene->nbEdges;
    std::memcpy(to, points_.data + 3LL * i, sizeof(float) * 3);
    std::memcpy(to + 3, points_.data + 3LL * j, sizeof(float) * 3);
    // Raised for kept edges alone, so those left out cause no gaps, just unused room at the end.
    scene->nbEdges++;
  }
  return true;
}

bool UrbReader::readImage() {
  const int length = daz_read_tag(file_, io_char_buf, kIoCharBufSize, "<>");
  int n;
  // Without a readable image the numbers that follow are skipped as tokens.
  if (length <= 5 || !io_readable_file(io_char_buf)) {
    io_load_notes.noImage++;
    return true;
  }
  // Returning true here leaves the rest of the block to the loop in read, which passes over
  // numbers as unknown tokens.
  if (!readInt(&n) || n < 3) return true;
  if (n > kIoMaxFacePoints) {
    io_load_notes.tooLong++;
    return true;
  }
  if (!stage_.reserve(5LL * n)) return false;
  // Both pointers are taken after reserve, which may move the data. For n = 4 the 12 coordinates
  // come first and the 8 texture values start at offset 12, filling the 20 floats reserved.
  float* points = stage_.data;
  float* uv = stage_.data + 3 * n;
  if (!readFloats(points, 3LL * n) || !readFloats(uv, 2LL * n)) return false;
  if (!ioFinitePoints(points, n)) {
    io_load_notes.notNumbers++;
    return true;
  }
  const std::string image = io_char_buf;
  target_.scene->addImage(image.c_str(), points, uv, n);
  return true;
}

bool UrbReader::readFacesTextures() {
  int m;
  if (!readInt(&m) || m < 0) return false;
  Groupe* scene = target_.scene;
  char dir[kIoCharBufSize];
  daz_filename_dir(path_, dir, sizeof dir);
  for (int r = 0; r < m; r++) {
    int k;
    if (!readInt(&k)) return false;
    const int length = daz_read_tag(file_, io_char_buf, kIoCharBufSize, "<>");
    // Distinguishes the end of the file, which is a failure, from an empty path, which is a valid
    // record.
    if (length == 0 && std::feof(file_)) return false;
    // An empty path marks a face without texture: nothing follows it.
    if (length == 0) continue;
    // The number is checked against the file's own faces before it is added
    // to the first one's place: a number near the largest int would overflow.
    if (k < 0 || k >= scene->nbContours - target_.firstFace) {
      fprintf(stderr, "\n charge_fichier_URB : FACES-TEXTURES invalide image file (face %i)", k);
      fflush(stderr);
      // Without a face there is no point count to tell how many coordinates follow, so the rest of
      // the line is dropped instead.
      skipLine();
      continue;
    }
    // Numbers count from the first face this load added, so faces already in the group are out of
    // reach. With firstFace 100 and nbContours 110, number 3 is contour 103 and number 10 is
    // turned away.
    Contour* face = &scene->contours[target_.firstFace + k];
    std::string image = io_char_buf;
    // The path is tried as written first, then relative to the directory of the .urb file.
    if (!io_readable_file(image.c_str())) image = std::string(dir) + "/" + image;
    const bool found = io_readable_file(image.c_str());
    if (!found) {
      fprintf(stderr, "\n charge_fichier_URB : FACES-TEXTURES invalide image file (face %i)", k);
      fflush(stderr);
    }
    // A face's coordinates always follow its image path, so they are read even
    // when the image is missing: the next record then starts where it should.
    const int pairs = face->count - 1;
    if (pairs < 1) continue;
    if (!stage_.reserve(2LL * pairs)) return false;
    if (!readFloats(stage_.data, 2LL * pairs)) return false;
    if (found && contourSetTexture(face, image.c_str(), stage_.data)) scene->textured = 1;
  }
  return true;
}

void UrbReader::facesWithId(int id, size_t* first, size_t* last) {
  Groupe* scene = target_.scene;
  // Only a change in the number of faces triggers a rebuild. Code that alters counters without
  // adding faces must also reset indexedFaces_.
  if (indexedFaces_ != scene->nbContours) {
    byId_.clear();
    for (int i = target_.firstFace; i < scene->nbContours; i++)
      byId_.emplace_back(scene->contours[i].counter, i);
    std::sort(byId_.begin(), byId_.end());
    indexedFaces_ = scene->nbContours;
  }
  // INT_MIN sorts before any face number, so the search lands on the first pair with this counter.
  // For pairs (4,10) (7,11) (7,12), id 7 gives the half-open range 1 to 3; an absent id gives an
  // empty range.
  const auto lo = std::lower_bound(byId_.begin(), byId_.end(), std::make_pair(id, INT_MIN));
  auto hi = lo;
  while (hi != byId_.end() && hi->first == id) ++hi;
  *first = static_cast<size_t>(lo - byId_.begin());
  *last = static_cast<size_t>(hi - byId_.begin());
}

bool UrbReader::readFacesProps() {
  int v, m;
  if (!readInt(&v) || !readInt(&m)) return false;
  if (v < 6 || m < 0) return true;  // the records are skipped as tokens
  Groupe* scene = target_.scene;
  for (int r = 0; r < m; r++) {
    int id, vegetal;
    float values[5];
    if (std::fscanf(file_, "%d %d %f %f %f %f %f", &id, &vegetal, &values[0], &values[1], &values[2],
                    &values[3], &values[4]) != 7)
      return false;
    SurfaceProps props;
    // Defaults come first so that properties the record does not mention still hold defined
    // values.
    setDefaultSurfaceProps(&props);
    props.vegetal = vegetal != 0;
    props.opacity = values[0];
    props.diffusion = values[1];
    props.albedo = values[2];
    props.emissivity = values[3];
    props.surf_temp = values[4];
    // The first number of the block sets the record length: 7 numbers for 6, 10 for 7 and 11 for
    // 8. They must all be consumed or the next record would start in the wrong place.
    if (v == 7 || v == 8) {
      float colour[4];
      if (!readFloats(colour, v == 7 ? 3 : 4)) return false;
      std::memcpy(props.color, colour, sizeof props.color);
    }
    size_t first, last;
    facesWithId(id, &first, &last);
    // The whole property set is replaced on all faces sharing the counter, so a later record for
    // the same id wins. An id without faces changes nothing.
    for (size_t i = first; i < last; i++) scene->contours[byId_[i].second].props = props;
  }
  return true;
}

int UrbReader::read(Groupe* group) {
  // Must precede countFaces, which limits its totals by this size.
  bytes_ = io_file_size(file_);
  long long total;
  if (!countFaces(&total)) return ioNoFace();
  if (!target_.open(group, total)) return -1;
  // Also clears the end-of-file state left by the counting pass.
  std::rewind(file_);
  char token[64];
  bool ok = true;
  while (ok && io_read_token(file_, token, sizeof token) > 0) {
    if (is(token, "POINTS")) {
      ok = readPoints();
    } else if (is(token, "FACES")) {
      ok = readFaces();
    } else if (is(token, "EDGES")) {
      ok = readEdges();
    } else if (is(token, "IMAGE")) {
      ok = readImage();
    } else if (is(token, "FACES-TEXTURES")) {
      ok = readFacesTextures();
    } else if (is(token, "FACES-PROPS") || is(token, "ERAS-FACES-PROPS")) {
      ok = readFacesProps();
    }
  }
  return ok ? target_.done() : target_.fail();
}

}  // namespace

int charge_fichier_URB(const char* path, Groupe* group, bool split) {
  FILE* file = path ? std::fopen(path, "r") : nullptr;
  if (!file) return -1;
  UrbReader reader(path, file, split);
  const int result = reader.read(group);
  std::fclose(file);
  return result;
}
