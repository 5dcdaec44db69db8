/*
 * Reads a number from a text field, checks it against a range and handles the refusal.
 * bq_field_take builds on the silent bq_field_holds, adding the warning and the red marking, which
 * a later accepted value clears.
 */
#include "gui/field_check.h"

#include <FL/Fl_Input_.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <string>

#include "core/bq.h"
#include "core/locale.h"
#include "toolkit/daz_widgets.h"

bool bq_field_number(Fl_Input_* field, double* value) { return field && bq_value_of_text(field->value(), value); }

bool bq_field_holds(Fl_Input_* field, const bq_field_range& range, double* value) {
  double v = 0;
  // The caller's value is left untouched on failure, so a default set beforehand survives.
  if (!bq_field_number(field, &v) || !bq_value_in_range(v, range)) return false;
  if (value) *value = v;
  return true;
}

std::string bq_field_name(const char* label) {
  std::string name = label ? label : "";
  size_t start = name.find_first_not_of(" \n\t");
  // A label of blanks only finds no start and is erased whole, giving an empty name.
  name.erase(0, start == std::string::npos ? name.size() : start);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  return name;
}

void bq_field_mark_refused(Fl_Input_* field) {
  if (!field) return;
  field->textcolor(FL_RED);
  field->redraw();
  // The message window may have come over the dialog: it comes forward again
  // with the field ready for another value.
  if (Fl_Window* w = field->window()) w->show();
  // Focus is taken after the window is shown, since showing it may move the focus.
  field->take_focus();
  // The cursor goes to the end and the mark to 0, which selects the whole text: typing replaces
  // it.
  field->position(field->size(), 0);
}

void bq_field_mark_accepted(Fl_Input_* field) {
  if (!field) return;
  dazField* f = dynamic_cast<dazField*>(field);
  const Fl_Color normal = f ? f->normalTextColor : FL_FOREGROUND_COLOR;
  // A field already in its normal colour is not redrawn.
  if (field->textcolor() == normal) return;
  field->textcolor(normal);
  field->redraw();
}

bool bq_field_take(Fl_Input_* field, const bq_field_range& range, double* value, const char* label) {
  if (!field) return false;
  double v = 0;
  if (bq_field_holds(field, range, &v)) {
    bq_field_mark_accepted(field);
    if (value) *value = v;
    return true;
  }
  const std::string name = bq_field_name(label ? label : field->label());
  const std::string typed = field->value() ? field->value() : "";
  // A whole-number range takes precedence: with both flags set, the message is the one for whole
  // numbers.
  const char* key = range.whole ? "lsk_field_range_3" : range.aboveMinimum ? "lsk_field_range_2" : "lsk_field_range_1";
  // The three texts receive the same four arguments in this order, so their conversions must match
  // them.
  if (Bq) Bq->warning(getLS(key, true), name.c_str(), range.minimum, range.maximum, typed.c_str());
  bq_field_mark_refused(field);
  return false;
}

bool bq_field_take(Fl_Input_* field, const bq_field_range& range, float* value, const char* label) {
  double v = 0;
  if (!bq_field_take(field, range, &v, label)) return false;
  // Narrowed only after the check in double, and not written at all on a refusal.
  if (value) *value = static_cast<float>(v);
  return true;
}
