// Shared pieces of the exchange-format reader tests: loading with the
// diagnostics captured, the check that no scene is left behind, boxes and
// planes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/options.h"
#include "io/scene_load.h"
#include "model/scene.h"
#include "tests/support/test_env.h"

namespace bq_test {

inline int liveScenes() {
  int n = 0;
  for (int i = 0; Groupes && i < MaxNbGroupes; i++) n += Groupes[i] != nullptr;
  return n;
}

inline std::string exchangeData(const std::string& name) { return dataDir() + "exchange/" + name; }

inline const std::string kModels = "/usr/share/assimp/models/";

// Loads through the dispatcher with the standard error and output captured.
struct Loaded {
  Groupe* scene = nullptr;
  std::string err, out;
};

inline Loaded loadScene(const std::string& path, Groupe* group = nullptr) {
  Loaded l;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  l.scene = groupeLoad(path.c_str(), group, false, false);
  l.out = ::testing::internal::GetCapturedStdout();
  l.err = ::testing::internal::GetCapturedStderr();
  return l;
}

// Runs a reader with its diagnostics captured into `err`.
template <class Reader>
int quietly(Reader reader, std::string* err) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int r = reader();
  ::testing::internal::GetCapturedStdout();
  *err = ::testing::internal::GetCapturedStderr();
  return r;
}

constexpr const char* kUnknownFormat = "groupeLoad : error unknown file format.";

// A box as xmin, ymin, zmin, xmax, ymax, zmax, empty at first.
struct Box {
  double b[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  bool empty() const { return b[0] > b[3]; }
  void add(const double* p) {
    for (int k = 0; k < 3; k++) {
      b[k] = std::min(b[k], p[k]);
      b[k + 3] = std::max(b[k + 3], p[k]);
    }
  }
  void add(const float* p) {
    const double d[3] = {p[0], p[1], p[2]};
    add(d);
  }
};

// The scene box agrees with `expected` within a share of the box's size.
inline ::testing::AssertionResult sameBox(const Groupe* g, const Box& expected, double share = 1e-5) {
  double size = 0;
  for (int k = 0; k < 3; k++) size = std::max(size, expected.b[k + 3] - expected.b[k]);
  const double tolerance = std::max(size * share, 1e-6);
  for (int k = 0; k < 6; k++) {
    if (std::fabs(g->box[k] - expected.b[k]) > tolerance)
      return ::testing::AssertionFailure()
             << "box[" << k << "] is " << g->box[k] << ", the file gives " << expected.b[k];
  }
  return ::testing::AssertionSuccess();
}

// Every point of the face lies on its plane and the normal is a unit vector.
inline ::testing::AssertionResult planeThroughFace(const Contour& c, float tolerance = 1e-4f) {
  const float* n = c.plane;
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (std::fabs(length - 1) > 1e-4f) return ::testing::AssertionFailure() << "normal of length " << length;
  for (int i = 0; i < c.count; i++) {
    const float* p = c.points + 3 * i;
    const float d = n[0] * p[0] + n[1] * p[1] + n[2] * p[2] + n[3];
    if (std::fabs(d) > tolerance)
      return ::testing::AssertionFailure() << "point " << i << " lies " << d << " off the plane";
  }
  return ::testing::AssertionSuccess();
}

// The distinct points of a face.
inline std::vector<float> ringOf(const Contour& c) {
  return std::vector<float>(c.points, c.points + 3 * (c.count - 1));
}

// Keeps the count of scenes alive and checks that a test leaves none behind.
class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    live_ = liveScenes();
  }
  void TearDown() override { EXPECT_EQ(liveScenes(), live_); }

 private:
  int live_ = 0;
};

}  // namespace bq_test
