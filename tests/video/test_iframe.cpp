// The pieces of the I-picture coder checked by hand: DC codes, slices, the
// quantiser's overflow steps, cutting frames into blocks and writing blocks back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/video/written_bits.h"
#include "video/sources/bitio.h"
#include "video/sources/blockify.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/postdct.h"

namespace {

void collect(void* sink, uint32_t value, int nbits) {
  std::string& s = *(std::string*)sink;
  for (int i = nbits - 1; i >= 0; i--) s += ((value >> i) & 1) ? '1' : '0';
}

// The DC size codes and the difference bits, worked from the code tables: size
// codes for luminance 100 00 01 101 110 1110 11110 111110 1111110, for chroma 00 01
// 10 110 1110 11110 111110 1111110 11111110; a negative difference is sent as the
// low `size` bits of its one's complement.
TEST(DcCoding, HandWorkedDifferences) {
  struct Case {
    int dc, pred, chroma;
    const char* bits;
    int newPred;
  } cases[] = {
      {128, 128, 0, "100", 128},
      {129, 128, 0, "001", 129},
      {127, 128, 0, "000", 127},
      {131, 128, 0, "0111", 131},
      {124, 128, 0, "101011", 124},
      {255, 0, 0, "111111011111111", 255},
      {0, 255, 0, "111111000000000", 0},
      {128, 128, 1, "00", 128},
      {127, 128, 1, "010", 127},
      {130, 128, 1, "1010", 130},
      {128 + 100, 128, 1, "11111101100100", 228},
      // A difference of 300 is sent as 255, and the predictor moves by 255.
      {300, 0, 0, "111111011111111", 255},
      {-300, 0, 1, "1111111000000000", -255},
  };
  for (const Case& c : cases) {
    std::string bits;
    int32_t pred = c.pred;
    EncodeDCTo(c.dc, &pred, c.chroma, collect, &bits);
    EXPECT_EQ(bits, c.bits) << c.dc << " after " << c.pred << (c.chroma ? " chroma" : " luminance");
    EXPECT_EQ(pred, c.newPred) << c.dc;
  }
}

// Decoding the code back gives the difference for every value the coder takes.
TEST(DcCoding, EveryDifferenceDecodesBack) {
  const char* lum[9] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};
  const char* chr[9] = {"00", "01", "10", "110", "1110", "11110", "111110", "1111110", "11111110"};
  for (int chroma = 0; chroma < 2; chroma++)
    for (int d = -255; d <= 255; d++) {
      std::string bits;
      int32_t pred = 300;
      EncodeDCTo(300 + d, &pred, chroma, collect, &bits);
      const char* const* table = chroma ? chr : lum;
      int size = -1;
      for (int s = 0; s < 9; s++)
        if (bits.compare(0, strlen(table[s]), table[s]) == 0 &&
            bits.size() == strlen(table[s]) + (size_t)s)
          size = s;
      ASSERT_GE(size, 0) << d;
      std::string rest = bits.substr(strlen(table[size]));
      int v = rest.empty() ? 0 : std::stoi(rest, nullptr, 2);
      int decoded = (size == 0) ? 0 : (rest[0] == '1' ? v : v - (1 << size) + 1);
      ASSERT_EQ(decoded, d) << (chroma ? "chroma " : "luminance ") << d;
    }
}

// A macroblock's intra blocks are written in one run of words: the bits must
// be those of each DC code followed by its block's run-level codes, block by
// block, from every bit position a macroblock can start at, with DC
// differences beyond the clamp, escapes and empty blocks among them; the
// predictors end where the code-by-code coding leaves them.
TEST(IntraBlocks, WrittenTogetherAsCodeByCode) {
  std::mt19937 rng(43);
  std::uniform_int_distribution<int> zeroChance(0, 99), small(-6, 6), big(-400, 400), dc(-300, 600);
  for (int n = 0; n < 1500; n++) {
    FlatBlock fb[6] = {};
    int density = n % 4 == 0 ? 99 : (n % 4 == 1 ? 10 : 70);
    for (auto& b : fb) {
      b[0] = (int16_t)dc(rng);
      for (int i = 1; i < 64; i++)
        if (zeroChance(rng) >= density) b[i] = (int16_t)(n % 3 == 0 ? big(rng) : small(rng));
    }
    int32_t pred[3] = {128, (int32_t)(n % 256), 128 - n % 50};
    std::string want(n % 40, '1');
    int32_t wantPred[3] = {pred[0], pred[1], pred[2]};
    for (int i = 0; i < 6; i++) {
      EncodeDCTo(fb[i][0], &wantPred[i < 4 ? 0 : i - 3], i < 4 ? 0 : 1, collect, &want);
      RLEHuffIBlockTo(fb[i], collect, &want);
    }
    while (want.size() % 8) want += '0';
    std::string got = writtenBits(n % 40, [&](BitWriter* bw) {
      WriteIntraBlocks(bw, fb, &pred[0], &pred[1], &pred[2]);
    });
    ASSERT_EQ(got, want) << "macroblock " << n;
    for (int c = 0; c < 3; c++) ASSERT_EQ(pred[c], wantPred[c]) << "predictor " << c << " of " << n;
  }
}

TEST(Slices, MacroblocksPerSlice) {
  struct Case {
    int w, h, slices, perSlice;
  } cases[] = {{160, 160, 3, 33},  // 100 macroblocks: 33, 33, 33 and a last one of 1
               {160, 160, 1, 100},
               {160, 160, 100, 1},
               {160, 160, 101, 1},  // more slices than macroblocks: one each
               {352, 288, 18, 22}};
  for (const Case& c : cases) {
    Fsize_x = c.w;
    Fsize_y = c.h;
    ASSERT_EQ(SetSlicesPerFrame(c.slices), 1);
    SetBlocksPerSlice();
    EXPECT_EQ(blocksPerSlice, c.perSlice) << c.w << "x" << c.h << " / " << c.slices;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetSlicesPerFrame(0), 0);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(slicesPerFrame, 18);
  Fsize_Reset();
  SetSlicesPerFrame(1);
}

TEST(Scales, IntraScaleMustBeAQuantiserScale) {
  for (int q : {1, 8, 31}) {
    EXPECT_EQ(SetIQScale(q), 1);
    EXPECT_EQ(GetIQScale(), q);
  }
  for (int q : {0, 32, -4}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetIQScale(q), 0) << q;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(GetIQScale(), 31);
  }
  SetIQScale(8);
}

// An intra macroblock whose levels overflow at the first scale is coded at the
// first scale that holds them.
TEST(IntraQuantiser, OverflowRaisesTheScaleStepByStep) {
  Block blocks[6] = {};
  Block* ptrs[6];
  for (int i = 0; i < 6; i++) ptrs[i] = &blocks[i];
  FlatBlock out[6];
  // Level of an AC coefficient c at scale q with matrix entry m: (8c + qm/2) / (qm).
  // Entry (0,1) of the intra matrix is 16: c = 1000 gives 8000/16q, which stays
  // within 255 from q = 2 on (250 at q = 2, 500 at q = 1).
  blocks[3][0][1] = 1000;
  int scale = 1;
  EXPECT_EQ(QuantIntraMacroblock(ptrs, out, &scale), 1);
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(out[3][1], (8000 + 16) / 32);
  // Nothing to raise when the levels fit.
  scale = 5;
  EXPECT_EQ(QuantIntraMacroblock(ptrs, out, &scale), 0);
  EXPECT_EQ(scale, 5);
  // At 31 an overflowing level is coded as it is: with a matrix entry of 1 the
  // coefficient 2047 gives (16376 + 15) / 31 = 528 even at the largest scale.
  int saved = qtable[1];
  qtable[1] = 1;
  blocks[1][0][1] = 2047;
  scale = 30;
  EXPECT_EQ(QuantIntraMacroblock(ptrs, out, &scale), 1);
  EXPECT_EQ(scale, 31);
  EXPECT_EQ(out[1][1], 528);
  qtable[1] = saved;
}

TEST(Blocks, BlockToDataClampsAndPlaces) {
  uint8_t** plane = Frame_AllocPlane(24, 24);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) plane[y][x] = 77;
  Block b;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) b[r][c] = (int16_t)(r * 40 - c * 3 - 10);
  b[0][0] = -5;
  b[7][7] = 300;
  b[3][4] = -32768;  // the ends of the 16-bit range clamp too
  b[4][3] = 32767;
  b[5][5] = 255;
  b[6][6] = 256;
  BlockToData(plane, b, 1, 2);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      bool inside = y >= 8 && y < 16 && x >= 16 && x < 24;
      int want = 77;
      if (inside) {
        int v = b[y - 8][x - 16];
        want = v < 0 ? 0 : (v > 255 ? 255 : v);
      }
      ASSERT_EQ(plane[y][x], want) << y << "," << x;
    }
  EXPECT_EQ(plane[8][16], 0);
  EXPECT_EQ(plane[15][23], 255);
  EXPECT_EQ(plane[11][20], 0);
  EXPECT_EQ(plane[12][19], 255);
  Frame_FreePlane(plane, 24);
}

TEST(Blocks, BlockifyFrameCutsEveryPlane) {
  Fsize_x = 32;
  Fsize_y = 48;
  EncoderFrame* f = Frame_NewTemporary();
  Frame_AllocYCC(f);
  Frame_AllocBlocks(f);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 32; x++) f->origY[y][x] = (uint8_t)(x + 5 * y);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 16; x++) {
      f->origCb[y][x] = (uint8_t)(200 + x - y);
      f->origCr[y][x] = (uint8_t)(3 * x + y);
    }
  BlockifyFrame(f);
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 4; j++)
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) ASSERT_EQ(f->yBlocks[i][j][r][c], (uint8_t)((8 * j + c) + 5 * (8 * i + r)));
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 2; j++)
      for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) {
          ASSERT_EQ(f->cbBlocks[i][j][r][c], (uint8_t)(200 + (8 * j + c) - (8 * i + r)));
          ASSERT_EQ(f->crBlocks[i][j][r][c], 3 * (8 * j + c) + (8 * i + r));
        }
  Frame_FreeTemporary(f);
  Fsize_Reset();
}

}  // namespace

// ---------------------------------------------------------------------------
// One I picture coded on its own, wrapped in the headers a decoder needs: what
// ffmpeg decodes from it is what the coder rebuilt as the decoder's view (up to
// the rounding differences of the two inverse transforms), and the coder's own
// measure of that view agrees with one computed here.

#include "tests/support/test_env.h"
#include "tests/video/stream_check.h"
#include "tests/video/stream_start.h"
#include "video/sources/bitio.h"
#include "video/sources/mheaders.h"
#include "video/sources/readframe.h"

namespace {

TEST(IntraPicture, DecoderSeesWhatTheCoderRebuilt) {
  bq_test::TempDir tmp;
  struct Case {
    int w, h, slices, q;
  } cases[] = {{64, 48, 1, 4}, {176, 144, 3, 8}, {96, 96, 36, 1}, {48, 32, 1, 31}};
  for (const Case& c : cases) {
    std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.q);
    Fsize_Reset();
    referenceFrame = DECODED_FRAME;
    int savedPrint = printSNR;
    printSNR = 1;
    EncoderFrame* f = Frame_NewTemporary();
    f->id = 0;
    f->type = TYPE_IFRAME;
    std::vector<uint8_t> rgb = video_test::testPicture(c.w, c.h, 3);
    ASSERT_EQ(SetFrameData(f, rgb.data(), c.w, c.h, 255), 1);
    ASSERT_EQ(SetSlicesPerFrame(c.slices), 1);
    SetBlocksPerSlice();
    ASSERT_EQ(SetIQScale(c.q), 1);

    std::string path = tmp.file("one.mpg");
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    BitWriter* bw = video_test::startStream(out);
    GenIFrame(bw, f);
    Mhead_GenSequenceEnder(bw);
    ASSERT_EQ(Bitio_Flush(bw), 1);
    fclose(out);

    video_test::Decoded d = video_test::decodeStream(path, c.w, c.h);
    EXPECT_TRUE(d.ok) << what << ": " << d.errors;
    ASSERT_EQ(d.frames.size(), 1u) << what;
    const video_test::Planes& got = d.frames[0];
    int worst = 0;
    double se = 0;
    for (int y = 0; y < Fsize_y; y++)
      for (int x = 0; x < Fsize_x; x++) {
        int e = abs((int)got.y[(size_t)y * Fsize_x + x] - f->decodedY[y][x]);
        worst = std::max(worst, e);
        double s = (double)f->origY[y][x] - f->decodedY[y][x];
        se += s * s;
      }
    for (int y = 0; y < Fsize_y / 2; y++)
      for (int x = 0; x < Fsize_x / 2; x++) {
        worst = std::max(worst, abs((int)got.cb[(size_t)y * (Fsize_x / 2) + x] - f->decodedCb[y][x]));
        worst = std::max(worst, abs((int)got.cr[(size_t)y * (Fsize_x / 2) + x] - f->decodedCr[y][x]));
      }
    EXPECT_LE(worst, 1) << what;

    float snr[3], psnr[3];
    BlockComputeSNR(f, snr, psnr);
    double sig = 0;
    for (int y = 0; y < Fsize_y; y++)
      for (int x = 0; x < Fsize_x; x++) sig += (double)f->origY[y][x] * f->origY[y][x];
    double mine = se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * Fsize_x * Fsize_y / se);
    EXPECT_NEAR(psnr[0], mine, 0.01) << what;
    EXPECT_NEAR(snr[0], 10 * std::log10(sig / se), 0.01) << what;

    Frame_FreeTemporary(f);
    printSNR = savedPrint;
  }
  Fsize_Reset();
  SetSlicesPerFrame(1);
  SetIQScale(8);
}

}  // namespace

#include "video/sources/dct.h"
#include "video/sources/param.h"
#include "video/sources/tune.h"

namespace {

// A flat macroblock of samples 1: at every scale each block keeps only its DC
// level 1 and comes back exact, so the distortion is 0 and the rate is, per
// block, the 2-bit code of a first coefficient of 1 and the 2-bit end of block.
TEST(IntraPicture, DistortionFiguresOfAFlatMacroblock) {
  Fsize_Reset();
  Fsize_x = 32;
  Fsize_y = 32;
  EncoderFrame* f = Frame_NewTemporary();
  Frame_AllocYCC(f);
  Frame_AllocBlocks(f);
  for (int y = 0; y < 32; y++) memset(f->origY[y], 1, 32);
  for (int y = 0; y < 16; y++) {
    memset(f->origCb[y], 1, 16);
    memset(f->origCr[y], 1, 16);
  }
  BlockifyFrame(f);
  AllocDctBlocks();
  mp_fwd_dct_block2(f->yBlocks[0][0], dct[0][0]);
  mp_fwd_dct_block2(f->yBlocks[0][1], dct[0][1]);
  mp_fwd_dct_block2(f->yBlocks[1][0], dct[1][0]);
  mp_fwd_dct_block2(f->yBlocks[1][1], dct[1][1]);
  mp_fwd_dct_block2(f->cbBlocks[0][0], dctb[0][0]);
  mp_fwd_dct_block2(f->crBlocks[0][0], dctr[0][0]);

  FILE* saved = distortion_fp;
  int savedDetail = collect_distortion_detailed;
  for (int detail : {0, 1}) {
    distortion_fp = tmpfile();
    collect_distortion_detailed = detail;
    CalcDistortion(f, 0, 0);
    rewind(distortion_fp);
    std::string text;
    char buf[128];
    while (fgets(buf, sizeof buf, distortion_fp)) text += buf;
    fclose(distortion_fp);
    std::string line = detail ? "\t0\t24\n" : "\t0\n";
    std::string want;
    for (int q = 1; q <= 31; q++) want += line;
    EXPECT_EQ(text, want) << "detail " << detail;
  }
  distortion_fp = saved;
  collect_distortion_detailed = savedDetail;
  Frame_FreeTemporary(f);
  FreeDctBlocks();
  Fsize_Reset();
}

TEST(IntraPicture, DecodedFramesAreWrittenPlaneByPlane) {
  bq_test::TempDir tmp;
  Fsize_Reset();
  Fsize_x = 32;
  Fsize_y = 16;
  EncoderFrame* f = Frame_NewTemporary();
  f->id = 5;
  Frame_AllocDecoded(f, 0);
  std::string want;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) want += (char)(f->decodedY[y][x] = (uint8_t)(x + 7 * y));
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) want += (char)(f->decodedCb[y][x] = (uint8_t)(100 + x - y));
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) want += (char)(f->decodedCr[y][x] = (uint8_t)(200 - x + y));
  std::string savedName = outputFileName;
  outputFileName = tmp.file("out.mpg");
  EXPECT_EQ(WriteDecodedFrame(f), 1);
  EXPECT_EQ(bq_test::readFile(tmp.file("out.mpg.decoded.5")), want);
  outputFileName = tmp.file("missing/out.mpg");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteDecodedFrame(f), 0);
  testing::internal::GetCapturedStderr();
  outputFileName = savedName;
  Frame_FreeTemporary(f);
  Fsize_Reset();
}

}  // namespace
