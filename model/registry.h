// The registries: every object of the user's work lives in one global stack
// per kind for the whole run (scenes, analysis elements, computations, the
// analyses, the selected solar days and the surface types). An entry carries
// the object, a unique display title, a selected flag and the GUI's
// thumbnail. Computations refer to scenes, elements and analyses, so deleting
// one of those first deletes the computations that use it.
#pragma once

#include <cstdint>

// Registry kinds.
enum {
  kGlypheModele = 120,      // scene (Groupe)
  kGlypheElement = 121,     // analysis element (Element)
  kGlypheCalcul = 122,      // computation (Calcul)
  kGlypheView = 123,        // a view: no registry
  kGlypheAnalysis = 124,    // analysis (Analysis)
  kGlypheJourSol = 125,     // solar day: the day number itself
  kGlypheSurfaceType = 126  // surface type: a SurfaceProps from malloc
};
// The kind of a cleared entry.
constexpr uint16_t kGlypheCleared = 65535;

struct Glyphe {
  int32_t index;      // position in its stack
  uint16_t selected;
  uint16_t type;      // registry kind, or kGlypheCleared
  // The object; for a solar day the day number (1 to 365) itself.
  void* data;
  char* title;        // owned
  // Owned buffer from malloc, set by the GUI for scenes; freed with the entry.
  unsigned char* thumbnail;
};

class glypheStack {
 public:
  char* name;      // owned
  Glyphe* items;   // owned
  int32_t count;
  int32_t capacity;

  // Room for max(capacity, 1) cleared entries.
  glypheStack(int capacity, const char* name);
  // Adopts an array of n entries (from malloc) and numbers them.
  glypheStack(Glyphe* items, int n, const char* name);
  virtual ~glypheStack();
  glypheStack(const glypheStack&) = delete;
  glypheStack& operator=(const glypheStack&) = delete;

  // Appends an object; the registry owns it from then on. Its title: for a
  // computation the label of its analysis, for a solar day the day's name
  // (neither made unique); for a scene the file name of `title` without
  // directory and extension, made unique (and the scene's view is reset to
  // the parallel default); otherwise `title` made unique, which also names
  // an element. Null when the stack cannot grow (the caller keeps its
  // object). The entry pointer is valid until the stack changes.
  Glyphe* add(int kind, const char* title, void* data);
  // Deletes an entry of this stack with its object, after the computations
  // that use it; the following entries move down. Entries of other stacks
  // are ignored.
  void del(Glyphe* entry);
  // Deletes every entry and its object.
  void clear();
};

extern glypheStack* modeleGlyphes;        // 120 "models"
extern glypheStack* elementGlyphes;       // 121 "elements"
extern glypheStack* calculGlyphes;        // 122 "calculs"
extern glypheStack* calculateurGlyphes;   // 124 "Analysis"
extern glypheStack* joursolGlyphes;       // 125 "joursSol"
extern glypheStack* surfacepropsGlyphes;  // 126 "typeSurf"

// Scenes are the model's own; elements, computations, analyses and the names
// of solar days belong to the analyses layer above, which hands the registry
// these operations at start-up. Without them entries of those kinds are
// titled "?", their objects are not deleted and no analysis is registered.
struct glypheObjectOps {
  // Deletes an element (121), computation (122) or analysis (124).
  void (*deleteObject)(int kind, void* data);
  // Whether a computation uses the scene (120), element (121) or analysis (124).
  bool (*calculUses)(const void* calcul, int kind, const void* object);
  // The title of a computation's entry: its analysis' label.
  const char* (*calculTitle)(const void* calcul);
  // The code (140 to 146) of an analysis.
  int (*analysisKey)(const void* analysis);
  // The name of a solar day (1 to 365), in a buffer of the callee.
  const char* (*dayTitle)(int day);
  // Gives a newly registered element its entry's title.
  void (*nameElement)(void* element, const char* title);
  // Registers one instance of each analysis (glyphesInit).
  void (*registerAnalyses)();
  // A scene leaves the registry and is deleted: the layer above lets go of
  // what it holds of it.
  void (*sceneGone)(const void* scene);
};
extern glypheObjectOps glypheOps;

// Creates the six stacks and registers one instance of each analysis;
// nothing when they exist.
void glyphesInit();
// false: empties scenes, elements and computations; true: deletes all six
// stacks and their objects.
void glyphesDestroy(bool all);

// `add` on the stack of the kind; null for a kind without one.
Glyphe* bqAddGlyphe(int kind, const char* title, void* data);
// The first entry of the kind whose data is `data`; for kind 124, `data` is
// an analysis code (140 to 146). Null when none matches.
Glyphe* bqGetGlypheByData(int kind, void* data);
// `del` on the stack of the entry's kind.
void bqDisposeGlyphe(Glyphe* entry);
// Deletes the entry's object, frees title and thumbnail, marks it cleared.
void clearGlyphe(Glyphe* entry);
// Exchanges data, title and selected flag; index, type and thumbnail stay.
void swap_glyphes(Glyphe* a, Glyphe* b);
// A title not used by any entry of the kind: `title`, with "-1" appended for
// each entry met with the candidate title. "?" for a null title or a kind
// without a stack. Valid until the next call.
const char* get_new_glyphe_name(int kind, const char* title);

// Sort keys: an integer, or a text compared with strcmp (null counts as "").
typedef int (*glypheValueFn)(Glyphe* entry);
typedef const char* (*glypheTextFn)(Glyphe* entry);
// Sort entries first to last (inclusive) of an items array; entries with
// equal keys keep no particular order.
void bqSortGlyphesByValue(glypheValueFn key, Glyphe* items, int first, int last, bool ascending);
void bqSortGlyphesByTitre(glypheTextFn text, Glyphe* items, int first, int last, bool ascending);
