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

// The sun-path chart over the solar-paths view (axes, day paths and hour
// lines at the site's latitude, degrees, for a disc of `ray` pixels). The
// solar model belongs to the analyses layer, which installs it at start-up;
// null draws no chart.
extern void (*glSolarPathsChartFn)(float latitude, float ray);
