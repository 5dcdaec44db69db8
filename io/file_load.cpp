#include "io/file_load.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/bq.h"
#include "core/locale.h"
#include "io/scene_load.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"

namespace {

// The file's first white-space-delimited token (at most size - 1 characters
// kept); false when the file cannot be opened.
bool firstToken(const char* path, char* token, int size) {
  FILE* file = path ? fopen(path, "r") : nullptr;
  if (!file) return false;
  token[0] = 0;
  io_read_token(file, token, size);
  fclose(file);
  return true;
}

bool isAnyOf(const char* text, const char* const* list) {
  for (; *list; list++)
    if (strcasecmp(text, *list) == 0) return true;
  return false;
}

}  // namespace

// Paths are compared as they are, letter case included: on this system
// "Case/site.obj" and "case/site.obj" are two files. Two paths to one file
// (a link, "./", a folder of the other case on a system that ignores it)
// are one scene.
bool bqSameSceneFile(const char* loaded, const char* path) {
  if (!loaded || !path) return false;
  if (strcmp(loaded, path) == 0) return true;
  struct stat a, b;
  if (stat(loaded, &a) != 0 || stat(path, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int bqLoadGroupe(const char* path, int* kind, bool notify, Groupe* group) {
  int unused;
  if (!kind) kind = &unused;
  if (!path) {
    *kind = kFileUnreadable;
    return -1;
  }
  if (!group && Groupes) {
    for (int i = 0; i < MaxNbGroupes; i++) {
      const Groupe* scene = Groupes[i];
      if (!scene || !scene->file || !bqSameSceneFile(scene->file, path)) continue;
      if (notify && Bq) Bq->warning(getLS("lsk_io1_3", true), path);
      *kind = kFileAlreadyLoaded;
      return i;
    }
  }
  if (!io_readable_file(path)) {
    if (Bq) Bq->error(getLS("lsk_io1_2", true), path);
    *kind = kFileUnreadable;
    return -1;
  }
  Groupe* scene = groupeLoad(path, group, true, false);
  if (!scene) {
    if (Bq) Bq->error(getLS("lsk_io1_4", true), path);
    *kind = kFileUnknown;
    return -1;
  }
  *kind = kFileScene;
  return scene->slot;
}

int bqFileType(const char* path) {
  char token[256];
  if (!firstToken(path, token, sizeof token)) {
    if (Bq) Bq->error("bqTypeFichier : Unable to open/read file : %s", path ? path : "");
    return kFileUnreadable;
  }
  if (strcasecmp(token, "BQ-workspace-section") == 0) return kFileWorkspace;
  // A KML scene is XML too: its extension tells it from a workspace, which
  // would read it as a workspace without a scene.
  if (strncmp(token, "<?xml", 5) == 0)
    return strcasecmp(io_path_extension(path), "kml") == 0 ? kFileScene : kFileXML;
  if (strcasecmp(token, "BQ-result-section") == 0) return kFileResults;
  if (strcasecmp(token, "BQ-script-section") == 0) return kFileScript;
  static const char* const sceneTokens[] = {"reriv-section", "#VRML", "terrain-points", "geodimeter-section",
                                            nullptr};
  static const char* const sceneExtensions[] = {"bib", "3ds", "raw", "xyz", "dxf", "obj", "kmz", "kml", "bsp",
                                                nullptr};
  if (isAnyOf(token, sceneTokens) || isAnyOf(io_path_extension(path), sceneExtensions)) return kFileScene;
  return kFileUnknown;
}

void bqConsoleLoadProgress(int kind, int index) {
  if (kind != kGlypheModele || !Bq || !Groupes || index < 0 || index >= MaxNbGroupes) return;
  const Groupe* groupe = Groupes[index];
  if (groupe) Bq->notify(" + Loaded %s", groupe->file ? groupe->file : "");
}
