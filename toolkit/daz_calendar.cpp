/*
 * Shows one month as a grid of 42 buttons and lets the user change the date by button or key. The
 * date itself sits in the FDate base as Year, Month and Day. Stepping changes those fields and
 * update then derives caption, labels, visibility and colours from them, while a press on a day
 * recolours the grid directly. A pick by mouse or Enter sends the day through the widget's
 * callback, a stepping button sends 0, and the arrow and page keys send nothing.
 */
#include "toolkit/daz_calendar.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>

#include "toolkit/daz_widgets.h"

namespace {

// Day numbers as labels, so that the buttons need no label copies.
const char* const kDayLabels[32] = {"",   "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
                                    "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};
const char* const kWeekdays[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

const Fl_Color kDayColor = 52;
const Fl_Color kPickColor = 88;  // red

// Which stepping button called: kept as the buttons' user data.
enum { kPrevYear = 1, kPrevMonth, kNextMonth, kNextYear };

}  // namespace

// ---------------------------------------------------------------------------
// Fl_Calendar_Base

Fl_Calendar_Base::Fl_Calendar_Base(int x, int y, int w, int h, const char* label)
    : Fl_Group(x, y, w, h, label), FDate(), withYear(false), selectedDay(0) {
  const int cw = w / 7;
  const int ch = h / 6;
  // Cell i sits in column i % 7 and row i / 7, so cell 9 is the third column of the second row.
  // Widgets built before end() become children of the group.
  for (int i = 0; i < 42; i++) {
    Fl_Button* b = new Fl_Button(x + cw * (i % 7), y + ch * (i / 7), cw, ch);
    b->labelsize(10);
    b->box(FL_FLAT_BOX);
    b->clear_visible_focus();
    b->callback(fl_calendar_button_cb, this);
    dayButtons[i] = b;
  }
  withYear = true;
  end();
}

void Fl_Calendar_Base::csize(int x, int y, int w, int h) {
  // The pixels left over by w / 7 widen the outer columns. With w 200, cw is 28 and the remaining
  // 4 give l = r = 2: column 0 starts at x + 1 and is 28 wide, column 1 starts at x + 31 and is 26
  // wide, and column 6 is 28 wide again.
  const int cw = w / 7;
  const int l = (w % 7) / 2;
  const int r = (w % 7) - l;
  for (int i = 0; i < 42; i++) {
    const int k = i % 7;
    const int row = i / 7;
    int bx = x + 1 + k * cw + (k >= 1 ? l : 0);
    int bw = cw - 2 + (k == 0 ? l : 0) + (k == 6 ? r : 0);
    dayButtons[i]->resize(bx, y + row * (h / 6), bw, h / 6 - 2);
  }
}

void Fl_Calendar_Base::update() {
  // The grid cell of day 1. If it is 3, cells 0 to 2 are hidden, cell 3 shows 1 and a 31-day month
  // ends in cell 33. Even a value of 6 ends in cell 36, within the 42.
  const int first = day_of_week(Year, Month, 1);
  const int n = days_in_month(Month, leap_year(Year));
  for (int i = 0; i < 42; i++) {
    const int d = i - first + 1;
    Fl_Button* b = dayButtons[i];
    if (d < 1 || d > n) {
      b->hide();
      continue;
    }
    b->label(kDayLabels[d]);
    b->box(FL_FLAT_BOX);
    b->color(d == Day ? selection_color() : kDayColor);
    b->show();
  }
}

Fl_Button* Fl_Calendar_Base::day_button(int d) {
  const int n = days_in_month(Month, leap_year(Year));
  if (d < 1 || d > n) return 0;
  const int first = day_of_week(Year, Month, 1);
  // The inverse of the mapping in update: with first 3, day 10 is button 12.
  return dayButtons[first + d - 1];
}

const char* Fl_Calendar_Base::to_string(int format) const {
  if (withYear) return FDate::to_string(format);
  // Shared by all calendars and overwritten by the next call, so a caller must copy a result it
  // wants to keep. The format plays no part without a year.
  static char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d", Day, Month);
  return buffer;
}

// Walks the month's buttons to paint each in the plain colour, which removes the former pick, and
// finds the day of the pressed one on the way.
void fl_calendar_button_cb(Fl_Widget* button, void* data) {
  Fl_Calendar_Base* cal = static_cast<Fl_Calendar_Base*>(data);
  const int n = Fl_Calendar_Base::days_in_month(cal->Month, Fl_Calendar_Base::leap_year(cal->Year));
  int picked = 0;
  for (int d = 1; d <= n; d++) {
    Fl_Button* b = cal->day_button(d);
    if (!b) continue;
    b->color(kDayColor);
    if (b == button) picked = d;
  }
  if (picked) {
    cal->selectedDay = picked;
    cal->Day = picked;
    button->color(button->selection_color());
  }
  cal->redraw();
  // Runs last, so that the callback reads the new Day from the calendar.
  cal->do_callback(cal, static_cast<long>(picked));
}

// ---------------------------------------------------------------------------
// Fl_Calendar

Fl_Calendar::Fl_Calendar(int x, int y, int w, int h, const char* label)
    : Fl_Calendar_Base(x, y, w, h, label) {
  // The base constructor closed the group. It is opened again so that the header widgets become
  // children, which step_cb relies on when it takes parent() as the calendar.
  begin();
  captionText[0] = 0;
  const int h1 = h / 8;
  const int cw = w / 7;
  const int l = (w % 7) / 2;
  const int r = (w % 7) - l;
  // One of seven equal rows under the header: the weekday names and six weeks. With h 160, h1 and
  // t are both 20 and the grid gets the last 120 pixels.
  const int t = (h - h1) / 7;
  for (int i = 0; i < 7; i++) {
    const int bx = x + i * cw + (i == 0 ? 1 : l);
    const int bw = cw + (i == 0 ? l : (i == 6 ? r : 0));
    Fl_Box* b = new Fl_Box(bx, y + h1, bw, t - 2, kWeekdays[i]);
    b->box(FL_FLAT_BOX);
    b->color(fl_rgb_color(0x32, 0x46, 0x96));
    b->labelcolor(FL_WHITE);
    b->labelsize(10);
    weekdays[i] = b;
  }
  // The stepping buttons get the calendar's own colours; the toolkit's colours
  // are given back afterwards so that widgets built later keep the
  // application's look.
  const int savedOff = daz_off_color;
  const int savedOn = daz_on_color;
  daz_off_color = 50;
  daz_on_color = 52;
  // The stepping buttons are placed from the right edge. The leftmost begins at x + l + 3 * cw,
  // just where the caption ends: x + 86 for w 200.
  const int bx = x + w - r;
  const int by = y + 2;
  const int bh = h1 - 3;
  prevYear = new dazRepeatButton(bx - 4 * cw, by, cw - 2, bh, "@4>>");
  prevMonth = new dazRepeatButton(bx - 3 * cw, by, cw - 2, bh, "@4>");
  nextMonth = new dazRepeatButton(bx - 2 * cw, by, cw - 2, bh, "@>");
  nextYear = new dazRepeatButton(bx - cw, by, r + cw - 2, bh, "@>>");
  daz_off_color = savedOff;
  daz_on_color = savedOn;
  const long codes[4] = {kPrevYear, kPrevMonth, kNextMonth, kNextYear};
  Fl_Button* steps[4] = {prevYear, prevMonth, nextMonth, nextYear};
  for (int i = 0; i < 4; i++) {
    steps[i]->labelcolor(136);
    steps[i]->labelsize(10);
    steps[i]->callback(step_cb, reinterpret_cast<void*>(codes[i]));
  }
  caption = new Fl_Box(x + 2, y + 1, l + 3 * cw - 2, h1 - 2);
  caption->box(FL_FLAT_BOX);
  caption->labelfont(1);
  caption->labelsize(11);
  caption->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

  // update paints the chosen day with the calendar's selection colour, the day callback with the
  // button's own, so both get the same value.
  selection_color(kPickColor);
  for (int i = 0; i < 42; i++) {
    Fl_Button* b = dayButtons[i];
    if (b->color() == b->selection_color()) b->color(kPickColor);
    b->selection_color(kPickColor);
  }
  if (!withYear) {
    prevYear->hide();
    nextYear->hide();
  }
  end();
  // The qualified name matters: Fl_Calendar::csize would lay the header out again in its own
  // proportions.
  Fl_Calendar_Base::csize(x, y + h1 + t, w, h - h1 - t);
  update();
}

// Places only the header row and the weekday names; the caller has to lay out the day grid below
// them itself.
void Fl_Calendar::layout(int x, int y, int w, int h, int header_h, int weekday_h) {
  const int cw = w / 7;
  const int l = (w % 7) / 2;
  const int r = (w % 7) - l;
  for (int i = 0; i < 7; i++) {
    const int bx = x + i * cw + (i == 0 ? 1 : l);
    const int bw = cw + (i == 0 ? l : (i == 6 ? r : 0));
    weekdays[i]->resize(bx, y + header_h, bw, weekday_h);
  }
  const int bx = x + w - r;
  prevYear->resize(bx - 4 * cw, y + 2, cw - 2, header_h);
  prevMonth->resize(bx - 3 * cw, y + 2, cw - 2, header_h);
  nextMonth->resize(bx - 2 * cw, y + 2, cw - 2, header_h);
  nextYear->resize(bx - cw, y + 2, r + cw - 2, header_h);
  caption->resize(x + 2, y + 1, l + 3 * cw - 2, header_h);
}

// Divides the rectangle differently from the constructor: h / 8 for the header, h / 8 for the
// weekdays and the lower three quarters for the grid. The header goes by tenths of the width, so
// at w 200 the year buttons take the outer 20 pixels on each side, the month buttons the next 20
// and the caption the 120 between.
void Fl_Calendar::csize(int x, int y, int w, int h) {
  const int cw = w / 7;
  const int l = (w % 7) / 2;
  const int r = (w % 7) - l;
  for (int i = 0; i < 7; i++) {
    const int bx = x + i * cw + (i == 0 ? 1 : l);
    const int bw = cw + (i == 0 ? l : (i == 6 ? r : 0));
    weekdays[i]->resize(bx, y + h / 8, bw, h / 8);
  }
  prevMonth->resize(x + w / 10, y, w / 10, h / 8);
  nextMonth->resize(x + 8 * w / 10, y, w / 10, h / 8);
  prevYear->resize(x, y, w / 10, h / 8);
  nextYear->resize(x + 9 * w / 10, y, w / 10, h / 8);
  caption->resize(x + 2 * w / 10, y, 6 * w / 10, h / 8);
  Fl_Calendar_Base::csize(x, y + h / 4, w, 6 * h / 8);
}

void Fl_Calendar::update() {
  // In both branches (Month + 11) % 12 turns month 1 into index 0 and month 12 into index 11.
  if (withYear)
    std::snprintf(captionText, sizeof captionText, "%.3s %d", month_name[(Month + 11) % 12], Year);
  else
    std::snprintf(captionText, sizeof captionText, "%s", month_name[(Month + 11) % 12]);
  // label keeps the pointer and makes no copy, hence the text lives in a member and not in a local
  // buffer.
  caption->label(captionText);
  Fl_Calendar_Base::update();
  redraw();
}

// Only the buttons change. withYear, which decides whether the caption has a year and whether the
// months wrap, is left alone.
void Fl_Calendar::show_year_buttons(bool on) {
  if (on) {
    prevYear->show();
    nextYear->show();
  } else {
    prevYear->hide();
    nextYear->hide();
  }
  update();
}

void Fl_Calendar::next_year() {
  FDate::next_year();
  update();
}

void Fl_Calendar::previous_year() {
  FDate::previous_year();
  update();
}

// Drawing is left to the callers because handle still has to set Day after the step.
void Fl_Calendar::stepMonth(int direction) {
  // The application's dates have no year: its calendar stays within one
  // year and goes round it, so that the year shown (and its February) never
  // changes behind the user's back.
  if (!withYear && direction > 0 && Month == 12) {
    Month = 1;
  } else if (!withYear && direction < 0 && Month == 1) {
    Month = 12;
  } else {
    if (direction > 0)
      FDate::next_month();
    else
      FDate::previous_month();
    // The day check below is reached only by the two wrapped cases.
    return;
  }
  while (Day > 0 && !valid(Year, Month, Day)) Day--;
}

void Fl_Calendar::next_month() {
  stepMonth(1);
  update();
}

void Fl_Calendar::previous_month() {
  stepMonth(-1);
  update();
}

void Fl_Calendar::step_cb(Fl_Widget* w, void* data) {
  // The user data holds the stepping code, so the calendar is found as the button's parent.
  Fl_Calendar* cal = static_cast<Fl_Calendar*>(w->parent());
  switch (reinterpret_cast<long>(data)) {
    case kPrevYear:
      cal->previous_year();
      break;
    case kNextYear:
      cal->next_year();
      break;
    case kPrevMonth:
      cal->previous_month();
      break;
    case kNextMonth:
      cal->next_month();
      break;
    default:
      return;
  }
  cal->do_callback(cal, 0L);
}

int Fl_Calendar::handle(int event) {
  // Answering 1 to a focus event is how a widget tells FLTK that it takes the keyboard.
  if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
  if (event != FL_KEYBOARD) return Fl_Calendar_Base::handle(event);
  int step = 0;
  switch (Fl::event_key()) {
    case FL_Right:
      step = 1;
      break;
    case FL_Left:
      step = -1;
      break;
    case FL_Down:
      step = 7;
      break;
    case FL_Up:
      step = -7;
      break;
    case FL_Page_Up:
      previous_month();
      return 1;
    case FL_Page_Down:
      next_month();
      return 1;
    case FL_Enter:
    case FL_KP_Enter:
      step = 0;
      break;
    default:
      return Fl_Calendar_Base::handle(event);
  }
  const int d = Day + step;
  if (valid(Year, Month, d)) {
    Day = d;
  } else if (step < 0) {
    // Steps first, so that the length used next is the earlier month's. On day 3, Up gives d = -4,
    // and with 31 days in the month before the result is 27.
    stepMonth(-1);
    Day = days_in_month(Month, leap_year(Year)) + d;
  } else {
    // Read before the step, while Month is still the month being left: day 28 of 30 and Down give
    // d = 35, then day 5.
    const int length = days_in_month(Month, leap_year(Year));
    stepMonth(1);
    Day = d - length;
  }
  if (!valid(Year, Month, Day)) today();
  update();
  // The arrows only move the highlighted day; Enter makes it the selected one and reports it.
  if (step == 0) {
    selectedDay = Day;
    do_callback(this, static_cast<long>(Day));
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Fl_Agenda_Calendar

Fl_Agenda_Calendar::Fl_Agenda_Calendar(int x, int y, int w, int h, const char* label, int header_height)
    : Fl_Calendar(x, y, w, h, label) {
  // The base constructor has already laid everything out with a header of h / 8, so the placing is
  // repeated with the height asked for. With h 160 and header_height 30, t is 18 and the grid
  // takes the 112 pixels from y + 48.
  const int h1 = header_height < 0 ? h / 8 : header_height;
  const int t = (h - h1) / 7;
  layout(x, y, w, h, h1, t);
  prevYear->label("Y-");
  prevMonth->label("M-");
  nextMonth->label("M+");
  nextYear->label("Y+");
  Fl_Calendar_Base::csize(x, y + h1 + t, w, h - h1 - t);
  update();
}
