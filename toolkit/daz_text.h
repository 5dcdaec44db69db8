// GL text: the font key table, the font cache (one font per face, size and
// kind, made on first use and kept for the run) and drawing, measuring and
// laying out text with the current font. A GL context must be current.
#pragma once

class dazFTFont;

// Faces 0..17, sizes 1..72 points, kinds 0 texture, 1 polygon, 2 outline,
// 3 extruded.
constexpr int kDazFontFaces = 18;
constexpr int kDazFontSizes = 72;
constexpr int kDazFontKinds = 4;
constexpr int kDazFontSlots = kDazFontFaces * kDazFontSizes * kDazFontKinds;

// Fonts made and not yet deleted.
extern int nb_allocated_fonts;

// Face number of a font key ("arial", "helvetica_bold" ...), -1 when unknown.
int daz_font_key(const char* key);
// Key of the first row with that face ("arial" for 0), null when none.
const char* daz_font_name(int face);

// Empties the cache and clears the current font.
void daz_string_drawing_init();
// Deletes every cached font; reports fonts still counted afterwards.
void daz_string_drawing_clean();

// Selects the current font. A face outside 0..17, a size below 1 or a kind
// outside 0..3 changes nothing; sizes above 72 are taken as 72. A missing or
// unreadable font file clears the current font. Depth is for kind 3 (others
// pass -1).
void daz_string_font(int face, int size, int kind, float depth);
// The current font (null when none).
dazFTFont* daz_string_current_font();

// Align 4: ends at x; 16: centred on x; otherwise starts at x.
void daz_string_draw(const char* s, int align, float x, float y, float z);
int daz_string_width(const char* s);
int daz_string_height(const char* s);
void daz_string_size(const char* s, int* w, int* h);
int daz_string_line_height();
int daz_string_line_descender();
// Draws the text as lines fitted to the box (x, y, w, h). Flags: 1 left,
// 4 right (else centred); 2 top, 8 bottom (else centred vertically); 32 wrap.
void daz_string_layout(const char* s, int flags, float x, float y, float w, float h);

// Line splitter of the layout: copies one line of `text` into `buffer` (1,024
// bytes) and returns where the next line starts; `count` receives the bytes
// copied and `width` the line's width with the current font. With `wrap`, a
// word that would pass `max_width` starts the next line.
const char* fl_expand(const char* text, char* buffer, double max_width, int& count,
                      double& width, int wrap);

// FLTK bitmap-font variants.
void daz_print_font(int face, int size);
void daz_fl_font(int face, int size);
void daz_print(const char* s, int align, float x, float y);
int daz_print_width(const char* s);
int daz_print_height();
