// Numbers read whole from the dialogs' fields: what counts as one finite
// number, and the field's name as the window shows it.
#include "gui/field_check.h"

#include <gtest/gtest.h>

#include <FL/Fl_Input.H>

#include <string>

namespace {

TEST(FieldCheck, OnlyAWholeFiniteNumberIsANumber) {
  struct Case {
    const char* text;
    bool number;
    double value;
  } cases[] = {
      {"12", true, 12},
      {"-0.25", true, -0.25},
      {" 3e2 ", true, 300},
      {"1e38", true, 1e38},
      {"", false, 0},
      {"  ", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"1e", false, 0},
      {"2x", false, 0},
      {"1 2", false, 0},
      // Beyond a float: it would be taken as infinite.
      {"1e39", false, 0},
      {"-1e300", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
  };
  Fl_Input field(0, 0, 100, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    field.value(c.text);
    double v = -7;
    EXPECT_EQ(bq_field_number(&field, &v), c.number);
    EXPECT_EQ(v, c.number ? c.value : -7) << "the value is written only for a number";
  }
}

TEST(FieldCheck, TheNameIsTheLabelWithoutItsBlanksAndColon) {
  struct Case {
    const char* label;
    const char* name;
  } cases[] = {
      {"Scale factor :", "Scale factor"}, {"  Step :", "Step"},   {"H1:", "H1"},
      {"Dx", "Dx"},                       {"\n\nPoints :", "Points"}, {nullptr, ""},
      {"Rotation around Z [-180,180 deg] :", "Rotation around Z [-180,180 deg]"},
  };
  for (const Case& c : cases) EXPECT_EQ(bq_field_name(c.label), c.name) << (c.label ? c.label : "null");
}

}  // namespace
