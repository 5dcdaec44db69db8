// Multi-criteria ranking in the GUI: a window that shows a ranking problem
// (criteria by propositions) as an editable table and its results as the two
// orders and the two outclassing graphs, and the generator of a ranking
// problem file from the selected analyses, scenes and elements.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Table_Row.H>

class Analysis;
class Element;
class Fl_Widget;
class Groupe;
class PromeData;
class bq_dialog;

// The table: one row per criterion, the criterion's fields then one column
// per proposition.
class PromeDataTable : public Fl_Table_Row {
 public:
  PromeDataTable(int x, int y, int w, int h, const char* label = 0);
  ~PromeDataTable() override;

  // Fills the table from the problem: five criterion columns (weight,
  // maximise, preference function, q, p) with `allFields`, else two; the
  // proposition values are entry fields with `editValues`. Nothing without
  // a problem.
  void SetData(PromeData* data, bool allFields, bool editValues);
  static void event_callback(Fl_Widget* widget, void* data);
  static void event_callback2();

  static PromeData* prome_data;  // the problem shown; not owned
  static int crit_n_fields;      // criterion columns: 5 or 2

  unsigned char editValues;
  unsigned char allFields;

 protected:
  void draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) override;

 private:
  // Puts every cell widget back in its cell after a resize.
  void placeWidgets();
};

// The results: the orders without and with weights and the outclassing
// graphs; only the frames and a message while the problem has no ranking.
class PromeResultsView : public Fl_Box {
 public:
  PromeResultsView(int x, int y, int w, int h, const char* label = 0);
  ~PromeResultsView() override;
  void draw() override;

  PromeData* data;  // not owned; null: frames only
};

extern bq_dialog* promeDiag;
extern PromeData* edited_prome;
extern PromeDataTable* g_data;
extern PromeResultsView* prome_res;
extern const char* crit_fields_header[5];

// Shows a problem; the window owns it from then on (any shown before is
// destroyed). Null only closes the window.
void bqPromeDialog(PromeData* data, bool allFields, bool editValues);
// Reads the problem file and shows it; nothing without a path.
void bqPromeDialog(char* path, bool allFields, bool editValues);
// 3000 add a criterion, 4000 add a proposition, 5000 save, 6000 load,
// 10000 results, 11000 back to the data, 666 window hidden.
void prome_dis_callback(Fl_Widget* widget, void* code);
// Edits of a criterion's field in the table: code = row x fields + column.
void data_table_cb(Fl_Widget* widget, void* code);
// Whether the problem shown changed since it was shown, saved or loaded.
bool bqPromeChanged();

// The selected analyses, scenes and elements in registry order (flag 0; any
// other flag collects nothing). The arrays hold room for the registries'
// counts; the counts are written back.
void mca_collect_AGE(int flag, Analysis** analyses, Groupe** scenes, Element** elements, int* nAnalyses,
                     int* nScenes, int* nElements);
// Checks the selection (two scenes, an element and an analysis) and asks
// whether to go on when some computations are not complete: 1 go on, -1 not.
int bqMCAnalysisPrepare();
// Writes the ranking problem of the selection: the scenes are the
// propositions, each analysis-element pair (each point of a several-point
// element) a criterion, the values those of the complete computations. 1, or
// -1 after a message.
int bqMCAnalysisGenerateFile(char* path);
