#include <gtest/gtest.h>

#include <string>

#include "core/key_labels.h"
#include "core/locale.h"
#include "tests/support/test_env.h"

namespace {

struct Row {
  int code;
  const char* label;
};

const Row kRows[] = {
    {100, "Parallel"}, {101, "Perspective"}, {102, "Isoaire"}, {103, "Stereographic"},
    {104, "Equidistant"}, {105, "Orthogonal"}, {106, "Solar paths"}, {130, "Points"},
    {131, "Polyline"}, {132, "Zone"}, {133, "MultiElement"}, {161, "Tree(s)"},
    {162, "Extruded surface"}, {160, "Gabarit"}, {140, "Sky opening"}, {141, "View lengths"},
    {142, "Visibility"}, {143, "Solar access"}, {144, "Comfort"}, {146, "Wind Risk"},
    {145, "Accoustic"}, {120, "Scene"}, {121, "Analysis Element"}, {122, "Analysis"},
    {123, "View"}, {126, "Surface properties"}, {180, "Gradient"}, {181, "Levels"},
    {182, "Ratios gradient"}, {183, "Ratios levels"}, {184, "Frame"}, {185, "Fill"},
    {186, "Fill + Frame"},
};

class KeyLabels : public testing::Test {
 protected:
  void SetUp() override { localCleanStrings(); }
  void TearDown() override { localCleanStrings(); }
};

TEST_F(KeyLabels, TheTableInOrderEndedByCodeZero) {
  const int rows = sizeof(kRows) / sizeof(kRows[0]);
  for (int i = 0; i < rows; ++i) {
    SCOPED_TRACE(kRows[i].label);
    EXPECT_EQ(cle_str_liste[i].code, kRows[i].code);
    EXPECT_STREQ(cle_str_liste[i].label, kRows[i].label);
  }
  EXPECT_EQ(cle_str_liste[rows].code, 0);
}

TEST_F(KeyLabels, EveryCodeGivesItsDefaultLabelWithoutLocale) {
  for (const auto& r : kRows) EXPECT_STREQ(Key2Str(r.code), r.label) << r.code;
}

TEST_F(KeyLabels, CodesOutsideTheTable) {
  struct Case {
    int code;
    const char* label;
  } cases[] = {
      {999, "?"}, {0, "?"}, {107, "?"}, {124, "?"}, {125, "?"}, {-1, "?"},
      {65536 + 101, "Perspective"},  // compared as 16-bit codes
      {65536 * 3 + 186, "Fill + Frame"},
  };
  for (const auto& c : cases) EXPECT_STREQ(Key2Str(c.code), c.label) << c.code;
}

// A locale string keyed by a default label translates it; the labels follow the
// loaded strings and never point into freed ones.
TEST_F(KeyLabels, LocaleStringsKeyedByALabelTranslateIt) {
  bq_test::TempDir dir;
  std::string path = dir.file("ls.txt");
  bq_test::writeFile(path, "<BQ-locale-strings>\n<Perspective>|Vue perspective|\n<Fill + Frame>|Fond et cadre|\n");
  ASSERT_EQ(localLoadStrings(path.c_str()), 2);
  EXPECT_STREQ(Key2Str(101), "Vue perspective");
  EXPECT_STREQ(Key2Str(186), "Fond et cadre");
  EXPECT_STREQ(Key2Str(100), "Parallel");
  const char* first = Key2Str(101);
  EXPECT_EQ(Key2Str(101), first);  // looked up once, then reused

  localCleanStrings();
  EXPECT_STREQ(Key2Str(101), "Perspective");

  bq_test::writeFile(path, "<BQ-locale-strings>\n<Perspective>|Perspektive|\n");
  ASSERT_EQ(localLoadStrings(path.c_str()), 1);
  EXPECT_STREQ(Key2Str(101), "Perspektive");
  EXPECT_STREQ(Key2Str(186), "Fill + Frame");
}

}  // namespace
