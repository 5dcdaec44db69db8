// The monthly climate data panel and the weather-file editor, in the test's
// own process: unit conversions, the bars' values, the energy scale, saving,
// a failed save, the questions before edits are dropped, values the sky
// cannot give (dragged, read from a file, chosen in the settings).
#include "tests/gui/core_dialog_fixture.h"

#include <FL/Fl_Box.H>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/meteo_dialog.h"
#include "gui/preferences_dialog.h"
#include "toolkit/daz_date.h"

namespace {

using bq_test::CoreDialogTest;
using bqprefs::meteo_file;
using bqprefs::meteo_filename;

TEST(MonthlyData, ValuesGoBetweenDisplayUnitsAndTheMonthTable) {
  // Display value, and what the month table holds for it (worked by hand:
  // per cent / 100, km/h / 3.6).
  const struct {
    int index;
    float shown, stored;
  } cases[] = {{0, 2.5f, 2.5f},  {1, 0.12f, 0.12f}, {2, 45, 0.45f}, {3, 50, 0.5f},
               {4, -5, -5},      {5, 36, 10},       {6, 0.9f, 0.9f}, {7, 80, 0.8f}};
  const _data_mois saved = data_mois[3];
  for (const auto& c : cases) {
    EXPECT_EQ(mois_data_set_get(c.index, 3, c.shown, true), 0.0f);
    EXPECT_NEAR(data_mois[3].valeurs[c.index], c.stored, 1e-5f) << c.index;
    EXPECT_NEAR(mois_data_set_get(c.index, 3, 0, false), c.shown, 1e-4f) << c.index;
  }
  // No ninth value, no thirteenth month: nothing read, nothing written.
  data_mois[3].valeurs[8] = 0;
  EXPECT_EQ(mois_data_set_get(8, 3, 7, true), 0.0f);
  EXPECT_EQ(data_mois[3].valeurs[8], 0.0f);
  EXPECT_EQ(mois_data_set_get(8, 3, 0, false), 0.0f);
  EXPECT_EQ(mois_data_set_get(0, 12, 0, false), 0.0f);
  data_mois[3] = saved;
}

TEST_F(CoreDialogTest, SwitchingFromWindToCloudsStoresTheWindInMetresPerSecond) {
  for (int m = 0; m < 12; m++) {
    data_mois[m].valeurs[kMoisVent] = 10;
    data_mois[m].valeurs[kMoisNebulosite] = 0.3f;
  }
  bqPreferencesDialog();
  meteo_c->value(5);
  meteo_c->do_callback(meteo_c, (void*)1105);
  ASSERT_EQ(v_equi->count, 12);
  EXPECT_EQ(v_equi->vals, eras_values_vect);
  EXPECT_NEAR(v_equi->value(4), 36, 1e-4);
  EXPECT_EQ(v_equi->rangeMax, 200);
  // January dragged to 72 km/h, in place in the panel's array.
  eras_values_vect[0] = 72;
  EXPECT_TRUE(meteo_panel_changed());
  meteo_c->value(3);
  meteo_c->do_callback(meteo_c, (void*)1105);
  EXPECT_NEAR(data_mois[0].valeurs[kMoisVent], 20, 1e-5);
  EXPECT_NEAR(data_mois[1].valeurs[kMoisVent], 10, 1e-5);
  EXPECT_NEAR(v_equi->value(0), 30, 1e-4);
  EXPECT_EQ(v_equi->rangeMin, 0);
  EXPECT_EQ(v_equi->rangeMax, 100);
  EXPECT_EQ(v_equi->step, 1);
  EXPECT_FALSE(meteo_panel_changed());
  // Labels come from the locale file; the degree sign arrives in UTF-8.
  EXPECT_STREQ(meteo_c->menu()[4].label(), "Air temperature [\xc2\xb0" "C]");
  prefsDiag->hide();
}

// Months left as the panel shows them keep their values exactly: shown in
// km/h or per cent and back, 0.57 m/s and 0.7 % come back as other floats,
// and climate values changed by that would end the solar results made with
// them for nothing. A month dragged is stored.
TEST_F(CoreDialogTest, MonthsLeftAsShownKeepTheirValuesExactly) {
  _data_mois kept[12];
  memcpy(kept, data_mois, sizeof kept);
  for (int m = 0; m < 12; m++) {
    data_mois[m].valeurs[kMoisVent] = 0.57f;
    data_mois[m].valeurs[kMoisNebulosite] = 0.007f;
  }
  ASSERT_NE(0.57f * 3.6f / 3.6f, 0.57f) << "the case must round";
  _data_mois before[12];
  memcpy(before, data_mois, sizeof before);
  const uint64_t print = erasClimatePrint(kComfort);
  bqPreferencesDialog();
  // The wind shown, then the clouds (the wind stored as it was shown), then
  // Apply (the clouds stored as they were shown).
  meteo_c->value(5);
  meteo_c->do_callback(meteo_c, (void*)1105);
  meteo_c->value(3);
  meteo_c->do_callback(meteo_c, (void*)1105);
  prefs_dis_callback(nullptr, (void*)62);
  EXPECT_EQ(memcmp(before, data_mois, sizeof before), 0)
      << data_mois[0].valeurs[kMoisVent] << " " << data_mois[0].valeurs[kMoisNebulosite];
  EXPECT_EQ(erasClimatePrint(kComfort), print);
  // March's clouds dragged to 20 %: stored, the rest as it was.
  bqPreferencesDialog();
  meteo_c->value(3);
  meteo_c->do_callback(meteo_c, (void*)1105);
  eras_values_vect[2] = 20;
  prefs_dis_callback(nullptr, (void*)62);
  EXPECT_FLOAT_EQ(data_mois[2].valeurs[kMoisNebulosite], 0.2f);
  before[2].valeurs[kMoisNebulosite] = data_mois[2].valeurs[kMoisNebulosite];
  EXPECT_EQ(memcmp(before, data_mois, sizeof before), 0);
  EXPECT_NE(erasClimatePrint(kComfort), print);
  memcpy(data_mois, kept, sizeof kept);
}

// The twelve monthly bars are named by their months' initials, the hourly
// bars by every other hour.
TEST_F(CoreDialogTest, TheBarsAreLabelledWithMonthsAndHours) {
  bqPreferencesDialog();
  ASSERT_NE(v_equi, nullptr);
  const char initials[] = "JFMAMJJASOND";
  char text[24];
  for (int m = 0; m < 12; m++) {
    v_equi->x_label(m, text);
    EXPECT_EQ(std::string(text), std::string(1, initials[m])) << m;
  }
  prefsDiag->hide();
  bqMeteoFileDialog("labels.txt");
  const struct {
    int bar;
    const char* label;
  } hours[] = {{0, "0"}, {1, ""}, {12, "12"}, {23, ""}, {22, "22"}};
  for (const auto& h : hours) {
    mf_values->x_label(h.bar, text);
    EXPECT_STREQ(text, h.label) << h.bar;
  }
  mf_win_dis_callback(nullptr, (void*)4100);
}

// The editor on a day, with the kind chosen.
void pickDay(int dom, int month, int kind) {
  mf_val->value(kind);
  day->setDate(dom, month, 0);
  mf_win_dis_callback(day, (void*)3000);
}

TEST_F(CoreDialogTest, WithoutADayTheEditorShowsNoBarsAndTheScaleStays) {
  bqMeteoFileDialog("fresh.txt");
  ASSERT_TRUE(mfdDiag->shown());
  EXPECT_STREQ(mf_file->label(), "fresh.txt");
  EXPECT_EQ(std::string(md_filename), tmp.path() + "Annexes/meteo/fresh.txt");
  day->setDate(0, 0, 0);
  mf_set_values();
  EXPECT_EQ(mf_values->count, 0);
  const float before = nrj_max;
  mf_win_dis_callback(r_moins, (void*)3100);
  mf_win_dis_callback(r_plus, (void*)3200);
  EXPECT_EQ(nrj_max, before);
  mf_win_dis_callback(nullptr, (void*)4100);
  EXPECT_FALSE(mfdDiag->shown());
  EXPECT_EQ(temp_mfd, nullptr);
}

TEST_F(CoreDialogTest, TheEnergyScaleStaysBetween100And10000AndIsKept) {
  nrj_max = 1000;
  bqMeteoFileDialog("scale.txt");
  pickDay(21, 6, kMeteoDirect);
  ASSERT_EQ(mf_values->count, 24);
  EXPECT_EQ(mf_values->rangeMax, 1000);
  EXPECT_EQ(mf_values->vcolor(3), fl_rgb_color(250, 50, 50));
  for (int i = 0; i < 15; i++) mf_win_dis_callback(r_moins, (void*)3100);
  EXPECT_EQ(nrj_max, 100);
  EXPECT_EQ(mf_values->rangeMax, 100);
  for (int i = 0; i < 120; i++) mf_win_dis_callback(r_plus, (void*)3200);
  EXPECT_EQ(nrj_max, 10000);
  mf_win_dis_callback(r_plus, (void*)3200);
  EXPECT_EQ(mf_values->rangeMax, 10000);
  // The next day and the next opening keep it.
  pickDay(22, 6, kMeteoDiffus);
  EXPECT_EQ(mf_values->rangeMax, 10000);
  EXPECT_EQ(mf_values->vcolor(0), fl_rgb_color(50, 200, 50));
  mf_win_dis_callback(nullptr, (void*)4100);
  bqMeteoFileDialog("scale.txt");
  pickDay(22, 6, kMeteoDirect);
  EXPECT_EQ(mf_values->rangeMax, 10000);
  // Sky cover is a fraction: its own scale, and the buttons do nothing.
  pickDay(22, 6, kMeteoSkyCover);
  EXPECT_EQ(mf_values->rangeMax, 1);
  EXPECT_NEAR(mf_values->step, 0.01f, 1e-6);
  EXPECT_FALSE(r_moins->active());
  EXPECT_FALSE(r_plus->active());
  EXPECT_EQ(mf_values->vcolor(0), fl_rgb_color(100, 100, 100));
  mf_win_dis_callback(nullptr, (void*)4100);
  nrj_max = 1000;
}

TEST_F(CoreDialogTest, AnEmptyYearIsSavedAsTheHeaderAlone) {
  bqMeteoFileDialog("empty.txt");
  mf_win_dis_callback(nullptr, (void*)4000);
  EXPECT_FALSE(mfdDiag->shown());
  EXPECT_EQ(temp_mfd, nullptr);
  const std::string text = bq_test::readFile(tmp.path() + "Annexes/meteo/empty.txt");
  EXPECT_NE(text.find("<valuestype> 0"), std::string::npos) << text;
  EXPECT_EQ(text.find("<day>"), std::string::npos) << text;
}

TEST_F(CoreDialogTest, AnEditedHourIsSavedAndReadBackByTheWeatherReader) {
  bqMeteoFileDialog("edited.txt");
  pickDay(21, 6, kMeteoDiffus);
  ASSERT_EQ(mf_values->count, 24);
  // The bars edit the working data in place.
  mf_values->vals[12] = 640;
  EXPECT_TRUE(mf_edits_pending());
  mf_win_dis_callback(nullptr, (void*)4000);
  EXPECT_FALSE(mfdDiag->shown());
  meteoFileData back;
  EXPECT_EQ(back.read((tmp.path() + "Annexes/meteo/edited.txt").c_str()), 1);
  const float* row = back.jourData(6, 21);
  EXPECT_EQ(row[24 + 12], 640);
  float others = 0;
  for (int i = 0; i < 72; i++) others += i == 36 ? 0 : row[i];
  EXPECT_EQ(others, 0);
  // Opening it again shows the saved value.
  bqMeteoFileDialog("edited.txt");
  pickDay(21, 6, kMeteoDiffus);
  EXPECT_EQ(mf_values->value(12), 640);
  EXPECT_FALSE(mf_edits_pending());
  mf_win_dis_callback(nullptr, (void*)4100);
}

// A file whose layout the reader cannot follow opens as an empty year:
// saving it asks first, and NO leaves the file as it was.
TEST_F(CoreDialogTest, AFileThatCouldNotBeReadIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string path = tmp.path() + "Annexes/meteo/broken.txt";
  const std::string held = "<valuestype> 0\n<day> 6:21\n<direct>\t100\n<skycover>\t20\n";
  ASSERT_TRUE(bq_test::writeFile(path, held));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    bqMeteoFileDialog("broken.txt");
    const int asked = count("ask");
    bq().answers.push_back(yes);
    mf_win_dis_callback(nullptr, (void*)4000);
    EXPECT_EQ(count("ask"), asked + 1);
    EXPECT_NE(bq().messages.back().text.find("broken.txt could not be read"), std::string::npos);
    EXPECT_EQ(mfdDiag->shown(), !yes);
    const std::string text = bq_test::readFile(path);
    if (!yes) {
      EXPECT_EQ(text, held);
      mf_win_dis_callback(nullptr, (void*)4100);
    } else {
      EXPECT_EQ(text.find("<day>"), std::string::npos) << text;
    }
  }
}

TEST_F(CoreDialogTest, AFailedSaveKeepsTheWindowAndTheEdits) {
  // A folder stands where the file would be written: no user can write it.
  ASSERT_EQ(mkdir((tmp.path() + "Annexes/meteo/taken").c_str(), 0700), 0);
  bqMeteoFileDialog("taken");
  pickDay(3, 2, kMeteoDirect);
  mf_values->vals[9] = 250;
  mf_win_dis_callback(nullptr, (void*)4000);
  EXPECT_EQ(count("error"), 1);
  ASSERT_FALSE(bq().messages.empty());
  EXPECT_NE(bq().messages.back().text.find("unable to open/write meteo file"), std::string::npos);
  EXPECT_TRUE(mfdDiag->shown());
  ASSERT_NE(temp_mfd, nullptr);
  EXPECT_EQ(temp_mfd->jourData(2, 3)[9], 250);
  bq().answers.push_back(true);
  mf_win_dis_callback(nullptr, (void*)4100);
  EXPECT_FALSE(mfdDiag->shown());
}

TEST_F(CoreDialogTest, EscapeOrCancelAsksBeforeDroppingEdits) {
  bqMeteoFileDialog("asked.txt");
  daz_test::showAndWait(mfdDiag);
  // No edits: Escape closes without a question.
  daz_test::mouseTo(mfdDiag, 200, 15);
  daz_test::key("Escape");
  EXPECT_TRUE(daz_test::waitUntil([] { return !mfdDiag->shown(); }));
  EXPECT_EQ(count("ask"), 0);

  bqMeteoFileDialog("asked.txt");
  daz_test::showAndWait(mfdDiag);
  pickDay(5, 5, kMeteoDirect);
  mf_values->vals[10] = 100;
  struct {
    const char* how;
    bool answer;
    bool shownAfter;
  } steps[] = {{"escape", false, true}, {"cancel", false, true}, {"escape", true, false}};
  int asked = 0;
  for (const auto& s : steps) {
    bq().answers.push_back(s.answer);
    if (!strcmp(s.how, "escape")) {
      daz_test::mouseTo(mfdDiag, 200, 15);
      daz_test::key("Escape");
    } else {
      mf_win_dis_callback(nullptr, (void*)4100);
    }
    EXPECT_EQ(count("ask"), ++asked) << s.how;
    EXPECT_EQ((bool)mfdDiag->shown(), s.shownAfter) << s.how << " " << s.answer;
  }
  // Nothing was written.
  EXPECT_FALSE(bq_test::fileExists(tmp.path() + "Annexes/meteo/asked.txt"));
}

TEST_F(CoreDialogTest, SavingTheFileInUseReadsTheCurrentDataAgain) {
  const std::string path = tmp.path() + "Annexes/meteo/inuse.txt";
  {
    meteoFileData first;
    first.jourData(1, 10)[12] = 300;
    ASSERT_EQ(first.write(path.c_str()), 1);
  }
  if (!meteoData) meteoData = new meteoFileData();
  ASSERT_EQ(meteoData->read(path.c_str()), 1);
  meteoData->inUse = 1;
  bqMeteoFileDialog("inuse.txt");
  pickDay(10, 1, kMeteoDirect);
  EXPECT_EQ(mf_values->value(12), 300);
  mf_values->vals[12] = 450;
  EXPECT_EQ(meteoData->jourData(1, 10)[12], 300);
  mf_win_dis_callback(nullptr, (void*)4000);
  EXPECT_EQ(meteoData->jourData(1, 10)[12], 450);
  meteoData->clear();
}

// The text of a locale key used as a format.
template <class... Args>
std::string told(const char* key, Args... args) {
  char text[4096];
  snprintf(text, sizeof text, getLS(key, true), args...);
  return text;
}

// Screen position of the bottom of hour bar i of the editor.
std::pair<int, int> barFoot(int i) {
  const int x = mf_values->x() + mf_values->leftMargin + (mf_values->pitch - mf_values->barWidth) / 2 +
                mf_values->pitch * i + mf_values->barWidth / 2 + 1;
  return {daz_test::rootX(mfdDiag) + x, daz_test::rootY(mfdDiag) + mf_values->y() + mf_values->zoneHeight - 1};
}

// Rows of bar i drawn in the direct radiation's red, read back from the
// window.
int redRows(int i) {
  const std::vector<unsigned char> px = daz_test::windowPixels(mfdDiag);
  const int x = barFoot(i).first - daz_test::rootX(mfdDiag);
  return daz_test::countRgb(px, mfdDiag->w(), x, mf_values->y(), 1, mf_values->zoneHeight, {250, 50, 50});
}

// A bar dragged by the real pointer above what the sky can give that day
// stops at that limit, the user is told which value, day and hour, and "Save
// file" (clicked) writes the limit, which the reader takes.
TEST_F(CoreDialogTest, ABarDraggedAboveWhatTheSkyGivesStopsThereAndIsTold) {
  nrj_max = 1000;
  bqMeteoFileDialog("dragged.txt");
  daz_test::showAndWait(mfdDiag);
  pickDay(21, 6, kMeteoDirect);
  // The scale raised to 2000 with ten real clicks on "+".
  daz_test::click(r_plus, 9, 9, 1, 10);
  ASSERT_TRUE(daz_test::waitUntil([] { return nrj_max == 2000; }));
  daz_test::sync();
  const float limit = meteoValueLimit(172, kMeteoDirect);
  ASSERT_GT(limit, 1300);
  ASSERT_LT(limit, 1400);
  // Dragged to the top of the scale.
  const auto foot = barFoot(12);
  daz_test::dragThrough({foot, {foot.first, foot.second - 50}, {foot.first, daz_test::rootY(mfdDiag) + mf_values->y()}});
  ASSERT_TRUE(daz_test::waitUntil([this] { return count("warning") == 1; }));
  EXPECT_EQ(mf_values->value(12), limit);
  EXPECT_EQ(bq().messages.back().text, told("lsk_meteo_held_0", limit, "Jun 21", 12));
  // Drawn at the limit, below the top of the scale.
  ASSERT_TRUE(daz_test::waitUntil([] { return redRows(12) > 0; }));
  EXPECT_NEAR(redRows(12), limit / mf_values->valuePerPixel, 3);
  EXPECT_LT(redRows(12), 0.75 * (mf_values->zoneHeight - 5));
  // A bar dragged within the limit is taken as dragged, without a word.
  const auto nine = barFoot(9);
  daz_test::dragThrough({nine, {nine.first, nine.second - 40}});
  EXPECT_GT(mf_values->value(9), 0);
  EXPECT_LT(mf_values->value(9), limit);
  EXPECT_EQ(count("warning"), 1);
  const float nineValue = mf_values->value(9);

  Fl_Widget* save = nullptr;
  for (int i = 0; i < mfdDiag->children(); i++)
    if (mfdDiag->child(i)->label() && std::string(mfdDiag->child(i)->label()) == "Save file") save = mfdDiag->child(i);
  ASSERT_NE(save, nullptr);
  daz_test::click(mfdDiag, save->x() + 10, save->y() + 10);
  ASSERT_TRUE(daz_test::waitUntil([] { return !mfdDiag->shown(); }));
  meteoFileData back;
  ASSERT_EQ(back.read((tmp.path() + "Annexes/meteo/dragged.txt").c_str()), 1);
  EXPECT_EQ(back.jourData(6, 21)[12], limit);
  EXPECT_EQ(back.jourData(6, 21)[9], nineValue);
  EXPECT_EQ(count("warning"), 1);
  nrj_max = 1000;
}

// A file holding values out of range opens in the editor to be mended: the
// user is told of each, the bars show them brought into range, and "Save
// file" writes a file the reader takes.
TEST_F(CoreDialogTest, AFileOutOfRangeOpensMendedAndSavesInRange) {
  const std::string path = tmp.path() + "Annexes/meteo/storm.txt";
  std::string direct, diffuse, sky;
  for (int h = 0; h < 24; h++) {
    direct += h == 12 ? "\t99999" : "\t100";
    diffuse += h == 9 ? "\t-300" : "\t50";
    sky += h == 7 ? "\t-0.5" : "\t20";
  }
  ASSERT_TRUE(bq_test::writeFile(path, "<valuestype> 0\n<day> 6:21\n<direct>" + direct + "\n<diffused>" + diffuse +
                                           "\n<skycover>" + sky + "\n"));
  nrj_max = 2000;
  bqMeteoFileDialog("storm.txt");
  daz_test::showAndWait(mfdDiag);
  const float limit = meteoValueLimit(172, kMeteoDirect);
  const std::string lines = "<li>" + told("lsk_meteo_bad_0", 6, 21, "Jun 21", 12, "99999", limit) + "</li><li>" +
                            told("lsk_meteo_bad_1", 6, 21, "Jun 21", 9, "-300", limit) + "</li><li>" +
                            told("lsk_meteo_bad_2", 6, 21, "Jun 21", 7, "-0.5", 100.0) + "</li>";
  ASSERT_EQ(count("warning"), 1);
  EXPECT_EQ(bq().messages.back().text, told("lsk_erasdefs_5", path.c_str(), lines.c_str(), 3));
  pickDay(21, 6, kMeteoDirect);
  EXPECT_EQ(mf_values->value(12), limit);
  ASSERT_TRUE(daz_test::waitUntil([] { return redRows(12) > 0; }));
  EXPECT_NEAR(redRows(12), limit / mf_values->valuePerPixel, 3);
  pickDay(21, 6, kMeteoDiffus);
  EXPECT_EQ(mf_values->value(9), 0);
  pickDay(21, 6, kMeteoSkyCover);
  EXPECT_EQ(mf_values->value(7), 0);
  EXPECT_FLOAT_EQ(mf_values->value(8), 0.2f);
  mf_win_dis_callback(nullptr, (void*)4000);
  EXPECT_FALSE(mfdDiag->shown());
  meteoFileData back;
  ASSERT_EQ(back.read(path.c_str()), 1);
  EXPECT_EQ(count("warning"), 1);
  const float* row = back.jourData(6, 21);
  EXPECT_EQ(row[12], limit);
  EXPECT_EQ(row[24 + 9], 0);
  EXPECT_EQ(row[48 + 7], 0);
  EXPECT_EQ(row[11], 100);
  nrj_max = 1000;
}

// A weather file refused in the settings leaves the weather data in use as
// they were: the file in use before, or the monthly data when none was.
TEST_F(CoreDialogTest, AWeatherFileRefusedLeavesTheDataInUse) {
  const std::string folder = tmp.path() + "Annexes/meteo/";
  // Hour 12 of June 21 at 400, and at 99999.
  ASSERT_TRUE(bq_test::writeFile(folder + "good.txt",
                                 "<day> 6:21\n<direct> 0 0 0 0 0 0 0 0 0 0 0 0 400\n<diffused> 0\n<skycover> 0\n"));
  ASSERT_TRUE(bq_test::writeFile(folder + "storm.txt",
                                 "<day> 6:21\n<direct> 0 0 0 0 0 0 0 0 0 0 0 0 99999\n<diffused> 0\n<skycover> 0\n"));
  struct Case {
    const char* name;
    const char* before;  // the file in use before, or null
  } cases[] = {{"a file in use", "good.txt"}, {"no file in use", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    delete meteoData;
    meteoData = nullptr;
    bqSetOption(kUseMeteoFile, 0);
    for (const char* name : {c.before, "storm.txt"}) {
      if (!name) continue;
      bqPreferencesDialog();
      meteo_file->value(1);
      meteo_filename->value(meteo_filename->find_item(name));
      ASSERT_NE(meteo_filename->mvalue(), nullptr) << name;
      prefs_dis_callback(nullptr, (void*)62);
    }
    const std::string line =
        "<li>" + told("lsk_meteo_bad_0", 6, 21, "Jun 21", 12, "99999", meteoValueLimit(172, kMeteoDirect)) + "</li>";
    ASSERT_EQ(count("warning"), 1);
    EXPECT_EQ(bq().messages.back().text, told("lsk_erasdefs_4", (folder + "storm.txt").c_str(), line.c_str(), 1));
    if (c.before) {
      EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 1);
      EXPECT_EQ(std::string(erasMeteoFileInUse()), folder + "good.txt");
      EXPECT_EQ(meteoData->jourData(6, 21)[12], 400);
      EXPECT_EQ(meteoData->inUse, 1);
      // The dialog shows the file in use.
      bqPreferencesDialog();
      EXPECT_STREQ(meteo_filename->text(), "good.txt");
      EXPECT_TRUE(meteo_file->value());
    } else {
      EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 0);
      EXPECT_STREQ(erasMeteoFileInUse(), "");
    }
    prefsDiag->hide();
    bq().messages.clear();
  }
  delete meteoData;
  meteoData = nullptr;
  bqSetOption(kUseMeteoFile, 0);
}

}  // namespace
