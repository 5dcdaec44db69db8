// Which scene a results file was computed on. The path of the scene file is
// not enough: the file can change at the same path between two sessions,
// and the scene can change in the program (volumes, trees, a transformation,
// an appended file, deleted faces). A results file therefore keeps a print
// of its scene's faces, one line just before "<TheResults>":
//   <SceneDigest> faces points shape shape' order props props'
// the face and point counts, then 64-bit digests in 16 hexadecimal digits.
// Each face is hashed from its count of distinct points and its
// coordinates as the scene writer prints them ("%f"): a scene saved from
// the program and read again gives the very same text (below about 8 in
// magnitude the float read back may differ from the one written, its text
// does not), so the print is compared exactly, whatever the size of the
// scene or of its coordinates. `shape` and `shape'` add up two hashes of
// every face, so that they do not depend on the faces' order (building a
// large scene's tree reorders its faces); `order` chains the faces' hashes
// in their order, for visibility, whose files name faces by their place;
// `props` and `props'` add up each face hashed with its physical properties
// as the scene writer stores them, for solar access and comfort (sky
// opening and visibility draw every face alike). A change of one face
// always changes its hash: each step of the hash is one-to-one.
//
// Files written before kept an older print of sums of coordinates
// ("<SceneFaces> ..."); files older still keep none. Readers of results
// files skip these lines like any other line before "<TheResults>". Only a
// line that begins with one of these two tags is a print: the scene path
// and element name of the header ("<Scene1>", "<Scenes/site.obj>") are not.
//
// Results of solar access and comfort also describe the scene's site, the
// climate values, the days and the options they were made with: those are
// kept in the analysis' own header block (StoredBlock below), and compared
// in the session as a new computation probing the file compares them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/scene.h"

class Groupe;

struct ScenePrint {
  long faces = 0;
  long points = 0;
  uint64_t shape[2] = {0, 0};
  uint64_t order = 0;
  uint64_t props[2] = {0, 0};
};

// The print of the scene's faces as they are now.
ScenePrint scenePrintOf(const Groupe* scene);
// The results-file line, without line end: "<SceneDigest> ...".
std::string scenePrintLine(const ScenePrint& print);
// Whether two prints describe the same faces: the properties included when
// `withProps`, the faces' order when `withOrder`.
bool scenePrintsMatch(const ScenePrint& a, const ScenePrint& b, bool withProps, bool withOrder);
// Whether results of the analysis of that key depend on the faces'
// physical properties.
bool scenePrintUsesProps(int analysisKey);
// Whether the results files of the analysis of that key name faces by
// their place in the scene.
bool scenePrintUsesOrder(int analysisKey);
// The "%f" text of a coordinate as one number: its value in millionths,
// rounded half to even as printf rounds; for floats too large for that,
// their bits (their text is their exact value). Equal numbers, equal texts
// ("-0.000000", a small negative printed, is 0, as the point it marks).
uint64_t scenePrintedKey(float value);

// The older print: sums over every ring point (x, y, z, the squared
// distance from the origin), the face means of x + 2y + 3z weighted by the
// face's place, the sum of |x| + |y| + |z|, then sums of the faces'
// physical properties.
struct SceneSums {
  long faces = 0;
  long points = 0;
  double sums[5] = {0, 0, 0, 0, 0};
  double absolute = 0;
  double props[6] = {0, 0, 0, 0, 0, 0};
};
SceneSums sceneSumsOf(const Groupe* scene);
// The line of the older print, as files kept it: "<SceneFaces> ...".
std::string sceneSumsLine(const SceneSums& sums);
// Whether a file's older print is the scene's: every sum equal within the
// rounding of adding the same floats in double, which the same faces read
// again from the same file meet, and no real edit does (the six-decimal
// rounding of a scene saved again is not forgiven).
bool sceneSumsMatch(const SceneSums& stored, const SceneSums& scene, bool withProps);

// A print found in a results file's header.
struct StoredPrint {
  enum Kind { kNone, kDigest, kSums, kDamaged } kind = kNone;
  ScenePrint digest;
  SceneSums sums;
};
// Takes in one header line: a print of either layout, or a line that
// begins with a print's tag and cannot be read (the file is damaged).
// Other lines leave `stored` as it is.
void storedPrintTake(const char* line, StoredPrint* stored);

// What results were made with besides the faces, as the header block of a
// solar-access or comfort results file holds it: the run's flags, the
// scene's site, the weather file, the print of the climate values
// (erasClimatePrint) and the days. What its version does not store (or a
// block leaves out) stays unknown: -1, or not had.
struct StoredBlock {
  int version = 4;
  int direct = -1, sunshineIntervals = -1, diffused = -1, reflected = -1, hours = -1, isoSky = -1;
  // Latitude, longitude, altitude, hindrance at sunrise and at sunset.
  bool hasReal[5] = {false, false, false, false, false};
  double real[5] = {0, 0, 0, 0, 0};
  // GMT offset, first and last day of daylight saving.
  bool hasInt[3] = {false, false, false};
  long ints[3] = {0, 0, 0};
  bool hasMeteo = false;
  std::string meteo;
  bool hasClimate = false;
  uint64_t climate = 0;
  std::vector<int> days;  // day numbers, in the file's order
};

// What may have changed since results were made, as bits: their scene's
// faces, and for solar access and comfort what their header block records.
enum {
  calculFacesChanged = 1,
  calculSiteChanged = 2,
  calculClimateChanged = 4,  // the weather file in use, its values, the monthly values or the time step
  calculDaysChanged = 8,     // the selected solar days
  calculOptionsChanged = 16  // direct, diffuse, reflected, hours, sunshine intervals, the sky model
};
constexpr unsigned calculInputsChanged =
    calculSiteChanged | calculClimateChanged | calculDaysChanged | calculOptionsChanged;

// Whether a site value stored in a results file ("%f") is the scene's:
// equal within the text's sixth decimal.
bool siteValueMatches(double stored, float scene);

// The print of a scene, kept between calls (those of the last few scenes
// asked for) while no face of any scene is edited (bqFaceEdits, which
// whoever changes faces' properties also counts) and no tree is built
// (which may reorder the faces). The reference holds until prints of other
// scenes are asked for. With `made`, a print of the scene as it is now made
// elsewhere (scenePrintOf) is kept, if none is.
const ScenePrint& scenePrintCached(const Groupe* scene, const ScenePrint* made = nullptr);
// Whether the scene's print is kept, as scenePrintCached would return it
// without making it.
bool scenePrintKept(const Groupe* scene);
