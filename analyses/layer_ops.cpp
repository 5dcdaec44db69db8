/*
 * Fills the glypheOps table and two drawing hooks with this layer's functions, so that code
 * holding elements, computations and analyses as untyped pointers can still act on them. The kind
 * passed beside a pointer selects the cast, so the two must agree.
 */
#include "analyses/layer_ops.h"

#include <cstdint>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/eras_solar.h"
#include "analyses/solar_paths.h"
#include "analyses/workspace.h"
#include "core/key_labels.h"
#include "model/gl_draw.h"
#include "model/gl_draw_spherical.h"
#include "model/registry.h"

namespace {

// The cast gives delete a real type, without which no destructor would run; Element's virtual one
// then frees points and groups fully. Other kinds are left alone.
void deleteObject(int kind, void* data) {
  switch (kind) {
    case kGlypheElement: delete static_cast<Element*>(data); break;
    case kGlypheCalcul: delete static_cast<Calcul*>(data); break;
    case kGlypheAnalysis: delete static_cast<Analysis*>(data); break;
    default: break;
  }
}

// Matches by address, not content: an equal but separate element does not count as used.
bool calculUses(const void* data, int kind, const void* object) {
  const Calcul* calcul = static_cast<const Calcul*>(data);
  switch (kind) {
    case kGlypheModele: return calcul->groupe == object;
    case kGlypheElement: return calcul->element == object;
    case kGlypheAnalysis: return calcul->analysis == object;
    default: return false;
  }
}

const char* calculTitle(const void* data) {
  const Calcul* calcul = static_cast<const Calcul*>(data);
  return calcul->analysis ? Key2Str(calcul->analysis->key) : nullptr;
}

int analysisKey(const void* data) { return static_cast<const Analysis*>(data)->key; }

// The text lives in a static buffer that the next call overwrites, so a title to be kept must be
// copied.
const char* dayTitle(int day) { return bqErasNomJour(static_cast<short>(day)); }

// The element keeps its own copy of the title.
void nameElement(void* element, const char* title) { static_cast<Element*>(element)->name(title); }

void sceneGone(const void* scene) { bqWorkspaceSceneGone(static_cast<const Groupe*>(scene)); }

void registerAnalyses() {
  const int keys[] = {kSolarAccess, kComfort, kSkyOpening, kViewLengths, kVisibility};
  for (int key : keys) {
    Analysis* analysis = analysisCreate(key);
    // An analysis the registry refuses is still owned here, so it is deleted rather than leaked.
    if (analysis && !calculateurGlyphes->add(kGlypheAnalysis, Key2Str(key), analysis)) delete analysis;
  }
}

// Every registered element but the one the element dialog is editing.
void drawElements() {
  if (!elementGlyphes) return;
  for (int i = 0; i < elementGlyphes->count; i++) {
    Element* element = static_cast<Element*>(elementGlyphes->items[i].data);
    if (element && element != Element::_edited) element->draw();
  }
}

}  // namespace

void analysesInstallOps() {
  glypheOps.deleteObject = deleteObject;
  glypheOps.calculUses = calculUses;
  glypheOps.calculTitle = calculTitle;
  glypheOps.analysisKey = analysisKey;
  glypheOps.dayTitle = dayTitle;
  glypheOps.nameElement = nameElement;
  glypheOps.registerAnalyses = registerAnalyses;
  glypheOps.sceneGone = sceneGone;
  glDrawElementsFn = drawElements;
  glSolarPathsChartFn = erasDrawSolarPathsChart;
}
