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
using bq_bench::Rng;

struct City {
  Groupe* scene = nullptr;  // owned by the scenes registry
  float extent = 0;         // the blocks span [0, extent] in x and y
  float pitch = 0;
};

// Box buildings (four walls and a roof) on a grid of 30-unit blocks with
// 12-unit streets, 6 to 40 units high.
City makeCity(int faces) {
  const int buildings = faces / 5;
  int side = 1;
  while (side * side < buildings) ++side;
  const float block = 30, street = 12;
  City c;
  c.pitch = block + street;
  c.extent = side * c.pitch;
  c.scene = new Groupe(faces + 1);
  const std::string name = "/bench/city" + std::to_string(faces) + ".urb";
  c.scene->filename(name.c_str());
  Rng rng(4242u);
  int made = 0;
  for (int i = 0; i < side && made < buildings; ++i)
    for (int j = 0; j < side && made < buildings; ++j, ++made) {
      const float x0 = i * c.pitch, y0 = j * c.pitch;
      const float x1 = x0 + block - rng.next() * 6, y1 = y0 + block - rng.next() * 6;
      const float h = 6 + rng.next() * 34;
      const float walls[4][12] = {
          {x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h},
          {x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h},
          {x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h},
          {x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h},
      };
      for (const auto& w : walls) c.scene->addContour(w, 4, true);
      const float roof[12] = {x0, y0, h, x1, y0, h, x1, y1, h, x0, y1, h};
      const int r = c.scene->addContour(roof, 4, true);
      if (r >= 0) c.scene->contours[r].selected = 1;
    }
  bspTreeCreate(c.scene);
  bqAddGlyphe(kGlypheModele, name.c_str(), c.scene);
  std::printf("\n city of %i faces\n", c.scene->nbContours);
  std::fflush(stdout);
  return c;
}

City& city(int faces) {
  static std::map<int, City> cities;
  auto it = cities.find(faces);
  if (it == cities.end()) it = cities.emplace(faces, makeCity(faces)).first;
  return it->second;
}

// A square zone over the middle of the city whose grid has 20 x 20 nodes.
Element* zoneOver(const City& c) {
  const float mid = c.extent / 2, half = 2.0f * c.pitch;
  const float p[12] = {mid - half, mid - half, 0, mid + half, mid - half, 0,
                       mid + half, mid + half, 0, mid - half, mid + half, 0};
  return elementCreate(nullptr, kElementZone, 4, p, 2 * half / 19.0f, 0, 0, 1, false, false);
}

// 400 points along four streets of the middle of the city, 100 a street.
Element* streetPoints(const City& c) {
  std::vector<float> p;
  const int side = static_cast<int>(c.extent / c.pitch + 0.5f);
  const float origin = (side / 2 - 2) * c.pitch;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 100; ++j)
      p.insert(p.end(), {origin + k * c.pitch + 36, origin + j * 0.04f * c.pitch, 0});
  return elementCreate(nullptr, kElementPoints, 400, p.data(), 1, 0, 0, 1, false, false);
}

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
