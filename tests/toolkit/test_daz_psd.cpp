/*
 * Builds small PSD files byte by byte, writes them to a temporary folder and compares what
 * Fl_PSD_Image and dazImage::loadFromFile decode with pixels worked out by hand. Out collects the
 * big-endian fields, and its helpers make the header, layers and merged image, which are joined in
 * the order the format fixes. The PackBits decoder is also tested alone on memory streams.
 * Channels are written as separate planes, while the expected pixels are interleaved. A refused
 * file shows as width 0 in Fl_PSD_Image and as null from loadFromFile.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "toolkit/daz_image.h"
#include "toolkit/daz_psd.h"

namespace {

using bq_test::TempDir;
using Bytes = std::vector<unsigned char>;

// Big-endian writer for hand-made PSD files.
struct Out {
  std::string b;
  Out& u8(int v) {
    b.push_back(static_cast<char>(v & 0xff));
    return *this;
  }
  Out& u16(int v) { return u8(v >> 8).u8(v); }
  // Splitting into masked 16-bit halves writes negative numbers as two's complement, so a height
  // of -2 goes out as FF FF FF FE.
  Out& u32(long v) { return u16(static_cast<int>((v >> 16) & 0xffff)).u16(static_cast<int>(v & 0xffff)); }
  Out& raw(const std::string& s) {
    b += s;
    return *this;
  }
  Out& raw(const Bytes& s) {
    b.append(s.begin(), s.end());
    return *this;
  }
  // The length counts the content without its own four bytes, so an empty Out becomes four zero
  // bytes, which is how absent sections are written.
  Out& section(const Out& o) { return u32(static_cast<long>(o.b.size())).raw(o.b); }
};

// The defaults describe a valid 2 by 2 RGB image of 8 bits, so a test changes just the field it is
// about. Mode 3 is RGB, 1 greyscale and 4 CMYK.
struct Header {
  std::string sig = "8BPS";
  int version = 1, channels = 3;
  long height = 2, width = 2;
  int bits = 8, mode = 3;
};

// Gives 26 bytes for a four-character signature; the cut at 26 in RefusesWhatItCannotRead relies
// on this to leave a header with nothing after it.
Out header(const Header& h) {
  Out o;
  o.raw(h.sig).u16(h.version).raw(std::string(6, '\0')).u16(h.channels).u32(h.height).u32(h.width);
  return o.u16(h.bits).u16(h.mode);
}

// Merged image, raw planes.
Out rawImage(const std::vector<Bytes>& planes) {
  Out o;
  o.u16(0);
  for (const Bytes& p : planes) o.raw(p);
  return o;
}

// Simple file: header, no colour data, resources, empty layer section, image.
std::string file(const Header& h, const Out& image, const Out& resources = Out(),
                 const Out& layers = Out()) {
  Out o = header(h);
  o.u32(0).section(resources).section(layers).raw(image.b);
  return o.b;
}

struct LayerDef {
  long top, left, bottom, right;
  // Channel ids: 0, 1 and 2 are the colours, -1 is the transparency mask. Each needs an entry at
  // the same index in rows_per_channel.
  std::vector<int> ids;
  std::string name;
  std::vector<Bytes> rows_per_channel;  // raw channel data (rows concatenated)
};

// Layer and mask section with the given layers (raw channel data).
Out layerSection(const std::vector<LayerDef>& layers) {
  Out info;
  info.u16(static_cast<int>(layers.size()));
  for (const LayerDef& l : layers) {
    info.u32(l.top).u32(l.left).u32(l.bottom).u32(l.right).u16(static_cast<int>(l.ids.size()));
    // Each channel's length includes the two bytes of its compression word, so four pixels give 6.
    // The mask id -1 is written as FFFF.
    for (size_t c = 0; c < l.ids.size(); ++c)
      info.u16(l.ids[c] & 0xffff).u32(static_cast<long>(2 + l.rows_per_channel[c].size()));
    info.raw("8BIMnorm").u8(255).u8(0).u8(0).u8(0);
    // Empty mask data, empty blending ranges, then the name behind a length byte, padded to a
    // multiple of four: "bg" takes 8 + 1 + 2 = 11 bytes and one of padding.
    Out extra;
    extra.u32(0).u32(0).u8(static_cast<int>(l.name.size())).raw(l.name);
    while (extra.b.size() % 4) extra.u8(0);
    info.section(extra);
  }
  // The pixel data follow after the records of all layers, in the same layer and channel order; a
  // reader finds them by adding up the lengths.
  for (const LayerDef& l : layers)
    for (const Bytes& data : l.rows_per_channel) info.u16(0).raw(data);
  Out section;
  section.section(info).u32(0);  // layer info, then an empty global mask
  return section;
}

std::string write(TempDir& tmp, const std::string& name, const std::string& content) {
  const std::string path = tmp.file(name);
  EXPECT_TRUE(bq_test::writeFile(path, content));
  return path;
}

// Copies width * height * depth bytes, taking the rows to be without padding. An empty image has
// no pixels to point at, so the tests assert the width first.
Bytes pixelsOf(const Fl_RGB_Image& img) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(img.data()[0]);
  return Bytes(p, p + img.w() * img.h() * img.d());
}

// ---- PackBits ----

struct PackCase {
  Bytes in;
  long count;
  // Distance between output bytes, which lets one channel be written into interleaved pixels.
  int stride;
  Bytes out;  // the 8-byte output buffer afterwards (0xEE untouched)
  bool ok;
};

class PackBits : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackBits, DecodesWithoutPassingTheRow) {
  const PackCase c = GetParam();
  Bytes in = c.in;
  FILE* f = fmemopen(in.data(), in.size(), "rb");
  ASSERT_NE(f, nullptr);
  Bytes out(8, 0xEE);
  EXPECT_EQ(daz_packbits_decode(f, out.data(), c.count, c.stride), c.ok);
  fclose(f);
  EXPECT_EQ(out, c.out);
}

constexpr unsigned char E = 0xEE;

// A control byte n from 0 to 127 copies n + 1 bytes; a negative one repeats the next byte 1 - n
// times. So 0xF6, which is -10, asks for 11 copies and is cut to the 2 of the row. With stride 3,
// {0xFF, 5, 0, 6} puts 5 at 0 and 3, and 6 at 6. A stream that ends early returns false but leaves
// the bytes already decoded.
INSTANTIATE_TEST_SUITE_P(
    Runs, PackBits,
    ::testing::Values(
        PackCase{{0xFD, 7}, 4, 1, {7, 7, 7, 7, E, E, E, E}, true},            // -3: four times
        PackCase{{2, 'a', 'b', 'c'}, 3, 1, {'a', 'b', 'c', E, E, E, E, E}, true},
        PackCase{{0x80, 1, 'x', 'y'}, 2, 1, {'x', 'y', E, E, E, E, E, E}, true},  // -128 skipped
        PackCase{{4, 1, 2, 3, 4, 5}, 3, 2, {1, E, 2, E, 3, E, E, E}, true},  // literal cut at the row
        PackCase{{0xF6, 9}, 2, 1, {9, 9, E, E, E, E, E, E}, true},           // run cut at the row
        PackCase{{0xFF, 5, 0, 6}, 3, 3, {5, E, E, 5, E, E, 6, E}, true},     // stride
        PackCase{{3, 1, 2}, 4, 1, {1, 2, E, E, E, E, E, E}, false},          // file ends
        PackCase{{}, 1, 1, {E, E, E, E, E, E, E, E}, false}));

// ---- Whole files ----

TEST(PsdFile, MergedRawAndPackBits) {
  TempDir tmp;
  const Bytes r = {10, 20, 30, 40}, g = {50, 60, 70, 80}, b = {90, 100, 110, 120};
  const std::string raw = write(tmp, "raw.psd", file(Header(), rawImage({r, g, b})));
  Out packed;
  packed.u16(1);
  // Two rows for each of three channels make six counts. They need not match the data: the single
  // literal for B takes 5 bytes and runs across both rows.
  for (int i = 0; i < 6; ++i) packed.u16(3);  // row byte counts, skipped
  packed.u8(1).u8(10).u8(20).u8(1).u8(30).u8(40);          // two literal rows of R
  packed.u8(0xFF).u8(55).u8(0xFF).u8(66);                  // G as runs
  packed.u8(3).u8(90).u8(100).u8(110).u8(120);             // B in one literal
  const std::string pb = write(tmp, "packed.psd", file(Header(), packed));
  struct Case {
    std::string path;
    Bytes expected;
  } cases[] = {{raw, {10, 50, 90, 20, 60, 100, 30, 70, 110, 40, 80, 120}},
               {pb, {10, 55, 90, 20, 55, 100, 30, 66, 110, 40, 66, 120}}};
  for (const Case& c : cases) {
    Fl_PSD_Image img(c.path.c_str());
    ASSERT_EQ(img.w(), 2) << c.path;
    EXPECT_EQ(img.h(), 2);
    EXPECT_EQ(img.d(), 3);
    EXPECT_EQ(pixelsOf(img), c.expected) << c.path;
  }
}

// Anything outside 8-bit greyscale or RGB with sane sizes leaves the image empty.
TEST(PsdFile, RefusesWhatItCannotRead) {
  TempDir tmp;
  // Makes a valid header and lets the lambda spoil one field, so a refusal can be put down to that
  // field.
  auto with = [](auto change) {
    Header h;
    change(h);
    return h;
  };
  const Bytes p4(4, 1);
  struct Case {
    const char* why;
    Header h;
  } cases[] = {
      {"signature", with([](Header& h) { h.sig = "8BPX"; })},
      {"version 2", with([](Header& h) { h.version = 2; })},
      {"16 bits", with([](Header& h) { h.bits = 16; })},
      {"CMYK", with([](Header& h) { h.mode = 4; })},
      {"5 channels", with([](Header& h) { h.channels = 5; })},
      {"0 channels", with([](Header& h) { h.channels = 0; })},
      {"RGB with 2 channels", with([](Header& h) { h.channels = 2; })},
      {"grey with 3 channels", with([](Header& h) { h.mode = 1; })},
      {"width 0", with([](Header& h) { h.width = 0; })},
      {"negative height", with([](Header& h) { h.height = -2; })},
      {"height 40000", with([](Header& h) { h.height = 40000; })},
      {"width 2^31-1", with([](Header& h) { h.width = 0x7fffffffL; })},
  };
  for (const Case& c : cases) {
    const std::string path = write(tmp, "bad.psd", file(c.h, rawImage({p4, p4, p4})));
    Fl_PSD_Image img(path.c_str());
    EXPECT_EQ(img.w(), 0) << c.why;
    EXPECT_EQ(img.h(), 0) << c.why;
  }
  // Truncated files and missing files.
  const std::string whole = file(Header(), rawImage({p4, p4, p4}));
  // Cuts to an empty file, inside the header, right after it, and one byte short of the last
  // pixel.
  for (size_t cut : {size_t(0), size_t(10), size_t(26), whole.size() - 1}) {
    const std::string path = write(tmp, "cut.psd", whole.substr(0, cut));
    Fl_PSD_Image img(path.c_str());
    EXPECT_EQ(img.w(), 0) << cut;
  }
  Fl_PSD_Image missing("/nonexistent-folder/x.psd");
  EXPECT_EQ(missing.w(), 0);
  Fl_PSD_Image null_path(nullptr);
  EXPECT_EQ(null_path.w(), 0);
}

TEST(PsdFile, ResolutionResource) {
  TempDir tmp;
  Out res;
  Out data;
  // Resolutions are 16.16 fixed point, so 300 is shifted left by 16; each is followed by its two
  // unit words. Resource 1000 comes first to show that other resources are stepped over.
  data.u32(300L << 16).u16(1).u16(1).u32(150L << 16).u16(1).u16(1);
  res.raw("8BIM").u16(1000).u16(0).section(Out().u32(7)).raw("8BIM").u16(1005).u8(1).u8('r')
      .section(data);
  const Bytes p(4, 5);
  const std::string path = write(tmp, "res.psd", file(Header(), rawImage({p, p, p}), res));
  Fl_PSD_Image img(path.c_str());
  ASSERT_EQ(img.w(), 2);
  EXPECT_FLOAT_EQ(img.horizontal_resolution(), 300.0f);
  EXPECT_FLOAT_EQ(img.vertical_resolution(), 150.0f);
}

// Greyscale with alpha: the first layer gives the alpha, the merged image the grey.
TEST(PsdFile, GreyWithAlphaFromTheFirstLayer) {
  TempDir tmp;
  Header h;
  h.channels = 2;
  h.mode = 1;
  // The layer's own greys 1 to 4 and the merged second plane of 9s must both be absent from the
  // result, which shows where each channel was taken from.
  const LayerDef layer{0, 0, 2, 2, {0, -1}, "Layer 1", {{1, 2, 3, 4}, {255, 0, 128, 64}}};
  const std::string path =
      write(tmp, "ga.psd", file(h, rawImage({{11, 22, 33, 44}, {9, 9, 9, 9}}), Out(),
                                layerSection({layer})));
  Fl_PSD_Image img(path.c_str());
  ASSERT_EQ(img.w(), 2);
  EXPECT_EQ(img.d(), 2);
  EXPECT_EQ(pixelsOf(img), (Bytes{11, 255, 22, 0, 33, 128, 44, 64}));
  // Through the image layer: RGBA, rows bottom-up.
  dazImage* loaded = dazImage::loadFromFile(path.c_str(), true);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->depth, 4);
  EXPECT_EQ(Bytes(loaded->pixels, loaded->pixels + 8), (Bytes{33, 33, 33, 128, 44, 44, 44, 64}));
  delete loaded;
}

// An RGBA file without layers takes its alpha from the merged image's fourth plane.
TEST(PsdFile, RgbaWithoutLayers) {
  TempDir tmp;
  Header h;
  h.channels = 4;
  const std::string path = write(
      tmp, "rgba.psd",
      file(h, rawImage({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {200, 201, 202, 203}})));
  Fl_PSD_Image img(path.c_str());
  ASSERT_EQ(img.w(), 2);
  EXPECT_EQ(img.d(), 4);
  EXPECT_EQ(pixelsOf(img), (Bytes{1, 5, 9, 200, 2, 6, 10, 201, 3, 7, 11, 202, 4, 8, 12, 203}));
}

// A named layer is drawn on the background colour; its rectangle may reach
// outside the image, whose part is dropped.
TEST(PsdFile, NamedLayers) {
  TempDir tmp;
  const LayerDef bg{0, 0, 2, 2, {0, 1, 2}, "bg", {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}};
  // Only the first pixel of this layer falls inside the 2 by 2 image, at its bottom right corner;
  // the other three lie at column or row 2 and are dropped.
  const LayerDef top{1, 1, 3, 3, {0, 1, 2, -1}, "top",
                     {{100, 0, 0, 0}, {110, 0, 0, 0}, {120, 0, 0, 0}, {77, 0, 0, 0}}};
  const Bytes p(4, 50);
  const std::string path = write(tmp, "layers.psd",
                                 file(Header(), rawImage({p, p, p}), Out(), layerSection({bg, top})));
  const unsigned long background = 0x0A141E28;  // 10, 20, 30, alpha 40
  // The depth follows the layer that is drawn, not the header's three channels: "top" has a mask
  // and gives 4, "bg" has none and gives 3.
  struct Case {
    const char* name;
    int depth;
    Bytes expected;
  } cases[] = {
      {"top", 4, {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 100, 110, 120, 77}},
      {"missing", 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}},  // the first layer then
      {nullptr, 3, {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}},  // the merged image
  };
  for (const Case& c : cases) {
    Fl_PSD_Image img(path.c_str(), c.name, background);
    ASSERT_EQ(img.w(), 2) << (c.name ? c.name : "merged");
    EXPECT_EQ(img.d(), c.depth);
    EXPECT_EQ(pixelsOf(img), c.expected) << (c.name ? c.name : "merged");
  }
  // A name asked of a file without layers: nothing.
  const std::string flat = write(tmp, "flat.psd", file(Header(), rawImage({p, p, p})));
  Fl_PSD_Image none(flat.c_str(), "top");
  EXPECT_EQ(none.w(), 0);
}

TEST(PsdFile, RefusesMalformedLayers) {
  TempDir tmp;
  const Bytes p(4, 50);
  // The three layers break one rule each: 33 channels, a bottom above the top, and a width of
  // 2^31-1. Each is asked for by its own name, so no other layer can stand in.
  LayerDef many{0, 0, 2, 2, {}, "many", {}};
  for (int i = 0; i < 33; ++i) {
    many.ids.push_back(0);
    many.rows_per_channel.push_back(Bytes(4, 1));
  }
  const LayerDef inverted{2, 0, 0, 2, {0}, "inv", {{}}};
  const LayerDef huge{0, 0, 2, 0x7fffffffL, {0}, "huge", {{}}};
  for (const LayerDef& l : {many, inverted, huge}) {
    const std::string path =
        write(tmp, "bad.psd", file(Header(), rawImage({p, p, p}), Out(), layerSection({l})));
    Fl_PSD_Image img(path.c_str(), l.name.c_str());
    EXPECT_EQ(img.w(), 0) << l.name;
  }
}

// The image layer reads PSD files by their extension, rows turned for GL.
TEST(PsdFile, LoadedThroughTheImageLayer) {
  TempDir tmp;
  const std::string path = write(
      tmp, "x.PSD", file(Header(), rawImage({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}})));
  dazImage* img = dazImage::loadFromFile(path.c_str(), true);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->depth, 3);
  // The upper case extension is accepted too. The bottom row starts at index 2 of each plane,
  // which gives 3, 7, 11.
  EXPECT_EQ(Bytes(img->pixels, img->pixels + 3), (Bytes{3, 7, 11}));  // bottom row first
  delete img;
  const std::string bad = write(tmp, "bad.psd", "8BPS");
  EXPECT_EQ(dazImage::loadFromFile(bad.c_str(), true), nullptr);
}

}  // namespace
