// The colour conversion: the SSE2 and AVX2 planes against the table planes for
// every colour there is, random squares for the chroma means, grey areas and
// squares near whole values, at widths of whole and half runs of 16 pixels,
// and the colours worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "video/sources/colour.h"

namespace {

// An image of R, G, B rows and its three planes, each path writing its own.
struct Image {
  int width, height;
  std::vector<uint8_t> rgb, y, cb, cr;
  std::vector<const uint8_t*> rows;
  std::vector<uint8_t*> yRows, cbRows, crRows;
  Image(int w, int h)
      : width(w), height(h), rgb((size_t)w * h * 3), y((size_t)w * h), cb((size_t)w * h / 4),
        cr((size_t)w * h / 4) {
    for (int r = 0; r < h; r++) {
      rows.push_back(&rgb[(size_t)r * w * 3]);
      yRows.push_back(&y[(size_t)r * w]);
    }
    for (int r = 0; r < h / 2; r++) {
      cbRows.push_back(&cb[(size_t)r * w / 2]);
      crRows.push_back(&cr[(size_t)r * w / 2]);
    }
  }
  void set(int r, int c, int R, int G, int B) {
    uint8_t* p = &rgb[((size_t)r * width + c) * 3];
    p[0] = (uint8_t)R;
    p[1] = (uint8_t)G;
    p[2] = (uint8_t)B;
  }
  using Conversion = void (*)(const uint8_t* const*, int, int, uint8_t* const*, uint8_t* const*,
                              uint8_t* const*, float, float);
  void convert(Conversion f) {
    f(rows.data(), width, height, yRows.data(), cbRows.data(), crRows.data(), 1.0f, 4.0f);
  }
};

// Planes of the SIMD paths against the table's, compared; the first difference
// is reported. The planes are cleared between paths so that a path that
// leaves a value unwritten cannot pass on the one before.
void expectSamePlanes(Image& img) {
  img.convert(RgbToYccPortable);
  std::vector<uint8_t> y = img.y, cb = img.cb, cr = img.cr;
  const struct {
    const char* name;
    Image::Conversion f;
  } paths[] = {{"SSE2", RgbToYccSse2}, {"AVX2", RgbToYccAvx2}};
  for (const auto& path : paths) {
    SCOPED_TRACE(path.name);
    std::fill(img.y.begin(), img.y.end(), 0x5A);
    std::fill(img.cb.begin(), img.cb.end(), 0x5A);
    std::fill(img.cr.begin(), img.cr.end(), 0x5A);
    img.convert(path.f);
    for (size_t i = 0; i < y.size(); i++) ASSERT_EQ(y[i], img.y[i]) << "luminance at " << i;
    for (size_t i = 0; i < cb.size(); i++) {
      ASSERT_EQ(cb[i], img.cb[i]) << "Cb at " << i;
      ASSERT_EQ(cr[i], img.cr[i]) << "Cr at " << i;
    }
  }
}

// Widths of whole runs of 16 pixels and one with a last run of 8.
const int kWidths[] = {352, 344};

// Each of the 2^24 colours once: a 256 x 256 image per red value, green down
// the rows and blue across. The squares mix neighbouring colours, so the chroma
// sums are exercised across the whole range too.
TEST(Colour, SimdPathsGiveTheTablePlanesForEveryColour) {
  RecordProperty("avx2", RgbToYccAvx2Runs() ? "ran" : "not on this processor");
  Image img(256, 256);
  for (int R = 0; R < 256; R++) {
    for (int G = 0; G < 256; G++)
      for (int B = 0; B < 256; B++) img.set(G, B, R, G, B);
    expectSamePlanes(img);
    if (HasFatalFailure()) return;
  }
}

TEST(Colour, SimdPathsGiveTheTablePlanesForRandomSquares) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> sample(0, 255);
  for (int n = 0; n < 20; n++) {
    Image img(kWidths[n % 2], 288);
    for (int r = 0; r < img.height; r++)
      for (int c = 0; c < img.width; c++) img.set(r, c, sample(rng), sample(rng), sample(rng));
    expectSamePlanes(img);
    if (HasFatalFailure()) return;
  }
}

// Squares whose exact chroma lies within 2 x 10^-5 of a whole number, where float
// rounding decides the truncated value, grey squares (exact chroma 128, exact
// luminance whole) and random ones. The exact chroma sums, in units of
// 10^-5 / 4, are 128 x 400000 - 16874 R - 33126 G + 50000 B for Cb and
// 128 x 400000 + 50000 R - 41869 G - 8131 B for Cr (R, G, B summed over the
// square); a square is brought near a whole value by choosing the green and
// blue of its last pixel.
void expectSamePlanesNearWholeChroma(int width) {
  const long factors[2][3] = {{-16874, -33126, 50000}, {50000, -41869, -8131}};
  auto rest = [](long units) {
    long r = units % 400000;
    return r < 200000 ? r : 400000 - r;
  };
  std::mt19937 rng(9001);
  std::uniform_int_distribution<int> sample(0, 255);
  Image img(width, 288);
  int near[2] = {0, 0}, square = 0;
  for (int r = 0; r < img.height; r += 2)
    for (int c = 0; c < img.width; c += 2, square++) {
      int px[4][3];
      int kind = square % 10;  // 0 grey, 1 Cb near, 2 Cr near, else random
      for (auto& p : px) {
        p[0] = sample(rng);
        p[1] = kind == 0 ? p[0] : sample(rng);
        p[2] = kind == 0 ? p[0] : sample(rng);
      }
      if (kind == 1 || kind == 2) {
        // Two channels of the last pixel are free: red and green for Cb
        // (blue's 50000 reaches only eight remainders), green and blue for Cr.
        const long* f = factors[kind - 1];
        int u = kind == 1 ? 0 : 1, v = u + 1, fixed = kind == 1 ? 2 : 0;
        long base = 51200000 + f[fixed] * (px[0][fixed] + px[1][fixed] + px[2][fixed] + px[3][fixed]) +
                    f[u] * (px[0][u] + px[1][u] + px[2][u]) + f[v] * (px[0][v] + px[1][v] + px[2][v]);
        bool found = false;
        for (int a = 0; a < 256 && !found; a++)
          for (int b = 0; b < 256 && !found; b++)
            if (rest(base + f[u] * a + f[v] * b) <= 8) {
              px[3][u] = a;
              px[3][v] = b;
              found = true;
            }
        near[kind - 1] += found;
      }
      for (int k = 0; k < 4; k++) img.set(r + k % 2, c + k / 2, px[k][0], px[k][1], px[k][2]);
    }
  EXPECT_GT(near[0], 2000);
  EXPECT_GT(near[1], 2000);
  expectSamePlanes(img);
}

TEST(Colour, SimdPathsGiveTheTablePlanesForSquaresNearWholeChroma) {
  for (int width : kWidths) {
    SCOPED_TRACE(width);
    expectSamePlanesNearWholeChroma(width);
  }
}

// Grey areas (whole luminance and chroma everywhere, so the SIMD conversions
// take the table's products for runs of squares) of every size beside
// coloured ones, across rows and within them.
void expectSamePlanesInGreyAreas(int width) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> sample(0, 255), run(1, 200);
  Image img(width, 288);
  bool grey = true;
  int left = run(rng);
  for (int r = 0; r < img.height; r++)
    for (int c = 0; c < img.width; c++) {
      if (--left == 0) {
        grey = !grey;
        left = run(rng) * (grey ? 8 : 1);
      }
      int v = sample(rng);
      if (grey)
        img.set(r, c, v, v, v);
      else
        img.set(r, c, v, sample(rng), sample(rng));
    }
  expectSamePlanes(img);
}

TEST(Colour, SimdPathsGiveTheTablePlanesForGreyAreas) {
  for (int width : kWidths) {
    SCOPED_TRACE(width);
    expectSamePlanesInGreyAreas(width);
  }
}

// Squares of one colour, worked by hand from the factors: Y = 0.299 R + 0.587 G
// + 0.114 B, Cb = 128 - 0.16874 R - 0.33126 G + 0.5 B, Cr = 128 + 0.5 R -
// 0.41869 G - 0.08131 B, each truncated. The sixth square's chroma lies just
// below a whole value (128 - 0.16874 x 3 = 127.49 for Cb).
TEST(Colour, SquaresOfOneColourWorkedByHand) {
  const struct {
    int R, G, B, y, cb, cr;
  } cases[] = {
      {255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},     {255, 0, 0, 76, 84, 255},
      {0, 255, 0, 149, 43, 21},       {0, 0, 255, 29, 255, 107},  {3, 0, 0, 0, 127, 129},
      {128, 128, 128, 128, 128, 128}, {10, 200, 30, 123, 75, 46},
  };
  const Image::Conversion paths[] = {RgbToYccPortable, RgbToYccSse2, RgbToYccAvx2};
  for (auto path : paths)
    for (const auto& c : cases)
      for (int width : {16, 24}) {
        Image img(width, 2);
        for (int r = 0; r < 2; r++)
          for (int x = 0; x < width; x++) img.set(r, x, c.R, c.G, c.B);
        img.convert(path);
        SCOPED_TRACE(testing::Message() << c.R << "," << c.G << "," << c.B);
        for (uint8_t v : img.y) EXPECT_EQ(v, c.y);
        for (uint8_t v : img.cb) EXPECT_EQ(v, c.cb);
        for (uint8_t v : img.cr) EXPECT_EQ(v, c.cr);
      }
}

}  // namespace
