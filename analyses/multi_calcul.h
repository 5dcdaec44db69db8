// A merged computation: computations of one analysis on one scene over
// polyline and zone elements, read, coloured and drawn together. It holds no
// element and no results file of its own: its members do.
#pragma once

#include <cstdint>

#include "analyses/calcul.h"

class MultiCalcul : public Calcul {
 public:
  Calcul** subCalculs;  // owned array (from malloc); the computations are not owned
  int32_t nbSubCalculs;

  // Takes the array (from malloc, or null) of n computations; the scene and
  // the analysis are the first one's.
  MultiCalcul(Calcul** calculs, int n);
  ~MultiCalcul() override;

  // Reads every member into its part of the shared buffer, one after the
  // other. False when there is no member or a member cannot be read (the
  // others are still read).
  bool Read(bool compare) override;
  // The colour range over every member's values.
  void setValuesColorData() override;
  // Every member draws its values.
  void drawResults(int x, int y, int w, int h) override;

  // Appends a computation; its index, or -1 for a null computation or when
  // memory fails.
  int addSubCalcul(Calcul* calcul);
};

// Merges the computation with the other selected computations of the
// registry that share its scene and analysis and are on polyline or zone
// elements (other selected ones are deselected). Its state: complete only
// when every member is, without results when no member has any, else
// partial. Not registered; null (with a message) when there is nothing to
// merge.
MultiCalcul* bqCreateMultiCalculOnSelection(Calcul* calcul);
