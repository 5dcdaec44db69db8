// What the drawing benchmarks share: a real double-buffered GL window to draw
// and read back in, repeatable pseudo-random numbers and the flat-roofed
// blocks of generated cities.
#pragma once

#include <FL/Fl_Gl_Window.H>

#include "model/scene.h"

namespace bq_bench {

constexpr int kWidth = 640, kHeight = 480;

class BenchWindow : public Fl_Gl_Window {
 public:
  BenchWindow() : Fl_Gl_Window(0, 0, kWidth, kHeight, "bench") {
    mode(FL_RGB | FL_ALPHA | FL_DOUBLE | FL_DEPTH | FL_STENCIL);
  }
  // The benchmarks draw outside of FLTK's redraw cycle.
  void draw() override {}
};

// A linear congruential generator: the same city for the same seed.
struct Rng {
  unsigned state;
  explicit Rng(unsigned seed) : state(seed) {}
  float next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0f;
  }
};

// A block from (x0, y0) to (x1, y1), its four walls from the ground to h and
// its flat roof, added to the scene; the roof's index, or -1.
inline int addBlock(Groupe* scene, float x0, float y0, float x1, float y1, float h) {
  const float walls[4][12] = {
      {x0, y0, 0, x1, y0, 0, x1, y0, h, x0, y0, h},
      {x1, y0, 0, x1, y1, 0, x1, y1, h, x1, y0, h},
      {x1, y1, 0, x0, y1, 0, x0, y1, h, x1, y1, h},
      {x0, y1, 0, x0, y0, 0, x0, y0, h, x0, y1, h},
  };
  for (const auto& w : walls) scene->addContour(w, 4, true);
  const float roof[12] = {x0, y0, h, x1, y0, h, x1, y1, h, x0, y1, h};
  return scene->addContour(roof, 4, true);
}

}  // namespace bq_bench
