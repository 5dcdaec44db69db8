// A computation: one run of one analysis on one analysis element in one
// scene. The registry of computations owns them; the scene, the element and
// the analysis they refer to belong to their own registries, which is why
// deleting one of those first deletes the computations that use it.
#pragma once

#include <cstdint>

class Groupe;
class Element;
class Analysis;

// Kinds of computation.
enum { calculSingle = 153, calculMulti = 154 };

// States of a computation's results file.
enum {
  calculNoResults = 150,  // no results file
  calculPartial = 151,    // a file exists but not all points are known to be in it
  calculComplete = 152
};

class Calcul {
 public:
  int32_t kind;
  unsigned char isRead;  // records read into the element since the last run
  Groupe* groupe;        // not owned
  Analysis* analysis;    // not owned
  Element* element;      // not owned; null for a merge of computations
  char* resPath;         // owned; null until known
  int32_t state;
  Calcul* comparedTo;  // not owned; set by the results views before a read

  explicit Calcul(int kind);
  virtual ~Calcul();

  Calcul(const Calcul&) = delete;
  Calcul& operator=(const Calcul&) = delete;
};
