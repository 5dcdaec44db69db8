// Headers of the stream: each one's fields read back bit by bit, for tables of
// values worked out by hand from the stream syntax.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/video/bit_reader.h"
#include "video/sources/bitio.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/postdct.h"
#include "video/sources/psearch.h"

using video_test::BitReader;

namespace {

// A writer on a temporary file; bytes() flushes it and returns what it wrote.
class Written {
 public:
  Written() : f_(tmpfile()), bw_(Bitio_New(f_)) {}
  ~Written() {
    if (bw_) Bitio_Free(bw_);
    fclose(f_);
  }
  BitWriter* bw() { return bw_; }
  std::vector<unsigned char> bytes() {
    EXPECT_EQ(Bitio_Flush(bw_), 1);
    bw_ = nullptr;
    rewind(f_);
    std::vector<unsigned char> out;
    int c;
    while ((c = fgetc(f_)) != EOF) out.push_back(static_cast<unsigned char>(c));
    return out;
  }

 private:
  FILE* f_;
  BitWriter* bw_;
};

std::string code(const VlcCode& c) {
  std::string s;
  for (int i = c.length - 1; i >= 0; i--) s.push_back(((c.code >> i) & 1) ? '1' : '0');
  return s;
}

TEST(SequenceHeader, FieldsForATableOfSettings) {
  struct Case {
    int w, h, aspect, rate, bitRate, bufSize, fP, fB;
    int wantRate, wantVbv, wantConstrained;
  };
  const Case cases[] = {
      // Variable rate: all-ones rate, no buffer, never constrained.
      {320, 240, 1, 5, -1, -1, 1, 1, 0x3FFFF, 0, 0},
      // 1,150,000 / 400 = 2875; 327,680 / 16,384 = 20; 330 macroblocks x 30 = 9,900.
      {352, 240, 1, 5, 1150000, 327680, 2, 4, 2875, 20, 1},
      // The same with an f_code above 4.
      {352, 240, 1, 5, 1150000, 327680, 5, 1, 2875, 20, 0},
      // 396 macroblocks at 25 frames: 9,900; at 30 frames it is too many.
      {352, 288, 8, 3, 1150000, 327680, 1, 1, 2875, 20, 1},
      {352, 288, 8, 5, 1150000, 327680, 1, 1, 2875, 20, 0},
      // The buffer rounds up to whole 16,384-bit units and stops at 1023 units.
      {64, 48, 1, 2, 400, 16760832, 1, 1, 1, 1023, 0},
      {64, 48, 1, 2, 400, 20000000, 1, 1, 1, 1023, 0},
      {64, 48, 1, 2, 799, 1, 1, 1, 1, 1, 1},
      // A rate code above 5 is not constrained.
      {64, 48, 1, 6, 400000, 16384, 1, 1, 1000, 1, 0},
  };
  for (const Case& c : cases) {
    fCodeP = c.fP;
    fCodeB = c.fB;
    Written w;
    Mhead_GenSequenceHeader(w.bw(), c.w, c.h, c.aspect, c.rate, c.bitRate, c.bufSize, 0,
                            nullptr, nullptr, nullptr, 0, nullptr, 0);
    std::vector<unsigned char> b = w.bytes();
    BitReader r(b);
    EXPECT_EQ(r.get(32), 0x1B3u);
    EXPECT_EQ(r.get(12), static_cast<uint32_t>(c.w));
    EXPECT_EQ(r.get(12), static_cast<uint32_t>(c.h));
    EXPECT_EQ(r.get(4), static_cast<uint32_t>(c.aspect));
    EXPECT_EQ(r.get(4), static_cast<uint32_t>(c.rate));
    EXPECT_EQ(r.get(18), static_cast<uint32_t>(c.wantRate)) << c.bitRate;
    EXPECT_EQ(r.get(1), 1u) << "marker";
    EXPECT_EQ(r.get(10), static_cast<uint32_t>(c.wantVbv)) << c.bufSize;
    EXPECT_EQ(r.get(1), static_cast<uint32_t>(c.wantConstrained)) << c.w << "x" << c.h;
    EXPECT_EQ(r.get(2), 0u) << "no matrices";
    EXPECT_EQ(b.size(), 12u);
  }
  fCodeP = fCodeB = 1;
}

TEST(SequenceHeader, VariableRateBytesWorkedByHand) {
  Written w;
  Mhead_GenSequenceHeader(w.bw(), 320, 240, 1, 5, -1, -1, 1, nullptr, nullptr, nullptr, 0,
                          nullptr, 0);
  // 320 = 0x140, 240 = 0x0F0, then 1 and 5, then 19 ones and 13 zeros.
  EXPECT_EQ(w.bytes(), (std::vector<unsigned char>{0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0,
                                                    0x15, 0xFF, 0xFF, 0xE0, 0x00}));
}

TEST(SequenceHeader, MatricesGoInZigZagOrderAndUserDataAfterAStartCode) {
  int iq[64], niq[64];
  for (int i = 0; i < 64; i++) {
    iq[i] = i + 1;
    niq[i] = 100 + i;
  }
  const char text[] = "hello";
  Written w;
  Mhead_GenSequenceHeader(w.bw(), 64, 64, 1, 5, -1, -1, 0, iq, niq, nullptr, 0,
                          reinterpret_cast<const uint8_t*>(text), 5);
  std::vector<unsigned char> b = w.bytes();
  BitReader r(b);
  r.get(32 + 24 + 8 + 18 + 1 + 10 + 1);
  ASSERT_EQ(r.get(1), 1u);
  for (int i = 0; i < 64; i++) EXPECT_EQ(r.get(8), static_cast<uint32_t>(iq[ZAG[i]]));
  ASSERT_EQ(r.get(1), 1u);
  for (int i = 0; i < 64; i++) EXPECT_EQ(r.get(8), static_cast<uint32_t>(niq[ZAG[i]]));
  r.align();
  EXPECT_EQ(r.get(32), 0x1B2u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(r.get(8), static_cast<uint32_t>(text[i]));
  EXPECT_TRUE(r.atEnd());
}

TEST(GopHeader, TimeCodeAndFlags) {
  Written w;
  Mhead_GenGOPHeader(w.bw(), 0, 1, 2, 3, 4, 1, 0, nullptr, 0, nullptr, 0);
  std::vector<unsigned char> b = w.bytes();
  BitReader r(b);
  EXPECT_EQ(r.get(32), 0x1B8u);
  // drop 0, hours 00001, minutes 000010, marker 1, seconds 000011, pictures 000100,
  // closed 1, broken 0, then padding to the byte.
  EXPECT_EQ(r.bits(27), "000001000010100001100010010");
  EXPECT_EQ(b.size(), 8u);
}

TEST(PictureHeader, TemporalReferenceCountsFromTheGroupStart) {
  struct Case {
    int prevStart, start, frame, type, want;
  };
  const Case cases[] = {
      {0, 3, 5, 1, 2},     // inside the group
      {0, 3, 3, 2, 0},     // the group's first picture
      {2, 10, 8, 2, 6},    // before the group start: from the previous start
      {0, 0, 1030, 2, 6},  // modulo 1024
  };
  for (const Case& c : cases) {
    gopStartFrame = c.prevStart;
    SetGOPStartTime(c.start);
    EXPECT_EQ(lastGOPStart, c.prevStart);
    pixelFullSearch = 0;
    Written w;
    Mhead_GenPictureHeader(w.bw(), c.type, c.frame, 3);
    std::vector<unsigned char> b = w.bytes();
    BitReader r(b);
    EXPECT_EQ(r.get(32), 0x100u);
    EXPECT_EQ(r.get(10), static_cast<uint32_t>(c.want)) << c.frame;
    EXPECT_EQ(r.get(3), static_cast<uint32_t>(c.type));
    EXPECT_EQ(r.get(16), 0xFFFFu);
    if (c.type == 2) {
      EXPECT_EQ(r.get(1), 0u);
      EXPECT_EQ(r.get(3), 3u);
    }
    EXPECT_EQ(r.get(1), 0u);
  }
  gopStartFrame = lastGOPStart = 0;
}

TEST(PictureHeader, WholePixelSearchSetsTheFullPelFlag) {
  pixelFullSearch = 1;
  Written w;
  Mhead_GenPictureHeader(w.bw(), 2, 0, 1);
  std::vector<unsigned char> b = w.bytes();
  BitReader r(b);
  r.get(32 + 10 + 3 + 16);
  EXPECT_EQ(r.get(1), 1u);
  EXPECT_EQ(r.get(3), 1u);
  pixelFullSearch = 0;
}

TEST(SliceHeader, PositionScaleAndLastScale) {
  Written w;
  Mhead_GenSliceHeader(w.bw(), 175, 31, nullptr, 0);
  EXPECT_EQ(lastQSSet, 31);
  std::vector<unsigned char> b = w.bytes();
  BitReader r(b);
  EXPECT_EQ(r.get(32), 0x1AFu);
  EXPECT_EQ(r.get(5), 31u);
  EXPECT_EQ(r.get(1), 0u);
}

TEST(MacroblockHeader, AddressIncrementsBeyond33UseEscapes) {
  struct Case {
    int increment;
    std::string bits;
  };
  const Case cases[] = {
      {1, "1"},
      {2, "011"},
      {33, "00000011000"},
      {34, "00000001000" "1"},
      {35, "00000001000" "011"},
      {66, "00000001000" "00000011000"},
      {67, "00000001000" "00000001000" "1"},
  };
  for (const Case& c : cases) {
    lastQSSet = 8;
    Written w;
    // An intra macroblock of an I picture at the slice's scale: type code "1".
    Mhead_GenMBHeader(w.bw(), 1, c.increment, 8, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    std::vector<unsigned char> b = w.bytes();
    BitReader r(b);
    EXPECT_EQ(r.bits(static_cast<int>(c.bits.size()) + 1), c.bits + "1") << c.increment;
  }
}

TEST(MacroblockHeader, TypeCodesAndWhenTheScaleIsSent) {
  struct Case {
    int pictureType, scale, forward, codeX, codeY, pattern, intra;
    std::string bits;
  };
  // The slice scale is 8 in every case.
  const Case cases[] = {
      // Intra in a P picture at a new scale: 000001 then 10 in five bits.
      {2, 10, 0, 0, 0, 0, 1, "1" "000001" "01010"},
      // Intra in a P picture at the slice's scale.
      {2, 8, 0, 0, 0, 0, 1, "1" "00011"},
      // Forward motion without coded blocks never sends a scale: codes +1 and -1.
      {2, 10, 1, 1, -1, 0, 0, "1" "001" "010" "011"},
      // Coded without motion, at a new scale: 00001, scale, pattern 60 = 111.
      {2, 12, 0, 0, 0, 60, 0, "1" "00001" "01100" "111"},
      // Motion and coded blocks at the slice scale: 1, codes 0 and 0, pattern 1.
      {2, 8, 1, 0, 0, 1, 0, "1" "1" "1" "1" "01011"},
      // Intra in an I picture with a new scale: 01 and the scale.
      {1, 9, 0, 0, 0, 0, 1, "1" "01" "01001"},
  };
  for (const Case& c : cases) {
    lastQSSet = 8;
    Written w;
    Mhead_GenMBHeader(w.bw(), c.pictureType, 1, c.scale, 1, 1, 0, 0, 0, 0, c.forward, c.codeX,
                      c.codeY, 0, 0, 0, c.pattern, c.intra);
    std::vector<unsigned char> b = w.bytes();
    BitReader r(b);
    EXPECT_EQ(r.bits(static_cast<int>(c.bits.size())), c.bits);
    bool sent = c.scale != 8 && (c.pattern || c.intra);
    EXPECT_EQ(lastQSSet, sent ? c.scale : 8);
  }
}

TEST(MacroblockHeader, ResidualsFollowTheirCodesWhenTheFCodeIsAboveOne) {
  lastQSSet = 8;
  Written w;
  // f_code 2: code 3 with residual 0 (x), code -2 with residual 1 (y).
  Mhead_GenMBHeader(w.bw(), 2, 1, 8, 2, 1, 0, 1, 0, 0, 1, 3, -2, 0, 0, 0, 0, 0);
  std::vector<unsigned char> b = w.bytes();
  BitReader r(b);
  EXPECT_EQ(r.bits(1 + 3 + 5 + 1 + 4 + 1), "1" "001" "00010" "0" "0011" "1");
}

// Every code table is a prefix code: no code begins another.
void expectPrefixFree(const std::vector<std::string>& codes) {
  for (size_t i = 0; i < codes.size(); i++)
    for (size_t j = 0; j < codes.size(); j++)
      if (i != j) {
        EXPECT_NE(codes[j].compare(0, codes[i].size(), codes[i]), 0) << codes[i] << " " << codes[j];
      }
}

TEST(CodeTables, ArePrefixFreeAndFillTheirCodeSpace) {
  std::vector<std::string> addr;
  double kraft = 0;
  for (int i = 1; i <= 33; i++) {
    addr.push_back(code(mbAddrIncrTable[i]));
    kraft += 1.0 / (1 << mbAddrIncrTable[i].length);
  }
  addr.push_back("00000001000");  // escape
  addr.push_back("00000001111");  // stuffing
  expectPrefixFree(addr);
  EXPECT_EQ(mbAddrIncrTable[0].length, 0);
  EXPECT_EQ(mbAddrIncrTable[34].length, 0);

  std::vector<std::string> pat;
  kraft = 0;
  for (int i = 1; i < 64; i++) {
    pat.push_back(code(mbPatTable[i]));
    kraft += 1.0 / (1 << mbPatTable[i].length);
  }
  expectPrefixFree(pat);
  // Only 000000000 (pattern 0) and 000000001 are left out of the code space.
  EXPECT_DOUBLE_EQ(kraft, 1.0 - 2.0 / 512);

  std::vector<std::string> mv;
  kraft = 0;
  for (int i = 0; i <= 32; i++) {
    mv.push_back(code(mbMotionVectorTable[i]));
    kraft += 1.0 / (1 << mbMotionVectorTable[i].length);
  }
  expectPrefixFree(mv);
  for (int v = 1; v <= 16; v++) {
    // A negative code is its positive code with the last (sign) bit set.
    EXPECT_EQ(mbMotionVectorTable[16 - v].length, mbMotionVectorTable[16 + v].length);
    EXPECT_EQ(mbMotionVectorTable[16 - v].code, mbMotionVectorTable[16 + v].code | 1u);
    EXPECT_GE(mbMotionVectorTable[16 + v].length, mbMotionVectorTable[16 + v - 1].length);
  }
}

}  // namespace
