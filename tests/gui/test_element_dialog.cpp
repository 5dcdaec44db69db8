// The element editor in the test's own process: refusals of the points
// field, elements made with and without a scene, picked points and their
// orientation, volumes and trees added to the shown scene, the defaults by
// kind, and the points kept when the editor closes before creating.
#include "tests/gui/core_dialog_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/element_dialog.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "model/modeler.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/selection_owner.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

namespace {

using bq_test::CoreDialogTest;
using namespace bqelem;

class ElementEditorTest : public CoreDialogTest {
 protected:
  // The default names count from the program's start, whatever tests of
  // other fixtures made before.
  void SetUp() override {
    savedCount = elem_count;
    elem_count = 1;
    CoreDialogTest::SetUp();
  }
  void TearDown() override {
    if (elemDiag) elemDiag->hide();
    mainProjView = nullptr;
    view.reset();
    scene.reset();
    CoreDialogTest::TearDown();
    elem_count = savedCount;
  }
  // A shown scene of one flat face (for volumes and trees).
  void showScene() {
    scene = std::make_unique<Groupe>(4);
    const float pts[] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    ASSERT_GE(scene->addContour(pts, 4, false), 0);
    view = std::make_unique<ProjView>(0, 0, 50, 50);
    view->grp = scene.get();
    view->proj = &scene->view;
    mainProjView = view.get();
  }
  void chooseKind(long kind) {
    setMenuValueByData(e_type, kind);
    elem_dis_callback(e_type, (void*)500);
  }
  std::string lastMessage() const { return guard.bq.messages.empty() ? "" : guard.bq.messages.back().text; }
  std::unique_ptr<Groupe> scene;
  std::unique_ptr<ProjView> view;
  int savedCount = 1;
};

std::string locale(const char* key) { return getLS(key, true); }

TEST_F(ElementEditorTest, PointsFieldsThatCannotMakeTheElementAreRefusedAndKept) {
  bqElementDialog(nullptr, false);
  ASSERT_TRUE(elemDiag->shown());
  EXPECT_STREQ(elemDiag->label(), "New element");
  std::string tooMany;
  for (int i = 0; i < 3 * (kModelerMaxPoints + 1); i++) tooMany += "1 ";
  const struct {
    long kind;
    std::string points;
    const char* key;
  } cases[] = {{131, "1 2 3", "lsk_elem_modeler_2_1"},
               {132, "0 0 0 1 0 0", "lsk_elem_modeler_2_1"},
               {130, "", "lsk_elem_modeler_2_1"},
               {131, "0 0 0 1 x 0", "lsk_elem_modeler_2"},
               {130, tooMany, "lsk_elem_modeler_5"},
               {132, "0 0 0 5 0 0 10 0 0", "lsk_zone_7"},
               {132, "1 1 1 1 1 1 1 1 1 1 1 1", "lsk_zone_7"}};
  for (const auto& c : cases) {
    chooseKind(c.kind);
    ecoords->value(c.points.c_str());
    const int before = elementGlyphes->count;
    elem_dis_callback(nullptr, (void*)73);
    EXPECT_EQ(elementGlyphes->count, before) << c.kind;
    // Too many points: the message gives the count and the true limit.
    char told[300];
    snprintf(told, sizeof told, getLS(c.key, true), kModelerMaxPoints + 1, kModelerMaxPoints);
    EXPECT_EQ(lastMessage(), told) << c.kind << " " << c.points.substr(0, 20);
    // Refused as an error, as too few points are.
    EXPECT_EQ(guard.bq.messages.empty() ? "" : guard.bq.messages.back().kind, "error");
    EXPECT_EQ(std::string(ecoords->value()), c.points) << c.kind;
  }
}

// A text pasted into the points field (Ctrl+V, FLTK's own paste) is taken
// whole, however long: a polyline of the pasted points ends on the last one
// pasted. More points than the editor makes are refused at Create with the
// true limit, and a paste longer than the field takes is refused whole.
TEST_F(ElementEditorTest, PastedPointsAreTakenWholeAndRefusedWholePastTheLimits) {
  bqElementDialog(nullptr, false);
  daz_test::showAndWait(elemDiag);
  // n points, x counting up, y a quarter more, z 1.5: the last is
  // (n - 1, n - 0.75, 1.5).
  auto lines = [](int n) {
    std::string text;
    char line[64];
    for (int i = 0; i < n; i++) {
      snprintf(line, sizeof line, "%d %d.25 1.5\n", i, i);
      text += line;
    }
    return text;
  };
  const struct {
    const char* what;
    long kind;
    int points;
    bool made;
  } cases[] = {{"a polyline of 5,000 points, over 32,767 characters", 131, 5000, true},
               {"as many points as the editor makes", 130, kModelerMaxPoints, true},
               {"one point more", 130, kModelerMaxPoints + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chooseKind(c.kind);
    ecoords->value("");
    const std::string text = lines(c.points);
    ASSERT_GT(text.size(), 32767u);
    daz_test::click(ecoords, 20, 20);
    ASSERT_EQ(Fl::focus(), ecoords);
    Fl::copy(text.c_str(), static_cast<int>(text.size()), 1);
    daz_test::key("ctrl+v");
    daz_test::sync();
    ASSERT_EQ(static_cast<size_t>(ecoords->size()), text.size());
    EXPECT_TRUE(text == ecoords->value());
    const int before = elementGlyphes->count;
    guard.bq.messages.clear();
    elem_dis_callback(nullptr, (void*)73);
    if (!c.made) {
      EXPECT_EQ(elementGlyphes->count, before);
      char told[300];
      snprintf(told, sizeof told, getLS("lsk_elem_modeler_5", true), c.points, kModelerMaxPoints);
      EXPECT_EQ(lastMessage(), told);
      // Nothing typed is lost.
      EXPECT_TRUE(text == ecoords->value());
      continue;
    }
    ASSERT_EQ(elementGlyphes->count, before + 1) << lastMessage();
    const Element* e = static_cast<Element*>(elementGlyphes->items[before].data);
    ASSERT_EQ(e->nbPoints, c.points);
    const float* last = e->_points + 3 * (c.points - 1);
    EXPECT_EQ(last[0], float(c.points - 1));
    EXPECT_EQ(last[1], float(c.points - 1) + 0.25f);
    EXPECT_EQ(last[2], 1.5f);
  }

  // The field takes the text of every point the editor makes, many times
  // over; a paste past what it takes is refused whole and the field kept.
  const int most = ecoords->maximum_size();
  EXPECT_GT(static_cast<size_t>(most), 10 * lines(kModelerMaxPoints).size());
  chooseKind(131);
  ecoords->value("1 2 3\n");
  daz_test::click(ecoords, 20, 20);
  ecoords->position(ecoords->size());
  const struct {
    const char* what;
    int length;
    bool taken;
  } pastes[] = {{"one character too many", most - 6 + 1, false}, {"exactly what it takes", most - 6, true}};
  for (const auto& p : pastes) {
    SCOPED_TRACE(p.what);
    const std::string text(p.length, '7');
    Fl::copy(text.c_str(), p.length, 1);
    guard.bq.messages.clear();
    daz_test::key("ctrl+v");
    daz_test::sync();
    if (p.taken) {
      EXPECT_EQ(ecoords->size(), most);
      EXPECT_TRUE(guard.bq.messages.empty());
      continue;
    }
    EXPECT_STREQ(ecoords->value(), "1 2 3\n");
    char told[300];
    snprintf(told, sizeof told, getLS("lsk_elem_modeler_6", true), p.length, most);
    EXPECT_EQ(lastMessage(), told);
    EXPECT_EQ(count("error"), 1);
  }
  ecoords->value("");
}

// A clipboard of another program is pasted whole into the points field,
// however it is sent: 65,536 points with real coordinates, about 2 MB, which
// xclip sends in pieces (FLTK alone pasted nothing of them), make a polyline
// that ends on the last point pasted, by Ctrl+V or Shift+Insert. A clipboard
// text that cannot be taken is said, and the field stays as it was.
TEST_F(ElementEditorTest, AnotherProgramsClipboardIsPastedWholeOrSaidNotTaken) {
  bqElementDialog(nullptr, false);
  daz_test::showAndWait(elemDiag);
  chooseKind(131);
  const int n = 65536;
  std::string text;
  char line[96];
  for (int i = 0; i < n; i++) {
    snprintf(line, sizeof line, "%.3f %.3f %.3f\n", 500000.125 + i, 6000000.25 + i, 12.5);
    text += line;
  }
  ASSERT_GT(text.size(), 1800000u);
  const std::string file = tmp.file("points.txt");
  ASSERT_TRUE(bq_test::writeFile(file, text));
  const char* keys[] = {"ctrl+v", "shift+Insert"};
  for (const char* k : keys) {
    SCOPED_TRACE(k);
    ecoords->value("");
    daz_test::click(ecoords, 20, 20);
    ASSERT_EQ(Fl::focus(), ecoords);
    daz_test::XclipClipboard clipboard(file);
    ASSERT_TRUE(clipboard.start());
    guard.bq.messages.clear();
    daz_test::key(k);
    daz_test::sync();
    EXPECT_EQ(static_cast<size_t>(ecoords->size()), text.size());
    EXPECT_TRUE(text == ecoords->value());
    EXPECT_TRUE(guard.bq.messages.empty()) << lastMessage();
  }
  // Create, clicked: the polyline of every point, ending on the last one.
  const int before = elementGlyphes->count;
  daz_test::click(e_apply, e_apply->w() / 2, e_apply->h() / 2);
  ASSERT_EQ(elementGlyphes->count, before + 1) << lastMessage();
  const Element* e = static_cast<Element*>(elementGlyphes->items[before].data);
  ASSERT_EQ(e->nbPoints, n);
  const float* last = e->_points + 3 * (n - 1);
  EXPECT_EQ(last[0], strtof("565535.125", nullptr));
  EXPECT_EQ(last[1], strtof("6065535.250", nullptr));
  EXPECT_EQ(last[2], 12.5f);

  // An owner whose text comes damaged: said, and the field kept.
  ecoords->value("1 2 3\n");
  daz_test::click(ecoords, 20, 20);
  ecoords->position(ecoords->size());
  daz_test::SelectionOwner owner(text, daz_test::SelectionOwner::kDamagedPiece, 4096);
  ASSERT_TRUE(owner.start());
  guard.bq.messages.clear();
  daz_test::key("ctrl+v");
  daz_test::sync();
  EXPECT_STREQ(ecoords->value(), "1 2 3\n");
  const std::vector<bq_test::RecordedMessage> said = {{"error", locale("lsk_elem_modeler_8")}};
  EXPECT_EQ(guard.bq.messages, said);
  ecoords->value("");
}

// A step the element cannot be sampled at, typed and applied with a click,
// makes nothing and changes nothing: one error names the Step, every field
// keeps what was typed, and an edited element keeps its name, points, step
// and the results of its computations.
TEST_F(ElementEditorTest, ARefusedStepMakesOrChangesNothingAndKeepsWhatWasTyped) {
  showScene();
  Analysis* so = static_cast<Analysis*>(bqGetGlypheByData(kGlypheAnalysis, (void*)(long)kSkyOpening)->data);
  bqElementDialog(nullptr, false);
  daz_test::showAndWait(elemDiag);
  const std::string line = "-40 15 1.5 60 15 1.5", square = "0 0 0 10 0 0 10 10 0 0 10 0";
  const struct {
    const char* what;
    long kind;
    std::string points;
    const char* step;
    const char* key;
    double samples;  // counted by hand, for the message
  } cases[] = {
      {"a polyline of 100 at 1e-9", 131, line, "1e-9", "lsk_elem_step_2", 100.0 / double(1e-9f)},
      {"a polyline at 0", 131, line, "0", "lsk_elem_step_1", 0},
      {"a zone of 10 x 10 at 0.001", 132, square, "0.001", "lsk_elem_step_3", 10001.0 * 10001.0},
      {"a zone at -1", 132, square, "-1", "lsk_elem_step_1", 0},
  };
  // Clicks into a field, selects its text and types over it.
  auto typeInto = [](Fl_Input* field, const std::string& text) {
    daz_test::click(field, 10, 10);
    daz_test::key("ctrl+a");
    daz_test::typeText(text);
  };
  int made = 0;
  for (const auto& c : cases) {
    for (bool edit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (edit ? ", edited" : ", created"));
      const std::string name = "Kept" + std::to_string(++made);
      Element* kept = nullptr;
      Calcul* calcul = nullptr;
      std::vector<float> points;
      if (edit) {
        // An element of the same points at a step of 1, computed.
        for (const char* p = c.points.c_str(); *p;) {
          char* end;
          points.push_back(strtof(p, &end));
          p = end;
        }
        kept = elementCreate(nullptr, (int)c.kind, (int)points.size() / 3, points.data(), 1, 0, 0, 1, false, false);
        ASSERT_NE(kept, nullptr);
        kept->name(name.c_str());
        ASSERT_NE(bqAddGlyphe(kGlypheElement, name.c_str(), kept), nullptr);
        calcul = bqCreateCalcul(so, scene.get(), kept, false);
        ASSERT_NE(calcul, nullptr);
        calcul->state = calculComplete;
        calcul->isRead = 1;
        bqElementDialog(kept, false);
        ASSERT_STREQ(e_apply->label(), "Apply");
      } else {
        bqElementDialog(nullptr, false);
        chooseKind(c.kind);
      }
      const int samples = kept ? kept->countOn() : 0;
      const int before = elementGlyphes->count;
      // A new element's points are typed; an edited one's are shown.
      typeInto(ename, "Typed");
      if (!edit) typeInto(ecoords, c.points);
      const std::string shown = ecoords->value();
      typeInto(estep, c.step);
      guard.bq.messages.clear();
      daz_test::click(e_apply, e_apply->w() / 2, e_apply->h() / 2);

      char told[512];
      snprintf(told, sizeof told, locale(c.key).c_str(), double(strtof(c.step, nullptr)), c.samples, 500000);
      const std::vector<bq_test::RecordedMessage> once = {{"error", told}};
      EXPECT_EQ(guard.bq.messages, once);
      EXPECT_EQ(elementGlyphes->count, before);
      EXPECT_STREQ(ename->value(), "Typed");
      EXPECT_EQ(std::string(ecoords->value()), edit ? shown : c.points);
      EXPECT_STREQ(estep->Fl_Input_::value(), c.step);
      if (edit) {
        EXPECT_EQ(elementGlyphes->items[before - 1].data, kept);
        EXPECT_EQ(elementGlyphes->items[before - 1].title, name);
        EXPECT_EQ(kept->_name, name);
        EXPECT_EQ(kept->step(), 1.0f);
        EXPECT_EQ(std::vector<float>(kept->_points, kept->_points + kept->nbPoints * 3), points);
        EXPECT_EQ(kept->countOn(), samples);
        EXPECT_GT(samples, 0);
        EXPECT_EQ(calcul->element, kept);
        EXPECT_EQ(calcul->state, calculComplete);
        EXPECT_EQ(calcul->isRead, 1);
        EXPECT_EQ(Element::_edited, kept) << "still in the editor";
        EXPECT_STREQ(e_apply->label(), "Apply");
      }
    }
  }
}

// An element of more points than the editor makes (a workspace can hold
// one) is not opened in it, cut: the user is told the editor's own limit,
// and the element and the editor stay as they were.
TEST_F(ElementEditorTest, AnElementLargerThanTheEditorMakesIsLeftAsItIsWithTheTrueLimit) {
  const int n = 70000;
  std::vector<float> pts(3 * n);
  for (int i = 0; i < n; i++) pts[3 * i] = float(i);
  Element* big = elementCreate(nullptr, kElementPoints, n, pts.data(), 1, 0, 0, 1, false, false);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(bqAddGlyphe(kGlypheElement, "big", big), nullptr);
  bqElementDialog(nullptr, false);
  chooseKind(131);
  ecoords->value("0 0 0 4 4 0");
  guard.bq.messages.clear();
  bqElementDialog(big, false);
  char told[400];
  snprintf(told, sizeof told, getLS("lsk_elem_modeler_7", true), "big", n, kModelerMaxPoints);
  const std::vector<bq_test::RecordedMessage> expected = {{"warning", told}};
  EXPECT_EQ(guard.bq.messages, expected);
  EXPECT_STREQ(elemDiag->label(), "New element");
  EXPECT_STREQ(ecoords->value(), "0 0 0 4 4 0");
  EXPECT_EQ(Element::_edited, nullptr);
  ASSERT_EQ(big->nbPoints, n);
  EXPECT_EQ(big->_points[3 * (n - 1)], float(n - 1));
  // Its computations are untouched: it is the one registered.
  EXPECT_EQ(static_cast<Element*>(elementGlyphes->items[0].data), big);
}

// The view lends the editor room for 500 points at first; a longer field or
// a face of more corners makes an element of all its points, not a refusal
// nor a cut one.
TEST_F(ElementEditorTest, ElementsOfMorePointsThanThePreviewFirstHoldAreMadeWhole) {
  showScene();
  const int savedCount = elem_count;
  bqElementDialog(nullptr, false);
  // Whatever an earlier test left typed goes first.
  ecoords->value("");
  const int errors = count("error");
  // A face of n corners on a circle, added to the shown scene and selected.
  auto ring = [](int n) {
    std::vector<float> p;
    for (int i = 0; i < n; i++) {
      const double a = 2 * M_PI * i / n;
      p.insert(p.end(), {float(50 + 40 * std::cos(a)), float(50 + 40 * std::sin(a)), 0.0f});
    }
    return p;
  };
  const struct {
    const char* name;
    long kind;
    int points;
    bool fromFace;  // "use selection" on a face, else typed
  } cases[] = {{"typed polyline of 600 points", 131, 600, false},
               {"typed points of 501", 130, 501, false},
               {"zone of a selected face of 600 corners", 132, 600, true},
               {"polyline of a selected face of 1200 corners", 131, 1200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chooseKind(c.kind);
    const std::vector<float> pts = ring(c.points);
    if (c.fromFace) {
      for (int i = 0; i < scene->nbContours; i++) scene->contours[i].selected = 0;
      const int f = scene->addContour(pts.data(), c.points, false);
      ASSERT_GE(f, 0);
      // The face is the first selected one.
      scene->contours[f].selected = 1;
      elem_dis_callback(e_sel, (void*)51);
      scene->contours[f].selected = 0;
    } else {
      std::string text;
      char line[80];
      for (int i = 0; i < c.points; i++) {
        snprintf(line, sizeof line, "%.3f %.3f %.3f\n", pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
        text += line;
      }
      ecoords->value(text.c_str());
      elem_dis_callback(e_preview, (void*)64);
    }
    EXPECT_EQ(count("error"), errors) << lastMessage();
    // The preview shows every point.
    EXPECT_EQ(projViewPointCount(), c.points);
    const int before = elementGlyphes->count;
    elem_dis_callback(nullptr, (void*)73);
    ASSERT_EQ(elementGlyphes->count, before + 1) << lastMessage();
    const Element* e = static_cast<Element*>(elementGlyphes->items[before].data);
    ASSERT_EQ(e->nbPoints, c.points);
    // Every point as given, to the field's three decimals.
    double worst = 0;
    for (int i = 0; i < 3 * c.points; i++) worst = std::max(worst, std::fabs(double(e->_points[i]) - pts[i]));
    EXPECT_LT(worst, 1e-3);
  }
  EXPECT_EQ(count("error"), errors) << lastMessage();
  // The default names count from where they were, on the editor's first kind.
  elem_count = savedCount;
  chooseKind(130);
}

TEST_F(ElementEditorTest, ElementsAreMadeWithoutASceneAndVolumesAreNot) {
  bqElementDialog(nullptr, false);
  chooseKind(131);
  EXPECT_STREQ(ename->value(), "Polyline1");
  ecoords->value("0 0 0\n10 0 0");
  elem_dis_callback(nullptr, (void*)73);
  ASSERT_EQ(elementGlyphes->count, 1) << lastMessage();
  Element* e = static_cast<Element*>(elementGlyphes->items[0].data);
  EXPECT_EQ(e->type, 131);
  EXPECT_EQ(e->nbPoints, 2);
  EXPECT_STREQ(elementGlyphes->items[0].title, "Polyline1");
  EXPECT_EQ(elem_count, 2);
  EXPECT_STREQ(ecoords->value(), "");
  // The same element again is refused by the modeler: the fields stay.
  ecoords->value("0 0 0\n10 0 0");
  ename->value("again");
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_EQ(elementGlyphes->count, 1);
  EXPECT_EQ(count("warning"), 1);
  EXPECT_STREQ(ecoords->value(), "0 0 0\n10 0 0");
  EXPECT_STREQ(ename->value(), "again");
  // A tree needs a scene.
  chooseKind(161);
  ecoords->value("1 1 0");
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_EQ(lastMessage(), locale("lsk_elem_modeler_1"));
}

// Every line of the points field holds whole points, three numbers each: a
// line that does not is refused at Create, naming the line and its count of
// numbers; the field keeps what was typed and nothing is made, nor is an
// edited element changed. (Numbers left over were taken into the next
// point, or the last of them dropped, without a word.)
TEST_F(ElementEditorTest, EveryLineOfThePointsFieldHoldsWholePoints) {
  bqElementDialog(nullptr, false);
  const struct {
    const char* what;
    long kind;
    const char* text;
    std::vector<float> made;  // the points made, or none: refused
    int line, numbers;        // the line refused and its count of numbers
  } cases[] = {
      {"one point", 130, "1 2 3", {1, 2, 3}, 0, 0},
      {"three points on one line", 131, "0 0 0 10 0 0 10 5 0", {0, 0, 0, 10, 0, 0, 10, 5, 0}, 0, 0},
      {"a blank line between points", 131, "0 0 1\n\n  \n10 0 1\n", {0, 0, 1, 10, 0, 1}, 0, 0},
      {"line ends of another system", 131, "0 0 2\r\n10 0 2\r\n", {0, 0, 2, 10, 0, 2}, 0, 0},
      {"three lines of two numbers", 131, "10 10\n20 20\n30 30", {}, 1, 2},
      {"seven numbers on one line", 131, "0 0 0 10 0 0 10", {}, 1, 7},
      {"a point over two lines", 131, "0 0 3\n10 0\n3", {}, 2, 2},
      {"a last line of two numbers", 131, "0 0 4\n10 0 4\n10 5", {}, 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chooseKind(c.kind);
    ecoords->value(c.text);
    const int before = elementGlyphes->count;
    guard.bq.messages.clear();
    elem_dis_callback(nullptr, (void*)73);
    if (c.made.empty()) {
      EXPECT_EQ(elementGlyphes->count, before);
      EXPECT_EQ(guard.bq.messages, (std::vector<bq_test::RecordedMessage>{
                                       {"error", bq_test::told("lsk_elem_modeler_9", c.line, c.numbers)}}));
      EXPECT_STREQ(ecoords->value(), c.text);
      continue;
    }
    ASSERT_EQ(elementGlyphes->count, before + 1) << lastMessage();
    const Element* e = static_cast<Element*>(elementGlyphes->items[before].data);
    EXPECT_EQ(std::vector<float>(e->_points, e->_points + 3 * e->nbPoints), c.made);
    EXPECT_TRUE(guard.bq.messages.empty()) << lastMessage();
  }

  // An edited polyline given a line of two numbers stays as it was, its
  // computation complete.
  Element* e = static_cast<Element*>(elementGlyphes->items[1].data);
  Analysis* so = static_cast<Analysis*>(bqGetGlypheByData(kGlypheAnalysis, (void*)(long)kSkyOpening)->data);
  Groupe site(4);
  Calcul* calcul = bqCreateCalcul(so, &site, e, false);
  calcul->state = calculComplete;
  bqElementDialog(e, false);
  ecoords->value("0 0 0\n10 0 0\n10 5\n");
  guard.bq.messages.clear();
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_EQ(lastMessage(), bq_test::told("lsk_elem_modeler_9", 3, 2));
  EXPECT_EQ(std::vector<float>(e->_points, e->_points + 3 * e->nbPoints),
            (std::vector<float>{0, 0, 0, 10, 0, 0, 10, 5, 0}));
  EXPECT_EQ(calcul->state, calculComplete);
  EXPECT_EQ(Element::_edited, e) << "still in the editor";
  bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, calcul));
}

// Apply, clicked with nothing changed, ends nothing: each computation of the
// edited element keeps its state, its results file and the values it read,
// and the element its points, step, orientation, use of the highest point
// and its points' own orientations (as a workspace gives them). A change
// of what the results describe, the highest point used, ends them. (Every
// Apply sent them back to no results, and a run then took the same file for
// complete without computing.)
TEST_F(ElementEditorTest, ApplyingAnElementUnchangedKeepsItsComputations) {
  Analysis* so = static_cast<Analysis*>(bqGetGlypheByData(kGlypheAnalysis, (void*)(long)kSkyOpening)->data);
  Groupe site(4);
  const struct {
    const char* what;
    int kind;
    std::vector<float> points;
    float step;
    float orientation[3];
    bool topz;
    std::vector<float> vectors;  // the points' own orientations, or none
  } cases[] = {
      {"points facing their own ways", kElementPoints, {1.23456f, 2, 3, 4, 5.6789f, 6}, 1, {0, 0, 1}, false,
       {0.6f, 0.8f, 0, 0, -1, 0}},
      {"a polyline", kElementPolyline, {0, 0, 1, 10.0004f, 0, 1, 10, 7.5f, 1}, 0.75f, {0, 0.6f, 0.8f}, false, {}},
      {"an oblique zone on the highest points", kElementZone, {0, 0, 0, 10, 0, 5, 10, 10, 5, 0, 10, 0}, 2.5f,
       {-0.4472136f, 0, 0.8944272f}, true, {}},
  };
  bqElementDialog(nullptr, false);
  daz_test::showAndWait(elemDiag);
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Element* e = elementCreate(nullptr, c.kind, (int)c.points.size() / 3, c.points.data(), c.step,
                               c.orientation[0], c.orientation[1], c.orientation[2], c.topz, false);
    ASSERT_NE(e, nullptr);
    if (!c.vectors.empty()) e->setOrientVect(c.vectors.data(), e->nbPoints);
    const std::string name = "E" + std::to_string(++made);
    ASSERT_NE(bqAddGlyphe(kGlypheElement, name.c_str(), e), nullptr);
    Calcul* calcul = bqCreateCalcul(so, &site, e, false);
    calcul->state = calculComplete;
    calcul->resPath = strdup(tmp.file(name + ".trf").c_str());
    calcul->isRead = 1;
    const float* vectors = e->getOrientVect();
    const std::vector<float> points(e->_points, e->_points + 3 * e->nbPoints),
        orientation(e->orientation, e->orientation + 3),
        ownOrientations = vectors ? std::vector<float>(vectors, vectors + 3 * e->nbPoints) : std::vector<float>();
    ASSERT_EQ(ownOrientations, c.vectors);

    for (bool change : {false, true}) {
      SCOPED_TRACE(change ? "the highest point changed" : "nothing changed");
      bqElementDialog(e, false);
      ASSERT_STREQ(e_apply->label(), "Apply");
      if (change) daz_test::click(e_topz, 8, e_topz->h() / 2);
      guard.bq.messages.clear();
      daz_test::click(e_apply, e_apply->w() / 2, e_apply->h() / 2);
      daz_test::sync();
      EXPECT_TRUE(guard.bq.messages.empty()) << lastMessage();
      EXPECT_STREQ(e_apply->label(), "Create") << "applied";
      ASSERT_EQ(bqGetGlypheByData(kGlypheElement, e)->title, name);
      EXPECT_STREQ(e->_name, name.c_str());
      EXPECT_EQ(std::vector<float>(e->_points, e->_points + 3 * e->nbPoints), points);
      EXPECT_EQ(e->step(), c.step);
      EXPECT_EQ(std::vector<float>(e->orientation, e->orientation + 3), orientation);
      EXPECT_EQ(e->topz(), c.topz != change);
      const float* now = e->getOrientVect();
      EXPECT_EQ(now ? std::vector<float>(now, now + 3 * e->nbPoints) : std::vector<float>(), ownOrientations);
      EXPECT_EQ(calcul->element, e);
      if (!change) {
        EXPECT_EQ(calcul->state, calculComplete);
        EXPECT_EQ(calcul->resPath, tmp.file(name + ".trf"));
        EXPECT_EQ(calcul->isRead, 1);
      } else {
        EXPECT_EQ(calcul->state, calculNoResults);
        EXPECT_EQ(calcul->isRead, 0);
      }
    }
    bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, calcul));
  }
}

// A name the workspace could not give back whole is refused when it is
// typed, with a message, and kept in the field to be corrected; names of
// tabs, quotes and bytes above 127 up to the workspace's 199 bytes are taken.
TEST_F(ElementEditorTest, NamesAWorkspaceCannotKeepAreRefusedWhenTyped) {
  bqElementDialog(nullptr, false);
  const struct {
    std::string name;
    bool made;
  } cases[] = {
      {"\x01", false},
      {"a\x1f" "b", false},
      {std::string(200, 'n'), false},
      {std::string(100, '\xE9') + std::string(100, '\xE9'), false},
      {std::string(199, 'n'), true},
      {"tab\there & \"there\" <\xC3\xA9>", true},
  };
  float y = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 12));
    chooseKind(130);
    const std::string points = "0 " + std::to_string(y++) + " 0";
    ecoords->value(points.c_str());
    ename->value(c.name.c_str());
    const int before = elementGlyphes->count;
    elem_dis_callback(nullptr, (void*)73);
    if (c.made) {
      ASSERT_EQ(elementGlyphes->count, before + 1) << lastMessage();
      EXPECT_EQ(std::string(elementGlyphes->items[before].title), c.name);
    } else {
      EXPECT_EQ(elementGlyphes->count, before);
      char expected[512];
      snprintf(expected, sizeof expected, getLS("lsk_name_refused_1", true), 199);
      EXPECT_EQ(lastMessage(), expected);
      EXPECT_EQ(std::string(ename->value()), c.name);
    }
  }
}

TEST_F(ElementEditorTest, PickedPointsGiveTheFaceNormalTurnedToTheObserver) {
  bqElementDialog(nullptr, false);
  chooseKind(132);
  const struct {
    float eyeZ;
    float nz;
    const char* label;
  } cases[] = {{100, 1, "Azimut / Height [deg]: 0.0 / 90.0"}, {-100, -1, "Azimut / Height [deg]: 0.0 / -90.0"}};
  for (const auto& c : cases) {
    Observateur[0] = 5;
    Observateur[1] = 5;
    Observateur[2] = c.eyeZ;
    // Clockwise seen from above: the plane's own normal points down.
    float picked[] = {0, 0, 0, 0, 10, 0, 10, 10, 0};
    set_elem_coords(picked, 3, nullptr);
    EXPECT_NEAR(eo_z->value(), c.nz, 1e-5);
    EXPECT_NEAR(eo_x->value(), 0, 1e-5);
    EXPECT_STREQ(eo_angles->label(), c.label);
    EXPECT_STREQ(ecoords->value(), "0.000 0.000 0.000\n0.000 10.000 0.000\n10.000 10.000 0.000\n");
  }
  EXPECT_EQ(bq_modeler_data.count, 3);
  // A vertical face facing east: azimuth 0, height 0; facing north: 90.
  Observateur[0] = 100;
  Observateur[1] = 5;
  Observateur[2] = 5;
  float wall[] = {0, 0, 0, 0, 10, 0, 0, 10, 10};
  set_elem_coords(wall, 3, nullptr);
  EXPECT_STREQ(eo_angles->label(), "Azimut / Height [deg]: 0.0 / 0.0");
  // Points elements keep the label as it was.
  chooseKind(130);
  set_orientation(0, 1, 0, true);
  EXPECT_STREQ(eo_angles->label(), "Azimut / Height [deg]: 0.0 / 0.0");
  chooseKind(132);
  set_orientation(0, 1, 0, true);
  EXPECT_STREQ(eo_angles->label(), "Azimut / Height [deg]: 90.0 / 0.0");
  // The computed orientation is the plane's own, not turned.
  ecoords->value("0 0 0 0 10 0 10 10 0");
  elem_dis_callback(nullptr, (void*)1100);
  EXPECT_NEAR(eo_z->value(), -1, 1e-5);
  elem_dis_callback(nullptr, (void*)1200);
  EXPECT_NEAR(eo_z->value(), 1, 1e-5);
  ecoords->value("0 0 0 1 1 1");
  elem_dis_callback(nullptr, (void*)1100);
  EXPECT_EQ(lastMessage(), locale("lsk_elem_dis_cb_1"));
}

TEST_F(ElementEditorTest, VolumesAndTreesAddFacesToTheShownScene) {
  showScene();
  bqElementDialog(nullptr, false);
  chooseKind(162);
  EXPECT_EQ(estep->value(), 10);
  EXPECT_STREQ(eo_x->label(), "Extrusion :");
  // A square extruded upwards: bottom, top and four walls.
  ecoords->value("0 0 0 4 0 0 4 4 0 0 4 0");
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_EQ(scene->nbContours, 1 + 6) << lastMessage();
  EXPECT_TRUE(scene->modified);
  // One cone tree per point (trunk and crown: 13 faces each).
  chooseKind(161);
  EXPECT_EQ(a_h1->value(), 2.0f);
  EXPECT_EQ(a_d1->value(), 0.5f);
  EXPECT_EQ(a_h2->value(), 6.0f);
  EXPECT_EQ(a_d2->value(), 5.0f);
  setMenuValueByData(arbre_menu, 163);
  elem_dis_callback(arbre_menu, (void*)600);
  EXPECT_EQ(bq_elem_kind(), 163);
  ecoords->value("20 20 0 30 30 0");
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_EQ(scene->nbContours, 7 + 2 * 13) << lastMessage();
  // Too few points for a volume.
  chooseKind(162);
  ecoords->value("0 0 0");
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_EQ(lastMessage(), locale("lsk_elem_modeler_4"));
}

TEST_F(ElementEditorTest, TreeSizesComeOnceAndStayAcrossForms) {
  bqElementDialog(nullptr, false);
  chooseKind(161);
  a_h1->value(3.5f);
  elem_dis_callback(a_h1, (void*)1400);
  EXPECT_EQ(bq_modeler_data.value, 3.5f);
  setMenuValueByData(arbre_menu, 165);
  elem_dis_callback(arbre_menu, (void*)600);
  chooseKind(161);
  EXPECT_EQ(a_h1->value(), 3.5f);
  // Another kind and back: the defaults again.
  chooseKind(132);
  chooseKind(161);
  EXPECT_EQ(a_h1->value(), 2.0f);
}

using bq_test::told;

// A size or an opacity no tree or building has, typed into its field, is
// refused at Create with a message naming the field and what it takes
// (sizes in the scene's units: a tree at most 150 m, a building 1000 m, no
// side below 0.05): the typed size and the points stay, the scene gets no
// face and is not marked changed. Each made a wrong shape, or none, before,
// and emptied the points field: the fields clamped a negative size to 0
// (no trunk, no crown) and an opacity of 500 to 100.
TEST_F(ElementEditorTest, SizesNoShapeCanTakeAreRefusedAndTheScenesLeftAlone) {
  showScene();
  bqElementDialog(nullptr, false);
  daz_test::showAndWait(elemDiag);
  const char* tree = "20 20 0 30 30 0";
  const char* square = "0 0 0 4 0 0 4 4 0 0 4 0";
  struct Case {
    const char* what;
    long kind;
    float unitsPerMeter;
    dazFloatField** field;  // built with the editor
    const char* typed;
    std::string said;
  } cases[] = {
      {"trunk height -2", 163, 1, &a_h1, "-2", told("lsk_modeler_8", "H1", 0.05, 150.0, 1.0, "-2")},
      {"crown diameter -5", 164, 1, &a_d2, "-5", told("lsk_modeler_9", "D2", 0.05, 150.0, 1.0, "-5")},
      {"crown height 1e9", 165, 1, &a_h2, "1e9", told("lsk_modeler_8", "H2", 0.05, 150.0, 1.0, "1e9")},
      {"crown height 200 m in centimetres", 163, 100, &a_h2, "20000",
       told("lsk_modeler_8", "H2", 0.05, 15000.0, 100.0, "20000")},
      {"trunk width 0", 163, 1, &a_d1, "0", told("lsk_modeler_9", "D1", 0.05, 150.0, 1.0, "0")},
      {"trunk height 0.001", 163, 1, &a_h1, "0.001", told("lsk_modeler_8", "H1", 0.05, 150.0, 1.0, "0.001")},
      {"neither trunk nor crown", 163, 1, &a_h2, "0", told("lsk_modeler_10", "H1", "H2")},
      {"height -5", 162, 1, &estep, "-5", told("lsk_modeler_8", "Height", 0.05, 1000.0, 1.0, "-5")},
      {"height 1e9", 162, 1, &estep, "1e9", told("lsk_modeler_8", "Height", 0.05, 1000.0, 1.0, "1e9")},
      {"no direction", 162, 1, &eo_z, "0", told("lsk_modeler_11", "Extrusion")},
      {"opacity 500", 163, 1, &a_mask->field, "500",
       told("lsk_field_range_1", "Default Opacity [%]", 0.0, 100.0, "500")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chooseKind(c.kind == 162 ? 162 : 161);
    if (c.kind != 162) {
      setMenuValueByData(arbre_menu, c.kind);
      elem_dis_callback(arbre_menu, (void*)600);
    }
    // The defaults of the shapes, and one of them (the trunk height) at 0
    // for the tree that is to have no crown either.
    a_mask->value(100);
    a_h1->value(std::string(c.what) == "neither trunk nor crown" ? 0.0f : 2.0f);
    a_d1->value(0.5f);
    a_h2->value(6.0f);
    a_d2->value(5.0f);
    estep->value(10);
    eo_x->value(0);
    eo_y->value(0);
    eo_z->value(1);
    scene->unitsPerMeter = c.unitsPerMeter;
    scene->modified = 0;
    const char* points = c.kind == 162 ? square : tree;
    ecoords->value(points);
    const int faces = scene->nbContours;
    guard.bq.messages.clear();
    Fl_Input_* field = *c.field;
    daz_test::click(field, field->w() - 6, field->h() / 2);
    daz_test::key("ctrl+a");
    daz_test::typeText(c.typed);
    daz_test::click(e_apply, e_apply->w() / 2, e_apply->h() / 2);
    daz_test::sync();
    EXPECT_EQ(lastMessage(), c.said);
    EXPECT_EQ(guard.bq.messages.size(), 1u);
    EXPECT_STREQ(field->value(), c.typed) << "the typed size stays";
    EXPECT_STREQ(ecoords->value(), points) << "the points stay";
    EXPECT_EQ(scene->nbContours, faces) << "faces were made";
    EXPECT_EQ(scene->modified, 0);
  }
  // Sizes within their ranges make the shape, here one tree (trunk and cone
  // crown: 13 faces) in the centimetre scene.
  chooseKind(161);
  setMenuValueByData(arbre_menu, 163);
  elem_dis_callback(arbre_menu, (void*)600);
  scene->unitsPerMeter = 100;
  a_mask->value(50);
  a_h1->value(300);
  a_d1->value(40);
  a_h2->value(900);
  a_d2->value(600);
  ecoords->value("20 20 0");
  const int faces = scene->nbContours;
  guard.bq.messages.clear();
  daz_test::click(e_apply, e_apply->w() / 2, e_apply->h() / 2);
  daz_test::sync();
  EXPECT_TRUE(guard.bq.messages.empty()) << lastMessage();
  EXPECT_EQ(scene->nbContours, faces + 13);
  EXPECT_NEAR(scene->box[5], 1200, 1e-3) << "the crown's top, 3 m + 9 m up";
  EXPECT_FLOAT_EQ(scene->contours[scene->nbContours - 1].props.opacity, 0.5f);
}

TEST_F(ElementEditorTest, ClosingBeforeCreatingAsksAndKeepsThePoints) {
  bqElementDialog(nullptr, false);
  chooseKind(131);
  ecoords->value("");
  daz_test::showAndWait(elemDiag);
  // Nothing typed: Escape closes without a question.
  daz_test::mouseTo(elemDiag, 150, 370);
  daz_test::key("Escape");
  EXPECT_TRUE(daz_test::waitUntil([] { return !elemDiag->shown(); }));
  EXPECT_EQ(count("ask"), 0);
  bqElementDialog(nullptr, false);
  daz_test::showAndWait(elemDiag);
  float picked[] = {0, 0, 0, 5, 5, 0};
  set_elem_coords(picked, 2, nullptr);
  const struct {
    bool answer, shown;
  } steps[] = {{false, true}, {true, false}};
  int asks = 0;
  for (const auto& s : steps) {
    bq().answers.push_back(s.answer);
    daz_test::mouseTo(elemDiag, 150, 370);
    daz_test::key("Escape");
    EXPECT_EQ(count("ask"), ++asks);
    EXPECT_EQ((bool)elemDiag->shown(), s.shown);
  }
  EXPECT_EQ(lastMessage(), locale("lsk_elem_discard_1"));
  // Opened again: the points are there and make the polyline.
  bqElementDialog(nullptr, false);
  EXPECT_STREQ(ecoords->value(), "0.000 0.000 0.000\n5.000 5.000 0.000\n");
  EXPECT_EQ(bq_elem_kind(), 131);
  elem_dis_callback(nullptr, (void*)73);
  ASSERT_EQ(elementGlyphes->count, 1) << lastMessage();
  // Editing it shows its points, the edit state and its name.
  Element* e = static_cast<Element*>(elementGlyphes->items[0].data);
  bqElementDialog(e, false);
  EXPECT_STREQ(elemDiag->label(), "Edit element");
  EXPECT_STREQ(e_apply->label(), "Apply");
  EXPECT_EQ(Element::_edited, e);
  EXPECT_STREQ(ecoords->value(), "0.000 0.000 0.000\n5.000 5.000 0.000\n");
  ename->value("renamed");
  elem_dis_callback(nullptr, (void*)73);
  EXPECT_STREQ(elementGlyphes->items[0].title, "renamed");
  EXPECT_EQ(Element::_edited, nullptr);
}

}  // namespace

namespace {

TEST_F(ElementEditorTest, AnEditedElementTakesANewKindAfterTheQuestion) {
  bqElementDialog(nullptr, false);
  chooseKind(131);
  ename->value("path");
  ecoords->value("0 0 0 10 0 0 10 10 0");
  elem_dis_callback(nullptr, (void*)73);
  ASSERT_EQ(elementGlyphes->count, 1) << lastMessage();
  Element* e = static_cast<Element*>(elementGlyphes->items[0].data);
  bqElementDialog(e, false);
  EXPECT_EQ(bq_elem_kind(), 131);
  EXPECT_STREQ(ename->value(), "path");
  chooseKind(132);
  // "no" keeps the polyline; "yes" puts a zone in its place, same name.
  const struct {
    bool answer;
    int kind;
  } steps[] = {{false, 131}, {true, 132}};
  for (const auto& s : steps) {
    bq().answers.push_back(s.answer);
    elem_dis_callback(nullptr, (void*)73);
    ASSERT_EQ(elementGlyphes->count, 1);
    Element* now = static_cast<Element*>(elementGlyphes->items[0].data);
    EXPECT_EQ(now->type, s.kind) << s.answer;
    EXPECT_STREQ(elementGlyphes->items[0].title, "path");
    if (!s.answer) {
      // Refused: the editor keeps the new kind and the points to try again.
      EXPECT_EQ(bq_elem_kind(), 132);
      EXPECT_STRNE(ecoords->value(), "");
    }
  }
  EXPECT_EQ(count("ask"), 2);
}

}  // namespace
