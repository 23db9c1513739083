// The slot pool, the size-class pool and the mutex set: chunk cutting and
// LIFO order (on private pool objects, so it holds with and without the heap
// bypass), store selection and use counts, the debug check on a wrong Free
// size, one-object singletons, and a four-thread take/give hammer.
#include "core/cPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/cMutex.h"
#include "core/cSanitizers.h"
#include "core/cStr.h"
#include "core/cStrPool.h"

using namespace quorl;

TEST(cStrPool, ChunkIsCutHighestSlotFirst)
{
    cStrPool pool; // a private pool: the process-wide one already lends slots to the statics
    char* first = pool.Take();
    ASSERT_EQ(pool.Chunks.Count(), 1);
    char* chunk = pool.Chunks[0];
    EXPECT_EQ(first, chunk + 8192 - 32);
    for (int i = 1; i < 256; i++)
        EXPECT_EQ(pool.Take(), first - 32 * i) << i;
    EXPECT_EQ(pool.Chunks.Count(), 1);
    EXPECT_EQ(pool.FreeSlots.Count(), 0);
    char* next = pool.Take(); // the 257th take cuts a second chunk
    EXPECT_EQ(pool.Chunks.Count(), 2);
    EXPECT_EQ(next, pool.Chunks[1] + 8192 - 32);
    for (int i = 0; i < pool.Chunks.Count(); i++)
        delete[] pool.Chunks[i];
}

TEST(cStrPool, GivenSlotIsNextTakenAndMarked)
{
    cStrPool pool;
    char* a = pool.Take();
    char* b = pool.Take();
    EXPECT_EQ(static_cast<unsigned char>(pool.FreeSlots[0][0]), 0x1F); // fresh slots carry the mark
    memset(a, 'x', 32);
    pool.Give(a);
    EXPECT_EQ(a[0], 0x1F);
    pool.Give(b);
    EXPECT_EQ(pool.Take(), b);
    EXPECT_EQ(pool.Take(), a);
    delete[] pool.Chunks[0];
}

TEST(cStrPool, ProcessSlotsHold32Bytes)
{
    EXPECT_EQ(cStrPool::GetInstance(), cStrPool::GetInstance());
    char* a = cStr::getstr();
    char* b = cStr::getstr();
    EXPECT_NE(a, b);
    memset(a, 'a', 32); // the whole slot is usable (the sanitizer build checks)
    memset(b, 'b', 32);
    cStr::freestr(a);
    cStr::freestr(b);
}

TEST(cPool_Store, ChunkOrderAndLifo)
{
    cPool_Store store;
    store.ElementSize = 16;
    store.PerChunk = 512;
    int used = cPool_Debug::UsedCount;
    unsigned char* top = store.Allocate();
    ASSERT_EQ(store.Chunks.Count(), 1);
    EXPECT_EQ(top, store.Chunks[0] + 16 * 511);
    EXPECT_EQ(store.Allocate(), top - 16);
    EXPECT_EQ(cPool_Debug::UsedCount, used + 2);
    store.Free(top);
    EXPECT_EQ(cPool_Debug::UsedCount, used + 1);
    EXPECT_EQ(store.Allocate(), top);
    store.Free(nullptr);
    EXPECT_EQ(cPool_Debug::UsedCount, used + 2);
    EXPECT_TRUE(store.Owns(top));
    EXPECT_FALSE(store.Owns(top + 1));
    cPool_Debug::UsedCount = used;
    delete[] store.Chunks[0];
}

TEST(cPool_Store, SecondChunkOnlyAfter512Blocks)
{
    cPool_Store store;
    store.ElementSize = 64;
    store.PerChunk = 512;
    int used = cPool_Debug::UsedCount;
    std::set<unsigned char*> seen;
    for (int i = 0; i < 512; i++)
        seen.insert(store.Allocate());
    EXPECT_EQ(store.Chunks.Count(), 1);
    EXPECT_EQ(seen.size(), 512u);
    EXPECT_EQ(*seen.begin(), store.Chunks[0]); // the whole chunk, each block once
    EXPECT_EQ(*seen.rbegin(), store.Chunks[0] + 64 * 511);
    unsigned char* next = store.Allocate();
    ASSERT_EQ(store.Chunks.Count(), 2);
    EXPECT_EQ(next, store.Chunks[1] + 64 * 511);
    EXPECT_EQ(cPool_Debug::UsedCount, used + 513);
    cPool_Debug::UsedCount = used;
    for (int i = 0; i < store.Chunks.Count(); i++)
        delete[] store.Chunks[i];
}

TEST(cPool, StoreSelectionAndCounts)
{
    struct Case
    {
        int size, store, counted; // store: ElementSize chosen (0: heap or none)
    };
    const Case cases[] = {{-5, 8, 0},   {0, 8, 0},    {1, 8, 1},     {8, 8, 1},     {9, 16, 1},
                          {16, 16, 1},  {17, 32, 1},  {32, 32, 1},   {33, 64, 1},   {64, 64, 1},
                          {65, 128, 1}, {96, 128, 1}, {100, 128, 1}, {128, 128, 1}, {129, 0, 0}};
    for (const Case& c : cases)
    {
        cPool_Store* store = cPool::GetPoolBySize(c.size);
        EXPECT_EQ(store ? store->ElementSize : 0, c.store) << c.size;
        int used = cPool_Debug::UsedCount;
        unsigned char* block = cPool::Alloc(c.size);
        EXPECT_EQ(cPool_Debug::UsedCount - used, c.counted) << c.size;
        if (c.size <= 0)
        {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        memset(block, 0x5A, static_cast<size_t>(c.size));
#if !QUORL_POOL_BYPASS
        if (store)
        {
            EXPECT_TRUE(store->Owns(block)) << c.size;
        }
#endif
        cPool::Free(block, c.size);
        EXPECT_EQ(cPool_Debug::UsedCount, used) << c.size;
    }
    for (int i = 0; i < 5; i++)
        ASSERT_NE(QUORL_POOL[i], nullptr);
    EXPECT_EQ(QUORL_POOL[4]->PerChunk, 512);

    int used = cPool_Debug::UsedCount;
    cPool::Free(nullptr, 64);
    cPool::Free(nullptr, 129);
    EXPECT_EQ(cPool_Debug::UsedCount, used);
}

#if !QUORL_POOL_BYPASS
TEST(cPool, FreedBlockIsNextAllocated)
{
    unsigned char* block = cPool::Alloc(100);
    cPool::Free(block, 100);
    EXPECT_EQ(cPool::Alloc(128), block);
    cPool::Free(block, 128);
}
#endif

#if !defined(NDEBUG) && (!QUORL_POOL_BYPASS || QUORL_ASAN)
// A store block freed with a heap size (or the reverse) would corrupt memory.
TEST(cPoolDeathTest, FreeWithWrongSizeIsCaught)
{
    EXPECT_DEATH(
        {
            unsigned char* block = cPool::Alloc(32);
            cPool::Free(block, 200);
        },
        "");
    EXPECT_DEATH(
        {
            unsigned char* block = cPool::Alloc(16);
            cPool::Free(block, 64);
        },
        "");
}
#endif

TEST(cMutex, OneInstanceFromTwoThreads)
{
    cMutex* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = cMutex::GetInstance(); });
    std::thread b([&] { seen[1] = cMutex::GetInstance(); });
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], cMutex::GetInstance());
    for (int i = 0; i < cMutex::Count; i++)
    {
        EXPECT_TRUE(seen[0]->Mutex[i].try_lock()) << i;
        seen[0]->Mutex[i].unlock();
    }
}

// Four threads take and give slots and blocks of every size; each stamps its
// blocks and checks the stamp before giving them back, so a block handed to
// two holders at once shows.
TEST(cPool, FourThreadHammer)
{
    std::atomic<int> faults{0};
    auto work = [&faults](int id)
    {
        const int sizes[] = {8, 24, 32, 60, 100, 128, 300};
        std::vector<std::pair<unsigned char*, int>> held;
        std::vector<char*> slots;
        for (int round = 0; round < 2000; round++)
        {
            int size = sizes[(round + id) % 7];
            unsigned char* b = cPool::Alloc(size);
            memset(b, id + 1, static_cast<size_t>(size));
            held.push_back({b, size});
            char* s = cStr::getstr();
            memset(s, id + 1, 32);
            slots.push_back(s);
            if (held.size() > 50)
            {
                for (auto& h : held)
                {
                    for (int i = 0; i < h.second; i++)
                        if (h.first[i] != id + 1) faults++;
                    cPool::Free(h.first, h.second);
                }
                for (char* x : slots)
                {
                    for (int i = 1; i < 32; i++)
                        if (x[i] != id + 1) faults++;
                    cStr::freestr(x);
                }
                held.clear();
                slots.clear();
            }
        }
        for (auto& h : held)
            cPool::Free(h.first, h.second);
        for (char* x : slots)
            cStr::freestr(x);
    };
    int used = cPool_Debug::UsedCount;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back(work, t);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(cPool_Debug::UsedCount, used);
}
