// Reader of Photoshop PSD files (8 bits per channel, greyscale or RGB) into an
// FLTK RGB image: the merged image, or one named layer.
#pragma once

#include <FL/Fl_Image.H>

#include <cstdint>
#include <cstdio>

class Fl_PSD_Image : public Fl_RGB_Image {
 public:
  // Reads the file; with a layer name, that layer on the background colour
  // (0xRRGGBBAA) instead of the merged image. A file that cannot be opened,
  // read or is malformed leaves an empty image (width and height 0).
  Fl_PSD_Image(const char* path, const char* layer_name = nullptr, unsigned long background = 0);
  ~Fl_PSD_Image() override;
  Fl_PSD_Image(const Fl_PSD_Image&) = delete;
  Fl_PSD_Image& operator=(const Fl_PSD_Image&) = delete;

  float horizontal_resolution() const { return hres; }
  float vertical_resolution() const { return vres; }

  // Largest width and height a PSD file may declare.
  static constexpr long kMaxSide = 30000;
  static constexpr int kMaxLayerChannels = 32;

  struct Layer {
    long top, left, bottom, right;
    int64_t channel_count;
    int16_t channel_id[kMaxLayerChannels];
    int64_t channel_length[kMaxLayerChannels];
    char name[256];
  };

 private:
  bool readHeader();
  bool skipColourModeData();
  bool readResources();
  // 0 merged image still to read, 1 done, -1 stop.
  int readLayerAndMask();
  int readLayerInfo();
  bool readMergedImage();
  bool allocatePixels(int depth);
  void fillBackground();
  bool readLayerChannels(const Layer& layer);

  FILE* file;
  int16_t channels;
  long width;
  long height;
  int colour_mode;
  Layer* layers;
  int layer_count;
  const char* layer_name;
  unsigned long background;
  float hres;
  float vres;
  unsigned char* pixels;
  int depth;
};

// PackBits: decodes `count` bytes from `f` into out[0], out[stride], ...;
// never writes more than `count` bytes. False at end of file.
bool daz_packbits_decode(FILE* f, unsigned char* out, long count, int stride);
