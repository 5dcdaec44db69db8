/*
 * Pins down what a plain Analysis does when nothing is overridden, since derived analyses inherit
 * these defaults. Operations on files are wrapped in lambdas and run on a temporary file: one
 * helper returns the text they wrote, the other how far they read. The remaining tests call the
 * object directly and compare return values and caller buffers. Each test builds its own object,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>

#include "analyses/analysis.h"
#include "model/projection.h"

namespace {

// The whole content of a file written by an operation, and where the
// operation left the position of a file it read.
std::string contentAfter(const std::function<void(FILE*)>& write) {
  FILE* file = tmpfile();
  write(file);
  fflush(file);
  rewind(file);
  std::string text;
  // Held as int because fgetc returns EOF outside the byte range; a char could confuse a 0xFF byte
  // with the end.
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  fclose(file);
  return text;
}

long positionAfter(const std::function<void(FILE*)>& read) {
  FILE* file = tmpfile();
  // Sixteen bytes are there to be read, so position 0 afterwards means the operation consumed
  // nothing; reading one float would give 4.
  const float record[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  fwrite(record, sizeof record, 1, file);
  rewind(file);
  read(file);
  long position = ftell(file);
  fclose(file);
  return position;
}

TEST(Analysis, ConstructionPointsAtZenithWithNothingSelected) {
  for (int key : {kSkyOpening, kViewLengths, kVisibility, kSolarAccess, kComfort}) {
    Analysis analysis(key);
    EXPECT_EQ(analysis.key, key);
    EXPECT_EQ(analysis.groupe, nullptr);
    // Compares pointers: the new object refers to the shared Zenith vector, not to a copy. It
    // asserts so that a wrong pointer is not dereferenced below.
    ASSERT_EQ(analysis.orientation, Zenith);
    EXPECT_EQ(analysis.orientation[0], 0.0f);
    EXPECT_EQ(analysis.orientation[1], 0.0f);
    EXPECT_EQ(analysis.orientation[2], 1.0f);
    for (int value : analysis.readWhat) EXPECT_EQ(value, 0);
    EXPECT_EQ(analysis.alignCount, 0);
  }
}

// What the base class writes: a computation or export relies on these
// operations leaving the results file exactly as it was unless overridden.
TEST(Analysis, BaseWritesOnlyTheExportHeader) {
  Analysis analysis(kSkyOpening);
  float values[3] = {1, 2, 3};
  const struct {
    const char* operation;
    std::function<void(FILE*)> call;
    const char* written;
  } cases[] = {
      {"exportHeader", [&](FILE* f) { analysis.exportHeader(f); }, "# Export values"},
      {"writeExtraData", [&](FILE* f) { analysis.writeExtraData(f); }, ""},
      {"writePointResult", [&](FILE* f) { analysis.writePointResult(f); }, ""},
      {"exportCompletePointResult", [&](FILE* f) { analysis.exportCompletePointResult(f, values, true); }, ""},
      {"sumOnElementExport", [&](FILE* f) { analysis.sumOnElementExport(f); }, ""},
  };
  // An empty expected text means that not one byte was written.
  for (const auto& c : cases) EXPECT_EQ(contentAfter(c.call), c.written) << c.operation;
}

TEST(Analysis, BaseReadsNothing) {
  Analysis analysis(kSkyOpening);
  float values[3] = {7, 8, 9};
  const struct {
    const char* operation;
    std::function<void(FILE*)> call;
  } cases[] = {
      {"readPointResult", [&](FILE* f) { EXPECT_EQ(analysis.readPointResult(f), 0.0f); }},
      {"readCompletePointResult", [&](FILE* f) { analysis.readCompletePointResult(f, values, false); }},
      {"readExtraData", [&](FILE* f) { EXPECT_TRUE(analysis.readExtraData(f)); }},
      {"matchExtraData resuming", [&](FILE* f) { EXPECT_TRUE(analysis.matchExtraData(f, true)); }},
      {"matchExtraData probing", [&](FILE* f) { EXPECT_TRUE(analysis.matchExtraData(f, false)); }},
  };
  for (const auto& c : cases) EXPECT_EQ(positionAfter(c.call), 0) << c.operation;
  // The buffer started as 7, 8, 9 while the file holds 1, 2, 3, 4, so a stray read into it would
  // show.
  EXPECT_EQ(values[0], 7);
  EXPECT_EQ(values[2], 9);
}

TEST(Analysis, BaseAnswers) {
  Analysis analysis(kViewLengths);
  float values[2] = {5, 6};
  EXPECT_STREQ(analysis.acronyme(), "ana");
  EXPECT_TRUE(analysis.initCalcul());
  EXPECT_TRUE(analysis.readInit());
  EXPECT_EQ(analysis.pointResultSize(), 1);
  EXPECT_EQ(analysis.clearSiteValue(), 1.0f);
  EXPECT_EQ(analysis.promePointValue(3, values), 0.0f);
  analysis.clearSiteCompleteValues(values);
  analysis.sumOnElementInit();
  analysis.sumOnElementAdd(values);
  EXPECT_EQ(values[0], 5);
  EXPECT_EQ(values[1], 6);
  const struct {
    int y;
  } rows[] = {{0}, {-240}, {480}};
  // The returned y equals the one passed in, so the base takes up no height for its row, also for
  // negative y.
  for (const auto& r : rows) EXPECT_EQ(analysis.drawPointResult(nullptr, 10, r.y, 300, 20, values), r.y);
}

TEST(Analysis, TextsOfTheBase) {
  Analysis analysis(kVisibility);
  char text[64];
  analysis.resultsTitle(text, 130);
  EXPECT_STREQ(text, "Results >>");
  analysis.resultsTitle(text, 132);
  EXPECT_STREQ(text, "Results >>");
  const struct {
    float value;
    const char* text;
  } values[] = {{3.14159f, "3.14"}, {-999999.0f, "-999999.00"}, {0.0f, "0.00"}, {12.5f, "12.50"}};
  // Two decimals, rounded: 3.14159 gives 3.14. -999999 is exact in a float, so it prints without
  // drift.
  for (const auto& v : values) {
    analysis.formatValue(v.value, text);
    EXPECT_STREQ(text, v.text);
  }
}

TEST(Analysis, MultiCriteriaDefaults) {
  Analysis analysis(kSkyOpening);
  // Construction already leaves zeros, so the entries are first set to 1 to 10; the zeros found
  // later must come from the call.
  for (int i = 0; i < 10; i++) analysis.readWhat[i] = i + 1;
  int32_t* selection = analysis.promeSetReadWhat();
  EXPECT_EQ(selection, analysis.readWhat);
  for (int value : analysis.readWhat) EXPECT_EQ(value, 0);

  // Nonzero starting values again: the call itself has to clear both fn and the four parameters.
  int fn = 7;
  float params[4] = {1, 2, 3, 4};
  EXPECT_EQ(analysis.promeCriteriaParams(&fn, params), 0);
  EXPECT_EQ(fn, 0);
  for (float p : params) EXPECT_EQ(p, 0.0f);
}

TEST(Analysis, NoAnalysisForUnknownCodes) {
  // Having a named constant is not enough to get an analysis, so callers must handle null. The
  // casts give the braced list a single element type.
  for (int key : {0, static_cast<int>(kAccoustic), static_cast<int>(kWindRisk), 999}) EXPECT_EQ(analysisCreate(key), nullptr) << key;
}

// The counters are what the results file's count line and the GUI's stop
// test read: 32-bit signed globals.
static_assert(std::is_same<decltype(computed_points), int32_t>::value, "32-bit signed");
static_assert(std::is_same<decltype(points_to_compute), int32_t>::value, "32-bit signed");

}  // namespace
