#include "video/sources/readframe.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "video/sources/colour.h"
#include "video/sources/frames.h"
#include "video/sources/libpnm.h"
#include "video/sources/param.h"
#include "video/sources/psearch.h"
#include "video/sources/tune.h"

int baseFormat = PPM_FILE_TYPE;
int fileType = BASE_FILE_TYPE;
int resizeFrame = 0;
std::string CurrFile;

namespace {

bool gammaBuilt = false, killDimBuilt = false;
uint8_t gammaTable[256], killDimTable[256];

// The size of the first frame of the run as it came in (before cropping and
// resizing): later frames must have the same, as the records' rows and planes
// are allocated once for it.
int inputWidth = 0, inputHeight = 0;

// Notes the frame's size; refuses a frame that is empty after cropping or whose
// size differs from the run's first frame.
bool noteSize(EncoderFrame* frame, int width, int height) {
  if (Fsize_x == 0 && Fsize_y == 0) inputWidth = inputHeight = 0;  // a new run
  if (width <= 0 || height <= 0) {
    fprintf(stderr, "Frame %d:  size is zero!\n", frame->id);
    return false;
  }
  if (inputWidth && (width != inputWidth || height != inputHeight)) {
    fprintf(stderr, "ERROR:  Frame %d is %dx%d; the frames before it are %dx%d\n", frame->id,
            width, height, inputWidth, inputHeight);
    return false;
  }
  Fsize_Note(frame->id, width, height);
  if (Fsize_x == 0 || Fsize_y == 0) return false;
  inputWidth = width;
  inputHeight = height;
  return true;
}

// Reads exactly n bytes into dest, or discards them when dest is null.
bool readBytes(FILE* f, uint8_t* dest, size_t n) {
  if (n == 0) return true;
  if (dest) return fread(dest, 1, n, f) == n;
  uint8_t scratch[4096];
  while (n > 0) {
    size_t k = n < sizeof scratch ? n : sizeof scratch;
    if (fread(scratch, 1, k, f) != k) return false;
    n -= k;
  }
  return true;
}

bool tooSmall() {
  fprintf(stderr, "Input file too small! (%s)\n", CurrFile.c_str());
  return false;
}

// Reads a plane of `rows` x `cols` samples from a stored plane of `height` x
// `width`, dropping what lies right of and below the cropped part.
bool readPlane(FILE* f, uint8_t** plane, int rows, int cols, int height, int width) {
  for (int y = 0; y < rows; y++)
    if (!readBytes(f, plane[y], cols) || !readBytes(f, nullptr, width - cols)) return tooSmall();
  for (int y = rows; y < height; y++)
    if (!readBytes(f, nullptr, width)) return tooSmall();
  return true;
}

// One header line of a PPM file, newline included; false at the end of the file
// before a newline.
bool readHeaderLine(FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = getc(f)) != EOF) {
    line.push_back((char)c);
    if (c == '\n') return true;
  }
  return false;
}

// The frame is built in a temporary record when it is to be resized.
struct FrameTarget {
  EncoderFrame* frame;
  EncoderFrame* temp;
  explicit FrameTarget(EncoderFrame* f) : frame(f), temp(nullptr) {
    if (resizeFrame) {
      temp = Frame_NewTemporary();
      temp->id = f->id;
      temp->type = f->type;
    }
  }
  ~FrameTarget() {
    if (temp) Frame_FreeTemporary(temp);
  }
  FrameTarget(const FrameTarget&) = delete;
  FrameTarget& operator=(const FrameTarget&) = delete;
  EncoderFrame* work() { return temp ? temp : frame; }
};

// Resizing, gamma and dimming, in that order.
int finishFrame(FrameTarget& t) {
  if (t.temp) {
    int inW = Fsize_x, inH = Fsize_y;
    if (!Frame_Resize(t.frame, t.temp, inW, inH, outputWidth, outputHeight)) {
      // Already at the asked size: the planes are taken as they are.
      Frame_AllocYCC(t.frame);
      for (int y = 0; y < Fsize_y; y++) memcpy(t.frame->origY[y], t.temp->origY[y], Fsize_x);
      for (int y = 0; y < Fsize_y / 2; y++) {
        memcpy(t.frame->origCb[y], t.temp->origCb[y], Fsize_x / 2);
        memcpy(t.frame->origCr[y], t.temp->origCr[y], Fsize_x / 2);
      }
    }
  }
  if (GammaCorrection) DoGamma(t.frame, Fsize_x, Fsize_y);
  if (kill_dim) DoKillDim(t.frame, Fsize_x, Fsize_y);
  MotionSearchPreComputation(t.frame);
  return 1;
}

// The command with every '*' replaced by the quoted path.
std::string conversionCommand(const char* conversion, const std::string& path) {
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  std::string cmd;
  for (const char* p = conversion; *p; p++) {
    if (*p == '*')
      cmd += quoted;
    else
      cmd += *p;
  }
  return cmd;
}

// The frame's source planes from rows of R, G, B bytes, Fsize_x pixels each.
int rgbRowsToYcc(EncoderFrame* frame, const uint8_t* const* rows) {
  // Samples are bytes on this path: a file or buffer of another range would be
  // read wrongly (two bytes a sample above 255, too dark below).
  if (frame->rgbMaxval != 255) {
    fprintf(stderr, "PPM max gray value != 255.  Exiting.\n\tTry PNM type, not PPM\n");
    return 0;
  }
  Frame_AllocYCC(frame);
  RgbToYcc(rows, Fsize_x, Fsize_y, frame->origY, frame->origCb, frame->origCr, 1.0f, 4.0f);
  return 1;
}

// Converts cropped rows from a buffer of `width` pixels a row; bottomUp takes
// buffer row height - 1 - y as frame row y.
int loadRows(EncoderFrame* frame, const void* rgb, unsigned width, unsigned height,
             unsigned maxval, bool bottomUp) {
  if (!rgb) {
    fprintf(stderr, "ERROR:  no frame data\n");
    return 0;
  }
  if (width > 65535 || height > 65535) {
    fprintf(stderr, "ERROR:  Frame %d:  size %ux%u is too large\n", frame->id, width, height);
    return 0;
  }
  FrameTarget t(frame);
  EncoderFrame* f = t.work();
  if (!noteSize(f, (int)width, (int)height)) return 0;
  f->rgbMaxval = (int)maxval;
  // The conversion reads the caller's rows where they lie: no copy of them.
  const uint8_t* bytes = (const uint8_t*)rgb;
  size_t stride = (size_t)width * 3;
  std::vector<const uint8_t*> rows((size_t)Fsize_y);
  for (int y = 0; y < Fsize_y; y++) {
    size_t row = bottomUp ? height - 1 - (unsigned)y : (unsigned)y;
    rows[(size_t)y] = bytes + row * stride;
  }
  if (!rgbRowsToYcc(f, rows.data())) return 0;
  return finishFrame(t);
}

}  // namespace

int SetFileFormat(const char* format) {
  static const struct {
    const char* name;
    int code;
  } kFormats[] = {{"PPM", PPM_FILE_TYPE},   {"YUV", YUV_FILE_TYPE},       {"Y", Y_FILE_TYPE},
                  {"PNM", PNM_FILE_TYPE},   {"JPEG", JPEG_FILE_TYPE},     {"JPG", JPEG_FILE_TYPE},
                  {"JMOVIE", JMOVIE_FILE_TYPE}, {"SUB4", SUB4_FILE_TYPE}};
  for (const auto& f : kFormats)
    if (strcmp(format, f.name) == 0) {
      baseFormat = f.code;
      return 1;
    }
  fprintf(stderr, "ERROR:  Invalid file format:  <%s>\n", format);
  return 0;
}

void SetFileType(const char* conversion) {
  fileType = (strcmp(conversion, "*") == 0) ? BASE_FILE_TYPE : ANY_FILE_TYPE;
}

void SetResize(int set) { resizeFrame = set; }

void ResetFrameInputTables() {
  gammaBuilt = killDimBuilt = false;
  inputWidth = inputHeight = 0;
}

int SetFrameData(EncoderFrame* frame, const void* rgb, unsigned width, unsigned height,
                 unsigned maxval) {
  return loadRows(frame, rgb, width, height, maxval, false);
}

int SetFrameDataBottomUp(EncoderFrame* frame, const void* rgb, unsigned width, unsigned height,
                         unsigned maxval) {
  return loadRows(frame, rgb, width, height, maxval, true);
}

int PPMtoYUV(EncoderFrame* frame) { return rgbRowsToYcc(frame, frame->rgbRows); }

int PNMtoYUV(EncoderFrame* frame) {
  if (frame->rgbMaxval < 1 || frame->rgbMaxval > 255 || !frame->pnmRows) {
    fprintf(stderr, "ERROR:  netpbm frame without samples of one byte\n");
    return 0;
  }
  Frame_AllocYCC(frame);
  int m = frame->rgbMaxval + 1;
  float lumDiv = (float)(m >> 8);
  float chromDiv = (float)((m >> 6) & ~3);
  std::vector<const uint8_t*> rows((size_t)Fsize_y);
  for (int y = 0; y < Fsize_y; y++) rows[(size_t)y] = (const uint8_t*)frame->pnmRows[y];
  RgbToYcc(rows.data(), Fsize_x, Fsize_y, frame->origY, frame->origCb, frame->origCr, lumDiv,
           chromDiv);
  return 1;
}

char* ScanNextString(char* inputString, char* token, int tokenSize) {
  while (*inputString == ' ' || *inputString == '\t' || *inputString == '\r' ||
         *inputString == '\v' || *inputString == '\f')
    inputString++;
  if (*inputString == '\n' || *inputString == '\0') return nullptr;
  int n = 0;
  while (*inputString && !isspace((unsigned char)*inputString)) {
    if (n < tokenSize - 1) token[n++] = *inputString;
    inputString++;
  }
  token[n] = '\0';
  return inputString;
}

int ReadPPM(EncoderFrame* frame, FILE* fpointer) {
  // Header: the magic, width, height and maxval, as tokens over as many lines as
  // needed; comment lines are skipped; the raster follows the maxval's line.
  std::string line;
  std::vector<char> tokenBuf;
  long values[3];
  int found = 0;  // 0: magic expected, 1..3: width, height, maxval read so far + 1
  while (found < 4) {
    if (!readHeaderLine(fpointer, line)) return 0;
    if (line[0] == '#') continue;
    tokenBuf.assign(line.size() + 1, 0);
    char* p = &line[0];
    char* token = tokenBuf.data();
    int size = (int)tokenBuf.size();
    if (found == 0) {
      p = ScanNextString(p, token, size);
      if (!p || strcmp(token, "P6") != 0) return 0;
      found = 1;
    }
    while (found < 4 && (p = ScanNextString(p, token, size)) != nullptr) {
      char* end;
      long v = strtol(token, &end, 10);
      if (*end != '\0') return 0;
      values[found - 1] = v;
      found++;
    }
  }
  if (values[0] <= 0 || values[1] <= 0 || values[0] > 65535 || values[1] > 65535 ||
      values[2] <= 0 || values[2] > 65535)
    return 0;
  int width = (int)values[0], height = (int)values[1];
  if (!noteSize(frame, width, height)) return 0;
  frame->rgbMaxval = (int)values[2];
  Frame_AllocPPM(frame);
  size_t rowBytes = (size_t)width * 3, keep = (size_t)Fsize_x * 3;
  for (int y = 0; y < Fsize_y; y++)
    if (!readBytes(fpointer, frame->rgbRows[y], keep) ||
        !readBytes(fpointer, nullptr, rowBytes - keep))
    {
      tooSmall();
      return -1;
    }
  for (int y = Fsize_y; y < height; y++)
    if (!readBytes(fpointer, nullptr, rowBytes)) {
      tooSmall();
      return -1;
    }
  return 1;
}

int ReadPNM(FILE* fp, EncoderFrame* frame) {
  if (frame->pnmRows) {
    pm_freearray((char**)frame->pnmRows, 0);
    frame->pnmRows = nullptr;
  }
  int cols, rows, format;
  xelval maxval;
  xel** xels = pnm_readpnm(fp, &cols, &rows, &maxval, &format);
  if (!xels) {
    fprintf(stderr, "pnm_readpnm: could not read the image (%s)\n", CurrFile.c_str());
    return 0;
  }
  if (maxval == 0) maxval = 1;
  bool ok = true;
  if (PNM_FORMAT_TYPE(format) != PPM_FORMAT) {
    ok = pnm_promoteformat(xels, cols, rows, maxval, format, 255, PPM_FORMAT) >= 0;
    maxval = 255;
    format = PPM_FORMAT;
  }
  if (ok && maxval < 255) {
    ok = pnm_promoteformat(xels, cols, rows, maxval, format, 255, format) >= 0;
    maxval = 255;
  }
  if (!ok || !noteSize(frame, cols, rows)) {
    pm_freearray((char**)xels, rows);
    return 0;
  }
  // Planes first: a record made for another size drops its buffers here.
  Frame_AllocYCC(frame);
  frame->pnmRows = xels;
  frame->rgbMaxval = maxval;
  return 1;
}

int ReadEYUV(EncoderFrame* frame, FILE* fpointer, int width, int height) {
  if (!noteSize(frame, width, height)) return 0;
  Frame_AllocYCC(frame);
  if (!readPlane(fpointer, frame->origY, Fsize_y, Fsize_x, height, width)) return 0;
  if (!readPlane(fpointer, frame->origCb, Fsize_y / 2, Fsize_x / 2, height / 2, width / 2))
    return 0;
  return readPlane(fpointer, frame->origCr, Fsize_y / 2, Fsize_x / 2, height / 2, width / 2);
}

int ReadY(EncoderFrame* frame, FILE* fpointer, int width, int height) {
  if (!noteSize(frame, width, height)) return 0;
  Frame_AllocYCC(frame);
  if (!readPlane(fpointer, frame->origY, Fsize_y, Fsize_x, height, width)) return 0;
  for (int y = 0; y < Fsize_y / 2; y++) {
    memset(frame->origCb[y], 128, (size_t)Fsize_x / 2);
    memset(frame->origCr[y], 128, (size_t)Fsize_x / 2);
  }
  return 1;
}

int ReadSub4(EncoderFrame* frame, FILE* fpointer, int width, int height) {
  if (!noteSize(frame, width, height)) return 0;
  Frame_AllocYCC(frame);
  // Each stored sample fills a 2x2 square of its plane.
  auto readDoubled = [&](uint8_t** plane, int rows, int cols) {
    std::vector<uint8_t> line((size_t)cols);
    for (int r = 0; r < rows; r++) {
      if (!readBytes(fpointer, line.data(), line.size())) return tooSmall();
      for (int c = 0; c < cols; c++) {
        uint8_t v = line[(size_t)c];
        plane[2 * r][2 * c] = plane[2 * r][2 * c + 1] = v;
        plane[2 * r + 1][2 * c] = plane[2 * r + 1][2 * c + 1] = v;
      }
    }
    return true;
  };
  if (!readDoubled(frame->origY, Fsize_y / 2, Fsize_x / 2)) return 0;
  if (!readDoubled(frame->origCb, Fsize_y / 4, Fsize_x / 4)) return 0;
  return readDoubled(frame->origCr, Fsize_y / 4, Fsize_x / 4) ? 1 : 0;
}

namespace {

// The YUV_FORMAT text as a pattern of Y, U and V letters for two pixels; empty
// with a message when it is not one.
std::string interleavePattern() {
  std::string fmt = yuvConversion;
  if (fmt.compare(0, 6, "ABEKAS") == 0) fmt = "UYVY";
  if (fmt.compare(0, 8, "PHILLIPS") == 0) fmt = "YUYV";
  if (fmt.size() % 2 != 0) {
    fprintf(stderr,
            "ERROR : YUV_FORMAT must represent two pixels, hence must be even in length.\n");
    return "";
  }
  for (char& c : fmt) {
    c = (char)toupper((unsigned char)c);
    if (c != 'Y' && c != 'U' && c != 'V') {
      fprintf(stderr,
              "ERROR: YUV_FORMAT must be one of the following:\n"
              "       ABEKAS\n"
              "       EYUV\n"
              "       PHILLIPS\n"
              "       MWK\n"
              "       or any even-length string consisting of the letters U, V, and Y.\n");
      return "";
    }
  }
  return fmt;
}

}  // namespace

int SeparateLine(FILE* fpointer, uint8_t* lum, uint8_t* cb, uint8_t* cr, int width,
                 int fullWidth) {
  std::string fmt = interleavePattern();
  if (fmt.empty()) return 0;
  size_t L = fmt.size();
  size_t keep = (size_t)width * L / 2, all = (size_t)fullWidth * L / 2;
  std::vector<uint8_t> raw(keep);
  if (!readBytes(fpointer, raw.data(), keep) || !readBytes(fpointer, nullptr, all - keep))
    return tooSmall();
  size_t ny = 0, nu = 0, nv = 0;
  for (size_t i = 0; i < keep; i++) {
    switch (fmt[i % L]) {
      case 'Y':
        if (ny < (size_t)width) lum[ny++] = raw[i];
        break;
      case 'U':
        if (nu < (size_t)width) cb[nu++] = raw[i];
        break;
      default:
        if (nv < (size_t)width) cr[nv++] = raw[i];
        break;
    }
  }
  return 1;
}

int ReadAYUV(EncoderFrame* frame, FILE* fpointer, int width, int height) {
  std::string fmt = interleavePattern();
  if (fmt.empty()) return 0;
  if (!noteSize(frame, width, height)) return 0;
  Frame_AllocYCC(frame);
  std::vector<uint8_t> cb2((size_t)Fsize_x), cr2((size_t)Fsize_x), cb((size_t)Fsize_x),
      cr((size_t)Fsize_x);
  for (int y = 0; y < Fsize_y; y += 2) {
    if (!SeparateLine(fpointer, frame->origY[y], cb.data(), cr.data(), Fsize_x, width)) return 0;
    if (!SeparateLine(fpointer, frame->origY[y + 1], cb2.data(), cr2.data(), Fsize_x, width))
      return 0;
    memcpy(frame->origCb[y / 2], cb.data(), (size_t)Fsize_x / 2);
    memcpy(frame->origCr[y / 2], cr.data(), (size_t)Fsize_x / 2);
  }
  // The rest of the rows: a line of width pixels is width x L/2 bytes.
  for (int y = Fsize_y; y < height; y++)
    if (!readBytes(fpointer, nullptr, (size_t)width * fmt.size() / 2)) return tooSmall();
  return 1;
}

void DoGamma(EncoderFrame* frame, int width, int height) {
  if (!gammaBuilt) {
    for (int i = 0; i < 256; i++) {
      double v = 0.5 + 255.0 * pow(i / 255.0, (double)GammaValue);
      // An exponent of 0 or below sends dark samples to infinity: the table
      // stays within the samples' range.
      if (!(v >= 0.0)) v = 0.0;
      if (v > 255.0) v = 255.0;
      gammaTable[i] = (uint8_t)(int)v;
    }
    gammaBuilt = true;
  }
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) frame->origY[y][x] = gammaTable[frame->origY[y][x]];
}

void DoKillDim(EncoderFrame* frame, int width, int height) {
  if (!killDimBuilt) {
    float s = kill_dim_slope;
    int b = kill_dim_break, e = kill_dim_end;
    double a = (double)((float)e - s * (float)b) / (double)(e - b);
    double k = (1.0 - a) * e;
    for (int i = 0; i < 256; i++) {
      int v;
      if (i >= e)
        v = i;
      else if (i >= b)
        v = (int)(i * a + k);
      else
        v = (int)floor(0.49999 + (double)(s * (float)i));
      killDimTable[i] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    killDimBuilt = true;
  }
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) frame->origY[y][x] = killDimTable[frame->origY[y][x]];
}

int ReadFrame(EncoderFrame* frame, const char* fileName, const char* conversion, int addPath) {
  FrameTarget t(frame);
  EncoderFrame* f = t.work();
  std::string path = addPath ? currentPath + "/" + fileName : std::string(fileName);
  CurrFile = path;

  FILE* in = nullptr;
  bool piped = false;
  if (fileType == BASE_FILE_TYPE) {
    in = stdinUsed ? stdin : fopen(path.c_str(), "rb");
    if (!in) {
      fprintf(stderr, "\nERROR:  Couldn't open input file %s\n", path.c_str());
      return 0;
    }
  } else {
    if (stdinUsed) {
      fprintf(stderr, "ERROR : cannot use stdin with INPUT_CONVERT.\n");
      return 0;
    }
    std::string cmd = conversionCommand(conversion, path);
    fflush(nullptr);
    in = popen(cmd.c_str(), "r");
    if (!in) {
      fprintf(stderr, "\nERROR:  Couldn't execute input conversion command:\n");
      fprintf(stderr, "\t%s\n", cmd.c_str());
      fprintf(stderr, "errno = %d\n", errno);
      fprintf(stderr, "\nSLAVE EXITING!!!\n");
      return 0;
    }
    piped = true;
  }

  int ok = 0;
  switch (baseFormat) {
    case PPM_FILE_TYPE:
      ok = ReadPPM(f, in);
      if (ok == 0) fprintf(stderr, "\nError reading PPM input file!!! (%s)\n", CurrFile.c_str());
      ok = ok == 1 && PPMtoYUV(f);
      break;
    case YUV_FILE_TYPE:
      if (yuvConversion.compare(0, 4, "EYUV") == 0 || yuvConversion.compare(0, 3, "MWK") == 0)
        ok = ReadEYUV(f, in, realWidth, realHeight);
      else
        ok = ReadAYUV(f, in, realWidth, realHeight);
      break;
    case PNM_FILE_TYPE:
      ok = ReadPNM(in, f) && PNMtoYUV(f);
      break;
    case SUB4_FILE_TYPE:
      ok = ReadSub4(f, in, yuvWidth, yuvHeight);
      break;
    case Y_FILE_TYPE:
      ok = ReadY(f, in, realWidth, realHeight);
      break;
    default:
      fprintf(stderr, "ERROR:  This has not been compiled with JPEG support\n");
      ok = 0;
      break;
  }

  if (piped) {
    // Drain what the command still writes, so that it is not killed by a broken
    // pipe, then take its status: a failed conversion fails the frame.
    char sink[4096];
    while (fread(sink, 1, sizeof sink, in) > 0) {
    }
    int status = pclose(in);
    if (status != 0) {
      fprintf(stderr, "\nWARNING:  Pclose reported error (%d)\n", status);
      ok = 0;
    }
  } else if (!stdinUsed) {
    fclose(in);
  }
  if (!ok) return 0;
  return finishFrame(t);
}

FILE* ReadIOConvert(const char* fileName) {
  std::string path = currentPath + "/" + fileName;
  if (ioConversion != "*") {
    std::string cmd = conversionCommand(ioConversion.c_str(), path);
    fflush(nullptr);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      fprintf(stderr, "ERROR:  Couldn't execute input conversion command:\n");
      fprintf(stderr, "\t%s\n", cmd.c_str());
      fprintf(stderr, "errno = %d\n", errno);
      fprintf(stderr, "SLAVE EXITING!!!\n");
    }
    return p;
  }
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    std::string what = "fopen \"" + path + "\"";
    perror(what.c_str());
  }
  return f;
}
