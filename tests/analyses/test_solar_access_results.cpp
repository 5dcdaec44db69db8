// Solar access results: the record layout by flags, the header block of
// each file version read and matched, values picked from the day blocks,
// titles, the export's header lines and a stopped run resumed into the very
// bytes of an uninterrupted one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/surface_element.h"
#include "toolkit/daz_parse.h"
#include "solar_test_util.h"

using namespace calc_test;
using namespace solar_test;

namespace {

using Messages = std::vector<bq_test::RecordedMessage>;

std::vector<float> bytesToFloats(const std::string& bytes) {
  std::vector<float> v(bytes.size() / 4);
  memcpy(v.data(), bytes.data(), v.size() * 4);
  return v;
}

std::string fileText(FILE* f) {
  fflush(f);
  rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

FILE* fileWith(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

class SolarResultsTest : public SolarTest {
 protected:
  // Days June 15 and March 21 in use at latitude 45, each block filled
  // with a value that tells its day, kind and slot.
  void twoDays(SolarAccess* s, Groupe* g) {
    selectDays({kJune15, kMarch21});
    s->groupe = g;
    ASSERT_TRUE(s->initCalcul());
    for (int d = 0; d < usedJours_nb; d++)
      for (int h = 0; h < 24; h++) {
        usedJours[d].direct[h] = 1000 * d + h + 0.25f;
        usedJours[d].soleil[h] = 1000 * d + 100 + h;
        usedJours[d].diffus[h] = 1000 * d + 200 + h;
        usedJours[d].reflechi[h] = 1000 * d + 300 + h;
        usedJours[d].intervalles[h] = 1000 * d + 400 + h;
      }
  }
  void setFlags(SolarAccess* s, int dir, int dif, int ref, int hrs, int itv) {
    s->direct = eras_res_direct = dir;
    s->diffused = eras_res_diffused = dif;
    s->reflected = eras_res_reflected = ref;
    s->hours = eras_res_hours = hrs;
    s->sunshineIntervals = eras_res_intervals = itv;
  }
};

// The record holds, in this order, every day's direct, sunshine (and
// intervals), then every day's diffuse, then every day's reflected.
TEST_F(SolarResultsTest, RecordsFollowTheFlagsInLayoutAndSize) {
  Groupe* g = siteScene("/scenes/rec.urb", 45);
  SolarAccess* s = sa();
  twoDays(s, g);
  const struct {
    int dir, dif, ref, hrs, itv;
    int floats;  // 2 days: 2 x (2n + 24 itv) + 2n dif + 2n ref
  } cases[] = {
      {1, 1, 1, 1, 0, 192}, {1, 1, 1, 1, 1, 240}, {1, 0, 0, 0, 0, 4},
      {0, 1, 0, 1, 0, 48},  {1, 1, 0, 0, 1, 54},  {0, 0, 1, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dir << c.dif << c.ref << c.hrs << c.itv);
    setFlags(s, c.dir, c.dif, c.ref, c.hrs, c.itv);
    FILE* f = tmpfile();
    s->writePointResult(f);
    const std::vector<float> rec = bytesToFloats(fileText(f));
    fclose(f);
    ASSERT_EQ(static_cast<int>(rec.size()), c.floats);
    // The layout rebuilt from the blocks, independently of the writer.
    const int n = c.hrs ? 24 : 1;
    std::vector<float> expected;
    for (int d = 0; c.dir && d < 2; d++) {
      expected.insert(expected.end(), usedJours[d].direct, usedJours[d].direct + n);
      expected.insert(expected.end(), usedJours[d].soleil, usedJours[d].soleil + n);
      if (c.itv) expected.insert(expected.end(), usedJours[d].intervalles, usedJours[d].intervalles + 24);
    }
    for (int d = 0; c.dif && d < 2; d++) expected.insert(expected.end(), usedJours[d].diffus, usedJours[d].diffus + n);
    for (int d = 0; c.ref && d < 2; d++)
      expected.insert(expected.end(), usedJours[d].reflechi, usedJours[d].reflechi + n);
    EXPECT_EQ(rec, expected);
    const int B = 2 * c.dir + c.dif + c.ref;
    EXPECT_EQ(s->pointResultSize(), (B * n + 5) * 2);
  }
  s->endCalcul();
}

TEST_F(SolarResultsTest, CompleteValuesGroupEachSlotThenTheDayTotals) {
  Groupe* g = siteScene("/scenes/rec.urb", 45);
  SolarAccess* s = sa();
  twoDays(s, g);
  setFlags(s, 1, 1, 0, 1, 1);
  FILE* f = tmpfile();
  s->writePointResult(f);
  // Blank the blocks: the values must come from the file.
  for (int d = 0; d < 2; d++) memset(usedJours[d].direct, 0, sizeof usedJours[d].direct);
  rewind(f);
  std::vector<float> v(2 * (3 * 24 + 24 + 5) + 1, -1);
  s->readCompletePointResult(f, v.data(), true);
  // Day 1, slot 5: direct 1005.25, diffuse 1205, sunshine 1105.
  const float* day1 = v.data() + (3 * 24 + 24 + 5);
  EXPECT_EQ(day1[5 * 3 + 0], 1005.25f);
  EXPECT_EQ(day1[5 * 3 + 1], 1205.0f);
  EXPECT_EQ(day1[5 * 3 + 2], 1105.0f);
  EXPECT_EQ(day1[72 + 7], 1407.0f) << "the intervals follow the slots";
  // Totals: sums over 24 slots of 1000 + h + 0.25, 1200 + h, and 1100 + h.
  const float sumH = 23 * 24 / 2;
  EXPECT_FLOAT_EQ(day1[96 + 0], 24 * 1000.25f + sumH);
  EXPECT_FLOAT_EQ(day1[96 + 1], 24 * 1200.0f + sumH);
  EXPECT_EQ(day1[96 + 2], 0.0f);
  EXPECT_FLOAT_EQ(day1[96 + 3], day1[96] + day1[97]);
  EXPECT_FLOAT_EQ(day1[96 + 4], 24 * 1100.0f + sumH);
  EXPECT_EQ(v.back(), -1.0f) << "nothing past the two days";

  // Without the intervals asked for, the drawing size.
  rewind(f);
  std::vector<float> w(s->pointResultSize() + 1, -1);
  s->readCompletePointResult(f, w.data(), false);
  fclose(f);
  EXPECT_EQ(w.back(), -1.0f);
  EXPECT_EQ(w[3 * 24 + 5 + 5 * 3], 1005.25f) << "day 1 right after day 0's totals";
  s->endCalcul();
}

TEST_F(SolarResultsTest, TheHeaderBlockNamesFlagsSiteAndDays) {
  Groupe* g = siteScene("/scenes/x.urb", 45.5f);
  g->site = {45.5f, 4.25f, 120, 2, 3, -5, 80, 300};
  SolarAccess* s = sa();
  bqSetOption(kErasSunshineTimeIntervals, 1);
  bqSetOption(kErasReflected, 1);
  bqSetOption(kIsotropicSky, 0);
  selectDays({kJune15, kMarch21});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  FILE* f = tmpfile();
  s->writeExtraData(f);
  // The print of the climate values read, in 16 hexadecimal digits.
  char climate[17];
  snprintf(climate, sizeof climate, "%016llx", static_cast<unsigned long long>(erasClimatePrint(kSolarAccess)));
  EXPECT_EQ(fileText(f),
            "\n<ExtraDataV4>\n<direct> <1>\n<sunshineIntervals> <1>\n<diffused> <1>\n<reflected> <1>"
            "\n<hours> <1>\n<isoSky> <0>\n<latitude> <45.500000>\n<longitude> <4.250000>"
            "\n<altitude> <120.000000>\n<hindranceSunrise> <2.000000>\n<hindranceSunset> <3.000000>"
            "\n<gmtOffset> <-5>\n<dlsFrom> <80>\n<dlsTo> <300>\n<meteoFile> <>\n<climate> <" +
                std::string(climate) + ">\n<endExtraData>\n2 166 80");
  fclose(f);
  s->endCalcul();
}

// Each version of the block, as older files hold it, read into the result
// flags, the site and the days.
TEST_F(SolarResultsTest, EveryVersionOfTheHeaderBlockReads) {
  SolarAccess* s = sa();
  const struct {
    const char* name;
    std::string text;
    int dir, dif, ref, hrs, itv;
    float lat, alt;
    int gmt;
    const char* meteo;
    std::vector<int> days;
  } cases[] = {
      {"v1", "<ExtraData> 1 1 0 1 45.0 <> 2 166 80 <TheResults>", 1, 1, 0, 1, 0, 45, 0, 0, "", {166, 80}},
      {"v2", "<ExtraDataV2> 1 0 1 1 0 44.0 <meteo/a.txt> 1 166", 1, 0, 1, 0, 0, 44, 0, 0, "meteo/a.txt", {166}},
      {"v3", "<ExtraDataV3> 0 1 0 0 1 43.0 4.0 100.0 2.0 3.0 1 80 300 <> 3 1 80 365", 0, 1, 0, 1, 0, 43, 100, 1, "",
       {1, 80, 365}},
      {"v4",
       "<ExtraDataV4>\n<direct> <1>\n<sunshineIntervals> <0x1>\n<diffused> <0>\n<reflected> <1>\n<hours> <0>"
       "\n<isoSky> <1>\n<latitude> <42.5>\n<altitude> <7>\n<gmtOffset> <-3>\n<meteoFile> <b.txt>\n<endExtraData>\n1 200",
       1, 0, 1, 0, 1, 42.5f, 7, -3, "b.txt", {200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    memset(&resProps, 0, sizeof resProps);
    eras_res_hours = 1;
    FILE* f = fileWith("BQ-result-section\n143\n<scene>\n" + c.text);
    ASSERT_TRUE(s->readExtraData(f));
    fclose(f);
    EXPECT_EQ(eras_res_direct, c.dir);
    EXPECT_EQ(eras_res_diffused, c.dif);
    EXPECT_EQ(eras_res_reflected, c.ref);
    EXPECT_EQ(eras_res_hours, c.hrs);
    EXPECT_EQ(eras_res_intervals, c.itv);
    EXPECT_EQ(s->direct, c.dir);
    EXPECT_EQ(s->sunshineIntervals, c.itv);
    EXPECT_FLOAT_EQ(resProps.latitude, c.lat);
    EXPECT_FLOAT_EQ(resProps.altitude, c.alt);
    EXPECT_EQ(resProps.gmtOffset, c.gmt);
    EXPECT_STREQ(eras_res_meteo, c.meteo);
    ASSERT_EQ(usedJours_nb, static_cast<int>(c.days.size()));
    for (int d = 0; d < usedJours_nb; d++)
      EXPECT_EQ(bqErasMoisJourToNum(usedJours[d].mois, usedJours[d].jour), c.days[d]);
  }
  EXPECT_TRUE(guard.bq.messages.empty());
}

TEST_F(SolarResultsTest, DamagedHeaderBlocksAreRefusedWithAMessage) {
  SolarAccess* s = sa();
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no block before the records", "<Other> 1 <TheResults> <ExtraData> 1 1 0 1 45 <> 1 166"},
      {"no block at all", "<Other> 1 2 3"},
      {"no day", "<ExtraDataV4>\n<direct> <1>\n<endExtraData>\n0"},
      {"more days than the file holds", "<ExtraDataV4>\n<direct> <1>\n<endExtraData>\n400000 166 80"},
      {"fewer day numbers than the count", "<ExtraDataV4>\n<direct> <1>\n<endExtraData>\n5 166 80"},
      {"a day number out of the year", "<ExtraDataV4>\n<direct> <1>\n<endExtraData>\n2 166 9999"},
      {"a count that is not a number", "<ExtraDataV4>\n<direct> <1>\n<endExtraData>\nlots 166"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    guard.bq.messages.clear();
    FILE* f = fileWith(c.text);
    EXPECT_FALSE(s->readExtraData(f));
    fclose(f);
    ASSERT_EQ(guard.bq.messages.size(), 1u);
    EXPECT_EQ(guard.bq.messages[0].kind, "error");
  }
}

// Odd values in a results file's header block are refused, never cut or
// taken as something else: a climate print that is not 16 hexadecimal
// digits or whose tag is not closed, a GMT offset no int holds, a latitude
// that is not finite. Reading says where the header cannot be read, a
// probe does not take the file, a scene read for it keeps its site, and
// the file opened alone is said damaged. A file written before the climate
// print reads and is taken.
TEST_F(SolarResultsTest, OddHeaderValuesMakeTheFileDamaged) {
  selectDays({kJune15});
  Groupe* g = siteScene("/scenes/odd.urb", 45);
  PointElement* pts = points("P", {0, 0, 1});
  const struct {
    const char* file;
    std::string damage;  // where the header cannot be read; empty when it reads
  } cases[] = {
      {"climate-not-16-digits.trf", "<climate> <12345>"},
      {"climate-tag-not-closed.trf", "<climate> <0123456789abcdef\n<endExtraData>"},
      {"gmt-offset-out-of-range.trf", "<gmtOffset> <99999999999>"},
      {"latitude-infinite.trf", "<latitude> <1e999>"},
      {"without-climate-print.trf", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = bq_test::dataDir() + "results/" + c.file;
    const bool damaged = !c.damage.empty();
    guard.bq.messages.clear();
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    sa()->groupe = g;
    EXPECT_EQ(sa()->readExtraData(f), !damaged);
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_eras_block_1", true), daz_html_text(c.damage).c_str());
    EXPECT_EQ(guard.bq.messages, (damaged ? Messages{{"error", text}} : Messages()));
    rewind(f);
    StoredBlock block;
    std::string damage;
    EXPECT_EQ(erasResultsBlock(f, &block, &damage), !damaged);
    EXPECT_EQ(damage, c.damage);
    rewind(f);
    long bytes = 0;
    EXPECT_EQ(sa()->probeMatch(f, &bytes), !damaged);
    fclose(f);
    // The site of a scene read for the file: taken only from a block that
    // reads whole.
    g->site = {45, 0, 0, 0, 0, 1, 0, 0};
    calculTakeResultsSite(g, kSolarAccess, path.c_str());
    EXPECT_EQ(g->site.gmtOffset, damaged ? 1 : 0);
    EXPECT_FLOAT_EQ(g->site.latitude, 45);
    g->site.gmtOffset = 0;
    if (!damaged) continue;
    // Opened alone: damaged, told so, left to do.
    Calcul* opened = bqCreateCalcul(sa(), g, pts, false);
    guard.bq.messages.clear();
    calculTakeResultsFile(opened, path.c_str());
    EXPECT_EQ(opened->state, calculNoResults);
    EXPECT_EQ(opened->resPath, nullptr);
    snprintf(text, sizeof text, getLS("lsk_calc_block_1", true), path.c_str(), daz_html_text(c.damage).c_str());
    EXPECT_EQ(guard.bq.messages, (Messages{{"warning", text}}));
    bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, opened));
  }
}

// A record value that no computation gives (not finite, or beyond what an
// int holds) is read as no value: the point's value, its complete values
// and its export row; values within range are read as they are.
TEST_F(SolarResultsTest, ARecordValueNoComputationGivesIsNoValue) {
  Groupe* g = siteScene("/scenes/r.urb", 45);
  SolarAccess* s = sa();
  selectDays({kJune15});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  setFlags(s, 1, 1, 0, 0, 0);  // a record of direct, sunshine, diffuse
  bqSetOption(kResExportFormatTime, 0);
  bqSetOption(kResExportErasOnlySSTime, 0);
  bqSetOption(kResExportAlignPointResults, 1);
  const float big = 1.4e31f;
  const struct {
    const char* name;
    std::vector<float> record;
    float total;                  // index 0 over the day: direct + diffuse
    std::string row;              // the export row
  } cases[] = {
      {"values as computed", {2500.4f, 6.5f, 800}, 3300.4f, "\t2500\t800\t6.50"},
      {"1.4e31", {big, 6.5f, 800}, kElementNoValue, "\t-999999\t-999999\t-999999.00"},
      {"infinite sunshine", {2500, INFINITY, 800}, kElementNoValue, "\t-999999\t-999999\t-999999.00"},
      {"not a number", {2500, 6.5f, NAN}, kElementNoValue, "\t-999999\t-999999\t-999999.00"},
      {"beyond an int", {-3e9f, 6.5f, 800}, kElementNoValue, "\t-999999\t-999999\t-999999.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* f = tmpfile();
    fwrite(c.record.data(), sizeof(float), c.record.size(), f);
    fwrite(c.record.data(), sizeof(float), c.record.size(), f);
    rewind(f);
    s->readWhat[0] = 0;
    s->readWhat[1] = 0;
    s->readWhat[2] = 0;
    EXPECT_FLOAT_EQ(s->readPointResult(f), c.total);
    std::vector<float> values(s->exportResultSize(), 0.0f);
    s->readCompletePointResult(f, values.data(), true);
    fclose(f);
    FILE* out = tmpfile();
    s->exportCompletePointResult(out, values.data(), true);
    EXPECT_EQ(fileText(out), c.row);
    fclose(out);
  }
  // Rounding for the exports and the drawing, each value alone.
  const struct {
    float value;
    int away, up;
  } rounding[] = {{2.5f, 3, 3},          {-2.5f, -3, -2},          {kElementNoValue, -999999, -999999},
                  {big, -999999, -999999}, {-big, -999999, -999999}, {INFINITY, -999999, -999999},
                  {NAN, -999999, -999999}, {2147483520.0f, 2147483520, 2147483520}, {3e9f, -999999, -999999}};
  for (const auto& r : rounding) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(erasRounded(r.value), r.away);
    EXPECT_EQ(erasRounded(r.value, true), r.up);
  }
  s->endCalcul();
}

TEST_F(SolarResultsTest, MatchingIsStrictOnlyWhenResuming) {
  Groupe* g = siteScene("/scenes/m.urb", 45);
  g->site.altitude = 100;
  g->site.hindranceSunrise = 2;
  SolarAccess* s = sa();
  selectDays({kJune15});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());  // direct, diffused, hours on; reflected off
  auto v4 = [](const std::string& lines, const std::string& days) {
    return "<ExtraDataV4>" + lines + "\n<endExtraData>\n" + days;
  };
  const std::string same = "\n<direct> <1>\n<diffused> <1>\n<reflected> <0>\n<hours> <1>\n<isoSky> <1>"
                           "\n<latitude> <45.0>\n<altitude> <100>\n<hindranceSunrise> <2>";
  // The print of the climate values the solar access reads now, and one of
  // other values (one month's cloudiness changed).
  char climate[17], otherClimate[17];
  snprintf(climate, sizeof climate, "%016llx", static_cast<unsigned long long>(erasClimatePrint(kSolarAccess)));
  data_mois[5].valeurs[kMoisNebulosite] = 0.5f;
  snprintf(otherClimate, sizeof otherClimate, "%016llx",
           static_cast<unsigned long long>(erasClimatePrint(kSolarAccess)));
  data_mois[5].valeurs[kMoisNebulosite] = 0;
  ASSERT_STRNE(climate, otherClimate);
  const struct {
    const char* name;
    std::string text;
    bool probing, resuming;
  } cases[] = {
      {"the same", v4(same, "1 166"), true, true},
      {"latitude 0.2 off", v4(same + "\n<latitude> <45.2>", "1 166"), false, false},
      {"latitude as the file writes it", v4(same + "\n<latitude> <45.000000>", "1 166"), true, true},
      {"latitude 0.05 off", v4(same + "\n<latitude> <45.05>", "1 166"), false, false},
      {"altitude 2 off", v4(same + "\n<altitude> <102>", "1 166"), false, false},
      {"hindrance 0.2 off", v4(same + "\n<hindranceSunrise> <2.2>", "1 166"), false, false},
      {"diffuse missing from the file", v4(same + "\n<diffused> <0>", "1 166"), false, false},
      {"reflected in the file only", v4(same + "\n<reflected> <1>", "1 166"), true, false},
      {"hours off in the file", v4(same + "\n<hours> <0>", "1 166"), true, false},
      {"another sky", v4(same + "\n<isoSky> <0>", "1 166"), true, false},
      {"the site's longitude, GMT and daylight saving", v4(same + "\n<longitude> <0>\n<gmtOffset> <0>\n<dlsFrom> <0>\n<dlsTo> <0>", "1 166"), true, true},
      {"another longitude", v4(same + "\n<longitude> <9>", "1 166"), false, false},
      {"another GMT offset", v4(same + "\n<gmtOffset> <4>", "1 166"), false, false},
      {"other daylight-saving days", v4(same + "\n<dlsFrom> <80>\n<dlsTo> <300>", "1 166"), false, false},
      {"a weather file while the monthly values are used", v4(same + "\n<meteoFile> <meteo/a.txt>", "1 166"), false, false},
      {"no weather file", v4(same + "\n<meteoFile> <>", "1 166"), true, true},
      {"the climate values as they are", v4(same + "\n<climate> <" + climate + ">", "1 166"), true, true},
      {"other climate values", v4(same + "\n<climate> <" + otherClimate + ">", "1 166"), false, false},
      {"another day", v4(same, "1 167"), false, false},
      {"two days", v4(same, "2 166 80"), false, false},
      {"version 1", "<ExtraData> 1 1 0 1 45.05 <> 1 166", true, true},
      {"version 1 with a weather file", "<ExtraData> 1 1 0 1 45.05 <meteo/a.txt> 1 166", false, false},
      {"version 1, latitude off", "<ExtraData> 1 1 0 1 45.2 <> 1 166", false, false},
      {"version 2, hours off", "<ExtraDataV2> 1 1 0 1 0 45 <> 1 166", true, false},
      {"version 3, altitude off", "<ExtraDataV3> 1 1 0 1 1 45 0 98 2 0 0 0 0 <> 1 166", true, false},
      {"version 3, the same", "<ExtraDataV3> 1 1 0 1 1 45 0 100.5 2 0 0 0 0 <> 1 166", true, true},
      {"no block before the records", "<TheResults> <ExtraData> 1 1 0 1 45 <> 1 166", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool resuming : {false, true}) {
      FILE* f = fileWith(c.text);
      EXPECT_EQ(s->matchExtraData(f, resuming), resuming ? c.resuming : c.probing) << resuming;
      fclose(f);
    }
  }
  EXPECT_TRUE(guard.bq.messages.empty()) << "matching is silent";
  s->endCalcul();
}

// The sun's positions of the used days (the used part of xyHeuresJours).
std::vector<float> sunPositionsUsed() {
  size_t floats = 0;
  for (int d = 0; d < usedJours_nb; d++) floats += 2 * static_cast<size_t>(erasDayStepCount(&usedJours[d], PAS_H));
  return std::vector<float>(xyHeuresJours, xyHeuresJours + floats);
}

// The days of a file match as the same set of days: a run resumed takes the
// file's order, with the sun's positions of that order.
TEST_F(SolarResultsTest, DaysMatchAsASetAndAResumedRunTakesTheFilesOrder) {
  Groupe* g = siteScene("/scenes/m.urb", 45);
  SolarAccess* s = sa();
  selectDays({kJune15, kMarch21});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  const std::vector<float> june15First = sunPositionsUsed();
  ASSERT_GT(june15First.size(), 40u);
  const std::string block = "<ExtraDataV4>\n<direct> <1>\n<diffused> <1>\n<reflected> <0>\n<hours> <1>"
                            "\n<isoSky> <1>\n<latitude> <45.0>\n<endExtraData>\n";
  const struct {
    const char* name;
    std::string days;
    bool match;
    std::vector<int> order;  // of the used days after a resuming match
  } cases[] = {
      {"the run's order", "2 166 80", true, {kJune15, kMarch21}},
      {"the other order", "2 80 166", true, {kMarch21, kJune15}},
      {"one of the days", "1 166", false, {}},
      {"a day twice", "2 166 166", false, {}},
      {"another day", "2 80 167", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool resuming : {false, true}) {
      FILE* f = fileWith(block + c.days);
      EXPECT_EQ(s->matchExtraData(f, resuming), c.match) << resuming;
      fclose(f);
    }
    if (!c.match) continue;
    std::vector<int> order;
    for (int d = 0; d < usedJours_nb; d++) order.push_back(bqErasMoisJourToNum(usedJours[d].mois, usedJours[d].jour));
    EXPECT_EQ(order, c.order);
    // Back to the run's order for the next case.
    s->adoptDayOrder({kJune15, kMarch21});
    EXPECT_EQ(sunPositionsUsed(), june15First);
  }
  // The sun's positions of a run whose days were chosen March 21 first.
  s->adoptDayOrder({kMarch21, kJune15});
  const std::vector<float> adopted = sunPositionsUsed();
  s->endCalcul();
  joursolGlyphes->clear();
  selectDays({kMarch21, kJune15});
  ASSERT_TRUE(s->initCalcul());
  EXPECT_EQ(sunPositionsUsed(), adopted);
  EXPECT_NE(adopted, june15First);
  s->endCalcul();
}

// A probe compares a file with what a run started now would write, from the
// options and the selected days, without starting one: the days and flags
// of the run in progress or read last stay as they are.
TEST_F(SolarResultsTest, AProbeMatchesWhatARunWouldWrite) {
  Groupe* g = siteScene("/scenes/m.urb", 45);
  SolarAccess* s = sa();
  selectDays({kJune15, kMarch21});
  s->groupe = g;
  usedJours_nb = 0;
  const std::string block = "<ExtraDataV4>\n<direct> <1>\n<sunshineIntervals> <0>\n<diffused> <1>"
                            "\n<reflected> <0>\n<hours> <1>\n<isoSky> <1>\n<latitude> <45.0>\n<endExtraData>\n";
  const struct {
    const char* name;
    std::string text;
    int option, value;
    bool match;
    long bytes;
  } cases[] = {
      {"what a run writes", block + "2 80 166", kErasDirect, 1, true, (2 * 24 + 24) * 2 * 4},
      {"reflection asked", block + "2 80 166", kErasReflected, 1, false, (2 * 24 + 24 + 24) * 2 * 4},
      {"day totals asked", block + "2 80 166", kErasHoursDetail, 0, false, (2 + 1) * 2 * 4},
      {"intervals asked", block + "2 80 166", kErasSunshineTimeIntervals, 1, false, (2 * 24 + 24 + 24) * 2 * 4},
      {"one day in the file", block + "1 80", kErasDirect, 1, false, (2 * 24 + 24) * 2 * 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int old = bqOptionsList[c.option].ivalue;
    bqSetOption(c.option, c.value);
    FILE* f = fileWith(c.text);
    long bytes = 0;
    EXPECT_EQ(s->probeMatch(f, &bytes), c.match);
    EXPECT_EQ(bytes, c.bytes);
    fclose(f);
    bqSetOption(c.option, old);
  }
  EXPECT_EQ(usedJours_nb, 0) << "the used days are left alone";
  // No day selected: nothing a run would write.
  joursolGlyphes->clear();
  FILE* f = fileWith(block + "0");
  EXPECT_FALSE(s->probeMatch(f, nullptr));
  fclose(f);
  EXPECT_TRUE(guard.bq.messages.empty()) << "probing is silent";
}

// A day from 5.8 h to 18.3 h (12.5 h long) with the sun seen 0.25 h in
// each slot, and the direct energy of slot h equal to h.
TEST_F(SolarResultsTest, ValuesOfADayAnHourAndTheShade) {
  Groupe* g = siteScene("/scenes/v.urb", 45);
  SolarAccess* s = sa();
  selectDays({kJune15, kMarch21});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  for (int d = 0; d < 2; d++) {
    jourSolaire& day = usedJours[d];
    day.lever = 5.8f;
    day.coucher = 18.3f;
    day.duree = 12.5f;
    for (int h = 0; h < 24; h++) {
      day.soleil[h] = 0.25f;
      day.direct[h] = static_cast<float>(h);
    }
  }
  const struct {
    int kind, day, hour;  // hour h: slot h - 1
    float expected;
  } cases[] = {
      {1, 1, 0, 276},              // 0 + 1 + ... + 23
      {1, 0, 0, 552},              // both days
      {1, 2, 11, 10},              // slot 10
      {4, 1, 0, 6},                // 24 x 0.25
      {5, 1, 0, 12.5f - 6},        // day length minus sunshine
      {5, 1, 13, 1 - 0.25f},       // slot 12: a whole hour of day
      {5, 1, 7, 0.7f - 0.25f},     // slot 6: 6 - 5.8 + 0.5 = 0.7 of it is day
      {5, 1, 19, 0.8f - 0.25f},    // slot 18: 18.3 - 18 + 0.5 = 0.8
      {5, 1, 6, 0.25f},            // slot 5, before sunrise: the slot's own value
      {5, 0, 13, 2 * 0.75f},       // both days
      {5, 0, 3, 0},                // both days at night: nothing of day, floored
      {6, 1, 0, 0},                // no such kind
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.day << " " << c.hour);
    EXPECT_NEAR(eras_get_nrj_value(c.kind, c.day, c.hour), c.expected, 1e-4f);
  }
  // Day totals in slot 0.
  usedJours[0].soleil[0] = 5;
  usedJours[1].soleil[0] = 20;
  EXPECT_NEAR(eras_get_nrj_value_no_h(5, 1), 12.5f - 5, 1e-4f);
  EXPECT_EQ(eras_get_nrj_value_no_h(5, 2), 0.0f) << "never negative";
  EXPECT_NEAR(eras_get_nrj_value_no_h(5, 0), 0.0f, 1e-4f) << "25 - 25";
  EXPECT_EQ(eras_get_nrj_value_no_h(4, 0), 25.0f);
  s->endCalcul();
}

TEST_F(SolarResultsTest, TitlesAndFormats) {
  SolarAccess* s = sa();
  Groupe* g = siteScene("/scenes/t.urb", 45);
  selectDays({kJune15});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  resProps = {45.04f, -3.5f, 12, 1, 2, -5, 0, 0};
  eras_res_meteo[0] = 0;
  char text[512];
  const struct {
    int index, day, hour, element;
    const char* expected;
  } cases[] = {
      {4, 0, 0, kElementZone,
       "Sunshine duration  [ h ] - Days total - Hours total - Lat: 45.0, Lon: -3.5, Alt: 12.0, Hindrance: [1.00, "
       "2.00], GMT: -5"},
      {0, 1, 13, kElementPolyline,
       "Total energy [ wh/m2 ] - Jun 15 - Hour 12 (solar time) - Lat: 45.0, Lon: -3.5, Alt: 12.0, Hindrance: [1.00, "
       "2.00], GMT: -5"},
      {9, 0, 0, kElementZone,
       "? energy [ wh/m2 ] - Days total - Hours total - Lat: 45.0, Lon: -3.5, Alt: 12.0, Hindrance: [1.00, 2.00], "
       "GMT: -5"},
      {1, 0, 0, kElementPoints, "Energy values are in wh/m2"},
  };
  for (const auto& c : cases) {
    s->readWhat[0] = c.index;
    s->readWhat[1] = c.day;
    s->readWhat[2] = c.hour;
    s->resultsTitle(text, c.element);
    EXPECT_STREQ(text, c.expected);
  }
  snprintf(eras_res_meteo, sizeof eras_res_meteo, "/some/dir/paris.txt");
  s->readWhat[0] = 2;
  s->resultsTitle(text, kElementZone);
  EXPECT_NE(strstr(text, "GMT: -5 - Meteo file: paris.txt"), nullptr) << text;
  bqSetOption(kCompareInPercent, 1);
  s->resultsTitle(text, kElementPoints);
  EXPECT_STREQ(text, "Energy values are in %");
  // Durations: "%.2f", or rounded half away from zero in percent.
  s->readWhat[0] = 4;
  s->formatValue(-2.5f, text);
  EXPECT_STREQ(text, "-3");
  bqSetOption(kCompareInPercent, 0);
  s->formatValue(2.504f, text);
  EXPECT_STREQ(text, "2.50");
  s->readWhat[0] = 1;
  s->formatValue(2.5f, text);
  EXPECT_STREQ(text, "3");
  eras_res_meteo[0] = 0;
  s->endCalcul();
}

TEST_F(SolarResultsTest, TheExportHeaderLines) {
  SolarAccess* s = sa();
  Groupe* g = siteScene("/scenes/e.urb", 45);
  selectDays({kJune15});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  bqSetOption(kResExportClearSiteValuesInHeader, 0);
  bqSetOption(kResExportXYZ, 1);
  bqSetOption(kResExportFormatTime, 1);
  bqSetOption(kResExportErasOnlySSTime, 0);
  bqSetOption(kResExportSunshineTimeIntervals, 0);
  const jourSolaire& day = usedJours[0];
  for (int gmt : {-5, 1}) {
    SCOPED_TRACE(gmt);
    resProps = {45, 2, 30, 0, 0, gmt, 0, 0};
    eras_res_meteo[0] = 0;
    setlocale(LC_NUMERIC, "C");
    FILE* f = tmpfile();
    s->exportHeader(f);
    const std::string text = fileText(f);
    fclose(f);
    char site[200];
    snprintf(site, sizeof site,
             "# Site Parameters :\tLatitude: 45.000000\tLongitude: 2.000000\tAltitude: 30.000000\tHindrance: "
             "[0.000000, 0.000000]\tGMT: %s\n",
             gmt < 0 ? "-5" : "+1");
    std::string expected = site;
    expected +=
        "# Computed Days :\n#\tName\tSunrise [clock time]\tSunset [clock time]\tDayLight saving\tHumidity\tTurbidity";
    char row[200];
    std::string rise = FORMAT_TIME(kJune15, day.lever, 2, gmt, false);
    std::string set = FORMAT_TIME(kJune15, day.coucher, 2, gmt, false);
    snprintf(row, sizeof row, "\n\tJun/15\t%s\t%s\tOFF\t%.3f\t%.3f", rise.c_str(), set.c_str(),
             data_mois[5].valeurs[kMoisHumidite], data_mois[5].valeurs[kMoisTurbidite]);
    expected += row;
    expected += "\n# Computed values :"
                "\n# Hours h:0 to h:23 are hours of solar time, each centred on its hour (h:12 from 11:30 to 12:30 solar "
                "time)"
                "\n#\t [Direct] [wh/m2]\t Diffused [wh/m2]\t Sunshine duration [min]"
                "\n# And by day :\n#\tSunshine duration [hh:mm]\n# X\tY\tZ\t";
    for (int h = 0; h < 24; h++) expected += "h:" + std::to_string(h) + "\t\t\t";
    expected += "Sunshine duration [hh:mm]\t";
    EXPECT_EQ(text, expected);
  }
  s->endCalcul();
}

// Minutes of an "h:mm" clock text.
int minutesOf(const std::string& clock) {
  int h = 0, m = 0;
  EXPECT_EQ(sscanf(clock.c_str(), "%d:%d", &h, &m), 2) << clock;
  return 60 * h + m;
}

std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  size_t from = 0;
  for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
    cells.push_back(line.substr(from, tab - from));
  cells.push_back(line.substr(from));
  return cells;
}

// An export says which time each of its columns is in: the hour columns
// are hours of solar time, sunrise, sunset and the sunshine intervals clock
// times. They are on the one clock, daylight saving included: on an open
// site, on a day of the site's daylight saving (June 15, 2 degrees east, one
// hour east of Greenwich), the sun is seen from sunrise to sunset as the
// header writes them, and so is the clear site's.
TEST_F(SolarResultsTest, TheExportSaysWhichTimeEachColumnIsIn) {
  selectDays({kJune15});
  bqSetOption(kErasSunshineTimeIntervals, 1);
  bqSetOption(kResExportSunshineTimeIntervals, 1);
  bqSetOption(kResExportHeader, 1);
  bqSetOption(kResExportXYZ, 1);
  bqSetOption(kResExportFormatTime, 1);
  bqSetOption(kResExportErasOnlySSTime, 0);
  bqSetOption(kResExportClearSiteValuesInHeader, 1);
  bqSetOption(kResExportClearSiteOrients, (const char*)nullptr);
  Groupe* g = siteScene("/scenes/clock.urb", 45);
  g->site.longitude = 2;
  g->site.gmtOffset = 1;
  g->site.dlsFrom = 87;
  g->site.dlsTo = 304;
  PointElement* pts = points("P", {0, 0, 0});
  Calcul* c = bqCreateCalcul(sa(), g, pts, false);
  c->Execute(true);
  ASSERT_EQ(c->state, calculComplete);
  const std::string path = temp.path() + "/clock.txt";
  ASSERT_TRUE(c->Export(path.c_str(), true));
  const std::string text = bq_test::readFile(path);
  for (const char* said : {"\n#\tName\tSunrise [clock time]\tSunset [clock time]\tDayLight saving",
                           "\n# Hours h:0 to h:23 are hours of solar time",
                           "\tSunshine intervals (start-end,...) [clock time]",
                           "\tStart sunshine [clock time]\tEnd sunshine [clock time]"})
    EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;

  // The day's row: sunrise and sunset with daylight saving, an hour after
  // the same solar times on the site's standard clock.
  const size_t day = text.find("\n\tJun/15\t");
  ASSERT_NE(day, std::string::npos) << text;
  const std::vector<std::string> row = cellsOf(text.substr(day + 1, text.find('\n', day + 1) - day - 1));
  ASSERT_GE(row.size(), 5u);
  EXPECT_EQ(row[4], "ON");
  const int sunrise = minutesOf(row[2]), sunset = minutesOf(row[3]);
  EXPECT_EQ(sunrise, minutesOf(FORMAT_TIME(kJune15, usedJours[0].lever, 2, 1, false)) + 60);
  EXPECT_EQ(sunset, minutesOf(FORMAT_TIME(kJune15, usedJours[0].coucher, 2, 1, false)) + 60);

  // The point's row: 24 hours of direct, diffuse and sunshine, the day's
  // sunshine, then its intervals, from sunrise to sunset within a time step.
  const size_t at = text.find("\n0.00\t0.00\t0.00\t");
  ASSERT_NE(at, std::string::npos) << text;
  const std::vector<std::string> cells = cellsOf(text.substr(at + 1, text.find('\n', at + 1) - at - 1));
  ASSERT_GE(cells.size(), 3u + 72 + 1 + 2) << text.substr(at, 800);
  const int step = 10;
  EXPECT_NEAR(minutesOf(cells[3 + 72 + 1]), sunrise, step);
  EXPECT_NEAR(minutesOf(cells[3 + 72 + 2]), sunset, step);

  // The clear site's horizontal surface, in the header: its start and end
  // of sunshine on the same clock.
  const size_t clear = text.find("\nHorizontal Surface");
  ASSERT_NE(clear, std::string::npos) << text;
  const std::vector<std::string> open = cellsOf(text.substr(clear + 1, text.find('\n', clear + 1) - clear - 1));
  ASSERT_GE(open.size(), 3u);
  EXPECT_NEAR(minutesOf(open[open.size() - 2]), sunrise, step);
  EXPECT_NEAR(minutesOf(open[open.size() - 1]), sunset, step);
  EXPECT_TRUE(guard.bq.messages.empty());
}

// A run stopped after k points and resumed writes the same bytes as one
// that never stopped: points with every flag on, and a small zone.
TEST_F(SolarResultsTest, AStoppedRunResumesIntoTheBytesOfAWholeRun) {
  selectDays({kJune15, kMarch21});
  bqSetOption(kErasReflected, 1);
  bqSetOption(kErasSunshineTimeIntervals, 1);
  bqSetOption(kErasTimeStep, 0.25f);
  Groupe* g = siteScene("/scenes/resume.urb", 45);
  wall(g, -20, -8, 20, -8, 0, 12);
  wall(g, -20, 8, 20, 8, 0, 6);
  roof(g, -3, -3, 3, 3, 4);
  tree(g);
  PointElement* pts = points("P", {0, 0, 0, 2, 1, 0, -4, 2, 0, 5, -5, 0});
  const float z[] = {-4, -4, 0, 4, -4, 0, 4, 4, 0, -4, 4, 0};
  Element* zone = elementCreate(nullptr, kElementZone, 4, z, 4.0f, 0, 0, 1, false, false);
  ASSERT_NE(zone, nullptr);
  bqAddGlyphe(kGlypheElement, "Z", zone);
  for (Element* e : {static_cast<Element*>(pts), zone}) {
    Calcul* c = bqCreateCalcul(sa(), g, e, false);
    StopAfter::arm(0);
    e->stopTest(StopAfter::test);
    c->Execute(true);
    ASSERT_EQ(c->state, calculComplete);
    const std::string whole = bq_test::readFile(c->resPath);
    const int count = e->countOn();
    ASSERT_GE(count, 3);
    for (int k : {1, count - 1}) {
      SCOPED_TRACE(k);
      remove(c->resPath);
      StopAfter::arm(k);
      c->Execute(false);
      EXPECT_EQ(c->state, calculPartial);
      EXPECT_NE(bq_test::readFile(c->resPath), whole);
      StopAfter::arm(0);
      c->Execute(false);
      EXPECT_EQ(c->state, calculComplete);
      EXPECT_EQ(StopAfter::calls, count - k) << "only the missing points are computed";
      EXPECT_EQ(bq_test::readFile(c->resPath), whole);
    }
  }
  EXPECT_TRUE(guard.bq.messages.empty());
}

// The complete export of a computation: its header from the file's own
// block, then one row per point with the values of the records.
TEST_F(SolarResultsTest, ACompleteExportRowHoldsTheRecordsValues) {
  selectDays({kJune15});
  bqSetOption(kErasHoursDetail, 0);
  bqSetOption(kResExportHeader, 1);
  bqSetOption(kResExportXYZ, 1);
  bqSetOption(kResExportFormatTime, 0);
  bqSetOption(kResExportClearSiteValuesInHeader, 0);
  Groupe* g = siteScene("/scenes/exp.urb", 45);
  PointElement* pts = points("P", {0, 0, 0, 1, 0, 0});
  Calcul* c = bqCreateCalcul(sa(), g, pts, false);
  c->Execute(true);
  ASSERT_EQ(c->state, calculComplete);
  // Open sky: the day totals the clear-site values give.
  float clear[2 * 3 + 5];
  sa()->orientation = Zenith;
  sa()->clearSiteCompleteValues(clear);
  const std::string path = temp.path() + "/export.txt";
  c->Export(path.c_str(), true);
  const std::string text = bq_test::readFile(path);
  EXPECT_NE(text.find("\n# Site Parameters :\tLatitude: 45.000000\t"), std::string::npos) << text;
  // The row of the first point: direct, diffuse and sunshine of the day.
  const size_t at = text.find("\n0.00\t0.00\t0.00\t");
  ASSERT_NE(at, std::string::npos) << text;
  int direct = 0, diffuse = 0;
  float sunshine = 0;
  ASSERT_EQ(sscanf(text.c_str() + at, "\n0.00\t0.00\t0.00\t%i\t%i\t%f", &direct, &diffuse, &sunshine), 3);
  EXPECT_EQ(direct, static_cast<int>(clear[0] + 0.5f)) << "open sky: the clear site's direct";
  EXPECT_NEAR(sunshine, clear[2], 0.005f);
  // The diffuse less the horizon ring's share, about 2 / ComputingRay.
  EXPECT_NEAR(diffuse / clear[1], 1 - 2 / ComputingRay, 0.01f);
}

// Without the hours detail a day is one group (direct, diffuse, sunshine)
// then its five totals; two days, two points.
TEST_F(SolarResultsTest, ElementSumsAndMultiCriteriaValues) {
  Groupe* g = siteScene("/scenes/s.urb", 45);
  SolarAccess* s = sa();
  selectDays({kJune15, kMarch21});
  s->groupe = g;
  ASSERT_TRUE(s->initCalcul());
  setFlags(s, 1, 1, 0, 0, 0);
  ASSERT_EQ(s->pointResultSize(), 16);
  // Point values: x, y, z, then per day direct, diffuse, sunshine and the
  // totals direct, diffuse, reflected, global, sunshine.
  const std::vector<float> values = {
      0, 0, 0, 100, 50, 2, 100, 50, 0, 150, 2,     200, 60, 3, 200, 60, 0, 260, 3,
      1, 0, 0, 10.4f, 5, 1.5f, 10.4f, 5, 0, 15.4f, 1.5f, 20, 6, 0.25f, 20, 6, 0, 26, 0.25f};
  bqSetOption(kResExportFormatTime, 0);
  bqSetOption(kResExportErasOnlySSTime, 0);
  s->sumOnElementInit();
  s->sumOnElementAdd(const_cast<float*>(values.data()) + 3);
  s->sumOnElementAdd(const_cast<float*>(values.data()) + 19 + 3);
  FILE* f = tmpfile();
  s->sumOnElementExport(f);
  EXPECT_EQ(fileText(f), "\t330\t121\t6.75");  // 100+200+10.4+20, 50+60+5+6, 2+3+1.5+0.25
  fclose(f);
  // Only the sunshine: the energies are left out.
  bqSetOption(kResExportErasOnlySSTime, 1);
  bqSetOption(kResExportFormatTime, 1);
  f = tmpfile();
  s->sumOnElementExport(f);
  EXPECT_EQ(fileText(f), std::string("\t121\t") + FORMAT_DUREE(6.75f));
  fclose(f);

  int fn = 0;
  float params[4] = {9, 9, 9, 9};
  s->promeCriteriaParams(&fn, params);
  EXPECT_EQ(fn, 1);
  EXPECT_EQ(std::vector<float>(params, params + 4), std::vector<float>({0, 300, 0, 0}));
  s->readWhat[1] = 0;
  EXPECT_FLOAT_EQ(s->promePointValue(0, const_cast<float*>(values.data())), 410);
  EXPECT_FLOAT_EQ(s->promePointValue(1, const_cast<float*>(values.data())), 41.4f);
  s->readWhat[1] = 2;
  EXPECT_FLOAT_EQ(s->promePointValue(0, const_cast<float*>(values.data())), 260);
  s->endCalcul();
}

}  // namespace
