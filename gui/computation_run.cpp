#include "gui/computation_run.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Progress.H>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "gui/analyses_dialog.h"
#include "gui/courbes_dialog.h"
#include "gui/element_dialog.h"
#include "gui/preferences_dialog.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "gui/view_dialog.h"
#include "model/gl_compute.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_widgets.h"

Calcul* cur_cal = nullptr;
char ana_name[256] = "";
char grp_name[256] = "";
char elem_name[256] = "";
int nb_compute = 0;
int tot_nb_points = 0;
char ana_notif[256] = "";
int last_run_end = kRunNothing;

namespace {

// Wall-clock time: the processor clock would also count the GL driver's own
// threads and make the estimate wrong.
std::chrono::steady_clock::time_point start_t;
// The user asked the run to stop (STOP or the manager hidden), as opposed to
// an error ending it.
bool stopped_by_user = false;
// The user asked to quit during the run: the program quits once the run has
// stopped and every results file holds its points.
bool quit_after_run = false;
// Warnings already shown during this run: a fault common to several
// computations (no face selected for visibility) is told once.
std::set<std::string> run_warnings;
// Set while execute_selected_calcul runs its computations.
bool run_executing = false;

void copyTitle(char* out, int kind, void* data) {
  Glyphe* g = data ? bqGetGlypheByData(kind, data) : nullptr;
  snprintf(out, 256, "%s", g && g->title ? g->title : "");
}

void runButton(bool running) {
  if (!_exe) return;
  if (running) {
    _exe->label("STOP");
    _exe->image(getIcone(72, 1));
    _exe->tooltip(nullptr);
    _exe->callback(exe_stop_callback, (void*)72);
    a_add->deactivate();
    cal_grp->deactivate();
    e_grp->deactivate();
  } else {
    _exe->copy_label(getLS("lsk_ana_exe_1", true));
    _exe->image(getIcone(71, 1));
    _exe->copy_tooltip(getLS("lsk_ana_exe_2", true));
    _exe->callback(ana_dis_callback, (void*)71);
    a_add->activate();
    cal_grp->activate();
    e_grp->activate();
  }
  anaDiag->redraw();
}

void hideIfShown(Fl_Window* w) {
  if (w && w->shown()) w->hide();
}

// The results files kept aside by the run, told in one message of the
// locale text of `key`: their folder once, then one line per file, with
// what changed since its results were made when that is known. The
// application object's text buffer bounds the message: the files that do
// not fit are counted.
void tellKeptAside(const std::vector<const CalculKeptFile*>& kept, const char* key, bool warn) {
  if (kept.empty() || !Bq) return;
  const std::string format = getLS(key, true);
  const std::string folder = Bq->tempDir;
  // Room for the list: the buffer less the text around it and a last line.
  const long room = static_cast<long>(sizeof Bq->textBuffer) - static_cast<long>(format.size()) -
                    static_cast<long>(daz_html_text(folder).size()) - 64;
  std::string list;
  size_t told = 0;
  char item[2048];
  for (const CalculKeptFile* k : kept) {
    std::string dir = k->path.substr(0, k->path.size() - strlen(daz_filename_name(k->path.c_str())));
    // A file of another folder is named whole.
    const std::string name = daz_html_text(dir == folder ? daz_filename_name(k->path.c_str()) : k->path);
    const std::string aside = daz_html_text(dir == folder ? daz_filename_name(k->kept.c_str()) : k->kept);
    if (k->changes)
      snprintf(item, sizeof item, getLS("lsk_ana_compute_item_2", true), name.c_str(),
               calculChangesText(k->changes).c_str(), aside.c_str());
    else
      snprintf(item, sizeof item, getLS("lsk_ana_compute_item_1", true), name.c_str(), aside.c_str());
    const std::string line = std::string("<li>") + item + "</li>";
    if (static_cast<long>(list.size() + line.size()) > room) break;
    list += line;
    told++;
  }
  if (told < kept.size()) {
    snprintf(item, sizeof item, getLS("lsk_ana_compute_item_3", true), static_cast<int>(kept.size() - told));
    list += std::string("<li>") + item + "</li>";
  }
  if (warn)
    Bq->warning(format.c_str(), daz_html_text(folder).c_str(), list.c_str());
  else
    Bq->info(format.c_str(), daz_html_text(folder).c_str(), list.c_str());
}

// Files whose results were made before their inputs changed, and files
// damaged or of something else, each told in a message of its own.
void tellKeptAside(const std::vector<CalculKeptFile>& kept) {
  std::vector<const CalculKeptFile*> changed, other;
  for (const CalculKeptFile& k : kept) (k.changes ? changed : other).push_back(&k);
  tellKeptAside(other, "lsk_ana_compute_4", true);
  tellKeptAside(changed, "lsk_ana_compute_5", false);
}

}  // namespace

double run_remaining_seconds(double elapsed, int toCompute, int n) {
  if (n <= 0) return 0;
  const int left = toCompute + 1 - n;
  return elapsed * left / n;
}

void run_status_text(char* text, int size, const char* analysis, const char* scene, const char* element,
                     int computed, int total, double remaining) {
  if (remaining < 0) remaining = 0;
  const int hours = (int)(remaining / 3600);
  remaining -= hours * 3600.0;
  const int minutes = (int)(remaining / 60);
  remaining -= minutes * 60.0;
  const int seconds = (int)remaining;
  // Names too long for the buffer are cut: the status bar shows the start.
  const int written = snprintf(text, size, "%s, %s, %s : Computing %i / %i, time remaining : %ih %imin %is", analysis,
                               scene, element, computed, total, hours, minutes, seconds);
  if (written < 0 && size > 0) text[0] = 0;
}

bool stop_computing_test() {
  const int n = ++nb_compute;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_t).count();
  run_status_text(ana_notif, sizeof ana_notif, ana_name, grp_name, elem_name, computed_points, tot_nb_points,
                  run_remaining_seconds(elapsed, points_to_compute, n));
  if (user_notif_o) {
    user_notif_o->copy_label(ana_notif);
    user_notif_o->value((float)computed_points);
    user_notif_o->redraw();
  }
  Fl::wait(0);
  if (mainProjView) mainProjView->make_current();
  return computation_on == 0;
}

void exe_stop_callback(Fl_Widget*, void*) {
  if (computation_on) stopped_by_user = true;
  computation_on = 0;
}

void run_quit_request() {
  static bool asking = false;
  if (!computation_on || asking || quit_after_run) return;
  asking = true;
  const bool stop = Bq->ask("%s", getLS("lsk_quit_running_1", true));
  asking = false;
  // The run may have ended while the question was open.
  if (!stop || !computation_on) return;
  quit_after_run = true;
  exe_stop_callback(nullptr, nullptr);
}

bool run_warning_repeated(const char* text) {
  if (!run_executing || !text) return false;
  return !run_warnings.insert(text).second;
}

void execute_selected_calcul() {
  if (!calculGlyphes || !anaDiag || computation_on) return;
  int selected = 0;
  for (int i = 0; i < calculGlyphes->count; i++)
    if (calculGlyphes->items[i].selected) selected++;
  if (!selected) {
    last_run_end = kRunNothing;
    Bq->info("%s", getLS("lsk_ana_compute_1", true));
    return;
  }
  hideIfShown(elemDiag);
  hideIfShown(courbesDiag);
  hideIfShown(viewDiag);
  hideIfShown(prefsDiag);
  main_stop_sequence();
  _wrk->show();
  Fl::flush();

  Projection* savedProj = mainProjView ? mainProjView->proj : nullptr;
  // Results drawn without the scene (a polyline's graph, a point's panel)
  // leave the view with no scene of its own: after the run it shows the
  // scene of those results, not an empty view.
  if (mainProjView && !savedProj && mainProjView->calcul && mainProjView->calcul->groupe) {
    mainProjView->groupe(mainProjView->calcul->groupe);
    savedProj = &mainProjView->calcul->groupe->view;
  }
  if (mainProjView) {
    mainProjView->proj = nullptr;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
    mainProjView->calcul = nullptr;
  }

  computation_on = 1;
  cur_cal = nullptr;
  stopped_by_user = false;
  run_warnings.clear();
  run_executing = true;
  runButton(true);

  bool failed = false;
  if (!mainProjView) {
    failed = true;
  } else {
    mainProjView->make_current();
    // The view draws with the state it had before the run, whatever the
    // computations set.
    glKeepDrawingState();
    // The view too small to hold the computing square: nothing can be
    // computed, and glInitCalcul has said why.
    if (glInitCalcul(mainProjView->w(), mainProjView->h()) != 1) failed = true;
  }
  const bool force = force_exec->value() != 0;
  // Complete results of a scene changed since are computed again.
  calculCheckScenes();
  // The results files kept aside are told once, when the run has ended.
  std::vector<CalculKeptFile> kept;
  calculKeptAsideInto(&kept);
  for (int i = 0; !failed && i < calculGlyphes->count; i++) {
    Glyphe* g = &calculGlyphes->items[i];
    Calcul* c = static_cast<Calcul*>(g->data);
    if (g->selected && c && (c->state != calculComplete || force)) {
      snprintf(ana_name, sizeof ana_name, "%s", c->analysis ? Key2Str(c->analysis->key) : "");
      copyTitle(elem_name, kGlypheElement, c->element);
      copyTitle(grp_name, kGlypheModele, c->groupe);
      nb_compute = 0;
      tot_nb_points = 0;
      if (c->element) {
        c->element->stopTest(stop_computing_test);
        tot_nb_points = c->element->countOn();
      }
      if (user_notif_o) {
        user_notif_o->maximum((float)tot_nb_points);
        user_notif_o->value(0);
        user_notif_o->redraw();
      }
      start_t = std::chrono::steady_clock::now();
      cur_cal = c;
      cals->redraw();
      c->Execute(force);
      if (c->element) c->element->stopTest(nullptr);
      cals->redraw();
    }
    if (!computation_on) break;
  }

  if (mainProjView) {
    // Events handled during the run may have made another context current.
    mainProjView->make_current();
    glGiveBackDrawingState();
  }

  // The run succeeded only when every selected computation is now complete.
  int complete = 0;
  for (int i = 0; i < calculGlyphes->count; i++) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (calculGlyphes->items[i].selected && c && c->state == calculComplete) complete++;
  }
  calculKeptAsideInto(nullptr);
  const bool stopped = stopped_by_user;
  run_executing = false;
  run_warnings.clear();
  computation_on = 0;
  cur_cal = nullptr;
  stopped_by_user = false;
  if (user_notif_o) {
    user_notif_o->value(0);
    user_notif_o->redraw();
  }
  _wrk->hide();
  force_exec->value(0);
  if (complete == selected && !failed) {
    last_run_end = kRunComplete;
    Bq->notify("Ok.");
  } else if (stopped) {
    last_run_end = kRunStopped;
    Bq->notify(getLS("lsk_ana_compute_2", true), complete, selected);
  } else {
    last_run_end = kRunFailed;
    Bq->notify(getLS("lsk_ana_compute_3", true), complete, selected);
  }
  runButton(false);
  cals->redraw();
  if (mainProjView) {
    mainProjView->proj = savedProj;
    mainProjView->needsRedraw = 1;
    mainProjView->redraw();
  }
  tellKeptAside(kept);
  if (quit_after_run) {
    quit_after_run = false;
    // Cancelling the save questions keeps the program running.
    bqQuitAction();
  }
}
