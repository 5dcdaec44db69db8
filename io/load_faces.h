// Readers of the simple face-list formats: ".bib" blocks, "BQ-bbx-section"
// face lists, ".raw" (one face per line) and ".xyz" (flagged points).
#pragma once

class Groupe;

// Each reads the file into `group` (or a new scene) and returns the scene's
// slot in Groupes, or -1.
int charge_fichier_BIB(const char* path, Groupe* group);
int charge_fichier_BBX(const char* path, Groupe* group);
int charge_fichier_RAW_2(const char* path, Groupe* group);
int charge_fichier_XYZ(const char* path, Groupe* group);
