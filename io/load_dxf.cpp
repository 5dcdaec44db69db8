#include "io/load_dxf.h"

#include <dime/Input.h>
#include <dime/Model.h>
#include <dime/convert/convert.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "io/scene_load.h"

std::string dxf_temp_directory() {
  const char* variable = std::getenv("TMPDIR");
  std::string dir = variable && *variable ? variable : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

namespace {

// A temporary file of our own, removed when it goes out of scope.
class TempFile {
 public:
  // Creates the file; check `file`.
  TempFile() {
    std::string name = dxf_temp_directory() + "/bq_dxf_XXXXXX";
    path_.assign(name.begin(), name.end());
    path_.push_back(0);
    const int fd = mkstemp(path_.data());
    if (fd < 0) return;
    file = fdopen(fd, "w");
    if (!file) {
      close(fd);
      unlink(path_.data());
      return;
    }
    made_ = true;
  }
  ~TempFile() {
    closeFile();
    if (made_) unlink(path_.data());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // False when what was written did not reach the disk.
  bool closeFile() {
    if (!file) return true;
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    return ok && closed;
  }
  const char* path() const { return path_.data(); }

  FILE* file = nullptr;

 private:
  std::vector<char> path_;
  bool made_ = false;
};

}  // namespace

namespace {

// The child's exit status; any other ends as "the converter stopped".
enum ConversionResult {
  kConverted = 0,
  kCannotOpen = 71,
  kCannotRead = 72,
  kCannotConvert = 73,
  kCannotWrite = 74,
  kStopped = 75
};

// A fault inside dime ends the child at once with its own status.
void stopped(int) { _exit(kStopped); }

void diagnostic(const char* format, const char* text) {
  fprintf(stderr, format, text);
  fflush(stderr);
}

// Reads the drawing and writes it as VRML 2.0 text to `out`. Runs in a
// child process: the objects are left to the process's end.
ConversionResult convert(const char* path, FILE* out, const char* outPath) {
  dimeInput* in = new dimeInput;
  if (!in->setFile(path)) {
    diagnostic("\ncharge_fichier_DXF: Error opening file for reading: %s", path);
    return kCannotOpen;
  }
  dimeModel* model = new dimeModel;
  if (!model->read(in)) {
    fprintf(stderr, "\ncharge_fichier_DXF: DXF read error in line: %d", in->getFilePosition());
    fflush(stderr);
    return kCannotRead;
  }
  dxfConverter* converter = new dxfConverter;
  converter->findHeaderVariables(*model);
  converter->setMaxerr(0.1);
  converter->setFillmode(true);
  converter->setLayercol(true);
  if (!converter->doConvert(*model)) {
    diagnostic("\ncharge_fichier_DXF: Error during conversion%s", "");
    return kCannotConvert;
  }
  // The overload that takes a file name fails in the system's dime: write
  // through our own stream.
  const bool written = converter->writeVrml(out, false, false);
  const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
  if (!written || !flushed) {
    diagnostic("\ncharge_fichier_DXF: Unable to open/write file: %s", outPath);
    return kCannotWrite;
  }
  return kConverted;
}

}  // namespace

// dime stops the process on some damaged drawings (a file cut short is
// enough), and frees some of its objects with the wrong operator: the
// conversion runs in a child process, so that neither reaches the program.
int charge_fichier_DXF(const char* path, Groupe* group) {
  if (!path || !io_readable_file(path)) {
    diagnostic("\ncharge_fichier_DXF: Error opening file for reading: %s", path ? path : "");
    return -1;
  }
  TempFile temp;
  if (!temp.file) {
    diagnostic("\ncharge_fichier_DXF: Unable to open/write file: %s", temp.path());
    return -1;
  }
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    diagnostic("\ncharge_fichier_DXF: Error during conversion%s", " (no process for the converter)");
    return -1;
  }
  if (child == 0) {
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, stopped);
    // Nothing may unwind out of the child into the program's own frames.
    int result = kCannotConvert;
    try {
      result = convert(path, temp.file, temp.path());
    } catch (...) {
      diagnostic("\ncharge_fichier_DXF: Error during conversion%s", "");
    }
    fflush(stdout);
    fflush(stderr);
    _exit(result);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  const int result = waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : kStopped;
  if (result == kConverted) {
    // The child wrote through its own copy of the stream; ours holds nothing.
    if (temp.closeFile()) return charge_fichier_VRML(temp.path(), group);
    diagnostic("\ncharge_fichier_DXF: Unable to open/write file: %s", temp.path());
    return -1;
  }
  // The child reported its own failures; a stop it could not report is
  // reported here.
  if (result < kCannotOpen || result > kCannotWrite)
    diagnostic("\ncharge_fichier_DXF: Error during conversion%s", " (the drawing stopped the converter)");
  return -1;
}
