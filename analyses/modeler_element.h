// The modeler's side that sees analysis elements: analysis elements made or
// edited from the modeler's record, and the preview in the GL view of
// whatever the record describes (elements, volumes, trees).
#pragma once

#include "model/modeler.h"

class Element;

// Zones sampled at more points than this ask before being made.
constexpr double kModelerManyPoints = 400000.0;

// Creates an analysis element from the record (kind 130, 131 or 132, the
// step in value, the orientation in q1, q2, q3) and registers it under
// `name`; or, with an element, edits it: a change of kind asks, then a new
// element replaces the old one everywhere the old one was held, and its
// computations are pointed at it and set back to no results; so are they
// when its points, step or orientation change (beyond the tolerance of
// elementCreate), its use of the highest point or its points' own
// orientations. An element of the same kind whose results still describe it
// keeps its computations as they are: renamed, their results follow its new
// name (calculFollowElementName), and where some cannot the user is asked
// first; no leaves the element as it was. 1 on success, 0 when refused (the
// user is told why).
int bqModelerElement(Element* element, const _modeler_data* record, const char* name);

// Draws what the record describes in the current GL view: elements in the
// highlight colour, volumes and trees as outlines, a filled outline for
// volumes, the first point in cyan and the last in black, then
// modeler_draw_aux.
void bqModelerPreview(const _modeler_data* record);

// Writes the last point's coordinates beside it and, for lines, zones and
// volumes, the length of the last segment at its middle, in window pixels.
void modeler_draw_aux(const _modeler_data* record);
