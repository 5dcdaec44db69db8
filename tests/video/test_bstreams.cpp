// Streams with B pictures, decoded by ffmpeg: every frame handed in is in the
// stream, the picture types follow the pattern in display order and come in
// the right decode order with the right temporal references, and the decoded
// pictures are close to the coded planes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/stream_check.h"
#include "video/mpeg_encoder.h"
#include "video/sources/bframe.h"
#include "video/sources/bsequence.h"

using namespace video_test;

namespace {

// Decoded PSNR floor for I, P and B pictures at IQSCALE 4, PQSCALE 6 and
// BQSCALE 8 on the moving test pictures; observed values lie between 35 and 43 dB
// over every pattern and search mode below.
constexpr double kFloor = 33.0;

// The types the frames of a pattern get, in display order: the pattern's letter,
// but a B after the last reference becomes P (nothing comes to predict it from).
std::string displayTypes(const std::string& pattern, int frames) {
  std::string t;
  for (int i = 0; i < frames; i++) t += (char)toupper(pattern[i % pattern.size()]);
  for (int i = frames - 1; i >= 0 && t[i] == 'B'; i--) t[i] = 'P';
  // Trailing B frames are coded as P one after the other, in input order.
  return t;
}

// Frame numbers in stream order: each reference, then the B frames before it.
std::vector<int> decodeOrder(const std::string& display) {
  std::vector<int> order, held;
  for (int i = 0; i < (int)display.size(); i++) {
    if (display[i] == 'B') {
      held.push_back(i);
      continue;
    }
    order.push_back(i);
    order.insert(order.end(), held.begin(), held.end());
    held.clear();
  }
  return order;
}

struct EncodedRun {
  std::string out;
  std::vector<Planes> want;
};

class BStreams : public testing::Test {
 protected:
  bq_test::TempDir tmp;

  EncodedRun encode(const std::string& pattern, int frames, const std::string& extra, int w = 96,
             int h = 64) {
    EncodedRun run;
    run.out = tmp.file("b.mpg");
    std::string params = tmp.file("params.txt");
    bq_test::writeFile(params, parameterFile(pattern, extra, tmp.path()));
    EXPECT_EQ(MPEG_Encoder_Init(params.c_str(), run.out.c_str()), 1) << pattern;
    for (int i = 0; i < frames; i++) {
      std::vector<uint8_t> rgb = testPicture(w, h, i);
      EXPECT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), w, h, 255), 1) << pattern << " frame " << i;
      run.want.push_back(planesOf(rgb, w, h));
    }
    EXPECT_EQ(MPEG_Encoder_Stop(), 1);
    return run;
  }

  void check(const EncodedRun& run, const std::string& pattern, const std::string& what) {
    int frames = (int)run.want.size();
    std::string display = displayTypes(pattern, frames);
    std::vector<int> order = decodeOrder(display);
    std::string decodeTypes;
    for (int f : order) decodeTypes += display[f];

    ProbeResult probe = probeStream(run.out);
    EXPECT_EQ(probe.displayTypes, display) << what << "\n" << probe.log;
    EXPECT_EQ(probe.decodeTypes, decodeTypes) << what;
    EXPECT_EQ(probe.probeDecodeTypes, decodeTypes) << what;
    // Temporal references count from the first frame displayed in each group.
    ASSERT_EQ(probe.temporalRefs.size(), order.size()) << what;
    std::map<int, int> firstOfGop;
    for (size_t k = 0; k < order.size(); k++) {
      int g = probe.gopOf[k];
      if (!firstOfGop.count(g) || order[k] < firstOfGop[g]) firstOfGop[g] = order[k];
    }
    for (size_t k = 0; k < order.size(); k++)
      EXPECT_EQ(probe.temporalRefs[k], order[k] - firstOfGop[probe.gopOf[k]])
          << what << " picture " << k << " (frame " << order[k] << ")";

    // B pictures cost under a third of the first intra picture: the
    // pictures move little from frame to frame.
    ASSERT_EQ(probe.pictureBytes.size(), order.size());
    // (Under rate control the scales follow the bit budget instead.)
    bool fixedScales = what.find("BIT_RATE") == std::string::npos;
    for (size_t k = 1; k < order.size() && fixedScales; k++) {
      if (decodeTypes[k] == 'B') {
        EXPECT_LT(probe.pictureBytes[k] * 3, probe.pictureBytes[0]) << what << " picture " << k;
      }
    }

    Decoded d = decodeStream(run.out, run.want[0].width, run.want[0].height);
    EXPECT_TRUE(d.ok) << what << ": " << d.errors;
    ASSERT_EQ((int)d.frames.size(), frames) << what;
    for (int i = 0; i < frames; i++)
      for (int plane = 0; plane < 3; plane++)
        EXPECT_GE(psnr(run.want[i], d.frames[i], plane), kFloor)
            << what << " frame " << i << " (" << display[i] << ") plane " << plane;
  }
};

TEST_F(BStreams, PatternsReachTheStreamWhole) {
  struct Case {
    const char* pattern;
    int frames;
  } cases[] = {
      {"IBBPBBPBBPBB", 26},  // two groups and a trailing run coded as P
      {"IBBPBBPBBPBB", 24},  // ends on a B run: both become P
      {"IBP", 9},
      {"IBBBBP", 12},
      {"BBIBBP", 13},  // B frames before the first I predict backward only
      {"IPB", 7},
      {"IB", 5},
  };
  for (const Case& c : cases) {
    EncodedRun run = encode(c.pattern, c.frames, "");
    check(run, c.pattern, std::string(c.pattern) + " x " + std::to_string(c.frames));
  }
}

// The I frames (display numbers) that open a group: the first I, then every I
// that finds at least `gop` frames in display order since the last group began,
// the frames beyond `gop` counting towards the next group.
std::vector<int> groupStarts(const std::string& display, int gop) {
  std::vector<int> starts;
  int last = 0, carry = 0;
  for (int i = 0; i < (int)display.size(); i++) {
    if (display[i] != 'I') continue;
    if (starts.empty()) {
      starts.push_back(i);
      last = i;
      continue;
    }
    int count = carry + i - last;
    if (count >= gop) {
      starts.push_back(i);
      carry = count - gop;
      last = i;
    }
  }
  return starts;
}

// The B frames coded after an I belong to its group, so they count before the
// group is decided: with an I every GOP_SIZE frames every I opens a group.
TEST_F(BStreams, GroupHeadersStandBeforeTheIPicturesThatOpenAGroup) {
  struct Case {
    const char* pattern;
    int gop, frames;
  } cases[] = {
      {"IBBPBBPBBPBBPBB", 15, 47},  // every I
      {"IBBP", 4, 18},
      {"IBPB", 4, 17},
      {"IBBPBBPBBPBB", 24, 50},  // every other I
      {"IBBPBB", 15, 40},        // I pictures 0, 18, 30: the excess carries over
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.pattern) + " GOP_SIZE " + std::to_string(c.gop);
    EncodedRun run = encode(c.pattern, c.frames, "GOP_SIZE " + std::to_string(c.gop) + "\n");
    std::string display = displayTypes(c.pattern, c.frames);
    std::vector<int> order = decodeOrder(display);
    std::vector<int> want = groupStarts(display, c.gop);
    ProbeResult probe = probeStream(run.out);
    EXPECT_EQ(probe.displayTypes, display) << what << "\n" << probe.log;
    ASSERT_EQ(probe.gopOf.size(), order.size()) << what;
    // The display numbers of the pictures that follow a group header.
    std::vector<int> got;
    for (size_t k = 0; k < order.size(); k++)
      if (k == 0 || probe.gopOf[k] != probe.gopOf[k - 1]) got.push_back(order[k]);
    EXPECT_EQ(got, want) << what;
    // ffmpeg hands a group's time code on with the picture it puts out while
    // it decodes the group's I: past the first group, the reference displayed
    // before the B pictures that precede that I.
    std::vector<int> shown;
    for (int start : want) {
      int k = start;
      if (start > 0)
        for (k = start - 1; k > 0 && display[k] == 'B'; k--) {
        }
      shown.push_back(k);
    }
    EXPECT_EQ(probe.gopStarts, shown) << what;
    Decoded d = decodeStream(run.out, run.want[0].width, run.want[0].height);
    EXPECT_TRUE(d.ok) << what << ": " << d.errors;
    EXPECT_EQ((int)d.frames.size(), c.frames) << what;
  }
}

TEST_F(BStreams, EverySearchAndPixelMode) {
  struct Case {
    const char* extra;
  } cases[] = {
      {"BSEARCH_ALG SIMPLE\n"},
      {"BSEARCH_ALG CROSS2\n"},
      {"BSEARCH_ALG EXHAUSTIVE\nRANGE 2\n"},
      {"BSEARCH_ALG CROSS2\nPSEARCH_ALG EXHAUSTIVE\n"},
      {"BSEARCH_ALG CROSS2\nPSEARCH_ALG SUBSAMPLE\n"},
      {"BSEARCH_ALG CROSS2\nPSEARCH_ALG TWOLEVEL\n"},
      {"BSEARCH_ALG SIMPLE\nPIXEL FULL\n"},
      {"BSEARCH_ALG CROSS2\nPIXEL FULL\nPSEARCH_ALG EXHAUSTIVE\n"},
      {"BSEARCH_ALG EXHAUSTIVE\nPIXEL FULL\nRANGE 3\n"},
      {"BSEARCH_ALG CROSS2\nRANGE 20\n"},  // f_code 3
      {"BSEARCH_ALG CROSS2\nSLICES_PER_FRAME 4\n"},
      {"BSEARCH_ALG CROSS2\nREFERENCE_FRAME ORIGINAL\n"},
      {"BSEARCH_ALG CROSS2\nTUNE U\n"},  // no skipped B macroblocks
      {"BSEARCH_ALG CROSS2\nTUNE Z\n"},  // no intra macroblocks in B pictures
      {"BSEARCH_ALG CROSS2\nBIT_RATE 400000\n"},  // scales from the rate control
  };
  for (const Case& c : cases) {
    EncodedRun run = encode("IBBPBB", 9, c.extra);
    check(run, "IBBPBB", c.extra);
  }
}

// A still picture: B macroblocks equal to both references are skipped, and the
// skipped ones decode to the references' pixels.
TEST_F(BStreams, StillPicturesSkipMacroblocks) {
  std::string params = tmp.file("still.txt");
  bq_test::writeFile(params, parameterFile("IBBP", "", tmp.path()));
  std::string out = tmp.file("still.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params.c_str(), out.c_str()), 1);
  std::vector<uint8_t> rgb = testPicture(160, 96, 0);
  Planes want = planesOf(rgb, 160, 96);
  for (int i = 0; i < 8; i++) ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), 160, 96, 255), 1);
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  Decoded d = decodeStream(out, 160, 96);
  EXPECT_TRUE(d.ok) << d.errors;
  ASSERT_EQ(d.frames.size(), 8u);
  for (int i = 1; i < 8; i++) EXPECT_GE(psnr(d.frames[0], d.frames[i], 0), 40.0) << i;
  EXPECT_GE(psnr(want, d.frames[1], 0), kFloor);
  // B pictures of a still scene are tiny: headers and skips.
  std::string bytes = bq_test::readFile(out);
  EXPECT_LT(bytes.size(), 8000u);
}

// A specifics file forces B macroblocks: vectors far outside the frame and the
// f_code are brought inside, a forced skip where the stream cannot carry one
// is coded, and the stream decodes whole.
TEST_F(BStreams, ForcedVectorsAndSkipsStayLegal) {
  std::string overrides = tmp.file("forced_overrides.txt");
  bq_test::writeFile(overrides,
                     "Version 2\n"
                     "Frame 1 b 8\n"
                     "Block 0 0 forward 300 -300\n"
                     "Block 7 0 backward -500 77\n"
                     "Block 9 0 both 40 40 -41 -39\n"
                     "Block 12 0 skip\n"
                     "Frame 2 b 8\n"
                     "Block 0 0 skip\n"
                     "Block 23 0 skip\n");
  EncodedRun run = encode("IBBP", 8, "SPECIFICS_FILE " + overrides + "\n");
  check(run, "IBBP", "forced by specifics");
}

TEST(BFramePool, RecordsForTheLongestRun) {
  struct Case {
    const char* pattern;
    int records;
  } cases[] = {{"i", 2},   {"ip", 2},     {"ibbp", 4}, {"ibbpbbpbbpbb", 4}, {"ibp", 3},
               {"ibbbbp", 6}, {"ipbb", 4}, {"bbibbp", 4}, {"bib", 4},         {"ibbb", 5}};
  for (const Case& c : cases)
    EXPECT_EQ(FramesNeededForPattern(c.pattern, (int)std::string(c.pattern).size()), c.records)
        << c.pattern;
}

}  // namespace
