// glWindowPos places images whose corner lies outside the view.
#define GL_GLEXT_PROTOTYPES 1

#include "toolkit/daz_image.h"

#include <FL/Fl_BMP_Image.H>
#include <FL/Fl_GIF_Image.H>
#include <FL/Fl_JPEG_Image.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Pixmap.H>
#include <FL/fl_draw.H>
#include <GL/glext.h>
#include <GL/glu.h>
#include <png.h>
#include <strings.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "toolkit/daz_draw.h"
#include "toolkit/daz_files.h"
#include "toolkit/daz_psd.h"

// Loaded images shared by path. A used entry's index equals its image's slot, and null entries are
// free places that daz_image_new fills from the start.
dazImage** dazImage_list = nullptr;
int nb_allocated_images = 0;
// Zero until daz_image_init has asked GL; while it is zero, textures are padded to powers of two.
int gl_non_power_of_two_supported = 0;
int gl_max_texture_size = 0;

namespace {

char* copy_text(const char* s) { return s ? strdup(s) : nullptr; }

// A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero and negative sizes
// are refused.
bool is_power_of_two(int v) { return v > 0 && (v & (v - 1)) == 0; }

// 100 gives 128, 64 stays 64, and values below 1 give 1. The loop stops at 2^30 so that the shift
// cannot overflow an int.
int next_power_of_two(int v) {
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

bool has_extension(const char* ext, const char* want) { return ext && strcasecmp(ext, want) == 0; }

// Pixel rows of an FLTK image as a malloc'ed buffer of depth 3 or 4 (grey
// becomes RGB, grey and alpha RGBA), rows packed. Null on failure.
unsigned char* rgb_rows(Fl_Image* img, int* out_depth) {
  const int w = img->w(), h = img->h(), d = img->d();
  // A pixmap must be converted before it comes here, because its first data string is a text
  // header and not pixels.
  if (w <= 0 || h <= 0 || d <= 0 || d > 4 || img->count() < 1 || !img->data()[0]) return nullptr;
  const int depth = (d == 1 || d == 3) ? 3 : 4;
  unsigned char* out = static_cast<unsigned char*>(malloc(static_cast<size_t>(w) * h * depth));
  if (!out) return nullptr;
  const unsigned char* src = reinterpret_cast<const unsigned char*>(img->data()[0]);
  // FLTK uses a line size of 0 for rows without padding.
  const int line = img->ld() ? img->ld() : w * d;
  for (int y = 0; y < h; ++y) {
    const unsigned char* s = src + static_cast<size_t>(y) * line;
    unsigned char* o = out + static_cast<size_t>(y) * w * depth;
    for (int x = 0; x < w; ++x, s += d, o += depth) {
      if (d <= 2) {
        o[0] = o[1] = o[2] = s[0];
        if (d == 2) o[3] = s[1];
      } else {
        memcpy(o, s, static_cast<size_t>(d));
      }
    }
  }
  *out_depth = depth;
  return out;
}

// A GIF pixmap as an RGB image: each pixel takes the colour of its code from
// the pixmap's colour map (four bytes a colour: code, red, green, blue).
Fl_RGB_Image* pixmap_to_rgb(Fl_Pixmap* pm) {
  const int w = pm->w(), h = pm->h();
  const char* const* data = pm->data();
  // The first string holds the sizes and the second the colour map, so at least two are needed
  // before either is read.
  if (w <= 0 || h <= 0 || !data || pm->count() < 2) return nullptr;
  int pw = 0, ph = 0, ncolors = 0, cpp = 0;
  if (sscanf(data[0], "%d %d %d %d", &pw, &ph, &ncolors, &cpp) != 4 || pw != w || ph != h)
    return nullptr;
  // FLTK's GIF reader gives a binary colour map (negative colour count),
  // one character a pixel.
  if (ncolors >= 0 || cpp != 1 || pm->count() < 2 + h) return nullptr;
  uchar* rgb = new (std::nothrow) uchar[static_cast<size_t>(w) * h * 3];
  if (!rgb) return nullptr;
  unsigned char map[256][3];
  // Codes missing from the colour map come out black.
  memset(map, 0, sizeof map);
  const unsigned char* cmap = reinterpret_cast<const unsigned char*>(data[1]);
  const int n = -ncolors > 256 ? 256 : -ncolors;
  // With four bytes a colour, entry 2 starts at byte 8: its code is at 8 and its red, green and
  // blue at 9 to 11. The code, not the entry number, indexes the table.
  for (int i = 0; i < n; ++i) memcpy(map[cmap[4 * i]], cmap + 4 * i + 1, 3);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = reinterpret_cast<const unsigned char*>(data[2 + y]);
    for (int x = 0; x < w; ++x) memcpy(rgb + (static_cast<size_t>(y) * w + x) * 3, map[row[x]], 3);
  }
  Fl_RGB_Image* img = new Fl_RGB_Image(rgb, w, h, 3);
  // Hands the buffer to the image, which releases it with delete[]; that is why it comes from
  // new[] and not from malloc.
  img->alloc_array = 1;
  return img;
}

// A GIF pixmap replaced by its RGB image (null when the conversion fails);
// any other image as it is.
Fl_Image* pixmap_as_rgb(Fl_Image* img) {
  Fl_Pixmap* pm = dynamic_cast<Fl_Pixmap*>(img);
  if (!pm) return img;
  Fl_RGB_Image* rgb = pixmap_to_rgb(pm);
  delete img;
  return rgb;
}

// Places the raster position at object point (x, y); when it falls outside
// the view, at the same window position through glWindowPos, which GL never
// refuses, so that partly visible images still draw.
void raster_at(float x, float y) {
  glRasterPos2f(x, y);
  GLint valid = 0;
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  // GL drops glDrawPixels entirely while the raster position is invalid, even if part of the image
  // would be visible.
  if (valid) return;
  GLdouble model[16], proj[16], wx, wy, wz;
  GLint view[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, view);
  if (gluProject(x, y, 0.0, model, proj, view, &wx, &wy, &wz)) glWindowPos2d(wx, wy);
}

void quad(float x, float y, float w, float h, float s0, float t0, float s1, float t1) {
  // (s0, t0) at the lower left, (s1, t1) at the upper right.
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex2f(x, y);
  glTexCoord2f(s0, t1);
  glVertex2f(x, y + h);
  glTexCoord2f(s1, t1);
  glVertex2f(x + w, y + h);
  glTexCoord2f(s1, t0);
  glVertex2f(x + w, y);
  glEnd();
}

// quad() with the texture bound for it alone.
void textured_quad(GLuint tex, const float* box, float s0, float t0, float s1, float t1) {
  glBindTexture(GL_TEXTURE_2D, tex);
  quad(box[0], box[1], box[2], box[3], s0, t0, s1, t1);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Where an image of w x h goes in the box (x, y, bw, bh), into out as x, y, w, h:
// centred at its own size when it fits and is not to be stretched (the answer
// is then true), else the whole box.
bool place_in_box(int w, int h, float x, float y, float bw, float bh, bool stretch, float* out) {
  const bool keep = !stretch && w <= bw && h <= bh;
  out[0] = x;
  out[1] = y;
  out[2] = bw;
  out[3] = bh;
  if (keep) {
    out[0] = x + (bw - w) * 0.5f;
    out[1] = y + (bh - h) * 0.5f;
    out[2] = static_cast<float>(w);
    out[3] = static_cast<float>(h);
  }
  return keep;
}

// A textured polygon, the texture coordinates scaled by (sx, sy) and, when
// reversed, taken from the last point backwards.
void textured_polygon(GLuint tex, const float* points, int n, const float* uv, const float* normal, float sx,
                      float sy, bool reversed) {
  glBindTexture(GL_TEXTURE_2D, tex);
  glBegin(GL_POLYGON);
  if (normal) glNormal3fv(normal);
  for (int i = 0; i < n; ++i) {
    // With four points reversed, point 0 takes coordinate pair 3 and point 3 takes pair 0. The
    // vertices keep their order, so the facing of the polygon does not change.
    const int j = reversed ? n - 1 - i : i;
    glTexCoord2f(uv[2 * j] * sx, uv[2 * j + 1] * sy);
    glVertex3fv(points + 3 * i);
  }
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
}

bool readable_depth(int depth) { return depth == 3 || depth == 4; }

}  // namespace

// ---- dazImage ----

dazImage::dazImage(unsigned char* px, int width, int height, int d)
    : pixels(px),
      file_name(nullptr),
      tex_id(0),
      w(width),
      tex_w(0),
      h(height),
      tex_h(0),
      depth(d),
      date_text(nullptr),
      ref_count(0),
      slot(-1),
      flipped(false) {
  // The image now owns px, which must come from malloc because clear() frees it. It starts outside
  // the list and with no reference; whoever lists it or hands it out sets slot and ref_count.
  ++nb_allocated_images;
}

dazImage::~dazImage() {
  --nb_allocated_images;
  // The entry is emptied only if it still points here, so deleting a listed image directly leaves
  // no dangling pointer in the list.
  if (slot >= 0 && slot < kDazImageListSize && dazImage_list && dazImage_list[slot] == this)
    dazImage_list[slot] = nullptr;
  clear();
  free(file_name);
  free(date_text);
}

// Deleting the texture needs its GL context to be current, and this also runs from the destructor.
void dazImage::clear() {
  free(pixels);
  pixels = nullptr;
  if (tex_id) glDeleteTextures(1, &tex_id);
  tex_id = 0;
}

void dazImage::filename(const char* name) {
  // Copied before the old name is freed, so passing the image's own file_name works.
  char* copy = copy_text(name);
  free(file_name);
  file_name = copy;
}

void dazImage::date(const char* text) {
  char* copy = copy_text(text);
  free(date_text);
  date_text = copy;
}

// Changes nothing and reports -1 for every size.
int dazImage::resize(int, int) { return -1; }

// Yields an image outside the list, with a reference count of 0 and its pixels in memory. With
// flip the rows are stored bottom-up, as GL expects them; without it they stay top-down.
dazImage* dazImage::loadFromFile(const char* path, bool flip, int) {
  Fl_Image* img = daz_fl_image(path, flip);
  if (!img) return nullptr;
  // An FLTK image object exists even when its file could not be decoded; a size of zero is the
  // sign of that.
  if (img->w() <= 0 || img->h() <= 0) {
    delete img;
    return nullptr;
  }
  // A GIF read without the GL conversion is a pixmap: its rows as RGB.
  img = pixmap_as_rgb(img);
  if (!img) return nullptr;
  int depth = 0;
  unsigned char* px = rgb_rows(img, &depth);
  const int w = img->w(), h = img->h();
  delete img;
  if (!px) {
    fprintf(stderr, "\n dazImage::loadFromFile - error : memory allocation failed %s", path);
    fflush(stderr);
    return nullptr;
  }
  dazImage* image = new dazImage(px, w, h, depth);
  image->flipped = flip;
  return image;
}

// Moves the pixels into a texture once; later calls return the same id. On success the memory copy
// is gone, so flDraw() and paste() no longer work on this image. On failure the pixels stay and
// drawTo() can still use them. A texture may be larger than the image, so w and h keep the image
// size and tex_w and tex_h the padded one.
GLuint dazImage::setTexture() {
  if (!pixels || tex_id) return tex_id;
  int tw = w, th = h;
  const GLuint id = daz_texture_for_data(pixels, w, h, depth, &tw, &th);
  if (id) {
    tex_id = id;
    tex_w = tw;
    tex_h = th;
    free(pixels);
    pixels = nullptr;
  }
  return tex_id;
}

void dazImage::draw(int x, int y, bool centred) {
  float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (centred) {
    fx -= w * 0.5f;
    fy -= h * 0.5f;
  }
  drawTo(fx, fy, static_cast<float>(w), static_cast<float>(h), false);
}

void dazImage::drawTo(float x, float y, float bw, float bh, bool stretch) {
  if (w <= 0 || h <= 0) return;
  float d[4];
  const bool keep = place_in_box(w, h, x, y, bw, bh, stretch, d);
  if (tex_id) {
    // Only the image's part of a padded texture is shown: 100 pixels in a texture 128 wide end at
    // 0.78125, and the padding beyond stays out of sight.
    textured_quad(tex_id, d, 0.0f, 0.0f, static_cast<float>(w) / tex_w, static_cast<float>(h) / tex_h);
    return;
  }
  if (!pixels) return;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  // Rows are packed, so the default alignment of 4 would skew RGB images: at width 5 a row has 15
  // bytes, but GL would step 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  raster_at(d[0], d[1]);
  if (!keep) glPixelZoom(d[2] / w, d[3] / h);
  glDrawPixels(w, h, depth > 3 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels);
  // The zoom is not part of the pushed client state, so it has to be put back by hand.
  if (!keep) glPixelZoom(1.0f, 1.0f);
  glPopClientAttrib();
}

// Draws upside down relative to drawTo() by exchanging the two t values. It works from the texture
// alone and draws nothing for an image that has only pixels.
void dazImage::reverseDrawTo(float x, float y, float bw, float bh, bool stretch) {
  if (!tex_id || w <= 0 || h <= 0) return;
  float d[4];
  place_in_box(w, h, x, y, bw, bh, stretch, d);
  textured_quad(tex_id, d, 0.0f, static_cast<float>(h) / tex_h, static_cast<float>(w) / tex_w, 0.0f);
}

namespace {

// The smaller ratio sets the scale, which keeps the proportions: 200 x 100 in a 100 x 100 box
// scales by 0.5 to 100 x 50 and is moved up by 25 to centre it.
void fit_box(int tw, int th, float x, float y, float w, float h, float* out) {
  const float sx = w / tw, sy = h / th;
  const float scale = sx < sy ? sx : sy;
  out[2] = tw * scale;
  out[3] = th * scale;
  out[0] = x + (w - out[2]) * 0.5f;
  out[1] = y + (h - out[3]) * 0.5f;
}

}  // namespace

// Fits the whole texture, padding included, whereas drawTo() shows just the image part.
void dazImage::drawFit(float x, float y, float bw, float bh) {
  if (!tex_id || tex_w <= 0 || tex_h <= 0) return;
  float b[4];
  fit_box(tex_w, tex_h, x, y, bw, bh, b);
  textured_quad(tex_id, b, 0.0f, 0.0f, 1.0f, 1.0f);
}

void dazImage::reverseDrawFit(float x, float y, float bw, float bh) {
  if (!tex_id || tex_w <= 0 || tex_h <= 0) return;
  float b[4];
  fit_box(tex_w, tex_h, x, y, bw, bh, b);
  textured_quad(tex_id, b, 0.0f, 1.0f, 1.0f, 0.0f);
}

// points holds three floats a vertex and uv two. The uv values run from 0 to 1 over the image and
// are scaled here to its share of the texture.
void dazImage::draw3D(const float* points, int n, const float* uv, const float* normal) {
  if (!tex_id || !points || !uv || n < 1) return;
  const float sx = static_cast<float>(w) / tex_w, sy = static_cast<float>(h) / tex_h;
  textured_polygon(tex_id, points, n, uv, normal, sx, sy, false);
}

void dazImage::reverseDraw3D(const float* points, int n, const float* uv, const float* normal) {
  if (!tex_id || !points || !uv || n < 1) return;
  const float sx = static_cast<float>(w) / tex_w, sy = static_cast<float>(h) / tex_h;
  textured_polygon(tex_id, points, n, uv, normal, sx, sy, true);
}

// Draws through FLTK, not GL, and needs the pixels in memory, so an image already turned into a
// texture draws nothing. FLTK puts the first row at the top, so one loaded with flip appears
// upside down.
void dazImage::flDraw(int x, int y, bool centred) {
  if (!pixels) return;
  if (centred) {
    x -= static_cast<int>(w * 0.5);
    y -= static_cast<int>(h * 0.5);
  }
  fl_draw_image(pixels, x, y, w, h, depth, 0);
}

// Copies src over this image with its first pixel at (x, y); negative positions count as 0. With a
// save path the work is done on a copy that is written as PNG, and this image stays unchanged. The
// answer is 1 on success, -1 when either image lacks pixels, -10 when memory runs out, or else
// PngSaveImage's code.
int dazImage::paste(dazImage* src, int x, int y, const char* save_path) {
  if (!src || !src->pixels || !pixels) return -1;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  unsigned char* target = pixels;
  const size_t size = static_cast<size_t>(w) * h * depth;
  if (save_path) {
    target = static_cast<unsigned char*>(malloc(size));
    if (!target) return -10;
    memcpy(target, pixels, size);
  }
  // The last column and row of the destination are never written.
  int cols = src->w, rows = src->h;
  // In a destination 10 wide, a source 8 wide at x = 4 is cut to 5 columns, 4 to 8. A position
  // beyond the edge gives a count of zero or less, and the loops then copy nothing.
  if (cols > w - x - 1) cols = w - x - 1;
  if (rows > h - y - 1) rows = h - y - 1;
  // RGBA onto RGB copies the three colours; RGB onto RGBA leaves the destination's alpha as it
  // was.
  const int bytes = src->depth < depth ? src->depth : depth;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const unsigned char* s = src->pixels + (static_cast<size_t>(r) * src->w + c) * src->depth;
      // Alpha acts as a switch: fully transparent pixels are skipped, and the others replace the
      // destination without blending.
      if (src->depth == 4 && s[3] == 0) continue;
      unsigned char* d = target + (static_cast<size_t>(y + r) * w + (x + c)) * depth;
      memcpy(d, s, static_cast<size_t>(bytes));
    }
  }
  if (!save_path) return 1;
  const int result = PngSaveImage(save_path, target, w, h, depth, false);
  free(target);
  return result;
}

// ---- The image list ----

void daz_image_init() {
  if (!dazImage_list)
    dazImage_list = static_cast<dazImage**>(calloc(kDazImageListSize, sizeof(dazImage*)));
  // This query and the next need a current GL context.
  gl_non_power_of_two_supported = isExtensionSupported("GL_ARB_texture_non_power_of_two");
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_max_texture_size);
  printf("\n GL_ARB_texture_non_power_of_two : %i\n GL_max_texture_size %i",
         gl_non_power_of_two_supported, gl_max_texture_size);
  fflush(stdout);
  nb_allocated_images = 0;
}

// Gives out one shared image per path and counts its users, so each successful call needs its own
// daz_image_delete. Paths are compared as text: two spellings of the same file load twice. A path
// already listed returns the image as first loaded, whatever flip says now.
dazImage* daz_image_new(const char* path, bool flip, bool texture, int) {
  if (!path) return nullptr;
  if (!dazImage_list) {
    dazImage_list = static_cast<dazImage**>(calloc(kDazImageListSize, sizeof(dazImage*)));
    if (!dazImage_list) return nullptr;
  }
  for (int i = 0; i < kDazImageListSize; ++i) {
    dazImage* img = dazImage_list[i];
    if (img && img->file_name && strcmp(img->file_name, path) == 0) {
      // This frees the pixels for the earlier users of the image too, since they share the object.
      if (texture && !img->tex_id) img->setTexture();
      ++img->ref_count;
      return img;
    }
  }
  if (access(path, R_OK) != 0) {
    fprintf(stderr, "\n daz_image_new : filename not accessible (%s)", path);
    fflush(stderr);
    return nullptr;
  }
  // A free place is sought before loading, so a full list costs no decoding.
  int slot = -1;
  for (int i = 0; i < kDazImageListSize && slot < 0; ++i)
    if (!dazImage_list[i]) slot = i;
  if (slot < 0) {
    fprintf(stderr, "\n daz_image_new : image list FULL (%i images maximum)", kDazImageListSize);
    fflush(stderr);
    return nullptr;
  }
  dazImage* img = dazImage::loadFromFile(path, flip);
  if (!img) {
    fprintf(stderr, "\n daz_image_new - error : loading failed %s", path);
    fflush(stderr);
    return nullptr;
  }
  if (texture && !img->setTexture()) {
    fprintf(stderr, "\n daz_image_new: error creating texture (%s %ix%ix%i)", path, img->w, img->h,
            img->depth);
    fflush(stderr);
    // The image has no slot yet, so its destructor leaves the list alone.
    delete img;
    return nullptr;
  }
  dazImage_list[slot] = img;
  img->slot = slot;
  img->filename(path);
  img->ref_count = 1;
  return img;
}

// Drops one reference and deletes the image with the last one; the destructor then frees its place
// in the list. An image that was never counted goes at the first call.
void daz_image_delete(dazImage* image) {
  if (!image) return;
  if (--image->ref_count <= 0) delete image;
}

void daz_image_clean() {
  if (dazImage_list) {
    // Listed images are deleted whatever their reference count, so pointers still held elsewhere
    // become invalid.
    for (int i = 0; i < kDazImageListSize; ++i) delete dazImage_list[i];
    free(dazImage_list);
    dazImage_list = nullptr;
  }
  // What remains was made outside the list, for example by daz_image_from_zone, and has not been
  // deleted.
  if (nb_allocated_images >= 1) {
    fprintf(stderr, "\n daz_image_clean: Leak in cleaning images (%i)", nb_allocated_images);
    fflush(stderr);
  }
  nb_allocated_images = 0;
}

int daz_image_tex_id(GLuint texture) {
  if (!dazImage_list) return -1;
  for (int i = 0; i < kDazImageListSize; ++i)
    if (dazImage_list[i] && dazImage_list[i]->tex_id == texture) return i;
  return -1;
}

const char* daz_image_tex_filename(GLuint texture) {
  const int i = daz_image_tex_id(texture);
  return i < 0 ? nullptr : dazImage_list[i]->file_name;
}

const char* daz_image_date_filename(const char*) { return nullptr; }

// ---- Textures ----

GLuint daz_texture_for_data(const unsigned char* pixels, int w, int h, int depth, int* texW,
                            int* texH) {
  if (w <= 0 || h <= 0 || !readable_depth(depth)) {
    fprintf(stderr, "\n daz_texture_for_data error : bad image (%ix%ix%i)", w, h, depth);
    fflush(stderr);
    return 0;
  }
  // Asks for the limit itself when daz_image_init has not run.
  if (gl_max_texture_size <= 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_max_texture_size);
  int tw = w, th = h;
  // Without the extension, a 100 x 60 image gets a 128 x 64 texture; a 64 x 32 one keeps its size.
  if (!gl_non_power_of_two_supported && !(is_power_of_two(w) && is_power_of_two(h))) {
    tw = next_power_of_two(w);
    th = next_power_of_two(h);
  }
  if (tw > gl_max_texture_size || th > gl_max_texture_size) {
    fprintf(stderr, "\n daz_texture_for_data error : Size problem (MaxSize : %i), (%ix%ix%i)",
            gl_max_texture_size, tw, th, depth);
    fflush(stderr);
    return 0;
  }
  const bool padded = tw != w || th != h;
  unsigned char* zeros = nullptr;
  const unsigned char* source = pixels;
  // The zero buffer serves two cases: null pixels, which give an all-zero texture, and padded
  // images, whose real rows are put in afterwards.
  if (!pixels || padded) {
    zeros = static_cast<unsigned char*>(calloc(static_cast<size_t>(tw) * th, depth));
    if (!zeros) return 0;
    source = zeros;
  }
  const GLenum format = depth == 3 ? GL_RGB : GL_RGBA;
  // An error left by earlier drawing must not be taken for this upload's.
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // The source here is either the zero buffer or an unpadded image, so its rows are tw pixels long
  // in both cases.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, tw);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), tw, th, 0, format, GL_UNSIGNED_BYTE,
               source);
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    // A failed upload leaves no texture behind, and the returned id is 0.
    glDeleteTextures(1, &id);
    id = 0;
    fprintf(stderr, "\n daz_texture_for_data error : glTexImage2D (%i %i %i) error 0x%x : %s", depth,
            tw, th, err, reinterpret_cast<const char*>(gluErrorString(err)));
    fflush(stderr);
  }
  free(zeros);
  if (id && pixels && padded) {
    // The image fills the lower left corner; the padding stays black and clear.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
  }
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  if (texW) *texW = tw;
  if (texH) *texH = th;
  return id;
}

// ---- Zones of the back buffer ----

namespace {

// Reads the zone into a new buffer; null on failure.
unsigned char* read_zone(int x, int y, int w, int h, int depth, bool bgr) {
  unsigned char* buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(w) * depth * h));
  if (!buffer) return nullptr;
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ROW_LENGTH, w);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
  GLenum format;
  if (bgr)
    format = depth < 4 ? GL_BGR : GL_BGRA;
  else
    format = depth < 4 ? GL_RGB : GL_RGBA;
  // The back buffer holds the finished drawing only until the buffers are swapped, so the zone
  // must be read before that.
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, w, h, format, GL_UNSIGNED_BYTE, buffer);
  glPopClientAttrib();
  return buffer;
}

}  // namespace

dazImage* daz_image_from_zone(int x, int y, int w, int h, int depth, bool texture) {
  if (w <= 0 || h <= 0 || !readable_depth(depth)) {
    fprintf(stderr, "\n daz_image_from_zone : error bad zone (%ix%ix%i)", w, h, depth);
    fflush(stderr);
    return nullptr;
  }
  unsigned char* buffer = read_zone(x, y, w, h, depth, false);
  if (!buffer) return nullptr;
  dazImage* img = new dazImage(buffer, w, h, depth);
  // Counted but not listed: daz_image_delete releases it, while daz_image_clean does not delete
  // it.
  img->ref_count = 1;
  // If the upload fails, the image is still returned with its pixels, and tex_id stays 0.
  if (texture) img->setTexture();
  return img;
}

int daz_image_save(const char* path, int x, int y, int w, int h, int depth, bool bgr) {
  if (!readable_depth(depth)) {
    fprintf(stderr, "\n daz_image_save : error depth %i (3 or 4 only)", depth);
    fflush(stderr);
    return -6;
  }
  // Sizes are cut down to a multiple of 4: 1023 becomes 1020, and a side below 4 becomes 0 and is
  // refused.
  w = w > 0 ? w - w % 4 : 0;
  h = h > 0 ? h - h % 4 : 0;
  if (w == 0 || h == 0) {
    fprintf(stderr, "\n daz_image_save : error empty zone (%ix%i)", w, h);
    fflush(stderr);
    return -6;
  }
  unsigned char* buffer = read_zone(x, y, w, h, depth, bgr);
  if (!buffer) {
    fprintf(stderr, "\n daz_image_save : memory error");
    fflush(stderr);
    return -10;
  }
  // PNG stores the top row first, GL the bottom one.
  daz_reverse_rgb_rows(buffer, w, h, depth);
  const int result = PngSaveImage(path, buffer, w, h, depth, bgr);
  free(buffer);
  return result;
}

// ---- PNG ----

namespace {

void png_fail(const char* what) {
  fprintf(stderr, "\n PngSaveImage : error %s", what);
  fflush(stderr);
}

// The libpng part, kept apart from anything with a destructor because libpng
// reports its errors by jumping back to the setjmp below.
int png_write_rows(FILE* fp, png_bytep* rows, int w, int h, int depth, bool bgr) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    png_fail("in png_create_write_struct");
    return -2;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    png_fail("in png_create_info_struct");
    return -3;
  }
  // Any libpng error in the calls below comes back here with a nonzero value. The row array and
  // the file belong to the caller, so only the libpng structures are released.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    png_fail("while writing the image");
    return -5;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               depth == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Tells libpng that the rows hold blue first; it swaps them while writing. It has to be set
  // before the rows are written.
  if (bgr) png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 1;
}

}  // namespace

// Writes packed rows, top row first, and answers 1 on success. The negative codes are -6 for a bad
// size or depth, -1 when the file cannot be opened, -4 when the row table cannot be allocated, and
// -2, -3 or -5 for errors while encoding or writing.
int PngSaveImage(const char* path, unsigned char* pixels, int w, int h, int depth, bool bgr) {
  if (!pixels || w <= 0 || h <= 0 || !readable_depth(depth)) {
    png_fail("bad image (size or depth)");
    return -6;
  }
  FILE* fp = path ? fopen(path, "wb") : nullptr;
  if (!fp) {
    fprintf(stderr, "\n PngSaveImage : error unable to open/write file");
    fflush(stderr);
    return -1;
  }
  png_bytep* rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * static_cast<size_t>(h)));
  if (!rows) {
    fclose(fp);
    remove(path);
    png_fail("in ppbRowPointers allocation");
    return -4;
  }
  for (int i = 0; i < h; ++i) rows[i] = pixels + static_cast<size_t>(i) * depth * w;
  int result = png_write_rows(fp, rows, w, h, depth, bgr);
  free(rows);
  // A full disk may only show when the buffered bytes are written.
  const bool flushed = fflush(fp) == 0;
  const bool closed = fclose(fp) == 0;
  // An encoding error keeps its own code; a write error found only now turns success into -5.
  if (result == 1 && !(flushed && closed)) {
    png_fail("while writing the file");
    result = -5;
  }
  // A partly written file is no image: it is not left behind.
  if (result != 1) remove(path);
  return result;
}

void daz_reverse_rgb_rows(unsigned char* pixels, int w, int h, int depth) {
  if (!pixels || w <= 0 || h <= 1 || depth <= 0) return;
  const size_t line = static_cast<size_t>(w) * depth;
  unsigned char* tmp = static_cast<unsigned char*>(malloc(line));
  if (!tmp) return;
  // Swaps rows from both ends inwards: with 5 rows, 0 with 4 and 1 with 3, and row 2 stays in
  // place.
  for (int i = 0; i < h / 2; ++i) {
    unsigned char* a = pixels + line * i;
    unsigned char* b = pixels + line * (h - 1 - i);
    memcpy(tmp, a, line);
    memcpy(a, b, line);
    memcpy(b, tmp, line);
  }
  free(tmp);
}

// Exchanges the first and third byte of each pixel in place, turning RGB into BGR or back; an
// alpha byte is not touched. Rows must be packed.
void swapRgb(unsigned char* pixels, int w, int h, int depth) {
  if (!pixels || depth < 3) return;
  const size_t n = static_cast<size_t>(w) * h;
  for (size_t i = 0; i < n; ++i) {
    unsigned char* p = pixels + i * depth;
    const unsigned char t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
}

// ---- Image files ----

Fl_Image* daz_fl_image(const char* path, bool for_gl) {
  if (!path || access(path, R_OK) != 0) {
    fprintf(stderr, "\nzgl_fl_image: Unable to access/read %s", path ? path : "(null)");
    fflush(stderr);
    return nullptr;
  }
  const char* ext = daz_filename_ext(path);
  Fl_Image* img = nullptr;
  if (has_extension(ext, "gif"))
    img = new Fl_GIF_Image(path);
  else if (has_extension(ext, "png"))
    img = new Fl_PNG_Image(path);
  else if (has_extension(ext, "jpg") || has_extension(ext, "jpeg"))
    img = new Fl_JPEG_Image(path);
  else if (has_extension(ext, "bmp"))
    img = new Fl_BMP_Image(path);
  else if (has_extension(ext, "psd"))
    img = new Fl_PSD_Image(path, nullptr, 0);
  if (!img || !for_gl) return img;
  img = pixmap_as_rgb(img);
  if (!img) return nullptr;
  if (img->w() > 0 && img->h() > 0 && img->count() >= 1 && img->data()[0] && img->d() > 0) {
    // Rows bottom-up for GL; the pixels belong to the image just made.
    unsigned char* px = const_cast<unsigned char*>(
        reinterpret_cast<const unsigned char*>(img->data()[0]));
    // The row swap steps by w * d bytes, so it is applied only to rows without padding.
    if (img->ld() == 0 || img->ld() == img->w() * img->d())
      daz_reverse_rgb_rows(px, img->w(), img->h(), img->d());
  }
  return img;
}
