#include "model/gl_draw_spherical.h"

#include <cmath>
#include <cstdio>

#include "analyses/eras_solar.h"
#include "analyses/solar_paths.h"
#include "core/options.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_text.h"

namespace {

constexpr float kDegToRad = 0.0174532f;

const float* optColor(int index) { return bqOptionsList[index].farray; }
bool optOn(int index) { return bqOptionsList[index].ivalue != 0; }

void background(const Projection* p, float ray) {
  const glFisheyeImage& f = solarPathsFisheyeImage;
  if (p->code == kProjSolarPaths && f.image) {
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    glScalef(f.scale, f.scale, 1);
    const GLboolean textured = glIsEnabled(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_2D);
    f.image->draw(f.x, f.y, true);
    if (!textured) glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    return;
  }
  glColor4fv(optColor(kSkyColor));
  daz_draw_ellipse(GL_POLYGON, 1, 0, 0, 0, ray, ray, 0, 360);
}

// Faces without hidden-part removal: filled in face order, then outlined.
void plainFaces(Groupe* scene, bool fill) {
  if (fill) {
    for (int i = 0; i < scene->nbContours; ++i) {
      const Contour* f = &scene->contours[i];
      glColor4f(f->props.color[0], f->props.color[1], f->props.color[2], 1.0f);
      glProjeteFillContour(f);
    }
  }
  for (int i = 0; i < scene->nbContours; ++i) {
    const Contour* f = &scene->contours[i];
    const int n = bqProjetePoints(f->points, f->count, true);
    if (n < 2) continue;
    glColor4fv(optColor(f->selected ? kHiliteColor : kBorderColor));
    glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
    glDrawArrays(GL_LINE_STRIP, 0, n);
  }
}

void stereoSectors(const Projection* p, float ray) {
  const bool zenithal = std::fabs(p->pv[0] - p->target[0]) < 0.005f &&
                        std::fabs(p->pv[1] - p->target[1]) < 0.005f;
  if (optOn(kStereoSectors) && zenithal) {
    glColor4f(0.9f, 0.9f, 0.9f, 1.0f);
    daz_string_font(0, 10, 0, -1);
    char label[16];
    for (int e = 10; e <= 80; e += 10) {
      const float a = e * kDegToRad;
      const float r = std::cos(a) / (std::sin(a) + 1.0001f) * ray;
      daz_draw_ellipse(GL_LINE_LOOP, 1, 0, 0, 0, r, r, 0, 360);
      // The text is ISO-8859-1: 0xB0 is its degree sign.
      std::snprintf(label, sizeof label, "%i\xB0", e);
      daz_string_draw(label, 0, -5, r + 1, 0);
    }
  }
  if (optOn(kVisionSectors)) {
    glLineWidth(2.0f);
    glColor4f(0, 0, 0.7f, 1);
    daz_draw_ellipse(GL_LINE_LOOP, 1, 0, 0, 0, 0.2f * ray, 0.1f * ray, 0, 360);
    glColor4f(0, 1, 0, 1);
    daz_draw_ellipse(GL_LINE_LOOP, 1, 0, 0, 0, 0.66f * ray, 0.33f * ray, 0, 360);
    glColor4f(1, 0, 0, 1);
    daz_draw_ellipse(GL_LINE_STRIP, 1, 0, 0, 0, ray, 0.83f * ray, 180, 360);
    daz_draw_ellipse(GL_LINE_STRIP, 1, 0, 0, 0, ray, 0.93f * ray, 0, 180);
    glLineWidth(1.0f);
  }
}

// The label of an hour line, 10 pixels beyond its last point along its last
// segment.
void hourLabel(const float* pts, int n, int hour) {
  const float* last = pts + 2 * (n - 1);
  const float* prev = pts + 2 * (n - 2);
  float dx = last[0] - prev[0], dy = last[1] - prev[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 0) {
    dx /= len;
    dy /= len;
  }
  char text[8];
  std::snprintf(text, sizeof text, "%i", hour);
  daz_string_draw(text, 16, last[0] + 10 * dx, last[1] + 10 * dy, 0);
}

void solarPathsChart(float latitude, float ray) {
  const float* hilite = optColor(kHiliteColor);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_LINES);
  glVertex2f(0, -ray);
  glVertex2f(0, ray);
  glVertex2f(-ray, 0);
  glVertex2f(ray, 0);
  glEnd();
  glColor4fv(hilite);
  daz_string_font(1, 12, 0, -1);
  daz_string_draw("N", 0, -4, ray + 5, 0);
  daz_string_draw("S", 0, -4, -15 - ray, 0);
  daz_string_draw("E", 0, ray + 5, -4, 0);
  daz_string_draw("W", 0, -15 - ray, -4, 0);

  daz_string_font(0, 11, 0, -1);
  char text[32];
  arc2D arc;
  for (int month = 1; month <= 12; ++month) {
    if (!erasSetArcJourSolaire(&arc, 15, month, latitude)) continue;
    glColor4f(1, 1, 1, 1);
    daz_draw_ellipse(GL_LINE_STRIP, 1, ray * arc.cx, ray * arc.cy, 0, ray * arc.r, ray * arc.r,
                     360 - arc.a1, 360 - arc.a0);
    glColor4fv(optColor(kTextColor));
    if (month <= 6) {
      std::snprintf(text, sizeof text, "--- %s.15", data_mois[month - 1].nom);
      daz_string_draw(text, 0, ray * arc.ex + 1, ray * arc.ey - 2, 0);
    } else {
      std::snprintf(text, sizeof text, "%s.15 ---", data_mois[month - 1].nom);
      daz_string_draw(text, 4, -ray * arc.ex + 1, ray * arc.ey - 2, 0);
    }
  }
  glColor4fv(hilite);
  const int solstices[3] = {3, 6, 12};
  for (int month : solstices) {
    if (!erasSetArcJourSolaire(&arc, 21, month, latitude)) continue;
    daz_draw_ellipse(GL_LINE_STRIP, 1, ray * arc.cx, ray * arc.cy, 0, ray * arc.r, ray * arc.r,
                     360 - arc.a1, 360 - arc.a0);
  }

  float lat = std::fabs(latitude);
  if (lat < 0.0001f) lat = 0.0001f;
  if (lat > 89.9f) lat = 89.9f;
  erasInitDessinArcHeure(lat);
  static float pts[2 * 400];
  for (int hour = 1; hour <= 11; ++hour) {
    if (erasSetArcHeureSolaire(&arc, (float)hour, lat) != 1) continue;
    const float a0 = (arc.a0 < 90 ? 180 : 360) - arc.a0;
    const float a1 = (arc.a1 < 90 ? 180 : 360) - arc.a1;
    const float r = ray * arc.r;
    const int n = bqEllipsePoints(pts, r, r, -ray * arc.cx, ray * arc.cy, a1 < a0 ? a0 + 180 : a0, a1);
    if (n < 2) continue;
    if (latitude < 0)
      for (int i = 0; i < n; ++i) pts[2 * i + 1] = -pts[2 * i + 1];
    glVertexPointer(2, GL_FLOAT, 0, pts);
    glColor4f(0, 1, 0, 1);
    glDrawArrays(GL_LINE_STRIP, 0, n);
    glColor4f(1, 1, 1, 1);
    hourLabel(pts, n, hour);
    // The afternoon line mirrors the morning one about the meridian.
    for (int i = 0; i < n; ++i) pts[2 * i] = -pts[2 * i];
    glColor4f(0, 1, 0, 1);
    glDrawArrays(GL_LINE_STRIP, 0, n);
    glColor4f(1, 1, 1, 1);
    hourLabel(pts, n, 24 - hour);
  }
  if (solarPathsFisheyeImage.image) {
    glColor4f(0, 0, 0, 1);
    daz_draw_ellipse(GL_LINE_LOOP, 1, 0, 0, 0, ray, ray, 0, 360);
  }
}

}  // namespace

void glProjeteGroupe(Groupe* scene, const Projection* p, bool fill) {
  if (!p) return;
  const float ray = p->scale;
  glDisable(GL_DEPTH_TEST);
  background(p, ray);
  glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
  if (scene && !p->hidden) {
    plainFaces(scene, fill);
  } else if (scene && scene->bsp) {
    vc_init_color(scene);
    if (p->xray) {
      a_color[3] = bqOptionsList[kXRayTransparency].fvalue;
      bspTreeTraverse(scene->bsp, p->pv, gl_vc_projete_contour_xray);
    } else {
      bspTreeTraverse(scene->bsp, p->pv, gl_vc_projete_contour);
    }
  }
  if (p->code == kProjStereographic) stereoSectors(p, ray);
  if (p->code == kProjSolarPaths) {
    const float latitude = scene ? scene->site.latitude : bqOptionsList[kLatitude].fvalue;
    solarPathsChart(latitude, ray);
    return;
  }
  glColor4f(1, 1, 1, 1);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
}
