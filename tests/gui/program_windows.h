// The program's windows that outlive a test: the main window and the
// analyses manager are built once per test program and kept, while fixtures
// start and stop the core (and with it the registries their lists show)
// under them.
#pragma once

class BQ;
class Fl_Progress;
class ProjView;
class bq_groupe_browser;
class bq_main_window;
class dazButton;

namespace bq_test {

// Hides every shown top-level window and lets the server catch up: the next
// fixture finds the screen as a test run alone does, and no window of the
// program is drawn while the core's registries are gone.
void hideAllWindows();

// Points the lists of the kept windows (and of the surface properties
// dialog, kept once built) at the registries as they are now: a
// fixture that stopped the core deleted the registries they showed, and the
// one that started it again made new ones.
void pointListsAtRegistries();

// Puts the kept main window, its widgets the program reaches by name and the
// application object aside for the life of the object: hidden, and null for
// the program, so that dialogs which show the main window beside them find
// none, as in a test program that never built it, and a test may build a
// main window of its own. Every other window is hidden too. Given back,
// still hidden, at the end.
class MainWindowAside {
 public:
  MainWindowAside();
  ~MainWindowAside();
  MainWindowAside(const MainWindowAside&) = delete;
  MainWindowAside& operator=(const MainWindowAside&) = delete;

 private:
  bq_main_window* window_;
  ProjView* view_;
  bq_groupe_browser* list_;
  Fl_Progress* status_;
  dazButton* sequence_;
  BQ* bq_;
};

}  // namespace bq_test
