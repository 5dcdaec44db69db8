// Acting on a window that runs an event loop of its own (message window, popup
// calendar, combo drop-down): the test schedules the action on a timer before
// opening the window, and the action runs from inside that loop.
#pragma once

#include <FL/Fl.H>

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

}  // namespace daz_test
