// State kept one copy a thread, so that several points' fills can be made on
// threads of their own. The sanitizer build keeps one copy for all and
// computes on the calling thread alone: its leak checker's stop-the-world
// tracer crashes now and then at exit in processes with thread-local
// storage (GCC 12, glibc 2.36).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define BQ_THREAD_LOCAL
constexpr bool kBqComputeThreadsAllowed = false;
#else
#define BQ_THREAD_LOCAL thread_local
constexpr bool kBqComputeThreadsAllowed = true;
#endif
