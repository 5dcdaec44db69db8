#include "analyses/workspace.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/eras_solar.h"
#include "analyses/workspace_record.h"
#include "core/bq.h"
#include "core/c_numeric.h"
#include "core/locale.h"
#include "core/safe_file.h"
#include "io/scene_load.h"
#include "io/surface_types.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_xml.h"

namespace {

// A scene record of the file being read: the scene opened for it, or the
// unopened scene it keeps (or neither, for a record naming no file).
// Computations name scenes by their record's place in the file, so every
// record keeps its place whether its scene opened or not.
struct SceneRecord {
  Groupe* scene;
  int unopened;  // index in `unopened`, -1 for none
};

// An element record of the file being read: the element made of it, or the
// unopened element it keeps (or neither, for a record left out). The
// computations name elements by their record's place in the file.
struct ElementRecord {
  Element* element;
  int unopened;  // index in `unopenedElements`, -1 for none
};

// The state of one workspace reading.
struct Reader {
  std::string path;                        // the workspace, to find scenes beside it
  std::vector<SceneRecord> scenes;         // the file's scene records in file order, repeats included
  std::vector<ElementRecord> elements;     // the file's element records in file order
  std::vector<WorkspaceRecord> groups;     // the group records open, innermost last
  std::vector<bool> groupOpened;           // for each open group tag: whether it opened a record
  std::vector<std::string> badSteps;       // elements read at step 1, each with its step, as told
  std::vector<std::string> keptElements;   // elements kept unopened, each with why, as told
  std::vector<std::string> refusedValues;  // scene values refused, as told
  // The session held no work: the file's solar days replace the ones the
  // program started with, at the first day the file gives.
  bool replaceDays = false;
  bool execute = false;
  bqLoadProgressFn progress = nullptr;  // for the length of one bqLoadFile
};
Reader reader;

// A computation of a scene that could not be opened: kept as its record
// said, on a registered element.
struct UnopenedCalcul {
  int key;
  Element* element;
};

// A scene a workspace names whose file could not be opened (not found, or
// not read). Its record and its computations' records stay with the user's
// work and every save writes them back, so that no save removes them; once
// the file can be opened again they come back.
struct UnopenedScene {
  std::string file;  // as the workspace names it
  // The record's other attributes (units, site...), in its order.
  WorkspaceAttributes attributes;
  std::vector<UnopenedCalcul> calculs;
};
std::vector<UnopenedScene> unopened;

// A computation of an element that could not be made: on an opened scene,
// or on the scene of an unopened record, named by its file.
struct KeptCalcul {
  int key;
  Groupe* scene;
  std::string file;
};

// An element a workspace holds that the program cannot make (points that
// enclose no area, more samples than the results buffer holds, a record it
// cannot read): its record and its computations stay with the user's work
// and every save writes them back as they were read.
struct UnopenedElement {
  WorkspaceRecord record;
  std::vector<KeptCalcul> calculs;
};
std::vector<UnopenedElement> unopenedElements;

// Messages name at most this many items; the count tells the rest.
constexpr size_t kNamedItems = 8;

void report(int kind, int index) {
  if (reader.progress) reader.progress(kind, index);
}

void* dayData(int day) { return reinterpret_cast<void*>(static_cast<intptr_t>(day)); }

bool registered(int kind, void* data) { return data && bqGetGlypheByData(kind, data) != nullptr; }

// A name read from a file as the program keeps it: the control characters
// that a workspace cannot write (all but tab, line feed and carriage return)
// are left out, and the user is told, rather than the name (or the element)
// being lost at the next save and reopening.
std::string keptName(const char* name) {
  if (!name) return "";
  if (daz_xml_keeps(name)) return name;
  std::string kept;
  for (const char* p = name; *p; p++) {
    const char one[2] = {*p, 0};
    if (daz_xml_keeps(one)) kept += *p;
  }
  if (Bq) Bq->warning(getLS("lsk_io_name_1", true), kept.empty() ? "?" : kept.c_str());
  return kept;
}

// Where a scene named by a workspace or results file is: the path itself when
// it can be read, else a file of that name beside the workspace, else the
// file the user chooses. Empty when there is none.
std::string locateScene(const char* path) {
  if (io_readable_file(path)) return path;
  if (!reader.path.empty()) {
    char dir[4096];
    daz_filename_dir(reader.path.c_str(), dir, sizeof dir);
    const char* name = daz_filename_name(path);
    if (name && *name) {
      std::string beside = std::string(dir) + "/" + name;
      if (io_readable_file(beside.c_str())) return beside;
    }
  }
  if (!Bq || !Bq->ask(getLS("lsk_io_1", true), path)) return "";
  const char* chosen = Bq->getFile(kFileScene);
  return chosen ? chosen : "";
}

// An attribute's raw text converted to the parse encoding; empty for none.
std::string converted(const char* raw) {
  char* text = raw ? daz_xml_char_value(raw, nullptr, 0) : nullptr;
  if (!text) return "";
  std::string out = text;
  free(text);
  return out;
}

// The items of a message: at most kNamedItems of them, then `more`.
std::string listed(const std::vector<std::string>& items, const char* separator, const char* more) {
  std::string text;
  for (size_t i = 0; i < items.size() && i < kNamedItems; i++) {
    if (i) text += separator;
    text += items[i];
  }
  if (items.size() > kNamedItems) text += std::string(separator) + more;
  return text;
}

// A text of the file shown in a message: its first `most` bytes, not cut
// inside a UTF-8 character, as it stands in the message's HTML.
std::string shown(const std::string& text, size_t most) {
  size_t n = text.size() <= most ? text.size() : most;
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  return daz_html_text(text.substr(0, n) + (n < text.size() ? "..." : ""));
}

// ---- Scene values ----

void refuseSiteValue(const std::string& scene, const char* name, const char* text) {
  char item[1024];
  snprintf(item, sizeof item, getLS("lsk_io_site_2", true), shown(daz_filename_name(scene.c_str()), 80).c_str(),
           name, shown(text, 40).c_str());
  reader.refusedValues.push_back(item);
}

// The attributes of a scene record that the scene takes: a value it cannot
// take is left out and listed for the user, and the scene keeps its own.
std::vector<const char*> usableSceneAttributes(const std::string& scene, const char** attributes) {
  std::vector<const char*> usable;
  for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
    if (workspaceSceneValueRefused(attributes[i], attributes[i + 1])) {
      refuseSiteValue(scene, attributes[i], attributes[i + 1]);
      continue;
    }
    usable.push_back(attributes[i]);
    usable.push_back(attributes[i + 1]);
  }
  usable.push_back(nullptr);
  return usable;
}

void tellRefusedValues() {
  if (reader.refusedValues.empty() || !Bq) return;
  Bq->warning(getLS("lsk_io_site_1", true), listed(reader.refusedValues, "", "<li>...</li>").c_str());
}

// ---- Scene records ----

// The unopened scene of this reading that the record names, or -1.
int unopenedNamed(const char* named) {
  for (size_t i = 0; i < unopened.size(); i++)
    if (unopened[i].file == named) return static_cast<int>(i);
  return -1;
}

// Keeps the record of a scene that could not be opened, with the values it
// may take: its index in `unopened`.
int keepUnopened(const char* named, const char** attributes) {
  UnopenedScene kept;
  kept.file = named;
  const std::vector<const char*> usable = usableSceneAttributes(named, attributes);
  for (size_t i = 0; i + 1 < usable.size(); i += 2) {
    if (strcmp(usable[i], "file") == 0) continue;
    kept.attributes.push_back({converted(usable[i]), converted(usable[i + 1])});
  }
  unopened.push_back(kept);
  return static_cast<int>(unopened.size()) - 1;
}

// Opens the scene at `path`: when it is new, the values its record gives
// (when given) are applied and it is registered. Null when it cannot be
// opened.
Groupe* openScene(const std::string& path, const char** attributes) {
  int kind = 0;
  const int slot = bqLoadGroupe(path.c_str(), &kind, true, nullptr);
  if (slot < 0 || !Groupes || slot >= MaxNbGroupes || !Groupes[slot]) return nullptr;
  Groupe* scene = Groupes[slot];
  if (kind != kFileScene) return scene;
  if (attributes) scene->parseXmlAttr(usableSceneAttributes(path, attributes).data());
  if (!bqAddGlyphe(kGlypheModele, path.c_str(), scene)) {
    delete scene;
    return nullptr;
  }
  report(kGlypheModele, slot);
  return scene;
}

// A scene record of the workspace: the scene is opened and appended to the
// file's list; one that cannot be opened keeps its place there and its
// record is kept, once for every record naming that file.
void loadScene(const char* named, const char** attributes) {
  const int known = unopenedNamed(named);
  if (known >= 0) {
    reader.scenes.push_back({nullptr, known});
    return;
  }
  const std::string path = locateScene(named);
  Groupe* scene = path.empty() ? nullptr : openScene(path, attributes);
  if (scene) {
    reader.scenes.push_back({scene, -1});
    return;
  }
  reader.scenes.push_back({nullptr, keepUnopened(named, attributes)});
}

// ---- Element records ----

// Registers an element that is not registered yet; false (and the element
// deleted) when the registry cannot take it. The record's place in the file
// is kept either way.
bool registerElement(Element* element, const char* name) {
  if (registered(kGlypheElement, element)) {
    reader.elements.push_back({element, -1});
    return true;
  }
  const std::string kept = keptName(name);
  if (!bqAddGlyphe(kGlypheElement, kept.empty() ? nullptr : kept.c_str(), element)) {
    delete element;
    reader.elements.push_back({nullptr, -1});
    return false;
  }
  reader.elements.push_back({element, -1});
  report(kGlypheElement, 0);
  return true;
}

// Keeps an element record that could not be made, with its place in the
// file, and lists it for the user with why.
void keepElement(const WorkspaceRecord& r, const std::string& why) {
  unopenedElements.push_back({r, {}});
  reader.elements.push_back({nullptr, static_cast<int>(unopenedElements.size()) - 1});
  reader.keptElements.push_back(why);
}

// An element record of the file, at its top level: the element made of it
// is registered; one that cannot be made is kept as it was read.
void takeElementRecord(const WorkspaceRecord& r) {
  WorkspaceMaking m;
  Element* element = workspaceMakeElement(r, &m);
  if (!element) {
    char item[2048];
    snprintf(item, sizeof item, getLS("lsk_io_kept_5", true), shown(m.refused, 120).c_str(), m.why.c_str());
    keepElement(r, item);
    return;
  }
  if (element->type == kElementMulti && static_cast<MultiElement*>(element)->nbSubElements < 1) {
    // An empty group holds nothing to keep.
    delete element;
    reader.elements.push_back({nullptr, -1});
    return;
  }
  for (const auto& step : m.steps) {
    char item[1024];
    snprintf(item, sizeof item, getLS("lsk_io_step_3", true), shown(step.first, 120).c_str(),
             shown(step.second, 20).c_str());
    reader.badSteps.push_back(item);
  }
  const std::string name = workspaceRecordName(r);
  registerElement(element, name.empty() ? nullptr : name.c_str());
}

void tellBadSteps() {
  if (reader.badSteps.empty() || !Bq) return;
  Bq->warning(getLS("lsk_io_step_1", true), static_cast<int>(reader.badSteps.size()),
              listed(reader.badSteps, ", ", "...").c_str());
}

void tellKeptElements() {
  if (reader.keptElements.empty() || !Bq) return;
  Bq->warning(getLS("lsk_io_kept_1", true), static_cast<int>(reader.keptElements.size()),
              listed(reader.keptElements, "", "<li>...</li>").c_str());
}

// ---- Computations ----

Analysis* registeredAnalysis(int key) {
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, dayData(key));
  return entry ? static_cast<Analysis*>(entry->data) : nullptr;
}

// Keeps a computation on an element that could not be made, once.
void keepElementCalcul(int key, const SceneRecord& scene, UnopenedElement* element) {
  KeptCalcul kept = {key, scene.scene, ""};
  if (!scene.scene) {
    if (scene.unopened < 0) return;
    kept.file = unopened[scene.unopened].file;
  }
  for (const KeptCalcul& c : element->calculs)
    if (c.key == kept.key && c.scene == kept.scene && c.file == kept.file) return;
  element->calculs.push_back(kept);
}

// A computation of a workspace record, when the analysis is registered and
// both indices are valid: the scene's and the element's records' places in
// the file. On a scene or an element that could not be opened it is kept
// with them.
void addCalcul(int key, int sceneIndex, int elementIndex) {
  Analysis* analysis = registeredAnalysis(key);
  if (!analysis || sceneIndex < 0 || sceneIndex >= static_cast<int>(reader.scenes.size())) return;
  if (elementIndex < 0 || elementIndex >= static_cast<int>(reader.elements.size())) return;
  const ElementRecord& elementRecord = reader.elements[elementIndex];
  const SceneRecord& record = reader.scenes[sceneIndex];
  if (elementRecord.unopened >= 0) {
    keepElementCalcul(key, record, &unopenedElements[elementRecord.unopened]);
    return;
  }
  Element* element = elementRecord.element;
  if (!element) return;
  if (record.scene) {
    if (bqCreateCalcul(analysis, record.scene, element, true)) report(kGlypheAnalysis, 0);
    return;
  }
  if (record.unopened < 0) return;
  std::vector<UnopenedCalcul>& kept = unopened[record.unopened].calculs;
  for (const UnopenedCalcul& c : kept)
    if (c.key == key && c.element == element) return;
  kept.push_back({key, element});
}

// A long path shown by its end, which names the file: at most `most` bytes,
// not starting inside a UTF-8 character.
std::string shownPath(const std::string& path, size_t most) {
  if (path.size() <= most) return path;
  size_t from = path.size() - most;
  while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) from++;
  return "..." + path.substr(from);
}

// The computations kept with an unopened scene: on registered elements,
// and on elements that could not be made.
int unopenedCalculCount(const UnopenedScene& u) {
  int count = static_cast<int>(u.calculs.size());
  for (const UnopenedElement& e : unopenedElements)
    for (const KeptCalcul& c : e.calculs) count += !c.scene && c.file == u.file;
  return count;
}

// The scenes of the file that could not be opened, told once the whole file
// is read: each by its file with the number of its computations not opened.
void tellUnopened() {
  if (unopened.empty() || !Bq) return;
  const std::string format = getLS("lsk_io_unopened_1", true);
  // The message is formatted in the application object's buffer: the
  // scenes that do not fit are counted.
  const long room = static_cast<long>(sizeof Bq->textBuffer) - static_cast<long>(format.size()) - 64;
  std::string list;
  size_t told = 0;
  for (const UnopenedScene& u : unopened) {
    char item[512];
    snprintf(item, sizeof item, getLS("lsk_io_unopened_2", true), daz_html_text(shownPath(u.file, 120)).c_str(),
             unopenedCalculCount(u));
    if (static_cast<long>(list.size() + strlen(item)) > room) break;
    list += item;
    told++;
  }
  if (told < unopened.size()) {
    char more[256];
    snprintf(more, sizeof more, getLS("lsk_io_unopened_4", true), static_cast<int>(unopened.size() - told));
    list += more;
  }
  Bq->warning(format.c_str(), list.c_str());
}

// ---- Solar days ----

// Whether the session holds none of the user's work: no scene, element or
// computation (none kept unopened either) and the solar days the program
// starts with. A workspace opened into it brings exactly its own days.
bool sessionAsStarted() {
  const glypheStack* work[] = {modeleGlyphes, elementGlyphes, calculGlyphes};
  for (const glypheStack* stack : work)
    if (stack && stack->count > 0) return false;
  if (!unopened.empty() || !unopenedElements.empty() || !joursolGlyphes) return false;
  return joursolGlyphes->count == 1 && jours_sort_fn(&joursolGlyphes->items[0]) == kErasStartDay &&
         joursolGlyphes->items[0].selected;
}

// A solar day of the file; into a session that held no work, the first one
// first takes away the days the program started with.
void addDay(int day, bool selected) {
  if (day < 1 || day > 365) return;
  if (reader.replaceDays) {
    reader.replaceDays = false;
    while (joursolGlyphes && joursolGlyphes->count > 0) bqDisposeGlyphe(&joursolGlyphes->items[0]);
  }
  Glyphe* entry = bqGetGlypheByData(kGlypheJourSol, dayData(day));
  if (!entry) {
    entry = bqAddGlyphe(kGlypheJourSol, nullptr, dayData(day));
    if (!entry) return;
    report(kGlypheJourSol, 0);
  }
  entry->selected = selected ? 1 : 0;
}

void clearReader() {
  reader.groups.clear();
  reader.groupOpened.clear();
  reader.scenes.clear();
  reader.elements.clear();
  reader.badSteps.clear();
  reader.keptElements.clear();
  reader.refusedValues.clear();
  reader.replaceDays = false;
  reader.path.clear();
}

// Before a workspace is read: the user's work is replaced by the file's.
void startReading(const char* path) {
  const bool fresh = sessionAsStarted();
  if (Bq) Bq->reset();
  clearReader();
  unopened.clear();
  unopenedElements.clear();
  reader.replaceDays = fresh;
  reader.path = path;
}

// Once the whole file is read: what was read otherwise than written is told.
void endReading() {
  tellBadSteps();
  tellKeptElements();
  tellRefusedValues();
  tellUnopened();
  clearReader();
}

// ---- The text workspace ----

void skipLine(FILE* file) {
  int c;
  do c = fgetc(file);
  while (c != '\n' && c != EOF);
}

void textScene(FILE* file) {
  char path[400];
  if (daz_read_tag(file, path, sizeof path, "<>") <= 0) {
    reader.scenes.push_back({nullptr, -1});
    return;
  }
  loadScene(path, nullptr);
}

void textElement(FILE* file) {
  char name[kWorkspaceNameMax + 1];
  daz_read_tag(file, name, sizeof name, "<>");
  WorkspaceRecord r;
  if (!workspaceReadTextRecord(file, name, &r)) {
    reader.elements.push_back({nullptr, -1});
    return;
  }
  takeElementRecord(r);
}

void textCalcul(FILE* file) {
  int key, scene, element;
  if (fscanf(file, "%i %i %i", &key, &scene, &element) != 3 || key == kViewLengths) return;
  addCalcul(key, scene, element);
}

void textDay(FILE* file) {
  int day, selected;
  if (fscanf(file, "%i %i", &day, &selected) == 2) addDay(day, selected != 0);
}

void textSurfaceType(FILE* file) {
  char read[255];
  if (daz_read_tag(file, read, sizeof read, "<>") <= 0) return;
  const std::string kept = keptName(read);
  if (kept.empty()) return;
  const char* name = kept.c_str();
  int vegetal;
  float v[5];
  if (fscanf(file, "%i %f %f %f %f %f", &vegetal, &v[0], &v[1], &v[2], &v[3], &v[4]) != 6) return;
  SurfaceProps* props = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
  if (!props) return;
  setDefaultSurfaceProps(props);
  props->vegetal = vegetal != 0 ? 1 : 0;
  props->opacity = v[0];
  props->diffusion = v[1];
  props->albedo = v[2];
  props->emissivity = v[3];
  props->surf_temp = v[4];
  if (!bqAddGlyphe(kGlypheSurfaceType, name, props)) {
    free(props);
    return;
  }
  report(kGlypheSurfaceType, 0);
}

// ---- The XML workspace ----

// An attribute's text converted to the file's encoding, at most `most`
// bytes of it; empty when absent. The whole value is converted before it is
// cut: a character above 127 takes two bytes before the conversion and one
// after, so cutting first would keep half as many.
std::string attrText(const char* name, const char** attributes, int most) {
  const char* raw = daz_xml_attr_value(name, attributes);
  if (!raw || !*raw) return "";
  std::string text = converted(raw);
  // Cut where a whole character ends: a text of a UTF-8 file stays UTF-8.
  text.resize(daz_xml_cut_length(text.c_str(), static_cast<size_t>(most)));
  return text;
}

// The record of an XML element as the file holds it.
WorkspaceRecord xmlRecord(const char* tag, const char** attributes) {
  WorkspaceRecord r;
  r.tag = tag;
  for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
    r.attributes.push_back({converted(attributes[i]), converted(attributes[i + 1])});
  return r;
}

void xmlModel(const char** attributes) {
  const std::string file = attrText("file", attributes, 4095);
  if (file.empty()) {
    reader.scenes.push_back({nullptr, -1});
    return;
  }
  loadScene(file.c_str(), attributes);
}

// An element record goes into the group record open around it; at the top
// level it is made at once.
void takeRecord(WorkspaceRecord r) {
  if (reader.groups.empty())
    takeElementRecord(r);
  else
    reader.groups.back().parts.push_back(std::move(r));
}

void xmlElement(const char** attributes) { takeRecord(xmlRecord("element", attributes)); }

// A group record opens only with a name: the parts of one without a name
// belong to what is around it.
void xmlGroup(const char** attributes) {
  const bool named = !attrText("name", attributes, kWorkspaceNameMax).empty();
  reader.groupOpened.push_back(named);
  if (named) reader.groups.push_back(xmlRecord("multi_element", attributes));
}

void xmlGroupEnd() {
  if (reader.groupOpened.empty()) return;
  const bool opened = reader.groupOpened.back();
  reader.groupOpened.pop_back();
  if (!opened || reader.groups.empty()) return;
  WorkspaceRecord group = std::move(reader.groups.back());
  reader.groups.pop_back();
  takeRecord(std::move(group));
}

int analysisKeyOf(const char* acronym) {
  static const struct {
    const char* text;
    int key;
  } keys[] = {{"SA", kSolarAccess}, {"SO", kSkyOpening}, {"VS", kVisibility},
              {"CE", kComfort},     {"AC", kAccoustic},  {"WR", kWindRisk}};
  if (!acronym) return -1;
  for (const auto& k : keys)
    if (strcmp(acronym, k.text) == 0) return k.key;
  return -1;
}

int intAttr(const char* name, const char** attributes, int fallback) {
  const char* text = daz_xml_attr_value(name, attributes);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long value = strtol(text, &end, 10);
  if (end == text || value < -2147483647L || value > 2147483647L) return fallback;
  return static_cast<int>(value);
}

void xmlAnalysis(const char** attributes) {
  const int key = analysisKeyOf(daz_xml_attr_value("type", attributes));
  if (key < 0) return;
  addCalcul(key, intAttr("model", attributes, -1), intAttr("element", attributes, -1));
}

void xmlDay(const char** attributes) {
  const int month = intAttr("month", attributes, -1);
  const char* dayText = daz_xml_attr_value("day", attributes);
  if (month < 1 || month > 12 || !dayText || !*dayText) return;
  addDay(bqErasMoisJourToNum(month, intAttr("day", attributes, 0)), intAttr("selected", attributes, 0) != 0);
}

// Attributes written by formatted output: the file's numbers always use '.'.
// The path is written as it is, byte for byte.
void writeScene(FILE* file, const Groupe* scene) {
  const _site_props& s = scene->site;
  fprintf(file, "\n<model file=\"%s\"", daz_xml_exact(scene->file ? scene->file : "").c_str());
  fprintf(file, "\n\t unitsPerMeter=\"%f\"", scene->unitsPerMeter);
  fprintf(file,
          "\n\t latitude=\"%f\" longitude=\"%f\" altitude=\"%f\" hindranceSunrise=\"%f\" "
          "hindranceSunset=\"%f\" gmtOffset=\"%i\" dlsFrom=\"%i\" dlsTo=\"%i\"/>",
          s.latitude, s.longitude, s.altitude, s.hindranceSunrise, s.hindranceSunset, s.gmtOffset, s.dlsFrom,
          s.dlsTo);
}

// A computation's record: its analysis, and its scene's and element's
// places among the file's records.
void writeAnalysis(FILE* file, Analysis* analysis, int scene, int element) {
  fprintf(file, "\n<analysis type=\"%s\" model=\"%i\" element=\"%i\"/>", analysis->acronyme(), scene, element);
}

void writeCalcul(FILE* file, const Calcul* calcul) {
  if (!calcul || !calcul->analysis) return;
  const Glyphe* scene = bqGetGlypheByData(kGlypheModele, calcul->groupe);
  const Glyphe* element = bqGetGlypheByData(kGlypheElement, calcul->element);
  if (!scene || !element) return;  // a merge of computations has no element
  writeAnalysis(file, calcul->analysis, scene->index, element->index);
}

// The registered scene whose file is the one an unopened scene names (opened
// since, or another scene saved under that name), or null.
const Glyphe* registeredSceneOf(const UnopenedScene& u) {
  for (int i = 0; modeleGlyphes && i < modeleGlyphes->count; i++) {
    const Groupe* scene = static_cast<const Groupe*>(modeleGlyphes->items[i].data);
    if (scene && scene->file && bqSameSceneFile(scene->file, u.file.c_str())) return &modeleGlyphes->items[i];
  }
  return nullptr;
}

// The records of the unopened scenes, after those of the registered ones,
// as they were read; their model indices in the file, in order. A scene
// whose file a registered scene now has is that scene: no record of its own.
std::vector<int> writeUnopenedScenes(FILE* file) {
  std::vector<int> indices;
  int next = modeleGlyphes ? modeleGlyphes->count : 0;
  for (const UnopenedScene& u : unopened) {
    if (const Glyphe* entry = registeredSceneOf(u)) {
      indices.push_back(entry->index);
      continue;
    }
    fprintf(file, "\n<model file=\"%s\"", daz_xml_exact(u.file.c_str()).c_str());
    if (!u.attributes.empty()) fputs("\n\t", file);
    workspaceWriteAttributes(file, u.attributes);
    fputs("/>", file);
    indices.push_back(next++);
  }
  return indices;
}

// The computations of the unopened scenes whose element is still
// registered, with the model indices their scenes took; one that a
// registered computation already writes is not written twice.
void writeUnopenedCalculs(FILE* file, const std::vector<int>& indices) {
  for (size_t i = 0; i < unopened.size() && i < indices.size(); i++) {
    const Glyphe* sceneEntry = registeredSceneOf(unopened[i]);
    Groupe* scene = sceneEntry ? static_cast<Groupe*>(sceneEntry->data) : nullptr;
    for (const UnopenedCalcul& c : unopened[i].calculs) {
      Analysis* analysis = registeredAnalysis(c.key);
      const Glyphe* element = bqGetGlypheByData(kGlypheElement, c.element);
      if (!analysis || !element) continue;
      if (scene && calcul_exist_p(analysis, scene, c.element)) continue;
      writeAnalysis(file, analysis, indices[i], element->index);
    }
  }
}

// The index a computation kept with an element that could not be made
// names its scene by in the file: the registered scene's, or the one the
// unopened scene's record took; -1 when the scene is gone.
int keptSceneIndex(const KeptCalcul& c, const std::vector<int>& unopenedIndices) {
  if (c.scene) {
    const Glyphe* entry = bqGetGlypheByData(kGlypheModele, c.scene);
    return entry ? entry->index : -1;
  }
  const int u = unopenedNamed(c.file.c_str());
  return u >= 0 && u < static_cast<int>(unopenedIndices.size()) ? unopenedIndices[u] : -1;
}

// The computations of the elements that could not be made, whose records
// follow the registered elements'.
void writeUnopenedElementCalculs(FILE* file, const std::vector<int>& unopenedIndices) {
  const int first = elementGlyphes ? elementGlyphes->count : 0;
  for (size_t i = 0; i < unopenedElements.size(); i++)
    for (const KeptCalcul& c : unopenedElements[i].calculs) {
      Analysis* analysis = registeredAnalysis(c.key);
      const int scene = keptSceneIndex(c, unopenedIndices);
      if (!analysis || scene < 0) continue;
      writeAnalysis(file, analysis, scene, first + static_cast<int>(i));
    }
}

// ---- Results files ----

int loadResultsFile(const char* path, int* kind) {
  *kind = kFileUnknown;
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    const Calcul* calcul = static_cast<const Calcul*>(calculGlyphes->items[i].data);
    if (calcul && calcul->resPath && strcmp(calcul->resPath, path) == 0) {
      if (Bq) Bq->warning(getLS("lsk_io_2", true), path);
      *kind = kFileAlreadyLoaded;
      return i;
    }
  }
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  skipLine(file);
  int key = 0;
  if (fscanf(file, "%i", &key) != 1 || key == kViewLengths) {
    fclose(file);
    return -1;
  }
  Analysis* analysis = registeredAnalysis(key);
  if (!analysis) {
    fclose(file);
    if (Bq) Bq->error("charge_fichier_TRF : Unknown analysis type id %i", key);
    return -1;
  }
  // The header's texts are read whole, escapes undone.
  std::string scenePath;
  calculReadHeaderText(file, &scenePath);
  std::string scene = scenePath;
  if (!io_readable_file(scenePath.c_str())) {
    scene.clear();
    if (Bq && Bq->ask(getLS("lsk_io_1", true), scenePath.c_str())) {
      const char* chosen = Bq->getFile(kFileScene);
      if (chosen) scene = chosen;
    }
    if (scene.empty()) {
      fclose(file);
      return -1;
    }
  }
  std::string name;
  calculReadHeaderText(file, &name);
  ElementRefusal why;
  Element* element = elementRead(file, &why);
  fclose(file);
  if (!element && why.badStep) {
    if (Bq) Bq->error(getLS("lsk_io_step_2", true), name.c_str(), static_cast<double>(why.step), path);
    return -1;
  }
  if (!element) {
    if (Bq) Bq->error("charge_fichier_TRF: Error in reading the analysis element:\n<%s>", name.c_str());
    return -1;
  }
  if (!registered(kGlypheElement, element) && !registerElement(element, name.empty() ? nullptr : name.c_str()))
    return -1;
  int sceneKind = 0;
  const int slot = bqLoadGroupe(scene.c_str(), &sceneKind, false, nullptr);
  if (slot < 0) return -1;
  Groupe* groupe = Groupes[slot];
  if (sceneKind == kFileScene) {
    if (!bqAddGlyphe(kGlypheModele, scene.c_str(), groupe)) {
      delete groupe;
      return -1;
    }
    // Read for these results, the scene is at the site they were made at.
    calculTakeResultsSite(groupe, key, path);
    report(kGlypheModele, slot);
    bqWorkspaceSceneOpened(groupe);
  }
  Calcul* calcul = bqCreateCalcul(analysis, groupe, element, false);
  if (!calcul) return -1;
  calculTakeResultsFile(calcul, path);
  report(kGlypheAnalysis, 0);
  const Glyphe* entry = bqGetGlypheByData(kGlypheCalcul, calcul);
  *kind = kFileResults;
  return entry ? entry->index : -1;
}

int dispatch(const char* path, int* kind, bool notify) {
  FILE* file = fopen(path, "r");
  if (!file) {
    if (Bq) Bq->error("bqChargeFichier : Unable to open/read file : %s", path);
    *kind = kFileUnreadable;
    return -1;
  }
  char token[256];
  token[0] = 0;
  io_read_token(file, token, sizeof token);
  fclose(file);
  switch (bqFileKindOf(token, path)) {
    case kFileWorkspace: *kind = kFileWorkspace; return charge_fichier_BQW(path);
    case kFileScript: *kind = kFileScript; return charge_fichier_BQW(path);
    case kFileResults: return loadResultsFile(path, kind);
    case kFileXML: {
      reader.execute = false;
      const int result = charge_fichier_BQW_XML(path);
      *kind = reader.execute ? kFileScript : kFileWorkspace;
      // What was read before the damage is open; the user is told the
      // workspace does not hold all it should.
      if (result < 0 && Bq) Bq->error(getLS("lsk_io_ws_1", true), daz_html_text(path).c_str());
      return result;
    }
    default: break;
  }
  return bqLoadGroupe(path, kind, notify, nullptr);
}

}  // namespace

int bqLoadFile(const char* path, int* kind, bool notify, bqLoadProgressFn progress) {
  int unused;
  if (!kind) kind = &unused;
  if (!path) {
    *kind = kFileUnreadable;
    return -1;
  }
  reader.progress = progress;
  bqCNumericScope numbers;
  const int result = dispatch(path, kind, notify);
  reader.progress = nullptr;
  return result;
}

int charge_fichier_BQW(const char* path) {
  FILE* file = path ? fopen(path, "r") : nullptr;
  if (!file) return -1;
  bqCNumericScope numbers;
  startReading(path);
  skipLine(file);
  for (;;) {
    int kind;
    const int got = fscanf(file, "%i", &kind);
    if (got == EOF) break;
    if (got != 1) {
      // Not a number: the record is unreadable, the next line may not be.
      skipLine(file);
      if (feof(file)) break;
      continue;
    }
    switch (kind) {
      case kGlypheModele: textScene(file); break;
      case kGlypheElement: textElement(file); break;
      case kGlypheCalcul: textCalcul(file); break;
      case kGlypheJourSol: textDay(file); break;
      case kGlypheSurfaceType: textSurfaceType(file); break;
      default: break;
    }
  }
  fclose(file);
  endReading();
  return 1;
}

int charge_fichier_BQW_XML(const char* path) {
  if (!path) return -1;
  bqCNumericScope numbers;
  daz_xml_element_start_handler(
      [](void* data, const XML_Char* name, const XML_Char** attributes) { bqw_element_start(data, name, attributes); });
  daz_xml_element_end_handler([](void* data, const XML_Char* name) { bqw_element_end(data, name); });
  startReading(path);
  // A workspace that declares UTF-8 is read as UTF-8; older ones, which
  // declare ISO-8859-1 whatever bytes they hold, as they always were: either
  // way the names come back as the bytes written.
  const int result = daz_xml_parse_file(path, daz_xml_file_encoding(path, "ISO-8859-1"));
  if (joursolGlyphes && joursolGlyphes->count > 1)
    bqSortGlyphesByValue(jours_sort_fn, joursolGlyphes->items, 0, joursolGlyphes->count - 1, true);
  endReading();
  return result;
}

void bqw_element_start(void*, const char* name, const char** attributes) {
  if (!name) return;
  if (strcmp(name, "bqw") == 0) {
    const char* execute = daz_xml_attr_value("execute", attributes);
    reader.execute = execute && strcmp(execute, "1") == 0;
  } else if (strcmp(name, "model") == 0) {
    xmlModel(attributes);
  } else if (strcmp(name, "element") == 0) {
    xmlElement(attributes);
  } else if (strcmp(name, "multi_element") == 0) {
    xmlGroup(attributes);
  } else if (strcmp(name, "analysis") == 0) {
    xmlAnalysis(attributes);
  } else if (strcmp(name, "solday") == 0) {
    xmlDay(attributes);
  } else if (strcmp(name, "surface_type") == 0) {
    bqParseSurfaceType(attributes, reader.progress);
  }
}

void bqw_element_end(void*, const char* name) {
  if (name && strcmp(name, "multi_element") == 0) xmlGroupEnd();
}

bool bqWorkspaceExecuteFlag() { return reader.execute; }

int bqSaveWorkspace(const char* path, bool execute) {
  bqCNumericScope numbers;
  // The work is written to memory first: the declaration names the encoding
  // of the names and paths it holds.
  char* body = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&body, &size);
  if (memory) {
    fprintf(memory, "\n<bqw version=\"1.0\" execute=\"%i\">", execute ? 1 : 0);
    for (int i = 0; modeleGlyphes && i < modeleGlyphes->count; i++) {
      const Groupe* scene = static_cast<const Groupe*>(modeleGlyphes->items[i].data);
      if (scene) writeScene(memory, scene);
    }
    const std::vector<int> unopenedIndices = writeUnopenedScenes(memory);
    for (int i = 0; elementGlyphes && i < elementGlyphes->count; i++) {
      Element* element = static_cast<Element*>(elementGlyphes->items[i].data);
      if (element) element->writeXML(memory);
    }
    for (const UnopenedElement& e : unopenedElements) workspaceWriteRecord(memory, e.record);
    for (int i = 0; joursolGlyphes && i < joursolGlyphes->count; i++) {
      const Glyphe* entry = &joursolGlyphes->items[i];
      int month = 0, day = 0;
      if (!bqErasNumToMoisJour(jours_sort_fn(const_cast<Glyphe*>(entry)), &month, &day)) continue;
      fprintf(memory, "\n<solday month=\"%i\" day=\"%i\" selected=\"%i\"/>", month, day, entry->selected ? 1 : 0);
    }
    for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++)
      writeCalcul(memory, static_cast<const Calcul*>(calculGlyphes->items[i].data));
    writeUnopenedCalculs(memory, unopenedIndices);
    writeUnopenedElementCalculs(memory, unopenedIndices);
    fputs("\n</bqw>", memory);
    const bool complete = !ferror(memory);
    fclose(memory);
    if (complete && bqSafeSaveXml(path, body, size)) {
      free(body);
      if (Bq) Bq->notify("%s saved.", path);
      return 1;
    }
  }
  free(body);
  if (Bq) Bq->error("bqSaveWorkspace : Unable to open/write file :\n %s", path ? path : "");
  return -1;
}

int bqWorkspaceUnopenedCount() { return static_cast<int>(unopened.size()); }

int bqWorkspaceUnopenedElementCount() { return static_cast<int>(unopenedElements.size()); }

void bqWorkspaceForgetUnopened() {
  unopened.clear();
  unopenedElements.clear();
}

int bqWorkspaceSceneOpened(Groupe* scene) {
  if (!scene || !scene->file || unopened.empty()) return 0;
  bqCNumericScope numbers;
  int made = 0;
  bool found = false;
  for (size_t i = 0; i < unopened.size();) {
    if (!bqSameSceneFile(scene->file, unopened[i].file.c_str())) {
      i++;
      continue;
    }
    const UnopenedScene u = unopened[i];
    unopened.erase(unopened.begin() + static_cast<long>(i));
    found = true;
    // The computations of elements that could not be made follow the scene.
    for (UnopenedElement& e : unopenedElements)
      for (KeptCalcul& c : e.calculs)
        if (!c.scene && c.file == u.file) {
          c.scene = scene;
          c.file.clear();
        }
    // The scene as the workspace had it: its units and site.
    std::vector<const char*> attributes;
    for (const auto& a : u.attributes) {
      attributes.push_back(a.first.c_str());
      attributes.push_back(a.second.c_str());
    }
    attributes.push_back(nullptr);
    scene->parseXmlAttr(attributes.data());
    for (const UnopenedCalcul& c : u.calculs) {
      Analysis* analysis = registeredAnalysis(c.key);
      if (!analysis || !registered(kGlypheElement, c.element)) continue;
      const bool known = calcul_exist_p(analysis, scene, c.element) != nullptr;
      if (bqCreateCalcul(analysis, scene, c.element, true) && !known) made++;
    }
  }
  if (found && Bq) Bq->info(getLS("lsk_io_unopened_3", true), daz_html_text(scene->file).c_str(), made);
  return made;
}

void bqWorkspaceSceneGone(const Groupe* scene) {
  for (UnopenedElement& e : unopenedElements)
    e.calculs.erase(std::remove_if(e.calculs.begin(), e.calculs.end(),
                                   [scene](const KeptCalcul& c) { return c.scene == scene; }),
                    e.calculs.end());
}

void bqWorkspaceElementGone(const Element* element) {
  for (UnopenedScene& u : unopened)
    u.calculs.erase(std::remove_if(u.calculs.begin(), u.calculs.end(),
                                   [element](const UnopenedCalcul& c) { return c.element == element; }),
                    u.calculs.end());
}

void bqWorkspaceElementReplaced(const Element* old, Element* now) {
  if (old == now) return;
  for (UnopenedScene& u : unopened)
    for (UnopenedCalcul& c : u.calculs)
      if (c.element == old) c.element = now;
}

int jours_sort_fn(Glyphe* entry) {
  return entry ? static_cast<int>(reinterpret_cast<intptr_t>(entry->data)) : 0;
}
