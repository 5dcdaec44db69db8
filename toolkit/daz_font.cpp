#include "toolkit/daz_font.h"

#include <FL/fl_utf8.h>
#include <FL/gl.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// A text of the program as wide characters. Names and texts are UTF-8: each
// sequence becomes its character. A byte that begins no valid sequence is
// taken alone as one ISO-8859-1 character, so that single-byte text (a
// degree sign written as one byte) still shows as it did.
struct Wide {
  std::vector<wchar_t> text;  // ends with 0
  int limit = -1;             // the byte limit as characters (-1: all)
};

// `limit` counts bytes (all when below 1): the characters that begin within
// it are taken.
Wide widen(const char* s, int limit = -1) {
  Wide w;
  const size_t n = s ? strlen(s) : 0;
  w.text.reserve(n + 1);
  int taken = 0;
  size_t i = 0;
  while (i < n) {
    int length = 1;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned code = c;
    if (c >= 0x80) code = fl_utf8decode(s + i, s + n, &length);
    if (length < 1) length = 1;
    if (limit >= 1 && static_cast<int>(i) < limit) ++taken;
    w.text.push_back(static_cast<wchar_t>(code));
    i += static_cast<size_t>(length);
  }
  w.text.push_back(0);
  if (limit >= 1) w.limit = taken;
  return w;
}

// Characters taken for a limit: all of them when limit < 1.
int taken(int length, int limit) { return (limit >= 1 && limit < length) ? limit : length; }

void join(FTBBox& box, const FTBBox& other) {
  // FTBBox's own join ignores nothing, as the layer wants: a zero-size box
  // still pulls the box to its position.
  box |= other;
}

}  // namespace

dazFTFont::dazFTFont(FTFont* font) : font_(font) { takeError(); }

dazFTFont::~dazFTFont() { delete font_; }

void dazFTFont::takeError() {
  if (error_ == 0 && font_) error_ = font_->Error();
}

int dazFTFont::Error() const {
  if (error_) return error_;
  return font_ ? font_->Error() : 0;
}

bool dazFTFont::Attach(const char* path) {
  const bool ok = font_->Attach(path);
  if (!ok) takeError();
  return ok;
}

bool dazFTFont::Attach(const unsigned char* buffer, size_t size) {
  const bool ok = font_->Attach(buffer, size);
  if (!ok) takeError();
  return ok;
}

bool dazFTFont::FaceSize(unsigned size, unsigned resolution) {
  const bool ok = font_->FaceSize(size, resolution);
  takeError();
  return ok;
}

unsigned dazFTFont::FaceSize() const { return font_->FaceSize(); }

void dazFTFont::Depth(float) {}

bool dazFTFont::CharMap(FT_Encoding encoding) {
  const bool ok = font_->CharMap(encoding);
  takeError();
  return ok;
}

unsigned dazFTFont::CharMapCount() const { return font_->CharMapCount(); }
FT_Encoding* dazFTFont::CharMapList() { return font_->CharMapList(); }
float dazFTFont::Ascender() const { return font_->Ascender(); }
float dazFTFont::Descender() const { return font_->Descender(); }
float dazFTFont::LineHeight() const { return font_->LineHeight(); }
void dazFTFont::UseDisplayList(bool use) { font_->UseDisplayList(use); }

// ---- Measuring ----

float dazFTFont::Advance(const char* s, int limit) {
  const Wide w = widen(s, limit);
  return Advance(w.text.data(), w.limit);
}

float dazFTFont::Advance(const wchar_t* s, int limit) {
  if (!s || !*s) return 0.0f;
  // The last character taken is kerned toward the one that follows it.
  const float a = font_->Advance(s, taken(static_cast<int>(wcslen(s)), limit));
  takeError();
  return a;
}

void dazFTFont::BBox(const char* s, float& llx, float& lly, float& llz, float& urx, float& ury,
                     float& urz, int limit) {
  const Wide w = widen(s, limit);
  BBox(w.text.data(), llx, lly, llz, urx, ury, urz, w.limit);
}

void dazFTFont::BBox(const wchar_t* s, float& llx, float& lly, float& llz, float& urx,
                     float& ury, float& urz, int limit) {
  llx = lly = llz = urx = ury = urz = 0.0f;
  if (!s || !*s) return;
  const int end = taken(static_cast<int>(wcslen(s)), limit);
  // The first character is always measured as a glyph; each later '\n'
  // lowers the box by one line height and starts the next line at x 0.
  // Boxes of later lines are joined where they stand (not moved down).
  FTBBox box;
  int start = 0;
  bool first = true;
  for (int i = 1; i <= end; ++i) {
    if (i < end && s[i] != L'\n') continue;
    if (i > start) {
      const FTBBox line = font_->BBox(s + start, i - start);
      if (first)
        box = line;
      else
        join(box, line);
      first = false;
    }
    if (i < end) {
      // A line break lowers the box as it stands now.
      const FTPoint lo = box.Lower();
      box = FTBBox(FTPoint(lo.X(), lo.Y() - font_->LineHeight(), lo.Z()), box.Upper());
    }
    start = i + 1;
  }
  takeError();
  llx = box.Lower().Xf();
  lly = box.Lower().Yf();
  llz = box.Lower().Zf();
  urx = box.Upper().Xf();
  ury = box.Upper().Yf();
  urz = box.Upper().Zf();
}

// ---- Drawing ----

void dazFTFont::Render(const char* s, int limit) { renderText(s, limit); }
void dazFTFont::Render(const wchar_t* s, int limit) { renderText(s, limit); }

void dazFTFont::renderRun(const wchar_t* text, int from, int to) {
  if (from >= to) return;
  const FTPoint after = font_->Render(text + from, to - from, FTPoint(pen_x_, pen_y_, pen_z_));
  takeError();
  // The last glyph's origin: where the pen was before its kerned advance.
  last_x_ = after.X() - font_->Advance(text + to - 1, 1);
  last_y_ = pen_y_;
  pen_x_ = after.X();
  pen_y_ = after.Y();
}

void dazFTFont::moveToNextLine() {
  pen_x_ = 0.0;
  pen_y_ -= font_->LineHeight();
}

void dazFTFont::renderText(const wchar_t* text, int limit) {
  if (!text) return;
  pen_x_ = pen_y_ = 0.0;
  last_x_ = last_y_ = 0.0;
  const int end = taken(static_cast<int>(wcslen(text)), limit);
  int run = 0;
  for (int i = 0; i < end; ++i) {
    if (text[i] != L'\n') continue;
    renderRun(text, run, i);
    moveToNextLine();
    run = i + 1;
  }
  renderRun(text, run, end);
}

void dazFTFont::renderText(const char* s, int limit) {
  if (!s) return;
  const Wide w = widen(s, limit);
  const wchar_t* text = w.text.data();
  const int n = static_cast<int>(w.text.size()) - 1;
  const int end = taken(n, w.limit);
  pen_x_ = pen_y_ = 0.0;
  last_x_ = last_y_ = 0.0;
  int run = 0;
  int i = 0;
  while (i < end) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      renderRun(text, run, i);
      moveToNextLine();
      run = ++i;
      continue;
    }
    if (c == L'#' && i + 1 < end && text[i + 1] == L'|') {
      // Up to 4 code characters within the limit, then the closing '|',
      // which may be the first character past the limit.
      int j = i + 2;
      int k = 0;
      while (k < 4 && j < end && text[j] != L'|') {
        ++k;
        ++j;
      }
      renderRun(text, run, i);
      if (text[j] == L'|') {
        char code[5] = {0, 0, 0, 0, 0};
        for (int m = 0; m < k; ++m) code[m] = static_cast<char>(text[i + 2 + m]);
        render_special_symbol(code);
        i = j + 1;
      } else {
        // Unclosed: only the '#' is dropped.
        i = i + 1;
      }
      run = i;
      continue;
    }
    ++i;
  }
  renderRun(text, run, end < run ? run : end);
}

void dazFTFont::render_special_symbol(const char* code) {
  if (!code || strcmp(code, "8482") != 0) return;
  drawSymbolTM();
}

void dazFTFont::drawSymbolTM() {
  // A raised half-size "TM": drawn from the origin of the glyph before it,
  // with the pending step to the next glyph halved like the letters.
  const double size = static_cast<double>(font_->FaceSize());
  glPushMatrix();
  glTranslated(last_x_ + size * 0.25, last_y_ + font_->Ascender() * 0.5, 0.0);
  glScalef(0.5f, 0.5f, 1.0f);
  static const wchar_t tm[] = L"TM";
  font_->Render(tm, 2, FTPoint(pen_x_ - last_x_, pen_y_ - last_y_, 0.0));
  glPopMatrix();
  takeError();
  pen_x_ = last_x_ + font_->Advance(tm + 1, 1) + size * 0.25;
  pen_y_ = last_y_;
}

// ---- The kinds ----

dazFTTextureFont::dazFTTextureFont(const char* path) : dazFTFont(new FTTextureFont(path)) {}
dazFTTextureFont::dazFTTextureFont(const unsigned char* buffer, size_t size)
    : dazFTFont(new FTTextureFont(buffer, size)) {}

namespace {

template <typename T>
void render_textured(T render) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  render();
  glBindTexture(GL_TEXTURE_2D, 0);
  glPopAttrib();
}

template <typename T>
void render_outlined(T render) {
  glPushAttrib(GL_ENABLE_BIT | GL_HINT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  render();
  glPopAttrib();
}

}  // namespace

void dazFTTextureFont::Render(const char* s, int limit) {
  render_textured([&] { renderText(s, limit); });
}
void dazFTTextureFont::Render(const wchar_t* s, int limit) {
  render_textured([&] { renderText(s, limit); });
}

dazFTPolygonFont::dazFTPolygonFont(const char* path) : dazFTFont(new FTPolygonFont(path)) {}
dazFTPolygonFont::dazFTPolygonFont(const unsigned char* buffer, size_t size)
    : dazFTFont(new FTPolygonFont(buffer, size)) {}

dazFTOutlineFont::dazFTOutlineFont(const char* path) : dazFTFont(new FTOutlineFont(path)) {}
dazFTOutlineFont::dazFTOutlineFont(const unsigned char* buffer, size_t size)
    : dazFTFont(new FTOutlineFont(buffer, size)) {}

void dazFTOutlineFont::Render(const char* s, int limit) {
  render_outlined([&] { renderText(s, limit); });
}
void dazFTOutlineFont::Render(const wchar_t* s, int limit) {
  render_outlined([&] { renderText(s, limit); });
}

dazFTExtrdFont::dazFTExtrdFont(const char* path) : dazFTFont(new FTExtrudeFont(path)) {}
dazFTExtrdFont::dazFTExtrdFont(const unsigned char* buffer, size_t size)
    : dazFTFont(new FTExtrudeFont(buffer, size)) {}

void dazFTExtrdFont::Depth(float depth) { font_->Depth(depth); }
