// The combo box and the date input in the daz look: the input choice (a text
// input with a drop-down list) and the date field. They copy the toolkit's
// style globals when built, like the rest of the widget set.
#pragma once

#include "toolkit/daz_combo.h"
#include "toolkit/daz_date.h"

class dazInputChoice : public Flu_Combo_List {
 public:
  dazInputChoice(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;

  // The number (from 1) of the last list line equal to the text; 0 when none,
  // for null or for an empty list.
  int text_line(const char* text);
  // false: a read-only input without box; true: an editable input in the down
  // variant of the combo's box.
  void editable(bool on);

  int hover;
  Fl_Color rememberedColor;
};

class dazDateField : public Fl_Date_Input {
 public:
  dazDateField(int x, int y, int w, int h, const char* label = 0);
};
