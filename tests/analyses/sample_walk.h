// Helpers for the tests of lines and zones: a small analysis that keeps every
// point it is asked to compute and writes one value per point, and a run
// made as a computation makes it.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/element.h"

namespace bq_test {

using Vec3 = std::array<float, 3>;

// The value of a point: x + 100 y + 10000 z, so that a record tells where it
// was computed.
inline float placeValue(const float* p) { return p[0] + 100.0f * p[1] + 10000.0f * p[2]; }

class SampleAnalysis : public Analysis {
 public:
  std::vector<Vec3> computed, orientations;
  int changes = 0;
  float last = 0;
  float clearSite = 50.0f;

  SampleAnalysis() : Analysis(kSkyOpening) {}
  void onChangeOrientation() override { changes++; }
  void computeOnePoint(float* p) override {
    computed.push_back({p[0], p[1], p[2]});
    orientations.push_back({orientation[0], orientation[1], orientation[2]});
    last = placeValue(p);
  }
  void writePointResult(FILE* file) override { fwrite(&last, sizeof last, 1, file); }
  float readPointResult(FILE* file) override {
    float v = -1;
    if (fread(&v, sizeof v, 1, file) != 1) v = -1;
    return v;
  }
  void readCompletePointResult(FILE* file, float* values, bool) override {
    values[0] = readPointResult(file);
  }
  void exportCompletePointResult(FILE* file, float* values, bool lastPoint) override {
    fprintf(file, "[%g%s]", values[0], lastPoint ? " last" : "");
  }
  float clearSiteValue() override { return clearSite; }
};

// The floats of a binary file from its start.
inline std::vector<float> floatsOf(FILE* file) {
  fflush(file);
  rewind(file);
  std::vector<float> v;
  float f;
  while (fread(&f, sizeof f, 1, file) == 1) v.push_back(f);
  return v;
}

inline std::string textOf(FILE* file) {
  fflush(file);
  rewind(file);
  std::string text;
  for (int c; (c = fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

// Runs as a computation does: computed_points from 0, the stored count given,
// the analysis facing the element's orientation.
inline bool runOn(Element* e, Analysis* a, FILE* file, int stored) {
  computed_points = 0;
  a->orientation = e->orientation;
  return e->computeOn(a, file, stored);
}

}  // namespace bq_test
