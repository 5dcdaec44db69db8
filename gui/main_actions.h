// The main window's actions (dispatched by their 16-bit codes), the loader that
// turns any openable file into what the GUI shows, its progress callback, the
// prompt that offers to save changed work, and the file-chooser filters of the
// whole GUI.
#pragma once

// A computation run is in progress: every main action is ignored.
extern unsigned char computation_on;
// A file is being loaded: actions that would replace or free what the loader
// works on (quit, close all, open, drops) are refused until it ends.
extern int bq_loading_on;
// The user's work changed since the workspace was last loaded or saved.
extern unsigned char WS_changed_p;
// The current workspace's path (when ws_filename_on); also where window titles
// are formatted.
extern char ws_filename[1024];
extern unsigned char ws_filename_on;

// File-chooser filters ("label\tpattern\n" lines): 0 open, 1 scenes,
// 2 workspace, 3 PNG image, 4 MPEG, 5 text, 6 URB scene, 7 3DMF, 8 script,
// 9 VRML, 10 XYZ, 11 Surfer data, 12 RAW, 13 XML.
extern const char* open_files_types[14];

// Runs one main action; ignored while a computation runs or a file loads.
// 54 and 666 quit.
void bqMainMenuAction(int code);
// Opens one file of any kind and shows it.
void bqLoadFileAction(const char* path);
// Progress callback of the file loader: (120, scene slot) after each scene.
void load_update_fn(int kind, int index);
// Offers to save each changed scene, then the changed workspace: -1 when the
// user cancels (or a save fails: nothing is lost), else 1.
int save_changes(int action);
// Whether the user has work that would be lost: a changed scene or a changed
// workspace.
bool bqWorkUnsaved();
