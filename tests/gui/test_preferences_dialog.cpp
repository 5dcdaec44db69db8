// The settings dialog in the test's own process: what "Apply" stores and in
// which form, the daylight-saving dates, "Apply to", the temporary directory,
// the triangulation fields, the weather files, the solar days, the settings
// file, and the further solar access options.
#include "tests/gui/core_dialog_fixture.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "analyses/solar_day.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/meteo_dialog.h"
#include "gui/preferences_dialog.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/toolkit/nested_loop.h"
#include "toolkit/daz_calendar.h"
#include "toolkit/daz_date.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"

namespace {

using bq_test::CoreDialogTest;
using namespace bqprefs;

bool isDir(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void apply() { prefs_dis_callback(nullptr, (void*)62); }

// Types a text into a number field (its value(float) hides the text setter).
void setText(Fl_Input* field, const char* text) { field->Fl_Input::value(text); }

TEST_F(CoreDialogTest, ApplyStoresTheFieldsInTheOptionsInTheirOwnUnits) {
  bqPreferencesDialog();
  ASSERT_TRUE(prefsDiag->shown());
  setText(pref_lat, "45.5");
  setText(pref_long, "-2.25");
  setText(pref_alt, "120");
  setText(sunrise_hindrance, "5");
  setText(sunset_hindrance, "7.5");
  setText(gmt_offset, "2");
  setText(pref_alb, "40");
  setText(t_persp_a, "170");
  setText(t_pas_grid, "2.5");
  hours->value(0);
  refl->value(1);
  grid_on->value(1);
  tri_3ds->value(1);
  triang->value(2);
  setText(tr_x_cells, "20");
  setText(tr_y_cells, "30");
  EXPECT_TRUE(prefs_edits_pending());
  apply();
  EXPECT_FALSE(prefsDiag->shown());
  const struct {
    int option;
    float expected;
  } floats[] = {{kLatitude, 45.5f},        {kLongitude, -2.25f}, {kAltitude, 120},   {kSunriseHindrance, 5},
                {kSunsetHindrance, 7.5f},  {kAlbedoGlobal, 0.4f}, {kPerspAngle, 170}, {kPasGrille, 2.5f}};
  for (const auto& f : floats) EXPECT_NEAR(bqOptionsList[f.option].fvalue, f.expected, 1e-5) << f.option;
  const struct {
    int option;
    int expected;
  } ints[] = {{kGMTOffset, 2},    {kErasHoursDetail, 0},  {kErasReflected, 1},  {kGrilleOn, 1},
              {kKeep3DSTris, 1},  {kTriangMethod, 3},     {kGriddingXcells, 20}, {kGriddingYcells, 30},
              {kUseMeteoFile, 0}};
  for (const auto& i : ints) EXPECT_EQ(bqOptionsList[i.option].ivalue, i.expected) << i.option;
  // Opened again, the fields show the options: nothing pending.
  bqPreferencesDialog();
  EXPECT_STREQ(pref_alb->Fl_Input::value(), "40");
  EXPECT_FALSE(prefs_edits_pending());
  prefsDiag->hide();
}

// A number out of its field's range, typed with the keys and applied with a
// click, is refused, where it was clamped without a word (a perspective
// angle of 0 became 10, a grid step of -1 became 0.1): the message names the
// field and its range, the typed text stays, the field's tab comes forward
// when another is shown, and no option changes, nor the temporary
// directory. A number within the range is stored.
TEST_F(CoreDialogTest, NumbersOutOfTheirRangeAreRefusedAndNothingIsApplied) {
  bqPreferencesDialog();
  daz_test::showAndWait(prefsDiag);
  Fl_Group* row = nullptr;
  for (int i = 0; i < prefsDiag->children(); i++)
    if (prefsDiag->child(i)->user_data() == prefs_tabs) row = prefsDiag->child(i)->as_group();
  ASSERT_NE(row, nullptr);
  auto tabOf = [&](Fl_Widget* w) {
    for (int i = 0; prefs_tabs[i].label; i++)
      if (prefs_tabs[i].group->contains(w)) return i;
    return -1;
  };
  struct Case {
    dazFloatField* field;
    const char* name;  // as the message names it
    const char* typed;
    const char* key;   // of the refusal, or null: taken
    double min, max;
    int option;
    float stored;
  };
  const Case cases[] = {
      {t_persp_a, "Perspective view angle [10...170 deg]", "0", "lsk_field_range_1", 10, 170, kPerspAngle, 0},
      {t_persp_a, "Perspective view angle [10...170 deg]", "200", "lsk_field_range_1", 10, 170, kPerspAngle, 0},
      {t_persp_a, "Perspective view angle [10...170 deg]", "10", nullptr, 0, 0, kPerspAngle, 10},
      {t_pas_grid, "Grid step [scene units]", "-1", "lsk_field_range_1", 0.1, 1000, kPasGrille, 0},
      {t_pas_grid, "Grid step [scene units]", "0.1", nullptr, 0, 0, kPasGrille, 0.1f},
      {pref_lat, "Latitude [-90...90 deg]", "95", "lsk_field_range_1", -90, 90, kLatitude, 0},
      {pref_lat, "Latitude [-90...90 deg]", "1e39", "lsk_field_range_1", -90, 90, kLatitude, 0},
      {sunset_hindrance, "Sunset  [deg]", "-0.5", "lsk_field_range_1", 0, 90, kSunsetHindrance, 0},
      {gmt_offset, "GMT offset [-12...+12]", "13", "lsk_field_range_3", -12, 12, kGMTOffset, 0},
      {gmt_offset, "GMT offset [-12...+12]", "-12", nullptr, 0, 0, kGMTOffset, -12},
      {pref_alb, "Default surface reflection [%]", "101", "lsk_field_range_1", 0, 100, kAlbedoGlobal, 0},
      {pref_alb, "Default surface reflection [%]", "100", nullptr, 0, 0, kAlbedoGlobal, 1},
      {tr_y_cells, "Grid cells count on - Y axis", "0", "lsk_field_range_3", 1, 1000, kGriddingYcells, 0},
      {tr_x_cells, "Grid cells count on - X axis", "1000", nullptr, 0, 0, kGriddingXcells, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.typed);
    bqPreferencesDialog();
    daz_test::showAndWait(prefsDiag);
    triang->value(0);  // the cell counts shown
    triang->do_callback(triang, (void*)1000);
    const int tab = tabOf(c.field);
    ASSERT_GE(tab, 0);
    daz_test::click(row->child(tab), 10, 10);
    ASSERT_TRUE(daz_test::waitUntil([&] { return prefs_tabs[tab].group->visible(); }));
    daz_test::click(c.field, c.field->w() - 6, c.field->h() / 2);
    daz_test::key("ctrl+a");
    daz_test::typeText(c.typed);
    ASSERT_STREQ(static_cast<Fl_Input_*>(c.field)->value(), c.typed);
    // Applied from another tab than the field's.
    const int other = tab == 0 ? 1 : 0;
    daz_test::click(row->child(other), 10, 10);
    ASSERT_TRUE(daz_test::waitUntil([&] { return prefs_tabs[other].group->visible(); }));
    std::vector<int> ints;
    std::vector<float> floats;
    for (const bqOption& o : bqOptionsList) {
      ints.push_back(o.ivalue);
      floats.push_back(o.fvalue);
    }
    const std::string tempDir = bq().tempDir;
    guard.bq.messages.clear();
    daz_test::click(apply_button, 20, 12);
    daz_test::sync();
    if (c.key) {
      const std::vector<bq_test::RecordedMessage> said = {
          {"warning", bq_test::told(c.key, c.name, c.min, c.max, c.typed)}};
      EXPECT_EQ(guard.bq.messages, said);
      EXPECT_TRUE(prefsDiag->shown()) << "the window stays for the value to be corrected";
      EXPECT_TRUE(prefs_tabs[tab].group->visible()) << "the field's tab comes forward";
      EXPECT_STREQ(static_cast<Fl_Input_*>(c.field)->value(), c.typed) << "the typed text stays";
      for (int i = 0; i < kOptionsCount; i++) {
        EXPECT_EQ(bqOptionsList[i].ivalue, ints[i]) << "option " << i << " applied";
        EXPECT_EQ(bqOptionsList[i].fvalue, floats[i]) << "option " << i << " applied";
      }
      EXPECT_EQ(std::string(bq().tempDir), tempDir);
    } else {
      EXPECT_EQ(count("warning"), 0);
      EXPECT_FALSE(prefsDiag->shown());
      if (bqOptionsList[c.option].type == kOptInt)
        EXPECT_EQ(bqOptionsList[c.option].ivalue, static_cast<int>(c.stored));
      else
        EXPECT_FLOAT_EQ(bqOptionsList[c.option].fvalue, c.stored);
    }
  }
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, DaylightSavingNeedsBothDates) {
  bqPreferencesDialog();
  // Day numbers worked by hand: 31 + 28 + 27 and 273 + 30.
  const struct {
    int sd, sm, ed, em;
    int start, end;
  } cases[] = {{27, 3, 30, 10, 86, 303}, {27, 3, 0, 0, 0, 0}, {0, 0, 30, 10, 0, 0}, {1, 1, 31, 12, 1, 365}};
  for (const auto& c : cases) {
    bqPreferencesDialog();
    dls_start->setDate(c.sd, c.sm, 0);
    dls_end->setDate(c.ed, c.em, 0);
    apply();
    EXPECT_EQ(bqOptionsList[kDaylightSavingStart].ivalue, c.start) << c.sd << "/" << c.sm;
    EXPECT_EQ(bqOptionsList[kDaylightSavingEnd].ivalue, c.end) << c.ed << "/" << c.em;
  }
  // Shown again as dates.
  bqPreferencesDialog();
  EXPECT_STREQ(dls_start->value(), "01-01");
  EXPECT_STREQ(dls_end->value(), "31-12");
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, ApplyToChangesTheChosenScenes) {
  Groupe* a = new Groupe(0);
  Groupe* b = new Groupe(0);
  ASSERT_NE(bqAddGlyphe(kGlypheModele, (char*)"a.urb", a), nullptr);
  ASSERT_NE(bqAddGlyphe(kGlypheModele, (char*)"b.urb", b), nullptr);
  a->site.latitude = b->site.latitude = 10;
  const struct {
    long target;
    float lat;
    float expectA, expectB;
    bool changed;
  } cases[] = {{0, 20, 10, 10, false}, {1000, 30, 10, 10, false}, {2000, 40, 40, 40, true}};
  for (const auto& c : cases) {
    WS_changed_p = 0;
    bqPreferencesDialog();
    setText(pref_lat, std::to_string(c.lat).c_str());
    setMenuValueByData(param_applyto, c.target);
    apply();
    // No view shows a scene in this process: "Current model" changes none.
    EXPECT_EQ(a->site.latitude, c.expectA) << c.target;
    EXPECT_EQ(b->site.latitude, c.expectB) << c.target;
    EXPECT_EQ((bool)WS_changed_p, c.changed) << c.target;
  }
  // Reset to "None" at each opening.
  bqPreferencesDialog();
  EXPECT_EQ(param_applyto->value(), 0);
  prefsDiag->hide();
  WS_changed_p = 0;
}

TEST_F(CoreDialogTest, TheTemporaryDirectoryIsCheckedAndMade) {
  const std::string before = bq().tempDir;
  const std::string longPath = tmp.path() + std::string(420, 'x');
  const struct {
    std::string typed;
    bool kept;
    std::string stored;
  } cases[] = {
      {"", true, before},
      {longPath, true, before},
      {"/", true, before},
      {"//", true, before},
      {tmp.path() + "made/deeper", false, tmp.path() + "made/deeper/"},
      {tmp.path() + "slash/", false, tmp.path() + "slash/"},
      {tmp.path() + "back\\", false, tmp.path() + "back\\"},
  };
  for (const auto& c : cases) {
    snprintf(bq().tempDir, sizeof bq().tempDir, "%s", before.c_str());
    const int errors = count("error");
    bqPreferencesDialog();
    temp_dir->value(c.typed.c_str());
    apply();
    EXPECT_EQ(std::string(bq().tempDir), c.stored) << c.typed;
    EXPECT_EQ(count("error") - errors, c.kept ? 1 : 0) << c.typed;
    if (!c.kept) {
      EXPECT_TRUE(isDir(c.stored)) << c.stored;
    }
  }
  // A file in the way is refused too.
  ASSERT_TRUE(bq_test::writeFile(tmp.path() + "plain", "x"));
  char out[400] = "kept";
  EXPECT_FALSE(bq_check_temp_dir((tmp.path() + "plain").c_str(), out, sizeof out));
  EXPECT_STREQ(out, "kept");
}

TEST_F(CoreDialogTest, DelaunayHidesTheCellCounts) {
  bqPreferencesDialog();
  const struct {
    int item;
    bool shown;
  } cases[] = {{2, false}, {0, true}, {1, true}, {2, false}};
  for (const auto& c : cases) {
    triang->value(c.item);
    triang->do_callback(triang, (void*)1000);
    EXPECT_EQ((bool)tr_x_cells->visible(), c.shown) << c.item;
    EXPECT_EQ((bool)tr_y_cells->visible(), c.shown) << c.item;
  }
  apply();
  EXPECT_EQ(bqOptionsList[kTriangMethod].ivalue, 3);
  tr_x_cells->show();
  bqPreferencesDialog();
  EXPECT_FALSE(tr_x_cells->visible());
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, TheWeatherFileIsUsedOnlyWhenItCanBeRead) {
  namespace fs = std::filesystem;
  const std::string folder = tmp.path() + "Annexes/meteo/";
  for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
  bqPreferencesDialog();
  EXPECT_EQ(meteo_filename->mvalue(), nullptr);
  EXPECT_EQ(meteo_filename->find_item("clear_sky_lat51N.txt"), nullptr);
  meteo_file->value(1);
  meteo_file->do_callback(meteo_file, (void*)1200);
  EXPECT_TRUE(meteo_filename->active());
  apply();
  EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 0);

  // A readable file and a damaged one.
  {
    meteoFileData good;
    good.jourData(3, 1)[12] = 123;
    ASSERT_EQ(good.write((folder + "good.txt").c_str()), 1);
  }
  ASSERT_TRUE(bq_test::writeFile(folder + "bad.txt", "<valuestype> 0\n<day> 14:40\n<direct> x\n"));
  const struct {
    const char* name;
    int option;
  } cases[] = {{"good.txt", 1}, {"bad.txt", 1}};  // a file refused leaves the one in use
  for (const auto& c : cases) {
    bqPreferencesDialog();
    meteo_file->value(1);
    const Fl_Menu_Item* item = meteo_filename->find_item(c.name);
    ASSERT_NE(item, nullptr) << c.name;
    meteo_filename->value(item);
    apply();
    EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, c.option) << c.name;
  }
  ASSERT_NE(meteoData, nullptr);
  EXPECT_EQ(meteoData->jourData(3, 1)[12], 123);

  // Deleting the file in use takes its data and its option away.
  bqPreferencesDialog();
  meteo_file->value(1);
  meteo_filename->value(meteo_filename->find_item("good.txt"));
  apply();
  ASSERT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 1);
  bqPreferencesDialog();
  EXPECT_STREQ(meteo_filename->text(), "good.txt");
  bq().answers.push_back(true);
  eras_prefs_mf_dis_callback(nullptr, (void*)59);
  EXPECT_FALSE(bq_test::fileExists(folder + "good.txt"));
  EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 0);
  EXPECT_EQ(meteoData->fileName, nullptr);
  EXPECT_EQ(meteoData->jourData(3, 1)[12], 0);
  EXPECT_FALSE(meteo_file->value());
  EXPECT_EQ(meteo_filename->find_item("good.txt"), nullptr);
  EXPECT_NE(meteo_filename->find_item("bad.txt"), nullptr);
  prefsDiag->hide();
}

// The weather-file choice shows the file in use, also when it was read from
// the settings file at start; with files but none in use it shows the first
// one, never an empty choice; "Use weather data file" applied with no file at
// all says so and comes back unticked.
TEST_F(CoreDialogTest, TheWeatherChoiceShowsTheFileInUseAndIsNeverEmptyWhileTicked) {
  namespace fs = std::filesystem;
  const std::string folder = tmp.path() + "Annexes/meteo/";
  for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    meteoFileData data;
    data.jourData(6, 15)[12] = 400;
    ASSERT_EQ(data.write((folder + name).c_str()), 1);
  }
  // Chosen in the dialog, saved, and read again at the next start.
  bqPreferencesDialog();
  meteo_file->value(1);
  meteo_filename->value(meteo_filename->find_item("b.txt"));
  save_check->value(1);
  apply();
  ASSERT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 1);
  meteoData->clear();
  bqSetOption(kUseMeteoFile, 0);
  ASSERT_GT(Bq->loadSettings(nullptr), 0);
  ASSERT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 1);

  const struct {
    const char* name;
    bool inUse;           // the settings' file b.txt is in use
    bool empty;           // no weather file in the folder
    const char* shown;    // the choice's text ("" for none, null for the first listed)
    bool ticked;
  } cases[] = {{"in use since the start", true, false, "b.txt", true},
               {"none in use", false, false, nullptr, false},
               {"no file at all", false, true, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.inUse) {
      meteoData->clear();
      bqSetOption(kUseMeteoFile, 0);
      // As when the dialog is first built: nothing chosen yet.
      meteo_filename->value(static_cast<const Fl_Menu_Item*>(nullptr));
    }
    if (c.empty) {
      for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    }
    bqPreferencesDialog();
    // The files are listed in the folder's order.
    const char* first = meteo_filename->size() > 1 ? meteo_filename->menu()[0].label() : "";
    EXPECT_STREQ(meteo_filename->mvalue() ? meteo_filename->text() : "", c.shown ? c.shown : first);
    EXPECT_EQ(meteo_file->value() != 0, c.ticked);
    EXPECT_EQ(meteo_filename->active() != 0, c.ticked);
    // Ticking: a file to read is always shown, except with none at all.
    meteo_file->value(1);
    meteo_file->do_callback(meteo_file, (void*)1200);
    EXPECT_EQ(meteo_filename->mvalue() != nullptr, !c.empty);
    const int warnings = count("warning");
    apply();
    EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, c.empty ? 0 : 1);
    EXPECT_EQ(meteo_file->value() != 0, !c.empty) << "the box shows what is in use";
    EXPECT_EQ(count("warning"), warnings + (c.empty ? 1 : 0));
    if (c.empty) {
      EXPECT_EQ(bq().messages.back().text, getLS("lsk_prefs_eras_meteo_5", true));
    }
  }
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, AMissingWeatherFolderIsReported) {
  std::filesystem::remove_all(tmp.path() + "Annexes/meteo");
  bqPreferencesDialog();
  ASSERT_GE(count("error"), 1);
  EXPECT_NE(bq().messages.back().text.find("Meteo files list : Unable to open"), std::string::npos);
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, ANewWeatherFileNeedsAPlainNameAndAsksBeforeReplacing) {
  bqPreferencesDialog();
  // The name prompt is the toolkit's message window: answered from its loop.
  struct Case {
    const char* typed;
    int errors;
    bool asked;
    bool answer;
    bool editorOpen;
  } cases[] = {{"../up.txt", 1, false, false, false},
               {"a/b.txt", 1, false, false, false},
               {"..", 1, false, false, false},
               {"clear_sky_lat51N.txt", 0, true, false, false},
               {"clear_sky_lat51N.txt", 0, true, true, true},
               {"brand_new.txt", 0, false, false, true}};
  for (const Case& c : cases) {
    if (mfdDiag) mfdDiag->hide();
    const int errors = count("error"), asks = count("ask");
    if (c.asked) bq().answers.push_back(c.answer);
    std::string typed = c.typed;
    daz_test::Rescue rescue([] {
      if (msgDiag) msgDiag->hide();
    });
    daz_test::later(0.3, [typed] {
      daz_test::waitMapped(msgDiag);
      daz_test::mouseTo(msgDiag, 60, 10);
      daz_test::typeText(typed);
      daz_test::key("Return");
    });
    eras_prefs_mf_dis_callback(nullptr, (void*)67);
    EXPECT_EQ(count("error") - errors, c.errors) << c.typed;
    EXPECT_EQ(count("ask") - asks, c.asked ? 1 : 0) << c.typed;
    EXPECT_EQ(mfdDiag && mfdDiag->shown(), c.editorOpen) << c.typed;
    if (c.editorOpen) {
      EXPECT_EQ(std::string(md_filename), tmp.path() + "Annexes/meteo/" + c.typed);
      // A replaced file starts from an empty year.
      int sum = 0;
      for (int m = 1; m <= 12; m++) sum += temp_mfd->jourData(m, 15)[12] != 0;
      EXPECT_EQ(sum, 0) << c.typed;
    }
  }
  // Nothing was written without "Save file".
  EXPECT_FALSE(bq_test::fileExists(tmp.path() + "Annexes/meteo/brand_new.txt"));
  EXPECT_GT(bq_test::readFile(tmp.path() + "Annexes/meteo/clear_sky_lat51N.txt").size(), 100u);
  mf_win_dis_callback(nullptr, (void*)4100);
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, TheSettingsFileIsWrittenOnlyWhenAsked) {
  const std::string file = tmp.path() + "brisquel.rc4";
  std::remove(file.c_str());
  bqPreferencesDialog();
  setText(pref_lat, "12.5");
  apply();
  EXPECT_FALSE(bq_test::fileExists(file));
  bqPreferencesDialog();
  EXPECT_FALSE(save_check->value());
  save_check->value(1);
  setText(pref_lat, "33.25");
  apply();
  const std::string text = bq_test::readFile(file);
  EXPECT_NE(text.find("<kLatitude> 33.25"), std::string::npos) << text.substr(0, 600);
  // The next opening does not save unless asked again.
  bqPreferencesDialog();
  EXPECT_FALSE(save_check->value());
  prefsDiag->hide();
}

// The start-up reads the settings file from a timer: a settings window opened
// before it runs must show what was read, or its Apply would write the
// defaults back over the user's settings.
TEST_F(CoreDialogTest, SettingsReadAtStartUpReachAnOpenSettingsWindow) {
  bqOptionsList[kLatitude].fvalue = 33.25f;
  ASSERT_EQ(Bq->saveSettings(nullptr), 1);
  bqOptionsList[kLatitude].fvalue = 12.5f;
  bqPreferencesDialog();
  ASSERT_FLOAT_EQ(pref_lat->value(), 12.5f);
  const int savedArgs = nb_args;
  nb_args = 1;
  char* argv[] = {const_cast<char*>("brisquel"), nullptr};
  bq_on_open(argv);
  nb_args = savedArgs;
  EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 33.25f);
  EXPECT_FLOAT_EQ(pref_lat->value(), 33.25f);
  EXPECT_FALSE(prefs_edits_pending());
  prefsDiag->hide();
}

bool popcalOpen() { return daz_popcal_window && daz_popcal_window->shown(); }

// Adds a day through the toolbar's calendar, picking the date given.
void addDay(int year, int month, int dom) {
  daz_test::whenOpen(popcalOpen, [year, month, dom] {
    daz_test::waitMapped(daz_popcal_window);
    daz_popcal_calendar->set_date(year, month, dom);
    daz_popcal_calendar->update();
    daz_test::sync();
    daz_test::key("Return");
  });
  daz_test::Rescue rescue([] {
    if (daz_popcal_window) daz_popcal_window->hide();
  });
  eras_prefs_dis_callback(nullptr, (void*)67);
}

int dayAt(int i) { return (int)reinterpret_cast<intptr_t>(joursolGlyphes->items[i].data); }

TEST_F(CoreDialogTest, AddingAndDeletingDaysMakesTheSolarDayTablesAgain) {
  bqPreferencesDialog();
  daz_test::showAndWait(prefsDiag);
  daz_test::mouseTo(prefsDiag, 300, 100);
  ASSERT_EQ(joursolGlyphes->count, 1);
  addDay(2003, 12, 21);
  ASSERT_EQ(joursolGlyphes->count, 2);
  EXPECT_EQ(dayAt(1), 355);  // 334 + 21
  EXPECT_TRUE(joursolGlyphes->items[1].selected);
  ASSERT_EQ(usedJours_nb, 2);
  EXPECT_EQ(usedJours[0].mois, 6);
  EXPECT_EQ(usedJours[0].jour, 15);
  EXPECT_EQ(usedJours[1].mois, 12);
  EXPECT_EQ(usedJours[1].jour, 21);
  // The same day again is not listed twice.
  addDay(2003, 12, 21);
  EXPECT_EQ(joursolGlyphes->count, 2);
  // Only June 15 left selected, then deleted: no day is used.
  joursolGlyphes->items[1].selected = 0;
  addDay(2003, 3, 1);
  ASSERT_EQ(joursolGlyphes->count, 3);
  joursolGlyphes->items[2].selected = 0;
  eras_prefs_dis_callback(nullptr, (void*)59);
  ASSERT_EQ(joursolGlyphes->count, 2);
  EXPECT_EQ(dayAt(0), 355);
  EXPECT_EQ(dayAt(1), 60);
  EXPECT_EQ(usedJours_nb, 0);
  joursolGlyphes->items[0].selected = 1;
  joursolGlyphes->items[1].selected = 1;
  eras_prefs_dis_callback(nullptr, (void*)59);
  EXPECT_EQ(joursolGlyphes->count, 0);
  EXPECT_EQ(usedJours_nb, 0);
  prefsDiag->hide();
}

TEST_F(CoreDialogTest, EscapeWithChangedFieldsAsksFirst) {
  bqPreferencesDialog();
  daz_test::showAndWait(prefsDiag);
  daz_test::mouseTo(prefsDiag, 600, 300);
  daz_test::key("Escape");
  EXPECT_TRUE(daz_test::waitUntil([] { return !prefsDiag->shown(); }));
  EXPECT_EQ(count("ask"), 0);
  const float lat = bqOptionsList[kLatitude].fvalue;
  bqPreferencesDialog();
  daz_test::showAndWait(prefsDiag);
  setText(pref_lat, "-12");
  const struct {
    bool answer, shown;
  } steps[] = {{false, true}, {true, false}};
  int asks = 0;
  for (const auto& s : steps) {
    bq().answers.push_back(s.answer);
    daz_test::mouseTo(prefsDiag, 600, 300);
    daz_test::key("Escape");
    EXPECT_EQ(count("ask"), ++asks);
    EXPECT_EQ((bool)prefsDiag->shown(), s.shown) << s.answer;
  }
  EXPECT_EQ(bqOptionsList[kLatitude].fvalue, lat);
}

TEST_F(CoreDialogTest, MoreSolarAccessOptions) {
  eras_prefs_dis_callback(nullptr, (void*)1500);
  ASSERT_NE(erasMorePrefsDiag, nullptr);
  EXPECT_TRUE(erasMorePrefsDiag->shown());
  Fl_Group* g = erasMorePrefsDiag;
  dazField* orients = nullptr;
  dazFloatField* step = nullptr;
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* w = g->child(i);
    if (w->label() && !strncmp(w->label(), "Clear site values orientations", 30)) orients = (dazField*)w;
    if (w->label() && !strncmp(w->label(), "Solar Access calculations sum time step", 39)) step = (dazFloatField*)w;
  }
  ASSERT_NE(orients, nullptr);
  ASSERT_NE(step, nullptr);
  // Rounded as (int)(v + 0.5), each followed by a comma.
  const struct {
    const char* typed;
    const char* stored;
    int errors;
  } cases[] = {{"10, 20.6 ,90", "10,21,90,", 0}, {"", nullptr, 0}, {"45;x", "keep", 1}, {"0.4", "0,", 0}};
  bqSetOption(kResExportClearSiteOrients, "keep");
  for (const auto& c : cases) {
    eras_prefs_dis_callback(nullptr, (void*)1500);
    if (c.stored && !strcmp(c.stored, "keep")) bqSetOption(kResExportClearSiteOrients, "keep");
    const int errors = count("error");
    orients->value(c.typed);
    setText(step, "1.5");
    eras_more_prefs_cb(nullptr, (void*)2000);
    const char* now = bqOptionsList[kResExportClearSiteOrients].svalue;
    if (c.stored) {
      EXPECT_STREQ(now, c.stored) << c.typed;
    } else {
      EXPECT_TRUE(!now || !now[0]) << c.typed;
    }
    EXPECT_EQ(count("error") - errors, c.errors) << c.typed;
    EXPECT_NEAR(bqOptionsList[kErasTimeStep].fvalue, 0.025f, 1e-6);
    EXPECT_FALSE(erasMorePrefsDiag->shown());
  }
  // A time step out of its range is refused, where it was clamped: nothing
  // applied (neither the emptied orientations nor a ticked box), the window
  // kept with the typed text.
  dazCheckButton* header = nullptr;
  for (int i = 0; i < g->children(); i++)
    if (g->child(i)->label() && !strncmp(g->child(i)->label(), "Export analysis header", 22))
      header = (dazCheckButton*)g->child(i);
  ASSERT_NE(header, nullptr);
  for (const char* typed : {"5", "0.05", "-1"}) {
    SCOPED_TRACE(typed);
    eras_prefs_dis_callback(nullptr, (void*)1500);
    auto orientationsNow = [] {
      const char* text = bqOptionsList[kResExportClearSiteOrients].svalue;
      return std::string(text ? text : "");
    };
    const std::string orientations = orientationsNow();
    const int headerOn = bqOptionsList[kResExportHeader].ivalue;
    orients->value("");
    header->value(!headerOn);
    setText(step, typed);
    guard.bq.messages.clear();
    eras_more_prefs_cb(nullptr, (void*)2000);
    const std::vector<bq_test::RecordedMessage> said = {
        {"warning", bq_test::told("lsk_field_range_1", "Solar Access calculations sum time step [0,1...3 min]", 0.1,
                                  3.0, typed)}};
    EXPECT_EQ(guard.bq.messages, said);
    EXPECT_NEAR(bqOptionsList[kErasTimeStep].fvalue, 0.025f, 1e-6);
    EXPECT_EQ(bqOptionsList[kResExportHeader].ivalue, headerOn) << "nothing applied";
    EXPECT_EQ(orientationsNow(), orientations) << "nothing applied";
    EXPECT_TRUE(erasMorePrefsDiag->shown());
    EXPECT_STREQ(step->Fl_Input::value(), typed);
  }
}

}  // namespace
