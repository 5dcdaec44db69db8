// Quantisation, zig-zag reordering and run-level coding of 8x8 blocks.
#pragma once
#include <cstdint>

#include "video/sources/mtypes.h"

struct BitWriter;

// Zig-zag scan: ZAG[i] is the natural (row-major) position of scan index i.
extern const int ZAG[64];
// Intra and non-intra quantiser matrices in natural order. The parameter file may
// replace them; the first intra entry stays 8 so that the DC step is always 8.
extern int qtable[64];
extern int niqtable[64];
// The default matrices, to restore the tables at the start of an encoding run.
extern const int default_qtable[64];
extern const int default_niqtable[64];

// The run-level codes of the coefficient table, by run 0..31: one more than the
// largest level with its own code; the code of each positive level with its sign
// bit (0) as last bit; its length including the sign bit.
extern int huff_maxlevel[32];
extern uint32_t huff_table[32][41];
extern int huff_bits[32][41];

// Quantises the coefficients `in` (natural order) at scale qscale into the levels
// `out` (scan order). Returns 0 when every level is zero, 1 when some level is
// nonzero and none is out of range, -1 when a level subject to the range test lies
// outside -255..255 (the levels are stored unclipped all the same).
int Mpost_QuantZigBlock(Block in, FlatBlock out, int qscale, int iblock);
// The same coefficient by coefficient with integer divisions, and eight at a
// time with SSE2 float divisions where the machine has it (exact for these
// numerators and steps); both give the same levels and result for every block.
int Mpost_QuantZigBlockPortable(Block in, FlatBlock out, int qscale, int iblock);
int Mpost_QuantZigBlockSse2(Block in, FlatBlock out, int qscale, int iblock);
// Dequantises the levels `in` (scan order) into coefficients `out` (natural order).
void Mpost_UnQuantZigBlock(FlatBlock in, Block out, int qscale, int iblock);

// Receives `nbits` low bits of `value`, most significant first.
typedef void (*BitSinkFn)(void* sink, uint32_t value, int nbits);

// Run-level coding into any bit sink. The intra coder codes scan positions 1..63
// (the DC is coded apart); the non-intra coder codes 0..63 and fails (returns 0,
// with a message) on a block whose levels are all zero, which has nothing to code.
void RLEHuffIBlockTo(const FlatBlock in, BitSinkFn put, void* sink);
int RLEHuffPBlockTo(const FlatBlock in, BitSinkFn put, void* sink);

// The same into the stream's bit writer.
void Mpost_RLEHuffIBlock(FlatBlock in, BitWriter* bw);
int Mpost_RLEHuffPBlock(FlatBlock in, BitWriter* bw);

// The intra blocks of a macroblock into the stream's bit writer, each after its
// DC code (the low dcBits[i] bits of dcCode[i], at most 24): the same bits as
// writing each DC code and then Mpost_RLEHuffIBlock block by block, gathered
// into words across all the blocks.
void Mpost_RLEHuffIBlocks(FlatBlock blocks[6], const uint32_t dcCode[6], const int dcBits[6],
                          BitWriter* bw);

// Bits that the non-intra coder writes for `in`, end-of-block code included.
int CalcRLEHuffLength(FlatBlock in);
// Bit i set where level i of `in` is nonzero, level by level and with SSE2
// where the machine has it (the same mask).
uint64_t NonZeroLevelsPortable(const FlatBlock in);
uint64_t NonZeroLevelsSse2(const FlatBlock in);
