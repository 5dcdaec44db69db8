/*
 * Packs values of up to 32 bits into a chain of zeroed buckets and sends them out as big-endian
 * words. Bitio_Write fills the bucket at lastPtr and links a new one as soon as that one is full,
 * so the last bucket has room for at least one more bit. Once more than a batch is held, Dump
 * writes full buckets from the front of the chain and frees them. Bitio_Flush and
 * Bitio_WriteToSocket send the rest through flushTo and then free the writer, which must not be
 * used again.
 */
#include "video/sources/bitio.h"

#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "video/sources/abort.h"

const uint32_t lower_mask[33] = {
    0x0,        0x1,        0x3,        0x7,        0xf,        0x1f,       0x3f,
    0x7f,       0xff,       0x1ff,      0x3ff,      0x7ff,      0xfff,      0x1fff,
    0x3fff,     0x7fff,     0xffff,     0x1ffff,    0x3ffff,    0x7ffff,    0xfffff,
    0x1fffff,   0x3fffff,   0x7fffff,   0xffffff,   0x1ffffff,  0x3ffffff,  0x7ffffff,
    0xfffffff,  0x1fffffff, 0x3fffffff, 0x7fffffff, 0xffffffff};

namespace {

// The words start at zero because Bitio_Write ORs bits into the word it begins in, and because the
// unused low bits of the last byte must come out as zeros.
BitBucket* newBucket() {
  BitBucket* b = static_cast<BitBucket*>(EncoderMalloc(sizeof(BitBucket)));
  b->nextPtr = nullptr;
  memset(b->bits, 0, sizeof(b->bits));
  b->bitsleft = MAXBITS_PER_BUCKET;
  b->bitsleftcur = 32;
  b->currword = 0;
  return b;
}

// True just for a bucket that has received no bits: once its first word is full, currword is 1
// although bitsleftcur is 32 again.
bool emptyBucket(const BitBucket* b) { return b->bitsleftcur == 32 && b->currword == 0; }

void bigEndian(const uint32_t* words, int n, unsigned char* out) {
  for (int i = 0; i < n; i++) {
    out[4 * i] = static_cast<unsigned char>(words[i] >> 24);
    out[4 * i + 1] = static_cast<unsigned char>(words[i] >> 16);
    out[4 * i + 2] = static_cast<unsigned char>(words[i] >> 8);
    out[4 * i + 3] = static_cast<unsigned char>(words[i]);
  }
}

// Writes n words of a bucket to the file; a short write gives up on the run.
void writeWords(BitWriter* bw, const uint32_t* words, int n) {
  unsigned char buf[4 * WORDS_PER_BUCKET];
  bigEndian(words, n, buf);
  size_t got = fwrite(buf, 4, static_cast<size_t>(n), bw->filePtr);
  if (got != static_cast<size_t>(n)) {
    fprintf(stderr, "Whoa!  Trouble writing %d bytes (got %d items)!  Game over, dude!\n", n,
            static_cast<int>(got));
    EncoderAbort(1);
  }
}

// Sends the oldest full buckets to the file, up to one batch.
void Dump(BitWriter* bw) {
  int64_t written = 0;
  BitBucket* b = bw->firstPtr;
  // Stopping at lastPtr keeps the bucket still being filled. The buckets before it are full, 4096
  // bits each, so 128 of them reach the batch limit and end the loop.
  while (b && b != bw->lastPtr && written < BITIO_BATCH_BITS) {
    if (!emptyBucket(b)) {
      writeWords(bw, b->bits, b->currword + 1);
      written += 32 * (b->currword + 1);
    }
    b = b->nextPtr;
  }
  while (bw->firstPtr != b) {
    BitBucket* next = bw->firstPtr->nextPtr;
    free(bw->firstPtr);
    bw->firstPtr = next;
  }
  bw->totalbits -= written;
  bw->bitsWritten += written;
}

}  // namespace

BitWriter* Bitio_New(FILE* file) {
  BitWriter* bw = static_cast<BitWriter*>(EncoderMalloc(sizeof(BitWriter)));
  bw->totalbits = bw->cumulativeBits = bw->bitsWritten = 0;
  bw->filePtr = file;
  bw->firstPtr = bw->lastPtr = newBucket();
  return bw;
}

void Bitio_Write(BitWriter* bw, uint32_t value, int nbits) {
  assert(nbits >= 0 && nbits <= 32);
  if (nbits == 0) return;
  // Stray high bits must go, since they would be ORed over bits already packed in the word.
  value &= lower_mask[nbits];
  bw->totalbits += nbits;
  bw->cumulativeBits += nbits;
  BitBucket* last = bw->lastPtr;
  // A value that exactly fills the bucket gives delta 0 and takes the else branch, so the first
  // branch can step to the next word without leaving the array.
  int delta = nbits - last->bitsleft;
  if (delta < 0) {
    int d = nbits - last->bitsleftcur;
    last->bitsleftcur -= nbits;
    last->bitsleft -= nbits;
    if (d < 0) {
      last->bits[last->currword] |= value << (-d);
    } else {
      // d < 32 here: a value of 32 bits only fits a fresh word (d = 0).
      last->bits[last->currword] |= (d == 32) ? 0 : (value >> d);
      // With 5 free bits and an 8-bit value, d is 3: the top 5 bits finish this word and the low 3
      // start the next at its most significant end, leaving 29 free.
      last->currword++;
      last->bits[last->currword] = d == 0 ? 0 : (value & lower_mask[d]) << (32 - d);
      last->bitsleftcur = 32 - d;
    }
  } else {
    BitBucket* fresh = newBucket();
    last->nextPtr = fresh;
    bw->lastPtr = fresh;
    assert(last->currword == WORDS_PER_BUCKET - 1);
    last->bits[WORDS_PER_BUCKET - 1] |= (delta >= 32) ? 0 : (value >> delta);
    last->bitsleft = last->bitsleftcur = 0;
    if (delta == 0 && bw->totalbits > BITIO_BATCH_BITS) Dump(bw);
    fresh->bits[0] = delta == 0 ? 0 : (value & lower_mask[delta]) << (32 - delta);
    fresh->bitsleft -= delta;
    fresh->bitsleftcur -= delta;
  }
  if (bw->totalbits > BITIO_BATCH_BITS) Dump(bw);
}

void Bitio_BytePad(BitWriter* bw) {
  // A word is a whole number of bytes, so its free bits modulo 8 are the distance to the boundary:
  // 13 bits written leave 19, and 3 zeros reach 16.
  int pad = bw->lastPtr->bitsleftcur % 8;
  if (pad) Bitio_Write(bw, 0, pad);
}

namespace {

// Walks the held buckets, handing whole words and then the bytes of the last
// partial word to `words` and `byte`; returns false when one of them fails.
template <typename Words, typename Byte>
bool flushTo(BitWriter* bw, Words words, Byte byte) {
  int64_t bitsLeft = bw->totalbits;
  bool flushedLast = false;
  for (BitBucket* b = bw->firstPtr; b; b = b->nextPtr) {
    if (emptyBucket(b)) continue;
    if (bitsLeft >= 32) {
      int n = b->currword + 1;
      // The current word is partial when counting it whole would exceed what is held. With 40 bits
      // in one bucket currword is 1, so n falls from 2 to 1 and the other 8 bits go out as one
      // byte.
      if (static_cast<int64_t>(n) * 32 > bitsLeft) {
        n = b->currword;
        flushedLast = true;
      }
      if (!words(b->bits, n)) return false;
      bitsLeft -= 32 * n;
    } else {
      flushedLast = true;
    }
    if (bitsLeft < 32 && flushedLast) {
      uint32_t w = b->bits[b->currword];
      // Bytes leave from the top of the word. If 12 bits are left they take two bytes, the second
      // with four zero bits at its low end.
      int shift = 24;
      while (bitsLeft > 0) {
        if (!byte(static_cast<unsigned char>(w >> shift))) return false;
        shift -= 8;
        bitsLeft -= 8;
      }
    }
  }
  return true;
}

void freeBuckets(BitWriter* bw) {
  BitBucket* b = bw->firstPtr;
  while (b) {
    BitBucket* next = b->nextPtr;
    free(b);
    b = next;
  }
  free(bw);
}

}  // namespace

int Bitio_Flush(BitWriter* bw) {
  FILE* f = bw->filePtr;
  bool ok = flushTo(
      bw,
      [f](const uint32_t* w, int n) {
        unsigned char buf[4 * WORDS_PER_BUCKET];
        bigEndian(w, n, buf);
        size_t got = fwrite(buf, 4, static_cast<size_t>(n), f);
        if (got != static_cast<size_t>(n)) {
          fprintf(stderr, "Whoa!  Trouble writing %d bytes (got %d items)!  Game over, dude!\n",
                  n, static_cast<int>(got));
          return false;
        }
        return true;
      },
      [f](unsigned char c) { return fputc(c, f) != EOF; });
  if (fflush(f) != 0) ok = false;
  freeBuckets(bw);
  return ok ? 1 : 0;
}

int Bitio_WriteToSocket(BitWriter* bw, int descriptor) {
  // Just the bits still held go to the descriptor; batches that Dump has already taken went to
  // filePtr.
  bool ok = flushTo(
      bw,
      [descriptor](const uint32_t* w, int n) {
        unsigned char buf[4 * WORDS_PER_BUCKET];
        bigEndian(w, n, buf);
        ssize_t got = write(descriptor, buf, static_cast<size_t>(4 * n));
        if (got != 4 * n) {
          fprintf(stderr, "Whoa!  Trouble writing %d bytes (got %d bytes)!  Game over, dude!\n",
                  4 * n, static_cast<int>(got));
          return false;
        }
        return true;
      },
      [descriptor](unsigned char c) {
        if (write(descriptor, &c, 1) != 1) {
          fprintf(stderr, "ERROR:  write of lastPtr bits\n");
          return false;
        }
        return true;
      });
  freeBuckets(bw);
  return ok ? 1 : 0;
}

void Bitio_Free(BitWriter* bw) { freeBuckets(bw); }
