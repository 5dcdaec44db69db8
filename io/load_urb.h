// The urban model reader (".urb" files starting "RERIV-SECTION"): points,
// faces, edges, textured faces, face textures and face properties.
#pragma once

class Groupe;

// Reads the file into `group` (or a new scene). With `split`, concave faces
// are added as convex pieces. The scene's slot in Groupes, or -1.
int charge_fichier_URB(const char* path, Groupe* group, bool split);
