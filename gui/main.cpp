// Entry point: the application object, the core's start, the main window, and
// FLTK's event loop. A timer 0.3 s after start loads the settings and opens the
// files named on the command line; the quit action ends the program.
#include <FL/Fl.H>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gui/gui_bq.h"
#include "gui/main_window.h"
#include "toolkit/daz_files.h"

namespace {

// The application directory is the one that holds the running executable (with
// its trailing '/'): the program's files and Annexes/ lie beside it.
bool setAppDirFromExecutable() {
  char path[PATH_MAX];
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
  Bq = new GuiBQ();
  if (!setAppDirFromExecutable()) {
    fprintf(stderr, "\n main : cannot find the application directory.\n");
    fflush(stderr);
  }
  const char* temp_dir = daz_get_app_file("bq_temp/");
  snprintf(Bq->tempDir, sizeof(Bq->tempDir), "%s", temp_dir ? temp_dir : "");
  Bq->init();

  bqBuildMainWindow();
  bqShowMainWindow();
  nb_args = argc;
  Fl::add_timeout(0.3, bq_on_open, argv);
  Fl::run();
  return 0;
}
