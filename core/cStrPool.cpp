// The string slot pool: 32-byte slots from 8192-byte chunks, a LIFO free
// stack under the pool's own mutex, 0x1F marking every free slot. Chunks live
// for the whole process. QUORL_POOL_BYPASS hands each slot to the heap instead,
// so the sanitizers see every slot on its own.
#include "core/cStrPool.h"

#include <cassert>
#include <new>

#include "core/cSanitizers.h"
#include "core/cStr.h"

namespace quorl
{

cStrPool* cStrPool::GetInstance()
{
    static cStrPool* instance = new cStrPool;
    return instance;
}

char* cStrPool::Take()
{
    std::lock_guard<std::mutex> lock(Mutex);
    if (FreeSlots.Count() == 0)
    {
        char* chunk = new char[ChunkSize];
        for (int i = 0; i < SlotsPerChunk; i++)
        {
            char* slot = chunk + i * SlotSize;
            slot[0] = 0x1F;
            FreeSlots.Add(slot);
        }
        Chunks.Add(chunk);
    }
    int last = FreeSlots.Count() - 1;
    char* slot = FreeSlots[last];
    FreeSlots.SetCount(last);
    return slot;
}

void cStrPool::Give(char* slot)
{
    assert(slot);
    std::lock_guard<std::mutex> lock(Mutex);
    slot[0] = 0x1F;
    FreeSlots.Add(slot);
}

char* cStr::getstr()
{
#if QUORL_POOL_BYPASS
    return static_cast<char*>(::operator new(cStrPool::SlotSize));
#else
    static cStrPool* pool = cStrPool::GetInstance();
    return pool->Take();
#endif
}

void cStr::freestr(char* slot)
{
#if QUORL_POOL_BYPASS
#if QUORL_ASAN
    // A slot, or a 32-byte block of the size-class pool: both are 32 bytes.
    assert(__sanitizer_get_allocated_size(slot) == cStrPool::SlotSize);
#endif
    ::operator delete(slot);
#else
    static cStrPool* pool = cStrPool::GetInstance();
    pool->Give(slot);
#endif
}

} // namespace quorl
