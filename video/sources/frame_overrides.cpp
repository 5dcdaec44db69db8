/*
 * Reads overrides of picture type, quantiser scale and block motion from a text file and answers
 * look-ups on them. Specifics_Init runs the file through the C preprocessor, Parse_Specifics_File
 * picks the grammar by the version line, and that version's parser builds the list of frames at
 * fsl, each frame owning its slice and block lists. SpecTypeLookup and SpecLookup only read these
 * lists, but SpecLookup also keeps a frame cache and a carry of clipped scale between calls, so
 * its answers depend on the order of calls. Specifics_Reset frees everything and must come before
 * the lists are rebuilt, as it does in Specifics_Init.
 */
#include "video/sources/frame_overrides.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "video/sources/param.h"

int specificsOn = 0;
FrameSpec* fsl = nullptr;

namespace {

int version = -1;
FrameSpec* lastFrame = nullptr;  // cache of the look-up
FrameSpec* fslTail = nullptr;
SliceSpec* lastSlice = nullptr;
BlockSpec* lastBlock = nullptr;
// The part of a relative block scale that was cut off at 1 or 31, carried into the next relative
// block.
int leftovers = 0;

// Puts the entry at the end of a list.
template <typename T>
void appendTo(T*& head, T* entry) {
  // The walk goes over the link fields themselves, so an empty list needs no case of its own. The
  // entry must come with a null next, which calloc gives it.
  T** end = &head;
  while (*end) end = &(*end)->next;
  *end = entry;
}

// Reads up to the next line that is neither empty nor a comment; l is that line
// without its leading blanks. False at end of file.
bool nextEntry(FILE* fp, std::string& l) {
  std::string line;
  while (ReadLine(fp, line)) {
    l = SkipSpacesTabs(line.c_str());
    if (!l.empty() && l[0] != '#') return true;
  }
  return false;
}

// The text after the keyword and one separator (the first six characters).
const char* body(const std::string& line) { return line.size() > 6 ? line.c_str() + 6 : ""; }

int typeOf(char c) {
  switch (c) {
    case 'i': case 'I': return 1;
    case 'p': case 'P': return 2;
    case 'b': case 'B': return 3;
    default: return -1;
  }
}

int8_t clampScale(int q) { return static_cast<int8_t>(q < -128 ? -128 : q > 127 ? 127 : q); }

// Fields that sscanf does not reach keep their defaults: "frame 7" gives type -1 and scale -1,
// while "frame 5 P 12" gives type 2 and scale 12.
void frameLine(const std::string& line, FrameSpec*& current, int& currentQ) {
  int fnum = 0, q = 0;
  char t = ' ';
  sscanf(body(line), "%d %c %d", &fnum, &t, &q);
  // The blank entry made by Parse_Specifics_File still has number -1 and is filled first; later
  // frame lines append an entry.
  if (!current || current->framenum != -1) current = MakeFslEntry();
  current->framenum = fnum;
  current->frametype = typeOf(t);
  if (q < 1) q = -1;
  current->qscale = clampScale(q);
  currentQ = q;
}

void sliceLine(const std::string& line, FrameSpec* current, int& currentQ) {
  int snum = 0, q = 0;
  sscanf(body(line), "%d %d", &snum, &q);
  // A slice that repeats the scale in force is dropped, so a look-up of it reports -1, no
  // override.
  if (q == currentQ || !current) return;
  currentQ = q;
  AddSlc(current, snum, q);
}

// Runs a program with an argument list (no shell) and waits for it: its exit status,
// or -1 when it could not be started.
int runProgram(const std::vector<std::string>& args, const std::string& outputPath) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!outputPath.empty()) {
      FILE* out = freopen(outputPath.c_str(), "w", stdout);
      if (!out) _exit(127);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // execvp returns only on failure. _exit ends the child without flushing the stdio buffers it
    // inherited from the parent.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The preprocessor: /lib/cpp where it stands, else cpp from the path.
std::string preprocessor() {
  if (access("/lib/cpp", X_OK) == 0) return "/lib/cpp";
  return "cpp";
}

// The defines as separate words (they are options such as -DNAME=1).
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

}  // namespace

FrameSpec* MakeFslEntry() {
  FrameSpec* f = static_cast<FrameSpec*>(calloc(1, sizeof(FrameSpec)));
  if (!f) return nullptr;
  // Zeroed memory gives null lists, but 0 is a valid frame number, so the unset fields need -1.
  f->framenum = -1;
  f->frametype = -1;
  f->qscale = -1;
  if (!fsl)
    fsl = f;
  else
    fslTail->next = f;
  fslTail = f;
  lastSlice = nullptr;
  lastBlock = nullptr;
  return f;
}

void AddSlc(FrameSpec* c, int snum, int qs) {
  SliceSpec* s = static_cast<SliceSpec*>(calloc(1, sizeof(SliceSpec)));
  if (!s) return;
  s->num = snum;
  s->qscale = clampScale(qs);
  appendTo(c->slc, s);
  lastSlice = s;
}

BlockSpec* AddBs(FrameSpec* c, int bnum, int rel, int qs) {
  BlockSpec* b = static_cast<BlockSpec*>(calloc(1, sizeof(BlockSpec)));
  if (!b) return nullptr;
  b->num = bnum;
  // A zero scale means no change: once it is marked relative, SpecLookup returns start_qs for it.
  // An entry can thus carry motion alone.
  if (qs == 0) rel = 1;
  b->relative = rel;
  b->qscale = clampScale(qs);
  appendTo(c->bs, b);
  lastBlock = b;
  return b;
}

void Parse_Specifics_File_v1(FILE* fp) {
  std::string l;
  FrameSpec* current = fsl;
  int currentQ = -1;
  while (nextEntry(fp, l)) {
    switch (l[0]) {
      case 'F': case 'f': frameLine(l, current, currentQ); break;
      case 'S': case 's': sliceLine(l, current, currentQ); break;
      case 'B': case 'b': {
        int bnum = 0, q = 0;
        sscanf(body(l), "%d %d", &bnum, &q);
        // Version 1 blocks carry no sign or motion and, like slices, are kept only when the scale
        // changes.
        if (q != currentQ && current) {
          currentQ = q;
          AddBs(current, bnum, 0, q);
        }
        break;
      }
      case 'V': case 'v':
        fprintf(stderr, "Cannot specify version twice!  Taking first (%d)\n", version);
        break;
      default:
        fprintf(stderr, " What? *%s*\n", l.c_str());
        break;
    }
  }
}

void Parse_Specifics_File_v2(FILE* fp) {
  std::string l;
  FrameSpec* current = fsl;
  int currentQ = -1;
  while (nextEntry(fp, l)) {
    switch (l[0]) {
      case 'F': case 'f': frameLine(l, current, currentQ); break;
      case 'S': case 's': sliceLine(l, current, currentQ); break;
      case 'B': case 'b': {
        if (!current) break;
        // In "block 12 +3 forward 4 -2" the block number is 12, the sign sets rel to 1 and q
        // becomes 3; the rest gives the kind "forward" and the vector 4, -2. Without a sign the
        // scale is absolute.
        const char* s = body(l);
        int bnum = atoi(s);
        while (*s && isdigit(static_cast<unsigned char>(*s))) s++;
        while (*s && *s != '+' && *s != '-' && !isdigit(static_cast<unsigned char>(*s))) s++;
        int rel = (*s == '+' || *s == '-') ? 1 : 0;
        int q = atoi(s);
        if (*s == '+' || *s == '-') s++;
        while (isdigit(static_cast<unsigned char>(*s))) s++;
        currentQ = q;
        BlockSpec* b = AddBs(current, bnum, rel, q);
        s = SkipSpacesTabs(s);
        if (*s && b) {
          char kind[64] = {0};
          int v[4];
          // The count of fields read decides the kind: one is the word alone, three a single
          // vector, five a forward and then a backward vector. Only with three does the word's
          // first letter matter.
          int n = sscanf(s, "%63s %d %d %d %d", kind, &v[0], &v[1], &v[2], &v[3]);
          BlockMotion* m = static_cast<BlockMotion*>(calloc(1, sizeof(BlockMotion)));
          if (!m) break;
          if (n == 1) {
            m->typ = 0;
          } else if (n == 3) {
            if (kind[0] == 'b' || kind[0] == 'B') {
              m->typ = 2;
              m->bx = v[0];
              m->by = v[1];
            } else {
              m->typ = 1;
              m->fx = v[0];
              m->fy = v[1];
            }
          } else if (n == 5) {
            m->typ = 3;
            m->fx = v[0];
            m->fy = v[1];
            m->bx = v[2];
            m->by = v[3];
          } else {
            fprintf(stderr, "Bug in specifics file!  Skipping short/long entry: %s\n", l.c_str());
            free(m);
            // The block keeps its scale entry; only the motion is dropped.
            m = nullptr;
          }
          b->mv = m;
        }
        break;
      }
      case 'V': case 'v':
        fprintf(stderr, "Cannot specify version twice!  Taking first (%d).\n", version);
        break;
      default:
        printf("What? *%s*\n", l.c_str());
        break;
    }
  }
}

int Parse_Specifics_File(FILE* fp) {
  std::string l;
  while (nextEntry(fp, l)) {
    switch (l[0]) {
      case 'V': case 'v': {
        int n = 0;
        if (l.size() > 7 && sscanf(l.c_str() + 7, "%d", &n) == 1) {
          if (n == 1 || n == 2) {
            version = n;
            MakeFslEntry();
            if (n == 1)
              Parse_Specifics_File_v1(fp);
            else
              Parse_Specifics_File_v2(fp);
            return 1;
          }
          // A version number other than 1 or 2 is no error for the caller: specificsOn is cleared
          // and 1 returned, so Specifics_Init still succeeds, with empty lists.
          fprintf(stderr, "Improper version line in specifics file: %s\n", l.c_str());
          fprintf(stderr, "\tSpecifics file will be IGNORED.\n");
          specificsOn = 0;
          return 1;
        }
        fprintf(stderr, " Improper version line in specifics file: %s\n", l.c_str());
        break;
      }
      case 'F': case 'f': case 'B': case 'b': case 'S': case 's':
        fprintf(stderr, "Must specify version at beginning of specifics file\n");
        return 0;
      default:
        fprintf(stderr, "Specifics file: What? *%s*\n", l.c_str());
        break;
    }
  }
  return 1;
}

int Specifics_Init() {
  Specifics_Reset();
  std::string cppName = specificsFile + ".cpp";
  unlink(cppName.c_str());
  std::vector<std::string> args{preprocessor(), "-P"};
  for (const std::string& w : words(specificsDefines)) args.push_back(w);
  // A name that starts with '-' would be read as an option.
  args.push_back(specificsFile.compare(0, 1, "-") == 0 ? "./" + specificsFile : specificsFile);
  int status = runProgram(args, cppName);
  // The output is opened only when the preprocessor exited with 0; otherwise whatever it wrote is
  // removed along with the error message.
  FILE* fp = status == 0 ? fopen(cppName.c_str(), "r") : nullptr;
  if (!fp) {
    fprintf(stderr, "Error with specifics file, cannot open %s\n", cppName.c_str());
    unlink(cppName.c_str());
    return 0;
  }
  printf("Specifics file: %s\n", cppName.c_str());
  int ok = Parse_Specifics_File(fp);
  fclose(fp);
  unlink(cppName.c_str());
  return ok;
}

void Specifics_Reset() {
  FrameSpec* f = fsl;
  while (f) {
    for (SliceSpec* s = f->slc; s;) {
      SliceSpec* n = s->next;
      free(s);
      s = n;
    }
    for (BlockSpec* b = f->bs; b;) {
      BlockSpec* n = b->next;
      free(b->mv);
      free(b);
      b = n;
    }
    FrameSpec* n = f->next;
    free(f);
    f = n;
  }
  // The look-up cache points into the freed list and must be cleared with it, or the next
  // SpecLookup would read freed memory.
  fsl = fslTail = lastFrame = nullptr;
  lastSlice = nullptr;
  lastBlock = nullptr;
  leftovers = 0;
  version = -1;
}

// Returns -1 both for a frame that is not listed and for one listed without a type; FType_Type
// then falls back on its pattern.
int SpecTypeLookup(int fn) {
  for (FrameSpec* f = fsl; f; f = f->next)
    if (f->framenum == fn) return f->frametype;
  return -1;
}

int SpecLookup(int fn, int typ, int num, BlockMotion** info, int start_qs) {
  if (info) *info = nullptr;
  FrameSpec* f = nullptr;
  if (lastFrame && lastFrame->framenum == fn) {
    f = lastFrame;
  } else if (lastFrame && lastFrame->next && lastFrame->next->framenum == fn) {
    f = lastFrame->next;
  } else {
    for (FrameSpec* t = fsl; t; t = t->next)
      if (t->framenum == fn) {
        f = t;
        break;
      }
  }
  if (!f) return -1;
  lastFrame = f;
  switch (typ) {
    case 0:
      // Frame and slice look-ups drop the carry, which therefore lasts only across block look-ups
      // made between them.
      leftovers = 0;
      return f->qscale;
    case 1:
      leftovers = 0;
      // The first entry with this number wins; a stored 0 is reported as -1, none.
      for (SliceSpec* s = f->slc; s; s = s->next)
        if (s->num == num) return s->qscale == 0 ? -1 : s->qscale;
      return -1;
    case 2:
      for (BlockSpec* b = f->bs; b; b = b->next) {
        if (b->num != num) continue;
        if (info) *info = b->mv;
        if (!b->relative) {
          leftovers = 0;
          return b->qscale;
        }
        if (b->qscale == 0) return start_qs;
        // The clipped excess is passed on: start_qs 28 with +6 makes 34, returns 31 and leaves 3;
        // a following 28 with +1 makes 32, returns 31 and leaves 1. At the low end, 2 with -5
        // makes -3, returns 1 and leaves -4.
        int s = start_qs + b->qscale + leftovers;
        if (s > 31) {
          leftovers = s - 31;
          return 31;
        }
        if (s < 1) {
          leftovers = s - 1;
          return 1;
        }
        leftovers = 0;
        return s;
      }
      return -1;
    default:
      fprintf(stderr, "PROGRAMMER ERROR:  reached unreachable code in SpecLookup\n");
      return -1;
  }
}
