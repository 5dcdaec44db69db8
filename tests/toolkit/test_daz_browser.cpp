// GoogleTest first: FLTK's X11 headers define macros that clash with its names.
#include <gtest/gtest.h>

#include "toolkit/daz_browser.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_widgets.h"

namespace {

using daz_test::WidgetTest;

struct Item {
  std::string name;
};

// The list's callbacks are plain functions, so what they hear is gathered in a global. It outlives
// each test: clear it just before the step to be checked.
std::vector<std::tuple<void*, int, int>> heard;
void hear_selection(void* item, int selected, int index) { heard.emplace_back(item, selected, index); }
const char* item_name(void* item) { return static_cast<Item*>(item)->name.c_str(); }

// A window with one list in it and five items to fill it with. The list receives only addresses
// from `items`, so the fixture must stay alive while the list is used; the window owns the list
// and deletes it.
struct BrowserFixture {
  std::unique_ptr<Fl_Double_Window> win;
  dazListBrowser* list;
  Item items[5] = {{"alpha"}, {"beta"}, {"gamma"}, {"delta"}, {"epsilon"}};
  BrowserFixture() {
    // Without a current group the new window is top-level; it then becomes the current group
    // itself, which is how the list built next becomes its child.
    Fl_Group::current(nullptr);
    win = std::make_unique<Fl_Double_Window>(120, 90, 300, 260, "list");
    list = new dazListBrowser(10, 10, 200, 200);
    win->end();
  }
  void* at(int i) { return &items[i]; }
  void fill(int n) {
    std::vector<void*> pointers;
    for (int i = 0; i < n; i++) pointers.push_back(at(i));
    list->items(pointers.data(), n);
  }
  std::vector<void*> order() { return std::vector<void*>(list->items(), list->items() + list->nb_items()); }
};

TEST_F(WidgetTest, ListBrowserIsBuiltInTheDazLook) {
  BrowserFixture f;
  EXPECT_EQ(f.list->type(), FL_MULTI_BROWSER);
  EXPECT_EQ(f.list->box(), FL_BORDER_BOX);
  EXPECT_EQ(f.list->color(), (Fl_Color)daz_off_color);
  EXPECT_EQ(f.list->selection_color(), (Fl_Color)daz_on_color);
  EXPECT_EQ(f.list->scrollbar_size(), 15);
  EXPECT_EQ(f.list->defaultHeight, 20);
}

TEST_F(WidgetTest, ListBrowserItemsAreACopyOfTheCallersPointers) {
  BrowserFixture f;
  f.list->selectionFn = hear_selection;
  void* pointers[3] = {f.at(0), f.at(1), f.at(2)};
  heard.clear();
  EXPECT_EQ(f.list->items(pointers, 3), 1);
  pointers[0] = nullptr;  // the list keeps its own copy
  EXPECT_EQ(f.order(), (std::vector<void*>{f.at(0), f.at(1), f.at(2)}));
  ASSERT_EQ(heard.size(), 3u);
  // Filling the list reports each item once, unselected, with its index.
  for (int i = 0; i < 3; i++) EXPECT_EQ(heard[i], std::make_tuple(f.at(i), 0, i));

  EXPECT_EQ(f.list->addItem(f.at(1)), 1);  // already listed: its index, nothing added
  EXPECT_EQ(f.list->nb_items(), 3);
  EXPECT_EQ(f.list->addItem(nullptr), -1);
  EXPECT_EQ(f.list->addItem(f.at(3)), 3);
  EXPECT_EQ(f.list->item_selected(f.at(3)), 0);

  EXPECT_EQ(f.list->item_first(), f.at(0));
  EXPECT_EQ(f.list->item_next(f.at(0)), f.at(1));
  EXPECT_EQ(f.list->item_next(f.at(3)), nullptr);
  EXPECT_EQ(f.list->item_prev(f.at(0)), nullptr);
  EXPECT_EQ(f.list->item_prev(f.at(2)), f.at(1));
  EXPECT_EQ(f.list->item_next(f.at(4)), nullptr);  // not listed
  EXPECT_EQ(f.list->item_index(f.at(4)), -1);
  EXPECT_EQ(f.list->item_at(2), f.at(2));
  EXPECT_EQ(f.list->item_at(9), nullptr);

  EXPECT_EQ(f.list->items(nullptr, 3), 1);  // null empties
  EXPECT_EQ(f.list->nb_items(), 0);
  EXPECT_EQ(f.list->item_first(), nullptr);
  f.fill(2);
  EXPECT_EQ(f.list->items(pointers, 0), 1);  // so does n < 1
  EXPECT_EQ(f.list->nb_items(), 0);
}

TEST_F(WidgetTest, ListBrowserDeletesAndMovesItemsWithTheirFlags) {
  BrowserFixture f;
  f.fill(5);
  f.list->item_select(f.at(1), 1);
  f.list->item_select(f.at(3), 1);
  // The rows build on one another: each starts from the order the row before left. `from` and `to`
  // are positions, not item numbers. Moving position 1 to 3 turns 0 1 2 3 4 into 0 2 3 1 4; then
  // position 4, holding item 4, goes to the front.
  const struct {
    int from, to;
    std::vector<int> order;
  } moves[] = {
      {1, 3, {0, 2, 3, 1, 4}},
      {4, 0, {4, 0, 2, 3, 1}},
      {2, 2, {4, 0, 2, 3, 1}},  // equal: nothing
      {-1, 2, {4, 0, 2, 3, 1}},  // invalid: nothing
      {0, 5, {4, 0, 2, 3, 1}},
  };
  for (const auto& m : moves) {
    f.list->move(m.from, m.to);
    std::vector<void*> expected;
    for (int i : m.order) expected.push_back(f.at(i));
    EXPECT_EQ(f.order(), expected) << m.from << " -> " << m.to;
    // The flags travel with their items.
    EXPECT_EQ(f.list->item_selected(f.at(1)), 1);
    EXPECT_EQ(f.list->item_selected(f.at(3)), 1);
    EXPECT_EQ(f.list->item_selected(f.at(2)), 0);
  }
  EXPECT_EQ(f.list->delItem(4), 4);  // item 1, selected
  EXPECT_EQ(f.list->item_index(f.at(1)), -1);
  // Four items remain, at positions 0 to 3, so 5 and -1 are both refused.
  EXPECT_EQ(f.list->delItem(5), -1);
  EXPECT_EQ(f.list->delItem(-1), -1);
  EXPECT_EQ(f.list->item_selected(f.at(3)), 1);
  // With item 1 gone, item 3 is the only one still flagged.
  EXPECT_EQ(f.list->selection(), f.at(3));
}

std::vector<void*> applied;
int apply_record(void* item) {
  applied.push_back(item);
  return 1;
}
// A negative result ends the walk, while the zero given for other names lets it go on. Forward
// over items 0, 2 and 4, gamma (item 2) comes second, so epsilon is not visited; applyOnSelection
// then answers -1, not the -2 returned here.
int apply_stop_on_gamma(void* item) {
  applied.push_back(item);
  return static_cast<Item*>(item)->name == "gamma" ? -2 : 0;
}

TEST_F(WidgetTest, ListBrowserAppliesAFunctionOnItsSelection) {
  BrowserFixture f;
  // The order of these checks matters: the list must still be empty here, and the empty selection,
  // which succeeds without a call, is tried before any item is selected.
  EXPECT_EQ(f.list->applyOnSelection(apply_record, false), -1);  // no items
  f.fill(5);
  EXPECT_EQ(f.list->applyOnSelection(nullptr, false), -1);
  applied.clear();
  EXPECT_EQ(f.list->applyOnSelection(apply_record, false), 1);  // no selection
  EXPECT_TRUE(applied.empty());
  for (int i : {0, 2, 4}) f.list->item_select(f.at(i), 1);
  const struct {
    int (*fn)(void*);
    bool reverse;
    int result;
    std::vector<int> visited;
  } cases[] = {
      {apply_record, false, 1, {0, 2, 4}},
      {apply_record, true, 1, {4, 2, 0}},
      {apply_stop_on_gamma, false, -1, {0, 2}},
      {apply_stop_on_gamma, true, -1, {4, 2}},
  };
  for (const auto& c : cases) {
    applied.clear();
    EXPECT_EQ(f.list->applyOnSelection(c.fn, c.reverse), c.result);
    std::vector<void*> expected;
    for (int i : c.visited) expected.push_back(f.at(i));
    EXPECT_EQ(applied, expected);
  }
}

TEST_F(WidgetTest, ListBrowserTellsEverySelectionChange) {
  BrowserFixture f;
  f.fill(4);
  f.list->selectionFn = hear_selection;
  heard.clear();
  f.list->item_select(f.at(2), 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], std::make_tuple(f.at(2), 1, 2));
  heard.clear();
  f.list->select(f.at(1), 1, 0);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0], std::make_tuple(f.at(1), 1, 1));
  EXPECT_EQ(f.list->item_selected(f.at(1)), 1);
  heard.clear();
  f.list->check_none();
  for (int i = 0; i < 4; i++) EXPECT_EQ(f.list->item_selected(f.at(i)), 0);
  // Every item hears it is unselected, in list order at the end.
  ASSERT_GE(heard.size(), 4u);
  // Other calls may come before the final round, so the last four are compared: with six calls,
  // entries 2 to 5.
  for (int i = 0; i < 4; i++) EXPECT_EQ(heard[heard.size() - 4 + i], std::make_tuple(f.at(i), 0, i));
  EXPECT_EQ(f.list->selection(), nullptr);
}

// Four pixels a letter: alpha and gamma give 20, beta 16.
int tall(void* item) { return static_cast<Item*>(item)->name.size() * 4; }
int fixed_width(void*) { return 77; }

// The size functions are installed in turn on the same list, so the checks show which one wins:
// the text function replaces the default width, and the width function overrides the text
// function.
TEST_F(WidgetTest, ListBrowserItemSizesFollowTheirFunctions) {
  BrowserFixture f;
  f.fill(3);
  EXPECT_EQ(f.list->item_height(f.at(0)), 20);
  EXPECT_EQ(f.list->full_height(), 60);
  EXPECT_EQ(f.list->item_width(f.at(0)), 200 - 5);  // no text function: widget width - 5
  f.list->textFn = item_name;
  // fl_width measures in the current font, so the list's own font must be set before the expected
  // width is computed.
  fl_font(f.list->textfont(), f.list->textsize());
  EXPECT_EQ(f.list->item_width(f.at(2)), (int)fl_width("gamma"));
  f.list->widthFn = fixed_width;
  EXPECT_EQ(f.list->item_width(f.at(2)), 77);
  EXPECT_EQ(f.list->full_width(), 77);
  f.list->heightFn = tall;
  EXPECT_EQ(f.list->item_height(f.at(1)), 16);
  EXPECT_EQ(f.list->full_height(), 20 + 16 + 20);
  EXPECT_EQ(f.list->incr_height(), 20);
}

std::vector<void*> double_clicked;
void record_double_click(void* item) { double_clicked.push_back(item); }

TEST_F(WidgetTest, ListBrowserClicksSelectAndADoubleClickReachesItsFunction) {
  BrowserFixture f;
  f.fill(4);
  f.list->textFn = item_name;
  f.list->doubleClickFn = record_double_click;
  daz_test::showAndWait(f.win.get());
  // Two pixels of frame, one row of 20 and half a row more put the click at y 32, the middle of
  // item 1.
  daz_test::click(f.list, 60, 2 + 20 * 1 + 10);
  EXPECT_EQ(f.list->item_selected(f.at(1)), 1);
  EXPECT_EQ(f.list->selection(), f.at(1));
  double_clicked.clear();
  daz_test::click(f.list, 60, 2 + 20 * 2 + 10, 1, 2);
  ASSERT_EQ(double_clicked.size(), 1u);
  EXPECT_EQ(double_clicked[0], f.list->selection());

  // The check box of a selected item holds a red square; others are empty.
  const auto px = daz_test::windowPixels(f.win.get());
  const daz_test::Rgb red = {255, 0, 0};
  // For item 1 the sampled area starts at x 15, y 37 in the window and is 10 by 10 pixels; 36 of
  // them must be red. What to expect is read from the flags, so the check holds whichever item the
  // double click left selected.
  for (int i = 0; i < 4; i++) {
    const int box_y = f.list->y() + 2 + 20 * i + 5;
    const int reds = daz_test::countRgb(px, 300, f.list->x() + 2 + 3, box_y, 10, 10, red);
    EXPECT_EQ(reds, f.list->item_selected(f.at(i)) ? 36 : 0) << "item " << i;
  }
}

}  // namespace
