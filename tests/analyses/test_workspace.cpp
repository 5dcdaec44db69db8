#include <expat.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/workspace.h"
#include "core/locale.h"
#include "core/options.h"
#include "io/file_load.h"
#include "io/surface_types.h"
#include "model/registry.h"
#include "model/scene.h"
#include "tests/support/comma_locale.h"
#include "tests/support/recording_bq.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_files.h"

namespace {

using bq_test::TempDir;

void* key(int k) { return reinterpret_cast<void*>(static_cast<intptr_t>(k)); }

class Workspace : public ::testing::Test {
 protected:
  bq_test::RecordingBQGuard guard;
  TempDir temp;
  std::string cube, walls;

  void SetUp() override {
    daz_set_app_dir(bq_test::appTree().c_str());
    localLoadStrings(daz_get_annexes_file("locale/ls_EN.txt"));
    optionsInit();
    glyphesDestroy(true);
    glyphesInit();
    snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", temp.path().c_str());
    cube = temp.file("cube.urb");
    walls = temp.file("other.urb");
    const std::string text = bq_test::readFile(bq_test::dataDir() + "scenes/cube.urb");
    ASSERT_FALSE(text.empty());
    bq_test::writeFile(cube, text);
    bq_test::writeFile(walls, text);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    glyphesDestroy(true);
    localCleanStrings();
    testing::internal::GetCapturedStdout();
  }

  int open(const std::string& path, int* kind) {
    testing::internal::CaptureStdout();
    const int r = bqLoadFile(path.c_str(), kind, true, nullptr);
    testing::internal::GetCapturedStdout();
    return r;
  }
  Groupe* loadScene(const std::string& path) {
    int kind = 0;
    const int slot = open(path, &kind);
    EXPECT_EQ(kind, kFileScene);
    if (slot < 0) return nullptr;
    EXPECT_NE(bqAddGlyphe(kGlypheModele, path.c_str(), Groupes[slot]), nullptr);
    return Groupes[slot];
  }
  Element* element(int type, std::vector<float> pts, const char* name) {
    Element* e = elementCreate(nullptr, type, static_cast<int>(pts.size() / 3), pts.data(), 0.5f, 0, 0, 1,
                               false, false);
    EXPECT_NE(e, nullptr);
    EXPECT_NE(bqAddGlyphe(kGlypheElement, name, e), nullptr);
    return e;
  }
  Analysis* analysis(int k) { return static_cast<Analysis*>(bqGetGlypheByData(kGlypheAnalysis, key(k))->data); }

  // Two scenes with site values, elements of every kind, two more solar
  // days and computations over them.
  void buildWork() {
    Groupe* a = loadScene(cube);
    Groupe* b = loadScene(walls);
    ASSERT_TRUE(a && b);
    a->site.latitude = 43.5f;
    a->site.gmtOffset = 2;
    b->unitsPerMeter = 0.01f;
    b->site.dlsFrom = 90;
    Element* pts = element(kElementPoints, {0.5f, 0.5f, 2, 1, 1, 2}, "P<1> & \"q\" \xE9t\xE9");
    const float vectors[6] = {1, 0, 0, 0, 1, 0};
    pts->setOrientVect(vectors, 2);
    const float red[3] = {1, 0, 0};
    pts->color(red);
    element(kElementPolyline, {0, 0, 1, 1, 0, 1, 1, 1, 1}, "Line");
    Element* zone = element(kElementZone, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "Zone");
    Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
    const float p1[3] = {0.2f, 0.2f, 3}, p2[6] = {0, 0, 3, 1, 0, 3};
    parts[0] = elementCreate(nullptr, kElementPoints, 1, p1, 1.0f, 0, 0, 1, false, false);
    parts[1] = elementCreate(nullptr, kElementPolyline, 2, p2, 1.0f, 0, 0, 1, false, false);
    MultiElement* group = new MultiElement(parts, 2);
    group->name("G&<roup>");
    ASSERT_NE(bqAddGlyphe(kGlypheElement, "G&<roup>", group), nullptr);
    ASSERT_NE(bqAddGlyphe(kGlypheJourSol, nullptr, key(172)), nullptr);
    Glyphe* day = bqAddGlyphe(kGlypheJourSol, nullptr, key(355));
    day->selected = 1;
    ASSERT_NE(bqCreateCalcul(analysis(kSkyOpening), a, pts, false), nullptr);
    ASSERT_NE(bqCreateCalcul(analysis(kSolarAccess), b, zone, false), nullptr);
    ASSERT_NE(bqCreateCalcul(analysis(kVisibility), a, group, false), nullptr);
  }
  // What the registries hold, as text.
  static std::string registries() {
    std::string s;
    for (int i = 0; i < modeleGlyphes->count; i++) {
      const Groupe* g = static_cast<const Groupe*>(modeleGlyphes->items[i].data);
      char line[512];
      snprintf(line, sizeof line, "scene %s %s %g %g %i %i\n", modeleGlyphes->items[i].title, g->file,
               g->unitsPerMeter, g->site.latitude, g->site.gmtOffset, g->site.dlsFrom);
      s += line;
    }
    for (int i = 0; i < elementGlyphes->count; i++) {
      Element* e = static_cast<Element*>(elementGlyphes->items[i].data);
      s += "element " + std::string(elementGlyphes->items[i].title) + " " + std::to_string(e->type) + " " +
           std::to_string(e->nbPoints) + " " + (e->getOrientVect() ? "vectors" : "-") + " " +
           std::to_string(e->color()[0]) + "\n";
    }
    for (int i = 0; i < joursolGlyphes->count; i++)
      s += "day " + std::to_string(reinterpret_cast<intptr_t>(joursolGlyphes->items[i].data)) + " " +
           std::to_string(joursolGlyphes->items[i].selected) + "\n";
    for (int i = 0; i < calculGlyphes->count; i++) {
      const Calcul* c = static_cast<const Calcul*>(calculGlyphes->items[i].data);
      s += "calcul " + std::to_string(c->analysis->key) + " " +
           bqGetGlypheByData(kGlypheModele, c->groupe)->title + " " +
           bqGetGlypheByData(kGlypheElement, c->element)->title + "\n";
    }
    return s;
  }
  // The element and computation lines of the registries.
  static std::string elementsAndCalculs() {
    std::string held;
    const std::string all = registries();
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
      end = all.find('\n', at);
      const std::string line = all.substr(at, end - at + 1);
      if (line.rfind("element ", 0) == 0 || line.rfind("calcul ", 0) == 0) held += line;
    }
    return held;
  }
  // Opens the workspace text written at `path`, its messages alone
  // recorded: a workspace of one scene.
  void openOneScene(const std::string& path, const std::string& text) {
    bq_test::writeFile(path, text);
    guard.bq.messages.clear();
    int kind = 0;
    open(path, &kind);
    EXPECT_EQ(kind, kFileWorkspace);
    ASSERT_EQ(modeleGlyphes->count, 1);
  }
  int save(const std::string& path, bool execute) {
    testing::internal::CaptureStdout();
    const int r = bqSaveWorkspace(path.c_str(), execute);
    testing::internal::GetCapturedStdout();
    return r;
  }
};

TEST_F(Workspace, SavedWorkReadsBackWholeAndSavesAgainByteForByte) {
  buildWork();
  const std::string before = registries();
  for (bool execute : {false, true}) {
    SCOPED_TRACE(execute);
    const std::string first = temp.file(execute ? "w.bqx" : "w.bqw");
    ASSERT_EQ(save(first, execute), 1);
    guard.bq.reset();
    ASSERT_EQ(elementGlyphes->count, 0);
    int kind = 0;
    EXPECT_EQ(open(first, &kind), 1);
    EXPECT_EQ(kind, execute ? kFileScript : kFileWorkspace);
    EXPECT_EQ(registries(), before);
    const std::string second = temp.file("again.bqw");
    ASSERT_EQ(save(second, execute), 1);
    EXPECT_EQ(bq_test::readFile(second), bq_test::readFile(first));
  }
  // The names that need escaping are there as the user typed them.
  EXPECT_NE(before.find("element P<1> & \"q\" \xE9t\xE9 130 2 vectors"), std::string::npos);
  EXPECT_NE(before.find("element G&<roup> 133 "), std::string::npos);
}

TEST_F(Workspace, ARoundTripUnderACommaDecimalLocaleKeepsTheNumbers) {
  buildWork();
  const std::string before = registries();
  const std::string path = temp.file("comma.bqw");
  {
    bq_test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be made (localedef)";
    ASSERT_EQ(save(path, false), 1);
    guard.bq.reset();
    int kind = 0;
    EXPECT_EQ(open(path, &kind), 1);
  }
  EXPECT_NE(bq_test::readFile(path).find("latitude=\"43.500000\""), std::string::npos);
  EXPECT_EQ(registries(), before);
}

TEST_F(Workspace, EdgeCasesOfReading) {
  const std::string moved = temp.file("gone/cube.urb");
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string pts = " type=\"points\" step=\"1\" points=\"0 0 1\"/>";
  struct Case {
    const char* name;
    std::string body;
    int scenes, elements, calculs;
  };
  const Case cases[] = {
      {"a moved scene found beside the workspace", "\n<model file=\"" + moved + "\"/>", 1, 0, 0},
      {"the same scene twice registers once; both indices refer to it",
       "\n<model file=\"" + cube + "\"/>\n<model file=\"" + cube + "\"/>\n<element name=\"E\"" + pts +
           "\n<analysis type=\"SO\" model=\"1\" element=\"0\"/>",
       1, 1, 1},
      {"view lengths are ignored",
       "\n<model file=\"" + cube + "\"/>\n<element name=\"E\"" + pts +
           "\n<analysis type=\"VL\" model=\"0\" element=\"0\"/>",
       1, 1, 0},
      {"indices out of range are skipped",
       "\n<model file=\"" + cube + "\"/>\n<element name=\"E\"" + pts +
           "\n<analysis type=\"SO\" model=\"5\" element=\"0\"/><analysis type=\"SO\" model=\"0\" element=\"9\"/>"
           "<analysis type=\"SO\" model=\"-1\" element=\"0\"/>",
       1, 1, 0},
      {"an empty group is discarded", "\n<multi_element name=\"M\" step=\"1\">\n</multi_element>", 0, 0, 0},
      {"an element without a name is ignored", "\n<element" + pts, 0, 0, 0},
      {"a zone of two points is ignored", "\n<element name=\"Z\" type=\"zone\" points=\"0 0 0 1 0 0\"/>", 0, 0, 0},
      {"a truncated file keeps what was read", "\n<model file=\"" + cube + "\"/>\n<element name=\"E\"", 1, 0, 0},
      {"an unclosed group is not registered and does not leak",
       "\n<multi_element name=\"M\">\n<element" + pts, 0, 0, 0},
  };
  const std::string ws = temp.file("edge.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool close = std::string(c.name).find("truncated") == std::string::npos &&
                       std::string(c.name).find("unclosed") == std::string::npos;
    bq_test::writeFile(ws, head + c.body + (close ? "\n</bqw>" : ""));
    guard.bq.messages.clear();
    int kind = 0;
    open(ws, &kind);
    EXPECT_EQ(kind, kFileWorkspace);
    EXPECT_EQ(modeleGlyphes->count, c.scenes);
    EXPECT_EQ(elementGlyphes->count, c.elements);
    EXPECT_EQ(calculGlyphes->count, c.calculs);
    for (const auto& m : guard.bq.messages) EXPECT_NE(m.kind, "ask") << m.text;
  }
}

// A zone whose points lie on one line has nothing inside it: the workspace
// opens with the rest of its work, each computation still on the element its
// record names, and one warning names the zones left out.
TEST_F(Workspace, ZonesEnclosingNoAreaAreLeftOutAndTheRestKeepsItsComputations) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string scene = "\n<model file=\"" + cube + "\"/>";
  const std::string p = "\n<element name=\"P\" type=\"points\" step=\"1\" points=\"0 0 1\"/>";
  const std::string l = "\n<element name=\"L\" type=\"polyline\" step=\"1\" points=\"0 0 1 4 0 1\"/>";
  const std::string so = "\n<analysis type=\"SO\" model=\"0\" element=\"";
  // The same flat zone as a text block, and a point element's block.
  const std::string flatBlock = "\n132 3 1.000000 0 0 1 0 0 1\n0 0 0\n5 0 0\n10 0 0";
  const std::string pointBlock = "\n130 1 1.000000 0 0 1 0 0 1\n0 0 1";
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // the elements and computations afterwards
    int left;              // zones told as left out
    const char* named;     // their names as told
  };
  const Case cases[] = {
      {"three points on a line between two elements",
       head + scene + p +
           "\n<element name=\"F\" type=\"zone\" step=\"1\" points=\"0 0 0 5 0 0 10 0 0\"/>" + l + so +
           "0\"/>\n<analysis type=\"VS\" model=\"0\" element=\"1\"/>" +
           "\n<analysis type=\"SA\" model=\"0\" element=\"2\"/>\n</bqw>",
       "element P 130 1 - 0.000000\nelement L 131 2 - 0.000000\ncalcul 140 cube P\ncalcul 143 cube L\n",
       1, "F"},
      {"a point repeated, and a vertical line of four points",
       head + scene + "\n<element name=\"R\" type=\"zone\" step=\"1\" points=\"1 1 0 1 1 0 1 1 0\"/>" +
           "\n<element name=\"V\" type=\"zone\" step=\"1\" points=\"2 2 0 2 2 3 2 2 9 2 2 3\"/>" + l + so +
           "2\"/>\n</bqw>",
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", 2,
       "R, V"},
      {"a flat part of a group leaves the group its other part",
       head + scene + "\n<multi_element name=\"G\" step=\"1\">" +
           "\n<element name=\"F\" type=\"zone\" step=\"1\" points=\"0 0 0 5 5 0 10 10 0\"/>" + l +
           "\n</multi_element>" + so + "0\"/>\n</bqw>",
       "element G 133 0 - 0.000000\ncalcul 140 cube G\n", 1, "F"},
      {"a text workspace",
       "BQ-workspace-section\n120 <" + cube + ">\n121 <F>" + flatBlock + "\n121 <P>" + pointBlock +
           "\n122 140 0 1\n",
       "element P 130 1 - 0.000000\ncalcul 140 cube P\n", 1, "F"},
  };
  const std::string ws = temp.file("flat.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(openOneScene(ws, c.file));
    EXPECT_EQ(elementsAndCalculs(), c.expected);
    // The group keeps the one part that encloses an area.
    for (int i = 0; i < elementGlyphes->count; i++) {
      Element* e = static_cast<Element*>(elementGlyphes->items[i].data);
      if (e->type == kElementMulti) {
        EXPECT_EQ(static_cast<MultiElement*>(e)->nbSubElements, 1);
      }
    }
    char told[1024];
    snprintf(told, sizeof told, getLS("lsk_io_zone_1", true), c.left, c.named);
    const std::vector<bq_test::RecordedMessage> expected = {{"warning", told}};
    EXPECT_EQ(guard.bq.messages, expected);
  }
}

// An element whose step it cannot be sampled at (not a number above 0, or
// so small that it has more samples than the results buffer holds) is left
// out with its computations and named with its step, never given another
// step without a word; a step not written takes the default one.
TEST_F(Workspace, ElementsWhoseStepCannotBeUsedAreLeftOutAndNamed) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string scene = "\n<model file=\"" + cube + "\"/>";
  const std::string line = " points=\"-40 15 1.5\n60 15 1.5\"/>";
  const std::string square = " points=\"0 0 0 10 0 0 10 10 0 0 10 0\"/>";
  auto so = [](int element) {
    return "\n<analysis type=\"SO\" model=\"0\" element=\"" + std::to_string(element) + "\"/>";
  };
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // the elements and computations afterwards
    int left;              // elements told as left out
    const char* named;     // as told
  };
  const Case cases[] = {
      {"steps of 0, 1e-9, -1 and not a number between usable ones",
       head + scene + "\n<element name=\"Polyline2\" type=\"polyline\" step=\"0.000000\"" + line +
           "\n<element name=\"Fine\" type=\"polyline\" step=\"1.000000\"" + line +
           "\n<element name=\"Tiny\" type=\"polyline\" step=\"1e-9\"" + line +
           "\n<element name=\"Z\" type=\"zone\" step=\"-1\"" + square +
           "\n<element name=\"P\" type=\"points\" step=\"nan\" points=\"1 2 3\"/>" +
           "\n<element name=\"Unsaid\" type=\"zone\"" + square + so(0) + so(1) + so(2) + so(3) + so(4) +
           so(5) + "\n</bqw>",
       "element Fine 131 2 - 0.000000\nelement Unsaid 132 4 - 0.000000\ncalcul 140 cube Fine\n"
       "calcul 140 cube Unsaid\n",
       4, "Polyline2 (step 0), Tiny (step 1e-09), Z (step -1), P (step nan)"},
      {"a zone's grid larger than the results buffer",
       head + scene + "\n<element name=\"Z\" type=\"zone\" step=\"0.001\"" + square + so(0) + "\n</bqw>", "",
       1, "Z (step 0.001)"},
      {"a part of a group leaves the group its other part",
       head + scene + "\n<multi_element name=\"G\" step=\"1\">" +
           "\n<element name=\"L\" type=\"polyline\" step=\"0\"" + line +
           "\n<element name=\"Q\" type=\"zone\" step=\"1\"" + square + "\n</multi_element>" + so(0) +
           "\n</bqw>",
       "element G 133 0 - 0.000000\ncalcul 140 cube G\n", 1, "G: L (step 0)"},
      {"a text workspace",
       "BQ-workspace-section\n120 <" + cube + ">\n121 <Polyline2>\n131 2 0.000000 0 0 1 0 0 1\n-40 15 1.5\n60 15 1.5" +
           "\n121 <Fine>\n131 2 1.000000 0 0 1 0 0 1\n-40 15 1.5\n60 15 1.5\n122 140 0 0\n122 140 0 1\n",
       "element Fine 131 2 - 0.000000\ncalcul 140 cube Fine\n", 1, "Polyline2 (step 0)"},
  };
  const std::string ws = temp.file("steps.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(openOneScene(ws, c.file));
    EXPECT_EQ(elementsAndCalculs(), c.expected);
    // Every element read keeps the step written (or the default 1).
    for (int i = 0; i < elementGlyphes->count; i++) {
      Element* e = static_cast<Element*>(elementGlyphes->items[i].data);
      if (e->type == kElementMulti) {
        MultiElement* group = static_cast<MultiElement*>(e);
        ASSERT_EQ(group->nbSubElements, 1);
        EXPECT_EQ(group->subElements[0]->step(), 1.0f);
        EXPECT_EQ(group->subElements[0]->countOn(), 121);
      } else {
        EXPECT_EQ(e->step(), 1.0f);
      }
    }
    char told[1024];
    snprintf(told, sizeof told, getLS("lsk_io_step_1", true), c.left, c.named);
    const std::vector<bq_test::RecordedMessage> expected = {{"warning", told}};
    EXPECT_EQ(guard.bq.messages, expected);
  }
}

// A results file whose element cannot be sampled at its step (one that an
// element made at such a step wrote) is not opened, and says why.
TEST_F(Workspace, AResultsFileOfAnElementWhoseStepCannotBeUsedSaysWhy) {
  Groupe* scene = loadScene(cube);
  ASSERT_NE(scene, nullptr);
  const std::string trf = temp.file("zero.trf");
  bq_test::writeFile(trf, "BQ-result-section\n140\n<" + cube +
                              ">\n<Polyline2>\n131 2 0.000000 0 0 1 0 0 1\n-40 15 1.5\n60 15 1.5\n<TheResults>\n"
                              "       0\n");
  guard.bq.reset();
  int kind = 0;
  EXPECT_EQ(open(trf, &kind), -1);
  EXPECT_EQ(elementGlyphes->count, 0);
  EXPECT_EQ(calculGlyphes->count, 0);
  char told[1024];
  snprintf(told, sizeof told, getLS("lsk_io_step_2", true), "Polyline2", 0.0, trf.c_str());
  const std::vector<bq_test::RecordedMessage> expected = {{"error", told}};
  EXPECT_EQ(guard.bq.messages, expected);
}

TEST_F(Workspace, TextWorkspacesSkipWhatTheyCannotRead) {
  // The element's text block as the program writes it.
  const float p[3] = {0.5f, 0.5f, 2};
  Element* e = elementCreate(nullptr, kElementPoints, 1, p, 1.0f, 0, 0, 1, false, false);
  FILE* f = fopen(temp.file("block").c_str(), "w");
  e->write(f);
  fclose(f);
  delete e;
  const std::string block = bq_test::readFile(temp.file("block"));
  ASSERT_FALSE(block.empty());
  const std::string ws = temp.file("t.bqw");
  bq_test::writeFile(ws, "BQ-workspace-section\n"
                         "120 <" + cube + ">\n"
                         "junk line that is not a record\n"
                         "121 <E>" + block + "\n"
                         "122 140 0 0\n122 140 3 0\n122 140 0 7\n122 141 0 0\n"
                         "125 200 1\n125 999 1\n"
                         "126 <Brick> 0 1 0 0.3 0.9 20\n"
                         "120 <" + std::string(600, 'x') + ">\n");
  int kind = 0;
  open(ws, &kind);
  EXPECT_EQ(kind, kFileWorkspace);
  EXPECT_EQ(modeleGlyphes->count, 1);
  ASSERT_EQ(elementGlyphes->count, 1);
  EXPECT_STREQ(elementGlyphes->items[0].title, "E");
  // Only the record whose indices are valid makes a computation.
  EXPECT_EQ(calculGlyphes->count, 1);
  EXPECT_NE(bqGetGlypheByData(kGlypheJourSol, key(200)), nullptr);
  EXPECT_EQ(bqGetGlypheByData(kGlypheJourSol, key(999)), nullptr);
  ASSERT_EQ(surfacepropsGlyphes->count, 1);
  EXPECT_FLOAT_EQ(static_cast<SurfaceProps*>(surfacepropsGlyphes->items[0].data)->albedo, 0.3f);
}

TEST_F(Workspace, AFailedSaveKeepsThePreviousFileAndReports) {
  buildWork();
  const std::string path = temp.file("keep.bqw");
  bq_test::writeFile(path, "previous work");
  // Files may grow to 64 bytes only: the workspace's writes fail part way.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = save(path, false);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(bq_test::readFile(path), "previous work");
  // Nothing is left beside it.
  int files = 0;
  for (const char* name : {"keep.bqw", "cube.urb", "other.urb"}) files += bq_test::fileExists(temp.file(name));
  EXPECT_EQ(files, 3);
  EXPECT_EQ(system(("test $(ls " + temp.path() + " | wc -l) -eq 3").c_str()), 0);
  EXPECT_EQ(bq_test::readFile(path), "previous work");
  ASSERT_FALSE(guard.bq.messages.empty());
  EXPECT_EQ(guard.bq.messages.back().kind, "error");
}

TEST_F(Workspace, SurfaceTypesKeepTheirNamesAndValues) {
  const char* names[] = {"Brick", "A<b>&\"c\"", "Pr\xE9"};
  for (int i = 0; i < 3; i++) {
    SurfaceProps* p = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
    setDefaultSurfaceProps(p);
    p->vegetal = i == 1;
    p->albedo = 0.1f * (i + 1);
    p->color[2] = 0.25f * i;
    ASSERT_NE(bqAddGlyphe(kGlypheSurfaceType, names[i], p), nullptr);
  }
  const std::string path = temp.file("surface_props.dat");
  testing::internal::CaptureStdout();
  ASSERT_EQ(bqSaveSurfaceProps(path.c_str()), 1);
  testing::internal::GetCapturedStdout();
  glyphesDestroy(true);
  glyphesInit();
  EXPECT_EQ(bqLoadSurfaceProps(path.c_str()), 1);
  ASSERT_EQ(surfacepropsGlyphes->count, 3);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(surfacepropsGlyphes->items[i].title, names[i]);
    const SurfaceProps* p = static_cast<SurfaceProps*>(surfacepropsGlyphes->items[i].data);
    EXPECT_EQ(p->vegetal, i == 1);
    EXPECT_FLOAT_EQ(p->albedo, 0.1f * (i + 1));
    EXPECT_FLOAT_EQ(p->color[2], 0.25f * i);
  }
  // A damaged file registers nothing more and does not crash.
  bq_test::writeFile(path, "<?xml version=\"1.0\"?>\n<surface_type_list>\n<surface_type name=\"X");
  EXPECT_LT(bqLoadSurfaceProps(path.c_str()), 0);
  EXPECT_EQ(surfacepropsGlyphes->count, 3);
}

// A complete sky-opening results file of a one-point element holding 42 %,
// its header naming the scene and the element as given (escaped already);
// the element itself is named `elementName` when not null.
bool writeOneValueResults(const std::string& trf, const std::string& scene, const char* headerName,
                          const char* elementName) {
  const float p[3] = {0.5f, 0.5f, 2};
  Element* e = elementCreate(nullptr, kElementPoints, 1, p, 1.0f, 0, 0, 1, false, false);
  if (elementName) e->name(elementName);
  FILE* f = fopen(trf.c_str(), "w");
  if (f) {
    fprintf(f, "BQ-result-section\n%i\n<%s>\n<%s>", kSkyOpening, scene.c_str(), headerName);
    e->write(f);
    fputs("\n<TheResults>\n       1\n", f);
    const float value = 42.0f;
    fwrite(&value, 4, 1, f);
    fclose(f);
  }
  delete e;
  return f != nullptr;
}

TEST_F(Workspace, ResultsFilesOpenAsAComputationOnceOnly) {
  Groupe* scene = loadScene(cube);
  ASSERT_NE(scene, nullptr);
  const std::string trf = temp.file("so.trf");
  ASSERT_TRUE(writeOneValueResults(trf, cube, "Pt", "Pt"));
  guard.bq.reset();
  int kind = 0;
  const int index = open(trf, &kind);
  EXPECT_EQ(kind, kFileResults);
  ASSERT_GE(index, 0);
  const Calcul* c = static_cast<const Calcul*>(calculGlyphes->items[index].data);
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(c->analysis->key, kSkyOpening);
  EXPECT_STREQ(c->resPath, trf.c_str());
  EXPECT_EQ(modeleGlyphes->count, 1);
  EXPECT_EQ(open(trf, &kind), index);
  EXPECT_EQ(kind, kFileAlreadyLoaded);
  EXPECT_EQ(calculGlyphes->count, 1);
  EXPECT_EQ(guard.bq.messages.back().kind, "warning");

  // A view-lengths results file is refused.
  FILE* f = fopen(trf.c_str(), "w");
  fprintf(f, "BQ-result-section\n%i\n<%s>\n<Pt>", kViewLengths, cube.c_str());
  fclose(f);
  const std::string vl = temp.file("vl.trf");
  rename(trf.c_str(), vl.c_str());
  EXPECT_EQ(open(vl, &kind), -1);
}

// Results headers escape '%', '<', '>' and control characters: the scene
// path and the element name read back as they were.
TEST_F(Workspace, ResultsFilesGiveBackEscapedPathsAndNames) {
  const std::string folder = temp.file("100%");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string scenePath = folder + "/cube.urb";
  ASSERT_TRUE(bq_test::writeFile(scenePath, bq_test::readFile(cube)));
  const std::string trf = temp.file("escaped.trf");
  const std::string escapedPath = folder.substr(0, folder.size() - 1) + "%25/cube.urb";
  ASSERT_TRUE(writeOneValueResults(trf, escapedPath, "Z%3C1%3E", nullptr));
  guard.bq.reset();
  int kind = 0;
  const int index = open(trf, &kind);
  ASSERT_GE(index, 0);
  EXPECT_EQ(kind, kFileResults);
  for (const auto& m : guard.bq.messages) EXPECT_NE(m.kind, "ask") << m.text;
  const Calcul* c = static_cast<const Calcul*>(calculGlyphes->items[index].data);
  ASSERT_NE(c->groupe, nullptr);
  EXPECT_STREQ(c->groupe->file, scenePath.c_str());
  EXPECT_STREQ(bqGetGlypheByData(kGlypheElement, c->element)->title, "Z<1>");
}

TEST_F(Workspace, FileKindsFromTheFirstTokenAndTheExtension) {
  struct Case {
    const char* name;
    const char* text;
    int kind;
  };
  const Case cases[] = {{"a.bqw", "bq-WORKSPACE-section\n", kFileWorkspace},
                        {"b.bqw", "<?xml version=\"1.0\"?>", kFileXML},
                        {"c.trf", "BQ-result-section\n", kFileResults},
                        {"d.bqx", "BQ-script-section\n", kFileScript},
                        {"e.txt", "RERIV-SECTION\n", kFileScene},
                        {"f.OBJ", "v 0 0 0\n", kFileScene},
                        {"g.txt", "hello\n", kFileUnknown},
                        {"h.kml", "<?xml version=\"1.0\"?>\n<kml>", kFileScene},
                        {"i.KML", "<?xml version=\"1.0\"?>\n<kml>", kFileScene}};
  for (const Case& c : cases) {
    bq_test::writeFile(temp.file(c.name), c.text);
    EXPECT_EQ(bqFileType(temp.file(c.name).c_str()), c.kind) << c.name;
  }
  EXPECT_EQ(bqFileType(temp.file("missing").c_str()), kFileUnreadable);
  int kind = 0;
  // A KML file opens as the scene it holds, not as a workspace without one.
  const Groupe* site = loadScene(bq_test::dataDir() + "exchange/site.kml");
  ASSERT_NE(site, nullptr);
  EXPECT_GT(site->nbContours, 0);
  EXPECT_EQ(open(temp.file("missing"), &kind), -1);
  EXPECT_EQ(kind, kFileUnreadable);
  EXPECT_EQ(open(temp.file("g.txt"), &kind), -1);
  EXPECT_EQ(kind, kFileUnknown);
}

// What the loader reports to the GUI's progress callback, in order.
std::vector<std::pair<int, int>> progressCalls;
void recordProgress(int kind, int index) { progressCalls.push_back({kind, index}); }

// Each computation made from a workspace or a results file is reported with
// the analyses' kind (124), which is what the GUI refreshes its manager on;
// never with the computations registry's own kind.
TEST_F(Workspace, EveryComputationMadeIsReportedAsKind124) {
  buildWork();
  const std::string ws = temp.file("report.bqw");
  ASSERT_EQ(save(ws, false), 1);
  const std::string trf = temp.file("so.trf");
  ASSERT_TRUE(writeOneValueResults(trf, cube, "Alone", "Alone"));
  struct Case {
    std::string path;
    int calculs;
  } cases[] = {{ws, 3}, {trf, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    guard.bq.reset();
    progressCalls.clear();
    int kind = 0;
    testing::internal::CaptureStdout();
    const int result = bqLoadFile(c.path.c_str(), &kind, true, recordProgress);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(result, 0);
    ASSERT_EQ(calculGlyphes->count, c.calculs);
    int computations = 0;
    for (const auto& call : progressCalls) {
      EXPECT_NE(call.first, kGlypheCalcul);
      if (call.first == kGlypheAnalysis) {
        computations++;
        EXPECT_EQ(call.second, 0);
      }
    }
    EXPECT_EQ(computations, c.calculs);
  }
}

// A scene is the file it was read from: paths that differ only in letter
// case name two files here and load as two scenes; the same file reached by
// another path is the scene already loaded.
TEST_F(Workspace, SceneIdentityIsTheFileItself) {
  const std::string upper = temp.file("Case"), lower = temp.file("case");
  ASSERT_EQ(mkdir(upper.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(lower.c_str(), 0755), 0);
  // Two different scenes: the cube, and its first two faces only.
  const std::string cubeText = bq_test::readFile(cube);
  const std::string twoFaces =
      "RERIV-SECTION\nPOINTS\n8\n0 0 0 0\n1 1 0 0\n2 1 1 0\n3 0 1 0\n4 0 0 1\n5 1 0 1\n6 1 1 1\n7 0 1 1\n"
      "FACES\n2\n0 4 0 3 2 1\n1 4 4 5 6 7\n";
  ASSERT_TRUE(bq_test::writeFile(upper + "/site.urb", cubeText));
  ASSERT_TRUE(bq_test::writeFile(lower + "/site.urb", twoFaces));
  ASSERT_EQ(symlink((upper + "/site.urb").c_str(), temp.file("link.urb").c_str()), 0);
  struct Case {
    std::string path;
    int kind;
    int faces;    // of the scene the slot holds
    int scenes;   // in the slot table afterwards
  } cases[] = {
      {upper + "/site.urb", kFileScene, 6, 1},
      {lower + "/site.urb", kFileScene, 2, 2},
      {upper + "/site.urb", kFileAlreadyLoaded, 6, 2},
      {upper + "/./site.urb", kFileAlreadyLoaded, 6, 2},
      {temp.file("link.urb"), kFileAlreadyLoaded, 6, 2},
      {lower + "/../case/site.urb", kFileAlreadyLoaded, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int kind = 0;
    testing::internal::CaptureStdout();
    const int slot = bqLoadGroupe(c.path.c_str(), &kind, false, nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(kind, c.kind);
    ASSERT_NE(Groupes[slot], nullptr);
    EXPECT_EQ(Groupes[slot]->nbContours, c.faces);
    int loaded = 0;
    for (int i = 0; i < MaxNbGroupes; i++) loaded += Groupes[i] != nullptr;
    EXPECT_EQ(loaded, c.scenes);
  }
  // The scenes were not registered: deleted here (the last one frees the
  // slot table).
  std::vector<Groupe*> loaded;
  for (int i = 0; Groupes && i < MaxNbGroupes; i++)
    if (Groupes[i]) loaded.push_back(Groupes[i]);
  testing::internal::CaptureStdout();
  for (Groupe* g : loaded) delete g;
  testing::internal::GetCapturedStdout();
}

// Names are saved and read back byte for byte: bytes above 127 (whatever
// encoding they were typed in), Windows typographic bytes, '`', tab, line
// ends, quotes, markup characters and text that looks like a character
// reference.
TEST_F(Workspace, NamesComeBackByteForByte) {
  const std::vector<std::string> names = {
      std::string(150, '\xE9'), std::string(199, '\xE9'), "a`b", "B\x96" "ck", "x\ty", "&#65;", "line\nbreak",
      "cr\rx", std::string(95, '\x85'), "q'\"<>&", "\xE2\x80\x93 utf-8 dash",
  };
  float x = 0;
  for (const std::string& name : names) element(kElementPoints, {x++, 0, 0}, name.c_str());
  Element** parts = static_cast<Element**>(malloc(sizeof(Element*)));
  const float p1[3] = {0.2f, 0.2f, 3};
  parts[0] = elementCreate(nullptr, kElementPoints, 1, p1, 1.0f, 0, 0, 1, false, false);
  MultiElement* group = new MultiElement(parts, 1);
  const std::string groupName = "G\t\x96`&#65;" + std::string(120, '\xE0');
  group->name(groupName.c_str());
  ASSERT_NE(bqAddGlyphe(kGlypheElement, groupName.c_str(), group), nullptr);
  for (const std::string& name : names) {
    SurfaceProps* props = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
    setDefaultSurfaceProps(props);
    ASSERT_NE(bqAddGlyphe(kGlypheSurfaceType, name.c_str(), props), nullptr);
  }
  SurfaceProps* longest = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
  setDefaultSurfaceProps(longest);
  ASSERT_NE(bqAddGlyphe(kGlypheSurfaceType, std::string(254, '\xE9').c_str(), longest), nullptr);

  const std::string ws = temp.file("names.bqw"), types = temp.file("surface_props.dat");
  ASSERT_EQ(save(ws, false), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(bqSaveSurfaceProps(types.c_str()), 1);
  testing::internal::GetCapturedStdout();
  guard.bq.reset();
  glyphesDestroy(true);
  glyphesInit();
  int kind = 0;
  ASSERT_EQ(open(ws, &kind), 1);
  ASSERT_EQ(bqLoadSurfaceProps(types.c_str()), 1);
  ASSERT_EQ(elementGlyphes->count, static_cast<int>(names.size()) + 1);
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(std::string(elementGlyphes->items[i].title), names[i]) << i;
    EXPECT_EQ(std::string(static_cast<Element*>(elementGlyphes->items[i].data)->_name), names[i]) << i;
  }
  const Glyphe& g = elementGlyphes->items[names.size()];
  EXPECT_EQ(std::string(g.title), groupName);
  EXPECT_EQ(static_cast<Element*>(g.data)->type, kElementMulti);
  ASSERT_EQ(surfacepropsGlyphes->count, static_cast<int>(names.size()) + 1);
  for (size_t i = 0; i < names.size(); i++)
    EXPECT_EQ(std::string(surfacepropsGlyphes->items[i].title), names[i]) << i;
  EXPECT_EQ(std::string(surfacepropsGlyphes->items[names.size()].title), std::string(254, '\xE9'));
  for (const auto& m : guard.bq.messages) EXPECT_NE(m.kind, "warning") << m.text;
}

// The files that showed names changing: each reads, saves and reads again
// to the same names; a name of control characters only is not lost, the
// user is told what it became.
TEST_F(Workspace, FoundNameFilesReadSaveAndReadAgainToTheSameNames) {
  const std::string data = bq_test::dataDir();
  struct TypeCase {
    const char* file;
    std::string name;
  } typeCases[] = {
      {"surface_types/name-char-reference.dat", "&#65;"},
      {"surface_types/name-en-dash.dat", "B\x96" "ck"},
      {"surface_types/name-grave.dat", "a`b"},
      {"surface_types/name-tab.dat", "a\tb"},
      {"surface_types/name-ellipsis-grows-past-limit.dat", ""},
  };
  for (const TypeCase& c : typeCases) {
    SCOPED_TRACE(c.file);
    glyphesDestroy(true);
    glyphesInit();
    ASSERT_EQ(bqLoadSurfaceProps((data + c.file).c_str()), 1);
    ASSERT_EQ(surfacepropsGlyphes->count, 1);
    const std::string first = surfacepropsGlyphes->items[0].title;
    if (!c.name.empty()) {
      EXPECT_EQ(first, c.name);
    } else {
      EXPECT_EQ(first.find_first_not_of('\x85'), std::string::npos) << first;
    }
    const std::string copy = temp.file("types.dat");
    testing::internal::CaptureStdout();
    ASSERT_EQ(bqSaveSurfaceProps(copy.c_str()), 1);
    testing::internal::GetCapturedStdout();
    glyphesDestroy(true);
    glyphesInit();
    ASSERT_EQ(bqLoadSurfaceProps(copy.c_str()), 1);
    ASSERT_EQ(surfacepropsGlyphes->count, 1);
    EXPECT_EQ(std::string(surfacepropsGlyphes->items[0].title), first);
  }
  // The ellipsis file names its type with bytes 0x85 only, all of them kept.
  const std::string ellipsis = bq_test::readFile(data + "surface_types/name-ellipsis-grows-past-limit.dat");
  const size_t count = std::count(ellipsis.begin(), ellipsis.end(), '\x85');
  EXPECT_GT(count, 80u);

  struct WorkspaceCase {
    const char* file;
    std::string title;  // of the one element registered
    int type;
    bool told;          // a warning said what the name became
  } wsCases[] = {
      {"workspace/element-name-non-ascii-cut.bqw", std::string(150, '\xE9'), kElementPoints, false},
      {"workspace/element-name-control-chars-lost.bqw", "?", kElementPoints, true},
      {"workspace/group-name-control-chars-ungrouped.bqw", "?", kElementMulti, true},
  };
  for (const WorkspaceCase& c : wsCases) {
    SCOPED_TRACE(c.file);
    guard.bq.reset();
    guard.bq.messages.clear();
    int kind = 0;
    open(data + c.file, &kind);
    EXPECT_EQ(kind, kFileWorkspace);
    ASSERT_EQ(elementGlyphes->count, 1);
    EXPECT_EQ(std::string(elementGlyphes->items[0].title), c.title);
    EXPECT_EQ(static_cast<Element*>(elementGlyphes->items[0].data)->type, c.type);
    int warnings = 0;
    for (const auto& m : guard.bq.messages) warnings += m.kind == "warning";
    EXPECT_EQ(warnings, c.told ? 1 : 0);
    const std::string again = temp.file("again.bqw");
    ASSERT_EQ(save(again, false), 1);
    guard.bq.reset();
    guard.bq.messages.clear();
    open(again, &kind);
    ASSERT_EQ(elementGlyphes->count, 1);
    EXPECT_EQ(std::string(elementGlyphes->items[0].title), c.title);
    EXPECT_EQ(static_cast<Element*>(elementGlyphes->items[0].data)->type, c.type);
    if (c.type == kElementMulti) {
      EXPECT_EQ(static_cast<MultiElement*>(elementGlyphes->items[0].data)->nbSubElements, 1);
    }
    for (const auto& m : guard.bq.messages) EXPECT_NE(m.kind, "warning") << m.text;
  }
}

// The lines of a text, sorted: what the registries hold whatever the order
// the file gave them in.
std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The message the reader gives for the scenes it could not open, from the
// locale texts: each scene's file with its count of computations.
std::string unopenedMessage(const std::vector<std::pair<std::string, int>>& scenes) {
  std::string list;
  for (const auto& s : scenes) {
    char item[1024];
    snprintf(item, sizeof item, getLS("lsk_io_unopened_2", true), s.first.c_str(), s.second);
    list += item;
  }
  char text[4096];
  snprintf(text, sizeof text, getLS("lsk_io_unopened_1", true), list.c_str());
  return text;
}

// A workspace whose scene file is gone, opened without looking for it: the
// user is asked, then told which scene was not opened and how many of its
// computations; the other scene opens with its own computations. Saved over
// itself, the file keeps the scene and its computations, and once the scene
// file is back the workspace opens whole, as it was first saved.
TEST_F(Workspace, AMissingSceneKeepsItsComputationsThroughASaveOverTheWorkspace) {
  buildWork();
  const std::vector<std::string> before = sortedLines(registries());
  const std::string ws = temp.file("work.bqw");
  ASSERT_EQ(save(ws, false), 1);
  const std::string aside = temp.file("aside.urb");
  ASSERT_EQ(rename(walls.c_str(), aside.c_str()), 0);

  guard.bq.reset();
  guard.bq.messages.clear();
  int kind = 0;
  ASSERT_EQ(open(ws, &kind), 1);
  EXPECT_EQ(kind, kFileWorkspace);
  ASSERT_EQ(modeleGlyphes->count, 1);
  EXPECT_STREQ(static_cast<Groupe*>(modeleGlyphes->items[0].data)->file, cube.c_str());
  // The cube's two computations, on the cube.
  EXPECT_EQ(calculGlyphes->count, 2);
  for (int i = 0; i < calculGlyphes->count; i++)
    EXPECT_EQ(static_cast<Calcul*>(calculGlyphes->items[i].data)->groupe, modeleGlyphes->items[0].data);
  EXPECT_EQ(bqWorkspaceUnopenedCount(), 1);
  char asked[4096];
  snprintf(asked, sizeof asked, getLS("lsk_io_1", true), walls.c_str());
  const std::vector<bq_test::RecordedMessage> told = {{"ask", asked},
                                                      {"warning", unopenedMessage({{walls, 1}})}};
  EXPECT_EQ(guard.bq.messages, told);

  ASSERT_EQ(save(ws, false), 1);
  const std::string saved = bq_test::readFile(ws);
  EXPECT_NE(saved.find("<model file=\"" + walls + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<analysis type=\"SA\""), std::string::npos) << saved;

  ASSERT_EQ(rename(aside.c_str(), walls.c_str()), 0);
  guard.bq.reset();
  guard.bq.messages.clear();
  ASSERT_EQ(open(ws, &kind), 1);
  EXPECT_EQ(sortedLines(registries()), before);
  EXPECT_EQ(bqWorkspaceUnopenedCount(), 0);
  EXPECT_TRUE(guard.bq.messages.empty());
}

// Computations name their scene by the place of its record in the file: a
// scene not opened keeps its place, so no computation moves onto another
// scene, and the computations of the scene not opened are kept with it.
TEST_F(Workspace, AScenesNotOpenedNeverShiftsComputationsOntoAnotherScene) {
  const std::string gone = temp.file("gone/missing.urb");
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  auto model = [](const std::string& file) { return "\n<model file=\"" + file + "\"/>"; };
  const std::string elements = "\n<element name=\"E0\" type=\"points\" step=\"1\" points=\"0 0 1\"/>"
                               "\n<element name=\"E1\" type=\"points\" step=\"1\" points=\"1 0 1\"/>";
  auto analysis = [](const char* type, int m, int e) {
    return "\n<analysis type=\"" + std::string(type) + "\" model=\"" + std::to_string(m) + "\" element=\"" +
           std::to_string(e) + "\"/>";
  };
  const float p0[3] = {0, 0, 1}, p1[3] = {1, 0, 1};
  std::string blocks[2];
  for (int i = 0; i < 2; i++) {
    Element* e = elementCreate(nullptr, kElementPoints, 1, i ? p1 : p0, 1.0f, 0, 0, 1, false, false);
    const std::string file = temp.file("block" + std::to_string(i));
    FILE* f = fopen(file.c_str(), "w");
    e->write(f);
    fclose(f);
    delete e;
    blocks[i] = bq_test::readFile(file);
  }
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> held;  // the computations opened
    int asked;                      // questions about a missing file
    int kept;                       // computations kept unopened
  };
  const Case cases[] = {
      {"the first scene missing",
       head + model(gone) + model(cube) + elements + analysis("SO", 0, 0) + analysis("VS", 1, 1) + "\n</bqw>",
       {"calcul 142 cube E1"}, 1, 1},
      {"the scene between two others missing",
       head + model(cube) + model(gone) + model(walls) + elements + analysis("SO", 0, 0) + analysis("SA", 1, 0) +
           analysis("VS", 2, 1) + "\n</bqw>",
       {"calcul 140 cube E0", "calcul 142 other E1"}, 1, 1},
      {"a missing scene listed twice is asked for once",
       head + model(gone) + model(cube) + model(gone) + elements + analysis("SO", 0, 0) + analysis("SA", 1, 0) +
           analysis("VS", 2, 1) + "\n</bqw>",
       {"calcul 143 cube E0"}, 1, 2},
      {"a text workspace",
       "BQ-workspace-section\n120 <" + gone + ">\n120 <" + cube + ">\n121 <E0>" + blocks[0] + "\n121 <E1>" +
           blocks[1] + "\n122 140 0 0\n122 142 1 1\n",
       {"calcul 142 cube E1"}, 1, 1},
      {"a text script",
       "BQ-script-section\n120 <" + gone + ">\n120 <" + cube + ">\n121 <E0>" + blocks[0] + "\n121 <E1>" +
           blocks[1] + "\n122 140 0 0\n122 142 1 1\n",
       {"calcul 142 cube E1"}, 1, 1},
  };
  const std::string ws = temp.file("shift.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bq_test::writeFile(ws, c.file));
    guard.bq.reset();
    guard.bq.messages.clear();
    int kind = 0;
    open(ws, &kind);
    std::vector<std::string> held;
    for (const std::string& line : sortedLines(registries()))
      if (line.rfind("calcul ", 0) == 0) held.push_back(line);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(bqWorkspaceUnopenedCount(), 1);
    int asked = 0;
    for (const auto& m : guard.bq.messages) asked += m.kind == "ask";
    EXPECT_EQ(asked, c.asked);
    ASSERT_FALSE(guard.bq.messages.empty());
    EXPECT_EQ(guard.bq.messages.back(), (bq_test::RecordedMessage{"warning", unopenedMessage({{gone, c.kept}})}));
  }
}

// After a workspace with a scene not opened: what the next save keeps, read
// back with the scene file in place.
TEST_F(Workspace, AScenesNotOpenedFollowsTheSessionUntilItOpensOrTheWorkIsReplaced) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string cubeSite = " unitsPerMeter=\"1\" latitude=\"48.25\" gmtOffset=\"1\" dlsFrom=\"85\"";
  const std::string original =
      head + "\n<model file=\"" + cube + "\"" + cubeSite + "/>\n<model file=\"" + walls +
      "\" unitsPerMeter=\"0.500000\" latitude=\"12.500000\" gmtOffset=\"3\" dlsFrom=\"80\"/>"
      "\n<element name=\"P\" type=\"points\" step=\"1\" points=\"0 0 1\"/>"
      "\n<element name=\"L\" type=\"polyline\" step=\"1\" points=\"0 0 1 4 0 1\"/>"
      "\n<analysis type=\"SO\" model=\"1\" element=\"0\"/>\n<analysis type=\"VS\" model=\"0\" element=\"1\"/>"
      "\n<analysis type=\"SA\" model=\"1\" element=\"1\"/>\n</bqw>";
  const std::string ws = temp.file("session.bqw"), out = temp.file("out.bqw"), aside = temp.file("aside.urb");
  const std::string otherWs = temp.file("plain.bqw");
  ASSERT_TRUE(bq_test::writeFile(otherWs, head + "\n<model file=\"" + cube + "\"" + cubeSite + "/>\n</bqw>"));
  const std::string walled = "scene other " + walls + " 0.5 12.5 3 80";
  const std::string cubed = "scene cube " + cube + " 1 48.25 1 85";
  struct Case {
    const char* name;
    std::function<void()> then;
    std::vector<std::string> reopened;  // the registries once `out` is reopened, sorted
  };
  const Case cases[] = {
      {"saved under another name", [] {},
       {"calcul 140 other P", "calcul 142 cube L", "calcul 143 other L", "element L 131 2 - 0.000000",
        "element P 130 1 - 0.000000", cubed, walled}},
      {"the scene file opened again in the session",
       [&] {
         ASSERT_EQ(rename(aside.c_str(), walls.c_str()), 0);
         Groupe* scene = loadScene(walls);
         ASSERT_NE(scene, nullptr);
         EXPECT_EQ(bqWorkspaceSceneOpened(scene), 2);
         // At once: its site and its computations.
         EXPECT_FLOAT_EQ(scene->site.latitude, 12.5f);
         EXPECT_EQ(calculGlyphes->count, 3);
         EXPECT_EQ(bqWorkspaceUnopenedCount(), 0);
         char text[4096];
         snprintf(text, sizeof text, getLS("lsk_io_unopened_3", true), walls.c_str(), 2);
         EXPECT_EQ(guard.bq.messages.back(), (bq_test::RecordedMessage{"info", text}));
       },
       {"calcul 140 other P", "calcul 142 cube L", "calcul 143 other L", "element L 131 2 - 0.000000",
        "element P 130 1 - 0.000000", cubed, walled}},
      {"one of its elements deleted: its computation goes with it",
       [] { bqDisposeGlyphe(&elementGlyphes->items[0]); },
       {"calcul 142 cube L", "calcul 143 other L", "element L 131 2 - 0.000000", cubed, walled}},
      {"everything closed", [&] { guard.bq.reset(); }, {}},
      {"another workspace opened",
       [&] {
         int kind = 0;
         ASSERT_EQ(open(otherWs, &kind), 1);
       },
       {cubed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bq_test::writeFile(ws, original));
    if (bq_test::fileExists(walls)) {
      ASSERT_EQ(rename(walls.c_str(), aside.c_str()), 0);
    }
    guard.bq.reset();
    guard.bq.messages.clear();
    int kind = 0;
    ASSERT_EQ(open(ws, &kind), 1);
    ASSERT_EQ(modeleGlyphes->count, 1);
    ASSERT_EQ(calculGlyphes->count, 1);
    ASSERT_EQ(bqWorkspaceUnopenedCount(), 1);
    ASSERT_NO_FATAL_FAILURE(c.then());
    ASSERT_EQ(save(out, false), 1);
    if (!bq_test::fileExists(walls)) {
      ASSERT_EQ(rename(aside.c_str(), walls.c_str()), 0);
    }
    guard.bq.reset();
    ASSERT_EQ(open(out, &kind), 1);
    std::vector<std::string> reopened = sortedLines(registries());
    reopened.erase(std::remove(reopened.begin(), reopened.end(), ""), reopened.end());
    reopened.erase(std::remove_if(reopened.begin(), reopened.end(),
                                  [](const std::string& l) { return l.rfind("day ", 0) == 0; }),
                   reopened.end());
    EXPECT_EQ(reopened, c.reopened);
    // Each scene is written once.
    const std::string text = bq_test::readFile(out);
    int models = 0;
    for (size_t at = text.find("<model "); at != std::string::npos; at = text.find("<model ", at + 1)) models++;
    EXPECT_EQ(models, static_cast<int>(std::count_if(c.reopened.begin(), c.reopened.end(), [](const std::string& l) {
                return l.rfind("scene ", 0) == 0;
              })));
  }
}

// What an independent XML reader (expat, honouring the file's declaration)
// reads as the names and paths of a file: every `name` and `file`
// attribute, in UTF-8.
std::vector<std::string> g_read;
std::vector<std::string> namesAsXmlReadsThem(const std::string& path) {
  g_read.clear();
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetStartElementHandler(parser, [](void*, const XML_Char*, const XML_Char** atts) {
    for (int i = 0; atts[i]; i += 2)
      if (strcmp(atts[i], "name") == 0 || strcmp(atts[i], "file") == 0) g_read.push_back(atts[i + 1]);
  });
  const std::string text = bq_test::readFile(path);
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) g_read.push_back("<not read>");
  return g_read;
}

// Names typed in the program are UTF-8: the workspace and the surface types
// file say so, so that any XML reader reads the same names, characters
// outside Latin-1 included; the program reads them back byte for byte, a
// scene's path too, and saves them again to the same bytes.
TEST_F(Workspace, Utf8NamesAreDeclaredAsUtf8AndComeBackByteForByte) {
  const std::vector<std::string> names = {"Zone \xE2\x80\x93 nord", "\xE4\xB8\xAD\xE5\xBA\xAD",
                                          "caf\xC3\xA9 & <b>", "\xF0\x9F\x8C\xB3 tree", "plain"};
  // A folder whose name holds the bytes 0x85, 0x96 and 0x93 inside UTF-8
  // characters (A ring, O diaeresis, an en dash).
  const std::string folder = temp.file("S\xC3\x85\xC3\x96 \xE2\x80\x93 \xE4\xB8\xAD");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string scenePath = folder + "/cube.urb";
  ASSERT_TRUE(bq_test::writeFile(scenePath, bq_test::readFile(cube)));
  ASSERT_NE(loadScene(scenePath), nullptr);
  float x = 0;
  for (const std::string& name : names) element(kElementPoints, {x++, 0, 1}, name.c_str());
  Element** parts = static_cast<Element**>(malloc(sizeof(Element*)));
  const float p1[3] = {0.2f, 0.2f, 3};
  parts[0] = elementCreate(nullptr, kElementPoints, 1, p1, 1.0f, 0, 0, 1, false, false);
  const std::string partName = "part \xE6\x96\x87";
  parts[0]->name(partName.c_str());
  MultiElement* group = new MultiElement(parts, 1);
  const std::string groupName = "Groupe \xC3\x85 \xE2\x80\x93";
  group->name(groupName.c_str());
  ASSERT_NE(bqAddGlyphe(kGlypheElement, groupName.c_str(), group), nullptr);
  for (const std::string& name : names) {
    SurfaceProps* props = static_cast<SurfaceProps*>(malloc(sizeof(SurfaceProps)));
    setDefaultSurfaceProps(props);
    ASSERT_NE(bqAddGlyphe(kGlypheSurfaceType, name.c_str(), props), nullptr);
  }
  const std::string ws = temp.file("utf8.bqw"), types = temp.file("surface_props.dat");
  ASSERT_EQ(save(ws, false), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(bqSaveSurfaceProps(types.c_str()), 1);
  testing::internal::GetCapturedStdout();

  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  for (const std::string& file : {ws, types}) EXPECT_EQ(bq_test::readFile(file).rfind(declaration, 0), 0u) << file;
  std::vector<std::string> inWorkspace = {scenePath};
  inWorkspace.insert(inWorkspace.end(), names.begin(), names.end());
  inWorkspace.push_back(groupName);
  inWorkspace.push_back(partName);
  EXPECT_EQ(namesAsXmlReadsThem(ws), inWorkspace);
  EXPECT_EQ(namesAsXmlReadsThem(types), names);

  guard.bq.reset();
  glyphesDestroy(true);
  glyphesInit();
  guard.bq.messages.clear();
  int kind = 0;
  ASSERT_EQ(open(ws, &kind), 1);
  ASSERT_EQ(bqLoadSurfaceProps(types.c_str()), 1);
  for (const auto& m : guard.bq.messages) EXPECT_NE(m.kind, "ask") << m.text;
  ASSERT_EQ(modeleGlyphes->count, 1);
  EXPECT_EQ(std::string(static_cast<Groupe*>(modeleGlyphes->items[0].data)->file), scenePath);
  ASSERT_EQ(elementGlyphes->count, static_cast<int>(names.size()) + 1);
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_EQ(std::string(elementGlyphes->items[i].title), names[i]) << i;
    EXPECT_EQ(std::string(static_cast<Element*>(elementGlyphes->items[i].data)->_name), names[i]) << i;
  }
  EXPECT_EQ(std::string(elementGlyphes->items[names.size()].title), groupName);
  ASSERT_EQ(surfacepropsGlyphes->count, static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); i++)
    EXPECT_EQ(std::string(surfacepropsGlyphes->items[i].title), names[i]) << i;
  const std::string again = temp.file("again.bqw"), typesAgain = temp.file("types_again.dat");
  ASSERT_EQ(save(again, false), 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(bqSaveSurfaceProps(typesAgain.c_str()), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(bq_test::readFile(again), bq_test::readFile(ws));
  EXPECT_EQ(bq_test::readFile(typesAgain), bq_test::readFile(types));
}

// Files written before, declared ISO-8859-1 whatever bytes they hold, read
// as they always did: the names are the file's bytes. Saved again, a file
// says UTF-8 when its names are UTF-8; one holding Latin-1 bytes stays
// ISO-8859-1, so that its names read back the same.
TEST_F(Workspace, OlderFilesReadAsBeforeAndSaveUnderTheEncodingTheyHold) {
  const std::string latinHead = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  struct Case {
    const char* name;
    std::string typed;  // the name's bytes in the old file
    const char* declared;  // once saved again
  };
  const Case cases[] = {
      {"UTF-8 bytes", "Zone \xE2\x80\x93 \xE4\xB8\xAD", "UTF-8"},
      {"Latin-1 bytes", "Pr\xE9 B\x96" "ck", "ISO-8859-1"},
      {"ASCII", "Brick", "UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ws = temp.file("old.bqw"), types = temp.file("old_types.dat");
    ASSERT_TRUE(bq_test::writeFile(ws, latinHead + "\n<bqw version=\"1.0\" execute=\"0\">\n<element name=\"" +
                                           c.typed + "\" type=\"points\" step=\"1\" points=\"0 0 1\"/>\n</bqw>"));
    ASSERT_TRUE(bq_test::writeFile(types, latinHead + "\n<surface_type_list>\n<surface_type name=\"" + c.typed +
                                              "\" albedo=\"0.3\"/>\n</surface_type_list>"));
    guard.bq.reset();
    glyphesDestroy(true);
    glyphesInit();
    int kind = 0;
    ASSERT_EQ(open(ws, &kind), 1);
    ASSERT_EQ(bqLoadSurfaceProps(types.c_str()), 1);
    ASSERT_EQ(elementGlyphes->count, 1);
    EXPECT_EQ(std::string(elementGlyphes->items[0].title), c.typed);
    ASSERT_EQ(surfacepropsGlyphes->count, 1);
    EXPECT_EQ(std::string(surfacepropsGlyphes->items[0].title), c.typed);

    const std::string saved = temp.file("saved.bqw"), savedTypes = temp.file("saved_types.dat");
    ASSERT_EQ(save(saved, false), 1);
    testing::internal::CaptureStdout();
    ASSERT_EQ(bqSaveSurfaceProps(savedTypes.c_str()), 1);
    testing::internal::GetCapturedStdout();
    const std::string declaration = std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>";
    for (const std::string& file : {saved, savedTypes})
      EXPECT_EQ(bq_test::readFile(file).rfind(declaration, 0), 0u) << bq_test::readFile(file);
    guard.bq.reset();
    glyphesDestroy(true);
    glyphesInit();
    ASSERT_EQ(open(saved, &kind), 1);
    ASSERT_EQ(bqLoadSurfaceProps(savedTypes.c_str()), 1);
    ASSERT_EQ(elementGlyphes->count, 1);
    EXPECT_EQ(std::string(elementGlyphes->items[0].title), c.typed);
    ASSERT_EQ(surfacepropsGlyphes->count, 1);
    EXPECT_EQ(std::string(surfacepropsGlyphes->items[0].title), c.typed);
  }
}

}  // namespace
