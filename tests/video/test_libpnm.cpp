// The netpbm reader on hand-written images of every format, and its writers read
// back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "video/sources/libpnm.h"

namespace {

// An in-memory file holding `content`.
struct MemFile {
  // The stream reads straight out of the string's own buffer, so the string must outlive the
  // stream and must not be changed while it is open. The size is passed explicitly, which lets raw
  // rasters hold zero bytes.
  explicit MemFile(const std::string& content) : data(content) {
    f = fmemopen(data.empty() ? nullptr : &data[0], data.size(), "rb");
  }
  // Runs before the members are destroyed, so the stream is closed while its buffer still exists.
  // The test on f covers an fmemopen that returned null.
  ~MemFile() {
    if (f) fclose(f);
  }
  std::string data;
  FILE* f;
};

// Owns the pixel array of one read and frees it on destruction. The free is given rows, so rows
// must still match the array when an Image goes out of scope.
struct Image {
  xel** xels = nullptr;
  int cols = 0, rows = 0, format = 0;
  xelval maxval = 0;
  std::string err;
  ~Image() { pm_freearray((char**)xels, rows); }
};

// Only img carries results out: the in-memory file is closed on return. Error text goes into
// img.err, so a case can check the message as well as a null array.
void readImage(const std::string& content, Image& img) {
  MemFile m(content);
  // googletest allows one stderr capture at a time. The capture must therefore be ended by
  // GetCapturedStderr before the next read begins one.
  testing::internal::CaptureStderr();
  img.xels = pnm_readpnm(m.f, &img.cols, &img.rows, &img.maxval, &img.format);
  img.err = testing::internal::GetCapturedStderr();
}

bool same(const xel& a, int r, int g, int b) { return a.r == r && a.g == g && a.b == b; }

struct ReadCase {
  const char* name;
  std::string content;
  // Bit images are expected with maxval 1, although their headers carry none.
  int cols, rows, maxval, format;
  std::vector<int> rgb;  // r, g, b of every pixel in row order
};

TEST(Pnm, ReadsEveryFormat) {
  // Grey and bit pixels keep their value in b, with r and g zero. In the raw bit case, row 0 is
  // 0x80 0x7f: bits 1, then seven 0s, then 0 and 1, giving black, eight whites, black. Contents
  // with zero bytes are built with an explicit length, since a plain literal would end at the
  // first one.
  const ReadCase cases[] = {
      {"plain colour on four lines", "P3\n2 1\n255\n255 0 0 0 0 255\n", 2, 1, 255, PPM_FORMAT,
       {255, 0, 0, 0, 0, 255}},
      {"plain colour with comments in the header", "P3 # after the magic\n# a line\n2 #w\n1\n255\n1 2 3 4 5 6\n",
       2, 1, 255, PPM_FORMAT, {1, 2, 3, 4, 5, 6}},
      {"raw colour", std::string("P6\n2 2\n255\n") + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12),
       2, 2, 255, RPPM_FORMAT, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"plain grey, a comment ends a number", "P2\n2 1\n15\n7#seven\n9\n", 2, 1, 15, PGM_FORMAT,
       {0, 0, 7, 0, 0, 9}},
      {"raw grey", std::string("P5 3 1 200\n") + std::string("\x00\x64\xc8", 3), 3, 1, 200, RPGM_FORMAT,
       {0, 0, 0, 0, 0, 100, 0, 0, 200}},
      {"plain bit", "P1\n3 1\n1 0\n1\n", 3, 1, 1, PBM_FORMAT, {0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"plain bit without blanks", "P1\n3 1\n011\n", 3, 1, 1, PBM_FORMAT, {0, 0, 1, 0, 0, 0, 0, 0, 0}},
      // Width 10: two bytes a row, the 6 low bits of the second byte ignored.
      // Width 10: two bytes a row, the 6 low bits of the second byte ignored
      // (1 bits are black, read as 0; 0 bits white, read as 1).
      {"raw bit", std::string("P4\n10 2\n") + "\x80\x7f" "\x7f\xbf", 10, 2, 1, RPBM_FORMAT,
       {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const ReadCase& c : cases) {
    Image img;
    readImage(c.content, img);
    // ASSERT leaves the whole test, so the pixels below are never read through a null array.
    ASSERT_NE(img.xels, nullptr) << c.name << ": " << img.err;
    EXPECT_EQ(img.cols, c.cols) << c.name;
    EXPECT_EQ(img.rows, c.rows) << c.name;
    EXPECT_EQ(img.maxval, c.maxval) << c.name;
    EXPECT_EQ(img.format, c.format) << c.name;
    // Checks the table itself: a list of the wrong length would make the indexing by 3 * i run
    // past its end.
    ASSERT_EQ((int)c.rgb.size(), 3 * c.cols * c.rows) << c.name;
    for (int i = 0; i < c.cols * c.rows; i++) {
      // Pixel i counts in row order: in a 2 x 2 image, i = 3 is row 1, column 1, compared with
      // rgb[9] to rgb[11].
      const xel& x = img.xels[i / c.cols][i % c.cols];
      EXPECT_TRUE(same(x, c.rgb[3 * i], c.rgb[3 * i + 1], c.rgb[3 * i + 2]))
          << c.name << " pixel " << i << ": " << (int)x.r << " " << (int)x.g << " " << (int)x.b;
    }
  }
}

struct FailCase {
  const char* name;
  std::string content;
  const char* message;
};

TEST(Pnm, DamagedFilesFailWithAMessage) {
  // The short rasters stop partway: 3 of 6 bytes for colour, 2 of 4 for grey, 1 of 2 for nine
  // bits. A plain number must be followed by another character, so end of file right after the
  // last 255 is an error. A width of 2000000000 still fits a 32-bit int and gets as far as the
  // allocation, while 99999999999 is refused as a number.
  const FailCase cases[] = {
      {"plain colour without its final newline", "P3\n2 1\n255\n255 0 0 0 0 255",
       "pnm: EOF / read error\n"},
      {"grey maxval 300", "P2\n1 1\n300\n5\n", "pnm: maxval is too large\n"},
      {"bad magic", "P7\n1 1\n255\n", "pnm: bad magic number - not a ppm, pgm, or pbm file\n"},
      {"no magic", "P", "pnm: EOF / read error reading magic number\n"},
      {"junk for the width", "P6\nx 1\n255\n", "pnm: junk in file where an integer should be\n"},
      {"short raw colour raster", "P6\n2 1\n255\n\x01\x02\x03", "pnm: EOF / read error\n"},
      {"short raw grey raster", "P5\n4 1\n255\n\x01\x02", "pnm: EOF / read error\n"},
      {"short raw bit raster", "P4\n9 1\n\x01", "pnm: EOF / read error\n"},
      {"comment running to the end", "P6 # nothing after", "pnm: EOF / read error\n"},
      {"width too large for an int", "P6\n99999999999 1\n255\n",
       "pnm: junk in file where an integer should be\n"},
      {"size too large to allocate", "P6\n2000000000 2000000000\n255\n",
       "pnm: out of memory allocating an array\n"},
  };
  for (const FailCase& c : cases) {
    Image img;
    readImage(c.content, img);
    EXPECT_EQ(img.xels, nullptr) << c.name;
    EXPECT_NE(img.err.find(c.message), std::string::npos) << c.name << ": " << img.err;
    // The header may have set rows before the read failed. Zero keeps the destructor from passing
    // that count along with a null array.
    img.rows = 0;
  }
}

// A bad bit is not fatal: the read still returns an image, the x becomes a white pixel, and the
// message is printed exactly once.
TEST(Pnm, BadBitsReadAsWhite) {
  Image img;
  readImage("P1\n2 1\n1 x\n", img);
  ASSERT_NE(img.xels, nullptr);
  EXPECT_TRUE(same(img.xels[0][0], 0, 0, 0));
  EXPECT_TRUE(same(img.xels[0][1], 0, 0, 1));
  EXPECT_EQ(img.err, "pnm: junk in file where bits should be\n");
}

struct PromoteCase {
  const char* name;
  xel in;
  int maxval, format, newmaxval, newformat;
  xel out;
};

TEST(Pnm, PromotesUpward) {
  // Values scale by newmaxval / maxval, rounded: 8 of 15 becomes 136 of 255, and 50 of 100,
  // exactly 127.5, becomes 128. Grey and bit values spread from b to all three components when the
  // target is colour. Raw and plain variants count as the same type, so the last case changes
  // nothing.
  const PromoteCase cases[] = {
      {"grey to colour, same maxval", {0, 0, 200}, 255, PGM_FORMAT, 255, PPM_FORMAT, {200, 200, 200}},
      {"white bit to colour", {0, 0, 1}, 1, RPBM_FORMAT, 255, PPM_FORMAT, {255, 255, 255}},
      {"black bit to colour", {0, 0, 0}, 1, PBM_FORMAT, 255, PPM_FORMAT, {0, 0, 0}},
      {"white bit to grey", {0, 0, 1}, 1, PBM_FORMAT, 255, PGM_FORMAT, {0, 0, 255}},
      {"grey maxval 15 to colour 255", {0, 0, 8}, 15, RPGM_FORMAT, 255, PPM_FORMAT, {136, 136, 136}},
      {"colour maxval 100 to 255", {100, 50, 0}, 100, PPM_FORMAT, 255, PPM_FORMAT, {255, 128, 0}},
      {"same type and maxval", {1, 2, 3}, 255, RPPM_FORMAT, 255, PPM_FORMAT, {1, 2, 3}},
  };
  for (const PromoteCase& c : cases) {
    // Promotion works in place. Two equal pixels show that the whole row is converted, not just
    // its first pixel.
    xel row[2] = {c.in, c.in};
    xel* rows[1] = {row};
    EXPECT_EQ(pnm_promoteformat(rows, 2, 1, (xelval)c.maxval, c.format, (xelval)c.newmaxval, c.newformat), 0)
        << c.name;
    for (const xel& x : row)
      EXPECT_TRUE(same(x, c.out.r, c.out.g, c.out.b))
          << c.name << ": " << (int)x.r << " " << (int)x.g << " " << (int)x.b;
  }
}

TEST(Pnm, RefusesToPromoteDownward) {
  // Each pair goes to a poorer type, with raw and plain variants mixed. The call must return -1
  // and leave the row as it was.
  const int pairs[][2] = {{PPM_FORMAT, PGM_FORMAT}, {RPPM_FORMAT, PBM_FORMAT}, {PGM_FORMAT, RPBM_FORMAT}};
  for (auto& p : pairs) {
    xel row[1] = {{10, 20, 30}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(pnm_promoteformatrow(row, 1, 255, p[0], 255, p[1]), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nerror: pnm_promoteformatrow: can't promote downwards!");
    EXPECT_TRUE(same(row[0], 10, 20, 30));
  }
}

// Every format written plain and raw reads back the same pixels; plain lines stay
// short.
TEST(Pnm, WrittenImagesReadBack) {
  const int formats[] = {PPM_FORMAT, PGM_FORMAT, PBM_FORMAT};
  // 37 is not a multiple of 8, so a raw bit row takes five bytes with 3 unused bits at its end.
  const int cols = 37, rows = 3;
  for (int format : formats)
    for (int plain = 0; plain < 2; plain++) {
      xel** img = pnm_allocarray(cols, rows);
      ASSERT_NE(img, nullptr);
      for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
          int v = (r * 71 + c * 13) % 256;
          if (format == PPM_FORMAT)
            img[r][c] = xel{(xelval)v, (xelval)(255 - v), (xelval)(v / 2)};
          else if (format == PGM_FORMAT)
            img[r][c] = xel{0, 0, (xelval)v};
          else
            img[r][c] = xel{0, 0, (xelval)(v % 2)};
        }
      char* buf = nullptr;
      size_t len = 0;
      FILE* out = open_memstream(&buf, &len);
      // Bit images need maxval 1, matching the v % 2 samples above.
      ASSERT_EQ(pnm_writepnm(out, img, cols, rows, format == PBM_FORMAT ? 1 : 255, format, plain), 0);
      // The buffer and length of open_memstream are up to date only after a flush or close, so the
      // stream is closed before they are read. The buffer then belongs to the caller, who frees
      // it.
      fclose(out);
      std::string text(buf, len);
      free(buf);
      if (plain) {
        size_t start = 0;
        while (start < text.size()) {
          size_t end = text.find('\n', start);
          // A last line without a newline is measured too, and start then passes the end of the
          // text and stops the loop.
          if (end == std::string::npos) end = text.size();
          EXPECT_LE(end - start, 70u) << "format " << format;
          start = end + 1;
        }
      }
      Image back;
      readImage(text, back);
      ASSERT_NE(back.xels, nullptr) << back.err;
      EXPECT_EQ(back.cols, cols);
      EXPECT_EQ(back.rows, rows);
      EXPECT_EQ(PNM_FORMAT_TYPE(back.format), format);
      // Plain output must read back as exactly the requested constant, raw output as its raw
      // counterpart. The line above compares only the type.
      EXPECT_EQ(back.format == format, plain == 1);
      for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
          const xel& a = img[r][c];
          ASSERT_TRUE(same(back.xels[r][c], a.r, a.g, a.b)) << "format " << format << " plain " << plain;
        }
      pm_freearray((char**)img, rows);
    }
}

TEST(Pnm, HeadersOfTheWriters) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  // The last argument selects plain output: 0 gives P6 and P4, 1 gives P2. The bit header has no
  // maxval line.
  ppm_writeppminit(out, 3, 2, 255, 0);
  pgm_writepgminit(out, 3, 2, 17, 1);
  pbm_writepbminit(out, 3, 2, 0);
  fclose(out);
  EXPECT_EQ(std::string(buf, len), "P6\n3 2\n255\nP2\n3 2\n17\nP4\n3 2\n");
  free(buf);
}

TEST(Pnm, ColourHistogramsAndHashes) {
  xel row0[3] = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
  xel row1[3] = {{7, 8, 9}, {1, 2, 3}, {4, 5, 6}};
  xel* img[2] = {row0, row1};
  int colors = 0;
  // The six pixels hold three distinct colours, one more than the limit of 2, so no table is
  // returned.
  EXPECT_EQ(ppm_computecolorhash(img, 3, 2, 2, &colors), nullptr);
  colorhist_vector chv = ppm_computecolorhist(img, 3, 2, 10, &colors);
  ASSERT_NE(chv, nullptr);
  ASSERT_EQ(colors, 3);
  int total = 0;
  for (int i = 0; i < colors; i++) {
    total += chv[i].value;
    // The order of the histogram is not assumed; each entry's count is looked up by its colour: 3,
    // 2 or 1.
    int want = same(chv[i].color, 1, 2, 3) ? 3 : same(chv[i].color, 7, 8, 9) ? 1 : 2;
    EXPECT_EQ(chv[i].value, want);
  }
  EXPECT_EQ(total, 6);
  colorhash_table cht = ppm_colorhisttocolorhash(chv, colors);
  ASSERT_NE(cht, nullptr);
  // The hash maps a colour to its index in the histogram, and gives -1 for one that is absent.
  for (int i = 0; i < colors; i++) EXPECT_EQ(ppm_lookupcolor(cht, &chv[i].color), i);
  pixel absent = {9, 9, 9};
  EXPECT_EQ(ppm_lookupcolor(cht, &absent), -1);
  ppm_freecolorhash(cht);
  // Moving a known colour and inserting a new one.
  pixel p = chv[2].color;
  // The colour is passed from a copy because the call rearranges the entries. It is already
  // listed, so it moves to position 0 with the value 42 and the count stays 3.
  ppm_addtocolorhist(chv, &colors, 10, &p, 42, 0);
  EXPECT_TRUE(same(chv[0].color, p.r, p.g, p.b));
  EXPECT_EQ(chv[0].value, 42);
  EXPECT_EQ(colors, 3);
  ppm_freecolorhist(chv);
  colorhist_item items[2] = {{{1, 1, 1}, 0}, {{1, 1, 1}, 0}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ppm_colorhisttocolorhash(items, 2), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "pnm: same color found twice - 1 1 1\n");
}

TEST(Pnm, BackgroundAndPixelFunctions) {
  xel a = {10, 10, 10}, b = {20, 20, 20}, c = {30, 30, 30}, d = {40, 40, 40};
  // Corners in the order upper left, upper right, lower left, lower right, then the expected
  // background. Three equal corners win, then two equal ones; four different ones give their mean,
  // (10 + 20 + 30 + 40) / 4 = 25.
  struct Case {
    xel ul, ur, ll, lr, want;
  } cases[] = {
      {a, a, a, b, a}, {b, a, a, a, a}, {a, b, c, d, {25, 25, 25}}, {a, b, b, c, b}, {a, b, c, c, c},
  };
  for (auto& k : cases) {
    xel r0[2] = {k.ul, k.ur}, r1[2] = {k.ll, k.lr};
    xel* img[2] = {r0, r1};
    xel got = pnm_backgroundxel(img, 2, 2, 255, PPM_FORMAT);
    EXPECT_TRUE(same(got, k.want.r, k.want.g, k.want.b)) << (int)got.r;
  }
  xel w = pnm_whitexel(200, RPGM_FORMAT);
  EXPECT_TRUE(same(w, 0, 0, 200));
  xel x = {10, 20, 30};
  EXPECT_EQ(pnm_invertxel(&x, 255, PPM_FORMAT), 0);
  EXPECT_TRUE(same(x, 245, 235, 225));
  // For a bit image, inversion swaps 0 and 1 in b and leaves r and g at zero.
  xel bitw = {0, 0, 1};
  pnm_invertxel(&bitw, 1, PBM_FORMAT);
  EXPECT_TRUE(same(bitw, 0, 0, 0));
}

}  // namespace
