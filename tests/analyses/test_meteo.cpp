// Weather data: the in-memory days, the weather file writer and its checking
// reader, hourly interpolation and the file made from the monthly values.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/eras_solar.h"
#include "analyses/meteo.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "tests/support/test_env.h"

namespace {

// The weather file the program ships, made by the writer from the monthly
// values at the default site.
const char kShippedFile[] = "Annexes/meteo/clear_sky_lat51N.txt";

class RecordingBq : public BQ {
 public:
  std::vector<std::string> errors, warnings;
  void error(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    errors.push_back(format_(format, args));
    va_end(args);
  }
  void warning(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    warnings.push_back(format_(format, args));
    va_end(args);
  }

 private:
  static std::string format_(const char* format, va_list args) {
    char text[2048];
    vsnprintf(text, sizeof(text), format, args);
    return text;
  }
};

class Meteo : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str());
    saved_ = Bq;
    Bq = &bq_;
    calProps = _site_props{51.0f, 0, 0, 0, 0, 0, 0, 0};
    memcpy(savedMonths_, data_mois, sizeof(data_mois));
  }
  void TearDown() override {
    memcpy(data_mois, savedMonths_, sizeof(data_mois));
    erasClean();
    localCleanStrings();
    Bq = saved_;
  }
  // Writes a weather file holding `body` after the usual header.
  std::string file(const std::string& name, const std::string& body) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(bq_test::writeFile(path, "<!-- test -->\n<valuestype> 0\n" + body));
    return path;
  }
  RecordingBq bq_;
  BQ* saved_ = nullptr;
  bq_test::TempDir dir_;
  _data_mois savedMonths_[12];
};

// A well-formed day block with every hour at the given values.
std::string dayBlock(const char* word, float direct = 100, float diffuse = 50, float sky = 20) {
  std::string text = std::string("\n<day> ") + word + "\n<direct>";
  char number[32];
  for (int h = 0; h < 24; h++) {
    snprintf(number, sizeof(number), "\t%.1f", direct);
    text += number;
  }
  text += "\n<diffused>";
  for (int h = 0; h < 24; h++) {
    snprintf(number, sizeof(number), "\t%.1f", diffuse);
    text += number;
  }
  text += "\n<skycover>";
  for (int h = 0; h < 24; h++) {
    snprintf(number, sizeof(number), "\t%.2f", sky);
    text += number;
  }
  return text;
}

TEST_F(Meteo, DatesOfTheYear) {
  meteoFileData data;
  EXPECT_EQ(data.jourData(1, 1), data.values[0]);
  EXPECT_EQ(data.jourData(6, 15), data.values[165]);
  EXPECT_EQ(data.jourData(12, 31), data.values[364]);
  struct Date {
    int month, day;
  } none[] = {{2, 29}, {0, 1}, {13, 1}, {1, 0}, {1, 32}, {4, 31}, {-1, 5}};
  for (const Date& d : none) EXPECT_EQ(data.jourData(d.month, d.day), nullptr) << d.month << ":" << d.day;
}

TEST_F(Meteo, HourlyInterpolation) {
  float row[72] = {};
  row[2] = 10;
  row[3] = 30;
  row[23] = 100;
  row[0] = 300;
  row[5] = -999;  // missing
  row[6] = 100;
  row[24 + 12] = 80;
  row[24 + 13] = 40;
  row[48 + 8] = 0.2f;
  row[48 + 9] = 0.6f;
  struct Case {
    float t;
    int kind;
    float value;
  } cases[] = {
      {2.0f, kMeteoDirect, 10},    {2.25f, kMeteoDirect, 15},  {2.5f, kMeteoDirect, 20},
      {23.5f, kMeteoDirect, 200},  // hour 23 runs into hour 0
      {0.5f, kMeteoDirect, 150},   // hour 0 (300) towards hour 1 (0)
      {5.5f, kMeteoDirect, 50},    // a missing hour counts as 0, not as 999
      {5.0f, kMeteoDirect, 0},     {12.75f, kMeteoDiffus, 50},
      {8.5f, kMeteoSkyCover, 0.4f}, {8.0f, kMeteoSkyCover, 0.2f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(meteoFileData::jourDataValue(row, c.t, c.kind), c.value, 1e-4) << c.t << " " << c.kind;
  row[10] = NAN;
  EXPECT_EQ(meteoFileData::jourDataValue(row, 10.0f, kMeteoDirect), 0);
}

TEST_F(Meteo, WriteThenReadGivesTheSameValues) {
  meteoFileData data;
  data.valuestype = 3;
  struct Day {
    int month, day;
  } days[] = {{1, 1}, {6, 15}, {12, 31}};
  for (const Day& d : days) {
    float* row = data.jourData(d.month, d.day);
    for (int h = 0; h < 24; h++) {
      row[h] = 12.34f * h + d.month;
      row[24 + h] = 0.05f * h * h;
      row[48 + h] = (h % 9) / 8.0f;  // 0, 12.5 %, ... 100 %
    }
  }
  const std::string path = dir_.file("year.txt");
  ASSERT_EQ(data.write(path.c_str()), 1);

  const std::string text = bq_test::readFile(path);
  EXPECT_EQ(text.rfind("<!-- Brisquel meteo file\n\tUse '.' (dot) as decimal separator NOT ',' (coma) -->"
                       "\n\n<valuestype> 3\n\n<day> 1:1\n<direct>\t1.0\t13.3\t",
                       0),
            0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("\n<skycover>\t0.00\t12.50\t25.00"), std::string::npos);

  meteoFileData back;
  ASSERT_EQ(back.read(path.c_str()), 3);
  EXPECT_EQ(back.valuestype, 3);
  ASSERT_NE(back.fileName, nullptr);
  EXPECT_STREQ(back.fileName, path.c_str());
  for (int n = 0; n < 365; n++) {
    for (int v = 0; v < 72; v++) {
      const float tolerance = v < 48 ? 0.0501f : 0.00006f;  // half the last digit written
      ASSERT_NEAR(back.values[n][v], data.values[n][v], tolerance) << "day " << n + 1 << " value " << v;
    }
  }
  EXPECT_TRUE(bq_.errors.empty());
  EXPECT_TRUE(bq_.warnings.empty());
}

TEST_F(Meteo, DaysWithoutValuesAreLeftOut) {
  meteoFileData data;
  data.jourData(3, 3)[30] = 1;            // one diffuse hour
  data.jourData(4, 4)[50] = 0.25f;        // one sky-cover hour
  const std::string path = dir_.file("sparse.txt");
  ASSERT_EQ(data.write(path.c_str()), 1);
  const std::string text = bq_test::readFile(path);
  EXPECT_NE(text.find("<day> 3:3"), std::string::npos);
  EXPECT_NE(text.find("<day> 4:4"), std::string::npos);
  size_t count = 0;
  for (size_t at = text.find("<day>"); at != std::string::npos; at = text.find("<day>", at + 1)) count++;
  EXPECT_EQ(count, 2u);
}

TEST_F(Meteo, MalformedFilesAreRefusedWithTheFirstFault) {
  const std::string prefix = "eras_validate_meteofile : Error in the meteo file.\n";
  struct Case {
    const char* name;
    std::string body;
    std::string message;
  } cases[] = {
      {"month0", dayBlock("0:5"), prefix + "Invalid month:day value - month 0 , day 5"},
      {"month13", dayBlock("13:1"), prefix + "Invalid month:day value - month 13 , day 1"},
      {"day32", dayBlock("1:32"), prefix + "Invalid month:day value - month 1 , day 32"},
      {"colon4", dayBlock("123:4"), prefix + "Invalid month:day value - month 123 , day 4"},
      {"nocolon", dayBlock("7"), prefix + "Invalid month:day value - month 7 , day 0"},
      {"toolong", dayBlock("1:1xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"),
       prefix + "Invalid month:day value - month 1 , day 1"},
      {"later", dayBlock("1:1") + dayBlock("2:0"), prefix + "Invalid month:day value - month 2 , day 0"},
      {"nodirect", "\n<day> 3:4\n<diffused> 1\n<skycover> 2",
       prefix + "Unable to find <direct> tag for day 3:4"},
      {"nodiffused", "\n<day> 3:4\n<direct> 1 2\n<skycover> 2",
       prefix + "Unable to find <diffused> tag for day 3:4"},
      {"noskycover", "\n<day> 3:4\n<direct> 1\n<diffused> 2" + dayBlock("3:5"),
       prefix + "Unable to find <skycover> tag for day 3:4"},
      {"truncated", "\n<day> 3:4\n<direct> 1\n<diffused> 2", prefix + "Unable to find <skycover> tag for day 3:4"},
  };
  for (const Case& c : cases) {
    bq_.warnings.clear();
    const std::string path = file(c.name, c.body);
    meteoFileData data;
    data.jourData(5, 5)[0] = 42;
    EXPECT_EQ(data.read(path.c_str()), -1) << c.name;
    ASSERT_EQ(bq_.warnings.size(), 1u) << c.name;
    EXPECT_EQ(bq_.warnings[0], c.message) << c.name;
    // The data are not touched.
    EXPECT_EQ(data.jourData(5, 5)[0], 42) << c.name;
    EXPECT_EQ(data.fileName, nullptr) << c.name;
  }
}

// A day block whose hours are all good (direct 100, diffuse 50, sky cover 20
// per cent) but one, written as `word`.
std::string dayWith(const char* day, int kind, int hour, const std::string& word) {
  static const char* const kTags[3] = {"direct", "diffused", "skycover"};
  static const char* const kGood[3] = {"100.0", "50.0", "20.00"};
  std::string text = std::string("\n<day> ") + day;
  for (int k = 0; k < 3; k++) {
    text += std::string("\n<") + kTags[k] + ">";
    for (int h = 0; h < 24; h++) text += "\t" + (k == kind && h == hour ? word : std::string(kGood[k]));
  }
  return text;
}

// The energy above the atmosphere on day n, from its closed form (the day
// number taken as an angle in degrees), to the tenth below.
double topOfAtmosphere(int n) {
  const double y = n * 0.0174532;
  const double e0 = 1353 + 45.326 * cos(y) + 0.88018 * cos(2 * y) - 0.00461 * cos(3 * y) + 1.8037 * sin(y) +
                    0.09746 * sin(2 * y) + 0.18412 * sin(3 * y);
  return floor(e0 * 10) / 10;
}

// The one message of a file refused for values out of range.
std::string outOfRange(const char* key, const std::string& path, const std::vector<std::string>& lines, int count) {
  std::string list;
  for (const std::string& l : lines) list += "<li>" + l + "</li>";
  char text[4096];
  snprintf(text, sizeof text, getLS(key, true), path.c_str(), list.c_str(), count);
  return text;
}

std::string badHour(const char* kindKey, int month, int day, const char* name, int hour, const char* word,
                    double limit) {
  char text[512];
  snprintf(text, sizeof text, getLS(kindKey, true), month, day, name, hour, word, limit);
  return text;
}

// Values the sky cannot give refuse the whole file, each named with its day
// and hour: negative radiation, radiation above the energy that reaches the
// top of the atmosphere that day, sky cover outside 0 to 100 per cent, and
// words that are not numbers. The data in use are not touched. Values at the
// limits are taken.
TEST_F(Meteo, ValuesTheSkyCannotGiveRefuseTheFile) {
  const double june21 = topOfAtmosphere(172), jan5 = topOfAtmosphere(5);
  ASSERT_GT(june21, 1300);
  ASSERT_LT(jan5, 1400);
  char atLimit[32];
  snprintf(atLimit, sizeof atLimit, "%.1f", jan5);
  struct Case {
    const char* name;
    std::string body;
    std::string line;  // the hour named; empty when the file is taken
  } cases[] = {
      {"direct 99999", dayWith("6:21", kMeteoDirect, 12, "99999"),
       badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", 12, "99999", june21)},
      {"diffuse -300", dayWith("1:5", kMeteoDiffus, 9, "-300"),
       badHour("lsk_meteo_bad_1", 1, 5, "Jan 5", 9, "-300", jan5)},
      {"sky cover -0.5 %", dayWith("3:4", kMeteoSkyCover, 7, "-0.5"),
       badHour("lsk_meteo_bad_2", 3, 4, "Mar 4", 7, "-0.5", 100)},
      {"sky cover 150 %", dayWith("3:4", kMeteoSkyCover, 23, "150"),
       badHour("lsk_meteo_bad_2", 3, 4, "Mar 4", 23, "150", 100)},
      {"direct above the day's limit by a tenth", dayWith("1:5", kMeteoDirect, 0, std::to_string(jan5 + 0.1)),
       badHour("lsk_meteo_bad_0", 1, 5, "Jan 5", 0, std::to_string(jan5 + 0.1).c_str(), jan5)},
      {"not a number", dayWith("6:21", kMeteoDiffus, 3, "nan"),
       badHour("lsk_meteo_bad_1", 6, 21, "Jun 21", 3, "nan", june21)},
      {"infinite", dayWith("6:21", kMeteoDirect, 4, "inf"),
       badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", 4, "inf", june21)},
      {"beyond a float", dayWith("6:21", kMeteoDiffus, 5, "1e39"),
       badHour("lsk_meteo_bad_1", 6, 21, "Jun 21", 5, "1e39", june21)},
      {"a word", dayWith("6:21", kMeteoDirect, 6, "12abc"),
       badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", 6, "12abc", june21)},
      {"direct at the day's limit", dayWith("1:5", kMeteoDirect, 12, atLimit), ""},
      {"sky cover 0 and 100 %", dayWith("3:4", kMeteoSkyCover, 0, "0") + dayWith("3:5", kMeteoSkyCover, 1, "100"),
       ""},
      // A date that does not exist is skipped, its values with it.
      {"a date that does not exist", dayWith("2:30", kMeteoDirect, 12, "99999") + dayWith("3:1", 0, 0, "5"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bq_.warnings.clear();
    const std::string path = file("weather.txt", c.body);
    meteoFileData data;
    data.jourData(5, 5)[0] = 42;
    const int days = data.read(path.c_str());
    if (c.line.empty()) {
      EXPECT_GT(days, 0);
      EXPECT_TRUE(bq_.warnings.empty()) << bq_.warnings[0];
      EXPECT_STREQ(data.fileName, path.c_str());
      continue;
    }
    EXPECT_EQ(days, -1);
    ASSERT_EQ(bq_.warnings.size(), 1u);
    EXPECT_EQ(bq_.warnings[0], outOfRange("lsk_erasdefs_4", path, {c.line}, 1));
    EXPECT_EQ(data.jourData(5, 5)[0], 42);
    EXPECT_EQ(data.fileName, nullptr);
  }
  // The value at the limit is taken as written.
  bq_.warnings.clear();
  meteoFileData data;
  ASSERT_EQ(data.read(file("limit.txt", dayWith("1:5", kMeteoDirect, 12, atLimit)).c_str()), 1);
  EXPECT_FLOAT_EQ(data.jourData(1, 5)[12], (float)jan5);
}

// However many values are out of range, the file gets one message: the first
// five in the file's order, and the count of all.
TEST_F(Meteo, ManyValuesOutOfRangeMakeOneMessage) {
  const std::string path = file("storm.txt", dayBlock("6:21", 99999) + dayBlock("6:22", 100, -1, 20));
  meteoFileData data;
  EXPECT_EQ(data.read(path.c_str()), -1);
  ASSERT_EQ(bq_.warnings.size(), 1u);
  const double limit = topOfAtmosphere(172);
  std::vector<std::string> lines;
  for (int h = 0; h < 5; h++) lines.push_back(badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", h, "99999.0", limit));
  EXPECT_EQ(bq_.warnings[0], outOfRange("lsk_erasdefs_4", path, lines, 48));
}

// Read for mending, values out of range are told the same way and taken
// brought into range: above the limit at the limit, below 0 or not a number
// at 0.
TEST_F(Meteo, ReadForMendingBringsValuesIntoRange) {
  const std::string path = file("mend.txt", dayWith("6:21", kMeteoDirect, 12, "99999") +
                                                dayWith("1:5", kMeteoDiffus, 9, "-300") +
                                                dayWith("3:4", kMeteoSkyCover, 7, "nan"));
  meteoFileData data;
  EXPECT_EQ(data.read(path.c_str(), true), 3);
  ASSERT_EQ(bq_.warnings.size(), 1u);
  EXPECT_EQ(bq_.warnings[0],
            outOfRange("lsk_erasdefs_5", path,
                       {badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", 12, "99999", topOfAtmosphere(172)),
                        badHour("lsk_meteo_bad_1", 1, 5, "Jan 5", 9, "-300", topOfAtmosphere(5)),
                        badHour("lsk_meteo_bad_2", 3, 4, "Mar 4", 7, "nan", 100)},
                       3));
  EXPECT_FLOAT_EQ(data.jourData(6, 21)[12], (float)topOfAtmosphere(172));
  EXPECT_EQ(data.jourData(6, 21)[11], 100);
  EXPECT_EQ(data.jourData(1, 5)[24 + 9], 0);
  EXPECT_EQ(data.jourData(3, 4)[48 + 7], 0);
  EXPECT_FLOAT_EQ(data.jourData(3, 4)[48 + 8], 0.2f);
  // Written again, the file is taken as it is.
  bq_.warnings.clear();
  ASSERT_EQ(data.write(path.c_str()), 1);
  meteoFileData back;
  EXPECT_EQ(back.read(path.c_str()), 3);
  EXPECT_TRUE(bq_.warnings.empty());
}

// The writer never writes a value the reader would refuse: the file is left
// as it was and the values are told. Values at the limits are written and
// read back as they are.
TEST_F(Meteo, TheWriterNeverWritesValuesOutOfRange) {
  const double limit = topOfAtmosphere(172);
  struct Case {
    const char* name;
    int index;  // in the row of June 21
    float value;
    std::string line;  // empty: written
  } cases[] = {
      {"direct 99999", 12, 99999, badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", 12, "99999", limit)},
      {"diffuse -300", 24 + 9, -300, badHour("lsk_meteo_bad_1", 6, 21, "Jun 21", 9, "-300", limit)},
      {"sky cover -0.5 %", 48 + 7, -0.005f, badHour("lsk_meteo_bad_2", 6, 21, "Jun 21", 7, "-0.5", 100)},
      {"sky cover 150 %", 48 + 7, 1.5f, badHour("lsk_meteo_bad_2", 6, 21, "Jun 21", 7, "150", 100)},
      {"not a number", 13, NAN, badHour("lsk_meteo_bad_0", 6, 21, "Jun 21", 13, "nan", limit)},
      {"direct at the limit", 12, (float)limit, ""},
      {"sky cover full", 48 + 7, 1.0f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bq_.warnings.clear();
    const std::string path = dir_.file("written.txt");
    ASSERT_TRUE(bq_test::writeFile(path, "previous year"));
    meteoFileData data;
    data.jourData(6, 21)[c.index] = c.value;
    if (!c.line.empty()) {
      EXPECT_EQ(data.write(path.c_str()), -1);
      ASSERT_EQ(bq_.warnings.size(), 1u);
      EXPECT_EQ(bq_.warnings[0], outOfRange("lsk_erasdefs_6", path, {c.line}, 1));
      EXPECT_EQ(bq_test::readFile(path), "previous year");
      continue;
    }
    ASSERT_EQ(data.write(path.c_str()), 1);
    meteoFileData back;
    ASSERT_EQ(back.read(path.c_str()), 1);
    EXPECT_EQ(back.jourData(6, 21)[c.index], c.value);
    EXPECT_TRUE(bq_.warnings.empty());
  }
}

TEST_F(Meteo, FileWithoutDaysIsRefused) {
  const std::string path = file("empty", "\n<other> 1 2 3");
  meteoFileData data;
  EXPECT_EQ(data.read(path.c_str()), -1);
  ASSERT_EQ(bq_.warnings.size(), 1u);
  std::string expected = getLS("lsk_erasdefs_1", true);
  expected.replace(expected.find("%s"), 2, path);
  EXPECT_EQ(bq_.warnings[0], expected);
}

TEST_F(Meteo, FirstAndLastDaysOfTheYearAreValid) {
  const std::string path = file("ends", dayBlock("1:1", 10) + dayBlock("12:31", 20, 5, 50));
  meteoFileData data;
  ASSERT_EQ(data.read(path.c_str()), 2);
  EXPECT_EQ(data.jourData(1, 1)[0], 10);
  EXPECT_EQ(data.jourData(12, 31)[23], 20);
  EXPECT_EQ(data.jourData(12, 31)[47], 5);
  EXPECT_FLOAT_EQ(data.jourData(12, 31)[71], 0.5f);
  EXPECT_TRUE(bq_.warnings.empty());
}

TEST_F(Meteo, DatesThatDoNotExistAreSkippedWhileLoading) {
  const std::string path = file("feb30", dayBlock("2:30", 99) + dayBlock("3:1", 7));
  meteoFileData data;
  EXPECT_EQ(data.read(path.c_str()), 1);
  EXPECT_EQ(data.jourData(3, 1)[0], 7);
  EXPECT_EQ(data.jourData(3, 2)[0], 0);
  EXPECT_TRUE(bq_.warnings.empty());
}

TEST_F(Meteo, UnreadableAndUnwritablePaths) {
  const std::string missing = dir_.file("no-such-file.txt");
  meteoFileData data;
  EXPECT_EQ(data.read(missing.c_str()), -1);
  ASSERT_EQ(bq_.errors.size(), 1u);
  EXPECT_EQ(bq_.errors[0], "eras_validate_meteofile : Unable to open/read meteo file\n" + missing);

  const std::string nowhere = dir_.file("no-such-dir/out.txt");
  data.jourData(1, 1)[0] = 1;
  EXPECT_EQ(data.write(nowhere.c_str()), -1);
  ASSERT_EQ(bq_.errors.size(), 2u);
  EXPECT_EQ(bq_.errors[1], "meteoFileData::write: unable to open/write meteo file\n" + nowhere);
  EXPECT_FALSE(bq_test::fileExists(nowhere));
}

TEST_F(Meteo, ClearEmptiesEverything) {
  const std::string path = file("one", dayBlock("6:6", 5));
  meteoFileData data;
  ASSERT_EQ(data.read(path.c_str()), 1);
  data.inUse = 1;
  data.valuestype = 4;
  data.clear();
  EXPECT_EQ(data.fileName, nullptr);
  EXPECT_EQ(data.inUse, 0);
  EXPECT_EQ(data.valuestype, 0);
  EXPECT_EQ(data.jourData(6, 6)[0], 0);
}

TEST_F(Meteo, MonthlyValuesMakeAFileOfTheFifteenths) {
  data_mois[0].valeurs[kMoisNebulosite] = 0.3f;
  // Weather data in use must not feed the conversion, and stay in use after it.
  meteoData = new meteoFileData();
  meteoData->inUse = 1;
  for (int n = 0; n < 365; n++) meteoData->values[n][12] = 5000;
  const std::string path = dir_.file("monthly.txt");
  ASSERT_EQ(bqErasMonthlyDataToMeteoFile(path.c_str()), 1);
  EXPECT_EQ(meteoData->inUse, 1);

  meteoFileData back;
  ASSERT_EQ(back.read(path.c_str()), 12);
  for (int month = 1; month <= 12; month++) {
    const float* row = back.jourData(month, 15);
    // The clear-sky model at latitude 51 with one-hour steps from sunrise.
    jourSolaire day;
    memset(&day, 0, sizeof(day));
    day.mois = (short)month;
    day.jour = 15;
    erasCalculerJourSolaire(&day, 51);
    float noonish = 0;
    for (int h = 0; h < 24; h++) noonish = std::max(noonish, row[h]);
    EXPECT_GT(noonish, month >= 5 && month <= 8 ? 550 : 100) << month;
    EXPECT_LT(noonish, 1000) << month;
    // Entry h holds the step starting at sunrise + h - trunc(sunrise): the first
    // one has the sun on the horizon and no energy, the next one has some.
    int first = 0;
    while (first < 24 && row[first] == 0) first++;
    EXPECT_EQ(first, (int)day.lever + 1) << month;
    EXPECT_GT(row[24 + 12], 0) << month;
    EXPECT_NEAR(row[48 + 12], data_mois[month - 1].valeurs[kMoisNebulosite], 1e-4) << month;
  }
  EXPECT_EQ(back.jourData(6, 14)[12], 0);
}

TEST_F(Meteo, MonthlyFileLeavesOutDaysWithoutSun) {
  bqSetOption(kLatitude, 89.0f);
  const std::string path = dir_.file("polar.txt");
  ASSERT_EQ(bqErasMonthlyDataToMeteoFile(path.c_str()), 1);
  const std::string text = bq_test::readFile(path);
  EXPECT_EQ(text.find("<day> 12:15"), std::string::npos);
  EXPECT_NE(text.find("<day> 6:15"), std::string::npos);
}

// A write that fails part way (files may grow to 64 bytes only) reports and
// leaves the weather file as it was, with nothing beside it.
TEST_F(Meteo, AFailedWriteKeepsThePreviousFile) {
  meteoFileData data;
  data.valuestype = 3;
  for (int h = 0; h < 24; h++) data.jourData(6, 15)[h] = 100.0f + h;
  const std::string path = dir_.file("kept.txt");
  ASSERT_TRUE(bq_test::writeFile(path, "previous year"));
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = data.write(path.c_str());
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(bq_test::readFile(path), "previous year");
  EXPECT_EQ(system(("test $(ls " + dir_.path() + " | wc -l) -eq 1").c_str()), 0);
  // With room again the same write replaces it.
  ASSERT_EQ(data.write(path.c_str()), 1);
  EXPECT_NE(bq_test::readFile(path).find("<day> 6:15"), std::string::npos);
}

TEST_F(Meteo, ShippedWeatherFileIsTheWritersOwn) {
  const std::string shipped = bq_test::appTree() + kShippedFile;
  meteoFileData data;
  ASSERT_EQ(data.read(shipped.c_str()), 12);
  // The same file comes out of the writer with the default settings.
  const std::string path = dir_.file("again.txt");
  ASSERT_EQ(bqErasMonthlyDataToMeteoFile(path.c_str()), 1);
  EXPECT_EQ(bq_test::readFile(path), bq_test::readFile(shipped));
}

// The print of the climate values results read: it follows every value
// that enters solar access (the weather data in use, or else the monthly
// clear-sky values; the foliage always) or comfort (those, and the months'
// air temperature, wind and clothing), and nothing else; the weather
// values' own print is made when they are read, cleared or edited.
TEST_F(Meteo, TheClimatePrintFollowsTheValuesResultsRead) {
  const std::string weather = file("week.txt", dayBlock("6:21"));
  const std::string other = file("other.txt", dayBlock("6:21", 100, 60));
  const std::string renamed = file("renamed.txt", dayBlock("6:21"));
  struct Case {
    const char* name;
    bool weatherInUse;  // the case starts with week.txt in use
    void (*change)(const std::string& other, const std::string& renamed);
    bool solar, comfort;  // the prints that change
  };
  const Case cases[] = {
      {"nothing", false, [](const std::string&, const std::string&) {}, false, false},
      {"a month's cloudiness", false,
       [](const std::string&, const std::string&) { data_mois[3].valeurs[kMoisNebulosite] += 0.1f; }, true, true},
      {"a month's turbidity", false,
       [](const std::string&, const std::string&) { data_mois[0].valeurs[kMoisTurbidite] += 0.01f; }, true, true},
      {"a month's foliage", false,
       [](const std::string&, const std::string&) { data_mois[7].valeurs[kMoisVegetation] = 0.3f; }, true, true},
      {"a month's air temperature", false,
       [](const std::string&, const std::string&) { data_mois[6].valeurs[kMoisTempAir] += 1; }, false, true},
      {"a month's wind", false,
       [](const std::string&, const std::string&) { data_mois[6].valeurs[kMoisVent] += 1; }, false, true},
      {"a month's clothing", false,
       [](const std::string&, const std::string&) { data_mois[6].valeurs[kMoisVetement] += 1; }, false, true},
      {"the weather file put in use", false,
       [](const std::string&, const std::string&) { bqSetOption(kUseMeteoFile, 1); }, true, true},
      {"the weather file left", true,
       [](const std::string&, const std::string&) { bqSetOption(kUseMeteoFile, 0); }, true, true},
      {"the weather file read again as it is", true,
       [](const std::string&, const std::string&) { meteoData->read(meteoData->fileName); }, false, false},
      {"another weather file", true, [](const std::string& o, const std::string&) { meteoData->read(o.c_str()); },
       true, true},
      {"the same values under another name", true,
       [](const std::string&, const std::string& r) { meteoData->read(r.c_str()); }, true, true},
      {"a weather value edited", true,
       [](const std::string&, const std::string&) {
         meteoData->jourData(6, 21)[12] = 400;
         meteoData->valuesEdited();
       },
       true, true},
      {"a cloudiness with weather data in use", true,
       [](const std::string&, const std::string&) { data_mois[5].valeurs[kMoisNebulosite] += 0.1f; }, false, false},
      // The sun's course is summed over the time step: other steps, other values.
      {"the time step", false, [](const std::string&, const std::string&) { bqSetOption(kErasTimeStep, 0.5f); },
       true, true},
      {"a time step that makes no sense (the run keeps the step it took)", false,
       [](const std::string&, const std::string&) {
         PAS_H = bqOptionsList[kErasTimeStep].fvalue;
         bqSetOption(kErasTimeStep, 0.0f);
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memcpy(data_mois, savedMonths_, sizeof(data_mois));
    optionsInit();
    delete meteoData;
    meteoData = new meteoFileData();
    ASSERT_EQ(meteoData->read(weather.c_str()), 1);
    bqSetOption(kUseMeteoFile, c.weatherInUse ? 1 : 0);
    EXPECT_STREQ(erasMeteoFileInUse(), c.weatherInUse ? weather.c_str() : "");
    const uint64_t solar = erasClimatePrint(kSolarAccess), comfort = erasClimatePrint(kComfort);
    EXPECT_NE(solar, comfort);
    EXPECT_EQ(erasClimatePrint(kSkyOpening), 0u) << "sky opening reads no climate value";
    c.change(other, renamed);
    EXPECT_EQ(erasClimatePrint(kSolarAccess) != solar, c.solar);
    EXPECT_EQ(erasClimatePrint(kComfort) != comfort, c.comfort);
  }
}

}  // namespace
