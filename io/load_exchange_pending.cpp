// Stand-ins for the exchange-format readers until they are written: each
// reports on the standard error that the format cannot be read yet and fails,
// so groupeLoad refuses the file as it refuses any unknown format. This file
// goes when the real readers come.
#include <cstdio>

#include "io/load_exchange.h"

namespace {

int notYetReadable(const char* reader, const char* path) {
  fprintf(stderr, "\n %s : this format cannot be read yet (%s)", reader, path ? path : "");
  fflush(stderr);
  return -1;
}

}  // namespace

int charge_fichier_VRML(const char* path, Groupe*) { return notYetReadable("charge_fichier_VRML", path); }
int charge_fichier_3DS(const char* path, Groupe*) { return notYetReadable("charge_fichier_3DS", path); }
int charge_fichier_DXF(const char* path, Groupe*) { return notYetReadable("charge_fichier_DXF", path); }
int charge_fichier_OBJ(const char* path, Groupe*) { return notYetReadable("charge_fichier_OBJ", path); }
int charge_fichier_KML(const char* path, Groupe*) { return notYetReadable("charge_fichier_KML", path); }
int charge_fichier_KMZ(const char* path, Groupe*) { return notYetReadable("charge_fichier_KMZ", path); }
