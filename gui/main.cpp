// Entry point. Until the main window exists, the program starts and stops what
// the core can do so far.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "toolkit/daz_files.h"

namespace {

// The application directory is the one that holds the running executable (with
// its trailing '/'): the program's files and Annexes/ lie beside it.
bool setAppDirFromExecutable() {
  char path[400];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof(path) - 1)) return false;
  path[n] = 0;
  char* slash = strrchr(path, '/');
  if (!slash) return false;
  slash[1] = 0;
  daz_set_app_dir(path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Bq = new BQ();
  if (!setAppDirFromExecutable()) {
    fprintf(stderr, "\n main : cannot find the application directory.\n");
    fflush(stderr);
  }
  const char* temp_dir = daz_get_app_file("bq_temp/");
  snprintf(Bq->tempDir, sizeof(Bq->tempDir), "%s", temp_dir ? temp_dir : "");
  Bq->init();
  printf("Brisquel %s: core started, %i locale strings loaded, %i options ready.\n", kBqVersion,
         localStringsCount(), kOptionsCount);
  fflush(stdout);
  Bq->stop();
  delete Bq;
  Bq = nullptr;
  return 0;
}
