// Loading large scenes: a generated urban model of 100,000 faces (20,000
// boxes of four walls and a roof, with a properties record per face), read
// with and without its BSP tree, written back, and a terrain of 100,000 points.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/options.h"
#include "io/scene_export.h"
#include "io/scene_load.h"
#include "model/scene.h"

namespace {

// At 8 corners and 5 faces a box, the file holds 160,000 points and 100,000 faces.
constexpr int kBoxes = 20000;  // 5 faces each

// The process id keeps two runs at the same time from writing over each other's files.
std::string tempPath(const char* name) { return std::string("/tmp/bq_bench_") + std::to_string(getpid()) + name; }

// A city of kBoxes boxes on a grid, as an urban model file.
const std::string& cityFile() {
  // Kept between calls: the first call writes the file, later ones only return its path.
  static std::string path;
  if (!path.empty()) return path;
  path = tempPath("_city.urb");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "RERIV-SECTION\nPOINTS\n%i\n", 8 * kBoxes);
  // 142 * 142 is 20,164, just enough for a nearly square city. Box 143 falls in column 1 of row 1,
  // at (30, 30).
  const int side = 142;  // boxes per row
  for (int b = 0; b < kBoxes; b++) {
    const float x = float(b % side) * 30.0f, y = float(b / side) * 30.0f;
    // Seven heights in turn, from 6 to 24 in steps of 3.
    const float h = 6.0f + float(b % 7) * 3.0f;
    const float corners[8][3] = {{x, y, 0},      {x + 20, y, 0},      {x + 20, y + 15, 0}, {x, y + 15, 0},
                                 {x, y, h},      {x + 20, y, h},      {x + 20, y + 15, h}, {x, y + 15, h}};
    for (int c = 0; c < 8; c++)
      std::fprintf(f, "%i %f %f %f\n", 8 * b + c, corners[c][0], corners[c][1], corners[c][2]);
  }
  std::fprintf(f, "FACES\n%i\n", 5 * kBoxes);
  // Corners 0 to 3 lie on the ground and 4 to 7 above them. The roof comes last, so face 5 * b + 4
  // is box b's roof: for box 2, face 14 with points 20 to 23. The properties below count on this
  // order.
  const int faces[5][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}};
  for (int b = 0; b < kBoxes; b++)
    for (int k = 0; k < 5; k++)
      std::fprintf(f, "%i 4 %i %i %i %i\n", 5 * b + k, 8 * b + faces[k][0], 8 * b + faces[k][1],
                   8 * b + faces[k][2], 8 * b + faces[k][3]);
  std::fprintf(f, "FACES-PROPS\n8\n%i\n", 5 * kBoxes);
  for (int i = 0; i < 5 * kBoxes; i++)
    std::fprintf(f, "%i %i 1.0 0.0 0.3 0.95 23.0 0.5 0.5 0.5 1.0\n", i, i % 5 == 4 ? 0 : 1);
  std::fclose(f);
  return path;
}

const std::string& terrainFile() {
  static std::string path;
  if (!path.empty()) return path;
  path = tempPath("_terrain.pts");
  FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "terrain-points\n");
  // A fixed seed gives the same terrain on every run. Unsigned arithmetic wraps, and the shift
  // drops the low bits, the least random of such a generator. Coordinates run from 0 to 1999.98,
  // and the heights lie on one sloping plane.
  unsigned seed = 7;
  for (int i = 0; i < 100000; i++) {
    seed = seed * 1103515245u + 12345u;
    const float x = float((seed >> 8) % 100000) / 50.0f;
    seed = seed * 1103515245u + 12345u;
    const float y = float((seed >> 8) % 100000) / 50.0f;
    std::fprintf(f, "%f %f %f\n", x, y, 0.01f * x + 0.02f * y);
  }
  std::fclose(f);
  return path;
}

// The tree's progress lines and the deletions print on the standard output:
// they are sent away while a benchmark runs, not while its results print.
class Quiet {
 public:
  Quiet() {
    // Text already buffered must leave before descriptor 1 is redirected, or it would be lost with
    // the rest.
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    // Flushed while descriptor 1 still leads to /dev/null; otherwise the buffered messages would
    // come out among the results.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void BM_LoadUrb(benchmark::State& state) {
  optionsInit();
  Quiet quiet;
  // Called ahead of the loop, so that writing the city is not timed.
  const std::string& path = cityFile();
  const bool bsp = state.range(0) != 0;
  for (auto _ : state) {
    Groupe* g = groupeLoad(path.c_str(), nullptr, bsp, false);
    if (!g || g->nbContours != 5 * kBoxes) state.SkipWithError("load failed");
    // Freeing the scene is left out of the measured time. After a failed load g may be null, which
    // delete accepts.
    state.PauseTiming();
    delete g;
    state.ResumeTiming();
  }
  state.counters["faces"] = 5 * kBoxes;
}
BENCHMARK(BM_LoadUrb)->Arg(0)->Arg(1)->ArgName("bsp")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportUrb(benchmark::State& state) {
  optionsInit();
  Quiet quiet;
  Groupe* g = groupeLoad(cityFile().c_str(), nullptr, false, false);
  const std::string out = tempPath("_out.urb");
  for (auto _ : state) {
    // The same output path is used on every pass and removed once at the end.
    if (bqExportGroupe(g, out.c_str(), "urb", false) != 1) state.SkipWithError("export failed");
  }
  delete g;
  std::remove(out.c_str());
}
BENCHMARK(BM_ExportUrb)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadTerrain(benchmark::State& state) {
  optionsInit();
  Quiet quiet;
  bqSetOption(kTriangMethod, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Groupe* g = groupeLoad(terrainFile().c_str(), nullptr, false, false);
    if (!g) state.SkipWithError("load failed");
    state.PauseTiming();
    delete g;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadTerrain)->Arg(1)->Arg(2)->Arg(3)->ArgName("method")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If a filter left out the benchmarks that use a file, this call writes it first and then
  // removes it.
  std::remove(cityFile().c_str());
  std::remove(terrainFile().c_str());
  return 0;
}
