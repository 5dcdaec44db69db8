// Wavefront OBJ scenes and their MTL material libraries.
//
// charge_fichier_OBJ (io/load_exchange.h) reads vertices (v), texture
// coordinates (vt), normals (vn), faces (f, in every index form, negative
// indices counting back), two-point lines (l) as edges, and the material
// statements mtllib and usemtl. A face takes its material's diffuse colour
// (Kd) and opacity (d); a material with a diffuse texture (map_Kd) textures
// the faces whose points all carry texture coordinates. A face's normal only
// chooses which way the face looks: the face is turned over when its points
// run against it, so its plane always passes through its points.
//
// Faces left out are counted in io_load_notes: faces on vertices that do not
// exist or whose coordinates are not numbers (nan, inf, a value a float cannot
// hold), faces too long, and faces without an area (fewer than three distinct
// points, or all of them on one line).
#pragma once

#include "io/load_exchange.h"

// One material of a library ("newmtl").
struct objMaterial {
  char name[52];     // the rest of the "newmtl" line, trimmed (longer names are cut)
  float Ka[3];       // ambient, diffuse and specular colours: -1 in the
  float Kd[3];       // first component while unset
  float Ks[3];
  float d;           // opacity, 1.0 by default
  float Ns;          // specular exponent, 10.0 by default
  char map_Kd[300];  // diffuse texture file name, empty by default
};

// A material library: its records and their count.
struct objMtlLib {
  objMaterial* materials;
  int count;
};

// Reads a material library; null when the file cannot be read, holds no
// "newmtl" or memory fails. Free it with obj_free_mtllib.
objMtlLib* obj_parse_mtllib(const char* path);
void obj_free_mtllib(objMtlLib* library);
// The first record of that name (compared as a record stores names), or null.
objMaterial* obj_find_material(objMtlLib* library, const char* name);
