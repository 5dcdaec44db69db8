// What the bit writer leaves in a file, read back bit by bit for tests that
// compare fast coders with the code-by-code ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "video/sources/bitio.h"

// The bits a real writer puts in a file after `prefix` bits of ones, as a
// string of '0' and '1' (the last byte's padding included).
template <class Code>
std::string writtenBits(int prefix, Code code) {
  FILE* f = tmpfile();
  BitWriter* bw = Bitio_New(f);
  for (int i = 0; i < prefix; i++) Bitio_Write(bw, 1, 1);
  code(bw);
  EXPECT_EQ(Bitio_Flush(bw), 1);
  std::string bits;
  rewind(f);
  for (int c; (c = fgetc(f)) != EOF;)
    for (int k = 7; k >= 0; k--) bits += (c >> k & 1) ? '1' : '0';
  fclose(f);
  return bits;
}
