// Rate control: a fixed bit rate held by a bit target per picture, a virtual
// buffer and the spatial activity of each macroblock, with a model of the
// decoder's buffer that warns of underflow and overflow.
#pragma once
#include <cstdint>

#include "video/sources/mtypes.h"

struct EncoderFrame;

enum { VARIABLE_RATE = 0, FIXED_RATE = 1 };

extern int RateControlMode;
extern int32_t bit_rate;
extern int32_t buffer_size;
extern int32_t VBV_buffer;
// Underflow and overflow warnings given since rate control started.
extern int vbvUnderflows;
extern int vbvOverflows;

// BIT_RATE: fixed rate at the value rounded up to a multiple of 400; a value
// below 1 falls back to variable rate with a message. A rate the stream's
// header cannot carry, or a text that is not a finite number, is refused:
// message and 0.
int setBitRate(const char* text);
// BUFFER_SIZE: the value rounded up to a multiple of 16,384; a value below 1
// gives the default 327,680 with a message. A size the stream's header cannot
// describe, or a text that is not a finite number, is refused: message and 0.
int setBufferSize(const char* text);
int getRateMode();
int32_t getBitRate();
int32_t getBufferSize();

// 1, or -1 when the pattern cannot be counted.
int initRateControl();
int initGOPRateControl();
void targetRateControl(EncoderFrame* frame);
// The scale for the macroblock whose four luminance blocks are given, or -1 when
// it is the scale passed in.
int needQScaleChange(int current, Block blk0, Block blk1, Block blk2, Block blk3);
void incMacroBlockBits(int num);
void MB_RateOut(int type);
void updateRateControl(int type);
int incNumBlocks(int num);
// Picture type codes as in the frame record: 2 I, 3 P, 4 B.
// vbv_delay of the picture being coded, whose start code ends at that stream
// position (in bits): 0xFFFF without a constant rate.
uint32_t vbvDelayOfPicture(int64_t startCodeEnd);
// Restores every rate setting and counter to its start value.
void ResetRateSettings();

// The rate controller's working values, for inspection.
struct RateControlSnapshot {
  int64_t rc_G, rc_R, reactionParameter, d0_i, d0_p, d0_b, rc_Q, Xi, Xp, Xb, current_Tx;
  int mquant, Qscale, MB_cnt, Nx, Ni, Np, Nb;
  float N_act;
  int64_t avg_act;
};
RateControlSnapshot getRateControlSnapshot();
