// What the drawing benchmarks share: a real double-buffered GL window to draw
// and read back in, and repeatable pseudo-random numbers for generated cities.
#pragma once

#include <FL/Fl_Gl_Window.H>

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

}  // namespace bq_bench
