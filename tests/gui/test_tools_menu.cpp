// The tools menu and the transformation dialog inside the test process: which
// scenes and elements a transformation moves, what it asks and refuses, and
// the script saved with its execute mark.
#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/workspace.h"
#include "core/bq.h"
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
