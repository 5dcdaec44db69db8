/*
 * Paints a spherical view in layers with the depth test off, so what is drawn later covers what is
 * already there. glProjeteGroupe lays down the sky disc or the fisheye image, then the faces, then
 * the stereographic sectors or the solar chart. Without hidden-part removal the faces are taken in
 * scene order and outlined last; with it, a traversal of the scene's tree from the view point
 * decides their order. Projected outlines pass through the shared bqPROJSTACK array.
 */
#include "model/gl_draw_spherical.h"

#include <cmath>
#include <cstdio>

#include "core/options.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_text.h"

void (*glSolarPathsChartFn)(float latitude, float ray) = nullptr;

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
    // Texturing is turned off afterwards only if it was off before, so the caller's state
    // survives.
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
    // n, not f->count, is the number of projected points to draw; fewer than two make no line.
    const int n = bqProjetePoints(f->points, f->count, true);
    if (n < 2) continue;
    glColor4fv(optColor(f->selected ? kHiliteColor : kBorderColor));
    glVertexPointer(2, GL_FLOAT, 0, bqPROJSTACK);
    glDrawArrays(GL_LINE_STRIP, 0, n);
  }
}

void stereoSectors(const Projection* p, float ray) {
  // The elevation rings are circles about the centre only when the view axis is vertical, hence
  // the match in x and y.
  const bool zenithal = std::fabs(p->pv[0] - p->target[0]) < 0.005f &&
                        std::fabs(p->pv[1] - p->target[1]) < 0.005f;
  if (optOn(kStereoSectors) && zenithal) {
    glColor4f(0.9f, 0.9f, 0.9f, 1.0f);
    daz_string_font(0, 10, 0, -1);
    char label[16];
    for (int e = 10; e <= 80; e += 10) {
      // Elevation e falls at cos e / (1 + sin e) of the disc's radius: 30 degrees gives 0.866 /
      // 1.5001, about 0.577 of ray, and 80 degrees about 0.087.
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
    // The two halves share the radius ray, so they meet at 0 and 180 degrees although their other
    // radii differ.
    daz_draw_ellipse(GL_LINE_STRIP, 1, 0, 0, 0, ray, 0.83f * ray, 180, 360);
    daz_draw_ellipse(GL_LINE_STRIP, 1, 0, 0, 0, ray, 0.93f * ray, 0, 180);
    glLineWidth(1.0f);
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
      // Set after vc_init_color, which therefore cannot overwrite the x-ray alpha.
      a_color[3] = bqOptionsList[kXRayTransparency].fvalue;
      bspTreeTraverse(scene->bsp, p->pv, gl_vc_projete_contour_xray);
    } else {
      bspTreeTraverse(scene->bsp, p->pv, gl_vc_projete_contour);
    }
  }
  if (p->code == kProjStereographic) stereoSectors(p, ray);
  if (p->code == kProjSolarPaths) {
    const float latitude = scene ? scene->site.latitude : bqOptionsList[kLatitude].fvalue;
    if (glSolarPathsChartFn) glSolarPathsChartFn(latitude, ray);
    // Leaving here keeps the white centre point off the solar chart.
    return;
  }
  glColor4f(1, 1, 1, 1);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
}
