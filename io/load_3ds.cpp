#include "io/load_3ds.h"

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "core/options.h"
#include "io/scene_load.h"
#include "model/geometry.h"
#include "model/scene.h"

namespace {

// A face takes its material's look: the diffuse colour and, when the
// transparency is a proportion, the opacity that it leaves.
struct Look {
  float rgb[3];
  float transparency;
};

void paint(Contour* face, const Look* look) {
  if (!look) return;
  for (int k = 0; k < 3; k++) face->props.color[k] = look->rgb[k];
  const float t = look->transparency;
  if (t >= 0.0f && t <= 1.0f) face->props.opacity = 1.0f - t;
}

// Triangles waiting to be merged, with the material of the batch.
class TriangleBatch {
 public:
  explicit TriangleBatch(Groupe* scene) : scene_(scene) {}

  // A triangle of another material (or of none, after one with a material)
  // ends the batch: faces never take a colour that is not their own.
  void add(const float* points, const float* normal, int material, const Look* look) {
    if (!triangles_.empty() && material != material_) flush();
    if (triangles_.empty()) {
      material_ = material;
      look_ = look;
    }
    unifyTriangle t;
    std::memcpy(t.points, points, sizeof t.points);
    std::memcpy(t.normal, normal, sizeof t.normal);
    t.used = 0;
    triangles_.push_back(t);
    if (static_cast<int>(triangles_.size()) > k3dsTrianglesBatch) flush();
  }

  // Merges and adds the pending triangles; the next batch starts without a
  // material.
  void flush();

 private:
  Groupe* scene_;
  std::vector<unifyTriangle> triangles_;
  int material_ = -1;
  const Look* look_ = nullptr;
};

// ---- Reading in a child process ----
//
// lib3ds trusts the file: a damaged one crashes it, a chunk of size zero
// makes it loop for ever, chunks nested too deep overflow it. The file is
// therefore read by a child process, which writes the triangles it found
// to an anonymous temporary file; the program builds the faces from that,
// and a child that stops or runs too long is reported as a damaged file.

// The child's exit status; any other ends as "the reader stopped".
enum ReadResult { kRead = 0, kCannotRead = 72, kCannotWrite = 74, kStopped = 75 };

// Records of the temporary file, after the triangle total.
enum : char { kMaterialRecord = 'M', kTriangleRecord = 'T', kOutsideRecord = 'X', kEndRecord = 'E' };

// Seconds a reading may take; 0 for the automatic limit: 10 seconds and one
// more per megabyte, far more than lib3ds needs for a sound file.
double g_time_limit = 0.0;

void stopped(int) { _exit(kStopped); }

Lib3dsBool ioError(void* self) { return std::ferror(static_cast<FILE*>(self)) != 0; }
long ioSeek(void* self, long offset, Lib3dsIoSeek origin) {
  const int whence = origin == LIB3DS_SEEK_CUR ? SEEK_CUR : origin == LIB3DS_SEEK_END ? SEEK_END : SEEK_SET;
  return std::fseek(static_cast<FILE*>(self), offset, whence);
}
long ioTell(void* self) { return std::ftell(static_cast<FILE*>(self)); }
size_t ioRead(void* self, void* buffer, size_t size) {
  return std::fread(buffer, 1, size, static_cast<FILE*>(self));
}
size_t ioWrite(void*, const void*, size_t) { return 0; }

// Reads the file with lib3ds; what a failed read made is freed.
Lib3dsFile* load(const char* path) {
  FILE* in = std::fopen(path, "rb");
  if (!in) return nullptr;
  Lib3dsFile* file = lib3ds_file_new();
  Lib3dsIo* io = file ? lib3ds_io_new(in, ioError, ioSeek, ioTell, ioRead, ioWrite) : nullptr;
  const bool ok = io && lib3ds_file_read(file, io);
  if (io) lib3ds_io_free(io);
  std::fclose(in);
  if (!ok && file) {
    lib3ds_file_free(file);
    file = nullptr;
  }
  return file;
}

template <typename T>
bool put(FILE* out, const T& value) {
  return std::fwrite(&value, sizeof value, 1, out) == 1;
}
template <typename T>
bool get(FILE* in, T* value) {
  return std::fread(value, sizeof *value, 1, in) == 1;
}

// The child's work: the file's triangles, each with its material's number
// (materials are written once, before their first triangle).
ReadResult readTriangles(const char* path, FILE* out) {
  Lib3dsFile* file = load(path);
  if (!file) return kCannotRead;
  long long total = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) total += mesh->faces;
  bool ok = put(out, total);
  std::vector<Lib3dsMaterial*> known;
  int32_t outside = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh && ok; mesh = mesh->next) {
    for (Lib3dsDword f = 0; f < mesh->faces && ok; f++) {
      const Lib3dsFace& face = mesh->faceL[f];
      Lib3dsMaterial* material = face.material[0] ? lib3ds_file_material_by_name(file, face.material) : nullptr;
      float points[9];
      bool inside = true;
      for (int k = 0; k < 3 && inside; k++) {
        const Lib3dsWord i = face.points[k];
        inside = i < mesh->points;
        if (inside) std::memcpy(points + 3 * k, mesh->pointL[i].pos, sizeof(float) * 3);
      }
      if (!inside) {
        outside++;
        continue;
      }
      int32_t id = -1;
      if (material) {
        size_t i = 0;
        while (i < known.size() && known[i] != material) i++;
        id = static_cast<int32_t>(i);
        if (i == known.size()) {
          known.push_back(material);
          const float look[4] = {material->diffuse[0], material->diffuse[1], material->diffuse[2],
                                 material->transparency};
          ok = put(out, kMaterialRecord) && put(out, id) && put(out, look);
        }
      }
      ok = ok && put(out, kTriangleRecord) && put(out, id) && put(out, points);
    }
  }
  ok = ok && put(out, kOutsideRecord) && put(out, outside) && put(out, kEndRecord);
  lib3ds_file_free(file);
  ok = std::fflush(out) == 0 && !std::ferror(out) && ok;
  return ok ? kRead : kCannotWrite;
}

// Waits for the child, at most the time limit; a child past it is killed.
// Its exit status, kStopped when it did not exit by itself.
int waitChild(pid_t child, double limit, bool* late) {
  *late = false;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  for (;;) {
    const pid_t waited = waitpid(child, &status, WNOHANG);
    if (waited == child) return WIFEXITED(status) ? WEXITSTATUS(status) : kStopped;
    if (waited < 0 && errno != EINTR) return kStopped;
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    if (spent.count() > limit) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      *late = true;
      return kStopped;
    }
    usleep(2000);
  }
}

void diagnostic(const char* text) {
  fprintf(stderr, "\n charge_fichier_3DS : %s", text);
  fflush(stderr);
}

void TriangleBatch::flush() {
  const int first = scene_->nbContours;
  if (!triangles_.empty()) scene_->unifyAddTriangles(triangles_.data(), static_cast<int>(triangles_.size()), true);
  for (int i = first; i < scene_->nbContours; i++) paint(&scene_->contours[i], look_);
  triangles_.clear();
  material_ = -1;
  look_ = nullptr;
}

// Builds the faces from the child's records.
int buildScene(FILE* in, Groupe* group) {
  long long total = 0;
  if (!get(in, &total) || total < 0) return -1;
  if (total < 1) return ioNoFace();
  ioLoadTarget target;
  if (!target.open(group, total)) return -1;
  Groupe* scene = target.scene;
  const bool keep = bqOptionsList[kKeep3DSTris].ivalue != 0;
  std::deque<Look> looks;  // the batch holds one by address
  TriangleBatch batch(scene);
  int32_t outside = 0;
  bool ended = false;
  char tag;
  while (!ended && get(in, &tag)) {
    int32_t id;
    if (tag == kEndRecord) {
      ended = true;
    } else if (tag == kOutsideRecord) {
      if (!get(in, &outside)) break;
    } else if (tag == kMaterialRecord) {
      float look[4];
      if (!get(in, &id) || !get(in, &look) || id != static_cast<int32_t>(looks.size())) break;
      looks.push_back({{look[0], look[1], look[2]}, look[3]});
    } else if (tag == kTriangleRecord) {
      float points[9];
      if (!get(in, &id) || !get(in, &points) || id < -1 || id >= static_cast<int32_t>(looks.size())) break;
      const Look* look = id >= 0 ? &looks[id] : nullptr;
      if (keep) {
        const int index = scene->addContour(points, 3, true);
        if (index >= 0) paint(&scene->contours[index], look);
        continue;
      }
      float plane[4];
      if (CalculerPlan3Points(points, points + 3, points + 6, plane)) batch.add(points, plane, id, look);
    } else {
      break;
    }
  }
  batch.flush();
  if (!ended) {
    diagnostic("the triangles could not be passed on whole");
    return target.fail();
  }
  if (outside > 0) {
    fprintf(stderr, "\n charge_fichier_3DS : %i triangles name points that do not exist and were skipped", outside);
    fflush(stderr);
    io_load_notes.badIndex += outside;
  }
  return target.done();
}

}  // namespace

void io3dsTimeLimit(double seconds) { g_time_limit = seconds > 0 ? seconds : 0.0; }

int charge_fichier_3DS(const char* path, Groupe* group) {
  if (!path || !io_readable_file(path)) return -1;
  FILE* temp = std::tmpfile();
  if (!temp) {
    diagnostic("no temporary file for the reader");
    return -1;
  }
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    std::fclose(temp);
    diagnostic("no process for the reader");
    return -1;
  }
  if (child == 0) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, stopped);
    ReadResult result = kCannotRead;
    try {
      result = readTriangles(path, temp);
    } catch (...) {
      result = kStopped;
    }
    _exit(result);
  }
  bool late = false;
  double limit = g_time_limit;
  if (limit <= 0) {
    FILE* in = std::fopen(path, "rb");
    const long long bytes = in ? io_file_size(in) : 0;
    if (in) std::fclose(in);
    limit = 10.0 + static_cast<double>(bytes) / 1e6;
  }
  const int result = waitChild(child, limit, &late);
  int slot = -1;
  if (result == kRead) {
    std::rewind(temp);
    slot = buildScene(temp, group);
  } else if (late) {
    fprintf(stderr, "\n charge_fichier_3DS : the file is damaged: reading it took more than %.0f seconds",
            limit);
    fflush(stderr);
  } else if (result == kCannotWrite) {
    diagnostic("the temporary file could not be written");
  } else if (result != kCannotRead) {
    diagnostic("the file is damaged: the 3DS reader stopped");
  }
  std::fclose(temp);
  return slot;
}
