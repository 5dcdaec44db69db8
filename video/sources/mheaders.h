// Writers of the stream's syntax layers above the blocks: sequence header and
// end code, group-of-pictures header, picture, slice and macroblock headers with
// their variable-length codes.
#pragma once
#include <cstdint>

struct BitWriter;

// A variable-length code: the code's bits (right-aligned) and their count.
struct VlcCode {
  uint32_t code;
  int length;
};

// Macroblock address increment codes, 1..33 (entries 0, 34 and 35 unused).
extern const VlcCode mbAddrIncrTable[36];
// Coded block pattern codes, 1..63 (entry 0 unused).
extern const VlcCode mbPatTable[64];
// Motion codes -16..16, at index code + 16.
extern const VlcCode mbMotionVectorTable[33];
// Frames per second of the picture-rate codes 0..8.
extern const double VidRateNum[9];

// Quantiser scale in force in the stream.
extern int lastQSSet;
// Frame numbers at which the temporal references of the current and of the
// previous group of pictures start.
extern int gopStartFrame;
extern int lastGOPStart;

// Sequence header. The constrained flag argument is ignored (it is computed);
// null matrices are not loaded; extension bytes are written whenever their pointer
// is given, user data when given and non-empty.
void Mhead_GenSequenceHeader(BitWriter* bw, uint32_t hsize, uint32_t vsize, int32_t pratio,
                             int32_t pict_rate, int32_t bit_rate, int32_t buf_size,
                             int32_t c_param_flag, const int* iq_matrix,
                             const int* niq_matrix, const uint8_t* ext_data,
                             int32_t ext_data_size, const uint8_t* user_data,
                             int32_t user_data_size);
void Mhead_GenSequenceEnder(BitWriter* bw);
void Mhead_GenGOPHeader(BitWriter* bw, int32_t drop_frame_flag, int32_t tc_hrs, int32_t tc_min,
                        int32_t tc_sec, int32_t tc_pict, int32_t closed_gop, int32_t broken_link,
                        const uint8_t* ext_data, int32_t ext_data_size, const uint8_t* user_data,
                        int32_t user_data_size);
void SetGOPStartTime(int index);
// Picture header of a frame: type 1 I, 2 P, 3 B.
void Mhead_GenPictureHeader(BitWriter* bw, int frameType, int frameNumber, int fCode);
void Mhead_GenSliceHeader(BitWriter* bw, uint32_t verticalPos, uint32_t qscale,
                          const uint8_t* extra_info, uint32_t extra_info_size);
void Mhead_GenSliceEnder(BitWriter* bw);
void Mhead_GenMBHeader(BitWriter* bw, uint32_t pict_code_type, uint32_t addr_incr,
                       uint32_t q_scale, uint32_t forw_f_code, uint32_t back_f_code,
                       uint32_t horiz_forw_r, uint32_t vert_forw_r, uint32_t horiz_back_r,
                       uint32_t vert_back_r, int32_t motion_forw, int32_t m_horiz_forw,
                       int32_t m_vert_forw, int32_t motion_back, int32_t m_horiz_back,
                       int32_t m_vert_back, uint32_t mb_pattern, uint32_t mb_intra);

// Inner writers, reachable for tests.
void GenMBType(BitWriter* bw, uint32_t pict_code_type, uint32_t mb_quant, uint32_t motion_forw,
               uint32_t motion_back, uint32_t mb_pattern, uint32_t mb_intra);
void GenMotionCode(BitWriter* bw, int32_t vector);
void GenBlockPattern(BitWriter* bw, uint32_t mb_pattern);
void GenMBAddrIncr(BitWriter* bw, uint32_t addr_incr);
