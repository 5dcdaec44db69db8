// The view dialog driven with real clicks: the ring of ten stored views, a
// stored view recalled to the same pixels, the type menu's defaults, the
// shading pane and the sun of a view without a scene.
#include "gui/view_dialog.h"

#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analyses/eras_solar.h"
#include "core/gui_services.h"
#include "core/key_labels.h"
#include "gui/toolbars.h"
#include "model/gl_draw.h"
#include "gui_test_util.h"
#include "tests/support/app_driver.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_widgets.h"

using namespace gui_test;

namespace {

constexpr int kViewX = 121, kViewY = 44, kViewW = 631, kViewH = 437;

class ViewDialog : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    site = scene("/tmp/site.urb");
    mainProjView->groupe(site);
    mainProjView->proj = &site->view;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
    bqViewDialog(&site->view);
    ASSERT_TRUE(pumpUntil([] { return viewDiag->visible(); }));
    // The menu starts from "Clear" alone.
    stored_view_m->value(0);
    view_dis_callback(stored_view_m, (void*)1000);
    settle();
  }
  void TearDown() override {
    if (viewDiag) viewDiag->hide();
    GuiTest::TearDown();
  }
  void apply() { click(findByCode(viewDiag, 62, view_dis_callback)); }
  std::vector<int> viewPixels(const std::string& name) {
    // The view has painted what it was asked to (slow builds take longer).
    pumpUntil([] { return mainProjView->needsRedraw == 0; }, 10);
    settle();
    std::string path = temp.file(name);
    EXPECT_EQ(system(("import -window root " + path + " 2>/dev/null").c_str()), 0);
    if (const char* keep = std::getenv("BQ_KEEP_SHOTS")) (void)!system(("cp " + path + " " + keep).c_str());
    bq_test::Screenshot s = bq_test::readImage(path);
    std::vector<int> out;
    for (int y = kViewY + 2; y < kViewY + kViewH - 80; y++)
      for (int x = kViewX + 2; x < kViewX + 320; x++) {
        bq_test::Rgb8 p = s.at(mainWindow->x() + x, mainWindow->y() + y);
        out.push_back(p.r << 16 | p.g << 8 | p.b);
      }
    return out;
  }
  std::vector<std::string> storedLabels() {
    std::vector<std::string> out;
    for (int i = 0; i < stored_view_m->size() - 1; i++) out.push_back(stored_view_m->menu()[i].label());
    return out;
  }
  Groupe* site = nullptr;
};

TEST_F(ViewDialog, ElevenAppliesKeepTenViewsBesideClear) {
  for (int i = 1; i <= 11; i++) {
    view_scale->value(0.5f * i);
    apply();
  }
  EXPECT_EQ(stored_view_count, 11);
  std::vector<std::string> labels = storedLabels();
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels[0], "Clear");
  // The first view left the menu; the second is now the oldest.
  char expected[128];
  for (int n = 2; n <= 11; n++) {
    snprintf(expected, sizeof expected, "%i: Parallel (0.00 0.00) %.2f", n, 0.5 * n);
    EXPECT_EQ(labels[n - 1], expected);
  }
  // The eleventh took the ring's first slot.
  EXPECT_FLOAT_EQ(stored_view_list[0].scale, 5.5f);
  EXPECT_FLOAT_EQ(site->view.scale, 5.5f);

  // Clear empties the menu back to "Clear" alone.
  stored_view_m->value(0);
  view_dis_callback(stored_view_m, (void*)1000);
  EXPECT_EQ(stored_view_m->size() - 1, 1);
  EXPECT_EQ(stored_view_count, 0);
}

TEST_F(ViewDialog, ARecalledViewGivesTheSamePixels) {
  view_scale->value(6.0f);
  view_vuez->value(30);
  apply();
  std::vector<int> first = viewPixels("view_first.png");
  view_scale->value(2.0f);
  view_vuez->value(0);
  apply();
  std::vector<int> second = viewPixels("view_second.png");
  int differ = 0;
  for (size_t i = 0; i < first.size(); i++) differ += first[i] != second[i];
  ASSERT_GT(differ, 150) << "the two views look alike";

  // The first stored view, picked from the menu with real keys: the popup
  // opens with nothing highlighted, the first Down reaches "Clear".
  pickFromMenu(stored_view_m, "Down Down Return");
  EXPECT_FLOAT_EQ(site->view.scale, 6.0f);
  EXPECT_FLOAT_EQ(view_scale->value(), 6.0f);
  EXPECT_EQ(viewPixels("view_recalled.png"), first);
}

TEST_F(ViewDialog, ATypeShowsItsDefaultsButTheViewChangesOnlyOnApply) {
  site->view.panX = 40;
  proj_to_view_diag(&site->view, false, false);
  const Projection before = site->view;
  pickFromMenu(proj_m, "Down Return");
  ASSERT_EQ(getMenuDataValue(proj_m), kProjPerspective);
  const Projection* d = bqGetDefaultProjection(kProjPerspective);
  EXPECT_FLOAT_EQ(view_vuez->value(), d->pv[0]);
  EXPECT_FLOAT_EQ(view_scale->value(), d->scale);
  EXPECT_EQ(site->view.code, before.code);
  EXPECT_EQ(memcmp(&site->view, &before, sizeof before), 0);
  apply();
  EXPECT_EQ(site->view.code, kProjPerspective);
  EXPECT_EQ(site->view.panX, 0) << "a chosen type starts without pan";

  // A spherical type hides the shading and its pane.
  click(shd_on);
  proj_to_view_diag(&site->view, false, false);
  EXPECT_EQ(viewDiag->h(), 205);
  // From Perspective, the next type down is the first spherical one.
  pickFromMenu(proj_m, "Down Return");
  EXPECT_EQ(getMenuDataValue(proj_m), kProjIsoaire);
  EXPECT_FALSE(shd_on->visible());
  EXPECT_EQ(viewDiag->h(), 205);
}

// The widgets of a group, those of its groups included.
void collect(Fl_Group* g, std::vector<Fl_Widget*>* out) {
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* w = g->child(i);
    out->push_back(w);
    if (w->as_group()) collect(w->as_group(), out);
  }
}

// Every label left of its field stands whole inside the window, whatever
// the type shown: the solar paths' background labels ("Image center offset
// [pix] :") were cut at the window's edge.
TEST_F(ViewDialog, EveryLabelStandsWholeInTheWindow) {
  for (int type = kProjParallel; type <= kProjSolarPaths; type++) {
    SCOPED_TRACE(Key2Str(type));
    if (type > kProjParallel) pickFromMenu(proj_m, "Down Return");
    ASSERT_EQ(getMenuDataValue(proj_m), type);
    std::vector<Fl_Widget*> widgets;
    collect(viewDiag, &widgets);
    int labelled = 0;
    for (Fl_Widget* w : widgets) {
      const Fl_Align a = w->align();
      if (!w->visible_r() || !w->label() || !*w->label() || (a & FL_ALIGN_INSIDE) || !(a & FL_ALIGN_LEFT)) continue;
      fl_font(w->labelfont(), w->labelsize());
      EXPECT_LE(static_cast<int>(fl_width(w->label())) + 2, w->x()) << w->label();
      labelled++;
    }
    EXPECT_GE(labelled, 3);
  }
}

TEST_F(ViewDialog, TheShadingPaneOpensAndAViewWithShadingIsLabelledSo) {
  EXPECT_EQ(viewDiag->h(), 205);
  click(shd_on);
  EXPECT_EQ(viewDiag->h(), 260);
  EXPECT_TRUE(shd_day->visible());
  apply();
  EXPECT_EQ(site->view.shading, 1);
  std::vector<std::string> labels = storedLabels();
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].substr(labels[1].size() - 5), " (Sh)");
  click(shd_on);
  EXPECT_EQ(viewDiag->h(), 205);
}

// The daylight-saving period of the shown scene runs from its first day to
// its last one, both included, in the shading label as in the exports; the
// clock time of the hour counter follows the same days.
TEST_F(ViewDialog, DaylightSavingIncludesTheLastDayOfThePeriod) {
  site->site.latitude = 45;
  site->site.longitude = 0;
  site->site.gmtOffset = 0;
  site->site.dlsFrom = 100;
  site->site.dlsTo = 200;
  const struct {
    int day;
    const char* label;
  } cases[] = {{99, "OFF"}, {100, "ON"}, {150, "ON"}, {200, "ON"}, {201, "OFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    shd_day->value(c.day);
    shd_hr->value(12.0);
    SET_DIR_SOLEIL();
    ASSERT_EQ(dirSoleil.valid, 1);
    const std::string label = dirSoleil.label;
    EXPECT_NE(label.find(std::string("DayLight saving ") + c.label + "]"), std::string::npos) << label;
    // The clock time in the label is the one of that saving state.
    const bool on = std::string(c.label) == "ON";
    EXPECT_NE(label.find(FORMAT_TIME(c.day, 12.0f, 0, 0, on)), std::string::npos) << label;
  }
}

TEST_F(ViewDialog, TheSunOfAViewWithoutASceneIsTheSettingsSite) {
  mainProjView->groupe(nullptr);
  bqSetOption(kLatitude, 45.0f);
  bqSetOption(kLongitude, 0.0f);
  bqSetOption(kAltitude, 0.0f);
  bqSetOption(kGMTOffset, 0);
  shd_day->value(172);
  shd_hr->value(12.0);
  SET_DIR_SOLEIL();
  ASSERT_EQ(dirSoleil.valid, 1);
  // At solar noon of the solstice at 45 degrees north the sun stands due
  // south at 90 - 45 + 23.44 degrees.
  const double height = (90 - 45 + 23.44) * M_PI / 180;
  EXPECT_NEAR(dirSoleil.dir[2], std::sin(height), 0.01);
  EXPECT_NEAR(std::fabs(dirSoleil.dir[0]), 0, 0.02);
  EXPECT_EQ(std::string(dirSoleil.label).substr(0, 9), "[Jun 21, ");
  EXPECT_NE(std::string(dirSoleil.label).find("DayLight saving OFF]"), std::string::npos);
  // At midnight the sun is down.
  shd_hr->value(0.5);
  SET_DIR_SOLEIL();
  EXPECT_EQ(dirSoleil.valid, 0);
  EXPECT_STREQ(dirSoleil.label, "-");
}

using bq_test::told;

// The least scale of the site's scene, 60 units wide, at which it is drawn
// 2 pixels across (1/30), rounded up to three digits; the least ray, in
// pixels, at which the horizon circle is.
constexpr double kLeastScale = 0.0334, kLeastRay = 1;

// A value no view can take, typed into its field and applied, is refused
// with a message naming the field and what it takes: the typed text stays,
// the shown view, the stored views and the solar-paths background stay as
// they were. Each was taken before: a scale of 0, -1, 1e30 or 1e-40 (the
// view drew nothing), a ray of -5, 0 or 1e-40, an image scale of -3, a
// target on the view point.
TEST_F(ViewDialog, ValuesNoViewCanTakeAreRefusedAndKeptInTheirFields) {
  auto scaleSaid = [](const char* typed) { return told("lsk_field_range_1", "Scale", kLeastScale, 65536.0, typed); };
  auto raySaid = [](const char* typed) { return told("lsk_field_range_1", "Ray [pix]", kLeastRay, 65536.0, typed); };
  struct Case {
    const char* what;
    int type;
    dazFloatField** field;  // built with the dialog
    const char* typed;
    std::string said;
  } cases[] = {
      {"scale 0", kProjParallel, &view_scale, "0", scaleSaid("0")},
      {"scale -1", kProjParallel, &view_scale, "-1", scaleSaid("-1")},
      {"scale 1e30", kProjParallel, &view_scale, "1e30", scaleSaid("1e30")},
      {"scale 1e-40", kProjParallel, &view_scale, "1e-40", scaleSaid("1e-40")},
      {"scale just below the least", kProjParallel, &view_scale, "0.0333", scaleSaid("0.0333")},
      {"perspective scale 1e-40", kProjPerspective, &view_scale, "1e-40", scaleSaid("1e-40")},
      {"infinite rotation", kProjPerspective, &view_vuez, "1e39",
       told("lsk_field_range_1", "Rotation around : oZ [deg]", -360.0, 360.0, "1e39")},
      {"ray -5", kProjIsoaire, &view_scale, "-5", raySaid("-5")},
      {"ray 0", kProjStereographic, &view_scale, "0", raySaid("0")},
      {"ray 1e-40", kProjOrthogonal, &view_scale, "1e-40", raySaid("1e-40")},
      {"ray 0.99", kProjSolarPaths, &view_scale, "0.99", raySaid("0.99")},
      {"target on the view point", kProjEquidistant, &view_visz, "0", told("lsk_view_cb_2", 0.0, 0.0, 0.0)},
      {"image scale -3", kProjSolarPaths, &bg_solar_scale, "-3",
       told("lsk_field_range_1", "Image scale", 0.001, 1000.0, "-3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The type as the type menu gives it: its default view.
    if (c.type != kProjParallel) proj_to_view_diag(bqGetDefaultProjection(c.type), false, true);
    settle();
    const Projection before = site->view;
    const int stored = stored_view_count;
    const float imageScale = solarPathsFisheyeImage.scale;
    guard.bq.messages.clear();
    dazFloatField* field = *c.field;
    clickAt(field, field->w() - 6, field->h() / 2);
    daz_test::key("ctrl+a");
    daz_test::typeText(c.typed);
    apply();
    settle();
    EXPECT_EQ(messagesOf("warning"), std::vector<std::string>{c.said});
    EXPECT_STREQ(static_cast<Fl_Input_*>(field)->value(), c.typed) << "the typed text stays";
    EXPECT_EQ(memcmp(&site->view, &before, sizeof before), 0) << "the view changed";
    EXPECT_EQ(stored_view_count, stored) << "a refused view was stored";
    EXPECT_EQ(solarPathsFisheyeImage.scale, imageScale);
    proj_to_view_diag(&site->view, false, true);
  }
  // The defaults of each type are taken, the background image's empty
  // offsets as none.
  for (int type : {kProjIsoaire, kProjSolarPaths}) {
    SCOPED_TRACE(type);
    guard.bq.messages.clear();
    proj_to_view_diag(bqGetDefaultProjection(type), false, true);
    apply();
    settle();
    EXPECT_TRUE(messagesOf("warning").empty());
    EXPECT_EQ(site->view.code, type);
    EXPECT_FLOAT_EQ(site->view.scale, 200);
  }
}

// The least scale and ray the dialog takes give a view that draws
// something: typed and applied, the scene (parallel) or the sky's disc
// (isoaire) shows pixels around the view's centre. Set below them the view
// draws nothing there but a spherical view's one-pixel mark of its observer,
// which is why they are refused.
TEST_F(ViewDialog, TheLeastScaleAndRayTakenDrawSomething) {
  // The scene's centre, moved left of the dialog.
  const int cx = kViewX + kViewW / 2 - 150, cy = kViewY + kViewH / 2;
  auto drawnAroundCentre = [&](const std::string& name) {
    pumpUntil([] { return mainProjView->needsRedraw == 0; }, 10);
    settle();
    const std::string path = temp.file(name);
    EXPECT_EQ(system(("import -window root " + path + " 2>/dev/null").c_str()), 0);
    if (const char* keep = std::getenv("BQ_KEEP_SHOTS")) (void)!system(("cp " + path + " " + keep).c_str());
    bq_test::Screenshot s = bq_test::readImage(path);
    const bq_test::Rgb8 bg = s.at(mainWindow->x() + cx - 100, mainWindow->y() + cy);
    int n = 0;
    for (int y = cy - 20; y < cy + 20; y++)
      for (int x = cx - 20; x < cx + 20; x++) {
        const bq_test::Rgb8 p = s.at(mainWindow->x() + x, mainWindow->y() + y);
        n += p.r != bg.r || p.g != bg.g || p.b != bg.b;
      }
    return n;
  };
  const struct {
    const char* what;
    int type;
    const char* typed;
  } cases[] = {{"the least scale", kProjParallel, "0.0334"}, {"the least ray", kProjIsoaire, "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    proj_to_view_diag(bqGetDefaultProjection(c.type), false, true);
    settle();
    clickAt(view_scale, view_scale->w() - 6, view_scale->h() / 2);
    daz_test::key("ctrl+a");
    daz_test::typeText(c.typed);
    guard.bq.messages.clear();
    apply();
    settle();
    EXPECT_TRUE(messagesOf("warning").empty());
    ASSERT_EQ(site->view.code, c.type);
    EXPECT_FLOAT_EQ(site->view.scale, strtof(c.typed, nullptr));
    site->view.panX = -150;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
    const int least = drawnAroundCentre("least_drawn.png");
    EXPECT_GT(least, 0) << "nothing drawn";
    site->view.scale = 1e-40f;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
    // At most the observer's mark of a spherical view, one pixel.
    const int below = drawnAroundCentre("below_least.png");
    EXPECT_LT(below, least) << "as much drawn below the least";
    EXPECT_LE(below, 1);
  }
}

TEST_F(ViewDialog, AKeyTypedInTheDialogMovesTheView) {
  view_scale->value(4.0f);
  apply();
  std::vector<int> before = viewPixels("view_before_key.png");
  const float scale = site->view.scale;
  // Shift+Up typed in the dialog zooms the view in (the fields leave it to
  // the dialog).
  xdotool("search --name '^View$' windowfocus --sync");
  settle();
  // Each key zooms in a step.
  for (int i = 0; i < 3; i++) {
    const float last = site->view.scale;
    xdotool("key shift+Up");
    pumpUntil([&] { return site->view.scale > last; });
  }
  EXPECT_GT(site->view.scale, scale);
  EXPECT_FLOAT_EQ(view_scale->value(), site->view.scale) << "the dialog follows the view";
  std::vector<int> after = viewPixels("view_after_key.png");
  int differ = 0;
  for (size_t i = 0; i < before.size(); i++) differ += before[i] != after[i];
  EXPECT_GT(differ, 150);
}

}  // namespace
