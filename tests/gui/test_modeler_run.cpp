// A long creation of trees in the test's own process, as the element editor
// runs it: the window's button turns to STOP and the rest of the window is
// inactive, the status bar shows how far the creation is, no other window
// takes clicks, and STOP (or the window hidden) ends it with the scene as it
// was; the window is then given back as it was.
#include "gui/modeler_run.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/locale.h"
#include "gui/main_window.h"
#include "model/bsp.h"
#include "model/modeler.h"
#include "model/scene.h"
#include "tests/gui/core_dialog_fixture.h"
#include "tests/toolkit/nested_loop.h"

namespace {

int createPressed = 0;
void createCallback(Fl_Widget*, void*) { createPressed++; }
int otherPressed = 0;
void otherCallback(Fl_Widget*, void*) { otherPressed++; }

class ModelerRunTest : public bq_test::CoreDialogTest {
 protected:
  void SetUp() override {
    CoreDialogTest::SetUp();
    createPressed = otherPressed = 0;
    window = std::make_unique<Fl_Window>(300, 120, "Creation");
    field = new Fl_Input(60, 10, 200, 24, "Field");
    create = new Fl_Button(200, 60, 80, 40, "Create");
    create->callback(createCallback, &createPressed);
    window->end();
    status = std::make_unique<Fl_Window>(400, 60, "Elsewhere");
    progress = new Fl_Progress(0, 0, 400, 20);
    other = new Fl_Button(10, 25, 120, 30, "Other");
    other->callback(otherCallback);
    status->end();
    status->position(320, 0);
    user_notif_o = progress;
    daz_test::showAndWait(window.get());
    daz_test::showAndWait(status.get());
    // A grid of 128 x 128 ordinary trees 10 m apart on a ground: a creation
    // of 360,448 faces, long enough to be stopped half-way.
    scene = std::make_unique<Groupe>(1);
    const float ground[12] = {-50, -50, 0, 1300, -50, 0, 1300, 1300, 0, -50, 1300, 0};
    ASSERT_GE(scene->addContour(ground, 4, true), 0);
    testing::internal::CaptureStdout();
    bspTreeCreate(scene.get());
    testing::internal::GetCapturedStdout();
    scene->modified = 0;
    for (int i = 0; i < 128 * 128; i++) points.insert(points.end(), {10.0f * (i % 128), 10.0f * (i / 128), 0});
    record.kind = kModelerTreeDouble;
    record.points = points.data();
    record.count = record.capacity = 128 * 128;
    record.value = 2;
    record.q1 = 0.5f;
    record.q2 = 6;
    record.q3 = 5;
    record.opacity = 1;
  }
  void TearDown() override {
    user_notif_o = nullptr;
    status.reset();
    window.reset();
    scene.reset();
    CoreDialogTest::TearDown();
  }
  std::unique_ptr<Fl_Window> window, status;
  Fl_Input* field = nullptr;
  Fl_Button* create = nullptr;
  Fl_Button* other = nullptr;
  Fl_Progress* progress = nullptr;
  std::unique_ptr<Groupe> scene;
  std::vector<float> points;
  _modeler_data record{};
};

TEST_F(ModelerRunTest, STOPEndsALongCreationThatShowsHowFarItIs) {
  std::string during, label;
  bool fieldActive = true, createActive = false;
  float value = 0;
  int result = 0;
  {
    bq_modeler_run run(window.get(), create);
    label = create->label();
    fieldActive = field->active();
    createActive = create->active();
    // Once it has begun, a click on another window; once the status bar
    // shows some progress (later on a slow build), what it says, then STOP.
    daz_test::later(0.1, [&] {
      daz_test::click(other, 20, 10);
      daz_test::whenOpen([&] { return progress->value() > 0; },
                         [&] {
                           during = progress->label() ? progress->label() : "";
                           value = progress->value();
                           daz_test::click(create, 40, 20);
                         },
                         300);
    });
    result = bqModelerArbre(scene.get(), &record);
  }
  EXPECT_EQ(label, "STOP");
  EXPECT_FALSE(fieldActive);
  EXPECT_TRUE(createActive);
  EXPECT_EQ(during.rfind("Creating the shapes: ", 0), 0u) << during;
  EXPECT_GT(value, 0.0f);
  EXPECT_EQ(result, kModelerStopped);
  EXPECT_EQ(otherPressed, 0) << "another window took a click during the creation";
  EXPECT_EQ(createPressed, 0) << "STOP ran the button's own action";
  EXPECT_EQ(scene->nbContours, 1);
  EXPECT_EQ(scene->modified, 0);
  // The window as it was.
  EXPECT_STREQ(create->label(), "Create");
  EXPECT_TRUE(field->active());
  EXPECT_EQ(create->callback(), createCallback);
  EXPECT_STREQ(progress->label(), "");
  daz_test::click(other, 20, 10);
  daz_test::sync();
  EXPECT_EQ(otherPressed, 1) << "the other window takes clicks again";
}

TEST_F(ModelerRunTest, HidingTheWindowEndsACreationAndOutsideOneDoesNothing) {
  bq_modeler_run_stop();  // no creation: nothing to stop
  int result = 0;
  {
    bq_modeler_run run(window.get(), create);
    EXPECT_TRUE(bq_modeler_running());
    daz_test::later(0.2, [] { bq_modeler_run_stop(); });
    result = bqModelerArbre(scene.get(), &record);
  }
  EXPECT_FALSE(bq_modeler_running());
  EXPECT_EQ(result, kModelerStopped);
  EXPECT_EQ(scene->nbContours, 1);
  // A creation not stopped makes its faces.
  {
    bq_modeler_run run(window.get(), create);
    record.count = 16;
    result = bqModelerArbre(scene.get(), &record);
  }
  EXPECT_GE(result, 0);
  EXPECT_EQ(scene->nbContours, 1 + 16 * 22);
  // A notice given during a creation (the corners of an outline) stays in
  // the status bar after it; the creation's own progress text does not.
  {
    bq_modeler_run run(window.get(), create);
    progress->copy_label("The outline's 9 points gave 5 corners");
  }
  EXPECT_STREQ(progress->label(), "The outline's 9 points gave 5 corners");
}

}  // namespace
