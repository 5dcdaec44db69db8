// The application object: the one place through which the core and the
// analyses reach the user (messages, questions, file names), and the owner of
// the core's start, reset and stop sequences and of the settings file.
//
// This class is the console variant: it prints to the standard output and reads
// the standard input. The GUI derives its own variant and overrides the message
// operations and reset; the other operations are inherited unchanged.
#pragma once

// The program's own version, compared with the version an update offers.
constexpr const char kBqVersion[] = "3.2";

class BQ {
 public:
  // The GUI variant formats its messages here, the console getFile reads the
  // typed name into it and the settings reader uses it as its tag buffer.
  char textBuffer[1024];
  // Where results files are written (ends with '/'); set by the entry point
  // before init, may be replaced by the settings file.
  char tempDir[400];

  BQ();

  // The core's start, reset and stop sequences.
  virtual void init();
  virtual void reset();
  virtual void stop();

  // Messages: printf-style formats (locale texts) and their arguments.
  virtual void error(const char* format, ...);
  virtual void notify(const char* format, ...);
  virtual void warning(const char* format, ...);
  virtual void info(const char* format, ...);
  // Yes (true) or no (false).
  virtual bool ask(const char* format, ...);
  // 1 OK, 0 NO, -1 Cancel; the console variant asks nothing and answers 0.
  virtual int ask_2(const char* format, ...);
  // A file name, or null when none is given. Kind 300: a scene file, 301: a
  // workspace; the result lives in textBuffer until the next use.
  virtual char* getFile(int kind);

  // The settings file; a null path means the application's own file.
  // 1 on success, -1 on failure.
  virtual int saveSettings(char* path);
  virtual int loadSettings(char* path);

  virtual ~BQ();
};

// The application object of the running program.
extern BQ* Bq;

// The results temporary directory as the program keeps it, from a typed or
// stored path: a '/' is added unless the path ends in '/' or '\\', so that
// results files land inside the folder and not beside it under a prefixed
// name. kTempDirOk with the path in `out` (size bytes); the other results
// refuse the path and leave `out` as it was: empty, too long for `size`
// with its '/', or the filesystem root alone.
enum { kTempDirOk = 0, kTempDirEmpty = 1, kTempDirTooLong = 2, kTempDirRoot = 3 };
int bqTempDirText(const char* typed, char* out, int size);
