// What a number may be: the ranges the dialogs check typed values against,
// and the readers the values they take from files.
#pragma once

#include <cmath>

// A number from `minimum` to `maximum` (above the minimum only, when
// `aboveMinimum`), a whole one when `whole`.
struct bq_value_range {
  double minimum;
  double maximum;
  bool aboveMinimum;
  bool whole;
};

// Whether the number lies within the range (never a NaN).
inline bool bq_value_in_range(double v, const bq_value_range& r) {
  if (r.aboveMinimum ? !(v > r.minimum) : !(v >= r.minimum)) return false;
  if (!(v <= r.maximum)) return false;
  return !r.whole || v == std::floor(v);
}
