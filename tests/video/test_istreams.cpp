// Intra-only streams from every kind of input, decoded by ffmpeg: the stream has
// the right size, picture count and types, decodes without a single error, and
// the decoded pictures are close to the planes the encoder coded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/video/stream_check.h"
#include "tests/support/test_env.h"
#include "video/mpeg_encoder.h"

using namespace video_test;

namespace {

// Floor of the decoded PSNR against the coded planes at IQSCALE 4 on the test
// pictures, luminance and chroma alike: the sharp edges of their disc and stripes
// keep the smallest pictures near 35 dB, larger ones above 37.
constexpr double kLumFloor = 33.0;
constexpr double kChromFloor = 33.0;

std::string ppmFile(const std::vector<uint8_t>& rgb, int w, int h) {
  std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  return s + std::string(rgb.begin(), rgb.end());
}

void checkStream(const std::string& path, const std::vector<Planes>& want, const std::string& types,
                 const std::string& what) {
  ASSERT_FALSE(want.empty());
  int w = want[0].width, h = want[0].height;
  ProbeResult probe = probeStream(path);
  EXPECT_EQ(probe.width, w) << what << probe.log;
  EXPECT_EQ(probe.height, h) << what;
  EXPECT_EQ(probe.displayTypes, types) << what << probe.log;
  EXPECT_EQ(probe.decodeTypes, types) << what;
  EXPECT_EQ(probe.probeDecodeTypes, types) << what;
  Decoded d = decodeStream(path, w, h);
  EXPECT_TRUE(d.ok) << what << ": " << d.errors;
  ASSERT_EQ(d.frames.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_GE(psnr(want[i], d.frames[i], 0), kLumFloor) << what << " frame " << i;
    EXPECT_GE(psnr(want[i], d.frames[i], 1), kChromFloor) << what << " frame " << i;
    EXPECT_GE(psnr(want[i], d.frames[i], 2), kChromFloor) << what << " frame " << i;
  }
}

class IStreams : public testing::Test {
 protected:
  bq_test::TempDir tmp;
  std::string params(const std::string& extra, const std::vector<std::string>& list = {}) {
    std::string p = tmp.file("params.txt");
    bq_test::writeFile(p, parameterFile("I", extra, tmp.path(), list));
    return p;
  }
};

TEST_F(IStreams, FromRgbBuffersOfSeveralSizes) {
  struct Size {
    int w, h;
  } sizes[] = {{64, 48}, {100, 75}, {176, 144}, {48, 32}, {33, 17}};
  for (const Size& s : sizes) {
    std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
    std::string out = tmp.file("rgb" + what + ".mpg");
    ASSERT_EQ(MPEG_Encoder_Init(params("").c_str(), out.c_str()), 1) << what;
    std::vector<Planes> want;
    const int frames = 4;
    for (int i = 0; i < frames; i++) {
      std::vector<uint8_t> rgb = testPicture(s.w, s.h, i);
      ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), s.w, s.h, 255), 1) << what;
      want.push_back(planesOf(rgb, s.w, s.h));
    }
    ASSERT_EQ(MPEG_Encoder_Stop(), 1) << what;
    EXPECT_EQ(want[0].width, s.w / 16 * 16);
    checkStream(out, want, std::string(frames, 'I'), what);
  }
}

// Several slices per picture restart the DC predictors and the addresses.
TEST_F(IStreams, SlicesAndScales) {
  struct Case {
    const char* extra;
  } cases[] = {{"SLICES_PER_FRAME 6\n"},  // a slice per row of 10 macroblocks
               {"SLICES_PER_FRAME 60\n"},  // a slice per macroblock
               {"SLICES_PER_FRAME 1000\n"}, {"IQSCALE 1\n"}, {"SLICES_PER_FRAME 3\nIQSCALE 2\n"},
               {"IQSCALE 31\n"}};
  for (const Case& c : cases) {
    std::string out = tmp.file("slices.mpg");
    ASSERT_EQ(MPEG_Encoder_Init(params(c.extra).c_str(), out.c_str()), 1) << c.extra;
    std::vector<Planes> want;
    for (int i = 0; i < 2; i++) {
      std::vector<uint8_t> rgb = testPicture(160, 96, i);
      ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), 160, 96, 255), 1);
      want.push_back(planesOf(rgb, 160, 96));
    }
    ASSERT_EQ(MPEG_Encoder_Stop(), 1);
    if (std::string(c.extra) == "IQSCALE 31\n") {
      // The coarsest scale still decodes; its pictures are only recognisable.
      Decoded d = decodeStream(out, 160, 96);
      EXPECT_TRUE(d.ok) << d.errors;
      ASSERT_EQ(d.frames.size(), 2u);
      EXPECT_GE(psnr(want[0], d.frames[0], 0), 20.0);
      continue;
    }
    checkStream(out, want, "II", c.extra);
  }
}

// Slices that start inside a row and run into the next are allowed by the
// stream syntax; ffmpeg's strict mode flags them (its error tracker expects
// slices to end with their row), so these streams are checked by decoding them
// leniently: the pictures must come out identical to those of a one-slice
// stream, as slices change only how the DC values are predicted.
TEST_F(IStreams, SlicesAcrossRowsDecodeLikeOneSlice) {
  std::vector<Decoded> decoded;
  for (const char* extra : {"SLICES_PER_FRAME 1\n", "SLICES_PER_FRAME 7\n", "SLICES_PER_FRAME 5\n"}) {
    std::string out = tmp.file("rows.mpg");
    ASSERT_EQ(MPEG_Encoder_Init(params(extra).c_str(), out.c_str()), 1);
    for (int i = 0; i < 2; i++) {
      std::vector<uint8_t> rgb = testPicture(160, 96, i);
      ASSERT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), 160, 96, 255), 1);
    }
    ASSERT_EQ(MPEG_Encoder_Stop(), 1);
    CommandResult r = runCommand("ffmpeg -nostdin -y -v error -i '" + out +
                                 "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + out +
                                 ".yuv'");
    ASSERT_EQ(r.status, 0) << r.out;
    Decoded d;
    std::string bytes = bq_test::readFile(out + ".yuv");
    ASSERT_EQ(bytes.size(), 2u * 160 * 96 * 3 / 2) << extra;
    Planes p;
    p.y.assign(bytes.begin(), bytes.end());
    d.frames.push_back(p);
    decoded.push_back(d);
  }
  EXPECT_TRUE(decoded[1].frames[0].y == decoded[0].frames[0].y);
  EXPECT_TRUE(decoded[2].frames[0].y == decoded[0].frames[0].y);
}

TEST_F(IStreams, FromPpmFiles) {
  const int w = 90, h = 70, frames = 3;
  std::vector<Planes> want;
  for (int i = 0; i < frames; i++) {
    std::vector<uint8_t> rgb = testPicture(w, h, i);
    bq_test::writeFile(tmp.file("f" + std::to_string(i) + ".ppm"), ppmFile(rgb, w, h));
    want.push_back(planesOf(rgb, w, h));
  }
  std::string out = tmp.file("ppm.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("", {"f*.ppm [0-2]"}).c_str(), out.c_str()), 1);
  for (int i = 0; i < frames; i++) ASSERT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 1) << i;
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  checkStream(out, want, "III", "ppm files");
}

// Netpbm input: raw and plain colour, grey, and colour with a smaller maxval.
TEST_F(IStreams, FromNetpbmFiles) {
  const int w = 64, h = 48;
  std::vector<Planes> want;
  std::vector<uint8_t> rgb0 = testPicture(w, h, 0);
  bq_test::writeFile(tmp.file("n0.pnm"), ppmFile(rgb0, w, h));
  want.push_back(planesOf(rgb0, w, h));

  std::vector<uint8_t> rgb1 = testPicture(w, h, 1);
  std::string plain = "P3\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (uint8_t v : rgb1) plain += std::to_string(v) + "\n";
  bq_test::writeFile(tmp.file("n1.pnm"), plain);
  want.push_back(planesOf(rgb1, w, h));

  std::vector<uint8_t> rgb2 = testPicture(w, h, 2);
  std::string grey = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> greyRgb;
  for (size_t i = 0; i < rgb2.size(); i += 3) {
    grey += (char)rgb2[i + 1];
    greyRgb.insert(greyRgb.end(), {rgb2[i + 1], rgb2[i + 1], rgb2[i + 1]});
  }
  bq_test::writeFile(tmp.file("n2.pnm"), grey);
  want.push_back(planesOf(greyRgb, w, h));

  // Samples of maxval 15 are brought to 255: v becomes 17v.
  std::string small = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n15\n";
  std::vector<uint8_t> smallRgb;
  std::vector<uint8_t> rgb3 = testPicture(w, h, 3);
  for (uint8_t v : rgb3) {
    small += (char)(v / 17);
    smallRgb.push_back((uint8_t)(v / 17 * 17));
  }
  bq_test::writeFile(tmp.file("n3.pnm"), small);
  want.push_back(planesOf(smallRgb, w, h));

  std::string out = tmp.file("pnm.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("BASE_FILE_FORMAT PNM\n", {"n*.pnm [0-3]"}).c_str(),
                              out.c_str()),
            1);
  for (int i = 0; i < 4; i++) ASSERT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 1) << i;
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  checkStream(out, want, "IIII", "netpbm files");
}

// Planar YUV files are coded as they are: the decoded planes are compared with
// the files' own (cropped) planes.
TEST_F(IStreams, FromYuvFiles) {
  const int w = 72, h = 56, frames = 3;  // coded as 64 x 48
  std::vector<Planes> want;
  for (int i = 0; i < frames; i++) {
    Planes p = planesOf(testPicture(w + 8, h + 8, i), w + 8, h + 8);  // 80 x 64 planes
    std::string file;
    Planes crop;
    crop.width = 64;
    crop.height = 48;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint8_t v = p.y[(size_t)y * p.width + x];
        file += (char)v;
        if (y < 48 && x < 64) crop.y.push_back(v);
      }
    for (int c = 0; c < 2; c++)
      for (int y = 0; y < h / 2; y++)
        for (int x = 0; x < w / 2; x++) {
          uint8_t v = (c == 0 ? p.cb : p.cr)[(size_t)y * (p.width / 2) + x];
          file += (char)v;
          if (y < 24 && x < 32) (c == 0 ? crop.cb : crop.cr).push_back(v);
        }
    bq_test::writeFile(tmp.file("y" + std::to_string(i) + ".yuv"), file);
    want.push_back(crop);
  }
  std::string out = tmp.file("yuv.mpg");
  std::string extra = "BASE_FILE_FORMAT YUV\nYUV_SIZE " + std::to_string(w) + "x" +
                      std::to_string(h) + "\nYUV_FORMAT EYUV\n";
  ASSERT_EQ(MPEG_Encoder_Init(params(extra, {"y*.yuv [0-2]"}).c_str(), out.c_str()), 1);
  for (int i = 0; i < frames; i++) ASSERT_EQ(MPEG_Encoder_Add_Frame(nullptr, 0, 0, 0), 1) << i;
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  checkStream(out, want, "III", "yuv files");
}

// A frame that cannot be taken is left out: the stream holds the others.
TEST_F(IStreams, ARefusedFrameIsLeftOut) {
  const int w = 48, h = 32;
  std::string out = tmp.file("skip.mpg");
  ASSERT_EQ(MPEG_Encoder_Init(params("").c_str(), out.c_str()), 1);
  std::vector<Planes> want;
  for (int i = 0; i < 3; i++) {
    std::vector<uint8_t> rgb = testPicture(w, h, i);
    if (i == 1) {
      // Samples of maxval 100 cannot be taken from a buffer of bytes.
      testing::internal::CaptureStderr();
      EXPECT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), w, h, 100), 0);
      EXPECT_NE(testing::internal::GetCapturedStderr().find("max gray value"), std::string::npos);
    } else {
      EXPECT_EQ(MPEG_Encoder_Add_Frame(rgb.data(), w, h, 255), 1);
      want.push_back(planesOf(rgb, w, h));
    }
  }
  ASSERT_EQ(MPEG_Encoder_Stop(), 1);
  checkStream(out, want, "II", "with a refused frame");
}

}  // namespace
