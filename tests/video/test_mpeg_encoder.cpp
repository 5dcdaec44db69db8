// The run interface end to end: frames piped in on the standard input reach
// the stream, and a run that codes no frame fails and leaves no file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/video/stream_check.h"
#include "video/mpeg_encoder.h"

using namespace video_test;

namespace {

constexpr int W = 96, H = 64;

std::string ppmFile(const std::vector<uint8_t>& rgb, int w, int h) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  return s + std::string(rgb.begin(), rgb.end());
}

// Puts the read end of a pipe in place of the standard input while a thread
// writes `data` into it; the destructor drains what was not read, waits for the
// writer and gives the process its standard input back.
class PipedStdin {
 public:
  explicit PipedStdin(std::string data) : data_(std::move(data)) {
    int fds[2];
    if (pipe(fds) != 0) return;
    fflush(stdin);
    saved_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    clearerr(stdin);
    int w = fds[1];
    writer_ = std::thread([this, w] {
      size_t off = 0;
      while (off < data_.size()) {
        ssize_t n = write(w, data_.data() + off, data_.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      close(w);
    });
  }
  ~PipedStdin() {
    if (saved_ < 0) return;
    while (fgetc(stdin) != EOF) {
    }
    writer_.join();
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
  }
  bool ok() const { return saved_ >= 0; }

 private:
  std::string data_;
  int saved_ = -1;
  std::thread writer_;
};

class RunInterface : public testing::Test {
 protected:
  bq_test::TempDir tmp;
  std::string params(const std::string& pattern, const std::string& inputDir) {
    std::string p = tmp.file("params.txt");
    bq_test::writeFile(p, parameterFile(pattern, "", inputDir));
    return p;
  }
};

TEST_F(RunInterface, FramesPipedOnTheStandardInputReachTheStream) {
  struct Case {
    const char* pattern;
    int frames;
    const char* types;  // in display order
  };
  const Case cases[] = {
      {"IPPP", 5, "IPPPI"},
      {"IBBP", 7, "IBBPIPP"},  // the B frames after the last reference become P
      {"I", 3, "III"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string data;
    std::vector<Planes> want;
    for (int i = 0; i < c.frames; i++) {
      std::vector<uint8_t> rgb = testPicture(W, H, i);
      data += ppmFile(rgb, W, H);
      want.push_back(planesOf(rgb, W, H));
    }
    std::string out = tmp.file("stdin.mpg");
    std::string log;
    {
      PipedStdin in(data);
      ASSERT_TRUE(in.ok());
      ASSERT_EQ(MPEG_Encoder_Init(params(c.pattern, "stdin").c_str(), out.c_str()), 1);
      testing::internal::CaptureStdout();
      for (int i = 0; i < c.frames; i++) EXPECT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 1) << i;
      EXPECT_EQ(MPEG_Encoder_Stop(), 1);
      log = testing::internal::GetCapturedStdout();
    }
    EXPECT_NE(log.find("Frame " + std::to_string(c.frames) + " <- stdin"), std::string::npos)
        << log;
    ProbeResult probe = probeStream(out);
    EXPECT_EQ(probe.displayTypes, c.types) << probe.log;
    Decoded d = decodeStream(out, W, H);
    EXPECT_TRUE(d.ok) << d.errors;
    ASSERT_EQ(d.frames.size(), want.size());
    for (size_t i = 0; i < want.size(); i++)
      EXPECT_GE(psnr(want[i], d.frames[i], 0), 33.0) << "frame " << i;
  }
}

// A file holding a sequence end code alone is no stream: the run reports the
// failure and removes it.
TEST_F(RunInterface, ARunThatCodesNoFrameFailsAndLeavesNoFile) {
  struct Case {
    const char* what;
    std::vector<int> sizes;  // square frames handed in, each refused
  };
  const Case cases[] = {{"no frame handed in", {}}, {"every frame refused", {8, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = tmp.file("empty.mpg");
    ASSERT_EQ(MPEG_Encoder_Init(params("IPPP", tmp.path()).c_str(), out.c_str()), 1);
    EXPECT_TRUE(bq_test::fileExists(out));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (int s : c.sizes) {
      std::vector<uint8_t> rgb = testPicture(s, s, 0);
      EXPECT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), s, s, 255), 0);
    }
    EXPECT_EQ(MPEG_Encoder_Stop(), 0);
    testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("No frame was coded"), std::string::npos) << err;
    EXPECT_FALSE(bq_test::fileExists(out));
    EXPECT_EQ(MPEG_Encoder_Running(), 0);
  }
  // The next run works as before.
  std::string out = tmp.file("after.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("IPPP", tmp.path()).c_str(), out.c_str()), 1);
  std::vector<uint8_t> rgb = testPicture(W, H, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), W, H, 255), 1);
  EXPECT_EQ(MPEG_Encoder_Stop(), 1);
  testing::internal::GetCapturedStdout();
  Decoded d = decodeStream(out, W, H);
  EXPECT_TRUE(d.ok) << d.errors;
  EXPECT_EQ(d.frames.size(), 1u);
}

}  // namespace
