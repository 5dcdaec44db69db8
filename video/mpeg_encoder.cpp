#include "video/mpeg_encoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "video/sources/abort.h"
#include "video/sources/bframe.h"
#include "video/sources/bitio.h"
#include "video/sources/bsequence.h"
#include "video/sources/frames.h"
#include "video/sources/iframe.h"
#include "video/sources/mheaders.h"
#include "video/sources/mpeg.h"
#include "video/sources/param.h"
#include "video/sources/pframe.h"
#include "video/sources/postdct.h"
#include "video/sources/quantstats.h"
#include "video/sources/rate.h"
#include "video/sources/readframe.h"
#include "video/sources/frame_overrides.h"
#include "video/sources/tune.h"

namespace {

FILE* outputFile = nullptr;
std::string outputPath;
// Size of the pictures of the stream, fixed by its first frame.
int sequenceX = 0, sequenceY = 0;

constexpr int MAX_WIDTH = 4095;
// 175 rows of macroblocks: the most that slice start codes can address.
constexpr int MAX_HEIGHT = 2800;

// Records a run needs: the two references and the longest run of B frames held
// until their future reference arrives.
int GetNumOfFrames() { return FramesNeededForPattern(framePattern, framePatternLen); }

// Removes a partial output file; only a plain file, never a device or a pipe
// that the run was asked to write to.
void removeOutput() {
  struct stat st;
  if (!outputPath.empty() && stat(outputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    unlink(outputPath.c_str());
}

// Everything a run holds goes; the output file is removed when asked.
void closeRun(bool removeOutputFile) {
  if (bb) {
    Bitio_Free(bb);
    bb = nullptr;
  }
  if (outputFile) {
    fclose(outputFile);
    outputFile = nullptr;
  }
  if (removeOutputFile) removeOutput();
  BFrames_Reset();
  Frame_Exit();
  FreeDctBlocks();
  FType_Reset();
  Specifics_Reset();
  the_frame = pastRefFrame = futureRefFrame = nullptr;
}

// A clean state for a new run: no table, counter or buffer of an earlier run.
void resetRunState() {
  ResetParamSettings();
  FType_Reset();
  Specifics_Reset();
  ResetPFrameStats();
  ResetIFrameStats();
  ResetBFrameStats();
  ResetFrameInputTables();
  framesCount = 0;
  firstFrameDone = 0;
  num_gop = 0;
  currentGOP = 0;
  totalFramesSent = 0;
  gopStartFrame = lastGOPStart = 0;
  lastQSSet = 0;
  sequenceX = sequenceY = 0;
  outputPath.clear();
  referenceFrame = DECODED_FRAME;
  decodeRefFrames = 0;
  printSNR = 0;
}

std::string userDataText() {
  time_t now = time(nullptr);
  char buf[64];
  const char* when = ctime_r(&now, buf);
  return std::string("Brisquel MPEG-1 encoder 1.0, ") + (when ? when : "\n") + ".";
}

bool sizeAllowed(int frameNumber, int w, int h) {
  if (w < 16 || h < 16) {
    fprintf(stderr, "ERROR:  Frame %d is smaller than one macroblock (%d x %d)\n", frameNumber, w, h);
    return false;
  }
  if (w > MAX_WIDTH || h > MAX_HEIGHT) {
    fprintf(stderr, "ERROR:  Frame %d is larger than a stream can carry (%d x %d)\n", frameNumber,
            w, h);
    return false;
  }
  return true;
}

int initRun(const char* paramFile, const char* output) {
  resetRunState();
  if (!ReadParamFile(paramFile, 0)) return 0;
  outputFileName = output;
  // Pictures are predicted from what the decoder will see, unless the parameter
  // file asks for the source pictures.
  referenceFrame = (referenceFrameGiven && referenceFrame == ORIGINAL_FRAME) ? ORIGINAL_FRAME
                                                                             : DECODED_FRAME;
  decodeRefFrames = referenceFrame == DECODED_FRAME ? 1 : 0;
  Tune_Init();
  Frame_Init(GetNumOfFrames());
  if (specificsOn && !Specifics_Init()) {
    Frame_Exit();
    return 0;
  }
  if (ComputeFrameTable() < 0) {
    Frame_Exit();
    return 0;
  }
  outputFile = fopen(output, "wb");
  if (!outputFile) {
    fprintf(stderr, "\nERROR:  Unable not open/write output file!\n");
    Frame_Exit();
    return 0;
  }
  outputPath = output;
  the_frame = nullptr;
  framesCount = 0;
  Fsize_Reset();
  firstFrameDone = 0;
  SetFileType(inputConversion.c_str());
  realStart = 0;
  realEnd = 2147483647;
  bb = Bitio_New(outputFile);
  tc_hrs = tc_min = tc_sec = tc_pict = tc_extra = 0;
  totalFramesSent = 0;
  currentGOP = gopSize;
  if (getRateMode() == FIXED_RATE && initRateControl() == -1) {
    closeRun(true);
    return 0;
  }
  pastRefFrame = futureRefFrame = nullptr;
  return 1;
}

void writeFirstSequenceHeader() {
  SetBlocksPerSlice();
  if (getRateMode() == FIXED_RATE) {
    bit_rate_header = getBitRate();
    buf_size = getBufferSize();
  } else {
    bit_rate_header = -1;
    buf_size = -1;
  }
  std::string user = userDataText();
  Mhead_GenSequenceHeader(bb, static_cast<uint32_t>(Fsize_x), static_cast<uint32_t>(Fsize_y),
                          aspectRatio, frameRate, bit_rate_header, buf_size, 1, qtable, niqtable,
                          nullptr, 0, reinterpret_cast<const uint8_t*>(user.data()),
                          static_cast<int32_t>(user.size()));
  sequenceX = Fsize_x;
  sequenceY = Fsize_y;
  firstFrameDone = 1;
}

// Reads the frame from the caller's buffer or from its input file and checks
// its coded size (after cropping and resizing) against the stream's. 0 when it
// cannot be taken; the frame size of the stream is then restored.
int takeFrame(EncoderFrame* frame, void* rgb, unsigned width, unsigned height, unsigned maxval,
              std::string& name) {
  int ok;
  if (rgb) {
    ok = SetFrameData(frame, rgb, width, height, maxval);
  } else {
    if (stdinUsed) {
      // Frames follow one another on the standard input; the list names none.
      name = "stdin";
      ok = ReadFrame(frame, name.c_str(), inputConversion.c_str(), 0);
    } else {
      name = GetNthInputFileName(framesCount);
      ok = name.empty() ? 0 : ReadFrame(frame, name.c_str(), inputConversion.c_str(), 1);
    }
  }
  if (ok && !sizeAllowed(framesCount, Fsize_x, Fsize_y)) ok = 0;
  if (ok && firstFrameDone && (Fsize_x != sequenceX || Fsize_y != sequenceY)) {
    fprintf(stderr, "ERROR:  Frame %d is %d x %d, the stream's pictures are %d x %d\n",
            framesCount, Fsize_x, Fsize_y, sequenceX, sequenceY);
    ok = 0;
  }
  if (!ok && firstFrameDone) {
    Fsize_x = sequenceX;
    Fsize_y = sequenceY;
  }
  return ok;
}

// A frame typed B is read now and coded once its future reference has come.
int holdBFrame(EncoderFrame* frame, void* rgb, unsigned width, unsigned height, unsigned maxval) {
  std::string name;
  if (!takeFrame(frame, rgb, width, height, maxval, name)) {
    Frame_Free(frame);
    return 0;
  }
  if (!firstFrameDone) writeFirstSequenceHeader();
  BFrames_Hold(frame);
  framesCount++;
  if (!rgb) {
    printf("\nFrame %i <- %s", framesCount, name.c_str());
    fflush(stdout);
  }
  return 1;
}

int addFrame(void* rgb, unsigned width, unsigned height, unsigned maxval) {
  char t = FType_Type(framesCount);
  if (rgb && (width < 16 || height < 16)) {
    fprintf(stderr, "ERROR:  Frame %d is smaller than one macroblock (%u x %u)\n", framesCount,
            width, height);
    return 0;
  }
  if (rgb && !optionSeen[OPTION_RESIZE] && (width > MAX_WIDTH || height > MAX_HEIGHT)) {
    fprintf(stderr, "ERROR:  Frame %d is larger than a stream can carry (%u x %u)\n", framesCount,
            width, height);
    return 0;
  }
  EncoderFrame* frame = Frame_New(framesCount, t);
  if (!frame) return 0;
  if (t == 'b') return holdBFrame(frame, rgb, width, height, maxval);
  EncoderFrame* oldPast = pastRefFrame;
  EncoderFrame* oldFuture = futureRefFrame;
  EncoderFrame* oldCurrent = the_frame;
  the_frame = frame;
  pastRefFrame = futureRefFrame;
  futureRefFrame = frame;
  std::string name;
  if (!takeFrame(frame, rgb, width, height, maxval, name)) {
    // The frame is left out: the references stay as they were.
    Frame_Free(frame);
    the_frame = oldCurrent;
    pastRefFrame = oldPast;
    futureRefFrame = oldFuture;
    return 0;
  }
  if (!firstFrameDone) writeFirstSequenceHeader();
  ProcessRefFrame(frame, bb);
  // The B frames held since the past reference come after this one in the
  // stream, predicted from both.
  BFrames_CodePending(bb, pastRefFrame, frame);
  if (pastRefFrame) Frame_Free(pastRefFrame);
  framesCount++;
  if (!rgb) {
    printf("\nFrame %i <- %s", framesCount, name.c_str());
    fflush(stdout);
  }
  return 1;
}

int stopRun() {
  if (!firstFrameDone) {
    // Without a picture the file would hold a sequence end code alone, which no
    // player takes for a stream.
    fprintf(stderr, "ERROR:  No frame was coded: no stream written\n");
    closeRun(true);
    printf("\nMpeg Encoder: done %i frames", framesCount);
    fflush(stdout);
    return 0;
  }
  // B frames still waiting for a future reference become P pictures.
  BFrames_CodeAsP(bb);
  if (the_frame) {
    Frame_Free(the_frame);
    the_frame = nullptr;
  }
  Mhead_GenSequenceEnder(bb);
  int ok = Bitio_Flush(bb);
  bb = nullptr;
  if (fclose(outputFile) != 0) ok = 0;
  outputFile = nullptr;
  if (!ok) removeOutput();
  closeRun(false);
  printf("\nMpeg Encoder: done %i frames", framesCount);
  fflush(stdout);
  return ok;
}

}  // namespace

int MPEG_Encoder_Init(const char* paramFile, const char* output) {
  if (bb) {
    fprintf(stderr, "ERROR:  An encoding run is already open\n");
    return 0;
  }
  if (!paramFile || !output) {
    fprintf(stderr, "ERROR:  No parameter file or output file given\n");
    return 0;
  }
  try {
    return initRun(paramFile, output);
  } catch (const EncoderAbortError&) {
    closeRun(outputFile != nullptr);
    return 0;
  }
}

int MPEG_Encoder_Add_Frame(void* rgb, unsigned width, unsigned height, unsigned maxval) {
  if (!bb) {
    fprintf(stderr, "ERROR:  No encoding run is open\n");
    return 0;
  }
  try {
    return addFrame(rgb, width, height, maxval);
  } catch (const EncoderAbortError&) {
    closeRun(true);
    return 0;
  }
}

int MPEG_Encoder_Stop() {
  if (!bb) {
    fprintf(stderr, "ERROR:  No encoding run is open\n");
    return 0;
  }
  try {
    return stopRun();
  } catch (const EncoderAbortError&) {
    closeRun(true);
    return 0;
  }
}

int MPEG_Encoder_Running() { return bb != nullptr; }
