// The scene list inside the real main window: two scenes loaded show two
// thumbnails, a double click shows the second (its title band turns dark
// blue on the screen), and the properties dialog reached by a right click
// stores a typed latitude in the scene and in the saved workspace.
#include <gtest/gtest.h>

#include <FL/Fl_Help_View.H>
#include <FL/Fl_Menu_Item.H>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "analyses/calcul.h"
#include "analyses/workspace.h"
#include "core/locale.h"
#include "gui/toolbars.h"
#include "toolkit/daz_message.h"
#include "core/bq.h"
#include "gui/gui_bq.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/scene_list.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/gui/program_windows.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/nested_loop.h"
#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

namespace {

const char* kBoxScene =
    "RERIV-SECTION\nPOINTS\n8\n"
    "0 0 0 0\n1 300 0 0\n2 300 200 0\n3 0 200 0\n"
    "4 0 0 50\n5 300 0 50\n6 300 200 50\n7 0 200 50\n"
    "FACES\n6\n"
    "0 4 0 3 2 1\n1 4 4 5 6 7\n2 4 0 1 5 4\n3 4 1 2 6 5\n4 4 2 3 7 6\n5 4 3 0 4 7\n";

// Runs xdotool in the background, so that a menu's own event loop inside
// this process can answer it.
void xdoLater(const std::string& args) {
  daz_test::sync();
  ASSERT_EQ(system(("(sleep 0.3; xdotool " + args + ") &").c_str()), 0);
}

class SceneList : public daz_test::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    copied = bq_test::copyAppTree(app.path());
    ASSERT_TRUE(copied);
    daz_set_app_dir(app.path().c_str());
    Bq = new GuiBQ();
    snprintf(Bq->tempDir, sizeof Bq->tempDir, "%sbq_temp/", app.path().c_str());
    Bq->init();
    bqBuildMainWindow();
    bqShowMainWindow();
    daz_test::waitUntil([] { return mainWindow->visible(); });
    daz_test::sync();
  }
  void TearDown() override {
    if (groupe_diag) groupe_diag->hide();
    delete mainWindow;
    mainWindow = nullptr;
    mainProjView = nullptr;
    groupeListe = nullptr;
    user_notif_o = nullptr;
    seq_tool = nullptr;
    if (Bq) {
      Bq->stop();
      delete Bq;
      Bq = nullptr;
    }
    WS_changed_p = 0;
  }

  // The title band's colour of a row, read from the screen.
  daz_test::Rgb bandColour(int row) {
    std::vector<unsigned char> px = daz_test::windowPixels(mainWindow);
    int X = groupeListe->x() + 3 + 60;
    int Y = groupeListe->y() + row * (groupeListe->titleH + groupeListe->thumbH) + 8;
    return daz_test::pixelAt(px, mainWindow->w(), X, Y);
  }
  // Pale yellow thumbnail pixels in a row's lower part.
  int thumbnailPixels(int row) {
    std::vector<unsigned char> px = daz_test::windowPixels(mainWindow);
    int n = 0;
    int top = groupeListe->y() + row * 67 + 17;
    for (int y = top; y < top + 50; y++)
      for (int x = groupeListe->x() + 1; x < groupeListe->x() + groupeListe->w() - 2; x++) {
        daz_test::Rgb p = daz_test::pixelAt(px, mainWindow->w(), x, y);
        n += p.r > 200 && p.g > 200 && p.b < 150;
      }
    return n;
  }

  // The main window of these tests is their own: one kept by tests of
  // other fixtures waits aside, with the application object.
  bq_test::MainWindowAside aside;
  bq_test::TempDir app;
  bool copied = false;
};

TEST_F(SceneList, TwoScenesThumbnailsDoubleClickAndProperties) {
  bq_test::writeFile(app.file("one.urb"), kBoxScene);
  bq_test::writeFile(app.file("two.urb"), kBoxScene);
  bqLoadFileAction(app.file("one.urb").c_str());
  bqLoadFileAction(app.file("two.urb").c_str());
  ASSERT_EQ(modeleGlyphes->count, 2);
  Groupe* first = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  Groupe* second = static_cast<Groupe*>(modeleGlyphes->items[1].data);
  ASSERT_NE(modeleGlyphes->items[0].thumbnail, nullptr);
  ASSERT_NE(modeleGlyphes->items[1].thumbnail, nullptr);
  EXPECT_EQ(mainProjView->grp, second);
  daz_test::pump(0.3);
  EXPECT_GT(thumbnailPixels(0), 2000);
  EXPECT_GT(thumbnailPixels(1), 2000);
  EXPECT_EQ(thumbnailPixels(2), 0);
  daz_test::Rgb blue = daz_test::rgbOf(FL_DARK_BLUE);
  daz_test::Rgb pale = {230, 230, 230};
  EXPECT_TRUE(daz_test::sameRgb(bandColour(1), blue));
  EXPECT_TRUE(daz_test::sameRgb(bandColour(0), pale));

  // A double click on the first row shows the first scene.
  daz_test::click(groupeListe, 60, 67 / 2, 1, 2);
  daz_test::waitUntil([&] { return mainProjView->grp == first; });
  EXPECT_EQ(mainProjView->grp, first);
  EXPECT_EQ(mainProjView->proj, &first->view);
  daz_test::pump(0.2);
  EXPECT_TRUE(daz_test::sameRgb(bandColour(0), blue));
  EXPECT_TRUE(daz_test::sameRgb(bandColour(1), pale));
  EXPECT_EQ(modeleGlyphes->items[0].selected, 1);
  EXPECT_EQ(modeleGlyphes->items[1].selected, 0);

  const float defaultLatitude = second->site.latitude;
  ASSERT_NE(defaultLatitude, 45.5f);
  // Right click on the second row, the third item: its properties.
  daz_test::mouseTo(groupeListe, 60, 67 + 30);
  xdoLater("click 3 sleep 0.5 key Down sleep 0.2 key Down sleep 0.2 key Return");
  ASSERT_TRUE(daz_test::waitUntil([] { return groupe_diag && groupe_diag->visible(); }, 5));
  EXPECT_EQ(groupe_diag->user_data(), second);
  EXPECT_STREQ(groupe_diag->label(), "two.urb");
  // Its top left corner stands on the view's.
  EXPECT_EQ(groupe_diag->x(), mainWindow->x() + mainProjView->x());
  EXPECT_EQ(groupe_diag->y(), mainWindow->y() + mainProjView->y());
  daz_test::sync();
  daz_test::click(g_lat, 30, 10);
  daz_test::key("ctrl+a");
  daz_test::typeText("45.5");
  daz_test::key("Tab");
  EXPECT_FLOAT_EQ(second->site.latitude, defaultLatitude) << "nothing changes before Apply";
  WS_changed_p = 0;
  // Apply: the last button made before the help button.
  Fl_Widget* apply = nullptr;
  for (int i = 0; i < groupe_diag->children(); i++)
    if (groupe_diag->child(i)->label() && std::string(groupe_diag->child(i)->label()) == "Apply")
      apply = groupe_diag->child(i);
  ASSERT_NE(apply, nullptr);
  daz_test::click(apply, 20, 12);
  ASSERT_TRUE(daz_test::waitUntil([] { return !groupe_diag->visible(); }));
  EXPECT_FLOAT_EQ(second->site.latitude, 45.5f);
  EXPECT_FLOAT_EQ(first->site.latitude, defaultLatitude);
  EXPECT_EQ(WS_changed_p, 1);
  EXPECT_EQ(second->site.dlsFrom, 0) << "an empty daylight-saving date stores 0";

  std::string saved = app.file("work.bqw");
  ASSERT_EQ(bqSaveWorkspace(saved.c_str(), false), 1);
  std::string text = bq_test::readFile(saved);
  size_t two = text.find("two.urb");
  ASSERT_NE(two, std::string::npos);
  EXPECT_NE(text.find("latitude=\"45.500000\"", two), std::string::npos) << text;
}

// The properties dialog refuses a value outside a field's range, as it
// refuses a text that is not a number: a warning names the field and the
// value, the dialog stays open with the value typed, and the scene keeps its
// site. Values within the range are stored.
// A field left as the dialog shows it keeps the scene's value exactly: its
// text rounds it (six decimals, four for the altitude), and a site changed
// by that rounding would end the scene's solar results for nothing. A value
// typed is stored, the others stay.
TEST_F(SceneList, PropertiesAppliedAsShownKeepTheSiteExactly) {
  bq_test::writeFile(app.file("one.urb"), kBoxScene);
  bqLoadFileAction(app.file("one.urb").c_str());
  ASSERT_EQ(modeleGlyphes->count, 1);
  Groupe* scene = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  const _site_props site = {5.1234567f, 4.123456789f, 123.456789f, 2.3456789f, 0.1234567f, -3, 80, 300};
  // The dialog made, its fields with it.
  bqGroupePropsDialog(scene);
  groupe_diag->hide();
  struct Case {
    const char* what;
    dazFloatField* field;  // the field typed in, or none
    const char* typed;
    float _site_props::*stored;
    float value;
  };
  const Case cases[] = {
      {"nothing typed", nullptr, "", nullptr, 0},
      {"the latitude typed", g_lat, "46.5", &_site_props::latitude, 46.5f},
      {"the altitude typed", g_alt, "10", &_site_props::altitude, 10},
  };
  Fl_Widget* apply = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene->site = site;
    bqGroupePropsDialog(scene);
    ASSERT_TRUE(daz_test::waitUntil([] { return groupe_diag->visible(); }, 5));
    for (int i = 0; !apply && i < groupe_diag->children(); i++)
      if (groupe_diag->child(i)->label() && std::string(groupe_diag->child(i)->label()) == "Apply")
        apply = groupe_diag->child(i);
    ASSERT_NE(apply, nullptr);
    EXPECT_STREQ(static_cast<Fl_Input_*>(g_alt)->value(), "123.4568") << "the text rounds the altitude";
    daz_test::sync();
    if (c.field) {
      daz_test::click(c.field, 30, 10);
      daz_test::key("ctrl+a");
      daz_test::typeText(c.typed);
      EXPECT_STREQ(static_cast<Fl_Input_*>(c.field)->value(), c.typed);
    }
    daz_test::click(apply, 20, 12);
    ASSERT_TRUE(daz_test::waitUntil([] { return !groupe_diag->visible(); }, 5));
    _site_props expected = site;
    if (c.stored) expected.*c.stored = c.value;
    EXPECT_EQ(std::memcmp(&expected, &scene->site, sizeof expected), 0)
        << scene->site.latitude << " " << scene->site.longitude << " " << scene->site.altitude << " "
        << scene->site.hindranceSunrise << " " << scene->site.hindranceSunset;
  }
}

TEST_F(SceneList, PropertiesRefuseValuesOutsideTheirRange) {
  bq_test::writeFile(app.file("one.urb"), kBoxScene);
  bqLoadFileAction(app.file("one.urb").c_str());
  ASSERT_EQ(modeleGlyphes->count, 1);
  Groupe* scene = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  Fl_Widget* apply = nullptr;
  bqGroupePropsDialog(scene);
  for (int i = 0; i < groupe_diag->children(); i++)
    if (groupe_diag->child(i)->label() && std::string(groupe_diag->child(i)->label()) == "Apply")
      apply = groupe_diag->child(i);
  ASSERT_NE(apply, nullptr);
  groupe_diag->hide();
  // The message's name and range of each field.
  struct Field {
    dazFloatField* field;
    const char* name;
    const char* key;
    double min, max;
  };
  const Field unitsField = {units, "3D Model Units per meter [> 0]", "lsk_field_range_1", 1e-6, 1e9};
  const Field lat = {g_lat, "Latitude [-90...90 deg]", "lsk_field_range_1", -90, 90};
  const Field lon = {g_long, "Longitude [-180...180 deg]", "lsk_field_range_1", -180, 180};
  const Field alt = {g_alt, "Altitude [m]", "lsk_field_range_1", -1000, 10000};
  const Field sunset = {g_hindrance_sunset, "- Sunset  [0..90 deg]", "lsk_field_range_1", 0, 90};
  const Field gmt = {g_gmt_offset, "GMT offset [-12...+12]", "lsk_field_range_3", -12, 12};
  struct Case {
    const Field* field;
    const char* typed;
    bool refused;
    float (*stored)(const Groupe*);  // for accepted values
    float value;
  };
  auto unitsOf = [](const Groupe* g) { return g->unitsPerMeter; };
  auto latitudeOf = [](const Groupe* g) { return g->site.latitude; };
  auto longitudeOf = [](const Groupe* g) { return g->site.longitude; };
  const Case cases[] = {
      {&unitsField, "0", true, nullptr, 0},
      {&unitsField, "1e-30", true, nullptr, 0},
      {&unitsField, "-1", true, nullptr, 0},
      {&unitsField, "0.0000009", true, nullptr, 0},
      {&unitsField, "0.000001", false, unitsOf, 1e-6f},
      {&unitsField, "1000", false, unitsOf, 1000},
      {&lat, "95", true, nullptr, 0},
      {&lat, "-90.5", true, nullptr, 0},
      {&lon, "181", true, nullptr, 0},
      {&lon, "-200", true, nullptr, 0},
      {&alt, "20000", true, nullptr, 0},
      {&sunset, "91", true, nullptr, 0},
      {&gmt, "13", true, nullptr, 0},
      {&lat, "-", true, nullptr, 0},
      {&lat, "90", false, latitudeOf, 90},
      {&lat, "-33.25", false, latitudeOf, -33.25f},
      {&lon, "-180", false, longitudeOf, -180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field->name) + " " + c.typed);
    const _site_props before = scene->site;
    const float unitsBefore = scene->unitsPerMeter;
    bqGroupePropsDialog(scene);
    ASSERT_TRUE(daz_test::waitUntil([] { return groupe_diag->visible(); }, 5));
    daz_test::sync();
    daz_test::click(c.field->field, 30, 10);
    daz_test::key("ctrl+a");
    daz_test::typeText(c.typed);
    static std::string title, said;
    title.clear();
    said.clear();
    // The answer waits for this case's message only: armed after the case,
    // it answered the next test's question with Return.
    static bool awaited;
    awaited = true;
    daz_test::whenOpen([] { return awaited && msgDiag && msgDiag->visible(); },
                       [] {
                         title = msgDiag->label() ? msgDiag->label() : "";
                         said = msgDiag->message() ? msgDiag->message() : "";
                         daz_test::waitMapped(msgDiag);
                         daz_test::mouseTo(msgDiag, 60, 10);
                         daz_test::key("Return");
                       });
    daz_test::Rescue rescue([] {
      if (pop_on && msgDiag) msgDiag->do_callback();
    });
    daz_test::click(apply, 20, 12);
    daz_test::pump(0.5);
    if (c.refused) {
      EXPECT_EQ(title, "Warning");
      // The window's page holds the message as it was formatted.
      const std::string told = bq_test::told(c.field->key, c.field->name, c.field->min, c.field->max, c.typed);
      EXPECT_NE(said.find(told), std::string::npos) << said;
      EXPECT_TRUE(groupe_diag->visible()) << "the dialog stays for the value to be corrected";
      EXPECT_STREQ(static_cast<Fl_Input_*>(c.field->field)->value(), c.typed);
      EXPECT_EQ(std::memcmp(&before, &scene->site, sizeof before), 0) << "nothing applied";
      EXPECT_EQ(scene->unitsPerMeter, unitsBefore) << "nothing applied";
      groupe_diag->hide();
    } else {
      EXPECT_EQ(title, "");
      EXPECT_TRUE(daz_test::waitUntil([] { return !groupe_diag->visible(); }, 5));
      EXPECT_FLOAT_EQ(c.stored(scene), c.value);
    }
    awaited = false;
  }
}

// The faces of the actions menu: an answer typed into each message window
// the action opens (the pointer over the main window's middle, where
// message windows stand), and the computations made counted.
class ActionsMenu : public SceneList {
 protected:
  // Runs the action; `keys` answer its message windows, in order.
  void act(long code, const std::string& keys) {
    int x = mainWindow->x() + mainWindow->w() / 2, y = mainWindow->y() + mainWindow->h() / 2;
    if (msgView) msgView->value("");
    if (!keys.empty())
      xdoLater("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.6 " + keys);
    actions_tool_callback(nullptr, (void*)code);
    daz_test::pump(0.3);
  }
  // What the last message window showed (the object's own buffer also
  // carries the view's pointer notices).
  std::string shown() { return msgView && msgView->value() ? msgView->value() : ""; }
  bool said(const char* key) { return shown().find(std::string(">") + getLS(key, true) + "<") != std::string::npos; }
  template <typename T>
  bool said(const char* key, T value) {
    char text[1024];
    snprintf(text, sizeof text, getLS(key, true), value);
    return shown().find(std::string(">") + text + "<") != std::string::npos;
  }
  int computations() { return calculGlyphes ? calculGlyphes->count : 0; }
};

TEST_F(ActionsMenu, ComputationsOnTheSelectedFaces) {
  bq_test::writeFile(app.file("one.urb"), kBoxScene);
  bqLoadFileAction(app.file("one.urb").c_str());
  Groupe* scene = mainProjView->grp;
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->nbContours, 6);
  WS_changed_p = 0;

  // Not in the parallel view: the user is told, nothing is made.
  mainProjView->proj->code = 101;
  act(140, "key Return");
  EXPECT_TRUE(said("lsk_main_ed_tools_0_1")) << shown();
  EXPECT_EQ(computations(), 0);
  mainProjView->proj->code = 100;

  // No face selected.
  act(140, "key Return");
  EXPECT_TRUE(said("lsk_main_ed_tools_0_2")) << shown();
  EXPECT_EQ(computations(), 0);

  // One face: one computation of that analysis, no question.
  scene->contours[1].selected = 1;
  act(140, "");
  ASSERT_EQ(computations(), 1);
  EXPECT_EQ(WS_changed_p, 1);
  Calcul* one = static_cast<Calcul*>(calculGlyphes->items[0].data);
  EXPECT_EQ(one->groupe, scene);

  // Three faces: asked; Cancel (Escape) makes nothing, OK one merged
  // computation, NO one per face.
  scene->contours[2].selected = 1;
  scene->contours[3].selected = 1;
  act(140, "key Escape");
  EXPECT_TRUE(said("lsk_main_ed_tools_0_3", 3)) << shown();
  EXPECT_EQ(computations(), 1);
  act(140, "key Return");
  EXPECT_EQ(computations(), 2);
  ASSERT_NE(msgDiag, nullptr);
  int noX = msgDiag->x() + _b2->x() + _b2->w() / 2, noY = msgDiag->y() + _b2->y() + _b2->h() / 2;
  xdoLater("sleep 0.6 mousemove " + std::to_string(noX) + " " + std::to_string(noY) + " click 1");
  actions_tool_callback(nullptr, (void*)140);
  daz_test::pump(0.3);
  // Face 1 already has its computation: the others get theirs.
  EXPECT_EQ(computations(), 4);

  // While a computation runs nothing is made or asked.
  computation_on = 1;
  scene->contours[4].selected = 1;
  act(140, "");
  computation_on = 0;
  EXPECT_EQ(computations(), 4);

  // An analysis that this version does not have says so.
  if (!bqGetGlypheByData(kGlypheAnalysis, (void*)144L)) {
    act(144, "key Return");
    EXPECT_TRUE(said("lsk_main_ed_tools_0_4", "Comfort")) << shown();
    EXPECT_EQ(computations(), 4);
  }
}

// Removing scenes from the list's menu: a changed scene is offered for
// saving; Cancel stops the whole removal; a save that fails keeps the scene
// and the removal goes on with the others.
TEST_F(SceneList, RemovingChangedScenes) {
  // The scenes' folder is made to refuse new files below; the save chooser
  // starts in it.
  bq_test::TempDir locked;
  bq_test::writeFile(locked.file("one.urb"), kBoxScene);
  bq_test::writeFile(locked.file("two.urb"), kBoxScene);
  bqLoadFileAction(locked.file("one.urb").c_str());
  bqLoadFileAction(locked.file("two.urb").c_str());
  ASSERT_EQ(modeleGlyphes->count, 2);
  Groupe* first = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  first->modified = 1;
  modeleGlyphes->items[0].selected = 1;
  modeleGlyphes->items[1].selected = 1;
  ASSERT_EQ(setMenuValueByData(groupes_m, 2000), 1);
  int cx = mainWindow->x() + mainWindow->w() / 2, cy = mainWindow->y() + mainWindow->h() / 2;
  std::string centre = "mousemove " + std::to_string(cx) + " " + std::to_string(cy);

  // Cancel at the first scene's question: nothing is removed. The key waits
  // for the question's window: sent before it is shown (a busy machine), it
  // went elsewhere, and the question was answered otherwise.
  xdoLater("search --sync --onlyvisible --name '^Question$' sleep 0.3 " + centre + " sleep 0.3 key Escape");
  groupes_menu_cb(groupes_m, nullptr);
  daz_test::pump(0.3);
  EXPECT_EQ(modeleGlyphes->count, 2);
  // The question named the scene (the message window keeps its last text;
  // the status bar's notices reuse the object's buffer).
  ASSERT_NE(msgView, nullptr);
  EXPECT_NE(strstr(msgView->value(), "one"), nullptr) << msgView->value();

  // OK, then a name in the scene's folder, which refuses new files: the
  // export fails and is reported, the first scene stays; the second
  // (unchanged) goes. The working folder is another one: the chooser starts
  // in the scene's.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(app.path().c_str()), 0);
  Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
  bool immutable = geteuid() == 0 && system(("chattr +i '" + locked.path() + "' 2>/dev/null").c_str()) == 0;
  chmod(locked.path().c_str(), 0555);
  FILE* probe = fopen(locked.file("probe").c_str(), "w");
  if (probe) fclose(probe);
  if (!probe) {
    // Screen centre: FLTK's chooser stands there.
    // xdotool's "type" takes the rest of its line: the steps are commands
    // of their own.
    daz_test::sync();
    std::string script = "(sleep 0.3; xdotool " + centre +
                         " sleep 0.6 key Return sleep 1.2 mousemove 640 512 sleep 0.3 key End"
                         " key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace;"
                         " xdotool type --delay 80 x.urb; sleep 0.3; xdotool key Return sleep 1.2 " +
                         centre + " sleep 0.5 key Return) &";
    ASSERT_EQ(system(script.c_str()), 0);
    groupes_menu_cb(groupes_m, nullptr);
    daz_test::pump(0.5);
  }
  if (immutable && system(("chattr -i '" + locked.path() + "'").c_str()) != 0) ADD_FAILURE() << "chattr -i";
  chmod(locked.path().c_str(), 0755);
  ASSERT_EQ(chdir(cwd), 0);
  if (probe) GTEST_SKIP() << "no folder can be made read-only here";
  EXPECT_FALSE(bq_test::fileExists(locked.file("x.urb")));
  EXPECT_FALSE(bq_test::fileExists(app.file("x.urb")));
  EXPECT_NE(strstr(msgView->value(), "x.urb"), nullptr) << msgView->value();
  ASSERT_EQ(modeleGlyphes->count, 1);
  EXPECT_EQ(modeleGlyphes->items[0].data, first);
  // The second scene was shown: the view no longer shows it.
  EXPECT_EQ(mainProjView->grp, nullptr);
  EXPECT_EQ(mainProjView->proj, nullptr);
}

}  // namespace
