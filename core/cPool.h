// cPool: the size-class pool. Five stores hand out blocks of 8, 16, 32, 64 and
// 128 bytes cut from chunks of 512; larger requests go to the heap. Chunks are
// never given back. Alloc and Free run under the pool mutex of cMutex; the size
// given to Free must select the same store as the size given to Alloc (checked
// in debug builds). With QUORL_POOL_BYPASS every block is its own heap block.
#pragma once

#include "core/cList.h"

namespace quorl
{

// One size class.
class cPool_Store
{
  public:
    int ElementSize = 0;
    int PerChunk = 0;
    cList<unsigned char*> Chunks;     // every chunk allocated
    cList<unsigned char*> FreeBlocks; // free blocks, used as a stack

    // A free block of this store (a new chunk when none is free).
    unsigned char* Allocate();
    // The block goes back on the free stack; null is ignored.
    void Free(unsigned char* block);
    // Whether block lies inside one of this store's chunks (debug checks).
    bool Owns(const unsigned char* block) const;
};

// The five stores for 8, 16, 32, 64 and 128 bytes, made together on first use.
extern cPool_Store* QUORL_POOL[5];

class cPool
{
  public:
    // A block of at least size bytes; null for size <= 0.
    static unsigned char* Alloc(int size);
    // Gives back a block allocated with the same size; null blocks change nothing.
    static void Free(unsigned char* block, int size);
    // The store serving size (<= 8, 0 and negatives included, is the 8-byte
    // store), or null over 128 bytes.
    static cPool_Store* GetPoolBySize(int size);
};

class cPool_Debug
{
  public:
    // Store blocks handed out minus store blocks given back; heap sizes are not counted.
    static int UsedCount;
};

} // namespace quorl
