// Samples computed several at a time: written in their order, each counted
// and followed by the stop test, a stop leaving exactly the samples written,
// and every sample computed under its own orientation.
#include "analyses/point_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "analyses/element.h"
#include "analyses/polyline_element.h"
#include "sample_walk.h"

namespace {

using bq_test::floatsOf;
using bq_test::placeValue;
using bq_test::runOn;
using bq_test::SampleAnalysis;
using bq_test::Vec3;

// Computes three points at a time, as an analysis drawing them side by side
// does: the values of the batch are kept, then written one by one.
class BatchAnalysis : public SampleAnalysis {
 public:
  std::vector<int> batches;
  std::vector<float> kept;
  // The batch sizes asked, one after the other; the last one stays.
  std::vector<int> sizes = {3};
  int pointsAtOnce() override { return sizes[std::min(batches.size(), sizes.size() - 1)]; }
  void computePoints(float* const* points, int count) override {
    batches.push_back(count);
    kept.clear();
    for (int k = 0; k < count; k++) {
      SampleAnalysis::computeOnePoint(points[k]);
      kept.push_back(last);
    }
  }
  void takeResult(int k) override { last = kept[k]; }
};

int g_calls = 0, g_stopAfter = 0;
bool countAndStop() { return ++g_calls >= g_stopAfter; }

std::vector<float> placeValues(const std::vector<float>& p, size_t n) {
  std::vector<float> v;
  for (size_t i = 0; i < n; i++) v.push_back(placeValue(&p[3 * i]));
  return v;
}

const std::vector<float> kSeven = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 1, 0, 5, 1, 0, 6, 2, 0, 7, 2, 1};

TEST(PointBatch, PointsGoInBatchesAndAreWrittenInOrder) {
  PointElement e;
  e.points(kSeven.data(), 7);
  BatchAnalysis a;
  FILE* file = tmpfile();
  g_calls = 0;
  g_stopAfter = 1000;
  e.stopTest(countAndStop);
  EXPECT_TRUE(runOn(&e, &a, file, 0));
  EXPECT_EQ(a.batches, (std::vector<int>{3, 3, 1}));
  EXPECT_EQ(computed_points, 7);
  EXPECT_EQ(g_calls, 7) << "the stop test follows every sample written";
  EXPECT_EQ(floatsOf(file), placeValues(kSeven, 7));
  fclose(file);
}

TEST(PointBatch, TheBatchSizeIsAskedAgainAfterEachBatch) {
  // An analysis that takes more at once once it knows how long a point
  // takes, and fewer again: each batch has the size asked last.
  PointElement e;
  e.points(kSeven.data(), 7);
  BatchAnalysis a;
  a.sizes = {1, 4, 2};
  FILE* file = tmpfile();
  e.stopTest(nullptr);
  EXPECT_TRUE(runOn(&e, &a, file, 0));
  EXPECT_EQ(a.batches, (std::vector<int>{1, 4, 2}));
  EXPECT_EQ(floatsOf(file), placeValues(kSeven, 7));
  fclose(file);
}

TEST(PointBatch, AStopLeavesTheSamplesWrittenAndAResumeEndsAsOneRun) {
  for (int k = 1; k <= 7; k++) {
    SCOPED_TRACE(testing::Message() << "stopped after " << k);
    PointElement e;
    e.points(kSeven.data(), 7);
    BatchAnalysis a;
    FILE* file = tmpfile();
    g_calls = 0;
    g_stopAfter = k;
    e.stopTest(countAndStop);
    EXPECT_FALSE(runOn(&e, &a, file, 0));
    EXPECT_EQ(computed_points, k);
    EXPECT_EQ(floatsOf(file), placeValues(kSeven, k));
    // Resumed in batches that start elsewhere: the same file as one run.
    e.stopTest(nullptr);
    fseek(file, 0, SEEK_END);
    BatchAnalysis b;
    EXPECT_TRUE(runOn(&e, &b, file, k));
    EXPECT_EQ(computed_points, 7);
    EXPECT_EQ(floatsOf(file), placeValues(kSeven, 7));
    fclose(file);
  }
}

TEST(PointBatch, EachPointIsComputedUnderItsOwnOrientation) {
  // Points with their own vectors: a batch never mixes orientations.
  PointElement e;
  e.points(kSeven.data(), 4);
  const float vectors[] = {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0};
  e.setOrientVect(vectors, 4);
  BatchAnalysis a;
  FILE* file = tmpfile();
  e.stopTest(nullptr);
  EXPECT_TRUE(runOn(&e, &a, file, 0));
  ASSERT_EQ(a.orientations.size(), 4u);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(a.orientations[i], (Vec3{vectors[3 * i], vectors[3 * i + 1], vectors[3 * i + 2]})) << i;
  EXPECT_EQ(floatsOf(file), placeValues(kSeven, 4));
  fclose(file);
}

TEST(PointBatch, LinesGoInBatchesToo) {
  // A line of 7 samples: the same values as computed one at a time.
  const std::vector<float> p = {0, 0, 0, 6, 0, 0};
  Element* made = elementCreate(nullptr, kElementPolyline, 2, p.data(), 1, 0, 0, 1, false, false);
  auto* e = dynamic_cast<PolylineElement*>(made);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->countOn(), 7);
  SampleAnalysis one;
  BatchAnalysis three;
  FILE* a = tmpfile();
  FILE* b = tmpfile();
  EXPECT_TRUE(runOn(e, &one, a, 0));
  EXPECT_TRUE(runOn(e, &three, b, 0));
  EXPECT_EQ(three.batches, (std::vector<int>{3, 3, 1}));
  EXPECT_EQ(floatsOf(b), floatsOf(a));
  EXPECT_EQ(three.computed, one.computed);
  fclose(a);
  fclose(b);
  delete made;
}

}  // namespace
