// ZIP archives against their peers on the same data: mounting an archive of
// 5,000 files and loading every entry (this reader, libzip, minizip), and
// packing the folder of those files (this writer, Info-ZIP zip -9 -r).
// libzip and minizip are reached through dlopen, so the build needs nothing
// beyond the framework; a missing peer skips its benchmark.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "io/cIOZip.h"

using namespace quorl;

namespace
{
const int FileCount = 5000;

struct Corpus
{
    std::string Root;    // the folder of 5,000 files
    std::string Archive; // made from it by Info-ZIP zip
    bool Ok = false;
};

std::string Content(int i)
{
    std::string s;
    int n = 200 + (i * 7919) % 6000;
    uint32_t x = uint32_t(i) * 2654435761u + 1;
    for (int k = 0; k < n; k++)
    {
        x = x * 1103515245u + 12345u;
        s += (k % 5 == 0) ? char(x >> 24) : char('a' + (k / 11 + i) % 26);
    }
    return s;
}

const Corpus& GetCorpus()
{
    static Corpus* c = []
    {
        Corpus* p = new Corpus;
        char tmpl[] = "/tmp/quorl-zipbench-XXXXXX";
        if (!mkdtemp(tmpl)) return p;
        p->Root = std::string(tmpl) + "/files";
        p->Archive = std::string(tmpl) + "/files.zip";
        mkdir(p->Root.c_str(), 0775);
        for (int d = 0; d < 50; d++)
        {
            std::string dir = p->Root + "/folder" + std::to_string(d);
            mkdir(dir.c_str(), 0775);
            for (int i = 0; i < FileCount / 50; i++)
            {
                int n = d * (FileCount / 50) + i;
                std::string text = Content(n);
                FILE* f = fopen((dir + "/file" + std::to_string(n) + ".txt").c_str(), "wb");
                if (!f) return p;
                fwrite(text.data(), 1, text.size(), f);
                fclose(f);
            }
        }
        std::string cmd = "cd '" + p->Root + "' && zip -q -r -D '" + p->Archive + "' . >/dev/null 2>&1";
        p->Ok = system(cmd.c_str()) == 0;
        return p;
    }();
    return *c;
}

struct Cleanup
{
    ~Cleanup()
    {
        const Corpus& c = GetCorpus();
        if (!c.Root.empty())
            if (system(("rm -rf '" + c.Root.substr(0, c.Root.rfind('/')) + "'").c_str()) != 0)
                fprintf(stderr, "could not remove the bench folder\n");
    }
} cleanup;

// Peers, resolved at run time.
struct Libzip
{
    decltype(&zip_open) Open = nullptr;
    decltype(&zip_get_num_entries) Count = nullptr;
    decltype(&zip_stat_index) Stat = nullptr;
    decltype(&zip_fopen_index) FOpen = nullptr;
    decltype(&zip_fread) FRead = nullptr;
    decltype(&zip_fclose) FClose = nullptr;
    decltype(&zip_close) Close = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    bool Ok = false;
};
const Libzip& GetLibzip()
{
    static Libzip* l = []
    {
        Libzip* p = new Libzip;
        void* h = dlopen("libzip.so.4", RTLD_NOW);
        if (!h) return p;
        p->Open = (decltype(p->Open))dlsym(h, "zip_open");
        p->Count = (decltype(p->Count))dlsym(h, "zip_get_num_entries");
        p->Stat = (decltype(p->Stat))dlsym(h, "zip_stat_index");
        p->FOpen = (decltype(p->FOpen))dlsym(h, "zip_fopen_index");
        p->FRead = (decltype(p->FRead))dlsym(h, "zip_fread");
        p->FClose = (decltype(p->FClose))dlsym(h, "zip_fclose");
        p->Close = (decltype(p->Close))dlsym(h, "zip_close");
        p->Discard = (decltype(p->Discard))dlsym(h, "zip_discard");
        p->Ok = p->Open && p->Count && p->Stat && p->FOpen && p->FRead && p->FClose && p->Close && p->Discard;
        return p;
    }();
    return *l;
}

struct Minizip
{
    decltype(&unzOpen64) Open = nullptr;
    decltype(&unzGoToFirstFile) First = nullptr;
    decltype(&unzGoToNextFile) Next = nullptr;
    decltype(&unzGetCurrentFileInfo64) Info = nullptr;
    decltype(&unzOpenCurrentFile) FOpen = nullptr;
    decltype(&unzReadCurrentFile) FRead = nullptr;
    decltype(&unzCloseCurrentFile) FClose = nullptr;
    decltype(&unzClose) Close = nullptr;
    bool Ok = false;
};
const Minizip& GetMinizip()
{
    static Minizip* m = []
    {
        Minizip* p = new Minizip;
        void* h = dlopen("libminizip.so.1", RTLD_NOW);
        if (!h) return p;
        p->Open = (decltype(p->Open))dlsym(h, "unzOpen64");
        p->First = (decltype(p->First))dlsym(h, "unzGoToFirstFile");
        p->Next = (decltype(p->Next))dlsym(h, "unzGoToNextFile");
        p->Info = (decltype(p->Info))dlsym(h, "unzGetCurrentFileInfo64");
        p->FOpen = (decltype(p->FOpen))dlsym(h, "unzOpenCurrentFile");
        p->FRead = (decltype(p->FRead))dlsym(h, "unzReadCurrentFile");
        p->FClose = (decltype(p->FClose))dlsym(h, "unzCloseCurrentFile");
        p->Close = (decltype(p->Close))dlsym(h, "unzClose");
        p->Ok = p->Open && p->First && p->Next && p->Info && p->FOpen && p->FRead && p->FClose && p->Close;
        return p;
    }();
    return *m;
}
} // namespace

// ---- Mounting and loading every entry

static void BM_ReadAll_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    for (auto _ : state)
    {
        SourceZip z(c.Archive.c_str(), nullptr);
        int64_t bytes = 0;
        cFile f;
        for (int i = 0; i < z.Files.Count(); i++)
            if (z.Load(z.Files[i].Name.c_str(), &f)) bytes += f.GetSize();
        if (z.Files.Count() != FileCount) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(bytes);
    }
}

static void BM_ReadAll_Libzip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Libzip& l = GetLibzip();
    if (!c.Ok || !l.Ok) return state.SkipWithError("no corpus or no libzip");
    std::vector<char> buf;
    for (auto _ : state)
    {
        int err = 0;
        zip_t* z = l.Open(c.Archive.c_str(), ZIP_RDONLY, &err);
        int64_t n = l.Count(z, 0), bytes = 0;
        for (int64_t i = 0; i < n; i++)
        {
            zip_stat_t st;
            l.Stat(z, uint64_t(i), 0, &st);
            buf.resize(size_t(st.size) + 1);
            zip_file_t* f = l.FOpen(z, uint64_t(i), 0);
            bytes += l.FRead(f, buf.data(), st.size);
            l.FClose(f);
        }
        l.Discard(z);
        if (n != FileCount) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(bytes);
    }
}

static void BM_ReadAll_Minizip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Minizip& m = GetMinizip();
    if (!c.Ok || !m.Ok) return state.SkipWithError("no corpus or no minizip");
    std::vector<char> buf;
    for (auto _ : state)
    {
        unzFile z = m.Open(c.Archive.c_str());
        int64_t bytes = 0, n = 0;
        for (int r = m.First(z); r == UNZ_OK; r = m.Next(z), n++)
        {
            unz_file_info64 info;
            m.Info(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            buf.resize(size_t(info.uncompressed_size) + 1);
            m.FOpen(z);
            bytes += m.FRead(z, buf.data(), unsigned(info.uncompressed_size));
            m.FClose(z);
        }
        m.Close(z);
        if (n != FileCount) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(bytes);
    }
}

// ---- Mounting alone: one directory read

static void BM_Mount_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    for (auto _ : state)
    {
        SourceZip z(c.Archive.c_str(), nullptr);
        benchmark::DoNotOptimize(z.Files.Count());
    }
}

static void BM_Mount_Libzip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Libzip& l = GetLibzip();
    if (!c.Ok || !l.Ok) return state.SkipWithError("no corpus or no libzip");
    for (auto _ : state)
    {
        int err = 0;
        zip_t* z = l.Open(c.Archive.c_str(), ZIP_RDONLY, &err);
        benchmark::DoNotOptimize(l.Count(z, 0));
        l.Discard(z);
    }
}

// ---- Packing the folder

static void BM_Pack_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    std::string out = c.Root + "-quorl.zip";
    for (auto _ : state)
    {
        if (!cIO::CreateZip_FromFolder(c.Root.c_str(), out.c_str(), false, nullptr))
            state.SkipWithError("pack failed");
    }
    struct stat st;
    if (stat(out.c_str(), &st) == 0) state.counters["archive_bytes"] = double(st.st_size);
    unlink(out.c_str());
}

static void BM_Pack_InfoZip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    std::string out = c.Root + "-infozip.zip";
    std::string cmd = "cd '" + c.Root + "' && zip -q -9 -r -D '" + out + "' . >/dev/null 2>&1";
    for (auto _ : state)
    {
        unlink(out.c_str());
        if (system(cmd.c_str()) != 0) state.SkipWithError("zip failed");
    }
    struct stat st;
    if (stat(out.c_str(), &st) == 0) state.counters["archive_bytes"] = double(st.st_size);
    unlink(out.c_str());
}

BENCHMARK(BM_ReadAll_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAll_Libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAll_Minizip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mount_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mount_Libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Quorl)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pack_InfoZip)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
