// Saving without ever destroying the previous file: the new content goes to a
// temporary file beside the target, which replaces the target only when every
// write and the close succeeded. A failed save leaves the old file as it was
// and no temporary file behind.
#pragma once

#include <cstdio>
#include <string>

class bqSafeFile {
 public:
  bqSafeFile() = default;
  ~bqSafeFile();  // a file neither committed nor abandoned is abandoned
  bqSafeFile(const bqSafeFile&) = delete;
  bqSafeFile& operator=(const bqSafeFile&) = delete;

  // The stream to write, or null when the temporary file cannot be made
  // (the directory does not exist or cannot be written).
  FILE* open(const char* path);
  // Flushes, checks the stream for errors, closes and renames over the
  // target. False when any step failed (the target is then unchanged).
  bool commit();
  // Closes and removes the temporary file.
  void abandon();

 private:
  FILE* file_ = nullptr;
  std::string target_;
  std::string temp_;
};

// Saves an XML file made in memory as above: the declaration that names the
// encoding of what `body` holds, then the body. False when there is no body
// or any step failed (the target is then unchanged).
bool bqSafeSaveXml(const char* path, const char* body, size_t size);
