// The sample points of an element's run on their way to the results file.
#pragma once

#include <cstdio>
#include <vector>

class Analysis;
class Element;

// An analysis that computes several points at once (pointsAtOnce, asked
// again after each batch) gets the samples in batches of that many; any
// other computes each one as it comes. Results are written in the samples' order, each one counted in
// computed_points (and the file flushed when `flushEach`), and the
// element's stop test is asked after each one.
// Samples of a batch share the element's orientation: flush before it
// changes.
// When set, asked before each batch's records are written, after its
// points are computed: false stops the run before any of them is written.
// A run may finish its results file's header there, made beside the first
// batch.
extern bool (*pointBatchBeforeRecords)();

class PointBatch {
 public:
  PointBatch(Element* element, Analysis* analysis, FILE* file, bool flushEach = false);
  // Adds sample p (copied). False when the run must stop.
  bool add(const float* p);
  // Computes and writes the samples that wait. False when the run must stop.
  bool flush();

 private:
  Element* element_;
  Analysis* analysis_;
  FILE* file_;
  bool flushEach_;
  int size_;
  std::vector<float> points_;  // three floats a sample
};
