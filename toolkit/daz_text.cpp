/*
 * Draws, measures and lays out text with one current font, taken from a cache that has a slot for
 * each face, size and kind. daz_string_font picks that font and loads it on first use; the GL text
 * functions then work through `cur_font` and draw nothing or give 0 while it is null.
 * daz_string_layout runs fl_expand over the text twice, once to count the lines and once to draw
 * them. The functions at the end draw with FLTK's own fonts instead.
 */
#include "toolkit/daz_text.h"

#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/gl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "toolkit/daz_files.h"
#include "toolkit/daz_font.h"

int nb_allocated_fonts = 0;

namespace {

struct FontKey {
  const char* key;
  int face;
};

// Font keys to faces; several keys share a face.
const FontKey font_str_list[] = {
    {"arial", 0},
    {"arial_bold", 1},
    {"arial_italic", 2},
    {"courier", 3},
    {"courier_bold", 4},
    {"courier_italic", 5},
    {"times", 6},
    {"times_bold", 7},
    {"times_italic", 8},
    {"verdana", 9},
    {"verdana_bold", 10},
    {"verdana_italic", 11},
    {"comic", 12},
    {"comic_bold", 13},
    {"helvetica", 0},
    {"helvetica_italic", 2},
    {"helvetica_bold", 1},
    {"myriadpro_regular", 17},
    {"myriadpro_light", 14},
    {"myriadpro_light_italic", 15},
    {"myriadpro_light_semiext", 16},
    {nullptr, 0},
};

// Face files under the annexes directory, by face number.
const char* const face_files[kDazFontFaces] = {
    "fonts/arial.ttf",   "fonts/arialbd.ttf",   "fonts/ariali.ttf",
    "fonts/cour.ttf",    "fonts/courbd.ttf",    "fonts/couri.ttf",
    "fonts/times.ttf",   "fonts/timesbd.ttf",   "fonts/timesi.ttf",
    "fonts/verdana.ttf", "fonts/verdanab.ttf",  "fonts/verdanai.ttf",
    "fonts/comic.ttf",   "fonts/comicbd.ttf",   "fonts/myriadpro-light.otf",
    "fonts/myriadpro-lightit.otf", "fonts/myriadpro-lightsemiext.otf",
    "fonts/myriadpro-regular.otf",
};

// Owns the cached fonts; `cur_font` only points at one of them and must not outlive it.
dazFTFont* ftgl_fonts[kDazFontSlots];
dazFTFont* cur_font = nullptr;

constexpr int kLineBufferSize = 1024;
// A line stops before its output would pass this many bytes.
constexpr int kLineBytes = 1020;
// Scratch line of the layout, overwritten by each fl_expand call there, so it has to be drawn
// before the next call.
char layout_line[kLineBufferSize];

dazFTFont* make_font(int kind, const char* path, float depth) {
  switch (kind) {
    case 2:
      return new dazFTOutlineFont(path);
    case 3: {
      dazFTFont* f = new dazFTExtrdFont(path);
      f->Depth(depth);
      return f;
    }
    case 1:
      return new dazFTPolygonFont(path);
    default:
      return new dazFTTextureFont(path);
  }
}

double measure(const char* text, int length) {
  if (!cur_font || length <= 0) return 0.0;
  float llx, lly, llz, urx, ury, urz;
  cur_font->BBox(text, llx, lly, llz, urx, ury, urz, length);
  return urx - llx;
}

}  // namespace

int daz_font_key(const char* key) {
  if (!key) return -1;
  for (const FontKey* row = font_str_list; row->key; ++row)
    if (strcmp(row->key, key) == 0) return row->face;
  return -1;
}

const char* daz_font_name(int face) {
  for (const FontKey* row = font_str_list; row->key; ++row)
    if (row->face == face) return row->key;
  return nullptr;
}

// Forgets the slots without deleting anything, so it must not run while they hold fonts.
void daz_string_drawing_init() {
  for (dazFTFont*& slot : ftgl_fonts) slot = nullptr;
  cur_font = nullptr;
}

void daz_string_drawing_clean() {
  cur_font = nullptr;
  for (dazFTFont*& slot : ftgl_fonts) {
    if (!slot) continue;
    delete slot;
    slot = nullptr;
    --nb_allocated_fonts;
  }
  if (nb_allocated_fonts >= 1) {
    fprintf(stderr, "\n daz_string_drawing_clean : Leak in Font cleaning (reste %i)",
            nb_allocated_fonts);
    fflush(stderr);
  }
  nb_allocated_fonts = 0;
}

void daz_string_font(int face, int size, int kind, float depth) {
  if (face < 0 || face >= kDazFontFaces || size < 1 || kind < 0 || kind >= kDazFontKinds) return;
  if (size > kDazFontSizes) size = kDazFontSizes;
  // Face 1, size 12, kind 2 gives (72 + 11) * 4 + 2 = 334; the largest slot is 5183, the last of
  // the array. Depth is not part of the slot, so an extruded font keeps the depth it was first
  // made with.
  const int slot = ((face * kDazFontSizes) + (size - 1)) * kDazFontKinds + kind;
  if (ftgl_fonts[slot]) {
    cur_font = ftgl_fonts[slot];
    return;
  }
  const char* path = daz_get_annexes_file(face_files[face]);
  // A failed load leaves the slot empty, so the next request tries the file again.
  if (!path || access(path, R_OK) != 0) {
    cur_font = nullptr;
    return;
  }
  dazFTFont* font = make_font(kind, path, depth);
  if (font->Error() != 0) {
    // A file that is not a font gives FTGL a face without glyphs: drawing
    // with it is unsafe, so it is treated as a missing file.
    delete font;
    cur_font = nullptr;
    return;
  }
  // At 72 dots per inch one point is one unit, so the size in points is also the size in drawing
  // units.
  font->FaceSize(static_cast<unsigned>(size), 72);
  font->CharMap(ft_encoding_unicode);
  ++nb_allocated_fonts;
  ftgl_fonts[slot] = font;
  cur_font = font;
}

dazFTFont* daz_string_current_font() { return cur_font; }

void daz_string_draw(const char* s, int align, float x, float y, float z) {
  if (!cur_font || !s) return;
  // For a text 50 wide and x = 100, align 4 starts at 50 and align 16 at 75.
  if (align == 4)
    x -= static_cast<float>(daz_string_width(s));
  else if (align == 16)
    x -= static_cast<float>(daz_string_width(s)) * 0.5f;
  glPushMatrix();
  glTranslatef(x, y, z);
  cur_font->Render(s, -1);
  glPopMatrix();
}

void daz_string_size(const char* s, int* w, int* h) {
  int width = 0, height = 0;
  if (cur_font && s) {
    float llx, lly, llz, urx, ury, urz;
    cur_font->BBox(s, llx, lly, llz, urx, ury, urz, -1);
    width = static_cast<int>(urx - llx);
    height = static_cast<int>(ury - lly);
    // Measuring may have made texture glyphs, which binds their textures.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  if (w) *w = width;
  if (h) *h = height;
}

int daz_string_width(const char* s) {
  int w = 0;
  daz_string_size(s, &w, nullptr);
  return w;
}

int daz_string_height(const char* s) {
  int h = 0;
  daz_string_size(s, nullptr, &h);
  return h;
}

int daz_string_line_height() {
  return cur_font ? static_cast<int>(cur_font->LineHeight()) : 0;
}

int daz_string_line_descender() {
  return cur_font ? static_cast<int>(cur_font->Descender()) : 0;
}

// Copies word by word, a word being measured together with the space before it once the space,
// newline or end after it is reached. `word_out` and `word_in` remember where that word began in
// the output and in the text, so that it can be taken back and left for the next line.
const char* fl_expand(const char* text, char* buffer, double max_width, int& count,
                      double& width, int wrap) {
  char* o = buffer;
  const char* p = text;
  double line_width = 0.0;
  int words = 0;
  // The current word in the output (with the space before it) and where the
  // next line starts if the word is moved there.
  char* word_out = buffer;
  const char* word_in = text;
  int column = 0;  // characters in the output, for the tab stops
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0 || c == ' ' || c == '\n') {
      const double w = measure(word_out, static_cast<int>(o - word_out));
      // The first word stays even when it is too wide; otherwise the same word would be moved down
      // for ever. The space before a moved word is dropped from both lines.
      if (wrap && words > 0 && line_width + w > max_width) {
        o = word_out;
        p = word_in;
        break;
      }
      line_width += w;
      ++words;
      if (c == 0) break;
      // The newline is consumed here, so a text that ends with one gives no extra empty line.
      if (c == '\n') {
        ++p;
        break;
      }
      word_out = o;
      word_in = p + 1;
    }
    // The expansion of this character, then whether it still fits.
    char expansion[8];
    int k = 0;
    int read = 1;  // bytes of the text this character takes
    if (c >= 0x80) {
      // A UTF-8 character is copied whole, never split at the line's end.
      const char* end = p + strnlen(p, 4);
      fl_utf8decode(p, end, &read);
      if (read < 1) read = 1;
    }
    if (read > 1) {
      memcpy(expansion, p, static_cast<size_t>(read));
      k = read;
    } else if (c == '\t') {
      // Fills up to the next multiple of 8: column 3 gives 5 spaces, column 8 gives 8.
      k = 8 - column % 8;
      memset(expansion, ' ', static_cast<size_t>(k));
    } else if (c < 32 || c == 127) {
      // Byte 1 becomes "^A" (1 ^ 64 = 65) and 127 becomes "^?" (127 ^ 64 = 63).
      expansion[0] = '^';
      expansion[1] = static_cast<char>(c ^ 64);
      k = 2;
    } else if (c == 160) {
      // ISO-8859-1 non-breaking space (a byte of its own, not part of a
      // UTF-8 character).
      expansion[0] = ' ';
      k = 1;
    } else {
      expansion[0] = static_cast<char>(c);
      k = 1;
    }
    // The character is not consumed, so the next line starts with it; the unfinished word is
    // measured here because no separator was reached.
    if (o - buffer + k > kLineBytes) {
      line_width += measure(word_out, static_cast<int>(o - word_out));
      break;
    }
    memcpy(o, expansion, static_cast<size_t>(k));
    o += k;
    column += read > 1 ? 1 : k;
    p += read;
  }
  *o = '\0';
  count = static_cast<int>(o - buffer);
  width = line_width;
  return p;
}

// Both passes must call fl_expand with the same arguments, or the number of lines used to place
// the text would not match the lines drawn.
void daz_string_layout(const char* s, int flags, float x, float y, float w, float h) {
  if (!cur_font || !s) return;
  const int wrap = flags & 32;
  int count = 0;
  double width = 0.0;
  int lines = 0;
  const char* p = s;
  do {
    p = fl_expand(p, layout_line, w, count, width, wrap);
    ++lines;
  } while (*p);
  const double L = cur_font->LineHeight();
  const double A = cur_font->Ascender();
  const double D = cur_font->Descender();
  // Baseline of the first line, with y growing upwards. For y = 0, h = 100, 3 lines, L = 20, A =
  // 16 and D = -4, top gives 84, bottom 40 and centred 68.
  double line_y;
  if (flags & 2)
    line_y = y + h - L - D;
  else if (flags & 8)
    line_y = y + (lines - 1) * L;
  else
    line_y = y + ((lines - 1) * L + h) * 0.5 - (L - A) * 0.5;
  // Right and centred lines leave room for one dash: with w = 200, width = 150 and a dash of 6
  // they start at x + 44 and x + 22.
  const double dash = cur_font->Advance("-", -1);
  p = s;
  for (int i = 0; i < lines; ++i) {
    p = fl_expand(p, layout_line, w, count, width, wrap);
    double line_x;
    if (flags & 1)
      line_x = x;
    else if (flags & 4)
      line_x = x + w - width - dash;
    else
      line_x = x + (w - width - dash) * 0.5;
    // An empty line draws nothing but still moves the baseline down.
    if (count > 0) {
      glPushMatrix();
      glTranslated(line_x, line_y, 0.0);
      cur_font->Render(layout_line, count);
      glPopMatrix();
    }
    line_y -= L;
  }
}

// ---- FLTK bitmap-font variants ----

void daz_print_font(int face, int size) {
  // These are FLTK's font numbers: 0 and 1 are Helvetica plain and bold, 4 and 5 Courier, 8 and 9
  // Times. Other faces fall back to 0.
  int f = 0;
  switch (face) {
    case 1: f = 1; break;
    case 3: f = 4; break;
    case 4: f = 5; break;
    case 6: f = 8; break;
    case 7: f = 9; break;
    default: f = 0; break;
  }
  gl_font(f, size);
}

void daz_fl_font(int face, int size) {
  int f = 0;
  switch (face) {
    case 1:
    case 10: f = 1; break;
    case 3: f = 4; break;
    case 4: f = 5; break;
    case 6: f = 8; break;
    default: f = 0; break;
  }
  fl_font(f, size);
}

void daz_print(const char* s, int align, float x, float y) {
  if (!s) return;
  if (align == 4)
    x -= static_cast<float>(daz_string_width(s));
  else if (align == 16)
    x -= static_cast<float>(daz_string_width(s)) * 0.5f;
  // gl_draw starts at the current raster position, so it must be set first.
  glRasterPos2f(x, y);
  gl_draw(s, static_cast<int>(strlen(s)));
}

int daz_print_width(const char* s) { return s ? static_cast<int>(fl_width(s)) : 0; }

int daz_print_height() { return fl_height(); }
