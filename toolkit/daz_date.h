// Dates and the date input: FDate, a day of the years 1970 to 2035 with day
// and month stepping and a few text formats, and Fl_Date_Input, a text field
// whose small button pops up a shared calendar at the mouse and waits until
// the user picks a day or clicks outside. The calendars themselves are in
// daz_calendar.h.
#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

class FBase {
 public:
  virtual ~FBase() {}
  virtual FBase* copy() = 0;
};

class FDate : public FBase {
 public:
  // Today.
  FDate();
  // That date, or today when it is not valid.
  FDate(int y, int m, int d);
  FDate(const FDate& other);
  ~FDate() override {}
  // Year, month and day only; the format stays.
  FDate& operator=(const FDate& other);

  // That date, or today when it is not valid.
  void set_date(int y, int m, int d);
  // Year, month, day and format.
  void set_date(const FDate& other);

  int year() const { return Year; }
  int month() const { return Month; }
  int day() const { return Day; }
  // Set without any check.
  void year(int y) { Year = y; }
  void month(int m) { Month = m; }
  void day(int d) { Day = d; }
  void set_format(int f) { Format = f; }
  int format() const { return Format; }

  // Sets the date to the local date of the system clock.
  void today();

  static bool leap_year(int y);
  static bool valid(int y, int m, int d);
  // 28 or 29 for February by the flag, the table otherwise; -1 outside 1..12.
  static int days_in_month(int m, bool leap);
  static int day_of_year(int y, int m, int d);
  // Proleptic Gregorian day number, 1 January of year 1 being day 1.
  static long day_of_epoch(int y, int m, int d);
  // 0 Sunday .. 6 Saturday.
  static int day_of_week(int y, int m, int d);

  // Year plus the fraction of the year gone before this day.
  double julian_date() const;
  bool end_of_month(int d) const;

  FDate& operator++();
  FDate operator++(int);
  FDate& operator+=(int n);

  // Month plus or minus one (wrapping the year), the day then lowered until
  // the date is valid (to 0 when no day of that month is).
  void next_month();
  void previous_month();
  // 29 February becomes 28 February, then the year changes by one.
  void next_year();
  void previous_year();

  bool operator==(const FDate& o) const;
  bool operator!=(const FDate& o) const;
  bool operator<(const FDate& o) const;
  bool operator>(const FDate& o) const;

  // Text in a 32-byte static buffer that the next call overwrites:
  // 1 "mm/dd/yyyy", 2 "Month dd, yyyy", 3 "Mon dd, yyyy", 4 "d Mon yyyy",
  // 0 and any other "mm/dd/yy".
  const char* to_string(int format) const;
  const char* to_string() const { return to_string(Format); }

  FBase* copy() override;

  static const int days[13];
  static const int julian_days[2][13];
  static const char* const month_name[12];

 protected:
  int Year;
  int Month;
  int Day;
  int Format;
};

// The pick record of the popup calendar.
struct FSelDate {
  int state;  // -1 waiting (or cancelled), 1 picked
  int month;
  int day;
  int year;
  char text[24];
};

// Pops up the shared calendar at the mouse and waits for a pick or a click
// outside; the record is overwritten by each call.
FSelDate* fl_popcal(int format, int cell_size, bool with_year);

// 1 when a date was picked (the outputs given receive it; the year is shown
// only when a year output is given), 0 otherwise.
int daz_pop_get_date(int format, int* day_out, int* month_out, int* year_out, int cell_size = 20);

class Fl_Date_Input : public Fl_Group {
 public:
  Fl_Date_Input(int x, int y, int w, int h, const char* label = 0);

  // Stores the date and shows it ("dd-mm-yyyy" with a year, "dd-mm" without);
  // an impossible day or month empties the text.
  void setDate(int day, int month, int year);
  void with_year(bool on);
  bool with_year() const { return withYear; }
  // false: read-only text without focus frame.
  void editable(bool on);
  // 0 to 4 (see FDate::to_string); anything else is 0.
  void format(int f);
  int format() const { return Format; }
  void cell_size(int s) { cellSize = s; }
  int cell_size() const { return cellSize; }

  int day() const { return Day; }
  int month() const { return Month; }
  int year() const { return Year; }
  const char* value() const { return input->value(); }

  Fl_Input* input;
  Fl_Button* button;

 private:
  static void btnDate_Input_cb(Fl_Widget* w, void* data);

  int Format;
  bool withYear;
  int Day;
  int Month;
  int Year;
  int cellSize;
};

// The popup calendar's window, null until first use (kept for the run).
class Fl_Window;
class Fl_Calendar;
extern Fl_Window* daz_popcal_window;
extern Fl_Calendar* daz_popcal_calendar;
