// The B search and the B coder's tests on pictures whose answers are known:
// shifted copies with a known vector, identical pictures that must be skipped,
// and a stream of I, P and B pictures coded directly whose decoded pictures are
// compared with what the coders rebuilt.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/stream_check.h"
#include "tests/video/stream_start.h"
#include "video/sources/bframe.h"
#include "video/sources/blockify.h"
#include "video/sources/bitio.h"
#include "video/sources/bsearch.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/pframe.h"
#include "video/sources/psearch.h"
#include "video/sources/readframe.h"
#include "video/sources/tune.h"

namespace {

constexpr int kSize = 96;

// A smooth texture with one clear minimum of the block-match error for every
// shift: broad sines of incommensurate periods.
uint8_t texture(int y, int x) {
  double v = 128 + 50 * std::sin(x * 0.21 + 0.3) * std::cos(y * 0.17) + 30 * std::sin((x + 2 * y) * 0.05);
  return (uint8_t)std::max(0.0, std::min(255.0, v));
}

// A frame whose luminance is the texture moved by (dy, dx) pixels, with flat
// chroma; its reference planes are its source planes.
EncoderFrame* shiftedFrame(int dy, int dx) {
  std::vector<uint8_t> rgb((size_t)kSize * kSize * 3);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      uint8_t v = texture(y - dy, x - dx);
      uint8_t* p = &rgb[((size_t)y * kSize + x) * 3];
      p[0] = p[1] = p[2] = v;
    }
  EncoderFrame* f = Frame_NewTemporary();
  Fsize_Reset();
  EXPECT_EQ(SetFrameData(f, rgb.data(), kSize, kSize, 255), 1);
  f->refY = f->origY;
  f->refCb = f->origCb;
  f->refCr = f->origCr;
  ComputeHalfPixelData(f);
  return f;
}

void macroblockOf(EncoderFrame* f, int by, int bx, LumMacroblock out) {
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) out[y][x] = f->origY[8 * by + y][8 * bx + x];
}

class BSearch : public testing::Test {
 protected:
  void SetUp() override {
    savedRef = referenceFrame;
    referenceFrame = ORIGINAL_FRAME;
    pixelFullSearch = 0;
    SetSearchRange(6, 6);
  }
  void TearDown() override {
    for (EncoderFrame* f : frames) Frame_FreeTemporary(f);
    referenceFrame = savedRef;
    psearchAlg = PSEARCH_LOGARITHMIC;
    pixelFullSearch = 0;
    Fsize_Reset();
  }
  // A shifted frame kept until the test ends; the frame size is the texture's.
  EncoderFrame* frame(int dy, int dx) {
    EncoderFrame* f = shiftedFrame(dy, dx);
    frames.push_back(f);
    Fsize_x = Fsize_y = kSize;
    return f;
  }
  int savedRef = 0;
  std::vector<EncoderFrame*> frames;
};

TEST(BModes, ChoiceOfTheErrors) {
  struct Case {
    int f, b, i, mode;
  } cases[] = {{10, 10, 10, MOTION_INTERPOLATE},  // interpolation wins ties with both
               {10, 10, 11, MOTION_FORWARD},      // forward wins a tie with backward
               {10, 9, 11, MOTION_BACKWARD},      {9, 10, 11, MOTION_FORWARD},
               {10, 12, 10, MOTION_INTERPOLATE},  {10, 8, 9, MOTION_BACKWARD},
               {20, 30, 5, MOTION_INTERPOLATE}};
  for (const Case& c : cases)
    EXPECT_EQ(BModeChoice(c.f, c.b, c.i), c.mode) << c.f << " " << c.b << " " << c.i;
}

// With the forward prediction exact, the backward vector that matches the
// shifted future picture makes the averaged prediction exact too.
TEST_F(BSearch, FindBestMatchFindsTheShift) {
  EncoderFrame* current = frame(0, 0);
  EncoderFrame* past = frame(0, 0);
  struct Shift {
    int dy, dx;
  } shifts[] = {{2, -3}, {-4, 1}, {0, 5}, {3, 3}};
  int algs[] = {PSEARCH_EXHAUSTIVE, PSEARCH_SUBSAMPLE, PSEARCH_TWOLEVEL, PSEARCH_LOGARITHMIC};
  for (const Shift& s : shifts) {
    EncoderFrame* future = frame(s.dy, s.dx);
    LumMacroblock cur, fixed;
    macroblockOf(current, 4, 4, cur);
    ComputeBMotionLumBlock(past, future, 4, 4, MOTION_FORWARD, 0, 0, 0, 0, fixed);
    for (int alg : algs) {
      psearchAlg = alg;
      int my = 0, mx = 0;
      int e = FindBestMatch(fixed, cur, future, 4, 4, &my, &mx, INT_MAX, searchRangeB);
      EXPECT_EQ(e, 0) << "alg " << alg << " shift " << s.dy << "," << s.dx;
      EXPECT_EQ(my, 2 * s.dy) << "alg " << alg;
      EXPECT_EQ(mx, 2 * s.dx) << "alg " << alg;
    }
  }
}

// A search that cannot beat its bound says so with the bound plus one and
// leaves the vector it was given.
TEST_F(BSearch, NothingBetterThanTheBound) {
  EncoderFrame* f = frame(0, 0);
  EncoderFrame* g = frame(1, 1);
  LumMacroblock cur, fixed;
  macroblockOf(f, 2, 4, cur);
  ComputeBMotionLumBlock(f, g, 2, 4, MOTION_FORWARD, 0, 0, 0, 0, fixed);
  for (int alg : {PSEARCH_EXHAUSTIVE, PSEARCH_SUBSAMPLE, PSEARCH_TWOLEVEL}) {
    psearchAlg = alg;
    int my = 3, mx = -1;
    EXPECT_EQ(FindBestMatch(fixed, cur, g, 2, 4, &my, &mx, 0, searchRangeB), 1) << alg;
    EXPECT_EQ(my, 3) << alg;
    EXPECT_EQ(mx, -1) << alg;
  }
  // The logarithmic search takes no bound: it answers the error of the vector
  // it returns.
  psearchAlg = PSEARCH_LOGARITHMIC;
  int my = 3, mx = -1;
  int e = FindBestMatch(fixed, cur, g, 2, 4, &my, &mx, 0, searchRangeB);
  EXPECT_EQ(e, LumAddMotionError(cur, fixed, g, 2, 4, my, mx, INT_MAX));
  EXPECT_LE(e, LumAddMotionError(cur, fixed, g, 2, 4, 3, -1, INT_MAX));
}

// The whole B search on a macroblock that lies between a past picture moved one
// way and a future picture moved the other: each strategy finds an exact
// prediction.
TEST_F(BSearch, StrategiesFindExactPredictions) {
  EncoderFrame* current = frame(0, 0);
  EncoderFrame* past = frame(-2, 1);
  EncoderFrame* future = frame(1, -3);
  LumMacroblock cur;
  macroblockOf(current, 4, 6, cur);
  psearchAlg = PSEARCH_EXHAUSTIVE;
  for (int alg : {BSEARCH_SIMPLE, BSEARCH_CROSS2, BSEARCH_EXHAUSTIVE}) {
    bsearchAlg = alg;
    int fmy = 0, fmx = 0, bmy = 0, bmx = 0;
    int mode = BMotionSearch(cur, past, future, 4, 6, &fmy, &fmx, &bmy, &bmx, 0);
    LumMacroblock pred;
    ComputeBMotionLumBlock(past, future, 4, 6, mode, fmy, fmx, bmy, bmx, pred);
    EXPECT_EQ(LumBlockMAD(cur, pred, INT_MAX), 0) << "alg " << alg << " mode " << mode;
    EXPECT_EQ(fmy, -4) << alg;
    EXPECT_EQ(fmx, 2) << alg;
    if (alg == BSEARCH_SIMPLE) {
      // Both one-directional predictions are exact and interpolation ties them.
      EXPECT_EQ(mode, MOTION_INTERPOLATE) << alg;
      EXPECT_EQ(bmy, 2) << alg;
      EXPECT_EQ(bmx, -6) << alg;
    } else {
      // The searches with a fixed prediction must beat an error of 0 strictly,
      // which nothing can: the exact forward prediction stays.
      EXPECT_EQ(mode, MOTION_FORWARD) << alg;
    }
  }
  // Without a past picture the search is backward only.
  int fmy = 0, fmx = 0, bmy = 0, bmx = 0;
  EXPECT_EQ(BMotionSearch(cur, nullptr, future, 4, 6, &fmy, &fmx, &bmy, &bmx, 0), MOTION_BACKWARD);
  EXPECT_EQ(bmy, 2);
  EXPECT_EQ(bmx, -6);
}

// A picture half-way in brightness between a brighter past and a darker
// future, each moved: only the mean of both predictions is exact.
TEST_F(BSearch, InterpolationWinsBetweenBrighterAndDarker) {
  EncoderFrame* current = frame(0, 0);
  EncoderFrame* past = frame(1, 2);
  EncoderFrame* future = frame(-2, 1);
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      past->origY[y][x] = (uint8_t)(past->origY[y][x] + 20);
      future->origY[y][x] = (uint8_t)(future->origY[y][x] - 20);
    }
  ComputeHalfPixelData(past);
  ComputeHalfPixelData(future);
  LumMacroblock cur;
  macroblockOf(current, 4, 4, cur);
  psearchAlg = PSEARCH_EXHAUSTIVE;
  SetSearchRange(3, 3);
  int errors[3];
  for (int alg : {BSEARCH_SIMPLE, BSEARCH_CROSS2, BSEARCH_EXHAUSTIVE}) {
    bsearchAlg = alg;
    int fmy = 0, fmx = 0, bmy = 0, bmx = 0;
    EXPECT_EQ(BMotionSearch(cur, past, future, 4, 4, &fmy, &fmx, &bmy, &bmx, 0), MOTION_INTERPOLATE)
        << alg;
    LumMacroblock pred;
    ComputeBMotionLumBlock(past, future, 4, 4, MOTION_INTERPOLATE, fmy, fmx, bmy, bmx, pred);
    errors[alg] = LumBlockMAD(cur, pred, INT_MAX);
    if (alg == BSEARCH_EXHAUSTIVE) {
      // Every pair of vectors is tried: the exact one is found.
      EXPECT_EQ(fmy, 2);
      EXPECT_EQ(fmx, 4);
      EXPECT_EQ(bmy, -4);
      EXPECT_EQ(bmx, 2);
    }
  }
  // Each strategy does at least as well as the simpler one.
  EXPECT_EQ(errors[BSEARCH_EXHAUSTIVE], 0);
  EXPECT_LE(errors[BSEARCH_CROSS2], errors[BSEARCH_SIMPLE]);
}

TEST_F(BSearch, InterpolationRoundsHalvesUp) {
  EncoderFrame* a = frame(0, 0);
  EncoderFrame* b = frame(0, 1);
  LumMacroblock fa, fb, mean;
  ComputeBMotionLumBlock(a, b, 2, 2, MOTION_FORWARD, 0, 0, 0, 0, fa);
  ComputeBMotionLumBlock(a, b, 2, 2, MOTION_BACKWARD, 0, 0, 0, 0, fb);
  ComputeBMotionLumBlock(a, b, 2, 2, MOTION_INTERPOLATE, 0, 0, 0, 0, mean);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(mean[y][x], (fa[y][x] + fb[y][x] + 1) / 2);
  Block ca, cb, cm;
  ComputeBMotionBlock(a, b, 1, 1, MOTION_FORWARD, 0, 0, 0, 0, ca, B_CB_BLOCK);
  ComputeBMotionBlock(a, b, 1, 1, MOTION_BACKWARD, 0, 0, 0, 0, cb, B_CB_BLOCK);
  ComputeBMotionBlock(a, b, 1, 1, MOTION_INTERPOLATE, 0, 0, 0, 0, cm, B_CB_BLOCK);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(cm[y][x], (ca[y][x] + cb[y][x] + 1) / 2);
}

TEST_F(BSearch, SkipTest) {
  EncoderFrame* f = frame(0, 0);
  EncoderFrame* g = frame(0, 0);
  EncoderFrame* far = frame(9, 7);
  Frame_AllocBlocks(f);
  BlockifyFrame(f);
  LumMacroblock cur;
  macroblockOf(f, 2, 2, cur);
  // The same picture behind: sufficient in every mode.
  for (int mode : {MOTION_FORWARD, MOTION_BACKWARD, MOTION_INTERPOLATE})
    EXPECT_EQ(MotionSufficient(f, cur, g, g, 2, 2, mode, 0, 0, 0, 0), 1) << mode;
  // A picture moved far away: refused.
  EXPECT_EQ(MotionSufficient(f, cur, far, far, 2, 2, MOTION_FORWARD, 0, 0, 0, 0), 0);
  // Vectors whose window leaves the frame are refused whatever the pictures;
  // a vector the mode does not use does not count.
  macroblockOf(f, 0, 0, cur);
  EXPECT_EQ(MotionSufficient(f, cur, g, g, 0, 0, MOTION_FORWARD, -1, 0, 0, 0), 0);
  EXPECT_EQ(MotionSufficient(f, cur, g, g, 0, 0, MOTION_BACKWARD, -1, 0, 0, 0), 1);
  EXPECT_EQ(MotionSufficient(f, cur, g, g, 0, 0, MOTION_BACKWARD, 0, 0, 0, -1), 0);
  int last = kSize / 8 - 2;
  macroblockOf(f, last, last, cur);
  EXPECT_EQ(MotionSufficient(f, cur, g, g, last, last, MOTION_INTERPOLATE, 1, 0, 0, 0), 0);
  EXPECT_EQ(MotionSufficient(f, cur, g, g, last, last, MOTION_INTERPOLATE, 0, 0, 0, 0), 1);
  // Without a past picture nothing forward can be repeated.
  EXPECT_EQ(MotionSufficient(f, cur, nullptr, g, last, last, MOTION_FORWARD, 0, 0, 0, 0), 0);
}

// The luminance of a skip may differ from its prediction by 512 in all and no
// more, in each mode and at whole and half-pixel vectors: the prediction
// itself with 512 or 513 added over its samples (the chroma is flat and
// matches whatever the vector).
TEST_F(BSearch, SkipTestDrawsTheLineAtALuminanceErrorOf512) {
  EncoderFrame* f = frame(0, 0);
  EncoderFrame* past = frame(1, -2);
  EncoderFrame* future = frame(-1, 1);
  Frame_AllocBlocks(f);
  BlockifyFrame(f);
  const struct {
    int mode, fmy, fmx, bmy, bmx;
  } cases[] = {{MOTION_FORWARD, 0, 0, 0, 0},     {MOTION_FORWARD, 1, -3, 0, 0},
               {MOTION_BACKWARD, 0, 0, -2, 4},   {MOTION_BACKWARD, 0, 0, 3, 1},
               {MOTION_INTERPOLATE, 2, -4, -2, 2}, {MOTION_INTERPOLATE, -1, 1, 1, 0},
               {MOTION_INTERPOLATE, 0, 3, -3, -1}};
  for (const auto& c : cases)
    for (int extra : {0, 1}) {
      LumMacroblock cur;
      ComputeBMotionLumBlock(past, future, 4, 4, c.mode, c.fmy, c.fmx, c.bmy, c.bmx, cur);
      // 2 more in every sample, and one more in one of them.
      for (int r = 0; r < 16; r++)
        for (int k = 0; k < 16; k++) cur[r][k] += 2;
      cur[7][9] += extra;
      EXPECT_EQ(MotionSufficient(f, cur, past, future, 4, 4, c.mode, c.fmy, c.fmx, c.bmy, c.bmx),
                extra ? 0 : 1)
          << "mode " << c.mode << " error " << 512 + extra;
    }
}

// ---------------------------------------------------------------------------
// I, P and two B pictures coded straight into a stream: ffmpeg's pictures
// match the coders' rebuilt ones within the rounding of the inverse transforms
// (one step per picture of the prediction chain).

struct DirectStream : public testing::Test {
  void SetUp() override {
    savedRef = referenceFrame;
    savedPrint = printSNR;
    referenceFrame = DECODED_FRAME;
    decodeRefFrames = 1;
    printSNR = 1;
    SetSlicesPerFrame(1);
    SetIQScale(4);
    SetPQScale(6);
    SetBQScale(8);
  }
  void TearDown() override {
    referenceFrame = savedRef;
    printSNR = savedPrint;
    decodeRefFrames = 0;
    psearchAlg = PSEARCH_LOGARITHMIC;
    bsearchAlg = BSEARCH_CROSS2;
    pixelFullSearch = 0;
    Fsize_Reset();
  }
  int savedRef = 0, savedPrint = 0;
};

TEST_F(DirectStream, DecodedPicturesMatchTheRebuiltOnes) {
  struct Case {
    int psearch, bsearch, full, range;
  } cases[] = {{PSEARCH_LOGARITHMIC, BSEARCH_CROSS2, 0, 6},
               {PSEARCH_LOGARITHMIC, BSEARCH_CROSS2, 1, 6},
               {PSEARCH_EXHAUSTIVE, BSEARCH_SIMPLE, 1, 6},
               {PSEARCH_TWOLEVEL, BSEARCH_EXHAUSTIVE, 0, 2},
               {PSEARCH_SUBSAMPLE, BSEARCH_CROSS2, 0, 12}};
  bq_test::TempDir tmp;
  const int w = 112, h = 80;
  for (const Case& c : cases) {
    std::string what = "psearch " + std::to_string(c.psearch) + " bsearch " +
                       std::to_string(c.bsearch) + (c.full ? " whole" : " half");
    psearchAlg = c.psearch;
    bsearchAlg = c.bsearch;
    pixelFullSearch = c.full;
    SetSearchRange(c.range, c.range);
    SetFCode();
    EncoderFrame* frames[4];
    for (int i = 0; i < 4; i++) {
      frames[i] = Frame_NewTemporary();
      frames[i]->id = i;
      Fsize_Reset();
      std::vector<uint8_t> rgb = video_test::testPicture(w, h, 2 * i);
      ASSERT_EQ(SetFrameData(frames[i], rgb.data(), w, h, 255), 1);
    }
    SetBlocksPerSlice();
    std::string path = tmp.file("direct.mpg");
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_TRUE(out);
    BitWriter* bw = video_test::startStream(out);
    frames[0]->type = TYPE_IFRAME;
    GenIFrame(bw, frames[0]);
    frames[3]->type = TYPE_PFRAME;
    GenPFrame(bw, frames[3], frames[0]);
    for (int i = 1; i <= 2; i++) {
      frames[i]->type = TYPE_BFRAME;
      GenBFrame(bw, frames[i], frames[0], frames[3]);
    }
    Mhead_GenSequenceEnder(bw);
    ASSERT_EQ(Bitio_Flush(bw), 1);
    fclose(out);

    video_test::Decoded d = video_test::decodeStream(path, Fsize_x, Fsize_y);
    EXPECT_TRUE(d.ok) << what << ": " << d.errors;
    ASSERT_EQ(d.frames.size(), 4u) << what;
    for (int i = 0; i < 4; i++) {
      const video_test::Planes& got = d.frames[i];
      int worst = 0;
      for (int y = 0; y < Fsize_y; y++)
        for (int x = 0; x < Fsize_x; x++)
          worst = std::max(worst, abs((int)got.y[(size_t)y * Fsize_x + x] - frames[i]->decodedY[y][x]));
      for (int y = 0; y < Fsize_y / 2; y++)
        for (int x = 0; x < Fsize_x / 2; x++) {
          size_t k = (size_t)y * (Fsize_x / 2) + x;
          worst = std::max(worst, abs((int)got.cb[k] - frames[i]->decodedCb[y][x]));
          worst = std::max(worst, abs((int)got.cr[k] - frames[i]->decodedCr[y][x]));
        }
      EXPECT_LE(worst, i == 0 ? 1 : 3) << what << " picture " << i;
    }
    for (EncoderFrame* f : frames) Frame_FreeTemporary(f);
  }
}

// The summaries count every macroblock of the pictures coded once: intra,
// predicted or skipped.
TEST_F(DirectStream, SummariesCountEveryMacroblock) {
  ResetBFrameStats();
  ResetIFrameStats();
  EXPECT_EQ(EstimateSecondsPerBFrame(), 20.0f);
  FILE* none = tmpfile();
  EXPECT_EQ(ShowBFrameSummary(0, 0, none), 0.0f);
  EXPECT_EQ(ftell(none), 0L);
  fclose(none);

  psearchAlg = PSEARCH_LOGARITHMIC;
  bsearchAlg = BSEARCH_CROSS2;
  SetSearchRange(6, 6);
  SetFCode();
  const int w = 96, h = 64;
  EncoderFrame* frames[3];
  for (int i = 0; i < 3; i++) {
    frames[i] = Frame_NewTemporary();
    frames[i]->id = i;
    Fsize_Reset();
    std::vector<uint8_t> rgb = video_test::testPicture(w, h, i);
    ASSERT_EQ(SetFrameData(frames[i], rgb.data(), w, h, 255), 1);
  }
  SetBlocksPerSlice();
  FILE* sink = tmpfile();
  BitWriter* bw = Bitio_New(sink);
  GenIFrame(bw, frames[0]);
  GenIFrame(bw, frames[2]);
  GenBFrame(bw, frames[1], frames[0], frames[2]);
  GenBFrame(bw, frames[1], frames[0], frames[2]);
  Bitio_Flush(bw);
  fclose(sink);

  FILE* text = tmpfile();
  ShowBFrameSummary(w * h * 24, 100000, text);
  ShowIFrameSummary(w * h * 24, 100000, text);
  rewind(text);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, text)) out += buf;
  fclose(text);
  int bI = -1, bB = -1, skipped = -1, bFrames = -1, iBlocks = -1, iFrames = -1;
  const char* p = strstr(out.c_str(), "*****B FRAME SUMMARY*****");
  ASSERT_TRUE(p) << out;
  sscanf(strstr(p, "  I Blocks:"), "  I Blocks: %d", &bI);
  sscanf(strstr(p, "  B Blocks:"), "  B Blocks: %d", &bB);
  sscanf(strstr(p, "  Skipped:"), "  Skipped: %d", &skipped);
  sscanf(strstr(p, "  Frames:"), "  Frames: %d", &bFrames);
  const char* q = strstr(out.c_str(), "*****I FRAME SUMMARY*****");
  ASSERT_TRUE(q) << out;
  sscanf(strstr(q, "  Blocks:"), "  Blocks: %d", &iBlocks);
  sscanf(strstr(q, "  Frames:"), "  Frames: %d", &iFrames);
  const int perPicture = (w / 16) * (h / 16);
  EXPECT_EQ(bFrames, 2);
  EXPECT_EQ(bI + bB + skipped, 2 * perPicture) << out;
  EXPECT_GT(bB, 0) << out;
  EXPECT_EQ(iFrames, 2);
  EXPECT_EQ(iBlocks, 2 * perPicture);
  EXPECT_NE(out.find("Avg Y SNR/PSNR:"), std::string::npos);
  for (EncoderFrame* f : frames) Frame_FreeTemporary(f);
}

}  // namespace
