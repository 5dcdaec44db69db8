// What a number may be: the ranges the dialogs check typed values against,
// and the readers the values they take from files.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdlib>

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

// The text as one finite number (blanks around it allowed): false when it is
// empty, holds anything else, or is out of float's range, the program
// keeping its values in floats.
inline bool bq_value_of_text(const char* text, double* value) {
  if (!text) return false;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text) return false;
  while (*end == ' ' || *end == '\t') end++;
  if (*end != 0 || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  if (value) *value = v;
  return true;
}
