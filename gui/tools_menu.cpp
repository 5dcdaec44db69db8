/*
 * Turns picks in the tools menu into work on the scene shown in the main view, and runs the dialog
 * that turns, scales, shifts or mirrors scenes. A pick reaches tools_dis_callback as a number:
 * those listed in kExports go to exportScene, the others to a switch. The dialog is built on first
 * use and kept in global widget pointers; its buttons come back through transf_dis_callback, again
 * by number. Apply reads and checks the fields first and changes scenes and elements last.
 * Appending and transforming both end by flagging the work as changed, clearing isRead on the
 * shown results and refreshing the view and the scene list.
 */
#include "gui/tools_menu.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Progress.H>

#include <cmath>
#include <cstdint>
#include <string>

#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/workspace.h"
#include "core/bq.h"
#include "core/locale.h"
#include "gui/dialog_base.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/scene_list.h"
#include "gui/toolbars.h"
#include "io/file_load.h"
#include "io/scene_export.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_widgets.h"

// The terrain text export has no format to write, so it has no item.
Fl_Menu_Item tools_menu[] = {
    {"lsk_tools_app", 0, nullptr, (void*)4, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"lsk_tools_tra", 0, nullptr, (void*)8, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"lsk_tools_exp", 0, nullptr, nullptr, FL_SUBMENU, FL_NORMAL_LABEL, 0, 12, 0},
    {"Brisquel URB", 0, nullptr, (void*)1, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"Simple OBJ", 0, nullptr, (void*)15, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"VRML 2.0", 0, nullptr, (void*)6, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"XYZ", 0, nullptr, (void*)9, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"RAW", 0, nullptr, (void*)10, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {"3D Metafile (3DMF)", 0, nullptr, (void*)2, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
    {"lsk_tool_sct", 0, nullptr, (void*)5, FL_MENU_DIVIDER, FL_NORMAL_LABEL, 0, 12, 0},
    {"lsk_tools_hlp", 0, nullptr, (void*)65, 0, FL_NORMAL_LABEL, 0, 12, 0},
    {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};

// These stay null until bqTransformDialog first builds the dialog, and are then kept, since Apply
// hides the window rather than deleting it. The functions that read the fields do not test them
// for null, so they may run only once the dialog exists.
bq_dialog* transDiag = nullptr;
dazFloatField* rot_z = nullptr;
dazFloatField* scal_f = nullptr;
dazFloatField* trans_x = nullptr;
dazFloatField* trans_y = nullptr;
dazFloatField* trans_z = nullptr;
dazButton* get_pt = nullptr;
dazCheckButton* mir_x = nullptr;
dazCheckButton* mir_y = nullptr;
dazCheckButton* rev_yz = nullptr;
dazCheckButton* to_elems = nullptr;
dazCheckButton* to_all = nullptr;

namespace {

// Widens the int to pointer size before the cast; the callbacks undo it in the reverse order, so
// 62 stored on a button comes back as 62.
void* codeData(int code) { return reinterpret_cast<void*>(static_cast<intptr_t>(code)); }

// Null both when there is no main view and when the view shows no scene, so callers need a single
// test.
Groupe* shownScene() { return mainProjView ? mainProjView->grp : nullptr; }

// One export format. The code ties a row to its menu item, and the format string is what
// bqExportGroupe receives.
struct ExportKind {
  int code;
  const char* filter;  // null: every file
  const char* name;
  const char* format;
  bool rereads;  // the shown results are read again after it
};

// A new format needs a row here and an item with the same code in tools_menu; an item without a
// row falls through to the callback's switch and does nothing there unless it has a case.
const ExportKind kExports[] = {
    {1, "Brisquel URB files\t*.urb\n", "Untitled.urb", "urb", true},
    {2, "QuickDraw 3D meta files\t*.3dmf\n", "Untitled.3dmf", "3dmf", false},
    {6, "VRML files\t*.{vrml,wrl}\n", "Untitled.vrml", "vrml", true},
    {9, "XYZ files\t*.xyz\n", "Untitled.xyz", "xyz", false},
    {10, "RAW files\t*.raw\n", "Untitled.raw", "raw", false},
    {15, nullptr, "Untitled.obj", "obj", true},
};

// A null answer is how the callback tells exports from other actions: 15 finds the "obj" row,
// while 4 finds none and goes on to the switch.
const ExportKind* exportKind(int code) {
  for (const ExportKind& k : kExports)
    if (k.code == code) return &k;
  return nullptr;
}

// Stops at the first selected contour. The scene must not be null; the callback tests it
// beforehand.
bool anySelectedFace(Groupe* scene) {
  for (int i = 0; i < scene->nbContours; i++)
    if (scene->contours[i].selected) return true;
  return false;
}

// Touches just the computation attached to the main view; without one it does nothing.
void markShownResultsUnread() {
  if (mainProjView && mainProjView->calcul) mainProjView->calcul->isRead = 0;
}

// The flag is set before redraw(), which in FLTK merely queues the drawing, so the view finds it
// set when it draws.
void redrawView() {
  if (!mainProjView) return;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

// Runs from file choice to report. A cancelled choice ends silently, and a result other than 1
// shows the error with the path and leaves the results' read state alone.
void exportScene(Groupe* scene, const ExportKind& kind, bool selectedOnly) {
  const char* chosen = daz_get_file(1, kind.filter, kind.name);
  if (!chosen) return;
  // Copied at once, so the path no longer depends on the chooser's own buffer during the calls
  // that follow.
  const std::string path = chosen;
  if (bqExportGroupe(scene, path.c_str(), kind.format, selectedOnly) != 1) {
    if (Bq) Bq->error(getLS("lsk_tools_cb_err", true), path.c_str());
    return;
  }
  if (Bq) Bq->notify(getLS("lsk_tools_cb_saved", true), path.c_str());
  if (kind.rereads) markShownResultsUnread();
}

// Each line is a description, a tab and a pattern, with braces around alternative extensions.
const char* kSceneFilter =
    "VRML files\t*.{vrml,wrl}\n3D Studio files\t*.{3ds,prj}\nBrisquel URB files\t*.urb\nDXF files\t*.dxf\n"
    "OBJ files\t*.obj\nRAW files\t*.raw\nXYZ files\t*.xyz\nBrisquel 2.0 files\t*.bib\n";

void appendModel(Groupe* scene) {
  const char* chosen = daz_get_file(0, kSceneFilter, nullptr);
  if (!chosen) return;
  const std::string path = chosen;
  if (Bq) Bq->notify("Appending file : %s...", path.c_str());
  // Puts the message on screen now; loading blocks the event loop, so it would otherwise not
  // appear until the load was over.
  Fl::flush();
  int kind = 0;
  // A failed load is reported by the loader and leaves the scene as it was.
  if (bqLoadGroupe(path.c_str(), &kind, false, scene) < 0) return;
  // From here the scene has really grown, so everything that depends on it is brought up to date:
  // change flags, results, scene list entry, view.
  scene->modified = 1;
  WS_changed_p = 1;
  markShownResultsUnread();
  bqMainScenesChanged();
  if (Glyphe* entry = bqGetGlypheByData(kGlypheModele, scene)) bqSetGlypheVignette(entry);
  redrawView();
  if (groupeListe) groupeListe->update();
  // Removes the "Appending file" notice, and the flush below shows that along with the redraws
  // queued above.
  if (user_notif_o) user_notif_o->label("");
  Fl::flush();
}

// A script is made of computations, so with none in the list the user is warned before a file name
// is even requested.
void saveScript() {
  if (!calculGlyphes || calculGlyphes->count == 0) {
    if (Bq) Bq->warning("%s", getLS("lsk_tools_cb_scr", true));
    return;
  }
  const char* chosen = daz_get_file(1, "Brisquel Script files\t*.bqx\n", "Untitled.bqx");
  if (!chosen) return;
  const std::string path = chosen;
  // The workspace writer reports its own failures.
  if (bqSaveWorkspace(path.c_str(), true) == 1 && Bq) Bq->notify(getLS("lsk_tools_cb_saved", true), path.c_str());
}

}  // namespace

dazMenuButton* bqToolsMenu(int x, int y, int h) {
  dazMenuButton* button = new dazMenuButton(x, y, 60, h);
  button->copy_label(getLS("lsk_tb_tools_1", true));
  // Works on the shared tools_menu table itself, and comes before the table is given to the button
  // so that the button starts with finished labels.
  setMenuItemsIcones(tools_menu);
  button->menu(tools_menu);
  button->callback(tools_dis_callback);
  if (Fl_Image* icon = getIcone(53, 1)) button->image(icon);
  button->copy_tooltip(getLS("lsk_tb_tools_2", true));
  return button;
}

// Ignored while a computation runs. An export first settles what to write, then needs a scene;
// appending and transforming need a scene too, whereas the script and the help do not.
void tools_dis_callback(Fl_Widget* widget, void* data) {
  if (computation_on) return;
  int code = static_cast<int>(reinterpret_cast<intptr_t>(data));
  // The menu button hands over the chosen item's code.
  if (Fl_Menu_* menu = dynamic_cast<Fl_Menu_*>(widget))
    if (const Fl_Menu_Item* item = menu->mvalue()) code = static_cast<int>(reinterpret_cast<intptr_t>(item->user_data()));
  Groupe* scene = shownScene();
  const ExportKind* kind = exportKind(code);
  bool selectedOnly = false;
  // The question is put only when it matters: an export, a scene, and at least one selected face.
  // An answer of -1 abandons the export, 1 keeps the selected faces, and any other writes the
  // whole scene, as does a missing Bq.
  if (kind && scene && anySelectedFace(scene)) {
    const int answer = Bq ? Bq->ask_2("Export the selected surfaces <b>only</b> ?") : 0;
    if (answer == -1) return;
    selectedOnly = answer == 1;
  }
  // The largest code in tools_menu is 65, so no item of that table is stopped here.
  if (code > 65) return;
  if (kind) {
    if (!scene) {
      if (Bq) Bq->info("%s", getLS("lsk_tools_cb_exp", true));
      return;
    }
    exportScene(scene, *kind, selectedOnly);
    return;
  }
  switch (code) {
    case 4:
      if (!scene) {
        if (Bq) Bq->info("%s", getLS("lsk_tools_cb_app", true));
        return;
      }
      appendModel(scene);
      return;
    case 5:
      saveScript();
      return;
    case 8:
      if (!scene) {
        if (Bq) Bq->info("%s", getLS("lsk_tools_cb_tra", true));
        return;
      }
      bqTransformDialog();
      return;
    case 65:
      bqHelpDialog("bq_tools_win.html", nullptr);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- transformation

namespace {

// With bounded false the limits are still stored but both flags are off, which is why the callers
// can pass 0, 0 for them.
dazFloatField* floatField(int x, int y, int w, int h, const char* label, float lo, float hi, bool bounded) {
  dazFloatField* f = new dazFloatField(x, y, w, h, label);
  f->hasMinimum = f->hasMaximum = bounded;
  f->minimum = lo;
  f->maximum = hi;
  return f;
}

void buildTransformDialog() {
  Fl_Group* saved = Fl_Group::current();
  // An FLTK widget joins the group that is current when it is made. Clearing it keeps the dialog a
  // window of its own instead of a child of whatever was being built; the saved group is put back
  // at the end.
  Fl_Group::current(nullptr);
  transDiag = new bq_dialog(50, 50, 290, 300, "Scene transformation");
  // Keeps the dialog above the main window without blocking it, so a point can still be picked in
  // the view.
  transDiag->set_non_modal();
  // The fields stand right enough for the long rotation label to keep clear
  // of the window's edge.
  rot_z = floatField(228, 10, 55, 18, "Rotation around Z [-180,180 deg] :", -180, 180, true);
  // Read whole when applied: the field itself would turn a typed 0 or a
  // negative scale into its least positive one without a word.
  scal_f = floatField(228, 35, 55, 18, "Scale factor :", 0, 0, false);
  Fl_Box* label = new Fl_Box(10, 60, 200, 20, "Translation :");
  label->box(FL_NO_BOX);
  label->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  label->labelfont(daz_label_font);
  label->labelsize(daz_label_size);
  label->labelcolor(daz_label_color);
  trans_x = floatField(30, 80, 60, 20, "Dx", 0, 0, false);
  trans_y = floatField(115, 80, 60, 20, "Dy", 0, 0, false);
  trans_z = floatField(200, 80, 60, 20, "Dz", 0, 0, false);
  get_pt = new dazButton(260, 80, 18, 20, "@4->");
  get_pt->labelsize(6);
  get_pt->tooltip("Get new origin coordinates");
  get_pt->callback(transf_dis_callback, codeData(200));
  mir_x = new dazCheckButton(80, 125, 20, 20, "Mirror on X");
  mir_y = new dazCheckButton(180, 125, 20, 20, "Mirror on Y");
  rev_yz = new dazCheckButton(80, 150, 20, 20, "Reverse Y and Z coordinates");
  to_elems = new dazCheckButton(10, 200, 20, 20, "Apply to elements");
  to_all = new dazCheckButton(10, 225, 20, 20, "Apply to all loaded scenes");
  // Placed from the window's bottom right corner: in a 290 x 300 dialog it stands at 190, 270.
  dazReturnButton* apply = new dazReturnButton(transDiag->w() - 100, transDiag->h() - 30, 80, 25, "Apply");
  apply->labelsize(12);
  apply->tooltip("Apply values to all selected faces");
  apply->callback(transf_dis_callback, codeData(62));
  diag_help_button(transDiag, transf_dis_callback);
  transDiag->resizable(nullptr);
  transDiag->end();
  Fl_Group::current(saved);
}

// The typed transformation, each value within what the scene can take.
struct Motion {
  float rotation, scale, dx, dy, dz;
};

// Scales from 1/100000 to 10000 times, either way: a negative one reflects
// the scene through the new origin. Zero would flatten every face onto it.
constexpr double kMinScale = 1e-5, kMaxScale = 10000;
// Coordinates beyond this leave the scenes' boxes and the float precision
// of their points behind.
constexpr double kMaxOffset = 1e8;

bool readScale(float* scale) {
  double s = 0;
  if (bq_field_number(scal_f, &s) && std::fabs(s) >= kMinScale && std::fabs(s) <= kMaxScale) {
    bq_field_mark_accepted(scal_f);
    *scale = static_cast<float>(s);
    return true;
  }
  // Read through Fl_Input_ to get the text as typed, so that the message can quote even what is
  // not a number.
  const std::string typed = static_cast<Fl_Input_*>(scal_f)->value();
  // The limits go in as the positive interval, then the negative one, each from low to high; the
  // locale text must take them in that order.
  if (Bq)
    Bq->warning(getLS("lsk_tools_transf_2", true), bq_field_name(scal_f->label()).c_str(), kMinScale, kMaxScale,
                -kMaxScale, -kMinScale, typed.c_str());
  bq_field_mark_refused(scal_f);
  return false;
}

// False (the user told which field and why) when a value is refused.
bool readMotion(Motion* m) {
  // Only the field refused now shows red.
  for (dazFloatField* f : {rot_z, scal_f, trans_x, trans_y, trans_z}) bq_field_mark_accepted(f);
  const bq_field_range rotation = {-180, 180, false, false};
  const bq_field_range offset = {-kMaxOffset, kMaxOffset, false, false};
  // The && chain stops at the first refused field, so the user gets one message at a time. The
  // later members of m are then unset, and the caller must drop it.
  return bq_field_take(rot_z, rotation, &m->rotation) && readScale(&m->scale) &&
         bq_field_take(trans_x, offset, &m->dx) && bq_field_take(trans_y, offset, &m->dy) &&
         bq_field_take(trans_z, offset, &m->dz);
}

// Whether every element, moved with the scene, can still be sampled at its
// step; otherwise the user is told which cannot (a scale can give them more
// samples than the results buffer holds) and nothing is transformed.
bool elementsSampleWhenMoved(const Motion& m) {
  // The samples depend on the same values that applyTransform will use, so the rotation is negated
  // here as well; a change of sign or argument order there must be made here too.
  const bool mx = mir_x->value(), my = mir_y->value(), swap = rev_yz->value();
  std::string refused;
  int count = 0;
  for (int i = 0; elementGlyphes && i < elementGlyphes->count; i++) {
    const Glyphe& entry = elementGlyphes->items[i];
    Element* element = static_cast<Element*>(entry.data);
    if (!element || element->samplesWhenMoved(m.dx, m.dy, m.dz, -m.rotation, m.scale, mx, my, swap)) continue;
    // Counting goes on past ten while naming stops: with 14 refused elements the message lists ten
    // titles, then "...", and gives 14 as the number.
    if (++count > 10) continue;
    refused += "<li>";
    refused += daz_html_text(entry.title ? entry.title : "?");
    refused += "</li>";
  }
  if (count == 0) return true;
  if (count > 10) refused += "<li>...</li>";
  if (Bq) Bq->warning(getLS("lsk_tools_transf_3", true), count, refused.c_str());
  return false;
}

// All checks and questions come before the first change, so a refusal leaves scenes and elements
// untouched and the dialog open with its values for another try.
void applyTransform() {
  if (computation_on) {
    if (Bq) Bq->info("%s", getLS("lsk_tools_cb_run", true));
    return;
  }
  Groupe* shown = shownScene();
  const bool elements = to_elems->value(), all = to_all->value();
  // With "all loaded scenes" ticked, no scene needs to be shown.
  if (!shown && !all) {
    if (Bq) Bq->info("%s", getLS("lsk_tools_cb_tra", true));
    return;
  }
  Motion m;
  if (!readMotion(&m)) return;
  if (elements && !elementsSampleWhenMoved(m)) return;
  // Leaving the elements behind would shift them relative to the scene, so when some exist and
  // their box is not ticked the user must confirm.
  if (!elements && elementGlyphes && elementGlyphes->count > 0 && Bq &&
      !Bq->ask("%s", getLS("lsk_tools_transf_1", true)))
    return;
  const float dx = m.dx, dy = m.dy, dz = m.dz;
  // The typed angle changes sign here: 30 degrees is passed on as -30.
  const float angle = -m.rotation, scale = m.scale;
  const bool mx = mir_x->value(), my = mir_y->value(), swap = rev_yz->value();
  if (modeleGlyphes)
    for (int i = 0; i < modeleGlyphes->count; i++) {
      Groupe* g = static_cast<Groupe*>(modeleGlyphes->items[i].data);
      if (!all && g != shown) continue;
      g->transform(dx, dy, dz, angle, scale, mx, my, swap);
      g->modified = 1;
      // The view is handed its scene again after the change, before the redraw further down.
      if (g == shown && mainProjView) mainProjView->groupe(g);
      // A single scene was wanted and has been done.
      if (!all) break;
    }
  if (elements && elementGlyphes)
    for (int i = 0; i < elementGlyphes->count; i++)
      static_cast<Element*>(elementGlyphes->items[i].data)->transforme(dx, dy, dz, angle, scale, mx, my, swap);
  WS_changed_p = 1;
  // The shown results were computed on the scene as it was.
  markShownResultsUnread();
  bqMainScenesChanged();
  redrawView();
  if (groupeListe) groupeListe->update();
  transDiag->hide();
}

}  // namespace

void bqTransformDialog() {
  // Raised first, so that the dialog shown afterwards ends up above it.
  if (mainWindow) mainWindow->show();
  if (!transDiag) buildTransformDialog();
  // A point can be picked in the parallel view only. This is decided at opening and not revised if
  // the view changes while the dialog stays up.
  if (mainProjView && mainProjView->proj && mainProjView->proj->code == kProjParallel)
    get_pt->activate();
  else
    get_pt->deactivate();
  // Zero rotation and offsets with a scale of 1 leave a scene unmoved, so applying straight away
  // without mirrors or reversal shifts nothing.
  rot_z->value(0);
  scal_f->value(1);
  trans_x->value(0);
  trans_y->value(0);
  trans_z->value(0);
  // A value refused before is no longer shown.
  for (dazFloatField* f : {rot_z, scal_f, trans_x, trans_y, trans_z}) bq_field_mark_accepted(f);
  // Mirrors and reversal are cleared, while the two "Apply to" boxes keep their state from the
  // previous opening.
  mir_x->value(0);
  mir_y->value(0);
  rev_yz->value(0);
  transDiag->show();
}

void transf_dis_callback(Fl_Widget*, void* data) {
  switch (static_cast<int>(reinterpret_cast<intptr_t>(data))) {
    case 200: {
      if (computation_on || !mainProjView) return;
      float point[3];
      // The array is uninitialised until a point is grabbed; without one, the function leaves and
      // the offsets keep their values.
      if (!mainProjView->grabPoint(point, true)) return;
      trans_x->value(point[0]);
      trans_y->value(point[1]);
      trans_z->value(point[2]);
      return;
    }
    case 57:
      bqHelpDialog("bq_transf_win.html", nullptr);
      return;
    case 62:
      applyTransform();
      return;
    default:
      return;
  }
}
