// Entry point. Until the main window exists, the program starts and stops what
// the core can do so far.
#include <cstdio>

#include "core/options.h"

int main(int argc, char** argv) {
  optionsInit();
  printf("Brisquel: %i options ready.\n", kOptionsCount);
  return 0;
}
