// The flip-book of listed images. It lives apart from the image list because
// it shows its frames through the GL view layer, which programs that only use
// images need not link.
#include <FL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/daz_files.h"
#include "toolkit/daz_glview.h"
#include "toolkit/daz_image.h"

namespace {

struct Frame {
  int x, y;
};

Frame frame_position(const dazImage* img, int cx, int cy) {
  Frame f;
  f.x = cx - static_cast<int>(img->w * 0.5);
  f.y = cy - static_cast<int>(img->h * 0.5);
  if (f.x < 0) f.x = 0;
  if (f.y < 0) f.y = 0;
  return f;
}

void draw_rgb(const unsigned char* pixels, int x, int y, int w, int h, int depth) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(x, y);
  glDrawPixels(w, h, depth < 4 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

}  // namespace

void daz_image_animate(int cx, int cy, int view_w, int view_h, int first, int count,
                       int delay_ms) {
  if (!dazImage_list || count <= 0) return;
  if (delay_ms == 0 || delay_ms > 99999) delay_ms = 500;
  glViewport(0, 0, view_w, view_h);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, view_w, 0, view_h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushAttrib(GL_ENABLE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);

  // The background under the first frame, put back before each later one.
  // Frames share the first frame's size.
  unsigned char* background = nullptr;
  int bw = 0, bh = 0;
  Frame at = {0, 0};
  for (int i = first; i < first + count; ++i) {
    if (i < 0 || i >= kDazImageListSize) continue;
    const dazImage* img = dazImage_list[i];
    // A frame that lives only as a texture has no pixels to draw.
    if (!img || !img->pixels) continue;
    at = frame_position(img, cx, cy);
    if (!background) {
      bw = img->w;
      bh = img->h;
      background = static_cast<unsigned char*>(malloc(static_cast<size_t>(bw) * bh * 3));
      if (!background) {
        printf("\n daz_image_animate: error in memory allocation");
        fflush(stdout);
        break;
      }
      glPixelStorei(GL_PACK_ROW_LENGTH, bw);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      // Unsigned bytes give the background back exactly.
      glReadPixels(at.x, at.y, bw, bh, GL_RGB, GL_UNSIGNED_BYTE, background);
    } else {
      draw_rgb(background, at.x, at.y, bw, bh, 3);
    }
    draw_rgb(img->pixels, at.x, at.y, img->w, img->h, img->depth);
    // Shows the back buffer without running the view's draw function.
    daz_redraw(0);
    daz_sleep(delay_ms);
  }
  if (background) {
    draw_rgb(background, at.x, at.y, bw, bh, 3);
    daz_redraw(0);
    free(background);
  }

  glPopClientAttrib();
  glPopAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
