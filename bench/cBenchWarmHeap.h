// Keeps freed blocks in the heap for the whole benchmark run, so a block that
// a side allocates every round is reused warm instead of being mapped fresh
// from the kernel each time (glibc maps large blocks one by one, and their
// first-touch page faults would outweigh the work being measured): no block
// is mapped on its own and the heap's top is never given back.
// Every side of every pair runs under the same heap.
#pragma once

#include <malloc.h>

#include <climits>

namespace quorl_bench
{
inline bool WarmHeap()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    return true;
}
inline const bool HeapIsWarm = WarmHeap();
} // namespace quorl_bench
