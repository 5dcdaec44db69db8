// The records of a workspace file as they stand in it: an analysis element
// (or a group of them) is made from its record, and what the program
// cannot make is kept as its record and written back as it was read. The
// values a scene's record gives are checked against the ranges a scene
// takes.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

class Element;

using WorkspaceAttributes = std::vector<std::pair<std::string, std::string>>;

// A record: its tag, its attributes in file order (in the file's encoding)
// and, for a group of elements, its parts.
struct WorkspaceRecord {
  std::string tag;
  WorkspaceAttributes attributes;
  std::vector<WorkspaceRecord> parts;

  // The value of an attribute, null when absent.
  const std::string* value(const char* name) const;
};

// Element names are kept to this many bytes.
constexpr int kWorkspaceNameMax = 199;

// The name of a record, at most kWorkspaceNameMax bytes, cut where a whole
// character of the current parse ends.
std::string workspaceRecordName(const WorkspaceRecord& record);

// What making the element of a record found, for the user: the elements
// (a part named after its group, "G: part") whose step no element can be
// sampled at, read as 1, each with the step written; when no element was
// made, the element that could not be and why.
struct WorkspaceMaking {
  std::vector<std::pair<std::string, std::string>> steps;
  std::string refused, why;
};

// The element of a top-level `element` or `multi_element` record, not
// registered (an element equal to a registered one is that one); null when
// it cannot be made: no name, an unknown kind, too few points, points
// enclosing no area, more samples than the results buffer holds, or a part
// of its group that cannot be made (a group is made whole or not at all).
// A step that no element can be sampled at (not a number above 0) is read
// as 1. A group record without parts gives an empty group.
Element* workspaceMakeElement(const WorkspaceRecord& record, WorkspaceMaking* making);

// Reads an element's text block (results files, text workspaces) into the
// record a workspace writes for it, named `name`; false for a damaged or
// incomplete block or an unknown kind.
bool workspaceReadTextRecord(FILE* file, const std::string& name, WorkspaceRecord* record);

// Writes attributes, then a whole record, as they were read.
void workspaceWriteAttributes(FILE* file, const WorkspaceAttributes& attributes);
void workspaceWriteRecord(FILE* file, const WorkspaceRecord& record);

// Whether an attribute of a scene record is a value a scene cannot take: a
// scene value (units per metre, latitude, longitude, altitude, hindrance
// angles, GMT offset, daylight-saving days) that is not a number (an
// integer where one is asked) or lies outside the range the scene
// properties window takes. An empty value is not given at all.
bool workspaceSceneValueRefused(const char* name, const char* text);
