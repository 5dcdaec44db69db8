#include "video/sources/mpeg.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "video/sources/bitio.h"
#include "video/sources/frames.h"
#include "video/sources/bsequence.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/param.h"
#include "video/sources/pframe.h"
#include "video/sources/postdct.h"

BitWriter* bb = nullptr;
EncoderFrame* the_frame = nullptr;
int framesCount = 0;
int firstFrameDone = 0;
EncoderFrame* pastRefFrame = nullptr;
EncoderFrame* futureRefFrame = nullptr;
int gopSize = 100;
int currentGOP = 0;
int num_gop = 0;
int mult_seq_headers = 0;
int tc_hrs = 0, tc_min = 0, tc_sec = 0, tc_pict = 0, tc_extra = 0;
int totalFramesSent = 0;
int frameRate = 5;
int frameRateRounded = 30;
int frameRateInteger = 1;
int aspectRatio = 1;
int32_t bit_rate_header = -1;
int32_t buf_size = -1;
int realStart = 0, realEnd = 2147483647;
int referenceFrameGiven = 0;
void (*onFrameCoded)(const EncoderFrame* frame) = nullptr;

namespace {

std::string bitRateFileName;

}  // namespace

void SetGOPSize(int size) { gopSize = size; }

int SetReferenceFrameType(const char* type) {
  if (strcmp(type, "ORIGINAL") == 0) {
    referenceFrame = ORIGINAL_FRAME;
  } else if (strcmp(type, "DECODED") == 0) {
    referenceFrame = DECODED_FRAME;
  } else {
    fprintf(stderr, "ERROR:  Illegal reference frame type: '%s'\n", type);
    return 0;
  }
  referenceFrameGiven = 1;
  return 1;
}

void SetFrameRate() {
  static const int rounded[9] = {0, 24, 24, 25, 30, 30, 50, 60, 60};
  if (frameRate < 1 || frameRate > 8) return;
  frameRateRounded = rounded[frameRate];
  frameRateInteger = (frameRate == 1 || frameRate == 4 || frameRate == 7) ? 0 : 1;
}

const char* SetBitRateFileName(const char* name) {
  bitRateFileName = name ? name : "";
  return bitRateFileName.c_str();
}

int NonLocalRefFrame(int) { return 0; }

void IncrementTCTime() {
  totalFramesSent++;
  tc_pict++;
  if (tc_pict >= frameRateRounded) {
    tc_pict = 0;
    tc_sec++;
    if (tc_sec == 60) {
      tc_sec = 0;
      tc_min++;
      if (tc_min == 60) {
        tc_min = 0;
        tc_hrs++;
      }
    }
    if (!frameRateInteger) {
      tc_extra += frameRateRounded;
      if (tc_extra > 1000) {
        tc_pict++;
        tc_extra -= 1001;
      }
    }
  }
}

int ProcessRefFrame(EncoderFrame* frame, BitWriter* bw) {
  if (frame->id < realStart) return 1;
  bool coded = frame->id >= realStart && frame->id <= realEnd;
  // A P frame needs a past reference; without one (a forced type before the
  // first I) it is coded as an I frame.
  if (frame->type != TYPE_IFRAME && !pastRefFrame) frame->type = TYPE_IFRAME;
  if (frame->type == TYPE_IFRAME) {
    // The B frames held before this I are coded right after it and open its
    // group; counting them here keeps a group to gopSize frames in display
    // order, and every I picture of a pattern of gopSize frames opens one.
    if (currentGOP + BFrames_Pending() >= gopSize) {
      int closed = (frame->id == totalFramesSent || !pastRefFrame) ? 1 : 0;
      if (num_gop != 0 && mult_seq_headers != 0 && num_gop % mult_seq_headers == 0) {
        Mhead_GenSequenceHeader(bw, static_cast<uint32_t>(Fsize_x), static_cast<uint32_t>(Fsize_y),
                                aspectRatio, frameRate, bit_rate_header, buf_size, 1,
                                customQtable ? qtable : nullptr,
                                customNIQtable ? niqtable : nullptr, nullptr, 0, nullptr, 0);
      }
      num_gop++;
      Mhead_GenGOPHeader(bw, 0, tc_hrs, tc_min, tc_sec, tc_pict, closed, 0, nullptr, 0, nullptr, 0);
      currentGOP -= gopSize;
      SetGOPStartTime(pastRefFrame ? pastRefFrame->id + 1 : 0);
    }
    if (coded) GenIFrame(bw, frame);
  } else if (coded) {
    GenPFrame(bw, frame, pastRefFrame);
  }
  if (coded && onFrameCoded) onFrameCoded(frame);
  currentGOP++;
  IncrementTCTime();
  // The past reference goes back to the pool once the B frames held before
  // this frame have been coded against it: the caller frees it.
  return 1;
}
