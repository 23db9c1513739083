// File system against its peers: a 64 MiB whole-file load (one fread,
// g_file_get_contents), the recursive listing of 20,000 files in 2,000
// folders (std::filesystem::recursive_directory_iterator) and the resolution
// of a 6-component path that needs case correction (realpath and
// std::filesystem::weakly_canonical, which both ask the file system). Each
// pair allocates its output per iteration. The fixtures are made once below
// /tmp and removed at exit.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "io/cIO.h"

using namespace quorl;
namespace fs = std::filesystem;

namespace
{
// Made once with mkdtemp; the process aborts if that fails. The string is allocated and never
// freed, so it is still valid when the exit handler calls BenchRoot again.
std::string& BenchRoot()
{
    static std::string* root = []
    {
        char pattern[] = "/tmp/quorl-iobench-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        // Registered while the static is being initialised. The handler runs at exit, when the
        // root string already exists. The error_code overload of remove_all reports failures
        // without throwing.
        atexit(
            []
            {
                std::error_code ec;
                fs::remove_all(BenchRoot(), ec);
            });
        return new std::string(pattern);
    }();
    return *root;
}

// Writes 64 blocks of 1,048,576 bytes (64 MiB), which matches the 64 << 20 bytes that each load
// row reports.
const std::string& BigFile()
{
    static std::string* path = []
    {
        std::string* p = new std::string(BenchRoot() + "/big.bin");
        std::vector<char> block(1 << 20);
        // Each byte is i·131 cut to a char; for example, i = 2 gives 262, which stores as 6.
        for (size_t i = 0; i < block.size(); i++)
            block[i] = static_cast<char>(i * 131);
        FILE* f = fopen(p->c_str(), "wb");
        for (int i = 0; i < 64; i++)
            fwrite(block.data(), 1, block.size(), f);
        fclose(f);
        return p;
    }();
    return *path;
}

// 50 top folders of 39 subfolders each: 2,000 folders, 10 files in every one.
const std::string& Tree()
{
    static std::string* path = []
    {
        // Each top folder plus its 39 subfolders makes 40 folders. Fifty of those make 2,000
        // folders, and at 10 files each that is the 20,000 files the listing rows expect.
        std::string* p = new std::string(BenchRoot() + "/tree");
        int folders = 0;
        for (int top = 0; top < 50; top++)
        {
            std::string t = *p + "/top" + std::to_string(top);
            std::vector<std::string> level{t};
            for (int sub = 0; sub < 39; sub++)
                level.push_back(t + "/sub" + std::to_string(sub));
            for (const std::string& folder : level)
            {
                fs::create_directories(folder);
                folders++;
                for (int f = 0; f < 10; f++)
                    std::ofstream(folder + "/file" + std::to_string(f) + ".dat") << f;
            }
        }
        // Aborts if the loop shape stops producing 2,000 folders, before the listing rows could
        // compare against a wrong count.
        if (folders != 2000) abort();
        return p;
    }();
    return *path;
}

// Six components, stored in mixed case: /tmp/<root>/Alpha/Beta/Gamma/File.TXT
const std::string& MixedCasePath()
{
    static std::string* path = []
    {
        std::string folder = BenchRoot() + "/Alpha/Beta/Gamma";
        fs::create_directories(folder);
        std::ofstream(folder + "/File.TXT") << "x";
        return new std::string(folder + "/File.TXT");
    }();
    return *path;
}

// Lowering starts after the root, so the mkdtemp folder name stays as created. Only the components
// below it change; for example, /Alpha/Beta/Gamma/File.TXT becomes /alpha/beta/gamma/file.txt.
std::string LowerCaseBelowRoot(const std::string& path)
{
    std::string lower = path;
    for (size_t i = BenchRoot().size(); i < lower.size(); i++)
        lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(lower[i])));
    return lower;
}
} // namespace

// ---- whole-file load

static void BM_cIO_LoadFile64MiB(benchmark::State& state)
{
    const std::string& path = BigFile();
    // One cFile is kept across iterations, and every load writes into it.
    cFile file;
    for (auto _ : state)
    {
        if (!cIO::LoadFile(path.c_str(), &file, false)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file.Data.Data());
    }
    // The byte count is fixed at 64 MiB per iteration rather than measured, so all three load rows
    // report the same throughput basis.
    state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_cIO_LoadFile64MiB)->Unit(benchmark::kMillisecond);

static void BM_fread_64MiB(benchmark::State& state)
{
    const std::string& path = BigFile();
    for (auto _ : state)
    {
        // The size is found anew on each load with fseek and ftell, as a loader that does not know
        // the file would have to do.
        FILE* f = fopen(path.c_str(), "rb");
        fseek(f, 0, SEEK_END);
        long size = ftell(f);
        fseek(f, 0, SEEK_SET);
        // A raw block per load, as cIO::LoadFile takes one: no zero fill.
        std::unique_ptr<char[]> buf(new char[static_cast<size_t>(size)]);
        size_t got = fread(buf.get(), 1, static_cast<size_t>(size), f);
        fclose(f);
        if (got != static_cast<size_t>(size)) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.get());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_fread_64MiB)->Unit(benchmark::kMillisecond);

static void BM_g_file_get_contents_64MiB(benchmark::State& state)
{
    const std::string& path = BigFile();
    for (auto _ : state)
    {
        gchar* data = nullptr;
        gsize size = 0;
        // Allocates a buffer for the whole file; it is released with g_free in the same iteration.
        // The returned status and error are not looked at.
        g_file_get_contents(path.c_str(), &data, &size, nullptr);
        benchmark::DoNotOptimize(data);
        g_free(data);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(64) << 20));
}
BENCHMARK(BM_g_file_get_contents_64MiB)->Unit(benchmark::kMillisecond);

// ---- recursive listing

static void BM_cIO_SearchFilesRecursive20k(benchmark::State& state)
{
    const std::string& tree = Tree();
    for (auto _ : state)
    {
        // A fresh list per listing, as the peer makes a fresh vector.
        cList<cStr> list;
        cIO::SearchFilesRecursive(tree.c_str(), &list);
        // The row is skipped unless exactly 20,000 entries come back, the number of files Tree
        // made.
        if (list.Count() != 20000) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_cIO_SearchFilesRecursive20k)->Unit(benchmark::kMillisecond);

static void BM_recursive_directory_iterator20k(benchmark::State& state)
{
    const std::string& tree = Tree();
    for (auto _ : state)
    {
        std::vector<std::string> files;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree))
            if (!e.is_directory()) files.push_back(e.path().string());
        if (files.size() != 20000) state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_recursive_directory_iterator20k)->Unit(benchmark::kMillisecond);

// ---- path resolution

static void BM_cIO_EnsureAbsolutePath_CaseCorrected(benchmark::State& state)
{
    std::string lower = LowerCaseBelowRoot(MixedCasePath());
    // Checked once before timing: the lowercased path must resolve back to the stored mixed-case
    // path. Otherwise the row would not be timing a correction.
    if (cIO::EnsureAbsolutePath(lower.c_str()).c_str() != MixedCasePath())
        state.SkipWithError("not corrected");
    for (auto _ : state)
        benchmark::DoNotOptimize(cIO::EnsureAbsolutePath(lower.c_str()));
}
BENCHMARK(BM_cIO_EnsureAbsolutePath_CaseCorrected);

static void BM_cIO_EnsureAbsolutePath_ExactCase(benchmark::State& state)
{
    // The same file given in its stored case, to measure resolution when no component needs
    // correcting.
    const std::string& exact = MixedCasePath();
    for (auto _ : state)
        benchmark::DoNotOptimize(cIO::EnsureAbsolutePath(exact.c_str()));
}
BENCHMARK(BM_cIO_EnsureAbsolutePath_ExactCase);

static void BM_realpath(benchmark::State& state)
{
    const std::string& exact = MixedCasePath();
    for (auto _ : state)
    {
        // A fresh result per call, as EnsureAbsolutePath returns a new string.
        char* out = realpath(exact.c_str(), nullptr);
        benchmark::DoNotOptimize(out);
        free(out);
    }
}
BENCHMARK(BM_realpath);

static void BM_weakly_canonical(benchmark::State& state)
{
    // The path object is built once outside the loop, so only weakly_canonical's own work and its
    // returned path are timed.
    fs::path exact(MixedCasePath());
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::weakly_canonical(exact));
}
BENCHMARK(BM_weakly_canonical);

BENCHMARK_MAIN();
