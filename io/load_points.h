// Readers of point lists that are triangulated into a ground surface:
// "terrain-points" (x y z lines) and "geodimeter-section" (a total-station
// survey of angles and distances).
#pragma once

class Groupe;

// Each reads the file's points, triangulates them into faces of `group` (or a
// new scene) by option kTriangMethod, and returns the scene's slot in
// Groupes, or -1 (fewer than 3 points, or the triangulation failed).
int charge_fichier_terrain(const char* path, Groupe* group);
int charge_fichier_geodimeter(const char* path, Groupe* group);
