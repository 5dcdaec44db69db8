// The results window driven with real clicks and keys: a zone's results drawn
// in the view (legend and colours read back from the screen), the colour
// styles, the days and hours of solar access, the comparison with the clear
// site, the export of the chosen values, and its bounded, never stale labels.
#include "gui/courbes_dialog.h"

#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Round_Button.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "analyses/eras_solar.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "gui/analyses_dialog.h"
#include "gui/computation_run.h"
#include "gui/element_dialog.h"
#include "gui/preferences_dialog.h"
#include "gui/scene_list.h"
#include "gui/toolbars.h"
#include "gui/view_dialog.h"
#include "gui_test_util.h"
#include "tests/support/app_driver.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_value_widgets.h"
#include "toolkit/daz_widgets.h"

using namespace gui_test;

namespace {

constexpr int kViewX = 121, kViewY = 44, kViewW = 631, kViewH = 437;

class ResultsWindow : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    memcpy(savedMonths, data_mois, sizeof savedMonths);
    for (auto& m : data_mois) m.valeurs[kMoisNebulosite] = 0;
    bqSetOption(kErasDirect, 1);
    bqSetOption(kErasDiffused, 1);
    bqSetOption(kErasReflected, 0);
    bqSetOption(kErasHoursDetail, 1);
    bqSetOption(kErasSunshineTimeIntervals, 0);
    bqSetOption(kIsotropicSky, 1);
    bqSetOption(kUseMeteoFile, 0);
    bqSetOption(kErasTimeStep, 0.25f);
    bqSetOption(kCompareToClearSite, 0);
    cal_sort_by = 124;
    sort_up = 1;
    bqAnalyseDialog();
    ASSERT_TRUE(pumpUntil([] { return anaDiag->visible(); }));
  }
  void TearDown() override {
    if (courbesDiag) courbesDiag->hide();
    if (anaDiag) anaDiag->hide();
    c_calcul = nullptr;
    memcpy(data_mois, savedMonths, sizeof savedMonths);
    GuiTest::TearDown();
    erasClean();
  }

  // Runs the computation from the manager with real clicks.
  void run(Calcul* c, double timeout = 60) {
    // The results window opens over the manager's run button: closed first,
    // as a user would.
    if (courbesDiag && courbesDiag->shown()) courbesDiag->hide();
    // Without a window manager nothing keeps the manager above the main
    // window, which the results window brings forward: raised again.
    daz_test::showAndWait(anaDiag);
    update_analyses_diag();
    settle();
    for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = calculGlyphes->items[i].data == c;
    click(_exe);
    ASSERT_TRUE(pumpUntil([] { return !computation_on; }, timeout));
    ASSERT_EQ(c->state, calculComplete) << "run end " << last_run_end << ", messages "
                                        << testing::PrintToString(guard.bq.messages);
  }
  // Opens the results window on it with the manager's view tool.
  void view(Calcul* c) {
    for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = calculGlyphes->items[i].data == c;
    click(findByCode(anaDiag, 64, ana_dis_callback));
    ASSERT_TRUE(pumpUntil([] { return courbesDiag && courbesDiag->visible(); }));
    // Mapped by the server before the first click.
    daz_test::showAndWait(courbesDiag);
  }
  // Draw: the results are drawn in the click's own handling.
  void draw() {
    click(findByCode(courbesDiag, 62, courbes_dis_callback));
    settle();
  }
  // Picks the item of a choice with real keys: its menu pops up under a
  // click on the item shown, and the arrows walk over the active items only.
  void choose(dazChoice* c, int item) {
    const Fl_Menu_Item* m = c->menu();
    const int from = c->mvalue() ? c->value() : 0;
    std::string keys;
    if (item > from)
      for (int i = from + 1; i <= item; i++) keys += m[i].active() ? " Down" : "";
    else
      for (int i = from - 1; i >= item; i--) keys += m[i].active() ? " Up" : "";
    pickFromMenu(c, keys + " Return");
    EXPECT_EQ(c->value(), item) << c->label();
  }
  bq_test::Screenshot shot(const std::string& name) {
    pumpUntil([] { return mainProjView->needsRedraw == 0; }, 10);
    settle();
    std::string path = temp.file(name);
    EXPECT_EQ(system(("import -window root " + path + " 2>/dev/null").c_str()), 0);
    if (const char* keep = std::getenv("BQ_KEEP_SHOTS")) (void)!system(("cp " + path + " " + keep).c_str());
    return bq_test::readImage(path);
  }
  // The view's pixels as packed colours.
  std::vector<int> viewPixels(const bq_test::Screenshot& s) {
    std::vector<int> out;
    for (int y = kViewY + 2; y < kViewY + kViewH - 2; y++)
      for (int x = kViewX + 2; x < kViewX + kViewW - 2; x++) {
        bq_test::Rgb8 p = s.at(mainWindow->x() + x, mainWindow->y() + y);
        out.push_back(p.r << 16 | p.g << 8 | p.b);
      }
    return out;
  }
  // The view's pixels left of the manager and the results window, which
  // stand over its right part and change with their own choices.
  std::vector<int> uncoveredViewPixels(const bq_test::Screenshot& s) {
    int right = kViewX + kViewW - 2;
    for (Fl_Window* w : {static_cast<Fl_Window*>(anaDiag), static_cast<Fl_Window*>(courbesDiag)})
      if (w && w->shown()) right = std::min(right, w->x() - mainWindow->x() - 1);
    std::vector<int> out;
    for (int y = kViewY + 2; y < kViewY + kViewH - 2; y++)
      for (int x = kViewX + 2; x < right; x++) {
        bq_test::Rgb8 p = s.at(mainWindow->x() + x, mainWindow->y() + y);
        out.push_back(p.r << 16 | p.g << 8 | p.b);
      }
    return out;
  }
  static int changed(const std::vector<int>& a, const std::vector<int>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
    return n;
  }
  // Colours that are neither grey nor black nor white, coarsely binned, with
  // at least 30 pixels each.
  static int hues(const std::vector<int>& px) {
    std::map<int, int> bins;
    for (int p : px) {
      int r = p >> 16, g = (p >> 8) & 255, b = p & 255;
      if (abs(r - g) < 12 && abs(g - b) < 12) continue;
      bins[(r / 32) << 6 | (g / 32) << 3 | (b / 32)]++;
    }
    int n = 0;
    for (auto& kv : bins) n += kv.second >= 30;
    return n;
  }
  Groupe* siteScene(const std::string& file, float latitude) {
    Groupe* g = scene(file);
    memset(&g->site, 0, sizeof g->site);
    g->site.latitude = latitude;
    return g;
  }
  void selectDays(const std::vector<int>& days) {
    for (int n : days) {
      Glyphe* g = bqAddGlyphe(kGlypheJourSol, "day", reinterpret_cast<void*>(static_cast<intptr_t>(n)));
      ASSERT_NE(g, nullptr);
      g->selected = 1;
    }
  }

  _data_mois savedMonths[12];
};

TEST_F(ResultsWindow, AZoneSkyOpeningIsDrawnWithItsLegendAndTheLevelsStyleChangesIt) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -6, -6, 6, 6, 0.5);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  run(c);
  // Zoomed so that the zone fills the part of the view left of the windows.
  g->view.scale = 12;
  g->view.panX = -150;
  view(c);
  EXPECT_STREQ(courbesDiag->label(), "Sky opening, site, Z");
  EXPECT_EQ(c_calcul, c);
  // Sky opening exports from the manager only.
  EXPECT_FALSE(export_->visible());
  EXPECT_TRUE(col_grp->active() && disp_grp->active());
  ASSERT_EQ(col_equi->count, courbes_colorizer->nbStops);

  choose(col_style, 0);
  draw();
  EXPECT_EQ(mainProjView->calcul, c);
  EXPECT_EQ(mainProjView->proj, &g->view);
  std::vector<int> gradient = viewPixels(shot("zone_gradient.png"));
  EXPECT_GE(hues(gradient), 4) << "the zone and its legend show several colours";

  choose(col_style, 1);
  draw();
  EXPECT_EQ(courbes_colorizer->mode, kColorLevels);
  std::vector<int> levels = viewPixels(shot("zone_levels.png"));
  EXPECT_GE(hues(levels), 3);
  EXPECT_GT(changed(gradient, levels), 500) << "the Levels style left the drawing as it was";
}

using bq_test::told;

// What the colour scale draws with.
std::vector<float> scaleState(const Colorizer* s) {
  return {float(s->mode), float(s->autoRange), s->min, s->max, float(s->levelsByStep), s->levelStep,
          float(s->requestedLevels), float(s->levelCount)};
}

// Levels no legend can show, and a range with nothing in it, typed and
// drawn, are refused with a message naming the field and what it takes:
// the typed text stays, the scale and the view stay as drawn before. A
// number of levels of -5, 0 or 1e300 drew a legend of one value over the
// whole gradient; a level step of 0, -3 or 1e-30 was put aside without a
// word. Drawn, the legend shows both ends of the drawing, in its colours,
// even for a step wider than the values' range; a step finer than the
// legend holds over that range is told once the range is known.
TEST_F(ResultsWindow, LevelsNoLegendCanShowAreRefusedAndTheLegendShowsWhatIsDrawn) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -6, -6, 6, 6, 0.5);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  run(c);
  g->view.scale = 12;
  g->view.panX = -150;
  view(c);
  choose(col_style, 0);
  click(relative_vals);
  click(niv_nbr_p);
  draw();
  ASSERT_EQ(mainProjView->calcul, c);
  const std::vector<int> drawn = uncoveredViewPixels(shot("levels_drawn.png"));
  const std::vector<float> state = scaleState(courbes_colorizer);
  auto typeInto = [](dazFloatField* field, const char* text) {
    clickAt(field, field->w() - 6, field->h() / 2);
    daz_test::key("ctrl+a");
    daz_test::typeText(text);
  };
  const std::string count = "Value (Use levels number)", step = "Value (Use level step)";
  struct Case {
    const char* what;
    bool absolute, byStep;
    const char *min, *max;  // typed when absolute
    dazFloatField** field;  // built with the window
    const char* typed;
    std::string said;
  } cases[] = {
      {"-5 levels", false, false, "", "", &niv_val, "-5",
       told("lsk_field_range_3", count.c_str(), 2.0, 60.0, "-5")},
      {"0 levels", false, false, "", "", &niv_val, "0", told("lsk_field_range_3", count.c_str(), 2.0, 60.0, "0")},
      {"1e300 levels", false, false, "", "", &niv_val, "1e300",
       told("lsk_field_range_3", count.c_str(), 2.0, 60.0, "1e300")},
      {"2.5 levels", false, false, "", "", &niv_val, "2.5",
       told("lsk_field_range_3", count.c_str(), 2.0, 60.0, "2.5")},
      {"61 levels", true, false, "0", "1", &niv_val, "61",
       told("lsk_field_range_3", count.c_str(), 2.0, 60.0, "61")},
      {"step 0", false, true, "", "", &niv_val, "0", told("lsk_field_range_2", step.c_str(), 0.0, 1e30, "0")},
      {"step -3", false, true, "", "", &niv_val, "-3", told("lsk_field_range_2", step.c_str(), 0.0, 1e30, "-3")},
      {"step 1e-30 over 0 to 1", true, true, "0", "1", &niv_val, "1e-30",
       told("lsk_courbes_levels_1", 0.0, 1.0, step.c_str(), double(1.0f / 59), 60, "1e-30")},
      {"max below min", true, true, "0.8", "0.2", &max_value, "0.2",
       told("lsk_courbes_range_1", double(0.8f), "0.2")},
      {"max equal to min", true, false, "0.5", "0.5", &max_value, "0.5",
       told("lsk_courbes_range_1", double(0.5f), "0.5")},
      {"infinite min", true, false, "1e39", "1", &min_value, "1e39",
       told("lsk_field_range_1", "Min.", -1e30, 1e30, "1e39")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    click(k.absolute ? absolute_vals : relative_vals);
    click(k.byStep ? niv_pas_p : niv_nbr_p);
    // The field under test typed last, as its value is checked.
    if (k.absolute) {
      if (*k.field != min_value) typeInto(min_value, k.min);
      if (*k.field != max_value) typeInto(max_value, k.max);
    }
    if (*k.field != niv_val) typeInto(niv_val, "10");
    typeInto(*k.field, k.typed);
    guard.bq.messages.clear();
    draw();
    EXPECT_EQ(messagesOf("warning"), std::vector<std::string>{k.said});
    EXPECT_EQ(guard.bq.messages.size(), 1u);
    EXPECT_STREQ(static_cast<Fl_Input_*>(*k.field)->value(), k.typed) << "the typed text stays";
    EXPECT_EQ(scaleState(courbes_colorizer), state) << "the scale changed";
    EXPECT_EQ(mainProjView->calcul, c);
    EXPECT_EQ(changed(uncoveredViewPixels(shot("levels_refused.png")), drawn), 0) << "the view changed";
  }

  // A step wider than the values' range: one band, whose two ends the
  // legend shows as they are drawn. The legend's entries stand 22 pixels
  // apart from 55 pixels below the view's top, the last value first.
  click(relative_vals);
  click(niv_pas_p);
  typeInto(niv_val, "100");
  guard.bq.messages.clear();
  draw();
  EXPECT_TRUE(guard.bq.messages.empty());
  const Colorizer& s = *courbes_colorizer;
  ASSERT_EQ(s.levelCount, 2);
  ASSERT_LT(s.min, s.max);
  float lowest[3], highest[3];
  courbes_colorizer->valueColor(s.min, lowest);
  courbes_colorizer->valueColor(s.max, highest);
  auto rgb = [](const float* c) {
    return bq_test::Rgb8{int(c[0] * 255 + 0.5f), int(c[1] * 255 + 0.5f), int(c[2] * 255 + 0.5f)};
  };
  bq_test::Screenshot legend = shot("levels_wide_step.png");
  const int x0 = mainWindow->x() + kViewX, y0 = mainWindow->y() + kViewY;
  auto near = [](bq_test::Rgb8 a, bq_test::Rgb8 b, int tol) {
    return abs(a.r - b.r) <= tol && abs(a.g - b.g) <= tol && abs(a.b - b.b) <= tol;
  };
  const bq_test::Rgb8 top = legend.at(x0 + 13, y0 + 55), bottom = legend.at(x0 + 13, y0 + 77);
  EXPECT_TRUE(near(top, rgb(highest), 2)) << top.r << " " << top.g << " " << top.b;
  EXPECT_TRUE(near(bottom, rgb(lowest), 2)) << bottom.r << " " << bottom.g << " " << bottom.b;
  // The zone, right of the legend, is drawn in both of them.
  int withHighest = 0, withLowest = 0;
  for (int y = y0 + 130; y < y0 + kViewH - 2; y++)
    for (int x = x0 + 130; x < x0 + 420; x++) {
      withHighest += near(legend.at(x, y), rgb(highest), 12);
      withLowest += near(legend.at(x, y), rgb(lowest), 12);
    }
  EXPECT_GT(withHighest, 0) << "the legend's last colour is not drawn";
  EXPECT_GT(withLowest, 0) << "the legend's first colour is not drawn";

  // A step finer than 60 levels over the values' range: drawn with 60
  // levels, and the user told.
  typeInto(niv_val, "1e-30");
  guard.bq.messages.clear();
  draw();
  EXPECT_EQ(s.levelCount, 60);
  EXPECT_FLOAT_EQ(s.levelStep, (s.max - s.min) / 59);
  ASSERT_EQ(messagesOf("info").size(), 1u);
  EXPECT_EQ(messagesOf("info")[0],
            told("lsk_courbes_levels_2", double(s.min), double(s.max), double(1e-30f), 60, double(s.levelStep)));
}

// Answers the save chooser with a path, a tick every tenth of a second until
// the test removes the timer: a tick that comes before the chooser shows, or
// answers a window that is not it, leaves the next tick to answer it, where a
// chain that stopped left the test waiting on a chooser nobody answered.
std::string g_save;
void answerSave(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    Fl_File_Chooser* fc = static_cast<Fl_File_Chooser*>(w->user_data());
    if (!fc || !w->shown() || !w->modal()) continue;
    fc->value(g_save.c_str());
    w->hide();
    break;
  }
  Fl::repeat_timeout(0.1, answerSave);
}

TEST_F(ResultsWindow, SolarAccessDaysHoursClearSiteAndExport) {
  Groupe* g = siteScene("/tmp/sun.urb", 45);
  selectDays({80, 172});
  Element* z = zone("Z", -6, -6, 6, 12, 1);
  Calcul* c = bqCreateCalcul(analysis(kSolarAccess), g, z, false);
  run(c);
  g->view.scale = 12;
  g->view.panX = -150;
  view(c);
  EXPECT_STREQ(courbesDiag->label(), "Solar access, sun, Z");
  ASSERT_TRUE(c_day->visible() && c_hr->visible() && c_nrj->visible() && export_->visible());
  // "TOTAL" then one item per used day.
  ASSERT_EQ(c_day->size() - 1, 3);
  EXPECT_STREQ(c_day->menu()[1].label(), "Mar 21");
  EXPECT_STREQ(c_day->menu()[2].label(), "Jun 21");
  // None and Clear site, and no other scene.
  EXPECT_EQ(c_compare->size() - 1, 2);
  EXPECT_TRUE(c_hr->active());

  // A day limits the hours to those near its sunrise and sunset.
  choose(c_day, 1);
  const jourSolaire& march = usedJours[0];
  for (int h = 0; h < 24; h++)
    EXPECT_EQ(c_hr->menu()[h + 1].active() != 0, march.lever - 0.4f < h && h < march.coucher + 0.4f) << h;
  choose(c_hr, 1 + 9);
  draw();
  EXPECT_EQ(c->analysis->readWhat[1], 1);
  EXPECT_EQ(c->analysis->readWhat[2], 10);
  std::vector<int> nine = viewPixels(shot("sa_march_9h.png"));
  choose(c_hr, 1 + 15);
  draw();
  std::vector<int> fifteen = viewPixels(shot("sa_march_15h.png"));
  EXPECT_GT(changed(nine, fifteen), 300) << "another hour drew the same picture";
  // TOTAL as day makes every hour available again.
  choose(c_day, 0);
  for (int h = 0; h < 24; h++) EXPECT_TRUE(c_hr->menu()[h + 1].active()) << h;

  // The comparison with the clear site.
  choose(c_compare, 1);
  EXPECT_TRUE(en_perc->visible());
  draw();
  EXPECT_EQ(bqOptionsList[kCompareToClearSite].ivalue, 1);
  std::vector<int> cleared = viewPixels(shot("sa_clear_site.png"));
  choose(c_compare, 0);
  EXPECT_FALSE(en_perc->visible());
  draw();
  EXPECT_EQ(bqOptionsList[kCompareToClearSite].ivalue, 0);
  std::vector<int> plain = viewPixels(shot("sa_total.png"));
  EXPECT_GT(changed(cleared, plain), 300);

  // The export of the chosen values equals a headless export of them.
  choose(c_nrj, 1);
  choose(c_day, 2);
  choose(c_hr, 1 + 12);
  g_save = temp.file("chosen.txt");
  Fl::add_timeout(0.3, answerSave);
  click(export_);
  // Written whole in the click's own handling, before the file is seen.
  pumpUntil([] { return bq_test::fileExists(g_save); });
  Fl::remove_timeout(answerSave);
  settle();
  const std::string exported = bq_test::readFile(g_save);
  ASSERT_FALSE(exported.empty());
  // The status bar says where the values went, as the other exports do.
  const std::vector<std::string> told = messagesOf("notify");
  EXPECT_NE(std::find(told.begin(), told.end(), g_save + " saved."), told.end());
  c->comparedTo = nullptr;
  c->analysis->readWhat[0] = 1;
  c->analysis->readWhat[1] = 2;
  c->analysis->readWhat[2] = 13;
  const std::string headless = temp.file("headless.txt");
  c->Export(headless.c_str(), false);
  EXPECT_EQ(exported, bq_test::readFile(headless));
}

// The results and the element editor's preview and picking share the view:
// opening the results window hides the editor, whose typed points stay.
TEST_F(ResultsWindow, OpeningHidesTheElementEditor) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  run(c);
  bqElementDialog(nullptr, false);
  ASSERT_TRUE(pumpUntil([] { return elemDiag->shown() && elemDiag->visible(); }));
  bqelem::ecoords->value("1 2 3");
  // The manager's view action, as its button runs it.
  for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = calculGlyphes->items[i].data == c;
  view_selected_calcul();
  ASSERT_TRUE(pumpUntil([] { return courbesDiag && courbesDiag->visible(); }));
  EXPECT_TRUE(courbesDiag->visible());
  EXPECT_FALSE(elemDiag->shown()) << "the element editor stays open over the results";
  EXPECT_EQ(Element::_edited, nullptr);
  EXPECT_STREQ(bqelem::ecoords->value(), "1 2 3");
  bqelem::ecoords->value("");
}

TEST_F(ResultsWindow, LabelsAreBoundedAndNeverStale) {
  const std::string longName = "/tmp/" + std::string(150, 's') + ".urb";
  Groupe* g = scene(longName);
  Element* z = zone("Z", -1, -1, 1, 1, 1);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  run(c);
  view(c);
  EXPECT_EQ(strlen(courbesDiag->label()), 95u);
  EXPECT_EQ(std::string(courbesDiag->label()).substr(0, 14), "Sky opening, s");

  // Without a colour scale the window still names the new computation.
  Groupe* g2 = scene("/tmp/other.urb");
  Calcul* c2 = bqCreateCalcul(analysis(kSkyOpening), g2, z, false);
  run(c2);
  bqCourbesDialog(c2, nullptr);
  settle();
  EXPECT_EQ(c_calcul, c2);
  EXPECT_STREQ(courbesDiag->label(), "Sky opening, other, Z");

  // Deleting what it shows hides it.
  calculGlyphes->del(&calculGlyphes->items[rowOf(calculGlyphes, c2)]);
  update_courbes_dialog();
  EXPECT_FALSE(courbesDiag->shown());
  EXPECT_EQ(c_calcul, nullptr);
}

// The widget of a group (searched in depth) labelled `label`.
Fl_Widget* labelled(Fl_Group* g, const char* label) {
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* c = g->child(i);
    if (c->label() && strcmp(c->label(), label) == 0) return c;
    if (Fl_Group* sub = c->as_group())
      if (Fl_Widget* found = labelled(sub, label)) return found;
  }
  return nullptr;
}

// The values of a zone's grid as last read into its element.
std::vector<float> gridValues(Element* z) {
  std::vector<float> out;
  for (int i = 0; i < z->totalCountOn(); i++) out.push_back(z->values[4 * i + 3]);
  return out;
}

// Solar access of a scene compared with the same scene without its wall: the
// comparison ends when the scene compared to, or its computation, is removed.
// The view then draws the computation's own values (read again), the window's
// comparison is back to "None", and a next Draw draws them again: nothing is
// left pointing at what was freed.
TEST_F(ResultsWindow, RemovingWhatIsComparedToEndsTheComparison) {
  Groupe* g = siteScene("/tmp/sun.urb", 45);
  selectDays({166});
  Element* z = zone("Z", -6, -2, 6, 12, 1);
  Calcul* c = bqCreateCalcul(analysis(kSolarAccess), g, z, false);
  run(c);
  g->view.scale = 12;
  g->view.panX = -150;
  const struct {
    const char* name;
    bool scene;  // the compared scene removed from the scene list, else its row deleted in the manager
  } cases[] = {{"compared scene removed", true}, {"compared computation deleted", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The same scene without its wall.
    testing::internal::CaptureStdout();
    Groupe* bare = new Groupe(16);
    testing::internal::GetCapturedStdout();
    const std::string file = std::string("/tmp/bare-") + (k.scene ? "a" : "b") + ".urb";
    bare->filename(file.c_str());
    bare->site = g->site;
    std::vector<float> roof = {-4, -6, 5, 0, -6, 5, 0, -2, 5, -4, -2, 5};
    bare->addContour(roof.data(), 4, true);
    bqAddGlyphe(kGlypheModele, file.c_str(), bare);
    Calcul* other = bqCreateCalcul(analysis(kSolarAccess), bare, z, false);
    run(other);

    view(c);
    draw();
    const std::vector<float> own = gridValues(z);
    std::vector<int> ownPixels = uncoveredViewPixels(shot("compare_own.png"));
    // None, Clear site, then the scene without the wall.
    ASSERT_EQ(c_compare->size() - 1, 3);
    choose(c_compare, 2);
    draw();
    ASSERT_EQ(c->comparedTo, other);
    const std::vector<float> differences = gridValues(z);
    ASSERT_NE(differences, own) << "the wall changes nothing: the test shows nothing";
    std::vector<int> comparedPixels = uncoveredViewPixels(shot("compare_differences.png"));
    ASSERT_GT(changed(ownPixels, comparedPixels), 300);

    if (k.scene) {
      remove_groupe(bare);
    } else {
      daz_test::showAndWait(anaDiag);
      update_analyses_diag();
      settle();
      for (int i = 0; i < calculGlyphes->count; i++)
        calculGlyphes->items[i].selected = calculGlyphes->items[i].data == other;
      cals->redraw();
      click(findByCode(anaDiag, 59, ana_dis_callback));
    }
    ASSERT_EQ(bqGetGlypheByData(kGlypheCalcul, other), nullptr);
    EXPECT_EQ(c->comparedTo, nullptr);
    EXPECT_EQ(c_compare->value(), 0) << "the comparison choice still names what is gone";
    EXPECT_EQ(c_compare->size() - 1, 2);
    // The view draws the computation's own values at once.
    std::vector<int> after = uncoveredViewPixels(shot("compare_removed.png"));
    EXPECT_EQ(mainProjView->calcul, c);
    EXPECT_EQ(gridValues(z), own);
    EXPECT_LT(changed(ownPixels, after), 100) << "the differences are still drawn";
    // Drawn again: its own values, nothing compared.
    draw();
    EXPECT_EQ(c->comparedTo, nullptr);
    EXPECT_EQ(gridValues(z), own);
    EXPECT_LT(changed(ownPixels, uncoveredViewPixels(shot("compare_drawn_again.png"))), 100);
  }
}

// A solar day deleted in the settings once its results are drawn: the
// results are no longer what a run would give (a new computation probing
// their file would not take it), so they end: the user is told once, the
// results window closes and the view draws them no more. The file stays:
// the days as they were again, the results come back complete.
TEST_F(ResultsWindow, ADeletedSolarDayEndsTheDrawnResultsUntilTheDaysAreTheirs) {
  Groupe* g = siteScene("/tmp/sun.urb", 45);
  Element* z = zone("Z", -6, -2, 6, 12, 1);
  Calcul* c = bqCreateCalcul(analysis(kSolarAccess), g, z, false);
  // Each case one day more, all selected; the first is deleted, drawn.
  const struct {
    const char* name;
    std::vector<int> days;
  } cases[] = {{"the only day", {166}}, {"one day of two", {166, 355}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    while (joursolGlyphes->count > 0) joursolGlyphes->del(&joursolGlyphes->items[0]);
    selectDays(k.days);
    bqSetOption(kErasHoursDetail, 1);
    force_exec->value(1);
    run(c);
    g->view.scale = 12;
    g->view.panX = -150;
    view(c);
    draw();
    const std::vector<float> own = gridValues(z);
    ASSERT_GT(*std::max_element(own.begin(), own.end()), 0.0f);
    const std::vector<int> before = uncoveredViewPixels(shot("days_before.png"));
    ASSERT_GE(hues(before), 3);
    const std::string file = c->resPath, bytes = bq_test::readFile(file);

    bqPreferencesDialog();
    daz_test::showAndWait(prefsDiag);
    // The days are on the Solar Access page.
    Fl_Widget* page = labelled(prefsDiag, "Solar Access");
    ASSERT_NE(page, nullptr);
    click(page);
    for (int i = 0; i < joursolGlyphes->count; i++) joursolGlyphes->items[i].selected = i == 0;
    bqprefs::a_jours->redraw();
    guard.bq.messages.clear();
    click(findByCode(prefsDiag, 59, eras_prefs_dis_callback));
    ASSERT_EQ(joursolGlyphes->count, static_cast<int>(k.days.size()) - 1);
    prefsDiag->hide();
    settle();
    EXPECT_EQ(c->state, calculNoResults);
    char told[2048];
    snprintf(told, sizeof told, getLS("lsk_calc_changed_1", true), getLS("lsk_calc_changed_days", true));
    EXPECT_EQ(messagesOf("warning"), std::vector<std::string>{told});
    EXPECT_FALSE(courbesDiag->shown()) << "the results window of results that ended";
    EXPECT_EQ(mainProjView->calcul, nullptr);
    EXPECT_LT(hues(uncoveredViewPixels(shot("days_deleted.png"))), hues(before)) << "the results are still drawn";
    EXPECT_EQ(bq_test::readFile(file), bytes) << "the results file stays";

    // The deleted day added again, every day selected: the days as they
    // were, the results back.
    guard.bq.messages.clear();
    selectDays({k.days[0]});
    for (int i = 0; i < joursolGlyphes->count; i++) joursolGlyphes->items[i].selected = 1;
    prefs_days_changed();
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_STREQ(c->resPath, file.c_str());
    EXPECT_TRUE(messagesOf("warning").empty());
    daz_test::showAndWait(anaDiag);
    view(c);
    draw();
    EXPECT_EQ(gridValues(z), own);
    EXPECT_LT(changed(before, uncoveredViewPixels(shot("days_drawn_again.png"))), 100);
  }
}

TEST_F(ResultsWindow, ComfortKeepsItsHoursAfterASolarAccessWithoutThem) {
  bqSetOption(kErasHoursDetail, 0);
  Groupe* g = siteScene("/tmp/sun.urb", 45);
  selectDays({172});
  Element* z = zone("Z", -1, -1, 1, 1, 1);
  Calcul* sa = bqCreateCalcul(analysis(kSolarAccess), g, z, false);
  run(sa);
  view(sa);
  EXPECT_FALSE(c_hr->active()) << "solar access without hourly detail has no hours";

  // A comfort result over the same day: its hours are always there.
  Analysis comfort(kComfort);
  Calcul cc(calculSingle);
  cc.analysis = &comfort;
  cc.groupe = g;
  cc.element = z;
  cc.state = calculComplete;
  cc.resPath = strdup(sa->resPath);
  bqCourbesDialog(&cc, courbes_colorizer);
  settle();
  EXPECT_TRUE(c_hr->active());
  EXPECT_EQ(c_hr->value(), 13);
  EXPECT_FALSE(c_hr->menu()[0].active()) << "comfort has no TOTAL hour";
  EXPECT_TRUE(c_hr->menu()[13].active());
  courbesDiag->hide();
  c_calcul = nullptr;
}

// The largest points element the editor makes, computed: the window opens
// on it with its whole points list, each item the point it names, and a
// point picked with real keys is the one drawn.
TEST_F(ResultsWindow, TheLargestPointsElementOpensWithItsWholeList) {
  Groupe* g = scene("/tmp/grid.urb");
  constexpr int kSide = 256, kCount = kSide * kSide;
  std::vector<float> p;
  for (int i = 0; i < kCount; i++) p.insert(p.end(), {-32 + 0.25f * (i % kSide), -32 + 0.25f * (i / kSide), 0.5f});
  Element* e = elementCreate(nullptr, kElementPoints, kCount, p.data(), 1, 0, 0, 1, false, false);
  ASSERT_NE(e, nullptr);
  bqAddGlyphe(kGlypheElement, "G", e);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, e, false);
  run(c, 600);
  view(c);
  EXPECT_STREQ(courbesDiag->label(), "Sky opening, grid, G");
  ASSERT_TRUE(c_pt->visible());
  ASSERT_EQ(c_pt->size() - 1, kCount + 1) << "\"All (summary)\" then every point";
  EXPECT_STREQ(c_pt->menu()[0].label(), "All (summary)");
  for (int i : {0, 1, kSide, kCount - 1}) {
    char name[64];
    snprintf(name, sizeof name, "[%.2f %.2f %.2f]", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    EXPECT_STREQ(c_pt->menu()[i + 1].label(), name) << i;
  }
  // A click pops the list up under the choice, in a window the screen
  // holds (a menu of every point would not fit), and its rows are the
  // points from the one chosen on.
  int popupHeight = 0;
  std::string firstRow;
  daz_test::whenOpen([] { return Fl::grab() != nullptr; },
                     [&] {
                       popupHeight = Fl::grab()->h();
                       bq_test::Screenshot s = shot("grid_list.png");
                       const int x = Fl::grab()->x() + 5, y = Fl::grab()->y() + 5;
                       firstRow = s.count(x, y, 100, 10, {0, 0, 128}, 40) > 100 ? "selected" : "";
                       (void)!system("xdotool key Escape >/dev/null 2>&1");
                     });
  click(c_pt);
  ASSERT_TRUE(pumpUntil([] { return !Fl::grab(); }, 10));
  EXPECT_GT(popupHeight, 100);
  EXPECT_LE(popupHeight, Fl::h());
  EXPECT_EQ(firstRow, "selected") << "the row of the chosen item is not marked";
  EXPECT_EQ(c_pt->value(), 0) << "Escape keeps the choice";
  // The keys walk the list to the third point.
  choose(c_pt, 3);
  draw();
  EXPECT_EQ(mainProjView->calcul, c);
  EXPECT_EQ(e->pointOn(), 3);
  std::vector<int> third = viewPixels(shot("grid_third_point.png"));
  choose(c_pt, 0);
  draw();
  EXPECT_EQ(e->pointOn(), 0);
  EXPECT_GT(changed(third, viewPixels(shot("grid_all_points.png"))), 300);
}

// Two scenes, the second shown; the first one's points are drawn alone
// (their panel takes the view), but their results file is gone: the Draw
// cannot read them and the results window is closed while it is under way.
// The view shows the second scene again as it was, and View and Elements
// act on it. With no scene shown, View and Elements say to show one.
TEST_F(ResultsWindow, ResultsThatCannotBeDrawnGiveTheViewBackItsScene) {
  Groupe* a = scene("/tmp/first.urb");
  Groupe* b = scene("/tmp/second.urb");
  const float two[] = {1, 1, 0, 2, 1, 0};
  Element* e = elementCreate(nullptr, kElementPoints, 2, two, 1, 0, 0, 1, false, false);
  ASSERT_NE(e, nullptr);
  bqAddGlyphe(kGlypheElement, "P", e);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), a, e, false);
  run(c);
  // The second scene shown from a double click on its row of the scene list.
  b->view.scale = 8;
  groupeListe->update();
  settle();
  const int row = groupeListe->titleH + groupeListe->thumbH;
  xdotool("mousemove --sync " + std::to_string(mainWindow->x() + groupeListe->x() + 40) + " " +
          std::to_string(mainWindow->y() + groupeListe->y() + row + row / 2) + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(pumpUntil([&] { return mainProjView->grp == b; }));
  settle();
  const std::vector<int> sceneB = uncoveredViewPixels(shot("as_it_was.png"));
  ASSERT_GT(changed(sceneB, std::vector<int>(sceneB.size(), sceneB[0])), 300) << "the scene is not drawn";
  view(c);
  ASSERT_EQ(remove(c->resPath), 0);
  // Draw, and Escape to the results window in the same breath: both are
  // handled before the view paints.
  Fl_Widget* drawButton = findByCode(courbesDiag, 62, courbes_dis_callback);
  const int x = courbesDiag->x() + drawButton->x() + drawButton->w() / 2;
  const int y = courbesDiag->y() + drawButton->y() + drawButton->h() / 2;
  xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1 key Escape");
  ASSERT_TRUE(pumpUntil([] { return !courbesDiag->shown(); }));
  settle();
  EXPECT_EQ(mainProjView->calcul, nullptr);
  EXPECT_EQ(mainProjView->grp, b);
  EXPECT_EQ(mainProjView->proj, &b->view);
  EXPECT_LT(changed(sceneB, uncoveredViewPixels(shot("given_back.png"))), 50) << "the view is not as it was";
  EXPECT_FALSE(messagesOf("error").empty()) << "the unreadable results are told";

  // View and Elements from the tool bar act on the scene shown.
  guard.bq.messages.clear();
  click(findByCode(mainWindow, 123, topbar_dis_callback));
  ASSERT_TRUE(pumpUntil([] { return viewDiag && viewDiag->visible(); }));
  viewDiag->hide();
  click(findByCode(mainWindow, 121, topbar_dis_callback));
  ASSERT_TRUE(pumpUntil([] { return elemDiag && elemDiag->visible(); }));
  elemDiag->hide();
  EXPECT_TRUE(messagesOf("info").empty()) << testing::PrintToString(guard.bq.messages);

  // No scene shown, two loaded, as a script leaves the view: the messages
  // say to show one.
  mainProjView->groupe(nullptr);
  mainProjView->proj = nullptr;
  mainProjView->needsRedraw = 1;
  mainProjView->redraw();
  settle();
  click(findByCode(mainWindow, 123, topbar_dis_callback));
  click(findByCode(mainWindow, 121, topbar_dis_callback));
  settle();
  const std::vector<std::string> said = messagesOf("info");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], getLS("lsk_cb_main_6", true));
  EXPECT_EQ(said[1], getLS("lsk_cb_main_7", true));
  EXPECT_EQ(said[0].rfind("Show a scene first", 0), 0u) << said[0];
}

// The help page of the window says for which elements and analyses it
// offers "Export", in a table; the window shows the button exactly there.
TEST_F(ResultsWindow, TheHelpPageSaysWhereTheExportButtonIs) {
  const std::string page = bq_test::readFile(bq_test::appTree() + "doc/bq_courbes_win.html");
  ASSERT_FALSE(page.empty());
  const std::regex header("<tr><th>Element</th><th>Sky opening</th><th>Visibility</th><th>Solar access</th>"
                          "<th>Comfort</th></tr>");
  ASSERT_TRUE(std::regex_search(page, header)) << page;
  const std::regex row("<tr><td>([^<]+)</td><td>(yes|no)</td><td>(yes|no)</td><td>(yes|no)</td><td>(yes|no)</td></tr>");
  std::map<std::string, std::vector<bool>> said;
  for (std::sregex_iterator m(page.begin(), page.end(), row), end; m != end; ++m)
    said[(*m)[1]] = {(*m)[2] == "yes", (*m)[3] == "yes", (*m)[4] == "yes", (*m)[5] == "yes"};
  ASSERT_EQ(said.size(), 4u) << page;

  Groupe* g = scene("/tmp/kinds.urb");
  const float two[] = {0, 0, 0, 4, 0, 0};
  const float square[] = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0};
  Element* zoneInGroup = elementCreate(nullptr, kElementZone, 4, square, 1, 0, 0, 1, false, false);
  MultiElement* group = new MultiElement(nullptr, 0);
  ASSERT_GE(group->addSubElement(zoneInGroup), 0);
  const struct {
    const char* name;
    Element* element;
  } kinds[] = {
      {"Points", elementCreate(nullptr, kElementPoints, 2, two, 1, 0, 0, 1, false, false)},
      {"Polyline", elementCreate(nullptr, kElementPolyline, 2, two, 1, 0, 0, 1, false, false)},
      {"Zone", elementCreate(nullptr, kElementZone, 4, square, 1, 0, 0, 1, false, false)},
      {"Group of elements", group},
  };
  const int keys[] = {kSkyOpening, kVisibility, kSolarAccess, kComfort};
  // Any readable file: opening reads no record.
  const std::string file = temp.file("results.trf");
  ASSERT_TRUE(bq_test::writeFile(file, "BQ-result-section\n"));
  for (const auto& k : kinds) {
    ASSERT_NE(k.element, nullptr) << k.name;
    ASSERT_EQ(said.count(k.name), 1u) << k.name;
    bqAddGlyphe(kGlypheElement, k.name, k.element);
    for (int a = 0; a < 4; a++) {
      SCOPED_TRACE(testing::Message() << k.name << " " << keys[a]);
      Analysis analysis(keys[a]);
      Calcul cc(calculSingle);
      cc.analysis = &analysis;
      cc.groupe = g;
      cc.element = k.element;
      cc.state = calculComplete;
      cc.resPath = strdup(file.c_str());
      bqCourbesDialog(&cc, courbes_colorizer);
      settle();
      ASSERT_TRUE(courbesDiag->visible());
      EXPECT_EQ(export_->visible() != 0, said[k.name][a]);
      courbesDiag->hide();
      c_calcul = nullptr;
    }
  }
}

}  // namespace
