// B frames of an encoding run: a frame the pattern types B is read and held
// until its future reference has arrived and been coded; the held frames are
// then coded as B pictures between the two references. Frames still held when
// the run stops are coded as P pictures, so every frame handed in reaches the
// stream.
#pragma once

struct BitWriter;
struct EncoderFrame;

// Frame records a run needs for the pattern: the two references and the longest
// run of B frames between them (the pattern taken as repeating).
int FramesNeededForPattern(const char* pattern, int length);

// Holds a read B frame.
void BFrames_Hold(EncoderFrame* frame);
// Frames held.
int BFrames_Pending();
// Codes the held frames as B pictures between past (null before the first
// reference: backward prediction only) and future, in input order, and returns
// their records to the pool.
void BFrames_CodePending(BitWriter* bw, EncoderFrame* past, EncoderFrame* future);
// Codes the held frames as P pictures, each predicted from the one before,
// starting from the current future reference; they become the references in
// turn.
void BFrames_CodeAsP(BitWriter* bw);
// Forgets the held frames (their records go with the pool).
void BFrames_Reset();
