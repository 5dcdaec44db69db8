// Helpers for the tests of the daz widgets and windows: real FLTK widgets on a
// real X display, driven by real events (xdotool through the X server, or
// FLTK's own event dispatch with the event state set).
//
// Tests that move the pointer and type share nothing with tests running at the
// same time: under ctest each runs on a display of its own (scripts/test.sh);
// run by hand, each test process starts an X server of its own (Xvfb) before
// FLTK opens its display, and the server ends with the process.
#pragma once

// GoogleTest comes before the X11 headers, whose macros (None, Bool...) would
// otherwise clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "toolkit/daz_files.h"

namespace daz_test {

inline pid_t& xvfbPid() {
  static pid_t pid = 0;
  return pid;
}

inline void stopPrivateDisplay() {
  if (xvfbPid() > 0) {
    kill(xvfbPid(), SIGTERM);
    waitpid(xvfbPid(), nullptr, 0);
    xvfbPid() = 0;
  }
}

// Starts Xvfb on a free display number and points DISPLAY at it; false when
// the server cannot be started.
inline bool startPrivateDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    char fd[16];
    snprintf(fd, sizeof fd, "%d", fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd, "-noreset", "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {0};
  size_t got = 0;
  while (got < sizeof buf - 1) {
    const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
    if (n <= 0) break;
    got += (size_t)n;
    if (buf[got - 1] == '\n') break;
  }
  close(fds[0]);
  if (got == 0) {
    waitpid(pid, nullptr, 0);
    return false;
  }
  xvfbPid() = pid;
  atexit(stopPrivateDisplay);
  const std::string display = ":" + std::string(buf, buf[got - 1] == '\n' ? got - 1 : got);
  setenv("DISPLAY", display.c_str(), 1);
  return true;
}

// True when ctest handed this test one of the X displays of scripts/test.sh
// for itself alone (the test's entry point then points DISPLAY at it).
inline bool displayOfItsOwn() {
  const char* alloc = getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
  return alloc && strncmp(alloc, "id:", 3) == 0 && alloc[3] >= '0' && alloc[3] <= '9';
}

inline int xdo(const std::string& args);

// A display of its own may have served other tests before: no button held
// down by one that ended mid-drag, and the pointer in the middle of the
// screen, where a new server puts it.
inline void startAsOnAFreshServer() {
  Window root, child;
  int rx, ry, wx, wy;
  unsigned mask = 0;
  XQueryPointer(fl_display, RootWindow(fl_display, fl_screen), &root, &child, &rx, &ry, &wx, &wy, &mask);
  for (int b = 1; b <= 5; b++)
    if (mask & (Button1Mask << (b - 1))) xdo("mouseup " + std::to_string(b));
  XWarpPointer(fl_display, None, RootWindow(fl_display, fl_screen), 0, 0, 0, 0, DisplayWidth(fl_display, fl_screen) / 2,
               DisplayHeight(fl_display, fl_screen) / 2);
  XSync(fl_display, False);
}

// Opens FLTK's display (once per process), on a private X server unless
// ctest gave the test a display of its own, and points the annexes directory
// at the built application tree, so the icons are found.
inline void openDisplay() {
  if (!fl_display) {
    if (!displayOfItsOwn()) {
      ASSERT_TRUE(startPrivateDisplay()) << "Xvfb could not be started";
    }
    fl_open_display();
    if (displayOfItsOwn()) startAsOnAFreshServer();
  }
  ASSERT_NE(fl_display, nullptr);
  daz_set_annexes_dir((bq_test::appTree() + "Annexes/").c_str());
}

inline void pump(double seconds = 0.05) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

// Processes events until the condition holds; false after the time-out.
inline bool waitUntil(const std::function<bool()>& cond, double timeout = 3.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// Hands FLTK the events it has been sent, a bounded number of rounds (a
// timer that keeps firing must not hold the test).
inline void drainEvents() {
  for (int i = 0; i < 200 && Fl::wait(0) > 0; i++) {
  }
}

// Lets the X server catch up with everything FLTK sent: what is to be drawn
// is drawn, the server has done it, and the events it answered with are
// handled.
inline void sync() {
  Fl::flush();
  if (fl_display) XSync(fl_display, False);
  drainEvents();
}

// Shows the window and waits until the server has mapped it, then draws it
// whole: the first draw otherwise waits for the server's expose event, which
// comes late on a busy machine, and a widget lays itself out as it draws.
inline void showAndWait(Fl_Window* w) {
  w->show();
  waitUntil(
      [w] {
        if (!w->shown() || !w->visible()) return false;
        XWindowAttributes a;
        return XGetWindowAttributes(fl_display, fl_xid(w), &a) && a.map_state == IsViewable;
      },
      10.0);
  w->redraw();
  sync();
}

// Runs xdotool on the test's display; its exit status.
inline int xdo(const std::string& args) {
  sync();
  const int status = std::system(("xdotool " + args).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int rootX(Fl_Widget* w) {
  if (Fl_Window* win = w->as_window()) return win->x_root();
  return w->window()->x_root() + w->x();
}
inline int rootY(Fl_Widget* w) {
  if (Fl_Window* win = w->as_window()) return win->y_root();
  return w->window()->y_root() + w->y();
}

// Waits until the X server shows the pointer in the state `there` asks for
// (its place on the screen and the buttons down, Button1Mask...), then hands
// FLTK every event the server sent up to then. The events of xdotool's moves
// and presses reach the server through another connection: on a busy machine
// they can come well after xdotool has ended, so a test waits for them, not
// for a time.
inline bool waitPointerState(const std::function<bool(int x, int y, unsigned buttons)>& there,
                             double timeout = 10.0) {
  const unsigned kButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
  const bool reached = waitUntil(
      [&] {
        Window root, child;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(fl_display, RootWindow(fl_display, fl_screen), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return there(rx, ry, mask & kButtons);
      },
      timeout);
  XSync(fl_display, False);
  drainEvents();
  return reached;
}

// The pointer at the screen point (kept on the screen, where the server
// keeps it), whatever the buttons.
inline bool waitPointerAt(int x, int y) {
  x = std::max(0, std::min(x, DisplayWidth(fl_display, fl_screen) - 1));
  y = std::max(0, std::min(y, DisplayHeight(fl_display, fl_screen) - 1));
  return waitPointerState([x, y](int px, int py, unsigned) { return px == x && py == y; });
}

// Exactly the buttons of `buttons` down, wherever the pointer is.
inline bool waitButtons(unsigned buttons) {
  return waitPointerState([buttons](int, int, unsigned down) { return down == buttons; });
}

inline unsigned buttonMask(int button) { return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0; }

// Pointer at (dx, dy) inside the widget.
inline void mouseTo(Fl_Widget* w, int dx, int dy) {
  const int x = rootX(w) + dx, y = rootY(w) + dy;
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
  waitPointerAt(x, y);
}

inline void click(Fl_Widget* w, int dx, int dy, int button = 1, int repeat = 1) {
  const int x = rootX(w) + dx, y = rootY(w) + dy;
  xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " + std::to_string(repeat) +
      " --delay 80 " + std::to_string(button));
  waitPointerAt(x, y);
  waitButtons(0);
}

// A drag of the real pointer with the left button, through the given screen
// points; each step is seen by FLTK, which merges pointer motions, before the
// next.
inline void dragThrough(const std::vector<std::pair<int, int>>& points) {
  for (size_t i = 0; i < points.size(); i++) {
    const int x = points[i].first, y = points[i].second;
    xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    waitPointerAt(x, y);
    if (i == 0) {
      xdo("mousedown 1");
      waitButtons(Button1Mask);
    }
  }
  xdo("mouseup 1");
  waitButtons(0);
}

// Key presses FLTK has handled, counted while keys are sent. (Not the
// releases: a press that closes its window leaves its release to no window.)
inline int& keyPresses() {
  static int n = 0;
  return n;
}
inline int countKeyPresses(int event, Fl_Window* window) {
  const int used = Fl::handle_(event, window);
  if (event == FL_KEYDOWN) keyPresses()++;
  return used;
}

// Runs xdotool and waits until FLTK has handled `presses` key presses,
// whatever they did. The keys reach the server through xdotool's own
// connection, and may come late.
inline void keysAndWait(const std::string& args, int presses) {
  const Fl_Event_Dispatch previous = Fl::event_dispatch();
  keyPresses() = 0;
  Fl::event_dispatch(countKeyPresses);
  xdo(args);
  waitUntil([presses] { return keyPresses() >= presses; }, 10.0);
  Fl::event_dispatch(previous);
}

inline void typeText(const std::string& text) {
  keysAndWait("type --delay 20 -- '" + text + "'", static_cast<int>(text.size()));
}

// Keys by their xdotool names, separated by blanks ("ctrl+a", "Down Return").
inline void key(const std::string& names) {
  int keys = 0;
  for (size_t i = 0; i < names.size(); i++) keys += names[i] != ' ' && (i == 0 || names[i - 1] == ' ');
  keysAndWait("key " + names, keys);
}

// Hands one event to the window as FLTK's dispatch does, with the event state
// set: the pointer at window coordinates (x, y), a mouse button or a key.
// Answers the window's own result (FLTK's dispatch answers 1 for every push).
inline int sendEvent(Fl_Window* win, int event, int x, int y, int button = 1, int clicks = 0, int keysym = 0) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = win->x_root() + x;
  Fl::e_y_root = win->y_root() + y;
  Fl::e_clicks = clicks;
  Fl::e_is_click = clicks ? 1 : 0;
  if (keysym) {
    Fl::e_keysym = keysym;
    Fl::e_state = 0;
  } else {
    Fl::e_keysym = FL_Button + button;
    Fl::e_state = (event == FL_PUSH || event == FL_DRAG) ? (FL_BUTTON1 << (button - 1)) : 0;
  }
  if (event == FL_PUSH) Fl::pushed(win);
  const int result = win->handle(event);
  if (event == FL_RELEASE) Fl::pushed(nullptr);
  return result;
}

// The window's pixels as RGB rows, top row first, read from the X server.
inline std::vector<unsigned char> windowPixels(Fl_Window* win) {
  sync();
  win->make_current();
  std::vector<unsigned char> rgb(static_cast<size_t>(win->w()) * win->h() * 3);
  fl_read_image(rgb.data(), 0, 0, win->w(), win->h());
  return rgb;
}

struct Rgb {
  int r, g, b;
};
inline Rgb pixelAt(const std::vector<unsigned char>& px, int width, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {px[i], px[i + 1], px[i + 2]};
}
inline Rgb rgbOf(Fl_Color c) {
  uchar r, g, b;
  Fl::get_color(c, r, g, b);
  return {r, g, b};
}
inline bool sameRgb(Rgb a, Rgb b, int tolerance = 0) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// Number of pixels of the rectangle equal to the colour.
inline int countRgb(const std::vector<unsigned char>& px, int width, int x, int y, int w, int h, Rgb c,
                    int tolerance = 0) {
  int n = 0;
  for (int j = y; j < y + h; j++) {
    for (int i = x; i < x + w; i++) {
      if (sameRgb(pixelAt(px, width, i, j), c, tolerance)) n++;
    }
  }
  return n;
}

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { openDisplay(); }
};

}  // namespace daz_test
