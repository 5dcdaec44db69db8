// The two editors of climate data: the monthly data panel of the settings
// dialog (one of the eight monthly values for the twelve months, as bars) and
// the "Weather data file edition" window, which edits the 24 hourly values of
// one day of a weather file of "Annexes/meteo" and writes the file.
#pragma once

#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>

#include <string>

#include "gui/dialog_base.h"
#include "toolkit/daz_value_widgets.h"

class Fl_Box;
class Fl_Date_Input;
class dazButton;
class dazChoice;
class meteoFileData;

// A dialog that asks before its edits are dropped: Escape, or the window's
// close box, first asks `pending` whether edits would be lost, and when so
// asks the user; "no" keeps the dialog as it is.
class bq_edit_dialog : public bq_dialog {
 public:
  bq_edit_dialog(int w, int h, const char* label = 0);
  bq_edit_dialog(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;
  // Null, or whether closing now would drop edits.
  bool (*pending)();
  // The locale key of the question.
  const char* question;
};

// True when nothing is pending, or the user agrees to drop the edits (asked
// with the locale text of `question`, a generic one when null).
bool bq_confirm_discard(bool (*pending)(), const char* question = nullptr);

// Program texts are ISO-8859-1 (a degree sign is one byte); FLTK shows UTF-8.
std::string bq_latin1_to_utf8(const char* text);

// ---------------------------------------------------------------- monthly data

// The monthly value being edited (0 to 7).
extern int _meteo_val;
// The twelve months' values of that value in display units; the bar editor
// edits this array in place.
extern float eras_values_vect[12];
// Minimum, maximum and step of each value in display units.
extern const float eras_values_ranges[8][3];
// The eight value labels (built-in texts until get_menu_c_meteo).
extern Fl_Menu_Item menu_c_meteo[];
// The menu with each label replaced by its locale text (or its key).
Fl_Menu_Item* get_menu_c_meteo();

// Between display units and the month table (month 0 to 11): the stored value
// in display units (set false), or `shown` stored back (set true). Per cent
// values are shown x 100, the wind in km/h (stored in m/s). 0 for an index
// above 7 and after a store.
float mois_data_set_get(int value, int month, float shown, bool set);

// The panel's widgets (null until built).
extern dazChoice* meteo_c;
extern dazEquilizer* v_equi;

// Builds the value choice (code 1105 to `cb`), the bars and their note inside
// the current group; `panel` is the colour of the note's box.
void meteo_panel_build(Fl_Callback* cb, Fl_Color panel);
// The bars take the month table's values of the current index.
void meteo_panel_fill();
// The bars' values go to the month table under the current index.
void meteo_panel_store();
// Another value chosen (code 1105): store, switch, fill, redraw.
void meteo_panel_value_changed();
// Whether the bars differ from the month table.
bool meteo_panel_changed();

// The bars of the monthly values, labelled with the months' first letters
// (twelve bars leave no room for more).
class bqMonthsField : public dazEquilizer {
 public:
  bqMonthsField(int x, int y, int w, int h, const char* label = 0);
  ~bqMonthsField() override;
  void x_label(int i, char* text) override;
};

// ---------------------------------------------------------------- weather file

// The bars of the hourly editor, labelled with the even hours. A bar dragged
// above `limit` stops there; at the release the widget's callback runs with
// `heldBar` naming that bar, so that the user is told.
class bqMeteoDataField : public dazEquilizer {
 public:
  bqMeteoDataField(int x, int y, int w, int h, const char* label = 0);
  ~bqMeteoDataField() override;
  void x_label(int i, char* text) override;
  int handle(int event) override;

  float limit;
  int heldBar;  // the bar held at the limit by the last drag, or -1
};

// The path of the file being edited ("" when none).
extern char md_filename[400];
// The working copy of the file's data; null when no edit is open.
extern meteoFileData* temp_mfd;
// The top of the energy scale (100 to 10000, kept across openings).
extern float nrj_max;
extern bq_edit_dialog* mfdDiag;
extern Fl_Box* mf_file;
extern dazChoice* mf_val;
extern Fl_Date_Input* day;
extern dazButton* r_moins;
extern dazButton* r_plus;
extern bqMeteoDataField* mf_values;
extern Fl_Menu_Item mf_c_value[];

// Opens the editor on a file of "Annexes/meteo" (null: no file).
void bqMeteoFileDialog(const char* name);
// Fresh working data, read from the file when it exists (values out of range
// told and brought into range, so that saving mends them); then the bars.
void mf_to_mf_diag(const char* path);
// The bars show the picked day's values of the chosen kind, or none.
void mf_set_values();
// 2000 kind, 3000 day, 3100 "-", 3200 "+", 3300 a bar held at its limit,
// 4000 save, 4100 cancel, 57 help.
void mf_win_dis_callback(Fl_Widget* w, void* code);
// Whether the working data differ from the file as it was opened.
bool mf_edits_pending();
// The folder of weather files: "Annexes/meteo" of the application.
const char* bq_meteo_dir();
