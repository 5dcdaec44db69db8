// The daz widget set: FLTK widgets that copy the toolkit's style globals when
// they are built, highlight themselves while the mouse is over them and show no
// keyboard-focus frame, plus numeric fields that clamp, image buttons, a colour
// swatch button, a choice and a menu button drawn the toolkit's way, and a free
// widget whose drawing and events go to functions of the caller.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Radio_Button.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Toggle_Button.H>

// ---- Style globals ----
// Set once by the application before it builds any window; a widget keeps the
// values in force when it was constructed. Colours are FLTK colour values.
extern int daz_label_font;
extern int daz_label_size;
extern int daz_label_color;
extern int daz_label_color_on;
extern int daz_label_type;
extern int daz_text_font;
extern int daz_text_size;
extern int daz_text_color;
extern int daz_off_color;
extern int daz_on_color;

// Key table shared with the GL views: 0 Escape, 1 Enter, 2 BackSpace, 3 Delete,
// 4 command, 5 shift and 6 alt states (rewritten at each key event of a GL
// view), 7 Left, 8 Right, 9 Up, 10 Down, 11 Home, 12 End.
extern int dazKeys[13];

// True when a widget may react to the mouse passing over it.
bool daz_widget_hoverable(const Fl_Widget* w);

// Packs a float triple (0..1 each, clamped) into 0xRRGGBB00; all three bytes 0
// give 56, FLTK's black index, since the packed value 0 is not an RGB colour.
unsigned daz_pack_rgb(const float* rgb);

// ---- Text fields ----
class dazField : public Fl_Input {
 public:
  dazField(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;
  // A small "X" button at the right of the field that empties it.
  void addClearButton();

  int selectAllOnClick;     // select the whole text on the first click
  Fl_Color normalTextColor; // the text colour to come back to after an error
  Fl_Button* clearButton;   // null until addClearButton
};

class dazFloatField : public dazField {
 public:
  dazFloatField(int x, int y, int w, int h, const char* label = 0);
  // Shows v limited to the bounds: integral values without decimals, others
  // with `precision` decimals.
  void value(float v);
  // The typed number limited to the bounds; a number outside turns the text
  // red until a valid number is read.
  float value();

  int precision;
  float minimum;
  float maximum;
  bool hasMinimum;
  bool hasMaximum;
};

class dazIntField : public dazFloatField {
 public:
  dazIntField(int x, int y, int w, int h, const char* label = 0);
};

class dazOutput : public Fl_Output {
 public:
  dazOutput(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;
};

// ---- Buttons ----
class dazButton : public Fl_Button {
 public:
  dazButton(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;

  // Normal image, also shown as the label image.
  void image(Fl_Image* img);
  Fl_Image* image() { return Fl_Button::image(); }
  // Image shown while pushed (or set, for radio and toggle buttons).
  void push_image(Fl_Image* img);
  // Image shown while the mouse is over the button; makes the box flat in the
  // background colour of its surroundings.
  void on_image(Fl_Image* img);
  Fl_Image* normal_image() const { return normalImage; }
  Fl_Image* hover_image() const { return onImage; }
  Fl_Image* pushed_image() const { return pushImage; }

  int value(int v);
  char value() const { return Fl_Button::value(); }
  // Sets this button and clears every radio sibling of its group.
  void setonly();

  Fl_Image* normalImage;
  Fl_Image* onImage;
  Fl_Image* pushImage;
  Fl_Color rememberedColor;
};

class dazToggleButton : public Fl_Toggle_Button {
 public:
  dazToggleButton(int x, int y, int w, int h, const char* label = 0);
};

class dazRadioButton : public Fl_Radio_Button {
 public:
  dazRadioButton(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;
  void image(Fl_Image* img);
  Fl_Image* image() { return Fl_Radio_Button::image(); }

  Fl_Image* normalImage;
  Fl_Color rememberedColor;
};

class dazReturnButton : public Fl_Return_Button {
 public:
  dazReturnButton(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;

  Fl_Color rememberedColor;
};

class dazRepeatButton : public Fl_Repeat_Button {
 public:
  dazRepeatButton(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;

  Fl_Color rememberedColor;
};

class dazCheckButton : public Fl_Check_Button {
 public:
  dazCheckButton(int x, int y, int w, int h, const char* label = 0);
  int handle(int event) override;

  Fl_Color rememberedLabelColor;
};

// A colour swatch; pressing it opens the colour chooser.
class dazColorButton : public Fl_Button {
 public:
  dazColorButton(int x, int y, int w, int h, const char* label = 0);
  // Shows a packed colour 0xRRGGBB00 (also written to the attached triple).
  void colori(unsigned packed);
  // Attaches a caller's float triple (borrowed) and shows it; null detaches.
  void colorfv(float* rgb);
  unsigned colori() const { return packed; }

  float red, green, blue;
  float* attached;
  unsigned packed;
};
void daz_color_button_cb(Fl_Widget* button, void* data = 0);

class dazTabButton : public Fl_Button {
 public:
  dazTabButton(int x, int y, int w, int h, const char* label = 0);
};

// ---- Choices and menus ----
class dazChoice : public Fl_Choice {
 public:
  dazChoice(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;

  int hover;
  Fl_Color rememberedColor;
  Fl_Align valueAlign;  // alignment of the shown value text
};

class dazMenuButton : public Fl_Menu_Button {
 public:
  dazMenuButton(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;
  void image(Fl_Image* img);
  Fl_Image* image() { return Fl_Menu_Button::image(); }
  void on_image(Fl_Image* img) { onImage = img; }
  // Pops the menu up and answers the chosen item (null when none).
  const Fl_Menu_Item* popup();

  Fl_Image* normalImage;
  Fl_Image* onImage;
  Fl_Color rememberedColor;
};
// The menu button whose menu is open, drawn pushed meanwhile; null otherwise.
extern dazMenuButton* daz_pressed_menu_button;

class dazGroup : public Fl_Group {
 public:
  dazGroup(int x, int y, int w, int h, const char* label = 0) : Fl_Group(x, y, w, h, label) {}
};

// ---- Free widget ----
// Event codes handed to the event function.
enum {
  DAZ_EV_PUSH = 1,
  DAZ_EV_DRAG = 2,
  DAZ_EV_RELEASE = 3,
  DAZ_EV_ENTER = 5,
  DAZ_EV_LEAVE = 6,
  DAZ_EV_DOUBLE_CLICK = 8,
  DAZ_EV_KEY = 10
};
typedef void (*daz_free_draw_fn)(int x, int y, int w, int h);
// (code, mouse button or key, event x, event y) -> non-zero when taken.
typedef int (*daz_free_event_fn)(int code, int value, int x, int y);

class dazFreeWidget : public Fl_Box {
 public:
  dazFreeWidget(int x, int y, int w, int h, const char* label = 0);
  void draw() override;
  int handle(int event) override;

  daz_free_draw_fn drawFn;
  daz_free_event_fn eventFn;
};

// Widget type values that mark the free widget and the date field.
enum { DAZ_FREE_WIDGET_TYPE = 100, DAZ_DATE_FIELD_TYPE = 115 };
