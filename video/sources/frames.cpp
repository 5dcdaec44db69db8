#include "video/sources/frames.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "video/sources/abort.h"
#include "video/sources/libpnm.h"

int Fsize_x = 0;
int Fsize_y = 0;
int referenceFrame = DECODED_FRAME;

namespace {

std::vector<EncoderFrame*> frameMemory;

template <typename T>
T** allocRows(int rows, int cols) {
  if (rows < 0) rows = 0;
  if (cols < 1) cols = 1;
  T** p = static_cast<T**>(EncoderMalloc(sizeof(T*) * static_cast<size_t>(rows ? rows : 1)));
  for (int i = 0; i < rows; i++) p[i] = static_cast<T*>(EncoderMalloc(sizeof(T) * static_cast<size_t>(cols)));
  return p;
}

template <typename T>
void freeRows(T** p, int rows) {
  if (!p) return;
  for (int i = 0; i < rows; i++) free(p[i]);
  free(p);
}

// A pool record's planes lie in one block of memory, each plane its row
// pointers and then its rows, every part on a cache line of its own. A block
// in 2 MB pieces that the kernel may back with huge pages is taken by a
// handful of page faults instead of one a page for every plane of every
// record, and its planes cost the searches and the reconstruction far fewer
// TLB misses. The block is sized for every plane a record can hold at the
// frame size; the planes a record never needs are never touched. Sanitizer
// builds keep rows allocated one by one, so that reading past a row is caught.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLine = 64;

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRowsInBlocks = false;
#else
constexpr bool kRowsInBlocks = true;
#endif

// The bytes a plane of `rows` rows of `rowBytes` bytes takes in a block, with
// a line to spare after it.
size_t planeBytes(int rows, size_t rowBytes) {
  size_t pointers = sizeof(void*) * static_cast<size_t>(rows > 0 ? rows : 1);
  size_t samples = static_cast<size_t>(rows > 0 ? rows : 0) * roundUp(rowBytes, kLine);
  return roundUp(pointers, kLine) + samples + kLine;
}

// Every plane a record may hold at x by y, as the Frame_Alloc functions ask
// for them.
size_t recordBytes(int x, int y) {
  auto bytes = [](int cols, size_t size) {
    return size * static_cast<size_t>(cols < 1 ? 1 : cols);
  };
  auto yCbCr = [&](size_t size, int rowsY, int colsY) {
    return planeBytes(rowsY, bytes(colsY, size)) +
           2 * planeBytes(rowsY / 2, bytes(colsY / 2, size));
  };
  return planeBytes(y, bytes(3 * x, 1)) + 2 * yCbCr(1, y, x) +
         planeBytes(y / 8, bytes(x / 8, sizeof(Block))) +
         2 * planeBytes(y / 16, bytes(x / 16, sizeof(Block))) + planeBytes(y, bytes(x - 1, 1)) +
         planeBytes(y - 1, bytes(x, 1)) + planeBytes(y - 1, bytes(x - 1, 1));
}

void openBlock(EncoderFrame* f) {
  size_t size = roundUp(recordBytes(Fsize_x, Fsize_y), kHugePage);
  void* block = aligned_alloc(kHugePage, size);
  if (!block) EncoderOutOfMemory();
  // Advice only: where huge pages are refused the block has ordinary pages.
  madvise(block, size, MADV_HUGEPAGE);
  f->arena = static_cast<uint8_t*>(block);
  f->arenaSize = size;
  f->arenaUsed = 0;
}

bool inBlock(const EncoderFrame* f, const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return f->arena && b >= f->arena && b < f->arena + f->arenaSize;
}

// A plane of the record: from its block when it is a pool record and the
// block has room (it always has at the record's size), else row by row.
template <typename T>
T** allocRows(EncoderFrame* f, int rows, int cols) {
  if (!kRowsInBlocks || !f->pooled) return allocRows<T>(rows, cols);
  if (rows < 0) rows = 0;
  if (cols < 1) cols = 1;
  size_t rowBytes = sizeof(T) * static_cast<size_t>(cols);
  size_t need = planeBytes(rows, rowBytes);
  if (!f->arena) openBlock(f);
  if (f->arenaUsed + need > f->arenaSize) return allocRows<T>(rows, cols);
  uint8_t* at = f->arena + f->arenaUsed;
  f->arenaUsed += need;
  T** p = reinterpret_cast<T**>(at);
  uint8_t* row = at + roundUp(sizeof(void*) * static_cast<size_t>(rows ? rows : 1), kLine);
  size_t stride = roundUp(rowBytes, kLine);
  for (int i = 0; i < rows; i++) p[i] = reinterpret_cast<T*>(row + static_cast<size_t>(i) * stride);
  return p;
}

// Frees a plane of the record unless it lies in the record's block.
template <typename T>
void freeRows(EncoderFrame* f, T** p, int rows) {
  if (!inBlock(f, p)) freeRows(p, rows);
}

// Frees a luminance plane of the given rows and its two chroma planes of half as
// many; all three are left null.
template <typename T>
void freePlanes(EncoderFrame* f, T**& y, T**& cr, T**& cb, int rows) {
  freeRows(f, y, rows);
  freeRows(f, cr, rows / 2);
  freeRows(f, cb, rows / 2);
  y = cr = cb = nullptr;
}

void freeBuffers(EncoderFrame* f) {
  int y = f->allocY;
  if (f->pnmRows) pm_freearray(reinterpret_cast<char**>(f->pnmRows), y);
  f->pnmRows = nullptr;
  freeRows(f, f->rgbRows, y);
  f->rgbRows = nullptr;
  freePlanes(f, f->origY, f->origCr, f->origCb, y);
  freePlanes(f, f->decodedY, f->decodedCr, f->decodedCb, y);
  f->refY = f->refCr = f->refCb = nullptr;
  freePlanes(f, f->yBlocks, f->crBlocks, f->cbBlocks, y / 8);
  freeRows(f, f->halfX, y);
  freeRows(f, f->halfY, y - 1);
  freeRows(f, f->halfBoth, y - 1);
  f->halfX = f->halfY = f->halfBoth = nullptr;
  f->halfComputed = 0;
  free(f->arena);
  f->arena = nullptr;
  f->arenaSize = f->arenaUsed = 0;
}

// Planes follow the frame size: a record whose buffers were made for another
// size drops them all before anything is allocated again.
void matchSize(EncoderFrame* f) {
  if (f->allocX == Fsize_x && f->allocY == Fsize_y) return;
  freeBuffers(f);
  f->allocX = Fsize_x;
  f->allocY = Fsize_y;
}

void clearRecord(EncoderFrame* f) {
  memset(f, 0, sizeof(*f));
}

}  // namespace

void Fsize_Reset() { Fsize_x = Fsize_y = 0; }

void Fsize_Validate(int* x, int* y) {
  *x &= ~15;
  *y &= ~15;
}

void Fsize_Note(int number, int width, int height) {
  Fsize_x = width;
  Fsize_y = height;
  Fsize_Validate(&Fsize_x, &Fsize_y);
  if (Fsize_x == 0 || Fsize_y == 0) fprintf(stderr, "Frame %d:  size is zero!\n", number);
}

void Frame_Init(int count) {
  Frame_Exit();
  if (count < 3) count = 3;
  for (int i = 0; i < count; i++) {
    EncoderFrame* f = static_cast<EncoderFrame*>(EncoderMalloc(sizeof(EncoderFrame)));
    clearRecord(f);
    f->pooled = 1;
    frameMemory.push_back(f);
  }
}

void Frame_Exit() {
  for (EncoderFrame* f : frameMemory) {
    freeBuffers(f);
    free(f);
  }
  frameMemory.clear();
}

int Frame_PoolSize() { return static_cast<int>(frameMemory.size()); }

EncoderFrame* Frame_New(int number, char type) {
  EncoderFrame* frame = nullptr;
  for (EncoderFrame* f : frameMemory)
    if (!f->inUse) {
      frame = f;
      break;
    }
  if (!frame) {
    fprintf(stderr, "ERROR:  No unused frames!!!\n");
    fprintf(stderr, "        If you are using stdin for input, it is likely that you have too many\n");
    fprintf(stderr, "        B-frames between two reference frames.  See the man page for help.\n");
    return nullptr;
  }
  switch (type) {
    case 'i': frame->type = TYPE_IFRAME; break;
    case 'p': frame->type = TYPE_PFRAME; break;
    case 'b': frame->type = TYPE_BFRAME; break;
    default:
      fprintf(stderr, "frame type %c: not supported\n", type);
      return nullptr;
  }
  frame->inUse = 1;
  frame->id = number;
  frame->halfComputed = 0;
  frame->next = nullptr;
  return frame;
}

void Frame_Free(EncoderFrame* frame) {
  if (frame) frame->inUse = 0;
}

uint8_t** Frame_AllocPlane(int rows, int cols) { return allocRows<uint8_t>(rows, cols); }

void Frame_FreePlane(uint8_t** plane, int rows) { freeRows(plane, rows); }

void Frame_AllocPPM(EncoderFrame* frame) {
  matchSize(frame);
  if (frame->rgbRows) return;
  frame->rgbRows = allocRows<uint8_t>(frame, Fsize_y, 3 * Fsize_x);
}

void Frame_AllocYCC(EncoderFrame* frame) {
  matchSize(frame);
  if (frame->origY) return;
  frame->origY = allocRows<uint8_t>(frame, Fsize_y, Fsize_x);
  frame->origCr = allocRows<uint8_t>(frame, Fsize_y / 2, Fsize_x / 2);
  frame->origCb = allocRows<uint8_t>(frame, Fsize_y / 2, Fsize_x / 2);
  if (referenceFrame == ORIGINAL_FRAME) {
    frame->refY = frame->origY;
    frame->refCr = frame->origCr;
    frame->refCb = frame->origCb;
  }
}

void Frame_AllocBlocks(EncoderFrame* frame) {
  matchSize(frame);
  if (frame->yBlocks) return;
  frame->yBlocks = allocRows<Block>(frame, Fsize_y / 8, Fsize_x / 8);
  frame->crBlocks = allocRows<Block>(frame, Fsize_y / 16, Fsize_x / 16);
  frame->cbBlocks = allocRows<Block>(frame, Fsize_y / 16, Fsize_x / 16);
}

void Frame_AllocHalf(EncoderFrame* frame) {
  matchSize(frame);
  if (frame->halfX) return;
  frame->halfX = allocRows<uint8_t>(frame, Fsize_y, Fsize_x - 1);
  frame->halfY = allocRows<uint8_t>(frame, Fsize_y - 1, Fsize_x);
  frame->halfBoth = allocRows<uint8_t>(frame, Fsize_y - 1, Fsize_x - 1);
}

void Frame_AllocDecoded(EncoderFrame* frame, int makeReference) {
  matchSize(frame);
  if (!frame->decodedY) {
    frame->decodedY = allocRows<uint8_t>(frame, Fsize_y, Fsize_x);
    frame->decodedCr = allocRows<uint8_t>(frame, Fsize_y / 2, Fsize_x / 2);
    frame->decodedCb = allocRows<uint8_t>(frame, Fsize_y / 2, Fsize_x / 2);
  }
  if (makeReference) {
    frame->refY = frame->decodedY;
    frame->refCr = frame->decodedCr;
    frame->refCb = frame->decodedCb;
  }
}

EncoderFrame* Frame_NewTemporary() {
  EncoderFrame* f = static_cast<EncoderFrame*>(EncoderMalloc(sizeof(EncoderFrame)));
  clearRecord(f);
  f->allocX = Fsize_x;
  f->allocY = Fsize_y;
  return f;
}

void Frame_FreeTemporary(EncoderFrame* frame) {
  if (!frame) return;
  freeBuffers(frame);
  free(frame);
}

namespace {

// Output sample j of a line is input sample floor(j x inSize / outSize).
int sourceIndex(int j, int inSize, int outSize) {
  return static_cast<int>(static_cast<int64_t>(j) * inSize / outSize);
}

void resample(uint8_t** in, int inW, int inH, uint8_t** out, int outW, int outH) {
  for (int r = 0; r < outH; r++) {
    const uint8_t* src = in[sourceIndex(r, inH, outH)];
    for (int c = 0; c < outW; c++) out[r][c] = src[sourceIndex(c, inW, outW)];
  }
}

}  // namespace

// Resampling by nearest sample in each direction is the same whether the width
// or the height is done first, so both are done in one pass.
int Frame_Resize(EncoderFrame* out, EncoderFrame* in, int inWidth, int inHeight, int outWidth,
                 int outHeight) {
  if (inWidth == outWidth && inHeight == outHeight) return 0;
  Fsize_x = outWidth;
  Fsize_y = outHeight;
  Frame_AllocYCC(out);
  resample(in->origY, inWidth, inHeight, out->origY, outWidth, outHeight);
  resample(in->origCr, inWidth / 2, inHeight / 2, out->origCr, outWidth / 2, outHeight / 2);
  resample(in->origCb, inWidth / 2, inHeight / 2, out->origCb, outWidth / 2, outHeight / 2);
  return 1;
}
