// Visibility of the selected faces, drawn for real: rates against shares of
// solid angle computed by hand, the threshold of faces barely seen, the
// downward view, the extra data that ties a results file to the selection,
// the selection left as the user made it, texts and the point panel.
#include "analyses/visibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "analyses/sky_opening.h"
#include "calcul_test_util.h"

using namespace calc_test;

namespace {

using Messages = std::vector<bq_test::RecordedMessage>;

double corner(double x, double y, double d) { return std::atan(x * y / (d * std::sqrt(x * x + y * y + d * d))); }
// Solid angle of a horizontal rectangle at height d above the eye.
double rectangle(double x0, double y0, double x1, double y1, double d) {
  return corner(x1, y1, d) - corner(x0, y1, d) - corner(x1, y0, d) + corner(x0, y0, d);
}

constexpr float E = kEyeHeight;

std::vector<bool> selection(Groupe* g) {
  std::vector<bool> s;
  for (int i = 0; i < g->nbContours; i++) s.push_back(g->contours[i].selected != 0);
  return s;
}

class VisibilityTest : public CalculTest {
 protected:
  void SetUp() override {
    CalculTest::SetUp();
    vs = analysis(kVisibility);
    ASSERT_NE(vs, nullptr);
  }
  std::vector<float> rates(Groupe* g, std::vector<float> p = {0, 0, 0}) {
    vs->groupe = g;
    EXPECT_TRUE(vs->initCalcul());
    vs->computeOnePoint(p.data());
    vs->endCalcul();
    return {_vis_res[0], _vis_res[1]};
  }
  // The ground, three roofs (the middle one and the western one at the
  // given heights, a third at 14) and a wall across them, 5 high.
  Groupe* roofsAndWall(float middle, float west) {
    Groupe* g = scene("/scenes/vis.urb");
    roof(g, -30, -30, 30, 30, 0);
    roof(g, -5, -5, 5, 5, middle);
    roof(g, 3, -12, 15, 2, 14);
    roof(g, -20, 4, -6, 18, west);
    wall(g, -25, -8, 25, -8, 0, 5);
    return g;
  }
  std::string extraData(Groupe* g) {
    vs->groupe = g;
    FILE* f = tmpfile();
    vs->writeExtraData(f);
    rewind(f);
    std::string text;
    for (int c; (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
    fclose(f);
    return text;
  }
  Analysis* vs = nullptr;
};

// Pixel counts of the isoaire disc are proportional to solid angles, so the
// rates are ratios of solid angles. Both counts of a face come from the same
// projected outline, so a face seen whole has a relative rate of exactly 1;
// other shares are within a few pixels along the outlines of thousands.
TEST_F(VisibilityTest, RatesAreSharesOfWhatThePointSees) {
  const double selectedHalf = rectangle(-10, -10, 0, 10, 20 - E);
  const double blocker = rectangle(0, -20, 20, 20, 10 - E);
  const struct {
    const char* name;
    std::vector<std::vector<float>> roofs;  // x0, y0, x1, y1, z
    std::vector<int> selected;
    int allAround;
    float relative, absolute, tolerance;
  } cases[] = {
      {"one selected roof alone", {{-5, -5, 5, 5, 8}}, {0}, 1, 1.0f, 1.0f, 0.0f},
      {"selected roof behind a lower one", {{-5, -5, 5, 5, 20}, {-20, -20, 20, 20, 6}}, {0}, 1, 0.0f, 0.0f, 0.0f},
      {"two equal roofs, one selected", {{2, -3, 8, 3, 6}, {-8, -3, -2, 3, 6}}, {0}, 1, 1.0f, 0.5f, 0.005f},
      {"selected roof half hidden",
       {{-10, -10, 10, 10, 20}, {0, -20, 20, 20, 10}},
       {0},
       1,
       0.5f,
       static_cast<float>(selectedHalf / (selectedHalf + blocker)),
       0.01f},
      {"selected ground, looking up only", {{-50, -50, 50, 50, 0}}, {0}, 0, 0.0f, 0.0f, 0.0f},
      {"selected ground, looking down too", {{-50, -50, 50, 50, 0}}, {0}, 1, 1.0f, 1.0f, 0.0f},
      // A ground reaching far past the horizon: the downward view is all
      // of it, up to the rim.
      {"selected ground far past the horizon", {{-1e5f, -1e5f, 1e5f, 1e5f, 0}}, {0}, 1, 1.0f, 1.0f, 0.0f},
      {"ground far past the horizon, a roof above selected",
       {{-1e5f, -1e5f, 1e5f, 1e5f, 0}, {-5, -5, 5, 5, 8}},
       {1},
       1,
       1.0f,
       static_cast<float>(rectangle(-5, -5, 5, 5, 8 - E) / (rectangle(-5, -5, 5, 5, 8 - E) + 2 * M_PI)),
       0.01f},
      {"ground and roof, the roof selected, up and down",
       {{-50, -50, 50, 50, 0}, {-5, -5, 5, 5, 8}},
       {1},
       1,
       1.0f,
       static_cast<float>(rectangle(-5, -5, 5, 5, 8 - E) /
                          (rectangle(-5, -5, 5, 5, 8 - E) + rectangle(-50, -50, 50, 50, E))),
       0.01f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groupe* g = scene("/scenes/vis.urb");
    for (const auto& r : c.roofs) roof(g, r[0], r[1], r[2], r[3], r[4]);
    for (int i : c.selected) g->contours[i].selected = 1;
    bqSetOption(kVisibiliteAllAround, c.allAround);
    const std::vector<float> r = rates(g);
    EXPECT_NEAR(r[0], c.relative, c.tolerance);
    EXPECT_NEAR(r[1], c.absolute, c.tolerance);
    EXPECT_LE(r[0], 1.0f);
    EXPECT_LE(r[1], 1.0f);
  }
}

TEST_F(VisibilityTest, PointsComputedTogetherGetTheirOwnRates) {
  // Roofs at several heights, some selected, and walls between them; points
  // scattered below and between them, looking up only and all around:
  // computed in a batch (each point's views filled and counted on a thread
  // of the pool, not drawn), each point gets exactly the rates it gets
  // alone (drawn and read back); a missing point gets none and moves none
  // of the others.
  Groupe* g = roofsAndWall(8, 6);
  for (int i : {1, 3, 4}) g->contours[i].selected = 1;
  vs->groupe = g;
  std::vector<std::vector<float>> points;
  for (int i = 0; i < 11; i++) points.push_back({-18.0f + 3.3f * i, -14.0f + 2.7f * i, 0.4f * (i % 2)});
  for (int around : {0, 1}) {
    SCOPED_TRACE(around ? "all around" : "looking up");
    bqSetOption(kVisibiliteAllAround, around);
    ASSERT_TRUE(vs->initCalcul());
    ASSERT_EQ(vs->pointsAtOnce(), kVisibilityFirstBatch);
    std::vector<std::vector<float>> alone;
    for (auto& p : points) {
      vs->computeOnePoint(p.data());
      alone.push_back({_vis_res[0], _vis_res[1]});
    }
    for (int shift : {0, 1}) {
      std::vector<float*> batch;
      for (int i = shift; i < (int)points.size() && (int)batch.size() < kVisibilityPointsAtOnce; i++)
        batch.push_back(i == 4 ? nullptr : points[i].data());
      vs->computePoints(batch.data(), (int)batch.size());
      for (int k = 0; k < (int)batch.size(); k++) {
        vs->takeResult(k);
        const std::vector<float> got = {_vis_res[0], _vis_res[1]};
        if (!batch[k]) {
          EXPECT_EQ(got, (std::vector<float>{kElementNoValue, kElementNoValue})) << "the missing point";
          continue;
        }
        EXPECT_EQ(got, alone[k + shift]) << "point " << k + shift << " in place " << k;
      }
    }
    // The scene tells the points apart: a mix-up of points would show.
    EXPECT_GE(std::set<std::vector<float>>(alone.begin(), alone.end()).size(), 4u);
    vs->endCalcul();
  }
}

TEST_F(VisibilityTest, AViewWhoseWalkFillsNothingIsLeftOutAsDrawingFindsIt) {
  // The selected faces' walk of a view is left out when every selected
  // face lies wholly on the far side of the eye's height: looking down from
  // above them all, or up from below them all. Each point computed in a
  // batch (walks left out) gets exactly the rates it gets drawn alone
  // (every selected face drawn), and the walks are left out where the
  // heights say, in these views only.
  const struct {
    const char* name;
    std::vector<int> selected;
    float pointZ;
    bool upMayFill, downMayFill;
  } cases[] = {
      {"the roofs, from the street", {1, 2, 3}, 0.0f, true, false},
      {"the roofs and the ground, from the street", {0, 1, 2, 3}, 0.0f, true, true},
      {"the wall, its top below eyes above the roofs", {4}, 20.0f, false, true},
      {"every face, from above the roofs", {0, 1, 2, 3, 4}, 20.0f, false, true},
      {"the highest roof, from between the roofs", {2}, 9.0f, true, false},
      {"the lowest roof and the wall, from between the roofs", {1, 4}, 9.0f, false, true},
      {"the wall, from the street, across the eye's height", {4}, 0.0f, true, true},
  };
  bqSetOption(kVisibiliteAllAround, 1);
  int leftOut = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groupe* g = roofsAndWall(6, 8);
    for (int i : c.selected) g->contours[i].selected = 1;
    vs->groupe = g;
    ASSERT_TRUE(vs->initCalcul());
    std::vector<std::vector<float>> points;
    for (int i = 0; i < 6; i++) points.push_back({-16.0f + 6.1f * i, -13.0f + 4.7f * i, c.pointZ});
    const VisibilitySelectedHeights heights = visibilitySelectedHeights(g);
    for (const auto& p : points)
      for (bool up : {true, false}) {
        const Projection view = morphoProjection(p.data(), up, ComputingRay, true);
        bqInitSpherProjection(&view);
        const bool mayFill = visibilitySelectedMayFill(heights);
        EXPECT_EQ(mayFill, up ? c.upMayFill : c.downMayFill) << (up ? "looking up" : "looking down");
        leftOut += !mayFill;
      }
    std::vector<std::vector<float>> alone;
    for (auto& p : points) {
      vs->computeOnePoint(p.data());
      alone.push_back({_vis_res[0], _vis_res[1]});
    }
    std::vector<float*> batch;
    for (auto& p : points) batch.push_back(p.data());
    vs->computePoints(batch.data(), static_cast<int>(batch.size()));
    int seen = 0;
    for (int k = 0; k < static_cast<int>(batch.size()); k++) {
      vs->takeResult(k);
      EXPECT_EQ((std::vector<float>{_vis_res[0], _vis_res[1]}), alone[k]) << "point " << k;
      seen += alone[k][1] > 0.0f;
    }
    EXPECT_GT(seen, 0) << "some point sees a selected face";
    vs->endCalcul();
  }
  EXPECT_GT(leftOut, 20);
  // No face selected: nothing may fill.
  EXPECT_FALSE(visibilitySelectedMayFill(VisibilitySelectedHeights{}));
}

TEST_F(VisibilityTest, AFaceSeenByTenPixelsOrFewerCountsAsUnseen) {
  // A square of side s at height h above the eye covers about
  // 10,000 s^2 / (2 h^2) pixels near the zenith.
  const struct {
    float half;  // half side of the square, 10 above the eye
    bool seen;
  } cases[] = {{0.15f, false}, {0.20f, false}, {0.40f, true}, {0.60f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.half);
    Groupe* g = scene("/scenes/tiny.urb");
    roof(g, -c.half, -c.half, c.half, c.half, 10 + E);
    g->contours[0].selected = 1;
    const std::vector<float> r = rates(g);
    const int pixels = g->contours[0].counter;
    ASSERT_GT(pixels, 0);
    EXPECT_EQ(pixels > kVisibilityMinPixels, c.seen) << pixels << " pixels";
    if (c.seen) {
      EXPECT_NEAR(r[0], 1.0f, 0.05f);
    } else {
      EXPECT_EQ(r[0], 0.0f);
      EXPECT_EQ(r[1], 0.0f);
    }
  }
}

TEST_F(VisibilityTest, FacesWhollyBehindAWallShowNoPixelAlongTheHorizon) {
  // A long wall before the point, and behind it short walls that it hides
  // wholly, looking up and looking down: every face selected, all that the
  // point sees is the wall, seen whole, so both rates are exactly 1 and the
  // walls behind count no pixel. Where the horizon is drawn, the wall's
  // edge along it must leave no sliver for the walls behind to show in.
  Groupe* g = scene("/scenes/behind.urb", 64);
  wall(g, -40, 10, 40, 10, 0, 12);
  for (int i = 0; i < 24; ++i) wall(g, -24.0f + 2 * i, 25, -22.6f + 2 * i, 25, 0, 8);
  for (int i = 0; i < g->nbContours; ++i) g->contours[i].selected = 1;
  bqSetOption(kVisibiliteAllAround, 1);
  const std::vector<float> r = rates(g);
  EXPECT_EQ(r[0], 1.0f);
  EXPECT_EQ(r[1], 1.0f);
  for (int i = 1; i < g->nbContours; ++i) EXPECT_EQ(g->contours[i].counter, 0) << "wall " << i;
  EXPECT_GT(g->contours[0].counter, 1000);
}

TEST_F(VisibilityTest, RecordsAreStoredInPercentAndReadByValueIndex) {
  _vis_res[0] = 0.25f;
  _vis_res[1] = 0.5f;
  FILE* f = tmpfile();
  vs->writePointResult(f);
  EXPECT_EQ(ftell(f), 8);
  EXPECT_EQ(_vis_res[0], 25.0f);
  const float more[2] = {60.0f, 70.0f};
  fwrite(more, sizeof(float), 2, f);
  for (int index : {0, 1}) {
    rewind(f);
    vs->readWhat[0] = index;
    EXPECT_EQ(vs->readPointResult(f), index ? 50.0f : 25.0f);
    EXPECT_EQ(vs->readPointResult(f), index ? 70.0f : 60.0f);
    EXPECT_EQ(vs->readPointResult(f), kElementNoValue) << "past the last record";
  }
  rewind(f);
  float values[2];
  vs->readCompletePointResult(f, values, false);
  EXPECT_EQ(values[0], 25.0f);
  EXPECT_EQ(values[1], 50.0f);
  fclose(f);
  EXPECT_EQ(vs->pointResultSize(), 2);
}

TEST_F(VisibilityTest, ExtraDataListsTheSelectedFaces) {
  Groupe* g = scene("/scenes/faces.urb");
  for (int i = 0; i < 10; i++) roof(g, i * 2.0f, 0, i * 2.0f + 1, 1, 5);
  g->contours[3].selected = g->contours[7].selected = 1;
  EXPECT_EQ(extraData(g), "\n<ExtraData>\n 3 7-1");
  Groupe* empty = scene("/scenes/empty.urb");
  EXPECT_EQ(extraData(empty), "\n<ExtraData>\n-1");
}

TEST_F(VisibilityTest, ExtraDataAndHeightsOfManyFacesAreThoseOfEachFaceInTurn) {
  // Scenes of many faces, their heights read in parts side by side: the
  // selected faces' heights are the least bottom and the most top of their
  // boxes, wherever those faces stand; and the list holds every selected
  // face once, in the order of the faces, as printing each in turn gives
  // it.
  const struct {
    const char* name;
    int faces;
    int every;  // every so many faces is selected, from the first
    int from;   // none before this one
  } cases[] = {
      {"every face of three parts and a bit", 3 * kVisibilityFacesAPart + 5, 1, 0},
      {"every seventh, from the second part on", 2 * kVisibilityFacesAPart + 1, 7, kVisibilityFacesAPart + 3},
      {"one face, the very last", 2 * kVisibilityFacesAPart, 1, 2 * kVisibilityFacesAPart - 1},
      {"none", kVisibilityFacesAPart + 9, 1, 1 << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groupe* g = scene("/scenes/many.urb");
    std::string expected = "\n<ExtraData>\n";
    VisibilitySelectedHeights plain;
    for (int i = 0; i < c.faces; i++) {
      // Heights that wander, lowest and highest in the middle of a part.
      const float z = float((i * 37) % 101) + (i == c.faces / 2 ? -50.0f : 0.0f);
      const float top = z + 1.0f + float((i * 13) % 17) + (i == c.faces / 3 ? 400.0f : 0.0f);
      wall(g, float(i), 0, float(i) + 0.5f, 0, z, top);
      if (i >= c.from && (i - c.from) % c.every == 0) {
        g->contours[i].selected = 1;
        expected += " " + std::to_string(i);
        const float* b = g->contours[i].box;
        plain.low = plain.any ? std::min(plain.low, b[2]) : b[2];
        plain.high = plain.any ? std::max(plain.high, b[5]) : b[5];
        plain.any = true;
      }
    }
    expected += "-1";
    ASSERT_EQ(g->nbContours, c.faces);
    EXPECT_EQ(extraData(g), expected);
    const VisibilitySelectedHeights h = visibilitySelectedHeights(g);
    EXPECT_EQ(h.any, plain.any);
    if (plain.any) {
      EXPECT_EQ(h.low, plain.low);
      EXPECT_EQ(h.high, plain.high);
    }
  }
}

TEST_F(VisibilityTest, ReadingExtraDataLeavesTheSelectionAsItWas) {
  Groupe* g = scene("/scenes/faces.urb");
  for (int i = 0; i < 10; i++) roof(g, i * 2.0f, 0, i * 2.0f + 1, 1, 5);
  g->contours[1].selected = 1;
  vs->groupe = g;
  const struct {
    const char* name;
    std::string text;
    bool result;
    std::string after;  // what the next read gets
  } cases[] = {
      {"faces 3 and 7", "BQ\n<ExtraData>\n 3 7-1\n<TheResults>\n", true, "\n<TheResults>\n"},
      {"index equal to the face count ends the list", "<ExtraData>\n 3 10 2-1\nrest", true, " 2-1\nrest"},
      {"no tag", "BQ\n<TheResults>\n", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    guard.bq.messages.clear();
    FILE* f = tmpfile();
    fputs(c.text.c_str(), f);
    rewind(f);
    EXPECT_EQ(vs->readExtraData(f), c.result);
    std::string rest;
    for (int ch; (ch = fgetc(f)) != EOF;) rest += static_cast<char>(ch);
    fclose(f);
    EXPECT_EQ(rest, c.after);
    EXPECT_EQ(selection(g), (std::vector<bool>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    if (!c.result) {
      EXPECT_EQ(guard.bq.messages,
                (Messages{{"warning",
                           "Unable to find the '<ExtraData>' section tag\nin the results "
                           "file.\t\t\t\nThe file contents may be corrupted."}}));
    }
  }
}

TEST_F(VisibilityTest, AFileMatchesOnlyWhileItsFacesAreSelected) {
  Groupe* g = scene("/scenes/faces.urb");
  for (int i = 0; i < 10; i++) roof(g, i * 2.0f, 0, i * 2.0f + 1, 1, 5);
  vs->groupe = g;
  const struct {
    const char* name;
    std::vector<int> selected;
    std::string list;
    bool resuming, match;
  } cases[] = {
      {"a match without resuming never matches", {3, 7}, " 3 7-1", false, false},
      {"the same faces", {3, 7}, " 3 7-1", true, true},
      // Records computed for faces 3 and 7 are not the visibility of 1, 3 and 7.
      {"more faces selected now", {1, 3, 7}, " 3 7-1", true, false},
      {"a listed face deselected", {3}, " 3 7-1", true, false},
      {"an index beyond the faces ends the list", {3}, " 3 10 7-1", true, true},
      {"no face listed, none selected", {}, "-1", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < g->nbContours; i++) g->contours[i].selected = 0;
    for (int i : c.selected) g->contours[i].selected = 1;
    FILE* f = tmpfile();
    fputs(("\n<ExtraData>\n" + c.list + "\n<TheResults>\n").c_str(), f);
    rewind(f);
    EXPECT_EQ(vs->matchExtraData(f, c.resuming), c.match);
    fclose(f);
  }
  FILE* f = tmpfile();
  fputs("\n<TheResults>\n", f);
  rewind(f);
  EXPECT_FALSE(vs->matchExtraData(f, true)) << "no tag";
  fclose(f);
}

// A probe (a workspace opened again, a computation added) asks what a run
// would: the same faces selected; a scene without a selection, as a scene
// read again is, takes the faces the file lists.
TEST_F(VisibilityTest, AProbeMatchesTheFacesARunWouldCompute) {
  Groupe* g = scene("/scenes/faces.urb");
  for (int i = 0; i < 10; i++) roof(g, i * 2.0f, 0, i * 2.0f + 1, 1, 5);
  vs->groupe = g;
  const struct {
    const char* name;
    std::vector<int> selected;
    std::string list;
    bool match;
  } cases[] = {
      {"the same faces", {3, 7}, " 3 7-1", true},
      {"no face selected", {}, " 3 7-1", true},
      {"no face selected, none listed", {}, "-1", false},
      {"more faces selected now", {1, 3, 7}, " 3 7-1", false},
      {"a listed face deselected", {3}, " 3 7-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < g->nbContours; i++) g->contours[i].selected = 0;
    for (int i : c.selected) g->contours[i].selected = 1;
    FILE* f = tmpfile();
    fputs(("\n<ExtraData>\n" + c.list + "\n<TheResults>\n").c_str(), f);
    rewind(f);
    long bytes = 0;
    EXPECT_EQ(vs->probeMatch(f, &bytes), c.match);
    EXPECT_EQ(bytes, 8) << "two floats a point";
    fclose(f);
  }
}

class VisibilityRunTest : public VisibilityTest {
 protected:
  void SetUp() override {
    VisibilityTest::SetUp();
    site = scene("/work/scenes/street.urb");
    wall(site, -30, 8, 30, 8, 0, 10);
    wall(site, -30, -8, 30, -8, 0, 12);
    roof(site, -4, -6, 0, -2, 5);
    pts = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0});
  }
  std::string run(Calcul* c, bool restart) {
    StopAfter::arm(0);
    pts->stopTest(StopAfter::test);
    c->Execute(restart);
    return c->resPath ? bq_test::readFile(c->resPath) : "";
  }
  Groupe* site = nullptr;
  PointElement* pts = nullptr;
};

TEST_F(VisibilityRunTest, WithoutASelectedFaceNothingRuns) {
  bqAddGlyphe(kGlypheModele, "/work/scenes/street.urb", site);
  Calcul* c = bqCreateCalcul(vs, site, pts, false);
  run(c, false);
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_EQ(StopAfter::calls, 0);
  char name[kResPathSize];
  EXPECT_FALSE(bq_test::fileExists(c->resFileName(name)));
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_ana_vis_1", true), "street");
  EXPECT_STRNE(text, "lsk_ana_vis_1");
  EXPECT_EQ(guard.bq.messages, (Messages{{"warning", text}}));
  // The registry owns the scene from here: it is not freed twice.
  bqGetGlypheByData(kGlypheModele, site)->data = nullptr;
}

// A probe matches a file of the faces selected now as a resumed run does:
// complete with every point; with one of its faces deselected it gives no
// state and no path, and a run writes the file anew.
TEST_F(VisibilityRunTest, AProbeFindsTheFileOfTheSelectedFaces) {
  site->contours[0].selected = site->contours[2].selected = 1;
  Calcul* c = bqCreateCalcul(vs, site, pts, false);
  const std::string bytes = run(c, false);
  EXPECT_NE(bytes.find("<P>\n130 3 "), std::string::npos);
  EXPECT_NE(bytes.find("\n<ExtraData>\n 0 2-1\n<SceneDigest> "), std::string::npos);
  EXPECT_NE(bytes.find("\n<TheResults>\n       3\n"), std::string::npos);
  EXPECT_EQ(c->state, calculComplete);
  glyphesDestroy(false);
  pts = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0});
  Calcul* probed = bqCreateCalcul(vs, site, pts, true);
  EXPECT_EQ(probed->state, calculComplete);
  ASSERT_NE(probed->resPath, nullptr);
  // Resuming with the same faces selected: nothing to compute.
  EXPECT_EQ(run(probed, false), bytes);
  EXPECT_EQ(StopAfter::calls, 0);
  EXPECT_EQ(probed->state, calculComplete);
  // With one of them deselected the file is another selection's.
  site->contours[2].selected = 0;
  glyphesDestroy(false);
  pts = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0});
  probed = bqCreateCalcul(vs, site, pts, true);
  EXPECT_EQ(probed->state, calculNoResults);
  EXPECT_EQ(probed->resPath, nullptr);
  run(probed, false);
  EXPECT_EQ(StopAfter::calls, 3);
}

TEST_F(VisibilityRunTest, ExportingLeavesTheSelectionAsItWas) {
  site->contours[0].selected = site->contours[2].selected = 1;
  Calcul* c = bqCreateCalcul(vs, site, pts, false);
  const std::string bytes = run(c, false);
  site->contours[0].selected = site->contours[2].selected = 0;
  site->contours[1].selected = 1;
  const std::string out = temp.file("vs.txt");
  c->Export(out.c_str(), true);
  EXPECT_EQ(selection(site), (std::vector<bool>{0, 1, 0}));
  // The export holds both rates of each point.
  const std::string text = bq_test::readFile(out);
  EXPECT_NE(text.find("# X\tY\tZ\tRel. r.\tAbs r.\n0.00\t0.00\t0.00\t"), std::string::npos) << text;
  float r[6];
  memcpy(r, bytes.data() + bytes.size() - sizeof r, sizeof r);
  char row[128];
  snprintf(row, sizeof row, "\n4.00\t3.00\t0.00\t%.1f\t%.1f", r[4], r[5]);
  EXPECT_NE(text.find(row), std::string::npos) << text;
  EXPECT_TRUE(guard.bq.messages.empty());
}

TEST_F(VisibilityTest, TitlesAndFormats) {
  char text[128];
  const struct {
    int elementType, index;
    const char* title;
  } cases[] = {{kElementPoints, 0, ">>"},
               {kElementPoints, 1, ">>"},
               {kElementZone, 0, "Relative rate [ % ]"},
               {kElementPolyline, 1, "Absolute rate [ % ]"}};
  for (const auto& c : cases) {
    vs->readWhat[0] = c.index;
    vs->resultsTitle(text, c.elementType);
    EXPECT_STREQ(text, c.title);
  }
  bqSetOption(kCompareInPercent, 1);
  vs->formatValue(12.54f, text);
  EXPECT_STREQ(text, "12.5");
  FILE* f = tmpfile();
  vs->exportHeader(f);
  float values[2] = {12.34f, 56.78f};
  vs->exportCompletePointResult(f, values, true);
  rewind(f);
  char line[128] = {};
  EXPECT_GT(fread(line, 1, sizeof line - 1, f), 0u);
  fclose(f);
  EXPECT_STREQ(line, "# X\tY\tZ\tRel. r.\tAbs r.\t12.3\t56.8");
  EXPECT_STREQ(vs->acronyme(), "VS");
  EXPECT_EQ(vs->clearSiteValue(), 1.0f);
}

// The panel of a selected point shows the upward view and, when the rates
// look down too, the downward one beside it (discs of ray 100 in the sky
// colour, centred 150 pixels below the row at x 110 and 340).
TEST_F(VisibilityTest, ThePanelShowsTheViewsUsed) {
  Groupe* g = scene("/scenes/panel.urb");
  vs->groupe = g;
  PointElement* e = points("P", {0, 0, 0});
  e->pointOn(1);
  float values[5] = {0, 0, 0, 40, 20};
  const float* sky = bqOptionsList[kSkyColor].farray;
  auto isSky = [&](int x, int y) {
    std::vector<unsigned char> px = bq_test::readBackBytes(x, y, 1, 1);
    for (int k = 0; k < 3; k++)
      if (std::abs(px[k] - std::lround(sky[k] * 255)) > 2) return false;
    return true;
  };
  for (int around : {1, 0}) {
    SCOPED_TRACE(around);
    bqSetOption(kVisibiliteAllAround, around);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    e->drawResults(vs, values, 0, 0, W, H);
    const int row = H - 80;
    EXPECT_TRUE(isSky(110 + 50, row - 150));
    EXPECT_EQ(isSky(340 + 50, row - 150), around == 1);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  EXPECT_EQ(vs->drawPointResult(e, 0, 300, W, H, values), 60);
  e->pointOn(0);
  EXPECT_EQ(vs->drawPointResult(e, 0, 300, W, H, values), 300);
}

}  // namespace

TEST_F(VisibilityTest, AFaceSeenALittleInEachViewCountsOnBothTogether) {
  // A small selected wall across the eye's height shows in both views, its
  // halves above and below the eye a few pixels each near the rim: it is
  // seen when the two views together give it more than
  // kVisibilityMinPixels, though neither does alone. Points at several
  // distances computed in one batch (each view a job of its own, its counts
  // summed afterwards) get exactly the rates drawing gives each alone.
  Groupe* g = scene("/scenes/vis.urb");
  wall(g, 0, -0.4f, 0, 0.4f, E - 0.3f, E + 0.3f);
  roof(g, -40, -10, 0, 10, 12);
  g->contours[0].selected = 1;
  vs->groupe = g;
  const float distances[] = {4, 8, 10, 12, 14, 16, 20, 30};
  std::vector<std::vector<float>> points, alone;
  int splitSeen = 0, unseen = 0;
  for (float d : distances) {
    SCOPED_TRACE(d);
    points.push_back({-d, 0, 0});
    bqSetOption(kVisibiliteAllAround, 0);
    rates(g, points.back());
    const int up = g->contours[0].counter;
    bqSetOption(kVisibiliteAllAround, 1);
    alone.push_back(rates(g, points.back()));
    const int down = g->contours[0].counter - up;
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);
    EXPECT_EQ(alone.back()[0] > 0.0f, up + down > kVisibilityMinPixels) << up << " + " << down << " pixels";
    splitSeen += up <= kVisibilityMinPixels && down <= kVisibilityMinPixels && up + down > kVisibilityMinPixels;
    unseen += up + down <= kVisibilityMinPixels;
  }
  EXPECT_GT(splitSeen, 0) << "no point sees the wall a little in each view";
  EXPECT_GT(unseen, 0);
  ASSERT_TRUE(vs->initCalcul());
  std::vector<float*> batch;
  for (auto& p : points) batch.push_back(p.data());
  vs->computePoints(batch.data(), static_cast<int>(batch.size()));
  for (int k = 0; k < static_cast<int>(batch.size()); k++) {
    vs->takeResult(k);
    EXPECT_EQ((std::vector<float>{_vis_res[0], _vis_res[1]}), alone[k]) << "at " << distances[k];
  }
  vs->endCalcul();
}
