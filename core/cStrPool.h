// cStrPool: the string slot pool. Hands out 32-byte slots cut from 8192-byte
// chunks (256 slots each) through cStr::getstr and cStr::freestr; free slots
// are a last-in first-out stack and carry 0x1F in their first byte. Chunks are
// never given back. It has its own mutex, never held together with the pool
// mutex. With QUORL_POOL_BYPASS every slot is its own 32-byte heap block.
#pragma once

#include <mutex>

#include "core/cList.h"

namespace quorl
{

class cStrPool
{
  public:
    enum
    {
        SlotSize = 32,
        ChunkSize = 8192,
        SlotsPerChunk = ChunkSize / SlotSize
    };

    cList<char*> Chunks;    // every chunk ever allocated, in allocation order
    cList<char*> FreeSlots; // the free slots, used as a stack
    std::mutex Mutex;       // held by every take and give-back

    static cStrPool* GetInstance();

    // A slot (contents undefined), and its return; used through cStr.
    char* Take();
    void Give(char* slot);
};

} // namespace quorl
