/*
 * Each server and frame-exchange entry point goes to notParallel, which prints the entry point's
 * name and ends the run through EncoderAbort; JMovie2JPEG does likewise with its own message on
 * stderr.
 */
#include "video/sources/parallel.h"

#include <cstdio>

#include "video/sources/abort.h"

namespace {

// The noreturn mark relies on EncoderAbort not coming back; returning from here would be undefined
// behaviour.
[[noreturn]] void notParallel(const char* name) {
  printf("ERROR:  (%s) This machine can NOT run parallel version\n", name);
  // Flushed first, so the message is out however EncoderAbort ends the process.
  fflush(stdout);
  EncoderAbort(1);
}

}  // namespace

void StartIOServer() { notParallel("StartIOServer"); }
void StartCombineServer() { notParallel("StartCombineServer"); }
void NoteFrameDone() { notParallel("NoteFrameDone"); }
void SendRemoteFrame() { notParallel("SendRemoteFrame"); }
void GetRemoteFrame() { notParallel("GetRemoteFrame"); }
void WaitForOutputFile() { notParallel("WaitForOutputFile"); }
void StartMasterServer() { notParallel("StartMasterServer"); }
void NotifyMasterDone() { notParallel("NotifyMasterDone"); }
void StartDecodeServer() { notParallel("StartDecodeServer"); }
void NotifyDecodeServerReady() { notParallel("NotifyDecodeServerReady"); }
void WaitForDecodedFrame() { notParallel("WaitForDecodedFrame"); }
void SendDecodedFrame() { notParallel("SendDecodedFrame"); }
void GetRemoteDecodedRefFrame() { notParallel("GetRemoteDecodedRefFrame"); }

void JMovie2JPEG() {
  fprintf(stderr, "ERROR:  This has not been compiled with JPEG support\n");
  EncoderAbort(1);
}
