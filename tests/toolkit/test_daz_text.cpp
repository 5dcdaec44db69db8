#include <gtest/gtest.h>
// clang-format off
#include <FL/gl.h>
#include <FL/fl_draw.H>
// clang-format on
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/gl_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_font.h"
#include "toolkit/daz_text.h"

namespace {

using bq_test::GlTest;

TEST(FontKeys, KeysAndNames) {
  struct Case {
    const char* key;
    int face;
  } cases[] = {{"arial", 0},          {"helvetica_bold", 1}, {"helvetica", 0},
               {"courier_italic", 5}, {"comic_bold", 13},    {"myriadpro_regular", 17},
               {"myriadpro_light", 14}, {"Arial", -1},       {"arial ", -1},
               {"", -1},              {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(daz_font_key(c.key), c.face) << (c.key ? c.key : "null");
  struct Name {
    int face;
    const char* name;
  } names[] = {{0, "arial"}, {1, "arial_bold"}, {2, "arial_italic"}, {16, "myriadpro_light_semiext"},
               {17, "myriadpro_regular"}, {18, nullptr}, {-1, nullptr}};
  for (const Name& n : names) {
    if (n.name)
      EXPECT_STREQ(daz_font_name(n.face), n.name);
    else
      EXPECT_EQ(daz_font_name(n.face), nullptr);
  }
}

constexpr int kZoneW = bq_test::kGlWidth, kZoneH = bq_test::kGlHeight;

class TextTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    daz_set_app_dir(bq_test::appTree().c_str());
    testing::internal::CaptureStdout();
    daz_drawing_init();
    testing::internal::GetCapturedStdout();
    glColor4f(1, 1, 1, 1);
    daz_string_font(0, 40, 0, -1);
    font = daz_string_current_font();
    ASSERT_NE(font, nullptr) << "fonts of the application tree";
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    daz_drawing_clean();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    daz_set_app_dir(bq_test::appTree().c_str());
    GlTest::TearDown();
  }
  // What `draw` leaves in the window, as a lit mask.
  static std::vector<unsigned char> shot(const std::function<void()>& draw) {
    glClear(GL_COLOR_BUFFER_BIT);
    draw();
    const auto px = bq_test::readBackBytes(0, 0, kZoneW, kZoneH);
    std::vector<unsigned char> mask(size_t(kZoneW) * kZoneH);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = px[i * 3] > 0;
    return mask;
  }
  // Renders with the font's own Render at (x, y) of the model-view.
  std::function<void()> at(const char* s, float x, float y, int limit = -1) {
    return [=] {
      glPushMatrix();
      glTranslatef(x, y, 0);
      font->Render(s, limit);
      glPopMatrix();
    };
  }
  static std::function<void()> both(std::function<void()> a, std::function<void()> b) {
    return [=] {
      a();
      b();
    };
  }
  struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1, n = 0;
  };
  // Lit bounds in window coordinates.
  static Box bounds(const std::vector<unsigned char>& m, int xmin = 0) {
    Box b;
    for (int y = 0; y < kZoneH; ++y)
      for (int x = xmin; x < kZoneW; ++x)
        if (m[size_t(y) * kZoneW + x]) {
          b.x0 = std::min(b.x0, x);
          b.x1 = std::max(b.x1, x);
          b.y0 = std::min(b.y0, y);
          b.y1 = std::max(b.y1, y);
          ++b.n;
        }
    return b;
  }
  dazFTFont* font = nullptr;
};

// ---- The cache ----

TEST_F(TextTest, CacheSlotsAndRefusedSelections) {
  const int made = nb_allocated_fonts;
  daz_string_font(0, 200, 0, -1);
  dazFTFont* big = daz_string_current_font();
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->FaceSize(), 72u);
  daz_string_font(0, 72, 0, -1);
  EXPECT_EQ(daz_string_current_font(), big);
  EXPECT_EQ(nb_allocated_fonts, made + 1);
  struct Case {
    int face, size, kind;
  } refused[] = {{0, 0, 0}, {18, 10, 0}, {-1, 10, 0}, {0, -5, 0}, {0, 10, 4}, {0, 10, -1}};
  for (const Case& c : refused) {
    daz_string_font(c.face, c.size, c.kind, -1);
    EXPECT_EQ(daz_string_current_font(), big) << c.face << " " << c.size << " " << c.kind;
  }
  EXPECT_EQ(nb_allocated_fonts, made + 1);
  // Each kind is a font of its own.
  for (int kind = 0; kind < 4; ++kind) {
    daz_string_font(3, 20, kind, 5.0f);
    ASSERT_NE(daz_string_current_font(), nullptr);
    EXPECT_EQ(daz_string_current_font()->Error(), 0);
  }
  EXPECT_EQ(nb_allocated_fonts, made + 5);
}

// Every face of the table has its file in the application tree.
TEST_F(TextTest, EveryFaceLoads) {
  for (int face = 0; face < kDazFontFaces; ++face) {
    daz_string_font(face, 12, 0, -1);
    ASSERT_NE(daz_string_current_font(), nullptr) << face;
    EXPECT_GT(daz_string_width("Brisquel"), 20) << face;
  }
}

// A missing or unusable font file leaves no current font: text does nothing.
TEST_F(TextTest, MissingOrBrokenFontFiles) {
  bq_test::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("Annexes").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("Annexes/fonts").c_str(), 0755), 0);
  ASSERT_TRUE(bq_test::writeFile(dir.file("Annexes/fonts/arial.ttf"), "not a font at all"));
  daz_set_app_dir(dir.path().c_str());
  const int made = nb_allocated_fonts;
  struct Case {
    int face;
    const char* why;
  } cases[] = {{3, "missing"}, {0, "not a font"}};
  for (const Case& c : cases) {
    daz_string_font(0, 40, 0, -1);  // cached: still fine
    ASSERT_EQ(daz_string_current_font(), font);
    daz_string_font(c.face, 11, 0, -1);
    EXPECT_EQ(daz_string_current_font(), nullptr) << c.why;
    EXPECT_EQ(daz_string_width("abc"), 0);
    EXPECT_EQ(daz_string_line_height(), 0);
    int w = 5, h = 5;
    daz_string_size("abc", &w, &h);
    EXPECT_EQ(w + h, 0);
    const auto m = shot([] {
      daz_string_draw("abc", 0, 150, 150, 0);
      daz_string_layout("abc", 1, 100, 100, 300, 100);
    });
    EXPECT_EQ(bounds(m).n, 0);
  }
  EXPECT_EQ(nb_allocated_fonts, made);
}

// ---- Drawing ----

// The origin is the left end of the base line; align 4 ends the text at x,
// align 16 centres it there.
TEST_F(TextTest, DrawAlignsOnX) {
  const int w = daz_string_width("HIH");
  ASSERT_GT(w, 40);
  struct Case {
    int align;
    int left;  // expected left of the ink, in zone coordinates
  } cases[] = {{0, 200}, {4, 200 - w}, {16, 200 - w / 2}, {1, 200}};
  for (const Case& c : cases) {
    const auto m = shot([&] { daz_string_draw("HIH", c.align, 200, 150, 0); });
    const Box b = bounds(m);
    EXPECT_NEAR(b.x0, c.left, 4) << c.align;
    EXPECT_NEAR(b.x1 - b.x0 + 1, w, 2) << c.align;
    EXPECT_EQ(b.y0, 150) << c.align;  // 'H' sits on the base line
    EXPECT_NEAR(b.y1 - b.y0 + 1, daz_string_height("HIH"), 1);
  }
}

// Every kind draws; the texture and outline kinds leave the GL state as they
// found it, and no texture stays bound.
TEST_F(TextTest, EveryKindDrawsAndRestoresState) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  for (int kind = 0; kind < 4; ++kind) {
    daz_string_font(0, 40, kind, 10.0f);
    const auto m = shot([] { daz_string_draw("HIH", 0, 150, 150, 0); });
    EXPECT_GT(bounds(m).n, 50) << kind;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << kind;
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << kind;
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH)) << kind;
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << kind;
  }
}

TEST_F(TextTest, MeasuringUnbindsTextures) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  daz_string_font(0, 33, 0, -1);
  EXPECT_GT(daz_string_width("new glyphs"), 0);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  glDeleteTextures(1, &tex);
}

// A line break starts the next glyph at the origin's x, one line height lower
// per break.
TEST_F(TextTest, LineBreaksRestartAtTheOrigin) {
  const float L = font->LineHeight();
  struct Case {
    const char* text;
    int breaks;
  } cases[] = {{"ab\ncd", 1}, {"ab\n\ncd", 2}};
  for (const Case& c : cases) {
    const auto drawn = shot(at(c.text, 20, 150));
    // Texture glyphs snap their position within the text to whole pixels.
    const float down = std::floor(-c.breaks * L);
    const auto expected = shot(both(at("ab", 20, 150), at("cd", 20, 150 + down)));
    EXPECT_EQ(drawn, expected) << c.breaks;
    EXPECT_GT(bounds(drawn).n, 100);
  }
  // The wide form breaks lines too.
  const auto wide = shot([&] {
    glPushMatrix();
    glTranslatef(20, 150, 0);
    font->Render(L"ab\ncd", -1);
    glPopMatrix();
  });
  EXPECT_EQ(wide, shot(at("ab\ncd", 20, 150)));
}

// The symbol escape "#|code|": closed escapes draw their symbol (or nothing),
// unclosed ones drop only the '#'.
TEST_F(TextTest, SymbolEscapes) {
  struct Case {
    const char* text;
    int limit;
    const char* same_as;
  } cases[] = {
      {"H#||I", -1, "HI"},            // empty code: nothing drawn
      {"H#|12|I", -1, "HI"},          // unknown code: nothing drawn
      {"H#|12345|", -1, "H|12345|"},  // five characters: unclosed
      {"H#|8482", -1, "H|8482"},      // no closing bar
      {"#|8482|", 3, "|8"},           // the limit cuts the code
      {"H#|", -1, "H|"},
      {"H#", -1, "H#"},                // a lone '#' is text
      {"H#|1|I", 4, "H"},              // the closing bar may lie just past the limit
      {"H#|1|I", 5, "H"},
      {"H#|1|I", 6, "HI"},
  };
  for (const Case& c : cases) {
    const auto drawn = shot(at(c.text, 20, 100, c.limit));
    const auto expected = shot(at(c.same_as, 20, 100));
    EXPECT_EQ(drawn, expected) << c.text << " limit " << c.limit;
    EXPECT_GT(bounds(drawn).n, 10) << c.text;
  }
}

// "8482" draws a raised half-size T and M after the glyph before it; the next
// glyph follows the M.
TEST_F(TextTest, TradeMarkSymbol) {
  const float size = 40.0f, asc = font->Ascender();
  const auto h_only = shot(at("H", 20, 100));
  const auto with_tm = shot(at("H#|8482|", 20, 100));
  const int raised = static_cast<int>(asc * 0.5f);
  // Right of the H: the symbol only.
  const Box h = bounds(h_only);
  const Box tm = bounds(with_tm, h.x1 + 2);
  EXPECT_GT(tm.x1, h.x1 + 5);
  EXPECT_GE(tm.y0, raised - 1);
  EXPECT_GT(tm.y1, h.y1);  // reaches above the H
  // Its letters are half the height of full ones.
  const Box full_tm = bounds(shot(at("TM", 20, 100)));
  EXPECT_NEAR(tm.y1 - tm.y0 + 1, (full_tm.y1 - full_tm.y0 + 1) / 2.0, 2.0);
  // The next glyph lands at the H's origin + M's advance + a quarter of the size.
  const auto after = shot(at("H#|8482|I", 20, 100));
  const float ix = 20 + font->Advance("M", -1) + size * 0.25f;
  const auto expected = shot(both(at("H", 20, 100), at("I", ix, 100)));
  // Compare below the raised symbol, where only H and I are.
  for (int y = 0; y < raised - 1; ++y)
    for (int x = 0; x < kZoneW; ++x)
      ASSERT_EQ(after[size_t(y) * kZoneW + x], expected[size_t(y) * kZoneW + x]) << x << "," << y;
}

// ---- Measuring ----

TEST_F(TextTest, BoxesOfSeveralLines) {
  float a[6], b[6];
  font->BBox("abcdef", a[0], a[1], a[2], a[3], a[4], a[5]);
  font->BBox("abcdef\ngh", b[0], b[1], b[2], b[3], b[4], b[5]);
  // "gh" hangs below the base line, but by less than a line height.
  EXPECT_FLOAT_EQ(b[1], a[1] - font->LineHeight());
  EXPECT_FLOAT_EQ(b[3], a[3]);  // as wide as the wider line
  EXPECT_FLOAT_EQ(b[4], a[4]);
  float c[6];
  font->BBox("ab\nabcdefgh", c[0], c[1], c[2], c[3], c[4], c[5]);
  float d[6];
  font->BBox("abcdefgh", d[0], d[1], d[2], d[3], d[4], d[5]);
  EXPECT_FLOAT_EQ(c[3], d[3]);
  // A limit measures only the characters taken.
  float e[6], f[6];
  font->BBox("abcdef", e[0], e[1], e[2], e[3], e[4], e[5], 2);
  font->BBox("ab", f[0], f[1], f[2], f[3], f[4], f[5]);
  EXPECT_FLOAT_EQ(e[3], f[3]);
  EXPECT_NEAR(daz_string_height("ab\ncd") - daz_string_height("ab"), font->LineHeight(), 1.0);
}

TEST_F(TextTest, WidthsCountEscapesAsText) {
  float w[6];
  font->BBox(L"A#|8482|", w[0], w[1], w[2], w[3], w[4], w[5]);  // wide text has no escapes
  EXPECT_EQ(daz_string_width("A#|8482|"), static_cast<int>(w[3] - w[0]));
  EXPECT_GT(daz_string_width("A#|8482|"), daz_string_width("A") * 3);
  struct Case {
    const char* text;
    int limit;
    const char* same_as;
  } cases[] = {{"abcdef", 3, "abc"}, {"abc", 10, "abc"}, {"abc", 0, "abc"}, {"abc", -1, "abc"}};
  for (const Case& c : cases) {
    // Advance over the limit kerns the last character toward the next one.
    EXPECT_NEAR(font->Advance(c.text, c.limit), font->Advance(c.same_as, -1), 2.0) << c.text;
  }
  EXPECT_EQ(font->Advance("", -1), 0.0f);
  EXPECT_EQ(font->Advance(static_cast<const char*>(nullptr), -1), 0.0f);
  EXPECT_EQ(daz_string_width(""), 0);
  EXPECT_EQ(daz_string_width(nullptr), 0);
  EXPECT_GT(daz_string_line_height(), 40);
  EXPECT_LT(daz_string_line_descender(), 0);
}

// Names are UTF-8: each character draws its own glyph, the glyph the same
// character draws when handed over as a wide character; bytes that begin no
// UTF-8 character are ISO-8859-1 characters, as before.
TEST_F(TextTest, Utf8TextDrawsItsOwnCharacters) {
  struct Case {
    const char* text;  // as the program holds it
    const wchar_t* characters;
  } cases[] = {
      {"Z\xc3\xbcrich", L"Z\u00fcrich"},                // a two-byte character
      {"Li\xc3\xa8ge \xc3\x98rsted", L"Li\u00e8ge \u00d8rsted"},
      {"\xce\x94h = 5", L"\u0394h = 5"},              // Greek
      {"\xe2\x82\xac 12", L"\u20ac 12"},              // a three-byte character
      {"20\xb0" "C", L"20\u00b0C"},                  // a lone ISO-8859-1 byte
      {"\xc3" "A", L"\u00c3A"},                       // a lead byte without its follower
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto drawn = shot(at(c.text, 20, 100));
    const auto expected = shot([&] {
      glPushMatrix();
      glTranslatef(20, 100, 0);
      font->Render(c.characters, -1);
      glPopMatrix();
    });
    EXPECT_EQ(drawn, expected);
    EXPECT_GT(bounds(drawn).n, 100);
    float w[6];
    font->BBox(c.characters, w[0], w[1], w[2], w[3], w[4], w[5]);
    EXPECT_EQ(daz_string_width(c.text), static_cast<int>(w[3] - w[0]));
    EXPECT_FLOAT_EQ(font->Advance(c.text, -1), font->Advance(c.characters, -1));
  }
  // A limit in bytes takes the characters that begin within it.
  struct Limit {
    const char* text;
    int limit;
    const char* same_as;
  } limits[] = {{"Z\xc3\xbc!", 3, "Z\xc3\xbc"}, {"Z\xc3\xbc!", 2, "Z\xc3\xbc"}, 
                 // the code ends at byte 10, its closing bar just past it
                 {"\xc3\xbc\xc3\xbc#|8482|", 10, "\xc3\xbc\xc3\xbc#|8482|"},
                 {"\xc3\xbc\xc3\xbc#|8482|", 7, "\xc3\xbc\xc3\xbc|8"}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.limit);
    EXPECT_EQ(shot(at(l.text, 20, 100, l.limit)), shot(at(l.same_as, 20, 100)));
  }
}

// ---- Clean-up ----

TEST_F(TextTest, CleanUpAndLeakLine) {
  testing::internal::CaptureStderr();
  daz_string_drawing_clean();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(nb_allocated_fonts, 0);
  EXPECT_EQ(daz_string_current_font(), nullptr);
  // A font counted but not in the cache is reported.
  daz_string_drawing_init();
  daz_string_font(0, 12, 0, -1);
  ++nb_allocated_fonts;
  testing::internal::CaptureStderr();
  daz_string_drawing_clean();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n daz_string_drawing_clean : Leak in Font cleaning (reste 1)");
  EXPECT_EQ(nb_allocated_fonts, 0);
}

// ---- Lines fitted to a box ----

struct ExpandCase {
  const char* text;
  const char* line;
  int next;  // offset of the next line's start
};

class ExpandTest : public TextTest, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandTest, CopiesOneLine) {
  const ExpandCase c = GetParam();
  char buffer[1024];
  int count = -1;
  double width = -1;
  const char* next = fl_expand(c.text, buffer, 1e9, count, width, 0);
  EXPECT_STREQ(buffer, c.line);
  EXPECT_EQ(count, static_cast<int>(strlen(c.line)));
  EXPECT_EQ(next - c.text, c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExpandTest,
    ::testing::Values(ExpandCase{"ab\tc", "ab      c", 4},        // tab to column 8
                      ExpandCase{"abcdefgh\tc", "abcdefgh        c", 10},
                      ExpandCase{"a\x01" "b", "a^Ab", 3},       // control characters
                      ExpandCase{"\x7f", "^?", 1},
                      ExpandCase{"a\xa0" "b", "a b", 3},        // non-breaking space
                      ExpandCase{"\xca" "TRE", "\xca" "TRE", 4},  // a letter of ISO-8859-1
                      // UTF-8 characters are copied whole, whatever bytes they hold
                      ExpandCase{"a\xc3\xa0" "b", "a\xc3\xa0" "b", 4},
                      ExpandCase{"\xc2\xa0" "x\ty", "\xc2\xa0" "x      y", 5},  // tabs count characters
                      ExpandCase{"ab\ncd", "ab", 3},             // the break is consumed
                      ExpandCase{"", "", 0}));

TEST_F(TextTest, ExpandWrapsAndStopsAtTheBufferSize) {
  char buffer[1024];
  int count = 0;
  double width = 0;
  const double two_words = font->Advance("aaa bbb", -1) + 1;
  const char* text = "aaa bbb ccc";
  const char* next = fl_expand(text, buffer, two_words, count, width, 32);
  EXPECT_STREQ(buffer, "aaa bbb");
  EXPECT_EQ(next - text, 8);  // "ccc"
  EXPECT_NEAR(width, daz_string_width("aaa bbb"), 2.0);
  // Without wrapping the whole line stays.
  next = fl_expand(text, buffer, two_words, count, width, 0);
  EXPECT_STREQ(buffer, text);
  // A first word longer than the box still makes a line of its own.
  next = fl_expand("aaaaaaaaaaaa b", buffer, 5, count, width, 1);
  EXPECT_STREQ(buffer, "aaaaaaaaaaaa");
  // Very long lines stop before 1,020 bytes, tabs included.
  std::string longer(3000, 'x');
  for (size_t i = 5; i < longer.size(); i += 7) longer[i] = '\t';
  next = fl_expand(longer.c_str(), buffer, 1e9, count, width, 0);
  EXPECT_LE(count, 1020);
  EXPECT_GT(count, 1000);
  EXPECT_EQ(strlen(buffer), static_cast<size_t>(count));
  EXPECT_GT(next - longer.c_str(), 100);
  // A line of two-byte characters stops between two characters.
  std::string accents;
  for (int i = 0; i < 700; i++) accents += "\xc3\xa9";
  for (const std::string& text : {accents, "x" + accents}) {
    next = fl_expand(text.c_str(), buffer, 1e9, count, width, 0);
    const int odd = text[0] == 'x' ? 1 : 0;
    EXPECT_EQ((count - odd) % 2, 0) << count;
    EXPECT_GT(count, 1010);
    EXPECT_EQ(next - text.c_str(), count);
    EXPECT_EQ(static_cast<unsigned char>(*next), 0xc3);
  }
}

// The layout draws each line where the flags put it, with the same glyphs as
// drawing the line by hand there.
TEST_F(TextTest, LayoutPlacesLines) {
  const float x = 20, y = 20, w = 300, h = 160;
  const double L = font->LineHeight(), A = font->Ascender(), D = font->Descender();
  const double dash = font->Advance("-", -1);
  float box[6];
  font->BBox("HIH", box[0], box[1], box[2], box[3], box[4], box[5]);
  const double w1 = box[3] - box[0];
  struct Case {
    int flags;
    double x0, y0;
  } cases[] = {
      {1 | 2, x, y + h - L - D},
      {4 | 8, x + w - w1 - dash, y},
      {0, x + (w - w1 - dash) * 0.5, y + (h)*0.5 - (L - A) * 0.5},
  };
  for (const Case& c : cases) {
    const auto drawn = shot([&] { daz_string_layout("HIH", c.flags, x, y, w, h); });
    const auto expected = shot(at("HIH", static_cast<float>(c.x0), static_cast<float>(c.y0)));
    EXPECT_EQ(drawn, expected) << c.flags;
    EXPECT_GT(bounds(drawn).n, 100) << c.flags;
  }
  // Wrapped into three lines, the first at the top.
  const char* words = "HI HIH IHI";
  const double narrow = font->Advance("HIH", -1) + 4;
  const auto wrapped = shot([&] { daz_string_layout(words, 1 | 2 | 32, x, y, narrow, h); });
  const double top = y + h - L - D;
  const auto by_hand = shot([&] {
    at("HI", x, static_cast<float>(top))();
    at("HIH", x, static_cast<float>(top - L))();
    at("IHI", x, static_cast<float>(top - 2 * L))();
  });
  EXPECT_EQ(wrapped, by_hand);
  EXPECT_GT(bounds(wrapped).n, 300);
}

// ---- FLTK bitmap-font variants ----

TEST_F(TextTest, FltkBitmapFonts) {
  struct Case {
    int face;
    Fl_Font fl;
  } cases[] = {{0, 0}, {1, 1}, {10, 1}, {3, 4}, {4, 5}, {6, 8}, {7, 0}, {17, 0}};
  for (const Case& c : cases) {
    daz_fl_font(c.face, 14);
    EXPECT_EQ(fl_font(), c.fl) << c.face;
    EXPECT_EQ(fl_size(), 14);
  }
  EXPECT_GT(daz_print_width("HIH"), 10);
  EXPECT_GE(daz_print_height(), 14);
  daz_print_font(0, 20);
  // Ends at x with align 4, measured with the current GL text font.
  const int w = daz_string_width("HIH");
  const auto m = shot([&] { daz_print("HIH", 4, 300, 100); });
  const Box b = bounds(m);
  EXPECT_GT(b.n, 20);
  EXPECT_GE(b.x0, 300 - w - 1);
  EXPECT_LT(b.x0, 300 - w + 20);
  EXPECT_GE(b.y0, 95);
}

}  // namespace
