// Writing pictures straight into a stream, past the run that would make one.
#pragma once
#include <cstdio>

#include "video/sources/bitio.h"
#include "video/sources/frames.h"
#include "video/sources/mheaders.h"
#include "video/sources/postdct.h"

namespace video_test {

// A bit writer on the open file with a sequence header of the current frame size
// and quantiser tables and a closed group starting at time 0 already written.
inline BitWriter* startStream(FILE* out) {
  BitWriter* bw = Bitio_New(out);
  Mhead_GenSequenceHeader(bw, Fsize_x, Fsize_y, 1, 5, -1, -1, 0, qtable, niqtable, nullptr, 0,
                          nullptr, 0);
  Mhead_GenGOPHeader(bw, 0, 0, 0, 0, 0, 1, 0, nullptr, 0, nullptr, 0);
  SetGOPStartTime(0);
  return bw;
}

}  // namespace video_test
