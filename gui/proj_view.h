// The projection view: the OpenGL window in the middle of the main window. It
// shows the current scene in its projection, the results of one computation,
// or the product name when no scene is loaded; it picks faces and points,
// rotates, pans and zooms, and previews the element being drawn. Its GL
// context is also the one in which computations draw and read back pixels, so
// every handler makes it current again before drawing.
#pragma once

#include <FL/Fl_Gl_Window.H>

class Calcul;
class Groupe;
struct Contour;
struct Projection;

class ProjView : public Fl_Gl_Window {
 public:
  ProjView(int x, int y, int w, int h, const char* label = 0);
  ~ProjView() override;

  void draw() override;
  void draw_overlay() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

  // Shows this scene (null: none) and sizes the translation step to it;
  // callers then set proj and redraw.
  void groupe(Groupe* g);
  // Shows a computation's results, over its scene in the projection p, or
  // with p null drawn alone (a points panel, a polyline's graph), in place
  // of the scene shown until then, which the view keeps behind them.
  void showResults(Calcul* c, Projection* p);
  // Drops the results shown. Results drawn alone give the view back the
  // scene they replaced, or else their own scene, in its own projection:
  // with scenes loaded, dropped results never leave the view empty.
  void dropResults();
  // Forgets the click-selection and navigation state (the faces' own
  // selected flags stay).
  void initSelection();
  // Back to the projection's default framing.
  void reset();
  // The next left drag pans the view.
  void doTranslate();
  // Drops the last point of the element being drawn: 1, or 0 when there is
  // none.
  int undo();
  // Starts (kind with points), restarts empty (kind without points) or ends
  // (kind 0) the preview of the element being drawn. Only the parallel view
  // draws elements.
  void setEditedElement(short kind, const float* points, int n, const float* orient);

  // The edition tool bar's zooms: a zoom box (parallel and spherical views),
  // a step closer (perspective), or the row height of a results panel.
  void zoomIn();
  void zoomOut();

  // The world point under a window pixel (y down) at height z; false with no
  // scene shown.
  bool getPointMonde(int x, int y, float* out, float z);
  // The point just off the face under the pixel and the face's normal turned
  // towards the eye; off every face, the point at height z and the upward
  // normal. normal may be null.
  bool getPointMondeOnFace(int x, int y, float* out, float* normal, float z);
  // Puts the scene's point under the pointer (on a face, or at the default
  // height) in the modeler's next free slot, with its orientation; false when
  // there is none or it repeats the last point.
  bool pointerPointInNextSlot(int x, int y);
  // Collects the faces under the pixel, nearest first (at most 50); with keep
  // false the faces missed lose their selected flag.
  void collectFacesPointees(int x, int y, bool keep);
  // A click: selects the face under the pointer, or the next one under it
  // when clicked again in place; add toggles instead.
  void doClicSelection(int x, int y, bool add);
  // Selects the faces wholly inside the box dragged; add toggles them and
  // leaves the others alone.
  void doBoxSelection(bool add);
  // Waits, running the event loop, for the user to click in the view: 1 with
  // the point (on the face under it with onFace, else the window pixel in
  // out[0], out[1]), 0 when cancelled with Escape or another button.
  int grabPoint(float* out, bool onFace);

  Projection* proj;     // not owned: usually the shown scene's own view
  Groupe* grp;          // not owned
  Calcul* calcul;       // not owned; shown instead of the bare scene
  unsigned char needsRedraw;  // draw paints only while set
  unsigned char boxSelecting;
  unsigned char zoomBoxing;
  unsigned char panning;
  unsigned char rotating;
  int grabState;        // 0 idle, -1 waiting for a point, 1 a point grabbed
  float* bgColor;       // the background colour option's own values

 private:
  // Draws the results shown; false when they cannot be drawn.
  bool drawResults();
  int handlePush(int x, int y);
  int handleRelease(int x, int y);
  int handleDrag(int x, int y);
  int handleKey(int event);
  // Tells the value of the shown results under the pixel, if any.
  void probeValue(int x, int y);
};

extern ProjView* mainProjView;

// Applies one key to a projection: Command+Shift arrows pan, Command arrows
// and pages rotate, Shift Up and Down zoom, Command+Shift+h toggles hidden
// faces, Command+l redraws. True when the key was used; the main view then
// shows that projection.
bool key_event_to_projection(Projection* p, int command, int shift, int key);

// The rubber-band box between the press and the pointer, in window pixels.
// Start marks a box under way, which every paint of the view then draws with
// XOR over its fresh picture; draw draws it once into the back buffer; end
// ends it and asks for a paint without it.
void xor_selection_box_start(int h);
void xor_selection_box_draw(int h);
void xor_selection_box_end(int h);

// What the view tells the windows that show its state. Each window sets its
// hook when it is built; a null hook means the window does not exist yet.
// The view dialog, when shown, follows the projection.
extern void (*bq_view_dialog_update)(Projection* p);
// The surface properties dialog, when shown, follows the face clicked.
extern void (*bq_props_dialog_update)(Contour* face);
// The element editor receives the points picked for the element it edits.
extern void (*bq_elem_coords_update)(float* points, int n, float* orient);

// The picking and modeler state, read by the tests and the element editor.
struct ProjViewPick {
  int face;  // index in the shown scene
  float point[3];
  float distance;
};
// The faces under the last pixel picked, nearest first.
int projViewPickCount();
const ProjViewPick* projViewPicks();
// The element being drawn: its kind (0 none) and points.
short projViewModeler();
int projViewPointCount();
const float* projViewPoints();
const float* projViewOrients();
// The box corners of the last drag, window pixels.
void projViewBox(int* x0, int* y0, int* x1, int* y1);
