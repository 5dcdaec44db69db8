// Solar access point panel: the column titles, and for each shown day its
// totals, a bar chart of its hours and a table of its hourly values.
#include <FL/gl.h>

#include <cmath>
#include <cstdio>

#include "analyses/element.h"
#include "analyses/solar_access.h"
#include "analyses/solar_day.h"
#include "core/options.h"
#include "toolkit/daz_text.h"

namespace {

bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// An option without a colour array leaves the current GL colour in force, so text drawn next keeps
// the colour set before it.
void colorOption(int index) {
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], 1.0f);
}

// Goes through erasRounded rather than a plain cast because a value that is not finite, or too
// large for an int, has no defined cast; it comes back as -999999 instead.
int roundHalfAway(float v) { return erasRounded(v); }

void text(const char* s, int align, float x, float y) { daz_string_draw(s, align, x, y, 0.0f); }

void rect(float x0, float y0, float x1, float y1) { glRectf(x0, y0, x1, y1); }

// A duration of the panel: below 0.06 h shows as the zero duration.
void sunshineText(float hours, char* out) {
  if (hours < 0.06f && hours > -0.06f) hours = 0;
  if (option(kCompareInPercent))
    sprintf(out, "%i", roundHalfAway(hours));
  else
    sprintf(out, "%s", FORMAT_DUREE(hours));
}

struct Kinds {
  bool dir, dif, ref;
  // Floats per hour group. Direct counts twice because it brings the sunshine along with its
  // energy: direct and diffuse together give 2 + 1 = 3 floats, direct alone 2, no flags 0.
  int group() const { return 2 * dir + dif + ref; }
};

Kinds kinds() { return {eras_res_direct != 0, eras_res_diffused != 0, eras_res_reflected != 0}; }

// Hour slots drawn for a day: from the sunrise's slot up to the sunset's.
void hourRange(const jourSolaire& day, int* first, int* end) {
  *first = static_cast<int>(day.lever + 0.5f);
  // Slot h is centred on hour h, hence the half added before truncating, and the end is exclusive.
  // Sunrise at 5.2 and sunset at 18.7 give first 5 and end 20, so slots 5 to 19 are drawn. The cap
  // at 24 keeps readers inside the day's 24 groups.
  int e = static_cast<int>(day.coucher + 0.5f) + 1;
  *end = e < 24 ? e : 24;
}

// The values of kind k (0 direct, 1 diffuse, 2 reflected, 3 sunshine) in an
// hour group, or false when the flags leave it out.
bool groupValue(const Kinds& k, const float* group, int kind, float* out) {
  // Walks the group in storage order (direct, diffuse, reflected, sunshine last), stepping over
  // only the kinds that are stored. With direct and reflected, the sunshine is at index 2; with
  // all three it is at index 3.
  int i = 0;
  if (k.dir && kind == 0) return *out = group[i], true;
  if (k.dir) i++;
  if (k.dif && kind == 1) return *out = group[i], true;
  if (k.dif) i++;
  if (k.ref && kind == 2) return *out = group[i], true;
  if (k.ref) i++;
  if (k.dir && kind == 3) return *out = group[i], true;
  return false;
}

const float kKindColors[4][3] = {{0.7f, 0, 0}, {0, 0.7f, 0}, {0, 0, 0.7f}, {0.7f, 0.7f, 0}};

// Expects 24 groups of G floats, so it may only be called on hourly results. The y axis points up:
// the chart hangs below y, its bottom edge at y - H - 5.
void hourChart(const jourSolaire& day, const float* groups, int x, int y) {
  const Kinds k = kinds();
  const int G = k.group();
  int H = bqOptionsList[kHourResHeight].ivalue;
  const float yb = static_cast<float>(y - H - 5);
  const float X0 = static_cast<float>(x + 120);
  float M = -1e30f, m = 1e30f;
  for (int i = 0; i < 24 * G; i++) {
    if (groups[i] > M) M = groups[i];
    if (groups[i] < m) m = groups[i];
  }
  // With no kinds stored the loop never ran and M and m still hold their start values; equal
  // bounds make the test below skip the bars.
  if (G == 0) M = m = 0;
  // A day whose values all lie strictly between -1 and 1 is drawn as flat, rather than having tiny
  // values stretched to the full height. Percentages keep their small values.
  if (!option(kCompareInPercent) && M < 1 && M > -1 && m < 1 && m > -1) M = m = 0;

  glColor3f(0.7f, 0.7f, 0.7f);
  rect(X0, yb, X0 + 432, yb + H);
  daz_string_font(0, 9, 0, -1.0f);
  float ly = yb + H - 10;
  const char* legends[4] = {"Dir.", "Diff.", "Ref.", "SunS./hr"};
  const bool shown[4] = {k.dir, k.dif, k.ref, k.dir};
  for (int kind = 0; kind < 4; kind++) {
    if (!shown[kind]) continue;
    // The legend's blue is brighter than the bars' to stay readable on grey.
    if (kind == 2)
      glColor3f(0, 0, 1);
    else
      glColor3fv(kKindColors[kind]);
    text(legends[kind], 4, X0 - 2, ly);
    ly -= 13;
  }

  // Values compared in percent with zeros may not be finite: no bars then.
  if (M > m && std::isfinite(M - m)) {
    const float R = M - m;
    // Height of the zero line above the chart's bottom. With H = 100, M = 300 and m = -100, R is
    // 400 and the line sits at 25, leaving 75 pixels for positive bars and 25 for negative ones.
    const float z0 = static_cast<float>(erasRounded(H * (m < 0 ? -m : m) / R, true));
    glColor3f(0.6f, 0.6f, 0.6f);
    glBegin(GL_LINES);
    glVertex2f(X0, yb + z0);
    glVertex2f(X0 + 432, yb + z0);
    glEnd();
    // These ranges cover only the hours drawn, whereas M and m were taken over all 24 slots.
    float lo[4] = {100000, 100000, 100000, 100000}, hi[4] = {-100000, -100000, -100000, -100000};
    int first = 0, end = 0;
    hourRange(day, &first, &end);
    const float base = yb + z0;
    for (int h = first; h < end; h++) {
      const float xh = X0 + 18 * h;
      const float* g = groups + h * G;
      // An hour is 18 pixels wide (24 x 18 = 432, the frame's width); its four bars stand side by
      // side around xh, between the vertical lines drawn at 9 pixels either side.
      const float spans[4][2] = {{xh - 7, xh - 4}, {xh - 4, xh - 1}, {xh - 1, xh + 2}, {xh + 3, xh + 5}};
      for (int kind = 0; kind < 4; kind++) {
        float v = 0;
        if (!groupValue(k, g, kind, &v)) continue;
        if (v < lo[kind]) lo[kind] = v;
        if (v > hi[kind]) hi[kind] = v;
        // Signed, so a negative value hangs below the zero line. In the scale above, 300 gives 75
        // and -100 gives -25.
        float height = v / R * H;
        // Sunshine in hours would be invisible on the energy scale, so a full hour fills the whole
        // space above the zero line: 0.5 with H = 100 and z0 = 25 gives 37.5, rounded to 38.
        // Percentages share the common scale.
        if (kind == 3 && !option(kCompareInPercent)) {
          const int rounded = roundHalfAway(v * (v < 0 ? z0 : H - z0));
          // Without this, the no-value mark would be drawn as a bar nearly a million pixels long.
          height = rounded == kElementNoValue ? 0.0f : static_cast<float>(rounded);
        }
        glColor3fv(kKindColors[kind]);
        rect(spans[kind][0], base, spans[kind][1], base + height);
      }
    }
    daz_string_font(0, 9, 0, -1.0f);
    float ty = yb + H - 10;
    char s[64];
    for (int kind = 0; kind < 4; kind++) {
      if (!shown[kind]) continue;
      glColor3fv(kKindColors[kind]);
      if (kind == 3 && !option(kCompareInPercent))
        snprintf(s, sizeof s, "%.1f / %.1f", lo[kind], hi[kind]);
      else
        snprintf(s, sizeof s, "%i / %i", roundHalfAway(lo[kind]), roundHalfAway(hi[kind]));
      text(s, 0, X0 + 434, ty);
      ty -= 13;
    }
  }

  daz_string_font(0, 9, 0, -1.0f);
  glColor3f(0.6f, 0.7f, 0.7f);
  glBegin(GL_LINES);
  for (int h = 0; h < 24; h++) {
    const float lx = static_cast<float>(static_cast<int>(X0 + 9) + 18 * h);
    glVertex2f(lx, yb - 6);
    glVertex2f(lx, yb + H);
  }
  glEnd();
  colorOption(kTextColor);
  char s[8];
  for (int h = 0; h < 24; h += 3) {
    snprintf(s, sizeof s, "%i", h);
    // The shift roughly centres the label on its hour, more for two digits than for one.
    text(s, 0, X0 + 18 * h - (h >= 10 ? 5 : 2), yb - 10);
  }
  text(" h (solar time)", 0, X0 + 427, yb - 12);
  daz_string_font(0, 12, 0, -1.0f);
}

// The hourly table below a day; returns the y of its last row.
int hourTable(SolarAccess* sa, const jourSolaire& day, const float* groups, int x, int y) {
  const Kinds k = kinds();
  const int G = k.group();
  y -= 15;
  glColor3f(0.3f, 0.3f, 0.3f);
  text("Hours", 0, static_cast<float>(x + 110), static_cast<float>(y));
  int first = 0, end = 0;
  hourRange(day, &first, &end);
  char s[64];
  for (int h = first; h < end; h++) {
    const float* g = groups + h * G;
    glColor3f(0.3f, 0.3f, 0.3f);
    snprintf(s, sizeof s, "%i :", h);
    text(s, 4, static_cast<float>(x + 180), static_cast<float>(y));
    int col = x + 210;
    float total = 0;
    const int widths[3] = {60, 60, 70};
    for (int kind = 0; kind < 3; kind++) {
      float v = 0;
      if (!groupValue(k, g, kind, &v)) continue;
      total += v;
      // The threshold follows the rounding: -0.3 prints as 0 and keeps the normal colour.
      colorOption(v < -0.5f ? kHiliteColor : kTextColor);
      snprintf(s, sizeof s, "%i", roundHalfAway(v));
      text(s, 0, static_cast<float>(col), static_cast<float>(y));
      col += widths[kind];
    }
    colorOption(kTextColor);
    // Percentages of different kinds do not add up to a percentage of the total, so no sum is
    // shown.
    if (option(kCompareInPercent))
      snprintf(s, sizeof s, "-");
    else
      snprintf(s, sizeof s, "%i", roundHalfAway(total));
    text(s, 0, static_cast<float>(col), static_cast<float>(y));
    float sun = 0;
    if (groupValue(k, g, 3, &sun)) {
      colorOption(sun < 0 ? kHiliteColor : kTextColor);
      if (option(kCompareInPercent))
        snprintf(s, sizeof s, "%i", roundHalfAway(sun));
      else
        snprintf(s, sizeof s, "%s", FORMAT_DUREE(sun));
      text(s, 0, static_cast<float>(col + 60), static_cast<float>(y));
    }
    y -= 15;
  }
  (void)sa;
  // The loop has already stepped one row too far. From y = 200, three hours are written at 185,
  // 170 and 155, y ends at 140 and 155 is returned.
  return y + 15;
}

}  // namespace

void SolarAccess::drawPointHeader(int x, int y) {
  const Kinds k = kinds();
  daz_string_font(1, 12, 0, -1.0f);
  const float fy = static_cast<float>(y);
  text("Point(s)", 0, static_cast<float>(x + 30), fy);
  text("Day", 0, static_cast<float>(x + 140), fy);
  int col = x + 210;
  // These column steps (60, 60, 70) must stay equal to the widths in drawPointResult and
  // hourTable, or titles and values drift apart.
  if (k.dir) text("Direct", 0, static_cast<float>(col), fy), col += 60;
  if (k.dif) text("Diffused", 0, static_cast<float>(col), fy), col += 60;
  if (k.ref) text("Reflected", 0, static_cast<float>(col), fy), col += 70;
  text("TOTAL", 0, static_cast<float>(col), fy);
  if (k.dir) text("Sunshine duration", 0, static_cast<float>(col + 60), fy);
}

int SolarAccess::drawPointResult(PointElement* element, int x, int y, int, int, float* values) {
  if (!element || !values) return y;
  const Kinds k = kinds();
  const int G = k.group();
  const int n = eras_res_hours ? 24 : 1;
  // Each day holds its hour groups, then five totals that are present whatever the flags: direct,
  // diffuse, reflected, their total, sunshine. Hourly direct and diffuse give 3 x 24 + 5 = 77
  // floats, the totals starting at 72.
  const int perDay = G * n + 5;
  const int readDay = readWhat[1];
  const bool single = element->pointOn() >= 1;
  PointElement::resShowPoint(values, x + 10, y);
  const float* complete = values + 3;
  float fy = static_cast<float>(y);
  char s[64];
  for (int d = 0; d < usedJours_nb; d++) {
    // readDay is 0 for all days, else a day's rank counted from 1.
    if (readDay >= 1 && d != readDay - 1) continue;
    const jourSolaire& day = usedJours[d];
    const float* groups = complete + d * perDay;
    const float* T = groups + G * n;
    colorOption(kTextColor);
    daz_string_font(1, 12, 0, -1.0f);
    snprintf(s, sizeof s, "%s %i", day.mois >= 1 && day.mois <= 12 ? data_mois[day.mois - 1].nom : "?", day.jour);
    text(s, 0, static_cast<float>(x + 140), fy);
    daz_string_font(0, 12, 0, -1.0f);
    int col = x + 210;
    const float totals[3] = {T[0], T[1], T[2]};
    const bool shown[3] = {k.dir, k.dif, k.ref};
    const int widths[3] = {60, 60, 70};
    for (int kind = 0; kind < 3; kind++) {
      if (!shown[kind]) continue;
      formatValue(totals[kind], s);
      colorOption(totals[kind] < 0 ? kHiliteColor : kTextColor);
      text(s, 0, static_cast<float>(col), fy);
      col += widths[kind];
    }
    formatValue(T[3], s);
    colorOption(T[3] < 0 ? kHiliteColor : kTextColor);
    text(s, 0, static_cast<float>(col), fy);
    if (k.dir) {
      sunshineText(T[4], s);
      colorOption(T[4] < 0 ? kHiliteColor : kTextColor);
      text(s, 0, static_cast<float>(col + 60), fy);
    }
    const int yi = static_cast<int>(fy);
    // The hours flag must stay in this test and the table's: without it a day holds a single
    // group, and both would read past it.
    const bool chart = eras_res_hours && (single || readDay >= 1);
    if (chart) hourChart(day, groups, x, yi);
    // The table starts under the chart, so that the two never overlap.
    const int below = chart ? bqOptionsList[kHourResHeight].ivalue + 10 : 0;
    if (eras_res_hours && (single || element->nbPoints == 1) && (readDay >= 1 || usedJours_nb == 1))
      fy = static_cast<float>(hourTable(this, day, groups, x, yi - below));
    fy -= 15;
  }
  if (!single && readDay == 0 && usedJours_nb < 3) fy -= 25;
  return static_cast<int>(fy + 15);
}
