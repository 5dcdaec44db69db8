#include "analyses/workspace_record.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analyses/element.h"
#include "analyses/polyline_element.h"
#include "core/locale.h"
#include "core/site_ranges.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_xml.h"

const std::string* WorkspaceRecord::value(const char* name) const {
  for (const auto& a : attributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

std::string workspaceRecordName(const WorkspaceRecord& record) {
  const std::string* name = record.value("name");
  if (!name) return "";
  return name->substr(0, daz_xml_cut_length(name->c_str(), kWorkspaceNameMax));
}

namespace {

// The numbers of a text, separated by white space, at most `most`.
std::vector<float> numbers(const std::string* text, size_t most) {
  std::vector<float> out;
  if (!text) return out;
  const char* p = text->c_str();
  while (out.size() < most) {
    char* end = nullptr;
    const float value = strtof(p, &end);
    if (end == p) break;
    out.push_back(value);
    p = end;
  }
  return out;
}

int elementType(const std::string* text) {
  if (!text) return 0;
  if (*text == "points") return kElementPoints;
  if (*text == "polyline") return kElementPolyline;
  if (*text == "zone") return kElementZone;
  return 0;
}

// How a record is named to the user: a part after its group.
std::string recordLabel(const WorkspaceRecord& r, const std::string& group) {
  std::string own = workspaceRecordName(r);
  if (own.empty()) own = "?";
  return group.empty() ? own : group + ": " + own;
}

// The step a record gives: 1 when absent; a step no element can be sampled
// at (not a number above 0) is read as 1, as workspaces always read it, and
// the element is listed with the step written.
float recordStep(const WorkspaceRecord& r, const std::string& label, WorkspaceMaking* m) {
  const std::string* text = r.value("step");
  if (!text || text->empty()) return 1.0f;
  char* end = nullptr;
  const float step = strtof(text->c_str(), &end);
  if (std::isfinite(step) && step > 0.0f) return step;
  char written[64];
  if (end != text->c_str())
    snprintf(written, sizeof written, "%g", static_cast<double>(step));
  else
    snprintf(written, sizeof written, "%s", text->substr(0, 20).c_str());
  m->steps.push_back({label, written});
  return 1.0f;
}

// No element: the one that could not be made, and why.
Element* refuse(const std::string& label, const std::string& why, WorkspaceMaking* m) {
  m->refused = label;
  m->why = why;
  return nullptr;
}

Element* makeElement(const WorkspaceRecord& r, bool part, const std::string& group, WorkspaceMaking* m);

// The element of an `element` record (a part of a group when `part`).
Element* makeSimple(const WorkspaceRecord& r, bool part, const std::string& group, WorkspaceMaking* m) {
  const std::string label = recordLabel(r, group);
  const std::string name = workspaceRecordName(r);
  const char* unreadable = getLS("lsk_io_kept_4", true);
  if (!part && name.empty()) return refuse(label, unreadable, m);
  const int type = elementType(r.value("type"));
  if (type == 0) {
    printf("\n Element parsing : unkown or unspecified type");
    fflush(stdout);
  }
  const std::string* pointsText = r.value("points");
  if (type == 0 || !pointsText) return refuse(label, unreadable, m);
  const size_t told = m->steps.size();
  const float step = recordStep(r, label, m);
  // The step written, when it could not be used and 1 was tried instead.
  const std::string replaced = m->steps.size() > told ? m->steps.back().second : "";
  const std::string* topzText = r.value("topz");
  const bool topz = topzText && strtol(topzText->c_str(), nullptr, 10) != 0;
  float orientation[3] = {0.0f, 0.0f, 1.0f};
  const std::vector<float> o = numbers(r.value("orientation"), 3);
  if (o.size() == 3) memcpy(orientation, o.data(), sizeof orientation);
  std::vector<float> points = numbers(pointsText, static_cast<size_t>(-1));
  const int n = static_cast<int>(points.size() / 3);
  // Points on one line enclose nothing to sample.
  if (n < elementMinimumPoints(type) || (type == kElementZone && !elementZoneEnclosesArea(points.data(), n)))
    return refuse(label, getLS(type == kElementZone ? "lsk_io_kept_2" : "lsk_io_kept_4", true), m);
  double samples = 0.0;
  if (elementSamplingCheck(type, n, points.data(), step, &samples) != kSamplingUsable) {
    char why[512];
    if (replaced.empty())
      snprintf(why, sizeof why, getLS("lsk_io_kept_3", true), samples, static_cast<double>(step),
               kElementMaxRecords);
    else
      snprintf(why, sizeof why, getLS("lsk_io_kept_6", true), samples, replaced.c_str(), kElementMaxRecords);
    return refuse(label, why, m);
  }
  // The parts of a group belong to it alone: never one of the registered
  // elements, which would then have two owners.
  Element* element = elementCreate(nullptr, type, n, points.data(), step, orientation[0], orientation[1],
                                   orientation[2], topz, !part);
  if (!element) return refuse(label, unreadable, m);
  const std::string* vectorsText = r.value("orientVect");
  if (vectorsText) {
    const std::vector<float> vectors = numbers(vectorsText, static_cast<size_t>(3 * n + 1));
    if (static_cast<int>(vectors.size()) == 3 * n) element->setOrientVect(vectors.data(), n);
  }
  if (!name.empty()) element->name(name.c_str());
  const std::vector<float> color = numbers(r.value("color"), 3);
  if (color.size() == 3) element->color(color.data());
  return element;
}

// The group of a `multi_element` record with every one of its parts: its
// results describe every part, so it is made whole or not at all.
Element* makeGroup(const WorkspaceRecord& r, const std::string& group, WorkspaceMaking* m) {
  const std::string label = recordLabel(r, group);
  MultiElement* made = new MultiElement(nullptr, 0);
  const std::string name = workspaceRecordName(r);
  if (!name.empty()) made->name(name.c_str());
  // Set before the parts are added: a group's step goes to its parts.
  const std::string* step = r.value("step");
  if (step && !step->empty()) made->step(recordStep(r, label, m));
  for (const WorkspaceRecord& part : r.parts) {
    Element* element = makeElement(part, true, label, m);
    if (!element) {
      delete made;
      return nullptr;
    }
    // A group of no parts is left out of the group around it.
    const bool empty = element->type == kElementMulti && static_cast<MultiElement*>(element)->nbSubElements < 1;
    if (empty || made->addSubElement(element) < 0) delete element;
  }
  return made;
}

Element* makeElement(const WorkspaceRecord& r, bool part, const std::string& group, WorkspaceMaking* m) {
  return r.tag == "multi_element" ? makeGroup(r, group, m) : makeSimple(r, part, group, m);
}

// The text of numbers as a workspace record writes them, `per` to a line.
std::string numbersText(const float* values, size_t n, size_t per) {
  std::string text;
  char one[64];
  for (size_t i = 0; i < n; i++) {
    snprintf(one, sizeof one, "%s%f", i == 0 ? "" : i % per == 0 ? "\n" : " ", static_cast<double>(values[i]));
    text += one;
  }
  return text;
}

bool readTextRecord(FILE* file, const std::string& name, int depth, WorkspaceRecord* r) {
  int type = 0, count = 0;
  if (fscanf(file, "%i %i", &type, &count) != 2 || count < 0) return false;
  if (type == kElementMulti) {
    constexpr int kMaxNesting = 8;
    if (count < 1 || depth >= kMaxNesting) return false;
    r->tag = "multi_element";
    // A group saved without a name is named so.
    r->attributes.push_back({"name", name.empty() ? "multi" : name});
    r->parts.resize(static_cast<size_t>(count));
    for (WorkspaceRecord& part : r->parts)
      if (!readTextRecord(file, "", depth + 1, &part)) return false;
    return true;
  }
  if (type != kElementPoints && type != kElementPolyline && type != kElementZone) return false;
  float head[7];  // step, orientation, colour
  for (float& v : head)
    if (fscanf(file, "%f", &v) != 1) return false;
  // The points come as the file holds them, so that a damaged count cannot
  // ask for more memory than the file gives.
  std::vector<float> points;
  for (int64_t i = 0; i < 3 * static_cast<int64_t>(count); i++) {
    float v;
    if (fscanf(file, "%f", &v) != 1) return false;
    points.push_back(v);
  }
  r->tag = "element";
  if (!name.empty()) r->attributes.push_back({"name", name});
  r->attributes.push_back({"type", elementKindLabel(type)});
  r->attributes.push_back({"step", numbersText(head, 1, 1)});
  r->attributes.push_back({"topz", "0"});
  r->attributes.push_back({"orientation", numbersText(head + 1, 3, 3)});
  r->attributes.push_back({"color", numbersText(head + 4, 3, 3)});
  r->attributes.push_back({"points", numbersText(points.data(), points.size(), 3)});
  return true;
}

// The scene values a workspace gives, in the ranges the dialogs take them in.
struct SceneValue {
  const char* name;
  const bq_value_range& range;
};
const SceneValue kSceneValues[] = {
    {"unitsPerMeter", kUnitsPerMeterRange},        {"latitude", kSiteLatitudeRange},
    {"longitude", kSiteLongitudeRange},            {"altitude", kSiteAltitudeRange},
    {"hindranceSunrise", kSiteHindranceRange},     {"hindranceSunset", kSiteHindranceRange},
    {"gmtOffset", kSiteGMTOffsetRange},            {"dlsFrom", kSiteDaylightSavingDayRange},
    {"dlsTo", kSiteDaylightSavingDayRange}};

}  // namespace

Element* workspaceMakeElement(const WorkspaceRecord& record, WorkspaceMaking* making) {
  WorkspaceMaking unused;
  return makeElement(record, false, "", making ? making : &unused);
}

bool workspaceReadTextRecord(FILE* file, const std::string& name, WorkspaceRecord* record) {
  return file && record && readTextRecord(file, name, 0, record);
}

void workspaceWriteAttributes(FILE* file, const WorkspaceAttributes& attributes) {
  for (const auto& a : attributes)
    fprintf(file, " %s=\"%s\"", daz_xml_exact(a.first.c_str()).c_str(), daz_xml_exact(a.second.c_str()).c_str());
}

void workspaceWriteRecord(FILE* file, const WorkspaceRecord& record) {
  fprintf(file, "\n<%s", record.tag.c_str());
  workspaceWriteAttributes(file, record.attributes);
  if (record.tag != "multi_element") {
    fputs("/>", file);
    return;
  }
  fputc('>', file);
  for (const WorkspaceRecord& part : record.parts) workspaceWriteRecord(file, part);
  fprintf(file, "\n</%s>", record.tag.c_str());
}

bool workspaceSceneValueRefused(const char* name, const char* text) {
  if (!name || !text || !*text) return false;
  for (const SceneValue& v : kSceneValues) {
    if (strcmp(name, v.name) != 0) continue;
    char* end = nullptr;
    // Read as a double, whole ones too: a number past what an integer holds
    // then lies outside its range rather than being cut to another.
    const double x = strtod(text, &end);
    if (end == text) return true;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') end++;
    return *end || !bq_value_in_range(x, v.range);
  }
  return false;
}
