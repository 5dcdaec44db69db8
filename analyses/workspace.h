// Opening any file the user hands to the program and saving the user's work.
// bqLoadFile tells from a file's first token what it is (scene, text
// workspace or script, XML workspace or script, results file), reads it,
// registers what it holds and reports the kind (see io/file_load.h). The XML
// workspace lists the scenes with their site, the analysis elements, the
// solar days and the computations; saved with execute set it is a script,
// which runs all its computations when opened.
//
// A workspace names scenes, elements and computations of the analyses, so
// it is read and written at the analyses' level.
#pragma once

#include "core/gui_services.h"
#include "io/file_load.h"

struct Glyphe;
class Element;
class Groupe;

// Opens any file: the scene slot or the computation's registry index, or a
// negative code (an XML workspace that is damaged is told as one); the kind
// through `kind`. `progress` (may be null) hears of every registered
// object: (120, slot) for a scene, (121, 0) an element, (124, 0) a
// computation, (125, 0) a solar day, (126, 0) a surface type.
int bqLoadFile(const char* path, int* kind, bool notify, bqLoadProgressFn progress);

// Both workspace readers reset the user's work and register what the file
// holds. Its solar days are added to those there, a day present taking the
// file's selection; into a session that held no work (no scene, element or
// computation, the solar days as the program starts) the file's days, when
// it has any, replace the start day. An element step that cannot be used
// is read as 1; what cannot be made or opened is kept unopened (below); a
// scene value that is not a number or lies outside its range is refused
// and the scene keeps its own. Each of these is told once per file.
//
// A text workspace or script ("BQ-workspace-section" or "BQ-script-section"):
// 1, or -1 when it cannot be opened.
int charge_fichier_BQW(const char* path);
// An XML workspace, its solar days then sorted: the XML reader's result (1
// on success; negative for a damaged file, read up to the damage).
int charge_fichier_BQW_XML(const char* path);
// The XML handlers of workspaces and of the surface types file.
void bqw_element_start(void* data, const char* name, const char** attributes);
void bqw_element_end(void* data, const char* name);
// Whether the last XML workspace read asked to be executed.
bool bqWorkspaceExecuteFlag();

// Writes the XML workspace (a script with `execute`). 1, or -1 after an error
// message; the file is replaced only once wholly written, so a failed save
// keeps the previous one.
int bqSaveWorkspace(const char* path, bool execute);

// Scenes a workspace names whose file could not be opened (not found, or not
// read) stay with the user's work, unopened: each keeps its record and the
// records of its computations, which every save writes back after the
// registered scenes, so that no save removes them. So do the elements a
// workspace holds that cannot be made (points that enclose no area, more
// samples than the results buffer holds, a record that cannot be read),
// written back after the registered elements. They are forgotten when the
// work is reset (another workspace opened, everything closed).
int bqWorkspaceUnopenedCount();
int bqWorkspaceUnopenedElementCount();
void bqWorkspaceForgetUnopened();
// A scene just opened and registered outside a workspace: when its file is
// the one of an unopened scene, that scene comes back on it (its units, its
// site and its computations) and the user is told. The number of
// computations made.
int bqWorkspaceSceneOpened(Groupe* scene);
// The computations of unopened elements on a scene go with it when it is
// deleted.
void bqWorkspaceSceneGone(const Groupe* scene);
// The computations of unopened scenes on an element go with it when it is
// deleted, and follow the element that replaces it.
void bqWorkspaceElementGone(const Element* element);
void bqWorkspaceElementReplaced(const Element* old, Element* now);

// The day number of a solar-day entry: the sort key of the solar days.
int jours_sort_fn(Glyphe* entry);
