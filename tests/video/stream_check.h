// Encoding runs for the tests and what ffprobe and ffmpeg make of the streams
// they write: picture types, sizes, decoded planes and their PSNR against the
// planes the encoder coded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace video_test {

// One frame as the encoder's colour conversion makes it: Y, then Cb, then Cr,
// 4:2:0, the size cropped to whole macroblocks.
struct Planes {
  int width = 0, height = 0;
  std::vector<uint8_t> y, cb, cr;
};

// A smooth, moving test picture: RGB bytes, rows top first.
std::vector<uint8_t> testPicture(int width, int height, int frame);
// The planes of an RGB picture through the encoder's own conversion.
Planes planesOf(const std::vector<uint8_t>& rgb, int width, int height);

// The required keywords of a parameter file, with `extra` lines appended;
// input comes from `inputDir` with the list lines given (none: the caller's
// buffers). Keys in `extra` come after, so a repeated key there wins.
std::string parameterFile(const std::string& pattern, const std::string& extra,
                          const std::string& inputDir = ".",
                          const std::vector<std::string>& inputList = {});

// The output of a command and its exit status.
struct CommandResult {
  int status = -1;
  std::string out;
};
CommandResult runCommand(const std::string& command);

// Picture types ("I", "P", "B") in display order (ffprobe) and in decode order
// (from the stream's picture headers, and from ffprobe's coded picture
// numbers), and the size of the stream's pictures.
struct ProbeResult {
  std::string displayTypes, decodeTypes;
  // The decode order as ffprobe numbers the pictures it decodes.
  std::string probeDecodeTypes;
  // Temporal reference of each picture header, in stream order.
  std::vector<int> temporalRefs;
  // The group of pictures (counted from 0) of each picture header.
  std::vector<int> gopOf;
  // Display numbers of the pictures that ffmpeg decodes right after a group
  // header (it gives them the group's time code).
  std::vector<int> gopStarts;
  // Bytes from each picture header to the next (or to the end of the stream).
  std::vector<int> pictureBytes;
  int width = 0, height = 0;
  std::string log;
};
ProbeResult probeStream(const std::string& path);

// Decodes the stream strictly (any error fails) into yuv420p frames.
struct Decoded {
  bool ok = false;
  std::string errors;
  std::vector<Planes> frames;
};
Decoded decodeStream(const std::string& path, int width, int height);

// PSNR in dB of one plane (0 Y, 1 Cb, 2 Cr) of `got` against `want`; 99 for
// identical planes.
double psnr(const Planes& want, const Planes& got, int plane);

}  // namespace video_test
