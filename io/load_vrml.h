// VRML scenes (1.0 and 2.0 text): the coordinates of IndexedFaceSet and
// IndexedLineSet nodes become faces; everything else is passed over.
// Transforms are not applied: faces stay at the coordinates the file gives
// them. The transforms that would move, turn or scale faces of the file are
// counted in io_load_notes, so that the user is told.
//
// charge_fichier_VRML (io/load_exchange.h) reads the file twice: the first
// pass counts the faces, the second builds them. A set's coordIndex list
// indexes the last coordinate list read (a Coordinate or Coordinate3 node's
// "point" field; the set's own coord node, wherever it stands in the set);
// texture coordinate lists are never taken for coordinates. Triangles are
// merged into polygon faces; larger faces are added as they come.
//
// Every word of a coordinate list takes its place in it: a coordinate that is
// not a number a float can hold (nan, inf, a stray word, 1e39) makes its
// point unusable, the faces on that point are left out and counted in
// io_load_notes, and every later point keeps its index. The end of the file
// closes the nodes left open.
#pragma once

#include "io/load_exchange.h"

// More triangles than this pending are merged and added at once.
constexpr int kVrmlTrianglesBatch = 2000;
