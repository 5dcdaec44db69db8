// The combo box and its drop-down list, driven by real clicks and key presses
// on a private X server.
#include "tests/toolkit/widget_fixture.h"
#include "tests/toolkit/nested_loop.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/daz_combo.h"

namespace {

using daz_test::WidgetTest;

std::vector<std::string> box_calls;
void record_box(Fl_Widget* w, void*) { box_calls.push_back(static_cast<Flu_Combo_Box*>(w)->value()); }

struct ComboWindow {
  std::unique_ptr<Fl_Double_Window> win;
  Flu_Combo_List* combo;
};

// `combo` belongs to the window and is valid only as long as `win`. box_calls is emptied last, so
// nothing heard while the box is set up counts for the test.
ComboWindow makeCombo(int wx, int wy) {
  ComboWindow c;
  c.win = std::make_unique<Fl_Double_Window>(wx, wy, 300, 250);
  c.combo = new Flu_Combo_List(60, 30, 180, 24, "Kind");
  c.win->end();
  for (const char* line : {"alpha", "beta", "gamma", "delta"}) c.combo->list.add(line);
  c.combo->callback(record_box);
  box_calls.clear();
  return c;
}

// The drop-down, when open, holds the grab.
Fl_Window* dropDown() {
  Fl_Window* w = Fl::grab();
  return (w && w->shown()) ? w : nullptr;
}

// Opens the drop-down with a click on the button and runs `inside` while it is
// open (from a timer, since the drop-down runs its own event loop).
void withDropDown(Flu_Combo_Box* combo, void (*inside)()) {
  // Statics, because the callbacks below capture nothing; each call sets them anew, so calls must
  // not be nested. `inside` is a plain function pointer as well, and callers hand their own values
  // over through statics.
  static void (*action)() = nullptr;
  static bool done;
  action = inside;
  done = false;
  // The rescue fires after its default 15 seconds, before the 20-second wait below gives up, so a
  // drop-down still open by then is closed and the test can go on to fail.
  daz_test::Rescue rescue([] {
    if (Fl_Window* w = dropDown()) w->hide();
  });
  // Scheduled before the click, since code after the click may not run until the drop-down's loop
  // ends.
  daz_test::whenOpen([] { return dropDown() != nullptr; },
                     [] {
                       daz_test::waitMapped(dropDown());
                       action();
                       // Never leave a test hanging in the drop-down's loop.
                       if (Fl_Window* w = dropDown()) w->hide();
                       done = true;
                     });
  // Ten pixels in from the right edge lies on the button, which takes the last 22: x 170 of 180
  // for the box from makeCombo.
  daz_test::click(combo, combo->w() - 10, combo->h() / 2);
  EXPECT_TRUE(daz_test::waitUntil([] { return done; }, 20.0)) << "the drop-down did not open";
  // `done` is set from inside the drop-down's loop, which may still have to unwind, so the
  // caller's checks wait until the drop-down is gone.
  daz_test::waitUntil([] { return dropDown() == nullptr; });
  daz_test::sync();
}

TEST_F(WidgetTest, ComboInputFillsTheBoxLessTheButton) {
  ComboWindow c = makeCombo(100, 100);
  Flu_Combo_List* combo = c.combo;
  EXPECT_EQ(combo->box(), FL_DOWN_BOX);
  const int dx = Fl::box_dx(FL_DOWN_BOX), dy = Fl::box_dy(FL_DOWN_BOX);
  EXPECT_EQ(combo->input.x(), 60 + dx);
  EXPECT_EQ(combo->input.y(), 30 + dy);
  // The button takes 22 pixels and the frame box_dw: with a box_dw of 4, the input is 154 wide.
  EXPECT_EQ(combo->input.w(), 180 - 22 - Fl::box_dw(FL_DOWN_BOX));
  EXPECT_EQ(combo->input.h(), 24 - Fl::box_dh(FL_DOWN_BOX));
  EXPECT_EQ(combo->input.color(), (Fl_Color)FL_WHITE);
  EXPECT_EQ(combo->pop_height(), 100);
  combo->resize(10, 50, 250, 30);
  EXPECT_EQ(combo->input.x(), 10 + dx);
  EXPECT_EQ(combo->input.y(), 50 + dy);
  EXPECT_EQ(combo->input.w(), 250 - 22 - Fl::box_dw(FL_DOWN_BOX));
  EXPECT_EQ(combo->input.h(), 30 - Fl::box_dh(FL_DOWN_BOX));
}

TEST_F(WidgetTest, ComboValueSelectsOnlyListedLines) {
  ComboWindow c = makeCombo(100, 100);
  Flu_Combo_List* combo = c.combo;
  combo->input.value("typed");
  const struct {
    const char* text;
    bool accepted;
    const char* shown;
    int line;
  } cases[] = {
      {"gamma", true, "gamma", 3}, {"omega", false, "gamma", 3}, {"alpha", true, "alpha", 1},
      {"Alpha", false, "alpha", 1}, {nullptr, false, "alpha", 1}, {"delta", true, "delta", 4},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(combo->value(t.text), t.accepted) << (t.text ? t.text : "null");
    EXPECT_STREQ(combo->value(), t.shown);
    EXPECT_EQ(combo->list.value(), t.line);
  }
}

// The list opens right under the box, as wide as the box, wherever the window
// stands on the screen and inside nested windows.
TEST_F(WidgetTest, ComboDropDownOpensUnderTheBoxWhereverTheWindowIs) {
  const struct {
    int wx, wy;
    bool nested;
  } cases[] = {{100, 100, false}, {500, 320, false}, {30, 600, false}, {200, 150, true}};
  for (const auto& t : cases) {
    auto win = std::make_unique<Fl_Double_Window>(t.wx, t.wy, 400, 300);
    Fl_Group* parent = win.get();
    if (t.nested) {
      Fl_Window* sub = new Fl_Window(40, 35, 320, 200);
      parent = sub;
    }
    Flu_Combo_List* combo = new Flu_Combo_List(60, 30, 180, 24);
    parent->end();
    if (t.nested) win->end();
    combo->list.add("one");
    combo->list.add("two");
    daz_test::showAndWait(win.get());
    static int px, py, pw, ph, bx, by;
    static Flu_Combo_List* current;
    current = combo;
    // Values left by the previous row could pass unnoticed if the drop-down failed to open; -1
    // makes the comparisons fail instead.
    px = py = pw = ph = -1;
    withDropDown(combo, [] {
      Fl_Window* d = dropDown();
      px = d->x();
      py = d->y();
      pw = d->w();
      ph = d->h();
      bx = daz_test::rootX(current);
      by = daz_test::rootY(current);
      daz_test::key("Escape");
    });
    EXPECT_EQ(px, bx) << t.wx << "," << t.wy;
    EXPECT_EQ(py, by + 24) << t.wx << "," << t.wy;
    // Checks the box's own position independently: 100 + 60 = 160 in the first row, 200 + 60 + 40
    // = 300 in the nested one.
    EXPECT_EQ(bx, t.wx + 60 + (t.nested ? 40 : 0));
    EXPECT_EQ(pw, 180);
    EXPECT_EQ(ph, 100);
  }
}

TEST_F(WidgetTest, ComboClickOnALineChoosesItAndTheListLivesOn) {
  ComboWindow c = makeCombo(100, 100);
  daz_test::showAndWait(c.win.get());
  static Flu_Combo_List* combo;
  combo = c.combo;
  const struct {
    int line;
    const char* text;
  } cases[] = {{2, "beta"}, {4, "delta"}, {4, "delta"}, {1, "alpha"}};
  for (const auto& t : cases) {
    static int line;
    line = t.line;
    box_calls.clear();
    withDropDown(combo, [] {
      // The list is shown in the drop-down, with the current entry selected.
      Fl_Hold_Browser* list = &combo->list;
      // A failed ASSERT leaves only this function; withDropDown then still closes the drop-down.
      ASSERT_EQ(list->window(), dropDown());
      fl_font(list->textfont(), list->textsize());
      const int lh = fl_height();
      daz_test::click(dropDown(), list->x() + 20, list->y() + Fl::box_dy(list->box()) + (line - 1) * lh + lh / 2);
    });
    EXPECT_STREQ(combo->value(), t.text);
    ASSERT_EQ(box_calls.size(), 1u) << t.text;
    EXPECT_EQ(box_calls[0], t.text);
    // Back in the box, hidden, alive.
    EXPECT_EQ(combo->list.parent(), combo);
    // Qualified because Fl_Browser's visible(int), which asks about a line, hides the widget's
    // own.
    EXPECT_FALSE(combo->list.Fl_Widget::visible());
    EXPECT_EQ(combo->list.size(), 4);
  }
}

// Moving the pointer over the list selects the line under it; leaving with
// Escape keeps the input as it was.
TEST_F(WidgetTest, ComboPointerOverALineSelectsIt) {
  ComboWindow c = makeCombo(100, 100);
  daz_test::showAndWait(c.win.get());
  static Flu_Combo_List* combo;
  combo = c.combo;
  combo->value("alpha");
  static std::vector<int> selected;
  selected.clear();
  withDropDown(combo, [] {
    Fl_Hold_Browser* list = &combo->list;
    fl_font(list->textfont(), list->textsize());
    const int lh = fl_height();
    for (int line : {3, 2, 4}) {
      daz_test::mouseTo(dropDown(), list->x() + 30, list->y() + Fl::box_dy(list->box()) + (line - 1) * lh + lh / 2);
      // The motion arrives as an event, so the selection is polled; after a time-out the wrong
      // line is recorded and the final comparison shows it.
      daz_test::waitUntil([&] { return list->value() == line; });
      selected.push_back(list->value());
    }
    daz_test::key("Escape");
  });
  EXPECT_EQ(selected, (std::vector<int>{3, 2, 4}));
  EXPECT_STREQ(combo->value(), "alpha");
  EXPECT_TRUE(box_calls.empty());
}

TEST_F(WidgetTest, ComboKeysInTheDropDown) {
  ComboWindow c = makeCombo(100, 100);
  daz_test::showAndWait(c.win.get());
  static Flu_Combo_List* combo;
  combo = c.combo;
  // `calls` counts runs of the box callback. Down on the last line still counts as reaching a
  // line, so Return runs the callback for delta, while Return with no move before it runs none.
  // From gamma, Up reaches beta and space accepts it.
  struct Case {
    const char* start;
    void (*keys)();
    const char* result;
    size_t calls;
  };
  const Case cases[] = {
      {"alpha", [] { daz_test::key("Escape"); }, "alpha", 0},
      {"alpha", [] { daz_test::key("Down"); daz_test::key("Down"); daz_test::key("Return"); }, "gamma", 1},
      {"gamma", [] { daz_test::key("Up"); daz_test::key("space"); }, "beta", 1},
      {"delta", [] { daz_test::key("Down"); daz_test::key("Return"); }, "delta", 1},  // already the last
      {"beta", [] { daz_test::key("Return"); }, "beta", 0},  // nothing reached: just closes
      {"beta", [] { daz_test::key("Down"); daz_test::key("Escape"); }, "beta", 0},
  };
  for (const Case& t : cases) {
    ASSERT_TRUE(combo->value(t.start));
    box_calls.clear();
    withDropDown(combo, t.keys);
    EXPECT_STREQ(combo->value(), t.result) << t.start;
    EXPECT_EQ(box_calls.size(), t.calls) << t.start;
    EXPECT_FALSE(combo->opened());
  }
}

TEST_F(WidgetTest, ComboPushOutsideTheDropDownClosesIt) {
  ComboWindow c = makeCombo(100, 100);
  daz_test::showAndWait(c.win.get());
  c.combo->value("beta");
  // The window spans 100 to 400 across and 100 to 350 down, so a push at 1000, 900 is outside both
  // it and the drop-down.
  withDropDown(c.combo, [] { daz_test::xdo("mousemove 1000 900 click 1"); });
  EXPECT_STREQ(c.combo->value(), "beta");
  EXPECT_TRUE(box_calls.empty());
  EXPECT_FALSE(c.combo->opened());
}

TEST_F(WidgetTest, ComboOpensFromTheInputOnlyWhenItIsReadOnly) {
  ComboWindow c = makeCombo(100, 100);
  daz_test::showAndWait(c.win.get());
  static bool opened;
  // Of the four combinations only a click on an editable input must leave the list closed; it puts
  // the focus in the input instead.
  const struct {
    bool read_only;
    bool on_input;
    bool opens;
  } cases[] = {{false, true, false}, {false, false, true}, {true, true, true}, {true, false, true}};
  for (const auto& t : cases) {
    c.combo->input.readonly(t.read_only);
    opened = false;
    // The closed case polls 11 times, a tenth of a second apart, so its timers end after about 1.1
    // seconds, inside the 1.5-second wait below, and none is left to act in the next row.
    daz_test::whenOpen([] { return dropDown() != nullptr; },
                       [] {
                         opened = true;
                         dropDown()->hide();
                       },
                       t.opens ? 100 : 10);
    const int x = t.on_input ? 20 : c.combo->w() - 10;
    daz_test::click(c.combo, x, 12);
    daz_test::waitUntil([] { return opened; }, t.opens ? 10.0 : 1.5);
    daz_test::waitUntil([] { return dropDown() == nullptr; });
    EXPECT_EQ(opened, t.opens) << t.read_only << t.on_input;
    if (!t.read_only && t.on_input) {
      EXPECT_EQ(Fl::focus(), &c.combo->input);
    }
  }
}

std::vector<std::string> value_calls;
// `data` is the text given to value_callback, put in front to show that it was passed on: v and
// zeta give v:zeta.
void record_value(Fl_Widget* w, void* data) {
  value_calls.push_back(std::string(static_cast<const char*>(data)) + ":" + static_cast<Flu_Combo_Box*>(w)->value());
}

TEST_F(WidgetTest, ComboEnterInTheInputRunsTheValueOrTheBoxCallback) {
  ComboWindow c = makeCombo(100, 100);
  daz_test::showAndWait(c.win.get());
  Flu_Combo_List* combo = c.combo;
  // The box's own callback first, then the value callback in its place.
  daz_test::click(combo, 30, 12);
  daz_test::typeText("zeta");
  daz_test::key("Return");
  ASSERT_EQ(box_calls.size(), 1u);
  EXPECT_EQ(box_calls[0], "zeta");
  EXPECT_FALSE(combo->changed());

  combo->value_callback(record_value, (void*)"v");
  value_calls.clear();
  box_calls.clear();
  // The focus and the text stay from the first Return, so this key alone must report zeta again.
  daz_test::key("Return");
  ASSERT_EQ(value_calls.size(), 1u);
  EXPECT_EQ(value_calls[0], "v:zeta");
  EXPECT_TRUE(box_calls.empty());

  // With when() zero the box is only marked changed.
  combo->when(0);
  value_calls.clear();
  daz_test::key("Return");
  EXPECT_TRUE(value_calls.empty());
  EXPECT_TRUE(combo->changed());
}

}  // namespace
