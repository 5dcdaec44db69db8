// GoogleTest first: FLTK's X11 headers define macros that clash with its names.
#include <gtest/gtest.h>

#include "toolkit/daz_input_widgets.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <memory>

#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_widgets.h"

namespace {

using daz_test::WidgetTest;

// Clears the current group first, so the new window is not added to a group left open by an
// earlier test. The window's constructor then opens it as the current group: widgets a test
// creates before win->end() become its children and are deleted with it, which is why the tests
// hold plain pointers.
std::unique_ptr<Fl_Double_Window> makeWindow() {
  Fl_Group::current(nullptr);
  auto win = std::make_unique<Fl_Double_Window>(120, 90, 400, 200, "inputs");
  win->color(52);
  return win;
}

TEST_F(WidgetTest, InputChoiceTakesTheDazStyle) {
  auto win = makeWindow();
  dazInputChoice* c = new dazInputChoice(80, 20, 150, 24, "choice");
  win->end();
  EXPECT_EQ(c->labelsize(), daz_label_size);
  EXPECT_EQ(c->labelcolor(), (Fl_Color)daz_label_color);
  EXPECT_EQ(c->input.textsize(), daz_text_size);
  EXPECT_EQ(c->input.textcolor(), (Fl_Color)daz_text_color);
  EXPECT_EQ(c->list.textsize(), daz_text_size);
  EXPECT_EQ(c->list.selection_color(), (Fl_Color)daz_on_color);
  EXPECT_EQ(c->color(), (Fl_Color)daz_off_color);
  EXPECT_EQ(c->selection_color(), (Fl_Color)daz_on_color);
  EXPECT_EQ(c->hover, 1);
}

TEST_F(WidgetTest, InputChoiceFindsTheLastMatchingLine) {
  auto win = makeWindow();
  dazInputChoice* c = new dazInputChoice(80, 20, 150, 24);
  win->end();
  EXPECT_EQ(c->text_line("a"), 0);  // empty list
  for (const char* line : {"a", "b", "a", "c"}) c->list.add(line);
  const struct {
    const char* text;
    int line;
  } cases[] = {{"a", 3}, {"b", 2}, {"c", 4}, {"d", 0}, {nullptr, 0}, {"", 0}};
  for (const auto& k : cases) EXPECT_EQ(c->text_line(k.text), k.line) << (k.text ? k.text : "null");
}

TEST_F(WidgetTest, InputChoiceEditableOrReadOnly) {
  auto win = makeWindow();
  dazInputChoice* c = new dazInputChoice(80, 20, 150, 24);
  win->end();
  c->editable(false);
  EXPECT_TRUE(c->input.readonly());
  EXPECT_EQ(c->input.box(), FL_NO_BOX);
  const struct {
    Fl_Boxtype combo, input;
  } cases[] = {{FL_UP_BOX, FL_DOWN_BOX}, {FL_THIN_UP_BOX, FL_THIN_DOWN_BOX}, {FL_DOWN_BOX, FL_DOWN_BOX},
               {FL_FLAT_BOX, FL_FLAT_BOX}, {FL_NO_BOX, FL_NO_BOX}};
  // The combo's box is set before editable(true), and the input's box is checked against it: a
  // raised box pairs with the sunken one of the same thickness, while down, flat and no box are
  // kept as they are.
  for (const auto& k : cases) {
    c->box(k.combo);
    c->editable(true);
    EXPECT_FALSE(c->input.readonly());
    EXPECT_EQ(c->input.box(), k.input) << k.combo;
  }
}

TEST_F(WidgetTest, InputChoiceLightsUpUnderThePointer) {
  auto win = makeWindow();
  dazInputChoice* c = new dazInputChoice(80, 20, 150, 24);
  Fl_Box* away = new Fl_Box(80, 120, 100, 50);
  win->end();
  daz_test::showAndWait(win.get());
  // The pointer's move comes back as an event from the X server, so the colour is polled, not read
  // at once.
  daz_test::mouseTo(c, 140, 12);
  EXPECT_TRUE(daz_test::waitUntil([&] { return c->color() == (Fl_Color)daz_on_color; }));
  daz_test::mouseTo(away, 10, 10);
  EXPECT_TRUE(daz_test::waitUntil([&] { return c->color() == (Fl_Color)daz_off_color; }));
  c->hover = 0;
  daz_test::mouseTo(c, 140, 12);
  // With hover off no change of colour is expected, so there is no condition to poll for: pending
  // events are let through, then the colour is read.
  daz_test::sync();
  EXPECT_EQ(c->color(), (Fl_Color)daz_off_color);
}

TEST_F(WidgetTest, DateFieldIsMarkedAndStyled) {
  auto win = makeWindow();
  dazDateField* d = new dazDateField(80, 20, 120, 22, "date");
  win->end();
  EXPECT_EQ(d->type(), DAZ_DATE_FIELD_TYPE);
  EXPECT_EQ(d->input->color(), (Fl_Color)daz_off_color);
  EXPECT_EQ(d->input->textsize(), daz_text_size);
  EXPECT_EQ(d->input->textcolor(), (Fl_Color)daz_text_color);
  EXPECT_EQ(d->labelsize(), daz_label_size);
  // A third argument of 0 adds nothing to the text, and the other two are padded to two digits: 5
  // and 3 give "05-03".
  d->setDate(5, 3, 0);
  EXPECT_STREQ(d->value(), "05-03");
}

}  // namespace
