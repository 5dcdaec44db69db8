// Computations: results file names and headers, probing, running and
// resuming, reading, drawing and exporting the results of one computation,
// and the factories of computations on faces.
#include "analyses/calcul.h"

#include <FL/gl.h>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "analyses/analysis.h"
#include "analyses/colorizer.h"
#include "analyses/element.h"
#include "analyses/point_batch.h"
#include "analyses/solar_access.h"
#include "analyses/surface_element.h"
#include "core/bq.h"
#include "core/key_labels.h"
#include "core/locale.h"
#include "core/options.h"
#include "model/bsp.h"
#include "model/gl_compute.h"
#include "model/gl_draw.h"
#include "model/projection.h"
#include "model/registry.h"
#include "model/scene.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_parse.h"

namespace {

bool option(int index) { return bqOptionsList[index].ivalue != 0; }

// Longest scene base name and element name kept in a results file name, so
// that the whole name stays well within one path component (255 bytes).
constexpr int kSceneNameMax = 63;
constexpr int kElementNameMax = 120;

// A name made fit for one path component: separators, characters that other
// systems refuse in names, and control characters become '_'; at most `max`
// bytes are kept.
void safeNamePart(const char* in, char* out, int max) {
  int n = 0;
  for (; in && in[n] && n < max; n++) {
    const unsigned char c = static_cast<unsigned char>(in[n]);
    const bool refused = c < 32 || c == 127 || strchr("/\\<>:\"|?*", c);
    out[n] = refused ? '_' : static_cast<char>(c);
  }
  out[n] = 0;
}

// The scene's file name without directory and without its last extension.
void sceneBaseName(const Groupe* groupe, char* out, int size) {
  const char* name = groupe && groupe->file ? daz_filename_name(groupe->file) : "";
  snprintf(out, size, "%s", name ? name : "");
  char* dot = strrchr(out, '.');
  if (dot) *dot = 0;
}

// A name or a path as the header stores it: '%', the tag marks '<' and '>'
// and control characters are written %XX, so that any name and any path
// reads back whole. Names and paths without them are written as they are.
std::string headerText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 32 || c == 127 || c == '%' || c == '<' || c == '>') {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string headerElementName(const Element* element) {
  return headerText(element && element->_name ? element->_name : "");
}

// The next tag of the header, whole whatever its length (up to a bound that
// no header text reaches); false at the end of the file.
bool readHeaderTag(FILE* file, std::string* tag) {
  constexpr size_t kLongest = 1 << 16;
  tag->clear();
  int c;
  while ((c = fgetc(file)) != EOF && c != '<') {
  }
  if (c == EOF) return false;
  while ((c = fgetc(file)) != EOF && c != '>') {
    if (tag->size() >= kLongest) return false;
    tag->push_back(static_cast<char>(c));
  }
  return c == '>';
}

// 32-bit FNV-1a of the texts given, each ended by a zero byte.
uint32_t textHash(std::initializer_list<const char*> texts) {
  uint32_t h = 2166136261u;
  auto add = [&h](unsigned char c) {
    h ^= c;
    h *= 16777619u;
  };
  for (const char* text : texts) {
    for (const char* p = text ? text : ""; *p; p++) add(static_cast<unsigned char>(*p));
    add(0);
  }
  return h;
}

// A header text as it was named: the %XX escapes the header writes undone.
std::string headerTextRead(const std::string& tag) {
  std::string text;
  for (size_t i = 0; i < tag.size(); i++) {
    unsigned int c;
    if (tag[i] == '%' && i + 2 < tag.size() && isxdigit(static_cast<unsigned char>(tag[i + 1])) &&
        isxdigit(static_cast<unsigned char>(tag[i + 2])) && sscanf(tag.c_str() + i + 1, "%2x", &c) == 1) {
      text.push_back(static_cast<char>(c));
      i += 2;
    } else {
      text.push_back(tag[i]);
    }
  }
  return text;
}

// A results file left under a computation's plain name because it names
// another scene or another element (or its header is damaged there): its
// path and the scene path and element name it holds.
struct LeftFile {
  std::string path, scene, name;
};

// Whether the file at `path` is a results file written for another scene
// or another element name; with `left`, what it names. Paths are compared
// exactly: on this system "Case/site.obj" and "case/site.obj" are two
// scenes. A file that cannot be read as a results header belongs to
// nobody.
bool ownedByOther(const char* path, const std::string& scene, const std::string& name, LeftFile* left) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  char line[256];
  bool other = false;
  int key = 0;
  std::string sceneTag, nameTag;
  if (fgets(line, 255, file) && strncasecmp(line, "BQ-result-section", 17) == 0 &&
      fscanf(file, "%i", &key) == 1 && readHeaderTag(file, &sceneTag)) {
    readHeaderTag(file, &nameTag);
    other = sceneTag != scene || nameTag != name;
  }
  fclose(file);
  if (other && left) *left = {path, headerTextRead(sceneTag), headerTextRead(nameTag)};
  return other;
}

// Whether a line is the first line of a results file: the token
// "BQ-result-section" alone, in any case, as the file loader tells a
// results file by it.
bool isFirstLine(const char* line) {
  constexpr size_t n = 17;
  if (strncasecmp(line, "BQ-result-section", n) != 0) return false;
  const char end = line[n];
  return end == 0 || end == '\n' || end == '\r' || end == ' ' || end == '\t';
}

// The header up to the element block: first line, analysis key, scene path
// and element block must be this computation's (the element name is not
// compared, nor the element's colour), and so must the record of what the
// element's values depend on besides its block (its use of the highest
// point, its points' own orientations), read ahead: the file is left just
// after the block.
bool headMatches(Calcul* c, FILE* file) {
  char line[256];
  if (!fgets(line, 255, file) || !isFirstLine(line)) return false;
  int key = 0;
  if (fscanf(file, "%i", &key) != 1 || key != c->analysis->key) return false;
  // Paths of any length and with any character are read whole and compared
  // exactly.
  std::string tag;
  if (!readHeaderTag(file, &tag) || tag != headerText(c->groupe->file)) return false;
  if (!readHeaderTag(file, &tag)) return false;
  if (!c->element->onStreamp(file)) return false;
  const long afterBlock = ftell(file);
  return afterBlock >= 0 && elementUseMatches(c->element, file) && fseek(file, afterBlock, SEEK_SET) == 0;
}

// What a results file tells of the scene it was computed on.
enum SceneFound {
  kSameScene,     // the scene as it is now
  kOtherScene,    // another scene, or the scene before it changed
  kDamagedPrint,  // a print of the scene that cannot be read: a damaged file
  kNoResultsTag   // no "<TheResults>" line
};

// Whether the file is the results of the scene as it is now, read through
// the "<TheResults>" line. Its print of the scene's faces must be the
// scene's: exactly, or for a file that holds only the older sums, within
// the rounding of the same sums made again (the same faces read again from
// the same file). A file written before files kept a print is taken as the
// scene's only where the scene has a file on disk that has not changed
// since the results file was last written.
SceneFound sceneOfFile(Calcul* c, FILE* file) {
  StoredPrint stored;
  if (!calculFindResultsTagAndPrint(file, &stored)) return kNoResultsTag;
  const int key = c->analysis->key;
  const bool props = scenePrintUsesProps(key);
  switch (stored.kind) {
    case StoredPrint::kDamaged: return kDamagedPrint;
    case StoredPrint::kDigest:
      return scenePrintsMatch(stored.digest, scenePrintCached(c->groupe), props, scenePrintUsesOrder(key))
                 ? kSameScene
                 : kOtherScene;
    case StoredPrint::kSums:
      return sceneSumsMatch(stored.sums, sceneSumsOf(c->groupe), props) ? kSameScene : kOtherScene;
    case StoredPrint::kNone: break;
  }
  struct stat results, scene;
  const char* sceneFile = c->groupe->file;
  if (!sceneFile || !*sceneFile || fstat(fileno(file), &results) != 0 || stat(sceneFile, &scene) != 0 ||
      !S_ISREG(scene.st_mode))
    return kOtherScene;
  const timespec& r = results.st_mtim;
  const timespec& s = scene.st_mtim;
  return s.tv_sec < r.tv_sec || (s.tv_sec == r.tv_sec && s.tv_nsec <= r.tv_nsec) ? kSameScene : kOtherScene;
}

// What `write` writes into a file, as text; empty when it cannot be made.
template <class Write>
std::string textOf(Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  if (!memory) return "";
  write(memory);
  const bool ok = fflush(memory) == 0 && !ferror(memory);
  fclose(memory);
  std::string text = ok && buffer ? std::string(buffer, size) : std::string();
  free(buffer);
  return text;
}

// The element's lines of a results header: its name, its block and the
// record of its use, as the element stands before a run. A run turns the
// element (or its parts) to the face or the vector each point is computed
// with: a header written beside the first points records the element, not
// that.
std::string elementHead(Calcul* c) {
  return textOf([c](FILE* file) {
    fprintf(file, "<%s>", headerElementName(c->element).c_str());
    c->element->write(file);
    elementWriteUse(c->element, file);
  });
}

// The header a new results file of the computation starts with, up to and
// including the "<TheResults>" line, with the element's lines `element`
// (elementHead): what a run writes, and what a resumed file is given when
// its stored header differs (a colour, points within the tolerances, a file
// from before the scene print).
std::string newHeader(Calcul* c, const std::string& element) {
  if (element.empty()) return "";
  return textOf([c, &element](FILE* file) {
    fprintf(file, "BQ-result-section\n%i\n<%s>\n", c->analysis->key, headerText(c->groupe->file).c_str());
    fputs(element.c_str(), file);
    c->analysis->writeExtraData(file);
    fprintf(file, "\n%s", scenePrintLine(scenePrintCached(c->groupe)).c_str());
    fputs("\n<TheResults>\n", file);
  });
}

void replacePath(Calcul* calcul, const char* path) {
  if (calcul->resPath && strcmp(calcul->resPath, path) == 0) return;
  char* copy = strdup(path);
  if (!copy) return;
  free(calcul->resPath);
  calcul->resPath = copy;
}

class PrintBeside;

// The state of one run, seen by the stop test that the run puts in front of
// the user's: after every point it checks that the results file holds
// exactly the records counted, so a failed write stops the run at once.
struct RunWatch {
  FILE* file;
  long countPos;
  long recordsStart;
  long recordBytes;
  bqStopTestFn userTest;
  bool failed;
  int counted;  // what the count line says
  // A new file's header, written before the first records once the
  // scene's print made beside the first batch is in (then countPos and
  // recordsStart are known).
  Calcul* calcul;
  PrintBeside* printing;  // the scene's print made beside the first batch, or none
  bool headerDue;
  bool headerFailed;
  std::string elementHead;  // the element's lines of that header, made before the run
};

// The count line of `count` records (blank for none), written in place
// without moving the stream.
bool writeCountLine(FILE* file, long countPos, int count) {
  // Eight characters and the line end: counts stay below 10^8, as records
  // never reach the shared buffer's size.
  char line[32];
  if (count > 0)
    snprintf(line, sizeof line, "%8i\n", count);
  else
    snprintf(line, sizeof line, "%8s\n", "");
  return pwrite(fileno(file), line, kCountLineBytes, countPos) == kCountLineBytes;
}
RunWatch* runWatch = nullptr;

// How many runs are going on (a run may start another, as the clear-site
// values do), from the analysis' initialisation to its end.
int runsGoingOn = 0;
struct RunGoingOn {
  RunGoingOn() { runsGoingOn++; }
  ~RunGoingOn() { runsGoingOn--; }
  RunGoingOn(const RunGoingOn&) = delete;
  RunGoingOn& operator=(const RunGoingOn&) = delete;
};

bool watchedStopTest() {
  RunWatch* w = runWatch;
  if (!w) return false;
  if (!w->failed) {
    if (ferror(w->file)) w->failed = true;
    if (w->recordBytes > 0 &&
        ftell(w->file) != w->recordsStart + static_cast<long>(computed_points) * w->recordBytes)
      w->failed = true;
    // The records reach the file before the count that tells them, so that
    // a run killed at any moment leaves a count no larger than its records.
    if (!w->failed && w->recordBytes > 0 && computed_points != w->counted) {
      if (fflush(w->file) != 0 || !writeCountLine(w->file, w->countPos, computed_points))
        w->failed = true;
      else
        w->counted = computed_points;
    }
  }
  if (w->failed) return true;
  return w->userTest ? w->userTest() : false;
}

// The results now describe the scene as it is. What they were made with
// besides (their file's header block) is read with calculKnowsBlock.
void calculKnowsScene(Calcul* c) {
  c->scenePrint = scenePrintCached(c->groupe);
  c->printEdits = bqFaceEdits;
  c->sceneChanged = 0;
  c->heldPath.clear();
}

// Whether the computation's results files hold a header block of what they
// were made with besides the faces.
bool usesBlock(const Calcul* c) {
  return c->analysis && (c->analysis->key == kSolarAccess || c->analysis->key == kComfort);
}

// The header block of a results file of the computation, read from the
// file's start into `block`; false when the computation's files hold none,
// or the file holds none that reads whole.
bool fileBlock(const Calcul* c, FILE* file, StoredBlock* block) {
  return usesBlock(c) && file && fseek(file, 0, SEEK_SET) == 0 && erasResultsBlock(file, block);
}

// The header block of the computation's results file: known from now on,
// unless the file holds none that reads whole.
void calculKnowsBlock(Calcul* c, FILE* file) { c->blockKnown = fileBlock(c, file, &c->block); }

void calculKnowsBlockAt(Calcul* c, const char* path) {
  FILE* file = path ? fopen(path, "rb") : nullptr;
  calculKnowsBlock(c, file);
  if (file) fclose(file);
}

// The scene's print, made on a thread of its own beside the first batch of
// a new run: on a city of 100,000 faces it took as long as several points,
// and only the header, written before the first records, needs it.
class PrintBeside {
 public:
  // Without room for a thread (its stack), the print is made here.
  explicit PrintBeside(const Groupe* scene) : scene_(scene), edits_(bqFaceEdits), treeEdits_(bspTreeEdits) {
    try {
      thread_ = std::thread([this] { print_ = scenePrintOf(scene_); });
    } catch (const std::system_error&) {
      print_ = scenePrintOf(scene_);
    }
  }
  ~PrintBeside() { join(); }
  // Waits for the print, keeps it as the scene's (unless a face was edited
  // or a tree built since it was begun) and lets the computation know the
  // scene.
  void finish(Calcul* c) {
    join();
    calculKnowsScene(c);
  }

 private:
  void join() {
    if (finished_) return;
    finished_ = true;
    if (thread_.joinable()) thread_.join();
    if (bqFaceEdits == edits_ && bspTreeEdits == treeEdits_) scenePrintCached(scene_, &print_);
  }

  const Groupe* scene_;
  unsigned long edits_;
  unsigned long treeEdits_;
  bool finished_ = false;
  ScenePrint print_;
  std::thread thread_;
};

void drawCurrentResults(Calcul* calcul) {
  if (calcul) calcul->drawResults(0, 0, 0, 0);
}

// A resumed file whose stored header differs from the one a new run writes
// is written again under the new header, its count line and records
// unchanged, so that it ends as an uninterrupted run's file. The stream of
// the file to go on with (at its count line's place in `countPos`); the
// file as it was when it cannot be written again.
FILE* giveNewHeader(Calcul* c, FILE* file, long* countPos) {
  const std::string head = newHeader(c, elementHead(c));
  if (head.empty()) return file;
  std::string stored(static_cast<size_t>(*countPos), '\0');
  if (fseek(file, 0, SEEK_SET) != 0 || fread(&stored[0], 1, stored.size(), file) != stored.size()) return file;
  if (stored == head) return file;
  const std::string fresh = std::string(c->resPath) + ".new";
  FILE* out = fopen(fresh.c_str(), "wb");
  if (!out) return file;
  bool ok = fwrite(head.data(), 1, head.size(), out) == head.size();
  char chunk[65536];
  size_t got;
  while (ok && (got = fread(chunk, 1, sizeof chunk, file)) > 0) ok = fwrite(chunk, 1, got, out) == got;
  ok = ok && !ferror(file) && fflush(out) == 0 && !ferror(out);
  ok = fclose(out) == 0 && ok;
  if (!ok || rename(fresh.c_str(), c->resPath) != 0) {
    remove(fresh.c_str());
    return file;
  }
  fclose(file);
  *countPos = static_cast<long>(head.size());
  return fopen(c->resPath, "rb+");
}

// What was found where the computation's results file should be.
enum ResumeFound { kNoFile, kResumed, kCannotWrite, kNotThisComputation, kCompleteAsItIs };

// An empty results file is a new run's that ended (killed) before its
// header was written, beside its first points: nothing to resume or keep,
// taken as no file.
bool emptyFile(FILE* file) {
  struct stat size;
  return fstat(fileno(file), &size) == 0 && size.st_size == 0;
}

// Whether the file, standing at its count line, counts every point of the
// computation and holds the records it counts, `bytes` each (measured when
// negative; 0 takes the count as it stands): at least them, or with
// `exactly` them and nothing after.
bool countsEveryPoint(Calcul* c, FILE* file, long bytes, bool exactly) {
  const long at = ftell(file);
  int count = -1;
  if (at < 0 || !calculReadCountLine(file, &count) || count != c->element->countOn()) return false;
  if (bytes < 0) bytes = calculRecordBytes(c->analysis);
  if (bytes == 0) return true;
  struct stat st;
  if (fstat(fileno(file), &st) != 0) return false;
  const long end = at + kCountLineBytes + count * bytes;
  return exactly ? st.st_size == end : st.st_size >= end;
}

// Whether the computation's file, read only, is its results with every
// point stored and nothing after them: a run has nothing to write then,
// and a file that cannot be written (a folder or a mount read only) is no
// failure.
bool completeAsItIs(Calcul* c, long recordBytes) {
  FILE* file = fopen(c->resPath, "rb");
  if (!file) return false;
  const bool complete =
      !emptyFile(file) && c->onStream(file, true) && countsEveryPoint(c, file, recordBytes, true);
  fclose(file);
  return complete;
}

// Opens the computation's file to resume it: the header must describe the
// computation and the count line be whole. The run goes on after the
// records the count line tells (a blank line tells none); bytes after them,
// which a killed run or anything else may have left, are cut off, and a
// file that holds fewer records than counted goes on after its whole
// records. Either is told to the user: nothing is taken as a record that
// was not counted, and nothing counted is lost silently.
FILE* openForResume(Calcul* c, long recordBytes, long* countPos, int* countLine, int* stored,
                    ResumeFound* found) {
  *found = kNoFile;
  FILE* file = fopen(c->resPath, "rb+");
  if (!file) {
    if (errno != ENOENT && access(c->resPath, F_OK) == 0)
      *found = completeAsItIs(c, recordBytes) ? kCompleteAsItIs : kCannotWrite;
    return nullptr;
  }
  if (emptyFile(file)) {
    fclose(file);
    return nullptr;
  }
  *found = kNotThisComputation;
  int count = -1;
  if (!c->onStream(file, true)) {
    fclose(file);
    return nullptr;
  }
  *countPos = ftell(file);
  if (*countPos < 0 || !calculReadCountLine(file, &count)) {
    fclose(file);
    return nullptr;
  }
  const long start = *countPos + kCountLineBytes;
  const int points = c->element->countOn();
  int have = count < 0 ? 0 : count;
  if (have > points) have = points;
  if (recordBytes > 0) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) {
      fclose(file);
      return nullptr;
    }
    const long size = static_cast<long>(st.st_size);
    long whole = (size - start) / recordBytes;
    if (whole < 0) whole = 0;
    if (whole > points) whole = points;
    // Records without a count: a run killed before it counted any, or a
    // file from an older version.
    if (count < 0) have = static_cast<int>(whole);
    if (whole < have) have = static_cast<int>(whole);
    const long wanted = start + have * recordBytes;
    if ((size != wanted || have != (count < 0 ? 0 : count)) && Bq)
      Bq->warning(getLS("lsk_calc_5", true), c->resPath, static_cast<int>(whole), count < 0 ? 0 : count, have);
    if (size != wanted) {
      if (fflush(file) != 0 || ftruncate(fileno(file), wanted) != 0) {
        fclose(file);
        *found = kCannotWrite;
        return nullptr;
      }
    }
  }
  // The file goes on as a new run would have written it from the start.
  if (recordBytes > 0) file = giveNewHeader(c, file, countPos);
  if (!file || fseek(file, 0, SEEK_END) != 0) {
    if (file) fclose(file);
    return nullptr;
  }
  *found = kResumed;
  *countLine = count;
  *stored = have;
  return file;
}

// Where a run gathers the files it keeps aside; null outside one.
std::vector<CalculKeptFile>* keptAsideList = nullptr;

// Moves a results file that cannot be resumed out of the way, under its
// path with ".kept", so that a new run never overwrites stored results
// silently. One copy is kept of each results file however often it is run
// again: the newest, which replaces an older copy of that name. The user is
// told with the locale text `told` (the path and the name it was kept as),
// or, for a file whose results were made before `changes` (bits of
// calculFacesChanged to calculOptionsChanged), with what changed; a run
// that gathers them tells those of a computation starting anew (`restart`)
// at its end. False when it could not be moved.
bool keepAside(const char* path, const char* told = "lsk_calc_6", bool restart = true, unsigned changes = 0) {
  const std::string aside = std::string(path) + ".kept";
  if (rename(path, aside.c_str()) != 0) return false;
  if (restart && keptAsideList)
    keptAsideList->push_back({path, aside, changes});
  else if (Bq && changes)
    Bq->info(getLS("lsk_calc_kept_1", true), path, calculChangesText(changes).c_str(), aside.c_str());
  else if (Bq)
    Bq->warning(getLS(told, true), path, aside.c_str());
  return true;
}

// What changed since the results in the computation's file were made, as a
// run finds the file it cannot resume: the bits of calculFacesChanged to
// calculOptionsChanged when the file is this computation's but for them;
// 0 when it is damaged or another's (another analysis, scene or element).
unsigned fileChanges(Calcul* c, const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  unsigned changes = 0;
  bool readable = headMatches(c, file);
  if (readable && usesBlock(c)) {
    StoredBlock b;
    readable = fileBlock(c, file, &b);
    if (readable) changes = erasBlockChanges(b, c->groupe, c->analysis->key);
  }
  if (readable && fseek(file, 0, SEEK_SET) == 0) {
    const SceneFound scene = sceneOfFile(c, file);
    if (scene == kOtherScene) changes |= calculFacesChanged;
    readable = scene == kSameScene || scene == kOtherScene;
  }
  fclose(file);
  return readable ? changes : 0;
}

// Writes the header of a new file and its blank count line into the empty
// file; false when it cannot be written.
bool writeNewHeader(const std::string& head, FILE* file, long* countPos) {
  if (head.empty()) return false;
  fwrite(head.data(), 1, head.size(), file);
  *countPos = ftell(file);
  fputs("        \n", file);
  return fflush(file) == 0 && !ferror(file) && *countPos >= 0;
}

// A new results file, its header written (with `header`) or left to be
// written before the first records; null (with the file removed) when it
// cannot be written.
FILE* openNew(Calcul* c, long* countPos, bool header) {
  const std::string head = header ? newHeader(c, elementHead(c)) : std::string();
  if (header && head.empty()) return nullptr;
  FILE* file = fopen(c->resPath, "wb");
  if (!file) return nullptr;
  if (header && !writeNewHeader(head, file, countPos)) {
    fclose(file);
    remove(c->resPath);
    return nullptr;
  }
  return file;
}

// Before a batch's records: a new file's header, once the scene's print is
// in.
bool headerBeforeRecords() {
  RunWatch* w = runWatch;
  if (!w || !w->headerDue) return true;
  w->headerDue = false;
  w->printing->finish(w->calcul);
  long countPos = -1;
  if (!writeNewHeader(newHeader(w->calcul, w->elementHead), w->file, &countPos)) {
    w->headerFailed = w->failed = true;
    return false;
  }
  w->countPos = countPos;
  w->recordsStart = countPos + kCountLineBytes;
  return true;
}

// Calls fn(record, value) for each value record of the element's values:
// x, y, z then the value (a point element's first value).
template <class Fn>
void forEachValue(Element* element, Analysis* analysis, float* values, Fn fn) {
  if (!element || !values) return;
  if (element->type == kElementMulti) {
    MultiElement* group = static_cast<MultiElement*>(element);
    float* at = values;
    for (int i = 0; group->subElements && i < group->nbSubElements; i++) {
      Element* part = group->subElements[i];
      if (!part) continue;
      forEachValue(part, analysis, at, fn);
      at += elementValuesSize(part, analysis);
    }
    return;
  }
  int stride = 4, n = element->totalCountOn();
  if (element->type == kElementPoints) {
    stride = 3 + analysis->pointResultSize();
    n = element->nbPoints;
  }
  for (int i = 0; i < n; i++) {
    float* record = values + static_cast<long>(i) * stride;
    fn(record, record[3]);
  }
}

}  // namespace

// ---- Results file helpers ----

bool calculPastHeaderTexts(FILE* file) {
  if (!file || ftell(file) != 0) return false;
  char line[256];
  int key = 0;
  std::string tag;
  if (!fgets(line, 255, file) || !isFirstLine(line) || fscanf(file, "%i", &key) != 1 || !readHeaderTag(file, &tag)) {
    rewind(file);
    return false;
  }
  // The element name, when an element block follows it (its kind first):
  // a file cut short of them goes on after the scene path.
  const long afterPath = ftell(file);
  long afterName = -1;
  int kind = 0;
  const bool named = readHeaderTag(file, &tag) && (afterName = ftell(file)) >= 0 && fscanf(file, "%i", &kind) == 1 &&
                     kind >= kElementPoints && kind <= kElementMulti;
  fseek(file, named ? afterName : afterPath, SEEK_SET);
  return true;
}

bool calculFindResultsTag(FILE* file) {
  calculPastHeaderTexts(file);
  char line[256];
  while (fgets(line, 255, file))
    if (strncmp(line, "<TheResults>", 12) == 0) return true;
  return false;
}

bool calculFindResultsTagAndPrint(FILE* file, StoredPrint* print) {
  if (print) *print = StoredPrint();
  calculPastHeaderTexts(file);
  // Lines are read whole: the print line is longer than other header lines.
  char* line = nullptr;
  size_t size = 0;
  bool tag = false;
  while (getline(&line, &size, file) > 0) {
    if (strncmp(line, "<TheResults>", 12) == 0) {
      tag = true;
      break;
    }
    storedPrintTake(line, print);
  }
  free(line);
  return tag;
}

bool calculReadHeaderText(FILE* file, std::string* text) {
  std::string tag;
  text->clear();
  if (!file || !readHeaderTag(file, &tag)) return false;
  *text = headerTextRead(tag);
  return true;
}

bool calculReadCountLine(FILE* file, int* count) {
  char line[kCountLineBytes];
  if (fread(line, 1, kCountLineBytes, file) != static_cast<size_t>(kCountLineBytes)) return false;
  if (line[kCountLineBytes - 1] != '\n') return false;
  int i = 0;
  while (i < kCountLineBytes - 1 && line[i] == ' ') i++;
  if (i == kCountLineBytes - 1) {
    *count = -1;
    return true;
  }
  int value = 0;
  for (; i < kCountLineBytes - 1; i++) {
    if (!isdigit(static_cast<unsigned char>(line[i]))) return false;
    value = value * 10 + (line[i] - '0');
  }
  *count = value;
  return true;
}

long calculRecordBytes(Analysis* analysis) {
  if (!analysis) return 0;
  char* buffer = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  if (!memory) return 0;
  analysis->writePointResult(memory);
  fflush(memory);
  const long bytes = static_cast<long>(size);
  fclose(memory);
  free(buffer);
  return bytes;
}

// ---- Calcul ----

Calcul::Calcul(int kind)
    : kind(kind),
      isRead(0),
      groupe(nullptr),
      analysis(nullptr),
      element(nullptr),
      resPath(nullptr),
      state(calculNoResults),
      comparedTo(nullptr),
      printEdits(0),
      blockKnown(false),
      sceneChanged(0) {}

// The results file itself stays in the temporary directory.
// No computation keeps comparing with one that is gone, nor keeps showing
// the differences it read: its own values are read again before they are
// drawn.
Calcul::~Calcul() {
  free(resPath);
  if (calculValuesOwner == this) calculValuesOwner = nullptr;
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    Calcul* other = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (!other || other == this || other->comparedTo != this) continue;
    other->comparedTo = nullptr;
    other->isRead = 0;
    if (calculValuesOwner == other) calculValuesOwner = nullptr;
  }
}

namespace {

// The results file name of the computation; with `left`, the file found
// under the plain name when it belongs to another scene or element (its
// path empty otherwise).
char* resultsFileName(const Calcul* c, char* buffer, LeftFile* left) {
  if (left) *left = LeftFile();
  if (!buffer || !c->groupe || !c->analysis || !c->element) return nullptr;
  Groupe* groupe = c->groupe;
  Element* element = c->element;
  Analysis* analysis = c->analysis;
  char base[kResPathSize], scene[kSceneNameMax + 1], name[kElementNameMax + 1];
  sceneBaseName(groupe, base, sizeof base);
  safeNamePart(base, scene, kSceneNameMax);
  const char* realName = element->_name ? element->_name : "";
  safeNamePart(realName, name, kElementNameMax);
  const char* dir = Bq ? Bq->tempDir : "";
  const char* acronym = analysis->acronyme();
  char safeAcronym[16];
  safeNamePart(acronym, safeAcronym, 15);
  // A name that had to be changed to fit a file name takes a hash of the
  // real one, so that "Z<1" and "Z_1" keep files of their own.
  char tail[16] = "";
  if (strcmp(name, realName) != 0) snprintf(tail, sizeof tail, "-%08x", textHash({realName}));
  snprintf(buffer, kResPathSize, "%s%s_%s_%i_%s%s.trf", dir, scene, safeAcronym, element->type, name, tail);
  // Another scene of the same base name (in another folder), or another
  // element whose name reads alike once made safe, already has this name:
  // this computation takes a name of its own.
  const std::string scenePath = headerText(groupe->file), header = headerElementName(element);
  if (ownedByOther(buffer, scenePath, header, left))
    snprintf(buffer, kResPathSize, "%s%s_%s_%i_%s-%08x.trf", dir, scene, safeAcronym, element->type, name,
             textHash({groupe->file, realName}));
  return buffer;
}

}  // namespace

char* Calcul::resFileName(char* buffer) { return resultsFileName(this, buffer, nullptr); }

bool Calcul::onStream(FILE* file, bool resuming) {
  if (!file || !groupe || !analysis || !element) return false;
  return headMatches(this, file) && analysis->matchExtraData(file, resuming) &&
         sceneOfFile(this, file) == kSameScene;
}

void Calcul::Execute(bool restart) {
  if (!groupe || !element || !analysis) return;
  analysis->groupe = groupe;
  analysis->orientation = element->orientation;
  if (!analysis->initCalcul()) return;
  // From here to the run's end the options may be the run's own (a comfort
  // run makes the solar access hourly): nothing is judged against them.
  const RunGoingOn going;

  char name[kResPathSize];
  LeftFile left;
  resultsFileName(this, name, &left);
  replacePath(this, name);
  if (!resPath || strcmp(resPath, name) != 0) {  // no memory for the path
    analysis->endCalcul();
    return;
  }

  // A results file that cannot be written: told, the computation left
  // without results unless a file stands.
  auto unwritable = [this] {
    if (Bq) Bq->error("Calcul::execute : Unable to write results file\n%s", resPath);
    if (access(resPath, F_OK) != 0) state = calculNoResults;
    calculKnowsBlockAt(this, resPath);
    analysis->endCalcul();
    isRead = 0;
  };
  const long recordBytes = calculRecordBytes(analysis);
  long countPos = -1;
  int countLine = -1, stored = 0;
  ResumeFound found = kNoFile;
  FILE* file =
      restart ? nullptr : openForResume(this, recordBytes, &countPos, &countLine, &stored, &found);
  if (found == kCompleteAsItIs) {  // nothing to write, nothing failed
    state = calculComplete;
    calculKnowsScene(this);
    calculKnowsBlockAt(this, resPath);
    analysis->endCalcul();
    isRead = 0;
    return;
  }
  // A file that cannot be written keeps what it holds, and the computation
  // the state it had; one that is not this computation's is kept aside.
  bool refused =
      found == kCannotWrite ||
      (found == kNotThisComputation && !keepAside(resPath, "lsk_calc_6", true, fileChanges(this, resPath)));
  // The block of the file written from now on is read once it is written.
  blockKnown = false;
  // A new file's header waits for the scene's print, made beside the first
  // batch when it is not kept already. Only a scene whose tree is made: the
  // first batch would otherwise make it, and making a large scene's tree
  // reorders its faces under the print.
  std::unique_ptr<PrintBeside> printing;
  const bool begun = !file;
  if (file) {
    points_to_compute = element->countOn() - stored;
  } else {
    stored = 0;
    countLine = -1;
    points_to_compute = element->countOn();
    if (!refused && groupe->bsp && !scenePrintKept(groupe)) printing = std::make_unique<PrintBeside>(groupe);
    if (!refused) file = openNew(this, &countPos, !printing);
  }
  if (printing && !file) printing->finish(this);
  if (!printing) calculKnowsScene(this);
  if (!file) {
    unwritable();
    return;
  }
  // A new file under a name of its own: the user learns which file holds
  // the plain name and why it was left.
  if (begun && !left.path.empty() && Bq)
    Bq->warning(getLS("lsk_calc_left_1", true), left.path.c_str(), left.scene.c_str(), left.name.c_str(), resPath);

  state = calculPartial;
  // What the run enables, and the vertex arrays the analyses draw from,
  // are the view's too: given back as they were at the end of the run.
  glPushAttrib(GL_ENABLE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_MULTISAMPLE);
  computed_points = 0;

  RunWatch watch = {file, countPos, countPos + kCountLineBytes, recordBytes, element->_stopTest, false,
                    countLine < 0 ? 0 : countLine, this, printing.get(), printing != nullptr, false,
                    printing ? elementHead(this) : std::string()};
  // The count line tells what the file holds from the start of the run.
  if (recordBytes > 0 && (countLine < 0 ? 0 : countLine) != stored) {
    if (fflush(file) != 0 || !writeCountLine(file, countPos, stored))
      watch.failed = true;
    else
      watch.counted = countLine = stored;
  }
  RunWatch* outer = runWatch;
  runWatch = &watch;
  bool (*outerBefore)() = pointBatchBeforeRecords;
  pointBatchBeforeRecords = headerBeforeRecords;
  element->stopTest(watchedStopTest);
  bool complete = element->computeOn(analysis, file, stored);
  element->stopTest(watch.userTest);
  // A run that wrote no records still leaves its header.
  if (watch.headerDue) headerBeforeRecords();
  pointBatchBeforeRecords = outerBefore;
  runWatch = outer;
  glPopClientAttrib();
  glPopAttrib();

  if (watch.headerFailed) {  // as when the new file could not be written
    fclose(file);
    remove(resPath);
    unwritable();
    return;
  }
  countPos = watch.countPos;
  const long recordsStart = watch.recordsStart;

  // What the file holds must be what was counted; otherwise only its whole
  // records stay. Bytes a failed write left in the stream's buffer are
  // dropped, so that nothing lands after the records kept.
  int good = computed_points;
  bool failed = watch.failed || fflush(file) != 0 || ferror(file);
  if (failed) __fpurge(file);
  clearerr(file);
  if (recordBytes > 0) {
    struct stat st;
    const long expected = recordsStart + static_cast<long>(computed_points) * recordBytes;
    if (fstat(fileno(file), &st) != 0) {
      failed = true;
    } else if (failed || st.st_size != expected) {
      failed = true;
      long whole = (static_cast<long>(st.st_size) - recordsStart) / recordBytes;
      if (whole < 0) whole = 0;
      if (whole < good) good = static_cast<int>(whole);
      if (ftruncate(fileno(file), recordsStart + good * recordBytes) != 0) good = stored;
    }
  }
  if (failed) complete = false;
  if (recordBytes > 0) countLine = watch.counted;
  if (good != (countLine < 0 ? 0 : countLine)) {
    if (fseek(file, countPos, SEEK_SET) != 0) {
      failed = true;
    } else {
      if (good > 0)
        fprintf(file, "%8i\n", good);
      else
        fputs("        \n", file);
      if (fflush(file) != 0 || ferror(file)) failed = true;
    }
  }
  if (fclose(file) != 0) failed = true;
  if (failed) {
    complete = false;
    if (Bq) Bq->error(getLS("lsk_calc_1", true), good, resPath);
  }
  state = complete ? calculComplete : calculPartial;
  calculKnowsBlockAt(this, resPath);
  analysis->endCalcul();
  isRead = 0;
}

bool Calcul::Read(bool compare) {
  if (!calculSceneCurrent(this)) {
    if (Bq) Bq->warning("%s", calculStaleText(this));
    return false;
  }
  if (!resPath) {
    if (Bq) Bq->error("Calcul::read : No results file available for this computation");
    return false;
  }
  FILE* file = fopen(resPath, "rb");
  if (!file) {
    if (Bq) Bq->error("Calcul::read : Unable to open results file :\n %s", resPath);
    return false;
  }
  if (!calculFindResultsTag(file)) {
    fclose(file);
    if (Bq) Bq->notify("Calcul::read : Unable to find '<TheResults>' section tag");
    return false;
  }
  char line[256];
  if (!fgets(line, 255, file)) line[0] = 0;  // the count line
  if (!element || !analysis) {
    fclose(file);
    return false;
  }
  analysis->groupe = groupe;
  analysis->orientation = element->orientation;
  if (!analysis->readInit()) {
    fclose(file);
    isRead = 1;
    return true;
  }
  if (!calculValuesFit(element, analysis, element->values)) {
    analysis->readEnd();
    fclose(file);
    return false;
  }
  if (compare)
    element->compareOn(analysis, file);
  else
    element->readOn(analysis, file);
  analysis->readEnd();
  fclose(file);
  isRead = 1;
  if (!compare) calculValuesOwner = this;
  return true;
}

void Calcul::setValuesColorData() {
  Colorizer* c = courbes_colorizer;
  if (!c || !element || !analysis) return;
  float lo = kElementNoValue, hi = kElementNoValue;
  forEachValue(element, analysis, element->values, [&](float*, float v) {
    if (!(v > kElementNoValue)) return;
    if (lo == kElementNoValue || v < lo) lo = v;
    if (hi == kElementNoValue || v > hi) hi = v;
  });
  c->dataMin = lo;
  c->dataMax = hi;
  if (c->autoRange) {
    c->min = lo == kElementNoValue ? 0.0f : lo;
    c->max = hi == kElementNoValue ? 0.0f : hi;
  }
  c->init();
}

void Calcul::drawResults(int x, int y, int w, int h) {
  if (element && analysis) element->drawResults(analysis, element->values, x, y, w, h);
}

bool Calcul::Draw(Projection* projection, int x, int y, int w, int h) {
  curCalcul = nullptr;
  if (!element || !analysis) return false;
  // Results of a scene that has changed are no longer shown. Nothing is
  // said here: a drawing runs inside a paint, where a message would run the
  // event loop and paint again; the program tells the user when the scene
  // changes. Nor are results compared with those of a changed scene.
  if (!calculResultsCurrent(this)) return false;
  // The shared value buffer may hold another computation's values since
  // this one was read.
  if (!isRead || calculValuesOwner != this) {
    if (!Read(false)) return false;
    if (comparedTo) {
      if (!comparedTo->Read(true)) return false;
      analysis->groupe = groupe;
      analysis->orientation = element->orientation;
    } else if (option(kCompareToClearSite)) {
      element->compareOn(analysis, nullptr);
    }
    calculValuesOwner = this;
    setValuesColorData();
  }
  glDrawResultsFn = drawCurrentResults;
  calculDrawnCompared = comparedTo != nullptr || option(kCompareToClearSite);

  if (!option(kResDrawScene) || !projection) {
    glPushAttrib(GL_ENABLE_BIT);
    if (option(kResDraw3D)) glEnable(GL_DEPTH_TEST);
    drawResults(x, y, w, h);
    glPopAttrib();
  } else {
    if (projection->code >= kProjIsoaire && projection->code <= kProjSolarPaths) {
      *projection = *bqGetDefaultProjection(kProjParallel);
      glProjectionToGL(groupe, projection, w, h, 0, 0);
    }
    // A vertical zone seen from straight above shows nothing: it is shown
    // from an oblique view.
    if (element->type == kElementZone && std::fabs(element->orientation[2]) < 0.1f &&
        projection->code == kProjParallel && projection->target[0] < 5.0f) {
      Projection oblique = *bqGetDefaultProjection(kProjParallel);
      oblique.pv[0] = 30.0f;
      oblique.target[0] = 30.0f;
      oblique.hidden = projection->hidden;
      oblique.shading = projection->shading;
      oblique.scale = projection->scale;
      *projection = oblique;
      glProjectionToGL(groupe, projection, w, h, 0, 0);
    }
    if (courbes_colorizer) courbes_colorizer->alpha = projection->xray ? 0.8f : 1.0f;
    if (projection->hidden) {
      curCalcul = this;
      glDrawGroupe(groupe, projection, false);
      if (comparedTo) draw_comparedTo(comparedTo->groupe);
      curCalcul = nullptr;
    } else {
      glPushAttrib(GL_ENABLE_BIT);
      glEnable(GL_DEPTH_TEST);
      drawResults(x, y, w, h);
      glPopAttrib();
      if (comparedTo) draw_comparedTo(comparedTo->groupe);
      glDrawGroupe(groupe, projection, false);
    }
  }
  courbesDrawEchelleValeurs(this, x, y, w, h);
  return true;
}

bool Calcul::Export(const char* path, bool complete) {
  if (!element || !analysis || !groupe) return false;
  FILE* out = path ? fopen(path, "w") : nullptr;
  if (!out) {
    if (Bq) Bq->error(getLS("lsk_calc_export_1", true), path ? path : "");
    return false;
  }
  if (option(kResExportHeader))
    fprintf(out, "# Scene :\t%s\n# Analysis :\t%s\n# Element :\t%s\n", groupe->file ? groupe->file : "",
            Key2Str(analysis->key), element->_name ? element->_name : "");

  if (!complete) {
    if (comparedTo)
      fprintf(out, "# ** Comparing to scene : %s\n",
              comparedTo->groupe && comparedTo->groupe->file ? comparedTo->groupe->file : "");
    else if (option(kCompareToClearSite))
      fprintf(out, "# ** Comparing to %s values\n", "Clear site");
    char title[512];
    title[0] = 0;
    analysis->resultsTitle(title, element->type);
    if (const SurfaceElement* zone = dynamic_cast<const SurfaceElement*>(element))
      fprintf(out, "# grid : %i %i\n", zone->gridColumns, zone->gridRows);
    fprintf(out, "# %s\n# X\tY\tZ\tValue\n", title);
    if (!Read(false)) {
      fprintf(out, "Calcul::Export : Error in reading the results file\n%s", resPath ? resPath : "");
      fclose(out);
      return false;
    }
    if (comparedTo) {
      const bool read = comparedTo->Read(true);
      analysis->groupe = groupe;
      analysis->orientation = element->orientation;
      if (!read) {
        fprintf(out, "Calcul::Export: Error in reading the compared results file\n%s",
                comparedTo->resPath ? comparedTo->resPath : "");
        fclose(out);
        return false;
      }
    } else if (option(kCompareToClearSite)) {
      element->compareOn(analysis, nullptr);
    }
    // The buffer now holds compared values: a later Draw must read again.
    calculValuesOwner = nullptr;
    char text[128];
    const bool compared = comparedTo != nullptr || option(kCompareToClearSite);
    forEachValue(element, analysis, element->values, [&](float* r, float v) {
      if (!(v > kElementNoValue)) return;
      analysis->formatExportValue(v, compared, text);
      fprintf(out, "%.2f\t%.2f\t%.2f\t%s\n", r[0], r[1], r[2], text);
    });
  } else {
    FILE* results = resPath ? fopen(resPath, "rb") : nullptr;
    if (!results) {
      fclose(out);
      if (Bq) Bq->error(getLS("lsk_calc_export_2", true), resPath ? resPath : "");
      return false;
    }
    // The extra data may need the scene (the faces a visibility names).
    analysis->groupe = groupe;
    analysis->orientation = element->orientation;
    if (!analysis->readExtraData(results)) {
      fclose(results);
      fclose(out);
      return false;
    }
    if (!calculFindResultsTag(results)) {
      fclose(results);
      fclose(out);
      if (Bq) Bq->error(getLS("lsk_calc_export_3", true), resPath);
      return false;
    }
    char line[256];
    if (!fgets(line, 255, results)) line[0] = 0;  // the count line
    analysis->groupe = groupe;
    analysis->orientation = element->orientation;
    if (option(kResExportHeader)) analysis->exportHeader(out);
    if (!analysis->readInit()) {
      fclose(results);
      fclose(out);
      return false;
    }
    element->pointOn(0);
    analysis->alignCount = option(kResExportSumByElement) && option(kResExportAlignPointResults)
                               ? element->getMaxCount()
                               : 0;
    // One record at a time, at the start of the shared buffer: a merge may
    // have left the element's values near its end.
    const long need = analysis->exportResultSize();
    if (need > kFloatZoneFloats) {
      analysis->readEnd();
      fclose(results);
      fclose(out);
      if (Bq) Bq->error(getLS("lsk_calc_2", true), static_cast<int>(need), kFloatZoneFloats);
      return false;
    }
    element->values = bqfloatZone;
    if (MultiElement* group = dynamic_cast<MultiElement*>(element))
      for (int i = 0; group->subElements && i < group->nbSubElements; i++)
        if (group->subElements[i]) group->subElements[i]->values = bqfloatZone;
    calculValuesOwner = nullptr;  // the export reads records into the buffer
    element->exportOn(analysis, results, out);
    analysis->readEnd();
    fclose(results);
  }
  const bool written = fflush(out) == 0 && !ferror(out);
  if (fclose(out) == 0 && written) return true;
  if (Bq) Bq->error(getLS("lsk_calc_3", true), path);
  return false;
}

void Calcul::promeWriteValues(FILE* file) {
  if (!file || !element) return;
  const int n = element->promeNbValues(analysis);
  // A point element reads only up to its selected point: every point counts here.
  const int selected = element->pointOn();
  if (selected) element->pointOn(0);
  const bool read = state == calculComplete && Read(false);
  if (selected) element->pointOn(selected);
  // A computation without results still writes one value per criterion, so
  // that the values that follow stay under their own criteria.
  for (int i = 0; i < n; i++) fprintf(file, "%f ", read ? element->promeGetValue(analysis, i) : 0.0f);
}

// ---- Shared state and checks ----

Calcul* calculValuesOwner = nullptr;
bool calculDrawnCompared = false;

bool calculValuesFit(Element* element, Analysis* analysis, const float* values) {
  const long need = elementValuesSize(element, analysis);
  const float* end = bqfloatZone + kFloatZoneFloats;
  // Values kept outside the shared buffer are the caller's to size.
  // The end of the buffer is inside it, with no room left.
  if (!values || values < bqfloatZone || values > end) return values != nullptr;
  const long room = static_cast<long>(end - values);
  if (need <= room) return true;
  if (Bq) Bq->error(getLS("lsk_calc_2", true), static_cast<int>(need), static_cast<int>(room));
  return false;
}

// ---- Creation ----

Calcul* calcul_exist_p(Analysis* analysis, Groupe* groupe, Element* element) {
  if (!calculGlyphes) return nullptr;
  for (int i = 0; i < calculGlyphes->count; i++) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (c && c->analysis == analysis && c->groupe == groupe && c->element == element) return c;
  }
  return nullptr;
}

namespace {

// Results of solar access or comfort in a file that a probe does not take
// only because of what its header block records (another site, climate
// values, days or options than now) are held with their file: they come
// back, the file probed anew, when the block is taken again.
void holdForBlock(Calcul* c, const char* path, const StoredBlock& block, unsigned changes) {
  c->block = block;
  c->blockKnown = true;
  c->sceneChanged = static_cast<unsigned char>(changes);
  c->heldPath = path;
}

// The probe makes the match a resumed run makes, without running: a file
// that matches and holds every record is complete, with its path; one that
// matches with fewer records is partial, with its path. The state comes
// from a file only when it matches whole, the element's points included:
// one of another element of the same name (deleted since), of other
// settings or damaged leaves the computation to do, and a run keeps it
// aside; one whose scene has changed since also. True when the file was
// taken.
bool probeFile(Calcul* c, const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  long bytes = -1;
  // The analysis answers for this scene (its site, its faces).
  c->analysis->groupe = c->groupe;
  c->analysis->orientation = c->element->orientation;
  if (emptyFile(file) || !headMatches(c, file)) {
    fclose(file);
    return false;
  }
  if (!c->analysis->probeMatch(file, &bytes)) {
    StoredBlock block;
    unsigned changes = 0;
    if (fileBlock(c, file, &block)) changes = erasBlockChanges(block, c->groupe, c->analysis->key);
    if (changes && fseek(file, 0, SEEK_SET) == 0 && sceneOfFile(c, file) == kSameScene)
      holdForBlock(c, path, block, changes);
    fclose(file);
    return false;
  }
  const SceneFound scene = sceneOfFile(c, file);
  if (scene != kSameScene) {
    c->sceneChanged = scene == kOtherScene ? calculFacesChanged : 0;
    c->heldPath.clear();
    fclose(file);
    return false;
  }
  c->state = calculPartial;
  replacePath(c, path);
  calculKnowsScene(c);
  const long countAt = ftell(file);
  calculKnowsBlock(c, file);
  // Complete only when the records counted are all there.
  if (countAt >= 0 && fseek(file, countAt, SEEK_SET) == 0 && countsEveryPoint(c, file, bytes, false))
    c->state = calculComplete;
  fclose(file);
  return true;
}

void probeResults(Calcul* c) {
  char name[kResPathSize];
  if (c->resFileName(name)) probeFile(c, name);
}

Analysis* analysisOfKey(int key) {
  Glyphe* entry = bqGetGlypheByData(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(key)));
  return entry ? static_cast<Analysis*>(entry->data) : nullptr;
}

}  // namespace

Calcul* bqCreateCalcul(Analysis* analysis, Groupe* groupe, Element* element, bool probe) {
  Calcul* known = calcul_exist_p(analysis, groupe, element);
  if (known) return known;
  Calcul* calcul = new (std::nothrow) Calcul(calculSingle);
  if (!calcul) return nullptr;
  calcul->analysis = analysis;
  calcul->groupe = groupe;
  calcul->element = element;
  if (!bqAddGlyphe(kGlypheCalcul, nullptr, calcul)) {
    delete calcul;
    return nullptr;
  }
  if (probe && analysis && groupe && element) probeResults(calcul);
  return calcul;
}

Calcul* bqCreateCalculOnSurface(Groupe* groupe, int face, int analysisKey, float step) {
  Analysis* analysis = analysisOfKey(analysisKey);
  if (!analysis) {
    if (Bq) Bq->error("bqCreateCalculOnSurface : Calculateur (%i) not found", analysisKey);
    return nullptr;
  }
  if (!groupe || face < 0 || face >= groupe->nbContours) return nullptr;
  const Contour* c = &groupe->contours[face];
  float o[3] = {c->plane[0], c->plane[1], c->plane[2]};
  // The zone faces the observer of the current spherical view.
  const float side = o[0] * Observateur[0] + o[1] * Observateur[1] + o[2] * Observateur[2] + c->plane[3];
  if (side < 0.0f)
    for (float& v : o) v = -v;
  // A face too large for the step makes no zone (which would have no sample).
  double nodes = 0.0;
  if (c->count > 1 &&
      elementSamplingCheck(kElementZone, c->count - 1, c->points, step, &nodes) == kSamplingTooMany) {
    if (Bq) Bq->error(getLS("lsk_zone_8", true), c->index, static_cast<double>(step), nodes, kElementMaxRecords);
    return nullptr;
  }
  Element* element = c->count > 1 ? elementCreate(nullptr, kElementZone, c->count - 1, c->points, step,
                                                  o[0], o[1], o[2], false, true)
                                  : nullptr;
  if (!element) {
    if (Bq) Bq->error("bqCreateCalculOnSurface : Error in element creation");
    return nullptr;
  }
  if (!bqGetGlypheByData(kGlypheElement, element)) {
    char name[64];
    snprintf(name, sizeof name, "Surface %i", c->index);
    if (!bqAddGlyphe(kGlypheElement, name, element)) {
      delete element;
      return nullptr;
    }
  }
  if (element->countOn() == 0 && Bq) Bq->warning(getLS("lsk_zone_5", true));
  return bqCreateCalcul(analysis, groupe, element, false);
}

Calcul* bqCreateMultiElementCalculOnSelection(Groupe* groupe, int analysisKey, float step,
                                              bool facing) {
  Analysis* analysis = analysisOfKey(analysisKey);
  if (!analysis) {
    if (Bq) Bq->error("bqCreateMultiElementCalculOnSelectedSurfaces : Calculateur (%i) not found",
              analysisKey);
    return nullptr;
  }
  if (!groupe) return nullptr;
  MultiElement* group = new (std::nothrow) MultiElement(nullptr, 0);
  if (!group) return nullptr;
  int empty = 0, tooLarge = 0;
  for (int i = 0; i < groupe->nbContours; i++) {
    const Contour* c = &groupe->contours[i];
    if (!c->selected || c->count < 2) continue;
    if (elementSamplingCheck(kElementZone, c->count - 1, c->points, step) == kSamplingTooMany) {
      tooLarge++;
      continue;
    }
    float o[3] = {c->plane[0], c->plane[1], c->plane[2]};
    if (facing &&
        o[0] * Observateur[0] + o[1] * Observateur[1] + o[2] * Observateur[2] + c->plane[3] < 0.0f)
      for (float& v : o) v = -v;
    Element* zone =
        elementCreate(nullptr, kElementZone, c->count - 1, c->points, step, o[0], o[1], o[2], false, false);
    if (!zone) continue;
    if (group->addSubElement(zone) < 0) {
      delete zone;
      continue;
    }
    if (zone->countOn() == 0) empty++;
  }
  // Faces too small for the step are told once for the whole selection.
  if (empty > 0 && Bq) Bq->warning(getLS("lsk_zone_6", true), empty, group->nbSubElements);
  // So are faces too large for it, which are left out.
  if (tooLarge > 0 && Bq)
    Bq->warning(getLS("lsk_zone_9", true), tooLarge, static_cast<double>(step), kElementMaxRecords);
  // Without a selected face (or without zones made) there is nothing to compute.
  if (group->nbSubElements == 0) {
    delete group;
    return nullptr;
  }
  char name[64];
  snprintf(name, sizeof name, "MultiElement-%i", group->nbSubElements);
  if (!bqAddGlyphe(kGlypheElement, name, group)) {
    delete group;
    return nullptr;
  }
  return bqCreateCalcul(analysis, groupe, group, false);
}

namespace {

// The computation's results no longer describe their scene, or what they
// were made with, for `why` (0 when no input says why). Those ended by
// their block alone keep their file to come back with.
void dropResults(Calcul* c, unsigned why) {
  if (why != 0 && (why & ~calculInputsChanged) == 0 && c->blockKnown && c->resPath)
    c->heldPath = c->resPath;
  else
    c->heldPath.clear();
  c->state = calculNoResults;
  free(c->resPath);
  c->resPath = nullptr;
  c->isRead = 0;
  c->sceneChanged = static_cast<unsigned char>(why);
  if (calculValuesOwner == c) calculValuesOwner = nullptr;
}

// Results held for their block come back when a new computation probing
// their file would take it now: the block is compared first (cheap), the
// file probed only then. A file that is no longer taken is let go.
bool takenBack(Calcul* c) {
  if (c->heldPath.empty() || !c->blockKnown || (c->sceneChanged & ~calculInputsChanged) ||
      erasBlockChanges(c->block, c->groupe, c->analysis->key) != 0)
    return false;
  const std::string path = c->heldPath;
  if (probeFile(c, path.c_str())) return true;
  c->heldPath.clear();
  return false;
}

}  // namespace

bool calculSceneCurrent(Calcul* c) {
  if (!c || c->kind != calculSingle || !c->groupe || !c->analysis) return true;
  if (c->sceneChanged) return runsGoingOn == 0 && takenBack(c);
  // Results whose scene print is not known (printEdits 0) are not judged.
  if (!c->resPath || c->printEdits == 0 || c->state == calculNoResults) return true;
  // What the block records changes without any face edited: compared at
  // every call, as a probe of the file would compare it.
  if (c->blockKnown && runsGoingOn == 0) {
    const unsigned changes = erasBlockChanges(c->block, c->groupe, c->analysis->key);
    if (changes) {
      dropResults(c, changes);
      return false;
    }
  }
  if (c->printEdits == bqFaceEdits) return true;
  // The faces' order is not judged here: building a large scene's tree
  // reorders them, and the results go on describing the same faces.
  const bool props = scenePrintUsesProps(c->analysis->key);
  if (scenePrintsMatch(c->scenePrint, scenePrintCached(c->groupe), props, false)) {
    c->printEdits = bqFaceEdits;
    return true;
  }
  dropResults(c, calculFacesChanged);
  return false;
}

std::string calculChangesText(unsigned changes) {
  static const struct {
    unsigned bit;
    const char* key;
  } names[] = {{calculFacesChanged, "lsk_calc_changed_faces"},
               {calculSiteChanged, "lsk_calc_changed_site"},
               {calculClimateChanged, "lsk_calc_changed_climate"},
               {calculDaysChanged, "lsk_calc_changed_days"},
               {calculOptionsChanged, "lsk_calc_changed_options"}};
  std::string text;
  for (const auto& n : names) {
    if (!(changes & n.bit)) continue;
    if (!text.empty()) text += ", ";
    text += getLS(n.key, true);
  }
  return text;
}

const char* calculStaleText(const Calcul* c) {
  // Results compared with results that ended: the reason is theirs.
  if (c && !c->sceneChanged && c->comparedTo) c = c->comparedTo;
  const unsigned changes = c ? c->sceneChanged : 0;
  if (!(changes & calculInputsChanged)) return getLS("lsk_calc_7", true);
  static std::string text;
  const std::string format = getLS("lsk_calc_changed_1", true);
  char buffer[2048];
  snprintf(buffer, sizeof buffer, format.c_str(), calculChangesText(changes).c_str());
  text = buffer;
  return text.c_str();
}

bool calculResultsCurrent(Calcul* c) {
  return !c || (calculSceneCurrent(c) && (!c->comparedTo || calculSceneCurrent(c->comparedTo)));
}

void calculTakeResultsFile(Calcul* c, const char* path) {
  if (!c || !path || !c->groupe || !c->element || !c->analysis) return;
  FILE* file = fopen(path, "rb");
  if (!file) return;
  c->isRead = 0;
  const char* sceneFile = c->groupe->file ? c->groupe->file : "";
  auto leftToDo = [&](unsigned changes) {
    fclose(file);
    free(c->resPath);
    c->resPath = nullptr;
    c->state = calculNoResults;
    c->sceneChanged = static_cast<unsigned char>(changes);
    c->heldPath.clear();
  };
  // The values are the element's only when they were made with its use of
  // the highest point and its points' own orientations.
  if (calculPastHeaderTexts(file) && !elementUseMatches(c->element, file)) {
    leftToDo(0);
    const char* name = c->element->_name ? c->element->_name : "";
    if (Bq) Bq->warning(getLS("lsk_calc_use_1", true), path, daz_html_text(name).c_str());
    return;
  }
  rewind(file);
  // Values of solar access and comfort are the scene's results now only
  // when a new computation probing the file would take its header block:
  // made at the scene's site, from the climate values, the solar days and
  // the options that the settings hold now.
  StoredBlock block;
  bool read = false;
  if (usesBlock(c)) {
    std::string damage;
    read = erasResultsBlock(file, &block, &damage);
    if (!read && !damage.empty()) {
      leftToDo(0);
      if (Bq) Bq->warning(getLS("lsk_calc_block_1", true), path, daz_html_text(damage).c_str());
      return;
    }
    // A file without a block is read as it is: reading it says what it lacks.
    const unsigned changes = read ? erasBlockChanges(block, c->groupe, c->analysis->key) : 0;
    if (changes) {
      leftToDo(changes);
      // Taken back, like results that ended so, once the block is taken.
      holdForBlock(c, path, block, changes);
      if (Bq) Bq->warning(getLS("lsk_calc_inputs_2", true), path, sceneFile, calculChangesText(changes).c_str());
      return;
    }
  }
  if (fseek(file, 0, SEEK_SET) != 0) {
    leftToDo(0);
    return;
  }
  const SceneFound scene = sceneOfFile(c, file);
  if (scene == kNoResultsTag) {  // a damaged file: reading it tells so
    fclose(file);
    replacePath(c, path);
    c->state = calculPartial;
    return;
  }
  if (scene != kSameScene) {
    // Another scene, or a print that cannot be read: nothing of the file is
    // shown as the scene's results.
    leftToDo(scene == kOtherScene ? calculFacesChanged : 0);
    if (!Bq) return;
    if (scene == kOtherScene)
      Bq->warning(getLS("lsk_calc_8", true), path, sceneFile);
    else
      Bq->warning(getLS("lsk_calc_print_1", true), path);
    return;
  }
  replacePath(c, path);
  calculKnowsScene(c);
  c->state = calculPartial;
  // The block read above is the file's: known as it is.
  c->block = block;
  c->blockKnown = read;
  // The size of a solar-access or comfort record follows the days of the
  // file, which only reading it sets: those are taken as counted.
  if (countsEveryPoint(c, file, usesBlock(c) ? 0 : -1, false)) c->state = calculComplete;
  fclose(file);
}

void calculTakeResultsSite(Groupe* scene, int analysisKey, const char* path) {
  if (!scene || !path || (analysisKey != kSolarAccess && analysisKey != kComfort)) return;
  FILE* file = fopen(path, "rb");
  if (!file) return;
  StoredBlock block;
  if (erasResultsBlock(file, &block)) erasBlockSite(block, &scene->site);
  fclose(file);
}

namespace {

// The whole content of a file; false when it cannot be read.
bool readWhole(const char* path, std::string* out) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  out->clear();
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) out->append(buffer, n);
  const bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// Writes the bytes whole under `part`; false (and no file) when it cannot.
bool writePart(const std::string& part, const std::string& bytes) {
  FILE* file = fopen(part.c_str(), "wb");
  if (!file) return false;
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && fflush(file) == 0;
  if (fclose(file) != 0 || !written) {
    remove(part.c_str());
    return false;
  }
  return true;
}

// Writes the bytes under a temporary name beside `path` and renames it
// into place, so that a failed write never leaves half a results file.
bool writeWhole(const char* path, const std::string& bytes) {
  const std::string part = std::string(path) + ".part";
  if (!writePart(part, bytes)) return false;
  if (rename(part.c_str(), path) != 0) {
    remove(part.c_str());
    return false;
  }
  return true;
}

// Whether a registered computation other than `c` has its results at `path`.
bool calculReadingFile(const Calcul* c, const char* path) {
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    const Calcul* other = static_cast<const Calcul*>(calculGlyphes->items[i].data);
    if (other && other != c && other->resPath && strcmp(other->resPath, path) == 0) return true;
  }
  return false;
}

// The header lines that name what the results describe.
constexpr int kHeaderSceneLine = 3;
constexpr int kHeaderElementLine = 4;

// Whether the computation has results that can follow a change of name of
// its scene's file or of its element: complete or stopped part-way, and
// describing the scene as it is.
bool resultsFollow(Calcul* c) {
  return c->kind == calculSingle && c->resPath && c->state != calculNoResults && calculSceneCurrent(c);
}

// The bytes of the computation's results file with the header text of
// `line` (its '<' to its '>') replaced by `now`; with `former`, only when
// it holds that text. False when it cannot be read so.
bool followedBytes(Calcul* c, int line, const char* former, const std::string& now, std::string* bytes) {
  if (!readWhole(c->resPath, bytes)) return false;
  size_t at = 0;
  for (int k = 1; k < line && at != std::string::npos; k++) {
    at = bytes->find('\n', at);
    if (at != std::string::npos) at++;
  }
  if (at == std::string::npos || at >= bytes->size() || (*bytes)[at] != '<') return false;
  const size_t end = bytes->find_first_of(">\n", at);
  if (end == std::string::npos || (*bytes)[end] != '>') return false;
  if (former && bytes->compare(at + 1, end - at - 1, former) != 0) return false;
  bytes->replace(at + 1, end - at - 1, now);
  return true;
}

// The results name of the computation as it is named now, into `name`
// (kResPathSize bytes): false when there is none, or when another
// registered computation reads that file, which would read these values as
// its own.
bool followedName(Calcul* c, char* name) {
  if (!c->resFileName(name)) return false;
  return strcmp(name, c->resPath) == 0 || !calculReadingFile(c, name);
}

// The results of one computation given to its scene's new file: the bytes
// of its results file with the scene's path of the header replaced, under
// the name the new file gives. Only results that describe the scene as it
// is, written for the former file, follow it.
bool followSceneFile(Calcul* c, const char* formerPath) {
  std::string bytes;
  char name[kResPathSize];
  if (!resultsFollow(c) ||
      !followedBytes(c, kHeaderSceneLine, headerText(formerPath).c_str(), headerText(c->groupe->file), &bytes) ||
      !followedName(c, name))
    return false;
  // A file under that name holds this element's results of what the new
  // file held before it was saved over: kept aside, not overwritten.
  if (strcmp(name, c->resPath) != 0 && access(name, F_OK) == 0 && !keepAside(name, "lsk_calc_9", false))
    return false;
  if (!writeWhole(name, bytes)) return false;
  replacePath(c, name);
  return true;
}

// Results of a renamed element on their way to its new name: written whole
// beside the file they go to, under its name and ".part". `path` is empty
// when they cannot go there.
struct Following {
  Calcul* calcul;
  std::string path;
};

// Prepares the results of a computation of the renamed element. They cannot
// follow when their file cannot be read, when a file stands already under
// the new name (never written over) or another computation reads it, or
// when the folder cannot be written.
Following prepareFollowing(Calcul* c) {
  std::string bytes;
  char name[kResPathSize];
  if (!followedBytes(c, kHeaderElementLine, nullptr, headerElementName(c->element), &bytes) ||
      !followedName(c, name))
    return {c, ""};
  if (strcmp(name, c->resPath) != 0 && access(name, F_OK) == 0) return {c, ""};
  if (!writePart(std::string(name) + ".part", bytes)) return {c, ""};
  return {c, name};
}

// The prepared results in place of the former ones: the computation reads
// them from their new name. The former file goes when it lies in the
// results folder and no other registered computation reads it; a file the
// user opened from elsewhere stays where it is.
bool takeFollowing(const Following& f) {
  Calcul* c = f.calcul;
  const std::string part = f.path + ".part";
  const bool moved = f.path != c->resPath;
  if ((moved && access(f.path.c_str(), F_OK) == 0) || rename(part.c_str(), f.path.c_str()) != 0) {
    remove(part.c_str());
    return false;
  }
  const std::string former = c->resPath;
  replacePath(c, f.path.c_str());
  const char* dir = Bq ? Bq->tempDir : "";
  if (moved && *dir && former.compare(0, strlen(dir), dir) == 0 && !calculReadingFile(c, former.c_str()))
    remove(former.c_str());
  return true;
}

// One line of a list of computations for the user: its analysis, its scene
// and the file that holds its results.
std::string followingItem(const Calcul* c) {
  const Glyphe* scene = bqGetGlypheByData(kGlypheModele, c->groupe);
  const char* title = scene && scene->title ? scene->title : c->groupe->file ? c->groupe->file : "?";
  const char* file = c->resPath ? daz_filename_name(c->resPath) : nullptr;
  char item[1024];
  snprintf(item, sizeof item, getLS("lsk_calc_rename_2", true), Key2Str(static_cast<short>(c->analysis->key)),
           daz_html_text(title).c_str(), daz_html_text(file ? file : "").c_str());
  return item;
}

// The list of the computations whose results cannot follow, at most ten
// lines and how many more.
std::string followingList(const std::vector<Following>& list) {
  constexpr size_t kShown = 10;
  std::string text;
  size_t n = 0;
  for (const Following& f : list) {
    if (n++ < kShown) text += followingItem(f.calcul);
  }
  if (n > kShown) {
    char more[128];
    snprintf(more, sizeof more, getLS("lsk_calc_rename_4", true), static_cast<int>(n - kShown));
    text += more;
  }
  return text;
}

}  // namespace

int calculFollowSceneFile(Groupe* groupe, const char* formerPath) {
  if (!groupe || !groupe->file || !formerPath || strcmp(groupe->file, formerPath) == 0) return 0;
  int moved = 0;
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (c && c->groupe == groupe && followSceneFile(c, formerPath)) moved++;
  }
  return moved;
}

bool calculFollowElementName(Element* element, const char* formerName) {
  if (!element) return true;
  std::vector<Following> ready, blocked;
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (!c || c->element != element || !c->groupe || !c->analysis || !resultsFollow(c)) continue;
    Following f = prepareFollowing(c);
    (f.path.empty() ? blocked : ready).push_back(f);
  }
  const std::string names[2] = {daz_html_text(formerName ? formerName : ""),
                                daz_html_text(element->_name ? element->_name : "")};
  if (!blocked.empty() &&
      (!Bq || !Bq->ask(getLS("lsk_calc_rename_1", true), names[0].c_str(), names[1].c_str(),
                       followingList(blocked).c_str()))) {
    for (const Following& f : ready) remove((f.path + ".part").c_str());
    return false;
  }
  std::vector<Following> lost;
  for (const Following& f : ready)
    if (!takeFollowing(f)) lost.push_back(f);
  const std::string told = lost.empty() ? "" : followingList(lost);
  // What cannot follow is to do again; its former file stays as it was.
  for (const std::vector<Following>* list : {&blocked, &lost})
    for (const Following& f : *list) dropResults(f.calcul, 0);
  if (!lost.empty() && Bq) Bq->warning(getLS("lsk_calc_rename_3", true), names[1].c_str(), told.c_str());
  return true;
}

void calculKeptAsideInto(std::vector<CalculKeptFile>* list) { keptAsideList = list; }

int calculCheckScenes() {
  int changed = 0;
  for (int i = 0; calculGlyphes && i < calculGlyphes->count; i++) {
    Calcul* c = static_cast<Calcul*>(calculGlyphes->items[i].data);
    if (!c) continue;
    // Ended before and current now: given back; the other way: made to do.
    const bool ended = c->sceneChanged != 0;
    if (calculSceneCurrent(c) == ended) changed++;
  }
  return changed;
}

void draw_comparedTo(Groupe* groupe) {
  if (!groupe) return;
  glColor4f(0.6f, 0.6f, 0.6f, 1.0f);
  for (int i = 0; i < groupe->nbContours; i++) FRAME_CONTOUR(&groupe->contours[i]);
}

int bqSortValueCode = 0;

namespace {

const char* entryTitleOf(int kind, void* data) {
  if (!data) return "";
  const Glyphe* entry = bqGetGlypheByData(kind, data);
  return entry && entry->title ? entry->title : "";
}

}  // namespace

const char* bqSortValueStr(Glyphe* entry) {
  const Calcul* calcul = entry ? static_cast<const Calcul*>(entry->data) : nullptr;
  if (!calcul) return "";
  switch (bqSortValueCode) {
    case kGlypheModele: return entryTitleOf(kGlypheModele, calcul->groupe);
    case kGlypheElement: return entryTitleOf(kGlypheElement, calcul->element);
    case kGlypheAnalysis:
      if (!calcul->analysis) return "";
      return entryTitleOf(kGlypheAnalysis, reinterpret_cast<void*>(static_cast<intptr_t>(calcul->analysis->key)));
    case 1000:
      if (calcul->state == calculPartial) return "1";
      if (calcul->state == calculComplete) return "2";
      return "0";
    default: return "";
  }
}
