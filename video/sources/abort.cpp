/*
 * Throws to unwind a failed run; zero-byte requests become one byte, so null means failure.
 */
#include "video/sources/abort.h"

#include <cstdio>
#include <cstdlib>

void EncoderAbort(int status) { throw EncoderAbortError{status}; }

void EncoderOutOfMemory() {
  perror("malloc");
  EncoderAbort(1);
}

void* EncoderMalloc(size_t size) {
  void* p = malloc(size ? size : 1);
  if (!p) EncoderOutOfMemory();
  return p;
}
