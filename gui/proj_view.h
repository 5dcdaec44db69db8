// The projection view: the OpenGL window in the middle of the main window. It
// shows the current scene in its projection, the results of one computation,
// or the product name when no scene is loaded. Its GL context is also the one
// in which computations draw and read back pixels.
//
// So far the view holds what it shows and draws it; picking and navigation
// come with their own events.
#pragma once

#include <FL/Fl_Gl_Window.H>

class Calcul;
class Groupe;
struct Projection;

class ProjView : public Fl_Gl_Window {
 public:
  ProjView(int x, int y, int w, int h, const char* label = 0);
  ~ProjView() override;

  void draw() override;
  void resize(int x, int y, int w, int h) override;

  // Shows this scene (null: none); callers then set proj and redraw.
  void groupe(Groupe* g);
  // Forgets the click-selection and navigation state.
  void initSelection();

  Projection* proj;     // not owned: usually the shown scene's own view
  Groupe* grp;          // not owned
  Calcul* calcul;       // not owned; shown instead of the bare scene
  unsigned char needsRedraw;  // draw paints only while set
  unsigned char boxSelecting;
  unsigned char zoomBoxing;
  unsigned char panning;
  unsigned char rotating;
  int grabState;
  float* bgColor;       // the background colour option's own values
};

extern ProjView* mainProjView;
