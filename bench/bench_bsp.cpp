// Building and traversing the BSP tree of city-like scenes: below and above
// the size where the fixed top levels and the insertion order take over.
// And what a computation on such a scene pays once before its points: the
// flat copy of the tree, the grid of the faces, the print of the scene.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "analyses/analysis.h"
#include "analyses/results_scene.h"
#include "model/bsp.h"
#include "model/bsp_subset.h"
#include "model/cover_culling.h"
#include "model/scene.h"

namespace {

void addBox(Groupe& g, float x, float y, float sx, float sy, float h) {
  float p[8][3];
  for (int i = 0; i < 8; i++) {
    p[i][0] = x + ((i & 1) ? sx : 0);
    p[i][1] = y + ((i & 2) ? sy : 0);
    p[i][2] = (i & 4) ? h : 0;
  }
  const int faces[5][4] = {{4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    float r[12];
    for (int k = 0; k < 4; k++)
      for (int c = 0; c < 3; c++) r[3 * k + c] = p[f[k]][c];
    g.addContour(r, 4, false);
  }
}

// A ground and a grid of buildings of varied sizes and heights: about
// 5 faces per building.
std::unique_ptr<Groupe> city(int buildings) {
  auto g = std::make_unique<Groupe>(buildings * 5 + 1);
  int side = 1;
  while (side * side < buildings) side++;
  float ground[12] = {-5, -5, 0, side * 20.0f + 5, -5, 0, side * 20.0f + 5, side * 20.0f + 5, 0,
                      -5, side * 20.0f + 5, 0};
  g->addContour(ground, 4, false);
  std::srand(7);
  for (int i = 0; i < buildings; i++) {
    float x = (i % side) * 20.0f + float(std::rand() % 5);
    float y = (i / side) * 20.0f + float(std::rand() % 5);
    addBox(*g, x, y, 6 + float(std::rand() % 8), 6 + float(std::rand() % 8), 3 + float(std::rand() % 40));
  }
  return g;
}

void BM_BspCreate(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  for (auto _ : state) {
    bspTreeCreate(g.get());
    benchmark::DoNotOptimize(g->bsp);
  }
  state.counters["faces"] = g->nbContours;
  state.counters["pieces"] = bspPieceCount;
  state.counters["nodes"] = bspNodeCount;
}
BENCHMARK(BM_BspCreate)->Arg(150)->Arg(199)->Arg(201)->Arg(1000)->Unit(benchmark::kMillisecond);

int visited = 0;
void count(bspFace*) { visited++; }

void BM_BspTraverse(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  bspTreeCreate(g.get());
  const float eye[3] = {30.5f, 41.2f, 1.6f};
  for (auto _ : state) {
    visited = 0;
    bspTreeTraverse(g->bsp, eye, count);
    benchmark::DoNotOptimize(visited);
  }
  state.counters["visited"] = visited;
}
BENCHMARK(BM_BspTraverse)->Arg(199)->Arg(1000);

// Making the flat copy of a tree that the kept-faces and front-to-back
// walks take: paid once a run by the first computation on a scene whose
// tree changed (or whose copy was not kept).
void BM_BspFlatCopy(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  bspTreeCreate(g.get());
  for (auto _ : state) {
    ++bspTreeEdits;  // every copy kept is then stale
    bspTraversalReady(g.get());
  }
  state.counters["faces"] = g->nbContours;
  state.counters["pieces"] = bspPieceCount;
  state.counters["nodes"] = bspNodeCount;
}
BENCHMARK(BM_BspFlatCopy)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Building the grid of a scene's faces that culled fills walk: paid once a
// run by the first computation on a scene whose faces changed (or whose
// grid was not kept).
void BM_FaceGrid(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  for (auto _ : state) {
    ++bqFaceEdits;  // every grid kept is then stale
    glCoveringReady(g.get());
  }
  state.counters["faces"] = g->nbContours;
}
BENCHMARK(BM_FaceGrid)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The print of a scene's faces that a results file's header holds: paid
// once a run by the first computation on a scene whose faces changed (or
// whose print was not kept).
void BM_ScenePrint(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(scenePrintOf(g.get()));
  state.counters["faces"] = g->nbContours;
}
BENCHMARK(BM_ScenePrint)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The site and climate inputs of solar results, made again each time a
// computation is checked against its scene (every drawing of its results):
// no face is looked at, whatever the scene's size.
void BM_SiteInputs(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(siteInputsOf(g.get(), kComfort));
  state.counters["faces"] = g->nbContours;
}
BENCHMARK(BM_SiteInputs)->Arg(2000)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
