// Shared set-up of the in-process GUI tests: the main window built and shown
// as the program does (its view's GL context is the one computations draw
// in), the registries, options and locale strings, a recording application
// object whose results folder is fresh, and real clicks and keys sent
// through the X server with xdotool while FLTK's events are pumped.
#pragma once

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "core/locale.h"
#include "core/options.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/gui/program_windows.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/nested_loop.h"
#include "tests/toolkit/widget_fixture.h"
#include "toolkit/daz_files.h"

namespace gui_test {

// Handles FLTK's events for `seconds`.
inline void pump(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) Fl::wait(0.01);
}

// Pumps events until the condition holds; false after `timeout` seconds.
inline bool pumpUntil(const std::function<bool()>& condition, double timeout = 5.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// What is to be drawn is drawn, and the events that came meanwhile handled.
inline void settle() { daz_test::sync(); }

inline void xdotool(const std::string& args) {
  Fl::flush();
  std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
}

// A real click at a point of a widget (relative to the widget's corner).
inline void clickAt(Fl_Widget* w, int dx, int dy, bool ctrl = false) {
  Fl_Window* win = w->top_window();
  int x = win->x() + w->x() + dx, y = win->y() + w->y() + dy;
  xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + (ctrl ? " keydown ctrl" : "") +
          " click 1" + (ctrl ? " keyup ctrl" : ""));
  // The widget must have had the press and the release.
  daz_test::waitPointerAt(x, y);
  daz_test::waitButtons(0);
}

inline void click(Fl_Widget* w) { clickAt(w, w->w() / 2, w->h() / 2); }

// Pops up the widget's menu with a real click and walks it with real keys
// (xdotool names), sent from the menu's own loop once it holds the pointer
// and the keyboard; returns once the menu has closed.
inline void pickFromMenu(Fl_Widget* w, const std::string& keys) {
  daz_test::whenOpen(
      [] {
        if (!Fl::grab()) return false;
        XSync(fl_display, False);
        return true;
      },
      [keys] { (void)!system(("xdotool key --delay 50 " + keys + " >/dev/null 2>&1").c_str()); });
  click(w);
  pumpUntil([] { return !Fl::grab(); }, 10);
}

// The button of a group (searched in depth) whose user data is the code.
inline Fl_Widget* findByCode(Fl_Group* g, long code, Fl_Callback* cb) {
  for (int i = 0; i < g->children(); i++) {
    Fl_Widget* c = g->child(i);
    if (c->callback() == cb && (long)(intptr_t)c->user_data() == code) return c;
    if (Fl_Group* sub = c->as_group())
      if (Fl_Widget* found = findByCode(sub, code, cb)) return found;
  }
  return nullptr;
}

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    daz_set_app_dir(bq_test::appTree().c_str());
    // Started once, and again after a test of another fixture stopped the
    // core (its registries and texts are gone then).
    if (!calculateurGlyphes || localStringsCount() == 0) {
      glyphesDestroy(true);
      optionsInit();
      glyphesInit();
      ASSERT_GT(localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt")), 0);
      bq_test::pointListsAtRegistries();
    }
    if (!courbes_colorizer) courbes_colorizer = new Colorizer(4);
    if (!mainWindow) {
      testing::internal::CaptureStdout();
      bqBuildMainWindow();
      bqShowMainWindow();
      testing::internal::GetCapturedStdout();
      pumpUntil([] { return mainWindow->shown() && mainProjView->valid(); }, 5);
      daz_test::showAndWait(mainWindow);
    } else if (!mainWindow->shown()) {
      daz_test::showAndWait(mainWindow);
    }
    snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", temp.path().c_str());
    WS_changed_p = 0;
    computation_on = 0;
  }
  // Nothing of this program stays on the screen (or takes keys) while the
  // tests of another suite drive the built program.
  static void TearDownTestSuite() { bq_test::hideAllWindows(); }
  void TearDown() override {
    testing::internal::CaptureStdout();
    if (mainProjView) {
      mainProjView->calcul = nullptr;
      mainProjView->groupe(nullptr);
      mainProjView->proj = nullptr;
    }
    glyphesDestroy(false);
    testing::internal::GetCapturedStdout();
    settle();
  }

  // A registered scene named after the file, with a wall north of the origin
  // and a roof west of it.
  Groupe* scene(const std::string& file) {
    testing::internal::CaptureStdout();
    Groupe* g = new Groupe(16);
    testing::internal::GetCapturedStdout();
    g->filename(file.c_str());
    std::vector<float> wall = {-30, 8, 0, 30, 8, 0, 30, 8, 10, -30, 8, 10};
    std::vector<float> roof = {-4, -6, 5, 0, -6, 5, 0, -2, 5, -4, -2, 5};
    g->addContour(wall.data(), 4, true);
    g->addContour(roof.data(), 4, true);
    bqAddGlyphe(kGlypheModele, file.c_str(), g);
    return g;
  }
  // A registered zone element: the square (x0, y0)-(x1, y1) at z 0.
  Element* zone(const std::string& name, float x0, float y0, float x1, float y1, float step) {
    std::vector<float> p = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
    Element* e = elementCreate(nullptr, kElementZone, 4, p.data(), step, 0, 0, 1, false, false);
    EXPECT_NE(e, nullptr);
    bqAddGlyphe(kGlypheElement, name.c_str(), e);
    return e;
  }
  Element* point(const std::string& name, float x, float y) {
    std::vector<float> p = {x, y, 0};
    Element* e = elementCreate(nullptr, kElementPoints, 1, p.data(), 1, 0, 0, 1, false, false);
    EXPECT_NE(e, nullptr);
    bqAddGlyphe(kGlypheElement, name.c_str(), e);
    return e;
  }
  static Analysis* analysis(int key) {
    Glyphe* g = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
    return g ? static_cast<Analysis*>(g->data) : nullptr;
  }
  static int rowOf(glypheStack* s, void* data) {
    for (int i = 0; i < s->count; i++)
      if (s->items[i].data == data) return i;
    return -1;
  }
  std::vector<std::string> messagesOf(const std::string& kind) {
    std::vector<std::string> out;
    for (auto& m : guard.bq.messages)
      if (m.kind == kind) out.push_back(m.text);
    return out;
  }

  bq_test::TempDir temp;
  bq_test::RecordingBQGuard guard;
};

}  // namespace gui_test
