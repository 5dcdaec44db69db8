// The print of a scene's faces that results files keep: what changes it and
// what does not (a scene written with six decimals and read again).
#include "analyses/results_scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analysis.h"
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

TEST(ScenePrint, CountsTheFacesAndTheirDistinctPoints) {
  auto g = canyon();
  const ScenePrint p = scenePrintOf(g.get());
  EXPECT_EQ(p.faces, 4);
  EXPECT_EQ(p.points, 16) << "the closing repeat of each ring is not counted";
  // The ground's x: two points at each end.
  double x = 0;
  for (int i = 0; i < g->nbContours; i++)
    for (int k = 0; k < g->contours[i].count - 1; k++) x += g->contours[i].points[3 * k];
  EXPECT_DOUBLE_EQ(p.sums[0], x);
  EXPECT_EQ(scenePrintOf(nullptr).faces, 0);
}

TEST(ScenePrint, TheLineReadsBackAsTheSamePrint) {
  auto g = canyon();
  const ScenePrint p = scenePrintOf(g.get());
  const std::string line = scenePrintLine(p);
  EXPECT_EQ(line.rfind("<SceneFaces> 4 16 ", 0), 0u) << line;
  ScenePrint read;
  ASSERT_TRUE(scenePrintParse((line + "\n").c_str(), &read));
  EXPECT_TRUE(scenePrintsMatch(p, read, true));
  for (double v : read.sums) EXPECT_NE(v, 0.0);
  for (const char* bad : {"", "<SceneFaces>", "<SceneFaces> 4 16 1 2 3", "<TheResults>", "SceneFaces 4 16"})
    EXPECT_FALSE(scenePrintParse(bad, &read)) << bad;
}

TEST(ScenePrint, AFileWrittenWithSixDecimalsAndReadAgainIsTheSameScene) {
  auto g = canyon();
  auto again = printedAndRead(g.get());
  EXPECT_NE(g->contours[1].points[1], again->contours[1].points[1])
      << "the printed points must differ from the computed ones for this case to mean something";
  EXPECT_TRUE(scenePrintsMatch(scenePrintOf(g.get()), scenePrintOf(again.get()), true));
}

TEST(ScenePrint, ChangedFacesMakeAnotherScene) {
  const struct {
    const char* name;
    std::function<void(Groupe*)> change;
    bool geometry;  // seen without the properties
  } cases[] = {
      {"a point moved by 1 cm",
       [](Groupe* g) {
         g->contours[3].points[6] += 0.01f;
         g->contours[3].points[9] += 0.01f;
       },
       true},
      {"a block raised by 2 m",
       [](Groupe* g) {
         for (int k = 0; k < g->contours[3].count; k++) g->contours[3].points[3 * k + 2] += 2.0f;
       },
       true},
      {"a face added (a tree)",
       [](Groupe* g) {
         std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 3};
         g->addContour(p.data(), 3, true);
       },
       true},
      {"a face deleted", [](Groupe* g) { g->delContour(2, true); }, true},
      {"two faces change places",
       [](Groupe* g) {
         Contour t = g->contours[1];
         g->contours[1] = g->contours[2];
         g->contours[2] = t;
       },
       true},
      {"the whole scene turned 90 degrees", [](Groupe* g) { g->transform(0, 0, 0, 90, 1, false, false, false); },
       true},
      {"a face made translucent", [](Groupe* g) { g->contours[1].props.opacity = 0.5f; }, false},
      {"a face made vegetal", [](Groupe* g) { g->contours[3].props.vegetal = 1; }, false},
      {"another albedo", [](Groupe* g) { g->contours[0].props.albedo += 0.1f; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = canyon();
    const ScenePrint before = scenePrintOf(g.get());
    c.change(g.get());
    const ScenePrint after = scenePrintOf(g.get());
    EXPECT_FALSE(scenePrintsMatch(before, after, true));
    EXPECT_EQ(scenePrintsMatch(before, after, false), !c.geometry);
  }
}

TEST(ScenePrint, OnlySolarAccessAndComfortUseTheProperties) {
  EXPECT_TRUE(scenePrintUsesProps(kSolarAccess));
  EXPECT_TRUE(scenePrintUsesProps(kComfort));
  for (int key : {kSkyOpening, kViewLengths, kVisibility}) EXPECT_FALSE(scenePrintUsesProps(key)) << key;
}

TEST(ScenePrint, TheCachedPrintFollowsEveryFaceEdit) {
  auto g = canyon();
  const ScenePrint first = scenePrintCached(g.get());
  EXPECT_TRUE(scenePrintsMatch(first, scenePrintOf(g.get()), true));
  std::vector<float> p = {0, 0, 0, 1, 0, 0, 0, 1, 3};
  g->addContour(p.data(), 3, true);
  EXPECT_EQ(scenePrintCached(g.get()).faces, 5);
  auto other = canyon();
  other->delContour(0, true);
  EXPECT_EQ(scenePrintCached(other.get()).faces, 3);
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

// The very numbers a fresh print gives.
void expectSamePrint(const ScenePrint& a, const ScenePrint& b) {
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.points, b.points);
  for (int c = 0; c < 5; c++) EXPECT_EQ(a.sums[c], b.sums[c]) << "sum " << c;
  EXPECT_EQ(a.absolute, b.absolute);
  for (int k = 0; k < 6; k++) EXPECT_EQ(a.props[k], b.props[k]) << "property " << k;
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
          EXPECT_EQ(scenePrintsMatch(before[k], fresh, true), !(k == 0 && c.changes)) << "what the change shows";
        }
      }
  }
}

}  // namespace
