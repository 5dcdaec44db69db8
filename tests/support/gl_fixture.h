// A real double-buffered FLTK GL window for tests that draw or compute by drawing.
// The window is opened once per test program (under Xvfb in CI) and kept; each
// test starts with its context current, a pixel-exact orthographic projection
// over the whole window and a cleared back buffer.
#pragma once
#include <gtest/gtest.h>

#include <vector>

class Fl_Gl_Window;

namespace bq_test {

constexpr int kGlWidth = 640;
constexpr int kGlHeight = 480;

// The shared window, shown and made current; null when no display is available.
Fl_Gl_Window* glWindow();

// Reads the back buffer into floats (format GL_RGB, GL_RGBA, GL_RED ...), rows bottom-up.
std::vector<float> readBackFloats(int x, int y, int w, int h, unsigned format);
// Reads the back buffer into bytes (RGB), rows bottom-up.
std::vector<unsigned char> readBackBytes(int x, int y, int w, int h);

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace bq_test
