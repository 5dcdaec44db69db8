#include "analyses/solar_paths.h"

#include <cmath>

#include <GL/gl.h>

#include <cstdio>

#include "analyses/eras_solar.h"
#include "core/options.h"
#include "model/geometry.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_text.h"

static const double kD2R = 0.0174532;
static const double kR2D = 57.2957795;
static const double kPi = 3.14159265358979;

// Degrees brought into [0, 360).
static float angle360(double degrees) {
  double a = degrees - 360.0 * trunc(degrees / 360.0);
  if (a < 0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return (float)a;
}

int erasSetArcJourSolaire(arc2D* arc, int day, int month, float latitude) {
  if (!arc) return 0;
  const int n = bqErasMoisJourToNum(month, day);
  if (n == 0) return 0;
  const double d = declinaison_jour((short)n);
  const double phi = latitude * kD2R;
  // The day's path is the circle of centre (0, Yc) and radius R in the chart.
  const double big = sin(phi) + sin(d);
  if (big == 0) return 0;  // a straight line through the centre: no circle
  const double yc = cos(phi) / big;
  const double r = fabs(cos(d) / big);
  if (fabs(yc) > 1e-5) {
    // Height where the circle crosses the rim: (Yc^2 + 1 - R^2) / (2 Yc),
    // written in the form that does not lose its digits on near-straight paths.
    const double y = sin(d) / cos(phi);
    if (y != 0 && fabs(y) <= 1) {
      double q = fabs(yc - y) / r;
      if (q > 1) q = 1;
      double a = atan2(sqrt(1 - q * q), q);
      if (y > yc) a = kPi - a;
      double start, end;
      if (yc > 0) {
        start = 5 * kPi / 2 - a;
        end = a + 5 * kPi / 2;
      } else {
        start = a + kPi / 2;
        end = kPi / 2 - a;
      }
      arc->cx = 0;
      arc->cy = (float)yc;
      arc->r = (float)r;
      arc->a0 = angle360(start * kR2D);
      arc->a1 = angle360(end * kR2D);
      arc->ex = (float)sqrt(1 - y * y);
      arc->ey = (float)y;
      return 1;
    }
  }
  if (fabs(yc) + r < 1) {
    // The whole circle lies in the chart: a day without sunset.
    arc->cx = 0;
    arc->cy = (float)yc;
    arc->r = (float)r;
    arc->a0 = 0;
    arc->a1 = 360;
    arc->ex = 0;
    arc->ey = 0;
    return 1;
  }
  return 0;
}

// The solstice paths that bound the hour lines.
static arc2D arcJuin, arcDecembre;
static int arcJuinOk = 0, arcDecembreOk = 0;

int erasInitDessinArcHeure(float latitude) {
  arcJuinOk = erasSetArcJourSolaire(&arcJuin, 21, 6, latitude);
  arcDecembreOk = erasSetArcJourSolaire(&arcDecembre, 21, 12, latitude);
  return arcDecembreOk;
}

// Of the two intersections of circles, the one on the side of the hour line's
// end: for northern latitudes the second before noon and the first after it,
// the reverse in the south.
static bool pickIntersection(const float* c1, float r1, const float* c2, float r2, float t,
                             float latitude, float* out) {
  float p1[2], p2[2];
  if (!IntersectionCercles(c1, r1, c2, r2, p1, p2)) return false;
  const bool second = latitude > 0 ? t < 12 : !(t < 12);
  const float* p = second ? p2 : p1;
  out[0] = p[0];
  out[1] = p[1];
  return std::isfinite(out[0]) && std::isfinite(out[1]);
}

static bool inChart(const float* p) { return p[0] * p[0] + p[1] * p[1] <= 1.0f; }

// Angle of the line from the centre to p, degrees in [0, 360) (the slope's
// angle, as the chart drawing expects).
static float slopeAngle(const float* p, const float* centre) {
  const double dx = p[0] - centre[0];
  const double dy = p[1] - centre[1];
  double a;
  if (dx != 0)
    a = atan(dy / dx);
  else
    a = dy >= 0 ? kPi / 2 : -kPi / 2;
  return angle360(a * kR2D);
}

int erasSetArcHeureSolaire(arc2D* arc, float t, float latitude) {
  if (!arc || t == 12 || t == 24) return 0;
  const bool north = latitude >= 0;
  const arc2D& main = north ? arcJuin : arcDecembre;
  const arc2D& other = north ? arcDecembre : arcJuin;
  const int mainOk = north ? arcJuinOk : arcDecembreOk;
  const int otherOk = north ? arcDecembreOk : arcJuinOk;
  if (!mainOk) return 0;

  const double phi = latitude * kD2R;
  float centre[2];
  float radius;
  centre[1] = (float)(-tan(phi));
  if (fabs(t - 18) >= 0.0001) {
    const double hAngle = (t - 12) * 15.0 * kD2R;
    radius = (float)fabs(1.0 / (cos(phi) * sin(hAngle)));
    centre[0] = (float)(-1.0 / (cos(phi) * tan(hAngle)));
  } else {
    radius = (float)fabs(1.0 / cos(phi));
    centre[0] = 0;
  }

  const float mainCentre[2] = {main.cx, main.cy};
  float p[2], q[2];
  if (!pickIntersection(mainCentre, main.r, centre, radius, t, latitude, p) || !inChart(p))
    return 0;
  bool haveQ = false;
  if (otherOk) {
    const float otherCentre[2] = {other.cx, other.cy};
    haveQ = pickIntersection(otherCentre, other.r, centre, radius, t, latitude, q) && inChart(q);
  }
  if (!haveQ) {
    // Ends on the chart's rim (the horizon) instead.
    const float origin[2] = {0, 0};
    if (!pickIntersection(origin, 1.0f, centre, radius, t, latitude, q)) return 0;
  }

  const float a1 = slopeAngle(p, centre);
  const float a2 = slopeAngle(q, centre);
  arc->cx = centre[0];
  arc->cy = centre[1];
  arc->r = radius;
  arc->a0 = t < 12 ? a2 : a1;
  arc->a1 = t < 12 ? a1 : a2;
  arc->ex = p[0];
  arc->ey = p[1];
  return 1;
}

// The label of an hour line, 10 pixels beyond its last point along its last
// segment.
static void hourLabel(const float* pts, int n, int hour) {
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

// The chart over the solar-paths view of the scene drawing: axes and
// compass letters, the paths of the 15th of every month with their labels,
// the solstice and equinox paths and the hour lines, mirrored about the
// meridian for the afternoon.
void erasDrawSolarPathsChart(float latitude, float ray) {
  const float* hilite = bqOptionsList[kHiliteColor].farray;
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
    glColor4fv(bqOptionsList[kTextColor].farray);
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
