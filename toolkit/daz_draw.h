// The toolkit's drawing layer over OpenGL 1.x, GLU and FLTK's drawing driver:
// shared GLU objects, arcs and ellipses from a unit-circle table, rounded
// rectangles, pies, halos, arrows, tessellated polygons, quadrics, a stipple,
// stored matrices with project / unproject, FLTK drawing wrappers, extension
// tests and a small registry of frame-buffer records.
// Every function draws into the current GL context with the caller's GL state.
#pragma once

#include <FL/Enumerations.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <array>
#include <deque>

// ---- Shared GLU objects (null until daz_drawing_init) ----
extern GLUtesselator* daz_Tess_3D;  // vertex callback glVertex3fv
extern GLUtesselator* daz_Tess_2D;  // vertex callback glVertex2fv
extern GLUquadric* daz_qobj;        // GLU_OUTSIDE, GLU_SMOOTH

// Points the tessellator makes where edges of a polygon cross or run along
// each other (a ring clipped at the horizon and joined along the rim): they
// must live until the polygon is drawn. Hand a pool to gluTessBeginPolygon as
// the polygon data of a tessellator set up by daz_tess_use_pool; the points
// are xyz triples, so that 2D and 3D vertex callbacks both read them. Without
// this the tessellator drops such polygons whole.
struct DazTessPool {
  std::deque<std::array<GLfloat, 3>> points;
  // When above 0, the points made are put on a grid of 1 / snap (the grid
  // the rasteriser snaps to), as the polygon's own points may be.
  float snap = 0;
};
void daz_tess_use_pool(GLUtesselator* tess);

// Shared vertex buffer of the shape functions (xyz triples); every call overwrites it.
constexpr int kDazFloatZoneSize = 50000;
extern float zglfloatZone[kDazFloatZoneSize];

// Makes the shared GLU objects that do not exist yet and empties the font cache.
void daz_drawing_init();
// Deletes the shared GLU objects and the font cache.
void daz_drawing_clean();

// ---- Unit-circle table and arc points ----
// Fills the 361-entry (cos, sin) table of whole degrees (done once, on first use).
void init_ellipse_points();
// The table entry of a whole degree; any degree is brought back into 0..359
// (360 stays 360, its exact entry).
void daz_circle_point(int degree, float* cos_out, float* sin_out);
// Number of points get_ellipse_points writes for these angles and step
// (at least 2), so callers can size their buffers.
int daz_ellipse_points_count(float a1, float a2, int step);
// Arc from a1 to a2 degrees (step in whole degrees, 0 or negative means 1):
// exact point at a1, table points between, exact point at a2.
// Returns the number of points: (x, y) pairs ...
int get_ellipse_points(float* out, float rx, float ry, float cx, float cy, float a1, float a2,
                       int step);
// ... xyz triples with z copied into every point ...
int get_ellipse_points(float* out, float rx, float ry, float cx, float cy, float z, float a1,
                       float a2, int step);
// ... integer pairs for window coordinates with y downward (rounded).
int get_ellipse_points(int* out, int rx, int ry, int cx, int cy, int a1, int a2, int step);

// ---- Shapes (vertex-array functions need GL_VERTEX_ARRAY enabled) ----
// Arc points drawn with glDrawArrays(mode); nothing for fewer than 2 points or
// an arc that does not fit the shared buffer.
void daz_draw_ellipse(GLenum mode, int step, float cx, float cy, float cz, float rx, float ry,
                      float a1, float a2);
// Centre then arc points; with color2 and GL_POLYGON a radial gradient in
// immediate mode (current colour at the centre, color2 on the rim).
void daz_draw_pie(GLenum mode, int step, const float* color2, float cx, float cy, float cz,
                  float rx, float ry, float a1, float a2);
// Rectangle with the corners between selected sides rounded (radius r).
// Side mask: 1 side x, 2 side y + h, 4 side x + w, 8 side y.
// With color2: gradient from side y (current colour) to side y + h (color2).
void daz_draw_roundrect(GLenum mode, int sides, const float* color2, float x, float y, float z,
                        float w, float h, float r);
// Soft border `size` wide outside the box, from `color` to transparent.
void daz_draw_halo_box(const float* color, int size, float x, float y, float w, float h);
// Same around a quadrilateral of four xyz corners (lower x and y first,
// counter-clockwise); the second argument is not read.
void daz_draw_halo(const float* corners, void* ignored, const float* color, int size);
// 3D arrow from point 1 to point 2 with the arrow options; head drawn with `mode`.
void daz_draw_arrow(GLenum mode, float x1, float y1, float z1, float x2, float y2, float z2);
// Rectangle outline as a line loop.
void glFramef(float x1, float y1, float x2, float y2);
// Loads the screen-door stipple (one pixel in four on every other row);
// leaves GL_UNPACK_ROW_LENGTH at 32.
void daz_pstipple_pattern();
// GLU quadrics at (x, y, z) with the given draw style.
void daz_draw_cylinder(GLenum style, int slices, int stacks, float x, float y, float z,
                       float base, float top, float height);
void daz_draw_disk(GLenum style, int slices, int loops, float x, float y, float z, float inner,
                   float outer);
void daz_draw_sphere(GLenum style, int slices, int stacks, float x, float y, float z,
                     float radius);
// One polygon of one contour through the 2D / 3D tessellator (concave allowed).
// The points must stay alive until the call returns.
void daz_tess_vxyf(const float* pts, int n);
void daz_tess_vxyzf(const float* pts, int n, const float* normal);

// ---- Stored transform ----
// Stores the current viewport, projection and model-view matrices.
void daz_set_transform();
// Object point -> window x, y; 1 when the window depth is below 1.0, else 0.
int daz_transform_xyzv(const float* p, float* win);
// Window (x, y, depth) -> object point; GLU's result.
int daz_untransform_xyzv(const float* win, float* p);
// Reads the depth of pixel (x, y), unprojects (x, viewport height - y, depth);
// p is written only when GLU succeeds; GLU's result.
int daz_untransform_xy(int x, int y, float* p);

// ---- FLTK drawing wrappers ----
void daz_fl_line_style(int style, int width);
void daz_fl_color(unsigned char r, unsigned char g, unsigned char b);
Fl_Color daz_fl_rgb_color(unsigned char r, unsigned char g, unsigned char b);
void daz_fl_rect(int x, int y, int w, int h);
void daz_fl_rectf(int x, int y, int w, int h);
void daz_fl_line(int x, int y, int x1, int y1);
void daz_fl_loop(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);
void daz_fl_polygon(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3);
// Arc / pie in the box (x, y - trunc(h * 0.5) - 1, w, h) from a1 to a2 degrees.
void daz_fl_ellipse(int x, int y, int w, int h, double a1, double a2);
void daz_fl_ellipsef(int x, int y, int w, int h, double a1, double a2);
void daz_fl_draw_image(const unsigned char* buffer, int x, int y, int w, int h, int bytes_per_pixel);
void daz_fl_string_draw(const char* text, int x, int y);
int daz_fl_string_width(const char* text);
// Arrow options shared by daz_draw_arrow and daz_fl_arrow.
void daz_fl_arrow_options(Fl_Color fill, float width, float head_angle);
// 2D arrow in window integers: shaft, head filled in the fill colour then
// outlined in the current colour.
void daz_fl_arrow(int x1, int y1, int x2, int y2);

// ---- Extensions ----
// 1 when `name` is a whole token of GL_EXTENSIONS; 0 for an empty name or one
// holding a space.
int isExtensionSupported(const char* name);
int EXT_multisample_init();           // 1 or -1
int EXT_lock_array_init();            // 1 or -1
int EXT_framebuffer_object_init();    // 1 or -1

// ---- Frame-buffer records ----
class dazGLExt {
 public:
  explicit dazGLExt(const char* name);
  virtual ~dazGLExt();
  dazGLExt(const dazGLExt&) = delete;
  dazGLExt& operator=(const dazGLExt&) = delete;
  char* name;
};

typedef void (*daz_glext_draw_fn)(int index, void* data, GLuint texture_id, GLuint fbo_id);

class dazGLExtFBO : public dazGLExt {
 public:
  dazGLExtFBO(int width, int height);
  ~dazGLExtFBO() override;
  int width;
  int height;
  GLuint fbo_id = 0;
  GLuint texture_id = 0;
  daz_glext_draw_fn draw_fn = nullptr;
};

int daz_glext_fbo_new(int width, int height);                 // index or -1
int daz_glext_fbo_draw_fn(int index, daz_glext_draw_fn fn);   // index or -1
GLuint daz_glext_fbo_texId(int index);                        // id or all bits set
void daz_glext_fbo_redraw(int index, void* data);
void daz_glext_fbo_delete(int index);
// Deletes every record and frees the registry.
void daz_glext_clean();
