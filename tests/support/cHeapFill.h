// Runs a call while the heap hands out memory showing a chosen byte, so a
// reader that shows memory nobody wrote gives other pixels under another
// byte. With the sanitizers' allocation hooks (AddressSanitizer fills new
// blocks itself, with one byte, up to 4 KiB) every new block of up to
// 64 KiB is filled in the hook: their allocator clears such blocks after
// the hook when they are asked for by calloc, and hands larger ones fresh
// from the system, which the hook leaves alone. Without the hooks (glibc's
// malloc) blocks of many sizes are filled and freed before the call, and
// glibc hands them out again. Test-only; plain C++, no test framework.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

namespace quorl
{
namespace heapfill
{
const size_t kMostFilledBytes = 64 << 10;
inline std::atomic<int> g_Byte{-1};

inline void OnAllocation(const volatile void* block, size_t size)
{
    const int byte = g_Byte.load(std::memory_order_relaxed);
    if (byte >= 0 && size <= kMostFilledBytes) memset(const_cast<void*>(block), byte, size);
}

inline void OnRelease(const volatile void*) {}

// Whether new blocks are filled in the sanitizers' hook (installed once).
inline bool Hooked()
{
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks &&
                               __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
    return hooked;
}

// Blocks of every size class of glibc up to 4 KiB and of sizes an eighth
// apart up to 64 KiB, more of each than its per-thread cache keeps,
// filled and freed.
inline void FillFreedBlocks(unsigned char byte)
{
    std::vector<void*> blocks;
    for (size_t size = 16; size <= kMostFilledBytes; size += size < 4096 ? 16 : size / 8)
        for (int i = 0; i < 10; i++)
        {
            void* b = malloc(size);
            if (!b) continue;
            memset(b, byte, size);
            blocks.push_back(b);
        }
    for (void* b : blocks)
        free(b);
}

template <class Call> void WithHeapShowing(unsigned char byte, const Call& call)
{
    if (Hooked())
    {
        g_Byte = byte;
        call();
        g_Byte = -1;
        return;
    }
    FillFreedBlocks(byte);
    call();
}
} // namespace heapfill
} // namespace quorl
