// Labels of the program's 16-bit codes (projections, registry kinds, element
// kinds, analyses, modeler shapes, colour and contour styles), translated
// through the locale strings: a locale string whose key is a default label
// replaces that label.
#pragma once
#include <cstdint>

struct bqKeyLabel {
  uint16_t code;      // 0 ends the table
  const char* label;  // default label
  const char* local;  // localised label, null until first use
};

// The labels in table order, ended by a row with code 0.
extern bqKeyLabel cle_str_liste[];

// The label of a code (compared as a 16-bit value); "?" for a code not in the
// table.
const char* Key2Str(int code);
