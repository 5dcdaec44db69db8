// Frame input: a frame from the caller's RGB buffer or from an input file (PPM,
// netpbm, planar or interleaved YUV, luminance only, half-resolution), read as it
// is or through a conversion command, cropped to whole macroblocks and turned
// into the encoder's Y, Cb, Cr 4:2:0 planes, then resized, gamma-corrected and
// stripped of dim areas when the parameter file asks for it.
//
// No reader ends the process: a file that cannot be read, is too short or has a
// sample range the path cannot take prints its message and the reader answers 0.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct EncoderFrame;

// BASE_FILE_FORMAT codes.
enum {
  PPM_FILE_TYPE = 0,
  YUV_FILE_TYPE = 2,
  PNM_FILE_TYPE = 5,
  SUB4_FILE_TYPE = 6,
  JPEG_FILE_TYPE = 7,
  JMOVIE_FILE_TYPE = 8,
  Y_FILE_TYPE = 9
};
// INPUT_CONVERT kinds: a command to run, or the file read as it is ("*").
enum { ANY_FILE_TYPE = 3, BASE_FILE_TYPE = 4 };

extern int baseFormat;
extern int fileType;
// RESIZE was given.
extern int resizeFrame;
// The input being read, for messages.
extern std::string CurrFile;

// "PPM", "YUV", "Y", "PNM", "SUB4", "JPEG", "JPG", "JMOVIE": 1; another name: 0.
int SetFileFormat(const char* format);
// "*" reads files as they are; anything else is a conversion command.
void SetFileType(const char* conversion);
void SetResize(int set);

// Loads the frame from `rgb`: width x height pixels of R, G, B bytes, rows top
// first. 1, or 0 when the frame cannot be taken (message on the standard error).
int SetFrameData(EncoderFrame* frame, const void* rgb, unsigned width, unsigned height,
                 unsigned maxval);
// The same from rows stored bottom row first, as an OpenGL read-back gives them.
int SetFrameDataBottomUp(EncoderFrame* frame, const void* rgb, unsigned width,
                         unsigned height, unsigned maxval);
// Reads the frame from the input file `fileName` (in the input directory when
// addPath is set), through `conversion` when the input kind asks for it. 1 or 0.
int ReadFrame(EncoderFrame* frame, const char* fileName, const char* conversion, int addPath);

// The readers. Each answers 1, or 0 with its message.
// ReadPPM answers 1, 0 for a header it cannot take, -1 for a short raster.
int ReadPPM(EncoderFrame* frame, FILE* fpointer);
int ReadPNM(FILE* fp, EncoderFrame* frame);
int ReadEYUV(EncoderFrame* frame, FILE* fpointer, int width, int height);
int ReadAYUV(EncoderFrame* frame, FILE* fpointer, int width, int height);
int ReadY(EncoderFrame* frame, FILE* fpointer, int width, int height);
int ReadSub4(EncoderFrame* frame, FILE* fpointer, int width, int height);
// One interleaved line into the three sample arrays (each `width` samples
// long; Cb and Cr hold half of that in use). 1, or 0 when the line is short.
int SeparateLine(FILE* fpointer, uint8_t* lum, uint8_t* cb, uint8_t* cr, int width,
                 int fullWidth);
// Copies the next blank-separated token of a header line into `token` (at most
// tokenSize - 1 characters) and answers the position after it, or null at the
// line's end.
char* ScanNextString(char* inputString, char* token, int tokenSize);

// Colour conversion of the frame's RGB rows (PPMtoYUV) or netpbm rows (PNMtoYUV)
// into its planes. 1, or 0 for a sample range the path cannot take.
int PPMtoYUV(EncoderFrame* frame);
int PNMtoYUV(EncoderFrame* frame);
// Luminance filters.
void DoGamma(EncoderFrame* frame, int width, int height);
void DoKillDim(EncoderFrame* frame, int width, int height);

// The input file through IO_SERVER_CONVERT, or the file itself; null on failure.
FILE* ReadIOConvert(const char* fileName);

// Builds the conversion tables again from the settings of the next frame (a new
// encoding run with other gamma or dimming settings).
void ResetFrameInputTables();
