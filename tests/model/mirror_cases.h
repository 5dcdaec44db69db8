// Reflections of a scene made with Groupe::transform, each with the whole
// move it makes as a matrix worked out by hand. There is no z mirror among
// the transform's choices: it is made of a swap alone (a quarter turn about
// x) followed by a plain swap (the swap with the y mirror).
#pragma once

#include <vector>

#include "model/scene.h"

namespace scene_test {

struct MirrorCall {
  bool mx, my, swap;
};

struct MirrorCase {
  const char* what;
  std::vector<MirrorCall> calls;
  double m[3][3];
};

// The mirrors on one, two and three axes.
inline std::vector<MirrorCase> mirrorCases() {
  return {
      {"mirror x", {{true, false, false}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"mirror y", {{false, true, false}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
      {"mirror z", {{false, false, true}, {false, true, true}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {"mirrors x and y", {{true, true, false}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},
      {"mirrors x, y and z",
       {{true, true, false}, {false, false, true}, {false, true, true}},
       {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
  };
}

inline void applyMirrorCalls(Groupe* g, const std::vector<MirrorCall>& calls) {
  for (const MirrorCall& call : calls) g->transform(0, 0, 0, 0, 1, call.mx, call.my, call.swap);
}

}  // namespace scene_test
