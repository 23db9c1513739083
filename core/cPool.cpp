// The size-class pool: five stores of 8..128-byte blocks (512 per chunk) and
// the heap above 128 bytes, all under the pool mutex. Chunks are never given
// back. Debug builds check that Free gets a block of the store its size
// selects. QUORL_POOL_BYPASS gives every store block its own heap block of the
// store's size, so the sanitizers see misuse while capacities stay the same.
#include "core/cPool.h"

#include <cassert>
#include <mutex>
#include <new>

#include "core/cMutex.h"
#include "core/cSanitizers.h"

namespace quorl
{

cPool_Store* QUORL_POOL[5];
int cPool_Debug::UsedCount = 0;

unsigned char* cPool_Store::Allocate()
{
    if (FreeBlocks.Count() == 0)
    {
        unsigned char* chunk = new unsigned char[static_cast<size_t>(ElementSize) * PerChunk];
        Chunks.Add(chunk);
        for (int i = 0; i < PerChunk; i++)
            FreeBlocks.Add(chunk + i * ElementSize);
    }
    int last = FreeBlocks.Count() - 1;
    unsigned char* block = FreeBlocks[last];
    FreeBlocks.SetCount(last);
    cPool_Debug::UsedCount++;
    return block;
}

void cPool_Store::Free(unsigned char* block)
{
    if (!block) return;
    assert(Owns(block));
    cPool_Debug::UsedCount--;
    FreeBlocks.Add(block);
}

bool cPool_Store::Owns(const unsigned char* block) const
{
    size_t chunkBytes = static_cast<size_t>(ElementSize) * PerChunk;
    for (int i = 0; i < Chunks.Count(); i++)
    {
        const unsigned char* chunk = Chunks[i];
        if (block >= chunk && block < chunk + chunkBytes)
            return (static_cast<size_t>(block - chunk) % ElementSize) == 0;
    }
    return false;
}

cPool_Store* cPool::GetPoolBySize(int size)
{
    static bool made = []
    {
        static const int sizes[5] = {8, 16, 32, 64, 128};
        for (int i = 0; i < 5; i++)
        {
            cPool_Store* store = new cPool_Store;
            store->ElementSize = sizes[i];
            store->PerChunk = 512;
            QUORL_POOL[i] = store;
        }
        return true;
    }();
    (void)made;
    if (size <= 8) return QUORL_POOL[0];
    if (size <= 16) return QUORL_POOL[1];
    if (size <= 32) return QUORL_POOL[2];
    if (size <= 64) return QUORL_POOL[3];
    if (size <= 128) return QUORL_POOL[4];
    return nullptr;
}

unsigned char* cPool::Alloc(int size)
{
    if (size <= 0) return nullptr;
    static cMutex* mutexes = cMutex::GetInstance();
    std::lock_guard<std::mutex> lock(mutexes->Mutex[cMutex::Pool]);
    cPool_Store* store = GetPoolBySize(size);
#if QUORL_POOL_BYPASS
    if (store)
    {
        cPool_Debug::UsedCount++;
        return static_cast<unsigned char*>(::operator new(static_cast<size_t>(store->ElementSize)));
    }
#else
    if (store) return store->Allocate();
#endif
    return new unsigned char[static_cast<size_t>(size)];
}

void cPool::Free(unsigned char* block, int size)
{
    static cMutex* mutexes = cMutex::GetInstance();
    std::lock_guard<std::mutex> lock(mutexes->Mutex[cMutex::Pool]);
    cPool_Store* store = GetPoolBySize(size);
    if (store)
    {
#if QUORL_POOL_BYPASS
        if (!block) return;
#if QUORL_ASAN
        assert(__sanitizer_get_allocated_size(block) == static_cast<size_t>(store->ElementSize));
#endif
        cPool_Debug::UsedCount--;
        ::operator delete(block);
#else
        store->Free(block);
#endif
        return;
    }
#if !QUORL_POOL_BYPASS && !defined(NDEBUG)
    // A store block freed with a heap size would be a delete[] inside a chunk.
    if (block)
        for (int i = 0; i < 5; i++)
            assert(!QUORL_POOL[i]->Owns(block));
#endif
#if QUORL_ASAN
    if (block) assert(__sanitizer_get_allocated_size(block) == static_cast<size_t>(size));
#endif
    delete[] block;
}

} // namespace quorl
