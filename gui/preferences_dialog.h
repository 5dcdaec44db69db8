// The settings dialog: the options of display, of the default site of scenes,
// of solar access, of terrain triangulation and the results temporary
// directory, the solar days, the monthly climate data and the weather file in
// use. "Apply" copies the fields into the options and, when asked, writes the
// settings file for the next runs. Also the "More Solar Access options"
// window of export and computation options.
#pragma once

#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

#include "gui/meteo_dialog.h"
#include "gui/toolbars.h"

class Fl_Date_Input;
class Fl_Group;
class dazButton;
class dazCheckButton;
class dazChoice;
class dazField;
class dazFloatField;
class dazIntField;
class dazMenuButton;

extern bq_edit_dialog* prefsDiag;
extern bqTabInfo prefs_tabs[];
extern bqToolBarItem prefs_eras_tools[];
extern Fl_Menu_Item params_apply_menu[];
extern Fl_Menu_Item triang_menu[];
extern Fl_Menu_Item mf_actions_menu[];

// The dialog's fields. Their names are short and common, so they live in a
// namespace of their own.
namespace bqprefs {
extern dazFloatField* t_persp_a;
extern dazFloatField* t_pas_grid;
extern dazCheckButton* elems_on;
extern dazCheckButton* infos_on;
extern dazCheckButton* bord_on;
extern dazCheckButton* grid_on;
extern dazCheckButton* antialis_on;
extern dazCheckButton* tex_on;
extern dazCheckButton* ster_sect;
extern dazCheckButton* vis_sect;
extern dazCheckButton* res_3d;
extern dazCheckButton* draw_scene;
extern dazFloatField* pref_lat;
extern dazFloatField* pref_long;
extern dazFloatField* pref_alt;
extern dazFloatField* sunrise_hindrance;
extern dazFloatField* sunset_hindrance;
extern dazIntField* gmt_offset;
extern Fl_Date_Input* dls_start;
extern Fl_Date_Input* dls_end;
extern dazChoice* param_applyto;
extern dazFloatField* pref_alb;
extern dazCheckButton* hours;
extern dazCheckButton* iso_s;
extern dazCheckButton* dir;
extern dazCheckButton* diff;
extern dazCheckButton* refl;
extern dazCheckButton* meteo_file;
extern dazChoice* meteo_filename;
extern dazMenuButton* mf_actions;
extern bq_glyphe_browser* a_jours;
extern dazChoice* triang;
extern dazIntField* tr_x_cells;
extern dazIntField* tr_y_cells;
extern dazCheckButton* tri_3ds;
extern dazField* temp_dir;
extern dazCheckButton* save_check;
extern dazButton* apply_button;
}  // namespace bqprefs

// Builds the dialog on first use, shows it and fills it.
void bqPreferencesDialog();
// Fills every field from the options (only while the dialog is shown).
void update_prefs_diag();
// Rebuilds the weather files list from "Annexes/meteo/", keeping the file in
// use (or the chosen one) selected.
void eras_prefs_meteo_files_liste();
// 62 "Apply", 57 help.
void prefs_dis_callback(Fl_Widget* w, void* code);
// 1000 triangulation method, 2000 temporary directory chooser.
void misc_prefs_dis_callback(Fl_Widget* w, void* code);
// 1105 monthly value, 1200 weather file on/off, 1500 more options,
// 67 add a day, 59 delete the selected days.
void eras_prefs_dis_callback(Fl_Widget* w, void* code);
// 67 new weather file, 55 edit it, 59 delete it.
void eras_prefs_mf_dis_callback(Fl_Widget* w, void* code);
// Whether a field differs from its option (edits "Apply" would store).
bool prefs_edits_pending();

// The days were added or deleted: the solar-day tables are made again from
// the selected days (not while a computation runs), and the computations are
// read again at their next drawing.
void prefs_days_changed();

// A temporary directory as typed, checked and made usable: the path with a
// final separator, created when missing. False (with a message) when it is
// empty, too long, the filesystem root, or cannot be created; `out` (size
// bytes) is then unchanged.
bool bq_check_temp_dir(const char* typed, char* out, int size);

// The "More Solar Access options" window (built on first use).
extern bq_dialog* erasMorePrefsDiag;
void eras_more_prefs_cb(Fl_Widget* w, void* code);
void bqErasMorePrefsDialog();
