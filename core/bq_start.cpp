// The application object's start, reset and stop sequences and its settings
// file. They wire every layer of the program together, so this one file sees
// them all and is built into a library of its own above the analyses; the
// rest of the application object (its messages) stays in the core.
#include <cstring>

#include "analyses/layer_ops.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "toolkit/daz_files.h"

BQ::BQ() {
  memset(textBuffer, 0, sizeof(textBuffer));
  memset(tempDir, 0, sizeof(tempDir));
}

BQ::~BQ() {}

// Start: the operations the analyses hand the layers below, the locale
// strings, then every option at its default.
void BQ::init() {
  analysesInstallOps();
  localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt"));
  optionsInit();
}

void BQ::reset() {}

// Stop: frees what init made, the locale strings last since messages of the
// other steps may still need them.
void BQ::stop() {
  localCleanStrings();
}

int BQ::saveSettings(char* path) { return -1; }

int BQ::loadSettings(char* path) { return -1; }
