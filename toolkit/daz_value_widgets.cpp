/*
 * Draws a set of FLTK value widgets and turns mouse events into values. The bar chart and the
 * two-handle slider map values to pixels with a scale and a track position, and their event
 * handlers invert that same mapping, so drawing and hit testing must change together. The bar
 * chart refreshes its geometry on a press, while the two-handle slider relies on what its last
 * draw stored. The counter and the radio groups are built from child widgets whose callbacks find
 * the parent and run the parent's own callback, so an owner listens to the composite. Those two
 * dragging widgets keep press state in function statics shared by their instances, which works
 * because one pointer drags one widget at a time.
 */
#include "toolkit/daz_value_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/daz_files.h"
#include "toolkit/daz_image.h"

namespace {

void apply_label_style(Fl_Widget* w) {
  w->labelfont(daz_label_font);
  w->labelsize(daz_label_size);
  w->labelcolor(daz_label_color);
}

// Rounds to a multiple of the step, halves away from zero; a zero step leaves
// the value as it is.
float round_to_step(float v, float step) {
  // With step 0.1, 0.26 becomes 0.31 / 0.1 = 3.1, cut to 3, giving 0.3. For a negative value the
  // half step is negative too, so -0.26 gives -0.3.
  if (step == 0.0f) return v;
  const double half = v >= 0.0f ? step / 2.0 : -step / 2.0;
  return (float)(std::trunc((v + half) / step) * step);
}

// A pixel offset cut toward zero, kept within int range.
int to_pixels(double v) {
  // NaN fails to equal itself and becomes 0. The limits come before the cast because converting a
  // double outside int range is undefined in C++.
  if (!(v == v)) return 0;
  if (v > 1.0e6) return 1000000;
  if (v < -1.0e6) return -1000000;
  return (int)v;
}

// Measures with FLTK's current font, so the caller must select the font with fl_font first.
int text_width(const char* text) { return (int)fl_width(text); }

}  // namespace

// ================================================================ dazEquilizer

dazEquilizer::dazEquilizer(int x, int y, int w, int h, const char* label)
    : Fl_Box(x, y, w, h, label),
      vals(0),
      count(0),
      maxValue(0.0f),
      minValue(0.0f),
      rangeMin(0.0f),
      rangeMax(1.0f),
      step(0.1f),
      leftMargin(20),
      zoneHeight(h - 15),
      pitch(4),
      barWidth(3),
      maxBarWidth(7),
      selectedBar(-1),
      valueBox(0),
      valuePerPixel(1.0f),
      xLabelFont(1),
      xLabelSize(9),
      minMaxLines(0),
      defaultColor(0xfa323200),
      barColors(0),
      colorEditing(false),
      xLabels(true),
      markerStyle(false) {
  color(52);
  selection_color(FL_RED);
  box(FL_THIN_DOWN_BOX);
  labelfont(1);
  labelsize(daz_label_size);
  labelcolor(136);
  align(FL_ALIGN_TOP_LEFT);
}

// Frees the colours with free because values allocates them with malloc. The value array belongs
// to the caller and is left alone.
dazEquilizer::~dazEquilizer() { free(barColors); }

// The limit of 24 matches the label buffer that draw passes in; an override must keep to the same
// size.
void dazEquilizer::x_label(int i, char* text) { snprintf(text, 24, "%i", i); }

// A null array or a negative count becomes an empty chart. Bar colours survive a change of array
// as long as the count stays the same.
void dazEquilizer::values(float* v, int n) {
  if (!v || n < 0) n = 0;
  if (!barColors || n != count) {
    free(barColors);
    barColors = 0;
    if (n > 0) {
      barColors = static_cast<Fl_Color*>(malloc(sizeof(Fl_Color) * n));
      // Without colours the bars simply take the default colour.
      for (int i = 0; barColors && i < n; i++) barColors[i] = defaultColor;
    }
  }
  vals = v;
  count = n;
  // A selection past the new end is dropped, so a later drag cannot write outside the new array.
  if (selectedBar >= count) selectedBar = -1;
  setminmax();
}

void dazEquilizer::values(float* v, int n, float min, float max, float s) {
  values(v, n);
  range(min, max);
  // The sign of the step is dropped, and a step below 0.0001 becomes 1, so 0 gives whole numbers
  // and -0.5 gives 0.5.
  step = std::fabs(s) < 0.0001f ? 1.0f : std::fabs(s);
}

// An index outside the array is ignored. The value is stored as given, without rounding or
// limiting it to the range, and no redraw is requested here.
void dazEquilizer::value(int i, float v) {
  if (!vals || i < 0 || i >= count) return;
  vals[i] = v;
  setminmax();
}

// Accepts the ends in either order and derives the scale from the zone height, so it must run
// again whenever that height changes. With a zone of 85 pixels and a range of 0 to 1, the span is
// 80 and one pixel is worth 0.0125.
void dazEquilizer::range(float a, float b) {
  rangeMin = std::min(a, b);
  rangeMax = std::max(a, b);
  // A zone with no height (the widget too short) has no scale.
  const int span = zoneHeight - 5;
  valuePerPixel = span > 0 ? (rangeMax - rangeMin) / span : 0.0f;
}

void dazEquilizer::setminmax() {
  if (!vals || count < 1) {
    // Equal extremes keep draw from showing the minimum and maximum lines for an empty chart.
    minValue = maxValue = rangeMin;
    return;
  }
  minValue = maxValue = vals[0];
  for (int i = 1; i < count; i++) {
    if (vals[i] < minValue) {
      minValue = vals[i];
    } else if (vals[i] > maxValue) {
      maxValue = vals[i];
    }
  }
}

void dazEquilizer::vcolor(int r, int g, int b, int i) {
  r &= 0xff;
  g &= 0xff;
  b &= 0xff;
  // FLTK reads a colour whose upper three bytes are zero as a palette index, so black is given by
  // its index instead of a packed value.
  const Fl_Color c = (r == 0 && g == 0 && b == 0) ? FL_BLACK : fl_rgb_color(r, g, b);
  if (i < 0) {
    defaultColor = c;
    // The default is also kept for bars allocated later by values, which start with it.
    for (int k = 0; barColors && k < count; k++) barColors[k] = c;
  } else if (i < count && barColors) {
    barColors[i] = c;
  }
}

Fl_Color dazEquilizer::vcolor(int i) const {
  if (i < 0) return defaultColor;
  // A bar that does not exist gives 0 here and not the default colour, whereas draw falls back to
  // the default when there is no colour array.
  if (!barColors || i >= count) return 0;
  return barColors[i];
}

void dazEquilizer::resize(int x, int y, int w, int h) {
  Fl_Box::resize(x, y, w, h);
  // With labels on, 15 pixels are kept below the bars for them; otherwise 5. The scale depends on
  // this height, so range is called again with its own ends.
  zoneHeight = xLabels ? h - 15 : h - 5;
  range(rangeMin, rangeMax);
}

void dazEquilizer::layout() {
  if (count < 1) return;
  char maxText[32];
  char minText[32];
  // The margin is measured from the two range labels, so their font must be current before
  // text_width is called.
  fl_font(xLabelFont, xLabelSize);
  snprintf(maxText, sizeof maxText, "%.1f", rangeMax);
  snprintf(minText, sizeof minText, "%.1f", rangeMin);
  leftMargin = std::max(text_width(maxText), text_width(minText)) + 2;
  // Integer division gives each bar an equal slot. A width of 200, a margin of 20 and 10 bars give
  // 175 / 10 = 17, and a bar of min(15, 7) = 7. With 100 bars the pitch is 1 and the bar width -1,
  // which draw takes as no room for bars.
  pitch = (w() - leftMargin - 5) / count;
  barWidth = std::min(pitch - 2, maxBarWidth);
  zoneHeight = xLabels ? h() - 15 : h() - 5;
  range(rangeMin, rangeMax);
}

int dazEquilizer::valueOffset(float v) const {
  // Written as a negated test so that a NaN scale is refused along with zero, before the division.
  if (!(valuePerPixel > 0.0f)) return 0;
  // At 0.0125 per pixel from a minimum of 0, the value 0.5 lies 40 pixels up. A value outside the
  // range gives an offset outside the zone, which the clip in draw cuts at the widget's edges.
  return to_pixels((v - rangeMin) / valuePerPixel);
}

// Centres the bar in its slot: with x 0, margin 20, pitch 17 and width 7, bar 2 starts at 20 + 5 +
// 34 = 59. The hit test in handle inverts this formula.
int dazEquilizer::barX(int i) const { return x() + leftMargin + (pitch - barWidth) / 2 + pitch * i; }

void dazEquilizer::draw() {
  draw_box();
  draw_label();
  fl_push_clip(x(), y(), w() - 1, h() - 1);
  if (!vals || count == 0) {
    // FLTK clips form a stack, so this early return has to pop the one pushed above.
    fl_pop_clip();
    return;
  }
  const bool on = active_r();
  char text[32];
  char maxText[32];
  char minText[32];
  // Must run before any bar position or value offset is computed, since both read the fields it
  // sets.
  layout();
  snprintf(maxText, sizeof maxText, "%.1f", rangeMax);
  snprintf(minText, sizeof minText, "%.1f", rangeMin);
  const int smallSize = xLabelSize > 1 ? xLabelSize - 1 : 1;

  if (xLabels) {
    fl_font(xLabelFont, smallSize);
    fl_color(on ? labelcolor() : fl_inactive(labelcolor()));
    char label[24];
    for (int i = 0; i < count; i++) {
      // The buffer is emptied first and closed after the call, so an overridden x_label may write
      // nothing, or fill all 24 bytes without a terminator.
      label[0] = 0;
      x_label(i, label);
      label[23] = 0;
      fl_draw(label, x() + leftMargin + 1 + (pitch - barWidth) / 2 + pitch * i, y() + zoneHeight + xLabelSize);
    }
  }

  const int base = y() + zoneHeight;
  if (zoneHeight > 5 && w() - leftMargin - 5 > 0) {
    fl_rectf(x() + leftMargin, y() + 5, w() - leftMargin - 5, zoneHeight - 5, 50);
  }
  fl_color(on ? (Fl_Color)216 : fl_inactive(216));
  fl_line(x() + leftMargin, base, x() + w() - 5, base);
  fl_line(x() + leftMargin, base, x() + leftMargin, y() + 5);

  for (int i = 0; barWidth > 0 && i < count; i++) {
    const int bx = barX(i);
    // Screen y grows downward, so larger values are subtracted from the base line.
    const int top = base - valueOffset(vals[i]);
    Fl_Color c = barColors ? barColors[i] : defaultColor;
    if (!on) c = fl_inactive(c);
    const Fl_Color dark = fl_color_average(c, FL_BLACK, 0.4f);
    if (!markerStyle) {
      // A value at the range minimum has no body to fill, and the three-pixel cap drawn next still
      // marks where it stands.
      if (base > top) fl_rectf(bx + 1, top, barWidth, base - top, c);
      fl_rectf(bx + 1, top - 2, barWidth, 3, dark);
    } else {
      // In marker style the column fills the whole zone, and the value is shown by two inward
      // triangles joined by a line.
      if (zoneHeight > 5) fl_rectf(bx + 1, y() + 5, barWidth, zoneHeight - 5, c);
      fl_color(dark);
      fl_polygon(bx + 1, top - 2, bx + 3, top, bx + 1, top + 2);
      fl_polygon(bx + barWidth, top - 2, bx + barWidth - 2, top, bx + barWidth, top + 2);
      fl_line(bx + 1, top, bx + barWidth, top);
    }
  }

  if (minMaxLines && maxValue > minValue) {
    fl_font(xLabelFont, smallSize);
    fl_line_style(FL_DASH);
    // A line is drawn only where the extreme lies strictly inside the range; at the end itself the
    // range label already gives the figure.
    if (rangeMax > maxValue) {
      const int ly = base - valueOffset(maxValue);
      fl_color(fl_color_average(color(), FL_WHITE, 0.67f));
      fl_line(x() + leftMargin + 1, ly, x() + w() - 6, ly);
      fl_color(fl_color_average(color(), FL_BLACK, 0.67f));
      snprintf(text, sizeof text, "%.1f", maxValue);
      fl_draw(text, x() + 2, ly + xLabelSize - 5);
    }
    if (minValue > rangeMin) {
      const int ly = base - valueOffset(minValue);
      fl_color(fl_color_average(color(), FL_WHITE, 0.67f));
      fl_line(x() + leftMargin + 1, ly, x() + w() - 6, ly);
      fl_color(fl_color_average(color(), FL_BLACK, 0.67f));
      snprintf(text, sizeof text, "%.1f", minValue);
      fl_draw(text, x() + 2, ly);
    }
    // The line style persists in FLTK, so the dashes must be switched off or later lines would be
    // dashed too.
    fl_line_style(FL_SOLID);
    fl_font(xLabelFont, xLabelSize);
  }

  fl_font(xLabelFont, xLabelSize);
  fl_color(on ? FL_BLACK : fl_inactive(FL_BLACK));
  fl_draw(maxText, x() + 2, y() + xLabelSize);
  fl_draw(minText, x() + 2, y() + h() - 5);

  if (valueBox && selectedBar >= 0 && selectedBar < count) {
    // Limits the start of the readout, so the last bars do not push its text far past the right
    // edge.
    const int bx = std::min(barX(selectedBar), x() + w() - 30);
    const int top = base - valueOffset(vals[selectedBar]);
    snprintf(text, sizeof text, "%.2f", vals[selectedBar]);
    fl_rectf(bx + barWidth + 2, top - xLabelSize + 4, text_width(text) + 3, xLabelSize, 175);
    fl_color(FL_BLACK);
    fl_draw(text, bx + barWidth + 4, top + 3);
    // The readout lasts for one draw. A press or an effective drag sets the flag again, and the
    // redraw at release removes the box.
    valueBox = 0;
  }
  fl_pop_clip();
}

int dazEquilizer::handle(int event) {
  static int pressY = 0;
  switch (event) {
    case FL_PUSH: {
      const int pressX = Fl::event_x();
      pressY = Fl::event_y();
      selectedBar = -1;
      // The size, range or count may have changed since the last draw, so the geometry is
      // refreshed before the pointer is compared with it.
      layout();
      if (vals && count > 0 && pitch > 0) {
        const int dx = pressX - x() - leftMargin;
        // The whole part of p is the slot and the fraction is the position within it. With pitch
        // 17 and bar width 7, dx 44 gives (44 - 5) / 17 = 2.29, about 5 pixels into bar 2, a hit.
        // dx 50 gives 2.65, 11 pixels in, which exceeds 8 and falls in the gap.
        const float p = (dx - (pitch - barWidth) / 2) / (float)pitch;
        if (p >= 0.0f && p < count && pitch * (p - (int)p) <= barWidth + 1) selectedBar = (int)p;
      }
      if (selectedBar >= 0) {
        if (Fl::event_clicks() && colorEditing) {
          const Fl_Color c = vcolor(selectedBar);
          uchar r = 0, g = 0, b = 0;
          Fl::get_color(c, r, g, b);
          float rgb[3] = {r / 255.0f, g / 255.0f, b / 255.0f};
          if (daz_get_color(rgb)) {
            vcolor((int)(rgb[0] * 255), (int)(rgb[1] * 255), (int)(rgb[2] * 255), selectedBar);
          }
          redraw();
          // Clearing the selection keeps a drag or release that follows the colour choice from
          // changing the bar's value.
          selectedBar = -1;
        } else {
          valueBox = 1;
          redraw();
        }
      }
      // Accepting the press is what makes FLTK send the following drag and release events to this
      // widget.
      return 1;
    }
    case FL_DRAG: {
      // Without a scale (a zone with no height) a drag has no value to give.
      if (vals && selectedBar >= 0 && selectedBar < count && Fl::event_y() != pressY && valuePerPixel > 0.0f) {
        // The inverse of valueOffset: with a zone of 85 and 0.0125 per pixel from 0, a pointer 45
        // pixels below the top gives 40 * 0.0125 = 0.5.
        float v = rangeMin + (zoneHeight - (Fl::event_y() - y())) * valuePerPixel;
        v = round_to_step(v, step);
        // Limits come after rounding because rounding can leave the range: with range 0 to 1 and
        // step 0.6, the value 1 rounds to 1.2 and is brought back to 1.
        if (v < rangeMin) v = rangeMin;
        if (v > rangeMax) v = rangeMax;
        vals[selectedBar] = v;
        valueBox = 1;
        redraw();
      }
      return 1;
    }
    case FL_RELEASE:
      if (selectedBar >= 0 && selectedBar < count) {
        valueBox = 0;
        redraw();
        // The extremes are recomputed at release, so the dashed lines keep their old values during
        // the drag. The bar stays selected until a later press or change of values.
        setminmax();
        return 1;
      }
      return Fl_Box::handle(event);
    default:
      return Fl_Box::handle(event);
  }
}

// ================================================================ dazCounter

static void counter_updown_cb(Fl_Widget* w, void* data) {
  dazCounter* counter = static_cast<dazCounter*>(w->parent());
  const float v = counter->field->value();
  counter->field->value(data ? v + counter->step : v - counter->step);
  // Handles pending events and redraws without blocking, so the field can show each step while the
  // button repeats.
  Fl::wait(0);
}

// Passes a change in the field on as the counter's own callback, so the owner's function receives
// the counter and not the inner field.
static void counter_field_cb(Fl_Widget* w, void*) {
  dazCounter* counter = static_cast<dazCounter*>(w->parent());
  counter->do_callback();
  Fl::wait(0);
}

int counter_repeat_but::handle(int event) {
  dazCounter* counter = dynamic_cast<dazCounter*>(parent());
  if (counter && daz_widget_hoverable(this)) {
    if (event == FL_PUSH) {
      counter->pressed = true;
      // Saved before the base class sees the press, so it is the value from before any stepping.
      counter->pressValue = counter->field->value();
    }
    if (event == FL_RELEASE) {
      const int result = dazRepeatButton::handle(event);
      // The hold ends after the base class has handled the release but before the callback, so a
      // callback that reads value() gets the final number and not pressValue.
      counter->pressed = false;
      counter->do_callback();
      return result;
    }
  }
  return dazRepeatButton::handle(event);
}

dazCounter::dazCounter(int x, int y, int w, int h, const char* label)
    : Fl_Group(x, y, w, h, label), step(0.0f), pressed(false), pressValue(0.0f) {
  type(108);  // marks a counter among groups
  apply_label_style(this);
  // The group is open for children from its constructor until end(), so these widgets join it by
  // being created. For width 100 and height 20 the buttons are 20 wide at 0 and 80, and the field
  // is 56 wide at 22, with gaps of 2.
  down = new counter_repeat_but(x, y, h, h, "@<");
  down->user_data((void*)0);
  field = new dazFloatField(x + h + 2, y, w - 2 * h - 4, h);
  up = new counter_repeat_but(x + w - h, y, h, h, "@>");
  up->user_data((void*)1);
  for (counter_repeat_but* b : {down, up}) {
    b->labelsize(daz_label_size);
    b->labelcolor(daz_text_color);
    // FLTK's two-argument callback setter replaces the user data, so the direction mark set above
    // is passed in again.
    b->callback(counter_updown_cb, b->user_data());
  }
  field->callback(counter_field_cb);
  field->when(FL_WHEN_CHANGED);
  when(FL_WHEN_CHANGED);
  // Extra width goes to the field, and the buttons keep their widths.
  resizable(field);
  align(FL_ALIGN_LEFT);
  end();
}

float dazCounter::value() {
  if (pressed && !(when() & FL_WHEN_CHANGED)) return pressValue;
  return field->value();
}

void dazCounter::value(float v) { field->value(v); }

void dazCounter::style(int s) {
  const int X = x(), Y = y(), W = w(), H = h();
  if (s == 1) {
    down->resize(X, Y, H, H);
    down->label("@<");
    field->resize(X + H + 2, Y, W - 2 * H - 4, H);
    up->resize(X + W - H, Y, H, H);
    up->label("@>");
  } else if (s == 2) {
    // The buttons share the height with a small overlap: at height 20 each is 11 high, the upper
    // from 0 and the lower from 9.
    up->resize(X + W - H, Y, H, H / 2 + 1);
    up->label("@-18>");
    down->resize(X + W - H, Y + H / 2 - 1, H, H / 2 + 1);
    down->label("@-12>");
    field->resize(X, Y, W - H - 2, H);
  } else {
    return;
  }
  // The group remembers its children's sizes for resizing; without this reset the next resize
  // would work from the previous arrangement.
  init_sizes();
  redraw();
}

// ================================================================ dazSlider

namespace {
Fl_Image* slider_ball = 0;
Fl_Image* slider_ball_off = 0;
bool slider_balls_loaded = false;

void load_slider_balls() {
  if (slider_balls_loaded) return;
  // Set before loading, so a missing image file is tried once and not again at each draw. The
  // images are then shared by the sliders.
  slider_balls_loaded = true;
  const char* path = daz_get_annexes_file("icones/daz-slider-ball1.png");
  if (path) slider_ball = daz_fl_image(path, false);
  path = daz_get_annexes_file("icones/daz-slider-ball4.png");
  if (path) slider_ball_off = daz_fl_image(path, false);
}
}  // namespace

dazSlider::dazSlider(int x, int y, int w, int h, const char* label)
    : Fl_Value_Slider(x, y, w, h, label), valueBoxWidth(35), trackHeight(5), dragging(0), formatFn(0) {
  type(FL_HOR_NICE_SLIDER);
  box(FL_DOWN_BOX);
  color(daz_off_color);
  selection_color(daz_on_color);
  apply_label_style(this);
  textfont(daz_text_font);
  textsize(daz_text_size);
  textcolor(daz_text_color);
  align(FL_ALIGN_LEFT);
  clear_visible_focus();
  when(FL_WHEN_RELEASE | FL_WHEN_NOT_CHANGED);
}

// Hides FLTK's value(), which is not virtual, so a call through a base class pointer gets the live
// value even during a drag.
double dazSlider::value() const {
  if (dragging && !(when() & FL_WHEN_CHANGED)) return previous_value();
  return Fl_Value_Slider::value();
}

int dazSlider::handle(int event) {
  int X = x(), Y = y(), W = w(), H = h();
  if (horizontal()) {
    // Removes the number area, at the left or on top, and then the box borders, so that FLTK maps
    // the pointer over the remaining area.
    X += valueBoxWidth;
    W -= valueBoxWidth;
  } else {
    Y += 25;
    H -= 25;
  }
  X += Fl::box_dx(box());
  Y += Fl::box_dy(box());
  W -= Fl::box_dw(box());
  H -= Fl::box_dh(box());
  if (event == FL_DRAG) dragging = 1;
  const int result = Fl_Slider::handle(event, X, Y, W, H);
  if (event == FL_RELEASE || event == FL_PUSH) dragging = 0;
  // Shortcuts and keys the slider does not use must reach the other widgets.
  if (event == FL_SHORTCUT || event == FL_KEYBOARD || event == FL_FOCUS || event == FL_UNFOCUS) return result;
  return 1;
}

void dazSlider::draw() {
  if (!horizontal()) {
    Fl_Value_Slider::draw();
    return;
  }
  load_slider_balls();
  const bool on = active_r();
  Fl_Image* ball = on ? slider_ball : (slider_ball_off ? slider_ball_off : slider_ball);
  const int radius = slider_ball ? slider_ball->w() / 2 : h() / 3;
  // The knob's travel is the width without the number area and one knob diameter. With width 200,
  // number area 35 and radius 8 it is 149; a fraction of 0.5 gives length 74, a knob from 109 and
  // its centre at 117, exactly where the filled track ends.
  const int L = w() - valueBoxWidth - 2 * radius;
  const Fl_Color ground = on ? color() : fl_inactive(color());
  draw_box(box(), ground);

  const double span = maximum() - minimum();
  // Uses the live value and not this class's value(), so the knob follows the pointer even while
  // value() still reports the earlier number. A reversed range works, since both differences
  // change sign.
  double frac = span != 0.0 ? (Fl_Value_Slider::value() - minimum()) / span : 0.0;
  // The negated test also turns a NaN fraction into 0 before it is cast to pixels.
  if (!(frac >= 0.0)) frac = 0.0;
  if (frac > 1.0) frac = 1.0;
  const int length = L > 0 ? (int)(frac * L) : 0;
  const int trackX = x() + valueBoxWidth + radius;
  const int trackY = y() + (h() - trackHeight) / 2;
  if (length > 0) fl_rectf(trackX, trackY, length, trackHeight, on ? selection_color() : fl_inactive(selection_color()));
  if (L > 0) {
    fl_color(on ? (Fl_Color)39 : fl_inactive(39));
    fl_rect(trackX, trackY, L, trackHeight);
  }
  const int knobX = x() + valueBoxWidth + length;
  const int knobY = y() + h() / 2 - radius;
  if (ball) {
    ball->draw(knobX, knobY);
  } else {
    // Without the knob images a plain disc stands for the knob.
    fl_color(on ? (Fl_Color)FL_DARK2 : fl_inactive(FL_DARK2));
    fl_pie(knobX, knobY, 2 * radius, 2 * radius, 0, 360);
  }

  if (valueBoxWidth > 0) {
    fl_color(on ? (Fl_Color)39 : fl_inactive(39));
    fl_yxline(x() + valueBoxWidth - 1, y() + 2, y() + h() - 3);
    // Without a box, draw_box paints no background, so the number area is filled here or old
    // digits would show through.
    if (box() == FL_NO_BOX) fl_rectf(x(), y(), valueBoxWidth - 1, h(), ground);
    char text[128];
    text[0] = 0;
    if (formatFn) {
      // The formatter gets its own buffer of the agreed size, and the last byte is forced to zero
      // in case it filled the whole of it.
      char own[DAZ_FORMAT_TEXT_SIZE];
      own[0] = 0;
      formatFn(own, (float)Fl_Value_Slider::value());
      own[DAZ_FORMAT_TEXT_SIZE - 1] = 0;
      snprintf(text, sizeof text, "%s", own);
    } else {
      format(text);
    }
    fl_font(textfont(), textsize());
    fl_color(on ? textcolor() : fl_inactive(textcolor()));
    fl_push_clip(x() + 2, y(), valueBoxWidth - 2, h());
    fl_draw(text, x() + 2, y(), valueBoxWidth - 2, h(), FL_ALIGN_LEFT, 0, 0);
    fl_pop_clip();
  }
  draw_label();
}

// ================================================================ dazSeparator

dazSeparator::dazSeparator(int x, int y, int w, int h, const char* label) : Fl_Widget(x, y, w, h, label) {
  box(FL_NO_BOX);
  color(FL_WHITE);
  labelcolor(FL_WHITE);
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  align(FL_ALIGN_CENTER);
}

void dazSeparator::draw() {
  const char* text = label();
  const bool has_label = text && *text;
  int tw = 0;
  if (has_label) {
    fl_font(labelfont(), labelsize());
    tw = text_width(text);
  }
  const int my = y() + h() / 2;
  fl_color(color());
  if (align() & FL_ALIGN_LEFT) {
    fl_xyline(has_label ? x() + tw + 6 : x(), my, x() + w());
  } else if (align() & FL_ALIGN_RIGHT) {
    fl_xyline(x(), my, has_label ? x() + w() - tw - 6 : x() + w());
  } else if (!has_label) {
    // Nothing to leave room for: one line over the whole width.
    fl_xyline(x(), my, x() + w());
  } else {
    // Half the width left by the text, less a gap of 3 pixels. With width 200 and text 40 it is
    // 77, so the lines cover 0 to 77 and 123 to 200 around text at 80 to 120. A label too wide for
    // this leaves no lines.
    const int length = (w() - tw) / 2 - 3;
    if (length > 0) {
      fl_xyline(x(), my, x() + length);
      fl_xyline(x() + w() - length, my, x() + w());
    }
  }
  if (has_label) draw_label(x(), y(), w(), h(), (Fl_Align)(align() | FL_ALIGN_INSIDE));
}

// ================================================================ dazTexturedBox

dazTexturedBox::dazTexturedBox(int x, int y, int w, int h, const char* label)
    : Fl_Box(x, y, w, h, label), leftImage(0), middleImage(0), rightImage(0) {
  box(FL_NO_BOX);
  apply_label_style(this);
}

dazTexturedBox::~dazTexturedBox() {
  // Each slot is deleted separately, so the same image must not be given to two slots. Empty slots
  // are null, which delete accepts.
  delete leftImage;
  delete middleImage;
  delete rightImage;
}

void dazTexturedBox::left_image(Fl_Image* img) {
  // Setting the image already held must not delete it, or the slot would keep a dangling pointer.
  // Null empties the slot.
  if (img != leftImage) delete leftImage;
  leftImage = img;
}

void dazTexturedBox::middle_image(Fl_Image* img) {
  if (img != middleImage) delete middleImage;
  middleImage = img;
}

void dazTexturedBox::right_image(Fl_Image* img) {
  if (img != rightImage) delete rightImage;
  rightImage = img;
}

void dazTexturedBox::draw() {
  fl_push_clip(x(), y(), w(), h());
  int start = x();
  if (leftImage) {
    leftImage->draw(x(), y(), std::min(leftImage->w(), w()), std::min(leftImage->h(), h()));
    start += leftImage->w();
  }
  // An image without width would never advance.
  if (middleImage && middleImage->w() > 0) {
    // Tiles run from the left cap to the right edge, and the clip cuts the last one. The right cap
    // is drawn afterwards so that it covers the tiles beneath it.
    for (int mx = start; mx < x() + w(); mx += middleImage->w()) middleImage->draw(mx, y());
  }
  if (rightImage) {
    rightImage->draw(x() + w() - rightImage->w(), y(), rightImage->w(), std::min(rightImage->h(), h()));
  }
  fl_pop_clip();
  draw_label();
}

// ================================================================ radio groups

static void yesno_group_cb(Fl_Widget* w, void*) {
  Fl_Group* g = w->parent();
  // The owner's callback receives the group as its widget, so it can ask the group for its value
  // without knowing the buttons.
  if (g) g->do_callback(g, g->user_data());
}

static void updown_group_cb(Fl_Widget* w, void*) {
  Fl_Group* g = w->parent();
  if (g) g->do_callback(g, g->user_data());
}

namespace {
int yes_width() {
  // Selects the label font itself because it runs while the base class is being initialised,
  // before any style is applied.
  fl_font(daz_label_font, daz_label_size);
  return text_width("YES");
}
}  // namespace

dazYesNoGroup::dazYesNoGroup(int x, int y, int w, int h, const char* label)
    : Fl_Group(x, y, std::max(w, 2 * (yes_width() + h) + 20), h, label) {
  const int wy = yes_width();
  no = new dazRadioButton(x + 5, y, h, h, "No");
  yes = new dazRadioButton(x + 5 + h + 10 + wy, y, h, h, "Yes");
  no->callback(yesno_group_cb);
  yes->callback(yesno_group_cb);
  apply_label_style(this);
  align(FL_ALIGN_LEFT);
  end();
}

bool dazYesNoGroup::value() const { return yes->value() != 0; }

void dazYesNoGroup::value(int v) {
  if (v == 0) {
    no->setonly();
  } else {
    yes->setonly();
  }
}

void dazYesNoGroup::yesnolabels(const char* y, const char* n) {
  if (y) yes->copy_label(y);
  if (n) no->copy_label(n);
  redraw();
}

dazUpDownGroup::dazUpDownGroup(int x, int y, int w, int h, const char* label)
    : Fl_Group(x, y, std::max(w, 4 * h), h, label) {
  up = new dazRadioButton(x + h / 4, y, h, h, "@2->");
  none = new dazRadioButton(x + h + h / 2, y, h, h, "@square");
  down = new dazRadioButton(x + 2 * h + 3 * h / 4, y, h, h, "@2<-");
  none->labelsize(daz_label_size > 5 ? daz_label_size - 4 : 1);
  for (dazRadioButton* b : {up, none, down}) {
    b->align(FL_ALIGN_INSIDE);
    b->Fl_Widget::selection_color(daz_on_color);
    b->callback(updown_group_cb);
  }
  apply_label_style(this);
  align(FL_ALIGN_LEFT);
  end();
}

int dazUpDownGroup::value() const {
  if (up->value()) return 1;
  if (down->value()) return -1;
  // Covers both the middle button and a group in which nothing has been chosen yet.
  return 0;
}

void dazUpDownGroup::value(int v) {
  if (v == -1) {
    down->setonly();
  } else if (v == 1) {
    up->setonly();
  } else {
    // Anything other than 1 and -1 selects the middle button, so a larger number is not read as a
    // direction.
    none->setonly();
  }
}

// Hides the FLTK setter, so the buttons follow only when it is called through this class and not
// through a base pointer.
void dazUpDownGroup::selection_color(Fl_Color c) {
  Fl_Group::selection_color(c);
  for (dazRadioButton* b : {up, none, down}) b->Fl_Widget::selection_color(c);
}

void dazUpDownGroup::when(Fl_When w) {
  Fl_Group::when(w);
  // The buttons' own conditions decide when they run the forwarding callback, so they must match
  // the group's.
  for (dazRadioButton* b : {up, none, down}) b->when(w);
}

void dazUpDownGroup::updownlabels(const char* u, const char* d) {
  if (u) up->copy_label(u);
  if (d) down->copy_label(d);
  redraw();
}

// ================================================================ dazDoubleSlider

dazDoubleSlider::dazDoubleSlider(int x, int y, int w, int h, const char* label)
    : Fl_Box(x, y, w, h, label),
      trackOrigin(x),
      zoneHeight(h),
      scale(0.0f),
      rangeMin(0.0f),
      rangeMax(100.0f),
      step(0.0f),
      lowValue(0.0f),
      highValue(100.0f),
      textFont(daz_text_font),
      textSize(daz_text_size),
      textColor(daz_text_color),
      formatFn(0) {
  text[0] = 0;
  color(52);
  selection_color(FL_RED);
  box(FL_FLAT_BOX);
  apply_label_style(this);
  type(2);
  when(FL_WHEN_RELEASE);
}

void dazDoubleSlider::range(float min, float max) {
  rangeMin = std::min(min, max);
  rangeMax = std::max(min, max);
  lowValue = rangeMin;
  highValue = rangeMax;
}

void dazDoubleSlider::format_value(char* out, float v) {
  out[0] = 0;
  if (formatFn) {
    formatFn(out, v);
    out[DAZ_FORMAT_TEXT_SIZE - 1] = 0;
  } else if (type() == 1) {
    // Limited before the cast, since a float beyond int range has no defined conversion. The
    // fraction is cut, so 3.9 shows as 3.
    const float c = std::max(-2.0e9f, std::min(2.0e9f, v));
    snprintf(out, DAZ_FORMAT_TEXT_SIZE, "%i", (int)c);
  } else {
    snprintf(out, DAZ_FORMAT_TEXT_SIZE, "%.1f", v);
  }
}

int dazDoubleSlider::handleX(float v) const { return trackOrigin + to_pixels((v - rangeMin) * scale); }

void dazDoubleSlider::draw() {
  draw_box();
  const bool on = active_r();
  fl_font(textFont, textSize);
  fl_color(on ? textColor : fl_inactive(textColor));
  zoneHeight = h() - fl_height() - 1;
  char minText[DAZ_FORMAT_TEXT_SIZE];
  char maxText[DAZ_FORMAT_TEXT_SIZE];
  format_value(minText, rangeMin);
  format_value(maxText, rangeMax);
  fl_draw(minText, x() + 2, y() + zoneHeight + 4);
  // The origin, the scale and the zone height are stored here for handle, so the widget must be
  // drawn before pointer positions mean anything.
  trackOrigin = x() + text_width(minText) + 8;
  const int L = w() - text_width(minText) - 10 - text_width(maxText);
  fl_draw(maxText, trackOrigin + L, y() + zoneHeight + 4);
  const float span = rangeMax - rangeMin;
  // With width 200 and label widths 10 and 20, L is 160 and the origin 18. A range of 0 to 100
  // gets 152 pixels, or 1.52 per unit, which puts the top value at 170, the last pixel of the
  // track.
  scale = span > 0.0f ? (L - 8) / span : 0.0f;

  const int zy = y() + zoneHeight;
  fl_color(on ? FL_BLACK : fl_inactive(FL_BLACK));
  if (L - 7 > 0) fl_rect(trackOrigin, zy - 2, L - 7, 3);
  const int lowX = handleX(lowValue);
  const int highX = handleX(highValue);
  const Fl_Color sel = on ? selection_color() : fl_inactive(selection_color());
  fl_color(sel);
  fl_xyline(lowX, zy - 1, highX);
  for (int hx : {lowX, highX}) {
    fl_color(sel);
    // The handle reaches 8 pixels to each side of its value, the same distance that the press test
    // accepts.
    fl_polygon(hx, zy - 1, hx - 8, zy - 9, hx + 8, zy - 9);
    fl_color(on ? FL_BLACK : fl_inactive(FL_BLACK));
    fl_loop(hx, zy - 1, hx - 8, zy - 9, hx + 8, zy - 9);
  }
  fl_color(on ? textColor : fl_inactive(textColor));
  format_value(text, lowValue);
  // The low text extends left from its handle and the high text right, which keeps them apart
  // until the handles are close. Both use the same buffer, so each is drawn before the next is
  // formatted.
  fl_draw(text, lowX + 8 - text_width(text), zy - 10);
  format_value(text, highValue);
  fl_draw(text, highX - 8, zy - 10);
  draw_label();
}

int dazDoubleSlider::handle(int event) {
  static int lastX = 0;
  static int dragged = 0;  // 0 none, 1 low handle, 2 high handle
  switch (event) {
    case FL_PUSH: {
      const int pressX = Fl::event_x();
      lastX = pressX;
      dragged = 0;
      if (Fl::event_y() - y() < zoneHeight) {
        // The low handle is tested first, so it is the one taken when the two overlap.
        if (std::abs(pressX - handleX(lowValue)) <= 8) {
          dragged = 1;
        } else if (std::abs(pressX - handleX(highValue)) <= 8) {
          dragged = 2;
        }
      }
      return 1;
    }
    case FL_DRAG: {
      const int ex = Fl::event_x();
      // Moves under 2 pixels since the last accepted position are skipped, and a zero scale is
      // refused because the next line divides by it.
      if (!dragged || std::abs(ex - lastX) < 2 || !(scale > 0.0f)) return 1;
      // The inverse of handleX: with origin 18 and 1.52 pixels per unit, a pointer at 94 gives 76
      // / 1.52 = 50.
      float v = (ex - trackOrigin) / scale + rangeMin;
      v = round_to_step(v, step);
      if (dragged == 1) {
        v = std::max(rangeMin, std::min(rangeMax, v));
        lowValue = v;
        // The dragged handle pushes the other along instead of stopping at it, so a drag leaves
        // low no greater than high.
        if (highValue < lowValue) highValue = lowValue;
      } else {
        v = std::max(rangeMin, std::min(rangeMax, v));
        highValue = v;
        if (lowValue > highValue) lowValue = highValue;
      }
      redraw();
      lastX = ex;
      if (when() & FL_WHEN_CHANGED) do_callback();
      return 1;
    }
    case FL_RELEASE:
      // A press on a handle reports at release even if nothing moved; a press that missed both
      // handles does not.
      if (dragged && (when() & FL_WHEN_RELEASE)) do_callback();
      dragged = 0;
      return 1;
    case FL_SHORTCUT:
    case FL_KEYBOARD:
    case FL_FOCUS:
    case FL_UNFOCUS:
      // Keys and shortcuts the slider does not use must reach the other widgets.
      return Fl_Box::handle(event);
    default:
      return 1;
  }
}
