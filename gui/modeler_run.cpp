#include "gui/modeler_run.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <cstring>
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

// The window that takes the user's events during a run.
Fl_Window* runWindow = nullptr;
Fl_Event_Dispatch previousDispatch = nullptr;

// What the user does with the mouse or the keyboard, or closing a window.
bool userEvent(int event) {
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_CLOSE:
    case FL_PASTE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
      return true;
    default:
      return false;
  }
}

// During a run only the run's window, and a message window shown over
// everything, take what the user does; other windows still draw.
int runDispatch(int event, Fl_Window* window) {
  Fl_Window* top = window ? window->top_window() : nullptr;
  if (runWindow && userEvent(event) && top != runWindow && !(Fl::modal() && top == Fl::modal())) return 0;
  return previousDispatch ? previousDispatch(event, window) : Fl::handle_(event, window);
}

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
  Fl::wait(0);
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
  previousDispatch = Fl::event_dispatch();
  Fl::event_dispatch(runDispatch);
  bqModelerStopTest(stopTest);
}

bq_modeler_run::~bq_modeler_run() {
  bqModelerStopTest(nullptr);
  if (Fl::event_dispatch() == runDispatch) Fl::event_dispatch(previousDispatch);
  previousDispatch = nullptr;
  runWindow = nullptr;
  if (Fl_Button* b = kept.button) {
    b->copy_label(kept.label.c_str());
    b->image(kept.image);
    b->callback(kept.callback, kept.data);
    b->redraw();
  }
  for (Fl_Widget* w : kept.deactivated) w->activate();
  if (user_notif_o) {
    // A notice the run gave (the corners of an outline) stays.
    const char* label = user_notif_o->label();
    if (label && !strcmp(label, statusText)) user_notif_o->copy_label("");
    user_notif_o->value(0);
    user_notif_o->redraw();
  }
  statusText[0] = 0;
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
  snprintf(text, size, getLS("lsk_modeler_run_1", true), percent);
}
