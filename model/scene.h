// The scene model: a scene (Groupe) is a list of planar faces (Contour) with
// their surface properties, the scene's site, its own view and an optional
// BSP tree. Every scene that exists also sits in the global slot table
// Groupes; the loaders return the slot of the scene they filled.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/bsp.h"
#include "model/projection.h"

class dazImage;

// A face's physical properties.
struct SurfaceProps {
  unsigned char vegetal;  // 0 or 1
  float opacity;          // 1.0
  float diffusion;        // 0
  float albedo;           // option kAlbedoGlobal
  float emissivity;       // 0.95
  float surf_temp;        // surface temperature in degrees C, 23.0
  float color[3];         // red, green, blue in 0..1: option kVcColorStart
};

// Sets the defaults above.
void setDefaultSurfaceProps(SurfaceProps* props);

// A scene's site; angles in degrees.
struct _site_props {
  float latitude;
  float longitude;
  float altitude;
  float hindranceSunrise;
  float hindranceSunset;
  int32_t gmtOffset;  // hours from GMT
  int32_t dlsFrom;    // first and last day of daylight-saving time
  int32_t dlsTo;
};

// Whether a site keeps daylight-saving time on a day (1 to 365): from its
// first day to its last one, both included, as the results exports count.
bool siteDaylightSaving(const _site_props& site, int day);

// A named colour of a scene (the KML reader makes them).
struct _Material {
  char name[64];  // compared exactly
  float color[4];  // red, green, blue, alpha in 0..1
};

// One planar face: a closed ring (the first point repeated at the end) with
// its plane, box and properties. A plain record, copied bytewise. It starts
// with the fields of bspFace so that the BSP tree can hold it as one.
struct Contour : bspFace {
  unsigned char selected;
  float plane[4];   // a x + b y + c z + d = 0, unit normal (a, b, c)
  float box[6];     // minimum x, y, z then maximum x, y, z
  float centre[3];  // middle of the box
  float radius;     // from the box minimum to the centre
  int32_t convex;
  dazImage* texture;  // null when untextured; held through the image list
  float* uv;          // owned: (count - 1) u, v pairs, one per distinct point
  // The face's identifier from an urban-model file, and a per-face work
  // value (pixel counts of computing by drawing).
  int32_t counter;
  SurfaceProps props;
  int32_t index;  // position in its scene
  // The scene's material record or null. Records are allocated one by one
  // and never move while the scene lives, so the pointer stays valid when
  // materials are added.
  _Material* material;
};

// The scene face a piece of the tree stands for: the face it was cut from,
// or the piece itself when it is a whole scene face.
inline const Contour* bspFaceOwner(const bspFace* face) {
  return face->source ? face->source : static_cast<const Contour*>(face);
}

// A triangle for the merge: 3 points, its unit normal and a used flag.
struct unifyTriangle {
  float points[9];
  float normal[3];
  unsigned char used;
};

class Groupe {
 public:
  char* file;    // owned
  float lastZ;   // last height found by highestContourZ, -999999.0 at first
  int32_t slot;  // index in Groupes
  Contour* contours;  // owned
  int32_t nbContours;
  int32_t capacity;  // at least 1
  bspNode* bsp;      // or null
  float* edges;      // owned: pairs of points, 2 x nbEdges triples
  int32_t nbEdges;
  _Material** materials;  // owned, each record allocated on its own
  int32_t nbMaterials;
  float box[6];  // empty: minimum 1e8, maximum -1e8
  Projection view;
  unsigned char modified;
  unsigned char textured;
  float unitsPerMeter;
  _site_props site;

  explicit Groupe(int n);
  virtual ~Groupe();
  Groupe(const Groupe&) = delete;
  Groupe& operator=(const Groupe&) = delete;

  // Room for n more faces; the capacity, or -1 when memory fails. Moving
  // the faces drops the BSP tree (it points at them): rebuild it after;
  // with `keepTree` the tree follows them instead.
  int extend(int n, bool keepTree = false);
  // Adds a face of n points (cleaned first with `validate`); its index or -1.
  int addContour(const float* points, int n, bool validate);
  // A textured face (no cleaning); its index or -1.
  int addImage(const char* file, const float* points, const float* uv, int n);
  // Clears a face; with `remove` also takes it out of the array (which
  // drops the BSP tree). The count.
  int delContour(int face, bool remove);
  // Deletes the faces from `first` on, the last ones added; the box and the
  // BSP tree are the caller's (take the faces out of the tree first).
  void dropFacesFrom(int first);
  // Takes a face out of the array without freeing its arrays, which the
  // caller then owns (drops the BSP tree). The count.
  int remContour(int face);
  // Deletes the selected faces and rebuilds the BSP tree if there was one;
  // false when none was selected.
  bool delSelection();
  void filename(const char* name);
  _Material* findMaterial(const char* name);
  // Appends a copy; its index, -1 when memory fails.
  int addMaterial(const _Material* material);
  void setDefaultSiteProps();
  // The scene's model element of the workspace file.
  void writeXml(FILE* file);
  void parseXmlAttr(const char** attributes);
  // Offsets, rotation about z (degrees), scale, mirrors and y/z swap; the
  // BSP tree moves with the faces.
  void transform(float dx, float dy, float dz, float angle, float scale, bool mirrorX, bool mirrorY,
                 bool swapYZ);
  // Height of the highest face above point's x, y (or the fallback), in z
  // and lastZ; the face found, or null.
  Contour* highestContourZ(const float* point, float* z);
  // Heights of every face above point's x, y; how many were stored.
  int higherContourZList(const float* point, float* list, int max);
  // Adds a possibly concave face as convex pieces whose counter is `value`.
  int deconcaviseAddContour(const float* points, int n, int value);
  // Merges coplanar triangles sharing edges into faces, then adds them.
  int unifyAddTriangles(unifyTriangle* triangles, int n, bool validate);
  // The same merge over a stream of triangles; null flushes the face.
  int unifyTrianglesProcess(const float* triangle, const float* normal);

  // Recomputes the scene box from the faces' boxes.
  void updateBox();
};

// The global slot table of scenes; an empty slot is null.
extern Groupe** Groupes;
extern int MaxNbGroupes;

// With a null group: a new scene of n faces in the first free slot (null for
// n below 1). With a group: room for n more faces. Null when memory fails.
Groupe* groupeNew(Groupe* group, int n);
// The first scene whose file name equals `name`, or null.
Groupe* groupeFind(const char* name);

// Builds a face from n points (no closing repeat); 0 when they give no plane.
int contourFill(Contour* face, const float* points, int n);
// Gives the face a texture from the image list and a copy of its pairs; the
// GL texture id, 0 when the image does not load.
unsigned int contourSetTexture(Contour* face, const char* file, const float* uv);
// Frees the face's arrays and gives back its texture.
void contourClear(Contour* face);
// The copy gets arrays of its own and its own reference of the texture;
// whatever `to` held before is not freed.
void contourCopy(Contour* to, const Contour* from);
// Box, centre and radius of a face from its points.
void contourSetBox(Contour* face);
// Counts the edits of faces in any scene (a face filled, its box set again,
// faces moved, taken out or deleted): work kept per scene, such as the grid
// of faces of the coverage fills, is known stale when it differs.
extern unsigned long bqFaceEdits;
