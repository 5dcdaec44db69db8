// The view dialog: one projection record edited field by field and applied
// to the main view (type, view point and target or rotations, scale or ray,
// display modes, the sun of the shading view, the solar-paths background),
// with a menu of the last ten views applied. Built on first use and kept.
#pragma once

#include "gui/dialog_base.h"
#include "model/projection.h"

class Fl_Group;
class dazButton;
class dazCheckButton;
class dazChoice;
class dazField;
class dazFloatField;
class dazIntField;
class dazMenuButton;

// Keys go to the main view's projection, Enter to Apply.
class bq_view_dialog : public bq_dialog {
 public:
  using bq_dialog::bq_dialog;
  int handle(int event) override;
};

extern bq_view_dialog* viewDiag;
extern dazChoice* proj_m;
extern dazMenuButton* stored_view_m;
extern dazFloatField *view_vuex, *view_vuey, *view_vuez;
extern dazButton* get_vue;
extern dazFloatField *view_visx, *view_visy, *view_visz;
extern dazButton* get_vis;
extern dazField* bg_solar;
extern dazButton* get_bg_solar;
extern dazIntField *bg_solar_x, *bg_solar_y;
extern dazFloatField* bg_solar_scale;
extern dazButton* up_proj;
extern dazFloatField* view_scale;
extern dazCheckButton* view_hidden;
extern dazCheckButton* view_xray;
extern dazCheckButton* shd_on;
extern bq_day_counter* shd_day;
extern bq_hour_counter* shd_hr;

// The ring of stored views and the number stored since the last clear (the
// slot used is the count modulo 10).
constexpr int kStoredViews = 10;
extern Projection stored_view_list[kStoredViews];
extern int stored_view_count;

// Builds the dialog on first use, shows it and loads p (pans reset when p is
// the default record of its type).
void bqViewDialog(const Projection* p);
// Loads p into the dialog; keepMenu leaves the type menu as chosen (and the
// point fields when staying among spherical types).
void proj_to_view_diag(const Projection* p, bool keepMenu, bool resetPan);
// Refreshes the fields after the view was navigated; nothing when p is null
// or of another type.
void update_view_diag(const Projection* p);
// The sun direction and label from the day and local-time counters at the
// shown scene's site (the settings' site when no scene is shown).
void SET_DIR_SOLEIL();
void show_shade_pane(bool on);
void view_dis_callback(Fl_Widget* w, void* code);
void shd_dis_callback(Fl_Widget* w, void* code);
// Apply: stores the edited view and gives it to the main view.
void view_apply();
// Makes keys typed in the dialog reach the view before its fields.
void view_dialog_keys_first();
