#include "model/gl_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/bq.h"
#include "core/gui_services.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/geometry.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_image.h"

GLUtesselator* gl_Tess_2D = nullptr;
GLUtesselator* gl_Tess_3D = nullptr;
float a_color[4] = {1, 1, 1, 1};
glFaceFn vc_fill_contour = normale_fill_ctr;
glFaceColorFn ctr_color_fn = normale_color;
float incidence[3] = {0, 0, 1};
int gl_view_width = 0;
int gl_view_height = 0;
Calcul* curCalcul = nullptr;
void (*glDrawResultsFn)(Calcul* calcul) = nullptr;
void (*glDrawElementsFn)() = nullptr;
glFisheyeImage solarPathsFisheyeImage = {nullptr, nullptr, 0, 0, 1.0f};

namespace {

// Faces below this opacity are drawn in the translucent pass.
constexpr float kOpaque = 0.991f;
// Length of the shadow volumes' sides, away from the sun.
constexpr float kShadowLength = 1e6f;

void GLAPIENTRY tessBegin(GLenum mode) { glBegin(mode); }
void GLAPIENTRY tessEnd() { glEnd(); }
void GLAPIENTRY tessVertex2D(void* data) { glVertex2fv(static_cast<const GLfloat*>(data)); }
void GLAPIENTRY tessVertex3D(void* data) { glVertex3fv(static_cast<const GLfloat*>(data)); }

typedef void(GLAPIENTRY* gluCallback)();

GLUtesselator* makeTess(void(GLAPIENTRY* vertex)(void*)) {
  GLUtesselator* t = gluNewTess();
  if (!t) return nullptr;
  // GLU takes every callback through one untyped function pointer type.
  gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<gluCallback>(tessBegin));
  gluTessCallback(t, GLU_TESS_VERTEX, reinterpret_cast<gluCallback>(vertex));
  gluTessCallback(t, GLU_TESS_END, reinterpret_cast<gluCallback>(tessEnd));
  daz_tess_use_pool(t);
  return t;
}

const float* optColor(int index) { return bqOptionsList[index].farray; }
bool optOn(int index) { return bqOptionsList[index].ivalue != 0; }

void drawResults() {
  if (curCalcul && glDrawResultsFn) glDrawResultsFn(curCalcul);
}

// Per face: 1 when the face turns away from the sun (its ring winds clockwise
// seen from the sun), else 0. Kept apart from the faces' counters, which
// hold the urban-model identifiers and the pixel counts of the computations.
std::vector<unsigned char> shadowMarks;

// Which way the ring turns seen from the sun: the sign of its Newell normal
// along d. The plane's normal is not used: its sign depends on how the face
// was given, and the volume's sides must face out whatever it is.
bool turnsAwayFromSun(const Contour* face, const float* d) {
  double n[3];
  NormaleNewell(face->points, face->count - 1, n);
  return n[0] * d[0] + n[1] * d[1] + n[2] * d[2] < 0;
}

// Sides of the shadow volume of one face: each ring edge p, q pushed away
// from the sun, wound so that the sides face out of the volume.
void shadowVolumeSides(const Contour* face, const float* d, bool away) {
  glBegin(GL_QUADS);
  for (int i = 0; i + 1 < face->count; ++i) {
    const float* p = face->points + 3 * i;
    const float* q = p + 3;
    const float p2[3] = {p[0] - kShadowLength * d[0], p[1] - kShadowLength * d[1], p[2] - kShadowLength * d[2]};
    const float q2[3] = {q[0] - kShadowLength * d[0], q[1] - kShadowLength * d[1], q[2] - kShadowLength * d[2]};
    if (away) {
      glVertex3fv(p);
      glVertex3fv(q);
      glVertex3fv(q2);
      glVertex3fv(p2);
    } else {
      glVertex3fv(p);
      glVertex3fv(p2);
      glVertex3fv(q2);
      glVertex3fv(q);
    }
  }
  glEnd();
}

void fillWithNormal(const Contour* face) {
  glNormal3fv(face->plane);
  vc_fill_contour(face);
}

// The floor under the scene, at its lowest height: it often lies in the very
// plane of a ground face, and drawn there it would win or lose against that
// face triangle by triangle (light and dark patches where the two
// triangulations round their depths apart). Pushed back, it shows only where
// no face covers it, in the same place in both passes.
void drawFloor(Groupe* scene) {
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 4.0f);
  draw_boite3D(scene->box, false);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// The floor's colour when lit: the default surface colour, toned by the view
// as a horizontal face of that colour would be.
void floorColor() {
  const float* c = optColor(kVcColorStart);
  const float k = std::fabs(incidence[2]);
  glColor4f(c[0] * k, c[1] * k, c[2] * k, 1.0f);
}

// Drawing lit by the sun with cast shadows. Each face casts a volume away
// from the sun; the stencil counts, per pixel, the volume sides in front of
// the visible surface: +1 for each side facing the viewer, -1 for each side
// facing away, so that a pixel inside some volume is left with a count.
void drawShaded(Groupe* scene) {
  a_color[3] = 1.0f;
  vc_init_color(scene);
  const float* d = dirSoleil.dir;
  // The sun below the horizon lights nothing: nothing at all is drawn.
  if (d[2] <= 0) return;
  const int n = scene->nbContours;
  if ((int)shadowMarks.size() < n) shadowMarks.resize(n);

  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glColor4fv(optColor(kUniformeColor));
  for (int i = 0; i < n; ++i) FILL_CONTOUR(&scene->contours[i]);
  drawFloor(scene);

  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 128, ~0u);
  for (int i = 0; i < n; ++i) shadowMarks[i] = turnsAwayFromSun(&scene->contours[i], d) ? 1 : 0;
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glCullFace(GL_BACK);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  for (int i = 0; i < n; ++i) shadowVolumeSides(&scene->contours[i], d, shadowMarks[i]);
  glCullFace(GL_FRONT);
  glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  for (int i = 0; i < n; ++i) shadowVolumeSides(&scene->contours[i], d, shadowMarks[i]);
  glDisable(GL_CULL_FACE);

  // Lit pass where no volume is counted.
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glStencilFunc(GL_EQUAL, 0, ~0u);
  glEnable(GL_LIGHT0);
  for (int i = 0; i < n; ++i) fillWithNormal(&scene->contours[i]);
  floorColor();
  drawFloor(scene);

  glDepthFunc(GL_LESS);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_NORMALIZE);
  wireframe_draw(scene, false);
  drawResults();
  if (optOn(kGrilleOn)) draw_grille(scene);
}

void drawHidden(Groupe* scene) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  a_color[3] = 1.0f;
  vc_init_color(scene);
  wireframe_draw(scene, false);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0.4f, 0.2f);
  bool translucent = false;
  for (int i = 0; i < scene->nbContours; ++i) {
    const Contour* f = &scene->contours[i];
    if (f->props.opacity >= kOpaque)
      vc_fill_contour(f);
    else
      translucent = true;
  }
  drawResults();
  if (optOn(kGrilleOn)) draw_grille(scene);
  if (translucent) {
    vc_init_color(scene);
    glDepthMask(GL_FALSE);
    for (int i = 0; i < scene->nbContours; ++i) {
      const Contour* f = &scene->contours[i];
      if (f->props.opacity >= kOpaque) continue;
      a_color[3] = f->props.opacity;
      vc_fill_contour(f);
    }
    a_color[3] = 1.0f;
    glDepthMask(GL_TRUE);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void drawXRay(Groupe* scene) {
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(0.75f, 0.0f);
  wireframe_draw(scene, false);
  glDepthMask(GL_FALSE);
  a_color[3] = bqOptionsList[kXRayTransparency].fvalue;
  const bool textures = optOn(kTexturesOn);
  for (int i = 0; i < scene->nbContours; ++i) {
    const Contour* f = &scene->contours[i];
    if (f->texture && textures) {
      glColor4f(0, 0, 0, a_color[3]);
      TEXTURE_CONTOUR(f);
    } else {
      ctr_color_fn(f, a_color);
      glColor4fv(a_color);
      FILL_CONTOUR(f);
    }
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  drawResults();
  if (optOn(kGrilleOn)) draw_grille(scene);
}

}  // namespace

// ---- Life cycle ----

void glInitContext() {
  glShadeModel(GL_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(1.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  const GLfloat ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  const GLfloat black[4] = {0, 0, 0, 1};
  const GLfloat white[4] = {1, 1, 1, 1};
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  const GLfloat specular[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const GLfloat emission[4] = {0, 0, 0, 0};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10.0f);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_TEXTURE_2D);
}

void glInitDrawing() {
  glInitContext();
  daz_drawing_init();
  daz_image_init();

  if (!gl_Tess_2D) gl_Tess_2D = makeTess(tessVertex2D);
  if (!gl_Tess_3D) gl_Tess_3D = makeTess(tessVertex3D);

  std::strcpy(dirSoleil.label, "Sun");
  dirSoleil.value = 0;
  setSolarPathsFisheyeImage(nullptr, 0, 0, 1.0f);
  glEnable(GL_TEXTURE_2D);
}

void glStopDrawing() {
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (gl_Tess_2D) gluDeleteTess(gl_Tess_2D);
  if (gl_Tess_3D) gluDeleteTess(gl_Tess_3D);
  gl_Tess_2D = gl_Tess_3D = nullptr;
}

// ---- Projections ----

void glProjectionToGL(Groupe* scene, const Projection* p, int w, int h, int x, int y) {
  gl_view_width = w;
  gl_view_height = h;
  glViewport(x, y, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Computing turns blending and texturing off for its counts; a view turns
  // back on what the drawing was set up with.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (p->code == kProjPerspective) {
    gluPerspective(bqOptionsList[kPerspAngle].fvalue, h > 0 ? (double)w / h : 1.0, 0.1, 1e7);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bqInitParaProjection(p);
    const float zmax = scene ? scene->box[5] : 0.0f;
    glTranslatef(p->panX, p->panY, scene ? p->distance - 3 * zmax : p->distance);
    glRotatef(-p->target[0], 1, 0, 0);
    glRotatef(p->pv[0], 0, 0, 1);
    if (scene) glTranslatef(-(scene->box[0] + scene->box[3]) / 2, -(scene->box[1] + scene->box[4]) / 2, 0);
    return;
  }
  glOrtho(x, w, y, h, -1e7, 1e7);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (p->code >= kProjIsoaire && p->code <= kProjSolarPaths) {
    bqInitSpherProjection(p);
    glTranslatef(w / 2.0f + p->panX, h / 2.0f + p->panY, 0);
    return;
  }
  bqInitParaProjection(p);
  glTranslatef(w / 2.0f + p->panX, h / 2.0f + p->panY, 0);
  glScalef(p->scale, p->scale, p->scale);
  glRotatef(-p->target[0], 1, 0, 0);
  glRotatef(p->pv[0], 0, 0, 1);
  if (scene)
    glTranslatef(-(scene->box[0] + scene->box[3]) / 2, -(scene->box[1] + scene->box[4]) / 2, -scene->box[5]);
  daz_set_transform();
}

void glDrawGroupe(Groupe* scene, const Projection* p, bool elements) {
  if (!scene || !p) return;
  if (scene->textured) glEnable(GL_TEXTURE_2D);
  if (p->shading && dirSoleil.valid) {
    drawShaded(scene);
  } else if (!p->hidden) {
    glEnable(GL_DEPTH_TEST);
    wireframe_draw(scene, true);
    if (optOn(kGrilleOn)) draw_grille(scene);
  } else if (!p->xray) {
    drawHidden(scene);
  } else {
    drawXRay(scene);
  }
  if (elements && optOn(kElementsOn) && !p->shading && glDrawElementsFn) glDrawElementsFn();
}

// ---- Faces ----

void FRAME_CONTOUR(const Contour* face) {
  if (face->count < 3) return;
  glVertexPointer(3, GL_FLOAT, 0, face->points);
  glDrawArrays(GL_LINE_LOOP, 0, face->count - 1);
}

void FILL_CONTOUR(const Contour* face) {
  if (face->count < 4) return;
  if (face->convex) {
    glVertexPointer(3, GL_FLOAT, 0, face->points);
    glDrawArrays(GL_POLYGON, 0, face->count - 1);
    return;
  }
  if (!gl_Tess_3D) return;
  static GLdouble v[3];
  gluTessNormal(gl_Tess_3D, face->plane[0], face->plane[1], face->plane[2]);
  DazTessPool made;
  gluTessBeginPolygon(gl_Tess_3D, &made);
  gluTessBeginContour(gl_Tess_3D);
  for (int i = 0; i < face->count - 1; ++i) {
    const float* p = face->points + 3 * i;
    v[0] = p[0];
    v[1] = p[1];
    v[2] = p[2];
    // GLU copies the coordinates; the float point is the vertex data.
    gluTessVertex(gl_Tess_3D, v, const_cast<float*>(p));
  }
  gluTessEndContour(gl_Tess_3D);
  gluTessEndPolygon(gl_Tess_3D);
}

void TEXTURE_CONTOUR(const Contour* face) {
  if (face->texture && face->convex && face->uv && face->count >= 4) {
    face->texture->draw3D(face->points, face->count - 1, face->uv, face->plane);
    return;
  }
  FILL_CONTOUR(face);
}

void material_fill_ctr(const Contour* face) {
  if (face->material)
    glColor4fv(face->material->color);
  else
    glColor4f(face->props.color[0], face->props.color[1], face->props.color[2], a_color[3]);
  FILL_CONTOUR(face);
}

void normale_fill_ctr(const Contour* face) {
  const SurfaceProps& s = face->props;
  if (face->texture && face->uv && optOn(kTexturesOn)) {
    glColor4f(s.color[0], s.color[1], s.color[2], a_color[3]);
    TEXTURE_CONTOUR(face);
    return;
  }
  const float* n = face->plane;
  const float k = std::fabs(n[0] * incidence[0] + n[1] * incidence[1] + n[2] * incidence[2]);
  a_color[0] = s.color[0] * k;
  a_color[1] = s.color[1] * k;
  a_color[2] = s.color[2] * k;
  glColor4fv(a_color);
  FILL_CONTOUR(face);
}

void material_color(const Contour* face, float* color) {
  const float* c = face->material ? face->material->color : face->props.color;
  color[0] = c[0];
  color[1] = c[1];
  color[2] = c[2];
}

void normale_color(const Contour* face, float* color) {
  color[0] = face->props.color[0];
  color[1] = face->props.color[1];
  color[2] = face->props.color[2];
}

void vc_init_color(Groupe* scene) {
  if (scene && scene->materials && scene->nbMaterials > 0) {
    vc_fill_contour = material_fill_ctr;
    ctr_color_fn = material_color;
    return;
  }
  const float* axes = bqGetProjectionAxes();
  incidence[0] = axes[6];
  incidence[1] = axes[7];
  incidence[2] = axes[8];
  vc_fill_contour = normale_fill_ctr;
  ctr_color_fn = normale_color;
}

void wireframe_draw(Groupe* scene, bool all) {
  glColor4fv(optColor(kHiliteColor));
  for (int i = 0; i < scene->nbContours; ++i)
    if (scene->contours[i].selected) FRAME_CONTOUR(&scene->contours[i]);
  if (!all && !optOn(kBordersOn)) return;
  glColor4fv(optColor(kBorderColor));
  if (scene->edges && scene->nbEdges > 0) {
    glVertexPointer(3, GL_FLOAT, 0, scene->edges);
    glDrawArrays(GL_LINES, 0, 2 * scene->nbEdges);
    return;
  }
  for (int i = 0; i < scene->nbContours; ++i)
    if (!scene->contours[i].selected) FRAME_CONTOUR(&scene->contours[i]);
}

void draw_grille(Groupe* scene) {
  const float step = bqOptionsList[kPasGrille].fvalue;
  if (step <= 2.9f) return;
  const float* b = scene->box;
  const float x0 = b[0] - step, y0 = b[1] - step;
  const float x1 = (std::trunc((b[3] - b[0]) / step) + 2) * step + x0 + 1;
  const float y1 = (std::trunc((b[4] - b[1]) / step) + 2) * step + y0 + 1;
  glColor4f(0.8f, 0.8f, 1.0f, 1.0f);
  glBegin(GL_LINES);
  for (float x = x0; x < x1; x += step) {
    glVertex3f(x, y0, 0);
    glVertex3f(x, y1, 0);
  }
  for (float y = y0; y < y1; y += step) {
    glVertex3f(x0, y, 0);
    glVertex3f(x1, y, 0);
  }
  glEnd();
}

void draw_boite3D(const float* box, bool sides) {
  const float x0 = box[0], y0 = box[1], z0 = box[2], x1 = box[3], y1 = box[4], z1 = box[5];
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glVertex3f(x0, y0, z0);
  glVertex3f(x1, y0, z0);
  glVertex3f(x1, y1, z0);
  glVertex3f(x0, y1, z0);
  if (sides) {
    glNormal3f(0, -1, 0);
    glVertex3f(x0, y0, z0);
    glVertex3f(x1, y0, z0);
    glVertex3f(x1, y0, z1);
    glVertex3f(x0, y0, z1);
    glNormal3f(1, 0, 0);
    glVertex3f(x1, y0, z0);
    glVertex3f(x1, y1, z0);
    glVertex3f(x1, y1, z1);
    glVertex3f(x1, y0, z1);
    glNormal3f(0, 1, 0);
    glVertex3f(x1, y1, z0);
    glVertex3f(x0, y1, z0);
    glVertex3f(x0, y1, z1);
    glVertex3f(x1, y1, z1);
    glNormal3f(-1, 0, 0);
    glVertex3f(x0, y1, z0);
    glVertex3f(x0, y0, z0);
    glVertex3f(x0, y0, z1);
    glVertex3f(x0, y1, z1);
  }
  glEnd();
}

void setSolarPathsFisheyeImage(const char* path, int x, int y, float scale) {
  glFisheyeImage& f = solarPathsFisheyeImage;
  if (path && f.path && std::strcmp(path, f.path) == 0) {
    f.x = x;
    f.y = y;
    f.scale = scale;
    return;
  }
  if (f.image) daz_image_delete(f.image);
  f.image = nullptr;
  f.x = f.y = 0;
  f.scale = 1.0f;
  std::free(f.path);
  f.path = nullptr;
  if (!path || std::strlen(path) < 4) return;
  f.image = daz_image_new(path, true, true);
  if (!f.image) {
    // The user named this image: the view is drawn without it, and says so.
    if (Bq) Bq->error(getLS("lsk_view_bg_1", true), path);
    return;
  }
  f.path = strdup(path);
  f.x = x;
  f.y = y;
  f.scale = scale;
}
