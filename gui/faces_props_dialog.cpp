/*
 * Edits one set of surface properties in a non-modal window that is built on first opening and
 * afterwards only shown and hidden. Values come in from a clicked face, the first selected face or
 * a stored type and reach the widgets through showProps; they go out through dialogProps, either
 * copied into the selected faces or kept as a new named type. The widget pointers stay null until
 * buildDialog has run, so update_props_dialog and type_surface_to_diag test propSurfacesDiag
 * before using them. The buttons share one callback and differ by the numeric code it receives.
 */
#include "gui/faces_props_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <cstdlib>
#include <string>

#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/meteo_dialog.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "io/surface_types.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

bq_dialog* propSurfacesDiag = nullptr;
float surf_col[3] = {0.8f, 0.8f, 0.8f};
bq_props_browser* f_type = nullptr;
dazCheckButton* vegeta = nullptr;
dazSlider* f_mask = nullptr;
dazSlider* f_diff = nullptr;
dazSlider* f_ref = nullptr;
dazSlider* f_emis = nullptr;
dazCounter* f_s_temp = nullptr;
dazColorButton* f_col = nullptr;

bq_props_browser::bq_props_browser(int x, int y, int w, int h, const char* label)
    : bq_glyphe_browser(x, y, w, h, label) {}

bq_props_browser::~bq_props_browser() {}

namespace {

// The last selected surface type, or null.
SurfaceProps* lastSelectedType() {
  // The list is scanned from its end, so with several types selected the one furthest down wins.
  if (!surfacepropsGlyphes) return nullptr;
  for (int i = surfacepropsGlyphes->count - 1; i >= 0; i--)
    if (surfacepropsGlyphes->items[i].selected) return static_cast<SurfaceProps*>(surfacepropsGlyphes->items[i].data);
  return nullptr;
}

}  // namespace

// The item passed in is ignored: the selection decides, as it does for the load button.
void bq_props_browser::double_click(void*) { type_surface_to_diag(lastSelectedType()); }

namespace {

// The label of "Surface T." is kept in ISO-8859-1, as the program's texts are.
const char kSurfaceTempLabel[] = "Surface T. [\xb0" "C] :";
// Degrees C.
constexpr bq_value_range kSurfaceTempRange = {-100, 100, false, false};

// Sliders work in whole percents from 0 to 100, while SurfaceProps holds fractions; showProps and
// dialogProps convert between the two.
dazSlider* slider(int y, const char* label, double value) {
  dazSlider* s = new dazSlider(245, y, 148, 18, label);
  s->type(FL_HOR_NICE_SLIDER);
  s->align(FL_ALIGN_LEFT);
  s->bounds(0, 100);
  s->step(1);
  s->value(value);
  s->selection_color(216);
  return s;
}

// The code travels in the callback's pointer argument and is cast back to long by
// faces_props_dis_callback; it is never dereferenced.
dazButton* button(int x, int y, const char* label, long code) {
  dazButton* b = new dazButton(x, y, 25, 25, label);
  b->labelsize(12);
  b->tooltip("");
  b->callback(faces_props_dis_callback, (void*)code);
  return b;
}

// A face clicked in the view while the dialog is shown.
void viewPicked(Contour* face) {
  if (propSurfacesDiag && propSurfacesDiag->shown()) update_props_dialog(face);
}

void buildDialog() {
  // Picks in the view reach the dialog only from its first opening on, since the hook is set here.
  bq_props_dialog_update = viewPicked;
  Fl_Group* current = Fl_Group::current();
  // With no current group the window is created at top level instead of as a child of whatever
  // group was being filled; the previous group is put back at the end.
  Fl_Group::current(nullptr);
  propSurfacesDiag = new bq_dialog(400, 220, Key2Str(126));
  for (int k = 0; k < 3; k++) surf_col[k] = bqOptionsList[kVcColorStart].farray[k];

  f_type = new bq_props_browser(2, 2, 102, 180);
  f_type->set_glyphes(surfacepropsGlyphes);
  button(110, 50, "@<<", 2000);
  button(110, 80, "@>", 2010);
  dazButton* del = button(110, 120, nullptr, 59);
  if (Fl_Image* icon = getIcone(59, 1))
    del->image(icon);
  else
    del->label("X");

  // The fields stand right enough for their labels to stay inside the frame.
  Fl_Group* group = new Fl_Group(140, 2, 258, 210);
  group->box(FL_THIN_DOWN_FRAME);
  vegeta = new dazCheckButton(160, 5, 20, 20, "Use vegetation mask");
  vegeta->callback(faces_props_dis_callback, (void*)1000);
  f_mask = slider(30, "Opacity [%] :", 100);
  f_diff = slider(50, "Diffusion [%] :", 0);
  f_ref = slider(70, "Reflection [%] :", 100.0 * bqOptionsList[kAlbedoGlobal].fvalue);
  f_emis = slider(90, "Emissivity [%] :", 95);
  f_s_temp = new dazCounter(245, 110, 90, 18);
  // The converted text is a temporary that dies with this statement, so the label has to be
  // copied.
  f_s_temp->copy_label(bq_latin1_to_utf8(kSurfaceTempLabel).c_str());
  f_s_temp->align(FL_ALIGN_LEFT);
  // The counter's field gets the same bounds that dialogProps checks, both from kSurfaceTempRange,
  // so changing the range there changes both.
  f_s_temp->field->minimum = (float)kSurfaceTempRange.minimum;
  f_s_temp->field->maximum = (float)kSurfaceTempRange.maximum;
  f_s_temp->field->hasMinimum = f_s_temp->field->hasMaximum = true;
  f_s_temp->step = 1;
  f_s_temp->value(23);
  f_col = new dazColorButton(245, 135, 20, 20, "Material color :");
  f_col->align(FL_ALIGN_LEFT);
  f_col->colorfv(surf_col);
  dazReturnButton* apply = new dazReturnButton(308, 180, 80, 25, "Apply");
  apply->tooltip("Apply values to all selected faces");
  apply->labelsize(12);
  apply->callback(faces_props_dis_callback, (void*)62);
  group->end();
  diag_help_button(propSurfacesDiag, faces_props_dis_callback);
  propSurfacesDiag->resizable(nullptr);
  propSurfacesDiag->end();
  // Non-modal, so that faces can still be clicked in the view while the dialog is open.
  propSurfacesDiag->set_non_modal();
  Fl_Group::current(current);
}

// Opacity and diffusion are locked for vegetation because applyToSelection replaces them with
// fixed values.
void vegetalSliders(bool vegetal) {
  if (vegetal) {
    f_mask->deactivate();
    f_diff->deactivate();
  } else {
    f_mask->activate();
    f_diff->activate();
  }
}

// Fractions become percents here: an opacity of 0.75 puts the slider at 75.
void showProps(const SurfaceProps& p) {
  f_mask->value(100.0 * p.opacity);
  f_diff->value(100.0 * p.diffusion);
  f_ref->value(100.0 * p.albedo);
  f_emis->value(100.0 * p.emissivity);
  f_s_temp->value(p.surf_temp);
  // A value refused earlier may have left the field red; the number just loaded replaces it, so
  // the normal colour comes back.
  bq_field_mark_accepted(f_s_temp->field);
  vegeta->value(p.vegetal ? 1 : 0);
  vegetalSliders(p.vegetal != 0);
  // The colour is copied into the shared array, never pointed at, so editing it cannot alter the
  // face or type it came from.
  for (int k = 0; k < 3; k++) surf_col[k] = p.color[k];
  f_col->colorfv(surf_col);
  propSurfacesDiag->redraw();
}

// The dialog's values; opacity and diffusion as the sliders show them.
// False (the user told which value and what it takes) when the typed
// surface temperature is out of its range.
bool dialogProps(SurfaceProps* p) {
  // The temperature is the one typed value that can be refused, so it is read first and a refusal
  // leaves the other members of p unset. Callers must drop p on false.
  if (!bq_field_take(f_s_temp->field, kSurfaceTempRange, &p->surf_temp, f_s_temp->label())) return false;
  p->vegetal = vegeta->value() ? 1 : 0;
  p->opacity = (float)(f_mask->value() / 100.0);
  p->diffusion = (float)(f_diff->value() / 100.0);
  p->albedo = (float)(f_ref->value() / 100.0);
  p->emissivity = (float)(f_emis->value() / 100.0);
  for (int k = 0; k < 3; k++) p->color[k] = surf_col[k];
  return true;
}

// Floats are compared exactly, so two types count as equal only when no value differs at all;
// names play no part.
bool sameValues(const SurfaceProps& a, const SurfaceProps& b) {
  return a.opacity == b.opacity && a.diffusion == b.diffusion && a.albedo == b.albedo &&
         a.emissivity == b.emissivity && a.surf_temp == b.surf_temp && a.vegetal == b.vegetal &&
         a.color[0] == b.color[0] && a.color[1] == b.color[1] && a.color[2] == b.color[2];
}

// The path is copied first, so the save does not depend on how long the returned pointer stays
// good.
void saveTypes() {
  const std::string path = bq_surface_types_path();
  bqSaveSurfaceProps(path.c_str());
}

void applyToSelection() {
  // A running computation reads these values point after point.
  if (computation_on) {
    Bq->warning("%s", getLS("lsk_fprops_cb_2", true));
    return;
  }
  // Nothing is applied while a value is refused.
  SurfaceProps p;
  // Leaving here keeps the window open with the refused field marked; only a completed apply hides
  // it.
  if (!dialogProps(&p)) return;
  Groupe* scene = mainProjView ? mainProjView->grp : nullptr;
  if (scene) {
    if (p.vegetal) {
      // Vegetation overrides the locked sliders: 75 % opacity and no diffusion, whatever they
      // show. A type stored by storeType keeps the slider values instead, and gets these only when
      // applied to faces.
      p.opacity = 0.75f;
      p.diffusion = 0.0f;
    }
    for (int i = 0; i < scene->nbContours; i++) {
      Contour& face = scene->contours[i];
      if (!face.selected) continue;
      // Each face receives its own copy of the values, so deleting or adding types later does not
      // touch it.
      face.props = p;
      scene->modified = 1;
      // Results that used the faces' old properties are known stale by it.
      ++bqFaceEdits;
    }
    bqMainScenesChanged();
    Projection* proj = mainProjView->proj;
    // The view is redrawn from here only for a projection marked hidden whose code lies outside
    // the span from kProjIsoaire to kProjSolarPaths, both ends included.
    if (scene->modified && proj && (proj->code < kProjIsoaire || proj->code > kProjSolarPaths) && proj->hidden) {
      mainProjView->needsRedraw = 1;
      mainProjView->redraw();
    }
  }
  propSurfacesDiag->hide();
}

// The longest surface type name the types file reads back.
constexpr size_t kTypeNameBytes = 254;

// Stores the dialog's values as a named type. The record is allocated here and belongs to the
// glyph list once bqAddGlyphe accepts it; on each earlier exit after the allocation it must be
// freed here.
void storeType() {
  SurfaceProps props;
  // Values are checked before the name is asked for, so a refused temperature does not cost the
  // user a typed name.
  if (!dialogProps(&props)) return;
  // The second button gives up the new type: it is a Cancel, not a "NO".
  const char* typed = daz_get_string_from_user("New type name :", "", "OK", "Cancel", 6);
  if (!typed) return;
  const std::string name = typed;
  // The types file must give the name back as it is: a name it cannot write
  // or read whole is refused.
  if (name.empty() || !daz_xml_keeps(name.c_str()) || name.size() > kTypeNameBytes) {
    Bq->warning(getLS("lsk_name_refused_1", true), (int)kTypeNameBytes);
    return;
  }
  SurfaceProps* record = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
  if (!record) return;
  *record = props;
  // Looks for a type with the same values. The user is asked about the first match only: a no
  // drops the new record, a yes ends the search and stores the duplicate.
  for (int i = 0; surfacepropsGlyphes && i < surfacepropsGlyphes->count; i++) {
    const Glyphe& g = surfacepropsGlyphes->items[i];
    const SurfaceProps* other = static_cast<const SurfaceProps*>(g.data);
    if (!other || !g.title || !sameValues(*other, *record)) continue;
    if (!Bq->ask(getLS("lsk_fprops_cb_1", true), g.title)) {
      free(record);
      return;
    }
    break;
  }
  // On false the list has not taken the record, so it is still ours to free.
  if (!bqAddGlyphe(kGlypheSurfaceType, name.c_str(), record)) {
    free(record);
    return;
  }
  // The file is written before the list is refreshed, and only after a successful addition.
  saveTypes();
  f_type->new_list();
  f_type->redraw();
}

void deleteTypes() {
  if (!surfacepropsGlyphes) return;
  const int before = surfacepropsGlyphes->count;
  // Going down from the end keeps the indexes still to visit valid when a disposal shortens the
  // list.
  for (int i = surfacepropsGlyphes->count - 1; i >= 0; i--)
    if (surfacepropsGlyphes->items[i].selected) bqDisposeGlyphe(&surfacepropsGlyphes->items[i]);
  // The file is rewritten only if the count changed, so pressing delete with nothing selected
  // leaves it alone.
  if (surfacepropsGlyphes->count != before) saveTypes();
  f_type->new_list();
  f_type->position(0);
  f_type->redraw();
}

}  // namespace

const char* bq_surface_types_path() { return daz_get_app_file("surface_props.dat"); }

void bqFacesPropsDialog() {
  if (!propSurfacesDiag) buildDialog();
  Groupe* scene = mainProjView ? mainProjView->grp : nullptr;
  if (scene && scene->nbContours > 0) {
    // Only the first selected face fills the dialog, though applying writes to all the selected
    // ones.
    for (int i = 0; i < scene->nbContours; i++) {
      if (!scene->contours[i].selected) continue;
      update_props_dialog(&scene->contours[i]);
      break;
    }
  }
  // The list may have been replaced since the dialog was built, so the browser is pointed at the
  // current one before it is refilled.
  if (f_type->glyphes != surfacepropsGlyphes) f_type->set_glyphes(surfacepropsGlyphes);
  f_type->new_list();
  propSurfacesDiag->show();
}

void update_props_dialog(Contour* face) {
  if (!face || !propSurfacesDiag) return;
  showProps(face->props);
}

void type_surface_to_diag(SurfaceProps* type) {
  if (!type || !propSurfacesDiag) return;
  showProps(*type);
}

void faces_props_dis_callback(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 62:
      applyToSelection();
      break;
    case 1000:
      // Ticking vegetation only locks or frees the two sliders; faces change when the values are
      // applied.
      vegetalSliders(vegeta->value() != 0);
      break;
    case 2000:
      storeType();
      break;
    case 2010:
      type_surface_to_diag(lastSelectedType());
      break;
    case 59:
      deleteTypes();
      break;
    case 57:
      bqHelpDialog("bq_props_win.html", nullptr);
      break;
    default:
      break;
  }
}
