#include "video/video_sequence.h"

#include <cstdlib>

#include "video/mpeg_encoder.h"

bool SequencingOn = false;
unsigned char* seqFrameBytes = nullptr;

int bqInitMpegSequence(char* path, int width, int height) { return 0; }

int bqAddMpegFrame(unsigned char* rgb, int width, int height) { return 0; }

// Returns the recording state to idle whatever it was, so a later start finds
// no stale buffer. The encoder's run is ended only while a recording is marked.
void bqStopMpegSequence() {
  if (SequencingOn && MPEG_Encoder_Running()) MPEG_Encoder_Stop();
  free(seqFrameBytes);
  seqFrameBytes = nullptr;
  SequencingOn = false;
}
