// The day-and-month fields as a person uses them: the program started from a
// copy of the built tree, its settings window opened with Ctrl+T, the
// calendar of a daylight-saving field popped up with a real click, its month
// button clicked round the end of the year, a day picked, and the settings
// file it writes read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/app_driver.h"
#include "toolkit/daz_date.h"

namespace {

using bq_test::AppRun;

// The settings window's Solar tab, its daylight-saving fields' calendar
// buttons, the box that saves the settings and Apply (its own coordinates).
constexpr int kSolarTabX = 319, kSolarTabY = 13;
constexpr int kDlsStartButtonX = 183, kDlsEndButtonX = 263, kDlsButtonY = 191;
constexpr int kSaveCheckX = 108, kSaveCheckY = 413;
constexpr int kApplyX = 590, kApplyY = 412;

// The popup calendar (its own coordinates): the next-month button, and the
// centre of a day's button in a month whose first day falls on `weekday`
// (0 Sunday): six rows of seven 20-pixel cells below the two header rows.
constexpr int kNextMonthX = 111, kNextMonthY = 12;
void dayCentre(int day, int weekday, int* x, int* y) {
  const int cell = weekday + day - 1;
  *x = 3 + 20 * (cell % 7) + 9;
  *y = 42 + 20 * (cell / 7) + 9;
}

int option(const std::string& settings, const std::string& key) {
  const size_t at = settings.find("<" + key + ">");
  if (at == std::string::npos) return -1;
  return std::atoi(settings.c_str() + at + key.size() + 2);
}

// The fields keep day numbers of a year without leap day: 1 to 31 in
// January, 335 to 365 in December.
TEST(AppDates, TheCalendarOfADayFieldGoesFromDecemberToJanuary) {
  AppRun app;
  ASSERT_TRUE(app.start({})) << app.output();
  const std::string win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(win.empty()) << app.output();
  // The settings file read (or made) at start would set the fields again:
  // wait for it.
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::fileExists(app.dir() + "brisquel.rc4"); }, 30));
  ASSERT_TRUE(app.key(win, "ctrl+t"));
  const std::string settings = app.waitWindow("^Settings$", 10);
  ASSERT_FALSE(settings.empty());
  const bq_test::WindowGeometry s = bq_test::waitSettled(settings);
  ASSERT_TRUE(s.valid());
  ASSERT_TRUE(app.click(s.x + kSolarTabX, s.y + kSolarTabY));

  // The popup opens on this month of this year, the first time.
  const std::time_t now = std::time(nullptr);
  std::tm today;
  localtime_r(&now, &today);
  const int month = today.tm_mon + 1, year = today.tm_year + 1900;
  const int januaryFirst = FDate::day_of_week(year, 1, 1);

  struct Pick {
    int buttonX;
    int nextMonthClicks;  // from the month shown
    int day;              // of January
  } picks[] = {{kDlsStartButtonX, 13 - month, 15}, {kDlsEndButtonX, 0, 20}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.day);
    const std::vector<std::string> known = app.visibleWindows();
    ASSERT_TRUE(app.click(s.x + p.buttonX, s.y + kDlsButtonY));
    const std::string popup = app.waitNewWindow(known);
    ASSERT_FALSE(popup.empty()) << "no calendar";
    const bq_test::WindowGeometry c = bq_test::waitSettled(popup);
    ASSERT_TRUE(c.valid());
    for (int i = 0; i < p.nextMonthClicks; i++) {
      ASSERT_TRUE(app.click(c.x + kNextMonthX, c.y + kNextMonthY));
      ASSERT_TRUE(bq_test::waitScreenSettled(c.x, c.y, c.w, c.h));
    }
    app.screenshot("calendar_january_" + std::to_string(p.day) + ".png");
    int x = 0, y = 0;
    dayCentre(p.day, januaryFirst, &x, &y);
    ASSERT_TRUE(app.click(c.x + x, c.y + y));
    ASSERT_TRUE(bq_test::waitGone(app, popup));
  }
  app.screenshot("calendar_fields.png");
  ASSERT_TRUE(app.click(s.x + kSaveCheckX, s.y + kSaveCheckY));
  ASSERT_TRUE(app.click(s.x + kApplyX, s.y + kApplyY));
  const std::string file = app.dir() + "brisquel.rc4";
  ASSERT_TRUE(bq_test::waitFor([&] { return option(bq_test::readFile(file), "kDaylightSavingEnd") > 0; }, 10))
      << bq_test::readFile(file);
  const std::string written = bq_test::readFile(file);
  EXPECT_EQ(option(written, "kDaylightSavingStart"), 15);
  EXPECT_EQ(option(written, "kDaylightSavingEnd"), 20);
  app.key(win, "ctrl+q");
  EXPECT_EQ(app.waitExit(10), 0);
}

}  // namespace
