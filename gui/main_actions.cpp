#include "gui/main_actions.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/gl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/calcul.h"
#include "analyses/workspace.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "gui/analyses_dialog.h"
#include "gui/computation_run.h"
#include "gui/courbes_dialog.h"
#include "gui/element_dialog.h"
#include "gui/faces_props_dialog.h"
#include "gui/analyses_dialog.h"
#include "gui/computation_run.h"
#include "gui/courbes_dialog.h"
#include "gui/element_dialog.h"
#include "gui/faces_props_dialog.h"
#include "gui/help_window.h"
#include "gui/main_window.h"
#include "gui/preferences_dialog.h"
#include "gui/preferences_dialog.h"
#include "gui/view_dialog.h"
#include "gui/proj_view.h"
#include "gui/scene_list.h"
#include "gui/view_dialog.h"
#include "io/scene_export.h"
#include "io/file_load.h"
#include "io/scene_load.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_image.h"

unsigned char computation_on = 0;
int bq_loading_on = 0;
unsigned char WS_changed_p = 0;
char ws_filename[1024] = "";
unsigned char ws_filename_on = 0;

const char* open_files_types[14] = {
    "Brisquel WorkSpace\t*.bqw\nVRML files\t*.{vrml,wrl}\n3D Studio files\t*.{3ds,prj}\nDXF files\t*.dxf\n"
    "Wavefront OBJ files\t*.obj\nBrisquel URB files\t*.urb\nRAW files\t*.raw\nXYZ files\t*.xyz\n"
    "Brisquel terrain files\t*.ter\nBrisquel 2.0 files\t*.bib\nBrisquel Script files\t*.bqx\n"
    "Brisquel Results files\t*.trf\nKML files\t*.kml\nAll files\t*\n",
    "VRML files\t*.{vrml,wrl}\n3D Studio files\t*.{3ds,prj}\nBrisquel URB files\t*.urb\nDXF files\t*.dxf\n"
    "OBJ files\t*.obj\nRAW files\t*.raw\nXYZ files\t*.xyz\nBrisquel 2.0 files\t*.bib\nKML files\t*.kml\n"
    "All files\t*\n",
    "Brisquel WorkSpace\t*.bqw\n",
    "PNG image files\t*.png\n",
    "Mpeg files\t*.{mpg,mpeg}\n",
    "Text files\t*.{txt,text}\n",
    "Brisquel URB files\t*.urb\n",
    "QuickDraw 3D meta files\t*.3dmf\n",
    "Brisquel Script files\t*.bqx\n",
    "VRML files\t*.{vrml,wrl}\n",
    "XYZ files\t*.xyz\n",
    "Surfer(c) data files\t*.dat\n",
    "RAW files\t*.raw\n",
    "XML files\t*.xml\n",
};

namespace {

// No file has been chosen yet in the open chooser: it starts in the
// application's folder.
bool first_one = true;

// The status bar keeps its own copy: the text it shows must not change when
// the buffer it came from is reused.
void statusLabel(const char* text) {
  if (!user_notif_o) return;
  user_notif_o->copy_label(text);
  user_notif_o->redraw();
}

// Whether two paths name the same file: the same file on disk, or the same
// text for a file that is not there (any more).
bool sameFile(const char* a, const char* b) {
  if (!a || !b || !a[0] || !b[0]) return false;
  struct stat sa, sb;
  const bool hasA = stat(a, &sa) == 0, hasB = stat(b, &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return !hasA && !hasB && strcmp(a, b) == 0;
}

// The entry of another open scene whose file is `path`, or null. Saving a
// scene there would give it that scene's file, and with it the names of
// that scene's results files.
Glyphe* otherSceneOfFile(const Groupe* scene, const char* path) {
  for (int i = 0; modeleGlyphes && i < modeleGlyphes->count; i++) {
    Glyphe* entry = &modeleGlyphes->items[i];
    const Groupe* other = static_cast<const Groupe*>(entry->data);
    if (other && other != scene && sameFile(other->file, path)) return entry;
  }
  return nullptr;
}

// Whether any scene is loaded: a view without one only needs a scene shown.
bool scenesLoaded() { return modeleGlyphes && modeleGlyphes->count > 0; }

// Shows the scene in the view with its own projection.
void showScene(Groupe* scene) {
  if (!mainProjView) return;
  mainProjView->groupe(scene);
  mainProjView->calcul = nullptr;
  mainProjView->proj = scene ? &scene->view : nullptr;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
  bqMainViewFollows();
}

// Counts the loads under way for as long as it lives.
struct LoadingGuard {
  LoadingGuard() { bq_loading_on++; }
  ~LoadingGuard() { bq_loading_on--; }
};

// Whether opening the file empties the user's work first: workspaces (text
// or XML) and scripts do.
bool replacesWork(const char* path) {
  int kind = bqFileType(path);
  return kind == kFileWorkspace || kind == kFileXML || kind == kFileScript;
}

// The open action: every chosen file in the chooser's order.
void openAction() {
  if (mainProjView) mainProjView->initSelection();
  const char* startDir = first_one ? daz_get_app_file("") : nullptr;
  if (!daz_get_file_in(0, open_files_types[0], nullptr, startDir)) return;
  first_one = false;
  std::vector<std::string> paths;
  for (int i = 0; i < daz_get_opened_files_count(); i++) paths.push_back(daz_get_opened_file(i));
  Fl::wait(0);
  main_stop_sequence();
  // A workspace or a script empties the work before it loads: offer to save
  // whatever would be lost, whatever else was chosen with it.
  bool replacing = false;
  for (const std::string& p : paths) replacing = replacing || replacesWork(p.c_str());
  if (replacing && bqWorkUnsaved() && save_changes(50) == -1) return;
  if (mainWindow) mainWindow->events = 0;
  for (const std::string& p : paths) bqLoadFileAction(p.c_str());
  if (mainWindow) mainWindow->events = 1;
}

// Writes the workspace: 1, or -1 after telling the user.
int saveWorkspaceFile(const char* path) {
  // The writer reports its own failure and keeps the previous file.
  return bqSaveWorkspace(path, false) < 0 ? -1 : 1;
}

void saveAction() {
  bool empty = (!modeleGlyphes || modeleGlyphes->count == 0) && (!elementGlyphes || elementGlyphes->count == 0) &&
               bqWorkspaceUnopenedCount() == 0 && bqWorkspaceUnopenedElementCount() == 0;
  if (empty && !Bq->ask(getLS("lsk_cb_savews_1", true))) return;
  // The workspace names its scenes' files: a scene changed in the program
  // and not saved would come back without its changes.
  if (bqAskSaveChangedScenes() == -1) return;
  const char* preset = ws_filename_on ? daz_filename_name(ws_filename) : "Untitled.bqw";
  const char* chosen = daz_get_file(1, open_files_types[2], preset);
  if (!chosen) return;
  std::string path = chosen;
  // A failed save keeps the old title, file name and changed flag.
  if (saveWorkspaceFile(path.c_str()) < 0) return;
  bqSetMainTitle(path.c_str());
  snprintf(ws_filename, sizeof ws_filename, "%s", path.c_str());
  ws_filename_on = 1;
  WS_changed_p = 0;
}

void closeAllAction() {
  main_stop_sequence();
  if (save_changes(52) == -1) return;
  bqSetMainTitle(nullptr);
  Bq->reset();
  hideShown(viewDiag);
  hideShown(courbesDiag);
  hideShown(elemDiag);
  hideShown(prefsDiag);
  bqMainComputationsChanged();
  if (groupeListe) groupeListe->update();
  WS_changed_p = 0;
  ws_filename_on = 0;
}

void viewImageAction() {
  const char* chosen = daz_get_file(1, open_files_types[3], "Untitled.png");
  if (!chosen) return;
  std::string path = chosen;
  int result = bqSaveViewImage(path.c_str());
  if (result < 0) Bq->error(getLS("lsk_cb_main_5", true), path.c_str());
}

}  // namespace

void bqSetMainTitle(const char* path) {
  if (!mainWindow) return;
  char title[1100];
  snprintf(title, sizeof title, "Brisquel : %s", path ? daz_filename_name(path) : "*");
  mainWindow->title(title);
  mainWindow->redraw();
}

int bqSaveViewImage(const char* path) {
  if (!mainProjView || !path || !mainProjView->shown()) return -6;
  int w = mainProjView->w(), h = mainProjView->h();
  std::vector<unsigned char> rows((size_t)w * h * 3);
  mainProjView->make_current();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // GL's first row is the bottom one; the image's is the top.
  std::vector<unsigned char> flipped(rows.size());
  for (int y = 0; y < h; y++)
    memcpy(&flipped[(size_t)y * w * 3], &rows[(size_t)(h - 1 - y) * w * 3], (size_t)w * 3);
  return PngSaveImage(path, flipped.data(), w, h, 3, false);
}

void bqMainMenuAction(int code) {
  // During a run only Quit answers: it offers to stop the run and quit.
  if (computation_on) {
    if (code == 54 || code == 666) run_quit_request();
    // Closing would take away what the run computes: the user is told why
    // nothing happens.
    if (code == 52) Bq->info("%s", getLS("lsk_close_running_1", true));
    return;
  }
  if (bq_loading_on) return;
  switch (code) {
    case 50:
      openAction();
      break;
    case 51:
      saveAction();
      break;
    case 52:
      closeAllAction();
      break;
    case 54:
    case 666:
      bqQuitAction();
      break;
    case 56:
      bqMainPreferencesDialog();
      break;
    case 57:
      bqHelpDialog(nullptr, nullptr);
      break;
    case 58:
      bqAboutDialog();
      break;
    case 63:
      viewImageAction();
      break;
    case 121:
      if (mainProjView && mainProjView->calcul)
        Bq->info(getLS("lsk_cb_main_3", true));
      else if (mainProjView && mainProjView->grp)
        bqMainElementDialog();
      else
        Bq->info(getLS(scenesLoaded() ? "lsk_cb_main_7" : "lsk_cb_main_4", true));
      break;
    case 122:
      bqMainAnalyseDialog();
      break;
    case 123:
      if (mainProjView && mainProjView->proj)
        bqMainViewDialog(mainProjView->proj);
      else
        Bq->info(getLS(scenesLoaded() ? "lsk_cb_main_6" : "lsk_cb_main_2", true));
      break;
    default:
      break;
  }
}

void main_window_cb(Fl_Widget*, void* code) {
  if ((long)code == 68) {
    Bq->info(getLS("lsk_main_cb_1", true));
    return;
  }
  bqMainMenuAction((int)(long)code);
}

void edition_cb(Fl_Widget*, void* code) {
  if (!mainProjView) return;
  switch ((long)code) {
    case 10001:
      mainProjView->zoomIn();
      break;
    case 10002:
      mainProjView->zoomOut();
      break;
    case 10003:
      mainProjView->doTranslate();
      break;
    case 10004:
      mainProjView->reset();
      break;
    default:
      break;
  }
}

namespace {

// The scene of slot `index` shown in the view, and the view dialog follows.
void showSlot(int index) {
  if (!Groupes || index < 0 || index >= MaxNbGroupes || !Groupes[index]) return;
  showScene(Groupes[index]);
}

void loadedScene(const char* path, int index) {
  Glyphe* entry = (Groupes && index < MaxNbGroupes) ? bqAddGlyphe(kGlypheModele, path, Groupes[index]) : nullptr;
  if (entry) {
    bqSetGlypheVignette(entry);
    showSlot(index);
    if (groupeListe) groupeListe->update();
    // A scene of the workspace that could not be opened comes back with its
    // site and its computations (told once the scene is listed).
    bqWorkspaceSceneOpened(Groupes[index]);
    bqMainComputationsChanged();
  }
  WS_changed_p = 1;
}

void loadedWorkspace(const char* path) {
  if (modeleGlyphes && modeleGlyphes->count > 0) showSlot(0);
  update_elements_diag();
  update_prefs_diag();
  hideShown(courbesDiag);
  bqSetMainTitle(path);
  snprintf(ws_filename, sizeof ws_filename, "%s", path);
  ws_filename_on = 1;
  WS_changed_p = 0;
  // Scenes that could not be opened were told by the reader: the workspace
  // still holds them.
  if ((!modeleGlyphes || modeleGlyphes->count == 0) && bqWorkspaceUnopenedCount() == 0)
    Bq->info(getLS("lsk_cb_load_1", true));
}

void loadedResults(int index) {
  if (calculGlyphes && index >= 0 && index < calculGlyphes->count) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[index].data);
    Glyphe* sceneEntry = c ? bqGetGlypheByData(kGlypheModele, c->groupe) : nullptr;
    if (sceneEntry && !sceneEntry->thumbnail) bqSetGlypheVignette(sceneEntry);
  }
  showScene(nullptr);
  hideShown(viewDiag);
  if (groupeListe) groupeListe->update();
  bqMainAnalyseDialog();
  update_elements_diag();
  update_prefs_diag();
}

void loadedScript(const char* path) {
  if (modeleGlyphes)
    for (int i = 0; i < modeleGlyphes->count; i++) bqSetGlypheVignette(&modeleGlyphes->items[i]);
  bqSetMainTitle(path);
  if (groupeListe) groupeListe->update();
  hideShown(viewDiag);
  hideShown(courbesDiag);
  hideShown(prefsDiag);
  if (calculGlyphes)
    for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = 1;
  bqMainAnalyseDialog();
  Fl::flush();
  bqMainExecuteSelected();
  // A script does not become the current workspace.
  ws_filename_on = 0;
  WS_changed_p = 0;
}

}  // namespace

void bqLoadFileAction(const char* path) {
  if (!path) return;
  LoadingGuard loading;
  std::string file = path;  // the caller's buffer may be reused while loading
  char message[1200];
  snprintf(message, sizeof message, "Loading %s ...", file.c_str());
  statusLabel(message);
  Fl::flush();
  int kind = 0;
  int index = bqLoadFile(file.c_str(), &kind, true, load_update_fn);
  if (index >= 0) {
    switch (kind) {
      case kFileScene:
        loadedScene(file.c_str(), index);
        break;
      case kFileWorkspace:
        loadedWorkspace(file.c_str());
        // Results shown before may no longer describe their scene.
        bqMainScenesChanged();
        break;
      case kFileResults:
        loadedResults(index);
        break;
      case kFileScript:
        loadedScript(file.c_str());
        break;
      default:
        break;
    }
    // Elements may have come with the file: default names go past them.
    update_elements_diag();
  }
  statusLabel(".");
  Fl::flush();
}

void load_update_fn(int kind, int index) {
  if (kind == kGlypheElement || kind == kGlypheAnalysis) {
    bqMainComputationsChanged();
    return;
  }
  if (kind != kGlypheModele) return;
  // The index is a slot of the scene table, not a registry position: slots
  // are reused in any order, so only the table's own bounds apply.
  if (!modeleGlyphes || !Groupes || index < 0 || index >= MaxNbGroupes || !Groupes[index]) return;
  Groupe* scene = Groupes[index];
  if (Glyphe* entry = bqGetGlypheByData(kGlypheModele, scene)) bqSetGlypheVignette(entry);
  if (groupeListe) groupeListe->update();
  bqMainComputationsChanged();
  if (scene->file && scene->file[0]) {
    Bq->notify(" + Loaded %s", scene->file);
    Fl::wait(0);
  }
}

bool bqWorkUnsaved() {
  if (WS_changed_p) return true;
  if (!modeleGlyphes) return false;
  for (int i = 0; i < modeleGlyphes->count; i++) {
    Groupe* scene = static_cast<Groupe*>(modeleGlyphes->items[i].data);
    if (scene && scene->modified) return true;
  }
  return false;
}

int bqAskSaveScene(Glyphe* entry) {
  Groupe* scene = entry ? static_cast<Groupe*>(entry->data) : nullptr;
  if (!scene || !scene->modified) return 1;
  int answer = Bq->ask_2(getLS("lsk_cb_savech_1", true), entry->title ? entry->title : "");
  if (answer != 1) return answer == 0 ? 0 : -1;
  // The chooser opens in the scene's folder with the scene's name in the
  // format that is written, so the original file of another format is not
  // overwritten with urban-model text under its old extension.
  std::string folder, preset = "Untitled.urb";
  if (scene->file && scene->file[0]) {
    char dir[4096];
    daz_filename_dir(scene->file, dir, sizeof dir);
    folder = dir;
    std::string name = daz_filename_name(scene->file);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (!name.empty()) preset = name + ".urb";
    // A whole path: the chooser that takes the name as relative to the
    // working folder then still starts in the scene's one.
    preset = folder + "/" + preset;
  }
  const char* chosen = daz_get_file_in(1, open_files_types[6], preset.c_str(), folder.empty() ? nullptr : folder.c_str());
  if (!chosen) return -1;
  const std::string path = chosen;
  // The file of another open scene is not written over: the scene is still
  // unsaved, and the caller stops rather than discard it.
  if (Glyphe* other = otherSceneOfFile(scene, path.c_str())) {
    Bq->warning(getLS("lsk_cb_savech_4", true), entry->title ? entry->title : "", path.c_str(),
                other->title ? other->title : "");
    return -2;
  }
  // A scene that could not be written is still unsaved: the caller stops
  // rather than discard it.
  if (bqExportGroupe(scene, path.c_str(), "urb", false) < 0) {
    Bq->error(getLS("lsk_cb_savech_3", true), path.c_str());
    return -2;
  }
  // The scene is that file from now on: the workspace names it, and
  // reopening the workspace reads the scene as it was saved.
  if (!scene->file || strcmp(scene->file, path.c_str()) != 0) {
    const std::string former = scene->file ? scene->file : "";
    scene->filename(path.c_str());
    WS_changed_p = 1;
    // Its results are named after its file and name it: they follow it, or
    // the workspace that names the new file would find none of them.
    if (!former.empty()) calculFollowSceneFile(scene, former.c_str());
    // The list shows it under its new file's name, as the reopened
    // workspace will.
    std::string title = daz_filename_name(path.c_str());
    const size_t dot = title.rfind('.');
    if (dot != std::string::npos) title.erase(dot);
    if (!title.empty() && (!entry->title || title != entry->title)) {
      char* copy = strdup(get_new_glyphe_name(kGlypheModele, title.c_str()));
      if (copy) {
        free(entry->title);
        entry->title = copy;
      }
    }
  }
  scene->modified = 0;
  if (groupeListe) groupeListe->redraw();
  return 1;
}

int bqAskSaveChangedScenes() {
  for (int i = 0; modeleGlyphes && i < modeleGlyphes->count; i++)
    if (bqAskSaveScene(&modeleGlyphes->items[i]) < 0) return -1;
  return 1;
}

int save_changes(int) {
  if (bqAskSaveChangedScenes() == -1) return -1;
  if (!WS_changed_p) return 1;
  int answer = Bq->ask_2(getLS("lsk_cb_savech_2", true),
                         ws_filename_on ? daz_filename_name(ws_filename) : "Untitled");
  if (answer == -1) return -1;
  if (answer == 0) return 1;
  std::string path;
  if (ws_filename_on) {
    path = ws_filename;
  } else {
    const char* chosen = daz_get_file(1, open_files_types[2], "Untitled.bqw");
    if (!chosen) return -1;
    path = chosen;
  }
  // A workspace that could not be written keeps the program where it was.
  return saveWorkspaceFile(path.c_str()) < 0 ? -1 : 1;
}

void bqMainPreferencesDialog() { bqPreferencesDialog(); }
void bqMainElementDialog() {
  bqElementDialog(nullptr, false);
  hideShown(courbesDiag);
}
void bqMainAnalyseDialog() { bqAnalyseDialog(); }
void bqMainViewDialog(const Projection* p) { bqViewDialog(p); }
void bqMainFacesPropsDialog() { bqFacesPropsDialog(); }
void bqMainComputationsChanged() { update_analyses_diag(); }
void bqMainScenesChanged() {
  analyses_scenes_changed();
  // Results drawn of a scene that has changed no longer describe it. They
  // are dropped here, outside any paint (a paint cannot tell the user: a
  // message would run the event loop and paint again), and the user is
  // told once; the results window that shows them closes.
  if (courbesDiag && courbesDiag->shown() && !calculResultsCurrent(c_calcul)) courbesDiag->hide();
  Calcul* shown = mainProjView ? mainProjView->calcul : nullptr;
  if (!shown || calculResultsCurrent(shown)) return;
  // Results drawn without their scene leave the view to show a scene.
  mainProjView->dropResults();
  bqMainViewFollows();
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
  if (Bq) Bq->warning("%s", calculStaleText(shown));
}
void bqMainExecuteSelected() { execute_selected_calcul(); }
void bqMainViewFollows() {
  if (viewDiag && viewDiag->shown() && mainProjView && mainProjView->proj)
    proj_to_view_diag(mainProjView->proj, false, false);
}
void hideShown(Fl_Window* window) {
  if (window && window->shown()) window->hide();
}
