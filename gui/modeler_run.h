// A creation of volumes or trees in the shown scene that may take long:
// while the modeler makes the faces and puts them into the scene's tree, the
// status bar shows how far it is and the window's one button left active
// stops it. The rest of that window is inactive, and no other window takes
// what the user does (a message window excepted), so that nothing changes
// the scene under the modeler; every window still draws.
#pragma once

class Fl_Button;
class Fl_Window;

class bq_modeler_run {
 public:
  // Arms the modeler's stop test; `stop` becomes the STOP button.
  bq_modeler_run(Fl_Window* window, Fl_Button* stop);
  // Everything back as it was.
  ~bq_modeler_run();
  bq_modeler_run(const bq_modeler_run&) = delete;
  bq_modeler_run& operator=(const bq_modeler_run&) = delete;
};

// Whether a creation is running.
bool bq_modeler_running();
// Asks the running creation to stop (its window hidden); nothing outside one.
void bq_modeler_run_stop();
// The status text of a creation at `done` of `total` steps into `text`
// (size bytes, always ended).
void bq_modeler_run_text(char* text, int size, int done, int total);
