// An application object for tests: it keeps every message it is given (kind and
// formatted text) instead of printing it, and answers questions as told.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/bq.h"

namespace bq_test {

struct RecordedMessage {
  std::string kind;  // "error", "notify", "warning", "info", "ask", "ask_2", "getFile"
  std::string text;
  bool operator==(const RecordedMessage& o) const { return kind == o.kind && text == o.text; }
};

inline std::ostream& operator<<(std::ostream& out, const RecordedMessage& m) {
  return out << m.kind << ": \"" << m.text << "\"";
}

class RecordingBQ : public BQ {
 public:
  std::vector<RecordedMessage> messages;
  std::deque<bool> answers;         // answers to ask, in order; no (false) when empty
  std::deque<int> answers_2;        // answers to ask_2; 0 when empty
  std::deque<std::string> files;    // answers to getFile; an empty text answers null

  void error(const char* format, ...) override { va_list a; va_start(a, format); record("error", format, a); va_end(a); }
  void notify(const char* format, ...) override { va_list a; va_start(a, format); record("notify", format, a); va_end(a); }
  void warning(const char* format, ...) override { va_list a; va_start(a, format); record("warning", format, a); va_end(a); }
  void info(const char* format, ...) override { va_list a; va_start(a, format); record("info", format, a); va_end(a); }
  bool ask(const char* format, ...) override {
    va_list a;
    va_start(a, format);
    record("ask", format, a);
    va_end(a);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int ask_2(const char* format, ...) override {
    va_list a;
    va_start(a, format);
    record("ask_2", format, a);
    va_end(a);
    if (answers_2.empty()) return 0;
    int answer = answers_2.front();
    answers_2.pop_front();
    return answer;
  }
  char* getFile(int kind) override {
    messages.push_back({"getFile", std::to_string(kind)});
    if (files.empty() || files.front().empty()) {
      if (!files.empty()) files.pop_front();
      return nullptr;
    }
    snprintf(textBuffer, sizeof(textBuffer), "%s", files.front().c_str());
    files.pop_front();
    return textBuffer;
  }

 private:
  void record(const char* kind, const char* format, va_list args) {
    char text[4096];
    vsnprintf(text, sizeof(text), format ? format : "", args);
    messages.push_back({kind, text});
  }
};

// Puts a recording application object in Bq for the life of the guard.
class RecordingBQGuard {
 public:
  RecordingBQGuard() : previous_(Bq) { Bq = &bq; }
  ~RecordingBQGuard() { Bq = previous_; }
  RecordingBQ bq;

 private:
  BQ* previous_;
};

}  // namespace bq_test
