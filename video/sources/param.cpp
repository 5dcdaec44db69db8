/*
 * Turns a keyword parameter file into the encoder's global settings and later answers look-ups of
 * input file names. ReadParamFile clears the list state and hands lines to keywordLine, which
 * stores a value or passes it to another module's setter and marks optionSeen; after the last line
 * the marks show which options are missing or conflict. Input lists go through addListLine, which
 * fills inputFileEntries, and GetNthInputFileName maps a frame number to a name from that list.
 * The settings live in globals, so a second run in the same process needs ResetParamSettings
 * first.
 */
#include "video/sources/param.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/mpeg.h"
#include "video/sources/postdct.h"
#include "video/sources/psearch.h"
#include "video/sources/pframe.h"
#include "video/sources/rate.h"
#include "video/sources/readframe.h"
#include "video/sources/frame_overrides.h"
#include "video/sources/tune.h"

// Entries 0 to LAST_OPTION stand for mandatory keywords, and ReadParamFile fails if one is still 0
// at the end. Entries above LAST_OPTION are optional and matter where options are checked against
// each other.
int optionSeen[NUM_OPTIONS];
// The order must match the option numbers, because the missing-option message picks its text by
// index.
const char* const optionText[LAST_OPTION + 1] = {
    "GOP_SIZE", "PATTERN",    "PIXEL",     "PQSCALE", "OUTPUT",       "RANGE",
    "PSEARCH_ALG", "IQSCALE", "INPUT_DIR", "INPUT_CONVERT", "INPUT", "BQSCALE",
    "BASE_FILE_FORMAT", "SLICES_PER_FRAME", "BSEARCH_ALG", "REFERENCE_FRAME"};

std::string currentPath = ".";
std::string currentGOPPath = ".";
std::string currentFramePath = ".";
std::string inputConversion;
std::string ioConversion;
std::string slaveConversion;
std::string yuvConversion;
std::string outputFileName;
std::string userDataFileName;
std::string specificsFile;
std::string specificsDefines;

int numInputFiles = 0;
int stdinUsed = 0;
int forceIalign = 0;
int parallelTestFrames = 10;
int parallelTimeChunks = 60;
int tuneingOn = 0;
int yuvWidth = 0, yuvHeight = 0;
int realWidth = 0, realHeight = 0;
int outputWidth = 0, outputHeight = 0;
int GammaCorrection = 0;
float GammaValue = 1.0f;
int numInputFileEntries = 0;
int numMachines = 0;

namespace {

// Entries are in frame order: each covers the next count frame numbers after those of the entries
// before it.
std::vector<InputListEntry> inputFileEntries;
std::vector<MachineEntry> machines;
// Noted when BASE_FILE_FORMAT is read but checked after the whole file, since the size and format
// keywords may come later.
int yuvUsed = 0;
// Where the last file-name look-up stopped.
int lastN = 0, lastEntry = 0, lastFramesBefore = 0;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Removes trailing blanks and control characters (code 14 or below). Bytes above
// 127 are text, not control characters, and stay.
void trimEnd(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    // The limit of 14 takes in the carriage return (13) of CR LF files, which ReadLine leaves at
    // the end of the line.
    if (c == ' ' || c == '\t' || c <= 14)
      s.pop_back();
    else
      break;
  }
}

bool startsWith(const std::string& s, const char* prefix) {
  // compare clips its range to the string's length, so a line shorter than the prefix is simply
  // unequal.
  return s.compare(0, strlen(prefix), prefix) == 0;
}

// The value after a keyword: the rest of the line without leading blanks.
std::string valueAfter(const std::string& line, size_t keywordLength) {
  // The line can be shorter than the length given: SPECIFICS_DEFINES passes 17 after matching 16
  // letters. Without this test the pointer below could land beyond the terminator.
  if (keywordLength >= line.size()) return std::string();
  return std::string(SkipSpacesTabs(line.c_str() + keywordLength));
}

bool isStdin(const std::string& v) { return startsWith(v, "stdin") || startsWith(v, "STDIN"); }

// The number of frames on stdin is not known, so the count is the largest int. One entry is
// claimed although no list element is added for it; GetNthInputFileName must therefore test
// stdinUsed before it indexes the list.
void selectStdin() {
  stdinUsed = 1;
  numInputFiles = 2147483647;
  numInputFileEntries = 1;
}

// Reads eight rows of eight integers into a matrix (natural order).
bool readMatrix(FILE* f, int* matrix, bool intra) {
  const char* name = intra ? "IQTABLE" : "NIQTABLE";
  const char* warn = intra ? "IQTable" : "NIQTable";
  std::string line;
  for (int row = 0; row < 8; row++) {
    int v[8];
    // The eight rows must follow the keyword line directly, as a comment or blank line among them
    // fails the scan. Rows stored before a failure stay in the matrix.
    if (!ReadLine(f, line) ||
        sscanf(line.c_str(), "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
               &v[5], &v[6], &v[7]) != 8) {
      fprintf(stderr, "Line %d of %s doesn't have 8 elements!\n", row, name);
      return false;
    }
    for (int col = 0; col < 8; col++) {
      // Values out of range are clamped with a warning rather than refused: 300 becomes 255, and 0
      // or -4 becomes 1.
      if (v[col] < 1 || v[col] > 255) {
        fprintf(stderr, "Warning:  %s Element %1d,%1d (%d) corrected to 1-255.\n", warn, row + 1,
                col + 1, v[col]);
        v[col] = v[col] > 255 ? 255 : 1;
      }
      matrix[8 * row + col] = v[col];
    }
  }
  if (intra && matrix[0] != 8) {
    fprintf(stderr, "Warning:  IQTable Element 1,1 reset to 8, since it must be 8.\n");
    matrix[0] = 8;
  }
  return true;
}

// "%dx%d": false leaves the numbers as they were.
bool readSize(const std::string& v, int* w, int* h) {
  int a, b;
  if (sscanf(v.c_str(), "%dx%d", &a, &b) != 2) return false;
  *w = a;
  *h = b;
  return true;
}

// Values that later divide or fill a field of the stream are checked here, so an
// encoding run never starts with them.
bool checkRange(const char* keyword, int value, int low, int high) {
  if (value >= low && value <= high) return true;
  fprintf(stderr, "ERROR:  %s %d is out of range (%d to %d)\n", keyword, value, low, high);
  return false;
}

// Appends one list line (already trimmed). Returns false after an error message.
bool addListLine(const std::string& line);

// Runs the text between the first and last backquote and feeds each output line back to
// addListLine, so the output may hold plain names, ranges or further commands. That mutual
// recursion is why addListLine is declared above. Backquotes inside the command stay part of it,
// and text after the last one is ignored.
bool runListCommand(const std::string& line) {
  size_t open = line.find('`');
  size_t close = line.rfind('`');
  // With a single backquote both searches find the same position.
  if (close == open) {
    fprintf(stderr, "ERROR:  Input list command without a closing backquote: %s\n", line.c_str());
    return false;
  }
  std::string command = line.substr(open + 1, close - open - 1);
  // The command is the user's own shell text; it runs in the input directory,
  // whose name is quoted so that any path works.
  std::string full;
  if (optionSeen[OPTION_INPUT_DIR]) {
    // Inside single quotes the shell takes every character literally except the quote itself, so
    // each quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : currentPath) {
      if (c == '\'')
        quoted += "'\\''";
      else
        quoted += c;
    }
    quoted += "'";
    full = "(cd " + quoted + "; " + command + ")";
  } else {
    full = "(" + command + ")";
  }
  FILE* p = popen(full.c_str(), "r");
  if (!p) {
    fprintf(stderr, "Command failed! Could not open piped command:\n%s\n", full.c_str());
    return true;
  }
  std::string out;
  bool ok = true;
  while (ReadLine(p, out)) {
    trimEnd(out);
    if (out.empty() || out[0] == '#') continue;
    // A refused line does not stop the loop: the rest of the output is still read, so the command
    // can finish writing and later bad lines get their messages too.
    if (!addListLine(out)) ok = false;
  }
  int status = pclose(p);
  // The exit status is known only once the command has ended, by which time its lines are already
  // in the list. A nonzero status still fails the whole list.
  if (status != 0) {
    fprintf(stderr, "ERROR:  Input list command failed (status %d):\n%s\n", status, full.c_str());
    return false;
  }
  return ok;
}

// Moves p past the digits it collects. Callers may ignore an empty result because atoi reads empty
// text as 0: "[-5]" runs from 0 to 5.
bool parseDigits(const char*& p, std::string& digits) {
  digits.clear();
  while (*p >= '0' && *p <= '9') digits.push_back(*p++);
  return !digits.empty();
}

// Parses a name followed by a bracketed range. For "pic*.yuv [001-010]" the prefix is "pic", the
// suffix ".yuv", first 1, last 10, step 1, count 10 and digits 3, so the third frame is
// pic003.yuv. The entry may be partly filled when false is returned, and addListLine then drops
// it.
bool addRange(const std::string& line, InputListEntry& e) {
  size_t star = line.find('*');
  const char* p;
  if (star != std::string::npos) {
    e.prefix = line.substr(0, star);
    size_t end = line.find_first_of(" \t", star + 1);
    e.suffix = line.substr(star + 1, end == std::string::npos ? std::string::npos : end - star - 1);
    e.sameName = 0;
    p = line.c_str() + (end == std::string::npos ? line.size() : end);
  } else {
    fprintf(stderr, "WARNING: expanding non-star regular expression\n");
    // Without a star the name ends at the first blank and stands for every frame of the range,
    // which sameName records. If there is no blank, p ends up at the terminator and the test for
    // '[' refuses the line.
    size_t end = line.find_first_of(" \t");
    e.prefix = line.substr(0, end);
    e.suffix.clear();
    e.sameName = 1;
    p = line.c_str() + (end == std::string::npos ? line.size() : end);
  }
  p = SkipSpacesTabs(p);
  if (*p != '[') {
    fprintf(stderr, "ERROR:  Invalid input file expansion expression (no '[')\n");
    return false;
  }
  p++;
  std::string firstText, lastText, stepText;
  parseDigits(p, firstText);
  if (*p != '-') {
    fprintf(stderr, "ERROR:  Invalid input file expansion expression (no '-')\n");
    return false;
  }
  p++;
  parseDigits(p, lastText);
  // Numbers too long for an int are refused rather than wrapped.
  if (firstText.size() > 9 || lastText.size() > 9) {
    fprintf(stderr, "ERROR:  Invalid input file expansion expression (number too large)\n");
    return false;
  }
  e.first = atoi(firstText.c_str());
  e.last = atoi(lastText.c_str());
  if (e.last < e.first) {
    fprintf(stderr, "ERROR:  Beginning of input range is higher than end.\n");
    return false;
  }
  e.step = 1;
  if (*p == '+') {
    p++;
    parseDigits(p, stepText);
    // A step that is too long is turned into 0, and a '+' with no digits also gives 0, so both are
    // refused by the test for a step below 1. That test also protects the division that computes
    // count.
    e.step = stepText.size() > 9 ? 0 : atoi(stepText.c_str());
  }
  if (*p != ']') {
    fprintf(stderr, "ERROR:  Invalid input file expansion expression (no ']')\n");
    return false;
  }
  if (e.step < 1) {
    fprintf(stderr, "ERROR:  Invalid input file expansion expression (step below 1)\n");
    return false;
  }
  e.count = (e.last - e.first + 1) / e.step;
  e.isPattern = 1;
  // A leading zero in the first number asks for padding to that number's width: "001" gives 3. A
  // lone "0" or a number such as "12" gives -1, which means no padding.
  e.digits = (firstText.size() > 1 && firstText[0] == '0') ? static_cast<int>(firstText.size()) : -1;
  return true;
}

// Sorts a line by its ends: a leading backquote marks a command, a trailing ']' a range, and
// anything else is a file name. The trim must come first, or a trailing blank or carriage return
// would hide the ']'. Blank and '#' lines count as success and add nothing.
bool addListLine(const std::string& raw) {
  std::string line = raw;
  trimEnd(line);
  if (line.empty() || line[0] == '#') return true;
  if (*SkipSpacesTabs(line.c_str()) == '\0') return true;
  if (line[0] == '`') return runListCommand(line);
  InputListEntry e{};
  if (line.back() != ']') {
    e.prefix = line;
    e.isPattern = 0;
    e.count = 1;
    // Such a file holds many frames, so one line becomes a numbered pattern: the line plus 1.jpg,
    // 2.jpg and so on. This needs baseFormat and currentPath already set, so BASE_FILE_FORMAT and
    // INPUT_DIR must precede the list.
    if (baseFormat == JMOVIE_FILE_TYPE) {
      e.suffix = ".jpg";
      e.isPattern = 1;
      e.sameName = 0;
      e.digits = -1;
      e.first = 1;
      e.step = 1;
      int32_t frames = 0;
      std::string path = currentPath + "/" + line;
      FILE* f = fopen(path.c_str(), "rb");
      if (!f) {
        perror(path.c_str());
      } else {
        // The frame count is read as four raw bytes at offset 16, in the host's byte order. If the
        // file cannot be opened or read, the entry stays with count 0 and look-ups step over it.
        if (fseek(f, 16, SEEK_SET) != 0 || fread(&frames, 4, 1, f) != 1) {
          perror("Error in reading number of frames in JMOVIE");
          frames = 0;
        }
        fclose(f);
      }
      e.count = frames;
      e.last = frames - 1;
    }
  } else if (!addRange(line, e)) {
    return false;
  }
  // The sum is formed in 64 bits because it could overflow an int. Keeping the total within int
  // also keeps the running sums in GetNthInputFileName in range.
  if (static_cast<int64_t>(numInputFiles) + e.count > 2147483647) {
    fprintf(stderr, "ERROR:  The input list names more frames than can be counted\n");
    return false;
  }
  inputFileEntries.push_back(e);
  numInputFileEntries = static_cast<int>(inputFileEntries.size());
  numInputFiles += e.count;
  return true;
}

}  // namespace

// False means the end of the file with nothing read. An empty line returns true with an empty
// string, and a last line without a newline is still delivered. The newline is dropped, but a
// carriage return is kept.
bool ReadLine(FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  return any;
}

// The result points into the caller's string, so it is valid only as long as that string is
// unchanged.
const char* SkipSpacesTabs(const char* start) {
  while (isBlank(*start)) start++;
  return start;
}

// Consumes the list up to its terminator and returns 0 at the first refused line. Reaching the end
// of the file without a terminator counts as success.
int ReadInputFileNames(FILE* fpointer, const char* endInput) {
  std::string line;
  size_t endLength = strlen(endInput);
  while (ReadLine(fpointer, line)) {
    // The line is not trimmed here, so the terminator must start in the first column; text after
    // it is ignored.
    if (line.compare(0, endLength, endInput) == 0) break;
    // With stdin the list is still read through to its terminator, so its names do not reach the
    // keyword parser.
    if (stdinUsed) continue;
    if (!addListLine(line)) return 0;
  }
  return 1;
}

// Returns an empty string for stdin, a negative number or a frame past the end of the list. Each
// successful look-up is remembered, so frames asked for in rising order do not scan the list from
// the start again.
std::string GetNthInputFileName(int n) {
  if (stdinUsed || n < 0) return std::string();
  int entry = 0, before = 0;
  // The remembered entry is usable only if n is not below the last frame found, because the search
  // below moves forward only. An earlier frame restarts at entry 0.
  if (n >= lastN && lastEntry < numInputFileEntries) {
    entry = lastEntry;
    before = lastFramesBefore;
  }
  // With counts 3 and 5, frame 4 passes the first entry, leaving before at 3 and entry at 1; the
  // frame is then number 1, counted from 0, within the second entry.
  while (entry < numInputFileEntries && n >= before + inputFileEntries[entry].count) {
    before += inputFileEntries[entry].count;
    entry++;
  }
  if (entry >= numInputFileEntries) return std::string();
  lastN = n;
  lastEntry = entry;
  lastFramesBefore = before;
  const InputListEntry& e = inputFileEntries[entry];
  if (e.sameName) return e.prefix;
  if (!e.isPattern) return e.prefix;
  int number = e.first + (n - before) * e.step;
  char digits[48];
  if (e.digits == -1) {
    snprintf(digits, sizeof(digits), "%d", number);
  } else if (e.digits == 0) {
    digits[0] = '\0';
  } else {
    char wide[40];
    // The number is right-aligned with blanks, its last width characters are taken, and blanks
    // become zeros: 7 with width 3 gives the tail "  7" and then "007".
    snprintf(wide, sizeof(wide), "%32d", number);
    int width = e.digits > 32 ? 32 : e.digits;
    const char* tail = wide + strlen(wide) - width;
    int i = 0;
    for (; i < width; i++) digits[i] = tail[i] == ' ' ? '0' : tail[i];
    digits[i] = '\0';
  }
  return e.prefix + digits + e.suffix;
}

// Reads up to END_PARALLEL or the end of the file. A plain line holds machine, user and
// executable; a REMOTE line adds a parameter file as a fourth word.
void ReadMachineNames(FILE* fpointer) {
  std::string line;
  while (ReadLine(fpointer, line)) {
    if (startsWith(line, "END_PARALLEL")) break;
    trimEnd(line);
    if (line.empty() || line[0] == '#') continue;
    MachineEntry m{};
    // The scan width of 1023 leaves room for the terminator in each buffer; change the two
    // together.
    char a[1024], b[1024], c[1024], d[1024];
    if (startsWith(line, "REMOTE")) {
      m.remote = 1;
      if (sscanf(SkipSpacesTabs(line.c_str() + 6), "%1023s %1023s %1023s %1023s", a, b, c, d) == 4) {
        m.machineName = a;
        m.userName = b;
        m.executable = c;
        m.remoteParamFile = d;
      }
    } else {
      m.remote = 0;
      if (sscanf(line.c_str(), "%1023s %1023s %1023s", a, b, c) == 3) {
        m.machineName = a;
        m.userName = b;
        m.executable = c;
      }
    }
    machines.push_back(m);
  }
  numMachines = static_cast<int>(machines.size());
}

// value x scale rounded half up, or -1 when that is no number or lies beyond an
// int (atof gives infinities and NaN, and casting them is undefined): every
// code of the tables is a small positive number, so -1 matches none.
static int RoundedScaled(float value, float scale) {
  float scaled = value * scale + 0.5f;
  // The test is written as a negated "in range" because comparisons with NaN are false, so NaN
  // also ends in -1. The bound is the largest float below 2^31.
  if (!(scaled >= 0.0f && scaled < 2147483520.0f)) return -1;
  return static_cast<int>(scaled);
}

int GetFrameRate(const char* p) {
  // Comparing whole thousandths avoids testing floats for equality: "29.97" becomes 29970 and
  // gives code 4. The table needs that precision, so "23.98" (23980) is refused.
  int thousands = RoundedScaled(static_cast<float>(atof(p)), 1000.0f);
  switch (thousands) {
    case 23976: return 1;
    case 24000: return 2;
    case 25000: return 3;
    case 29970: return 4;
    case 30000: return 5;
    case 50000: return 6;
    case 59940: return 7;
    case 60000: return 8;
    default:
      fprintf(stderr, "INVALID FRAME RATE: %s frames/sec\n", p);
      return 0;
  }
}

int GetAspectRatio(const char* p) {
  int v = RoundedScaled(static_cast<float>(atof(p)), 10000.0f);
  // The position in the table plus one is the code: 1.0 scales to 10000 and gives 1, 0.6735 gives
  // 2 and 1.2015 gives 14. A ratio must match to four decimals; there is no search for the
  // nearest.
  static const int table[14] = {10000, 6735,  7031,  7615,  8055,  8437,  8935,
                                9157,  9815,  10255, 10695, 10950, 11575, 12015};
  for (int i = 0; i < 14; i++)
    if (v == table[i]) return i + 1;
  fprintf(stderr, "INVALID ASPECT RATIO: %s frames/sec\n", p);
  return 0;
}

// An empty list leaves nothing to convert and succeeds; otherwise the result is 0 with a message.
int JM2JPEG() {
  if (numInputFileEntries == 0) return 1;
  if (stdinUsed) {
    fprintf(stderr, "ERROR: JMovie format not supported with stdin yet.\n");
    return 0;
  }
  fprintf(stderr, "ERROR:  This has not been compiled with JPEG support\n");
  return 0;
}

// These three accept their calls and do nothing, so parameter files with the related keywords
// still parse.
void SetIOConvert(int) {}
void SetParallelPerfect(int) {}
void SetRemoteShell(const char*) {}

// Clears state that ReadParamFile leaves alone, such as stdinUsed, yuvUsed and the matrices.
// Without this call a second run would inherit them, for example still ignoring its input list
// because the first run used stdin.
void ResetParamSettings() {
  for (int& f : optionSeen) f = 0;
  currentPath = currentGOPPath = currentFramePath = ".";
  inputConversion.clear();
  ioConversion.clear();
  slaveConversion.clear();
  yuvConversion.clear();
  outputFileName.clear();
  userDataFileName.clear();
  specificsFile.clear();
  specificsDefines.clear();
  numInputFiles = 0;
  stdinUsed = 0;
  forceIalign = 0;
  tuneingOn = 0;
  yuvWidth = yuvHeight = realWidth = realHeight = 0;
  outputWidth = outputHeight = 0;
  GammaCorrection = 0;
  GammaValue = 1.0f;
  inputFileEntries.clear();
  numInputFileEntries = 0;
  machines.clear();
  numMachines = 0;
  yuvUsed = 0;
  lastN = lastEntry = lastFramesBefore = 0;
  specificsOn = 0;
  forceEncodeLast = 0;
  mult_seq_headers = 0;
  gopSize = 100;
  frameRate = 5;
  frameRateRounded = 30;
  frameRateInteger = 1;
  aspectRatio = 1;
  referenceFrameGiven = 0;
  // The defaults are copied element by element because IQTABLE and NIQTABLE overwrite these arrays
  // in place.
  for (int i = 0; i < 64; i++) {
    qtable[i] = default_qtable[i];
    niqtable[i] = default_niqtable[i];
  }
  customQtable = customNIQtable = 0;
  ResetRateSettings();
  ResetTuneSettings();
  ResetSearchSettings();
}

// While a flag is 0, ProcessRefFrame passes a null matrix to the sequence header, so that matrix
// is not loaded into the stream. Set it only after the whole matrix has been read.
int customQtable = 0;
int customNIQtable = 0;

namespace {

// One keyword line. Returns false after a message when the line is refused.
bool keywordLine(FILE* f, const std::string& line, int function) {
  // Keywords match as prefixes, so a longer name must be tested before a shorter one that begins
  // it: FRAME_INPUT_DIR before FRAME_INPUT, PARALLEL_PERFECT before PARALLEL. An unknown keyword
  // is ignored and returns true.
  auto is = [&line](const char* k) { return startsWith(line, k); };
  auto val = [&line](const char* k) { return valueAfter(line, strlen(k)); };
  switch (line[0]) {
    case 'A':
      if (is("ASPECT_RATIO")) {
        std::string v = val("ASPECT_RATIO");
        aspectRatio = GetAspectRatio(v.c_str());
        optionSeen[OPTION_ASPECT_RATIO] = 1;
        if (aspectRatio == 0) return false;
      }
      break;
    case 'B':
      if (is("BQSCALE")) {
        int q = atoi(val("BQSCALE").c_str());
        // atoi gives 0 for text that is not a number, so this test refuses such values along with
        // those out of range.
        if (!checkRange("BQSCALE", q, 1, 31)) return false;
        SetBQScale(q);
        optionSeen[OPTION_BQSCALE] = 1;
      } else if (is("BASE_FILE_FORMAT")) {
        std::string v = val("BASE_FILE_FORMAT");
        if (!SetFileFormat(v.c_str())) {
          fprintf(stderr, "ERROR:  Invalid file format:  <%s>\n", v.c_str());
          return false;
        }
        if (startsWith(v, "YUV") || v == "Y") yuvUsed = 1;
        optionSeen[OPTION_BASE_FORMAT] = 1;
      } else if (is("BSEARCH_ALG")) {
        std::string v = val("BSEARCH_ALG");
        if (!SetBSearchAlg(v.c_str())) return false;
        optionSeen[OPTION_BSEARCH_ALG] = 1;
      } else if (is("BIT_RATE")) {
        if (!setBitRate(val("BIT_RATE").c_str())) return false;
        optionSeen[OPTION_BIT_RATE] = 1;
      } else if (is("BUFFER_SIZE")) {
        if (!setBufferSize(val("BUFFER_SIZE").c_str())) return false;
        optionSeen[OPTION_BUFFER_SIZE] = 1;
      }
      break;
    case 'C':
      if (is("CDL_FILE")) {
        specificsFile = val("CDL_FILE");
        specificsOn = 1;
        optionSeen[OPTION_SPECIFICS] = 1;
      } else if (is("CDL_DEFINES")) {
        specificsDefines = val("CDL_DEFINES");
        optionSeen[OPTION_DEFS_SPECIFICS] = 1;
      }
      break;
    case 'F':
      if (is("FRAME_INPUT_DIR")) {
        currentFramePath = val("FRAME_INPUT_DIR");
        if (isStdin(currentFramePath)) selectStdin();
      } else if (is("FRAME_INPUT")) {
        // The function argument selects the list to read: 0 takes INPUT, 1 GOP_INPUT and 2
        // FRAME_INPUT. Otherwise the list is not consumed here, and its lines go through the loop
        // in ReadParamFile like any other line.
        if (function == 2 && !ReadInputFileNames(f, "FRAME_END_INPUT")) return false;
      } else if (is("FORCE_I_ALIGN")) {
        forceIalign = 1;
      } else if (is("FORCE_ENCODE_LAST_FRAME")) {
        forceEncodeLast = 1;
      } else if (is("FRAME_RATE")) {
        std::string v = val("FRAME_RATE");
        frameRate = GetFrameRate(v.c_str());
        // The table is indexed before an invalid rate is refused below, so it needs an entry for
        // code 0.
        static const int rounded[9] = {1, 24, 24, 25, 30, 30, 50, 60, 60};
        frameRateRounded = rounded[frameRate];
        // Codes 1, 4 and 7 are 23.976, 29.97 and 59.94 frames per second. For these,
        // IncrementTCTime adds its time-code correction.
        if (frameRate % 3 == 1) frameRateInteger = 0;
        optionSeen[OPTION_FRAME_RATE] = 1;
        if (frameRate == 0) return false;
      }
      break;
    case 'G':
      if (is("GOP_SIZE")) {
        SetGOPSize(atoi(val("GOP_SIZE").c_str()));
        optionSeen[OPTION_GOP] = 1;
      } else if (is("GOP_INPUT_DIR")) {
        currentGOPPath = val("GOP_INPUT_DIR");
        if (isStdin(currentGOPPath)) selectStdin();
      } else if (is("GOP_INPUT")) {
        if (function == 1 && !ReadInputFileNames(f, "GOP_END_INPUT")) return false;
      } else if (is("GAMMA")) {
        GammaCorrection = 1;
        GammaValue = static_cast<float>(atof(val("GAMMA").c_str()));
        optionSeen[OPTION_GAMMA] = 1;
      }
      break;
    case 'I':
      if (is("IQSCALE")) {
        if (!SetIQScale(atoi(val("IQSCALE").c_str()))) return false;
        optionSeen[OPTION_IQSCALE] = 1;
      } else if (is("INPUT_DIR")) {
        // INPUT_DIR must come before INPUT: list commands and movie files use currentPath while
        // the list is being read. Choosing stdin here likewise makes a later list be skipped.
        currentPath = val("INPUT_DIR");
        if (isStdin(currentPath)) selectStdin();
        optionSeen[OPTION_INPUT_DIR] = 1;
      } else if (is("INPUT_CONVERT")) {
        inputConversion = val("INPUT_CONVERT");
        optionSeen[OPTION_INPUT_CONVERT] = 1;
      } else if (line == "INPUT") {
        if (function == 0 && !ReadInputFileNames(f, "END_INPUT")) return false;
        optionSeen[OPTION_INPUT] = 1;
      } else if (is("IO_SERVER_CONVERT")) {
        ioConversion = val("IO_SERVER_CONVERT");
        optionSeen[OPTION_IO_CONVERT] = 1;
      } else if (is("IQTABLE")) {
        if (!readMatrix(f, qtable, true)) return false;
        customQtable = 1;
        optionSeen[OPTION_IQTABLE] = 1;
      } else if (is("INPUT") && *SkipSpacesTabs(line.c_str() + 5) == '\0') {
        if (function == 0 && !ReadInputFileNames(f, "END_INPUT")) return false;
        optionSeen[OPTION_INPUT] = 1;
      }
      break;
    case 'N':
      if (is("NIQTABLE")) {
        if (!readMatrix(f, niqtable, false)) return false;
        customNIQtable = 1;
        optionSeen[OPTION_NIQTABLE] = 1;
      }
      break;
    case 'O':
      if (is("OUTPUT")) {
        outputFileName = val("OUTPUT");
        optionSeen[OPTION_OUTPUT] = 1;
      }
      break;
    case 'P':
      if (is("PATTERN")) {
        if (!SetFramePattern(val("PATTERN").c_str())) return false;
        optionSeen[OPTION_PATTERN] = 1;
      } else if (is("PIXEL")) {
        std::string v = val("PIXEL");
        if (!SetPixelSearch(v.c_str())) return false;
        optionSeen[OPTION_PIXEL] = 1;
      } else if (is("PQSCALE")) {
        int q = atoi(val("PQSCALE").c_str());
        if (!checkRange("PQSCALE", q, 1, 31)) return false;
        SetPQScale(q);
        optionSeen[OPTION_PQSCALE] = 1;
      } else if (is("PSEARCH_ALG")) {
        std::string v = val("PSEARCH_ALG");
        if (!SetPSearchAlg(v.c_str())) return false;
        optionSeen[OPTION_PSEARCH_ALG] = 1;
      } else if (is("PARALLEL_TEST_FRAMES")) {
        SetParallelPerfect(0);
        parallelTestFrames = atoi(val("PARALLEL_TEST_FRAMES").c_str());
      } else if (is("PARALLEL_TIME_CHUNKS")) {
        SetParallelPerfect(0);
        parallelTimeChunks = atoi(val("PARALLEL_TIME_CHUNKS").c_str());
      } else if (is("PARALLEL_CHUNK_TAPER")) {
        SetParallelPerfect(0);
        parallelTimeChunks = -1;
      } else if (is("PARALLEL_PERFECT")) {
        SetParallelPerfect(1);
      } else if (is("PARALLEL")) {
        ReadMachineNames(f);
        optionSeen[OPTION_PARALLEL] = 1;
      }
      break;
    case 'R':
      if (is("RANGE")) {
        std::string v = val("RANGE");
        int p = 0, b = 0;
        // Three forms are accepted. "16 8" fills both numbers at once; "16 [8]" stops after one
        // number and is scanned again with brackets; "16" leaves n at 1, so b takes the value of
        // p.
        int n = sscanf(v.c_str(), "%d %d", &p, &b);
        if (n < 2) n = sscanf(v.c_str(), "%d [%d]", &p, &b);
        if (n < 2) b = p;
        if (!SetSearchRange(p, b)) return false;
        optionSeen[OPTION_RANGE] = 1;
      } else if (is("REFERENCE_FRAME")) {
        std::string v = val("REFERENCE_FRAME");
        if (!SetReferenceFrameType(v.c_str())) return false;
        optionSeen[OPTION_REF_FRAME] = 1;
      } else if (is("RSH")) {
        SetRemoteShell(val("RSH").c_str());
      } else if (is("RESIZE")) {
        if (readSize(val("RESIZE"), &outputWidth, &outputHeight)) {
          // Clearing the low four bits rounds down to whole 16-pixel macroblocks: 350x250 becomes
          // 336x240.
          outputWidth &= ~15;
          outputHeight &= ~15;
        }
        optionSeen[OPTION_RESIZE] = 1;
      }
      break;
    case 'S':
      if (is("SLICES_PER_FRAME")) {
        if (!SetSlicesPerFrame(atoi(val("SLICES_PER_FRAME").c_str()))) return false;
        optionSeen[OPTION_SPF] = 1;
      } else if (is("SLAVE_CONVERT")) {
        slaveConversion = val("SLAVE_CONVERT");
        optionSeen[OPTION_SLAVE_CONVERT] = 1;
      } else if (is("SPECIFICS_FILE")) {
        specificsFile = val("SPECIFICS_FILE");
        specificsOn = 1;
        optionSeen[OPTION_SPECIFICS] = 1;
      } else if (line.compare(0, 16, "SPECIFICS_DEFINE") == 0) {
        // Sixteen letters are matched but 17 characters skipped, so the final S is optional:
        // without it, the character skipped is the blank before the value.
        specificsDefines = valueAfter(line, 17);
        optionSeen[OPTION_DEFS_SPECIFICS] = 1;
      } else if (is("SEQUENCE_SIZE")) {
        mult_seq_headers = atoi(val("SEQUENCE_SIZE").c_str());
        // ProcessRefFrame repeats the sequence header every mult_seq_headers groups, and 0 means
        // no repeats, so a negative value turns them off.
        if (mult_seq_headers < 0) mult_seq_headers = 0;
      } else if (is("SIZE")) {
        if (readSize(val("SIZE"), &yuvWidth, &yuvHeight)) {
          // The size as given is saved before Fsize_Validate, which receives pointers to the yuv
          // pair and can change it.
          realWidth = yuvWidth;
          realHeight = yuvHeight;
          Fsize_Validate(&yuvWidth, &yuvHeight);
        }
        optionSeen[OPTION_YUV_SIZE] = 1;
      }
      break;
    case 'T':
      if (is("TUNE")) {
        tuneingOn = 1;
        if (!ParseTuneParam(val("TUNE").c_str())) return false;
      }
      break;
    case 'U':
      if (is("USER_DATA")) {
        userDataFileName = val("USER_DATA");
        optionSeen[OPTION_USER_DATA] = 1;
      }
      break;
    case 'Y':
      if (is("YUV_SIZE") || is("Y_SIZE")) {
        if (readSize(val(is("YUV_SIZE") ? "YUV_SIZE" : "Y_SIZE"), &yuvWidth, &yuvHeight)) {
          realWidth = yuvWidth;
          realHeight = yuvHeight;
          Fsize_Validate(&yuvWidth, &yuvHeight);
        }
        optionSeen[OPTION_YUV_SIZE] = 1;
      } else if (is("YUV_FORMAT")) {
        yuvConversion = val("YUV_FORMAT");
        optionSeen[OPTION_YUV_FORMAT] = 1;
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

// Returns 1 when the settings are complete and consistent, or 0 after a message. On failure,
// settings already read stay in force.
int ReadParamFile(const char* fileName, int function) {
  FILE* f = fopen(fileName, "r");
  if (!f) {
    fprintf(stderr, "Error:  Cannot open parameter file:  %s\n", fileName);
    return 0;
  }
  numInputFiles = 0;
  numMachines = 0;
  machines.clear();
  inputFileEntries.clear();
  numInputFileEntries = 0;
  // The remembered look-up position refers to the list just cleared; kept, it would start a search
  // at an entry of the old list.
  lastN = lastEntry = lastFramesBefore = 0;
  currentPath = currentGOPPath = currentFramePath = ".";
  SetRemoteShell("rsh");
  for (int i = 0; i <= LAST_OPTION; i++) {
    // A run with function 1 or 2 needs few options of its own, so the rest are marked as seen in
    // advance: 1 still requires OUTPUT, and 2 requires OUTPUT and GOP_SIZE. With 0 every mandatory
    // option must appear.
    switch (function) {
      case 0: optionSeen[i] = 0; break;
      case 1: optionSeen[i] = (i != OPTION_OUTPUT); break;
      case 2: optionSeen[i] = (i != OPTION_OUTPUT && i != OPTION_GOP); break;
      default: break;
    }
  }
  for (int i = LAST_OPTION + 1; i < NUM_OPTIONS; i++) optionSeen[i] = 0;

  std::string line;
  bool ok = true;
  while (ok && ReadLine(f, line)) {
    if (!line.empty() && line[0] == '#') continue;
    trimEnd(line);
    if (*SkipSpacesTabs(line.c_str()) == '\0') continue;
    // A keyword must start in the first column with a capital letter; indented or lower-case lines
    // are passed over silently.
    if (line[0] < 'A' || line[0] > 'Y') continue;
    ok = keywordLine(f, line, function);
  }
  // Closed before ok is tested, so a refused line does not leave the file open.
  fclose(f);
  if (!ok) return 0;

  for (int i = 0; i <= LAST_OPTION; i++) {
    if (!optionSeen[i]) {
      // Choosing stdin through a directory keyword takes the place of an INPUT list.
      if (i == OPTION_INPUT && stdinUsed) continue;
      fprintf(stderr, "ERROR:  Missing option '%s'\n", optionText[i]);
      return 0;
    }
  }
  if (yuvUsed) {
    if (!optionSeen[OPTION_YUV_SIZE]) {
      fprintf(stderr, "ERROR:  YUV format used but YUV_SIZE not given\n");
      return 0;
    }
    if (!optionSeen[OPTION_YUV_FORMAT]) {
      yuvConversion = "EYUV";
      fprintf(stderr, "WARNING:  YUV format not specified; defaulting to Marwick YUV (EYUV)\n\n");
    }
  }
  if (stdinUsed && optionSeen[OPTION_PARALLEL]) {
    fprintf(stderr, "ERROR:  stdin reading for parallel execution not enabled yet.\n");
    return 0;
  }
  if (optionSeen[OPTION_PARALLEL] && !optionSeen[OPTION_YUV_SIZE]) {
    fprintf(stderr, "ERROR:  Specify SIZE WxH for parallel encoding\n");
    return 0;
  }
  // The marks are 0 or 1, so inequality means exactly one of the two was given.
  if (optionSeen[OPTION_IO_CONVERT] != optionSeen[OPTION_SLAVE_CONVERT]) {
    fprintf(stderr, "ERROR:  must have either both IO_SERVER_CONVERT and SLAVE_CONVERT\n");
    fprintf(stderr, "        or neither\n");
    return 0;
  }
  if (optionSeen[OPTION_DEFS_SPECIFICS] && !optionSeen[OPTION_SPECIFICS]) {
    fprintf(stderr,
            "ERROR:  does not make sense to define Specifics file options, but no specifics file!\n");
    return 0;
  }
  SetIOConvert(optionSeen[OPTION_IO_CONVERT]);
  SetResize(optionSeen[OPTION_RESIZE]);
  if (function == 0) {
    // Done after the loop because PIXEL and PSEARCH_ALG may come in either order; the two-level
    // search gets half-pixel mode whatever PIXEL said.
    if (psearchAlg == PSEARCH_TWOLEVEL) SetPixelSearch("HALF");
    if (!SetFCodes()) return 0;
  }
  return 1;
}
