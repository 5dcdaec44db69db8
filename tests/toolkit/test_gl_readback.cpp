#include <FL/gl.h>
#include <gtest/gtest.h>

#include "tests/support/gl_fixture.h"

namespace {

using bq_test::GlTest;

// The computations read colours back as floats from the back buffer: check that a
// known colour drawn at a known place comes back exactly where and what it was.
TEST_F(GlTest, BackBufferFloatsReadBackWhereDrawn) {
  GLint dims[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, dims);
  EXPECT_GE(dims[2], 400);
  EXPECT_GE(dims[3], 400);
  GLint depth = 0, stencil = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(depth, 16);
  EXPECT_GE(stencil, 8);

  glColor3f(1.0f, 0.5f, 0.0f);
  glRectf(10, 20, 30, 40);
  const auto px = bq_test::readBackFloats(0, 0, 50, 50, GL_RGB);
  auto at = [&](int x, int y, int c) { return px[(y * 50 + x) * 3 + c]; };
  EXPECT_FLOAT_EQ(at(15, 25, 0), 1.0f);
  EXPECT_NEAR(at(15, 25, 1), 0.5f, 1.0f / 255.0f);
  EXPECT_FLOAT_EQ(at(15, 25, 2), 0.0f);
  EXPECT_FLOAT_EQ(at(5, 5, 0), 0.0f);    // outside the rectangle
  EXPECT_FLOAT_EQ(at(35, 45, 0), 0.0f);  // rows are bottom-up
}

}  // namespace
