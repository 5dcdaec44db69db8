// View lengths ("VL", key 141): the distribution of the lengths of view
// around a point by distance classes, and six values derived from it. The
// record, its derived values, texts and panel are complete; measuring the
// distribution is not: a computation stores all-zero records.
#pragma once

#include <cstdio>

#include "analyses/analysis.h"

// Classes of view lengths: 26 counts (pixels), then the minimum and the
// maximum length.
constexpr int kVlClasses = 26;
constexpr int kVlRecordFloats = kVlClasses + 2;
constexpr int kVlValues = 6;

// The record of the last point computed or read.
extern float vl_distrib[kVlRecordFloats];
// Derived from vl_distrib: average, minimum, maximum and characteristic
// lengths, variation ratio, sky opening (percent).
extern float vl_res[kVlValues];
// Class bounds in metres: class k (1 to 24) covers d[k-1] to d[k]; class 25
// holds what lies beyond 250.
extern const int d_absolues[kVlClasses];

// Fills vl_res from vl_distrib.
void vl_compute_longueurs();

class ViewLenghts : public Analysis {
 public:
  ViewLenghts();

  const char* acronyme() override;
  void computeOnePoint(float* point) override;
  void writePointResult(FILE* file) override;
  float readPointResult(FILE* file) override;
  void readCompletePointResult(FILE* file, float* values, bool forExport) override;
  void exportHeader(FILE* file) override;
  void exportCompletePointResult(FILE* file, float* values, bool last) override;
  void resultsTitle(char* text, int elementType) override;
  void drawPointHeader(int x, int y) override;
  int drawPointResult(PointElement* element, int x, int y, int w, int h, float* values) override;
  int pointResultSize() override;
  void formatValue(float value, char* text) override;
  int32_t* promeSetReadWhat() override;
  float promePointValue(int index, float* values) override;
};
