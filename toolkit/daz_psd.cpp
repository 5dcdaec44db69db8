/*
 * Turns the sections of a PSD file into one interleaved pixel buffer for the FLTK base class. The
 * constructor calls the section readers in file order on the shared `file`; they seek by the
 * declared lengths, so that the next reader starts in the right place. The layer reader decides
 * what follows: a named layer is the finished image, otherwise the merged image is decoded,
 * sometimes into pixels that already hold the first layer's alpha. A failure on the way drops the
 * buffer and leaves the image empty.
 */
#include "toolkit/daz_psd.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Big-endian readers; each returns false at end of file.
bool read_bytes(FILE* f, void* out, size_t n) { return fread(out, 1, n, f) == n; }

bool read_u16(FILE* f, int& v) {
  unsigned char b[2];
  if (!read_bytes(f, b, 2)) return false;
  v = (b[0] << 8) | b[1];
  return true;
}

bool read_s16(FILE* f, int& v) {
  if (!read_u16(f, v)) return false;
  // Values from 0x8000 up are negative: 0xFFFF becomes 65535 - 65536 = -1, the id of a layer's
  // alpha channel.
  if (v >= 0x8000) v -= 0x10000;
  return true;
}

bool read_s32(FILE* f, long& v) {
  unsigned char b[4];
  if (!read_bytes(f, b, 4)) return false;
  const uint32_t u = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  v = static_cast<long>(static_cast<int32_t>(u));
  return true;
}

bool read_u32(FILE* f, long& v) {
  unsigned char b[4];
  if (!read_bytes(f, b, 4)) return false;
  v = static_cast<long>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                        b[3]);
  return true;
}

// fseek accepts a position past the end of the file, so a true result does not prove that the
// bytes exist; the next read shows it.
bool skip(FILE* f, long n) { return n >= 0 && fseek(f, n, SEEK_CUR) == 0; }

bool seek_to(FILE* f, long pos) { return pos >= 0 && fseek(f, pos, SEEK_SET) == 0; }

// Reads `count` raw bytes into out[0], out[stride], ...
bool read_raw(FILE* f, unsigned char* out, long count, int stride) {
  for (long i = 0; i < count; ++i) {
    const int c = fgetc(f);
    if (c == EOF) return false;
    if (out) out[i * stride] = static_cast<unsigned char>(c);
  }
  return true;
}

}  // namespace

bool daz_packbits_decode(FILE* f, unsigned char* out, long count, int stride) {
  long written = 0;
  while (written < count) {
    const int header = fgetc(f);
    if (header == EOF) return false;
    // Headers from 128 up stand for negative numbers: 2 copies the next 3 bytes, 254 becomes -2
    // and repeats the next byte 3 times, and 128 becomes -128, which does nothing.
    const int n = header >= 128 ? header - 256 : header;
    if (n >= 0) {
      // A literal run: n + 1 bytes, kept only while the row has room.
      for (int i = 0; i <= n; ++i) {
        const int c = fgetc(f);
        if (c == EOF) return false;
        if (written < count) {
          if (out) out[written * stride] = static_cast<unsigned char>(c);
          ++written;
        }
      }
    } else if (n != -128) {
      const int c = fgetc(f);
      if (c == EOF) return false;
      for (int i = 0; i < 1 - n && written < count; ++i) {
        if (out) out[written * stride] = static_cast<unsigned char>(c);
        ++written;
      }
    }
  }
  return true;
}

// The base starts without data and gets its array, size and depth only after decoding has
// succeeded, so the early returns leave an empty image. `layer_name` stays the caller's pointer
// and is used only while the constructor runs.
Fl_PSD_Image::Fl_PSD_Image(const char* path, const char* name, unsigned long bg)
    : Fl_RGB_Image(nullptr, 0, 0, 3),
      file(nullptr),
      channels(0),
      width(0),
      height(0),
      colour_mode(0),
      layers(nullptr),
      layer_count(0),
      layer_name(name),
      background(bg),
      hres(0.0f),
      vres(0.0f),
      pixels(nullptr),
      depth(0) {
  file = path ? fopen(path, "rb") : nullptr;
  if (!file) return;
  bool ok = readHeader() && skipColourModeData() && readResources();
  if (ok) {
    const int r = readLayerAndMask();
    if (r == 0)
      ok = readMergedImage();
    else
      ok = (r == 1);
  }
  fclose(file);
  file = nullptr;
  if (!ok || !pixels) {
    delete[] pixels;
    pixels = nullptr;
    return;
  }
  array = pixels;
  // Hands the buffer to Fl_RGB_Image, whose destructor deletes the array when this flag is set.
  alloc_array = 1;
  w(static_cast<int>(width));
  h(static_cast<int>(height));
  d(depth);
  channels = static_cast<int16_t>(depth);
}

// Only the layer records are freed here; the pixels belong to the base class.
Fl_PSD_Image::~Fl_PSD_Image() { delete[] layers; }

// The fields are set only after the checks pass. Mode 1 is greyscale and mode 3 RGB, each with an
// optional alpha channel, so `channels` is 1 to 4 and can serve as an image depth.
bool Fl_PSD_Image::readHeader() {
  char sig[4];
  int version = 0, ch = 0, bits = 0, mode = 0;
  long h = 0, w = 0;
  if (!read_bytes(file, sig, 4) || memcmp(sig, "8BPS", 4) != 0) return false;
  if (!read_u16(file, version) || version != 1) return false;
  if (!skip(file, 6)) return false;
  if (!read_u16(file, ch) || !read_s32(file, h) || !read_s32(file, w)) return false;
  if (!read_u16(file, bits) || bits != 8) return false;
  if (!read_u16(file, mode)) return false;
  if (mode == 1) {
    if (ch != 1 && ch != 2) return false;
  } else if (mode == 3) {
    if (ch != 3 && ch != 4) return false;
  } else {
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
  channels = static_cast<int16_t>(ch);
  width = w;
  height = h;
  colour_mode = mode;
  return true;
}

bool Fl_PSD_Image::skipColourModeData() {
  long n = 0;
  return read_u32(file, n) && skip(file, n);
}

// Walks the resource blocks, with `left` counting the bytes of the section not yet used, and takes
// only the resolution. The last seek counts from the section's start, so a tail too short for a
// block is passed over.
bool Fl_PSD_Image::readResources() {
  long length = 0;
  if (!read_u32(file, length)) return false;
  const long start = ftell(file);
  long left = length;
  if (length > 8) {
    while (left >= 9) {
      char sig[4];
      int id = 0;
      if (!read_bytes(file, sig, 4) || !read_u16(file, id)) return false;
      const int name_length = fgetc(file);
      if (name_length == EOF) return false;
      // Length byte and text take an even number of bytes.
      const long name_bytes = ((name_length + 1) + 1) & ~1L;
      if (!skip(file, name_bytes - 1)) return false;
      long size = 0;
      if (!read_u32(file, size)) return false;
      const long padded = (size + 1) & ~1L;
      if (padded < 0 || padded > left) return false;
      const long data_start = ftell(file);
      if (id == 1005 && size >= 16) {
        long h = 0, v = 0;
        if (!read_s32(file, h) || !skip(file, 4) || !read_s32(file, v)) return false;
        // The resolution is 16.16 fixed point: 0x00480000 is 4718592, which divided by 65536 gives
        // 72.
        hres = static_cast<float>(h) / 65536.0f;
        vres = static_cast<float>(v) / 65536.0f;
      }
      if (!seek_to(file, data_start + padded)) return false;
      left -= 4 + 2 + name_bytes + 4 + padded;
    }
  }
  return seek_to(file, start + length);
}

int Fl_PSD_Image::readLayerAndMask() {
  long length = 0;
  if (!read_u32(file, length)) return -1;
  const long start = ftell(file);
  // An empty section holds no layer information at all.
  int r = 0;
  if (length >= 4)
    r = readLayerInfo();
  else if (layer_name)
    r = -1;
  if (r < 0) return -1;
  if (r == 0 && length >= 4) {
    // The global mask information, when present, is skipped; the section's
    // length brings the reading to the image data anyway.
    long mask = 0;
    if (read_u32(file, mask)) skip(file, mask);
  }
  // Counts from the section's start, so the merged image is found whatever the layer reader left
  // unread.
  if (!seek_to(file, start + length)) return -1;
  return r;
}

// Without a layer name only the alpha is wanted from here. An image of 1 or 3 channels has none,
// so the layers are passed over; for 2 or 4 channels the first layer is decoded, and
// readMergedImage then overwrites its colours and keeps its alpha. With a name, the chosen layer
// is the final image.
int Fl_PSD_Image::readLayerInfo() {
  if (!layer_name && (channels == 1 || channels == 3)) {
    long n = 0;
    if (!read_u32(file, n) || !skip(file, n)) return -1;
    return 0;
  }
  long length = 0;
  if (!read_u32(file, length)) return -1;
  const long start = ftell(file);
  int count = 0;
  if (length > 0 && !read_s16(file, count)) return -1;
  // The format uses the sign as a flag; -3 still means 3 layer records.
  if (count < 0) count = -count;
  layers = new (std::nothrow) Layer[count > 0 ? count : 1];
  if (!layers) return -1;
  layer_count = count;
  for (int i = 0; i < count; ++i) {
    Layer& l = layers[i];
    int ch = 0;
    if (!read_s32(file, l.top) || !read_s32(file, l.left) || !read_s32(file, l.bottom) ||
        !read_s32(file, l.right) || !read_u16(file, ch))
      return -1;
    if (ch > kMaxLayerChannels) return -1;
    // A layer's rectangle may lie partly outside the image, but never be
    // inverted or larger than any image can be.
    if (l.bottom < l.top || l.right < l.left || l.bottom - l.top > kMaxSide ||
        l.right - l.left > kMaxSide)
      return -1;
    l.channel_count = ch;
    for (int c = 0; c < ch; ++c) {
      int id = 0;
      long len = 0;
      if (!read_s16(file, id) || !read_u32(file, len)) return -1;
      l.channel_id[c] = static_cast<int16_t>(id);
      l.channel_length[c] = len;
    }
    long extra = 0;
    if (!skip(file, 4 + 4 + 4) || !read_u32(file, extra)) return -1;
    const long extra_start = ftell(file);
    long part = 0;
    if (!read_u32(file, part) || !skip(file, part)) return -1;  // mask data
    if (!read_u32(file, part) || !skip(file, part)) return -1;  // blending ranges
    const int name_length = fgetc(file);
    if (name_length == EOF) return -1;
    // The length was read from one byte, so it is at most 255 and leaves room for the terminator
    // in `name`.
    if (!read_bytes(file, l.name, static_cast<size_t>(name_length))) return -1;
    l.name[name_length] = '\0';
    if (!seek_to(file, extra_start + extra)) return -1;
  }
  if (count == 0) {
    if (layer_name) return -1;
    return seek_to(file, start + length) ? 0 : -1;
  }
  // The search can start at 1 because 0 is the default: a name found nowhere selects the first
  // record, and of several layers with the same name the last one wins.
  int chosen = 0;
  if (layer_name)
    for (int i = 1; i < count; ++i)
      if (strcmp(layers[i].name, layer_name) == 0) chosen = i;
  const Layer& layer = layers[chosen];
  if (layer_name) {
    // Channel data follows the records in the same layer order, so the earlier lengths add up to
    // the distance: channels of 100 and 80 bytes in layer 0 put layer 1 at 180.
    long before = 0;
    for (int i = 0; i < chosen; ++i)
      for (int c = 0; c < layers[i].channel_count; ++c) before += layers[i].channel_length[c];
    if (!skip(file, before)) return -1;
  }
  bool colour = channels >= 3;
  bool alpha = false;
  for (int c = 0; c < layer.channel_count; ++c) {
    if (layer.channel_id[c] >= 1) colour = true;
    if (layer.channel_id[c] == -1) alpha = true;
  }
  // Channel ids -1, 0, 1 and 2 give a depth of 4; a lone 0 in a greyscale file gives 1.
  if (!allocatePixels((colour ? 3 : 1) + (alpha ? 1 : 0))) return -1;
  // Must come before the channels are decoded, as they write only where the layer covers the
  // image.
  if (chosen != 0) fillBackground();
  if (!readLayerChannels(layer)) return -1;
  if (!seek_to(file, start + length)) return -1;
  return layer_name ? 1 : 0;
}

bool Fl_PSD_Image::allocatePixels(int d) {
  // PackBits packs at best 128 bytes into 2: a file shorter than that for
  // one plane cannot hold the image it declares, so nothing is allocated.
  const long here = ftell(file);
  if (fseek(file, 0, SEEK_END) != 0) return false;
  const long file_size = ftell(file);
  // An image of 1000 by 640 pixels needs a file of at least 640000 / 64 = 10000 bytes.
  if (!seek_to(file, here) || file_size < width * height / 64) return false;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * d;
  pixels = new (std::nothrow) unsigned char[size];
  if (!pixels) return false;
  memset(pixels, 0, size);
  depth = d;
  return true;
}

void Fl_PSD_Image::fillBackground() {
  const unsigned char r = (background >> 24) & 0xff, g = (background >> 16) & 0xff,
                      b = (background >> 8) & 0xff, a = background & 0xff;
  unsigned char px[4];
  // Greyscale images take the blue byte of the background as their grey level.
  switch (depth) {
    case 1: px[0] = b; break;
    case 2: px[0] = b; px[1] = a; break;
    case 3: px[0] = r; px[1] = g; px[2] = b; break;
    default: px[0] = r; px[1] = g; px[2] = b; px[3] = a; break;
  }
  const long n = width * height;
  for (long i = 0; i < n; ++i) memcpy(pixels + i * depth, px, static_cast<size_t>(depth));
}

// Decodes each channel row by row into a buffer as wide as the layer, then copies the part that
// lies inside the image. Clipped rows must be decoded too, because the next row starts where the
// decoding of this one ends.
bool Fl_PSD_Image::readLayerChannels(const Layer& layer) {
  const long rows = layer.bottom - layer.top;
  const long cols = layer.right - layer.left;
  unsigned char* row = new (std::nothrow) unsigned char[cols > 0 ? cols : 1];
  if (!row) return false;
  bool ok = true;
  for (int c = 0; ok && c < layer.channel_count; ++c) {
    const long channel_start = ftell(file);
    const int id = layer.channel_id[c];
    // -1 marks a channel that is decoded but not stored. Ids 0 to 2 are the colour bytes; ids -1
    // and -2 both go to the last byte of a pixel with alpha, so the later one in the file
    // overwrites the other.
    int byte = -1;
    if (id >= 0 && id <= 2 && id < depth) byte = id;
    if ((id == -1 || id == -2) && (depth == 2 || depth == 4)) byte = depth - 1;
    int compression = 0;
    if (!read_u16(file, compression)) {
      ok = false;
      break;
    }
    // PackBits data begins with a table of 2 bytes per row. It is not needed, as the decoder stops
    // by itself after `cols` bytes.
    if (compression == 1 && !skip(file, rows * 2)) {
      ok = false;
      break;
    }
    for (long r = 0; ok && r < rows; ++r) {
      ok = compression ? daz_packbits_decode(file, row, cols, 1) : read_raw(file, row, cols, 1);
      const long y = layer.top + r;
      if (!ok || byte < 0 || y < 0 || y >= height) continue;
      for (long x = 0; x < cols; ++x) {
        const long px = layer.left + x;
        if (px < 0 || px >= width) continue;
        pixels[(y * width + px) * depth + byte] = row[x];
      }
    }
    // Each channel's data length says where the next one starts, whatever
    // its compression held.
    if (ok && !seek_to(file, channel_start + layer.channel_length[c])) ok = false;
  }
  delete[] row;
  return ok;
}

bool Fl_PSD_Image::readMergedImage() {
  int compression = 0;
  if (!read_u16(file, compression) || compression > 1) return false;
  // When no layer made the pixels, the merged image also gives the alpha.
  const bool own_alpha = !pixels;
  if (!pixels && !allocatePixels(channels)) return false;
  const long plane = width * height;
  // The row table covers all the channels at once: 100 rows of 3 channels take 600 bytes. The
  // packed rows then follow without gaps, so one call can decode a whole plane, and the stride of
  // `depth` interleaves it.
  if (compression == 1 && !skip(file, height * channels * 2)) return false;
  int planes = colour_mode == 3 ? 3 : 1;
  // When a layer made the pixels, the file's alpha plane stays unread and the layer's alpha is
  // kept.
  if (own_alpha && (channels == 2 || channels == 4)) ++planes;
  for (int k = 0; k < planes; ++k) {
    const int byte = (k < depth) ? k : depth - 1;
    unsigned char* out = pixels + byte;
    const bool ok = compression ? daz_packbits_decode(file, out, plane, depth)
                                : read_raw(file, out, plane, depth);
    if (!ok) return false;
  }
  return true;
}
