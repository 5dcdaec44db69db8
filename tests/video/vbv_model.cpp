#include "tests/video/vbv_model.h"

#include <cmath>

#include "tests/video/bit_reader.h"

namespace video_test {

std::vector<VbvPicture> vbvPictures(const std::vector<unsigned char>& stream) {
  std::vector<VbvPicture> out;
  // The first start code after the last picture's data: a sequence header, a
  // group header or a picture start code opens the next picture's bits.
  int64_t headersStart = -1;
  for (const StartCode& s : startCodes(stream)) {
    int64_t at = 8 * (static_cast<int64_t>(s.offset) - 4);
    bool opensPicture = s.code == 0xB3 || s.code == 0xB8 || s.code == 0x00;
    if (opensPicture && headersStart < 0) headersStart = at;
    if (s.code != 0x00) continue;
    if (!out.empty()) out.back().end = headersStart;
    BitReader r(stream);
    r.seek(8 * s.offset + 13);
    VbvPicture p;
    p.start = out.empty() ? 0 : headersStart;
    p.startCodeEnd = 8 * static_cast<int64_t>(s.offset);
    p.vbvDelay = r.get(16);
    p.end = 8 * static_cast<int64_t>(stream.size());
    out.push_back(p);
    headersStart = -1;
  }
  return out;
}

VbvReport runVbv(const std::vector<VbvPicture>& pictures, int64_t rate, int64_t bufferBits,
                 double picturesPerSecond) {
  VbvReport r;
  const double tick = 1.0 / 90000;
  double first = 0;
  for (size_t n = 0; n < pictures.size(); n++) {
    const VbvPicture& p = pictures[n];
    if (p.vbvDelay == 0xffff) {
      r.badDelays++;
      r.log += "picture " + std::to_string(n) + ": vbv_delay 0xFFFF\n";
      continue;
    }
    // Decoding time, and the bits that have entered the buffer by then.
    double t = static_cast<double>(p.startCodeEnd) / rate + p.vbvDelay * tick;
    if (n == 0) first = t;
    double expected = first + n / picturesPerSecond;
    if (std::fabs(t - expected) > 1.5 * tick) {
      r.badDelays++;
      r.log += "picture " + std::to_string(n) + ": decoded at " + std::to_string(t) +
               " s, the picture rate says " + std::to_string(expected) + "\n";
    }
    double arrived = t * rate;
    // Before it leaves the buffer holds what arrived less what earlier
    // pictures took away.
    double held = arrived - static_cast<double>(p.start);
    if (held > r.fullestBits) r.fullestBits = static_cast<int64_t>(held);
    if (held > bufferBits) {
      r.overflows++;
      r.log += "picture " + std::to_string(n) + ": the buffer holds " +
               std::to_string(static_cast<int64_t>(held)) + " bits\n";
    }
    if (static_cast<double>(p.end) > arrived) {
      r.underflows++;
      r.log += "picture " + std::to_string(n) + ": " +
               std::to_string(static_cast<int64_t>(p.end - arrived)) + " bits late\n";
    }
  }
  return r;
}

}  // namespace video_test
