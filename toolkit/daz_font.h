// The program's font layer over FTGL's font kinds. Text of the program is
// UTF-8 (the names users give): each sequence is handed to FTGL as one wide
// character; a byte that begins no valid sequence is one ISO-8859-1
// character, as older single-byte text was. On top of FTGL it adds a
// character limit, '\n' line breaks, the symbol escape "#|code|" and a box
// that grows one line height per line break.
#pragma once

#include <FTGL/ftgl.h>

#include <cstddef>

class dazFTFont {
 public:
  virtual ~dazFTFont();
  dazFTFont(const dazFTFont&) = delete;
  dazFTFont& operator=(const dazFTFont&) = delete;

  bool Attach(const char* path);
  bool Attach(const unsigned char* buffer, size_t size);
  // Character size in points at `resolution` dots per inch; false on error.
  virtual bool FaceSize(unsigned size, unsigned resolution = 72);
  unsigned FaceSize() const;
  // Does nothing but on the extruded kind.
  virtual void Depth(float depth);
  bool CharMap(FT_Encoding encoding);
  unsigned CharMapCount() const;
  FT_Encoding* CharMapList();
  float Ascender() const;
  float Descender() const;
  float LineHeight() const;
  void UseDisplayList(bool use);

  // Draws the first `limit` characters (all when limit < 1) from the current
  // model-view origin, following line breaks and, for UTF-8 text, symbol
  // escapes. For UTF-8 text the limit counts bytes: the characters that
  // begin within it are taken (a line cut in bytes draws whole characters).
  virtual void Render(const char* s, int limit = -1);
  virtual void Render(const wchar_t* s, int limit = -1);
  // Sum of the kerned advances of the first `limit` characters (all when
  // limit < 1); no line breaks, no escapes.
  float Advance(const char* s, int limit = -1);
  float Advance(const wchar_t* s, int limit = -1);
  // Box of the first `limit` characters; each '\n' lowers it by one line height.
  void BBox(const char* s, float& llx, float& lly, float& llz, float& urx, float& ury, float& urz,
            int limit = -1);
  void BBox(const wchar_t* s, float& llx, float& lly, float& llz, float& urx, float& ury,
            float& urz, int limit = -1);
  // Draws a named symbol at the pen ("8482": the trade mark sign); other codes
  // draw nothing.
  void render_special_symbol(const char* code);

  // 0 = none; the first error of the face, sizing, charmap or glyph making
  // (19 when a glyph could not be made).
  int Error() const;

 protected:
  // Takes ownership of the FTGL font of the kind.
  explicit dazFTFont(FTFont* font);
  // Draws with the layer's rules; the kinds wrap it in their GL state.
  void renderText(const char* s, int limit);
  void renderText(const wchar_t* s, int limit);

  FTFont* font_;

 private:
  void takeError();
  // Draws the wide characters [from, to) of `text` at the pen.
  void renderRun(const wchar_t* text, int from, int to);
  void moveToNextLine();
  void drawSymbolTM();

  int error_ = 0;
  // Where the next glyph goes, and the origin of the glyph drawn last.
  double pen_x_ = 0, pen_y_ = 0, pen_z_ = 0;
  double last_x_ = 0, last_y_ = 0;
};

// The four kinds, from a font file or a memory buffer that must outlive the font.
class dazFTTextureFont : public dazFTFont {
 public:
  explicit dazFTTextureFont(const char* path);
  dazFTTextureFont(const unsigned char* buffer, size_t size);
  void Render(const char* s, int limit = -1) override;
  void Render(const wchar_t* s, int limit = -1) override;
};

class dazFTPolygonFont : public dazFTFont {
 public:
  explicit dazFTPolygonFont(const char* path);
  dazFTPolygonFont(const unsigned char* buffer, size_t size);
};

class dazFTOutlineFont : public dazFTFont {
 public:
  explicit dazFTOutlineFont(const char* path);
  dazFTOutlineFont(const unsigned char* buffer, size_t size);
  void Render(const char* s, int limit = -1) override;
  void Render(const wchar_t* s, int limit = -1) override;
};

class dazFTExtrdFont : public dazFTFont {
 public:
  explicit dazFTExtrdFont(const char* path);
  dazFTExtrdFont(const unsigned char* buffer, size_t size);
  void Depth(float depth) override;
};
