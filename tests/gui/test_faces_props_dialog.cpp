// The surface properties dialog in the test's own process: values applied to
// the selected faces of the shown scene, the dialog filled from a face or a
// type, surface types stored, refused and deleted with the types file
// following every change.
#include "tests/gui/core_dialog_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <functional>
#include <string>

#include "core/options.h"
#include "gui/faces_props_dialog.h"
#include "gui/main_actions.h"
#include "gui/proj_view.h"
#include "io/surface_types.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/toolkit/nested_loop.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

namespace {

using bq_test::CoreDialogTest;

// A scene of n one-triangle faces with default properties, shown by a view
// of this process.
class FacesPropsTest : public CoreDialogTest {
 protected:
  void SetUp() override {
    CoreDialogTest::SetUp();
    scene = std::make_unique<Groupe>(4);
    for (int i = 0; i < 4; i++) {
      const float pts[] = {(float)i, 0, 0, (float)i + 1, 0, 0, (float)i, 1, 0};
      ASSERT_GE(scene->addContour(pts, 3, false), 0);
      setDefaultSurfaceProps(&scene->contours[i].props);
    }
    view = std::make_unique<ProjView>(0, 0, 50, 50);
    view->grp = scene.get();
    view->proj = &scene->view;
    mainProjView = view.get();
  }
  void TearDown() override {
    if (propSurfacesDiag) propSurfacesDiag->hide();
    mainProjView = nullptr;
    view.reset();
    scene.reset();
    computation_on = 0;
    CoreDialogTest::TearDown();
  }
  std::unique_ptr<Groupe> scene;
  std::unique_ptr<ProjView> view;
};

// Answers the toolkit's name prompt from its own loop.
// Acts on the prompt from its own loop, and again each second while that
// same prompt stays open: keys sent before the prompt has the pointer are
// lost on a busy machine, and the prompt would wait for ever. The caller
// ends the round (endPrompt) once the prompt has returned.
int promptRound = 0;

void actOnPrompt(std::function<void()> act, int round, int tries);

// A new prompt's round ends the last one's.
void actOnNextPrompt(std::function<void()> act) {
  ++promptRound;
  actOnPrompt(std::move(act), promptRound, 0);
}

void actOnPrompt(std::function<void()> act, int round, int tries) {
  daz_test::later(tries == 0 ? 0.3 : 1.0, [act, round, tries] {
    if (round != promptRound) return;
    if (tries > 0 && !(msgDiag && msgDiag->shown())) return;
    daz_test::waitMapped(msgDiag);
    act();
    if (tries < 20) actOnPrompt(act, round, tries + 1);
  });
}

void endPrompt() { ++promptRound; }

void answerPrompt(const std::string& typed) {
  actOnNextPrompt([typed] {
    daz_test::mouseTo(msgDiag, 60, 10);
    daz_test::key("ctrl+a");
    daz_test::typeText(typed);
    daz_test::key("Return");
  });
}

void setDialog(bool vegetal, double mask, double diffusion, double reflection, double emissivity, float temp,
               float r, float g, float b) {
  vegeta->value(vegetal);
  faces_props_dis_callback(vegeta, (void*)1000);
  f_mask->value(mask);
  f_diff->value(diffusion);
  f_ref->value(reflection);
  f_emis->value(emissivity);
  f_s_temp->value(temp);
  surf_col[0] = r;
  surf_col[1] = g;
  surf_col[2] = b;
}

TEST_F(FacesPropsTest, ApplyGivesTheSelectedFacesTheDialogsValues) {
  bqFacesPropsDialog();
  const struct {
    bool vegetal;
    double mask, diff, ref, emis;
    float temp;
    float opacity, diffusion;  // what the faces get
  } cases[] = {{false, 40, 25, 60, 90, 31, 0.40f, 0.25f}, {true, 40, 25, 10, 80, -5, 0.75f, 0.0f}};
  for (const auto& c : cases) {
    for (int i = 0; i < 4; i++) setDefaultSurfaceProps(&scene->contours[i].props);
    scene->contours[1].selected = 1;
    scene->contours[3].selected = 1;
    scene->modified = 0;
    bqFacesPropsDialog();
    setDialog(c.vegetal, c.mask, c.diff, c.ref, c.emis, c.temp, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ((bool)f_mask->active(), !c.vegetal);
    faces_props_dis_callback(nullptr, (void*)62);
    EXPECT_FALSE(propSurfacesDiag->shown());
    EXPECT_TRUE(scene->modified);
    for (int i : {1, 3}) {
      const SurfaceProps& p = scene->contours[i].props;
      EXPECT_EQ(p.vegetal, c.vegetal ? 1 : 0);
      EXPECT_NEAR(p.opacity, c.opacity, 1e-6) << c.vegetal;
      EXPECT_NEAR(p.diffusion, c.diffusion, 1e-6) << c.vegetal;
      EXPECT_NEAR(p.albedo, c.ref / 100, 1e-6);
      EXPECT_NEAR(p.emissivity, c.emis / 100, 1e-6);
      EXPECT_EQ(p.surf_temp, c.temp);
      EXPECT_EQ(p.color[0], 0.1f);
      EXPECT_EQ(p.color[2], 0.3f);
    }
    SurfaceProps untouched;
    setDefaultSurfaceProps(&untouched);
    for (int i : {0, 2}) {
      EXPECT_EQ(scene->contours[i].props.opacity, untouched.opacity);
      EXPECT_EQ(scene->contours[i].props.surf_temp, untouched.surf_temp);
    }
  }
}

TEST_F(FacesPropsTest, NothingIsAppliedWhileAComputationRuns) {
  scene->contours[0].selected = 1;
  bqFacesPropsDialog();
  setDialog(false, 10, 10, 10, 10, 50, 1, 0, 0);
  computation_on = 1;
  faces_props_dis_callback(nullptr, (void*)62);
  EXPECT_EQ(count("warning"), 1);
  EXPECT_EQ(scene->contours[0].props.opacity, 1.0f);
  EXPECT_FALSE(scene->modified);
  EXPECT_TRUE(propSurfacesDiag->shown());
  computation_on = 0;
  faces_props_dis_callback(nullptr, (void*)62);
  EXPECT_NEAR(scene->contours[0].props.opacity, 0.1f, 1e-6);
}

TEST_F(FacesPropsTest, WithoutASceneApplyOnlyHides) {
  view->grp = nullptr;
  bqFacesPropsDialog();
  faces_props_dis_callback(nullptr, (void*)62);
  EXPECT_FALSE(propSurfacesDiag->shown());
  EXPECT_FALSE(scene->modified);
  EXPECT_EQ(count("warning") + count("error"), 0);
}

// A surface temperature out of its range, typed with the keys, is refused
// where it was clamped without a word (-500 became -100): applied or stored
// as a type, the message names the value and its range, the typed text
// stays, the dialog stays, no face changes and no type is stored. One
// within the range is applied.
TEST_F(FacesPropsTest, ASurfaceTemperatureOutOfRangeIsRefused) {
  bqFacesPropsDialog();
  daz_test::showAndWait(propSurfacesDiag);
  Fl_Widget *apply = nullptr, *store = nullptr;
  std::function<void(Fl_Group*)> find = [&](Fl_Group* g) {
    for (int i = 0; i < g->children(); i++) {
      Fl_Widget* w = g->child(i);
      if (w->label() && !strcmp(w->label(), "Apply")) apply = w;
      if (w->user_data() == (void*)2000) store = w;
      if (w->as_group()) find(w->as_group());
    }
  };
  find(propSurfacesDiag);
  ASSERT_NE(apply, nullptr);
  ASSERT_NE(store, nullptr);
  const std::string name = f_s_temp->label();
  const struct {
    const char* typed;
    bool refused;
    Fl_Widget** button;
  } cases[] = {
      {"-500", true, &apply}, {"101", true, &apply},   {"-100.5", true, &store},
      {"-100", false, &apply}, {"100", false, &apply},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    for (int i = 0; i < 4; i++) setDefaultSurfaceProps(&scene->contours[i].props);
    scene->contours[1].selected = 1;
    scene->modified = 0;
    bqFacesPropsDialog();
    daz_test::showAndWait(propSurfacesDiag);
    daz_test::click(f_s_temp->field, 10, f_s_temp->field->h() / 2);
    daz_test::key("ctrl+a");
    daz_test::typeText(c.typed);
    guard.bq.messages.clear();
    daz_test::click(*c.button, (*c.button)->w() / 2, (*c.button)->h() / 2);
    daz_test::sync();
    if (c.refused) {
      const std::vector<bq_test::RecordedMessage> said = {
          {"warning", bq_test::told("lsk_field_range_1", "Surface T. [\xc2\xb0" "C]", -100.0, 100.0, c.typed)}};
      EXPECT_EQ(guard.bq.messages, said);
      EXPECT_STREQ(static_cast<Fl_Input_*>(f_s_temp->field)->value(), c.typed);
      EXPECT_TRUE(propSurfacesDiag->shown());
      EXPECT_FALSE(scene->modified);
      EXPECT_EQ(scene->contours[1].props.surf_temp, 23.0f);
      EXPECT_EQ(surfacepropsGlyphes->count, 0);
    } else {
      EXPECT_TRUE(guard.bq.messages.empty());
      EXPECT_FALSE(propSurfacesDiag->shown());
      EXPECT_EQ(scene->contours[1].props.surf_temp, strtof(c.typed, nullptr));
    }
  }
}

TEST_F(FacesPropsTest, OpeningShowsTheFirstSelectedFaceOrKeepsTheValues) {
  bqFacesPropsDialog();
  setDialog(false, 33, 44, 55, 66, 12, 0.5f, 0.5f, 0.5f);
  propSurfacesDiag->hide();
  // No face selected: the values stay.
  bqFacesPropsDialog();
  EXPECT_EQ(f_mask->value(), 33);
  EXPECT_EQ(f_s_temp->value(), 12);
  propSurfacesDiag->hide();
  SurfaceProps& p = scene->contours[2].props;
  p.vegetal = 1;
  p.opacity = 0.5f;
  p.diffusion = 0.25f;
  p.albedo = 0.125f;
  p.emissivity = 0.75f;
  p.surf_temp = -7;
  p.color[1] = 0.625f;
  scene->contours[2].selected = 1;
  scene->contours[3].selected = 1;
  bqFacesPropsDialog();
  EXPECT_EQ(f_mask->value(), 50);
  EXPECT_EQ(f_diff->value(), 25);
  EXPECT_EQ(f_ref->value(), 12.5);
  EXPECT_EQ(f_emis->value(), 75);
  EXPECT_EQ(f_s_temp->value(), -7);
  EXPECT_TRUE(vegeta->value());
  EXPECT_FALSE(f_mask->active());
  EXPECT_FALSE(f_diff->active());
  EXPECT_EQ(surf_col[1], 0.625f);
  // The view's click hook does the same for any face.
  update_props_dialog(&scene->contours[0]);
  EXPECT_EQ(f_mask->value(), 100);
  EXPECT_TRUE(f_mask->active());
  type_surface_to_diag(nullptr);
  EXPECT_EQ(f_mask->value(), 100);
  // The temperature's label shows its degree sign in UTF-8.
  EXPECT_STREQ(f_s_temp->label(), "Surface T. [\xc2\xb0" "C] :");
}

// Reads the types file into fresh registries: title and record per type.
std::vector<std::pair<std::string, SurfaceProps>> typesInFile(const std::string& path) {
  glyphesDestroy(true);
  glyphesInit();
  bqLoadSurfaceProps(path.c_str());
  std::vector<std::pair<std::string, SurfaceProps>> out;
  for (int i = 0; i < surfacepropsGlyphes->count; i++)
    out.push_back({surfacepropsGlyphes->items[i].title, *(SurfaceProps*)surfacepropsGlyphes->items[i].data});
  return out;
}

TEST_F(FacesPropsTest, StoredTypesGoToTheTypesFileAtOnce) {
  const std::string file = tmp.path() + "surface_props.dat";
  bqFacesPropsDialog();
  ASSERT_EQ(surfacepropsGlyphes->count, 0);
  setDialog(true, 40, 20, 30, 90, 18, 0.25f, 0.5f, 0.75f);
  answerPrompt("grass");
  faces_props_dis_callback(nullptr, (void*)2000);
  endPrompt();
  ASSERT_EQ(surfacepropsGlyphes->count, 1);
  // The same nine values again: asked with the first type's name; "no" adds
  // nothing, "yes" adds a second name.
  const struct {
    bool answer;
    int count;
  } steps[] = {{false, 1}, {true, 2}};
  for (const auto& s : steps) {
    bq().answers.push_back(s.answer);
    answerPrompt("lawn");
    faces_props_dis_callback(nullptr, (void*)2000);
    endPrompt();
    EXPECT_EQ(surfacepropsGlyphes->count, s.count);
    ASSERT_EQ(bq().messages.back().kind, "ask");
    EXPECT_NE(bq().messages.back().text.find("grass"), std::string::npos);
  }
  // A cancelled prompt adds nothing.
  actOnNextPrompt([] {
    daz_test::mouseTo(msgDiag, 60, 10);
    daz_test::key("Escape");
  });
  faces_props_dis_callback(nullptr, (void*)2000);
  endPrompt();
  EXPECT_EQ(surfacepropsGlyphes->count, 2);
  propSurfacesDiag->hide();

  const auto types = typesInFile(file);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].first, "grass");
  EXPECT_EQ(types[1].first, "lawn");
  // A vegetal type keeps the sliders' opacity and diffusion.
  const SurfaceProps& t = types[0].second;
  EXPECT_EQ(t.vegetal, 1);
  EXPECT_NEAR(t.opacity, 0.4f, 1e-6);
  EXPECT_NEAR(t.diffusion, 0.2f, 1e-6);
  EXPECT_NEAR(t.albedo, 0.3f, 1e-6);
  EXPECT_NEAR(t.emissivity, 0.9f, 1e-6);
  EXPECT_EQ(t.surf_temp, 18);
  EXPECT_EQ(t.color[2], 0.75f);
}

// The name prompt offers OK and Cancel, as a prompt that can be given up
// does (not OK and NO): a name typed then Cancel clicked adds nothing, the
// same name with OK adds the type.
TEST_F(FacesPropsTest, TheTypeNamePromptOffersOkAndCancel) {
  bqFacesPropsDialog();
  ASSERT_EQ(surfacepropsGlyphes->count, 0);
  struct Seen {
    std::string ok, second, title;
    bool cancelShown = true, field = false;
  };
  const struct {
    const char* what;
    bool clickOk;
    int count;
  } cases[] = {{"Cancel clicked", false, 0}, {"OK clicked", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    static Seen seen;
    seen = Seen();
    const bool clickOk = c.clickOk;
    actOnNextPrompt([clickOk] {
      seen = {_b1->label(), _b2->label(), msgDiag->label() ? msgDiag->label() : "", _b3->visible() != 0,
              _txt->visible() != 0};
      daz_test::mouseTo(msgDiag, 60, 10);
      daz_test::key("ctrl+a");
      daz_test::typeText("asphalt");
      Fl_Widget* b = clickOk ? _b1 : _b2;
      daz_test::click(b, b->w() / 2, b->h() / 2);
    });
    faces_props_dis_callback(nullptr, (void*)2000);
    endPrompt();
    EXPECT_EQ(seen.ok, "OK");
    EXPECT_EQ(seen.second, "Cancel");
    EXPECT_EQ(seen.title, "Input");
    EXPECT_FALSE(seen.cancelShown) << "one button gives up, not two";
    EXPECT_TRUE(seen.field);
    EXPECT_EQ(surfacepropsGlyphes->count, c.count);
  }
  propSurfacesDiag->hide();
}

TEST_F(FacesPropsTest, TypesLoadIntoTheDialogAndSelectedOnesAreDeleted) {
  const std::string file = tmp.path() + "surface_props.dat";
  const char* names[] = {"stone", "glass", "water", "metal"};
  for (int i = 0; i < 4; i++) {
    SurfaceProps* p = (SurfaceProps*)malloc(sizeof(SurfaceProps));
    setDefaultSurfaceProps(p);
    p->surf_temp = 10.0f * i;
    ASSERT_NE(bqAddGlyphe(kGlypheSurfaceType, names[i], p), nullptr);
  }
  bqFacesPropsDialog();
  // "@>" and the double click load the last selected type.
  surfacepropsGlyphes->items[1].selected = 1;
  surfacepropsGlyphes->items[2].selected = 1;
  faces_props_dis_callback(nullptr, (void*)2010);
  EXPECT_EQ(f_s_temp->value(), 20);
  surfacepropsGlyphes->items[2].selected = 0;
  f_type->double_click(nullptr);
  EXPECT_EQ(f_s_temp->value(), 10);
  surfacepropsGlyphes->items[3].selected = 1;
  faces_props_dis_callback(nullptr, (void*)59);
  ASSERT_EQ(surfacepropsGlyphes->count, 2);
  EXPECT_STREQ(surfacepropsGlyphes->items[0].title, "stone");
  EXPECT_STREQ(surfacepropsGlyphes->items[1].title, "water");
  propSurfacesDiag->hide();
  const auto types = typesInFile(file);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].first, "stone");
  EXPECT_EQ(types[1].first, "water");
  EXPECT_EQ(types[1].second.surf_temp, 20);
}

}  // namespace

namespace {

TEST_F(FacesPropsTest, AFaceClickedInTheViewFillsTheShownDialogOnly) {
  bqFacesPropsDialog();
  ASSERT_NE(bq_props_dialog_update, nullptr);
  scene->contours[2].props.surf_temp = 41;
  bq_props_dialog_update(&scene->contours[2]);
  EXPECT_EQ(f_s_temp->value(), 41);
  propSurfacesDiag->hide();
  scene->contours[3].props.surf_temp = -9;
  bq_props_dialog_update(&scene->contours[3]);
  EXPECT_EQ(f_s_temp->value(), 41);
}

}  // namespace
