// Threads that make several points' fills at once. Projecting, culling and
// cutting a point's faces into triangles is CPU work that needs no GL: the
// points of one frame share it out over the processor's cores, and the GL
// thread then draws what each made.
#pragma once

#include <functional>

// Runs job(k) for every k from 0 to count - 1 and returns when all have
// ended: on the calling thread and on up to count - 1 threads of a pool
// kept between calls (none on a single processor). Each thread of the pool
// has its own projection, triangulation and culling buffers. Jobs must not
// call GL, FLTK or anything else tied to the calling thread.
void bqComputeInParallel(int count, const std::function<void(int)>& job);

// The threads the pool holds at most: the processor's cores less the
// calling thread's, at least 0.
int bqComputeThreads();
