#include "tests/gui/program_windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include "gui/analyses_dialog.h"
#include "gui/faces_props_dialog.h"
#include "core/bq.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/scene_list.h"
#include "model/registry.h"
#include "tests/toolkit/widget_fixture.h"

namespace bq_test {

namespace {

// The first shown window that stands alone on the screen. FLTK's list of
// shown windows holds subwindows too (the view), and a subwindow hidden by
// itself would stay hidden when its window is shown again.
Fl_Window* firstTopWindow() {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (!w->parent()) return w;
  return nullptr;
}

}  // namespace

void hideAllWindows() {
  if (!fl_display) return;
  while (Fl_Window* w = firstTopWindow()) w->hide();
  daz_test::sync();
}

void pointListsAtRegistries() {
  if (groupeListe) groupeListe->set_glyphes(modeleGlyphes);
  if (f_type) f_type->set_glyphes(surfacepropsGlyphes);
  if (anaDiag) {
    a_type->set_glyphes(calculateurGlyphes);
    a_groupe->set_glyphes(modeleGlyphes);
    a_elem->set_glyphes(elementGlyphes);
    cals->set_glyphes(calculGlyphes);
  }
}

MainWindowAside::MainWindowAside()
    : window_(mainWindow),
      view_(mainProjView),
      list_(groupeListe),
      status_(user_notif_o),
      sequence_(seq_tool),
      bq_(Bq) {
  hideAllWindows();
  mainWindow = nullptr;
  mainProjView = nullptr;
  groupeListe = nullptr;
  user_notif_o = nullptr;
  seq_tool = nullptr;
}

MainWindowAside::~MainWindowAside() {
  hideAllWindows();
  mainWindow = window_;
  mainProjView = view_;
  groupeListe = list_;
  user_notif_o = status_;
  seq_tool = sequence_;
  Bq = bq_;
}

}  // namespace bq_test
