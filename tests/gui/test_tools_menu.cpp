// The tools menu and the transformation dialog inside the test process: which
// scenes and elements a transformation moves, what it asks and refuses, and
// the script saved with its execute mark.
#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/workspace.h"
#include "core/bq.h"
#include "core/locale.h"
#include "gui/analyses_dialog.h"
#include "gui/dialog_base.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/tools_menu.h"
#include "io/file_load.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/gui/shell_fixture.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/nested_loop.h"
#include "toolkit/daz_widgets.h"

namespace {

using bq_test::ShellTest;

// Two registered boxes, the first shown in the view, and a point element.
struct Work {
  Groupe* shown = nullptr;
  Groupe* other = nullptr;
  Element* element = nullptr;
};

// Opens a scene as the program does; the registered scene (the newest entry).
Groupe* load(const std::string& path) {
  const int before = modeleGlyphes ? modeleGlyphes->count : 0;
  bqLoadFileAction(path.c_str());
  if (!modeleGlyphes || modeleGlyphes->count != before + 1) return nullptr;
  return static_cast<Groupe*>(modeleGlyphes->items[before].data);
}

Work makeWork() {
  Work w;
  // The scene opened last is the one shown.
  w.other = load(bq_test::writeScene("second.urb", bq_test::kBoxScene));
  w.shown = load(bq_test::writeScene("first.urb", bq_test::kBoxScene));
  const float p[] = {10, 20, 0};
  w.element = elementCreate(nullptr, kElementPoints, 1, p, 1, 0, 0, 1, false, false);
  bqAddGlyphe(kGlypheElement, "P", w.element);
  EXPECT_EQ(mainProjView->grp, w.shown);
  return w;
}

// The largest x of the scene's faces.
float maxX(Groupe* g) {
  float m = -1e30f;
  for (int i = 0; i < g->nbContours; i++) m = std::max(m, g->contours[i].box[3]);
  return m;
}

bool answer;
void answerQuestion() { bq_test::clickMessageButton(answer ? "YES" : "NO"); }

// A translation of 100 along x, applied through the dialog with its boxes.
TEST_F(ShellTest, TransformationsMoveWhatTheirBoxesSayAndAskBeforeLeavingElementsBehind) {
  struct Case {
    const char* name;
    bool elements, all;
    int question;  // -1: none asked; else the answer (1 yes, 0 no)
    bool shownMoves, otherMoves, elementMoves;
  } cases[] = {
      {"shown only, elements left behind when told yes", false, false, 1, true, false, false},
      {"told no: nothing moves", false, false, 0, false, false, false},
      {"every scene and the elements", true, true, -1, true, true, true},
  };
  for (const Case& c : cases) {
    bq_test::resetShell();
    Work w = makeWork();
    ASSERT_NE(w.shown, nullptr);
    ASSERT_NE(w.other, nullptr);
    const float shown0 = maxX(w.shown), other0 = maxX(w.other), element0 = w.element->_points[0];
    WS_changed_p = 0;
    bqTransformDialog();
    EXPECT_EQ(rot_z->value(), 0.0f) << "fields at rest at every opening";
    EXPECT_EQ(scal_f->value(), 1.0f);
    trans_x->value(-100);  // the scene moves by minus the new origin
    to_elems->value(c.elements);
    to_all->value(c.all);
    if (c.question >= 0) {
      answer = c.question == 1;
      bq_test::later(0.3, answerQuestion);
    }
    transf_dis_callback(nullptr, reinterpret_cast<void*>(62));
    EXPECT_FLOAT_EQ(maxX(w.shown), shown0 + (c.shownMoves ? 100 : 0)) << c.name;
    EXPECT_FLOAT_EQ(maxX(w.other), other0 + (c.otherMoves ? 100 : 0)) << c.name;
    EXPECT_FLOAT_EQ(w.element->_points[0], element0 + (c.elementMoves ? 100 : 0)) << c.name;
    EXPECT_EQ(WS_changed_p, c.shownMoves ? 1 : 0) << c.name;
    EXPECT_EQ(w.shown->modified, c.shownMoves ? 1 : 0) << c.name;
    if (transDiag->shown()) transDiag->hide();
  }
}

TEST_F(ShellTest, NoTransformationWhileAComputationRuns) {
  Work w = makeWork();
  const float shown0 = maxX(w.shown);
  bqTransformDialog();
  trans_x->value(-100);
  to_elems->value(1);
  computation_on = 1;
  bq_test::later(0.3, [] { bq_test::clickMessageButton("OK"); });
  transf_dis_callback(nullptr, reinterpret_cast<void*>(62));
  computation_on = 0;
  EXPECT_FLOAT_EQ(maxX(w.shown), shown0);
  transDiag->hide();
}

// Every point of the scene's faces, in order.
std::vector<float> pointsOf(Groupe* g) {
  std::vector<float> out;
  for (int i = 0; i < g->nbContours; i++)
    out.insert(out.end(), g->contours[i].points, g->contours[i].points + 3 * g->contours[i].count);
  return out;
}

// Types into a field of the dialog as a person does: a click in it, its
// text selected whole and replaced.
void typeInto(Fl_Input_* field, const std::string& text) {
  daz_test::click(field, field->w() - 6, field->h() / 2);
  daz_test::key("ctrl+a");
  daz_test::typeText(text);
}

Fl_Widget* applyButton() {
  for (int i = 0; i < transDiag->children(); i++) {
    Fl_Widget* w = transDiag->child(i);
    if (w->callback() == transf_dis_callback && reinterpret_cast<intptr_t>(w->user_data()) == 62) return w;
  }
  return nullptr;
}

using bq_test::told;

// A value the scenes cannot take, typed into the dialog and applied, is
// refused with a message naming its field and what it takes: the typed text
// stays in the field and no scene moves. A scale of zero flattened every
// face onto the origin; the fields clamped what they read, so that a typed
// 0 or a negative scale became the least positive scale, a rotation of 500
// became 180, and an infinite offset was taken.
TEST_F(ShellTest, ValuesTheScenesCannotTakeAreRefusedAndKeptInTheirFields) {
  Groupe* shown = load(bq_test::writeScene("box.urb", bq_test::kBoxScene));
  ASSERT_NE(shown, nullptr);
  WS_changed_p = 0;
  const std::vector<float> before = pointsOf(shown);
  struct Case {
    const char* what;
    dazFloatField** field;  // built with the dialog
    const char* typed;
    std::string said;
  } cases[] = {
      {"scale 0", &scal_f, "0",
       told("lsk_tools_transf_2", "Scale factor", 1e-5, 1e4, -1e4, -1e-5, "0")},
      {"scale below the least", &scal_f, "0.000001",
       told("lsk_tools_transf_2", "Scale factor", 1e-5, 1e4, -1e4, -1e-5, "0.000001")},
      {"infinite scale", &scal_f, "1e39",
       told("lsk_tools_transf_2", "Scale factor", 1e-5, 1e4, -1e4, -1e-5, "1e39")},
      {"scale beyond the largest reflection", &scal_f, "-20000",
       told("lsk_tools_transf_2", "Scale factor", 1e-5, 1e4, -1e4, -1e-5, "-20000")},
      {"rotation 500", &rot_z, "500",
       told("lsk_field_range_1", "Rotation around Z [-180,180 deg]", -180.0, 180.0, "500")},
      {"infinite Dx", &trans_x, "1e39", told("lsk_field_range_1", "Dx", -1e8, 1e8, "1e39")},
      {"Dz beyond the boxes", &trans_z, "-2e8", told("lsk_field_range_1", "Dz", -1e8, 1e8, "-2e8")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bqTransformDialog();
    daz_test::showAndWait(transDiag);
    dazFloatField* field = *c.field;
    typeInto(field, c.typed);
    bq_test::MessageWindowsAnswered messages;
    daz_test::click(applyButton(), 40, 12);
    EXPECT_TRUE(daz_test::waitUntil([&] { return !messages.texts.empty(); }, 5)) << "no message";
    daz_test::pump(0.2);
    EXPECT_EQ(messages.texts.size(), 1u);
    // The window's page holds the text as said.
    EXPECT_EQ(messages.holding(c.said), 1) << testing::PrintToString(messages.texts);
    EXPECT_STREQ(static_cast<Fl_Input_*>(field)->value(), c.typed) << "the typed text stays";
    EXPECT_TRUE(transDiag->shown()) << "the dialog stays for the value to be corrected";
    EXPECT_EQ(pointsOf(shown), before) << "the scene moved";
    EXPECT_EQ(shown->modified, 0);
    EXPECT_EQ(WS_changed_p, 0);
    if (transDiag->shown()) transDiag->hide();
  }

  // A negative scale is taken: it reflects the scene through the origin,
  // the 300 x 200 x 50 box from (0, 0, 0) going to (-600, -400, -100).
  bqTransformDialog();
  daz_test::showAndWait(transDiag);
  typeInto(scal_f, "-2");
  bq_test::MessageWindowsAnswered messages;
  daz_test::click(applyButton(), 40, 12);
  ASSERT_TRUE(daz_test::waitUntil([] { return !transDiag->shown(); }, 5));
  EXPECT_TRUE(messages.texts.empty());
  const float expected[6] = {-600, -400, -100, 0, 0, 0};
  for (int k = 0; k < 6; k++) EXPECT_NEAR(shown->box[k], expected[k], 1e-3) << k;
  EXPECT_EQ(shown->modified, 1);
}

// Elements moved with the scene keep their step: a scale that would give a
// zone more grid nodes than the results buffer holds (a 10 m square at a
// 1 m step scaled 1000 times holds 10,001 x 10,001) is refused with the
// elements named, and nothing moves; they were moved and left without a
// sample point. A scale they can take moves them.
TEST_F(ShellTest, AScaleThatElementsCannotBeSampledAtIsRefusedNamingThem) {
  Groupe* shown = load(bq_test::writeScene("box.urb", bq_test::kBoxScene));
  ASSERT_NE(shown, nullptr);
  const float square[] = {0, 0, 1, 10, 0, 1, 10, 10, 1, 0, 10, 1};
  Element* zone = elementCreate(nullptr, kElementZone, 4, square, 1, 0, 0, 1, false, false);
  ASSERT_NE(zone, nullptr);
  ASSERT_NE(bqAddGlyphe(kGlypheElement, "Z<1>", zone), nullptr);
  ASSERT_EQ(zone->countOn(), 121);
  const std::vector<float> scene0 = pointsOf(shown);
  const std::vector<float> zone0(zone->_points, zone->_points + 12);
  WS_changed_p = 0;
  const struct {
    const char* scale;
    bool refused;
    int samples;  // the zone's after
  } cases[] = {
      {"1000", true, 121},
      {"-1000", true, 121},
      {"10", false, 101 * 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    bqTransformDialog();
    daz_test::showAndWait(transDiag);
    to_elems->value(1);
    typeInto(scal_f, c.scale);
    bq_test::MessageWindowsAnswered messages;
    daz_test::click(applyButton(), 40, 12);
    if (c.refused) {
      EXPECT_TRUE(daz_test::waitUntil([&] { return !messages.texts.empty(); }, 5)) << "no message";
      daz_test::pump(0.2);
      EXPECT_EQ(messages.texts.size(), 1u);
      EXPECT_EQ(messages.holding(told("lsk_tools_transf_3", 1, "<li>Z&lt;1&gt;</li>")), 1)
          << testing::PrintToString(messages.texts);
      EXPECT_EQ(pointsOf(shown), scene0) << "the scene moved";
      EXPECT_EQ(std::vector<float>(zone->_points, zone->_points + 12), zone0) << "the zone moved";
      EXPECT_EQ(WS_changed_p, 0);
      if (transDiag->shown()) transDiag->hide();
    } else {
      ASSERT_TRUE(daz_test::waitUntil([] { return !transDiag->shown(); }, 5));
      EXPECT_TRUE(messages.texts.empty());
      EXPECT_FLOAT_EQ(zone->_points[3], 100.0f);
      EXPECT_EQ(WS_changed_p, 1);
    }
    EXPECT_EQ(zone->countOn(), c.samples);
  }
}

// Without a computation there is nothing for a script to run: a warning, and
// no chooser opens.
TEST_F(ShellTest, AScriptNeedsAComputation) {
  makeWork();
  ASSERT_EQ(calculGlyphes->count, 0);
  bq_test::later(0.3, [] { bq_test::clickMessageButton("OK"); });
  tools_dis_callback(nullptr, reinterpret_cast<void*>(5));
  EXPECT_EQ(bq_test::waitMessageWindow(0.2), nullptr) << "the warning was answered and nothing else opened";
}

// Exports and the transformation need a shown scene: each says so.
TEST_F(ShellTest, ActionsOnTheShownSceneNeedOne) {
  for (int code : {1, 2, 4, 6, 8, 9, 10, 15}) {
    bq_test::later(0.3, [] { bq_test::clickMessageButton("OK"); });
    tools_dis_callback(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
    EXPECT_EQ(bq_test::waitMessageWindow(0.2), nullptr) << code;
    EXPECT_TRUE(transDiag == nullptr || !transDiag->shown()) << code;
  }
}

// FLTK's own chooser, its name field under the pointer: the proposed name
// replaced by "script.bqx".
void typeScriptName() {
  Fl_Window* chooser = bq_test::waitMessageWindow(5.0);
  if (!chooser) return;
  daz_test::waitMapped(chooser);
  const int x = chooser->x_root() + chooser->w() / 2, y = chooser->y_root() + chooser->h() / 2;
  daz_test::xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
  daz_test::waitPointerAt(x, y);
  // Each step handled by the chooser before the next is sent.
  std::string keys = "End";
  for (int i = 0; i < 12; i++) keys += " BackSpace";
  daz_test::key(keys);
  daz_test::typeText("script.bqx");
  daz_test::key("Return");
}

// A script saved from the menu carries the execute mark; opened again it
// registers its computation and runs it to the end.
TEST_F(ShellTest, AScriptRunsItsComputationsWhenOpened) {
  Work w = makeWork();
  Analysis* so = nullptr;
  for (int i = 0; i < calculateurGlyphes->count; i++)
    if (static_cast<Analysis*>(calculateurGlyphes->items[i].data)->key == 140)
      so = static_cast<Analysis*>(calculateurGlyphes->items[i].data);
  ASSERT_NE(so, nullptr);
  ASSERT_NE(bqCreateCalcul(so, w.shown, w.element, false), nullptr);
  // The chooser opens in the working folder: a script left there by a run
  // stopped midway would make it ask about overwriting, and wait.
  remove("script.bqx");
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  bq_test::later(0.5, typeScriptName);
  tools_dis_callback(nullptr, reinterpret_cast<void*>(5));
  // The status bar tells where it went: "<path> saved."
  std::string told = user_notif_o && user_notif_o->label() ? user_notif_o->label() : "";
  const size_t end = told.rfind(" saved.");
  ASSERT_NE(end, std::string::npos) << told;
  const std::string path = told.substr(0, end);
  EXPECT_NE(bq_test::readFile(path).find("execute=\"1\""), std::string::npos) << path;

  bq_test::resetShell();
  ASSERT_EQ(calculGlyphes->count, 0);
  bqLoadFileAction(path.c_str());
  ASSERT_EQ(calculGlyphes->count, 1);
  Calcul* run = static_cast<Calcul*>(calculGlyphes->items[0].data);
  EXPECT_TRUE(daz_test::waitUntil([&] { return run->state == calculComplete; }, 20.0)) << run->state;
  remove(path.c_str());
  // Opening the script showed the analyses manager: the next test starts without it.
  if (anaDiag) anaDiag->hide();
  bq_test::resetShell();
}

}  // namespace
