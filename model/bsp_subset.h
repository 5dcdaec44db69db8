// Back-to-front drawing of some of a scene's faces. A culled view of a city
// keeps a few thousand of its faces, yet walking the whole tree from the eye
// visits every node and piece, scattered over the heap: on a city of 100,000
// faces that walk alone took a quarter of a view's time. A flat copy of the
// tree, nodes in one array and pieces in another, lets a walk skip the
// subtrees that hold no kept piece.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "model/bsp.h"

class Groupe;

// Calls `callback`, from back to front as seen from `eye`, for the pieces of
// the scene's tree whose scene face is kept (a nonzero flag in `keep`, one
// flag a face by its place in scene->contours): the same pieces in the same
// order as bspTreeTraverse calls them, less those not kept (a piece of no
// face of the scene's array is always called). The flat copy is
// made again when the tree changed (bspTreeEdits); several threads may walk
// at once. Nothing is called for a scene without tree.
void bspTraverseKept(Groupe* scene, const float* eye, const unsigned char* keep, bspFaceCallback callback);

// Calls `callback` for every piece of the scene's tree from front to back
// as seen from `eye`: exactly the reverse of bspTraverseKept's order when
// every face is kept. A subtree is passed by whole when `hidden` returns
// true for its box (six floats as Contour::box, holding the scene faces of
// all its pieces), asked before any of its pieces is called.
void bspTraverseFrontToBack(Groupe* scene, const float* eye, const std::function<bool(const float* box)>& hidden,
                            const std::function<void(bspFace*)>& callback);

// One flag a face of the scene's array: set when the tree holds the face
// whole, not cut into pieces (a face drawn whole is drawn as it projects).
// Null for a scene without tree.
std::shared_ptr<const std::vector<unsigned char>> bspWholeFaces(Groupe* scene);
