// Walking some of a tree's faces: the pieces kept, in the very order of the
// whole tree's walk, from eyes around and inside scenes that the tree cuts,
// after the tree changed, and from several threads at once. Walking it from
// the front: the whole walk's order turned round, less the subtrees and
// runs of pieces passed over.
#include "model/bsp_subset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_state.h"
#include "model/scene.h"
#include "scene_test_util.h"

using namespace scene_test;

namespace {

using Faces = std::vector<bspFace*>;

BQ_THREAD_LOCAL Faces* sink = nullptr;
void collect(bspFace* f) { sink->push_back(f); }

const Contour* owner(const bspFace* f) { return f->source ? f->source : static_cast<const Contour*>(f); }

// The reference: the whole tree's walk, less the pieces whose scene face is
// not kept (pieces of faces outside the scene's array always stay).
Faces wholeWalkKept(Groupe& g, const float* eye, const std::vector<unsigned char>& keep) {
  Faces all, kept;
  sink = &all;
  bspTreeTraverse(g.bsp, eye, collect);
  sink = nullptr;
  std::map<const Contour*, int> places;
  for (int k = 0; k < g.nbContours; ++k) places[&g.contours[k]] = k;
  for (bspFace* f : all) {
    const auto at = places.find(owner(f));
    if (at == places.end() || keep[at->second]) kept.push_back(f);
  }
  return kept;
}

Faces keptWalk(Groupe& g, const float* eye, const std::vector<unsigned char>& keep) {
  Faces order;
  sink = &order;
  bspTraverseKept(&g, eye, keep.data(), collect);
  sink = nullptr;
  return order;
}

// Buildings on a ground, a wall across them and a slanted sheet: the tree
// cuts several faces into pieces.
void town(Groupe& g) {
  Ring ground = flat({-10, -10, 20, -10, 20, 20, -10, 20});
  ASSERT_GE(g.addContour(ground.data(), 4, true), 0);
  addBox(g, 0, 0, 0, 3, 2, 6);
  addBox(g, 5, 1, 0, 2, 4, 3);
  addBox(g, 1.5f, 6, 0, 5, 2, 9);
  const float wall[12] = {-5, 4.5f, -1, 18, 4.5f, -1, 18, 4.5f, 7, -5, 4.5f, 7};
  ASSERT_GE(g.addContour(wall, 4, true), 0);
  const float sheet[12] = {-9, -9, 1, 15, 12, 11, 15, 12, 12, -9, -9, 2};
  ASSERT_GE(g.addContour(sheet, 4, true), 0);
}

// Which faces a case keeps, by their place.
using KeepRule = std::function<bool(int face, int faces)>;

struct KeepCase {
  const char* name;
  KeepRule keep;
};

const KeepCase kKeeps[] = {
    {"every face", [](int, int) { return true; }},
    {"none", [](int, int) { return false; }},
    {"every third", [](int i, int) { return i % 3 == 0; }},
    {"the first alone", [](int i, int) { return i == 0; }},
    {"the last alone", [](int i, int n) { return i == n - 1; }},
    {"a scattered tenth", [](int i, int) { return (i * 7919) % 10 == 3; }},
    // Flags are read eight at a time: a lone flag at each end of a group,
    // and the last few faces past the last whole group.
    {"the last of every eight", [](int i, int) { return i % 8 == 7; }},
    {"the first of every sixteen", [](int i, int) { return i % 16 == 0; }},
    {"the last five", [](int i, int n) { return i >= n - 5; }},
};

struct SceneCase {
  const char* name;
  std::function<void(Groupe&)> make;
};

const SceneCase kScenes[] = {
    {"town", [](Groupe& g) { town(g); }},
    {"tangle of 60", [](Groupe& g) { tangle(g, 60, 5); }},
    {"tangle of 300", [](Groupe& g) { tangle(g, 300, 11); }},
};

// Eyes outside, inside, above, and one in the ground's plane (the ground's
// own pieces are then left out by both walks).
const float kEyes[][3] = {{-30, -25, 12}, {4, 4, 1.5f}, {25, 30, 40}, {0.5f, -3, 0}, {-2, 9, 20}};

std::vector<unsigned char> keepOf(const KeepRule& rule, int faces) {
  std::vector<unsigned char> keep(faces);
  for (int i = 0; i < faces; ++i) keep[i] = rule(i, faces) ? 1 : 0;
  return keep;
}

TEST(BspSubsetTest, KeptPiecesComeInTheWholeWalksOrder) {
  for (const SceneCase& sc : kScenes) {
    Groupe g(8);
    sc.make(g);
    bspTreeCreate(&g);
    ASSERT_NE(g.bsp, nullptr);
    ASSERT_GT(bspPieceCount, 0) << sc.name << ": the tree must cut faces for this test to mean anything";
    for (const KeepCase& kc : kKeeps) {
      for (const auto& eye : kEyes) {
        const std::vector<unsigned char> keep = keepOf(kc.keep, g.nbContours);
        const Faces expected = wholeWalkKept(g, eye, keep);
        EXPECT_EQ(keptWalk(g, eye, keep), expected)
            << sc.name << ", " << kc.name << ", eye " << eye[0] << " " << eye[1] << " " << eye[2];
        if (std::string(kc.name) == "none") {
          EXPECT_TRUE(expected.empty());
        }
      }
    }
  }
}

TEST(BspSubsetTest, FollowsTheTreeWhenItChanges) {
  Groupe g(8);
  tangle(g, 120, 3);
  bspTreeCreate(&g);
  const float eye[3] = {7, -6, 2};
  const std::vector<unsigned char> all(g.nbContours, 1);
  ASSERT_EQ(keptWalk(g, eye, all), wholeWalkKept(g, eye, all));
  // Pieces of a face taken out: a stale copy would hand over freed pieces.
  bspFaceDispose(g.bsp, &g.contours[17]);
  EXPECT_EQ(keptWalk(g, eye, all), wholeWalkKept(g, eye, all));
  // The tree moved with its scene: its planes change, so does the order.
  g.transform(3, -2, 0.5f, 30, 1.5f, false, false, false);
  ASSERT_NE(g.bsp, nullptr);
  const Faces moved = keptWalk(g, eye, all);
  EXPECT_EQ(moved, wholeWalkKept(g, eye, all));
  // Built again: the faces are sorted anew, the tree is another.
  bspTreeCreate(&g);
  EXPECT_EQ(keptWalk(g, eye, all), wholeWalkKept(g, eye, all));
}

TEST(BspSubsetTest, PiecesOfFacesOutsideTheSceneAreAlwaysHandedOver) {
  Groupe g(8);
  town(g);
  bspTreeCreate(&g);
  // A face of another scene put in this tree, cut by its planes on the way.
  Groupe other(1);
  const float across[12] = {-12, 2, 0.5f, 22, 2, 0.5f, 22, 2, 4, -12, 2, 4};
  ASSERT_GE(other.addContour(across, 4, true), 0);
  other.contours[0].next = nullptr;
  bspFaceAdd(g.bsp, &other.contours[0]);
  const std::vector<unsigned char> none(g.nbContours, 0);
  for (const auto& eye : kEyes) {
    const Faces expected = wholeWalkKept(g, eye, none);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(keptWalk(g, eye, none), expected);
  }
  // The tree must not keep pointing at the other scene's face.
  bspFaceDispose(g.bsp, &other.contours[0]);
}

TEST(BspSubsetTest, ThreadsWalkAtOnceAsAlone) {
  if (!kBqComputeThreadsAllowed) GTEST_SKIP() << "this build computes on one thread";
  Groupe g(8);
  tangle(g, 300, 23);
  bspTreeCreate(&g);
  constexpr int kThreads = 4;
  std::vector<std::vector<unsigned char>> keeps;
  std::vector<Faces> expected;
  for (int t = 0; t < kThreads; ++t) {
    keeps.push_back(keepOf([t](int i, int) { return (i + t) % (t + 2) == 0; }, g.nbContours));
    expected.push_back(wholeWalkKept(g, kEyes[t], keeps[t]));
  }
  std::vector<Faces> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) got[t] = keptWalk(g, kEyes[t], keeps[t]);
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t], expected[t]) << "thread " << t;
}

// Every piece of the tree in front-to-back order, nothing passed over.
Faces frontToBackAll(Groupe& g, const float* eye) {
  struct All : bspFrontToBack {
    Faces got;
    bool hidden(const float*) override { return false; }
    void piece(bspFace* p, int) override { got.push_back(p); }
  } all;
  bspTraverseFrontToBack(&g, eye, all);
  return all.got;
}

// The walks of the scene's flat copy checked against its tree itself: kept
// pieces, every piece from the front, and the faces held whole.
void expectWalksFollowTheTree(Groupe& g, const std::string& what) {
  SCOPED_TRACE(what);
  const std::vector<unsigned char> all(g.nbContours, 1);
  const std::vector<unsigned char> some = keepOf(kKeeps[2].keep, g.nbContours);
  for (const auto& eye : kEyes) {
    EXPECT_EQ(keptWalk(g, eye, all), wholeWalkKept(g, eye, all));
    EXPECT_EQ(keptWalk(g, eye, some), wholeWalkKept(g, eye, some));
    Faces reversed = wholeWalkKept(g, eye, all);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(frontToBackAll(g, eye), reversed);
  }
  std::vector<unsigned char> whole(g.nbContours, 0);
  Faces pieces;
  sink = &pieces;
  bspTreeTraverse(g.bsp, kEyes[0], collect);
  sink = nullptr;
  std::map<const Contour*, int> places;
  for (int k = 0; k < g.nbContours; ++k) places[&g.contours[k]] = k;
  for (bspFace* f : pieces) {
    const auto at = places.find(owner(f));
    if (!f->source && at != places.end()) whole[at->second] = 1;
  }
  const auto flags = bspWholeFaces(&g);
  ASSERT_NE(flags, nullptr);
  EXPECT_EQ(*flags, whole);
}

std::unique_ptr<Groupe> treedTangle(int faces, unsigned seed) {
  std::unique_ptr<Groupe> g(new Groupe(8));
  tangle(*g, faces, seed);
  bspTreeCreate(g.get());
  return g;
}

TEST(BspSubsetTest, CopiesKeptForSeveralScenesFollowEachScenesTree) {
  using Scenes = std::vector<std::unique_ptr<Groupe>>;
  // Each change comes after every scene was walked, the first scene first,
  // so that its copy is no longer the latest one made.
  const struct {
    const char* name;
    std::function<void(Scenes&)> change;
  } cases[] = {
      {"nothing changed", [](Scenes&) {}},
      {"pieces of a face taken out of the first tree", [](Scenes& s) { bspFaceDispose(s[0]->bsp, &s[0]->contours[5]); }},
      {"the first scene moved with its tree",
       [](Scenes& s) { s[0]->transform(3, -2, 0.5f, 30, 1.5f, false, false, false); }},
      {"the first tree built again", [](Scenes& s) { bspTreeCreate(s[0].get()); }},
      {"a face of the first scene deleted, its tree built again",
       [](Scenes& s) {
         s[0]->delContour(2, true);
         bspTreeCreate(s[0].get());
       }},
      {"the first scene closed and another opened",
       [](Scenes& s) {
         s[0].reset();
         s[0] = treedTangle(90, 5);
       }},
      {"more scenes open than copies are kept",
       [](Scenes& s) {
         for (unsigned k = 0; k < 5; ++k) s.push_back(treedTangle(40 + 10 * int(k), 50 + k));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scenes scenes;
    scenes.push_back(std::unique_ptr<Groupe>(new Groupe(8)));
    town(*scenes[0]);
    bspTreeCreate(scenes[0].get());
    scenes.push_back(treedTangle(60, 5));
    scenes.push_back(treedTangle(120, 3));
    for (size_t k = 0; k < scenes.size(); ++k) expectWalksFollowTheTree(*scenes[k], "before, scene " + std::to_string(k));
    c.change(scenes);
    // Twice round: copies made in the first round are served in the second.
    for (int round = 0; round < 2; ++round)
      for (size_t k = 0; k < scenes.size(); ++k)
        expectWalksFollowTheTree(*scenes[k], "round " + std::to_string(round) + ", scene " + std::to_string(k));
  }
}

// Blocks of box buildings whose fronts line up along the streets: a node of
// the tree holds the walls of a whole street front, far apart.
void blocks(Groupe& g) {
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) addBox(g, 12.0f * float(i), 12.0f * float(j), 0, 8 - float((i + j) % 3), 8, 5 + float((i * 7 + j) % 9));
}

// Records what a front-to-back walk hands over and asks, passing over the
// subtrees and runs whose box the rule takes.
struct FrontWalk : bspFrontToBack {
  std::function<bool(const float*)> rule;
  Faces handed;
  std::vector<int> owners;
  int asked = 0, passed = 0;
  bool hidden(const float* box) override {
    ++asked;
    const bool h = rule(box);
    passed += h ? 1 : 0;
    return h;
  }
  void piece(bspFace* piece, int owner) override {
    handed.push_back(piece);
    owners.push_back(owner);
  }
};

// Whether `part` is `whole` less some of its elements, in the same order.
bool subsequence(const Faces& part, const Faces& whole) {
  size_t k = 0;
  for (bspFace* f : whole)
    if (k < part.size() && part[k] == f) ++k;
  return k == part.size();
}

TEST(BspSubsetTest, FrontToBackIsTheWholeWalkTurnedRoundLessWhatIsPassedOver) {
  // Rules that hold of a box whenever they hold of a larger one holding it:
  // a subtree passed over holds only pieces whose faces the rule takes.
  struct Rule {
    const char* name;
    std::function<bool(const float*)> hides;
    bool hidesSome;
  };
  const Rule rules[] = {
      {"nothing", [](const float*) { return false; }, false},
      {"everything", [](const float*) { return true; }, true},
      {"everything within the scene's box", [](const float* b) { return b[0] >= -20 && b[3] <= 80; }, true},
      {"east of x = 20", [](const float* b) { return b[0] > 20; }, true},
      {"south of y = 30", [](const float* b) { return b[4] < 30; }, true},
      {"under 4", [](const float* b) { return b[5] < 4; }, true},
  };
  const SceneCase scenes[] = {
      {"blocks", [](Groupe& g) { blocks(g); }},
      {"town", [](Groupe& g) { town(g); }},
      {"tangle of 300", [](Groupe& g) { tangle(g, 300, 11); }},
  };
  // kEyes, and eyes in the planes of a wall of the town (y = 4.5) and of the
  // blocks' fronts (x = 12), whose nodes' own pieces neither walk hands over.
  std::vector<std::vector<float>> eyes = {{4, 4.5f, 3}, {12, 30, 2}, {40, 40, 1.5f}};
  for (const auto& e : kEyes) eyes.push_back({e[0], e[1], e[2]});
  int severalAtOnce = 0;
  for (const SceneCase& sc : scenes) {
    Groupe g(8);
    sc.make(g);
    bspTreeCreate(&g);
    ASSERT_NE(g.bsp, nullptr);
    const std::vector<unsigned char> all(g.nbContours, 1);
    for (const auto& eye : eyes) {
      Faces whole = wholeWalkKept(g, eye.data(), all);
      std::reverse(whole.begin(), whole.end());
      for (const Rule& r : rules) {
        SCOPED_TRACE(testing::Message() << sc.name << ", " << r.name << ", eye " << eye[0] << " " << eye[1] << " "
                                        << eye[2]);
        FrontWalk walk;
        walk.rule = r.hides;
        bspTraverseFrontToBack(&g, eye.data(), walk);
        EXPECT_TRUE(subsequence(walk.handed, whole)) << "pieces out of the turned walk's order";
        // Every piece left out is one whose face the rule takes, and every
        // piece whose face it does not take is handed over, with its face.
        size_t k = 0;
        for (bspFace* f : whole) {
          const bool handed = k < walk.handed.size() && walk.handed[k] == f;
          if (!handed) {
            EXPECT_TRUE(r.hides(owner(f)->box)) << "a piece the rule does not take was passed over";
          } else {
            EXPECT_EQ(walk.owners[k], int(owner(f) - g.contours)) << "the piece's face";
            ++k;
          }
        }
        if (!r.hidesSome) {
          EXPECT_EQ(walk.handed, whole);
          continue;
        }
        if (r.hides(g.box)) {
          EXPECT_TRUE(walk.handed.empty()) << "the whole tree is passed over";
          EXPECT_EQ(walk.asked, 1);
        }
        // Pieces passed over several at a time: fewer boxes taken than
        // pieces left out.
        const int left = int(whole.size() - walk.handed.size());
        severalAtOnce += walk.passed < left ? 1 : 0;
      }
    }
  }
  EXPECT_GT(severalAtOnce, 0) << "subtrees and runs of pieces must be passed over whole";
}

}  // namespace
