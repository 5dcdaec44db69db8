// Every window and every tab of the program opened at its default size, with
// the fonts the program really draws with: each label's text, measured with
// its own font and size, lies inside its window clear of the borders, fits the
// widget it is drawn in, overlaps no other widget or label of its group and
// stays readable on what is behind it; every value a choice or a field shows
// fits it; no text is a locale key. Screenshots of every window are saved in
// the build tree ("layout-shots/") to be looked at.
#include "gui_test_util.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Multi_Label.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/eras_solar.h"
#include "analyses/solar_day.h"
#include "gui/analyses_dialog.h"
#include "gui/computation_run.h"
#include "gui/courbes_dialog.h"
#include "gui/element_dialog.h"
#include "gui/faces_props_dialog.h"
#include "gui/help_window.h"
#include "gui/meteo_dialog.h"
#include "gui/preferences_dialog.h"
#include "gui/tools_menu.h"
#include "gui/toolbars.h"
#include "gui/view_dialog.h"
#include "model/projection.h"
#include "toolkit/daz_help.h"
#include "toolkit/daz_widgets.h"

using namespace gui_test;
using namespace bqelem;
using namespace bqprefs;

namespace {

struct Rect {
  int x, y, w, h;
  bool overlaps(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
  bool inside(const Rect& o) const { return x >= o.x && y >= o.y && x + w <= o.x + o.w && y + h <= o.y + o.h; }
};

Rect boxOf(Fl_Widget* w) { return {w->x(), w->y(), w->w(), w->h()}; }

// A text's box less one pixel all round: the descent of one line may touch
// the ascent of the next without the letters meeting.
Rect shrunk(const Rect& r) { return {r.x + 1, r.y + 1, r.w - 2, r.h - 2}; }

std::string describe(const Rect& r) {
  return "[" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h) + "]";
}

bool isFrame(Fl_Boxtype b) {
  return b == FL_BORDER_FRAME || b == FL_UP_FRAME || b == FL_DOWN_FRAME || b == FL_THIN_UP_FRAME ||
         b == FL_THIN_DOWN_FRAME || b == FL_ENGRAVED_FRAME || b == FL_EMBOSSED_FRAME;
}

// A widget that shows nothing by itself: no box, no label, no image.
bool showsNothing(Fl_Widget* w) {
  return w->box() == FL_NO_BOX && (!w->label() || !*w->label()) && !w->image();
}

bool hasText(Fl_Widget* w) {
  const Fl_Labeltype t = w->labeltype();
  return w->label() && *w->label() && t != FL_NO_LABEL && t != _FL_MULTI_LABEL && t != _FL_IMAGE_LABEL;
}

// The size of the label as FLTK draws it: text, and image above it.
void measureLabel(Fl_Widget* w, int* lw, int* lh, int wrapWidth) {
  fl_font(w->labelfont(), w->labelsize());
  *lw = (w->align() & FL_ALIGN_WRAP) ? wrapWidth : 0;
  *lh = 0;
  fl_measure(w->label(), *lw, *lh, 1);
  if (const Fl_Image* img = w->image()) {
    *lw = std::max(*lw, img->w());
    *lh += img->h();
  }
}

// Where FLTK draws a widget's label (window coordinates), and the area it
// has when drawn inside the widget (empty for outside labels).
struct Placed {
  Rect text;
  Rect room;
  bool inside;
};

Placed placeLabel(Fl_Widget* w) {
  Fl_Align a = w->align();
  const bool inside = (a & FL_ALIGN_INSIDE) || !(a & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT | FL_ALIGN_TOP | FL_ALIGN_BOTTOM));
  Rect room;
  if (inside) {
    const Fl_Boxtype b = w->box();
    room = {w->x() + Fl::box_dx(b), w->y() + Fl::box_dy(b), w->w() - Fl::box_dw(b), w->h() - Fl::box_dh(b)};
    if (dynamic_cast<const Fl_Light_Button*>(w)) {
      // The check mark comes first, then the text.
      const int mark = w->labelsize() + Fl::box_dx(b) + 4;
      room.x = w->x() + mark;
      room.w = w->w() - mark - Fl::box_dx(b);
    } else if (room.w > 11 && (a & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT))) {
      room.x += 3;
      room.w -= 6;
    }
  } else {
    // As Fl_Group::draw_outside_label places it.
    Fl_Group* p = w->parent();
    const int wx = p->as_window() ? 0 : p->x(), wy = p->as_window() ? 0 : p->y();
    room = boxOf(w);
    if ((a & 0x0f) == FL_ALIGN_LEFT_TOP) {
      a = (a & ~0x0f) | FL_ALIGN_TOP_RIGHT;
      room.x = wx;
      room.w = w->x() - wx - 3;
    } else if ((a & 0x0f) == FL_ALIGN_RIGHT_TOP) {
      a = (a & ~0x0f) | FL_ALIGN_TOP_LEFT;
      room.x = w->x() + w->w() + 3;
      room.w = wx + p->w() - room.x;
    } else if (a & FL_ALIGN_TOP) {
      a ^= (FL_ALIGN_BOTTOM | FL_ALIGN_TOP);
      room.y = wy;
      room.h = w->y() - wy;
    } else if (a & FL_ALIGN_BOTTOM) {
      a ^= (FL_ALIGN_BOTTOM | FL_ALIGN_TOP);
      room.y = w->y() + w->h();
      room.h = wy + p->h() - room.y;
    } else if (a & FL_ALIGN_LEFT) {
      a ^= (FL_ALIGN_LEFT | FL_ALIGN_RIGHT);
      room.x = wx;
      room.w = w->x() - wx - 3;
    } else if (a & FL_ALIGN_RIGHT) {
      a ^= (FL_ALIGN_LEFT | FL_ALIGN_RIGHT);
      room.x = w->x() + w->w() + 3;
      room.w = wx + p->w() - room.x;
    }
  }
  int lw, lh;
  measureLabel(w, &lw, &lh, room.w);
  Rect t{room.x, room.y, lw, lh};
  if (a & FL_ALIGN_LEFT)
    t.x = room.x;
  else if (a & FL_ALIGN_RIGHT)
    t.x = room.x + room.w - lw;
  else
    t.x = room.x + (room.w - lw) / 2;
  if (a & FL_ALIGN_TOP)
    t.y = room.y;
  else if (a & FL_ALIGN_BOTTOM)
    t.y = room.y + room.h - lh;
  else
    t.y = room.y + (room.h - lh) / 2;
  return {t, room, inside};
}

// The mark and the text of a check or radio button.
Rect shownPart(Fl_Widget* w) {
  const Rect t = placeLabel(w).text;
  const int right = std::max(t.x + t.w, w->x() + w->labelsize() + 4);
  return {w->x(), std::min(t.y, w->y() + (w->h() - w->labelsize()) / 2), right - w->x(), t.h};
}

// Relative luminance of an FLTK colour (sRGB).
double luminance(Fl_Color c) {
  uchar r, g, b;
  Fl::get_color(c, r, g, b);
  auto lin = [](uchar v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double contrast(Fl_Color a, Fl_Color b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// The colour drawn behind a point of a group: the nearest group (up to the
// window) that fills its box.
Fl_Color groundOf(Fl_Widget* w) {
  for (Fl_Widget* g = w; g; g = g->parent())
    if (g->box() != FL_NO_BOX && !isFrame(g->box())) return g->color();
  return FL_BACKGROUND_COLOR;
}

// The widgets of a group as seen on the screen: the visible children, with
// boxless groups replaced by what they hold.
void drawnWidgets(Fl_Group* g, std::vector<Fl_Widget*>* out) {
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* c = g->child(i);
    if (!c->visible()) continue;
    Fl_Group* sub = c->as_group();
    if (sub && !sub->as_window() && sub->box() == FL_NO_BOX) {
      if (hasText(sub)) out->push_back(sub);
      drawnWidgets(sub, out);
    } else if (!showsNothing(c)) {
      out->push_back(c);
    }
  }
}

std::string textOf(const char* s) { return s ? std::string("\"") + s + "\"" : "(none)"; }

// A menu or widget text that was never looked up in the locale strings.
bool isKey(const char* s) { return s && strncmp(s, "lsk_", 4) == 0; }

// The text of a menu item, also of one that shows an icon before it.
const char* itemText(const Fl_Menu_Item& m) {
  if (m.labeltype_ != _FL_MULTI_LABEL) return m.label();
  const Fl_Multi_Label* ml = reinterpret_cast<const Fl_Multi_Label*>(m.label());
  return ml && ml->typeb == FL_NORMAL_LABEL ? ml->labelb : nullptr;
}

class Inspector {
 public:
  std::vector<std::string> faults;
  std::vector<std::string> keys;

  void window(Fl_Window* win, const std::string& name) {
    name_ = name;
    win_ = win;
    if (isKey(win->label())) keys.push_back(name + ": window title " + win->label());
    group(win);
  }

 private:
  void fault(Fl_Widget* w, const std::string& what) {
    faults.push_back(name_ + ": " + textOf(w->label()) + " " + what);
  }

  void group(Fl_Group* g) {
    std::vector<Fl_Widget*> around;
    drawnWidgets(g, &around);
    for (int i = 0; i < g->children(); i++) {
      Fl_Widget* c = g->child(i);
      if (!c->visible()) continue;
      texts(c);
      // What lies past the window's edge shows only when it grows.
      if (!boxOf(c).overlaps({0, 0, win_->w(), win_->h()})) continue;
      if (hasText(c)) label(c, around);
      values(c);
      Fl_Group* sub = c->as_group();
      if (sub && !sub->as_window()) group(sub);
    }
  }

  void texts(Fl_Widget* w) {
    if (hasText(w) && isKey(w->label())) keys.push_back(name_ + ": label " + w->label());
    if (isKey(w->tooltip())) keys.push_back(name_ + ": tooltip " + w->tooltip());
    if (const Fl_Menu_* m = dynamic_cast<const Fl_Menu_*>(w)) {
      const Fl_Menu_Item* items = m->menu();
      for (int i = 0; items && i < m->size(); i++)
        if (isKey(itemText(items[i]))) keys.push_back(name_ + ": menu item " + itemText(items[i]));
    }
  }

  void label(Fl_Widget* w, const std::vector<Fl_Widget*>& around) {
    if (w->label()[0] == '@') return;  // a symbol, scaled to its box
    const Placed p = placeLabel(w);
    const Rect& t = p.text;
    // Clear of the window's borders by two pixels on the left and right.
    const Rect room{2, 0, win_->w() - 4, win_->h()};
    if (!t.inside(room)) fault(w, "at " + describe(t) + " leaves the window " + describe(room));
    // A check or radio button's text runs on past its box (checked below for
    // what it meets); a symbol is scaled to its box.
    const bool runsOn = dynamic_cast<Fl_Light_Button*>(w) != nullptr;
    if (p.inside && !runsOn && w->label()[0] != '@' && t.w > p.room.w)
      fault(w, "is cut: " + std::to_string(t.w) + " px in " + describe(p.room));
    // Inside a framed or filled group the text stays inside its border.
    Fl_Group* parent = w->parent();
    if (!parent->as_window() && isFrame(parent->box()) && boxOf(w).inside(boxOf(parent))) {
      const Fl_Boxtype b = parent->box();
      const Rect inner{parent->x() + Fl::box_dx(b), parent->y() + Fl::box_dy(b), parent->w() - Fl::box_dw(b),
                       parent->h() - Fl::box_dh(b)};
      // (A heading above the frame is clear of it.)
      if (shrunk(t).overlaps(boxOf(parent)) && !t.inside(inner))
        fault(w, "at " + describe(t) + " crosses its group's border " + describe(inner));
    }
    for (Fl_Widget* o : around) {
      if (o == w) continue;
      if (o->as_group() && o->box() == FL_NO_BOX) continue;  // a boxless group's label only
      // A check button shows its mark and its text; its flat box is the
      // colour of what is behind it.
      const Rect ob = dynamic_cast<Fl_Light_Button*>(o) && hasText(o) ? shownPart(o) : boxOf(o);
      if (isFrame(o->box())) {
        const Fl_Boxtype b = o->box();
        const Rect inner{o->x() + Fl::box_dx(b), o->y() + Fl::box_dy(b), o->w() - Fl::box_dw(b),
                         o->h() - Fl::box_dh(b)};
        if (shrunk(t).overlaps(ob) && !t.inside(inner))
          fault(w, "at " + describe(t) + " crosses the frame of " + textOf(o->label()) + " " + describe(ob));
      } else if (shrunk(t).overlaps(ob)) {
        fault(w, "at " + describe(t) + " overlaps " + textOf(o->label()) + " " + describe(ob));
      }
      if (hasText(o) && !placeLabel(o).inside) {
        const Rect ot = placeLabel(o).text;
        if (shrunk(t).overlaps(shrunk(ot)) && o < w)  // each pair once; descents may touch
          fault(w, "at " + describe(t) + " overlaps the label " + textOf(o->label()) + " " + describe(ot));
      }
    }
    // A field's name is not squeezed into a smaller font to make it fit.
    if (dynamic_cast<Fl_Input_*>(w) && !p.inside && w->labelsize() < daz_label_size)
      fault(w, "is drawn in size " + std::to_string(w->labelsize()) + " instead of " +
                   std::to_string(daz_label_size));
    // Readable: the text against what is drawn behind it.
    const Fl_Color ground = p.inside && w->box() != FL_NO_BOX && !isFrame(w->box()) ? w->color()
                                                                                       : groundOf(w->parent());
    if (!w->image() && contrast(w->labelcolor(), ground) < 2.0)
      fault(w, "is hard to read: contrast " + std::to_string(contrast(w->labelcolor(), ground)));
  }

  // What a choice or a field shows fits the room it has.
  void values(Fl_Widget* w) {
    if (const dazChoice* c = dynamic_cast<const dazChoice*>(w)) {
      const int room = c->w() - 20 - 2 * Fl::box_dx(FL_DOWN_BOX) - 6;
      const Fl_Menu_Item* items = c->menu();
      for (int i = 0; items && i < c->size(); i++) {
        const Fl_Menu_Item& m = items[i];
        const char* text = itemText(m);
        if (!text || m.submenu() || !m.active()) continue;
        fl_font(m.labelsize_ || m.labelfont_ ? m.labelfont_ : c->textfont(), m.labelsize_ ? m.labelsize_ : c->textsize());
        const int width = (int)fl_width(text);
        if (width > room)
          fault(w, "shows item \"" + std::string(text) + "\" cut: " + std::to_string(width) + " px in " +
                       std::to_string(room));
      }
    } else if (const Fl_Input_* in = dynamic_cast<const Fl_Input_*>(w)) {
      if (!in->value() || !*in->value() || in->input_type() == FL_MULTILINE_INPUT) return;
      fl_font(in->textfont(), in->textsize());
      const int width = (int)std::ceil(fl_width(in->value()));
      const int room = in->w() - Fl::box_dw(in->box()) - 6;
      if (width > room)
        fault(w, "shows its value \"" + std::string(in->value()) + "\" cut: " + std::to_string(width) + " px in " +
                     std::to_string(room));
    } else if (const Fl_Browser* b = dynamic_cast<const Fl_Browser*>(w)) {
      const int room = b->w() - Fl::box_dw(b->box()) - Fl::scrollbar_size() - 6;
      for (int i = 1; i <= b->size(); i++) {
        const char* line = b->text(i);
        if (!line) continue;
        Fl_Font font = b->textfont();
        while (*line == '@' && line[1]) {  // format codes
          if (line[1] == 'b') font |= FL_BOLD;
          line += line[1] == '.' ? 2 : 2;
          if (line[-1] == '.') break;
        }
        fl_font(font, b->textsize());
        std::string shown;
        for (const char* c = line; *c; c++) shown += *c == '\t' ? std::string(8 - shown.size() % 8, ' ') : std::string(1, *c);
        const int width = (int)fl_width(shown.c_str());
        if (width > room)
          fault(w, "shows line \"" + std::string(line) + "\" cut: " + std::to_string(width) + " px in " +
                       std::to_string(room));
      }
    }
  }

  std::string name_;
  Fl_Window* win_ = nullptr;
};

std::string shotsDir() { return std::string(BQ_APP_TREE) + "../layout-shots/"; }

class Layout : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    for (auto& m : data_mois) saved.push_back(m);
    (void)!system(("mkdir -p " + shotsDir()).c_str());
  }
  void TearDown() override {
    for (Fl_Window* w : opened)
      if (w != mainWindow) w->hide();
    for (size_t i = 0; i < saved.size(); i++) data_mois[i] = saved[i];
    c_calcul = nullptr;
    GuiTest::TearDown();
    erasClean();
  }

  // Shows the window, waits for it, and hands it to the visitor.
  void look(Fl_Window* win, const std::string& name) {
    ASSERT_NE(win, nullptr) << name;
    win->show();
    ASSERT_TRUE(pumpUntil([win] { return win->visible() != 0; })) << name;
    if (std::find(opened.begin(), opened.end(), win) == opened.end()) opened.push_back(win);
    // Mapped by the server and drawn whole.
    daz_test::showAndWait(win);
    // Without a window manager the window stands where the program put it.
    char crop[64];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", win->w(), win->h(), win->x(), win->y());
    (void)!system(("import -window root -crop " + std::string(crop) + " " + shotsDir() + name + ".png 2>/dev/null").c_str());
    inspector.window(win, name);
  }

  void runToEnd(Calcul* c) {
    for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = calculGlyphes->items[i].data == c;
    execute_selected_calcul();
    ASSERT_TRUE(pumpUntil([] { return !computation_on; }, 60));
    ASSERT_EQ(c->state, calculComplete) << testing::PrintToString(guard.bq.messages);
  }

  void results(Calcul* c, const std::string& name) {
    if (courbesDiag) courbesDiag->hide();
    bqCourbesDialog(c, courbes_colorizer);
    ASSERT_TRUE(pumpUntil([] { return courbesDiag && courbesDiag->visible(); }));
    look(courbesDiag, name);
  }

  void element(int kind, const std::string& name) {
    const Fl_Menu_Item* items = e_type->menu();
    for (int i = 0; i < e_type->size(); i++)
      if (items[i].label() && (long)(intptr_t)items[i].user_data() == kind) e_type->value(i);
    e_type->do_callback();
    set_elem_widgets(kind);
    look(elemDiag, name);
  }

  // Every window and tab of the program, one after the other.
  void openAll() {
    Groupe* g = scene("layout.urb");
    mainProjView->groupe(g);
    look(mainWindow, "main");

    bqAboutDialog();
    look(aboutDiag, "about");
    bqHelpDialog("bq_intro.html", nullptr);
    look(helpDiag, "help");

    bqViewDialog(&g->view);
    look(viewDiag, "view");
    // Shading mode opens the sun's day and time below.
    shd_on->value(1);
    shd_on->do_callback();
    look(viewDiag, "view-shading");
    shd_on->value(0);
    shd_on->do_callback();
    bqTransformDialog();
    look(transDiag, "transformation");

    bqFacesPropsDialog();
    look(propSurfacesDiag, "surface-properties");

    bqPreferencesDialog();
    for (bqTabInfo* t = prefs_tabs; t->label; t++) {
      Fl_Widget* tab = findByCode(prefsDiag, t->data, tabinfo_callback);
      ASSERT_NE(tab, nullptr) << t->label;
      tab->do_callback(tab, (void*)(intptr_t)t->data);
      look(prefsDiag, "settings-" + std::to_string(t->data));
    }
    bqErasMorePrefsDialog();
    look(erasMorePrefsDiag, "solar-access-options");
    prefsDiag->hide();
    bqMeteoFileDialog("layout.txt");
    look(mfdDiag, "weather-editor");
    mfdDiag->hide();

    bqElementDialog(nullptr, false);
    element(130, "element-points");
    element(131, "element-polyline");
    element(132, "element-zone");
    element(162, "element-extruded");
    element(161, "element-trees");
    for (int form = 0; form < arbre_menu->size() - 1; form++) {
      arbre_menu->value(form);
      arbre_menu->do_callback();
      look(elemDiag, "element-tree-form-" + std::to_string(form));
    }
    elemDiag->hide();

    Glyphe* day = bqAddGlyphe(kGlypheJourSol, "day", reinterpret_cast<void*>(static_cast<intptr_t>(172)));
    ASSERT_NE(day, nullptr);
    day->selected = 1;
    bqAnalyseDialog();
    Element* z = zone("layout zone", -6, -6, 6, 6, 4);
    Element* p = point("layout point", 1, 1);
    Calcul* so = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
    Calcul* sa = bqCreateCalcul(analysis(kSolarAccess), g, z, false);
    Calcul* sp = bqCreateCalcul(analysis(kSolarAccess), g, p, false);
    bqMainComputationsChanged();
    look(anaDiag, "analyses");
    for (Calcul* c : {so, sa, sp}) runToEnd(c);
    results(so, "results-sky-opening-zone");
    results(sa, "results-solar-access-zone");
    results(sp, "results-solar-access-points");
    courbesDiag->hide();
    // A one-point computation shows its panel in the view itself.
    Calcul* po = bqCreateCalcul(analysis(kSkyOpening), g, p, false);
    runToEnd(po);
    for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = calculGlyphes->items[i].data == po;
    view_selected_calcul();
    pumpUntil([] { return mainProjView->needsRedraw == 0; });
    look(mainWindow, "main-sky-opening-point");
  }

  Inspector inspector;
  std::vector<Fl_Window*> opened;
  std::vector<_data_mois> saved;
};

// One run opens everything: the results windows need computations made.
TEST_F(Layout, EveryLabelFitsItsWindowOverlapsNothingAndIsLocalised) {
  for (auto& m : data_mois) m.valeurs[kMoisNebulosite] = 0;
  openAll();
  std::string all;
  for (const auto& f : inspector.faults) all += "\n  " + f;
  EXPECT_TRUE(inspector.faults.empty()) << inspector.faults.size() << " faults (screenshots in " << shotsDir()
                                        << "):" << all;
  // The menu tables themselves, submenus included (each ends with a null
  // item of its own).
  for (Fl_Menu_Item* table : {tools_menu, BQ_projection_menu, actions_menu}) {
    int depth = 0;
    for (Fl_Menu_Item* m = table;; m++) {
      if (!m->label()) {
        if (depth-- == 0) break;
        continue;
      }
      if (m->flags & FL_SUBMENU) depth++;
      if (isKey(itemText(*m))) inspector.keys.push_back(std::string("menu table: ") + itemText(*m));
    }
  }
  std::string keys;
  for (const auto& k : inspector.keys) keys += "\n  " + k;
  EXPECT_TRUE(inspector.keys.empty()) << keys;
}

}  // namespace
