// The settings and the weather data as a person edits them: the program
// started from a copy of the built tree, its settings window opened with
// Ctrl+T, fields typed, boxes ticked, bars dragged and buttons clicked
// through the X server; the files it writes read back, and the program
// started again to see that it keeps what was saved.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/meteo.h"
#include "tests/support/app_driver.h"

namespace {

using bq_test::AppRun;
using bq_test::Rgb8;
using bq_test::Screenshot;
using bq_test::typeText;

bool drag(int x0, int y0, int x1, int y1) {
  const std::string cmd = "xdotool mousemove --sync " + std::to_string(x0) + " " + std::to_string(y0) +
                          " mousedown 1 sleep 0.2 mousemove --sync " + std::to_string(x0) + " " +
                          std::to_string((y0 + y1) / 2) + " sleep 0.2 mousemove --sync " + std::to_string(x1) +
                          " " + std::to_string(y1) + " sleep 0.2 mouseup 1";
  return system(cmd.c_str()) == 0;
}

// Answers the program's text prompt that the click opens: the pointer over
// it (keys go to the window under the pointer), the text typed, Enter.
void answerPrompt(AppRun& app, int clickX, int clickY, const std::string& text) {
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(clickX, clickY));
  std::string prompt = app.waitNewWindow(known);
  ASSERT_FALSE(prompt.empty()) << "no prompt";
  bq_test::WindowGeometry g = bq_test::waitSettled(prompt);
  ASSERT_TRUE(g.valid());
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(g.x + 60) + " " + std::to_string(g.y + 10)).c_str()),
            0);
  typeText(text);
  ASSERT_EQ(system("xdotool key Return"), 0);
}

// Where things are in the settings window (its own coordinates).
constexpr int kSolarTabX = 319, kSolarTabY = 13;
constexpr int kLatitudeX = 220, kLatitudeY = 59;
constexpr int kSaveCheckX = 108, kSaveCheckY = 413;
constexpr int kApplyX = 590, kApplyY = 412;
constexpr int kWeatherCheckX = 448, kWeatherCheckY = 249;
constexpr int kWeatherActionsX = 654, kWeatherActionsY = 270;
constexpr int kMonthlyValueX = 555, kMonthlyValueY = 60;

// The program started on a tree, its main window found.
struct Program {
  AppRun& app;
  std::string win;
  std::string settings = "";
  // Started, its window shown and its settings file read (or made): a
  // settings window opened before that shows the defaults. The kernel tells
  // when the program closes the file, or renames the one it wrote into place.
  bool start() {
    const int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0) return false;
    inotify_add_watch(watch, app.dir().c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MOVED_TO);
    bool settingsRead = false;
    if (app.start({})) {
      win = app.waitWindow("^Brisquel");
      settingsRead = bq_test::waitFor([&] { return closedSettings(watch); }, 30);
    }
    close(watch);
    return !win.empty() && settingsRead;
  }
  static bool closedSettings(int watch) {
    alignas(inotify_event) char events[4096];
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && std::string(e->name) == "brisquel.rc4") return true;
      at += sizeof(inotify_event) + e->len;
    }
    return false;
  }
  // Ctrl+T: the settings window and its place.
  bq_test::WindowGeometry openSettings() {
    app.key(win, "ctrl+t");
    settings = app.waitWindow("^Settings$", 5);
    if (settings.empty()) return {};
    return bq_test::waitSettled(settings);
  }
  int quit() {
    app.key(win, "ctrl+q");
    return app.waitExit(10);
  }
};

float settingsLatitude(const std::string& file) {
  const std::string text = bq_test::readFile(file);
  const size_t at = text.find("<kLatitude>");
  if (at == std::string::npos) return NAN;
  return std::stof(text.substr(at + 11));
}

TEST(AppSettings, TheLatitudeIsSavedWhenAskedAndReadAgainAtTheNextStart) {
  AppRun app;
  Program p{app, ""};
  const std::string file = app.dir() + "brisquel.rc4";
  ASSERT_TRUE(p.start()) << app.output();
  bq_test::WindowGeometry s = p.openSettings();
  ASSERT_TRUE(s.valid()) << app.output();
  app.screenshot("settings_display.png");
  ASSERT_TRUE(app.click(s.x + kSolarTabX, s.y + kSolarTabY));
  ASSERT_TRUE(app.click(s.x + kLatitudeX, s.y + kLatitudeY));
  ASSERT_TRUE(app.key(p.settings, "ctrl+a"));
  typeText("45.5");
  // Without the box ticked, Apply writes no file.
  ASSERT_TRUE(app.click(s.x + kApplyX, s.y + kApplyY));
  // Apply ends by closing the window.
  ASSERT_TRUE(bq_test::waitGone(app, p.settings));
  EXPECT_NE(settingsLatitude(file), 45.5f);
  s = p.openSettings();
  ASSERT_TRUE(app.click(s.x + kSolarTabX, s.y + kSolarTabY));
  ASSERT_TRUE(app.click(s.x + kSaveCheckX, s.y + kSaveCheckY));
  app.screenshot("settings_solar.png");
  ASSERT_TRUE(app.click(s.x + kApplyX, s.y + kApplyY));
  ASSERT_TRUE(bq_test::waitFor([&] { return settingsLatitude(file) == 45.5f; }, 5)) << bq_test::readFile(file);
  EXPECT_EQ(p.quit(), 0);

  // Started again, it reads the file; the file then goes, and saving again
  // without typing writes the latitude the field shows (a program that had
  // not read it would write its default).
  ASSERT_TRUE(p.start()) << app.output();
  s = p.openSettings();
  ASSERT_TRUE(s.valid());
  ASSERT_EQ(std::remove(file.c_str()), 0);
  ASSERT_TRUE(app.click(s.x + kSolarTabX, s.y + kSolarTabY));
  app.screenshot("settings_restarted.png");
  ASSERT_TRUE(app.click(s.x + kSaveCheckX, s.y + kSaveCheckY));
  ASSERT_TRUE(app.click(s.x + kApplyX, s.y + kApplyY));
  ASSERT_TRUE(bq_test::waitFor([&] { return !std::isnan(settingsLatitude(file)); }, 5));
  EXPECT_EQ(settingsLatitude(file), 45.5f);
  EXPECT_EQ(p.quit(), 0);
}

// Runs of a colour along a screen row, as (first x, last x) pairs.
std::vector<std::pair<int, int>> runs(const Screenshot& shot, int y, int x0, int x1, Rgb8 c, int tol) {
  std::vector<std::pair<int, int>> out;
  for (int x = x0; x < x1; x++) {
    if (shot.count(x, y, 1, 1, c, tol) == 0) continue;
    if (!out.empty() && out.back().second == x - 1)
      out.back().second = x;
    else
      out.push_back({x, x});
  }
  return out;
}

TEST(AppSettings, ANewWeatherFileIsMadeInTheEditorAndReadBackByTheWeatherReader) {
  AppRun app;
  Program p{app, ""};
  ASSERT_TRUE(p.start()) << app.output();
  bq_test::WindowGeometry s = p.openSettings();
  ASSERT_TRUE(s.valid());
  ASSERT_TRUE(app.click(s.x + kSolarTabX, s.y + kSolarTabY));
  ASSERT_TRUE(app.click(s.x + kWeatherCheckX, s.y + kWeatherCheckY));
  // The actions menu: "New" first, then its name prompt.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.openMenu(s.x + kWeatherActionsX, s.y + kWeatherActionsY));
  ASSERT_EQ(system("xdotool key Down Return"), 0);
  std::string prompt = app.waitNewWindow(known);
  ASSERT_FALSE(prompt.empty()) << "no name prompt";
  bq_test::WindowGeometry pg = bq_test::waitSettled(prompt);
  ASSERT_TRUE(pg.valid());
  ASSERT_TRUE(app.click(pg.x + 60, pg.y + 10));
  typeText("mine.txt");
  ASSERT_EQ(system("xdotool key Return"), 0);
  std::string editor = app.waitWindow("^Weather data file edition$", 5);
  ASSERT_FALSE(editor.empty());
  bq_test::WindowGeometry e = bq_test::waitSettled(editor);
  ASSERT_TRUE(e.valid());
  app.screenshot("editor_opened.png");

  // The day: the calendar of the day field, today picked with Enter.
  std::time_t now = std::time(nullptr);
  std::tm today = *std::localtime(&now);
  // The calendar pops up holding the keyboard.
  ASSERT_TRUE(app.openMenu(e.x + 380, e.y + 51));
  ASSERT_EQ(system("xdotool key Return"), 0);
  ASSERT_TRUE(bq_test::waitKeyboardFree());

  // The 24 hour bars stand as short marks on the base line: the 13th is
  // hour 12, dragged above the top of the scale.
  Screenshot shot;
  std::vector<std::pair<int, int>> marks;
  int markY = -1;
  bq_test::waitScreen(app, "editor_day.png", shot, [&](const Screenshot& x) {
    marks.clear();
    for (int y = e.y + 200; y < e.y + 250 && marks.size() != 24; y++) {
      marks = runs(x, y, e.x + 40, e.x + 380, {100, 20, 20}, 30);
      markY = y;
    }
    return marks.size() == 24;
  });
  ASSERT_EQ(marks.size(), 24u) << "the hour marks of the picked day";
  const int barX = (marks[12].first + marks[12].second) / 2;
  ASSERT_TRUE(drag(barX, markY - 10, barX, e.y + 50));
  // The bar now reaches the top of the scale, the others stay low.
  bq_test::waitScreen(app, "editor_dragged.png", shot, [&](const Screenshot& x) {
    return x.count(barX - 1, e.y + 110, 3, 100, {250, 50, 50}, 20) > 250;
  });
  EXPECT_GT(shot.count(barX - 1, e.y + 110, 3, 100, {250, 50, 50}, 20), 250);
  const int other = (marks[5].first + marks[5].second) / 2;
  EXPECT_EQ(shot.count(other - 1, e.y + 110, 3, 100, {250, 50, 50}, 20), 0);
  ASSERT_TRUE(app.click(e.x + 345, e.y + 292));  // Save file
  const std::string path = app.dir() + "Annexes/meteo/mine.txt";
  // Written whole: it reads, and its size no longer changes.
  size_t size = 0;
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        const size_t now = bq_test::readFile(path).size();
        meteoFileData whole;
        const bool same = now > 0 && now == size && whole.read(path.c_str()) == 1;
        size = now;
        return same;
      },
      10));

  meteoFileData back;
  ASSERT_EQ(back.read(path.c_str()), 1) << bq_test::readFile(path);
  const float* row = back.jourData(today.tm_mon + 1, today.tm_mday);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[12], 1000) << bq_test::readFile(path);
  float rest = 0;
  for (int i = 0; i < 72; i++) rest += i == 12 ? 0 : row[i];
  EXPECT_EQ(rest, 0);
  EXPECT_EQ(p.quit(), 0);
}

// The monthly table of a settings file: 12 rows of 8 values.
std::vector<std::vector<float>> monthlyRows(const std::string& file) {
  std::vector<std::vector<float>> rows;
  const std::string text = bq_test::readFile(file);
  const size_t at = text.find("<erasMonthlyData>");
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(at + 17));
  for (int m = 0; m < 12; m++) {
    std::vector<float> row(8);
    for (float& v : row) in >> v;
    if (!in) return {};
    rows.push_back(row);
  }
  return rows;
}

TEST(AppSettings, WindSpeedsAreShownInKmPerHourAndStoredInMetresPerSecond) {
  AppRun app;
  Program p{app, ""};
  const std::string file = app.dir() + "brisquel.rc4";
  // Every month: wind 10 m/s, that is 36 km/h.
  std::string settings = "<bq-settings-section>\n<options_end>\n<erasMonthlyData>";
  for (int m = 0; m < 12; m++) settings += "\n4.0 0.1 0.3 0.4 20.0 10.0 1.0 0.9";
  ASSERT_TRUE(bq_test::writeFile(file, settings + "\n"));
  ASSERT_TRUE(p.start()) << app.output();
  bq_test::WindowGeometry s = p.openSettings();
  ASSERT_TRUE(s.valid());
  ASSERT_TRUE(app.click(s.x + kSolarTabX, s.y + kSolarTabY));
  ASSERT_TRUE(app.openMenu(s.x + kMonthlyValueX, s.y + kMonthlyValueY));
  // From "Humidity", five items down: "Wind speed [km/h]".
  ASSERT_EQ(system("xdotool key Down Down Down Down Down Return"), 0);
  ASSERT_TRUE(bq_test::waitKeyboardFree());
  // Twelve red bars of equal height: 36 of a 0 to 200 scale.
  const int baseY = s.y + 72 + 118 - 16;
  Screenshot shot;
  std::vector<std::pair<int, int>> bars;
  bq_test::waitScreen(app, "monthly_wind.png", shot, [&](const Screenshot& x) {
    bars = runs(x, baseY, s.x + 440, s.x + 665, {250, 50, 50}, 30);
    return bars.size() == 12;
  });
  ASSERT_EQ(bars.size(), 12u);
  auto height = [&](int x) {
    int h = 0;
    for (int y = baseY; y > s.y + 72; y--) h += shot.count(x, y, 1, 1, {250, 50, 50}, 30);
    return h;
  };
  const int x0 = (bars[0].first + bars[0].second) / 2;
  const int h36 = height(x0);
  EXPECT_GT(h36, 5);
  EXPECT_EQ(height((bars[7].first + bars[7].second) / 2), h36);
  // January dragged to the top: 200 km/h.
  ASSERT_TRUE(drag(x0, baseY - h36 / 2, x0, s.y + 40));
  bq_test::waitScreen(app, "monthly_wind_dragged.png", shot, [&](const Screenshot&) { return height(x0) > h36; });
  const int h200 = height(x0);
  EXPECT_NEAR((double)h36 / h200, 36.0 / 200.0, 0.03);
  ASSERT_TRUE(app.click(s.x + kSaveCheckX, s.y + kSaveCheckY));
  ASSERT_TRUE(app.click(s.x + kApplyX, s.y + kApplyY));
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::readFile(file).find("<kLatitude>") != std::string::npos; }, 5));
  std::vector<std::vector<float>> rows = monthlyRows(file);
  ASSERT_EQ(rows.size(), 12u) << bq_test::readFile(file);
  EXPECT_NEAR(rows[0][5], 200 / 3.6, 1e-4);
  for (int m = 1; m < 12; m++) EXPECT_NEAR(rows[m][5], 10, 1e-5) << m;
  EXPECT_NEAR(rows[3][3], 0.4, 1e-6);
  EXPECT_EQ(p.quit(), 0);
}

}  // namespace

namespace {

// The actions menu button of the main window, and the list of the surface
// properties dialog (their windows' own coordinates).
constexpr int kActionsX = 765, kActionsY = 56;
constexpr int kTypesListX = 2, kTypesListY = 2, kTypesListW = 102, kTypesListH = 180;
constexpr int kStoreTypeX = 122, kStoreTypeY = 62;

bq_test::WindowGeometry openSurfaceProps(AppRun& app, const std::string& win) {
  bq_test::WindowGeometry g = app.geometry(win);
  if (!app.openMenu(g.x + kActionsX, g.y + kActionsY)) return {};
  app.screenshot("actions_menu.png");
  // The last item of the actions menu, under its button.
  app.click(g.x + kActionsX + 35, g.y + kActionsY + 129);
  std::string id = app.waitWindow("^Surface properties$", 5);
  if (id.empty()) return {};
  return bq_test::waitSettled(id);
}

// Dark pixels of the types list: the rows' titles.
int listText(const Screenshot& shot, const bq_test::WindowGeometry& d) {
  return shot.count(d.x + kTypesListX + 2, d.y + kTypesListY + 2, kTypesListW - 4, kTypesListH - 4, {0, 0, 0}, 90);
}

void storeType(AppRun& app, const bq_test::WindowGeometry& d, const std::string& name) {
  answerPrompt(app, d.x + kStoreTypeX, d.y + kStoreTypeY, name);
}

TEST(AppSettings, AStoredSurfaceTypeIsWrittenAtOnceAndListedAtTheNextStart) {
  AppRun app;
  Program p{app, ""};
  const std::string file = app.dir() + "surface_props.dat";
  ASSERT_TRUE(p.start()) << app.output();
  bq_test::WindowGeometry d = openSurfaceProps(app, p.win);
  ASSERT_TRUE(d.valid()) << app.output();
  Screenshot shot = app.screenshot("types_empty.png");
  EXPECT_EQ(listText(shot, d), 0);
  storeType(app, d, "brick");
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::readFile(file).find("brick") != std::string::npos; }, 5));
  EXPECT_EQ(p.quit(), 0);

  ASSERT_TRUE(p.start()) << app.output();
  d = openSurfaceProps(app, p.win);
  ASSERT_TRUE(d.valid());
  shot = app.screenshot("types_listed.png");
  EXPECT_GT(listText(shot, d), 15);
  // A second type: the file then holds both (a program that had not read
  // the first would write the second alone).
  // Its values are those of "brick": the program asks first; OK.
  std::vector<std::string> known = app.visibleWindows();
  storeType(app, d, "tile");
  std::string question = app.waitNewWindow(known);
  ASSERT_FALSE(question.empty()) << "no question about the same values";
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  app.screenshot("types_same_values.png");
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(q.x + 60) + " " + std::to_string(q.y + 10) +
                    " key Return").c_str()),
            0);
  ASSERT_TRUE(bq_test::waitFor([&] { return bq_test::readFile(file).find("tile") != std::string::npos; }, 5));
  const std::string text = bq_test::readFile(file);
  EXPECT_NE(text.find("brick"), std::string::npos) << text;
  EXPECT_EQ(p.quit(), 0);
}

// The name prompt of a new surface type is an input titled as such, with
// OK and Cancel: Cancel, clicked after a name is typed, stores nothing.
TEST(AppSettings, ACancelledTypeNamePromptStoresNothing) {
  AppRun app;
  Program p{app, ""};
  const std::string file = app.dir() + "surface_props.dat";
  ASSERT_TRUE(p.start()) << app.output();
  bq_test::WindowGeometry d = openSurfaceProps(app, p.win);
  ASSERT_TRUE(d.valid()) << app.output();
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(d.x + kStoreTypeX, d.y + kStoreTypeY));
  std::string prompt = app.waitNewWindow(known);
  ASSERT_FALSE(prompt.empty()) << "no prompt";
  bq_test::WindowGeometry q = bq_test::waitSettled(prompt);
  ASSERT_TRUE(q.valid());
  EXPECT_EQ(app.windowName(prompt), "Input");
  ASSERT_EQ(system(("xdotool mousemove --sync " + std::to_string(q.x + 60) + " " + std::to_string(q.y + 10)).c_str()),
            0);
  typeText("gravel");
  app.screenshot("type_name_prompt.png");
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  ASSERT_TRUE(bq_test::waitGone(app, prompt));
  bq_test::pause(0.5);
  EXPECT_EQ(bq_test::readFile(file).find("gravel"), std::string::npos);
  EXPECT_EQ(p.quit(), 0);
  EXPECT_EQ(bq_test::readFile(file).find("gravel"), std::string::npos);
}

// A latitude out of its range typed in a scene's properties is refused with
// a warning, titled so, and the dialog stays open; a latitude within the
// range is taken and closes it.
TEST(AppSettings, ASceneLatitudeOutOfRangeIsRefused) {
  AppRun app;
  const std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(app.start({scene}));
  const std::string win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(win.empty()) << app.output();
  bq_test::WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();
  // The scene list's first row, then its menu's third item.
  ASSERT_TRUE(app.openMenu(g.x + 60, g.y + 64 + 30, 3));
  ASSERT_TRUE(bq_test::xdotool("key Down sleep 0.2 key Down sleep 0.2 key Return"));
  std::string props = app.waitWindow("^box\\.urb$", 5);
  ASSERT_FALSE(props.empty()) << app.output();
  bq_test::WindowGeometry d = bq_test::waitSettled(props);
  ASSERT_TRUE(d.valid());
  auto typeLatitude = [&](const std::string& value) {
    ASSERT_TRUE(app.click(d.x + 270, d.y + 45));
    ASSERT_TRUE(bq_test::xdotool("key ctrl+a"));
    typeText(value);
  };
  typeLatitude("95");
  // Apply, at the dialog's bottom right.
  ASSERT_EQ(bq_test::clickAndAnswer(app, d.x + d.w - 50, d.y + d.h - 18, "latitude_refused.png"), "Warning")
      << "the latitude was taken without a word";
  bq_test::pause(0.5);
  std::vector<std::string> shown = app.visibleWindows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), props), shown.end()) << "the dialog closed";
  typeLatitude("45");
  ASSERT_TRUE(app.click(d.x + d.w - 50, d.y + d.h - 18));
  EXPECT_TRUE(bq_test::waitGone(app, props));
  // Quitting offers to save the changed workspace: not saved.
  std::vector<std::string> before = app.visibleWindows();
  app.key(win, "ctrl+q");
  std::string question = app.waitNewWindow(before, 5);
  app.screenshot("latitude_quit.png");
  if (!question.empty()) {
    bq_test::WindowGeometry qg = bq_test::waitSettled(question);
    ASSERT_TRUE(bq_test::clickMessageButton(app, qg, 1));
  }
  EXPECT_EQ(app.waitExit(10), 0);
}

}  // namespace

namespace {

using bq_test::kViewBackground;
using bq_test::kViewH;
using bq_test::kViewW;
using bq_test::kViewX;
using bq_test::kViewY;

// The faces' properties of an urban-model file: per face vegetal, opacity,
// diffusion, albedo, emissivity, surface temperature.
std::vector<std::vector<float>> facesProps(const std::string& path) {
  std::vector<std::vector<float>> out;
  const std::string text = bq_test::readFile(path);
  const size_t at = text.find("FACES-PROPS\n");
  if (at == std::string::npos) return out;
  std::istringstream in(text.substr(at + 12));
  int fields = 0, n = 0;
  in >> fields >> n;
  for (int i = 0; i < n && in; i++) {
    std::vector<float> row(11);
    for (float& v : row) in >> v;
    out.push_back(std::vector<float>(row.begin() + 1, row.begin() + 7));
  }
  return out;
}

TEST(AppSettings, AFaceClickedInTheViewTakesTheSurfacePropertiesApplied) {
  AppRun app;
  Program p{app, ""};
  const std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(bq_test::startWithFltkChooser(app, {scene}));
  p.win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(p.win.empty()) << app.output();
  bq_test::WindowGeometry g = app.geometry(p.win);
  ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();

  // The box seen from above: its drawing's middle is the top face.
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        Screenshot shot = app.screenshot("box.png");
        minX = minY = 1 << 30;
        maxX = maxY = -1;
        for (int y = kViewY + 2; y < kViewY + kViewH - 70; y++)
          for (int x = kViewX + 2; x < kViewX + kViewW - 2; x++) {
            if (shot.count(g.x + x, g.y + y, 1, 1, kViewBackground, 2)) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
          }
        return maxX - minX > 250 && maxY - minY > 150;
      },
      10));
  ASSERT_TRUE(bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH));
  ASSERT_TRUE(app.click(g.x + (minX + maxX) / 2, g.y + (minY + maxY) / 2));
  // The face is outlined in the highlight red once picked.
  ASSERT_TRUE(bq_test::waitFor(
      [&] {
        Screenshot shot = app.screenshot("face_clicked.png");
        return shot.count(g.x + kViewX, g.y + kViewY, kViewW, kViewH - 70, {255, 0, 0}, 40) > 500;
      },
      3));

  bq_test::WindowGeometry d = openSurfaceProps(app, p.win);
  ASSERT_TRUE(d.valid());
  // Vegetation ticked and 35 degrees typed, then Apply.
  ASSERT_TRUE(app.click(d.x + 168, d.y + 15));
  ASSERT_TRUE(app.click(d.x + 275, d.y + 119));
  ASSERT_EQ(system("xdotool key End BackSpace BackSpace BackSpace BackSpace"), 0);
  typeText("35");
  app.screenshot("props_set.png");
  // Applied before the keys below: the program takes the server's events
  // in their order.
  ASSERT_TRUE(app.click(d.x + 348, d.y + 192));

  // Quit: the changed scene is saved under a new name, the workspace not.
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.key(p.win, "ctrl+q"));
  ASSERT_TRUE(bq_test::answerWithReturn(app, known)) << "no question about the changed scene";
  app.screenshot("scene_question.png");
  ASSERT_NO_FATAL_FAILURE(bq_test::chooseFile(app, known, "saved.urb", 7));  // in place of "box.urb"
  const std::string saved = app.dir() + "saved.urb";
  ASSERT_TRUE(bq_test::waitFor([&] { return facesProps(saved).size() == 6; }, 5)) << bq_test::readFile(saved);
  // A workspace question may follow: NO.
  std::string more = app.waitNewWindow(known, 2);
  if (!more.empty()) {
    bq_test::WindowGeometry m = bq_test::waitSettled(more);
    ASSERT_TRUE(bq_test::clickMessageButton(app, m, 1));
  }
  EXPECT_EQ(app.waitExit(10), 0) << app.output();

  const auto props = facesProps(saved);
  ASSERT_EQ(props.size(), 6u);
  // Face 1, the top, is vegetal: opacity 0.75 and no diffusion whatever the
  // sliders showed; the default reflection 30 % and emissivity 95 %.
  const std::vector<float> top = {1, 0.75f, 0, 0.3f, 0.95f, 35};
  for (int k = 0; k < 6; k++) EXPECT_NEAR(props[1][k], top[k], 1e-5) << k;
  for (int f : {0, 2, 3, 4, 5}) {
    EXPECT_EQ(props[f][0], 0) << f;
    EXPECT_EQ(props[f][1], 1) << f;
    EXPECT_EQ(props[f][5], 23) << f;
  }
}

}  // namespace

namespace {

// Pixels of the view's upper part that lean to a colour: red (preview) or
// blue (elements).
// The part of the view right of the editor (which lies over the view's left
// side) is read.
int viewPixels(const Screenshot& shot, const bq_test::WindowGeometry& g, bool red, int fromX) {
  int n = 0;
  for (int y = kViewY + 2; y < kViewY + kViewH - 70; y++)
    for (int x = std::max(kViewX + 2, fromX - g.x); x < kViewX + kViewW - 2; x++) {
      Rgb8 p = shot.at(g.x + x, g.y + y);
      n += red ? (p.r > p.g + 25 && p.r > p.b + 25) : (p.b > p.r + 40 && p.b > p.g + 40);
    }
  return n;
}

TEST(AppElementEditor, AZonePickedOnAFaceAndAPolylineTypedAreMade) {
  AppRun app;
  const std::string scene = app.dir() + "box.urb";
  ASSERT_TRUE(bq_test::writeFile(scene, bq_test::boxScene()));
  ASSERT_TRUE(bq_test::startWithFltkChooser(app, {scene}));
  std::string win = app.waitWindow("^Brisquel");
  ASSERT_FALSE(win.empty()) << app.output();
  bq_test::WindowGeometry g = app.geometry(win);
  ASSERT_TRUE(bq_test::waitSceneShown(app, g)) << app.output();
  // Ctrl+E; a key sent while the program still settles after loading may be
  // lost, so it is sent again until the editor shows.
  std::string editor;
  for (int i = 0; i < 4 && editor.empty(); i++) {
    ASSERT_TRUE(app.key(win, "ctrl+e"));
    editor = app.waitWindow("^New element$", 4);
  }
  if (editor.empty()) app.screenshot("no_editor.png");
  ASSERT_FALSE(editor.empty()) << app.output();
  bq_test::WindowGeometry e = bq_test::waitSettled(editor);
  ASSERT_TRUE(e.valid());
  // "Zone" in the type menu: two items below "Points".
  ASSERT_TRUE(app.openMenu(e.x + 150, e.y + 16));
  ASSERT_EQ(system("xdotool key Down Down Return"), 0);
  ASSERT_TRUE(bq_test::waitKeyboardFree());

  // Three points on the box's top face (its outline spans the view's middle
  // 300 x 200 pixels): the preview in red.
  const int cx = g.x + kViewX + kViewW / 2, cy = g.y + kViewY + (kViewH - 70) / 2 + 30;
  const int picks[3][2] = {{cx - 60, cy - 40}, {cx + 60, cy - 40}, {cx + 60, cy + 40}};
  for (const auto& p : picks) {
    ASSERT_TRUE(app.click(p[0], p[1]));
    bq_test::waitScreenSettled(g.x + kViewX, g.y + kViewY, kViewW, kViewH);
  }
  Screenshot shot;
  bq_test::waitScreen(app, "zone_preview.png", shot,
                      [&](const Screenshot& x) { return viewPixels(x, g, true, e.x + e.w) > 1500; });
  EXPECT_GT(viewPixels(shot, g, true, e.x + e.w), 1500);
  EXPECT_EQ(viewPixels(shot, g, false, e.x + e.w), 0);
  ASSERT_TRUE(app.click(e.x + 235, e.y + 357));  // Create
  bq_test::waitScreen(app, "zone_made.png", shot, [&](const Screenshot& x) {
    return viewPixels(x, g, false, e.x + e.w) > 120 * 80 / 2 * 8 / 10 && viewPixels(x, g, true, e.x + e.w) < 100;
  });
  // The zone drawn in its blue over half of the 120 x 80 triangle's area.
  const int zone = viewPixels(shot, g, false, e.x + e.w);
  EXPECT_GT(zone, 120 * 80 / 2 * 8 / 10);
  EXPECT_LT(viewPixels(shot, g, true, e.x + e.w), 100);

  // A polyline typed by coordinates across the top face.
  ASSERT_TRUE(app.openMenu(e.x + 150, e.y + 16));
  ASSERT_EQ(system("xdotool key Up Return"), 0);
  ASSERT_TRUE(bq_test::waitKeyboardFree());
  ASSERT_TRUE(app.click(e.x + 190, e.y + 150));
  typeText("20 20 50.1 280 20 50.1");
  // The points field's text, then Create: accepted, the field empties and
  // no message comes.
  auto fieldText = [&](const Screenshot& s) { return s.count(e.x + 102, e.y + 88, 180, 140, {0, 0, 0}, 60); };
  bq_test::waitScreen(app, "polyline_typed.png", shot, [&](const Screenshot& x) { return fieldText(x) > 40; });
  EXPECT_GT(fieldText(shot), 40);
  std::vector<std::string> known = app.visibleWindows();
  ASSERT_TRUE(app.click(e.x + 235, e.y + 357));
  bq_test::waitScreen(app, "polyline_made.png", shot, [&](const Screenshot& x) { return fieldText(x) == 0; });
  EXPECT_EQ(fieldText(shot), 0);
  EXPECT_EQ(app.visibleWindows(), known);
  // Quit: the changed workspace is offered for saving; NO.
  app.key(win, "ctrl+q");
  std::string question = app.waitNewWindow(known, 5);
  ASSERT_FALSE(question.empty()) << "no question about the changed workspace";
  bq_test::WindowGeometry q = bq_test::waitSettled(question);
  ASSERT_TRUE(q.valid());
  ASSERT_TRUE(bq_test::clickMessageButton(app, q, 1));
  EXPECT_EQ(app.waitExit(10), 0) << app.output();
}

}  // namespace
