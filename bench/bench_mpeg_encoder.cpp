// The video encoder on a generated 352 x 288 sequence of 300 frames: intra
// only, I and P, and I, P and B patterns at a few quantiser scales. Each run
// reports its seconds, the stream's bytes and the mean luminance PSNR of the
// pictures ffmpeg decodes from it against the planes the encoder coded.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video/mpeg_encoder.h"
#include "video/sources/frames.h"
#include "video/sources/readframe.h"

namespace {

constexpr int kWidth = 352, kHeight = 288, kFrames = 300;

// A textured background panning slowly, a bright disc crossing it and a
// darker band moving the other way.
std::vector<uint8_t> frameRgb(int n) {
  std::vector<uint8_t> rgb((size_t)kWidth * kHeight * 3);
  double cx = 40 + 0.9 * n, cy = 100 + 40 * std::sin(n * 0.05);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      uint8_t* p = &rgb[((size_t)y * kWidth + x) * 3];
      double u = x + 0.5 * n, v = y + 0.25 * n;
      double tex = 30 * std::sin(u * 0.11) * std::cos(v * 0.07) + 15 * std::sin((u + v) * 0.031);
      int r = (int)(110 + tex + 0.2 * y), g = (int)(120 + 0.8 * tex), b = (int)(140 - tex + 0.1 * x);
      double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy < 900) {
        r = 240;
        g = 210;
        b = 60;
      }
      int band = (x + 2 * n) % 160;
      if (band < 20) {
        r /= 2;
        g /= 2;
        b /= 2;
      }
      p[0] = (uint8_t)std::max(0, std::min(255, r));
      p[1] = (uint8_t)std::max(0, std::min(255, g));
      p[2] = (uint8_t)std::max(0, std::min(255, b));
    }
  return rgb;
}

const std::vector<std::vector<uint8_t>>& sequence() {
  static std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> f;
    for (int n = 0; n < kFrames; n++) f.push_back(frameRgb(n));
    return f;
  }();
  return frames;
}

// The luminance planes the encoder codes for the sequence.
const std::vector<std::vector<uint8_t>>& codedLuminance() {
  static std::vector<std::vector<uint8_t>> planes = [] {
    std::vector<std::vector<uint8_t>> out;
    EncoderFrame* f = Frame_NewTemporary();
    for (const auto& rgb : sequence()) {
      Fsize_Reset();
      SetFrameData(f, rgb.data(), kWidth, kHeight, 255);
      std::vector<uint8_t> y;
      for (int r = 0; r < Fsize_y; r++) y.insert(y.end(), f->origY[r], f->origY[r] + Fsize_x);
      out.push_back(y);
    }
    Frame_FreeTemporary(f);
    Fsize_Reset();
    return out;
  }();
  return planes;
}

double processSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

std::string tempDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/bq_mpeg_bench_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Mean luminance PSNR of the decoded stream, or -1 when ffmpeg cannot decode
// all of it.
double decodedPsnr(const std::string& stream) {
  std::string raw = stream + ".yuv";
  std::string cmd = "ffmpeg -nostdin -y -v error -i '" + stream +
                    "' -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + raw + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return -1;
  std::ifstream in(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(raw.c_str());
  size_t frameBytes = (size_t)kWidth * kHeight * 3 / 2;
  const auto& want = codedLuminance();
  if (bytes.size() != frameBytes * want.size()) return -1;
  double sum = 0;
  for (size_t i = 0; i < want.size(); i++) {
    double se = 0;
    for (size_t k = 0; k < want[i].size(); k++) {
      double e = (double)want[i][k] - (uint8_t)bytes[i * frameBytes + k];
      se += e * e;
    }
    double mse = se / want[i].size();
    sum += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
  }
  return sum / want.size();
}

void BM_Encode(benchmark::State& state, const char* pattern, int gop) {
  int q = (int)state.range(0);
  std::string dir = tempDir();
  std::string params = dir + "/params.txt", out = dir + "/out.mpg";
  {
    std::ofstream p(params);
    p << "PATTERN " << pattern << "\nOUTPUT x.mpg\nGOP_SIZE " << gop
      << "\nSLICES_PER_FRAME 1\nBASE_FILE_FORMAT PPM\nINPUT_CONVERT *\nINPUT_DIR .\nINPUT\n"
      << "END_INPUT\nPIXEL HALF\nRANGE 10\nPSEARCH_ALG LOGARITHMIC\nBSEARCH_ALG CROSS2\n"
      << "IQSCALE " << q << "\nPQSCALE " << q + 2 << "\nBQSCALE " << q + 4
      << "\nREFERENCE_FRAME DECODED\n";
  }
  const auto& frames = sequence();
  codedLuminance();
  double seconds = 0, cpuSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = processSeconds();
    if (!MPEG_Encoder_Init(params.c_str(), out.c_str())) {
      state.SkipWithError("the encoder refused its parameters");
      return;
    }
    for (const auto& rgb : frames)
      MPEG_Encoder_Add_Frame((void*)rgb.data(), kWidth, kHeight, 255);
    MPEG_Encoder_Stop();
    auto end = std::chrono::steady_clock::now();
    cpuSeconds = processSeconds() - cpuStart;
    seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
  }
  // BQ_MPEG_BENCH_KEEP=folder keeps each stream there, for
  // bench/mpeg_stream_digest.py to compare with the streams of another build.
  if (const char* keep = std::getenv("BQ_MPEG_BENCH_KEEP")) {
    std::string name = std::string(keep) + "/" + pattern + "_q" + std::to_string(q) + ".mpg";
    std::ifstream from(out, std::ios::binary);
    std::ofstream to(name, std::ios::binary);
    to << from.rdbuf();
  }
  std::ifstream s(out, std::ios::binary | std::ios::ate);
  state.counters["bytes"] = (double)s.tellg();
  state.counters["seconds"] = seconds;
  state.counters["psnr_y"] = decodedPsnr(out);
  state.counters["fps"] = kFrames / seconds;
  // On a shared machine the processor time of the run says more than the time
  // on the clock.
  state.counters["cpu_fps"] = kFrames / cpuSeconds;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Encode, I_only, "I", 15)
    ->Arg(2)->Arg(8)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Encode, IP, "IPPPPPPPPPPPPPP", 15)
    ->Arg(2)->Arg(8)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Encode, IPB, "IBBPBBPBBPBBPBB", 15)
    ->Arg(2)->Arg(8)->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
