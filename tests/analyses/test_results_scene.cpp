// The print of a scene's faces that results files keep: what changes it and
// what does not (a scene written with six decimals and read again); and
// computations run for real on scenes read from their files, changed, saved
// again, moved or read again, whose results must never describe another
// scene.
#include "analyses/results_scene.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/workspace.h"
#include "city_util.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "io/file_load.h"
#include "io/scene_export.h"
#include "solar_test_util.h"
#include "model/bsp.h"
#include "model/scene.h"

namespace {

// Two blocks and a ground of a street canyon, coordinates off the grid of
// six decimals so that printing them rounds.
std::unique_ptr<Groupe> canyon() {
  std::unique_ptr<Groupe> g(new Groupe(16));
  g->filename("/scenes/canyon.urb");
  auto face = [&](std::vector<float> p) { g->addContour(p.data(), static_cast<int>(p.size() / 3), true); };
  face({-200.123456f, -200.98765f, 0, 200.5f, -200.98765f, 0, 200.5f, 200.31f, 0, -200.123456f, 200.31f, 0});
  face({-50.1234567f, 0.123456789f, 0, 50.7654321f, 0.123456789f, 0, 50.7654321f, 0.123456789f, 20.333333f,
        -50.1234567f, 0.123456789f, 20.333333f});
  face({-50.1234567f, -5.1f, 0, 50.7654321f, -5.1f, 0, 50.7654321f, -5.1f, 20.333333f, -50.1234567f, -5.1f,
        20.333333f});
  face({-50.1234567f, 5.1f, 20.333333f, 50.7654321f, 5.1f, 20.333333f, 50.7654321f, 40.1f, 20.333333f,
        -50.1234567f, 40.1f, 20.333333f});
  return g;
}

// The same faces as read back from a file that printed them with "%f".
std::unique_ptr<Groupe> printedAndRead(const Groupe* from) {
  std::unique_ptr<Groupe> g(new Groupe(16));
  g->filename(from->file);
  for (int i = 0; i < from->nbContours; i++) {
    const Contour& c = from->contours[i];
    std::vector<float> p;
    for (int k = 0; k < c.count - 1; k++)
      for (int d = 0; d < 3; d++) {
        char text[64];
        snprintf(text, sizeof text, "%f", c.points[3 * k + d]);
        p.push_back(strtof(text, nullptr));
      }
    g->addContour(p.data(), static_cast<int>(p.size() / 3), true);
    g->contours[g->nbContours - 1].props = c.props;
  }
  return g;
}

// The same faces moved by a translation: a scene as geo-referenced city
// models place theirs.
std::unique_ptr<Groupe> placed(const Groupe* from, float dx, float dy) {
  std::unique_ptr<Groupe> g(new Groupe(16));
  g->filename(from->file);
  for (int i = 0; i < from->nbContours; i++) {
    const Contour& c = from->contours[i];
    std::vector<float> p(c.points, c.points + 3 * (c.count - 1));
    for (size_t k = 0; k < p.size(); k += 3) {
      p[k] += dx;
      p[k + 1] += dy;
    }
    g->addContour(p.data(), static_cast<int>(p.size() / 3), true);
  }
  return g;
}

// The number printf's "%f" text of a float stands for, in millionths: the
// text's digits without its point, its sign kept.
long long millionthsOfText(float v) {
  char text[128];
  snprintf(text, sizeof text, "%f", v);
  long long n = 0;
  for (const char* p = text; *p; p++)
    if (*p >= '0' && *p <= '9') n = n * 10 + (*p - '0');
  return text[0] == '-' ? -n : n;
}

std::string textOf(float v) {
  char text[128];
  snprintf(text, sizeof text, "%f", v);
  return text;
}

// The number a "%f" text stands for: "-0.000000" is 0.
std::string numberOf(float v) {
  const std::string text = textOf(v);
  return text == "-0.000000" ? "0.000000" : text;
}

TEST(ScenePrint, CountsTheFacesAndTheirDistinctPoints) {
  auto g = canyon();
  const ScenePrint p = scenePrintOf(g.get());
  EXPECT_EQ(p.faces, 4);
  EXPECT_EQ(p.points, 16) << "the closing repeat of each ring is not counted";
  EXPECT_NE(p.shape[0], 0u);
  const ScenePrint none = scenePrintOf(nullptr);
  EXPECT_EQ(none.faces, 0);
  EXPECT_EQ(none.shape[0], 0u);
  // The older print's sums: the x of every distinct point.
  double x = 0;
  for (int i = 0; i < g->nbContours; i++)
    for (int k = 0; k < g->contours[i].count - 1; k++) x += g->contours[i].points[3 * k];
  EXPECT_DOUBLE_EQ(sceneSumsOf(g.get()).sums[0], x);
  EXPECT_EQ(sceneSumsOf(g.get()).points, 16);
}

// A coordinate's key is its "%f" text: the number the text stands for (as
// printf rounds the float's exact value, half to even), whatever the
// float's size; equal keys, equal numbers ("-0.000000" and "0.000000" are
// one).
TEST(ScenePrint, ACoordinatesKeyIsItsSixDecimalText) {
  std::vector<float> values = {0.0f,          -0.0f,         1.0f / 128,    3.0f / 128,   -5.0f / 128,
                               0.0000005f,    -0.0000004f,   7.9999995f,    -3.1234565f,  200.123456f,
                               650012.0625f,  6860031.5f,    -6860031.5f,   1e9f + 64,    2.1e9f,
                               -9.9e11f,      1.2e12f,       3.4e38f,       -3.4e38f,     1e-30f};
  // Ties of the sixth decimal: k/128 is a whole number of halves of a
  // millionth; printf rounds them to even.
  for (int k = 1; k < 400; k += 7) values.push_back(static_cast<float>(k) / 128);
  // Floats of every size, repeatably.
  unsigned state = 12345;
  for (int i = 0; i < 20000; i++) {
    state = state * 1103515245u + 12345u;
    uint32_t bits = state;
    state = state * 1103515245u + 12345u;
    bits ^= state >> 16;
    float v;
    memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    // And around the sizes of scenes.
    values.push_back(static_cast<float>(static_cast<int>(state % 20000000) - 10000000) / 997.0f);
  }
  for (float v : values) {
    SCOPED_TRACE(textOf(v));
    if (std::fabs(v) < 1e12f) {
      EXPECT_EQ(static_cast<long long>(scenePrintedKey(v)), millionthsOfText(v));
    }
    // Read back from its text, a float keeps its key.
    EXPECT_EQ(scenePrintedKey(strtof(textOf(v).c_str(), nullptr)), scenePrintedKey(v));
    // Its neighbours share its key exactly when they share its text.
    for (float n : {std::nextafter(v, HUGE_VALF), std::nextafter(v, -HUGE_VALF)}) {
      if (!std::isfinite(n)) continue;
      EXPECT_EQ(scenePrintedKey(n) == scenePrintedKey(v), numberOf(n) == numberOf(v)) << textOf(n);
    }
  }
}

TEST(ScenePrint, TheLineReadsBackAsTheSamePrint) {
  auto g = canyon();
  const ScenePrint p = scenePrintOf(g.get());
  const std::string line = scenePrintLine(p);
  EXPECT_EQ(line.rfind("<SceneDigest> 4 16 ", 0), 0u) << line;
  EXPECT_EQ(line.size(), std::string("<SceneDigest> 4 16 ").size() + 5 * 17 - 1) << "five digests of 16 digits";
  StoredPrint read;
  storedPrintTake((line + "\n").c_str(), &read);
  ASSERT_EQ(read.kind, StoredPrint::kDigest);
  EXPECT_TRUE(scenePrintsMatch(p, read.digest, true, true));
  // The older print reads back too.
  StoredPrint older;
  storedPrintTake((sceneSumsLine(sceneSumsOf(g.get())) + "\n").c_str(), &older);
  ASSERT_EQ(older.kind, StoredPrint::kSums);
  EXPECT_TRUE(sceneSumsMatch(older.sums, sceneSumsOf(g.get()), true));
  // Lines that are no print leave nothing; lines that begin with a print's
  // tag and cannot be read are a damaged print. A line that only begins as
  // the tag does (a damaged tag, a scene path or an element name of the
  // header) is no print.
  const std::string cut = line.substr(0, line.size() - 3);
  std::string letter = line;
  letter[letter.size() - 5] = 'g';
  std::string tag = line;
  tag[8] = 'X';
  const struct {
    std::string line;
    StoredPrint::Kind kind;
  } cases[] = {
      {"", StoredPrint::kNone},
      {"<TheResults>", StoredPrint::kNone},
      {"SceneDigest 4 16", StoredPrint::kNone},
      {" -1", StoredPrint::kNone},
      {"<SceneDigest>", StoredPrint::kDamaged},
      {"<SceneDigest> 4 16 0123", StoredPrint::kDamaged},
      {cut, StoredPrint::kDamaged},
      {letter, StoredPrint::kDamaged},
      {line + " 12", StoredPrint::kDamaged},
      {tag, StoredPrint::kNone},
      {"<Scene1>", StoredPrint::kNone},
      {"<Scenes/site.obj>", StoredPrint::kNone},
      {"<SceneDigestX> 4 16", StoredPrint::kNone},
      {"<SceneFacesX> 4 16 1 2 3 4 5 6 | 1 2 3 4 5 6", StoredPrint::kNone},
      {"<SceneFaces> 4 16 1 2 3", StoredPrint::kDamaged},
      {"<SceneFaces> 4 16 1 2 3 4 5 6 | 1 2 3 4 5 6 7", StoredPrint::kDamaged},
      {"<SceneFaces> 4 16 1 2 3 4 5 6 | 1 2 3 4 5 #", StoredPrint::kDamaged},
      {"<SceneFaces> 4 16 1 2 3 4 5 6 | 1 2 3 4 5 6", StoredPrint::kSums},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    StoredPrint s;
    storedPrintTake(c.line.c_str(), &s);
    EXPECT_EQ(s.kind, c.kind);
    // A damaged print spoils a file whatever it holds besides.
    StoredPrint both;
    storedPrintTake(line.c_str(), &both);
    storedPrintTake(c.line.c_str(), &both);
    EXPECT_EQ(both.kind, c.kind == StoredPrint::kDamaged ? StoredPrint::kDamaged : StoredPrint::kDigest);
  }
}

TEST(ScenePrint, AFileWrittenWithSixDecimalsAndReadAgainIsTheSameScene) {
  for (float origin : {0.0f, 650000.0f}) {
    SCOPED_TRACE(origin);
    auto g = placed(canyon().get(), origin, origin * 10.55f);
    auto again = printedAndRead(g.get());
    if (origin == 0) {
      EXPECT_NE(g->contours[1].points[1], again->contours[1].points[1])
          << "the printed points must differ from the computed ones for this case to mean something";
    }
    EXPECT_TRUE(scenePrintsMatch(scenePrintOf(g.get()), scenePrintOf(again.get()), true, true));
    // Printed and read once more: the same again.
    EXPECT_TRUE(scenePrintsMatch(scenePrintOf(again.get()), scenePrintOf(printedAndRead(again.get()).get()), true,
                                 true));
  }
}

TEST(ScenePrint, ChangedFacesMakeAnotherScene) {
  const struct {
    const char* name;
    std::function<void(Groupe*)> change;
    bool shape, props, order;  // what the change shows in
  } cases[] = {
      {"a point moved by 1 cm",
       [](Groupe* g) {
         g->contours[3].points[6] += 0.01f;
         g->contours[3].points[9] += 0.01f;
       },
       true, true, true},
      {"a point moved by two millionths (below 8 m)", [](Groupe* g) { g->contours[1].points[1] += 0.000002f; },
       true, true, true},
      {"a block raised by 2 m",
       [](Groupe* g) {
         for (int k = 0; k < g->contours[3].count; k++) g->contours[3].points[3 * k + 2] += 2.0f;
       },
       true, true, true},
      {"a face added (a tree)",
       [](Groupe* g) {
         std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 3};
         g->addContour(p.data(), 3, true);
       },
       true, true, true},
      {"a face deleted", [](Groupe* g) { g->delContour(2, true); }, true, true, true},
      {"two faces change places",
       [](Groupe* g) {
         Contour t = g->contours[1];
         g->contours[1] = g->contours[2];
         g->contours[2] = t;
       },
       false, false, true},
      {"two faces' properties change places",
       [](Groupe* g) {
         g->contours[0].props.albedo = 0.1f;
         std::swap(g->contours[0].props, g->contours[1].props);
       },
       false, true, false},
      {"the whole scene turned 90 degrees", [](Groupe* g) { g->transform(0, 0, 0, 90, 1, false, false, false); },
       true, true, true},
      {"a face made translucent", [](Groupe* g) { g->contours[1].props.opacity = 0.5f; }, false, true, false},
      {"a face made vegetal", [](Groupe* g) { g->contours[3].props.vegetal = 1; }, false, true, false},
      {"another albedo", [](Groupe* g) { g->contours[0].props.albedo += 0.1f; }, false, true, false},
      {"an albedo by two millionths", [](Groupe* g) { g->contours[0].props.albedo += 0.000002f; }, false, true,
       false},
      {"another emissivity", [](Groupe* g) { g->contours[2].props.emissivity = 0.9f; }, false, true, false},
      {"another surface temperature", [](Groupe* g) { g->contours[2].props.surf_temp = 30; }, false, true, false},
      {"another diffusion", [](Groupe* g) { g->contours[2].props.diffusion = 0.5f; }, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = canyon();
    const ScenePrint before = scenePrintOf(g.get());
    c.change(g.get());
    const ScenePrint after = scenePrintOf(g.get());
    EXPECT_FALSE(scenePrintsMatch(before, after, true, true));
    EXPECT_EQ(scenePrintsMatch(before, after, false, false), !c.shape);
    EXPECT_EQ(scenePrintsMatch(before, after, true, false), !c.props);
    EXPECT_EQ(scenePrintsMatch(before, after, false, true), !c.order);
  }
}

// A building raised in a city whose sums of coordinates are large, by its
// size or by where it lies: the print tells it at once; the older sums,
// judged within the rounding of making them again, also.
TEST(ScenePrint, ABuildingRaisedInALargeOrFarCityMakesAnotherScene) {
  const struct {
    const char* name;
    city_test::City city;
    float raise;
  } cases[] = {
      {"4,500 faces, 1 m", {900, 0, 0}, 1.0f},
      {"4,500 faces at (650000, 6860000), 1 m", {900, 650000, 6860000}, 1.0f},
      {"45 faces at (650000, 6860000), 30 cm", {9, 650000, 6860000}, 0.3f},
      {"45 faces at the origin, 1 mm", {9, 0, 0}, 0.001f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groupe g(c.city.buildings * 5);
    city_test::addCity(&g, c.city);
    const ScenePrint print = scenePrintOf(&g);
    const SceneSums sums = sceneSumsOf(&g);
    EXPECT_EQ(print.faces, 5 * c.city.buildings);
    city_test::raiseBuilding(&g, city_test::middle(c.city), c.raise);
    EXPECT_FALSE(scenePrintsMatch(print, scenePrintOf(&g), false, false));
    EXPECT_FALSE(sceneSumsMatch(sums, sceneSumsOf(&g), false));
    // The same city made again.
    Groupe same(c.city.buildings * 5);
    city_test::addCity(&same, c.city);
    EXPECT_TRUE(scenePrintsMatch(print, scenePrintOf(&same), true, true));
    EXPECT_TRUE(sceneSumsMatch(sums, sceneSumsOf(&same), true));
  }
}

// The older sums are taken only for the same faces, in the same order, as
// the same file gives them again: the six-decimal rounding of a scene saved
// again is no longer forgiven, nor another order.
TEST(ScenePrint, OlderSumsMatchOnlyTheSameFacesReadAgain) {
  auto g = canyon();
  const SceneSums sums = sceneSumsOf(g.get());
  EXPECT_TRUE(sceneSumsMatch(sums, sceneSumsOf(canyon().get()), true));
  EXPECT_FALSE(sceneSumsMatch(sums, sceneSumsOf(printedAndRead(g.get()).get()), false));
  std::swap(g->contours[1], g->contours[3]);
  EXPECT_FALSE(sceneSumsMatch(sums, sceneSumsOf(g.get()), false));
  std::swap(g->contours[1], g->contours[3]);
  g->contours[0].props.albedo += 0.001f;
  EXPECT_TRUE(sceneSumsMatch(sums, sceneSumsOf(g.get()), false));
  EXPECT_FALSE(sceneSumsMatch(sums, sceneSumsOf(g.get()), true));
}

TEST(ScenePrint, OnlySolarAccessAndComfortUseThePropertiesOnlyVisibilityTheOrder) {
  EXPECT_TRUE(scenePrintUsesProps(kSolarAccess));
  EXPECT_TRUE(scenePrintUsesProps(kComfort));
  for (int key : {kSkyOpening, kViewLengths, kVisibility}) EXPECT_FALSE(scenePrintUsesProps(key)) << key;
  EXPECT_TRUE(scenePrintUsesOrder(kVisibility));
  for (int key : {kSkyOpening, kViewLengths, kSolarAccess, kComfort}) EXPECT_FALSE(scenePrintUsesOrder(key)) << key;
}

TEST(ScenePrint, TheCachedPrintFollowsEveryFaceEdit) {
  auto g = canyon();
  const ScenePrint first = scenePrintCached(g.get());
  EXPECT_TRUE(scenePrintsMatch(first, scenePrintOf(g.get()), true, true));
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 3};
  g->addContour(p.data(), 3, true);
  EXPECT_EQ(scenePrintCached(g.get()).faces, 5);
  auto other = canyon();
  other->delContour(0, true);
  EXPECT_EQ(scenePrintCached(other.get()).faces, 3);
}

// The very numbers a fresh print gives.
void expectSamePrint(const ScenePrint& a, const ScenePrint& b) {
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.points, b.points);
  for (int c = 0; c < 2; c++) EXPECT_EQ(a.shape[c], b.shape[c]) << "shape " << c;
  EXPECT_EQ(a.order, b.order);
  for (int k = 0; k < 2; k++) EXPECT_EQ(a.props[k], b.props[k]) << "properties " << k;
}

// Building a large scene's tree puts its faces in another order: the kept
// print follows (visibility's files name faces by their place), the faces
// themselves are the same.
TEST(ScenePrint, TheCachedPrintFollowsTheOrderATreeGivesTheFaces) {
  Groupe g(4501);
  testing::internal::CaptureStdout();
  // A sloping ground under the city, which the roofs' planes cut, goes in
  // last.
  const float ground[12] = {-10, -10, -1, 1300, -10, -1, 1300, 1300, 50, -10, 1300, 50};
  g.addContour(ground, 4, true);
  city_test::addCity(&g, city_test::City{});
  const ScenePrint before = scenePrintCached(&g);
  bspTreeCreate(&g);
  testing::internal::GetCapturedStdout();
  const ScenePrint fresh = scenePrintOf(&g);
  ASSERT_NE(fresh.order, before.order) << "the tree must reorder the faces for this case to mean something";
  expectSamePrint(scenePrintCached(&g), fresh);
  EXPECT_TRUE(scenePrintsMatch(before, fresh, true, false));
}

TEST(ScenePrint, APrintMadeElsewhereIsKeptOnlyWhereNoneIs) {
  // A computation makes the print beside its first points and hands it
  // over: kept when the scene has none kept, never over a kept one, and
  // stale again after any face edit.
  auto g = canyon();
  ++bqFaceEdits;
  EXPECT_FALSE(scenePrintKept(g.get()));
  ScenePrint made = scenePrintOf(g.get());
  made.faces = 99;  // told apart from one made here
  EXPECT_EQ(scenePrintCached(g.get(), &made).faces, 99);
  EXPECT_TRUE(scenePrintKept(g.get()));
  ScenePrint other = made;
  other.faces = 7;
  EXPECT_EQ(scenePrintCached(g.get(), &other).faces, 99);
  EXPECT_EQ(scenePrintCached(g.get()).faces, 99);
  ++bqFaceEdits;
  EXPECT_FALSE(scenePrintKept(g.get()));
  EXPECT_EQ(scenePrintCached(g.get()).faces, 4);
  EXPECT_TRUE(scenePrintKept(g.get()));
}

TEST(ScenePrint, PrintsKeptForSeveralScenesFollowEachScene) {
  using Scenes = std::vector<std::unique_ptr<Groupe>>;
  // Each change comes after every scene's print was asked for, the first
  // scene's first; `changes` tells whether the first scene's print changes.
  const struct {
    const char* name;
    std::function<void(Scenes&)> change;
    bool changes;
  } cases[] = {
      {"nothing changed", [](Scenes&) {}, false},
      {"a face of the first scene moved",
       [](Scenes& s) {
         Contour& f = s[0]->contours[2];
         for (int i = 0; i < f.count; i++) f.points[3 * i + 2] += 1.5f;
         contourSetBox(&f);
       },
       true},
      {"a face added to the first scene",
       [](Scenes& s) {
         std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 3};
         s[0]->addContour(p.data(), 3, true);
       },
       true},
      {"a face of the first scene deleted", [](Scenes& s) { s[0]->delContour(1, true); }, true},
      {"a property of the first scene's face changed, the edit counted",
       [](Scenes& s) {
         s[0]->contours[1].props.albedo += 0.25f;
         ++bqFaceEdits;
       },
       true},
      {"the first scene closed and another opened",
       [](Scenes& s) {
         s[0].reset();
         s[0] = canyon();
         s[0]->delContour(3, true);
       },
       true},
      {"more scenes open than prints are kept",
       [](Scenes& s) {
         for (int k = 0; k < 5; k++) {
           s.push_back(canyon());
           s.back()->transform(float(k), 0, 0, 10.0f * k, 1, false, false, false);
         }
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenes scenes;
    scenes.push_back(canyon());
    scenes.push_back(printedAndRead(scenes[0].get()));
    scenes.push_back(canyon());
    scenes.back()->transform(0, 0, 0, 90, 1, false, false, false);
    std::vector<ScenePrint> before;
    for (auto& g : scenes) before.push_back(scenePrintCached(g.get()));
    c.change(scenes);
    // Twice round: prints made in the first round are found again in the
    // second.
    for (int round = 0; round < 2; round++)
      for (size_t k = 0; k < scenes.size(); k++) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", scene " << k);
        const ScenePrint fresh = scenePrintOf(scenes[k].get());
        expectSamePrint(scenePrintCached(scenes[k].get()), fresh);
        if (k < before.size()) {
          EXPECT_EQ(scenePrintsMatch(before[k], fresh, true, true), !(k == 0 && c.changes)) << "what the change shows";
        }
      }
  }
}

}  // namespace

// ---- Computations and the scene of their results ----

namespace {

using Messages = std::vector<bq_test::RecordedMessage>;
using calc_test::StopAfter;
using city_test::City;

// Computations run for real on scenes read from their files with the
// program's own loader, as a session does; `session()` ends one (the scenes,
// elements and computations go, the files stay).
class ResultsSceneTest : public solar_test::SolarTest {
 protected:
  void SetUp() override {
    SolarTest::SetUp();
    bqSetOption(kErasTimeStep, 1.0f);
    solar_test::SolarTest::selectDays({solar_test::kJune21});
  }
  void session() { glyphesDestroy(false); }
  // A scene made in memory under a file name, freed with the test.
  Groupe* made(const std::string& file, const City& c) {
    Groupe* g = scene(file, 5 * c.buildings + 1);
    city_test::addCity(g, c);
    g->site.latitude = 46.0f;  // as load() places the scenes it reads
    return g;
  }
  // Writes the scene to `path` with the program's urb writer.
  void save(Groupe* g, const std::string& path) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(bqExportGroupe(g, path.c_str(), "urb", false), 1);
    testing::internal::GetCapturedStdout();
  }
  // The scene read from its file and registered, as the GUI does.
  Groupe* load(const std::string& path) {
    int kind = 0;
    testing::internal::CaptureStdout();
    const int slot = bqLoadFile(path.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kind, kFileScene) << path;
    if (slot < 0) return nullptr;
    Groupe* g = Groupes[slot];
    g->site.latitude = 46.0f;
    bqAddGlyphe(kGlypheModele, path.c_str(), g);
    return g;
  }
  std::string run(Calcul* c, bool restart, int stopAt = 0) {
    StopAfter::arm(stopAt);
    c->element->stopTest(StopAfter::test);
    if (c->analysis->key == kVisibility) selectFaces(c->groupe);
    testing::internal::CaptureStdout();  // the tree's progress lines
    c->Execute(restart);
    testing::internal::GetCapturedStdout();
    if (c->analysis->key == kVisibility) selectFaces(c->groupe, false);
    return c->resPath ? bq_test::readFile(c->resPath) : "";
  }
  // Visibility's faces: the first two of the scene.
  static void selectFaces(Groupe* g, bool on = true) {
    for (int i = 0; i < g->nbContours; i++) g->contours[i].selected = on && i < 2;
  }
  Element* street(const City& c, int n = 6) { return points("P", city_test::streetPoints(c, n)); }
  const Messages& messages() { return guard.bq.messages; }
};

size_t recordsStart(const std::string& bytes) {
  const size_t tag = bytes.find("\n<TheResults>\n");
  return tag == std::string::npos ? std::string::npos : tag + 14 + kCountLineBytes;
}

// A change of a city made by addCity, and whether results of the analysis
// still describe the city after it.
struct CityChange {
  const char* name;
  City city;
  std::function<void(Groupe*, const City&)> change;
  int key;
  bool current;
};

// The roof of the city's middle building made 0.005 more reflective.
void middleRoofAlbedoRaised(Groupe* g, const City& c) {
  g->contours[5 * city_test::middle(c) + 4].props.albedo += 0.005f;
}

}  // namespace

// A city file changed at the same path between two sessions, a building
// raised or a face's property changed: results of the old file, complete
// or stopped, are neither taken as complete nor resumed, however large the
// city or far its coordinates; the run keeps them aside and computes every
// point anew. What the change does not touch stays (sky opening does not
// use the properties).
TEST_F(ResultsSceneTest, AFileChangedAtTheSamePathLeavesItsResultsToDo) {
  auto raise = city_test::middleRaised;
  auto albedo = middleRoofAlbedoRaised;
  const CityChange cases[] = {
      {"4,500 faces, a building raised 1 m", {900}, raise(1), kSkyOpening, false},
      {"4,500 faces at (650000, 6860000), a building raised 1 m", {900, 650000, 6860000}, raise(1), kSkyOpening, false},
      {"32,400 faces, a building raised 30 m", {6480}, raise(30), kSkyOpening, false},
      {"4,500 faces, a roof's albedo 0.005 higher (solar access)", {900}, albedo, kSolarAccess, false},
      {"4,500 faces, a roof's albedo 0.005 higher (sky opening)", {900}, albedo, kSkyOpening, true},
  };
  const std::string path = temp.file("city.urb");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    session();
    save(made(path, k.city), path);
    Groupe* g = load(path);
    ASSERT_NE(g, nullptr);
    Calcul* c = bqCreateCalcul(analysis(k.key), g, street(k.city), false);
    const std::string complete = run(c, true);
    ASSERT_EQ(c->state, calculComplete);
    const std::string resPath = c->resPath;
    const std::string stopped = run(c, true, 2);
    ASSERT_EQ(c->state, calculPartial);
    // The file changed at the same path.
    Groupe* changed = made(path, k.city);
    k.change(changed, k.city);
    save(changed, path);
    for (const bool whole : {true, false}) {
      const std::string& stored = whole ? complete : stopped;
      SCOPED_TRACE(whole ? "complete" : "stopped after 2 points");
      session();
      remove((resPath + ".kept").c_str());
      ASSERT_TRUE(bq_test::writeFile(resPath, stored));
      Groupe* again = load(path);
      Calcul* probed = bqCreateCalcul(analysis(k.key), again, street(k.city), true);
      const int state = whole ? calculComplete : calculPartial;
      EXPECT_EQ(probed->state, k.current ? state : calculNoResults);
      EXPECT_EQ(probed->resPath != nullptr, k.current);
      guard.bq.messages.clear();
      const std::string after = run(probed, false);
      EXPECT_EQ(StopAfter::calls, k.current ? (whole ? 0 : 4) : 6);
      EXPECT_EQ(probed->state, calculComplete);
      EXPECT_EQ(bq_test::fileExists(resPath + ".kept"), !k.current) << "the old file kept aside";
      if (k.current) continue;
      EXPECT_EQ(bq_test::readFile(resPath + ".kept"), stored);
      EXPECT_EQ(messages().size(), 1u);
      EXPECT_EQ(after, run(probed, true)) << "the file of an uninterrupted run on the changed scene";
      if (whole && k.key == kSkyOpening) {
        EXPECT_NE(after.substr(recordsStart(after)), complete.substr(recordsStart(complete)))
            << "the change must show in the values for this case to mean something";
      }
    }
  }
}

// A scene changed in the program after a complete run: its results no
// longer describe it and are to do, however large the city or far its
// coordinates.
TEST_F(ResultsSceneTest, ACityChangedInTheProgramLeavesItsResultsToDo) {
  auto raise = city_test::middleRaised;
  // As the faces' properties dialog does, which counts its edits.
  auto albedo = [](Groupe* g, const City& c) {
    middleRoofAlbedoRaised(g, c);
    ++bqFaceEdits;
  };
  const CityChange cases[] = {
      {"4,500 faces, a building raised 1 m", {900}, raise(1), kSkyOpening, false},
      {"4,500 faces at (650000, 6860000), a building raised 1 m", {900, 650000, 6860000}, raise(1), kSkyOpening, false},
      {"32,400 faces, a building raised 30 m", {6480}, raise(30), kSkyOpening, false},
      {"45 faces at (650000, 6860000), a building raised 30 m", {9, 650000, 6860000}, raise(30), kSkyOpening, false},
      {"45 faces at (650000, 6860000), a building raised 100 m", {9, 650000, 6860000}, raise(100), kSkyOpening,
       false},
      {"45 faces at the origin, a building raised 1 m", {9}, raise(1), kSkyOpening, false},
      {"4,500 faces, a roof's albedo 0.005 higher (solar access)", {900}, albedo, kSolarAccess, false},
      {"4,500 faces, a roof's albedo 0.005 higher (sky opening)", {900}, albedo, kSkyOpening, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    session();
    Groupe* g = made(temp.file("city.urb"), k.city);
    Calcul* c = bqCreateCalcul(analysis(k.key), g, street(k.city, 2), false);
    const std::string bytes = run(c, true);
    ASSERT_EQ(c->state, calculComplete);
    ASSERT_EQ(StopAfter::calls, 2);
    ASSERT_TRUE(calculSceneCurrent(c));
    k.change(g, k.city);
    EXPECT_EQ(calculCheckScenes(), k.current ? 0 : 1);
    EXPECT_EQ(calculSceneCurrent(c), k.current);
    EXPECT_EQ(c->state, k.current ? calculComplete : calculNoResults);
    EXPECT_EQ(bq_test::readFile(temp.file("city_" + std::string(analysis(k.key)->acronyme()) + "_130_P.trf")), bytes)
        << "the file stays";
  }
}

namespace {

// Two points over the middle of the scene, on its lowest level.
std::vector<float> overMiddle(const Groupe* g) {
  const float x = (g->box[0] + g->box[3]) / 2, y = (g->box[1] + g->box[4]) / 2;
  return {x, y, g->box[2], x + 0.25f, y + 0.25f, g->box[2]};
}

// The analyses whose results describe a scene read again: one that uses
// neither the faces' properties nor their order, the one that names faces
// by their place, the one that uses their properties.
constexpr int kCheckedKeys[] = {kSkyOpening, kVisibility, kSolarAccess};

}  // namespace

// The same scene file read again, in every format the program reads (the
// ones it writes, written from a scene whose points lie off the grid of
// six decimals, and files of the others): its results are complete as they
// were, and running them computes nothing.
TEST_F(ResultsSceneTest, AFileReadAgainKeepsItsResultsInEveryFormat) {
  const City offGrid{9, 3.1234567f, -2.7654321f};
  Groupe* source = made(temp.file("made.urb"), offGrid);
  std::vector<std::string> files;
  testing::internal::CaptureStdout();
  for (const char* format : {"urb", "obj", "vrml", "raw", "xyz"}) {
    const std::string file = temp.file(std::string("written.") + format);
    EXPECT_EQ(bqExportGroupe(source, file.c_str(), format, false), 1) << format;
    files.push_back(file);
  }
  testing::internal::GetCapturedStdout();
  const std::string data = bq_test::dataDir();
  for (const std::string& fixture :
       {data + "exchange/house.wrl", data + "exchange/square.dxf",
        data + "exchange/cube.obj", data + "scenes/block.bib", data + "scenes/cube.urb", data + "scenes/props.urb",
        data + "scenes/faces.xyz", data + "scenes/cube.raw", data + "scenes/terrain.pts", data + "scenes/survey.gdm",
        data + "scenes/walls.txt", std::string("/usr/share/assimp/models/3DS/cubes_with_alpha.3DS")}) {
    const std::string copy = temp.file(fixture.substr(fixture.rfind('/') + 1));
    ASSERT_TRUE(bq_test::writeFile(copy, bq_test::readFile(fixture))) << fixture;
    files.push_back(copy);
  }
  ASSERT_TRUE(bq_test::writeFile(temp.file("cube.mtl"), bq_test::readFile(data + "exchange/cube.mtl")));
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    session();
    Groupe* g = load(file);
    ASSERT_NE(g, nullptr);
    ASSERT_GT(g->nbContours, 1);
    Element* e = points("P", overMiddle(g));
    std::vector<std::string> bytes;
    for (int key : kCheckedKeys) {
      Calcul* c = bqCreateCalcul(analysis(key), g, e, false);
      bytes.push_back(run(c, true));
      ASSERT_EQ(c->state, calculComplete) << key;
    }
    session();
    Groupe* again = load(file);
    e = points("P", overMiddle(again));
    for (size_t i = 0; i < bytes.size(); i++) {
      SCOPED_TRACE(Key2Str(kCheckedKeys[i]));
      Calcul* c = bqCreateCalcul(analysis(kCheckedKeys[i]), again, e, true);
      EXPECT_EQ(c->state, calculComplete);
      ASSERT_NE(c->resPath, nullptr);
      EXPECT_EQ(run(c, false), bytes[i]);
      EXPECT_EQ(StopAfter::calls, 0);
    }
  }
}

// A scene saved from the program and read again in another session keeps
// its results: a scene made in the program, whose points lie off the grid
// of six decimals (below 8 m, the floats read back are not those written),
// near the origin or geo-referenced; a city read from its file (its tree
// sorts its faces) and saved over it. Visibility's files name faces by their
// place: a city made in the program, whose faces its first tree sorts, comes
// back in another order, and only its visibility results are to do.
TEST_F(ResultsSceneTest, ASceneSavedAndReadAgainKeepsItsResults) {
  const struct {
    const char* name;
    City city;
    bool fromFile;   // read from its file first
    bool sameOrder;  // its faces come back in the order of its results
  } cases[] = {
      {"45 faces made off the six-decimal grid", {9, 3.1234567f, -2.7654321f}, false, true},
      {"45 faces made at (650000.1, 6860000.7)", {9, 650000.1f, 6860000.7f}, false, true},
      {"4,500 faces read from their file, saved over it", {900}, true, true},
      {"4,500 faces and a ground made in the program, their tree made", {900, 0, 0, -1, 0, true}, false, false},
  };
  const std::string path = temp.file("saved.urb");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    session();
    remove(path.c_str());
    Groupe* g = made(path, k.city);
    if (k.fromFile) {
      save(g, path);
      g = load(path);
    }
    const ScenePrint first = scenePrintOf(g);
    Element* e = street(k.city, 2);
    std::vector<std::string> bytes;
    for (int key : kCheckedKeys) {
      Calcul* c = bqCreateCalcul(analysis(key), g, e, false);
      bytes.push_back(run(c, true));
      ASSERT_EQ(c->state, calculComplete) << key;
    }
    save(g, path);
    session();
    Groupe* again = load(path);
    ASSERT_EQ(scenePrintOf(again).order == first.order, k.sameOrder);
    e = street(k.city, 2);
    for (size_t i = 0; i < bytes.size(); i++) {
      SCOPED_TRACE(Key2Str(kCheckedKeys[i]));
      const bool kept = kCheckedKeys[i] != kVisibility || k.sameOrder;
      Calcul* c = bqCreateCalcul(analysis(kCheckedKeys[i]), again, e, true);
      EXPECT_EQ(c->state, kept ? calculComplete : calculNoResults);
      EXPECT_EQ(c->resPath != nullptr, kept);
      if (!kept) continue;
      // Nothing computed, the values as they were (the header takes the
      // faces' order as they are now).
      const std::string after = run(c, false);
      EXPECT_EQ(StopAfter::calls, 0);
      EXPECT_EQ(after.substr(recordsStart(after) - kCountLineBytes),
                bytes[i].substr(recordsStart(bytes[i]) - kCountLineBytes));
    }
  }
}

// A scene file moved to another folder with its results file: the results
// file, opened, asks for the scene (its header names the former folder) and
// is complete for the moved file.
TEST_F(ResultsSceneTest, ASceneMovedWithItsResultsOpensWithThem) {
  const City city{9, 650000, 6860000};
  ASSERT_EQ(mkdir(temp.file("one").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(temp.file("two").c_str(), 0755), 0);
  const std::string first = temp.file("one/site.urb"), moved = temp.file("two/site.urb");
  save(made(first, city), first);
  Groupe* g = load(first);
  for (int key : kCheckedKeys) {
    SCOPED_TRACE(Key2Str(key));
    session();
    g = load(first);
    Calcul* c = bqCreateCalcul(analysis(key), g, street(city, 2), false);
    const std::string bytes = run(c, true);
    ASSERT_EQ(c->state, calculComplete);
    const std::string results = temp.file("two/") + std::string(c->resPath).substr(temp.path().size());
    ASSERT_TRUE(bq_test::writeFile(results, bytes));
    ASSERT_TRUE(bq_test::writeFile(moved, bq_test::readFile(first)));
    ASSERT_EQ(rename(first.c_str(), (first + ".gone").c_str()), 0);
    session();
    guard.bq.messages.clear();
    guard.bq.answers = {true};
    guard.bq.files = {moved};
    int kind = 0;
    testing::internal::CaptureStdout();
    const int index = bqLoadFile(results.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
    EXPECT_EQ(kind, kFileResults);
    Calcul* opened = static_cast<Calcul*>(calculGlyphes->items[index].data);
    EXPECT_EQ(opened->state, calculComplete);
    ASSERT_NE(opened->resPath, nullptr);
    EXPECT_EQ(std::string(opened->resPath), results);
    EXPECT_TRUE(opened->Read(false));
    ASSERT_EQ(messages().size(), 2u) << "the scene asked for, and nothing else";
    EXPECT_EQ(messages()[0].kind, "ask");
    EXPECT_EQ(messages()[1].kind, "getFile");
    ASSERT_EQ(rename((first + ".gone").c_str(), first.c_str()), 0);
  }
}

// A results file whose print of its scene cannot be read is a damaged
// file, whatever the dates of the files: a probe gives it no state, a run
// keeps it aside, tells, and computes every point; opened on its own, the
// user is told and the computation is left to do.
TEST_F(ResultsSceneTest, ADamagedPrintIsADamagedFile) {
  const City city{9};
  const std::string sceneFile = temp.file("site.urb");
  save(made(sceneFile, city), sceneFile);
  const timeval before[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
  ASSERT_EQ(utimes(sceneFile.c_str(), before), 0);
  Groupe* g = load(sceneFile);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, street(city), false);
  const std::string expected = run(c, true);
  const std::string stopped = run(c, true, 2);
  ASSERT_EQ(c->state, calculPartial);
  const std::string resPath = c->resPath;
  const size_t from = stopped.find("\n<SceneDigest> ") + 1, to = stopped.find("\n<TheResults>\n");
  ASSERT_LT(from, to);
  const std::string line = stopped.substr(from, to - from);
  std::string older = sceneSumsLine(sceneSumsOf(g));
  older.replace(older.find(' ', older.find(' ', 14) + 1) + 1, 1, "#");
  const struct {
    const char* name;
    std::string print;
  } cases[] = {
      {"a digest holding a letter", line.substr(0, line.size() - 7) + "z" + line.substr(line.size() - 6)},
      {"the print cut short", line.substr(0, line.size() - 17)},
      {"the print's counts damaged", "<SceneDigest> x" + line.substr(15)},
      {"an older print damaged", older},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string damaged = stopped.substr(0, from) + k.print + stopped.substr(to);
    session();
    remove((resPath + ".kept").c_str());
    ASSERT_TRUE(bq_test::writeFile(resPath, damaged));
    Groupe* again = load(sceneFile);
    Calcul* probed = bqCreateCalcul(analysis(kSkyOpening), again, street(city), true);
    EXPECT_EQ(probed->state, calculNoResults);
    EXPECT_EQ(probed->resPath, nullptr);
    guard.bq.messages.clear();
    EXPECT_EQ(run(probed, false), expected);
    EXPECT_EQ(StopAfter::calls, 6) << "nothing of the damaged file resumed";
    EXPECT_EQ(bq_test::readFile(resPath + ".kept"), damaged);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].kind, "warning");
    EXPECT_NE(messages()[0].text.find(resPath + ".kept"), std::string::npos);
    // Opened on its own.
    const std::string opened = temp.file("opened.trf");
    ASSERT_TRUE(bq_test::writeFile(opened, damaged));
    session();
    guard.bq.messages.clear();
    int kind = 0;
    testing::internal::CaptureStdout();
    const int index = bqLoadFile(opened.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0);
    Calcul* taken = static_cast<Calcul*>(calculGlyphes->items[index].data);
    EXPECT_EQ(taken->state, calculNoResults);
    EXPECT_EQ(taken->resPath, nullptr);
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_print_1", true), opened.c_str());
    EXPECT_EQ(messages(), (Messages{{"warning", text}}));
  }
}

// A results file of the layout before files kept a print of their scene is
// taken by the date of the scene's file; a scene without a file on disk has
// no date to go by, and such a file is not taken for it.
TEST_F(ResultsSceneTest, AnOlderFileIsNotTakenForASceneWithoutAFile) {
  const City city{9};
  Groupe* g = made(temp.file("never-saved.urb"), city);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, street(city), false);
  const std::string expected = run(c, true);
  const std::string resPath = c->resPath;
  const size_t from = expected.find("\n<SceneDigest> "), to = expected.find("\n<TheResults>\n");
  ASSERT_LT(from, to);
  const std::string older = expected.substr(0, from) + expected.substr(to);
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "its file saved before the results" : "no file");
    if (saved) {
      save(g, g->file);
      const timeval before[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
      ASSERT_EQ(utimes(g->file, before), 0);
    }
    session();
    remove((resPath + ".kept").c_str());
    ASSERT_TRUE(bq_test::writeFile(resPath, older));
    Calcul* probed = bqCreateCalcul(analysis(kSkyOpening), g, street(city), true);
    EXPECT_EQ(probed->state, saved ? calculComplete : calculNoResults);
    EXPECT_EQ(probed->resPath != nullptr, saved);
    guard.bq.messages.clear();
    EXPECT_EQ(run(probed, false), expected);
    EXPECT_EQ(StopAfter::calls, saved ? 0 : 6);
    EXPECT_EQ(bq_test::fileExists(resPath + ".kept"), !saved);
  }
}

// A results file of the layout whose print holds sums of the coordinates
// ("<SceneFaces>"): taken only when the sums are the scene's within the
// rounding of making them again, as for the same faces read again from the
// same file; a scene saved again from the program (its points moved by the
// six-decimal rounding) or a building raised 1 m in a large city leaves it
// to do.
TEST_F(ResultsSceneTest, AFileWhosePrintHoldsSumsIsJudgedWithinRounding) {
  const struct {
    const char* name;
    City city;
    bool savedAgain;  // the scene saved from the program, then read
    float raise;      // the middle building raised in the file
    bool taken;
  } cases[] = {
      {"the same file read again", {900}, false, 0, true},
      {"the same geo-referenced file read again", {900, 650000, 6860000}, false, 0, true},
      {"a scene made off the six-decimal grid, saved again", {9, 3.1234567f, -2.7654321f}, true, 0, false},
      {"4,500 faces, a building raised 1 m", {900}, false, 1, false},
      {"4,500 faces at (650000, 6860000), a building raised 1 m", {900, 650000, 6860000}, false, 1, false},
  };
  const std::string path = temp.file("sums.urb");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    session();
    Groupe* g = made(path, k.city);
    if (!k.savedAgain) {
      save(g, path);
      g = load(path);
    }
    Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, street(k.city, 2), false);
    std::string bytes = run(c, true);
    ASSERT_EQ(c->state, calculComplete);
    // The file as that layout wrote it.
    const size_t from = bytes.find("\n<SceneDigest> ") + 1, to = bytes.find("\n<TheResults>\n");
    ASSERT_LT(from, to);
    bytes.replace(from, to - from, sceneSumsLine(sceneSumsOf(g)));
    const std::string resPath = c->resPath;
    if (k.savedAgain) save(g, path);
    if (k.raise != 0) {
      City raised = k.city;
      raised.raised = city_test::middle(k.city);
      raised.raise = k.raise;
      save(made(path, raised), path);
    }
    session();
    ASSERT_TRUE(bq_test::writeFile(resPath, bytes));
    Calcul* probed = bqCreateCalcul(analysis(kSkyOpening), load(path), street(k.city, 2), true);
    EXPECT_EQ(probed->state, k.taken ? calculComplete : calculNoResults);
    EXPECT_EQ(probed->resPath != nullptr, k.taken);
    run(probed, false);
    EXPECT_EQ(StopAfter::calls, k.taken ? 0 : 2);
  }
}
