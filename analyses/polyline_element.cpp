// The polyline element.
#include "analyses/polyline_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/colorizer.h"
#include "analyses/point_batch.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/geometry.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"

namespace {

// The sample in hand, shared by computing, reading and exporting.
float work[3];

bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// A NaN fails the first comparison, and infinity fails the second.
bool stepUsable(float step) { return step > 0.0f && std::isfinite(step); }

// Walks the samples in order: for each, `visit(work, last)` (false stops the
// walk, which then returns false); `segmentDone()` after every segment and
// after the last vertex.
template <class Visit, class SegmentDone>
bool walkSamples(const float* points, int n, float step, Visit visit, SegmentDone segmentDone) {
  // Each segment gives its samples from its start and leaves out its end, which the next segment
  // supplies; the last vertex is added after the loop. On a line of length 10 with step 3 the
  // samples lie at 0, 3, 6 and 10. A segment of half a step or less gives none, so its start
  // vertex is skipped.
  for (int i = 0; i + 1 < n; i++) {
    const float* a = points + 3 * i;
    const float* b = a + 3;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double length = std::sqrt(static_cast<double>(d[0]) * d[0] +
                                    static_cast<double>(d[1]) * d[1] +
                                    static_cast<double>(d[2]) * d[2]);
    const int k = polylineSegmentSamples(length, step);
    for (int j = 0; j < k; j++) {
      // A zero length gives k = 0, so this division is not reached with it. The position is worked
      // out from j rather than by adding steps, so rounding errors do not build up.
      const float t = static_cast<float>(j * static_cast<double>(step) / length);
      // Rebuilt from the vertices for each sample, because the visitors may lift work in place and
      // that height must not carry over.
      for (int c = 0; c < 3; c++) work[c] = a[c] + t * d[c];
      if (!visit(work, false)) return false;
    }
    segmentDone();
  }
  memcpy(work, points + 3 * (n - 1), sizeof work);
  if (!visit(work, true)) return false;
  segmentDone();
  return true;
}

// Samples of the whole line; -1 when the step is unusable or the count
// exceeds what an int holds.
long long countSamples(const float* points, int n, float step) {
  if (!points || n < 2 || !stepUsable(step)) return -1;
  // Starts at 1 for the last vertex, which belongs to no segment in walkSamples.
  long long total = 1;
  for (int i = 0; i + 1 < n; i++) {
    const double length = DistancePoints(points + 3 * i, points + 3 * i + 3);
    const int k = polylineSegmentSamples(length, step);
    if (k < 0) return -1;
    total += k;
  }
  return total;
}

}  // namespace

// Gives 0 when there is no line and -1 for an unusable step. A count too large for the exact way
// comes back as length over step, so that setParameters can show it in its message.
double polylineSampleCount(const float* points, int n, float step) {
  if (!points || n < 2) return 0.0;
  if (!stepUsable(step)) return -1.0;
  const long long total = countSamples(points, n, step);
  // Past what an int holds, the count is only known as a real.
  return total < 0 ? static_cast<double>(LongueurPoly(points, n)) / step : static_cast<double>(total);
}

// Records are four floats, position then value. A record exactly at the limit is not taken, and
// the first of two equally near ones wins. Null when none is close enough.
const float* elementNearestRecord(const float* values, int n, const float* position, float within) {
  const float* nearest = nullptr;
  float best = within;
  for (int i = 0; i < n; i++) {
    const float* record = values + 4 * static_cast<size_t>(i);
    const float d = DistancePoints(position, record);
    if (d < best) {
      best = d;
      nearest = record;
    }
  }
  return nearest;
}

// The caller sets both kept and told to the element's orientation before the first sample and puts
// kept back after the last one. The point p may be lifted in place. False means that the run must
// stop.
bool elementComputeSample(Element* element, Analysis* analysis, PointBatch& batch, float* p, const float* kept,
                          float* told) {
  // Every sample starts from the element's own orientation, so that a roof's
  // normal never carries over to the next sample. The element's orientation
  // holds the one told while samples wait to be computed together.
  float mine[3];
  memcpy(mine, kept, sizeof mine);
  if (element->_topz) elementLiftOnTop(analysis->groupe, p, mine);
  if (memcmp(mine, told, sizeof mine) != 0) {
    // The waiting samples belong to the old direction and are computed before it is replaced; only
    // then is the analysis told of the new one.
    if (!batch.flush()) return false;
    memcpy(told, mine, sizeof mine);
    memcpy(element->orientation, mine, sizeof mine);
    analysis->onChangeOrientation();
  }
  return batch.add(p);
}

// With value 30 and reference 40 the result is -10, or 75 in percent. In percent, a zero reference
// gives 100 for a positive value and no value otherwise.
float elementComparedValue(float value, float reference, bool percent) {
  if (!percent) return value - reference;
  if (reference != 0.0f) return value * 100.0f / reference;
  return value > 0.0f ? 100.0f : kElementNoValue;
}

// Rounds length over step to the nearest whole number, with an exact half going down: 3.7 gives 4
// and 2.5 gives 2. The tests are written as negations so that NaN fails them too and gives -1.
int polylineSegmentSamples(double length, double step) {
  if (!(step > 0.0) || !std::isfinite(step) || !(length >= 0.0)) return -1;
  const double ratio = length / step;
  // The limit lies below the largest int, so both the cast and the added one fit.
  if (!(ratio < 2e9)) return -1;
  int k = static_cast<int>(ratio);
  if (ratio - k > 0.5) k++;
  return k;
}

PolylineElement::PolylineElement() : nbSamples(0) { type = kElementPolyline; }

PolylineElement::~PolylineElement() {}

// Fixes the number of samples that computing, reading and drawing rely on; call it again after the
// points or the step change. The count is cleared first, so every early return leaves an element
// with nothing to compute.
void PolylineElement::setParameters() {
  nbSamples = 0;
  if (!_points || nbPoints < 2) return;
  if (!stepUsable(_step)) {
    if (Bq) Bq->error(getLS("lsk_line_1", true), static_cast<double>(_step));
    return;
  }
  const double total = polylineSampleCount(_points, nbPoints, _step);
  // Points that are not numbers give no count either.
  if (!(total <= kElementMaxRecords)) {
    if (Bq) Bq->error(getLS("lsk_line_2", true), total, kElementMaxRecords);
    return;
  }
  nbSamples = static_cast<int32_t>(total);
}

// Counts again and compares with the stored number. If the points or the step have since changed
// that number, the walks are refused, which keeps them from running past a buffer sized for
// nbSamples.
bool PolylineElement::sampled() {
  return nbSamples > 0 && countSamples(_points, nbPoints, _step) == nbSamples;
}

int PolylineElement::countOn() { return nbSamples; }

// Walks the samples into a batch, skipping those already stored, and gives false when stopped. It
// also gives false when samples are expected but the count is out of date or an argument is null.
bool PolylineElement::computeOn(Analysis* analysis, FILE* file, int start) {
  // Nothing to compute is complete: a group goes on with its next part.
  if (!sampled() || !analysis || !file) return nbSamples == 0;
  float kept[3], told[3];
  memcpy(kept, orientation, sizeof kept);
  memcpy(told, orientation, sizeof told);
  bool stopped = false;
  PointBatch batch(this, analysis, file);
  walkSamples(
      _points, nbPoints, _step,
      [&](float* p, bool) {
        if (computed_points < start) {  // already stored
          computed_points++;
          return true;
        }
        if (!elementComputeSample(this, analysis, batch, p, kept, told)) {
          stopped = true;
          return false;
        }
        return true;
      },
      [&] { fflush(file); });
  // The last samples may still wait in the batch when the walk ends. After a stop they are
  // dropped.
  if (!stopped) stopped = !batch.flush();
  fflush(file);
  // Restores the element's own direction after roof normals, whether or not the run was completed.
  memcpy(orientation, kept, sizeof kept);
  return !stopped;
}

// Stores four floats for each sample, in the order in which computeOn wrote the results. The lift
// is repeated so that the stored position is the one computed; its normal is not needed here.
void PolylineElement::readOn(Analysis* analysis, FILE* file) {
  if (!values || !analysis || !file || !sampled()) return;
  float* record = values;
  walkSamples(
      _points, nbPoints, _step,
      [&](float* p, bool) {
        if (_topz) elementLiftOnTop(analysis->groupe, p, nullptr);
        memcpy(record, p, 3 * sizeof(float));
        record[3] = analysis->readPointResult(file);
        record += 4;
        return true;
      },
      [] {});
}

void PolylineElement::compareOn(Analysis* analysis, FILE* file) {
  if (!values || !analysis) return;
  const bool clearSite = option(kCompareToClearSite);
  if (!clearSite && !file) return;
  const bool percent = option(kCompareInPercent);
  const float clearValue = clearSite ? analysis->clearSiteValue() : 0.0f;
  for (int i = 0; i < nbSamples; i++) {
    // Each sample takes exactly one record from the file, which keeps the reference in step with
    // the sample it is compared with.
    const float reference = clearSite ? clearValue : analysis->readPointResult(file);
    float& v = values[4 * static_cast<size_t>(i) + 3];
    v = elementComparedValue(v, reference, percent);
  }
}

// The start of values serves as a scratch record, so results read earlier must be read again after
// an export. The last flag is true for the final vertex alone.
void PolylineElement::exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) {
  if (!values || !analysis || !resultsFile || !exportFile || !sampled()) return;
  const bool xyz = option(kResExportXYZ);
  walkSamples(
      _points, nbPoints, _step,
      [&](float* p, bool last) {
        if (_topz) elementLiftOnTop(analysis->groupe, p, nullptr);
        if (xyz) fprintf(exportFile, "\n%.2f\t%.2f\t%.2f", p[0], p[1], p[2]);
        analysis->readCompletePointResult(resultsFile, values, true);
        analysis->exportCompletePointResult(exportFile, values, last);
        return true;
      },
      [&] { fflush(exportFile); });
}

// Moves the caller's position onto the nearest record when one lies less than a step away;
// otherwise the position stays as given. Without the 3D display there is no value to pick.
float PolylineElement::pointResultValue(float* position) {
  if (!position || !values || !option(kResDraw3D)) return kElementNoValue;
  const float* record = elementNearestRecord(values, totalCountOn(), position, _step);
  if (!record) return kElementNoValue;
  memcpy(position, record, 3 * sizeof(float));
  return record[3];
}

namespace {

// The height of the curtain's tallest value: one and a half times the
// scene's height, at most 50.
float curtainHeight(Groupe* groupe) {
  // The negated comparison also catches bounds that are not numbers. A scene 20 high gives 30, and
  // one 40 high is held at 50.
  if (!groupe || !(groupe->box[5] >= groupe->box[2])) return 50.0f;
  return std::min(1.5f * (groupe->box[5] - groupe->box[2]), 50.0f);
}

// A value's height over the line; no value stands flat.
float rise(float value, float scale) {
  // Negative values rise upwards as well; their sign shows in the colour alone.
  return value == kElementNoValue ? 0.0f : std::fabs(value) * scale;
}

}  // namespace

// Draws either a curtain standing on the line in the scene or a curve panel in the window, both
// from the four-float records made by readOn. The colorizer must be set, since it gives the range
// for the curtain's scale and its colours.
void PolylineElement::drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) {
  Colorizer* c = courbes_colorizer;
  const int n = totalCountOn();
  if (!values || !c || n < 1) return;

  if (option(kResDraw3D)) {
    const float H = curtainHeight(analysis ? analysis->groupe : nullptr);
    float s;
    // Equal bounds would give a zero range, so the one value is scaled to the full height, or by 1
    // if it is zero.
    if (c->min == c->max)
      s = c->max != 0.0f ? H / std::fabs(c->max) : 1.0f;
    else {
      // A range starting at or above zero is scaled by its maximum, a range with negative values
      // by its extent: from -10 to 30 with H = 50, M is 40 and s is 1.25, so 30 stands 37.5 high
      // and -10 stands 12.5.
      const float M = c->min >= 0.0f ? c->max : c->max - c->min;
      s = M > 0.0f ? H / M : 1.0f;
    }
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    glBegin(GL_QUADS);
    for (int i = 0; i + 1 < n; i++) {
      const float* p = values + 4 * static_cast<size_t>(i);
      const float* q = p + 4;
      c->valueColor(p[3], rgb);
      glColor4f(rgb[0], rgb[1], rgb[2], c->alpha);
      // The corners go round the quad, up at p and down at q; another order would make it cross
      // itself.
      glVertex3f(p[0], p[1], p[2]);
      glVertex3f(p[0], p[1], p[2] + rise(p[3], s));
      c->valueColor(q[3], rgb);
      glColor4f(rgb[0], rgb[1], rgb[2], c->alpha);
      glVertex3f(q[0], q[1], q[2] + rise(q[3], s));
      glVertex3f(q[0], q[1], q[2]);
    }
    glEnd();
    glColor4f(0.4f, 0.4f, 0.4f, 1.0f);
    glBegin(GL_LINE_STRIP);
    // The outline starts at the foot of the first sample and ends at the foot of the last, which
    // closes both ends of the curtain.
    glVertex3fv(values);
    for (int i = 0; i < n; i++) {
      const float* p = values + 4 * static_cast<size_t>(i);
      glVertex3f(p[0], p[1], p[2] + rise(p[3], s));
    }
    glVertex3fv(values + 4 * static_cast<size_t>(n - 1));
    glEnd();
    if (_points && nbPoints > 1) {
      glColor4f(_color[0], _color[1], _color[2], alpha);
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < nbPoints; i++) glVertex3fv(_points + 3 * i);
      glEnd();
    }
    return;
  }

  // The curve panel, in window pixels.
  std::vector<float> line(n);
  // Strips the coordinates, because the curve drawing is given a plain array of values.
  for (int i = 0; i < n; i++) line[i] = values[4 * static_cast<size_t>(i) + 3];
  elementBeginPanel(w, h);
  courbesDrawCourbesValeurs(analysis, line.data(), n, x, y, w, h - 80);
  // The line's corners: the samples that are vertices.
  glColor4f(0.6f, 0.6f, 0.6f, 0.5f);
  glBegin(GL_LINES);
  for (int i = 1; i < n; i++) {
    const float* p = values + 4 * static_cast<size_t>(i);
    bool corner = false;
    for (int k = 0; k < nbPoints && !corner; k++)
      corner = memcmp(p, _points + 3 * k, 3 * sizeof(float)) == 0;
    if (!corner) continue;
    // Leaves 110 pixels at the left and 20 at the right: with x = 0, w = 530 and n = 100, sample
    // 25 falls at 210. This spacing has to agree with that of the curves.
    const float cx = x + 110 + i * static_cast<float>(w - 130) / n;
    glVertex2f(cx, static_cast<float>(y + 30));
    glVertex2f(cx, static_cast<float>(y + h - 50));
  }
  glEnd();
  elementEndPanel();
}

void PolylineElement::drawb(const float* points, int n, const float* orientation,
                            const float* rgba) {
  if (!points || n < 1) return;
  if (rgba) glColor4fv(rgba);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) glVertex3fv(points + 3 * i);
  glEnd();
  glColor4f(0.5f, 0.0f, 0.0f, 1.0f);
  // The stride of 0 draws the line's single orientation at each vertex.
  elementDrawMarks(points, n, orientation, 0, 2.0f);
}

void PolylineElement::draw() {
  const float own[4] = {_color[0], _color[1], _color[2], alpha};
  // The highlight colour is used only if the option holds one; otherwise a highlighted line keeps
  // its own colour.
  const float* hiliteColor = bqOptionsList[kHiliteColor].farray;
  drawb(_points, nbPoints, orientation, hilite && hiliteColor ? hiliteColor : own);
}

void PolylineElement::projete() {
  if (!_points || nbPoints < 2) return;
  const int n = bqProjetePoints(_points, nbPoints, false);
  // The projection may return fewer points than it was given, and a strip needs two.
  if (n < 2) return;
  glColor4f(_color[0], _color[1], _color[2], alpha);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < n; i++) glVertex2fv(bqPROJSTACK + 2 * i);
  glEnd();
}
