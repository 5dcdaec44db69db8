// Numbers typed into the dialogs' fields, read whole and checked against
// what the field takes. The toolkit's number fields read what they can of
// the text and clamp it to their bounds without a word: a typed 500 in a
// 0 to 100 field becomes 100, "1e39" becomes infinity. A dialog that applies
// values reads them here instead, and a value it cannot take is refused
// with a message that names the field as the window shows it and says what
// it takes; the typed text stays in the field, to be corrected.
#pragma once

#include <string>

#include "core/value_range.h"

class Fl_Input_;

// What a field takes: a number from `minimum` to `maximum` (above the
// minimum only, when `aboveMinimum`), a whole one when `whole`.
using bq_field_range = bq_value_range;

// The field's whole text as one finite number (blanks around it allowed);
// false when the text is empty, holds anything else, or is out of float's
// range.
bool bq_field_number(Fl_Input_* field, double* value);

// Whether the field's text is one number within the range (then in *value),
// as bq_field_take reads it, but without a word to the user.
bool bq_field_holds(Fl_Input_* field, const bq_field_range& range, double* value = nullptr);

// The field's label as the window shows it, without its leading blanks and
// its closing colon ("  Step :" gives "Step").
std::string bq_field_name(const char* label);

// Shows the refused text in red and puts the field's cursor at its end, with
// the keyboard focus, for the user to correct it.
void bq_field_mark_refused(Fl_Input_* field);
// Shows the field's text in its normal colour again.
void bq_field_mark_accepted(Fl_Input_* field);

// Reads the field: with a number within the range, true and the number in
// *value (the field's text back in its normal colour). Otherwise a warning
// naming the field (`label`, or the field's own label when null) and its
// range, the field marked as refused, and false.
bool bq_field_take(Fl_Input_* field, const bq_field_range& range, double* value, const char* label = nullptr);
bool bq_field_take(Fl_Input_* field, const bq_field_range& range, float* value, const char* label = nullptr);
