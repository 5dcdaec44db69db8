// Quantisation, zig-zag order and run-level coding against hand-worked bit strings
// and against properties computed here independently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "tests/video/written_bits.h"
#include "video/sources/bitio.h"
#include "video/sources/postdct.h"

namespace {

// A bit sink that collects '0' and '1' characters.
void putBits(void* sink, uint32_t value, int nbits) {
  std::string* s = static_cast<std::string*>(sink);
  for (int i = nbits - 1; i >= 0; i--) s->push_back(((value >> i) & 1) ? '1' : '0');
}

std::string codeP(const FlatBlock b) {
  std::string s;
  EXPECT_EQ(RLEHuffPBlockTo(b, putBits, &s), 1);
  return s;
}

std::string codeI(const FlatBlock b) {
  std::string s;
  RLEHuffIBlockTo(b, putBits, &s);
  return s;
}

TEST(ZigZag, WalksTheAntiDiagonalsAlternately) {
  // Built here by walking the diagonals: even diagonals upward, odd ones downward.
  int expected[64], n = 0;
  for (int d = 0; d < 15; d++) {
    for (int k = 0; k <= d; k++) {
      int row = (d % 2 == 0) ? d - k : k;
      int col = d - row;
      if (row < 8 && col < 8) expected[n++] = 8 * row + col;
    }
  }
  ASSERT_EQ(n, 64);
  for (int i = 0; i < 64; i++) EXPECT_EQ(ZAG[i], expected[i]) << i;
}

TEST(QuantTables, DefaultsAreTheStandardMatrices) {
  EXPECT_EQ(default_qtable[0], 8);
  EXPECT_EQ(default_qtable[63], 83);
  EXPECT_EQ(default_qtable[8 * 7 + 0], 27);
  EXPECT_EQ(default_qtable[8 * 0 + 7], 34);
  // The default intra matrix is symmetric except along its anti-diagonal band,
  // and grows along every row and column.
  for (int r = 0; r < 8; r++)
    for (int c = 1; c < 8; c++) {
      EXPECT_GE(default_qtable[8 * r + c], default_qtable[8 * r + c - 1]);
      EXPECT_GE(default_qtable[8 * c + r], default_qtable[8 * (c - 1) + r]);
    }
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(default_niqtable[i], 16);
    EXPECT_EQ(qtable[i], default_qtable[i]);
    EXPECT_EQ(niqtable[i], 16);
  }
}

// Every code of the table, both signs, the end-of-block code and the escape form a
// prefix-free set, and the lengths and maximum levels agree with the table's shape.
TEST(HuffTable, CodesArePrefixFree) {
  const int maxlevel[32] = {41, 19, 6, 5, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                            3,  2,  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  std::vector<std::string> codes = {"10", "000001"};
  for (int run = 0; run < 32; run++) {
    EXPECT_EQ(huff_maxlevel[run], maxlevel[run]) << run;
    for (int level = 1; level < huff_maxlevel[run]; level++) {
      ASSERT_GE(huff_bits[run][level], 3);
      ASSERT_LE(huff_bits[run][level], 17);
      EXPECT_EQ(huff_table[run][level] & 1u, 0u);
      std::string s;
      putBits(&s, huff_table[run][level], huff_bits[run][level]);
      codes.push_back(s);
      s.back() = '1';
      codes.push_back(s);
    }
  }
  std::set<std::string> unique(codes.begin(), codes.end());
  EXPECT_EQ(unique.size(), codes.size());
  for (size_t i = 0; i < codes.size(); i++)
    for (size_t j = 0; j < codes.size(); j++)
      if (i != j) {
        ASSERT_NE(codes[j].rfind(codes[i], 0), 0u) << codes[i] << " prefixes " << codes[j];
      }
}

struct CodeCase {
  const char* name;
  int pos[3];
  int level[3];
  bool intra;
  const char* bits;
};

TEST(RunLevel, HandWorkedBlocks) {
  const CodeCase cases[] = {
      {"non-intra +1 first", {0, -1}, {1}, false, "10" "10"},
      {"non-intra -1 first", {0, -1}, {-1}, false, "11" "10"},
      {"non-intra +1 after one zero", {1, -1}, {1}, false, "0110" "10"},
      {"non-intra +1 then -1", {0, 1, -1}, {1, -1}, false, "10" "111" "10"},
      {"non-intra +2 first uses the table", {0, -1}, {2}, false, "01000" "10"},
      {"intra +1 at position 1", {1, -1}, {1}, true, "110" "10"},
      {"intra -1 at position 1", {1, -1}, {-1}, true, "111" "10"},
      {"intra run 2 level 5", {3, -1}, {5}, true, "00000000101000" "10"},
      {"intra run 0 level 40", {1, -1}, {-40}, true, "0000000000100001" "10"},
      {"intra run 31 level 1", {32, -1}, {1}, true, "00000000000110110" "10"},
      {"intra run 32 escapes", {33, -1}, {1}, true, "000001" "100000" "00000001" "10"},
      {"intra run 0 level 41 escapes", {1, -1}, {41}, true, "000001" "000000" "00101001" "10"},
      {"level 127 in 8 bits", {1, -1}, {127}, true, "000001" "000000" "01111111" "10"},
      {"level -127 in 8 bits", {1, -1}, {-127}, true, "000001" "000000" "10000001" "10"},
      {"level 128 in 16 bits", {1, -1}, {128}, true, "000001" "000000" "0000000010000000" "10"},
      {"level -128 in 16 bits", {1, -1}, {-128}, true, "000001" "000000" "1000000010000000" "10"},
      {"level -255 in 16 bits", {1, -1}, {-255}, true, "000001" "000000" "1000000000000001" "10"},
      {"level 300 clipped to 255", {1, -1}, {300}, true, "000001" "000000" "0000000011111111" "10"},
      {"level -300 clipped to -255", {1, -1}, {-300}, true, "000001" "000000" "1000000000000001" "10"},
      {"run 17 level 2 escapes", {18, -1}, {2}, true, "000001" "010001" "00000010" "10"},
      {"intra with only a DC costs the end of block", {0, -1}, {0}, true, "10"},
  };
  for (const CodeCase& c : cases) {
    FlatBlock b = {};
    for (int k = 0; k < 3 && c.pos[k] >= 0; k++) b[c.pos[k]] = (int16_t)c.level[k];
    if (c.intra) b[0] = 99;  // the DC is coded elsewhere and must not show
    std::string bits = c.intra ? codeI(b) : codeP(b);
    EXPECT_EQ(bits, c.bits) << c.name;
    if (!c.intra) {
      EXPECT_EQ(CalcRLEHuffLength(b), (int)bits.size()) << c.name;
    }
  }
}

TEST(RunLevel, AllZeroNonIntraBlockFails) {
  FlatBlock b = {};
  std::string s;
  testing::internal::CaptureStderr();
  EXPECT_EQ(RLEHuffPBlockTo(b, putBits, &s), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "HUFF called with all-zero coefficients\nexiting...\n");
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(CalcRLEHuffLength(b), 2);
}

// The length function agrees with the bits the coder writes, for random blocks
// with levels small and large and runs short and long.
TEST(RunLevel, LengthMatchesTheCoderOnRandomBlocks) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> zeroChance(0, 99), small(-6, 6), big(-400, 400);
  for (int n = 0; n < 2000; n++) {
    FlatBlock b = {};
    int density = n % 5 == 0 ? 97 : 60;
    for (int i = 0; i < 64; i++)
      if (zeroChance(rng) >= density) b[i] = (int16_t)(n % 3 == 0 ? big(rng) : small(rng));
    b[n % 64] = (int16_t)(n % 2 ? 1 : -1);
    std::string s;
    ASSERT_EQ(RLEHuffPBlockTo(b, putBits, &s), 1);
    ASSERT_EQ(CalcRLEHuffLength(b), (int)s.size()) << "block " << n;
  }
}

std::string padded(std::string bits) {
  while (bits.size() % 8) bits += '0';
  return bits;
}

// The stream's coders gather codes into words; the bits must be those of the
// code-by-code coders, from every bit position a block can start at, escapes
// and long runs included.
TEST(RunLevel, WordWriterWritesTheCodesBitForBit) {
  std::mt19937 rng(57);
  std::uniform_int_distribution<int> zeroChance(0, 99), small(-6, 6), big(-400, 400);
  for (int n = 0; n < 3000; n++) {
    FlatBlock b = {};
    int density = n % 5 == 0 ? 97 : (n % 5 == 1 ? 10 : 60);
    for (int i = 0; i < 64; i++)
      if (zeroChance(rng) >= density) b[i] = (int16_t)(n % 3 == 0 ? big(rng) : small(rng));
    b[n % 64] = (int16_t)(n % 2 ? 1 : -1);
    int prefix = n % 40;
    std::string ones(prefix, '1');
    ASSERT_EQ(writtenBits(prefix, [&](BitWriter* bw) { Mpost_RLEHuffIBlock(b, bw); }),
              padded(ones + codeI(b)))
        << "intra block " << n;
    ASSERT_EQ(writtenBits(prefix, [&](BitWriter* bw) { Mpost_RLEHuffPBlock(b, bw); }),
              padded(ones + codeP(b)))
        << "non-intra block " << n;
  }
}

// The nonzero-level masks of both paths, against the mask worked here, for
// each single level (either sign, the extremes included) and random blocks.
TEST(RunLevel, NonZeroMasksOfBothPaths) {
  auto worked = [](const FlatBlock b) {
    uint64_t m = 0;
    for (int i = 0; i < 64; i++) m |= (uint64_t)(b[i] != 0) << i;
    return m;
  };
  for (int i = 0; i < 64; i++)
    for (int v : {1, -1, 32767, -32768}) {
      FlatBlock b = {};
      b[i] = (int16_t)v;
      ASSERT_EQ(NonZeroLevelsPortable(b), uint64_t{1} << i);
      ASSERT_EQ(NonZeroLevelsSse2(b), uint64_t{1} << i) << "level " << i << " of " << v;
    }
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> zeroChance(0, 3), level(-300, 300);
  for (int n = 0; n < 1000; n++) {
    FlatBlock b = {};
    for (int i = 0; i < 64; i++)
      if (!zeroChance(rng)) b[i] = (int16_t)level(rng);
    ASSERT_EQ(NonZeroLevelsPortable(b), worked(b));
    ASSERT_EQ(NonZeroLevelsSse2(b), worked(b));
  }
}

struct QuantCase {
  const char* name;
  int coefPos;  // natural position
  int coef;
  int qscale;
  bool intra;
  int level;  // at the scan position of coefPos
  int result;
};

TEST(Quantise, LevelsAndResults) {
  const QuantCase cases[] = {
      {"intra DC rounds with step 8", 0, 1020, 5, true, 128, 1},
      {"intra DC rounds half up", 0, 12, 31, true, 2, 1},
      {"intra DC negative", 0, -1020, 5, true, -128, 1},
      {"intra DC of 3 is zero", 0, 3, 1, true, 0, 0},
      {"intra DC is not range tested", 0, 2047, 1, true, 256, 1},
      // position 1: matrix 16, scale 2, step 32: (8 x 6 + 16) / 32 = 2
      {"intra AC rounds to nearest", 1, 6, 2, true, 2, 1},
      {"intra AC just below half a step", 1, 1, 2, true, 0, 0},
      {"intra AC at half a step", 1, 2, 2, true, 1, 1},
      {"intra AC negative", 1, -6, 2, true, -2, 1},
      // position 1: step 16 at scale 1: 8 x 600 / 16 = 300
      {"intra AC overflow", 1, 600, 1, true, 300, -1},
      {"intra AC 255 is in range", 1, 510, 1, true, 255, 1},
      // non-intra, matrix 16, scale 4, step 64: 8 x 15 / 64 = 1 (truncation)
      {"non-intra truncates", 9, 15, 4, false, 1, 1},
      {"non-intra dead zone", 9, 7, 4, false, 0, 0},
      {"non-intra negative truncates toward zero", 9, -15, 4, false, -1, 1},
      {"non-intra DC is range tested", 0, 2040, 1, false, 1020, -1},
      {"non-intra -255 in range", 0, -510, 1, false, -255, 1},
  };
  for (const QuantCase& c : cases) {
    Block in = {};
    in[c.coefPos / 8][c.coefPos % 8] = (int16_t)c.coef;
    FlatBlock out;
    memset(out, 0x55, sizeof out);  // what was there before must not show through
    int result = Mpost_QuantZigBlock(in, out, c.qscale, c.intra);
    int scan = 0;
    while (ZAG[scan] != c.coefPos) scan++;
    EXPECT_EQ(out[scan], c.level) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    for (int i = 0; i < 64; i++)
      if (i != scan) {
        EXPECT_EQ(out[i], 0) << c.name << " at " << i;
      }
  }
}

struct UnquantCase {
  const char* name;
  int scan;
  int level;
  int qscale;
  bool intra;
  int coef;
};

// The quantiser divides by multiplication (and, eight coefficients at a time,
// by float division); its levels must be those of the plain division at every
// scale, for both matrices (the defaults and a matrix of the largest steps),
// over the whole range of coefficients, on both paths.
TEST(Quantise, LevelsEqualThePlainDivisionEverywhere) {
  struct Case {
    const char* what;
    int entry;  // 0: the default matrices; else every entry but intra DC
  };
  const Case cases[] = {{"default matrices", 0}, {"steps of 255", 255}, {"steps of 1", 1}};
  int savedQ[64], savedNi[64];
  std::copy(qtable, qtable + 64, savedQ);
  std::copy(niqtable, niqtable + 64, savedNi);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> any(-32768, 32767), usual(-2048, 2047);
  for (const Case& c : cases) {
    for (int p = 0; p < 64; p++) {
      qtable[p] = c.entry && p ? c.entry : default_qtable[p];
      niqtable[p] = c.entry ? c.entry : default_niqtable[p];
    }
    for (int scale = 1; scale <= 31; scale++)
      for (int trial = 0; trial < 40; trial++)
        for (int intra = 0; intra < 2; intra++) {
          Block in;
          for (int p = 0; p < 64; p++)
            in[p / 8][p % 8] = static_cast<int16_t>(trial < 4 ? (trial < 2 ? 32767 : -32768) - p
                                                   : trial % 2 ? any(rng) : usual(rng));
          FlatBlock got, gotPortable, gotSse2, want;
          // Every level must be written, zeros too.
          std::fill(got, got + 64, 0x5555);
          std::fill(gotPortable, gotPortable + 64, 0x5555);
          std::fill(gotSse2, gotSse2 + 64, 0x5555);
          int r = Mpost_QuantZigBlock(in, got, scale, intra);
          int rPortable = Mpost_QuantZigBlockPortable(in, gotPortable, scale, intra);
          int rSse2 = Mpost_QuantZigBlockSse2(in, gotSse2, scale, intra);
          bool nonZero = false, overflow = false;
          for (int i = 0; i < 64; i++) {
            int16_t v = in[ZAG[i] / 8][ZAG[i] % 8];
            int level;
            if (intra && i == 0) {
              int a = (std::abs(v) + qtable[0] / 2) / qtable[0];
              level = v < 0 ? -a : a;
            } else if (intra) {
              int step = scale * qtable[ZAG[i]];
              int a = (static_cast<int16_t>(8 * std::abs(v)) + step / 2) / step;
              level = v < 0 ? -a : a;
            } else {
              level = static_cast<int16_t>(8 * v) / (scale * niqtable[ZAG[i]]);
            }
            want[i] = static_cast<int16_t>(level);
            nonZero = nonZero || level;
            overflow = overflow || (i > 0 || !intra ? level > 255 || level < -255 : false);
          }
          for (int i = 0; i < 64; i++) {
            ASSERT_EQ(got[i], want[i]) << c.what << " scale " << scale << " intra " << intra
                                       << " position " << i;
            ASSERT_EQ(gotPortable[i], want[i]) << c.what << " scale " << scale << " portable";
            ASSERT_EQ(gotSse2[i], want[i]) << c.what << " scale " << scale << " SSE2";
          }
          EXPECT_EQ(r, overflow ? -1 : nonZero ? 1 : 0);
          EXPECT_EQ(rPortable, r);
          EXPECT_EQ(rSse2, r);
        }
  }
  std::copy(savedQ, savedQ + 64, qtable);
  std::copy(savedNi, savedNi + 64, niqtable);
}

TEST(Dequantise, ReconstructionsAreOddAndClipped) {
  const UnquantCase cases[] = {
      {"non-intra level 1 at scale 1", 3, 1, 1, false, 3},
      {"non-intra level 2 at scale 1", 3, 2, 1, false, 5},
      {"non-intra level -2 at scale 1", 3, -2, 1, false, -5},
      {"non-intra level 1 at scale 2 (6 made odd)", 3, 1, 2, false, 5},
      {"non-intra zero stays zero", 3, 0, 31, false, 0},
      {"non-intra clipped above", 0, 255, 31, false, 2047},
      {"non-intra clipped below", 0, -255, 31, false, -2048},
      {"intra DC times 8", 0, 100, 7, true, 800},
      // scan 1 is natural position 1, matrix 16: 16 x 3 x 5 / 8 = 30 made odd = 29
      {"intra AC made odd", 1, 5, 3, true, 29},
      {"intra AC negative made odd", 1, -5, 3, true, -29},
      {"intra AC already odd", 1, 3, 3, true, 17},  // 16 x 3 x 3 / 8 = 18 -> 17
      {"intra AC not clipped", 63, 200, 2, true, 4149},  // 83 x 2 x 200 / 8 = 4150
  };
  for (const UnquantCase& c : cases) {
    FlatBlock in = {};
    in[c.scan] = (int16_t)c.level;
    Block out;
    Mpost_UnQuantZigBlock(in, out, c.qscale, c.intra);
    int p = ZAG[c.scan];
    EXPECT_EQ(out[p / 8][p % 8], (int16_t)c.coef) << c.name;
  }
}

// Every position of random level blocks, from empty to full and with levels
// up to the 16-bit extremes, against the formula applied position by position:
// intra AC qtable x scale x level / 8, non-intra (2 level + sign) x niqtable x
// scale / 16 clipped to -2048..2047, both truncated toward zero and made odd;
// the intra DC 8 x level; zero levels give zero.
TEST(Dequantise, EveryPositionFollowsTheFormula) {
  auto plain = [](int q, int p, int scale, bool intra) {
    if (q == 0) return 0;
    if (intra && p == 0) return (int)(int16_t)(8 * q);
    int v = intra ? qtable[p] * scale * q / 8 : (2 * q + (q > 0 ? 1 : -1)) * niqtable[p] * scale / 16;
    if (v != 0 && v % 2 == 0) v += v > 0 ? -1 : 1;
    if (!intra) v = std::max(-2048, std::min(2047, v));
    return (int)(int16_t)v;
  };
  std::mt19937 rng(31337);
  std::uniform_int_distribution<int> keep(0, 99), small(-40, 40), large(-32768, 32767);
  const int keptPercent[] = {0, 3, 20, 100};
  for (int percent : keptPercent)
    for (int n = 0; n < 300; n++) {
      FlatBlock in;
      for (int i = 0; i < 64; i++)
        in[i] = (int16_t)(keep(rng) < percent ? (n % 3 ? small(rng) : large(rng)) : 0);
      int scale = 1 + n % 31;
      for (int intra = 0; intra < 2; intra++) {
        Block out;
        memset(out, 0x55, sizeof out);  // what was there before must not show through
        Mpost_UnQuantZigBlock(in, out, scale, intra);
        for (int i = 0; i < 64; i++) {
          int p = ZAG[i];
          ASSERT_EQ(out[p / 8][p % 8], plain(in[i], p, scale, intra))
              << "scan " << i << " level " << in[i] << " scale " << scale << " intra " << intra;
        }
      }
    }
}

// Quantising then dequantising brings every coefficient back within one step.
TEST(Dequantise, RoundTripStaysWithinAStep) {
  std::mt19937 rng(8);
  std::uniform_int_distribution<int> coef(-2000, 2000), scale(1, 31);
  for (int n = 0; n < 500; n++) {
    Block in, back;
    for (int i = 0; i < 64; i++) in[i / 8][i % 8] = (int16_t)coef(rng);
    int q = scale(rng);
    for (int intra = 0; intra < 2; intra++) {
      FlatBlock lv;
      Mpost_QuantZigBlock(in, lv, q, intra);
      Mpost_UnQuantZigBlock(lv, back, q, intra);
      for (int p = 0; p < 64; p++) {
        int step = (intra && p == 0) ? 8 : q * (intra ? qtable[p] : niqtable[p]) / 8 + 1;
        int want = in[p / 8][p % 8];
        int got = back[p / 8][p % 8];
        ASSERT_LE(abs(got - want), step + 1) << "pos " << p << " scale " << q << " intra " << intra;
      }
    }
  }
}

}  // namespace
