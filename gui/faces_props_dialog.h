// The surface properties dialog: opacity, diffusion, reflection, emissivity,
// surface temperature, colour and vegetation of the selected faces of the
// shown scene, and the user's named surface types, kept in the application's
// "surface_props.dat" after every change.
#pragma once

#include <FL/Fl_Widget.H>

#include "gui/dialog_base.h"

struct Contour;
class dazButton;
class dazCheckButton;
class dazColorButton;
class dazCounter;
class dazSlider;
struct SurfaceProps;

// The list of surface types: a double click loads the last selected one.
class bq_props_browser : public bq_glyphe_browser {
 public:
  bq_props_browser(int x, int y, int w, int h, const char* label = 0);
  ~bq_props_browser() override;
  void double_click(void* item) override;
};

extern bq_dialog* propSurfacesDiag;
// The colour being edited (the colour button edits it in place).
extern float surf_col[3];
extern bq_props_browser* f_type;
extern dazCheckButton* vegeta;
extern dazSlider* f_mask;
extern dazSlider* f_diff;
extern dazSlider* f_ref;
extern dazSlider* f_emis;
extern dazCounter* f_s_temp;
extern dazColorButton* f_col;

// Builds the dialog on first use, fills it from the first selected face of
// the shown scene (values kept when none is selected) and shows it.
void bqFacesPropsDialog();
// The dialog shows a face's properties.
void update_props_dialog(Contour* face);
// The dialog shows a surface type's properties; nothing for null.
void type_surface_to_diag(SurfaceProps* type);
// 62 apply, 1000 vegetation, 2000 store a type, 2010 load the selected type,
// 59 delete the selected types, 57 help.
void faces_props_dis_callback(Fl_Widget* w, void* code);
// The surface types file of the application.
const char* bq_surface_types_path();
