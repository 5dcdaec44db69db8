#include "analyses/point_batch.h"

#include <algorithm>

#include "analyses/analysis.h"
#include "analyses/element.h"

namespace {

// The most samples a batch holds (sky opening's sixteen frames of six).
constexpr int kMostAtOnce = 96;

}  // namespace

bool (*pointBatchBeforeRecords)() = nullptr;

PointBatch::PointBatch(Element* element, Analysis* analysis, FILE* file, bool flushEach)
    : element_(element),
      analysis_(analysis),
      file_(file),
      flushEach_(flushEach),
      size_(std::clamp(analysis ? analysis->pointsAtOnce() : 1, 1, kMostAtOnce)) {
  points_.reserve(3 * size_);
}

bool PointBatch::add(const float* p) {
  points_.insert(points_.end(), p, p + 3);
  return static_cast<int>(points_.size()) < 3 * size_ || flush();
}

bool PointBatch::flush() {
  const int count = static_cast<int>(points_.size() / 3);
  if (count == 0) return true;
  float* at[kMostAtOnce] = {};
  for (int k = 0; k < count; k++) at[k] = points_.data() + 3 * k;
  analysis_->computePoints(at, count);
  if (pointBatchBeforeRecords && !pointBatchBeforeRecords()) {
    points_.clear();
    return false;
  }
  bool stop = false;
  for (int k = 0; k < count && !stop; k++) {
    analysis_->takeResult(k);
    analysis_->writePointResult(file_);
    if (flushEach_) fflush(file_);
    computed_points++;
    stop = element_->_stopTest && element_->_stopTest();
  }
  points_.clear();
  // The analysis may take more (or fewer) at once now that it knows how
  // long a point takes.
  size_ = std::clamp(analysis_->pointsAtOnce(), 1, kMostAtOnce);
  return !stop;
}
