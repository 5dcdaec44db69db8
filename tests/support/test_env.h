// Paths and temporary folders shared by the tests.
#pragma once
#include <string>

namespace bq_test {

// The application tree the build lays out (ends with '/').
std::string appTree();
// Hand-written fixtures under tests/data/ (ends with '/').
std::string dataDir();
// Reads a whole file into a string; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes a string to a file; false on failure.
bool writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);

// A fresh folder under /tmp, removed with everything in it when the object dies.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder, ending with '/'.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Copies the built application tree into `destination` (which must exist), so a
// test can let the program write its settings and temporary files there.
bool copyAppTree(const std::string& destination);

// Leaves the process `room` bytes of address space beyond what it maps now
// (for a process of its own that must run short of memory); false when the
// limit cannot be read or set.
bool leaveAddressSpace(long room);

// The locale text of `key` formatted with the arguments, as the program
// formats the messages it shows (2047 bytes at most).
std::string told(const char* key, ...);

}  // namespace bq_test
