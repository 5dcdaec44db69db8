/*
 * Exercises the registry of named entries: bqAddGlyphe files an object in the stack of its kind
 * under a title, bqGetGlypheByData finds it again, and del, bqDisposeGlyphe or glyphesDestroy
 * remove it. The stacks are globals, so the fixture rebuilds them around each of its tests and
 * empties the shared log named destroyed. The Noted types write to that log from their
 * destructors, which lets the cascade tests compare both what was deleted and in which order.
 * Growth, construction and sorting are checked last, partly on stacks and arrays built locally
 * without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/eras_solar.h"
#include "core/key_labels.h"
#include "core/options.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/recording_bq.h"

namespace {

// Objects that note their own destruction, so that a test sees exactly what
// the registry deleted.
std::vector<std::string> destroyed;

// The label is kept apart from the element's _name because registration writes the entry's title
// into _name. The log would otherwise depend on the naming rules.
struct NotedElement : Element {
  std::string label;
  explicit NotedElement(const char* l) : label(l) {}
  ~NotedElement() override { destroyed.push_back("element " + label); }
};

// Logged by numeric key rather than by title: the analysis made with kSkyOpening shows up as
// "analysis 140".
struct NotedAnalysis : Analysis {
  explicit NotedAnalysis(int key) : Analysis(key) {}
  ~NotedAnalysis() override { destroyed.push_back("analysis " + std::to_string(key)); }
};

struct NotedCalcul : Calcul {
  std::string label;
  explicit NotedCalcul(const char* l) : Calcul(calculSingle), label(l) {}
  ~NotedCalcul() override { destroyed.push_back("calcul " + label); }
};

// A day has no object behind it: the number itself travels in the pointer. The result must never
// be dereferenced or freed. Going through intptr_t gives the integer the pointer's width before
// the cast.
void* dayData(int day) { return reinterpret_cast<void*>(static_cast<intptr_t>(day)); }
// Undoes dayData, so it is meaningful only for entries whose data was made by it.
int dayOf(const Glyphe& entry) { return static_cast<int>(reinterpret_cast<intptr_t>(entry.data)); }

// Fresh stacks for every test, with a recording application object in Bq.
class Registry : public ::testing::Test {
 protected:
  // As a fixture member it is built before SetUp and destroyed after TearDown, so it is in place
  // for both.
  bq_test::RecordingBQGuard guard;

  // Also called by hand in the middle of a cascade test, so it must work from any state the stacks
  // are in.
  void SetUp() override {
    optionsInit();
    // The full destroy has to precede glyphesInit, which leaves stacks that already exist as they
    // are. Without it, entries of an earlier test would stay.
    glyphesDestroy(true);
    glyphesInit();
    // Cleared last, since destroying leftover stacks can itself add lines to the log.
    destroyed.clear();
  }
  void TearDown() override {
    glyphesDestroy(true);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(guard.bq.messages.empty()) << guard.bq.messages.front();
  }

  // A scene in the slot table, registered under the name of `path`.
  Groupe* addScene(const char* path) {
    Groupe* groupe = groupeNew(nullptr, 1);
    groupe->filename(path);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a function that returns a pointer.
    EXPECT_NE(bqAddGlyphe(kGlypheModele, path, groupe), nullptr);
    return groupe;
  }

  // Copies the titles into strings, so the result stays valid after the stack is cleared. Only the
  // entries below count are read, not the spare room up to capacity.
  static std::vector<std::string> titles(const glypheStack* stack) {
    std::vector<std::string> out;
    for (int i = 0; i < stack->count; i++) out.push_back(stack->items[i].title);
    return out;
  }
};

// ---- Unique titles ----

struct TitleCase {
  // Also decides which sort of data the loop builds for the row.
  int kind;
  const char* title;     // as handed to add
  const char* expected;  // the entry's title
};

// The rows share one set of stacks, so each expected title depends on the rows before it and their
// order matters. For "site.obj" the stem "site" is taken, which gives "site-1"; that is taken too,
// which gives "site-1-1". The suffix is appended again, not counted up.
TEST_F(Registry, TitlesAreMadeUniqueInOrderOfRegistration) {
  const TitleCase cases[] = {
      // Scenes lose directory and extension; the scan meets site then site-1.
      {kGlypheModele, "a/site.urb", "site"},
      {kGlypheModele, "b/site.urb", "site-1"},
      {kGlypheModele, "site.obj", "site-1-1"},
      {kGlypheModele, "models/archive.tar.gz", "archive.tar"},
      {kGlypheModele, "C:\\models\\block.3ds", "block"},
      {kGlypheModele, "plain", "plain"},
      {kGlypheModele, nullptr, "?"},
      // Elements, analyses and surface types keep their title, made unique.
      {kGlypheElement, "Zone", "Zone"},
      {kGlypheElement, "Zone", "Zone-1"},
      {kGlypheElement, "Zone", "Zone-1-1"},
      {kGlypheElement, "site", "site"},  // unique per kind only
      {kGlypheSurfaceType, "Grass", "Grass"},
      {kGlypheSurfaceType, "Grass", "Grass-1"},
      {kGlypheSurfaceType, "Grass-1", "Grass-1-1"},
      // Solar days are named after the day, never made unique.
      {kGlypheJourSol, nullptr, "Jun 15"},
  };
  for (const TitleCase& c : cases) {
    void* data = nullptr;
    if (c.kind == kGlypheModele) {
      Groupe* groupe = groupeNew(nullptr, 1);
      groupe->filename(c.title ? c.title : "");
      data = groupe;
    } else if (c.kind == kGlypheElement) {
      data = new Element();
    } else if (c.kind == kGlypheSurfaceType) {
      data = calloc(1, sizeof(SurfaceProps));
    } else {
      // Day 166 counts from 1 in a year of 365 days: January to May hold 151 days, and 166 - 151 =
      // 15, hence "Jun 15".
      data = dayData(166);
    }
    const Glyphe* entry = bqAddGlyphe(c.kind, c.title, data);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->title, c.expected) << (c.title ? c.title : "(null)");
    EXPECT_EQ(entry->type, c.kind);
    EXPECT_EQ(entry->selected, 0);
    EXPECT_EQ(entry->thumbnail, nullptr);
    if (c.kind == kGlypheElement) {
      // The element itself is renamed along with its entry: the second "Zone" object ends up with
      // the _name "Zone-1".
      EXPECT_STREQ(static_cast<Element*>(data)->_name, c.expected);
    }
  }
}

// The title handed in is ignored for both kinds. Days 1 to 365 give a date, for example 32 - 31 =
// 1 for "Feb 1", while 0 and 366 give "?". Repeating 166 shows that equal titles are allowed here.
TEST_F(Registry, SolarDayAndComputationTitles) {
  const struct {
    int day;
    const char* expected;
  } days[] = {{1, "Jan 1"}, {31, "Jan 31"}, {32, "Feb 1"}, {166, "Jun 15"}, {166, "Jun 15"},
              {365, "Dec 31"}, {366, "?"}, {0, "?"}};
  for (const auto& d : days) {
    const Glyphe* entry = bqAddGlyphe(kGlypheJourSol, "ignored", dayData(d.day));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->title, d.expected) << d.day;
    // A day outside the year is still registered, with its number unchanged; only its title falls
    // back to "?".
    EXPECT_EQ(dayOf(*entry), d.day);
  }

  // A computation is titled with its analysis' label, however many there are.
  NotedAnalysis analysis(kViewLengths);
  for (int i = 0; i < 2; i++) {
    Calcul* calcul = new Calcul(calculSingle);
    calcul->analysis = &analysis;
    const Glyphe* entry = bqAddGlyphe(kGlypheCalcul, "ignored", calcul);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->title, Key2Str(kViewLengths));
  }
  // No analysis is assigned to this one, so there is no label to take and the title is "?".
  const Glyphe* orphan = bqAddGlyphe(kGlypheCalcul, "ignored", new Calcul(calculSingle));
  ASSERT_NE(orphan, nullptr);
  EXPECT_STREQ(orphan->title, "?");
  // The first two computations point at the local analysis, which dies at the end of this
  // function, before TearDown. Clearing the stack here deletes them while that analysis still
  // exists.
  calculGlyphes->clear();
}

// One scan alone would give a title in use when Zone-1 stands before Zone.
TEST_F(Registry, TitleStaysUniqueWhateverTheOrderOfEntries) {
  const struct {
    std::vector<const char*> existing;
    const char* added;
    const char* expected;
  } cases[] = {
      {{"Zone-1", "Zone"}, "Zone", "Zone-1-1"},
      {{"Zone-1-1", "Zone-1", "Zone"}, "Zone", "Zone-1-1-1"},
      {{"Zone", "Zone-1"}, "Zone", "Zone-1-1"},
      {{"Zone-1"}, "Zone", "Zone"},
  };
  // First case traced: "Zone" passes "Zone-1" without a match, meets "Zone" and becomes "Zone-1".
  // That name stands earlier in the stack, so the search has to start over to find it and reach
  // "Zone-1-1".
  for (const auto& c : cases) {
    surfacepropsGlyphes->clear();
    for (const char* title : c.existing) {
      const Glyphe* entry = bqAddGlyphe(kGlypheSurfaceType, title, calloc(1, sizeof(SurfaceProps)));
      // The existing titles of a case differ from one another, so each must be kept as given.
      // Otherwise the case would not start from the order it describes.
      ASSERT_STREQ(entry->title, title);
    }
    EXPECT_STREQ(bqAddGlyphe(kGlypheSurfaceType, c.added, calloc(1, sizeof(SurfaceProps)))->title,
                 c.expected);
    std::vector<std::string> all = titles(surfacepropsGlyphes);
    // A set drops duplicates, so the sizes agree only if no title occurs twice.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
  }
}

// A unique title is never cut and never written past its buffer, however
// long the file name (the sanitizer build catches any overflow).
TEST_F(Registry, LongFileNamesGiveWholeUniqueTitles) {
  for (size_t length : {1u, 62u, 63u, 64u, 65u, 200u, 5000u}) {
    // Drops the scenes of the previous length, so each length starts without taken names.
    modeleGlyphes->clear();
    const std::string name(length, 'n');
    const std::string path = "some/dir/" + name + ".urb";
    // These scenes are given no filename: the title must come from the path passed to bqAddGlyphe.
    Groupe* first = groupeNew(nullptr, 1);
    Groupe* second = groupeNew(nullptr, 1);
    Groupe* third = groupeNew(nullptr, 1);
    EXPECT_EQ(bqAddGlyphe(kGlypheModele, path.c_str(), first)->title, name) << length;
    EXPECT_EQ(bqAddGlyphe(kGlypheModele, path.c_str(), second)->title, name + "-1") << length;
    EXPECT_EQ(bqAddGlyphe(kGlypheModele, path.c_str(), third)->title, name + "-1-1") << length;
    // Asks for a name without adding an entry, and with the bare name instead of a path. Three
    // forms are taken by now, so the fourth one is returned.
    EXPECT_EQ(std::string(get_new_glyphe_name(kGlypheModele, name.c_str())), name + "-1-1-1");
  }
}

// Three separate ways to "?": a kind that has no stack, a null name, and a kind whose stack has
// been destroyed.
TEST_F(Registry, UniqueNameOfKindWithoutStack) {
  EXPECT_STREQ(get_new_glyphe_name(kGlypheView, "View"), "?");
  EXPECT_STREQ(get_new_glyphe_name(kGlypheElement, nullptr), "?");
  // TearDown destroys the stacks a second time after this, so glyphesDestroy has to cope with
  // stacks that are already gone.
  glyphesDestroy(true);
  EXPECT_STREQ(get_new_glyphe_name(kGlypheElement, "Zone"), "?");
}

TEST_F(Registry, SceneViewIsResetToTheParallelDefault) {
  Groupe* groupe = groupeNew(nullptr, 1);
  // The default is copied into the scene, so the panX change below alters only the scene. Both the
  // code and the pan must then be replaced by registration.
  groupe->view = *bqGetDefaultProjection(103);
  groupe->view.panX = 40.0f;
  ASSERT_NE(bqAddGlyphe(kGlypheModele, "x.urb", groupe), nullptr);
  const Projection* parallel = bqGetDefaultProjection(100);
  EXPECT_EQ(groupe->view.code, 100);
  EXPECT_EQ(groupe->view.scale, parallel->scale);
  EXPECT_EQ(groupe->view.panX, parallel->panX);
  EXPECT_EQ(groupe->view.target[2], parallel->target[2]);
}

// ---- Kinds without a stack ----

TEST_F(Registry, KindsWithoutStackAreRefused) {
  // A local object is possible here only because refused kinds take no ownership. An accepted
  // entry would have TearDown delete it.
  Element element;
  for (int kind : {0, 119, static_cast<int>(kGlypheView), 127, 65535}) {
    EXPECT_EQ(bqAddGlyphe(kind, "x", &element), nullptr) << kind;
    EXPECT_EQ(bqGetGlypheByData(kind, &element), nullptr) << kind;
  }
  // Built by hand and held by no stack. Disposing of it must leave its data alone, and a null
  // entry must be accepted as well.
  Glyphe stray = {0, 0, kGlypheView, &element, nullptr, nullptr};
  bqDisposeGlyphe(&stray);
  bqDisposeGlyphe(nullptr);
  EXPECT_EQ(stray.data, &element);
}

// ---- Look-up by data ----

TEST_F(Registry, GetGlypheByData) {
  Groupe* scene = addScene("a/site.urb");
  Groupe* other = addScene("a/other.urb");
  Element* element = new Element();
  bqAddGlyphe(kGlypheElement, "P1", element);
  for (int key : {kSkyOpening, kViewLengths, kVisibility})
    bqAddGlyphe(kGlypheAnalysis, Key2Str(key), new NotedAnalysis(key));
  bqAddGlyphe(kGlypheJourSol, nullptr, dayData(80));
  bqAddGlyphe(kGlypheJourSol, nullptr, dayData(166));
  Element unregistered;

  // The data to search by depends on the kind: scenes and elements by address, days by their
  // number, and analyses by their key in pointer form, not by the address of the analysis object.
  const struct {
    int kind;
    void* data;
    const char* title;  // null: no entry
  } cases[] = {
      {kGlypheModele, scene, "site"},
      {kGlypheModele, other, "other"},
      {kGlypheElement, element, "P1"},
      {kGlypheElement, &unregistered, nullptr},
      {kGlypheAnalysis, dayData(kViewLengths), "View lengths"},
      {kGlypheAnalysis, dayData(kVisibility), "Visibility"},
      {kGlypheAnalysis, dayData(kAccoustic), nullptr},
      {kGlypheJourSol, dayData(166), "Jun 15"},
      {kGlypheJourSol, dayData(167), nullptr},
      {kGlypheView, scene, nullptr},
      {kGlypheCalcul, scene, nullptr},
  };
  for (const auto& c : cases) {
    const Glyphe* entry = bqGetGlypheByData(c.kind, c.data);
    if (!c.title) {
      EXPECT_EQ(entry, nullptr) << c.kind;
      continue;
    }
    ASSERT_NE(entry, nullptr) << c.kind << " " << c.title;
    EXPECT_STREQ(entry->title, c.title);
  }
}

// ---- Deletion and its cascade ----

// Two scenes, two elements, two analyses and a computation for each of the
// eight combinations, named scene-element-analysis.
class RegistryCascade : public Registry {
 protected:
  // Plain pointers to objects the registry owns once they are added. They dangle after a deletion
  // until SetUp fills them again.
  Groupe* scenes[2] = {};
  NotedElement* elements[2] = {};
  NotedAnalysis* analyses[2] = {};

  void SetUp() override {
    Registry::SetUp();
    // The start registers the program's own analyses; this test's analyses
    // stand in their place so that each code names exactly one of them.
    calculateurGlyphes->clear();
    scenes[0] = addScene("s0.urb");
    scenes[1] = addScene("s1.urb");
    for (int i = 0; i < 2; i++) {
      elements[i] = new NotedElement(i ? "e1" : "e0");
      bqAddGlyphe(kGlypheElement, elements[i]->label.c_str(), elements[i]);
      analyses[i] = new NotedAnalysis(i ? kViewLengths : kSkyOpening);
      bqAddGlyphe(kGlypheAnalysis, Key2Str(analyses[i]->key), analyses[i]);
    }
    // The nesting fixes each computation's place in the stack at 4*s + 2*e + a, so s0-e1-a0 stands
    // at index 2 and s1-e1-a1 at index 7. The expected orders in the tests rely on this.
    for (int s = 0; s < 2; s++)
      for (int e = 0; e < 2; e++)
        for (int a = 0; a < 2; a++) {
          std::string label = "s" + std::to_string(s) + "-e" + std::to_string(e) + "-a" + std::to_string(a);
          NotedCalcul* calcul = new NotedCalcul(label.c_str());
          calcul->groupe = scenes[s];
          calcul->element = elements[e];
          calcul->analysis = analyses[a];
          bqAddGlyphe(kGlypheCalcul, nullptr, calcul);
        }
  }

  // The cast holds only while every entry in the stack is a NotedCalcul, as SetUp makes them.
  std::vector<std::string> remainingCalculs() const {
    std::vector<std::string> out;
    for (int i = 0; i < calculGlyphes->count; i++)
      out.push_back(static_cast<NotedCalcul*>(calculGlyphes->items[i].data)->label);
    return out;
  }
};

// For element e1 the computations at indexes 7, 6, 3 and 2 go in that order, then the element.
// Removal closes gaps, so working backwards leaves the indexes still to be visited unchanged.
// Scenes do not log their end, so their case lists computations only and checks the slot table
// instead.
TEST_F(RegistryCascade, DeletingAnObjectDeletesExactlyTheComputationsUsingIt) {
  const struct {
    const char* what;
    int kind;
    int which;
    // Destroyed, in order: the computations from the last, then the object.
    std::vector<std::string> destroyed;
    std::vector<std::string> remaining;
  } cases[] = {
      {"scene s0", kGlypheModele, 0,
       {"calcul s0-e1-a1", "calcul s0-e1-a0", "calcul s0-e0-a1", "calcul s0-e0-a0"},
       {"s1-e0-a0", "s1-e0-a1", "s1-e1-a0", "s1-e1-a1"}},
      {"element e1", kGlypheElement, 1,
       {"calcul s1-e1-a1", "calcul s1-e1-a0", "calcul s0-e1-a1", "calcul s0-e1-a0", "element e1"},
       {"s0-e0-a0", "s0-e0-a1", "s1-e0-a0", "s1-e0-a1"}},
      {"analysis a0", kGlypheAnalysis, 0,
       {"calcul s1-e1-a0", "calcul s1-e0-a0", "calcul s0-e1-a0", "calcul s0-e0-a0", "analysis 140"},
       {"s0-e0-a1", "s0-e1-a1", "s1-e0-a1", "s1-e1-a1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs all eight computations again. The hand-made TearDown and SetUp stay paired
    // with the framework's own calls, and SetUp empties the log.
    TearDown();
    SetUp();
    void* object = c.kind == kGlypheModele    ? static_cast<void*>(scenes[c.which])
                   : c.kind == kGlypheElement ? static_cast<void*>(elements[c.which])
                                              : static_cast<void*>(analyses[c.which]);
    // The slot, like the key below, is read before the disposal because the object no longer
    // exists afterwards.
    const int slot = c.kind == kGlypheModele ? scenes[c.which]->slot : -1;
    void* lookup = c.kind == kGlypheAnalysis ? reinterpret_cast<void*>(static_cast<intptr_t>(analyses[c.which]->key))
                                             : object;
    Glyphe* entry = bqGetGlypheByData(c.kind, lookup);
    ASSERT_NE(entry, nullptr);
    bqDisposeGlyphe(entry);

    EXPECT_EQ(destroyed, c.destroyed);
    EXPECT_EQ(remainingCalculs(), c.remaining);
    // The surviving entries must be renumbered so that index matches position again.
    for (int i = 0; i < calculGlyphes->count; i++) EXPECT_EQ(calculGlyphes->items[i].index, i);
    EXPECT_EQ(bqGetGlypheByData(c.kind, lookup), nullptr);
    if (slot >= 0) {
      EXPECT_TRUE(Groupes == nullptr || Groupes[slot] == nullptr);
    }
  }
}

TEST_F(RegistryCascade, DeletingAComputationOrADayCascadesNothing) {
  // Index 2 is 4*0 + 2*1 + 0, that is s0-e1-a0. The entry from index 3 moves into its place, and
  // the old last place, 7, becomes the cleared one.
  calculGlyphes->del(&calculGlyphes->items[2]);
  EXPECT_EQ(destroyed, std::vector<std::string>{"calcul s0-e1-a0"});
  EXPECT_EQ(calculGlyphes->count, 7);
  EXPECT_EQ(calculGlyphes->items[2].index, 2);
  EXPECT_EQ(calculGlyphes->items[7].type, kGlypheCleared);  // the freed slot is cleared

  bqAddGlyphe(kGlypheJourSol, nullptr, dayData(166));
  // The data of a day is a number, so disposal must remove the entry without treating it as an
  // object to delete.
  bqDisposeGlyphe(&joursolGlyphes->items[0]);
  EXPECT_EQ(joursolGlyphes->count, 0);
  EXPECT_EQ(calculGlyphes->count, 7);
}

TEST_F(RegistryCascade, AnEntryOfAnotherStackIsIgnored) {
  Glyphe* scene = &modeleGlyphes->items[0];
  // The scene's index, 0, is valid in the element stack too. Deletion must therefore check that
  // the entry lies in its own array; going by index would delete e0.
  elementGlyphes->del(scene);
  calculGlyphes->del(&calculGlyphes->items[calculGlyphes->count]);  // past the last entry
  EXPECT_TRUE(destroyed.empty());
  EXPECT_EQ(modeleGlyphes->count, 2);
  EXPECT_EQ(calculGlyphes->count, 8);
}

TEST_F(RegistryCascade, ResetKeepsAnalysesDaysAndSurfaceTypes) {
  bqAddGlyphe(kGlypheJourSol, nullptr, dayData(166));
  bqAddGlyphe(kGlypheSurfaceType, "Grass", calloc(1, sizeof(SurfaceProps)));
  // Remembers the addresses, to tell a stack that was emptied from one that was freed and made
  // again.
  glypheStack* stacks[] = {modeleGlyphes, elementGlyphes, calculGlyphes, calculateurGlyphes, joursolGlyphes,
                           surfacepropsGlyphes};

  const int analysesCount = calculateurGlyphes->count;
  glyphesInit();  // already made: nothing changes
  EXPECT_EQ(calculateurGlyphes->count, analysesCount);

  // With false the scenes, elements and computations are emptied while the other three stacks keep
  // their entries. With true, further down, the stacks themselves go and their pointers become
  // null.
  glyphesDestroy(false);
  EXPECT_EQ(modeleGlyphes->count, 0);
  EXPECT_EQ(elementGlyphes->count, 0);
  EXPECT_EQ(calculGlyphes->count, 0);
  EXPECT_EQ(calculateurGlyphes->count, analysesCount);
  EXPECT_EQ(joursolGlyphes->count, 1);
  EXPECT_EQ(surfacepropsGlyphes->count, 1);
  EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), "element e0"), 1);
  // rfind with position 0 matches only at the start of the string, so this counts the "calcul"
  // lines. Each computation hangs on a scene and on an element that both go, yet it must be
  // deleted once: 8 lines, not more.
  EXPECT_EQ(std::count_if(destroyed.begin(), destroyed.end(),
                          [](const std::string& s) { return s.rfind("calcul", 0) == 0; }),
            8);
  EXPECT_EQ(stacks[0], modeleGlyphes);  // the stacks themselves stay

  glyphesDestroy(true);
  for (glypheStack* stack : {modeleGlyphes, elementGlyphes, calculGlyphes, calculateurGlyphes, joursolGlyphes,
                             surfacepropsGlyphes})
    EXPECT_EQ(stack, nullptr);
  // Counted over the whole log, so this analysis was deleted exactly once across the reset and the
  // full destroy.
  EXPECT_EQ(std::count(destroyed.begin(), destroyed.end(), "analysis 141"), 1);
}

TEST_F(Registry, ClearingAnEntryFreesWhatItOwns) {
  Glyphe* entry = bqAddGlyphe(kGlypheElement, "P", new NotedElement("p"));
  entry->selected = 1;
  // The entry takes over this block: the test does not free it, and clearGlyphe must do so before
  // it nulls the pointer.
  entry->thumbnail = static_cast<unsigned char*>(malloc(64));
  clearGlyphe(entry);
  EXPECT_EQ(destroyed, std::vector<std::string>{"element p"});
  EXPECT_EQ(entry->type, kGlypheCleared);
  EXPECT_EQ(entry->data, nullptr);
  EXPECT_EQ(entry->title, nullptr);
  EXPECT_EQ(entry->thumbnail, nullptr);
  EXPECT_EQ(entry->selected, 0);
}

// ---- Growth ----

TEST_F(Registry, StacksGrowByTwenty) {
  // The steps build on each other. Capacity changes only when an add finds the stack full: 20
  // entries still fit in 20, the 21st makes it 40, and the 41st makes it 60.
  const struct {
    int adds;
    int capacity;
  } steps[] = {{20, 20}, {21, 40}, {40, 40}, {41, 60}};
  for (const auto& s : steps) {
    while (elementGlyphes->count < s.adds) bqAddGlyphe(kGlypheElement, "E", new Element());
    EXPECT_EQ(elementGlyphes->capacity, s.capacity) << s.adds;
  }
  // Every entry survived the moves, and the room after them is cleared.
  std::set<std::string> seen;
  // Growth can move the array, so entries are read through items again here and not through
  // pointers kept from earlier adds.
  for (int i = 0; i < elementGlyphes->count; i++) {
    EXPECT_EQ(elementGlyphes->items[i].index, i);
    EXPECT_STREQ(static_cast<Element*>(elementGlyphes->items[i].data)->_name, elementGlyphes->items[i].title);
    seen.insert(elementGlyphes->items[i].title);
  }
  EXPECT_EQ(seen.size(), 41u);
  for (int i = elementGlyphes->count; i < elementGlyphes->capacity; i++) {
    EXPECT_EQ(elementGlyphes->items[i].type, kGlypheCleared);
    EXPECT_EQ(elementGlyphes->items[i].index, i);
  }

  // The analyses stack starts with room for 5.
  EXPECT_EQ(calculateurGlyphes->capacity, 5);
  // Six adds exceed 5 places whatever the stack already held, so it has to grow: 5 + 20 = 25.
  for (int i = 0; i < 6; i++) bqAddGlyphe(kGlypheAnalysis, "A", new Analysis(kSkyOpening));
  EXPECT_EQ(calculateurGlyphes->capacity, 25);
}

// Runs without the fixture, on local stacks. A requested size below 1 is raised to 1, so 0 and -3
// both give one cleared entry.
TEST(RegistryStack, ConstructorsNumberTheirEntries) {
  const struct {
    int asked;
    int capacity;
  } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}};
  for (const auto& c : cases) {
    glypheStack stack(c.asked, "test");
    EXPECT_STREQ(stack.name, "test");
    EXPECT_EQ(stack.count, 0);
    // Fatal on purpose: the loop below reads items up to the expected capacity.
    ASSERT_EQ(stack.capacity, c.capacity);
    for (int i = 0; i < c.capacity; i++) {
      EXPECT_EQ(stack.items[i].index, i);
      EXPECT_EQ(stack.items[i].type, kGlypheCleared);
    }
  }
  Glyphe* items = static_cast<Glyphe*>(calloc(3, sizeof(Glyphe)));
  for (int i = 0; i < 3; i++) {
    // A deliberately wrong index, so the check at the end shows that the constructor renumbers the
    // entries it is given.
    items[i].index = 99;
    items[i].type = kGlypheJourSol;
    items[i].data = dayData(i + 1);
  }
  // The array is handed over filled, so all three entries count as used and count equals capacity.
  // The test does not free it afterwards.
  glypheStack adopted(items, 3, "days");
  EXPECT_EQ(adopted.count, 3);
  EXPECT_EQ(adopted.capacity, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(adopted.items[i].index, i);
}

// ---- Sorting ----

int dayKey(Glyphe* entry) { return dayOf(*entry); }
const char* titleKey(Glyphe* entry) { return entry->title; }

// Data, title and selection travel together, while index, type and thumbnail stay with their
// position.
TEST_F(Registry, SortingMovesDataTitleAndSelectionOnly) {
  // The double 15 puts equal keys into every full sort.
  const int days[] = {200, 15, 166, 15, 300, 1};
  for (int day : days) bqAddGlyphe(kGlypheJourSol, nullptr, dayData(day));
  Glyphe* items = joursolGlyphes->items;
  for (int i = 0; i < 6; i++) {
    // Only day 166 is marked, so the mark can be followed to wherever that day moves.
    items[i].selected = dayOf(items[i]) == 166;
    items[i].thumbnail = static_cast<unsigned char*>(malloc(1));
  }
  std::vector<unsigned char*> thumbnails;
  for (int i = 0; i < 6; i++) thumbnails.push_back(items[i].thumbnail);

  // Both bounds are inclusive and the cases run one after another on the same array. Case three
  // sorts places 2 to 4 of 300, 200, 166, 15, 15, 1, turning 166, 15, 15 into 15, 15, 166 and
  // leaving the rest alone.
  const struct {
    int first, last;
    bool ascending;
    std::vector<int> expected;
  } cases[] = {
      {0, 5, true, {1, 15, 15, 166, 200, 300}},
      {0, 5, false, {300, 200, 166, 15, 15, 1}},
      {2, 4, true, {300, 200, 15, 15, 166, 1}},  // from the descending order above
      {3, 3, true, {300, 200, 15, 15, 166, 1}},  // one entry
      {4, 2, true, {300, 200, 15, 15, 166, 1}},  // empty range
  };
  for (const auto& c : cases) {
    bqSortGlyphesByValue(dayKey, items, c.first, c.last, c.ascending);
    std::vector<int> order;
    for (int i = 0; i < 6; i++) {
      order.push_back(dayOf(items[i]));
      EXPECT_EQ(items[i].index, i);
      EXPECT_EQ(items[i].type, kGlypheJourSol);
      EXPECT_EQ(items[i].thumbnail, thumbnails[i]);
      EXPECT_EQ(items[i].selected, dayOf(items[i]) == 166);
      EXPECT_STREQ(items[i].title, std::string(bqErasNomJour(static_cast<short>(dayOf(items[i])))).c_str());
    }
    EXPECT_EQ(order, c.expected) << c.first << ".." << c.last;
  }
}

// Many orders and duplicate keys, checked against a plain sort.
TEST(RegistrySort, AgreesWithAPlainSort) {
  // The fixed seed makes every run the same. The raw generator output is taken modulo a range
  // because the standard fixes that output but not the results of its distributions.
  std::mt19937 random(5);
  for (int round = 0; round < 300; round++) {
    const int n = static_cast<int>(random() % 60);
    // At most ten different keys, and sometimes only one, so duplicates are common in the longer
    // rounds.
    const int spread = 1 + static_cast<int>(random() % 10);
    // One spare entry keeps the array non-empty when n is 0. The sort then gets the range 0 to -1,
    // which is empty.
    std::vector<Glyphe> items(n + 1);
    std::vector<std::string> texts(n + 1);
    std::vector<int> keys;
    for (int i = 0; i < n; i++) {
      int key = static_cast<int>(random() % spread);
      texts[i] = std::string(1, static_cast<char>('a' + key));
      // The title points into texts, which must neither be resized nor reassigned while the
      // entries are in use. The letter follows the key, 3 giving "d", so sorting by title and by
      // number must agree.
      items[i] = {i, 0, kGlypheJourSol, dayData(key), &texts[i][0], nullptr};
      keys.push_back(key);
    }
    const bool ascending = random() % 2;
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());
    if (!ascending) std::reverse(expected.begin(), expected.end());

    // Copied before the first sort, so both sorts start from the same shuffled order. The copy
    // shares the title pointers.
    std::vector<Glyphe> byTitle = items;
    bqSortGlyphesByValue(dayKey, items.data(), 0, n - 1, ascending);
    bqSortGlyphesByTitre(titleKey, byTitle.data(), 0, n - 1, ascending);
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(dayOf(items[i]), expected[i]) << "round " << round;
      ASSERT_EQ(dayOf(byTitle[i]), expected[i]) << "round " << round;
      // Title and data must have moved as a pair. The order among equal keys is not checked.
      ASSERT_EQ(items[i].title[0], 'a' + dayOf(items[i]));
    }
  }
}

}  // namespace
