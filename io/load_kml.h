// KML scenes: every ring (outer and inner boundaries alike) of every Polygon
// becomes a face; polygon styles with an id become materials of the scene,
// and a placemark's styleUrl gives its faces their colour and opacity. KMZ
// (zipped KML) files are recognised and refused.
//
// Geographic coordinates (longitude, latitude, altitude) are brought into a
// local frame in metres around an origin: x towards the east, y towards the
// north, z up, with the earth's radii of curvature at the origin's latitude.
// The origin is the file's DocumentOrigin when it has one (altitudes are then
// taken from its altitude too); otherwise it is the first point of the first
// polygon, altitudes staying as written. Keeping the frame local keeps
// centimetres in the scene's float coordinates.
#pragma once

#include "io/load_exchange.h"

// The number of "coordinates" tags inside "Polygon" elements; -1 when the
// file cannot be opened.
int teste_fichier_KML(const char* path);

// The point (longitude, latitude in degrees, altitude in metres) in the local
// frame of `origin` (longitude, latitude, altitude), in metres.
void kml_local_point(const double* origin, double longitude, double latitude, double altitude, float* out);
