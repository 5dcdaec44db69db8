// The analyses manager: the window in which analyses, scenes and analysis
// elements are crossed into computations, and every computation of the work
// is listed with its state, reordered, sorted, deleted, viewed, exported and
// run. Built on first use and kept for the whole run.
#pragma once

#include <FL/Fl_Menu_Item.H>

#include "gui/dialog_base.h"
#include "gui/main_actions.h"

class Calcul;
class Fl_Group;
class Fl_Image;
class dazButton;
class dazCheckButton;
struct Glyphe;

// The computations list: one row per computation with its state mark, its
// analysis, scene and element; the running computation's row is marked. It
// ignores every event while a run is on.
class bq_calcul_browser : public bq_glyphe_browser {
 public:
  using bq_glyphe_browser::bq_glyphe_browser;
  ~bq_calcul_browser() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
  void item_draw(void* item, int x, int y, int w, int h) const override;
  void double_click(void* item) override;
};

// The elements list: a double click opens the element.
class bq_element_browser : public bq_glyphe_browser {
 public:
  using bq_glyphe_browser::bq_glyphe_browser;
  ~bq_element_browser() override;
  void double_click(void* item) override;
};

extern bq_dialog* anaDiag;
extern int cal_sort_by;
extern unsigned char sort_up;
extern int max_model_pix_len;
extern int modele_x;
extern int elem_x;
extern bq_glyphe_browser* a_type;
extern bq_glyphe_browser* a_groupe;
extern bq_element_browser* a_elem;
extern bq_calcul_browser* cals;
extern Fl_Group* e_grp;
extern Fl_Group* cal_grp;
extern dazCheckButton* force_exec;
extern dazButton* a_add;
extern dazButton* ana_sort;
extern dazButton* _exe;
extern Fl_Group* _wrk;
extern Fl_Image* a_done;
extern Fl_Image* a_todo;
extern Fl_Image* a_stopped;
// Shown by no widget; its callback does nothing.
extern Fl_Menu_Item analyses_menu[];

// Builds the window on the first call; unticks force_exec, shows the window
// and refreshes it.
void bqAnalyseDialog();
// Refreshes the lists after scenes, elements or computations changed
// elsewhere; nothing before the window is built.
void update_analyses_diag();
// The faces of a scene changed (volumes, trees, a transformation, an
// appended file, deleted faces, other properties): computations whose
// results no longer describe their scene are shown as to do at once, not
// when the list happens to be drawn again.
void analyses_scenes_changed();
// The window's actions by code: 51 add, 57 help, 59 delete, 64 view,
// 66 export all, 71 run, 74 merge, 120/121/124/1000 sort, 202/203 move,
// 666 window hidden.
void ana_dis_callback(Fl_Widget* w, void* code);
// The elements list's tools: 55 open the element, 59 delete.
void ana_elem_dis_callback(Fl_Widget* w, void* code);
void view_selected_element();
// The first selected complete computation: a one-point sky opening, view
// lengths or visibility straight in the view, others in the results window.
void view_selected_calcul();
// The sort key of a computation entry for the column last sorted by.
const char* sort_value_str(Glyphe* entry);
void set_model_pix_len();
void analyses_menu_cb(Fl_Widget* w, void* data);

// The window's action by code, as a plain function (also for tests).
void ana_action(int code);
// Whether the manager (or anything else) may change computations, elements
// or scenes now: false while a run is on or a file loads.
bool ana_changes_allowed();
