// Binary space partition of a scene's faces: the back-to-front drawing order
// from any eye point, for the painter's drawing of the spherical views.
// Faces straddling a node's plane are cut into pieces owned by the tree;
// the scene's own faces stay owned by the scene.
#pragma once

#include <cstdint>

class Groupe;
struct Contour;

// The fields every face in a node list starts with. A scene face (Contour)
// derives from it; a piece cut by the tree is a bare bspFace.
struct bspFace {
  int32_t count;          // ring points, including the repeat of the first
  float* points;          // count x, y, z triples (owned by a piece)
  Contour* source;        // the scene face a piece was cut from; null for a scene face
  bspFace* next;          // next face in its node's list
  unsigned char* visibles;  // count - 1 flags, edge i on an edge of the source face
};

struct bspNode {
  float plane[4];     // n.x + d = 0
  bspNode* negative;  // side where n.x + d < 0
  bspNode* positive;
  bspFace* faces;     // faces lying in the plane, chained by next
};

struct ClippingResult {
  int16_t cut;        // the face was split
  bspFace* positive;  // first positive piece
  bspFace* negative;  // first negative piece
  int16_t side;       // uncut face: 0 on the plane, 1 positive, -1 negative
};

// A face within this distance of a plane on one side is not cut by it.
constexpr float kClipCutBand = 0.03f;

// The most points of one face the clipper can split at a time.
constexpr int kClipMaxPoints = 4000;

// Progress counters: nodes, faces in the tree, pieces made and not freed.
extern int bspNodeCount;
extern int bspFaceCount;
extern int bspPieceCount;
// Counts every change of any tree (building, adding, removing, moving,
// freeing): what keeps a copy of a tree knows when it is out of date.
extern unsigned long bspTreeEdits;

using bspFaceCallback = void (*)(bspFace* face);

// Builds the scene's tree (replacing any previous one) and stores it in the
// scene; prints its progress on the standard output.
void bspTreeCreate(Groupe* scene);
// Calls `callback` for the faces from back to front as seen from `eye`.
void bspTreeTraverse(bspNode* node, const float* eye, bspFaceCallback callback);
// Inserts a face below `node`, cutting it by the node planes on the way.
void bspFaceAdd(bspNode* node, bspFace* face);
// Asked now and then by a long insertion; true stops it.
using bspStopFn = bool (*)(void* data);
// Inserts a chain of faces (linked by their next) below `root` at once:
// faces in a node's plane join its list, the others go down, cut where they
// straddle, and those that reach a missing child get a subtree of their own,
// its planes chosen to cut few of them, as bspTreeCreate builds. Far fewer
// pieces than inserting the faces one by one. `stop` (or null) is asked at
// each node made or passed; when it says stop, the faces not placed yet are
// left out of the tree (their pieces freed) and the result is false.
bool bspTreeAddFaces(bspNode* root, bspFace* faces, bspStopFn stop, void* data);
// A new node of the plane holding the list; null for a plane without normal.
bspNode* bspCreerNode(bspFace* list, const float* plane);
// A piece made of `n` points (pointers to x, y, z); null when fewer than 3
// distinct points remain.
bspFace* bspFaceCreate(float** points, int n, bspFace* face);
void clippingInit();
// Splits `face` by `plane`; pieces are chained in result->positive/negative.
void clippingClipFace(bspFace* face, const float* plane, ClippingResult* result);
// Sets the edge flags of every piece that has none.
void bspTreeSetVisibleSegments(bspNode* node);
// Turns the face's ring the other way round, its first point kept first, and
// its edge flags with it.
void bspFaceReverse(bspFace* face);
// Moves the tree as Groupe::transform moves its scene (scene faces excepted);
// when the move is a reflection each piece's ring is turned round, as the
// scene's faces are.
void bspTreeTransform(bspNode* node, float dx, float dy, float dz, float co, float si, float scale,
                      float sx, float sy, bool swap);
// Frees the subtree, its nodes and pieces; scene faces are left alone.
void bspTreeDispose(bspNode* node);
// Frees the pieces of a list (scene faces are skipped).
void bspDisposebspFaces(bspFace* list);
// Checks a built tree: null planes, degenerate faces, pieces without flags.
void bspValidateTreeMonde(bspNode* node);
// Removes from the tree the pieces cut from `face` (and the face itself).
void bspFaceDispose(bspNode* node, Contour* face);
// Takes out of the tree the `count` scene faces from `first` on and the
// pieces cut from them, and frees the nodes below `root` left with neither
// face nor child: the tree is then as it was before they were inserted.
void bspTreeRemoveFaces(bspNode* root, const Contour* first, int count);
// Points the tree at the scene's faces moved from `from` (count of them)
// to `to`; to be called before the old array is freed.
void bspTreeRebase(bspNode* root, const Contour* from, int count, Contour* to);
// First face hit by the ray origin + t dir (t >= 0) and the hit point.
bool bspRayIntersection(bspNode* node, const float* origin, const float* dir, bspFace** face,
                        float* point);
