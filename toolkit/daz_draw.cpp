/*
 * Draws OpenGL shapes (arcs, pies, rounded rectangles, halos, arrows, quadrics, tessellated
 * polygons), converts points between model and window, wraps FLTK drawing calls and keeps a list
 * of frame-buffer records. Curved outlines come from get_ellipse_points, and the shape functions
 * collect their points in the shared zglfloatZone, so each call overwrites the last one's. The
 * tessellators and the quadric exist from daz_drawing_init to daz_drawing_clean; outside that span
 * the functions that need them draw nothing. The conversions use the matrices saved by
 * daz_set_transform, which has to run first. Frame-buffer records are addressed by their index in
 * a growing array.
 */
#include "toolkit/daz_draw.h"

#include <FL/fl_draw.H>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/daz_text.h"

GLUtesselator* daz_Tess_3D = nullptr;
GLUtesselator* daz_Tess_2D = nullptr;
GLUquadric* daz_qobj = nullptr;
// Scratch vertices for one shape. glDrawArrays reads them during the call, so the next shape may
// overwrite them straight away.
float zglfloatZone[kDazFloatZoneSize];

namespace {

constexpr double kDegToRad = 0.0174532;

// (cos, sin) of the whole degrees 0..360.
float _cercle_norme[361][2];
bool ellipse_init_p = false;

// Stored transform.
GLint stored_viewport[4] = {0, 0, 0, 0};
// All zero until daz_set_transform runs; GLU reports failure for such matrices, and the
// conversions then return 0.
GLdouble stored_projection[16];
GLdouble stored_modelview[16];

// Arrow options.
float arrow_w = 6.0f;
// Full angle at the arrow's tip in degrees; arrow_geometry halves it. These options serve both the
// OpenGL and the FLTK arrow.
float arrow_theta = 30.0f;
Fl_Color arrow_fill_color = 88;

// Angles far beyond a few turns make no sense for an arc; bounding them keeps
// the conversion to whole degrees defined.
constexpr float kMaxArcAngle = 1.0e6f;

// Infinities and NaN become 0, as converting them to int is undefined. Truncation goes toward
// zero: 44.9 gives 44 and -0.5 gives 0.
int whole_degrees(float a) {
  if (!std::isfinite(a)) return 0;
  if (a > kMaxArcAngle) a = kMaxArcAngle;
  if (a < -kMaxArcAngle) a = -kMaxArcAngle;
  return static_cast<int>(a);  // toward zero
}

// Calls fn(d) for every table degree between the exact end points.
template <typename Fn>
void for_each_table_degree(int d1, int d2, int step, Fn fn) {
  // The start degree is skipped because callers add the exact ends themselves. From 0 to 90 by 30
  // this visits 30, 60 and 90; from 270 to 45 by 30 it visits 300 and 330, then starts again at 0
  // and 30.
  if (d1 <= d2) {
    for (int d = d1 + step; d <= d2; d += step) fn(d);
  } else {
    // The arc passes through 360.
    for (int d = d1 + step; d < 360; d += step) fn(d);
    if (d2 >= 0)
      for (int d = 0; d <= d2; d += step) fn(d);
  }
}

// A step of 0 or less would keep the loops above from ending.
int clean_step(int step) { return step < 1 ? 1 : step; }

// GLU hands back the pointer given to gluTessVertex. It must point at floats, although the
// coordinates GLU computes with are doubles.
void GLAPIENTRY tess_vertex_3d(void* data) { glVertex3fv(static_cast<const GLfloat*>(data)); }
// Reads two floats, which suits both the caller's xy pairs and the three-float points made by
// tess_combine.
void GLAPIENTRY tess_vertex_2d(void* data) { glVertex2fv(static_cast<const GLfloat*>(data)); }
void GLAPIENTRY tess_begin(GLenum mode) { glBegin(mode); }
void GLAPIENTRY tess_end() { glEnd(); }

typedef void(GLAPIENTRY* glu_callback)();

// A new point where edges meet: only its position is drawn.
void GLAPIENTRY tess_combine(GLdouble coords[3], void* [4], GLfloat [4], void** out, void* polygon) {
  auto* pool = static_cast<DazTessPool*>(polygon);
  // Without a pool there is nowhere to keep a new point, so GLU is told that none was made.
  if (!pool) {
    *out = nullptr;
    return;
  }
  std::array<GLfloat, 3> p = {static_cast<GLfloat>(coords[0]), static_cast<GLfloat>(coords[1]),
                              static_cast<GLfloat>(coords[2])};
  // Rounds to a grid of 1/snap: with snap 4, 1.30 becomes 5.2, then 5, then 1.25. A snap of 0
  // leaves the point as computed.
  if (pool->snap > 0)
    for (GLfloat& v : p) v = std::nearbyint(v * pool->snap) / pool->snap;
  // GLU holds the address of this point until it emits the vertex, so points must be a container
  // whose elements stay in place as it grows.
  pool->points.push_back(p);
  *out = pool->points.back().data();
}

GLUtesselator* make_tess(void(GLAPIENTRY* vertex)(void*)) {
  GLUtesselator* t = gluNewTess();
  if (!t) return nullptr;
  // GLU takes every callback through one untyped function pointer type.
  gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<glu_callback>(tess_begin));
  gluTessCallback(t, GLU_TESS_VERTEX, reinterpret_cast<glu_callback>(vertex));
  gluTessCallback(t, GLU_TESS_END, reinterpret_cast<glu_callback>(tess_end));
  daz_tess_use_pool(t);
  return t;
}

// Points of one rounded-rectangle corner, appended to `out` as xyz triples.
int roundrect_corner(float* out, bool rounded, float cx, float cy, float px, float py, float z,
                     float r, float a1) {
  // A square corner is the single point px, py; a rounded one is an arc round cx, cy. The count
  // returned tells the caller where the next corner starts in the buffer.
  if (!rounded) {
    out[0] = px;
    out[1] = py;
    out[2] = z;
    return 1;
  }
  // With a1 180 this gives 180, then 190 to 260 by tens, then the exact end 260: 10 points. Four
  // rounded corners therefore take 40 points, or 120 floats.
  return get_ellipse_points(out, r, r, cx, cy, z, a1, a1 + 80.0f, 10);
}

unsigned char stipple_pattern[128];
bool stipple_made = false;

// Grown one entry at a time. A deleted record leaves a null in its slot, so the indexes handed out
// for the others stay good.
dazGLExt** dazGLExt_stack = nullptr;
int dazGLExt_stack_count = 0;
// Becomes 1 once the extension has been found; a failed look-up is not remembered and is repeated
// at the next request.
int EXT_fbo_init = 0;

}  // namespace

// ---- Set-up ----

void daz_tess_use_pool(GLUtesselator* tess) {
  // The _DATA form of the callback also passes the pointer given to gluTessBeginPolygon. Any
  // polygon drawn with this tessellator must therefore pass a DazTessPool or null there, as
  // tess_combine casts it unchecked.
  if (tess)
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<glu_callback>(tess_combine));
}

// Objects that exist already are kept, so a repeated call creates just those that are missing.
void daz_drawing_init() {
  printf("\n daz_drawing_init.");
  fflush(stdout);
  if (!daz_Tess_3D) daz_Tess_3D = make_tess(tess_vertex_3d);
  if (!daz_Tess_2D) daz_Tess_2D = make_tess(tess_vertex_2d);
  if (!daz_qobj) {
    daz_qobj = gluNewQuadric();
    if (daz_qobj) {
      gluQuadricOrientation(daz_qobj, GLU_OUTSIDE);
      gluQuadricNormals(daz_qobj, GLU_SMOOTH);
    }
  }
  daz_string_drawing_init();
}

void daz_drawing_clean() {
  printf("\n daz_drawing_clean.");
  fflush(stdout);
  if (daz_Tess_3D) gluDeleteTess(daz_Tess_3D);
  if (daz_Tess_2D) gluDeleteTess(daz_Tess_2D);
  if (daz_qobj) gluDeleteQuadric(daz_qobj);
  // Null pointers make the drawing functions return early and let a later daz_drawing_init build
  // the objects afresh.
  daz_Tess_3D = nullptr;
  daz_Tess_2D = nullptr;
  daz_qobj = nullptr;
  daz_string_drawing_clean();
}

// ---- Unit circle and arcs ----

void init_ellipse_points() {
  if (ellipse_init_p) return;
  // 361 entries, so that degree 360 can be looked up without wrapping.
  for (int d = 0; d <= 360; ++d) {
    const float a = static_cast<float>(d) * 0.017453292f;
    _cercle_norme[d][0] = std::cos(a);
    _cercle_norme[d][1] = std::sin(a);
  }
  _cercle_norme[0][0] = 1.0f;
  _cercle_norme[0][1] = 0.0f;
  ellipse_init_p = true;
}

void daz_circle_point(int degree, float* c, float* s) {
  init_ellipse_points();
  // Brings other degrees into the table: 450 becomes 90, and -90 stays -90 after the remainder,
  // then becomes 270.
  if (degree < 0 || degree > 360) {
    degree %= 360;
    if (degree < 0) degree += 360;
  }
  if (c) *c = _cercle_norme[degree][0];
  if (s) *s = _cercle_norme[degree][1];
}

// Counts with the same walk as get_ellipse_points, so a buffer can be checked before anything is
// written. The 2 stands for the exact ends: 0 to 90 by 30 gives 5.
int daz_ellipse_points_count(float a1, float a2, int step) {
  int n = 2;
  for_each_table_degree(whole_degrees(a1), whole_degrees(a2), clean_step(step), [&](int) { ++n; });
  return n;
}

// Writes xy pairs: the exact start, the whole degrees between from the table, then the exact end.
// From 10.5 to 45.2 by 10 that is 10.5, 20, 30, 40 and 45.2. The buffer must hold two floats for
// each point counted by daz_ellipse_points_count.
int get_ellipse_points(float* out, float rx, float ry, float cx, float cy, float a1, float a2,
                       int step) {
  int n = 0;
  auto put = [&](double c, double s) {
    out[2 * n] = static_cast<float>(cx + rx * c);
    out[2 * n + 1] = static_cast<float>(cy + ry * s);
    ++n;
  };
  put(std::cos(a1 * kDegToRad), std::sin(a1 * kDegToRad));
  for_each_table_degree(whole_degrees(a1), whole_degrees(a2), clean_step(step), [&](int d) {
    float c, s;
    daz_circle_point(d, &c, &s);
    out[2 * n] = cx + rx * c;
    out[2 * n + 1] = cy + ry * s;
    ++n;
  });
  put(std::cos(a2 * kDegToRad), std::sin(a2 * kDegToRad));
  return n;
}

// Same walk as the xy form, but three floats a point, with z the same throughout.
int get_ellipse_points(float* out, float rx, float ry, float cx, float cy, float z, float a1,
                       float a2, int step) {
  int n = 0;
  auto put = [&](double c, double s) {
    out[3 * n] = static_cast<float>(cx + rx * c);
    out[3 * n + 1] = static_cast<float>(cy + ry * s);
    out[3 * n + 2] = z;
    ++n;
  };
  put(std::cos(a1 * kDegToRad), std::sin(a1 * kDegToRad));
  for_each_table_degree(whole_degrees(a1), whole_degrees(a2), clean_step(step), [&](int d) {
    float c, s;
    daz_circle_point(d, &c, &s);
    out[3 * n] = cx + rx * c;
    out[3 * n + 1] = cy + ry * s;
    out[3 * n + 2] = z;
    ++n;
  });
  put(std::cos(a2 * kDegToRad), std::sin(a2 * kDegToRad));
  return n;
}

int get_ellipse_points(int* out, int rx, int ry, int cx, int cy, int a1, int a2, int step) {
  int n = 0;
  auto put = [&](double c, double s) {
    out[2 * n] = static_cast<int>(cx + rx * c + 0.5);
    out[2 * n + 1] = static_cast<int>(cy - ry * s + 0.5);
    ++n;
  };
  put(std::cos(a1 * kDegToRad), std::sin(a1 * kDegToRad));
  const float f1 = static_cast<float>(a1), f2 = static_cast<float>(a2);
  for_each_table_degree(whole_degrees(f1), whole_degrees(f2), clean_step(step), [&](int d) {
    float c, s;
    daz_circle_point(d, &c, &s);
    put(c, s);
  });
  put(std::cos(a2 * kDegToRad), std::sin(a2 * kDegToRad));
  return n;
}

// ---- Shapes ----

void daz_draw_ellipse(GLenum mode, int step, float cx, float cy, float cz, float rx, float ry,
                      float a1, float a2) {
  // The size is worked out before any point is written; an arc too long for the zone is not drawn
  // at all.
  const int count = daz_ellipse_points_count(a1, a2, step);
  if (count * 3 > kDazFloatZoneSize) return;
  const int n = get_ellipse_points(zglfloatZone, rx, ry, cx, cy, cz, a1, a2, step);
  if (n < 2) return;
  // GL_VERTEX_ARRAY is not enabled here or elsewhere in these shapes, so the caller must have it
  // enabled. The vertex pointer still refers to the zone on return.
  glVertexPointer(3, GL_FLOAT, 0, zglfloatZone);
  glDrawArrays(mode, 0, n);
}

void daz_draw_pie(GLenum mode, int step, const float* color2, float cx, float cy, float cz,
                  float rx, float ry, float a1, float a2) {
  const int count = daz_ellipse_points_count(a1, a2, step);
  // One point more than the arc, for the centre. It goes in the first three floats, which is why
  // the arc is written from offset 3.
  if ((count + 1) * 3 > kDazFloatZoneSize) return;
  const int n = get_ellipse_points(zglfloatZone + 3, rx, ry, cx, cy, cz, a1, a2, step);
  if (n < 2) return;
  zglfloatZone[0] = cx;
  zglfloatZone[1] = cy;
  zglfloatZone[2] = cz;
  // Vertices from the array would all take the current colour. Sending them one by one lets the
  // centre keep that colour and the rim take color2, with GL blending between them under smooth
  // shading. In other modes color2 has no effect.
  if (color2 && mode == GL_POLYGON) {
    glBegin(GL_POLYGON);
    glVertex3fv(zglfloatZone);
    glColor4fv(color2);
    for (int i = 1; i <= n; ++i) glVertex3fv(zglfloatZone + 3 * i);
    glEnd();
    return;
  }
  glVertexPointer(3, GL_FLOAT, 0, zglfloatZone);
  glDrawArrays(mode, 0, n + 1);
}

// Each bit of sides stands for one edge: 1 the edge at x, 2 at y + h, 4 at x + w, 8 at y. A corner
// is rounded only when both edges meeting there are set: 15 rounds all four, while 13 rounds the
// two at y and leaves the two at y + h square.
void daz_draw_roundrect(GLenum mode, int sides, const float* color2, float x, float y, float z,
                        float w, float h, float r) {
  float* out = zglfloatZone;
  int n = 0;
  n += roundrect_corner(out + 3 * n, (sides & 1) && (sides & 8), x + r, y + r, x, y, z, r, 180.0f);
  n += roundrect_corner(out + 3 * n, (sides & 4) && (sides & 8), x + w - r, y + r, x + w, y, z, r,
                        270.0f);
  // The points so far belong to the two corners at y. They keep the current colour and the rest
  // take color2, which shades the shape along its height.
  const int first_two_end = n;
  n += roundrect_corner(out + 3 * n, (sides & 2) && (sides & 4), x + w - r, y + h - r, x + w, y + h,
                        z, r, 0.0f);
  n += roundrect_corner(out + 3 * n, (sides & 1) && (sides & 2), x + r, y + h - r, x, y + h, z, r,
                        90.0f);
  if (!color2) {
    glVertexPointer(3, GL_FLOAT, 0, zglfloatZone);
    glDrawArrays(mode, 0, n);
    return;
  }
  glBegin(mode);
  for (int i = 0; i < first_two_end; ++i) glVertex3fv(out + 3 * i);
  glColor4fv(color2);
  for (int i = first_two_end; i < n; ++i) glVertex3fv(out + 3 * i);
  glEnd();
}

namespace {

// One strip of a halo: two inner vertices in the colour, two outer ones transparent.
void halo_strip(const float* color, const float* clear, const float* i1, const float* i2,
                const float* o2, const float* o1) {
  // The vertices go round the strip: inner pair, then the outer pair in reverse. Swapping the
  // outer two would cross the quad. Must run between glBegin(GL_QUADS) and glEnd.
  glColor4fv(color);
  glVertex3fv(i1);
  glVertex3fv(i2);
  glColor4fv(clear);
  glVertex3fv(o2);
  glVertex3fv(o1);
}

// A quarter pie whose centre has the full colour and whose rim is transparent, so it fades over
// the same distance as the strips beside it.
void halo_corner(const float* color, const float* clear, const float* p, float size, float a1) {
  glColor4fv(color);
  daz_draw_pie(GL_POLYGON, 10, clear, p[0], p[1], p[2], size, size, a1, a1 + 90.0f);
}

}  // namespace

void daz_draw_halo_box(const float* color, int size, float x, float y, float w, float h) {
  const float corners[12] = {x, y, 0, x + w, y, 0, x + w, y + h, 0, x, y + h, 0};
  daz_draw_halo(corners, nullptr, color, size);
}

// Expects four xyz corners in the order daz_draw_halo_box builds them: (x, y), (x + w, y), (x + w,
// y + h), (x, y + h). The outer points are moved along the axes alone, so the box must be parallel
// to them.
void daz_draw_halo(const float* c, void* ignored, const float* color, int size) {
  if (!c || !color) return;
  const float s = static_cast<float>(size);
  // Same colour with alpha 0, so that just the opacity fades. This shows only with blending
  // enabled by the caller, whose current colour is not restored.
  const float clear[4] = {color[0], color[1], color[2], 0.0f};
  const float* p0 = c;
  const float* p1 = c + 3;
  const float* p2 = c + 6;
  const float* p3 = c + 9;
  const float o0y[3] = {p0[0], p0[1] - s, p0[2]}, o1y[3] = {p1[0], p1[1] - s, p1[2]};
  const float o1x[3] = {p1[0] + s, p1[1], p1[2]}, o2x[3] = {p2[0] + s, p2[1], p2[2]};
  const float o2y[3] = {p2[0], p2[1] + s, p2[2]}, o3y[3] = {p3[0], p3[1] + s, p3[2]};
  const float o3x[3] = {p3[0] - s, p3[1], p3[2]}, o0x[3] = {p0[0] - s, p0[1], p0[2]};
  glBegin(GL_QUADS);
  halo_strip(color, clear, p0, p1, o1y, o0y);
  halo_strip(color, clear, p1, p2, o2x, o1x);
  halo_strip(color, clear, p2, p3, o3y, o2y);
  halo_strip(color, clear, p3, p0, o0x, o3x);
  glEnd();
  // The strips leave a square gap at each corner, filled by a quarter pie facing outward: p0 is
  // covered from 180 to 270 degrees. These come after glEnd because each pie opens its own
  // primitive.
  halo_corner(color, clear, p0, s, 180.0f);
  halo_corner(color, clear, p1, s, 270.0f);
  halo_corner(color, clear, p2, s, 0.0f);
  halo_corner(color, clear, p3, s, 90.0f);
}

namespace {

// Geometry shared by the 3D and 2D arrows: the head's base B and the two
// other head corners. False for a degenerate arrow (no length or no angle).
bool arrow_geometry(const double p1[3], const double p2[3], double base[3], double left[3],
                    double right[3]) {
  const double d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double t = std::tan(arrow_theta * 0.5 * kDegToRad);
  // Written as !(t > 0.0) so that a NaN angle is refused too. The length test guards the divisions
  // below.
  if (len <= 0.0 || !(t > 0.0)) return false;
  // Both factors scale d: k * d is half the head's width long and s * d the head's length. With
  // width 6 and angle 30, an arrow from (0, 0) to (100, 0) has a head 3 / tan(15°) = 11.2 long,
  // with its base at x 88.8 and corners at y 3 and -3.
  const double k = arrow_w / (2.0 * len);
  const double s = arrow_w / (2.0 * len * t);
  for (int i = 0; i < 3; ++i) base[i] = p2[i] - s * d[i];
  // (-d[1], d[0]) is perpendicular to the arrow in the xy plane. Both corners keep the base's z,
  // so the head lies flat in that plane.
  left[0] = base[0] - k * d[1];
  left[1] = base[1] + k * d[0];
  left[2] = base[2];
  right[0] = base[0] + k * d[1];
  right[1] = base[1] - k * d[0];
  right[2] = base[2];
  return true;
}

}  // namespace

void daz_draw_arrow(GLenum mode, float x1, float y1, float z1, float x2, float y2, float z2) {
  const double p1[3] = {x1, y1, z1}, p2[3] = {x2, y2, z2};
  double b[3], l[3], r[3];
  if (!arrow_geometry(p1, p2, b, l, r)) return;
  // The shaft stops at the head's base, not at the tip. The head is then drawn in the caller's
  // mode, for example GL_TRIANGLES to fill it or GL_LINE_LOOP for its outline.
  glBegin(GL_LINES);
  glVertex3dv(p1);
  glVertex3dv(b);
  glEnd();
  glBegin(mode);
  glVertex3dv(p2);
  glVertex3dv(l);
  glVertex3dv(r);
  glEnd();
}

void glFramef(float x1, float y1, float x2, float y2) {
  glBegin(GL_LINE_LOOP);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
}

void daz_pstipple_pattern() {
  if (!stipple_made) {
    // Each row is 32 pixels in 4 bytes. 0x11 sets two bits in eight, so even rows draw every
    // fourth pixel and odd rows none.
    for (int row = 0; row < 32; ++row)
      memset(stipple_pattern + 4 * row, (row % 2 == 0) ? 0x11 : 0x00, 4);
    stipple_made = true;
  }
  // glPolygonStipple reads its pattern under the pixel-store settings, so a row length left from
  // an image upload would misread the rows. The value stays at 32 on return, and later uploads
  // have to set their own.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 32);
  glPolygonStipple(stipple_pattern);
}

void daz_draw_cylinder(GLenum style, int slices, int stacks, float x, float y, float z,
                       float base, float top, float height) {
  if (!daz_qobj) return;
  // Set on each call because cylinders, disks and spheres share one quadric, which still has the
  // style of the last shape.
  gluQuadricDrawStyle(daz_qobj, style);
  glPushMatrix();
  glTranslatef(x, y, z);
  gluCylinder(daz_qobj, base, top, height, slices, stacks);
  glPopMatrix();
}

void daz_draw_disk(GLenum style, int slices, int loops, float x, float y, float z, float inner,
                   float outer) {
  if (!daz_qobj) return;
  gluQuadricDrawStyle(daz_qobj, style);
  glPushMatrix();
  glTranslatef(x, y, z);
  gluDisk(daz_qobj, inner, outer, slices, loops);
  glPopMatrix();
}

void daz_draw_sphere(GLenum style, int slices, int stacks, float x, float y, float z,
                     float radius) {
  if (!daz_qobj) return;
  gluQuadricDrawStyle(daz_qobj, style);
  glPushMatrix();
  glTranslatef(x, y, z);
  gluSphere(daz_qobj, radius, slices, stacks);
  glPopMatrix();
}

void daz_tess_vxyf(const float* pts, int n) {
  if (!daz_Tess_2D || !pts || n < 3) return;
  static GLdouble v[3];
  // Must outlive gluTessEndPolygon: the vertices are emitted by then at the latest, and those made
  // at crossings live in this pool.
  DazTessPool made;
  gluTessBeginPolygon(daz_Tess_2D, &made);
  gluTessBeginContour(daz_Tess_2D);
  for (int i = 0; i < n; ++i) {
    v[0] = pts[2 * i];
    v[1] = pts[2 * i + 1];
    v[2] = 0.0;
    // GLU copies the coordinates; the caller's pair is handed to the callback.
    gluTessVertex(daz_Tess_2D, v, const_cast<float*>(pts + 2 * i));
  }
  gluTessEndContour(daz_Tess_2D);
  gluTessEndPolygon(daz_Tess_2D);
}

void daz_tess_vxyzf(const float* pts, int n, const float* normal) {
  if (!daz_Tess_3D || !pts || n < 3) return;
  // Without a normal GLU computes one; a normal left from an earlier polygon
  // could lie in this one's plane and lose it.
  if (normal)
    gluTessNormal(daz_Tess_3D, normal[0], normal[1], normal[2]);
  else
    gluTessNormal(daz_Tess_3D, 0.0, 0.0, 0.0);
  static GLdouble v[3];
  DazTessPool made;
  gluTessBeginPolygon(daz_Tess_3D, &made);
  gluTessBeginContour(daz_Tess_3D);
  for (int i = 0; i < n; ++i) {
    v[0] = pts[3 * i];
    v[1] = pts[3 * i + 1];
    v[2] = pts[3 * i + 2];
    // The pointer, not the copied doubles, is what tess_vertex_3d receives, so pts must stay in
    // place until the polygon ends.
    gluTessVertex(daz_Tess_3D, v, const_cast<float*>(pts + 3 * i));
  }
  gluTessEndContour(daz_Tess_3D);
  gluTessEndPolygon(daz_Tess_3D);
}

// ---- Stored transform ----

void daz_set_transform() {
  // Takes a snapshot of the current viewport and matrices. Later changes of view do not reach the
  // conversions until this is called again.
  glGetIntegerv(GL_VIEWPORT, stored_viewport);
  glGetDoublev(GL_PROJECTION_MATRIX, stored_projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, stored_modelview);
}

// Writes window x and y, with y counted from the bottom as in OpenGL. The result is 1 only for
// depths below 1, so a point at or beyond the far plane returns 0 although win is filled; when
// gluProject itself fails, win is untouched.
int daz_transform_xyzv(const float* p, float* win) {
  GLdouble wx, wy, wz;
  if (!gluProject(p[0], p[1], p[2], stored_modelview, stored_projection, stored_viewport, &wx, &wy,
                  &wz))
    return 0;
  win[0] = static_cast<float>(wx);
  win[1] = static_cast<float>(wy);
  return wz < 1.0 ? 1 : 0;
}

// win needs three values, the third being the depth from 0 to 1. On failure p keeps its old
// contents.
int daz_untransform_xyzv(const float* win, float* p) {
  GLdouble ox, oy, oz;
  const int ok = gluUnProject(win[0], win[1], win[2], stored_modelview, stored_projection,
                              stored_viewport, &ox, &oy, &oz);
  if (ok) {
    p[0] = static_cast<float>(ox);
    p[1] = static_cast<float>(oy);
    p[2] = static_cast<float>(oz);
  }
  return ok;
}

int daz_untransform_xy(int x, int y, float* p) {
  GLfloat depth = 0.0f;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  GLdouble ox, oy, oz;
  const int ok = gluUnProject(x, stored_viewport[3] - y, depth, stored_modelview,
                              stored_projection, stored_viewport, &ox, &oy, &oz);
  if (ok) {
    p[0] = static_cast<float>(ox);
    p[1] = static_cast<float>(oy);
    p[2] = static_cast<float>(oz);
  }
  return ok;
}

// ---- FLTK drawing wrappers ----

void daz_fl_line_style(int style, int width) { fl_line_style(style, width, nullptr); }
void daz_fl_color(unsigned char r, unsigned char g, unsigned char b) { fl_color(r, g, b); }
Fl_Color daz_fl_rgb_color(unsigned char r, unsigned char g, unsigned char b) {
  // FLTK keeps red, green and blue in the upper three bytes, with the low byte left for palette
  // indexes: 255, 128, 0 gives 0xFF800000.
  return (static_cast<Fl_Color>(r) << 24) | (static_cast<Fl_Color>(g) << 16) |
         (static_cast<Fl_Color>(b) << 8);
}
void daz_fl_rect(int x, int y, int w, int h) { fl_rect(x, y, w, h); }
void daz_fl_rectf(int x, int y, int w, int h) { fl_rectf(x, y, w, h); }
void daz_fl_line(int x, int y, int x1, int y1) { fl_line(x, y, x1, y1); }
void daz_fl_loop(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
  fl_loop(x0, y0, x1, y1, x2, y2, x3, y3);
}
void daz_fl_polygon(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3) {
  fl_polygon(x0, y0, x1, y1, x2, y2, x3, y3);
}
void daz_fl_ellipse(int x, int y, int w, int h, double a1, double a2) {
  // fl_arc wants the top of the box while y is its middle: y 100 and h 20 give a top of 89.
  fl_arc(x, y - static_cast<int>(h * 0.5) - 1, w, h, a1, a2);
}
void daz_fl_ellipsef(int x, int y, int w, int h, double a1, double a2) {
  fl_pie(x, y - static_cast<int>(h * 0.5) - 1, w, h, a1, a2);
}
void daz_fl_draw_image(const unsigned char* buffer, int x, int y, int w, int h, int d) {
  if (!buffer) return;
  // The final 0 tells FLTK that rows follow each other without padding, w * d bytes apart.
  fl_draw_image(buffer, x, y, w, h, d, 0);
}
void daz_fl_string_draw(const char* text, int x, int y) {
  if (text) fl_draw(text, x, y);
}
int daz_fl_string_width(const char* text) {
  return text ? static_cast<int>(fl_width(text)) : 0;
}
// The settings last until the next call. Width and angle also shape daz_draw_arrow; the fill
// colour is used by daz_fl_arrow alone.
void daz_fl_arrow_options(Fl_Color fill, float width, float head_angle) {
  arrow_fill_color = fill;
  arrow_w = width;
  arrow_theta = head_angle;
}

void daz_fl_arrow(int x1, int y1, int x2, int y2) {
  const double p1[3] = {static_cast<double>(x1), static_cast<double>(y1), 0.0};
  const double p2[3] = {static_cast<double>(x2), static_cast<double>(y2), 0.0};
  double b[3], l[3], r[3];
  if (!arrow_geometry(p1, p2, b, l, r)) return;
  // The geometry is computed in doubles and cut to whole pixels only here, so rounding does not
  // build up.
  const int bx = static_cast<int>(b[0]), by = static_cast<int>(b[1]);
  const int lx = static_cast<int>(l[0]), ly = static_cast<int>(l[1]);
  const int rx = static_cast<int>(r[0]), ry = static_cast<int>(r[1]);
  fl_line(x1, y1, bx, by);
  // The head is filled in its own colour, then the caller's colour is put back so that the outline
  // drawn last matches the shaft.
  const Fl_Color before = fl_color();
  fl_color(arrow_fill_color);
  fl_polygon(x2, y2, lx, ly, rx, ry);
  fl_color(before);
  fl_loop(x2, y2, lx, ly, rx, ry);
}

// ---- Extensions ----

int isExtensionSupported(const char* name) {
  // A name with a space in it could match across two neighbouring entries of the list, so it is
  // refused.
  if (!name || !*name || strchr(name, ' ')) return 0;
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return 0;
  const size_t len = strlen(name);
  for (const char* p = all; (p = strstr(p, name)) != nullptr; p += len) {
    // Accepts whole entries only. A search for GL_EXT_texture also hits the start of
    // GL_EXT_texture3D, where the next character is neither a space nor the end, so the search
    // goes on.
    const bool starts = (p == all) || (p[-1] == ' ');
    const bool ends = (p[len] == ' ') || (p[len] == '\0');
    if (starts && ends) return 1;
  }
  return 0;
}

// The answers are 1 and -1, and both count as true in a condition, so callers must compare with 1.
int EXT_multisample_init() { return isExtensionSupported("GL_ARB_multisample") ? 1 : -1; }
int EXT_lock_array_init() { return isExtensionSupported("GL_EXT_compiled_vertex_array") ? 1 : -1; }
int EXT_framebuffer_object_init() {
  return isExtensionSupported("GL_EXT_framebuffer_object") ? 1 : -1;
}

// ---- Frame-buffer records ----

dazGLExt::dazGLExt(const char* n) : name(n ? strdup(n) : nullptr) {}
// The name was allocated by strdup, hence free and not delete; a null name is fine for free.
dazGLExt::~dazGLExt() { free(name); }

dazGLExtFBO::dazGLExtFBO(int w, int h) : dazGLExt("FBO"), width(w), height(h) {}
dazGLExtFBO::~dazGLExtFBO() {
  // Needs the OpenGL context that owns the texture to be current, which therefore also holds for
  // daz_glext_fbo_delete and daz_glext_clean.
  if (texture_id != 0) glDeleteTextures(1, &texture_id);
}

namespace {

// Gives null for an index out of range and for a deleted record, so callers need one test. The
// cast relies on daz_glext_fbo_new being the sole place that adds entries, all of them
// dazGLExtFBO.
dazGLExtFBO* fbo_at(int index) {
  if (index < 0 || index >= dazGLExt_stack_count) return nullptr;
  return static_cast<dazGLExtFBO*>(dazGLExt_stack[index]);
}

}  // namespace

int daz_glext_fbo_new(int width, int height) {
  if (!EXT_fbo_init) {
    if (EXT_framebuffer_object_init() != 1) return -1;
    EXT_fbo_init = 1;
  }
  // The result goes into a separate pointer first: when realloc fails the old array is still valid
  // and keeps its records.
  void* grown = realloc(dazGLExt_stack, sizeof(dazGLExt*) * (dazGLExt_stack_count + 1));
  if (!grown) return -1;
  dazGLExt_stack = static_cast<dazGLExt**>(grown);
  dazGLExt_stack[dazGLExt_stack_count] = new dazGLExtFBO(width, height);
  // Returns the new record's index and then raises the count. Slots freed earlier are not used
  // again.
  return dazGLExt_stack_count++;
}

int daz_glext_fbo_draw_fn(int index, daz_glext_draw_fn fn) {
  dazGLExtFBO* f = fbo_at(index);
  if (!f) return -1;
  f->draw_fn = fn;
  return index;
}

GLuint daz_glext_fbo_texId(int index) {
  dazGLExtFBO* f = fbo_at(index);
  // An unknown index gives the largest GLuint, which keeps it apart from a record whose texture id
  // is 0.
  return f ? f->texture_id : static_cast<GLuint>(-1);
}

void daz_glext_fbo_redraw(int index, void* data) {
  dazGLExtFBO* f = fbo_at(index);
  // Without a frame buffer, a texture and a draw function the call does nothing and reports
  // nothing.
  if (f && f->fbo_id && f->texture_id && f->draw_fn)
    f->draw_fn(index, data, f->texture_id, f->fbo_id);
}

void daz_glext_fbo_delete(int index) {
  dazGLExtFBO* f = fbo_at(index);
  if (!f) return;
  delete f;
  // The slot stays, as null: removing it would shift the later indexes, and leaving the old
  // pointer would make daz_glext_clean delete it twice.
  dazGLExt_stack[index] = nullptr;
}

void daz_glext_clean() {
  // Null slots pass through delete without effect. Indexes handed out earlier mean nothing after
  // this, and new records start again from 0.
  for (int i = 0; i < dazGLExt_stack_count; ++i) delete dazGLExt_stack[i];
  free(dazGLExt_stack);
  dazGLExt_stack = nullptr;
  dazGLExt_stack_count = 0;
}
