// Half-sample rows: the SSE2 and the portable rows give the rounded means of
// the decoder's half-sample predictions, worked here sample by sample, at every
// length (whole steps of 16 and the remainders) on extreme and random rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "video/sources/halfpel.h"

namespace {

TEST(HalfPel, RowsAreTheRoundedMeans) {
  struct Case {
    const char* what;
    int kind;  // 0 all 255, 1 alternating 0 and 255, 2 random
  };
  const Case cases[] = {{"all 255", 0}, {"0 and 255 alternating", 1}, {"random", 2}};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const Case& c : cases)
    for (int n = 1; n <= 70; n++) {
      std::vector<uint8_t> a(n + 1), b(n + 1);
      for (int x = 0; x <= n; x++) {
        a[x] = static_cast<uint8_t>(c.kind == 0 ? 255 : c.kind == 1 ? (x % 2) * 255 : byte(rng));
        b[x] = static_cast<uint8_t>(c.kind == 0 ? 255 : c.kind == 1 ? (1 - x % 2) * 255 : byte(rng));
      }
      std::vector<uint8_t> wantX(n), wantY(n), wantBoth(n);
      for (int x = 0; x < n; x++) {
        wantX[x] = static_cast<uint8_t>((a[x] + a[x + 1] + 1) / 2);
        wantY[x] = static_cast<uint8_t>((a[x] + b[x] + 1) / 2);
        wantBoth[x] = static_cast<uint8_t>((a[x] + a[x + 1] + b[x] + b[x + 1] + 2) / 4);
      }
      typedef void (*RowX)(const uint8_t*, uint8_t*, int);
      typedef void (*RowAB)(const uint8_t*, const uint8_t*, uint8_t*, int);
      for (RowX f : {HalfRowX, HalfRowXPortable, HalfRowXSse2}) {
        std::vector<uint8_t> got(n);
        f(a.data(), got.data(), n);
        EXPECT_EQ(got, wantX) << c.what << " length " << n;
      }
      for (RowAB f : {HalfRowY, HalfRowYPortable, HalfRowYSse2}) {
        std::vector<uint8_t> got(n);
        f(a.data(), b.data(), got.data(), n);
        EXPECT_EQ(got, wantY) << c.what << " length " << n;
      }
      for (RowAB f : {HalfRowBoth, HalfRowBothPortable, HalfRowBothSse2}) {
        std::vector<uint8_t> got(n);
        f(a.data(), b.data(), got.data(), n);
        EXPECT_EQ(got, wantBoth) << c.what << " length " << n;
      }
    }
}

}  // namespace
