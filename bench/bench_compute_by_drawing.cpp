// Computing by drawing, the program's inner loop: per sample point the scene
// is drawn in the isoaire view around the point into the 200 x 200 computing
// square, read back and counted. Generated city scenes of 1,000 and 10,000
// faces, sample points along the streets at eye height.
//
// The stages, each benchmark timing one more than the one before, so that the
// differences tell where the time goes:
//   Project       BSP traversal, faces below the horizon left out, projection
//                 of the others on the processor
//   Triangulate   the same, plus cutting each projected ring into triangles
//                 (the rings left to GLU's tessellator are tessellated with
//                 callbacks that draw nothing)
//   ReadBack      reading the square back as floats and counting its pixels
//   ViewFactors   glFacesViewFactors: everything above, plus the GL drawing
//                 (submission and rasterisation) of the square
//   CoverageComputed  the covered pixels of sky opening's recorded fills
//                 found on the processor (one thread), and CoverageDrawn the
//                 same fills drawn by GL and read back
// and for comparison:
//   TessellateGLU the projection with every ring through GLU's tessellator
//                 (drawing nothing), as the fill did before it cut triangles
//   ImmediateFill gl_vc_contour_ind over the tree: one GL draw per face
//   FlatFill      the sky-opening way: every face filled in one colour in
//                 face order (glProjeteFillContour), plus the read-back
// Counters: points per second. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./bench_compute_by_drawing
#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/cover_culling.h"
#include "model/fill_coverage.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "model/scene.h"

namespace {

using bq_bench::BenchWindow;
using bq_bench::kHeight;
using bq_bench::kWidth;
using bq_bench::Rng;

struct City {
  std::unique_ptr<Groupe> scene;
  std::vector<float> points;  // sample points x, y, z
};

// Box buildings of 5 faces (4 walls and a roof) on a grid of blocks with
// 12-unit streets, heights 6 to 40 units; sample points in the streets.
City makeCity(int faces) {
  const int buildings = faces / 5;
  int side = 1;
  while (side * side < buildings) ++side;
  const float block = 30, street = 12, pitch = block + street;
  City city;
  city.scene.reset(new Groupe(faces + 1));
  Rng rng(12345u);
  int made = 0;
  for (int i = 0; i < side && made < buildings; ++i)
    for (int j = 0; j < side && made < buildings; ++j, ++made) {
      const float x0 = i * pitch + rng.next() * 4, y0 = j * pitch + rng.next() * 4;
      const float x1 = x0 + block - 8 + rng.next() * 4, y1 = y0 + block - 8 + rng.next() * 4;
      const float h = 6 + rng.next() * 34;
      bq_bench::addBlock(city.scene.get(), x0, y0, x1, y1, h);
    }
  // Street points between the blocks, at eye height.
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) {
      const float x = i * pitch + block + street / 2, y = j * pitch + block / 2;
      city.points.insert(city.points.end(), {x, y, 1.6f});
    }
  std::printf("\n city of %i faces", city.scene->nbContours);
  bspTreeCreate(city.scene.get());
  std::printf(" (%i BSP faces), %zu sample points\n", bspFaceCount, city.points.size() / 3);
  std::fflush(stdout);
  return city;
}

City& city(int faces) {
  static std::map<int, City> cities;
  auto it = cities.find(faces);
  if (it == cities.end()) it = cities.emplace(faces, makeCity(faces)).first;
  return it->second;
}

Projection viewAt(const float* p) {
  Projection v = *bqGetDefaultProjection(kProjIsoaire);
  for (int k = 0; k < 3; ++k) v.pv[k] = v.target[k] = p[k];
  v.target[2] += 1;
  v.scale = ComputingRay;
  return v;
}

// ---- Stages ----

int projectedPoints = 0;
void projectOnly(bspFace* face) {
  if (glFaceBelowHorizon(face)) return;
  projectedPoints += bqProjetePoints(face->points, face->count, true);
}

GLUtesselator* dryTess = nullptr;
void GLAPIENTRY dryBegin(GLenum) {}
void GLAPIENTRY dryVertex(void*) {}
void GLAPIENTRY dryEnd() {}
void dryTessellate(const float* pts, int n) {
  static GLdouble v[3];
  gluTessBeginPolygon(dryTess, nullptr);
  gluTessBeginContour(dryTess);
  for (int i = 0; i < n; ++i) {
    v[0] = pts[2 * i];
    v[1] = pts[2 * i + 1];
    v[2] = 0;
    gluTessVertex(dryTess, v, const_cast<float*>(pts + 2 * i));
  }
  gluTessEndContour(dryTess);
  gluTessEndPolygon(dryTess);
}

int triangles = 0, tessellated = 0;
void projectAndTriangulate(bspFace* face) {
  if (glFaceBelowHorizon(face)) return;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n < 3) return;
  const unsigned int* tri;
  const int t = glTriangulateProjected(bqPROJSTACK, n, &tri);
  if (t >= 0) {
    triangles += t;
    return;
  }
  ++tessellated;
  dryTessellate(bqPROJSTACK, n);
}

void projectAndTessellateGLU(bspFace* face) {
  if (glFaceBelowHorizon(face)) return;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n >= 3) dryTessellate(bqPROJSTACK, n);
}

template <typename Fn>
void eachPoint(benchmark::State& state, Fn fn) {
  City& c = city(int(state.range(0)));
  const int points = int(c.points.size() / 3);
  int k = 0;
  for (auto _ : state) {
    const float* p = &c.points[3 * (k++ % points)];
    Projection v = viewAt(p);
    bqInitSpherProjection(&v);
    fn(c, v);
  }
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Project(benchmark::State& state) {
  eachPoint(state, [](City& c, Projection& v) { bspTreeTraverse(c.scene->bsp, v.pv, projectOnly); });
  benchmark::DoNotOptimize(projectedPoints);
}

void BM_Triangulate(benchmark::State& state) {
  triangles = tessellated = 0;
  eachPoint(state, [](City& c, Projection& v) { bspTreeTraverse(c.scene->bsp, v.pv, projectAndTriangulate); });
  state.counters["tessellated/point"] = double(tessellated) / double(state.iterations());
  state.counters["triangles/point"] = double(triangles) / double(state.iterations());
}

void BM_ReadBack(benchmark::State& state) {
  eachPoint(state, [](City& c, Projection& v) {
    const int n = int(2 * v.scale);
    const float* px = glReadComputingSquare(n, GL_RGB, 0);
    int white = 0;
    for (int i = 0; i < n * n; ++i) white += px[3 * i] >= 1.0f;
    benchmark::DoNotOptimize(white);
  });
}

void BM_ViewFactors(benchmark::State& state) {
  float sum = 0;
  eachPoint(state, [&](City& c, Projection& v) { sum += glFacesViewFactors(c.scene.get(), &v, true); });
  benchmark::DoNotOptimize(sum);
}

void BM_TessellateGLU(benchmark::State& state) {
  eachPoint(state, [](City& c, Projection& v) { bspTreeTraverse(c.scene->bsp, v.pv, projectAndTessellateGLU); });
}

void BM_ImmediateFill(benchmark::State& state) {
  eachPoint(state, [](City& c, Projection& v) {
    const int n = glBeginComputingSquare(v.scale, 1, 1, 1);
    bspTreeTraverse(c.scene->bsp, v.pv, gl_vc_contour_ind);
    const float* px = glReadComputingSquare(n, GL_RGB, 0);
    benchmark::DoNotOptimize(px[0]);
  });
}

void BM_FlatFill(benchmark::State& state) {
  eachPoint(state, [](City& c, Projection& v) {
    const int n = glBeginComputingSquare(v.scale, 0, 0, 0);
    glColor3f(1, 0, 0);
    for (int i = 0; i < c.scene->nbContours; ++i) glProjeteFillContour(&c.scene->contours[i]);
    const float* px = glReadComputingSquare(n, GL_RED, 0);
    float covered = 0;
    for (int i = 0; i < n * n; ++i) covered += px[i];
    benchmark::DoNotOptimize(covered);
  });
}

// Sky opening's fills of the first street points (hidden faces left out,
// faces joined outside the rim), made once a city.
const std::vector<ComputedFills>& skyFills(City& c) {
  static std::map<Groupe*, std::vector<ComputedFills>> made;
  std::vector<ComputedFills>& fills = made[c.scene.get()];
  if (!fills.empty()) return fills;
  const int points = std::min(64, int(c.points.size() / 3));
  fills.resize(points);
  glCoveringReady(c.scene.get());
  for (int k = 0; k < points; ++k) {
    Projection v = viewAt(&c.points[3 * k]);
    bqInitSpherProjection(&v);
    glRecordFills(&fills[k], v.scale);
    bqJoinHorizonOutside(true);
    glComputeFillCovering(c.scene.get(), nullptr);
    bqJoinHorizonOutside(false);
    glRecordFills(nullptr, v.scale);
  }
  return fills;
}

// The covered pixels of a point's fills found on the processor, as sky
// opening's threads find them, one thread.
void BM_CoverageComputed(benchmark::State& state) {
  City& c = city(int(state.range(0)));
  const std::vector<ComputedFills>& fills = skyFills(c);
  const int n = int(2 * ComputingRay);
  std::vector<unsigned char> covered(size_t(n) * n);
  size_t k = 0, triangles = 0;
  for (auto _ : state) {
    const ComputedFills& f = fills[k++ % fills.size()];
    std::fill(covered.begin(), covered.end(), 0);
    fillsCoverage(f, ComputingRay, covered.data());
    triangles += f.triangles.size() / 3;
    benchmark::DoNotOptimize(covered.data());
  }
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles/point"] = double(triangles) / double(state.iterations());
}

// The same pixels drawn by GL in the computing square and read back.
void BM_CoverageDrawn(benchmark::State& state) {
  City& c = city(int(state.range(0)));
  const std::vector<ComputedFills>& fills = skyFills(c);
  size_t k = 0;
  for (auto _ : state) {
    const int n = glBeginComputingSquare(ComputingRay, 0, 0, 0);
    glColor3f(1, 0, 0);
    glDrawComputedFills(fills[k++ % fills.size()]);
    const unsigned char* red = glReadRedBytes(0, 0, n, n);
    benchmark::DoNotOptimize(red);
  }
  state.counters["points/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The processor's side of a point on one thread, what the analyses' pool
// threads pay before counting pixels: sky opening's culled walk, its kept
// faces projected and recorded (CulledFills), and visibility's view, the
// faces that may show marked by the walk and recorded in index colours
// back to front from the tree (CulledIndexed). Counters: faces recorded a
// point, so that two builds are seen to keep the same faces.
// The same kSpread points of each city in every run (spread over it by a
// stride prime to their count), each iteration one pass over them.
constexpr int kSpread = 128;
template <typename Record>
void recordEachPoint(benchmark::State& state, Record record) {
  City& c = city(int(state.range(0)));
  glCoveringReady(c.scene.get());
  const int points = int(c.points.size() / 3);
  ComputedFills fills;
  size_t triangles = 0;
  for (auto _ : state)
    for (int k = 0; k < kSpread; ++k) {
      Projection v = viewAt(&c.points[3 * ((size_t(k) * 997) % points)]);
      bqInitSpherProjection(&v);
      fills.clear();
      glRecordFills(&fills, v.scale);
      record(c, v);
      glRecordFills(nullptr, v.scale);
      triangles += fills.triangles.size() / 3;
    }
  const double done = double(state.iterations()) * kSpread;
  state.counters["points/s"] = benchmark::Counter(done, benchmark::Counter::kIsRate);
  state.counters["triangles/point"] = double(triangles) / done;
}

void BM_CulledFills(benchmark::State& state) {
  recordEachPoint(state, [](City& c, Projection&) {
    bqJoinHorizonOutside(true);
    glComputeFillCovering(c.scene.get(), nullptr);
    bqJoinHorizonOutside(false);
  });
}

void BM_CulledIndexed(benchmark::State& state) {
  recordEachPoint(state, [](City& c, Projection& v) { glDrawFacesIndexed(c.scene.get(), &v, true); });
}

#define WALK_ARGS ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CulledFills) WALK_ARGS;
BENCHMARK(BM_CulledIndexed) WALK_ARGS;

#define CITY_ARGS ->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Project) CITY_ARGS;
BENCHMARK(BM_Triangulate) CITY_ARGS;
BENCHMARK(BM_ReadBack) CITY_ARGS;
BENCHMARK(BM_ViewFactors) CITY_ARGS;
BENCHMARK(BM_TessellateGLU) CITY_ARGS;
BENCHMARK(BM_ImmediateFill) CITY_ARGS;
BENCHMARK(BM_FlatFill) CITY_ARGS;
BENCHMARK(BM_CoverageComputed) CITY_ARGS;
BENCHMARK(BM_CoverageDrawn) CITY_ARGS;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_compute_by_drawing: no X display (run it under xvfb-run)\n");
    return 1;
  }
  setenv("GL_SWAP_TYPE", "COPY", 1);
  BenchWindow window;
  window.show();
  for (int i = 0; i < 200 && !window.shown(); ++i) Fl::wait(0.01);
  Fl::flush();
  window.make_current();
  optionsInit();
  glInitDrawing();
  if (glInitCalcul(kWidth, kHeight) != 1) return 1;
  dryTess = gluNewTess();
  typedef void(GLAPIENTRY * cb)();
  gluTessCallback(dryTess, GLU_TESS_BEGIN, reinterpret_cast<cb>(dryBegin));
  gluTessCallback(dryTess, GLU_TESS_VERTEX, reinterpret_cast<cb>(dryVertex));
  gluTessCallback(dryTess, GLU_TESS_END, reinterpret_cast<cb>(dryEnd));
  benchmark::RunSpecifiedBenchmarks();
  gluDeleteTess(dryTess);
  glStopDrawing();
  return 0;
}
