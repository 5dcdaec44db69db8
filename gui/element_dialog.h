// The element editor: analysis elements (points, polyline, zone) and simple
// urban volumes (extruded surfaces, trees) made from points typed, copied
// from the selected face or clicked in the projection view, previewed in the
// view, and created through the modeler; the same window edits an element.
#pragma once

#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

#include "gui/meteo_dialog.h"

class Element;
class Fl_Box;
class dazButton;
class dazCheckButton;
class dazChoice;
class dazColorButton;
class dazCounter;
class dazField;
class dazFloatField;

class bq_element_dialog : public bq_edit_dialog {
 public:
  bq_element_dialog(int w, int h, const char* label = 0);
  ~bq_element_dialog() override;
  // Keys other than Enter and Escape move the view (Command+z drops the last
  // picked point); Enter creates, Escape closes.
  int handle(int event) override;
};

extern bq_element_dialog* elemDiag;
extern float ecolor[4];
extern int elem_count;
extern Element* _edited_elem;
extern Element* _edited_multi_elem;
extern Fl_Menu_Item elem_type_menu[];
extern Fl_Menu_Item arbre_type_menu[];

// The editor's fields. Their names are short and common, so they live in a
// namespace of their own.
namespace bqelem {
extern dazChoice* e_type;
extern dazField* ename;
extern dazCounter* a_mask;
extern dazColorButton* e_col;
extern dazFloatField* zcoord;
extern dazField* ecoords;
extern dazButton* e_preview;
extern dazButton* e_sel;
extern dazFloatField* estep;
extern dazButton* eo_cmp;
extern dazButton* eo_rev;
extern dazFloatField* eo_x;
extern dazFloatField* eo_y;
extern dazFloatField* eo_z;
extern dazChoice* arbre_menu;
extern dazFloatField* a_h1;
extern dazFloatField* a_d1;
extern dazFloatField* a_h2;
extern dazFloatField* a_d2;
extern Fl_Box* eo_angles;
extern dazCheckButton* e_topz;
extern dazButton* e_apply;
}  // namespace bqelem

// The editor's current kind (130 to 165).
int bq_elem_kind();

// Opens the editor on an element (null: a new one).
void bqElementDialog(Element* element, bool wide);
// Loads the editor from an element, or resets it for a new one.
void elem_to_elem_diag(Element* element);
// Points picked in the view or copied from a face.
void set_elem_coords(float* points, int count, float* orientations);
// After a load: default names past the registry, a fresh editor.
void update_elements_diag();
// The orientation (or extrusion) vector, shown in the fields when asked.
void set_orientation(float x, float y, float z, bool write_fields);
void set_elem_widgets(int kind);
void set_default_values(int kind);
// 500 type, 600 tree form, 51 use selection, 64 preview, 1400 tree sizes,
// 73 create, 57 help, 666 hidden, 900 default z, 1000 step, 1100 compute the
// orientation, 1200 reverse it, 1300 orientation typed, 67 refused.
void elem_dis_callback(Fl_Widget* w, void* code);
// Creates (or applies to the edited element) what the editor describes.
void do_modeler_elem();
