// The P motion searches on a generated 352 x 288 sequence of 60 frames (one I
// picture, then P pictures; I, P and B pictures for the two-level search in B
// pictures as well): for each search and pixel precision, the time per
// frame, the stream's bytes and the mean luminance PSNR of the encoder's own
// reconstruction (which the tests show equal to what ffmpeg decodes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "video/mpeg_encoder.h"
#include "video/sources/frames.h"
#include "video/sources/mpeg.h"

namespace {

constexpr int kWidth = 352, kHeight = 288, kFrames = 60;

// A textured background panning by a fraction of a pixel a frame and a disc
// crossing it.
std::vector<uint8_t> frameRgb(int n) {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  double cx = 40 + 2.3 * n, cy = 100 + 30 * std::sin(n * 0.1);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      double u = x + 0.75 * n, v = y + 0.4 * n;
      double tex = 35 * std::sin(u * 0.13) * std::cos(v * 0.09) + 15 * std::sin((u + v) * 0.041);
      int r = static_cast<int>(110 + tex), g = static_cast<int>(120 + 0.8 * tex),
          b = static_cast<int>(140 - tex);
      double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy < 900) {
        r = 240;
        g = 210;
        b = 60;
      }
      p[0] = static_cast<uint8_t>(std::max(0, std::min(255, r)));
      p[1] = static_cast<uint8_t>(std::max(0, std::min(255, g)));
      p[2] = static_cast<uint8_t>(std::max(0, std::min(255, b)));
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

double psnrSum = 0;
int psnrCount = 0;
// Luminance PSNR of the reconstruction against the coded source planes.
void measure(const EncoderFrame* f) {
  double sum = 0;
  for (int y = 0; y < Fsize_y; y++)
    for (int x = 0; x < Fsize_x; x++) {
      double e = static_cast<double>(f->origY[y][x]) - f->decodedY[y][x];
      sum += e * e;
    }
  double mse = sum / (static_cast<double>(Fsize_x) * Fsize_y);
  psnrSum += mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
  psnrCount++;
}

void BM_PSearch(benchmark::State& state, const char* alg, const char* pixel,
                const char* pattern = "IPPPPPPPPPPPPPP") {
  char dir[] = "/tmp/bq_psearch_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string params = std::string(dir) + "/params.txt", out = std::string(dir) + "/out.mpg";
  FILE* f = fopen(params.c_str(), "w");
  fprintf(f,
          "PATTERN %s\nOUTPUT x\nGOP_SIZE 15\nSLICES_PER_FRAME 1\n"
          "BASE_FILE_FORMAT PPM\nINPUT_CONVERT *\nINPUT_DIR .\nINPUT\nEND_INPUT\n"
          "PIXEL %s\nRANGE 10\nPSEARCH_ALG %s\nBSEARCH_ALG SIMPLE\nIQSCALE 8\nPQSCALE 8\n"
          "BQSCALE 8\nREFERENCE_FRAME DECODED\n",
          pattern, pixel, alg);
  fclose(f);
  const auto& frames = sequence();
  long bytes = 0;
  for (auto _ : state) {
    psnrSum = 0;
    psnrCount = 0;
    onFrameCoded = measure;
    MPEG_Encoder_Init(params.c_str(), out.c_str());
    for (const auto& rgb : frames)
      MPEG_Encoder_Add_Frame(const_cast<uint8_t*>(rgb.data()), kWidth, kHeight, 255);
    MPEG_Encoder_Stop();
    onFrameCoded = nullptr;
    FILE* s = fopen(out.c_str(), "rb");
    fseek(s, 0, SEEK_END);
    bytes = ftell(s);
    fclose(s);
  }
  // BQ_MPEG_BENCH_KEEP=folder keeps each stream there, to compare byte for
  // byte with the streams of another build.
  if (const char* keep = std::getenv("BQ_MPEG_BENCH_KEEP")) {
    std::string name = std::string(keep) + "/" + alg + "_" + pixel + "_" + pattern + ".mpg";
    FILE* from = fopen(out.c_str(), "rb");
    FILE* to = fopen(name.c_str(), "wb");
    if (from && to)
      for (int c; (c = fgetc(from)) != EOF;) fputc(c, to);
    if (from) fclose(from);
    if (to) fclose(to);
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(kFrames) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["psnrY"] = psnrCount ? psnrSum / psnrCount : 0;
  unlink(out.c_str());
  unlink(params.c_str());
  rmdir(dir);
}

}  // namespace

BENCHMARK_CAPTURE(BM_PSearch, subsample_half, "SUBSAMPLE", "HALF")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSearch, subsample_full, "SUBSAMPLE", "FULL")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSearch, exhaustive_half, "EXHAUSTIVE", "HALF")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSearch, exhaustive_full, "EXHAUSTIVE", "FULL")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSearch, logarithmic_half, "LOGARITHMIC", "HALF")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSearch, logarithmic_full, "LOGARITHMIC", "FULL")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PSearch, twolevel, "TWOLEVEL", "HALF")->Unit(benchmark::kSecond)->Iterations(1);
// The two-level search in B pictures too: forward and backward searches and
// the interpolated match.
BENCHMARK_CAPTURE(BM_PSearch, twolevel_b, "TWOLEVEL", "HALF", "IBBPBBPBBPBBPBB")
    ->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
