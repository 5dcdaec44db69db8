// The decoder's buffer of the MPEG-1 video standard (the video buffering
// verifier) at a constant rate, run over a stream from its bytes alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace video_test {

// One picture of a stream, positions in bits from the start of the stream.
struct VbvPicture {
  int64_t start = 0;          // first bit of the headers that come before it
  int64_t startCodeEnd = 0;   // just after its picture start code
  int64_t end = 0;            // where the next picture's headers (or the stream) end it
  uint32_t vbvDelay = 0xffff;
};

// The pictures of a stream with their vbv_delay fields.
std::vector<VbvPicture> vbvPictures(const std::vector<unsigned char>& stream);

// What the buffer model found: pictures whose bits had not all arrived when
// the picture is decoded (underflow), pictures before whose decoding the
// buffer held more than its size (overflow), and decoding times that do not
// follow the picture rate (a vbv_delay that is not the constant-rate one, or
// 0xFFFF).
struct VbvReport {
  int underflows = 0, overflows = 0, badDelays = 0;
  int64_t fullestBits = 0;  // the most the buffer held
  std::string log;          // one line per fault
};

// Bits enter at `rate` bits per second into a buffer of `bufferBits`; picture
// n leaves, with every bit before the next picture's headers, vbv_delay / 90000
// seconds after its start code arrived; pictures follow one another at
// `picturesPerSecond`.
VbvReport runVbv(const std::vector<VbvPicture>& pictures, int64_t rate, int64_t bufferBits,
                 double picturesPerSecond);

}  // namespace video_test
