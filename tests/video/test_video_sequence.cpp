// The recording wrappers end an encoding run only while a recording is marked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/bit_reader.h"
#include "tests/video/stream_check.h"
#include "video/mpeg_encoder.h"
#include "video/video_sequence.h"

using namespace video_test;

namespace {

TEST(VideoSequence, StopEndsTheRunOnlyWhileARecordingIsMarked) {
  bq_test::TempDir tmp;
  std::string params = tmp.file("params.txt");
  bq_test::writeFile(params, parameterFile("IP", "", tmp.path()));
  std::string out = tmp.file("rec.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params.c_str(), out.c_str()), 1);
  std::vector<uint8_t> rgb = testPicture(64, 48, 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), 64, 48, 255), 1);

  // Flag clear: the buffer goes, the run stays.
  seqFrameBytes = static_cast<unsigned char*>(malloc(16));
  SequencingOn = false;
  bqStopMpegSequence();
  EXPECT_EQ(seqFrameBytes, nullptr);
  EXPECT_EQ(MPEG_Encoder_Running(), 1);

  // Flag set: the run is ended and its stream complete.
  SequencingOn = true;
  bqStopMpegSequence();
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(SequencingOn);
  EXPECT_EQ(MPEG_Encoder_Running(), 0);
  StreamLayout l = parseLayout(readFileBytes(out));
  EXPECT_EQ(l.pictures.size(), 1u);
  EXPECT_EQ(l.sequenceEnds, 1);

  // Nothing to end: nothing happens.
  SequencingOn = true;
  testing::internal::CaptureStderr();
  bqStopMpegSequence();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(SequencingOn);
  EXPECT_EQ(bqInitMpegSequence(nullptr, 0, 0), 0);
  EXPECT_EQ(bqAddMpegFrame(nullptr, 0, 0), 0);
}

}  // namespace
