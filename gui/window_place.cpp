/*
 * Turns a wanted visible corner into a window position: the main window's frame is measured
 * through Xlib, its height counted while clamping to the work area, then the dialog is moved.
 */
#include "gui/window_place.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>

#include "gui/main_window.h"

int bq_frame_top(Fl_Window* window) {
  if (!window || !window->shown() || window->parent() || !fl_display) return 0;
  // A window manager reparents the window into a frame of its own (some into
  // nested ones): the top-most ancestor below the root is what shows.
  Window w = fl_xid(window), frame = w;
  for (;;) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(fl_display, w, &root, &up, &children, &count)) return 0;
    // Xlib allocates this list on every round, so it is freed before the loop can leave.
    if (children) XFree(children);
    if (up == root || up == 0) break;
    frame = w = up;
  }
  if (frame == fl_xid(window)) return 0;
  Window child;
  int wx = 0, wy = 0, fx = 0, fy = 0;
  const Window root = RootWindow(fl_display, fl_screen);
  XTranslateCoordinates(fl_display, fl_xid(window), root, 0, 0, &wx, &wy, &child);
  XTranslateCoordinates(fl_display, frame, root, 0, 0, &fx, &fy, &child);
  // A frame at root y 100 around a window at 128 gives 28.
  return std::max(0, wy - fy);
}

void bq_place_within(int x, int y, int w, int h, int frame_top, int ax, int ay, int aw, int ah, int* px, int* py) {
  int top = y;
  const int height = h + frame_top;
  x = std::min(x, ax + aw - w);
  top = std::min(top, ay + ah - height);
  // These limits come last and win: height 700 in a 600-high area at 0 gives top -100, then 0.
  x = std::max(x, ax);
  top = std::max(top, ay);
  *px = x;
  *py = top + frame_top;
}

void bq_place_dialog(Fl_Window* dialog, int x, int y) {
  if (!dialog) return;
  const int frame_top = bq_frame_top(mainWindow);
  int ax = 0, ay = 0, aw = 0, ah = 0;
  Fl::screen_work_area(ax, ay, aw, ah, x, y);
  int px = x, py = y;
  // With an empty work area the point is used as given, without the frame height.
  if (aw > 0 && ah > 0) bq_place_within(x, y, dialog->w(), dialog->h(), frame_top, ax, ay, aw, ah, &px, &py);
  dialog->position(px, py);
}
