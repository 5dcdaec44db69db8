// GL views driven by callbacks: up to 20 OpenGL windows in a table, one of
// them the current view, each forwarding drawing, overlay drawing, mouse,
// wheel, keyboard, resize, enter, leave and drop events to plain functions
// set by the caller. The setters and queries act on the current view.
#pragma once

#include <FL/Fl_Gl_Window.H>

class dazGlView;

typedef void (*daz_gl_draw_fn)();
typedef void (*daz_gl_overlay_fn)(dazGlView* view);
typedef int (*daz_gl_mouse_down_fn)(int button, int x, int y, int clicks);
typedef int (*daz_gl_mouse_xy_fn)(int x, int y);
typedef int (*daz_gl_mouse_up_fn)(int x, int y, int clicks);
typedef int (*daz_gl_wheel_fn)(int dx, int dy);
typedef int (*daz_gl_keyboard_fn)(int key, int down);
typedef void (*daz_gl_resize_fn)(int x, int y, int w, int h);
typedef void (*daz_gl_enter_fn)(int x, int y);
typedef int (*daz_gl_drop_fn)(const char* text, int length);

class dazGlView : public Fl_Gl_Window {
 public:
  dazGlView(int x, int y, int w, int h, const char* label = 0);
  ~dazGlView() override;

  // Runs the draw function only while a redraw is needed (after a resize or
  // daz_redraw(1)); otherwise FLTK just shows the back buffer again.
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  void draw_overlay() override;

  int redrawNeeded;
  int cursorIndex;  // applied on the next push, drag or move
  daz_gl_draw_fn drawFn;
  daz_gl_overlay_fn overlayFn;
  daz_gl_mouse_down_fn mouseDownFn;
  daz_gl_mouse_xy_fn mouseDragFn;
  daz_gl_mouse_xy_fn mouseMoveFn;
  daz_gl_mouse_up_fn mouseUpFn;
  daz_gl_wheel_fn wheelFn;
  daz_gl_keyboard_fn keyboardFn;
  daz_gl_resize_fn resizeFn;
  daz_gl_enter_fn enterFn;
  daz_gl_mouse_xy_fn leaveFn;
  daz_gl_drop_fn dropFn;

 private:
  void showCursor();
};

enum { DAZ_MAX_GLVIEWS = 20 };
extern dazGlView* glView_list[DAZ_MAX_GLVIEWS];
extern int glView_nb;
extern dazGlView* gl_view;  // the current view, or null

// A new view (double-buffered RGB with depth, stencil and multisampling) in
// the current group, made the current view; null when 20 views exist.
dazGlView* daz_add_glview(int x, int y, int w, int h);
// For 0 <= i < count: view i and its GL context become current.
void daz_make_current(int i);

// Setters of the current view's functions; they answer the view, or null
// (and do nothing) without a current view.
dazGlView* daz_draw_fn(daz_gl_draw_fn fn);
dazGlView* daz_draw_overlay_fn(daz_gl_overlay_fn fn);
dazGlView* daz_mouse_down_fn(daz_gl_mouse_down_fn fn);
dazGlView* daz_mouse_drag_fn(daz_gl_mouse_xy_fn fn);
dazGlView* daz_mouse_move_fn(daz_gl_mouse_xy_fn fn);
dazGlView* daz_mouse_up_fn(daz_gl_mouse_up_fn fn);
dazGlView* daz_mouse_wheel_fn(daz_gl_wheel_fn fn);
dazGlView* daz_keyboard_fn(daz_gl_keyboard_fn fn);
dazGlView* daz_on_resize_fn(daz_gl_resize_fn fn);
dazGlView* daz_enter_fn(daz_gl_enter_fn fn);
dazGlView* daz_leave_fn(daz_gl_mouse_xy_fn fn);
dazGlView* daz_drop_fn(daz_gl_drop_fn fn);

// Width and height of the current view (0 without one).
int daz_w();
int daz_h();
// Sets the current view's redraw-needed flag, asks FLTK to redraw it and
// processes pending events; daz_redraw(0) shows the window again without
// running the draw function.
void daz_redraw(int flag);
void daz_make_overlay_current();
void daz_redraw_overlay();
// The native handle of the current view (0 without one or when not shown).
unsigned long daz_xid();
// View i's cursor (-1 for no view); the setter then processes pending events.
int daz_cursor_get(int i);
void daz_cursor_set(int i, int cursor);
// The index of the first view in that daz window, -1 for none or a bad id.
int daz_window_glid(int window_id);
// No tablet support: -1.
int daz_tablet_activate();
// GL set-up for the toolkit's drawing, with the current view's context
// current.
void daz_init_gl();
// Clears colour and depth to opaque black (with a current view).
void default_draw_fn();

// Forgets every view and the current one (the windows delete the views).
void daz_glview_clean();
