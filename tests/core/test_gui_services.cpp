/*
 * Checks the services behind the computations list and the console's load progress, against
 * registries rebuilt for each fixture test. SetUp registers scenes, elements and analyses first,
 * then the computations that point to them; the tests select a sort key through the global
 * bqSortValueCode and read or sort calculGlyphes. Messages go to a recording BQ, where the
 * progress test inspects them. The last test needs no fixture and looks only at global values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "core/gui_services.h"
#include "io/file_load.h"
#include "core/options.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/recording_bq.h"

namespace {

// Registries holding scenes "beta" and "alpha", elements "Z2" and "P1", the
// analyses sky opening and visibility, and four computations over them.
class GuiServices : public ::testing::Test {
 protected:
  // As a fixture member it is constructed before SetUp and destroyed after TearDown, so it covers
  // both.
  bq_test::RecordingBQGuard guard;
  Groupe* beta = nullptr;
  Groupe* alpha = nullptr;
  Element* z2 = nullptr;
  Element* p1 = nullptr;
  Analysis* so = nullptr;
  Analysis* vs = nullptr;

  void SetUp() override {
    optionsInit();
    // The registries are global, so they are emptied before being initialised; entries left by
    // another test would shift the positions the cases rely on.
    glyphesDestroy(true);
    glyphesInit();
    beta = scene("x/beta.urb");
    alpha = scene("y/alpha.obj");
    z2 = element("Z2");
    p1 = element("P1");
    so = analysis(kSkyOpening, "Sky opening");
    vs = analysis(kVisibility, "Visibility");
    // The order of these calls fixes the entry numbers used by the tests, so a new computation
    // belongs at the end.
    calcul(beta, z2, vs, calculComplete);   // 0
    calcul(alpha, p1, so, calculNoResults);  // 1
    calcul(beta, p1, so, calculPartial);    // 2
    calcul(alpha, z2, vs, calculComplete);  // 3
  }
  void TearDown() override {
    glyphesDestroy(true);
    // The sort code is global too and would otherwise carry over into the next test.
    bqSortValueCode = 0;
  }

  static Groupe* scene(const char* path) {
    Groupe* groupe = groupeNew(nullptr, 1);
    groupe->filename(path);
    bqAddGlyphe(kGlypheModele, path, groupe);
    return groupe;
  }
  static Element* element(const char* name) {
    Element* e = new Element();
    bqAddGlyphe(kGlypheElement, name, e);
    return e;
  }
  // An analysis of its own title, whatever the analyses registered at start.
  static Analysis* analysis(int key, const char* title) {
    // Analyses are looked up by their key cast to a pointer, not by the object's address. When one
    // is already registered it is reused and the given title is ignored, which is why the tests
    // read titles back from the registry.
    Glyphe* registered = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
    if (registered) return static_cast<Analysis*>(registered->data);
    Analysis* a = new Analysis(key);
    bqAddGlyphe(kGlypheAnalysis, title, a);
    return a;
  }
  static void calcul(Groupe* groupe, Element* element, Analysis* analysis, int state) {
    Calcul* c = new Calcul(calculSingle);
    c->groupe = groupe;
    c->element = element;
    c->analysis = analysis;
    c->state = state;
    bqAddGlyphe(kGlypheCalcul, nullptr, c);
  }
  // The computations in list order, by their original position.
  std::vector<int> order(const std::vector<Calcul*>& original) const {
    // Entries are matched by data pointer, which stays the same when sorting moves them: {1, 3, 0,
    // 2} means that the computation added second now comes first.
    std::vector<int> out;
    for (int i = 0; i < calculGlyphes->count; i++)
      for (size_t k = 0; k < original.size(); k++)
        if (calculGlyphes->items[i].data == original[k]) out.push_back(static_cast<int>(k));
    return out;
  }
};

TEST_F(GuiServices, SortValueOfAComputation) {
  const char* so_title = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSkyOpening)))->title;
  const char* vs_title = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kVisibility)))->title;
  // A scene sorts by its file name without directory or extension, so "x/beta.urb" gives "beta".
  // Code 1000 gives the state as a digit: entry 0 is complete, hence "2", entry 1 has no results,
  // hence "0". The codes in the last row have no sort value and give an empty string.
  const struct {
    int code;
    int entry;
    std::string text;
  } cases[] = {
      {kGlypheModele, 0, "beta"},  {kGlypheModele, 1, "alpha"},    {kGlypheElement, 0, "Z2"},
      {kGlypheElement, 2, "P1"},   {kGlypheAnalysis, 0, vs_title}, {kGlypheAnalysis, 1, so_title},
      {1000, 0, "2"},              {1000, 1, "0"},                 {1000, 2, "1"},
      {kGlypheCalcul, 0, ""},      {0, 0, ""},                     {1001, 2, ""},
  };
  for (const auto& c : cases) {
    bqSortValueCode = c.code;
    EXPECT_EQ(bqSortValueStr(&calculGlyphes->items[c.entry]), c.text) << c.code << " entry " << c.entry;
  }
}

TEST_F(GuiServices, SortValueOfNothing) {
  Calcul bare(calculSingle);  // refers to no scene, element or analysis
  // Three degrees of nothing: a computation without references, an entry without data, and no
  // entry at all. Each must give an empty string, not a null pointer, since EXPECT_STREQ tells
  // them apart.
  Glyphe unregistered = {0, 0, kGlypheCalcul, &bare, nullptr, nullptr};
  Glyphe empty = {0, 0, kGlypheCalcul, nullptr, nullptr, nullptr};
  for (int code : {kGlypheModele, kGlypheElement, kGlypheAnalysis}) {
    bqSortValueCode = code;
    EXPECT_STREQ(bqSortValueStr(&unregistered), "") << code;
    EXPECT_STREQ(bqSortValueStr(&empty), "") << code;
    EXPECT_STREQ(bqSortValueStr(nullptr), "") << code;
  }
}

TEST_F(GuiServices, ComputationsListSortsByTheSortValue) {
  // Taken before any sorting, because the list is sorted in place and each case starts from the
  // order the previous one left.
  std::vector<Calcul*> original;
  for (int i = 0; i < calculGlyphes->count; i++) original.push_back(static_cast<Calcul*>(calculGlyphes->items[i].data));
  // The states are 2, 0, 1, 2 for entries 0 to 3, so ascending by 1000 must begin 1, 2, while 0
  // and 3 tie and may follow in either order. Two tied pairs, as with the scenes, allow four
  // orders.
  const struct {
    int code;
    bool ascending;
    std::vector<std::vector<int>> accepted;  // equal keys keep no particular order
  } cases[] = {
      {kGlypheModele, true, {{1, 3, 0, 2}, {3, 1, 0, 2}, {1, 3, 2, 0}, {3, 1, 2, 0}}},
      {kGlypheElement, false, {{0, 3, 1, 2}, {3, 0, 1, 2}, {0, 3, 2, 1}, {3, 0, 2, 1}}},
      {1000, true, {{1, 2, 0, 3}, {1, 2, 3, 0}}},
      {1000, false, {{0, 3, 2, 1}, {3, 0, 2, 1}}},
  };
  for (const auto& c : cases) {
    bqSortValueCode = c.code;
    // Both bounds are inclusive, hence count - 1.
    bqSortGlyphesByTitre(bqSortValueStr, calculGlyphes->items, 0, calculGlyphes->count - 1, c.ascending);
    const std::vector<int> got = order(original);
    bool accepted = false;
    for (const auto& a : c.accepted) accepted = accepted || got == a;
    EXPECT_TRUE(accepted) << "code " << c.code << (c.ascending ? " ascending" : " descending");
    // Sorting must also renumber the entries, so that index again equals the position in the list.
    for (int i = 0; i < calculGlyphes->count; i++) EXPECT_EQ(calculGlyphes->items[i].index, i);
  }
}

TEST_F(GuiServices, ConsoleLoadProgressNotifiesNewScenesOnly) {
  const int empty_slot = MaxNbGroupes - 1;
  ASSERT_EQ(Groupes[empty_slot], nullptr);
  // Slots are read from the scenes because groupeNew assigns them. The indices -1 and MaxNbGroupes
  // lie just outside the valid range and must be ignored, like a slot with no scene.
  const struct {
    int kind;
    int index;
    const char* notified;  // null: nothing
  } cases[] = {
      {kGlypheModele, beta->slot, " + Loaded x/beta.urb"},
      {kGlypheModele, alpha->slot, " + Loaded y/alpha.obj"},
      {kGlypheModele, empty_slot, nullptr},
      {kGlypheModele, -1, nullptr},
      {kGlypheModele, MaxNbGroupes, nullptr},
      {kGlypheElement, 0, nullptr},
      {kGlypheAnalysis, 0, nullptr},
      {kGlypheJourSol, 0, nullptr},
      {kGlypheSurfaceType, 0, nullptr},
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the size check counts this call's messages alone.
    guard.bq.messages.clear();
    bqConsoleLoadProgress(c.kind, c.index);
    if (!c.notified) {
      EXPECT_TRUE(guard.bq.messages.empty()) << c.kind << " " << c.index;
      continue;
    }
    // An assertion rather than an expectation, because the next line reads the first element.
    ASSERT_EQ(guard.bq.messages.size(), 1u);
    EXPECT_EQ(guard.bq.messages[0], (bq_test::RecordedMessage{"notify", c.notified}));
  }
}

TEST(GuiServicesConsole, NeverStopsAndStartsWithTheSun) {
  EXPECT_FALSE(bqConsoleStopTest());
  EXPECT_STREQ(dirSoleil.label, "Sun");
  EXPECT_EQ(dirSoleil.valid, 0);
  EXPECT_EQ(point_results_dy, 0);
}

}  // namespace
