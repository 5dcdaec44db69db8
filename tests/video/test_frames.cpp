// Frame records: every plane a record holds has its full rows, no two planes
// or records share a byte, and a pool record's planes lie in its own block
// (sanitizer builds keep rows apart on purpose, so that check is left out
// there), at each frame size and after the size changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "video/sources/frames.h"

namespace {

struct Plane {
  void** rows;
  int count;
  int bytes;  // of a row
};

// Every plane of the record as the Frame_Alloc functions make them at the
// frame size in force.
std::vector<Plane> allPlanes(EncoderFrame* f) {
  Frame_AllocPPM(f);
  Frame_AllocYCC(f);
  Frame_AllocBlocks(f);
  Frame_AllocHalf(f);
  Frame_AllocDecoded(f, 1);
  int x = Fsize_x, y = Fsize_y, block = static_cast<int>(sizeof(Block));
  auto p = [](auto** rows, int count, int bytes) {
    return Plane{reinterpret_cast<void**>(rows), count, bytes};
  };
  return {p(f->rgbRows, y, 3 * x),          p(f->origY, y, x),
          p(f->origCr, y / 2, x / 2),       p(f->origCb, y / 2, x / 2),
          p(f->decodedY, y, x),             p(f->decodedCr, y / 2, x / 2),
          p(f->decodedCb, y / 2, x / 2),    p(f->yBlocks, y / 8, x / 8 * block),
          p(f->crBlocks, y / 16, x / 16 * block), p(f->cbBlocks, y / 16, x / 16 * block),
          p(f->halfX, y, x - 1),            p(f->halfY, y - 1, x),
          p(f->halfBoth, y - 1, x - 1)};
}

uint8_t mark(int record, int plane, int row, int col) {
  return static_cast<uint8_t>(record * 101 + plane * 37 + row * 7 + col);
}

void fill(const std::vector<Plane>& planes, int record) {
  for (size_t k = 0; k < planes.size(); k++)
    for (int r = 0; r < planes[k].count; r++) {
      uint8_t* row = static_cast<uint8_t*>(planes[k].rows[r]);
      for (int c = 0; c < planes[k].bytes; c++) row[c] = mark(record, static_cast<int>(k), r, c);
    }
}

// The number of bytes that no longer hold what fill wrote.
int changed(const std::vector<Plane>& planes, int record) {
  int bad = 0;
  for (size_t k = 0; k < planes.size(); k++)
    for (int r = 0; r < planes[k].count; r++) {
      const uint8_t* row = static_cast<const uint8_t*>(planes[k].rows[r]);
      for (int c = 0; c < planes[k].bytes; c++)
        bad += row[c] != mark(record, static_cast<int>(k), r, c);
    }
  return bad;
}

// Rows that lie outside the record's block, or are not 16-byte aligned.
int strayRows(const EncoderFrame* f, const std::vector<Plane>& planes, bool inBlock) {
  int stray = 0;
  for (const Plane& p : planes)
    for (int r = 0; r < p.count; r++) {
      const uint8_t* b = static_cast<const uint8_t*>(p.rows[r]);
      bool inside = f->arena && b >= f->arena && b + p.bytes <= f->arena + f->arenaSize;
      stray += (inBlock && !inside) || (reinterpret_cast<uintptr_t>(b) % 16 != 0);
    }
  return stray;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlanesInBlocks = false;
#else
constexpr bool kPlanesInBlocks = true;
#endif

class FrameRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    savedX_ = Fsize_x;
    savedY_ = Fsize_y;
    savedReference_ = referenceFrame;
  }
  void TearDown() override {
    Frame_Exit();
    Fsize_x = savedX_;
    Fsize_y = savedY_;
    referenceFrame = savedReference_;
  }
  int savedX_ = 0, savedY_ = 0, savedReference_ = 0;
};

TEST_F(FrameRecords, PlanesHoldTheirRowsApartAtEverySize) {
  struct Size {
    int x, y;
  };
  // One macroblock, a small odd count of them, CIF, VGA, and a wide strip.
  const Size sizes[] = {{16, 16}, {48, 32}, {352, 288}, {640, 480}, {1024, 16}};
  referenceFrame = DECODED_FRAME;
  Frame_Init(3);
  EncoderFrame* a = Frame_New(0, 'i');
  EncoderFrame* b = Frame_New(1, 'p');
  ASSERT_TRUE(a && b);
  // The sizes in turn on the same records: each change remakes their planes.
  for (const Size& s : sizes) {
    Fsize_x = s.x;
    Fsize_y = s.y;
    std::vector<Plane> pa = allPlanes(a), pb = allPlanes(b);
    fill(pa, 1);
    fill(pb, 2);
    EXPECT_EQ(changed(pa, 1), 0) << s.x << " x " << s.y;
    EXPECT_EQ(changed(pb, 2), 0) << s.x << " x " << s.y;
    EXPECT_EQ(strayRows(a, pa, kPlanesInBlocks), 0) << s.x << " x " << s.y;
    EXPECT_EQ(strayRows(b, pb, kPlanesInBlocks), 0) << s.x << " x " << s.y;
    EXPECT_NE(a->arena == nullptr, kPlanesInBlocks) << s.x << " x " << s.y;
    // The reference planes are the reconstructed ones.
    EXPECT_EQ(a->refY, a->decodedY);
  }
}

TEST_F(FrameRecords, TemporaryRecordsKeepRowsOfTheirOwn) {
  Fsize_x = 64;
  Fsize_y = 48;
  EncoderFrame* t = Frame_NewTemporary();
  std::vector<Plane> planes = allPlanes(t);
  fill(planes, 3);
  EXPECT_EQ(changed(planes, 3), 0);
  EXPECT_EQ(t->arena, nullptr);
  EXPECT_EQ(strayRows(t, planes, false), 0);
  Frame_FreeTemporary(t);
}

}  // namespace
