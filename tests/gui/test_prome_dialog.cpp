// The multi-criteria window on real windows (table edits typed and clicked,
// results drawn and read back, closing with unsaved edits) and the ranking
// problem file made from computations run for real.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Counter.H>

#include <cstdio>
#include <string>
#include <vector>

#include "analyses/promethee.h"
#include "analyses/sky_opening.h"
#include "gui/dialog_base.h"
#include "gui/prome_dialog.h"
#include "tests/analyses/calcul_test_util.h"
#include "tests/toolkit/nested_loop.h"
#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"

using namespace calc_test;

namespace {

using Messages = std::vector<bq_test::RecordedMessage>;

// A problem of named criteria (weight, values of each proposition by
// criterion) and propositions, every criterion maximised with the usual
// preference function.
PromeData* problem(const std::vector<std::pair<std::string, float>>& criteria,
                   const std::vector<std::pair<std::string, std::vector<float>>>& propositions) {
  PromeData* data = new PromeData();
  for (const auto& c : criteria) {
    PromeCritere* k = new PromeCritere();
    k->name(c.first.c_str());
    k->poids = c.second;
    k->maxp = 1;
    k->fn = 0;
    EXPECT_GE(data->add(k, false), 0);
  }
  for (const auto& p : propositions) {
    PromeProposition* q = new PromeProposition();
    q->name(p.first.c_str());
    EXPECT_GE(data->add(q, true), 0);
    for (size_t i = 0; i < p.second.size(); i++) q->valeurs[i] = p.second[i];
  }
  return data;
}

std::vector<std::string> namesOf(PromeProposition** order, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; i++) out.push_back(order[i]->nom);
  return out;
}

class PromeTest : public CalculTest {
 protected:
  void SetUp() override {
    CalculTest::SetUp();
    daz_test::openDisplay();
  }
  void TearDown() override {
    guard.bq.answers.clear();
    guard.bq.answers.push_back(true);
    bqPromeDialog(static_cast<PromeData*>(nullptr), true, true);
    daz_test::sync();
    CalculTest::TearDown();
  }
  const Messages& messages() { return guard.bq.messages; }
  // A registered scene of one wall, so that the points see different skies.
  Groupe* registeredScene(const std::string& path, float wallHeight) {
    testing::internal::CaptureStdout();
    Groupe* g = new Groupe(16);
    testing::internal::GetCapturedStdout();
    g->filename(path.c_str());
    wall(g, -30, 8, 30, 8, 0, wallHeight);
    Glyphe* entry = bqAddGlyphe(kGlypheModele, path.c_str(), g);
    EXPECT_NE(entry, nullptr);
    if (entry) entry->selected = 1;
    return g;
  }
  void selectAnalysis(int key) {
    for (int i = 0; i < calculateurGlyphes->count; i++)
      calculateurGlyphes->items[i].selected = analysis(key) == calculateurGlyphes->items[i].data;
  }
  void selectElement(Element* e) {
    for (int i = 0; i < elementGlyphes->count; i++)
      if (elementGlyphes->items[i].data == e) elementGlyphes->items[i].selected = 1;
  }
  // Runs the computation to its end; the values of its records.
  std::vector<float> compute(Analysis* a, Groupe* g, Element* e) {
    Calcul* c = bqCreateCalcul(a, g, e, false);
    EXPECT_NE(c, nullptr);
    StopAfter::arm(0);
    e->stopTest(StopAfter::test);
    c->Execute(true);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_TRUE(c->Read(false));
    std::vector<float> v;
    for (int i = 0; i < e->nbPoints; i++) v.push_back(e->values[4 * i + 3]);
    return v;
  }
};

// ---- The window ----

// Two light criteria favour X, a heavy one Y: X leads without weights and
// Y with them; Z, worst everywhere, is last in both. The best proposition
// is drawn in the unweighted and in the weighted colour.
TEST_F(PromeTest, ResultsRankTheHandWorkedProblem) {
  PromeData* data = problem({{"c1", 1}, {"c2", 1}, {"c3", 5}},
                            {{"X", {2, 2, 0}}, {"Y", {1, 1, 1}}, {"Z", {0, 0, -1}}});
  bqPromeDialog(data, true, false);
  ASSERT_NE(promeDiag, nullptr);
  daz_test::waitMapped(promeDiag);
  EXPECT_EQ(g_data->rows(), 3);
  EXPECT_EQ(g_data->cols(), 5 + 3);
  EXPECT_TRUE(g_data->visible());
  EXPECT_FALSE(prome_res->visible());

  // The results button, clicked for real.
  daz_test::click(promeDiag, 470 + 55, 370 + 12);
  ASSERT_TRUE(daz_test::waitUntil([] { return prome_res->visible(); }));
  ASSERT_EQ(prome_res->data, data);
  // Flows: without weights X outranks Y on two of three criteria and
  // both outrank Z on all; with weights Y outranks X on 5 of 7.
  EXPECT_EQ(namesOf(data->classement, 3), (std::vector<std::string>{"X", "Y", "Z"}));
  EXPECT_EQ(namesOf(data->classementPondere, 3), (std::vector<std::string>{"Y", "X", "Z"}));

  daz_test::sync();
  std::vector<unsigned char> px = daz_test::windowPixels(promeDiag);
  const int w = promeDiag->w();
  // The discs of the unweighted axis (y + 70) and of the weighted one (y + 160).
  EXPECT_GT(daz_test::countRgb(px, w, 40, 70, 520, 10, daz_test::rgbOf(216), 0), 40);
  EXPECT_GT(daz_test::countRgb(px, w, 40, 160, 520, 10, daz_test::rgbOf(0x80008000), 0), 40);
  // The best stands at the right end of each axis (x 555), the worst at the
  // left (x 45): X and Y swap places between the two axes.
  struct Disc {
    int x, y;
    Fl_Color colour;
  } discs[] = {{555, 75, 216}, {45, 75, 216}, {555, 165, 0x80008000}, {45, 165, 0x80008000}};
  for (const Disc& d : discs)
    EXPECT_GT(daz_test::countRgb(px, w, d.x - 4, d.y - 4, 8, 8, daz_test::rgbOf(d.colour), 0), 30) << d.x << " " << d.y;
  EXPECT_EQ(system("import -window root /tmp/prome_results.png"), 0);

  // Back to the data.
  daz_test::click(promeDiag, 470 + 55, 370 + 12);
  ASSERT_TRUE(daz_test::waitUntil([] { return g_data->visible(); }));
  EXPECT_FALSE(prome_res->visible());
}

// Equal flows everywhere put every proposition in the middle of the axes; a
// problem without propositions shows an empty table and frames with a
// message, never a ranking read from nowhere.
TEST_F(PromeTest, DegenerateProblemsDrawWithoutRanking) {
  PromeData* same = problem({{"c", 1}}, {{"A", {3}}, {"B", {3}}});
  bqPromeDialog(same, false, false);
  daz_test::waitMapped(promeDiag);
  EXPECT_EQ(g_data->cols(), 2 + 2) << "only weight and maximise before the propositions";
  prome_dis_callback(nullptr, reinterpret_cast<void*>(10000));
  daz_test::sync();
  ASSERT_EQ(prome_res->data, same);
  std::vector<unsigned char> px = daz_test::windowPixels(promeDiag);
  const int w = promeDiag->w(), middle = 5 + 590 / 2;
  EXPECT_GT(daz_test::countRgb(px, w, middle - 8, 68, 16, 14, daz_test::rgbOf(216), 0), 40);
  EXPECT_EQ(daz_test::countRgb(px, w, 45, 68, 40, 14, daz_test::rgbOf(216), 0), 0);

  PromeData* empty = problem({}, {});
  bqPromeDialog(empty, true, true);
  daz_test::waitMapped(promeDiag);
  EXPECT_EQ(g_data->rows(), 0);
  EXPECT_EQ(g_data->cols(), 5);
  prome_dis_callback(nullptr, reinterpret_cast<void*>(10000));
  daz_test::sync();
  EXPECT_EQ(prome_res->data, nullptr);
  EXPECT_TRUE(prome_res->visible());
}

// Clicks and typing in the table reach the problem: the maximise box, a
// proposition's value; then closing with Escape asks first.
TEST_F(PromeTest, EditsAreStoredAndClosingAsksBeforeLosingThem) {
  PromeData* data = problem({{"noise", 1}, {"sky", 2}}, {{"North", {1, 2}}, {"South", {3, 4}}});
  bqPromeDialog(data, true, true);
  daz_test::waitMapped(promeDiag);
  EXPECT_FALSE(bqPromeChanged());
  // The cells' widgets, found by the cell their user data names.
  Fl_Widget* maxBox = nullptr;
  Fl_Widget* southSky = nullptr;
  for (int i = 0; i < g_data->children(); i++) {
    Fl_Widget* c = g_data->child(i);
    if (dynamic_cast<Fl_Check_Button*>(c) && c->user_data() == reinterpret_cast<void*>(1)) maxBox = c;
    if (dynamic_cast<dazFloatField*>(c) && c->user_data() == reinterpret_cast<void*>(1000000 + 1)) southSky = c;
  }
  ASSERT_NE(maxBox, nullptr);
  ASSERT_NE(southSky, nullptr);
  EXPECT_EQ(static_cast<dazFloatField*>(southSky)->value(), 4.0f);
  // The maximise box of the first criterion.
  daz_test::click(promeDiag, maxBox->x() + maxBox->w() / 2, maxBox->y() + maxBox->h() / 2);
  EXPECT_TRUE(daz_test::waitUntil([&] { return data->criteres[0]->maxp == 0; }));
  // South's value for "sky": its field clicked, its text selected, typed over.
  daz_test::click(promeDiag, southSky->x() + southSky->w() / 2, southSky->y() + southSky->h() / 2);
  daz_test::key("ctrl+a");
  daz_test::typeText("7.5");
  EXPECT_TRUE(daz_test::waitUntil([&] { return data->propositions[1]->valeurs[1] == 7.5f; }))
      << data->propositions[1]->valeurs[1];
  EXPECT_TRUE(bqPromeChanged());
  EXPECT_EQ(system("import -window root /tmp/prome_table.png"), 0);

  // No: the window stays with its problem.
  guard.bq.answers.push_back(false);
  daz_test::mouseTo(promeDiag, 300, 385);
  daz_test::key("Escape");
  ASSERT_NE(promeDiag, nullptr);
  EXPECT_TRUE(promeDiag->visible());
  EXPECT_EQ(edited_prome, data);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back().kind, "ask");
  // Yes: closed, its problem gone.
  guard.bq.answers.push_back(true);
  daz_test::key("Escape");
  EXPECT_TRUE(daz_test::waitUntil([] { return promeDiag == nullptr; }));
  EXPECT_EQ(edited_prome, nullptr);
}

// A criterion and a proposition named in the prompt get their row and
// column, with fields in their cells at once.
TEST_F(PromeTest, AddedCriteriaAndPropositionsGetTheirCells) {
  PromeData* data = problem({{"c", 1}}, {{"A", {1}}});
  bqPromeDialog(data, true, true);
  daz_test::waitMapped(promeDiag);
  struct Case {
    int code;
    const char* name;
    int rows, cols;
  } cases[] = {{3000, "wind", 2, 5 + 1}, {4000, "B", 2, 5 + 2}};
  for (const Case& c : cases) {
    const Case* current = &c;
    daz_test::Rescue rescue([] { msgDiag->hide(); });
    daz_test::later(0.3, [current] {
      daz_test::waitMapped(msgDiag);
      daz_test::mouseTo(msgDiag, 60, 10);
      daz_test::typeText(current->name);
      daz_test::key("Return");
    });
    prome_dis_callback(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(c.code)));
    EXPECT_EQ(g_data->rows(), c.rows) << c.name;
    EXPECT_EQ(g_data->cols(), c.cols) << c.name;
  }
  EXPECT_STREQ(data->criteres[1]->nom, "wind");
  EXPECT_STREQ(data->propositions[1]->nom, "B");
  // Every criterion-by-proposition cell holds a value field.
  int fields = 0;
  for (int i = 0; i < g_data->children(); i++)
    fields += dynamic_cast<dazFloatField*>(g_data->child(i)) != nullptr;
  EXPECT_EQ(fields, 2 * 2 + 2 * 2) << "q and p of two criteria, four values";
  EXPECT_TRUE(bqPromeChanged());
}

// ---- The problem file ----

// Two scenes, sky opening and a two-point element: one criterion per point,
// the scenes as propositions holding the computed openings; read back as a
// problem. A scene whose computation is missing gets zeros in their places.
TEST_F(PromeTest, TheGeneratedFileHoldsTheComputedValues) {
  Groupe* low = registeredScene("/work/scenes/low.urb", 4);
  Groupe* high = registeredScene("/work/scenes/high.urb", 20);
  PointElement* e = points("Court & yard", {0, 0, 0, 0, 6, 0});
  selectElement(e);
  selectAnalysis(kSkyOpening);
  Analysis* so = analysis(kSkyOpening);
  const std::vector<float> lowValues = compute(so, low, e);
  const std::vector<float> highValues = compute(so, high, e);
  ASSERT_EQ(lowValues.size(), 2u);
  EXPECT_LT(highValues[1], lowValues[1]) << "the higher wall hides more sky";

  EXPECT_EQ(bqMCAnalysisPrepare(), 1) << "every computation is complete";
  const std::string path = temp.path() + "mc.xml";
  ASSERT_EQ(bqMCAnalysisGenerateFile(const_cast<char*>(path.c_str())), 1);
  auto values = [](const std::vector<float>& v) {
    std::string s;
    for (float x : v) {
      char one[32];
      snprintf(one, sizeof one, "%f ", x);
      s += one;
    }
    return s;
  };
  const std::string tail = "\" poids=\"1\" maxp=\"1\" fn=\"0\" param1=\"0.000000\" param2=\"0.000000\" "
                           "range=\"0.000000 0.000000\"/>";
  const std::string expected =
      std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<doc>\n<promethee>") +
      "\n<critere nom=\"SO-Court &amp; yard [0.00 0.00 0.00]" + tail +
      "\n<critere nom=\"SO-Court &amp; yard [0.00 6.00 0.00]" + tail +
      "\n<proposition nom=\"low\" valeurs=\"" + values(lowValues) + "\"/>" +
      "\n<proposition nom=\"high\" valeurs=\"" + values(highValues) + "\"/>" +
      "\n</promethee>\n</doc>";
  EXPECT_EQ(bq_test::readFile(path), expected);
  EXPECT_EQ(messages().back().text, ".");

  PromeData* read = bqPromeReadDataFromFile(path.c_str());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->nproposition, 2);
  ASSERT_EQ(read->ncritere, 2);
  EXPECT_NEAR(read->propositions[1]->valeurs[1], highValues[1], 1e-5);
  delete read;

  // A third scene without computations: the user is asked, its values are
  // zeros and the others stay under their criteria.
  registeredScene("/work/scenes/bare.urb", 1);
  guard.bq.answers.push_back(false);
  EXPECT_EQ(bqMCAnalysisPrepare(), -1);
  EXPECT_EQ(messages().back().kind, "ask");
  EXPECT_EQ(messages().back().text.rfind("1 computations", 0), 0u) << messages().back().text;
  ASSERT_EQ(bqMCAnalysisGenerateFile(const_cast<char*>(path.c_str())), 1);
  EXPECT_NE(bq_test::readFile(path).find("<proposition nom=\"bare\" valeurs=\"0.000000 0.000000 \"/>"),
            std::string::npos);
}

TEST_F(PromeTest, TheGeneratorRefusesASmallSelectionAndAnUnwritablePath) {
  registeredScene("/work/scenes/only.urb", 4);
  PointElement* e = points("P", {0, 0, 0});
  selectElement(e);
  selectAnalysis(kSkyOpening);
  const std::string path = temp.path() + "mc.xml";
  struct Case {
    const char* name;
    const char* path;
    const char* key;
    const char* kind;
  } cases[] = {
      {"one scene", path.c_str(), "lsk_ana_prome_3", "info"},
      {"no folder", "/nonexistent/dir/mc.xml", "lsk_ana_prome_5", "error"},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "no folder") registeredScene("/work/scenes/other.urb", 4);
    guard.bq.messages.clear();
    EXPECT_EQ(bqMCAnalysisGenerateFile(const_cast<char*>(c.path)), -1) << c.name;
    ASSERT_FALSE(messages().empty()) << c.name;
    EXPECT_EQ(messages().back().kind, c.kind) << c.name;
    EXPECT_FALSE(bq_test::fileExists(path)) << c.name;
  }
  guard.bq.answers.push_back(false);
  EXPECT_EQ(bqMCAnalysisPrepare(), -1) << "asked about missing computations, answered no";
}

// Only flag 0 collects, in registry order.
TEST_F(PromeTest, CollectingFollowsTheSelection) {
  Groupe* a = registeredScene("/work/scenes/a.urb", 4);
  registeredScene("/work/scenes/b.urb", 4);
  modeleGlyphes->items[1].selected = 0;
  PointElement* e1 = points("E1", {0, 0, 0});
  PointElement* e2 = points("E2", {1, 0, 0});
  selectElement(e2);
  selectAnalysis(kSkyOpening);
  (void)e1;
  Analysis* an[8];
  Groupe* sc[8];
  Element* el[8];
  int na, ns, ne;
  mca_collect_AGE(0, an, sc, el, &na, &ns, &ne);
  EXPECT_EQ(na, 1);
  EXPECT_EQ(an[0], analysis(kSkyOpening));
  ASSERT_EQ(ns, 1);
  EXPECT_EQ(sc[0], a);
  ASSERT_EQ(ne, 1);
  EXPECT_EQ(el[0], e2);
  mca_collect_AGE(1, an, sc, el, &na, &ns, &ne);
  EXPECT_EQ(na + ns + ne, 0);
}

}  // namespace
