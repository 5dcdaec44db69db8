// The dialog window, the registry list and the counters: real windows on a
// private X server, moved, typed into and clicked through it.
// GoogleTest before the X11 headers (their macros clash with its names).
#include <gtest/gtest.h>

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/eras_solar.h"
#include "core/locale.h"
#include "gui/dialog_base.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_files.h"

namespace {

using daz_test::WidgetTest;

int hookCalls = 0;
int hookCode = 0;
void recordHook(bq_dialog*, int code) {
  hookCalls++;
  hookCode = code;
}

int pressed = 0;
void pressCb(Fl_Widget*, void* data) { pressed = (int)(long)data; }

TEST_F(WidgetTest, ABorderlessDialogMovesWithThePointerABorderedOneDoesNot) {
  struct Case {
    bool border;
    int moveX, moveY;
  } cases[] = {{false, 37, 21}, {true, 0, 0}};
  for (const Case& c : cases) {
    bq_dialog d(200, 150, 220, 120, "drag");
    d.end();
    d.border(c.border);
    daz_test::showAndWait(&d);
    int x0 = d.x(), y0 = d.y();
    int sx = daz_test::rootX(&d) + 100, sy = daz_test::rootY(&d) + 60;
    daz_test::dragThrough({{sx, sy}, {sx + 10, sy + 5}, {sx + 25, sy + 15}, {sx + 37, sy + 21}});
    daz_test::waitUntil([&] { return d.x() != x0 || !c.moveX; }, 2.0);
    daz_test::sync();
    EXPECT_EQ(d.x() - x0, c.moveX) << "border " << c.border;
    EXPECT_EQ(d.y() - y0, c.moveY) << "border " << c.border;
    d.hide();
  }
}

TEST_F(WidgetTest, EscapeHidesTheDialogAndTellsItsHook) {
  bq_dialog d(150, 150, 200, 100, "keys");
  d.end();
  d.hook = recordHook;
  hookCalls = 0;
  daz_test::showAndWait(&d);
  // Without a window manager the keys go to the window under the pointer.
  daz_test::mouseTo(&d, 20, 20);
  daz_test::key("Escape");
  EXPECT_TRUE(daz_test::waitUntil([&] { return !d.shown() || !d.visible(); }));
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(hookCode, 666);
  // Any way of hiding tells the hook.
  daz_test::showAndWait(&d);
  d.hide();
  EXPECT_EQ(hookCalls, 2);
}

// Enter runs the last direct child of the default type; one inside a group
// is not searched.
TEST_F(WidgetTest, EnterRunsTheDialogsDefaultButton) {
  struct Case {
    bool direct;
    int expected;
  } cases[] = {{true, 2}, {false, 0}};
  for (const Case& c : cases) {
    bq_dialog d(150, 150, 200, 100, "enter");
    Fl_Button first(10, 10, 50, 20, "one");
    first.type(kBqDefaultButtonType);
    first.callback(pressCb, (void*)1);
    Fl_Group g(70, 10, 120, 40);
    Fl_Button inner(80, 15, 50, 20, "in");
    inner.type(kBqDefaultButtonType);
    inner.callback(pressCb, (void*)3);
    g.end();
    Fl_Button second(10, 60, 50, 20, "two");
    second.type(kBqDefaultButtonType);
    second.callback(pressCb, (void*)2);
    d.end();
    if (!c.direct) {
      d.remove(first);
      d.remove(second);
    }
    pressed = 0;
    daz_test::showAndWait(&d);
    daz_test::mouseTo(&d, 150, 80);
    daz_test::key("Return");
    EXPECT_EQ(pressed, c.expected) << c.direct;
    d.hide();
  }
}

// Dark pixels of the window in a rectangle: the text of a label.
int darkPixels(Fl_Window* w, int x, int y, int width, int height) {
  const std::vector<unsigned char> px = daz_test::windowPixels(w);
  int n = 0;
  for (int j = y; j < y + height; j++)
    for (int i = x; i < x + width; i++) {
      const daz_test::Rgb c = daz_test::pixelAt(px, w->w(), i, j);
      n += c.r + c.g + c.b < 200;
    }
  return n;
}

// A label that a small button draws beside its own box (the results
// window's "Relative" and "Absolute") stays when another window covered
// only the label: the uncovered part is drawn with the whole dialog. The
// cover is a real window of another program (xlogo) mapped over the label
// and killed.
TEST_F(WidgetTest, ALabelBesideItsButtonSurvivesAWindowThatCoveredIt) {
  struct Case {
    const char* name;
    uchar type;
  } cases[] = {{"radio", FL_RADIO_BUTTON}, {"check", FL_TOGGLE_BUTTON}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bq_dialog d(100, 100, 300, 200, "cover");
    Fl_Group g(2, 60, 296, 70);
    Fl_Round_Button b(15, 80, 14, 14, "Relative values");
    b.type(c.type);
    b.labelsize(12);
    g.end();
    d.end();
    daz_test::showAndWait(&d);
    // The label's text lies right of the 14-pixel box.
    const int before = darkPixels(&d, 32, 78, 110, 18);
    ASSERT_GT(before, 30) << "no label drawn";
    const std::string geometry = "60x24+" + std::to_string(d.x_root() + 40) + "+" + std::to_string(d.y_root() + 75);
    FILE* cover = popen(("xlogo -geometry " + geometry + " & echo $!").c_str(), "r");
    ASSERT_NE(cover, nullptr);
    int pid = 0;
    ASSERT_EQ(fscanf(cover, "%d", &pid), 1);
    pclose(cover);
    // Mapped over the label: the label's pixels there are no longer the dialog's.
    EXPECT_TRUE(daz_test::waitUntil([&] { return darkPixels(&d, 32, 78, 110, 18) != before; }, 5.0));
    kill(pid, SIGTERM);
    EXPECT_TRUE(daz_test::waitUntil([&] { return darkPixels(&d, 32, 78, 110, 18) == before; }, 5.0))
        << darkPixels(&d, 32, 78, 110, 18) << " dark pixels, " << before << " before the cover";
    d.hide();
  }
}

// ---------------------------------------------------------------- registry list

class RecordingList : public bq_glyphe_browser {
 public:
  using bq_glyphe_browser::bq_glyphe_browser;
  void double_click(void* item) override { clicked.push_back(item); }
  std::vector<void*> clicked;
};

class RegistryListTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    daz_set_app_dir(bq_test::appTree().c_str());
  }
};

// Rows whose check box outline (black) is drawn, counted from the top.
int drawnRows(Fl_Window& win, RecordingList& list) {
  std::vector<unsigned char> px = daz_test::windowPixels(&win);
  int rows = 0;
  int X = list.x() + Fl::box_dx(list.box()), Y = list.y() + Fl::box_dy(list.box());
  for (int r = 0; r < 30; r++) {
    int y = Y + r * 14 + 3;  // top edge of row r's box
    if (y + 4 >= list.y() + list.h()) break;
    if (daz_test::sameRgb(daz_test::pixelAt(px, win.w(), X + 4, y), {0, 0, 0})) rows++;
  }
  return rows;
}

TEST_F(RegistryListTest, AListFollowsItsRegistryThroughGrowthAndDeletion) {
  glypheStack stack(1, "days");
  Fl_Double_Window win(220, 400);
  RecordingList list(10, 10, 200, 380);
  win.end();
  list.set_glyphes(&stack);
  daz_test::showAndWait(&win);
  EXPECT_EQ(drawnRows(win, list), 0);

  // Past the first capacity the array moves: every row is still drawn.
  for (int day = 1; day <= 24; day++) {
    ASSERT_NE(stack.add(kGlypheJourSol, nullptr, (void*)(long)day), nullptr);
    list.new_list();
    list.redraw();
    if (day == 1 || day == 2 || day == 24) {
      EXPECT_EQ(drawnRows(win, list), day) << "after adding day " << day;
    }
  }
  EXPECT_GT(stack.capacity, 21);
  // Deleting while shown: the list is redrawn without being told (only a
  // redraw); rows beyond the registry's count must not be drawn.
  while (stack.count > 3) stack.del(&stack.items[stack.count - 1]);
  list.redraw();
  EXPECT_EQ(drawnRows(win, list), 3);
  list.new_list();
  list.redraw();
  EXPECT_EQ(drawnRows(win, list), 3);
  // The titles are the days' names.
  EXPECT_STREQ(stack.items[1].title, bqErasNomJour(2));
  win.hide();
}

TEST_F(RegistryListTest, ADoubleClickActsOnTheRowUnderThePointer) {
  glypheStack stack(5, "days");
  for (int day = 1; day <= 4; day++) stack.add(kGlypheJourSol, nullptr, (void*)(long)day);
  Fl_Double_Window win(220, 200);
  RecordingList list(10, 10, 200, 180);
  win.end();
  list.set_glyphes(&stack);
  daz_test::showAndWait(&win);
  int bx = Fl::box_dx(list.box()) + 30, by = Fl::box_dy(list.box());
  // One click on the first row selects it (toggles its flag).
  daz_test::click(&list, bx, by + 7);
  EXPECT_EQ(stack.items[0].selected, 1);
  EXPECT_TRUE(list.clicked.empty());
  Fl::event_is_click(0);  // not a double click with the first
  // A double click on the third row acts on the third row.
  daz_test::click(&list, bx, by + 2 * 14 + 7, 1, 2);
  ASSERT_EQ(list.clicked.size(), 1u);
  EXPECT_EQ(list.clicked[0], (void*)&stack.items[2]);
  Fl::event_is_click(0);
  // Below the last row: nothing.
  daz_test::click(&list, bx, by + 4 * 14 + 20, 1, 2);
  EXPECT_EQ(list.clicked.size(), 1u);
  // check_none clears every flag.
  list.check_none();
  for (int i = 0; i < stack.count; i++) EXPECT_EQ(stack.items[i].selected, 0);
  win.hide();
}

// ---------------------------------------------------------------- counters

TEST_F(WidgetTest, TheCountersShowClockTimesAndDayNames) {
  Fl_Double_Window win(300, 100);
  bq_hour_counter hour(60, 10, 200, 25, "Hour");
  bq_day_counter day(60, 50, 200, 25, "Day");
  win.end();
  char text[128];
  struct {
    double value;
    const char* expected;
  } hours[] = {{13.5, "13h30"}, {12.0, "12h00"}, {12.05, "12h03"}, {0.25, "0h15"}, {23.75, "23h45"}};
  ProjView* saved = mainProjView;
  mainProjView = nullptr;
  for (auto& c : hours) {
    hour.value(c.value);
    hour.format(text);
    EXPECT_STREQ(text, c.expected) << c.value;
  }
  EXPECT_EQ(hour.value(), 23.75);
  EXPECT_EQ(hour.minimum(), 0);
  EXPECT_EQ(hour.maximum(), 24);
  EXPECT_EQ(day.value(), 196);
  day.format(text);
  // Day 196: 181 days to the end of June, then July 15.
  EXPECT_STREQ(text, "Jul 15");
  day.value(1);
  day.format(text);
  EXPECT_STREQ(text, "Jan 1");

  // With a scene shown, the scene's local clock time, one hour later during
  // its daylight-saving period.
  ProjView view(0, 0, 50, 50);
  Groupe scene(1);
  scene.site.longitude = 0;
  scene.site.gmtOffset = 0;
  scene.site.dlsFrom = 0;
  scene.site.dlsTo = 0;
  view.grp = &scene;
  mainProjView = &view;
  hour.value(13.5);
  hour.day = 196;
  hour.format(text);
  std::string winter = text;
  EXPECT_STREQ(text, FORMAT_TIME(196, 13.5f, 0, 0, false));
  scene.site.dlsFrom = 100;
  scene.site.dlsTo = 300;
  hour.format(text);
  std::string summer = text;
  int wh, wm, sh, sm;
  ASSERT_EQ(sscanf(winter.c_str(), "%d:%d", &wh, &wm), 2) << winter;
  ASSERT_EQ(sscanf(summer.c_str(), "%d:%d", &sh, &sm), 2) << summer;
  EXPECT_EQ(sh * 60 + sm - (wh * 60 + wm), 60);
  // At Greenwich the clock differs from the solar time only by the equation
  // of time (at most about 16 minutes).
  EXPECT_LE(std::abs(wh * 60 + wm - 13 * 60 - 30), 17);
  // Day 0 shows the plain hours.
  hour.day = 0;
  hour.format(text);
  EXPECT_STREQ(text, "13h30");
  view.grp = nullptr;
  mainProjView = saved;
}

}  // namespace
