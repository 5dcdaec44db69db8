// The volume modeler: turns points picked or typed by the user into scene
// faces. One parameter record carries the kind, the points and a few values;
// from it outlines are extruded into volumes and trees are built of simple
// faces. With a scene the faces are added to it (and to its BSP tree);
// without one the same faces are only outlined in the current GL view, which
// is how the projection view previews what is being modelled. The analysis
// elements made from the same record live with the analyses.
#pragma once

#include <cstdint>

class Groupe;

// Record kinds.
enum {
  kModelerPoints = 130,    // analysis elements
  kModelerPolyline = 131,
  kModelerZone = 132,
  kModelerGabarit = 160,   // volumes
  kModelerTrees = 161,     // the menu entry offering the three tree shapes
  kModelerExtruded = 162,
  kModelerTreeCone = 163,  // tree shapes
  kModelerTreeDouble = 164,
  kModelerTreeBox = 165
};

// Heights and scales at or below this count as zero.
constexpr float kModelerFlat = 0.001f;

// Points the program's own record can hold.
constexpr int kModelerMaxPoints = 65536;

// What the GUI's dialogs fill. The arrays belong to the caller.
struct _modeler_data {
  int32_t kind;
  float* points;        // count x, y, z triples
  int32_t count;
  float* orientations;  // one vector per point (point elements), or null
  float value;          // element: sampling step; volume: extrusion length; tree: trunk height
  // Element: orientation; volume: extrusion direction; tree: trunk width,
  // crown height, crown diameter.
  float q1, q2, q3;
  float opacity;        // of the new faces
  float color[4];       // red, green, blue of the new faces or of the element
  int32_t topz;         // element: sample points lifted onto the faces above them
  // How many points the arrays can hold: a count above it is refused rather
  // than read past the end of the caller's arrays.
  int32_t capacity;
};

// The record the GUI fills; its arrays hold kModelerMaxPoints points.
extern _modeler_data bq_modeler_data;

// The sizes a tree or an extruded volume may take. The largest are in metres
// (times the scene's units per metre): no tree grows higher or wider than
// kModelerTreeMaxMetres, no building rises above kModelerVolumeMaxMetres.
// The smallest is in the scene's units: a shorter side would collapse, its
// ends taken for one point, and the face with it.
constexpr float kModelerTreeMaxMetres = 150.0f;
constexpr float kModelerVolumeMaxMetres = 1000.0f;
constexpr float kModelerMinSize = 0.05f;

// One size of a shape as the user gives it: a number from `minimum` to
// `maximum`, or 0 too when `none` (a tree without trunk or crown, a flat
// surface).
struct bqModelerSize {
  float minimum, maximum;
  bool none;
};
// The sizes of a tree shape (163-165) in a scene of that many units per
// metre, in the record's order: trunk height (value), trunk width (q1),
// crown height (q2), crown diameter (q3).
void bqModelerTreeSizes(float unitsPerMeter, bqModelerSize sizes[4]);
// The height (value) of an extruded surface (162) along a direction of that
// length.
bqModelerSize bqModelerVolumeHeight(float unitsPerMeter, float directionLength);
bool bqModelerSizeFits(const bqModelerSize& size, float value);
// Whether a tree or extruded record can be made into faces at all: its
// opacity from 0 to 1, no size below 0 or above the largest, a tree with a
// trunk or a crown (above kModelerFlat), an extrusion with a direction.
// Records of other kinds always can.
bool bqModelerShapeFits(const _modeler_data* record, float unitsPerMeter);

// Faces a record can add (to grow the scene before adding): 160: 4n - 1;
// 162: 1 for a flat surface, else 2(n + 1); trees 163, 164, 165: 13n, 22n,
// 14n with trunks, 9n, 18n, 10n without; other kinds 0.
int bqModelerCountFaces(const _modeler_data* record);

// Whether the record can be modelled: at least `minimum` points (and 1),
// no more than its arrays hold, every coordinate and value finite. With
// `report` a refusal is told to the user through the application object.
bool bqModelerCheckRecord(const _modeler_data* record, int minimum, bool report);

// What a run on a scene gives back besides a face index: refused (and told
// why), or stopped by the stop test. Either way the scene is as it was.
constexpr int kModelerRefused = -1;
constexpr int kModelerStopped = -2;

// The memory one run may take in a scene: its faces, and the pieces the
// scene's BSP tree cuts them into; 1 GB.
extern double bq_modeler_max_bytes;

// The test a run on a scene calls at every step of its work (every face
// made, then every node of the scene's tree made or passed) with the work
// done and the whole of it. True stops the run, which then takes back all
// it made. Null (the default) never stops.
using bqModelerStopFn = bool (*)(int done, int total);
void bqModelerStopTest(bqModelerStopFn test);

// What a run on a scene would take, known before any face is made: its
// faces, an estimate of the pieces the scene's tree would cut them into
// (the faces themselves included) and of the memory of both.
struct bqModelerCost {
  int faces;
  double pieces;
  double bytes;
};

// The face-making operations: add a face to the scene (building or growing
// its BSP tree) and return its index, -1 when refused; or outline it in the
// current GL view in the highlight colour and return 0.
int ct_create_fn(Groupe* scene, const float* points, int n, bool closed);
int ct_preview_fn(Groupe* scene, const float* points, int n, bool closed);

// Extrudes n points by length h along (dx, dy, dz), the top ring scaled by s
// about the points' mean (s above 0.99: not scaled; s of 0: every side meets
// at the first top point). A closed outline gets the bottom face first when
// `bottom` is set and the top face last when `top` is set and s is at least
// 0.01; an open one only its n - 1 sides. Every face faces out of the
// volume, whichever way the outline turns about the extrusion; a flat
// outline (h of no length) faces along the extrusion. Faces go to the scene
// as one run (see bqModelerVolume), or are previewed without one. The last
// face-making result; -1 when nothing could be made (too few points, an
// outline too long for the scratch ring, or a run refused), or
// kModelerStopped.
int bqExtrudePoints(Groupe* scene, const float* points, int n, float h, float dx, float dy, float dz,
                    float s, bool closed, bool bottom, bool top);

// Extrudes the record's points by its value along (q1, q2, q3); the top cap
// only when the value exceeds kModelerFlat. New faces take the record's
// opacity and colour. In a scene the run is weighed first: one that would
// take more than bq_modeler_max_bytes is refused, with its count of faces, before
// any face is made. Its faces are then made and put into the scene's tree,
// with the stop test called along the way; a tree that cuts them into more
// pieces than foreseen, past the same limit, stops the run and is told. -1
// when the record is refused (its sizes too, with a scene), the scene cannot
// grow, or the run is refused; kModelerStopped when stopped.
int bqModelerVolume(Groupe* scene, const _modeler_data* record, float scale, bool closed, bool bottom,
                    bool top);

// Builds a tree of the record's shape at each of its points: a square trunk
// of width q1 and height value (when above kModelerFlat), then the crown of
// height q2 and diameter q3 (when q2 is above kModelerFlat), marked vegetal;
// every face facing out. -1 when the record is refused (its sizes too, with
// a scene), its shape is not a tree, the scene cannot grow or the run is
// refused (as for bqModelerVolume); kModelerStopped when stopped.
int bqModelerArbre(Groupe* scene, const _modeler_data* record);

// The cost of bqModelerVolume (with those flags) or bqModelerArbre of the
// record in the scene: nothing is made. Zero faces for a record that makes
// none.
bqModelerCost bqModelerVolumeCost(const Groupe* scene, const _modeler_data* record, float scale, bool closed,
                                  bool bottom, bool top);
bqModelerCost bqModelerArbreCost(const Groupe* scene, const _modeler_data* record);

// n points on the horizontal circle of centre (cx, cy, z) and that radius,
// from angle 0 counter-clockwise.
void creer_sym_horiz_face(float* points, int n, float cx, float cy, float z, float radius);
