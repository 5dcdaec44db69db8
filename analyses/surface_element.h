// The zone element: a planar polygon sampled on a regular grid laid in its
// plane. The grid spans the polygon's bounding box along the two axes that
// the plane projects onto best (the normal's dominant axis is the one solved
// from the plane equation), with nodes at both ends; the grid nodes inside
// the polygon are the samples. After a read its values are one record
// x, y, z, value per grid node, rows in order, with no value (-999999) for
// the nodes outside; it draws them as iso-level areas over the grid.
#pragma once

#include <cstdint>
#include <cstdio>

#include "analyses/element.h"
#include "analyses/polyline_element.h"

class SurfaceElement : public Element {
 public:
  float plan[4];        // a, b, c, d of the zone's plane
  float gridOrigin[3];  // first grid node
  float gridStepU[3];   // from one node to the next along a row
  float gridStepV[3];   // from one row to the next
  int32_t gridColumns;  // nodes per row
  int32_t gridRows;
  int32_t nbInside;     // nodes inside the polygon: the samples

  SurfaceElement();

  // Lays the grid. A zone whose first three points give no plane takes the
  // horizontal plane through its first point (with a notification). A step
  // that is not above 0, a zone narrower than half a step, or a grid larger
  // than the value buffer holds is reported and leaves no grid; a grid with
  // no node inside the polygon is reported too.
  void setParameters() override;
  bool computeOn(Analysis* analysis, FILE* file, int start) override;
  void readOn(Analysis* analysis, FILE* file) override;
  void compareOn(Analysis* analysis, FILE* file) override;
  void exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) override;
  int countOn() override;
  int totalCountOn() override;
  void drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) override;
  void draw() override;
  void projete() override;
  float pointResultValue(float* position) override;
  ~SurfaceElement() override;

  // Draws the polygon filled lightly (rgb of rgba, alpha 0.2, no depth
  // writes), its outline and points in rgba when given, and the orientation
  // from each point; also the modeler's preview.
  static void drawb(const float* points, int n, const float* orientation, const float* rgba);

  // Grid node (column, row) into out.
  void gridNode(int column, int row, float* out) const;
};

// The nodes of the grid that a zone of these n points lays at this step, as
// setParameters lays it (nodes outside the polygon included); past what an
// int holds, a real just above the count. 0 without a zone (fewer than three
// points), -1 for a step that is not a finite number above 0.
double zoneGridNodeCount(const float* points, int n, float step);
