#include "core/gui_services.h"

#include "analyses/calcul.h"
#include "analyses/analysis.h"
#include "core/bq.h"
#include "model/registry.h"
#include "model/scene.h"

int bqSortValueCode = 0;
_dir_soleil dirSoleil = {{0.0f, 0.0f, 0.0f}, 0, "Sun", 0};
int point_results_dy = 0;

bool bqConsoleStopTest() { return false; }

void bqConsoleLoadProgress(int kind, int index) {
  if (kind != kGlypheModele || !Bq || !Groupes || index < 0 || index >= MaxNbGroupes) return;
  const Groupe* groupe = Groupes[index];
  if (groupe) Bq->notify(" + Loaded %s", groupe->file ? groupe->file : "");
}

namespace {

const char* titleOf(int kind, void* data) {
  if (!data) return "";
  const Glyphe* entry = bqGetGlypheByData(kind, data);
  return entry && entry->title ? entry->title : "";
}

}  // namespace

const char* bqSortValueStr(Glyphe* entry) {
  const Calcul* calcul = entry ? static_cast<const Calcul*>(entry->data) : nullptr;
  if (!calcul) return "";
  switch (bqSortValueCode) {
    case kGlypheModele: return titleOf(kGlypheModele, calcul->groupe);
    case kGlypheElement: return titleOf(kGlypheElement, calcul->element);
    case kGlypheAnalysis:
      if (!calcul->analysis) return "";
      return titleOf(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(calcul->analysis->key)));
    case 1000:
      if (calcul->state == calculPartial) return "1";
      if (calcul->state == calculComplete) return "2";
      return "0";
    default: return "";
  }
}
