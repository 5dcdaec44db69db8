/*
 * Puts OpenGL views inside FLTK windows and passes their draw, resize and input events to plain
 * functions. daz_add_glview stores a new view in the table and selects it through gl_view; the
 * setters, daz_w and daz_redraw then act on that selected view, so a caller picks the view first,
 * with daz_make_current if needed. FLTK later calls draw, resize and handle on each view itself,
 * and these use the functions stored in that view, whichever one is selected.
 */
#include "toolkit/daz_glview.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <FL/x.H>

#include <cstdio>

#include "toolkit/daz_draw.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"
#include "toolkit/daz_window.h"

// A view's index here is its id for callers. Slots at or past glView_nb are null, and lower ones
// become null when their view is destroyed, so a lookup needs a null test as well as a range test.
dazGlView* glView_list[DAZ_MAX_GLVIEWS];
int glView_nb = 0;
dazGlView* gl_view = 0;

namespace {

// Key table entries rewritten at each key event of a view.
enum { kKeyCommand = 4, kKeyShift = 5, kKeyAlt = 6 };

}  // namespace

// ---------------------------------------------------------------------------
// dazGlView

dazGlView::dazGlView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label),
      redrawNeeded(1),
      cursorIndex(0),
      drawFn(default_draw_fn),
      overlayFn(0),
      mouseDownFn(0),
      mouseDragFn(0),
      mouseMoveFn(0),
      mouseUpFn(0),
      wheelFn(0),
      keyboardFn(0),
      resizeFn(0),
      enterFn(0),
      leaveFn(0),
      dropFn(0) {}

dazGlView::~dazGlView() {
  // The view dies with its window: its slot stays (the table is never
  // compacted) but no longer points at it.
  for (int i = 0; i < DAZ_MAX_GLVIEWS; i++) {
    if (glView_list[i] == this) glView_list[i] = 0;
  }
  if (gl_view == this) gl_view = 0;
}

// drawFn runs only while redrawNeeded is set, so a plain FLTK redraw does not call it. gl_view is
// left alone: inside drawFn, daz_w and daz_h still report the selected view, which may be another
// one.
void dazGlView::draw() {
  if (drawFn && redrawNeeded) {
    make_current();
    drawFn();
  }
  redrawNeeded = 0;
}

void dazGlView::draw_overlay() {
  if (overlayFn) overlayFn(this);
}

void dazGlView::resize(int x, int y, int w, int h) {
  // Runs before the base class stores the new geometry: inside resizeFn, w() and h() still give
  // the old size, and the arguments give the new one.
  if (resizeFn) resizeFn(x, y, w, h);
  Fl_Gl_Window::resize(x, y, w, h);
  redrawNeeded = 1;
}

namespace {
// The cursor last shown over any view.
int lastCursor = 0;
}  // namespace

// lastCursor is shared by the views, so moving between two views with the same cursorIndex makes
// no call, while different indexes switch the cursor on the first push, drag or move.
void dazGlView::showCursor() {
  if (cursorIndex == lastCursor) return;
  daz_cursor_enable(this, cursorIndex);
  lastCursor = cursorIndex;
}

int dazGlView::handle(int event) {
  const int x = Fl::event_x();
  const int y = Fl::event_y();
  int taken = 0;
  switch (event) {
    // FLTK sends the drags and the release only to a widget that took the push, so mouseDownFn
    // must return nonzero to get them.
    case FL_PUSH: {
      showCursor();
      const int b = Fl::event_button();
      const int button = (b == FL_MIDDLE_MOUSE) ? 2 : (b == FL_RIGHT_MOUSE ? 3 : 1);
      if (mouseDownFn) taken = mouseDownFn(button, x, y, Fl::event_clicks());
      break;
    }
    case FL_RELEASE:
      if (!mouseUpFn) return Fl_Gl_Window::handle(event);
      taken = mouseUpFn(x, y, Fl::event_clicks());
      break;
    case FL_ENTER:
      if (enterFn) enterFn(x, y);
      // Taken even without enterFn, because FLTK sends moves and the leave event to the widget
      // that accepted the enter.
      return 1;
    case FL_LEAVE:
      if (!leaveFn) return Fl_Gl_Window::handle(event);
      taken = leaveFn(x, y);
      break;
    case FL_DRAG:
      showCursor();
      if (mouseDragFn) taken = mouseDragFn(x, y);
      break;
    case FL_KEYDOWN:
    case FL_SHORTCUT: {
      // Stored before the keyboardFn test, so the key table is updated even for views without one.
      // The entries hold FLTK's mask bits, hence zero or nonzero rather than 0 or 1.
      const int state = Fl::event_state();
      dazKeys[kKeyCommand] = state & FL_COMMAND;
      dazKeys[kKeyShift] = state & FL_SHIFT;
      dazKeys[kKeyAlt] = state & FL_ALT;
      if (!keyboardFn) return Fl_Gl_Window::handle(event);
      // When this returns 0 and nothing else takes the key, FLTK offers it again as FL_SHORTCUT,
      // so keyboardFn can see one press twice.
      taken = keyboardFn(Fl::event_key(), 1);
      break;
    }
    case FL_MOVE:
      showCursor();
      if (mouseMoveFn) taken = mouseMoveFn(x, y);
      break;
    // A drop arrives here too: after FL_DND_RELEASE is accepted, FLTK delivers the dropped text as
    // a paste.
    case FL_PASTE:
      std::printf("\n PASTE : %s", Fl::event_text() ? Fl::event_text() : "");
      std::fflush(stdout);
      if (dropFn) taken = dropFn(Fl::event_text(), Fl::event_length());
      break;
    case FL_MOUSEWHEEL:
      if (!wheelFn) return Fl_Gl_Window::handle(event);
      taken = wheelFn(Fl::event_dx(), Fl::event_dy());
      break;
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      // Taken, so that views accept drops.
      return 1;
    default:
      break;
  }
  if (taken) return 1;
  return Fl_Gl_Window::handle(event);
}

// ---------------------------------------------------------------------------
// The view table

dazGlView* daz_add_glview(int x, int y, int w, int h) {
  // Counts slots ever used, since destroyed views do not give theirs back.
  if (glView_nb >= DAZ_MAX_GLVIEWS) return 0;
  dazGlView* view = new dazGlView(x, y, w, h);
  view->box(FL_NO_BOX);
  view->mode(FL_DOUBLE | FL_RGB | FL_DEPTH | FL_STENCIL | FL_MULTISAMPLE);
  glView_list[glView_nb] = view;
  glView_nb++;
  gl_view = view;
  return view;
}

void daz_make_current(int i) {
  if (i < 0 || i >= glView_nb || !glView_list[i]) return;
  gl_view = glView_list[i];
  // A view not yet shown is still selected, so its functions can be set early, but its GL context
  // is left alone until it has a window.
  if (gl_view->shown()) gl_view->make_current();
}

#define DAZ_GL_SETTER(name, type, field) \
  dazGlView* name(type fn) {             \
    if (!gl_view) return 0;              \
    gl_view->field = fn;                 \
    return gl_view;                      \
  }

DAZ_GL_SETTER(daz_draw_fn, daz_gl_draw_fn, drawFn)
DAZ_GL_SETTER(daz_draw_overlay_fn, daz_gl_overlay_fn, overlayFn)
DAZ_GL_SETTER(daz_mouse_down_fn, daz_gl_mouse_down_fn, mouseDownFn)
DAZ_GL_SETTER(daz_mouse_drag_fn, daz_gl_mouse_xy_fn, mouseDragFn)
DAZ_GL_SETTER(daz_mouse_move_fn, daz_gl_mouse_xy_fn, mouseMoveFn)
DAZ_GL_SETTER(daz_mouse_up_fn, daz_gl_mouse_up_fn, mouseUpFn)
DAZ_GL_SETTER(daz_mouse_wheel_fn, daz_gl_wheel_fn, wheelFn)
DAZ_GL_SETTER(daz_keyboard_fn, daz_gl_keyboard_fn, keyboardFn)
DAZ_GL_SETTER(daz_on_resize_fn, daz_gl_resize_fn, resizeFn)
DAZ_GL_SETTER(daz_enter_fn, daz_gl_enter_fn, enterFn)
DAZ_GL_SETTER(daz_leave_fn, daz_gl_mouse_xy_fn, leaveFn)
DAZ_GL_SETTER(daz_drop_fn, daz_gl_drop_fn, dropFn)

#undef DAZ_GL_SETTER

int daz_w() { return gl_view ? gl_view->w() : 0; }

int daz_h() { return gl_view ? gl_view->h() : 0; }

void daz_redraw(int flag) {
  if (!gl_view) return;
  gl_view->redrawNeeded = flag;
  gl_view->redraw();
  // Handles pending events and redraws now, so other callbacks may run before this returns.
  Fl::wait(0);
}

void daz_make_overlay_current() {
  if (gl_view && gl_view->shown()) gl_view->make_overlay_current();
}

void daz_redraw_overlay() {
  if (!gl_view) return;
  gl_view->redraw_overlay();
  Fl::wait(0);
}

unsigned long daz_xid() {
  if (!gl_view || !gl_view->shown()) return 0;
  return static_cast<unsigned long>(fl_xid(gl_view));
}

int daz_cursor_get(int i) {
  if (i < 0 || i >= DAZ_MAX_GLVIEWS || !glView_list[i]) return -1;
  return glView_list[i]->cursorIndex;
}

void daz_cursor_set(int i, int cursor) {
  if (i < 0 || i >= DAZ_MAX_GLVIEWS || !glView_list[i]) return;
  // Only stored here; showCursor applies it at the view's next push, drag or move.
  glView_list[i]->cursorIndex = cursor;
  Fl::wait(0);
}

int daz_window_glid(int window_id) {
  if (window_id < 0 || window_id >= DAZ_MAX_WINDOWS) return -1;
  dazWindow* win = dazWindow_list[window_id];
  if (!win) return -1;
  for (int i = 0; i < glView_nb; i++) {
    // The lowest slot wins: with views 0 and 2 in the same window, the result is 0.
    if (glView_list[i] && glView_list[i]->window() == win) return i;
  }
  return -1;
}

int daz_tablet_activate() { return -1; }

void daz_init_gl() {
  daz_drawing_init();
  daz_image_init();
  glEnableClientState(GL_VERTEX_ARRAY);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  // Rows are packed without padding: a 3-pixel RGB row of bytes takes 9 bytes, where the GL
  // default of 4 would make it 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void default_draw_fn() {
  if (!gl_view) return;
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void daz_glview_clean() {
  // Forgets the views without deleting them; ids start again at 0.
  for (int i = 0; i < DAZ_MAX_GLVIEWS; i++) glView_list[i] = 0;
  glView_nb = 0;
  gl_view = 0;
}
