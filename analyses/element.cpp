#include "analyses/element.h"

#include <cstdlib>
#include <cstring>

Element::Element() : _name(nullptr) {}

Element::~Element() { free(_name); }

void Element::name(const char* text) {
  free(_name);
  _name = text ? strdup(text) : nullptr;
}
