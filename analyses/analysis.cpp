/*
 * Gives the base analysis neutral answers: hooks that accept, write nothing or return a fixed
 * value, so a derived analysis overrides just the operations it needs. Calcul sets groupe and
 * orientation, then calls initCalcul, the per-point operations through the element, and endCalcul.
 * The factory at the end maps an analysis code to a new object.
 */
#include "analyses/analysis.h"

#include <cstring>
#include <new>

#include "analyses/comfort.h"
#include "analyses/sky_opening.h"
#include "analyses/solar_access.h"
#include "analyses/view_lengths.h"
#include "analyses/visibility.h"
#include "model/projection.h"

// Must stay in step with the records written: after 5 points of 12 bytes the run's stop test
// expects the stream 60 bytes past the first record, and otherwise fails the run.
int32_t computed_points = 0;
int32_t points_to_compute = 0;

Analysis::Analysis(int key) : key(key), groupe(nullptr), orientation(Zenith), alignCount(0) {
  memset(readWhat, 0, sizeof readWhat);
}

Analysis::~Analysis() {}

const char* Analysis::acronyme() { return "ana"; }

bool Analysis::initCalcul() { return true; }

void Analysis::onChangeOrientation() {}

void Analysis::endCalcul() {}

bool Analysis::readExtraData(FILE*) { return true; }

void Analysis::writeExtraData(FILE*) {}

bool Analysis::matchExtraData(FILE*, bool) { return true; }

bool Analysis::probeMatch(FILE* file, long* recordBytes) {
  if (recordBytes) *recordBytes = -1;
  return matchExtraData(file, true);
}

void Analysis::computeOnePoint(float*) {}

int Analysis::pointsAtOnce() { return 1; }

// Any count but 1 computes nothing here, so an override of pointsAtOnce needs its own
// computePoints and takeResult.
void Analysis::computePoints(float* const* points, int count) {
  if (count == 1) computeOnePoint(points[0]);
}

void Analysis::takeResult(int) {}

// Writing nothing measures as a record of 0 bytes, which turns off the run's size checks and count
// updates.
void Analysis::writePointResult(FILE*) {}

float Analysis::readPointResult(FILE*) { return 0.0f; }

void Analysis::readCompletePointResult(FILE*, float*, bool) {}

bool Analysis::readInit() { return true; }

void Analysis::readEnd() {}

void Analysis::exportHeader(FILE* file) { fputs("# Export values", file); }

void Analysis::exportCompletePointResult(FILE*, float*, bool) {}

void Analysis::resultsTitle(char* text, int) { strcpy(text, "Results >>"); }

void Analysis::drawPointHeader(int, int) {}

int Analysis::drawPointResult(PointElement*, int, int y, int, int, float*) { return y; }

int Analysis::pointResultSize() { return 1; }

int Analysis::exportResultSize() { return pointResultSize(); }

// The caller sizes the buffer: the largest finite float takes 44 bytes with its sign and end.
void Analysis::formatValue(float value, char* text) { sprintf(text, "%.2f", value); }

void Analysis::formatExportValue(float value, bool, char* text) { formatValue(value, text); }

float Analysis::clearSiteValue() { return 1.0f; }

void Analysis::clearSiteCompleteValues(float*) {}

int32_t* Analysis::promeSetReadWhat() {
  memset(readWhat, 0, sizeof readWhat);
  return readWhat;
}

float Analysis::promePointValue(int, float*) { return 0.0f; }

int Analysis::promeCriteriaParams(int* fn, float* params) {
  *fn = 0;
  for (int i = 0; i < 4; i++) params[i] = 0.0f;
  return 0;
}

void Analysis::sumOnElementInit() {}

void Analysis::sumOnElementAdd(float*) {}

void Analysis::sumOnElementExport(FILE*) {}

// The concrete analyses register themselves here as they join the program.
Analysis* analysisCreate(int key) {
  // Null also means that memory ran out; codes 145 and 146 reach the default.
  switch (key) {
    case kSkyOpening: return new (std::nothrow) SkyOpening();
    case kViewLengths: return new (std::nothrow) ViewLenghts();
    case kVisibility: return new (std::nothrow) Visibility();
    case kSolarAccess: return new (std::nothrow) SolarAccess();
    case kComfort: return new (std::nothrow) Confort();
    default: return nullptr;
  }
}
