// A stand-in for the desktop's opener: an "xdg-open" script put first on PATH
// for the test's life, which records each argument it is started with.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"
#include "tests/toolkit/widget_fixture.h"

namespace daz_test {

class FakeOpener {
 public:
  FakeOpener() {
    const std::string script = dir.file("xdg-open");
    bq_test::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + dir.file("opened") + "'\n");
    chmod(script.c_str(), 0755);
    oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", oldPath.c_str(), 1); }
  // The recorded arguments, one a line, once `lines` of them are there (or
  // after a time-out).
  std::string opened(size_t lines) {
    std::string text;
    daz_test::waitUntil(
        [&] {
          text = bq_test::readFile(dir.file("opened"));
          size_t n = 0;
          for (char ch : text) n += ch == '\n';
          return n >= lines;
        },
        5.0);
    return text;
  }
  bq_test::TempDir dir;
  std::string oldPath;
};

}  // namespace daz_test
