// GoogleTest first: FLTK's X11 headers define macros that clash with its names.
#include <gtest/gtest.h>

#include "toolkit/daz_value_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/widget_fixture.h"

namespace {

using daz_test::WidgetTest;

// Builds a hidden window that is still the current FLTK group, so widgets constructed next become
// its children until the test calls win->end(). Clearing the current group first keeps the window
// from being added to a group left open earlier. The window owns its children: the tests create
// widgets with a plain new and never delete them.
std::unique_ptr<Fl_Double_Window> makeWindow(int w = 400, int h = 250) {
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(120, 90, w, h, "values");
  win->color(52);
  return win;
}

// Shared by the callbacks below and not reset by them, so a test sets it to zero just before the
// action whose calls it counts.
int callbacks = 0;
void *callback_data = nullptr;
void count_callback(Fl_Widget*, void* data) {
  callbacks++;
  callback_data = data;
}

// ================================================================ dazEquilizer

TEST_F(WidgetTest, EquilizerStartsWithItsConstructionValues) {
  auto win = makeWindow();
  dazEquilizer* eq = new dazEquilizer(20, 20, 300, 150, "eq");
  win->end();
  EXPECT_EQ(eq->rangeMin, 0.0f);
  EXPECT_EQ(eq->rangeMax, 1.0f);
  EXPECT_FLOAT_EQ(eq->step, 0.1f);
  // With bar labels on, 15 pixels of the height stay outside the bar zone: 150 - 15 = 135, and 100
  // - 15 = 85 after the resize. Without labels only 5 are kept, hence 95 further down.
  EXPECT_EQ(eq->zoneHeight, 135);
  EXPECT_EQ(eq->selectedBar, -1);
  // FLTK packs a true colour as red, green and blue in the upper three bytes with a zero low byte,
  // so this is (250, 50, 50).
  EXPECT_EQ(eq->defaultColor, 0xfa323200u);
  EXPECT_EQ(eq->box(), FL_THIN_DOWN_BOX);
  EXPECT_EQ(eq->vcolor(0), 0u);  // no colours before values
  eq->resize(20, 20, 300, 100);
  EXPECT_EQ(eq->zoneHeight, 85);
  eq->xLabels = false;
  // The size does not change here; the call is made so that the zone is computed again with
  // xLabels off.
  eq->resize(20, 20, 300, 100);
  EXPECT_EQ(eq->zoneHeight, 95);
  // The range of 1.0 is spread over 90 pixels, five fewer than the zone's 95, which leaves
  // headroom above a bar at the maximum. A zone of five pixels or less therefore has no usable
  // scale.
  EXPECT_FLOAT_EQ(eq->valuePerPixel, 1.0f / 90);
}

TEST_F(WidgetTest, EquilizerValuesColoursRangeAndStep) {
  auto win = makeWindow();
  dazEquilizer* eq = new dazEquilizer(20, 20, 300, 150);
  win->end();
  float three[3] = {0.5f, 0.2f, 0.9f};
  float other_three[3] = {0.1f, 0.1f, 0.1f};
  float four[4] = {1, 2, 3, 4};

  eq->values(three, 3);
  // The widget keeps the caller's pointer, so the array must stay alive while the widget uses it,
  // and changes made through the widget show up in the caller's array, as the check on four[2]
  // does below.
  EXPECT_EQ(eq->vals, three);  // used in place, not copied
  EXPECT_FLOAT_EQ(eq->minValue, 0.2f);
  EXPECT_FLOAT_EQ(eq->maxValue, 0.9f);
  for (int i = 0; i < 3; i++) EXPECT_EQ(eq->vcolor(i), 0xfa323200u);
  eq->vcolor(10, 20, 30, 1);
  EXPECT_EQ(eq->vcolor(1), fl_rgb_color(10, 20, 30));
  // Black is the delicate case: a packed (0, 0, 0) would be 0, the same answer vcolor() gives for
  // a bar that does not exist, so it has to become the palette entry FL_BLACK.
  eq->vcolor(0, 0, 0, 2);
  EXPECT_EQ(eq->vcolor(2), (Fl_Color)FL_BLACK);  // 56, not colour 0
  eq->vcolor(0x1ff, 0x100, 0x2ab, 0);             // only the low bytes count
  EXPECT_EQ(eq->vcolor(0), fl_rgb_color(0xff, 0, 0xab));
  EXPECT_EQ(eq->vcolor(3), 0u);
  // Index -1 names the default colour. Setting bars 0 to 2 one by one must leave it alone, while
  // index 3, one past the last bar, reads as 0.
  EXPECT_EQ(eq->vcolor(-1), 0xfa323200u);

  eq->values(other_three, 3);  // same count: the colours stay
  EXPECT_EQ(eq->vcolor(1), fl_rgb_color(10, 20, 30));
  eq->values(four, 4);  // another count: every bar back to the default colour
  for (int i = 0; i < 4; i++) EXPECT_EQ(eq->vcolor(i), 0xfa323200u);
  eq->vcolor(1, 2, 3, -1);  // the default colour and every bar
  for (int i = -1; i < 4; i++) EXPECT_EQ(eq->vcolor(i), fl_rgb_color(1, 2, 3));

  // A single write goes through to the array and also updates the maximum, without a call to
  // setminmax(). Indices outside 0 to 3 must change neither.
  eq->value(2, 9.0f);
  EXPECT_FLOAT_EQ(four[2], 9.0f);
  EXPECT_FLOAT_EQ(eq->maxValue, 9.0f);
  eq->value(4, 100.0f);  // outside: ignored
  eq->value(-1, 100.0f);
  EXPECT_FLOAT_EQ(eq->maxValue, 9.0f);

  // Each row gives the bounds and step passed in, then the range and step the widget must end up
  // with. Swapped bounds are reordered, equal bounds are kept, and a step that is zero or too
  // small is replaced by 1.
  const struct {
    float min, max, step;
    float range_min, range_max, expected_step;
  } cases[] = {
      {0, 10, 0.5f, 0, 10, 0.5f},
      {0, 10, 0.0f, 0, 10, 1.0f},       // no step: 1
      {0, 10, 0.00005f, 0, 10, 1.0f},   // below 0.0001: 1
      {20, -5, 2.0f, -5, 20, 2.0f},     // the smaller bound is the minimum
      {3, 3, 0.1f, 3, 3, 0.1f},
  };
  for (const auto& c : cases) {
    eq->values(four, 4, c.min, c.max, c.step);
    EXPECT_FLOAT_EQ(eq->rangeMin, c.range_min);
    EXPECT_FLOAT_EQ(eq->rangeMax, c.range_max);
    EXPECT_FLOAT_EQ(eq->step, c.expected_step);
  }
  // With no array there is nothing to scan, so both extremes fall back to the lower bound of the
  // range instead of reading through the null pointer.
  eq->values(nullptr, 0);
  eq->setminmax();
  EXPECT_FLOAT_EQ(eq->minValue, eq->rangeMin);
  EXPECT_FLOAT_EQ(eq->maxValue, eq->rangeMin);
}

// Geometry of the bars once drawn.
struct EqFixture {
  std::unique_ptr<Fl_Double_Window> win;
  dazEquilizer* eq;
  float values[6] = {0.5f, 0.2f, 0.9f, 0.4f, 0.6f, 0.3f};
  // The array is a member because the widget reads and writes it in place; tests look at f.values
  // to see what a drag did. The window is shown here since the two helpers below use pitch, bar
  // width and scale, which must be settled before pointer positions are computed.
  explicit EqFixture(int w = 300, int h = 150) {
    win = makeWindow(400, 250);
    eq = new dazEquilizer(20, 30, w, h);
    win->end();
    eq->values(values, 6);
    daz_test::showAndWait(win.get());
  }
  // Window x of the middle of bar i, which sits centred in its pitch. With a pitch of 40 and a bar
  // width of 20, bar 2 is at the left margin + 10 + 80 + 1 + 10, so 101 pixels past the margin.
  int barCentreX(int i) const {
    return eq->x() + eq->leftMargin + (eq->pitch - eq->barWidth) / 2 + eq->pitch * i + 1 + eq->barWidth / 2;
  }
  // Window y of a value. Screen y grows downwards, so the height of the bar is subtracted from the
  // base line. At 1/130 per pixel, a value of 0.5 lies about 65 pixels above the base line; the
  // cast drops the fraction.
  int yOf(float v) const { return eq->y() + eq->zoneHeight - (int)((v - eq->rangeMin) / eq->valuePerPixel); }
};

TEST_F(WidgetTest, EquilizerDragsSnapToTheStepWithinTheRange) {
  EqFixture f;
  ASSERT_GT(f.eq->pitch, f.eq->barWidth + 2);
  // An expected value of -1 is only a marker, as no bar can go below 0: it skips the exact
  // comparison and leaves the checks on range and step.
  const struct {
    int bar;
    int to_y;  // pointer y relative to the widget's top
    float expected;
  } cases[] = {
      {0, -40, 1.0f},    // above the zone: exactly the range maximum
      {1, 400, 0.0f},    // below the base line: exactly the range minimum
      {2, 0, -1.0f},     // within: checked for the step below
      {3, 60, -1.0f},
      {4, 100, -1.0f},
  };
  for (const auto& c : cases) {
    const int x = f.barCentreX(c.bar);
    const int y = f.yOf(f.values[c.bar]);
    daz_test::sendEvent(f.win.get(), FL_PUSH, x, y);
    // The drag acts on the bar chosen by the push, so the test stops here if the wrong bar was
    // hit; the later checks would otherwise judge a bar that never moved.
    ASSERT_EQ(f.eq->selectedBar, c.bar);
    daz_test::sendEvent(f.win.get(), FL_DRAG, x, f.eq->y() + c.to_y);
    daz_test::sendEvent(f.win.get(), FL_RELEASE, x, f.eq->y() + c.to_y);
    const float v = f.values[c.bar];
    if (c.expected >= 0.0f) {
      EXPECT_FLOAT_EQ(v, c.expected) << "bar " << c.bar;
    }
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    // A tenth has no exact float, so the quotient is compared with its nearest whole number within
    // a small tolerance. A value of 0.7 gives about 7 and passes, while 0.65 gives 6.5 and fails.
    EXPECT_NEAR(v / 0.1f, std::round(v / 0.1f), 1e-3) << "bar " << c.bar << " value " << v;
  }
  // min and max are recomputed on release only
  EXPECT_FLOAT_EQ(f.eq->maxValue, 1.0f);
  // Bar 0 was dragged to the maximum and bar 1 to the minimum, and the other bars stay between
  // them, so the extremes equal the whole range.
  EXPECT_FLOAT_EQ(f.eq->minValue, 0.0f);
}

TEST_F(WidgetTest, EquilizerDraggedByTheRealPointerLandsOnSteps) {
  EqFixture f;
  const int x = f.barCentreX(3);
  const int y = f.yOf(f.values[3]);
  // dragThrough takes positions on the screen, unlike sendEvent, so the window's own root position
  // is added.
  const int sx = daz_test::rootX(f.win.get()) + x, sy = daz_test::rootY(f.win.get()) + y;
  // Every pixel of the way lands on a multiple of the step, never on 0.05.
  for (int dy = -3; dy <= 3; dy++) {
    // Each pass starts again from 0.4, the value for which the press position was computed;
    // otherwise the bar's top would no longer be under the pointer.
    f.values[3] = 0.4f;
    // The two offsets vary with dy: -3 moves the pointer 10 and then 20 pixels up, 0 moves it 1 up
    // and then 1 below the start, and 3 moves it 8 and then 22 down.
    daz_test::dragThrough({{sx, sy}, {sx, sy + dy * 3 - 1}, {sx, sy + dy * 7 + 1}});
    const float v = f.values[3];
    EXPECT_NEAR(v / 0.1f, std::round(v / 0.1f), 1e-3) << v;
    EXPECT_FALSE(std::fabs(v - 0.05f) < 1e-4);
  }
  f.values[3] = 0.4f;
  // Goes far above the bar zone. X keeps sending motion to the window where the button was
  // pressed, so the drag continues outside it and the value stops at the maximum.
  daz_test::dragThrough({{sx, sy}, {sx, sy - 200}});
  EXPECT_FLOAT_EQ(f.values[3], 1.0f);
}

TEST_F(WidgetTest, EquilizerPressBetweenBarsSelectsNothingAndDragChangesNothing) {
  EqFixture f;
  ASSERT_GT(f.eq->pitch, f.eq->barWidth + 2);
  // Just beyond bar 2's slot: more than bar width + 1 pixels into the pitch.
  const int x = f.eq->x() + f.eq->leftMargin + (f.eq->pitch - f.eq->barWidth) / 2 + f.eq->pitch * 2 +
                f.eq->barWidth + 2;
  // A copy is needed because the widget writes into f.values itself. The comparison afterwards is
  // exact, since no bar may be written at all.
  const std::vector<float> before(f.values, f.values + 6);
  daz_test::sendEvent(f.win.get(), FL_PUSH, x, 60);
  EXPECT_EQ(f.eq->selectedBar, -1);
  daz_test::sendEvent(f.win.get(), FL_DRAG, x, 10);
  daz_test::sendEvent(f.win.get(), FL_RELEASE, x, 10);
  EXPECT_EQ(std::vector<float>(f.values, f.values + 6), before);
  daz_test::sendEvent(f.win.get(), FL_PUSH, f.eq->x() + 2, 60);  // left of every bar
  EXPECT_EQ(f.eq->selectedBar, -1);
}

// The value box shows in the draw right after a press and is gone at the next.
TEST_F(WidgetTest, EquilizerValueBoxShowsOnlyAfterAPress) {
  EqFixture f;
  const daz_test::Rgb box = daz_test::rgbOf(175);
  // Counts pixels of the value box's colour inside the widget's rectangle only; 400 is the width
  // of the window's pixel rows.
  auto count = [&] { return daz_test::countRgb(daz_test::windowPixels(f.win.get()), 400, 20, 30, 300, 150, box); };
  EXPECT_EQ(count(), 0);
  daz_test::sendEvent(f.win.get(), FL_PUSH, f.barCentreX(1), f.yOf(f.values[1]));
  EXPECT_GT(count(), 20);
  // A redraw without a pointer event is enough to remove the box, so the request to show it lasts
  // for one draw. The drag below has to raise it again.
  f.eq->redraw();
  EXPECT_EQ(count(), 0);
  daz_test::sendEvent(f.win.get(), FL_DRAG, f.barCentreX(1), f.yOf(0.7f));
  EXPECT_GT(count(), 20);
  daz_test::sendEvent(f.win.get(), FL_RELEASE, f.barCentreX(1), f.yOf(0.7f));
  EXPECT_EQ(count(), 0);
}

TEST_F(WidgetTest, EquilizerDrawsBarsInTheirColours) {
  EqFixture f;
  f.eq->vcolor(0, 0, 255, 2);
  f.eq->redraw();
  const auto px = daz_test::windowPixels(f.win.get());
  // Sampling three pixels above the base line stays inside even the shortest bar: bar 1 holds 0.2
  // of the range, far more than three pixels.
  const int base = f.eq->y() + f.eq->zoneHeight;
  // Just above the base line, in the middle of each bar.
  EXPECT_TRUE(daz_test::sameRgb(daz_test::pixelAt(px, 400, f.barCentreX(2), base - 3), {0, 0, 255}));
  EXPECT_TRUE(daz_test::sameRgb(daz_test::pixelAt(px, 400, f.barCentreX(1), base - 3), daz_test::rgbOf(0xfa323200)));
}

// Too many bars for the width (no pitch) or too little height (no zone): the
// widget draws and answers the pointer without dividing by zero.
TEST_F(WidgetTest, EquilizerWithoutPitchOrZoneNeverDividesByZero) {
  const struct {
    int w, h, n;
    bool markers;
  } cases[] = {
      {30, 150, 20, false},  // pitch 0 or below
      {300, 15, 4, false},   // zone of height 0
      {300, 8, 4, true},     // zone of negative height
      {300, 20, 4, true},    // zone of 5 pixels: no scale
  };
  for (const auto& c : cases) {
    auto win = makeWindow(400, 250);
    dazEquilizer* eq = new dazEquilizer(20, 30, c.w, c.h);
    win->end();
    std::vector<float> values(c.n, 0.5f);
    eq->values(values.data(), c.n);
    eq->markerStyle = c.markers;
    eq->minMaxLines = 1;
    // Writing to the array directly goes round value(), so setminmax() must be called for the
    // extremes to follow. They now differ, 0.2 and 0.5, which gives the extreme lines two separate
    // values to place.
    values[0] = 0.2f;
    eq->setminmax();
    daz_test::showAndWait(win.get());
    // Presses every third pixel across the widget, so the search for a bar under the pointer runs
    // over margins, bars and gaps alike.
    for (int x = 20; x < 20 + c.w; x += 3) {
      daz_test::sendEvent(win.get(), FL_PUSH, x, 30 + c.h / 2);
      daz_test::sendEvent(win.get(), FL_DRAG, x, 31);
      daz_test::sendEvent(win.get(), FL_RELEASE, x, 31);
    }
    daz_test::sync();
    if (eq->pitch < 1) {
      EXPECT_EQ(eq->selectedBar, -1) << c.w;
    }
    // Where there is a pitch but no scale a bar may still be selected, yet the drag must leave its
    // value as it was because pixels cannot be turned into values.
    EXPECT_FLOAT_EQ(values[1], 0.5f) << c.w << "x" << c.h;
  }
}

// Subclasses name their bars.
class MonthEquilizer : public dazEquilizer {
 public:
  using dazEquilizer::dazEquilizer;
  // The label is written into a buffer supplied by the caller, which must hold at least 24
  // characters. Bars count from 0, so index 11 becomes "M12"; the base class prints the bare
  // index.
  void x_label(int i, char* text) override { snprintf(text, 24, "M%d", i + 1); }
  int labels = 0;
};

TEST_F(WidgetTest, EquilizerBarLabelsComeFromTheOverridableLabel) {
  auto win = makeWindow();
  MonthEquilizer* eq = new MonthEquilizer(20, 20, 300, 150);
  dazEquilizer* plain = new dazEquilizer(20, 20, 300, 150);
  win->end();
  char text[24];
  eq->x_label(11, text);
  EXPECT_STREQ(text, "M12");
  plain->x_label(11, text);
  EXPECT_STREQ(text, "11");
}

// ================================================================ dazCounter

TEST_F(WidgetTest, CounterLaysOutItsButtonsAndField) {
  auto win = makeWindow();
  dazCounter* c = new dazCounter(100, 20, 150, 24, "n");
  win->end();
  struct Geometry {
    Fl_Widget* w;
    int x, y, w_, h;
  };
  // The buttons are squares as tall as the counter, with 2 pixels between them and the field: the
  // field starts at 100 + 24 + 2 = 126 and is 150 - 2 * 26 = 98 wide.
  const Geometry built[] = {{c->down, 100, 20, 24, 24}, {c->field, 126, 20, 98, 24}, {c->up, 226, 20, 24, 24}};
  for (const auto& g : built) {
    EXPECT_EQ(g.w->x(), g.x);
    EXPECT_EQ(g.w->y(), g.y);
    EXPECT_EQ(g.w->w(), g.w_);
    EXPECT_EQ(g.w->h(), g.h);
  }
  EXPECT_STREQ(c->down->label(), "@<");
  EXPECT_STREQ(c->up->label(), "@>");
  EXPECT_EQ(c->type(), 108);
  EXPECT_EQ(c->resizable(), c->field);
  c->style(2);
  // Stacked, both buttons share the right-hand column and overlap slightly: each is 24 / 2 + 1 =
  // 13 high, the lower one starting at 20 + 24 - 13 = 31. The field gains the room on the left,
  // 150 - 24 - 2 = 124.
  const Geometry stacked[] = {{c->up, 226, 20, 24, 13}, {c->down, 226, 31, 24, 13}, {c->field, 100, 20, 124, 24}};
  for (const auto& g : stacked) {
    EXPECT_EQ(g.w->x(), g.x);
    EXPECT_EQ(g.w->y(), g.y);
    EXPECT_EQ(g.w->w(), g.w_);
    EXPECT_EQ(g.w->h(), g.h);
  }
  // In FLTK's label symbols "-1" draws the arrow a size smaller and the next digit turns it as on
  // a numeric keypad, 8 for up and 2 for down.
  EXPECT_STREQ(c->up->label(), "@-18>");
  EXPECT_STREQ(c->down->label(), "@-12>");
  c->style(7);  // unknown: nothing changes
  EXPECT_EQ(c->field->w(), 124);
  c->style(1);
  EXPECT_EQ(c->field->x(), 126);
  EXPECT_STREQ(c->up->label(), "@>");
}

TEST_F(WidgetTest, CounterStepsByItsButtonsAndCallsBackOnRelease) {
  auto win = makeWindow();
  dazCounter* c = new dazCounter(100, 20, 150, 24, "n");
  win->end();
  c->step = 0.5f;
  c->value(2.0f);
  c->callback(count_callback, (void*)9);
  daz_test::showAndWait(win.get());
  callbacks = 0;
  daz_test::click(c->up, 12, 12);
  EXPECT_FLOAT_EQ(c->value(), 2.5f);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(callback_data, (void*)9);
  daz_test::click(c->down, 12, 12);
  daz_test::click(c->down, 12, 12);
  EXPECT_FLOAT_EQ(c->value(), 1.5f);
  // One call for each of the three clicks: 2.0 goes up to 2.5, then down twice by 0.5 to 1.5.
  EXPECT_EQ(callbacks, 3);

  // A counter that does not answer when changed reports the value from the
  // press while the button is held.
  c->when(FL_WHEN_RELEASE);
  daz_test::mouseTo(c->up, 12, 12);
  daz_test::xdo("mousedown 1");
  daz_test::waitButtons(Button1Mask);
  // The repeat button steps while it is held.
  daz_test::waitUntil([&] { return c->field->value() > 1.5f; }, 10);
  EXPECT_TRUE(c->pressed);
  // While the button is held, value() answers with the number stored at the press, and only the
  // field shows the steps already made. Code that polls the counter therefore sees no intermediate
  // values until the release.
  EXPECT_FLOAT_EQ(c->value(), 1.5f);
  EXPECT_GT(c->field->value(), 1.5f);
  daz_test::xdo("mouseup 1");
  daz_test::waitButtons(0);
  EXPECT_FALSE(c->pressed);
  EXPECT_GT(c->value(), 1.5f);

  // Typing into the field runs the counter's callback too.
  callbacks = 0;
  daz_test::click(c->field, 20, 12);
  daz_test::typeText("7");
  EXPECT_GE(callbacks, 1);
}

// ================================================================ dazSlider

TEST_F(WidgetTest, SliderReportsTheValueBeforeTheDragUntilReleased) {
  auto win = makeWindow(400, 120);
  dazSlider* s = new dazSlider(60, 40, 300, 24, "s");
  win->end();
  s->range(0, 100);
  s->value(20);
  s->callback(count_callback);
  EXPECT_EQ(s->type(), FL_HOR_NICE_SLIDER);
  // FL_WHEN_NOT_CHANGED makes FLTK run the callback on release even when the value ended where it
  // began.
  EXPECT_EQ(s->when(), FL_WHEN_RELEASE | FL_WHEN_NOT_CHANGED);
  daz_test::showAndWait(win.get());
  callbacks = 0;
  // The value box takes the left part of the slider, so the knob's travel is measured from its
  // right edge. Pressing at 20 percent of the track puts the pointer on the knob for value 20.
  const int track = s->w() - s->valueBoxWidth;
  const int x0 = daz_test::rootX(s) + s->valueBoxWidth + track * 20 / 100;
  const int y0 = daz_test::rootY(s) + 12;
  daz_test::xdo("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1");
  daz_test::waitPointerState([&](int x, int y, unsigned down) { return x == x0 && y == y0 && down == Button1Mask; });
  // The track is at most 300 pixels for 100 units, so 120 pixels is a move of at least 40 units,
  // which brings 20 safely above the 50 tested below.
  daz_test::xdo("mousemove " + std::to_string(x0 + 120) + " " + std::to_string(y0));
  daz_test::waitPointerState(
      [&](int x, int y, unsigned down) { return x == x0 + 120 && y == y0 && down == Button1Mask; });
  EXPECT_EQ(s->dragging, 1);
  EXPECT_NEAR(s->value(), 20.0, 2.0);
  // The base class's value() is the live position. The slider's own value() hides it and keeps
  // giving the number from before the drag until the button is released.
  EXPECT_GT(s->Fl_Value_Slider::value(), 50.0);
  EXPECT_EQ(callbacks, 0);
  daz_test::xdo("mouseup 1");
  daz_test::waitButtons(0);
  EXPECT_EQ(s->dragging, 0);
  EXPECT_GT(s->value(), 50.0);
  EXPECT_EQ(callbacks, 1);
}

// Adds 100 rather than 1, so a run of this callback cannot be mistaken for one of count_callback.
void press_return(Fl_Widget*, void*) { callbacks += 100; }

// The slider takes the pointer's events but leaves keys and shortcuts to the
// other widgets of its window.
TEST_F(WidgetTest, SliderLeavesShortcutsToOtherWidgets) {
  auto win = makeWindow(400, 120);
  dazReturnButton* ok = new dazReturnButton(10, 80, 80, 25, "OK");
  dazSlider* s = new dazSlider(60, 20, 300, 24);
  dazDoubleSlider* d = new dazDoubleSlider(60, 50, 300, 28);
  win->end();
  ok->callback(press_return);
  daz_test::showAndWait(win.get());
  for (Fl_Widget* w : {(Fl_Widget*)s, (Fl_Widget*)d}) {
    callbacks = 0;
    // With the pointer over the slider, FLTK offers it the shortcut as well; if it claimed the
    // key, the return button would never be triggered.
    daz_test::mouseTo(w, 100, 10);
    daz_test::key("Return");
    EXPECT_EQ(callbacks, 100);
    EXPECT_EQ(w->handle(FL_ENTER), 1);
    EXPECT_EQ(w->handle(FL_PUSH), 1);
    // Ends the push made just above, so that no drag is left open when the next widget is tried.
    w->handle(FL_RELEASE);
  }
}

TEST_F(WidgetTest, SliderDrawsItsKnobImageWhereTheValueIs) {
  auto win = makeWindow(400, 120);
  dazSlider* s = new dazSlider(40, 40, 330, 24);
  win->end();
  s->range(0, 10);
  const daz_test::Rgb knob_dark = {40, 70, 130};  // rim of the active knob image
  for (double v : {0.0, 5.0, 10.0}) {
    s->value(v);
    daz_test::showAndWait(win.get());
    s->redraw();
    const auto px = daz_test::windowPixels(win.get());
    const int radius = 7;
    // The knob is 14 pixels wide, so its left edge travels that much less than the track. At value
    // 10 the edge is at x + w - 14 and the knob ends flush with the slider.
    const int L = s->w() - s->valueBoxWidth - 2 * radius;
    const int knob_x = s->x() + s->valueBoxWidth + (int)(v / 10.0 * L);
    // The knob's dark colour is found within its square and nowhere far from it.
    EXPECT_GT(daz_test::countRgb(px, 400, knob_x, s->y() + 12 - radius, 2 * radius, 2 * radius, knob_dark, 40), 5)
        << v;
    // Looks at the end away from the knob: the right end for value 0, and the left end, just past
    // the value box, for 5 and 10.
    const int far_x = v < 5 ? s->x() + s->w() - 30 : s->x() + s->valueBoxWidth + 5;
    EXPECT_EQ(daz_test::countRgb(px, 400, far_x, s->y() + 2, 20, 20, knob_dark, 10), 0) << v;
  }
}

// ================================================================ dazSeparator

TEST_F(WidgetTest, SeparatorLineLeavesRoomForItsLabel) {
  auto win = makeWindow(400, 250);
  dazSeparator* left = new dazSeparator(20, 20, 300, 20, "Left");
  dazSeparator* right = new dazSeparator(20, 60, 300, 20, "Right");
  dazSeparator* centre = new dazSeparator(20, 100, 300, 20, "Centre");
  dazSeparator* bare = new dazSeparator(20, 140, 300, 20);
  win->end();
  left->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  right->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
  for (dazSeparator* s : {left, right, centre, bare}) {
    s->color(FL_RED);
    // Blue text keeps the letters from being taken for the red line when single pixels are tested.
    s->labelcolor(FL_BLUE);
  }
  daz_test::showAndWait(win.get());
  const auto px = daz_test::windowPixels(win.get());
  // fl_width measures with the current font, so the label font has to be selected before the text
  // widths are taken.
  fl_font(daz_label_font, daz_label_size);
  const int wl = (int)fl_width("Left"), wr = (int)fl_width("Right"), wc = (int)fl_width("Centre");
  const daz_test::Rgb red = {255, 0, 0};
  // The rows tested, 30, 70, 110 and 150, are the middles of the four separators, each 20 pixels
  // high.
  auto redAt = [&](int x, int y) { return daz_test::sameRgb(daz_test::pixelAt(px, 400, x, y), red); };
  // Left label: the line runs from x + text width + 6.
  EXPECT_TRUE(redAt(20 + wl + 6, 30));
  EXPECT_TRUE(redAt(319, 30));
  EXPECT_FALSE(redAt(20 + wl + 4, 30));
  // Right label: to x + w - text width - 6.
  EXPECT_TRUE(redAt(20, 70));
  EXPECT_TRUE(redAt(20 + 300 - wr - 6, 70));
  EXPECT_FALSE(redAt(20 + 300 - wr - 4, 70));
  // Centred label: two segments, the label between them.
  const int seg = (300 - wc) / 2 - 3;
  EXPECT_TRUE(redAt(20, 110));
  EXPECT_TRUE(redAt(20 + seg, 110));
  EXPECT_FALSE(redAt(20 + 150, 110));
  EXPECT_TRUE(redAt(20 + 300 - seg, 110));
  // Without a label: the whole width.
  EXPECT_EQ(daz_test::countRgb(px, 400, 20, 150, 300, 1, red), 300);
}

// ================================================================ dazTexturedBox

std::vector<unsigned char> solid(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> p(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < p.size(); i += 3) {
    p[i] = r;
    p[i + 1] = g;
    p[i + 2] = b;
  }
  return p;
}

int deleted_images = 0;
class CountedImage : public Fl_RGB_Image {
 public:
  // Fl_RGB_Image refers to the pixel data without copying it, so the arrays in the test must
  // outlive the images made from them.
  CountedImage(const unsigned char* data, int w, int h) : Fl_RGB_Image(data, w, h, 3) {}
  ~CountedImage() override { deleted_images++; }
};

TEST_F(WidgetTest, TexturedBoxTilesItsMiddleBetweenItsCaps) {
  auto win = makeWindow(200, 100);
  dazTexturedBox* box = new dazTexturedBox(10, 10, 50, 24);
  win->end();
  auto red = solid(10, 24, 255, 0, 0), green = solid(7, 24, 0, 255, 0), blue = solid(5, 24, 0, 0, 255);
  box->left_image(new CountedImage(red.data(), 10, 24));
  box->middle_image(new CountedImage(green.data(), 7, 24));
  box->right_image(new CountedImage(blue.data(), 5, 24));
  daz_test::showAndWait(win.get());
  const auto px = daz_test::windowPixels(win.get());
  // The caps take 10 and 5 of the 50 pixels, leaving 35 for the middle, which is five copies of
  // the 7-pixel image. Blue therefore begins at 45.
  for (int x = 0; x < 50; x++) {
    const daz_test::Rgb expected = x < 10 ? daz_test::Rgb{255, 0, 0}
                                   : x < 45 ? daz_test::Rgb{0, 255, 0}
                                            : daz_test::Rgb{0, 0, 255};
    EXPECT_TRUE(daz_test::sameRgb(daz_test::pixelAt(px, 200, 10 + x, 20), expected)) << x;
  }
  EXPECT_TRUE(daz_test::sameRgb(daz_test::pixelAt(px, 200, 61, 20), daz_test::rgbOf(52)));  // clipped

  // Replacing an image deletes the old one; the box deletes the rest.
  deleted_images = 0;
  box->middle_image(new CountedImage(blue.data(), 5, 24));
  EXPECT_EQ(deleted_images, 1);
  // Destroying the window deletes the box, and with it the three images it holds at that moment;
  // with the one replaced before, that makes 4.
  win.reset();
  EXPECT_EQ(deleted_images, 4);
}

TEST_F(WidgetTest, TexturedBoxWithAnEmptyMiddleImageStillDraws) {
  auto win = makeWindow(200, 100);
  dazTexturedBox* box = new dazTexturedBox(10, 10, 50, 24, "label");
  win->end();
  // Static because the image keeps a pointer to it, and a plain local array would be gone before
  // win, declared earlier, destroys the box and its image.
  static unsigned char pixel[3] = {0, 0, 0};
  box->middle_image(new Fl_RGB_Image(pixel, 0, 24, 3));
  daz_test::showAndWait(win.get());  // would never end if the tiling did not advance
  EXPECT_TRUE(win->shown());
}

// ================================================================ yes/no and up/down

TEST_F(WidgetTest, YesNoGroupLayoutValueLabelsAndCallback) {
  auto win = makeWindow();
  dazYesNoGroup* g = new dazYesNoGroup(100, 20, 10, 20, "answer");
  win->end();
  fl_font(daz_label_font, daz_label_size);
  const int wy = (int)fl_width("YES");
  // The group works out its own width instead of keeping the 10 passed in. If "YES" measures 30,
  // each button is 50 wide, No starts at 105, Yes at 165 after a gap of 10, and 5 pixels remain on
  // each side of a group 120 wide.
  EXPECT_EQ(g->w(), 2 * (wy + 20) + 20);
  EXPECT_EQ(g->no->x(), 105);
  EXPECT_EQ(g->yes->x(), 105 + 20 + 10 + wy);
  EXPECT_STREQ(g->yes->label(), "Yes");
  EXPECT_STREQ(g->no->label(), "No");
  // Any nonzero number counts as yes, even a negative one, and the two buttons must always show
  // opposite states. The last row returns to No, so the later click on Yes is a real change.
  const struct {
    int set;
    bool yes;
  } cases[] = {{0, false}, {1, true}, {-3, true}, {0, false}};
  for (const auto& c : cases) {
    g->value(c.set);
    EXPECT_EQ(g->value(), c.yes) << c.set;
    EXPECT_EQ(g->no->value() != 0, !c.yes) << c.set;
  }
  // A null label leaves the current text in place, so one button can be renamed on its own.
  g->yesnolabels(nullptr, "Non");
  EXPECT_STREQ(g->yes->label(), "Yes");
  EXPECT_STREQ(g->no->label(), "Non");
  g->callback(count_callback, (void*)33);
  daz_test::showAndWait(win.get());
  callbacks = 0;
  callback_data = nullptr;
  daz_test::click(g->yes, 10, 10);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(callback_data, (void*)33);
  EXPECT_TRUE(g->value());
}

TEST_F(WidgetTest, UpDownGroupLayoutValueAndSharedSettings) {
  auto win = makeWindow();
  dazUpDownGroup* g = new dazUpDownGroup(100, 20, 30, 20);
  win->end();
  // Again the width follows from the contents and not from the 30 passed in: three buttons of 20,
  // two gaps of 5 and a margin of 5 at each end make 80.
  EXPECT_EQ(g->w(), 80);
  EXPECT_EQ(g->up->x(), 105);
  EXPECT_EQ(g->none->x(), 130);
  EXPECT_EQ(g->down->x(), 155);
  EXPECT_EQ(g->none->labelsize(), daz_label_size - 4);
  EXPECT_EQ(g->up->selection_color(), (Fl_Color)daz_on_color);
  const struct {
    // Numbers other than 1 and -1 select the middle button and read back as 0. That is also the
    // state left for the click on the down button below.
    int set, read;
  } cases[] = {{1, 1}, {-1, -1}, {0, 0}, {5, 0}};
  for (const auto& c : cases) {
    g->value(c.set);
    EXPECT_EQ(g->value(), c.read) << c.set;
  }
  // Colour and callback condition set on the group must reach all three buttons, since those are
  // the widgets the user actually presses.
  g->selection_color(FL_GREEN);
  g->when(FL_WHEN_CHANGED);
  for (Fl_Widget* b : {(Fl_Widget*)g->up, (Fl_Widget*)g->none, (Fl_Widget*)g->down}) {
    EXPECT_EQ(b->selection_color(), (Fl_Color)FL_GREEN);
    EXPECT_EQ(b->when(), FL_WHEN_CHANGED);
  }
  g->updownlabels("Up", nullptr);
  EXPECT_STREQ(g->up->label(), "Up");
  EXPECT_STREQ(g->down->label(), "@2<-");
  g->callback(count_callback, (void*)44);
  daz_test::showAndWait(win.get());
  callbacks = 0;
  daz_test::click(g->down, 10, 10);
  EXPECT_GE(callbacks, 1);
  EXPECT_EQ(callback_data, (void*)44);
  EXPECT_EQ(g->value(), -1);
}

// ================================================================ dazDoubleSlider

void fixed_format(char* text, float v) { snprintf(text, DAZ_FORMAT_TEXT_SIZE, "<%g>", v); }

TEST_F(WidgetTest, DoubleSliderFormatsItsValues) {
  auto win = makeWindow();
  dazDoubleSlider* d = new dazDoubleSlider(20, 20, 300, 30);
  win->end();
  char text[DAZ_FORMAT_TEXT_SIZE];
  // Type 1 cuts towards zero, so 12.9 shows 12 and -3.5 shows -3, and a float too large for an int
  // is held at 2000000000 because converting it directly would be undefined. A format function
  // takes precedence over the type.
  const struct {
    int type;
    daz_format_fn fn;
    float v;
    const char* shown;
  } cases[] = {
      {2, nullptr, 12.345f, "12.3"}, {1, nullptr, 12.9f, "12"}, {1, nullptr, -3.5f, "-3"},
      {2, fixed_format, 1.5f, "<1.5>"}, {1, nullptr, 1e20f, "2000000000"},
  };
  for (const auto& c : cases) {
    d->type(c.type);
    d->formatFn = c.fn;
    d->format_value(text, c.v);
    EXPECT_STREQ(text, c.shown);
  }
  // The bounds may come in either order, and setting the range also moves the handles to its two
  // ends.
  d->range(50, -10);
  EXPECT_FLOAT_EQ(d->rangeMin, -10.0f);
  EXPECT_FLOAT_EQ(d->lowValue, -10.0f);
  EXPECT_FLOAT_EQ(d->highValue, 50.0f);
}

TEST_F(WidgetTest, DoubleSliderHandlesCarryEachOtherAndStopAtTheRange) {
  auto win = makeWindow(400, 120);
  dazDoubleSlider* d = new dazDoubleSlider(20, 20, 340, 40);
  win->end();
  d->range(0, 100);
  d->low(20);
  d->high(60);
  d->step = 5.0f;
  d->when(FL_WHEN_CHANGED | FL_WHEN_RELEASE);
  d->callback(count_callback);
  daz_test::showAndWait(win.get());
  ASSERT_GT(d->scale, 0.0f);
  // Window x of a handle for a given value. It depends on the scale, hence the assertion above
  // that the shown slider has a positive one.
  auto hx = [&](float v) { return d->trackOrigin + (int)((v - d->rangeMin) * d->scale); };
  const int y = d->y() + d->zoneHeight - 4;

  // The low handle dragged past the high one carries it; both stop at the maximum.
  callbacks = 0;
  daz_test::sendEvent(win.get(), FL_PUSH, hx(20), y);
  daz_test::sendEvent(win.get(), FL_DRAG, hx(75) + 1, y);
  EXPECT_FLOAT_EQ(d->lowValue, 75.0f);
  EXPECT_FLOAT_EQ(d->highValue, 75.0f);
  daz_test::sendEvent(win.get(), FL_DRAG, hx(100) + 60, y);
  EXPECT_FLOAT_EQ(d->lowValue, 100.0f);
  EXPECT_FLOAT_EQ(d->highValue, 100.0f);
  daz_test::sendEvent(win.get(), FL_DRAG, hx(100) + 61, y);  // under 2 pixels: ignored
  daz_test::sendEvent(win.get(), FL_RELEASE, hx(100) + 61, y);
  EXPECT_EQ(callbacks, 3);  // two changes and the release

  // The high handle dragged below the minimum carries the low one down.
  d->low(30);
  d->high(40);
  d->redraw();
  daz_test::sync();
  daz_test::sendEvent(win.get(), FL_PUSH, hx(40), y);
  daz_test::sendEvent(win.get(), FL_DRAG, hx(12), y);
  // With a step of 5, 12 is 2.4 steps and rounds to 2, giving 10; the low handle, at 30 until now,
  // is pushed down with it.
  EXPECT_FLOAT_EQ(d->highValue, 10.0f);  // 12 rounds to the step
  EXPECT_FLOAT_EQ(d->lowValue, 10.0f);
  daz_test::sendEvent(win.get(), FL_DRAG, hx(0) - 50, y);
  EXPECT_FLOAT_EQ(d->highValue, 0.0f);
  EXPECT_FLOAT_EQ(d->lowValue, 0.0f);
  daz_test::sendEvent(win.get(), FL_RELEASE, hx(0) - 50, y);

  // A push away from both handles drags nothing.
  d->low(30);
  d->high(70);
  // The press is 20 units from either handle, so neither is picked up. Had one been caught, the
  // drag to 90 would have moved it well away from 30 or 70.
  daz_test::sendEvent(win.get(), FL_PUSH, hx(50), y);
  daz_test::sendEvent(win.get(), FL_DRAG, hx(90), y);
  daz_test::sendEvent(win.get(), FL_RELEASE, hx(90), y);
  EXPECT_FLOAT_EQ(d->lowValue, 30.0f);
  EXPECT_FLOAT_EQ(d->highValue, 70.0f);
}

}  // namespace
