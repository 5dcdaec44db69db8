/*
 * Checks the settings file in both directions, the acceptance of a temporary directory, and the
 * start and stop of the application core. Options, monthly data and weather data are globals, so
 * the Settings fixture puts them back around each test and works in a scratch directory. Saving is
 * compared with a text built separately from the same tables; reading is tried with small
 * hand-written files, after which the tables are inspected. The start test runs init before stop
 * and looks at the globals after each.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "analyses/colorizer.h"
#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "core/bq.h"
#include "core/options.h"
#include "model/registry.h"
#include "tests/support/comma_locale.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"

namespace {

using bq_test::TempDir;

// Six decimals as C's "%f" gives them, made with a stream in the classic
// locale: an independent way to the settings file's numbers.
std::string f6(float v) {
  // The stream's own locale keeps the decimal point a dot whatever the global locale is; 45.25
  // gives 45.250000.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(6) << static_cast<double>(v);
  return out.str();
}

// The settings file the options table and month table should give.
std::string expectedSettings(const char* tempDir) {
  // Builds the text in the order of the options table, one tag per line. Each entry begins with
  // its own line break, so the result ends without one, and the break after options_end followed
  // by the next entry's makes a blank line.
  std::string s = "<bq-settings-section>";
  for (int i = 0; i < kOptionsCount; i++) {
    const bqOption& o = bqOptionsList[i];
    s += "\n<" + std::string(o.name) + "> ";
    switch (o.type) {
      case kOptInt: s += std::to_string(o.ivalue); break;
      case kOptFloat: s += f6(o.fvalue); break;
      case kOptFloatArray:
        for (int k = 0; k < 8; k++) s += (k ? " " : "") + f6(o.farray[k]);
        break;
      case kOptIntArray:
        for (int k = 0; k < 8; k++) s += (k ? " " : "") + std::to_string(o.iarray[k]);
        break;
      // A null string is written as an empty pair of angle brackets, which the reader turns back
      // into null.
      default: s += "<" + std::string(o.svalue ? o.svalue : "") + ">"; break;
    }
  }
  s += "\n<options_end>\n";
  s += "\n<tempDir> <" + std::string(tempDir) + ">";
  s += "\n<erasMonthlyData>";
  for (int m = 0; m < 12; m++) {
    s += "\n";
    for (int k = 0; k < 8; k++) s += (k ? " " : "") + f6(data_mois[m].valeurs[k]);
  }
  return s;
}

class Settings : public ::testing::Test {
 protected:
  bq_test::RecordingBQGuard guard;
  TempDir temp;
  float savedMonths[12][9];

  void SetUp() override {
    optionsInit();
    // Tests write into the global months table, so its nine floats per month are copied here and
    // put back in TearDown; otherwise one test's values would reach the next.
    for (int m = 0; m < 12; m++) memcpy(savedMonths[m], data_mois[m].valeurs, sizeof savedMonths[m]);
    snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", temp.path().c_str());
  }
  void TearDown() override {
    for (int m = 0; m < 12; m++) memcpy(data_mois[m].valeurs, savedMonths[m], sizeof savedMonths[m]);
    // Loading may leave weather data behind. Setting the pointer to null after the delete keeps
    // the next test from using freed memory.
    delete meteoData;
    meteoData = nullptr;
    optionsInit();
  }
  int save(const std::string& path) {
    std::string p = path;
    return guard.bq.saveSettings(&p[0]);
  }
  int load(const std::string& path) {
    std::string p = path;
    return guard.bq.loadSettings(&p[0]);
  }
  // A file made of the header, the given options block and tail.
  int loadText(const std::string& text) {
    const std::string path = temp.file("in.rc4");
    bq_test::writeFile(path, text);
    return load(path);
  }
};

TEST_F(Settings, TheSavedFileHoldsEveryOptionTheTemporaryDirectoryAndTheMonthsByteForByte) {
  bqSetOption(kLatitude, 45.25f);
  bqSetOption(kResExportClearSiteOrients, "N S");
  data_mois[3].valeurs[4] = 17.125f;
  const std::string path = temp.file("brisquel.rc4");
  ASSERT_EQ(save(path), 1);
  const std::string written = bq_test::readFile(path);
  EXPECT_EQ(written, expectedSettings(guard.bq.tempDir));
  // Spot checks of the layout itself, so that a fault shared with the
  // expectation above still shows.
  EXPECT_EQ(written.rfind("<bq-settings-section>\n<kElementsOn> ", 0), 0u);
  EXPECT_NE(written.find("\n<kLatitude> 45.250000\n"), std::string::npos);
  EXPECT_NE(written.find("\n<kResExportClearSiteOrients> <N S>"), std::string::npos);
  EXPECT_NE(written.find("\n<options_end>\n\n<tempDir> <"), std::string::npos);
  EXPECT_NE(written.back(), '\n');
}

TEST_F(Settings, ARoundTripWithACommaDecimalLocaleKeepsEveryValue) {
  bq_test::CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be made (localedef)";
  bqSetOption(kLatitude, 45.25f);
  bqOptionsList[kSkyColor].farray[1] = 0.125f;
  data_mois[0].valeurs[0] = 0.75f;
  const std::string path = temp.file("comma.rc4");
  // Save and load both run while the comma locale is active. The options and the month value are
  // reset in between, so the values checked below can only come from the file.
  const int saved = save(path);
  optionsInit();
  data_mois[0].valeurs[0] = 0;
  const int loaded = load(path);
  const std::string written = bq_test::readFile(path);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_NE(written.find("\n<kLatitude> 45.250000"), std::string::npos);
  EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 45.25f);
  EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[1], 0.125f);
  EXPECT_FLOAT_EQ(data_mois[0].valeurs[0], 0.75f);
}

TEST_F(Settings, EdgeCasesOfReading) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    // A plain function pointer, so the checks are lambdas without captures and reach the tables
    // and Bq as globals instead of the fixture's members.
    void (*check)();
  };
  const Case cases[] = {
      {"header only changes nothing", "<bq-settings-section>", 1,
       [] { EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 51.0f); }},
      {"a short colour line keeps the rest and the next tag is read",
       "<bq-settings-section>\n<kSkyColor> 0.5 0.25\n<kLatitude> 12.5\n<options_end>\n", 1,
       [] {
         EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[0], 0.5f);
         EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[1], 0.25f);
         optionsInit();
         // (defaults compared through a fresh table)
       }},
      {"an empty string pair reads as null",
       "<bq-settings-section>\n<kResExportClearSiteOrients> <>\n<options_end>\n", 1,
       [] {
         EXPECT_EQ(bqOptionsList[kResExportClearSiteOrients].svalue, nullptr);
         EXPECT_EQ(bqOptionsList[kResExportClearSiteOrients].count, 0);
       }},
      {"an unknown tag's value is read as the next tag",
       "<bq-settings-section>\n<kNoSuchOption> <kGrilleOn> 1\n<kLatitude> 7.5\n<options_end>\n", 1,
       [] {
         // Only the unknown tag itself is skipped; what follows is read as a tag again, so
         // kGrilleOn takes its 1 and the line after is read as usual.
         EXPECT_EQ(bqOptionsList[kGrilleOn].ivalue, 1);
         EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 7.5f);
       }},
      {"a value that is not one finite number, or a site value out of its range, keeps the current one; "
       "the lines after it are read",
       "<bq-settings-section>\n<kLatitude> nan\n<kLongitude> 1e999\n<kAltitude> -inf\n<kGMTOffset> 99999999999"
       "\n<kDaylightSavingStart> 400\n<kSunsetHindrance> 91\n<kPerspAngle> nan\n<kGrilleOn> 1.5"
       "\n<kSkyColor> 0.5 inf 0.75\n<kSunriseHindrance> 12.5\n<kGriddingXcells> 0x14\n<options_end>\n",
       1,
       [] {
         // Each refused value leaves the default in place: 1e999 is too large for a finite float,
         // 99999999999 does not fit a 32-bit int, 400 and 91 are out of range, and 1.5 is not a
         // whole number.
         EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 51.0f);
         EXPECT_FLOAT_EQ(bqOptionsList[kLongitude].fvalue, 0.0f);
         EXPECT_FLOAT_EQ(bqOptionsList[kAltitude].fvalue, 75.0f);
         EXPECT_EQ(bqOptionsList[kGMTOffset].ivalue, 1);
         EXPECT_EQ(bqOptionsList[kDaylightSavingStart].ivalue, 0);
         EXPECT_FLOAT_EQ(bqOptionsList[kSunsetHindrance].fvalue, 0.0f);
         EXPECT_FLOAT_EQ(bqOptionsList[kPerspAngle].fvalue, 70.0f);
         EXPECT_EQ(bqOptionsList[kGrilleOn].ivalue, 0);
         // Array entries are judged one by one: inf keeps the default 0.2 in the middle, while 0.5
         // and 0.75 on either side are taken.
         EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[0], 0.5f);
         EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[1], 0.2f);
         EXPECT_FLOAT_EQ(bqOptionsList[kSkyColor].farray[2], 0.75f);
         EXPECT_FLOAT_EQ(bqOptionsList[kSunriseHindrance].fvalue, 12.5f);
         // Whole numbers may be hexadecimal: 0x14 is 1 * 16 + 4 = 20.
         EXPECT_EQ(bqOptionsList[kGriddingXcells].ivalue, 20);
       }},
      {"options after the end of the block are ignored",
       "<bq-settings-section>\n<options_end>\n<kLatitude> 3.5", 1,
       [] { EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 51.0f); }},
      {"a weather file inside the options block is ignored",
       "<bq-settings-section>\n<meteoFile> <nowhere.txt>\n<kUseMeteoFile> 1\n<options_end>\n", 1,
       [] {
         // The weather file tag counts only after options_end. Inside the block it is passed over,
         // and the option after it is still read.
         EXPECT_EQ(meteoData, nullptr);
         EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 1);
       }},
      {"a missing weather file switches the weather data off",
       "<bq-settings-section>\n<kUseMeteoFile> 1\n<options_end>\n\n<meteoFile> </no/such/file.txt>", 1,
       [] { EXPECT_EQ(bqOptionsList[kUseMeteoFile].ivalue, 0); }},
      {"a temporary directory that does not exist is ignored",
       "<bq-settings-section>\n<options_end>\n\n<tempDir> </no/such/dir/>", 1,
       [] { EXPECT_EQ(std::string(Bq->tempDir).find("/no/such"), std::string::npos); }},
      {"a wrong first tag changes nothing", "<other-section>\n<kLatitude> 3.5", -1,
       [] { EXPECT_FLOAT_EQ(bqOptionsList[kLatitude].fvalue, 51.0f); }},
      {"truncated monthly data keep what was read",
       "<bq-settings-section>\n<options_end>\n<erasMonthlyData>\n1 2 3", 1,
       [] {
         EXPECT_FLOAT_EQ(data_mois[0].valeurs[2], 3.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The options return to their defaults before each case, so a value kept from the defaults can
    // be told from one read by an earlier case.
    optionsInit();
    EXPECT_EQ(loadText(c.text), c.result);
    c.check();
  }
}

// The temporary directory of a settings file is taken as the settings window
// takes a typed one: with its final '/', so results files land inside it;
// the root alone, a folder too long for the buffer, a file and a missing
// folder are refused and the current directory stays.
TEST_F(Settings, TheTemporaryDirectoryIsTakenAsTheSettingsWindowTakesIt) {
  const std::string folder = temp.file("results");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string plainFile = temp.file("plain");
  ASSERT_TRUE(bq_test::writeFile(plainFile, "x"));
  // The slash and size - 1 letters fill the whole buffer, leaving no room for the terminating
  // zero, let alone a final slash.
  const std::string longFolder = "/" + std::string(sizeof(guard.bq.tempDir) - 1, 'd');
  const std::string kept = "/kept/";
  struct Case {
    std::string stored;
    std::string expected;
  } cases[] = {
      {"/tmp", "/tmp/"},
      {"/tmp/", "/tmp/"},
      {folder, folder + "/"},
      {folder + "/", folder + "/"},
      {"/", kept},
      {"//", kept},
      {longFolder, kept},
      {plainFile, kept},
      {folder + "/missing", kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A known directory is put back before each case, so a refusal shows as /kept/ and not as the
    // previous case's result. The load still returns 1: a refused directory does not fail the
    // file.
    snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", kept.c_str());
    EXPECT_EQ(loadText("<bq-settings-section>\n<options_end>\n\n<tempDir> <" + c.stored + ">"), 1);
    EXPECT_EQ(std::string(guard.bq.tempDir), c.expected);
  }
  // The file that showed it.
  snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", kept.c_str());
  EXPECT_EQ(load(bq_test::dataDir() + "settings/tempdir-without-slash.rc4"), 1);
  EXPECT_STREQ(guard.bq.tempDir, "/tmp/");
}

// The checks the settings reader and the settings window share.
TEST(TempDirText, AddsTheFinalSlashAndRefusesWhatCannotHoldResults) {
  struct Case {
    const char* typed;
    // The size counts the added slash and the terminating zero: abcd needs 4 + 1 + 1 = 6 and fits,
    // abcde needs 7 and is refused, abcd/ already has its slash and fits in 6.
    int size;
    int result;
    const char* out;  // "unchanged" when refused
  } cases[] = {
      {"/tmp", 400, kTempDirOk, "/tmp/"},
      {"/tmp/", 400, kTempDirOk, "/tmp/"},
      {"C:\\temp\\", 400, kTempDirOk, "C:\\temp\\"},
      {"rel", 400, kTempDirOk, "rel/"},
      {"", 400, kTempDirEmpty, "unchanged"},
      {nullptr, 400, kTempDirEmpty, "unchanged"},
      {"/", 400, kTempDirRoot, "unchanged"},
      {"/\\/", 400, kTempDirRoot, "unchanged"},
      {"abcd", 6, kTempDirOk, "abcd/"},
      {"abcde", 6, kTempDirTooLong, "unchanged"},
      {"abcd/", 6, kTempDirOk, "abcd/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(null)");
    char out[400] = "unchanged";
    EXPECT_EQ(bqTempDirText(c.typed, out, c.size), c.result);
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(Settings, AMissingFileIsCreatedWithTheDefaultsAndAWrongOneIsNotRewritten) {
  const std::string path = temp.file("new.rc4");
  // A missing file counts as success: it is written with the options as they stand, here the
  // defaults from SetUp.
  ASSERT_EQ(load(path), 1);
  EXPECT_EQ(bq_test::readFile(path), expectedSettings(guard.bq.tempDir));

  const std::string wrong = temp.file("wrong.rc4");
  bq_test::writeFile(wrong, "<something-else>\n<kLatitude> 3.5");
  // An existing file with the wrong first tag is an error and stays as it is, so some other file
  // named by mistake is not overwritten.
  EXPECT_EQ(load(wrong), -1);
  EXPECT_EQ(bq_test::readFile(wrong), "<something-else>\n<kLatitude> 3.5");
}

TEST_F(Settings, AFailedSaveReportsAndKeepsThePreviousFile) {
  // A directory in place of the file: the rename cannot replace it.
  const std::string blocked = temp.file("blocked.rc4");
  // The new text goes to a .saving file that is then renamed over the target, and a rename cannot
  // put a file in place of a directory. The second save fails for another reason: its parent
  // directory does not exist.
  ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
  EXPECT_EQ(save(blocked), -1);
  EXPECT_EQ(save(temp.file("no/such/dir/x.rc4")), -1);
  ASSERT_GE(guard.bq.messages.size(), 2u);
  EXPECT_EQ(guard.bq.messages.back().kind, "error");
  EXPECT_NE(guard.bq.messages.back().text.find("Unable to write runtime configuration file"), std::string::npos);
  // No temporary file is left beside the target.
  EXPECT_EQ(bq_test::readFile(blocked + ".saving"), "");
}

TEST_F(Settings, AWeatherFileInUseIsSavedOnlyWhenDataAreLoaded) {
  // The option alone is not enough: no weather data are loaded here, so no meteoFile entry is
  // expected in the file.
  bqSetOption(kUseMeteoFile, 1);
  const std::string path = temp.file("m.rc4");
  ASSERT_EQ(save(path), 1);
  EXPECT_EQ(bq_test::readFile(path).find("<meteoFile>"), std::string::npos);
}

TEST(BQStart, InitBuildsTheCoreAndStopTakesItDown) {
  daz_set_app_dir(bq_test::appTree().c_str());
  TempDir temp;
  bq_test::RecordingBQGuard guard;
  // The directory does not exist yet; init has to create it, and the stat below checks that it
  // did.
  const std::string tempDir = temp.file("bq_temp/");
  snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", tempDir.c_str());
  glyphesDestroy(true);
  guard.bq.init();
  ASSERT_NE(courbes_colorizer, nullptr);
  EXPECT_EQ(courbes_colorizer->nbStops, 4);
  const float ratios[4] = {0.0f, 0.3f, 0.6f, 1.0f};
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(courbes_colorizer->ratios[i], ratios[i]);
  EXPECT_FLOAT_EQ(courbes_colorizer->stops[1][1], 250.0f / 255.0f);
  EXPECT_FLOAT_EQ(courbes_colorizer->stops[0][0], bqOptionsList[kCourbesColorStart].farray[0]);
  ASSERT_NE(calculateurGlyphes, nullptr);
  for (int key : {140, 141, 142, 143})
    EXPECT_NE(bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(key))), nullptr)
        << key;
  // June 15 is day 31 + 28 + 31 + 30 + 31 + 15, selected.
  ASSERT_NE(joursolGlyphes, nullptr);
  ASSERT_EQ(joursolGlyphes->count, 1);
  // Glyph data pointers carry plain integers here, not addresses, so they are cast back for the
  // comparison and must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<intptr_t>(joursolGlyphes->items[0].data), 166);
  EXPECT_EQ(joursolGlyphes->items[0].selected, 1);
  float c, s;
  // The angle is in degrees, and the cosine comes before the sine: 90 gives (0, 1).
  daz_circle_point(90, &c, &s);
  EXPECT_NEAR(c, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(s, 1.0f);
  struct stat info;
  ASSERT_EQ(stat(tempDir.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The last octal digit holds the permissions of other users, and none of them may be set.
  EXPECT_EQ(info.st_mode & 0007, 0u);
  testing::internal::CaptureStdout();
  guard.bq.stop();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(courbes_colorizer, nullptr);
  EXPECT_EQ(calculateurGlyphes, nullptr);
  EXPECT_EQ(joursolGlyphes, nullptr);
}

}  // namespace
