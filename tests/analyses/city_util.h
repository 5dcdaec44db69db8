// A city of box buildings for the tests of results and their scene: four
// walls and a flat roof a building (five faces), on a grid of 30 m blocks
// and 12 m streets, lying at an origin of its own (geo-referenced city
// models lie hundreds or thousands of kilometres from theirs), one of its
// buildings raised or not. Sizes and heights follow the building's number.
#pragma once

#include <functional>
#include <vector>

#include "model/scene.h"
#include "tests/model/gl_scene_util.h"

namespace city_test {

constexpr float kPitch = 42.0f;  // a block and its street

struct City {
  int buildings = 900;
  float x0 = 0, y0 = 0;  // the city's corner
  int raised = -1;       // the building raised (none: -1)
  float raise = 0;       // by so many metres
  bool ground = false;   // a sloping ground under it all, the last face
};

// Buildings a row.
inline int side(const City& c) {
  int s = 1;
  while (s * s < c.buildings) s++;
  return s;
}

// The building in the middle of the city.
inline int middle(const City& c) { return (side(c) / 2) * side(c) + side(c) / 2; }

// The corner of a building's block.
inline void corner(const City& c, int b, float* x, float* y) {
  *x = c.x0 + static_cast<float>(b % side(c)) * kPitch;
  *y = c.y0 + static_cast<float>(b / side(c)) * kPitch;
}

inline void addCity(Groupe* g, const City& c) {
  for (int b = 0; b < c.buildings; b++) {
    float x0, y0;
    corner(c, b, &x0, &y0);
    const float x1 = x0 + 30.0f - static_cast<float>(b * 7 % 6), y1 = y0 + 30.0f - static_cast<float>(b * 11 % 6);
    float h = 6.0f + static_cast<float>(b * 37 % 35);
    if (b == c.raised) h += c.raise;
    // Its roof last: face 5 b + 4.
    gl_test::addBlockBuilding(*g, x0, y0, x1, y1, h);
  }
  // It and the walls cross one another's planes: a tree made on the city
  // puts the faces in another order (they are sorted by how many planes of
  // other faces they cross).
  if (c.ground) {
    const float e = static_cast<float>(side(c)) * kPitch + 10.0f;
    const float ground[12] = {c.x0 - 10, c.y0 - 10, -1, c.x0 + e, c.y0 - 10, -1,
                              c.x0 + e, c.y0 + e, 50, c.x0 - 10, c.y0 + e, 50};
    g->addContour(ground, 4, true);
  }
}

// `n` points 1 m above the street east of the middle building, along it.
inline std::vector<float> streetPoints(const City& c, int n) {
  float x, y;
  corner(c, middle(c), &x, &y);
  std::vector<float> p;
  for (int i = 0; i < n; i++) p.insert(p.end(), {x + 36.0f, y + 2.0f + 38.0f * static_cast<float>(i) / n, 1.0f});
  return p;
}

// Raises a building of the scene made by addCity, in place: its roof and
// the top of its walls, as an edit in the program does (each face's box is
// set again, which counts as a face edit).
inline void raiseBuilding(Groupe* g, int b, float by) {
  for (int f = 5 * b; f < 5 * b + 5; f++) {
    Contour& face = g->contours[f];
    float top = face.box[5];
    for (int k = 0; k < face.count; k++)
      if (face.points[3 * k + 2] == top) face.points[3 * k + 2] += by;
    face.plane[3] -= face.plane[2] * by;
    contourSetBox(&face);
  }
}

// A change of a city made by addCity: its middle building raised by `by`.
inline std::function<void(Groupe*, const City&)> middleRaised(float by) {
  return [by](Groupe* g, const City& c) { raiseBuilding(g, middle(c), by); };
}

}  // namespace city_test
