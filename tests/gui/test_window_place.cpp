// Dialogs placed beside the main window: kept on the screen, and under a
// window manager placed by their visible frame, so that a dialog put below
// the main window's top bar does not cover the bar with its title. The window
// manager is played by the test: it puts the shown main window in a frame of
// its own with a title bar, as a real one reparents it.
#include "gui/window_place.h"

#include <FL/Fl_Window.H>

#include "gui/main_window.h"
#include "gui_test_util.h"

using namespace gui_test;

namespace {

TEST(WindowPlace, ADialogStaysInsideTheAreaWithItsTitle) {
  struct Case {
    const char* what;
    int x, y, w, h, frameTop;
    int ax, ay, aw, ah;
    int px, py;  // where its own area's top-left goes
  };
  const Case cases[] = {
      {"inside: below its title", 100, 50, 400, 380, 20, 0, 0, 1280, 1024, 100, 70},
      {"inside, no frame", 100, 50, 400, 380, 0, 0, 0, 1280, 1024, 100, 50},
      {"past the right edge", 1000, 50, 400, 380, 0, 0, 0, 1280, 1024, 880, 50},
      // Its bottom at the area's: top 1024 - 380 - 20 = 624, itself 20 lower.
      {"past the bottom, title counted", 100, 800, 400, 380, 20, 0, 0, 1280, 1024, 100, 644},
      {"left of and above the screen", -30, -10, 400, 380, 20, 0, 0, 1280, 1024, 0, 20},
      {"under a panel at the top", 100, 0, 400, 380, 20, 0, 30, 1280, 994, 100, 50},
      {"wider than the area: its left edge shown", 100, 50, 1500, 380, 0, 0, 0, 1280, 1024, 0, 50},
      {"on a second screen", 1300, 50, 400, 380, 0, 1280, 0, 1280, 1024, 1300, 50},
  };
  for (const Case& c : cases) {
    int px = -1, py = -1;
    bq_place_within(c.x, c.y, c.w, c.h, c.frameTop, c.ax, c.ay, c.aw, c.ah, &px, &py);
    EXPECT_EQ(px, c.px) << c.what;
    EXPECT_EQ(py, c.py) << c.what;
  }
}

// A frame of the test's own around a shown window, as a window manager
// makes: the window reparented `top` pixels below the frame's top and `left`
// from its left. Taken away again (the window back on the root, where it
// was) when the frame goes.
class FakeFrame {
 public:
  FakeFrame(Fl_Window* window, int left, int top) : window_(window), x_(window->x()), y_(window->y()) {
    const Window root = RootWindow(fl_display, fl_screen);
    frame_ = XCreateSimpleWindow(fl_display, root, x_ - left, y_ - top, window->w() + 2 * left,
                                 window->h() + top + left, 0, 0, 0);
    XReparentWindow(fl_display, fl_xid(window), frame_, left, top);
    XMapWindow(fl_display, frame_);
    XSync(fl_display, False);
    settle();
  }
  ~FakeFrame() {
    XReparentWindow(fl_display, fl_xid(window_), RootWindow(fl_display, fl_screen), x_, y_);
    XDestroyWindow(fl_display, frame_);
    XSync(fl_display, False);
    settle();
  }
  FakeFrame(const FakeFrame&) = delete;
  FakeFrame& operator=(const FakeFrame&) = delete;

 private:
  Fl_Window* window_;
  int x_, y_;
  Window frame_ = 0;
};

class WindowPlaceShown : public GuiTest {};

TEST_F(WindowPlaceShown, TheFrameTopIsWhatAWindowManagerPutAboveTheWindow) {
  ASSERT_TRUE(mainWindow && mainWindow->shown());
  if (bq_frame_top(mainWindow) != 0) GTEST_SKIP() << "a window manager frames the windows here";
  {
    FakeFrame frame(mainWindow, 1, 20);
    EXPECT_EQ(bq_frame_top(mainWindow), 20);
  }
  EXPECT_EQ(bq_frame_top(mainWindow), 0);
  Fl_Window hidden(200, 100);
  EXPECT_EQ(bq_frame_top(&hidden), 0) << "a window not shown";
}

// The analyses manager and the view dialog are placed 31 pixels below the
// main window's top, over the lower edge of its top bar; under a window
// manager their title bars would cover the bar's buttons (Help, About and
// Quit, beside the manager) unless they come down by the title's height.
TEST_F(WindowPlaceShown, UnderAWindowManagerADialogComesDownByItsTitle) {
  ASSERT_TRUE(mainWindow && mainWindow->shown());
  Fl_Window dialog(400, 380);
  const int x = mainWindow->x() + mainWindow->w() - 5 - dialog.w(), y = mainWindow->y() + 31;
  bq_place_dialog(&dialog, x, y);
  const int frameTop = bq_frame_top(mainWindow);
  EXPECT_EQ(dialog.x(), x);
  EXPECT_EQ(dialog.y(), y + frameTop) << "without a window manager the place asked for";
  // Under a real window manager the test's own frame cannot stand in.
  if (frameTop != 0) return;
  {
    FakeFrame frame(mainWindow, 1, 24);
    bq_place_dialog(&dialog, x, y);
    EXPECT_EQ(dialog.x(), x);
    EXPECT_EQ(dialog.y(), y + 24) << "its title bar starts 31 pixels below the main window's top";
  }
}

}  // namespace
