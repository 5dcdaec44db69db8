// 3D Studio scenes, read with lib3ds: the triangles of every mesh, with their
// material's diffuse colour and transparency. With option kKeep3DSTris each
// triangle is a face; otherwise coplanar triangles sharing edges are merged
// into polygon faces, never across materials (nor between triangles with and
// without one).
#pragma once

#include "io/load_exchange.h"

// The file is read by a child process, so that a damaged file that stops or
// hangs lib3ds never reaches the program: it is refused. A reading that
// takes longer than this many seconds is stopped (0: 10 seconds and one more
// per megabyte of the file, the limit unless set).
void io3dsTimeLimit(double seconds);

// More triangles than this pending are merged and added at once.
constexpr int k3dsTrianglesBatch = 2000;
