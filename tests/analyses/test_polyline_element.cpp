/*
 * Checks polyline elements through their whole use: samples are placed along the segments,
 * computed into a file of one float each, read back as records of x, y, z and value, then
 * compared, exported, picked and drawn. Most tests build a line, run it with a sample analysis
 * whose value is a known function of the place, and compare records or pixels with numbers worked
 * out by hand. The sample count is settled when the step is checked, and the later passes rely on
 * it. Options, the count of computed points and the curve colorizer are global, so the fixtures
 * set them up before each test. The last test takes a real sky-opening calculation from scene to
 * exported text.
 */
#include <gtest/gtest.h>
// clang-format off
#include <FL/gl.h>
// clang-format on
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/calcul.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "analyses/polyline_element.h"
#include "analyses/sky_opening.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/analyses/calcul_test_util.h"
#include "tests/analyses/sample_walk.h"
#include "tests/support/recording_bq.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"

namespace {

using bq_test::floatsOf;
using bq_test::runOn;
using bq_test::SampleAnalysis;
using bq_test::textOf;
using bq_test::Vec3;

// Builds a line through the factory from a flat list of x, y, z. The result is null if the factory
// gives no polyline, and the caller deletes it.
PolylineElement* line(const std::vector<float>& p, float step, Vec3 o = {0, 0, 1}) {
  Element* e = elementCreate(nullptr, kElementPolyline, static_cast<int>(p.size() / 3), p.data(),
                             step, o[0], o[1], o[2], false, false);
  return dynamic_cast<PolylineElement*>(e);
}

// The samples of a line, as a run computes them.
std::vector<Vec3> samplesOf(PolylineElement* e) {
  // Runs from sample 0 into a throwaway file and returns the positions the analysis recorded, so
  // the expected places are compared with what a run visits and not only with the count.
  SampleAnalysis a;
  FILE* file = tmpfile();
  EXPECT_TRUE(runOn(e, &a, file, 0));
  fclose(file);
  return a.computed;
}

// The size check returns from this helper alone, which keeps the loop from reading past the
// shorter list; the calling test goes on.
void expectNear(const std::vector<Vec3>& got, const std::vector<Vec3>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++)
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[i][k], expected[i][k], 1e-4) << "sample " << i;
}

// Gives each test fresh options, an empty registry and a zero count of computed points, since all
// three outlive a single test. The guard records the messages sent to the user, so that tests can
// check both their text and their absence.
class PolylineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    optionsInit();
    glyphesInit();
    computed_points = 0;
    // The refusal tests compare messages with the English texts, so the strings must be loaded
    // before any line is checked.
    localLoadStrings((bq_test::appTree() + "Annexes/locale/ls_EN.txt").c_str());
  }
  void TearDown() override {
    glyphesDestroy(true);
    localCleanStrings();
  }
  std::vector<bq_test::RecordedMessage>& messages() { return guard.bq.messages; }
  bq_test::RecordingBQGuard guard;
};

// ---- Sampling ----

TEST_F(PolylineTest, SamplesLieAtEveryStepOfEverySegmentAndAtTheLastVertex) {
  // A segment gives its length over the step rounded to the nearest whole number, a half going
  // down, counted from its first vertex; the last vertex of the line is then added once. With 10 /
  // 2.8 = 3.57 that is 4 samples, at 0, 2.8, 5.6 and 8.4, then 10. With 10 / 4 = 2.5 it is 2, at 0
  // and 4, then 10. The last gap can therefore be shorter or longer than the step.
  struct Case {
    const char* what;
    std::vector<float> points;
    float step;
    std::vector<Vec3> samples;
  } cases[] = {
      {"10 long, step 3: 3.33 steps", {0, 0, 0, 10, 0, 0}, 3, {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {10, 0, 0}}},
      {"10 long, step 4: 2.5 steps is not rounded up", {0, 0, 0, 10, 0, 0}, 4,
       {{0, 0, 0}, {4, 0, 0}, {10, 0, 0}}},
      {"10 long, step 2.8: 3.57 steps is rounded up", {0, 0, 0, 10, 0, 0}, 2.8f,
       {{0, 0, 0}, {2.8f, 0, 0}, {5.6f, 0, 0}, {8.4f, 0, 0}, {10, 0, 0}}},
      {"a sloped segment in 3D", {1, 1, 1, 4, 5, 1}, 2.5f, {{1, 1, 1}, {2.5f, 3, 1}, {4, 5, 1}}},
      {"a vertical segment", {0, 0, 0, 0, 0, 2}, 1, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}},
      {"two segments, the corner sampled once",
       {0, 0, 0, 2, 0, 0, 2, 3, 0},
       1,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 3, 0}}},
      {"a zero-length segment gives nothing, not even its vertex",
       {0, 0, 0, 0, 0, 0, 3, 0, 0},
       1,
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      {"a segment shorter than half a step gives nothing",
       {0, 0, 0, 0.4f, 0, 0, 3, 0, 0},
       1,
       {{0.4f, 0, 0}, {1.4f, 0, 0}, {2.4f, 0, 0}, {3, 0, 0}}},
      {"a line shorter than half a step: its last vertex alone", {0, 0, 0, 0.3f, 0, 0}, 1,
       {{0.3f, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PolylineElement* e = line(c.points, c.step);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->countOn(), static_cast<int>(c.samples.size()));
    // For a line standing alone the two counts agree.
    EXPECT_EQ(e->totalCountOn(), e->countOn());
    expectNear(samplesOf(e), c.samples);
    delete e;
  }
  EXPECT_TRUE(messages().empty());
}

TEST_F(PolylineTest, TheFactoryAndTheTextReaderMakeLines) {
  PolylineElement* e = line({0, 0, 0, 10, 0, 0}, 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->type, kElementPolyline);
  EXPECT_EQ(e->alpha, 1.0f);
  // 10 / 3 rounds to 3 samples, and the last vertex makes 4.
  EXPECT_EQ(e->nbSamples, 4);
  // A new step through the factory counts again.
  EXPECT_EQ(elementCreate(e, kElementPolyline, 2, e->_points, 4, 0, 0, 1, false, false), e);
  // 10 / 4 = 2.5 goes down to 2, plus the last vertex. The factory updated the element it was
  // given and returned the same pointer, so there is a single object to delete.
  EXPECT_EQ(e->nbSamples, 3);
  delete e;

  FILE* file = tmpfile();
  fputs("131 3 2.000000 0 0 1 1 0 0\n0 0 0\n4 0 0\n4 4 0", file);
  // A stream just written must be repositioned before it is read, and the reader has to start at
  // the first number.
  rewind(file);
  Element* read = elementRead(file);
  fclose(file);
  ASSERT_NE(dynamic_cast<PolylineElement*>(read), nullptr);
  // Two segments of 4 at a step of 2 give 2 samples each, and the last vertex makes 5.
  EXPECT_EQ(read->countOn(), 5);
  EXPECT_EQ(read->color()[0], 1.0f);
  delete read;
}

TEST_F(PolylineTest, UnusableStepsAndTooManySamplesAreRefusedWithAMessage) {
  // The limit counts the last vertex too: 499999 steps of 1 make 500000 samples and pass, 500000
  // steps make 500001 and are refused. 1000 / 1e-7 is 1e10, beyond a 32-bit integer, so the size
  // has to be judged before it is converted to one.
  struct Case {
    const char* what;
    std::vector<float> points;
    float step;
    int samples;     // after the check
    const char* key;  // the message, or null
  } cases[] = {
      {"step of zero", {0, 0, 0, 10, 0, 0}, 0, 0, "lsk_line_1"},
      {"negative step", {0, 0, 0, 10, 0, 0}, -2, 0, "lsk_line_1"},
      {"step not a number", {0, 0, 0, 10, 0, 0}, std::nanf(""), 0, "lsk_line_1"},
      {"infinite step", {0, 0, 0, 10, 0, 0}, INFINITY, 0, "lsk_line_1"},
      {"as many samples as the buffer holds", {0, 0, 0, 499999, 0, 0}, 1, 500000, nullptr},
      {"one sample more", {0, 0, 0, 500000, 0, 0}, 1, 0, "lsk_line_2"},
      {"a step so small that the count leaves the integers", {0, 0, 0, 1000, 0, 0}, 1e-7f, 0,
       "lsk_line_2"},
      {"a step smaller than a float can tell", {0, 0, 0, 1e6f, 0, 0}, 1e-30f, 0, "lsk_line_2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages().clear();
    // Built without the factory, so that the step goes in unchecked and setParameters is the call
    // that accepts or refuses it.
    PolylineElement e;
    e.points(c.points.data(), 2);
    e.step(c.step);
    e.setParameters();
    EXPECT_EQ(e.countOn(), c.samples);
    if (!c.key) {
      EXPECT_TRUE(messages().empty());
      continue;
    }
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, "error");
    // The locale text, its arguments filled in.
    const std::string format = getLS(c.key, true);
    // The text before the first argument is the part that can be compared whatever numbers are
    // filled in; without an argument, the whole text is taken.
    const std::string lead = format.substr(0, format.find('%'));
    // Rules out a lookup that merely hands back the key, which would let the next comparison pass
    // without a real text.
    EXPECT_NE(lead, c.key);
    EXPECT_EQ(messages()[0].text.compare(0, lead.size(), lead), 0) << messages()[0].text;
    // A refused line computes, reads and exports nothing, and a run over it
    // is complete at once so that a group goes on with its next part.
    SampleAnalysis a;
    FILE* file = tmpfile();
    EXPECT_TRUE(runOn(&e, &a, file, 0));
    EXPECT_TRUE(a.computed.empty());
    // The -7 marks show any write: a read that touched the first record would replace it.
    float values[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    e.values = values;
    e.readOn(&a, file);
    // The same file serves as input and output, so the empty file checked below shows that neither
    // the run nor the export wrote a float.
    e.exportOn(&a, file, file);
    EXPECT_EQ(values[0], -7.0f);
    EXPECT_TRUE(floatsOf(file).empty());
    fclose(file);
  }
}

TEST_F(PolylineTest, RefusalMessagesNameTheStepAndTheCount) {
  PolylineElement e;
  // At step 1 this makes 600000 samples plus the last vertex, hence the 600001 expected in the
  // second message beside the limit of 500000. The first message comes from the step of -2.
  const float p[] = {0, 0, 0, 600000, 0, 0};
  e.points(p, 2);
  e.step(-2);
  e.setParameters();
  e.step(1);
  e.setParameters();
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_NE(messages()[0].text.find("-2"), std::string::npos) << messages()[0].text;
  EXPECT_NE(messages()[1].text.find("600001"), std::string::npos) << messages()[1].text;
  EXPECT_NE(messages()[1].text.find("500000"), std::string::npos) << messages()[1].text;
}

TEST_F(PolylineTest, AStepChangedWithoutRecountingComputesNothingRatherThanOverrun) {
  PolylineElement* e = line({0, 0, 0, 10, 0, 0}, 5);
  ASSERT_EQ(e->countOn(), 3);
  e->step(0.001f);  // 10,001 samples: more than the records read would hold
  SampleAnalysis a;
  FILE* file = tmpfile();
  // Unlike a refused line, which counts 0 and completes at once, this one reports an unfinished
  // run: the stored count of 3 no longer agrees with the step.
  EXPECT_FALSE(runOn(e, &a, file, 0));
  EXPECT_TRUE(a.computed.empty());
  // Room for 4 records, enough for the 3 samples counted before the step changed but far too
  // little for the new step.
  std::vector<float> values(16, -7.0f);
  e->values = values.data();
  e->readOn(&a, file);
  EXPECT_EQ(values[0], -7.0f);
  fclose(file);
  delete e;
}

// ---- Computing ----

int g_stop_after = 0;
// The stop test takes no arguments, so its limit, its calls and what it saw live in globals that
// must be reset before each run.
int g_stop_calls = 0;
std::string g_path;
std::vector<long> g_sizes;  // the file's size seen from outside at each stop test

// Asks the system for the size rather than the open stream, so that samples still in the stream's
// buffer don't count. It records -1 if the file can't be looked up, and asks for a stop from call
// number g_stop_after on.
bool stopAndLook() {
  struct stat st;
  g_sizes.push_back(stat(g_path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1);
  return ++g_stop_calls >= g_stop_after;
}

TEST_F(PolylineTest, RunsAreFlushedPerSegmentStoppedAndResumedAfterTheStoredSamples) {
  // Segments of 3, 2 and 0 samples, then the last vertex: 6 samples.
  const std::vector<float> p = {0, 0, 0, 3, 0, 0, 3, 2, 0, 3, 2, 0};
  // The values are x + 100 y here: the corner at (3, 0) gives 3 and the last vertex at (3, 2)
  // gives 203.
  const std::vector<float> all = {0, 1, 2, 3, 103, 203};
  bq_test::TempDir dir;
  g_path = dir.file("line.trf");
  for (int k = 1; k <= 6; k++) {
    SCOPED_TRACE("stopped after " + std::to_string(k) + " samples");
    PolylineElement* e = line(p, 1);
    ASSERT_EQ(e->countOn(), 6);
    FILE* file = fopen(g_path.c_str(), "wb+");
    ASSERT_NE(file, nullptr);
    SampleAnalysis a;
    g_stop_after = k;
    g_stop_calls = 0;
    g_sizes.clear();
    e->stopTest(stopAndLook);
    // A stop asked after the sixth and last sample also makes the run report itself unfinished;
    // the resume then finds nothing left to compute and completes.
    EXPECT_FALSE(runOn(e, &a, file, 0));
    EXPECT_EQ(computed_points, k);
    // What a stop test sees: the segments done are in the file.
    const std::vector<long> segmentsDone = {0, 0, 0, 12, 12, 20};
    // At 4 bytes a sample, the first three tests see nothing, as their segment is still under way.
    // The fourth and fifth see its 12 bytes, and the sixth sees 20, the second segment's 2 samples
    // added. The sample just computed isn't among them.
    EXPECT_EQ(g_sizes, std::vector<long>(segmentsDone.begin(), segmentsDone.begin() + k));
    // A stop leaves every computed sample in the file.
    struct stat st;
    ASSERT_EQ(stat(g_path.c_str(), &st), 0);
    // The file is still open here, so these bytes are visible only because the stopped run flushed
    // what it had.
    EXPECT_EQ(st.st_size, 4L * k);

    e->stopTest(nullptr);
    a.computed.clear();
    // The resumed samples must follow the k already stored; from another position they would
    // overwrite them.
    fseek(file, 0, SEEK_END);
    EXPECT_TRUE(runOn(e, &a, file, k));
    EXPECT_EQ(computed_points, 6);
    EXPECT_EQ(a.computed.size(), static_cast<size_t>(6 - k));
    EXPECT_EQ(floatsOf(file), all);
    fclose(file);
    delete e;
  }
}

TEST_F(PolylineTest, ResumingALineWhoseEverySampleIsStoredComputesNothingAndCompletes) {
  PolylineElement* e = line({0, 0, 0, 4, 0, 0}, 1);
  SampleAnalysis a;
  FILE* file = tmpfile();
  EXPECT_TRUE(runOn(e, &a, file, 5));
  EXPECT_TRUE(a.computed.empty());
  EXPECT_EQ(computed_points, 5);
  // Inside a group the walk may start with earlier parts already counted.
  computed_points = 10;
  // The start is counted over the whole group: with 10 already counted before this line, 12 means
  // that its first 2 samples are stored. Those at x = 2, 3 and 4 remain.
  EXPECT_TRUE(e->computeOn(&a, file, 12));
  EXPECT_EQ(a.computed.size(), 3u);
  EXPECT_EQ(a.computed[0][0], 2.0f);
  fclose(file);
  delete e;
}

TEST_F(PolylineTest, SamplesOnTopAreLiftedOntoRoofsAndFaceThem) {
  Groupe scene(1);
  // A roof sloping up along x from z 10 to 20 over x 0..10.
  const float roof[] = {0, 0, 10, 10, 0, 20, 10, 10, 20, 0, 10, 10};
  ASSERT_GE(scene.addContour(roof, 4, true), 0);
  const float* n = scene.contours[0].plane;
  // The expected orientation is the plane's normal, which must point up for a roof to face the
  // sky.
  ASSERT_GT(n[2], 0.0f);
  PolylineElement* e = line({-1, 5, 0, 5, 5, 0}, 2, {0, 0, 1});
  e->topz(true);
  SampleAnalysis a;
  a.groupe = &scene;
  FILE* file = tmpfile();
  EXPECT_TRUE(runOn(e, &a, file, 0));
  // The roof's height is 10 + x, so x = 1 is lifted to 11 and x = 5 to 15. The sample at x = -1
  // lies outside it and keeps its height and the line's own orientation.
  expectNear(a.computed, {{-1, 5, 0}, {1, 5, 11}, {3, 5, 13}, {5, 5, 15}});
  EXPECT_EQ(a.orientations[0], (Vec3{0, 0, 1}));
  for (int k = 0; k < 3; k++) EXPECT_NEAR(a.orientations[1][k], n[k], 1e-6);
  // The three samples on the roof share one normal, so the orientation is changed once for all of
  // them.
  EXPECT_EQ(a.changes, 1);
  // The run borrows the element's orientation for the roof and must put it back, or later passes
  // would start from the roof's normal.
  EXPECT_EQ((Vec3{e->orientation[0], e->orientation[1], e->orientation[2]}), (Vec3{0, 0, 1}));

  // Reading lifts the records the same way and keeps the orientation.
  std::vector<float> values(20, -7.0f);
  e->values = values.data();
  rewind(file);
  e->readOn(&a, file);
  EXPECT_NEAR(values[4 * 2 + 2], 13.0f, 1e-4);
  // The stored value matches the lifted position, so the read walks the samples in the same order
  // and at the same height as the run.
  EXPECT_NEAR(values[4 * 2 + 3], bq_test::placeValue(&values[8]), 1e-2);
  EXPECT_EQ(values[16], -7.0f);
  EXPECT_EQ(e->orientation[2], 1.0f);
  fclose(file);
  delete e;
}

// ---- Reading, comparing, exporting ----

TEST_F(PolylineTest, ReadingGivesOneRecordPerSample) {
  PolylineElement* e = line({0, 0, 0, 2, 0, 0, 2, 1, 0}, 1);
  SampleAnalysis a;
  FILE* file = tmpfile();
  ASSERT_TRUE(runOn(e, &a, file, 0));
  // Four records take 16 floats; the last four keep their marks if the read stops at the sample
  // count.
  std::vector<float> values(20, -7.0f);
  e->values = values.data();
  rewind(file);
  e->readOn(&a, file);
  EXPECT_EQ(values, std::vector<float>({0, 0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 2, 2, 1, 0, 102, -7, -7,
                                        -7, -7}));
  fclose(file);
  delete e;
}

TEST_F(PolylineTest, ComparingInPercentOrDifference) {
  PolylineElement* e = line({0, 0, 0, 3, 0, 0}, 1);
  ASSERT_EQ(e->countOn(), 4);
  const std::vector<float> read = {0, 0, 0, 10, 1, 0, 0, 30, 2, 0, 0, 0, 3, 0, 0, -4, -7};
  // A compared file holds one float per sample, without positions, in the order of the records.
  const float other[] = {5, 0, 0, 8};
  // Percent is the value over the reference times 100: 10 against 5 gives 200 and -4 against 8
  // gives -50. Against the clear site the reference is 50 for every sample, so 30 becomes 60
  // percent or a difference of -20.
  struct Case {
    const char* what;
    bool percent, clearSite;
    std::vector<float> expected;
  } cases[] = {
      {"difference", false, false, {5, 30, 0, -12}},
      {"percent; a zero reference gives 100 above 0 and no value otherwise",
       true,
       false,
       {200, 100, kElementNoValue, -50}},
      {"difference to the clear site (50)", false, true, {-40, -20, -50, -54}},
      {"percent of the clear site", true, true, {20, 60, 0, -8}},
  };
  SampleAnalysis a;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bqSetOption(kCompareInPercent, c.percent);
    bqSetOption(kCompareToClearSite, c.clearSite);
    std::vector<float> values = read;
    e->values = values.data();
    FILE* file = tmpfile();
    fwrite(other, sizeof other, 1, file);
    rewind(file);
    // With the clear site as reference no file is needed, and null is passed to show it.
    e->compareOn(&a, c.clearSite ? nullptr : file);
    for (int i = 0; i < 4; i++) {
      EXPECT_NEAR(values[4 * i + 3], c.expected[i], 1e-4) << i;
      EXPECT_EQ(values[4 * i], read[4 * i]);
    }
    EXPECT_EQ(values[16], -7.0f);
    fclose(file);
  }
  // Neither a compared file nor the clear site: nothing changes.
  bqSetOption(kCompareToClearSite, false);
  std::vector<float> values = read;
  e->values = values.data();
  e->compareOn(&a, nullptr);
  EXPECT_EQ(values, read);
  delete e;
}

TEST_F(PolylineTest, ExportingWritesEverySampleAndMarksTheLastVertex) {
  PolylineElement* e = line({0, 0, 0, 1.6f, 0, 0, 1.6f, 1, 0}, 1);
  ASSERT_EQ(e->countOn(), 4);
  SampleAnalysis a;
  FILE* results = tmpfile();
  ASSERT_TRUE(runOn(e, &a, results, 0));
  std::vector<float> values(8);
  e->values = values.data();
  // The first segment is 1.6 steps long and gives samples at 0 and 1; the corner at x = 1.6 opens
  // the second segment, and the end vertex closes the line. The bracketed text comes from the
  // analysis, which is told which sample is the last.
  struct Case {
    bool xyz;
    const char* text;
  } cases[] = {
      {true,
       "\n0.00\t0.00\t0.00[0]\n1.00\t0.00\t0.00[1]\n1.60\t0.00\t0.00[1.6]\n1.60\t1.00\t0.00[101.6 "
       "last]"},
      {false, "[0][1][1.6][101.6 last]"},
  };
  for (const Case& c : cases) {
    bqSetOption(kResExportXYZ, c.xyz);
    // Each export reads the results through, so the second one needs them from the start again.
    rewind(results);
    FILE* out = tmpfile();
    e->exportOn(&a, results, out);
    EXPECT_EQ(textOf(out), c.text);
    fclose(out);
  }
  fclose(results);
  delete e;
}

TEST_F(PolylineTest, PickingFindsTheNearestRecordWithinAStep) {
  PolylineElement* e = line({0, 0, 0, 4, 0, 0}, 2);
  float values[] = {0, 0, 0, 5, 2, 0, 0, 6, 4, 0, 0, 7};
  e->values = values;
  // The point at (2.4, 0.5, 0.3) is about 0.71 from the record at x = 2, within the step of 2. At
  // x = 1 two records are equally far and the first is kept. A distance of exactly one step, as
  // from (4, 2, 0) to x = 4, is already too far, and the point stays where it was.
  struct Case {
    const char* what;
    bool draw3D;
    Vec3 position;
    float value;
    Vec3 after;
  } cases[] = {
      {"on a record", true, {2, 0, 0}, 6, {2, 0, 0}},
      {"near a record: moved onto it", true, {2.4f, 0.5f, 0.3f}, 6, {2, 0, 0}},
      {"half way: the earlier record", true, {1, 0, 0}, 5, {0, 0, 0}},
      {"a step away or more: none", true, {4, 2, 0}, kElementNoValue, {4, 2, 0}},
      {"curves shown, not the curtain: none", false, {2, 0, 0}, kElementNoValue, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bqSetOption(kResDraw3D, c.draw3D);
    Vec3 p = c.position;
    EXPECT_EQ(e->pointResultValue(p.data()), c.value);
    EXPECT_EQ(p, c.after);
  }
  delete e;
}

// ---- Drawing ----

class PolylineDrawTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as the rest of the drawing set-up relies on its GL state.
    GlTest::SetUp();
    optionsInit();
    colorizer = new Colorizer(2);
    courbes_colorizer = colorizer;
  }
  void TearDown() override {
    // The global is cleared before the colorizer is deleted, so that it doesn't point to freed
    // memory.
    courbes_colorizer = nullptr;
    delete colorizer;
    GlTest::TearDown();
  }
  static std::array<int, 3> at(int x, int y) {
    auto px = bq_test::readBackBytes(x, y, 1, 1);
    return {px[0], px[1], px[2]};
  }
  // The colour scale over min..max, blue to red.
  void range(float min, float max) {
    colorizer->autoRange = 0;
    colorizer->min = min;
    colorizer->max = max;
    // Called after the bounds are set, so that the scale is made from the new ones.
    colorizer->init();
  }
  Colorizer* colorizer = nullptr;
  bq_test::RecordingBQGuard guard;
};

const std::array<int, 3> kBlack = {0, 0, 0};

TEST_F(PolylineDrawTest, TheLineItsPointsAndItsOrientationAreDrawn) {
  // The half units put the line on pixel centres, so that one known row or column of pixels is
  // lit.
  const float p[] = {100.5f, 100.5f, 0, 300.5f, 100.5f, 0, 300.5f, 200.5f, 0};
  const float o[] = {0, 10, 0};
  const float green[] = {0, 1, 0, 1};
  PolylineElement::drawb(p, 3, nullptr, green);
  EXPECT_EQ(at(200, 100), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(300, 150), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(200, 150), kBlack);              // a strip, not a loop
  // Pixel (101, 101) lies off the one-pixel line but inside the wide point at its corner, so it
  // shows the point's colour alone: 0.5 x 255 is about 128.
  EXPECT_NEAR(at(101, 101)[0], 128, 1);  // 3-pixel points in (0.5, 0, 0)
  EXPECT_EQ(at(101, 101)[1], 0);
  EXPECT_EQ(at(100, 110), kBlack);              // no orientation given
  GLfloat size;
  glGetFloatv(GL_POINT_SIZE, &size);
  // The wider points must not leak into later drawing.
  EXPECT_EQ(size, 1.0f);

  PolylineElement::drawb(p, 3, o, green);
  // The stroke is 20 long, from y = 100.5 to 120.5, so row 115 is lit and row 125 is not.
  EXPECT_NEAR(at(100, 115)[0], 179, 1);  // 2 x (0, 10, 0) from each point in (0.7, 0, 0)
  EXPECT_NEAR(at(300, 215)[0], 179, 1);
  EXPECT_EQ(at(100, 125), kBlack);

  // The element in its colour, or in the highlight colour.
  glClear(GL_COLOR_BUFFER_BIT);
  PolylineElement* e = line({100.5f, 300.5f, 0, 300.5f, 300.5f, 0}, 10);
  const float yellow[] = {1, 1, 0};
  e->color(yellow);
  e->draw();
  EXPECT_EQ(at(200, 300), (std::array<int, 3>{255, 255, 0}));
  e->hilite = 1;
  e->draw();
  EXPECT_NEAR(at(200, 300)[0], 217, 1);  // kHiliteColor (0.85, 0, 0)
  EXPECT_EQ(at(200, 300)[1], 0);
  delete e;
}

// Looks at the curtain from the side: world x to the right, world z up.
void sideView() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Turns world z into screen y. With one unit to a pixel, a point at height z then lands on row
  // z.
  glRotatef(-90, 1, 0, 0);
}

// The top row of the curtain drawn over world x (in pixels), from y = 1 up.
int topAt(int x) {
  auto column = bq_test::readBackBytes(x, 0, 1, 480);
  // Rows are read from the bottom up, so the last lit one is the top; -1 means that the column is
  // black.
  int top = -1;
  for (int y = 0; y < 480; y++)
    if (column[3 * y] || column[3 * y + 1] || column[3 * y + 2]) top = y;
  return top;
}

TEST_F(PolylineDrawTest, TheCurtainRisesWithTheValuesInTheirColours) {
  bqSetOption(kResDraw3D, true);
  sideView();
  PolylineElement* e = line({100, 0, 100, 500, 0, 100}, 200);
  ASSERT_EQ(e->countOn(), 3);
  // Values 0, 5, 10 over 0..10: the tallest is H = 50 without a scene.
  float values[] = {100, 0, 100, 0, 300, 0, 100, 5, 500, 0, 100, 10};
  range(0, 10);
  e->drawResults(nullptr, values, 0, 0, 640, 480);
  // The scale is 50 / 10 = 5 units per unit of value, on a line at height 100: the middle value 5
  // reaches 125 and the last value 10 reaches 150.
  EXPECT_NEAR(topAt(300), 125, 1);
  EXPECT_NEAR(topAt(498), 150, 1);
  EXPECT_NEAR(topAt(200), 112, 2);  // half way along the top edge
  const auto low = at(150, 102), high = at(490, 102);
  EXPECT_GT(low[2], 200);   // blue near value 0
  EXPECT_GT(high[0], 200);  // red near value 10
  EXPECT_LT(high[2], 40);
  // The grey outline along the tops.
  bool outline = false;
  // At x = 400 the edge is half way between 125 and 150, about 137. A few rows are searched
  // because the exact pixel of a sloping line may vary.
  for (int y = 134; y <= 140; y++) outline = outline || at(400, y) == std::array<int, 3>{102, 102, 102};
  EXPECT_TRUE(outline);

  // The scale s is H / M: a scene 20 high gives 30 / 10 = 3 and a top at 130, while the range -10
  // to 10 gives 50 / 20 = 2.5 and 125. An empty range would divide by zero, so |max| is used
  // instead, and a scale of 1 when that is 0 too.
  struct Case {
    const char* what;
    float min, max;
    float sceneHeight;  // 0: no scene
    int topAtEnd;       // 100 + |10| x s
  } cases[] = {
      {"a scene 20 high: H = 30", 0, 10, 20, 130},
      {"a scene 100 high: H capped at 50", 0, 10, 100, 150},
      {"a range below 0: M = max - min", -10, 10, 0, 125},
      {"an empty range: H / |max|", 10, 10, 0, 150},
      {"an empty range at 0: scale 1", 0, 0, 0, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // topAt finds the highest lit pixel, so a taller curtain left from the case before would hide
    // a lower one.
    glClear(GL_COLOR_BUFFER_BIT);
    range(c.min, c.max);
    Groupe scene(1);
    SampleAnalysis a;
    if (c.sceneHeight > 0) {
      const float wall[] = {0, 0, 0, 1, 0, 0, 1, 0, c.sceneHeight, 0, 0, c.sceneHeight};
      ASSERT_GE(scene.addContour(wall, 4, true), 0);
      a.groupe = &scene;
    }
    e->drawResults(&a, values, 0, 0, 640, 480);
    EXPECT_NEAR(topAt(498), c.topAtEnd, 1);
  }
  delete e;
}

TEST_F(PolylineDrawTest, ASampleWithoutValueStandsFlat) {
  bqSetOption(kResDraw3D, true);
  sideView();
  PolylineElement* e = line({100, 0, 100, 500, 0, 100}, 200);
  float values[] = {100, 0, 100, 10, 300, 0, 100, kElementNoValue, 500, 0, 100, 10};
  range(0, 10);
  e->drawResults(nullptr, values, 0, 0, 640, 480);
  // The top falls from 150 at x = 100 to the line's height of 100 at x = 300, losing 2.5 over the
  // first 10 pixels.
  EXPECT_NEAR(topAt(110), 147, 2);
  EXPECT_NEAR(topAt(300), 100, 2);  // the outline at the line itself
  delete e;
}

TEST_F(PolylineDrawTest, TheCurvePanelMarksTheLinesCorners) {
  bqSetOption(kResDraw3D, false);
  daz_set_app_dir(bq_test::appTree().c_str());
  testing::internal::CaptureStdout();
  daz_drawing_init();
  testing::internal::GetCapturedStdout();
  PolylineElement* e = line({0, 0, 0, 2, 0, 0, 2, 2, 0}, 1);
  ASSERT_EQ(e->countOn(), 5);
  // Samples 0..4; samples 2 and 4 are vertices.
  float values[] = {0, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 3, 2, 1, 0, 4, 2, 2, 0, 5};
  range(0, 5);
  // Deliberately unlike the 640 x 480 passed to the drawing, so that the check at the end can tell
  // a restored viewport from one left behind.
  glViewport(0, 0, 320, 240);
  e->drawResults(nullptr, values, 0, 0, 640, 480);
  // The corner lines in grey at x + 110 + i (w - 130) / 5, from 30 to 430
  // (a line on a pixel edge lights the pixel on its left).
  const std::array<int, 3> grey = {153, 153, 153};
  // (640 - 130) / 5 = 102 pixels per sample: sample 2 falls at 110 + 204 = 314 and sample 4 at 110
  // + 408 = 518.
  for (int x : {314, 518}) {
    EXPECT_EQ(at(x - 1, 420), grey) << x;
    EXPECT_EQ(at(x - 1, 35), grey) << x;
    EXPECT_EQ(at(x - 1, 435), kBlack) << x;
  }
  // No line at the other samples' places.
  EXPECT_EQ(at(211, 420), kBlack);
  EXPECT_EQ(at(415, 420), kBlack);
  // The curve itself: its last value (5, the top of the range) in red
  // somewhere in its column band.
  auto band = bq_test::readBackBytes(100, 30, 520, 400);
  int red = 0;
  for (size_t i = 0; i < band.size(); i += 3)
    if (band[i] > 200 && band[i + 1] < 60 && band[i + 2] < 60) red++;
  EXPECT_GT(red, 0);
  // The viewport and matrices come back.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 320);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  daz_drawing_clean();
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  delete e;
}

TEST_F(PolylineDrawTest, InASphericalViewTheLineIsProjected) {
  // Works on a copy, so the shared default projection keeps its values for other tests.
  Projection p = *bqGetDefaultProjection(kProjStereographic);
  p.pv[0] = p.pv[1] = p.pv[2] = 0;
  p.target[0] = p.target[1] = 0;
  p.target[2] = 1;
  p.scale = 200;
  bqInitSpherProjection(&p);
  // Brings the centre of the projection to the middle of the window. The line passes over the
  // observer from x = -10 to 10, so its image must reach both sides of column 320.
  glTranslatef(320, 240, 0);
  // A line high above the observer, across the view.
  PolylineElement* e = line({-10, 0, 10, 10, 0, 10}, 1);
  const float cyan[] = {0, 1, 1};
  e->color(cyan);
  e->projete();
  auto row = bq_test::readBackBytes(0, 0, 640, 480);
  int lit = 0, minX = 640, maxX = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const unsigned char* q = &row[3 * (y * 640 + x)];
      if (q[0] == 0 && q[1] == 255 && q[2] == 255) {
        lit++;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
      }
    }
  EXPECT_GT(lit, 100);
  EXPECT_LT(minX, 320);
  EXPECT_GT(maxX, 320);
  delete e;
}

}  // namespace

// ---- A sky-opening computation on a polyline, end to end ----

namespace {

// Skips the text header up to the results mark, reads the count from the line after it, then takes
// the raw floats to the end of the file. If the file can't be opened the result is empty and the
// count is left as it was; a missing mark or unreadable count gives -1.
std::vector<float> recordsOf(const std::string& path, int* count) {
  std::vector<float> v;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return v;
  char line[256];
  while (fgets(line, sizeof line, file) && strncmp(line, "<TheResults>", 12) != 0) {
  }
  // The count is read as a whole line, so the stream stands exactly on the first float. A scan of
  // the stream that skipped white space could swallow bytes of the data.
  if (!fgets(line, sizeof line, file) || sscanf(line, "%i", count) != 1) *count = -1;
  float f;
  while (fread(&f, sizeof f, 1, file) == 1) v.push_back(f);
  fclose(file);
  return v;
}

using LineSkyOpeningTest = calc_test::CalculTest;

// A street 20 long between two walls 6 high, 4 apart, over its middle part
// (x 5 to 15): the line sees less sky between them.
TEST_F(LineSkyOpeningTest, ALineIsComputedResumedAndExported) {
  Groupe* g = scene("street.urb");
  wall(g, 5, -2, 15, -2, 0, 6);
  wall(g, 5, 2, 15, 2, 0, 6);
  PolylineElement* e = line({-5, 0, 0, 10, 0, 0, 25, 0, 0}, 5);
  ASSERT_NE(e, nullptr);
  e->name("L1");
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "L1", e));
  // Each segment is 15 long and gives 3 samples, and the last vertex makes 7.
  ASSERT_EQ(e->countOn(), 7);  // x -5, 0, 5, 10, 15, 20, 25
  SkyOpening so;
  Calcul* c = bqCreateCalcul(&so, g, e, false);
  ASSERT_NE(c, nullptr);
  c->Execute(false);
  EXPECT_EQ(c->state, calculComplete);
  int count = 0;
  const std::vector<float> whole = recordsOf(c->resPath, &count);
  ASSERT_EQ(whole.size(), 7u);
  EXPECT_EQ(count, 7);
  EXPECT_LT(whole[3], 60.0f);           // between the walls
  EXPECT_GT(whole[0], whole[3] + 20.0f);  // well before them
  // x = -5 and x = 25 are both 15 from the middle of the walls at x = 10, so symmetry gives them
  // nearly the same opening.
  EXPECT_NEAR(whole[0], whole[6], 0.5f);  // as far before as after
  EXPECT_LT(whole[1], whole[0]);

  // Stopped after 3 points, then resumed: the same records.
  e->stopTest(calc_test::StopAfter::test);
  calc_test::StopAfter::arm(3);
  // The result is already complete, so true makes the calculation start over; the later call with
  // false goes on from the partial file.
  c->Execute(true);
  EXPECT_EQ(c->state, calculPartial);
  e->stopTest(nullptr);
  c->Execute(false);
  EXPECT_EQ(c->state, calculComplete);
  // The comparison is exact: a resumed run must give the same floats as an unbroken one, not
  // merely close ones.
  EXPECT_EQ(recordsOf(c->resPath, &count), whole);

  // Read into four-float records along the line.
  ASSERT_TRUE(c->Read(false));
  // Both comparisons are exact: the positions are whole numbers, and the values come straight from
  // the file read above.
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(e->values[4 * i], -5.0f + 5 * i);
    EXPECT_EQ(e->values[4 * i + 3], whole[i]);
  }

  // Exports: no grid line; one row per sample.
  bqSetOption(kResExportHeader, false);
  const std::string simple = temp.file("line.txt");
  c->Export(simple.c_str(), false);
  const std::string text = bq_test::readFile(simple);
  EXPECT_EQ(text.find("# grid"), std::string::npos);
  char row[80];
  // The line breaks at both ends make the match cover the whole row of sample 3, at x = 10.
  snprintf(row, sizeof row, "\n10.00\t0.00\t0.00\t%.1f\n", whole[3]);
  EXPECT_NE(text.find(row), std::string::npos) << text;
  bqSetOption(kResExportXYZ, true);
  const std::string complete = temp.file("line-complete.txt");
  c->Export(complete.c_str(), true);
  const std::string full = bq_test::readFile(complete);
  snprintf(row, sizeof row, "\n25.00\t0.00\t0.00\t%.1f", whole[6]);
  EXPECT_NE(full.find(row), std::string::npos) << full;
  // With the header off each sample's row opens with a line break, so 7 breaks mean 7 rows and
  // nothing else.
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 7);
  EXPECT_TRUE(guard.bq.messages.empty());
}

}  // namespace
