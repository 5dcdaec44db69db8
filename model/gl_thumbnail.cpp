/*
 * Renders a scene's lines from above with a parallel projection scaled to its box, then copies the
 * pixels out.
 */
#include "model/gl_thumbnail.h"

#include <FL/gl.h>

#include <algorithm>

#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "model/scene.h"

void glVignetteGroupe(Groupe* scene, int w, int h, unsigned char* out) {
  if (!scene || !out || w <= 0 || h <= 0) return;
  // A copy, so that fitting the scale leaves the shared default projection unchanged.
  Projection p = *bqGetDefaultProjection(kProjParallel);
  // The tighter axis decides: a 50 by 20 box in a 101 by 101 image gets min(100 / 50, 100 / 20) =
  // 2.
  const float dx = scene->box[3] - scene->box[0];
  const float dy = scene->box[4] - scene->box[1];
  // A scene flat along one axis fits by the other; an empty one keeps scale 1.
  if (dx > 0 && dy > 0)
    p.scale = std::min((w - 1) / dx, (h - 1) / dy);
  else if (dx > 0)
    p.scale = (w - 1) / dx;
  else if (dy > 0)
    p.scale = (h - 1) / dy;

  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(1.0f, 1.0f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);

  glProjectionToGL(scene, &p, w, h, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glColor3f(0.1f, 0.1f, 0.1f);
  if (scene->edges && scene->nbEdges > 0) {
    glVertexPointer(3, GL_FLOAT, 0, scene->edges);
    // Each edge is two points, hence twice nbEdges vertices.
    glDrawArrays(GL_LINES, 0, 2 * scene->nbEdges);
  } else {
    for (int i = 0; i < scene->nbContours; ++i) FRAME_CONTOUR(&scene->contours[i]);
  }
  glViewBytesArray(0, 0, w, h, out, false);
}
