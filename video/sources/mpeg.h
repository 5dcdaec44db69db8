// State of an encoding run shared by the encoder's parts: the output stream, the
// frame pattern and the frame-type table, the group-of-pictures and time-code
// counters, and the reference-frame step that codes each I or P frame.
#pragma once
#include <cstdint>

struct BitWriter;
struct EncoderFrame;

extern BitWriter* bb;
extern EncoderFrame* the_frame;
extern int framesCount;
extern int firstFrameDone;
extern EncoderFrame* pastRefFrame;
extern EncoderFrame* futureRefFrame;
extern int gopSize;
extern int currentGOP;
extern int num_gop;
extern int mult_seq_headers;
extern int tc_hrs, tc_min, tc_sec, tc_pict, tc_extra;
extern int totalFramesSent;
extern int frameRate;
extern int frameRateRounded;
extern int frameRateInteger;
extern int aspectRatio;
extern int32_t bit_rate_header;  // rate written into sequence headers, -1 variable
extern int32_t buf_size;
extern int realStart, realEnd;
// The pattern in lower case (i, p, b), its length, and the index of its first i.
extern char* framePattern;
extern int framePatternLen;
extern int firstI;
extern int forceEncodeLast;
// REFERENCE_FRAME was given in the parameter file.
extern int referenceFrameGiven;

struct FrameTableEntry {
  char type;
  FrameTableEntry* nextRef;
  FrameTableEntry* prevRef;
  FrameTableEntry* nextInRun;
  int number;
};
extern FrameTableEntry* frameTable;
extern int use_cache;

// Sets the pattern from PATTERN letters: 1, or 0 with a message.
int SetFramePattern(const char* text);
// 'i', 'p' or 'b': the type of frame n.
char FType_Type(int n);
int FType_FutureRef(int n);
int FType_PastRef(int n);
// Builds the frame table: 1, or -1.
int ComputeFrameTable();
// Drops the frame table and the pattern's state (a new run starts clean).
void FType_Reset();

void SetGOPSize(int size);
// "ORIGINAL" or "DECODED": 1; another word: message and 0.
int SetReferenceFrameType(const char* type);
void SetFrameRate();
const char* SetBitRateFileName(const char* name);
int NonLocalRefFrame(int id);

// Called, when set, with every frame just coded (its reconstruction complete):
// lets a test compare the encoder's own decoded pictures with a decoder's.
extern void (*onFrameCoded)(const EncoderFrame* frame);

void IncrementTCTime();
int ProcessRefFrame(EncoderFrame* frame, BitWriter* bw);
