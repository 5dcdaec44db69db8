// OpenGL drawing of a scene in any projection: the GL set-up of a projection,
// the parallel and perspective drawing (wireframe, filled with hidden parts
// removed, translucent, x-ray, lit by the sun with cast shadows), the ground
// grid and the scene's box. The spherical views are in gl_draw_spherical.h,
// the overlay text in gl_overlay.h and thumbnails in gl_thumbnail.h. The same
// code draws the interactive view and, through gl_compute.h, the images that
// the computations count. A GL context must be current; GUI thread only.
#pragma once

#include <FL/gl.h>
#include <GL/glu.h>

class Groupe;
class Calcul;
struct Contour;
struct Projection;
class dazImage;

// ---- Module state ----

// Tessellators of the scene drawing: 2D vertices (the projected points of the
// spherical views) and 3D vertices (concave faces). Null outside
// glInitDrawing / glStopDrawing.
extern GLUtesselator* gl_Tess_2D;
extern GLUtesselator* gl_Tess_3D;

// The current face colour (RGBA); its alpha is set by the drawing mode.
extern float a_color[4];

typedef void (*glFaceFn)(const Contour* face);
typedef void (*glFaceColorFn)(const Contour* face, float* color);
// Fill and colour operations of the scene being drawn (vc_init_color).
extern glFaceFn vc_fill_contour;
extern glFaceColorFn ctr_color_fn;
// View direction used for the normal shading of faces.
extern float incidence[3];
// Viewport size set by glProjectionToGL.
extern int gl_view_width;
extern int gl_view_height;

// The computation whose results are painted at the results step of the
// scene drawing, or null; set by the computation while it draws itself.
extern Calcul* curCalcul;
// Results and analysis elements belong to the analyses layer, which hands the
// scene drawing these two operations: the results of a computation (its
// drawResults(0, 0, 0, 0)) and every registered analysis element but the one
// being edited. Null draws nothing.
extern void (*glDrawResultsFn)(Calcul* calcul);
extern void (*glDrawElementsFn)();

// Background image of the solar-paths view.
struct glFisheyeImage {
  char* path;         // owned, null when none
  dazImage* image;    // from the image list, or null
  int x, y;           // where the image is drawn (centred), in view pixels
  float scale;
};
extern glFisheyeImage solarPathsFisheyeImage;

// ---- Life cycle ----

// Once the main window's GL context exists: shading, blending, lighting and
// material, vertex arrays, the toolkit's drawing and image set-up, both
// tessellators, the sun label "Sun", no solar-paths image, 2D texturing on.
void glInitDrawing();
// The GL state glInitDrawing sets, for a context made afresh: a view whose
// window was hidden and shown again draws in a new context, where vertex
// arrays would be off and no face would draw.
void glInitContext();
// Vertex and texture-coordinate arrays off; deletes both tessellators.
void glStopDrawing();

// ---- Projections ----

// GL viewport, projection and modelview of a projection over a w x h
// viewport at (x, y). Parallel and perspective views are centred on the
// scene's box when a scene is given; spherical views make their projection
// current (bqInitSpherProjection) with the origin at the viewport's centre.
void glProjectionToGL(Groupe* scene, const Projection* projection, int w, int h, int x, int y);

// Parallel or perspective drawing of the scene in the mode of the projection's
// flags; then, with `elements`, the analysis elements.
void glDrawGroupe(Groupe* scene, const Projection* projection, bool elements);

// ---- Faces ----

// Outline: the ring without its closing repeat as a line loop.
void FRAME_CONTOUR(const Contour* face);
// Convex face: one polygon; otherwise through the 3D tessellator.
void FILL_CONTOUR(const Contour* face);
// Convex face with an image: the textured polygon; otherwise FILL_CONTOUR.
void TEXTURE_CONTOUR(const Contour* face);
// Colour of its material, then FILL_CONTOUR.
void material_fill_ctr(const Contour* face);
// Colour shaded by the angle between the face and `incidence` (or its
// texture), then the fill.
void normale_fill_ctr(const Contour* face);
// RGB of the face's material, or of its surface properties, into `color`.
void material_color(const Contour* face, float* color);
void normale_color(const Contour* face, float* color);
// Chooses the fill and colour operations for the scene.
void vc_init_color(Groupe* scene);

// Selected outlines, then (with `all` or the borders option) the edge lines
// or the outlines of the other faces.
void wireframe_draw(Groupe* scene, bool all);
// Ground grid of step kPasGrille around the scene's box, at z = 0.
void draw_grille(Groupe* scene);
// The box's floor (and with `sides` its four sides) as quads.
void draw_boite3D(const float* box, bool sides);

// Sets the solar-paths background image: the same path only updates the
// three values; another path replaces the image; a null path or one shorter
// than 4 characters clears it. An image that cannot be read is reported
// through Bq and leaves the view without one.
void setSolarPathsFisheyeImage(const char* path, int x, int y, float scale);
