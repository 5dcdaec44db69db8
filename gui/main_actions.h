// The main window's actions (dispatched by their 16-bit codes), the loader that
// turns any openable file into what the GUI shows, its progress callback, the
// prompt that offers to save changed work, and the file-chooser filters of the
// whole GUI.
#pragma once

#include <FL/Fl_Widget.H>

struct Projection;

// A computation run is in progress: every main action is ignored.
extern unsigned char computation_on;
// A file is being loaded: actions that would replace or free what the loader
// works on (quit, close all, open, drops) are refused until it ends.
extern int bq_loading_on;
// The user's work changed since the workspace was last loaded or saved.
extern unsigned char WS_changed_p;
// The current workspace's path (when ws_filename_on).
extern char ws_filename[1024];
extern unsigned char ws_filename_on;

// File-chooser filters ("label\tpattern\n" lines): 0 open, 1 scenes,
// 2 workspace, 3 PNG image, 4 MPEG, 5 text, 6 URB scene, 7 3DMF, 8 script,
// 9 VRML, 10 XYZ, 11 Surfer data, 12 RAW, 13 XML.
extern const char* open_files_types[14];

// Runs one main action; ignored while a computation runs or a file loads.
// 50 open, 51 save workspace, 52 close all, 54 and 666 quit, 56 settings,
// 57 help, 58 about, 63 the view as an image, 121 element editor,
// 122 analyses manager, 123 view settings.
void bqMainMenuAction(int code);
// Opens one file of any kind and shows it.
void bqLoadFileAction(const char* path);
// Progress callback of the file loader: (120, scene slot) after each scene.
void load_update_fn(int kind, int index);
// Offers to save each changed scene, then the changed workspace: -1 when the
// user cancels (or a save fails: nothing is lost), else 1.
int save_changes(int action);
// Asks whether to save the scene of a registry entry when it has changed,
// and saves it as an urban-model file chosen in its own folder; the file
// written becomes the scene's file, the one the workspace names from then
// on. 1 saved (or nothing to save), 0 the user chose not to save it, -1
// cancelled, -2 the file could not be written, or is the file of another
// open scene (the user told).
int bqAskSaveScene(struct Glyphe* entry);
// bqAskSaveScene for every changed scene in registry order: -1 as soon as one
// is cancelled or fails, else 1.
int bqAskSaveChangedScenes();
// Whether the user has work that would be lost: a changed scene or a changed
// workspace.
bool bqWorkUnsaved();
// The last two buttons of the edition tool bar: 68 the video sequence, 63 the
// view saved as an image.
void main_window_cb(Fl_Widget* w, void* code);
// The view-navigation buttons: 10001 zoom in, 10002 zoom out, 10003 pan,
// 10004 back to the default view.
void edition_cb(Fl_Widget* w, void* code);

// The main window's title: "Brisquel : " and the file name of the path, or
// "Brisquel : *" for a null path.
void bqSetMainTitle(const char* path);
// Writes the view's back buffer, at the view's size, as an RGB PNG: 1, or a
// negative code (nothing usable written).
int bqSaveViewImage(const char* path);

// The windows the main actions open, refresh and hide.
void bqMainPreferencesDialog();
void bqMainElementDialog();
void bqMainAnalyseDialog();
void bqMainViewDialog(const Projection* p);
void bqMainFacesPropsDialog();
// Runs every selected computation.
void bqMainExecuteSelected();
// The view dialog, when shown, follows the view's projection.
void bqMainViewFollows();
// Hides the window when it is shown (null: nothing).
void hideShown(class Fl_Window* window);
// The computations changed: the windows that list them are refreshed.
void bqMainComputationsChanged();
// The faces of a scene changed: the analyses manager shows at once which
// results no longer describe their scene, and results the view draws of
// such a scene are no longer drawn (the user is told once).
void bqMainScenesChanged();
