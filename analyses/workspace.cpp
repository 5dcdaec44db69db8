#include "analyses/workspace.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/eras_solar.h"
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

// The state of one workspace reading.
struct Reader {
  std::string path;                     // the workspace, to find scenes beside it
  std::vector<SceneRecord> scenes;      // the file's scene records in file order, repeats included
  std::vector<MultiElement*> groups;    // open groups, innermost last
  // The elements of the file's element records in file order, which is
  // how its computations name them; null for a record that was not read,
  // so that the records after it keep their computations.
  std::vector<Element*> elements;
  std::vector<std::string> flatZones;   // zones refused for enclosing no area
  std::vector<std::string> badSteps;    // elements refused for their step, with it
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
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<UnopenedCalcul> calculs;
};
std::vector<UnopenedScene> unopened;

constexpr int kElementNameMax = 199;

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

// The unopened scene of this reading that the record names, or -1.
int unopenedNamed(const char* named) {
  for (size_t i = 0; i < unopened.size(); i++)
    if (unopened[i].file == named) return static_cast<int>(i);
  return -1;
}

// Keeps the record of a scene that could not be opened: its index in
// `unopened`.
int keepUnopened(const char* named, const char** attributes) {
  UnopenedScene kept;
  kept.file = named;
  for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
    if (strcmp(attributes[i], "file") == 0) continue;
    kept.attributes.push_back({converted(attributes[i]), converted(attributes[i + 1])});
  }
  unopened.push_back(kept);
  return static_cast<int>(unopened.size()) - 1;
}

// Opens the scene at `path`: when it is new, the site attributes (when given)
// are applied and it is registered. Null when it cannot be opened.
Groupe* openScene(const std::string& path, const char** attributes) {
  int kind = 0;
  const int slot = bqLoadGroupe(path.c_str(), &kind, true, nullptr);
  if (slot < 0 || !Groupes || slot >= MaxNbGroupes || !Groupes[slot]) return nullptr;
  Groupe* scene = Groupes[slot];
  if (kind != kFileScene) return scene;
  if (attributes) scene->parseXmlAttr(attributes);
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

// Registers an element that is not registered yet; false (and the element
// deleted) when the registry cannot take it. The record's place in the file
// is kept either way.
bool registerElement(Element* element, const char* name) {
  if (registered(kGlypheElement, element)) {
    reader.elements.push_back(element);
    return true;
  }
  const std::string kept = keptName(name);
  if (!bqAddGlyphe(kGlypheElement, kept.empty() ? nullptr : kept.c_str(), element)) {
    delete element;
    reader.elements.push_back(nullptr);
    return false;
  }
  reader.elements.push_back(element);
  report(kGlypheElement, 0);
  return true;
}

// A zone of the file refused for enclosing no area: told once the whole
// file is read, with the names of every such zone.
void flatZone(const std::string& name) { reader.flatZones.push_back(name.empty() ? "?" : name); }

void tellFlatZones() {
  if (reader.flatZones.empty() || !Bq) return;
  // The message window's text has room for a few names; the count tells the rest.
  constexpr size_t kNamed = 8;
  std::string names;
  for (size_t i = 0; i < reader.flatZones.size() && i < kNamed; i++) {
    if (i) names += ", ";
    names += reader.flatZones[i].substr(0, 60);
  }
  if (reader.flatZones.size() > kNamed) names += ", ...";
  Bq->warning(getLS("lsk_io_zone_1", true), static_cast<int>(reader.flatZones.size()), names.c_str());
}

// An element of the file refused for a step it cannot be sampled at: told
// once the whole file is read, each named with its step. Never changed to
// another step without a word.
void badStep(const std::string& name, float step) {
  char text[80];
  snprintf(text, sizeof text, " (step %g)", static_cast<double>(step));
  reader.badSteps.push_back(name.substr(0, 60) + text);
}

void tellBadSteps() {
  if (reader.badSteps.empty() || !Bq) return;
  constexpr size_t kNamed = 8;
  std::string names;
  for (size_t i = 0; i < reader.badSteps.size() && i < kNamed; i++) {
    if (i) names += ", ";
    names += reader.badSteps[i];
  }
  if (reader.badSteps.size() > kNamed) names += ", ...";
  Bq->warning(getLS("lsk_io_step_1", true), static_cast<int>(reader.badSteps.size()), names.c_str());
}

Analysis* registeredAnalysis(int key) {
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, dayData(key));
  return entry ? static_cast<Analysis*>(entry->data) : nullptr;
}

// A computation of a workspace record, when the analysis is registered and
// both indices are valid: the scene's and the element's records' places in
// the file. On a scene that could not be opened it is kept with the scene.
void addCalcul(int key, int sceneIndex, int elementIndex) {
  Analysis* analysis = registeredAnalysis(key);
  if (!analysis || sceneIndex < 0 || sceneIndex >= static_cast<int>(reader.scenes.size())) return;
  if (elementIndex < 0 || elementIndex >= static_cast<int>(reader.elements.size())) return;
  Element* element = reader.elements[elementIndex];
  const SceneRecord& record = reader.scenes[sceneIndex];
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
             static_cast<int>(u.calculs.size()));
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

void addDay(int day, bool selected) {
  if (day < 1 || day > 365) return;
  Glyphe* entry = bqGetGlypheByData(kGlypheJourSol, dayData(day));
  if (!entry) {
    entry = bqAddGlyphe(kGlypheJourSol, nullptr, dayData(day));
    if (!entry) return;
    report(kGlypheJourSol, 0);
  }
  entry->selected = selected ? 1 : 0;
}

void clearReader() {
  for (MultiElement* group : reader.groups) delete group;
  reader.groups.clear();
  reader.scenes.clear();
  reader.elements.clear();
  reader.flatZones.clear();
  reader.badSteps.clear();
  reader.path.clear();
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
  char name[kElementNameMax + 1];
  daz_read_tag(file, name, sizeof name, "<>");
  ElementRefusal why;
  Element* element = elementRead(file, &why);
  if (why.flatZone) flatZone(name);
  if (why.badStep) badStep(name[0] ? name : "?", why.step);
  if (!element) {
    reader.elements.push_back(nullptr);
    return;
  }
  registerElement(element, name[0] ? name : nullptr);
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

// The numbers of an attribute, separated by white space, at most `most`.
std::vector<float> numbers(const char* text, size_t most) {
  std::vector<float> out;
  if (!text) return out;
  const char* p = text;
  while (out.size() < most) {
    char* end = nullptr;
    const float value = strtof(p, &end);
    if (end == p) break;
    out.push_back(value);
    p = end;
  }
  return out;
}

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

int elementType(const char* text) {
  if (!text) return 0;
  if (strcmp(text, "points") == 0) return kElementPoints;
  if (strcmp(text, "polyline") == 0) return kElementPolyline;
  if (strcmp(text, "zone") == 0) return kElementZone;
  return 0;
}

void xmlModel(const char** attributes) {
  const std::string file = attrText("file", attributes, 4095);
  if (file.empty()) {
    reader.scenes.push_back({nullptr, -1});
    return;
  }
  loadScene(file.c_str(), attributes);
}

void xmlElement(const char** attributes) {
  MultiElement* group = reader.groups.empty() ? nullptr : reader.groups.back();
  const std::string name = attrText("name", attributes, kElementNameMax);
  // A record not read keeps its place: the computations name the records
  // after it by their place in the file.
  auto skip = [group] {
    if (!group) reader.elements.push_back(nullptr);
  };
  if (!group && name.empty()) {
    skip();
    return;
  }
  const int type = elementType(daz_xml_attr_value("type", attributes));
  // Without a step the default one; a step written is taken as it is.
  const char* stepText = daz_xml_attr_value("step", attributes);
  const float step = stepText ? strtof(stepText, nullptr) : 1.0f;
  const char* topzText = daz_xml_attr_value("topz", attributes);
  const bool topz = topzText && strtol(topzText, nullptr, 10) != 0;
  float orientation[3] = {0.0f, 0.0f, 1.0f};
  const std::vector<float> o = numbers(daz_xml_attr_value("orientation", attributes), 3);
  if (o.size() == 3) memcpy(orientation, o.data(), sizeof orientation);
  const char* pointsText = daz_xml_attr_value("points", attributes);
  if (!pointsText) {
    skip();
    return;
  }
  std::vector<float> points = numbers(pointsText, static_cast<size_t>(-1));
  const int n = static_cast<int>(points.size() / 3);
  if (n < 1 || (type == kElementPolyline && n < 2) || (type == kElementZone && n < 3)) {
    skip();
    return;
  }
  // Points on one line enclose nothing to sample: the rest of the work is
  // read and the user told which zones were left out.
  if (type == kElementZone && !elementZoneEnclosesArea(points.data(), n)) {
    flatZone(name);
    skip();
    return;
  }
  if (type && elementSamplingCheck(type, n, points.data(), step) != kSamplingUsable) {
    // A part is named after its group, which is read without it.
    std::string named = name.empty() ? "?" : name;
    if (group) named = std::string(group->_name ? group->_name : "?") + ": " + named;
    badStep(named, step);
    skip();
    return;
  }
  // The parts of a group belong to it alone: never one of the registered
  // elements, which would then have two owners.
  Element* element = elementCreate(nullptr, type, n, points.data(), step, orientation[0], orientation[1],
                                   orientation[2], topz, group == nullptr);
  if (!element) {
    if (type == 0) {
      printf("\n Element parsing : unkown or unspecified type");
      fflush(stdout);
    }
    skip();
    return;
  }
  const char* vectorsText = daz_xml_attr_value("orientVect", attributes);
  if (vectorsText) {
    const std::vector<float> vectors = numbers(vectorsText, static_cast<size_t>(3 * n + 1));
    if (static_cast<int>(vectors.size()) == 3 * n) element->setOrientVect(vectors.data(), n);
  }
  if (!name.empty()) element->name(name.c_str());
  const std::vector<float> color = numbers(daz_xml_attr_value("color", attributes), 3);
  if (color.size() == 3) element->color(color.data());
  if (group) {
    if (group->addSubElement(element) < 0) delete element;
    return;
  }
  registerElement(element, name.c_str());
}

void xmlGroup(const char** attributes) {
  const std::string name = attrText("name", attributes, kElementNameMax);
  if (name.empty()) return;
  MultiElement* group = new MultiElement(nullptr, 0);
  group->name(name.c_str());
  const char* stepText = daz_xml_attr_value("step", attributes);
  if (stepText && *stepText) group->step(strtof(stepText, nullptr));
  reader.groups.push_back(group);
}

// A group holding parts goes into the group around it, or to the registry;
// an empty one is dropped.
void xmlGroupEnd() {
  if (reader.groups.empty()) return;
  MultiElement* group = reader.groups.back();
  reader.groups.pop_back();
  if (group->nbSubElements < 1) {
    delete group;
    if (reader.groups.empty()) reader.elements.push_back(nullptr);
    return;
  }
  if (!reader.groups.empty()) {
    if (reader.groups.back()->addSubElement(group) < 0) delete group;
    return;
  }
  registerElement(group, group->_name);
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

void writeCalcul(FILE* file, const Calcul* calcul) {
  if (!calcul || !calcul->analysis) return;
  const Glyphe* scene = bqGetGlypheByData(kGlypheModele, calcul->groupe);
  const Glyphe* element = bqGetGlypheByData(kGlypheElement, calcul->element);
  if (!scene || !element) return;  // a merge of computations has no element
  fprintf(file, "\n<analysis type=\"%s\" model=\"%i\" element=\"%i\"/>", calcul->analysis->acronyme(),
          scene->index, element->index);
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
    for (const auto& a : u.attributes)
      fprintf(file, " %s=\"%s\"", daz_xml_exact(a.first.c_str()).c_str(), daz_xml_exact(a.second.c_str()).c_str());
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
      fprintf(file, "\n<analysis type=\"%s\" model=\"%i\" element=\"%i\"/>", analysis->acronyme(), indices[i],
              element->index);
    }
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
  if (strcasecmp(token, "BQ-workspace-section") == 0) {
    *kind = kFileWorkspace;
    return charge_fichier_BQW(path);
  }
  // A KML scene is XML too: read as a workspace it would replace the user's
  // work by a workspace without a scene.
  if (strncmp(token, "<?xml", 5) == 0 && strcasecmp(io_path_extension(path), "kml") != 0) {
    reader.execute = false;
    const int result = charge_fichier_BQW_XML(path);
    *kind = reader.execute ? kFileScript : kFileWorkspace;
    return result;
  }
  if (strcasecmp(token, "BQ-result-section") == 0) return loadResultsFile(path, kind);
  if (strcasecmp(token, "BQ-script-section") == 0) {
    *kind = kFileScript;
    return charge_fichier_BQW(path);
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
  if (Bq) Bq->reset();
  clearReader();
  unopened.clear();
  reader.path = path;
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
  tellFlatZones();
  tellBadSteps();
  tellUnopened();
  clearReader();
  return 1;
}

int charge_fichier_BQW_XML(const char* path) {
  if (!path) return -1;
  bqCNumericScope numbers;
  daz_xml_element_start_handler(
      [](void* data, const XML_Char* name, const XML_Char** attributes) { bqw_element_start(data, name, attributes); });
  daz_xml_element_end_handler([](void* data, const XML_Char* name) { bqw_element_end(data, name); });
  if (Bq) Bq->reset();
  clearReader();
  unopened.clear();
  reader.path = path;
  // A workspace that declares UTF-8 is read as UTF-8; older ones, which
  // declare ISO-8859-1 whatever bytes they hold, as they always were: either
  // way the names come back as the bytes written.
  const int result = daz_xml_parse_file(path, daz_xml_file_encoding(path, "ISO-8859-1"));
  if (joursolGlyphes && joursolGlyphes->count > 1)
    bqSortGlyphesByValue(jours_sort_fn, joursolGlyphes->items, 0, joursolGlyphes->count - 1, true);
  tellFlatZones();
  tellBadSteps();
  tellUnopened();
  clearReader();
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
    for (int i = 0; joursolGlyphes && i < joursolGlyphes->count; i++) {
      const Glyphe* entry = &joursolGlyphes->items[i];
      int month = 0, day = 0;
      if (!bqErasNumToMoisJour(jours_sort_fn(const_cast<Glyphe*>(entry)), &month, &day)) continue;
      fprintf(memory, "\n<solday month=\"%i\" day=\"%i\" selected=\"%i\"/>", month, day, entry->selected ? 1 : 0);
    }
    for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++)
      writeCalcul(memory, static_cast<const Calcul*>(calculGlyphes->items[i].data));
    writeUnopenedCalculs(memory, unopenedIndices);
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

void bqWorkspaceForgetUnopened() { unopened.clear(); }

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

void bqWorkspaceElementGone(const Element* element) {
  for (UnopenedScene& u : unopened)
    for (size_t i = 0; i < u.calculs.size();) {
      if (u.calculs[i].element == element)
        u.calculs.erase(u.calculs.begin() + static_cast<long>(i));
      else
        i++;
    }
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
