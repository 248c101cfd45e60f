// The host's parallel loop: an index range cut into chunks that run on the host's workers and
// on the calling thread, each chunk told the index of the worker that runs it.
//
// Worker indices run from 0 to workerCount() - 1, the calling thread included, so per-worker
// state sized by workerCount() covers every chunk. Tests fix the worker count (1 runs every
// chunk on the caller).
#pragma once

#include <cstdint>
#include <functional>

namespace cinema {

// body(begin, end, worker) for disjoint chunks [begin, end) that cover [0, count) once; a chunk
// holds about `granularity` indices. Returns when every chunk ran; an exception from a chunk is
// rethrown here.
using ChunkBody = std::function<void(int32_t begin, int32_t end, int32_t worker)>;
void parallelLoop(int32_t count, int32_t granularity, const ChunkBody& body);

// How many workers the loop uses; unless set, the processors the process may use (its CPU
// affinity, which a container or taskset may hold below the machine's count). A larger count set
// here keeps its worker indices, but the loop runs on no more threads than the process may use.
int32_t workerCount();
// 0 returns to the processors the process may use.
void setWorkerCount(int32_t count);

}  // namespace cinema
