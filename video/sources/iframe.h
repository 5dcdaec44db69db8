// The I-picture coder and what the three picture coders share: f_codes, slices,
// the intra quantiser scale, DC coding of intra blocks, the coefficient and
// per-macroblock decision buffers, the signal-to-noise measure of decoded
// pictures, distortion figures, the process clock and the I statistics.
#pragma once
#include <cstdint>
#include <cstdio>

#include "video/sources/mtypes.h"
#include "video/sources/postdct.h"

struct BitWriter;
struct EncoderFrame;

// Decisions of the first pass of the P and B coders, one record per macroblock
// (at the macroblock's top-left luminance block).
struct dct_data_type {
  uint8_t useMotion;  // P: 1 motion-compensated, 0 intra; B: 0 intra, 1 predicted, 2 skipped
  uint8_t pattern;    // coded block pattern, bit 5 for block 0 .. bit 0 for block 5
  uint8_t mode;       // B prediction: 0 forward, 1 backward, 2 interpolated
  int32_t fmotionX, fmotionY, bmotionX, bmotionY;  // half pixels
};

extern int fCodeI, fCodeP, fCodeB;
extern int slicesPerFrame;
extern int blocksPerSlice;
extern int qscaleI;
extern int TIME_RATE;
// Luminance coefficients (Fsize_y/8 rows of Fsize_x/8 blocks), Cb and Cr
// coefficients (half each way), and the decisions.
extern Block** dct;
extern Block** dctb;
extern Block** dctr;
extern dct_data_type** dct_data;
// Reference pictures are reconstructed as a decoder sees them; the decoded
// pictures are measured against their sources.
extern int decodeRefFrames;
extern int printSNR;
// Per-block mean squared errors printed by the measure; never turned on.
extern int printMSE;

// f_code of a search range in half pixels; a range that no f_code holds prints
// its message and gives up the encoding run.
int SetFCodeHelper(int sr);
// f_codes of I, P and B pictures from the search ranges.
void SetFCode();
// SLICES_PER_FRAME; 0 (with a message) for a count below 1.
int SetSlicesPerFrame(int number);
// Macroblocks per slice, from the frame size.
void SetBlocksPerSlice();
// IQSCALE; 0 (with a message) for a scale outside 1..31.
int SetIQScale(int qI);
int GetIQScale();

// The slice number under which the specifics file is asked for the scale of the
// slice that starts at macroblock `mbAddress` (slices count from 0).
int SliceNumberOf(int mbAddress);
// Whether the coders rebuild decoded planes: for decoded references, for the
// signal-to-noise measure, or when asked.
int ReconstructionOn();

// DC of an intra block: the difference to the predictor, clamped to -255..255,
// as its size code and bits; the predictor advances by the clamped difference.
void EncodeYDC(int32_t dc_term, int32_t* pred_term, BitWriter* bw);
void EncodeCDC(int32_t dc_term, int32_t* pred_term, BitWriter* bw);
// The same into any bit sink.
void EncodeDCTo(int32_t dc_term, int32_t* pred_term, int chroma, BitSinkFn put, void* sink);

// Forward transforms of the six blocks of an intra macroblock of a P or B
// picture into dct, dctb and dctr.
void IntraTransforms(EncoderFrame* frame, int by, int bx);
// Sizes dct, dctb, dctr and dct_data for the frame size (again when it changed).
void AllocDctBlocks();
// Releases them (end of an encoding run).
void FreeDctBlocks();

// Quantises the six blocks of an intra macroblock at *scale, raising the scale
// one step at a time (up to 31) while a level overflows. Answers how far the
// scale was raised.
int QuantIntraMacroblock(Block* blocks[6], FlatBlock out[6], int* scale);
// Writes the DC and AC codes of the six quantised blocks of an intra macroblock.
void WriteIntraBlocks(BitWriter* bw, FlatBlock fb[6], int32_t* yPred, int32_t* cbPred,
                      int32_t* crPred);
// Dequantises, inverse-transforms and stores the six blocks of an intra
// macroblock at (by, bx) into the frame's decoded planes.
void ReconstructIntraMacroblock(EncoderFrame* frame, FlatBlock fb[6], int scale, int by, int bx);

// Codes the frame as an I picture.
void GenIFrame(BitWriter* bb, EncoderFrame* current);

// Measures the frame's decoded planes against its source planes: per plane Y,
// Cb, Cr the signal-to-noise ratio and the peak signal-to-noise ratio in dB.
void BlockComputeSNR(EncoderFrame* current, float snr[3], float psnr[3]);
// Writes the decoded planes to "<output>.decoded.<frame number>". 1 or 0.
int WriteDecodedFrame(EncoderFrame* frame);
// Rate and distortion figures of one macroblock at every scale 1..31.
void CalcDistortion(EncoderFrame* current, int by, int bx);

// Processor time in ticks of TIME_RATE per second.
int32_t time_elapsed();

void ResetIFrameStats();
// The three title lines of the summary of one picture type ('I', 'P' or 'B').
void ShowSummaryTitle(FILE* fp, char type);
// The frame count, compression, SNR and timing lines that close the I and B
// summaries; returns the seconds spent.
float ShowFrameTotals(FILE* fp, int inputFrameBits, int32_t totalBits, int frames,
                      int64_t frameBits, float snr, float psnr, int32_t time);
float ShowIFrameSummary(int inputFrameBits, int32_t totalBits, FILE* fpointer);
float EstimateSecondsPerIFrame();
void PrintItoIBitRate(int numBits, int frameNum);
// Per-frame I-to-I bit-rate lines; never turned on.
extern int showBitRatePerFrame;
extern FILE* bitRateFile;
