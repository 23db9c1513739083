// 32-byte take/give: the size-class pool and the string slot pool against
// malloc/free and std::pmr::synchronized_pool_resource, on one thread and on
// four. Both pools serialise on one mutex, so four threads contend.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>

#include "core/cPool.h"
#include "core/cStr.h"

using namespace quorl;

// Each round takes all 64 blocks before giving any back, so a take is never paired with the
// immediate return of the same block, and items processed count 64 per round.
static const int Batch = 64; // blocks held at once per round

static void BM_cPool_32(benchmark::State& state)
{
    // The array is local to the function, so each benchmark thread holds its own 64 blocks while
    // the pool behind them is shared.
    unsigned char* held[Batch];
    for (auto _ : state)
    {
        for (int i = 0; i < Batch; i++)
            held[i] = cPool::Alloc(32);
        // Keeping the first pointer observable stops the takes from being optimised away.
        benchmark::DoNotOptimize(held[0]);
        for (int i = 0; i < Batch; i++)
            cPool::Free(held[i], 32);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
// Real time rather than CPU time, so with four threads the wait on the shared mutex shows up in
// the figures.
BENCHMARK(BM_cPool_32)->Threads(1)->Threads(4)->UseRealTime();

static void BM_Slot_32(benchmark::State& state)
{
    char* held[Batch];
    for (auto _ : state)
    {
        // No size is passed here: the slot is whatever cStr::getstr hands out, and it goes back
        // through freestr.
        for (int i = 0; i < Batch; i++)
            held[i] = cStr::getstr();
        benchmark::DoNotOptimize(held[0]);
        for (int i = 0; i < Batch; i++)
            cStr::freestr(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_Slot_32)->Threads(1)->Threads(4)->UseRealTime();

static void BM_malloc_32(benchmark::State& state)
{
    void* held[Batch];
    for (auto _ : state)
    {
        for (int i = 0; i < Batch; i++)
            held[i] = malloc(32);
        benchmark::DoNotOptimize(held[0]);
        for (int i = 0; i < Batch; i++)
            free(held[i]);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_malloc_32)->Threads(1)->Threads(4)->UseRealTime();

static std::pmr::synchronized_pool_resource* SharedPmr()
{
    // Created once with new and never deleted, so every thread and both thread counts use the same
    // synchronised resource, the peer of the pools' one shared mutex.
    static auto* pool = new std::pmr::synchronized_pool_resource;
    return pool;
}

static void BM_pmrSynchronized_32(benchmark::State& state)
{
    std::pmr::memory_resource* pool = SharedPmr();
    void* held[Batch];
    for (auto _ : state)
    {
        for (int i = 0; i < Batch; i++)
            held[i] = pool->allocate(32);
        benchmark::DoNotOptimize(held[0]);
        // The size given back must match the size taken.
        for (int i = 0; i < Batch; i++)
            pool->deallocate(held[i], 32);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_pmrSynchronized_32)->Threads(1)->Threads(4)->UseRealTime();

BENCHMARK_MAIN();
