// Analysis elements made and edited from the modeler's record (registry,
// names, kind changes, computations sent back to no results), and the
// modeler's preview drawn in a real GL window and read back.
#include "analyses/modeler_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analyses/surface_element.h"
#include "calcul_test_util.h"
#include "toolkit/daz_text.h"

using calc_test::CalculTest;
using calc_test::H;
using calc_test::W;

namespace {

struct Record {
  std::vector<float> points;
  std::vector<float> orientations;
  _modeler_data data{};
  Record(int kind, std::vector<float> p, float step, float ox = 0, float oy = 0, float oz = 1)
      : points(std::move(p)) {
    data.kind = kind;
    data.points = points.data();
    data.count = static_cast<int>(points.size() / 3);
    data.capacity = data.count;
    data.value = step;
    data.q1 = ox;
    data.q2 = oy;
    data.q3 = oz;
    data.opacity = 1.0f;
    data.color[0] = 0.2f;
    data.color[1] = 0.4f;
    data.color[2] = 0.8f;
    data.color[3] = 1.0f;
    data.topz = 1;
  }
};

std::vector<float> square(float x, float y, float side) {
  return {x, y, 0, x + side, y, 0, x + side, y + side, 0, x, y + side, 0};
}

class ModelerElementTest : public CalculTest {
 protected:
  void SetUp() override {
    CalculTest::SetUp();
    site = scene("/work/scenes/site.urb");
    so = analysis(kSkyOpening);
    ASSERT_NE(so, nullptr);
  }
  Glyphe* entryOf(Element* e) { return bqGetGlypheByData(kGlypheElement, e); }
  Element* lastElement() {
    return elementGlyphes->count
               ? static_cast<Element*>(elementGlyphes->items[elementGlyphes->count - 1].data)
               : nullptr;
  }
  // A computation of the element that has complete results read.
  Calcul* computed(Element* e) {
    Calcul* c = bqCreateCalcul(so, site, e, false);
    c->state = calculComplete;
    c->isRead = 1;
    return c;
  }
  // The element as its text block writes it: type, count, step,
  // orientation, colour and points.
  static std::string elementText(Element* e) {
    FILE* file = tmpfile();
    e->write(file);
    rewind(file);
    std::string text;
    for (int ch; (ch = fgetc(file)) != EOF;) text += static_cast<char>(ch);
    fclose(file);
    return text;
  }
  int count(const std::string& kind) {
    int n = 0;
    for (const auto& m : guard.bq.messages) n += m.kind == kind;
    return n;
  }
  Groupe* site = nullptr;
  Analysis* so = nullptr;
};

}  // namespace

// ---- Creating ----

TEST_F(ModelerElementTest, CreatingRegistersANamedElementThatTakesTheRecord) {
  struct Case {
    int kind;
    std::vector<float> points;
  } cases[] = {{kModelerPoints, {1, 2, 0, 3, 4, 0}},
               {kModelerPolyline, {0, 0, 0, 10, 0, 0, 10, 5, 0}},
               {kModelerZone, square(0, 0, 8)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Record r(c.kind, c.points, 2.0f, 0, 3, 4);
    r.orientations.assign(c.points.size(), 0.0f);
    for (size_t i = 0; i < r.orientations.size(); i += 3) r.orientations[i] = 1.0f;
    r.data.orientations = r.orientations.data();
    const int before = elementGlyphes->count;
    PointElement marked;
    Element::_edited = &marked;  // whatever the dialog marked
    ASSERT_EQ(bqModelerElement(nullptr, &r.data, "E1"), 1);
    ASSERT_EQ(elementGlyphes->count, before + 1);
    Element* e = lastElement();
    EXPECT_EQ(e->type, c.kind);
    EXPECT_EQ(e->nbPoints, r.data.count);
    EXPECT_STREQ(e->_name, elementGlyphes->items[before].title);
    EXPECT_EQ(std::string(e->_name).rfind("E1", 0), 0u);
    EXPECT_FLOAT_EQ(e->step(), 2.0f);
    EXPECT_FLOAT_EQ(e->orientation[1], 0.6f);
    EXPECT_FLOAT_EQ(e->orientation[2], 0.8f);
    EXPECT_FLOAT_EQ(e->color()[2], 0.8f);
    EXPECT_TRUE(e->topz());
    EXPECT_EQ(Element::_edited, nullptr);
    if (c.kind == kModelerPoints) {
      ASSERT_NE(e->getOrientVect(), nullptr);
      EXPECT_FLOAT_EQ(e->getOrientVect()[3], 1.0f);
    }
  }
  EXPECT_EQ(count("warning"), 0);
}

// A zone in which no grid node falls is made (its step can be edited) and
// the user is told once; a zone with samples says nothing.
TEST_F(ModelerElementTest, AZoneWithoutASamplePointIsMadeAndToldOnce) {
  Record diamond(kModelerZone, {5, 0, 0, 10, 5, 0, 5, 10, 0, 0, 5, 0}, 20.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &diamond.data, "D"), 1);
  Element* e = lastElement();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->countOn(), 0);
  ASSERT_EQ(guard.bq.messages.size(), 1u);
  EXPECT_EQ(guard.bq.messages[0].kind, "warning");
  EXPECT_EQ(guard.bq.messages[0].text, getLS("lsk_zone_5", true));
  // Edited with a smaller step: samples, and nothing more said.
  diamond.data.value = 1.0f;
  ASSERT_EQ(bqModelerElement(e, &diamond.data, "D"), 1);
  EXPECT_GT(e->countOn(), 0);
  EXPECT_EQ(guard.bq.messages.size(), 1u);
}

TEST_F(ModelerElementTest, CreatingTheSameElementAgainWarnsAndRegistersNothing) {
  Record r(kModelerZone, square(0, 0, 8), 1.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &r.data, "Z1"), 1);
  ASSERT_EQ(elementGlyphes->count, 1);
  // Within the reuse tolerance: the same element.
  r.points[0] += 0.004f;
  EXPECT_EQ(bqModelerElement(nullptr, &r.data, "Z2"), 0);
  EXPECT_EQ(elementGlyphes->count, 1);
  ASSERT_EQ(count("warning"), 1);
  EXPECT_NE(guard.bq.messages.back().text.find("\"Z1\""), std::string::npos)
      << guard.bq.messages.back().text;
  // Farther: a new one.
  r.points[0] += 0.01f;
  EXPECT_EQ(bqModelerElement(nullptr, &r.data, "Z2"), 1);
  EXPECT_EQ(elementGlyphes->count, 2);
}

TEST_F(ModelerElementTest, BadRecordsAreRefusedWithAMessage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int kind;
    std::vector<float> points;
    float step;
    int count;  // -1: as many as the points
    const char* message;  // the kind of the one message
  } cases[] = {
      {"step 0", kModelerPolyline, {0, 0, 0, 5, 0, 0}, 0.0f, -1, "error"},
      {"negative step", kModelerZone, square(0, 0, 4), -1.0f, -1, "error"},
      {"NaN step", kModelerZone, square(0, 0, 4), nan, -1, "error"},
      {"NaN coordinate", kModelerPoints, {0, nan, 0}, 1.0f, -1, "warning"},
      {"no point", kModelerPoints, {0, 0, 0}, 1.0f, 0, "warning"},
      {"too few for a zone", kModelerZone, {0, 0, 0, 1, 0, 0}, 1.0f, -1, "warning"},
      {"count above the arrays", kModelerPolyline, {0, 0, 0, 5, 0, 0}, 1.0f, 3, "warning"},
      {"not an element kind", kModelerExtruded, square(0, 0, 4), 1.0f, -1, "warning"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guard.bq.messages.clear();
    Record r(c.kind, c.points, c.step);
    if (c.count >= 0) r.data.count = c.count;
    EXPECT_EQ(bqModelerElement(nullptr, &r.data, "X"), 0);
    EXPECT_EQ(elementGlyphes->count, 0);
    ASSERT_EQ(guard.bq.messages.size(), 1u);
    EXPECT_EQ(guard.bq.messages[0].kind, c.message);
  }
}

// A zone of more than 400,000 points by its area asks first; one whose grid
// the results buffer cannot hold (500,000 nodes) is refused before any
// question, since the answer could not make it.
TEST_F(ModelerElementTest, LargeZonesAskFirst) {
  struct Case {
    float side, step;
    bool answer;
    int result;
    const char* points;  // the count the question gives, or null: no question
  } cases[] = {
      {650, 1, false, 0, "422500"},  // a grid of 651 x 651 = 423,801 nodes
      {650, 1, true, 1, "422500"},
      {600, 1, false, 1, nullptr},   // 360,000 points: no question
      {1000, 2, false, 1, nullptr},  // 250,000
      {1000, 1.5f, false, 0, "444444"},
      {1000, 1.5f, true, 1, "444444"},  // 668 x 668 = 446,224 nodes
      {1000, 1, true, 0, nullptr},      // 1001 x 1001 nodes: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.side) + " step " + std::to_string(c.step));
    glyphesDestroy(false);
    guard.bq.messages.clear();
    guard.bq.answers = {c.answer};
    Record r(kModelerZone, square(0, 0, c.side), c.step);
    EXPECT_EQ(bqModelerElement(nullptr, &r.data, "Big"), c.result);
    ASSERT_EQ(count("ask"), c.points ? 1 : 0);
    if (c.points) {
      EXPECT_NE(guard.bq.messages[0].text.find(c.points), std::string::npos);
    }
    EXPECT_EQ(elementGlyphes->count, c.result);
    if (!c.result && !c.points) {
      ASSERT_EQ(guard.bq.messages.size(), 1u);
      char told[400];
      snprintf(told, sizeof told, getLS("lsk_elem_step_3", true), double(c.step), 1001.0 * 1001.0, 500000);
      EXPECT_EQ(guard.bq.messages[0].text, told);
    }
  }
}

// A step the element cannot be sampled at refuses the element whole, with
// one error naming the Step: on creation nothing is registered, on an edit
// the element keeps its points, step, name and samples, its computations
// their results, and a change of kind asks nothing.
TEST_F(ModelerElementTest, ARefusedStepMakesNothingAndChangesNothing) {
  const std::vector<float> line = {-40, 15, 1.5f, 60, 15, 1.5f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int kind;
    std::vector<float> points;
    float step;
    const char* key;
    double samples;  // counted by hand, for the message
  } cases[] = {
      {"a polyline of 100 at 1e-9", kModelerPolyline, line, 1e-9f, "lsk_elem_step_2",
       100.0 / static_cast<double>(1e-9f)},
      {"a polyline at 0", kModelerPolyline, line, 0, "lsk_elem_step_1", 0},
      {"a polyline at -2", kModelerPolyline, line, -2, "lsk_elem_step_1", 0},
      {"a polyline at NaN", kModelerPolyline, line, nan, "lsk_elem_step_1", 0},
      {"a polyline at infinity", kModelerPolyline, line, INFINITY, "lsk_elem_step_1", 0},
      {"a zone of 10 x 10 at 0.001", kModelerZone, square(0, 0, 10), 0.001f, "lsk_elem_step_3",
       10001.0 * 10001.0},
      {"a zone at 0", kModelerZone, square(0, 0, 10), 0, "lsk_elem_step_1", 0},
      {"points at 0", kModelerPoints, {1, 2, 3}, 0, "lsk_elem_step_1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glyphesDestroy(false);
    guard.bq.messages.clear();
    char told[512];
    snprintf(told, sizeof told, getLS(c.key, true), static_cast<double>(c.step), c.samples, 500000);
    const std::vector<bq_test::RecordedMessage> once = {{"error", told}};

    // Creating.
    Record r(c.kind, c.points, c.step);
    EXPECT_EQ(bqModelerElement(nullptr, &r.data, "New"), 0);
    EXPECT_EQ(elementGlyphes->count, 0);
    EXPECT_EQ(guard.bq.messages, once);

    // Editing an element of the same points at a step of 1, computed, and
    // one of another kind (which would ask before a kind change).
    const int otherKind = c.kind == kModelerPoints ? kModelerPolyline : kModelerPoints;
    for (int kind : {c.kind, otherKind}) {
      glyphesDestroy(false);
      guard.bq.messages.clear();
      Record good(kind,
                  kind == kModelerPoints     ? std::vector<float>{5, 5, 0}
                  : kind == kModelerPolyline ? std::vector<float>{0, 0, 0, 5, 0, 0}
                                             : square(0, 0, 10),
                  1.0f);
      ASSERT_EQ(bqModelerElement(nullptr, &good.data, "Kept"), 1);
      Element* e = lastElement();
      Calcul* calcul = computed(e);
      Element::_edited = e;
      const std::string before = elementText(e);
      const int samples = e->countOn();
      guard.bq.answers = {true};
      guard.bq.messages.clear();
      EXPECT_EQ(bqModelerElement(e, &r.data, "Renamed"), 0);
      EXPECT_EQ(guard.bq.messages, once);
      ASSERT_EQ(elementGlyphes->count, 1);
      EXPECT_EQ(entryOf(e)->data, e);
      EXPECT_STREQ(entryOf(e)->title, "Kept");
      EXPECT_STREQ(e->_name, "Kept");
      EXPECT_EQ(elementText(e), before);
      EXPECT_EQ(e->countOn(), samples);
      EXPECT_EQ(calcul->element, e);
      EXPECT_EQ(calcul->state, calculComplete);
      EXPECT_EQ(calcul->isRead, 1);
      EXPECT_EQ(Element::_edited, e) << "still in the editor";
      Element::_edited = nullptr;
    }
  }
}

// ---- Editing ----

TEST_F(ModelerElementTest, EditingKeepsTheElementTakesTheNewNameAndResetsComputations) {
  Record r(kModelerPolyline, {0, 0, 0, 10, 0, 0}, 1.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &r.data, "L1"), 1);
  Element* e = lastElement();
  Record point(kModelerPoints, {5, 5, 0}, 1.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &point.data, "Other"), 1);
  Element* other = lastElement();
  Calcul* mine = computed(e);
  Calcul* theirs = computed(other);
  Element::_edited = e;

  r.points[3] = 20;
  r.data.color[0] = 0.9f;
  ASSERT_EQ(bqModelerElement(e, &r.data, "Other"), 1) << "a name in use is made unique";
  EXPECT_EQ(entryOf(e)->data, e);
  EXPECT_STREQ(entryOf(e)->title, "Other-1");
  EXPECT_STREQ(e->_name, "Other-1");
  EXPECT_FLOAT_EQ(e->_points[3], 20.0f);
  EXPECT_FLOAT_EQ(e->color()[0], 0.9f);
  EXPECT_EQ(Element::_edited, nullptr);
  EXPECT_EQ(mine->state, calculNoResults);
  EXPECT_EQ(mine->isRead, 0);
  EXPECT_EQ(mine->element, e);
  EXPECT_EQ(theirs->state, calculComplete) << "others' computations stay";
  EXPECT_EQ(theirs->isRead, 1);

  // The same name, no change of points: the name stays as it is.
  ASSERT_EQ(bqModelerElement(e, &r.data, "Other-1"), 1);
  EXPECT_STREQ(entryOf(e)->title, "Other-1");
  ASSERT_EQ(bqModelerElement(e, &r.data, nullptr), 1);
  EXPECT_STREQ(e->_name, "Other-1");
  EXPECT_EQ(elementGlyphes->count, 2);
}

// An edited element keeps its computations as they are (state, results
// file, values read) unless the edit changes what their results describe:
// its points, step or orientation by the tolerance (0.005) or more, its use
// of the highest point, or its points' own orientations. Its colour and its
// name describe nothing of them.
TEST_F(ModelerElementTest, OnlyAChangeOfWhatTheResultsDescribeEndsTheComputations) {
  const std::vector<float> vectors = {0, 1, 0, 1, 0, 0};
  const struct {
    const char* what;
    int kind;
    std::function<void(Record*)> edit;
    bool ends;
  } cases[] = {
      {"nothing", kModelerZone, [](Record*) {}, false},
      {"the colour", kModelerZone, [](Record* r) { r->data.color[1] = 0.9f; }, false},
      {"the name", kModelerZone, [](Record*) {}, false},
      {"a corner by 0.004", kModelerZone, [](Record* r) { r->points[4] += 0.004f; }, false},
      {"the step by 0.004", kModelerZone, [](Record* r) { r->data.value += 0.004f; }, false},
      {"a corner by 0.006", kModelerZone, [](Record* r) { r->points[4] += 0.006f; }, true},
      {"the step by 0.006", kModelerZone, [](Record* r) { r->data.value += 0.006f; }, true},
      {"the orientation", kModelerZone, [](Record* r) { r->data.q1 = 0.1f; }, true},
      {"the highest point no more", kModelerZone, [](Record* r) { r->data.topz = 0; }, true},
      {"points, nothing", kModelerPoints, [](Record*) {}, false},
      {"points, their orientations by 0.004", kModelerPoints, [](Record* r) { r->orientations[0] += 0.004f; },
       false},
      {"points, their orientations by 0.01", kModelerPoints, [](Record* r) { r->orientations[0] += 0.01f; }, true},
      {"points, their orientations not given", kModelerPoints, [](Record* r) { r->data.orientations = nullptr; },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glyphesDestroy(false);
    const bool points = c.kind == kModelerPoints;
    Record r(c.kind, points ? std::vector<float>{1, 2, 0, 3, 4, 0} : square(0, 0, 8), 2.0f);
    if (points) {
      r.orientations = vectors;
      r.data.orientations = r.orientations.data();
    }
    ASSERT_EQ(bqModelerElement(nullptr, &r.data, "E"), 1);
    Element* e = lastElement();
    const std::string before = elementText(e);
    Calcul* calcul = computed(e);
    // The renamed one has no results file to follow (results that follow a
    // new name are tested with the workspace's results).
    const bool renames = std::string(c.what) == "the name";
    if (!renames) calcul->resPath = strdup(temp.file("E.trf").c_str());
    Element::_edited = e;
    c.edit(&r);
    const char* name = renames ? "F" : "E";
    ASSERT_EQ(bqModelerElement(e, &r.data, name), 1);
    EXPECT_STREQ(e->_name, name);
    EXPECT_EQ(Element::_edited, nullptr);
    EXPECT_EQ(calcul->element, e);
    EXPECT_EQ(calcul->state, c.ends ? calculNoResults : calculComplete);
    EXPECT_EQ(calcul->isRead, c.ends ? 0 : 1);
    if (!c.ends) {
      EXPECT_EQ(calcul->resPath ? calcul->resPath : "", renames ? "" : temp.file("E.trf"));
      // The points and the step stay as they were, not moved within the
      // tolerance.
      EXPECT_EQ(e->step(), 2.0f);
      const std::string kept = elementText(e);
      EXPECT_EQ(kept.substr(kept.find('\n', 1)), before.substr(before.find('\n', 1)));
    }
    EXPECT_EQ(count("warning") + count("ask") + count("error"), 0);
  }
}

TEST_F(ModelerElementTest, AKindChangeAsksAndANewElementReplacesTheOld) {
  Record r(kModelerPolyline, {0, 0, 0, 10, 0, 0, 10, 10, 0}, 1.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &r.data, "L1"), 1);
  Element* old = lastElement();
  Calcul* c = computed(old);
  Element::_edited = old;

  Record zone(kModelerZone, r.points, 1.0f);
  guard.bq.answers = {false};
  EXPECT_EQ(bqModelerElement(old, &zone.data, "L1"), 0);
  EXPECT_EQ(count("ask"), 1);
  EXPECT_EQ(entryOf(old)->data, old) << "no: nothing changes";
  EXPECT_EQ(old->type, kElementPolyline);
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(Element::_edited, old);

  guard.bq.answers = {true};
  ASSERT_EQ(bqModelerElement(old, &zone.data, "Z1"), 1);
  EXPECT_EQ(count("ask"), 2);
  ASSERT_EQ(elementGlyphes->count, 1);
  auto* fresh = dynamic_cast<SurfaceElement*>(lastElement());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->type, kElementZone);
  EXPECT_STREQ(elementGlyphes->items[0].title, "Z1");
  EXPECT_STREQ(fresh->_name, "Z1");
  EXPECT_EQ(c->element, fresh);
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_EQ(c->isRead, 0);
  EXPECT_EQ(Element::_edited, nullptr);
  // Nothing reaches the deleted element: the sanitizers check every use.
  EXPECT_EQ(fresh->countOn(), c->element->countOn());
  bqDisposeGlyphe(&elementGlyphes->items[0]);
  EXPECT_EQ(calculGlyphes->count, 0) << "the computation went with its new element";
}

TEST_F(ModelerElementTest, AKindChangeToAnExistingElementIsRefused) {
  Record zone(kModelerZone, square(0, 0, 6), 1.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &zone.data, "Z"), 1);
  Record line(kModelerPolyline, zone.points, 1.0f);
  ASSERT_EQ(bqModelerElement(nullptr, &line.data, "L"), 1);
  Element* l = lastElement();
  guard.bq.answers = {true};
  EXPECT_EQ(bqModelerElement(l, &zone.data, "L"), 0);
  EXPECT_EQ(count("warning"), 1);
  EXPECT_EQ(elementGlyphes->count, 2);
  EXPECT_EQ(entryOf(l)->data, l);
  EXPECT_EQ(l->type, kElementPolyline);
}

TEST_F(ModelerElementTest, APartOfAGroupIsReplacedInItsGroup) {
  float p[] = {0, 0, 0, 4, 0, 0};
  Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  parts[0] = elementCreate(nullptr, kElementPolyline, 2, p, 1.0f, 0, 0, 1, false, false);
  parts[1] = elementCreate(nullptr, kElementPoints, 1, p, 1.0f, 0, 0, 1, false, false);
  auto* group = new MultiElement(parts, 2);
  ASSERT_NE(bqAddGlyphe(kGlypheElement, "G", group), nullptr);
  Calcul* c = computed(group);
  Element* part = parts[0];

  Record zone(kModelerZone, square(0, 0, 4), 1.0f);
  guard.bq.answers = {true};
  ASSERT_EQ(bqModelerElement(part, &zone.data, "Z"), 1);
  ASSERT_EQ(elementGlyphes->count, 1) << "the part stays in its group, not registered";
  EXPECT_EQ(group->nbSubElements, 2);
  EXPECT_EQ(group->subElements[0]->type, kElementZone);
  EXPECT_STREQ(group->subElements[0]->_name, "Z");
  EXPECT_EQ(c->state, calculNoResults) << "the group's points changed";
  EXPECT_EQ(group->countOn(), group->subElements[0]->countOn() + 1);
}

// ---- Preview ----

namespace {

struct Rgb {
  int r, g, b;
};
Rgb pixel(int x, int y) {
  auto px = bq_test::readBackBytes(x, y, 1, 1);
  return {px[0], px[1], px[2]};
}
bool is(const Rgb& p, int r, int g, int b) {
  return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
}

// Pixels of one colour in a window box.
std::vector<unsigned char> mask(int x, int y, int w, int h, int r, int g, int b) {
  auto px = bq_test::readBackBytes(x, y, w, h);
  std::vector<unsigned char> m(size_t(w) * h);
  for (size_t i = 0; i < m.size(); i++) m[i] = is({px[3 * i], px[3 * i + 1], px[3 * i + 2]}, r, g, b);
  return m;
}
// Text in the text colour, blue, smoothed over the white background: the
// blue channel well above the equal red and green ones.
std::vector<unsigned char> textMask(int x, int y, int w, int h) {
  auto px = bq_test::readBackBytes(x, y, w, h);
  std::vector<unsigned char> m(size_t(w) * h);
  for (size_t i = 0; i < m.size(); i++) {
    const int r = px[3 * i], g = px[3 * i + 1], b = px[3 * i + 2];
    m[i] = b > r + 60 && std::abs(r - g) <= 2;
  }
  return m;
}
int lit(const std::vector<unsigned char>& m) {
  int n = 0;
  for (unsigned char v : m) n += v;
  return n;
}

// The hilite colour (0.85, 0, 0), the text colour set to blue so that it
// is told apart from the last point's black.
constexpr int kHiR = 217;

class ModelerPreviewTest : public ModelerElementTest {
 protected:
  void SetUp() override {
    ModelerElementTest::SetUp();
    const float blue[8] = {0, 0, 1, 1, 0, 0, 0, 0};
    bqSetOption(kTextColor, blue);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    glClearColor(0, 0, 0, 1);
    ModelerElementTest::TearDown();
  }
};

}  // namespace

// Points lie on pixel centres so that 3-pixel points cover their pixel.
TEST_F(ModelerPreviewTest, AZoneIsDrawnInTheHiliteColourWithItsFirstPointCyanAndItsLastBlack) {
  Record r(kModelerZone, {100.5f, 100.5f, 0, 300.5f, 100.5f, 0, 300.5f, 250.5f, 0, 140.5f, 250.5f, 0},
           1.0f);
  bqModelerPreview(&r.data);
  // The outline and the fill.
  EXPECT_EQ(pixel(200, 100).r, kHiR);
  EXPECT_EQ(pixel(200, 100).g, 0);
  EXPECT_EQ(pixel(300, 180).r, kHiR);
  EXPECT_EQ(pixel(200, 130).r, kHiR) << "the zone is filled";
  EXPECT_TRUE(is(pixel(100, 100), 0, 255, 255));
  EXPECT_TRUE(is(pixel(140, 250), 0, 0, 0));
  EXPECT_TRUE(is(pixel(50, 50), 255, 255, 255)) << "nothing outside";
  // The last segment, from (300.5, 250.5) to (140.5, 250.5): 160 long, its
  // middle at (220, 250).
  const auto text = textMask(180, 240, 80, 30);
  EXPECT_GT(lit(text), 20) << "the length is written";
  EXPECT_GT(lit(textMask(140, 248, 200, 20)), 20) << "the last point's coordinates";
}

TEST_F(ModelerPreviewTest, AnExtrusionIsOutlinedFilledAndMarked) {
  // A triangle extruded by 60 along y: in this view the top ring is the
  // triangle moved up 60 pixels.
  Record r(kModelerExtruded, {100.5f, 100.5f, 0, 300.5f, 100.5f, 0, 200.5f, 200.5f, 0}, 60.0f, 0, 1,
           0);
  bqModelerPreview(&r.data);
  EXPECT_EQ(pixel(200, 100).r, kHiR) << "the bottom edge";
  EXPECT_EQ(pixel(200, 160).r, kHiR) << "inside: filled";
  EXPECT_EQ(pixel(200, 260).r, kHiR) << "the top apex";
  EXPECT_EQ(pixel(100, 130).r, kHiR) << "a side edge from (100, 100) up to (100, 160)";
  EXPECT_TRUE(is(pixel(100, 100), 0, 255, 255));
  EXPECT_TRUE(is(pixel(200, 200), 0, 0, 0));
  EXPECT_TRUE(is(pixel(60, 300), 255, 255, 255));
  // The last segment from (300.5, 100.5) to (200.5, 200.5): its middle at
  // (250, 150).
  EXPECT_GT(lit(textMask(215, 145, 70, 25)), 20);
  // The preview adds no face anywhere.
  EXPECT_EQ(site->nbContours, 0);
}

TEST_F(ModelerPreviewTest, TheLengthOfTheLastSegmentIsWrittenAtItsMiddle) {
  // A 3-4-5 segment: length 400 exactly, middle at (220, 260); the last
  // point's coordinates at (340, 420).
  struct Case {
    int kind;
    bool length;
  } cases[] = {{kModelerPolyline, true}, {kModelerZone, true},     {kModelerGabarit, true},
               {kModelerExtruded, true}, {kModelerPoints, false}, {kModelerTreeBox, false}};
  glClear(GL_COLOR_BUFFER_BIT);
  daz_string_font(0, 10, 0, -1.0f);
  glColor3f(0, 0, 1);
  daz_string_draw("400.00", 16, 220, 260, 0);
  // The point's coordinates in the size of the results panels' points.
  daz_string_font(0, 12, 0, -1.0f);
  daz_string_draw("[340.00 420.00 0.00]", 0, 340, 420, 0);
  const auto wantLength = textMask(150, 250, 140, 30);
  const auto wantPoint = textMask(330, 410, 300, 40);
  ASSERT_GT(lit(wantLength), 20);
  ASSERT_GT(lit(wantPoint), 40);
  const auto none = std::vector<unsigned char>(wantLength.size(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    glClear(GL_COLOR_BUFFER_BIT);
    Record r(c.kind, {100, 100, 0, 340, 420, 0}, 1.0f);
    modeler_draw_aux(&r.data);
    EXPECT_TRUE(textMask(150, 250, 140, 30) == (c.length ? wantLength : none));
    EXPECT_TRUE(textMask(330, 410, 300, 40) == wantPoint);
    // The state the view drew with comes back.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
  }
}

TEST_F(ModelerPreviewTest, ATranslatedViewMarksTheProjectedPoints) {
  // The view's own modelview moves the points: the text follows the points
  // on screen, not their coordinates.
  glTranslatef(50, -20, 0);
  Record r(kModelerPolyline, {50, 120, 0, 290, 440, 0}, 1.0f);
  glEnable(GL_DEPTH_TEST);
  modeler_draw_aux(&r.data);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST)) << "given back";
  const auto got = textMask(150, 250, 140, 30);
  glDisable(GL_DEPTH_TEST);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT);
  daz_string_font(0, 10, 0, -1.0f);
  glColor3f(0, 0, 1);
  daz_string_draw("400.00", 16, 220, 260, 0);
  EXPECT_TRUE(got == textMask(150, 250, 140, 30));
}

TEST_F(ModelerPreviewTest, TreesArePreviewedAndBadRecordsDrawNothing) {
  Record tree(kModelerTreeCone, {320.5f, 100.5f, 0}, 0.0f, 0, 60, 100);
  bqModelerPreview(&tree.data);
  // Seen from above the cone's octagon of radius 50 around (320, 100), its
  // sides meeting at the apex in the middle (the coordinates are written
  // to the right of it).
  EXPECT_EQ(pixel(270, 100).r, kHiR);
  EXPECT_EQ(pixel(295, 100).r, kHiR);
  EXPECT_TRUE(is(pixel(310, 75), 255, 255, 255));
  EXPECT_EQ(site->nbContours, 0);

  glClear(GL_COLOR_BUFFER_BIT);
  Record bad(kModelerZone, square(100, 100, 100), 1.0f);
  bad.data.count = 5;  // more than the arrays hold
  bqModelerPreview(&bad.data);
  bad.data.count = 4;
  bad.points[4] = std::numeric_limits<float>::infinity();
  bqModelerPreview(&bad.data);
  EXPECT_EQ(lit(mask(0, 0, W, H, 255, 255, 255)), W * H);
  EXPECT_EQ(count("warning"), 0) << "a preview runs at every redraw: it tells nothing";
}

