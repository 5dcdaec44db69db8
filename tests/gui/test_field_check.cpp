// Numbers read whole from the dialogs' fields: what counts as one finite
// number, what a range takes, and the field's name as the window shows it.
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

TEST(FieldCheck, RangesTakeTheirBoundsUnlessOpenAndWholeNumbersOnlyWhenAsked) {
  const bq_field_range closed = {0, 100, false, false};
  const bq_field_range above = {0, 65536, true, false};
  const bq_field_range whole = {2, 60, false, true};
  struct Case {
    const bq_field_range* range;
    double value;
    bool in;
  } cases[] = {
      {&closed, 0, true},      {&closed, 100, true},   {&closed, -0.001, false}, {&closed, 100.5, false},
      {&above, 0, false},      {&above, 1e-30, true},  {&above, 65536, true},    {&above, 65537, false},
      {&whole, 2, true},       {&whole, 60, true},     {&whole, 2.5, false},     {&whole, 1, false},
      {&whole, 61, false},     {&whole, -5, false},
  };
  for (const Case& c : cases) EXPECT_EQ(bq_field_in_range(c.value, *c.range), c.in) << c.value;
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
