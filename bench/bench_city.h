// The generated cities the computation benchmarks share: box buildings on a
// grid of blocks, registered as a scene, with a zone and street points over
// their middle; and the set-up those benchmarks run in.
#pragma once

#include <FL/Fl.H>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analyses/element.h"
#include "analyses/solar_day.h"
#include "analyses/layer_ops.h"
#include "bench/bench_support.h"
#include "core/bq.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/registry.h"
#include "model/scene.h"

namespace bq_bench {

struct City {
  Groupe* scene = nullptr;  // owned by the scenes registry
  float extent = 0;         // the blocks span [0, extent] in x and y
  float pitch = 0;
  int pieces = 0;  // BSP pieces cut from the faces when its tree was built
};

// Box buildings (four walls and a roof) on a grid of 30-unit blocks with
// 12-unit streets, 6 to 40 units high.
inline City makeCity(int faces) {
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
      const int r = addBlock(c.scene, x0, y0, x1, y1, h);
      if (r >= 0) c.scene->contours[r].selected = 1;
    }
  bspTreeCreate(c.scene);
  c.pieces = bspPieceCount;
  bqAddGlyphe(kGlypheModele, name.c_str(), c.scene);
  std::printf("\n city of %i faces\n", c.scene->nbContours);
  std::fflush(stdout);
  return c;
}

inline City& city(int faces) {
  static std::map<int, City> cities;
  auto it = cities.find(faces);
  if (it == cities.end()) it = cities.emplace(faces, makeCity(faces)).first;
  return it->second;
}

// The corner of the four by four blocks in the middle of the city, on the
// blocks' grid: the zone and the street points lie over the same blocks and
// streets of every city, so that what they cost compares from one city to
// the next (about a third of the zone's nodes fall inside buildings, where
// little is computed; the city's middle itself falls on a block's corner or
// inside a block as the blocks a side are even or odd).
inline float middleCorner(const City& c) {
  const int side = static_cast<int>(c.extent / c.pitch + 0.5f);
  return (side / 2 - 2) * c.pitch;
}

// A square zone over the middle four by four blocks whose grid has 20 x 20
// nodes.
inline Element* zoneOver(const City& c) {
  const float from = middleCorner(c), to = from + 4 * c.pitch;
  const float p[12] = {from, from, 0, to, from, 0, to, to, 0, from, to, 0};
  return elementCreate(nullptr, kElementZone, 4, p, (to - from) / 19.0f, 0, 0, 1, false, false);
}

// Points along four streets of the middle of the city, a quarter a street
// (400 by default, 100 a street, spaced as then whatever their number).
inline Element* streetPoints(const City& c, int n = 400) {
  std::vector<float> p;
  const float origin = middleCorner(c);
  const int each = n / 4;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < each; ++j)
      p.insert(p.end(), {origin + k * c.pitch + 36, origin + j * 4.0f * c.pitch / each, 0});
  return elementCreate(nullptr, kElementPoints, 4 * each, p.data(), 1, 0, 0, 1, false, false);
}

// Runs the registered benchmarks as the city benchmarks need: a shown GL
// window prepared for computing, a console application object whose results
// go to a fresh temporary folder, the registries and two solar days (June 15
// and December 15) for the solar analyses. The process status.
inline int runCityBenchmarks(int argc, char** argv) {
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
  for (int day : {166, 349}) {
    Glyphe* g = bqAddGlyphe(kGlypheJourSol, "day", reinterpret_cast<void*>(static_cast<intptr_t>(day)));
    if (g) g->selected = 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  glyphesDestroy(true);
  glStopDrawing();
  erasClean();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}

}  // namespace bq_bench
