// Which scene a results file was computed on. The path of the scene file is
// not enough: the file can change at the same path between two sessions,
// and the scene can change in the program (volumes, trees, a transformation,
// an appended file, deleted faces). A results file therefore keeps a print
// of its scene's faces, one line just before "<TheResults>":
//   <SceneFaces> faces points sx sy sz sq sw sa | opacity diffusion albedo emissivity temperature vegetal
// the face and point counts, then sums over every ring point (x, y, z, the
// squared distance from the origin), the face means of x + 2y + 3z weighted
// by the face's place (so that faces that change places show), the sum of
// |x| + |y| + |z|, then sums of the faces' physical properties. Readers of results files skip the line like any
// other line before "<TheResults>"; files written before it have no such
// line.
//
// A scene file written by the program and read again holds its points as
// printed, so prints are compared within the rounding that gives; the
// properties are compared only for analyses that use them (solar access and
// comfort), as sky opening and visibility draw every face alike.
#pragma once

#include <string>

class Groupe;

struct ScenePrint {
  long faces = 0;
  long points = 0;
  double sums[5] = {0, 0, 0, 0, 0};
  double absolute = 0;  // sum of |x| + |y| + |z|: the scale of the rounding
  double props[6] = {0, 0, 0, 0, 0, 0};
};

// The print of the scene's faces as they are now.
ScenePrint scenePrintOf(const Groupe* scene);
// The results-file line, without line end: "<SceneFaces> ...".
std::string scenePrintLine(const ScenePrint& print);
// Reads a line written by scenePrintLine; false when it is not one.
bool scenePrintParse(const char* line, ScenePrint* print);
// Whether two prints describe the same faces, the properties included when
// `withProps`.
bool scenePrintsMatch(const ScenePrint& a, const ScenePrint& b, bool withProps);
// Whether results of the analysis of that key depend on the faces'
// physical properties.
bool scenePrintUsesProps(int analysisKey);
// The print of a scene, kept between calls (those of the last few scenes
// asked for) while no face of any scene is edited (bqFaceEdits, which
// whoever changes faces' properties also counts). The reference holds until
// prints of other scenes are asked for. With `made`, a print of the scene
// as it is now made elsewhere (scenePrintOf) is kept, if none is.
const ScenePrint& scenePrintCached(const Groupe* scene, const ScenePrint* made = nullptr);
// Whether the scene's print is kept, as scenePrintCached would return it
// without making it.
bool scenePrintKept(const Groupe* scene);
