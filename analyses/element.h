// An analysis element: the set of places where an analysis is computed. The
// registry of elements owns them and gives each its unique name.
#pragma once

class Element {
 public:
  char* _name;  // owned, or null

  Element();
  virtual ~Element();

  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // Frees the old name and keeps a copy; null leaves the element unnamed.
  void name(const char* text);
};
