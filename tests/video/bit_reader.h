// Reads back the bits our encoder writes, for tests that parse what the stream
// holds field by field, the way a decoder does.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace video_test {

class BitReader {
 public:
  explicit BitReader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  uint32_t get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
      size_t byte = pos_ / 8;
      int bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - pos_ % 8)) & 1 : 0;
      v = (v << 1) | static_cast<uint32_t>(bit);
      pos_++;
    }
    return v;
  }
  // The next n bits as a string of '0' and '1'.
  std::string bits(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s.push_back(get(1) ? '1' : '0');
    return s;
  }
  void align() { pos_ = (pos_ + 7) / 8 * 8; }
  size_t position() const { return pos_; }
  void seek(size_t bit) { pos_ = bit; }
  bool atEnd() const { return pos_ >= 8 * bytes_.size(); }

 private:
  const std::vector<unsigned char>& bytes_;
  size_t pos_ = 0;
};

// The bytes of a whole file.
inline std::vector<unsigned char> readFileBytes(const std::string& path) {
  std::vector<unsigned char> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = fgetc(f)) != EOF) out.push_back(static_cast<unsigned char>(c));
  fclose(f);
  return out;
}

// One start code of a stream: its value (the byte after 00 00 01) and the offset
// of the byte after it.
struct StartCode {
  int code;
  size_t offset;
};

inline std::vector<StartCode> startCodes(const std::vector<unsigned char>& b) {
  std::vector<StartCode> out;
  for (size_t i = 0; i + 3 < b.size(); i++)
    if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) out.push_back({b[i + 3], i + 4});
  return out;
}

// The headers of the group and picture layers, in stream order.
struct StreamLayout {
  struct Gop {
    int hours, minutes, seconds, pictures, closed, brokenLink;
    int beforePicture;  // index of the picture that follows
  };
  struct Picture {
    int temporalRef, type;
  };
  int sequenceHeaders = 0;
  int sequenceEnds = 0;
  std::vector<Gop> gops;
  std::vector<Picture> pictures;
  int width = 0, height = 0, aspect = 0, rate = 0, bitRate = 0, vbv = 0, constrained = 0;
  int slices = 0;
};

inline StreamLayout parseLayout(const std::vector<unsigned char>& b) {
  StreamLayout l;
  for (const StartCode& s : startCodes(b)) {
    BitReader r(b);
    r.seek(8 * s.offset);
    if (s.code == 0xB3) {
      if (l.sequenceHeaders++ == 0) {
        l.width = static_cast<int>(r.get(12));
        l.height = static_cast<int>(r.get(12));
        l.aspect = static_cast<int>(r.get(4));
        l.rate = static_cast<int>(r.get(4));
        l.bitRate = static_cast<int>(r.get(18));
        r.get(1);
        l.vbv = static_cast<int>(r.get(10));
        l.constrained = static_cast<int>(r.get(1));
      }
    } else if (s.code == 0xB7) {
      l.sequenceEnds++;
    } else if (s.code == 0xB8) {
      StreamLayout::Gop g;
      r.get(1);
      g.hours = static_cast<int>(r.get(5));
      g.minutes = static_cast<int>(r.get(6));
      r.get(1);
      g.seconds = static_cast<int>(r.get(6));
      g.pictures = static_cast<int>(r.get(6));
      g.closed = static_cast<int>(r.get(1));
      g.brokenLink = static_cast<int>(r.get(1));
      g.beforePicture = static_cast<int>(l.pictures.size());
      l.gops.push_back(g);
    } else if (s.code == 0x00) {
      StreamLayout::Picture p;
      p.temporalRef = static_cast<int>(r.get(10));
      p.type = static_cast<int>(r.get(3));
      l.pictures.push_back(p);
    } else if (s.code >= 0x01 && s.code <= 0xAF) {
      l.slices++;
    }
  }
  return l;
}

}  // namespace video_test
