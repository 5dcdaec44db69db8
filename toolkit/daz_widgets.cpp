/*
 * Builds, draws and drives the toolkit's FLTK widgets. Constructors copy the style globals into
 * the widget, and those with a hover effect then remember the resulting colour, so that leaving
 * the widget can undo what entering it did. Handlers treat enter and leave themselves, swapping
 * colour or image, and pass other events to the FLTK base class. FLTK's value and image methods
 * are not virtual, so code holding a plain widget pointer must cast to the daz class first, or the
 * shown image no longer matches the state. Numeric fields keep their number as text and apply
 * their bounds on each read and write.
 */
#include "toolkit/daz_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "toolkit/daz_files.h"

// Starting values, in force until the application overwrites them. addClearButton reads
// daz_label_size when it is called, so a clear button takes the size in force at that moment, not
// the one its field was built with.
int daz_label_font = 0;
int daz_label_size = 11;
int daz_label_color = 136;
int daz_label_color_on = 136;
int daz_label_type = 0;
int daz_text_font = 0;
int daz_text_size = 11;
int daz_text_color = 136;
int daz_off_color = 52;
int daz_on_color = 255;

int dazKeys[13] = {0xff1b, 0xff0d, 0xff08, 0xffff, 0, 0, 0, 0xff51, 0xff53, 0xff52, 0xff54, 0xff50, 0xff57};

dazMenuButton* daz_pressed_menu_button = 0;

namespace {

void apply_label_style(Fl_Widget* w) {
  w->labelfont(daz_label_font);
  w->labelsize(daz_label_size);
  w->labelcolor(daz_label_color);
}

template <class T>
void apply_text_style(T* w) {
  w->textfont(daz_text_font);
  w->textsize(daz_text_size);
  w->textcolor(daz_text_color);
}

// Enter and leave of the widgets that simply light up in their selection colour.
int hover_highlight(Fl_Widget* w, int event, Fl_Color remembered) {
  if (event == FL_ENTER) {
    w->color(w->selection_color());
  } else {
    w->color(remembered);
  }
  // Answering 1 to FL_ENTER is what makes FLTK send the matching FL_LEAVE later; without it the
  // highlight would stay on.
  w->redraw();
  return 1;
}

int button_type(const Fl_Widget* w) { return w->type(); }

// The plain, return and repeat buttons look alike: label inside, off/on colours, no focus box.
void apply_push_button_style(Fl_Widget* w) {
  w->align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  w->color(daz_off_color, daz_on_color);
  w->labeltype(FL_NORMAL_LABEL);
  apply_label_style(w);
  w->clear_visible_focus();
}

}  // namespace

bool daz_widget_hoverable(const Fl_Widget* w) {
  // These are the widget's own flags: a widget inside a deactivated or hidden group still passes,
  // because FLTK keeps that state on the group.
  return w->active() && w->visible() && !w->output();
}

// Each component is scaled to 0..255 and cut, not rounded: {1.0, 0.5, 0.0} gives 255, 127 and 0,
// hence 0xff7f0000. The lower test is written as a negated comparison so that a NaN also ends as
// 0, which keeps the conversion to unsigned defined.
unsigned daz_pack_rgb(const float* rgb) {
  unsigned bytes[3];
  for (int i = 0; i < 3; i++) {
    float c = rgb[i] * 255.0f;
    // Out-of-range components would spill into their neighbours' bytes.
    if (!(c > 0.0f)) c = 0.0f;
    if (c > 255.0f) c = 255.0f;
    bytes[i] = (unsigned)c;
  }
  // Tested on the bytes, not the floats, so a very dark colour such as 0.003 in each component
  // lands here too. The result survives dazColorButton::colori: its three upper bytes are 0, so it
  // unpacks to black again.
  if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0) return FL_BLACK;
  return (bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8);
}

// ---------------------------------------------------------------- dazField

dazField::dazField(int x, int y, int w, int h, const char* label)
    : Fl_Input(x, y, w, h, label), selectAllOnClick(0), clearButton(0) {
  type(FL_NORMAL_INPUT);
  color(FL_WHITE);
  selection_color(daz_on_color);
  apply_text_style(this);
  apply_label_style(this);
  align(FL_ALIGN_LEFT);
  // Taken after apply_text_style so that it holds the styled colour; dazFloatField::value goes
  // back to it once the number is within bounds.
  normalTextColor = textcolor();
}

void dazField::draw() {
  Fl_Input::draw();
  // The clear button sits over the field: draw it again on top.
  if (clearButton) clearButton->redraw();
}

int dazField::handle(int event) {
  // Must be read before the base handler runs, since a click gives the field the focus there and a
  // first click could then not be told from a later one.
  const bool had_focus = Fl::focus() == this;
  const int result = Fl_Input::handle(event);
  if (event == FL_PUSH && selectAllOnClick && !had_focus) {
    // Cursor at the end and mark at 0 select the whole text. This comes after the base handler,
    // which places the cursor where the mouse was pressed.
    position(size(), 0);
  } else if (event == FL_UNFOCUS) {
    // Show the text from its start once the user leaves the field.
    position(0, 0);
  }
  return result;
}

// The clear button's callback; data is the field. The call goes through dazField, whose value
// takes a text, so a numeric field is left empty rather than given a number, and its next read
// starts from 0 before the bounds apply.
static void field_x_cb(Fl_Widget*, void* data) {
  dazField* field = static_cast<dazField*>(data);
  field->value("");
  field->take_focus();
}

// The button joins the group that is open at the time of the call, which then owns it, so call
// this while the field's group is still open. A second call does nothing. For a field 25 high, the
// square is 19 wide and ends 3 pixels before the field's right edge.
void dazField::addClearButton() {
  if (clearButton) return;
  const int side = h() - 6;
  clearButton = new Fl_Button(x() + w() - (h() - 3), y() + 3, side, side, "X");
  clearButton->labelfont(FL_HELVETICA_BOLD);
  clearButton->labelsize(daz_label_size);
  clearButton->color(49);
  clearButton->box(FL_THIN_UP_BOX);
  clearButton->labelcolor(39);
  clearButton->clear_visible_focus();
  clearButton->callback(field_x_cb, this);
}

// ---------------------------------------------------------------- numeric fields

dazFloatField::dazFloatField(int x, int y, int w, int h, const char* label)
    : dazField(x, y, w, h, label),
      precision(4),
      minimum(0.0f),
      maximum(0.0f),
      hasMinimum(false),
      hasMaximum(false) {
  type(FL_FLOAT_INPUT);
}

// Bounds count only when their flag is set, and the upper one is tested first. With the default
// precision of 4, 3.0 is written as "3" and 2.5 as "2.5000". A NaN passes both tests and is
// written by the second branch.
void dazFloatField::value(float v) {
  static char text[32];
  if (hasMaximum && v > maximum) {
    v = maximum;
  } else if (hasMinimum && v < minimum) {
    v = minimum;
  }
  // Integral values within int range are written without decimals; the range
  // test keeps the conversion defined.
  if (std::isfinite(v) && std::fabs(v) < 2.0e9f && v == (float)(int)v) {
    snprintf(text, sizeof text, "%i", (int)v);
  } else {
    // snprintf answers the length the full text would need. 1e30 with 4 decimals needs 36
    // characters where 31 fit, so it is written as 1.00000002e+30 instead.
    const int n = snprintf(text, sizeof text, "%.*f", precision, (double)v);
    // A huge value or precision does not fit: show it in exponent form, which
    // reads back as the same number, rather than a cut text that does not.
    if (n < 0 || n >= (int)sizeof text) snprintf(text, sizeof text, "%.9g", (double)v);
  }
  // The class name is needed because the float overloads here hide the text setter. FLTK copies
  // the text, so the shared static buffer may be reused by the next field.
  Fl_Input_::value(text);
}

float dazFloatField::value() {
  // Empty text or text that is no number reads as 0, which is then held to the bounds: with a
  // minimum of 1 an empty field turns red and answers 1. The typed text itself is left as it is,
  // and the new text colour shows at the next redraw.
  const float n = strtof(Fl_Input_::value(), 0);
  if (hasMinimum && n < minimum) {
    textcolor(FL_RED);
    return minimum;
  }
  if (hasMaximum && n > maximum) {
    textcolor(FL_RED);
    return maximum;
  }
  textcolor(normalTextColor);
  return n;
}

dazIntField::dazIntField(int x, int y, int w, int h, const char* label)
    : dazFloatField(x, y, w, h, label) {
  // Restricts what can be typed; reading, writing and bounds are those of dazFloatField.
  type(FL_INT_INPUT);
}

dazOutput::dazOutput(int x, int y, int w, int h, const char* label) : Fl_Output(x, y, w, h, label) {
  apply_text_style(this);
  apply_label_style(this);
  align(FL_ALIGN_LEFT);
}

int dazOutput::handle(int event) {
  const int result = Fl_Output::handle(event);
  if (event == FL_UNFOCUS) position(0, 0);
  return result;
}

// ---------------------------------------------------------------- dazButton

dazButton::dazButton(int x, int y, int w, int h, const char* label)
    : Fl_Button(x, y, w, h, label), normalImage(0), onImage(0), pushImage(0) {
  apply_push_button_style(this);
  // Read back after the style has been applied, so it holds the off colour that handle restores on
  // leave and release.
  rememberedColor = color();
}

void dazButton::draw() {
  if (!onImage) {
    Fl_Button::draw();
    return;
  }
  // An image button shows its state by its image, never by a down box.
  if (box() != FL_NO_BOX) draw_box(box(), color());
  // This paints whichever image is set as the widget's image at the moment, so the swaps made in
  // handle and value are what the user sees as hover and pushed states.
  draw_label();
}

// Keeps the image in normalImage as well, since the widget's own image is swapped for the hover
// and pushed ones and has to come back. Setting an image through a Fl_Button pointer skips this
// and is lost at the next leave.
void dazButton::image(Fl_Image* img) {
  normalImage = img;
  Fl_Button::image(img);
}

void dazButton::push_image(Fl_Image* img) {
  // Without an image the pushed state falls back on the normal image known now, so set the normal
  // image first. A pushed image also serves as hover image when there is none yet, which switches
  // the button to image drawing but, unlike on_image, leaves its box and colour alone.
  pushImage = img ? img : normalImage;
  if (img && !onImage) onImage = img;
}

void dazButton::on_image(Fl_Image* img) {
  onImage = img;
  if (!img) return;
  if (!normalImage) image(img);
  box(FL_FLAT_BOX);
  Fl_Group* p = parent();
  if (p) {
    Fl_Widget* ground = p;
    // A parent with no box or just a frame paints no background of its own, so what is seen behind
    // the button is the window's colour.
    if ((p->box() == FL_NO_BOX || p->box() == FL_BORDER_FRAME) && window()) ground = window();
    color(ground->color());
    rememberedColor = color();
  }
}

int dazButton::value(int v) {
  // FLTK's value knows nothing of the pushed image, so the image is chosen here before the flag is
  // set.
  if (pushImage) Fl_Button::image(v ? pushImage : normalImage);
  redraw();
  const int result = Fl_Button::value(v);
  // Handles pending events and repaints at once, so other callbacks may run before value returns.
  Fl::wait(0);
  return result;
}

void dazButton::setonly() {
  Fl_Group* p = parent();
  if (p) {
    for (int i = 0; i < p->children(); i++) {
      Fl_Widget* child = p->child(i);
      if (child->type() != FL_RADIO_BUTTON) continue;
      // dazButton is tried first: it is a Fl_Button too, and calling the base value on it would
      // change the flag but leave the old image showing.
      if (dazButton* b = dynamic_cast<dazButton*>(child)) {
        b->value(child == this);
      } else if (Fl_Button* fb = dynamic_cast<Fl_Button*>(child)) {
        fb->value(child == this);
      }
    }
  } else {
    value(1);
  }
  Fl::wait(0);
}

int dazButton::handle(int event) {
  // Refuses every kind of event, not just the mouse ones, while the button is inactive, hidden or
  // output only.
  if (!daz_widget_hoverable(this)) return 0;
  // Radio and toggle buttons stay set after the release, so they must not fall back to the hover
  // image as a push button does.
  const bool sticky = button_type(this) == FL_RADIO_BUTTON || button_type(this) == FL_TOGGLE_BUTTON;
  switch (event) {
    case FL_PUSH:
      if (pushImage) Fl_Button::image(pushImage);
      redraw();
      return Fl_Button::handle(event);
    case FL_RELEASE:
      if (onImage) {
        // The base handler has not seen the release yet, but it set the value during the press, so
        // value() already tells whether the button ends up set.
        if (sticky && value()) {
          if (pushImage) Fl_Button::image(pushImage);
          Fl_Group* p = parent();
          // FLTK clears the flags of radio siblings by itself, but their images would stay pushed.
          // Clearing them through dazButton::value puts the normal images back.
          for (int i = 0; p && i < p->children(); i++) {
            Fl_Widget* child = p->child(i);
            if (child == this || child->type() != FL_RADIO_BUTTON) continue;
            if (dazButton* b = dynamic_cast<dazButton*>(child)) {
              b->value(0);
            } else if (Fl_Button* fb = dynamic_cast<Fl_Button*>(child)) {
              fb->value(0);
            }
          }
        } else {
          // A push button, or a toggle just turned off, goes back to the hover image; the normal
          // one returns at FL_LEAVE.
          Fl_Button::image(onImage);
        }
      } else {
        color(rememberedColor);
      }
      redraw();
      // The base handler comes last because it may run the callback, and the button's image and
      // colour are settled by then.
      return Fl_Button::handle(event);
    case FL_ENTER:
      if (onImage) {
        // A radio or toggle button that is set keeps its pushed image under the mouse, so its
        // state stays readable.
        if (!(sticky && value())) Fl_Button::image(onImage);
      } else {
        color(selection_color());
      }
      redraw();
      return 1;
    case FL_LEAVE:
      if (onImage) {
        if (value()) {
          Fl_Button::image(pushImage ? pushImage : normalImage);
        } else {
          Fl_Button::image(normalImage);
        }
      } else {
        color(rememberedColor);
      }
      redraw();
      return 1;
    default:
      return Fl_Button::handle(event);
  }
}

// ---------------------------------------------------------------- other buttons

dazToggleButton::dazToggleButton(int x, int y, int w, int h, const char* label)
    : Fl_Toggle_Button(x, y, w, h, label) {
  color(daz_off_color, daz_on_color);
  apply_label_style(this);
  align(FL_ALIGN_INSIDE);
  clear_visible_focus();
}

dazRadioButton::dazRadioButton(int x, int y, int w, int h, const char* label)
    : Fl_Radio_Button(x, y, w, h, label), normalImage(0) {
  color(daz_off_color);
  selection_color(FL_RED);
  apply_label_style(this);
  align(FL_ALIGN_RIGHT);
  clear_visible_focus();
  rememberedColor = color();
}

void dazRadioButton::image(Fl_Image* img) {
  normalImage = img;
  Fl_Radio_Button::image(img);
  // The label sits to the right of a plain radio button; an image is placed by the same alignment,
  // so it has to be moved inside the box.
  align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

int dazRadioButton::handle(int event) {
  if (daz_widget_hoverable(this)) {
    if (event == FL_ENTER) {
      // Half way between the two colours, so that a button under the mouse stays distinct from the
      // full selection colour.
      color(fl_color_average(rememberedColor, selection_color(), 0.5f));
      redraw();
      return 1;
    }
    if (event == FL_LEAVE) {
      color(rememberedColor);
      redraw();
      return 1;
    }
  }
  return Fl_Radio_Button::handle(event);
}

dazReturnButton::dazReturnButton(int x, int y, int w, int h, const char* label)
    : Fl_Return_Button(x, y, w, h, label) {
  apply_push_button_style(this);
  rememberedColor = color();
}

int dazReturnButton::handle(int event) {
  if (daz_widget_hoverable(this)) {
    if (event == FL_ENTER || event == FL_LEAVE) return hover_highlight(this, event, rememberedColor);
    // Focus is accepted here without passing the event to the base handler.
    if (event == FL_FOCUS) return 1;
  }
  return Fl_Return_Button::handle(event);
}

dazRepeatButton::dazRepeatButton(int x, int y, int w, int h, const char* label)
    : Fl_Repeat_Button(x, y, w, h, label) {
  apply_push_button_style(this);
  rememberedColor = color();
}

int dazRepeatButton::handle(int event) {
  if (daz_widget_hoverable(this)) {
    if (event == FL_ENTER || event == FL_LEAVE) return hover_highlight(this, event, rememberedColor);
    // Only the colour is put back here; the event goes on to the base handler, which has to stop
    // the repeating.
    if (event == FL_RELEASE) color(rememberedColor);
  }
  return Fl_Repeat_Button::handle(event);
}

dazCheckButton::dazCheckButton(int x, int y, int w, int h, const char* label)
    : Fl_Check_Button(x, y, w, h, label) {
  apply_label_style(this);
  selection_color(daz_on_color);
  clear_visible_focus();
  if (label && *label) {
    align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    // fl_width measures with the current font, so the label's font must be set first. The width
    // passed in is replaced: a label 60 pixels wide gives a button of 77, the extra 17 leaving
    // room for the check mark.
    fl_font(labelfont(), labelsize());
    size((int)fl_width(label) + 17, h);
  }
  if (Fl_Group* g = parent()) {
    // Taking the group's colour makes the flat box blend in. For the same reason hovering changes
    // the label colour here, not the background.
    color(g->color());
    box(FL_FLAT_BOX);
  }
  rememberedLabelColor = labelcolor();
}

int dazCheckButton::handle(int event) {
  if (daz_widget_hoverable(this)) {
    if (event == FL_ENTER) {
      labelcolor(selection_color());
      redraw();
      return 1;
    }
    if (event == FL_LEAVE) {
      labelcolor(rememberedLabelColor);
      redraw();
      return 1;
    }
  }
  return Fl_Check_Button::handle(event);
}

// ---------------------------------------------------------------- dazColorButton

dazColorButton::dazColorButton(int x, int y, int w, int h, const char* label)
    : Fl_Button(x, y, w, h, label), red(0.0f), green(0.0f), blue(0.0f), attached(0), packed(0) {
  box(FL_THIN_UP_BOX);
  apply_label_style(this);
  align(FL_ALIGN_LEFT);
  callback(daz_color_button_cb);
}

void dazColorButton::colori(unsigned value) {
  packed = value;
  // Each byte becomes a fraction of 255: 0xff800000 gives 1.0, about 0.502 and 0.
  red = ((value >> 24) & 0xff) / 255.0f;
  green = ((value >> 16) & 0xff) / 255.0f;
  blue = ((value >> 8) & 0xff) / 255.0f;
  if (attached) {
    attached[0] = red;
    attached[1] = green;
    attached[2] = blue;
  }
  // Both the normal and the selection colour are set, so the swatch keeps its colour while
  // pressed.
  color(value, value);
  redraw();
}

void dazColorButton::colorfv(float* rgb) {
  // The pointer is kept and written by colori and the chooser, so the array must outlive the
  // button or be detached with null. Detaching leaves the shown colour as it is.
  attached = rgb;
  if (!rgb) return;
  red = rgb[0];
  green = rgb[1];
  blue = rgb[2];
  packed = daz_pack_rgb(rgb);
  color(packed, packed);
  redraw();
}

void daz_color_button_cb(Fl_Widget* w, void*) {
  dazColorButton* button = dynamic_cast<dazColorButton*>(w);
  if (!button) return;
  float own[3] = {button->red, button->green, button->blue};
  // The chooser writes the attached triple directly, so the caller's colour
  // array follows the button.
  float* rgb = button->attached ? button->attached : own;
  // colori writes the packed bytes back as floats, so a chosen 0.5 ends as 127/255, about 0.498,
  // in the attached triple. An answer of zero from the chooser leaves the shown colour alone.
  if (daz_get_color(rgb)) button->colori(daz_pack_rgb(rgb));
}

dazTabButton::dazTabButton(int x, int y, int w, int h, const char* label) : Fl_Button(x, y, w, h, label) {
  // As radio buttons, the tabs of one group release each other when one is pressed.
  type(FL_RADIO_BUTTON);
  color(daz_off_color, daz_on_color);
  apply_label_style(this);
  align(FL_ALIGN_INSIDE);
}

// ---------------------------------------------------------------- dazChoice

dazChoice::dazChoice(int x, int y, int w, int h, const char* label)
    : Fl_Choice(x, y, w, h, label), hover(1), valueAlign(FL_ALIGN_LEFT) {
  apply_label_style(this);
  apply_text_style(this);
  color(daz_off_color, daz_on_color);
  clear_visible_focus();
  rememberedColor = color();
}

void dazChoice::draw() {
  const int dx = Fl::box_dx(FL_DOWN_BOX);
  const int dy = Fl::box_dy(FL_DOWN_BOX);
  const int H = h() - 2 * dy;
  // Width of the arrow area: 20 under a scheme other than plastic, otherwise a square of the inner
  // height but at most 20. An inner height of 16 gives 16, one of 21 gives 20.
  int W = (Fl::scheme() && !Fl::is_scheme("plastic")) ? 20 : (H > 20 ? 20 : H);
  const int X = x() + w() - W - dx;
  const int Y = y() + dy;
  const Fl_Color arrow = active_r() ? labelcolor() : fl_inactive(labelcolor());

  if (Fl::scheme()) {
    draw_box(FL_UP_BOX, color());
    fl_color(arrow);
    if (Fl::is_scheme("plastic")) {
      // A third of the area less a margin: W of 20 gives 5, so each triangle is 10 wide and starts
      // 4 pixels in. The lower bound of 1 keeps them drawable in a very low widget.
      int w1 = (W - 4) / 3;
      if (w1 < 1) w1 = 1;
      const int x1 = X + (W - 2 * w1 - 1) / 2;
      const int y1 = Y + (H - w1 - 1) / 2;
      fl_polygon(x1, y1 + 3, x1 + w1, y1 + w1 + 3, x1 + 2 * w1, y1 + 3);
      fl_polygon(x1, y1 + 1, x1 + w1, y1 - w1 + 1, x1 + 2 * w1, y1 + 1);
    } else {
      const int x1 = x() + w() - 13 - dx;
      const int m = y() + h() / 2;
      fl_polygon(x1, m - 2, x1 + 3, m - 5, x1 + 6, m - 2);
      fl_polygon(x1, m + 2, x1 + 3, m + 5, x1 + 6, m + 2);
      // The divider runs the whole inner height rather than a fixed length.
      const int top = m - H / 2;
      const int bottom = m + H / 2 - 1;
      fl_color(fl_darker(color()));
      // x1 - 7 equals X, the left edge of the 20 pixels kept for the arrows. The dark line and the
      // light one beside it look like a groove.
      fl_yxline(x1 - 7, top, bottom);
      fl_color(fl_lighter(color()));
      fl_yxline(x1 - 6, top, bottom);
    }
  } else {
    draw_box(FL_DOWN_BOX, FL_BACKGROUND2_COLOR);
    draw_box(FL_UP_BOX, X, Y, W, H, color());
    int w1 = (W - 4) / 3;
    if (w1 < 1) w1 = 1;
    const int x1 = X + (W - 2 * w1 - 1) / 2;
    const int y1 = Y + (H - w1 - 1) / 2;
    fl_color(arrow);
    fl_polygon(x1, y1, x1 + w1, y1 + w1, x1 + 2 * w1, y1);
  }

  // From here W is the arrow area plus the frame on both sides, that is, all the width the text
  // cannot use.
  W += 2 * dx;
  const Fl_Menu_Item* item = mvalue();
  if (item && item->label()) {
    const int xx = x() + dx, yy = y() + dy + 1, ww = w() - W, hh = H - 2;
    fl_push_clip(xx, yy, ww, hh);
    // Font 0 is a real FLTK font, so it cannot mean "not set" by itself. An item that has its own
    // size is taken to have its own font too, even when that is 0.
    const bool own_style = item->labelsize_ || item->labelfont_;
    fl_font(own_style ? item->labelfont_ : textfont(), item->labelsize_ ? item->labelsize_ : textsize());
    Fl_Color c = item->labelcolor_ ? item->labelcolor_ : textcolor();
    if (!active_r() || !item->active()) c = fl_inactive(c);
    fl_color(c);
    if (item->labeltype_ == FL_NORMAL_LABEL) {
      fl_draw(item->label(), xx + 3, yy, ww > 6 ? ww - 6 : 0, hh, valueAlign | FL_ALIGN_INSIDE | FL_ALIGN_CLIP,
              0, 0);
    } else {
      // An item with an icon holds a composite label, not a text: drawn as
      // the menu draws it.
      Fl_Label l;
      // The value is passed on as it is; labeltype_ picks the FLTK routine that knows how to read
      // it. The two images stay null because nothing is to be drawn besides the value.
      l.value = item->label();
      l.image = 0;
      l.deimage = 0;
      l.type = item->labeltype_;
      l.font = own_style ? item->labelfont_ : textfont();
      l.size = item->labelsize_ ? item->labelsize_ : textsize();
      l.color = c;
      l.draw(xx + 3, yy, ww > 6 ? ww - 6 : 0, hh, valueAlign | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    }
    fl_pop_clip();
  }
  draw_label();
}

int dazChoice::handle(int event) {
  if (hover && daz_widget_hoverable(this) && (event == FL_ENTER || event == FL_LEAVE)) {
    return hover_highlight(this, event, rememberedColor);
  }
  return Fl_Choice::handle(event);
}

// ---------------------------------------------------------------- dazMenuButton

dazMenuButton::dazMenuButton(int x, int y, int w, int h, const char* label)
    : Fl_Menu_Button(x, y, w, h, label), normalImage(0), onImage(0) {
  apply_label_style(this);
  apply_text_style(this);
  color(daz_off_color, daz_on_color);
  clear_visible_focus();
  align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
  rememberedColor = color();
}

void dazMenuButton::image(Fl_Image* img) {
  normalImage = img;
  Fl_Menu_Button::image(img);
  align(FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
}

const Fl_Menu_Item* dazMenuButton::popup() {
  // The base popup runs its own event loop until the menu closes, and that loop is what paints the
  // pushed look marked here.
  daz_pressed_menu_button = this;
  redraw();
  const Fl_Menu_Item* chosen = Fl_Menu_Button::popup();
  // Once the menu is closed the button no longer looks pushed.
  if (daz_pressed_menu_button == this) daz_pressed_menu_button = 0;
  redraw();
  return chosen;
}

void dazMenuButton::draw() {
  // A button with an image and no text shows the image centred in its box, with no arrow and no
  // pushed look.
  if (Fl_Menu_Button::image() && (!label() || !*label())) {
    draw_box(box(), color());
    Fl_Image* img = Fl_Menu_Button::image();
    img->draw(x() + (w() - img->w()) / 2, y() + (h() - img->h()) / 2);
    return;
  }
  if (box() != FL_NO_BOX) {
    const Fl_Boxtype b = daz_pressed_menu_button == this ? fl_down(box()) : box();
    draw_box(b, active_r() ? color() : fl_inactive(color()));
  }
  draw_label();
  if (Fl::focus() == this) draw_focus();
  const int m = y() + (h() - 4) / 2;
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  fl_polygon(x() + w() - 13, m, x() + w() - 9, m + 4, x() + w() - 5, m);
}

int dazMenuButton::handle(int event) {
  if (daz_widget_hoverable(this)) {
    if (event == FL_ENTER) {
      // The image is swapped only when there is a hover image, here and on leave, so a button
      // without one keeps the image it has.
      if (onImage) Fl_Menu_Button::image(onImage);
      color(selection_color());
      redraw();
      return 1;
    }
    if (event == FL_LEAVE) {
      if (onImage) Fl_Menu_Button::image(normalImage);
      color(rememberedColor);
      redraw();
      return 1;
    }
    // A click pops the menu through our popup, so the button looks pushed
    // while its menu is open.
    if (event == FL_PUSH && box() && !type() && menu() && menu()->text) {
      // Reached for a boxed button of type 0 whose menu has a first item; other menu button types
      // and empty menus go to FLTK's own handler.
      if (Fl::visible_focus()) Fl::focus(this);
      popup();
      return 1;
    }
  }
  return Fl_Menu_Button::handle(event);
}

// ---------------------------------------------------------------- dazFreeWidget

dazFreeWidget::dazFreeWidget(int x, int y, int w, int h, const char* label)
    : Fl_Box(x, y, w, h, label), drawFn(0), eventFn(0) {
  type(DAZ_FREE_WIDGET_TYPE);
}

void dazFreeWidget::draw() {
  draw_box();
  if (drawFn) {
    // Clipping keeps the caller's drawing inside the widget; the pop must follow, or later widgets
    // would stay clipped to it.
    fl_push_clip(x(), y(), w(), h());
    drawFn(x(), y(), w(), h());
    fl_pop_clip();
  }
}

int dazFreeWidget::handle(int event) {
  // The events translated below all have FLTK codes under 13; higher ones go to Fl_Box. Whatever
  // eventFn answers is returned to FLTK, so answering 0 to a push means that no drag or release
  // follows.
  if (active() && eventFn && event < 13) {
    const int ex = Fl::event_x(), ey = Fl::event_y();
    int button = Fl::event_button();
    // Outside a push or release FLTK's button number may be stale, so anything but 1 to 3 counts
    // as button 1.
    if (button < 1 || button > 3) button = 1;
    switch (event) {
      case FL_PUSH:
        // The second press of a double click is reported as DAZ_EV_DOUBLE_CLICK in place of a
        // push, so the function sees push, release, double click, release.
        return eventFn(Fl::event_clicks() ? DAZ_EV_DOUBLE_CLICK : DAZ_EV_PUSH, button, ex, ey);
      case FL_RELEASE:
        return eventFn(DAZ_EV_RELEASE, button, ex, ey);
      case FL_DRAG:
        return eventFn(DAZ_EV_DRAG, button, ex, ey);
      case FL_ENTER:
        return eventFn(DAZ_EV_ENTER, 0, 0, 0);
      case FL_LEAVE:
        return eventFn(DAZ_EV_LEAVE, 0, 0, 0);
      case FL_KEYDOWN:
      case FL_SHORTCUT:
        return eventFn(DAZ_EV_KEY, Fl::event_key(), ex, ey);
      default:
        break;
    }
  }
  return Fl_Box::handle(event);
}
