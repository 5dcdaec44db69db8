// The frame pattern and the type of every frame.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "video/sources/abort.h"
#include "video/sources/mpeg.h"
#include "video/sources/param.h"
#include "video/sources/frame_overrides.h"

// Points into patternText and stays valid until SetFramePattern stores another pattern.
char* framePattern = nullptr;
int framePatternLen = 0;
int firstI = 0;
int forceEncodeLast = 0;
FrameTableEntry* frameTable = nullptr;
int use_cache = 0;

namespace {

std::string patternText;
int frameTableSize = 0;
// The last frame that the specifics forced to I.
int lastI = -1;

}  // namespace

int SetFramePattern(const char* text) {
  if (!text) {
    fprintf(stderr, "pattern cannot be NULL\n");
    return 0;
  }
  size_t len = strlen(text);
  if (len == 0 || (text[0] != 'i' && text[0] != 'I')) {
    for (size_t i = 0; i < len; i++) {
      if (text[i] == 'i' || text[i] == 'I') break;
      if (text[i] == 'p' || text[i] == 'P') {
        fprintf(stderr, "first reference frame must be 'i'\n");
        return 0;
      }
    }
  }
  // The pattern is built aside and stored only when whole, so a refused text leaves the previous
  // pattern in force. Leading b letters are allowed: "bbip" is accepted with firstI 2, while "pi"
  // was refused above.
  std::string pattern(len, ' ');
  int first = -1;
  for (size_t i = 0; i < len; i++) {
    char c = text[i];
    char u = (static_cast<unsigned char>(c) >= 97) ? static_cast<char>(c - 32) : c;
    switch (u) {
      case 'I':
        pattern[i] = 'i';
        if (first < 0) first = static_cast<int>(i);
        break;
      case 'P': pattern[i] = 'p'; break;
      case 'B': pattern[i] = 'b'; break;
      default:
        fprintf(stderr, "Frame type <%c> not supported.\n", c);
        return 0;
    }
  }
  if (first < 0) {
    fprintf(stderr, "Must have an I-frame in PATTERN\n");
    return 0;
  }
  patternText = pattern;
  framePattern = &patternText[0];
  framePatternLen = static_cast<int>(len);
  firstI = first;
  return 1;
}

char FType_Type(int n) {
  if (use_cache && n >= 0 && n < frameTableSize) return frameTable[n].type;
  if (framePatternLen <= 0) return 'i';
  char letter = framePattern[n % framePatternLen];
  // A final b would have no later reference, so it becomes i; the specifics are not consulted for
  // this frame.
  if (forceEncodeLast && n + 1 == numInputFiles) return letter == 'b' ? 'i' : letter;
  if (specificsOn) {
    if (n < lastI) lastI = -1;
    switch (SpecTypeLookup(n)) {
      case 2: return 'p';
      case 3: return 'b';
      case 1: lastI = n; return 'i';
      default:
        // The pattern starts again at the forced I. With "ibbpbb" and frame 4 forced, frame 7
        // takes letter (7 - 4 + 0) % 6 = 3, a p, where the plain pattern has letter 1, a b.
        if (lastI != -1) return framePattern[(n - lastI + firstI) % framePatternLen];
    }
  }
  return letter;
}

int ComputeFrameTable() {
  free(frameTable);
  frameTable = nullptr;
  frameTableSize = 0;
  use_cache = 0;
  // With standard input the table covers one period of the pattern, which FType_FutureRef and
  // FType_PastRef repeat by their modulo.
  int n = stdinUsed ? framePatternLen : numInputFiles;
  if (n < 0) n = 0;
  frameTable = static_cast<FrameTableEntry*>(EncoderMalloc(sizeof(FrameTableEntry) * static_cast<size_t>(n + 1)));
  memset(frameTable, 0, sizeof(FrameTableEntry) * static_cast<size_t>(n + 1));
  FrameTableEntry *lastRef = nullptr, *firstB = nullptr, *secondRef = nullptr;
  for (int i = 0; i < n; i++) {
    FrameTableEntry* e = &frameTable[i];
    e->number = i;
    e->type = FType_Type(i);
    switch (e->type) {
      case 'i':
      case 'p':
        // The waiting run of B frames learns its future reference here, and e->nextInRun then
        // leads back to that run.
        for (FrameTableEntry* b = firstB; b; b = b->nextInRun) b->nextRef = e;
        e->nextInRun = firstB;
        e->prevRef = lastRef;
        if (lastRef) {
          lastRef->nextRef = e;
          if (!secondRef) secondRef = e;
        }
        lastRef = e;
        firstB = nullptr;
        break;
      case 'b':
        e->nextInRun = (i + 1 < n && FType_Type(i + 1) == 'b') ? &frameTable[i + 1] : nullptr;
        e->prevRef = lastRef;
        if (!firstB) firstB = e;
        break;
      default:
        fprintf(stderr, "Programmer Error in ComputeFrameTable (%d)\n", e->type);
        return -1;
    }
  }
  FrameTableEntry* closing = &frameTable[n];
  closing->number = n;
  for (FrameTableEntry* b = firstB; b; b = b->nextInRun) b->nextRef = closing;
  closing->nextInRun = firstB;
  closing->prevRef = lastRef;
  // The closing entry stands for the first frame of the next period, so its next reference is the
  // table's second one, and frame 0 looks back to the last.
  closing->nextRef = secondRef ? secondRef : &frameTable[0];
  frameTable[0].prevRef = lastRef;
  if (lastRef) lastRef->nextRef = closing;
  frameTableSize = n;
  if (!stdinUsed) use_cache = 1;
  return 1;
}

void FType_Reset() {
  free(frameTable);
  frameTable = nullptr;
  frameTableSize = 0;
  use_cache = 0;
  lastI = -1;
}

int FType_FutureRef(int n) {
  if (use_cache && n >= 0 && n < frameTableSize && frameTable[n].nextRef)
    return frameTable[n].nextRef->number;
  if (!frameTable || framePatternLen <= 0) return n;
  int L = framePatternLen, k = n % L;
  const FrameTableEntry* next = frameTable[k].nextRef;
  // With "ibbp" from standard input, frame 5 has k 1 and next reference 3, so the result is 5 + (3
  // - 1 + 4) % 4 = 7.
  int future = n + (((next ? next->number : k) - k + L) % L);
  if (forceEncodeLast && future >= numInputFiles) future = numInputFiles - 1;
  return future;
}

int FType_PastRef(int n) {
  if (use_cache && n >= 0 && n < frameTableSize && frameTable[n].prevRef)
    return frameTable[n].prevRef->number;
  if (!frameTable || framePatternLen <= 0) return n;
  int L = framePatternLen, k = n % L;
  const FrameTableEntry* prev = frameTable[k].prevRef;
  // Adding L keeps the difference from going negative across the wrap: frame 4 of "ibbp" has k 0
  // and past reference 3, which gives 4 - (0 - 3 + 4) % 4 = 3.
  return n - ((k - (prev ? prev->number : k) + L) % L);
}
