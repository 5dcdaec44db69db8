/*
 * Writes the current projection's values over the bottom of the view, in window-sized coordinates
 * with the origin at the bottom left. glDrawProjectionInfos saves both matrix stacks, draws the
 * band first so that the text lies on it, fills the rows from the top down, and restores the
 * matrices. One text buffer serves every row, so each line is drawn before the next is formatted.
 * The depth test is left off and the modelview stack current on return.
 */
#include "model/gl_overlay.h"

#include <FL/gl.h>

#include <cstdio>

#include "core/gui_services.h"
#include "core/key_labels.h"
#include "core/options.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_text.h"

namespace {

const float* optColor(int index) { return bqOptionsList[index].farray; }

// Opacity runs from 0.8 at the left edge to 0 at the right; the fade shows only if blending is
// already enabled, as it is not switched on here.
void band(int w, float h) {
  const float* bg = optColor(kLegendBgColor);
  glBegin(GL_QUADS);
  glColor4f(bg[0], bg[1], bg[2], 0.8f);
  glVertex2f(0, 0);
  glColor4f(bg[0], bg[1], bg[2], 0.0f);
  glVertex2f((float)w, 0);
  glVertex2f((float)w, h);
  glColor4f(bg[0], bg[1], bg[2], 0.8f);
  glVertex2f(0, h);
  glEnd();
}

void northArrow(int w, float zRotation) {
  glColor4fv(optColor(kTextColor));
  daz_string_font(0, 13, 0, -1);
  daz_string_draw("North:", 0, (float)(w - 65), 10, 0);
  glPushMatrix();
  // Translating before rotating turns the arrow about its own origin, which is the triangle's
  // centroid: its heights -8, -8 and 16 add up to 0, so it spins in place.
  glTranslatef((float)(w - 15), 15, 0);
  glRotatef(zRotation, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  glColor4f(0, 0, 1, 1);
  glVertex2f(-12, -8);
  glVertex2f(12, -8);
  glColor4f(1, 1, 0, 1);
  glVertex2f(0, 16);
  glEnd();
  glColor4fv(optColor(kBorderColor));
  glBegin(GL_LINE_LOOP);
  glVertex2f(-12, -8);
  glVertex2f(12, -8);
  glVertex2f(0, 16);
  glEnd();
  glPopMatrix();
}

}  // namespace

// Both heights leave 11 units above the top row's baseline: 29 + 11 = 40 for three rows, 44 + 11 =
// 55 for four.
int glProjectionInfosHeight(int code) { return code == kProjSolarPaths ? 40 : 55; }

void glDrawProjectionInfos(Groupe* scene, const Projection* p, int w, int h) {
  if (!p) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);

  const bool solar = p->code == kProjSolarPaths;
  band(w, static_cast<float>(glProjectionInfosHeight(p->code)));
  const float ys[4] = {44, 31, 18, 5};
  // Only three rows exist here, so no solar branch may use y[3].
  const float ysSolar[3] = {29, 16, 3};
  const float* y = solar ? ysSolar : ys;
  const float* text = optColor(kTextColor);
  const float* hilite = optColor(kHiliteColor);
  char line[256];

  daz_string_font(4, 12, 0, -1);
  glColor4fv(text);
  std::snprintf(line, sizeof line, "  Projection: %s", Key2Str(p->code));
  daz_string_draw(line, 0, 5, y[0], 0);
  // Measured while line still holds the projection's name: a width of 120 puts the next text at
  // 150. The sun's label and the latitude share this place, so the latitude is written only
  // without shading.
  const float beside = 5.0f + daz_string_width(line) + 25.0f;
  if (p->shading) {
    glColor4fv(hilite);
    daz_string_draw(dirSoleil.label, 0, beside, y[0], 0);
  }
  glColor4fv(text);

  if (solar && !p->shading) {
    const float latitude = scene ? scene->site.latitude : bqOptionsList[kLatitude].fvalue;
    glColor4fv(hilite);
    std::snprintf(line, sizeof line, "Latitude: %.1f", latitude);
    daz_string_draw(line, 0, beside, y[0], 0);
    glColor4fv(text);
    std::snprintf(line, sizeof line, "  View point: [%f %.2f %.2f]", p->pv[0], p->pv[1], p->pv[2]);
    daz_string_draw(line, 0, 5, y[1], 0);
    std::snprintf(line, sizeof line, "         Ray: %.2f", p->scale);
    daz_string_draw(line, 0, 5, y[2], 0);
  } else if (p->code == kProjParallel || p->code == kProjPerspective) {
    // In these two projections pv[0] and target[0] hold angles, not coordinates as in the other
    // views.
    std::snprintf(line, sizeof line, "  Z rotation: %.1f [deg]", p->pv[0]);
    daz_string_draw(line, 0, 5, y[1], 0);
    std::snprintf(line, sizeof line, "  X rotation: %.1f [deg]", p->target[0]);
    daz_string_draw(line, 0, 5, y[2], 0);
    if (p->code == kProjPerspective)
      std::snprintf(line, sizeof line, "       Angle: %.2f", bqOptionsList[kPerspAngle].fvalue);
    else
      std::snprintf(line, sizeof line, "       scale: %f", p->scale);
    daz_string_draw(line, 0, 5, y[3], 0);
    northArrow(w, p->pv[0]);
  } else {
    std::snprintf(line, sizeof line, "  View point: [%f %.2f %.2f]", p->pv[0], p->pv[1], p->pv[2]);
    daz_string_draw(line, 0, 5, y[1], 0);
    if (solar) {
      std::snprintf(line, sizeof line, "         Ray: %.2f", p->scale);
      daz_string_draw(line, 0, 5, y[2], 0);
    } else {
      std::snprintf(line, sizeof line, "Target point: [%.2f %.2f %.2f]", p->target[0], p->target[1],
                    p->target[2]);
      daz_string_draw(line, 0, 5, y[2], 0);
      std::snprintf(line, sizeof line, "         Ray: %.2f", p->scale);
      daz_string_draw(line, 0, 5, y[3], 0);
    }
  }

  // glPopMatrix acts on the current mode's stack, so each mode is selected before its pop.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
