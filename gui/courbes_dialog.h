// The results window: how the results of one complete computation are
// coloured and which of their values are shown; it sets up the program's
// colour scale and the analysis' selection of values, then hands the
// computation to the projection view, or exports the chosen values as text.
// Built on first use and kept.
#pragma once

#include <FL/Fl_Menu_Item.H>

#include "analyses/colorizer.h"
#include "gui/dialog_base.h"

class Calcul;
class Fl_Group;
class Fl_Round_Button;
class dazButton;
class dazCheckButton;
class dazChoice;
class dazEquilizer;
class dazFloatField;

extern bq_dialog* courbesDiag;
// The computation shown, null before the first opening.
extern Calcul* c_calcul;
// The colour scale edited; null while the window is being filled.
extern Colorizer* c_color;

extern Fl_Menu_Item menu_colors_style[];
extern Fl_Menu_Item menu_courbes_style[];
extern Fl_Menu_Item menu_c_nrj[];
extern Fl_Menu_Item menu_c_cmf[];
extern Fl_Menu_Item menu_c_len[];
extern Fl_Menu_Item menu_c_vis[];

extern Fl_Group* col_grp;
extern dazEquilizer* col_equi;
extern dazChoice* col_style;
extern Fl_Group* vtype_grp;
extern Fl_Round_Button* relative_vals;
extern Fl_Round_Button* absolute_vals;
extern dazFloatField* min_value;
extern dazFloatField* max_value;
extern Fl_Group* disp_grp;
extern dazChoice* courbes_style;
extern Fl_Group* curv_grp;
extern Fl_Round_Button* niv_pas_p;
extern Fl_Round_Button* niv_nbr_p;
extern dazFloatField* niv_val;
extern Fl_Group* values_grp;
extern dazChoice* c_nrj;
extern dazChoice* c_day;
extern dazChoice* c_hr;
extern dazChoice* c_len;
extern dazChoice* vis_typ;
extern dazChoice* c_pt;
extern dazChoice* c_compare;
extern dazCheckButton* en_perc;
extern dazButton* export_;

// Opens the window on a computation (its results file must be readable).
void bqCourbesDialog(Calcul* calcul, Colorizer* colorizer);
// Fills the comparison list and the value choices for the computation.
void calcul_to_diag(Calcul* calcul);
// Hands the choices to the computation, its element and its analysis.
void set_read_what();
// Gives a solar access or comfort computation's results back their own solar
// days and flags, read from its results file (the days chosen in the
// settings are those of the next run); true at once for other analyses.
// False (the user told) when the file cannot be read.
bool courbes_own_days(Calcul* calcul);
// Hides the window when what it shows is no longer registered, and takes
// the computations that are gone out of its comparison list.
void update_courbes_dialog();
// 51 export, 57 help, 62 draw, 69 comparison changed.
void courbes_dis_callback(Fl_Widget* w, void* code);
// A day chosen (143 solar access, 144 comfort).
void courbes_eras_dis_callback(Fl_Widget* w, void* code);
// The range and level radio buttons (3, 4, 7, 8).
void color_dis_callback(Fl_Widget* w, void* code);

// The window's actions as plain functions (also for tests): Draw and the
// export of the chosen values into `path`.
void courbes_draw();
void courbes_export_to(const char* path);
