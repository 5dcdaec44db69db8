// Frame input: the colour conversion against its formula, every file reader on
// small hand-made files, the luminance filters, and the failures that must come
// back as a result rather than end the program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "video/sources/frames.h"
#include "video/sources/param.h"
#include "video/sources/readframe.h"
#include "video/sources/tune.h"

namespace {

// The conversion written out in double precision: full-range luminance, chroma
// the mean of the 2x2 square, every value truncated.
struct YCC {
  double y, cb, cr;
};
YCC formula(int r, int g, int b) {
  return {0.299 * r + 0.587 * g + 0.114 * b, -0.16874 * r - 0.33126 * g + 0.5 * b,
          0.5 * r - 0.41869 * g - 0.08131 * b};
}

class FrameInput : public testing::Test {
 protected:
  void SetUp() override {
    Fsize_Reset();
    ResetFrameInputTables();
    resizeFrame = 0;
    GammaCorrection = 0;
    kill_dim = 0;
    stdinUsed = 0;
    SetFileType("*");
    currentPath = tmp.path();
    frame = Frame_NewTemporary();
  }
  void TearDown() override {
    Frame_FreeTemporary(frame);
    Fsize_Reset();
    ResetFrameInputTables();
    SetFileFormat("PPM");
  }
  // Reads a file written with `content` in the given base format; stderr kept.
  int readFile(const std::string& format, const std::string& content, std::string* err = nullptr) {
    bq_test::writeFile(tmp.file("frame.in"), content);
    SetFileFormat(format.c_str());
    testing::internal::CaptureStderr();
    int ok = ReadFrame(frame, "frame.in", "*", 1);
    std::string e = testing::internal::GetCapturedStderr();
    if (err) *err = e;
    return ok;
  }
  bq_test::TempDir tmp;
  EncoderFrame* frame = nullptr;
};

std::string ppm(int w, int h, const std::vector<uint8_t>& rgb, const std::string& header = "") {
  std::string s = header.empty() ? "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"
                                 : header;
  s.append(rgb.begin(), rgb.end());
  return s;
}

TEST_F(FrameInput, PrimaryColoursOfA2x2Square) {
  // Hand-worked from the formula: e.g. red Y = 0.299 x 255 = 76.2, Cb = 128 -
  // 0.16874 x 255 = 84.97, Cr = 128 + 127.5 = 255.5.
  struct Case {
    int r, g, b, y, cb, cr;
  } cases[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},   {255, 0, 0, 76, 84, 255},
               {0, 255, 0, 149, 43, 21},       {0, 0, 255, 29, 255, 107}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; i++) rgb.insert(rgb.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b});
    Fsize_Reset();
    ASSERT_EQ(SetFrameData(frame, rgb.data(), 16, 16, 255), 1);
    EXPECT_EQ(frame->origY[5][7], c.y) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(frame->origCb[3][2], c.cb) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(frame->origCr[3][2], c.cr) << c.r << " " << c.g << " " << c.b;
  }
}

TEST_F(FrameInput, RandomPixelsFollowTheFormula) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> d(0, 255);
  std::vector<uint8_t> rgb(32 * 16 * 3);
  for (auto& v : rgb) v = (uint8_t)d(rng);
  ASSERT_EQ(SetFrameData(frame, rgb.data(), 32, 16, 255), 1);
  auto px = [&](int y, int x) { return &rgb[(size_t)(y * 32 + x) * 3]; };
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 32; x++) {
      const uint8_t* p = px(y, x);
      // Float sums may land one below a value that is an exact integer in double.
      EXPECT_NEAR(frame->origY[y][x], std::floor(formula(p[0], p[1], p[2]).y), 1.0);
    }
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) {
      double cb = 0, cr = 0;
      for (int k = 0; k < 4; k++) {
        const uint8_t* p = px(2 * y + k % 2, 2 * x + k / 2);
        cb += formula(p[0], p[1], p[2]).cb;
        cr += formula(p[0], p[1], p[2]).cr;
      }
      EXPECT_NEAR(frame->origCb[y][x], std::floor(128 + cb / 4), 1.0);
      EXPECT_NEAR(frame->origCr[y][x], std::floor(128 + cr / 4), 1.0);
    }
}

// A buffer is cropped to whole macroblocks, taking row y at offset width x 3 x y.
TEST_F(FrameInput, BuffersAreCroppedToWholeMacroblocks) {
  std::vector<uint8_t> rgb(100 * 50 * 3);
  for (int y = 0; y < 50; y++)
    for (int x = 0; x < 100; x++) {
      uint8_t v = (uint8_t)((x + 3 * y) % 256);
      uint8_t* p = &rgb[(size_t)(y * 100 + x) * 3];
      p[0] = p[1] = p[2] = v;
    }
  ASSERT_EQ(SetFrameData(frame, rgb.data(), 100, 50, 255), 1);
  EXPECT_EQ(Fsize_x, 96);
  EXPECT_EQ(Fsize_y, 48);
  // Grey g gives luminance 0.299g + 0.587g + 0.114g = g (within float rounding).
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 96; x++) ASSERT_NEAR(frame->origY[y][x], (x + 3 * y) % 256, 1) << y << "," << x;
}

// Rows read back from an OpenGL view come bottom row first.
TEST_F(FrameInput, BottomUpBuffersAreFlipped) {
  std::vector<uint8_t> rgb(16 * 32 * 3);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 16; x++) {
      uint8_t* p = &rgb[(size_t)(y * 16 + x) * 3];
      p[0] = p[1] = p[2] = (uint8_t)(y * 8);
    }
  ASSERT_EQ(SetFrameDataBottomUp(frame, rgb.data(), 16, 32, 255), 1);
  for (int y = 0; y < 32; y++) EXPECT_NEAR(frame->origY[y][3], (31 - y) * 8, 1) << y;
}

TEST_F(FrameInput, RefusedBuffers) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 100);
  struct Case {
    unsigned w, h, maxval;
    const char* why;
  } cases[] = {{16, 16, 100, "maxval below 255"},
               {16, 16, 1023, "maxval above 255: samples of more than a byte"},
               {15, 16, 255, "narrower than a macroblock"},
               {16, 8, 255, "lower than a macroblock"}};
  for (const Case& c : cases) {
    Fsize_Reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(SetFrameData(frame, rgb.data(), c.w, c.h, c.maxval), 0) << c.why;
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << c.why;
  }
  // A frame of another size than the first of the run.
  Fsize_Reset();
  std::vector<uint8_t> big(32 * 32 * 3, 100);
  ASSERT_EQ(SetFrameData(frame, rgb.data(), 16, 16, 255), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetFrameData(frame, big.data(), 32, 32, 255), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("32x32"), std::string::npos);
}

TEST_F(FrameInput, PpmHeaders) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 200);
  struct Case {
    const char* header;
    bool ok;
  } cases[] = {
      {"P6\n# made by hand\n16 16\n255\n", true},
      {"P6 16 16 255\n", true},
      {"# comment first\nP6\n16\n16\n255 trailing text\n", true},
      {"P3\n16 16\n255\n", false},
      {"P5\n16 16\n255\n", false},
      {"\nP6\n16 16\n255\n", false},
      {"P6\n16 x6\n255\n", false},
  };
  for (const Case& c : cases) {
    Fsize_Reset();
    std::string err;
    EXPECT_EQ(readFile("PPM", ppm(16, 16, rgb, c.header), &err), c.ok ? 1 : 0) << c.header;
    if (c.ok) {
      EXPECT_NEAR(frame->origY[8][8], 200, 1) << c.header;
    } else {
      EXPECT_NE(err.find("Error reading PPM input file"), std::string::npos) << c.header;
    }
  }
}

// A 650 x 490 image gives a 640 x 480 frame and consumes its raster exactly, so
// that the next image of a stream starts at its header.
TEST_F(FrameInput, PpmRasterIsConsumedExactly) {
  std::vector<uint8_t> rgb(650 * 490 * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)(i / 3 % 650 % 256);
  std::string content = ppm(650, 490, rgb) + "P6\n16 16\n255\n";
  bq_test::writeFile(tmp.file("two.ppm"), content);
  FILE* f = fopen(tmp.file("two.ppm").c_str(), "rb");
  ASSERT_TRUE(f);
  ASSERT_EQ(ReadPPM(frame, f), 1);
  EXPECT_EQ(Fsize_x, 640);
  EXPECT_EQ(Fsize_y, 480);
  char next[3] = {0, 0, 0};
  ASSERT_EQ(fread(next, 1, 2, f), 2u);
  EXPECT_STREQ(next, "P6");
  fclose(f);
  EXPECT_EQ(frame->rgbRows[479][3 * 639], 639 % 256);
}

TEST_F(FrameInput, ShortFilesFailWithoutEndingTheProgram) {
  std::string err;
  std::vector<uint8_t> rgb(16 * 15 * 3, 9);
  EXPECT_EQ(readFile("PPM", ppm(16, 16, {}) + std::string(rgb.begin(), rgb.end()), &err), 0);
  EXPECT_NE(err.find("Input file too small!"), std::string::npos);

  realWidth = 16;
  realHeight = 16;
  yuvConversion = "EYUV";
  Fsize_Reset();
  EXPECT_EQ(readFile("YUV", std::string(16 * 16 + 64, 'a'), &err), 0);
  EXPECT_NE(err.find("Input file too small!"), std::string::npos);
  Fsize_Reset();
  EXPECT_EQ(readFile("Y", std::string(16 * 16 - 1, 'a'), &err), 0);
  EXPECT_NE(err.find("Input file too small!"), std::string::npos);

  for (const char* maxval : {"100", "65535"}) {
    Fsize_Reset();
    EXPECT_EQ(readFile("PPM", "P6\n16 16\n" + std::string(maxval) + "\n" + std::string(16 * 16 * 6, 'a'), &err), 0);
    EXPECT_NE(err.find("PPM max gray value != 255"), std::string::npos) << maxval;
  }
}

// Planar files with sizes beyond the cropped frame: the extra columns and rows of
// each plane are skipped.
TEST_F(FrameInput, PlanarYuvAndLuminanceOnly) {
  const int w = 20, h = 18;  // crops to 16 x 16
  std::string content;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) content += (char)(x + 10 * y);
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < w / 2; x++) content += (char)(100 + x + y);
  for (int y = 0; y < h / 2; y++)
    for (int x = 0; x < w / 2; x++) content += (char)(200 + x - y);
  realWidth = w;
  realHeight = h;
  yuvConversion = "EYUV";
  ASSERT_EQ(readFile("YUV", content), 1);
  ASSERT_EQ(Fsize_x, 16);
  ASSERT_EQ(Fsize_y, 16);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(frame->origY[y][x], x + 10 * y);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      ASSERT_EQ(frame->origCb[y][x], 100 + x + y);
      ASSERT_EQ(frame->origCr[y][x], 200 + x - y);
    }

  Fsize_Reset();
  ASSERT_EQ(readFile("Y", content.substr(0, (size_t)(w * h))), 1);
  EXPECT_EQ(frame->origY[15][15], 15 + 150);
  EXPECT_EQ(frame->origCb[4][4], 128);
  EXPECT_EQ(frame->origCr[7][0], 128);
}

TEST_F(FrameInput, InterleavedYuv) {
  const int w = 16, h = 16;
  // Pixel x of row y: Y = x + 16y; the pair's U = 50 + y, V = 150 + x/2.
  auto line = [&](int y, const std::string& order) {
    std::string s;
    for (int x = 0; x < w; x += 2) {
      int ys = 0;  // the first Y of a pair is pixel x, the second pixel x + 1
      for (char c : order) {
        if (c == 'U') s += (char)(50 + y);
        if (c == 'V') s += (char)(150 + x / 2);
        if (c == 'Y') s += (char)(x + ys++ + 16 * y);
      }
    }
    return s;
  };
  struct Case {
    const char* format;
    const char* order;
  } cases[] = {{"UYVY", "UYVY"}, {"ABEKAS", "UYVY"}, {"YUYV", "YUYV"}, {"PHILLIPS", "YUYV"}};
  for (const Case& c : cases) {
    std::string content;
    for (int y = 0; y < h; y++) content += line(y, c.order);
    realWidth = w;
    realHeight = h;
    yuvConversion = c.format;
    Fsize_Reset();
    ASSERT_EQ(readFile("YUV", content), 1) << c.format;
    EXPECT_EQ(frame->origY[3][6], 6 + 48) << c.format;
    EXPECT_EQ(frame->origY[3][7], 7 + 48) << c.format;
    // Chroma row y/2 comes from the first line of each pair.
    EXPECT_EQ(frame->origCb[2][5], 50 + 4) << c.format;
    EXPECT_EQ(frame->origCr[2][5], 150 + 5) << c.format;
  }
  std::string err;
  yuvConversion = "UYV";
  Fsize_Reset();
  EXPECT_EQ(readFile("YUV", std::string(16 * 24, 'a'), &err), 0);
  EXPECT_NE(err.find("must be even in length"), std::string::npos);
  yuvConversion = "UXVY";
  Fsize_Reset();
  EXPECT_EQ(readFile("YUV", std::string(16 * 32, 'a'), &err), 0);
  EXPECT_NE(err.find("YUV_FORMAT must be one of the following"), std::string::npos);
}

TEST_F(FrameInput, HalfResolutionInputFillsSquares) {
  // 32 x 32 frame: a 16 x 16 luminance plane, then 8 x 8 Cb and Cr planes.
  std::string content;
  for (int i = 0; i < 256; i++) content += (char)i;
  for (int i = 0; i < 64; i++) content += (char)(i + 1);
  for (int i = 0; i < 64; i++) content += (char)(200 - i);
  yuvWidth = 32;
  yuvHeight = 32;
  ASSERT_EQ(readFile("SUB4", content), 1);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) ASSERT_EQ(frame->origY[y][x], (y / 2) * 16 + x / 2);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      ASSERT_EQ(frame->origCb[y][x], (y / 2) * 8 + x / 2 + 1);
      ASSERT_EQ(frame->origCr[y][x], 200 - ((y / 2) * 8 + x / 2));
    }
}

// Netpbm input of every kind: grey and bit images become colour, samples of a
// smaller maxval are brought to 255.
TEST_F(FrameInput, NetpbmImages) {
  std::string grey = "P5\n16 16\n255\n" + std::string(256, (char)90);
  ASSERT_EQ(readFile("PNM", grey), 1);
  EXPECT_EQ(frame->origY[0][0], 90);
  EXPECT_EQ(frame->origCb[0][0], 128);
  EXPECT_EQ(frame->origCr[0][0], 128);

  std::string plain = "P3\n16 16\n15\n";
  for (int i = 0; i < 256; i++) plain += "15 0 0\n";
  Fsize_Reset();
  ASSERT_EQ(readFile("PNM", plain), 1);
  EXPECT_EQ(frame->origY[7][7], 76);  // full red, as in the RGB path
  EXPECT_EQ(frame->origCr[3][3], 255);

  std::string bits = "P4\n16 16\n" + std::string(32, '\0');  // all white
  Fsize_Reset();
  ASSERT_EQ(readFile("PNM", bits), 1);
  EXPECT_EQ(frame->origY[9][2], 255);

  std::string err;
  Fsize_Reset();
  EXPECT_EQ(readFile("PNM", "P5\n16 16\n255\n" + std::string(200, 'a'), &err), 0);
  EXPECT_FALSE(err.empty());
}

TEST_F(FrameInput, GammaTouchesLuminanceOnly) {
  std::vector<uint8_t> rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = (uint8_t)((i / 3) % 256);
  for (float g : {1.0f, 0.5f}) {
    ResetFrameInputTables();
    Fsize_Reset();
    GammaCorrection = 0;
    ASSERT_EQ(SetFrameData(frame, rgb.data(), 16, 16, 255), 1);
    std::vector<int> y0, c0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) y0.push_back(frame->origY[y][x]);
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) c0.push_back(frame->origCb[y][x] * 256 + frame->origCr[y][x]);
    GammaCorrection = 1;
    GammaValue = g;
    Fsize_Reset();
    ASSERT_EQ(SetFrameData(frame, rgb.data(), 16, 16, 255), 1);
    size_t k = 0;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++, k++) {
        int want = (int)(0.5 + 255.0 * std::pow(y0[k] / 255.0, (double)g));
        ASSERT_EQ(frame->origY[y][x], want) << "gamma " << g;
      }
    k = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++, k++)
        ASSERT_EQ(frame->origCb[y][x] * 256 + frame->origCr[y][x], c0[k]) << "gamma " << g;
  }
  // Exponents that send dark samples beyond the range keep within it.
  for (float g : {0.0f, -1.0f}) {
    ResetFrameInputTables();
    Fsize_Reset();
    GammaValue = g;
    ASSERT_EQ(SetFrameData(frame, rgb.data(), 16, 16, 255), 1);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) ASSERT_EQ(frame->origY[y][x], 255) << "gamma " << g;
  }
  GammaCorrection = 0;
}

TEST_F(FrameInput, DimAreasFollowTheirMapping) {
  kill_dim = 1;
  kill_dim_break = 20;
  kill_dim_end = 25;
  kill_dim_slope = 0.25f;
  // Grey levels that land on the luminance exactly; values from the three pieces
  // of the mapping worked by hand: 10 -> 2.5 rounded down, 22 -> 13.
  struct Case {
    int in, out;
  } cases[] = {{10, 2}, {12, 3}, {20, 5}, {22, 13}, {24, 21}, {25, 25}, {100, 100}};
  for (const Case& c : cases) {
    std::vector<uint8_t> rgb(16 * 16 * 3, (uint8_t)c.in);
    Fsize_Reset();
    ASSERT_EQ(SetFrameData(frame, rgb.data(), 16, 16, 255), 1);
    EXPECT_EQ(frame->origY[4][4], c.out) << c.in;
  }
  kill_dim = 0;
}

// A conversion command reads the file through its standard output; '*' stands
// for the path, quoted so that blanks and quotes in it stay one argument.
TEST_F(FrameInput, ConversionCommands) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 60);
  std::string name = "it's a frame.ppm";
  bq_test::writeFile(tmp.file(name), ppm(16, 16, rgb));
  SetFileFormat("PPM");
  SetFileType("cat *");
  testing::internal::CaptureStderr();
  int ok = ReadFrame(frame, name.c_str(), "cat *", 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, 1) << err;
  EXPECT_NEAR(frame->origY[3][3], 60, 1);

  // A command that writes a whole image and then fails fails the frame.
  Fsize_Reset();
  testing::internal::CaptureStderr();
  ok = ReadFrame(frame, name.c_str(), "cat *; exit 3", 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ok, 0);
  EXPECT_NE(err.find("Pclose reported error"), std::string::npos);

  // Conversion and the standard input do not go together.
  stdinUsed = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadFrame(frame, name.c_str(), "cat *", 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot use stdin"), std::string::npos);
  stdinUsed = 0;
  SetFileType("*");

  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadFrame(frame, "missing.ppm", "*", 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Couldn't open input file"), std::string::npos);
}

TEST_F(FrameInput, FileFormatNames) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"PPM", PPM_FILE_TYPE},   {"YUV", YUV_FILE_TYPE},       {"Y", Y_FILE_TYPE},
               {"PNM", PNM_FILE_TYPE},   {"SUB4", SUB4_FILE_TYPE},     {"JPEG", JPEG_FILE_TYPE},
               {"JPG", JPEG_FILE_TYPE},  {"JMOVIE", JMOVIE_FILE_TYPE}};
  for (const Case& c : cases) {
    ASSERT_EQ(SetFileFormat(c.name), 1) << c.name;
    EXPECT_EQ(baseFormat, c.code) << c.name;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(SetFileFormat("ppm"), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid file format:  <ppm>"), std::string::npos);
  SetFileType("*");
  EXPECT_EQ(fileType, BASE_FILE_TYPE);
  SetFileType("convert * ppm:-");
  EXPECT_EQ(fileType, ANY_FILE_TYPE);
  SetFileType("*");
}

TEST_F(FrameInput, ResizedFramesTakeTheOutputSize) {
  std::vector<uint8_t> rgb(64 * 32 * 3);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 64; x++) {
      uint8_t* p = &rgb[(size_t)(y * 64 + x) * 3];
      p[0] = p[1] = p[2] = (uint8_t)(x * 4);
    }
  resizeFrame = 1;
  outputWidth = 32;
  outputHeight = 32;
  ASSERT_EQ(SetFrameData(frame, rgb.data(), 64, 32, 255), 1);
  EXPECT_EQ(Fsize_x, 32);
  EXPECT_EQ(Fsize_y, 32);
  // Output column j is input column 2j.
  for (int x = 0; x < 32; x++) EXPECT_NEAR(frame->origY[10][x], 8 * x, 1) << x;
  // Asking for the size the frame already has keeps it as it is.
  Fsize_Reset();
  outputWidth = 64;
  outputHeight = 32;
  ASSERT_EQ(SetFrameData(frame, rgb.data(), 64, 32, 255), 1);
  EXPECT_EQ(Fsize_x, 64);
  EXPECT_NEAR(frame->origY[31][63], 252, 1);
  resizeFrame = 0;
}

TEST_F(FrameInput, ScanNextStringTakesOneToken) {
  char line[] = "  P6\t640 480\n";
  char token[8];
  char* p = ScanNextString(line, token, sizeof token);
  ASSERT_TRUE(p);
  EXPECT_STREQ(token, "P6");
  p = ScanNextString(p, token, sizeof token);
  EXPECT_STREQ(token, "640");
  p = ScanNextString(p, token, sizeof token);
  EXPECT_STREQ(token, "480");
  EXPECT_EQ(ScanNextString(p, token, sizeof token), nullptr);
}

}  // namespace

namespace {

// Lines longer than any fixed buffer: an interleaved line of 2080 pixels (more
// than 1024 samples of a component) and a PPM header with a 300-character
// comment.
TEST_F(FrameInput, LongLinesHaveNoFixedLimit) {
  const int w = 2080, h = 16;
  std::string content;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 2) {
      content += (char)(x % 200);         // U
      content += (char)((x + y) % 251);   // Y of pixel x
      content += (char)(y * 3);           // V
      content += (char)((x + 1 + y) % 251);  // Y of pixel x + 1
    }
  realWidth = w;
  realHeight = h;
  yuvConversion = "UYVY";
  ASSERT_EQ(readFile("YUV", content), 1);
  EXPECT_EQ(Fsize_x, 2080);
  for (int x : {0, 1, 1023, 1024, 1500, 2079}) EXPECT_EQ(frame->origY[5][x], (x + 5) % 251) << x;
  EXPECT_EQ(frame->origCb[2][1500 / 2], 1500 % 200);
  EXPECT_EQ(frame->origCr[7][1030], 14 * 3);

  Fsize_Reset();
  std::vector<uint8_t> rgb(16 * 16 * 3, 90);
  std::string header = "P6\n#" + std::string(300, 'c') + "\n16 16\n255\n";
  ASSERT_EQ(readFile("PPM", header + std::string(rgb.begin(), rgb.end())), 1);
  EXPECT_NEAR(frame->origY[9][9], 90, 1);
}

}  // namespace
