// Whole computations on the generated cities, as the analyses manager runs
// them: the results file written, then every sample point computed (its
// faces projected, culled and filled on the pool's threads, drawn and read
// back where the analysis still draws) and appended. Cities of 1,000, 10,000 and 100,000 faces; a zone
// over the middle four by four blocks of the city (400 grid nodes inside)
// and street points along them. Every city has the same points, over the
// same blocks and streets, so that the cities' points per second compare:
// a run's costs paid once (the results file's header, the grid and tree
// copies a first run makes) weigh alike on each, and so do the nodes that
// fall inside buildings.
// Sky opening, visibility of the roofs (two views per point), solar access
// (two solar days, no reflection) and comfort (the solar access in six
// directions, their masks made in one round of the pool, and the long-wave
// view of each, the views counted on the pool's threads beside the solar
// access, the same two days) in one run,
// with the BSP pieces of each city's tree.
//
// Counters: points/s, sample points computed per second of wall time;
// faces and pieces, the city's faces and the BSP pieces cut from them;
// peak MB, the process's peak resident memory so far (the cities included);
// cpu ms/point, processor time on all the process's threads a point.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_sky_opening
// With BQ_BENCH_EXPORT set to a directory, each computation's results file
// is copied there (one a benchmark) for comparing two builds.
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/layer_ops.h"
#include "analyses/solar_day.h"
#include "core/bq.h"
#include "bench/bench_city.h"
#include "bench/bench_support.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/registry.h"
#include "model/scene.h"

namespace {

using bq_bench::BenchWindow;
using bq_bench::kHeight;
using bq_bench::kWidth;
using bq_bench::city;
using bq_bench::City;
using bq_bench::streetPoints;
using bq_bench::zoneOver;

// The process's peak resident memory so far, in megabytes.
double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Processor seconds the process has used so far, on all its threads (the
// pool's and the rasteriser's included): on a shared machine, what a point
// costs whatever share of the cores the computation gets.
double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The results file as written (values at full precision), copied for
// comparing two builds.
void exportValues(Calcul* calcul, const char* name, int faces) {
  const char* dir = std::getenv("BQ_BENCH_EXPORT");
  if (!dir || !*dir || !calcul->resPath) return;
  const std::string path = std::string(dir) + "/" + name + "_" + std::to_string(faces) + ".res";
  std::error_code ignored;
  std::filesystem::copy_file(calcul->resPath, path, std::filesystem::copy_options::overwrite_existing, ignored);
}

void runComputation(benchmark::State& state, int analysisKey, bool zone, int points, const char* name) {
  const int faces = int(state.range(0));
  City& c = city(faces);
  Element* element = zone ? zoneOver(c) : streetPoints(c, points);
  if (!element) {
    state.SkipWithError("no element");
    return;
  }
  // Visibility of every face: the roofs alone are hidden from the street.
  std::vector<unsigned char> selection;
  for (int i = 0; i < c.scene->nbContours; ++i) {
    selection.push_back(c.scene->contours[i].selected);
    if (analysisKey == kVisibility) c.scene->contours[i].selected = 1;
  }
  bqAddGlyphe(kGlypheElement, name, element);
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(analysisKey)));
  Calcul* calcul = bqCreateCalcul(static_cast<Analysis*>(entry->data), c.scene, element, false);
  const int count = element->countOn();
  const double before = processorSeconds();
  for (auto _ : state) {
    calcul->Execute(true);
    if (calcul->state != calculComplete) state.SkipWithError("the computation did not complete");
  }
  exportValues(calcul, name, faces);
  for (int i = 0; i < c.scene->nbContours; ++i) c.scene->contours[i].selected = selection[i];
  state.counters["points"] = count;
  state.counters["faces"] = c.scene->nbContours;
  state.counters["pieces"] = c.pieces;
  state.counters["points/s"] =
      benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
  state.counters["peak MB"] = peakMegabytes();
  state.counters["cpu ms/point"] = 1000 * (processorSeconds() - before) / (double(state.iterations()) * count);
}

void BM_SkyOpeningZone(benchmark::State& state) { runComputation(state, kSkyOpening, true, 0, "SkyZone"); }
void BM_SkyOpeningPoints(benchmark::State& state) {
  runComputation(state, kSkyOpening, false, 400, "SkyPoints");
}
void BM_VisibilityPoints(benchmark::State& state) {
  runComputation(state, kVisibility, false, 100, "VisPoints");
}
void BM_SolarAccessPoints(benchmark::State& state) {
  runComputation(state, kSolarAccess, false, 100, "SolarPoints");
}
void BM_ComfortPoints(benchmark::State& state) { runComputation(state, kComfort, false, 40, "ComfortPoints"); }

// Building the tree of a generated city again: its pieces and the time.
void BM_CityBsp(benchmark::State& state) {
  City& c = city(int(state.range(0)));
  for (auto _ : state) bspTreeCreate(c.scene);
  state.counters["faces"] = c.scene->nbContours;
  state.counters["pieces"] = bspPieceCount;
  state.counters["nodes"] = bspNodeCount;
}

#define CITIES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
BENCHMARK(BM_CityBsp) CITIES;
BENCHMARK(BM_SkyOpeningZone) CITIES;
BENCHMARK(BM_SkyOpeningPoints) CITIES;
BENCHMARK(BM_VisibilityPoints) CITIES;
BENCHMARK(BM_SolarAccessPoints) CITIES;
BENCHMARK(BM_ComfortPoints) CITIES;

}  // namespace

int main(int argc, char** argv) { return bq_bench::runCityBenchmarks(argc, argv); }
