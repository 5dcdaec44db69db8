/*
 * Queues B frames in input order in one file-wide list of pointers. The list is drained either by
 * coding each frame between two given references and freeing it at once, or by making each frame
 * the new future reference in turn.
 */
#include "video/sources/bsequence.h"

#include <vector>

#include "video/sources/bframe.h"
#include "video/sources/frames.h"
#include "video/sources/mpeg.h"

namespace {

std::vector<EncoderFrame*> held;

}  // namespace

int FramesNeededForPattern(const char* pattern, int length) {
  // Runs are measured over two repetitions, so that a run at the end of the
  // pattern joins the one at its start.
  int longest = 0, run = 0;
  for (int i = 0; i < 2 * length; i++) {
    if (pattern[i % length] == 'b') {
      run++;
      if (run > longest) longest = run;
    } else {
      run = 0;
    }
  }
  // An all-'b' pattern never breaks the run, so "bbb" counts 6 over both repetitions, is capped to
  // 3 and gives 5.
  if (longest > length) longest = length;
  return 2 + longest;
}

void BFrames_Hold(EncoderFrame* frame) { held.push_back(frame); }

int BFrames_Pending() { return static_cast<int>(held.size()); }

void BFrames_CodePending(BitWriter* bw, EncoderFrame* past, EncoderFrame* future) {
  for (EncoderFrame* frame : held) {
    frame->type = TYPE_BFRAME;
    GenBFrame(bw, frame, past, future);
    currentGOP++;
    IncrementTCTime();
    Frame_Free(frame);
  }
  held.clear();
}

void BFrames_CodeAsP(BitWriter* bw) {
  std::vector<EncoderFrame*> frames;
  frames.swap(held);
  for (EncoderFrame* frame : frames) {
    frame->type = futureRefFrame ? TYPE_PFRAME : TYPE_IFRAME;
    pastRefFrame = futureRefFrame;
    futureRefFrame = frame;
    the_frame = frame;
    ProcessRefFrame(frame, bw);
    // The older reference is released only now, since it had to outlive the coding of the frame
    // that follows it.
    if (pastRefFrame) Frame_Free(pastRefFrame);
  }
}

void BFrames_Reset() { held.clear(); }
