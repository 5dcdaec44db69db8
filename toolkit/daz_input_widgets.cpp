/*
 * Builds the combo box and the date field by copying the style globals once, so a later change to
 * those globals does not reach existing widgets. The combo also swaps its background colour as the
 * mouse enters and leaves.
 */
#include "toolkit/daz_input_widgets.h"

#include <cstring>

#include "toolkit/daz_widgets.h"

dazInputChoice::dazInputChoice(int x, int y, int w, int h, const char* label)
    : Flu_Combo_List(x, y, w, h, label), hover(1) {
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
  input.textfont(daz_text_font);
  input.textsize(daz_text_size);
  input.textcolor(daz_text_color);
  list.textfont(daz_text_font);
  list.textsize(daz_text_size);
  list.textcolor(daz_text_color);
  list.selection_color(daz_on_color);
  color(daz_off_color, daz_on_color);
  clear_visible_focus();
  // Leaving the widget puts this colour back, so code that changes the background later must
  // update it too.
  rememberedColor = color();
}

int dazInputChoice::handle(int event) {
  const int result = Flu_Combo_List::handle(event);
  // The base class has already seen the event; returning 1 here overrides its answer, since FLTK
  // tracks a widget for hovering only when it accepts FL_ENTER.
  if (hover && daz_widget_hoverable(this) && (event == FL_ENTER || event == FL_LEAVE)) {
    color(event == FL_ENTER ? selection_color() : rememberedColor);
    redraw();
    return 1;
  }
  return result;
}

int dazInputChoice::text_line(const char* text) {
  if (!text) return 0;
  int found = 0;
  for (int i = 1; i <= list.size(); i++) {
    const char* line = list.text(i);
    // The scan goes on after a match: for lines "a", "b", "a" the text "a" gives 3.
    if (line && std::strcmp(line, text) == 0) found = i;
  }
  return found;
}

void dazInputChoice::editable(bool on) {
  if (!on) {
    input.readonly(1);
    input.box(FL_NO_BOX);
  } else {
    input.readonly(0);
    // The first two box types (none and flat) have no down variant.
    input.box(box() > FL_FLAT_BOX ? fl_down(box()) : box());
  }
  redraw();
}

dazDateField::dazDateField(int x, int y, int w, int h, const char* label) : Fl_Date_Input(x, y, w, h, label) {
  type(DAZ_DATE_FIELD_TYPE);
  input->color(daz_off_color);
  input->textfont(daz_text_font);
  input->textsize(daz_text_size);
  input->textcolor(daz_text_color);
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
}
