// Readers of the exchange formats (OBJ with MTL, VRML, KML, 3DS, DXF; KMZ is
// recognised and refused). groupeLoad dispatches to them; they follow the
// reader contract of io/scene_load.h: the scene's slot in Groupes, or a
// negative code.
#pragma once

class Groupe;

int charge_fichier_VRML(const char* path, Groupe* group);
int charge_fichier_3DS(const char* path, Groupe* group);
int charge_fichier_DXF(const char* path, Groupe* group);
int charge_fichier_OBJ(const char* path, Groupe* group);
int charge_fichier_KML(const char* path, Groupe* group);
int charge_fichier_KMZ(const char* path, Groupe* group);
