// GL views on a private X server: the view table, drawing only when needed,
// events forwarded to the caller's functions, and the views of a daz window.
#include "tests/toolkit/widget_fixture.h"

#include <FL/Fl_Double_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/daz_glview.h"
#include "toolkit/daz_widgets.h"
#include "toolkit/daz_window.h"

namespace {

// Views live in process-wide state (gl_view, glView_list, glView_nb), so the fixture calls
// daz_glview_clean on both sides of each test. The tests rely on that: they expect the first view
// they add to land in slot 0.
class GlViewTest : public daz_test::WidgetTest {
 protected:
  void SetUp() override {
    daz_test::WidgetTest::SetUp();
    daz_glview_clean();
  }
  void TearDown() override { daz_glview_clean(); }
};

// View i is made 10 + i wide and 20 + i high, so daz_w() and daz_h() alone reveal which view is
// current: 17 by 27 means view 7.
TEST_F(GlViewTest, TableHoldsTwentyViewsAndTheCurrentOne) {
  EXPECT_EQ(daz_draw_fn(default_draw_fn), nullptr);  // no current view
  EXPECT_EQ(daz_w(), 0);
  EXPECT_EQ(daz_h(), 0);
  EXPECT_EQ(daz_xid(), 0u);
  // An FLTK group's constructor makes it the current group, so widgets created before end() become
  // its children. That is how each view gets this window as parent without being passed it.
  auto win = std::make_unique<Fl_Double_Window>(50, 50, 400, 300);
  std::vector<dazGlView*> views;
  for (int i = 0; i < 20; i++) {
    dazGlView* v = daz_add_glview(i * 10, 0, 10 + i, 20 + i);
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(gl_view, v);
    EXPECT_EQ(glView_list[i], v);
    EXPECT_EQ(v->parent(), win.get());
    views.push_back(v);
  }
  // The table is full at twenty. The window is still open for children here, so the null answer
  // comes from the table and not from a missing parent.
  EXPECT_EQ(daz_add_glview(0, 0, 10, 10), nullptr);
  win->end();
  EXPECT_EQ(glView_nb, 20);
  const int m = FL_DOUBLE | FL_RGB | FL_DEPTH | FL_STENCIL | FL_MULTISAMPLE;
  EXPECT_EQ(views[0]->mode(), m);
  EXPECT_EQ(views[0]->box(), FL_NO_BOX);
  EXPECT_EQ(views[0]->drawFn, default_draw_fn);
  EXPECT_EQ(views[0]->redrawNeeded, 1);

  // The order of the rows matters. Indexes 20 and -1 are outside the table and must leave the
  // previous choice, 19, in place; the last row leaves view 7 current for the setter checks that
  // follow.
  const struct {
    int index;
    int current;  // expected current view after the call
  } cases[] = {{3, 3}, {0, 0}, {19, 19}, {20, 19}, {-1, 19}, {7, 7}};
  for (const auto& c : cases) {
    daz_make_current(c.index);
    EXPECT_EQ(gl_view, views[c.current]) << c.index;
    EXPECT_EQ(daz_w(), 10 + c.current);
    EXPECT_EQ(daz_h(), 20 + c.current);
  }
  // Setters act on the current view and answer it.
  EXPECT_EQ(daz_on_resize_fn(nullptr), views[7]);
  EXPECT_EQ(daz_draw_fn(nullptr), views[7]);
  // A null function is stored as it is, not replaced by default_draw_fn, and the neighbouring view
  // keeps its own.
  EXPECT_EQ(views[7]->drawFn, nullptr);
  EXPECT_EQ(views[6]->drawFn, default_draw_fn);

  EXPECT_EQ(daz_cursor_get(4), 0);
  // -1 is a legal cursor value as well as the answer for an index without a view, so the field
  // itself is checked too.
  daz_cursor_set(4, -1);
  EXPECT_EQ(daz_cursor_get(4), -1);
  EXPECT_EQ(views[4]->cursorIndex, -1);
  EXPECT_EQ(daz_cursor_get(20), -1);
  EXPECT_EQ(daz_cursor_get(-1), -1);
  EXPECT_EQ(daz_tablet_activate(), -1);

  // A view deleted with its window leaves its slot empty, never dangling.
  win.reset();
  EXPECT_EQ(glView_list[7], nullptr);
  EXPECT_EQ(gl_view, nullptr);
  // Slots are emptied but not closed up: the count stays 20, and index 7 is still in range yet
  // holds null. Making it current therefore gives no current view, with size 0 and setters that
  // answer null.
  EXPECT_EQ(glView_nb, 20);
  daz_make_current(7);
  EXPECT_EQ(daz_w(), 0);
  EXPECT_EQ(daz_keyboard_fn(nullptr), nullptr);
  EXPECT_EQ(daz_cursor_get(7), -1);
}

// ---------------------------------------------------------------- drawing

int draws = 0;
// -1 is no possible colour value, so a draw function that never ran cannot pass for one that drew.
float drawnRed = -1;
void counting_draw() {
  draws++;
  // The view's context is current: what is drawn can be read back.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  float rgb[3] = {0, 0, 0};
  // FLTK swaps the buffers after the draw function returns, so at this point the red is in the
  // back buffer only.
  glReadBuffer(GL_BACK);
  glReadPixels(2, 2, 1, 1, GL_RGB, GL_FLOAT, rgb);
  drawnRed = rgb[0];
}

TEST_F(GlViewTest, DrawFunctionRunsOnlyWhenARedrawIsNeeded) {
  auto win = std::make_unique<Fl_Double_Window>(50, 50, 300, 200);
  dazGlView* view = daz_add_glview(10, 10, 200, 150);
  win->end();
  // The setter works on the current view, which is the one just added. It has to come before the
  // window is shown, or the first drawing would use the default function and not be counted.
  daz_draw_fn(counting_draw);
  draws = 0;
  daz_test::showAndWait(win.get());
  daz_test::waitUntil([] { return draws > 0; });
  EXPECT_EQ(draws, 1);
  EXPECT_FLOAT_EQ(drawnRed, 1.0f);
  EXPECT_EQ(view->redrawNeeded, 0);

  // The draws column is a running total that starts from the one drawing made on showing: a redraw
  // gives 2, a refresh keeps 2, the resize gives 3 and the last refresh keeps 3.
  const struct {
    const char* step;
    int flag;  // -1: a resize instead of daz_redraw
    int draws;
  } steps[] = {
      {"refresh only", 0, 1}, {"redraw", 1, 2}, {"refresh again", 0, 2}, {"resize", -1, 3}, {"refresh", 0, 3},
  };
  for (const auto& s : steps) {
    if (s.flag < 0) {
      // The resize marks the view as needing a drawing; redraw() then makes sure FLTK flushes it.
      view->resize(10, 10, 180, 140);
      view->redraw();
    } else {
      daz_redraw(s.flag);
    }
    // Drawn (or not) as FLTK flushes.
    daz_test::sync();
    EXPECT_EQ(draws, s.draws) << s.step;
    EXPECT_EQ(view->redrawNeeded, 0) << s.step;
  }
  EXPECT_EQ(daz_w(), 180);
  EXPECT_EQ(daz_h(), 140);
  EXPECT_NE(daz_xid(), 0u);

  // The default drawing clears colour and depth to opaque black.
  view->make_current();
  // Both buffers are first filled with values the default drawing must replace, green and depth
  // 0.25, so a default_draw_fn that did nothing would fail below. The clear depth goes back to
  // 1.0, GL's initial value, before the call.
  glClearColor(0, 1, 0, 1);
  glClearDepth(0.25);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  default_draw_fn();
  // Starting from -1 makes a read that fails show up as a wrong value, since 0 is what most of the
  // checks expect.
  float px[4] = {-1, -1, -1, -1};
  float depth = -1;
  glReadBuffer(GL_BACK);
  glReadPixels(5, 5, 1, 1, GL_RGBA, GL_FLOAT, px);
  glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_FLOAT_EQ(px[0], 0.0f);
  EXPECT_FLOAT_EQ(px[1], 0.0f);
  EXPECT_FLOAT_EQ(px[2], 0.0f);
  EXPECT_FLOAT_EQ(px[3], 1.0f);
  EXPECT_FLOAT_EQ(depth, 1.0f);
}

// ---------------------------------------------------------------- events

struct Call {
  // The short tag of the recording function, followed by its arguments in the order received; text
  // is filled by drops only.
  std::string fn;
  std::vector<int> args;
  std::string text;
};
std::vector<Call> calls;
// What the recording functions return, set per case to try both an event that is taken and one
// that is declined. on_enter and on_resize return nothing and ignore it.
int answer = 1;

int on_down(int b, int x, int y, int c) {
  calls.push_back({"down", {b, x, y, c}, ""});
  return answer;
}
int on_drag(int x, int y) {
  calls.push_back({"drag", {x, y}, ""});
  return answer;
}
int on_move(int x, int y) {
  calls.push_back({"move", {x, y}, ""});
  return answer;
}
int on_up(int x, int y, int c) {
  calls.push_back({"up", {x, y, c}, ""});
  return answer;
}
int on_wheel(int dx, int dy) {
  calls.push_back({"wheel", {dx, dy}, ""});
  return answer;
}
int on_key(int key, int down) {
  calls.push_back({"key", {key, down}, ""});
  return answer;
}
void on_enter(int x, int y) { calls.push_back({"enter", {x, y}, ""}); }
int on_leave(int x, int y) {
  calls.push_back({"leave", {x, y}, ""});
  return answer;
}
int on_drop(const char* text, int n) {
  // A std::string cannot be built from a null pointer, hence the fallback to an empty text.
  calls.push_back({"drop", {n}, text ? text : ""});
  return answer;
}
void on_resize(int x, int y, int w, int h) { calls.push_back({"resize", {x, y, w, h}, ""}); }

// Each setter changes the current view only, so call this after the view is added and while it is
// still current.
void setAll() {
  daz_mouse_down_fn(on_down);
  daz_mouse_drag_fn(on_drag);
  daz_mouse_move_fn(on_move);
  daz_mouse_up_fn(on_up);
  daz_mouse_wheel_fn(on_wheel);
  daz_keyboard_fn(on_key);
  daz_enter_fn(on_enter);
  daz_leave_fn(on_leave);
  daz_drop_fn(on_drop);
  daz_on_resize_fn(on_resize);
}

// Events are passed straight to handle() with FLTK's event fields filled in by hand, so each case
// has exact coordinates, clicks and keys without depending on the X server.
TEST_F(GlViewTest, EventsGoToTheViewsFunctions) {
  // The key events below set the modifier entries of the key table: the
  // tests that follow in this process find it as it was.
  struct KeyTableKept {
    int saved[13];
    KeyTableKept() { std::copy(dazKeys, dazKeys + 13, saved); }
    // A destructor does the restoring so that it also happens when a failed ASSERT leaves the test
    // early.
    ~KeyTableKept() { std::copy(saved, saved + 13, dazKeys); }
  } keyTableKept;
  auto win = std::make_unique<Fl_Double_Window>(50, 50, 300, 200);
  dazGlView* view = daz_add_glview(0, 0, 300, 200);
  win->end();
  setAll();
  daz_test::showAndWait(win.get());

  static char pasted[] = "/tmp/a.urb\n/tmp/b.obj";
  struct Case {
    int event, button, clicks, keysym, state, dx, dy;
    int answer;
    const char* fn;
    std::vector<int> args;
    int result;
  };
  // In the second row, for example, button 2 with clicks 1 at 40, 30 must reach on_down as {2, 40,
  // 30, 1} and return 1. An empty fn means that no function may be called.
  const Case cases[] = {
      {FL_PUSH, 1, 0, 0, 0, 0, 0, 1, "down", {1, 40, 30, 0}, 1},
      {FL_PUSH, 2, 1, 0, 0, 0, 0, 1, "down", {2, 40, 30, 1}, 1},
      {FL_PUSH, 3, 0, 0, 0, 0, 0, 1, "down", {3, 40, 30, 0}, 1},
      {FL_RELEASE, 1, 1, 0, 0, 0, 0, 1, "up", {40, 30, 1}, 1},
      {FL_DRAG, 1, 0, 0, 0, 0, 0, 1, "drag", {40, 30}, 1},
      // A drag function that answers 0 leaves the event to the GL window.
      {FL_DRAG, 1, 0, 0, 0, 0, 0, 0, "drag", {40, 30}, 0},
      {FL_MOVE, 0, 0, 0, 0, 0, 0, 1, "move", {40, 30}, 1},
      // Here too the GL window answers, which takes a move for itself.
      {FL_MOVE, 0, 0, 0, 0, 0, 0, 0, "move", {40, 30}, 1},
      {FL_MOUSEWHEEL, 0, 0, 0, 0, 0, -3, 1, "wheel", {0, -3}, 1},
      {FL_KEYDOWN, 0, 0, 'a', 0, 0, 0, 1, "key", {'a', 1}, 1},
      {FL_SHORTCUT, 0, 0, FL_F + 1, 0, 0, 0, 0, "key", {FL_F + 1, 1}, 0},
      {FL_ENTER, 0, 0, 0, 0, 0, 0, 0, "enter", {40, 30}, 1},  // always taken
      {FL_LEAVE, 0, 0, 0, 0, 0, 0, 1, "leave", {40, 30}, 1},
      {FL_PASTE, 0, 0, 0, 0, 0, 0, 1, "drop", {(int)sizeof pasted - 1}, 1},
      {FL_DND_ENTER, 0, 0, 0, 0, 0, 0, 0, "", {}, 1},
      {FL_DND_DRAG, 0, 0, 0, 0, 0, 0, 0, "", {}, 1},
      {FL_DND_RELEASE, 0, 0, 0, 0, 0, 0, 0, "", {}, 1},
      {FL_DND_LEAVE, 0, 0, 0, 0, 0, 0, 0, "", {}, 1},
  };
  for (const Case& c : cases) {
    calls.clear();
    answer = c.answer;
    Fl::e_x = 40;
    Fl::e_y = 30;
    Fl::e_clicks = c.clicks;
    Fl::e_dx = c.dx;
    Fl::e_dy = c.dy;
    // FLTK works out the event button as e_keysym minus FL_Button, so mouse rows encode their
    // button here while key rows supply their own key.
    Fl::e_keysym = c.keysym ? c.keysym : FL_Button + c.button;
    // Button 2 gives FL_BUTTON1 << 1, which is FL_BUTTON2. Button 0 is kept apart because a shift
    // by -1 is undefined.
    Fl::e_state = c.button ? (FL_BUTTON1 << (c.button - 1)) : 0;
    Fl::e_text = pasted;
    Fl::e_length = sizeof pasted - 1;
    const int result = view->handle(c.event);
    EXPECT_EQ(result, c.result) << "event " << c.event << " answer " << c.answer;
    // Drag-and-drop events are accepted without calling anything; FLTK delivers the dropped text
    // later as FL_PASTE, and only to a widget that accepted them.
    if (!c.fn[0]) {
      EXPECT_TRUE(calls.empty()) << "event " << c.event;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << "event " << c.event;
    EXPECT_EQ(calls[0].fn, c.fn);
    EXPECT_EQ(calls[0].args, c.args) << "event " << c.event;
    if (c.event == FL_PASTE) {
      EXPECT_EQ(calls[0].text, pasted);
    }
  }

  // The key table takes the modifier states of each key event.
  const struct {
    // The rows also check that entries are cleared: shift is set by the second row and must be off
    // again after the third.
    int state;
    bool command, shift, alt;
  } mods[] = {{0, false, false, false},
              {FL_SHIFT, false, true, false},
              {FL_COMMAND | FL_ALT, true, false, true},
              {FL_SHIFT | FL_ALT | FL_COMMAND, true, true, true}};
  for (const auto& m : mods) {
    Fl::e_keysym = 'z';
    Fl::e_state = m.state;
    view->handle(FL_KEYDOWN);
    EXPECT_EQ(dazKeys[4] != 0, m.command);
    EXPECT_EQ(dazKeys[5] != 0, m.shift);
    EXPECT_EQ(dazKeys[6] != 0, m.alt);
  }

  // Without functions the GL window's own handling answers.
  view->mouseDragFn = nullptr;
  view->mouseUpFn = nullptr;
  view->keyboardFn = nullptr;
  view->wheelFn = nullptr;
  for (int event : {FL_DRAG, FL_RELEASE, FL_KEYDOWN, FL_MOUSEWHEEL}) {
    calls.clear();
    EXPECT_EQ(view->handle(event), 0) << event;
    EXPECT_TRUE(calls.empty());
  }

  // A resize tells the resize function first, with the new geometry.
  calls.clear();
  view->resize(5, 6, 200, 100);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].fn, "resize");
  EXPECT_EQ(calls[0].args, (std::vector<int>{5, 6, 200, 100}));
  // No flush has run since the resize, so the request for a drawing is still pending.
  EXPECT_EQ(view->redrawNeeded, 1);
}

// The view sits at 50, 40 in its window, so the click at 25, 35 in the view is at 75, 75 in the
// window. The functions must receive the former.
TEST_F(GlViewTest, RealClicksReachTheViewAtItsOwnCoordinates) {
  auto win = std::make_unique<Fl_Double_Window>(80, 90, 400, 300);
  daz_add_glview(50, 40, 300, 200);
  win->end();
  setAll();
  answer = 1;
  daz_test::showAndWait(win.get());
  calls.clear();
  daz_test::click(gl_view, 25, 35, 3);
  std::vector<Call> got;
  // Showing the window and moving the pointer can log enter, move or resize calls as well, so only
  // the button calls are compared.
  for (const Call& c : calls) {
    if (c.fn == "down" || c.fn == "up") got.push_back(c);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].fn, "down");
  EXPECT_EQ(got[0].args, (std::vector<int>{3, 25, 35, 0}));
  EXPECT_EQ(got[1].fn, "up");
  EXPECT_EQ(got[1].args[0], 25);
  EXPECT_EQ(got[1].args[1], 35);
}

// ---------------------------------------------------------------- daz windows

TEST_F(GlViewTest, MainDazWindowShowsItsViewsAndSetsGlUp) {
  dazWindow* win = daz_start_window("views", 100, 100, 400, 300);
  ASSERT_NE(win, nullptr);
  dazGlView* first = daz_add_glview(0, 0, 200, 300);
  dazGlView* second = daz_add_glview(200, 0, 200, 300);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(gl_view, second);
  // Views added between the start and finish calls belong to this window. Adding left the second
  // one current; finishing moves that back to the first.
  EXPECT_EQ(daz_finish_window(win), 1);
  daz_test::waitUntil([&] { return first->shown() && first->visible(); });
  // The first view is current, resizable and set up for the toolkit's drawing.
  EXPECT_EQ(gl_view, first);
  EXPECT_EQ(win->resizable(), first);
  EXPECT_EQ(daz_window_glid(win->windowId), 0);
  EXPECT_EQ(daz_window_glid(-1), -1);
  EXPECT_EQ(daz_window_glid(DAZ_MAX_WINDOWS), -1);
  first->make_current();
  // GL starts with an alignment of 4 and blending of GL_ONE, GL_ZERO, so the values below show
  // that setup ran on this context. With alignment 1, rows are not padded: five RGB byte pixels
  // take 15 bytes, not 16.
  GLint v = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &v);
  EXPECT_EQ(v, 1);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &v);
  EXPECT_EQ(v, 1);
  glGetIntegerv(GL_BLEND_SRC, &v);
  EXPECT_EQ(v, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST, &v);
  EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));

  // The windows' deletion leaves no view behind in the table.
  const int id = win->windowId;
  daz_windows_delete_all();
  EXPECT_EQ(glView_list[0], nullptr);
  EXPECT_EQ(glView_list[1], nullptr);
  EXPECT_EQ(gl_view, nullptr);
  EXPECT_EQ(daz_window_glid(id), -1);
}

}  // namespace
