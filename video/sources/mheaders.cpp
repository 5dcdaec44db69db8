/*
 * Writes the headers of an MPEG-1 video stream, from the sequence down to the macroblock, as
 * fixed-width fields and variable-length codes sent through the caller's BitWriter. Headers that
 * open with a start code need a byte-aligned position, so most writers here end with padding. Two
 * pieces of state link the calls. SetGOPStartTime records where groups begin, and the picture
 * header numbers its frame from that. The slice header records the quantiser scale, and each
 * macroblock header compares its own with it, so a slice header must come before its macroblocks.
 */
#include "video/sources/mheaders.h"

#include <cstdio>

#include "video/sources/abort.h"
#include "video/sources/bitio.h"
#include "video/sources/iframe.h"
#include "video/sources/postdct.h"
#include "video/sources/psearch.h"
#include "video/sources/rate.h"

// Indexed by address increment, each entry holding the code and its length in bits. Usable indexes
// are 1 to 33; the entries at 0, 34 and 35 have length 0 and hold no code.
const VlcCode mbAddrIncrTable[36] = {
    {0x0, 0},   {0x1, 1},   {0x3, 3},   {0x2, 3},   {0x3, 4},   {0x2, 4},   {0x3, 5},
    {0x2, 5},   {0x7, 7},   {0x6, 7},   {0xb, 8},   {0xa, 8},   {0x9, 8},   {0x8, 8},
    {0x7, 8},   {0x6, 8},   {0x17, 10}, {0x16, 10}, {0x15, 10}, {0x14, 10}, {0x13, 10},
    {0x12, 10}, {0x23, 11}, {0x22, 11}, {0x21, 11}, {0x20, 11}, {0x1f, 11}, {0x1e, 11},
    {0x1d, 11}, {0x1c, 11}, {0x1b, 11}, {0x1a, 11}, {0x19, 11}, {0x18, 11}, {0x0, 0},
    {0x0, 0}};

// Indexed by the six-bit pattern of coded blocks. Pattern 60, the four luminance blocks without
// chrominance, has the shortest code, 3 bits. Pattern 0 has no code.
const VlcCode mbPatTable[64] = {
    {0x0, 0},  {0xb, 5},  {0x9, 5},  {0xd, 6},  {0xd, 4},  {0x17, 7}, {0x13, 7}, {0x1f, 8},
    {0xc, 4},  {0x16, 7}, {0x12, 7}, {0x1e, 8}, {0x13, 5}, {0x1b, 8}, {0x17, 8}, {0x13, 8},
    {0xb, 4},  {0x15, 7}, {0x11, 7}, {0x1d, 8}, {0x11, 5}, {0x19, 8}, {0x15, 8}, {0x11, 8},
    {0xf, 6},  {0xf, 8},  {0xd, 8},  {0x3, 9},  {0xf, 5},  {0xb, 8},  {0x7, 8},  {0x7, 9},
    {0xa, 4},  {0x14, 7}, {0x10, 7}, {0x1c, 8}, {0xe, 6},  {0xe, 8},  {0xc, 8},  {0x2, 9},
    {0x10, 5}, {0x18, 8}, {0x14, 8}, {0x10, 8}, {0xe, 5},  {0xa, 8},  {0x6, 8},  {0x6, 9},
    {0x12, 5}, {0x1a, 8}, {0x16, 8}, {0x12, 8}, {0xd, 5},  {0x9, 8},  {0x5, 8},  {0x5, 9},
    {0xc, 5},  {0x8, 8},  {0x4, 8},  {0x4, 9},  {0x7, 3},  {0xa, 5},  {0x8, 5},  {0xc, 6}};

// Indexed by motion code plus 16, so index 16 is zero motion, a single bit. The last bit of the
// other codes is the sign: +1 is 010 and -1 is 011.
const VlcCode mbMotionVectorTable[33] = {
    {0x19, 11}, {0x1b, 11}, {0x1d, 11}, {0x1f, 11}, {0x21, 11}, {0x23, 11}, {0x13, 10},
    {0x15, 10}, {0x17, 10}, {0x7, 8},   {0x9, 8},   {0xb, 8},   {0x7, 7},   {0x3, 5},
    {0x3, 4},   {0x3, 3},   {0x1, 1},   {0x2, 3},   {0x2, 4},   {0x2, 5},   {0x6, 7},
    {0xa, 8},   {0x8, 8},   {0x6, 8},   {0x16, 10}, {0x14, 10}, {0x12, 10}, {0x22, 11},
    {0x20, 11}, {0x1e, 11}, {0x1c, 11}, {0x1a, 11}, {0x18, 11}};

// Frames per second for each picture rate code 1 to 8; entry 0 only fills the place of the unused
// code 0.
const double VidRateNum[9] = {1.0, 23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};

// The quantiser scale last written to the stream, which is the one a decoder is holding at this
// point.
int lastQSSet = 0;
int gopStartFrame = 0;
int lastGOPStart = 0;

namespace {

constexpr uint32_t SEQ_HEAD_CODE = 0x000001b3;
constexpr uint32_t SEQ_END_CODE = 0x000001b7;
constexpr uint32_t GOP_START_CODE = 0x000001b8;
constexpr uint32_t PICT_START_CODE = 0x00000100;
constexpr uint32_t EXT_START_CODE = 0x000001b5;
constexpr uint32_t USER_START_CODE = 0x000001b2;
// Stands for 33 skipped addresses; written in 11 bits.
constexpr uint32_t MB_ESCAPE = 0x008;

void writeBytes(BitWriter* bw, const uint8_t* data, int32_t n) {
  for (int32_t i = 0; i < n; i++) Bitio_Write(bw, data[i], 8);
}

// A null pointer leaves its section out, while a non-null one with size 0 still writes the start
// code. Each section is padded so that the next start code is aligned.
void extensionAndUserData(BitWriter* bw, const uint8_t* ext, int32_t extSize,
                          const uint8_t* user, int32_t userSize) {
  if (ext) {
    Bitio_Write(bw, EXT_START_CODE, 32);
    writeBytes(bw, ext, extSize);
    Bitio_BytePad(bw);
  }
  if (user) {
    Bitio_Write(bw, USER_START_CODE, 32);
    writeBytes(bw, user, userSize);
    Bitio_BytePad(bw);
  }
}

void GenPictHead(BitWriter* bw, uint32_t temp_ref, uint32_t code_type, uint32_t full_pel_forw,
                 uint32_t forw_f_code, uint32_t full_pel_back, uint32_t back_f_code) {
  Bitio_Write(bw, PICT_START_CODE, 32);
  uint32_t vbvDelay = vbvDelayOfPicture(bw->cumulativeBits);
  Bitio_Write(bw, temp_ref, 10);
  // Type 0 is sent as 1, an intra picture.
  Bitio_Write(bw, code_type == 0 ? 1 : code_type, 3);
  Bitio_Write(bw, vbvDelay, 16);
  // Forward vector fields exist only in P and B pictures (2 and 3), backward ones only in B
  // pictures. A decoder parses by type, so a field too many would shift all that follows.
  if (code_type == 2 || code_type == 3) {
    Bitio_Write(bw, full_pel_forw, 1);
    Bitio_Write(bw, forw_f_code, 3);
  }
  if (code_type == 3) {
    Bitio_Write(bw, full_pel_back, 1);
    Bitio_Write(bw, back_f_code, 3);
  }
  Bitio_Write(bw, 0, 1);  // no extra information
  Bitio_BytePad(bw);
}

}  // namespace

void Mhead_GenSequenceHeader(BitWriter* bw, uint32_t hsize, uint32_t vsize, int32_t pratio,
                             int32_t pict_rate, int32_t bit_rate, int32_t buf_size,
                             int32_t c_param_flag, const int* iq_matrix,
                             const int* niq_matrix, const uint8_t* ext_data,
                             int32_t ext_data_size, const uint8_t* user_data,
                             int32_t user_data_size) {
  Bitio_Write(bw, SEQ_HEAD_CODE, 32);
  if (hsize == 0 || vsize == 0) fprintf(stderr, "Writing zero size to stream!\n");
  Bitio_Write(bw, hsize, 12);
  Bitio_Write(bw, vsize, 12);
  if (pratio < 0) {
    fprintf(stderr, "PROGRAMMER ERROR:  pratio = %d\n", pratio);
    EncoderAbort(1);
  }
  Bitio_Write(bw, static_cast<uint32_t>(pratio), 4);
  if (pict_rate < 0) {
    fprintf(stderr, "PROGRAMMER ERROR:  pict_rate = %d\n", pict_rate);
    EncoderAbort(1);
  }
  Bitio_Write(bw, static_cast<uint32_t>(pict_rate), 4);

  // The field counts units of 400 bits per second: 1152000 gives 2880. A negative rate means
  // variable, sent as all ones, and the -1 kept here also rules out the constrained flag below.
  int32_t rateValue = bit_rate < 0 ? -1 : bit_rate / 400;
  Bitio_Write(bw, bit_rate < 0 ? 0x3ffff : static_cast<uint32_t>(rateValue), 18);
  // Marker bit, always 1.
  Bitio_Write(bw, 1, 1);

  int32_t bufBits = buf_size < 0 ? 0 : buf_size;
  // Units of 16384 bits, rounded up: 327680 gives 20 and 327681 gives 21. The sum is done in 64
  // bits because adding 16383 could overflow a large size. The cap below keeps the value within
  // its 10-bit field.
  int32_t vbv = static_cast<int32_t>((static_cast<int64_t>(bufBits) + 16383) / 16384);
  if (vbv > 1023) vbv = 1023;
  Bitio_Write(bw, static_cast<uint32_t>(vbv), 10);

  int32_t mbs = static_cast<int32_t>(((hsize + 15) / 16) * ((vsize + 15) / 16));
  // The limits of the constrained parameter set. The test on pict_rate must stay ahead of the
  // table lookup, which it keeps in bounds. For 352x240 at code 4 there are 22 x 15 = 330
  // macroblocks, and 330 x 29.97 = 9890.1 passes. fCodeP and fCodeB must already hold their final
  // values when this runs.
  bool constrained = rateValue > 0 && rateValue <= 4640 && vbv <= 20 && pict_rate >= 1 &&
                     pict_rate <= 5 && hsize <= 768 && vsize <= 576 && mbs <= 396 &&
                     mbs * VidRateNum[pict_rate] <= 9900.0 && fCodeP <= 4 && fCodeB <= 4;
  Bitio_Write(bw, constrained ? 1 : 0, 1);

  if (iq_matrix) {
    Bitio_Write(bw, 1, 1);
    // Matrix entries go out in zigzag order, with ZAG giving the position of the i-th one. A 0
    // flag instead of a matrix leaves the decoder on its default.
    for (int i = 0; i < 64; i++) Bitio_Write(bw, static_cast<uint32_t>(iq_matrix[ZAG[i]]), 8);
  } else {
    Bitio_Write(bw, 0, 1);
  }
  if (niq_matrix) {
    Bitio_Write(bw, 1, 1);
    for (int i = 0; i < 64; i++) Bitio_Write(bw, static_cast<uint32_t>(niq_matrix[ZAG[i]]), 8);
  } else {
    Bitio_Write(bw, 0, 1);
  }
  Bitio_BytePad(bw);

  if (ext_data) {
    Bitio_Write(bw, EXT_START_CODE, 32);
    writeBytes(bw, ext_data, ext_data_size);
    Bitio_BytePad(bw);
  }
  // Unlike the GOP header, this one writes no start code for empty user data.
  if (user_data && user_data_size != 0) {
    Bitio_Write(bw, USER_START_CODE, 32);
    writeBytes(bw, user_data, user_data_size);
    Bitio_BytePad(bw);
  }
}

void Mhead_GenSequenceEnder(BitWriter* bw) { Bitio_Write(bw, SEQ_END_CODE, 32); }

void Mhead_GenGOPHeader(BitWriter* bw, int32_t drop_frame_flag, int32_t tc_hrs, int32_t tc_min,
                        int32_t tc_sec, int32_t tc_pict, int32_t closed_gop, int32_t broken_link,
                        const uint8_t* ext_data, int32_t ext_data_size, const uint8_t* user_data,
                        int32_t user_data_size) {
  Bitio_Write(bw, GOP_START_CODE, 32);
  Bitio_Write(bw, drop_frame_flag ? 1 : 0, 1);
  Bitio_Write(bw, static_cast<uint32_t>(tc_hrs), 5);
  Bitio_Write(bw, static_cast<uint32_t>(tc_min), 6);
  // Marker bit between minutes and seconds, which keeps a run of zero fields from imitating a
  // start code.
  Bitio_Write(bw, 1, 1);
  Bitio_Write(bw, static_cast<uint32_t>(tc_sec), 6);
  Bitio_Write(bw, static_cast<uint32_t>(tc_pict), 6);
  Bitio_Write(bw, closed_gop ? 1 : 0, 1);
  Bitio_Write(bw, broken_link ? 1 : 0, 1);
  Bitio_BytePad(bw);
  extensionAndUserData(bw, ext_data, ext_data_size, user_data, user_data_size);
}

// The old start must be saved before it is overwritten, since pictures written later may still
// precede the new group's start.
void SetGOPStartTime(int index) {
  lastGOPStart = gopStartFrame;
  gopStartFrame = index;
}

void Mhead_GenPictureHeader(BitWriter* bw, int frameType, int frameNumber, int fCode) {
  // A frame before the current group's start is counted from the previous one. With starts 0 and
  // 15, frame 13 gets 13 and frame 17 gets 2.
  int temp_ref = frameNumber < gopStartFrame ? frameNumber - lastGOPStart
                                             : frameNumber - gopStartFrame;
  // Wraps into the 10-bit field, also for negative values: 1030 becomes 6 and -1 becomes 1023.
  temp_ref = ((temp_ref % 1024) + 1024) % 1024;
  GenPictHead(bw, static_cast<uint32_t>(temp_ref), static_cast<uint32_t>(frameType),
              pixelFullSearch ? 1 : 0, static_cast<uint32_t>(fCode), pixelFullSearch ? 1 : 0,
              static_cast<uint32_t>(fCode));
}

void Mhead_GenSliceHeader(BitWriter* bw, uint32_t verticalPos, uint32_t qscale,
                          const uint8_t* extra_info, uint32_t extra_info_size) {
  // Slice codes follow the picture start code, so verticalPos counts from 1; 0 would produce a
  // picture start code.
  Bitio_Write(bw, PICT_START_CODE + verticalPos, 32);
  Bitio_Write(bw, qscale, 5);
  lastQSSet = static_cast<int>(qscale);
  // Each extra byte is announced by a 1 bit, and the 0 bit after the loop ends the list.
  for (uint32_t i = 0; extra_info && i < extra_info_size; i++) {
    Bitio_Write(bw, 1, 1);
    Bitio_Write(bw, extra_info[i], 8);
  }
  Bitio_Write(bw, 0, 1);
}

void Mhead_GenSliceEnder(BitWriter* bw) { Bitio_BytePad(bw); }

// The index is not checked: callers must first bring the increment down to 1 to 33, as
// Mhead_GenMBHeader does with escapes.
void GenMBAddrIncr(BitWriter* bw, uint32_t addr_incr) {
  Bitio_Write(bw, mbAddrIncrTable[addr_incr].code, mbAddrIncrTable[addr_incr].length);
}

void GenBlockPattern(BitWriter* bw, uint32_t mb_pattern) {
  Bitio_Write(bw, mbPatTable[mb_pattern].code, mbPatTable[mb_pattern].length);
}

void GenMotionCode(BitWriter* bw, int32_t vector) {
  if (vector < -16 || vector > 16) {
    perror("Motion vector out of range.");
    fprintf(stderr, "Motion vector out of range:  vector = %d\n", vector);
    EncoderAbort(-1);
  }
  const VlcCode& c = mbMotionVectorTable[vector + 16];
  Bitio_Write(bw, c.code, c.length);
}

namespace {

// EncoderAbort must not return here, because the cases in GenMBType rely on this call ending them.
[[noreturn]] void illegalType() {
  perror("Illegal parameters for macroblock type.");
  EncoderAbort(-1);
}

}  // namespace

void GenMBType(BitWriter* bw, uint32_t pict_code_type, uint32_t mb_quant, uint32_t motion_forw,
               uint32_t motion_back, uint32_t mb_pattern, uint32_t mb_intra) {
  // Packs the five flags into one number to search for. New quantiser, forward motion and a
  // pattern give 16 + 8 + 2 = 26, which in a P picture is code 00010. Combinations absent from the
  // picture type's list abort.
  int key = (mb_quant ? 16 : 0) + (motion_forw ? 8 : 0) + (motion_back ? 4 : 0) +
            (mb_pattern ? 2 : 0) + (mb_intra ? 1 : 0);
  struct Code {
    int key;
    uint32_t code;
    int length;
  };
  static const Code pCodes[] = {{1, 0x3, 5},  {2, 0x1, 2},  {8, 0x1, 3}, {10, 0x1, 1},
                                {17, 0x1, 6}, {18, 0x1, 5}, {26, 0x2, 5}};
  static const Code bCodes[] = {{1, 0x3, 5},  {4, 0x2, 3},  {6, 0x3, 3},  {8, 0x2, 4},
                                {10, 0x3, 4}, {12, 0x2, 2}, {14, 0x3, 2}, {17, 0x1, 6},
                                {22, 0x2, 6}, {26, 0x3, 6}, {30, 0x2, 5}};
  switch (pict_code_type) {
    case 1:
      if (motion_forw || motion_back || mb_pattern || !mb_intra) illegalType();
      if (mb_quant)
        Bitio_Write(bw, 0x1, 2);
      else
        Bitio_Write(bw, 0x1, 1);
      return;
    case 2:
      for (const Code& c : pCodes)
        if (c.key == key) return Bitio_Write(bw, c.code, c.length);
      illegalType();
    case 3:
      for (const Code& c : bCodes)
        if (c.key == key) return Bitio_Write(bw, c.code, c.length);
      illegalType();
    default:
      return;
  }
}

void Mhead_GenMBHeader(BitWriter* bw, uint32_t pict_code_type, uint32_t addr_incr,
                       uint32_t q_scale, uint32_t forw_f_code, uint32_t back_f_code,
                       uint32_t horiz_forw_r, uint32_t vert_forw_r, uint32_t horiz_back_r,
                       uint32_t vert_back_r, int32_t motion_forw, int32_t m_horiz_forw,
                       int32_t m_vert_forw, int32_t motion_back, int32_t m_horiz_back,
                       int32_t m_vert_back, uint32_t mb_pattern, uint32_t mb_intra) {
  // An increment of 70 becomes two escapes and a final 4, while 33 needs none. The increment must
  // be at least 1, as 0 would write no code.
  while (addr_incr > 33) {
    Bitio_Write(bw, MB_ESCAPE, 11);
    addr_incr -= 33;
  }
  GenMBAddrIncr(bw, addr_incr);

  uint32_t mb_quant = 0;
  // A new scale can be sent only with coded blocks, since no type code pairs it with an empty
  // macroblock. Otherwise lastQSSet stays as it is, and the change goes out with the next
  // macroblock that has coefficients.
  if (static_cast<int>(q_scale) != lastQSSet && (mb_pattern || mb_intra)) {
    mb_quant = 1;
    lastQSSet = static_cast<int>(q_scale);
  }
  GenMBType(bw, pict_code_type, mb_quant, motion_forw ? 1 : 0, motion_back ? 1 : 0,
            mb_pattern ? 1 : 0, mb_intra ? 1 : 0);
  if (mb_quant) Bitio_Write(bw, q_scale, 5);

  auto vector = [bw](int32_t code, uint32_t residual, uint32_t fcode) {
    int r = static_cast<int>(fcode) - 1;
    int f = 1 << r;
    if (code > 16 * f - 1 || code < -16 * f) fprintf(stderr, "Illegal motion? %d %d\n", code, 16 * f);
    GenMotionCode(bw, code);
    // The residual refines the motion code with fcode - 1 bits: fcode 3 gives 2 bits. With fcode
    // 1, or a zero code, a decoder expects no residual.
    if (f != 1 && code != 0) Bitio_Write(bw, residual, r);
  };
  if (motion_forw) {
    vector(m_horiz_forw, horiz_forw_r, forw_f_code);
    vector(m_vert_forw, vert_forw_r, forw_f_code);
  }
  if (motion_back) {
    vector(m_horiz_back, horiz_back_r, back_f_code);
    vector(m_vert_back, vert_back_r, back_f_code);
  }
  // Intra macroblocks must arrive with pattern 0, because no type code combines the two.
  if (mb_pattern) GenBlockPattern(bw, mb_pattern);
}
