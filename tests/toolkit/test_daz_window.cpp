// GoogleTest first: FLTK's X11 headers define macros that clash with its names.
#include <gtest/gtest.h>

#include "toolkit/daz_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Button.H>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_browser.h"
#include "toolkit/daz_clean.h"
#include "toolkit/daz_glview.h"
#include "toolkit/daz_media.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

namespace {

using daz_test::WidgetTest;

// A box that counts how often its geometry is applied, standing for a GL view
// whose surface must follow the window.
class CountingBox : public Fl_Box {
 public:
  CountingBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  void resize(int x, int y, int w, int h) override {
    // Counts the call itself, not a change of size or place, so geometry applied again with the
    // same numbers still shows up.
    resizes++;
    Fl_Box::resize(x, y, w, h);
  }
  int resizes = 0;
};

// A borderless window with the full decoration, not in the window table.
dazWindow* decoratedWindow(int x, int y, int w, int h, const char* options = "TCMmS") {
  // FLTK adds each new widget to the group that is current. With a group still open, this window
  // would become a subwindow of it, so the current group is cleared first.
  Fl_Group::current(nullptr);
  dazWindow* win = new dazWindow(x, y, w, h);
  win->border(0);
  // The body starts at y 25, just under the title box, which covers y 1 to 24.
  Fl_Box* body = new Fl_Box(0, 25, w, h - 25);
  // The window needs a resizable: a double click in the title is refused without one.
  win->resizable(body);
  daz_window_wm(win, true, options);
  // Closes the group so that widgets the caller makes next do not land in this window. The caller
  // owns the window, and deleting it deletes its children as well.
  win->end();
  return win;
}

// Pairs of window id and widget id in the order the callback got them. The tests share this list,
// so each clears it just before its click and then counts only its own calls.
std::vector<std::pair<int, int>> widget_calls;
void record_widget_call(int window_id, int widget_id) { widget_calls.push_back({window_id, widget_id}); }

// ---------------------------------------------------------------- construction

TEST_F(WidgetTest, WindowStartsWithItsConstructionValues) {
  dazWindow win(10, 20, 300, 200, "label");
  // An FLTK window is open for children from its constructor on, so it is closed at once.
  win.end();
  EXPECT_EQ(win.type(), FL_DOUBLE_WINDOW);
  EXPECT_EQ(win.color(), 52u);
  EXPECT_EQ(win.box(), FL_FLAT_BOX);
  // A window outside the window table has id -1; daz_add_window replaces it with the slot number.
  EXPECT_EQ(win.windowId, -1);
  EXPECT_STREQ(win.title(), "");
  EXPECT_EQ(win.events, 1);
  EXPECT_EQ(win.registryCount, 0);
  EXPECT_EQ(win.registryCapacity, 5);
  EXPECT_EQ(win.followMode, 3);
  EXPECT_EQ(win.minW, 100);
  EXPECT_EQ(win.minH, 100);
  EXPECT_EQ(win.maxW, 0);
  EXPECT_EQ(win.maxH, 0);
  // The height to go back to after shrinking starts as the construction height.
  EXPECT_EQ(win.shrinkHeight, 200);
  EXPECT_EQ(win.parentWindow, nullptr);
  EXPECT_EQ(win.resizeBox, nullptr);
}

TEST_F(WidgetTest, TitleIsCopiedAndCutTo299Characters) {
  dazWindow* win = decoratedWindow(50, 50, 300, 200, "T");
  // 400 characters pass the limit by 101, so the later length check sees a real cut.
  const std::string long_title(400, 'x');
  char caller[32] = "Scene one";
  win->title(caller);
  caller[0] = 'Z';  // the window keeps its own copy
  EXPECT_STREQ(win->title(), "Scene one");
  // The title lives in three places that must agree: the stored title, FLTK's window label and the
  // label of the title box.
  EXPECT_STREQ(win->label(), "Scene one");
  EXPECT_STREQ(win->getWidget(DAZ_ID_TITLE)->label(), "Scene one");
  win->title(long_title.c_str());
  EXPECT_EQ(std::strlen(win->title()), 299u);
  // A null title is accepted and leaves an empty string, so title() can still be read as text.
  win->title(nullptr);
  EXPECT_STREQ(win->title(), "");
  delete win;
}

// ---------------------------------------------------------------- registry

TEST_F(WidgetTest, RegistryGrowsFindsFirstEntryAndSetsTheToolsCallback) {
  dazWindow win(300, 200);
  std::vector<Fl_Box*> boxes;
  // The window is still open here, so the boxes become its children and go away with it. With 32
  // of them, the registry must grow past its starting capacity of 5.
  for (int i = 0; i < 32; i++) boxes.push_back(new Fl_Box(0, 0, 10, 10));
  dazColorButton* colour = new dazColorButton(0, 0, 10, 10);
  win.end();
  // A null widget is refused and uses no entry: the first box below still gets index 0.
  EXPECT_EQ(win.registerWidget(nullptr, 1, 119), -1);
  // The answer is the entry's index, not the id: the box with id 100 answers 0 and the one with id
  // 131 answers 31.
  for (int i = 0; i < 32; i++) EXPECT_EQ(win.registerWidget(boxes[i], 100 + i, 119), i);
  EXPECT_GE(win.registryCapacity, 32);
  for (int i = 0; i < 32; i++) EXPECT_EQ(win.getWidget(100 + i), boxes[i]);
  EXPECT_EQ(win.getWidgetInfo(7), nullptr);
  // A repeated id is simply added again; the first entry answers.
  Fl_Box* again = new Fl_Box(0, 0, 10, 10);
  // Made after end(), this box has no parent yet. Adding it by hand gives it to the window, which
  // then deletes it.
  win.add(again);
  // Indices 0 to 31 are in use, so the repeated id 100 gets entry 32, and the lookup on the next
  // line still finds entry 0.
  EXPECT_EQ(win.registerWidget(again, 100, 101), 32);
  EXPECT_EQ(win.getWidget(100), boxes[0]);
  EXPECT_EQ(boxes[3]->callback(), tools_callback);
  // The widget's id travels as its user data, so the shared callback can tell which widget called:
  // 100 + 3 is 103.
  EXPECT_EQ((intptr_t)boxes[3]->user_data(), 103);
  // A colour button keeps its own callback, the colour chooser.
  EXPECT_EQ(win.registerWidget(colour, 5, DAZ_KIND_COLOR_BUTTON), 33);
  EXPECT_EQ(colour->callback(), daz_color_button_cb);
}

TEST_F(WidgetTest, RegisteredWidgetPushesReachTheWidgetsCallback) {
  Fl_Group::current(nullptr);
  dazWindow* win = new dazWindow(200, 150, 300, 200);
  dazButton* button = new dazButton(20, 20, 100, 30, "push");
  win->end();
  win->registerWidget(button, 12, DAZ_KIND_PUSH_BUTTON);
  // The id is set by hand so that the callback has a window number to report; the window has no
  // slot in the table.
  win->windowId = 4;
  win->widgetsCallback = record_widget_call;
  daz_test::showAndWait(win);
  widget_calls.clear();
  // The position counts from the button's own corner: 50, 15 is the middle of a 100 by 30 button.
  daz_test::click(button, 50, 15);
  ASSERT_EQ(widget_calls.size(), 1u);
  EXPECT_EQ(widget_calls[0], std::make_pair(4, 12));
  // Back to the id of an unregistered window before deletion, because this window never held slot
  // 4.
  win->windowId = -1;
  delete win;
}

// ---------------------------------------------------------------- window table

TEST_F(WidgetTest, WindowTableHolds150WindowsAndRefusesThe151st) {
  std::vector<dazWindow*> windows;
  for (int i = 0; i < 151; i++) {
    // Without this reset a window could be made inside another; each one here has to be a
    // top-level window.
    Fl_Group::current(nullptr);
    windows.push_back(new dazWindow(100, 100));
    windows.back()->end();
  }
  for (int i = 0; i < 150; i++) {
    EXPECT_EQ(daz_add_window(windows[i]), i);
    EXPECT_EQ(windows[i]->windowId, i);
  }
  // Slots 0 to 149 are full. The refused window keeps id -1 and still belongs to the test, which
  // registers it further down.
  EXPECT_EQ(daz_add_window(windows[150]), -1);
  EXPECT_EQ(windows[150]->windowId, -1);
  EXPECT_EQ(daz_add_window(nullptr), -1);
  EXPECT_EQ(daz_window_handle(149), windows[149]);

  // Deleting frees the slot, which the next registration takes.
  EXPECT_EQ(daz_window_delete(17), 1);
  EXPECT_EQ(daz_window_handle(17), nullptr);
  // The lowest free slot is the only one here, so the spare window becomes number 17. The pointer
  // in windows[17] is dead from now on and must not be used.
  EXPECT_EQ(daz_add_window(windows[150]), 17);
  EXPECT_EQ(windows[150]->windowId, 17);

  // A window deleted by its owner leaves its slot free too.
  delete windows[30];
  EXPECT_EQ(daz_window_handle(30), nullptr);
  // Each window still alive has a slot by now, the spare one included, so this call frees them all
  // and the vector needs no deletes of its own.
  daz_windows_delete_all();
  for (int i = 0; i < 150; i++) EXPECT_EQ(daz_window_handle(i), nullptr);
}

TEST_F(WidgetTest, BadWindowIdsDoNothingAndAnswerTheirFailureValue) {
  // -1 and 150 are the numbers just outside the valid range 0 to 149.
  for (int id : {-1, 150, 3}) {  // 3: an empty slot
    EXPECT_EQ(daz_window_handle(id), nullptr) << id;
    EXPECT_EQ(daz_window_delete(id), 0) << id;
    EXPECT_EQ(daz_window_state(id), 0) << id;
    EXPECT_EQ(daz_window_set_state(id, DAZ_STATE_SHOW), 0) << id;
    EXPECT_EQ(daz_window_get_user_data(id), nullptr) << id;
    EXPECT_EQ(daz_window_resize(id, 1, 1, 200, 200), 0) << id;
    EXPECT_EQ(daz_window_xid(id), 0u) << id;
    // Calls that answer a slot or an index fail with -1, since 0 is a real slot. Plain actions
    // fail with 0 and lookups of pointers with null.
    EXPECT_EQ(daz_window_attach_window(id, 0, 3), -1) << id;
    EXPECT_EQ(daz_widget_type(id, 1), -1) << id;
    EXPECT_EQ(daz_widget_value_type(id, 1), -1) << id;
    EXPECT_EQ(daz_widget_state(id, 1), -1) << id;
    // A bad id reads as 0 here, which a widget can also hold, so the answer alone does not tell
    // the two apart.
    EXPECT_EQ(daz_widget_valuei(id, 1), 0) << id;
    EXPECT_EQ(daz_widget_valuef(id, 1), 0.0f) << id;
    EXPECT_EQ(daz_widget_valuecv(id, 1), nullptr) << id;
    EXPECT_EQ(daz_widget_index(id, 1), -1) << id;
    // Widget id -1 means the window itself, so this fails because of the window id and not because
    // of the widget.
    EXPECT_EQ(daz_widget_x(id, -1), 0) << id;
    EXPECT_EQ(daz_widget_browser_add(id, 1, &id), -1) << id;
    EXPECT_EQ(daz_widget_video_snapshot(id, 1, "x.png"), -1) << id;
  }
  EXPECT_EQ(daz_window_id_by_title(nullptr), -1);
  EXPECT_EQ(daz_window_id_by_title("none"), -1);
}

TEST_F(WidgetTest, StartWindowMakesTheMainWindowThenCentresOthersOnIt) {
  // Cleared first, so that finding COPY below proves that starting the window set it.
  unsetenv("GL_SWAP_TYPE");
  dazWindow* main_window = daz_start_window("Main", 100, 80, 600, 400);
  // No parent is named: the box joins the main window because daz_start_window leaves it open.
  new Fl_Box(0, 0, 600, 400);
  // The first window started becomes the main one; the second, below, only gets the next slot.
  EXPECT_EQ(mzglWindow, main_window);
  EXPECT_STREQ(std::getenv("GL_SWAP_TYPE"), "COPY");
  EXPECT_EQ(main_window->windowId, 0);
  EXPECT_EQ(Fl_Group::current(), main_window);  // open for children
  EXPECT_EQ(daz_finish_window(main_window), 1);
  EXPECT_TRUE(main_window->shown());

  dazWindow* child = daz_start_window("Tools", 0, 0, 200, 100);
  EXPECT_EQ(child->parent(), nullptr);
  // The child was asked for at 0, 0 but is centred on the main window: (600 - 200) / 2 + 100 is
  // 300, and for y (400 - 100) / 2 + 80 is 230.
  EXPECT_EQ(child->x(), (600 - 200) / 2 + 100);
  EXPECT_EQ(child->y(), (400 - 100) / 2 + 80);
  EXPECT_EQ(child->windowId, 1);
  EXPECT_EQ(daz_finish_window(child), 1);
  EXPECT_EQ(daz_finish_window(nullptr), 0);
  EXPECT_EQ(daz_window_id_by_title("Tools"), 1);
  EXPECT_EQ(daz_window_state(1), DAZ_STATE_VISIBLE);
  // The states that are set and those that are read differ: HIDE is the request and HIDDEN the
  // answer.
  daz_window_set_state(1, DAZ_STATE_HIDE);
  EXPECT_EQ(daz_window_state(1), DAZ_STATE_HIDDEN);
  // The main window is never deleted through the table.
  EXPECT_EQ(daz_window_delete(0), 0);
  EXPECT_EQ(daz_window_handle(0), main_window);
  // Unlike daz_window_delete, this also takes the main window and clears mzglWindow, so the next
  // test can start a new one.
  daz_windows_delete_all();
  EXPECT_EQ(mzglWindow, nullptr);
}

TEST_F(WidgetTest, WindowStatesAndUserDataByWindowId) {
  dazWindow* win = daz_start_window("W", 150, 120, 300, 200);
  daz_finish_window(win);
  daz_test::sync();
  int data = 5;
  EXPECT_EQ(daz_window_set_user_data(0, &data), 1);
  // The same address comes back, so the window holds a pointer and not a copy; the data must live
  // as long as it is read through the window.
  EXPECT_EQ(daz_window_get_user_data(0), &data);
  daz_window_set_state(0, DAZ_STATE_INACTIVE);
  EXPECT_FALSE(win->active());
  // Making a window inactive also switches its events off, which is why the push on the next line
  // is refused with 0.
  EXPECT_EQ(win->events, 0);
  EXPECT_EQ(win->handle(FL_PUSH), 0);
  daz_window_set_state(0, DAZ_STATE_ACTIVE);
  EXPECT_TRUE(win->active());
  EXPECT_EQ(win->events, 1);
  // This is not the full screen of the maximize button, which takes the whole of Fl::h(): here the
  // window starts at y 40 and is 20 pixels lower than the screen.
  daz_window_set_state(0, DAZ_STATE_FILL_SCREEN);
  EXPECT_EQ(win->x(), 0);
  EXPECT_EQ(win->y(), 40);
  EXPECT_EQ(win->w(), Fl::w());
  EXPECT_EQ(win->h(), Fl::h() - 20);
  EXPECT_NE(daz_window_xid(0), 0u);
  EXPECT_EQ(daz_window_resize(0, -1, -1, 0, 300), 1);  // keep position and width
  EXPECT_EQ(win->x(), 0);
  EXPECT_EQ(win->w(), Fl::w());
  EXPECT_EQ(win->h(), 300);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, RegionIsKeptOnlyWithThreePointsOrMore) {
  dazWindow* win = daz_start_window("region", 100, 100, 300, 200);
  daz_finish_window(win);
  // Three points as x, y pairs. The count given to daz_window_set_region is in points, so 3 stands
  // for 6 ints.
  const int triangle[6] = {0, 0, 300, 0, 150, 200};
  EXPECT_EQ(daz_window_set_region(0, triangle, 3), 1);
  ASSERT_EQ(win->regionCount, 3);
  EXPECT_EQ(std::vector<int>(win->region, win->region + 6), std::vector<int>(triangle, triangle + 6));
  EXPECT_NE(win->region, triangle);  // a copy
  // Two points enclose no area. The call does not keep the old region but drops it, leaving count
  // 0 and a null pointer.
  daz_window_set_region(0, triangle, 2);
  EXPECT_EQ(win->regionCount, 0);
  EXPECT_EQ(win->region, nullptr);
  daz_window_set_region(0, triangle, 3);
  // A null list clears the region whatever count comes with it. The region is set again just
  // before, so that there is something to clear.
  daz_window_set_region(0, nullptr, 5);
  EXPECT_EQ(win->regionCount, 0);
  EXPECT_EQ(daz_dnd_text_start(nullptr, 3), 0);
  daz_windows_delete_all();
}

// Global because the function a view calls on resize gets only the geometry, with nothing to tell
// which view or test it belongs to.
int view_resizes = 0;
void count_view_resize(int, int, int, int) { view_resizes++; }

// Finishing the main window shows its GL views, makes the first one its
// resizable and current, and sets GL up for the toolkit's drawing.
TEST_F(WidgetTest, FinishingTheMainWindowStartsItsGlViews) {
  dazWindow* win = daz_start_window("gl", 60, 60, 400, 300);
  // Neither call names a window: the views go into the one that daz_start_window left open.
  dazGlView* first = daz_add_glview(10, 30, 200, 150);
  dazGlView* second = daz_add_glview(220, 30, 150, 150);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Finishing comes after the views are added, because this is the step that shows them and picks
  // the first as resizable and current.
  EXPECT_EQ(daz_finish_window(win), 1);
  daz_test::sync();
  EXPECT_EQ(win->resizable(), first);
  EXPECT_TRUE(first->shown());
  EXPECT_TRUE(second->shown());
  EXPECT_EQ(gl_view, first);
  EXPECT_EQ(daz_window_glid(0), 0);

  // A pure move of the window re-applies the views' geometry; a resize does not.
  win->registerWidget(first, 1, DAZ_KIND_GL_VIEW);
  // Set only now, so that the layout done while the window was being shown is not counted. The
  // second view is not registered and has no function, so one move must give exactly one call.
  first->resizeFn = count_view_resize;
  view_resizes = 0;
  // Width and height 0 mean keep, so only the position changes and the call is a pure move.
  daz_window_resize(0, 90, 80, 0, 0);
  EXPECT_EQ(view_resizes, 1);
  EXPECT_EQ(first->w(), 200);
  daz_windows_delete_all();
  daz_glview_clean();
}

// ---------------------------------------------------------------- moving and resizing

TEST_F(WidgetTest, DraggingTheTitleMovesABorderlessWindow) {
  dazWindow* win = decoratedWindow(200, 150, 300, 200);
  daz_test::showAndWait(win);
  // Read after showing, so that the test follows the place the window really got.
  const int x0 = win->x(), y0 = win->y();
  // The push is at y 12, inside the title and left of its buttons. From there to the last point is
  // 160 - 100 = 60 across and 42 - 12 = 30 down, which is the move expected below.
  daz_test::dragThrough({{x0 + 100, y0 + 12}, {x0 + 120, y0 + 20}, {x0 + 160, y0 + 42}});
  // The pointer events pass through the X server and arrive later, so the result is waited for and
  // not read at once.
  EXPECT_TRUE(daz_test::waitUntil([&] { return win->x() == x0 + 60 && win->y() == y0 + 30; }));
  EXPECT_EQ(win->w(), 300);
  EXPECT_EQ(win->h(), 200);
  delete win;
}

TEST_F(WidgetTest, ResizeBoxResizesWithinTheOwnLimits) {
  // Even with no options named the decoration includes the resize box, the only part this test
  // needs.
  dazWindow* win = decoratedWindow(200, 150, 300, 200, nullptr);
  ASSERT_NE(win->resizeBox, nullptr);
  EXPECT_EQ(win->resizeBox->x(), 300 - 16);
  EXPECT_EQ(win->resizeBox->y(), 200 - 16);
  daz_test::showAndWait(win);
  // The point 295, 195 lies inside the resize box, which starts at 284, 184.
  const int corner_x = 300 - 5, corner_y = 200 - 5;
  struct Case {
    int dx, dy;
    // Limits given to size_range for this case; 0 means no maximum in that direction.
    int maxw, maxh;
    int w, h;
  };
  // Each drag is added to 300 by 200 and then limited. In the second case 300 - 400 is -100, so
  // the minimum of 100 holds; in the third 300 + 600 is 900, cut to 420, and 200 + 500 is 700, cut
  // to 380.
  const Case cases[] = {
      {50, 30, 0, 0, 350, 230},      // grows; no maximum
      {-400, -400, 0, 0, 100, 100},  // never below the minimum 100 by 100
      {600, 500, 420, 380, 420, 380},  // never above a non-zero maximum
      {900, 700, 0, 0, 1200, 900},   // a maximum of 0 leaves it unbounded
  };
  for (const Case& c : cases) {
    // Each case starts again from 300 by 200, since the one before left its own size behind.
    win->resize(win->x(), win->y(), 300, 200);
    win->size_range(100, 100, c.maxw, c.maxh);
    ASSERT_EQ(daz_test::sendEvent(win, FL_PUSH, corner_x, corner_y), 1);
    // Half the way first. The final size must come from the whole distance since the push: adding
    // up both steps would give 300 + 25 + 50 = 375 in the first case, not 350.
    daz_test::sendEvent(win, FL_DRAG, corner_x + c.dx / 2, corner_y + c.dy / 2);
    daz_test::sendEvent(win, FL_DRAG, corner_x + c.dx, corner_y + c.dy);
    EXPECT_EQ(daz_test::sendEvent(win, FL_RELEASE, corner_x + c.dx, corner_y + c.dy), 1);
    EXPECT_EQ(win->w(), c.w) << c.dx;
    EXPECT_EQ(win->h(), c.h) << c.dy;
  }
  // The real pointer: a drag from the resize box by the X server.
  win->resize(win->x(), win->y(), 300, 200);
  win->size_range(100, 100, 0, 0);
  daz_test::sync();
  const int rx = win->x() + corner_x, ry = win->y() + corner_y;
  daz_test::dragThrough({{rx, ry}, {rx - 100, ry - 20}, {rx - 150, ry - 150}});
  // The last point asks for 300 - 150 = 150 by 200 - 150 = 50; the height stops at the minimum of
  // 100.
  EXPECT_TRUE(daz_test::waitUntil([&] { return win->w() == 150 && win->h() == 100; }))
      << win->w() << " x " << win->h();
  delete win;
}

TEST_F(WidgetTest, PushesOnTheTitleAndTheirRules) {
  // (has a title box, has a resizable, border, double click) -> answer, full screen after
  struct Case {
    const char* options;
    bool resizable;
    bool border;
    // Counted as FLTK does: 0 for a single click, 1 for a double click.
    int clicks;
    int y;
    int answer;
    bool full_screen;
  };
  const Case cases[] = {
      {"T", true, false, 0, 10, 1, false},    // a plain push starts a move
      {"T", true, false, 1, 10, 1, true},     // double click in the title: full screen
      {"T", false, false, 1, 10, 0, false},   // no resizable: refused
      {"C", true, false, 1, 10, 0, false},    // no title box: refused
      {"T", true, false, 1, 30, 1, false},    // below the title zone: a move
      {"T", true, true, 0, 10, 0, false},     // a window with a border: base answer
  };
  for (const Case& c : cases) {
    Fl_Group::current(nullptr);
    dazWindow* win = new dazWindow(200, 150, 300, 200);
    win->border(c.border ? 1 : 0);
    // The body has no height and sits at the bottom edge, so it covers none of the pushed points
    // and serves only as the resizable.
    Fl_Box* body = new Fl_Box(0, 200, 300, 0);
    if (c.resizable) win->resizable(body);
    // Called after the border and the resizable are set, so the window is in the state of the case
    // when it is decorated.
    daz_window_wm(win, false, c.options);
    win->end();
    daz_test::showAndWait(win);
    EXPECT_EQ(daz_test::sendEvent(win, FL_PUSH, 150, c.y, 1, c.clicks), c.answer) << c.options << c.clicks;
    // Ends a move the push may have started before the state is checked.
    daz_test::sendEvent(win, FL_RELEASE, 150, c.y);
    EXPECT_EQ(win->fullScreen != 0, c.full_screen) << c.options << c.clicks;
    delete win;
  }
}

TEST_F(WidgetTest, AttachedWindowDoesNotMoveItselfAndEventsOffRefusesAll) {
  dazWindow* parent = decoratedWindow(100, 100, 400, 300);
  dazWindow* child = decoratedWindow(150, 150, 200, 150);
  // The answer is the slot in the parent's list of attached windows, so 0 is success here and not
  // a failure.
  EXPECT_EQ(parent->attachWindow(child, 3), 0);
  EXPECT_FALSE(child->resizeBox->visible());
  daz_test::showAndWait(parent);
  daz_test::showAndWait(child);
  // The same kind of push starts a move in a free window. An attached one refuses it, since its
  // place comes from its parent.
  EXPECT_EQ(daz_test::sendEvent(child, FL_PUSH, 100, 10), 0);
  // With events at 0 the window refuses each event tried below, even the drops it accepts
  // otherwise.
  child->events = 0;
  for (int event : {FL_PUSH, FL_ENTER, FL_DND_ENTER, FL_PASTE}) EXPECT_EQ(child->handle(event), 0) << event;
  child->events = 1;
  // FLTK sends a drop's text as FL_PASTE only to a window that answered 1 to the drag events, so
  // the whole series has to be accepted.
  for (int event : {FL_DND_ENTER, FL_DND_DRAG, FL_DND_LEAVE, FL_DND_RELEASE, FL_PASTE}) {
    EXPECT_EQ(child->handle(event), 1) << event;  // every daz window accepts drops
  }
  parent->detachWindow(child);
  EXPECT_TRUE(child->resizeBox->visible());
  // Detaching leaves mode 0, not the 3 a window is constructed with.
  EXPECT_EQ(child->followMode, 0);
  EXPECT_EQ(child->parentWindow, nullptr);
  delete child;
  delete parent;
}

TEST_F(WidgetTest, AttachedWindowsFollowTheirParentByMode) {
  Fl_Group::current(nullptr);
  // The parent is on the stack and the children are on the heap, so the children can be deleted
  // while the parent still lives.
  dazWindow parent(100, 100, 400, 300);
  parent.end();
  struct Case {
    int mode;
    int x, y;  // expected after the parent moves by (10, 20) and grows by (40, 60)
  };
  // Each child starts at 300, 200. The parent's origin moves by 10, 20 and its right and bottom
  // edges by 10 + 40 = 50 and 20 + 60 = 80. So mode 3 gives 310, 220 and mode 12 gives 350, 280,
  // while mode 4 takes 50 across but only 20 down. Mode 16 gives 110 + 195 = 305 and 120 + 160 =
  // 280.
  const Case cases[] = {
      {3, 310, 220},                         // moves with the parent only
      {12, 350, 280},                        // follows the right and bottom edges
      {4, 350, 220},                         // the right edge only
      {16, 110 + (440 - 50) / 2, 120 + (360 - 40) / 2},  // stays centred
  };
  std::vector<dazWindow*> children;
  for (const Case& c : cases) {
    Fl_Group::current(nullptr);
    dazWindow* child = new dazWindow(300, 200, 50, 40);
    child->end();
    children.push_back(child);
    parent.attachWindow(child, c.mode);
  }
  EXPECT_EQ(parent.attachWindow(children[0], 12), 0);  // already attached: new mode only
  EXPECT_EQ(children[0]->followMode, 12);
  // Back to mode 3, which the first case expects when the parent moves.
  children[0]->followMode = 3;
  parent.resize(110, 120, 440, 360);
  for (size_t i = 0; i < children.size(); i++) {
    EXPECT_EQ(children[i]->x(), cases[i].x) << "mode " << cases[i].mode;
    EXPECT_EQ(children[i]->y(), cases[i].y) << "mode " << cases[i].mode;
    EXPECT_EQ(children[i]->w(), 50);
    EXPECT_EQ(children[i]->h(), 40);
  }
  // A detached slot is reused by the next attachment.
  parent.detachWindow(children[1]);
  // Slot 1 was freed by the detach, so the child gets 1 again and not a new slot at the end.
  EXPECT_EQ(parent.attachWindow(children[1], 3), 1);
  // The children go first, while the parent exists: each one clears its slot in the parent as it
  // is deleted.
  for (dazWindow* child : children) delete child;
  EXPECT_EQ(parent.attached[0], nullptr);  // children detach themselves
}

TEST_F(WidgetTest, AttachByIdRefusesAChildThatAlreadyHasAParent) {
  dazWindow* a = daz_start_window("a", 10, 10, 200, 200);
  daz_finish_window(a);
  dazWindow* b = daz_start_window("b", 300, 10, 200, 200);
  // The second and third windows are never finished. Attaching by id needs only their slots in the
  // table, not that they are shown.
  dazWindow* c = daz_start_window("c", 600, 10, 200, 200);
  EXPECT_EQ(daz_window_attach_window(0, 1, 3), 0);
  // Window 1 already belongs to window 0, so window 2 cannot take it over; it has to be detached
  // first.
  EXPECT_EQ(daz_window_attach_window(2, 1, 3), -1);
  // The answer 1 is the next slot in the parent's list. The refused call above used up none,
  // because it concerned another parent.
  EXPECT_EQ(daz_window_attach_window(0, 2, 16), 1);
  EXPECT_EQ(daz_window_detach_window(0, 1), 1);
  EXPECT_EQ(b->parentWindow, nullptr);
  EXPECT_EQ(c->parentWindow, a);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, PureMoveReappliesGlViewGeometryAndAResizeDoesNot) {
  Fl_Group::current(nullptr);
  dazWindow win(100, 100, 300, 200);
  // Not a real GL view. The kind it is registered with below is what makes the window treat it as
  // one, so plain boxes are enough for this test.
  CountingBox* view = new CountingBox(10, 10, 100, 100);
  CountingBox* other = new CountingBox(150, 10, 100, 100);
  win.end();
  win.registerWidget(view, 1, DAZ_KIND_GL_VIEW);
  win.registerWidget(other, 2, DAZ_KIND_BOX);
  // Cleared after the set-up, so that only the calls caused by win.resize are counted.
  view->resizes = other->resizes = 0;
  win.resize(130, 140, 300, 200);  // a pure move
  EXPECT_EQ(view->resizes, 1);
  EXPECT_EQ(other->resizes, 0);
  // The geometry is applied again unchanged: a child's position counts from the window's corner,
  // which moved along with it.
  EXPECT_EQ(view->x(), 10);
  EXPECT_EQ(view->w(), 100);
  view->resizes = 0;
  // This window has no resizable, so FLTK's layout leaves its children alone and the count stays
  // 0.
  win.resize(130, 140, 320, 220);  // a resize: FLTK's layout only
  EXPECT_EQ(view->resizes, 0);
}

// ---------------------------------------------------------------- decoration

TEST_F(WidgetTest, DecorationPlacesItsWidgetsAndLoadsItsImages) {
  dazWindow* win = decoratedWindow(100, 100, 400, 300);
  // The buttons are placed from the right edge, 20 pixels apart: 400 - 25 is 375, then 355, 335
  // and 315. Maximize and maximized share one place, as do shrink and shrinked, and only one of
  // each pair is visible at a time.
  const struct {
    int id, kind, x, y, w, h;
    bool visible;
  } cases[] = {
      {DAZ_ID_TITLE, 119, 1, 1, 398, 24, true},
      {DAZ_ID_CLOSE, 101, 375, 5, 15, 15, true},
      {DAZ_ID_MAXIMIZE, 101, 355, 5, 15, 15, true},
      {DAZ_ID_MAXIMIZED, 101, 355, 5, 15, 15, false},
      {DAZ_ID_MINIMIZE, 101, 335, 5, 15, 15, true},
      {DAZ_ID_SHRINK, 101, 315, 5, 15, 15, true},
      {DAZ_ID_SHRINKED, 101, 315, 5, 15, 15, false},
  };
  for (const auto& c : cases) {
    dazWidgetInfo* info = win->getWidgetInfo(c.id);
    ASSERT_NE(info, nullptr) << c.id;
    EXPECT_EQ(info->kind, c.kind) << c.id;
    EXPECT_EQ(info->widget->x(), c.x) << c.id;
    EXPECT_EQ(info->widget->y(), c.y) << c.id;
    EXPECT_EQ(info->widget->w(), c.w) << c.id;
    EXPECT_EQ(info->widget->h(), c.h) << c.id;
    EXPECT_EQ(info->widget->visible() != 0, c.visible) << c.id;
    if (c.kind == 101) {
      dazButton* b = dynamic_cast<dazButton*>(info->widget);
      ASSERT_NE(b, nullptr);
      // Each button needs three images, for its normal, hover and pushed looks; a file that did
      // not load would leave a null here.
      EXPECT_NE(b->normalImage, nullptr) << c.id;
      EXPECT_NE(b->onImage, nullptr) << c.id;
      EXPECT_NE(b->pushImage, nullptr) << c.id;
      EXPECT_EQ(b->normalImage->w(), 15);
    }
  }
  delete win;
}

TEST_F(WidgetTest, CloseButtonReachesTheWidgetsCallbackAndTheWindowStays) {
  // Started through the table, unlike the other decorated windows, so that the callback can be set
  // by window id and reports id 0.
  dazWindow* win = daz_start_window("closing", 200, 200, 300, 200);
  win->border(0);
  daz_window_wm(win, true, "TC");
  daz_finish_window(win);
  daz_widgets_callback_fn(0, record_widget_call);
  daz_test::showAndWait(win);
  widget_calls.clear();
  daz_test::click(win->getWidget(DAZ_ID_CLOSE), 7, 7);
  ASSERT_EQ(widget_calls.size(), 1u);
  // The cast makes this a pair of ints like the recorded one; with the bare constant, make_pair
  // would give a pair of another type.
  EXPECT_EQ(widget_calls[0], std::make_pair(0, (int)DAZ_ID_CLOSE));
  // The button only reports the click. Closing the window is left to the callback, and this one
  // just records.
  EXPECT_TRUE(win->shown());
  EXPECT_EQ(daz_window_state(0), DAZ_STATE_VISIBLE);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, ShrinkAndFullScreenToggleTheirButtons) {
  dazWindow* win = decoratedWindow(100, 100, 400, 300);
  daz_test::showAndWait(win);
  Fl_Widget* shrink = win->getWidget(DAZ_ID_SHRINK);
  Fl_Widget* shrinked = win->getWidget(DAZ_ID_SHRINKED);
  daz_test::click(shrink, 7, 7);
  // Shrunk, the window is 25 pixels high, just enough for the title. The old height goes into
  // shrinkHeight, from which the second click restores it.
  EXPECT_EQ(win->h(), 25);
  EXPECT_EQ(win->shrinkHeight, 300);
  EXPECT_FALSE(shrink->visible());
  EXPECT_TRUE(shrinked->visible());
  // The clicked button is hidden and its partner takes its place, so the way back is a click on
  // the other widget at the same spot.
  daz_test::click(shrinked, 7, 7);
  EXPECT_EQ(win->h(), 300);
  EXPECT_TRUE(shrink->visible());
  EXPECT_FALSE(shrinked->visible());

  Fl_Widget* maximize = win->getWidget(DAZ_ID_MAXIMIZE);
  Fl_Widget* maximized = win->getWidget(DAZ_ID_MAXIMIZED);
  daz_test::click(maximize, 7, 7);
  // The window manager changes the size in its own time, so the test waits for it before looking
  // at the buttons.
  EXPECT_TRUE(daz_test::waitUntil([&] { return win->w() == Fl::w() && win->h() == Fl::h(); }));
  EXPECT_EQ(win->fullScreen, 1);
  EXPECT_FALSE(maximize->visible());
  EXPECT_TRUE(maximized->visible());
  EXPECT_FALSE(win->resizeBox->visible());
  // The button keeps no pushed or hover look once hidden.
  EXPECT_EQ(dynamic_cast<dazButton*>(maximize)->Fl_Button::image(),
            dynamic_cast<dazButton*>(maximize)->normalImage);
  // In full screen a push never starts a move.
  EXPECT_EQ(daz_test::sendEvent(win, FL_PUSH, 200, 60), 1);
  // The push before this was taken, with answer 1, but started nothing: dragging 60 pixels to the
  // right leaves x at 0.
  daz_test::sendEvent(win, FL_DRAG, 260, 90);
  daz_test::sendEvent(win, FL_RELEASE, 260, 90);
  EXPECT_EQ(win->x(), 0);
  // Leaving full screen has to bring back both the size and the position from before, 400 by 300
  // at 100, 100.
  daz_test::click(maximized, 7, 7);
  EXPECT_TRUE(daz_test::waitUntil([&] { return win->w() == 400 && win->h() == 300; }));
  EXPECT_EQ(win->x(), 100);
  EXPECT_EQ(win->y(), 100);
  EXPECT_EQ(win->fullScreen, 0);
  EXPECT_TRUE(maximize->visible());
  EXPECT_TRUE(win->resizeBox->visible());
  delete win;
}

// ---------------------------------------------------------------- widgets by id

TEST_F(WidgetTest, WidgetValuesByKind) {
  dazWindow* win = daz_start_window("values", 100, 100, 600, 400);
  dazFloatField* float_field = new dazFloatField(60, 10, 80, 22);
  dazIntField* int_field = new dazIntField(60, 40, 80, 22);
  dazColorButton* colour = new dazColorButton(60, 70, 30, 22);
  dazChoice* choice = new dazChoice(60, 100, 100, 22);
  choice->add("alpha");
  choice->add("beta");
  dazMenuButton* menu = new dazMenuButton(200, 100, 100, 22, "m");
  dazYesNoGroup* yes_no = new dazYesNoGroup(200, 10, 100, 20);
  dazUpDownGroup* up_down = new dazUpDownGroup(200, 40, 100, 20);
  dazSlider* slider = new dazSlider(350, 10, 200, 22);
  dazCounter* counter = new dazCounter(350, 40, 150, 22);
  dazDoubleSlider* double_slider = new dazDoubleSlider(350, 70, 200, 40);
  Fl_Input* input = new Fl_Input(60, 140, 120, 22);
  Fl_Group* input_group = new Fl_Group(60, 170, 150, 22);
  Fl_Input* inner = new Fl_Input(60, 170, 120, 22);
  // Closed at once, or the widgets made next would go into this group and not into the window.
  input_group->end();
  dazWebPane* web = new dazWebPane(400, 200, 100, 80);
  // The web pane stays open for children like any group and has to be closed too.
  web->end();
  dazButton* toggle = new dazButton(60, 200, 60, 22, "t");
  toggle->type(FL_TOGGLE_BUTTON);
  // FLTK switches off other radio buttons only within the same parent, so the two need a group of
  // their own.
  Fl_Group* radios = new Fl_Group(60, 230, 200, 22);
  dazButton* r1 = new dazButton(60, 230, 40, 22, "r1");
  dazButton* r2 = new dazButton(110, 230, 40, 22, "r2");
  radios->end();
  r1->type(FL_RADIO_BUTTON);
  r2->type(FL_RADIO_BUTTON);
  daz_finish_window(win);
  const struct {
    Fl_Widget* w;
    int id, kind;
  } registered[] = {{float_field, 1, 113}, {int_field, 2, 112}, {colour, 3, 102}, {choice, 4, 109},
                    {menu, 5, 110},        {yes_no, 6, 118},    {up_down, 7, 123},  {slider, 8, 116},
                    {counter, 9, 108},     {double_slider, 10, 117}, {input, 11, 111}, {input_group, 12, 115},
                    {web, 13, 127},        {toggle, 14, 104},  {r1, 15, 103},      {r2, 16, 103}};
  // Registered after the window is finished; from here on the test reaches the widgets by id
  // alone.
  for (const auto& r : registered) win->registerWidget(r.w, r.id, r.kind);

  // Several kinds share a value type: the float field, slider, counter and double slider all
  // answer 2. Id 99 is not registered and answers -1.
  const struct {
    int id, value_type;
  } types[] = {{1, 2}, {2, 1}, {3, 5}, {4, 1}, {8, 2}, {9, 2}, {10, 2}, {11, 3}, {12, 3}, {6, 1}, {99, -1}};
  for (const auto& t : types) EXPECT_EQ(daz_widget_value_type(0, t.id), t.value_type) << t.id;

  EXPECT_EQ(daz_widget_set_valuef(0, 1, 2.5f), 1);
  EXPECT_FLOAT_EQ(daz_widget_valuef(0, 1), 2.5f);
  daz_widget_set_valuei(0, 2, 7);
  EXPECT_EQ(daz_widget_valuei(0, 2), 7);
  // This colour is too large for a positive int. It goes in and comes out as a negative one, and
  // only the comparison as unsigned shows the same bits.
  daz_widget_set_valuei(0, 3, (int)0xFF000000u);
  EXPECT_EQ((unsigned)daz_widget_valuei(0, 3), 0xFF000000u);
  const float grey[3] = {0.5f, 0.5f, 0.5f};
  daz_widget_set_valuefv(0, 3, grey);
  // Each part is 0.5 * 255 = 127.5, cut to 127, which is 0x7F. The lowest byte stays 0, as in any
  // FLTK colour given by its red, green and blue.
  EXPECT_EQ((unsigned)daz_widget_valuei(0, 3), 0x7F7F7F00u);
  EXPECT_EQ(colour->attached, nullptr);  // the caller's floats are not kept

  EXPECT_EQ(daz_widget_valuei(0, 4), -1);  // nothing chosen yet
  daz_widget_set_valuei(0, 4, 1);
  EXPECT_EQ(daz_widget_valuei(0, 4), 1);
  EXPECT_STREQ(daz_widget_valuecv(0, 4), "beta");
  // Setting text on a choice picks the item with that label: alpha is item 0.
  daz_widget_set_valuecv(0, 4, "alpha");
  EXPECT_EQ(daz_widget_valuei(0, 4), 0);
  EXPECT_EQ(daz_widget_menu_add(0, 4, "gamma"), 1);
  EXPECT_EQ(choice->size(), 4);  // three items and the terminator

  daz_widget_set_valuei(0, 6, 0);
  EXPECT_EQ(daz_widget_valuei(0, 6), 0);
  daz_widget_set_valuei(0, 6, 1);
  EXPECT_EQ(daz_widget_valuei(0, 6), 1);
  // The up/down group has three values. Each one is written and read back, with 0 last, so that
  // going back from a pressed side is covered too.
  for (int v : {-1, 1, 0}) {
    daz_widget_set_valuei(0, 7, v);
    EXPECT_EQ(daz_widget_valuei(0, 7), v);
  }
  slider->range(0, 10);
  daz_widget_set_valuef(0, 8, 4.0f);
  EXPECT_FLOAT_EQ(daz_widget_valuef(0, 8), 4.0f);
  // The limit sits on the counter's inner field. Setting 8 with a maximum of 3 stores 3.
  counter->field->hasMaximum = true;
  counter->field->maximum = 3.0f;
  daz_widget_set_valuef(0, 9, 8.0f);
  EXPECT_FLOAT_EQ(daz_widget_valuef(0, 9), 3.0f);

  // A double slider takes its low and high ends as two floats, so the arrays given to the set and
  // get calls must have room for both.
  const float span[2] = {20.0f, 70.0f};
  daz_widget_set_valuefv(0, 10, span);
  float read[2] = {0, 0};
  EXPECT_EQ(daz_widget_valuefv(0, 10, read), 1);
  EXPECT_FLOAT_EQ(read[0], 20.0f);
  EXPECT_FLOAT_EQ(read[1], 70.0f);

  daz_widget_set_valuecv(0, 11, "typed");
  EXPECT_STREQ(daz_widget_valuecv(0, 11), "typed");
  // The group has no text of its own: the call passes it on to the input inside, and reading goes
  // the same way.
  daz_widget_set_valuecv(0, 12, "inner");
  EXPECT_STREQ(inner->value(), "inner");
  EXPECT_STREQ(daz_widget_valuecv(0, 12), "inner");
  daz_widget_set_valuecv(0, 13, "http://example.org/");
  EXPECT_STREQ(web->url(), "http://example.org/");

  daz_widget_set_valuei(0, 14, 1);
  EXPECT_EQ(daz_widget_valuei(0, 14), 1);
  daz_widget_set_valuei(0, 15, 1);
  daz_widget_set_valuei(0, 16, 1);
  EXPECT_EQ(daz_widget_valuei(0, 16), 1);
  EXPECT_EQ(daz_widget_valuei(0, 15), 0);  // radio siblings go off

  // For a menu button the value is the chosen item's user data, not its index: item 0 answers 41.
  menu->add("one", 0, nullptr, (void*)41);
  menu->value(0);
  EXPECT_EQ(daz_widget_valuei(0, 5), 41);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, WidgetGeometryStateLabelAndProperties) {
  dazWindow* win = daz_start_window("geometry", 100, 100, 400, 300);
  Fl_Box* box = new Fl_Box(10, 20, 30, 40, "box");
  daz_finish_window(win);
  win->registerWidget(box, 3, DAZ_KIND_BOX);
  EXPECT_EQ(daz_widget_x(0, 3), 10);
  EXPECT_EQ(daz_widget_y(0, 3), 20);
  EXPECT_EQ(daz_widget_w(0, 3), 30);
  EXPECT_EQ(daz_widget_h(0, 3), 40);
  EXPECT_EQ(daz_widget_w(0, -1), 400);
  // -1 leaves a value as it was, so only y and the width change.
  daz_widget_resize(0, 3, -1, 50, 60, -1);
  EXPECT_EQ(box->x(), 10);
  EXPECT_EQ(box->y(), 50);
  EXPECT_EQ(box->w(), 60);
  EXPECT_EQ(box->h(), 40);
  // With widget id -1 the call resizes the window. Negative positions and a size of 0 mean keep,
  // so only the height changes.
  daz_widget_resize(0, -1, -5, -5, 0, 250);
  EXPECT_EQ(win->x(), 100);
  EXPECT_EQ(win->w(), 400);
  EXPECT_EQ(win->h(), 250);

  EXPECT_EQ(daz_widget_state(0, 3), DAZ_STATE_ACTIVE);
  daz_widget_set_state(0, 3, DAZ_STATE_INACTIVE);
  EXPECT_EQ(daz_widget_state(0, 3), DAZ_STATE_INACTIVE);
  daz_widget_set_state(0, 3, DAZ_STATE_HIDE);
  EXPECT_EQ(daz_widget_state(0, 3), DAZ_STATE_HIDDEN);
  // Shown is not yet active: in FLTK the two are separate, and the box was made inactive before it
  // was hidden. Both have to be undone.
  daz_widget_set_state(0, 3, DAZ_STATE_SHOW);
  daz_widget_set_state(0, 3, DAZ_STATE_ACTIVE);
  EXPECT_EQ(daz_widget_state(0, 3), DAZ_STATE_ACTIVE);

  // An array and not a literal, so that the address tells whether the label is a copy.
  char text[16] = "kept";
  // With true the box keeps the caller's pointer, so the text must outlive its use as a label.
  // With false, below, it takes a copy.
  daz_widget_set_label(0, 3, text, true);
  EXPECT_EQ(box->label(), text);
  daz_widget_set_label(0, 3, text, false);
  EXPECT_NE(box->label(), text);
  EXPECT_STREQ(box->label(), "kept");

  // The colour itself is carried in the pointer argument, not the address of one. Property 1 is
  // the box colour and 2 the label colour.
  daz_widget_prop_set(0, 3, 1, (void*)(uintptr_t)FL_RED);
  daz_widget_prop_set(0, 3, 2, (void*)(uintptr_t)FL_BLUE);
  EXPECT_EQ(box->color(), (Fl_Color)FL_RED);
  EXPECT_EQ(box->labelcolor(), (Fl_Color)FL_BLUE);
  daz_widget_prop_set(0, -1, 1, (void*)(uintptr_t)FL_GREEN);
  EXPECT_EQ(win->color(), (Fl_Color)FL_GREEN);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, FastAccessTableHolds100WidgetsAndForgetsDeletedOnes) {
  // The table is global and may hold entries from an earlier test; the indices checked below count
  // from an empty one.
  daz_widget_fast_access_clean();
  dazWindow* win = daz_start_window("fast", 100, 100, 300, 200);
  Fl_Box* box = new Fl_Box(10, 10, 30, 30);
  daz_finish_window(win);
  dazWindow* other = daz_start_window("other", 500, 100, 300, 200);
  Fl_Box* other_box = new Fl_Box(10, 10, 30, 30);
  daz_finish_window(other);
  win->registerWidget(box, 1, DAZ_KIND_BOX);
  // Both boxes have widget id 1, so only the window id tells them apart.
  other->registerWidget(other_box, 1, DAZ_KIND_BOX);
  // An unknown widget uses up no entry, as the next call still gets index 0.
  EXPECT_EQ(daz_widget_index(0, 2), -1);
  EXPECT_EQ(daz_widget_index(1, 1), 0);
  // Asking again for the same widget adds a new entry each time and does not return the old one.
  // With index 0 taken above, this fills the table up to 99.
  for (int i = 1; i < 100; i++) EXPECT_EQ(daz_widget_index(0, 1), i);
  EXPECT_EQ(daz_widget_index(0, 1), -1);  // full
  EXPECT_EQ(daz_widget_redraw(0), 1);
  EXPECT_EQ(daz_widget_redraw(100), 0);
  EXPECT_EQ(daz_widget_redraw(-1), 0);
  // Deleting the window empties the entry of its box but shifts nothing, so the indices already
  // handed out stay valid.
  daz_window_delete(1);
  EXPECT_EQ(dazWidget_list[0], nullptr);
  EXPECT_EQ(daz_widget_redraw(0), 0);  // its window is gone: nothing to redraw
  daz_widget_fast_access_clean();
  EXPECT_EQ(fast_access_nb, 0);
  EXPECT_EQ(daz_widget_index(0, 1), 0);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, ListBrowserAndVideoPaneByWindowAndWidgetId) {
  dazWindow* win = daz_start_window("lists", 100, 100, 400, 300);
  dazListBrowser* list = new dazListBrowser(10, 10, 200, 200);
  dazVideoPane* video = new dazVideoPane(220, 10, 160, 120);
  daz_finish_window(win);
  win->registerWidget(list, 1, DAZ_KIND_LIST_BROWSER);
  win->registerWidget(video, 2, DAZ_KIND_VIDEO_PANE);
  int items[4] = {0, 1, 2, 3};
  // The list works with the items' addresses and not with the numbers they hold.
  void* pointers[3] = {&items[0], &items[1], &items[2]};
  EXPECT_EQ(daz_widget_browser_set_items(0, 1, pointers, 3), 1);
  EXPECT_EQ(daz_widget_browser_nb_items(0, 1), 3);
  EXPECT_EQ(daz_widget_browser_add(0, 1, &items[3]), 3);
  // This item is already in the list, so its index 1 comes back and nothing is added.
  EXPECT_EQ(daz_widget_browser_add(0, 1, &items[1]), 1);
  EXPECT_EQ(daz_widget_browser_item_select(0, 1, &items[2]), 1);
  EXPECT_EQ(daz_widget_browser_item_selected(0, 1, &items[2]), 1);
  EXPECT_EQ(daz_widget_browser_item_selected_ind(0, 1, 2), 1);
  EXPECT_EQ(daz_widget_browser_item_selected_ind(0, 1, 9), 0);
  // The order becomes 2, 0, 1, 3. The selection moves with its item, so it is now found at index
  // 0.
  daz_widget_browser_item_move(0, 1, 2, 0);
  EXPECT_EQ(daz_widget_browser_get_items(0, 1)[0], &items[2]);
  EXPECT_EQ(daz_widget_browser_item_selected_ind(0, 1, 0), 1);
  // The answer is the number of items left, 4 - 1 = 3, and not the index of the removed one, which
  // was 1 after the move.
  EXPECT_EQ(daz_widget_browser_del(0, 1, &items[0]), 3);
  EXPECT_EQ(daz_widget_browser_del_ind(0, 1, 7), -1);
  // A null item clears the selection.
  daz_widget_browser_item_select(0, 1, nullptr);
  EXPECT_EQ(daz_widget_browser_item_selected(0, 1, &items[2]), 0);
  EXPECT_EQ(daz_widget_browser_item_display(0, 1, &items[3]), 1);

  // Command numbers do not match places one to one: 38 goes to place 0, 39 to place 2 and 41 to
  // place 3, and 40 is accepted but not kept. Place 1 therefore stays 0.
  EXPECT_EQ(daz_widget_video_command(0, 2, 38, 1.5f), 1);
  daz_widget_video_command(0, 2, 39, 2.5f);
  daz_widget_video_command(0, 2, 41, 3.5f);
  daz_widget_video_command(0, 2, 40, 9.0f);  // not a stored command
  EXPECT_FLOAT_EQ(video->commands[0], 1.5f);
  EXPECT_FLOAT_EQ(video->commands[1], 0.0f);
  EXPECT_FLOAT_EQ(video->commands[2], 2.5f);
  EXPECT_FLOAT_EQ(video->commands[3], 3.5f);
  // No video has been opened in the pane, so width and position are 0 and a snapshot fails with
  // -1.
  EXPECT_EQ(daz_widget_video_get_width(0, 2), 0);
  EXPECT_EQ(daz_widget_video_get_position(0, 2), 0.0f);
  EXPECT_EQ(daz_widget_video_snapshot(0, 2, "x.png"), -1);
  unsigned char frame[3 * 4] = {0};
  daz_widget_set_valuecv(0, 2, (const char*)frame);
  // Addresses are compared, not text: the pane returns the very buffer it was given, which
  // therefore has to stay alive as long as the pane uses it.
  EXPECT_EQ(daz_widget_valuecv(0, 2), (const char*)frame);
  daz_windows_delete_all();
}

// ---------------------------------------------------------------- closing

int close_answer = 0;
// Ids the close function was called with, in order. The size check below relies on the first
// close, made before the function was set, not being recorded.
std::vector<int> closed_ids;
int record_close(int id) {
  closed_ids.push_back(id);
  return close_answer;
}

TEST_F(WidgetTest, ClosingAWindowFollowsTheCloseFunctionOrHidesIt) {
  dazWindow* main_window = daz_start_window("main", 50, 50, 300, 200);
  // Started first, this window becomes the main one, so the tool window below is closed under the
  // rules for other windows.
  daz_finish_window(main_window);
  dazWindow* tool = daz_start_window("tool", 400, 50, 200, 150);
  daz_finish_window(tool);
  daz_test::sync();
  // Without a close function another window is hidden.
  at_close_cb(tool, nullptr);
  EXPECT_FALSE(tool->visible());
  // The first close only hid the window, so it can be shown again and closed a second time.
  tool->show();
  daz_window_atclose_fn(record_close);
  close_answer = 0;
  at_close_cb(tool, nullptr);  // the function answers 0: the window stays
  EXPECT_TRUE(tool->visible());
  ASSERT_EQ(closed_ids.size(), 1u);
  EXPECT_EQ(closed_ids[0], 1);
  // The function is global; removed here, it cannot answer for windows of later tests.
  daz_window_atclose_fn(nullptr);
  daz_windows_delete_all();
}

TEST_F(WidgetTest, CleanUpStopsTheMainWindowAndDeletesEveryWindow) {
  daz_widget_fast_access_clean();
  dazWindow* main_window = daz_start_window("main", 50, 50, 300, 200);
  Fl_Box* box = new Fl_Box(10, 10, 20, 20);
  daz_finish_window(main_window);
  main_window->registerWidget(box, 1, DAZ_KIND_BOX);
  // The others get slots 1 to 3, so with the main window four slots must be empty after the
  // clean-up.
  for (int i = 0; i < 3; i++) daz_finish_window(daz_start_window("other", 400, 50 + 60 * i, 200, 50));
  EXPECT_EQ(daz_widget_index(0, 1), 0);
  daz_clean();
  EXPECT_EQ(mzglWindow, nullptr);
  EXPECT_EQ(fast_access_nb, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(daz_window_handle(i), nullptr) << i;
  // The toolkit can start again afterwards.
  dazWindow* again = daz_start_window("again", 50, 50, 300, 200);
  EXPECT_EQ(mzglWindow, again);
  EXPECT_EQ(again->windowId, 0);
  daz_windows_delete_all();
}

// One window with every kind of widget of the set, decorated: the look is
// checked where it is known (title bar, window buttons, slider knob); with
// BQ_SCREENSHOT set to a file name the whole screen is saved there to be
// looked at.
TEST_F(WidgetTest, GalleryOfEveryWidgetKindLooksRight) {
  dazWindow* win = daz_start_window("Gallery of the daz widgets", 40, 40, 760, 430);
  win->border(0);
  Fl_Box* body = new Fl_Box(0, 25, 760, 405);
  // The body draws nothing and is there only as the window's resizable.
  body->box(FL_NO_BOX);
  win->resizable(body);
  dazField* field = new dazField(90, 40, 150, 22, "Field");
  field->value("some text");
  field->addClearButton();
  dazFloatField* float_field = new dazFloatField(90, 70, 150, 22, "Float");
  float_field->value(3.14159f);
  dazIntField* int_field = new dazIntField(90, 100, 150, 22, "Integer");
  // Calls the FLTK base class directly to put the text in past the field's own setter. The limit
  // is set afterwards, so 12 stands in a field that allows at most 10.
  int_field->Fl_Input_::value("12");
  int_field->hasMaximum = true;
  int_field->maximum = 10;
  int_field->value();  // out of range: red
  dazOutput* output = new dazOutput(90, 130, 150, 22, "Output");
  output->value("read only");
  new dazButton(20, 165, 100, 25, "Button");
  dazToggleButton* toggle = new dazToggleButton(130, 165, 110, 25, "Toggle");
  toggle->value(1);
  new dazReturnButton(20, 200, 100, 25, "Return");
  new dazRepeatButton(130, 200, 110, 25, "Repeat");
  Fl_Group* radios = new Fl_Group(20, 235, 220, 25);
  dazRadioButton* radio = new dazRadioButton(20, 237, 18, 18, "Radio");
  radio->value(1);
  new dazRadioButton(110, 237, 18, 18, "Other");
  radios->end();
  dazCheckButton* check = new dazCheckButton(20, 265, 100, 20, "Check");
  check->value(1);
  dazColorButton* colour = new dazColorButton(190, 265, 50, 22, "Colour");
  // Red 0x30, green 0x80 and blue 0xd0; the lowest byte is 0 for a colour given by its parts.
  colour->colori(0x3080d000u);
  Fl_Group* tabs = new Fl_Group(20, 295, 220, 25);
  dazTabButton* tab = new dazTabButton(20, 295, 70, 25, "Tab 1");
  tab->value(1);
  new dazTabButton(90, 295, 70, 25, "Tab 2");
  tabs->end();
  dazChoice* choice = new dazChoice(90, 330, 150, 25, "Choice");
  choice->add("First choice");
  choice->add("Second");
  choice->value(0);
  dazMenuButton* menu = new dazMenuButton(20, 365, 220, 25, "Menu button");
  menu->add("item");
  dazFreeWidget* free_widget = new dazFreeWidget(20, 400, 220, 22, "free widget");
  free_widget->box(FL_BORDER_BOX);

  dazCounter* counter = new dazCounter(330, 40, 150, 22, "Counter");
  counter->step = 1;
  counter->value(5);
  dazSlider* slider = new dazSlider(330, 70, 170, 22, "Slider");
  slider->range(0, 100);
  slider->value(40);
  dazSlider* off_slider = new dazSlider(330, 100, 170, 22, "Inactive");
  off_slider->range(0, 100);
  off_slider->value(70);
  // Only this makes it different from the slider above; the pixel checks below look for the blue
  // knob in one and its absence in the other.
  off_slider->deactivate();
  dazSeparator* separator = new dazSeparator(260, 130, 240, 20, "Separator");
  separator->color(FL_DARK3);
  separator->labelcolor(FL_BLACK);
  dazYesNoGroup* yes_no = new dazYesNoGroup(330, 155, 100, 20, "Yes/no");
  yes_no->value(1);
  dazUpDownGroup* up_down = new dazUpDownGroup(330, 185, 100, 20, "Up/down");
  up_down->value(1);
  dazDoubleSlider* double_slider = new dazDoubleSlider(260, 215, 240, 40, "Double slider");
  double_slider->range(0, 100);
  double_slider->low(25);
  double_slider->high(80);
  double_slider->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
  // Static, so that the values outlive the widget whether it copies them or keeps the pointer.
  static float bars[12] = {0.2f, 0.4f, 0.6f, 0.8f, 0.9f, 0.7f, 0.5f, 0.3f, 0.35f, 0.55f, 0.65f, 0.1f};
  dazEquilizer* eq = new dazEquilizer(260, 280, 240, 140, "Equaliser");
  eq->values(bars, 12);
  eq->vcolor(40, 120, 200, 4);

  // Static, so that the lambda below can use both arrays without capturing them.
  static int items[4];
  static const char* names[4] = {"first item", "second item", "third item", "fourth item"};
  dazListBrowser* list = new dazListBrowser(530, 40, 210, 130, "List");
  // The item's place in the array picks its name: &items[2] - items is 2, which gives the third
  // item. The ints themselves are never read.
  list->textFn = [](void* item) -> const char* { return names[static_cast<int*>(item) - items]; };
  for (int& i : items) list->addItem(&i);
  list->item_select(&items[1], 1);
  dazVideoPane* video = new dazVideoPane(530, 190, 210, 110, "Video");
  (void)video;
  dazTexturedBox* textured = new dazTexturedBox(530, 320, 210, 24, "textured box");
  (void)textured;
  daz_window_wm(win, true, "TCMmS");
  daz_finish_window(win);
  daz_test::showAndWait(win);
  // The whole window is drawn again and the events are handled before the pixels are read, so that
  // the picture is complete.
  win->redraw();
  daz_test::sync();

  // Taken before the focus is set. The later checks of the close button and the sliders read this
  // same picture.
  const auto px = daz_test::windowPixels(win);
  // The title bar: the unfocused image's grey, or the focused image's blue.
  const daz_test::Rgb grey = daz_test::pixelAt(px, 760, 100, 12);
  EXPECT_NEAR(grey.r, grey.b, 4);
  win->focus(true);
  // Needs a fresh picture, as px still shows the title bar without focus.
  const daz_test::Rgb blue = daz_test::pixelAt(daz_test::windowPixels(win), 760, 100, 12);
  EXPECT_GT(blue.b, blue.r + 30);
  // The close button's dark frame at its top-left corner.
  EXPECT_TRUE(daz_test::sameRgb(daz_test::pixelAt(px, 760, 760 - 25, 5), {60, 65, 80}, 10));
  // The slider's knob: the active image's blue rim somewhere in the slider.
  EXPECT_GT(daz_test::countRgb(px, 760, 330, 70, 170, 22, {40, 70, 130}, 40), 5);
  // The inactive slider shows the grey knob, not the blue one.
  EXPECT_EQ(daz_test::countRgb(px, 760, 330, 100, 170, 22, {40, 70, 130}, 20), 0);
  // The integer field turned red.
  EXPECT_EQ(int_field->textcolor(), (Fl_Color)FL_RED);
  win->focus(false);
  // Losing the focus has to bring back the same grey as at the start, not just some other image.
  EXPECT_TRUE(daz_test::sameRgb(daz_test::pixelAt(daz_test::windowPixels(win), 760, 100, 12), grey));
  win->focus(true);
  daz_test::sync();
  if (const char* path = std::getenv("BQ_SCREENSHOT")) {
    // The quotes keep a file name with spaces in one piece. The picture is taken by ImageMagick's
    // import program, and a failed save fails the test.
    const std::string command = "import -window root '" + std::string(path) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  daz_windows_delete_all();
}

}  // namespace
