// Computations run for real (sky opening and visibility drawn in the test
// window): results file names and bytes, stopping and resuming, files left
// by a crash or a failed write, probing, reading, colour range, exports,
// merges and the factories.
#include "analyses/calcul.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "analyses/colorizer.h"
#include "analyses/multi_calcul.h"
#include "analyses/sky_opening.h"
#include "analyses/surface_element.h"
#include "calcul_test_util.h"
#include "solar_test_util.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "solar_test_util.h"
#include "tests/support/gl_state.h"

using namespace calc_test;

namespace {

using Messages = std::vector<bq_test::RecordedMessage>;

std::string floats(std::vector<float> v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

std::vector<float> recordsOf(const std::string& bytes, size_t from) {
  std::vector<float> out((bytes.size() - from) / 4);
  memcpy(out.data(), bytes.data() + from, out.size() * 4);
  return out;
}

// Position just after the count line.
size_t recordsStart(const std::string& bytes) {
  const size_t tag = bytes.find("\n<TheResults>\n");
  return tag == std::string::npos ? std::string::npos : tag + 14 + kCountLineBytes;
}

std::string countLine(const std::string& bytes) {
  const size_t start = recordsStart(bytes);
  return start == std::string::npos ? "" : bytes.substr(start - kCountLineBytes, kCountLineBytes);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A scene whose walls and roof give the points different openings, a point
// element of five points, and sky opening.
class ComputationTest : public CalculTest {
 protected:
  void SetUp() override {
    CalculTest::SetUp();
    site = scene("/work/scenes/site.urb");
    wall(site, -30, 8, 30, 8, 0, 10);
    roof(site, -4, -6, 0, -2, 5);
    pts = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
    so = analysis(kSkyOpening);
    ASSERT_NE(so, nullptr);
  }

  Calcul* calcul(Element* e = nullptr, Analysis* a = nullptr, Groupe* g = nullptr) {
    return bqCreateCalcul(a ? a : so, g ? g : site, e ? e : pts, false);
  }
  // Runs with a stop test that stops at its k-th call (never with 0); the
  // file's bytes afterwards.
  std::string run(Calcul* c, bool restart, int stopAt = 0) {
    StopAfter::arm(stopAt);
    c->element->stopTest(StopAfter::test);
    c->Execute(restart);
    return c->resPath ? bq_test::readFile(c->resPath) : "";
  }
  // The file of an uninterrupted run, made once.
  std::string full(Calcul* c) {
    std::string bytes = run(c, true);
    EXPECT_EQ(c->state, calculComplete);
    return bytes;
  }
  const Messages& messages() { return guard.bq.messages; }
  // A new registered element of the kind: a point, a line, a triangular
  // zone or a group of one point; each made further east than the last.
  Element* element(int type) {
    const float x = 20.0f * made++;
    Element* e = nullptr;
    if (type == kElementMulti) {
      Element** parts = static_cast<Element**>(malloc(sizeof(Element*)));
      const float p[] = {x, 0, 0};
      parts[0] = elementCreate(nullptr, kElementPoints, 1, p, 1, 0, 0, 1, false, false);
      e = new MultiElement(parts, 1);
    } else {
      const std::vector<float> p = {x - 6, -6, 0, x + 6, -6, 0, x - 6, 6, 0};
      const int n = type == kElementPoints ? 1 : type == kElementPolyline ? 2 : 3;
      e = elementCreate(nullptr, type, n, p.data(), 2.0f, 0, 0, 1, false, false);
    }
    EXPECT_NE(e, nullptr);
    bqAddGlyphe(kGlypheElement, type == kElementZone ? "Z" : "E", e);
    return e;
  }
  int made = 0;

  Groupe* site = nullptr;
  PointElement* pts = nullptr;
  Analysis* so = nullptr;
};

// ---- The results file ----

TEST_F(ComputationTest, AFileHoldsTheHeaderTheCountLineAndOneRecordPerPoint) {
  Groupe* open = scene("/work/scenes/open.urb");
  PointElement* two = points("Two", {1, 2, 3, 4, 5, 6});
  Calcul* c = calcul(two, so, open);
  const std::string bytes = run(c, false);
  EXPECT_EQ(std::string(c->resPath), temp.path() + "open_SO_130_Two.trf");
  EXPECT_EQ(bytes,
            "BQ-result-section\n140\n</work/scenes/open.urb>\n<Two>"
            "\n130 2 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 1.000000"
            "\n1.000000 2.000000 3.000000\n4.000000 5.000000 6.000000"
            "\n<SceneDigest> 0 0 0000000000000000 0000000000000000 0000000000000000 0000000000000000 "
            "0000000000000000"  // a scene without faces
            "\n<TheResults>\n       2\n" +
                floats({100.0f, 100.0f}));
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_EQ(computed_points, 2);
  EXPECT_EQ(c->isRead, 0);
  EXPECT_TRUE(messages().empty());
  // The print of a scene with faces is its own.
  const std::string siteFile = run(calcul(), false);
  EXPECT_NE(siteFile.find("\n" + scenePrintLine(scenePrintOf(site)) + "\n<TheResults>\n"), std::string::npos);
  EXPECT_NE(siteFile.find("\n<SceneDigest> 2 8 "), std::string::npos);
}

TEST_F(ComputationTest, ANewFileWhoseScenePrintIsMadeBesideTheFirstPointsIsTheSameFile) {
  // With no print of the scene kept (a face edit leaves every kept print
  // stale), a new run makes it beside its first points and writes the
  // header before their records: the file must be byte for byte the one a
  // run with the print kept writes, its header holding the scene's print as
  // it is, and the print kept for the results afterwards. Points computed
  // one by one and in batches (a zone), a group, runs stopped at their first
  // record or never, restarted or begun where no file stands. The scene's
  // tree is made first: without one, the print is made before the run.
  tree(site);
  const struct {
    int type;
    int stopAt;
    bool restart;
  } cases[] = {{kElementPoints, 0, true},  {kElementPoints, 1, false}, {kElementPolyline, 0, false},
               {kElementZone, 0, true},    {kElementZone, 1, true},    {kElementZone, 3, false},
               {kElementMulti, 0, false},  {kElementMulti, 1, true}};
  const std::string printLine = "\n" + scenePrintLine(scenePrintOf(site)) + "\n<TheResults>\n";
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << ", stop at " << k.stopAt << ", restart " << k.restart);
    Calcul* c = calcul(element(k.type));
    if (!k.restart) remove(c->resPath ? c->resPath : "");
    ++bqFaceEdits;
    ASSERT_FALSE(scenePrintKept(site));
    const std::string made = run(c, k.restart, k.stopAt);
    EXPECT_EQ(c->state, k.stopAt ? calculPartial : calculComplete);
    EXPECT_TRUE(scenePrintKept(site));
    EXPECT_TRUE(calculSceneCurrent(c));
    EXPECT_NE(made.find(printLine), std::string::npos);
    if (k.stopAt) {
      EXPECT_EQ(countLine(made), "       " + std::to_string(k.stopAt) + "\n");
    }
    ASSERT_TRUE(scenePrintKept(site));
    remove(c->resPath);
    EXPECT_EQ(run(c, k.restart, k.stopAt), made) << "the same run with the print kept";
    EXPECT_TRUE(messages().empty());
  }
}

TEST_F(ComputationTest, WithoutRoomForAThreadTheScenePrintIsMadeBeforeTheRun) {
  // In a process of its own whose address space is nearly full, and where
  // no thread has ended yet (whose stack a new one could take), no thread
  // can be started for the print: the run makes it itself and writes the
  // file that a run with the print kept writes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tree(site);
        ++bqFaceEdits;
        if (!bq_test::leaveAddressSpace(7 << 20)) _exit(2);  // a thread's stack takes 8 MB
        Calcul* c = calcul();
        const std::string made = run(c, true);
        if (c->state != calculComplete) _exit(5);
        if (!scenePrintKept(site)) _exit(6);
        remove(c->resPath);
        if (run(c, true) != made || made.find(scenePrintLine(scenePrintOf(site))) == std::string::npos) _exit(7);
        fprintf(stderr, "run: ok\n");
        fflush(stderr);
        _exit(0);
      },
      testing::ExitedWithCode(0), "run: ok");
}

TEST_F(ComputationTest, AGroupWritesItsPartsAndTheirRecordsInOrder) {
  Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  const float a[] = {0, 0, 0}, b[] = {2, 0, 0, 0, 6, 0};
  parts[0] = elementCreate(nullptr, kElementPoints, 1, a, 1, 0, 0, 1, false, false);
  parts[1] = elementCreate(nullptr, kElementPoints, 2, b, 1, 0, 0, 1, false, false);
  MultiElement* group = new MultiElement(parts, 2);
  bqAddGlyphe(kGlypheElement, "G", group);
  const std::string groupBytes = run(calcul(group), false);
  const std::string pointBytes = full(calcul());
  EXPECT_NE(groupBytes.find("<G>\n133 2\n130 1 "), std::string::npos);
  EXPECT_EQ(countLine(groupBytes), "       3\n");
  // Points 1, 2 and 5 of the five-point element, in the group's order.
  const std::vector<float> all = recordsOf(pointBytes, recordsStart(pointBytes));
  EXPECT_EQ(recordsOf(groupBytes, recordsStart(groupBytes)), (std::vector<float>{all[0], all[1], all[4]}));
}

TEST_F(ComputationTest, ValuesDifferFromPointToPoint) {
  // The fixtures below rely on records that tell the points apart.
  const std::string bytes = full(calcul());
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  ASSERT_EQ(r.size(), 5u);
  for (size_t i = 0; i < r.size(); i++)
    for (size_t j = i + 1; j < r.size(); j++) EXPECT_NE(r[i], r[j]) << i << " " << j;
}

// ---- File names ----

// FNV-1a (32 bits) of a text and its ending zero byte, written out here.
std::string fnvTail(const std::string& text) {
  uint32_t h = 0x811c9dc5u;
  for (size_t i = 0; i <= text.size(); i++) {
    h ^= i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    h *= 0x01000193u;
  }
  char out[16];
  snprintf(out, sizeof out, "-%08x", h);
  return out;
}

// Names changed to fit a file name take a hash of the real name, so that
// names that read alike once changed keep files of their own.
TEST_F(ComputationTest, FileNamesStayInTheResultsDirectory) {
  const std::string passwd = "../../etc/passwd", odd = "a\\b:c<d>e|f?g*h\"i", lines = "line\nbreak\ttab",
                    longName(300, 'e');
  const struct {
    std::string scene;
    std::string element;
    std::string expected;  // in the temporary directory
  } cases[] = {
      {"/data/site.urb", "P1", "site_SO_130_P1.trf"},
      {"/data/my.site.v2.urb", "P1", "my.site.v2_SO_130_P1.trf"},
      {"relative/noext", "P1", "noext_SO_130_P1.trf"},
      {"C:\\models\\site.urb", "P1", "site_SO_130_P1.trf"},
      {"/data/site.urb", passwd, "site_SO_130_.._.._etc_passwd" + fnvTail(passwd) + ".trf"},
      {"/data/site.urb", odd, "site_SO_130_a_b_c_d_e_f_g_h_i" + fnvTail(odd) + ".trf"},
      {"/data/site.urb", lines, "site_SO_130_line_break_tab" + fnvTail(lines) + ".trf"},
      {"/data/site.urb", longName, "site_SO_130_" + std::string(120, 'e') + fnvTail(longName) + ".trf"},
      {"/data/site.urb", "Z<1", "site_SO_130_Z_1" + fnvTail("Z<1") + ".trf"},
      {"/data/site.urb", "Z_1", "site_SO_130_Z_1.trf"},
      {"/data/" + std::string(100, 's') + ".urb", "P1",
       std::string(63, 's') + "_SO_130_P1.trf"},
  };
  const float p[] = {0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    Groupe* g = scene(c.scene);
    PointElement e;
    e.points(p, 1);
    e.name(c.element.c_str());
    Calcul calc(calculSingle);
    calc.groupe = g;
    calc.analysis = so;
    calc.element = &e;
    char name[kResPathSize];
    ASSERT_NE(calc.resFileName(name), nullptr);
    EXPECT_EQ(std::string(name), temp.path() + c.expected);
    // A path that can be written, in the results directory itself.
    FILE* f = fopen(name, "wb");
    EXPECT_NE(f, nullptr);
    if (f) fclose(f);
    remove(name);
  }
  char name[kResPathSize];
  Calcul none(calculSingle);
  EXPECT_EQ(none.resFileName(name), nullptr);
}

TEST_F(ComputationTest, ScenesOfOneBaseNameInTwoFoldersKeepTheirOwnFiles) {
  Groupe* other = scene("/elsewhere/site.urb");
  wall(other, -30, 3, 30, 3, 0, 10);  // other values
  Calcul* mine = calcul();
  Calcul* theirs = calcul(pts, so, other);
  const std::string a = full(mine);
  const std::string b = full(theirs);
  ASSERT_NE(mine->resPath, nullptr);
  ASSERT_NE(theirs->resPath, nullptr);
  EXPECT_EQ(std::string(mine->resPath), temp.path() + "site_SO_130_P.trf");
  EXPECT_NE(std::string(theirs->resPath), std::string(mine->resPath));
  EXPECT_EQ(std::string(theirs->resPath).find(temp.path() + "site_SO_130_P-"), 0u);
  // Each run leaves the other's file alone, and each resumes its own.
  EXPECT_EQ(bq_test::readFile(mine->resPath), a);
  EXPECT_NE(a, b);
  EXPECT_EQ(run(mine, false), a);
  EXPECT_EQ(StopAfter::calls, 0);
  EXPECT_EQ(run(theirs, false), b);
  EXPECT_EQ(StopAfter::calls, 0);
  // Probes find them too.
  glyphesDestroy(false);
  PointElement* again = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
  for (Groupe* g : {site, other}) {
    Calcul* probed = bqCreateCalcul(so, g, again, true);
    EXPECT_EQ(probed->state, calculComplete);
    ASSERT_NE(probed->resPath, nullptr);
    EXPECT_EQ(bq_test::readFile(probed->resPath), g == site ? a : b);
  }
}

// A file under a computation's name that names another scene or another
// element (another scene of the same base name in another folder, or a
// header damaged there) is left as it is, and the results go to a name of
// their own: the user is told which file was left, what it names, and where
// the results go; once, when that file is begun.
TEST_F(ComputationTest, AFileLeftUnderTheNameIsTold) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const std::string path = c->resPath;
  const struct {
    const char* name;
    std::string from, to, scene, element;
  } cases[] = {
      {"its scene path damaged", "</work/scenes/site.urb>", "</work/sc#nes/site.urb>", "/work/sc#nes/site.urb", "P"},
      {"its element name damaged", "\n<P>\n", "\n<?>\n", "/work/scenes/site.urb", "?"},
      {"another scene of the same base name", "</work/scenes/site.urb>", "</elsewhere/site.urb>",
       "/elsewhere/site.urb", "P"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string left = replaced(expected, k.from, k.to);
    ASSERT_TRUE(bq_test::writeFile(path, left));
    guard.bq.messages.clear();
    EXPECT_EQ(run(c, false), expected);
    EXPECT_EQ(StopAfter::calls, 5);
    ASSERT_NE(std::string(c->resPath), path);
    EXPECT_EQ(bq_test::readFile(path), left) << "left as it is";
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_left_1", true), path.c_str(), k.scene.c_str(), k.element.c_str(),
             c->resPath);
    EXPECT_EQ(messages(), (Messages{{"warning", text}}));
    // Its own file resumed: nothing more to tell.
    guard.bq.messages.clear();
    run(c, false);
    EXPECT_EQ(StopAfter::calls, 0);
    EXPECT_TRUE(messages().empty());
    remove(c->resPath);
  }
}

// Paths are compared exactly: scenes whose paths differ only in case are
// two scenes, each with its own results.
TEST_F(ComputationTest, ScenePathsThatDifferOnlyInCaseKeepTheirOwnFiles) {
  Groupe* upper = scene("/work/Case/site.urb");
  wall(upper, -30, 8, 30, 8, 0, 10);
  roof(upper, -4, -6, 0, -2, 5);
  Groupe* lower = scene("/work/case/site.urb");
  wall(lower, -30, 3, 30, 3, 0, 10);  // other values
  Calcul* a = calcul(pts, so, upper);
  Calcul* b = calcul(pts, so, lower);
  const std::string fileA = full(a);
  const std::string fileB = run(b, false);
  EXPECT_EQ(StopAfter::calls, 5) << "nothing taken from the other scene's file";
  EXPECT_NE(std::string(a->resPath), std::string(b->resPath));
  EXPECT_NE(recordsOf(fileA, recordsStart(fileA)), recordsOf(fileB, recordsStart(fileB)));
  EXPECT_EQ(bq_test::readFile(a->resPath), fileA);
  // Probing finds each scene's own file.
  glyphesDestroy(false);
  PointElement* again = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
  for (Groupe* g : {upper, lower}) {
    Calcul* probed = bqCreateCalcul(so, g, again, true);
    EXPECT_EQ(probed->state, calculComplete);
    ASSERT_NE(probed->resPath, nullptr);
    EXPECT_EQ(bq_test::readFile(probed->resPath), g == upper ? fileA : fileB);
  }
}

// Names and scene paths go through the header whole: element names that
// read alike once made fit for a file name keep their own files, and a scene
// path holding '>' or longer than a thousand characters resumes.
TEST_F(ComputationTest, NamesAndPathsOfAnyKindResumeTheirOwnFiles) {
  const struct {
    const char* what;
    std::string scenePath;
    std::string name;
  } cases[] = {
      {"a name with '<'", "/work/scenes/site.urb", "Z<1"},
      {"the name it reads like", "/work/scenes/site.urb", "Z_1"},
      {"a name with '>' and '%'", "/work/scenes/site.urb", "a>b%3E"},
      {"a path with '>'", "/work/sc>enes/site.urb", "P"},
      {"a path of 1,100 characters", "/work/" + std::string(1090, 'd') + "/site.urb", "P"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Groupe* g = scene(c.scenePath);
    wall(g, -30, 8, 30, 8, 0, 10);
    PointElement* e = points(c.name, {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2 + 0.5f * paths.size(), 0, 0, 6, 0});
    Calcul* calc = calcul(e, so, g);
    const std::string expected = full(calc);
    ASSERT_NE(calc->resPath, nullptr);
    paths.push_back(calc->resPath);
    remove(calc->resPath);
    run(calc, false, 2);
    EXPECT_EQ(calc->state, calculPartial);
    EXPECT_EQ(run(calc, false), expected);
    EXPECT_EQ(StopAfter::calls, 3) << "resumed after the stored points";
    EXPECT_TRUE(messages().empty());
  }
  for (size_t i = 0; i < paths.size(); i++)
    for (size_t j = i + 1; j < paths.size(); j++) EXPECT_NE(paths[i], paths[j]) << i << " " << j;
}

// ---- Stopping and resuming ----

TEST_F(ComputationTest, AStoppedRunResumesIntoTheFileOfAnUninterruptedRun) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const size_t start = recordsStart(expected);
  for (int k : {1, 2, 4, 5}) {
    SCOPED_TRACE(k);
    remove(c->resPath);
    const std::string stopped = run(c, false, k);
    EXPECT_EQ(c->state, calculPartial);
    EXPECT_EQ(countLine(stopped), std::string(7, ' ') + std::to_string(k) + "\n");
    EXPECT_EQ(stopped, expected.substr(0, start - kCountLineBytes) + countLine(stopped) +
                           expected.substr(start, 4 * k));
    EXPECT_EQ(run(c, false), expected);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(StopAfter::calls, 5 - k) << "only the missing points are computed";
  }
}

TEST_F(ComputationTest, AGroupAndAVisibilityResumeLikewise) {
  Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  const float a[] = {0, 0, 0, 3, 1, 0, -2, 2, 0}, b[] = {2, 0, 0, 0, 6, 0};
  parts[0] = elementCreate(nullptr, kElementPoints, 3, a, 1, 0, 0, 1, false, false);
  parts[1] = elementCreate(nullptr, kElementPoints, 2, b, 1, 0, 0, 1, false, false);
  MultiElement* group = new MultiElement(parts, 2);
  bqAddGlyphe(kGlypheElement, "G", group);
  site->contours[0].selected = 1;
  tree(site);
  const struct {
    const char* name;
    Element* element;
    Analysis* analysis;
    int points;
  } cases[] = {
      {"group, sky opening", group, so, 5},
      {"points, visibility", pts, analysis(kVisibility), 5},
      {"group, visibility", group, analysis(kVisibility), 5},
  };
  for (const auto& c : cases) {
    Calcul* calc = calcul(c.element, c.analysis);
    const std::string expected = full(calc);
    for (int k = 1; k < c.points; k++) {
      SCOPED_TRACE(std::string(c.name) + " stopped at " + std::to_string(k));
      remove(calc->resPath);
      run(calc, false, k);
      EXPECT_EQ(run(calc, false), expected);
      EXPECT_EQ(StopAfter::calls, c.points - k);
    }
  }
}

// What a killed run or a damaged disk can leave. The run goes on after the
// records its count line tells (all whole records when it tells none); bytes
// after them are cut off and never taken as records. A file that is not its
// header and the counted records is told to the user.
TEST_F(ComputationTest, AFileLeftByACrashResumesAfterItsCountedRecords) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const size_t start = recordsStart(expected);
  const std::string head = expected.substr(0, start - kCountLineBytes);
  const std::string blank = std::string(8, ' ') + "\n";
  auto records = [&](int n) { return expected.substr(start, 4 * n); };
  const float junk = 135000.0f;  // 13,500,000 percent once read
  const std::string junkBytes(reinterpret_cast<const char*>(&junk), 4);
  const struct {
    const char* name;
    std::string content;
    int kept;  // whole records the run starts from
    int whole, counted;  // told to the user when the file is not as counted
    bool told;
  } cases[] = {
      {"nothing after the header", head + blank, 0, 0, 0, false},
      {"two records, counted", head + "       2\n" + records(2), 2, 0, 0, false},
      {"two records counted, 4 bytes appended", head + "       2\n" + records(2) + junkBytes, 2, 3, 2, true},
      {"killed after a record, before its count", head + "       2\n" + records(3), 2, 3, 2, true},
      {"killed in the middle of a record", head + "       3\n" + records(3) + expected.substr(start + 12, 2), 3, 3,
       3, true},
      {"three records, the count line blank (an older run)", head + blank + records(3), 3, 3, 0, true},
      {"count line above the records (file cut short)", head + "       4\n" + records(2), 2, 2, 4, true},
      {"every record, a stray byte after them", head + "       5\n" + records(5) + "x", 5, 5, 5, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    guard.bq.messages.clear();
    ASSERT_TRUE(bq_test::writeFile(c->resPath, k.content));
    EXPECT_EQ(run(c, false), expected);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(StopAfter::calls, 5 - k.kept);
    if (!k.told) {
      EXPECT_TRUE(messages().empty());
      continue;
    }
    char text[2048];
    snprintf(text, sizeof text, getLS("lsk_calc_5", true), c->resPath, k.whole, k.counted, k.kept);
    EXPECT_EQ(messages(), (Messages{{"warning", text}}));
  }
}

// The count line follows the records during the run: a run killed at any
// moment leaves a count that its records back.
TEST_F(ComputationTest, TheCountLineFollowsTheRecordsDuringARun) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  remove(c->resPath);
  static std::vector<std::string> seen;
  static const char* path;
  seen.clear();
  path = c->resPath;
  c->element->stopTest([] {
    seen.push_back(bq_test::readFile(path));
    return false;
  });
  c->Execute(false);
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(countLine(seen[i]), std::string(7, ' ') + std::to_string(i + 1) + "\n");
    EXPECT_EQ(seen[i].size(), recordsStart(expected) + 4 * (i + 1));
  }
  EXPECT_EQ(bq_test::readFile(c->resPath), expected);
}

// A file that cannot be resumed is never written over in silence: it is
// kept aside under a name of its own and the user is told.
TEST_F(ComputationTest, AFileThatCannotBeResumedIsKeptAsideAndTold) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const std::string path = c->resPath;
  const struct {
    const char* name;
    std::string from, to;
  } cases[] = {
      {"a damaged analysis key", "\n140\n", "\n1?0\n"},
      {"a damaged point", "\n4.000000 3.000000 0.000000", "\n4.0#0000 3.000000 0.000000"},
      {"a damaged results tag", "<TheResults>", "<TheResu!ts>"},
      {"a damaged count line", "\n       5\n", "\n     x 5\n"},
  };
  // One copy is kept of each results file, however often it is kept aside:
  // the newest.
  const std::string aside = path + ".kept";
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    guard.bq.messages.clear();
    const std::string damaged = replaced(expected, k.from, k.to);
    ASSERT_NE(damaged, expected);
    ASSERT_TRUE(bq_test::writeFile(path, damaged));
    EXPECT_EQ(run(c, false), expected);
    EXPECT_EQ(StopAfter::calls, 5);
    EXPECT_EQ(bq_test::readFile(aside), damaged) << aside;
    EXPECT_FALSE(bq_test::fileExists(path + ".kept2"));
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_6", true), path.c_str(), aside.c_str());
    EXPECT_EQ(messages(), (Messages{{"warning", text}}));
  }
  // Restarting is the user's own choice: nothing is kept aside then.
  const std::string lastKept = bq_test::readFile(aside);
  guard.bq.messages.clear();
  run(c, false, 2);
  EXPECT_EQ(run(c, true), expected);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(bq_test::readFile(aside), lastKept);
}

// A run over several computations tells the files it keeps aside once, at
// its end: while a list gathers them, each file kept aside is added to it,
// path and name it was kept as, and nothing is told at once; without a list
// each is told again.
TEST_F(ComputationTest, FilesKeptAsideAreGatheredWhileARunAsks) {
  Calcul* first = calcul();
  Calcul* second = calcul(points("Q", {1, 1, 0, 3, 1, 0}));
  const std::string firstBytes = full(first), secondBytes = full(second);
  const std::string firstPath = first->resPath, secondPath = second->resPath;
  const std::string damaged = replaced(firstBytes, "<TheResults>", "<TheResu!ts>");
  const std::string otherDamaged = replaced(secondBytes, "<TheResults>", "<TheResu!ts>");
  ASSERT_TRUE(bq_test::writeFile(firstPath, damaged));
  ASSERT_TRUE(bq_test::writeFile(secondPath, otherDamaged));
  guard.bq.messages.clear();
  std::vector<CalculKeptFile> kept;
  calculKeptAsideInto(&kept);
  EXPECT_EQ(run(first, false), firstBytes);
  EXPECT_EQ(run(second, false), secondBytes);
  calculKeptAsideInto(nullptr);
  EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].path, firstPath);
  EXPECT_EQ(kept[0].kept, firstPath + ".kept");
  EXPECT_EQ(kept[1].path, secondPath);
  EXPECT_EQ(kept[1].kept, secondPath + ".kept");
  EXPECT_EQ(bq_test::readFile(firstPath + ".kept"), damaged);
  EXPECT_EQ(bq_test::readFile(secondPath + ".kept"), otherDamaged);
  // The list given back, each file is told at once again; the file kept
  // aside replaces the older copy.
  const std::string again = replaced(firstBytes, "<TheResults>", "<TheResuIts>");
  ASSERT_TRUE(bq_test::writeFile(firstPath, again));
  EXPECT_EQ(run(first, false), firstBytes);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(bq_test::readFile(firstPath + ".kept"), again);
  EXPECT_FALSE(bq_test::fileExists(firstPath + ".kept2"));
  char text[4096];
  snprintf(text, sizeof text, getLS("lsk_calc_6", true), firstPath.c_str(), (firstPath + ".kept").c_str());
  EXPECT_EQ(messages(), (Messages{{"warning", text}}));
}

// A complete file that cannot be written stays complete: running again
// tells that the file cannot be written and keeps the state and the file.
// Makes a file that this process cannot open for writing: read-only for a
// user, immutable for root (whom permissions do not stop); undone on
// destruction.
class UnwritableFile {
 public:
  explicit UnwritableFile(const std::string& path) : path_(path) {
    if (geteuid() != 0) {
      made_ = chmod(path.c_str(), 0444) == 0;
      return;
    }
    const int fd = open(path.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      made_ = immutable_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) close(fd);
  }
  ~UnwritableFile() {
    if (!immutable_) {
      chmod(path_.c_str(), 0644);
      return;
    }
    const int fd = open(path_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) close(fd);
  }
  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false, immutable_ = false;
};

// A results file that cannot be written (a folder or a mount read only, a
// file of mode 444): a complete one stays complete and nothing is told, as
// nothing needed writing, even where a run would have given it its header
// anew; one that still lacks points is told, and kept as it is.
TEST_F(ComputationTest, AReadOnlyCompleteFileKeepsItsState) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const size_t start = recordsStart(expected);
  const std::string path = c->resPath;
  const struct {
    const char* name;
    std::string stored;
    int state;
    bool told;
  } cases[] = {
      {"complete", expected, calculComplete, false},
      {"complete, another colour in its header",
       replaced(expected, "0.000000 0.000000 1.000000\n0.0", "0.500000 0.500000 0.500000\n0.0"), calculComplete,
       false},
      {"stopped after two points", expected.substr(0, start - kCountLineBytes) + "       2\n" + expected.substr(start, 8),
       calculPartial, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(bq_test::writeFile(path, k.stored));
    glyphesDestroy(false);
    PointElement* again = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
    Calcul* probed = bqCreateCalcul(so, site, again, true);
    EXPECT_EQ(probed->state, k.state);
    UnwritableFile unwritable(path);
    ASSERT_TRUE(unwritable.made());
    ASSERT_EQ(fopen(path.c_str(), "rb+"), nullptr) << "the file must refuse writing";
    guard.bq.messages.clear();
    run(probed, false);
    EXPECT_EQ(probed->state, k.state);
    EXPECT_EQ(StopAfter::calls, 0);
    EXPECT_EQ(bq_test::readFile(path), k.stored);
    if (k.told) {
      EXPECT_EQ(messages(), (Messages{{"error", "Calcul::execute : Unable to write results file\n" + path}}));
    } else {
      EXPECT_TRUE(messages().empty());
    }
  }
}

TEST_F(ComputationTest, AnEmptyFileIsANewRunKilledBeforeItsHeaderAndIsWrittenAnew) {
  // A new run writes its header beside its first points: killed before,
  // it leaves an empty file. A probe finds there what it finds where no
  // file stands (unlike in a file of another computation), and a run
  // resumed writes the whole file, keeping nothing aside and telling
  // nothing.
  full(calcul());
  const std::string path = calcul()->resPath;
  Calcul* probed = nullptr;
  auto probe = [&](const char* content) {
    glyphesDestroy(false);
    remove(path.c_str());
    if (content) {
      EXPECT_TRUE(bq_test::writeFile(path, content));
    }
    PointElement* again = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
    probed = bqCreateCalcul(so, site, again, true);
    return std::make_pair(probed->state, probed->resPath != nullptr);
  };
  const auto none = probe(nullptr), empty = probe(""), other = probe("x");
  EXPECT_EQ(empty, none);
  // A file that is not this computation's gives it no state either, but a
  // run keeps it aside and tells, where it writes an empty one anew.
  EXPECT_EQ(other, none);
  guard.bq.messages.clear();
  run(probed, false);
  EXPECT_EQ(bq_test::readFile(path + ".kept"), "x");
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].kind, "warning");
  Calcul* c = calcul(points("Q", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0}));
  const std::string whole = full(c);
  ASSERT_TRUE(bq_test::writeFile(c->resPath, ""));
  guard.bq.messages.clear();
  EXPECT_EQ(run(c, false), whole);
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(bq_test::fileExists(std::string(c->resPath) + ".kept"));
}

TEST_F(ComputationTest, AFileOfAnotherComputationIsWrittenAnew) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const struct {
    const char* name;
    std::string from, to;
  } cases[] = {
      {"another analysis", "\n140\n", "\n141\n"},
      {"another step", "130 5 1.000000", "130 5 2.000000"},
      {"another orientation", "1.000000 0.000000 0.000000 1.000000\n", "0.990000 0.000000 0.000000 1.000000\n"},
      {"a point moved", "\n4.000000 3.000000 0.000000", "\n4.010000 3.000000 0.000000"},
      {"another point count", "130 5 ", "130 4 "},
      {"no results tag", "<TheResults>", "<TheResult?>"},
      {"a damaged count line", "\n       5\n", "\n      x5\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(bq_test::writeFile(c->resPath, replaced(expected, k.from, k.to)));
    EXPECT_EQ(run(c, false), expected);
    EXPECT_EQ(StopAfter::calls, 5);
  }
  // The colour of the element is not compared.
  ASSERT_TRUE(bq_test::writeFile(c->resPath, replaced(expected, "0.000000 0.000000 1.000000\n0.0",
                                                      "0.500000 0.500000 0.500000\n0.0")));
  run(c, false);
  EXPECT_EQ(StopAfter::calls, 0);
}

TEST_F(ComputationTest, RestartWritesANewFileEvenOverAResumableOne) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  run(c, false, 2);
  EXPECT_EQ(run(c, true), expected);
  EXPECT_EQ(StopAfter::calls, 5);
}

// ---- Failed writes ----

// Limits the size of files this process writes; a write beyond fails (the
// signal it would raise is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit old_;
  sighandler_t previous_;
};

TEST_F(ComputationTest, AFailedWriteIsAnErrorAndNeverACompleteComputation) {
  Calcul* c = calcul();
  const std::string expected = full(c);
  const size_t start = recordsStart(expected);
  const std::string path = c->resPath;
  remove(path.c_str());
  {
    // Room for the header and two and a half records.
    FileSizeLimit limit(start + 2 * 4 + 2);
    run(c, false);
  }
  EXPECT_EQ(c->state, calculPartial);
  char text[2048];
  snprintf(text, sizeof text, getLS("lsk_calc_1", true), 2, path.c_str());
  EXPECT_EQ(messages(), (Messages{{"error", text}}));
  EXPECT_LE(StopAfter::calls, 3) << "the run stops at the failed point";
  // The file keeps the whole records, counted.
  const std::string left = bq_test::readFile(path);
  EXPECT_EQ(left, expected.substr(0, start - kCountLineBytes) + "       2\n" + expected.substr(start, 8));
  // Once there is room again the run resumes after them.
  guard.bq.messages.clear();
  EXPECT_EQ(run(c, false), expected);
  EXPECT_EQ(StopAfter::calls, 3);
  EXPECT_EQ(c->state, calculComplete);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ComputationTest, AFileThatCannotBeWrittenLeavesNoResults) {
  Calcul* c = calcul();
  {
    FileSizeLimit limit(40);  // not even the header
    run(c, false);
  }
  const std::string path = temp.path() + "site_SO_130_P.trf";
  EXPECT_EQ(messages(), (Messages{{"error", "Calcul::execute : Unable to write results file\n" + path}}));
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_FALSE(bq_test::fileExists(path));

  guard.bq.messages.clear();
  snprintf(guard.bq.tempDir, sizeof guard.bq.tempDir, "%s", (temp.path() + "missing/").c_str());
  run(c, false);
  EXPECT_EQ(messages(), (Messages{{"error", "Calcul::execute : Unable to write results file\n" +
                                                temp.path() + "missing/site_SO_130_P.trf"}}));
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_EQ(StopAfter::calls, 0);
}

// ---- Probing ----

TEST_F(ComputationTest, ProbingTellsWhatTheFileHolds) {
  Analysis saKind(kSolarAccess);  // the base operations, under the solar access key
  const std::string complete = full(calcul());
  const std::string head = complete.substr(0, recordsStart(complete) - kCountLineBytes);
  const std::string records = complete.substr(recordsStart(complete));
  const struct {
    const char* name;
    std::string content;  // empty: no file
    Analysis* analysis;
    int state;
    bool path;
  } cases[] = {
      {"no file", "", so, calculNoResults, false},
      {"complete", complete, so, calculComplete, true},
      {"stopped after two points", head + "       2\n" + records.substr(0, 8), so, calculPartial, true},
      {"count line blank", head + std::string(8, ' ') + "\n" + records, so, calculPartial, true},
      {"counted but records missing", head + "       5\n" + records.substr(0, 12), so, calculPartial, true},
      {"another element step", replaced(complete, "130 5 1.000000", "130 5 3.000000"), so, calculNoResults, false},
      // An analysis whose header block is always what a run writes: matched
      // whatever its key (solar access and comfort match their own blocks).
      {"solar access key, no header block", replaced(complete, "\n140\n", "\n143\n"), &saKind, calculComplete,
       true},
      {"a damaged first line", replaced(complete, "BQ-result-section", "BQ-result-sectioN!"), so, calculNoResults,
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    glyphesDestroy(false);
    PointElement* e = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
    Calcul probe(calculSingle);
    probe.analysis = k.analysis;
    probe.groupe = site;
    probe.element = e;
    char name[kResPathSize];
    probe.resFileName(name);
    remove(name);
    if (!k.content.empty()) {
      ASSERT_TRUE(bq_test::writeFile(name, k.content));
    }
    Calcul* c = bqCreateCalcul(k.analysis, site, e, true);
    EXPECT_EQ(c->state, k.state);
    EXPECT_EQ(c->resPath != nullptr, k.path);
    if (c->resPath) {
      EXPECT_EQ(std::string(c->resPath), std::string(name));
    }
    EXPECT_EQ(bqCreateCalcul(k.analysis, site, e, true), c) << "one computation per triple";
    remove(name);
  }
}

TEST_F(ComputationTest, TheRegistryKeepsOneComputationPerTriple) {
  Calcul* c = calcul();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, calculSingle);
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_EQ(calcul_exist_p(so, site, pts), c);
  EXPECT_EQ(calcul_exist_p(analysis(kVisibility), site, pts), nullptr);
  Glyphe* entry = bqGetGlypheByData(kGlypheCalcul, c);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->title, Key2Str(kSkyOpening));
  EXPECT_EQ(calcul(), c);
  EXPECT_EQ(calculGlyphes->count, 1);
}

// ---- Reading and the colour range ----

TEST_F(ComputationTest, ReadingFillsTheElementValuesAndTheColourRange) {
  Calcul* c = calcul();
  const std::string bytes = full(c);
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  courbes_colorizer = new Colorizer(3);
  courbes_colorizer->autoRange = 1;
  ASSERT_TRUE(c->Read(false));
  EXPECT_EQ(c->isRead, 1);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(pts->values[4 * i], pts->_points[3 * i]);
    EXPECT_EQ(pts->values[4 * i + 3], r[i]);
  }
  c->setValuesColorData();
  const float lo = *std::min_element(r.begin(), r.end()), hi = *std::max_element(r.begin(), r.end());
  EXPECT_EQ(courbes_colorizer->dataMin, lo);
  EXPECT_EQ(courbes_colorizer->dataMax, hi);
  EXPECT_EQ(courbes_colorizer->min, lo);
  EXPECT_EQ(courbes_colorizer->max, hi);

  // A partial file: the points not yet computed have no value and stay out
  // of the range.
  run(c, true, 2);
  ASSERT_TRUE(c->Read(false));
  EXPECT_EQ(pts->values[4 * 2 + 3], kElementNoValue);
  EXPECT_EQ(pts->values[4 * 4 + 3], kElementNoValue);
  c->setValuesColorData();
  EXPECT_EQ(courbes_colorizer->dataMin, std::min(r[0], r[1]));
  EXPECT_EQ(courbes_colorizer->dataMax, std::max(r[0], r[1]));

  // The range set by hand stays when the automatic range is off.
  courbes_colorizer->autoRange = 0;
  courbes_colorizer->min = -5;
  courbes_colorizer->max = 500;
  c->setValuesColorData();
  EXPECT_EQ(courbes_colorizer->min, -5);
  EXPECT_EQ(courbes_colorizer->max, 500);
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
}

TEST_F(ComputationTest, ReadingRefusesWhatItCannotRead) {
  Calcul* c = calcul();
  EXPECT_FALSE(c->Read(false));
  full(c);
  const std::string path = c->resPath;
  ASSERT_TRUE(bq_test::writeFile(path, "BQ-result-section\n140\n<x>\n<P>\n130 1"));
  EXPECT_FALSE(c->Read(false));
  remove(path.c_str());
  EXPECT_FALSE(c->Read(false));
  EXPECT_EQ(messages(),
            (Messages{{"error", "Calcul::read : No results file available for this computation"},
                      {"notify", "Calcul::read : Unable to find '<TheResults>' section tag"},
                      {"error", "Calcul::read : Unable to open results file :\n " + path}}));
}

TEST_F(ComputationTest, ReadingNeverWritesPastTheSharedBuffer) {
  // A group whose values do not fit: the read is refused before any record.
  const int n = kFloatZoneFloats / 4 / 2 + 10;
  std::vector<float> p(3 * n, 0.0f);
  for (int i = 0; i < n; i++) p[3 * i] = static_cast<float>(i);
  Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
  parts[0] = elementCreate(nullptr, kElementPoints, n, p.data(), 1, 0, 0, 1, false, false);
  parts[1] = elementCreate(nullptr, kElementPoints, n, p.data(), 1, 0, 0, 1, false, false);
  MultiElement* group = new MultiElement(parts, 2);
  bqAddGlyphe(kGlypheElement, "Big", group);
  Calcul* c = calcul(group);
  char name[kResPathSize];
  c->resFileName(name);
  c->resPath = strdup(name);
  ASSERT_TRUE(bq_test::writeFile(name, "<TheResults>\n        \n"));
  const float guardValue = 1234.5f;
  bqfloatZone[kFloatZoneFloats - 1] = guardValue;
  EXPECT_FALSE(c->Read(false));
  EXPECT_EQ(bqfloatZone[kFloatZoneFloats - 1], guardValue);
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_calc_2", true), 8 * n, kFloatZoneFloats);
  EXPECT_EQ(messages(), (Messages{{"error", text}}));
}

// ---- Exports ----

TEST_F(ComputationTest, SimpleExportsListTheValuesAsDrawn) {
  Calcul* c = calcul();
  const std::string bytes = run(c, false, 3);  // two points without value
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  Groupe* other = scene("/work/scenes/other.urb");
  Calcul* compared = calcul(pts, so, other);
  full(compared);  // an open site: 100 everywhere

  auto rows = [&](float minus) {
    std::string out;
    const float* p = pts->_points;
    for (int i = 0; i < 3; i++) {
      char line[128];
      snprintf(line, sizeof line, "%.2f\t%.2f\t%.2f\t%.1f\n", p[3 * i], p[3 * i + 1], p[3 * i + 2], r[i] - minus);
      out += line;
    }
    return out;
  };
  const std::string header = "# Scene :\t/work/scenes/site.urb\n# Analysis :\tSky opening\n# Element :\tP\n";
  struct Case {
    const char* name;
    int headerOption, clearSite;
    Calcul* comparedTo;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"plain", 1, 0, nullptr, header + "# >>\n# X\tY\tZ\tValue\n" + rows(0)},
      {"without the header lines", 0, 0, nullptr, "# >>\n# X\tY\tZ\tValue\n" + rows(0)},
      {"compared with clear-site values", 1, 1, nullptr,
       header + "# ** Comparing to Clear site values\n# >>\n# X\tY\tZ\tValue\n" + rows(100)},
      {"compared with another scene", 1, 0, compared,
       header + "# ** Comparing to scene : /work/scenes/other.urb\n# >>\n# X\tY\tZ\tValue\n" + rows(100)},
  };
  Calcul* unread = calcul(pts, so, scene("/work/scenes/never.urb"));
  cases.push_back({"compared with a scene not computed", 1, 0, unread,
                   header + "# ** Comparing to scene : /work/scenes/never.urb\n# >>\n# X\tY\tZ\tValue\n"
                            "Calcul::Export: Error in reading the compared results file\n"});
  ASSERT_STREQ(Key2Str(kSkyOpening), "Sky opening");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    bqSetOption(kResExportHeader, k.headerOption);
    bqSetOption(kCompareToClearSite, k.clearSite);
    c->comparedTo = k.comparedTo;
    const std::string out = temp.file("export.txt");
    c->Export(out.c_str(), false);
    EXPECT_EQ(bq_test::readFile(out), k.expected);
  }
  EXPECT_EQ(messages(), (Messages{{"error", "Calcul::read : No results file available for this computation"}}));
}

TEST_F(ComputationTest, CompleteExportsGiveEveryValueOfEveryPoint) {
  Calcul* c = calcul();
  const std::string bytes = full(c);
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  std::string rows;
  for (int i = 0; i < 5; i++) {
    char line[128];
    const float* p = pts->_points + 3 * i;
    snprintf(line, sizeof line, "\n%.2f\t%.2f\t%.2f\t%.1f", p[0], p[1], p[2], r[i]);
    rows += line;
  }
  pts->pointOn(3);
  const std::string out = temp.file("complete.txt");
  c->Export(out.c_str(), true);
  EXPECT_EQ(bq_test::readFile(out),
            "# Scene :\t/work/scenes/site.urb\n# Analysis :\tSky opening\n# Element :\tP\n"
            "# X\tY\tZ\tSky Opening" +
                rows);
  EXPECT_EQ(pts->pointOn(), 0);

  bqSetOption(kResExportHeader, 0);
  c->Export(out.c_str(), true);
  EXPECT_EQ(bq_test::readFile(out), rows);
  EXPECT_TRUE(messages().empty());
}

// A complete export reads one record at a time at the start of the shared
// buffer: after a merge left the element's values near the buffer's end, it
// exports every value; and a record larger than the buffer is refused.
TEST_F(ComputationTest, CompleteExportsCheckTheRoomOfTheirRecords) {
  Calcul* c = calcul();
  const std::string bytes = full(c);
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  bqSetOption(kResExportHeader, 0);
  const std::string out = temp.file("complete.txt");
  pts->values = bqfloatZone + kFloatZoneFloats;  // where a merge may leave it
  c->Export(out.c_str(), true);
  std::string rows;
  for (int i = 0; i < 5; i++) {
    char line[128];
    const float* p = pts->_points + 3 * i;
    snprintf(line, sizeof line, "\n%.2f\t%.2f\t%.2f\t%.1f", p[0], p[1], p[2], r[i]);
    rows += line;
  }
  EXPECT_EQ(bq_test::readFile(out), rows);
  EXPECT_TRUE(messages().empty());

  // An analysis whose export records would not fit the buffer.
  struct Huge : Analysis {
    Huge() : Analysis(kSkyOpening) {}
    int exportResultSize() override { return kFloatZoneFloats + 1; }
    void readCompletePointResult(FILE*, float* values, bool) override {
      for (int i = 0; i <= kFloatZoneFloats; i++) values[i] = 1.0f;
    }
  } huge;
  c->analysis = &huge;
  c->Export(out.c_str(), true);
  c->analysis = so;
  EXPECT_EQ(bq_test::readFile(out), "");
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_calc_2", true), kFloatZoneFloats + 1, kFloatZoneFloats);
  EXPECT_EQ(messages(), (Messages{{"error", text}}));
}

TEST_F(ComputationTest, ExportFailuresAreReported) {
  Calcul* c = calcul();
  const std::string out = temp.file("e.txt");
  // No results yet: the simple export says so in the file.
  c->Export(out.c_str(), false);
  EXPECT_NE(bq_test::readFile(out).find("Calcul::Export : Error in reading the results file\n"),
            std::string::npos);
  c->Export(out.c_str(), true);
  full(c);
  const std::string path = c->resPath;
  ASSERT_TRUE(bq_test::writeFile(path, "BQ-result-section\n140\n"));
  c->Export(out.c_str(), true);
  c->Export((temp.path() + "no/such/dir.txt").c_str(), false);
  full(c);
  {
    FileSizeLimit limit(60);
    c->Export(out.c_str(), false);
  }
  // What the user reads names the file and what went wrong, in the
  // program's words: no internal function name.
  auto said = [](const char* key, const std::string& name) {
    char text[1024];
    EXPECT_STRNE(getLS(key, true), key);
    snprintf(text, sizeof text, getLS(key, true), name.c_str());
    EXPECT_EQ(std::string(text).find("Calcul::"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find(name), std::string::npos) << text;
    return std::string(text);
  };
  EXPECT_EQ(messages(),
            (Messages{{"error", "Calcul::read : No results file available for this computation"},
                      {"error", said("lsk_calc_export_2", "")},
                      {"error", said("lsk_calc_export_3", path)},
                      {"error", said("lsk_calc_export_1", temp.path() + "no/such/dir.txt")},
                      {"error", said("lsk_calc_3", out)}}));
}

// ---- Drawing ----

TEST_F(ComputationTest, DrawingReadsOnlyWhenTheBufferHoldsOtherValues) {
  courbes_colorizer = new Colorizer(3);
  Calcul* c = calcul();
  EXPECT_FALSE(c->Draw(nullptr, 0, 0, W, H)) << "nothing to read";
  const std::string bytes = full(c);
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  Groupe* other = scene("/work/scenes/other.urb");
  Calcul* openSite = calcul(pts, so, other);
  full(openSite);

  bqSetOption(kResDrawScene, 0);
  ASSERT_TRUE(c->Draw(nullptr, 0, 0, W, H));
  EXPECT_EQ(pts->values[3], r[0]);
  ASSERT_TRUE(openSite->Draw(nullptr, 0, 0, W, H));
  EXPECT_EQ(pts->values[3], 100.0f);
  // The buffer now holds the other computation's values: drawing again reads.
  ASSERT_TRUE(c->Draw(nullptr, 0, 0, W, H));
  EXPECT_EQ(pts->values[3], r[0]);
  // Compared with the open site: the difference, and the range follows it.
  c->isRead = 0;
  c->comparedTo = openSite;
  courbes_colorizer->autoRange = 1;
  ASSERT_TRUE(c->Draw(nullptr, 0, 0, W, H));
  EXPECT_EQ(pts->values[3], r[0] - 100.0f);
  EXPECT_EQ(courbes_colorizer->max, *std::max_element(r.begin(), r.end()) - 100.0f);
  EXPECT_EQ(so->groupe, site);
  EXPECT_EQ(curCalcul, nullptr);
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
}

// A scene saved under the file of another scene of the work does not take
// that scene's results files: the other scene's computations keep reading
// their own values, and this one's results stay where they are. A file of
// the new name that no computation reads (what the file held before) is
// kept aside, and the user is told so, not that a computation starts again.
TEST_F(ComputationTest, ResultsFollowASavedSceneOnlyOverFilesNoOtherComputationReads) {
  const std::string sitePath = site->file, barePath = "/work/scenes/bare.urb";
  Calcul* s = calcul();
  const std::string siteBytes = full(s);
  const std::string sitePathOfResults = s->resPath;
  const struct {
    const char* name;
    bool otherOpen;  // the scene of the file saved over is in the work
  } cases[] = {{"the file of an open scene", true}, {"the file of no open scene", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    site->filename(sitePath.c_str());
    free(s->resPath);
    s->resPath = strdup(sitePathOfResults.c_str());
    Groupe* bare = scene(barePath);
    Calcul* t = calcul(pts, so, bare);
    const std::string bareBytes = full(t);
    const std::string barePathOfResults = t->resPath;
    if (!k.otherOpen) calculGlyphes->del(bqGetGlypheByData(kGlypheCalcul, t));
    guard.bq.messages.clear();
    site->filename(barePath.c_str());
    EXPECT_EQ(calculFollowSceneFile(site, sitePath.c_str()), k.otherOpen ? 0 : 1);
    if (k.otherOpen) {
      EXPECT_EQ(std::string(s->resPath), sitePathOfResults) << "the results stay where they are";
      EXPECT_EQ(std::string(t->resPath), barePathOfResults);
      EXPECT_EQ(t->state, calculComplete);
      EXPECT_EQ(bq_test::readFile(barePathOfResults), bareBytes) << "the other scene's results written over";
      EXPECT_FALSE(bq_test::fileExists(barePathOfResults + ".kept"));
      ASSERT_TRUE(t->Read(false));
      for (int i = 0; i < pts->nbPoints; i++) EXPECT_EQ(pts->values[4 * i + 3], 100.0f) << i;
      EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
      calculGlyphes->del(bqGetGlypheByData(kGlypheCalcul, t));
    } else {
      EXPECT_EQ(std::string(s->resPath), barePathOfResults);
      EXPECT_EQ(bq_test::readFile(barePathOfResults + ".kept"), bareBytes);
      char text[4096];
      snprintf(text, sizeof text, getLS("lsk_calc_9", true), barePathOfResults.c_str(),
               (barePathOfResults + ".kept").c_str());
      EXPECT_EQ(messages(), (Messages{{"warning", text}}));
      remove((barePathOfResults + ".kept").c_str());
    }
    EXPECT_EQ(bq_test::readFile(sitePathOfResults), siteBytes) << "the former file's results stay";
  }
}

// A computation compared with one that is deleted no longer draws the
// differences it read: its own values are read again, in the same scene and
// element, and nothing keeps the deleted one.
TEST_F(ComputationTest, DeletingTheComparedComputationDrawsOwnValuesAgain) {
  courbes_colorizer = new Colorizer(3);
  bqSetOption(kResDrawScene, 0);
  Calcul* c = calcul();
  const std::string bytes = full(c);
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  const struct {
    const char* name;
    bool scene;  // the compared scene deleted, else the compared computation
  } cases[] = {{"compared computation deleted", false}, {"compared scene deleted", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Registered, so that the registry deletes it with its computations.
    testing::internal::CaptureStdout();
    Groupe* other = new Groupe(16);
    testing::internal::GetCapturedStdout();
    other->filename("/work/scenes/other.urb");
    ASSERT_NE(bqAddGlyphe(kGlypheModele, other->file, other), nullptr);
    Calcul* openSite = calcul(pts, so, other);
    full(openSite);
    c->isRead = 0;
    c->comparedTo = openSite;
    ASSERT_TRUE(c->Draw(nullptr, 0, 0, W, H));
    ASSERT_EQ(pts->values[3], r[0] - 100.0f);
    if (k.scene)
      modeleGlyphes->del(bqGetGlypheByData(kGlypheModele, other));
    else
      calculGlyphes->del(bqGetGlypheByData(kGlypheCalcul, openSite));
    ASSERT_EQ(calculGlyphes->count, 1);
    EXPECT_EQ(c->comparedTo, nullptr);
    ASSERT_TRUE(c->Draw(nullptr, 0, 0, W, H));
    for (int i = 0; i < pts->nbPoints; i++) EXPECT_EQ(pts->values[4 * i + 3], r[i]) << i;
    EXPECT_EQ(calculValuesOwner, c);
  }
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
}

TEST_F(ComputationTest, DrawingInTheSceneTakesAParallelView) {
  courbes_colorizer = new Colorizer(3);
  Calcul* c = calcul();
  full(c);
  tree(site);
  // A zone standing upright, seen from straight above, is shown obliquely.
  Element upright;
  upright.type = kElementZone;
  upright.orientation[0] = 1;
  upright.orientation[2] = 0;
  upright.name("Upright");
  Calcul zone(calculSingle);
  zone.groupe = site;
  zone.analysis = so;
  zone.element = &upright;
  char name[kResPathSize];
  zone.resFileName(name);
  zone.resPath = strdup(name);
  ASSERT_TRUE(bq_test::writeFile(name, "<TheResults>\n        \n"));

  const struct {
    const char* name;
    Calcul* calcul;
    int code;
    float zrot, xrot;
    uint8_t hidden, xray;
    int expectedCode;
    float expectedZ, expectedX, alpha;
  } cases[] = {
      {"spherical view", c, kProjIsoaire, 0, 0, 0, 0, kProjParallel, 0, 0, 1.0f},
      {"parallel view, x-ray", c, kProjParallel, 10, 20, 0, 1, kProjParallel, 10, 20, 0.8f},
      {"parallel view, hidden faces", c, kProjParallel, 10, 20, 1, 0, kProjParallel, 10, 20, 1.0f},
      {"upright zone from above", &zone, kProjParallel, 0, 2, 1, 0, kProjParallel, 30, 30, 1.0f},
      {"upright zone from aside", &zone, kProjParallel, 0, 40, 0, 0, kProjParallel, 0, 40, 1.0f},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Projection p = *bqGetDefaultProjection(k.code);
    p.pv[0] = k.zrot;
    p.target[0] = k.xrot;
    p.hidden = k.hidden;
    p.xray = k.xray;
    p.scale = 3.0f;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ASSERT_TRUE(k.calcul->Draw(&p, 0, 0, W, H));
    EXPECT_EQ(p.code, k.expectedCode);
    EXPECT_EQ(p.pv[0], k.expectedZ);
    EXPECT_EQ(p.target[0], k.expectedX);
    EXPECT_EQ(p.hidden, k.hidden);
    EXPECT_EQ(courbes_colorizer->alpha, k.alpha);
    EXPECT_EQ(curCalcul, nullptr);
    // The scene and the legend were drawn.
    const std::vector<unsigned char> px = bq_test::readBackBytes(0, 0, W, H);
    size_t lit = 0;
    for (unsigned char b : px) lit += b != 0;
    EXPECT_GT(lit, 1000u);
  }
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
}

// ---- Merges ----

class MergeTest : public ComputationTest {
 protected:
  // A computation on an element of the given kind, selected in the registry.
  Calcul* member(int elementType, int state, Analysis* a = nullptr, Groupe* g = nullptr,
                 bool selected = true) {
    Element* e = element(elementType);
    Calcul* c = bqCreateCalcul(a ? a : so, g ? g : site, e, false);
    c->state = state;
    bqGetGlypheByData(kGlypheCalcul, c)->selected = selected ? 1 : 0;
    return c;
  }
};

TEST_F(MergeTest, MembersShareSceneAnalysisAndALineOrZone) {
  Groupe* other = scene("/work/scenes/other.urb");
  Calcul* first = member(kElementZone, calculComplete);
  Calcul* line = member(kElementPolyline, calculComplete);
  Calcul* otherScene = member(kElementZone, calculComplete, so, other);
  Calcul* otherAnalysis = member(kElementZone, calculComplete, analysis(kVisibility));
  Calcul* onPoints = member(kElementPoints, calculComplete);
  Calcul* unselected = member(kElementZone, calculComplete, so, site, false);
  Calcul* zone = member(kElementZone, calculComplete);
  MultiCalcul* m = bqCreateMultiCalculOnSelection(first);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, calculMulti);
  ASSERT_EQ(m->nbSubCalculs, 3);
  EXPECT_EQ(m->subCalculs[0], first);
  EXPECT_EQ(m->subCalculs[1], line);
  EXPECT_EQ(m->subCalculs[2], zone);
  EXPECT_EQ(m->groupe, site);
  EXPECT_EQ(m->analysis, so);
  EXPECT_EQ(m->element, nullptr);
  EXPECT_EQ(bqGetGlypheByData(kGlypheCalcul, m), nullptr) << "not registered";
  for (Calcul* c : {otherScene, otherAnalysis, onPoints, unselected})
    EXPECT_EQ(bqGetGlypheByData(kGlypheCalcul, c)->selected, 0);
  for (Calcul* c : {line, zone}) EXPECT_EQ(bqGetGlypheByData(kGlypheCalcul, c)->selected, 1);
  EXPECT_TRUE(messages().empty());
  delete m;
}

TEST_F(MergeTest, RefusalsSayWhy) {
  const std::string onlyLines = "ONLY analyses on <b>polyline</b> or <b>zone</b> elements can be merged.";
  const std::string selectTwo =
      "Please select two or more analyses <ul><li>on the same scene,</li><li>of the same "
      "type</li></ul>to merge.";
  const std::string sameKind =
      "ONLY analyses <ul><li>on the same scene,</li><li>of the same type</li></ul>can be merged.";
  const struct {
    const char* name;
    int firstType;
    std::vector<int> othersTypes;  // selected computations of the same scene and analysis
    bool otherAnalysis;
    std::string message;
  } cases[] = {
      {"a point element", kElementPoints, {kElementZone}, false, onlyLines},
      {"a group", kElementMulti, {kElementZone}, false, onlyLines},
      {"selected alone", kElementZone, {}, false, selectTwo},
      {"others on points", kElementZone, {kElementPoints}, false, sameKind},
      {"others of another analysis", kElementPolyline, {kElementZone}, true, sameKind},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    glyphesDestroy(false);
    guard.bq.messages.clear();
    Calcul* first = member(k.firstType, calculComplete);
    for (int t : k.othersTypes) member(t, calculComplete, k.otherAnalysis ? analysis(kVisibility) : so);
    EXPECT_EQ(bqCreateMultiCalculOnSelection(first), nullptr);
    EXPECT_EQ(messages(), (Messages{{"warning", k.message}}));
  }
  EXPECT_EQ(bqCreateMultiCalculOnSelection(nullptr), nullptr);
}

TEST_F(MergeTest, AMergeIsCompleteOnlyWhenEveryMemberIs) {
  const struct {
    std::vector<int> states;
    int expected;
  } cases[] = {
      {{calculComplete, calculComplete}, calculComplete},
      {{calculPartial, calculComplete}, calculPartial},
      {{calculComplete, calculPartial, calculNoResults}, calculPartial},
      {{calculNoResults, calculNoResults}, calculNoResults},
      {{calculComplete, calculNoResults}, calculPartial},
      {{calculNoResults, calculComplete, calculComplete}, calculPartial},
  };
  for (const auto& k : cases) {
    glyphesDestroy(false);
    Calcul* first = nullptr;
    for (int s : k.states) {
      Calcul* c = member(kElementZone, s);
      if (!first) first = c;
    }
    MultiCalcul* m = bqCreateMultiCalculOnSelection(first);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->state, k.expected);
    delete m;
  }
}

TEST_F(MergeTest, AMergeReadsItsMembersOneAfterTheOther) {
  courbes_colorizer = new Colorizer(3);
  courbes_colorizer->autoRange = 1;
  PointElement* a = points("A", {0, 0, 0, 2, 0, 0});
  PointElement* b = points("B", {4, 3, 0, -3, 2, 0, 0, 6, 0});
  Calcul* ca = calcul(a);
  Calcul* cb = calcul(b);
  full(ca);
  const std::string bb = full(cb);
  const std::string ab = full(calcul());
  const std::vector<float> all = recordsOf(ab, recordsStart(ab));
  Calcul** array = static_cast<Calcul**>(malloc(sizeof(Calcul*)));
  array[0] = ca;
  MultiCalcul m(array, 1);
  EXPECT_EQ(m.addSubCalcul(nullptr), -1);
  EXPECT_EQ(m.addSubCalcul(cb), 1);
  ASSERT_TRUE(m.Read(false));
  EXPECT_EQ(a->values, bqfloatZone);
  EXPECT_EQ(b->values, bqfloatZone + 8);
  for (int i = 0; i < 5; i++) EXPECT_EQ(bqfloatZone[4 * i + 3], all[i]) << i;
  EXPECT_EQ(bqfloatZone[4 * 2], 4.0f);
  m.setValuesColorData();
  EXPECT_EQ(courbes_colorizer->min, *std::min_element(all.begin(), all.end()));
  EXPECT_EQ(courbes_colorizer->max, *std::max_element(all.begin(), all.end()));

  // A member without results makes the read fail; the others are read.
  remove(cb->resPath);
  EXPECT_FALSE(m.Read(false));
  EXPECT_EQ(m.isRead, 0);
  MultiCalcul empty(nullptr, 0);
  EXPECT_FALSE(empty.Read(false));
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
}

// ---- Lines, zones and groups of zones ----

TEST_F(ComputationTest, AZoneExportsItsGridAndOnlyTheNodesInside) {
  Element* zone = element(kElementZone);
  SurfaceElement* z = dynamic_cast<SurfaceElement*>(zone);
  ASSERT_NE(z, nullptr);
  ASSERT_GT(z->nbInside, 3);
  ASSERT_LT(z->nbInside, z->gridColumns * z->gridRows);
  Calcul* c = calcul(zone);
  const std::string expected = full(c);
  EXPECT_EQ(countLine(expected), std::string(8 - std::to_string(z->nbInside).size(), ' ') +
                                     std::to_string(z->nbInside) + "\n");
  // Stopped inside a row, then resumed.
  remove(c->resPath);
  run(c, false, z->gridColumns / 2 + 1);
  EXPECT_EQ(run(c, false), expected);

  const std::string out = temp.file("zone.txt");
  c->Export(out.c_str(), false);
  const std::string text = bq_test::readFile(out);
  char head[256];
  snprintf(head, sizeof head,
           "# Scene :\t/work/scenes/site.urb\n# Analysis :\tSky opening\n# Element :\t%s\n"
           "# grid : %i %i\n# Sky Opening [ %% ]\n# X\tY\tZ\tValue\n",
           zone->_name, z->gridColumns, z->gridRows);
  EXPECT_EQ(text.substr(0, strlen(head)), head);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + z->nbInside) << "one row per node inside";
}

TEST_F(ComputationTest, FaceComputationsFaceTheObserver) {
  const int roofFace = 1, wallFace = 0;
  const struct {
    const char* name;
    int face;
    std::array<float, 3> observer;
    int axis;
    float sign;
  } cases[] = {
      {"roof seen from above", roofFace, {0, 0, 100}, 2, 1},
      {"roof seen from below", roofFace, {0, 0, -100}, 2, -1},
      {"wall seen from the street", wallFace, {0, 0, 0}, 1, -1},
      {"wall seen from behind", wallFace, {0, 20, 0}, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    memcpy(Observateur, k.observer.data(), sizeof Observateur);
    Calcul* c = bqCreateCalculOnSurface(site, k.face, kSkyOpening, 1.0f);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->element, nullptr);
    EXPECT_EQ(c->element->type, kElementZone);
    EXPECT_EQ(c->element->orientation[k.axis], k.sign);
    EXPECT_EQ(c->analysis, so);
    EXPECT_EQ(c->element->nbPoints, site->contours[k.face].count - 1);
    const std::string title = bqGetGlypheByData(kGlypheElement, c->element)->title;
    EXPECT_EQ(title.find("Surface " + std::to_string(k.face)), 0u) << title;
    EXPECT_EQ(bqCreateCalculOnSurface(site, k.face, kSkyOpening, 1.0f), c) << "made once";
  }
  EXPECT_EQ(elementGlyphes->count, 1 + 4);
  EXPECT_EQ(calculGlyphes->count, 4);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ComputationTest, SelectedFacesMakeOneGroupOfZones) {
  memcpy(Observateur, Origine, sizeof Observateur);
  site->contours[0].selected = site->contours[1].selected = 1;
  Calcul* c = bqCreateMultiElementCalculOnSelection(site, kSkyOpening, 1.0f, false);
  ASSERT_NE(c, nullptr);
  MultiElement* group = dynamic_cast<MultiElement*>(c->element);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(bqGetGlypheByData(kGlypheElement, group)->title, "MultiElement-2");
  ASSERT_EQ(group->nbSubElements, 2);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(group->subElements[i]->type, kElementZone);
    // Not turned towards the observer: the faces' own normals.
    for (int k = 0; k < 3; k++) EXPECT_EQ(group->subElements[i]->orientation[k], site->contours[i].plane[k]);
  }
  const std::string expected = full(c);
  const int first = group->subElements[0]->countOn(), all = group->countOn();
  ASSERT_GT(all, first + 2);
  // Stopped inside the second zone, then resumed.
  remove(c->resPath);
  run(c, false, first + 2);
  EXPECT_EQ(run(c, false), expected);
  EXPECT_EQ(StopAfter::calls, all - first - 2);
}

// Faces too small for the step make zones without a sample point: the user
// hears of it once, from the act that made them, not once per face.
TEST_F(ComputationTest, FacesWithoutASamplePointAreToldOnceWhereTheUserActed) {
  memcpy(Observateur, Origine, sizeof Observateur);
  Groupe* g = scene("/work/scenes/thin.urb");
  // Diamonds inside one step of 20: the only node, at the corner of their
  // box, lies outside them.
  for (float x : {100.0f, 200.0f, 300.0f})
    face(g, {x + 5, 0, 0, x + 10, 5, 0, x + 5, 10, 0, x, 5, 0});
  roof(g, 0, 0, 50, 50, 0);
  for (int i = 0; i < g->nbContours; i++) g->contours[i].selected = 1;
  Calcul* c = bqCreateMultiElementCalculOnSelection(g, kSkyOpening, 20.0f, false);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(dynamic_cast<MultiElement*>(c->element)->nbSubElements, 4);
  EXPECT_EQ(c->element->countOn(), 9) << "the square's 3 by 3 nodes";
  char text[256];
  snprintf(text, sizeof text, getLS("lsk_zone_6", true), 3, 4);
  EXPECT_EQ(messages(), (Messages{{"warning", text}}));

  guard.bq.messages.clear();
  Calcul* one = bqCreateCalculOnSurface(g, 1, kSkyOpening, 20.0f);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->element->countOn(), 0);
  EXPECT_EQ(messages(), (Messages{{"warning", getLS("lsk_zone_5", true)}}));
  guard.bq.messages.clear();
  ASSERT_NE(bqCreateCalculOnSurface(g, 3, kSkyOpening, 20.0f), nullptr);
  EXPECT_TRUE(messages().empty()) << "the square has samples";
}

// A face whose zone would have more grid nodes at the step than the results
// buffer holds makes no zone: alone, nothing is made and the face is named;
// in a selection it is left out, the others made, and told once.
TEST_F(ComputationTest, FacesTooLargeForTheStepMakeNoZoneAndAreTold) {
  memcpy(Observateur, Origine, sizeof Observateur);
  Groupe* g = scene("/work/scenes/large.urb");
  const int large = roof(g, 0, 0, 1000, 1000, 0);  // 1001 x 1001 nodes at step 1
  const int small = roof(g, 2000, 0, 2010, 10, 0);
  ASSERT_GE(large, 0);
  ASSERT_GE(small, 0);
  const int elements = elementGlyphes->count, calculs = calculGlyphes->count;
  EXPECT_EQ(bqCreateCalculOnSurface(g, large, kSkyOpening, 1.0f), nullptr);
  EXPECT_EQ(elementGlyphes->count, elements);
  EXPECT_EQ(calculGlyphes->count, calculs);
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_zone_8", true), g->contours[large].index, 1.0, 1001.0 * 1001.0, 500000);
  EXPECT_EQ(messages(), (Messages{{"error", text}}));

  guard.bq.messages.clear();
  g->contours[large].selected = g->contours[small].selected = 1;
  Calcul* c = bqCreateMultiElementCalculOnSelection(g, kSkyOpening, 1.0f, false);
  ASSERT_NE(c, nullptr);
  MultiElement* group = dynamic_cast<MultiElement*>(c->element);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->nbSubElements, 1);
  EXPECT_EQ(group->countOn(), 11 * 11);
  snprintf(text, sizeof text, getLS("lsk_zone_9", true), 1, 1.0, 500000);
  EXPECT_EQ(messages(), (Messages{{"warning", text}}));
}

// Members whose values do not all fit in the shared buffer: those that fit
// are read, the others are left unread with their values inside the buffer,
// and the user is told once.
TEST_F(MergeTest, AMergeThatDoesNotFitTheBufferIsReadInPart) {
  // Zones of 548 by 548 nodes at step 1: 4 x 300,304 floats each, so that
  // the buffer holds one whole and a part of the second.
  const float side = 547.0f;
  const long perZone = 4L * 548 * 548;
  ASSERT_GT(perZone, kFloatZoneFloats / 2);
  ASSERT_LT(perZone, kFloatZoneFloats);
  const std::string results = temp.path() + "/no-records.res";
  {
    FILE* f = fopen(results.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("\n<TheResults>\n0\n", f);
    fclose(f);
  }
  std::vector<Calcul*> members;
  for (int i = 0; i < 3; i++) {
    const float x = 1000.0f * i;
    Element* e = elementCreate(nullptr, kElementZone, 4,
                               std::vector<float>{x, 0, 0, x + side, 0, 0, x + side, side, 0, x, side, 0}.data(),
                               1.0f, 0, 0, 1, false, false);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(elementValuesSize(e, so), perZone);
    bqAddGlyphe(kGlypheElement, "Z", e);
    Calcul* c = bqCreateCalcul(so, site, e, false);
    c->state = calculComplete;
    free(c->resPath);
    c->resPath = strdup(results.c_str());
    bqGetGlypheByData(kGlypheCalcul, c)->selected = 1;
    members.push_back(c);
  }
  MultiCalcul* m = bqCreateMultiCalculOnSelection(members[0]);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->nbSubCalculs, 3);
  guard.bq.messages.clear();
  EXPECT_TRUE(m->Read(false)) << "read in part";
  EXPECT_EQ(members[0]->isRead, 1);
  EXPECT_EQ(members[0]->element->values, bqfloatZone);
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(members[i]->isRead, 0);
    const float* v = members[i]->element->values;
    ASSERT_NE(v, nullptr);
    EXPECT_LE(v + perZone, bqfloatZone + kFloatZoneFloats) << "values that would not fit";
  }
  char text[512];
  snprintf(text, sizeof text, getLS("lsk_calc_4", true), 1, 3);
  EXPECT_EQ(messages(), (Messages{{"warning", text}}));
  // A member read alone afterwards still reads whole.
  guard.bq.messages.clear();
  EXPECT_TRUE(members[2]->Read(false));
  EXPECT_TRUE(messages().empty());
  delete m;
}

TEST_F(MergeTest, AMergeOfZonesReadsAndColoursThemTogether) {
  courbes_colorizer = new Colorizer(3);
  courbes_colorizer->autoRange = 1;
  Calcul* a = member(kElementZone, calculNoResults);
  Calcul* b = member(kElementZone, calculNoResults);
  full(a);
  full(b);
  MultiCalcul* m = bqCreateMultiCalculOnSelection(a);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->state, calculComplete);
  ASSERT_TRUE(m->Read(false));
  EXPECT_EQ(a->element->values, bqfloatZone);
  EXPECT_EQ(b->element->values, bqfloatZone + 4 * a->element->totalCountOn());
  // The second zone lies 20 units east: its nodes follow the first's.
  EXPECT_EQ(b->element->values[0], bqfloatZone[4 * a->element->totalCountOn()]);
  float lo = 1e9f, hi = -1e9f;
  for (int i = 0; i < a->element->totalCountOn() + b->element->totalCountOn(); i++) {
    const float v = bqfloatZone[4 * i + 3];
    if (v == kElementNoValue) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  m->setValuesColorData();
  EXPECT_EQ(courbes_colorizer->min, lo);
  EXPECT_EQ(courbes_colorizer->max, hi);
  EXPECT_LT(lo, hi);
  m->drawResults(0, 0, W, H);
  delete m;
  delete courbes_colorizer;
  courbes_colorizer = nullptr;
}

// ---- Factories on faces and the multi-criteria values ----

TEST_F(ComputationTest, FaceComputationsNeedAKnownAnalysis) {
  site->contours[0].selected = 1;
  EXPECT_EQ(bqCreateCalculOnSurface(site, 0, 999, 1.0f), nullptr);
  EXPECT_EQ(bqCreateMultiElementCalculOnSelection(site, 998, 1.0f, false), nullptr);
  EXPECT_EQ(messages(),
            (Messages{{"error", "bqCreateCalculOnSurface : Calculateur (999) not found"},
                      {"error", "bqCreateMultiElementCalculOnSelectedSurfaces : Calculateur (998) not found"}}));
  guard.bq.messages.clear();
  EXPECT_EQ(bqCreateCalculOnSurface(site, 1, kSkyOpening, 0.0f), nullptr) << "no zone at step 0";
  EXPECT_EQ(messages(), (Messages{{"error", "bqCreateCalculOnSurface : Error in element creation"}}));
  guard.bq.messages.clear();
  EXPECT_EQ(bqCreateCalculOnSurface(site, 7, kSkyOpening, 1.0f), nullptr) << "no such face";
  EXPECT_EQ(bqCreateCalculOnSurface(nullptr, 0, kSkyOpening, 1.0f), nullptr);
  site->contours[0].selected = 0;
  EXPECT_EQ(bqCreateMultiElementCalculOnSelection(site, kSkyOpening, 1.0f, false), nullptr)
      << "no selected face";
  EXPECT_TRUE(messages().empty());
}

// The multi-criteria file gets each point's own value from the results file,
// every point (a selected point included), and zeros while the computation
// is not complete, one per point so that the columns stay aligned.
TEST_F(ComputationTest, MultiCriteriaValuesAreTheComputedOnes) {
  auto written = [](Calcul* c) {
    FILE* f = tmpfile();
    c->promeWriteValues(f);
    std::string text;
    rewind(f);
    for (int ch; (ch = fgetc(f)) != EOF;) text += static_cast<char>(ch);
    fclose(f);
    return text;
  };
  Calcul* c = calcul();
  EXPECT_EQ(written(c), "0.000000 0.000000 0.000000 0.000000 0.000000 ") << "nothing computed";
  const std::string bytes = full(c);
  const std::vector<float> r = recordsOf(bytes, recordsStart(bytes));
  ASSERT_EQ(r.size(), 5u);
  std::string expected;
  for (float v : r) {
    char one[32];
    snprintf(one, sizeof one, "%f ", v);
    expected += one;
  }
  pts->pointOn(2);
  EXPECT_EQ(written(c), expected);
  EXPECT_EQ(pts->pointOn(), 2) << "the selected point stays selected";
  pts->pointOn(0);
  run(c, true, 2);
  EXPECT_EQ(written(c), "0.000000 0.000000 0.000000 0.000000 0.000000 ") << "a partial run";
}

}  // namespace

// ---- Results files and their scene ----

// The results file of a computation as a new run names it.
std::string fileOf(Calcul* c) {
  char name[kResPathSize];
  return c->resFileName(name) ? name : "";
}

// A first line that is not the results section's: the file is damaged like
// any other whose header does not match; it is kept aside, the user told,
// and never resumed (it would no longer open as results afterwards).
TEST_F(ComputationTest, AFileWithADamagedFirstLineIsKeptAsideAndTold) {
  Groupe* boxes = scene("/scenes/boxes.obj");
  wall(boxes, -30, 8, 30, 8, 0, 10);
  PointElement* p3 = points("P3", {0, 0, 0, 20, 10, 0, 10, 20, 0});
  Calcul* c = calcul(p3, so, boxes);
  const std::string expected = full(c);
  const std::string path = c->resPath;
  const std::string damaged = bq_test::readFile(bq_test::dataDir() + "resume/first-line-damaged.trf");
  ASSERT_EQ(damaged.rfind("XQ-result-section\n140\n</scenes/boxes.obj>\n<P3>", 0), 0u);
  // Not taken as this computation's results when probed: no state comes
  // from it.
  ASSERT_TRUE(bq_test::writeFile(path, damaged));
  glyphesDestroy(false);
  p3 = points("P3", {0, 0, 0, 20, 10, 0, 10, 20, 0});
  c = bqCreateCalcul(so, boxes, p3, true);
  EXPECT_EQ(c->state, calculNoResults);
  EXPECT_EQ(c->resPath, nullptr);
  guard.bq.messages.clear();
  EXPECT_EQ(run(c, false), expected);
  EXPECT_EQ(StopAfter::calls, 3) << "every point computed";
  EXPECT_EQ(bq_test::readFile(path + ".kept"), damaged);
  char text[4096];
  snprintf(text, sizeof text, getLS("lsk_calc_6", true), path.c_str(), (path + ".kept").c_str());
  EXPECT_EQ(messages(), (Messages{{"warning", text}}));
  // The first line is taken in any case, as the file loader takes it.
  ASSERT_TRUE(bq_test::writeFile(path, replaced(expected, "BQ-result-section", "bq-RESULT-section")));
  run(c, false);
  EXPECT_EQ(StopAfter::calls, 0);
}

// A stored file whose element block matched within the tolerances (another
// colour, a point 4 mm away) or that was written before files kept their
// scene's print ends as the file of an uninterrupted run. (Such an older
// file is taken only for a scene file on disk dated before it.)
TEST_F(ComputationTest, AResumedFileEndsAsAnUninterruptedRunsFile) {
  const std::string sceneFile = temp.file("boxes.obj");
  ASSERT_TRUE(bq_test::writeFile(sceneFile, "# obj\n"));
  const timeval before[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
  ASSERT_EQ(utimes(sceneFile.c_str(), before), 0);
  Groupe* boxes = scene(sceneFile);
  wall(boxes, -30, 8, 30, 8, 0, 10);
  roof(boxes, -4, -6, 0, -2, 5);
  PointElement* p3 = points("P3", {0, 0, 0, 20, 10, 0, 10, 20, 0});
  Calcul* c = calcul(p3, so, boxes);
  const std::string expected = full(c);
  const std::string path = c->resPath;
  const std::string first = expected.substr(recordsStart(expected), 4);
  for (const char* fixture : {"header-kept-colour.trf", "header-kept-point-within-tolerance.trf"}) {
    SCOPED_TRACE(fixture);
    std::string stored = bq_test::readFile(bq_test::dataDir() + "resume/" + fixture);
    ASSERT_EQ(countLine(stored), "       1\n");
    ASSERT_EQ(stored.find("<SceneFaces>"), std::string::npos) << "a file of the layout before scene prints";
    // The stored record is the one this scene gives, as an uninterrupted
    // run would have stored it.
    stored.replace(recordsStart(stored), 4, first);
    stored = replaced(stored, "</scenes/boxes.obj>", "<" + sceneFile + ">");
    ASSERT_TRUE(bq_test::writeFile(path, stored));
    guard.bq.messages.clear();
    EXPECT_EQ(run(c, false), expected);
    EXPECT_EQ(StopAfter::calls, 2) << "the stored point is not computed again";
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(bq_test::fileExists(path + ".kept"));
  }
}

// A results file written for one scene file, then that file changed at the
// same path: nothing of the old scene is resumed or taken as complete.
TEST_F(ComputationTest, ResultsOfASceneFileChangedAtTheSamePathAreNeverCurrent) {
  const std::string path = fileOf(calcul());
  const std::string ofOld = full(calcul());
  run(calcul(), true, 2);
  const std::string stoppedOld = bq_test::readFile(path);
  // The same file read again in a new session, and changed: the roof 2 m higher.
  Groupe* same = scene("/work/scenes/site.urb");
  wall(same, -30, 8, 30, 8, 0, 10);
  roof(same, -4, -6, 0, -2, 5);
  Groupe* changed = scene("/work/scenes/site.urb");
  wall(changed, -30, 8, 30, 8, 0, 10);
  roof(changed, -4, -6, 0, -2, 7);
  const struct {
    const char* name;
    Groupe* scene;
    std::string stored;
    int state;
    bool path;
    int computed;
  } cases[] = {
      {"same scene, complete", same, ofOld, calculComplete, true, 0},
      {"same scene, stopped after 2", same, stoppedOld, calculPartial, true, 3},
      {"changed scene, complete", changed, ofOld, calculNoResults, false, 5},
      {"changed scene, stopped after 2", changed, stoppedOld, calculNoResults, false, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    glyphesDestroy(false);
    PointElement* e = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
    remove((path + ".kept").c_str());
    ASSERT_TRUE(bq_test::writeFile(path, k.stored));
    Calcul* c = bqCreateCalcul(so, k.scene, e, true);
    EXPECT_EQ(c->state, k.state);
    EXPECT_EQ(c->resPath != nullptr, k.path);
    guard.bq.messages.clear();
    const std::string after = run(c, false);
    EXPECT_EQ(StopAfter::calls, k.computed);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::fileExists(path + ".kept"), k.scene == changed) << "the old file kept aside";
    EXPECT_EQ(after, run(c, true)) << "the file is an uninterrupted run's on this scene";
    if (k.scene == changed) {
      EXPECT_NE(after.substr(recordsStart(after)), ofOld.substr(recordsStart(ofOld)));
      EXPECT_EQ(messages().size(), 1u);
    }
  }
}

// Files written before results files kept their scene's print open as
// before, unless the scene file was changed after the results were written.
TEST_F(ComputationTest, OlderFilesOpenUnlessTheirSceneFileChangedSince) {
  const std::string sceneFile = temp.file("site.urb");
  ASSERT_TRUE(bq_test::writeFile(sceneFile, "RERIV-SECTION\n"));
  Groupe* g = scene(sceneFile);
  wall(g, -30, 8, 30, 8, 0, 10);
  const std::string path = fileOf(calcul(nullptr, nullptr, g));
  const std::string current = full(calcul(nullptr, nullptr, g));
  const size_t print = current.find("\n<SceneDigest>");
  ASSERT_NE(print, std::string::npos);
  const std::string older = current.substr(0, print) + current.substr(current.find("\n<TheResults>"));
  const struct {
    const char* name;
    long sceneAge;  // seconds before the results file (negative: after)
    int state;
  } cases[] = {{"scene file older", 100, calculComplete}, {"scene file changed since", -100, calculNoResults}};
  PointElement* e = nullptr;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    glyphesDestroy(false);
    e = points("P", {0, 0, 0, 2, 0, 0, 4, 3, 0, -3, 2, 0, 0, 6, 0});
    ASSERT_TRUE(bq_test::writeFile(path, older));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const timeval times[2] = {{st.st_mtim.tv_sec - k.sceneAge, 0}, {st.st_mtim.tv_sec - k.sceneAge, 0}};
    ASSERT_EQ(utimes(sceneFile.c_str(), times), 0);
    EXPECT_EQ(bqCreateCalcul(so, g, e, true)->state, k.state);
  }
  // Resumed, an older file ends as a new one: with its scene's print.
  ASSERT_TRUE(bq_test::writeFile(path, older));
  const timeval before[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
  ASSERT_EQ(utimes(sceneFile.c_str(), before), 0);
  EXPECT_EQ(run(calcul(e, nullptr, g), false), current);
  EXPECT_EQ(StopAfter::calls, 0);
}

// A scene changed in the program: every earlier computation on it no longer
// describes it and is to do; its file stays on disk and a run keeps it aside.
TEST_F(ComputationTest, ASceneChangedInTheProgramLeavesItsResultsToDo) {
  Groupe* other = scene("/work/scenes/other.urb");
  wall(other, -30, 8, 30, 8, 0, 10);
  const struct {
    const char* name;
    std::function<void()> change;
    bool current;
  } cases[] = {
      {"a volume added", [&] { roof(site, 10, 10, 20, 20, 15); }, false},
      {"a tree added", [&] { face(site, {3, 3, 0, 4, 3, 0, 3.5f, 3, 6}); }, false},
      {"the scene transformed", [&] { site->transform(1, 0, 0, 0, 1, false, false, false); }, false},
      {"a face deleted", [&] { site->delContour(site->nbContours - 1, true); }, false},
      {"another scene changed", [&] { roof(other, 0, 0, 1, 1, 3); }, true},
      {"a face made translucent (sky opening draws every face alike)",
       [&] {
         site->contours[0].props.opacity = 0.5f;
         ++bqFaceEdits;
       },
       true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Calcul* c = calcul();
    const std::string bytes = full(c);
    const std::string path = c->resPath;
    ASSERT_TRUE(calculSceneCurrent(c));
    k.change();
    guard.bq.messages.clear();
    EXPECT_EQ(calculCheckScenes(), k.current ? 0 : 1);
    EXPECT_EQ(calculSceneCurrent(c), k.current);
    EXPECT_EQ(c->state, k.current ? calculComplete : calculNoResults);
    EXPECT_EQ(c->resPath != nullptr, k.current);
    EXPECT_EQ(bq_test::readFile(path), bytes) << "the file stays";
    if (k.current) continue;
    EXPECT_FALSE(c->Read(false));
    EXPECT_EQ(messages(), (Messages{{"warning", getLS("lsk_calc_7", true)}}));
    Projection view = *bqGetDefaultProjection(kProjParallel);
    // A drawing runs inside a paint of the view, where a message would run
    // the event loop and paint again: it says nothing.
    guard.bq.messages.clear();
    EXPECT_FALSE(c->Draw(&view, 0, 0, W, H));
    EXPECT_TRUE(messages().empty()) << messages()[0];
    run(c, false);
    EXPECT_EQ(StopAfter::calls, 5);
    EXPECT_TRUE(bq_test::fileExists(path + ".kept"));
    remove((path + ".kept").c_str());
  }
}

// ---- The element's use of the highest point and its points' vectors ----

namespace {

// How the test's element lifts and turns its points: a points element of
// three points takes the flag and the vectors; a group of a points element
// of two points and a polyline gives the flag to the polyline and the
// first two vectors to its points.
struct Use {
  bool topz = false;
  std::vector<float> vectors;
};

const std::vector<float> kVectors = {0, 0, 1, 0, 0.6f, 0.8f, 0.8f, 0, 0.6f};

std::vector<float> vectorMoved(float by) {
  std::vector<float> v = kVectors;
  v[4] += by;
  return v;
}

class ElementUseTest : public ComputationTest {
 protected:
  // A registered element. The first point of the points element and the
  // first two samples of the polyline lie under the roof (-4..0, -6..-2 at
  // 5 m): the flag lifts them onto it. Named by default as the record's
  // tag, which the header's texts before it must not be taken for.
  Element* used(bool group, const Use& use, const char* name = "ElementUse") {
    if (!group) {
      PointElement* e = points(name, {-2, -4, 0, 2, 0, 0, 0, 4, 0});
      e->topz(use.topz);
      if (!use.vectors.empty()) e->setOrientVect(use.vectors.data(), 3);
      return e;
    }
    const float p[] = {-2, -4, 0, 2, 0, 0};
    const float line[] = {-3, -4, 0, 3, -4, 0};
    Element** parts = static_cast<Element**>(malloc(2 * sizeof(Element*)));
    parts[0] = elementCreate(nullptr, kElementPoints, 2, p, 1, 0, 0, 1, false, false);
    parts[1] = elementCreate(nullptr, kElementPolyline, 2, line, 2, 0, 0, 1, use.topz, false);
    if (!use.vectors.empty()) parts[0]->setOrientVect(use.vectors.data(), 2);
    Element* e = new MultiElement(parts, 2);
    bqAddGlyphe(kGlypheElement, name, e);
    return e;
  }
  // The samples that the flag lifts, in record order.
  static std::vector<size_t> lifted(bool group) { return group ? std::vector<size_t>{2, 3} : std::vector<size_t>{0}; }
  std::string toldUse(const std::string& path) {
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_use_1", true), path.c_str(), "ElementUse");
    return text;
  }
  std::string toldKept(const std::string& path) {
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_6", true), path.c_str(), (path + ".kept").c_str());
    return text;
  }
};

}  // namespace

// A results file of an element is taken by a probe (a workspace reopened),
// a resumed run and the file opened by the user exactly when it was made
// with the element's use of the highest point and its points' own
// orientations as they are now (vectors within 0.005); the flag or the
// vectors of a part of a group count alike. A file not taken is kept aside
// by the run, which computes every point again: the lifted points' values
// change with the flag, the others stay.
TEST_F(ElementUseTest, AFileIsTakenOnlyWhenItsElementIsUsedAsNow) {
  const struct {
    const char* what;
    bool group;
    Use before, after;
    bool taken;
  } cases[] = {
      {"nothing changed, no flag, no vectors", false, {}, {}, true},
      {"nothing changed, the flag and vectors", false, {true, kVectors}, {true, kVectors}, true},
      {"the flag turned on", false, {false, kVectors}, {true, kVectors}, false},
      {"the flag turned off", false, {true, {}}, {false, {}}, false},
      {"a vector moved by 0.004", false, {false, kVectors}, {false, vectorMoved(0.004f)}, true},
      {"a vector moved by 0.006", false, {false, kVectors}, {false, vectorMoved(0.006f)}, false},
      {"the vectors dropped", false, {true, kVectors}, {true, {}}, false},
      {"vectors added", false, {}, {false, kVectors}, false},
      {"a group, nothing changed", true, {true, kVectors}, {true, kVectors}, true},
      {"a group, a part's flag turned on", true, {}, {true, {}}, false},
      {"a group, a part's vector moved by 0.004", true, {false, kVectors}, {false, vectorMoved(0.004f)}, true},
      {"a group, a part's vector moved by 0.006", true, {false, kVectors}, {false, vectorMoved(0.006f)}, false},
      {"a group, a part's vectors dropped", true, {false, kVectors}, {}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    glyphesDestroy(false);
    Calcul* made = calcul(used(k.group, k.before));
    const std::string bytes = full(made), path = made->resPath;
    const int count = made->element->countOn();
    glyphesDestroy(false);
    Element* now = used(k.group, k.after);
    const std::string none;

    Calcul* c = bqCreateCalcul(so, site, now, true);
    EXPECT_EQ(c->state, k.taken ? calculComplete : calculNoResults) << "probed";
    EXPECT_EQ(c->resPath ? c->resPath : none, k.taken ? path : none) << "probed";

    guard.bq.messages.clear();
    calculTakeResultsFile(c, path.c_str());
    EXPECT_EQ(c->state, k.taken ? calculComplete : calculNoResults) << "opened";
    EXPECT_EQ(c->resPath ? c->resPath : none, k.taken ? path : none) << "opened";
    EXPECT_EQ(messages(), (k.taken ? Messages{} : Messages{{"warning", toldUse(path)}})) << "opened";

    guard.bq.messages.clear();
    const std::string after = run(c, false);
    EXPECT_EQ(StopAfter::calls, k.taken ? 0 : count) << "resumed";
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::fileExists(path + ".kept"), !k.taken);
    if (!k.taken) {
      EXPECT_EQ(bq_test::readFile(path + ".kept"), bytes);
      EXPECT_EQ(messages(), (Messages{{"warning", toldKept(path)}}));
    }
    const std::vector<float> was = recordsOf(bytes, recordsStart(bytes)), is = recordsOf(after, recordsStart(after));
    ASSERT_EQ(is.size(), static_cast<size_t>(count));
    ASSERT_EQ(was.size(), is.size());
    if (k.before.topz != k.after.topz) {
      const std::vector<size_t> up = lifted(k.group);
      for (size_t i = 0; i < is.size(); i++) {
        const bool moved = std::find(up.begin(), up.end(), i) != up.end();
        EXPECT_EQ(was[i] != is[i], moved) << "sample " << i << ": " << was[i] << " then " << is[i];
      }
    }
    // What the run wrote is taken by a new probe.
    glyphesDestroy(false);
    Calcul* again = bqCreateCalcul(so, site, used(k.group, k.after), true);
    EXPECT_EQ(again->state, calculComplete) << "probed after the run";
    remove((path + ".kept").c_str());
    remove(path.c_str());
  }
}

// A header written beside the first points, while the scene's print is
// made, records the element as it stands, not the roof's normal or the
// vector a point was being computed with: the file is the one a run with
// the print kept writes, and a probe takes it.
TEST_F(ElementUseTest, AHeaderWrittenBesideTheFirstPointsRecordsTheElementNotARoofOrAVector) {
  tree(site);
  const struct {
    const char* what;
    bool group;
    Use use;
  } cases[] = {
      {"points turned by their vectors", false, {false, kVectors}},
      {"points lifted onto the roof", false, {true, {}}},
      {"a group of turned points and a lifted line", true, {true, kVectors}},
  };
  // Facing east: the roof's normal points up.
  const float east[3] = {1, 0, 0};
  auto make = [&](bool group, const Use& use) {
    Element* e = used(group, use);
    std::vector<Element*> parts = {e};
    if (group) parts.assign(static_cast<MultiElement*>(e)->subElements, static_cast<MultiElement*>(e)->subElements + 2);
    for (Element* part : parts) memcpy(part->orientation, east, sizeof east);
    return e;
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    glyphesDestroy(false);
    Calcul* c = calcul(make(k.group, k.use));
    ++bqFaceEdits;
    ASSERT_FALSE(scenePrintKept(site));
    const std::string made = full(c);
    EXPECT_NE(made.find(" 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000\n"), std::string::npos)
        << "the element's orientation, east";
    ASSERT_TRUE(scenePrintKept(site));
    remove(c->resPath);
    EXPECT_EQ(full(c), made) << "the same run with the print kept";
    glyphesDestroy(false);
    EXPECT_EQ(bqCreateCalcul(so, site, make(k.group, k.use), true)->state, calculComplete);
  }
}

// Elements that lift no point and have no vectors of their own write the
// header they wrote before a header could record either, byte for byte
// (the fixtures were written then). Such an older file is read as made
// without the flag: for the element once it lifts its points (or a part
// does) it is not taken, and it is computed again.
TEST_F(ElementUseTest, PlainElementsWriteTheHeaderTheyWroteAndOlderFilesNeedTheFlagOff) {
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "a group" : "a points element");
    const std::string older =
        bq_test::readFile(bq_test::dataDir() + "results/" + (group ? "group" : "points") + "-without-flag-or-vectors.trf");
    ASSERT_NE(recordsStart(older), std::string::npos);
    glyphesDestroy(false);
    Calcul* c = calcul(used(group, {}, group ? "G" : "E"));
    const std::string bytes = full(c), path = c->resPath;
    EXPECT_EQ(bytes.substr(0, recordsStart(bytes)), older.substr(0, recordsStart(older)));
    EXPECT_EQ(bytes.find("<ElementUse>"), std::string::npos);

    glyphesDestroy(false);
    Element* e = used(group, {true, {}}, group ? "G" : "E");
    ASSERT_TRUE(bq_test::writeFile(path, older));
    c = bqCreateCalcul(so, site, e, true);
    EXPECT_EQ(c->state, calculNoResults);
    EXPECT_EQ(c->resPath, nullptr);
    guard.bq.messages.clear();
    calculTakeResultsFile(c, path.c_str());
    EXPECT_EQ(c->state, calculNoResults);
    EXPECT_EQ(c->resPath, nullptr);
    EXPECT_EQ(messages().size(), 1u);
    run(c, false);
    EXPECT_EQ(StopAfter::calls, e->countOn());
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(path + ".kept"), older);
    remove((path + ".kept").c_str());
  }
}

// ---- A new element under a deleted element's name ----

namespace {

class ElementNameTest : public solar_test::SolarTest {
 protected:
  void SetUp() override {
    SolarTest::SetUp();
    bqSetOption(kErasTimeStep, 1.0f);
    selectDays({solar_test::kJune21});
    site = siteScene("/work/scenes/site.urb", 46);
    wall(site, -30, 8, 30, 8, 0, 10);
    roof(site, -4, -6, 0, -2, 5);
  }
  Groupe* site = nullptr;
};

}  // namespace

// An element deleted, and a new one made under its name at other points:
// its computation takes no state from the deleted element's results file
// (state and values come from a file only when it matches whole, the
// element's points included); a run keeps that file aside and computes
// every point.
TEST_F(ElementNameTest, ANewElementUnderADeletedOnesNameStartsToDo) {
  const struct {
    const char* name;
    int key;
    std::vector<float> points;
  } cases[] = {
      {"sky opening, the points elsewhere", kSkyOpening, {10, 0, 0, 12, 0, 0, 14, 3, 0}},
      {"solar access, the points elsewhere", kSolarAccess, {10, 0, 0, 12, 0, 0, 14, 3, 0}},
      {"solar access, one point moved", kSolarAccess, {0, 0, 0, 2, 0, 0, 4, 3.5f, 0}},
      {"solar access, one point more", kSolarAccess, {0, 0, 0, 2, 0, 0, 4, 3, 0, 6, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Element* deleted = points("Alpha-1", {0, 0, 0, 2, 0, 0, 4, 3, 0});
    Calcul* c = bqCreateCalcul(analysis(k.key), site, deleted, false);
    StopAfter::arm(0);
    deleted->stopTest(StopAfter::test);
    c->Execute(true);
    ASSERT_EQ(c->state, calculComplete);
    const std::string path = c->resPath, bytes = bq_test::readFile(path);
    // Deleted as the program deletes an element: its computations first.
    bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, c));
    bqDisposeGlyphe(bqGetGlypheByData(kGlypheElement, deleted));
    Element* made = points("Alpha-1", k.points);
    ASSERT_STREQ(made->_name, "Alpha-1");
    Calcul* probed = bqCreateCalcul(analysis(k.key), site, made, true);
    EXPECT_EQ(probed->state, calculNoResults);
    EXPECT_EQ(probed->resPath, nullptr);
    StopAfter::arm(0);
    made->stopTest(StopAfter::test);
    guard.bq.messages.clear();
    probed->Execute(false);
    EXPECT_EQ(StopAfter::calls, made->countOn());
    EXPECT_EQ(probed->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(path + ".kept"), bytes);
    EXPECT_EQ(guard.bq.messages.size(), 1u);
    glyphesDestroy(false);
    remove((path + ".kept").c_str());
    remove(path.c_str());
  }
}

// Results compared with those of a scene that has changed since are not
// drawn, and the drawing says nothing; compared with results that still
// describe their scene they are.
TEST_F(ComputationTest, ResultsComparedWithAChangedScenesAreNotDrawn) {
  Groupe* other = scene("/work/scenes/other.urb");
  wall(other, -30, 8, 30, 8, 0, 20);
  Calcul* mine = calcul();
  Calcul* theirs = calcul(nullptr, nullptr, other);
  full(mine);
  full(theirs);
  mine->comparedTo = theirs;
  Projection view = *bqGetDefaultProjection(kProjParallel);
  guard.bq.messages.clear();
  EXPECT_TRUE(mine->Draw(&view, 0, 0, W, H));
  roof(other, 0, 0, 1, 1, 3);
  guard.bq.messages.clear();
  mine->isRead = 0;
  EXPECT_FALSE(mine->Draw(&view, 0, 0, W, H));
  EXPECT_TRUE(messages().empty()) << messages()[0];
  EXPECT_TRUE(calculSceneCurrent(mine)) << "its own results still describe its scene";
  mine->comparedTo = nullptr;
}

// ---- The site and the climate values of solar results ----

namespace {

// A wall south of two points at latitude 51, June 21 in use, one-hour
// steps; sky opening, solar access and comfort computed on the points.
class SiteChangeTest : public solar_test::SolarTest {
 protected:
  void SetUp() override {
    SolarTest::SetUp();
    bqSetOption(kErasTimeStep, 1.0f);
    selectDays({solar_test::kJune21});
    site = siteScene("/work/scenes/site.urb", 51);
    wall(site, -30, -8, 30, -8, 0, 10);
    other = siteScene("/work/scenes/other.urb", 51);
    wall(other, -30, -8, 30, -8, 0, 10);
    pts = points("P", {0, 0, 0, 0, -4, 0});
  }
  std::string run(Calcul* c, bool restart) {
    StopAfter::arm(0);
    c->element->stopTest(StopAfter::test);
    c->Execute(restart);
    return c->resPath ? bq_test::readFile(c->resPath) : "";
  }
  Calcul* computed(int key) {
    Calcul* c = bqCreateCalcul(analysis(key), site, pts, false);
    run(c, true);
    EXPECT_EQ(c->state, calculComplete) << Key2Str(key);
    return c;
  }
  // The records of a results file (after its count line).
  static std::string records(const std::string& bytes) {
    const size_t at = recordsStart(bytes);
    return at == std::string::npos ? "" : bytes.substr(at);
  }
  const Messages& messages() { return guard.bq.messages; }

  Groupe* site = nullptr;
  Groupe* other = nullptr;
  PointElement* pts = nullptr;
};

}  // namespace

// Whatever changes the scene's site, or the climate values the solar
// analyses read, their results no longer describe the scene: to do, said
// once; sky opening stays as it is. A plain run keeps the old file aside
// and computes every point again, into the file a run from the start makes
// now; the values change where the site or climate values enter them (the
// longitude, GMT offset and daylight saving only move the clock times of
// the exports, written from the header's site).
TEST_F(SiteChangeTest, ASiteOrClimateChangeEndsSolarResultsOnly) {
  meteoFileData* weather = nullptr;
  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<int> ended;  // the analyses whose results end
    bool values;             // the records change too
    const char* told;        // the name of what changed, in the message
  } cases[] = {
      {"latitude 51 to 30", [&] { site->site.latitude = 30; }, {kSolarAccess, kComfort}, true, "lsk_calc_changed_site"},
      {"latitude 51 to 51.05", [&] { site->site.latitude = 51.05f; }, {kSolarAccess, kComfort}, true, "lsk_calc_changed_site"},
      {"longitude", [&] { site->site.longitude = 10; }, {kSolarAccess, kComfort}, false, "lsk_calc_changed_site"},
      {"GMT offset", [&] { site->site.gmtOffset = 2; }, {kSolarAccess, kComfort}, false, "lsk_calc_changed_site"},
      {"daylight saving", [&] { site->site.dlsFrom = 80, site->site.dlsTo = 300; }, {kSolarAccess, kComfort}, false, "lsk_calc_changed_site"},
      {"altitude", [&] { site->site.altitude = 3000; }, {kSolarAccess, kComfort}, true, "lsk_calc_changed_site"},
      {"sunrise hindrance", [&] { site->site.hindranceSunrise = 20; }, {kSolarAccess, kComfort}, true, "lsk_calc_changed_site"},
      {"June's cloudiness", [&] { data_mois[5].valeurs[kMoisNebulosite] = 0.5f; }, {kSolarAccess, kComfort}, true, "lsk_calc_changed_climate"},
      {"June's air temperature", [&] { data_mois[5].valeurs[kMoisTempAir] += 10; }, {kComfort}, true, "lsk_calc_changed_climate"},
      // The results do not keep which months their days fall in: any
      // month's values count.
      {"December's cloudiness (a month not computed)", [&] { data_mois[11].valeurs[kMoisNebulosite] = 0.5f; },
       {kSolarAccess, kComfort}, false, "lsk_calc_changed_climate"},
      {"a weather file put in use",
       [&] {
         weather = new meteoFileData();
         float* june21 = weather->jourData(6, 21);
         for (int h = 6; h < 18; h++) june21[h] = june21[24 + h] = 100;
         weather->valuesEdited();
         meteoData = weather;
         bqSetOption(kUseMeteoFile, 1);
       },
       {kSolarAccess, kComfort}, true, "lsk_calc_changed_climate"},
      // A finer step than the one the days were made for: taken by the run
      // (it kept the former step), so the values are those of the new one.
      {"time step 1 h to 0.5 h", [&] { bqSetOption(kErasTimeStep, 0.5f); }, {kSolarAccess, kComfort}, true, "lsk_calc_changed_climate"},
      {"another scene's latitude", [&] { other->site.latitude = 30; }, {}, false, nullptr},
      {"June's clothing (solar access does not read it)", [&] { data_mois[5].valeurs[kMoisVetement] += 1; },
       {kComfort}, true, "lsk_calc_changed_climate"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const _site_props before = site->site;
    const float step = bqOptionsList[kErasTimeStep].fvalue;
    _data_mois months[12];
    memcpy(months, data_mois, sizeof months);
    std::vector<Calcul*> done;
    std::vector<std::string> bytes;
    for (int key : {kSkyOpening, kSolarAccess, kComfort}) {
      done.push_back(computed(key));
      bytes.push_back(bq_test::readFile(done.back()->resPath));
    }
    k.change();
    guard.bq.messages.clear();
    EXPECT_EQ(calculCheckScenes(), static_cast<int>(k.ended.size()));
    EXPECT_EQ(calculCheckScenes(), 0) << "once";
    for (size_t i = 0; i < done.size(); i++) {
      Calcul* c = done[i];
      SCOPED_TRACE(Key2Str(c->analysis->key));
      const bool ended = std::find(k.ended.begin(), k.ended.end(), c->analysis->key) != k.ended.end();
      EXPECT_EQ(calculSceneCurrent(c), !ended);
      EXPECT_EQ(c->state, ended ? calculNoResults : calculComplete);
      EXPECT_EQ(c->resPath != nullptr, !ended);
      if (!ended) continue;
      const std::string path = fileOf(c);
      EXPECT_EQ(bq_test::readFile(path), bytes[i]) << "the file stays";
      // Reading says why there are no results; drawing says nothing.
      guard.bq.messages.clear();
      EXPECT_FALSE(c->Read(false));
      char told[2048];
      snprintf(told, sizeof told, getLS("lsk_calc_changed_1", true), getLS(k.told, true));
      EXPECT_EQ(messages(), (Messages{{"warning", told}}));
      Projection view = *bqGetDefaultProjection(kProjParallel);
      guard.bq.messages.clear();
      EXPECT_FALSE(c->Draw(&view, 0, 0, W, H));
      EXPECT_TRUE(messages().empty());
      // A plain run computes every point again, as a run from the start
      // does now.
      const std::string again = run(c, false);
      EXPECT_EQ(StopAfter::calls, 2) << "every point";
      EXPECT_EQ(c->state, calculComplete);
      EXPECT_EQ(bq_test::readFile(path + ".kept"), bytes[i]) << "the old file kept aside";
      // Kept aside for what changed, which the user is told, not as damage.
      char keptText[4096];
      snprintf(keptText, sizeof keptText, getLS("lsk_calc_kept_1", true), path.c_str(), getLS(k.told, true),
               (path + ".kept").c_str());
      EXPECT_EQ(messages(), (Messages{{"info", keptText}}));
      remove((path + ".kept").c_str());
      EXPECT_EQ(again, run(c, true)) << "an uninterrupted run's file at the new site";
      EXPECT_EQ(records(again) != records(bytes[i]), k.values);
      EXPECT_NE(again, bytes[i]) << "the header names the new site or climate";
      EXPECT_TRUE(calculSceneCurrent(c));
    }
    // Back as it was, for the next case.
    site->site = before;
    other->site.latitude = 51;
    memcpy(data_mois, months, sizeof months);
    bqSetOption(kUseMeteoFile, 0);
    bqSetOption(kErasTimeStep, step);
    if (weather) {
      meteoData = nullptr;
      delete weather;
      weather = nullptr;
    }
    for (Calcul* c : done) bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, c));
  }
}

// The weather data in use edited (the weather editor reads the file again
// once saved): results made with the former values end.
TEST_F(SiteChangeTest, EditedWeatherValuesEndTheirResults) {
  const std::string file = temp.file("week.txt");
  meteoFileData written;
  float* june21 = written.jourData(6, 21);
  for (int h = 6; h < 18; h++) june21[h] = june21[24 + h] = 100;
  ASSERT_EQ(written.write(file.c_str()), 1);
  meteoData = new meteoFileData();
  ASSERT_EQ(meteoData->read(file.c_str()), 1);
  bqSetOption(kUseMeteoFile, 1);
  Calcul* sa = computed(kSolarAccess);
  Calcul* so = computed(kSkyOpening);
  const std::string path = sa->resPath, bytes = bq_test::readFile(path);
  // Read again as it is: the same values, nothing ends.
  ASSERT_EQ(meteoData->read(file.c_str()), 1);
  EXPECT_EQ(calculCheckScenes(), 0);
  june21[12] = 500;
  ASSERT_EQ(written.write(file.c_str()), 1);
  ASSERT_EQ(meteoData->read(file.c_str()), 1);
  EXPECT_EQ(calculCheckScenes(), 1);
  EXPECT_EQ(sa->state, calculNoResults);
  EXPECT_EQ(so->state, calculComplete);
  const std::string again = run(sa, false);
  EXPECT_EQ(StopAfter::calls, 2);
  EXPECT_NE(records(again), records(bytes)) << "noon's direct energy is another";
  EXPECT_EQ(again, run(sa, true));
  bqSetOption(kUseMeteoFile, 0);
}

// One rule for the currency of results in the session: a computation is
// current exactly when a new computation probing its results file takes
// it. For every input the header block of solar access and comfort
// records (the days, each option, the site, the climate values), the check
// at drawing and the probe of the same file agree; sky opening stays as it
// is. Results ended so come back when the input is as it was, in the
// session as for a new probe.
TEST_F(SiteChangeTest, TheSessionsCheckAndAProbeOfTheFileAgree) {
  constexpr int kDecember21 = 355;
  auto selectOnly = [](std::vector<int> days) {
    for (int i = 0; i < joursolGlyphes->count; i++) joursolGlyphes->items[i].selected = 0;
    for (int n : days) {
      void* data = reinterpret_cast<void*>(static_cast<intptr_t>(n));
      Glyphe* g = bqGetGlypheByData(kGlypheJourSol, data);
      if (!g) g = bqAddGlyphe(kGlypheJourSol, "day", data);
      ASSERT_NE(g, nullptr);
      g->selected = 1;
    }
  };
  auto flip = [](int option) { return [option] { bqSetOption(option, bqOptionsList[option].ivalue ? 0 : 1); }; };
  const std::vector<int> solar = {kSolarAccess, kComfort};
  const struct {
    const char* name;
    std::function<void()> change;
    std::vector<int> ended;  // the analyses whose results end
    unsigned told;           // what they are told to have changed
  } cases[] = {
      {"December 21 added and selected", [&] { selectOnly({solar_test::kJune21, kDecember21}); }, solar,
       calculDaysChanged},
      {"June 21 unselected, December 21 selected", [&] { selectOnly({kDecember21}); }, solar, calculDaysChanged},
      {"June 21 unselected, no day left", [&] { selectOnly({}); }, solar, calculDaysChanged},
      {"an unselected day added", [&] { bqAddGlyphe(kGlypheJourSol, "day", reinterpret_cast<void*>(intptr_t{kDecember21})); }, {}, 0},
      {"direct off", flip(kErasDirect), solar, calculOptionsChanged},
      {"sunshine intervals on", flip(kErasSunshineTimeIntervals), solar, calculOptionsChanged},
      {"diffused off", flip(kErasDiffused), solar, calculOptionsChanged},
      {"reflected on", flip(kErasReflected), solar, calculOptionsChanged},
      // Comfort runs its solar access hourly whatever the option.
      {"hours detail off", flip(kErasHoursDetail), {kSolarAccess}, calculOptionsChanged},
      {"the CIE sky", flip(kIsotropicSky), solar, calculOptionsChanged},
      {"the latitude", [&] { site->site.latitude = 45; }, solar, calculSiteChanged},
      {"June's cloudiness", [&] { data_mois[5].valeurs[kMoisNebulosite] = 0.5f; }, solar, calculClimateChanged},
      {"direct set on as it is", [] { bqSetOption(kErasDirect, 1); }, {}, 0},
      {"the latitude and the days", [&] { site->site.latitude = 45, selectOnly({kDecember21}); }, solar,
       calculSiteChanged | calculDaysChanged},
  };
  const std::vector<int> keys = {kSkyOpening, kSolarAccess, kComfort};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // What the change touches, to be put back.
    const _site_props before = site->site;
    _data_mois months[12];
    memcpy(months, data_mois, sizeof months);
    const int options[] = {kErasDirect, kErasSunshineTimeIntervals, kErasDiffused, kErasReflected,
                           kErasHoursDetail, kIsotropicSky};
    int kept[6];
    for (int i = 0; i < 6; i++) kept[i] = bqOptionsList[options[i]].ivalue;
    auto putBack = [&] {
      site->site = before;
      memcpy(data_mois, months, sizeof months);
      for (int i = 0; i < 6; i++) bqSetOption(options[i], kept[i]);
      joursolGlyphes->clear();
      selectDays({solar_test::kJune21});
    };
    std::vector<Calcul*> done;
    for (int key : keys) done.push_back(computed(key));

    k.change();
    guard.bq.messages.clear();
    EXPECT_EQ(calculCheckScenes(), static_cast<int>(k.ended.size()));
    EXPECT_EQ(calculCheckScenes(), 0) << "said once";
    std::vector<bool> current;
    for (Calcul* c : done) {
      const bool ended = std::find(k.ended.begin(), k.ended.end(), c->analysis->key) != k.ended.end();
      current.push_back(calculSceneCurrent(c));
      EXPECT_EQ(current.back(), !ended) << Key2Str(c->analysis->key);
      EXPECT_EQ(c->state, ended ? calculNoResults : calculComplete) << Key2Str(c->analysis->key);
      if (!ended) continue;
      char told[2048];
      snprintf(told, sizeof told, getLS("lsk_calc_changed_1", true), calculChangesText(k.told).c_str());
      EXPECT_STREQ(calculStaleText(c), told);
    }
    // Put back as they were, the results come back.
    putBack();
    EXPECT_EQ(calculCheckScenes(), static_cast<int>(k.ended.size())) << "given back";
    for (Calcul* c : done) {
      EXPECT_TRUE(calculSceneCurrent(c));
      EXPECT_EQ(c->state, calculComplete);
      EXPECT_NE(c->resPath, nullptr);
    }

    // A new computation probing each file, the change made again, agrees
    // with the session.
    k.change();
    for (size_t i = 0; i < done.size(); i++) {
      const int key = keys[i];
      bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, done[i]));
      Calcul* probed = bqCreateCalcul(analysis(key), site, pts, true);
      EXPECT_EQ(probed->state != calculNoResults, current[i]) << "the probe of " << Key2Str(key);
      EXPECT_EQ(calculSceneCurrent(probed), current[i]) << Key2Str(key);
      done[i] = probed;
    }
    // And takes its results back with the inputs, as the session does.
    putBack();
    calculCheckScenes();
    for (Calcul* c : done) EXPECT_EQ(c->state, calculComplete) << Key2Str(c->analysis->key);
    for (Calcul* c : done) bqDisposeGlyphe(bqGetGlypheByData(kGlypheCalcul, c));
  }
  EXPECT_TRUE(guard.bq.messages.empty()) << "the check says nothing: the program tells where results are shown";
}

// Run again after each of three changes, a computation keeps one copy of
// its former file aside, the newest, and tells what changed: the file is
// not taken for damaged.
TEST_F(SiteChangeTest, RunsAfterChangesKeepOneCopyAsideAndNameTheChange) {
  Calcul* c = computed(kSolarAccess);
  const std::string path = c->resPath;
  const struct {
    const char* name;
    std::function<void()> change;
    unsigned told;
  } cases[] = {
      {"a day added", [] { selectDays({solar_test::kMarch21}); }, calculDaysChanged},
      {"reflection on", [] { bqSetOption(kErasReflected, 1); }, calculOptionsChanged},
      {"June's cloudiness", [] { data_mois[5].valeurs[kMoisNebulosite] = 0.3f; }, calculClimateChanged},
  };
  std::vector<CalculKeptFile> gathered;
  int n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string former = bq_test::readFile(path);
    k.change();
    calculCheckScenes();
    guard.bq.messages.clear();
    // The second run is gathered as a run of the manager gathers them.
    if (n == 1) calculKeptAsideInto(&gathered);
    run(c, false);
    calculKeptAsideInto(nullptr);
    EXPECT_EQ(c->state, calculComplete);
    EXPECT_EQ(bq_test::readFile(path + ".kept"), former) << "the newest copy";
    for (const char* more : {".kept2", ".kept3"}) EXPECT_FALSE(bq_test::fileExists(path + more));
    char text[4096];
    snprintf(text, sizeof text, getLS("lsk_calc_kept_1", true), path.c_str(), calculChangesText(k.told).c_str(),
             (path + ".kept").c_str());
    if (n == 1) {
      EXPECT_TRUE(messages().empty());
      ASSERT_EQ(gathered.size(), 1u);
      EXPECT_EQ(gathered[0].changes, k.told);
    } else {
      EXPECT_EQ(messages(), (Messages{{"info", text}}));
    }
    n++;
  }
  EXPECT_NE(std::string(getLS("lsk_calc_kept_1", true)).find("one copy"), std::string::npos)
      << "the message says that one copy is kept";
}

// ---- The view's drawing state ----

namespace {

// Computing draws in the view's own GL context, between two of its paints.
// A run of any analysis ends with the context as it began (what it enables,
// the vertex arrays the view's faces are drawn from) and the scene as it
// was (its faces, their order and flags, its box, its tree), so that the
// view's next paint draws the picture it drew before.
class RunLeavesTheViewTest : public solar_test::SolarTest {
 protected:
  // Four blocks of three heights on a ground, two of their faces selected
  // (visibility counts those), the tree made as a loaded scene has it.
  Groupe* city() {
    Groupe* g = siteScene("/work/scenes/city.urb", 45);
    roof(g, -40, -40, 40, 40, 0);
    const float blocks[4][5] = {{-30, -30, -10, -10, 12}, {10, -30, 30, -10, 6},
                                {-30, 10, -10, 30, 9},    {10, 10, 30, 30, 15}};
    for (const auto& b : blocks) {
      roof(g, b[0], b[1], b[2], b[3], b[4]);
      wall(g, b[0], b[1], b[2], b[1], 0, b[4]);
      wall(g, b[2], b[1], b[2], b[3], 0, b[4]);
      wall(g, b[2], b[3], b[0], b[3], 0, b[4]);
      wall(g, b[0], b[3], b[0], b[1], 0, b[4]);
    }
    g->contours[1].selected = 1;
    g->contours[9].selected = 1;
    tree(g);
    return g;
  }

  // The view's paint of the scene, hidden faces, seen obliquely; its pixels.
  std::vector<unsigned char> paint(Groupe* g) {
    Projection view = *bqGetDefaultProjection(kProjParallel);
    view.hidden = 1;
    view.pv[0] = 30;
    view.target[0] = 50;
    view.scale = 4;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glProjectionToGL(g, &view, W, H, 0, 0);
    glDrawGroupe(g, &view, false);
    glFinish();
    return bq_test::readBackBytes(0, 0, W, H);
  }

  // What the view and the runs rely on of the scene.
  static std::vector<float> sceneState(const Groupe* g) {
    std::vector<float> s = {static_cast<float>(g->nbContours), static_cast<float>(g->nbEdges),
                            g->bsp ? 1.0f : 0.0f};
    s.insert(s.end(), g->box, g->box + 6);
    for (int i = 0; i < g->nbContours; i++) {
      const Contour& c = g->contours[i];
      s.insert(s.end(), {static_cast<float>(c.count), static_cast<float>(c.index),
                         static_cast<float>(c.selected), static_cast<float>(c.convex)});
      s.insert(s.end(), c.points, c.points + 3 * c.count);
    }
    return s;
  }
};

int litPixels(const std::vector<unsigned char>& rgb) {
  int n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 0) n++;
  return n;
}

int differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
    if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) n++;
  return n;
}

}  // namespace

TEST_F(RunLeavesTheViewTest, EveryAnalysisLeavesTheDrawingStateAndTheSceneAsItFoundThem) {
  selectDays({solar_test::kJune15});
  bqSetOption(kErasTimeStep, 0.5f);
  const struct {
    const char* name;
    int key;
    bool reflected;
    int element;
  } cases[] = {
      {"sky opening on points", kSkyOpening, false, kElementPoints},
      {"sky opening on a polyline", kSkyOpening, false, kElementPolyline},
      {"visibility on a polyline", kVisibility, false, kElementPolyline},
      {"solar access on points", kSolarAccess, false, kElementPoints},
      {"solar access on a polyline", kSolarAccess, false, kElementPolyline},
      {"solar access with reflections on a polyline", kSolarAccess, true, kElementPolyline},
      {"comfort on a polyline", kComfort, false, kElementPolyline},
      {"comfort with reflections on points", kComfort, true, kElementPoints},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The view's context as the program sets it up when it makes it.
    glInitContext();
    bqSetOption(kErasReflected, k.reflected ? 1 : 0);
    Groupe* g = city();
    // Along the street between the blocks, at a person's height.
    const std::vector<float> street = {-35, 0, 1.5f, 35, 0, 1.5f};
    Element* e = elementCreate(nullptr, k.element, 2, street.data(), 10, 0, 0, 1, false, false);
    ASSERT_NE(e, nullptr);
    bqAddGlyphe(kGlypheElement, "E", e);
    const std::vector<unsigned char> before = paint(g);
    ASSERT_GT(litPixels(before), W * H / 10) << "the scene is drawn";
    const std::vector<float> scene = sceneState(g);
    Calcul* c = bqCreateCalcul(analysis(k.key), g, e, false);
    // Both with and without forcing: a new file, then a resumed one.
    for (bool restart : {true, false}) {
      SCOPED_TRACE(restart ? "forced" : "resumed");
      ASSERT_EQ(glInitCalcul(W, H), 1);
      // The matrices are each drawing's own: the view sets them afresh.
      const bq_test::GlState prepared = bq_test::readGlState(false);
      StopAfter::arm(0);
      e->stopTest(StopAfter::test);
      c->Execute(restart);
      EXPECT_EQ(c->state, calculComplete);
      const std::vector<std::string> changes = bq_test::glStateChanges(prepared, bq_test::readGlState(false));
      EXPECT_TRUE(changes.empty()) << testing::PrintToString(changes);
      EXPECT_TRUE(sceneState(g) == scene) << "the scene changed";
      const std::vector<unsigned char> after = paint(g);
      EXPECT_EQ(differingPixels(before, after), 0) << "another picture after the run";
    }
  }
}
