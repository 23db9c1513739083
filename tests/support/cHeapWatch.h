// The heap seen through the sanitizers' allocation hooks while one call
// runs: the largest single block handed out, the peak of the bytes held in
// blocks the call took, the bytes handed out in all. Without the hooks (a
// build without sanitizers) the call just runs and every figure is -1.
// Test-only; plain C++, no test framework, so the fuzz targets use it too.
#pragma once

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
inline std::atomic<bool> g_Watching{false};
inline std::atomic<size_t> g_Largest{0};
inline std::atomic<int64_t> g_Held{0};
inline std::atomic<int64_t> g_PeakHeld{0};
inline std::atomic<int64_t> g_Total{0};

inline void OnAllocation(const volatile void*, size_t size)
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
}

// Runs before the block goes, so its size can still be asked.
inline void OnRelease(const volatile void* block)
{
    if (g_Watching.load(std::memory_order_relaxed)) g_Held -= (int64_t)__sanitizer_get_allocated_size(block);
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
    g_Watching = true;
    call();
    g_Watching = false;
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
} // namespace heap
} // namespace quorl
