// Computing by drawing: for a sample point the scene is drawn in a spherical
// projection around the point into the bottom-left square of the main view's
// back buffer, the pixels are read back as floats into bqfloatZone and counted.
// Here: the GL state for computing, the spherical fill of one face, face
// indices drawn as colours and counted per face (view factors), the readers
// of pixels into bqfloatZone, and the spherical face callbacks of the BSP
// traversal that the interactive view shares.
//
// A computation, per sample point:
//   glInitCalcul(view width, view height) once before the first point;
//   fill a spherical Projection (ray = ComputingRay for the sky views) and
//   make it current with bqInitSpherProjection;
//   n = glBeginComputingSquare(ray, background colour): the square is cleared
//   and the modelview centred on it;
//   draw faces with glComputeFillContour in a flat colour;
//   glReadComputingSquare(n, GL_RGB or GL_RED, offset) and count;
// or glFacesViewFactors for per-face counts.
#pragma once

#include <FL/gl.h>

#include <cstdint>
#include <vector>

#include "model/bsp.h"

class Groupe;
struct Contour;
struct Projection;

// Horizon radius in pixels of the computing projections: the computing
// square is trunc(2 x ComputingRay) = 200 pixels on each side.
extern const float ComputingRay;

// Shared scratch buffer: pixel read-backs and per-element work values.
constexpr int kFloatZoneBytes = 8000000;
constexpr int kFloatZoneFloats = kFloatZoneBytes / 4;
extern float bqfloatZone[kFloatZoneFloats];

// Faces told apart by their index colour: the red byte of a face must stay
// below 255, which marks the background.
constexpr int kMaxIndexedFaces = 255 << 16;

// Prepares the current GL context for computing: viewport over the view,
// pixel-exact orthographic projection, back buffer for drawing and reading,
// plain pixel transfer, and every state off that would change a counted
// colour (texturing, blending, lighting, dithering, fog, stencil, depth,
// multisampling...). Returns 1, or -1 (with an error message) when the view
// is smaller than the computing square of ComputingRay.
int glInitCalcul(int width, int height);

// Computing shares the view's GL context, and glInitCalcul, the squares and
// the analyses' own drawing change its state. A run sets the view's drawing
// state aside before it prepares the context (every attribute GL keeps on
// its stacks, server and client side, and the projection and modelview
// matrices) and gives it back after its last computation, so that the view
// draws afterwards exactly as before. One level at a time, with the same
// context current at both calls.
void glKeepDrawingState();
void glGiveBackDrawingState();

// The view size recorded by glInitCalcul (0 before).
int glCalculViewWidth();
int glCalculViewHeight();

// Starts one computing square of the given ray: n = trunc(2 x ray); the
// computing state is applied again (a view redraw between two points may
// have changed it), the modelview is reset, the n x n square at the bottom
// left is filled with the colour and the modelview translated by (ray, ray)
// so that the view axis falls on the square's centre. Returns n, or -1 with
// an error message when the square does not fit the view of glInitCalcul.
int glBeginComputingSquare(float ray, float red, float green, float blue);
// The same for a square whose bottom left pixel is (x, y), several points'
// squares side by side read back at once. Drawing is kept inside the square
// (a scissor) until glEndComputingSquares.
int glBeginComputingSquareAt(float ray, int x, int y, float red, float green, float blue);
void glEndComputingSquares();

// Reads the w x h pixels at (x, y) of the back buffer as floats (format
// GL_RGB, GL_RGBA, GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA or GL_LUMINANCE) into
// bqfloatZone from float `offset` on: pixel (c, r) at offset + k (r w + c)
// with k channels, row 0 the bottom row. Returns the first float written, or
// null with an error message when the zone leaves the view of glInitCalcul
// or the pixels would not fit in bqfloatZone; nothing is written then. The
// pack row length is left at 0.
float* glReadPixelsToZone(int x, int y, int w, int h, GLenum format, int offset);
// The n x n computing square at (0, 0).
float* glReadComputingSquare(int n, GLenum format, int offset);

// Per row of the computing square of the given ray, the first pixel and one
// past the last whose centres the rim polygon of the current spherical view
// covers (2 n ints, row 0 the bottom row): the pixels to count when faces
// are joined outside the rim (bqJoinHorizonOutside). The rim is drawn and
// read back to find them, once per ray and map, so call it before
// glBeginComputingSquare; null with an error message when it cannot be drawn.
const int* glInsideRimSpans(float ray);
// Reads the red of the w x h pixels at (x, y) of the back buffer as bytes
// (pixel (c, r) at r w + c, row 0 the bottom row) into a buffer of its own,
// kept until the next call: a quarter of a float read of the same pixels.
// Null with an error message when the zone leaves the view of glInitCalcul.
const unsigned char* glReadRedBytes(int x, int y, int w, int h);
// The same for the red, green and blue (3 bytes a pixel), in a buffer of
// its own: a quarter of a float read of several points' index colours.
const unsigned char* glReadRGBBytes(int x, int y, int w, int h);
// The red of an n x n square of those bytes (rows of rowPixels bytes) over
// the pixels of the spans, 1 for full red.
double glSumInsideRim(const unsigned char* red, int rowPixels, int n, const int* spans);

// Whether no pixel centre of the computing square lies in the box
// [x0, x1] x [y0, y1] of projected coordinates, with the margins of
// glComputeFillContour's own test: a face whose projected points all lie in
// such a box fills nothing, and may be left unprojected.
bool glBoxMissesPixelCentres(float x0, float x1, float y0, float y1);

// Projects the face's ring (closed) in the current spherical projection and
// fills it in the current colour; fewer than 3 projected points draw nothing.
void glProjeteFillContour(const bspFace* face);
// The same in the computing square of the last glBeginComputingSquare, with
// its modelview: faces that would fill no pixel are not drawn at all.
// Whether the face was filled.
bool glComputeFillContour(const bspFace* face);
// Whether glComputeFillContour would fill the face; nothing is drawn.
bool glComputeFaceFills(const bspFace* face);

// ---- Fills made off the GL thread ----
//
// The CPU half of a point's fills (projection, culling, triangles) may run
// on any thread, several points at once, and the GL thread draw the
// triangles after; or the thread that made them finds the pixels they
// cover itself, as GL fills them (model/fill_coverage.h). A thread other than the first calls glOwnComputingBuffers
// and bqOwnProjectionBuffers once before it projects anything.

// A point's fills as triangles over points (x, y pairs) of the computing
// square: the rings' own triangles and the tessellator's, made on the
// recording thread (with a tessellator of its own).
struct ComputedFills {
  std::vector<float> xy;
  std::vector<unsigned int> triangles;  // index triples into xy's points
  std::vector<unsigned char> rgb;       // fills in index colours: each point's
  int tessellated = 0;                  // rings the tessellator cut
  void clear();
};
// From now on, on the calling thread, glComputeFillContour keeps what it
// would fill in `into` (for a computing square of the given ray) and draws
// nothing; null draws again.
void glRecordFills(ComputedFills* into, float ray);
// Draws recorded fills in the current colour (or their own index colours,
// in the order recorded) in the computing square begun last: the pixels
// that drawing them at once would have filled.
void glDrawComputedFills(const ComputedFills& fills);
void glOwnComputingBuffers();

// The triangles that fill a ring of n projected points (x, y pairs) without
// the tessellator: index triples into the points, in *triangles (an array
// of the thread's that the next call overwrites). Returns their number, or -1 when the
// ring must go to the tessellator (it may cross itself, or is very long).
int glTriangulateProjected(const float* pts, int n, const unsigned int** triangles);
// The face (for a BSP piece, its scene face) lies wholly below the horizon of
// the current spherical view: nothing of it would be drawn.
bool glFaceBelowHorizon(const bspFace* face);
// The box (six floats as Contour::box) lies wholly behind the plane of the
// current view through the eye, by more than the rounding of a projected
// depth: nothing within it is drawn.
bool glBoxBehindView(const float* box);

// The colour that encodes a face index, as bytes; the index it decodes to.
void glFaceIndexColor(int index, unsigned char* rgb);
int glFaceIndexFromColor(float red, float green, float blue);

// BSP traversal callback: fills the projected face in the index colour of its
// scene face (the source face of a piece).
void gl_vc_contour_ind(bspFace* face);

// Per-face pixel counts in a spherical view: the scene's faces drawn from
// back to front in their index colours over white in the computing square of
// the projection's ray; each face's counter (reset to 0 first when `reset`)
// receives the pixels it covers. Returns the share of the disc that no face
// covers: (white pixels - (n^2 - S)) / S, S = pi ComputingRay^2 - 5.9, at
// least 0; or kViewFactorsFailed (-1) when the square cannot be drawn (see
// glBeginComputingSquare). The
// projection must be current (bqInitSpherProjection). A scene with faces and
// no BSP tree gets its tree first.
// With `cullHidden`, in a view that looks straight up or down, faces that
// nearer faces wholly hide are left out (glCoverUnhiddenFaces) and every
// face is drawn with its horizon arcs through the shared rim points
// (bqShareHorizonRim): the counts are those of drawing every face so.
// With it in a view that looks horizontally in the orthogonal map, faces
// that one nearer wall wholly hides are left out and every other face is
// drawn with its arcs cut where their ends fall: the counts are those of
// drawing every face. With it in any other view, every face is drawn, arcs
// cut where their ends fall. Without it, every face is drawn with the horizon as the caller set
// it (by default, arcs cut where their ends fall).
constexpr float kViewFactorsFailed = -1.0f;
float glFacesViewFactors(Groupe* scene, const Projection* projection, bool reset, bool cullHidden = false);
// Its two halves. The drawing: the faces from back to front in their index
// colours, as glFacesViewFactors draws them (the tree must exist), into
// the computing square, or kept by glRecordFills on a computing thread.
void glDrawFacesIndexed(Groupe* scene, const Projection* projection, bool cullHidden);
// The pieces that drawing would fill, in its order (back to front), found
// without filling them, in an array of the thread's that the next call
// overwrites. The horizon is left as the drawing sets it: fill them with
// glFillFaceIndexed, then set bqShareHorizonRim(false) when `culled` says
// hidden faces were left out (as the drawing does after).
const std::vector<bspFace*>& glFacesIndexedOrder(Groupe* scene, const Projection* projection, bool cullHidden,
                                                bool* culled);
// Fills one piece in its scene face's index colour, as that drawing does.
void glFillFaceIndexed(bspFace* face);
// Whether that drawing keeps the pieces of the scene face in the current
// view: not when the face lies wholly behind the view's plane (its pieces
// would fill nothing).
bool glIndexedFaceReachesView(const Contour* face);
// The count, from the square's pixels read back as RGB floats (rows of
// rowPixels pixels): each face's counter (reset first when asked) and the
// share of the disc that no face covers, at least 0.
float glCountFacesViewFactors(Groupe* scene, const float* rgb, int rowPixels, int n, bool reset);
// The same from the pixels read back as RGB bytes (glReadRGBBytes).
float glCountFacesViewFactors(Groupe* scene, const unsigned char* rgb, int rowPixels, int n, bool reset);
// The share of the disc that no face covers, from the white pixels of an
// n x n square of per-face counts: (white - (n^2 - S)) / S, at least 0.
float glViewFactorsSkyShare(int white, int n);

// BSP traversal callbacks of the interactive spherical view: the face filled
// in its colour with its opacity (x-ray: the alpha already in a_color), then
// its outline when borders are on, leaving out the cut lines of BSP pieces.
void gl_vc_projete_contour(bspFace* face);
void gl_vc_projete_contour_xray(bspFace* face);

// Reads the w x h pixels at (x, y) as bytes, 3 a pixel (RGB, or BGR with the
// flag), the first row of `out` being the top row.
void glViewBytesArray(int x, int y, int w, int h, unsigned char* out, bool bgr);
