#include "gui/meteo_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "core/bq.h"
#include "core/locale.h"
#include "gui/help_window.h"
#include "gui/main_actions.h"
#include "gui/preferences_dialog.h"
#include "toolkit/daz_date.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

// ---------------------------------------------------------------- edit dialog

bq_edit_dialog::bq_edit_dialog(int w, int h, const char* label)
    : bq_dialog(w, h, label), pending(nullptr), question(nullptr) {}

bq_edit_dialog::bq_edit_dialog(int x, int y, int w, int h, const char* label)
    : bq_dialog(x, y, w, h, label), pending(nullptr), question(nullptr) {}

bool bq_confirm_discard(bool (*pending)(), const char* question) {
  if (!pending || !pending()) return true;
  return Bq->ask("%s", getLS(question ? question : "lsk_edits_discard_1", true));
}

int bq_edit_dialog::handle(int event) {
  const bool key = event == FL_KEYDOWN || (event == FL_SHORTCUT && Fl::first_window() == this);
  if (key && Fl::event_key() == FL_Escape) {
    // A widget (an open menu, a text field) may want the key first.
    if (Fl_Window::handle(event)) return 1;
    if (bq_confirm_discard(pending, question)) hide();
    return 1;
  }
  return bq_dialog::handle(event);
}

namespace {

// The close box of the window manager.
void editDialogClose(Fl_Widget* w, void*) {
  bq_edit_dialog* d = static_cast<bq_edit_dialog*>(w);
  if (bq_confirm_discard(d->pending, d->question)) d->hide();
}

}  // namespace

// ---------------------------------------------------------------- monthly data

int _meteo_val = 0;
float eras_values_vect[12];
dazChoice* meteo_c = nullptr;
dazEquilizer* v_equi = nullptr;

const float eras_values_ranges[8][3] = {
    {0.5f, 10.0f, 0.1f}, {0.0f, 1.0f, 0.01f},  {0.0f, 100.0f, 1.0f}, {0.0f, 100.0f, 1.0f},
    {-20.0f, 50.0f, 1.0f}, {0.0f, 200.0f, 1.0f}, {0.0f, 1.5f, 0.05f}, {0.0f, 100.0f, 1.0f},
};

// The label of "Air temperature" carries a degree sign: the locale file is
// ISO-8859-1, FLTK shows UTF-8, so labels go through bq_latin1_to_utf8.
Fl_Menu_Item menu_c_meteo[] = {
    {"Humidity [0.5...10]", 0, 0, (void*)0, 0, 0, 0, 0, 0},
    {"Global air turbidity [0...1]", 0, 0, (void*)1, 0, 0, 0, 0, 0},
    {"Edhcs/Ethcs [%]", 0, 0, (void*)2, 0, 0, 0, 0, 0},
    {"Clouding rate [%]", 0, 0, (void*)3, FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Air temperature [\xb0" "C]", 0, 0, (void*)4, 0, 0, 0, 0, 0},
    {"Wind speed [km/h]", 0, 0, (void*)5, 0, 0, 0, 0, 0},
    {"Clothing insulation [clo]", 0, 0, (void*)6, FL_MENU_DIVIDER, 0, 0, 0, 0},
    {"Vegetation opacity [%]", 0, 0, (void*)7, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0}};

namespace {

const char* const kMeteoKeys[8] = {"lsk_meteo_hum",      "lsk_meteo_tur",  "lsk_meteo_ratio", "lsk_meteo_cloud",
                                   "lsk_meteo_air_temp", "lsk_meteo_wind", "lsk_meteo_clo",   "lsk_meteo_vege"};

// Display unit per stored unit of each value.
float displayFactor(int value) {
  switch (value) {
    case 2:
    case 3:
    case 7:
      return 100.0f;
    case 5:
      return 3.6f;
    default:
      return 1.0f;
  }
}

// Kept for the run: menu labels point into it.
std::vector<std::string>& menuTexts() {
  static std::vector<std::string> texts(8);
  return texts;
}

}  // namespace

std::string bq_latin1_to_utf8(const char* text) {
  std::string out;
  for (const unsigned char* p = (const unsigned char*)(text ? text : ""); *p; p++) {
    if (*p < 0x80) {
      out += (char)*p;
    } else {
      out += (char)(0xC0 | (*p >> 6));
      out += (char)(0x80 | (*p & 0x3F));
    }
  }
  return out;
}

Fl_Menu_Item* get_menu_c_meteo() {
  for (int i = 0; i < 8; i++) {
    menuTexts()[i] = bq_latin1_to_utf8(getLS(kMeteoKeys[i], true));
    menu_c_meteo[i].text = menuTexts()[i].c_str();
  }
  return menu_c_meteo;
}

float mois_data_set_get(int value, int month, float shown, bool set) {
  if (value < 0 || value > 7 || month < 0 || month > 11) return 0.0f;
  float& stored = data_mois[month].valeurs[value];
  if (set) {
    stored = shown / displayFactor(value);
    return 0.0f;
  }
  return stored * displayFactor(value);
}

void meteo_panel_build(Fl_Callback* cb, Fl_Color panel) {
  meteo_c = new dazChoice(480, 50, 187, 20, "Value :");
  meteo_c->menu(get_menu_c_meteo());
  meteo_c->callback(cb, (void*)1105);
  meteo_c->value(0);
  _meteo_val = 0;
  v_equi = new bqMonthsField(440, 72, 225, 118);
  Fl_Box* note = new Fl_Box(440, 190, 225, 40);
  note->box(FL_FLAT_BOX);
  note->color(panel);
  note->copy_label(bq_latin1_to_utf8(getLS("lsk_meteo_msg", true)).c_str());
  note->labelfont(0);
  note->labelsize(10);
  note->labelcolor(FL_BLACK);
  note->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
  meteo_panel_fill();
}

void meteo_panel_fill() {
  if (!v_equi) return;
  if (_meteo_val < 0 || _meteo_val > 7) {
    v_equi->values(nullptr, 0);
    v_equi->redraw();
    return;
  }
  const float* r = eras_values_ranges[_meteo_val];
  for (int m = 0; m < 12; m++) eras_values_vect[m] = mois_data_set_get(_meteo_val, m, 0, false);
  v_equi->values(eras_values_vect, 12, r[0], r[1], r[2]);
  v_equi->setminmax();
  v_equi->redraw();
}

void meteo_panel_store() {
  if (!v_equi || _meteo_val < 0 || _meteo_val >= 8) return;
  for (int m = 0; m < 12; m++) {
    const float shown = m < v_equi->count ? v_equi->value(m) : 0.0f;
    // A month left as it was shown keeps its value exactly: shown in other
    // units and back, it may differ in its last bit, and results made with
    // it would end for nothing.
    if (shown == mois_data_set_get(_meteo_val, m, 0, false)) continue;
    mois_data_set_get(_meteo_val, m, shown, true);
  }
}

void meteo_panel_value_changed() {
  meteo_panel_store();
  _meteo_val = meteo_c ? meteo_c->value() : -1;
  meteo_panel_fill();
}

bool meteo_panel_changed() {
  if (!v_equi || _meteo_val < 0 || _meteo_val > 7 || v_equi->count != 12) return false;
  for (int m = 0; m < 12; m++) {
    const float stored = mois_data_set_get(_meteo_val, m, 0, false);
    if (std::fabs(v_equi->value(m) - stored) > 1e-4f * std::fmax(1.0f, std::fabs(stored))) return true;
  }
  return false;
}

// ---------------------------------------------------------------- weather file

char md_filename[400] = "";
meteoFileData* temp_mfd = nullptr;
float nrj_max = 1000.0f;
bq_edit_dialog* mfdDiag = nullptr;
Fl_Box* mf_file = nullptr;
dazChoice* mf_val = nullptr;
Fl_Date_Input* day = nullptr;
dazButton* r_moins = nullptr;
dazButton* r_plus = nullptr;
bqMeteoDataField* mf_values = nullptr;

// FLTK shows these labels as they stand: the squared sign is written in UTF-8.
Fl_Menu_Item mf_c_value[] = {{"Direct [W/m\xc2\xb2]", 0, 0, (void*)kMeteoDirect, 0, 0, 0, 12, 0},
                             {"Diffused [W/m\xc2\xb2]", 0, 0, (void*)kMeteoDiffus, 0, 0, 0, 12, 0},
                             {"Clouding rate [%]", 0, 0, (void*)kMeteoSkyCover, 0, 0, 0, 12, 0},
                             {0, 0, 0, 0, 0, 0, 0, 0, 0}};

bqMeteoDataField::bqMeteoDataField(int x, int y, int w, int h, const char* label)
    : dazEquilizer(x, y, w, h, label), limit(FLT_MAX), heldBar(-1) {}

bqMeteoDataField::~bqMeteoDataField() {}

bqMonthsField::bqMonthsField(int x, int y, int w, int h, const char* label) : dazEquilizer(x, y, w, h, label) {}

bqMonthsField::~bqMonthsField() = default;

void bqMonthsField::x_label(int i, char* text) {
  if (i >= 0 && i < 12 && data_mois[i].nom)
    snprintf(text, 24, "%c", data_mois[i].nom[0]);
  else
    text[0] = 0;
}

void bqMeteoDataField::x_label(int i, char* text) {
  if (i % 2 == 0)
    snprintf(text, 24, "%i", i);
  else
    text[0] = 0;
}

int bqMeteoDataField::handle(int event) {
  if (event == FL_PUSH) heldBar = -1;
  const int used = dazEquilizer::handle(event);
  if (event == FL_DRAG && vals && selectedBar >= 0 && selectedBar < count && vals[selectedBar] > limit) {
    vals[selectedBar] = limit;
    heldBar = selectedBar;
    redraw();
  }
  if (event == FL_RELEASE && heldBar >= 0) {
    setminmax();
    do_callback();
    heldBar = -1;
  }
  return used;
}

namespace {

// The working data as the file was when opened, to tell edits from none.
std::vector<float> mf_opened;
// The file the editor was opened on stood but could not be read: it shows an
// empty year, and saving would put that in place of what the file holds.
bool mf_unreadable = false;

void snapshotOpened() {
  if (!temp_mfd) return;
  const float* v = &temp_mfd->values[0][0];
  mf_opened.assign(v, v + sizeof(temp_mfd->values) / sizeof(float));
}

void dropWorkingData() {
  delete temp_mfd;
  temp_mfd = nullptr;
  mf_opened.clear();
}


void buildEditor() {
  Fl_Group* current = Fl_Group::current();
  Fl_Group::current(nullptr);
  mfdDiag = new bq_edit_dialog(400, 310, "Weather data file edition");
  mfdDiag->pending = mf_edits_pending;
  mfdDiag->callback(editDialogClose);
  mf_file = new Fl_Box(5, 5, 390, 20);
  mf_file->box(FL_FLAT_BOX);
  mf_file->color(daz_on_color);
  mf_file->labelfont(FL_BOLD);
  mf_file->labelsize(12);
  mf_file->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE);

  mf_val = new dazChoice(130, 40, 140, 20, "Value :");
  mf_val->menu(mf_c_value);
  mf_val->value(0);
  mf_val->callback(mf_win_dis_callback, (void*)2000);

  day = new Fl_Date_Input(320, 40, 70, 20, "Day :");
  day->input->textfont(daz_text_font);
  day->input->textsize(daz_text_size);
  day->input->textcolor(daz_text_color);
  day->input->color(daz_on_color);
  day->labelfont(daz_label_font);
  day->labelsize(daz_label_size);
  day->editable(false);
  day->with_year(false);
  day->callback(mf_win_dis_callback, (void*)3000);

  r_moins = new dazButton(10, 60, 18, 18, "-");
  r_moins->callback(mf_win_dis_callback, (void*)3100);
  r_plus = new dazButton(28, 60, 18, 18, "+");
  r_plus->callback(mf_win_dis_callback, (void*)3200);

  mf_values = new bqMeteoDataField(10, 80, 380, 170, "Hours");
  mf_values->align(FL_ALIGN_BOTTOM);
  mf_values->xLabelSize = 11;
  mf_values->maxBarWidth = 8;
  mf_values->minMaxLines = 1;
  mf_values->values(nullptr, 0, 0, 1000, 1);
  mf_values->callback(mf_win_dis_callback, (void*)3300);

  const int W = mfdDiag->w(), H = mfdDiag->h();
  dazButton* save = new dazButton(W - 90, H - 30, 70, 25, "Save file");
  save->callback(mf_win_dis_callback, (void*)4000);
  dazButton* cancel = new dazButton(W - 170, H - 30, 70, 25, "Cancel");
  cancel->callback(mf_win_dis_callback, (void*)4100);
  diag_help_button(mfdDiag, mf_win_dis_callback);
  mfdDiag->resizable(mf_values);
  mfdDiag->size_range(380, 300, 0, 0);
  mfdDiag->end();
  mfdDiag->set_non_modal();
  Fl_Group::current(current);
}

// The day of the date input, or false when it holds none.
bool pickedDay(int* month, int* dayOfMonth) {
  if (!day) return false;
  const char* text = day->value();
  if (!text || strlen(text) <= 2) return false;
  *month = day->month();
  *dayOfMonth = day->day();
  return true;
}

void save() {
  if (strlen(md_filename) < 3 || !temp_mfd) return;
  if (mf_unreadable && !Bq->ask(getLS("lsk_meteo_unread_1", true), daz_filename_name(md_filename))) {
    mfdDiag->show();
    return;
  }
  // A failed write keeps the window, in front again after the message, and
  // the edits: the user may try again or cancel; the writer has told what
  // failed.
  if (temp_mfd->write(md_filename) < 0) {
    mfdDiag->show();
    return;
  }
  if (meteoData && meteoData->inUse && meteoData->fileName && strcmp(meteoData->fileName, md_filename) == 0)
    meteoData->read(md_filename);
  if (prefsDiag && prefsDiag->shown()) eras_prefs_meteo_files_liste();
  mf_opened.clear();
  mfdDiag->hide();
  dropWorkingData();
  // Solar results made with the file's former values end (the user is told
  // as for a changed scene).
  bqMainScenesChanged();
}

// The kind of hourly value chosen (mfhdType).
int chosenKind() { return mf_val ? (int)(long)mf_c_value[mf_val->value() < 0 ? 0 : mf_val->value()].user_data() : 0; }

// A bar dragged above what the sky can give was held at that limit: the user
// is told which value, day and hour.
void heldAtLimit() {
  int month = 0, dom = 0;
  const int kind = chosenKind();
  if (!mf_values || mf_values->heldBar < 0 || kind == kMeteoSkyCover || !pickedDay(&month, &dom)) return;
  Bq->warning(getLS(kind == kMeteoDirect ? "lsk_meteo_held_0" : "lsk_meteo_held_1", true), mf_values->limit,
              bqErasNomJour((short)bqErasMoisJourToNum(month, dom)), mf_values->heldBar);
  // The message window brings the main window forward: the editor comes back
  // in front of it.
  if (mfdDiag) mfdDiag->show();
}

}  // namespace

const char* bq_meteo_dir() { return daz_get_app_file("Annexes/meteo"); }

bool mf_edits_pending() {
  if (!temp_mfd) return false;
  const float* v = &temp_mfd->values[0][0];
  const size_t n = sizeof(temp_mfd->values) / sizeof(float);
  return mf_opened.size() != n || memcmp(v, mf_opened.data(), sizeof(temp_mfd->values)) != 0;
}

void bqMeteoFileDialog(const char* name) {
  md_filename[0] = 0;
  if (name) snprintf(md_filename, sizeof md_filename, "%s/%s", bq_meteo_dir(), name);
  if (!mfdDiag) buildEditor();
  mf_file->copy_label(name ? daz_filename_name(md_filename) : "");
  mf_to_mf_diag(name ? md_filename : nullptr);
  mfdDiag->show();
}

void mf_to_mf_diag(const char* path) {
  if (!temp_mfd)
    temp_mfd = new meteoFileData();
  else
    temp_mfd->clear();
  struct stat info = {};
  const bool exists = path && stat(path, &info) == 0;
  const bool unread = exists && temp_mfd->read(path, true) < 0;
  if (unread) temp_mfd->clear();
  // Only a file (not a folder in its place) holds what saving would lose.
  mf_unreadable = unread && S_ISREG(info.st_mode);
  snapshotOpened();
  mf_set_values();
}

void mf_set_values() {
  if (!mf_values) return;
  const int kind = chosenKind();
  float* values = nullptr;
  int month = 0, dom = 0;
  if (temp_mfd && pickedDay(&month, &dom)) {
    float* row = temp_mfd->jourData(month, dom);
    if (row) values = row + 24 * kind;
    if (row) mf_values->limit = meteoValueLimit(bqErasMoisJourToNum(month, dom), kind);
  }
  float max = nrj_max, step = 1.0f;
  if (kind == kMeteoSkyCover) {
    mf_values->vcolor(100, 100, 100, -1);
    r_moins->deactivate();
    r_plus->deactivate();
    max = 1.0f;
    step = 0.01f;
  } else {
    if (kind == kMeteoDirect)
      mf_values->vcolor(250, 50, 50, -1);
    else
      mf_values->vcolor(50, 200, 50, -1);
    r_moins->activate();
    r_plus->activate();
  }
  mf_values->values(values, values ? 24 : 0, 0.0f, max, step);
  mf_values->redraw();
}

void mf_win_dis_callback(Fl_Widget*, void* code) {
  switch ((long)code) {
    case 2000:
    case 3000:
      mf_set_values();
      break;
    case 3100:
      if (mf_values->vals && mf_values->count > 0 && mf_values->rangeMax > 100) {
        nrj_max = mf_values->rangeMax - 100;
        mf_values->range(0, nrj_max);
        mf_values->redraw();
      }
      break;
    case 3200:
      if (mf_values->vals && mf_values->count > 0 && mf_values->rangeMax < 10000) {
        nrj_max = mf_values->rangeMax + 100;
        mf_values->range(0, nrj_max);
        mf_values->redraw();
      }
      break;
    case 3300:
      heldAtLimit();
      break;
    case 4000:
      save();
      break;
    case 4100:
      if (!bq_confirm_discard(mf_edits_pending)) break;
      mfdDiag->hide();
      dropWorkingData();
      break;
    case 57:
      bqHelpDialog("bq_prefs_win.html#meteofile", nullptr);
      break;
    default:
      break;
  }
}
