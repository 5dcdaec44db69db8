// Threads that make several points' fills at once. Projecting, culling and
// cutting a point's faces into triangles is CPU work that needs no GL: the
// points of a batch share it out over the processor's cores, and the GL
// thread draws what each made, the first ones while the next are made.
#pragma once

#include <functional>

// Runs job(k) for every k from 0 to count - 1 and returns when all have
// ended: jobs are taken in order of k by the threads of a pool kept between
// calls (up to bqComputeThreads of them) and by the calling thread, which
// goes on taking them until none is left. Each
// thread of the pool has its own projection, triangulation and culling
// buffers. Jobs must not call GL, FLTK or anything else tied to the calling
// thread. A job that asks for a run itself has that run's jobs run in order
// on its own thread, and so has a thread of its own that asks for one while
// another thread's run holds the pool.
void bqComputeInParallel(int count, const std::function<void(int)>& job);

// The same, calling then(k) on the calling thread for k = 0, 1, ... in turn,
// each as soon as job k has ended, while the pool goes on with the next
// jobs. The calling thread takes a job itself only while it waits for one
// that no thread has taken.
void bqComputeInOrder(int count, const std::function<void(int)>& job, const std::function<void(int)>& then);

// The threads the pool holds at most: the cores the process may run on
// less the calling thread's, at least 0 and at most kMostComputeThreads.
// Points counted without drawing (sky opening) keep every core busy;
// analyses that draw leave the cores the pool does not fill to the
// rasteriser's threads.
constexpr int kMostComputeThreads = 7;
int bqComputeThreads();
