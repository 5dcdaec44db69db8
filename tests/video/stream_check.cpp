/*
 * Makes synthetic pictures and encoder settings for video tests, then measures what an encoded
 * stream holds and how close its decoded frames come to the source. A picture from testPicture can
 * go through planesOf, which gives it the same planar layout that decodeStream returns, so psnr
 * can compare the two plane by plane. The stream is examined in two ways: ffprobe and ffmpeg run
 * through runCommand, and a direct scan of the start codes in the file's bytes. File paths pass
 * through quote before they enter a shell command. planesOf works through the encoder's global
 * frame size, so it must not overlap other code that uses Fsize_x or Fsize_y.
 */
#include "tests/video/stream_check.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "tests/support/test_env.h"
#include "video/sources/frames.h"
#include "video/sources/readframe.h"

namespace video_test {

std::vector<uint8_t> testPicture(int width, int height, int frame) {
  // Gradients, a slowly moving bright disc and a drifting stripe pattern: smooth
  // enough to compress, with motion for the predicted pictures.
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  // The disc moves right by 2% of the width and down by 1% of the height per frame. At 320x240 its
  // centre is (96, 120) in frame 0 and (160, 144) in frame 10.
  double cx = width * (0.3 + 0.02 * frame), cy = height * (0.5 + 0.01 * frame);
  double r2 = (width / 6.0) * (width / 6.0);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t* p = &rgb[((size_t)y * width + x) * 3];
      double dx = x - cx, dy = y - cy;
      bool disc = dx * dx + dy * dy < r2;
      // Adding 2 * frame to x shifts the stripes two pixels left per frame, against the disc's
      // motion, so no single motion vector fits the whole picture.
      double stripe = 40.0 * std::sin((x + 2.0 * frame) * 0.25) * std::sin(y * 0.15);
      int r = (int)(60 + 120.0 * x / width + stripe);
      int g = (int)(50 + 140.0 * y / height);
      int b = (int)(160 - 100.0 * x / width + stripe / 2);
      if (disc) {
        r = 230;
        g = 200;
        b = 40;
      }
      p[0] = (uint8_t)std::max(0, std::min(255, r));
      p[1] = (uint8_t)std::max(0, std::min(255, g));
      p[2] = (uint8_t)std::max(0, std::min(255, b));
    }
  return rgb;
}

// Converts RGB with the encoder's own SetFrameData, so a later comparison starts from the planes
// that code produces. When the conversion fails, the planes hold no samples.
Planes planesOf(const std::vector<uint8_t>& rgb, int width, int height) {
  int savedX = Fsize_x, savedY = Fsize_y;
  Fsize_Reset();
  EncoderFrame* f = Frame_NewTemporary();
  Planes out;
  if (SetFrameData(f, rgb.data(), (unsigned)width, (unsigned)height, 255)) {
    // The size comes from the globals after the conversion, not from the arguments; the row loops
    // and the chroma halves depend on it.
    out.width = Fsize_x;
    out.height = Fsize_y;
    for (int y = 0; y < Fsize_y; y++) out.y.insert(out.y.end(), f->origY[y], f->origY[y] + Fsize_x);
    for (int y = 0; y < Fsize_y / 2; y++)
      out.cb.insert(out.cb.end(), f->origCb[y], f->origCb[y] + Fsize_x / 2);
    for (int y = 0; y < Fsize_y / 2; y++)
      out.cr.insert(out.cr.end(), f->origCr[y], f->origCr[y] + Fsize_x / 2);
  }
  Frame_FreeTemporary(f);
  // The caller's frame size is put back on success and failure alike, since Fsize_Reset and the
  // conversion work on shared globals.
  Fsize_x = savedX;
  Fsize_y = savedY;
  return out;
}

std::string parameterFile(const std::string& pattern, const std::string& extra,
                          const std::string& inputDir, const std::vector<std::string>& inputList) {
  std::ostringstream s;
  s << "PATTERN " << pattern << "\n"
    << "OUTPUT unused.mpg\n"
    << "GOP_SIZE " << pattern.size() << "\n"
    << "SLICES_PER_FRAME 1\n"
    << "BASE_FILE_FORMAT PPM\n"
    << "INPUT_CONVERT *\n"
    << "INPUT_DIR " << inputDir << "\n"
    << "INPUT\n";
  for (const std::string& line : inputList) s << line << "\n";
  s << "END_INPUT\n"
    << "PIXEL HALF\n"
    << "RANGE 8\n"
    << "PSEARCH_ALG LOGARITHMIC\n"
    << "BSEARCH_ALG CROSS2\n"
    << "IQSCALE 4\n"
    << "PQSCALE 6\n"
    << "BQSCALE 8\n"
    << "REFERENCE_FRAME DECODED\n"
    << extra;
  return s.str();
}

// Error output is merged into out, so a caller can treat unexpected text as a failure. The status
// is -1 when the command did not exit normally, for example when a signal ended it.
CommandResult runCommand(const std::string& command) {
  CommandResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

namespace {

std::string quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The picture types of ffprobe's frame list, one letter per frame.
std::string typesOf(const std::string& csv) {
  std::string types;
  std::istringstream in(csv);
  std::string line;
  while (std::getline(in, line)) {
    // Lines read "frame,<type>" (or the packet's flags for decode order).
    size_t comma = line.find(',');
    if (comma == std::string::npos || line.compare(0, comma, "frame") != 0) continue;
    types += line.substr(comma + 1, 1);
  }
  return types;
}

}  // namespace

ProbeResult probeStream(const std::string& path) {
  ProbeResult r;
  CommandResult display = runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                     "frame=pict_type,coded_picture_number -of csv " + quote(path));
  r.displayTypes = typesOf(display.out);
  r.log = display.out;
  // ffprobe's decode order: its frames sorted by their coded picture numbers.
  {
    std::istringstream in(display.out);
    std::string line;
    // The map's key order does the sorting; a repeated coded number keeps the last type read.
    std::map<int, char> byCoded;
    while (std::getline(in, line)) {
      char type = 0;
      int coded = -1;
      if (sscanf(line.c_str(), "frame,%c,%d", &type, &coded) == 2) byCoded[coded] = type;
    }
    for (const auto& e : byCoded) r.probeDecodeTypes += e.second;
  }
  // Decode order: the picture headers as they come in the stream, read here
  // from the start codes.
  std::string bytes = bq_test::readFile(path);
  int gops = 0;
  std::vector<size_t> starts;
  for (size_t i = 0; i + 5 < bytes.size(); i++) {
    if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
    // The cast matters because plain char may be signed, and 0xB8 would then compare as a negative
    // number.
    if ((uint8_t)bytes[i + 3] == 0xB8) gops++;
    if (bytes[i + 3] != 0) continue;
    uint8_t b0 = (uint8_t)bytes[i + 4], b1 = (uint8_t)bytes[i + 5];
    // The ten bits of temporal reference fill b0 and the top two bits of b1, and the three type
    // bits follow. With b0 = 0x00 and b1 = 0x50 the reference is 1 and the type is 2, a P picture.
    int type = (b1 >> 3) & 7;
    r.decodeTypes += type == 1 ? 'I' : type == 2 ? 'P' : type == 3 ? 'B' : '?';
    r.temporalRefs.push_back((b0 << 2) | (b1 >> 6));
    // A picture that comes before any group header gets -1.
    r.gopOf.push_back(gops - 1);
    starts.push_back(i);
  }
  // A picture's size runs to the next picture's start code, so headers between the two count
  // towards the earlier one, and the last runs to the end of the file. Starts at 100 and 700 in
  // 1000 bytes give 600 and 300.
  for (size_t k = 0; k < starts.size(); k++)
    r.pictureBytes.push_back((int)((k + 1 < starts.size() ? starts[k + 1] : bytes.size()) - starts[k]));
  {
    CommandResult sides = runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                      "frame=pict_type:frame_side_data=side_data_type -of csv " +
                                      quote(path));
    std::istringstream in(sides.out);
    std::string line;
    int frame = -1;
    while (std::getline(in, line)) {
      // The count goes up before the side data is looked for, because both can stand on the same
      // line. The resulting indices are in display order, unlike gopOf, which follows the stream.
      if (line.compare(0, 6, "frame,") == 0) frame++;
      if (line.find("GOP timecode") != std::string::npos && frame >= 0) r.gopStarts.push_back(frame);
    }
  }
  CommandResult size = runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                  "stream=width,height -of csv=p=0 " + quote(path));
  sscanf(size.out.c_str(), "%d,%d", &r.width, &r.height);
  return r;
}

Decoded decodeStream(const std::string& path, int width, int height) {
  Decoded d;
  std::string raw = path + ".yuv";
  CommandResult r = runCommand("ffmpeg -nostdin -y -v error -xerror -err_detect explode -i " +
                               quote(path) + " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p " +
                               quote(raw));
  d.errors = r.out;
  // Any message at all fails the decode, even when ffmpeg exits with 0.
  d.ok = r.status == 0 && r.out.empty();
  std::string bytes = bq_test::readFile(raw);
  size_t frameBytes = (size_t)width * height * 3 / 2;
  if (frameBytes == 0) return d;
  if (bytes.size() % frameBytes != 0) {
    d.ok = false;
    d.errors += "decoded size " + std::to_string(bytes.size()) + " is not a whole number of frames";
  }
  // Whole frames ahead of an incomplete tail are still returned, though ok is already false by
  // then.
  for (size_t off = 0; off + frameBytes <= bytes.size(); off += frameBytes) {
    Planes p;
    p.width = width;
    p.height = height;
    const uint8_t* b = (const uint8_t*)bytes.data() + off;
    // In yuv420p each chroma plane has a quarter of the luma samples: 160x120 gives 19200 + 4800 +
    // 4800 = 28800 bytes per frame.
    size_t ys = (size_t)width * height, cs = ys / 4;
    p.y.assign(b, b + ys);
    p.cb.assign(b + ys, b + ys + cs);
    p.cr.assign(b + ys + cs, b + ys + 2 * cs);
    d.frames.push_back(std::move(p));
  }
  std::remove(raw.c_str());
  return d;
}

// Gives -1 when the planes are empty or differ in size, and 99 for identical ones, where the
// formula would divide by zero. An error of 1 in every sample gives about 48.13 dB.
double psnr(const Planes& want, const Planes& got, int plane) {
  const std::vector<uint8_t>& a = plane == 0 ? want.y : plane == 1 ? want.cb : want.cr;
  const std::vector<uint8_t>& b = plane == 0 ? got.y : plane == 1 ? got.cb : got.cr;
  if (a.size() != b.size() || a.empty()) return -1.0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); i++) {
    double e = (double)a[i] - b[i];
    sum += e * e;
  }
  if (sum == 0) return 99.0;
  double mse = sum / a.size();
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace video_test
