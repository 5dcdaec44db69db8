// Workspace records: the values a scene may take from one, and an element's
// text block turned into the record a workspace writes, written back as it
// was read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "analyses/element.h"
#include "analyses/workspace_record.h"
#include "tests/support/test_env.h"

namespace {

// The ranges of the scene properties window, ends included (units per
// metre above 0); numbers only, integers where the scene holds integers;
// anything else is refused, never cast.
TEST(WorkspaceRecord, SceneValuesOutsideTheirRangeOrNotNumbersAreRefused) {
  struct Case {
    const char* name;
    const char* text;
    bool refused;
  };
  const Case cases[] = {
      {"latitude", "-90", false},          {"latitude", "90", false},           {"latitude", "90.0001", true},
      {"latitude", "-90.5", true},         {"latitude", "1e999", true},         {"latitude", "nan", true},
      {"latitude", " 45.5 ", false},       {"latitude", "45.5abc", true},       {"latitude", "abc", true},
      {"longitude", "-180", false},        {"longitude", "180.25", true},       {"longitude", "inf", true},
      {"altitude", "-1000", false},        {"altitude", "10000", false},        {"altitude", "-inf", true},
      {"altitude", "10000.5", true},       {"hindranceSunrise", "0", false},    {"hindranceSunrise", "-1", true},
      {"hindranceSunset", "90", false},    {"hindranceSunset", "91", true},     {"unitsPerMeter", "0", true},
      {"unitsPerMeter", "-1", true},       {"unitsPerMeter", "1e-6", false},    {"unitsPerMeter", "1e9", false},
      {"unitsPerMeter", "2e9", true},      {"unitsPerMeter", "abc", true},      {"gmtOffset", "-12", false},
      {"gmtOffset", "12", false},          {"gmtOffset", "13", true},           {"gmtOffset", "1.5", true},
      {"gmtOffset", "99999999999", true},  {"gmtOffset", "-99999999999999999999", true},
      {"dlsFrom", "0", false},             {"dlsFrom", "365", false},           {"dlsFrom", "366", true},
      {"dlsTo", "-1", true},               {"dlsTo", "0x10", false},            {"dlsTo", "0x200", true},
      {"gmtOffset", "", false},            {"file", "anything", false},         {"colour", "nan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    EXPECT_EQ(workspaceSceneValueRefused(c.name, c.text), c.refused);
  }
  EXPECT_FALSE(workspaceSceneValueRefused(nullptr, "1"));
  EXPECT_FALSE(workspaceSceneValueRefused("latitude", nullptr));
}

// An element's text block becomes the record a workspace writes for it (a
// group's parts unnamed; the group "multi" when it has no name), written
// back attribute by attribute; a damaged block gives no record.
TEST(WorkspaceRecord, TextBlocksBecomeTheRecordsAWorkspaceWrites) {
  bq_test::TempDir temp;
  struct Case {
    const char* name;
    std::string block;
    const char* named;
    std::string written;  // "" when the block is refused
  };
  const std::string zone =
      "<element name=\"F\" type=\"zone\" step=\"0.500000\" topz=\"0\" orientation=\"0.000000 0.000000 "
      "1.000000\" color=\"1.000000 0.000000 0.000000\" points=\"0.000000 0.000000 0.000000&#10;5.000000 "
      "0.000000 0.000000&#10;10.000000 0.000000 0.000000\"/>";
  const std::string point =
      "<element type=\"points\" step=\"2.000000\" topz=\"0\" orientation=\"0.000000 0.000000 1.000000\" "
      "color=\"0.000000 0.000000 1.000000\" points=\"1.000000 2.000000 3.000000\"/>";
  const Case cases[] = {
      {"a flat zone", "132 3 0.5 0 0 1 1 0 0\n0 0 0\n5 0 0\n10 0 0\n", "F", "\n" + zone},
      {"a group of a point and a group", "133 2\n130 1 2 0 0 1 0 0 1\n1 2 3\n133 1\n130 1 2 0 0 1 0 0 1\n1 2 3\n",
       "G",
       "\n<multi_element name=\"G\">\n" + point + "\n<multi_element name=\"multi\">\n" + point +
           "\n</multi_element>\n</multi_element>"},
      {"an unknown kind", "140 1 1 0 0 1 0 0 1\n1 2 3\n", "X", ""},
      {"a block cut short", "131 2 1 0 0 1 0 0 1\n0 0 0\n", "L", ""},
      {"a group of no parts", "133 0\n", "G", ""},
  };
  const std::string in = temp.file("block"), out = temp.file("written");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bq_test::writeFile(in, c.block));
    FILE* file = fopen(in.c_str(), "r");
    ASSERT_NE(file, nullptr);
    WorkspaceRecord record;
    const bool read = workspaceReadTextRecord(file, c.named, &record);
    fclose(file);
    EXPECT_EQ(read, !c.written.empty());
    if (!read) continue;
    file = fopen(out.c_str(), "w");
    ASSERT_NE(file, nullptr);
    workspaceWriteRecord(file, record);
    fclose(file);
    EXPECT_EQ(bq_test::readFile(out), c.written);
  }
}

}  // namespace
