/*
 * Keeps the user's objects in one growable array per kind and owns them until they are deleted. An
 * object enters through bqAddGlyphe, which picks the stack by kind and lets it build a display
 * title, and leaves through bqDisposeGlyphe or the emptying of its stack, both of which end in
 * clearGlyphe. The stacks are globals that exist between glyphesInit and glyphesDestroy(true).
 * Work on kinds defined in the layer above goes through the glypheOps hooks, so these must be
 * filled in before glyphesInit runs. Sorting exchanges entry contents in place, so an entry
 * pointer names a position rather than an object.
 */
#include "model/registry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bq.h"
#include "model/projection.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"

glypheStack* modeleGlyphes = nullptr;
glypheStack* elementGlyphes = nullptr;
glypheStack* calculGlyphes = nullptr;
glypheStack* calculateurGlyphes = nullptr;
glypheStack* joursolGlyphes = nullptr;
glypheStack* surfacepropsGlyphes = nullptr;
// Every hook starts null, and each call in this file tests its hook first.
glypheObjectOps glypheOps = {};

namespace {

constexpr int kGrowth = 20;

// Reads the globals at each call, so the result is also null before glyphesInit and after
// glyphesDestroy(true). Views and cleared entries fall to the default.
glypheStack* stackOf(int kind) {
  switch (kind) {
    case kGlypheModele: return modeleGlyphes;
    case kGlypheElement: return elementGlyphes;
    case kGlypheCalcul: return calculGlyphes;
    case kGlypheAnalysis: return calculateurGlyphes;
    case kGlypheJourSol: return joursolGlyphes;
    case kGlypheSurfaceType: return surfacepropsGlyphes;
    default: return nullptr;
  }
}

// Overwrites the pointers without freeing them, so it is only for slots that are new or whose
// contents have already been released or moved elsewhere.
void clearEntry(Glyphe* entry, int position) {
  entry->index = position;
  entry->selected = 0;
  entry->type = kGlypheCleared;
  entry->data = nullptr;
  entry->title = nullptr;
  entry->thumbnail = nullptr;
}

bool calculUses(const void* calcul, int kind, const void* object) {
  return glypheOps.calculUses && glypheOps.calculUses(calcul, kind, object);
}

// A scene's title: its file name without directory, extension and dot.
std::string sceneTitle(const char* path) {
  const char* name = daz_filename_name(path);
  std::string title = name ? name : "";
  size_t dot = title.rfind('.');
  // Only the last dot counts: "house.v2.ext" becomes "house.v2", and a name without a dot stays
  // whole.
  if (dot != std::string::npos) title.erase(dot);
  return title;
}

}  // namespace

glypheStack::glypheStack(int capacity, const char* name)
    : name(strdup(name ? name : "")), items(nullptr), count(0), capacity(0) {
  if (capacity < 1) capacity = 1;
  items = static_cast<Glyphe*>(malloc(sizeof(Glyphe) * capacity));
  // Capacity is still 0 here, so the first add finds the stack full and its realloc of a null
  // pointer acts as malloc.
  if (!items) return;  // the first add tries again
  this->capacity = capacity;
  for (int i = 0; i < capacity; i++) clearEntry(&items[i], i);
}

glypheStack::glypheStack(Glyphe* items, int n, const char* name)
    : name(strdup(name ? name : "")), items(items), count(0), capacity(0) {
  if (!items || n < 1) return;
  count = capacity = n;
  for (int i = 0; i < n; i++) items[i].index = i;
}

glypheStack::~glypheStack() {
  // The entries must be cleared while the array still exists, because their objects, titles and
  // thumbnails are reached through it.
  clear();
  free(items);
  free(name);
}

Glyphe* glypheStack::add(int kind, const char* title, void* data) {
  if (count >= capacity) {
    Glyphe* grown = nullptr;
    // The test keeps capacity + kGrowth from overflowing an int. The result goes into a separate
    // pointer because a failed realloc leaves the old array valid, and items must go on pointing
    // to it.
    if (capacity <= INT_MAX - kGrowth)
      grown = static_cast<Glyphe*>(realloc(items, sizeof(Glyphe) * (capacity + kGrowth)));
    if (!grown) {
      if (Bq) Bq->error("glypheStack::add : Memory reallocation problem.");
      return nullptr;
    }
    items = grown;
    for (int i = capacity; i < capacity + kGrowth; i++) clearEntry(&items[i], i);
    capacity += kGrowth;
  }

  // The title is made before the slot is filled and count is raised, so a failed copy adds no
  // entry. The new entry is not yet counted either, so the search for a free name cannot meet it.
  char* copy = nullptr;
  switch (kind) {
    case kGlypheCalcul: {
      const char* label = data && glypheOps.calculTitle ? glypheOps.calculTitle(data) : nullptr;
      copy = strdup(label ? label : "?");
      break;
    }
    case kGlypheJourSol: {
      int day = static_cast<int>(reinterpret_cast<intptr_t>(data));
      // The day-name function leaves its buffer as it was for a day out of
      // range, which would title this day after another one.
      const char* name = day >= 1 && day <= 365 && glypheOps.dayTitle ? glypheOps.dayTitle(day) : nullptr;
      copy = strdup(name ? name : "?");
      break;
    }
    case kGlypheModele: {
      Groupe* groupe = static_cast<Groupe*>(data);
      if (groupe) groupe->view = *bqGetDefaultProjection(100);
      if (title) {
        std::string name = sceneTitle(title);
        // The copy is needed because get_new_glyphe_name returns a shared buffer that its next
        // call overwrites.
        copy = strdup(get_new_glyphe_name(kind, name.c_str()));
      } else {
        copy = strdup(get_new_glyphe_name(kind, nullptr));
      }
      break;
    }
    default:
      copy = strdup(get_new_glyphe_name(kind, title));
      break;
  }
  if (!copy) {
    if (Bq) Bq->error("glypheStack::add : Memory reallocation problem.");
    return nullptr;
  }

  Glyphe* entry = &items[count];
  entry->index = count;
  entry->selected = 0;
  entry->type = static_cast<uint16_t>(kind);
  entry->data = data;
  entry->title = copy;
  entry->thumbnail = nullptr;
  count++;
  // The element receives the final title, including any "-1" added to make it unique, so that it
  // agrees with its entry.
  if (kind == kGlypheElement && data && glypheOps.nameElement) glypheOps.nameElement(data, copy);
  return entry;
}

void glypheStack::del(Glyphe* entry) {
  if (!entry || entry < items || entry >= items + count) return;
  const int position = static_cast<int>(entry - items);
  const int kind = entry->type;
  const void* object = entry->data;

  // The computations that use a scene, element or analysis go first, from
  // the last to the first so that the scan survives the stack closing up.
  if (object && calculGlyphes && this != calculGlyphes &&
      (kind == kGlypheModele || kind == kGlypheElement || kind == kGlypheAnalysis)) {
    for (int i = calculGlyphes->count - 1; i >= 0; i--) {
      const void* calcul = calculGlyphes->items[i].data;
      // The nested del runs on calculGlyphes itself, where the test above fails, so the cascade is
      // one level deep.
      if (calcul && calculUses(calcul, kind, object)) calculGlyphes->del(&calculGlyphes->items[i]);
    }
  }

  clearGlyphe(&items[position]);
  // With 5 entries and position 1, three entries move down, count becomes 4 and entries 1 to 3 are
  // renumbered. A pointer held to a later entry now shows the one that followed it.
  memmove(&items[position], &items[position + 1], sizeof(Glyphe) * (count - position - 1));
  count--;
  for (int i = position; i < count; i++) items[i].index = i;
  // After the move this slot still holds the same pointers as the entry before it. They are
  // dropped without being freed, since that entry now owns them.
  clearEntry(&items[count], count);
}

void glypheStack::clear() {
  // No cascade to computations happens here, unlike in del, so a caller emptying scenes, elements
  // or analyses must empty the computations first. The array keeps its capacity for reuse.
  for (int i = 0; i < count; i++) clearGlyphe(&items[i]);
  count = 0;
}

void clearGlyphe(Glyphe* entry) {
  if (!entry) return;
  // The type decides how the object is released, so it must match what data really holds.
  // Afterwards the type is cleared and the pointers are null, which makes a second call on the
  // same entry harmless.
  switch (entry->type) {
    case kGlypheModele:
      // The hook runs before the delete, while the scene can still be read.
      if (entry->data && glypheOps.sceneGone) glypheOps.sceneGone(entry->data);
      delete static_cast<Groupe*>(entry->data);
      break;
    case kGlypheElement:
    case kGlypheCalcul:
    case kGlypheAnalysis:
      if (entry->data && glypheOps.deleteObject) glypheOps.deleteObject(entry->type, entry->data);
      break;
    case kGlypheSurfaceType: free(entry->data); break;
    default: break;  // a solar day holds its number, nothing to delete
  }
  free(entry->title);
  free(entry->thumbnail);
  entry->title = nullptr;
  entry->thumbnail = nullptr;
  entry->type = kGlypheCleared;
  entry->data = nullptr;
  entry->selected = 0;
}

void glyphesInit() {
  // This one stack stands for all six, which are created and deleted together.
  if (elementGlyphes) return;
  elementGlyphes = new glypheStack(20, "elements");
  modeleGlyphes = new glypheStack(20, "models");
  calculGlyphes = new glypheStack(20, "calculs");
  joursolGlyphes = new glypheStack(20, "joursSol");
  surfacepropsGlyphes = new glypheStack(20, "typeSurf");
  calculateurGlyphes = new glypheStack(5, "Analysis");
  if (glypheOps.registerAnalyses) glypheOps.registerAnalyses();
}

void glyphesDestroy(bool all) {
  // Computations go first: none is ever left pointing at a deleted object.
  if (!all) {
    if (calculGlyphes) calculGlyphes->clear();
    if (elementGlyphes) elementGlyphes->clear();
    if (modeleGlyphes) modeleGlyphes->clear();
    return;
  }
  // Holds the addresses of the globals, so that the loop can null them and a later glyphesInit can
  // build the stacks again.
  glypheStack** stacks[] = {&calculGlyphes,      &modeleGlyphes,  &elementGlyphes,
                            &joursolGlyphes,     &calculateurGlyphes, &surfacepropsGlyphes};
  for (glypheStack** stack : stacks) {
    delete *stack;
    *stack = nullptr;
  }
}

Glyphe* bqAddGlyphe(int kind, const char* title, void* data) {
  glypheStack* stack = stackOf(kind);
  return stack ? stack->add(kind, title, data) : nullptr;
}

Glyphe* bqGetGlypheByData(int kind, void* data) {
  glypheStack* stack = stackOf(kind);
  if (!stack) return nullptr;
  for (int i = 0; i < stack->count; i++) {
    Glyphe* entry = &stack->items[i];
    if (kind == kGlypheAnalysis) {
      // For analyses the pointer argument carries a code, not an address. A missing object or hook
      // gives -1, which never matches.
      const int key = entry->data && glypheOps.analysisKey ? glypheOps.analysisKey(entry->data) : -1;
      if (key >= 0 && key == static_cast<int>(reinterpret_cast<intptr_t>(data))) return entry;
    } else if (entry->data == data) {
      return entry;
    }
  }
  return nullptr;
}

void bqDisposeGlyphe(Glyphe* entry) {
  if (!entry) return;
  glypheStack* stack = stackOf(entry->type);
  if (stack) stack->del(entry);
}

void swap_glyphes(Glyphe* a, Glyphe* b) {
  void* data = a->data;
  char* title = a->title;
  uint16_t selected = a->selected;
  a->data = b->data;
  a->title = b->title;
  a->selected = b->selected;
  b->data = data;
  b->title = title;
  b->selected = selected;
}

const char* get_new_glyphe_name(int kind, const char* title) {
  // Grows with the title: no file name is too long for it.
  static std::string candidate;
  glypheStack* stack = stackOf(kind);
  if (!title || !stack) {
    candidate = "?";
    return candidate.c_str();
  }
  candidate = title;
  // One scan in order appends "-1" for every entry met with the candidate's
  // title (Zone, then Zone-1, make Zone-1-1). When the entries are in another
  // order (Zone-1 before Zone) one scan would end on a title in use, so the
  // scans repeat until one meets no equal title.
  bool met = true;
  // With Zone-1 stored before Zone, a request for Zone becomes Zone-1 in the first scan and
  // Zone-1-1 in the second, and the third meets nothing. The loop ends because each match
  // lengthens the candidate and the titles are finite.
  while (met) {
    met = false;
    for (int i = 0; i < stack->count; i++) {
      const char* used = stack->items[i].title;
      if (used && candidate == used) {
        candidate += "-1";
        met = true;
      }
    }
  }
  return candidate.c_str();
}

namespace {

struct ValueKey {
  glypheValueFn fn;
  typedef int Pivot;
  int of(Glyphe* entry) const { return fn(entry); }
  static int pivot(const Pivot& value) { return value; }
  // Compares rather than subtracts, since a - b could overflow for distant values.
  static int compare(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

// The pivot is a std::string copy, so it outlasts later calls of fn and the exchanges of entries.
// Two results of fn are also compared directly, so the first must still be valid after the second
// call.
struct TextKey {
  glypheTextFn fn;
  typedef std::string Pivot;
  const char* of(Glyphe* entry) const {
    const char* text = fn(entry);
    return text ? text : "";
  }
  static const char* pivot(const Pivot& value) { return value.c_str(); }
  static int compare(const char* a, const char* b) { return strcmp(a, b); }
};

// Quicksort on the middle entry's key. Entries are exchanged with
// swap_glyphes, so indexes, kinds and thumbnails stay where they are.
template <typename Key>
void sortRange(const Key& key, Glyphe* items, int first, int last, int sign) {
  while (first < last) {
    // Taking the middle entry splits a range that is already sorted evenly. For keys 3, 1, 2 the
    // pivot is 1: the first pass gives 1, 3, 2, and the next, on the last two, gives 1, 2, 3.
    const typename Key::Pivot pivotValue = key.of(&items[first + (last - first) / 2]);
    auto pivot = Key::pivot(pivotValue);
    int i = first;
    int j = last;
    while (i <= j) {
      while (sign * Key::compare(key.of(&items[i]), pivot) < 0) i++;
      while (sign * Key::compare(key.of(&items[j]), pivot) > 0) j--;
      if (i <= j) {
        // Entries with equal keys are not exchanged, but both indexes still advance, so runs of
        // equal keys split near the middle and the loop always ends.
        if (Key::compare(key.of(&items[i]), key.of(&items[j])) != 0) swap_glyphes(&items[i], &items[j]);
        i++;
        j--;
      }
    }
    // The smaller side recursively, the larger one in the loop: the depth
    // stays logarithmic whatever the keys.
    if (j - first < last - i) {
      sortRange(key, items, first, j, sign);
      first = i;
    } else {
      sortRange(key, items, i, last, sign);
      last = j;
    }
  }
}

}  // namespace

void bqSortGlyphesByValue(glypheValueFn key, Glyphe* items, int first, int last, bool ascending) {
  // A range of one entry or none needs no work. The upper bound is not checked, so last must be a
  // valid index, at most count - 1 for a stack's items.
  if (!key || !items || first < 0 || last <= first) return;
  sortRange(ValueKey{key}, items, first, last, ascending ? 1 : -1);
}

void bqSortGlyphesByTitre(glypheTextFn text, Glyphe* items, int first, int last, bool ascending) {
  if (!text || !items || first < 0 || last <= first) return;
  // The order is by bytes, so "Zone-10" comes before "Zone-2" when ascending.
  sortRange(TextKey{text}, items, first, last, ascending ? 1 : -1);
}
