/*
 * Keeps the toolkit's windows in a fixed table and gives the application access to them, and to
 * their widgets, by integer ids. An id leads to a slot in the table, and a widget id to an entry
 * in that window's registry, whose kind decides which class the widget is cast to. Events of
 * registered widgets travel the other way: tools_callback finds the enclosing dazWindow, which
 * handles the title bar buttons itself and sends other ids to the application. The first window
 * opened becomes the main one, and closing or deleting it is treated apart. Many calls end with
 * Fl::wait(0), so callbacks may run inside them.
 */
#include "toolkit/daz_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Tooltip.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit/daz_browser.h"
#include "toolkit/daz_clean.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_glview.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_media.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

// The slot number is the window's id. A freed slot is given to the next window added, so an id
// means something only while its window lives.
dazWindow* dazWindow_list[DAZ_MAX_WINDOWS];
// The first window opened by daz_start_window. Later ones are centred on it by default, and
// daz_window_delete refuses it.
dazWindow* mzglWindow = 0;
// Borrowed pointers handed out by index. A slot is set to null when its window dies, but it is not
// reused until daz_widget_fast_access_clean, so the other indexes stay valid.
Fl_Widget* dazWidget_list[DAZ_MAX_FAST_WIDGETS];
int fast_access_nb = 0;
Fl_Cursor dazSystemCursors[10] = {FL_CURSOR_DEFAULT, FL_CURSOR_ARROW, FL_CURSOR_CROSS, FL_CURSOR_WAIT,
                                  FL_CURSOR_HAND,    FL_CURSOR_HELP,  FL_CURSOR_MOVE,  FL_CURSOR_NESW,
                                  FL_CURSOR_NWSE,    FL_CURSOR_NONE};

namespace {

daz_atclose_fn close_function = 0;
// While this is false, window_at answers null for every id; daz_add_window empties the table once
// and sets it.
bool window_table_cleared = false;

// Height of the title zone where a double click toggles full screen.
const int kTitleZone = 24;

// The title bar of a decorated window: shows its focused or unfocused image as
// the tiled middle image of the textured box.
class dazWindowTitleBox : public dazTexturedBox {
 public:
  dazWindowTitleBox(int x, int y, int w, int h) : dazTexturedBox(x, y, w, h), focused(0), unfocused(0) {}
  ~dazWindowTitleBox() override {
    // The middle image is one of the two title images: drop them here so the
    // textured box does not delete one of them twice.
    middleImage = 0;
    delete focused;
    delete unfocused;
  }
  void show_focus(bool on) {
    Fl_Image* img = on ? focused : unfocused;
    // With no image for the wanted state the current one stays, so a title bar with a single image
    // keeps showing it.
    if (img) middleImage = img;
  }

  Fl_Image* focused;
  Fl_Image* unfocused;
};

// Draws the grip and changes the cursor, but does not take the press: handle answers 0 to it, so
// the event comes back to dazWindow::handle, which does the resizing.
class dazResizeBox : public Fl_Box {
 public:
  dazResizeBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  int handle(int event) override {
    Fl_Window* win = window();
    if (event == FL_ENTER) {
      if (win) win->cursor(FL_CURSOR_NWSE, FL_BLACK, FL_WHITE);
      return 1;
    }
    if (event == FL_LEAVE) {
      if (win) win->cursor(FL_CURSOR_DEFAULT);
      return 1;
    }
    return 0;
  }
  void draw() override {
    draw_box();
    // A few diagonal grip lines.
    fl_color(fl_darker(color()));
    // Three parallel lines, for d of 4, 8 and 12, each running from the right edge down to the
    // bottom edge.
    for (int d = 4; d <= 12; d += 4) fl_line(x() + w() - 2, y() + h() - 2 - d, x() + w() - 2 - d, y() + h() - 2);
  }
};

// Keeps the images loaded for a window's decoration: the buttons only borrow
// them, so they are deleted with the window, when its children go.
class dazImageKeeper : public Fl_Widget {
 public:
  // A widget of no size that stays hidden: it is in the window just so that its destructor runs
  // with those of the other children.
  dazImageKeeper() : Fl_Widget(0, 0, 0, 0) {
    box(FL_NO_BOX);
    hide();
  }
  ~dazImageKeeper() override {
    for (Fl_Image* img : images) delete img;
  }
  void draw() override {}
  // Passes the image through so the call can wrap a load, and lets null pass for an image that
  // could not be found. Hand each image over once, since each entry is deleted.
  Fl_Image* keep(Fl_Image* img) {
    if (img) images.push_back(img);
    return img;
  }
  std::vector<Fl_Image*> images;
};

// The way by which the functions taking an id reach a window: a bad id or an empty slot gives
// null, and they turn that into a neutral answer.
dazWindow* window_at(int id) {
  if (id < 0 || id >= DAZ_MAX_WINDOWS || !window_table_cleared) return 0;
  return dazWindow_list[id];
}

// kind is written only when the widget is found, which is why callers set it to 0 beforehand.
Fl_Widget* widget_at(int id, int widget_id, int* kind = 0) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  dazWidgetInfo* info = win->getWidgetInfo(widget_id);
  if (!info) return 0;
  if (kind) *kind = info->kind;
  return info->widget;
}

// Widget id -1 names the window itself, so its geometry reads like a widget's.
Fl_Widget* widget_or_window(int id, int widget_id) {
  if (widget_id == -1) return window_at(id);
  return widget_at(id, widget_id);
}

// The button's normal image back as its label image.
void reset_button_image(Fl_Widget* w) {
  // A null widget is harmless, as the cast then gives null; windows without a title bar rely on
  // this in hide and iconize.
  if (dazButton* b = dynamic_cast<dazButton*>(w)) b->Fl_Button::image(b->normalImage);
}

Fl_Image* annex_image(const char* name) {
  const char* path = daz_get_annexes_file(name);
  return path ? daz_fl_image(path, false) : 0;
}

// Builds one title bar button from three files named after the stem, such as
// icones/daz-close-box1.png for the normal state, 2 for hover and 3 for pushed. The normal image
// must be set before the hover one, which would otherwise take its place, and the box is removed
// afterwards because on_image sets a flat one.
dazButton* decoration_button(dazWindow* win, dazImageKeeper* keeper, int x, const char* stem, int id) {
  char name[80];
  dazButton* b = new dazButton(x, 5, 15, 15);
  snprintf(name, sizeof name, "icones/%s1.png", stem);
  b->image(keeper->keep(annex_image(name)));
  snprintf(name, sizeof name, "icones/%s2.png", stem);
  b->on_image(keeper->keep(annex_image(name)));
  snprintf(name, sizeof name, "icones/%s3.png", stem);
  b->push_image(keeper->keep(annex_image(name)));
  // The images carry the title bar under them: no box of its own.
  b->box(FL_NO_BOX);
  win->registerWidget(b, id, DAZ_KIND_PUSH_BUTTON);
  return b;
}

// Turning a button on goes through setonly, so the radio siblings go off; turning it off touches
// just this one. dazButton comes first because it is a Fl_Button too and its own methods keep the
// images in step.
void set_button_on(Fl_Widget* w, int on) {
  if (dazButton* b = dynamic_cast<dazButton*>(w)) {
    if (on) {
      b->setonly();
    } else {
      b->value(0);
    }
  } else if (Fl_Button* fb = dynamic_cast<Fl_Button*>(w)) {
    if (on) {
      fb->setonly();
    } else {
      fb->value(0);
    }
  }
}

}  // namespace

// ================================================================ dazWindow

namespace {
// Clears the fast-access entries that point into a group about to be deleted.
// The entries are compared, never followed: one may name a widget deleted
// earlier on its own.
void forget_fast_access(Fl_Group* group) {
  for (int c = 0; c < group->children(); c++) {
    Fl_Widget* child = group->child(c);
    for (int i = 0; i < fast_access_nb; i++) {
      // The slot is emptied, not removed, so indexes already given out keep pointing at their own
      // widgets.
      if (dazWidget_list[i] == child) dazWidget_list[i] = 0;
    }
    if (Fl_Group* g = child->as_group()) forget_fast_access(g);
  }
}
}  // namespace

dazWindow::dazWindow(int w, int h, const char* label) : Fl_Double_Window(w, h, label) {
  type(FL_DOUBLE_WINDOW);
  init();
}

dazWindow::dazWindow(int x, int y, int w, int h, const char* label) : Fl_Double_Window(x, y, w, h, label) {
  type(FL_DOUBLE_WINDOW);
  init();
}

void dazWindow::init() {
  color(52);
  box(FL_FLAT_BOX);
  // Stays -1 until daz_add_window gives the window a slot.
  windowId = -1;
  memset(titleText, 0, sizeof titleText);
  widgetsCallback = 0;
  events = 1;
  registryCount = 0;
  registryCapacity = 5;
  registry = static_cast<dazWidgetInfo*>(malloc(sizeof(dazWidgetInfo) * registryCapacity));
  // With a capacity of 0 the first registerWidget calls realloc on a null pointer, which then
  // allocates afresh.
  if (!registry) registryCapacity = 0;
  attached = 0;
  attachedLength = 0;
  parentWindow = 0;
  followMode = 3;
  resizeBox = 0;
  minW = 100;
  minH = 100;
  maxW = 0;
  maxH = 0;
  shrinkHeight = h();
  fullScreen = 0;
  savedX = savedY = savedW = savedH = 0;
  region = 0;
  regionCount = 0;
}

// Runs before the base class deletes the children, so the resize box and the other widgets can
// still be reached here. Attached windows are released, not deleted. detachWindow empties slots
// without shortening the list, which makes it usable inside the loop.
dazWindow::~dazWindow() {
  if (parentWindow) parentWindow->detachWindow(this);
  for (int i = 0; i < attachedLength; i++) {
    if (attached[i]) detachWindow(attached[i]);
  }
  free(attached);
  free(registry);
  free(region);
  attached = 0;
  registry = 0;
  region = 0;
  attachedLength = registryCount = regionCount = 0;
  // A window deleted by its owner leaves no dangling entry in the tables.
  if (windowId >= 0 && windowId < DAZ_MAX_WINDOWS && dazWindow_list[windowId] == this) {
    dazWindow_list[windowId] = 0;
  }
  if (mzglWindow == this) mzglWindow = 0;
  // Needs the list of children, so it has to happen here and not after the base destructor.
  forget_fast_access(this);
}

// An exposed part of the window is drawn with the whole window: a label
// beside its widget (check and radio buttons, fields) lies outside the
// widget's box, and a part drawn alone would paint the background over such a
// label without drawing the widget that owns it.
void dazWindow::draw() {
  fl_push_no_clip();
  Fl_Double_Window::draw();
  fl_pop_clip();
}

void dazWindow::show() { Fl_Double_Window::show(); }

void dazWindow::hide() {
  // Brings the close button back to its normal image, so that the window does not reappear with
  // the hover or pushed one.
  reset_button_image(getWidget(DAZ_ID_CLOSE));
  Fl_Double_Window::hide();
}

void dazWindow::iconize() {
  reset_button_image(getWidget(DAZ_ID_MINIMIZE));
  Fl_Double_Window::iconize();
}

// The text is copied because FLTK keeps just the pointer given to label, and titleText lives as
// long as the window. Longer titles are cut; the memset guarantees the ending zero. Null gives an
// empty title. Without a system border the title box shows the same buffer.
void dazWindow::title(const char* text) {
  memset(titleText, 0, sizeof titleText);
  if (text) strncpy(titleText, text, sizeof titleText - 1);
  Fl_Double_Window::label(titleText);
  if (!border()) {
    if (Fl_Widget* box = getWidget(DAZ_ID_TITLE)) box->label(titleText);
    redraw();
  }
}

void dazWindow::size_range(int minw, int minh, int maxw, int maxh, int dw, int dh, int aspect) {
  // The limits are also stored, because a drag of the resize box goes through handle, which has to
  // apply them itself. A maximum of 0 means no limit there.
  Fl_Double_Window::size_range(minw, minh, maxw, maxh, dw, dh, aspect);
  minW = minw;
  minH = minh;
  maxW = maxw;
  maxH = maxh;
}

// Answers the position in the registry, not the id, or -1 on failure. The capacity goes from 5 to
// 15, 25 and so on; when realloc fails the old block is still in place and stays in use. An id
// registered twice is not refused, but lookups find the first.
int dazWindow::registerWidget(Fl_Widget* widget, int id, int kind) {
  if (!widget) return -1;
  if (registryCount >= registryCapacity) {
    dazWidgetInfo* grown =
        static_cast<dazWidgetInfo*>(realloc(registry, sizeof(dazWidgetInfo) * (registryCapacity + 10)));
    if (!grown) return -1;
    registry = grown;
    registryCapacity += 10;
  }
  // A colour button keeps its own callback, which opens the colour chooser.
  if (kind != DAZ_KIND_COLOR_BUTTON) widget->callback(tools_callback, (void*)(intptr_t)id);
  registry[registryCount].id = id;
  registry[registryCount].kind = kind;
  registry[registryCount].widget = widget;
  return registryCount++;
}

// The pointer leads into the registry, which may move when another widget is registered, so use it
// at once and do not keep it.
dazWidgetInfo* dazWindow::getWidgetInfo(int id) {
  for (int i = 0; i < registryCount; i++) {
    if (registry[i].id == id) return &registry[i];
  }
  return 0;
}

Fl_Widget* dazWindow::getWidget(int id) {
  dazWidgetInfo* info = getWidgetInfo(id);
  return info ? info->widget : 0;
}

// Makes child follow this window and answers its slot. A child already in the list just gets the
// new mode; otherwise the first empty slot is used before the list grows by one. The child must
// have no other parent, which daz_window_attach_window checks.
int dazWindow::attachWindow(dazWindow* child, int mode) {
  if (!child || child == this) return -1;
  int slot = -1;
  for (int i = 0; i < attachedLength; i++) {
    if (attached[i] == child) {
      child->followMode = mode;
      return i;
    }
    if (!attached[i] && slot < 0) slot = i;
  }
  if (slot < 0) {
    dazWindow** grown = static_cast<dazWindow**>(realloc(attached, sizeof(dazWindow*) * (attachedLength + 1)));
    if (!grown) return -1;
    attached = grown;
    slot = attachedLength++;
  }
  attached[slot] = child;
  child->parentWindow = this;
  child->followMode = mode;
  // An attached window cannot be dragged or resized by the user, as handle ignores presses on it,
  // so its grip is hidden until it is detached.
  if (child->resizeBox) child->resizeBox->hide();
  return slot;
}

void dazWindow::detachWindow(dazWindow* child) {
  for (int i = 0; i < attachedLength; i++) {
    if (attached[i] && attached[i] == child) {
      // The slot is left empty rather than closed up, so the positions of the other attached
      // windows do not change. A window that is not in the list is left untouched.
      attached[i] = 0;
      child->parentWindow = 0;
      child->followMode = 0;
      if (child->resizeBox) child->resizeBox->show();
      return;
    }
  }
}

void dazWindow::showImageButton(int id, bool visible) {
  Fl_Widget* w = getWidget(id);
  if (!w) return;
  if (visible) {
    w->show();
  } else {
    // Reset while hiding, so the button starts from its normal image when it is shown again. It
    // was just clicked and would otherwise keep its hover or pushed image.
    reset_button_image(w);
    w->hide();
  }
}

// The two maximize buttons share one place and swap visibility with the state. On a window without
// them showImageButton does nothing.
void dazWindow::toggleFullScreen() {
  if (fullScreen) {
    fullscreen_off(savedX, savedY, savedW, savedH);
    fullScreen = 0;
    showImageButton(DAZ_ID_MAXIMIZED, false);
    showImageButton(DAZ_ID_MAXIMIZE, true);
    if (resizeBox) resizeBox->show();
  } else {
    // The geometry must be saved before fullscreen() changes it; leaving full screen puts the
    // window back there.
    savedX = x();
    savedY = y();
    savedW = w();
    savedH = h();
    fullscreen();
    fullScreen = 1;
    showImageButton(DAZ_ID_MAXIMIZE, false);
    showImageButton(DAZ_ID_MAXIMIZED, true);
    if (resizeBox) resizeBox->hide();
  }
}

void dazWindow::toggleShrink() {
  // A rolled-up window is 25 high, the height of the title bar, so the height itself tells the
  // state. A window of 400 is stored as 400 and goes to 25; the next call finds 25 and returns to
  // 400.
  if (h() < 26) {
    resize(x(), y(), w(), shrinkHeight);
    showImageButton(DAZ_ID_SHRINKED, false);
    showImageButton(DAZ_ID_SHRINK, true);
  } else {
    shrinkHeight = h();
    resize(x(), y(), w(), 25);
    showImageButton(DAZ_ID_SHRINK, false);
    showImageButton(DAZ_ID_SHRINKED, true);
  }
}

void dazWindow::focus(bool focused) {
  // The focus look applies to windows that draw their own title bar; with a system border there is
  // nothing to change.
  if (border()) return;
  dazWindowTitleBox* box = dynamic_cast<dazWindowTitleBox*>(getWidget(DAZ_ID_TITLE));
  if (!box) return;
  box->show_focus(focused);
  redraw();
  Fl::wait(0);
}

void dazWindow::setRegion(const int* points, int n) {
  free(region);
  region = 0;
  regionCount = 0;
  // n counts points, each an x and a y, so 2 * n ints are read. Fewer than three points enclose no
  // area and, like null, leave the window without a region.
  if (!points || n < 3) return;
  region = static_cast<int*>(malloc(sizeof(int) * 2 * n));
  if (!region) return;
  memcpy(region, points, sizeof(int) * 2 * n);
  regionCount = n;
}

// Minimize, maximize and shrink are dealt with here. The close button is not among them: like any
// other id it goes to the application's callback, and without a callback nothing happens.
void dazWindow::widgetsCB(int id) {
  switch (id) {
    case DAZ_ID_MINIMIZE:
      iconize();
      break;
    case DAZ_ID_MAXIMIZE:
    case DAZ_ID_MAXIMIZED:
      toggleFullScreen();
      break;
    case DAZ_ID_SHRINK:
    case DAZ_ID_SHRINKED:
      toggleShrink();
      break;
    default:
      if (widgetsCallback) widgetsCallback(windowId, id);
      break;
  }
}

// The callback that registerWidget installs; data carries the widget id as an integer. The widget
// may sit in nested groups, so the parents are climbed until a dazWindow is met.
void tools_callback(Fl_Widget* widget, void* data) {
  Fl_Widget* p = widget->parent();
  dazWindow* win = 0;
  while (p && !(win = dynamic_cast<dazWindow*>(p))) p = p->parent();
  if (win) win->widgetsCB((int)(intptr_t)data);
  Fl::wait(0);
}

void dazWindow::resize(int X, int Y, int W, int H) {
  // Read before the base call overwrites them; the moves of attached windows are computed as
  // differences from these values.
  const int oldX = x(), oldY = y(), oldW = w(), oldH = h();
  Fl_Double_Window::resize(X, Y, W, H);
  if (attachedLength == 0) {
    if (W == oldW && H == oldH) {
      // A pure move: GL views must be told so their surface follows.
      for (int i = 0; i < registryCount; i++) {
        if (registry[i].kind != DAZ_KIND_GL_VIEW || !registry[i].widget) continue;
        Fl_Widget* v = registry[i].widget;
        v->resize(v->x(), v->y(), v->w(), v->h());
      }
    }
    return;
  }
  for (int i = 0; i < attachedLength; i++) {
    dazWindow* child = attached[i];
    if (!child) continue;
    if (child->followMode == DAZ_FOLLOW_CENTRED) {
      // Half of what is left on each side: a child 200 wide in a window 800 wide starts 300 to the
      // right of X. It keeps its own size.
      child->resize(X + (int)((W - child->w()) * 0.5f), Y + (int)((H - child->h()) * 0.5f), child->w(),
                    child->h());
    } else {
      // The child moves by as much as this window. With the width flag the growth is added too: a
      // move of 10 and a widening of 50 shift it by 60, which keeps its distance from the right
      // edge. Flags change the place, not the size, and resize being virtual, the child's own
      // attached windows follow in turn.
      int nx = child->x() + (X - oldX);
      int ny = child->y() + (Y - oldY);
      if (child->followMode & DAZ_FOLLOW_WIDTH) nx += W - oldW;
      if (child->followMode & DAZ_FOLLOW_HEIGHT) ny += H - oldH;
      child->resize(nx, ny, child->w(), child->h());
    }
  }
}

int dazWindow::handle(int event) {
  enum { NONE, MOVE, RESIZE };
  // One drag at a time for all windows.
  static int pressX = 0, pressY = 0, mode = NONE, result = 0;
  if (!events) return 0;
  // The widgets get the event first; what follows sees only what none of them took, which is why a
  // press on a button does not move the window.
  result = Fl_Double_Window::handle(event);
  if (result) return result;
  switch (event) {
    case FL_PUSH: {
      // With a system border the window manager does the moving, and an attached window is moved
      // by its parent.
      if (border() || parentWindow) return result;
      pressX = Fl::event_x();
      pressY = Fl::event_y();
      mode = NONE;
      // A double click on the title zone toggles full screen when the window can be resized and
      // has a title box. Either way it leaves mode at NONE, so no drag starts.
      if (pressY >= 0 && pressY < kTitleZone && Fl::event_clicks()) {
        if (resizable() && getWidgetInfo(DAZ_ID_TITLE)) {
          toggleFullScreen();
          return 1;
        }
        return 0;
      }
      if (!fullScreen) {
        if (resizeBox && resizable() && pressX >= w() - resizeBox->w() && pressY >= h() - resizeBox->h()) {
          mode = RESIZE;
        } else {
          mode = MOVE;
        }
      }
      return 1;
    }
    case FL_DRAG: {
      const int ex = Fl::event_x(), ey = Fl::event_y();
      if (mode == MOVE) {
        // Event positions are relative to the window, which moves along with the mouse, so the
        // press point stays the reference and is not updated. Pressed at 50 and now at 58, the
        // window moves 8 and the mouse is at 50 again.
        resize(x() + ex - pressX, y() + ey - pressY, w(), h());
        return 1;
      }
      if (mode == RESIZE) {
        int nw = w() + (ex - pressX);
        int nh = h() + (ey - pressY);
        if (nw < minW) nw = minW;
        if (nh < minH) nh = minH;
        if (maxW && nw > maxW) nw = maxW;
        if (maxH && nh > maxH) nh = maxH;
        resize(x(), y(), nw, nh);
        // Here the window's origin stays put, so the reference must advance with each step, or the
        // same movement would be added again at the next drag event.
        pressX = ex;
        pressY = ey;
        return 1;
      }
      return result;
    }
    case FL_RELEASE: {
      const bool had_mode = mode != NONE;
      mode = NONE;
      return had_mode ? 1 : result;
    }
    case FL_ENTER:
    case FL_PASTE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      // Every daz window accepts drops.
      return 1;
    default:
      return result;
  }
}

// ================================================================ decoration

void daz_window_wm(dazWindow* win, bool with_resize_box, const char* options) {
  if (!win) return;
  // Saved and put back at the end, so a caller in the middle of filling a group can go on adding
  // to it.
  Fl_Group* previous = Fl_Group::current();
  win->begin();
  const int W = win->w(), H = win->h();
  if (with_resize_box) {
    Fl_Group* corner = new Fl_Group(W - 18, H - 16, 18, 16);
    corner->box(FL_NO_BOX);
    Fl_Box* anchor = new Fl_Box(W - 18, H - 16, 1, 1);
    anchor->box(FL_NO_BOX);
    dazResizeBox* box = new dazResizeBox(W - 16, H - 16, 15, 15);
    box->box(FL_FLAT_BOX);
    box->color(45);
    // When the corner group gets wider, the one-pixel anchor column takes up the change, so the
    // grip to its right keeps its width and its distance from the right edge.
    corner->resizable(anchor);
    corner->end();
    win->resizeBox = box;
  }
  if (options) {
    dazImageKeeper* keeper = new dazImageKeeper();
    Fl_Group* bar = new Fl_Group(0, 0, W, 25);
    bar->box(FL_NO_BOX);
    if (strchr(options, 'T')) {
      // Created before the buttons that lie over it: FLTK draws children in order and offers mouse
      // events to the last one first, so the buttons are seen and receive their clicks.
      dazWindowTitleBox* title = new dazWindowTitleBox(1, 1, W - 2, 24);
      title->focused = annex_image("icones/daz-title-bar1.png");
      title->unfocused = annex_image("icones/daz-title-bar2.png");
      const bool has_focus = Fl::focus() && (Fl::focus() == win || Fl::focus()->window() == win);
      // The focused image is also used when the unfocused one could not be loaded, provided it
      // exists itself.
      title->show_focus(has_focus || !title->unfocused);
      title->label(win->titleText);
      title->align(FL_ALIGN_INSIDE | FL_ALIGN_CENTER | FL_ALIGN_CLIP);
      win->registerWidget(title, DAZ_ID_TITLE, DAZ_KIND_BOX);
    }
    int x = W - 25;
    // Buttons go from right to left in the order of the letters. For a width of 400, "CmM" puts
    // close at 375, minimize at 355 and maximize at 335.
    for (const char* o = options; *o; o++) {
      switch (*o) {
        case 'C':
          decoration_button(win, keeper, x, "daz-close-box", DAZ_ID_CLOSE);
          // Set from the window width, not counted down from x, so C belongs first among the
          // button letters.
          x = W - 45;
          break;
        case 'M':
          decoration_button(win, keeper, x, "daz-maximize-box", DAZ_ID_MAXIMIZE);
          // Same place as the button before it and hidden at first; toggleFullScreen shows one and
          // hides the other.
          decoration_button(win, keeper, x, "daz-maximized-box", DAZ_ID_MAXIMIZED)->hide();
          x -= 20;
          break;
        case 'm':
          decoration_button(win, keeper, x, "daz-minimize-box", DAZ_ID_MINIMIZE);
          x -= 20;
          break;
        case 'S':
          decoration_button(win, keeper, x, "daz-shrink-box", DAZ_ID_SHRINK);
          decoration_button(win, keeper, x, "daz-shrinked-box", DAZ_ID_SHRINKED)->hide();
          // Just enough room for the spring below; a button placed after this one would overlap
          // it, so S belongs last.
          x -= 5;
          break;
        default:
          break;
      }
    }
    Fl_Box* spring = new Fl_Box(x, 0, 1, 24);
    spring->box(FL_NO_BOX);
    // The spring, left of the buttons, takes up changes of width: the buttons keep their size and
    // their distance from the right edge while the title box stretches.
    bar->resizable(spring);
    bar->end();
  }
  Fl_Group::current(previous);
}

// ================================================================ window table

dazWindow* daz_start_window(const char* title, int x, int y, int w, int h) {
  dazWindow* win;
  // A window opened here is always a top-level window, never a child of a
  // window still open for children.
  Fl_Group::current(0);
  if (mzglWindow) {
    mzglWindow->show();
    // 0, 0 stands for "no position given" and centres on the main window: with a main window of
    // 800 x 600 at 100, 50, one of 400 x 300 opens at 300, 200.
    if (x == 0 && y == 0) {
      x = (mzglWindow->w() - w) / 2 + mzglWindow->x();
      y = (mzglWindow->h() - h) / 2 + mzglWindow->y();
    }
    win = new dazWindow(x, y, w, h);
  } else {
    win = (x == 0 && y == 0) ? new dazWindow(w, h) : new dazWindow(x, y, w, h);
    mzglWindow = win;
    // FLTK reads this variable when it first swaps the buffers of a GL window, so it must be set
    // before that; COPY says the back buffer keeps its picture after the swap.
    setenv("GL_SWAP_TYPE", "COPY", 1);
  }
  daz_add_window(win);
  if (title) win->title(title);
  // Left open so that widgets created next become its children, until daz_finish_window ends it.
  // When the table is full the window is still returned, but its id is -1.
  win->begin();
  return win;
}

int daz_finish_window(dazWindow* win) {
  if (!win) return 0;
  if (win != mzglWindow) {
    win->end();
    win->show();
    return 1;
  }
  Fl_Tooltip::color(daz_off_color);
  Fl_Tooltip::textcolor(daz_text_color);
  Fl_Tooltip::font(daz_text_font);
  Fl_Tooltip::size(daz_text_size);
  Fl_Tooltip::delay(0.5f);
  // The first GL view takes the extra space when the main window is resized.
  if (glView_nb > 0 && glView_list[0]) win->resizable(glView_list[0]);
  win->end();
  // The visual has to be chosen before the first show, since it applies to native windows as they
  // are created.
  Fl::visual(FL_DOUBLE);
  Fl::set_atclose(at_close_cb);
  win->show();
  if (glView_nb > 0) {
    for (int i = 0; i < glView_nb; i++) {
      // A GL view gets its native window and context only once shown, and the GL set-up needs a
      // current context, so the order is show the views, make one current, then initialise.
      if (glView_list[i]) glView_list[i]->show();
    }
    daz_make_current(0);
    daz_init_gl();
    win->show();
  }
  return 1;
}

// An application function, when set, has the whole decision: non-zero ends the toolkit through
// daz_clean, zero keeps the window open. Without one, closing the main window cleans up and any
// other is merely hidden, so it keeps its id and can be shown again.
void at_close_cb(Fl_Window* window, void*) {
  dazWindow* win = dynamic_cast<dazWindow*>(window);
  if (close_function) {
    if (close_function(win ? win->windowId : -1)) daz_clean();
    return;
  }
  if (win && win == mzglWindow) {
    daz_clean();
  } else {
    window->hide();
  }
}

void daz_window_atclose_fn(daz_atclose_fn fn) { close_function = fn; }

// Takes the lowest free slot. When all are used the window lives on with id -1, out of reach of
// the functions that take an id. A null window just makes sure the table has been emptied.
int daz_add_window(dazWindow* win) {
  if (!window_table_cleared) {
    memset(dazWindow_list, 0, sizeof dazWindow_list);
    window_table_cleared = true;
  }
  if (!win) return -1;
  for (int i = 0; i < DAZ_MAX_WINDOWS; i++) {
    if (!dazWindow_list[i]) {
      dazWindow_list[i] = win;
      win->windowId = i;
      return i;
    }
  }
  win->windowId = -1;
  return -1;
}

dazWindow* daz_window_handle(int id) { return window_at(id); }

int daz_window_delete(int id) {
  dazWindow* win = window_at(id);
  if (!win || win == mzglWindow) return 0;
  // Emptied before the delete, so nothing that runs during destruction can find the dying window
  // by its id. The destructor accepts an already empty slot.
  dazWindow_list[id] = 0;
  delete win;
  return 1;
}

int daz_window_state(int id) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  return (win->shown() && win->visible()) ? DAZ_STATE_VISIBLE : DAZ_STATE_HIDDEN;
}

int daz_window_set_state(int id, int state) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  switch (state) {
    case DAZ_STATE_HIDE:
      win->hide();
      break;
    case DAZ_STATE_SHOW:
      win->show();
      break;
    case DAZ_STATE_ICONIZE:
      win->iconize();
      break;
    case DAZ_STATE_FILL_SCREEN:
      // Leaves 20 pixels at the top, or 40 when there is a system border to fit in. A screen 1080
      // high gives a height of 1060.
      win->resize(0, win->border() ? 40 : 20, Fl::w(), Fl::h() - 20);
      break;
    case DAZ_STATE_INACTIVE:
      // deactivate greys the widgets, while events = 0 makes handle refuse everything, the
      // window's own dragging included. DAZ_STATE_ACTIVE has to undo both.
      win->deactivate();
      win->events = 0;
      break;
    case DAZ_STATE_ACTIVE:
      win->activate();
      win->events = 1;
      break;
    default:
      break;
  }
  Fl::wait(0);
  return 1;
}

int daz_window_events(int id, int on) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->events = on;
  return 1;
}

int daz_window_set_user_data(int id, void* data) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->user_data(data);
  return 1;
}

void* daz_window_get_user_data(int id) {
  dazWindow* win = window_at(id);
  return win ? win->user_data() : 0;
}

int daz_widgets_callback_fn(int id, daz_widgets_cb_fn fn) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->widgetsCallback = fn;
  return 1;
}

int daz_window_title(int id, const char* text) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->title(text);
  return 1;
}

int daz_window_id_by_title(const char* text) {
  if (!text || !window_table_cleared) return -1;
  for (int i = 0; i < DAZ_MAX_WINDOWS; i++) {
    if (dazWindow_list[i] && strcmp(dazWindow_list[i]->titleText, text) == 0) return i;
  }
  return -1;
}

int daz_window_resize(int id, int x, int y, int w, int h) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  // A negative position or a size of zero or less keeps the current value, so a window can be
  // moved or resized alone. The same holds for daz_widget_resize with widget id -1; for real
  // widgets only -1 means keep.
  win->resize(x < 0 ? win->x() : x, y < 0 ? win->y() : y, w <= 0 ? win->w() : w, h <= 0 ? win->h() : h);
  return 1;
}

int daz_window_redraw(int id) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  if (win->shown()) win->make_current();
  win->redraw();
  Fl::wait(0);
  return 1;
}

int daz_window_make_current(int id) {
  dazWindow* win = window_at(id);
  // A window that was never shown has no native window to draw into.
  if (!win || !win->shown()) return 0;
  win->make_current();
  return 1;
}

unsigned long daz_window_xid(int id) {
  dazWindow* win = window_at(id);
  if (!win || !win->shown()) return 0;
  return (unsigned long)fl_xid(win);
}

int daz_window_set_cursor(int id, int index) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  if (index < 0 || index > 9) index = 0;
  win->cursor(dazSystemCursors[index], FL_BLACK, FL_WHITE);
  return 1;
}

int daz_window_set_region(int id, const int* points, int n) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->setRegion(points, n);
  return 1;
}

int daz_window_attach_window(int parent_id, int child_id, int mode) {
  dazWindow* parent = window_at(parent_id);
  dazWindow* child = window_at(child_id);
  // A child that already has a parent is refused, even when it is this one: detach it first to
  // change its mode.
  if (!parent || !child || child->parentWindow) return -1;
  return parent->attachWindow(child, mode);
}

int daz_window_detach_window(int parent_id, int child_id) {
  dazWindow* parent = window_at(parent_id);
  dazWindow* child = window_at(child_id);
  if (!parent || !child) return 0;
  parent->detachWindow(child);
  return 1;
}

int daz_window_toggle_shrink(int id) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->toggleShrink();
  return 1;
}

int daz_window_toggle_fullscreen(int id) {
  dazWindow* win = window_at(id);
  if (!win) return 0;
  win->toggleFullScreen();
  return 1;
}

// ================================================================ widgets by id

int daz_widget_x(int id, int widget_id) {
  // As in the three functions below, an unknown widget answers 0, which cannot be told from a real
  // 0.
  Fl_Widget* w = widget_or_window(id, widget_id);
  return w ? w->x() : 0;
}

int daz_widget_y(int id, int widget_id) {
  Fl_Widget* w = widget_or_window(id, widget_id);
  return w ? w->y() : 0;
}

int daz_widget_w(int id, int widget_id) {
  Fl_Widget* w = widget_or_window(id, widget_id);
  return w ? w->w() : 0;
}

int daz_widget_h(int id, int widget_id) {
  Fl_Widget* w = widget_or_window(id, widget_id);
  return w ? w->h() : 0;
}

int daz_widget_resize(int id, int widget_id, int x, int y, int w, int h) {
  if (widget_id == -1) return daz_window_resize(id, x, y, w, h);
  Fl_Widget* wi = widget_at(id, widget_id);
  if (!wi) return 0;
  wi->resize(x == -1 ? wi->x() : x, y == -1 ? wi->y() : y, w == -1 ? wi->w() : w, h == -1 ? wi->h() : h);
  // The whole window is redrawn, because the place the widget has left must be repainted as well.
  if (Fl_Window* win = wi->window()) win->redraw();
  Fl::wait(0);
  return 1;
}

int daz_widget_type(int id, int widget_id) {
  dazWindow* win = window_at(id);
  dazWidgetInfo* info = win ? win->getWidgetInfo(widget_id) : 0;
  return info ? info->kind : -1;
}

// Groups the kinds by how their value is read: 2 for those read as floats, by daz_widget_valuef or
// valuefv, 3 for text, 5 for the colour button and 1 for the remaining ones. An unknown widget
// gives -1.
int daz_widget_value_type(int id, int widget_id) {
  const int kind = daz_widget_type(id, widget_id);
  switch (kind) {
    case -1:
      return -1;
    case DAZ_KIND_COLOR_BUTTON:
      return 5;
    case DAZ_KIND_INPUT_111:
    case DAZ_KIND_INPUT_GROUP:
    case DAZ_KIND_VIDEO_PANE:
      return 3;
    case DAZ_KIND_COUNTER:
    case DAZ_KIND_FLOAT_FIELD:
    case DAZ_KIND_SLIDER:
    case DAZ_KIND_DOUBLE_SLIDER:
      return 2;
    default:
      return 1;
  }
}

int daz_widget_state(int id, int widget_id) {
  Fl_Widget* w = widget_at(id, widget_id);
  if (!w) return -1;
  // Hidden is tested first, so a widget both hidden and inactive is reported as hidden.
  if (!w->visible()) return DAZ_STATE_HIDDEN;
  return w->active() ? DAZ_STATE_ACTIVE : DAZ_STATE_INACTIVE;
}

int daz_widget_set_state(int id, int widget_id, int state) {
  Fl_Widget* w = widget_at(id, widget_id);
  if (!w) return 0;
  switch (state) {
    case DAZ_STATE_HIDE:
      if (w->visible()) w->hide();
      break;
    case DAZ_STATE_SHOW:
      if (!w->visible()) w->show();
      break;
    case DAZ_STATE_INACTIVE:
      w->deactivate();
      break;
    case DAZ_STATE_ACTIVE:
      w->activate();
      break;
    default:
      break;
  }
  Fl::wait(0);
  return 1;
}

namespace {
// In an input group the text field must be the first child, because that is the one taken here.
// Null comes back when it is not a text input.
Fl_Input_* input_of(Fl_Widget* w, int kind) {
  if (kind == DAZ_KIND_INPUT_GROUP) {
    Fl_Group* g = dynamic_cast<Fl_Group*>(w);
    return (g && g->children() > 0) ? dynamic_cast<Fl_Input_*>(g->child(0)) : 0;
  }
  return dynamic_cast<Fl_Input_*>(w);
}
}  // namespace

int daz_widget_valuei(int id, int widget_id) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0;
  // The kind chooses how to read and the cast then checks the class, so a widget registered under
  // a kind that does not fit gives 0.
  switch (kind) {
    case DAZ_KIND_PUSH_BUTTON:
    case DAZ_KIND_BUTTON_103:
    case DAZ_KIND_BUTTON_104:
    case DAZ_KIND_BUTTON_105:
    case DAZ_KIND_BUTTON_107:
      if (Fl_Button* b = dynamic_cast<Fl_Button*>(w)) return b->value();
      return 0;
    case DAZ_KIND_COLOR_BUTTON:
      // A colour with red of 128 or more comes out negative as an int; cast it back to unsigned to
      // unpack it.
      if (dazColorButton* c = dynamic_cast<dazColorButton*>(w)) return (int)c->colori();
      return 0;
    case DAZ_KIND_CHOICE:
      // -1 tells that nothing has been chosen yet, as 0 is the first item.
      if (Fl_Choice* c = dynamic_cast<Fl_Choice*>(w)) return c->mvalue() ? c->value() : -1;
      return 0;
    case DAZ_KIND_MENU_BUTTON:
      if (Fl_Menu_* m = dynamic_cast<Fl_Menu_*>(w)) {
        const Fl_Menu_Item* item = m->mvalue();
        // Answers the number stored as the item's user data, not its position in the menu.
        return item ? (int)(intptr_t)item->user_data() : 0;
      }
      return 0;
    case DAZ_KIND_INT_FIELD:
      if (dazFloatField* f = dynamic_cast<dazFloatField*>(w)) {
        const float v = f->value();
        // Turning a float outside the int range, or a NaN, into an int is undefined, so those
        // answer 0. Otherwise decimals are cut: 3.7 gives 3.
        return (v > 2.0e9f || v < -2.0e9f || v != v) ? 0 : (int)v;
      }
      return 0;
    case DAZ_KIND_YES_NO:
      if (dazYesNoGroup* g = dynamic_cast<dazYesNoGroup*>(w)) return g->value() ? 1 : 0;
      return 0;
    case DAZ_KIND_UP_DOWN:
      if (dazUpDownGroup* g = dynamic_cast<dazUpDownGroup*>(w)) return g->value();
      return 0;
    default:
      return 0;
  }
}

// The answer 1 means that the widget was found; kinds without an integer value are redrawn but not
// changed.
int daz_widget_set_valuei(int id, int widget_id, int v) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0;
  switch (kind) {
    case DAZ_KIND_COLOR_BUTTON:
      if (dazColorButton* c = dynamic_cast<dazColorButton*>(w)) c->colori((unsigned)v);
      break;
    case DAZ_KIND_BUTTON_103:
    case DAZ_KIND_BUTTON_107:
      set_button_on(w, v);
      break;
    case DAZ_KIND_BUTTON_104:
    case DAZ_KIND_BUTTON_105:
      if (dazButton* b = dynamic_cast<dazButton*>(w)) {
        b->value(v);
      } else if (Fl_Button* fb = dynamic_cast<Fl_Button*>(w)) {
        fb->value(v);
      }
      break;
    case DAZ_KIND_CHOICE:
      if (Fl_Choice* c = dynamic_cast<Fl_Choice*>(w)) {
        if (v >= 0 && v < c->size()) c->value(v);
      }
      break;
    case DAZ_KIND_INT_FIELD:
      if (dazFloatField* f = dynamic_cast<dazFloatField*>(w)) f->value((float)v);
      break;
    case DAZ_KIND_YES_NO:
      if (dazYesNoGroup* g = dynamic_cast<dazYesNoGroup*>(w)) g->value(v);
      break;
    case DAZ_KIND_UP_DOWN:
      if (dazUpDownGroup* g = dynamic_cast<dazUpDownGroup*>(w)) g->value(v);
      break;
    default:
      break;
  }
  w->redraw();
  Fl::wait(0);
  return 1;
}

float daz_widget_valuef(int id, int widget_id) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0.0f;
  switch (kind) {
    case DAZ_KIND_FLOAT_FIELD:
      if (dazFloatField* f = dynamic_cast<dazFloatField*>(w)) return f->value();
      return 0.0f;
    case DAZ_KIND_SLIDER:
      if (dazSlider* s = dynamic_cast<dazSlider*>(w)) return (float)s->value();
      return 0.0f;
    case DAZ_KIND_COUNTER:
      if (dazCounter* c = dynamic_cast<dazCounter*>(w)) return c->field->value();
      return 0.0f;
    default:
      return 0.0f;
  }
}

int daz_widget_set_valuef(int id, int widget_id, float v) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0;
  switch (kind) {
    case DAZ_KIND_FLOAT_FIELD:
      if (dazFloatField* f = dynamic_cast<dazFloatField*>(w)) f->value(v);
      break;
    case DAZ_KIND_SLIDER:
      if (dazSlider* s = dynamic_cast<dazSlider*>(w)) s->value((double)v);
      break;
    case DAZ_KIND_COUNTER:
      if (dazCounter* c = dynamic_cast<dazCounter*>(w)) c->field->value(v);
      break;
    // Unlike daz_widget_set_valuei, a kind that holds no float is reported as a failure.
    default:
      return 0;
  }
  w->redraw();
  Fl::wait(0);
  return 1;
}

int daz_widget_valuefv(int id, int widget_id, float* v) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  // Casting a null widget gives null, so the test below also covers an unknown id. v must have
  // room for two floats.
  dazDoubleSlider* s = dynamic_cast<dazDoubleSlider*>(w);
  if (!s || !v || kind != DAZ_KIND_DOUBLE_SLIDER) return 0;
  v[0] = s->lowValue;
  v[1] = s->highValue;
  return 1;
}

// Reads two floats for a double slider and three for a colour button, so the size of v depends on
// the widget. The slider's limits are stored as given, neither ordered nor bounded here.
int daz_widget_set_valuefv(int id, int widget_id, const float* v) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w || !v) return 0;
  if (kind == DAZ_KIND_DOUBLE_SLIDER) {
    dazDoubleSlider* s = dynamic_cast<dazDoubleSlider*>(w);
    if (!s) return 0;
    s->lowValue = v[0];
    s->highValue = v[1];
  } else if (kind == DAZ_KIND_COLOR_BUTTON) {
    dazColorButton* c = dynamic_cast<dazColorButton*>(w);
    if (!c) return 0;
    // The caller's floats are read, never kept: they may be temporary.
    c->colori(daz_pack_rgb(v));
  } else {
    return 0;
  }
  w->redraw();
  Fl::wait(0);
  return 1;
}

const char* daz_widget_valuecv(int id, int widget_id) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0;
  switch (kind) {
    case DAZ_KIND_CHOICE:
      if (Fl_Choice* c = dynamic_cast<Fl_Choice*>(w)) return c->text();
      return 0;
    case DAZ_KIND_INPUT_111:
    case DAZ_KIND_INPUT_114:
    case DAZ_KIND_INPUT_130:
    case DAZ_KIND_INPUT_GROUP:
      // The text belongs to the field and is good only until the field changes; copy it to keep
      // it.
      if (Fl_Input_* in = input_of(w, kind)) return in->value();
      return 0;
    case DAZ_KIND_VIDEO_PANE:
      if (dazVideoPane* v = dynamic_cast<dazVideoPane*>(w)) return (const char*)v->value();
      return 0;
    default:
      return 0;
  }
}

int daz_widget_set_valuecv(int id, int widget_id, const char* text) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0;
  switch (kind) {
    case DAZ_KIND_CHOICE:
      if (Fl_Choice* c = dynamic_cast<Fl_Choice*>(w)) {
        // A text that matches no item leaves the choice as it was, and the call still answers 1.
        // For the text fields below, null empties the field.
        const Fl_Menu_Item* item = text ? c->find_item(text) : 0;
        if (item) c->value(item);
      }
      break;
    case DAZ_KIND_INPUT_111:
    case DAZ_KIND_INPUT_114:
    case DAZ_KIND_INPUT_130:
    case DAZ_KIND_INPUT_GROUP:
      if (Fl_Input_* in = input_of(w, kind)) in->value(text ? text : "");
      break;
    case DAZ_KIND_VIDEO_PANE:
      if (dazVideoPane* v = dynamic_cast<dazVideoPane*>(w)) v->value((unsigned char*)text);
      break;
    case DAZ_KIND_WEB_PANE:
      if (dazWebPane* p = dynamic_cast<dazWebPane*>(w)) p->loadURL(text);
      break;
    default:
      return 0;
  }
  w->redraw();
  Fl::wait(0);
  return 1;
}

int daz_widget_set_label(int id, int widget_id, const char* text, bool keep) {
  Fl_Widget* w = widget_at(id, widget_id);
  if (!w) return 0;
  if (keep) {
    // With keep FLTK stores the pointer alone, so the caller's string must outlive the label;
    // otherwise the widget makes its own copy.
    w->label(text);
  } else {
    w->copy_label(text);
  }
  w->redraw();
  // A label may lie outside its widget's box, where only the parent can erase the old text.
  if (Fl_Group* p = w->parent()) p->redraw();
  Fl::wait(0);
  return 1;
}

// value is a colour, an image or a function, depending on prop. 1 and 2 are colours for any
// widget, while the others act only on the kind they belong to. The casts check nothing, so a
// function must have exactly the type expected. A prop that does not fit changes nothing and still
// answers 1 for a known widget.
int daz_widget_prop_set(int id, int widget_id, int prop, void* value) {
  if (widget_id == -1) {
    dazWindow* win = window_at(id);
    if (!win) return 0;
    if (prop == 1) win->color((Fl_Color)(uintptr_t)value);
    if (prop == 2) win->labelcolor((Fl_Color)(uintptr_t)value);
    win->redraw();
    return 1;
  }
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w) return 0;
  if (prop == 1) {
    w->color((Fl_Color)(uintptr_t)value);
  } else if (prop == 2) {
    w->labelcolor((Fl_Color)(uintptr_t)value);
  } else if (kind == DAZ_KIND_TEXTURED_BOX) {
    if (dazTexturedBox* b = dynamic_cast<dazTexturedBox*>(w)) {
      if (prop == 5) b->left_image(static_cast<Fl_Image*>(value));
      if (prop == 6) b->middle_image(static_cast<Fl_Image*>(value));
    }
  } else if (kind == DAZ_KIND_SLIDER && prop == 4) {
    if (dazSlider* s = dynamic_cast<dazSlider*>(w)) s->formatFn = reinterpret_cast<daz_format_fn>(value);
  } else if (kind == DAZ_KIND_DOUBLE_SLIDER && prop == 4) {
    if (dazDoubleSlider* s = dynamic_cast<dazDoubleSlider*>(w)) s->formatFn = reinterpret_cast<daz_format_fn>(value);
  } else if (kind == DAZ_KIND_LIST_BROWSER) {
    dazListBrowser* b = dynamic_cast<dazListBrowser*>(w);
    if (!b) return 0;
    switch (prop) {
      case 7:
        b->heightFn = reinterpret_cast<daz_item_size_fn>(value);
        break;
      case 8:
        b->widthFn = reinterpret_cast<daz_item_size_fn>(value);
        break;
      case 9:
        b->textFn = reinterpret_cast<daz_item_text_fn>(value);
        break;
      case 10:
        b->drawFn = reinterpret_cast<daz_item_draw_fn>(value);
        break;
      case 11:
        b->doubleClickFn = reinterpret_cast<daz_item_fn>(value);
        break;
      case 12:
        b->selectionFn = reinterpret_cast<daz_item_selection_fn>(value);
        break;
      default:
        break;
    }
  }
  w->redraw();
  return 1;
}

int daz_widget_menu_add(int id, int widget_id, const char* path) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w || !path || (kind != DAZ_KIND_CHOICE && kind != DAZ_KIND_MENU_BUTTON)) return 0;
  Fl_Menu_* menu = dynamic_cast<Fl_Menu_*>(w);
  if (!menu) return 0;
  // A slash in the path makes a submenu, as usual with FLTK menus.
  return menu->add(path) >= 0 ? 1 : 0;
}

int daz_widget_popup_menu(int id, int widget_id) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  if (!w || kind != DAZ_KIND_MENU_BUTTON) return 0;
  const Fl_Menu_Item* chosen = 0;
  if (dazMenuButton* d = dynamic_cast<dazMenuButton*>(w)) {
    chosen = d->popup();
    // Forgetting the pick makes a later daz_widget_valuei answer 0 instead of an old choice. The
    // call returns once the menu is closed, and its answer is 0 both when nothing was picked and
    // when the item carries 0 as user data.
    d->value((const Fl_Menu_Item*)0);
  } else if (Fl_Menu_Button* m = dynamic_cast<Fl_Menu_Button*>(w)) {
    chosen = m->popup();
    m->value((const Fl_Menu_Item*)0);
  }
  return chosen ? (int)(intptr_t)chosen->user_data() : 0;
}

// ================================================================ fast access

int daz_widget_index(int id, int widget_id) {
  // Gives the widget a short index so that repeated redraws skip both lookups. Asking twice for
  // the same widget uses two entries; -1 means unknown widget or full table.
  Fl_Widget* w = widget_at(id, widget_id);
  if (!w || fast_access_nb >= DAZ_MAX_FAST_WIDGETS) return -1;
  dazWidget_list[fast_access_nb] = w;
  return fast_access_nb++;
}

int daz_widget_redraw(int index) {
  if (index < 0 || index >= fast_access_nb || !dazWidget_list[index]) return 0;
  dazWidget_list[index]->redraw();
  Fl::wait(0);
  return 1;
}

// All indexes given out before this call become invalid, and numbering starts again from 0.
void daz_widget_fast_access_clean() {
  memset(dazWidget_list, 0, sizeof dazWidget_list);
  fast_access_nb = 0;
}

// ================================================================ list browser

namespace {
// Shared lookup of the list functions below. Those that add, remove or replace items answer -1
// when there is no such browser, and the plain queries answer 0 or null.
dazListBrowser* browser_at(int id, int widget_id) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  return kind == DAZ_KIND_LIST_BROWSER ? dynamic_cast<dazListBrowser*>(w) : 0;
}
}  // namespace

int daz_widget_browser_add(int id, int widget_id, void* item) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->addItem(item) : -1;
}

int daz_widget_browser_del(int id, int widget_id, void* item) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->delItem(b->item_index(item)) : -1;
}

int daz_widget_browser_del_ind(int id, int widget_id, int index) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->delItem(index) : -1;
}

int daz_widget_browser_set_items(int id, int widget_id, void** items, int n) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->items(items, n) : -1;
}

int daz_widget_browser_item_select(int id, int widget_id, void* item) {
  dazListBrowser* b = browser_at(id, widget_id);
  if (!b) return 0;
  if (!item) {
    // A null item stands for "nothing" and clears the selection.
    b->check_none();
    return 1;
  }
  return b->select(item, 1, 0) >= 0 ? 1 : 0;
}

int daz_widget_browser_item_move(int id, int widget_id, int from, int to) {
  dazListBrowser* b = browser_at(id, widget_id);
  if (!b) return 0;
  b->move(from, to);
  return 1;
}

int daz_widget_browser_item_display(int id, int widget_id, void* item) {
  dazListBrowser* b = browser_at(id, widget_id);
  // display is called just for an item that is in the list; any other is reported with 0.
  if (!b || b->item_index(item) < 0) return 0;
  b->display(item);
  return 1;
}

int daz_widget_browser_apply_on_selection(int id, int widget_id, int (*fn)(void* item), bool reverse) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->applyOnSelection(fn, reverse) : -1;
}

int daz_widget_browser_item_selected(int id, int widget_id, void* item) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->item_selected(item) : 0;
}

int daz_widget_browser_item_selected_ind(int id, int widget_id, int index) {
  dazListBrowser* b = browser_at(id, widget_id);
  // flags is read directly, so the index has to be checked here first.
  if (!b || index < 0 || index >= b->nb_items()) return 0;
  return b->flags[index];
}

int daz_widget_browser_nb_items(int id, int widget_id) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->nb_items() : 0;
}

void** daz_widget_browser_get_items(int id, int widget_id) {
  dazListBrowser* b = browser_at(id, widget_id);
  return b ? b->items() : 0;
}

// ================================================================ video pane

namespace {
dazVideoPane* video_at(int id, int widget_id) {
  int kind = 0;
  Fl_Widget* w = widget_at(id, widget_id, &kind);
  return kind == DAZ_KIND_VIDEO_PANE ? dynamic_cast<dazVideoPane*>(w) : 0;
}
}  // namespace

int daz_widget_video_command(int id, int widget_id, int command, float v) {
  dazVideoPane* p = video_at(id, widget_id);
  if (!p) return 0;
  // Commands 38, 39 and 41 store v in slots 0, 2 and 3. Any other number is ignored, yet the
  // answer is 1 as long as the pane exists.
  switch (command) {
    case 38:
      p->commands[0] = v;
      break;
    case 39:
      p->commands[2] = v;
      break;
    case 41:
      p->commands[3] = v;
      break;
    default:
      break;
  }
  return 1;
}

// The pane plays nothing by itself: the queries look the pane up and answer
// neutral values.
int daz_widget_video_get_time(int id, int widget_id) {
  video_at(id, widget_id);
  return 0;
}
int daz_widget_video_get_length(int id, int widget_id) {
  video_at(id, widget_id);
  return 0;
}
int daz_widget_video_get_width(int id, int widget_id) {
  video_at(id, widget_id);
  return 0;
}
int daz_widget_video_get_height(int id, int widget_id) {
  video_at(id, widget_id);
  return 0;
}
int daz_widget_video_get_volume(int id, int widget_id) {
  video_at(id, widget_id);
  return 0;
}
float daz_widget_video_get_position(int id, int widget_id) {
  video_at(id, widget_id);
  return 0.0f;
}
int daz_widget_video_snapshot(int id, int widget_id, const char*) {
  video_at(id, widget_id);
  // Reports failure, where the other calls of this group answer 0.
  return -1;
}
int daz_widget_video_set_volume(int id, int widget_id, int) {
  video_at(id, widget_id);
  return 0;
}
int daz_widget_video_set_position(int id, int widget_id, float) {
  video_at(id, widget_id);
  return 0;
}

// ================================================================ FLTK services

int daz_dnd_text_start(const char* text, int n) {
  if (!text) return 0;
  const int length = (int)strlen(text);
  // Zero, a negative count or one beyond the end means the whole text: for "abcdef", 3 sends "abc"
  // and 0 or 9 all six characters.
  if (n <= 0 || n > length) n = length;
  // Fl::dnd drags what is in the selection buffer, number 0, so the text has to be put there
  // first.
  Fl::copy(text, n, 0);
  return Fl::dnd();
}

void daz_dnd_text_ops(int on) { Fl::option(Fl::OPTION_DND_TEXT, on != 0); }

// FLTK sets del to the number of bytes to delete before the cursor, to be done before the event's
// text is inserted.
int daz_fl_compose(int& del) { return Fl::compose(del); }

const char* daz_fl_compose_event_text() { return Fl::event_text(); }

int daz_fl_compose_event_length() { return Fl::event_length(); }

void daz_fl_scheme(const char* name) { Fl::scheme(name); }

// ================================================================ clean-up

void daz_windows_stop_events() {
  if (mzglWindow) mzglWindow->events = 0;
}

void daz_windows_delete_all() {
  if (window_table_cleared) {
    // Goes from the last slot down, so that windows opened later, which are usually attached to or
    // centred on the first, go before it. Each slot is emptied before its window is deleted, as in
    // daz_window_delete.
    for (int i = DAZ_MAX_WINDOWS - 1; i >= 0; i--) {
      dazWindow* win = dazWindow_list[i];
      if (!win) continue;
      dazWindow_list[i] = 0;
      delete win;
    }
  }
  mzglWindow = 0;
}
