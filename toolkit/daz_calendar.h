// Calendars: a month grid of day buttons (Fl_Calendar_Base), a month calendar
// with weekday headers, a caption and month and year stepping buttons
// (Fl_Calendar), and a variant with a chosen header height (Fl_Agenda_Calendar).
//
// The calendar's callback runs with the calendar and, as its long value, the
// day picked, or 0 after a stepping button.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>

#include "toolkit/daz_date.h"

class Fl_Calendar_Base : public Fl_Group, public FDate {
 public:
  Fl_Calendar_Base(int x, int y, int w, int h, const char* label = 0);

  // Shows the stored month.
  virtual void update();
  // The button of day d of the stored month; null outside the month.
  Fl_Button* day_button(int d);
  // Without year "dd-mm"; with year FDate::to_string(format). 32-byte static
  // buffer.
  const char* to_string(int format) const;
  // Lays the day grid out in the rectangle.
  virtual void csize(int x, int y, int w, int h);

  bool with_year() const { return withYear; }
  void with_year(bool on) { withYear = on; }
  int selected_day() const { return selectedDay; }

 protected:
  friend void fl_calendar_button_cb(Fl_Widget* button, void* data);
  bool withYear;
  int selectedDay;
  Fl_Button* dayButtons[42];  // 6 rows of 7, Sunday first
};

// The day buttons' callback: picks the pressed day.
void fl_calendar_button_cb(Fl_Widget* button, void* data);

class Fl_Calendar : public Fl_Calendar_Base {
 public:
  Fl_Calendar(int x, int y, int w, int h, const char* label = 0);

  void update() override;
  int handle(int event) override;
  void csize(int x, int y, int w, int h) override;

  // Step the date, then update. Without year the months go round within
  // the year shown: December is followed by January, and January preceded
  // by December.
  void next_year();
  void previous_year();
  void next_month();
  void previous_month();

  // Shows or hides the two year buttons and updates.
  void show_year_buttons(bool on);

  Fl_Box* weekdays[7];
  Fl_Box* caption;
  Fl_Button* prevYear;
  Fl_Button* prevMonth;
  Fl_Button* nextMonth;
  Fl_Button* nextYear;

 protected:
  // Lays the header out with a header height and a weekday height.
  void layout(int x, int y, int w, int h, int header_h, int weekday_h);

 private:
  static void step_cb(Fl_Widget* w, void* data);
  // Steps the month by +1 or -1 without updating.
  void stepMonth(int direction);
  char captionText[32];
};

class Fl_Agenda_Calendar : public Fl_Calendar {
 public:
  // header_height < 0: h/8.
  Fl_Agenda_Calendar(int x, int y, int w, int h, const char* label = 0, int header_height = -1);
};
