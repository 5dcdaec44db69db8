// The program's files write and read numbers with '.' as the decimal
// separator whatever the user's locale: while one of these lives, the
// formatted input and output of this thread use the "C" numeric conventions.
#pragma once

#include <clocale>
#include <locale.h>

class bqCNumericScope {
 public:
  bqCNumericScope() {
    c_ = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (c_) previous_ = uselocale(c_);
  }
  ~bqCNumericScope() {
    if (!c_) return;
    uselocale(previous_);
    freelocale(c_);
  }
  bqCNumericScope(const bqCNumericScope&) = delete;
  bqCNumericScope& operator=(const bqCNumericScope&) = delete;

 private:
  locale_t c_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};
