// The application's entry points into video recording of the main view, and
// the flag that tells the GUI a recording is under way (the main window then
// keeps its size and the view ignores its events).
//
// Nothing in the application starts a recording: the start and add-frame entry
// points do nothing, so only the flag's reads and the stop path are live.
#pragma once

// A recording is under way.
extern bool SequencingOn;
// The frame buffer of a recording (from malloc), owned by these functions.
extern unsigned char* seqFrameBytes;

// Starts a recording into the file: does nothing and answers 0.
int bqInitMpegSequence(char* path, int width, int height);
// Adds one RGB frame: does nothing and answers 0.
int bqAddMpegFrame(unsigned char* rgb, int width, int height);
// Ends a recording: ends the encoder's run when one is under way, then in
// every case frees the frame buffer and clears the flag.
void bqStopMpegSequence();
