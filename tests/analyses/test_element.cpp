/*
 * Checks the elements an analysis is computed on (sets of points, polylines, zones and groups of
 * them), from their creation to their drawing. Most tests make an element with points() or
 * groupOf(), pass it to a small fake Analysis and let both work on a tmpfile(), so the place left
 * in the stream counts as much as the values. The computing tests depend on the global
 * computed_points, which counts stored and new points alike and has to start from 0 in a run.
 * Options and the registry of elements are global too: the fixtures prepare them before a test.
 * Unregistered elements are deleted by the test that made them, while registered ones are left to
 * glyphesDestroy().
 */
#include <gtest/gtest.h>
// clang-format off
#include <FL/gl.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/element.h"
#include "core/gui_services.h"
#include "core/options.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/recording_bq.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"

namespace {

using Vec = std::array<float, 3>;

// The rewind puts the stream back at its first byte, so that a reader finds the text just written.
// The caller closes the file, which also removes it.
FILE* fileWith(const std::string& text) {
  FILE* file = tmpfile();
  fputs(text.c_str(), file);
  rewind(file);
  return file;
}

// Reads from the first byte wherever the stream stood, and leaves it open at its end. The flush
// comes first so that buffered output is in the file before it is read.
std::string contentOf(FILE* file) {
  fflush(file);
  rewind(file);
  std::string text;
  // The character is held in an int because EOF has to stay distinct from a byte of 255.
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Goes through a file because both writers take a FILE*. The text starts with the line break that
// the writers put before their first line, so the expected strings start with one too.
std::string written(Element* element, bool xml) {
  FILE* file = tmpfile();
  if (xml)
    element->writeXML(file);
  else
    element->write(file);
  std::string text = contentOf(file);
  fclose(file);
  return text;
}

// Makes a new element even when an equal one is registered, because the last argument, reuse, is
// false. The count is the number of floats divided by 3, so 6 floats give 2 points and a surplus
// float is ignored. The caller owns the result unless it registers it or hands it to a group.
PointElement* points(std::vector<float> p, float step = 1.0f, Vec o = {0, 0, 1}) {
  Element* e = elementCreate(nullptr, kElementPoints, static_cast<int>(p.size() / 3), p.data(), step,
                             o[0], o[1], o[2], false, false);
  return static_cast<PointElement*>(e);
}

// Options and registries as the program has them after start.
class ElementTest : public ::testing::Test {
 protected:
  // The counter is a global that an earlier test may have left at any value, and elements compare
  // it with the stored count to decide which points to skip.
  void SetUp() override {
    optionsInit();
    glyphesInit();
    computed_points = 0;
  }
  // The registry goes with the elements a test put into it, which is why tests do not delete those
  // themselves. The static pointer to the edited element is cleared so that it cannot point into
  // the next test at something already deleted.
  void TearDown() override {
    glyphesDestroy(true);
    Element::_edited = nullptr;
  }
  // Lives as long as one test. Several tests read its message list to check that the element code
  // stays silent and leaves reporting to its caller.
  bq_test::RecordingBQGuard guard;
};

// ---- Creation ----

TEST_F(ElementTest, CreationSetsTheFieldsAndNormalisesTheOrientation) {
  const float p[] = {1, 2, 3, 4, 5, 6};
  // The orientation (3, 0, 4) has length 5, so it is stored as (0.6, 0, 0.8). The last two
  // arguments are the flag that lifts points onto roofs, here on, and reuse of a registered
  // element, here off.
  Element* e = elementCreate(nullptr, kElementPoints, 2, p, 2.5f, 3, 0, 4, true, false);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(dynamic_cast<PointElement*>(e), nullptr);
  EXPECT_EQ(e->type, kElementPoints);
  EXPECT_EQ(e->nbPoints, 2);
  EXPECT_EQ(std::vector<float>(e->_points, e->_points + 6), std::vector<float>(p, p + 6));
  EXPECT_NE(e->_points, p);  // a copy
  EXPECT_FLOAT_EQ(e->step(), 2.5f);
  EXPECT_FLOAT_EQ(e->orientation[0], 0.6f);
  EXPECT_FLOAT_EQ(e->orientation[1], 0.0f);
  EXPECT_FLOAT_EQ(e->orientation[2], 0.8f);
  EXPECT_TRUE(e->topz());
  // Defaults the factory does not touch.
  EXPECT_EQ(std::vector<float>(e->color(), e->color() + 3), std::vector<float>({0, 0, 1}));
  EXPECT_EQ(e->alpha, 1.0f);
  EXPECT_EQ(e->_name, nullptr);
  EXPECT_EQ(e->_stopTest, nullptr);
  EXPECT_NE(e->values, nullptr);
  EXPECT_EQ(e->hilite, 0);
  EXPECT_EQ(e->pointOn(), 0);
  EXPECT_EQ(e->getOrientVect(), nullptr);
  EXPECT_EQ(e->countOn(), 2);
  EXPECT_EQ(e->totalCountOn(), 2);
  EXPECT_EQ(e->getMaxCount(), 2);
  delete e;
}

TEST_F(ElementTest, CreationRefusesUnknownTypesTooFewPointsAndBadSteps) {
  // All coordinates are zero, which is good enough for points and polylines. Only in the zone
  // cases do the repeated points matter, since they enclose no area.
  const float p[12] = {0};
  // The third point is twice the second, so the three lie on one line from the origin and the zone
  // would have no area.
  const float line[9] = {0, 0, 0, 3, 4, 0, 6, 8, 0};
  // Four points at y 0 and z 1 with x going 0, 10, 10, 2: enough points for a zone, yet the
  // outline folds back on itself and encloses nothing.
  const float back[12] = {0, 0, 1, 10, 0, 1, 10, 0, 1, 2, 0, 1};
  struct Case {
    const char* what;
    int type, n;
    const float* points;
    float step;
  } cases[] = {
      {"unknown type below", 129, 4, p, 1},
      {"unknown type above", 134, 4, p, 1},
      {"a group is not made from points", kElementMulti, 4, p, 1},
      {"points without a point", kElementPoints, 0, p, 1},
      {"negative count", kElementPoints, -3, p, 1},
      {"polyline of one point", kElementPolyline, 1, p, 1},
      {"zone of two points", kElementZone, 2, p, 1},
      {"zone of three points repeated", kElementZone, 3, p, 1},
      {"zone of three points on a line", kElementZone, 3, line, 1},
      {"zone going along a line and back", kElementZone, 4, back, 1},
      {"no point array", kElementPoints, 2, nullptr, 1},
      {"step of zero", kElementPoints, 2, p, 0},
      {"negative step", kElementPoints, 2, p, -1},
      {"step not a number", kElementPoints, 2, p, std::nanf("")},
  };
  // The cases differ from a valid call in one respect, so a null result can be put down to that
  // respect. The step that is not a number deserves its own case because a plain "step <= 0" is
  // false for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(elementCreate(nullptr, c.type, c.n, c.points, c.step, 0, 0, 1, false, false), nullptr);
  }
}

// The limit lies at 0.005 and is exclusive for coordinates: 0.004 off gives the registered
// element, 0.005 off a new one. The orientation is compared after normalising, so (0, 0, 7) equals
// (0, 0, 1).
TEST_F(ElementTest, ReuseReturnsARegisteredElementOnlyWithinTheTolerance) {
  PointElement* known = points({0, 0, 0, 10, 10, 10}, 1.0f, {0, 0, 1});
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "P", known));
  struct Case {
    const char* what;
    std::vector<float> p;
    float step;
    Vec o;
    bool reuse;
    bool same;
  } cases[] = {
      {"identical", {0, 0, 0, 10, 10, 10}, 1, {0, 0, 1}, true, true},
      {"a coordinate 0.004 off", {0.004f, 0, 0, 10, 10, 10}, 1, {0, 0, 1}, true, true},
      {"a coordinate 0.005 off", {0.005f, 0, 0, 10, 10, 10}, 1, {0, 0, 1}, true, false},
      {"a coordinate 0.006 off", {0, 0, 0, 10, 10, 10.006f}, 1, {0, 0, 1}, true, false},
      {"step 0.004 off", {0, 0, 0, 10, 10, 10}, 1.004f, {0, 0, 1}, true, true},
      {"step 0.01 off", {0, 0, 0, 10, 10, 10}, 1.01f, {0, 0, 1}, true, false},
      {"orientation given unnormalised", {0, 0, 0, 10, 10, 10}, 1, {0, 0, 7}, true, true},
      {"orientation 0.004 off", {0, 0, 0, 10, 10, 10}, 1, {0.004f, 0, 1}, true, true},
      {"orientation 0.01 off", {0, 0, 0, 10, 10, 10}, 1, {0.01f, 0, 1}, true, false},
      {"one point fewer", {0, 0, 0}, 1, {0, 0, 1}, true, false},
      {"identical without reuse", {0, 0, 0, 10, 10, 10}, 1, {0, 0, 1}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The null first argument asks for a new element, and the case's reuse flag decides whether
    // the factory may answer with the registered one instead.
    Element* e = elementCreate(nullptr, kElementPoints, static_cast<int>(c.p.size() / 3), c.p.data(),
                               c.step, c.o[0], c.o[1], c.o[2], false, c.reuse);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e == known, c.same);
    // The registered element belongs to the registry and must survive for the next case; only a
    // newly made one is deleted here.
    if (e != known) delete e;
  }
  // The registered element is returned as it is.
  EXPECT_EQ(known->_points[0], 0.0f);
  // Still one entry: the factory does not register the elements it makes.
  EXPECT_EQ(elementGlyphes->count, 1);
}

// With an element as its first argument the factory updates that element and returns it, or
// returns null when nothing differs by more than the tolerance. Null therefore means "unchanged"
// here as well as "refused", and the caller cannot tell the two apart by the result alone.
TEST_F(ElementTest, UpdatingAnElementWithUnchangedParametersGivesNull) {
  PointElement* e = points({1, 1, 1, 2, 2, 2}, 1.0f);
  const float vectors[] = {1, 0, 0, 0, 1, 0};
  e->setOrientVect(vectors, 2);
  // The first x is 0.004 from the element's own, which is within the tolerance and so no change by
  // itself.
  const float near[] = {1.004f, 1, 1, 2, 2, 2};
  // The flag for lifting is passed as true but does not count as a change: the call gives null and
  // the element keeps both its flag and its old first x.
  EXPECT_EQ(elementCreate(e, kElementPoints, 2, near, 1.0f, 0, 0, 1, true, false), nullptr);
  EXPECT_EQ(e->_points[0], 1.0f);
  EXPECT_FALSE(e->topz());

  // A new step keeps the points' count, and so the per-point vectors.
  EXPECT_EQ(elementCreate(e, kElementPoints, 2, near, 2.0f, 0, 0, 1, true, false), e);
  // Once one parameter differs enough, the whole set is taken, including the 0.004 that was
  // ignored before.
  EXPECT_FLOAT_EQ(e->_points[0], 1.004f);
  EXPECT_EQ(e->step(), 2.0f);
  EXPECT_TRUE(e->topz());
  EXPECT_NE(e->getOrientVect(), nullptr);

  // Another count drops the vectors of the old points.
  const float three[] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  // The vectors are stored one per point, so two of them cannot serve three points and have to go
  // when the count changes.
  EXPECT_EQ(elementCreate(e, kElementPoints, 3, three, 2.0f, 0, 0, 1, false, false), e);
  EXPECT_EQ(e->nbPoints, 3);
  EXPECT_EQ(e->getOrientVect(), nullptr);
  EXPECT_EQ(e->_points[8], 3.0f);
  delete e;
}

// The sampling an element would have is known before it is made: a step
// that is not a finite number above 0, or more samples (a zone: grid nodes)
// than the value buffer's 500,000 records, refuses it, and the factory then
// neither makes an element nor changes the one given.
TEST_F(ElementTest, ASamplingThatCannotBeUsedMakesAndChangesNoElement) {
  // The line runs along x from the origin, so its length at a step of 1 is its number of
  // intervals: 499999 intervals give 500000 samples, exactly the limit.
  auto line = [](float length) { return std::vector<float>{0, 0, 0, length, 0, 0}; };
  // Corners in ring order from the origin. Nodes sit on both borders, so 999 by 499 at a step of 1
  // gives 1000 x 500 = 500000 nodes, and one more column gives 1001 x 500 = 500500.
  auto rectangle = [](float w, float h) { return std::vector<float>{0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0}; };
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    int type;
    std::vector<float> points;
    // Kept as a float, as the factory takes it. The expected count for the tiny step is therefore
    // worked out from 1e-9f widened to double and not from the decimal 1e-9, which is a slightly
    // different number.
    float step;
    ElementSampling verdict;
    double samples;  // counted by hand: samples of a line, nodes of a zone's grid
  } cases[] = {
      {"a line of 10 at 3: 0, 3, 6 and its end", kElementPolyline, line(10), 3, kSamplingUsable, 4},
      {"a line of 100 at 1e-9", kElementPolyline, {-40, 15, 1.5f, 60, 15, 1.5f}, 1e-9f, kSamplingTooMany,
       100.0 / static_cast<double>(1e-9f)},
      {"as many samples as the buffer holds", kElementPolyline, line(499999), 1, kSamplingUsable, 500000},
      {"one sample more", kElementPolyline, line(500000), 1, kSamplingTooMany, 500001},
      {"a line at a step of 0", kElementPolyline, line(10), 0, kSamplingBadStep, 0},
      {"a line at a negative step", kElementPolyline, line(10), -2, kSamplingBadStep, 0},
      {"a line at a step that is not a number", kElementPolyline, line(10), nan, kSamplingBadStep, 0},
      {"a line at an infinite step", kElementPolyline, line(10), INFINITY, kSamplingBadStep, 0},
      {"a square of 10 at 1: 11 x 11 nodes", kElementZone, rectangle(10, 10), 1, kSamplingUsable, 121},
      {"a grid of 1000 x 500 nodes", kElementZone, rectangle(999, 499), 1, kSamplingUsable, 500000},
      {"a grid of 1001 x 500 nodes", kElementZone, rectangle(1000, 499), 1, kSamplingTooMany, 500500},
      {"a square of 10 at 0.001", kElementZone, rectangle(10, 10), 0.001f, kSamplingTooMany, 10001.0 * 10001.0},
      {"a zone at a step of 0", kElementZone, rectangle(10, 10), 0, kSamplingBadStep, 0},
      {"a zone at an infinite step", kElementZone, rectangle(10, 10), INFINITY, kSamplingBadStep, 0},
      {"points at a step of 0", kElementPoints, {1, 2, 3}, 0, kSamplingBadStep, 0},
      {"points at a step that is not a number", kElementPoints, {1, 2, 3}, nan, kSamplingBadStep, 0},
      {"points at a tiny step: their points are their samples", kElementPoints, {1, 2, 3, 4, 5, 6}, 1e-9f,
       kSamplingUsable, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.points.size() / 3);
    // A value that no case expects. The cases with a bad step want 0, so the check has to write
    // the count itself even when it refuses.
    double samples = -7;
    EXPECT_EQ(elementSamplingCheck(c.type, n, c.points.data(), c.step, &samples), c.verdict);
    EXPECT_EQ(samples, c.samples);

    Element* made = elementCreate(nullptr, c.type, n, c.points.data(), c.step, 0, 0, 1, false, false);
    // The check and the factory must agree: an element is made exactly when the verdict is usable.
    EXPECT_EQ(made != nullptr, c.verdict == kSamplingUsable);
    if (made) {
      // A zone's grid nodes are counted by totalCountOn(), whereas for points and lines the
      // samples are what countOn() gives.
      EXPECT_EQ(made->type == kElementZone ? made->totalCountOn() : made->countOn(), c.samples);
      delete made;
      continue;
    }
    // An element of the same kind, made at a step of 2, asked to take the
    // refused sampling: it stays as it was.
    Element* known = elementCreate(nullptr, c.type, n, c.points.data(), 2, 0, 0, 1, false, false);
    // A step of 2 suits the shape of every case, so this element exists even though the case's own
    // step was refused.
    ASSERT_NE(known, nullptr);
    const int count = known->countOn(), total = known->totalCountOn();
    // A copy of the coordinates and not the pointer, because an update may write into the same
    // array and would then change both sides of the comparison.
    const std::vector<float> before(known->_points, known->_points + 3 * n);
    std::vector<float> moved = c.points;
    moved[1] += 1;  // the points change too: none of it is taken
    // Points, step, orientation and flag all differ from the element's own, so a partial update
    // would show in one of the checks below.
    EXPECT_EQ(elementCreate(known, c.type, n, moved.data(), c.step, 1, 0, 0, true, false), nullptr);
    EXPECT_EQ(known->step(), 2.0f);
    EXPECT_EQ(std::vector<float>(known->_points, known->_points + 3 * n), before);
    EXPECT_EQ(known->orientation[2], 1.0f);
    EXPECT_FALSE(known->topz());
    EXPECT_EQ(known->countOn(), count);
    EXPECT_EQ(known->totalCountOn(), total);
    // Keeps the two comparisons above from passing on an element that has no samples at all.
    EXPECT_GT(count, 0);
    delete known;
  }
  EXPECT_TRUE(guard.bq.messages.empty());  // the callers tell the user
}

// A text block whose element cannot be sampled at its step reads as
// nothing, and the reader is told so with the step; a group with such a part
// too.
TEST_F(ElementTest, ABlockWhoseStepCannotBeUsedReadsAsNothingAndSaysWhy) {
  const struct {
    const char* what;
    std::string text;
    bool badStep;
    float step;
  } cases[] = {
      {"a polyline written at a step of 0", "131 2 0.000000 0 0 1 0 0 1\n-40 15 1.5\n60 15 1.5", true, 0},
      {"a polyline at 1e-9", "131 2 1e-9 0 0 1 0 0 1\n-40 15 1.5\n60 15 1.5", true, 1e-9f},
      {"a zone at a negative step", "132 3 -1 0 0 1 0 0 1\n0 0 0\n10 0 0\n0 10 0", true, -1},
      {"points at a step of 0", "130 1 0 0 0 1 0 0 1\n1 2 3", true, 0},
      {"a group with a part at a step of 0", "133 2\n130 1 1 0 0 1 0 0 1\n1 2 3\n131 2 0 0 0 1 0 0 1\n0 0 0\n5 0 0",
       true, 0},
      {"a polyline at 1", "131 2 1 0 0 1 0 0 1\n-40 15 1.5\n60 15 1.5", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* file = fileWith(c.text);
    // Filled by the reader when it gives null. It separates a bad step from a zone without area,
    // and carries the step as read so that the caller can quote it.
    ElementRefusal why;
    Element* e = elementRead(file, &why);
    fclose(file);
    // Null and the bad step flag go together in both directions: the last case reads well and must
    // leave the flag off.
    EXPECT_EQ(e == nullptr, c.badStep);
    EXPECT_EQ(why.badStep, c.badStep);
    EXPECT_FALSE(why.flatZone);
    if (c.badStep) {
      EXPECT_EQ(why.step, c.step);
    }
    // Null in the refused cases, where the delete does nothing.
    delete e;
  }
  EXPECT_TRUE(guard.bq.messages.empty());
}

TEST_F(ElementTest, PointsAndOrientationVectorsAreCopied) {
  PointElement e;
  const float a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  e.points(a, 3);
  // Remembered to show that a smaller count is copied into the array already there. Code holding
  // this pointer then sees the new coordinates, but only the first nbPoints of them belong to the
  // element.
  float* kept = e._points;
  e.points(a + 3, 2);  // fewer: the array is kept
  EXPECT_EQ(e._points, kept);
  EXPECT_EQ(e.nbPoints, 2);
  EXPECT_EQ(std::vector<float>(e._points, e._points + 6), std::vector<float>(a + 3, a + 9));
  e.points(nullptr, 2);  // nothing to copy: unchanged
  EXPECT_EQ(e.nbPoints, 2);

  struct Case {
    const char* what;
    const float* vectors;
    int n;
    bool kept;
  } cases[] = {
      {"one per point", a, 2, true},
      {"fewer than the points", a, 1, false},
      {"more than the points", a, 3, false},
      {"none", nullptr, 2, false},
      {"count 0", a, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Valid vectors are set before the tested call, so a refused set has to remove the old ones
    // and not merely be ignored.
    e.setOrientVect(a, 2);
    e.setOrientVect(c.vectors, c.n);
    ASSERT_EQ(e.getOrientVect() != nullptr, c.kept);
    if (c.kept) {
      // Two points need 2 x 3 = 6 floats; the comparison stops there although the source array
      // holds nine.
      EXPECT_EQ(std::vector<float>(e.orientVect, e.orientVect + 6), std::vector<float>(a, a + 6));
    }
  }
}

// ---- Text block ----

TEST_F(ElementTest, TextBlockIsWrittenAndReadBack) {
  PointElement* e = points({1, 2, 3, -4.5f, 5, 6.25f}, 1.5f, {0, 0, 1});
  // A colour other than the default blue, so that reading it back proves it came from the text.
  const float red[] = {1, 0, 0};
  e->color(red);
  // The head holds the type, count, step, orientation and colour in this order, then one line a
  // point. The steps and coordinates here are exact in six decimals, which is why they can be
  // compared for equality after reading.
  EXPECT_EQ(written(e, false),
            "\n130 2 1.500000 0.000000 0.000000 1.000000 1.000000 0.000000 0.000000"
            "\n1.000000 2.000000 3.000000\n-4.500000 5.000000 6.250000");
  FILE* file = fileWith(written(e, false));
  Element* back = elementRead(file);
  fclose(file);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, kElementPoints);
  EXPECT_EQ(std::vector<float>(back->_points, back->_points + 6),
            std::vector<float>(e->_points, e->_points + 6));
  EXPECT_EQ(back->step(), 1.5f);
  EXPECT_EQ(back->color()[0], 1.0f);
  EXPECT_EQ(back->color()[2], 0.0f);
  delete back;
  delete e;
}

TEST_F(ElementTest, ReadingReusesARegisteredElementAndGivesItTheColourRead) {
  PointElement* known = points({1, 1, 1});
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "P", known));
  // The x of 1.002 is within the tolerance of the registered 1, so that element is returned. It
  // takes the colour of the text but keeps its own coordinate.
  FILE* file = fileWith("130 1 1.0 0 0 1 0.5 0.25 0\n1.002 1 1");
  EXPECT_EQ(elementRead(file), known);
  fclose(file);
  EXPECT_EQ(known->color()[0], 0.5f);
  EXPECT_EQ(known->color()[1], 0.25f);
  EXPECT_EQ(known->_points[0], 1.0f);
}

TEST_F(ElementTest, DamagedBlocksGiveNullNeverACrash) {
  // Forty groups of one part around a sound points element. Nothing but the depth is wrong, so the
  // reader has to limit its own nesting.
  std::string deep;
  for (int i = 0; i < 40; i++) deep += "133 1\n";
  deep += "130 1 1 0 0 1 0 0 1\n0 0 0";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"type only", "130"},
      {"not a number", "abc 1"},
      {"points element without a point", "130 0 1 0 0 1 0 0 1"},
      {"points element with a negative count", "130 -5 1 0 0 1 0 0 1 1 2 3"},
      {"polyline of one vertex", "131 1 1 0 0 1 0 0 1 1 2 3"},
      {"zone of two points", "132 2 1 0 0 1 0 0 1 0 0 0 1 1 1"},
      {"unknown type", "134 1 1 0 0 1 0 0 1 1 2 3"},
      {"step of zero", "130 1 0 0 0 1 0 0 1 1 2 3"},
      {"negative step", "130 1 -2 0 0 1 0 0 1 1 2 3"},
      {"head cut short", "130 1 1 0 0"},
      {"points cut short", "130 2 1 0 0 1 0 0 1 1 2 3 4"},
      {"a count far beyond the file", "130 2000000000 1 0 0 1 0 0 1 1 2 3"},
      {"a point that is not a number", "130 1 1 0 0 1 0 0 1 1 x 3"},
      {"empty group", "133 0"},
      {"group of a negative count", "133 -1"},
      {"group with a damaged part", "133 2\n130 1 1 0 0 1 0 0 1 1 2 3\n130 0"},
      {"group cut short", "133 3\n130 1 1 0 0 1 0 0 1 1 2 3"},
      {"group with an unknown part", "133 1\n77 1 1 0 0 1 0 0 1 1 2 3"},
      {"groups nested without end", deep},
      {"a huge group count", "133 2000000000\n130 1 1 0 0 1 0 0 1 1 2 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* file = fileWith(c.text);
    // The result is null in all these cases, also where a first part was read well before the
    // damage. Counts such as 2000000000 are included because they must not be trusted for an
    // allocation before the points are there.
    EXPECT_EQ(elementRead(file), nullptr);
    fclose(file);
  }
  EXPECT_EQ(elementRead(nullptr), nullptr);
  EXPECT_TRUE(guard.bq.messages.empty());  // the caller reports
}

// Reuse is for an element read on its own. Inside a group the reader makes new parts even when an
// equal element is registered, because deleting the group deletes its parts and would otherwise
// destroy the registry's element.
TEST_F(ElementTest, GroupsAreReadWithNewPartsEvenWhenOneIsRegistered) {
  PointElement* known = points({1, 2, 3});
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "P", known));
  FILE* file = fileWith(
      "\n133 2\n130 1 1.000000 0 0 1 0 0 1\n1 2 3"
      "\n133 2\n130 1 2.0 0 0 1 0 0 1\n4 5 6\n130 2 1.0 1 0 0 0 1 0\n7 8 9\n10 11 12");
  Element* e = elementRead(file);
  fclose(file);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->type, kElementMulti);
  // The cast rests on the type checked just above, which is why that check is an assertion that
  // ends the test.
  MultiElement* group = static_cast<MultiElement*>(e);
  ASSERT_EQ(group->nbSubElements, 2);
  // The group owns its parts: none may be the registered element.
  EXPECT_NE(group->subElements[0], known);
  EXPECT_EQ(group->subElements[0]->_points[2], 3.0f);
  ASSERT_EQ(group->subElements[1]->type, kElementMulti);
  MultiElement* inner = static_cast<MultiElement*>(group->subElements[1]);
  ASSERT_EQ(inner->nbSubElements, 2);
  EXPECT_EQ(inner->subElements[0]->step(), 2.0f);
  EXPECT_EQ(inner->subElements[1]->orientation[0], 1.0f);
  EXPECT_EQ(inner->subElements[1]->color()[1], 1.0f);
  // One point in the first part, then one and two in the inner group: 1 + 1 + 2 = 4.
  EXPECT_EQ(group->countOn(), 4);
  // Written back, it reads the same text.
  FILE* again = fileWith(written(group, false));
  EXPECT_TRUE(group->onStreamp(again));
  fclose(again);
  delete group;
  // The group and its parts are gone and the registry still has its one entry, whose coordinates
  // can still be read.
  EXPECT_EQ(elementGlyphes->count, 1);
  EXPECT_EQ(known->_points[0], 1.0f);  // still alive
}

// Matching is stricter than reuse in two respects: an orientation may differ by about 0.001 where
// reuse allowed 0.004, and the step must read back to the very same float. Points keep a tolerance
// between 0.004 and 0.006.
TEST_F(ElementTest, MatchingATextBlockUsesItsTolerances) {
  PointElement* e = points({1, 2, 3, 4, 5, 6}, 1.5f, {0, 0, 1});
  struct Case {
    const char* what;
    const char* text;
    bool match;
  } cases[] = {
      {"same block", "130 2 1.500000 0 0 1 0 0 1 1 2 3 4 5 6", true},
      {"colour ignored", "130 2 1.500000 0 0 1 0.3 0.2 0.1 1 2 3 4 5 6", true},
      {"a point 0.004 away", "130 2 1.500000 0 0 1 0 0 1 1 2 3 4 5 6.004", true},
      {"a point 0.006 away", "130 2 1.500000 0 0 1 0 0 1 1 2 3 4 5 6.006", false},
      {"orientation 0.0009 away", "130 2 1.500000 0.0009 0 1 0 0 1 1 2 3 4 5 6", true},
      {"orientation 0.0011 away", "130 2 1.500000 0 0.0011 1 0 0 1 1 2 3 4 5 6", false},
      {"a step that reads as another float", "130 2 1.500001 0 0 1 0 0 1 1 2 3 4 5 6", false},
      {"another type", "131 2 1.500000 0 0 1 0 0 1 1 2 3 4 5 6", false},
      {"another count", "130 1 1.500000 0 0 1 0 0 1 1 2 3", false},
      {"cut short", "130 2 1.500000 0 0 1 0 0 1 1 2 3 4", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FILE* file = fileWith(c.text);
    EXPECT_EQ(e->onStreamp(file), c.match);
    fclose(file);
  }
  // A step whose "%f" text does not read back to the same float never
  // matches, not even its own block.
  e->step(0.1234567f);
  FILE* file = fileWith(written(e, false));
  EXPECT_FALSE(e->onStreamp(file));
  fclose(file);
  delete e;
}

// ---- The record of an element's use ----

// A group of a points element with vectors, a polyline with the flag and a
// group of a plain zone: its simple parts in block order.
MultiElement* usedGroup() {
  // Has one vector for each of its two points, so its line in the record will be "0 2" followed by
  // the two vectors.
  PointElement* pointsPart = points({0, 0, 0, 1, 0, 0});
  const float vectors[] = {0, 1, 0, 0.6f, 0, 0.8f};
  pointsPart->setOrientVect(vectors, 2);
  const float line[] = {0, 0, 0, 4, 0, 0};
  // The fifth argument from the end onwards reads: orientation (0, 0, 1), lifting on, reuse off.
  // Its line in the record will be "1 0".
  Element* linePart = elementCreate(nullptr, kElementPolyline, 2, line, 1, 0, 0, 1, true, false);
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  // The arrays are allocated with malloc and not freed here: they pass to the group together with
  // the parts.
  Element** inner = static_cast<Element**>(malloc(sizeof(Element*)));
  inner[0] = elementCreate(nullptr, kElementZone, 4, square, 1, 0, 0, 1, false, false);
  Element** parts = static_cast<Element**>(malloc(3 * sizeof(Element*)));
  parts[0] = pointsPart;
  parts[1] = linePart;
  // Nested to show that the record runs through inner groups: the zone gets a line as the third
  // simple part, while the group around it gets none.
  parts[2] = new MultiElement(inner, 1);
  return new MultiElement(parts, 3);
}

std::string useWritten(Element* element) {
  FILE* file = tmpfile();
  // Writes nothing at all when no part has the flag or vectors, so an empty string is a regular
  // answer here.
  elementWriteUse(element, file);
  std::string text = contentOf(file);
  fclose(file);
  return text;
}

// The record follows the block only when a part lifts its points or has
// vectors of its own: one line a simple part (its flag, its count of
// vectors), then its vectors.
TEST_F(ElementTest, TheUseRecordIsWrittenOnlyForAFlagOrVectors) {
  PointElement* plain = points({1, 2, 3, 4, 5, 6});
  PointElement* lifted = points({1, 2, 3});
  // The flag alone is enough for a record, though the element has no vectors.
  lifted->topz(true);
  PointElement* turned = points({1, 2, 3, 4, 5, 6});
  const float vectors[] = {0, 0, -1, 0.25f, 0.5f, 0.75f};
  turned->setOrientVect(vectors, 2);
  Element** plainParts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  plainParts[0] = points({1, 1, 1});
  plainParts[1] = nullptr;  // a part that failed to be made, left out of the block
  // Lives on the stack and takes its part with it at the end of the test, which is why it is
  // missing from the deletes below.
  MultiElement plainGroup(plainParts, 2);
  MultiElement* group = usedGroup();
  const struct {
    const char* what;
    Element* element;
    const char* text;
  } cases[] = {
      {"points without flag or vectors", plain, ""},
      {"a group of such parts", &plainGroup, ""},
      {"points lifted", lifted, "\n<ElementUse> 1\n1 0"},
      {"points with vectors", turned,
       "\n<ElementUse> 1\n0 2\n0.000000 0.000000 -1.000000\n0.250000 0.500000 0.750000"},
      {"a group, its parts in block order", group,
       "\n<ElementUse> 3\n0 2\n0.000000 1.000000 0.000000\n0.600000 0.000000 0.800000\n1 0\n0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(useWritten(c.element), c.text);
  }
  delete group;
  delete turned;
  delete lifted;
  delete plain;
}

// A block read back with its record gives its parts their flags and
// vectors; a registered element is taken for it only when it is used alike.
TEST_F(ElementTest, ReadingTakesTheUseRecordAndReusesOnlyAnElementUsedAlike) {
  MultiElement* group = usedGroup();
  // Another header line is put behind the record, so that a reader going too far or stopping too
  // early is noticed at the next read.
  FILE* file = fileWith(written(group, false) + useWritten(group) + "\n<SceneDigest> 0 0");
  Element* back = elementRead(file);
  char rest[16] = "";
  // At most 15 characters, which with the closing zero fill the 16 of the buffer.
  EXPECT_EQ(fscanf(file, " %15s", rest), 1);
  EXPECT_STREQ(rest, "<SceneDigest>") << "the file stands after the record";
  fclose(file);
  ASSERT_NE(back, nullptr);
  // Writing the use of both groups compares flags, vectors and their order in one go.
  EXPECT_EQ(useWritten(back), useWritten(group));
  auto* parts = static_cast<MultiElement*>(back)->subElements;
  ASSERT_NE(parts[0]->getOrientVect(), nullptr);
  EXPECT_FLOAT_EQ(parts[0]->getOrientVect()[3], 0.6f);
  EXPECT_TRUE(parts[1]->topz());
  EXPECT_FALSE(static_cast<MultiElement*>(parts[2])->subElements[0]->topz());
  delete back;
  delete group;

  // One registered element serves all cases; its flag and vectors are set anew in the loop, so the
  // cases do not depend on their order.
  PointElement* known = points({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "P", known));
  const std::string block = "130 2 1.0 0 0 1 0.5 0 0\n1 2 3\n4 5 6";
  const struct {
    const char* what;
    bool topz;
    std::vector<float> vectors;  // the registered element's
    std::string record;          // after the block
    bool reused;
  } cases[] = {
      {"no record, plain", false, {}, "", true},
      {"no record, the registered one lifted", true, {}, "", false},
      {"lifted both", true, {}, "\n<ElementUse> 1\n1 0", true},
      {"lifted in the file only", false, {}, "\n<ElementUse> 1\n1 0", false},
      {"vectors 0.004 apart", false, {0, 0, 1, 1, 0, 0}, "\n<ElementUse> 1\n0 2\n0 0 1\n1 0.004 0", true},
      {"vectors 0.006 apart", false, {0, 0, 1, 1, 0, 0}, "\n<ElementUse> 1\n0 2\n0 0 1\n1 0.006 0", false},
      {"vectors in the file only", false, {}, "\n<ElementUse> 1\n0 2\n0 0 1\n1 0 0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    known->topz(c.topz);
    // An empty list is passed as null, which removes the vectors left from the case before.
    known->setOrientVect(c.vectors.empty() ? nullptr : c.vectors.data(), 2);
    FILE* in = fileWith(block + c.record);
    Element* read = elementRead(in);
    fclose(in);
    ASSERT_NE(read, nullptr);
    // The points agree with the block in all cases, so only the use decides. Without a record the
    // text stands for "not lifted, no vectors", and a lifted element is then not the same.
    EXPECT_EQ(read == known, c.reused);
    EXPECT_EQ(read->color()[0], 0.5f) << "the colour read";
    // What was read is what the file says, whichever element it is.
    FILE* again = fileWith(block + c.record + "\n<TheResults>\n");
    // The block has to be matched first: it moves the stream past the points, and
    // elementUseMatches() goes on from there.
    ASSERT_TRUE(read->onStreamp(again));
    EXPECT_TRUE(elementUseMatches(read, again));
    fclose(again);
    // A new element belongs to the test, the registered one to the registry, which still needs it
    // for the next case.
    if (read != known) delete read;
  }
  EXPECT_EQ(elementGlyphes->count, 1);
}

// A record that does not read whole, or describes other parts than the
// block's, makes no element and matches none; a record is looked for only
// before the results, and lines that merely begin alike are not it.
TEST_F(ElementTest, ADamagedUseRecordMakesNoElementAndMatchesNone) {
  PointElement* e = points({1, 2, 3, 4, 5, 6});
  // Lifted, so that the sound record "1 0" would fit it. The damaged ones must then fail for their
  // damage.
  e->topz(true);
  const std::string block = "130 2 1.0 0 0 1 0 0 1\n1 2 3\n4 5 6";
  const char* cases[][2] = {
      {"another count of parts", "\n<ElementUse> 2\n1 0\n1 0"},
      {"no count of parts", "\n<ElementUse>\n1 0"},
      {"a flag of 2", "\n<ElementUse> 1\n2 0"},
      {"a negative count of vectors", "\n<ElementUse> 1\n1 -2"},
      {"vectors of another count than the points", "\n<ElementUse> 1\n1 1\n0 0 1"},
      {"vectors cut short", "\n<ElementUse> 1\n1 2\n0 0 1\n1 0"},
      {"a vector that is not a number", "\n<ElementUse> 1\n1 2\n0 0 1\n1 x 0"},
      {"a vector of no finite number", "\n<ElementUse> 1\n1 2\n0 0 1\nnan 0 0"},
      {"cut short after its tag", "\n<ElementUse>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    // The reader gets block and record together, because it looks for the record once the points
    // are read.
    FILE* file = fileWith(block + c[1]);
    EXPECT_EQ(elementRead(file), nullptr);
    fclose(file);
    // The matcher gets the record alone, as if the block had just been read off the stream, and
    // the results tag as the end of its search.
    file = fileWith(std::string(c[1]) + "\n<TheResults>\n");
    EXPECT_FALSE(elementUseMatches(e, file));
    fclose(file);
  }
  // Vectors for a polyline, which has none of its own.
  FILE* file = fileWith("131 2 1.0 0 0 1 0 0 1\n1 2 3\n4 5 6\n<ElementUse> 1\n0 2\n0 0 1\n0 0 1");
  EXPECT_EQ(elementRead(file), nullptr);
  fclose(file);
  const struct {
    const char* what;
    const char* text;
    bool match;
  } lines[] = {
      {"after other header lines", "\n<ExtraData>\n 1 2-1\n<ElementUse> 1\n1 0\n<SceneDigest> 0 0\n<TheResults>\n", true},
      {"after the results tag: a record, not the element's", "\n<TheResults>\n<ElementUse> 1\n1 0", false},
      {"a line that begins alike", "\n<ElementUsed> 1\n1 0\n<TheResults>\n", false},
      {"no record: the flag off", "\n<TheResults>\n", false},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    file = fileWith(l.text);
    // The search passes over header lines it does not know and ends at the results tag. If no
    // record is found, the file describes an element that is not lifted, which the lifted one does
    // not match.
    EXPECT_EQ(elementUseMatches(e, file), l.match);
    fclose(file);
  }
  EXPECT_TRUE(guard.bq.messages.empty());
  delete e;
}

// ---- Workspace record ----

TEST_F(ElementTest, WorkspaceRecords) {
  PointElement* e = points({1, 2, 3, 4, 5, 6}, 0.5f, {0, 1, 0});
  // A quote and an ampersand would break the attribute, so they have to come out as entities.
  e->name("a\"b&c");
  e->topz(true);
  EXPECT_EQ(written(e, true),
            "\n<element name=\"a&quot;b&amp;c\" type=\"points\" step=\"0.500000\" topz=\"1\" "
            "orientation=\"0.000000 1.000000 0.000000\" color=\"0.000000 0.000000 1.000000\""
            "\n\tpoints=\"1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000\"/>");
  const float v[] = {1, 0, 0, 0, 0, -1};
  // Two vectors for two points. The orientVect attribute appears only now, and the slash closing
  // the tag moves behind it.
  e->setOrientVect(v, 2);
  // A missing name is written as "?" so that the attribute is never empty because of it.
  e->name(nullptr);
  e->topz(false);
  EXPECT_EQ(written(e, true),
            "\n<element name=\"?\" type=\"points\" step=\"0.500000\" topz=\"0\" "
            "orientation=\"0.000000 1.000000 0.000000\" color=\"0.000000 0.000000 1.000000\""
            "\n\tpoints=\"1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000\""
            "\n\torientVect=\"1.000000 0.000000 0.000000\n0.000000 0.000000 -1.000000\"/>");

  struct Kind {
    int type;
    const char* label;
  } kinds[] = {{130, "points"}, {131, "polyline"}, {132, "zone"}, {133, "??"}, {0, "??"}};
  for (const Kind& k : kinds) EXPECT_STREQ(elementKindLabel(k.type), k.label);

  Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  // From here on the group owns the element, so the test does not delete it.
  parts[0] = e;
  parts[1] = nullptr;  // a failed part is left out
  MultiElement group(parts, 2);
  group.step(2.0f);
  // Setting the step of the group has set it in the part as well. The expected text is therefore
  // taken from the part now, not from the strings above.
  EXPECT_EQ(written(&group, true), "\n<multi_element name=\"multi\" step=\"2.000000\">" +
                                       written(e, true) + "\n</multi_element>");
  group.name("<g>");
  const std::string head = "\n<multi_element name=\"&lt;g&gt;\" step=\"2.000000\">";
  EXPECT_EQ(written(&group, true).substr(0, head.size()), head);
  // The head says 1 although the array has two places: the null part is not counted, otherwise a
  // reader would wait for a part that is not there.
  EXPECT_EQ(written(&group, false), "\n133 1" + written(e, false));
  MultiElement empty(nullptr, 0);
  // A group without parts leaves no trace in the workspace, not even an empty tag.
  EXPECT_EQ(written(&empty, true), "");
}

// ---- Transformation ----

TEST_F(ElementTest, TransformingMovesThePointsAsTheSceneMovesItsFaces) {
  // A reflection (one mirror, or the swap with the y mirror, a plain swap)
  // turns the face's ring round, its first point kept first; the element's
  // points keep their order.
  struct Case {
    const char* what;
    float dx, dy, dz, angle, scale;
    bool mx, my, swap;
    bool reflects;
  } cases[] = {
      {"offsets", 1, -2, 3, 0, 1, false, false, false, false},
      {"quarter turn", 0, 0, 0, 90, 1, false, false, false, false},
      {"turn, offsets and scale", 5, 6, 7, 30, 2.5f, false, false, false, false},
      {"mirror x", 0, 0, 0, 0, 1, true, false, false, true},
      {"mirror y", 0, 0, 0, 0, 1, false, true, false, true},
      {"swap y and z", 0, 0, 0, 0, 1, false, false, true, false},
      {"swap and mirror y", 1, 2, 3, 45, 0.5f, false, true, true, true},
  };
  // Three points with no symmetry among their coordinates, so that exchanged axes, a wrong sign or
  // a wrong order give other numbers.
  const std::vector<float> ring = {1, 2, 3, 7, 2, 5, 4, 9, 8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointElement* e = points(ring, 1.0f, {0, 1, 0});
    Groupe scene(1);
    ASSERT_GE(scene.addContour(ring.data(), 3, false), 0);
    e->transforme(c.dx, c.dy, c.dz, c.angle, c.scale, c.mx, c.my, c.swap);
    // Gets the same arguments as the element and serves as the reference: an element placed on a
    // face must still lie on it after both have moved.
    scene.transform(c.dx, c.dy, c.dz, c.angle, c.scale, c.mx, c.my, c.swap);
    for (int k = 0; k < 9; k++) {
      // For a reflection the order 0, 1, 2 becomes 0, 2, 1: point 1 gives (3 - 1) % 3 = 2, point 2
      // gives 1, and the remainder brings (3 - 0) back to 0.
      const int point = c.reflects ? (3 - k / 3) % 3 : k / 3;
      EXPECT_NEAR(e->_points[k], scene.contours[0].points[3 * point + k % 3], 1e-4) << k;
    }
    // Only the points are moved; the element goes on facing the way it did, even after a turn.
    EXPECT_EQ(e->orientation[1], 1.0f);  // unchanged
    delete e;
  }
  // Spot check against the formula: a quarter turn takes (1, 0) to (0, -1).
  PointElement* e = points({1, 0, 0});
  e->transforme(0, 0, 0, 90, 1, false, false, false);
  EXPECT_NEAR(e->_points[0], 0.0f, 1e-4);
  EXPECT_NEAR(e->_points[1], -1.0f, 1e-4);
  delete e;
}

// ---- Computing, reading, comparing, exporting ----

// A small analysis: the record of a point is `size` floats, the first the
// point's x plus 1000 times its y, then 1, 2 ... added to it.
class WalkAnalysis : public Analysis {
 public:
  // Number of floats in one stored record. Reading puts three coordinates before them, so a point
  // takes 3 + size floats in the value buffer.
  int size;
  std::vector<Vec> computed, orientations;
  std::vector<const float*> orientationAtInit;
  int inits = 0, ends = 0, changes = 0, readInits = 0, readEnds = 0;
  // Makes initCalcul() fail, to see what a group does with a part that cannot be set up.
  bool refuseInit = false;
  // Carries the result from computeOnePoint() to writePointResult(), so the two have to be called
  // in turn, point by point.
  float last = 0;

  explicit WalkAnalysis(int size = 1) : Analysis(kSkyOpening), size(size) {}
  bool initCalcul() override {
    inits++;
    orientationAtInit.push_back(orientation);
    return !refuseInit;
  }
  void endCalcul() override { ends++; }
  void onChangeOrientation() override { changes++; }
  void computeOnePoint(float* p) override {
    computed.push_back({p[0], p[1], p[2]});
    // The three numbers are copied, not the pointer: the vector may hold other values by the time
    // the test looks at it.
    orientations.push_back({orientation[0], orientation[1], orientation[2]});
    // A point at x 1 and y 2 gives 2001, so the result tells which point it came from.
    last = p[0] + 1000 * p[1];
  }
  void writePointResult(FILE* file) override {
    for (int k = 0; k < size; k++) {
      // With a size of 2 the point at x 3 is stored as 3, 4.
      float v = last + k;
      fwrite(&v, sizeof v, 1, file);
    }
  }
  void readCompletePointResult(FILE* file, float* values, bool) override {
    // A record that cannot be read whole is filled with -1, which no computed point here gives, so
    // reading beyond the file is seen in the values.
    if (fread(values, sizeof(float), size, file) != static_cast<size_t>(size))
      for (int k = 0; k < size; k++) values[k] = -1;
  }
  bool readInit() override {
    readInits++;
    return true;
  }
  void readEnd() override { readEnds++; }
  int pointResultSize() override { return size; }
  void clearSiteCompleteValues(float* values) override {
    // Gives 4 and 8 for a size of 2. These are the reference values of the comparison with the
    // clear site.
    for (int k = 0; k < size; k++) values[k] = 4.0f * (k + 1);
  }
  void exportCompletePointResult(FILE* file, float* values, bool lastPoint) override {
    // Shows the first value only, and marks the point that the element announces as its last.
    fprintf(file, "[%g%s]", values[0], lastPoint ? " last" : "");
  }
  void sumOnElementInit() override { sum = 0; }
  // Adds up the first value of a record and leaves out the others.
  void sumOnElementAdd(float* values) override { sum += values[0]; }
  void sumOnElementExport(FILE* file) override { fprintf(file, "sum %g", sum); }
  float sum = 0;
};

int g_stop_after = 0;
int g_stop_calls = 0;
// A plain function, because the elements store a function pointer, and so its counters are
// globals. It answers true from the call numbered g_stop_after onwards; g_stop_calls has to be set
// back to 0 before a run.
bool stopAfterSome() { return ++g_stop_calls >= g_stop_after; }

// Reads the whole file as bare floats and leaves the stream at its end, ready for more records.
std::vector<float> records(FILE* file) {
  fflush(file);
  rewind(file);
  std::vector<float> v;
  float f;
  while (fread(&f, sizeof f, 1, file) == 1) v.push_back(f);
  return v;
}

// Runs as a computation does: computed_points from 0, the stored count given.
bool run(Element* e, Analysis* a, FILE* file, int stored) {
  // The points of an earlier run must not count, or the element would take its first points for
  // stored ones.
  computed_points = 0;
  // The analysis points at the element's own vector and does not copy it, so a change made for one
  // point is seen by both and has to be undone after the run.
  a->orientation = e->orientation;
  return e->computeOn(a, file, stored);
}

TEST_F(ElementTest, PointsAreComputedInOrderAndResumedAfterAStop) {
  const std::vector<float> p = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0};
  const int n = 5;
  for (int k = 1; k <= n; k++) {
    SCOPED_TRACE("stopped after " + std::to_string(k) + " points");
    PointElement* e = points(p);
    WalkAnalysis a;
    FILE* file = tmpfile();
    g_stop_after = k;
    g_stop_calls = 0;
    e->stopTest(stopAfterSome);
    // A stop after the last point still reports the run as stopped.
    EXPECT_FALSE(run(e, &a, file, 0));
    // The stop is asked for after a point is stored and counted, so the count and the number of
    // records in the file agree and can be used to resume.
    EXPECT_EQ(computed_points, k);
    EXPECT_EQ(records(file).size(), static_cast<size_t>(k));

    // The next run skips what is stored and appends the rest.
    fseek(file, 0, SEEK_END);
    e->stopTest(nullptr);
    a.computed.clear();
    // Given k stored points, the run counts up to k without computing. For k = 2 it computes the
    // points at x 3, 4 and 5 and ends with the counter at 5.
    EXPECT_TRUE(run(e, &a, file, k));
    EXPECT_EQ(computed_points, n);
    ASSERT_EQ(a.computed.size(), static_cast<size_t>(n - k));
    for (int i = k; i < n; i++) EXPECT_EQ(a.computed[i - k][0], p[3 * i]);
    // The file looks as if there had been no stop: nothing is missing and nothing is stored twice.
    EXPECT_EQ(records(file), std::vector<float>({1, 2, 3, 4, 5}));
    fclose(file);
    delete e;
  }
}

TEST_F(ElementTest, PointOrientationVectorsApplyPerPointAndTheOrientationComesBack) {
  PointElement* e = points({0, 0, 0, 1, 0, 0, 2, 0, 0}, 1.0f, {0, 0, 1});
  const float v[] = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  // One vector per point, in the order of the points. They take the place of the element's (0, 0,
  // 1) for one point at a time.
  e->setOrientVect(v, 3);
  WalkAnalysis a;
  FILE* file = tmpfile();
  EXPECT_TRUE(run(e, &a, file, 0));
  ASSERT_EQ(a.orientations.size(), 3u);
  EXPECT_EQ(a.orientations[0], (Vec{1, 0, 0}));
  EXPECT_EQ(a.orientations[1], (Vec{0, 1, 0}));
  EXPECT_EQ(a.orientations[2], (Vec{0, 0, -1}));
  // The analysis is told once a point, since what it prepared for the last direction no longer
  // holds.
  EXPECT_EQ(a.changes, 3);
  EXPECT_EQ(e->orientation[2], 1.0f);
  EXPECT_EQ(e->orientation[0], 0.0f);
  fclose(file);
  delete e;
}

TEST_F(ElementTest, PointsOnTopAreLiftedOntoRoofsAndFaceThem) {
  Groupe scene(2);
  // A roof sloping up along x from z 10 to 20 over 0..10, and flat ground.
  const float roof[] = {0, 0, 10, 10, 0, 20, 10, 10, 20, 0, 10, 10};
  const float ground[] = {-50, -50, 0, 50, -50, 0, 50, 50, 0, -50, 50, 0};
  ASSERT_GE(scene.addContour(roof, 4, true), 0);
  ASSERT_GE(scene.addContour(ground, 4, true), 0);
  const float* normal = scene.contours[0].plane;
  // The expected vectors below are built on a normal that points up; the ring's order decides
  // that, so it is checked first.
  ASSERT_GT(normal[2], 0.0f);

  struct Case {
    const char* what;
    Vec orientation;
    Vec expected;  // orientation used for the roof point
  } cases[] = {
      {"facing up", {0, 0, 1}, {normal[0], normal[1], normal[2]}},
      {"facing down: the roof's normal turned down", {0, 0, -1}, {-normal[0], -normal[1], -normal[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The second point lies at z -5, below the ground, and must still come up to 0. The roof
    // points stand before and after it, so the direction has to change twice.
    PointElement* e = points({5, 5, 0, 30, 30, -5, 6, 5, 0}, 1.0f, c.orientation);
    e->topz(true);
    WalkAnalysis a;
    a.groupe = &scene;
    FILE* file = tmpfile();
    EXPECT_TRUE(run(e, &a, file, 0));
    ASSERT_EQ(a.computed.size(), 3u);
    EXPECT_NEAR(a.computed[0][2], 15.0f, 1e-4);  // on the roof
    EXPECT_NEAR(a.computed[1][2], 0.0f, 1e-4);   // on the ground
    EXPECT_NEAR(a.computed[2][2], 16.0f, 1e-4);
    // A roof's normal is used on the side the element faces, hence the change of sign for an
    // element looking down.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a.orientations[0][k], c.expected[k], 1e-5);
    // The ground's own normal (0, 0, 1), turned as the element faces.
    EXPECT_NEAR(a.orientations[1][2], c.orientation[2], 1e-5);
    // The analysis hears of each change of orientation.
    EXPECT_EQ(a.changes, 3);
    // The element's own orientation comes back after the run.
    EXPECT_EQ((Vec{e->orientation[0], e->orientation[1], e->orientation[2]}), c.orientation);
    // Without a scene nothing is lifted.
    a.groupe = nullptr;
    a.computed.clear();
    EXPECT_TRUE(run(e, &a, file, 0));
    // The z of 0 given at creation is used again, which also shows that the first run did not
    // write the lifted height into the element's points.
    EXPECT_EQ(a.computed[0][2], 0.0f);
    fclose(file);
    delete e;
  }
}

TEST_F(ElementTest, APointWithoutAFaceKeepsTheElementsOrientationNotTheLastRoofs) {
  Groupe scene(1);
  const float roof[] = {0, 0, 10, 10, 0, 20, 10, 10, 20, 0, 10, 10};
  ASSERT_GE(scene.addContour(roof, 4, true), 0);
  // The order matters: the roof point comes first, so its normal would still be in force for the
  // point at (50, 50), which has no face above or below it.
  PointElement* e = points({5, 5, 0, 50, 50, 0}, 1.0f, {0, 1, 0});
  e->topz(true);
  WalkAnalysis a;
  a.groupe = &scene;
  FILE* file = tmpfile();
  EXPECT_TRUE(run(e, &a, file, 0));
  ASSERT_EQ(a.orientations.size(), 2u);
  EXPECT_NE(a.orientations[0], (Vec{0, 1, 0}));
  EXPECT_EQ(a.orientations[1], (Vec{0, 1, 0}));
  fclose(file);
  delete e;
}

TEST_F(ElementTest, ReadingFillsRecordsAndStopsAfterTheSelectedPoint) {
  PointElement* e = points({1, 0, 0, 2, 0, 0, 3, 0, 0});
  WalkAnalysis a(2);
  FILE* file = tmpfile();
  ASSERT_TRUE(run(e, &a, file, 0));
  // Filled with -7 and longer than needed, so that a float written past the last record is
  // noticed.
  std::vector<float> values(40, -7.0f);
  // The element reads into this buffer, which belongs to the test and must outlive the calls
  // below.
  e->values = values.data();
  rewind(file);
  e->readOn(&a, file);
  // A record in the buffer is x, y, z and then the two values, so the stride is 5 and three points
  // take 15 floats.
  EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + 15),
            std::vector<float>({1, 0, 0, 1, 2, 2, 0, 0, 2, 3, 3, 0, 0, 3, 4}));
  EXPECT_EQ(values[15], -7.0f);

  struct Case {
    int selected;
    int recordsRead;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 3}, {4, 3}, {-1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    std::fill(values.begin(), values.end(), -7.0f);
    // Points are selected by numbers from 1. Zero, a negative number and one past the last point
    // select nothing, and then the whole element is read.
    e->pointOn(c.selected);
    rewind(file);
    e->readOn(&a, file);
    // The file holds the values without coordinates: after point 2 it stands at 2 records x 2
    // floats x 4 bytes = 16. Points before the selected one are read as well, since the records
    // follow one another.
    EXPECT_EQ(ftell(file), static_cast<long>(c.recordsRead * 2 * sizeof(float)));
    EXPECT_EQ(values[5 * c.recordsRead], -7.0f);
  }
  fclose(file);
  delete e;
}

TEST_F(ElementTest, ComparingInPercentOrDifference) {
  PointElement* e = points({1, 0, 0, 2, 0, 0});
  WalkAnalysis a(2);
  // Values read: point 1 (10, 20), point 2 (30, 0).
  std::vector<float> read = {1, 0, 0, 10, 20, 2, 0, 0, 30, 0};
  // The compared file: point 1 (5, 0), point 2 (60, 4).
  const float other[] = {5, 0, 60, 4};
  struct Case {
    const char* what;
    bool percent, clearSite;
    std::vector<float> expected;
  } cases[] = {
      {"difference", false, false, {5, 20, -30, -4}},
      {"percent; a zero reference leaves the value", true, false, {200, 20, 50, 0}},
      {"difference to the clear site (4, 8)", false, true, {6, 12, 26, -8}},
      {"percent of the clear site", true, true, {250, 250, 750, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both options are set in each turn of the loop, because they keep their value from one case
    // to the next.
    bqSetOption(kCompareInPercent, c.percent);
    bqSetOption(kCompareToClearSite, c.clearSite);
    // The comparison overwrites the values in place, so a case starts from a fresh copy.
    std::vector<float> values = read;
    values.resize(30, -7.0f);
    e->values = values.data();
    FILE* file = tmpfile();
    fwrite(other, sizeof other, 1, file);
    rewind(file);
    // For the clear site the reference comes from the analysis, and no file is needed.
    e->compareOn(&a, c.clearSite ? nullptr : file);
    const float got[] = {values[3], values[4], values[8], values[9]};
    // Taking the first value, 10: against 5 it gives a difference of 5 or 200 percent, against the
    // clear site's 4 a difference of 6 or 250 percent. In percent, 20 against a reference of 0
    // stays 20, as there is nothing to divide by.
    for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], c.expected[k], 1e-4) << k;
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[10], -7.0f);  // nothing written past the records
    fclose(file);
  }
  // Without a file and without the clear site there is nothing to compare.
  bqSetOption(kCompareToClearSite, false);
  std::vector<float> values = read;
  e->values = values.data();
  e->compareOn(&a, nullptr);
  EXPECT_EQ(values, read);
  delete e;
}

TEST_F(ElementTest, ExportingWritesOneEntryPerPoint) {
  // With the x plus 1000 times y of the analysis these points give 2001 and 5004.5, and so a sum
  // of 7005.5.
  PointElement* e = points({1, 2, 3, 4.5f, 5, 6});
  WalkAnalysis a;
  FILE* results = tmpfile();
  ASSERT_TRUE(run(e, &a, results, 0));
  struct Case {
    const char* what;
    bool xyz, sum, align;
    int alignCount;
    const char* text;
  } cases[] = {
      {"coordinates", true, false, false, 0,
       "\n1.00\t2.00\t3.00[2001]\n4.50\t5.00\t6.00[5004.5 last]"},
      {"one line", false, false, false, 0, "[2001][5004.5 last]"},
      {"with the sum", false, true, false, 4, "[2001][5004.5 last]sum 7005.5"},
      {"with the sum aligned on 4 points", false, true, true, 4,
       "[2001][5004.5 last]\t\tsum 7005.5"},
      {"aligned on fewer points: no padding", false, true, true, 1,
       "[2001][5004.5 last]sum 7005.5"},
  };
  // Exporting reads the records through the element's buffer. Two points of 3 + 1 floats need 8 of
  // the 20.
  std::vector<float> values(20);
  e->values = values.data();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bqSetOption(kResExportXYZ, c.xyz);
    bqSetOption(kResExportSumByElement, c.sum);
    bqSetOption(kResExportAlignPointResults, c.align);
    // Pads the line with one tab for each point missing up to this count: 4 - 2 = 2 tabs before
    // the sum. A count below the element's own gives none.
    a.alignCount = c.alignCount;
    // The export reads the results from where the stream stands, and the case before left it at
    // the end.
    rewind(results);
    FILE* out = tmpfile();
    e->exportOn(&a, results, out);
    EXPECT_EQ(contentOf(out), c.text);
    fclose(out);
  }
  fclose(results);
  delete e;
}

// ---- Groups ----

// A test part whose records are four floats, counted apart from its points:
// it computes `count` samples along x from its first point.
class LineOfSamples : public Element {
 public:
  int count;
  explicit LineOfSamples(float x0, int count) : count(count) {
    type = kElementPolyline;
    // Two end points make a valid polyline, while the number of samples comes from count alone.
    // Code that confuses the two counts then gives a wrong result.
    const float p[] = {x0, 0, 0, x0 + count, 0, 0};
    points(p, 2);
  }
  int countOn() override { return count; }
  bool computeOn(Analysis* a, FILE* file, int start) override {
    for (int i = 0; i < count; i++) {
      // The counter runs on through all parts of a group, so the test is made against the total.
      // With 5 stored and 3 points in the part before, this part skips its first two samples.
      if (computed_points < start) {
        computed_points++;
        continue;
      }
      float p[3] = {_points[0] + i, 0, 0};
      a->computeOnePoint(p);
      a->writePointResult(file);
      computed_points++;
      // Asked only after the sample is written and counted, so that a resumed run neither repeats
      // nor loses it.
      if (_stopTest && _stopTest()) return false;
    }
    return true;
  }
  void readOn(Analysis* a, FILE* file) override {
    for (int i = 0; i < count; i++) {
      // Four floats a sample, whatever the size of the analysis's record: x, y, z and the first
      // value.
      float* r = values + 4 * i;
      r[0] = _points[0] + i;
      r[1] = r[2] = 0;
      // Takes the whole record so that the file moves on by its full length, although only the
      // first value is kept. Its 16 floats are the limit for the size of an analysis used here.
      float record[16];
      a->readCompletePointResult(file, record, false);
      r[3] = record[0];
    }
  }
};

// The array and the parts pass to the group, so deleting the group is enough to clean up.
MultiElement* groupOf(std::vector<Element*> parts) {
  Element** array = static_cast<Element**>(malloc(parts.size() * sizeof(Element*)));
  for (size_t i = 0; i < parts.size(); i++) array[i] = parts[i];
  return new MultiElement(array, static_cast<int>(parts.size()));
}

TEST_F(ElementTest, GroupsResumeInsideAnyPartAndSkipExactlyTheStoredPoints) {
  // Parts of 3, 4 and 2 points: x 1..3, 11..14, 21..22; the second and third
  // in a group of their own.
  auto make = [](bool nested) {
    PointElement* a = points({1, 0, 0, 2, 0, 0, 3, 0, 0}, 1, {1, 0, 0});
    Element* b = new LineOfSamples(11, 4);
    PointElement* c = points({21, 0, 0, 22, 0, 0}, 1, {0, 1, 0});
    if (nested) return groupOf({a, groupOf({b, c})});
    return groupOf({a, b, c});
  };
  const std::vector<float> all = {1, 2, 3, 11, 12, 13, 14, 21, 22};
  // Runs through every number of stored points, from none to all nine, so the borders between
  // parts at 3 and 7 are covered on both sides.
  for (bool nested : {false, true}) {
    for (int stored = 0; stored <= 9; stored++) {
      SCOPED_TRACE(std::string(nested ? "nested, " : "flat, ") + std::to_string(stored) +
                   " stored");
      MultiElement* g = make(nested);
      EXPECT_EQ(g->countOn(), 9);
      WalkAnalysis a;
      FILE* file = tmpfile();
      // Writes what an earlier run would have left and leaves the stream at its end, where the new
      // records belong.
      for (int i = 0; i < stored; i++) fwrite(&all[i], sizeof(float), 1, file);
      EXPECT_TRUE(run(g, &a, file, stored));
      EXPECT_EQ(computed_points, 9);
      EXPECT_EQ(records(file), all);
      ASSERT_EQ(a.computed.size(), static_cast<size_t>(9 - stored));
      for (size_t i = 0; i < a.computed.size(); i++) EXPECT_EQ(a.computed[i][0], all[stored + i]);
      // One set-up per part still to compute, facing that part's way.
      // Nested, the inner group is set up too, before its own parts.
      const int partsLeft = nested ? (stored < 3 ? 4 : stored < 7 ? 3 : stored < 9 ? 2 : 0)
                                   : (stored < 3 ? 3 : stored < 7 ? 2 : stored < 9 ? 1 : 0);
      // Parts that are completely stored are passed over without a set-up. With 3 stored in the
      // nested group, the inner group and its two parts remain, which makes 3; with all 9 stored
      // there is nothing to set up.
      EXPECT_EQ(a.inits, partsLeft);
      EXPECT_EQ(a.ends, partsLeft);
      if (stored < 3) {
        // The first part faces along x and the last along y, so the vectors seen show that the
        // analysis was turned to the part being computed.
        EXPECT_EQ(a.orientations.front(), (Vec{1, 0, 0}));
      }
      if (stored < 9) {
        EXPECT_EQ(a.orientations.back(), (Vec{0, 1, 0}));
      }
      // Compares pointers: after the run the analysis must not be left pointing at the vector of a
      // part.
      EXPECT_EQ(a.orientation, g->orientation);
      fclose(file);
      delete g;
    }
  }
}

TEST_F(ElementTest, AStoppedGroupResumesWhereItStopped) {
  for (int k = 1; k <= 9; k++) {
    SCOPED_TRACE(k);
    MultiElement* g = groupOf({points({1, 0, 0, 2, 0, 0, 3, 0, 0}), new LineOfSamples(11, 4),
                               points({21, 0, 0, 22, 0, 0})});
    WalkAnalysis a;
    FILE* file = tmpfile();
    g_stop_after = k;
    g_stop_calls = 0;
    // The group passes the function on to its parts, and its calls are counted across them. With k
    // = 5 the stop falls after the second sample of the second part.
    g->stopTest(stopAfterSome);
    EXPECT_FALSE(run(g, &a, file, 0));
    EXPECT_EQ(computed_points, k);
    g->stopTest(nullptr);
    fseek(file, 0, SEEK_END);
    // The middle part can be stopped halfway, so the stored count has to lead back into that part
    // and not to its beginning.
    EXPECT_TRUE(run(g, &a, file, k));
    EXPECT_EQ(records(file), std::vector<float>({1, 2, 3, 11, 12, 13, 14, 21, 22}));
    fclose(file);
    delete g;
  }
}

TEST_F(ElementTest, AGroupStopsWhenAPartCannotBeSetUp) {
  MultiElement* g = groupOf({points({1, 0, 0}), points({2, 0, 0})});
  WalkAnalysis a;
  // The refusal concerns the first part already, so the group must give up before any point is
  // computed.
  a.refuseInit = true;
  FILE* file = tmpfile();
  EXPECT_FALSE(run(g, &a, file, 0));
  EXPECT_TRUE(a.computed.empty());
  MultiElement none(nullptr, 0);
  // A group without parts reports failure, not an empty success.
  EXPECT_FALSE(run(&none, &a, file, 0));
  fclose(file);
  delete g;
}

TEST_F(ElementTest, GroupsReadEachPartIntoItsOwnPlace) {
  // Point records of 3 + 2 floats, then four-float records.
  MultiElement* g = groupOf({points({1, 0, 0, 2, 0, 0}), new LineOfSamples(11, 2),
                             points({21, 0, 0})});
  // Two values a point, so a points part takes 5 floats a record and the line part stays at 4. A
  // group that assumed one size would put the later parts in the wrong place.
  WalkAnalysis a(2);
  FILE* file = tmpfile();
  ASSERT_TRUE(run(g, &a, file, 0));
  std::vector<float> values(40, -7.0f);
  g->values = values.data();
  rewind(file);
  a.readInits = 0;
  g->readOn(&a, file);
  EXPECT_EQ(a.readInits, 3);
  EXPECT_EQ(a.readEnds, 3);
  // The parts follow one another without gaps: 2 x 5 = 10 floats, then 2 x 4 = 8, then 5, which
  // makes 23.
  EXPECT_EQ(std::vector<float>(values.begin(), values.begin() + 23),
            std::vector<float>({1, 0, 0, 1, 2, 2, 0, 0, 2, 3,   // points
                                11, 0, 0, 11, 12, 0, 0, 12,     // line: one value a record
                                21, 0, 0, 21, 22}));
  EXPECT_EQ(values[23], -7.0f);
  // The parts read at shifted positions, but the group's own pointer still stands at the start of
  // the buffer.
  EXPECT_EQ(g->values, values.data());
  EXPECT_EQ(elementValuesSize(g, &a), 23);
  fclose(file);
  delete g;
}

// A part whose picked value is fixed.
class FixedValue : public Element {
 public:
  float value;
  explicit FixedValue(float v) : value(v) {}
  float pointResultValue(float*) override { return value; }
};

TEST_F(ElementTest, GroupPartsAreAddedFoundAndDeleted) {
  // Starts without an array, so adding has to cope with a null one. On the stack, it cleans up its
  // remaining parts by itself.
  MultiElement g(nullptr, 0);
  EXPECT_EQ(g.type, kElementMulti);
  // Adding returns the place of the new part; for null it gives -1 and adds nothing, as the place
  // 0 of the next call shows.
  EXPECT_EQ(g.addSubElement(nullptr), -1);
  PointElement* a = points({1, 0, 0});
  a->name("A");
  EXPECT_EQ(g.addSubElement(a), 0);
  EXPECT_EQ(g.addSubElement(new FixedValue(kElementNoValue)), 1);
  EXPECT_EQ(g.addSubElement(new FixedValue(7)), 2);
  PointElement* b = points({2, 0, 0, 3, 0, 0});
  b->name("B");
  EXPECT_EQ(g.addSubElement(b), 3);
  EXPECT_EQ(g.getSubElementByName("A"), a);
  EXPECT_EQ(g.getSubElementByName("B"), b);
  EXPECT_EQ(g.getSubElementByName("C"), nullptr);
  EXPECT_EQ(g.getSubElementByName(nullptr), nullptr);
  float pos[3] = {0, 0, 0};
  EXPECT_EQ(g.pointResultValue(pos), 7.0f);  // the first with a value
  // The count is the sum over the parts, 1 + 0 + 0 + 2, while the maximum is that of the largest
  // single part.
  EXPECT_EQ(g.countOn(), 3);
  EXPECT_EQ(g.getMaxCount(), 2);

  // Settings reach every part.
  const float green[] = {0, 1, 0};
  g.color(green);
  g.step(3.0f);
  g.topz(true);
  g.stopTest(stopAfterSome);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(g.subElements[i]->color()[1], 1.0f);
    EXPECT_EQ(g.subElements[i]->step(), 3.0f);
    EXPECT_TRUE(g.subElements[i]->topz());
    // Compares the function itself, since the parts ask it directly while they compute.
    EXPECT_EQ(g.subElements[i]->_stopTest, stopAfterSome);
  }

  // The valid places are 0 to 3, so both 4 and -1 are ignored.
  g.delSubElement(4);
  g.delSubElement(-1);
  EXPECT_EQ(g.nbSubElements, 4);
  g.delSubElement(0);
  EXPECT_EQ(g.nbSubElements, 3);
  // Later parts move up to close the gap: b was at place 3 and is now at 2. Places remembered from
  // before a deletion are no longer good.
  EXPECT_EQ(g.subElements[2], b);
  EXPECT_EQ(g.getSubElementByName("A"), nullptr);
  // After the shift, place 1 holds the part with the value 7. Without it no part has a value left.
  g.delSubElement(1);
  EXPECT_EQ(g.pointResultValue(pos), kElementNoValue);
}

TEST_F(ElementTest, GroupExportNamesEachPart) {
  PointElement* a = points({1, 0, 0});
  a->name("first");
  MultiElement* g = groupOf({a, points({2, 0, 0})});
  WalkAnalysis an;
  FILE* results = tmpfile();
  ASSERT_TRUE(run(g, &an, results, 0));
  rewind(results);
  bqSetOption(kResExportXYZ, false);
  FILE* out = tmpfile();
  g->exportOn(&an, results, out);
  // Parts are numbered from 1 in five digits. One without a name shows the label of its type, and
  // "last" refers to the part's own last point, so it appears in both.
  EXPECT_EQ(contentOf(out), "\n00001\tfirst\t[1 last]\n00002\tPoints\t[2 last]");
  fclose(out);
  fclose(results);
  delete g;
}

// ---- Multi-criteria records ----

TEST_F(ElementTest, MultiCriteriaRecords) {
  struct Criteria : Analysis {
    Criteria() : Analysis(kSkyOpening) {}
    const char* acronyme() override { return "SO"; }
    int promeCriteriaParams(int* fn, float* params) override {
      *fn = 3;
      // Gives 0.5, 1.5, 2.5 and 3.5: the first two become param1 and param2, the last two the
      // range.
      for (int k = 0; k < 4; k++) params[k] = k + 0.5f;
      return 0;
    }
  } a;
  PointElement* one = points({1, 2, 3});
  // The name in the record is the one from the registry, and its ampersand has to be escaped.
  ASSERT_TRUE(bqAddGlyphe(kGlypheElement, "P&1", one));
  PointElement* two = points({1, 2, 3, 4, 5, 6});
  const char* tail = "\" poids=\"1\" maxp=\"1\" fn=\"3\" param1=\"0.500000\" param2=\"1.500000\" "
                     "range=\"2.500000 3.500000\"/>";
  FILE* file = tmpfile();
  one->promeWriteCritere(&a, file);
  EXPECT_EQ(contentOf(file), std::string("\n<critere nom=\"SO-P&amp;1") + tail);
  fclose(file);
  file = tmpfile();
  // Not registered, so its name is "?", and with two points it writes one record a point, told
  // apart by their coordinates.
  two->promeWriteCritere(&a, file);
  EXPECT_EQ(contentOf(file), std::string("\n<critere nom=\"SO-? [1.00 2.00 3.00]") + tail +
                                 "\n<critere nom=\"SO-? [4.00 5.00 6.00]" + tail);
  fclose(file);
  EXPECT_EQ(two->promeNbValues(&a), 2);
  // A point element gives each point's own value (x, y, z then the value),
  // 0 for a point without one or past the last.
  const int stride = 3 + a.pointResultSize();
  std::vector<float> pointValues(2 * stride, 0.0f);
  pointValues[3] = 42.5f;
  // The marker for "no value" must not reach the reader as a number; it is given as 0.
  pointValues[stride + 3] = kElementNoValue;
  two->values = pointValues.data();
  EXPECT_EQ(two->promeGetValue(&a, 0), 42.5f);
  EXPECT_EQ(two->promeGetValue(&a, 1), 0.0f);
  EXPECT_EQ(two->promeGetValue(&a, 2), 0.0f);
  two->values = nullptr;
  // No buffer, so no values have been read yet: the answer is 0.
  EXPECT_EQ(two->promeGetValue(&a, 0), 0.0f);

  // The base element: the mean of the values, records without one left out.
  LineOfSamples line(0, 3);
  float values[] = {0, 0, 0, 2, 0, 0, 0, kElementNoValue, 0, 0, 0, 7};
  line.values = values;
  EXPECT_EQ(line.promeNbValues(&a), 1);
  // Only 2 and 7 count: (2 + 7) / 2 = 4.5. Dividing by all three records would give 3.
  EXPECT_FLOAT_EQ(line.promeGetValue(&a, 0), 4.5f);
  values[3] = values[11] = kElementNoValue;
  // With no value left there is nothing to divide by, and the mean is given as 0.
  EXPECT_EQ(line.promeGetValue(&a, 0), 0.0f);
  delete two;
}

// ---- Drawing ----

class PanelAnalysis : public Analysis {
 public:
  std::vector<int> rows;
  std::vector<const float*> records;
  int headerY = -1;
  float headerColor[4] = {0, 0, 0, 0};
  PanelAnalysis() : Analysis(kSkyOpening) {}
  int pointResultSize() override { return 2; }
  void drawPointHeader(int, int y) override {
    headerY = y;
    // Asks OpenGL for the colour in force at this moment, which is the one the panel chose before
    // calling.
    glGetFloatv(GL_CURRENT_COLOR, headerColor);
  }
  // A green mark on the row; the next row comes 3 + 17 pixels lower.
  int drawPointResult(PointElement*, int x, int y, int, int, float* values) override {
    // Rows and value pointers are recorded in the order of drawing, so the test can see both where
    // a row stands and which point it shows.
    rows.push_back(y);
    records.push_back(values);
    glColor3f(0, 1, 0);
    glRecti(x + 10, y, x + 30, y + 8);
    return y - 3;
  }
};

class ElementDrawTest : public bq_test::GlTest {
 protected:
  void SetUp() override {
    // The GL fixture goes first, so that the drawing calls have a context to work in.
    GlTest::SetUp();
    optionsInit();
  }
  static std::array<int, 3> at(int x, int y) {
    // A block of one pixel, three bytes for red, green and blue.
    auto px = bq_test::readBackBytes(x, y, 1, 1);
    return {px[0], px[1], px[2]};
  }
};

TEST_F(ElementDrawTest, PointPanelDrawsTheHeaderAndOneRowPerPoint) {
  PointElement* e = points({1, 0, 0, 2, 0, 0, 3, 0, 0});
  // Three points of 3 coordinates and 2 values: 15 floats.
  std::vector<float> values(15, 0.0f);
  const std::array<int, 3> band = {204, 204, 204};  // option kBgColor
  struct Case {
    const char* what;
    int selected, dy;
    std::vector<int> rows;
  } cases[] = {
      {"every point", 0, 0, {400, 380, 360}},
      {"the selected point only", 2, 0, {400}},
      {"scrolled", 0, 30, {400, 380, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClear(GL_COLOR_BUFFER_BIT);
    e->pointOn(c.selected);
    // A global that shifts the drawing on the screen. The rows handed to the analysis keep their
    // y, so only the pixel checks below subtract it.
    point_results_dy = c.dy;
    PanelAnalysis a;
    e->drawResults(&a, values.data(), 0, 0, 640, 480);
    EXPECT_EQ(a.rows, c.rows);
    if (c.selected) {
      // Point 2 starts at float 5, after the five of point 1, though it is drawn in the first row
      // at y 400.
      EXPECT_EQ(a.records[0], values.data() + 5 * (c.selected - 1));
    } else {
      EXPECT_EQ(a.records[1], values.data() + 5);
    }
    EXPECT_EQ(a.headerY, 425);
    EXPECT_NEAR(a.headerColor[0], 0.5f, 1e-6);
    // The mark is 8 pixels high from the row's y, so y + 4 is well inside it. The rows are 20
    // apart: 3 from the analysis and 17 from the panel.
    for (int row : c.rows) EXPECT_EQ(at(20, row + 4 - c.dy), (std::array<int, 3>{0, 255, 0})) << row;
    // A fourth row would stand at 340; it must stay black.
    EXPECT_EQ(at(20, 340 - c.dy), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(at(300, 450 - c.dy), band);
    // The line under the band, on one of the two rows its edge touches.
    const auto line = at(300, 420 - c.dy) == band ? at(300, 419 - c.dy) : at(300, 420 - c.dy);
    EXPECT_NEAR(line[0], 128, 1);
    EXPECT_EQ(line[1], 0);
  }
  // Set back because the other tests in this program use the same global.
  point_results_dy = 0;
  GLint viewport[4];
  // The drawing may set a viewport of its own, and the full width has to be back afterwards.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  delete e;
}

TEST_F(ElementDrawTest, PointsAreDrawnWithTheirOrientationVectors) {
  // The halves put the points on pixel centres, so which pixels are lit does not depend on
  // rounding.
  const float p[] = {100.5f, 100.5f, 0, 200.5f, 100.5f, 0};
  const float v[] = {10, 0, 0, 0, 10, 0};
  const float rgba[] = {0, 0, 1, 1};
  PointElement::drawb(p, 2, nullptr, rgba);
  EXPECT_EQ(at(100, 100), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(at(101, 101), (std::array<int, 3>{0, 0, 255}));  // 3 pixels wide
  EXPECT_EQ(at(110, 100), (std::array<int, 3>{0, 0, 0}));
  GLfloat size;
  glGetFloatv(GL_POINT_SIZE, &size);
  // The larger point size must not leak into what is drawn next.
  EXPECT_EQ(size, 1.0f);
  PointElement::drawb(p, 2, v, rgba);
  // A vector of 10 is drawn twice as long, from 100.5 to 120.5: the pixel at 110 is lit and the
  // one at 125 is not. A red of 0.7 gives 0.7 x 255 = 178.5, hence the tolerance of 1.
  EXPECT_NEAR(at(110, 100)[0], 179, 1);  // along 2 x (10, 0, 0), in (0.7, 0, 0)
  EXPECT_EQ(at(110, 100)[2], 0);
  EXPECT_NEAR(at(200, 110)[0], 179, 1);
  EXPECT_EQ(at(125, 100), (std::array<int, 3>{0, 0, 0}));

  glClear(GL_COLOR_BUFFER_BIT);
  PointElement* e = points({300.5f, 300.5f, 0});
  const float yellow[] = {1, 1, 0};
  e->color(yellow);
  e->draw();
  EXPECT_EQ(at(300, 300), (std::array<int, 3>{255, 255, 0}));
  delete e;
}

TEST_F(ElementDrawTest, APointsCoordinatesAreShownInTheTextColour) {
  // Tells the toolkit where its files are, and has to come before daz_drawing_init().
  daz_set_app_dir(bq_test::appTree().c_str());
  testing::internal::CaptureStdout();
  daz_drawing_init();
  testing::internal::GetCapturedStdout();
  const float green[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  bqSetOption(kTextColor, green);
  const float p[] = {1, 2.5f, -3};
  PointElement::resShowPoint(p, 50, 200);
  // A strip 200 wide and 30 high with its corner at (40, 190), large enough to hold the text at
  // (50, 200) and some room around it.
  const auto px = bq_test::readBackBytes(40, 190, 200, 30);
  // The limits start outside the strip on the wrong side, so the first green pixel sets them all.
  int lit = 0, minX = 1000, minY = 1000, maxY = -1;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 200; x++) {
      // Three bytes a pixel and 200 pixels a row, with no padding between the rows.
      const unsigned char* q = &px[3 * (y * 200 + x)];
      // Pure green of more than half strength, so faint pixels at the edges of the letters are not
      // counted.
      if (q[1] > 128 && q[0] == 0 && q[2] == 0) {
        lit++;
        // Turned back into window coordinates to be compared with the x of the call. The y limits
        // stay relative to the strip because only their difference is used.
        minX = std::min(minX, x + 40);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  EXPECT_GT(lit, 50);
  EXPECT_GE(minX, 48);
  EXPECT_LE(minX, 54);  // starts at x
  // In the size of the values beside it (12): the brackets span more than
  // the 10 rows a size 10 text would.
  EXPECT_GE(maxY - minY + 1, 11);
  // Whatever the clean-up prints is swallowed, so that it does not mix with the report of the
  // tests.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  daz_drawing_clean();
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

}  // namespace
