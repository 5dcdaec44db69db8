/*
 * Writes new content to a temporary file and renames it over the target once everything has
 * reached the disk. Calls go open, write, commit; abandon undoes an open that was not committed,
 * and the destructor calls it too. The stream belongs to the object, so callers must not close it.
 */
#include "core/safe_file.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "toolkit/daz_xml.h"

bqSafeFile::~bqSafeFile() { abandon(); }

FILE* bqSafeFile::open(const char* path) {
  abandon();
  if (!path || !path[0]) return nullptr;
  target_ = path;
  std::string pattern = target_ + ".saving-XXXXXX";
  int fd = mkstemp(&pattern[0]);
  if (fd < 0) return nullptr;
  // mkstemp makes the file private; the saved file gets the permissions a
  // plainly created one would have (an existing target keeps its own).
  struct stat existing;
  if (stat(path, &existing) == 0) {
    fchmod(fd, existing.st_mode & 07777);
  } else {
    // The mask can only be read by setting it, hence the second call that puts it back at once.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  file_ = fdopen(fd, "w");
  if (!file_) {
    close(fd);
    unlink(pattern.c_str());
    return nullptr;
  }
  temp_ = pattern;
  return file_;
}

bool bqSafeFile::commit() {
  if (!file_) return false;
  bool ok = fflush(file_) == 0 && !ferror(file_);
  // The call stands before "&& ok" so that it runs even after a failed flush; the same order below
  // makes sure the stream is closed.
  ok = fsync(fileno(file_)) == 0 && ok;
  ok = fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok) ok = rename(temp_.c_str(), target_.c_str()) == 0;
  if (!ok) unlink(temp_.c_str());
  temp_.clear();
  return ok;
}

void bqSafeFile::abandon() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

bool bqSafeSaveXml(const char* path, const char* body, size_t size) {
  if (!body) return false;
  bqSafeFile safe;
  FILE* file = safe.open(path);
  if (!file) return false;
  fputs(daz_xml_declaration(body, size), file);
  fwrite(body, 1, size, file);
  return safe.commit();
}
