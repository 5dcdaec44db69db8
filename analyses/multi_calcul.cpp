// Merged computations.
#include "analyses/multi_calcul.h"

#include <cstdlib>
#include <new>

#include "analyses/analysis.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "core/bq.h"
#include "core/locale.h"
#include "model/gl_compute.h"
#include "model/registry.h"

// Merges several computations into one that reads, colours and draws them together.
// bqCreateMultiCalculOnSelection gathers the members from the selected registry entries and hands
// their array to the constructor, which takes its scene and analysis from the first. Read must
// come before colouring and drawing, because it places the members' values one after another in
// bqfloatZone and sets the isRead flags the other two go by. The array belongs to the merge and
// must come from malloc, since it is grown with realloc and released with free; the members
// themselves are not deleted.
MultiCalcul::MultiCalcul(Calcul** calculs, int n)
    : Calcul(calculMulti), subCalculs(calculs), nbSubCalculs(calculs && n > 0 ? n : 0) {
  if (nbSubCalculs > 0 && subCalculs[0]) {
    groupe = subCalculs[0]->groupe;
    analysis = subCalculs[0]->analysis;
  }
}

MultiCalcul::~MultiCalcul() { free(subCalculs); }

// Returns the new member's index, or -1 with the existing array intact when the argument is null
// or memory fails.
int MultiCalcul::addSubCalcul(Calcul* calcul) {
  if (!calcul || nbSubCalculs == 0x7fffffff) return -1;
  Calcul** grown = static_cast<Calcul**>(realloc(subCalculs, sizeof(Calcul*) * (nbSubCalculs + 1)));
  if (!grown) return -1;
  subCalculs = grown;
  subCalculs[nbSubCalculs] = calcul;
  if (nbSubCalculs == 0) {
    groupe = calcul->groupe;
    analysis = calcul->analysis;
  }
  return nbSubCalculs++;
}

bool MultiCalcul::Read(bool compare) {
  if (!subCalculs || nbSubCalculs < 1) return false;
  // The members' values follow one another in the shared buffer. Members
  // from the first that does not fit on are left unread (their values back
  // at the buffer's start, for when they are read alone) and the merge is
  // shown in part; a member that fails to read fails the merge.
  float* at = bqfloatZone;
  const float* end = bqfloatZone + kFloatZoneFloats;
  bool read = true, full = false;
  int fitting = 0;
  for (int i = 0; i < nbSubCalculs; i++) {
    Calcul* member = subCalculs[i];
    if (!member || !member->element) {
      read = false;
      continue;
    }
    const long need = elementValuesSize(member->element, member->analysis);
    // Once one member does not fit, later ones are left out even if they are small enough. With
    // room for 100 floats and needs of 60, 50 and 30, only the first is read, as 40 remain for the
    // second.
    if (full || need > end - at) {
      full = true;
      member->element->values = bqfloatZone;
      member->isRead = 0;
      continue;
    }
    fitting++;
    member->element->values = at;
    if (!member->Read(compare)) read = false;
    at += need;
  }
  if (full && Bq) Bq->warning(getLS("lsk_calc_4", true), fitting, nbSubCalculs);
  read = read && fitting > 0;
  // A comparison read or a failed one leaves the buffer without an owner.
  calculValuesOwner = read && !compare ? this : nullptr;
  isRead = read ? 1 : 0;
  return read;
}

void MultiCalcul::setValuesColorData() {
  Colorizer* c = courbes_colorizer;
  if (!c || !subCalculs) return;
  bool any = false;
  float lo = 0.0f, hi = 0.0f, dataLo = kElementNoValue, dataHi = kElementNoValue;
  for (int i = 0; i < nbSubCalculs; i++) {
    if (!subCalculs[i] || !subCalculs[i]->isRead) continue;
    // Each member overwrites the range in the shared colorizer, so it is collected before the next
    // call. Members spanning 2 to 8 and 5 to 12 end as 2 to 12.
    subCalculs[i]->setValuesColorData();
    if (!any || c->min < lo) lo = c->min;
    if (!any || c->max > hi) hi = c->max;
    // kElementNoValue marks an absent bound and must not enter the comparison as a number.
    if (c->dataMin != kElementNoValue && (dataLo == kElementNoValue || c->dataMin < dataLo))
      dataLo = c->dataMin;
    if (c->dataMax != kElementNoValue && (dataHi == kElementNoValue || c->dataMax > dataHi))
      dataHi = c->dataMax;
    any = true;
  }
  if (!any) return;
  c->min = lo;
  c->max = hi;
  c->dataMin = dataLo;
  c->dataMax = dataHi;
  c->init();
}

void MultiCalcul::drawResults(int x, int y, int w, int h) {
  for (int i = 0; subCalculs && i < nbSubCalculs; i++)
    if (subCalculs[i] && subCalculs[i]->isRead) subCalculs[i]->drawResults(x, y, w, h);
}

namespace {

bool mergeable(const Element* element) {
  return element && (element->type == kElementPolyline || element->type == kElementZone);
}

}  // namespace

MultiCalcul* bqCreateMultiCalculOnSelection(Calcul* calcul) {
  if (!calcul) return nullptr;
  if (!mergeable(calcul->element)) {
    if (Bq) Bq->warning("ONLY analyses on <b>polyline</b> or <b>zone</b> elements can be merged.");
    return nullptr;
  }
  int others = 0, kept = 0;
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    Glyphe* entry = &calculGlyphes->items[i];
    Calcul* other = static_cast<Calcul*>(entry->data);
    if (!other || other == calcul || !entry->selected) continue;
    others++;
    if (other->groupe == calcul->groupe && other->analysis == calcul->analysis &&
        mergeable(other->element))
      kept++;
    else
      entry->selected = 0;
  }
  if (others == 0) {
    if (Bq)
      Bq->warning(
          "Please select two or more analyses <ul><li>on the same scene,</li><li>of the same "
          "type</li></ul>to merge.");
    return nullptr;
  }
  if (kept == 0) {
    if (Bq)
      Bq->warning(
          "ONLY analyses <ul><li>on the same scene,</li><li>of the same type</li></ul>can be "
          "merged.");
    return nullptr;
  }
  // One slot more than kept, for calcul itself, which joins whether or not it is selected.
  Calcul** members = static_cast<Calcul**>(malloc(sizeof(Calcul*) * (kept + 1)));
  if (!members) {
    if (Bq) Bq->error("bqCreateMultiCalculOnSelection : error in memory allocation !");
    return nullptr;
  }
  int n = 0;
  members[n++] = calcul;
  // calculGlyphes cannot be null here, since kept is above 0 only if the first pass found entries
  // in it.
  for (int i = 0; i < calculGlyphes->count; i++) {
    Glyphe* entry = &calculGlyphes->items[i];
    Calcul* other = static_cast<Calcul*>(entry->data);
    if (other && other != calcul && entry->selected) members[n++] = other;
  }
  MultiCalcul* merged = new (std::nothrow) MultiCalcul(members, n);
  if (!merged) {
    free(members);
    if (Bq) Bq->error("bqCreateMultiCalculOnSelection : error in memory allocation !");
    return nullptr;
  }
  merged->groupe = calcul->groupe;
  merged->analysis = calcul->analysis;
  // Complete only when every member is: a merge must not claim results
  // that some of its members lack.
  int complete = 0, none = 0;
  for (int i = 0; i < n; i++) {
    if (members[i]->state == calculComplete) complete++;
    if (members[i]->state == calculNoResults) none++;
  }
  // Two complete members and one without results give calculPartial.
  merged->state = complete == n ? calculComplete : none == n ? calculNoResults : calculPartial;
  return merged;
}
