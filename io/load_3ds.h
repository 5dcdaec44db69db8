// 3D Studio scenes, read with lib3ds: the triangles of every mesh, with their
// material's diffuse colour and transparency. With option kKeep3DSTris each
// triangle is a face; otherwise coplanar triangles sharing edges are merged
// into polygon faces, never across materials (nor between triangles with and
// without one).
#pragma once

#include "io/load_exchange.h"

// More triangles than this pending are merged and added at once.
constexpr int k3dsTrianglesBatch = 2000;
