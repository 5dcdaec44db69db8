// Analysis elements from the modeler's record, and the modeler's preview.
#include "analyses/modeler_element.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/polyline_element.h"
#include "analyses/surface_element.h"
#include "analyses/workspace.h"
#include "core/bq.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/geometry.h"
#include "model/registry.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_text.h"

namespace {

Element* makeElement(Element* element, const _modeler_data* r) {
  return elementCreate(element, r->kind, r->count, r->points, r->value, r->q1, r->q2, r->q3,
                       r->topz != 0, true);
}

// The registered group that holds the element among its parts, and where.
MultiElement* findHolder(const Element* element, int* index) {
  if (!elementGlyphes) return nullptr;
  for (int i = 0; i < elementGlyphes->count; i++) {
    auto* group = dynamic_cast<MultiElement*>(static_cast<Element*>(elementGlyphes->items[i].data));
    if (!group || !group->subElements) continue;
    for (int k = 0; k < group->nbSubElements; k++) {
      if (group->subElements[k] == element) {
        *index = k;
        return group;
      }
    }
  }
  return nullptr;
}

// The results of computations on the element no longer describe it: they
// are pointed at what replaces it and start again without results. Those
// of unopened workspace scenes follow it too.
void resetCalculs(const Element* old, Element* now, const Element* group) {
  bqWorkspaceElementReplaced(old, now);
  if (!calculGlyphes) return;
  for (int i = 0; i < calculGlyphes->count; i++) {
    auto* calcul = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (!calcul || !calcul->element) continue;
    if (calcul->element == old || calcul->element == now) {
      calcul->element = now;
    } else if (!group || calcul->element != group) {
      continue;
    }
    calcul->state = calculNoResults;
    calcul->isRead = 0;
  }
}

// What every made or edited element takes from the record at the end. A
// zone in which no grid node falls is kept (its step can be edited), but the
// user is told at once.
void finish(Element* element, const _modeler_data* r) {
  element->setOrientVect(r->orientations, r->count);
  element->color(r->color);
  element->topz(r->topz != 0);
  Element::_edited = nullptr;
  if (element->type == kElementZone && element->countOn() == 0 && Bq)
    Bq->warning(getLS("lsk_zone_5", true));
}

// A new name for an edited element, made before anything changes: the
// name it takes, the title its registry entry takes (null when the entry
// keeps its own), and the name it had.
struct Naming {
  const char* name;  // null: the element stays unnamed
  char* title;       // owned until the entry takes it
  std::string former;
  bool hadName;
};

// The element is to take `name`, made unique among the titles, when it
// differs from its entry's title (its own name without an entry); else its
// entry's title. False when the new title cannot be made: nothing changed.
bool nameFor(Glyphe* entry, Element* element, const char* name, Naming* n) {
  n->title = nullptr;
  n->hadName = element->_name != nullptr;
  n->former = n->hadName ? element->_name : "";
  n->name = entry ? entry->title : element->_name;
  if (!name || !*name || (n->name && std::strcmp(name, n->name) == 0)) return true;
  if (!entry) {
    n->name = name;
    return true;
  }
  n->title = strdup(get_new_glyphe_name(kGlypheElement, name));
  n->name = n->title;
  return n->title != nullptr;
}

// Whether the element, named so, has another name than it had.
bool renames(const Naming& n) { return n.name && (!n.hadName || n.former != n.name); }

// The entry takes its new title (the rename kept), or the element its
// former name back.
void endRename(Glyphe* entry, Element* element, Naming* n, bool kept) {
  if (kept && n->title && entry) {
    free(entry->title);
    entry->title = n->title;
  } else {
    free(n->title);
    if (!kept) element->name(n->hadName ? n->former.c_str() : nullptr);
  }
  n->title = nullptr;
}

// Whether the record gives a points element other orientations of its
// points than it has (it keeps the record's only when they are as many as
// its points).
bool otherVectors(Element* element, const _modeler_data* r) {
  if (element->type != kElementPoints) return false;
  const float* now = element->getOrientVect();
  const bool given = r->orientations && r->count >= 1 && r->count == element->nbPoints;
  if (!now || !given) return (now != nullptr) != given;
  for (int k = 0; k < 3 * r->count; k++)
    if (std::fabs(now[k] - r->orientations[k]) >= kElementSameDist) return true;
  return false;
}

int createElement(const _modeler_data* r, const char* name) {
  Element* element = makeElement(nullptr, r);
  if (!element) {
    if (Bq) Bq->warning(getLS("lsk_modeler_6", true));
    return 0;
  }
  if (Glyphe* known = bqGetGlypheByData(kGlypheElement, element)) {
    if (Bq) Bq->warning(getLS("lsk_defelem_2", true), known->title ? known->title : "?");
    return 0;
  }
  if (!bqAddGlyphe(kGlypheElement, name, element)) {
    delete element;
    return 0;
  }
  finish(element, r);
  return 1;
}

int editElement(Element* old, const _modeler_data* r, const char* name) {
  Glyphe* entry = bqGetGlypheByData(kGlypheElement, old);
  int part = -1;
  MultiElement* holder = entry ? nullptr : findHolder(old, &part);
  Element* result = old;
  Naming naming;
  // What the results of the element's computations describe: its points,
  // step and orientation (within the tolerance), its use of the highest
  // point and its points' own orientations.
  bool changed = true;
  if (r->kind != old->type) {
    if (!Bq || !Bq->ask(getLS("lsk_defelem_1", true))) return 0;
    result = makeElement(nullptr, r);
    if (!result) {
      if (Bq) Bq->warning(getLS("lsk_modeler_6", true));
      return 0;
    }
    if (Glyphe* known = bqGetGlypheByData(kGlypheElement, result)) {
      if (Bq) Bq->warning(getLS("lsk_defelem_2", true), known->title ? known->title : "?");
      return 0;
    }
    if (entry) {
      entry->data = result;
    } else if (holder) {
      holder->subElements[part] = result;
    } else {
      // Nothing held the old element: the new one is registered so that it
      // is not lost.
      entry = bqAddGlyphe(kGlypheElement, name && *name ? name : old->_name, result);
      if (!entry) {
        delete result;
        return 0;
      }
    }
    // The computations start again on the new element: its name only
    // follows the one asked when the title can be made.
    if (nameFor(entry, result, name, &naming)) {
      if (naming.name) result->name(naming.name);
      endRename(entry, result, &naming, true);
    }
  } else {
    // The name first, before anything changes: a title that cannot be made
    // leaves the element as it is.
    if (!nameFor(entry, old, name, &naming)) {
      if (Bq) Bq->error("%s", getLS("lsk_defelem_3", true));
      return 0;
    }
    const bool sameUse = old->topz() == (r->topz != 0) && !otherVectors(old, r);
    // Null when nothing changed: the element stays as it is.
    changed = makeElement(old, r) != nullptr || !sameUse;
    // Unchanged, the element keeps its computations: their results follow
    // its new name (the element carries it, its entry not yet, so that the
    // lists show the name it has while the user is asked), or the rename is
    // undone when the user would rather keep those that cannot follow.
    if (naming.name && naming.name != old->_name) old->name(naming.name);
    const bool kept = changed || !renames(naming) || calculFollowElementName(old, naming.former.c_str());
    endRename(entry, old, &naming, kept);
    if (!kept) return 0;
  }
  if (changed) resetCalculs(old, result, holder);
  if (Element::_edited == old) Element::_edited = nullptr;
  if (result != old) delete old;
  if (holder && changed) holder->setParameters();
  finish(result, r);
  return 1;
}

void hiliteColor(float* rgba) {
  const float* c = bqOptionsList[kHiliteColor].farray;
  for (int i = 0; i < 4; i++) rgba[i] = c ? c[i] : 1.0f;
}

bool segmentKind(int kind) {
  return kind == kModelerPolyline || kind == kModelerZone || kind == kModelerGabarit ||
         kind == kModelerExtruded;
}

}  // namespace

int bqModelerElement(Element* element, const _modeler_data* record, const char* name) {
  if (!record) return 0;
  const int minimum = elementMinimumPoints(record->kind);
  if (minimum == 0) {
    if (Bq) Bq->warning(getLS("lsk_modeler_6", true));
    return 0;
  }
  // The step first, on its own (no point given, only the step is tested):
  // refused, it is named as its field is, not among the record's numbers.
  if (!elementSamplingAccepted(record->kind, 0, nullptr, record->value)) return 0;
  if (!bqModelerCheckRecord(record, minimum, true)) return 0;
  if (record->kind == kModelerZone && !elementZoneEnclosesArea(record->points, record->count)) {
    if (Bq) Bq->warning("%s", getLS("lsk_zone_7", true));
    return 0;
  }
  // A step the element cannot be sampled at refuses the whole call, before
  // any question: the registry, an edited element and its computations stay
  // as they were.
  if (!elementSamplingAccepted(record->kind, record->count, record->points, record->value)) return 0;
  if (record->kind == kModelerZone) {
    const double step = record->value;
    const double n = std::fabs(SurfaceSignee(record->points, record->count) / (step * step));
    if (n > kModelerManyPoints && (!Bq || !Bq->ask(getLS("lsk_defelem_0", true), n))) return 0;
  }
  return element ? editElement(element, record, name) : createElement(record, name);
}

void bqModelerPreview(const _modeler_data* r) {
  if (!bqModelerCheckRecord(r, 1, false)) return;
  float hilite[4];
  hiliteColor(hilite);
  float orientation[3] = {r->q1, r->q2, r->q3};
  const bool oriented = Norme(orientation, orientation);
  const float* pts = r->points;
  const int n = r->count;
  glPointSize(3.0f);
  switch (r->kind) {
    case kModelerPoints: PointElement::drawb(pts, n, r->orientations, hilite); break;
    case kModelerPolyline:
      PolylineElement::drawb(pts, n, oriented ? orientation : nullptr, hilite);
      break;
    case kModelerZone:
      SurfaceElement::drawb(pts, n, oriented ? orientation : nullptr, hilite);
      break;
    case kModelerGabarit:
      glColor4fv(hilite);
      glBegin(GL_LINE_STRIP);
      for (int i = 0; i < n; i++) glVertex3fv(pts + 3 * i);
      glEnd();
      break;
    case kModelerExtruded: bqModelerVolume(nullptr, r, 1.0f, true, true, true); break;
    case kModelerTreeCone:
    case kModelerTreeDouble:
    case kModelerTreeBox: bqModelerArbre(nullptr, r); break;
    default: break;
  }
  if ((r->kind == kModelerGabarit || r->kind == kModelerExtruded) && n >= 3) {
    glColor4f(hilite[0], hilite[1], hilite[2], 0.2f);
    daz_tess_vxyzf(pts, n, nullptr);
  }
  // The element drawings put the point size back to 1.
  glPointSize(3.0f);
  glBegin(GL_POINTS);
  glColor3f(0.0f, 1.0f, 1.0f);
  glVertex3fv(pts);
  glColor3f(0.0f, 0.0f, 0.0f);
  glVertex3fv(pts + 3 * (n - 1));
  glEnd();
  glPointSize(1.0f);
  modeler_draw_aux(r);
}

void modeler_draw_aux(const _modeler_data* r) {
  if (!r || !r->points || r->count < 1 || r->count > r->capacity) return;
  const float* last = r->points + 3 * (r->count - 1);
  GLint viewport[4];
  GLdouble model[16], projection[16];
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Window positions relative to the viewport, where the text is written.
  auto onScreen = [&](const float* p, double* out) {
    double z;
    if (gluProject(p[0], p[1], p[2], model, projection, viewport, &out[0], &out[1], &z) != GL_TRUE)
      return false;
    out[0] -= viewport[0];
    out[1] -= viewport[1];
    return std::isfinite(out[0]) && std::isfinite(out[1]);
  };
  double at[2];
  if (!onScreen(last, at)) return;

  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  PointElement::resShowPoint(last, static_cast<int>(std::lround(at[0])),
                             static_cast<int>(std::lround(at[1])));
  double before[2];
  if (segmentKind(r->kind) && r->count >= 2 && onScreen(last - 3, before)) {
    char text[64];
    snprintf(text, sizeof text, "%.2f", static_cast<double>(DistancePoints(last - 3, last)));
    const float* c = bqOptionsList[kTextColor].farray;
    if (c) glColor4f(c[0], c[1], c[2], 1.0f);
    daz_string_font(0, 10, 0, -1.0f);
    daz_string_draw(text, 16, static_cast<float>(std::lround((at[0] + before[0]) / 2)),
                    static_cast<float>(std::lround((at[1] + before[1]) / 2)), 0.0f);
  }

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}
