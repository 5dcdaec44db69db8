// Loading a scene file into a Groupe: the format is told by the file's first
// white-space-delimited token and its extension, the reader of that format
// fills a new scene (or adds to a given one), the scene is named after the
// file and gets its BSP tree.
//
// Every reader follows one contract: reader(path, group) fills `group` when one
// is given, else a new scene made with groupeNew, and returns the scene's slot
// in Groupes, or a negative code on failure. A reader that fails leaves
// nothing behind: a scene it made is deleted, faces and edges it added to a
// given scene are taken out again.
#pragma once

#include <cstdio>

#include "io/load_exchange.h"
#include "io/load_faces.h"
#include "io/load_points.h"
#include "io/load_urb.h"
#include "model/bsp.h"

class Groupe;

// The shared line buffer of the scene and workspace readers; each reader
// overwrites it.
constexpr int kIoCharBufSize = 4000;
extern char io_char_buf[kIoCharBufSize];

// Reads `path` into a new scene (group null) or into `group`. With `buildBsp`
// the scene's BSP tree is built; with `split` urban-model faces are split into
// convex pieces. The scene, or null (the file cannot be read, its format is
// unknown or its reader failed).
Groupe* groupeLoad(const char* path, Groupe* group, bool buildBsp, bool split);

// The formats groupeLoad tells apart.
enum groupeFormat {
  kFormatUnknown = 0,
  kFormatURB,
  kFormatBIB,
  kFormatVRML,
  kFormat3DS,
  kFormatBBX,
  kFormatTerrain,
  kFormatGeodimeter,
  kFormatRAW,
  kFormatXYZ,
  kFormatDXF,
  kFormatOBJ,
  kFormatKML,
  kFormatKMZ
};

// The format of a file whose first token and extension (without the dot;
// empty when the name has none) are given: the first rule that holds, in this
// order (tokens and extensions compared without regard to case):
//   extension "urb" and token "RERIV-SECTION"  -> urban model
//   extension "bib"; token "#VRML"; extension "3ds"; token "BQ-bbx-section";
//   token "terrain-points"; token "geodimeter-section"; extension "raw";
//   extension "xyz"; extension "dxf"; extension "obj"; extension "kml";
//   extension "kmz"
// kFormatUnknown when none holds.
groupeFormat groupeFileFormat(const char* token, const char* extension);

// ---- Text helpers shared by the readers ----

// Reads one whole line, its end of line removed. A line that fits is read into
// io_char_buf; a longer one is gathered in a growing buffer of its own, so that
// no line is ever cut or split. The line (valid until the next call), or null
// at end of file; `length` receives its length.
const char* io_read_line(FILE* file, int* length);

// Reads the next white-space-delimited token, keeping at most size - 1
// characters (the rest of a longer token is read and dropped). Returns the
// length of the token read (it may exceed what was kept); 0 at end of file.
int io_read_token(FILE* file, char* buffer, int size);

// True when `path` names a regular file that can be read.
bool io_readable_file(const char* path);

// The extension of the file name in `path` (after its last dot), or "" when
// the name has none.
const char* io_path_extension(const char* path);

// The largest count a file of `bytes` bytes can honestly declare for records
// of at least 4 bytes each: declared counts are held to it before anything is
// sized from them, so a damaged count cannot ask for absurd memory.
long long io_plausible_count(long long declared, long long bytes);

// The size of an open file in bytes (0 when it is not a regular file).
long long io_file_size(FILE* file);

// What the reading of one file left out or could not honour. The readers
// count here; groupeLoad clears it before each file and bqLoadGroupe tells
// the user once per file. Repeated points and points in a line that a reader
// cleans out of a face that stays are not counted; faces left out for having
// no area at all are counted by the OBJ reader.
struct ioLoadNotes {
  int badIndex = 0;    // faces that name points that do not exist
  int notNumbers = 0;  // faces whose coordinates are not numbers
  int tooLong = 0;     // faces of more points than a face may hold
  int noArea = 0;      // faces of fewer than three distinct points, or on one line
  int noImage = 0;     // image faces whose image file cannot be read
  int badEdges = 0;    // edges that name points that do not exist
  int badPoints = 0;   // points of a point list that are not numbers
  int points = -1;     // points of a point list handed to the triangulation
  int transforms = 0;  // VRML transforms that move, turn or scale (not applied)
  bool noFace = false;  // the file holds no face that can be used

  int facesLeftOut() const { return badIndex + notNumbers + tooLong + noArea + noImage; }
  // Whether anything is to be told of a file that opened.
  bool anyToTell() const { return facesLeftOut() > 0 || badEdges > 0 || badPoints > 0 || transforms > 0; }
};
extern ioLoadNotes io_load_notes;

// Marks the file as holding no face that can be used; -1, the readers'
// failure.
int ioNoFace();

// Whether the three coordinates of a point are numbers.
bool ioFinitePoint(const float* p);
// Whether every coordinate of n points is a number.
bool ioFinitePoints(const float* points, long long n);

// A reader's hold on the scene it fills, so that a failing reader leaves
// nothing behind: a scene it made is deleted, and what it added to a given
// scene (faces, edges, the textured flag) is taken out again, and its BSP
// tree rebuilt if making room dropped it.
class ioLoadTarget {
 public:
  // Makes a new scene sized for `faces` faces (at least 1), or room for them
  // in `group`. False when memory fails.
  bool open(Groupe* group, long long faces);
  // The scene's slot in Groupes; a reading that added no face holds nothing
  // that can be used: it is undone (ioNoFace) and gives -1.
  int done();
  // Undoes the reading; -1.
  int fail();

  Groupe* scene = nullptr;
  int firstFace = 0;  // the first face this reading added

 private:
  bool made_ = false;
  int firstEdge_ = 0;
  unsigned char textured_ = 0;
  bool hadTree_ = false;
};

// A growing array of floats that reports failure instead of throwing.
struct ioFloatStack {
  float* data = nullptr;
  long long count = 0;  // floats in use
  long long capacity = 0;
  ioFloatStack() = default;
  ioFloatStack(const ioFloatStack&) = delete;
  ioFloatStack& operator=(const ioFloatStack&) = delete;
  ~ioFloatStack();
  // Room for n floats in all; false when memory fails.
  bool reserve(long long n);
  // Appends n floats; false when memory fails.
  bool push(const float* values, int n);
};

// A face is refused beyond the points the BSP clipper can split at a time.
constexpr int kIoMaxFacePoints = kClipMaxPoints;
