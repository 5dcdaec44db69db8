#include "video/sources/rate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "video/sources/bitio.h"
#include "video/sources/frames.h"
#include "video/sources/mpeg.h"

int RateControlMode = VARIABLE_RATE;
int32_t bit_rate = -1;
int32_t buffer_size = 327680;
int32_t VBV_buffer = 0;
int vbvUnderflows = 0;
int vbvOverflows = 0;

namespace {

// The largest rate the 18-bit field of the sequence header carries (its all-ones
// value marks variable rate).
constexpr int32_t MAX_HEADER_RATE = 0x3fffe * 400;

const float Ki = 0.7f, Kp = 1.0f, Kb = 1.4f;
int GOP_X, GOP_I, GOP_P, GOP_B;
int Nx, Ni, Np, Nb;
// Bit budgets and products are kept in 64 bits: rate x pattern length and
// target x macroblocks overflow 32 bits at high rates.
int64_t rc_G, rc_R;
int64_t Xi, Xp, Xb;
int64_t d0_i, d0_p, d0_b;
int64_t lastFrameVirtBuf, currentVirtBuf;
int64_t reactionParameter;
int64_t rc_Q;
int mquant, Qscale;
int64_t Ti, Tp, Tb, current_Tx;
int64_t act_j, total_act_j, avg_act;
int64_t var_sblk;
float N_act;
int MB_cnt = -1;
int rc_numBlocks, rc_totalQuant;
int64_t rc_bitsThisMB, rc_totalMBBits, rc_totalFrameBits, rc_totalOverheadBits;
int32_t bufferFillRate, frameDelayIncrement;

// The decoder's buffer at a constant rate R, after the MPEG-1 video buffering
// verifier: bits enter at R from an empty buffer; picture n, with every bit of
// the stream before the next picture's headers, leaves at once at its decoding
// time t(n) = t(0) + n / picture rate. vbv_delay tells a decoder t(n) as the
// time after the last bit of the picture start code arrives. Below, times are
// counted as the bits that have entered by then (arrived(n) = R t(n)), and
// stream positions in bits.
struct VbvSchedule {
  bool on = false;
  int64_t rate = 0;            // R, bits per second
  int64_t size = 0;            // the fullness the encoder keeps to, in bits
  int64_t first = 0;           // arrived(0)
  int64_t rateNum = 30, rateDen = 1;  // picture rate as a fraction
  int64_t picture = 0;         // n of the picture being coded
  int64_t pictureStart = 0;    // stream position where picture n's bits begin
  int64_t maxBits = 0;         // most bits picture n may take
  int64_t minBits = 0;         // fewest bits that keep the buffer from overflowing
  int reservePerMB = 0;        // bits kept for each macroblock still to code
};
VbvSchedule vbv;

// Bits kept aside beyond the macroblock reserve: the picture's closing bytes,
// the next picture's headers that a decoder removes with it and the rounding
// of vbv_delay to whole clock ticks.
constexpr int64_t kVbvMargin = 2048;

int64_t arrivedBy(int64_t n) { return vbv.first + n * vbv.rate * vbv.rateDen / vbv.rateNum; }

int64_t streamPosition() { return bb ? bb->cumulativeBits : 0; }

void startVbvSchedule() {
  static const int64_t num[9] = {30, 24000, 24, 25, 30000, 30, 50, 60000, 60};
  static const int64_t den[9] = {1, 1001, 1, 1, 1001, 1, 1, 1001, 1};
  int code = frameRate >= 1 && frameRate <= 8 ? frameRate : 5;
  vbv = VbvSchedule();
  vbv.on = true;
  vbv.rate = bit_rate;
  vbv.rateNum = num[code];
  vbv.rateDen = den[code];
  // vbv_delay has 16 bits (0xFFFF means unknown): a buffer holding more than
  // 65,534 ticks of data could not be described, so the encoder keeps below.
  int64_t describable = vbv.rate * 65000 / 90000;
  vbv.size = buffer_size < describable ? buffer_size : describable;
  // The first picture waits until the buffer is seven eighths full: room for a
  // large intra picture, and headroom against overflow.
  vbv.first = vbv.size * 7 / 8;
}

int clampScale(int64_t q) { return q < 1 ? 1 : q > 31 ? 31 : static_cast<int>(q); }

int determineMBCount() { return ((Fsize_x + 15) / 16) * ((Fsize_y + 15) / 16); }

// One picture type's part in the GOP's bit budget: pictures of the type still to
// come, its weight and its last complexity.
struct TypeShare {
  int n;
  float k;
  float x;
};

// Bits for the next picture of type self, a and b being the other two types;
// never below minT.
int64_t targetBits(float R, TypeShare self, TypeShare a, TypeShare b, int64_t minT) {
  float T = R / (self.n + a.n * self.k * a.x / (a.k * self.x) +
                 b.n * self.k * b.x / (b.k * self.x));
  return T > minT ? static_cast<int64_t>(T) : minT;
}

void checkBufferFullness() {
  currentVirtBuf = lastFrameVirtBuf + rc_totalFrameBits - current_Tx * rc_numBlocks / MB_cnt;
  rc_Q = currentVirtBuf * 31 / reactionParameter;
}

int64_t variance(Block b) {
  int sum = 0;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) sum += b[r][c];
  int mean = sum / 64;
  int64_t v = 0;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) v += static_cast<int64_t>(b[r][c] - mean) * (b[r][c] - mean);
  return v / 64;
}

void checkSpatialActivity(Block b0, Block b1, Block b2, Block b3) {
  int64_t v[4] = {variance(b0), variance(b1), variance(b2), variance(b3)};
  var_sblk = v[0];
  for (int i = 1; i < 4; i++)
    if (v[i] < var_sblk) var_sblk = v[i];
  act_j = var_sblk + 1;
  total_act_j += act_j;
  N_act = static_cast<float>(2 * act_j + avg_act) / static_cast<float>(2 * avg_act + act_j);
}

// The buffer before and after picture n leaves it; the warnings name what a
// decoder would meet.
void updateVBVBuffer(int64_t frameBits) {
  if (!vbv.on) return;
  int64_t before = arrivedBy(vbv.picture) - vbv.pictureStart;
  VBV_buffer = static_cast<int32_t>(before - frameBits);
  if (frameBits > before) {
    vbvUnderflows++;
    fprintf(stderr, "\tWARNING - VBV buffer underflow (%d)\n", VBV_buffer);
  }
  if (before > buffer_size) {
    vbvOverflows++;
    fprintf(stderr, "WARNING - VBV buffer overflow (%lld > %d)\n", static_cast<long long>(before),
            buffer_size);
  }
}

// Zero bytes before the next start code, when the picture is too small to keep
// the buffer from overflowing before the next picture leaves it.
void stuffPicture() {
  if (!bb) return;
  Bitio_BytePad(bb);
  while (streamPosition() - vbv.pictureStart < vbv.minBits) Bitio_Write(bb, 0, 8);
}

// The largest buffer the 10-bit size field of the sequence header describes,
// in its units of 16,384 bits.
constexpr int32_t MAX_HEADER_BUFFER = 1023 * 16384;

// Reads a BIT_RATE or BUFFER_SIZE value whole, exponents included (read as
// a plain integer, "1e30" was 1). Text that holds no number at all reads as
// 0, as it always did; a number followed by other text, or one that is not
// finite, gives false.
bool readCount(const char* text, double* value) {
  char* end = nullptr;
  double v = strtod(text, &end);
  if (end == text) {
    *value = 0;
    return true;
  }
  while (*end == ' ' || *end == '\t') end++;
  if (*end || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

int setBitRate(const char* text) {
  double n = 0;
  if (!readCount(text, &n)) {
    fprintf(stderr, "ERROR:  BIT_RATE %s is not a number of bits per second\n", text);
    return 0;
  }
  if (n < 1) {
    printf("Parameter File Error:  invalid BIT_RATE: \"%s\", defaults to Variable ratemode\n", text);
    RateControlMode = VARIABLE_RATE;
    bit_rate = -1;
    return 1;
  }
  // Compared before rounding up, so that no huge value is cast to an integer.
  double rate = n > MAX_HEADER_RATE ? n : std::ceil(n / 400) * 400;
  if (rate > MAX_HEADER_RATE) {
    fprintf(stderr, "ERROR:  BIT_RATE %s is above the largest rate a stream carries (%d)\n", text,
            MAX_HEADER_RATE);
    return 0;
  }
  RateControlMode = FIXED_RATE;
  bit_rate = static_cast<int32_t>(rate);
  return 1;
}

int setBufferSize(const char* text) {
  double v = 0;
  if (!readCount(text, &v)) {
    fprintf(stderr, "ERROR:  BUFFER_SIZE %s is not a number of bits\n", text);
    return 0;
  }
  if (v < 1) {
    buffer_size = 327680;
    printf("Parameter File Error:  invalid BUFFER_SIZE: \"%s\", defaults to : %d\n", text,
           buffer_size);
    return 1;
  }
  // Refused, as a rate too large is: cut to the largest, the stream would
  // describe another buffer than the one asked for, without a word.
  double size = v > MAX_HEADER_BUFFER ? v : std::ceil(v / 16384) * 16384;
  if (size > MAX_HEADER_BUFFER) {
    fprintf(stderr, "ERROR:  BUFFER_SIZE %s is above the largest buffer a stream describes (%d)\n",
            text, MAX_HEADER_BUFFER);
    return 0;
  }
  buffer_size = static_cast<int32_t>(size);
  return 1;
}

int getRateMode() { return RateControlMode; }
int32_t getBitRate() { return bit_rate; }
int32_t getBufferSize() { return buffer_size; }

int initRateControl() {
  GOP_X = framePatternLen;
  GOP_I = GOP_P = GOP_B = 0;
  for (int i = 0; i < framePatternLen; i++) {
    switch (framePattern[i]) {
      case 'i': GOP_I++; break;
      case 'p': GOP_P++; break;
      case 'b': GOP_B++; break;
      default: break;
    }
  }
  if (GOP_I + GOP_P + GOP_B != GOP_X || GOP_X == 0) {
    printf("\n\tERROR rate - Pattern Length Mismatch\n");
    RateControlMode = VARIABLE_RATE;
    return -1;
  }
  rc_R = 0;
  rc_G = static_cast<int64_t>(bit_rate) * GOP_X / frameRateRounded;
  Xi = 160LL * bit_rate / 115;
  Xp = 60LL * bit_rate / 115;
  Xb = 42LL * bit_rate / 115;
  rc_bitsThisMB = rc_totalMBBits = rc_totalFrameBits = rc_totalOverheadBits = 0;
  rc_totalQuant = rc_numBlocks = 0;
  total_act_j = 0;
  reactionParameter = 2LL * bit_rate / frameRateRounded;
  d0_i = 10 * reactionParameter / 31;
  d0_p = static_cast<int64_t>(Kp * static_cast<float>(d0_i));
  d0_b = static_cast<int64_t>(Kb * static_cast<float>(d0_i));
  lastFrameVirtBuf = d0_i;
  rc_Q = lastFrameVirtBuf * 31 / reactionParameter;
  avg_act = 400;
  N_act = 1.0f;
  mquant = static_cast<int>(N_act * static_cast<float>(rc_Q));
  frameDelayIncrement = 90000 / frameRateRounded;
  bufferFillRate = bit_rate / frameRateRounded;
  VBV_buffer = buffer_size;
  vbvUnderflows = vbvOverflows = 0;
  startVbvSchedule();
  MB_cnt = -1;
  Nx = Ni = Np = Nb = 0;
  initGOPRateControl();
  return 1;
}

int initGOPRateControl() {
  Nx = GOP_X;
  Ni = GOP_I;
  Np = GOP_P;
  Nb = GOP_B;
  rc_R += rc_G;
  return 1;
}

namespace {

// The picture's room in the buffer: at most what has arrived by its decoding
// time, at least what keeps the buffer within its size until the next one. The
// target stays inside, so that the buffer, not only the group's budget, shapes
// an intra picture.
void limitTargetToBuffer(int type) {
  int64_t before = arrivedBy(vbv.picture) - vbv.pictureStart;
  int64_t next = arrivedBy(vbv.picture + 1) - arrivedBy(vbv.picture);
  // An intra macroblock at the coarsest scale still takes its DC terms; a
  // predicted one may take little more than its vector.
  vbv.reservePerMB = type == TYPE_IFRAME ? 96 : 32;
  vbv.maxBits = before - kVbvMargin;
  vbv.minBits = before + next - vbv.size;
  int64_t reserve = static_cast<int64_t>(vbv.reservePerMB) * MB_cnt;
  int64_t high = vbv.maxBits - reserve, low = vbv.minBits;
  if (current_Tx > high) current_Tx = high;
  if (current_Tx < low) current_Tx = low;
  if (current_Tx < 1) current_Tx = 1;
}

// True when the macroblocks still to code could no longer fit the picture's
// room at a finer scale than the coarsest.
bool bufferNearlySpent() {
  int64_t used = streamPosition() - vbv.pictureStart;
  int64_t left = MB_cnt - rc_numBlocks + 1;
  return used + left * vbv.reservePerMB > vbv.maxBits;
}

}  // namespace

void targetRateControl(EncoderFrame* frame) {
  int64_t minT = bit_rate / (8 * frameRateRounded);
  if (Nx == 0) initGOPRateControl();
  if (MB_cnt < 0) MB_cnt = determineMBCount();
  float R = static_cast<float>(rc_R);
  float fXi = static_cast<float>(Xi), fXp = static_cast<float>(Xp), fXb = static_cast<float>(Xb);
  TypeShare i{Ni, Ki, fXi}, p{Np, Kp, fXp}, b{Nb, Kb, fXb};
  switch (frame->type) {
    case TYPE_IFRAME:
      Ti = targetBits(R, i, p, b, minT);
      current_Tx = Ti;
      lastFrameVirtBuf = d0_i;
      break;
    case TYPE_PFRAME:
      Tp = targetBits(R, p, i, b, minT);
      current_Tx = Tp;
      lastFrameVirtBuf = d0_p;
      break;
    case TYPE_BFRAME:
      Tb = targetBits(R, b, i, p, minT);
      current_Tx = Tb;
      lastFrameVirtBuf = d0_b;
      break;
    default:
      break;
  }
  if (vbv.on) limitTargetToBuffer(frame->type);
  N_act = 1.0f;
  rc_Q = lastFrameVirtBuf * 31 / reactionParameter;
  mquant = static_cast<int>(N_act * static_cast<float>(rc_Q));
  Qscale = clampScale(mquant);
}

int needQScaleChange(int current, Block blk0, Block blk1, Block blk2, Block blk3) {
  rc_numBlocks++;
  if (MB_cnt < 0) MB_cnt = determineMBCount();
  checkBufferFullness();
  checkSpatialActivity(blk0, blk1, blk2, blk3);
  mquant = static_cast<int>(N_act * static_cast<float>(rc_Q));
  Qscale = clampScale(mquant);
  if (vbv.on && bufferNearlySpent()) Qscale = 31;
  rc_totalQuant += Qscale;
  return Qscale == current ? -1 : Qscale;
}

void incMacroBlockBits(int num) {
  rc_bitsThisMB = num;
  rc_totalMBBits += num;
  rc_totalFrameBits += num;
}

void MB_RateOut(int) {}

void updateRateControl(int type) {
  int64_t frameBits = rc_totalFrameBits;
  float avgQuant = rc_numBlocks ? static_cast<float>(rc_totalQuant) / rc_numBlocks : 0.0f;
  int64_t X = static_cast<int64_t>(static_cast<float>(frameBits) * avgQuant);
  rc_R -= frameBits;
  if (MB_cnt > 0) avg_act = total_act_j / MB_cnt;
  if (avg_act < 1) avg_act = 1;
  if (vbv.on) {
    stuffPicture();
    updateVBVBuffer(streamPosition() - vbv.pictureStart);
    vbv.pictureStart = streamPosition();
    vbv.picture++;
  }
  switch (type) {
    case TYPE_IFRAME:
      d0_i = currentVirtBuf;
      Ni--;
      Xi = X;
      break;
    case TYPE_PFRAME:
      d0_p = currentVirtBuf;
      Np--;
      Xp = X;
      break;
    case TYPE_BFRAME:
      d0_b = currentVirtBuf;
      Nb--;
      Xb = X;
      break;
    default:
      break;
  }
  Nx--;
  rc_bitsThisMB = rc_totalMBBits = rc_totalFrameBits = rc_totalOverheadBits = 0;
  currentVirtBuf = 0;
  total_act_j = 0;
  rc_totalQuant = 0;
  rc_numBlocks = 0;
}

int incNumBlocks(int num) {
  rc_numBlocks += num;
  return rc_numBlocks;
}

void ResetRateSettings() {
  RateControlMode = VARIABLE_RATE;
  bit_rate = -1;
  buffer_size = 327680;
  VBV_buffer = 0;
  vbvUnderflows = vbvOverflows = 0;
  GOP_X = GOP_I = GOP_P = GOP_B = 0;
  Nx = Ni = Np = Nb = 0;
  rc_G = rc_R = 0;
  Xi = Xp = Xb = 0;
  d0_i = d0_p = d0_b = 0;
  lastFrameVirtBuf = currentVirtBuf = 0;
  reactionParameter = 0;
  rc_Q = 0;
  mquant = Qscale = 0;
  Ti = Tp = Tb = current_Tx = 0;
  act_j = total_act_j = avg_act = 0;
  var_sblk = 0;
  N_act = 0.0f;
  MB_cnt = -1;
  rc_numBlocks = rc_totalQuant = 0;
  rc_bitsThisMB = rc_totalMBBits = rc_totalFrameBits = rc_totalOverheadBits = 0;
  bufferFillRate = frameDelayIncrement = 0;
  vbv = VbvSchedule();
}

uint32_t vbvDelayOfPicture(int64_t startCodeEnd) {
  if (!vbv.on) return 0xffff;
  int64_t ticks = (arrivedBy(vbv.picture) - startCodeEnd) * 90000 / vbv.rate;
  if (ticks < 0) ticks = 0;
  if (ticks > 0xfffe) ticks = 0xfffe;
  return static_cast<uint32_t>(ticks);
}

RateControlSnapshot getRateControlSnapshot() {
  RateControlSnapshot s;
  s.rc_G = rc_G;
  s.rc_R = rc_R;
  s.reactionParameter = reactionParameter;
  s.d0_i = d0_i;
  s.d0_p = d0_p;
  s.d0_b = d0_b;
  s.rc_Q = rc_Q;
  s.Xi = Xi;
  s.Xp = Xp;
  s.Xb = Xb;
  s.current_Tx = current_Tx;
  s.mquant = mquant;
  s.Qscale = Qscale;
  s.MB_cnt = MB_cnt;
  s.Nx = Nx;
  s.Ni = Ni;
  s.Np = Np;
  s.Nb = Nb;
  s.N_act = N_act;
  s.avg_act = avg_act;
  return s;
}
