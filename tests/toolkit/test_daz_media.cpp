// GoogleTest first: FLTK's X11 headers define macros that clash with its names.
#include <gtest/gtest.h>

#include "toolkit/daz_media.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/widget_fixture.h"

namespace {

using daz_test::WidgetTest;

// The window owns the pane through FLTK's parent and child link, so pane is valid as long as win
// is. The group is closed at once, which keeps widgets made later out of this window.
struct PaneFixture {
  std::unique_ptr<Fl_Double_Window> win;
  dazVideoPane* pane;
  PaneFixture() {
    Fl_Group::current(nullptr);
    win = std::make_unique<Fl_Double_Window>(120, 90, 300, 200, "video");
    pane = new dazVideoPane(20, 20, 200, 120, "camera");
    win->end();
  }
  // The 200 x 120 pane at (20, 20) is counted without its one-pixel border, hence 198 x 118 from
  // (21, 21). 300 is the window's width, needed to step from row to row in the pixels.
  int whitePixels() {
    const auto px = daz_test::windowPixels(win.get());
    return daz_test::countRgb(px, 300, 21, 21, 198, 118, {255, 255, 255}, 60);
  }
};

TEST_F(WidgetTest, VideoPaneWithoutAFrameSaysSo) {
  PaneFixture f;
  EXPECT_EQ(f.pane->color(), (Fl_Color)FL_BLACK);
  EXPECT_EQ(f.pane->box(), FL_BORDER_BOX);
  EXPECT_EQ(f.pane->validateSize(), 0);
  daz_test::showAndWait(f.win.get());
  EXPECT_GT(f.whitePixels(), 30);  // "No video input", white on black

  // A frame with a size of 0 still has nothing to show.
  std::vector<unsigned char> frame(50 * 40 * 3, 0);
  f.pane->value(frame.data());
  EXPECT_GT(f.whitePixels(), 30);
}

TEST_F(WidgetTest, VideoPaneShowsTheCallersFrame) {
  PaneFixture f;
  testing::internal::CaptureStdout();
  EXPECT_EQ(f.pane->init(50, 40, 3), 1);
  // The output shows that init runs destroy, which drops the frame pointer. A frame must therefore
  // be given after init, not before.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n dazVideoPane::init\n dazVideoPane::destroy");
  std::vector<unsigned char> frame(50 * 40 * 3);
  // Three different channel values, so that a swapped channel order would miss the colour counted
  // below.
  for (size_t i = 0; i < frame.size(); i += 3) {
    frame[i] = 10;
    frame[i + 1] = 200;
    frame[i + 2] = 30;
  }
  daz_test::showAndWait(f.win.get());
  f.pane->value(frame.data());
  EXPECT_EQ(f.pane->value(), frame.data());  // the caller's buffer, not a copy
  const auto px = daz_test::windowPixels(f.win.get());
  // The frame is drawn unscaled from the inner corner: 50 * 40 = 2000 pixels match, and the strip
  // from x = 21 + 50 = 71 holds none.
  EXPECT_EQ(daz_test::countRgb(px, 300, 21, 21, 50, 40, {10, 200, 30}), 50 * 40);
  EXPECT_EQ(daz_test::countRgb(px, 300, 71, 21, 20, 20, {10, 200, 30}), 0);
  EXPECT_EQ(f.whitePixels(), 0);

  // A buffer of one byte a pixel is read as such, never past its end.
  std::vector<unsigned char> grey(50 * 40, 128);
  // A change of depth needs a new init, and then the frame again. These 2000 bytes would be
  // overrun by a read of 3 bytes a pixel, which takes 6000.
  f.pane->init(50, 40, 1);
  f.pane->value(grey.data());
  const auto px2 = daz_test::windowPixels(f.win.get());
  EXPECT_EQ(daz_test::countRgb(px2, 300, 21, 21, 50, 40, {128, 128, 128}), 50 * 40);
}

TEST_F(WidgetTest, VideoPaneDestroyClearsItsState) {
  PaneFixture f;
  // Depth 4 differs from the 3 that destroy puts back, so the reset can be seen. The frame lives
  // on the stack: destroy has to drop the pointer without freeing it.
  f.pane->init(20, 10, 4);
  f.pane->commands[0] = 1.0f;
  f.pane->commands[3] = 2.0f;
  unsigned char frame[20 * 10 * 4] = {0};
  f.pane->value(frame);
  testing::internal::CaptureStdout();
  f.pane->destroy();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n dazVideoPane::destroy");
  EXPECT_EQ(f.pane->frameWidth, 0);
  EXPECT_EQ(f.pane->frameHeight, 0);
  EXPECT_EQ(f.pane->depth, 3);
  EXPECT_EQ(f.pane->value(), nullptr);
  for (float c : f.pane->commands) EXPECT_EQ(c, 0.0f);
}

TEST_F(WidgetTest, WebPaneStoresItsUrlAndLoadsNothing) {
  Fl_Group::current(nullptr);
  dazWebPane pane(10, 10, 200, 100);
  pane.end();
  EXPECT_EQ(pane.type(), FL_DOUBLE_WINDOW);
  EXPECT_EQ(pane.url(), nullptr);
  testing::internal::CaptureStdout();
  const struct {
    const char* url;
    int answer;
  } cases[] = {{"https://example.org/", -1}, {nullptr, 0}, {"file:///tmp/page.html", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(pane.loadURL(c.url), c.answer);
    if (c.url) {
      EXPECT_STREQ(pane.url(), c.url);
    } else {
      EXPECT_EQ(pane.url(), nullptr);
    }
  }
  // The capture starts after the constructor, so this line comes from the loads, and three of them
  // print it a single time.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n dazWebPane::init");  // once
  char caller[16] = "http://a/";
  // Changing the caller's array afterwards shows that the pane keeps its own copy of the text,
  // unlike the video pane, which keeps the caller's pointer.
  pane.url(caller);
  caller[0] = 'X';
  EXPECT_STREQ(pane.url(), "http://a/");
}

}  // namespace
