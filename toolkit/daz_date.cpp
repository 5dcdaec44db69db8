/*
 * Does calendar-date arithmetic and formatting, runs one shared popup calendar, and implements the
 * text field whose button opens it. fl_popcal builds the window on first use, shows it, then waits
 * in its own event loop. The calendar's callback writes the pick into the record seldate, while a
 * push outside sets popcal_cancelled; either one ends the loop. daz_pop_get_date and the field's
 * button both go through fl_popcal and copy what they need out of the record, because the next
 * popup reuses it.
 */
#include "toolkit/daz_date.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "toolkit/daz_calendar.h"

// ---------------------------------------------------------------------------
// FDate

const int FDate::days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days gone before each month, row 0 for common years and row 1 for leap years. Column 0 is a
// filler so that months 1 to 12 index directly: 1 March of a leap year is 60 + 1 = day 61.
const int FDate::julian_days[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
// The February spelling is the one the program has always shown.
const char* const FDate::month_name[12] = {"January", "Febuary", "March",     "April",
                                           "May",     "June",    "July",      "August",
                                           "September", "October", "November", "December"};

// 1 January 1970 is stored first because today() leaves the fields alone when the local time
// cannot be read.
FDate::FDate() : Year(1970), Month(1), Day(1), Format(0) { today(); }

FDate::FDate(int y, int m, int d) : Year(1970), Month(1), Day(1), Format(0) { set_date(y, m, d); }

// Unlike operator=, a copy takes the format too, so the results of copy() and of the postfix ++
// print like the original.
FDate::FDate(const FDate& o) : FBase(), Year(o.Year), Month(o.Month), Day(o.Day), Format(o.Format) {}

FDate& FDate::operator=(const FDate& o) {
  Year = o.Year;
  Month = o.Month;
  Day = o.Day;
  return *this;
}

void FDate::set_date(int y, int m, int d) {
  if (valid(y, m, d)) {
    Year = y;
    Month = m;
    Day = d;
  } else {
    today();
  }
}

void FDate::set_date(const FDate& o) {
  Year = o.Year;
  Month = o.Month;
  Day = o.Day;
  Format = o.Format;
}

void FDate::today() {
  const time_t now = time(0);
  struct tm local;
  if (!localtime_r(&now, &local)) return;
  // struct tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
  Year = local.tm_year + 1900;
  Month = local.tm_mon + 1;
  Day = local.tm_mday;
}

bool FDate::leap_year(int y) { return (y % 400 == 0) || (y % 4 == 0 && y % 100 != 0); }

// Years outside 1970 to 2035 are refused whatever the day. set_date then falls back to today, and
// a month step from December 2035 into 2036 runs the day down to 0.
bool FDate::valid(int y, int m, int d) {
  if (y < 1970 || y > 2035) return false;
  if (m < 1 || m > 12) return false;
  return d >= 1 && d <= days_in_month(m, leap_year(y));
}

int FDate::days_in_month(int m, bool leap) {
  if (m < 1 || m > 12) return -1;
  if (m == 2) return leap ? 29 : 28;
  return days[m];
}

// A month outside 1 to 12 gives d back unchanged, which keeps the index inside the table.
int FDate::day_of_year(int y, int m, int d) {
  if (m < 1 || m > 12) return d;
  return d + julian_days[leap_year(y) ? 1 : 0][m];
}

// Counts 365 days for each earlier year plus their leap days. For 1 January 1970, before is 1969:
// 718685 + 492 - 19 + 4 + 1 = 719163.
long FDate::day_of_epoch(int y, int m, int d) {
  const long before = y - 1;
  return before * 365 + before / 4 - before / 100 + before / 400 + day_of_year(y, m, d);
}

// Works without an offset because day 1 of the count was a Monday. 1 January 1970 gives 719163 % 7
// = 4, a Thursday.
int FDate::day_of_week(int y, int m, int d) { return static_cast<int>(day_of_epoch(y, m, d) % 7); }

// One is taken off the day number so that 1 January is exactly the year; 31 December 2023 gives
// 2023 + 364/365, still below 2024.
double FDate::julian_date() const {
  return Year + (day_of_year(Year, Month, Day) - 1) / (leap_year(Year) ? 366.0 : 365.0);
}

// Tests d against this object's month and year; the stored day plays no part.
bool FDate::end_of_month(int d) const { return d == days_in_month(Month, leap_year(Year)); }

FDate& FDate::operator++() {
  if (end_of_month(Day)) {
    Day = 1;
    if (Month == 12) {
      Month = 1;
      Year++;
    } else {
      Month++;
    }
  } else {
    Day++;
  }
  return *this;
}

FDate FDate::operator++(int) {
  FDate before(*this);
  ++*this;
  return before;
}

// Steps one day at a time, so the cost grows with n; zero or a negative n leaves the date as it
// is.
FDate& FDate::operator+=(int n) {
  for (int i = 0; i < n; i++) ++*this;
  return *this;
}

// 31 January 2023 first becomes day 31 of month 2, then the day drops through 30 and 29 to 28. The
// test Day > 0 ends the loop in months that valid() refuses altogether.
void FDate::next_month() {
  if (Month == 12) {
    Month = 1;
    Year++;
  } else {
    Month++;
  }
  while (Day > 0 && !valid(Year, Month, Day)) Day--;
}

void FDate::previous_month() {
  if (Month == 1) {
    Month = 12;
    Year--;
  } else {
    Month--;
  }
  while (Day > 0 && !valid(Year, Month, Day)) Day--;
}

// Two leap years are never adjacent, so 29 February cannot survive a step of one year. February is
// the one month whose length varies, so no other day needs adjusting.
void FDate::next_year() {
  if (Month == 2 && Day == 29) Day = 28;
  Year++;
}

void FDate::previous_year() {
  if (Month == 2 && Day == 29) Day = 28;
  Year--;
}

bool FDate::operator==(const FDate& o) const {
  return Year == o.Year && Month == o.Month && Day == o.Day;
}

bool FDate::operator!=(const FDate& o) const { return !(*this == o); }

bool FDate::operator<(const FDate& o) const {
  if (Year != o.Year) return Year < o.Year;
  if (Month != o.Month) return Month < o.Month;
  return Day < o.Day;
}

bool FDate::operator>(const FDate& o) const { return !(*this < o) && !(*this == o); }

const char* FDate::to_string(int format) const {
  static char buffer[32];
  // The setters take months unchecked, so one outside 1 to 12 prints as "?" and does not index
  // past the names.
  const char* name = (Month >= 1 && Month <= 12) ? month_name[Month - 1] : "?";
  switch (format) {
    case 1:
      std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", Month, Day, Year);
      break;
    case 2:
      std::snprintf(buffer, sizeof buffer, "%s %2d, %4d", name, Day, Year);
      break;
    case 3:
      std::snprintf(buffer, sizeof buffer, "%.3s %2d, %4d", name, Day, Year);
      break;
    case 4:
      std::snprintf(buffer, sizeof buffer, "%d %.3s %4d", Day, name, Year);
      break;
    default:
      // Two-digit year: 1999 gives 99 and 2024 gives 24.
      std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", Month, Day,
                    Year < 2000 ? Year - 1900 : Year - 2000);
      break;
  }
  return buffer;
}

// The caller owns the new object and must delete it.
FBase* FDate::copy() { return new FDate(*this); }

// ---------------------------------------------------------------------------
// The popup calendar

Fl_Window* daz_popcal_window = 0;
Fl_Calendar* daz_popcal_calendar = 0;

namespace {

FSelDate seldate = {-1, 0, 0, 0, ""};
// Needed beside seldate.state, which is -1 both while waiting and after a cancel.
bool popcal_cancelled = false;

// The popup's window. It holds the grab, so every push and key comes here: a
// push outside it cancels the pick, keys go on to the calendar.
class PopCalWindow : public Fl_Window {
 public:
  PopCalWindow(int x, int y, int w, int h) : Fl_Window(x, y, w, h) {}
  int handle(int event) override {
    // Event coordinates are relative to this window, so its own area starts at 0, 0.
    if (event == FL_PUSH && !Fl::event_inside(0, 0, w(), h())) {
      popcal_cancelled = true;
      return 1;
    }
    if (event == FL_KEYBOARD && daz_popcal_calendar && daz_popcal_calendar->handle(event)) return 1;
    return Fl_Window::handle(event);
  }
};

// A callback with day 0 is not a pick: the record stays untouched and the popup keeps waiting.
// Month and year come from the calendar, since the argument carries just the day.
void popcal_cb(Fl_Widget* w, long day) {
  if (day == 0) return;
  Fl_Calendar* cal = static_cast<Fl_Calendar*>(w);
  seldate.state = 1;
  seldate.month = cal->month();
  seldate.day = static_cast<int>(day);
  seldate.year = cal->year();
}

void popcal_year_buttons(bool with_year) {
  daz_popcal_calendar->with_year(with_year);
  daz_popcal_calendar->show_year_buttons(with_year);
}

}  // namespace

FSelDate* fl_popcal(int format, int cell_size, bool with_year) {
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  if (!daz_popcal_window) {
    // With no current group the new window stays a top-level one and is not added to a group that
    // the caller may be building. The caller's group is put back afterwards.
    Fl_Group* saved = Fl_Group::current();
    Fl_Group::current(0);
    daz_popcal_window = new PopCalWindow(mx, my, 144, 164);
    daz_popcal_window->border(0);
    daz_popcal_window->box(FL_UP_BOX);
    daz_popcal_calendar = new Fl_Calendar(2, 2, 140, 160);
    daz_popcal_calendar->callback(popcal_cb);
    daz_popcal_window->resizable(daz_popcal_calendar);
    daz_popcal_window->end();
    popcal_year_buttons(with_year);
    daz_popcal_window->set_modal();
    daz_popcal_calendar->update();
    // Seven cells by eight plus 2 pixels on each side: a cell size of 20 gives 144 by 164. The
    // calendar stretches along because it is the window's resizable.
    daz_popcal_window->size(7 * cell_size + 4, 8 * cell_size + 4);
    Fl_Group::current(saved);
  } else {
    daz_popcal_window->position(mx, my);
    popcal_year_buttons(with_year);
  }
  // Clears the previous result; a state of 1 left over would end the loop below at once.
  seldate.state = -1;
  seldate.text[0] = 0;
  popcal_cancelled = false;
  daz_popcal_window->show();
  // A window manager maps the window in its own time, and the server refuses
  // a grab on a window not yet on the screen: the keys and the push outside
  // that end the pick would then go elsewhere.
  daz_popcal_window->wait_for_expose();
  // The focus first: FLTK keeps it unchanged while a grab is on.
  Fl::focus(daz_popcal_calendar);
  Fl::grab(daz_popcal_window);
  while (seldate.state != 1 && !popcal_cancelled && daz_popcal_window->shown()) Fl::wait();
  // The grab goes before the window is hidden, so input is not left tied to a hidden window.
  Fl::grab(0);
  daz_popcal_window->hide();
  if (seldate.state == 1) {
    std::snprintf(seldate.text, sizeof seldate.text, "%s", daz_popcal_calendar->to_string(format));
  } else {
    seldate.text[0] = 0;
  }
  return &seldate;
}

int daz_pop_get_date(int format, int* day_out, int* month_out, int* year_out, int cell_size) {
  // The year is offered only if the caller has somewhere to put it. After a cancel the outputs
  // keep their old values.
  FSelDate* pick = fl_popcal(format, cell_size, year_out != 0);
  if (pick->state != 1) return 0;
  if (day_out) *day_out = pick->day;
  if (month_out) *month_out = pick->month;
  if (year_out) *year_out = pick->year;
  return 1;
}

// ---------------------------------------------------------------------------
// Fl_Date_Input

namespace {

// A small calendar: a dark-blue grid of cells under a header bar with green
// ends, one red cell.
const char* const calendar_xpm[] = {
    "16 16 4 1",
    "  c None",
    ". c #000070",
    "r c #FF0000",
    "g c #00FF00",
    "                ",
    " gg..........gg ",
    " gg..........gg ",
    " .............. ",
    " .  .  .  .  .. ",
    " .............. ",
    " .  .  .rr.  .. ",
    " .......rr..... ",
    " .  .  .  .  .. ",
    " .............. ",
    " .  .  .  .  .. ",
    " .............. ",
    " .  .  .  .  .. ",
    " .............. ",
    "                ",
    "                "};

// Made on first use and shared by the buttons of all date fields, so no field may delete it.
Fl_Pixmap* calendar_pixmap() {
  static Fl_Pixmap* pixmap = new Fl_Pixmap(calendar_xpm);
  return pixmap;
}

}  // namespace

// The group constructor leaves the group open, so the input and button become its children until
// end(). With w 120 and h 24 the input is 96 wide and the button a 22-pixel square starting at x +
// 97.
Fl_Date_Input::Fl_Date_Input(int x, int y, int w, int h, const char* label)
    : Fl_Group(x, y, w, h, label), Format(0), withYear(true), Day(0), Month(0), Year(0), cellSize(20) {
  align(FL_ALIGN_LEFT);
  input = new Fl_Input(x, y, w - h, h);
  input->box(FL_THIN_DOWN_BOX);
  button = new Fl_Button(x + w + 1 - h, y + 1, h - 2, h - 2);
  button->box(FL_THIN_UP_BOX);
  button->down_box(FL_THIN_DOWN_BOX);
  button->clear_visible_focus();
  button->image(calendar_pixmap());
  button->callback(btnDate_Input_cb, this);
  end();
}

// The numbers are stored before the check, so setDate(0, 0, 0) clears both the date and the text.
void Fl_Date_Input::setDate(int day, int month, int year) {
  Day = day;
  Month = month;
  Year = year;
  if (day < 1 || day > 31 || month < 1 || month > 12) {
    input->value("");
    return;
  }
  char text[40];
  // A year below 1 counts as no year: 5, 3, 0 shows "05-03", while 5, 3, 2024 shows "05-03-2024".
  if (withYear && year >= 1)
    std::snprintf(text, sizeof text, "%02i-%02i-%i", day, month, year);
  else
    std::snprintf(text, sizeof text, "%02i-%02i", day, month);
  input->value(text);
}

void Fl_Date_Input::with_year(bool on) {
  withYear = on;
  // The shared calendar does not exist before the first popup; fl_popcal applies the setting at
  // each opening anyway.
  if (daz_popcal_calendar) {
    daz_popcal_calendar->with_year(on);
    daz_popcal_calendar->show_year_buttons(on);
  }
}

// Affects typing alone; the button can still change a read-only field.
void Fl_Date_Input::editable(bool on) {
  if (on) {
    input->readonly(0);
    input->set_visible_focus();
  } else {
    input->readonly(1);
    input->clear_visible_focus();
  }
}

void Fl_Date_Input::format(int f) { Format = (f >= 0 && f < 5) ? f : 0; }

void Fl_Date_Input::btnDate_Input_cb(Fl_Widget*, void* data) {
  Fl_Date_Input* field = static_cast<Fl_Date_Input*>(data);
  FSelDate* pick = fl_popcal(field->Format, field->cellSize, field->withYear);
  if (pick->state == 1) {
    field->input->value(pick->text);
    field->Day = pick->day;
    field->Month = pick->month;
    field->Year = pick->year;
  }
  // Runs after a cancel as well as after a pick, so the callback cannot take it as proof of a new
  // date.
  field->do_callback();
}
