// Writing a scene, or only its selected faces, in one of six formats: the
// urban model (read back with its edges, textures and face properties),
// Wavefront OBJ, the 3D Metafile text form, VRML 2.0, raw and xyz point lists.
// Each face is written with its distinct points; formats with a point list
// share points that are exactly equal.
#pragma once

class Groupe;

// `format` is "urb", "obj", "3dmf", "vrml", "raw" or "xyz". An urban model
// goes to `path` with ".urb" added unless it already ends so, its textures
// copied into a folder beside it. 1 on success; -1 for an unknown format, a
// null scene or path, a file that cannot be opened, or a write that failed
// (a full disk). Nothing is reported to the user here.
int bqExportGroupe(Groupe* scene, const char* path, const char* format, bool selectedOnly);

// The point table of an export: the index of a point exactly equal to `point`
// in x, y and z, or of `point` appended; -1 when memory fails. The table
// grows as needed and answers in constant time.
int urb_point_get_add(const float* point);
// Empties the table (every export starts so).
void urb_point_table_clear();
// The points of the table (x, y, z each) and their count.
const float* urb_point_table();
int urb_point_count();
