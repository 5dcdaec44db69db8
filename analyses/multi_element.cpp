// The group of elements: what it is asked, it asks each of its parts in
// order. Its parts may hold null entries (a failed creation on a face), which
// every operation skips.
#include <cstdlib>
#include <cstring>

#include "analyses/analysis.h"
#include "analyses/element.h"
#include "core/key_labels.h"
#include "toolkit/daz_parse.h"

// Takes over the array and its parts without copying: the array must come from malloc, since it is
// later grown with realloc and released with free, and the parts from new. A null array or an n
// below 1 gives an empty group.
MultiElement::MultiElement(Element** elements, int n)
    : nbSubElements(elements && n > 0 ? n : 0), subElements(elements) {
  type = kElementMulti;
}

// Null entries need no test here, because delete accepts null.
MultiElement::~MultiElement() {
  for (int i = 0; subElements && i < nbSubElements; i++) delete subElements[i];
  free(subElements);
}

// The group keeps the step for itself too, which writeXML prints. A part added later does not
// receive it: addSubElement passes no settings on.
void MultiElement::step(float value) {
  Element::step(value);
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->step(value);
}

void MultiElement::color(const float* rgb) {
  Element::color(rgb);
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->color(rgb);
}

void MultiElement::topz(bool flag) {
  Element::topz(flag);
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->topz(flag);
}

void MultiElement::stopTest(bqStopTestFn fn) {
  Element::stopTest(fn);
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->stopTest(fn);
}

// The group derives nothing for itself: countOn and totalCountOn add up the parts each time they
// are asked.
void MultiElement::setParameters() {
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->setParameters();
}

void MultiElement::draw() {
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->draw();
}

void MultiElement::projete() {
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->projete();
}

void MultiElement::transforme(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                              bool mirrorY, bool swapYZ) {
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i])
      subElements[i]->transforme(dx, dy, dz, angle, scale, mirrorX, mirrorY, swapYZ);
}

// One refusing part makes the whole group refuse, and the parts after it are not asked. An empty
// group answers true.
bool MultiElement::samplesWhenMoved(float dx, float dy, float dz, float angle, float scale, bool mirrorX,
                                    bool mirrorY, bool swapYZ) {
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i] && !subElements[i]->samplesWhenMoved(dx, dy, dz, angle, scale, mirrorX, mirrorY, swapYZ))
      return false;
  return true;
}

namespace {

// Counts the entries that are not null, so that the number in the saved header equals the number
// of parts that follow it: three entries with one null give 2.
int partCount(MultiElement* group) {
  int n = 0;
  for (int i = 0; group->subElements && i < group->nbSubElements; i++)
    if (group->subElements[i]) n++;
  return n;
}

}  // namespace

void MultiElement::write(FILE* file) {
  fprintf(file, "\n%i %i", type, partCount(this));
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->write(file);
  fflush(file);
}

// The string made by daz_xml_exact lives until the end of the fprintf statement, so its c_str() is
// still valid while it is printed.
void MultiElement::writeXML(FILE* file) {
  if (!subElements) return;
  fprintf(file, "\n<multi_element name=\"%s\" step=\"%f\">", _name ? daz_xml_exact(_name).c_str() : "multi", _step);
  for (int i = 0; i < nbSubElements; i++)
    if (subElements[i]) subElements[i]->writeXML(file);
  fputs("\n</multi_element>", file);
}

// Follows the layout of write: type, number of parts, then the parts in order. The group must
// already hold the same parts. On a mismatch it returns false at once and leaves the file position
// where reading stopped.
bool MultiElement::onStreamp(FILE* file) {
  int t = 0, n = 0;
  if (fscanf(file, "%i", &t) != 1 || t != type) return false;
  if (fscanf(file, "%i", &n) != 1 || n != partCount(this)) return false;
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i] && !subElements[i]->onStreamp(file)) return false;
  return true;
}

// Resumes at the part where the stored points end. With parts of 10, 20 and 5 points and start 17,
// the first part is passed over, computed_points becomes 10, the second skips 7 more points, and
// the third is computed whole. With start 35 no part runs and the result is true.
bool MultiElement::computeOn(Analysis* analysis, FILE* file, int start) {
  if (!subElements) return false;
  // computed_points already counts what came before this group (in a group
  // of groups); the stored points of this group are the rest of `start`.
  const int stored = start - computed_points;
  // Passes over the parts whose points are all stored; null and empty ones add 0. When a later
  // nested group gets start 0, stored is zero or negative, so the search stops before any points
  // are counted twice.
  int first = 0, before = 0;
  for (; first < nbSubElements; first++) {
    const int n = subElements[first] ? subElements[first]->countOn() : 0;
    if (before + n > stored) break;
    before += n;
  }
  computed_points += before;
  bool complete = true;
  for (int i = first; i < nbSubElements && complete; i++) {
    Element* part = subElements[i];
    if (!part) continue;
    // The analysis keeps a pointer to the part's orientation, and it is set before initCalcul so
    // that the preparation already works with this part's direction.
    analysis->orientation = part->orientation;
    // A failed initCalcul ends the run without endCalcul; once it has succeeded, endCalcul follows
    // even when the part was stopped.
    if (!analysis->initCalcul()) {
      complete = false;
      break;
    }
    // The first part skips its stored points (computed_points is compared
    // with the whole stored count); the following ones have none.
    complete = part->computeOn(analysis, file, i == first ? start : 0);
    analysis->endCalcul();
  }
  // The parts' orientations must not outlive the run in the analysis.
  analysis->orientation = orientation;
  return complete;
}

namespace {

// Reads (readOn) or compares (compareOn) every part in its own slice of the
// group's values, under the part's own orientation.
void readParts(MultiElement* group, Analysis* analysis, FILE* file,
               void (Element::*read)(Analysis*, FILE*)) {
  // Without a buffer, at stays null and the parts are given null values.
  float* at = group->values;
  for (int i = 0; group->subElements && i < group->nbSubElements; i++) {
    Element* part = group->subElements[i];
    if (!part) continue;
    part->values = at;
    analysis->orientation = part->orientation;
    if (analysis->readInit()) {
      (part->*read)(analysis, file);
      analysis->readEnd();
    }
    // Moves on even when readInit failed, so that the next part still gets its own slice.
    // drawResults walks the buffer with the same sizes, and the two must stay in step.
    if (at) at += elementValuesSize(part, analysis);
  }
  analysis->orientation = group->orientation;
}

}  // namespace

void MultiElement::readOn(Analysis* analysis, FILE* file) {
  readParts(this, analysis, file, &Element::readOn);
}

// The parts change their values in place, so readOn must have filled the slices first.
void MultiElement::compareOn(Analysis* analysis, FILE* file) {
  readParts(this, analysis, file, &Element::compareOn);
}

// The printed number is the entry's place in the array, counted from 1, so null entries leave
// gaps: part, null, part gives 00001 and 00003. Point and polyline parts export nothing without
// values, so they need the slices handed out by readOn or compareOn.
void MultiElement::exportOn(Analysis* analysis, FILE* resultsFile, FILE* exportFile) {
  for (int i = 0; subElements && i < nbSubElements; i++) {
    Element* part = subElements[i];
    if (!part) continue;
    // A part made on a face has no name: its kind stands in.
    fprintf(exportFile, "\n%05i\t%s\t", i + 1, part->_name ? part->_name : Key2Str(part->type));
    analysis->orientation = part->orientation;
    if (analysis->readInit()) {
      part->exportOn(analysis, resultsFile, exportFile);
      analysis->readEnd();
    }
    fflush(exportFile);
  }
  analysis->orientation = orientation;
}

int MultiElement::countOn() {
  int n = 0;
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) n += subElements[i]->countOn();
  return n;
}

int MultiElement::totalCountOn() {
  int n = 0;
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i]) n += subElements[i]->totalCountOn();
  return n;
}

// A nested group counts here with the sum of its parts, not with its own longest one.
int MultiElement::getMaxCount() {
  int most = 0;
  for (int i = 0; subElements && i < nbSubElements; i++)
    if (subElements[i] && subElements[i]->countOn() > most) most = subElements[i]->countOn();
  return most;
}

// Walks the given buffer, not the group's own values, in the slice order used for reading.
void MultiElement::drawResults(Analysis* analysis, float* values, int x, int y, int w, int h) {
  float* at = values;
  for (int i = 0; subElements && i < nbSubElements; i++) {
    Element* part = subElements[i];
    if (!part) continue;
    part->drawResults(analysis, at, x, y, w, h);
    if (at) at += elementValuesSize(part, analysis);
  }
}

// The first part in order that has a value wins, even if a later part lies nearer.
float MultiElement::pointResultValue(float* position) {
  for (int i = 0; subElements && i < nbSubElements; i++) {
    if (!subElements[i]) continue;
    const float v = subElements[i]->pointResultValue(position);
    if (v != kElementNoValue) return v;
  }
  return kElementNoValue;
}

// On success the group owns the element; on -1 the caller still does. The result of realloc goes
// through a second pointer because a failure leaves the old array valid.
int MultiElement::addSubElement(Element* element) {
  if (!element || nbSubElements == 0x7fffffff) return -1;
  Element** grown =
      static_cast<Element**>(realloc(subElements, sizeof(Element*) * (nbSubElements + 1)));
  if (!grown) return -1;
  subElements = grown;
  subElements[nbSubElements] = element;
  return nbSubElements++;
}

// Later parts move down one place, so indexes kept from addSubElement change: deleting index 1 of
// 4 moves two entries. The array keeps its allocated size.
void MultiElement::delSubElement(int index) {
  if (!subElements || index < 0 || index >= nbSubElements) return;
  delete subElements[index];
  memmove(subElements + index, subElements + index + 1,
          sizeof(Element*) * (nbSubElements - index - 1));
  nbSubElements--;
}

// Compares the exact name, passes over unnamed parts, and does not look inside nested groups.
Element* MultiElement::getSubElementByName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; subElements && i < nbSubElements; i++) {
    Element* part = subElements[i];
    if (part && part->_name && strcmp(part->_name, name) == 0) return part;
  }
  return nullptr;
}
