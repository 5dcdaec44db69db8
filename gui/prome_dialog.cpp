/*
 * Builds the window that edits a Promethee multi-criteria problem and shows its ranking, and
 * writes such a problem from the analyses, scenes and elements selected in the main lists. The
 * table edits one shared problem in place, through callbacks that find their cell from a number
 * packed in the widget's user data. The results view borrows that problem once it has been
 * computed and classified. The buttons go through one dispatcher, told apart by their codes. The
 * window state lives in file-level pointers, so one problem is open at a time, and opening another
 * replaces it. The file generator works without the window: it collects the selection, then writes
 * criteria and values in the same order.
 */
#include "gui/prome_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Counter.H>
#include <FL/fl_draw.H>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/promethee.h"
#include "core/bq.h"
#include "core/locale.h"
#include "gui/dialog_base.h"
#include "gui/main_window.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_parse.h"
#include "toolkit/daz_widgets.h"

bq_dialog* promeDiag = nullptr;
// Owned here: bqPromeDialog takes the problem over, and it is deleted when another replaces it or
// when the window is forgotten.
PromeData* edited_prome = nullptr;
PromeDataTable* g_data = nullptr;
PromeResultsView* prome_res = nullptr;
const char* crit_fields_header[5] = {"Weight", "Max.", "Pref. Fn", "Q", "P"};

// Static because the cell callbacks receive just a widget and a number; they reach the problem
// being edited through it.
PromeData* PromeDataTable::prome_data = nullptr;
// Number of criterion columns before the first proposition, 5 or 2. It is also the divisor that
// unpacks the cell codes, so it must match the value SetData used to build the widgets.
int PromeDataTable::crit_n_fields = 5;

namespace {

Fl_Button* add_crit = nullptr;
Fl_Button* add_prop = nullptr;
Fl_Button* prome_save = nullptr;
Fl_Button* prome_load = nullptr;
// One button for both directions: showResults swaps its label and its code.
Fl_Button* results_button = nullptr;
// Edits, added criteria or propositions not yet saved.
bool prome_changed = false;

// FLTK takes a colour above 255 as red, green and blue bytes followed by a zero byte, here 0x80,
// 0x00, 0x80, a purple. A value below 256, as on the next line, is an index in its colour map.
constexpr Fl_Color kWeightedColour = 0x80008000;
constexpr Fl_Color kUnweightedColour = 216;

// The window asks before it closes on edits that were never saved.
class PromeWindow : public bq_dialog {
 public:
  PromeWindow(int w, int h, const char* label) : bq_dialog(w, h, label) {}
  void hide() override {
    // Answering no leaves the window open with its edits. The visible() test avoids asking again
    // for a window already hidden, and without Bq there is nobody to ask, so it closes.
    if (prome_changed && visible() && Bq && !Bq->ask("%s", getLS("lsk_ana_prome_6", true))) return;
    bq_dialog::hide();
  }
};

// Ends the session: frees the problem, then clears each pointer into the window so that later
// calls find null and do nothing.
void forgetWindow() {
  delete edited_prome;
  edited_prome = nullptr;
  PromeDataTable::prome_data = nullptr;
  if (promeDiag) {
    // The hook goes first, so that hiding the window during its deletion cannot come back here
    // through hideHook.
    promeDiag->hook = nullptr;
    // Deletion is deferred to the event loop, since this may run from inside the window's own
    // callback or hide().
    Fl::delete_widget(promeDiag);
  }
  promeDiag = nullptr;
  g_data = nullptr;
  prome_res = nullptr;
  add_crit = add_prop = prome_save = prome_load = results_button = nullptr;
  prome_changed = false;
}

// Passes the closing code on as if a button had sent it, so that closing is handled in
// prome_dis_callback with the rest.
void hideHook(bq_dialog*, int code) { prome_dis_callback(nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(code))); }

// The code becomes the callback's user data; prome_dis_callback switches on it.
Fl_Button* smallButton(int x, int y, int w, const char* label, int code) {
  Fl_Button* b = new dazButton(x, y, w, 25, label);
  b->labelsize(12);
  b->callback(prome_dis_callback, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
  return b;
}

// Row colours alternate between two greys.
Fl_Color rowColour(int row) { return row % 2 ? 52 : 50; }

// Every proposition value of every criterion, kept in step with the table.
void storeValue(Fl_Widget* widget, void* code) {
  PromeData* data = PromeDataTable::prome_data;
  if (!data) return;
  const intptr_t u = reinterpret_cast<intptr_t>(code);
  // The code is criterion * 1000000 + proposition: 2000003 gives criterion 2, proposition 3. This
  // packing does not depend on the number of criterion columns.
  const int r = static_cast<int>(u / 1000000), p = static_cast<int>(u % 1000000);
  if (r >= data->ncritere || p >= data->nproposition) return;
  PromeProposition* prop = data->propositions[p];
  // A proposition may hold fewer values than there are criteria. SetData shows 0 for such a cell,
  // and an edit there is not stored.
  if (r >= prop->nvaleurs) return;
  prop->valeurs[r] = static_cast<dazFloatField*>(widget)->value();
  // Results computed earlier no longer match the values.
  data->computed = 0;
  prome_changed = true;
}

}  // namespace

bool bqPromeChanged() { return prome_changed; }

// ---------------------------------------------------------------- table

PromeDataTable::PromeDataTable(int x, int y, int w, int h, const char* label)
    : Fl_Table_Row(x, y, w, h, label), editValues(0), allFields(1) {
  // Closes the group the base constructor opened, so that widgets created next do not land in the
  // table.
  end();
}

PromeDataTable::~PromeDataTable() {}

// Table events need no action: the widgets in the cells report edits through their own callbacks.
void PromeDataTable::event_callback(Fl_Widget*, void*) {}
void PromeDataTable::event_callback2() {}

// Rebuilds the whole table from the problem. With all, a criterion has five columns (weight,
// maximise, function, Q, P), otherwise the first two. With edit, the values get fields; without
// it, draw_cell paints them as text. The table keeps the pointer and does not own the problem.
void PromeDataTable::SetData(PromeData* data, bool all, bool edit) {
  if (!data) return;
  const int fields = all ? 5 : 2;
  clear();
  allFields = all;
  editValues = edit;
  // Set before any widget is made: the codes below are packed with this count and unpacked with
  // the static copy.
  crit_n_fields = fields;
  prome_data = data;
  rows(data->ncritere);
  cols(fields + data->nproposition);
  callback(event_callback);
  begin();
  for (int r = 0; r < data->ncritere; r++) {
    PromeCritere* c = data->criteres[r];
    for (int col = 0; col < cols(); col++) {
      int X, Y, W, H;
      find_cell(CONTEXT_TABLE, r, col, X, Y, W, H);
      // Row and column in one number: with five fields, row 2, column 3 gives 13, and
      // data_table_cb gets back 13 / 5 = 2 and 13 % 5 = 3.
      void* u = reinterpret_cast<void*>(static_cast<intptr_t>(r * fields + col));
      if (col == 0) {
        Fl_Counter* weight = new Fl_Counter(X + 2, Y + (H - 16) / 2, W - 4, 16);
        weight->type(FL_SIMPLE_COUNTER);
        weight->bounds(1, 10);
        weight->step(1);
        weight->value(c->poids);
        weight->callback(data_table_cb, u);
      } else if (col == 1) {
        Fl_Check_Button* maxp = new Fl_Check_Button(X + (W - 20) / 2, Y + (H - 20) / 2, 20, 20);
        maxp->value(c->maxp != 0);
        maxp->callback(data_table_cb, u);
      } else if (col == 2 && all) {
        Fl_Choice* fn = new Fl_Choice(X, Y + (H - 18) / 2, W - 2, 18);
        fn->textsize(11);
        for (int k = 0; k < kPromePrefFnCount; k++) fn->add(promePrefFnArray[k].name);
        // A function index outside the known list shows as the first entry; the criterion itself
        // keeps its index until the user chooses.
        fn->value(c->fn >= 0 && c->fn < kPromePrefFnCount ? c->fn : 0);
        fn->callback(data_table_cb, u);
      } else if (col < fields) {
        dazFloatField* param = new dazFloatField(X + 2, Y + (H - 16) / 2, W - 4, 16);
        param->value(col == 3 ? c->param1 : c->param2);
        param->callback(data_table_cb, u);
        // Stores at each change rather than when the field is left, so pressing Save or Results
        // straight after typing uses the new value.
        param->when(FL_WHEN_CHANGED);
      } else if (edit) {
        const int p = col - fields;
        dazFloatField* value = new dazFloatField(X + 2, Y + (H - 18) / 2, W - 4, 18);
        PromeProposition* prop = data->propositions[p];
        value->value(r < prop->nvaleurs ? prop->valeurs[r] : 0.0f);
        value->callback(storeValue, reinterpret_cast<void*>(static_cast<intptr_t>(r * 1000000 + p)));
        value->when(FL_WHEN_CHANGED);
      }
    }
  }
  end();
  col_width_all(60);
  row_height_all(25);
  if (cols() > 1) col_width(1, 35);
  if (all && cols() > 4) {
    col_width(2, 80);
    col_width(3, 50);
    col_width(4, 50);
  }
  // fl_width measures in the current font, so the font must be set before the names are measured.
  fl_font(1, 11);
  int header = row_header_width();
  for (int r = 0; r < data->ncritere; r++) {
    int wide = static_cast<int>(fl_width(data->criteres[r]->nom)) + 10;
    if (wide > header) header = wide;
  }
  // The header grows to the longest criterion name and is never narrowed here, even on a refill.
  row_header_width(header);
  for (int p = 0; p < data->nproposition; p++) {
    int wide = static_cast<int>(fl_width(data->propositions[p]->nom));
    // A name of 51 pixels or more no longer fits the default 60 with its margin: one 70 wide gets
    // a column of 80.
    if (wide >= 51) col_width(fields + p, wide + 10);
  }
  // The widgets were created with the sizes in force before the widths above were set, so they
  // must be moved to their final cells.
  placeWidgets();
}

void PromeDataTable::placeWidgets() {
  // Widgets carry their cell in their user data; move each one back.
  for (int i = 0; i < children(); i++) {
    Fl_Widget* w = child(i);
    int r, col;
    // The callback tells which packing the user data follows. Children with neither callback, such
    // as the table's own scrollbars, are left alone.
    if (w->callback() == storeValue) {
      const intptr_t u = reinterpret_cast<intptr_t>(w->user_data());
      r = static_cast<int>(u / 1000000);
      col = crit_n_fields + static_cast<int>(u % 1000000);
    } else if (w->callback() == data_table_cb) {
      const intptr_t u = reinterpret_cast<intptr_t>(w->user_data());
      r = static_cast<int>(u / crit_n_fields);
      col = static_cast<int>(u % crit_n_fields);
    } else {
      continue;
    }
    if (r >= rows() || col >= cols()) continue;
    int X, Y, W, H;
    find_cell(CONTEXT_TABLE, r, col, X, Y, W, H);
    // The check box stays a centred 20-pixel square; the other widgets stretch with the column and
    // keep their height.
    if (col == 1 && w->callback() == data_table_cb)
      w->resize(X + (W - 20) / 2, Y + (H - 20) / 2, 20, 20);
    else
      w->resize(X + 2, Y + (H - w->h()) / 2, W - 4, w->h());
  }
}

// Paints headers, and the values when they are not editable. The criterion columns hold real
// widgets, so their cells are not painted here.
void PromeDataTable::draw_cell(TableContext context, int row, int col, int x, int y, int w, int h) {
  if (!visible_r()) return;
  PromeData* data = prome_data;
  switch (context) {
    case CONTEXT_STARTPAGE:
      fl_font(0, 11);
      return;
    case CONTEXT_ROW_HEADER:
      if (!data || row >= data->ncritere) return;
      fl_push_clip(x, y, w, h);
      fl_draw_box(FL_FLAT_BOX, x, y, w, h, rowColour(row));
      fl_color(45);
      fl_rect(x, y, w, h);
      fl_color(72);
      fl_font(0, 11);
      fl_draw(data->criteres[row]->nom, x + 2, y + 2, w - 2, h - 2, FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
      fl_pop_clip();
      return;
    case CONTEXT_COL_HEADER: {
      fl_push_clip(x, y, w, h);
      fl_draw_box(FL_FLAT_BOX, x, y, w, h, col_header_color());
      fl_color(45);
      fl_rect(x, y, w, h);
      fl_font(1, 11);
      if (col < crit_n_fields) {
        fl_color(72);
        fl_draw(crit_fields_header[col], x, y, w, h, FL_ALIGN_CENTER);
      } else if (data && col - crit_n_fields < data->nproposition) {
        fl_draw_box(FL_FLAT_BOX, x + 2, y + 2, w - 4, h - 4, 39);
        fl_color(FL_WHITE);
        fl_draw(data->propositions[col - crit_n_fields]->nom, x, y, w, h, FL_ALIGN_CENTER);
      }
      fl_pop_clip();
      return;
    }
    case CONTEXT_CELL: {
      if (editValues || !data || col < crit_n_fields || row >= data->ncritere) return;
      const int p = col - crit_n_fields;
      if (p >= data->nproposition) return;
      PromeProposition* prop = data->propositions[p];
      char text[32];
      // Three decimals are for display; the stored value keeps its precision. A criterion the
      // proposition has no value for reads 0.000.
      snprintf(text, sizeof text, "%.3f", row < prop->nvaleurs ? prop->valeurs[row] : 0.0f);
      fl_push_clip(x, y, w, h);
      fl_draw_box(FL_FLAT_BOX, x, y, w, h, rowColour(row));
      fl_color(47);
      fl_rect(x, y, w, h);
      fl_color(136);
      fl_font(1, 11);
      fl_draw(text, x, y, w, h, FL_ALIGN_CENTER);
      fl_pop_clip();
      return;
    }
    // The table sends this when a row or column changes size; the child widgets do not follow by
    // themselves.
    case CONTEXT_RC_RESIZE:
      placeWidgets();
      return;
    default:
      return;
  }
}

// Writes a criterion widget back into the problem. The column decides both the field and the
// widget type, so these casts must agree with what SetData created for that column.
void data_table_cb(Fl_Widget* widget, void* code) {
  PromeData* data = PromeDataTable::prome_data;
  const int fields = PromeDataTable::crit_n_fields;
  if (!data || fields <= 0) return;
  const int u = static_cast<int>(reinterpret_cast<intptr_t>(code));
  const int r = u / fields;
  if (r < 0 || r >= data->ncritere) return;
  PromeCritere* c = data->criteres[r];
  switch (u % fields) {
    case 0:
      c->poids = static_cast<float>(static_cast<Fl_Counter*>(widget)->value());
      break;
    case 1:
      c->maxp = static_cast<Fl_Check_Button*>(widget)->value() ? 1 : 0;
      break;
    case 2:
      c->fn = static_cast<Fl_Choice*>(widget)->value();
      break;
    case 3:
      c->param1 = static_cast<dazFloatField*>(widget)->value();
      break;
    case 4:
      c->param2 = static_cast<dazFloatField*>(widget)->value();
      break;
  }
  data->computed = 0;
  prome_changed = true;
}

// ---------------------------------------------------------------- results

PromeResultsView::PromeResultsView(int x, int y, int w, int h, const char* label)
    : Fl_Box(x, y, w, h, label), data(nullptr) {}

PromeResultsView::~PromeResultsView() {}

namespace {

Fl_Color propColour(Fl_Color side) { return side; }

// One order on its axis: positions by net flow between the first and the
// last proposition; with equal end flows every proposition stands at the
// middle of the axis.
struct OrderPlace {
  // Vertical offsets for one axis. Even names sit above the line and odd ones below it, which
  // keeps neighbours' names apart.
  int title, axis, tickTop, tickBottom, best, nameEven, nameOdd;  // below the view's top
};
const OrderPlace kUnweightedPlace = {20, 70, 50, 90, 45, 54, 76};
const OrderPlace kWeightedPlace = {120, 160, 130, 190, 135, 144, 166};

// Draws one ranking. The order must be sorted from best to worst on the flow that flux selects,
// since its two ends give the scale. A null or empty order leaves a bare axis.
void drawOrder(PromeResultsView* view, PromeProposition** order, int n, int flux, const OrderPlace& at,
               Fl_Color colour, const char* title) {
  const int top = view->y();
  const int x = view->x(), w = view->w();
  const int xl = x + 40, xr = x + w - 40;
  fl_color(colour);
  fl_font(1, 12);
  fl_draw(title, x + 20, top + at.title, w - 40, 0, FL_ALIGN_CENTER);
  daz_fl_arrow_options(56, 7, 60);
  fl_color(56);
  daz_fl_arrow(xl, top + at.axis, x + w - 10, top + at.axis);
  fl_color(FL_WHITE);
  fl_line(xl, top + at.tickTop, xl, top + at.tickBottom);
  fl_line(xr, top + at.tickTop, xr, top + at.tickBottom);
  if (!order || n <= 0) return;
  fl_font(0, 12);
  fl_color(56);
  const char* best = "Best solution : ";
  fl_draw(best, xl, top + at.best);
  fl_color(propColour(colour));
  // The order runs from the greatest net flow down: the best comes first.
  fl_draw(order[0]->nom, xl + static_cast<int>(fl_width(best)), top + at.best);
  // Along the axis the flows grow to the right, from the lowest at xl to the
  // greatest at xr; with one flow for all, everyone stands in the middle.
  const float low = order[n - 1]->flux[flux], high = order[0]->flux[flux];
  const float span = high - low;
  for (int i = 0; i < n; i++) {
    int px = (xl + xr) / 2;
    // The scale runs over w - 80 pixels. In a view 590 wide with flows from -0.5 to 0.5, a flow of
    // 0 lands 0.5 * 510 / 1 = 255 pixels from the left end. A span or flow that is not finite must
    // not reach the integer cast, so its proposition keeps the middle.
    if (std::isfinite(span) && span > 0.0f && std::isfinite(order[i]->flux[flux]))
      px = xl + static_cast<int>((order[i]->flux[flux] - low) * (w - 80) / span);
    fl_color(propColour(colour));
    fl_pie(px - 6, top + at.axis - 6, 12, 12, 0, 360);
    fl_color(49);
    fl_arc(px - 6, top + at.axis - 6, 12, 12, 0, 360);
    fl_color(136);
    fl_font(0, 10);
    fl_draw(order[i]->nom, px - 50, i % 2 ? top + at.nameOdd : top + at.nameEven, 100, 0, FL_ALIGN_CENTER);
  }
}

// One outclassing graph: the propositions on an ellipse, an arrow from each
// to every one it outclasses (higher positive and lower negative flow).
void drawGraph(PromeResultsView* view, PromeProposition** order, int n, int cx, int cy, int r, int s,
               Fl_Color colour, Fl_Color under) {
  std::vector<int> px(n), py(n);
  for (int k = 0; k < n; k++) {
    // Dividing by n + 0.75 leaves a wider gap between the last node and the first. For three
    // propositions the step is 96 degrees, so they stand at 90, 186 and 282, anticlockwise from
    // the top.
    const double a = (90.0 + k * 360.0 / (n + 0.75)) * M_PI / 180.0;
    px[k] = cx + static_cast<int>(r * cos(a));
    // Subtracted because window y grows downwards.
    py[k] = cy - static_cast<int>(s * sin(a));
  }
  // Node k is the k-th from the end of the order.
  auto prop = [&](int k) { return order[n - 1 - k]; };
  for (int k = 0; k < n; k++) {
    fl_color(under);
    fl_pie(px[k] - 8, py[k] - 8, 16, 16, 0, 360);
    daz_fl_arrow_options(colour, 6, 30);
    for (int j = 0; j < n; j++) {
      if (j == k) continue;
      // Both comparisons are strict and both must hold: equal flows, or one better and one worse,
      // draw no arrow either way.
      if (!(prop(j)->flux[kFluxPlus] < prop(k)->flux[kFluxPlus] &&
            prop(j)->flux[kFluxMoins] > prop(k)->flux[kFluxMoins]))
        continue;
      // The arrow ends on the ellipse 7 pixels inside the target.
      const double a = (90.0 + j * 360.0 / (n + 0.75)) * M_PI / 180.0;
      const int ex = cx + static_cast<int>((r - 7) * cos(a)), ey = cy - static_cast<int>((s - 7) * sin(a));
      fl_color(colour);
      daz_fl_arrow(px[k], py[k], ex, ey);
    }
    fl_color(colour);
    // Painted after the node's own arrows, to cover where they start. The disc has a radius of 6,
    // so arrow tips, 7 pixels from the centre, stay clear of it.
    fl_pie(px[k] - 6, py[k] - 6, 12, 12, 0, 360);
    fl_color(56);
    fl_font(0, 10);
    fl_draw(prop(k)->nom, px[k] - 50, py[k] + 7 + 10, 100, 0, FL_ALIGN_CENTER);
  }
  (void)view;
}

}  // namespace

void PromeResultsView::draw() {
  const int X = x(), Y = y(), W = w(), H = h();
  fl_push_clip(X, Y, W, H);
  draw_box();
  // Both orders must exist; with one missing, neither is drawn and the message below appears
  // instead.
  const bool ranked = data && data->classement && data->classementPondere && data->nproposition > 0;
  const int n = ranked ? data->nproposition : 0;
  drawOrder(this, ranked ? data->classement : nullptr, n, kFluxNet, kUnweightedPlace, kUnweightedColour,
            "Global order without weights");
  drawOrder(this, ranked ? data->classementPondere : nullptr, n, kFluxNetPondere, kWeightedPlace,
            kWeightedColour, "Global order with weights");
  if (!ranked) {
    // Nothing is ranked: say so rather than leave empty axes.
    fl_color(56);
    fl_font(1, 12);
    const char* nothing = getLS("lsk_ana_prome_7", true);
    fl_draw(nothing, X + 20, Y + 230, W - 40, 20, FL_ALIGN_CENTER);
    fl_pop_clip();
    return;
  }
  fl_color(56);
  fl_font(1, 12);
  fl_draw("Outclassing graph", X, Y + 210, W, 0, FL_ALIGN_CENTER);
  const int r = (W - 100) / 5;
  // Half height of the ellipses, under the titles and less one pixel per proposition. With H 360,
  // Y 5 and four propositions it is (360 - 225 - 50 - 4) / 2 = 40.
  const int s = (H - (Y + 220) - 50 - n) / 2;
  const int yc = Y + 245 + s;
  fl_color(kUnweightedColour);
  fl_draw("Without weights", X + 50, Y + 220, 2 * r, 0, FL_ALIGN_CENTER);
  fl_color(kWeightedColour);
  fl_draw("With weights", X + W - 50 - 2 * r, Y + 220, 2 * r, 0, FL_ALIGN_CENTER);
  // A low view or a long list can bring this to zero or less; the graphs are then left out and the
  // titles stay.
  if (s > 0) {
    drawGraph(this, data->classement, n, X + 50 + r, yc, r, s, kUnweightedColour, 47);
    drawGraph(this, data->classementPondere, n, X + W - 50 - r, yc, r, s, kWeightedColour, 45);
  }
  fl_pop_clip();
}

// ---------------------------------------------------------------- window

void bqPromeDialog(PromeData* data, bool allFields, bool editValues) {
  // Reopening the same problem, for instance with other flags, must not free it.
  if (edited_prome != data) delete edited_prome;
  edited_prome = nullptr;
  if (promeDiag) {
    promeDiag->hook = nullptr;
    Fl::delete_widget(promeDiag);
    promeDiag = nullptr;
  }
  prome_changed = false;
  if (!data) return;
  if (mainWindow) mainWindow->show();
  Fl_Group* saved = Fl_Group::current();
  // With no current group the new window is a top-level one, not a child of whatever group was
  // being built. The caller's group is put back at the end.
  Fl_Group::current(nullptr);
  PromeWindow* win = new PromeWindow(600, 400, "Multi-Criteria analysis (Promethee Method)");
  promeDiag = win;
  prome_res = new PromeResultsView(5, 5, 590, 360);
  prome_res->box(FL_BORDER_BOX);
  prome_res->color(daz_on_color);
  prome_res->labelfont(daz_label_font);
  prome_res->labelsize(daz_label_size);
  prome_res->labelcolor(daz_label_color);
  prome_res->hide();
  // Table and results view fill the same rectangle; showResults hides one and shows the other.
  g_data = new PromeDataTable(5, 5, 590, 360);
  g_data->col_header(1);
  g_data->col_header_height(20);
  g_data->col_header_color(52);
  g_data->col_resize(1);
  g_data->col_resize_min(35);
  g_data->row_header(1);
  g_data->row_header_width(100);
  g_data->row_header_color(50);
  g_data->row_resize(1);
  g_data->row_resize_min(30);
  g_data->when(FL_WHEN_RELEASE);
  g_data->box(FL_NO_BOX);
  g_data->color(daz_on_color);
  g_data->selection_color(95);
  g_data->labelfont(daz_label_font);
  g_data->labelsize(daz_label_size);
  g_data->labelcolor(daz_label_color);
  win->add(g_data);
  g_data->SetData(data, allFields, editValues);
  // SetData made the table the current group while it ran, so the window is opened again to
  // receive the buttons.
  win->begin();
  results_button = smallButton(470, 370, 110, "Results >>", 10000);
  results_button->labelfont(FL_BOLD);
  if (editValues) {
    add_crit = smallButton(60, 370, 80, "Add criteria", 3000);
    add_prop = smallButton(150, 370, 100, "Add proposition", 4000);
  }
  prome_save = smallButton(260, 370, 40, "Save", 5000);
  prome_load = smallButton(310, 370, 40, "Load", 6000);
  diag_help_button(win, prome_dis_callback);
  win->end();
  win->set_non_modal();
  win->hook = hideHook;
  win->resizable(prome_res);
  win->size_range(600, 400);
  Fl_Group::current(saved);
  edited_prome = data;
  win->show();
}

// The file is read before anything is replaced: when that fails, the error is shown and the window
// already open stays.
void bqPromeDialog(char* path, bool allFields, bool editValues) {
  if (!path) return;
  PromeData* data = bqPromeReadDataFromFile(path);
  if (!data) {
    if (Bq) Bq->error(getLS("lsk_ana_prome_8", true), path);
    return;
  }
  bqPromeDialog(data, allFields, editValues);
}

namespace {

// Adds a criterion or a proposition named by the user and refills the table
// so that its cells get their fields at once.
void addNamed(bool criterion) {
  if (!edited_prome || !g_data) return;
  const char* name =
      daz_get_string_from_user(criterion ? "Criteria name :" : "Proposition name :", "", "OK", "Cancel", 6);
  if (!name) return;
  int added;
  if (criterion) {
    PromeCritere* c = new PromeCritere();
    c->name(name);
    added = edited_prome->add(c, true);
    // A refused addition leaves the object with this function, which deletes it. Once accepted it
    // belongs to the problem.
    if (added < 0) delete c;
  } else {
    PromeProposition* p = new PromeProposition();
    p->name(name);
    added = edited_prome->add(p, true);
    if (added < 0) delete p;
  }
  if (added < 0) return;
  edited_prome->computed = 0;
  prome_changed = true;
  // A full refill with the same flags: the new row or column changes the cell layout, and each
  // cell needs its own widget.
  g_data->SetData(edited_prome, g_data->allFields, g_data->editValues);
  g_data->redraw();
}

// Switches the window between table and results. Adding and loading are hidden with the results,
// while saving stays available.
void showResults(bool results) {
  if (!g_data || !prome_res || !results_button) return;
  if (results) {
    g_data->hide();
    if (add_crit) add_crit->hide();
    if (add_prop) add_prop->hide();
    if (prome_load) prome_load->hide();
    prome_res->data = nullptr;
    // An empty problem is not computed, and classifying runs only after computing returned 1. On
    // any failure the view's data stays null and it says that nothing is ranked.
    if (edited_prome && edited_prome->ncritere > 0 && edited_prome->nproposition > 0 &&
        edited_prome->Compute() == 1 && edited_prome->Classify() == 1)
      prome_res->data = edited_prome;
    results_button->label("<< Analysis Data");
    results_button->labelsize(11);  // the longer label fits the button
    // The next press then asks for the way back: 10000 shows the results, 11000 the table.
    results_button->user_data(reinterpret_cast<void*>(11000));
    prome_res->show();
  } else {
    prome_res->hide();
    g_data->show();
    if (add_crit) add_crit->show();
    if (add_prop) add_prop->show();
    if (prome_load) prome_load->show();
    results_button->label("Results >>");
    results_button->labelsize(12);
    results_button->user_data(reinterpret_cast<void*>(10000));
  }
  if (promeDiag) promeDiag->redraw();
}

}  // namespace

void prome_dis_callback(Fl_Widget*, void* code) {
  switch (static_cast<int>(reinterpret_cast<intptr_t>(code))) {
    case 3000:
      addNamed(true);
      break;
    case 4000:
      addNamed(false);
      break;
    case 5000: {
      if (!edited_prome) break;
      const char* path = daz_get_file(1, nullptr, "untitled.xml");
      if (!path) break;
      const int written = bqPromeWriteDataToFile(edited_prome, path);
      if (written == 1) {
        // Cleared only once the write succeeded, so after a failed save the window still asks
        // before closing.
        prome_changed = false;
        if (Bq) Bq->notify(getLS("lsk_ana_prome_9", true), path);
      } else if (Bq) {
        Bq->error(getLS("lsk_ana_prome_5", true), path);
      }
      break;
    }
    case 6000: {
      // Asked before the file chooser opens; refusing keeps the current problem and its edits.
      if (prome_changed && Bq && !Bq->ask("%s", getLS("lsk_ana_prome_6", true))) break;
      const char* chosen = daz_get_file(0, nullptr, nullptr);
      if (!chosen) break;
      // A writable copy for the reader, with one byte more for the terminating null; the error
      // message uses it too.
      std::vector<char> path(chosen, chosen + strlen(chosen) + 1);
      PromeData* data = bqPromeReadDataFromFile(path.data());
      if (!data) {
        // The problem shown stays: a file that cannot be read replaces nothing.
        if (Bq) Bq->error(getLS("lsk_ana_prome_8", true), path.data());
        break;
      }
      // A loaded problem opens with all five criterion columns and its values as plain text, hence
      // without the Add buttons. This replaces the window whose button is being handled.
      bqPromeDialog(data, true, false);
      break;
    }
    case 10000:
      showResults(true);
      break;
    case 11000:
      showResults(false);
      break;
    case 666:
      // The test makes a second closing request do nothing.
      if (promeDiag) forgetWindow();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- file

void mca_collect_AGE(int flag, Analysis** analyses, Groupe** scenes, Element** elements, int* nAnalyses,
                     int* nScenes, int* nElements) {
  *nAnalyses = *nScenes = *nElements = 0;
  // The counts are already zero here, so any other flag gives an empty selection. The arrays are
  // not checked for room: the caller must size each for a fully selected list.
  if (flag != 0) return;
  if (calculateurGlyphes)
    for (int i = 0; i < calculateurGlyphes->count; i++)
      if (calculateurGlyphes->items[i].selected) analyses[(*nAnalyses)++] = static_cast<Analysis*>(calculateurGlyphes->items[i].data);
  if (modeleGlyphes)
    for (int i = 0; i < modeleGlyphes->count; i++)
      if (modeleGlyphes->items[i].selected) scenes[(*nScenes)++] = static_cast<Groupe*>(modeleGlyphes->items[i].data);
  if (elementGlyphes)
    for (int i = 0; i < elementGlyphes->count; i++)
      if (elementGlyphes->items[i].selected) elements[(*nElements)++] = static_cast<Element*>(elementGlyphes->items[i].data);
}

namespace {

struct Selection {
  std::vector<Analysis*> analyses;
  std::vector<Groupe*> scenes;
  std::vector<Element*> elements;
  int na = 0, ns = 0, ne = 0;
};

// The selection, or false after telling the user it is too small.
bool collect(Selection& s) {
  // Room for every item selected, plus one so that an empty or absent list still gives a valid
  // array. Just the first na, ns and ne entries are meaningful afterwards.
  s.analyses.resize(calculateurGlyphes ? calculateurGlyphes->count + 1 : 1);
  s.scenes.resize(modeleGlyphes ? modeleGlyphes->count + 1 : 1);
  s.elements.resize(elementGlyphes ? elementGlyphes->count + 1 : 1);
  mca_collect_AGE(0, s.analyses.data(), s.scenes.data(), s.elements.data(), &s.na, &s.ns, &s.ne);
  // Ranking needs at least two scenes to compare, judged by at least one analysis on one element.
  if (s.ns < 2 || s.ne < 1 || s.na < 1) {
    if (Bq) Bq->info("%s", getLS("lsk_ana_prome_3", true));
    return false;
  }
  return true;
}

const char* sceneTitle(Groupe* scene) {
  if (modeleGlyphes)
    for (int i = 0; i < modeleGlyphes->count; i++)
      if (modeleGlyphes->items[i].data == scene && modeleGlyphes->items[i].title) return modeleGlyphes->items[i].title;
  return "?";
}

}  // namespace

// Counts the computations not complete over every combination: two analyses, three scenes and one
// element make six. Returns 1 to go on, -1 when the selection is too small or the user declines;
// without Bq, anything missing counts as declined.
int bqMCAnalysisPrepare() {
  Selection s;
  if (!collect(s)) return -1;
  int missing = 0;
  for (int a = 0; a < s.na; a++)
    for (int g = 0; g < s.ns; g++)
      for (int e = 0; e < s.ne; e++) {
        Calcul* c = calcul_exist_p(s.analyses[a], s.scenes[g], s.elements[e]);
        if (!c || c->state != calculComplete) missing++;
      }
  if (!missing) return 1;
  return Bq && Bq->ask(getLS("lsk_ana_prome_4", true), missing) ? 1 : -1;
}

// Writes the selection as a problem file: the criteria first, then one proposition per scene.
// Returns 1, or -1 after reporting an error. Values carry no name in the file and are matched to
// criteria by position, so both parts must loop over analyses, then elements.
int bqMCAnalysisGenerateFile(char* path) {
  Selection s;
  if (!collect(s)) return -1;
  FILE* file = path ? fopen(path, "w") : nullptr;
  if (!file) {
    if (Bq) Bq->error(getLS("lsk_ana_prome_5", true), path ? path : "");
    return -1;
  }
  if (Bq) Bq->notify("Generating Multi-Criteria analysis file : %s", path);
  fputs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", file);
  fputs("\n<doc>", file);
  fputs("\n<promethee>", file);
  for (int a = 0; a < s.na; a++)
    for (int e = 0; e < s.ne; e++) s.elements[e]->promeWriteCritere(s.analyses[a], file);
  for (int g = 0; g < s.ns; g++) {
    fprintf(file, "\n<proposition nom=\"%s\" valeurs=\"", xmlstr(sceneTitle(s.scenes[g])));
    // Every criterion gets its values, those of a computation not complete
    // too (as zeros), so that each value stays under its own criterion.
    for (int a = 0; a < s.na; a++)
      for (int e = 0; e < s.ne; e++) {
        Calcul* c = calcul_exist_p(s.analyses[a], s.scenes[g], s.elements[e]);
        if (c) {
          c->promeWriteValues(file);
        } else {
          // A computation that does not exist still takes its places: if the element has three
          // values for this analysis, three zeros are written.
          const int n = s.elements[e]->promeNbValues(s.analyses[a]);
          for (int i = 0; i < n; i++) fputs("0.000000 ", file);
        }
      }
    fputs("\"/>", file);
  }
  fputs("\n</promethee>\n</doc>", file);
  // Output is buffered, so a full disk may show up only here, not in the calls above.
  const bool written = fflush(file) == 0 && !ferror(file);
  // fclose stands first in the condition so that the file is closed even when the write already
  // failed.
  if (fclose(file) != 0 || !written) {
    if (Bq) Bq->error(getLS("lsk_ana_prome_5", true), path);
    return -1;
  }
  if (Bq) Bq->notify(".");
  return 1;
}
