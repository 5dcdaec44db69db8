// GoogleTest first: FLTK's drawing header brings in X11, whose macros clash
// with GoogleTest's names.
#include <gtest/gtest.h>

#include "toolkit/daz_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/nested_loop.h"
#include "tests/toolkit/widget_fixture.h"

namespace {

using daz_test::WidgetTest;

// A plain window for the widgets under test, away from the screen's corner.
std::unique_ptr<Fl_Double_Window> makeWindow(int w = 400, int h = 200) {
  // FLTK adds each new widget to the current group, so a window left current by an earlier test
  // would adopt this one as a child. The new window then becomes current itself: widgets built
  // after this call belong to it until win->end(), and are deleted along with it.
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(120, 90, w, h, "widgets");
  win->color(52);
  return win;
}

// A solid image of one colour, for the image buttons.
struct SolidImage {
  // Three bytes per pixel, so the default side of 16 gives 16 * 16 * 3 = 768 bytes, filled one
  // pixel at a time in steps of three.
  explicit SolidImage(unsigned char r, unsigned char g, unsigned char b, int side = 16)
      : pixels(static_cast<size_t>(side) * side * 3), image(nullptr) {
    for (size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = r;
      pixels[i + 1] = g;
      pixels[i + 2] = b;
    }
    // Fl_RGB_Image refers to the caller's bytes instead of copying them, so the vector must not be
    // resized after this.
    image = std::make_unique<Fl_RGB_Image>(pixels.data(), side, side, 3);
  }
  // Declared before image so that it is destroyed after it: the pixels have to outlive the image
  // that points at them.
  std::vector<unsigned char> pixels;
  std::unique_ptr<Fl_RGB_Image> image;
};

// ---------------------------------------------------------------- style globals

TEST(DazStyle, GlobalsAndKeyTableStartWithTheirValues) {
  const struct {
    const char* name;
    int value;
    int expected;
  } cases[] = {
      {"label font", daz_label_font, 0},   {"label size", daz_label_size, 11},
      {"label color", daz_label_color, 136}, {"label color on", daz_label_color_on, 136},
      {"label type", daz_label_type, 0},   {"text font", daz_text_font, 0},
      {"text size", daz_text_size, 11},    {"text color", daz_text_color, 136},
      {"off color", daz_off_color, 52},    {"on color", daz_on_color, 255},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  // The zeros at entries 4 to 6 are part of the expected table. They keep FL_Left at index 7 and
  // FL_End at index 12.
  const int keys[13] = {FL_Escape, FL_Enter, FL_BackSpace, FL_Delete, 0, 0, 0,
                        FL_Left,   FL_Right, FL_Up,        FL_Down,   FL_Home, FL_End};
  for (int i = 0; i < 13; i++) EXPECT_EQ(dazKeys[i], keys[i]) << "entry " << i;
}

// A widget takes its label size and colour from the globals while it is constructed. The first
// button is built under 15 and 60 and must still have them after the globals have changed back,
// while the second gets the restored values.
TEST_F(WidgetTest, WidgetsKeepTheStyleInForceWhenBuilt) {
  auto win = makeWindow();
  const int saved_size = daz_label_size, saved_off = daz_off_color;
  daz_label_size = 15;
  daz_off_color = 60;
  dazButton* first = new dazButton(10, 10, 80, 25, "first");
  // The globals are shared by the whole process, so they are put back before any expectation runs.
  // The test that checks their starting values depends on that.
  daz_label_size = saved_size;
  daz_off_color = saved_off;
  dazButton* second = new dazButton(100, 10, 80, 25, "second");
  win->end();
  EXPECT_EQ(first->labelsize(), 15);
  EXPECT_EQ(first->color(), 60u);
  EXPECT_EQ(second->labelsize(), saved_size);
  EXPECT_EQ(second->color(), (Fl_Color)saved_off);
}

// ---------------------------------------------------------------- float fields

TEST_F(WidgetTest, FloatFieldShowsValuesWithinItsBounds) {
  // One setting of the field's properties, the number given to it and the text it should then
  // show. A bound without its has_ flag is to be ignored, whatever number it holds.
  struct Case {
    int precision;
    bool has_min;
    float min;
    bool has_max;
    float max;
    float v;
    const char* shown;
  };
  // The bound is applied before the text is formed: 12 under a maximum of 10 becomes 10, which is
  // integral and so shows no decimals despite precision 4. 0.125 is exact in binary, a true tie at
  // two decimals, and is expected to go to the even digit, 0.12.
  const Case cases[] = {
      {4, false, 0, false, 0, 3.0f, "3"},          // integral: no decimals
      {4, false, 0, false, 0, 2.5f, "2.5000"},     // precision 4
      {4, false, 0, true, 10, 12.0f, "10"},        // above the maximum
      {2, true, -1, false, 0, -3.25f, "-1"},       // below the minimum
      {2, true, -1, true, 10, 0.125f, "0.12"},     // within both
      {0, false, 0, false, 0, 7.6f, "8"},          // precision 0 rounds
      {4, false, 10, false, 0, -50.0f, "-50"},     // a bound counts only with its flag
  };
  auto win = makeWindow();
  dazFloatField* f = new dazFloatField(60, 10, 120, 24, "v");
  win->end();
  for (const Case& c : cases) {
    // One field serves all the cases, so each sets all five properties. Otherwise a bound from the
    // previous row would leak into the next.
    f->precision = c.precision;
    f->hasMinimum = c.has_min;
    f->minimum = c.min;
    f->hasMaximum = c.has_max;
    f->maximum = c.max;
    f->value(c.v);
    // The field's own value() yields a float, so the shown text has to be read through the base
    // class.
    EXPECT_STREQ(f->Fl_Input_::value(), c.shown) << "value " << c.v;
  }
}

// The text is composed in a fixed buffer: values or precisions whose text would
// not fit are written so that they still read back as the same number.
TEST_F(WidgetTest, FloatFieldTextStaysBoundedAndReadsBack) {
  // In plain notation -3.4e38 needs 39 digits and a sign, and 1.5 with 60 decimals takes 62
  // characters, both too long for the limit checked below. 12345.678 with 20 decimals takes 26 and
  // would fit.
  const struct {
    int precision;
    float v;
  } cases[] = {{4, 1.0e30f}, {4, -3.4e38f}, {60, 1.5f}, {20, 12345.678f}};
  auto win = makeWindow();
  dazFloatField* f = new dazFloatField(60, 10, 120, 24);
  win->end();
  for (const auto& c : cases) {
    f->precision = c.precision;
    f->value(c.v);
    const char* text = f->Fl_Input_::value();
    EXPECT_LT(std::strlen(text), 32u) << c.v;
    // The ratio makes the tolerance relative, which suits numbers from 1.5 up to 3.4e38. It needs
    // every v in the table to be non-zero.
    EXPECT_NEAR(std::strtof(text, nullptr) / c.v, 1.0f, 1e-5f) << text;
  }
}

// Typing does not rewrite the text: "12" under a maximum of 10 stays "12" in the field and turns
// red, while value() reads 10. "-7.5" with a minimum of -2 reads -2 in the same way.
TEST_F(WidgetTest, FloatFieldReadsTypedTextClampedAndTurnsRedOutsideBounds) {
  auto win = makeWindow();
  dazFloatField* f = new dazFloatField(60, 10, 120, 24, "v");
  win->end();
  f->hasMaximum = true;
  f->maximum = 10.0f;
  f->hasMinimum = true;
  f->minimum = -2.0f;
  daz_test::showAndWait(win.get());
  const Fl_Color normal = f->textcolor();
  // If the usual text colour were red already, the colour checks below could not tell the two
  // states apart.
  ASSERT_NE(normal, (Fl_Color)FL_RED);

  // Values outside and inside the bounds alternate, so the red has to go away again as well as
  // appear.
  const struct {
    const char* typed;
    float read;
    bool red;
  } cases[] = {{"12", 10.0f, true}, {"5", 5.0f, false}, {"-7.5", -2.0f, true}, {"2.25", 2.25f, false}};
  for (const auto& c : cases) {
    // Mouse positions are offsets within the widget, here 30 right and 12 down from its corner.
    // Selecting and deleting the old text keeps the new characters from being appended to it.
    daz_test::click(f, 30, 12);
    daz_test::key("ctrl+a BackSpace");
    daz_test::typeText(c.typed);
    // Stops the test here if key events were lost, so that this is not mistaken for a clamping or
    // colour error.
    ASSERT_STREQ(f->Fl_Input_::value(), c.typed) << "the typed text did not arrive";
    EXPECT_FLOAT_EQ(f->value(), c.read) << c.typed;
    EXPECT_EQ(f->textcolor(), c.red ? (Fl_Color)FL_RED : normal) << c.typed;
  }
}

TEST_F(WidgetTest, IntFieldAcceptsDigitsAndReadsBackThroughTheFloatConversion) {
  auto win = makeWindow();
  dazIntField* f = new dazIntField(60, 10, 120, 24, "n");
  win->end();
  EXPECT_EQ(f->type(), FL_INT_INPUT);
  daz_test::showAndWait(win.get());
  daz_test::click(f, 30, 12);
  daz_test::typeText("4.5");  // an integer input refuses the point
  EXPECT_STREQ(f->Fl_Input_::value(), "45");
  EXPECT_FLOAT_EQ(f->value(), 45.0f);
  // Setting the text through the base class bypasses the check on typed characters, so a decimal
  // point gets in. Reading still converts it as a float and gives 12.7, not 12.
  f->Fl_Input_::value("12.7");
  EXPECT_FLOAT_EQ(f->value(), 12.7f);
}

TEST_F(WidgetTest, FieldSelectsAllOnFirstClickAndShowsItsStartWhenLeft) {
  auto win = makeWindow();
  dazField* f = new dazField(60, 10, 160, 24, "t");
  // Gives the focus somewhere to go when f is to lose it.
  dazField* other = new dazField(60, 50, 160, 24, "o");
  win->end();
  f->value("some longer text");
  f->selectAllOnClick = 1;
  daz_test::showAndWait(win.get());

  daz_test::click(f, 40, 12);
  EXPECT_EQ(Fl::focus(), f);
  // The selection runs between mark and position, so position at the end and mark at 0 means the
  // whole text is selected. Equal values, as after the second click, mean that nothing is.
  EXPECT_EQ(f->position(), f->size());
  EXPECT_EQ(f->mark(), 0);
  // A second click in a focused field places the cursor as usual.
  daz_test::click(f, 40, 12);
  EXPECT_EQ(f->position(), f->mark());
  daz_test::click(other, 40, 12);
  EXPECT_EQ(Fl::focus(), other);
  // Losing the focus moves both ends to 0, which drops any selection and brings the start of a
  // long text back into view.
  EXPECT_EQ(f->position(), 0);
  EXPECT_EQ(f->mark(), 0);
}

TEST_F(WidgetTest, ClearButtonEmptiesTheFieldAndGivesItTheFocus) {
  auto win = makeWindow();
  dazField* f = new dazField(60, 10, 160, 24, "t");
  f->addClearButton();
  dazField* other = new dazField(60, 50, 160, 24, "o");
  win->end();
  ASSERT_NE(f->clearButton, nullptr);
  // The button is an 18 pixel square inside the 24 pixel high field, with a 3 pixel margin at the
  // top, bottom and right: x is 60 + 160 - 21 = 199, and 199 + 18 ends 3 short of the field's edge
  // at 220.
  EXPECT_EQ(f->clearButton->x(), 60 + 160 - 21);
  EXPECT_EQ(f->clearButton->y(), 13);
  EXPECT_EQ(f->clearButton->w(), 18);
  EXPECT_EQ(f->clearButton->h(), 18);
  EXPECT_STREQ(f->clearButton->label(), "X");
  f->value("to be cleared");
  daz_test::showAndWait(win.get());
  // Puts the focus on the other field first, so the last check shows that the clear button really
  // moved it.
  daz_test::click(other, 10, 10);
  daz_test::click(f->clearButton, 9, 9);
  EXPECT_STREQ(f->value(), "");
  EXPECT_EQ(Fl::focus(), f);
}

// ---------------------------------------------------------------- hover highlight

// The pointer passing over each kind of widget lights it up and leaving it
// restores its look.
TEST_F(WidgetTest, HoverHighlightFollowsThePointer) {
  auto win = makeWindow(500, 260);
  dazButton* button = new dazButton(10, 10, 100, 25, "button");
  dazReturnButton* ret = new dazReturnButton(10, 45, 100, 25, "return");
  dazRepeatButton* rep = new dazRepeatButton(10, 80, 100, 25, "repeat");
  dazChoice* choice = new dazChoice(200, 10, 120, 25, "choice");
  choice->add("one");
  dazMenuButton* menu = new dazMenuButton(200, 45, 120, 25, "menu");
  dazRadioButton* radio = new dazRadioButton(200, 80, 20, 20, "radio");
  dazCheckButton* check = new dazCheckButton(200, 120, 20, 20, "check");
  // A neutral place to park the pointer, so that each widget receives a leave event before the
  // next one is entered.
  Fl_Box* away = new Fl_Box(350, 200, 100, 40);
  win->end();
  daz_test::showAndWait(win.get());

  // The two conditions are stored as functions because they are polled until they hold, and
  // because the widgets do not all show the highlight in the same property.
  struct Case {
    Fl_Widget* w;
    const char* name;
    std::function<bool()> lit;
    std::function<bool()> normal;
  };
  const Fl_Color on = daz_on_color, off = daz_off_color;
  // The radio button lights up only halfway, to an even mix of its remembered and selection
  // colours. The check button changes its label colour instead of its background.
  const Fl_Color half = fl_color_average(radio->rememberedColor, radio->selection_color(), 0.5f);
  const Case cases[] = {
      {button, "button", [&] { return button->color() == on; }, [&] { return button->color() == off; }},
      {ret, "return", [&] { return ret->color() == on; }, [&] { return ret->color() == off; }},
      {rep, "repeat", [&] { return rep->color() == on; }, [&] { return rep->color() == off; }},
      {choice, "choice", [&] { return choice->color() == on; }, [&] { return choice->color() == off; }},
      {menu, "menu", [&] { return menu->color() == on; }, [&] { return menu->color() == off; }},
      {radio, "radio", [&] { return radio->color() == half; }, [&] { return radio->color() == off; }},
      {check, "check", [&] { return check->labelcolor() == check->selection_color(); },
       [&] { return check->labelcolor() == (Fl_Color)daz_label_color; }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.normal()) << c.name << " before";
    daz_test::mouseTo(c.w, c.w->w() / 2, c.w->h() / 2);
    // Pointer events arrive through the X server some time after the move, so the look is waited
    // for instead of being checked at once.
    EXPECT_TRUE(daz_test::waitUntil(c.lit, 2.0)) << c.name << " not lit";
    daz_test::mouseTo(away, 10, 10);
    EXPECT_TRUE(daz_test::waitUntil(c.normal, 2.0)) << c.name << " not restored";
  }
}

// The events go straight to handle(), so the window need not be shown. A result of 0 tells FLTK
// that the event was not used, and the unchanged colour shows that FL_ENTER did not light the
// button.
TEST_F(WidgetTest, InactiveHiddenOrOutputButtonIgnoresEvents) {
  auto win = makeWindow();
  dazButton* inactive = new dazButton(10, 10, 80, 25, "a");
  dazButton* hidden = new dazButton(100, 10, 80, 25, "b");
  dazButton* output = new dazButton(190, 10, 80, 25, "c");
  win->end();
  inactive->deactivate();
  hidden->hide();
  output->set_output();
  for (dazButton* b : {inactive, hidden, output}) {
    for (int event : {FL_PUSH, FL_RELEASE, FL_ENTER, FL_LEAVE, FL_SHORTCUT}) {
      EXPECT_EQ(b->handle(event), 0) << b->label() << " event " << event;
    }
    EXPECT_EQ(b->color(), (Fl_Color)daz_off_color);
  }
}

// ---------------------------------------------------------------- image buttons

TEST_F(WidgetTest, ImageSettersFollowTheirFallbacks) {
  // Declared before the window so that they are destroyed after it: the buttons hold plain
  // pointers to these images.
  SolidImage normal(200, 0, 0), hover(0, 200, 0), pushed(0, 0, 200);
  auto win = makeWindow();
  Fl_Group* plain = new Fl_Group(0, 0, 400, 100);
  plain->box(FL_NO_BOX);
  dazButton* a = new dazButton(10, 10, 20, 20);
  dazButton* b = new dazButton(40, 10, 20, 20);
  // end() makes the enclosing window current again, so the next group becomes a sibling of this
  // one and not its child.
  plain->end();
  Fl_Group* boxed = new Fl_Group(0, 100, 400, 100);
  boxed->box(FL_FLAT_BOX);
  boxed->color(FL_YELLOW);
  dazButton* c = new dazButton(10, 110, 20, 20);
  boxed->end();
  win->end();

  // The order of these calls is part of the test. The hover image must still be unset after the
  // null push image, because the second push_image call fills it in.
  a->image(normal.image.get());
  a->push_image(nullptr);  // null falls back to the normal image
  EXPECT_EQ(a->pushImage, normal.image.get());
  EXPECT_EQ(a->onImage, nullptr);
  a->push_image(pushed.image.get());  // without hover image: also the hover one
  EXPECT_EQ(a->pushImage, pushed.image.get());
  EXPECT_EQ(a->onImage, pushed.image.get());

  b->on_image(hover.image.get());  // no normal image yet: it becomes the normal one
  EXPECT_EQ(b->normalImage, hover.image.get());
  EXPECT_EQ(b->box(), FL_FLAT_BOX);
  EXPECT_EQ(b->color(), win->color());  // parent without box: the window's colour
  EXPECT_EQ(b->rememberedColor, win->color());

  c->on_image(hover.image.get());
  EXPECT_EQ(c->color(), (Fl_Color)FL_YELLOW);  // the parent's own colour
}

TEST_F(WidgetTest, RadioImageButtonKeepsItsPushedLookUnderThePointer) {
  SolidImage normal(200, 0, 0), hover(0, 200, 0), pushed(0, 0, 200);
  auto win = makeWindow();
  Fl_Group* g = new Fl_Group(0, 0, 400, 200);
  dazButton* r1 = new dazButton(20, 20, 30, 30);
  dazButton* r2 = new dazButton(80, 20, 30, 30);
  Fl_Box* away = new Fl_Box(200, 120, 100, 50);
  g->end();
  win->end();
  // The normal and hover images go in before the pushed one, so none of the setters' fallbacks
  // applies and the three looks stay distinct.
  for (dazButton* r : {r1, r2}) {
    r->type(FL_RADIO_BUTTON);
    r->image(normal.image.get());
    r->on_image(hover.image.get());
    r->push_image(pushed.image.get());
  }
  daz_test::showAndWait(win.get());

  daz_test::click(r1, 15, 15);
  EXPECT_EQ(r1->value(), 1);
  // The base class holds the image currently on show, while normalImage, onImage and pushImage
  // hold the choices.
  EXPECT_EQ(r1->Fl_Button::image(), pushed.image.get());
  // Leaving and coming back produces a fresh enter event, which on an unset button would bring up
  // the hover image.
  daz_test::mouseTo(away, 5, 5);
  daz_test::mouseTo(r1, 10, 10);  // over the set button: still pushed
  EXPECT_EQ(r1->Fl_Button::image(), pushed.image.get());
  daz_test::mouseTo(r2, 10, 10);  // over the unset one: hover image
  EXPECT_EQ(r2->Fl_Button::image(), hover.image.get());
  daz_test::mouseTo(away, 5, 5);
  EXPECT_EQ(r2->Fl_Button::image(), normal.image.get());
  EXPECT_EQ(r1->Fl_Button::image(), pushed.image.get());

  daz_test::click(r2, 15, 15);  // the other radio button goes back to normal
  EXPECT_EQ(r2->value(), 1);
  EXPECT_EQ(r1->value(), 0);
  EXPECT_EQ(r1->Fl_Button::image(), normal.image.get());
  EXPECT_EQ(r2->Fl_Button::image(), pushed.image.get());
}

TEST_F(WidgetTest, SetonlyAndValueSwitchImagesAndRadioSiblings) {
  SolidImage normal(200, 0, 0), pushed(0, 0, 200);
  auto win = makeWindow();
  dazButton* a = new dazButton(10, 10, 30, 30);
  dazButton* b = new dazButton(50, 10, 30, 30);
  // A tab button is of radio type from construction, so it takes part in the exclusive choice with
  // a and b without further setup.
  dazTabButton* tab = new dazTabButton(90, 10, 60, 30, "tab");
  dazButton* plain = new dazButton(160, 10, 60, 30, "plain");
  win->end();
  for (dazButton* x : {a, b}) {
    x->type(FL_RADIO_BUTTON);
    x->image(normal.image.get());
    x->push_image(pushed.image.get());
  }
  EXPECT_EQ(tab->type(), FL_RADIO_BUTTON);
  b->setonly();
  EXPECT_EQ(b->value(), 1);
  EXPECT_EQ(a->value(), 0);
  EXPECT_EQ(tab->value(), 0);
  EXPECT_EQ(b->Fl_Button::image(), pushed.image.get());
  // Turns on a sibling of another class, so the next setonly() has to clear a tab button too.
  tab->value(1);
  a->setonly();
  EXPECT_EQ(a->value(), 1);
  EXPECT_EQ(b->value(), 0);
  EXPECT_EQ(tab->value(), 0);
  // Clearing a sibling has to restore its picture as well as its value.
  EXPECT_EQ(b->Fl_Button::image(), normal.image.get());
  plain->value(1);
  a->setonly();
  EXPECT_EQ(plain->value(), 1);  // not a radio button: left alone
}

// ---------------------------------------------------------------- colour button

TEST_F(WidgetTest, ColorButtonPacksColours) {
  // Red, green and blue fill the upper three bytes and the lowest stays 0. Each part is scaled by
  // 255 and truncated: 0.5 gives 127.5, hence 0x7F, and 0.2 gives 51, or 0x33. Black would pack to
  // 0, which FLTK reads as palette index 0, so index 56 stands in for it.
  const struct {
    float rgb[3];
    unsigned packed;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, 56u},          // black is FLTK's black index
      {{1.0f, 0.5f, 0.0f}, 0xFF7F0000u},  // 255, 127, 0
      {{0.2f, 0.4f, 0.6f}, 0x33669900u},
      {{2.0f, -1.0f, 0.5f}, 0xFF007F00u},  // out of range: clamped per byte
  };
  auto win = makeWindow();
  dazColorButton* button = new dazColorButton(60, 10, 40, 24, "colour");
  win->end();
  EXPECT_EQ(button->box(), FL_THIN_UP_BOX);
  for (const auto& c : cases) {
    // The table is const, while colorfv() attaches an array that the button may write to, so it is
    // given a copy.
    float rgb[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
    button->colorfv(rgb);
    EXPECT_EQ(button->colori(), c.packed);
    EXPECT_EQ(button->color(), (Fl_Color)c.packed);
    EXPECT_EQ(button->selection_color(), (Fl_Color)c.packed);
    EXPECT_EQ(daz_pack_rgb(c.rgb), c.packed);
  }
}

TEST_F(WidgetTest, ColorButtonWritesThroughToTheAttachedTriple) {
  auto win = makeWindow();
  dazColorButton* button = new dazColorButton(60, 10, 40, 24);
  win->end();
  float caller[3] = {0.0f, 0.0f, 0.0f};
  button->colorfv(caller);
  EXPECT_EQ(button->attached, caller);
  // Setting a packed colour unpacks it into the button's own parts and into the attached array:
  // 0x33 is 51, and 51 / 255 gives 0.2.
  button->colori(0x3366CC00u);
  EXPECT_FLOAT_EQ(caller[0], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(caller[1], 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(caller[2], 0xCC / 255.0f);
  EXPECT_FLOAT_EQ(button->blue, 0xCC / 255.0f);
  button->colorfv(nullptr);  // detaches and changes nothing else
  EXPECT_EQ(button->attached, nullptr);
  EXPECT_EQ(button->colori(), 0x3366CC00u);
  button->colori(0x11111100u);
  // Still the earlier 0.2. Had the array stayed attached, it would now hold 17 / 255, about 0.067.
  EXPECT_FLOAT_EQ(caller[0], 0x33 / 255.0f);
}

// ---------------------------------------------------------------- check button

TEST_F(WidgetTest, CheckButtonIsAsWideAsItsLabelPlus17) {
  auto win = makeWindow();
  Fl_Group* g = new Fl_Group(0, 0, 400, 200);
  g->color(FL_CYAN);
  dazCheckButton* check = new dazCheckButton(10, 10, 200, 20, "Option");
  dazCheckButton* bare = new dazCheckButton(10, 40, 200, 20);
  g->end();
  win->end();
  // fl_width() measures in the current drawing font, so the label's font and size must be selected
  // first. The requested width of 200 gives way to the measured one, and only the button without a
  // label keeps it.
  fl_font(daz_label_font, daz_label_size);
  EXPECT_EQ(check->w(), (int)fl_width("Option") + 17);
  EXPECT_EQ(check->align(), (Fl_Align)(FL_ALIGN_INSIDE | FL_ALIGN_LEFT));
  EXPECT_EQ(bare->w(), 200);
  EXPECT_EQ(check->color(), (Fl_Color)FL_CYAN);
  EXPECT_EQ(check->box(), FL_FLAT_BOX);
  EXPECT_EQ(check->selection_color(), (Fl_Color)daz_on_color);
}

// ---------------------------------------------------------------- menu button

// While its menu is open the button is the pressed one (drawn pushed); once the
// menu is closed it is not any more.
TEST_F(WidgetTest, MenuButtonIsRecordedAsPressedOnlyWhileItsMenuIsOpen) {
  auto win = makeWindow();
  dazMenuButton* menu = new dazMenuButton(20, 20, 120, 25, "menu");
  menu->add("first");
  menu->add("second");
  win->end();
  daz_test::showAndWait(win.get());
  // Static because the lambdas below capture nothing. The separate assignment resets it if the
  // test runs more than once in a process, since the initializer takes effect only the first time.
  static dazMenuButton* seen = nullptr;
  seen = nullptr;
  // Looked at from the menu's own loop once it holds the pointer and the
  // keyboard, then closed.
  daz_test::whenOpen(
      [] {
        if (!Fl::grab()) return false;
        // Waits until the server has handled the requests sent so far, the grab among them, so
        // that the Escape goes to the menu.
        XSync(fl_display, False);
        return true;
      },
      [] {
        // Has to be read while the menu is still open, as the record is cleared once it closes.
        seen = daz_pressed_menu_button;
        daz_test::xdo("key Escape");
      });
  // The menu runs its own event loop inside the handling of this click, which is why the check had
  // to be registered beforehand.
  daz_test::click(menu, 30, 12);
  daz_test::waitUntil([] { return seen != nullptr; }, 3.0);
  // The Escape closes the menu.
  daz_test::waitUntil([] { return daz_pressed_menu_button == nullptr; }, 10.0);
  // The results of the waits are not checked themselves. After a timeout these two expectations
  // fail instead.
  EXPECT_EQ(seen, menu);
  EXPECT_EQ(daz_pressed_menu_button, nullptr);
}

// ---------------------------------------------------------------- free widget

struct Received {
  int code, value, x, y;
};
// Global because the callback receives four integers and no context pointer through which a test
// could pass its own list.
std::vector<Received> received;
int record_event(int code, int value, int x, int y) {
  received.push_back({code, value, x, y});
  // An unusual result, so the test can tell that handle() passes on the callback's return value
  // and not one of its own.
  return 7;
}

TEST_F(WidgetTest, FreeWidgetForwardsEventsAsCodes) {
  auto win = makeWindow();
  dazFreeWidget* free_widget = new dazFreeWidget(50, 40, 200, 100);
  win->end();
  EXPECT_EQ(free_widget->type(), DAZ_FREE_WIDGET_TYPE);
  free_widget->eventFn = record_event;
  daz_test::showAndWait(win.get());

  // The event state to set up and the call expected from it. Mouse buttons arrive as the value,
  // and a push with a non-zero click count becomes code 8 instead of 1. Key events carry the key
  // symbol, and enter and leave carry zeros even though a position is set.
  const struct {
    int event, button, clicks, keysym;
    Received expected;
    bool forwarded;
  } cases[] = {
      {FL_PUSH, 1, 0, 0, {1, 1, 60, 70}, true},
      {FL_PUSH, 3, 1, 0, {8, 3, 60, 70}, true},  // double click
      {FL_DRAG, 2, 0, 0, {2, 2, 60, 70}, true},
      {FL_RELEASE, 1, 0, 0, {3, 1, 60, 70}, true},
      {FL_ENTER, 1, 0, 0, {5, 0, 0, 0}, true},
      {FL_LEAVE, 1, 0, 0, {6, 0, 0, 0}, true},
      {FL_KEYDOWN, 0, 0, 'a', {10, 'a', 60, 70}, true},
      {FL_SHORTCUT, 0, 0, FL_F + 2, {10, FL_F + 2, 60, 70}, true},
      {FL_FOCUS, 0, 0, 0, {0, 0, 0, 0}, false},
      {FL_KEYUP, 0, 0, 'a', {0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    received.clear();
    Fl::e_x = 60;
    Fl::e_y = 70;
    Fl::e_clicks = c.clicks;
    // FLTK derives the mouse button from the key symbol by subtracting FL_Button, so button 3 is
    // stored as FL_Button + 3.
    Fl::e_keysym = c.keysym ? c.keysym : FL_Button + c.button;
    const int result = free_widget->handle(c.event);
    if (!c.forwarded) {
      EXPECT_TRUE(received.empty()) << "event " << c.event;
      continue;
    }
    ASSERT_EQ(received.size(), 1u) << "event " << c.event;
    EXPECT_EQ(result, 7);
    EXPECT_EQ(received[0].code, c.expected.code) << "event " << c.event;
    EXPECT_EQ(received[0].value, c.expected.value) << "event " << c.event;
    EXPECT_EQ(received[0].x, c.expected.x);
    EXPECT_EQ(received[0].y, c.expected.y);
  }

  // Real clicks from the X server: a right-button press and release, then a
  // double click. Enter and move events may come in between.
  auto find = [](int code) -> const Received* {
    // Gives the first match in order of arrival. The pointer refers into the vector, so it is
    // valid only until the list is cleared or grows.
    for (const Received& r : received) {
      if (r.code == code) return &r;
    }
    return nullptr;
  };
  received.clear();
  daz_test::click(free_widget, 20, 30, 3);
  const Received* press = find(1);
  const Received* release = find(3);
  ASSERT_NE(press, nullptr);
  ASSERT_NE(release, nullptr);
  // Both point into the same vector, so the lower address is the event that came first.
  EXPECT_LT(press, release);
  EXPECT_EQ(press->value, 3);
  // Positions are relative to the window, not the widget: 50 + 20 across and 40 + 30 down both
  // give 70.
  EXPECT_EQ(press->x, 70);
  EXPECT_EQ(press->y, 70);
  EXPECT_EQ(find(8), nullptr);
  received.clear();
  daz_test::click(free_widget, 20, 30, 1, 2);
  // The first click of the pair arrives as an ordinary press, and only the second has the code 8.
  ASSERT_NE(find(8), nullptr);
  EXPECT_EQ(find(8)->value, 1);

  free_widget->deactivate();
  received.clear();
  free_widget->handle(FL_PUSH);
  EXPECT_TRUE(received.empty());
}

TEST_F(WidgetTest, FreeWidgetWithoutFunctionsBehavesAsAPlainBox) {
  auto win = makeWindow();
  dazFreeWidget* free_widget = new dazFreeWidget(10, 10, 100, 50);
  Fl_Box* box = new Fl_Box(120, 10, 100, 50);
  win->end();
  // An Fl_Box given the same events serves as the reference, so the test need not spell out FLTK's
  // own return values.
  for (int event : {FL_PUSH, FL_RELEASE, FL_DRAG, FL_ENTER, FL_LEAVE, FL_KEYDOWN, FL_MOVE, FL_FOCUS}) {
    EXPECT_EQ(free_widget->handle(event), box->handle(event)) << "event " << event;
  }
}

// -1 matches none of the expected numbers, so a callback that did not run shows up as a failure.
int drawn_x = -1, drawn_y = -1, drawn_w = -1, drawn_h = -1;
void record_draw(int x, int y, int w, int h) {
  drawn_x = x;
  drawn_y = y;
  drawn_w = w;
  drawn_h = h;
  // Drawn beyond the widget on purpose: the clip keeps it inside.
  fl_rectf(x - 20, y - 20, w + 40, h + 40, FL_GREEN);
}

TEST_F(WidgetTest, FreeWidgetDrawsThroughItsFunctionInsideItsRectangle) {
  auto win = makeWindow(300, 200);
  dazFreeWidget* free_widget = new dazFreeWidget(50, 40, 100, 60);
  win->end();
  // Set before the window is shown, so that the first drawing already goes through it.
  free_widget->drawFn = record_draw;
  daz_test::showAndWait(win.get());
  EXPECT_EQ(drawn_x, 50);
  EXPECT_EQ(drawn_y, 40);
  EXPECT_EQ(drawn_w, 100);
  EXPECT_EQ(drawn_h, 60);
  const auto px = daz_test::windowPixels(win.get());
  const daz_test::Rgb green = daz_test::rgbOf(FL_GREEN);
  // All 6000 pixels of the widget must be green, which shows that the clip does not cut into the
  // widget itself.
  EXPECT_EQ(daz_test::countRgb(px, 300, 50, 40, 100, 60, green), 100 * 60);
  // The callback fills from (30, 20) on, so this 20 by 20 square just outside the upper left
  // corner would be green without the clip.
  EXPECT_EQ(daz_test::countRgb(px, 300, 30, 20, 20, 20, green), 0);
}

}  // namespace
