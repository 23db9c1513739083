// cList::Add against std::vector::push_back, for ints (one block copy per
// growth) and for strings (cList copies every string on growth, std::vector
// moves them).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cList.h"
#include "core/cStr.h"

using namespace quorl;

static void BM_cList_AddInt(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        cList<int> list;
        for (int i = 0; i < n; i++) list.Add(i, 1);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_cList_AddInt)->Arg(1000)->Arg(100000);

static void BM_vector_PushBackInt(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<int> list;
        for (int i = 0; i < n; i++) list.push_back(i);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_vector_PushBackInt)->Arg(1000)->Arg(100000);

static void BM_cList_AddStr(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    cStr item("a file name.png");
    for (auto _ : state)
    {
        cList<cStr> list;
        for (int i = 0; i < n; i++) list.Add(item, 1);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_cList_AddStr)->Arg(1000)->Arg(100000);

static void BM_vector_PushBackString(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string item("a file name.png");
    for (auto _ : state)
    {
        std::vector<std::string> list;
        for (int i = 0; i < n; i++) list.push_back(item);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_vector_PushBackString)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
