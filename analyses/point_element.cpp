// The point element: its defining points are its sample points.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/element.h"
#include "analyses/point_batch.h"
#include "core/gui_services.h"
#include "core/options.h"
#include "model/projection.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_text.h"

namespace {

bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// An option without a colour leaves the current drawing colour as it is.
void setColorOption(int index, float alpha) {
  const float* c = bqOptionsList[index].farray;
  if (c) glColor4f(c[0], c[1], c[2], alpha);
}

}  // namespace

PointElement::PointElement() : selectedPoint(0), orientVect(nullptr) { type = kElementPoints; }

PointElement::~PointElement() { free(orientVect); }

// Keeps a copy with one vector for each point, so the points must be set first. A null array or an
// n other than nbPoints just removes the earlier vectors, and computeOn then uses the element's
// orientation.
void PointElement::setOrientVect(const float* vectors, int n) {
  free(orientVect);
  orientVect = nullptr;
  if (!vectors || n < 1 || n != nbPoints) return;
  orientVect = static_cast<float*>(malloc(sizeof(float) * 3 * n));
  if (orientVect) memcpy(orientVect, vectors, sizeof(float) * 3 * n);
}

// Hands out the element's own array, or null; the next setOrientVect or the destructor frees it.
float* PointElement::getOrientVect() { return orientVect; }

// Counted from 1. The number is stored unchecked; readOn and drawResults treat 0 or a number past
// nbPoints as no selection and handle all the points.
void PointElement::pointOn(int index) { selectedPoint = index; }

int PointElement::pointOn() { return selectedPoint; }

int PointElement::countOn() { return nbPoints; }

// Sends the points through a batch that computes them together and writes them in order. A point
// on a lifted face takes the normal found there, otherwise its own vector if there is one,
// otherwise the element's orientation. The result is false when the batch was stopped.
bool PointElement::computeOn(Analysis* analysis, FILE* file, int start) {
  float kept[3];
  memcpy(kept, orientation, sizeof kept);
  // The orientation the analysis last worked with: the element's own
  // orientation holds it while points wait to be computed together.
  float told[3];
  memcpy(told, orientation, sizeof told);
  PointBatch batch(this, analysis, file, true);
  float work[3], mine[3];
  bool complete = true;
  for (int i = 0; i < nbPoints && complete; i++) {
    if (computed_points < start) {  // already stored
      computed_points++;
      continue;
    }
    memcpy(work, _points + 3 * i, sizeof work);
    // Every point starts from the element's own orientation, so that a roof
    // normal or a vector of one point never carries over to the next.
    memcpy(mine, kept, sizeof kept);
    // The lift may change both the position in work and the direction in mine. When it succeeds,
    // the point's own vector is ignored.
    const bool onFace = _topz && elementLiftOnTop(analysis->groupe, work, mine);
    const bool byVector = !onFace && orientVect;
    if (byVector) memcpy(mine, orientVect + 3 * i, sizeof work);
    // Waiting points share one orientation, so they are computed before it changes. If two points
    // keep the element's direction and the third gets a roof normal, the first two are flushed and
    // the third starts a new batch. With own vectors this happens at each such point, even when
    // two vectors are equal.
    if (byVector || memcmp(mine, told, sizeof told) != 0) {
      if (!batch.flush()) {
        complete = false;
        break;
      }
      memcpy(told, mine, sizeof told);
      // The new direction must be in the element before onChangeOrientation tells the analysis
      // about it.
      memcpy(orientation, mine, sizeof mine);
      analysis->onChangeOrientation();
    }
    complete = batch.add(work);
  }
  // Computes the last, partly filled batch; after a stop the waiting points are dropped.
  if (complete) complete = batch.flush();
  // Done after a stop too, so that a roof normal or a point's vector does not remain as the
  // element's direction.
  memcpy(orientation, kept, sizeof kept);
  return complete;
}

// Each record holds three coordinates and then pointResultSize values: with 2 values the stride is
// 5 and the third point starts at values[10]. The position is lifted as in computeOn, so that it
// is the place that was computed.
void PointElement::readOn(Analysis* analysis, FILE* file) {
  if (!values || !file) return;
  const int stride = 3 + analysis->pointResultSize();
  for (int i = 0; i < nbPoints; i++) {
    float* record = values + static_cast<size_t>(i) * stride;
    memcpy(record, _points + 3 * i, 3 * sizeof(float));
    if (_topz) elementLiftOnTop(analysis->groupe, record, nullptr);
    analysis->readCompletePointResult(file, record + 3, false);
    // The file is read in sequence, so the points before the selected one have to be read as well;
    // those after it are not needed.
    if (selectedPoint >= 1 && selectedPoint <= nbPoints && i + 1 == selectedPoint) break;
  }
}

// Replaces the values read by readOn with differences or percentages, leaving the coordinates
// alone. A clear site gives one reference for all points; otherwise each point takes the next
// record of the file.
void PointElement::compareOn(Analysis* analysis, FILE* file) {
  const int size = analysis->pointResultSize();
  const bool clearSite = option(kCompareToClearSite);
  if (!values || size < 1 || (!clearSite && !file)) return;
  const bool percent = option(kCompareInPercent);
  const int stride = 3 + size;
  std::vector<float> reference(size, 0.0f);
  if (clearSite) analysis->clearSiteCompleteValues(reference.data());
  for (int i = 0; i < nbPoints; i++) {
    if (!clearSite) analysis->readCompletePointResult(file, reference.data(), false);
    float* v = values + static_cast<size_t>(i) * stride + 3;
    for (int k = 0; k < size; k++) {
      if (percent) {
        // A value of 30 against a reference of 40 becomes 75. A zero reference leaves the value
        // unchanged, which avoids the division.
        if (reference[k] != 0.0f) v[k] = 100.0f / reference[k] * v[k];
      } else {
        v[k] -= reference[k];
      }
    }
  }
}

// Uses the start of values as a scratch record for each point, so what readOn stored there is
// overwritten and must be read again before it is drawn.
void PointElement::exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) {
  if (!values || !resultsFile || !exportFile) return;
  const bool sum = option(kResExportSumByElement);
  if (sum) analysis->sumOnElementInit();
  for (int i = 0; i < nbPoints; i++) {
    float work[3];
    memcpy(work, _points + 3 * i, sizeof work);
    if (_topz) elementLiftOnTop(analysis->groupe, work, nullptr);
    if (option(kResExportXYZ)) fprintf(exportFile, "\n%.2f\t%.2f\t%.2f", work[0], work[1], work[2]);
    analysis->readCompletePointResult(resultsFile, values, true);
    if (sum) analysis->sumOnElementAdd(values);
    analysis->exportCompletePointResult(exportFile, values, i == nbPoints - 1);
  }
  if (sum) {
    // Without coordinates the points of an element share one line: pad it
    // to the longest part so that the sums line up.
    if (option(kResExportAlignPointResults))
      for (int k = nbPoints; k < analysis->alignCount; k++) fputc('\t', exportFile);
    analysis->sumOnElementExport(exportFile);
  }
  fflush(exportFile);
}

void PointElement::drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) {
  if (!values) return;
  elementBeginPanel(w, h);
  glTranslatef(0.0f, static_cast<float>(-point_results_dy), 0.0f);
  glColor3f(0.0f, 0.0f, 0.5f);

  const int stride = 3 + analysis->pointResultSize();
  const int top = y + h - 80;
  if (selectedPoint >= 1 && selectedPoint <= nbPoints) {
    // readOn stores a selected point at its usual place, not at the start of the buffer, hence the
    // index from 1 less one.
    analysis->drawPointResult(this, x, top, w, h,
                              values + static_cast<size_t>(selectedPoint - 1) * stride);
  } else {
    int row = top;
    // drawPointResult returns where it ended, and the next row starts 17 pixels below that, so
    // rows may differ in height.
    for (int i = 0; i < nbPoints; i++)
      row = analysis->drawPointResult(this, x, row, w, h, values + static_cast<size_t>(i) * stride) -
            17;
  }

  // With the depth test off, later drawing covers earlier drawing: the filled band hides rows that
  // reach into it, and the header goes on top.
  setColorOption(kBgColor, 1.0f);
  glRectf(static_cast<float>(x), static_cast<float>(y + h - 60), static_cast<float>(x + w),
          static_cast<float>(y + h));
  glColor3f(0.5f, 0.0f, 0.0f);
  analysis->drawPointHeader(x, y + h - 55);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  glVertex2f(static_cast<float>(x + 3), static_cast<float>(y + h - 60));
  glVertex2f(static_cast<float>(x + w - 3), static_cast<float>(y + h - 60));
  glEnd();

  elementEndPanel();
}

// A stride of 3 gives each point its own vector; a stride of 0 uses one vector for all. The points
// take the current colour, while the vectors set their own and leave it current.
void elementDrawMarks(const float* points, int n, const float* vectors, int stride, float length) {
  glPointSize(3.0f);
  glBegin(GL_POINTS);
  for (int i = 0; i < n; i++) glVertex3fv(points + 3 * i);
  glEnd();
  glPointSize(1.0f);
  if (!vectors) return;
  glLineWidth(1.0f);
  glColor3f(0.7f, 0.0f, 0.0f);
  glBegin(GL_LINES);
  for (int i = 0; i < n; i++) {
    const float* p = points + 3 * i;
    const float* v = vectors + stride * i;
    glVertex3fv(p);
    glVertex3f(p[0] + length * v[0], p[1] + length * v[1], p[2] + length * v[2]);
  }
  glEnd();
}

// Sets up drawing in window pixels with the origin at the bottom left. Each call needs a matching
// elementEndPanel, or the matrix and attribute stacks fill up. The modelview matrix stays
// selected, so a caller's translation is undone at the end.
void elementBeginPanel(int w, int h) {
  glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, w, h);
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
}

// The matrix mode is not among the saved attributes, so modelview is popped last to remain the
// selected one.
void elementEndPanel() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

void PointElement::drawb(const float* points, int n, const float* orientVect, const float* rgba) {
  if (!points || n < 1) return;
  if (rgba) glColor4fv(rgba);
  elementDrawMarks(points, n, orientVect, 3, 2.0f);
}

void PointElement::draw() {
  const float rgba[4] = {_color[0], _color[1], _color[2], alpha};
  drawb(_points, nbPoints, orientVect, rgba);
}

// The projection may leave a different number of points than nbPoints, so its returned count
// bounds the loop over the x, y pairs.
void PointElement::projete() {
  const int n = bqProjetePoints_d(_points, nbPoints);
  if (n < 1) return;
  glColor4f(_color[0], _color[1], _color[2], alpha);
  glPointSize(2.0f);
  glBegin(GL_POINTS);
  for (int i = 0; i < n; i++) glVertex2fv(bqPROJSTACK + 2 * i);
  glEnd();
  glPointSize(1.0f);
}

void PointElement::resShowPoint(const float* point, int x, int y) {
  char text[160];
  // Three floats of the largest size, with signs and two decimals, still fit in the 160
  // characters.
  snprintf(text, sizeof text, "[%.2f %.2f %.2f]", point[0], point[1], point[2]);
  setColorOption(kTextColor, 1.0f);
  // The size of the values beside it: smaller is hard to read on screen.
  daz_string_font(0, 12, 0, -1.0f);
  daz_string_draw(text, 0, static_cast<float>(x), static_cast<float>(y), 0.0f);
}

int PointElement::promeNbValues(Analysis*) { return nbPoints; }

// Gives the first result value, just after the three coordinates: with one value per point, index
// 2 reads values[11]. An absent value or a bad index counts as 0.
float PointElement::promeGetValue(Analysis* analysis, int index) {
  if (!values || !analysis || index < 0 || index >= nbPoints) return 0.0f;
  const float v = values[static_cast<size_t>(index) * (3 + analysis->pointResultSize()) + 3];
  return v == kElementNoValue ? 0.0f : v;
}

// Writes one criterion for each point, with its position in the name to tell them apart; an
// element of at most one point uses the general form.
void PointElement::promeWriteCritere(Analysis* analysis, FILE* file) {
  if (nbPoints <= 1) {
    Element::promeWriteCritere(analysis, file);
    return;
  }
  int fn = 0;
  float params[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  analysis->promeCriteriaParams(&fn, params);
  const char* title = xmlstr(registryTitle());
  for (int i = 0; i < nbPoints; i++) {
    const float* p = _points + 3 * i;
    fprintf(file,
            "\n<critere nom=\"%s-%s [%.2f %.2f %.2f]\" poids=\"1\" maxp=\"1\" fn=\"%i\" "
            "param1=\"%f\" param2=\"%f\" range=\"%f %f\"/>",
            analysis->acronyme(), title, p[0], p[1], p[2], fn, params[0], params[1], params[2],
            params[3]);
  }
}
