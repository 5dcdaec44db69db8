// The sun-path chart: the stereographic projection of the sky on the unit disc
// (centre the zenith), with the circle arcs that the sun follows on a day and
// the arcs of equal solar hour between the two solstices.
#pragma once

// An arc of the chart, in units of the chart's radius.
struct arc2D {
  float cx, cy;    // centre
  float r;         // radius
  float a0, a1;    // start and end angles, degrees in [0, 360)
  float ex, ey;    // the point where the arc leaves the chart
};

// The path of the sun on a date at a latitude (degrees). Returns 1 when it
// exists in the chart, else 0.
int erasSetArcJourSolaire(arc2D* arc, int day, int month, float latitude);
// Computes the reference paths of 21 June and 21 December for the hour lines;
// returns the December path's flag.
int erasInitDessinArcHeure(float latitude);
// The line of solar hour t between the two reference paths (erasInitDessinArcHeure
// first). Returns 1 when drawn as an arc; 0 for t of 12 or 24 (straight lines,
// drawn by the caller) or when the line leaves the chart.
int erasSetArcHeureSolaire(arc2D* arc, float t, float latitude);

// Draws the chart in the current spherical projection of the solar-paths
// view, for a disc of `ray` pixels at a latitude (degrees); the scene drawing
// calls it through glSolarPathsChartFn.
void erasDrawSolarPathsChart(float latitude, float ray);
