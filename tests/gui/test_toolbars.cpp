// Tool bars, tab bars and menus built from their tables, and the icon cache:
// real widgets on a private X server, clicked through it.
// GoogleTest before the X11 headers (their macros clash with its names).
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Multi_Label.H>
#include <FL/filename.H>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/locale.h"
#include "gui/main_actions.h"
#include "gui/toolbars.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

namespace {

using daz_test::WidgetTest;

class ToolBarTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    daz_set_app_dir(bq_test::appTree().c_str());
    localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt"));
  }
  void TearDown() override {
    bqCleanIcones();
    localCleanStrings();
  }
};

void noop(Fl_Widget*, void*) {}

// The icon size every drawn icon has.
constexpr int kIcon = 20;

TEST_F(ToolBarTest, AnEmptyTableBuildsNothing) {
  Fl_Double_Window win(200, 100);
  bqToolBarItem empty[] = {{nullptr, nullptr, nullptr, 0, 0, false}};
  EXPECT_EQ(bqCreerToolBar(empty, 0, 0, 30, 30, 3, false), nullptr);
  EXPECT_EQ(win.children(), 0);
  win.end();
}

// A row: a one-character label ("A" is a locale key without text: the key
// itself, one character) takes the button width; an icon enlarges every
// button to its size; a spacer takes 1 pixel plus the spacing; a separator
// 4 pixels plus the spacing, also after the last entry.
TEST_F(ToolBarTest, HorizontalRowPlacesButtonsSpacersAndSeparators) {
  Fl_Double_Window win(400, 100);
  bqToolBarItem items[] = {{"A", "tip", noop, 0, 0, false},             // one character, no icon
                           {"", nullptr, nullptr, 0, 0, true},          // spacer + separator
                           {"", "tip", noop, 50, 'o', false},          // icon only (open)
                           {"@>", nullptr, noop, 0, 0, true},           // symbol label + separator
                           {nullptr, nullptr, nullptr, 0, 0, false}};
  // Buttons asked 16 x 12: the open icon (20 x 20) sets the size of all.
  Fl_Widget* last = bqCreerToolBar(items, 10, 5, 16, 12, 3, false);
  win.end();
  ASSERT_NE(last, nullptr);
  // Children: button, spacer, separator, button, button, separator.
  ASSERT_EQ(win.children(), 6);
  const int dx = (16 - kIcon) / 2, dy = (12 - kIcon) / 2;  // -2, -4
  struct {
    int x, y, w, h;
  } expected[] = {
      {10 + dx, 5 + dy, kIcon, kIcon},  // "A"
      {10 + dx + kIcon + 3, 5, 1, 1},   // spacer at the running position
      {10 + dx + kIcon + 3 + 1 + 3, 5, 4, kIcon},
      {10 + dx + kIcon + 3 + 1 + 3 + 4 + 3 + dx, 5 + dy, kIcon, kIcon},
  };
  for (int i = 0; i < 4; i++) {
    Fl_Widget* w = win.child(i);
    EXPECT_EQ(w->x(), expected[i].x) << i;
    EXPECT_EQ(w->y(), expected[i].y) << i;
    EXPECT_EQ(w->w(), expected[i].w) << i;
    EXPECT_EQ(w->h(), expected[i].h) << i;
  }
  // The symbol button follows the icon button at its own right + spacing.
  Fl_Widget* icon = win.child(3);
  Fl_Widget* symbol = win.child(4);
  EXPECT_EQ(symbol->x(), icon->x() + icon->w() + 3 + dx);
  EXPECT_EQ(symbol->w(), kIcon);
  EXPECT_EQ(last, symbol);
  Fl_Widget* sep = win.child(5);
  EXPECT_EQ(sep->x(), symbol->x() + symbol->w() + 3);
  EXPECT_EQ(sep->w(), 4);
  EXPECT_EQ(sep->h(), kIcon);
  EXPECT_EQ(sep->box(), FL_BORDER_FRAME);
  EXPECT_EQ(sep->color(), (Fl_Color)52);
  // The icon button: its code as user data and icon, Ctrl+o as shortcut, the
  // key named in its tooltip.
  EXPECT_EQ((long)icon->user_data(), 50);
  EXPECT_EQ(icon->image(), getIcone(50, 1));
  EXPECT_EQ(static_cast<dazButton*>(icon)->shortcut(), FL_COMMAND | 'o');
  ASSERT_NE(icon->tooltip(), nullptr);
  EXPECT_NE(strstr(icon->tooltip(), "Ctrl+O"), nullptr) << icon->tooltip();
  EXPECT_EQ(static_cast<dazButton*>(icon)->hover_image(), getIcone(50, 2));
  EXPECT_EQ(static_cast<dazButton*>(icon)->pushed_image(), getIcone(50, 3));
  EXPECT_EQ(icon->deimage(), getIcone(50, 4));
}

TEST_F(ToolBarTest, TextButtonsTakeTheirMeasuredWidthAndColumnsGoDown) {
  Fl_Double_Window win(400, 300);
  bqToolBarItem items[] = {{"lsk_tb_open_1", nullptr, noop, 0, 0, true},  // "Open", no icon for code 0
                           {"", nullptr, nullptr, 0, 0, false},
                           {"Zz", nullptr, noop, 0, 0, false},
                           {nullptr, nullptr, nullptr, 0, 0, false}};
  bqCreerToolBar(items, 7, 9, 23, 18, 5, true);
  win.end();
  ASSERT_EQ(win.children(), 4);
  fl_font(daz_label_font, daz_label_size);
  Fl_Widget* open = win.child(0);
  EXPECT_STREQ(open->label(), "Open");
  EXPECT_EQ(open->w(), (int)fl_width("Open") + 14);
  EXPECT_EQ(open->h(), 18);
  EXPECT_EQ(open->y(), 9);
  Fl_Widget* sep = win.child(1);
  EXPECT_EQ(sep->y(), 9 + 18 + 5);
  EXPECT_EQ(sep->w(), 23);
  EXPECT_EQ(sep->h(), 4);
  Fl_Widget* spacer = win.child(2);
  EXPECT_EQ(spacer->y(), 9 + 18 + 5 + 4 + 5);
  EXPECT_EQ(spacer->w(), 1);
  Fl_Widget* zz = win.child(3);
  EXPECT_EQ(zz->y(), spacer->y() + 1 + 5);
  EXPECT_EQ(zz->w(), (int)fl_width("Zz") + 14);
}

TEST_F(ToolBarTest, EveryIconOfTheListLoadsInEveryVariant) {
  int rows = 0;
  std::set<int> ids;
  for (bqIconRow* row = bq_icons_list; row->id; row++, rows++) {
    EXPECT_TRUE(ids.insert(row->id).second) << "id twice: " << row->id;
    for (short v = 1; v <= 4; v++) {
      Fl_Image* image = getIcone(row->id, v);
      ASSERT_NE(image, nullptr) << row->stem << v;
      EXPECT_EQ(image->w(), kIcon) << row->stem << v;
      EXPECT_EQ(image->h(), kIcon) << row->stem << v;
      EXPECT_EQ(getIcone(row->id, v), image) << "loaded once";
    }
  }
  EXPECT_EQ(rows, 53);
  EXPECT_EQ(getIcone(99, 1), nullptr);
  EXPECT_EQ(getIcone(50, 5), nullptr);
  EXPECT_EQ(getIcone(50, 0), nullptr);
  // The variants differ: the hover image is lighter, the inactive one grey.
  Fl_Image* normal = getIcone(50, 1);
  Fl_Image* inactive = getIcone(50, 4);
  ASSERT_EQ(normal->d(), 4);
  const unsigned char* a = (const unsigned char*)normal->data()[0];
  const unsigned char* b = (const unsigned char*)inactive->data()[0];
  int differing = 0, coloured = 0;
  for (int i = 0; i < kIcon * kIcon; i++) {
    differing += memcmp(a + 4 * i, b + 4 * i, 4) != 0;
    coloured += b[4 * i + 3] && (b[4 * i] != b[4 * i + 1] || b[4 * i + 1] != b[4 * i + 2]);
  }
  EXPECT_GT(differing, 50);
  EXPECT_EQ(coloured, 0);
}

// A GIF and a PNG of one variant: the GIF is read.
TEST_F(ToolBarTest, AGifIconWinsOverAPngOfTheSameVariant) {
  bq_test::TempDir dir;
  std::string icons = dir.file("Annexes/icones/");
  ASSERT_EQ(system(("mkdir -p " + icons).c_str()), 0);
  ASSERT_EQ(system(("convert -size 7x5 xc:red " + icons + "pick1.gif").c_str()), 0);
  ASSERT_EQ(system(("convert -size 9x3 xc:blue " + icons + "pick1.png").c_str()), 0);
  ASSERT_EQ(system(("convert -size 11x4 xc:blue " + icons + "pick2.png").c_str()), 0);
  daz_set_app_dir(dir.path().c_str());
  Fl_Image* gif = find_load_icone_file("pick", 1);
  Fl_Image* png = find_load_icone_file("pick", 2);
  Fl_Image* none = find_load_icone_file("pick", 3);
  daz_set_app_dir(bq_test::appTree().c_str());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->w(), 7);
  EXPECT_EQ(gif->h(), 5);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->w(), 11);
  EXPECT_EQ(none, nullptr);
  delete gif;
  delete png;
}

TEST_F(ToolBarTest, MenuValuesByData) {
  Fl_Menu_Item items[] = {{"one", 0, nullptr, (void*)7, 0, 0, 0, 0, 0},
                          {"two", 0, nullptr, (void*)9, 0, 0, 0, 0, 0},
                          {"three", 0, nullptr, (void*)7, 0, 0, 0, 0, 0},
                          {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
  Fl_Double_Window win(100, 100);
  Fl_Menu_Button menu(0, 0, 50, 20);
  win.end();
  menu.menu(items);
  // No selection yet: 0.
  menu.value((const Fl_Menu_Item*)nullptr);
  EXPECT_EQ(getMenuDataValue(&menu), 0);
  struct {
    long data;
    int found;
    const char* selected;
  } cases[] = {{9, 1, "two"}, {7, 1, "three"}, {8, 0, nullptr}};
  for (auto& c : cases) {
    EXPECT_EQ(setMenuValueByData(&menu, c.data), c.found) << c.data;
    if (c.selected) {
      ASSERT_NE(menu.mvalue(), nullptr);
      EXPECT_STREQ(menu.mvalue()->label(), c.selected);
      EXPECT_EQ(getMenuDataValue(&menu), c.data);
    } else {
      EXPECT_EQ(menu.mvalue(), nullptr);
      EXPECT_EQ(getMenuDataValue(&menu), 0);
    }
  }
  EXPECT_EQ(getMenuDataValue(nullptr), 0);
}

// Items get their locale text, after their icon when their code has one.
TEST_F(ToolBarTest, MenuItemsGetTheirTextsAndIcons) {
  Fl_Menu_Item items[] = {{"lsk_tb_open_1", 0, nullptr, (void*)50, 0, 0, 0, 0, 0},
                          {"lsk_tb_save_1", 0, nullptr, (void*)12345, 0, 0, 0, 0, 0},
                          {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}};
  setMenuItemsIcones(items);
  EXPECT_EQ(items[0].labeltype_, _FL_MULTI_LABEL);
  const Fl_Multi_Label* multi = reinterpret_cast<const Fl_Multi_Label*>(items[0].text);
  EXPECT_EQ((const void*)multi->labela, (const void*)getIcone(50, 1));
  EXPECT_STREQ(multi->labelb, " Open");
  EXPECT_STREQ(items[1].text, "Save");
  EXPECT_EQ(items[1].labelcolor_, (Fl_Color)daz_label_color);
  // Made once: a second call keeps the same composite label.
  setMenuItemsIcones(items);
  EXPECT_EQ(reinterpret_cast<const Fl_Multi_Label*>(items[0].text), multi);
  // The program's menus keep their labels for the whole run; this one ends here.
  delete[] multi->labelb;
  delete multi;
}

// Two tabs over two panels: clicking the second shows its panel only.
TEST_F(ToolBarTest, TabsShowTheirOwnPanel) {
  static bqTabInfo tabs[] = {{"First", 11, 0, nullptr}, {"Second", 22, FL_YELLOW, nullptr}, {nullptr, 0, 0, nullptr}};
  Fl_Double_Window win(300, 200);
  fl_font(FL_HELVETICA, 14);
  int total = (int)fl_width("First") + 20 + (int)fl_width("Second") + 20;
  bqCreerTabInfo(tabs, 0, 0, 300);
  Fl_Group* one = bqTabInfoNewTab(tabs, 11, 0, 22, 300, 178);
  one->end();
  Fl_Group* two = bqTabInfoNewTab(tabs, 22, 0, 22, 300, 178);
  two->end();
  EXPECT_EQ(bqTabInfoNewTab(tabs, 33, 0, 22, 300, 178), nullptr);
  win.end();
  Fl_Group* row = static_cast<Fl_Group*>(win.child(0));
  EXPECT_EQ(row->x(), (300 - total) / 2);
  EXPECT_EQ(row->w(), total);
  ASSERT_EQ(row->children(), 2);
  Fl_Widget* second = row->child(1);
  EXPECT_EQ(second->x(), row->x() + (int)fl_width("First") + 20 - 1);
  EXPECT_EQ(second->color(), FL_YELLOW);
  EXPECT_EQ(tabs[0].group, one);
  EXPECT_EQ(two->color(), FL_YELLOW);
  EXPECT_EQ(one->color(), win.color());
  two->hide();
  daz_test::showAndWait(&win);
  EXPECT_EQ(bqTabInfoCurrent(tabs), 11);
  daz_test::click(second, second->w() / 2, 11);
  EXPECT_TRUE(daz_test::waitUntil([&] { return two->visible() && !one->visible(); }));
  EXPECT_EQ(bqTabInfoCurrent(tabs), 22);
  win.hide();
}

// The file choosers' filters match names in any case.
TEST_F(ToolBarTest, OpenFiltersMatchUpperCaseExtensions) {
  const char* names[] = {"A.WRL", "b.Vrml", "C.BQW", "d.3DS", "E.OBJ", "f.URB", "G.TRF", "h.BQX"};
  std::string filter = open_files_types[0];
  for (const char* name : names) {
    bool matched = false;
    size_t start = 0;
    while (start < filter.size()) {
      size_t tab = filter.find('\t', start), end = filter.find('\n', start);
      std::string pattern = filter.substr(tab + 1, end - tab - 1);
      matched = matched || fl_filename_match(name, pattern.c_str());
      start = end + 1;
    }
    EXPECT_TRUE(matched) << name;
  }
  EXPECT_FALSE(fl_filename_match("x.txt", "*.{vrml,wrl}"));
}

}  // namespace
