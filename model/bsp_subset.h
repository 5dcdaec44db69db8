// Back-to-front drawing of some of a scene's faces. A culled view of a city
// keeps a few thousand of its faces, yet walking the whole tree from the eye
// visits every node and piece, scattered over the heap: on a city of 100,000
// faces that walk alone took a quarter of a view's time. A flat copy of the
// tree, nodes in one array and pieces in another, lets a walk skip the
// subtrees that hold no kept piece.
#pragma once

#include <memory>
#include <vector>

#include "model/bsp.h"

class Groupe;

// Calls `callback`, from back to front as seen from `eye`, for the pieces of
// the scene's tree whose scene face is kept (a nonzero flag in `keep`, one
// flag a face by its place in scene->contours): the same pieces in the same
// order as bspTreeTraverse calls them, less those not kept (a piece of no
// face of the scene's array is always called). The flat copies of the last
// few scenes' trees are kept, each made again when its scene's tree or faces
// array changed, and all of them when any tree changed (bspTreeEdits);
// several threads may walk at once. Nothing is called for a scene without
// tree.
void bspTraverseKept(Groupe* scene, const float* eye, const unsigned char* keep, bspFaceCallback callback);

// What a front-to-back walk of the tree asks and hands over (see
// bspTraverseFrontToBack).
class bspFrontToBack {
 public:
  virtual ~bspFrontToBack() = default;
  // Whether the subtree whose pieces were all cut from scene faces lying
  // within `box` (six floats, as Contour::box: the union of those faces'
  // boxes) may be passed over whole.
  virtual bool hidden(const float* box) = 0;
  // A piece, with its scene face's place in the scene's array (-1 for a
  // piece of no face of it).
  virtual void piece(bspFace* piece, int owner) = 0;
};

// Hands the pieces of the scene's tree to `walk` from front to back as seen
// from `eye`: exactly bspTreeTraverse's order reversed, less the subtrees
// that `walk.hidden` passes over. A painter's drawing that fills from the
// front only the pixels no nearer piece took, and skips what lies wholly on
// taken pixels, leaves what painting every piece back to front leaves.
// Several threads may walk at once. Nothing is handed over for a scene
// without tree.
void bspTraverseFrontToBack(Groupe* scene, const float* eye, bspFrontToBack& walk);

// Makes the flat copy of the scene's tree that the walks above take, when
// the tree changed since the last one was made: the first walk would make
// it while the others wait for it, and a caller may rather make it beside
// other work.
void bspTraversalReady(Groupe* scene);

// One flag a face of the scene's array: set when the tree holds the face
// whole, not cut into pieces (a face drawn whole is drawn as it projects).
// Null for a scene without tree.
std::shared_ptr<const std::vector<unsigned char>> bspWholeFaces(Groupe* scene);
