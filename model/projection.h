// Views of a scene: the Projection record with its seven codes, the
// operations that zoom, pan, rotate and reset a view, the parallel view's
// axes and screen/world conversions, and the spherical views that map the
// directions around an observer into a disc (also used to compute by
// drawing). One projection is current at a time on each thread; its state
// lives in module globals of the thread, and its 2D output goes to the
// thread's buffer bqPROJSTACK.
#pragma once

#include <cstdint>

#include "core/thread_state.h"

// Projection codes.
enum bqProjectionCode : int16_t {
  kProjParallel = 100,
  kProjPerspective = 101,
  kProjIsoaire = 102,
  kProjStereographic = 103,
  kProjEquidistant = 104,
  kProjOrthogonal = 105,
  kProjSolarPaths = 106,
};

// One view, copied by value.
struct Projection {
  int16_t code;     // 100 to 106
  float pv[3];      // observer; parallel and perspective: pv[0] is the Z rotation in degrees [0, 360)
  float target[3];  // point looked at; parallel and perspective: target[0] is the X rotation in degrees [0, 90]
  uint8_t hidden;   // faces filled with hidden parts removed
  uint8_t shading;  // lit by the sun with cast shadows
  uint8_t xray;     // faces drawn translucent
  float scale;      // parallel: scale factor; spherical: ray, the horizon circle's radius in pixels
  float panX, panY; // offset of the drawing from the viewport centre, in pixels
  float distance;   // perspective only: translation along the viewing axis
};

// Largest scale zooming reaches.
constexpr float kProjMaxScale = 65536.0f;

// One default record per code 100 to 106, closed by a record of code 0.
extern const Projection default_projections[8];
// The default record of a code; an unknown code gives the perspective one.
const Projection* bqGetDefaultProjection(int code);

// ---- View changes ----

// Pan and distance to 0; parallel and perspective also lose their rotations
// and get scale 1.
void bqResetProjection(Projection* p);
void bqTranslateProjection(Projection* p, float dx, float dy);
// Perspective: steps the distance; others: multiplies the scale (capped),
// and a zoom out also shrinks the pan.
void bqZoomProjection(Projection* p, float factor);
// Horizontal, vertical and depth steps of the keyboard or the mouse.
void bqRotateProjection(Projection* p, float h, float v, float d);

// ---- Current projection ----

// Current observer; the up vector and the origin.
// (Defined here, with their constant initial values, so that no file needs
// to ask whether a thread's copy is initialised before using it.)
inline BQ_THREAD_LOCAL float Observateur[3] = {0, 0, 0};
extern float Zenith[3];
extern float Origine[3];
// Current scale (parallel) or ray (spherical).
inline BQ_THREAD_LOCAL float _echelle = 1.0f;

// Parallel views.
void bqInitParaProjection(const Projection* p);
void bqSetOrthoParameters(float cx, float cy, float xrot, float zrot, float scale);
// The world point under a screen point, moved far back along the view axis.
void bqSetParaObservateur(float sx, float sy, float* out);
// World point to view coordinates (X, Y along the screen, Z along the view).
void TransformePoint3D(const float* p, float* X, float* Y, float* Z);
void bqPointMondeToEcran(const float* p, float* sx, float* sy);
// The world point under a screen point whose dominant coordinate along the
// view axis equals `value`.
void bqPointEcranToMonde(float sx, float sy, float* out, float value);
// The current axes: x axis, y axis, z axis (viewing direction), 9 floats.
const float* bqGetProjectionAxes();

// Spherical views.
void bqInitSpherProjection(const Projection* p);

// Sphere-to-plane maps: unit direction in view coordinates (z along the
// view) to (u, v) in units of the ray; the horizon maps to the unit circle.
typedef void (*bqSphereMap)(const float* dir, float* uv);
void STEsphere2plan(const float* dir, float* uv);
void ORTsphere2plan(const float* dir, float* uv);
void EQUsphere2plan(const float* dir, float* uv);
void ISOsphere2plan(const float* dir, float* uv);
// The map of the current spherical view.
bqSphereMap bqGetSphereMap();
// With `shared` on, bqProjetePoints draws every arc of the horizon through
// the same fixed points (one a degree of azimuth) and puts the points where
// edges cross the horizon on that polygon, in every map but the orthogonal
// one: faces that divide a stretch of the rim differently cover the same
// pixels of it. Off (the default), each arc is cut where its own ends fall.
void bqShareHorizonRim(bool shared);
// With the rim shared and `outside` on, a face that crosses the horizon is
// joined between its crossings outside the rim polygon (out along the
// crossing's azimuth, round at kHorizonJoinRadius times the rim's radius,
// and back in)
// rather than along it: inside the polygon it covers the same pixels with
// far fewer points, and what it covers outside must not be counted (see
// bqHorizonRim). Off by default.
void bqJoinHorizonOutside(bool outside);
// How far out the outside joins go: this many times the rim's radius.
constexpr float kHorizonJoinRadius = 1.08f;
bool bqHorizonJoinedOutside();
// Arcs of the horizon that bqProjetePoints cuts where their ends fall end
// when their chords keep within `pixels` of the arc (1 by default): a
// horizon line drawn one pixel wide then covers what they leave of the rim.
void bqHorizonArcTolerance(float pixels);
// The rim polygon of the current spherical view, scaled to pixels: `count`
// points, the last one repeating the first.
const float* bqHorizonRim(int* count);
// The box (x0, x1, y0, y1) of the rim points that the outside joins of the
// last bqProjetePoints passed by; x0 > x1 when it made none.
const float* bqHorizonJoinBox();

// View coordinates to the disc, in pixels; false (and (0, 0)) at the observer.
bool Point3D2Plan(float X, float Y, float Z, float* x, float* y);

// Buffers of projected points, one pair a thread. bqPROJSTACK holds (x, y) pairs;
// after bqProjetePoints, bqPolyAux2D[i] is the fill count (in floats) of
// bqPROJSTACK after the input segment that ends at point i.
constexpr int kProjStackFloats = 60000;
constexpr int kProjStackPoints = kProjStackFloats / 2;
// Input polylines hold at most this many points: a face of 4,000 points with
// its closing repeat.
constexpr int kProjMaxInput = 4001;
extern float bqFirstProjStack[kProjStackFloats];
extern uint16_t bqFirstPolyAux2D[kProjMaxInput];
inline BQ_THREAD_LOCAL float* bqPROJSTACK = bqFirstProjStack;
inline BQ_THREAD_LOCAL uint16_t* bqPolyAux2D = bqFirstPolyAux2D;
// Threads other than the first share the first one's buffers until they
// call this, once, to take their own: each thread that projects must.
void bqOwnProjectionBuffers();

// Projects separate points; those behind the observer are dropped. Returns
// the number of 2D points.
int bqProjetePoints_d(const float* points, int count);
// Projects a polyline or ring, cut at the horizon and bent along the sphere.
// Returns the number of 2D points. A polyline longer than kProjMaxInput is
// refused (0 points) and output beyond bqPROJSTACK's end is dropped, each
// with a diagnostic.
int bqProjetePoints(const float* points, int count, bool closed);
// Appends a's image, the arc from a to b, and b's image (view coordinates).
void SphereArcSegment(const float* a, const float* b);

// 2D points of an elliptic arc from a0 to a1 degrees (at most one turn, so
// at most 362 points): exact ends, whole degrees between. Returns the count.
int bqEllipsePoints(float* out, float rx, float ry, float cx, float cy, float a0, float a1);

// Box of the current view coordinates of a world box (6 floats, static).
const float* bqProjeteBoite(const float* box);
