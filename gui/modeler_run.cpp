#include "gui/modeler_run.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/locale.h"
#include "gui/main_window.h"
#include "gui/toolbars.h"
#include "model/modeler.h"

namespace {

bool running = false;
bool stopAsked = false;
char statusText[256] = "";

// The window the run's events go to while it waits on them.
Fl_Window* runWindow = nullptr;

// The status bar and the events are looked at this often, however often
// the modeler asks: each look redraws.
constexpr double kLookSeconds = 0.05;
std::chrono::steady_clock::time_point lastLook;

bool stopTest(int done, int total) {
  const auto now = std::chrono::steady_clock::now();
  if (done > 0 && std::chrono::duration<double>(now - lastLook).count() < kLookSeconds) return stopAsked;
  lastLook = now;
  if (user_notif_o) {
    bq_modeler_run_text(statusText, sizeof statusText, done, total);
    user_notif_o->copy_label(statusText);
    user_notif_o->maximum(total > 0 ? float(total) : 1.0f);
    user_notif_o->value(float(done));
    user_notif_o->redraw();
  }
  // Every event goes to the run's window while the run waits on them, and
  // to its own window again after: a message the modeler shows between two
  // waits takes its answer.
  if (runWindow) Fl::grab(runWindow);
  Fl::wait(0);
  if (runWindow && Fl::grab() == runWindow) Fl::grab(nullptr);
  return stopAsked;
}

void stopCallback(Fl_Widget*, void*) { stopAsked = true; }

// What the run changes of the window, to be given back.
struct Kept {
  Fl_Window* window = nullptr;
  Fl_Button* button = nullptr;
  std::string label;
  Fl_Image* image = nullptr;
  Fl_Callback* callback = nullptr;
  void* data = nullptr;
  std::vector<Fl_Widget*> deactivated;
};
Kept kept;

}  // namespace

bq_modeler_run::bq_modeler_run(Fl_Window* window, Fl_Button* stop) {
  running = true;
  stopAsked = false;
  kept = Kept();
  kept.window = window;
  kept.button = stop;
  if (window) {
    for (int i = 0; i < window->children(); i++) {
      Fl_Widget* w = window->child(i);
      if (w == stop || !w->active()) continue;
      // A group that holds the button keeps it active.
      Fl_Group* group = w->as_group();
      if (group && stop && group->find(stop) < group->children()) continue;
      w->deactivate();
      kept.deactivated.push_back(w);
    }
  }
  if (stop) {
    kept.label = stop->label() ? stop->label() : "";
    kept.image = stop->image();
    kept.callback = stop->callback();
    kept.data = stop->user_data();
    stop->label("STOP");
    stop->image(getIcone(72, 1));
    stop->callback(stopCallback, nullptr);
    stop->redraw();
  }
  runWindow = window;
  bqModelerStopTest(stopTest);
}

bq_modeler_run::~bq_modeler_run() {
  bqModelerStopTest(nullptr);
  runWindow = nullptr;
  if (Fl_Button* b = kept.button) {
    b->copy_label(kept.label.c_str());
    b->image(kept.image);
    b->callback(kept.callback, kept.data);
    b->redraw();
  }
  for (Fl_Widget* w : kept.deactivated) w->activate();
  if (user_notif_o) {
    user_notif_o->value(0);
    user_notif_o->copy_label("");
    user_notif_o->redraw();
  }
  kept = Kept();
  running = false;
  stopAsked = false;
}

bool bq_modeler_running() { return running; }

void bq_modeler_run_stop() {
  if (running) stopAsked = true;
}

void bq_modeler_run_text(char* text, int size, int done, int total) {
  if (!text || size < 1) return;
  const int percent = total > 0 ? int(100.0 * done / total) : 0;
  snprintf(text, size, getLS("lsk_elem_modeler_9", true), percent);
}
