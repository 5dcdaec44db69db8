// Scene records, the slot table of scenes, faces and materials.
#include "model/scene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/options.h"
#include "model/geometry.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_xml.h"

// Builds and tears down scenes, and keeps each one made through groupeNew in a global table of
// slots that a destroyed scene leaves again. A face enters a scene as a list of points: addContour
// copies and optionally cleans them, contourFill turns them into a closed ring with its plane, and
// contourSetBox measures it before the scene's box grows around it. Faces sit by value in one
// array, so growing it or closing a gap moves them, and a BSP tree that points at them has to be
// dropped, rebased or rebuilt at that moment. Arrays hang off each face by pointer, so every
// bytewise move must leave exactly one owner. The shared counter bqFaceEdits tells caches
// elsewhere that faces may have changed.
Groupe** Groupes = nullptr;
// Size of the table in slots, not the number of scenes; groupeNew also uses it as the size of the
// first allocation.
int MaxNbGroupes = 50;

namespace {

// Marks a scene in which no height has been looked up yet. highestContourZ compares lastZ with its
// own constant of the same value by exact equality, so the two must stay identical.
constexpr float kNoHeight = -999999.0f;
constexpr int kSlotGrowth = 10;

// The box is inverted, minimum above maximum, so joining the first face's box to it gives just
// that face's box.
void emptyBox(float* box) {
  for (int i = 0; i < 3; i++) {
    box[i] = 1e8f;
    box[i + 3] = -1e8f;
  }
}

// A vacated face slot holds nothing that another face owns.
void resetSlot(Contour* face, int index) {
  std::memset(static_cast<void*>(face), 0, sizeof(Contour));
  face->index = index;
}

// The text must not be null. Apostrophes pass unchanged, which suits writeXml because it puts its
// attribute values in double quotes.
void writeEscaped(FILE* f, const char* text) {
  for (const char* c = text; *c; c++) {
    switch (*c) {
      case '&': fputs("&amp;", f); break;
      case '<': fputs("&lt;", f); break;
      case '>': fputs("&gt;", f); break;
      case '"': fputs("&quot;", f); break;
      default: fputc(*c, f);
    }
  }
}

}  // namespace

void setDefaultSurfaceProps(SurfaceProps* props) {
  props->vegetal = 0;
  props->opacity = 1.0f;
  props->diffusion = 0.0f;
  props->albedo = bqOptionsList[kAlbedoGlobal].fvalue;
  props->emissivity = 0.95f;
  props->surf_temp = 23.0f;
  const float* colour = bqOptionsList[kVcColorStart].farray;
  // Without a colour array in the options each channel falls back to 0.9, a light grey.
  for (int i = 0; i < 3; i++) props->color[i] = colour ? colour[i] : 0.9f;
}

// ---- Faces ----

unsigned long bqFaceEdits = 0;

// The edit is counted even when the face has no points and nothing is computed: a count too many
// only costs a cache rebuild, one too few would leave stale data in use.
void contourSetBox(Contour* face) {
  ++bqFaceEdits;
  if (face->count < 1 || !face->points) return;
  boitePoints(face->points, face->count, face->box);
  for (int i = 0; i < 3; i++) face->centre[i] = (face->box[i] + face->box[i + 3]) * 0.5f;
  // The first three values of the box are its minimum corner, so the radius is half the diagonal.
  face->radius = DistancePoints(face->box, face->centre);
}

// The pointers are overwritten without being freed, so the face must own nothing on entry: use a
// vacated slot or call contourClear first. On failure no ring is attached.
int contourFill(Contour* face, const float* points, int n) {
  ++bqFaceEdits;
  face->source = nullptr;
  face->next = nullptr;
  face->visibles = nullptr;
  face->selected = 0;
  face->texture = nullptr;
  face->uv = nullptr;
  if (n < 3 || !CalculerPlanPoints(points, n, face->plane)) return 0;
  float* ring = static_cast<float*>(std::malloc(sizeof(float) * 3 * (n + 1)));
  if (!ring) return 0;
  std::memcpy(ring, points, sizeof(float) * 3 * n);
  // The first point is repeated to close the ring, so count is one more than the number of points:
  // a square of 4 points gets count 5, 15 floats and 4 edges.
  std::memcpy(ring + 3 * n, points, sizeof(float) * 3);
  face->points = ring;
  face->count = n + 1;
  face->convex = ContourConvex_p(ring, n + 1) ? 1 : 0;
  setDefaultSurfaceProps(&face->props);
  face->material = nullptr;
  return 1;
}

// Needs a face that contourFill has already built, since the number of pairs comes from count:
// count 5 means 4 pairs, or 8 floats. Every failure returns before the face is touched, so its
// earlier texture and pairs survive.
unsigned int contourSetTexture(Contour* face, const char* file, const float* uv) {
  if (!file || !uv || face->count < 2) return 0;
  dazImage* image = daz_image_new(file, true, true);
  if (!image) return 0;
  int pairs = face->count - 1;
  float* copy = static_cast<float*>(std::malloc(sizeof(float) * 2 * pairs));
  if (!copy) {
    daz_image_delete(image);
    return 0;
  }
  // The new pairs are copied before the old ones are freed, so uv may be the face's own array.
  std::memcpy(copy, uv, sizeof(float) * 2 * pairs);
  std::free(face->uv);
  face->uv = copy;
  // The face holds one reference of the shared image.
  if (face->texture) daz_image_delete(face->texture);
  face->texture = image;
  return image->tex_id;
}

// Can be called twice on the same face, because all that is released is also set to null. Plane,
// box, properties and material keep their values; a count of 0 is what marks the face as empty.
void contourClear(Contour* face) {
  std::free(face->points);
  std::free(face->visibles);
  std::free(face->uv);
  face->points = nullptr;
  face->visibles = nullptr;
  face->uv = nullptr;
  face->count = 0;
  if (face->texture) daz_image_delete(face->texture);
  face->texture = nullptr;
}

// The copy owns arrays of its own (and a reference of the texture), so either
// face can be cleared without harming the other.
void contourCopy(Contour* to, const Contour* from) {
  if (to == from) return;
  *to = *from;
  // The bytewise assignment has just duplicated the source's pointers. They are cleared before any
  // allocation, so that a failed one leaves null here and not an array shared with the source.
  to->points = nullptr;
  to->visibles = nullptr;
  to->uv = nullptr;
  if (from->points && from->count > 0) {
    size_t size = sizeof(float) * 3 * from->count;
    to->points = static_cast<float*>(std::malloc(size));
    if (to->points) std::memcpy(to->points, from->points, size);
    else to->count = 0;
  }
  // Visibility flags and texture pairs go by edge, one fewer than the points in the closed ring.
  // They are copied only if the points were, as they mean nothing without them.
  int edges = from->count - 1;
  if (from->visibles && edges > 0 && to->points) {
    to->visibles = static_cast<unsigned char*>(std::malloc(edges));
    if (to->visibles) std::memcpy(to->visibles, from->visibles, edges);
  }
  if (from->uv && edges > 0 && to->points) {
    to->uv = static_cast<float*>(std::malloc(sizeof(float) * 2 * edges));
    if (to->uv) std::memcpy(to->uv, from->uv, sizeof(float) * 2 * edges);
  }
  to->next = nullptr;
  if (to->texture) to->texture->ref_count++;
}

// ---- Groupe ----

Groupe::Groupe(int n)
    : file(nullptr),
      lastZ(kNoHeight),
      slot(-1),
      contours(nullptr),
      nbContours(0),
      capacity(0),
      bsp(nullptr),
      edges(nullptr),
      nbEdges(0),
      materials(nullptr),
      nbMaterials(0),
      view(*bqGetDefaultProjection(100)),
      modified(0),
      textured(0),
      unitsPerMeter(1.0f) {
  // At least one slot is allocated even for n below 1. If memory fails, contours stays null and
  // capacity 0, which groupeNew checks, since a constructor has no return value.
  int size = n < 1 ? 1 : n;
  contours = static_cast<Contour*>(std::calloc(size, sizeof(Contour)));
  if (contours) {
    capacity = size;
    for (int i = 0; i < size; i++) contours[i].index = i;
  }
  emptyBox(box);
  setDefaultSiteProps();
}

Groupe::~Groupe() {
  printf("\n Delete Groupe '%s'", file ? file : "-?-");
  fflush(stdout);
  // A scene that was never registered has slot -1 and leaves the table alone.
  if (Groupes && slot >= 0 && slot < MaxNbGroupes && Groupes[slot] == this) {
    Groupes[slot] = nullptr;
    bool empty = true;
    for (int i = 0; i < MaxNbGroupes; i++) {
      if (Groupes[i]) empty = false;
    }
    if (empty) {
      // The last scene to go takes the table with it; the next groupeNew then allocates a new one
      // of 10 slots.
      std::free(Groupes);
      Groupes = nullptr;
      MaxNbGroupes = 10;
      printf("\n Delete Groupe Stack");
      fflush(stdout);
    }
  }
  // The tree goes before the faces, because it points into their array.
  if (bsp) bspTreeDispose(bsp);
  bsp = nullptr;
  for (int i = 0; i < nbContours; i++) contourClear(&contours[i]);
  std::free(contours);
  std::free(file);
  std::free(edges);
  for (int i = 0; i < nbMaterials; i++) std::free(materials[i]);
  std::free(materials);
}

void Groupe::setDefaultSiteProps() {
  site.latitude = bqOptionsList[kLatitude].fvalue;
  site.longitude = bqOptionsList[kLongitude].fvalue;
  site.altitude = bqOptionsList[kAltitude].fvalue;
  site.hindranceSunrise = bqOptionsList[kSunriseHindrance].fvalue;
  site.hindranceSunset = bqOptionsList[kSunsetHindrance].fvalue;
  site.gmtOffset = bqOptionsList[kGMTOffset].ivalue;
  site.dlsFrom = bqOptionsList[kDaylightSavingStart].ivalue;
  site.dlsTo = bqOptionsList[kDaylightSavingEnd].ivalue;
}

// Pointers and references to faces are invalid after a call that moves the array. A failed
// allocation returns before the tree or the faces are touched, so the scene stays usable as it
// was.
int Groupe::extend(int n, bool keepTree) {
  ++bqFaceEdits;
  if (capacity >= nbContours + n) return capacity;
  // The spare 200 keeps repeated additions from moving the array each time: with 50 faces and a
  // capacity of 50, extend(200) gives 450 slots.
  int size = nbContours + n + 200;
  Contour* grown = static_cast<Contour*>(std::calloc(size, sizeof(Contour)));
  if (!grown) {
    fprintf(stderr, "\n Groupe::extend : Memory allocation error");
    fflush(stderr);
    return -1;
  }
  // The tree points at the faces where they are now: it follows them when
  // asked, else it is dropped.
  const bool moveTree = bsp && keepTree;
  if (bsp && !moveTree) {
    bspTreeDispose(bsp);
    bsp = nullptr;
  }
  if (contours) std::memcpy(static_cast<void*>(grown), contours, sizeof(Contour) * capacity);
  if (moveTree) bspTreeRebase(bsp, contours, capacity, grown);
  for (int i = 0; i < size; i++) {
    // The links were copied along with the faces; once the tree is gone they no longer apply.
    if (!moveTree) grown[i].next = nullptr;
    if (i >= nbContours) grown[i].index = i;
  }
  std::free(contours);
  contours = grown;
  capacity = size;
  return capacity;
}

int Groupe::addContour(const float* points, int n, bool validate) {
  if (!points || n < 3) return -1;
  float* work = static_cast<float*>(std::malloc(sizeof(float) * 3 * n));
  if (!work) return -1;
  std::memcpy(work, points, sizeof(float) * 3 * n);
  // Cleaning works in place and may shorten the list, hence the private copy and the second test
  // for 3 points below.
  if (validate) n = validatePoints(work, n);
  int index = -1;
  if (n >= 3 && (nbContours < capacity || extend(200) >= 0)) {
    // Taken only after extend, which may have moved the array. nbContours rises only once the face
    // is filled, so a rejected face leaves its slot free for the next one.
    Contour* face = &contours[nbContours];
    if (contourFill(face, work, n)) {
      index = nbContours;
      face->index = index;
      contourSetBox(face);
      AdditionnerBoites(box, face->box, box);
      nbContours++;
    }
  }
  std::free(work);
  return index;
}

int Groupe::addImage(const char* file_name, const float* points, const float* uv, int n) {
  if (!points || n < 3) return -1;
  if (!uv) return addContour(points, n, true);
  // Repeated points and points along an edge go with their texture pairs, so
  // that every pair stays with its own point; a reader that cleans the ring
  // again then finds nothing more to remove.
  std::vector<float> work(points, points + 3 * static_cast<size_t>(n));
  std::vector<float> pairs(uv, uv + 2 * static_cast<size_t>(n));
  n = validatePoints(work.data(), n, pairs.data());
  // Validation is off because the points are already clean: a second pass that removed one would
  // shift the pairs against the points.
  const int index = addContour(work.data(), n, false);
  if (index < 0) return index;
  // If the image does not load, the face stays in the scene untextured and its index is still
  // returned.
  if (contourSetTexture(&contours[index], file_name, pairs.data())) textured = 1;
  return index;
}

// Without remove the slot stays, with count 0, and the other faces keep their indices. The scene's
// box is not recomputed here; delSelection does that once after its deletions.
int Groupe::delContour(int face, bool remove) {
  ++bqFaceEdits;
  if (face < 0 || face >= nbContours) return nbContours;
  if (remove && bsp) {
    // The tree holds the faces by their place in the array.
    bspTreeDispose(bsp);
    bsp = nullptr;
  }
  contourClear(&contours[face]);
  if (remove) {
    // Deleting face 1 of 5 moves faces 2 to 4 down to 1 to 3. Slot 4 then still holds the pointers
    // of the face now at 3, so it is wiped, not cleared, as clearing would free arrays in use.
    std::memmove(static_cast<void*>(&contours[face]), &contours[face + 1],
                 sizeof(Contour) * (nbContours - face - 1));
    nbContours--;
    resetSlot(&contours[nbContours], nbContours);
    for (int i = 0; i < nbContours; i++) contours[i].index = i;
  }
  modified = 1;
  return nbContours;
}

// No face has to move because only the tail goes, so the remaining indices stay right and the
// capacity is kept for later additions.
void Groupe::dropFacesFrom(int first) {
  if (first < 0 || first >= nbContours) return;
  ++bqFaceEdits;
  for (int i = first; i < nbContours; i++) {
    contourClear(&contours[i]);
    resetSlot(&contours[i], i);
  }
  nbContours = first;
}

int Groupe::remContour(int face) {
  ++bqFaceEdits;
  if (face < 0 || face >= nbContours) return nbContours;
  if (bsp) {
    bspTreeDispose(bsp);
    bsp = nullptr;
  }
  std::memmove(static_cast<void*>(&contours[face]), &contours[face + 1],
               sizeof(Contour) * (nbContours - face - 1));
  nbContours--;
  // The caller keeps the removed face's arrays; the vacated slot must not
  // hold a second copy of the last face's.
  resetSlot(&contours[nbContours], nbContours);
  modified = 1;
  return nbContours;
}

void Groupe::updateBox() {
  emptyBox(box);
  for (int i = 0; i < nbContours; i++) {
    // Faces cleared but left in place have count 0 and must not stretch the box with their old
    // values.
    if (contours[i].count > 0) AdditionnerBoites(box, contours[i].box, box);
  }
}

bool Groupe::delSelection() {
  bool any = false;
  for (int i = 0; i < nbContours && !any; i++) any = contours[i].selected != 0;
  if (any) {
    bool hadTree = bsp != nullptr;
    if (bsp) {
      bspTreeDispose(bsp);
      bsp = nullptr;
    }
    // Runs downwards because each removal shifts the faces above it. With 1 and 2 selected, going
    // up would move face 2 into slot 1 after that slot was visited, and so miss it.
    for (int i = nbContours - 1; i >= 0; i--) {
      if (contours[i].selected) delContour(i, true);
    }
    updateBox();
    // The views that draw in tree order keep working on what remains.
    if (hadTree && nbContours > 0) bspTreeCreate(this);
    return true;
  }
  updateBox();
  return false;
}

// A null name leaves the scene unnamed, and groupeFind then passes over it.
void Groupe::filename(const char* name) {
  std::free(file);
  file = name ? strdup(name) : nullptr;
}

// Names are not kept unique by addMaterial; among equal ones the earliest added is returned.
_Material* Groupe::findMaterial(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < nbMaterials; i++) {
    if (std::strcmp(materials[i]->name, name) == 0) return materials[i];
  }
  return nullptr;
}

int Groupe::addMaterial(const _Material* material) {
  if (!material) return -1;
  _Material* copy = static_cast<_Material*>(std::malloc(sizeof(_Material)));
  if (!copy) return -1;
  *copy = *material;
  // Ends the name even if the caller filled all 64 characters, since findMaterial compares with
  // strcmp.
  copy->name[sizeof(copy->name) - 1] = 0;
  // Only the table of pointers moves: the records the faces point at stay.
  _Material** grown = static_cast<_Material**>(
      std::realloc(materials, sizeof(_Material*) * (nbMaterials + 1)));
  if (!grown) {
    std::free(copy);
    return -1;
  }
  // Assigned only after the check, as a failed realloc leaves the old table valid and still owned
  // by the scene.
  materials = grown;
  materials[nbMaterials] = copy;
  return nbMaterials++;
}

void Groupe::writeXml(FILE* f) {
  fputs("\n<model file=\"", f);
  writeEscaped(f, file ? file : "");
  fprintf(f, "\"\n\t unitsPerMeter=\"%f\"", unitsPerMeter);
  fprintf(f,
          "\n\t latitude=\"%f\" longitude=\"%f\" altitude=\"%f\" hindranceSunrise=\"%f\" "
          "hindranceSunset=\"%f\" gmtOffset=\"%i\" dlsFrom=\"%i\" dlsTo=\"%i\"/>",
          site.latitude, site.longitude, site.altitude, site.hindranceSunrise,
          site.hindranceSunset, site.gmtOffset, site.dlsFrom, site.dlsTo);
}

// Reads back what writeXml writes, apart from the file name. An attribute that is absent or empty
// leaves the current value, so defaults set earlier survive a partial element.
void Groupe::parseXmlAttr(const char** attributes) {
  struct FloatAttr {
    const char* name;
    float* value;
  };
  struct IntAttr {
    const char* name;
    int32_t* value;
  };
  const FloatAttr floats[] = {{"unitsPerMeter", &unitsPerMeter},
                              {"latitude", &site.latitude},
                              {"longitude", &site.longitude},
                              {"altitude", &site.altitude},
                              {"hindranceSunrise", &site.hindranceSunrise},
                              {"hindranceSunset", &site.hindranceSunset}};
  const IntAttr ints[] = {
      {"gmtOffset", &site.gmtOffset}, {"dlsFrom", &site.dlsFrom}, {"dlsTo", &site.dlsTo}};
  if (!attributes) return;
  for (const FloatAttr& a : floats) {
    const char* text = daz_xml_attr_value(a.name, attributes);
    if (text && *text) *a.value = std::strtof(text, nullptr);
  }
  for (const IntAttr& a : ints) {
    const char* text = daz_xml_attr_value(a.name, attributes);
    // Base 0 lets the prefix choose the radix: 0x10 reads as 16 and 010 as 8.
    if (text && *text) *a.value = static_cast<int32_t>(std::strtol(text, nullptr, 0));
  }
}

// ---- The slot table ----

Groupe* groupeNew(Groupe* group, int n) {
  if (group) return group->extend(n) < 0 ? nullptr : group;
  if (n < 1) return nullptr;
  if (!Groupes) {
    Groupes = static_cast<Groupe**>(std::calloc(MaxNbGroupes, sizeof(Groupe*)));
    if (!Groupes) {
      fprintf(stderr, "\n groupeNew : Memory reallocation problem (initial group stack).");
      fflush(stderr);
      return nullptr;
    }
  }
  // The first hole is reused, so a slot number identifies a scene only while that scene lives.
  int slot = 0;
  while (slot < MaxNbGroupes && Groupes[slot]) slot++;
  if (slot == MaxNbGroupes) {
    Groupe** grown = static_cast<Groupe**>(
        std::realloc(Groupes, sizeof(Groupe*) * (MaxNbGroupes + kSlotGrowth)));
    if (!grown) {
      fprintf(stderr, "\n groupeNew : Memory reallocation problem (group stack).");
      fflush(stderr);
      return nullptr;
    }
    // realloc does not clear the added part, and a slot counts as free only when it is null.
    for (int i = MaxNbGroupes; i < MaxNbGroupes + kSlotGrowth; i++) grown[i] = nullptr;
    Groupes = grown;
    MaxNbGroupes += kSlotGrowth;
  }
  Groupe* scene = new (std::nothrow) Groupe(n);
  // The scene is not registered yet and its slot is still -1, so deleting it here does not disturb
  // the table.
  if (!scene || !scene->contours) {
    delete scene;
    printf("\n groupeNew : Memory reallocation problem (group).");
    fflush(stdout);
    return nullptr;
  }
  scene->slot = slot;
  Groupes[slot] = scene;
  return scene;
}

Groupe* groupeFind(const char* name) {
  if (!name || !Groupes) return nullptr;
  // Looks at every slot, since deleted scenes leave holes between live ones.
  for (int i = 0; i < MaxNbGroupes; i++) {
    if (Groupes[i] && Groupes[i]->file && std::strcmp(Groupes[i]->file, name) == 0)
      return Groupes[i];
  }
  return nullptr;
}

// With days 90 to 300, both 90 and 300 give true and 301 gives false. A first day later than the
// last gives false for every day.
bool siteDaylightSaving(const _site_props& site, int day) { return site.dlsFrom <= day && day <= site.dlsTo; }
