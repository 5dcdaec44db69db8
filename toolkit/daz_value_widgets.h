// Composite and value widgets of the daz set: the bar-chart value editor
// dazEquilizer, the numeric dazCounter, the image-knob dazSlider, the labelled
// dazSeparator, the textured box, the yes/no and up/down radio groups and the
// two-handle dazDoubleSlider. Each copies the daz style globals when built.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Widget.H>

#include "toolkit/daz_widgets.h"

// A value formatting function: writes the text of v into `text`, a buffer of
// DAZ_FORMAT_TEXT_SIZE bytes.
enum { DAZ_FORMAT_TEXT_SIZE = 52 };
typedef void (*daz_format_fn)(char* text, float v);

// ---------------------------------------------------------------- dazEquilizer
// Edits the caller's array of values in place, one bar per value: a press
// selects a bar, a vertical drag sets its value on multiples of the step within
// the range. The owner reads the values from its own array.
class dazEquilizer : public Fl_Box {
 public:
  dazEquilizer(int x, int y, int w, int h, const char* label = 0);
  ~dazEquilizer() override;
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  // Writes the label of bar i into `text` (24 bytes): its index by default.
  virtual void x_label(int i, char* text);

  // Uses v (the caller's, never copied) as the n values; the bar colours are
  // reset to the default colour when the count changes.
  void values(float* v, int n);
  void values(float* v, int n, float min, float max, float step);
  void value(int i, float v);
  float value(int i) const { return (vals && i >= 0 && i < count) ? vals[i] : 0.0f; }
  void range(float a, float b);
  void setminmax();
  // Colour from the low bytes of r, g, b (all 0: black 56); i < 0 sets the
  // default colour and every bar's.
  void vcolor(int r, int g, int b, int i);
  Fl_Color vcolor(int i) const;

  float* vals;
  int count;
  float maxValue, minValue;
  float rangeMin, rangeMax;
  float step;
  int leftMargin;
  int zoneHeight;
  int pitch;
  int barWidth;
  int maxBarWidth;
  int selectedBar;
  int valueBox;
  float valuePerPixel;
  int xLabelFont, xLabelSize;
  int minMaxLines;
  Fl_Color defaultColor;
  Fl_Color* barColors;
  bool colorEditing;
  bool xLabels;
  bool markerStyle;

 protected:
  // Recomputes the margin, pitch, bar width, zone height and scale from the
  // current size and range; draw does it, and so does a press, so that the
  // pointer meets the bars as they are (or will be) drawn.
  void layout();
  // Pixel offset of a value above the base line.
  int valueOffset(float v) const;
  int barX(int i) const;
};

// ---------------------------------------------------------------- dazCounter
class dazCounter;

// The counter's stepping buttons: they tell the counter when they are held.
class counter_repeat_but : public dazRepeatButton {
 public:
  counter_repeat_but(int x, int y, int w, int h, const char* label = 0)
      : dazRepeatButton(x, y, w, h, label) {}
  int handle(int event) override;
};

class dazCounter : public Fl_Group {
 public:
  dazCounter(int x, int y, int w, int h, const char* label = 0);
  // The field's value, or the value at the press while a button is held and
  // the counter does not answer when changed.
  float value();
  void value(float v);
  // 1: buttons at the left and right; 2: both stacked at the right.
  void style(int s);

  dazFloatField* field;
  counter_repeat_but* down;  // "@<"
  counter_repeat_but* up;    // "@>"
  float step;
  bool pressed;
  float pressValue;
};

// ---------------------------------------------------------------- dazSlider
class dazSlider : public Fl_Value_Slider {
 public:
  dazSlider(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;
  // The current value, or the value before the drag while dragging when the
  // slider does not answer when changed.
  double value() const;
  int value(double v) { return Fl_Value_Slider::value(v); }

  int valueBoxWidth;
  int trackHeight;
  int dragging;
  daz_format_fn formatFn;
};

// ---------------------------------------------------------------- dazSeparator
class dazSeparator : public Fl_Widget {
 public:
  dazSeparator(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
};

// ---------------------------------------------------------------- dazTexturedBox
// A left cap, a tiled middle and a right cap, all owned by the box.
class dazTexturedBox : public Fl_Box {
 public:
  dazTexturedBox(int x, int y, int w, int h, const char* label = 0);
  ~dazTexturedBox() override;
  void draw() override;
  // Each setter takes ownership and deletes the image it replaces.
  void left_image(Fl_Image* img);
  void middle_image(Fl_Image* img);
  void right_image(Fl_Image* img);

  Fl_Image* leftImage;
  Fl_Image* middleImage;
  Fl_Image* rightImage;
};

// ---------------------------------------------------------------- radio groups
class dazYesNoGroup : public Fl_Group {
 public:
  dazYesNoGroup(int x, int y, int w, int h, const char* label = 0);
  bool value() const;
  // 0 turns "No" on, anything else "Yes".
  void value(int v);
  // Relabels the buttons (copies); a null keeps a label.
  void yesnolabels(const char* yes, const char* no);

  dazRadioButton* yes;
  dazRadioButton* no;
};

class dazUpDownGroup : public Fl_Group {
 public:
  dazUpDownGroup(int x, int y, int w, int h, const char* label = 0);
  // 1 up, -1 down, 0 neither.
  int value() const;
  void value(int v);
  void selection_color(Fl_Color c);
  void when(Fl_When w);
  void updownlabels(const char* up, const char* down);

  dazRadioButton* up;
  dazRadioButton* down;
  dazRadioButton* none;
};

// ---------------------------------------------------------------- dazDoubleSlider
// Two handles (low and high values) on one track.
class dazDoubleSlider : public Fl_Box {
 public:
  dazDoubleSlider(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;
  // Sets the range and puts the two values at its ends.
  void range(float min, float max);
  void format_value(char* text, float v);
  float low() const { return lowValue; }
  float high() const { return highValue; }
  void low(float v) { lowValue = v; }
  void high(float v) { highValue = v; }

  int trackOrigin;
  int zoneHeight;
  float scale;
  float rangeMin, rangeMax;
  float step;
  float lowValue, highValue;
  int textFont, textSize;
  Fl_Color textColor;
  char text[DAZ_FORMAT_TEXT_SIZE];
  daz_format_fn formatFn;

 protected:
  int handleX(float v) const;
};
