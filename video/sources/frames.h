// Frame records of the encoder, their pool and the frame size.
//
// A frame record holds one input frame and everything derived from it: RGB rows,
// netpbm rows, source and reconstructed Y, Cr, Cb planes, 8x8 block arrays and
// the half-pixel planes of a reference. Planes are arrays of row pointers. A
// record's buffers are allocated on first need and kept while the record is
// reused; Frame_Exit frees them. The pool's records take their planes from one
// block of memory each, laid out for huge pages where the system offers them
// (see frames.cpp); a temporary record's rows are allocated one by one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "video/sources/mtypes.h"

struct xel;

// Frame types of a record.
enum { TYPE_IFRAME = 2, TYPE_PFRAME = 3, TYPE_BFRAME = 4 };
// Which planes later pictures predict from.
enum { ORIGINAL_FRAME = 0, DECODED_FRAME = 1 };

struct EncoderFrame {
  int32_t type;  // TYPE_IFRAME, TYPE_PFRAME or TYPE_BFRAME
  int32_t id;    // frame number, input order from 0
  int32_t inUse;
  uint8_t** rgbRows;  // Fsize_y rows of Fsize_x x 3 bytes (R, G, B)
  xel** pnmRows;      // rows as the netpbm reader gives them
  int32_t rgbMaxval;
  uint8_t** origY;  // source planes: Y Fsize_y x Fsize_x, Cr and Cb half each way
  uint8_t** origCr;
  uint8_t** origCb;
  uint8_t** decodedY;  // reconstructed planes, same sizes
  uint8_t** decodedCr;
  uint8_t** decodedCb;
  uint8_t** refY;  // aliases of the source or the reconstructed planes
  uint8_t** refCr;
  uint8_t** refCb;
  Block** yBlocks;  // Fsize_y/8 rows of Fsize_x/8 blocks
  Block** crBlocks;  // Fsize_y/16 rows of Fsize_x/16 blocks
  Block** cbBlocks;
  uint8_t** halfX;     // Fsize_y rows of Fsize_x-1: horizontal half-pixel values
  uint8_t** halfY;     // Fsize_y-1 rows of Fsize_x: vertical half-pixel values
  uint8_t** halfBoth;  // Fsize_y-1 rows of Fsize_x-1: diagonal half-pixel values
  int32_t halfComputed;
  EncoderFrame* next;
  // Sizes the planes were allocated for, so that they are freed with the right
  // row counts even when a later frame of another size changed Fsize_x/Fsize_y.
  int32_t allocX, allocY;
  // A pool record's planes are carved from this block (null until the first
  // plane, and for a temporary record).
  int32_t pooled;
  uint8_t* arena;
  size_t arenaSize, arenaUsed;
};

// Luminance width and height of every frame, multiples of 16.
extern int Fsize_x;
extern int Fsize_y;
// 0 ORIGINAL, 1 DECODED: which planes serve as reference.
extern int referenceFrame;

void Fsize_Reset();
// Rounds both down to a multiple of 16.
void Fsize_Validate(int* x, int* y);
// Notes the size of frame `number` (cropped to whole macroblocks).
void Fsize_Note(int number, int width, int height);

// The pool: records for `count` frames (at least 3).
void Frame_Init(int count = 3);
void Frame_Exit();
// An unused record reset for frame `number` of type letter i, p or b; null when the
// pool is exhausted or the letter unknown (with a message).
EncoderFrame* Frame_New(int number, char type);
void Frame_Free(EncoderFrame* frame);
// The number of records the pool holds.
int Frame_PoolSize();

void Frame_AllocPPM(EncoderFrame* frame);
void Frame_AllocYCC(EncoderFrame* frame);
void Frame_AllocBlocks(EncoderFrame* frame);
void Frame_AllocHalf(EncoderFrame* frame);
void Frame_AllocDecoded(EncoderFrame* frame, int makeReference);

// Resamples in's source planes into out's (nearest sample, no averaging).
// Returns 0 when both sizes are equal (nothing to do), else 1.
int Frame_Resize(EncoderFrame* out, EncoderFrame* in, int inWidth, int inHeight, int outWidth,
                 int outHeight);
// A free-standing record (not from the pool) and its release, for readers that
// need a temporary frame.
EncoderFrame* Frame_NewTemporary();
void Frame_FreeTemporary(EncoderFrame* frame);

// Plane helpers: `rows` rows of `cols` bytes, and their release.
uint8_t** Frame_AllocPlane(int rows, int cols);
void Frame_FreePlane(uint8_t** plane, int rows);
