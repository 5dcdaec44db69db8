// Streams of I and P pictures through the run interface, decoded by ffmpeg: every
// search strategy and pixel precision gives a stream that decodes without an
// error, and decoded pictures keep their quality across a group of pictures.
// Also the run's sequencing (dropped B frames, group and sequence headers) read
// back from the stream, the run's refusals, and two runs in one process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/bit_reader.h"
#include "tests/video/stream_check.h"
#include "video/mpeg_encoder.h"
#include "video/sources/frames.h"
#include "video/sources/mpeg.h"
#include "video/sources/pframe.h"
#include "video/sources/rate.h"

using namespace video_test;

namespace {

constexpr int W = 96, H = 64;

// The encoder's own reconstruction of every coded frame.
std::vector<Planes> reconstructed;
void keepReconstruction(const EncoderFrame* f) {
  Planes p;
  p.width = Fsize_x;
  p.height = Fsize_y;
  for (int y = 0; y < Fsize_y; y++) p.y.insert(p.y.end(), f->decodedY[y], f->decodedY[y] + Fsize_x);
  for (int y = 0; y < Fsize_y / 2; y++)
    p.cb.insert(p.cb.end(), f->decodedCb[y], f->decodedCb[y] + Fsize_x / 2);
  for (int y = 0; y < Fsize_y / 2; y++)
    p.cr.insert(p.cr.end(), f->decodedCr[y], f->decodedCr[y] + Fsize_x / 2);
  reconstructed.push_back(p);
}

class PStreams : public testing::Test {
 protected:
  bq_test::TempDir tmp;
  std::string params(const std::string& pattern, const std::string& extra) {
    std::string p = tmp.file("params.txt");
    bq_test::writeFile(p, parameterFile(pattern, extra, tmp.path()));
    return p;
  }
  // Encodes `count` test pictures from buffers; returns the planes of each.
  std::vector<Planes> encode(const std::string& paramPath, const std::string& out, int count,
                             int w = W, int h = H) {
    std::vector<Planes> planes;
    EXPECT_EQ(MPEG_Encoder_Init(paramPath.c_str(), out.c_str()), 1);
    testing::internal::CaptureStdout();
    for (int i = 0; i < count; i++) {
      std::vector<uint8_t> rgb = testPicture(w, h, i);
      planes.push_back(planesOf(rgb, w, h));
      EXPECT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), w, h, 255), 1) << i;
    }
    EXPECT_EQ(MPEG_Encoder_Stop(), 1);
    stdout_ = testing::internal::GetCapturedStdout();
    return planes;
  }
  std::string stdout_;
};

TEST_F(PStreams, EverySearchAndPrecisionDecodesWithoutDriftAcrossTheGroup) {
  const char* algorithms[] = {"SUBSAMPLE", "EXHAUSTIVE", "LOGARITHMIC", "TWOLEVEL"};
  const char* pixels[] = {"HALF", "FULL"};
  const int ranges[] = {1, 4, 10};
  for (const char* alg : algorithms)
    for (const char* pixel : pixels)
      for (int range : ranges) {
        std::string what = std::string(alg) + " " + pixel + " " + std::to_string(range);
        std::string out = tmp.file("p.mpg");
        std::string extra = std::string("PSEARCH_ALG ") + alg + "\nPIXEL " + pixel +
                            "\nRANGE " + std::to_string(range) + "\nREFERENCE_FRAME DECODED\n";
        reconstructed.clear();
        onFrameCoded = keepReconstruction;
        std::vector<Planes> want = encode(params("IPPPPPPPPPPP", extra), out, 12);
        onFrameCoded = nullptr;
        ProbeResult probe = probeStream(out);
        EXPECT_EQ(probe.displayTypes, "IPPPPPPPPPPP") << what << probe.log;
        Decoded d = decodeStream(out, W, H);
        EXPECT_TRUE(d.ok) << what << ": " << d.errors;
        ASSERT_EQ(d.frames.size(), want.size()) << what;
        // The decoder sees what the encoder predicted from: the two agree but
        // for the rounding of the inverse transforms.
        ASSERT_EQ(reconstructed.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
          EXPECT_GE(psnr(reconstructed[i], d.frames[i], 0), 50.0) << what << " frame " << i;
          EXPECT_GE(psnr(reconstructed[i], d.frames[i], 1), 50.0) << what << " frame " << i;
          EXPECT_GE(psnr(reconstructed[i], d.frames[i], 2), 50.0) << what << " frame " << i;
        }
        double first = psnr(want[0], d.frames[0], 0);
        EXPECT_GE(first, 33.0) << what;
        for (size_t i = 1; i < want.size(); i++) {
          double p = psnr(want[i], d.frames[i], 0);
          // P pictures at scale 6 against an I picture at scale 4: a little
          // below the I picture, and without a steady fall along the group.
          // Whole-pixel predictions of this half-pixel motion leave more small
          // errors uncoded, which costs up to 2.3 dB over eleven pictures;
          // predicting from the source pictures instead loses 0.6 dB a picture.
          EXPECT_GE(p, 31.0) << what << " frame " << i;
          EXPECT_GE(p, psnr(want[1], d.frames[1], 0) - 2.5) << what << " frame " << i;
          EXPECT_GE(psnr(want[i], d.frames[i], 1), 31.0) << what << " frame " << i;
        }
      }
}

TEST_F(PStreams, EveryCompareModeOfTheSearchGivesAStreamThatDecodes) {
  const char* tunes[] = {"TUNE D 1.0 1.0\n", "TUNE N\n", "TUNE Q\n", "TUNE Z\n", "TUNE B 0\n"};
  for (const char* tune : tunes) {
    std::string out = tmp.file("tune.mpg");
    std::vector<Planes> want =
        encode(params("IPPPPP", std::string("PSEARCH_ALG EXHAUSTIVE\nRANGE 3\n") + tune), out, 6);
    Decoded d = decodeStream(out, W, H);
    EXPECT_TRUE(d.ok) << tune << d.errors;
    ASSERT_EQ(d.frames.size(), 6u) << tune;
    for (size_t i = 1; i < 6; i++) EXPECT_GE(psnr(want[i], d.frames[i], 0), 31.0) << tune << i;
  }
}

// Intra macroblocks counted by the P summary of one run.
int intraBlocksOf(const std::string& summary) {
  size_t at = summary.find("I Blocks:");
  return at == std::string::npos ? -1 : atoi(summary.c_str() + at + 9);
}

std::string pSummary() {
  FILE* f = tmpfile();
  ShowPFrameSummary(W * H * 24, 1, f);
  rewind(f);
  std::string text;
  int c;
  while ((c = fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
  fclose(f);
  return text;
}

TEST_F(PStreams, ACutCodesIntraMacroblocksUnlessTheyAreTurnedOff) {
  // Frame 1 is another picture altogether: nothing in frame 0 predicts it.
  auto run = [this](const std::string& extra, const std::string& out) {
    ResetPFrameStats();
    EXPECT_FLOAT_EQ(EstimateSecondsPerPFrame(), 10.0f);
    ASSERT_EQ(MPEG_Encoder_Init(params("IP", extra).c_str(), out.c_str()), 1);
    testing::internal::CaptureStdout();
    std::vector<uint8_t> a = testPicture(W, H, 0), b(a.size());
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    ASSERT_EQ(MPEG_Encoder_Add_Frame(a.data(), W, H, 255), 1);
    ASSERT_EQ(MPEG_Encoder_Add_Frame(b.data(), W, H, 255), 1);
    ASSERT_EQ(MPEG_Encoder_Stop(), 1);
    testing::internal::GetCapturedStdout();
    Decoded d = decodeStream(out, W, H);
    EXPECT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.frames.size(), 2u);
  };
  run("", tmp.file("cut.mpg"));
  std::string with = pSummary();
  EXPECT_GT(intraBlocksOf(with), 12) << with;
  run("TUNE Z\n", tmp.file("cutz.mpg"));
  std::string without = pSummary();
  EXPECT_EQ(intraBlocksOf(without), 0) << without;
  EXPECT_NE(without.find("P Blocks:     24"), std::string::npos) << without;
}

TEST_F(PStreams, MotionMakesPPicturesSmallerThanIntraPictures) {
  std::string outI = tmp.file("i.mpg"), outP = tmp.file("p.mpg");
  encode(params("I", "PQSCALE 4\n"), outI, 8);
  encode(params("IPPPPPPP", "PQSCALE 4\nPSEARCH_ALG EXHAUSTIVE\n"), outP, 8);
  size_t sizeI = bq_test::readFile(outI).size(), sizeP = bq_test::readFile(outP).size();
  // Seven of the eight pictures are predicted: the stream is well under the
  // intra one (about 60 percent on these pictures).
  EXPECT_LT(sizeP * 4, sizeI * 3) << sizeP << " vs " << sizeI;
}

TEST_F(PStreams, TheSourceReferenceIsUsedOnlyWhenAskedFor) {
  // With source references the encoder predicts from pictures the decoder never
  // sees, so the decoded quality falls along the group; with decoded ones it holds.
  std::string outD = tmp.file("d.mpg"), outO = tmp.file("o.mpg");
  std::string common = "PQSCALE 16\nIQSCALE 16\nPSEARCH_ALG EXHAUSTIVE\n";
  std::vector<Planes> want = encode(params("IPPPPPPPPPPPPPPP", common + "REFERENCE_FRAME DECODED\n"), outD, 16);
  encode(params("IPPPPPPPPPPPPPPP", common + "REFERENCE_FRAME ORIGINAL\n"), outO, 16);
  Decoded d = decodeStream(outD, W, H), o = decodeStream(outO, W, H);
  ASSERT_EQ(d.frames.size(), 16u);
  ASSERT_EQ(o.frames.size(), 16u);
  double lastD = psnr(want[15], d.frames[15], 0), lastO = psnr(want[15], o.frames[15], 0);
  EXPECT_GT(lastD, lastO) << lastD << " vs " << lastO;
}

// Frames typed B are held until their future reference and coded after it:
// every frame reaches the stream.
TEST_F(PStreams, BFramesOfThePatternAreCodedAfterTheirReference) {
  std::string out = tmp.file("ibbp.mpg");
  encode(params("IBBP", "GOP_SIZE 2\n"), out, 8);
  EXPECT_NE(stdout_.find("Mpeg Encoder: done 8 frames"), std::string::npos) << stdout_;
  std::vector<unsigned char> b = readFileBytes(out);
  StreamLayout l = parseLayout(b);
  ASSERT_EQ(l.pictures.size(), 8u);
  // Stream order: frames 0 i, 3 p, 1 b, 2 b, 4 i, 7 p, 5 b, 6 b.
  const int types[8] = {1, 2, 3, 3, 1, 2, 3, 3};
  const int refs[8] = {0, 3, 1, 2, 0, 3, 1, 2};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(l.pictures[i].type, types[i]) << i;
    EXPECT_EQ(l.pictures[i].temporalRef, refs[i]) << i;
  }
  ASSERT_EQ(l.gops.size(), 2u);
  EXPECT_EQ(l.gops[0].closed, 1);
  // No frame was left out and no B picture of the second group looks back
  // past its I: it is closed too.
  EXPECT_EQ(l.gops[1].closed, 1);
  EXPECT_EQ(l.sequenceEnds, 1);
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), 8u);
}

// B frames before the first I are predicted backward from it.
TEST_F(PStreams, APatternStartingWithBFramesCodesThemAfterItsI) {
  std::string out = tmp.file("bbip.mpg");
  encode(params("BBIP", "GOP_SIZE 4\n"), out, 4);
  StreamLayout l = parseLayout(readFileBytes(out));
  ASSERT_EQ(l.pictures.size(), 4u);
  EXPECT_EQ(l.pictures[0].type, 1);
  EXPECT_EQ(l.pictures[0].temporalRef, 2);
  EXPECT_EQ(l.pictures[1].type, 3);
  EXPECT_EQ(l.pictures[1].temporalRef, 0);
  EXPECT_EQ(l.pictures[2].type, 3);
  EXPECT_EQ(l.pictures[2].temporalRef, 1);
  EXPECT_EQ(l.pictures[3].type, 2);
  EXPECT_EQ(l.pictures[3].temporalRef, 3);
  ASSERT_EQ(l.gops.size(), 1u);
  EXPECT_EQ(l.gops[0].closed, 1);
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), 4u);
}

TEST_F(PStreams, GroupHeadersComeBeforeIFramesOnceAGroupIsFull) {
  std::string pattern = "I" + std::string(14, 'P');
  std::string out = tmp.file("gop.mpg");
  encode(params(pattern, "GOP_SIZE 10\nSEQUENCE_SIZE 2\n"), out, 75);
  StreamLayout l = parseLayout(readFileBytes(out));
  ASSERT_EQ(l.pictures.size(), 75u);
  ASSERT_EQ(l.gops.size(), 5u);
  for (size_t g = 0; g < l.gops.size(); g++) {
    EXPECT_EQ(l.gops[g].beforePicture, static_cast<int>(15 * g));
    EXPECT_EQ(l.gops[g].closed, 1);
    // 30 frames a second: frame 15 g is at second 15 g / 30, picture 15 g mod 30.
    EXPECT_EQ(l.gops[g].seconds, static_cast<int>(15 * g / 30)) << g;
    EXPECT_EQ(l.gops[g].pictures, static_cast<int>(15 * g % 30)) << g;
  }
  // The first header, and one more before groups 2 and 4.
  EXPECT_EQ(l.sequenceHeaders, 3);
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), 75u);
}

// 100x75 frames: resized they make a stream of the asked size, else they are
// cropped to whole macroblocks.
TEST_F(PStreams, TheStreamHasTheAskedSizeOrWholeMacroblocks) {
  struct Case {
    const char* pattern;
    const char* extra;
    int frames;
    int width, height;
  };
  const Case cases[] = {
      {"IPPP", "RESIZE 64x48\n", 4, 64, 48},
      {"IPP", "", 3, 96, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::string out = tmp.file("sized.mpg");
    encode(params(c.pattern, c.extra), out, c.frames, 100, 75);
    ProbeResult probe = probeStream(out);
    EXPECT_EQ(probe.width, c.width);
    EXPECT_EQ(probe.height, c.height);
    Decoded d = decodeStream(out, c.width, c.height);
    EXPECT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.frames.size(), static_cast<size_t>(c.frames));
  }
}

TEST_F(PStreams, RefusedFramesAreLeftOutAndTheRunGoesOn) {
  std::string out = tmp.file("refused.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("IPPP", "").c_str(), out.c_str()), 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::vector<uint8_t> good = testPicture(W, H, 0), small = testPicture(15, 15, 0),
                       other = testPicture(128, 64, 0), wide = testPicture(4112, 16, 0);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(good.data(), W, H, 255), 1);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(small.data(), 15, 15, 255), 0);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(other.data(), 128, 64, 255), 0);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(wide.data(), 4112, 16, 255), 0);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(good.data(), W, H, 255), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(MPEG_Encoder_Stop(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("smaller than one macroblock"), std::string::npos) << err;
  EXPECT_NE(err.find("Frame 1 is 128"), std::string::npos) << err;
  EXPECT_NE(err.find("larger than a stream can carry"), std::string::npos) << err;
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), 2u);
}

TEST_F(PStreams, TheRunInterfaceRefusesCallsOutOfOrder) {
  std::vector<uint8_t> good = testPicture(W, H, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MPEG_Encoder_Add_Frame(good.data(), W, H, 255), 0);
  EXPECT_EQ(MPEG_Encoder_Stop(), 0);
  EXPECT_EQ(MPEG_Encoder_Init(tmp.file("none.txt").c_str(), tmp.file("x.mpg").c_str()), 0);
  EXPECT_EQ(MPEG_Encoder_Init(params("IP", "").c_str(), tmp.file("no/such/dir.mpg").c_str()), 0);
  std::string out = tmp.file("once.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("IP", "").c_str(), out.c_str()), 1);
  EXPECT_EQ(MPEG_Encoder_Init(params("IP", "").c_str(), tmp.file("twice.mpg").c_str()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot open parameter file"), std::string::npos);
  EXPECT_NE(err.find("Unable not open/write output file"), std::string::npos);
  // The run holds no frame: its Stop fails and removes the file.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MPEG_Encoder_Stop(), 0);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(MPEG_Encoder_Running(), 0);
  EXPECT_FALSE(bq_test::fileExists(out));
}

TEST_F(PStreams, AStreamThatCannotBeWrittenFailsItsStop) {
  FILE* probe = fopen("/dev/full", "wb");
  if (!probe) GTEST_SKIP() << "no /dev/full";
  fclose(probe);
  ASSERT_EQ(MPEG_Encoder_Init(params("IP", "").c_str(), "/dev/full"), 1);
  std::vector<uint8_t> good = testPicture(W, H, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MPEG_Encoder_Add_Frame(good.data(), W, H, 255), 1);
  EXPECT_EQ(MPEG_Encoder_Stop(), 0);
  testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  // The device itself is left alone.
  FILE* again = fopen("/dev/full", "wb");
  EXPECT_NE(again, nullptr);
  if (again) fclose(again);
}

TEST_F(PStreams, AWriteThatFailsInTheMiddleEndsTheRunAndRemovesItsFile) {
  // The file may not grow beyond 20,000 bytes: the first batch of 64 KiB fails.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  std::string out = tmp.file("big.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("I", "IQSCALE 1\n").c_str(), out.c_str()), 1);
  struct rlimit small = saved;
  small.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int added = 0, result = 1;
  for (int i = 0; i < 40 && result == 1; i++) {
    std::vector<uint8_t> rgb = testPicture(352, 240, i);
    result = MPEG_Encoder_Add_Frame(rgb.data(), 352, 240, 255);
    if (result) added++;
  }
  std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 0);
  EXPECT_GT(added, 0);
  EXPECT_NE(err.find("Trouble writing"), std::string::npos) << err;
  EXPECT_EQ(MPEG_Encoder_Running(), 0);
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "the partial stream is removed";
  // The process goes on and a new run works.
  std::string again = tmp.file("again.mpg");
  encode(params("IP", ""), again, 2);
  Decoded d = decodeStream(again, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
}

TEST_F(PStreams, ASecondRunInTheProcessWritesTheSameStream) {
  std::string a = tmp.file("a.mpg"), b = tmp.file("b.mpg");
  std::string p = params("IPPPP", "GOP_SIZE 5\nBIT_RATE 400000\nTUNE B 64\n");
  encode(p, a, 12);
  encode(p, b, 12);
  std::vector<unsigned char> x = readFileBytes(a), y = readFileBytes(b);
  // Everything after the first group header (the user data before it holds the
  // date) is the same.
  std::vector<StartCode> cx = startCodes(x), cy = startCodes(y);
  size_t gx = 0, gy = 0;
  for (const StartCode& s : cx)
    if (s.code == 0xB8 && !gx) gx = s.offset;
  for (const StartCode& s : cy)
    if (s.code == 0xB8 && !gy) gy = s.offset;
  ASSERT_GT(gx, 0u);
  ASSERT_EQ(x.size() - gx, y.size() - gy);
  EXPECT_TRUE(std::equal(x.begin() + static_cast<long>(gx), x.end(), y.begin() + static_cast<long>(gy)));
}

TEST_F(PStreams, ForcedVectorsBeyondTheRangeAreBroughtInside) {
  std::string forcing = tmp.file("force.txt");
  bq_test::writeFile(forcing,
                     "version 2\n"
                     "frame 1 p 6\n"
                     "block 0 +0 f 200 -200\n"
                     "block 5 +0 f -90 70\n"
                     "block 23 +0 f 31 31\n");
  std::string out = tmp.file("forced.mpg");
  testing::internal::CaptureStderr();
  encode(params("IPP", "RANGE 2\nSPECIFICS_FILE " + forcing + "\n"), out, 3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Illegal motion"), std::string::npos) << err;
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), 3u);
}

TEST_F(PStreams, FramesFromTheInputListIncludingOneThatIsMissing) {
  // Frames 0, 1, 3 exist; frame 2 is missing and is left out of the stream.
  std::vector<Planes> want;
  for (int i : {0, 1, 3}) {
    std::vector<uint8_t> rgb = testPicture(W, H, i);
    want.push_back(planesOf(rgb, W, H));
    std::string ppm = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    bq_test::writeFile(tmp.file("f" + std::to_string(i) + ".ppm"), ppm + std::string(rgb.begin(), rgb.end()));
  }
  std::string p = tmp.file("list.txt");
  bq_test::writeFile(p, parameterFile("IPPP", "", tmp.path(), {"f*.ppm [0-3]"}));
  std::string out = tmp.file("files.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(p.c_str(), out.c_str()), 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 1);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 1);
  EXPECT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  std::string progress = testing::internal::GetCapturedStdout();
  EXPECT_NE(progress.find("Frame 1 <- f0.ppm"), std::string::npos) << progress;
  EXPECT_NE(progress.find("Frame 2 <- f1.ppm"), std::string::npos) << progress;
  EXPECT_NE(progress.find("Mpeg Encoder: done 2 frames"), std::string::npos) << progress;
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_GE(psnr(want[1], d.frames[1], 0), 31.0);
}

}  // namespace
