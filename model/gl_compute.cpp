#include "core/thread_state.h"
#include "model/gl_compute.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <malloc.h>

#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/bsp_subset.h"
#include "model/cover_culling.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "toolkit/daz_draw.h"
#include "model/scene.h"

const float ComputingRay = 100.0f;
float bqfloatZone[kFloatZoneFloats];

namespace {

// The view prepared by glInitCalcul.
int calcWidth = 0;
int calcHeight = 0;
// One message per preparation: a computation that keeps trying to draw in a
// view too small is told once, and refused every time.
bool refusalShown = false;

bool mayReport() {
  if (refusalShown || !Bq) return false;
  refusalShown = true;
  return true;
}

// Everything that would change a counted colour is turned off, and the
// viewport and projection cover the view pixel for pixel.
void computingState() {
  glViewport(0, 0, calcWidth, calcHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, calcWidth, 0, calcHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);

  glDisable(GL_DEPTH_TEST);
  glDrawBuffer(GL_BACK_LEFT);
  glReadBuffer(GL_BACK_LEFT);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_SCALE, 1.0f);
  glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
  glPixelTransferf(GL_RED_BIAS, 0.0f);
  glPixelTransferf(GL_GREEN_BIAS, 0.0f);
  glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  glPixelTransferf(GL_ALPHA_BIAS, 0.0f);
  glPixelTransferi(GL_MAP_COLOR, GL_FALSE);

  // Text, textures, translucent and lit drawing leave these on; any of them
  // would blend, modulate or dither the flat colours that are counted.
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_DITHER);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_STIPPLE);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_COLOR_LOGIC_OP);
  glDisable(GL_MULTISAMPLE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

int channelsOf(GLenum format) {
  switch (format) {
    case GL_RGB: return 3;
    case GL_RGBA: return 4;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    default: return 0;
  }
}

// ---- Filling projected polygons ----
//
// A projected face is a ring of 2D points, often concave (edges become curves
// in the spherical maps). The GLU tessellator fills any ring, but it builds a
// mesh in allocated memory for every polygon, which made it the largest cost
// of a computed point. Simple rings are therefore cut into triangles here, in
// static arrays: a fan when the ring is convex, else by ear clipping. Rings
// that may not be simple (a concave face cut by the horizon more than once is
// joined along the rim by overlapping arcs), very long rings, and rings on
// which ear clipping finds no ear still go to the tessellator. Both fill the
// same pixels: the triangles cover the ring's inside exactly once.

// GL's grid of vertex positions: 1/256 pixel.
constexpr float kSubpixels = 256.0f;

// Hands the ring to the tessellator as one contour; the polygon data is the
// pool that keeps the points made where edges cross.
void tessellateRing(GLUtesselator* tess, DazTessPool* made, const float* pts, int n) {
  GLdouble v[3];
  gluTessBeginPolygon(tess, made);
  gluTessBeginContour(tess);
  for (int i = 0; i < n; ++i) {
    v[0] = pts[2 * i];
    v[1] = pts[2 * i + 1];
    v[2] = 0.0;
    gluTessVertex(tess, v, const_cast<float*>(pts + 2 * i));
  }
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
}

// The tessellator fill, in the current colour. Points it makes where edges
// cross are put on GL's grid, as the computing fills put the ring's own.
void tessFill(const float* pts, int n) {
  if (n < 3 || !gl_Tess_2D) return;
  // Rings joined along the rim cross themselves: the points made there are
  // kept until the ring is filled.
  DazTessPool made;
  made.snap = kSubpixels;
  tessellateRing(gl_Tess_2D, &made, pts, n);
}

// Ear clipping is quadratic: longer rings go to the tessellator.
constexpr int kEarMax = 400;

// Work areas: the ring's distinct points (indices into the caller's points),
// the points left while ears are cut, and the triangles made (index triples).
// One set a thread: the first thread's here, computing threads' their own
// (glOwnComputingBuffers).
struct WorkAreas {
  int ringIdx[kProjStackPoints];
  int ringPos[kProjStackPoints];  // of each point: its place in ringIdx
  GLuint triIdx[3 * kProjStackPoints];
  // The points left while ears are cut, in ring order: coordinates and
  // the index of each into the caller's points.
  double leftX[kEarMax];
  double leftY[kEarMax];
  int leftPos[kEarMax];
};
WorkAreas firstAreas;
BQ_THREAD_LOCAL int* ringIdx = firstAreas.ringIdx;
BQ_THREAD_LOCAL int* ringPos = firstAreas.ringPos;
BQ_THREAD_LOCAL GLuint* triIdx = firstAreas.triIdx;
BQ_THREAD_LOCAL double* leftX = firstAreas.leftX;
BQ_THREAD_LOCAL double* leftY = firstAreas.leftY;
BQ_THREAD_LOCAL int* leftPos = firstAreas.leftPos;
BQ_THREAD_LOCAL int ringCount = 0;
BQ_THREAD_LOCAL bool ringIsFan = false;  // the triangles are the fan of the ring's points

// Where a computing thread keeps the fills it makes, for the GL thread to
// draw; null when fills go to GL at once.
BQ_THREAD_LOCAL ComputedFills* recording = nullptr;

// The tessellator of a recording thread keeps the triangles it makes. An
// edge flag callback makes it give plain triangles (else fans and strips of
// the same triangles), and the points made where edges cross are put on
// GL's grid, as tessFill's.
struct TessRecord : DazTessPool {
  ComputedFills* into = nullptr;
  const unsigned char* rgb = nullptr;  // the points' colour, if any
};

void GLAPIENTRY recordTessBegin(GLenum, void*) {}
void GLAPIENTRY recordTessEnd(void*) {}
void GLAPIENTRY recordTessEdge(GLboolean, void*) {}
void GLAPIENTRY recordTessVertex(void* vertex, void* polygon) {
  const TessRecord& made = *static_cast<TessRecord*>(static_cast<DazTessPool*>(polygon));
  ComputedFills& r = *made.into;
  const float* p = static_cast<const float*>(vertex);
  r.triangles.push_back(GLuint(r.xy.size() / 2));
  r.xy.push_back(p[0]);
  r.xy.push_back(p[1]);
  if (made.rgb) r.rgb.insert(r.rgb.end(), made.rgb, made.rgb + 3);
}

struct TessDeleter {
  void operator()(GLUtesselator* t) const { gluDeleteTess(t); }
};

GLUtesselator* recordingTess() {
  static BQ_THREAD_LOCAL std::unique_ptr<GLUtesselator, TessDeleter> tess;
  if (tess) return tess.get();
  tess.reset(gluNewTess());
  GLUtesselator* t = tess.get();
  if (!t) return nullptr;
  // GLU takes every callback through one untyped function pointer type.
  using Callback = void(GLAPIENTRY*)();
  gluTessCallback(t, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(recordTessBegin));
  gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(recordTessVertex));
  gluTessCallback(t, GLU_TESS_END_DATA, reinterpret_cast<Callback>(recordTessEnd));
  gluTessCallback(t, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(recordTessEdge));
  daz_tess_use_pool(t);
  return t;
}

// The tessellator's triangles for a ring, as tessFill would draw them.
void recordTessellated(const float* pts, int n, const unsigned char* rgb) {
  GLUtesselator* tess = recordingTess();
  if (!tess) return;
  TessRecord made;
  made.snap = kSubpixels;
  made.into = recording;
  made.rgb = rgb;
  // The triangles are recorded as the polygon ends, while the points made
  // are still alive.
  tessellateRing(tess, &made, pts, n);
  ++recording->tessellated;
}

// Keeps the ring's triangles, with the points' colour when one is given
// (fills of several colours, drawn in the order recorded).
void record(const float* pts, int n, int t, const unsigned char* rgb = nullptr) {
  ComputedFills& r = *recording;
  if (t < 0) {
    recordTessellated(pts, n, rgb);
    return;
  }
  // Each array grows once a ring, not once a value.
  const size_t points = r.xy.size() / 2, indices = r.triangles.size();
  const GLuint base = GLuint(points);
  r.xy.resize(2 * (points + ringCount));
  float* xy = r.xy.data() + 2 * points;
  for (int k = 0; k < ringCount; ++k) {
    const float* p = pts + 2 * ringIdx[k];
    xy[2 * k] = p[0];
    xy[2 * k + 1] = p[1];
  }
  if (rgb) {
    const size_t colours = r.rgb.size();
    r.rgb.resize(colours + 3 * size_t(ringCount));
    unsigned char* c = r.rgb.data() + colours;
    for (int k = 0; k < ringCount; ++k) std::memcpy(c + 3 * k, rgb, 3);
  }
  r.triangles.resize(indices + 3 * size_t(t));
  GLuint* tri = r.triangles.data() + indices;
  for (int i = 0; i < 3 * t; ++i) tri[i] = base + GLuint(ringPos[triIdx[i]]);
}

inline double cross(const float* a, const float* b, const float* c) {
  return (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]);
}

inline bool samePoint(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1]; }

// Changes of sign of a coordinate's step along the ring: 2 for a convex ring,
// more for a ring that winds several times. Fed one step at a time.
struct DirectionChanges {
  int changes = 0, first = 0, last = 0;
  void step(float d) {
    const int sign = d > 0 ? 1 : d < 0 ? -1 : 0;
    if (sign == 0) return;
    if (first == 0) first = sign;
    if (last != 0 && sign != last) ++changes;
    last = sign;
  }
  int total() const { return last != 0 && last != first ? changes + 1 : changes; }
};

// What the fan and the ear clipping ask of a ring, in one pass over its
// points: twice its signed area, whether it turns only one way (each way
// tried, the area's sign choosing after), and in how many runs its points
// lie on the horizon circle (or outside it, for joins made outside; rim is
// the circle's squared radius). The pass also packs the points for the
// ear clipping (leftX, leftY, leftPos).
struct RingShape {
  double area = 0;
  bool turnsLeft = true, turnsRight = true;  // every turn >= 0, <= 0
  int rimRuns = 0;
};

RingShape ringShape(const float* pts, int m, double rim, bool outside) {
  RingShape r;
  bool onRim = false, firstOnRim = false;
  const float* a = pts + 2 * ringIdx[m - 1];
  const float* b = pts + 2 * ringIdx[0];
  for (int k = 0; k < m; ++k) {
    const float* c = pts + 2 * ringIdx[k + 1 < m ? k + 1 : 0];
    r.area += double(b[0]) * c[1] - double(c[0]) * b[1];
    const double turn = cross(a, b, c);
    r.turnsLeft = r.turnsLeft && turn >= 0;
    r.turnsRight = r.turnsRight && turn <= 0;
    const double d = double(b[0]) * b[0] + double(b[1]) * b[1] - rim;
    const bool there = outside ? d > -1e-3 * rim : std::fabs(d) < 1e-3 * rim;
    if (k == 0) firstOnRim = there;
    if (there && !onRim) ++r.rimRuns;
    onRim = there;
    leftX[k] = b[0];
    leftY[k] = b[1];
    leftPos[k] = ringIdx[k];
    a = b;
    b = c;
  }
  if (r.rimRuns > 1 && onRim && firstOnRim) --r.rimRuns;  // one run across the ring's start
  return r;
}

// Whether each coordinate's step along the ring changes sign at most
// twice: asked of a ring that turns one way only, which then winds once.
bool windsOnce(const float* pts, int m) {
  DirectionChanges xSteps, ySteps;
  const float* b = pts + 2 * ringIdx[0];
  for (int k = 0; k < m; ++k) {
    const float* c = pts + 2 * ringIdx[k + 1 < m ? k + 1 : 0];
    xSteps.step(c[0] - b[0]);
    ySteps.step(c[1] - b[1]);
    b = c;
  }
  return xSteps.total() <= 2 && ySteps.total() <= 2;
}

// Whether one of the points [from, to) of the ring left lies inside the
// ear a b c (s its turn) or on its edges, points equal to a corner aside:
// the same products as cross(). The side of the edge c a is asked first,
// as most points lie beyond it, two points at a time.
bool pointInside(const double* a, const double* b, const double* c, double s, int from, int to) {
  const double ax = a[0], ay = a[1], bx = b[0], by = b[1], cx = c[0], cy = c[1];
  // Each product's sign flipped by s beforehand: negation is exact, so the
  // signs compared are those of cross() * s.
  const double abx = (bx - ax) * s, aby = (by - ay) * s, bcx = (cx - bx) * s, bcy = (cy - by) * s;
  const double cax = (ax - cx) * s, cay = (ay - cy) * s;
  const auto inside = [&](double x, double y) {
    return abx * (y - ay) - aby * (x - ax) >= 0 && bcx * (y - by) - bcy * (x - bx) >= 0 &&
           !((x == ax && y == ay) || (x == bx && y == by) || (x == cx && y == cy));
  };
  int i = from;
  for (; i + 1 < to; i += 2) {
    const double x0 = leftX[i], y0 = leftY[i], x1 = leftX[i + 1], y1 = leftY[i + 1];
    const bool in0 = cax * (y0 - cy) - cay * (x0 - cx) >= 0;
    const bool in1 = cax * (y1 - cy) - cay * (x1 - cx) >= 0;
    if (!(in0 | in1)) continue;
    if ((in0 && inside(x0, y0)) || (in1 && inside(x1, y1))) return true;
  }
  return i < to && cax * (leftY[i] - cy) - cay * (leftX[i] - cx) >= 0 && inside(leftX[i], leftY[i]);
}

// cross() on points held as doubles.
inline double crossD(double ax, double ay, double bx, double by, double cx, double cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Cuts the ring of n points into triangles (triIdx). Returns the number of
// triangles, or -1 when the tessellator must fill it.
int triangulate(const float* pts, int n) {
  // Distinct points: the projection repeats the vertex shared by two arcs
  // and closes the ring on its first point.
  int m = 0;
  float lastX = 0, lastY = 0;
  for (int i = 0; i < n; ++i) {
    const float x = pts[2 * i], y = pts[2 * i + 1];
    if (m == 0 || x != lastX || y != lastY) {
      ringIdx[m++] = i;
      lastX = x;
      lastY = y;
    }
    ringPos[i] = m - 1;
  }
  while (m > 1 && samePoint(pts + 2 * ringIdx[m - 1], pts + 2 * ringIdx[0])) --m;
  ringCount = m;
  ringIsFan = false;
  if (m < 3) return 0;
  if (m > kEarMax) return -1;

  const RingShape shape = ringShape(pts, m, double(_echelle) * _echelle, bqHorizonJoinedOutside());
  // Points on the rim in more than one run: the ring was joined along the
  // rim and may overlap itself.
  if (shape.rimRuns > 1) return -1;
  const double area = shape.area;
  if (std::fabs(area) < 1e-6) return -1;
  const double s = area > 0 ? 1.0 : -1.0;

  const bool convex = s > 0 ? shape.turnsLeft : shape.turnsRight;
  if (convex && windsOnce(pts, m)) {
    ringIsFan = true;
    int t = 0;
    for (int k = 1; k + 1 < m; ++k) {
      triIdx[3 * t] = ringIdx[0];
      triIdx[3 * t + 1] = ringIdx[k];
      triIdx[3 * t + 2] = ringIdx[k + 1];
      ++t;
    }
    return t;
  }

  // The points left (packed by ringShape), in ring order, as doubles with
  // their indices: an ear's corners are neighbours, and the test for a
  // point inside it reads the others in two straight runs. A dropped
  // point's followers move down one place (a few dozen bytes).
  int t = 0, left = m, k = 0, tries = 0;
  while (left > 3) {
    if (tries > left) return -1;  // no ear: not a simple ring
    const int ka = k > 0 ? k - 1 : left - 1, kc = k + 1 < left ? k + 1 : 0;
    const double a[2] = {leftX[ka], leftY[ka]}, b[2] = {leftX[k], leftY[k]}, c[2] = {leftX[kc], leftY[kc]};
    const double turn = crossD(a[0], a[1], b[0], b[1], c[0], c[1]) * s;
    bool ear = turn > 0;
    if (ear) {
      // Every point but the corners: around the ring from after c to before a.
      if (k == 0)
        ear = !pointInside(a, b, c, s, 2, left - 1);
      else if (k == left - 1)
        ear = !pointInside(a, b, c, s, 1, left - 2);
      else
        ear = !pointInside(a, b, c, s, 0, k - 1) && !pointInside(a, b, c, s, k + 2, left);
    }
    if (ear || turn == 0) {
      // A flat vertex is dropped without a triangle.
      if (ear) {
        triIdx[3 * t] = GLuint(leftPos[ka]);
        triIdx[3 * t + 1] = GLuint(leftPos[k]);
        triIdx[3 * t + 2] = GLuint(leftPos[kc]);
        ++t;
      }
      --left;
      for (int i = k; i < left; ++i) {
        leftX[i] = leftX[i + 1];
        leftY[i] = leftY[i + 1];
        leftPos[i] = leftPos[i + 1];
      }
      // On to the point before, which moved down with the others when the
      // dropped one was the first.
      k = k > 0 ? k - 1 : left - 1;
      tries = 0;
      continue;
    }
    k = kc;
    ++tries;
  }
  {
    const int ka = k > 0 ? k - 1 : left - 1, kc = k + 1 < left ? k + 1 : 0;
    if (crossD(leftX[ka], leftY[ka], leftX[k], leftY[k], leftX[kc], leftY[kc]) != 0) {
      triIdx[3 * t] = GLuint(leftPos[ka]);
      triIdx[3 * t + 1] = GLuint(leftPos[k]);
      triIdx[3 * t + 2] = GLuint(leftPos[kc]);
      ++t;
    }
  }
  // The triangles of a simple ring add up to its area. A ring that crosses
  // itself (a sliver folded by rounding) covers parts of it twice or with
  // opposite turns: the tessellator's odd rule decides those.
  double sum = 0;
  for (int i = 0; i < t; ++i)
    sum += std::fabs(cross(pts + 2 * triIdx[3 * i], pts + 2 * triIdx[3 * i + 1], pts + 2 * triIdx[3 * i + 2]));
  if (std::fabs(sum - std::fabs(area)) > 1e-4 * std::fabs(area) + 1e-6) return -1;
  return t;
}

// Fills n projected points (x, y pairs) in the current colour.
void fill2D(const float* pts, int n) {
  if (n < 3) return;
  const int t = triangulate(pts, n);
  if (recording) {
    if (t != 0) record(pts, n, t);
    return;
  }
  if (t < 0) {
    tessFill(pts, n);
    return;
  }
  if (t == 0) return;
  // Immediate mode: GL gathers the primitives of successive faces into few
  // draws (one draw call per face, from client arrays, costs far more). A
  // convex ring goes as one fan of its points.
  if (ringIsFan) {
    glBegin(GL_TRIANGLE_FAN);
    for (int k = 0; k < ringCount; ++k) glVertex2fv(pts + 2 * ringIdx[k]);
    glEnd();
    return;
  }
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3 * t; ++i) glVertex2fv(pts + 2 * triIdx[i]);
  glEnd();
}

// Triangles of many faces drawn in one call, each point with its face's
// colour: one draw per computed point instead of one per face.
constexpr int kBatchPoints = 60000;
constexpr int kBatchIndices = 3 * kBatchPoints;
float batchXY[2 * kBatchPoints];
unsigned char batchRGB[3 * kBatchPoints];
GLuint batchIdx[kBatchIndices];
int batchPoints = 0;
int batchIndices = 0;

void flushBatch() {
  if (batchIndices > 0) {
    // The view draws from the same arrays: given back as they were found.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, batchXY);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, batchRGB);
    glDrawElements(GL_TRIANGLES, batchIndices, GL_UNSIGNED_INT, batchIdx);
    glPopClientAttrib();
  }
  batchPoints = batchIndices = 0;
}

void fillBatched(const float* pts, int n, const unsigned char* rgb) {
  const int t = triangulate(pts, n);
  if (t == 0) return;
  if (recording) {
    record(pts, n, t, rgb);
    return;
  }
  if (t < 0 || ringCount > kBatchPoints || 3 * t > kBatchIndices) {
    // The batch goes first, to keep the back-to-front order.
    flushBatch();
    glColor3ubv(rgb);
    if (t < 0)
      tessFill(pts, n);
    else
      fill2D(pts, n);
    return;
  }
  if (batchPoints + ringCount > kBatchPoints || batchIndices + 3 * t > kBatchIndices) flushBatch();
  const int base = batchPoints;
  for (int k = 0; k < ringCount; ++k) {
    const float* p = pts + 2 * ringIdx[k];
    batchXY[2 * batchPoints] = p[0];
    batchXY[2 * batchPoints + 1] = p[1];
    std::memcpy(batchRGB + 3 * batchPoints, rgb, 3);
    ++batchPoints;
  }
  for (int i = 0; i < 3 * t; ++i) batchIdx[batchIndices++] = GLuint(base + ringPos[triIdx[i]]);
}

// ---- Faces that cover no pixel centre ----
//
// GL fills the pixels whose centres a triangle covers. A projected ring whose
// bounding box spans no pixel centre in x or in y fills nothing, so drawing
// it can be skipped without changing a single pixel; seen from a street
// point, most faces of a large city are such specks. The margin (1/64 pixel)
// keeps rings that GL's snapping of vertices to its sub-pixel grid might
// still bring onto a centre.

// The ray of the last computing square: its centre is at (ray, ray).
BQ_THREAD_LOCAL float squareRay = 0;

bool spansNoCentre(float lo, float hi) {
  const float margin = 1.0f / 64;
  return std::floor(hi + squareRay - 0.5f + margin) < std::ceil(lo + squareRay - 0.5f - margin);
}

// Joined outside the rim, a ring is tested by what it covers of the disc:
// its own points and the rim points its joins pass by.
bool coversNoPixelCentre(const float* pts, int n) {
  const bool outside = bqHorizonJoinedOutside();
  const double beyond = 1.01 * double(_echelle) * _echelle;
  const float* join = bqHorizonJoinBox();
  float x0 = 1, x1 = 0, y0 = 1, y1 = 0;
  if (outside && join[0] <= join[1]) {
    x0 = join[0];
    x1 = join[1];
    y0 = join[2];
    y1 = join[3];
  }
  for (int i = 0; i < n; ++i) {
    const float x = pts[2 * i], y = pts[2 * i + 1];
    if (outside && double(x) * x + double(y) * y > beyond) continue;
    if (x0 > x1) {
      x0 = x1 = x;
      y0 = y1 = y;
      continue;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  return spansNoCentre(x0, x1) || spansNoCentre(y0, y1);
}

// The scene face that a BSP piece was cut from bounds it: when the face's
// bounding sphere lies wholly below the horizon of the current spherical
// view, so does the piece, and projecting its points would give nothing.
bool belowHorizon(const bspFace* face) {
  const Contour* owner = bspFaceOwner(face);
  const float* z = bqGetProjectionAxes() + 6;
  const float* c = owner->centre;
  const float along = (c[0] - Observateur[0]) * z[0] + (c[1] - Observateur[1]) * z[1] +
                      (c[2] - Observateur[2]) * z[2];
  return along + owner->radius < 0;
}

// GL snaps vertices to a grid of 1/256 pixel, from window coordinates that
// it computes in floats: a ring drawn in another square of the view can snap
// a hair apart and fill another pixel. Points put on that grid beforehand
// (squares stand on whole pixels) come out on it exactly wherever the square
// stands, so a point's count never depends on where it was drawn.
void snapToSubpixels(float* pts, int n) {
  for (int i = 0; i < 2 * n; ++i) pts[i] = std::nearbyint(pts[i] * kSubpixels) / kSubpixels;
}

void contourIndBatched(bspFace* face) {
  if (belowHorizon(face)) return;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n < 3) return;
  snapToSubpixels(bqPROJSTACK, n);
  if (coversNoPixelCentre(bqPROJSTACK, n)) return;
  unsigned char rgb[3];
  glFaceIndexColor(bspFaceOwner(face)->index, rgb);
  fillBatched(bqPROJSTACK, n, rgb);
}


void projeteContour(bspFace* face, bool keepAlpha) {
  if (belowHorizon(face)) return;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n < 3) return;
  const Contour* owner = bspFaceOwner(face);
  ctr_color_fn(owner, a_color);
  if (!keepAlpha) a_color[3] = owner->props.opacity;
  glColor4fv(a_color);
  fill2D(bqPROJSTACK, n);
  if (!bqOptionsList[kBordersOn].ivalue) return;
  glColor4fv(bqOptionsList[owner->selected ? kHiliteColor : kBorderColor].farray);
  glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
  if (!face->visibles) {
    glDrawArrays(GL_LINE_STRIP, 0, n);
    return;
  }
  // Only the edges that lie on the source face's outline: the cuts of the
  // BSP tree are not outlined.
  for (int i = 1; i < face->count; ++i) {
    if (!face->visibles[i - 1]) continue;
    const int first = bqPolyAux2D[i - 1] / 2;
    const int count = (bqPolyAux2D[i] - bqPolyAux2D[i - 1]) / 2;
    if (count >= 2) glDrawArrays(GL_LINE_STRIP, first, count);
  }
}

}  // namespace

// ---- Computing state ----

// The GL driver allocates and frees its per-frame memory around every drawn
// point; glibc would hand those pages back to the kernel each time and take
// page faults refilling them on the next point. The heap is kept instead.
static void keepHeap() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

int glInitCalcul(int width, int height) {
  keepHeap();
  calcWidth = width > 0 ? width : 0;
  calcHeight = height > 0 ? height : 0;
  refusalShown = false;
  computingState();
  const int n = (int)(2 * ComputingRay);
  if (calcWidth < n || calcHeight < n) {
    std::fprintf(stderr, "\n glInitCalcul : view %i x %i smaller than the computing square %i x %i",
                 width, height, n, n);
    std::fflush(stderr);
    if (mayReport()) Bq->error(getLS("lsk_draw_1", true), width, height, n, n);
    return -1;
  }
  return 1;
}

void glKeepDrawingState() {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glMatrixMode(static_cast<GLenum>(mode));
}

void glGiveBackDrawingState() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  // The matrix mode comes back with the attributes.
  glPopClientAttrib();
  glPopAttrib();
}

int glCalculViewWidth() { return calcWidth; }
int glCalculViewHeight() { return calcHeight; }

namespace {

int beginSquare(float ray, int x, int y, const float* rgb, bool scissor) {
  const int n = (int)(2 * ray);
  if (n < 1 || x < 0 || y < 0 || x + n > calcWidth || y + n > calcHeight) {
    std::fprintf(stderr, "\n glBeginComputingSquare : square %i x %i at (%i, %i) outside the view %i x %i", n,
                 n, x, y, calcWidth, calcHeight);
    std::fflush(stderr);
    if (mayReport()) Bq->error(getLS("lsk_draw_1", true), calcWidth, calcHeight, n, n);
    return -1;
  }
  computingState();
  if (scissor) {
    glScissor(x, y, n, n);
    glEnable(GL_SCISSOR_TEST);
  }
  glLoadIdentity();
  glColor4f(rgb[0], rgb[1], rgb[2], 1.0f);
  glRectf((float)x, (float)y, (float)(x + n), (float)(y + n));
  glTranslatef(x + ray, y + ray, 0);
  squareRay = ray;
  return n;
}

}  // namespace

int glBeginComputingSquare(float ray, float red, float green, float blue) {
  const float rgb[3] = {red, green, blue};
  return beginSquare(ray, 0, 0, rgb, false);
}

int glBeginComputingSquareAt(float ray, int x, int y, float red, float green, float blue) {
  const float rgb[3] = {red, green, blue};
  return beginSquare(ray, x, y, rgb, true);
}

void glEndComputingSquares() { glDisable(GL_SCISSOR_TEST); }

float* glReadPixelsToZone(int x, int y, int w, int h, GLenum format, int offset) {
  const int k = channelsOf(format);
  const bool inView = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= calcWidth && y + h <= calcHeight;
  const long long floats = (long long)k * w * h;
  if (k == 0 || !inView || offset < 0 || offset + floats > kFloatZoneFloats) {
    std::fprintf(stderr, "\n glReadPixelsToZone : %i x %i pixels at (%i, %i) from float %i refused", w, h,
                 x, y, offset);
    std::fflush(stderr);
    if (mayReport()) Bq->error(getLS("lsk_draw_2", true), w, h, x, y);
    return nullptr;
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, format, GL_FLOAT, bqfloatZone + offset);
  // Back to plain rows for readers that do not set their own.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return bqfloatZone + offset;
}

float* glReadComputingSquare(int n, GLenum format, int offset) {
  return glReadPixelsToZone(0, 0, n, n, format, offset);
}

// ---- The pixels inside the rim ----

namespace {

struct RimSpans {
  float ray = -1;
  bqSphereMap map = nullptr;
  std::vector<int> spans;
};
RimSpans rimSpans;

// Draws the rim polygon in the computing square and keeps, row by row, the
// run of pixels it filled (a convex polygon fills one run a row).
bool findRimSpans(float ray) {
  const int n = glBeginComputingSquare(ray, 0.0f, 0.0f, 0.0f);
  if (n < 0) return false;
  int count = 0;
  const float* rim = bqHorizonRim(&count);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glBegin(GL_TRIANGLE_FAN);
  for (int k = 0; k + 1 < count; ++k) glVertex2fv(rim + 2 * k);
  glEnd();
  const unsigned char* red = glReadRedBytes(0, 0, n, n);
  if (!red) return false;
  rimSpans.spans.assign(2 * n, 0);
  for (int row = 0; row < n; ++row) {
    const unsigned char* line = red + static_cast<long>(row) * n;
    int lo = 0;
    while (lo < n && line[lo] < 128) ++lo;
    int hi = lo;
    while (hi < n && line[hi] >= 128) ++hi;
    rimSpans.spans[2 * row] = lo;
    rimSpans.spans[2 * row + 1] = hi;
  }
  rimSpans.ray = ray;
  rimSpans.map = bqGetSphereMap();
  return true;
}

}  // namespace

const int* glInsideRimSpans(float ray) {
  if (rimSpans.ray != ray || rimSpans.map != bqGetSphereMap()) {
    rimSpans.ray = -1;
    if (!findRimSpans(ray)) return nullptr;
  }
  return rimSpans.spans.data();
}

const unsigned char* glReadRedBytes(int x, int y, int w, int h) {
  const bool inView = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= calcWidth && y + h <= calcHeight;
  if (!inView) {
    std::fprintf(stderr, "\n glReadRedBytes : %i x %i pixels at (%i, %i) refused", w, h, x, y);
    std::fflush(stderr);
    if (mayReport()) Bq->error(getLS("lsk_draw_2", true), w, h, x, y);
    return nullptr;
  }
  static std::vector<unsigned char> bytes;
  bytes.resize(static_cast<size_t>(w) * h);
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return bytes.data();
}

const unsigned char* glReadRGBBytes(int x, int y, int w, int h) {
  const bool inView = x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= calcWidth && y + h <= calcHeight;
  if (!inView) {
    std::fprintf(stderr, "\n glReadRGBBytes : %i x %i pixels at (%i, %i) refused", w, h, x, y);
    std::fflush(stderr);
    if (mayReport()) Bq->error(getLS("lsk_draw_2", true), w, h, x, y);
    return nullptr;
  }
  static std::vector<unsigned char> bytes;
  bytes.resize(static_cast<size_t>(w) * h * 3);
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  return bytes.data();
}

double glSumInsideRim(const unsigned char* red, int rowPixels, int n, const int* spans) {
  long sum = 0;
  for (int row = 0; row < n; ++row) {
    const unsigned char* line = red + static_cast<long>(row) * rowPixels;
    for (int c = spans[2 * row]; c < spans[2 * row + 1]; ++c) sum += line[c];
  }
  return sum / 255.0;
}

// ---- Faces ----

void ComputedFills::clear() {
  xy.clear();
  triangles.clear();
  rgb.clear();
  tessellated = 0;
}

void glRecordFills(ComputedFills* into, float ray) {
  recording = into;
  if (into) squareRay = ray;
}

void glDrawComputedFills(const ComputedFills& fills) {
  if (fills.triangles.empty()) return;
  // The view draws from the same arrays: given back as they were found.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, fills.xy.data());
  const bool coloured = fills.rgb.size() == fills.xy.size() / 2 * 3;
  if (coloured) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, fills.rgb.data());
  }
  glDrawElements(GL_TRIANGLES, GLsizei(fills.triangles.size()), GL_UNSIGNED_INT, fills.triangles.data());
  glPopClientAttrib();
}

void glOwnComputingBuffers() {
  static BQ_THREAD_LOCAL std::unique_ptr<WorkAreas> own;
  if (own) return;
  own = std::make_unique<WorkAreas>();
  ringIdx = own->ringIdx;
  ringPos = own->ringPos;
  triIdx = own->triIdx;
  leftX = own->leftX;
  leftY = own->leftY;
  leftPos = own->leftPos;
}

int glTriangulateProjected(const float* pts, int n, const unsigned int** triangles) {
  if (triangles) *triangles = triIdx;
  return n < 3 ? 0 : triangulate(pts, n);
}

bool glFaceBelowHorizon(const bspFace* face) { return belowHorizon(face); }

bool glBoxMissesPixelCentres(float x0, float x1, float y0, float y1) {
  // Points put on GL's grid move by up to half a step.
  const float snap = 0.5f / kSubpixels;
  return spansNoCentre(x0 - snap, x1 + snap) || spansNoCentre(y0 - snap, y1 + snap);
}

void glProjeteFillContour(const bspFace* face) {
  if (belowHorizon(face)) return;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n >= 3) fill2D(bqPROJSTACK, n);
}

bool glComputeFillContour(const bspFace* face) {
  if (belowHorizon(face)) return false;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n < 3) return false;
  snapToSubpixels(bqPROJSTACK, n);
  if (coversNoPixelCentre(bqPROJSTACK, n)) return false;
  fill2D(bqPROJSTACK, n);
  return true;
}

bool glComputeFaceFills(const bspFace* face) {
  if (belowHorizon(face)) return false;
  const int n = bqProjetePoints(face->points, face->count, true);
  return n >= 3 && !coversNoPixelCentre(bqPROJSTACK, n);
}

void glFaceIndexColor(int index, unsigned char* rgb) {
  rgb[0] = (unsigned char)((index >> 16) & 255);
  rgb[1] = (unsigned char)((index >> 8) & 255);
  rgb[2] = (unsigned char)(index & 255);
}

int glFaceIndexFromColor(float red, float green, float blue) {
  const int r = (int)(red * 255 + 0.5f) & 255;
  const int g = (int)(green * 255 + 0.5f) & 255;
  const int b = (int)(blue * 255 + 0.5f) & 255;
  return r << 16 | g << 8 | b;
}

void gl_vc_contour_ind(bspFace* face) {
  if (belowHorizon(face)) return;
  const int n = bqProjetePoints(face->points, face->count, true);
  if (n < 3) return;
  unsigned char rgb[3];
  glFaceIndexColor(bspFaceOwner(face)->index, rgb);
  glColor3ubv(rgb);
  fill2D(bqPROJSTACK, n);
}

namespace {
// The scene faces a drawing in index colours visits, one flag a face.
BQ_THREAD_LOCAL std::vector<unsigned char> drawnFaces;

}  // namespace

// Whether the box lies wholly behind the plane of the view through the eye,
// by more than the rounding of a projected depth could move it: every point
// of a face within it then projects behind the horizon and nothing of it is
// drawn. Tighter than belowHorizon's sphere for flat faces, and for walls
// whose feet stand level with an eye looking straight down from just under
// them (comfort's view downwards), which the sphere kept and projected,
// every one, to fill nothing.
bool glBoxBehindView(const float* box) {
  const float* z = bqGetProjectionAxes() + 6;
  double farthest = 0, scale = 0;
  for (int i = 0; i < 3; ++i) {
    const double lo = (double(box[i]) - Observateur[i]) * z[i];
    const double hi = (double(box[i + 3]) - Observateur[i]) * z[i];
    farthest += std::max(lo, hi);
    scale += std::fabs(z[i]) * (std::fabs(box[i]) + std::fabs(box[i + 3]) + std::fabs(Observateur[i]));
  }
  return farthest < -(16 * FLT_EPSILON * scale + 1e-6);
}

namespace {

// Sets the flags of the faces a drawing in index colours draws (drawnFaces)
// and the horizon as it draws them. Returns whether hidden faces were left
// out (the horizon to be set back to unshared after).
bool keepIndexedFaces(Groupe* scene, bool cullHidden) {
  // The faces that may show, by scene face, for the culled drawing.
  const unsigned char* unhidden = nullptr;
  if (cullHidden) {
    // Looking aside the faces keep their own arcs, as when none is left out.
    const bool aside = glCoverLooksAside();
    bqShareHorizonRim(!aside);
    unhidden = glCoverUnhiddenFaces(scene);
    // In a view that cannot be culled, every face keeps its own arcs.
    if (!unhidden || aside) bqShareHorizonRim(false);
  }
  // A piece is drawn only when its scene face reaches above the horizon
  // (contourIndBatched asks first, of the scene face): asked here of the
  // faces in their array, it spares the walk the subtrees of faces wholly
  // below it, most of the scene when looking down.
  const int faces = scene->nbContours;
  drawnFaces.resize(size_t(faces));
  unsigned char* drawn = drawnFaces.data();
  int i = 0;
  if (unhidden) {
    // A culled view keeps a few thousand of a city's hundred thousand faces:
    // eight flags none of which is set are passed over at once.
    for (; i + 8 <= faces; i += 8) {
      uint64_t eight;
      std::memcpy(&eight, unhidden + i, sizeof eight);
      if (eight == 0) {
        std::memcpy(drawn + i, &eight, sizeof eight);
        continue;
      }
      for (int k = i; k < i + 8; ++k)
        drawn[k] = unhidden[k] && glIndexedFaceReachesView(&scene->contours[k]);
    }
  }
  for (; i < faces; ++i)
    drawn[i] = (!unhidden || unhidden[i]) && glIndexedFaceReachesView(&scene->contours[i]);
  return unhidden != nullptr;
}

BQ_THREAD_LOCAL std::vector<bspFace*>* indexedOrder = nullptr;
void keepPiece(bspFace* face) { indexedOrder->push_back(face); }

}  // namespace

void glDrawFacesIndexed(Groupe* scene, const Projection* projection, bool cullHidden) {
  if (!scene || !scene->bsp) return;
  const bool culled = keepIndexedFaces(scene, cullHidden);
  bspTraverseKept(scene, projection->pv, drawnFaces.data(), contourIndBatched);
  if (!recording) flushBatch();
  if (culled) bqShareHorizonRim(false);
}

const std::vector<bspFace*>& glFacesIndexedOrder(Groupe* scene, const Projection* projection, bool cullHidden,
                                                bool* culled) {
  static BQ_THREAD_LOCAL std::vector<bspFace*> order;
  order.clear();
  *culled = false;
  if (!scene || !scene->bsp) return order;
  *culled = keepIndexedFaces(scene, cullHidden);
  indexedOrder = &order;
  bspTraverseKept(scene, projection->pv, drawnFaces.data(), keepPiece);
  indexedOrder = nullptr;
  return order;
}

void glFillFaceIndexed(bspFace* face) { contourIndBatched(face); }

bool glIndexedFaceReachesView(const Contour* face) { return !belowHorizon(face) && !glBoxBehindView(face->box); }

namespace {

// A pixel read back as floats or as bytes: whether it is the white of no
// face, and the face index it holds.
inline bool isWhite(const float* px) { return px[0] >= 1.0f; }
inline bool isWhite(const unsigned char* px) { return px[0] == 255; }
inline int indexOf(const float* px) { return glFaceIndexFromColor(px[0], px[1], px[2]); }
inline int indexOf(const unsigned char* px) { return px[0] << 16 | px[1] << 8 | px[2]; }

template <typename Pixel>
float countFaces(Groupe* scene, const Pixel* rgb, int rowPixels, int n, bool reset) {
  if (scene && reset)
    for (int i = 0; i < scene->nbContours; ++i) scene->contours[i].counter = 0;
  const int faces = scene ? scene->nbContours : 0;
  int white = 0;
  for (int row = 0; row < n; ++row) {
    const Pixel* px = rgb + 3L * row * rowPixels;
    for (int c = 0; c < n; ++c, px += 3) {
      if (isWhite(px)) {
        ++white;
        continue;
      }
      const int k = indexOf(px);
      if (k < faces) scene->contours[k].counter++;
    }
  }
  return glViewFactorsSkyShare(white, n);
}

}  // namespace

float glViewFactorsSkyShare(int white, int n) {
  const float S = ComputingRay * ComputingRay * 3.1415926f - 5.9f;
  // A wholly covered disc may count a few pixels more than S along the rim:
  // its share is nil, and never below, which would read as a failure.
  const float share = ((float)white - ((float)(n * n) - S)) / S;
  return share > 0.0f ? share : 0.0f;
}

float glCountFacesViewFactors(Groupe* scene, const float* rgb, int rowPixels, int n, bool reset) {
  return countFaces(scene, rgb, rowPixels, n, reset);
}

float glCountFacesViewFactors(Groupe* scene, const unsigned char* rgb, int rowPixels, int n, bool reset) {
  return countFaces(scene, rgb, rowPixels, n, reset);
}

float glFacesViewFactors(Groupe* scene, const Projection* projection, bool reset, bool cullHidden) {
  const int n = glBeginComputingSquare(projection->scale, 1.0f, 1.0f, 1.0f);
  if (n < 0) return kViewFactorsFailed;
  // Only the tree gives the back-to-front order; a scene that lost its tree
  // (deleting faces disposes it) would otherwise count as open sky.
  if (scene && !scene->bsp && scene->nbContours > 0) bspTreeCreate(scene);
  glDrawFacesIndexed(scene, projection, cullHidden);
  const float* px = glReadComputingSquare(n, GL_RGB, 0);
  if (!px) return kViewFactorsFailed;
  return glCountFacesViewFactors(scene, px, n, n, reset);
}

void gl_vc_projete_contour(bspFace* face) { projeteContour(face, false); }
void gl_vc_projete_contour_xray(bspFace* face) { projeteContour(face, true); }

// ---- Byte read-back ----

void glViewBytesArray(int x, int y, int w, int h, unsigned char* out, bool bgr) {
  if (!out || w <= 0 || h <= 0) return;
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, bgr ? GL_BGR : GL_RGB, GL_UNSIGNED_BYTE, out);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // GL gives the bottom row first; the rows are swapped in place, so no
  // scratch space (and none of bqfloatZone) is used.
  const long row = 3L * w;
  for (int i = 0; i < h / 2; ++i)
    std::swap_ranges(out + i * row, out + (i + 1) * row, out + (long)(h - 1 - i) * row);
}
