// The projection view inside the running main window: what it paints, read
// back from the GL back buffer, and how it answers real pointer and key input
// sent through the X server.
#include <FL/Fl.H>
#include <FL/Fl_Progress.H>
#include <FL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/main_actions.h"
#include "gui/gui_bq.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/tools_menu.h"
#include "io/file_load.h"
#include "model/gl_compute.h"
#include "model/projection.h"
#include "tests/toolkit/nested_loop.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/gui/shell_fixture.h"
#include "toolkit/daz_widgets.h"
#include "video/video_sequence.h"

namespace {

using bq_test::ShellTest;

struct Px {
  int r, g, b;
};

// The view painted afresh and read back from the back buffer in the same
// frame; rows bottom-up.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  Px at(int x, int y) const {
    size_t i = (static_cast<size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
  int count(Px c, int tol) const {
    int n = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        Px p = at(x, y);
        if (std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol) n++;
      }
    return n;
  }
  int differing(const Picture& o) const {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (std::abs(rgb[i] - o.rgb[i]) + std::abs(rgb[i + 1] - o.rgb[i + 1]) + std::abs(rgb[i + 2] - o.rgb[i + 2]) > 30)
        n++;
    return n;
  }
};

Picture paint() {
  Picture pic;
  mainProjView->make_current();
  mainProjView->needsRedraw = 1;
  mainProjView->draw();
  glFinish();
  pic.w = mainProjView->w();
  pic.h = mainProjView->h();
  pic.rgb.resize(static_cast<size_t>(pic.w) * pic.h * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, pic.w, pic.h, GL_RGB, GL_UNSIGNED_BYTE, pic.rgb.data());
  return pic;
}

Px optionColour(int option) {
  const float* c = bqOptionsList[option].farray;
  return {(int)lroundf(c[0] * 255), (int)lroundf(c[1] * 255), (int)lroundf(c[2] * 255)};
}

// Opens the box scene and shows it from above at scale 1, with no text
// overlay: its outline is 300 x 200 pixels around the view's centre.
Groupe* openBox() {
  static int n = 0;
  std::string path = bq_test::writeScene("view_box" + std::to_string(n++) + ".urb", bq_test::kBoxScene);
  bqOpenOutsideFile(path.c_str());
  EXPECT_EQ(modeleGlyphes->count, 1);
  Groupe* g = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  g->view = *bqGetDefaultProjection(kProjParallel);
  mainProjView->groupe(g);
  mainProjView->proj = &g->view;
  mainProjView->calcul = nullptr;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
  daz_test::sync();
  return g;
}

class ViewTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    infos = bqOptionsList[kProjInfosOn].ivalue;
    bqSetOption(kProjInfosOn, 0);
  }
  void TearDown() override {
    mainProjView->setEditedElement(0, nullptr, 0, nullptr);
    bqSetOption(kProjInfosOn, infos);
    ShellTest::TearDown();
  }
  int infos = 0;
};

std::vector<int> selectedFlags(Groupe* g) {
  std::vector<int> flags;
  for (int i = 0; i < g->nbContours; i++) flags.push_back(g->contours[i].selected);
  return flags;
}

// The view's centre on the screen, and a point relative to it.
int cx() { return mainProjView->w() / 2; }
int cy() { return mainProjView->h() / 2; }

void press(int dx, int dy, int button = 1) {
  daz_test::mouseTo(mainProjView, cx() + dx, cy() + dy);
  daz_test::xdo("mousedown " + std::to_string(button));
  daz_test::waitButtons(daz_test::buttonMask(button));
}
void moveTo(int dx, int dy) { daz_test::mouseTo(mainProjView, cx() + dx, cy() + dy); }
void release(int button = 1) {
  daz_test::xdo("mouseup " + std::to_string(button));
  daz_test::waitButtons(0);
}
// A left press at a, moved to b and released.
void drag(int ax, int ay, int bx, int by) {
  press(ax, ay);
  moveTo((ax + bx) / 2, (ay + by) / 2);
  moveTo(bx, by);
  release();
}

// ---------------------------------------------------------------- drawing

TEST_F(ViewTest, EmptyProgramShowsTheBannerInGrey) {
  mainProjView->proj = nullptr;
  for (int size : {0, 1}) {
    if (size) mainWindow->resize(mainWindow->x(), mainWindow->y(), 900, 600);
    daz_test::sync();
    Picture pic = paint();
    const int grey = pic.count({128, 128, 128}, 3);
    EXPECT_GT(grey, 300) << "banner text at size " << pic.w << " x " << pic.h;
    // The rest is the background.
    EXPECT_GT(pic.count(optionColour(kBgColor), 1), pic.w * pic.h * 8 / 10);
    // Centred: the text lies around the middle of the view.
    int minX = pic.w, maxX = 0;
    for (int y = 0; y < pic.h; y++)
      for (int x = 0; x < pic.w; x++) {
        Px p = pic.at(x, y);
        if (std::abs(p.r - 128) <= 3 && std::abs(p.g - 128) <= 3) minX = std::min(minX, x), maxX = std::max(maxX, x);
      }
    EXPECT_NEAR((minX + maxX) / 2.0, pic.w / 2.0, 12);
  }
  mainWindow->resize(mainWindow->x(), mainWindow->y(), 780, 501);
  daz_test::sync();
}

TEST_F(ViewTest, ScenesLoadedButNoneShownLeaveTheBackground) {
  openBox();
  mainProjView->proj = nullptr;
  mainProjView->groupe(nullptr);
  Picture pic = paint();
  EXPECT_EQ(pic.count(optionColour(kBgColor), 1), pic.w * pic.h);
}

TEST_F(ViewTest, TheSceneIsDrawnInEverySevenProjections) {
  Groupe* g = openBox();
  Groupe empty(1);
  for (int code = kProjParallel; code <= kProjSolarPaths; code++) {
    Projection p = *bqGetDefaultProjection(code);
    if (code >= kProjIsoaire) {
      // Standing beside the box, looking up.
      p.pv[0] = -40, p.pv[1] = -40, p.pv[2] = 1.6f;
      p.target[0] = -40, p.target[1] = -40, p.target[2] = 2.6f;
    }
    if (code == kProjPerspective) p.distance = -600;
    g->view = p;
    mainProjView->groupe(g);
    mainProjView->proj = &g->view;
    Picture with = paint();
    // The same view of a scene without faces.
    mainProjView->grp = &empty;
    Picture without = paint();
    mainProjView->grp = g;
    EXPECT_GT(with.differing(without), 200) << "projection " << code;
  }
}

// Hiding the window drops the view's GL context; the one made when it shows
// again must get the drawing state too, or the faces draw nothing.
TEST_F(ViewTest, TheSceneIsDrawnAfterTheWindowIsHiddenAndShownAgain) {
  mainWindow->hide();
  daz_test::waitUntil([] { return !mainWindow->shown(); });
  daz_test::showAndWait(mainWindow);
  Groupe* g = openBox();
  Picture with = paint();
  Groupe empty(1);
  mainProjView->grp = &empty;
  Picture without = paint();
  mainProjView->grp = g;
  EXPECT_GT(with.differing(without), 200);
}

TEST_F(ViewTest, TheElementBeingDrawnIsPreviewedInTheHighlightColour) {
  openBox();
  const Px hilite = optionColour(kHiliteColor);
  EXPECT_LT(paint().count(hilite, 10), 5);
  const float pts[] = {20, 20, 0, 280, 20, 0, 280, 180, 0};
  mainProjView->setEditedElement(131, pts, 3, nullptr);
  EXPECT_EQ(projViewModeler(), 131);
  EXPECT_EQ(projViewPointCount(), 3);
  EXPECT_GT(paint().count(hilite, 10), 300);
  // A spherical view ends the preview at its first paint.
  mainProjView->proj->code = kProjStereographic;
  paint();
  EXPECT_EQ(projViewModeler(), 0);
}

TEST_F(ViewTest, StartingAnElementOutsideTheParallelViewIsRefused) {
  Groupe* g = openBox();
  g->view.code = kProjPerspective;
  const float pts[] = {0, 0, 0};
  mainProjView->setEditedElement(130, pts, 1, nullptr);
  EXPECT_EQ(projViewModeler(), 0);
  EXPECT_STREQ(user_notif_o->label(), getLS("lsk_projview_1", true));
}

TEST_F(ViewTest, AnElementOfManyPointsIsOpenedWhole) {
  openBox();
  // More points than the view first holds.
  std::vector<float> pts, orient;
  for (int i = 0; i < 1200; i++) {
    pts.insert(pts.end(), {(float)(i % 300), (float)(i / 300 * 10), 0});
    orient.insert(orient.end(), {0, 0, 1});
  }
  mainProjView->setEditedElement(130, pts.data(), 1200, orient.data());
  ASSERT_EQ(projViewPointCount(), 1200);
  EXPECT_EQ(projViewPoints()[3 * 1199], pts[3 * 1199]);
  EXPECT_EQ(projViewOrients()[3 * 1199 + 2], 1.0f);
  EXPECT_EQ(mainProjView->undo(), 1);
  EXPECT_EQ(projViewPointCount(), 1199);
  mainProjView->setEditedElement(0, nullptr, 0, nullptr);
  EXPECT_EQ(mainProjView->undo(), 0);
  EXPECT_EQ(projViewPointCount(), 0);
}

TEST_F(ViewTest, ResultsThatCannotBeDrawnLeaveTheSceneInTheSamePaint) {
  Groupe* g = openBox();
  Picture scene = paint();
  // A computation with nothing to draw: no analysis, no element, no file.
  Calcul broken(kGlypheCalcul);
  broken.groupe = g;
  mainProjView->calcul = &broken;
  Picture pic = paint();
  EXPECT_EQ(mainProjView->calcul, nullptr);
  EXPECT_EQ(pic.differing(scene), 0);
}

// Pixels of a clear hue (neither grey nor the background), as the colour
// scale paints results.
int colouredPixels(const Picture& pic) {
  int n = 0;
  for (int y = 0; y < pic.h; y++)
    for (int x = 0; x < pic.w; x++) {
      Px p = pic.at(x, y);
      int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
      if (hi - lo > 60) n++;
    }
  return n;
}

TEST_F(ViewTest, AComputationsResultsAreDrawnInColourOverTheScene) {
  Groupe* g = openBox();
  g->view.scale = 1.0f;
  Picture scene = paint();
  EXPECT_EQ(colouredPixels(scene), 0);
  // Sky opening over a zone round the box: next to its walls the sky is
  // narrower than further away, so the cells take different colours.
  const float pts[] = {-100, -60, 0, 400, -60, 0, 400, 260, 0, -100, 260, 0};
  Element* e = elementCreate(nullptr, kElementZone, 4, pts, 40, 0, 0, 1, false, false);
  ASSERT_NE(e, nullptr);
  bqAddGlyphe(kGlypheElement, "probe", e);
  Glyphe* a = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSkyOpening)));
  ASSERT_NE(a, nullptr);
  Calcul* c = bqCreateCalcul(static_cast<Analysis*>(a->data), g, e, false);
  // Computing draws in the view's own context, as a run does.
  mainProjView->make_current();
  ASSERT_EQ(glInitCalcul(mainProjView->w(), mainProjView->h()), 1);
  c->Execute(true);
  ASSERT_EQ(c->state, calculComplete);
  mainProjView->calcul = c;
  Picture results = paint();
  EXPECT_EQ(mainProjView->calcul, c);
  EXPECT_GT(colouredPixels(results), 100);
  // Several colours: the values differ from point to point.
  std::set<int> hues;
  for (int y = 0; y < results.h; y++)
    for (int x = 0; x < results.w; x++) {
      Px p = results.at(x, y);
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60) hues.insert((p.r / 32) * 64 + (p.g / 32) * 8 + p.b / 32);
    }
  EXPECT_GE(hues.size(), 2u);
  // Under the box no sky is seen: the scale's lowest colour, blue; at the
  // zone's far corner the sky is widest: its highest, red. (Rows bottom-up,
  // the scene's middle at the view's middle, one pixel a unit.)
  const Px under = results.at(results.w / 2 + 20, results.h / 2 + 10);
  EXPECT_GT(under.b, 200);
  EXPECT_LT(under.r, 80);
  const Px corner = results.at(results.w / 2 + 220, results.h / 2 - 140);
  EXPECT_GT(corner.r, 200);
  EXPECT_LT(corner.b, 80);

  // Ctrl+click tells the value under the pointer: far out, a wide sky.
  user_notif_o->copy_label("");
  Fl::remove_timeout(notifier_user);
  daz_test::xdo("keydown ctrl");
  press(220, 140);
  const std::string told = user_notif_o->label();
  release();
  daz_test::xdo("keyup ctrl");
  // The value of the zone's sample point nearest the pointer (one step of
  // 40 units away at most), on the zone's plane.
  float x, y, z, v;
  ASSERT_EQ(sscanf(told.c_str(), "Point [%f %f %f] : %f", &x, &y, &z, &v), 4) << told;
  EXPECT_NEAR(x, 150 + 220, 40);
  EXPECT_NEAR(y, 100 - 140, 40);
  EXPECT_NEAR(z, 0, 1e-4);
  EXPECT_GT(v, 80);
  EXPECT_LE(v, 100);
  // The click selected nothing.
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 0)));
  mainProjView->calcul = nullptr;
}

// A Ctrl+click on a result tells its value in the status bar and the value
// stays there after the release, until the pointer moves; the pointer's own
// readout then gives the height above the scene's bottom, as the result
// points do, not above its top.
TEST_F(ViewTest, ACtrlClickValueStaysUntilThePointerMovesAndHeightsCountFromTheBottom) {
  // The box of the other tests, standing on a ground 10 units up: its top is
  // at 40.
  static int n = 0;
  const std::string path = bq_test::writeScene("raised_box" + std::to_string(n++) + ".urb",
                                               "RERIV-SECTION\nPOINTS\n8\n"
                                               "0 0 0 10\n1 300 0 10\n2 300 200 10\n3 0 200 10\n"
                                               "4 0 0 40\n5 300 0 40\n6 300 200 40\n7 0 200 40\n"
                                               "FACES\n6\n"
                                               "0 4 0 3 2 1\n1 4 4 5 6 7\n2 4 0 1 5 4\n3 4 1 2 6 5\n4 4 2 3 7 6\n5 4 3 0 4 7\n");
  bqOpenOutsideFile(path.c_str());
  ASSERT_EQ(modeleGlyphes->count, 1);
  Groupe* g = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  ASSERT_EQ(g->box[2], 10.0f);
  ASSERT_EQ(g->box[5], 40.0f);
  g->view = *bqGetDefaultProjection(kProjParallel);
  g->view.scale = 1.0f;
  mainProjView->groupe(g);
  mainProjView->proj = &g->view;
  const float savedZ = bqOptionsList[kDefaultZValue].fvalue;
  bqSetOption(kDefaultZValue, 1.5f);
  // Sky opening on the ground round the box; one pixel a unit, the box's
  // middle (150, 100) at the view's middle.
  const float zone[] = {-100, -60, 10, 400, -60, 10, 400, 260, 10, -100, 260, 10};
  const float line[] = {-100, -60, 10, 400, -60, 10};
  const struct {
    const char* what;
    int analysis;
    float most;  // the largest value it can give
    int type, points;
    const float* at;
    int dx, dy;  // the Ctrl+click, from the view's middle
  } cases[] = {{"sky opening on a zone", kSkyOpening, 100, kElementZone, 4, zone, 220, 140},
               {"sky opening on a polyline", kSkyOpening, 100, kElementPolyline, 2, line, -170, 160},
               // Direct and diffuse radiation of June 15 in Wh/m2: far below
               // the solar constant's 24 hours.
               {"solar access on a zone", kSolarAccess, 1367 * 24, kElementZone, 4, zone, -200, -140}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Glyphe* a = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(c.analysis)));
    ASSERT_NE(a, nullptr);
    Element* e = elementCreate(nullptr, c.type, c.points, c.at, 40, 0, 0, 1, false, false);
    ASSERT_NE(e, nullptr);
    bqAddGlyphe(kGlypheElement, c.what, e);
    Calcul* calc = bqCreateCalcul(static_cast<Analysis*>(a->data), g, e, false);
    mainProjView->make_current();
    ASSERT_EQ(glInitCalcul(mainProjView->w(), mainProjView->h()), 1);
    calc->Execute(true);
    ASSERT_EQ(calc->state, calculComplete);
    mainProjView->calcul = calc;
    paint();
    // The pointer's readout comes first, as when the user comes over the view.
    moveTo(c.dx - 20, c.dy - 20);
    daz_test::sync();
    daz_test::xdo("keydown ctrl");
    press(c.dx, c.dy);
    release();
    daz_test::xdo("keyup ctrl");
    daz_test::sync();
    Fl::wait(0.1);
    // After the release the value is still there, and nothing will clear it.
    const std::string told = user_notif_o->label() ? user_notif_o->label() : "";
    float x, y, z, v;
    ASSERT_EQ(sscanf(told.c_str(), "Point [%f %f %f] : %f", &x, &y, &z, &v), 4) << told;
    // The sample point nearest the pointer, one step of 40 away at most, on
    // the element: on the ground, 10 up.
    EXPECT_NEAR(x, 150 + c.dx, 40);
    EXPECT_NEAR(y, 100 - c.dy, 40);
    EXPECT_FLOAT_EQ(z, 10.0f);
    EXPECT_GT(v, 0);
    EXPECT_LE(v, c.most);
    EXPECT_FALSE(Fl::has_timeout(notifier_user));
    // Moved: the pointer's readout, at the default height above the bottom.
    moveTo(c.dx + 6, c.dy);
    daz_test::sync();
    Fl::wait(0.1);
    const std::string moved = user_notif_o->label() ? user_notif_o->label() : "";
    ASSERT_EQ(sscanf(moved.c_str(), "x= %f, y= %f, z= %f", &x, &y, &z), 3) << moved;
    EXPECT_NEAR(x, 150 + c.dx + 6, 1);
    EXPECT_NEAR(y, 100 - c.dy, 1);
    EXPECT_FLOAT_EQ(z, 1.5f + 10.0f);
    mainProjView->calcul = nullptr;
  }
  bqSetOption(kDefaultZValue, savedZ);
}

// ---- Results behind which the scene changes ----

// Clear hues of a picture, coarsely binned, with 30 pixels at least each:
// results and their legend take several more than an element's outline.
int hueCount(const Picture& pic) {
  std::map<int, int> bins;
  for (int y = 0; y < pic.h; y++)
    for (int x = 0; x < pic.w; x++) {
      Px p = pic.at(x, y);
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 60) bins[(p.r / 32) * 64 + (p.g / 32) * 8 + p.b / 32]++;
    }
  int n = 0;
  for (const auto& b : bins) n += b.second >= 30;
  return n;
}

// A box scene of the shell opened beside the shown one, not shown.
Groupe* openOtherBox() {
  static int n = 0;
  const std::string path = bq_test::writeScene("other_box" + std::to_string(n++) + ".urb", bq_test::kBoxScene);
  Groupe* shown = mainProjView->grp;
  Projection* proj = mainProjView->proj;
  bqOpenOutsideFile(path.c_str());
  Groupe* other = static_cast<Groupe*>(modeleGlyphes->items[modeleGlyphes->count - 1].data);
  mainProjView->groupe(shown);
  mainProjView->proj = proj;
  return other;
}

// Sky opening over a zone round the box, computed in the view's context as
// a run does.
Calcul* skyOpeningOn(Groupe* g, Element* e) {
  Glyphe* a = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSkyOpening)));
  if (!a) return nullptr;
  Calcul* c = bqCreateCalcul(static_cast<Analysis*>(a->data), g, e, false);
  mainProjView->make_current();
  EXPECT_EQ(glInitCalcul(mainProjView->w(), mainProjView->h()), 1);
  c->Execute(true);
  EXPECT_EQ(c->state, calculComplete);
  return c;
}

Element* zoneRoundTheBox() {
  const float pts[] = {-100, -60, 0, 400, -60, 0, 400, 260, 0, -100, 260, 0};
  Element* e = elementCreate(nullptr, kElementZone, 4, pts, 40, 0, 0, 1, false, false);
  if (e) bqAddGlyphe(kGlypheElement, "probe", e);
  return e;
}

// Results drawn in the view, then the scene changes behind them as the
// user changes it. A paint inside which a message runs the event loop
// paints again, without end: the program died so. Results of a scene that
// has changed are no longer drawn, the scene is, and the user is told once;
// results that still describe their scene stay, and nothing is said.
TEST_F(ViewTest, ResultsOfASceneChangedBehindThemGoAndTheUserIsToldOnce) {
  const std::string appended = bq_test::writeScene("appended.urb", bq_test::kBoxScene);
  const struct {
    const char* name;
    std::function<void(Groupe* g, Groupe* other, Calcul* c, Calcul* compared)> change;
    bool stays;
  } cases[] = {
      {"faces deleted with the Delete key",
       [](Groupe*, Groupe*, Calcul*, Calcul*) {
         drag(-160, -110, 160, -50);  // the back wall
         daz_test::key("Delete");
       },
       false},
      {"the scene turned in the transformation dialog",
       [](Groupe*, Groupe*, Calcul*, Calcul*) {
         bqTransformDialog();
         rot_z->value(30);
         to_elems->value(1);
         transf_dis_callback(nullptr, (void*)62);
         to_elems->value(0);
       },
       false},
      {"a model appended",
       [&appended](Groupe* g, Groupe*, Calcul*, Calcul*) {
         int kind = 0;
         ASSERT_GE(bqLoadGroupe(appended.c_str(), &kind, false, g), 0);
         bqMainScenesChanged();
       },
       false},
      {"a volume modelled",
       [](Groupe* g, Groupe*, Calcul*, Calcul*) {
         const float block[] = {100, 50, 80, 200, 50, 80, 200, 150, 80, 100, 150, 80};
         ASSERT_GE(g->addContour(block, 4, true), 0);
         bqMainScenesChanged();
       },
       false},
      {"the compared scene changed",
       [](Groupe*, Groupe* other, Calcul* c, Calcul* compared) {
         c->comparedTo = compared;
         c->isRead = 0;
         mainProjView->needsRedraw = 1;
         mainProjView->redraw();
         daz_test::sync();
         const float block[] = {100, 50, 80, 200, 50, 80, 200, 150, 80, 100, 150, 80};
         ASSERT_GE(other->addContour(block, 4, true), 0);
         bqMainScenesChanged();
       },
       false},
      {"another scene changed",
       [](Groupe*, Groupe* other, Calcul*, Calcul*) {
         const float block[] = {100, 50, 80, 200, 50, 80, 200, 150, 80, 100, 150, 80};
         ASSERT_GE(other->addContour(block, 4, true), 0);
         bqMainScenesChanged();
       },
       true},
      {"a face made translucent (sky opening draws every face alike)",
       [](Groupe* g, Groupe*, Calcul*, Calcul*) {
         g->contours[0].props.opacity = 0.5f;
         ++bqFaceEdits;
         bqMainScenesChanged();
       },
       true},
  };
  const std::string told = getLS("lsk_calc_7", true);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    bq_test::resetShell();
    Groupe* g = openBox();
    Groupe* other = openOtherBox();
    Element* e = zoneRoundTheBox();
    ASSERT_NE(e, nullptr);
    Calcul* c = skyOpeningOn(g, e);
    Calcul* compared = skyOpeningOn(other, e);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(compared, nullptr);
    const int bare = hueCount(paint());  // the scene and the element
    mainProjView->calcul = c;
    ASSERT_GE(hueCount(paint()), bare + 2) << "the results drawn";
    {
      bq_test::MessageWindowsAnswered answered;
      k.change(g, other, c, compared);
      // Whatever is to be shown is shown; a second would follow the first.
      daz_test::waitUntil([&] { return !answered.texts.empty(); }, k.stays ? 0.5 : 5.0);
      daz_test::sync();
      const Picture after = paint();
      if (k.stays) {
        EXPECT_EQ(mainProjView->calcul, c);
        EXPECT_GE(hueCount(after), bare + 2) << "the results are no longer drawn";
        EXPECT_TRUE(answered.texts.empty()) << answered.texts[0];
      } else {
        EXPECT_EQ(mainProjView->calcul, nullptr);
        EXPECT_LE(hueCount(after), bare) << "the results are drawn still";
        EXPECT_GT(after.count(optionColour(kBorderColor), 10), 200) << "the scene is not drawn";
        EXPECT_EQ(mainProjView->grp, g);
        EXPECT_EQ(answered.texts.size(), 1u);
        EXPECT_EQ(answered.holding(told), 1);
      }
    }
    c->comparedTo = nullptr;
    mainProjView->calcul = nullptr;
  }
}

// Results whose file has gone cannot be drawn: the paint drops them and
// draws the scene; the error is shown after the paint, once, not inside it.
TEST_F(ViewTest, ResultsThatCannotBeReadAreToldAfterThePaint) {
  Groupe* g = openBox();
  Element* e = zoneRoundTheBox();
  ASSERT_NE(e, nullptr);
  Calcul* c = skyOpeningOn(g, e);
  ASSERT_NE(c, nullptr);
  const Picture scene = paint();
  ASSERT_EQ(remove(c->resPath), 0);
  c->isRead = 0;
  mainProjView->calcul = c;
  bq_test::MessageWindowsAnswered answered;
  const Picture pic = paint();
  EXPECT_TRUE(answered.texts.empty()) << "a message window inside the paint";
  EXPECT_EQ(mainProjView->calcul, nullptr);
  EXPECT_EQ(pic.differing(scene), 0) << "the scene drawn in the same paint";
  daz_test::waitUntil([&] { return !answered.texts.empty(); }, 5.0);
  daz_test::sync();
  EXPECT_EQ(answered.texts.size(), 1u);
  EXPECT_EQ(answered.holding("Unable to open results file"), 1);
}

TEST_F(ViewTest, AnExposeRepaintsTheWholePicture) {
  openBox();
  Picture scene = paint();
  // The back buffer lost after a swap: scribbled over here.
  mainProjView->make_current();
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  mainProjView->needsRedraw = 0;
  mainProjView->damage(FL_DAMAGE_EXPOSE);
  Fl::flush();
  Picture after;
  after.w = scene.w;
  after.h = scene.h;
  after.rgb.resize(scene.rgb.size());
  mainProjView->make_current();
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, after.w, after.h, GL_RGB, GL_UNSIGNED_BYTE, after.rgb.data());
  EXPECT_EQ(after.differing(scene), 0);
  EXPECT_EQ(after.count({255, 0, 255}, 0), 0);
}

TEST_F(ViewTest, ZoomsOfAPointsResultsPanelChangeItsRowHeightDownToFifty) {
  const float pts[] = {0, 0, 0};
  Element* e = elementCreate(nullptr, kElementPoints, 1, pts, 1, 0, 0, 1, false, false);
  ASSERT_NE(e, nullptr);
  bqAddGlyphe(kGlypheElement, "panel", e);
  Glyphe* a = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(143)));
  ASSERT_NE(a, nullptr);
  Calcul panel(kGlypheCalcul);
  panel.analysis = static_cast<Analysis*>(a->data);
  panel.element = e;
  mainProjView->proj = nullptr;
  mainProjView->groupe(nullptr);
  mainProjView->calcul = &panel;
  const int kept = bqOptionsList[kHourResHeight].ivalue;
  bqSetOption(kHourResHeight, 70);
  // No events run meanwhile: the view would drop results it cannot draw.
  mainProjView->zoomIn();
  EXPECT_EQ(bqOptionsList[kHourResHeight].ivalue, 80);
  const int expected[] = {70, 60, 50, 50, 50};
  for (int v : expected) {
    mainProjView->zoomOut();
    EXPECT_EQ(bqOptionsList[kHourResHeight].ivalue, v);
  }
  // Sky opening has no hourly panel: the zooms leave it alone.
  Glyphe* so = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSkyOpening)));
  panel.analysis = static_cast<Analysis*>(so->data);
  mainProjView->zoomIn();
  EXPECT_EQ(bqOptionsList[kHourResHeight].ivalue, 50);
  mainProjView->calcul = nullptr;
  bqSetOption(kHourResHeight, kept);
}

// ---------------------------------------------------------------- input

TEST_F(ViewTest, AClickMovesAtMostFourPixelsAndPicksStackedFacesInTurn) {
  Groupe* g = openBox();
  // Seen from above, the top (face 1) lies over the bottom (face 0).
  drag(0, 0, 4, 4);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(projViewPickCount(), 2);
  // Clicked again in place: the face under it, then round again.
  drag(4, 4, 4, 4);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>{1, 0, 0, 0, 0, 0}));
  drag(2, 2, 2, 2);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>{0, 1, 0, 0, 0, 0}));
  // Five pixels is a box: this one holds no whole face and clears them.
  drag(60, 40, 65, 40);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 0)));
  // A click outside the scene selects nothing.
  drag(-250, -180, -250, -180);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 0)));
}

TEST_F(ViewTest, BoxSelectionTakesWholeFacesAndShiftToggles) {
  Groupe* g = openBox();
  // Around the whole box: every face, the walls seen edge-on included.
  drag(-160, -110, 160, 110);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 1)));
  // Shift+click toggles the nearest face under the pointer only.
  daz_test::xdo("keydown shift");
  drag(10, 10, 10, 10);
  daz_test::xdo("keyup shift");
  EXPECT_EQ(selectedFlags(g), (std::vector<int>{1, 0, 1, 1, 1, 1}));
  // Shift+box over the left half: the left wall (x = 0, face 5) toggles off,
  // the others stay as they were.
  daz_test::xdo("keydown shift");
  drag(-160, -110, -100, 110);
  daz_test::xdo("keyup shift");
  EXPECT_EQ(selectedFlags(g), (std::vector<int>{1, 0, 1, 1, 1, 0}));
  // A plain box over the top half (y from 100 to 200 in the scene, drawn
  // above the middle): the back wall only; all the others are cleared.
  drag(-160, -110, 160, -50);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>{0, 0, 0, 0, 1, 0}));
}

TEST_F(ViewTest, DeleteRemovesTheSelectedFacesAndMarksTheWorkChanged) {
  Groupe* g = openBox();
  g->modified = 0;
  WS_changed_p = 0;
  // Nothing selected: Delete changes nothing.
  daz_test::mouseTo(mainProjView, cx(), cy());
  daz_test::key("Delete");
  EXPECT_EQ(g->nbContours, 6);
  EXPECT_EQ(WS_changed_p, 0);
  drag(-160, -110, 160, -50);  // the back wall, face 4
  ASSERT_EQ(selectedFlags(g), (std::vector<int>{0, 0, 0, 0, 1, 0}));
  daz_test::key("Delete");
  ASSERT_EQ(g->nbContours, 5);
  for (int i = 0; i < g->nbContours; i++) EXPECT_EQ(g->contours[i].selected, 0);
  EXPECT_EQ(g->modified, 1);
  EXPECT_EQ(WS_changed_p, 1);
  // A click after the delete picks among the faces that remain.
  drag(0, 0, 0, 0);
  EXPECT_EQ(projViewPickCount(), 2);
  daz_test::key("BackSpace");
  EXPECT_EQ(g->nbContours, 4);
}

TEST_F(ViewTest, TheWheelZoomsByOnePointTwoAndKeepsTheZoomFactor) {
  Groupe* g = openBox();
  const float kept = bqOptionsList[kZoomFact].fvalue;
  struct Case {
    int button;
    float factor;
  } cases[] = {{4, 1.2f}, {4, 1.2f}, {5, 1 / 1.2f}};
  for (const Case& c : cases) {
    const float before = g->view.scale;
    daz_test::mouseTo(mainProjView, cx(), cy());
    daz_test::xdo("click " + std::to_string(c.button));
    // Each wheel step changes the scale.
    daz_test::waitUntil([&] { return g->view.scale != before; }, 10);
    EXPECT_NEAR(g->view.scale, before * c.factor, 1e-4) << "button " << c.button;
    EXPECT_EQ(bqOptionsList[kZoomFact].fvalue, kept);
  }
}

TEST_F(ViewTest, ARightDragRotatesTheOtherWayInTheTopFifth) {
  Groupe* g = openBox();
  const float step = bqOptionsList[kDeltaAzimut].fvalue * bqOptionsList[kProjChangeGain].fvalue;
  // Started low down: a move right by 20 pixels turns by +20 steps.
  g->view.pv[0] = 100;
  press(0, 50, 3);
  moveTo(10, 50);
  moveTo(20, 50);
  release(3);
  EXPECT_NEAR(g->view.pv[0], 100 + 20 * step, 1e-3);
  // Started in the top fifth: the same move turns the other way.
  g->view.pv[0] = 100;
  press(0, -cy() + 20, 3);
  moveTo(10, -cy() + 20);
  moveTo(20, -cy() + 20);
  release(3);
  EXPECT_NEAR(g->view.pv[0], 100 - 20 * step, 1e-3);
  // Nothing was selected by the drags.
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 0)));
}

TEST_F(ViewTest, ADragWhoseLastMotionComesWithTheReleaseIsDoneWhole) {
  // FLTK hands the pointer's motions over gathered, once the events read
  // together are handled: a release read with the last motion comes first.
  // The turn or shift must still be whole, and a right drag is no click.
  Groupe* g = openBox();
  const float step = bqOptionsList[kDeltaAzimut].fvalue * bqOptionsList[kProjChangeGain].fvalue;
  static bool menuShown;
  struct Case {
    const char* name;
    int button;
    float expectedTurn, expectedPan;
  } cases[] = {{"right drag turns", 3, 20 * step, 0}, {"middle drag shifts", 2, 0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    menuShown = false;
    // A menu popped up would hold the release in its own loop: closed
    // after a while, and the test fails.
    daz_test::Rescue rescue(
        [] {
          menuShown = true;
          daz_test::xdo("key Escape");
        },
        5.0);
    g->view.pv[0] = 100;
    g->view.panX = 0;
    press(0, 50, c.button);
    const int x = daz_test::rootX(mainProjView) + cx() + 20, y = daz_test::rootY(mainProjView) + cy() + 50;
    // The move and the release in one go: the server has both before FLTK
    // reads either.
    daz_test::xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " mouseup " +
                  std::to_string(c.button));
    daz_test::waitButtons(0);
    EXPECT_FALSE(menuShown) << "the drag was taken for a click";
    EXPECT_NEAR(g->view.pv[0], 100 + c.expectedTurn, 1e-3);
    EXPECT_NEAR(g->view.panX, c.expectedPan, 1e-4);
    EXPECT_EQ(mainProjView->rotating + mainProjView->panning, 0);
  }
}

TEST_F(ViewTest, ShiftArrowsZoomAndControlShiftArrowsPan) {
  Groupe* g = openBox();
  const float z = bqOptionsList[kZoomFact].fvalue;
  struct Case {
    const char* keys;
    float scale, panX, panY;
  } cases[] = {
      {"shift+Up", z, 0, 0},
      {"shift+Down", 1, 0, 0},
      {"ctrl+shift+Left", 1, -10, 0},
      {"ctrl+shift+Up", 1, -10, 10},
      {"ctrl+shift+Up", 1, -10, 20},
  };
  daz_test::mouseTo(mainProjView, cx(), cy());
  for (const Case& c : cases) {
    daz_test::key(c.keys);
    EXPECT_NEAR(g->view.scale, c.scale, 1e-4) << c.keys;
    EXPECT_NEAR(g->view.panX, c.panX, 1e-4) << c.keys;
    EXPECT_NEAR(g->view.panY, c.panY, 1e-4) << c.keys;
  }
}

TEST_F(ViewTest, EscapeEndsAGrabWithZeroAndAClickGivesThePoint) {
  openBox();
  // Escape typed with the pointer over the status bar, not the view.
  bq_test::later(0.3, [] {
    daz_test::xdo("mousemove " + std::to_string(mainWindow->x_root() + 300) + " " +
                  std::to_string(mainWindow->y_root() + 490));
    daz_test::xdo("key Escape");
  });
  float out[3] = {-1, -1, -1};
  EXPECT_EQ(mainProjView->grabPoint(out, false), 0);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(mainProjView->grabState, 0);
  // A left click ends it with the window pixel.
  bq_test::later(0.3, [] { daz_test::click(mainProjView, 100, 80); });
  EXPECT_EQ(mainProjView->grabPoint(out, false), 1);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 80);
  // On a face: the point just above the top face.
  bq_test::later(0.3, [] { daz_test::click(mainProjView, mainProjView->w() / 2, mainProjView->h() / 2); });
  EXPECT_EQ(mainProjView->grabPoint(out, true), 1);
  EXPECT_NEAR(out[0], 150, 1.5);
  EXPECT_NEAR(out[1], 100, 1.5);
  EXPECT_NEAR(out[2], 50.1, 1e-3);
}

TEST_F(ViewTest, ModelerClicksAddPointsOnTheFacesAndUndoDropsThem) {
  openBox();
  const float none[] = {0, 0, 0};
  mainProjView->setEditedElement(131, none, 0, nullptr);
  ASSERT_EQ(projViewModeler(), 131);
  drag(-100, 0, -100, 0);
  drag(100, 0, 100, 0);
  // The same place again adds nothing.
  drag(100, 0, 100, 0);
  ASSERT_EQ(projViewPointCount(), 2);
  const float* p = projViewPoints();
  EXPECT_NEAR(p[0], 50, 1.5);
  EXPECT_NEAR(p[3], 250, 1.5);
  EXPECT_NEAR(p[2], 50.1, 1e-3);
  EXPECT_NEAR(projViewOrients()[2], 1, 1e-5);
  daz_test::mouseTo(mainProjView, cx(), cy());
  daz_test::key("ctrl+z");
  EXPECT_EQ(projViewPointCount(), 1);
}

TEST_F(ViewTest, TheMoveToolAndTheMiddleButtonPan) {
  Groupe* g = openBox();
  mainProjView->doTranslate();
  EXPECT_EQ(mainProjView->panning, 1);
  drag(0, 0, 30, -20);
  EXPECT_NEAR(g->view.panX, 30, 1e-4);
  EXPECT_NEAR(g->view.panY, 20, 1e-4);
  EXPECT_EQ(mainProjView->panning, 0);
  // The drag selected nothing.
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 0)));
  press(0, 0, 2);
  moveTo(-10, 5);
  moveTo(-20, 10);
  release(2);
  EXPECT_NEAR(g->view.panX, 10, 1e-4);
  EXPECT_NEAR(g->view.panY, 10, 1e-4);
  // Escape ends a pan armed by the tool.
  mainProjView->doTranslate();
  daz_test::mouseTo(mainProjView, cx(), cy());
  daz_test::key("Escape");
  EXPECT_EQ(mainProjView->panning, 0);
}

TEST_F(ViewTest, WhileRecordingAVideoTheViewSelectsNothing) {
  Groupe* g = openBox();
  SequencingOn = true;
  drag(-160, -110, 160, 110);
  SequencingOn = false;
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 0)));
  drag(-160, -110, 160, 110);
  EXPECT_EQ(selectedFlags(g), (std::vector<int>(6, 1)));
}

TEST_F(ViewTest, EventsWithNoSceneDoNothing) {
  mainProjView->proj = nullptr;
  mainProjView->groupe(nullptr);
  drag(-50, -50, 50, 50);
  drag(0, 0, 0, 0);
  daz_test::key("Delete");
  daz_test::xdo("click 4");
  press(0, 0, 3);
  moveTo(30, 0);
  release(3);
  mainProjView->zoomIn();
  mainProjView->zoomOut();
  mainProjView->reset();
  mainProjView->doTranslate();
  EXPECT_EQ(mainProjView->panning, 0);
  EXPECT_EQ(projViewPickCount(), 0);
  // A projection without a scene: picking finds nothing either.
  Projection p = *bqGetDefaultProjection(kProjParallel);
  mainProjView->proj = &p;
  drag(0, 0, 0, 0);
  drag(-50, -50, 50, 50);
  daz_test::key("Delete");
  float out[3];
  EXPECT_FALSE(mainProjView->getPointMonde(10, 10, out, 0));
  mainProjView->proj = nullptr;
}

TEST_F(ViewTest, PointerOverAViewWithNoFacesLeftTellsNoCoordinates) {
  Groupe* g = openBox();
  float out[3];
  daz_test::mouseTo(mainProjView, cx() + 20, cy() + 20);
  daz_test::mouseTo(mainProjView, cx() + 30, cy() + 20);
  // Over the box the moving pointer's coordinates show: the top at z = 50.
  EXPECT_EQ(std::string(user_notif_o->label()).rfind("x= ", 0), 0u) << user_notif_o->label();
  drag(-160, -110, 160, 110);
  daz_test::key("Delete");
  ASSERT_EQ(g->nbContours, 0);
  EXPECT_FALSE(mainProjView->getPointMonde(cx(), cy(), out, 0));
  user_notif_o->copy_label("");
  daz_test::mouseTo(mainProjView, cx() + 40, cy() + 25);
  daz_test::mouseTo(mainProjView, cx() + 50, cy() + 25);
  // Nothing shows: an empty text, or none once the bar's clearing timer ran.
  const char* shown = user_notif_o->label();
  EXPECT_STREQ(shown ? shown : "", "");
  // Modeler clicks find no point to add.
  const float none[] = {0, 0, 0};
  mainProjView->setEditedElement(131, none, 0, nullptr);
  drag(0, 0, 0, 0);
  EXPECT_EQ(projViewPointCount(), 0);
}

TEST_F(ViewTest, ARightClickWithoutDragPopsTheActionsMenuUp) {
  Groupe* g = openBox();
  static bool menuShown;
  menuShown = false;
  // The menu runs a loop of its own: it is looked for from there, without
  // blocking, and closed once it shows.
  daz_test::whenOpen([] { return bq_test::waitMessageWindow(0.0) != nullptr; },
                     [] {
                       menuShown = true;
                       daz_test::xdo("key Escape");
                     },
                     300);
  const float zrot = g->view.pv[0];
  press(10, 10, 3);
  release(3);
  daz_test::waitUntil([] { return menuShown; }, 30.0);
  // The Escape closes it.
  daz_test::waitUntil([] { return bq_test::waitMessageWindow(0.0) == nullptr; }, 10.0);
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(g->view.pv[0], zrot);
}

TEST_F(ViewTest, ZoomBoxFramesTheBoxAndTheScaleStaysFinite) {
  Groupe* g = openBox();
  // A box of 100 x 50 pixels around the scene's right half.
  bq_test::later(0.3, [] { drag(50, -25, 150, 25); });
  mainProjView->zoomIn();
  const float f = std::min(631.0f / 100, 437.0f / 50);
  EXPECT_NEAR(g->view.scale, f, 1e-3);
  // Zooming in a little box again and again stops at the largest scale.
  for (int i = 0; i < 12; i++) {
    bq_test::later(0.2, [] { drag(0, 0, 12, 12); });
    mainProjView->zoomIn();
    ASSERT_TRUE(std::isfinite(g->view.scale));
  }
  EXPECT_LE(g->view.scale, kProjMaxScale);
  EXPECT_NEAR(g->view.scale, kProjMaxScale, 1);
}

}  // namespace
