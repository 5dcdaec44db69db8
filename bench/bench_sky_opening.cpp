// Whole sky-opening computations, as the analyses manager runs them: the
// results file written, then every sample point drawn in the isoaire view,
// read back, counted and appended. Generated city scenes of 1,000 and 10,000
// faces; a zone over the middle of the city (400 grid nodes inside) and a
// list of 400 street points. Visibility of the roofs over the same points for
// comparison (two views per point, each drawn twice).
//
// Counter: points/s, sample points computed per second of wall time.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_sky_opening
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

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

void runComputation(benchmark::State& state, int analysisKey, bool zone) {
  City& c = city(int(state.range(0)));
  Element* element = zone ? zoneOver(c) : streetPoints(c);
  if (!element) {
    state.SkipWithError("no element");
    return;
  }
  bqAddGlyphe(kGlypheElement, zone ? "Zone" : "Streets", element);
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(analysisKey)));
  Calcul* calcul = bqCreateCalcul(static_cast<Analysis*>(entry->data), c.scene, element, false);
  const int points = element->countOn();
  for (auto _ : state) {
    calcul->Execute(true);
    if (calcul->state != calculComplete) state.SkipWithError("the computation did not complete");
  }
  state.counters["points"] = points;
  state.counters["points/s"] =
      benchmark::Counter(double(state.iterations()) * points, benchmark::Counter::kIsRate);
}

void BM_SkyOpeningZone(benchmark::State& state) { runComputation(state, kSkyOpening, true); }
void BM_SkyOpeningPoints(benchmark::State& state) { runComputation(state, kSkyOpening, false); }
void BM_VisibilityPoints(benchmark::State& state) { runComputation(state, kVisibility, false); }

BENCHMARK(BM_SkyOpeningZone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkyOpeningPoints)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisibilityPoints)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Fl::visual(FL_RGB | FL_DOUBLE);
  BenchWindow window;
  window.show();
  Fl::check();
  window.make_current();
  BQ console;
  Bq = &console;
  char dir[] = "/tmp/bqbench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  snprintf(console.tempDir, sizeof console.tempDir, "%s/", dir);
  optionsInit();
  analysesInstallOps();
  glyphesInit();
  glInitDrawing();
  if (glInitCalcul(kWidth, kHeight) != 1) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  glyphesDestroy(true);
  glStopDrawing();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
