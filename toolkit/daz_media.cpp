/*
 * Draws frames from a buffer that normally stays the caller's, and keeps a private copy of a URL.
 * A video pane needs init before value, because init goes through destroy and so drops the current
 * frame along with the old size. Drawing reads the buffer directly, so it must stay valid until it
 * is replaced or destroyed.
 */
#include "toolkit/daz_media.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/daz_widgets.h"

// ================================================================ dazVideoPane

dazVideoPane::dazVideoPane(int x, int y, int w, int h, const char* label)
    : Fl_Box(x, y, w, h, label), frameWidth(0), frameHeight(0), depth(3), frame(0), owned(false) {
  commands[0] = commands[1] = commands[2] = commands[3] = 0.0f;
  color(FL_BLACK);
  box(FL_BORDER_BOX);
  align(FL_ALIGN_TOP_LEFT);
  labelfont(daz_label_font);
  labelsize(daz_label_size);
  labelcolor(daz_label_color);
}

dazVideoPane::~dazVideoPane() { destroy(); }

void dazVideoPane::destroy() {
  printf("\n dazVideoPane::destroy");
  fflush(stdout);
  commands[0] = commands[1] = commands[2] = commands[3] = 0.0f;
  if (owned) free(frame);
  frame = 0;
  owned = false;
  frameWidth = frameHeight = 0;
  depth = 3;
}

int dazVideoPane::init(int w, int h, int d) {
  printf("\n dazVideoPane::init");
  fflush(stdout);
  destroy();
  frameWidth = w;
  frameHeight = h;
  depth = d;
  return 1;
}

void dazVideoPane::value(unsigned char* f) {
  // Passing the held pointer again must not free it, as it is about to be shown.
  if (owned && frame != f) free(frame);
  owned = false;
  frame = f;
  redraw();
  // Lets FLTK run pending events and redraws now, so callbacks may run inside this call.
  Fl::wait(0);
}

void dazVideoPane::draw() {
  draw_box();
  if (frame && frameWidth > 0 && frameHeight > 0) {
    // Protects the one-pixel border and cuts a frame that is too large: in a 322 x 242 pane, a 640
    // x 480 frame shows its top-left 320 x 240 pixels, unscaled.
    fl_push_clip(x() + 1, y() + 1, w() - 2, h() - 2);
    // The frame's own depth is the pixel stride, so a narrower buffer is
    // never read past its end.
    const int d = (depth >= 1 && depth <= 4) ? depth : 3;
    fl_draw_image(frame, x() + 1, y() + 1, frameWidth, frameHeight, d);
    fl_pop_clip();
    return;
  }
  fl_font(FL_HELVETICA_BOLD, labelsize());
  fl_color(fl_contrast(FL_WHITE, color()));
  fl_draw("No video input", x(), y(), w(), h(), FL_ALIGN_CENTER, 0, 0);
}

// ================================================================ dazWebPane

dazWebPane::dazWebPane(int x, int y, int w, int h, const char* label)
    : Fl_Double_Window(x, y, w, h, label), urlText(0), initialised(false) {
  type(FL_DOUBLE_WINDOW);
}

dazWebPane::~dazWebPane() { free(urlText); }

void dazWebPane::url(const char* text) {
  free(urlText);
  // The copy is released by the next call or the destructor.
  urlText = text ? strdup(text) : 0;
}

void dazWebPane::init() {
  printf("\n dazWebPane::init");
  fflush(stdout);
  initialised = true;
}

int dazWebPane::loadURL(const char* text) {
  if (!initialised) init();
  url(text);
  return urlText ? -1 : 0;
}
