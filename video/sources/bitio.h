// The encoder's one bit writer: values of up to 32 bits are packed most
// significant bit first into 32-bit words held in a chain of buckets, and written
// to the output file as big-endian words in batches of 128 buckets (64 KiB).
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int WORDS_PER_BUCKET = 128;
constexpr int MAXBITS_PER_BUCKET = WORDS_PER_BUCKET * 32;
// More than this many bits held in memory send a batch to the file.
constexpr int64_t BITIO_BATCH_BITS = 524288;

struct BitBucket {
  BitBucket* nextPtr;
  uint32_t bits[WORDS_PER_BUCKET];
  int bitsleft;     // free bits in the bucket
  int bitsleftcur;  // free bits in the current word
  int currword;     // index of the current word
};

// The bit counts are 64-bit so that long streams cannot wrap them.
struct BitWriter {
  int64_t totalbits;       // held in the buckets, not yet in the file
  int64_t cumulativeBits;  // every bit written since the writer was opened
  int64_t bitsWritten;     // bits sent to the file
  FILE* filePtr;
  BitBucket* firstPtr;
  BitBucket* lastPtr;
};

// lower_mask[n] = 2^n - 1.
extern const uint32_t lower_mask[33];

// A writer with one empty bucket on an open binary file.
BitWriter* Bitio_New(FILE* file);
// Appends the low nbits (0..32) of value.
void Bitio_Write(BitWriter* bw, uint32_t value, int nbits);
// Zero bits up to the next byte boundary.
void Bitio_BytePad(BitWriter* bw);
// Writes every held bit (the last byte padded with zeros), flushes the file and
// frees the writer; the file stays open. 1, or 0 when the file refused a write
// (the writer is freed all the same).
int Bitio_Flush(BitWriter* bw);
// The same onto a file descriptor, without flushing anything: 1 or 0.
int Bitio_WriteToSocket(BitWriter* bw, int descriptor);
// Frees the writer without writing.
void Bitio_Free(BitWriter* bw);
