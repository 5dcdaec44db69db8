// Fuzzes the scene readers by hand (never run as a test): each sample file
// given is copied with a few bytes changed, the copy is loaded by the
// program's own loader in a child process, and copies that stop the child or
// keep it past the time limit are kept for study.
//   fuzz_readers COPIES SAMPLE...
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/options.h"
#include "io/scene_load.h"
#include "model/scene.h"

namespace {

constexpr unsigned kSecondsPerCopy = 30;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A few bytes changed, the same for the same seed on every run.
std::string mutate(std::string bytes, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const int changes = 1 + static_cast<int>(next() % 4);
  for (int i = 0; i < changes && !bytes.empty(); i++) {
    const size_t at = next() % bytes.size();
    switch (next() % 3) {
      case 0: bytes[at] = static_cast<char>(next() & 0xff); break;  // a byte changed
      case 1: bytes.erase(at, 1 + next() % 16); break;              // bytes lost
      default: bytes.insert(at, std::string(1 + next() % 8, static_cast<char>(next() & 0xff)));
    }
  }
  return bytes;
}

// 0 loaded or refused, 1 stopped by a signal or a sanitizer, 2 too slow.
int loadInChild(const std::string& path) {
  fflush(stdout);
  fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    // The loader's messages are not wanted here.
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(0);
    alarm(kSecondsPerCopy);
    optionsInit();
    Groupe* scene = groupeLoad(path.c_str(), nullptr, true, false);
    delete scene;
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGALRM ? 2 : 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s COPIES SAMPLE...\n", argv[0]);
    return 2;
  }
  const int copies = atoi(argv[1]);
  int found = 0;
  for (int a = 2; a < argc; a++) {
    const std::string sample = argv[a];
    const std::string whole = readAll(sample);
    const size_t dot = sample.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : sample.substr(dot);
    for (int c = 0; c < copies; c++) {
      char name[64];
      snprintf(name, sizeof name, "fuzz-%d-%d%s", a, c, extension.c_str());
      std::ofstream(name, std::ios::binary) << mutate(whole, static_cast<uint32_t>(c));
      const int result = loadInChild(name);
      if (result == 0) {
        unlink(name);
        continue;
      }
      found++;
      printf("%s: %s (%s)\n", name, result == 1 ? "stopped" : "too slow", sample.c_str());
    }
  }
  printf("%d of the copies stopped or hung the loader\n", found);
  return found > 0 ? 1 : 0;
}
