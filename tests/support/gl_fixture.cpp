#include "tests/support/gl_fixture.h"

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

#include <cstdlib>

namespace bq_test {

namespace {

class TestGlWindow : public Fl_Gl_Window {
 public:
  TestGlWindow() : Fl_Gl_Window(0, 0, kGlWidth, kGlHeight, "tests") {
    mode(FL_RGB | FL_ALPHA | FL_DOUBLE | FL_DEPTH | FL_STENCIL);
  }
  // Tests draw outside of FLTK's redraw cycle; the window itself draws nothing.
  void draw() override {}
};

TestGlWindow* g_window = nullptr;

}  // namespace

Fl_Gl_Window* glWindow() {
  if (g_window) {
    // A fixture of windows may have hidden every window between two tests.
    if (!g_window->shown()) {
      g_window->show();
      for (int i = 0; i < 200 && !g_window->shown(); ++i) Fl::wait(0.01);
    }
    g_window->make_current();
    return g_window;
  }
  if (!std::getenv("DISPLAY")) return nullptr;
  // Same as the program: the back buffer keeps its content across a swap.
  setenv("GL_SWAP_TYPE", "COPY", 1);
  g_window = new TestGlWindow();
  g_window->show();
  for (int i = 0; i < 200 && !g_window->shown(); ++i) Fl::wait(0.01);
  Fl::flush();
  Fl::wait(0.05);
  g_window->make_current();
  return g_window;
}

std::vector<float> readBackFloats(int x, int y, int w, int h, unsigned format) {
  int channels = 1;
  if (format == GL_RGB) channels = 3;
  if (format == GL_RGBA) channels = 4;
  std::vector<float> pixels(static_cast<size_t>(w) * h * channels);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, format, GL_FLOAT, pixels.data());
  return pixels;
}

std::vector<unsigned char> readBackBytes(int x, int y, int w, int h) {
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void GlTest::SetUp() {
  if (!glWindow()) FAIL() << "no X display: run the tests through scripts/test.sh (Xvfb)";
  glDrawBuffer(GL_BACK);
  glViewport(0, 0, kGlWidth, kGlHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kGlWidth, 0, kGlHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void GlTest::TearDown() {
  // Leave no GL error for the next test to trip over.
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace bq_test
