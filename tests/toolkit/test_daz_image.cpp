#include <gtest/gtest.h>
// X11's headers (FL/x.H) define macros that gtest's names use: after gtest.
// clang-format off
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>
#include <FL/gl.h>
#include <FL/x.H>
// clang-format on
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_image.h"

namespace {

using bq_test::GlTest;
using bq_test::TempDir;

// A PNG as libpng reads it back: size, channels and rows top-down.
struct Png {
  bool ok = false;
  int w = 0, h = 0, channels = 0;
  std::vector<unsigned char> rows;
  const unsigned char* at(int x, int y) const { return &rows[(size_t(y) * w + x) * channels]; }
};

Png readPng(const std::string& path) {
  Png out;
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return out;
  out.channels = PNG_IMAGE_PIXEL_CHANNELS(img.format);
  img.format = out.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  out.channels = out.channels == 4 ? 4 : 3;
  out.w = static_cast<int>(img.width);
  out.h = static_cast<int>(img.height);
  out.rows.resize(PNG_IMAGE_SIZE(img));
  out.ok = png_image_finish_read(&img, nullptr, out.rows.data(), 0, nullptr) != 0;
  return out;
}

// Writes rows top-down; channels 1 grey, 3 RGB, 4 RGBA.
bool writePng(const std::string& path, int w, int h, int channels,
              const std::vector<unsigned char>& rows) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = channels == 1 ? PNG_FORMAT_GRAY : channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  return png_image_write_to_file(&img, path.c_str(), 0, rows.data(), 0, nullptr) != 0;
}

// A w x h RGB image whose top half is red and bottom half blue, with a green
// first column: enough to see orientation and mirroring.
std::vector<unsigned char> markedRows(int w, int h) {
  std::vector<unsigned char> rows(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &rows[(size_t(y) * w + x) * 3];
      p[0] = y < h / 2 ? 255 : 0;
      p[1] = x == 0 ? 255 : 0;
      p[2] = y < h / 2 ? 0 : 255;
    }
  return rows;
}

class ImageTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    daz_drawing_init();
    daz_image_init();
  }
  void TearDown() override {
    daz_image_clean();
    daz_drawing_clean();
    gl_non_power_of_two_supported = isExtensionSupported("GL_ARB_texture_non_power_of_two");
    GlTest::TearDown();
  }
  // The RGB bytes of one pixel of the back buffer.
  static std::vector<unsigned char> pixel(int x, int y) { return bq_test::readBackBytes(x, y, 1, 1); }
  TempDir tmp;
};

using Rgb = std::vector<unsigned char>;
const Rgb kRed = {255, 0, 0}, kBlue = {0, 0, 255}, kGreen = {0, 255, 0}, kBlack = {0, 0, 0};

// ---- Saving the view as PNG ----

struct SaveCase {
  int depth;
  bool bgr;
};

class SaveZone : public ImageTest, public ::testing::WithParamInterface<SaveCase> {};

// A 101 x 66 zone becomes a 100 x 64 PNG whose first row is the zone's top,
// with the colours right whichever byte order GL was read in.
TEST_P(SaveZone, WritesTopRowFirstWithTheDepthsChannels) {
  const SaveCase c = GetParam();
  // Zone at (20, 30); its top 64 rows: red above y = 30 + 33, blue below.
  glColor3f(0, 0, 1);
  glRectf(20, 30, 121, 63);
  glColor3f(1, 0, 0);
  glRectf(20, 63, 121, 96);
  glColor3f(0, 1, 0);
  glRectf(20, 30, 21, 96);  // first column green
  const std::string path = tmp.file("zone.png");
  ASSERT_EQ(daz_image_save(path.c_str(), 20, 30, 101, 66, c.depth, c.bgr), 1);
  const Png png = readPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.w, 100);
  EXPECT_EQ(png.h, 64);
  EXPECT_EQ(png.channels, c.depth);
  // Read rows (30 .. 93): top row of the PNG is y = 93 (red), last is y = 30 (blue).
  EXPECT_EQ(png.at(50, 0)[0], 255);
  EXPECT_EQ(png.at(50, 0)[2], 0);
  EXPECT_EQ(png.at(50, 63)[0], 0);
  EXPECT_EQ(png.at(50, 63)[2], 255);
  EXPECT_EQ(png.at(0, 10)[1], 255);
  EXPECT_EQ(png.at(1, 10)[1], 0);
  if (c.depth == 4) {
    EXPECT_EQ(png.at(50, 0)[3], 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, SaveZone,
                         ::testing::Values(SaveCase{3, false}, SaveCase{4, false},
                                           SaveCase{3, true}, SaveCase{4, true}));

// Depths other than 3 and 4 and zones that round down to nothing are refused
// before libpng sees them, and no file is made.
TEST_F(ImageTest, SaveRefusesBadDepthsAndEmptyZones) {
  struct Case {
    int w, h, depth;
  } cases[] = {{64, 64, 1}, {64, 64, 2}, {64, 64, 5}, {64, 64, 0}, {3, 64, 3},
               {64, 3, 4},  {0, 0, 3},   {-8, 16, 3}, {16, -8, 3}};
  for (const Case& c : cases) {
    const std::string path = tmp.file("refused.png");
    testing::internal::CaptureStderr();
    EXPECT_EQ(daz_image_save(path.c_str(), 0, 0, c.w, c.h, c.depth, false), -6)
        << c.w << "x" << c.h << "x" << c.depth;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("daz_image_save : error"),
              std::string::npos);
    EXPECT_FALSE(bq_test::fileExists(path));
  }
}

// A write that fails returns its code and the program goes on; no partial file
// is left behind. A file-size limit makes the disk "full" after 40 bytes.
TEST_F(ImageTest, FailedWritesReturnTheirCode) {
  std::vector<unsigned char> small(8 * 8 * 3, 7), big(200 * 200 * 4);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7919 >> 3);
  const std::string full = tmp.file("full.png");
  struct Case {
    const char* path;
    bool limited;
    unsigned char* pixels;
    int size, depth, expected;
  } cases[] = {
      {"/nonexistent-folder/x.png", false, small.data(), 8, 3, -1},
      {nullptr, false, small.data(), 8, 3, -1},
      {full.c_str(), true, small.data(), 8, 3, -5},  // fails when the buffer is flushed
      {full.c_str(), true, big.data(), 200, 4, -5},  // fails inside libpng
  };
  for (const Case& c : cases) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    if (c.limited) {
      struct rlimit low = saved;
      low.rlim_cur = 40;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    }
    testing::internal::CaptureStderr();
    const int result = PngSaveImage(c.path, c.pixels, c.size, c.size, c.depth, false);
    const std::string err = testing::internal::GetCapturedStderr();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, c.expected) << (c.path ? c.path : "null") << " " << c.size;
    EXPECT_NE(err.find("PngSaveImage : error"), std::string::npos);
    EXPECT_FALSE(bq_test::fileExists(full));
  }
  // Still working afterwards.
  const std::string path = tmp.file("after.png");
  EXPECT_EQ(PngSaveImage(path.c_str(), big.data(), 200, 200, 4, false), 1);
  EXPECT_TRUE(readPng(path).ok);
  testing::internal::CaptureStderr();
  EXPECT_EQ(daz_image_save("/nonexistent-folder/view.png", 0, 0, 64, 64, 3, false), -1);
  testing::internal::GetCapturedStderr();
}

TEST_F(ImageTest, PngWriterRefusesBadImages) {
  std::vector<unsigned char> px(16 * 16 * 4, 1);
  const std::string path = tmp.file("bad.png");
  struct Case {
    unsigned char* pixels;
    int w, h, depth;
  } cases[] = {{nullptr, 16, 16, 3}, {px.data(), 0, 16, 3}, {px.data(), 16, -1, 3},
               {px.data(), 16, 16, 1}, {px.data(), 16, 16, 2}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(PngSaveImage(path.c_str(), c.pixels, c.w, c.h, c.depth, false), -6);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bq_test::fileExists(path));
  }
}

// ---- Rows and channels ----

TEST(ImageRows, ReverseAndSwap) {
  struct Case {
    int h;
    std::vector<unsigned char> in, reversed;
  } cases[] = {
      {1, {1, 2, 3}, {1, 2, 3}},
      {2, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
      {3, {1, 1, 1, 2, 2, 2, 3, 3, 3}, {3, 3, 3, 2, 2, 2, 1, 1, 1}},
  };
  for (Case& c : cases) {
    daz_reverse_rgb_rows(c.in.data(), 1, c.h, 3);
    EXPECT_EQ(c.in, c.reversed);
  }
  std::vector<unsigned char> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
  swapRgb(rgba.data(), 2, 1, 4);
  EXPECT_EQ(rgba, (std::vector<unsigned char>{3, 2, 1, 4, 7, 6, 5, 8}));
  std::vector<unsigned char> grey = {1, 2, 3, 4};
  swapRgb(grey.data(), 2, 1, 2);
  EXPECT_EQ(grey, (std::vector<unsigned char>{1, 2, 3, 4}));
}

// ---- Paste ----

dazImage* solidImage(int w, int h, int depth, unsigned char value) {
  unsigned char* px = static_cast<unsigned char*>(malloc(size_t(w) * h * depth));
  memset(px, value, size_t(w) * h * depth);
  return new dazImage(px, w, h, depth);
}

TEST_F(ImageTest, PasteCopiesInsideAndNeverTheLastRowOrColumn) {
  struct Case {
    int x, y;       // paste position
    int src_depth;  // 3 or 4
    int written;    // pixels expected written
  } cases[] = {
      {0, 0, 3, 4 * 4},    // 4 x 4 source into 5 x 5: fits exactly before the last row/column
      {-3, -1, 3, 4 * 4},  // negative positions count as 0
      {2, 3, 3, 2 * 1},    // clipped to w - x - 1 = 2 columns, h - y - 1 = 1 row
      {4, 0, 3, 0},        // only the last column left: nothing written
      {0, 0, 4, 4 * 2},    // alpha 0 pixels (every other row) skipped
  };
  for (const Case& c : cases) {
    dazImage* dst = solidImage(5, 5, 3, 0);
    dazImage* src = solidImage(4, 4, c.src_depth, 200);
    if (c.src_depth == 4)
      for (int y = 1; y < 4; y += 2)
        for (int x = 0; x < 4; ++x) src->pixels[(y * 4 + x) * 4 + 3] = 0;
    EXPECT_EQ(dst->paste(src, c.x, c.y), 1);
    int written = 0;
    for (int i = 0; i < 25; ++i) written += dst->pixels[i * 3] == 200;
    EXPECT_EQ(written, c.written) << c.x << "," << c.y;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(dst->pixels[(i * 5 + 4) * 3], 0);  // last column
      EXPECT_EQ(dst->pixels[(4 * 5 + i) * 3], 0);  // last row
    }
    delete src;
    delete dst;
  }
}

// With a save path the result goes to the file and the image is unchanged; the
// answer is the save's real outcome.
TEST_F(ImageTest, PasteToFileReportsTheSave) {
  dazImage* dst = solidImage(8, 8, 3, 10);
  dazImage* src = solidImage(2, 2, 3, 250);
  const std::string path = tmp.file("pasted.png");
  EXPECT_EQ(dst->paste(src, 1, 1, path.c_str()), 1);
  EXPECT_EQ(dst->pixels[(1 * 8 + 1) * 3], 10);
  const Png png = readPng(path);
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.at(1, 1)[0], 250);
  EXPECT_EQ(png.at(0, 0)[0], 10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(dst->paste(src, 1, 1, "/nonexistent-folder/p.png"), -1);
  testing::internal::GetCapturedStderr();
  dazImage empty(nullptr, 4, 4, 3);
  EXPECT_EQ(dst->paste(nullptr, 0, 0), -1);
  EXPECT_EQ(dst->paste(&empty, 0, 0), -1);
  EXPECT_EQ(empty.paste(src, 0, 0), -1);
  delete src;
  delete dst;
}

// ---- The image list ----

TEST_F(ImageTest, SharedImagesAreCountedByReference) {
  const std::string path = tmp.file("shared.png");
  ASSERT_TRUE(writePng(path, 4, 2, 3, markedRows(4, 2)));
  dazImage* a = daz_image_new(path.c_str(), true, false);
  ASSERT_NE(a, nullptr);
  dazImage* b = daz_image_new(path.c_str(), true, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->ref_count, 2);
  EXPECT_STREQ(a->filename(), path.c_str());
  const int slot = a->slot;
  EXPECT_EQ(dazImage_list[slot], a);
  const int before = nb_allocated_images;
  daz_image_delete(a);
  EXPECT_EQ(dazImage_list[slot], a);
  EXPECT_EQ(b->ref_count, 1);
  daz_image_delete(b);
  EXPECT_EQ(dazImage_list[slot], nullptr);
  EXPECT_EQ(nb_allocated_images, before - 1);
  daz_image_delete(nullptr);
}

TEST_F(ImageTest, ListHoldsFiveHundredImages) {
  const std::string first = tmp.file("img0.png");
  ASSERT_TRUE(writePng(first, 2, 2, 3, markedRows(2, 2)));
  std::vector<dazImage*> images;
  for (int i = 0; i < kDazImageListSize; ++i) {
    const std::string p = tmp.file("img" + std::to_string(i) + ".png");
    if (i > 0) {
      ASSERT_EQ(symlink(first.c_str(), p.c_str()), 0);
    }
    images.push_back(daz_image_new(p.c_str(), false, false));
    ASSERT_NE(images.back(), nullptr) << i;
  }
  const std::string extra = tmp.file("extra.png");
  ASSERT_EQ(symlink(first.c_str(), extra.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(daz_image_new(extra.c_str(), false, false), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("image list FULL (500 images maximum)"),
            std::string::npos);
  EXPECT_EQ(daz_image_new(first.c_str(), false, false), images[0]);
  EXPECT_EQ(images[0]->ref_count, 2);
  // Freeing a slot makes room again, in the lowest free slot.
  daz_image_delete(images[7]);
  dazImage* again = daz_image_new(extra.c_str(), false, false);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->slot, 7);
}

TEST_F(ImageTest, NewRefusesWhatItCannotLoad) {
  const std::string text = tmp.file("notes.txt");
  const std::string broken = tmp.file("broken.png");
  ASSERT_TRUE(bq_test::writeFile(text, "hello"));
  ASSERT_TRUE(bq_test::writeFile(broken, "not a png at all"));
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {{nullptr, ""},
               {"/nonexistent-folder/a.png", "filename not accessible"},
               {text.c_str(), "loading failed"},
               {broken.c_str(), "loading failed"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(daz_image_new(c.path, true, true), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos);
  }
}

// Every image made is counted; what the list does not own at clean-up is
// reported as a leak.
TEST_F(ImageTest, CleanReportsImagesLeftOutsideTheList) {
  const std::string path = tmp.file("c.png");
  ASSERT_TRUE(writePng(path, 2, 2, 3, markedRows(2, 2)));
  ASSERT_NE(daz_image_new(path.c_str(), false, true), nullptr);
  dazImage* outside = solidImage(2, 2, 3, 1);
  testing::internal::CaptureStderr();
  daz_image_clean();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Leak in cleaning images (1)"),
            std::string::npos);
  EXPECT_EQ(dazImage_list, nullptr);
  delete outside;
  daz_image_init();
  testing::internal::CaptureStderr();
  daz_image_clean();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  daz_image_init();
}

TEST_F(ImageTest, TextureLookups) {
  const std::string path = tmp.file("t.png");
  ASSERT_TRUE(writePng(path, 4, 4, 3, markedRows(4, 4)));
  dazImage* img = daz_image_new(path.c_str(), true, true);
  ASSERT_NE(img, nullptr);
  EXPECT_NE(img->tex_id, 0u);
  EXPECT_EQ(img->pixels, nullptr);  // the image now lives as a texture
  EXPECT_EQ(daz_image_tex_id(img->tex_id), img->slot);
  EXPECT_STREQ(daz_image_tex_filename(img->tex_id), path.c_str());
  EXPECT_EQ(daz_image_tex_id(img->tex_id + 1000), -1);
  EXPECT_EQ(daz_image_tex_filename(img->tex_id + 1000), nullptr);
  EXPECT_EQ(daz_image_date_filename(path.c_str()), nullptr);
  EXPECT_EQ(img->resize(8, 8), -1);
  img->date("2024-01-01");
  EXPECT_STREQ(img->date(), "2024-01-01");
  img->date(nullptr);
  EXPECT_EQ(img->date(), nullptr);
}

// ---- Loading ----

TEST_F(ImageTest, LoadingTurnsRowsBottomUpForGl) {
  const std::string path = tmp.file("rows.PNG");  // extension case does not matter
  ASSERT_TRUE(writePng(path, 4, 2, 3, markedRows(4, 2)));  // top row red
  struct Case {
    bool flip;
    unsigned char first_row_red;
  } cases[] = {{true, 0}, {false, 255}};
  for (const Case& c : cases) {
    dazImage* img = dazImage::loadFromFile(path.c_str(), c.flip);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 4);
    EXPECT_EQ(img->h, 2);
    EXPECT_EQ(img->depth, 3);
    EXPECT_EQ(img->flipped, c.flip);
    EXPECT_EQ(img->pixels[0], c.first_row_red);
    EXPECT_EQ(img->slot, -1);
    delete img;
  }
}

// Greyscale files become RGB (and grey with alpha RGBA), so that every image
// from a file has depth 3 or 4 as textures and drawing expect.
TEST_F(ImageTest, GreyFilesLoadAsRgb) {
  const std::string path = tmp.file("grey.png");
  ASSERT_TRUE(writePng(path, 2, 1, 1, {40, 90}));
  dazImage* img = dazImage::loadFromFile(path.c_str(), true);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->depth, 3);
  EXPECT_EQ(std::vector<unsigned char>(img->pixels, img->pixels + 6),
            (std::vector<unsigned char>{40, 40, 40, 90, 90, 90}));
  EXPECT_NE(img->setTexture(), 0u);
  delete img;
}

TEST_F(ImageTest, FlImageChoosesTheReaderByExtension) {
  const std::string png = tmp.file("a.png");
  ASSERT_TRUE(writePng(png, 2, 2, 3, markedRows(2, 2)));
  const std::string other = tmp.file("a.tiff");
  ASSERT_TRUE(bq_test::writeFile(other, "x"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(daz_fl_image("/nonexistent-folder/a.png", false), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to access/read"),
            std::string::npos);
  EXPECT_EQ(daz_fl_image(other.c_str(), false), nullptr);
  Fl_Image* img = daz_fl_image(png.c_str(), false);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w(), 2);
  EXPECT_EQ(img->d(), 3);
  delete img;
}

// A GIF (hand-written, 2 x 2: red, green / blue, white top-down) loads as RGB
// rows through its colour map, with or without the GL flag.
TEST_F(ImageTest, GifBecomesRgbRows) {
  const std::string path = bq_test::dataDir() + "image/quad.gif";
  struct Case {
    bool flip;
    Rgb first;
  } cases[] = {{false, kRed}, {true, kBlue}};
  for (const Case& c : cases) {
    dazImage* img = dazImage::loadFromFile(path.c_str(), c.flip);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->w, 2);
    EXPECT_EQ(img->h, 2);
    EXPECT_EQ(img->depth, 3);
    EXPECT_EQ(Rgb(img->pixels, img->pixels + 3), c.first);
    delete img;
  }
}

// ---- Textures ----

struct TextureCase {
  bool npot;
  int w, h, tex_w, tex_h;
};

class TextureSize : public ImageTest, public ::testing::WithParamInterface<TextureCase> {};

// Without non-power-of-two support a texture is padded, the image sits in its
// lower left corner, and drawing shows only the image.
TEST_P(TextureSize, PadsAndDrawsOnlyTheImage) {
  const TextureCase c = GetParam();
  gl_non_power_of_two_supported = c.npot ? 1 : 0;
  std::vector<unsigned char> rows = markedRows(c.w, c.h);
  daz_reverse_rgb_rows(rows.data(), c.w, c.h, 3);  // bottom-up as GL wants: bottom blue
  unsigned char* px = static_cast<unsigned char*>(malloc(rows.size()));
  memcpy(px, rows.data(), rows.size());
  dazImage img(px, c.w, c.h, 3);
  ASSERT_NE(img.setTexture(), 0u);
  EXPECT_EQ(img.tex_w, c.tex_w);
  EXPECT_EQ(img.tex_h, c.tex_h);

  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  img.drawTo(10, 10, static_cast<float>(c.w), static_cast<float>(c.h), true);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(pixel(10 + c.w / 2, 12), kBlue);              // bottom rows
  EXPECT_EQ(pixel(10 + c.w / 2, 10 + c.h - 3), kRed);     // top rows
  EXPECT_EQ(pixel(10, 10 + c.h / 4)[1], 255);             // first column
  EXPECT_EQ(pixel(10 + c.w + 1, 10 + c.h / 2), kBlack);   // nothing beyond

  // The same image through draw3D with (u, v) in 0..1 of the image.
  glClear(GL_COLOR_BUFFER_BIT);
  const float pts[] = {300, 10, 0, 400, 10, 0, 400, 110, 0, 300, 110, 0};
  const float uv[] = {0, 0, 1, 0, 1, 1, 0, 1};
  glEnable(GL_TEXTURE_2D);
  img.draw3D(pts, 4, uv, nullptr);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(pixel(350, 35), kBlue);  // quarter and three quarters up: texel centres
  EXPECT_EQ(pixel(350, 85), kRed);
  // reverseDraw3D takes the (u, v) pairs from the last: a half turn of the image.
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_TEXTURE_2D);
  img.reverseDraw3D(pts, 4, uv, nullptr);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(pixel(350, 35), kRed);
  EXPECT_EQ(pixel(350, 85), kBlue);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextureSize,
                         ::testing::Values(TextureCase{false, 300, 200, 512, 256},
                                           TextureCase{true, 300, 200, 300, 200},
                                           TextureCase{false, 64, 32, 64, 32},
                                           TextureCase{false, 33, 6, 64, 8}));

// drawFit shows the whole texture, padding included, scaled into the box.
TEST_F(ImageTest, DrawFitShowsThePadding) {
  gl_non_power_of_two_supported = 0;
  unsigned char* px = static_cast<unsigned char*>(malloc(48 * 32 * 3));
  memset(px, 255, 48 * 32 * 3);
  dazImage img(px, 48, 32, 3);  // texture 64 x 32
  ASSERT_NE(img.setTexture(), 0u);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  img.drawFit(0, 0, 128, 128);  // scale 2: 128 x 64 centred vertically (y 32 .. 96)
  glDisable(GL_TEXTURE_2D);
  glClearColor(0, 0, 0, 1);
  EXPECT_EQ(pixel(40, 60), Rgb({255, 255, 255}));  // image
  EXPECT_EQ(pixel(120, 60), kBlack);               // padding
  EXPECT_EQ(pixel(60, 20), kBlue);                 // outside the fitted box
}

TEST_F(ImageTest, TextureTooLargeIsRefused) {
  const int saved = gl_max_texture_size;
  gl_max_texture_size = 64;
  unsigned char* px = static_cast<unsigned char*>(calloc(100 * 10 * 3, 1));
  dazImage img(px, 100, 10, 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(img.setTexture(), 0u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Size problem (MaxSize : 64)"),
            std::string::npos);
  EXPECT_NE(img.pixels, nullptr);  // the pixels stay
  gl_max_texture_size = saved;
  int tw = 0, th = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(daz_texture_for_data(px, 10, 10, 2, &tw, &th), 0u);
  EXPECT_EQ(daz_texture_for_data(px, 0, 10, 3, &tw, &th), 0u);
  testing::internal::GetCapturedStderr();
}

// ---- Drawing pixels and zones ----

// Without a texture the pixels are drawn: at their own size centred in a box
// they fit, stretched otherwise; partly outside the view, the visible part.
TEST_F(ImageTest, DrawPixelsKeepsOrFillsTheBox) {
  std::vector<unsigned char> rows = markedRows(10, 10);
  daz_reverse_rgb_rows(rows.data(), 10, 10, 3);
  unsigned char* px = static_cast<unsigned char*>(malloc(rows.size()));
  memcpy(px, rows.data(), rows.size());
  dazImage img(px, 10, 10, 3);

  img.drawTo(100, 100, 40, 40, false);  // kept at 10 x 10, at 115 .. 125
  EXPECT_EQ(pixel(120, 116), kBlue);
  EXPECT_EQ(pixel(120, 124), kRed);
  EXPECT_EQ(pixel(112, 120), kBlack);

  glClear(GL_COLOR_BUFFER_BIT);
  img.drawTo(100, 100, 40, 40, true);  // stretched over 100 .. 140
  EXPECT_EQ(pixel(120, 102), kBlue);
  EXPECT_EQ(pixel(120, 138), kRed);
  EXPECT_EQ(pixel(101, 120)[1], 255);  // first column, 4 pixels wide now

  glClear(GL_COLOR_BUFFER_BIT);
  img.draw(200, 200, true);  // centred on (200, 200)
  EXPECT_EQ(pixel(200, 196), kBlue);
  EXPECT_EQ(pixel(200, 204), kRed);

  glClear(GL_COLOR_BUFFER_BIT);
  img.drawTo(-5, -2, 10, 10, false);  // lower left corner outside the view
  EXPECT_EQ(pixel(2, 0), kBlue);
  EXPECT_EQ(pixel(2, 5), kRed);
  EXPECT_EQ(pixel(2, 8), kBlack);
}

TEST_F(ImageTest, ReverseDrawMirrorsVertically) {
  std::vector<unsigned char> rows = markedRows(16, 16);
  daz_reverse_rgb_rows(rows.data(), 16, 16, 3);
  unsigned char* px = static_cast<unsigned char*>(malloc(rows.size()));
  memcpy(px, rows.data(), rows.size());
  dazImage img(px, 16, 16, 3);
  img.reverseDrawTo(0, 0, 16, 16, false);  // no texture: nothing
  EXPECT_EQ(pixel(8, 8), kBlack);
  ASSERT_NE(img.setTexture(), 0u);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  img.reverseDrawTo(20, 20, 16, 16, false);
  img.drawTo(50, 20, 16, 16, false);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(pixel(28, 22), kRed);
  EXPECT_EQ(pixel(28, 33), kBlue);
  EXPECT_EQ(pixel(58, 22), kBlue);
  EXPECT_EQ(pixel(58, 33), kRed);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
}

TEST_F(ImageTest, ZoneBecomesAnImage) {
  glColor4f(1, 0, 0, 1);
  glRectf(10, 10, 20, 15);
  glColor4f(0, 0, 1, 1);
  glRectf(10, 15, 20, 20);
  struct Case {
    int depth;
    bool texture;
  } cases[] = {{3, false}, {4, false}, {3, true}};
  for (const Case& c : cases) {
    dazImage* img = daz_image_from_zone(10, 10, 10, 10, c.depth, c.texture);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->ref_count, 1);
    EXPECT_EQ(img->slot, -1);
    EXPECT_EQ(img->depth, c.depth);
    if (c.texture) {
      EXPECT_NE(img->tex_id, 0u);
    } else {
      EXPECT_EQ(img->pixels[0], 255);                              // bottom row red
      EXPECT_EQ(img->pixels[(9 * 10) * c.depth + 2], 255);        // top row blue
    }
    delete img;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(daz_image_from_zone(0, 0, 10, 10, 2, false), nullptr);
  EXPECT_EQ(daz_image_from_zone(0, 0, 0, 10, 3, false), nullptr);
  testing::internal::GetCapturedStderr();
  // The read leaves the caller's pack row length alone.
  GLint row_length = -1;
  glGetIntegerv(GL_PACK_ROW_LENGTH, &row_length);
  EXPECT_EQ(row_length, 0);
}

// FLTK's image drawing of the pixels, into an off-screen pixmap.
TEST_F(ImageTest, FlDrawDrawsThePixels) {
  dazImage* img = solidImage(10, 6, 3, 0);
  for (int i = 0; i < 60; ++i) img->pixels[i * 3] = 255;  // red
  dazImage empty(nullptr, 10, 6, 3);
  std::vector<unsigned char> px(100 * 100 * 3);
  Fl_Offscreen off = fl_create_offscreen(100, 100);
  fl_begin_offscreen(off);
  fl_color(FL_BLACK);
  fl_rectf(0, 0, 100, 100);
  img->flDraw(20, 20, false);
  img->flDraw(60, 60, true);  // centred: 55 .. 65, 57 .. 63
  empty.flDraw(0, 0, false);  // no pixels: nothing
  fl_read_image(px.data(), 0, 0, 100, 100);
  fl_end_offscreen();
  fl_delete_offscreen(off);
  auto red_at = [&](int x, int y) { return px[(size_t(y) * 100 + x) * 3]; };
  EXPECT_EQ(red_at(20, 20), 255);
  EXPECT_EQ(red_at(29, 25), 255);
  EXPECT_EQ(red_at(30, 20), 0);
  EXPECT_EQ(red_at(55, 57), 255);
  EXPECT_EQ(red_at(64, 62), 255);
  EXPECT_EQ(red_at(60, 64), 0);
  EXPECT_EQ(red_at(2, 2), 0);
  delete img;
}

}  // namespace
