// What a range takes: its bounds unless open, whole numbers only when asked,
// never a NaN.
#include "core/value_range.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ValueRange, RangesTakeTheirBoundsUnlessOpenAndWholeNumbersOnlyWhenAsked) {
  const bq_value_range closed = {0, 100, false, false};
  const bq_value_range above = {0, 65536, true, false};
  const bq_value_range whole = {2, 60, false, true};
  struct Case {
    const bq_value_range* range;
    double value;
    bool in;
  } cases[] = {
      {&closed, 0, true},      {&closed, 100, true},   {&closed, -0.001, false}, {&closed, 100.5, false},
      {&above, 0, false},      {&above, 1e-30, true},  {&above, 65536, true},    {&above, 65537, false},
      {&whole, 2, true},       {&whole, 60, true},     {&whole, 2.5, false},     {&whole, 1, false},
      {&whole, 61, false},     {&whole, -5, false},    {&closed, std::nan(""), false},
      {&whole, std::nan(""), false},
  };
  for (const Case& c : cases) EXPECT_EQ(bq_value_in_range(c.value, *c.range), c.in) << c.value;
}

}  // namespace
