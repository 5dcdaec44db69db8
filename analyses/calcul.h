// A computation: one run of one analysis on one analysis element in one
// scene. The registry of computations owns them; the scene, the element and
// the analysis they refer to belong to their own registries, which is why
// deleting one of those first deletes the computations that use it.
//
// Each computation has a results file (".trf") in the results temporary
// directory: a text header, then one binary record per sample point.
//   BQ-result-section
//   <analysis key>
//   <scene file path>
//   <element name>            (no line end: every block starts with its own)
//   the element block          (Element::write)
//   the element's use          (elementWriteUse: its use of the highest
//                              point and its points' own orientations, only
//                              when a part has either)
//   the analysis' extra data   (Analysis::writeExtraData, often empty)
//   \n<TheResults>\n
//   the count line             9 bytes: "%8i\n", eight blanks until a run
//                              has stored a point
//   the records                raw little-endian 32-bit floats, one record
//                              per sample point in the element's order
// A run appends records after the ones stored and rewrites the count line at
// its end; how many records a file holds is also known from its size, so a
// file left by a crash resumes after its last whole record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analyses/results_scene.h"

class Groupe;
class Element;
struct Glyphe;
class Analysis;
struct Projection;

// Kinds of computation.
enum { calculSingle = 153, calculMulti = 154 };

// States of a computation's results file.
enum {
  calculNoResults = 150,  // no results file
  calculPartial = 151,    // a file exists but not all points are known to be in it
  calculComplete = 152
};

// Size of the buffer that resFileName fills.
constexpr int kResPathSize = 1024;

class Calcul {
 public:
  int32_t kind;
  unsigned char isRead;  // records read into the element since the last run
  Groupe* groupe;        // not owned
  Analysis* analysis;    // not owned
  Element* element;      // not owned; null for a merge of computations
  char* resPath;         // owned; null until known
  int32_t state;
  Calcul* comparedTo;  // not owned; set by the results views before a read
  // The print of the faces of the scene the results describe (known while
  // the state is not 150), and the count of face edits when it was last
  // found to be the scene's still.
  ScenePrint scenePrint;
  unsigned long printEdits;
  // What the results were made with besides the faces (solar access and
  // comfort): the header block of the results file, read from it whenever
  // the results are known to be the file's (the end of a run, a probe, a
  // file taken). The results are current exactly while a new computation
  // probing the file would take this block.
  bool blockKnown;
  StoredBlock block;
  // What changed since the results were made, as the bits of
  // calculFacesChanged to calculOptionsChanged, set when they were dropped
  // (or a probe found them so) until the computation has results again:
  // reading then says why there are none.
  unsigned char sceneChanged;
  // The results file of results ended by what their block records alone:
  // while the faces stand, the results come back when the settings and the
  // site are as the block says again, as a probe would find them.
  std::string heldPath;

  explicit Calcul(int kind);
  virtual ~Calcul();

  Calcul(const Calcul&) = delete;
  Calcul& operator=(const Calcul&) = delete;

  // Reads the records into the element's values, or with `compare` compares
  // them with the values already there. False (with a message) when the
  // results cannot be read.
  virtual bool Read(bool compare);
  // The colour range of courbes_colorizer from the values read.
  virtual void setValuesColorData();
  // The element draws the values read.
  virtual void drawResults(int x, int y, int w, int h);

  // Runs the computation over the element's points not yet stored in the
  // results file (every point with `restart`, which writes a new file). The
  // caller has made the view's GL context current and prepared it for
  // computing, and set the element's stop test.
  void Execute(bool restart);
  // Draws the results (reading them first when needed) in the view with the
  // view's projection record, which it may change; false when they cannot
  // be read, and false without a word when their scene has changed since
  // (calculResultsCurrent): the caller tells the user outside the drawing.
  bool Draw(Projection* projection, int x, int y, int w, int h);
  // The tab-separated export: the values as drawn, or (`complete`) every
  // value of every point. True when the file was written whole; a failure
  // is told to the user, or written into the file when the results cannot
  // be read.
  bool Export(const char* path, bool complete);
  // The results file name into `buffer` (kResPathSize bytes):
  // <temp dir><scene base name>_<acronym>_<element type>_<element name>.trf.
  // The names are made safe for one path component and bounded in length;
  // when that file belongs to another scene or element (another folder, or
  // names that read alike once made safe), a tag of the scene path and the
  // element name is added before ".trf". Null without scene, analysis or
  // element.
  char* resFileName(char* buffer);
  // Whether the header of the file (read from its start) describes this
  // computation: its first line, analysis key, scene path, element block
  // and the element's use, extra data and the print of the scene's faces.
  // `resuming` is handed to the analysis' matchExtraData. When it matches,
  // the file stands at the count line.
  bool onStream(FILE* file, bool resuming);
  // The values of a complete computation for a multi-criteria file, "%f "
  // each (the element's count of them); zeros when the results cannot be read.
  void promeWriteValues(FILE* file);
};

// The registered computation of the triple, else a new registered one in
// state 150; with `probe`, an existing results file of its name is examined:
// 152 when it matches the computation whole (its element's points, its
// settings, its scene as it is) and holds every point, 151 when it matches
// with points missing; any other file gives no state. Null when memory
// fails or the computation cannot be registered.
Calcul* bqCreateCalcul(Analysis* analysis, Groupe* groupe, Element* element, bool probe);
// The first registered computation of that analysis, scene and element.
Calcul* calcul_exist_p(Analysis* analysis, Groupe* groupe, Element* element);
// A zone element on one face of the scene (oriented towards the current
// observer), registered as "Surface <index>" when new, and its computation.
Calcul* bqCreateCalculOnSurface(Groupe* groupe, int face, int analysisKey, float step);
// A group of zone elements on the selected faces of the scene, registered as
// "MultiElement-<count>", and its computation.
Calcul* bqCreateMultiElementCalculOnSelection(Groupe* groupe, int analysisKey, float step,
                                              bool facing);
// The outlines of every face of the scene in grey.
void draw_comparedTo(Groupe* groupe);
// Whether the computation's results still describe its scene and what
// they were made with. When the scene's faces have changed since the
// results were made (volumes, trees, a transformation, an appended file,
// deleted faces, other properties), or, for solar access and comfort, when
// a new computation probing the results file would not take its header
// block now (the scene's site, the climate values they read, the selected
// solar days, the solar options and sky model), the computation has no
// results any more: state 150, no results path, false until it has results
// again; its file stays on disk, and a run keeps it aside. Results ended by
// their block alone come back when it is taken again (the file probed
// anew). Nothing is judged while a computation runs (a comfort run makes
// the solar options hourly for its time). Cheap while no face is edited.
bool calculSceneCurrent(Calcul* calcul);
// The user's text of why the computation's results, or those they are
// compared with, were dropped: what changed since they were made.
const char* calculStaleText(const Calcul* calcul);
// The names of what changed (bits of calculFacesChanged to
// calculOptionsChanged), as the user reads them: "the selected solar days,
// the solar access options".
std::string calculChangesText(unsigned changes);
// Whether the results can be drawn as they are: they describe their scene,
// and so do the results they are compared with (a null computation has
// nothing stale to draw).
bool calculResultsCurrent(Calcul* calcul);
// Every registered computation checked likewise; how many were made to do
// or given back their results by this call.
int calculCheckScenes();
// The scene, saved under another file, is that file from now on: the
// results of its computations that describe it as it is follow it, written
// again under the results names and with the header of the new file, so
// that a workspace naming the new file finds them complete. The files of
// the former file stay as they are; a file of the new name that another
// registered computation reads is never written over (that computation would
// take these values for its own). How many results files were written.
int calculFollowSceneFile(Groupe* groupe, const char* formerPath);
// The element, named `formerName` until now, carries its new name: the
// results of its computations (complete, or stopped part-way) that describe
// their scene as it is follow it, written again under the results names of
// the new name with it in their header, so that a probe and a reopened
// workspace find them. Where some cannot follow (a file of the new name
// stands already, which is never written over, or the results folder cannot
// be written), the user is asked first, naming them: no leaves everything
// as it was and gives false (the caller gives the element its former name
// back); yes leaves those to do, their files as they are. A former file in
// the results folder that no other registered computation reads goes once
// its results have followed.
bool calculFollowElementName(Element* element, const char* formerName);
// A results file kept aside: moved out of the way under its path with
// ".kept" rather than overwritten; one copy is kept of each results file,
// the newest (an older copy of that name is replaced). `changes` names what
// changed since its results were made (bits of calculFacesChanged to
// calculOptionsChanged); 0 for a file damaged or of something else.
struct CalculKeptFile {
  std::string path;
  std::string kept;
  unsigned changes = 0;
};
// While a list is given, every results file a computation keeps aside as
// its run starts anew is added to it instead of being told at once, so that
// a run over several computations tells them all in one message at its end.
// Null tells each at once again.
void calculKeptAsideInto(std::vector<CalculKeptFile>* list);
// Gives the computation the results file at `path` that the user opened:
// its path, and state 152 when the file holds every point, else 151. When
// the file was computed with another use of the element (elementWriteUse:
// the highest point, its points' own orientations), or on the scene before
// it changed, or (solar access and comfort) a new computation probing it
// would not take its header block (another site, other climate values,
// other solar days or options than the scene's and the settings' now), or
// its header cannot be read (a damaged file: its print of its scene, a
// value of its block), the user is told and the computation is left to do
// (state 150, no path).
void calculTakeResultsFile(Calcul* calcul, const char* path);
// A scene read from its file for the results file at `path` that the user
// opened, of solar access or comfort (`analysisKey`), takes the site the
// results were made at (the file's header block), as a workspace gives its
// scenes theirs. Other analyses, and files without a block that reads
// whole (a site value out of its range is never cut into the scene), leave
// the site as it is.
void calculTakeResultsSite(Groupe* scene, int analysisKey, const char* path);


// ---- Results files ----

// The count line: the stored point count printed "%8i" and a line end.
constexpr int kCountLineBytes = 9;
// A file standing at its start is moved past the header's first line,
// analysis key, scene path and element name: the path and the name may
// read as any tag ("<TheResults>", "<SceneDigest>", "<ExtraData>"), and
// readers that look for tags from the start begin after them. A file that
// does not begin so is left at its start, as is a file standing elsewhere;
// true when the texts were passed.
bool calculPastHeaderTexts(FILE* file);
// Reads lines (254 characters at most) up to and including the one that
// begins with "<TheResults>", past the header texts first when at the
// file's start; false at the end of the file.
bool calculFindResultsTag(FILE* file);
// Reads lines up to and including the "<TheResults>" one (past the header
// texts first when at the file's start); with `print`, the scene print
// found on the way (none, one of either layout, or a damaged one). False
// at the end of the file.
bool calculFindResultsTagAndPrint(FILE* file, StoredPrint* print);
// Reads the 9-byte count line: its count, or -1 when it is blank. False when
// the bytes are not a count line.
bool calculReadCountLine(FILE* file, int* count);
// Reads the next text of a results header (the scene path, the element
// name) whole, undoing the %XX escapes the header writes; false when there
// is none.
bool calculReadHeaderText(FILE* file, std::string* text);
// Bytes one record of the analysis takes in a results file (0 when it
// writes nothing), measured by letting its writePointResult write into
// memory: a run calls it after initCalcul, a probe without, so an analysis
// must write a record of its full size whatever its work record holds.
long calculRecordBytes(Analysis* analysis);

// ---- Shared value buffer ----

// The computation whose own values the shared buffer holds (the last one
// read, not compared); null when unknown. Draw reads again when it is not
// the one drawn.
extern Calcul* calculValuesOwner;
// Whether the results Draw is drawing are compared with other results (their
// differences, or per cent of them) rather than the computation's own
// values: set by Draw for the drawing under way.
extern bool calculDrawnCompared;
// Whether the values the element and analysis read fit from `values` to the
// end of the shared buffer; an error message when they do not.
bool calculValuesFit(Element* element, Analysis* analysis, const float* values);

// The sort key of the computations list (a text key for
// bqSortGlyphesByTitre), by the code set in bqSortValueCode before sorting:
// 120, 121 or 124 the title of the computation's scene, element or analysis
// entry; 1000 its state as "1" (partial), "2" (complete) or "0"; any other
// code the empty text. The texts are titles or constants.
extern int bqSortValueCode;
const char* bqSortValueStr(Glyphe* entry);
