// Computations saved in a workspace and opened again, computed for real on a
// small street canyon: finished results come back finished (state, path,
// readable, exportable), whatever order their solar days were chosen in;
// results that another run would not write stay as they were; a results
// file opened on its own is complete only when it holds every point of the
// scene as it is now.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "analyses/calcul.h"
#include "analyses/comfort.h"
#include "analyses/modeler_element.h"
#include "analyses/workspace.h"
#include "io/file_load.h"
#include "io/scene_export.h"
#include "toolkit/daz_files.h"
#include "solar_test_util.h"

using namespace solar_test;
using calc_test::StopAfter;

namespace {

using Messages = std::vector<bq_test::RecordedMessage>;

struct Kept {
  int key;
  int state;
  std::string path, bytes;
};

class ReopenTest : public SolarTest {
 protected:
  void SetUp() override {
    SolarTest::SetUp();
    bqSetOption(kErasTimeStep, 0.5f);
    // The canyon: a ground, two blocks of 20 m across a 10 m street.
    Groupe* g = scene(temp.file("canyon-made.urb"));
    roof(g, -60, -60, 60, 60, 0);
    wall(g, -30, 5, 30, 5, 0, 20);
    wall(g, -30, -5, 30, -5, 0, 20);
    roof(g, -30, 5, 30, 40, 20);
    roof(g, -30, -40, 30, -5, 20);
    sceneFile = temp.file("canyon.urb");
    ASSERT_EQ(bqExportGroupe(g, sceneFile.c_str(), "urb", false), 1);
    workspace = temp.file("work.bqw");
  }

  // The canyon read from its file (or from a copy of it) and registered, at
  // latitude 46.
  Groupe* load(const std::string& file = "") {
    int kind = 0;
    const std::string path = file.empty() ? sceneFile : file;
    testing::internal::CaptureStdout();
    const int slot = bqLoadFile(path.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kind, kFileScene);
    if (slot < 0) return nullptr;
    Groupe* g = Groupes[slot];
    g->site.latitude = 46.0f;
    bqAddGlyphe(kGlypheModele, path.c_str(), g);
    return g;
  }
  Calcul* run(Analysis* a, Groupe* g, Element* e, bool restart = true, int stopAt = 0) {
    Calcul* c = bqCreateCalcul(a, g, e, false);
    StopAfter::arm(stopAt);
    e->stopTest(StopAfter::test);
    c->Execute(restart);
    return c;
  }
  std::vector<Kept> keep() {
    std::vector<Kept> out;
    for (int i = 0; i < calculGlyphes->count; i++) {
      Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
      out.push_back({c->analysis->key, c->state, c->resPath ? c->resPath : "",
                     c->resPath ? bq_test::readFile(c->resPath) : ""});
    }
    return out;
  }
  // Saves the workspace, then opens it as a new session would.
  int saveAndOpen() {
    EXPECT_EQ(bqSaveWorkspace(workspace.c_str(), false), 1);
    return openWorkspace();
  }
  int openWorkspace() {
    int kind = 0;
    testing::internal::CaptureStdout();
    bqLoadFile(workspace.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kind, kFileWorkspace);
    return kind;
  }
  Calcul* calculOf(int key) {
    for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
      Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
      if (c->analysis->key == key) return c;
    }
    return nullptr;
  }
  std::vector<int> registryDays() {
    std::vector<int> days;
    for (int i = 0; i < joursolGlyphes->count; i++)
      days.push_back(static_cast<int>(reinterpret_cast<intptr_t>(joursolGlyphes->items[i].data)));
    return days;
  }
  // The canyon with the four analyses run to the end on two points of the
  // street, the days chosen June 15 first, then March 21; the points
  // lifted onto the highest face and turned by vectors of their own with
  // `used`.
  std::vector<Kept> computeAll(bool used = false) {
    Groupe* g = load();
    EXPECT_NE(g, nullptr);
    selectDays({kJune15, kMarch21});
    g->contours[1].selected = 1;  // the north block's wall, for visibility
    Element* e = points("street", {0, 0, 1, 10, 2, 1});
    if (used) {
      const float vectors[] = {0, 1, 0, 0, -0.6f, 0.8f};
      e->topz(true);
      e->setOrientVect(vectors, 2);
    }
    for (int key : {kSkyOpening, kVisibility, kSolarAccess, kComfort}) {
      Calcul* c = run(analysis(key), g, e);
      EXPECT_EQ(c->state, calculComplete) << key;
    }
    g->contours[1].selected = 0;
    return keep();
  }

  std::string sceneFile, workspace;
};

TEST_F(ReopenTest, FinishedResultsComeBackFinishedReadableAndExportable) {
  const std::vector<Kept> before = computeAll();
  ASSERT_EQ(before.size(), 4u);
  guard.bq.messages.clear();
  saveAndOpen();
  EXPECT_EQ(registryDays(), (std::vector<int>{kMarch21, kJune15})) << "the days come back sorted";
  const std::vector<Kept> after = keep();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); i++) {
    SCOPED_TRACE(Key2Str(after[i].key));
    EXPECT_EQ(after[i].state, calculComplete);
    EXPECT_EQ(after[i].path, before[i].path);
    EXPECT_EQ(after[i].bytes, before[i].bytes) << "opening never writes a results file";
    Calcul* c = calculOf(after[i].key);
    ASSERT_TRUE(c->Read(false)) << "viewable";
    const std::string exported = temp.file("export.txt");
    remove(exported.c_str());
    c->Export(exported.c_str(), true);
    EXPECT_FALSE(bq_test::readFile(exported).empty()) << "exportable";
  }
  EXPECT_TRUE(guard.bq.messages.empty() ||
              std::all_of(guard.bq.messages.begin(), guard.bq.messages.end(),
                          [](const bq_test::RecordedMessage& m) { return m.kind == "notify"; }));
  // Running them again computes nothing.
  for (int key : {kSkyOpening, kVisibility, kSolarAccess, kComfort}) {
    SCOPED_TRACE(Key2Str(key));
    Calcul* c = calculOf(key);
    const std::string bytes = bq_test::readFile(c->resPath);
    StopAfter::arm(0);
    c->element->stopTest(StopAfter::test);
    Groupe* g = c->groupe;
    if (key == kVisibility) g->contours[1].selected = 1;
    c->Execute(false);
    g->contours[1].selected = 0;
    EXPECT_EQ(StopAfter::calls, 0);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(c->resPath), bytes);
  }
}

// Points lifted onto the highest face and turned by vectors of their own:
// every analysis writes the record of that use in its header, and reads its
// own header block past it, so that the workspace opened again finds every
// computation complete and a run computes nothing.
TEST_F(ReopenTest, ResultsOfLiftedAndTurnedPointsComeBackFinished) {
  const std::vector<Kept> before = computeAll(true);
  ASSERT_EQ(before.size(), 4u);
  saveAndOpen();
  for (const Kept& b : before) {
    SCOPED_TRACE(Key2Str(b.key));
    EXPECT_NE(b.bytes.find("\n<ElementUse> 1\n1 2\n"), std::string::npos);
    Calcul* c = calculOf(b.key);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->element->topz());
    EXPECT_EQ(c->state, calculComplete);
    StopAfter::arm(0);
    c->element->stopTest(StopAfter::test);
    if (b.key == kVisibility) c->groupe->contours[1].selected = 1;
    c->Execute(false);
    c->groupe->contours[1].selected = 0;
    EXPECT_EQ(StopAfter::calls, 0);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(b.path), b.bytes);
  }
}

// Saved with December 21 alone (the day the program starts with taken
// away), a workspace opened into a fresh session (June 15 selected, nothing
// else) has December 21 alone: its solar computations come back finished,
// and running them again computes nothing.
TEST_F(ReopenTest, SolarResultsOfTheSavedDaysComeBackFinishedInAFreshSession) {
  constexpr int kDecember21 = 355;
  joursolGlyphes->clear();
  Groupe* g = load();
  selectDays({kDecember21});
  Element* e = points("street", {0, 0, 1, 10, 2, 1});
  for (int key : {kSolarAccess, kComfort}) ASSERT_EQ(run(analysis(key), g, e)->state, calculComplete) << key;
  const std::vector<Kept> before = keep();
  ASSERT_EQ(bqSaveWorkspace(workspace.c_str(), false), 1);
  // A fresh session.
  glyphesDestroy(false);
  joursolGlyphes->clear();
  selectDays({kErasStartDay});
  openWorkspace();
  ASSERT_EQ(registryDays(), (std::vector<int>{kDecember21}));
  ASSERT_EQ(joursolGlyphes->items[0].selected, 1);
  for (const Kept& b : before) {
    SCOPED_TRACE(Key2Str(b.key));
    Calcul* c = calculOf(b.key);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state, calculComplete);
    StopAfter::arm(0);
    c->element->stopTest(StopAfter::test);
    c->Execute(false);
    EXPECT_EQ(StopAfter::calls, 0) << "nothing left to compute";
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(b.path), b.bytes);
  }
}

// What another run would not write gives the computation no state: no
// results, no path, the file untouched.
TEST_F(ReopenTest, ResultsOfOtherSettingsStayUnfinished) {
  const std::vector<Kept> before = computeAll();
  const struct {
    const char* name;
    int option;
    int value;
    std::vector<int> changed;  // analyses that no longer match
  } cases[] = {
      {"reflection asked now", kErasReflected, 1, {kSolarAccess, kComfort}},
      {"day totals asked now", kErasHoursDetail, 0, {kSolarAccess}},
      {"the CIE sky asked now", kIsotropicSky, 0, {kSolarAccess, kComfort}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const int old = bqOptionsList[k.option].ivalue;
    bqSetOption(k.option, k.value);
    saveAndOpen();
    bqSetOption(k.option, old);
    for (const Kept& b : before) {
      SCOPED_TRACE(Key2Str(b.key));
      Calcul* c = calculOf(b.key);
      const bool changed = std::find(k.changed.begin(), k.changed.end(), b.key) != k.changed.end();
      EXPECT_EQ(c->state, changed ? calculNoResults : calculComplete);
      EXPECT_EQ(c->resPath != nullptr, !changed);
      EXPECT_EQ(bq_test::readFile(b.path), b.bytes);
    }
  }
  // Other days selected: the solar analyses are not finished for them.
  joursolGlyphes->items[0].selected = 0;
  saveAndOpen();
  EXPECT_EQ(calculOf(kSolarAccess)->state, calculNoResults);
  EXPECT_EQ(calculOf(kComfort)->state, calculNoResults);
  EXPECT_EQ(calculOf(kSkyOpening)->state, calculComplete);
  // Faces selected now that the file does not list, or listed faces not
  // selected: visibility is not finished for them. (A scene read again has
  // no selection: the file's faces are then taken as they are listed.)
  joursolGlyphes->items[0].selected = 1;
  Calcul* vs = calculOf(kVisibility);
  Groupe* g = vs->groupe;
  Element* e = vs->element;
  const struct {
    std::vector<int> selected;
    int state;
  } selections[] = {{{1, 2}, calculNoResults}, {{2}, calculNoResults}, {{1}, calculComplete}, {{}, calculComplete}};
  for (const auto& s : selections) {
    SCOPED_TRACE(testing::PrintToString(s.selected));
    bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, calculOf(kVisibility)));
    for (int i = 0; i < g->nbContours; i++) g->contours[i].selected = 0;
    for (int i : s.selected) g->contours[i].selected = 1;
    EXPECT_EQ(bqCreateCalcul(analysis(kVisibility), g, e, true)->state, s.state);
  }
  (void)vs;
}

// A solar-access run stopped with its days in the order the user chose them
// goes on after the workspace is opened again (the days then sorted), in
// the file's order, and ends as an uninterrupted run's file.
TEST_F(ReopenTest, AStoppedSolarRunGoesOnWhateverTheOrderOfItsDays) {
  for (int key : {kSolarAccess, kComfort}) {
    SCOPED_TRACE(Key2Str(key));
    glyphesDestroy(false);
    joursolGlyphes->clear();
    Groupe* g = load();
    selectDays({kJune15, kMarch21});
    Element* e = points("street", {0, 0, 1, 10, 2, 1, -10, -2, 1});
    Calcul* c = run(analysis(key), g, e);
    ASSERT_EQ(c->state, calculComplete);
    const std::string path = c->resPath, uninterrupted = bq_test::readFile(path);
    run(analysis(key), g, e, true, 1);
    ASSERT_EQ(c->state, calculPartial);
    saveAndOpen();
    ASSERT_EQ(registryDays(), (std::vector<int>{kMarch21, kJune15}));
    Calcul* again = calculOf(key);
    EXPECT_EQ(again->state, calculPartial);
    ASSERT_NE(again->resPath, nullptr);
    EXPECT_EQ(std::string(again->resPath), path);
    StopAfter::arm(0);
    again->element->stopTest(StopAfter::test);
    guard.bq.messages.clear();
    again->Execute(false);
    EXPECT_EQ(StopAfter::calls, 2) << "only the two points not stored";
    EXPECT_EQ(again->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(path), uninterrupted);
    EXPECT_FALSE(bq_test::fileExists(path + ".kept"));
  }
}

// A results file opened on its own: complete when it holds every point of
// its scene as the scene is now; computed before the scene file changed,
// the user is told and the computation is left to do.
TEST_F(ReopenTest, AnOpenedResultsFileIsCompleteOnlyForItsSceneAsItIs) {
  Groupe* g = load();
  Element* e = points("street", {0, 0, 1, 10, 2, 1});
  Calcul* c = run(analysis(kSkyOpening), g, e);
  const std::string path = c->resPath, bytes = bq_test::readFile(path);
  const std::string copy = temp.file("copied.trf");
  ASSERT_TRUE(bq_test::writeFile(copy, bytes));
  const std::string stopped = temp.file("stopped.trf");
  const size_t count = bytes.find("\n<TheResults>\n") + 14;
  ASSERT_TRUE(bq_test::writeFile(stopped, bytes.substr(0, count) + "       1\n" + bytes.substr(count + 9, 4)));
  const struct {
    const char* name;
    std::string file;
    bool sceneChanged;
    int state;
    bool path;
  } cases[] = {
      {"every point", copy, false, calculComplete, true},
      {"one point of two", stopped, false, calculPartial, true},
      {"every point, the scene file changed since", copy, true, calculNoResults, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    glyphesDestroy(false);
    if (k.sceneChanged) {
      Groupe* other = scene(temp.file("canyon-made.urb"));
      roof(other, -60, -60, 60, 60, 0);
      wall(other, -30, 5, 30, 5, 0, 25);
      ASSERT_EQ(bqExportGroupe(other, sceneFile.c_str(), "urb", false), 1);
    }
    guard.bq.messages.clear();
    int kind = 0;
    testing::internal::CaptureStdout();
    const int index = bqLoadFile(k.file.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
    EXPECT_EQ(kind, kFileResults);
    Calcul* opened = static_cast<Calcul*>(calculGlyphes->items[index].data);
    EXPECT_EQ(opened->state, k.state);
    EXPECT_EQ(opened->resPath != nullptr, k.path);
    if (!k.sceneChanged) continue;
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_8", true), k.file.c_str(), sceneFile.c_str());
    EXPECT_EQ(guard.bq.messages, (Messages{{"warning", text}}));
    EXPECT_FALSE(opened->Read(false));
  }
}

// A solar-access results file opened on its own: a scene read for it takes
// the site the results were made at, and they are complete; on a scene
// already open at another site, with other climate values, other solar
// days or other options than those the results were made with (a new
// computation probing the file would not take it), the user is told what
// differs and the computation is left to do.
TEST_F(ReopenTest, AnOpenedSolarResultsFileNeedsItsSiteClimateDaysAndOptions) {
  Groupe* g = load();
  selectDays({kJune15});
  Element* e = points("street", {0, 0, 1, 10, 2, 1});
  Calcul* c = run(analysis(kSolarAccess), g, e);
  ASSERT_EQ(c->state, calculComplete);
  const std::string copy = temp.file("opened.trf");
  ASSERT_TRUE(bq_test::writeFile(copy, bq_test::readFile(c->resPath)));
  ASSERT_NE(bqOptionsList[kLatitude].fvalue, 46.0f) << "a scene read stands elsewhere";
  const struct {
    const char* name;
    float openAt;  // the latitude of the scene already open, or 0 for none
    float cloud;   // June's cloudiness
    int day;       // the solar day selected
    int reflected;
    std::vector<const char*> differ;  // the names told, none when taken
  } cases[] = {
      {"the scene read for the file", 0, 0, kJune15, 0, {}},
      {"the scene open at latitude 46", 46, 0, kJune15, 0, {}},
      {"the scene open at latitude 40", 40, 0, kJune15, 0, {"lsk_calc_changed_site"}},
      {"June's cloudiness changed since", 0, 0.4f, kJune15, 0, {"lsk_calc_changed_climate"}},
      {"another day selected", 0, 0, kJune21, 0, {"lsk_calc_changed_days"}},
      {"reflection asked", 0, 0, kJune15, 1, {"lsk_calc_changed_options"}},
      {"another site and reflection", 40, 0, kJune15, 1, {"lsk_calc_changed_site", "lsk_calc_changed_options"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    glyphesDestroy(false);
    data_mois[5].valeurs[kMoisNebulosite] = k.cloud;
    joursolGlyphes->clear();
    selectDays({k.day});
    bqSetOption(kErasReflected, k.reflected);
    Groupe* open = nullptr;
    if (k.openAt != 0) {
      open = load();
      open->site.latitude = k.openAt;
    }
    guard.bq.messages.clear();
    int kind = 0;
    testing::internal::CaptureStdout();
    const int index = bqLoadFile(copy.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
    Calcul* opened = static_cast<Calcul*>(calculGlyphes->items[index].data);
    if (open) {
      EXPECT_EQ(opened->groupe, open);
    }
    EXPECT_EQ(opened->state, k.differ.empty() ? calculComplete : calculNoResults);
    // The session's check says what a probe of the file says.
    EXPECT_EQ(calculSceneCurrent(opened), k.differ.empty());
    if (k.differ.empty()) {
      EXPECT_FLOAT_EQ(opened->groupe->site.latitude, 46.0f);
      EXPECT_TRUE(guard.bq.messages.empty()) << guard.bq.messages[0];
      EXPECT_TRUE(opened->Read(false));
      continue;
    }
    std::string names;
    for (const char* key : k.differ) names += std::string(names.empty() ? "" : ", ") + getLS(key, true);
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_inputs_2", true), copy.c_str(), sceneFile.c_str(), names.c_str());
    EXPECT_EQ(guard.bq.messages, (Messages{{"warning", text}}));
    EXPECT_EQ(opened->resPath, nullptr);
  }
  data_mois[5].valeurs[kMoisNebulosite] = 0;
  bqSetOption(kErasReflected, 0);
}

// A scene saved from the program under another file is that file from then
// on: the results that describe it follow it, named after the new file and
// naming it, their values as they were, and come back finished from a
// workspace that names the new file. The former file's results stay.
// Results of the scene before a change do not follow.
TEST_F(ReopenTest, ResultsFollowTheSceneSavedUnderAnotherFile) {
  const std::vector<Kept> before = computeAll();
  Groupe* g = calculOf(kSkyOpening)->groupe;
  const std::string grown = temp.file("canyon-grown.urb");
  ASSERT_EQ(bqExportGroupe(g, grown.c_str(), "urb", false), 1);
  g->filename(grown.c_str());
  EXPECT_EQ(calculFollowSceneFile(g, sceneFile.c_str()), 4);
  const std::vector<Kept> moved = keep();
  ASSERT_EQ(moved.size(), before.size());
  for (size_t i = 0; i < moved.size(); i++) {
    SCOPED_TRACE(Key2Str(moved[i].key));
    std::string path = before[i].path, bytes = before[i].bytes;
    path.replace(path.rfind("/canyon_"), 8, "/canyon-grown_");
    const std::string tag = "<" + sceneFile + ">";
    ASSERT_NE(bytes.find(tag), std::string::npos);
    bytes.replace(bytes.find(tag), tag.size(), "<" + grown + ">");
    EXPECT_EQ(moved[i].state, calculComplete);
    EXPECT_EQ(moved[i].path, path);
    EXPECT_EQ(moved[i].bytes, bytes);
    EXPECT_EQ(bq_test::readFile(before[i].path), before[i].bytes) << "the former file's results stay";
  }
  saveAndOpen();
  const std::vector<Kept> after = keep();
  ASSERT_EQ(after.size(), moved.size());
  for (size_t i = 0; i < after.size(); i++) {
    SCOPED_TRACE(Key2Str(after[i].key));
    EXPECT_EQ(after[i].state, calculComplete);
    EXPECT_EQ(after[i].path, moved[i].path);
    EXPECT_EQ(after[i].bytes, moved[i].bytes);
  }

  // A volume added, then the scene saved again under another file: its
  // results no longer describe it and stay behind.
  g = calculOf(kSkyOpening)->groupe;
  const float block[] = {-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0};
  ASSERT_GE(g->addContour(block, 4, true), 0);
  const std::string third = temp.file("canyon-third.urb");
  ASSERT_EQ(bqExportGroupe(g, third.c_str(), "urb", false), 1);
  g->filename(third.c_str());
  EXPECT_EQ(calculFollowSceneFile(g, grown.c_str()), 0);
  for (const Kept& k : keep()) {
    EXPECT_EQ(k.state, calculNoResults) << Key2Str(k.key);
    EXPECT_TRUE(k.path.empty()) << Key2Str(k.key);
  }
}

// The export of every value of a computation, as text.
std::string exported(Calcul* c, const std::string& path) {
  remove(path.c_str());
  c->Export(path.c_str(), true);
  return bq_test::readFile(path);
}

// Messages other than the status bar's.
Messages told(const Messages& all) {
  Messages out;
  for (const auto& m : all)
    if (m.kind != "notify") out.push_back(m);
  return out;
}

// The record the element editor hands the modeler for a points element as
// the fixture's `points` makes it: step 1, facing up, its points' own
// orientations none, the highest point not used.
struct PointsRecord {
  std::vector<float> points;
  _modeler_data data{};
  explicit PointsRecord(std::vector<float> p) : points(std::move(p)) {
    data.kind = kModelerPoints;
    data.points = points.data();
    data.count = data.capacity = static_cast<int>(points.size() / 3);
    data.value = 1.0f;
    data.q3 = 1.0f;
    data.color[2] = data.color[3] = 1.0f;
  }
};

// `text` with its first `from` replaced by `to`.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The files of a folder whose name ends so.
std::vector<std::string> filesEnding(const std::string& dir, const std::string& end) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* f = readdir(d)) {
      const std::string name = f->d_name;
      if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
        out.push_back(name);
    }
    closedir(d);
  }
  return out;
}

// An element renamed in the editor keeps its work: the sky-opening and
// solar-access results on two scenes, one stopped part-way, stay as they
// were (complete, or partial), under the results names of the new name
// with it in their header (their values as they were), and the former
// files go; a new probe and a workspace saved and opened again take them
// so. Renamed back, they follow again, to the very files they were, and
// running computes only the point the stopped run left.
TEST_F(ReopenTest, ResultsFollowARenamedElement) {
  const std::string second = temp.file("canyon-b.urb");
  ASSERT_TRUE(bq_test::writeFile(second, bq_test::readFile(sceneFile)));
  Groupe* scenes[2] = {load(), load(second)};
  selectDays({kJune15});
  PointsRecord record({0, 0, 1, 10, 2, 1});
  Element* e = points("Zone2", record.points);
  for (Groupe* g : scenes)
    for (int key : {kSkyOpening, kSolarAccess}) ASSERT_EQ(run(analysis(key), g, e)->state, calculComplete);
  Calcul* stopped = run(analysis(kSolarAccess), scenes[1], e, true, 1);
  ASSERT_EQ(stopped->state, calculPartial);
  const std::vector<Kept> before = keep();
  ASSERT_EQ(before.size(), 4u);

  auto renamedFiles = [&](const std::vector<Kept>& from, const std::string& was, const std::string& now) {
    std::vector<Kept> out = from;
    for (Kept& k : out) {
      k.path = replacedOnce(k.path, "_" + was + ".trf", "_" + now + ".trf");
      k.bytes = replacedOnce(k.bytes, "<" + was + ">", "<" + now + ">");
    }
    return out;
  };
  // The computations as they are now against `want`, both in the order of
  // their paths.
  auto byPath = [](std::vector<Kept> list) {
    std::sort(list.begin(), list.end(), [](const Kept& x, const Kept& y) { return x.path < y.path; });
    return list;
  };
  auto expectKept = [&](const std::vector<Kept>& wanted) {
    const std::vector<Kept> now = byPath(keep()), want = byPath(wanted);
    ASSERT_EQ(now.size(), want.size());
    for (size_t i = 0; i < now.size(); i++) {
      SCOPED_TRACE(want[i].path);
      EXPECT_EQ(now[i].key, want[i].key);
      EXPECT_EQ(now[i].state, want[i].state);
      EXPECT_EQ(now[i].path, want[i].path);
      EXPECT_TRUE(now[i].bytes == want[i].bytes) << "the header names the element, the values as they were";
    }
  };

  guard.bq.messages.clear();
  Element::_edited = e;
  ASSERT_EQ(bqModelerElement(e, &record.data, "Plaza"), 1);
  EXPECT_TRUE(told(guard.bq.messages).empty()) << told(guard.bq.messages)[0];
  ASSERT_STREQ(bqGetGlypheByData(kGlypheElement, e)->title, "Plaza");
  const std::vector<Kept> plaza = renamedFiles(before, "Zone2", "Plaza");
  expectKept(plaza);
  for (const Kept& k : before) EXPECT_FALSE(bq_test::fileExists(k.path)) << "the former files go";
  EXPECT_TRUE(filesEnding(temp.path(), ".part").empty());

  // A new probe, as a workspace opened makes, takes them as they were.
  for (int i = calculGlyphes->count - 1; i >= 0; i--) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    Analysis* a = c->analysis;
    Groupe* g = c->groupe;
    bqDisposeGlyphe(&calculGlyphes->items[i]);
    bqCreateCalcul(a, g, e, true);
  }
  expectKept(plaza);
  saveAndOpen();
  expectKept(plaza);

  // Renamed back: the files they were, and the stopped run's last point to
  // compute.
  e = static_cast<Element*>(elementGlyphes->items[0].data);
  ASSERT_EQ(bqModelerElement(e, &record.data, "Zone2"), 1);
  expectKept(before);
  for (const Kept& k : plaza) EXPECT_FALSE(bq_test::fileExists(k.path));
  for (int i = 0; i < calculGlyphes->count; i++) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    StopAfter::arm(0);
    c->element->stopTest(StopAfter::test);
    const bool resumed = c->state == calculPartial;
    c->Execute(false);
    EXPECT_EQ(StopAfter::calls, resumed ? 1 : 0) << Key2Str(c->analysis->key);
    EXPECT_EQ(c->state, calculComplete);
  }
}

// Where results cannot follow the new name (a file of that name stands,
// left by another element once so named; the folder cannot take the file),
// the rename asks first, naming them: no leaves the element, its
// computations and every file as they were; yes renames it, those left to
// do with their files as they are, the others followed.
TEST_F(ReopenTest, ARenameWhoseResultsCannotFollowAsksFirst) {
  Groupe* g = load();
  selectDays({kJune15});
  PointsRecord record({0, 0, 1, 10, 2, 1});
  Element* e = points("Zone2", record.points);
  for (int key : {kSkyOpening, kSolarAccess}) ASSERT_EQ(run(analysis(key), g, e)->state, calculComplete);
  const std::vector<Kept> before = keep();
  ASSERT_EQ(before[0].key, kSkyOpening);
  // The sky opening's new name is taken by the results of another element,
  // and the solar access's cannot be written beside its place (a folder
  // stands where the file is written before it is put in place).
  const std::string standing = replacedOnce(before[0].path, "_Zone2.trf", "_Plaza.trf");
  const std::string standingBytes =
      replacedOnce(replacedOnce(before[0].bytes, "<Zone2>", "<Plaza>"), "\n10.000000 2.000000", "\n11.000000 2.000000");
  ASSERT_TRUE(bq_test::writeFile(standing, standingBytes));
  const std::string blocked = replacedOnce(before[1].path, "_Zone2.trf", "_Plaza.trf") + ".part";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);

  auto question = [&](std::vector<int> listed) {
    std::string items;
    for (int i : listed)
      items += bq_test::told("lsk_calc_rename_2", Key2Str(static_cast<short>(before[i].key)), "canyon",
                             daz_filename_name(before[i].path.c_str()));
    return bq_test::told("lsk_calc_rename_1", "Zone2", "Plaza", items.c_str());
  };
  guard.bq.messages.clear();
  guard.bq.answers = {false};
  Element::_edited = e;
  EXPECT_EQ(bqModelerElement(e, &record.data, "Plaza"), 0);
  EXPECT_EQ(told(guard.bq.messages), (Messages{{"ask", question({0, 1})}}));
  EXPECT_STREQ(bqGetGlypheByData(kGlypheElement, e)->title, "Zone2");
  EXPECT_STREQ(e->_name, "Zone2");
  EXPECT_EQ(Element::_edited, e) << "still in the editor";
  const std::vector<Kept> after = keep();
  for (size_t i = 0; i < before.size(); i++) {
    EXPECT_EQ(after[i].state, calculComplete);
    EXPECT_EQ(after[i].path, before[i].path);
    EXPECT_TRUE(bq_test::readFile(before[i].path) == before[i].bytes);
  }
  EXPECT_TRUE(bq_test::readFile(standing) == standingBytes);
  EXPECT_TRUE(filesEnding(temp.path(), ".part") == std::vector<std::string>{daz_filename_name(blocked.c_str())});

  // The folder taken away, yes: the sky opening is left to do, its file as
  // it was; the solar access follows.
  ASSERT_EQ(rmdir(blocked.c_str()), 0);
  guard.bq.messages.clear();
  guard.bq.answers = {true};
  EXPECT_EQ(bqModelerElement(e, &record.data, "Plaza"), 1);
  EXPECT_EQ(told(guard.bq.messages), (Messages{{"ask", question({0})}}));
  EXPECT_STREQ(e->_name, "Plaza");
  Calcul* so = calculOf(kSkyOpening);
  EXPECT_EQ(so->state, calculNoResults);
  EXPECT_EQ(so->resPath, nullptr);
  EXPECT_TRUE(bq_test::readFile(before[0].path) == before[0].bytes);
  EXPECT_TRUE(bq_test::readFile(standing) == standingBytes);
  Calcul* sa = calculOf(kSolarAccess);
  EXPECT_EQ(sa->state, calculComplete);
  EXPECT_EQ(std::string(sa->resPath), replacedOnce(before[1].path, "_Zone2.trf", "_Plaza.trf"));
  EXPECT_TRUE(bq_test::readFile(sa->resPath) == replacedOnce(before[1].bytes, "<Zone2>", "<Plaza>"));
  EXPECT_FALSE(bq_test::fileExists(before[1].path));
  EXPECT_TRUE(filesEnding(temp.path(), ".part").empty());
}

// A group's results are named after the group: renamed, they follow it; a
// part renamed in the editor changes nothing of them.
TEST_F(ReopenTest, AGroupsResultsFollowItsNameAndNotItsParts) {
  Groupe* g = load();
  PointsRecord record({0, 0, 1, 10, 2, 1});
  Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  parts[0] = elementCreate(nullptr, kElementPoints, 2, record.points.data(), 1, 0, 0, 1, false, false);
  const float other[] = {-10, -2, 1};
  parts[1] = elementCreate(nullptr, kElementPoints, 1, other, 1, 0, 0, 1, false, false);
  parts[0]->name("a");
  auto* group = new MultiElement(parts, 2);
  ASSERT_NE(bqAddGlyphe(kGlypheElement, "G", group), nullptr);
  Calcul* c = run(analysis(kSkyOpening), g, group);
  ASSERT_EQ(c->state, calculComplete);
  const std::string path = c->resPath, bytes = bq_test::readFile(path);

  Element::_edited = parts[0];
  ASSERT_EQ(bqModelerElement(parts[0], &record.data, "b"), 1);
  EXPECT_STREQ(group->subElements[0]->_name, "b");
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(std::string(c->resPath), path);
  EXPECT_TRUE(bq_test::readFile(path) == bytes);

  group->name("H");
  ASSERT_TRUE(calculFollowElementName(group, "G"));
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(std::string(c->resPath), replacedOnce(path, "_G.trf", "_H.trf"));
  EXPECT_TRUE(bq_test::readFile(c->resPath) == replacedOnce(bytes, "<G>", "<H>"));
  EXPECT_FALSE(bq_test::fileExists(path));
  EXPECT_EQ(bqCreateCalcul(analysis(kSkyOpening), g, group, true), c);
  bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, c));
  EXPECT_EQ(bqCreateCalcul(analysis(kSkyOpening), g, group, true)->state, calculComplete);
}

// Header texts that read as tags of the header itself: an element named
// "Scene1" (its name line "<Scene1>" begins as the scene's print does), a
// scene opened by a path that starts "Scene" ("<Scenes/canyon.urb>"), and
// elements named as the print's, the header block's and the results' own
// tags. Opened on its own (as File > Open, a drop or the command line open
// it) and from a workspace, every results file is complete without a
// word, and reads and exports as in the session that computed it.
TEST_F(ReopenTest, HeaderTextsThatReadAsTagsOpenClean) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(temp.path().c_str()), 0);
  ASSERT_EQ(mkdir("Scenes", 0755), 0);
  ASSERT_TRUE(bq_test::writeFile("Scenes/canyon.urb", bq_test::readFile(sceneFile)));
  const std::string absolute = sceneFile;
  // A scene read for a results file opened on its own stands at the
  // settings' site: the one these runs are made at.
  bqSetOption(kLatitude, 46.0f);
  const struct {
    std::string scene, element;
  } cases[] = {
      {absolute, "Scene1"},          {"Scenes/canyon.urb", "Z1"},  {"Scenes/canyon.urb", "Scene1"},
      {absolute, "SceneDigest"},     {absolute, "SceneFaces"},     {absolute, "TheResults"},
      {absolute, "ExtraDataV4"},     {absolute, "ExtraData"},
  };
  const int keys[] = {kSkyOpening, kVisibility, kSolarAccess, kComfort};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.scene + " " + k.element);
    glyphesDestroy(false);
    joursolGlyphes->clear();
    sceneFile = k.scene;
    Groupe* g = load();
    ASSERT_NE(g, nullptr);
    selectDays({kJune15});
    g->contours[1].selected = 1;  // the north block's wall, for visibility
    Element* e = points(k.element, {0, 0, 1, 10, 2, 1});
    std::vector<std::string> paths, exports;
    for (int key : keys) {
      Calcul* c = run(analysis(key), g, e);
      ASSERT_EQ(c->state, calculComplete) << Key2Str(key);
      paths.push_back(c->resPath);
      exports.push_back(exported(c, temp.file("export.txt")));
    }
    g->contours[1].selected = 0;
    ASSERT_EQ(bqSaveWorkspace(workspace.c_str(), false), 1);
    for (size_t i = 0; i < paths.size(); i++) {
      SCOPED_TRACE(Key2Str(keys[i]));
      glyphesDestroy(false);
      guard.bq.messages.clear();
      int kind = 0;
      testing::internal::CaptureStdout();
      const int index = bqLoadFile(paths[i].c_str(), &kind, false, nullptr);
      testing::internal::GetCapturedStdout();
      ASSERT_GE(index, 0);
      EXPECT_EQ(kind, kFileResults);
      Calcul* opened = static_cast<Calcul*>(calculGlyphes->items[index].data);
      EXPECT_EQ(opened->state, calculComplete);
      EXPECT_TRUE(told(guard.bq.messages).empty()) << told(guard.bq.messages)[0];
      EXPECT_TRUE(opened->Read(false));
      EXPECT_EQ(exported(opened, temp.file("export.txt")), exports[i]);
    }
    glyphesDestroy(false);
    guard.bq.messages.clear();
    int kind = 0;
    testing::internal::CaptureStdout();
    bqLoadFile(workspace.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kind, kFileWorkspace);
    EXPECT_TRUE(told(guard.bq.messages).empty()) << told(guard.bq.messages)[0];
    for (size_t i = 0; i < paths.size(); i++) {
      Calcul* c = calculOf(keys[i]);
      ASSERT_NE(c, nullptr) << Key2Str(keys[i]);
      EXPECT_EQ(c->state, calculComplete) << Key2Str(keys[i]);
    }
    glyphesDestroy(false);
    for (const std::string& p : paths) remove(p.c_str());
  }
  sceneFile = absolute;
  ASSERT_EQ(chdir(cwd), 0);
}

// A workspace that gives its scene another site than the one its solar
// results were computed at: those results are not finished (sky opening
// and visibility are); the same site gives them back finished.
TEST_F(ReopenTest, SolarResultsOfAnotherSiteStayUnfinished) {
  const std::vector<Kept> before = computeAll();
  ASSERT_EQ(bqSaveWorkspace(workspace.c_str(), false), 1);
  const std::string saved = bq_test::readFile(workspace);
  const struct {
    const char* name;
    std::string from, to;
    bool solar;  // solar access and comfort come back finished
  } cases[] = {
      {"the same site", "", "", true},
      {"latitude 46.05", "latitude=\"46.000000\"", "latitude=\"46.050000\"", false},
      {"another longitude", "longitude=\"", "longitude=\"12", false},
      {"another altitude", "altitude=\"", "altitude=\"9", false},
      {"another GMT offset", "gmtOffset=\"", "gmtOffset=\"-", false},
      {"daylight saving", "dlsTo=\"", "dlsTo=\"30", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string text = saved;
    if (!k.from.empty()) {
      ASSERT_NE(text.find(k.from), std::string::npos);
      text.replace(text.find(k.from), k.from.size(), k.to);
    }
    ASSERT_TRUE(bq_test::writeFile(workspace, text));
    glyphesDestroy(false);
    int kind = 0;
    testing::internal::CaptureStdout();
    bqLoadFile(workspace.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(kind, kFileWorkspace);
    for (const Kept& b : before) {
      SCOPED_TRACE(Key2Str(b.key));
      const bool solar = b.key == kSolarAccess || b.key == kComfort;
      Calcul* c = calculOf(b.key);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->state, !solar || k.solar ? calculComplete : calculNoResults);
      EXPECT_EQ(bq_test::readFile(b.path), b.bytes) << "the file untouched";
    }
  }
}

// ---- The element's use of the highest point and its points' vectors ----

// The records of a results file, as floats.
std::vector<float> recordsIn(const std::string& bytes) {
  const size_t at = bytes.find("\n<TheResults>\n");
  if (at == std::string::npos) return {};
  const size_t start = at + 14 + kCountLineBytes;
  std::vector<float> out((bytes.size() - start) / sizeof(float));
  memcpy(out.data(), bytes.data() + start, out.size() * sizeof(float));
  return out;
}

// A point inside the north block, under its roof (20 m), and one in the
// street; the highest point lifts the first onto the roof, where nothing
// hides any of the sky, and the second onto the ground.
const std::vector<float> kBlockAndStreet = {0, 20, 1, 0, 0, 1};
const std::vector<float> kTurned = {0, 0, 1, 0, -1, 0};

// The element editor turns the use of the highest point on, or gives the
// points orientations of their own: the computation is to do, and so it is
// in a workspace saved then and opened again (the file describes the
// element as it was). A plain run computes every point again, keeping the
// former file aside; saved and opened again, the computation is complete
// with the new values.
TEST_F(ReopenTest, AnElementsNewUseIsComputedAgainAndReopensWithItsValues) {
  std::vector<float> turned = kTurned;
  const struct {
    const char* what;
    int key;
    std::function<void(PointsRecord*)> edit;
  } cases[] = {
      {"the highest point used, sky opening", kSkyOpening, [](PointsRecord* r) { r->data.topz = 1; }},
      {"the points turned, solar access", kSolarAccess,
       [&turned](PointsRecord* r) { r->data.orientations = turned.data(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    glyphesDestroy(false);
    joursolGlyphes->clear();
    Groupe* g = load();
    selectDays({kJune15});
    PointsRecord record(kBlockAndStreet);
    Element* e = points("street", record.points);
    Calcul* c = run(analysis(k.key), g, e);
    ASSERT_EQ(c->state, calculComplete);
    const std::string path = c->resPath, before = bq_test::readFile(path);

    k.edit(&record);
    Element::_edited = e;
    guard.bq.messages.clear();
    ASSERT_EQ(bqModelerElement(e, &record.data, "street"), 1);
    EXPECT_TRUE(told(guard.bq.messages).empty()) << told(guard.bq.messages)[0];
    EXPECT_EQ(c->state, calculNoResults);
    saveAndOpen();
    c = calculOf(k.key);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state, calculNoResults) << "the file describes the element before the change";
    EXPECT_EQ(c->element->topz(), record.data.topz != 0);
    EXPECT_EQ(c->element->getOrientVect() != nullptr, record.data.orientations != nullptr);
    EXPECT_EQ(bq_test::readFile(path), before);

    StopAfter::arm(0);
    c->element->stopTest(StopAfter::test);
    guard.bq.messages.clear();
    c->Execute(false);
    EXPECT_EQ(StopAfter::calls, 2) << "every point computed again";
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(path + ".kept"), before);
    EXPECT_EQ(told(guard.bq.messages).size(), 1u) << "the file kept aside is told";
    const std::string after = bq_test::readFile(path);
    EXPECT_NE(after.find("\n<ElementUse> 1\n"), std::string::npos);
    const std::vector<float> was = recordsIn(before), is = recordsIn(after);
    ASSERT_EQ(was.size(), is.size());
    EXPECT_NE(was, is) << "other values";
    if (k.key == kSkyOpening) {
      EXPECT_LT(was[0], 95.0f) << "under the roof";
      EXPECT_NEAR(is[0], 100.0f, 0.5f) << "on the roof";
    }

    saveAndOpen();
    c = calculOf(k.key);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->state, calculComplete);
    ASSERT_NE(c->resPath, nullptr);
    EXPECT_EQ(std::string(c->resPath), path);
    EXPECT_EQ(bq_test::readFile(path), after);
    ASSERT_TRUE(c->Read(false));
    const int stride = 3 + c->analysis->pointResultSize();
    for (int i = 0; i < 2; i++)
      EXPECT_EQ(c->element->values[stride * i + 3], is[static_cast<size_t>(i) * (stride - 3)]) << "point " << i;
    remove((path + ".kept").c_str());
  }
}

// A results file opened on its own gives the values to an element used as
// the file was made: the registered element of its points when it is used
// so, else an element of its own, its flag and vectors those of the file.
TEST_F(ReopenTest, AnOpenedResultsFileGoesToAnElementUsedAsItWasMade) {
  const struct {
    const char* what;
    bool topz;
    std::vector<float> vectors;  // the file's element's, as the registered one's are then
    bool same;                   // the registered element is used as the file says
  } cases[] = {
      {"used alike", false, {}, true},
      {"lifted alike, turned alike", true, kTurned, true},
      {"the highest point used since", false, {}, false},
      {"turned since", false, kTurned, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    glyphesDestroy(false);
    Groupe* g = load();
    Element* e = points("street", kBlockAndStreet);
    e->topz(k.topz);
    if (!k.vectors.empty()) e->setOrientVect(k.vectors.data(), 2);
    Calcul* c = run(analysis(kSkyOpening), g, e);
    ASSERT_EQ(c->state, calculComplete);
    const std::string copy = temp.file("opened.trf");
    ASSERT_TRUE(bq_test::writeFile(copy, bq_test::readFile(c->resPath)));
    bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, c));
    if (!k.same) {
      e->topz(!k.vectors.empty() ? k.topz : true);
      e->setOrientVect(k.vectors.empty() ? nullptr : kBlockAndStreet.data(), 2);
    }
    int kind = 0;
    guard.bq.messages.clear();
    testing::internal::CaptureStdout();
    const int index = bqLoadFile(copy.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
    EXPECT_EQ(kind, kFileResults);
    Calcul* opened = static_cast<Calcul*>(calculGlyphes->items[index].data);
    EXPECT_EQ(opened->state, calculComplete);
    EXPECT_EQ(opened->element == e, k.same);
    EXPECT_EQ(elementGlyphes->count, k.same ? 1 : 2);
    EXPECT_EQ(opened->element->topz(), k.topz);
    const float* vectors = opened->element->getOrientVect();
    EXPECT_EQ(vectors ? std::vector<float>(vectors, vectors + 6) : std::vector<float>{}, k.vectors);
    EXPECT_TRUE(told(guard.bq.messages).empty()) << told(guard.bq.messages)[0];
  }
}

}  // namespace
