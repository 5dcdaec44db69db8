#include "analyses/calcul.h"

#include <cstdlib>

Calcul::Calcul(int kind)
    : kind(kind),
      isRead(0),
      groupe(nullptr),
      analysis(nullptr),
      element(nullptr),
      resPath(nullptr),
      state(calculNoResults),
      comparedTo(nullptr) {}

// The results file itself stays in the temporary directory.
Calcul::~Calcul() { free(resPath); }
