// Dates, calendars and the date input with its popup calendar, driven by real
// clicks and key presses on a private X server.
#include "tests/toolkit/widget_fixture.h"
#include "tests/toolkit/nested_loop.h"

#include <FL/Fl_Double_Window.H>

#include <cstring>
#include <memory>

#include "toolkit/daz_calendar.h"
#include "toolkit/daz_date.h"
#include "toolkit/daz_widgets.h"

namespace {

struct Ymd {
  int y, m, d;
};

::testing::AssertionResult isDate(const FDate& date, Ymd e) {
  if (date.year() == e.y && date.month() == e.m && date.day() == e.d) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << date.year() << "-" << date.month() << "-" << date.day() << " instead of "
                                       << e.y << "-" << e.m << "-" << e.d;
}

// ---------------------------------------------------------------- FDate

TEST(FDate, ValidityFollowsTheRangeAndTheMonthLengths) {
  const struct {
    Ymd date;
    bool valid;
  } cases[] = {
      {{2000, 4, 31}, false}, {{2000, 4, 30}, true},  {{2000, 2, 29}, true},  {{2001, 2, 29}, false},
      {{2004, 2, 29}, true},  {{1900, 2, 29}, false}, {{2036, 1, 1}, false},  {{2035, 12, 31}, true},
      {{1970, 1, 1}, true},   {{1969, 12, 31}, false}, {{2000, 0, 1}, false}, {{2000, 13, 1}, false},
      {{2000, 1, 0}, false},  {{2000, 12, 31}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FDate::valid(c.date.y, c.date.m, c.date.d), c.valid)
        << c.date.y << "-" << c.date.m << "-" << c.date.d;
  }
}

TEST(FDate, CalendarArithmetic) {
  EXPECT_TRUE(FDate::leap_year(2000));
  EXPECT_TRUE(FDate::leap_year(2004));
  EXPECT_FALSE(FDate::leap_year(1900));
  EXPECT_FALSE(FDate::leap_year(2001));

  const struct {
    int m;
    bool leap;
    int days;
  } lengths[] = {{2, false, 28}, {2, true, 29}, {1, false, 31}, {4, true, 30}, {12, false, 31}, {0, false, -1},
                 {13, true, -1}};
  for (const auto& c : lengths) EXPECT_EQ(FDate::days_in_month(c.m, c.leap), c.days) << c.m;

  const struct {
    Ymd date;
    int day_of_year;
    long epoch;
    int weekday;
  } days[] = {
      {{1970, 1, 1}, 1, 719163, 4},      // a Thursday
      {{2000, 3, 1}, 61, 730180, 3},     // Wednesday, after 29 February
      {{2001, 3, 1}, 60, 730545, 4},     // Thursday
      {{2003, 3, 5}, 64, 731279, 3},     // Wednesday
      {{2004, 12, 31}, 366, 731946, 5},  // Friday
  };
  for (const auto& c : days) {
    EXPECT_EQ(FDate::day_of_year(c.date.y, c.date.m, c.date.d), c.day_of_year) << c.date.y;
    EXPECT_EQ(FDate::day_of_epoch(c.date.y, c.date.m, c.date.d), c.epoch) << c.date.y;
    EXPECT_EQ(FDate::day_of_week(c.date.y, c.date.m, c.date.d), c.weekday) << c.date.y;
  }

  EXPECT_DOUBLE_EQ(FDate(2001, 1, 1).julian_date(), 2001.0);
  EXPECT_DOUBLE_EQ(FDate(2001, 7, 2).julian_date(), 2001.0 + 182.0 / 365.0);
  EXPECT_DOUBLE_EQ(FDate(2004, 12, 31).julian_date(), 2004.0 + 365.0 / 366.0);

  EXPECT_TRUE(FDate(2004, 2, 10).end_of_month(29));
  EXPECT_FALSE(FDate(2004, 2, 10).end_of_month(28));
  EXPECT_TRUE(FDate(2001, 2, 10).end_of_month(28));
  EXPECT_TRUE(FDate(2001, 4, 10).end_of_month(30));
}

TEST(FDate, SteppingByDaysMonthsAndYears) {
  enum Op { kIncrement, kPostIncrement, kAdd40, kAdd0, kNextMonth, kPreviousMonth, kNextYear, kPreviousYear };
  const struct {
    Ymd from;
    Op op;
    Ymd to;
  } cases[] = {
      {{1999, 12, 31}, kIncrement, {2000, 1, 1}},
      {{2001, 2, 28}, kIncrement, {2001, 3, 1}},
      {{2004, 2, 28}, kIncrement, {2004, 2, 29}},
      {{2004, 2, 29}, kPostIncrement, {2004, 3, 1}},
      {{2004, 4, 30}, kIncrement, {2004, 5, 1}},
      {{2003, 12, 1}, kAdd40, {2004, 1, 10}},
      {{2003, 12, 1}, kAdd0, {2003, 12, 1}},
      {{2001, 1, 31}, kNextMonth, {2001, 2, 28}},
      {{2004, 1, 31}, kNextMonth, {2004, 2, 29}},
      {{2003, 12, 15}, kNextMonth, {2004, 1, 15}},
      {{2003, 3, 31}, kPreviousMonth, {2003, 2, 28}},
      {{2003, 1, 10}, kPreviousMonth, {2002, 12, 10}},
      {{1970, 1, 10}, kPreviousMonth, {1969, 12, 0}},  // no day of that month is valid
      {{2004, 2, 29}, kNextYear, {2005, 2, 28}},
      {{2004, 2, 29}, kPreviousYear, {2003, 2, 28}},
      {{2003, 6, 30}, kNextYear, {2004, 6, 30}},
  };
  for (const auto& c : cases) {
    FDate date(c.from.y, c.from.m, c.from.d);
    switch (c.op) {
      case kIncrement:
        ++date;
        break;
      case kPostIncrement: {
        FDate before = date++;
        EXPECT_TRUE(isDate(before, c.from));
        break;
      }
      case kAdd40:
        date += 40;
        break;
      case kAdd0:
        date += 0;
        date += -3;
        break;
      case kNextMonth:
        date.next_month();
        break;
      case kPreviousMonth:
        date.previous_month();
        break;
      case kNextYear:
        date.next_year();
        break;
      case kPreviousYear:
        date.previous_year();
        break;
    }
    EXPECT_TRUE(isDate(date, c.to)) << "case from " << c.from.y << "-" << c.from.m << "-" << c.from.d << " op "
                                    << c.op;
  }
}

TEST(FDate, FormatsAndSpellings) {
  const struct {
    Ymd date;
    int format;
    const char* text;
  } cases[] = {
      {{2003, 3, 5}, 0, "03/05/03"},       {{2003, 3, 5}, 1, "03/05/2003"},
      {{2003, 3, 5}, 2, "March  5, 2003"}, {{2003, 3, 5}, 3, "Mar  5, 2003"},
      {{2003, 3, 5}, 4, "5 Mar 2003"},     {{2003, 3, 5}, 9, "03/05/03"},
      {{1999, 12, 25}, 0, "12/25/99"},     {{2001, 2, 14}, 2, "Febuary 14, 2001"},
      {{2001, 2, 14}, 3, "Feb 14, 2001"},  {{2035, 9, 30}, 4, "30 Sep 2035"},
      {{1970, 1, 1}, 0, "01/01/70"},
  };
  for (const auto& c : cases) {
    FDate date(c.date.y, c.date.m, c.date.d);
    EXPECT_STREQ(date.to_string(c.format), c.text) << "format " << c.format;
    date.set_format(c.format);
    EXPECT_STREQ(date.to_string(), c.text) << "stored format " << c.format;
  }
}

TEST(FDate, InvalidDatesBecomeTodayAndCopiesKeepWhatTheySay) {
  FDate today;
  const Ymd now = {today.year(), today.month(), today.day()};
  EXPECT_TRUE(FDate::valid(now.y, now.m, now.d));
  EXPECT_TRUE(isDate(FDate(2000, 4, 31), now));
  EXPECT_TRUE(isDate(FDate(2036, 1, 1), now));
  FDate date(2001, 5, 6);
  date.set_date(2001, 2, 30);
  EXPECT_TRUE(isDate(date, now));
  date.set_date(2002, 7, 8);
  EXPECT_TRUE(isDate(date, {2002, 7, 8}));

  // Assignment copies the day only; set_date and the copy constructor the format too.
  FDate source(2010, 10, 10);
  source.set_format(4);
  FDate assigned(2001, 1, 1);
  assigned = source;
  EXPECT_TRUE(isDate(assigned, {2010, 10, 10}));
  EXPECT_EQ(assigned.format(), 0);
  FDate set(2001, 1, 1);
  set.set_date(source);
  EXPECT_EQ(set.format(), 4);
  FDate copied(source);
  EXPECT_EQ(copied.format(), 4);
  std::unique_ptr<FBase> copy(source.copy());
  FDate* as_date = dynamic_cast<FDate*>(copy.get());
  ASSERT_NE(as_date, nullptr);
  EXPECT_TRUE(isDate(*as_date, {2010, 10, 10}));
  EXPECT_EQ(as_date->format(), 4);

  const struct {
    Ymd a, b;
    bool eq, lt, gt;
  } order[] = {
      {{2001, 1, 1}, {2001, 1, 1}, true, false, false},  {{2001, 1, 1}, {2001, 1, 2}, false, true, false},
      {{2001, 2, 1}, {2001, 1, 31}, false, false, true}, {{2000, 12, 31}, {2001, 1, 1}, false, true, false},
      {{2002, 1, 1}, {2001, 12, 31}, false, false, true},
  };
  for (const auto& c : order) {
    FDate a(c.a.y, c.a.m, c.a.d), b(c.b.y, c.b.m, c.b.d);
    EXPECT_EQ(a == b, c.eq);
    EXPECT_EQ(a != b, !c.eq);
    EXPECT_EQ(a < b, c.lt);
    EXPECT_EQ(a > b, c.gt);
  }
}

// ---------------------------------------------------------------- calendars

using daz_test::WidgetTest;

std::vector<long> picks;
void record_pick(Fl_Widget*, long day) { picks.push_back(day); }

std::unique_ptr<Fl_Double_Window> calendarWindow(Fl_Calendar** cal, int w = 210, int h = 200) {
  auto win = std::make_unique<Fl_Double_Window>(100, 100, w + 20, h + 20);
  *cal = new Fl_Calendar(10, 10, w, h);
  win->end();
  (*cal)->callback(record_pick);
  picks.clear();
  return win;
}

TEST_F(WidgetTest, CalendarShowsTheStoredMonthFromItsWeekday) {
  Fl_Calendar* cal = nullptr;
  auto win = calendarWindow(&cal);
  const struct {
    Ymd date;
    int first;  // index of the button of day 1
    int length;
    const char* caption_with_year;
    const char* caption_without;
  } cases[] = {
      {{2003, 3, 5}, 6, 31, "Mar 2003", "March"},
      {{2004, 2, 29}, 0, 29, "Feb 2004", "Febuary"},
      {{2001, 4, 1}, 0, 30, "Apr 2001", "April"},
      {{1970, 1, 31}, 4, 31, "Jan 1970", "January"},
  };
  for (const auto& c : cases) {
    cal->with_year(true);
    cal->set_date(c.date.y, c.date.m, c.date.d);
    cal->update();
    EXPECT_STREQ(cal->caption->label(), c.caption_with_year);
    for (int d = 1; d <= c.length; d++) {
      Fl_Button* b = cal->day_button(d);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->visible()) << d;
      EXPECT_STREQ(b->label(), std::to_string(d).c_str());
      EXPECT_EQ(b->color(), d == c.date.d ? (Fl_Color)88 : (Fl_Color)52) << d;
    }
    EXPECT_EQ(cal->day_button(0), nullptr);
    EXPECT_EQ(cal->day_button(c.length + 1), nullptr);
    // Cells before the first and after the last day are hidden.
    int shown = 0;
    for (int i = 0; i < cal->children(); i++) {
      Fl_Widget* w = cal->child(i);
      if (w->visible() && w->label() && w->labelsize() == 10 && w->box() == FL_FLAT_BOX &&
          w->y() >= cal->day_button(1)->y())
        shown++;
    }
    EXPECT_EQ(shown, c.length) << c.date.y << "-" << c.date.m;
    // Day 1 stands under its weekday, day 8 under day 1.
    EXPECT_EQ(cal->day_button(1)->x() - (c.first ? 1 : 0), cal->weekdays[c.first]->x());
    EXPECT_EQ(cal->day_button(8)->x(), cal->day_button(1)->x());
    cal->with_year(false);
    cal->update();
    EXPECT_STREQ(cal->caption->label(), c.caption_without);
  }
}

TEST_F(WidgetTest, CalendarLeavesTheToolkitColoursAsItFoundThem) {
  const int off = daz_off_color, on = daz_on_color;
  daz_off_color = 45;
  daz_on_color = 200;
  Fl_Calendar* cal = nullptr;
  auto win = calendarWindow(&cal);
  win->begin();
  dazButton* after = new dazButton(0, 0, 10, 10);
  win->end();
  EXPECT_EQ(daz_off_color, 45);
  EXPECT_EQ(daz_on_color, 200);
  EXPECT_EQ(after->color(), (Fl_Color)45);
  EXPECT_EQ(after->selection_color(), (Fl_Color)200);
  // The calendar's own stepping buttons have its colours.
  EXPECT_EQ(cal->nextMonth->color(), (Fl_Color)50);
  EXPECT_EQ(cal->nextMonth->selection_color(), (Fl_Color)52);
  daz_off_color = off;
  daz_on_color = on;
}

TEST_F(WidgetTest, CalendarSteppingButtonsAndDayClicks) {
  Fl_Calendar* cal = nullptr;
  auto win = calendarWindow(&cal);
  daz_test::showAndWait(win.get());

  struct Case {
    bool with_year;
    Ymd from;
    Fl_Button* Fl_Calendar::*button;
    Ymd to;
    bool called;
  };
  const Case cases[] = {
      {true, {2003, 12, 31}, &Fl_Calendar::nextMonth, {2004, 1, 31}, true},
      // Without year the months go round the year shown.
      {false, {2003, 12, 10}, &Fl_Calendar::nextMonth, {2003, 1, 10}, true},
      {false, {2003, 1, 31}, &Fl_Calendar::prevMonth, {2003, 12, 31}, true},
      {false, {2004, 12, 31}, &Fl_Calendar::nextMonth, {2004, 1, 31}, true},
      {false, {2003, 11, 30}, &Fl_Calendar::nextMonth, {2003, 12, 30}, true},
      {false, {2003, 3, 31}, &Fl_Calendar::prevMonth, {2003, 2, 28}, true},
      {true, {2004, 2, 29}, &Fl_Calendar::nextYear, {2005, 2, 28}, true},
      {true, {2004, 6, 1}, &Fl_Calendar::prevYear, {2003, 6, 1}, true},
  };
  for (const Case& c : cases) {
    cal->with_year(c.with_year);
    cal->show_year_buttons(c.with_year);
    cal->set_date(c.from.y, c.from.m, c.from.d);
    cal->update();
    daz_test::sync();
    picks.clear();
    Fl_Button* b = cal->*c.button;
    daz_test::click(b, b->w() / 2, b->h() / 2);
    EXPECT_TRUE(isDate(*cal, c.to));
    if (!c.with_year) {
      // The month shown follows: its name, and its first day under its weekday.
      EXPECT_STREQ(cal->caption->label(), FDate::month_name[c.to.m - 1]);
      Fl_Button* first = cal->day_button(1);
      ASSERT_NE(first, nullptr);
      EXPECT_NEAR(first->x(), cal->weekdays[FDate::day_of_week(c.to.y, c.to.m, 1)]->x(), 3);
    }
    if (c.called) {
      ASSERT_EQ(picks.size(), 1u);
      EXPECT_EQ(picks[0], 0);
    } else {
      EXPECT_TRUE(picks.empty());
    }
  }

  // A day clicked becomes the stored and selected day and is called back.
  cal->with_year(true);
  cal->set_date(2003, 3, 5);
  cal->update();
  daz_test::sync();
  picks.clear();
  Fl_Button* day17 = cal->day_button(17);
  daz_test::click(day17, 5, 5);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], 17);
  EXPECT_TRUE(isDate(*cal, {2003, 3, 17}));
  EXPECT_EQ(cal->selected_day(), 17);
  EXPECT_EQ(day17->color(), (Fl_Color)88);
  EXPECT_EQ(cal->day_button(5)->color(), (Fl_Color)52);
  EXPECT_STREQ(cal->to_string(4), "17 Mar 2003");
  cal->with_year(false);
  EXPECT_STREQ(cal->to_string(4), "17-03");
}

TEST_F(WidgetTest, CalendarKeysMoveTheDayAcrossMonths) {
  Fl_Calendar* cal = nullptr;
  auto win = calendarWindow(&cal);
  daz_test::showAndWait(win.get());
  daz_test::mouseTo(cal, 5, 5);
  const struct {
    Ymd from;
    const char* key;
    Ymd to;
  } cases[] = {
      {{2003, 3, 1}, "Left", {2003, 2, 28}},  {{2004, 3, 1}, "Left", {2004, 2, 29}},
      {{2003, 3, 31}, "Right", {2003, 4, 1}}, {{2003, 3, 10}, "Down", {2003, 3, 17}},
      {{2003, 3, 28}, "Down", {2003, 4, 4}},  {{2003, 3, 3}, "Up", {2003, 2, 24}},
      {{2003, 1, 3}, "Up", {2002, 12, 27}},   {{2003, 3, 31}, "Page_Down", {2003, 4, 30}},
      {{2003, 3, 31}, "Page_Up", {2003, 2, 28}},
  };
  // Without year the keys go round the year shown.
  const struct {
    Ymd from;
    const char* key;
    Ymd to;
  } yearless[] = {
      {{2003, 12, 5}, "Page_Down", {2003, 1, 5}}, {{2003, 1, 31}, "Page_Up", {2003, 12, 31}},
      {{2003, 12, 31}, "Right", {2003, 1, 1}},    {{2003, 1, 2}, "Up", {2003, 12, 26}},
  };
  cal->with_year(false);
  for (const auto& c : yearless) {
    cal->set_date(c.from.y, c.from.m, c.from.d);
    cal->update();
    Fl::focus(cal);
    daz_test::key(c.key);
    EXPECT_TRUE(isDate(*cal, c.to)) << c.key << " from " << c.from.m << "-" << c.from.d;
  }
  cal->with_year(true);
  for (const auto& c : cases) {
    cal->set_date(c.from.y, c.from.m, c.from.d);
    cal->update();
    Fl::focus(cal);
    daz_test::key(c.key);
    EXPECT_TRUE(isDate(*cal, c.to)) << c.key << " from " << c.from.y << "-" << c.from.m << "-" << c.from.d;
    EXPECT_EQ(cal->day_button(c.to.d)->color(), (Fl_Color)88);
  }
  // Leaving the years the calendar knows falls back on today.
  FDate today;
  cal->set_date(1970, 1, 1);
  Fl::focus(cal);
  daz_test::key("Left");
  EXPECT_TRUE(isDate(*cal, {today.year(), today.month(), today.day()}));

  picks.clear();
  cal->set_date(2003, 3, 12);
  Fl::focus(cal);
  daz_test::key("Return");
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0], 12);
  EXPECT_EQ(cal->selected_day(), 12);
}

TEST_F(WidgetTest, AgendaCalendarLabelsItsButtonsAndTakesItsHeaderHeight) {
  auto win = std::make_unique<Fl_Double_Window>(100, 100, 300, 300);
  Fl_Agenda_Calendar* cal = new Fl_Agenda_Calendar(0, 0, 280, 280, 0, 40);
  win->end();
  EXPECT_STREQ(cal->prevYear->label(), "Y-");
  EXPECT_STREQ(cal->prevMonth->label(), "M-");
  EXPECT_STREQ(cal->nextMonth->label(), "M+");
  EXPECT_STREQ(cal->nextYear->label(), "Y+");
  EXPECT_EQ(cal->caption->h(), 40);
  EXPECT_EQ(cal->weekdays[0]->y(), 40);
  EXPECT_EQ(cal->weekdays[0]->h(), (280 - 40) / 7);
  // The grid starts under the weekday row.
  int top = 1000;
  for (int d = 1; d <= 7; d++) top = std::min(top, cal->day_button(d)->y());
  EXPECT_EQ(top, 40 + (280 - 40) / 7);
}

// ---------------------------------------------------------------- popup and date input

bool popcalOpen() { return daz_popcal_window && daz_popcal_window->shown(); }

// Hides a popup left open by a lost event.
void hidePopcal() {
  if (daz_popcal_window) daz_popcal_window->hide();
}

std::vector<const char*> field_calls;
void record_field(Fl_Widget*, void* data) { field_calls.push_back(static_cast<const char*>(data)); }

TEST_F(WidgetTest, DateInputShowsDatesAndTakesFormats) {
  auto win = std::make_unique<Fl_Double_Window>(100, 100, 300, 100);
  Fl_Date_Input* field = new Fl_Date_Input(60, 10, 150, 24, "Date");
  win->end();
  const struct {
    bool with_year;
    int d, m, y;
    const char* text;
  } cases[] = {
      {true, 5, 3, 2003, "05-03-2003"}, {true, 5, 3, 0, "05-03"},   {false, 5, 3, 2003, "05-03"},
      {true, 32, 3, 2003, ""},          {true, 5, 13, 2003, ""},    {true, 0, 3, 2003, ""},
      {false, 31, 12, 0, "31-12"},
  };
  for (const auto& c : cases) {
    field->input->value("old");
    field->with_year(c.with_year);
    field->setDate(c.d, c.m, c.y);
    EXPECT_STREQ(field->value(), c.text) << c.d << "/" << c.m << "/" << c.y;
    EXPECT_EQ(field->day(), c.d);
  }
  const struct {
    int given, kept;
  } formats[] = {{0, 0}, {4, 4}, {5, 0}, {2, 2}, {17, 0}};
  for (const auto& f : formats) {
    field->format(f.given);
    EXPECT_EQ(field->format(), f.kept);
  }
  field->editable(false);
  EXPECT_TRUE(field->input->readonly());
  EXPECT_FALSE(field->input->visible_focus());
  field->editable(true);
  EXPECT_FALSE(field->input->readonly());
  EXPECT_TRUE(field->input->visible_focus());
  // The button sits at the right, square, inside the field's height.
  EXPECT_EQ(field->button->x(), 60 + 150 + 1 - 24);
  EXPECT_EQ(field->button->w(), 22);
  EXPECT_EQ(field->input->w(), 150 - 24);
}

TEST_F(WidgetTest, DateInputPopupPicksADayOrIsCancelledByAClickOutside) {
  auto win = std::make_unique<Fl_Double_Window>(100, 100, 400, 300);
  Fl_Date_Input* field = new Fl_Date_Input(60, 10, 150, 24, "Date");
  win->end();
  field->callback(record_field, (void*)"field data");
  field->with_year(true);
  field->format(4);
  field->setDate(1, 1, 2003);
  daz_test::showAndWait(win.get());

  // First opening: a pick of the 20th of the month the popup shows.
  static bool popup_seen;
  popup_seen = false;
  daz_test::whenOpen(popcalOpen, [] {
    daz_test::waitMapped(daz_popcal_window);
    popup_seen = true;
    daz_popcal_calendar->set_date(2003, 3, 5);
    daz_popcal_calendar->update();
    Fl_Button* b = daz_popcal_calendar->day_button(20);
    daz_test::click(b, 4, 4);
  });
  field_calls.clear();
  daz_test::Rescue rescuePick(hidePopcal);
  daz_test::click(field->button, 5, 5);
  daz_test::waitUntil([] { return !field_calls.empty(); }, 20.0);
  EXPECT_TRUE(popup_seen);
  ASSERT_EQ(field_calls.size(), 1u);
  EXPECT_STREQ(field_calls[0], "field data");
  EXPECT_STREQ(field->value(), "20 Mar 2003");
  EXPECT_EQ(field->day(), 20);
  EXPECT_EQ(field->month(), 3);
  EXPECT_EQ(field->year(), 2003);
  ASSERT_NE(daz_popcal_window, nullptr);
  EXPECT_FALSE(daz_popcal_window->shown());
  // Built at the default cell size: 7 by 8 cells and a border.
  EXPECT_EQ(daz_popcal_window->w(), 144);
  EXPECT_EQ(daz_popcal_window->h(), 164);

  // Second opening: a click outside cancels; the text stays and the callback runs.
  daz_test::whenOpen(popcalOpen, [] {
    daz_test::waitMapped(daz_popcal_window);
    popup_seen = true;
    daz_test::xdo("mousemove 900 900 click 1");
    daz_test::waitPointerAt(900, 900);
  });
  popup_seen = false;
  field_calls.clear();
  daz_test::Rescue rescueOutside(hidePopcal);
  daz_test::click(field->button, 5, 5);
  daz_test::waitUntil([] { return !field_calls.empty(); }, 20.0);
  EXPECT_TRUE(popup_seen);
  EXPECT_EQ(field_calls.size(), 1u);
  EXPECT_STREQ(field->value(), "20 Mar 2003");
  EXPECT_FALSE(daz_popcal_window->shown());
}

TEST_F(WidgetTest, PopupRecordAndPlainDatePick) {
  auto win = std::make_unique<Fl_Double_Window>(100, 100, 300, 300);
  win->end();
  daz_test::showAndWait(win.get());
  // Each action runs from the popup's own loop once the popup is open: a
  // timer of a fixed delay may fire in a wait before the popup opens (the
  // pointer's move takes its time on a busy machine) and send its keys to
  // the window below. A rescue closes a popup that an event lost left open,
  // and is gone before the next popup opens.

  // Cancelled: state not 1 and an empty text.
  daz_test::mouseTo(win.get(), 50, 50);
  {
    daz_test::whenOpen(popcalOpen, [] {
      daz_test::waitMapped(daz_popcal_window);
      daz_test::xdo("mousemove 1000 1000 click 1");
    });
    daz_test::Rescue rescue(hidePopcal);
    FSelDate* pick = fl_popcal(0, 20, true);
    EXPECT_NE(pick->state, 1);
    EXPECT_STREQ(pick->text, "");
  }

  // Without a year output the popup runs without year: no year buttons, the
  // text "dd-mm". The popup opens at the mouse.
  int day = 0, month = 0;
  daz_test::mouseTo(win.get(), 60, 40);
  {
    daz_test::whenOpen(popcalOpen, [] {
      daz_test::waitMapped(daz_popcal_window);
      daz_popcal_calendar->set_date(2005, 7, 1);
      daz_popcal_calendar->update();
      daz_test::sync();
      daz_test::key("Right");
      daz_test::key("Return");
    });
    daz_test::Rescue rescue(hidePopcal, 20.0);
    EXPECT_EQ(daz_pop_get_date(0, &day, &month, nullptr), 1);
  }
  EXPECT_EQ(day, 2);
  EXPECT_EQ(month, 7);
  EXPECT_STREQ(daz_popcal_calendar->to_string(0), "02-07");
  EXPECT_FALSE(daz_popcal_calendar->prevYear->visible());
  EXPECT_FALSE(daz_popcal_calendar->nextYear->visible());
  EXPECT_EQ(daz_popcal_window->x(), win->x() + 60);
  EXPECT_EQ(daz_popcal_window->y(), win->y() + 40);

  // With a year output, a pick fills the three.
  int year = 0;
  {
    daz_test::whenOpen(popcalOpen, [] {
      daz_test::waitMapped(daz_popcal_window);
      daz_popcal_calendar->set_date(2006, 8, 9);
      daz_popcal_calendar->update();
      daz_test::sync();
      daz_test::key("Return");
    });
    daz_test::Rescue rescue(hidePopcal, 25.0);
    EXPECT_EQ(daz_pop_get_date(1, &day, &month, &year), 1);
  }
  EXPECT_EQ(day, 9);
  EXPECT_EQ(month, 8);
  EXPECT_EQ(year, 2006);
  EXPECT_TRUE(daz_popcal_calendar->nextYear->visible());
}

// A window manager of the test's own: like a real one it takes the map
// requests of top-level windows, and it maps them only when told, late. Not
// taken when another window manager runs on the display.
class LateMapper {
 public:
  LateMapper() : d_(XOpenDisplay(nullptr)) {
    if (!d_) return;
    XErrorHandler previous = XSetErrorHandler(refused);
    refusals = 0;
    XSelectInput(d_, DefaultRootWindow(d_), SubstructureRedirectMask);
    XSync(d_, False);
    XSetErrorHandler(previous);
    ok_ = refusals == 0;
  }
  ~LateMapper() {
    if (d_) XCloseDisplay(d_);
  }
  LateMapper(const LateMapper&) = delete;
  LateMapper& operator=(const LateMapper&) = delete;
  bool ok() const { return ok_; }

  // Maps every window that asked to be, and moves those that asked to be.
  void mapRequested() {
    XSync(d_, False);
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == MapRequest) XMapWindow(d_, e.xmaprequest.window);
      if (e.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = e.xconfigurerequest;
        XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(d_, r.window, static_cast<unsigned>(r.value_mask), &c);
      }
    }
    XSync(d_, False);
  }
  // Whether a client holds the keyboard: a grab of our own is refused then.
  bool keyboardHeld() {
    const int answer = XGrabKeyboard(d_, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (answer == GrabSuccess) XUngrabKeyboard(d_, CurrentTime);
    XSync(d_, False);
    return answer == AlreadyGrabbed;
  }

 private:
  static int refusals;
  static int refused(Display*, XErrorEvent*) {
    refusals++;
    return 0;
  }
  Display* d_;
  bool ok_ = false;
};
int LateMapper::refusals = 0;

LateMapper* lateMapper = nullptr;
bool popupHeldKeys = false;

// Checks every tenth of a second (up to `tries` times) whether the popup
// holds the keyboard, then picks the shown day with Return either way.
void pickOnceHeld(int tries) {
  daz_test::later(0.1, [tries] {
    popupHeldKeys = lateMapper->keyboardHeld();
    if (!popupHeldKeys && tries > 0) return pickOnceHeld(tries - 1);
    daz_popcal_calendar->set_date(2004, 6, 10);
    daz_popcal_calendar->update();
    daz_test::sync();
    daz_test::key("Return");
  });
}

// A window manager maps the popup in its own time: the popup takes the
// keyboard once it is on the screen (a grab asked before is refused), so the
// Return that picks a day reaches it.
TEST_F(WidgetTest, APopupMappedLateByAWindowManagerStillHoldsTheKeyboard) {
  auto win = std::make_unique<Fl_Double_Window>(100, 100, 300, 300);
  win->end();
  daz_test::showAndWait(win.get());
  daz_test::mouseTo(win.get(), 50, 50);
  LateMapper mapper;
  if (!mapper.ok()) GTEST_SKIP() << "a window manager runs on this display";
  lateMapper = &mapper;
  popupHeldKeys = false;
  daz_test::whenOpen(popcalOpen, [] {
    // Shown by the program, not yet mapped: mapped a while later.
    daz_test::later(0.3, [] {
      lateMapper->mapRequested();
      pickOnceHeld(30);
    });
  });
  int day = 0, month = 0, year = 0;
  {
    daz_test::Rescue rescue(hidePopcal, 20.0);
    EXPECT_EQ(daz_pop_get_date(1, &day, &month, &year), 1) << "the Return went elsewhere";
  }
  lateMapper = nullptr;
  EXPECT_TRUE(popupHeldKeys);
  EXPECT_EQ(day, 10);
  EXPECT_EQ(month, 6);
  EXPECT_EQ(year, 2004);
}

}  // namespace
