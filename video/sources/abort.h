// How the encoder gives up on a run.
//
// The encoder runs inside the application's process, so no failure may end the
// process. Deep inside the coders a fatal condition (an allocation that fails, a
// write that fails, an impossible setting) prints its message and calls
// EncoderAbort; the entry points of the encoding run catch it and report the
// failure as their result, after removing the partial output file.
#pragma once
#include <cstddef>

// Thrown by EncoderAbort; `status` is the exit status the condition stands for.
struct EncoderAbortError {
  int status;
};

// Gives up on the current run.
[[noreturn]] void EncoderAbort(int status);
// perror("malloc") and give up: the common fate of a failed allocation.
[[noreturn]] void EncoderOutOfMemory();
// malloc that gives up on failure.
void* EncoderMalloc(size_t size);
