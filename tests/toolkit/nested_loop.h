// Acting on a window that runs an event loop of its own (message window, popup
// calendar, combo drop-down): the test schedules the action on a timer before
// opening the window, and the action runs from inside that loop.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <chrono>
#include <functional>

namespace daz_test {

// An event loop blocked in Fl::wait() only looks at its state again after
// some event: a short timer is one.
inline void wakeLoops() {
  Fl::add_timeout(0.02, [](void*) {});
}

// Runs the action after `seconds` from whatever loop is running then.
inline void later(double seconds, std::function<void()> action) {
  auto* held = new std::function<void()>(std::move(action));
  Fl::add_timeout(
      seconds,
      [](void* data) {
        auto* fn = static_cast<std::function<void()>*>(data);
        (*fn)();
        delete fn;
        wakeLoops();
      },
      held);
}

// Runs the action from the window's own loop once `isOpen` holds: the check
// is repeated every tenth of a second (up to `tries` times), since the event
// that opens the window may take a while to come through.
inline void whenOpen(std::function<bool()> isOpen, std::function<void()> action, int tries = 100) {
  later(0.1, [isOpen, action, tries] {
    if (isOpen())
      action();
    else if (tries > 0)
      whenOpen(isOpen, action, tries - 1);
  });
}

// A window left open by a lost event is closed by the action after a
// time-out, so that the test fails instead of hanging; the guard is removed
// when it goes out of scope.
class Rescue {
 public:
  explicit Rescue(std::function<void()> action, double seconds = 15.0) : action_(std::move(action)) {
    Fl::add_timeout(seconds, fire, this);
  }
  ~Rescue() { Fl::remove_timeout(fire, this); }
  Rescue(const Rescue&) = delete;
  Rescue& operator=(const Rescue&) = delete;

 private:
  static void fire(void* self) {
    static_cast<Rescue*>(self)->action_();
    wakeLoops();
  }
  std::function<void()> action_;
};

// Waits (processing events) until the X server shows the window, so that the
// pointer and the keys sent next reach it; false after the time-out.
inline bool waitMapped(Fl_Window* win, double timeout = 5.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  while (std::chrono::steady_clock::now() < end) {
    if (win && win->shown() && fl_display) {
      Fl::flush();
      XWindowAttributes attr;
      if (XGetWindowAttributes(fl_display, fl_xid(win), &attr) && attr.map_state == IsViewable) {
        XSync(fl_display, False);
        Fl::wait(0.02);
        return true;
      }
    }
    Fl::wait(0.01);
  }
  return false;
}

}  // namespace daz_test
