#include "io/file_load.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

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

namespace {

// One line of the list of what a reading left out, when `count` is not 0.
void noteLine(std::string* list, int count, const char* key, int more = -1) {
  if (count <= 0) return;
  char line[512];
  if (more < 0)
    snprintf(line, sizeof line, getLS(key, true), count);
  else
    snprintf(line, sizeof line, getLS(key, true), count, more);
  *list += "<li>";
  *list += line;
  *list += "</li>";
}

// The list of what the reading of one file left out or could not honour,
// as HTML list items; empty when there is nothing to tell.
std::string loadNotesList(const ioLoadNotes& notes) {
  std::string list;
  noteLine(&list, notes.badIndex, "lsk_io1_7");
  noteLine(&list, notes.notNumbers, "lsk_io1_8");
  noteLine(&list, notes.tooLong, "lsk_io1_9", kIoMaxFacePoints);
  noteLine(&list, notes.noArea, "lsk_io1_15");
  noteLine(&list, notes.noImage, "lsk_io1_10");
  noteLine(&list, notes.badEdges, "lsk_io1_11");
  noteLine(&list, notes.badPoints, "lsk_io1_12");
  // A point list that makes no face: too few points, or all on one line.
  if (notes.noFace) noteLine(&list, notes.points, "lsk_io1_13");
  noteLine(&list, notes.transforms, "lsk_io1_14");
  return list;
}

}  // namespace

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
  // One message per file: what was left out is told with the file, never
  // face by face.
  const std::string notes = loadNotesList(io_load_notes);
  if (!scene) {
    // A file read to its end with no face that can be used is refused as
    // such, not opened as an empty scene.
    const std::string why = notes.empty() ? "" : "<ul>" + notes + "</ul>";
    if (Bq && io_load_notes.noFace)
      Bq->error(getLS("lsk_io1_5", true), path, why.c_str());
    else if (Bq)
      Bq->error(getLS("lsk_io1_4", true), path);
    *kind = kFileUnknown;
    return -1;
  }
  if (Bq && !notes.empty()) Bq->warning(getLS("lsk_io1_6", true), path, notes.c_str());
  *kind = kFileScene;
  return scene->slot;
}

int bqFileType(const char* path) {
  char token[256];
  if (!firstToken(path, token, sizeof token)) {
    if (Bq) Bq->error("bqTypeFichier : Unable to open/read file : %s", path ? path : "");
    return kFileUnreadable;
  }
  return bqFileKindOf(token, path);
}

int bqFileKindOf(const char* token, const char* path) {
  if (!token) return kFileUnknown;
  // Editors that write UTF-8 may put its byte-order mark first.
  if (strncmp(token, "\xEF\xBB\xBF", 3) == 0) token += 3;
  if (strcasecmp(token, "BQ-workspace-section") == 0) return kFileWorkspace;
  // XML that declares itself, or a workspace's root element without a
  // declaration before it (XML does not require one). A KML scene is XML
  // too: its extension tells it from a workspace, which would read it as a
  // workspace without a scene.
  const bool root = strncmp(token, "<bqw", 4) == 0 && (!token[4] || token[4] == '>' || token[4] == '/');
  if (strncmp(token, "<?xml", 5) == 0 || root)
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
