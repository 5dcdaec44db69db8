
// Telling what a file is and loading one scene file for the user: the file
// kinds every loader reports, the scene loader that registers nothing itself,
// and the console's load progress.
#pragma once

class Groupe;

// File kinds, returned through the kind argument of the loaders.
enum {
  kFileScene = 300,          // scene file, newly loaded
  kFileWorkspace = 301,      // workspace (text, or XML without execution)
  kFileXML = 302,            // XML file (bqFileType only)
  kFileResults = 303,        // results file: a new computation was made from it
  kFileScript = 304,         // script: text script, or XML workspace to execute
  kFileAlreadyLoaded = 320,  // scene or results file already loaded
  kFileUnknown = 321,        // unknown or unreadable format
  kFileUnreadable = 322      // cannot be opened or read
};

// Loads one scene file. Without a group: a scene of the slot table whose file
// is the file at `path` (the same path, letter case included, or the same
// file reached by another path) gives kind 320 and its slot (with `notify`,
// after a warning). An unreadable file is reported, kind 322; a format no reader
// knows or a reader's failure is reported, kind 321; both -1. Else kind 300
// and the new scene's slot. The scene is not registered.
int bqLoadGroupe(const char* path, int* kind, bool notify, Groupe* group);

// Whether a loaded scene's file `loaded` is the file at `path`: the same
// path, or the same file reached by another path.
bool bqSameSceneFile(const char* loaded, const char* path);

// The kind of a file from its first token and extension, without reading it
// further: 301, 302, 303, 304, 300 for a scene, else 321; 322 (reported)
// when it cannot be opened.
int bqFileType(const char* path);

// The kind that a file's first white-space-delimited token and its
// extension tell, a UTF-8 byte-order mark before the token left aside: 301
// text workspace, 302 XML workspace (its XML declaration, or its root
// element `bqw` when it has none; a KML scene, XML too, is told by its
// extension), 303 results file, 304 text script, 300 a scene's token or
// extension, else 321.
int bqFileKindOf(const char* token, const char* path);

// Notifies " + Loaded <file>" for a newly registered scene; nothing else. The
// load progress of a run without windows.
void bqConsoleLoadProgress(int kind, int index);
