/*
 * Maps result values to colours along a scale of stops and draws what depends on them: the legend
 * panel with its scale box, the graph of a line's values, and filled or outlined iso-levels. A
 * caller sets range, stops and mode, then runs init, which derives the gradient step, the level
 * count and, for the level modes, a table of colours. valueColor only reads these, so a change
 * without a new init can give stale colours. The legend and the graph share courbes_colorizer,
 * while the iso-level functions receive their scale as an argument. Only the legend panel saves
 * and restores the GL state it changes.
 */
#include "analyses/colorizer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "core/key_labels.h"
#include "core/options.h"
#include "model/gl_overlay.h"
#include "model/projection.h"
#include "model/registry.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_text.h"

Colorizer* courbes_colorizer = nullptr;

namespace {

// Marks a grid node without a value. It is compared with ==, so a grid must hold exactly this
// float.
constexpr float kNoValue = -999999.0f;
// The product mark in the legend's corner.
constexpr const char kProductMark[] = "Brisquel";
// Labels of the colour scale stand at least this far apart: the height of
// their text.
constexpr float kLabelPitch = 14.0f;
// The colour scale ends this far above the view's bottom, or above the
// projection information drawn there.
constexpr int kLegendMargin = 4;

void copy3(float* to, const float* from) { memcpy(to, from, 3 * sizeof(float)); }

void setOptionColor(int index, float alpha) {
  // An option without a colour array leaves the current GL colour in place.
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], alpha);
}

void rect(float x1, float y1, float x2, float y2) { glRectf(x1, y1, x2, y2); }

// A count from a float that may be huge or not a number.
int boundedCount(float value) {
  // Written as a negated test so that NaN, which fails every comparison, also gives 0.
  if (!(value > 0.0f)) return 0;
  // Converting a float beyond the range of int is undefined in C++, hence the cap before the cast.
  return value > 1e6f ? 1000000 : static_cast<int>(value);
}

// What the projection information covers of the view's bottom when the view
// shows it: the band of the parallel views, the tallest, in which results
// are drawn.
int infosHeight() { return bqOptionsList[kProjInfosOn].ivalue ? glProjectionInfosHeight(kProjParallel) : 0; }

// Falls back to "?" for null data, data without a registry entry and an entry without a title, so
// the result can go straight to a %s.
const char* entryTitle(int kind, void* data) {
  Glyphe* entry = data ? bqGetGlypheByData(kind, data) : nullptr;
  return entry && entry->title ? entry->title : "?";
}

// The fallback may fill 64 bytes and formatValue is given no size, so text must have room for
// both.
void formatWith(Analysis* analysis, float value, char* text) {
  if (analysis)
    analysis->formatValue(value, text);
  else
    snprintf(text, 64, "%.2f", value);
}

}  // namespace

// ---- The scale ----

Colorizer::Colorizer(int n)
    : gradientStep(0.0f),
      levelColors(nullptr),
      levelCapacity(0),
      levelCount(0),
      ratios(nullptr),
      stops(nullptr),
      nbStops(n > 0 ? n : 1),
      autoRange(1),
      min(0.0f),
      max(1.0f),
      dataMin(0.0f),
      dataMax(1.0f),
      levelsByStep(0),
      levelStep(1.0f),
      requestedLevels(10),
      levelStyle(kLevelFill),
      mode(kColorGradient),
      alpha(1.0f) {
  // calloc leaves every stop black at ratio 0. If either array fails, both are dropped and nbStops
  // becomes 0, which makes the setters and valueColor do nothing.
  stops = static_cast<float(*)[3]>(calloc(nbStops, sizeof *stops));
  ratios = static_cast<float*>(calloc(nbStops, sizeof *ratios));
  if (!stops || !ratios) {
    free(stops);
    free(ratios);
    stops = nullptr;
    ratios = nullptr;
    nbStops = 0;
    return;
  }
  // Black between the ends, until the caller sets them.
  for (int i = 1; i < nbStops - 1; i++) ratios[i] = 1.0f / (nbStops - 1);
  // Blue for the first stop and red for the last. With a single stop only the blue is set, since
  // index 0 is then also the last.
  stops[0][2] = 1.0f;
  if (nbStops > 1) {
    stops[nbStops - 1][0] = 1.0f;
    ratios[nbStops - 1] = 1.0f;
  }
}

Colorizer::~Colorizer() {
  free(stops);
  free(levelColors);
  free(ratios);
}

// Changes the stop only. In the level modes the colours were copied into levelColors, so the new
// colour shows after the next init.
void Colorizer::setColor(int i, float r, float g, float b) {
  if (i < 0 || i >= nbStops) return;
  stops[i][0] = r;
  stops[i][1] = g;
  stops[i][2] = b;
}

void Colorizer::setColor(int i, const float* rgb) {
  if (rgb) setColor(i, rgb[0], rgb[1], rgb[2]);
}

void Colorizer::setColor(int i, int r, int g, int b) {
  // Dividing by 255.0f selects the float overload and maps 255 to 1.0; 256 wraps round to 0.
  setColor(i, (r % 256) / 255.0f, (g % 256) / 255.0f, (b % 256) / 255.0f);
}

void Colorizer::setColor(int i, int rgba) {
  // The unsigned copy keeps the sign bit out of the shifts when red is 128 or more: 0xFF8000FF
  // gives 1.0, 0.502 and 0.
  const unsigned int c = static_cast<unsigned int>(rgba);
  setColor(i, ((c >> 24) & 255) / 255.0f, ((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f);
}

void Colorizer::setRatio(int i, float ratio) {
  // NaN fails the range test and is ignored too. Order is not checked: valueColor stops at the
  // first ratio that reaches the value, so callers must keep the ratios ascending.
  if (i < 0 || i >= nbStops || !(ratio >= 0.0f && ratio <= 1.0f)) return;
  ratios[i] = ratio;
}

int colorizerLevelsOfStep(float min, float max, float step) {
  if (!(step > 0.0f)) return 0;
  // Counts level values rather than intervals, rounding range / step to the nearest whole number
  // and adding 1. From 0 to 10 by 3 gives 4.83, so 4 levels (0, 3, 6, 9); from 0 to 11 gives 5.17,
  // so 5, the last at 12.
  int count = boundedCount((max - min) / step + 1.0f + 0.5f);
  if (count < 1) count = 1;
  if (min + count * step < max) count++;
  return count;
}

// The order matters: the step is made positive before it divides the range, the count is settled
// and capped before the colour array is sized, and the colours come last because they depend on
// all of these.
void Colorizer::init() {
  gradientStep = nbStops > 1 ? (max - min) / (nbStops - 1) : 0.0f;
  if (!(levelStep > 0.0f)) levelStep = 1.0f;
  // A single level over a range would show the legend's first colour
  // alone beside a drawing of every colour up to the last.
  const int fewest = max > min ? kColorizerMinLevels : 1;

  if (levelsByStep) {
    levelCount = colorizerLevelsOfStep(min, max, levelStep);
    // A step wider than the range makes one band: its two ends are the
    // range's own, and no value lies past them.
    if (levelCount < fewest) {
      // From 0 to 10 with a step of 25 the count is 1; it becomes 2 with a step of 10, so the
      // levels are 0 and 10.
      levelCount = fewest;
      levelStep = max - min;
    }
    // courbesFrameNiveaux loops over requestedLevels, so it must agree with levelCount in this
    // branch as well.
    requestedLevels = levelCount;
  } else {
    if (requestedLevels < fewest) requestedLevels = fewest;
    levelCount = requestedLevels;
    // The levels include both ends, so there is one interval fewer than levels: 11 levels from 0
    // to 100 stand 10 apart.
    levelStep = levelCount > 1 ? (max - min) / (levelCount - 1) : max - min;
  }
  // The capped levels are spread over the whole range again, so the last still falls on max: from
  // 0 to 118, 60 levels stand 2 apart.
  if (requestedLevels > kColorizerMaxLevels) {
    levelCount = requestedLevels = kColorizerMaxLevels;
    levelStep = (max - min) / (kColorizerMaxLevels - 1);
  }
  // An empty (or reversed) range has no width to divide into levels.
  if (!(levelStep > 0.0f) || std::isinf(levelStep)) levelStep = 1.0f;

  // The gradient modes compute each colour from the stops and need no table.
  if (mode != kColorLevels && mode != kColorRatiosLevels) return;
  if (levelCount > levelCapacity || !levelColors) {
    free(levelColors);
    levelCapacity = 0;
    // One entry more than the levels, for values past the last one. levelCapacity counts levels,
    // so it is also the highest valid index.
    levelColors = static_cast<float(*)[3]>(malloc(sizeof *levelColors * (levelCount + 1)));
    if (!levelColors) {
      // Without the table a level mode could not colour anything, so the scale falls back to the
      // plain gradient.
      mode = kColorGradient;
      return;
    }
    levelCapacity = levelCount;
  }
  // The mode is switched to the matching gradient while the table is filled; otherwise valueColor
  // would read the very entries being written. It must be put back afterwards.
  const int kept = mode;
  mode = kept == kColorLevels ? kColorGradient : kColorRatiosGradient;
  float v = min;
  for (int i = 0; i <= levelCount; i++) {
    float black[3] = {0.0f, 0.0f, 0.0f};
    valueColor(v, black);
    copy3(levelColors[i], black);
    v += levelStep;
  }
  mode = kept;
}

// The early returns leave rgb as it was, so callers preset it. Tests are negated so that NaN takes
// the first colour of the scale instead of reaching an index computation.
void Colorizer::valueColor(float v, float* rgb) {
  if (!stops || nbStops < 1) return;
  switch (mode) {
    case kColorGradient: {
      const float g = gradientStep;
      if (!(g > 0.0f) || !(v >= min)) {
        copy3(rgb, stops[0]);
        return;
      }
      // q is the position counted in stops. With 3 stops from 0 to 10 the step is 5, so 7 gives q
      // = 1.4: stop 1 mixed with 40 % of stop 2.
      const float q = (v - min) / g;
      // Stopping here for q at or past the last stop keeps k + 1 inside the array and the cast
      // within int.
      if (!(q < nbStops - 1)) {
        copy3(rgb, stops[nbStops - 1]);
        return;
      }
      const int k = static_cast<int>(q);
      const float f = (v - (min + k * g)) / g;
      for (int c = 0; c < 3; c++) rgb[c] = stops[k][c] + (stops[k + 1][c] - stops[k][c]) * f;
      return;
    }
    case kColorLevels:
    case kColorRatiosLevels: {
      if (!levelColors) return;
      // The array may be smaller than the count if the mode changed without
      // a new init.
      const int last = levelCount < levelCapacity ? levelCount : levelCapacity;
      if (!(v >= min) || !(levelStep > 0.0f)) {
        copy3(rgb, levelColors[0]);
        return;
      }
      const float q = (v - min) / levelStep;
      // A value between two levels takes the colour of the upper one, which is why the legend
      // labels read "<=". With min 0 and step 10, 25 gives q = 2.5 and entry 3, the colour of 30.
      // Values below min take entry 0.
      const int entry = q >= last ? last : static_cast<int>(q) + 1;
      copy3(rgb, levelColors[entry]);
      return;
    }
    case kColorRatiosGradient: {
      if (!ratios) return;
      const float range = max - min;
      const float t = range > 0.0f ? (v - min) / range : 0.0f;
      if (!(t > ratios[0])) {
        copy3(rgb, stops[0]);
        return;
      }
      // Finds the segment whose upper ratio is the first to reach t. With ratios 0, 0.2 and 1, t =
      // 0.6 stops at j = 2, and f = 0.4 / 0.8 = 0.5 mixes stops 1 and 2 equally.
      int j = 1;
      while (j < nbStops && !(ratios[j] >= t)) j++;
      if (j >= nbStops) {
        copy3(rgb, stops[nbStops - 1]);
        return;
      }
      const float span = ratios[j] - ratios[j - 1];
      if (!(span > 0.0f)) {
        copy3(rgb, stops[j]);
        return;
      }
      const float f = (t - ratios[j - 1]) / span;
      for (int c = 0; c < 3; c++) rgb[c] = stops[j - 1][c] + (stops[j][c] - stops[j - 1][c]) * f;
      return;
    }
    default:
      rgb[0] = rgb[1] = rgb[2] = 0.0f;
      return;
  }
}

// ---- The colour-scale box ----

// Entries stand 22 pixels apart, each a colour square of 18 over a grey
// shadow with its label beside it, the first (min) at the bottom. When the
// box would run below `bottom` they stand closer, squares and shadows
// shrunk alike, and only every few are labelled, as many as the text's
// height leaves room for; the first and the last always are.
void Colorizer::draw(Calcul* calcul, int x, int y, int bottom) {
  Analysis* analysis = calcul ? calcul->analysis : nullptr;
  const int L = levelCount;
  const bool levels = mode == kColorLevels || mode == kColorRatiosLevels;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // y is the box's top. At the full pitch, 10 levels make it 22 * 10 + 44 = 264 pixels high.
  float pitch = 22.0f, boxBottom = fy + 1 - 22.0f * L - 44;
  if (boxBottom < bottom) {
    boxBottom = static_cast<float>(bottom);
    // Below the first entry: its shadow and its label's descent.
    if (L > 1) pitch = std::fmin(22.0f, std::fmax(0.0f, (fy - 22 - 6 - bottom) / (L - 1)));
  }
  setOptionColor(kLegendBgColor, 0.8f);
  rect(fx, fy + 1, fx + 110, boxBottom);
  daz_string_font(3, 12, 0, -1.0f);

  char label[200];
  char text[160];
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  // Without a range every value has the colour of min: one entry says it.
  if (!(max > min)) {
    const float ys = fy - 22;
    glColor3f(0.5f, 0.5f, 0.5f);
    rect(fx + 5, fy - 24, fx + 25, ys + 16);
    if (levels && levelColors)
      copy3(rgb, levelColors[0]);
    else
      valueColor(min, rgb);
    glColor3fv(rgb);
    rect(fx + 3, ys, fx + 23, ys + 18);
    formatWith(analysis, min, text);
    setOptionColor(kTextColor, 1.0f);
    daz_string_draw(text, 0, fx + 28, ys + 4, 0.0f);
    return;
  }
  // Keeps the proportion of 18 to 22 at every pitch, so squares never overlap.
  const float square = pitch * 18 / 22;
  // Counts down from the top: entry L - 1 is at fy - 22 and entry 0 is the lowest. With fy 300,
  // bottom 20 and 60 levels the pitch is 252 / 59 = 4.27, which puts entry 0 at 26, 6 pixels above
  // the bottom.
  auto entryY = [&](int i) { return fy - 22 - pitch * (L - 1 - i); };
  // The shadows first: closer entries would cover their squares' edges.
  glColor3f(0.5f, 0.5f, 0.5f);
  for (int i = 0; i < L; i++) rect(fx + 5, entryY(i) - 2, fx + 25, entryY(i) + square - 2);
  // Labels at least a line of text apart.
  const int every = pitch >= kLabelPitch ? 1 : static_cast<int>(std::ceil(kLabelPitch / std::fmax(pitch, 0.01f)));
  for (int i = 0; i < L; i++) {
    const float ys = entryY(i);
    const float v = min + i * levelStep;
    // The bound matters when the mode or count changed without init and the table is shorter than
    // the level count.
    if (levels && levelColors && i <= levelCapacity)
      copy3(rgb, levelColors[i]);
    else
      valueColor(v, rgb);
    glColor3fv(rgb);
    rect(fx + 3, ys, fx + 23, ys + square);
    const bool lastOne = i == L - 1;
    // Skips a regular label too close to the last one. With 60 levels at a pitch of 4.27, every is
    // 4: entry 52 is labelled, but 56 is only 3 entries from 59 and is left out.
    if (!(i == 0 || lastOne || (i % every == 0 && L - 1 - i >= every))) continue;
    const char* prefix = "";
    // With a fixed range, values may lie outside it, so the last entry reads ">=" and, in the
    // gradient modes, the first reads "<=". When the range follows the data, gradient labels need
    // no prefix.
    if (levels)
      prefix = lastOne && !autoRange ? ">= " : "<= ";
    else if (!autoRange)
      prefix = lastOne ? ">= " : i == 0 ? "<= " : "";
    formatWith(analysis, v, text);
    snprintf(label, sizeof label, "%s%s", prefix, text);
    setOptionColor(kTextColor, 1.0f);
    // Centres the text on the square: at the full height of 18 this is ys + 4, the offset of the
    // single-entry label above.
    daz_string_draw(label, 0, fx + 28, ys + square / 2 - 5, 0.0f);
  }
}

// ---- The legend panel ----

void courbesDrawEchelleValeurs(Calcul* calcul, int x, int y, int w, int h) {
  // The attribute stack covers the viewport, depth test and matrix mode but not the matrices
  // themselves, which are pushed separately. Every push needs its pop at the end, so no return may
  // be added in between.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit per pixel, so the coordinates below are window pixels.
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);

  const float fx = static_cast<float>(x), top = static_cast<float>(y + h);
  setOptionColor(kLegendBgColor, 0.8f);
  rect(fx, top, fx + w, top - 40);

  daz_string_font(0, 10, 0, -1.0f);
  setOptionColor(kTextColor, 1.0f);
  daz_string_draw(kProductMark, 4, fx + w - 5, top - 12, 0.0f);

  Analysis* analysis = calcul ? calcul->analysis : nullptr;
  Element* element = calcul ? calcul->element : nullptr;
  char title[700];
  snprintf(title, sizeof title, "%s - <%s> - <%s>", analysis ? Key2Str(analysis->key) : "?",
           entryTitle(kGlypheModele, calcul ? calcul->groupe : nullptr),
           entryTitle(kGlypheElement, element));
  daz_string_font(1, 12, 0, -1.0f);
  daz_string_draw(title, 0, fx + 5, top - 14, 0.0f);

  const bool clearSite = bqOptionsList[kCompareToClearSite].ivalue != 0;
  if (calcul && (calcul->comparedTo || clearSite)) {
    char note[400];
    // The clear site is tested first: comparedTo may be null when that option is on, and is known
    // to be set otherwise.
    snprintf(note, sizeof note, "compared to <%s> values",
             clearSite ? "Clear site" : entryTitle(kGlypheModele, calcul->comparedTo->groupe));
    glColor3f(0.7f, 0.0f, 0.0f);
    daz_string_draw(note, 0, fx + daz_string_width(title) + 15, top - 14, 0.0f);
    setOptionColor(kTextColor, 1.0f);
  }

  if (analysis && element) {
    char results[512] = "";
    analysis->resultsTitle(results, element->type);
    daz_string_draw(results, 0, fx + 5, top - 34, 0.0f);
  }

  // The scale box starts just below the 40-pixel title band, and a polyline gets one only when its
  // results are drawn in 3D.
  if (element && courbes_colorizer &&
      (element->type == kElementZone || element->type == kElementMulti ||
       (element->type == kElementPolyline && bqOptionsList[kResDraw3D].ivalue)))
    courbes_colorizer->draw(calcul, x, y + h - 42, y + kLegendMargin + infosHeight());

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

// ---- The graph of a line's values ----

void courbesDrawCourbesValeurs(Analysis* analysis, float* values, int n, int x, int y, int w, int h) {
  if (!courbes_colorizer) return;
  Colorizer* c = courbes_colorizer;
  const float min = c->min, max = c->max;
  const float ox = static_cast<float>(x + 100), oy = static_cast<float>(y + 30);
  daz_string_font(0, 11, 0, -1.0f);
  // The value at the horizontal axis: 0, or min when negative values have to fit. With min -20,
  // max 80 and h 220, R is 100, k is 2 pixels per unit and zero lies 40 pixels above the axis.
  const float b = min < 0.0f ? min : 0.0f;
  float k = 0.0f;
  float rgb[4] = {0.0f, 0.0f, 0.0f, 1.0f};

  // A reversed range leaves k at 0: the axes are still drawn, but no curve, range bar or ticks.
  if (max >= min) {
    float R = max - b;
    // Equal ends above 0 scale to the value itself, so a flat line of 5 stands at full height; the
    // 1 avoids dividing by 0 when both are 0.
    if (max == min) R = max != 0.0f ? std::fabs(max) : 1.0f;
    if (!(R > 0.0f)) R = 1.0f;
    k = (h - 20) / R;
    if (values && n > 0) {
      const float dx = static_cast<float>(w - 120) / n;
      glColor4f(0.75f, 0.75f, 0.75f, 0.5f);
      glBegin(GL_LINES);
      // Starts at 1 because point 0 lies on the vertical axis drawn below.
      for (int i = 1; i < n; i++) {
        glVertex2f(ox + i * dx, oy);
        glVertex2f(ox + i * dx, oy + (values[i] - b) * k);
      }
      glEnd();
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < n; i++) {
        c->valueColor(values[i], rgb);
        glColor4f(rgb[0], rgb[1], rgb[2], 1.0f);
        glVertex2f(ox + i * dx, oy + (values[i] - b) * k);
      }
      glEnd();
    }
  }

  glLineWidth(2.0f);
  glColor3f(0.0f, 0.0f, 0.5f);
  glBegin(GL_LINES);
  glVertex2f(ox, oy);
  glVertex2f(static_cast<float>(x + w - 5), oy);
  glVertex2f(ox, oy);
  glVertex2f(ox, oy + h);
  glEnd();
  glLineWidth(1.0f);
  daz_string_draw("Points", 0, w / 2.0f, oy - 15, 0.0f);

  const int z = static_cast<int>(-b * k);
  // When every value is negative, zero lies above the graph and is not drawn: from -50 to -10 with
  // h 220, k is 5 and z is 250, over the limit of 200.
  if (z >= 0 && z <= h - 20) {
    daz_string_draw("0", 0, ox - 10, oy + z - 3, 0.0f);
    glColor3f(0.7f, 0.7f, 0.7f);
    glBegin(GL_LINES);
    glVertex2f(ox, oy + z);
    glVertex2f(static_cast<float>(x + w - 5), oy + z);
    glEnd();
  }

  if (max < min) return;
  const int ymin = static_cast<int>(oy + (min - b) * k);
  const int ymax = static_cast<int>(oy + (max - b) * k);
  const float bx = static_cast<float>(x + 5);
  float low[3] = {0.0f, 0.0f, 0.0f}, high[3] = {0.0f, 0.0f, 0.0f};
  c->valueColor(min, low);
  c->valueColor(max, high);
  glLineWidth(5.0f);
  glBegin(GL_LINES);
  glColor3fv(low);
  // From the axis up to min the bar has one colour, a stretch that exists when min is above 0. The
  // second segment has a different colour at each end, which GL blends, so intermediate stops do
  // not appear.
  glVertex2f(bx, oy);
  glVertex2f(bx, static_cast<float>(ymin - 1));
  glVertex2f(bx, static_cast<float>(ymin));
  glColor3fv(high);
  glVertex2f(bx, static_cast<float>(ymax));
  glEnd();
  glLineWidth(1.0f);
  char text[64];
  glColor3f(0.0f, 0.0f, 0.5f);
  snprintf(text, sizeof text, "%.1f", max);
  daz_string_draw(text, 0, static_cast<float>(x + 11), static_cast<float>(ymax - 3), 0.0f);
  snprintf(text, sizeof text, "%.1f", min);
  daz_string_draw(text, 0, static_cast<float>(x + 11), static_cast<float>(ymin - 3), 0.0f);
  glColor4f(0.75f, 0.75f, 0.75f, 0.5f);
  glBegin(GL_LINES);
  glVertex2f(static_cast<float>(x + 40), static_cast<float>(ymax));
  glVertex2f(static_cast<float>(x + w - 20), static_cast<float>(ymax));
  glVertex2f(static_cast<float>(x + 40), static_cast<float>(ymin));
  glVertex2f(static_cast<float>(x + w - 20), static_cast<float>(ymin));
  glEnd();

  const float D = max - b;
  // The comparisons are strict, so a span of exactly 100 falls to the > 50 case and gets a tick of
  // 10.
  const float tick = D > 30000 ? 5000 : D > 10000 ? 2000 : D > 5000 ? 1000 : D > 3000 ? 400
                   : D > 1000 ? 200 : D > 500 ? 100 : D > 200 ? 50 : D > 100 ? 20 : D > 50 ? 10
                   : D > 10 ? 5 : D > 1 ? 1 : D > 0 ? 0.1f : 1;
  // A range far beyond the largest tick step would draw ticks without end.
  constexpr int kMaxTicks = 1000;
  int ticks = 0;
  // Ticks count from the base, not from multiples of the step: from -7 to 13 the span is 20 and
  // the tick 5, giving -2, 3, 8 and 13. The cap also ends the loop if the step is too small to
  // change t.
  for (float t = b + tick; t <= max && ticks < kMaxTicks; t += tick, ticks++) {
    const float yy = oy + static_cast<int>((t - b) * k);
    glColor4f(0.75f, 0.75f, 0.75f, 0.5f);
    glBegin(GL_LINES);
    glVertex2f(static_cast<float>(x + 95), yy);
    glVertex2f(static_cast<float>(x + w - 20), yy);
    glEnd();
    formatWith(analysis, t, text);
    glColor3f(0.0f, 0.0f, 0.5f);
    daz_string_draw(text, 0, static_cast<float>(x + 60), yy - 3, 0.0f);
  }
}

// ---- Iso-levels ----

void courbesFillNiveaux(float* grid, int nx, int ny, Colorizer* c) {
  if (!grid || !c || nx < 2 || ny < 2) return;
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  glBegin(GL_QUADS);
  for (int j = 1; j < ny; j++) {
    for (int i = 1; i < nx; i++) {
      // The corners go round the cell, as GL_QUADS requires. The size_t casts keep the index
      // product from overflowing int on large grids.
      const float* corner[4] = {grid + 4 * (static_cast<size_t>(j - 1) * nx + i - 1),
                                grid + 4 * (static_cast<size_t>(j - 1) * nx + i),
                                grid + 4 * (static_cast<size_t>(j) * nx + i),
                                grid + 4 * (static_cast<size_t>(j) * nx + i - 1)};
      if (corner[0][3] == kNoValue && corner[1][3] == kNoValue && corner[2][3] == kNoValue &&
          corner[3][3] == kNoValue)
        continue;
      for (const float* p : corner) {
        float a = 0.0f;  // a node without a value fades out
        // A corner without a value keeps the colour last computed, at opacity 0. The fade appears
        // only if the caller has enabled blending.
        if (p[3] != kNoValue) {
          c->valueColor(p[3], rgb);
          a = c->alpha;
        }
        glColor4f(rgb[0], rgb[1], rgb[2], a);
        glVertex3fv(p);
      }
    }
  }
  glEnd();
}

void courbesFrameNiveaux(float* grid, int nx, int ny, Colorizer* c) {
  if (!grid || !c || nx < 2 || ny < 2) return;
  // Over a fill, lines are darkened to 60 % so that they stand out from bands of the same colour.
  const float shade = c->levelStyle == kLevelFillFrame ? 0.6f : 1.0f;
  glBegin(GL_LINES);
  float level = c->min;
  for (int k = 0; k < c->requestedLevels; k++, level += c->levelStep) {
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    c->valueColor(level, rgb);
    glColor4f(rgb[0] * shade, rgb[1] * shade, rgb[2] * shade, 1.0f);
    for (int j = 0; j < ny - 1; j++) {
      for (int i = 0; i < nx - 1; i++) {
        float* p00 = grid + 4 * (static_cast<size_t>(j) * nx + i);
        float* p10 = grid + 4 * (static_cast<size_t>(j) * nx + i + 1);
        float* p01 = grid + 4 * (static_cast<size_t>(j + 1) * nx + i);
        float* p11 = grid + 4 * (static_cast<size_t>(j + 1) * nx + i + 1);
        // Each cell is split along the diagonal from p10 to p01. Both triangles interpolate that
        // shared edge between the same two nodes, so their segments meet there, and no cell has an
        // ambiguous crossing.
        compute_a_triangle(p00, p00[3], p01, p01[3], p10, p10[3], level);
        compute_a_triangle(p10, p10[3], p01, p01[3], p11, p11[3], level);
      }
    }
  }
  glEnd();
}

namespace {

// A value equal to the level counts as below it. A triangle therefore has either no crossed edge
// or exactly two, even when the line passes through a corner.
bool crossed(float sa, float sb, float level) {
  return (sa <= level && sb > level) || (sb <= level && sa > level);
}

// Call only for an edge that crossed accepts: its two values then differ, so the division is valid
// and f stays within 0 to 1.
void crossing(const float* a, float sa, const float* b, float sb, float level) {
  const float f = (level - sa) / (sb - sa);
  glVertex3f(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f);
}

}  // namespace

void compute_a_triangle(float* p0, float s0, float* p1, float s1, float* p2, float s2, float level) {
  // With values 10, 20, 30 and level 20, edge 0-1 is not crossed but the other two are: the
  // segment runs from p1 itself (f = 0) to the middle of edge 2-0 (f = 0.5).
  const bool e01 = crossed(s0, s1, level);
  const bool e12 = crossed(s1, s2, level);
  const bool e20 = crossed(s2, s0, level);
  if (e12 && e20) {
    crossing(p1, s1, p2, s2, level);
    crossing(p2, s2, p0, s0, level);
  } else if (e20 && e01) {
    crossing(p2, s2, p0, s0, level);
    crossing(p0, s0, p1, s1, level);
  } else if (e01 && e12) {
    crossing(p0, s0, p1, s1, level);
    crossing(p1, s1, p2, s2, level);
  }
}
