// A data-parallel loop over the indices [0, count), in chunks, on the oneTBB task scheduler.
//
// `body(begin, end)` is called for disjoint chunks [begin, end) that together cover every index
// exactly once. The chunks run concurrently on the scheduler's worker threads and the calling
// thread, in no fixed order, so the body must only touch state per index (or synchronise
// itself). A chunk holds at least about `grain / 2` indices, except when there are fewer; a
// loop of at most `grain` indices runs as one chunk on the calling thread. The call returns when
// every chunk has run; an exception thrown by the body ends the loop early and is rethrown here.
//
// Any thread may call, also from within a body (nested loops share the workers).
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>

namespace zv::os {

// Indices per chunk when the caller does not say: large enough that scheduling costs little
// next to a cheap per-index body such as a vector transform.
inline constexpr size_t defaultParallelGrain = 1024;

template <typename Body>
void parallelFor(size_t count, Body&& body, size_t grain = defaultParallelGrain) {
  grain = std::max<size_t>(grain, 1);
  if (count == 0) return;
  if (count <= grain) {
    body(size_t{0}, count);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                    [&body](const tbb::blocked_range<size_t>& chunk) { body(chunk.begin(), chunk.end()); });
}

}  // namespace zv::os
