// The largest creations the modeler accepts, made and put into the tree of a
// scene of a few buildings: 65,536 ordinary trees on a grid 10 m apart, the
// same trees scattered over 2.5 km, and the longest outline (65,536 points
// round a circle of 500 m, as typed to the millimetre) extruded by 1000 m.
// And what weighing a creation costs before anything is made, here the
// 65,536 trees of 150 m in a 100 m square that are refused.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "model/bsp.h"
#include "model/modeler.h"
#include "model/scene.h"

namespace {

constexpr int kPoints = kModelerMaxPoints;

// A ground and a few blocks, with their tree, as a scene read from a file.
std::unique_ptr<Groupe> buildings() {
  auto g = std::make_unique<Groupe>(64);
  const float ground[12] = {-600, -600, 0, 3200, -600, 0, 3200, 3200, 0, -600, 3200, 0};
  g->addContour(ground, 4, true);
  for (int i = 0; i < 6; i++) bq_bench::addBlock(g.get(), 100.0f * i, -200, 100.0f * i + 40, -150, 10 + 5.0f * i);
  bspTreeCreate(g.get());
  return g;
}

std::vector<float> grid() {
  std::vector<float> p;
  for (int i = 0; i < kPoints; i++) p.insert(p.end(), {10.0f * (i % 256), 10.0f * (i / 256), 0});
  return p;
}

std::vector<float> scattered(float side) {
  bq_bench::Rng rng(7);
  std::vector<float> p;
  for (int i = 0; i < kPoints; i++) p.insert(p.end(), {side * rng.next(), side * rng.next(), 0});
  return p;
}

std::vector<float> circle() {
  std::vector<float> p;
  for (int i = 0; i < kPoints; i++) {
    const double a = 6.283185307179586 * i / kPoints;
    p.insert(p.end(), {float(std::round(1000 + 500 * std::cos(a) * 1000) / 1000),
                       float(std::round(1000 + 500 * std::sin(a) * 1000) / 1000), 0});
  }
  return p;
}

_modeler_data record(int kind, std::vector<float>& points, float value, float q1, float q2, float q3) {
  _modeler_data r{};
  r.kind = kind;
  r.points = points.data();
  r.count = r.capacity = int(points.size() / 3);
  r.value = value;
  r.q1 = q1;
  r.q2 = q2;
  r.q3 = q3;
  r.opacity = 1;
  return r;
}

// One creation a round, in a scene made afresh (not timed).
void made(benchmark::State& state, std::vector<float> points, int kind, float value, float q1, float q2, float q3) {
  _modeler_data r = record(kind, points, value, q1, q2, q3);
  int faces = 0, pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto g = buildings();
    const int before = g->nbContours, piecesBefore = bspPieceCount;
    state.ResumeTiming();
    const int result = kind == kModelerExtruded ? bqModelerVolume(g.get(), &r, 1, true, true, true)
                                                : bqModelerArbre(g.get(), &r);
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    faces = g->nbContours - before;
    pieces = bspPieceCount - piecesBefore;
    g.reset();
    state.ResumeTiming();
  }
  state.counters["faces"] = faces;
  state.counters["pieces"] = pieces;
}

void BM_TreesOnAGrid(benchmark::State& state) { made(state, grid(), kModelerTreeDouble, 2, 0.5f, 6, 5); }
BENCHMARK(BM_TreesOnAGrid)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TreesScattered(benchmark::State& state) { made(state, scattered(2560), kModelerTreeDouble, 2, 0.5f, 6, 5); }
BENCHMARK(BM_TreesScattered)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LongestOutlineExtruded(benchmark::State& state) { made(state, circle(), kModelerExtruded, 1000, 0, 0, 1); }
BENCHMARK(BM_LongestOutlineExtruded)->Unit(benchmark::kSecond)->Iterations(1);

void BM_WeighingTreesRefused(benchmark::State& state) {
  std::vector<float> points = scattered(100);
  _modeler_data r = record(kModelerTreeDouble, points, 150, 150, 150, 150);
  auto g = buildings();
  bqModelerCost cost{};
  for (auto _ : state) {
    cost = bqModelerArbreCost(g.get(), &r);
    benchmark::DoNotOptimize(cost);
  }
  state.counters["faces"] = cost.faces;
  state.counters["pieces"] = cost.pieces;
}
BENCHMARK(BM_WeighingTreesRefused)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
