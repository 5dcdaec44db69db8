// The zone element.
#include "analyses/surface_element.h"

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

// The node in hand, shared by computing, reading and exporting.
float work[3];

bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// The polygon as a closed ring (the first point repeated), as the inside
// test wants it.
std::vector<float> closedRing(const float* points, int n) {
  std::vector<float> ring(points, points + 3 * n);
  ring.insert(ring.end(), points, points + 3);
  return ring;
}

// Solves the chosen coordinate of p from the plane equation.
void solveOnPlane(const float* plane, int axis, float* p) {
  const int u = (axis + 1) % 3, v = (axis + 2) % 3;
  p[axis] = -(plane[u] * p[u] + plane[v] * p[v] + plane[3]) / plane[axis];
}

// The coordinate solved from the plane equation: the normal's dominant one,
// chosen as the program always has (ties go the same way every time).
int dominantAxis(const float* plane) {
  const float A = std::fabs(plane[0]), B = std::fabs(plane[1]), C = std::fabs(plane[2]);
  const float smallest = std::fmin(A, std::fmin(B, C));
  if (A == smallest) return C > B ? 2 : 1;
  if (B != smallest) return B > A ? 1 : 0;
  return C > A ? 2 : 0;
}

// The zone's plane and the three corners of its grid on the plane: the
// origin, the end of the rows and the end of the columns, over the points'
// box along the two axes the plane projects onto best.
struct ZoneCorners {
  float plan[4];
  bool planeFound;  // false: the first three points give no plane
  float origin[3], rowEnd[3], columnEnd[3];
};

void layCorners(const float* points, int n, ZoneCorners* out) {
  float box[6];
  boitePoints(points, n, box);
  out->planeFound = CalculerPlan3Points(points, points + 3, points + 6, out->plan);
  if (!out->planeFound) {
    // The horizontal plane through the first point.
    out->plan[0] = out->plan[1] = 0.0f;
    out->plan[2] = 1.0f;
    out->plan[3] = -points[2];
  }
  const int axis = dominantAxis(out->plan);
  const int u = axis == 0 ? 1 : 0;     // along the rows
  const int v = axis == 2 ? 1 : 2;     // along the columns
  for (int k = 0; k < 3; k++) out->origin[k] = box[k];
  memcpy(out->rowEnd, out->origin, sizeof out->origin);
  memcpy(out->columnEnd, out->origin, sizeof out->origin);
  out->rowEnd[u] = box[3 + u];
  out->columnEnd[v] = box[3 + v];
  solveOnPlane(out->plan, axis, out->origin);
  solveOnPlane(out->plan, axis, out->rowEnd);
  solveOnPlane(out->plan, axis, out->columnEnd);
}

// The nodes of a grid over rows and columns of these lengths at this step,
// with nodes at both ends of each direction; past what an int holds, a real
// just above the count.
double gridNodes(double rowLength, double columnLength, float step) {
  const int columns = polylineSegmentSamples(rowLength, step);
  const int rows = polylineSegmentSamples(columnLength, step);
  if (columns < 0 || rows < 0) return (rowLength / step + 2.0) * (columnLength / step + 2.0);
  return (static_cast<double>(columns) + 1) * (static_cast<double>(rows) + 1);
}

}  // namespace

SurfaceElement::SurfaceElement()
    : plan{0.0f, 0.0f, 1.0f, 0.0f},
      gridOrigin{0.0f, 0.0f, 0.0f},
      gridStepU{1.0f, 1.0f, 1.0f},
      gridStepV{1.0f, 1.0f, 1.0f},
      gridColumns(0),
      gridRows(0),
      nbInside(0) {
  type = kElementZone;
  alpha = 0.3f;
}

SurfaceElement::~SurfaceElement() {}

void SurfaceElement::gridNode(int column, int row, float* out) const {
  for (int k = 0; k < 3; k++)
    out[k] = gridOrigin[k] + column * gridStepU[k] + row * gridStepV[k];
}

void SurfaceElement::setParameters() {
  gridColumns = gridRows = nbInside = 0;
  if (!_points || nbPoints < 3) return;

  ZoneCorners corners;
  layCorners(_points, nbPoints, &corners);
  memcpy(plan, corners.plan, sizeof plan);
  if (!corners.planeFound && Bq) Bq->notify(getLS("lsk_zone_1", true));

  if (!(_step > 0.0f) || !std::isfinite(_step)) {
    if (Bq) Bq->error(getLS("lsk_zone_2", true), static_cast<double>(_step));
    return;
  }
  const double rowLength = DistancePoints(corners.origin, corners.rowEnd);
  const double columnLength = DistancePoints(corners.origin, corners.columnEnd);
  const int columns = polylineSegmentSamples(rowLength, _step);
  const int rows = polylineSegmentSamples(columnLength, _step);
  const double nodes = gridNodes(rowLength, columnLength, _step);
  // Points that are not numbers give no grid either.
  if (!(nodes <= kElementMaxRecords)) {
    if (Bq) Bq->error(getLS("lsk_zone_4", true), nodes, kElementMaxRecords);
    return;
  }
  // A zone narrower than half a step in a direction has a single node there,
  // on the origin side. Whether any node falls inside is told where the user
  // made the zone, once (sampling also runs on every load and transform).
  for (int k = 0; k < 3; k++) {
    gridStepU[k] = (corners.rowEnd[k] - corners.origin[k]) / (columns > 0 ? columns : 1);
    gridStepV[k] = (corners.columnEnd[k] - corners.origin[k]) / (rows > 0 ? rows : 1);
  }
  memcpy(gridOrigin, corners.origin, sizeof gridOrigin);
  gridColumns = columns + 1;
  gridRows = rows + 1;

  const std::vector<float> ring = closedRing(_points, nbPoints);
  for (int r = 0; r < gridRows; r++)
    for (int c = 0; c < gridColumns; c++) {
      gridNode(c, r, work);
      if (PointDansContour(work, ring.data(), nbPoints + 1, plan)) nbInside++;
    }
}

double zoneGridNodeCount(const float* points, int n, float step) {
  if (!points || n < 3) return 0.0;
  if (!(step > 0.0f) || !std::isfinite(step)) return -1.0;
  ZoneCorners corners;
  layCorners(points, n, &corners);
  return gridNodes(DistancePoints(corners.origin, corners.rowEnd),
                   DistancePoints(corners.origin, corners.columnEnd), step);
}

int SurfaceElement::countOn() { return nbInside; }

int SurfaceElement::totalCountOn() { return gridColumns * gridRows; }

bool SurfaceElement::computeOn(Analysis* analysis, FILE* file, int start) {
  // Nothing to compute is complete: a group goes on with its next part.
  if (nbInside == 0 || !_points || nbPoints < 3) return true;
  if (!analysis || !file) return false;
  const std::vector<float> ring = closedRing(_points, nbPoints);
  float kept[3], told[3];
  memcpy(kept, orientation, sizeof kept);
  memcpy(told, orientation, sizeof told);
  PointBatch batch(this, analysis, file);
  for (int r = 0; r < gridRows; r++) {
    for (int c = 0; c < gridColumns; c++) {
      gridNode(c, r, work);
      if (!PointDansContour(work, ring.data(), nbPoints + 1, plan)) continue;
      if (computed_points < start) {  // already stored
        computed_points++;
        continue;
      }
      if (!elementComputeSample(this, analysis, batch, work, kept, told)) {
        fflush(file);
        memcpy(orientation, kept, sizeof kept);
        return false;
      }
    }
    fflush(file);
  }
  const bool complete = batch.flush();
  memcpy(orientation, kept, sizeof kept);
  return complete;
}

void SurfaceElement::readOn(Analysis* analysis, FILE* file) {
  if (!values || !analysis || !file || !_points || nbPoints < 3) return;
  const std::vector<float> ring = closedRing(_points, nbPoints);
  float* record = values;
  for (int r = 0; r < gridRows; r++)
    for (int c = 0; c < gridColumns; c++, record += 4) {
      gridNode(c, r, work);
      memcpy(record, work, sizeof work);
      if (!PointDansContour(work, ring.data(), nbPoints + 1, plan)) {
        record[3] = kElementNoValue;
        continue;
      }
      // Values are drawn a little above the roofs they were computed on.
      if (_topz) {
        elementLiftOnTop(analysis->groupe, record, nullptr);
        record[2] += 0.1f;
      }
      record[3] = analysis->readPointResult(file);
    }
}

void SurfaceElement::compareOn(Analysis* analysis, FILE* file) {
  if (!values || !analysis || !_points || nbPoints < 3) return;
  const bool clearSite = option(kCompareToClearSite);
  if (!clearSite && !file) return;
  const bool percent = option(kCompareInPercent);
  const float clearValue = clearSite ? analysis->clearSiteValue() : 0.0f;
  const std::vector<float> ring = closedRing(_points, nbPoints);
  float* record = values;
  for (int r = 0; r < gridRows; r++)
    for (int c = 0; c < gridColumns; c++, record += 4) {
      gridNode(c, r, work);
      if (!PointDansContour(work, ring.data(), nbPoints + 1, plan)) continue;
      const float reference = clearSite ? clearValue : analysis->readPointResult(file);
      record[3] = elementComparedValue(record[3], reference, percent);
    }
}

void SurfaceElement::exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) {
  if (!values || !analysis || !resultsFile || !exportFile || !_points || nbPoints < 3) return;
  const bool xyz = option(kResExportXYZ);
  const std::vector<float> ring = closedRing(_points, nbPoints);
  for (int r = 0; r < gridRows; r++) {
    for (int c = 0; c < gridColumns; c++) {
      gridNode(c, r, work);
      if (!PointDansContour(work, ring.data(), nbPoints + 1, plan)) continue;
      if (_topz) elementLiftOnTop(analysis->groupe, work, nullptr);
      if (xyz) fprintf(exportFile, "\n%.2f\t%.2f\t%.2f", work[0], work[1], work[2]);
      analysis->readCompletePointResult(resultsFile, values, true);
      analysis->exportCompletePointResult(exportFile, values, false);
    }
    fflush(exportFile);
  }
}

float SurfaceElement::pointResultValue(float* position) {
  if (!position || !values) return kElementNoValue;
  const float* axes = bqGetProjectionAxes();
  float onPlane[3];
  if (!IntersectionRayonPlan(position, axes + 6, plan, onPlane)) return kElementNoValue;
  memcpy(position, onPlane, sizeof onPlane);
  const float* record = elementNearestRecord(values, totalCountOn(), position, _step);
  if (!record || record[3] == kElementNoValue) return kElementNoValue;
  memcpy(position, record, 3 * sizeof(float));
  return record[3];
}

void SurfaceElement::drawResults(Analysis*, float* values, int, int, int, int) {
  Colorizer* c = courbes_colorizer;
  if (!values || !c || gridColumns < 1 || gridRows < 1) return;
  switch (c->levelStyle) {
    case kLevelFill:
    case kLevelFillFrame:
      glPushAttrib(GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-0.1f, -0.1f);
      // Under the iso-lines, the bands leave the depth buffer alone.
      if (c->levelStyle == kLevelFillFrame) glDepthMask(GL_FALSE);
      courbesFillNiveaux(values, gridColumns, gridRows, c);
      if (c->levelStyle == kLevelFillFrame) courbesFrameNiveaux(values, gridColumns, gridRows, c);
      glPopAttrib();
      break;
    case kLevelFrame:
      courbesFrameNiveaux(values, gridColumns, gridRows, c);
      if (_points && nbPoints > 1) {
        glColor4f(_color[0], _color[1], _color[2], alpha);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < nbPoints; i++) glVertex3fv(_points + 3 * i);
        glEnd();
      }
      break;
    default:
      break;
  }
}

void SurfaceElement::drawb(const float* points, int n, const float* orientation,
                           const float* rgba) {
  if (!points || n < 1) return;
  float length = 2.0f;
  if (n > 2) {
    float rgb[4];
    if (rgba)
      memcpy(rgb, rgba, sizeof rgb);
    else
      glGetFloatv(GL_CURRENT_COLOR, rgb);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
    glDepthMask(GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-0.2f, -0.2f);
    glColor4f(rgb[0], rgb[1], rgb[2], 0.2f);
    daz_tess_vxyzf(points, n, nullptr);
    glPopAttrib();
    length = std::fmax(2.0f, 0.25f * DistancePoints(points, points + 3));
  }
  if (rgba) glColor4fv(rgba);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < n; i++) glVertex3fv(points + 3 * i);
  glEnd();
  elementDrawMarks(points, n, orientation, 0, length);
}

void SurfaceElement::draw() {
  const float own[4] = {_color[0], _color[1], _color[2], alpha};
  const float* hiliteColor = bqOptionsList[kHiliteColor].farray;
  drawb(_points, nbPoints, orientation, hilite && hiliteColor ? hiliteColor : own);
}

void SurfaceElement::projete() {
  if (!_points || nbPoints < 3) return;
  const std::vector<float> ring = closedRing(_points, nbPoints);
  const int n = bqProjetePoints(ring.data(), nbPoints + 1, true);
  if (n < 3) return;
  glColor4f(_color[0], _color[1], _color[2], alpha);
  glBegin(GL_LINE_LOOP);
  for (int i = 0; i < n; i++) glVertex2fv(bqPROJSTACK + 2 * i);
  glEnd();
}
