// dazWindow: the toolkit's top-level window. A double-buffered FLTK window in the
// daz colours that keeps a copy of its title, a registry of child widgets by
// numeric id and kind, a list of attached windows that follow it, and, for a
// borderless window, a decoration of its own (title bar, window buttons, resize
// box) with mouse handling that moves, resizes and toggles full screen.
//
// Beside the class: a table of 150 windows addressed by window id, and plain
// functions that address widgets by (window id, widget id) and act on them by
// kind.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>

// ---- Widget kinds known to the plain-function interface ----
enum {
  DAZ_KIND_TEXTURED_BOX = 100,
  DAZ_KIND_PUSH_BUTTON = 101,
  DAZ_KIND_COLOR_BUTTON = 102,
  DAZ_KIND_BUTTON_103 = 103,
  DAZ_KIND_BUTTON_104 = 104,
  DAZ_KIND_BUTTON_105 = 105,
  DAZ_KIND_BUTTON_107 = 107,
  DAZ_KIND_COUNTER = 108,
  DAZ_KIND_CHOICE = 109,
  DAZ_KIND_MENU_BUTTON = 110,
  DAZ_KIND_INPUT_111 = 111,
  DAZ_KIND_INT_FIELD = 112,
  DAZ_KIND_FLOAT_FIELD = 113,
  DAZ_KIND_INPUT_114 = 114,
  DAZ_KIND_INPUT_GROUP = 115,
  DAZ_KIND_SLIDER = 116,
  DAZ_KIND_DOUBLE_SLIDER = 117,
  DAZ_KIND_YES_NO = 118,
  DAZ_KIND_BOX = 119,
  DAZ_KIND_VIDEO_PANE = 122,
  DAZ_KIND_UP_DOWN = 123,
  DAZ_KIND_LIST_BROWSER = 126,
  DAZ_KIND_WEB_PANE = 127,
  DAZ_KIND_GL_VIEW = 128,
  DAZ_KIND_INPUT_130 = 130
};

// ---- Widget ids of the decoration ----
enum {
  DAZ_ID_TITLE = 60,
  DAZ_ID_MINIMIZE = 61,
  DAZ_ID_MAXIMIZE = 62,
  DAZ_ID_MAXIMIZED = 63,
  DAZ_ID_SHRINK = 64,
  DAZ_ID_SHRINKED = 65,
  DAZ_ID_CLOSE = 66
};

// ---- Follow modes of attached windows (bits) ----
enum { DAZ_FOLLOW_WIDTH = 4, DAZ_FOLLOW_HEIGHT = 8, DAZ_FOLLOW_CENTRED = 16 };

// ---- States answered and set by the window and widget functions ----
enum {
  DAZ_STATE_HIDE = 1,
  DAZ_STATE_SHOW = 2,
  DAZ_STATE_ICONIZE = 3,
  DAZ_STATE_FILL_SCREEN = 4,
  DAZ_STATE_VISIBLE = 5,
  DAZ_STATE_HIDDEN = 6,
  DAZ_STATE_INACTIVE = 7,
  DAZ_STATE_ACTIVE = 8
};

struct dazWidgetInfo {
  int id;
  int kind;
  Fl_Widget* widget;
};

// Called with (window id, widget id) for widget pushes the window does not
// handle itself.
typedef void (*daz_widgets_cb_fn)(int window_id, int widget_id);

class dazWindow : public Fl_Double_Window {
 public:
  dazWindow(int w, int h, const char* label = 0);
  dazWindow(int x, int y, int w, int h, const char* label = 0);
  ~dazWindow() override;

  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  void show() override;
  void hide() override;
  using Fl_Double_Window::show;

  // Keeps its own copy (at most 299 characters) and shows it as the window's
  // label, and in the title bar of a borderless window.
  void title(const char* text);
  const char* title() const { return titleText; }

  // FLTK's size range, also kept for the window's own resizing.
  void size_range(int minw, int minh, int maxw = 0, int maxh = 0, int dw = 0, int dh = 0,
                  int aspect = 0);

  // Registry of child widgets: the entry's index, or -1 (null widget, no
  // memory). Every kind but colour buttons gets the toolkit's tools callback,
  // which routes pushes to widgetsCB with the id.
  int registerWidget(Fl_Widget* widget, int id, int kind);
  dazWidgetInfo* getWidgetInfo(int id);
  Fl_Widget* getWidget(int id);

  // Attached windows follow this one (see the follow modes); the child's index
  // in the attached list, or -1.
  int attachWindow(dazWindow* child, int mode);
  void detachWindow(dazWindow* child);

  void toggleFullScreen();
  void toggleShrink();
  void iconize();
  // Shows the focused or unfocused title image of a borderless window.
  void focus(bool focused);
  // Keeps a copy of n (x, y) pairs; null or fewer than 3 points clear it.
  void setRegion(const int* points, int n);
  // Decoration buttons act on the window; other ids go to the widgets callback.
  void widgetsCB(int id);

  int windowId;               // index in the window table, -1 outside it
  char titleText[300];
  daz_widgets_cb_fn widgetsCallback;
  int events;                 // while 0 the window refuses every event
  dazWidgetInfo* registry;
  int registryCount;
  int registryCapacity;
  dazWindow** attached;       // null entries are free slots
  int attachedLength;
  dazWindow* parentWindow;    // the window this one is attached to
  int followMode;
  Fl_Widget* resizeBox;
  int minW, minH, maxW, maxH; // own size limits; a maximum of 0 is none
  int shrinkHeight;
  int fullScreen;
  int savedX, savedY, savedW, savedH;
  int* region;                // x, y pairs
  int regionCount;

 private:
  void init();
  void showImageButton(int id, bool visible);
};

// Builds the decoration of a borderless window: a resize box when asked, and
// with an options string a title bar ('T') and the close ('C'), maximize
// ('M'), minimize ('m') and shrink ('S') buttons.
void daz_window_wm(dazWindow* window, bool with_resize_box, const char* options);

// The tools callback of registered widgets.
void tools_callback(Fl_Widget* widget, void* data);

// ---- Global tables ----
enum { DAZ_MAX_WINDOWS = 150, DAZ_MAX_FAST_WIDGETS = 100 };
extern dazWindow* dazWindow_list[DAZ_MAX_WINDOWS];
extern dazWindow* mzglWindow;  // the first window opened by daz_start_window
extern Fl_Widget* dazWidget_list[DAZ_MAX_FAST_WIDGETS];
extern int fast_access_nb;
extern Fl_Cursor dazSystemCursors[10];
// Answers non-zero to let the toolkit end (daz_clean) when a window closes.
typedef int (*daz_atclose_fn)(int window_id);

// ---- Window functions (ids 0 to 149; a bad id or empty slot does nothing) ----
dazWindow* daz_start_window(const char* title, int x, int y, int w, int h);
int daz_finish_window(dazWindow* window);
void at_close_cb(Fl_Window* window, void* data);
void daz_window_atclose_fn(daz_atclose_fn fn);
int daz_add_window(dazWindow* window);
dazWindow* daz_window_handle(int id);
int daz_window_delete(int id);
int daz_window_state(int id);
int daz_window_set_state(int id, int state);
int daz_window_events(int id, int on);
int daz_window_set_user_data(int id, void* data);
void* daz_window_get_user_data(int id);
int daz_widgets_callback_fn(int id, daz_widgets_cb_fn fn);
int daz_window_title(int id, const char* text);
int daz_window_id_by_title(const char* text);
int daz_window_resize(int id, int x, int y, int w, int h);
int daz_window_redraw(int id);
int daz_window_make_current(int id);
// The native (X11) window handle, 0 when the window is not shown.
unsigned long daz_window_xid(int id);
int daz_window_set_cursor(int id, int index);
int daz_window_set_region(int id, const int* points, int n);
int daz_window_attach_window(int parent_id, int child_id, int mode);
int daz_window_detach_window(int parent_id, int child_id);
int daz_window_toggle_shrink(int id);
int daz_window_toggle_fullscreen(int id);

// ---- Widget functions: (window id, widget id); widget id -1 is the window ----
int daz_widget_x(int id, int widget_id);
int daz_widget_y(int id, int widget_id);
int daz_widget_w(int id, int widget_id);
int daz_widget_h(int id, int widget_id);
int daz_widget_resize(int id, int widget_id, int x, int y, int w, int h);
int daz_widget_type(int id, int widget_id);
int daz_widget_value_type(int id, int widget_id);
int daz_widget_state(int id, int widget_id);
int daz_widget_set_state(int id, int widget_id, int state);
int daz_widget_valuei(int id, int widget_id);
int daz_widget_set_valuei(int id, int widget_id, int v);
float daz_widget_valuef(int id, int widget_id);
int daz_widget_set_valuef(int id, int widget_id, float v);
// The double slider's low and high values into v[0], v[1]; 1 done, 0 not.
int daz_widget_valuefv(int id, int widget_id, float* v);
int daz_widget_set_valuefv(int id, int widget_id, const float* v);
const char* daz_widget_valuecv(int id, int widget_id);
int daz_widget_set_valuecv(int id, int widget_id, const char* text);
// keep true: the label points at the caller's text; false: a copy.
int daz_widget_set_label(int id, int widget_id, const char* text, bool keep);
// Property values by property: colours as integers cast to a pointer, images
// as Fl_Image*, functions as their pointers.
int daz_widget_prop_set(int id, int widget_id, int prop, void* value);
int daz_widget_menu_add(int id, int widget_id, const char* path);
int daz_widget_popup_menu(int id, int widget_id);

// Fast-access table of up to 100 widgets between clean-ups.
int daz_widget_index(int id, int widget_id);
int daz_widget_redraw(int index);
void daz_widget_fast_access_clean();

// List browser of a window (kind 126).
int daz_widget_browser_add(int id, int widget_id, void* item);
int daz_widget_browser_del(int id, int widget_id, void* item);
int daz_widget_browser_del_ind(int id, int widget_id, int index);
int daz_widget_browser_set_items(int id, int widget_id, void** items, int n);
// Selects the item, or clears the selection for null.
int daz_widget_browser_item_select(int id, int widget_id, void* item);
int daz_widget_browser_item_move(int id, int widget_id, int from, int to);
int daz_widget_browser_item_display(int id, int widget_id, void* item);
int daz_widget_browser_apply_on_selection(int id, int widget_id, int (*fn)(void* item), bool reverse);
int daz_widget_browser_item_selected(int id, int widget_id, void* item);
int daz_widget_browser_item_selected_ind(int id, int widget_id, int index);
int daz_widget_browser_nb_items(int id, int widget_id);
void** daz_widget_browser_get_items(int id, int widget_id);

// Video pane of a window (kind 122).
int daz_widget_video_command(int id, int widget_id, int command, float v);
int daz_widget_video_get_time(int id, int widget_id);
int daz_widget_video_get_length(int id, int widget_id);
int daz_widget_video_get_width(int id, int widget_id);
int daz_widget_video_get_height(int id, int widget_id);
int daz_widget_video_get_volume(int id, int widget_id);
float daz_widget_video_get_position(int id, int widget_id);
int daz_widget_video_snapshot(int id, int widget_id, const char* path);
int daz_widget_video_set_volume(int id, int widget_id, int volume);
int daz_widget_video_set_position(int id, int widget_id, float position);

// ---- FLTK services ----
int daz_dnd_text_start(const char* text, int n);
void daz_dnd_text_ops(int on);
int daz_fl_compose(int& del);
const char* daz_fl_compose_event_text();
int daz_fl_compose_event_length();
void daz_fl_scheme(const char* name);

// ---- Clean-up steps run by daz_clean ----
// Stops the main window from handling events.
void daz_windows_stop_events();
// Deletes every window of the table, from the last slot to the first, and
// forgets the main window.
void daz_windows_delete_all();
