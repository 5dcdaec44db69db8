#include <expat.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <functional>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analyses/analysis.h"
#include "analyses/calcul.h"
#include "analyses/element.h"
#include "analyses/eras_solar.h"
#include "analyses/polyline_element.h"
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
    // Nothing kept unopened by a workspace of another test.
    bqWorkspaceForgetUnopened();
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

// A workspace another editor wrote opens as one: with a UTF-8 byte-order
// mark (its names then read as UTF-8), or without an XML declaration. One
// that is damaged is told as a damaged workspace, what stands before the
// damage open; never as a scene file whose format is not recognised.
TEST_F(Workspace, WorkspacesWithAByteOrderMarkOrNoDeclarationOpenAndADamagedOneIsToldAsSuch) {
  struct Case {
    const char* fixture;
    int result, kind;
    std::vector<std::string> elements;  // titles, in order
    int calculs;
  };
  const Case cases[] = {
      {"byte-order-mark.bqw", 1, kFileWorkspace, {"Pr\xC3\xA9 \xE4\xB8\xAD"}, 1},
      {"no-declaration.bqx", 1, kFileScript, {"P"}, 1},
      {"damaged.bqw", -20, kFileWorkspace, {"P"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = temp.file(c.fixture);
    ASSERT_TRUE(bq_test::writeFile(path, bq_test::readFile(bq_test::dataDir() + "workspace/" + c.fixture)));
    EXPECT_EQ(bqFileType(path.c_str()), kFileXML);
    guard.bq.reset();
    guard.bq.messages.clear();
    int kind = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(path, &kind), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(kind, c.kind);
    ASSERT_EQ(modeleGlyphes->count, 1);
    EXPECT_STREQ(static_cast<Groupe*>(modeleGlyphes->items[0].data)->file, cube.c_str());
    std::vector<std::string> titles;
    for (int i = 0; i < elementGlyphes->count; i++) titles.push_back(elementGlyphes->items[i].title);
    EXPECT_EQ(titles, c.elements);
    EXPECT_EQ(calculGlyphes->count, c.calculs);
    std::vector<bq_test::RecordedMessage> told;
    if (c.result < 0) {
      char text[4096];
      snprintf(text, sizeof text, getLS("lsk_io_ws_1", true), path.c_str());
      told.push_back({"error", text});
    }
    EXPECT_EQ(guard.bq.messages, told);
  }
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

// The warning that lists elements read at step 1, from the locale texts.
std::string stepsMessage(const std::vector<std::pair<std::string, std::string>>& steps) {
  std::string list;
  for (const auto& s : steps) {
    char item[512];
    snprintf(item, sizeof item, getLS("lsk_io_step_3", true), s.first.c_str(), s.second.c_str());
    list += (list.empty() ? "" : ", ") + std::string(item);
  }
  char text[4096];
  snprintf(text, sizeof text, getLS("lsk_io_step_1", true), static_cast<int>(steps.size()), list.c_str());
  return text;
}

// The warning that lists elements kept unopened, each with why.
std::string keptMessage(const std::vector<std::pair<std::string, std::string>>& kept) {
  std::string list;
  for (const auto& k : kept) {
    char item[1024];
    snprintf(item, sizeof item, getLS("lsk_io_kept_5", true), k.first.c_str(), k.second.c_str());
    list += item;
  }
  char text[4096];
  snprintf(text, sizeof text, getLS("lsk_io_kept_1", true), static_cast<int>(kept.size()), list.c_str());
  return text;
}

// Why a kept element has more samples than the results buffer holds: at
// its step, or at step 1 when its step (as written) cannot be used.
std::string tooManySamples(double samples, double step) {
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_io_kept_3", true), samples, step, kElementMaxRecords);
  return text;
}
std::string tooManySamplesAtOne(double samples, const char* written) {
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_io_kept_6", true), samples, written, kElementMaxRecords);
  return text;
}

// Every element record makes its element or is kept unopened, with its
// computation either way, and the user is told once: a step that no element
// can be sampled at (not a number above 0) is read as 1 and named with the
// step written; an element that cannot be made (points that enclose no
// area, more samples than the results buffer holds even at step 1) is kept
// and named with why. A step not written takes the default one silently.
TEST_F(Workspace, ElementRecordsAreMadeAtAUsableStepOrKeptAndTold) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string tail = "\n<analysis type=\"SO\" model=\"0\" element=\"0\"/>\n</bqw>";
  const std::string scene = "\n<model file=\"" + cube + "\"/>";
  auto element = [](const char* name, const char* type, const char* step, const char* points) {
    return "\n<element name=\"" + std::string(name) + "\" type=\"" + type + "\"" +
           (step ? " step=\"" + std::string(step) + "\"" : "") + " points=\"" + points + "\"/>";
  };
  const char* line = "-40 15 1.5\n60 15 1.5";
  const char* square = "0 0 0 10 0 0 10 10 0 0 10 0";
  const char* wide = "0 0 0 1000 0 0 1000 1000 0 0 1000 0";
  const char* flat = "0 0 0 5 0 0 10 0 0";
  const std::string noArea = getLS("lsk_io_kept_2", true);
  using Named = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    std::string file;
    std::string held;       // the elements and computations afterwards ("" when kept)
    std::vector<float> steps;  // the steps of the element made, its parts' for a group
    Named stepsTold;        // told as read at step 1
    Named keptTold;         // told as kept
  };
  const Case cases[] = {
      {"step 0", head + scene + element("L", "polyline", "0", line) + tail,
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {1}, {{"L", "0"}}, {}},
      {"step -2", head + scene + element("Z", "zone", "-2", square) + tail,
       "element Z 132 4 - 0.000000\ncalcul 140 cube Z\n", {1}, {{"Z", "-2"}}, {}},
      {"step nan", head + scene + element("P", "points", "nan", "1 2 3") + tail,
       "element P 130 1 - 0.000000\ncalcul 140 cube P\n", {1}, {{"P", "nan"}}, {}},
      {"step -inf", head + scene + element("L", "polyline", "-inf", line) + tail,
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {1}, {{"L", "-inf"}}, {}},
      {"a step that is not a number", head + scene + element("L", "polyline", "abc", line) + tail,
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {1}, {{"L", "abc"}}, {}},
      {"a step written empty", head + scene + element("L", "polyline", "", line) + tail,
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {1}, {}, {}},
      {"no step written", head + scene + element("L", "polyline", nullptr, line) + tail,
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {1}, {}, {}},
      {"a usable step", head + scene + element("L", "polyline", "2.5", line) + tail,
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {2.5f}, {}, {}},
      {"a zone's grid larger than the results buffer",
       head + scene + element("Z", "zone", "0.001", square) + tail, "", {}, {},
       {{"Z", tooManySamples(10001.0 * 10001.0, 0.001)}}},
      {"step 0 on a zone too large even at step 1", head + scene + element("W", "zone", "0", wide) + tail, "",
       {}, {}, {{"W", tooManySamplesAtOne(1001.0 * 1001.0, "0")}}},
      {"a zone on one line", head + scene + element("F", "zone", "1", flat) + tail, "", {}, {}, {{"F", noArea}}},
      {"a zone of two points", head + scene + element("T", "zone", "1", "0 0 0 5 5 0") + tail, "", {}, {},
       {{"T", noArea}}},
      {"a part at step 0 in a group",
       head + scene + "\n<multi_element name=\"G\" step=\"1\">" + element("A", "polyline", "0", line) +
           element("B", "zone", "1", square) + "\n</multi_element>" + tail,
       "element G 133 0 - 0.000000\ncalcul 140 cube G\n", {1, 1}, {{"G: A", "0"}}, {}},
      {"a flat part keeps its whole group, told after it",
       head + scene + "\n<multi_element name=\"G\" step=\"1\">" + element("A", "polyline", "0", line) +
           element("F", "zone", "1", flat) + "\n</multi_element>" + tail,
       "", {}, {}, {{"G: F", noArea}}},
      {"a text workspace: step 0", "BQ-workspace-section\n120 <" + cube + ">\n121 <L>\n131 2 0.000000 0 0 1 0 0 1\n"
       "-40 15 1.5\n60 15 1.5\n122 140 0 0\n",
       "element L 131 2 - 0.000000\ncalcul 140 cube L\n", {1}, {{"L", "0"}}, {}},
      {"a text workspace: a zone on one line",
       "BQ-workspace-section\n120 <" + cube + ">\n121 <F>\n132 3 1.000000 0 0 1 0 0 1\n0 0 0\n5 0 0\n10 0 0\n"
       "122 140 0 0\n",
       "", {}, {}, {{"F", noArea}}},
  };
  const std::string ws = temp.file("steps.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(openOneScene(ws, c.file));
    EXPECT_EQ(elementsAndCalculs(), c.held);
    EXPECT_EQ(bqWorkspaceUnopenedElementCount(), c.held.empty() ? 1 : 0);
    if (!c.held.empty()) {
      Element* e = static_cast<Element*>(elementGlyphes->items[0].data);
      std::vector<float> steps;
      if (e->type == kElementMulti) {
        const MultiElement* group = static_cast<MultiElement*>(e);
        for (int i = 0; i < group->nbSubElements; i++) steps.push_back(group->subElements[i]->step());
      } else {
        steps.push_back(e->step());
      }
      EXPECT_EQ(steps, c.steps);
    }
    std::vector<bq_test::RecordedMessage> told;
    if (!c.stepsTold.empty()) told.push_back({"warning", stepsMessage(c.stepsTold)});
    if (!c.keptTold.empty()) told.push_back({"warning", keptMessage(c.keptTold)});
    EXPECT_EQ(guard.bq.messages, told);
  }
}

// The records of a saved workspace as an XML reader of its own reads them:
// each scene by its file, each top-level element by its name with its kind
// and step (a group with its parts), each computation by its analysis,
// scene file and element name (the indices resolved), each solar day;
// sorted.
struct SavedWork {
  std::vector<std::string> files, elements, lines;
  std::vector<std::string> parts;  // of the group being read
  int depth = 0;
};
void XMLCALL savedStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  SavedWork* w = static_cast<SavedWork*>(data);
  auto value = [attributes](const char* key) -> std::string {
    for (int i = 0; attributes[i]; i += 2)
      if (strcmp(attributes[i], key) == 0) return attributes[i + 1];
    return "-";
  };
  const std::string tag = name;
  if (tag == "model") {
    w->files.push_back(value("file"));
    w->lines.push_back("model " + value("file"));
  } else if (tag == "multi_element") {
    if (w->depth++ == 0) {
      w->elements.push_back(value("name"));
      w->parts.clear();
    }
  } else if (tag == "element") {
    const std::string described = value("name") + " " + value("type") + " step " + value("step");
    if (w->depth > 0) {
      w->parts.push_back(described);
    } else {
      w->elements.push_back(value("name"));
      w->lines.push_back("element " + described);
    }
  } else if (tag == "solday") {
    w->lines.push_back("day " + value("month") + "/" + value("day") + " " + value("selected"));
  } else if (tag == "analysis") {
    const size_t m = std::stoul(value("model")), e = std::stoul(value("element"));
    w->lines.push_back("analysis " + value("type") + " " + (m < w->files.size() ? w->files[m] : "?") + " " +
                       (e < w->elements.size() ? w->elements[e] : "?"));
  }
}
void XMLCALL savedEnd(void* data, const XML_Char* name) {
  SavedWork* w = static_cast<SavedWork*>(data);
  if (strcmp(name, "multi_element") != 0 || --w->depth > 0) return;
  std::string line = "group " + w->elements.back() + " [";
  for (size_t i = 0; i < w->parts.size(); i++) line += (i ? ", " : "") + w->parts[i];
  w->lines.push_back(line + "]");
}
std::vector<std::string> savedRecords(const std::string& path) {
  const std::string text = bq_test::readFile(path);
  SavedWork work;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &work);
  XML_SetElementHandler(parser, savedStart, savedEnd);
  const bool whole = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  EXPECT_TRUE(whole) << path;
  std::sort(work.lines.begin(), work.lines.end());
  return work.lines;
}

// A workspace holding what the program cannot use: elements at an unusable
// step, elements that cannot be made (a flat zone, a zone too large to
// sample, a group with a flat part) and a scene that cannot be opened, with
// computations on each. Opened, told once, saved, opened and saved again:
// every record and computation is still there, the steps read as 1 saved
// so, the second save byte for byte the first.
TEST_F(Workspace, WhatCannotBeUsedLivesThroughTwoSaves) {
  const std::string ws = temp.file("unusable-elements.bqw");
  ASSERT_TRUE(bq_test::writeFile(ws, bq_test::readFile(bq_test::dataDir() + "workspace/unusable-elements.bqw")));
  const std::string missing = "gone/missing.urb";
  const std::vector<std::string> expected = {
      "analysis SA " + cube + " G",
      "analysis SA " + missing + " P",
      "analysis SO " + cube + " Fine",
      "analysis SO " + cube + " Flat",
      "analysis SO " + cube + " Minus",
      "analysis SO " + cube + " P",
      "analysis SO " + cube + " Zero",
      "analysis VS " + missing + " Flat",
      "day 12/21 1",
      "element Fine zone step -2",
      "element Flat zone step 1",
      "element Minus points step 1.000000",
      "element P points step 1.000000",
      "element Zero polyline step 1.000000",
      "group G [Part points step 1, FlatPart zone step 1]",
      "model " + cube,
      "model " + missing,
  };
  const std::string first = temp.file("first.bqw"), second = temp.file("second.bqw");
  char asked[4096];
  snprintf(asked, sizeof asked, getLS("lsk_io_1", true), missing.c_str());
  const std::vector<bq_test::RecordedMessage> told = {
      {"ask", asked},
      {"warning", stepsMessage({{"Zero", "0"}, {"Minus", "-2"}})},
      {"warning", keptMessage({{"Flat", getLS("lsk_io_kept_2", true)},
                               {"Fine", tooManySamplesAtOne(1001.0 * 1001.0, "-2")},
                               {"G: FlatPart", getLS("lsk_io_kept_2", true)}})},
      {"warning", unopenedMessage({{missing, 2}})}};
  int kind = 0;
  for (const std::string* path : {&ws, &first}) {
    SCOPED_TRACE(*path);
    guard.bq.reset();
    guard.bq.messages.clear();
    ASSERT_EQ(open(*path, &kind), 1);
    // Once at each opening; the step read as 1 was saved so.
    std::vector<bq_test::RecordedMessage> expectedTold = told;
    if (path == &first) expectedTold.erase(expectedTold.begin() + 1);
    EXPECT_EQ(guard.bq.messages, expectedTold);
    EXPECT_EQ(elementsAndCalculs(),
              "element Zero 131 2 - 0.000000\nelement P 130 1 - 0.000000\nelement Minus 130 1 - 0.000000\n"
              "calcul 140 cube Zero\ncalcul 140 cube P\ncalcul 140 cube Minus\n");
    EXPECT_EQ(bqWorkspaceUnopenedElementCount(), 3);
    ASSERT_EQ(save(path == &ws ? first : second, false), 1);
  }
  EXPECT_EQ(savedRecords(first), expected);
  EXPECT_EQ(bq_test::readFile(second), bq_test::readFile(first));
  // The kept records are written back as the file held them.
  const std::string fixture = bq_test::readFile(ws), saved = bq_test::readFile(first);
  for (const char* record : {"<element name=\"Flat\"", "<element name=\"Fine\"", "<multi_element name=\"G\""}) {
    const size_t at = fixture.find(record);
    ASSERT_NE(at, std::string::npos) << record;
    const std::string whole = fixture.substr(at, fixture.find(record[1] == 'm' ? "</multi_element>" : "/>", at) - at);
    EXPECT_NE(saved.find(whole), std::string::npos) << whole;
  }
}

// After a workspace with elements that could not be made: a scene deleted
// takes their computations on it along; a scene of the workspace that could
// not be opened, once opened, takes their computations on it, which then
// follow it.
TEST_F(Workspace, ComputationsOfUnopenedElementsFollowTheirScenes) {
  const std::string ws = temp.file("unusable-elements.bqw"), out = temp.file("out.bqw");
  const std::string missing = temp.file("gone/missing.urb");
  std::string text = bq_test::readFile(bq_test::dataDir() + "workspace/unusable-elements.bqw");
  text.replace(text.find("gone/missing.urb"), 16, missing);
  ASSERT_TRUE(bq_test::writeFile(ws, text));
  auto analyses = [](const std::vector<std::string>& records) {
    std::vector<std::string> kept;
    for (const std::string& r : records)
      if (r.rfind("analysis ", 0) == 0) kept.push_back(r);
    return kept;
  };
  struct Case {
    const char* name;
    std::function<void()> then;
    std::vector<std::string> analyses;
  };
  const Case cases[] = {
      {"the scene of most of them deleted",
       [] { bqDisposeGlyphe(&modeleGlyphes->items[0]); },
       {"analysis SA " + missing + " P", "analysis VS " + missing + " Flat"}},
      {"that scene deleted and another opened (maybe where it was in memory)",
       [&] {
         bqDisposeGlyphe(&modeleGlyphes->items[0]);
         ASSERT_NE(loadScene(walls), nullptr);
       },
       {"analysis SA " + missing + " P", "analysis VS " + missing + " Flat"}},
      {"the missing scene opened, then saved under another file",
       [&] {
         ASSERT_EQ(mkdir(temp.file("gone").c_str(), 0700), 0);
         ASSERT_TRUE(bq_test::writeFile(missing, bq_test::readFile(cube)));
         Groupe* scene = loadScene(missing);
         ASSERT_NE(scene, nullptr);
         EXPECT_EQ(bqWorkspaceSceneOpened(scene), 1);
         scene->filename(walls.c_str());
       },
       {"analysis SA " + cube + " G", "analysis SA " + walls + " P", "analysis SO " + cube + " Fine",
        "analysis SO " + cube + " Flat", "analysis SO " + cube + " Minus", "analysis SO " + cube + " P",
        "analysis SO " + cube + " Zero", "analysis VS " + walls + " Flat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    guard.bq.reset();
    int kind = 0;
    ASSERT_EQ(open(ws, &kind), 1);
    ASSERT_NO_FATAL_FAILURE(c.then());
    ASSERT_EQ(save(out, false), 1);
    std::vector<std::string> expected = c.analyses;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(analyses(savedRecords(out)), expected);
  }
}

// A scene value of a workspace's scene record, by its attribute's name.
double sceneValue(const Groupe* g, const std::string& name) {
  const _site_props& s = g->site;
  const std::pair<const char*, double> values[] = {
      {"unitsPerMeter", g->unitsPerMeter}, {"latitude", s.latitude},   {"longitude", s.longitude},
      {"altitude", s.altitude},            {"hindranceSunrise", s.hindranceSunrise},
      {"hindranceSunset", s.hindranceSunset}, {"gmtOffset", s.gmtOffset}, {"dlsFrom", s.dlsFrom},
      {"dlsTo", s.dlsTo}};
  for (const auto& v : values)
    if (name == v.first) return v.second;
  ADD_FAILURE() << name;
  return 0;
}

// The warning that lists scene values refused, each as (scene, attribute,
// value).
std::string refusedMessage(const std::vector<std::vector<std::string>>& refused) {
  std::string list;
  for (const auto& r : refused) {
    char item[1024];
    snprintf(item, sizeof item, getLS("lsk_io_site_2", true), r[0].c_str(), r[1].c_str(), r[2].c_str());
    list += item;
  }
  char text[4096];
  snprintf(text, sizeof text, getLS("lsk_io_site_1", true), list.c_str());
  return text;
}

// A scene value of a workspace that is not a number, or lies outside the
// range the scene properties window takes (units per metre above 0), is
// refused, named with its scene, and the scene keeps the value it was read
// with; a saved workspace then holds that value. The values in range are
// taken.
TEST_F(Workspace, SceneValuesThatAreNotNumbersOrOutOfRangeAreRefusedAndTold) {
  // The values the scene file gives, read alone.
  const Groupe* alone = loadScene(cube);
  ASSERT_NE(alone, nullptr);
  std::map<std::string, double> own;
  for (const char* name : {"unitsPerMeter", "latitude", "longitude", "altitude", "hindranceSunrise",
                           "hindranceSunset", "gmtOffset", "dlsFrom", "dlsTo"})
    own[name] = sceneValue(alone, name);
  guard.bq.reset();
  struct Case {
    const char* attribute;
    const char* value;
    double taken;  // NAN: refused, the scene's own kept
  };
  const Case cases[] = {
      {"latitude", "1e999", NAN},        {"longitude", "nan", NAN},       {"altitude", "-inf", NAN},
      {"gmtOffset", "99999999999", NAN}, {"unitsPerMeter", "abc", NAN},   {"unitsPerMeter", "0", NAN},
      {"unitsPerMeter", "-1", NAN},      {"hindranceSunset", "91", NAN},  {"dlsFrom", "366", NAN},
      {"latitude", "45.5", 45.5},        {"gmtOffset", "-12", -12},       {"dlsTo", "300", 300},
      {"unitsPerMeter", "0.01", 0.01f},
  };
  const std::string ws = temp.file("site.bqw"), out = temp.file("site-saved.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    const std::string file = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">"
                             "\n<model file=\"" + cube + "\" " + c.attribute + "=\"" + c.value + "\"/>\n</bqw>";
    ASSERT_NO_FATAL_FAILURE(openOneScene(ws, file));
    const double value = sceneValue(static_cast<Groupe*>(modeleGlyphes->items[0].data), c.attribute);
    const bool refused = std::isnan(c.taken);
    EXPECT_EQ(value, refused ? own[c.attribute] : c.taken);
    std::vector<bq_test::RecordedMessage> told;
    if (refused) told.push_back({"warning", refusedMessage({{"cube.urb", c.attribute, c.value}})});
    EXPECT_EQ(guard.bq.messages, told);
    // Saved, the scene's value is written, never the refused one.
    ASSERT_EQ(save(out, false), 1);
    guard.bq.messages.clear();
    ASSERT_NO_FATAL_FAILURE(openOneScene(out, bq_test::readFile(out)));
    EXPECT_TRUE(guard.bq.messages.empty());
    EXPECT_EQ(sceneValue(static_cast<Groupe*>(modeleGlyphes->items[0].data), c.attribute), value);
  }
}

// The values refused in a whole workspace are told in one message, a scene
// that could not be opened included: its record keeps only the values it
// can take, so they are not applied when its file comes back.
TEST_F(Workspace, OneMessageTellsTheValuesRefusedInAWorkspace) {
  const std::string gone = temp.file("gone/elsewhere.urb");
  const std::string file = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">"
                           "\n<model file=\"" + cube + "\" latitude=\"1e999\" longitude=\"12.5\" gmtOffset=\"-99\"/>"
                           "\n<model file=\"" + gone + "\" unitsPerMeter=\"0\" altitude=\"250\"/>\n</bqw>";
  const std::string ws = temp.file("site.bqw"), out = temp.file("site-saved.bqw");
  ASSERT_NO_FATAL_FAILURE(openOneScene(ws, file));
  ASSERT_GE(guard.bq.messages.size(), 2u);
  EXPECT_EQ(guard.bq.messages[1], (bq_test::RecordedMessage{
                                      "warning", refusedMessage({{"cube.urb", "latitude", "1e999"},
                                                                 {"cube.urb", "gmtOffset", "-99"},
                                                                 {"elsewhere.urb", "unitsPerMeter", "0"}})}));
  EXPECT_FLOAT_EQ(static_cast<Groupe*>(modeleGlyphes->items[0].data)->site.longitude, 12.5f);
  ASSERT_EQ(save(out, false), 1);
  const std::string saved = bq_test::readFile(out);
  EXPECT_NE(saved.find("<model file=\"" + gone + "\"\n\t altitude=\"250\"/>"), std::string::npos) << saved;
}

// The solar days of the registry as (day number, selected), in order.
std::vector<std::pair<int, int>> registryDays() {
  std::vector<std::pair<int, int>> days;
  for (int i = 0; i < joursolGlyphes->count; i++)
    days.push_back({static_cast<int>(reinterpret_cast<intptr_t>(joursolGlyphes->items[i].data)),
                    joursolGlyphes->items[i].selected});
  return days;
}

// Opened into a session that holds no work (no scene, element or
// computation, the solar days as the program starts: June 15 selected), a
// workspace brings exactly its own solar days, selected as saved; beside
// other work its days are added to those there, a day present taking the
// workspace's selection. Saved and opened again into the same session, the
// days are the same, and the second save is the first.
TEST_F(Workspace, SolarDaysComeBackAsSavedIntoAFreshSessionAndMergeBesideOtherWork) {
  constexpr int kJune15 = 166, kMarch21 = 80, kDecember21 = 355;
  ASSERT_EQ(kErasStartDay, kJune15);
  using Days = std::vector<std::pair<int, int>>;
  const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<bqw version=\"1.0\" execute=\"0\">";
  const std::string december = "\n<solday month=\"12\" day=\"21\" selected=\"1\"/>";
  const std::string juneOff = "\n<solday month=\"6\" day=\"15\" selected=\"0\"/>";
  const std::string scene = "\n<model file=\"" + cube + "\"/>";
  struct Case {
    const char* name;
    Days session;     // the days before
    bool otherWork;   // a scene open before
    std::string file;
    Days after;
  };
  const Case cases[] = {
      {"a fresh session, December 21 alone saved", {{kJune15, 1}}, false, head + scene + december + "\n</bqw>",
       {{kDecember21, 1}}},
      {"a fresh session, June 15 saved unselected", {{kJune15, 1}}, false,
       head + scene + december + juneOff + "\n</bqw>", {{kJune15, 0}, {kDecember21, 1}}},
      {"a fresh session, a workspace without days", {{kJune15, 1}}, false, head + scene + "\n</bqw>",
       {{kJune15, 1}}},
      {"a fresh session, a text workspace", {{kJune15, 1}}, false,
       "BQ-workspace-section\n120 <" + cube + ">\n125 355 1\n", {{kDecember21, 1}}},
      {"a scene open before", {{kJune15, 1}}, true, head + scene + december + "\n</bqw>",
       {{kJune15, 1}, {kDecember21, 1}}},
      {"the start day unselected before", {{kJune15, 0}}, false, head + scene + december + "\n</bqw>",
       {{kJune15, 0}, {kDecember21, 1}}},
      {"other days before; a day present takes the file's selection", {{kJune15, 1}, {kMarch21, 1}}, false,
       head + scene + december + juneOff + "\n</bqw>", {{kMarch21, 1}, {kJune15, 0}, {kDecember21, 1}}},
  };
  const std::string ws = temp.file("days.bqw"), first = temp.file("first.bqw"), second = temp.file("second.bqw");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(bq_test::writeFile(ws, c.file));
    const std::string* saves[] = {&first, &second};
    const std::string* opened = &ws;
    for (const std::string* saved : saves) {
      guard.bq.reset();
      joursolGlyphes->clear();
      for (const auto& d : c.session) bqAddGlyphe(kGlypheJourSol, nullptr, key(d.first))->selected = d.second;
      if (c.otherWork) {
        ASSERT_NE(loadScene(walls), nullptr);
      }
      int kind = 0;
      ASSERT_EQ(open(*opened, &kind), 1);
      EXPECT_EQ(registryDays(), c.after);
      ASSERT_EQ(save(*saved, false), 1);
      opened = saved;
    }
    EXPECT_EQ(bq_test::readFile(second), bq_test::readFile(first));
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
