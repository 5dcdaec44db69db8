// A comma-decimal LC_NUMERIC in force for the life of the object, made with
// localedef in a temporary folder when the machine has none installed. The
// files of the program must be written and read with '.' all the same.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_env.h"

namespace bq_test {

class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    const char* installed[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "fr_FR.utf8"};
    for (const char* name : installed)
      if (setlocale(LC_NUMERIC, name) && check()) return;
    const std::string made = dir_.file("de_DE.UTF-8");
    const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    if (system(command.c_str()) != 0) return;
    setenv("LOCPATH", dir_.path().c_str(), 1);
    locpath_ = true;
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8")) check();
  }
  ~CommaDecimalLocale() {
    setlocale(LC_NUMERIC, "C");
    if (locpath_) unsetenv("LOCPATH");
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  // Whether printf now writes 1.5 as "1,5".
  bool active() const { return active_; }

 private:
  bool check() {
    char probe[16];
    snprintf(probe, sizeof probe, "%.1f", 1.5);
    active_ = std::string(probe) == "1,5";
    return active_;
  }
  TempDir dir_;
  bool locpath_ = false;
  bool active_ = false;
};

}  // namespace bq_test
