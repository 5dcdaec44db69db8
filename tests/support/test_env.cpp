/*
 * Gives the tests their paths, whole-file input and output, temporary folders, a private copy of
 * the application tree, an address space limit and expected message texts. Failures come back as
 * values: an empty string, false, or the shared /tmp/ when no new folder can be made.
 */
#include "tests/support/test_env.h"

#include <sys/resource.h>

#include <cstdarg>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/locale.h"

namespace fs = std::filesystem;

namespace bq_test {

std::string appTree() { return BQ_APP_TREE; }
std::string dataDir() { return BQ_TEST_DATA; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  out << content;
  return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

TempDir::TempDir() {
  char pattern[] = "/tmp/bqtest.XXXXXX";
  const char* made = mkdtemp(pattern);
  // The closing slash lets file() append a name directly. /tmp/ stands in when mkdtemp fails, and
  // the destructor compares against it so that the shared folder is not deleted.
  path_ = made ? std::string(made) + "/" : std::string("/tmp/");
}

TempDir::~TempDir() {
  std::error_code ec;
  if (path_ != "/tmp/") fs::remove_all(path_, ec);
}

bool copyAppTree(const std::string& destination) {
  // Only what the build installs: a program started from the build tree by
  // hand leaves its settings, surface types and results folder there, and a
  // test must start from the defaults.
  for (const char* part : {"brisquel", "Annexes", "doc"}) {
    std::error_code ec;
    const fs::path from = fs::path(appTree()) / part;
    // A part the tree lacks is skipped and does not count as a failure.
    if (!fs::exists(from, ec)) continue;
    fs::copy(from, fs::path(destination) / part,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

// The first number in statm is the mapped size in pages, counted here as 4096 bytes each: 1000
// pages and a room of 500000 give a soft limit of 4596000. The hard limit stays as read.
bool leaveAddressSpace(long room) {
  long pages = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  const bool read = f && fscanf(f, "%ld", &pages) == 1;
  if (f) fclose(f);
  rlimit limit{};
  if (!read || getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = static_cast<rlim_t>(pages) * 4096 + static_cast<rlim_t>(room);
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

std::string told(const char* key, ...) {
  char text[2048];
  va_list args;
  va_start(args, key);
  vsnprintf(text, sizeof text, getLS(key, true), args);
  va_end(args);
  return text;
}

}  // namespace bq_test
