// The toolkit's image layer: image files loaded into FLTK images, a shared list
// of loaded images with reference counts, their OpenGL textures, drawing them in
// GL views, zones of the back buffer as images, and PNG saving.
#pragma once

#include <FL/gl.h>

class Fl_Image;

// An image as pixel rows (width x height x depth bytes, no row padding) and/or
// a GL texture. Depth is 3 (RGB) or 4 (RGBA) for images from files and zones.
class dazImage {
 public:
  // Takes ownership of `pixels` (malloc'ed); counted in nb_allocated_images.
  dazImage(unsigned char* pixels, int w, int h, int depth);
  virtual ~dazImage();
  dazImage(const dazImage&) = delete;
  dazImage& operator=(const dazImage&) = delete;

  // Frees the pixels and deletes the texture.
  void clear();
  // Replace the stored copy (null clears).
  void filename(const char* name);
  const char* filename() const { return file_name; }
  void date(const char* text);
  const char* date() const { return date_text; }
  // Not supported: -1, nothing changes.
  int resize(int w, int h);

  // Loads a file (daz_fl_image with the flip flag as its GL flag) into a new
  // image outside the list; null on failure.
  static dazImage* loadFromFile(const char* path, bool flip, int unused = 0);
  // Makes the texture from the pixels (which are then freed); the texture id,
  // 0 on failure (the pixels then stay).
  GLuint setTexture();

  // Drawing in the current GL context (textured modes bind and unbind the
  // texture but never enable texturing; without a texture they draw nothing).
  void draw(int x, int y, bool centred = false);
  void drawTo(float x, float y, float w, float h, bool stretch = false);
  void reverseDrawTo(float x, float y, float w, float h, bool stretch = false);
  void drawFit(float x, float y, float w, float h);
  void reverseDrawFit(float x, float y, float w, float h);
  void draw3D(const float* points, int n, const float* uv, const float* normal);
  void reverseDraw3D(const float* points, int n, const float* uv, const float* normal);
  // FLTK image drawing of the pixels; nothing without pixels.
  void flDraw(int x, int y, bool centred = false);
  // Copies `src` into this image at (x, y); with a save path the result goes to
  // that PNG file instead and this image is unchanged. 1, -1 (no pixels), or
  // the PNG writer's error code.
  int paste(dazImage* src, int x, int y, const char* save_path = nullptr);

  unsigned char* pixels;  // null once a texture was made from it
  char* file_name;
  GLuint tex_id;          // 0 = none
  int w;
  int tex_w;              // texture width: w or the next power of two
  int h;
  int tex_h;
  int depth;              // bytes per pixel
  char* date_text;
  int ref_count;
  int slot;               // index in the image list, -1 outside it
  bool flipped;           // rows turned bottom-up for GL at loading
};

// ---- The shared image list ----
constexpr int kDazImageListSize = 500;
extern dazImage** dazImage_list;
// Every dazImage made and not yet destroyed, listed or not.
extern int nb_allocated_images;
// Texture limits read by daz_image_init. Clearing the first makes textures
// padded to powers of two, as on a GL without non-power-of-two support.
extern int gl_non_power_of_two_supported;
extern int gl_max_texture_size;

// Needs a current GL context: allocates the list, reads the texture limits.
void daz_image_init();
// The listed image of that file (reference count + 1), or a newly loaded one;
// null on failure. The last argument is not read.
dazImage* daz_image_new(const char* path, bool flip, bool texture, int unused = 0);
// Gives back one reference; the image is destroyed at 0.
void daz_image_delete(dazImage* image);
// Destroys every listed image and frees the list; reports leaks.
void daz_image_clean();
// Slot of the first listed image with that texture, -1 when none.
int daz_image_tex_id(GLuint texture);
const char* daz_image_tex_filename(GLuint texture);
// Always null.
const char* daz_image_date_filename(const char* path);

// A texture from pixel rows (null pixels: an empty texture); texW / texH
// receive the texture size. The texture name, 0 on failure.
GLuint daz_texture_for_data(const unsigned char* pixels, int w, int h, int depth, int* texW,
                            int* texH);
// The back-buffer zone (depth 3 or 4) as a new image outside the list, rows
// bottom-up; null on failure.
dazImage* daz_image_from_zone(int x, int y, int w, int h, int depth, bool texture);
// Saves the back-buffer zone (w, h lowered to multiples of 4; depth 3 or 4) as
// a PNG whose first row is the top of the zone: 1, or a negative error code.
int daz_image_save(const char* path, int x, int y, int w, int h, int depth, bool bgr);
// Writes pixel rows (first row on top) as a PNG: 1 success; -1 cannot open,
// -2 / -3 libpng structures, -4 row pointers, -5 libpng failed while writing,
// -6 bad arguments (size or depth).
int PngSaveImage(const char* path, unsigned char* pixels, int w, int h, int depth, bool bgr);
// Swaps row i with row h - 1 - i.
void daz_reverse_rgb_rows(unsigned char* pixels, int w, int h, int depth);
// Exchanges the first and third byte of each pixel (depth 3 or more).
void swapRgb(unsigned char* pixels, int w, int h, int depth);
// Loads an image file by extension (gif, png, jpg/jpeg, bmp, psd); with
// for_gl an RGB(A) image with its rows turned bottom-up. Null on failure.
Fl_Image* daz_fl_image(const char* path, bool for_gl);
// Flip-book of listed images first .. first + count - 1 centred on (cx, cy).
void daz_image_animate(int cx, int cy, int view_w, int view_h, int first, int count,
                       int delay_ms);
