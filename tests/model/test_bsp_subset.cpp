// Walking some of a tree's faces: the pieces kept, in the very order of the
// whole tree's walk, from eyes around and inside scenes that the tree cuts,
// after the tree changed, and from several threads at once.
#include "model/bsp_subset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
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

TEST(BspSubsetTest, FrontToBackIsTheWholeWalkReversedLessTheSubtreesPassedBy) {
  // With nothing passed by, the pieces come in the very reverse of the whole
  // tree's walk. Passing by every box that lies wholly on one side of a
  // plane leaves out pieces of faces there only: every piece of a face
  // reaching the other side still comes, in the same reverse order, and the
  // boxes asked of pieces hold their scene faces.
  struct Cut {
    const char* name;
    int axis;
    float at;
    bool above;  // boxes wholly above `at` are passed by; else wholly below
  } cuts[] = {{"x above 6", 0, 6, true}, {"y below 3", 1, 3, false}, {"z above 4", 2, 4, true},
              {"x below -100 (none)", 0, -100, false}};
  for (const SceneCase& sc : kScenes) {
    Groupe g(8);
    sc.make(g);
    bspTreeCreate(&g);
    ASSERT_NE(g.bsp, nullptr);
    const std::vector<unsigned char> all(g.nbContours, 1);
    for (const auto& eye : kEyes) {
      SCOPED_TRACE(testing::Message() << sc.name << ", eye " << eye[0] << " " << eye[1] << " " << eye[2]);
      Faces reversed = wholeWalkKept(g, eye, all);
      std::reverse(reversed.begin(), reversed.end());
      Faces order;
      bspTraverseFrontToBack(&g, eye, [](const float*) { return false; }, [&order](bspFace* f) { order.push_back(f); });
      EXPECT_EQ(order, reversed);
      for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        auto beyond = [&c](const float* box) { return c.above ? box[c.axis] > c.at : box[c.axis + 3] < c.at; };
        int asked = 0;
        Faces kept;
        bspTraverseFrontToBack(
            &g, eye,
            [&](const float* box) {
              ++asked;
              EXPECT_LE(box[0], box[3]);
              return beyond(box);
            },
            [&kept](bspFace* f) { kept.push_back(f); });
        EXPECT_GT(asked, 0);
        // What came, in the reverse order; what did not, beyond the cut.
        size_t at = 0;
        for (bspFace* f : kept) {
          while (at < reversed.size() && reversed[at] != f) ++at;
          ASSERT_LT(at, reversed.size()) << "a piece out of order";
        }
        const std::set<bspFace*> came(kept.begin(), kept.end());
        int left = 0;
        for (bspFace* f : reversed) {
          if (came.count(f)) continue;
          EXPECT_TRUE(beyond(owner(f)->box)) << "a piece of a face reaching this side was passed by";
          ++left;
        }
        if (std::string(c.name).find("none") != std::string::npos) {
          EXPECT_EQ(left, 0);
        }
      }
    }
  }
}

TEST(BspSubsetTest, SubtreesBeyondACutArePassedByWhole) {
  // The box of a subtree holds all its pieces' faces: along a street of
  // blocks, a cut between two blocks passes by subtrees of several pieces
  // at one question each, and leaves out pieces beyond the cut only.
  Groupe g(8);
  for (int i = 0; i < 12; ++i) {
    addBox(g, 10.0f * i, 0, 0, 6, 8, 3 + i % 4);
    addBox(g, 10.0f * i, 14, 0, 6, 8, 5 - i % 3);
  }
  bspTreeCreate(&g);
  ASSERT_NE(g.bsp, nullptr);
  for (const float at : {35.0f, 75.0f}) {
    for (const auto& eye : {std::vector<float>{-20, 11, 1.6f}, std::vector<float>{60, 11, 1.6f},
                            std::vector<float>{150, -30, 40}}) {
      SCOPED_TRACE(testing::Message() << "cut at " << at << ", eye " << eye[0] << " " << eye[1] << " " << eye[2]);
      const std::vector<unsigned char> all(g.nbContours, 1);
      const Faces whole = wholeWalkKept(g, eye.data(), all);
      int skips = 0, came = 0, beyond = 0;
      for (bspFace* f : whole) beyond += owner(f)->box[0] > at;
      bspTraverseFrontToBack(
          &g, eye.data(),
          [&](const float* box) {
            skips += box[0] > at;
            return box[0] > at;
          },
          [&came](bspFace*) { ++came; });
      const int left = int(whole.size()) - came;
      EXPECT_GT(left, 0);
      EXPECT_LE(left, beyond);
      EXPECT_GT(left, skips) << "some subtree of several pieces must be passed by at one question";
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

}  // namespace
