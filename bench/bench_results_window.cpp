// Opening the results window on a complete computation of a points element
// of 1,024, 16,384 and 65,536 points (the largest element the editor makes):
// the window is built once, then each opening fills its points list, one
// item per point, and the window is drawn.
//
// Counter: points, the element's size; the time is one opening.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_results_window
#include <FL/Fl.H>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "core/bq.h"
#include "gui/courbes_dialog.h"
#include "gui/main_window.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_widgets.h"

namespace {

// A complete sky-opening computation of a square grid of n points, 1 m
// apart, over a ground face. Opening the window reads no record, so its
// results file holds only a line.
Calcul* gridComputation(int n, const char* dir) {
  Groupe* scene = new Groupe(16);
  const float ground[12] = {-10, -10, 0, 300, -10, 0, 300, 300, 0, -10, 300, 0};
  scene->addContour(ground, 4, true);
  char name[64];
  snprintf(name, sizeof name, "/tmp/grid%i.urb", n);
  scene->filename(name);
  bqAddGlyphe(kGlypheModele, name, scene);
  const int side = 1 << 8;
  std::vector<float> p;
  for (int i = 0; i < n; i++) p.insert(p.end(), {float(i % side), float(i / side), 1.5f});
  Element* element = elementCreate(nullptr, kElementPoints, n, p.data(), 1, 0, 0, 1, false, false);
  if (!element) return nullptr;
  bqAddGlyphe(kGlypheElement, name, element);
  Glyphe* so = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(kSkyOpening)));
  Calcul* c = bqCreateCalcul(static_cast<Analysis*>(so->data), scene, element, false);
  if (!c) return nullptr;
  char path[512];
  snprintf(path, sizeof path, "%sgrid%i.trf", dir, n);
  FILE* f = fopen(path, "w");
  if (!f) return nullptr;
  fputs("BQ-result-section\n", f);
  fclose(f);
  free(c->resPath);
  c->resPath = strdup(path);
  c->state = calculComplete;
  return c;
}

void BM_OpenResultsWindow(benchmark::State& state) {
  const int n = int(state.range(0));
  Calcul* c = gridComputation(n, Bq->tempDir);
  if (!c) {
    state.SkipWithError("no computation");
    return;
  }
  for (auto _ : state) {
    bqCourbesDialog(c, courbes_colorizer);
    Fl::flush();
    if (!courbesDiag || !courbesDiag->shown() || c_pt->size() != n + 2) state.SkipWithError("the list is not whole");
  }
  state.counters["points"] = n;
}

BENCHMARK(BM_OpenResultsWindow)->Arg(1024)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  static BQ console;
  Bq = &console;
  char dir[] = "/tmp/bqbench.XXXXXX";
  if (!mkdtemp(dir)) return 1;
  snprintf(console.tempDir, sizeof console.tempDir, "%s/", dir);
  daz_set_app_dir(BQ_APP_TREE);
  console.init();
  bqBuildMainWindow();
  bqShowMainWindow();
  Fl::check();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (courbesDiag) courbesDiag->hide();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
