#include "core/bq.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>


BQ* Bq = nullptr;

namespace {

// Prefix, formatted text and (for messages) a line end, flushed at once so that
// the text is seen before anything the program does next.
void printMessage(const char* prefix, const char* format, va_list args, bool line_end) {
  fputs(prefix, stdout);
  if (format) vprintf(format, args);
  if (line_end) fputc('\n', stdout);
  fflush(stdout);
}

// Drops what is left of the line being read, so that it does not answer the
// next question.
void skipRestOfLine() {
  int c;
  do c = getchar();
  while (c != '\n' && c != EOF);
}

}  // namespace

void BQ::error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printMessage("\nBQ error: ", format, args, true);
  va_end(args);
}

void BQ::notify(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printMessage("\nBQ notif: ", format, args, true);
  va_end(args);
}

void BQ::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printMessage("\nBQ warning: ", format, args, true);
  va_end(args);
}

void BQ::info(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printMessage("\nBQ info: ", format, args, true);
  va_end(args);
}

// Reads the first character of the answer line: yes exactly for 'y'.
bool BQ::ask(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printMessage("\nBQ ask: ", format, args, false);
  va_end(args);
  fputs(" [y/n] ? ", stdout);
  fflush(stdout);
  int c = getchar();
  if (c != '\n' && c != EOF) skipRestOfLine();
  return c == 'y';
}

int BQ::ask_2(const char* format, ...) { return 0; }

// One typed line of at most 255 characters, without its line end; an empty
// line (or the end of the input) gives null.
char* BQ::getFile(int kind) {
  const int kLineSize = 256;
  memset(textBuffer, 0, kLineSize);
  printf("\nBQ file (%i): Type a filename (and press Enter) : ", kind);
  fflush(stdout);
  if (!fgets(textBuffer, kLineSize, stdin)) {
    textBuffer[0] = 0;
    return nullptr;
  }
  size_t n = strlen(textBuffer);
  if (n > 0 && textBuffer[n - 1] == '\n')
    textBuffer[--n] = 0;
  else if (!feof(stdin))
    skipRestOfLine();  // an over-long line: the rest must not answer the next question
  if (n > 0 && textBuffer[n - 1] == '\r') textBuffer[--n] = 0;
  return n > 0 ? textBuffer : nullptr;
}

int bqTempDirText(const char* typed, char* out, int size) {
  std::string path = typed ? typed : "";
  if (path.empty()) return kTempDirEmpty;
  const char last = path.back();
  if (last != '/' && last != '\\') path += '/';
  if (!out || static_cast<int>(path.size()) >= size) return kTempDirTooLong;
  // Results files would land among the system's own folders.
  if (path.find_first_not_of("/\\") == std::string::npos) return kTempDirRoot;
  snprintf(out, size, "%s", path.c_str());
  return kTempDirOk;
}
