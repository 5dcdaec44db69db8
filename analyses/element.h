// Analysis elements: the places where an analysis is computed. An element
// owns its defining points, its orientation (the direction that
// orientation-dependent analyses face), its sampling step, its colour and its
// on-top flag; it walks its sample points for a computation, reads results
// back into a value buffer, compares, draws and exports them, and writes
// itself into results files and workspaces. The registry of elements owns
// them and gives each its unique name.
//
// The value buffer, after a read: for every sample point x, y, z followed by
// the point's value(s). A point element stores three plus the analysis'
// pointResultSize() floats per point; lines and zones four floats per sample.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/gui_services.h"

class Analysis;
class Groupe;

// Element kinds.
enum {
  kElementPoints = 130,
  kElementPolyline = 131,
  kElementZone = 132,
  kElementMulti = 133
};

// A result value that stands for "no value".
constexpr float kElementNoValue = -999999.0f;

// Points, orientations and steps closer than this count as unchanged.
constexpr float kElementSameDist = 0.005f;

class Element {
 public:
  int32_t type;       // element kind
  int32_t nbPoints;   // defining points
  float* _points;     // owned: nbPoints x, y, z triples
  float orientation[3];  // unit vector, (0, 0, 1) by default
  float _step;        // sampling step in scene units
  float _color[3];    // red, green, blue in 0..1
  float alpha;        // 0.3 for a zone, 1.0 for the others
  unsigned char _topz;   // sample points lifted onto the highest face above them
  bqStopTestFn _stopTest;  // called after every computed point; true stops
  // Where reads put their values: the shared value buffer unless a merged
  // computation points it elsewhere. Not owned.
  float* values;
  char* _name;        // owned, or null
  unsigned char hilite;  // drawn in the highlight colour

  // The element the element dialog is editing (the scene drawing skips it);
  // null when none.
  static Element* _edited;

  Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Per-point orientation vectors (point elements only).
  virtual void setOrientVect(const float* vectors, int n);
  virtual float* getOrientVect();
  virtual float step();
  virtual void step(float value);
  virtual float* color();
  // Copies three floats; alpha stays.
  virtual void color(const float* rgb);
  virtual void topz(bool flag);
  virtual bool topz();
  virtual void stopTest(bqStopTestFn fn);
  // The text block of results files, read back by elementRead; flushed.
  virtual void write(FILE* file);
  // The workspace record.
  virtual void writeXML(FILE* file);
  // Whether the next text block of the file describes this element: type and
  // count exactly, step exactly as read, orientation within 0.001, colour
  // ignored, every coordinate within 0.005.
  virtual bool onStreamp(FILE* file);
  // Recomputes derived sampling data after a change of points or step.
  virtual void setParameters();
  // The selected point (1-based, 0 for none) of a point element.
  virtual void pointOn(int index);
  virtual int pointOn();
  // Computes the sample points not yet stored and appends their records.
  // `start` is the stored count, compared with computed_points, which counts
  // every point walked so far (a group's earlier parts included): points are
  // skipped while computed_points is below it. False when stopped.
  virtual bool computeOn(Analysis* analysis, FILE* file, int start);
  // Reads records into `values`.
  virtual void readOn(Analysis* analysis, FILE* file);
  // Compares the values read with the next records of `file` (or with the
  // clear-site values; `file` may then be null).
  virtual void compareOn(Analysis* analysis, FILE* file);
  virtual void exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile);
  // Sample points to compute.
  virtual int countOn();
  // Value records read (grid nodes outside a zone included).
  virtual int totalCountOn();
  // Largest countOn of the element's parts.
  virtual int getMaxCount();
  // Draws the values read (window pixels for panels).
  virtual void drawResults(Analysis* analysis, float* values, int x, int y, int w, int h);
  virtual void draw();
  // Draws in the current spherical projection.
  virtual void projete();
  // The same transformation as a scene's: offsets, rotation about z
  // (degrees), scale, mirrors, y/z swap. The orientation stays.
  virtual void transforme(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                          bool mirrorY, bool swapYZ);
  // Whether the element (every part of a group) could still be sampled at
  // its step once moved so by transforme: a scale can give it more samples
  // than the value buffer holds. Nothing is moved.
  virtual bool samplesWhenMoved(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                                bool mirrorY, bool swapYZ);
  // The value at a picked place (which may be moved onto the record found).
  virtual float pointResultValue(float* position);
  // Multi-criteria file: number of values, a value, the criterion records.
  virtual int promeNbValues(Analysis* analysis);
  virtual float promeGetValue(Analysis* analysis, int index);
  virtual void promeWriteCritere(Analysis* analysis, FILE* file);
  virtual ~Element();

  // Frees the old name and keeps a copy; null leaves the element unnamed.
  void name(const char* text);
  // Copies n triples (the array is kept when n does not exceed the current
  // count); nbPoints := n. A null array with n > 0 changes nothing.
  void points(const float* array, int n);

 protected:
  // The title of the element's registry entry, "?" when not registered.
  const char* registryTitle();
};

// A list of points: the defining points are the sample points.
class PointElement : public Element {
 public:
  int32_t selectedPoint;  // 1-based point whose detailed panel is shown, 0 none
  float* orientVect;      // owned: one vector per point, or null

  PointElement();

  void setOrientVect(const float* vectors, int n) override;
  float* getOrientVect() override;
  void pointOn(int index) override;
  int pointOn() override;
  bool computeOn(Analysis* analysis, FILE* file, int start) override;
  void readOn(Analysis* analysis, FILE* file) override;
  void compareOn(Analysis* analysis, FILE* file) override;
  void exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) override;
  int countOn() override;
  void drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) override;
  void draw() override;
  void projete() override;
  int promeNbValues(Analysis* analysis) override;
  float promeGetValue(Analysis* analysis, int index) override;
  void promeWriteCritere(Analysis* analysis, FILE* file) override;
  ~PointElement() override;

  // Draws points (and their orientation vectors when given) in rgba when
  // given, else in the current colour; also the modeler's preview.
  static void drawb(const float* points, int n, const float* orientVect, const float* rgba);
  // "[x y z]" of a point in the text colour at (x, y).
  static void resShowPoint(const float* point, int x, int y);
};

// A group of elements, owned with its array.
class MultiElement : public Element {
 public:
  int32_t nbSubElements;
  Element** subElements;  // owned (from malloc), entries owned; may hold nulls

  // Takes the array (from malloc, or null) and its elements.
  MultiElement(Element** elements, int n);

  using Element::color;
  using Element::step;
  using Element::topz;
  void step(float value) override;
  void color(const float* rgb) override;
  void topz(bool flag) override;
  void stopTest(bqStopTestFn fn) override;
  void setParameters() override;
  void draw() override;
  void projete() override;
  void transforme(float dx, float dy, float dz, float angle, float scale, bool mirrorX, bool mirrorY,
                  bool swapYZ) override;
  bool samplesWhenMoved(float dx, float dy, float dz, float angle, float scale, bool mirrorX, bool mirrorY,
                        bool swapYZ) override;
  void write(FILE* file) override;
  void writeXML(FILE* file) override;
  bool onStreamp(FILE* file) override;
  bool computeOn(Analysis* analysis, FILE* file, int start) override;
  void readOn(Analysis* analysis, FILE* file) override;
  void compareOn(Analysis* analysis, FILE* file) override;
  void exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) override;
  int countOn() override;
  int totalCountOn() override;
  int getMaxCount() override;
  void drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) override;
  float pointResultValue(float* position) override;
  ~MultiElement() override;

  // Appends an element (the group owns it); its index, or -1 for a null
  // element or when memory fails.
  int addSubElement(Element* element);
  // Deletes the sub-element at a valid index; the following ones move down.
  void delSubElement(int index);
  // The first sub-element of that name; null when none.
  Element* getSubElementByName(const char* name);
};

// The label of an element kind in workspace records: "points", "polyline",
// "zone", else "??".
const char* elementKindLabel(int type);

// The fewest defining points of an element kind: 1 points, 2 polyline, 3
// zone; 0 for a kind the factory cannot make.
int elementMinimumPoints(int type);

// Floats that a read of the element with this analysis puts into its values.
int elementValuesSize(Element* element, Analysis* analysis);

// Draws the points as dots of 3 pixels in the current colour and, when
// vectors are given, a dark red line of `length` from each point along its
// vector; the vectors lie `stride` floats apart (3: one per point, 0: one for
// all the points).
void elementDrawMarks(const float* points, int n, const float* vectors, int stride, float length);

// A results panel draws in window pixels: elementBeginPanel saves the GL
// state and sets a w x h pixel projection without depth test;
// elementEndPanel gives the saved state back.
void elementBeginPanel(int w, int h);
void elementEndPanel();

// Lifts the point's z onto the highest face of the scene above its x, y.
// When there is such a face and an orientation is given, the orientation
// becomes the face's normal, negated when its z and the orientation's z have
// opposite signs. Whether a face was found.
bool elementLiftOnTop(Groupe* groupe, float* point, float* orientation);

// Whether the n points of a zone enclose an area: false when they all lie
// on one line (repeated points included), within the distance at which
// points coincide. Such a zone has no plane and no inside: its grid would
// be sampled along the line and its results drawn as nothing.
bool elementZoneEnclosesArea(const float* points, int n);

// How an element of these points samples them at this step.
enum ElementSampling {
  kSamplingUsable = 0,
  kSamplingBadStep,  // the step is not a finite number above 0
  kSamplingTooMany   // more samples (a zone: grid nodes) than the value buffer holds
};

// Whether an element of that kind made of these n points samples them at
// this step, without making it. In `samples`, when given, the samples (a
// zone: its grid nodes) the step gives, a real past what an int holds. A
// points element's points are its samples: only its step is tested.
ElementSampling elementSamplingCheck(int type, int n, const float* points, float step,
                                     double* samples = nullptr);

// elementSamplingCheck, and when the sampling is refused the user is told
// why in one error naming the step as the element editor labels it. Whether
// it is usable.
bool elementSamplingAccepted(int type, int n, const float* points, float step);

// Creates an element of type 130, 131 or 132 from n points, or updates the
// given one. The orientation is normalised. Without an element and with
// reuse, a registered element of the same type whose count, step, points and
// orientation all lie within 0.005 is returned as it is. With an element
// whose parameters all lie within 0.005 of the given ones: null (nothing to
// change). Null too for an unknown type, too few points (1, 2, 3 by type), a
// zone whose points enclose no area, or a sampling elementSamplingCheck
// refuses (a given element then stays as it was); callers that can tell the
// user test elementZoneEnclosesArea and elementSamplingAccepted first.
Element* elementCreate(Element* element, int type, int n, const float* points, float step, float ox,
                       float oy, float oz, bool topz = false, bool reuse = true);

// A new element of that type with its initial fields, or null for a type
// this program cannot make.
Element* elementNew(int type);

// What the values of an element depend on besides its text block: for
// every simple part in the block's order (the element itself, or the parts
// of a group and of its groups), whether its sample points are lifted onto
// the highest face above them (topz) and a points element's own
// orientation vectors. A results header records it just after the element
// block, only when a part has the flag on or vectors:
//   <ElementUse> parts
//   flag vectors            one line a part: 0 or 1, and 0 or its point count
//   x y z                   each vector of that part, one a line
// so that the header of any other element is what it was before the record
// existed, and a header without the record reads as every flag off and no
// vector. Readers that look for their lines or tags pass over it.
void elementWriteUse(Element* element, FILE* file);
// Whether the record (or its absence) describes the element as it is: the
// same parts, each flag exactly, each vector component within
// kElementSameDist. Reads lines from where the file stands (past the header
// texts) up to the "<TheResults>" line; a damaged record matches nothing.
bool elementUseMatches(Element* element, FILE* file);

// Why elementRead made no element, for the reader to say.
struct ElementRefusal {
  bool flatZone = false;  // a zone whose points enclose no area
  bool badStep = false;   // a step the element cannot be sampled at
  float step = 0.0f;      // that step
};

// Reads one element in the text block form, and the record of its use
// (elementWriteUse) when one follows the block; null for a damaged or
// incomplete block or record, an unknown type, too few points, a zone
// enclosing no area or a sampling elementSamplingCheck refuses. An element
// equal to a registered one, its use included, gives that one; the parts
// of a group are always new elements, owned by the group. When given,
// `why` tells whether the block (or a part of it) was refused as a zone
// enclosing no area or for its step.
Element* elementRead(FILE* file, ElementRefusal* why = nullptr);
