#include "video/video_sequence.h"

#include <cstdlib>

bool SequencingOn = false;
unsigned char* seqFrameBytes = nullptr;

int bqInitMpegSequence(char* path, int width, int height) { return 0; }

int bqAddMpegFrame(unsigned char* rgb, int width, int height) { return 0; }

// Returns the recording state to idle whatever it was, so a later start finds
// no stale buffer. The encoder's stop is called only while a run is under way;
// it is wired in with the encoder itself.
void bqStopMpegSequence() {
  free(seqFrameBytes);
  seqFrameBytes = nullptr;
  SequencingOn = false;
}
