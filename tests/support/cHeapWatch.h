// The heap seen through the sanitizers' allocation hooks while one call
// runs: the largest single block handed out, the peak of the bytes held in
// blocks the call took, the bytes handed out in all, and the peak of the
// pages the call made resident (PeakResident). Without the hooks (a build
// without sanitizers) the call just runs and every figure is -1.
// Test-only; plain C++, no test framework, so the fuzz targets use it too.
#pragma once

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

// The sanitizers' allocation hooks; absent (null) in a build without them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));

namespace quorl
{
namespace heap
{
// Resident pages. The process's peak resident size (VmHWM after a reset
// through /proc/self/clear_refs) cannot serve under AddressSanitizer: it
// writes the shadow of every block it hands out, an eighth of the block,
// whether or not anyone writes the block, and the shadow at the peak's
// moment is not known afterwards. So the pages are those of the blocks
// themselves: the sanitizers' allocator maps every block above 128 KiB on
// pages of its own (and hands such a block out untouched, even from
// calloc), so mincore on such a block, just before it is freed and at the
// end of the call, tells exactly which of its pages someone wrote (or read:
// a page only read counts too). Between two frees of such blocks their
// resident pages only grow, so sampling all live ones before each free and
// at the end finds their peak. Smaller blocks share pages and count by
// their bytes.
const size_t kOwnPagesBytes = 256 << 10;
const int kMostLive = 1 << 16;

struct Block
{
    uintptr_t At;
    size_t Size;
    int64_t Resident; // at the last sample; once every page is, no more asking
};

inline std::atomic<bool> g_Watching{false};
inline std::atomic<size_t> g_Largest{0};
inline std::atomic<int64_t> g_Held{0};
inline std::atomic<int64_t> g_PeakHeld{0};
inline std::atomic<int64_t> g_Total{0};

// The blocks of their own pages the call took and still holds (beyond the
// table: counted whole), the bytes of the smaller ones held and their peak
// since the last sample, the resident peak, and the CPU time the samples
// took (not the call's own work). All under g_Lock.
inline std::atomic_flag g_Lock = ATOMIC_FLAG_INIT;
inline Block g_Live[kMostLive];
inline int g_LiveCount = 0;
inline int64_t g_Unlisted = 0;
inline int64_t g_SmallHeld = 0;
inline int64_t g_SmallPeak = 0;
inline int64_t g_PeakResident = 0;
inline double g_SampleSeconds = 0;

struct Locked
{
    Locked()
    {
        while (g_Lock.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~Locked() { g_Lock.clear(std::memory_order_release); }
};

inline double ThreadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The bytes of the pages of [at, at + size) that are resident, whole pages
// counted; the whole range when the system cannot tell.
inline int64_t ResidentBytes(uintptr_t at, size_t size)
{
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    static unsigned char pages[16384];
    const uintptr_t start = at & ~(page - 1), end = (at + size + page - 1) & ~(page - 1);
    int64_t resident = 0;
    for (uintptr_t p = start; p < end;)
    {
        const size_t n = std::min<size_t>(sizeof pages, (end - p) / page);
        if (mincore(reinterpret_cast<void*>(p), n * page, pages) != 0) return (int64_t)(end - start);
        for (size_t i = 0; i < n; i++)
            resident += pages[i] & 1;
        p += n * page;
    }
    return resident * (int64_t)page;
}

// The resident bytes of the call's blocks now, with the most its smaller
// blocks held since the last sample, into the peak. Under g_Lock.
inline void Sample()
{
    const double start = ThreadCpuSeconds();
    int64_t resident = g_Unlisted;
    for (int i = 0; i < g_LiveCount; i++)
    {
        Block& b = g_Live[i];
        if (b.Resident < (int64_t)b.Size) b.Resident = ResidentBytes(b.At, b.Size);
        resident += b.Resident;
    }
    g_PeakResident = std::max(g_PeakResident, resident + g_SmallPeak);
    g_SmallPeak = g_SmallHeld;
    g_SampleSeconds += ThreadCpuSeconds() - start;
}

inline void OnAllocation(const volatile void* block, size_t size)
{
    if (!g_Watching.load(std::memory_order_relaxed)) return;
    size_t seen = g_Largest.load(std::memory_order_relaxed);
    while (size > seen && !g_Largest.compare_exchange_weak(seen, size))
    {
    }
    g_Total += (int64_t)size;
    int64_t held = g_Held += (int64_t)size;
    int64_t peak = g_PeakHeld.load(std::memory_order_relaxed);
    while (held > peak && !g_PeakHeld.compare_exchange_weak(peak, held))
    {
    }
    Locked locked;
    if (size < kOwnPagesBytes)
    {
        g_SmallHeld += (int64_t)size;
        g_SmallPeak = std::max(g_SmallPeak, g_SmallHeld);
    }
    else if (g_LiveCount < kMostLive)
        g_Live[g_LiveCount++] = {reinterpret_cast<uintptr_t>(block), size, 0};
    else
        g_Unlisted += (int64_t)size;
}

// Runs before the block goes, so its size and its pages can still be asked.
inline void OnRelease(const volatile void* block)
{
    if (!g_Watching.load(std::memory_order_relaxed)) return;
    const size_t size = __sanitizer_get_allocated_size(block);
    g_Held -= (int64_t)size;
    Locked locked;
    if (size < kOwnPagesBytes)
    {
        g_SmallHeld -= (int64_t)size;
        return;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    for (int i = 0; i < g_LiveCount; i++)
        if (g_Live[i].At == at)
        {
            Sample();
            g_Live[i] = g_Live[--g_LiveCount];
            return;
        }
}

// Whether the hooks are there (installed on the first call).
inline bool Hooked()
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                               __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
    return hooked;
}

// Runs the call with the figures counted from zero; false without the hooks.
inline bool Watch(const std::function<void()>& call)
{
    if (!Hooked())
    {
        call();
        return false;
    }
    g_Largest = 0;
    g_Held = 0;
    g_PeakHeld = 0;
    g_Total = 0;
    {
        Locked locked;
        g_LiveCount = 0;
        g_Unlisted = g_SmallHeld = g_SmallPeak = g_PeakResident = 0;
        g_SampleSeconds = 0;
    }
    g_Watching = true;
    call();
    g_Watching = false;
    Locked locked;
    Sample();
    return true;
}

inline int64_t LargestAllocation(const std::function<void()>& call)
{
    return Watch(call) ? (int64_t)g_Largest.load() : -1;
}

inline int64_t PeakHeld(const std::function<void()>& call)
{
    return Watch(call) ? g_PeakHeld.load() : -1;
}

// The bytes of every heap block handed out while the call runs, together.
inline int64_t TotalAllocated(const std::function<void()>& call)
{
    return Watch(call) ? g_Total.load() : -1;
}

// The peak of the bytes the call made resident in the blocks it took:
// written pages of its large blocks, the bytes of its small ones. What a
// decode costs the machine, where PeakHeld is what it reserved.
inline int64_t PeakResident(const std::function<void()>& call)
{
    return Watch(call) ? g_PeakResident : -1;
}
} // namespace heap
} // namespace quorl
