// Running the selected computations of the analyses manager one after
// another on the GUI's thread, drawing into the projection view's GL context,
// with progress and the time remaining in the status bar, and stopping them
// from the STOP button, an error or the manager's hiding.
#pragma once

class Calcul;
class Fl_Widget;

// The computation being run, null outside a run.
extern Calcul* cur_cal;
extern char ana_name[256];
extern char grp_name[256];
extern char elem_name[256];
// Points computed by this run of the current computation.
extern int nb_compute;
extern int tot_nb_points;
extern char ana_notif[256];

// How the last run ended.
enum bqRunEnd {
  kRunNothing = 0,    // nothing was selected
  kRunComplete = 1,   // every selected computation is complete
  kRunStopped = 2,    // the user stopped it
  kRunFailed = 3      // an error ended it, or a computation could not finish
};
extern int last_run_end;

// Runs the selected computations (complete ones only when force_exec is
// ticked); reports how it ended in the status bar.
void execute_selected_calcul();
// After each computed point: progress, pending events, the view's context made
// current again; true asks the element to stop.
bool stop_computing_test();
// The STOP button's callback.
void exe_stop_callback(Fl_Widget* w, void* data);
// Quit (or the main window's close) during a run: asks whether to stop the
// run and quit; yes stops it after its current point, every point computed so
// far stays stored, and the quit action runs once the run has ended.
void run_quit_request();
// Whether the warning was already shown during the current run (it is
// remembered when not); always false outside a run.
bool run_warning_repeated(const char* text);
// The remaining seconds after n of `toCompute` points took `elapsed` seconds.
double run_remaining_seconds(double elapsed, int toCompute, int n);
// The status text of the stop test into `text` (size bytes, always ended).
void run_status_text(char* text, int size, const char* analysis, const char* scene, const char* element,
                     int computed, int total, double remaining);
