// The program's main window opened inside the test process, as the entry
// point builds it: a GuiBQ application object over a copy of the built
// application tree, the core started, the window with its projection view
// shown on the test's own X server. Built once per test program and kept;
// each test starts with no scene loaded and nothing pending.
#pragma once

#include "tests/toolkit/widget_fixture.h"

#include <string>
#include <vector>

#include "core/bq.h"

class Fl_Window;

namespace bq_test {

// The copied application tree (ends with '/').
const std::string& shellDir();

// Builds and shows the main window the first time; later calls only check
// that it still stands.
void openShell();

// Empties the user's work (scenes, selection, view) and every flag a test may
// have left set, then lets the view repaint.
void resetShell();

// Writes a scene file of the urban-model format into the copied tree and
// returns its path.
std::string writeScene(const std::string& name, const std::string& content);

// A flat box 300 x 200 x 50 units (six faces) whose lower corner is at the
// origin.
extern const char* kBoxScene;

// The top-level FLTK window that is neither the main window nor any window
// in `known`, once shown (a message window); null after the time-out.
Fl_Window* waitMessageWindow(double timeout = 5.0);

// Runs fn from a timer `delay` seconds from now, inside whatever modal loop is
// running then.
void later(double delay, void (*fn)());

// Clicks, with the real pointer, the button of the shown message window whose
// label is `label`; false when there is no such button.
bool clickMessageButton(const char* label);

// Sends a key (xdotool name) to the shown message window through the X server.
bool keyToMessageWindow(const char* keys);

// Answers every message window the program shows while it lives, from the
// event loop, as soon as it shows (the window is closed, the message returns
// as closed), and keeps the texts shown, in order.
class MessageWindowsAnswered {
 public:
  MessageWindowsAnswered();
  ~MessageWindowsAnswered();
  MessageWindowsAnswered(const MessageWindowsAnswered&) = delete;
  MessageWindowsAnswered& operator=(const MessageWindowsAnswered&) = delete;
  // The texts of the windows shown (as the window holds them, in its page).
  std::vector<std::string> texts;
  // How many of them hold `part`.
  int holding(const std::string& part) const;

 private:
  static void check(void* self);
};

// Each test finds the main window shown and empty; the application object
// the tests before had is theirs again after, and the windows are hidden
// once the fixture's tests have run.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBq = Bq;
    openShell();
    resetShell();
  }
  void TearDown() override {
    resetShell();
    Bq = savedBq;
  }
  static void TearDownTestSuite();

 private:
  BQ* savedBq = nullptr;
};

}  // namespace bq_test
