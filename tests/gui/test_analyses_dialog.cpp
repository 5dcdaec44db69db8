// The analyses manager driven with real clicks in its own window: adding
// computations, sorting, moving blocks, deleting, exporting, and runs that
// are stopped, resumed and reported honestly.
#include "gui/analyses_dialog.h"

#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Scrollbar.H>
#include <sys/stat.h>

#include <cstring>

#include "gui/computation_run.h"
#include "gui/courbes_dialog.h"
#include "gui/element_dialog.h"
#include "gui/gui_bq.h"
#include "gui/scene_list.h"
#include "gui/toolbars.h"
#include "gui_test_util.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "tests/support/app_driver.h"
#include "tests/support/gl_state.h"
#include "toolkit/daz_message.h"
#include "toolkit/daz_widgets.h"
// After the test headers: X11 names it brings in must not meet them.
#include <FL/fl_draw.H>

using namespace gui_test;

namespace {

class AnalysesDialog : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (IsSkipped()) return;
    // As at start: the next click on the analysis header sorts descending.
    cal_sort_by = 124;
    sort_up = 1;
    bqAnalyseDialog();
    ASSERT_TRUE(pumpUntil([] { return anaDiag->shown() && anaDiag->visible(); }));
    // Mapped by the server before the first click.
    daz_test::showAndWait(anaDiag);
  }
  void TearDown() override {
    if (anaDiag) anaDiag->hide();
    if (courbesDiag) courbesDiag->hide();
    GuiTest::TearDown();
  }
  void clickRow(bq_glyphe_browser* b, int row, bool ctrl = false) { clickAt(b, 30, 1 + 14 * row + 7, ctrl); }
  Fl_Widget* tool(long code) { return findByCode(anaDiag, code, ana_dis_callback); }
  Fl_Widget* elemTool(long code) { return findByCode(anaDiag, code, ana_elem_dis_callback); }
  Calcul* calculAt(int i) { return static_cast<Calcul*>(calculGlyphes->items[i].data); }
  std::vector<std::string> order(int kind) {
    std::vector<std::string> out;
    for (int i = 0; i < calculGlyphes->count; i++) {
      Calcul* c = calculAt(i);
      void* data = kind == kGlypheModele ? (void*)c->groupe : (void*)c->element;
      out.push_back(bqGetGlypheByData(kind, data)->title);
    }
    return out;
  }
};

TEST_F(AnalysesDialog, AddingTheSameTripleTwiceGivesOneComputation) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  update_analyses_diag();
  settle();
  for (int pass = 0; pass < 2; pass++) {
    WS_changed_p = 0;
    clickRow(a_type, rowOf(calculateurGlyphes, analysis(kSkyOpening)));
    clickRow(a_groupe, rowOf(modeleGlyphes, g));
    clickRow(a_elem, rowOf(elementGlyphes, z));
    ASSERT_EQ(calculateurGlyphes->items[rowOf(calculateurGlyphes, analysis(kSkyOpening))].selected, 1);
    click(a_add);
    ASSERT_EQ(calculGlyphes->count, 1) << "pass " << pass;
    Calcul* c = calculAt(0);
    EXPECT_EQ(c->analysis, analysis(kSkyOpening));
    EXPECT_EQ(c->groupe, g);
    EXPECT_EQ(c->element, z);
    EXPECT_EQ(WS_changed_p, 1) << "pass " << pass;
    // The three lists are cleared after adding.
    for (glypheStack* s : {calculateurGlyphes, modeleGlyphes, elementGlyphes})
      for (int i = 0; i < s->count; i++) EXPECT_EQ(s->items[i].selected, 0);
  }
  EXPECT_TRUE(messagesOf("info").empty());
}

TEST_F(AnalysesDialog, AddingRefusesViewLengthsAndSaysWhenNothingWasMet) {
  Groupe* g = scene("/tmp/site.urb");
  zone("Z", -2, -2, 2, 2, 1);
  update_analyses_diag();
  settle();
  clickRow(a_type, rowOf(calculateurGlyphes, analysis(kViewLengths)));
  clickRow(a_groupe, rowOf(modeleGlyphes, g));
  click(a_add);
  EXPECT_EQ(calculGlyphes->count, 0);
  std::vector<std::string> expected = {getLS("lsk_ana_add_1", true), getLS("lsk_ana_add_2", true)};
  EXPECT_EQ(messagesOf("info"), expected);
}

// A refused analysis is said once, and not as if nothing had been ticked;
// each Add then works on what is ticked for it.
TEST_F(AnalysesDialog, AfterARefusalEachAddWorksOnWhatIsTicked) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  update_analyses_diag();
  settle();
  const std::string refused = getLS("lsk_ana_add_1", true), nothing = getLS("lsk_ana_add_2", true);
  const struct {
    const char* what;
    std::vector<int> analyses;  // ticked, the first by a click, the others by Ctrl+click
    bool scene, element;
    std::vector<std::string> told;
    int computations;  // afterwards
  } steps[] = {
      {"view lengths, the scene and the element", {kViewLengths}, true, true, {refused}, 0},
      {"then sky opening, the scene and the element", {kSkyOpening}, true, true, {}, 1},
      {"view lengths and visibility", {kViewLengths, kVisibility}, true, true, {refused}, 2},
      {"nothing", {}, false, false, {nothing}, 2},
      {"view lengths and the scene only", {kViewLengths}, true, false, {refused, nothing}, 2},
      {"then solar access, the scene and the element", {kSolarAccess}, true, true, {}, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    for (size_t i = 0; i < s.analyses.size(); i++)
      clickRow(a_type, rowOf(calculateurGlyphes, analysis(s.analyses[i])), i > 0);
    if (s.scene) clickRow(a_groupe, rowOf(modeleGlyphes, g));
    if (s.element) clickRow(a_elem, rowOf(elementGlyphes, z));
    guard.bq.messages.clear();
    click(a_add);
    EXPECT_EQ(messagesOf("info"), s.told);
    ASSERT_EQ(calculGlyphes->count, s.computations);
    if (s.analyses.size() == 1 && s.analyses[0] != kViewLengths && s.element) {
      const Calcul* c = calculAt(s.computations - 1);
      EXPECT_EQ(c->analysis, analysis(s.analyses[0]));
      EXPECT_EQ(c->groupe, g);
      EXPECT_EQ(c->element, z);
    }
  }
}

TEST_F(AnalysesDialog, HeadersSortAndASecondClickReverses) {
  Analysis* so = analysis(kSkyOpening);
  Analysis* vis = analysis(kVisibility);
  Groupe* b = scene("/tmp/b.urb");
  Groupe* a = scene("/tmp/a.urb");
  Groupe* c = scene("/tmp/c.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  bqCreateCalcul(so, b, z, false)->state = calculComplete;
  bqCreateCalcul(vis, a, z, false)->state = calculNoResults;
  bqCreateCalcul(so, c, z, false)->state = calculPartial;
  update_analyses_diag();
  settle();
  Fl_Widget* sceneHeader = findByCode(anaDiag, 120, ana_dis_callback);
  Fl_Widget* stateHeader = findByCode(anaDiag, 1000, ana_dis_callback);
  ASSERT_TRUE(sceneHeader && stateHeader && ana_sort);

  struct Case {
    Fl_Widget* header;
    std::vector<std::string> scenes;
  };
  const Case cases[] = {
      // The first click on the analysis header after start is descending:
      // Visibility before the two Sky openings.
      {ana_sort, {"a"}},
      {sceneHeader, {"a", "b", "c"}},
      {sceneHeader, {"c", "b", "a"}},
      // States ascending: no results, partial, complete.
      {stateHeader, {"a", "c", "b"}},
      {stateHeader, {"b", "c", "a"}},
  };
  for (const Case& k : cases) {
    click(k.header);
    std::vector<std::string> got = order(kGlypheModele);
    got.resize(k.scenes.size());
    EXPECT_EQ(got, k.scenes);
  }
}

TEST_F(AnalysesDialog, MovingUpAndDownMovesSelectedBlocks) {
  Groupe* g = scene("/tmp/site.urb");
  const char* names[] = {"A", "B", "C", "D", "E"};
  struct Case {
    std::vector<int> selected;
    long code;
    std::string order;
    std::vector<int> selectedAfter;
  };
  // Worked by hand: a block moves by one place as a whole; a selected row at
  // the end it moves towards stays, with the selected rows next to it.
  const Case cases[] = {
      {{0, 2, 3}, 202, "ACDBE", {0, 1, 2}},
      {{1, 2}, 202, "BCADE", {0, 1}},
      {{1, 2}, 203, "ADBCE", {2, 3}},
      {{0, 1}, 202, "ABCDE", {0, 1}},
      {{3, 4}, 203, "ABCDE", {3, 4}},
      {{0, 4}, 203, "BACDE", {1, 4}},
  };
  for (const Case& k : cases) {
    glyphesDestroy(false);
    g = scene("/tmp/site.urb");
    for (const char* n : names) bqCreateCalcul(analysis(kSkyOpening), g, zone(n, 0, 0, 1, 1, 1), false);
    update_analyses_diag();
    settle();
    for (size_t i = 0; i < k.selected.size(); i++) clickRow(cals, k.selected[i], i > 0);
    WS_changed_p = 0;
    click(tool(k.code));
    std::string got;
    std::vector<int> sel;
    for (int i = 0; i < calculGlyphes->count; i++) {
      got += bqGetGlypheByData(kGlypheElement, calculAt(i)->element)->title;
      if (calculGlyphes->items[i].selected) sel.push_back(i);
    }
    EXPECT_EQ(got, k.order) << "code " << k.code;
    EXPECT_EQ(sel, k.selectedAfter) << "code " << k.code;
    EXPECT_EQ(WS_changed_p, 1);
  }
}

TEST_F(AnalysesDialog, DeletingLeavesNoPointerToWhatIsGone) {
  Groupe* g1 = scene("/tmp/one.urb");
  Groupe* g2 = scene("/tmp/two.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  Element* other = zone("Other", 5, 5, 6, 6, 1);
  Calcul* first = bqCreateCalcul(analysis(kSkyOpening), g1, z, false);
  Calcul* second = bqCreateCalcul(analysis(kSkyOpening), g2, z, false);
  Calcul* third = bqCreateCalcul(analysis(kSkyOpening), g2, other, false);
  second->comparedTo = first;
  mainProjView->calcul = first;
  update_analyses_diag();
  settle();
  clickRow(cals, 0);
  WS_changed_p = 0;
  click(tool(59));
  ASSERT_EQ(calculGlyphes->count, 2);
  EXPECT_EQ(second->comparedTo, nullptr);
  EXPECT_EQ(mainProjView->calcul, nullptr);
  EXPECT_EQ(WS_changed_p, 1);

  // Deleting the element the editor holds resets the editor; its
  // computation goes with it.
  bqElementDialog(other, false);
  settle();
  ASSERT_EQ(_edited_elem, other);
  Element::_edited = other;
  daz_test::showAndWait(anaDiag);
  clickRow(a_elem, rowOf(elementGlyphes, other));
  click(elemTool(59));
  EXPECT_EQ(Element::_edited, nullptr);
  EXPECT_EQ(_edited_elem, nullptr);
  if (elemDiag) elemDiag->hide();
  ASSERT_EQ(calculGlyphes->count, 1);
  EXPECT_EQ(calculAt(0), second);
  (void)third;
}

// Runs with a real click on Execute; `whenRunning` is called from a timer
// while the run pumps events.
void (*g_during)() = nullptr;
void duringRun(void*) {
  if (!computation_on) {
    Fl::repeat_timeout(0.02, duringRun);
    return;
  }
  if (computed_points < 5) {
    Fl::repeat_timeout(0.01, duringRun);
    return;
  }
  if (g_during) g_during();
}

void clickStop() {
  // A real click on the button that now reads STOP.
  Fl_Window* win = _exe->top_window();
  std::string cmd = "xdotool mousemove " + std::to_string(win->x() + _exe->x() + 10) + " " +
                    std::to_string(win->y() + _exe->y() + 10) + " click 1 >/dev/null 2>&1";
  if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
}

int storedCount(const std::string& bytes) {
  size_t tag = bytes.find("\n<TheResults>\n");
  if (tag == std::string::npos) return -2;
  return atoi(bytes.substr(tag + 14, 8).c_str());
}

TEST_F(AnalysesDialog, StopLeavesExactlyThePointsDoneAndExecuteResumesToTheSameFile) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -6, -6, 6, 6, 0.5);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  const int total = z->countOn();
  ASSERT_GT(total, 200);
  update_analyses_diag();
  settle();
  clickRow(cals, 0);

  g_during = clickStop;
  Fl::add_timeout(0.02, duringRun);
  std::string stopLabel;
  click(_exe);
  Fl::remove_timeout(duringRun);
  EXPECT_EQ(computation_on, 0);
  EXPECT_EQ(last_run_end, kRunStopped);
  EXPECT_EQ(c->state, calculPartial);
  ASSERT_NE(c->resPath, nullptr);
  const std::string partial = bq_test::readFile(c->resPath);
  const int stored = storedCount(partial);
  EXPECT_GT(stored, 4);
  EXPECT_LT(stored, total);
  // The file holds exactly the points done: one record of one float each.
  const size_t records = partial.find("\n<TheResults>\n") + 14 + kCountLineBytes;
  EXPECT_EQ((partial.size() - records) / 4, (size_t)stored);
  for (auto& m : guard.bq.messages) EXPECT_NE(m.text, "Ok.") << "a stopped run reported success";
  // The controls are back.
  EXPECT_STREQ(_exe->label(), getLS("lsk_ana_exe_1", true));
  EXPECT_TRUE(a_add->active() && cal_grp->active() && e_grp->active());

  // Execute again: it resumes and completes.
  guard.bq.messages.clear();
  clickRow(cals, 0);
  click(_exe);
  pumpUntil([] { return !computation_on; });
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(last_run_end, kRunComplete);
  EXPECT_EQ(messagesOf("notify"), std::vector<std::string>{"Ok."});
  const std::string resumed = bq_test::readFile(c->resPath);

  // The same computation run anew in one go, with force ticked.
  clickRow(cals, 0);
  click(force_exec);
  EXPECT_EQ(force_exec->value(), 1);
  click(_exe);
  EXPECT_EQ(force_exec->value(), 0) << "force stays ticked after a run";
  const std::string whole = bq_test::readFile(c->resPath);
  EXPECT_EQ(storedCount(whole), total);
  EXPECT_TRUE(resumed == whole) << "the resumed file differs from one uninterrupted run";
}

TEST_F(AnalysesDialog, ARunThatCannotFinishIsReportedAsFailed) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -1, -1, 1, 1, 1);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  // The results folder cannot be written.
  snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", "/proc/no/such/dir/");
  update_analyses_diag();
  settle();
  clickRow(cals, 0);
  click(_exe);
  EXPECT_NE(c->state, calculComplete);
  EXPECT_EQ(last_run_end, kRunFailed);
  EXPECT_FALSE(messagesOf("error").empty());
  for (auto& m : messagesOf("notify")) EXPECT_NE(m, "Ok.");
}

TEST_F(AnalysesDialog, AViewTooSmallToComputeStopsTheRunBeforeItStarts) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -1, -1, 1, 1, 1);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  const int w = mainProjView->w(), h = mainProjView->h();
  mainProjView->size(150, 150);
  update_analyses_diag();
  settle();
  clickRow(cals, 0);
  click(_exe);
  mainProjView->size(w, h);
  pumpUntil([] { return !computation_on && last_run_end == kRunFailed; });
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_EQ(last_run_end, kRunFailed);
  EXPECT_FALSE(messagesOf("error").empty());
  EXPECT_TRUE(a_add->active());
}

// Answers the directory chooser from a timer.
std::string g_dir;
void answerDir(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    Fl_File_Chooser* fc = static_cast<Fl_File_Chooser*>(w->user_data());
    if (!fc || !w->shown() || !w->modal()) continue;
    fc->value(g_dir.c_str());
    w->hide();
    break;
  }
  Fl::repeat_timeout(0.1, answerDir);
}

TEST_F(AnalysesDialog, ExportAllWritesWhatAHeadlessCompleteExportWrites) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z1 = zone("Z1", -2, -2, 2, 2, 1);
  Element* z2 = zone("Z2", 3, -2, 5, 2, 1);
  Calcul* c1 = bqCreateCalcul(analysis(kSkyOpening), g, z1, false);
  Calcul* c2 = bqCreateCalcul(analysis(kSkyOpening), g, z2, false);
  update_analyses_diag();
  settle();
  clickRow(cals, 0);
  clickRow(cals, 1, true);
  click(_exe);
  ASSERT_EQ(c1->state, calculComplete);
  ASSERT_EQ(c2->state, calculComplete);

  bq_test::TempDir out;
  g_dir = out.path();
  clickRow(cals, 0);
  clickRow(cals, 1, true);
  Fl::add_timeout(0.3, answerDir);
  click(tool(66));
  pumpUntil([] { return !_wrk->visible(); });
  Fl::remove_timeout(answerDir);
  // The status bar says how many files went where.
  char told[1200];
  snprintf(told, sizeof told, getLS("lsk_ana_export_2", true), 2, out.path().substr(0, out.path().size() - 1).c_str());
  const std::vector<std::string> notices = messagesOf("notify");
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), told);
  for (Calcul* c : {c1, c2}) {
    char name[1024];
    daz_filename_set_ext(name, daz_filename_name(c->resPath), "txt", sizeof name);
    const std::string exported = bq_test::readFile(out.path() + name);
    const std::string headless = temp.file("headless.txt");
    c->Export(headless.c_str(), true);
    EXPECT_FALSE(exported.empty()) << name;
    EXPECT_EQ(exported, bq_test::readFile(headless)) << name;
  }
}

// Green pixels of the state mark of a row of the computations list, read
// back from the manager's window.
int greenMarkPixels(int row) {
  anaDiag->make_current();
  const int x = cals->x() + 2, y = cals->y() + 2 + 14 * row, w = 18, h = 14;
  uchar* pixels = fl_read_image(nullptr, x, y, w, h);
  if (!pixels) return -1;
  int green = 0;
  for (int i = 0; i < w * h; i++) {
    const int r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
    if (g > r + 60 && g > b + 60) green++;
  }
  delete[] pixels;
  return green;
}

// Results of a scene changed since (here a volume added) are shown as to do,
// cannot be viewed, and Execute computes them again without the force box,
// keeping the old file aside.
TEST_F(AnalysesDialog, ResultsOfASceneChangedSinceShowAsToDoAndRunAgain) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  update_analyses_diag();
  settle();
  clickRow(cals, 0);
  click(_exe);
  pumpUntil([] { return !computation_on; });
  ASSERT_EQ(c->state, calculComplete);
  const std::string path = c->resPath;
  cals->redraw();
  settle();
  EXPECT_GT(greenMarkPixels(0), 10) << "the done mark";

  const float block[] = {-1, -1, 4, 1, -1, 4, 1, 1, 4, -1, 1, 4};
  ASSERT_GE(g->addContour(block, 4, true), 0);
  cals->redraw();
  settle();
  EXPECT_EQ(greenMarkPixels(0), 0) << "no done mark any more";
  EXPECT_EQ(c->state, calculNoResults);

  guard.bq.messages.clear();
  clickRow(cals, 0);
  click(tool(64));
  EXPECT_EQ(messagesOf("info"), std::vector<std::string>{getLS("lsk_ana_view_1", true)});

  clickRow(cals, 0);
  click(_exe);
  pumpUntil([] { return !computation_on; });
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_TRUE(bq_test::fileExists(path + ".kept")) << "the old scene's file kept aside";
  cals->redraw();
  settle();
  EXPECT_GT(greenMarkPixels(0), 10);
}

// Three computations of a scene changed since they were run (a volume
// added): run again together, their old files are kept aside and the user
// is told once, at the end, with every file in one message that names what
// changed.
class KeptAsideRun : public AnalysesDialog {
 protected:
  void SetUp() override {
    AnalysesDialog::SetUp();
    if (IsSkipped()) return;
    g = scene("/tmp/site.urb");
    for (int i = 0; i < 3; i++) {
      Element* z = zone("Z" + std::to_string(i + 1), -2.0f + i, -2, 2.0f + i, 2, 1);
      bqCreateCalcul(analysis(kSkyOpening), g, z, false);
    }
    update_analyses_diag();
    settle();
    runAll();
    for (int i = 0; i < 3; i++) ASSERT_EQ(calculAt(i)->state, calculComplete);
    const float block[] = {-1, -1, 4, 1, -1, 4, 1, 1, 4, -1, 1, 4};
    ASSERT_GE(g->addContour(block, 4, true), 0);
    guard.bq.messages.clear();
  }
  void runAll() {
    for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = 1;
    cals->redraw();
    click(_exe);
    pumpUntil([] { return !computation_on; }, 30);
  }
  // The end-of-run text, made from the locale texts and the files' names:
  // the files were kept aside because the scene's faces changed, which each
  // line names.
  std::string expectedText() {
    std::string list;
    for (int i = 1; i <= 3; i++) {
      const std::string name = "site_SO_132_Z" + std::to_string(i) + ".trf";
      char item[512];
      snprintf(item, sizeof item, getLS("lsk_ana_compute_item_2", true), name.c_str(),
               getLS("lsk_calc_changed_faces", true), (name + ".kept").c_str());
      list += std::string("<li>") + item + "</li>";
    }
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_ana_compute_5", true), guard.bq.tempDir, list.c_str());
    return text;
  }
  Groupe* g = nullptr;
};

TEST_F(KeptAsideRun, TheFilesKeptAsideAreToldOnceAtTheEnd) {
  runAll();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(calculAt(i)->state, calculComplete) << i;
    EXPECT_TRUE(bq_test::fileExists(std::string(guard.bq.tempDir) + "site_SO_132_Z" + std::to_string(i + 1) +
                                    ".trf.kept"))
        << i;
  }
  EXPECT_EQ(messagesOf("info"), std::vector<std::string>{expectedText()});
  EXPECT_TRUE(messagesOf("warning").empty()) << "nothing is taken for damaged";
  EXPECT_EQ(last_run_end, kRunComplete);
}

// What the message window showed each time it opened during a run, read
// from a timer while the window waits, then answered with a real click.
struct SeenMessage {
  std::string text;
  int w, h;
  bool horizontalBar, verticalBar;
  int documentHeight, viewHeight;
};
std::vector<SeenMessage> g_seen;
std::string g_shot;
bool g_answering = false;

bool barShown(bool horizontal) {
  for (int i = 0; i < msgView->children(); i++) {
    Fl_Scrollbar* bar = dynamic_cast<Fl_Scrollbar*>(msgView->child(i));
    if (bar && (bar->type() == FL_HORIZONTAL) == horizontal && bar->visible()) return true;
  }
  return false;
}

void watchMessages(void*) {
  if (!g_answering && msgDiag && msgDiag->shown() && msgDiag->visible()) {
    g_answering = true;
    settle();
    g_seen.push_back({msgView->value() ? msgView->value() : "", msgDiag->w(), msgDiag->h(), barShown(true),
                      barShown(false), msgView->size(), msgView->h()});
    if (!g_shot.empty()) {
      EXPECT_EQ(system(("import -window root " + g_shot + " 2>/dev/null").c_str()), 0);
      if (const char* keep = std::getenv("BQ_KEEP_SHOTS")) (void)!system(("cp " + g_shot + " " + keep).c_str());
      g_shot.clear();
    }
    // A real click on OK (the manager is a window of its own too: the
    // message window is the one clicked).
    xdotool("mousemove " + std::to_string(msgDiag->x() + _b1->x() + _b1->w() / 2) + " " +
            std::to_string(msgDiag->y() + _b1->y() + _b1->h() / 2) + " click 1");
    pumpUntil([] { return !msgDiag->shown(); });
    g_answering = false;
  }
  Fl::add_timeout(0.1, watchMessages);
}

// The same run with the program's own messages: one message window, sized
// to its text, without scroll bars.
TEST_F(KeptAsideRun, TheEndOfRunMessageFitsItsWindow) {
  GuiBQ shown;
  snprintf(shown.tempDir, sizeof shown.tempDir, "%s", guard.bq.tempDir);
  const std::string expected = expectedText();
  Bq = &shown;
  g_seen.clear();
  g_shot = temp.file("kept_aside_message.png");
  Fl::add_timeout(0.1, watchMessages);
  runAll();
  pumpUntil([] { return !g_seen.empty() && !g_answering; }, 10);
  pump(0.5);
  Fl::remove_timeout(watchMessages);
  Bq = &guard.bq;
  ASSERT_EQ(g_seen.size(), 1u) << "one message for the whole run";
  const SeenMessage& m = g_seen[0];
  EXPECT_NE(m.text.find(expected), std::string::npos) << m.text;
  EXPECT_FALSE(m.horizontalBar) << m.w << " x " << m.h;
  EXPECT_FALSE(m.verticalBar) << m.w << " x " << m.h;
  EXPECT_LE(m.documentHeight, m.viewHeight);
  // Sized to the text: higher than the usual window for its lines, and well
  // within the screen.
  EXPECT_GT(m.h, 150);
  EXPECT_LE(m.w, Fl::w() - 80);
  EXPECT_LE(m.h, Fl::h() * 2 / 3);
  bq_test::Screenshot shot = bq_test::readImage(temp.file("kept_aside_message.png"));
  EXPECT_FALSE(shot.empty());
}

// The list is told when a scene's faces change elsewhere (the element
// editor, the tools, the view): its marks follow at once, without waiting
// for something else to draw the list again.
TEST_F(AnalysesDialog, TheListShowsAtOnceThatASceneChanged) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  update_analyses_diag();
  pump(0.1);
  clickRow(cals, 0);
  click(_exe);
  pumpUntil([] { return !computation_on; });
  cals->redraw();
  pump(0.2);
  ASSERT_GT(greenMarkPixels(0), 10) << "the done mark";

  const float block[] = {-1, -1, 4, 1, -1, 4, 1, 1, 4, -1, 1, 4};
  ASSERT_GE(g->addContour(block, 4, true), 0);
  bqMainScenesChanged();
  pump(0.2);
  EXPECT_EQ(greenMarkPixels(0), 0) << "the done mark of a changed scene";
}

// The force-execution box keeps its dark red label once the pointer has
// passed over it.
TEST_F(AnalysesDialog, ForceExecutionKeepsItsDarkRedLabelAfterThePointerLeaves) {
  EXPECT_EQ(force_exec->labelcolor(), (Fl_Color)72);
  clickAt(force_exec, 8, force_exec->h() / 2);
  xdotool("mousemove " + std::to_string(anaDiag->x() + 300) + " " + std::to_string(anaDiag->y() + 60));
  // The pointer has left, and the window has had the events of its leaving.
  daz_test::waitPointerAt(anaDiag->x() + 300, anaDiag->y() + 60);
  EXPECT_EQ(force_exec->labelcolor(), (Fl_Color)72);
  force_exec->value(0);
}

TEST_F(AnalysesDialog, NothingChangesWhileARunIsOn) {
  Groupe* g = scene("/tmp/site.urb");
  Element* z = zone("Z", -2, -2, 2, 2, 1);
  bqCreateCalcul(analysis(kSkyOpening), g, z, false);
  update_analyses_diag();
  settle();
  calculGlyphes->items[0].selected = 1;
  computation_on = 1;
  const int before = calculGlyphes->count;
  for (long code : {59L, 202L, 203L, 120L, 74L}) ana_action((int)code);
  ana_elem_dis_callback(nullptr, (void*)59);
  EXPECT_EQ(calculGlyphes->count, before);
  EXPECT_EQ(elementGlyphes->count, 1);
  // The view takes no click or key: the faces and their selection stay.
  mainProjView->groupe(g);
  mainProjView->proj = &g->view;
  g->view.scale = 8;
  const int faces = g->nbContours;
  clickAt(mainProjView, mainProjView->w() / 2, mainProjView->h() / 2 - 20);
  for (int i = 0; i < g->nbContours; i++) EXPECT_EQ(g->contours[i].selected, 0) << i;
  g->contours[0].selected = 1;
  xdotool("search --name '^Brisquel' windowfocus --sync key Delete");
  pump(0.3);
  EXPECT_EQ(g->nbContours, faces);
  // The main window keeps its size too.
  const int w = mainWindow->w();
  mainWindow->resize(mainWindow->x(), mainWindow->y(), w + 40, mainWindow->h());
  EXPECT_EQ(mainWindow->w(), w);
  computation_on = 0;
}

// What a try to remove things in the middle of a load found.
struct MidLoad {
  bool ran = false;
  int loading = 0;
  int scenes = 0, elements = 0, calculs = 0;
};
MidLoad midLoad;

// Runs inside the load (an FLTK check, run each time events are pumped)
// once the load has pumped the events after its second scene:
// every scene, element and computation selected, then each way of removing
// them tried.
void removeEverythingMidLoad(void*) {
  // Too early: again at the next events the load pumps.
  if (midLoad.ran || modeleGlyphes->count < 2) return;
  midLoad.ran = true;
  midLoad.loading = bq_loading_on;
  for (glypheStack* s : {modeleGlyphes, elementGlyphes, calculGlyphes})
    for (int i = 0; i < s->count; i++) s->items[i].selected = 1;
  ana_action(59);
  ana_elem_dis_callback(nullptr, (void*)59);
  if (setMenuValueByData(groupes_m, 2000)) groupes_menu_cb(groupes_m, nullptr);
  _cur_grp = static_cast<Groupe*>(modeleGlyphes->items[0].data);
  if (setMenuValueByData(groupes_m, 59)) groupes_menu_cb(groupes_m, nullptr);
  midLoad.scenes = modeleGlyphes->count;
  midLoad.elements = elementGlyphes->count;
  midLoad.calculs = calculGlyphes->count;
}

// The loader hands the scenes and elements it has read to the computations
// it makes after them: while it runs, the scene list's Remove items and the
// manager's deletions are refused, so the computations made after them
// still have their scene.
TEST_F(AnalysesDialog, NothingIsRemovedWhileAFileLoads) {
  const std::string box =
      "RERIV-SECTION\nPOINTS\n4\n0 -5 0 0\n1 5 -5 0\n2 5 5 0\n3 -5 5 0\nFACES\n1\n0 4 0 1 2 3\n";
  const std::string a = temp.file("a.urb"), b = temp.file("b.urb");
  bq_test::writeFile(a, box);
  bq_test::writeFile(b, box);
  const float p[3] = {0, 0, 2};
  Element* e = elementCreate(nullptr, kElementPoints, 1, p, 1.0f, 0, 0, 1, false, false);
  const std::string blockFile = temp.file("block");
  FILE* f = fopen(blockFile.c_str(), "w");
  e->write(f);
  fclose(f);
  delete e;
  // Scene, element, computation, then the second scene whose progress
  // report pumps the events, then a computation on each scene.
  const std::string ws = temp.file("busy.bqw");
  bq_test::writeFile(ws, "BQ-workspace-section\n120 <" + a + ">\n121 <P>" + bq_test::readFile(blockFile) +
                             "\n122 140 0 0\n120 <" + b + ">\n122 143 0 0\n122 140 1 0\n");
  midLoad = MidLoad();
  Fl::add_check(removeEverythingMidLoad);
  testing::internal::CaptureStdout();
  bqLoadFileAction(ws.c_str());
  testing::internal::GetCapturedStdout();
  Fl::remove_check(removeEverythingMidLoad);
  ASSERT_TRUE(midLoad.ran) << "the load pumped no events after its second scene";
  EXPECT_EQ(midLoad.loading, 1);
  EXPECT_EQ(midLoad.scenes, 2);
  EXPECT_EQ(midLoad.elements, 1);
  EXPECT_EQ(midLoad.calculs, 1);
  EXPECT_EQ(bq_loading_on, 0);
  // Everything the file names is there, each computation on a live scene.
  ASSERT_EQ(modeleGlyphes->count, 2);
  ASSERT_EQ(calculGlyphes->count, 3);
  for (int i = 0; i < calculGlyphes->count; i++) {
    const Calcul* c = calculAt(i);
    EXPECT_NE(bqGetGlypheByData(kGlypheModele, c->groupe), nullptr) << i;
    EXPECT_NE(bqGetGlypheByData(kGlypheElement, c->element), nullptr) << i;
  }
  // Once the load has ended the same removals work.
  for (glypheStack* s : {modeleGlyphes, elementGlyphes, calculGlyphes})
    for (int i = 0; i < s->count; i++) s->items[i].selected = 1;
  ana_action(59);
  EXPECT_EQ(calculGlyphes->count, 0);
  ASSERT_EQ(setMenuValueByData(groupes_m, 2000), 1);
  groupes_menu_cb(groupes_m, nullptr);
  EXPECT_EQ(modeleGlyphes->count, 0);
}

TEST(RunStatus, TheEstimateIsTheAverageTimeOfAPointTimesThePointsLeft) {
  struct Case {
    double elapsed;
    int toCompute, n;
    double expected;
  };
  const Case cases[] = {
      {2.0, 10, 1, 20.0},    // first point: elapsed x points_to_compute
      {10.0, 10, 10, 1.0},   // last point: one average point
      {6.0, 100, 3, 196.0},  // 2 s a point, 98 left
  };
  for (const Case& k : cases) EXPECT_DOUBLE_EQ(run_remaining_seconds(k.elapsed, k.toCompute, k.n), k.expected);
  char text[256];
  run_status_text(text, sizeof text, "Sky opening", "site", "Z", 7, 40, 3725.9);
  EXPECT_STREQ(text, "Sky opening, site, Z : Computing 7 / 40, time remaining : 1h 2min 5s");
  // Over-long names are cut at the buffer's end.
  std::string longName(400, 'x');
  char small[64];
  memset(small, 'y', sizeof small);
  run_status_text(small, 60, longName.c_str(), "s", "e", 1, 2, 0);
  EXPECT_EQ(strlen(small), 59u);
  EXPECT_EQ(small[63], 'y');
}

}  // namespace

// ---- The view around a run ----

namespace {

// Four blocks of three heights on a ground 80 x 80, registered; one roof
// selected (visibility counts the selected faces).
Groupe* blocksScene(const std::string& file) {
  testing::internal::CaptureStdout();
  Groupe* g = new Groupe(32);
  testing::internal::GetCapturedStdout();
  g->filename(file.c_str());
  auto face = [g](std::vector<float> p) { g->addContour(p.data(), static_cast<int>(p.size() / 3), true); };
  face({-40, -40, 0, 40, -40, 0, 40, 40, 0, -40, 40, 0});
  const float blocks[4][5] = {{-30, -30, -10, -10, 12}, {10, -30, 30, -10, 6}, {-30, 10, -10, 30, 9}, {10, 10, 30, 30, 15}};
  for (const auto& b : blocks) {
    face({b[0], b[1], b[4], b[2], b[1], b[4], b[2], b[3], b[4], b[0], b[3], b[4]});
    face({b[0], b[1], 0, b[2], b[1], 0, b[2], b[1], b[4], b[0], b[1], b[4]});
    face({b[2], b[1], 0, b[2], b[3], 0, b[2], b[3], b[4], b[2], b[1], b[4]});
    face({b[2], b[3], 0, b[0], b[3], 0, b[0], b[3], b[4], b[2], b[3], b[4]});
    face({b[0], b[3], 0, b[0], b[1], 0, b[0], b[1], b[4], b[0], b[3], b[4]});
  }
  g->contours[1].selected = 1;
  testing::internal::CaptureStdout();
  bspTreeCreate(g);
  testing::internal::GetCapturedStdout();
  bqAddGlyphe(kGlypheModele, file.c_str(), g);
  return g;
}

// The scene shown in the view with its own projection, hidden faces, seen
// obliquely, as the scene list shows it.
void showScene(Groupe* g) {
  g->view = *bqGetDefaultProjection(kProjParallel);
  g->view.hidden = 1;
  g->view.pv[0] = 30;
  g->view.target[0] = 50;
  g->view.scale = 4;
  mainProjView->calcul = nullptr;
  mainProjView->groupe(g);
  mainProjView->proj = &g->view;
}

// A paint of the view and its pixels; the view's GL state right after it in
// `state`.
std::vector<unsigned char> paintView(bq_test::GlState* state = nullptr) {
  mainProjView->make_current();
  mainProjView->needsRedraw = 1;
  mainProjView->draw();
  glFinish();
  if (state) *state = bq_test::readGlState();
  std::vector<unsigned char> rgb(static_cast<size_t>(mainProjView->w()) * mainProjView->h() * 3);
  // Read without leaving a trace in the state compared.
  glPushAttrib(GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, mainProjView->w(), mainProjView->h(), GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopClientAttrib();
  glPopAttrib();
  return rgb;
}

int differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) n++;
  return n;
}

// Runs the one computation alone, forced or not, as Execute does.
void runAlone(Calcul* c, bool force) {
  for (int i = 0; i < calculGlyphes->count; i++) calculGlyphes->items[i].selected = calculGlyphes->items[i].data == c;
  force_exec->value(force ? 1 : 0);
  execute_selected_calcul();
}

class ViewAroundARun : public AnalysesDialog {
 protected:
  void SetUp() override {
    AnalysesDialog::SetUp();
    if (IsSkipped()) return;
    step = bqOptionsList[kErasTimeStep].fvalue;
    bqSetOption(kErasTimeStep, 0.5f);
    Glyphe* day = bqAddGlyphe(kGlypheJourSol, "June 15", reinterpret_cast<void*>(static_cast<intptr_t>(166)));
    ASSERT_NE(day, nullptr);
    day->selected = 1;
  }
  void TearDown() override {
    bqSetOption(kErasTimeStep, step);
    force_exec->value(0);
    AnalysesDialog::TearDown();
  }
  float step = 0;
};

}  // namespace

// A run computes in the view's own GL context: the view then draws with the
// state it had before the run, and so the same picture, whatever the
// analysis, forced or not. (A solar access run left the vertex arrays that
// the faces are drawn from off: the buildings were gone from the view.)
TEST_F(ViewAroundARun, TheViewDrawsWithItsOwnStateAndTheSamePictureAfterARun) {
  Groupe* g = blocksScene("/tmp/blocks.urb");
  // Along the street between the blocks, at a person's height.
  const std::vector<float> street = {-35, 0, 1.5f, 35, 0, 1.5f};
  Element* line = elementCreate(nullptr, kElementPolyline, 2, street.data(), 10, 0, 0, 1, false, false);
  ASSERT_NE(line, nullptr);
  bqAddGlyphe(kGlypheElement, "L", line);
  update_analyses_diag();
  const struct {
    const char* name;
    int key;
    bool force;
  } cases[] = {
      {"sky opening", kSkyOpening, false},   {"visibility", kVisibility, false},
      {"solar access", kSolarAccess, false}, {"solar access forced", kSolarAccess, true},
      {"comfort", kComfort, false},          {"comfort forced", kComfort, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    showScene(g);
    bq_test::GlState before;
    const std::vector<unsigned char> picture = paintView(&before);
    Calcul* c = bqCreateCalcul(analysis(k.key), g, line, false);
    update_analyses_diag();
    runAlone(c, k.force);
    ASSERT_EQ(c->state, calculComplete);
    EXPECT_EQ(mainProjView->grp, g);
    EXPECT_EQ(mainProjView->proj, &g->view);
    bq_test::GlState after;
    const std::vector<unsigned char> again = paintView(&after);
    const std::vector<std::string> changes = bq_test::glStateChanges(before, after);
    EXPECT_TRUE(changes.empty()) << testing::PrintToString(changes);
    EXPECT_EQ(differing(picture, again), 0) << "another picture after the run";
  }
}

// Results drawn without their scene (a point's panel, a polyline's graph)
// leave the view with no scene of its own: after a run the view shows the
// scene of those results, as it would from the scene list, not an empty view
// in which the element editor finds no scene.
TEST_F(ViewAroundARun, AfterARunTheViewShowsTheSceneOfResultsShownWithoutIt) {
  Groupe* g = blocksScene("/tmp/blocks.urb");
  Element* p = point("P", 0, 0);
  Calcul* shown = bqCreateCalcul(analysis(kSkyOpening), g, p, false);
  Calcul* next = bqCreateCalcul(analysis(kSolarAccess), g, p, false);
  update_analyses_diag();
  runAlone(shown, false);
  ASSERT_EQ(shown->state, calculComplete);
  showScene(g);
  const std::vector<unsigned char> scene = paintView();
  // As the manager shows a point's results: the panel, no scene.
  mainProjView->groupe(nullptr);
  mainProjView->proj = nullptr;
  mainProjView->calcul = shown;
  ASSERT_GT(differing(scene, paintView()), 1000) << "the panel shown";
  runAlone(next, false);
  ASSERT_EQ(next->state, calculComplete);
  EXPECT_EQ(mainProjView->calcul, nullptr);
  EXPECT_EQ(mainProjView->grp, g);
  EXPECT_EQ(mainProjView->proj, &g->view);
  EXPECT_EQ(differing(scene, paintView()), 0) << "the scene is not shown";
}
