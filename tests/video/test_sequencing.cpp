// Frame types from the pattern, the frame table, the time code and the frame
// pool, against values worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "video/sources/frames.h"
#include "video/sources/mpeg.h"
#include "video/sources/param.h"

namespace {

// These tests drive the encoder's process-wide sequencing state directly: a test sets globals or
// calls a setter, then compares what the query functions and tables report. For frame types the
// order matters: SetFramePattern and numInputFiles come first, and ComputeFrameTable then builds
// the table from them. Frame types are read before and after that step, because the answer may
// come from the pattern or from the table. The frame size, time code and pool tests set up their
// own globals in the test body.
class Sequencing : public ::testing::Test {
 protected:
  // GoogleTest runs this even when a failed ASSERT leaves the test body early, so the next test
  // does not inherit this one's pattern.
  void TearDown() override {
    FType_Reset();
    ResetParamSettings();
  }
  std::string types(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s.push_back(FType_Type(i));
    return s;
  }
};

TEST_F(Sequencing, PatternErrorsHaveTheirMessages) {
  struct Case {
    const char* pattern;
    int ok;
    std::string message;
  };
  const Case cases[] = {
      {"IBBP", 1, ""},
      {"bbiP", 1, ""},
      {"P", 0, "first reference frame must be 'i'"},
      {"BBPI", 0, "first reference frame must be 'i'"},
      {"BBB", 0, "Must have an I-frame in PATTERN"},
      {"IXP", 0, "Frame type <X> not supported."},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetFramePattern(c.pattern), c.ok) << c.pattern;
    std::string err = testing::internal::GetCapturedStderr();
    // Only a rejected pattern has its message checked; for an accepted one the captured text goes
    // unexamined.
    if (!c.ok) {
      EXPECT_NE(err.find(c.message), std::string::npos) << c.pattern << ": " << err;
    }
  }
  // Mixed case is stored as lower case, and firstI counts from zero, so the i of "bbip" is at 2.
  ASSERT_EQ(SetFramePattern("bbiP"), 1);
  EXPECT_EQ(std::string(framePattern, framePatternLen), "bbip");
  EXPECT_EQ(firstI, 2);
}

TEST_F(Sequencing, TypesRepeatThePatternAndTheTableLinksReferences) {
  ASSERT_EQ(SetFramePattern("IBBP"), 1);
  numInputFiles = 9;
  EXPECT_EQ(types(9), "ibbpibbpi");
  ASSERT_EQ(ComputeFrameTable(), 1);
  EXPECT_EQ(use_cache, 1);
  // Frames 9 to 11 lie past the nine inputs: 9 % 4 = 1 gives b, then b and p.
  EXPECT_EQ(types(12), "ibbpibbpibbp") << "beyond the table the pattern applies again";
  // Frames 1 and 2 lie between references 0 and 3.
  EXPECT_EQ(FType_PastRef(1), 0);
  EXPECT_EQ(FType_FutureRef(1), 3);
  EXPECT_EQ(FType_FutureRef(2), 3);
  EXPECT_EQ(FType_PastRef(6), 4);
  EXPECT_EQ(FType_FutureRef(6), 7);
  // The run hangs off the reference that follows it in display order: 3 leads to 1, then 2, then
  // null.
  EXPECT_EQ(frameTable[3].nextInRun, &frameTable[1]);
  EXPECT_EQ(frameTable[1].nextInRun, &frameTable[2]);
  EXPECT_EQ(frameTable[2].nextInRun, nullptr);
  // The ends are linked too: the first frame's previous reference is the last frame, 8, and frame
  // 8's next is entry 9, one past the inputs.
  EXPECT_EQ(frameTable[0].prevRef, &frameTable[8]);
  EXPECT_EQ(frameTable[8].nextRef, &frameTable[9]);
}

TEST_F(Sequencing, TheLastFrameIsNeverBWhenItMustBeEncoded) {
  ASSERT_EQ(SetFramePattern("IBBP"), 1);
  numInputFiles = 7;
  EXPECT_EQ(types(7), "ibbpibb");
  // By the pattern frame 6 is a b (6 % 4 = 2) with no later reference. The flag makes it an i,
  // which then serves as the future reference of frame 5.
  forceEncodeLast = 1;
  EXPECT_EQ(types(7), "ibbpibi");
  ASSERT_EQ(ComputeFrameTable(), 1);
  EXPECT_EQ(FType_Type(6), 'i');
  EXPECT_EQ(FType_FutureRef(5), 6);
}

TEST_F(Sequencing, TimeCodeCountsSecondsMinutesAndSkipsForNonIntegralRates) {
  tc_hrs = tc_min = tc_sec = tc_pict = tc_extra = totalFramesSent = 0;
  frameRateRounded = 30;
  frameRateInteger = 1;
  for (int i = 0; i < 30; i++) IncrementTCTime();
  EXPECT_EQ(tc_sec, 1);
  EXPECT_EQ(tc_pict, 0);
  for (int i = 30; i < 1800; i++) IncrementTCTime();
  EXPECT_EQ(tc_min, 1);
  EXPECT_EQ(tc_sec, 0);
  for (int i = 0; i < 60 * 60 * 30 - 1800; i++) IncrementTCTime();
  EXPECT_EQ(tc_hrs, 1);
  EXPECT_EQ(tc_min, 0);
  EXPECT_EQ(totalFramesSent, 108000);

  // 29.97: 30 counted per second; the 34th second starts at picture 1.
  tc_hrs = tc_min = tc_sec = tc_pict = tc_extra = totalFramesSent = 0;
  frameRateInteger = 0;
  int frames = 0;
  // The loop ends after 33 * 30 = 990 frames, with no picture number skipped so far.
  while (tc_sec < 33) {
    IncrementTCTime();
    frames++;
    EXPECT_EQ(tc_pict == 0, frames % 30 == 0) << frames;
  }
  // Counting 30 a second at 29.97 drifts by one picture in about 33.3 seconds, so these 30 calls
  // end at picture 1, not 0.
  for (int i = 0; i < 30; i++) IncrementTCTime();
  EXPECT_EQ(tc_sec, 34);
  EXPECT_EQ(tc_pict, 1);
  frameRateInteger = 1;
}

TEST_F(Sequencing, FrameSizeIsCroppedToWholeMacroblocks) {
  struct Case {
    int w, h, wantW, wantH;
    bool message;
  };
  // Each side is rounded down to a multiple of 16, so 75 becomes 64. A side under 16 becomes 0 and
  // brings the message, while the other side is still cropped.
  const Case cases[] = {{100, 75, 96, 64, false}, {352, 288, 352, 288, false},
                        {15, 100, 0, 96, true},   {100, 15, 96, 0, true}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Fsize_Note(7, c.w, c.h);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Fsize_x, c.wantW);
    EXPECT_EQ(Fsize_y, c.wantH);
    EXPECT_EQ(err.find("Frame 7:  size is zero!") != std::string::npos, c.message) << err;
  }
  Fsize_Reset();
}

TEST_F(Sequencing, ThePoolHandsOutFreeRecordsOnly) {
  Frame_Init(3);
  EncoderFrame* a = Frame_New(0, 'i');
  EncoderFrame* b = Frame_New(1, 'p');
  EncoderFrame* c = Frame_New(2, 'b');
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->type, TYPE_IFRAME);
  EXPECT_EQ(b->type, TYPE_PFRAME);
  EXPECT_EQ(c->type, TYPE_BFRAME);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Frame_New(3, 'p'), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("No unused frames"), std::string::npos);
  Frame_Free(b);
  EncoderFrame* d = Frame_New(4, 'p');
  // All three records were taken and only b was given back, so the same pointer must return, now
  // with id 4.
  EXPECT_EQ(d, b);
  EXPECT_EQ(d->id, 4);
  // With a record free again, the next null result comes from the unknown type and not from a full
  // pool.
  Frame_Free(d);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Frame_New(5, 'x'), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("frame type x: not supported"),
            std::string::npos);
  Frame_Exit();
}

TEST_F(Sequencing, ResizingTakesTheNearestSample) {
  Fsize_Note(0, 32, 32);
  EncoderFrame* in = Frame_NewTemporary();
  Frame_AllocYCC(in);
  // The largest value is 8 * 31 + 31 / 4 = 255, so no sample wraps in a byte.
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) in->origY[y][x] = static_cast<uint8_t>(8 * y + x / 4);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) in->origCb[y][x] = in->origCr[y][x] = static_cast<uint8_t>(y + 16 * x);
  Frame_Init(3);
  EncoderFrame* out = Frame_New(0, 'i');
  // The width grows while the height halves, so one call covers both directions, and the global
  // frame size must follow the output.
  ASSERT_EQ(Frame_Resize(out, in, 32, 32, 48, 16), 1);
  EXPECT_EQ(Fsize_x, 48);
  EXPECT_EQ(Fsize_y, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 48; x++) {
      // The division truncates: output (x 47, y 5) reads source (31, 10), giving 80 + 7 = 87.
      int sy = y * 32 / 16, sx = x * 32 / 48;
      ASSERT_EQ(out->origY[y][x], 8 * sy + sx / 4) << y << "," << x;
    }
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 24; x++) ASSERT_EQ(out->origCb[y][x], (y * 16 / 8) + 16 * (x * 16 / 24));
  // An unchanged size returns 0, which tells the caller that no resizing took place.
  EXPECT_EQ(Frame_Resize(out, in, 32, 32, 32, 32), 0);
  Frame_FreeTemporary(in);
  Frame_Exit();
  Fsize_Reset();
}

}  // namespace
