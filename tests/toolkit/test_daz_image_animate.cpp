#include <gtest/gtest.h>
// clang-format off
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/gl_fixture.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_glview.h"
#include "toolkit/daz_image.h"

namespace {

// The colour at the frames' centre each time the animation lets events run.
std::vector<std::vector<unsigned char>> g_seen;
void sampleFrame(void*) {
  g_seen.push_back(bq_test::readBackBytes(100, 75, 1, 1));
  Fl::repeat_timeout(0.0005, sampleFrame);
}

// A daz GL view of its own, shown and current, with listed frames of
// different colours in slots of the image list.
class AnimateTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    window_ = new Fl_Window(700, 0, 200, 150, "animation");
    view_ = daz_add_glview(0, 0, 200, 150);
    window_->end();
    window_->show();
    view_->show();
    for (int i = 0; i < 200 && !view_->shown(); ++i) Fl::wait(0.01);
    ASSERT_NE(view_, nullptr);
    daz_make_current(glView_nb - 1);
    testing::internal::CaptureStdout();
    daz_image_init();
    testing::internal::GetCapturedStdout();
    for (int i = 0; i < 3; ++i) {
      unsigned char* px = static_cast<unsigned char*>(malloc(20 * 10 * 3));
      memset(px, 0, 20 * 10 * 3);
      for (int p = 0; p < 200; ++p) px[p * 3 + i] = 255;  // red, green, blue
      frames_[i] = new dazImage(px, 20, 10, 3);
      frames_[i]->slot = 10 + i;
      dazImage_list[10 + i] = frames_[i];
    }
    // A background with a pattern, so that its return can be seen.
    glViewport(0, 0, 200, 150);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 200, 0, 150, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glClearColor(0.2f, 0.2f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 0);
    glRectf(95, 70, 100, 80);
    glClearColor(0, 0, 0, 1);
  }
  void TearDown() override {
    daz_image_clean();
    window_->hide();
    delete window_;
    daz_glview_clean();
    GlTest::TearDown();
  }
  static std::vector<unsigned char> zone() { return bq_test::readBackBytes(80, 60, 40, 30); }
  Fl_Window* window_ = nullptr;
  dazGlView* view_ = nullptr;
  dazImage* frames_[3] = {nullptr, nullptr, nullptr};
};

// After the flip-book the background under the frames is back exactly, and
// the matrices and enables are the caller's again.
TEST_F(AnimateTest, PutsTheBackgroundBack) {
  const auto before = zone();
  glEnable(GL_DEPTH_TEST);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  struct Case {
    int first, count;
  } cases[] = {{10, 3}, {11, 1}, {9, 3}, {12, 5}, {-3, 2}, {10, 0}, {498, 10}};
  for (const Case& c : cases) {
    daz_image_animate(100, 75, 200, 150, c.first, c.count, 1);
    EXPECT_EQ(zone(), before) << c.first << " " << c.count;
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLdouble after[16];
    glGetDoublev(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(memcmp(projection, after, sizeof after), 0);
  }
  glDisable(GL_DEPTH_TEST);
}

// Each frame is in the back buffer when the view is refreshed, in list order.
TEST_F(AnimateTest, ShowsEachFrameInTurn) {
  g_seen.clear();
  Fl::add_timeout(0.0, sampleFrame);
  daz_image_animate(100, 75, 200, 150, 10, 3, 2);  // the sampling comes due between frames
  Fl::remove_timeout(sampleFrame);
  // Keep the first sample of each run of equal colours.
  std::vector<std::vector<unsigned char>> shown;
  for (const auto& c : g_seen)
    if (shown.empty() || shown.back() != c) shown.push_back(c);
  const std::vector<std::vector<unsigned char>> expected = {
      {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {51, 51, 51}};
  EXPECT_EQ(shown, expected);
}

// A frame that lives only as a texture has no pixels: it is skipped.
TEST_F(AnimateTest, SkipsFramesWithoutPixels) {
  ASSERT_NE(frames_[1]->setTexture(), 0u);
  const auto before = zone();
  daz_image_animate(100, 75, 200, 150, 10, 3, 1);
  EXPECT_EQ(zone(), before);
}

}  // namespace
