// cList::Add against std::vector::push_back, for ints (one block copy per
// growth) and for strings (cList copies every string on growth, std::vector
// moves them). Each round builds a fresh list of n copies of one item.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/cList.h"
#include "core/cStr.h"

using namespace quorl;

template <class T> static void BM_cList_Add(benchmark::State& state, T item)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        cList<T> list;
        for (int i = 0; i < n; i++)
            list.Add(item, 1);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class T> static void BM_vector_PushBack(benchmark::State& state, T item)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        std::vector<T> list;
        for (int i = 0; i < n; i++)
            list.push_back(item);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK_CAPTURE(BM_cList_Add, Int, 42)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_vector_PushBack, Int, 42)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_cList_Add, Str, cStr("a file name.png"))->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_vector_PushBack, String, std::string("a file name.png"))->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
