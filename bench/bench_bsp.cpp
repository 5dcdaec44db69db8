// Building and traversing the BSP tree of city-like scenes: below and above
// the size where the fixed top levels and the insertion order take over.
// And what a computation on such a scene pays once before its points: the
// flat copy of the tree, the grid of the faces, the print of the scene; and
// what a drawing of solar results pays to check them against the settings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "analyses/analysis.h"
#include "analyses/meteo.h"
#include "analyses/results_scene.h"
#include "analyses/solar_access.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/bsp_subset.h"
#include "model/cover_culling.h"
#include "model/registry.h"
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

// What solar results were made with besides the faces (their file's header
// block: the site, the climate print, the days and the options), compared
// with the settings and the scene each time a computation is checked
// (every drawing of its results): no face and no file is looked at,
// whatever the scene's size; the selected days' sun paths are found again.
void BM_ResultsInputs(benchmark::State& state) {
  auto g = city(int(state.range(0)));
  g->site.latitude = 45;
  glyphesInit();
  // The benchmark is called several times: each day is added once.
  for (int day : {80, 166, 355}) {
    void* data = reinterpret_cast<void*>(static_cast<intptr_t>(day));
    Glyphe* entry = bqGetGlypheByData(kGlypheJourSol, data);
    if (!entry) entry = bqAddGlyphe(kGlypheJourSol, "day", data);
    if (entry) entry->selected = 1;
  }
  // The block a comfort run writes now: the check finds nothing changed.
  StoredBlock block;
  block.direct = bqOptionsList[kErasDirect].ivalue != 0;
  block.sunshineIntervals = bqOptionsList[kErasSunshineTimeIntervals].ivalue != 0;
  block.diffused = bqOptionsList[kErasDiffused].ivalue != 0;
  block.reflected = bqOptionsList[kErasReflected].ivalue != 0;
  block.hours = 1;
  block.isoSky = bqOptionsList[kIsotropicSky].ivalue != 0;
  const float site[5] = {g->site.latitude, g->site.longitude, g->site.altitude, g->site.hindranceSunrise,
                         g->site.hindranceSunset};
  for (int k = 0; k < 5; k++) block.hasReal[k] = true, block.real[k] = site[k];
  const long ints[3] = {g->site.gmtOffset, g->site.dlsFrom, g->site.dlsTo};
  for (int k = 0; k < 3; k++) block.hasInt[k] = true, block.ints[k] = ints[k];
  block.hasMeteo = true;
  block.hasClimate = true;
  block.climate = erasClimatePrint(kComfort);
  block.days = {80, 166, 355};
  if (erasBlockChanges(block, g.get(), kComfort) != 0) state.SkipWithError("the block is not current");
  for (auto _ : state) benchmark::DoNotOptimize(erasBlockChanges(block, g.get(), kComfort));
  state.counters["faces"] = g->nbContours;
  state.counters["days"] = 3;
}
BENCHMARK(BM_ResultsInputs)->Arg(2000)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
