#include "gui/element_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/modeler_element.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/field_check.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/modeler_run.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "gui/window_place.h"
#include "model/geometry.h"
#include "model/gl_compute.h"
#include "model/modeler.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_paste.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

bq_element_dialog* elemDiag = nullptr;
float ecolor[4] = {0, 0, 1, 1};
int elem_count = 1;
Element* _edited_elem = nullptr;
Element* _edited_multi_elem = nullptr;

Fl_Menu_Item elem_type_menu[] = {
    {"* Analysis element:", 0, 0, (void*)0, FL_MENU_INACTIVE, FL_NORMAL_LABEL, FL_BOLD, 12, FL_BLACK},
    {"Points", 0, 0, (void*)130, 0, 0, 0, 12, 0},
    {"Polyline", 0, 0, (void*)131, 0, 0, 0, 12, 0},
    {"Zone", 0, 0, (void*)132, 0, 0, 0, 12, 0},
    {"* Urban volume:", 0, 0, (void*)0, FL_MENU_INACTIVE, FL_NORMAL_LABEL, FL_BOLD, 12, FL_BLACK},
    {"Extruded surface", 0, 0, (void*)162, 0, 0, 0, 12, 0},
    {"Tree(s)", 0, 0, (void*)161, 0, 0, 0, 12, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0}};

Fl_Menu_Item arbre_type_menu[] = {{"", 0, 0, (void*)164, 0, 0, 0, 12, 0},
                                  {"", 0, 0, (void*)163, 0, 0, 0, 12, 0},
                                  {"", 0, 0, (void*)165, 0, 0, 0, 12, 0},
                                  {0, 0, 0, 0, 0, 0, 0, 0, 0}};

namespace bqelem {
dazChoice* e_type = nullptr;
dazField* ename = nullptr;
dazCounter* a_mask = nullptr;
dazColorButton* e_col = nullptr;
dazFloatField* zcoord = nullptr;
dazField* ecoords = nullptr;
dazButton* e_preview = nullptr;
dazButton* e_sel = nullptr;
dazFloatField* estep = nullptr;
dazButton* eo_cmp = nullptr;
dazButton* eo_rev = nullptr;
dazFloatField* eo_x = nullptr;
dazFloatField* eo_y = nullptr;
dazFloatField* eo_z = nullptr;
dazChoice* arbre_menu = nullptr;
dazFloatField* a_h1 = nullptr;
dazFloatField* a_d1 = nullptr;
dazFloatField* a_h2 = nullptr;
dazFloatField* a_d2 = nullptr;
Fl_Box* eo_angles = nullptr;
dazCheckButton* e_topz = nullptr;
dazButton* e_apply = nullptr;
}  // namespace bqelem

using namespace bqelem;

namespace {

int cur_kind = 130;
int widgets_kind = -1;
int defaults_kind = -1;
char angles_text[96] = "";
// The window is in the edit state ("Apply", "Edit element").
bool editing = false;
// The record's own arrays, kept when the record is pointed elsewhere.
float* const own_points = bq_modeler_data.points;
float* const own_orients = bq_modeler_data.orientations;

// The kinds' labels come from the code labels, once.
void labelMenus() {
  static bool done = false;
  if (done) return;
  done = true;
  for (Fl_Menu_Item* item = elem_type_menu; item->text; item++) {
    const long code = (long)item->user_data();
    if (code) item->text = Key2Str((short)code);
  }
  setMenuItemsIcones(elem_type_menu);
  setMenuItemsIcones(arbre_type_menu);
}

Groupe* shownScene() { return mainProjView ? mainProjView->grp : nullptr; }

void viewEdited(short kind, const float* points, int n, const float* orient) {
  if (mainProjView) mainProjView->setEditedElement(kind, points, n, orient);
}

void redrawView() {
  if (!mainProjView) return;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
}

bool isTree(int kind) { return kind >= kModelerTreeCone && kind <= kModelerTreeBox; }

// Room in the record for n points. The view lends the record its preview
// buffers, which start small and grow only with the preview; more points than
// they hold send the record back to its own arrays. False past what an element
// can hold.
bool recordRoom(int n) {
  if (n > kModelerMaxPoints) return false;
  if (n > bq_modeler_data.capacity) {
    bq_modeler_data.points = own_points;
    bq_modeler_data.capacity = kModelerMaxPoints;
  }
  return true;
}

void tooManyPoints(int n) { Bq->error(getLS("lsk_elem_modeler_5", true), n, kModelerMaxPoints); }

// What the points field takes: the text of as many points as the editor
// makes, written at far more characters a number than anyone types.
constexpr int kPointsFieldBytes = 16 * 1024 * 1024;

// Whether the key pressed pastes the clipboard into a text field: Ctrl+V,
// or Shift+Insert.
bool clipboardPasteKey() {
  const int state = Fl::event_state();
  if (state & FL_ALT) return false;
  if (Fl::event_key() == 'v') return (state & FL_COMMAND) != 0;
  return Fl::event_key() == FL_Insert && (state & FL_SHIFT) && !(state & FL_CTRL);
}

// The points field. The input's own limit would cut a long paste where it
// falls, in the middle of a number, without a word: this one takes the text
// whole, and a paste that would make it longer than it takes is refused
// whole, with a word. The clipboard's text is taken by the toolkit, which
// receives it whole where FLTK hands an empty paste for a text sent in
// pieces (a list of many points); a text that cannot be taken is said.
class PointsField : public dazField {
 public:
  PointsField(int x, int y, int w, int h, const char* label) : dazField(x, y, w, h, label) {
    maximum_size(kPointsFieldBytes);
  }
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::focus() == this && !readonly() && clipboardPasteKey()) {
      if (!daz_paste_whole(this, 1)) Bq->error("%s", getLS("lsk_elem_modeler_8", true));
      return 1;
    }
    if (event == FL_PASTE && Fl::focus() == this) {
      const long replaced = std::abs(position() - mark());
      if ((long)size() - replaced + Fl::event_length() > maximum_size()) {
        Bq->error(getLS("lsk_elem_modeler_6", true), Fl::event_length(), maximum_size());
        return 1;
      }
    }
    return dazField::handle(event);
  }
};

// The first line of the text that does not hold whole points (a count of
// numbers that is not a multiple of three), 1 for the first, and its count
// of numbers; 0 when every line does. The text is known to hold numbers only.
int lineWithoutWholePoints(const char* text, int* numbers) {
  int line = 1;
  for (const char* start = text;; line++) {
    const char* end = strchr(start, '\n');
    const int length = end ? (int)(end - start) : (int)strlen(start);
    *numbers = daz_parse_float_buf(start, length, nullptr, 0, true, ' ');
    if (*numbers % 3 != 0) return line;
    if (!end) return 0;
    start = end + 1;
  }
}

// The points field as numbers into the record: the point count, or -1 after
// the error message. Each line holds whole points, so that no number is
// lost or taken into the next point; more points than an element holds are
// refused rather than cut, with the true limit. Typed points have no
// orientations of their own.
int parsePoints() {
  const char* text = ecoords->value();
  const int length = (int)strlen(text);
  const int n = daz_parse_float_buf(text, length, nullptr, 0, true, ' ');
  if (n < 0) {
    Bq->error("%s", getLS("lsk_elem_modeler_2", true));
    return -1;
  }
  int numbers = 0;
  if (const int line = lineWithoutWholePoints(text, &numbers)) {
    Bq->error(getLS("lsk_elem_modeler_9", true), line, numbers);
    return -1;
  }
  if (!recordRoom(n / 3) || n > kFloatZoneFloats) {
    tooManyPoints(n / 3);
    return -1;
  }
  daz_parse_float_buf(text, length, bqfloatZone, n, true, ' ');
  const int count = n / 3;
  memcpy(bq_modeler_data.points, bqfloatZone, sizeof(float) * 3 * count);
  bq_modeler_data.count = count;
  bq_modeler_data.orientations = nullptr;
  return count;
}

void writePoints(const float* points, int count) {
  std::string text;
  char line[120];
  for (int i = 0; i < count; i++) {
    snprintf(line, sizeof line, "%.3f %.3f %.3f\n", points[3 * i], points[3 * i + 1], points[3 * i + 2]);
    text += line;
  }
  ecoords->value(text.c_str());
}

// The record takes points and orientations (copied into its own arrays).
void recordPoints(const float* points, int count, const float* orients) {
  if (count < 0) count = 0;
  if (!recordRoom(count)) {
    tooManyPoints(count);
    count = kModelerMaxPoints;
  }
  if (count && points) memmove(bq_modeler_data.points, points, sizeof(float) * 3 * count);
  bq_modeler_data.count = count;
  if (orients && count) {
    memmove(own_orients, orients, sizeof(float) * 3 * count);
    bq_modeler_data.orientations = own_orients;
  } else {
    bq_modeler_data.orientations = nullptr;
  }
}

void preview() {
  const int count = parsePoints();
  if (count < 0) return;
  // The parsed numbers, not the record's array: the view may move the array
  // it lends the record while it copies the points.
  viewEdited((short)cur_kind, bqfloatZone, count, nullptr);
}

void showKindInMenu(int kind) {
  const int shown = isTree(kind) ? kModelerTrees : kind;
  setMenuValueByData(e_type, shown);
  if (isTree(kind)) setMenuValueByData(arbre_menu, kind);
}

void setKind(int kind) {
  cur_kind = kind;
  bq_modeler_data.kind = kind;
}

void stateLabels(bool edit) {
  editing = edit;
  e_apply->label(edit ? "Apply" : "Create");
  elemDiag->label(edit ? "Edit element" : "New element");
  e_apply->redraw();
}

// Resets the editor for a new element; the points typed or picked stay when
// asked (an editor closed before creating keeps its points).
void resetNew(bool keepPoints) {
  if (cur_kind == 133) cur_kind = 130;
  if (!keepPoints) ecoords->value("");
  bq_modeler_data.kind = cur_kind;
  if (!keepPoints) bq_modeler_data.count = 0;
  set_default_values(cur_kind);
  set_elem_widgets(cur_kind);
  showKindInMenu(cur_kind);
  if (!_edited_multi_elem) stateLabels(false);
  Element::_edited = nullptr;
  if (keepPoints && bq_modeler_data.count > 0) {
    // Copies first: the view may move the arrays it lends the record.
    const int n = bq_modeler_data.count;
    memmove(bqfloatZone, bq_modeler_data.points, sizeof(float) * 3 * n);
    const float* orients = nullptr;
    if (bq_modeler_data.orientations) {
      if (bq_modeler_data.orientations != own_orients)
        memmove(own_orients, bq_modeler_data.orientations, sizeof(float) * 3 * n);
      orients = own_orients;
    }
    viewEdited((short)cur_kind, bqfloatZone, n, orients);
  } else
    viewEdited((short)cur_kind, nullptr, 0, nullptr);
  e_col->colorfv(ecolor);
}

// Points typed or picked for a new element and not yet used.
bool unsavedPoints() {
  if (!elemDiag || editing) return false;
  for (const char* p = ecoords->value(); *p; p++)
    if (!isspace((unsigned char)*p)) return true;
  return false;
}

void clearAfterCreate() {
  _edited_elem = nullptr;
  if (mainProjView) mainProjView->initSelection();
  elem_to_elem_diag(nullptr);
}

// The longest element name a workspace reads back.
constexpr size_t kElementNameBytes = 199;

// The points field holds no orientation of its points: an edited element
// keeps its own while it keeps as many points.
void keepEditedOrientations() {
  const float* own = _edited_elem ? _edited_elem->getOrientVect() : nullptr;
  if (!own || bq_modeler_data.count != _edited_elem->nbPoints || !recordRoom(bq_modeler_data.count)) return;
  memmove(own_orients, own, sizeof(float) * 3 * bq_modeler_data.count);
  bq_modeler_data.orientations = own_orients;
}

void doElement(const char* name) {
  bq_modeler_data.value = estep->value();
  bq_modeler_data.q1 = eo_x->value();
  bq_modeler_data.q2 = eo_y->value();
  bq_modeler_data.q3 = eo_z->value();
  bq_modeler_data.topz = e_topz->value() ? 1 : 0;
  if (!name[0]) {
    Bq->warning("%s", getLS("lsk_elem_modeler_3", true));
    return;
  }
  // The workspace must give the name back as it is: a name it cannot write
  // or read whole is refused here, where the user can type another.
  if (!daz_xml_keeps(name) || strlen(name) > kElementNameBytes) {
    Bq->warning(getLS("lsk_name_refused_1", true), (int)kElementNameBytes);
    return;
  }
  keepEditedOrientations();
  const int made = bqModelerElement(_edited_elem, &bq_modeler_data, name);
  bqMainComputationsChanged();
  // A refusal keeps what the user typed, to be corrected.
  if (!made) return;
  WS_changed_p = 1;
  elem_count++;
  clearAfterCreate();
  // The view shows the new element.
  redrawView();
}

void buildDialog() {
  labelMenus();
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  elemDiag = new bq_element_dialog(290, 380, "New element");
  elemDiag->hook = [](bq_dialog*, int code) { elem_dis_callback(nullptr, (void*)(long)code); };
  elemDiag->pending = unsavedPoints;
  elemDiag->question = "lsk_elem_discard_1";
  elemDiag->callback([](Fl_Widget* w, void*) {
    bq_edit_dialog* d = static_cast<bq_edit_dialog*>(w);
    if (bq_confirm_discard(d->pending, d->question)) d->hide();
  });

  // Wide enough for "Extruded surface" after its icon.
  e_type = new dazChoice(75, 5, 185, 22, "Type :");
  e_type->menu(elem_type_menu);
  e_type->value(1);
  e_type->callback(elem_dis_callback, (void*)500);
  ename = new dazField(75, 35, 120, 20, "Name :");
  ename->selectAllOnClick = 1;
  a_mask = new dazCounter(130, 35, 90, 20, "Default Opacity [%] :");
  a_mask->labelsize(11);  // the long label fits between the edge and the counter
  a_mask->field->minimum = 0;
  a_mask->field->maximum = 100;
  a_mask->field->hasMinimum = a_mask->field->hasMaximum = true;
  a_mask->step = 1;
  a_mask->value(100);
  a_mask->style(2);
  e_col = new dazColorButton(265, 35, 20, 20, "Color :");
  e_col->align(FL_ALIGN_LEFT);
  e_col->colorfv(ecolor);
  zcoord = new dazFloatField(225, 65, 60, 18, "Default Z :");
  zcoord->align(FL_ALIGN_LEFT);
  zcoord->labelcolor(72);
  zcoord->callback(elem_dis_callback, (void*)900);
  ecoords = new PointsField(100, 85, 185, 145, "Points :");
  ecoords->type(FL_MULTILINE_INPUT);
  ecoords->wrap(1);
  ecoords->cursor_color(FL_RED);
  ecoords->align(FL_ALIGN_LEFT | FL_ALIGN_TOP);
  Fl_Group* buttons = new Fl_Group(0, 90, 110, 55);
  buttons->box(FL_NO_BOX);
  e_preview = new dazButton(10, 100, 85, 20, "preview");
  e_preview->tooltip("Show or update the edited element using the current values");
  e_preview->callback(elem_dis_callback, (void*)64);
  e_sel = new dazButton(10, 122, 85, 20, "use selection");
  e_sel->tooltip("Copy the vertices of the first selected face to the points field");
  e_sel->callback(elem_dis_callback, (void*)51);
  buttons->end();
  estep = new dazFloatField(100, 235, 60, 20, "  Step :");
  estep->align(FL_ALIGN_LEFT);
  estep->callback(elem_dis_callback, (void*)1000);
  eo_cmp = new dazButton(225, 235, 25, 23, "@9-->");
  eo_cmp->labelsize(20);
  eo_cmp->tooltip("Compute the orientation vector for the defined points");
  eo_cmp->callback(elem_dis_callback, (void*)1100);
  eo_rev = new dazButton(255, 235, 25, 23, "+/-");
  eo_rev->labelsize(13);
  eo_rev->tooltip("Inverse the orientation vector");
  eo_rev->callback(elem_dis_callback, (void*)1200);
  eo_x = new dazFloatField(100, 260, 60, 20, "Orientation :");
  eo_x->align(FL_ALIGN_LEFT);
  eo_y = new dazFloatField(162, 260, 60, 20);
  eo_z = new dazFloatField(224, 260, 60, 20);
  for (dazFloatField* f : {eo_x, eo_y, eo_z}) f->callback(elem_dis_callback, (void*)1300);
  // The choice shows the form's picture (its name is in the menu and the
  // tooltip); it is as high as the picture.
  arbre_menu = new dazChoice(50, 233, 55, 24, "Form :");
  arbre_menu->tooltip("Tree form: double cone, cone or box");
  arbre_menu->menu(arbre_type_menu);
  arbre_menu->value(0);
  arbre_menu->callback(elem_dis_callback, (void*)600);
  const struct {
    dazFloatField** field;
    int x, y;
    const char* label;
  } sizes[] = {{&a_h1, 148, 235, "H1:"}, {&a_d1, 230, 235, "D1:"}, {&a_h2, 148, 260, "H2:"}, {&a_d2, 230, 260, "D2:"}};
  for (const auto& s : sizes) {
    // Wide enough for "0.5000" whole.
    dazFloatField* f = new dazFloatField(s.x, s.y, 55, 20, s.label);
    f->align(FL_ALIGN_LEFT);
    f->minimum = 0;
    f->hasMinimum = true;
    f->callback(elem_dis_callback, (void*)1400);
    *s.field = f;
  }
  eo_angles = new Fl_Box(95, 282, 192, 16);
  eo_angles->box(FL_FLAT_BOX);
  eo_angles->color(BQ_DARK2);
  eo_angles->labelfont(0);
  eo_angles->labelsize(11);
  eo_angles->align(FL_ALIGN_INSIDE | FL_ALIGN_RIGHT);
  e_topz = new dazCheckButton(100, 305, 20, 20, "Use highest point");
  e_topz->labelcolor(72);
  e_topz->rememberedLabelColor = 72;
  const int W = elemDiag->w(), H = elemDiag->h();
  e_apply = new dazButton(W - 90, H - 41, 70, 36, "Create");
  if (Fl_Image* icon = getIcone(73, 1)) e_apply->image(icon);
  e_apply->callback(elem_dis_callback, (void*)73);
  // Enter presses it.
  e_apply->type(kBqDefaultButtonType);
  diag_help_button(elemDiag, elem_dis_callback);
  elemDiag->resizable(nullptr);
  elemDiag->end();
  // Beside the main window, which stays usable for picking points.
  elemDiag->set_non_modal();
  Fl_Group::current(current);
  bq_elem_coords_update = set_elem_coords;
}

// Shows or hides a list of widgets.
void showAll(std::initializer_list<Fl_Widget*> widgets, bool show) {
  for (Fl_Widget* w : widgets) {
    if (show)
      w->show();
    else
      w->hide();
  }
}

}  // namespace

bq_element_dialog::bq_element_dialog(int w, int h, const char* label) : bq_edit_dialog(w, h, label) {}

bq_element_dialog::~bq_element_dialog() {}

int bq_element_dialog::handle(int event) {
  const bool key = event == FL_KEYDOWN || event == FL_SHORTCUT;
  const int k = Fl::event_key();
  if (key && k != FL_Enter && k != FL_KP_Enter && k != FL_Escape) {
    const bool command = Fl::event_state(FL_COMMAND) != 0;
    if (command && k == 'z') {
      if (mainProjView) mainProjView->undo();
      return bq_edit_dialog::handle(event);
    }
    // A text field keeps its own keys.
    if (Fl::focus() && Fl::focus()->window() == this && Fl::focus() != e_apply &&
        dynamic_cast<Fl_Input_*>(Fl::focus()) && !command)
      return bq_edit_dialog::handle(event);
    if (mainProjView && mainProjView->proj &&
        key_event_to_projection(mainProjView->proj, command, Fl::event_state(FL_SHIFT) != 0, k)) {
      ename->take_focus();
      return 1;
    }
  }
  return bq_edit_dialog::handle(event);
}

int bq_elem_kind() { return cur_kind; }

void bqElementDialog(Element* element, bool wide) {
  // The editor's record holds kModelerMaxPoints points: a larger element (a
  // workspace can hold one) is not opened, rather than cut, and stays as it
  // is; the editor keeps what it showed.
  if (element && element->type != 133 && element->nbPoints > kModelerMaxPoints) {
    Glyphe* entry = bqGetGlypheByData(kGlypheElement, element);
    const char* name = entry && entry->title ? entry->title : element->_name ? element->_name : "?";
    Bq->warning(getLS("lsk_elem_modeler_7", true), name, element->nbPoints, kModelerMaxPoints);
    return;
  }
  if (mainWindow) mainWindow->show();
  const bool reopened = elemDiag != nullptr;
  if (!elemDiag) {
    buildDialog();
    // Over the scene list, below the top bar: points are picked in the view,
    // which a window manager's own placement would put it over.
    if (mainWindow) bq_place_dialog(elemDiag, mainWindow->x(), mainWindow->y() + 31);
  }
  zcoord->value(bqOptionsList[kDefaultZValue].fvalue);
  elemDiag->show();
  ename->take_focus();
  if (elementGlyphes && elementGlyphes->count >= elem_count) elem_count = elementGlyphes->count + 1;
  _edited_elem = _edited_multi_elem = nullptr;
  if (element && element->type == 133)
    _edited_multi_elem = element;
  else
    _edited_elem = element;
  const int width = ((!element && wide) || (element && element->type == 133)) ? 530 : 290;
  elemDiag->resize(elemDiag->x(), elemDiag->y(), width, elemDiag->h());
  elemDiag->size_range(width, 380, width, 1000);
  // Points left by an editor closed before creating come back with it.
  if (!element && reopened && unsavedPoints())
    resetNew(true);
  else
    elem_to_elem_diag(element);
}

void elem_to_elem_diag(Element* element) {
  if (!elemDiag) return;
  if (!element) {
    resetNew(false);
    return;
  }
  if (element->type == 133) {
    MultiElement* group = static_cast<MultiElement*>(element);
    Element* first = group->nbSubElements > 0 ? group->subElements[0] : nullptr;
    setKind(first ? first->type : 130);
    set_elem_widgets(cur_kind);
    showKindInMenu(cur_kind);
    bq_modeler_data.count = 0;
    ecoords->value("");
  } else {
    ename->value(element->_name ? element->_name : "");
    const float* c = element->color();
    for (int k = 0; k < 3; k++) ecolor[k] = c[k];
    e_topz->value(element->topz() ? 1 : 0);
    setKind(element->type);
    set_elem_widgets(cur_kind);
    showKindInMenu(cur_kind);
    bq_modeler_data.value = element->step();
    estep->value(element->step());
    set_orientation(element->orientation[0], element->orientation[1], element->orientation[2], true);
    recordPoints(element->_points, element->nbPoints, nullptr);
    writePoints(element->_points, element->nbPoints);
  }
  stateLabels(true);
  Element::_edited = element;
  viewEdited((short)element->type, element->_points, element->nbPoints, element->getOrientVect());
  e_col->colorfv(ecolor);
}

void set_elem_coords(float* points, int count, float* orientations) {
  if (!elemDiag || cur_kind == 133) return;
  if (count >= 1 && points) {
    writePoints(points, count);
    float plane[4];
    if (cur_kind != 130 && count > 2 && CalculerPlanPoints(points, count, plane)) {
      const float side = plane[0] * Observateur[0] + plane[1] * Observateur[1] + plane[2] * Observateur[2] + plane[3];
      if (side < 0)
        for (float& v : plane) v = -v;
      set_orientation(plane[0], plane[1], plane[2], true);
    }
  } else {
    ecoords->value("");
  }
  recordPoints(points, count, orientations);
}

void update_elements_diag() {
  if (elementGlyphes && elementGlyphes->count >= elem_count) elem_count = elementGlyphes->count + 1;
  if (elemDiag && elemDiag->shown()) {
    _edited_elem = nullptr;
    elem_to_elem_diag(nullptr);
  }
}

void set_orientation(float x, float y, float z, bool write_fields) {
  if (write_fields) {
    eo_x->value(x);
    eo_y->value(y);
    eo_z->value(z);
  }
  if (!isTree(cur_kind)) {
    bq_modeler_data.q1 = x;
    bq_modeler_data.q2 = y;
    bq_modeler_data.q3 = z;
  }
  if (cur_kind == kModelerZone || cur_kind == kModelerExtruded) {
    // A negative zero would turn a vertical vector's azimuth to -180.
    x += 0.0f;
    y += 0.0f;
    const float v[3] = {x, y, z};
    snprintf(angles_text, sizeof angles_text, "Azimut / Height [deg]: %.1f / %.1f", std::atan2(y, x) * 57.295779,
             HauteurPoint(v) * 57.295779);
    eo_angles->label(angles_text);
    eo_angles->redraw();
  }
}

void set_elem_widgets(int kind) {
  if (!elemDiag || kind == widgets_kind) return;
  widgets_kind = kind;
  const bool element = kind >= 130 && kind <= 133;
  const bool tree = kind == 161 || isTree(kind);
  if (element) {
    showAll({ename, e_topz, eo_x, eo_y, eo_z, eo_cmp, eo_rev, eo_angles}, true);
    showAll({a_mask, arbre_menu, a_h1, a_d1, a_h2, a_d2}, false);
    showAll({estep}, kind != 130);
    eo_x->label("Orientation :");
    estep->label("  Step :");
  } else if (kind == 160 || tree) {
    showAll({a_mask, a_h1, a_d1, a_h2, a_d2}, true);
    showAll({arbre_menu}, tree);
    showAll({estep, ename, e_topz, eo_x, eo_y, eo_z, eo_cmp, eo_rev, eo_angles}, false);
  } else if (kind == 162) {
    showAll({eo_x, eo_y, eo_z, a_mask, estep, eo_cmp, eo_rev, eo_angles}, true);
    showAll({ename, e_topz, a_h1, a_d1, a_h2, a_d2, arbre_menu}, false);
    eo_x->label("Extrusion :");
    estep->label("Height :");
  } else {
    showAll({e_type, e_preview, e_sel, ecoords, zcoord, eo_x, eo_y, eo_z, eo_cmp, eo_rev, eo_angles}, true);
    eo_x->label("Orientation :");
  }
  if (element) {
    if (!_edited_elem) {
      char name[96];
      snprintf(name, sizeof name, "%s%i", Key2Str((short)kind), elem_count);
      ename->value(name);
    } else {
      ename->value(_edited_elem->_name ? _edited_elem->_name : "");
    }
  }
  elemDiag->redraw();
}

void set_default_values(int kind) {
  if (kind == defaults_kind) return;
  defaults_kind = kind;
  if (kind == 161 || isTree(kind)) {
    const float v[4] = {2.0f, 0.5f, 6.0f, 5.0f};
    bq_modeler_data.value = v[0];
    bq_modeler_data.q1 = v[1];
    bq_modeler_data.q2 = v[2];
    bq_modeler_data.q3 = v[3];
    a_h1->value(v[0]);
    a_d1->value(v[1]);
    a_h2->value(v[2]);
    a_d2->value(v[3]);
  } else if (kind == kModelerExtruded) {
    bq_modeler_data.value = 10.0f;
    estep->value(10.0f);
    set_orientation(0, 0, 1, true);
  } else if (kind >= 130 && kind <= 132) {
    Groupe* scene = shownScene();
    const float step = scene ? scene->unitsPerMeter : 1.0f;
    bq_modeler_data.value = step;
    estep->value(step);
    e_topz->value(0);
    set_orientation(0, 0, 1, true);
  }
}

void elem_dis_callback(Fl_Widget*, void* code) {
  bool reoriented = false;
  switch ((long)code) {
    case 500: {
      const long kind = getMenuDataValue(e_type);
      if (!kind) break;
      setKind((int)kind);
      set_elem_widgets(cur_kind);
      set_default_values(cur_kind);
      if (cur_kind == kModelerTrees) setKind((int)getMenuDataValue(arbre_menu));
      preview();
      break;
    }
    case 600:
      setKind((int)getMenuDataValue(arbre_menu));
      preview();
      break;
    case 51: {
      Groupe* scene = shownScene();
      if (!scene || scene->nbContours < 1) break;
      for (int i = 0; i < scene->nbContours; i++) {
        Contour& face = scene->contours[i];
        if (!face.selected) continue;
        set_elem_coords(face.points, face.count - 1, nullptr);
        preview();
        break;
      }
      break;
    }
    case 64:
      preview();
      break;
    case 1400:
      bq_modeler_data.value = a_h1->value();
      bq_modeler_data.q1 = a_d1->value();
      bq_modeler_data.q2 = a_h2->value();
      bq_modeler_data.q3 = a_d2->value();
      preview();
      break;
    case 73:
      do_modeler_elem();
      // A message window is shown over the main window, which it raises: the
      // editor comes back in front, with what was typed to be corrected.
      if (elemDiag && elemDiag->shown()) elemDiag->show();
      break;
    case 57:
      bqHelpDialog("bq_elem_win.html", nullptr);
      break;
    case 666:
      bq_modeler_run_stop();
      Element::_edited = nullptr;
      viewEdited(0, nullptr, 0, nullptr);
      break;
    case 900:
      bqSetOption(kDefaultZValue, zcoord->value());
      break;
    case 1000:
      bq_modeler_data.value = estep->value();
      if (bq_modeler_data.kind == kModelerExtruded && bq_modeler_data.count >= 1) redrawView();
      break;
    case 1100: {
      const int count = parsePoints();
      if (count < 0) break;
      float plane[4];
      if (count < 3 || !CalculerPlanPoints(bq_modeler_data.points, count, plane)) {
        Bq->error("%s", getLS("lsk_elem_dis_cb_1", true));
        break;
      }
      set_orientation(plane[0], plane[1], plane[2], true);
      reoriented = true;
      break;
    }
    case 1200:
      set_orientation(-eo_x->value(), -eo_y->value(), -eo_z->value(), true);
      reoriented = true;
      break;
    case 1300:
      set_orientation(eo_x->value(), eo_y->value(), eo_z->value(), false);
      reoriented = true;
      break;
    case 67:
      Bq->warning("%s", "Only analysis elements can be added as sub-elements : Point(s), Polyline, Zone !");
      break;
    default:
      break;
  }
  if (reoriented && bq_modeler_data.kind != kModelerTrees && bq_modeler_data.count >= 1) redrawView();
}

namespace {

// A size of a tree or an extruded surface, read whole from its field;
// false (the user told what the field takes) when refused.
bool takeSize(dazFloatField* field, const bqModelerSize& size, float unitsPerMeter, float* out) {
  double v = 0;
  if (bq_field_number(field, &v) && bqModelerSizeFits(size, static_cast<float>(v))) {
    bq_field_mark_accepted(field);
    *out = static_cast<float>(v);
    return true;
  }
  const std::string typed = static_cast<Fl_Input_*>(field)->value();
  Bq->warning(getLS(size.none ? "lsk_modeler_8" : "lsk_modeler_9", true), bq_field_name(field->label()).c_str(),
              static_cast<double>(size.minimum), static_cast<double>(size.maximum),
              static_cast<double>(unitsPerMeter), typed.c_str());
  bq_field_mark_refused(field);
  return false;
}

// The extrusion: its direction (not null) and its height along it.
bool takeExtrusion(float unitsPerMeter) {
  const bq_field_range coordinate = {-1e6, 1e6, false, false};
  const char* axes[3] = {"Extrusion (x)", "Extrusion (y)", "Extrusion (z)"};
  dazFloatField* fields[3] = {eo_x, eo_y, eo_z};
  float d[3];
  for (int k = 0; k < 3; k++)
    if (!bq_field_take(fields[k], coordinate, &d[k], axes[k])) return false;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(length > 0)) {
    Bq->warning(getLS("lsk_modeler_11", true), "Extrusion");
    bq_field_mark_refused(eo_x);
    return false;
  }
  float height = 0;
  if (!takeSize(estep, bqModelerVolumeHeight(unitsPerMeter, length), unitsPerMeter, &height)) return false;
  bq_modeler_data.value = height;
  bq_modeler_data.q1 = d[0];
  bq_modeler_data.q2 = d[1];
  bq_modeler_data.q3 = d[2];
  return true;
}

// The trunk and the crown, one of them at least.
bool takeTree(float unitsPerMeter) {
  bqModelerSize sizes[4];
  bqModelerTreeSizes(unitsPerMeter, sizes);
  dazFloatField* fields[4] = {a_h1, a_d1, a_h2, a_d2};
  float v[4];
  for (int i = 0; i < 4; i++)
    if (!takeSize(fields[i], sizes[i], unitsPerMeter, &v[i])) return false;
  if (v[0] == 0 && v[2] == 0) {
    Bq->warning(getLS("lsk_modeler_10", true), bq_field_name(a_h1->label()).c_str(),
                bq_field_name(a_h2->label()).c_str());
    bq_field_mark_refused(a_h1);
    return false;
  }
  bq_modeler_data.value = v[0];
  bq_modeler_data.q1 = v[1];
  bq_modeler_data.q2 = v[2];
  bq_modeler_data.q3 = v[3];
  return true;
}

// The opacity and sizes of a tree or an extruded surface into the record,
// read whole from the fields as typed (the fields would clamp a negative
// size to 0 and an opacity of 500 to 100 without a word); false (the user
// told which field and why) when one is refused, the record then unchanged
// for the shape.
bool takeShape(int kind, const Groupe* scene) {
  // Only the field refused now shows red.
  for (dazFloatField* f : {a_mask->field, a_h1, a_d1, a_h2, a_d2, estep, eo_x, eo_y, eo_z})
    bq_field_mark_accepted(f);
  const bq_field_range percent = {0, 100, false, false};
  float opacity = 0;
  if (!bq_field_take(a_mask->field, percent, &opacity, a_mask->label())) return false;
  const _modeler_data kept = bq_modeler_data;
  const float units = scene->unitsPerMeter;
  const bool taken = kind == kModelerExtruded ? takeExtrusion(units) : takeTree(units);
  if (!taken) {
    bq_modeler_data = kept;
    return false;
  }
  bq_modeler_data.opacity = opacity * 0.01f;
  return true;
}

}  // namespace

void do_modeler_elem() {
  const int kind = bq_modeler_data.kind;
  if (kind == 133) {
    for (int k = 0; k < 4; k++) bq_modeler_data.color[k] = ecolor[k];
    clearAfterCreate();
    return;
  }
  Groupe* scene = shownScene();
  if (!scene && (kind < 130 || kind > 132)) {
    Bq->warning("%s", getLS("lsk_elem_modeler_1", true));
    return;
  }
  const int count = parsePoints();
  if (count < 0) return;
  if (count < 1 || count < elementMinimumPoints(kind)) {
    Bq->error("%s", getLS("lsk_elem_modeler_2_1", true));
    return;
  }
  // Refused as too few points are: a zone on one line has nothing inside.
  if (kind == 132 && !elementZoneEnclosesArea(bq_modeler_data.points, count)) {
    Bq->error("%s", getLS("lsk_zone_7", true));
    return;
  }
  for (int k = 0; k < 4; k++) bq_modeler_data.color[k] = ecolor[k];
  if (kind < 130 || kind > 165) {
    if (mainProjView) mainProjView->initSelection();
    elem_to_elem_diag(nullptr);
    return;
  }
  if (kind >= 130 && kind <= 132) {
    const std::string name = ename->value();
    doElement(name.c_str());
    return;
  }
  if ((kind == kModelerGabarit || kind == kModelerExtruded) && count < 2) {
    Bq->error("%s", getLS("lsk_elem_modeler_4", true));
    return;
  }
  if (kind == kModelerGabarit) {
    bq_modeler_data.opacity = a_mask->value() * 0.01f;
    Bq->info("%s", "Sorry, not implemented yet.");
    return;
  }
  if (kind == kModelerExtruded || isTree(kind)) {
    // A refused value, or faces the modeler could not make (it says why),
    // leave the scene and the typed points as they were.
    if (!takeShape(kind, scene)) return;
    const int before = scene->nbContours;
    int made;
    {
      bq_modeler_run run(elemDiag, e_apply);
      made = kind == kModelerExtruded ? bqModelerVolume(scene, &bq_modeler_data, 1.0f, true, true, true)
                                      : bqModelerArbre(scene, &bq_modeler_data);
    }
    if (made == kModelerStopped) Bq->notify("%s", getLS("lsk_modeler_run_2", true));
    if (scene->nbContours == before) return;
    scene->modified = 1;
  }
  bqMainScenesChanged();
  if (mainProjView) mainProjView->initSelection();
  elem_to_elem_diag(nullptr);
  redrawView();
}
