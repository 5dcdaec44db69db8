// Drawing of a scene in the spherical views (isoaire, stereographic,
// equidistant, orthogonal, solar paths): the sky disc, the faces projected on
// the processor and filled through the 2D tessellator (in BSP order when
// hidden parts are removed), the stereographic sectors and the sun-path chart.
// The projection must be current (glProjectionToGL of a spherical code).
#pragma once

class Groupe;
struct Projection;

// Draws the view; `fill` fills the faces of a view without hidden-part
// removal in their colours (their outlines are drawn in any case).
void glProjeteGroupe(Groupe* scene, const Projection* projection, bool fill);
