// Shared set-up of the computation tests: the drawing module started in the
// test window and prepared for computing, options and registries as the
// program has them, a recording application object whose results directory
// is a fresh temporary folder, small scenes and point elements.
#pragma once

#include <gtest/gtest.h>

#include <FL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/recording_bq.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_image.h"

namespace calc_test {

constexpr int W = bq_test::kGlWidth;
constexpr int H = bq_test::kGlHeight;

class CalculTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    bq_test::GlTest::SetUp();
    optionsInit();
    glyphesInit();
    daz_set_app_dir(bq_test::appTree().c_str());
    ASSERT_GT(localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt")), 0);
    testing::internal::CaptureStdout();
    glInitDrawing();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(glInitCalcul(W, H), 1);
    snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", temp.path().c_str());
    computed_points = 0;
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    glyphesDestroy(true);
    scenes.clear();
    localCleanStrings();
    glStopDrawing();
    daz_drawing_clean();
    daz_image_clean();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    bq_test::GlTest::TearDown();
  }

  // A scene outside the slot table, freed with the test.
  Groupe* scene(const std::string& file, int capacity = 16) {
    testing::internal::CaptureStdout();
    scenes.emplace_back(new Groupe(capacity));
    testing::internal::GetCapturedStdout();
    scenes.back()->filename(file.c_str());
    return scenes.back().get();
  }
  static int face(Groupe* g, std::vector<float> points) {
    const int i = g->addContour(points.data(), static_cast<int>(points.size() / 3), true);
    EXPECT_GE(i, 0);
    return i;
  }
  // A horizontal rectangle at height z.
  static int roof(Groupe* g, float x0, float y0, float x1, float y1, float z) {
    return face(g, {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z});
  }
  // A vertical rectangle above the segment (x0, y0) (x1, y1), from z0 to z1.
  static int wall(Groupe* g, float x0, float y0, float x1, float y1, float z0, float z1) {
    return face(g, {x0, y0, z0, x1, y1, z0, x1, y1, z1, x0, y0, z1});
  }
  static void tree(Groupe* g) {
    testing::internal::CaptureStdout();
    bspTreeCreate(g);
    testing::internal::GetCapturedStdout();
  }

  // A registered point element.
  static PointElement* points(const std::string& name, std::vector<float> p, float step = 1.0f) {
    Element* e = elementCreate(nullptr, kElementPoints, static_cast<int>(p.size() / 3), p.data(), step,
                               0, 0, 1, false, false);
    EXPECT_NE(e, nullptr);
    bqAddGlyphe(kGlypheElement, name.c_str(), e);
    return static_cast<PointElement*>(e);
  }
  // The registered analysis of that key.
  static Analysis* analysis(int key) {
    Glyphe* g = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
    return g ? static_cast<Analysis*>(g->data) : nullptr;
  }

  std::vector<std::unique_ptr<Groupe>> scenes;
  bq_test::TempDir temp;
  bq_test::RecordingBQGuard guard;
};

// A stop test that answers "stop" at its k-th call (never when k is 0), and
// counts its calls.
struct StopAfter {
  static int k;
  static int calls;
  static bool test() { return ++calls == k; }
  static void arm(int at) {
    k = at;
    calls = 0;
  }
};
inline int StopAfter::k = 0;
inline int StopAfter::calls = 0;

}  // namespace calc_test
