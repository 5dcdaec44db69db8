// The overlay of the projection view: a shaded band along the bottom of the
// view with the projection's name and values (and the sun's label in the
// shading view), and a north arrow in the parallel and perspective views.
#pragma once

class Groupe;
struct Projection;

// Draws over a w x h view with its own orthographic matrices (restored after).
void glDrawProjectionInfos(Groupe* scene, const Projection* projection, int w, int h);
// The height of its band in a projection of that code: what it covers of
// the view's bottom.
int glProjectionInfosHeight(int code);
