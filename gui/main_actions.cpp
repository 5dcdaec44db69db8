#include "gui/main_actions.h"

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <cstdio>

#include "core/bq.h"
#include "core/locale.h"
#include "gui/analyses_dialog.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "io/scene_export.h"
#include "io/scene_load.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"

unsigned char computation_on = 0;
int bq_loading_on = 0;
unsigned char WS_changed_p = 0;
char ws_filename[1024] = "";
unsigned char ws_filename_on = 0;

const char* open_files_types[14] = {
    "Brisquel WorkSpace\t*.bqw\nVRML files\t*.{vrml,wrl}\n3D Studio files\t*.{3ds,prj}\nDXF files\t*.dxf\n"
    "Wavefront OBJ files\t*.obj\nBrisquel URB files\t*.urb\nRAW files\t*.raw\nXYZ files\t*.xyz\n"
    "Brisquel terrain files\t*.ter\nBrisquel 2.0 files\t*.bib\nBrisquel Script files\t*.bqx\n"
    "Brisquel Results files\t*.trf\n",
    "VRML files\t*.{vrml,wrl}\n3D Studio files\t*.{3ds,prj}\nBrisquel URB files\t*.urb\nDXF files\t*.dxf\n"
    "OBJ files\t*.obj\nRAW files\t*.raw\nXYZ files\t*.xyz\nBrisquel 2.0 files\t*.bib\n",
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

void bqMainMenuAction(int code) {
  if (computation_on || bq_loading_on) return;
  switch (code) {
    case 54:
    case 666:
      bqQuitAction();
      break;
    case 122:
      bqAnalyseDialog();
      break;
    default:
      break;
  }
}

namespace {

// The status bar keeps its own copy: the text it shows must not change when
// the buffer it came from is reused.
void statusLabel(const char* text) {
  if (!user_notif_o) return;
  user_notif_o->copy_label(text);
  user_notif_o->redraw();
}

// Shows the scene in the view with its own projection.
void showScene(Groupe* scene) {
  if (!mainProjView) return;
  mainProjView->groupe(scene);
  mainProjView->calcul = nullptr;
  mainProjView->proj = scene ? &scene->view : nullptr;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

// Counts the loads under way for as long as it lives.
struct LoadingGuard {
  LoadingGuard() { bq_loading_on++; }
  ~LoadingGuard() { bq_loading_on--; }
};

}  // namespace

void bqLoadFileAction(const char* path) {
  if (!path) return;
  LoadingGuard loading;
  char message[1200];
  snprintf(message, sizeof message, "Loading %s ...", path);
  statusLabel(message);
  Fl::flush();
  Groupe* scene = groupeLoad(path, nullptr, true, false);
  if (scene) {
    Glyphe* entry = bqAddGlyphe(kGlypheModele, path, scene);
    if (entry) {
      load_update_fn(kGlypheModele, scene->slot);
      showScene(scene);
    } else {
      delete scene;
    }
    WS_changed_p = 1;
  }
  statusLabel(".");
  Fl::flush();
}

void load_update_fn(int kind, int index) {
  if (kind != kGlypheModele) return;
  if (!modeleGlyphes || index < 0 || index >= MaxNbGroupes || !Groupes || !Groupes[index]) return;
  Groupe* scene = Groupes[index];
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

int save_changes(int action) {
  if (modeleGlyphes) {
    for (int i = 0; i < modeleGlyphes->count; i++) {
      Glyphe* entry = &modeleGlyphes->items[i];
      Groupe* scene = static_cast<Groupe*>(entry->data);
      if (!scene || !scene->modified) continue;
      int answer = Bq->ask_2(getLS("lsk_cb_savech_1", true), entry->title ? entry->title : "");
      if (answer == -1) return -1;
      if (answer == 0) continue;
      const char* preset = scene->file ? daz_filename_name(scene->file) : nullptr;
      const char* chosen = daz_get_file(1, open_files_types[6], preset && preset[0] ? preset : "Untitled.urb");
      if (!chosen) return -1;
      // A scene that could not be written is still unsaved: stop here rather
      // than let the caller discard it.
      if (bqExportGroupe(scene, chosen, "urb", false) < 0) {
        Bq->error(getLS("lsk_cb_savech_3", true), chosen);
        return -1;
      }
    }
  }
  if (!WS_changed_p) return 1;
  int answer = Bq->ask_2(getLS("lsk_cb_savech_2", true),
                         ws_filename_on ? daz_filename_name(ws_filename) : "Untitled");
  if (answer == -1) return -1;
  if (answer == 0) return 1;
  // The workspace writer is not there yet: keep the program open rather than
  // pretend the work was saved.
  Bq->error(getLS("lsk_cb_savech_4", true));
  return -1;
}
