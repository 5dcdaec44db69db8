/*
 * Writes the faces of a scene as text in one of six formats. bqExportGroupe empties the point
 * table, picks a writer by format name and hands it the scene; each writer ends in finish(), which
 * closes the stream and gives the result. Formats with a point list make two passes: the first
 * puts the points in the table, which numbers them, and the second looks them up again while the
 * faces are written. The table is static and shared by all exports, so two exports must not
 * overlap.
 */
#include "io/scene_export.h"

#include <strings.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "io/scene_load.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_image.h"

namespace {

// ---- Point table: the points and an open-addressing hash of their indices ----

float* tablePoints = nullptr;
// Count and capacity are in points; tablePoints holds three floats for each.
int tableCount = 0;
int tableCapacity = 0;
int32_t* slots = nullptr;  // point index + 1; 0 is free
uint32_t slotMask = 0;     // slot count - 1 (a power of two)

// Points that samePoint finds equal must also hash alike. -0.0f and 0.0f compare equal but differ
// in their sign bit, so both are brought to the same bits here.
uint32_t bitsOf(float v) {
  if (v == 0.0f) v = 0.0f;  // -0 equals 0
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// An FNV-1a style hash over whole 32-bit words. The shift brings high bits down, because the slot
// mask keeps only the low ones and a multiplication carries upwards only: 1.0f is 0x3f800000,
// whose low 23 bits are all zero.
uint32_t hashPoint(const float* p) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < 3; i++) {
    h ^= bitsOf(p[i]);
    h *= 16777619u;
    h ^= h >> 15;
  }
  return h;
}

// Exact comparison, with no tolerance: points that differ in the last bit stay two points.
bool samePoint(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Allocates 1024 slots at first, then twice as many each time. A point's slot depends on the mask,
// so every point is placed again. When memory fails the old slots are still in place.
bool growSlots() {
  const uint32_t count = slotMask ? 2 * (slotMask + 1) : 1024;
  int32_t* grown = static_cast<int32_t*>(std::calloc(count, sizeof(int32_t)));
  if (!grown) return false;
  std::free(slots);
  slots = grown;
  slotMask = count - 1;
  for (int i = 0; i < tableCount; i++) {
    uint32_t s = hashPoint(tablePoints + 3 * i) & slotMask;
    while (slots[s]) s = (s + 1) & slotMask;
    slots[s] = i + 1;
  }
  return true;
}

// ---- Writing ----

// Which faces an export writes.
struct Selection {
  const Groupe* scene;
  bool selectedOnly;
  // The writers leave out the last stored point of a contour, so a contour with a count of 5 is
  // written with 4 points, and one with a count of 1 would have none to write.
  bool writes(int i) const {
    const Contour& c = scene->contours[i];
    return c.count > 1 && (!selectedOnly || c.selected);
  }
  // Must use the same test as the writing loops: the urban model announces this number before its
  // rows.
  int count() const {
    int n = 0;
    for (int i = 0; i < scene->nbContours; i++) n += writes(i);
    return n;
  }
};

// Puts the distinct points of the faces into the point table; false when
// memory fails.
bool collectPoints(const Groupe* scene, const Selection* selection) {
  // A null selection takes the points of every contour.
  for (int i = 0; i < scene->nbContours; i++) {
    if (selection && !selection->writes(i)) continue;
    const Contour& c = scene->contours[i];
    for (int p = 0; p < c.count - 1; p++)
      if (urb_point_get_add(c.points + 3 * p) < 0) return false;
  }
  return true;
}

// The file's state is checked once at the end: a write that failed on the
// way (a full disk) leaves the stream in error or fails at closing.
int finish(FILE* file, bool ok) {
  // The error flag is read before closing, since the stream is gone afterwards. Closing flushes
  // what is still buffered, so it can fail on its own. Both happen before `ok` is looked at, so
  // the stream is closed on every path.
  const bool written = !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  if (ok && written && closed) return 1;
  fprintf(stderr, "\n bqExportGroupe : error writing the file");
  fflush(stderr);
  return -1;
}

// Cuts at the last dot, whatever follows it: "city.v2.urb" gives "city.v2".
std::string withoutUrbExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// For a model city.urb the images go to a folder "city" beside it, and the rows name them relative
// to the model, as in <city/wall.png>, followed by one u v pair for each written point.
void writeTextures(FILE* out, const Groupe* scene, const Selection& selection, const std::string& file) {
  char dir[4096];
  daz_filename_dir(file.c_str(), dir, sizeof dir);
  const std::string stem = withoutUrbExtension(daz_filename_name(file.c_str()));
  const std::string images = std::string(dir) + "/" + stem;
  printf("\n Creating images dir : %s", images.c_str());
  fflush(stdout);
  struct stat st;
  if (stat(images.c_str(), &st) != 0) mkdir(images.c_str(), 0770);
  fprintf(out, "FACES-TEXTURES\n%i\n", selection.count());
  int k = 0;
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    const char* source = c.texture ? c.texture->filename() : nullptr;
    if (source && *source && c.uv) {
      const char* name = daz_filename_name(source);
      const std::string copy = images + "/" + name;
      // An image already there (an earlier export) is kept.
      if (!io_readable_file(copy.c_str())) daz_file_copy(source, copy.c_str());
      fprintf(out, "%i <%s/%s>", k, stem.c_str(), name);
      for (int p = 0; p < c.count - 1; p++) fprintf(out, " %f %f", c.uv[2 * p], c.uv[2 * p + 1]);
      fprintf(out, "\n");
    } else {
      // A face without an image or without texture coordinates still takes a row, so that the rows
      // match the announced count.
      fprintf(out, "%i <>\n", k);
    }
    // Counts the faces written, not the contours passed, which gives the same numbers as the FACES
    // section.
    k++;
  }
}

// Opens its own file, unlike the other writers, because the name may gain an extension. All
// points, those of the edges included, must be in the table before POINTS is written, since the
// list is printed once with its count in front.
int exportUrb(const Groupe* scene, const char* path, bool selectedOnly) {
  std::string file = path;
  if (strcasecmp(io_path_extension(path), "urb") != 0) file += ".urb";
  FILE* out = std::fopen(file.c_str(), "w");
  if (!out) return -1;
  const Selection selection{scene, selectedOnly};
  fprintf(out, "RERIV-SECTION\n");
  bool ok = collectPoints(scene, &selection);
  // An edge is six floats, two points of three, so the loop runs over 2 * nbEdges points. Edges
  // are written whole even when only selected faces are.
  for (int e = 0; ok && e < 2 * scene->nbEdges; e++) ok = urb_point_get_add(scene->edges + 3 * e) >= 0;
  if (!ok) return finish(out, false);

  // Taken after the points are added, because adding may move the table.
  const float* table = urb_point_table();
  fprintf(out, "POINTS\n%i\n", urb_point_count());
  for (int p = 0; p < urb_point_count(); p++)
    fprintf(out, "%i %f %f %f\n", p, table[3 * p], table[3 * p + 1], table[3 * p + 2]);

  fprintf(out, "FACES\n%i\n", selection.count());
  int k = 0;
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    fprintf(out, "%i %i", k++, c.count - 1);
    // A point found in the table gives the number of its row under POINTS.
    for (int p = 0; p < c.count - 1; p++) fprintf(out, " %i", urb_point_get_add(c.points + 3 * p));
    fprintf(out, "\n");
  }

  if (scene->nbEdges > 0) {
    fprintf(out, "EDGES\n%i\n", scene->nbEdges);
    for (int e = 0; e < scene->nbEdges; e++)
      fprintf(out, "%i %i %i\n", e, urb_point_get_add(scene->edges + 6 * e),
              urb_point_get_add(scene->edges + 6 * e + 3));
  }

  if (scene->textured) writeTextures(out, scene, selection, file);

  fprintf(out, "FACES-PROPS\n%i\n%i\n", 8, selection.count());
  // The numbering restarts and the same faces are skipped, so row k describes face k of FACES.
  k = 0;
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const SurfaceProps& s = scene->contours[i].props;
    fprintf(out, "%i %i %f %f %f %f %f %f %f %f %f\n", k++, s.vegetal ? 1 : 0, s.opacity, s.diffusion,
            s.albedo, s.emissivity, s.surf_temp, s.color[0], s.color[1], s.color[2], 1.0);
  }
  return finish(out, true);
}

int exportObj(const Groupe* scene, FILE* out, const Selection& selection) {
  fprintf(out, "# obj export from Brisquel software\n\n");
  if (!collectPoints(scene, &selection)) return finish(out, false);
  const float* table = urb_point_table();
  for (int p = 0; p < urb_point_count(); p++)
    fprintf(out, "v %f %f %f\n", table[3 * p], table[3 * p + 1], table[3 * p + 2]);
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    fprintf(out, "f");
    // OBJ numbers its vertices from 1 and the table from 0, so index 0 is written as 1.
    for (int p = 0; p < c.count - 1; p++) fprintf(out, " %i", urb_point_get_add(c.points + 3 * p) + 1);
    fprintf(out, "\n");
  }
  return finish(out, true);
}

// Each polygon carries its own points, so the point table is not used. The scene's box is taken as
// it stands and not computed here.
int export3dmf(const Groupe* scene, FILE* out, const Selection& selection) {
  fprintf(out, "3DMetafile (1 6 Normal tableofcontents>)\n");
  fprintf(out, "displaygroup:\nBeginGroup (DisplayGroup () DisplayGroupState (NoBoundingBox))\n");
  const float* box = scene->box;
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    fprintf(out, "polygon:\nContainer ( Polygon (%i ", c.count - 1);
    // The file's second axis is the scene's height.
    for (int p = 0; p < c.count - 1; p++) {
      // Coordinates are written relative to the first three values of the box, with the last two
      // axes exchanged: with a box starting at 100 200 0, the point 103 205 7 is written as 3.000
      // 7.000 5.000.
      const float* q = c.points + 3 * p;
      fprintf(out, "%.3f %.3f %.3f ", q[0] - box[0], q[2] - box[2], q[1] - box[1]);
    }
    fprintf(out, ")\n");
    // Each polygon gets the same fixed grey; the face's own properties are not written. The last
    // parenthesis closes the Container opened before the points.
    fprintf(out, " attributeset:\n Container %s\n)\n",
            "(AttributeSet () DiffuseColor (0.3 0.3 0.3) SpecularColor (1 1 1) SpecularControl (1) "
            "TransparencyColor (1 1 1))");
  }
  fprintf(out, "EndGroup ( )\n");
  fprintf(out,
          "tableofcontents126:\nTableOfContents  (tableofcontents> 2 -1 1 16 1 1 attributeset> "
          "AttributeSet)\n");
  return finish(out, true);
}

int exportVrml(const Groupe* scene, FILE* out, const Selection& selection) {
  // The point list holds the points of every face, selected or not.
  if (!collectPoints(scene, nullptr)) return finish(out, false);
  fprintf(out, "#VRML V2.0 utf8\n\nShape {\n\tgeometry IndexedFaceSet {\n\tcoord Coordinate {\n\tpoint [");
  const float* table = urb_point_table();
  for (int p = 0; p < urb_point_count(); p++)
    fprintf(out, "\n\t%f %f %f", table[3 * p], table[3 * p + 1], table[3 * p + 2]);
  fprintf(out, "\n\t]\n\t}\n\tcoordIndex [");
  // Indices count from 0 as in the table, and -1 ends each face: a contour with a count of 5 may
  // give "0 1 2 3 -1".
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    fprintf(out, "\n\t");
    for (int p = 0; p < c.count - 1; p++) fprintf(out, " %i", urb_point_get_add(c.points + 3 * p));
    fprintf(out, " -1");
  }
  fprintf(out, "\n\t]\n\tcreaseAngle 0.0\n\tsolid TRUE\n\t}\n}");
  return finish(out, true);
}

// One line per face and no point count: the length of the line tells it, 12 numbers being 4
// points.
int exportRaw(const Groupe* scene, FILE* out, const Selection& selection) {
  fprintf(out, "N\n");
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    for (int p = 0; p < c.count - 1; p++)
      fprintf(out, "%f %f %f ", c.points[3 * p], c.points[3 * p + 1], c.points[3 * p + 2]);
    fprintf(out, "\n");
  }
  return finish(out, true);
}

// One line per point, with nothing between faces: a triangle gives the flags 0 1 1.
int exportXyz(const Groupe* scene, FILE* out, const Selection& selection) {
  for (int i = 0; i < scene->nbContours; i++) {
    if (!selection.writes(i)) continue;
    const Contour& c = scene->contours[i];
    // The flag 0 starts a face.
    for (int p = 0; p < c.count - 1; p++)
      fprintf(out, "%i %f %f %f\n", p == 0 ? 0 : 1, c.points[3 * p], c.points[3 * p + 1],
              c.points[3 * p + 2]);
  }
  return finish(out, true);
}

}  // namespace

// Searches from the point's hash slot to the first free one. Points are never removed singly, so
// an equal point would be met before a free slot, and the half of the slots kept free ends the
// search. `point` must not lie in the table itself, which may move while growing.
int urb_point_get_add(const float* point) {
  if (!point) return -1;
  // A point that is not a number equals no point: it is always added.
  const bool comparable = !std::isnan(point[0]) && !std::isnan(point[1]) && !std::isnan(point[2]);
  if (comparable && slots) {
    for (uint32_t s = hashPoint(point) & slotMask; slots[s]; s = (s + 1) & slotMask) {
      const int index = slots[s] - 1;
      if (samePoint(tablePoints + 3 * index, point)) return index;
    }
  }
  // Keeps 3 * index within an int.
  if (tableCount == 2147483647 / 3) return -1;
  // Capacity starts at 1024 and doubles up to 1 << 29; another doubling would pass the limit
  // above, so it then goes straight to 715827882.
  if (tableCount == tableCapacity) {
    const int grown = tableCapacity ? (tableCapacity < 1 << 29 ? 2 * tableCapacity : 2147483647 / 3)
                                    : 1024;
    float* p = static_cast<float*>(std::realloc(tablePoints, sizeof(float) * 3 * size_t(grown)));
    if (!p) return -1;
    tablePoints = p;
    tableCapacity = grown;
  }
  // The hash stays at most half full.
  if (uint64_t(tableCount + 1) * 2 > uint64_t(slotMask) + 1 && !growSlots()) return -1;
  // The count rises only once both allocations have succeeded, so a failure leaves the table with
  // the points it had.
  const int index = tableCount++;
  std::memcpy(tablePoints + 3 * index, point, sizeof(float) * 3);
  if (comparable) {
    // The slot is searched afresh, because growSlots may have changed the mask since the first
    // search.
    uint32_t s = hashPoint(point) & slotMask;
    while (slots[s]) s = (s + 1) & slotMask;
    slots[s] = index + 1;
  }
  return index;
}

// The memory is kept for the next export. The slots must be zeroed along with the count, or they
// would name points that are no longer there.
void urb_point_table_clear() {
  tableCount = 0;
  if (slots) std::memset(slots, 0, sizeof(int32_t) * (size_t(slotMask) + 1));
}

// Valid until the next point is added; null while no point has ever been.
const float* urb_point_table() { return tablePoints; }

int urb_point_count() { return tableCount; }

int bqExportGroupe(Groupe* scene, const char* path, const char* format, bool selectedOnly) {
  if (!scene || !path || !format) return -1;
  const Selection selection{scene, selectedOnly};
  urb_point_table_clear();
  if (std::strcmp(format, "urb") == 0) return exportUrb(scene, path, selectedOnly);
  int (*writer)(const Groupe*, FILE*, const Selection&) = nullptr;
  if (std::strcmp(format, "obj") == 0) writer = exportObj;
  if (std::strcmp(format, "3dmf") == 0) writer = export3dmf;
  if (std::strcmp(format, "vrml") == 0) writer = exportVrml;
  if (std::strcmp(format, "raw") == 0) writer = exportRaw;
  if (std::strcmp(format, "xyz") == 0) writer = exportXyz;
  // An unknown format is refused before the file is opened, since opening for writing would empty
  // an existing one.
  if (!writer) return -1;
  FILE* out = std::fopen(path, "w");
  if (!out) return -1;
  // The writer owns the stream from here and closes it through finish().
  return writer(scene, out, selection);
}
