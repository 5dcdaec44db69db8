// Whole solar access computations on the generated cities of the sky-opening
// benchmark: two solar days (June 15 and December 15) at the options' time
// step, direct, sunshine and diffuse energies by hour, with and without the
// reflection of the faces; and comfort, which runs the solar access in six
// directions. Points along one street in the middle of the city.
//
// Counter: points/s, sample points computed per second of wall time.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_solar_access
#include <FL/Fl.H>
#include <FL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/layer_ops.h"
#include "analyses/solar_day.h"
#include "bench/bench_city.h"
#include "bench/bench_support.h"
#include "core/bq.h"
#include "core/options.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/registry.h"

namespace {

using bq_bench::BenchWindow;
using bq_bench::City;
using bq_bench::city;
using bq_bench::kHeight;
using bq_bench::kWidth;

// n points along the street west of the middle block.
Element* westStreetPoints(const City& c, int n) {
  std::vector<float> p;
  const int side = static_cast<int>(c.extent / c.pitch + 0.5f);
  const float x = (side / 2) * c.pitch - 6, y0 = (side / 2 - 2) * c.pitch;
  for (int j = 0; j < n; ++j) p.insert(p.end(), {x, y0 + j * 4 * c.pitch / n, 1.5f});
  return elementCreate(nullptr, kElementPoints, n, p.data(), 1, 0, 0, 1, false, false);
}

void runAnalysis(benchmark::State& state, int key, bool reflected, int points) {
  City& c = city(int(state.range(0)));
  bqSetOption(kErasReflected, reflected ? 1 : 0);
  Element* element = westStreetPoints(c, points);
  bqAddGlyphe(kGlypheElement, reflected ? "Reflected" : "Street", element);
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
  Calcul* calcul = bqCreateCalcul(static_cast<Analysis*>(entry->data), c.scene, element, false);
  for (auto _ : state) {
    calcul->Execute(true);
    if (calcul->state != calculComplete) state.SkipWithError("the computation did not complete");
  }
  state.counters["points"] = points;
  state.counters["points/s"] =
      benchmark::Counter(double(state.iterations()) * points, benchmark::Counter::kIsRate);
}

void BM_SolarAccess(benchmark::State& state) { runAnalysis(state, kSolarAccess, false, 100); }
void BM_SolarAccessReflected(benchmark::State& state) { runAnalysis(state, kSolarAccess, true, 20); }
// Comfort: the solar access in six directions, the long-wave view and the
// heat balance of every hour of both days.
void BM_Comfort(benchmark::State& state) { runAnalysis(state, kComfort, false, 20); }

BENCHMARK(BM_SolarAccess)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SolarAccessReflected)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Comfort)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bq_bench::runCityBenchmarks(argc, argv); }
