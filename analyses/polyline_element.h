// The polyline element: a line through the scene sampled at a fixed step.
// Each segment from vertex i to vertex i + 1 gives the samples vertex i,
// vertex i + step, ... (as many as its length holds steps, rounded to the
// nearest: a fraction above one half counts); the last vertex closes the
// line as one more sample. After a read its values are one record x, y, z,
// value per sample, in sample order; it draws them as a coloured curtain over
// the line (3D) or as a curve in a panel.
#pragma once

#include <cstdint>
#include <cstdio>

#include "analyses/element.h"
#include "model/gl_compute.h"

class PointBatch;

// Value records (x, y, z, value) that the shared value buffer holds: a line
// or a zone with more samples or grid nodes than this is refused.
constexpr int kElementMaxRecords = kFloatZoneFloats / 4;

class PolylineElement : public Element {
 public:
  int32_t nbSamples;  // set by setParameters; 0 while the line cannot be sampled

  PolylineElement();

  // Counts the samples. A step that is not above 0, or more samples than
  // the value buffer holds, is reported and leaves no sample.
  void setParameters() override;
  bool computeOn(Analysis* analysis, FILE* file, int start) override;
  void readOn(Analysis* analysis, FILE* file) override;
  void compareOn(Analysis* analysis, FILE* file) override;
  void exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) override;
  int countOn() override;
  void drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) override;
  void draw() override;
  void projete() override;
  float pointResultValue(float* position) override;
  ~PolylineElement() override;

  // Draws a line through the points (in rgba when given, else the current
  // colour), the points, and the orientation from each of them; also the
  // modeler's preview.
  static void drawb(const float* points, int n, const float* orientation, const float* rgba);

 private:
  // Whether the current points and step still give nbSamples samples (> 0):
  // the walks refuse to run over a line changed behind setParameters' back.
  bool sampled();
};

// Samples that a segment of this length holds at this step: the integer part
// of length / step, plus one when the fraction exceeds one half. -1 when the
// step is not above 0 or the count would not fit an int.
int polylineSegmentSamples(double length, double step);

// The samples that a line through these n points has at this step, as
// setParameters counts them; past what an int holds, the line's length over
// the step. 0 without a line (fewer than two points), -1 for a step that is
// not a finite number above 0.
double polylineSampleCount(const float* points, int n, float step);

// Of the n value records (x, y, z, value) of a line or a zone, the one whose
// point lies nearest to `position` and nearer than `within`; null when none
// does.
const float* elementNearestRecord(const float* values, int n, const float* position, float within);

// Hands one sample of a line or a zone at p to the batch that computes and
// stores it: from the element's own orientation (kept) each time, lifted
// onto the face above it when the element asks, the analysis told when the
// orientation differs from the last one used (told, updated; the waiting
// samples are computed first). False when the stop test asks to stop; the
// caller flushes the batch at the end of its samples.
bool elementComputeSample(Element* element, Analysis* analysis, PointBatch& batch, float* p, const float* kept,
                          float* told);

// A sample's value compared with its reference: their difference, or in
// percent the value as a share of the reference (no value for a reference of
// 0, unless the value is positive: then 100).
float elementComparedValue(float value, float reference, bool percent);
