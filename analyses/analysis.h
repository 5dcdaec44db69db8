// The analysis contract: the base class of the analyses (sky opening, view
// lengths, visibility, solar access, comfort) and the counters of the running
// computation. A computation points the analysis at a scene and an element
// orientation and calls its operations around a run, a read or an export;
// the element walks its sample points and calls the per-point operations. Each
// analysis kind overrides what it needs; the base behaviour is neutral.
#pragma once

#include <cstdint>
#include <cstdio>

class Groupe;
class PointElement;

// Points of the running computation's element already stored or computed
// (also counted while a resumed run skips its stored points).
extern int32_t computed_points;
// The element's point count minus the stored count at the start of a run.
extern int32_t points_to_compute;

// Analysis codes.
enum {
  kSkyOpening = 140,
  kViewLengths = 141,
  kVisibility = 142,
  kSolarAccess = 143,
  kComfort = 144,
  kAccoustic = 145,
  kWindRisk = 146
};

class Analysis {
 public:
  int32_t key;  // analysis code, 140 to 146
  // The scene computed or read; set by the computation before every run,
  // read or export.
  Groupe* groupe;
  // Three floats: the orientation of the element computed or read (Zenith
  // until a computation points it at an element's).
  float* orientation;
  // Which value readPointResult returns: value index, day, hour, then more
  // per analysis.
  int32_t readWhat[10];
  // Largest point count of the element's parts during an aligned export by
  // element, else 0.
  int32_t alignCount;

  explicit Analysis(int key);
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  // Short name used in results file names and workspaces.
  virtual const char* acronyme();
  // Before the results file is opened; false abandons the run silently.
  virtual bool initCalcul();
  // A point's own orientation has replaced the element's.
  virtual void onChangeOrientation();
  // After a run, also after a stop.
  virtual void endCalcul();
  // On an export's results file, before the records; false abandons it.
  virtual bool readExtraData(FILE* file);
  // Into a new results file, right after the element block.
  virtual void writeExtraData(FILE* file);
  // Last step of matching a results file header.
  virtual bool matchExtraData(FILE* file, bool resuming);
  // Whether the extra data of a stored results file (the file standing just
  // after its element block) is what a run started now would write: the
  // match a resumed run makes, made without starting one, as when a
  // workspace or a new computation finds its file. Also the bytes of one
  // record of such a run in `recordBytes`, or -1 to have them measured from
  // writePointResult.
  virtual bool probeMatch(FILE* file, long* recordBytes);
  // Computes one sample point (x, y, z).
  virtual void computeOnePoint(float* point);
  // Points computed together: an analysis that draws several points' views
  // side by side in one frame and reads them back at once tells how many
  // (1, the default, computes each point as it comes). computePoints then
  // computes up to that many, as computeOnePoint would one after another,
  // and keeps each one's result; takeResult(k) makes point k's result the
  // one that writePointResult writes.
  virtual int pointsAtOnce();
  virtual void computePoints(float* const* points, int count);
  virtual void takeResult(int k);
  // Appends the point just computed to the results file.
  virtual void writePointResult(FILE* file);
  // Reads one record and returns the value chosen by readWhat.
  virtual float readPointResult(FILE* file);
  // Reads one record into pointResultSize() floats.
  virtual void readCompletePointResult(FILE* file, float* values, bool forExport);
  // Before an element reads, compares or exports records; false reads none.
  virtual bool readInit();
  virtual void readEnd();
  virtual void exportHeader(FILE* file);
  virtual void exportCompletePointResult(FILE* file, float* values, bool last);
  virtual void resultsTitle(char* text, int elementType);
  // The point panel: header row, then one row per call; returns the next y.
  virtual void drawPointHeader(int x, int y);
  virtual int drawPointResult(PointElement* element, int x, int y, int w, int h, float* values);
  // Floats in one point's complete record.
  virtual int pointResultSize();
  // Floats readCompletePointResult writes for an export (the record and
  // what an export adds to it).
  virtual int exportResultSize();
  virtual void formatValue(float value, char* text);
  // A value as the export of the chosen values writes it (`compared`: a
  // difference with, or per cent of, other results): formatValue's text,
  // unless the analysis has more to say of it.
  virtual void formatExportValue(float value, bool compared, char* text);
  // Values of a clear site, for comparisons.
  virtual float clearSiteValue();
  virtual void clearSiteCompleteValues(float* values);
  // Multi-criteria file: selection, value of a point, criterion parameters.
  virtual int32_t* promeSetReadWhat();
  virtual float promePointValue(int index, float* values);
  virtual int promeCriteriaParams(int* fn, float* params);
  // Sums of a point element's export by element.
  virtual void sumOnElementInit();
  virtual void sumOnElementAdd(float* values);
  virtual void sumOnElementExport(FILE* file);
  virtual ~Analysis();
};

// A new instance of the analysis of that code, or null when the program has
// no such analysis.
Analysis* analysisCreate(int key);
