// Rate control: its starting values worked out by hand, the activity rule, and a
// fixed-rate stream whose size per second is measured from the stream itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/bit_reader.h"
#include "tests/video/stream_check.h"
#include "tests/video/vbv_model.h"
#include "video/mpeg_encoder.h"
#include "video/sources/frames.h"
#include "video/sources/mpeg.h"
#include "video/sources/param.h"
#include "video/sources/rate.h"

using namespace video_test;

namespace {

class RateControl : public testing::Test {
 protected:
  void TearDown() override {
    ResetParamSettings();
    Fsize_Reset();
  }
};

TEST_F(RateControl, StartingValuesOfTheTwelvePicturePattern) {
  ASSERT_EQ(SetFramePattern("ibbpbbpbbpbb"), 1);
  frameRateRounded = 30;
  ASSERT_EQ(setBitRate("1150400"), 1);
  ASSERT_EQ(initRateControl(), 1);
  RateControlSnapshot s = getRateControlSnapshot();
  EXPECT_EQ(s.rc_G, 460160);            // 1,150,400 x 12 / 30
  EXPECT_EQ(s.rc_R, 460160);            // the first repetition's budget
  EXPECT_EQ(s.reactionParameter, 76693);  // 2 x 1,150,400 / 30
  EXPECT_EQ(s.d0_i, 24739);             // 10 x 76,693 / 31
  EXPECT_EQ(s.d0_p, 24739);
  EXPECT_EQ(s.d0_b, 34634);             // 1.4 x 24,739, truncated
  EXPECT_EQ(s.rc_Q, 9);                 // 24,739 x 31 / 76,693
  EXPECT_EQ(s.Xi, 1600556);             // 160 x 1,150,400 / 115
  EXPECT_EQ(s.Ni, 1);
  EXPECT_EQ(s.Np, 3);
  EXPECT_EQ(s.Nb, 8);
}

TEST_F(RateControl, APatternWithoutLettersCannotBeControlled) {
  framePatternLen = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(initRateControl(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Pattern Length Mismatch"), std::string::npos);
  EXPECT_EQ(getRateMode(), VARIABLE_RATE);
}

void fill(Block b, int (*f)(int, int)) {
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) b[r][c] = static_cast<int16_t>(f(r, c));
}

TEST_F(RateControl, FlatMacroblocksGetAboutHalfTheScaleAndBusyOnesMore) {
  ASSERT_EQ(SetFramePattern("ip"), 1);
  frameRateRounded = 30;
  ASSERT_EQ(setBitRate("1000000"), 1);
  ASSERT_EQ(initRateControl(), 1);
  Fsize_x = 352;
  Fsize_y = 240;
  EncoderFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.type = TYPE_IFRAME;
  targetRateControl(&frame);
  Block flat, busy;
  fill(flat, [](int, int) { return 77; });
  fill(busy, [](int r, int c) { return ((r + c) % 2) ? 200 : 20; });

  int q = needQScaleChange(0, flat, flat, flat, flat);
  RateControlSnapshot s = getRateControlSnapshot();
  // Activity 1 against the starting average of 400.
  EXPECT_FLOAT_EQ(s.N_act, 402.0f / 801.0f);
  int expectFlat = static_cast<int>(402.0f / 801.0f * static_cast<float>(s.rc_Q));
  EXPECT_EQ(q, expectFlat < 1 ? 1 : expectFlat);
  EXPECT_NEAR(q, s.rc_Q / 2.0, 1.0);

  // A checkerboard of 20 and 200 has variance 8,100: activity 8,101.
  int qb = needQScaleChange(0, busy, busy, busy, busy);
  s = getRateControlSnapshot();
  EXPECT_FLOAT_EQ(s.N_act, (2.0f * 8101 + 400) / (2.0f * 400 + 8101));
  EXPECT_GT(qb, q);
  // The scale passed in is answered with -1.
  EXPECT_EQ(needQScaleChange(qb, busy, busy, busy, busy), -1);
}

// A picture with texture that moves, and a little noise of its own in each frame:
// enough detail for the rate to be spent.
std::vector<uint8_t> texturedPicture(int w, int h, int frame) {
  std::vector<uint8_t> rgb = testPicture(w, h, frame);
  uint32_t seed = 12345u + 7919u * static_cast<uint32_t>(frame);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t t = (static_cast<uint32_t>(x + frame) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      t *= 2654435761u;
      seed = seed * 1103515245u + 12345u;
      int n = static_cast<int>((t >> 24) % 21) - 10 + static_cast<int>((seed >> 24) % 7) - 3;
      for (int c = 0; c < 3; c++) {
        int v = rgb[(static_cast<size_t>(y) * w + x) * 3 + c] + n;
        rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  return rgb;
}

TEST_F(RateControl, AFixedRateStreamHoldsItsRateEverySecond) {
  bq_test::TempDir tmp;
  const int w = 352, h = 240, frames = 300;
  std::string params = tmp.file("params.txt");
  bq_test::writeFile(params, parameterFile("IPPPPPPPPPPPPPP",
                                           "GOP_SIZE 15\nBIT_RATE 1150000\nPSEARCH_ALG LOGARITHMIC\n",
                                           tmp.path()));
  std::string out = tmp.file("rate.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params.c_str(), out.c_str()), 1);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (int i = 0; i < frames; i++) {
    std::vector<uint8_t> rgb = texturedPicture(w, h, i);
    ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), w, h, 255), 1);
  }
  EXPECT_EQ(vbvUnderflows, 0);
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("underflow"), std::string::npos) << err;

  // Bits of each picture: from its picture start code to the next one.
  std::vector<unsigned char> b = readFileBytes(out);
  std::vector<size_t> starts;
  for (const StartCode& s : startCodes(b))
    if (s.code == 0x00) starts.push_back(s.offset - 4);
  ASSERT_EQ(starts.size(), static_cast<size_t>(frames));
  starts.push_back(b.size());
  StreamLayout l = parseLayout(b);
  EXPECT_EQ(l.bitRate, 2875);
  const double target = 1150000;
  double total = 0;
  for (int second = 0; second < frames / 30; second++) {
    double bits = 8.0 * (starts[30 * (second + 1)] - starts[30 * second]);
    total += bits;
    EXPECT_NEAR(bits, target, 0.10 * target) << "second " << second;
  }
  EXPECT_NEAR(total / (frames / 30), target, 0.03 * target);
  Decoded d = decodeStream(out, w, h);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), static_cast<size_t>(frames));
}

// The buffer model on pictures worked by hand: 9,000 bits a second, ten
// pictures a second (900 bits a picture, a clock tick a tenth of a bit), a
// buffer of 2,000 bits. Picture 0 starts at 0 with its start code ending at
// bit 100, picture 1 at 1,500 with its start code ending at 1,600.
TEST(VbvModel, HandWorkedSchedules) {
  struct Case {
    const char* what;
    uint32_t delay0, delay1;
    int64_t end1;
    int underflows, overflows, badDelays;
  };
  const Case cases[] = {
      // Decoded at 0.2 s (1,800 bits in) and 0.3 s (2,700 bits in).
      {"within the buffer", 17000, 11000, 2600, 0, 0, 0},
      {"picture 1 ends after 2,700 bits", 17000, 11000, 2800, 1, 0, 0},
      // At 0.25 s the buffer holds 2,250 bits.
      {"decoded late, the buffer overfull", 21500, 15500, 2600, 0, 1, 0},
      {"a delay off the picture rate", 17000, 12000, 2600, 0, 0, 1},
      {"no delay given", 17000, 0xffff, 2600, 0, 0, 1},
  };
  for (const Case& c : cases) {
    std::vector<VbvPicture> p(2);
    p[0].start = 0;
    p[0].startCodeEnd = 100;
    p[0].end = 1500;
    p[0].vbvDelay = c.delay0;
    p[1].start = 1500;
    p[1].startCodeEnd = 1600;
    p[1].end = c.end1;
    p[1].vbvDelay = c.delay1;
    VbvReport r = runVbv(p, 9000, 2000, 10.0);
    EXPECT_EQ(r.underflows, c.underflows) << c.what << "\n" << r.log;
    EXPECT_EQ(r.overflows, c.overflows) << c.what << "\n" << r.log;
    EXPECT_EQ(r.badDelays, c.badDelays) << c.what << "\n" << r.log;
  }
}

// Every rate-controlled stream fits the buffer its sequence header declares,
// by the model run over its bytes: no picture arrives late, the buffer never
// holds more than its size, and the decoding times follow the picture rate.
TEST(VbvModel, RateControlledStreamsFitTheirBuffer) {
  struct Case {
    const char* pattern;
    int width, height, frames;
    const char* rate;
    int64_t expectRate;
    bool textured;
  };
  const Case cases[] = {
      {"I", 352, 288, 20, "1150000", 1150000, true},
      {"IPPPPPPPPPPPPPP", 352, 288, 40, "1150000", 1150000, true},
      {"IBBPBBPBBPBBPBB", 352, 288, 40, "1150000", 1150000, true},
      {"IBBPBBPBBPBBPBB", 352, 288, 60, "1150000", 1150000, false},
      {"IBBPBBPBBPBBPBB", 640, 480, 32, "1150000", 1150000, true},
      {"IPPPPPPPPPPPPPP", 640, 480, 32, "1150000", 1150000, true},
      {"I", 640, 480, 12, "3000000", 3000000, true},
      // A buffer of under a tenth of a second: intra pictures meet its limit.
      {"IBBPBBPBBPBBPBB", 352, 288, 32, "4000000", 4000000, true},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.pattern) + " " + std::to_string(c.width) + "x" +
                       std::to_string(c.height) + " at " + c.rate;
    SCOPED_TRACE(what);
    bq_test::TempDir tmp;
    std::string params = tmp.file("params.txt");
    bq_test::writeFile(params, parameterFile(c.pattern,
                                             std::string("GOP_SIZE 15\nBIT_RATE ") + c.rate +
                                                 "\nBUFFER_SIZE 327680\n",
                                             tmp.path()));
    std::string out = tmp.file("vbv.mpg");
    ASSERT_EQ(MPEG_Encoder_Init(params.c_str(), out.c_str()), 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int i = 0; i < c.frames; i++) {
      std::vector<uint8_t> rgb = c.textured ? texturedPicture(c.width, c.height, i)
                                            : testPicture(c.width, c.height, i);
      ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), c.width, c.height, 255), 1);
    }
    ASSERT_EQ(MPEG_Encoder_Stop(), 1);
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    // The encoder's own model agrees.
    EXPECT_EQ(err.find("underflow"), std::string::npos) << err;
    EXPECT_EQ(err.find("overflow"), std::string::npos) << err;

    std::vector<unsigned char> b = readFileBytes(out);
    StreamLayout l = parseLayout(b);
    ASSERT_EQ(static_cast<int64_t>(l.bitRate) * 400, c.expectRate);
    ASSERT_EQ(l.vbv, 20);  // 327,680 bits in units of 16,384
    std::vector<VbvPicture> pictures = vbvPictures(b);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(c.frames));
    VbvReport r = runVbv(pictures, c.expectRate, 16384LL * l.vbv, 30.0);
    EXPECT_EQ(r.underflows, 0) << r.log;
    EXPECT_EQ(r.overflows, 0) << r.log;
    EXPECT_EQ(r.badDelays, 0) << r.log;
    Decoded d = decodeStream(out, c.width, c.height);
    EXPECT_TRUE(d.ok) << d.errors;
    EXPECT_EQ(d.frames.size(), static_cast<size_t>(c.frames));
  }
}

}  // namespace
