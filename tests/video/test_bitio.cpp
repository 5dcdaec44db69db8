// The bit writer against hand-made bit strings and its batch and flush rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "video/sources/bitio.h"

namespace {

// The bytes a writer has put in its file so far.
std::vector<unsigned char> fileBytes(FILE* f) {
  // Relies on the file position being at the end of the written bytes, because the position is
  // taken as the size.
  fflush(f);
  long end = ftell(f);
  std::vector<unsigned char> out(static_cast<size_t>(end));
  rewind(f);
  if (end > 0) {
    EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
  }
  // Going back to the end lets a test look at the file between writes: later bytes append, and the
  // next call reads the full size again. C also requires a reposition between reading and writing
  // one stream.
  fseek(f, 0, SEEK_END);
  return out;
}

// Packs a string of '0' and '1' into bytes, the last one padded with zeros.
std::vector<unsigned char> pack(const std::string& bits) {
  // Rounds up to whole bytes, so 9 bits take (9 + 7) / 8 = 2 bytes and an empty string takes none.
  std::vector<unsigned char> out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); i++)
    if (bits[i] == '1') out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
  return out;
}

// The low n bits of the value, highest first; bits above them are ignored and n = 0 gives an empty
// string.
std::string bitsOf(uint32_t value, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; i--) s.push_back(((value >> i) & 1) ? '1' : '0');
  return s;
}

struct Piece {
  uint32_t value;
  int nbits;
};

TEST(BitWriter, PacksValuesMostSignificantBitFirst) {
  struct Case {
    std::vector<Piece> pieces;
    std::vector<unsigned char> bytes;
  };
  // In the first case 0xAB is followed by 0101, and the flush fills the last byte with zeros,
  // giving 0x50. In the last, two of the four ones end the first word (0x03) and two begin the
  // next (0xC0).
  const Case cases[] = {
      {{{0xAB, 8}, {0x5, 4}}, {0xAB, 0x50}},
      {{{1, 1}, {0, 1}, {1, 1}}, {0xA0}},
      {{{0xFFFFFFFF, 32}}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {{{0x1B3, 32}, {0x3, 2}}, {0x00, 0x00, 0x01, 0xB3, 0xC0}},
      // Only the low bits of a value count.
      {{{0xFFF, 4}, {0, 4}}, {0xF0}},
      {{{0, 0}, {0x12345678, 32}, {7, 3}}, {0x12, 0x34, 0x56, 0x78, 0xE0}},
      // A value that straddles two words.
      {{{0, 30}, {0xF, 4}}, {0, 0, 0, 0x03, 0xC0}},
  };
  for (const Case& c : cases) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    BitWriter* bw = Bitio_New(f);
    int64_t total = 0;
    for (const Piece& p : c.pieces) {
      Bitio_Write(bw, p.value, p.nbits);
      total += p.nbits;
    }
    // Checked before the flush, so the count is of the bits asked for, without padding: 12 in the
    // first case.
    EXPECT_EQ(bw->cumulativeBits, total);
    EXPECT_EQ(Bitio_Flush(bw), 1);
    EXPECT_EQ(fileBytes(f), c.bytes);
    fclose(f);
  }
}

TEST(BitWriter, RandomPiecesMatchAStringModel) {
  std::mt19937 rng(7);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  BitWriter* bw = Bitio_New(f);
  std::string model;
  // Enough to cross several buckets and one batch written to the file.
  while (model.size() < 700000) {
    // Lengths run from 0 to 32 inclusive, so empty writes and whole words both occur.
    int n = static_cast<int>(rng() % 33);
    uint32_t v = static_cast<uint32_t>(rng());
    Bitio_Write(bw, v, n);
    // A full word is kept apart because shifting a 32-bit 1 by 32 is undefined.
    model += bitsOf(n == 32 ? v : (v & ((1u << n) - 1)), n);
  }
  // Shows that a batch left before the flush, so the comparison below covers the join between
  // batch and remainder.
  EXPECT_GT(bw->bitsWritten, 0);
  EXPECT_EQ(bw->cumulativeBits, static_cast<int64_t>(model.size()));
  EXPECT_EQ(Bitio_Flush(bw), 1);
  EXPECT_EQ(fileBytes(f), pack(model));
  fclose(f);
}

TEST(BitWriter, AFullBucketLinksAnEmptyOneAndTheFlushSkipsIt) {
  FILE* f = tmpfile();
  BitWriter* bw = Bitio_New(f);
  // 128 words of 32 bits fill the first bucket exactly; the rising values would expose words lost
  // or out of order.
  for (int i = 0; i < 128; i++) Bitio_Write(bw, 0x01020304u + static_cast<uint32_t>(i), 32);
  ASSERT_NE(bw->firstPtr, bw->lastPtr);
  EXPECT_EQ(bw->firstPtr->nextPtr, bw->lastPtr);
  EXPECT_EQ(bw->firstPtr->bitsleft, 0);
  EXPECT_EQ(bw->lastPtr->bitsleft, MAXBITS_PER_BUCKET);
  EXPECT_EQ(bw->lastPtr->currword, 0);
  EXPECT_EQ(Bitio_Flush(bw), 1);
  std::vector<unsigned char> bytes = fileBytes(f);
  // 128 x 4 bytes: the empty second bucket adds nothing.
  ASSERT_EQ(bytes.size(), 512u);
  EXPECT_EQ(bytes[508], 0x01);
  EXPECT_EQ(bytes[511], 0x04 + 127);
  fclose(f);
}

TEST(BitWriter, ABatchOf128BucketsGoesToTheFileOnceMoreThanHalfAMegabitIsHeld) {
  FILE* f = tmpfile();
  BitWriter* bw = Bitio_New(f);
  for (int i = 0; i < 128 * 128; i++) Bitio_Write(bw, 0xFFFFFFFFu, 32);
  // Exactly 524,288 bits are held: not more, so nothing is written yet.
  EXPECT_EQ(bw->bitsWritten, 0);
  EXPECT_EQ(fileBytes(f).size(), 0u);
  // One bit past the threshold sends the full batch of 524288 / 8 = 65536 bytes and leaves only
  // itself held.
  Bitio_Write(bw, 1, 1);
  EXPECT_EQ(bw->bitsWritten, 524288);
  EXPECT_EQ(bw->totalbits, 1);
  EXPECT_EQ(bw->cumulativeBits, 524289);
  EXPECT_EQ(fileBytes(f).size(), 65536u);
  EXPECT_EQ(Bitio_Flush(bw), 1);
  std::vector<unsigned char> bytes = fileBytes(f);
  ASSERT_EQ(bytes.size(), 65537u);
  EXPECT_EQ(bytes.back(), 0x80);
  fclose(f);
}

TEST(BitWriter, BytePadAlignsAndWritesNothingWhenAligned) {
  FILE* f = tmpfile();
  BitWriter* bw = Bitio_New(f);
  Bitio_BytePad(bw);
  EXPECT_EQ(bw->cumulativeBits, 0);
  Bitio_Write(bw, 1, 3);
  Bitio_BytePad(bw);
  EXPECT_EQ(bw->cumulativeBits, 8);
  Bitio_BytePad(bw);
  EXPECT_EQ(bw->cumulativeBits, 8);
  Bitio_Write(bw, 0xFF, 8);
  EXPECT_EQ(Bitio_Flush(bw), 1);
  // The bits 001 and five zeros of padding make 0x20.
  EXPECT_EQ(fileBytes(f), (std::vector<unsigned char>{0x20, 0xFF}));
  fclose(f);
}

TEST(BitWriter, AFileThatRefusesTheBytesFailsTheFlush) {
  FILE* f = fopen("/dev/full", "wb");
  if (!f) GTEST_SKIP() << "no /dev/full";
  // Without buffering the device's refusal comes back during the flush; a buffered stream could
  // accept the four bytes and fail only later.
  setvbuf(f, nullptr, _IONBF, 0);
  BitWriter* bw = Bitio_New(f);
  Bitio_Write(bw, 0x12345678, 32);
  EXPECT_EQ(Bitio_Flush(bw), 0);
  fclose(f);
}

}  // namespace

namespace {

TEST(BitWriter, WritesToADescriptorTheSameBytes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  BitWriter* bw = Bitio_New(nullptr);
  Bitio_Write(bw, 0xAB, 8);
  Bitio_Write(bw, 0x12345, 20);
  Bitio_Write(bw, 0x5, 3);
  EXPECT_EQ(Bitio_WriteToSocket(bw, fds[1]), 1);
  // With the write end closed, the read below returns 0 instead of blocking if nothing was sent.
  close(fds[1]);
  unsigned char buf[16];
  ssize_t n = read(fds[0], buf, sizeof(buf));
  close(fds[0]);
  // 10101011 00010010 00110100 0101 101 + one zero bit.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(buf[0], 0xAB);
  EXPECT_EQ(buf[1], 0x12);
  EXPECT_EQ(buf[2], 0x34);
  EXPECT_EQ(buf[3], 0x5A);
}

}  // namespace
