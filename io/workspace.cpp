/*
 * Turns load progress reports for scenes into user notices naming the scene's file.
 */
#include "io/workspace.h"

#include "core/bq.h"
#include "model/registry.h"
#include "model/scene.h"

// `index` is a slot in Groupes; one out of range or empty is silently ignored.
void bqConsoleLoadProgress(int kind, int index) {
  if (kind != kGlypheModele || !Bq || !Groupes || index < 0 || index >= MaxNbGroupes) return;
  const Groupe* groupe = Groupes[index];
  if (groupe) Bq->notify(" + Loaded %s", groupe->file ? groupe->file : "");
}
