// Saving a changed scene from the main actions' save question, with the real
// file chooser answered: a scene is never saved over the file of another
// scene of the work, whose computations would then read its results as their
// own; saved under a new file, its results follow it. Opening a workspace
// says which of its scenes could not be opened.
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/workspace.h"
#include "gui/main_actions.h"
#include "gui/proj_view.h"
#include "gui/toolbars.h"
#include "gui_test_util.h"
#include "io/scene_export.h"
#include "model/gl_compute.h"

using namespace gui_test;

namespace {

// Answers the save chooser with a path, a tick every tenth of a second until
// the test removes the timer: a tick before the chooser shows leaves the
// next one to answer it. A file that exists makes the chooser ask whether
// to write over it: answered OK (Return) with a real key, once.
std::string g_chosen;
Fl_Window* g_confirmed = nullptr;
void answerChooser(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->shown() || !w->modal()) continue;
    // The chooser's window carries its chooser; the question nothing.
    if (Fl_File_Chooser* fc = static_cast<Fl_File_Chooser*>(w->user_data())) {
      fc->value(g_chosen.c_str());
      w->hide();
      break;
    }
    if (w != g_confirmed && w->visible()) {
      g_confirmed = w;
      daz_test::sync();
      xdotool("mousemove " + std::to_string(w->x() + w->w() / 2) + " " + std::to_string(w->y() + 5) +
              " key Return");
      break;
    }
  }
  Fl::add_timeout(0.1, answerChooser);
}

// ---- The open dialog's filters ----

// What the open chooser offered and listed, gathered from inside it.
struct OpenChooserSeen {
  std::string folder;
  std::vector<std::string> filters;               // the labels of its "Show" menu
  std::vector<std::vector<std::string>> listed;  // the files listed under each wanted filter
  std::vector<std::string> wanted;                // the filters picked, by the start of their label
  bool seen = false;
};
OpenChooserSeen g_open;

template <class T>
T* findChild(Fl_Group* g) {
  for (int i = 0; i < g->children(); i++) {
    if (T* t = dynamic_cast<T*>(g->child(i))) return t;
    if (Fl_Group* sub = g->child(i)->as_group())
      if (T* t = findChild<T>(sub)) return t;
  }
  return nullptr;
}

// In the chooser: each wanted filter picked from the "Show" menu with a real
// click and real keys, the files then listed read, and the chooser closed.
void lookInOpenChooser(void*) {
  Fl_Window* chooser = nullptr;
  Fl_File_Chooser* fc = nullptr;
  for (Fl_Window* w = Fl::first_window(); w && !chooser; w = Fl::next_window(w)) {
    if (!w->shown() || !w->modal()) continue;
    if ((fc = static_cast<Fl_File_Chooser*>(w->user_data()))) chooser = w;
  }
  if (!chooser) {
    Fl::repeat_timeout(0.1, lookInOpenChooser);
    return;
  }
  g_open.seen = true;
  daz_test::waitMapped(chooser);
  fc->directory(g_open.folder.c_str());
  Fl_Choice* show = findChild<Fl_Choice>(chooser);
  Fl_File_Browser* list = findChild<Fl_File_Browser>(chooser);
  if (show && list) {
    for (int i = 0; i < show->size() - 1; i++)
      if (show->menu()[i].label()) g_open.filters.push_back(show->menu()[i].label());
    for (const std::string& wanted : g_open.wanted) {
      int index = -1;
      for (size_t i = 0; i < g_open.filters.size(); i++)
        if (g_open.filters[i].compare(0, wanted.size(), wanted) == 0) index = static_cast<int>(i);
      std::vector<std::string> files;
      if (index >= 0) {
        std::string keys;
        for (int k = show->value(); k < index; k++) keys += "Down ";
        for (int k = show->value(); k > index; k--) keys += "Up ";
        // The menu before has let the pointer and the choice go.
        pumpUntil([] { return !Fl::grab() && !Fl::pushed(); }, 5);
        pickFromMenu(show, keys + "Return");
        settle();
        for (int line = 1; line <= list->size(); line++) {
          const std::string name = list->text(line) ? list->text(line) : "";
          if (!name.empty() && name.back() != '/') files.push_back(name);
        }
      }
      g_open.listed.push_back(files);
    }
  }
  chooser->hide();
}

// The open dialog offers KML files and all files beside the program's own
// kinds: picked, each lists what it names (a point list without extension
// under all files).
TEST_F(GuiTest, TheOpenDialogFiltersKmlAndAllFiles) {
  for (const char* name : {"site.kml", "model.obj", "survey", "notes.txt"})
    ASSERT_TRUE(bq_test::writeFile(temp.file(name), "geodimeter-section\n"));
  g_open = OpenChooserSeen();
  g_open.folder = temp.path();
  g_open.wanted = {"KML files", "All files", "Wavefront OBJ files"};
  Fl::add_timeout(0.3, lookInOpenChooser);
  bqMainMenuAction(50);
  Fl::remove_timeout(lookInOpenChooser);
  ASSERT_TRUE(g_open.seen);
  const std::vector<std::string> labels = {"KML files(*.kml)", "All files(*)"};
  for (const std::string& label : labels)
    EXPECT_NE(std::find(g_open.filters.begin(), g_open.filters.end(), label), g_open.filters.end()) << label;
  ASSERT_EQ(g_open.listed.size(), 3u);
  EXPECT_EQ(g_open.listed[0], (std::vector<std::string>{"site.kml"}));
  std::vector<std::string> all = g_open.listed[1];
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"model.obj", "notes.txt", "site.kml", "survey"}));
  EXPECT_EQ(g_open.listed[2], (std::vector<std::string>{"model.obj"}));
  // Nothing was chosen: nothing was opened.
  EXPECT_EQ(modeleGlyphes->count, 0);
}

class SavingScenes : public GuiTest {
 protected:
  // A registered scene with the roof of GuiTest::scene and no wall.
  Groupe* bareScene(const std::string& file) {
    testing::internal::CaptureStdout();
    Groupe* g = new Groupe(16);
    testing::internal::GetCapturedStdout();
    g->filename(file.c_str());
    std::vector<float> roof = {-4, -6, 5, 0, -6, 5, 0, -2, 5, -4, -2, 5};
    g->addContour(roof.data(), 4, true);
    bqAddGlyphe(kGlypheModele, file.c_str(), g);
    return g;
  }
  // Sky opening on the zone, computed to its end in the view's context.
  Calcul* computed(Groupe* g, Element* z) {
    Calcul* c = bqCreateCalcul(analysis(kSkyOpening), g, z, false);
    mainProjView->make_current();
    EXPECT_EQ(glInitCalcul(mainProjView->w(), mainProjView->h()), 1);
    c->Execute(true);
    EXPECT_EQ(c->state, calculComplete);
    return c;
  }
  // The values the computation reads from its file.
  static std::vector<float> valuesOf(Calcul* c) {
    std::vector<float> out;
    EXPECT_TRUE(c->Read(false));
    for (int i = 0; i < c->element->totalCountOn(); i++) out.push_back(c->element->values[4 * i + 3]);
    return out;
  }
  // The save question answered OK and the chooser with `path`.
  int saveAs(Groupe* g, const std::string& path) {
    g->modified = 1;
    guard.bq.answers_2 = {1};
    g_chosen = path;
    g_confirmed = nullptr;
    Fl::add_timeout(0.3, answerChooser);
    const int answer = bqAskSaveScene(bqGetGlypheByData(kGlypheModele, g));
    Fl::remove_timeout(answerChooser);
    return answer;
  }
};

TEST_F(SavingScenes, ASceneIsNeverSavedOverTheFileOfAnotherOpenScene) {
  const std::string aFile = temp.file("a.urb"), bFile = temp.file("b.urb");
  Groupe* s = scene(aFile);
  Groupe* t = bareScene(bFile);
  ASSERT_EQ(bqExportGroupe(s, aFile.c_str(), "urb", false), 1);
  ASSERT_EQ(bqExportGroupe(t, bFile.c_str(), "urb", false), 1);
  Element* z = zone("Z", -6, -6, 6, 6, 1);
  Calcul* cs = computed(s, z);
  Calcul* ct = computed(t, z);
  const std::vector<float> sValues = valuesOf(cs), tValues = valuesOf(ct);
  ASSERT_NE(sValues, tValues) << "the wall changes nothing: the test shows nothing";
  const std::string sPath = cs->resPath, tPath = ct->resPath;
  const std::string sBytes = bq_test::readFile(sPath), tBytes = bq_test::readFile(tPath);
  const std::string aScene = bq_test::readFile(aFile), bScene = bq_test::readFile(bFile);

  // The other scene's file as it is named, and as another spelling of it.
  for (const std::string& over : {bFile, temp.path() + "./b.urb"}) {
    SCOPED_TRACE(over);
    guard.bq.messages.clear();
    EXPECT_EQ(saveAs(s, over), -2);
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_cb_savech_4", true), "a", over.c_str(), "b");
    EXPECT_EQ(messagesOf("warning"), std::vector<std::string>{text});
    // Nothing written, renamed or moved: the scene is still unsaved.
    EXPECT_STREQ(s->file, aFile.c_str());
    EXPECT_EQ(s->modified, 1);
    EXPECT_EQ(bq_test::readFile(aFile), aScene);
    EXPECT_EQ(bq_test::readFile(bFile), bScene);
    EXPECT_STREQ(bqGetGlypheByData(kGlypheModele, s)->title, "a");
    // Each scene's computation reads its own values, from its own file.
    EXPECT_EQ(ct->state, calculComplete);
    EXPECT_EQ(std::string(ct->resPath), tPath);
    EXPECT_EQ(bq_test::readFile(tPath), tBytes);
    EXPECT_FALSE(bq_test::fileExists(tPath + ".kept"));
    EXPECT_EQ(valuesOf(ct), tValues);
    EXPECT_EQ(std::string(cs->resPath), sPath);
    EXPECT_EQ(bq_test::readFile(sPath), sBytes);
    EXPECT_EQ(valuesOf(cs), sValues);
  }

  // A file of no open scene: saved, the scene is that file from then on and
  // its results follow it, the other scene's untouched.
  guard.bq.messages.clear();
  const std::string cFile = temp.file("c.urb");
  EXPECT_EQ(saveAs(s, cFile), 1);
  EXPECT_TRUE(messagesOf("warning").empty());
  EXPECT_STREQ(s->file, cFile.c_str());
  EXPECT_EQ(s->modified, 0);
  EXPECT_EQ(bq_test::readFile(cFile), aScene);
  EXPECT_EQ(std::string(cs->resPath), temp.path() + "c_SO_132_Z.trf");
  EXPECT_EQ(valuesOf(cs), sValues);
  EXPECT_EQ(std::string(ct->resPath), tPath);
  EXPECT_EQ(bq_test::readFile(tPath), tBytes);
  EXPECT_EQ(valuesOf(ct), tValues);
}

using ClosingWork = GuiTest;

// The tool bar's Close during a run did nothing, without a word: it says
// why, and the work (the scene, the running flag) stays as it was.
TEST_F(ClosingWork, CloseDuringARunSaysWhyAndKeepsTheWork) {
  Groupe* g = scene("/tmp/kept.urb");
  Fl_Widget* close = findByCode(mainWindow, 52, topbar_dis_callback);
  ASSERT_NE(close, nullptr);
  computation_on = 1;
  click(close);
  settle();
  const unsigned char running = computation_on;
  computation_on = 0;
  EXPECT_EQ(running, 1) << "the run was ended";
  EXPECT_EQ(messagesOf("info"), std::vector<std::string>{getLS("lsk_close_running_1", true)});
  ASSERT_EQ(modeleGlyphes->count, 1);
  EXPECT_EQ(modeleGlyphes->items[0].data, g);
}

// A workspace opened from the main actions whose scene files are not all
// there (not looked for): the user hears which scene was not opened and how
// many of its computations, never that the workspace holds no scene; the
// scene file opened later brings its computations back.
class OpeningWorkspaces : public GuiTest {
 protected:
  void TearDown() override {
    bqWorkspaceForgetUnopened();
    GuiTest::TearDown();
  }
};

TEST_F(OpeningWorkspaces, TheMessageNamesTheScenesNotOpenedAndTheirComputations) {
  const std::string cube = bq_test::readFile(bq_test::dataDir() + "scenes/cube.urb");
  ASSERT_FALSE(cube.empty());
  const std::string here = temp.file("here.urb"), gone = temp.file("gone.urb");
  ASSERT_TRUE(bq_test::writeFile(here, cube));
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string points = "\n<element name=\"P\" type=\"points\" step=\"1\" points=\"0.5 0.5 2\"/>";
  auto unopened = [](const std::string& file, int count) {
    char item[1024], text[4096];
    snprintf(item, sizeof item, getLS("lsk_io_unopened_2", true), file.c_str(), count);
    snprintf(text, sizeof text, getLS("lsk_io_unopened_1", true), item);
    return std::string(text);
  };
  struct Case {
    const char* name;
    std::string file;
    int scenes, calculs;
    std::vector<std::string> warnings, infos;
  };
  const Case cases[] = {
      {"one scene opened, one not",
       head + "\n<model file=\"" + here + "\"/>\n<model file=\"" + gone + "\"/>" + points +
           "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n<analysis type=\"SO\" model=\"1\" element=\"0\"/>"
           "\n<analysis type=\"VS\" model=\"1\" element=\"0\"/>\n</bqw>",
       1, 1, {unopened(gone, 2)}, {}},
      {"its only scene not opened",
       head + "\n<model file=\"" + gone + "\"/>" + points +
           "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n</bqw>",
       0, 0, {unopened(gone, 1)}, {}},
      {"no scene at all", head + points + "\n</bqw>", 0, 0, {}, {getLS("lsk_cb_load_1", true)}},
  };
  // The recording application object empties the work as the core does:
  // the view lets go of the scene it shows first, as the program's own
  // object has it do.
  auto open = [](const std::string& path) {
    mainProjView->calcul = nullptr;
    mainProjView->groupe(nullptr);
    mainProjView->proj = nullptr;
    bqLoadFileAction(path.c_str());
  };
  const std::string ws = temp.file("work.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bq_test::writeFile(ws, c.file));
    guard.bq.messages.clear();
    open(ws);
    EXPECT_EQ(modeleGlyphes->count, c.scenes);
    EXPECT_EQ(calculGlyphes->count, c.calculs);
    EXPECT_EQ(messagesOf("warning"), c.warnings);
    EXPECT_EQ(messagesOf("info"), c.infos);
    EXPECT_EQ(std::string(mainWindow->label()), "Brisquel : work.bqw");
  }

  // The first workspace again, then the missing scene's file opened as a
  // scene: its two computations are back on it, and the user is told.
  ASSERT_TRUE(bq_test::writeFile(ws, cases[0].file));
  open(ws);
  ASSERT_EQ(calculGlyphes->count, 1);
  ASSERT_TRUE(bq_test::writeFile(gone, cube));
  guard.bq.messages.clear();
  bqLoadFileAction(gone.c_str());
  ASSERT_EQ(modeleGlyphes->count, 2);
  Groupe* back = static_cast<Groupe*>(modeleGlyphes->items[1].data);
  int onIt = 0;
  for (int i = 0; i < calculGlyphes->count; i++)
    onIt += static_cast<Calcul*>(calculGlyphes->items[i].data)->groupe == back;
  EXPECT_EQ(onIt, 2);
  char told[4096];
  snprintf(told, sizeof told, getLS("lsk_io_unopened_3", true), gone.c_str(), 2);
  EXPECT_EQ(messagesOf("info"), std::vector<std::string>{told});
  EXPECT_EQ(bqWorkspaceUnopenedCount(), 0);
}

}  // namespace
