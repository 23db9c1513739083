// ZIP archives against their peers on the same data: an archive of 5,000
// files read by name (this reader's Load, libzip's name lookup) and by index
// (one open archive each), the name lookup alone (ours without case, libzip's
// hashed exact match), packing that folder (this writer, Info-ZIP zip -9 -r),
// and extracting 8,000 files into one folder, empty or already holding every
// file, and 10,000 files each in a folder of its own into an empty one (this
// extractor, Info-ZIP unzip -o).
// Readers put every entry into one output buffer, sized once to the largest
// entry before the clock starts; packing runs three rounds and extraction
// five on each side (the Info-ZIP tools as processes, so their start is
// included).
// Also: an archive of 70,000 entries with the 16-bit count alone, mounted and
// every entry read by name (against unzip -p of the whole archive), and one
// 1 GiB entry read into memory (against zlib's inflate into one block with
// the CRC-32 of its pieces), of zeros and of text.
// Peers come through dlopen or PATH; a missing one skips its benchmark.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "io/cIOZip.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;

namespace
{
const int FileCount = 5000;
const int FlatCount = 8000;

struct Corpus
{
    std::string Base;               // the bench's temporary folder
    std::string Root;               // 5,000 files in 50 folders
    std::string Archive;            // made from Root by Info-ZIP zip
    std::vector<std::string> Names; // the archive's entry names, in order
    size_t Largest = 0;             // bytes of its largest entry
    std::string FlatArchive;        // 8,000 files in one folder, by Info-ZIP zip
    bool Ok = false;
    bool FlatOk = false;
};

std::string Content(int i, int spread)
{
    std::string s;
    int n = 200 + (i * 7919) % spread;
    uint32_t x = uint32_t(i) * 2654435761u + 1;
    for (int k = 0; k < n; k++)
    {
        x = x * 1103515245u + 12345u;
        s += (k % 5 == 0) ? char(x >> 24) : char('a' + (k / 11 + i) % 26);
    }
    return s;
}

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && ok;
}

const Corpus& GetCorpus()
{
    static Corpus* c = []
    {
        Corpus* p = new Corpus;
        char tmpl[] = "/tmp/quorl-zipbench-XXXXXX";
        if (!mkdtemp(tmpl)) return p;
        p->Base = tmpl;
        p->Root = p->Base + "/files";
        p->Archive = p->Base + "/files.zip";
        mkdir(p->Root.c_str(), 0775);
        for (int d = 0; d < 50; d++)
        {
            std::string dir = p->Root + "/folder" + std::to_string(d);
            mkdir(dir.c_str(), 0775);
            for (int i = 0; i < FileCount / 50; i++)
            {
                int n = d * (FileCount / 50) + i;
                if (!WriteText(dir + "/file" + std::to_string(n) + ".txt", Content(n, 6000))) return p;
            }
        }
        std::string cmd = "cd '" + p->Root + "' && zip -q -r -D '" + p->Archive + "' . >/dev/null 2>&1";
        p->Ok = system(cmd.c_str()) == 0;
        if (p->Ok)
        {
            SourceZip z(p->Archive.c_str(), nullptr);
            for (int i = 0; i < z.Files.Count(); i++)
            {
                p->Names.push_back(z.Files[i].Name.c_str());
                if (z.Files[i].UncompressedSize > p->Largest)
                    p->Largest = size_t(z.Files[i].UncompressedSize);
            }
            p->Ok = int(p->Names.size()) == FileCount;
        }

        std::string flat = p->Base + "/flat";
        p->FlatArchive = p->Base + "/flat.zip";
        mkdir(flat.c_str(), 0775);
        for (int i = 0; i < FlatCount; i++)
            if (!WriteText(flat + "/entry" + std::to_string(i) + ".dat", Content(i, 1000))) return p;
        cmd = "cd '" + flat + "' && zip -q -r -D '" + p->FlatArchive + "' . >/dev/null 2>&1";
        p->FlatOk = system(cmd.c_str()) == 0;
        return p;
    }();
    return *c;
}

struct Cleanup
{
    ~Cleanup()
    {
        const Corpus& c = GetCorpus();
        if (!c.Base.empty())
            if (system(("rm -rf '" + c.Base + "'").c_str()) != 0)
                fprintf(stderr, "could not remove the bench folder\n");
    }
} cleanup;

bool HaveTool(const char* name)
{
    return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Peers, resolved at run time.
struct Libzip
{
    decltype(&zip_open) Open = nullptr;
    decltype(&zip_get_num_entries) Count = nullptr;
    decltype(&zip_name_locate) Locate = nullptr;
    decltype(&zip_stat_index) Stat = nullptr;
    decltype(&zip_fopen_index) FOpen = nullptr;
    decltype(&zip_fread) FRead = nullptr;
    decltype(&zip_fclose) FClose = nullptr;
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
        p->Locate = (decltype(p->Locate))dlsym(h, "zip_name_locate");
        p->Stat = (decltype(p->Stat))dlsym(h, "zip_stat_index");
        p->FOpen = (decltype(p->FOpen))dlsym(h, "zip_fopen_index");
        p->FRead = (decltype(p->FRead))dlsym(h, "zip_fread");
        p->FClose = (decltype(p->FClose))dlsym(h, "zip_fclose");
        p->Discard = (decltype(p->Discard))dlsym(h, "zip_discard");
        p->Ok =
            p->Open && p->Count && p->Locate && p->Stat && p->FOpen && p->FRead && p->FClose && p->Discard;
        return p;
    }();
    return *l;
}

// The one output buffer of a peer, sized to the largest entry.
std::vector<char> PeerBuffer(const Corpus& c)
{
    return std::vector<char>(c.Largest + 1);
}

// Ours: the in-memory file's block, sized the same way (its count stays 0).
void SizeOurBuffer(const Corpus& c, cFile* f)
{
    f->Data.Resize(int(c.Largest + 1), false);
}

// One whole entry into the reused buffer; its byte count, or -1.
int64_t LibzipRead(const Libzip& l, zip_t* z, int64_t index, std::vector<char>& buf)
{
    if (index < 0) return -1;
    zip_stat_t st;
    if (l.Stat(z, uint64_t(index), 0, &st) != 0) return -1;
    if (buf.size() < size_t(st.size) + 1) buf.resize(size_t(st.size) + 1);
    zip_file_t* f = l.FOpen(z, uint64_t(index), 0);
    if (!f) return -1;
    int64_t n = l.FRead(f, buf.data(), st.size);
    l.FClose(f);
    return n;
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

// ---- Mounting and reading every entry by name
// Load opens the archive file anew for every entry, as the source contract
// says; libzip keeps its archive open and finds names through its hash.

static void BM_ReadByName_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    cFile f;
    SizeOurBuffer(c, &f);
    for (auto _ : state)
    {
        SourceZip z(c.Archive.c_str(), nullptr);
        int64_t bytes = 0;
        for (const std::string& name : c.Names)
            if (z.Load(name.c_str(), &f)) bytes += f.GetSize();
        if (bytes <= 0) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(bytes);
    }
}

static void BM_ReadByName_Libzip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Libzip& l = GetLibzip();
    if (!c.Ok || !l.Ok) return state.SkipWithError("no corpus or no libzip");
    std::vector<char> buf = PeerBuffer(c);
    for (auto _ : state)
    {
        int err = 0;
        zip_t* z = l.Open(c.Archive.c_str(), ZIP_RDONLY, &err);
        if (!z) return state.SkipWithError("libzip refused the archive");
        int64_t bytes = 0;
        for (const std::string& name : c.Names)
            bytes += LibzipRead(l, z, l.Locate(z, name.c_str(), 0), buf);
        l.Discard(z);
        if (bytes <= 0) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(bytes);
    }
}

// ---- Mounting and reading every entry by index, the archive opened once

static void BM_ReadByIndex_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    cFile f;
    SizeOurBuffer(c, &f);
    for (auto _ : state)
    {
        SourceZip z(c.Archive.c_str(), nullptr);
        int64_t bytes = 0;
        if (!z.Disk.Open(z.ZipPath.c_str(), cFileDisk::Mode::Read)) return state.SkipWithError("no archive");
        for (int i = 0; i < z.Files.Count(); i++)
        {
            f.Clear();
            if (z.ReadEntry(i, &f, nullptr, nullptr)) bytes += f.GetSize();
        }
        z.Disk.Close();
        if (bytes <= 0) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(bytes);
    }
}

static void BM_ReadByIndex_Libzip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Libzip& l = GetLibzip();
    if (!c.Ok || !l.Ok) return state.SkipWithError("no corpus or no libzip");
    std::vector<char> buf = PeerBuffer(c);
    for (auto _ : state)
    {
        int err = 0;
        zip_t* z = l.Open(c.Archive.c_str(), ZIP_RDONLY, &err);
        if (!z) return state.SkipWithError("libzip refused the archive");
        int64_t n = l.Count(z, 0), bytes = 0;
        for (int64_t i = 0; i < n; i++)
            bytes += LibzipRead(l, z, i, buf);
        l.Discard(z);
        if (bytes <= 0) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(bytes);
    }
}

static void BM_ReadByIndex_Minizip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Minizip& m = GetMinizip();
    if (!c.Ok || !m.Ok) return state.SkipWithError("no corpus or no minizip");
    std::vector<char> buf = PeerBuffer(c);
    for (auto _ : state)
    {
        unzFile z = m.Open(c.Archive.c_str());
        if (!z) return state.SkipWithError("minizip refused the archive");
        int64_t bytes = 0;
        for (int r = m.First(z); r == UNZ_OK; r = m.Next(z))
        {
            unz_file_info64 info;
            m.Info(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            if (buf.size() < size_t(info.uncompressed_size) + 1)
                buf.resize(size_t(info.uncompressed_size) + 1);
            m.FOpen(z);
            bytes += m.FRead(z, buf.data(), unsigned(info.uncompressed_size));
            m.FClose(z);
        }
        m.Close(z);
        if (bytes <= 0) state.SkipWithError("nothing read");
        benchmark::DoNotOptimize(bytes);
    }
}

// ---- The name lookup alone, every name once, the archive already open

static void BM_Lookup_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    SourceZip z(c.Archive.c_str(), nullptr);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const std::string& name : c.Names)
            sum += z.FindEntry(name.c_str());
        benchmark::DoNotOptimize(sum);
    }
}

static void BM_Lookup_Libzip(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    const Libzip& l = GetLibzip();
    if (!c.Ok || !l.Ok) return state.SkipWithError("no corpus or no libzip");
    int err = 0;
    zip_t* z = l.Open(c.Archive.c_str(), ZIP_RDONLY, &err);
    if (!z) return state.SkipWithError("libzip refused the archive");
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (const std::string& name : c.Names)
            sum += l.Locate(z, name.c_str(), 0);
        benchmark::DoNotOptimize(sum);
    }
    l.Discard(z);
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
        if (!z) return state.SkipWithError("libzip refused the archive");
        benchmark::DoNotOptimize(l.Count(z, 0));
        l.Discard(z);
    }
}

// ---- Packing the folder

static void BM_Pack_Quorl(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    if (!c.Ok) return state.SkipWithError("no corpus");
    std::string out = c.Base + "/pack-quorl.zip";
    for (auto _ : state)
    {
        state.PauseTiming();
        unlink(out.c_str());
        state.ResumeTiming();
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
    if (!c.Ok || !HaveTool("zip")) return state.SkipWithError("no corpus or no zip");
    std::string out = c.Base + "/pack-infozip.zip";
    std::string cmd = "cd '" + c.Root + "' && zip -q -9 -r -D '" + out + "' . >/dev/null 2>&1";
    for (auto _ : state)
    {
        state.PauseTiming();
        unlink(out.c_str());
        state.ResumeTiming();
        if (system(cmd.c_str()) != 0) state.SkipWithError("zip failed");
    }
    struct stat st;
    if (stat(out.c_str(), &st) == 0) state.counters["archive_bytes"] = double(st.st_size);
    unlink(out.c_str());
}

// ---- Extracting 8,000 files into one folder, empty or holding every file

// An empty target, made outside the timed region.
std::string FreshTarget(const Corpus& c, const std::string& tag)
{
    std::string target = c.Base + "/out-" + tag;
    if (system(("rm -rf '" + target + "'").c_str()) != 0) return "";
    mkdir(target.c_str(), 0775);
    return target;
}

int CountFiles(const std::string& folder)
{
    std::string cmd = "find '" + folder + "' -type f | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    int n = -1;
    if (fscanf(p, "%d", &n) != 1) n = -1;
    pclose(p);
    return n;
}

bool Unzip(const Corpus& c, const std::string& target)
{
    std::string cmd = "unzip -q -o '" + c.FlatArchive + "' -d '" + target + "' >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Rounds of one side's extraction. Argument 0: into an empty folder made
// anew before each round; 1: over a folder that unzip filled once before the
// clock starts, whose files each round replaces with the same bytes.
template <class Extract> void ExtractRounds(benchmark::State& state, const char* side, Extract extract)
{
    const Corpus& c = GetCorpus();
    if (!c.FlatOk) return state.SkipWithError("no corpus");
    bool full = state.range(0) != 0;
    std::string tag = std::string(side) + (full ? "-full" : "");
    std::string target = FreshTarget(c, tag);
    if (full && (!Unzip(c, target) || CountFiles(target) != FlatCount))
        return state.SkipWithError("no full folder");
    for (auto _ : state)
    {
        if (!full)
        {
            state.PauseTiming();
            target = FreshTarget(c, tag);
            state.ResumeTiming();
        }
        if (!extract(c, target)) state.SkipWithError("extraction failed");
    }
    if (CountFiles(target) != FlatCount) state.SkipWithError("wrong file count");
}

// Both sides: five rounds into the empty folder, then five over the full one.
void ExtractRuns(benchmark::internal::Benchmark* b)
{
    b->ArgName("full")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

static void BM_Extract_Quorl(benchmark::State& state)
{
    ExtractRounds(state, "quorl",
                  [](const Corpus& c, const std::string& target)
                  { return cIO::ExtractZip(c.FlatArchive.c_str(), target.c_str(), nullptr, nullptr); });
}

static void BM_Extract_InfoZip(benchmark::State& state)
{
    if (!HaveTool("unzip")) return state.SkipWithError("no unzip");
    ExtractRounds(state, "infozip", Unzip);
}

// ---- 70,000 entries with the 16-bit count alone: mounted, every entry read by name

namespace
{
const int ManyCount = 70000;

// The archive as a writer that gives no ZIP64 records leaves it, made once;
// empty when it could not be written.
const std::string& ManyArchive()
{
    static const std::string* path = []
    {
        const Corpus& c = GetCorpus();
        std::string* p = new std::string;
        ziptest::Builder b = ziptest::ManyEntries(ManyCount);
        b.SetCount = true;
        b.CountValue = ManyCount & 0xFFFF;
        if (!c.Base.empty() && WriteText(c.Base + "/many.zip", b.Build())) *p = c.Base + "/many.zip";
        return p;
    }();
    return *path;
}
} // namespace

static void BM_ManyByName_Quorl(benchmark::State& state)
{
    const std::string& archive = ManyArchive();
    if (archive.empty()) return state.SkipWithError("no archive");
    std::vector<std::string> names;
    for (int i = 0; i < ManyCount; i++)
        names.push_back("many/" + std::to_string(i));
    cFile f;
    int64_t read = 0;
    for (auto _ : state)
    {
        SourceZip z(archive.c_str(), nullptr);
        read = 0;
        for (const std::string& name : names)
            read += z.Load(name.c_str(), &f) ? 1 : 0;
        benchmark::DoNotOptimize(read);
    }
    state.counters["entries_read"] = double(read);
    state.counters["per_entry_us"] = benchmark::Counter(
        double(read), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

static void BM_ManyByName_UnzipP(benchmark::State& state)
{
    const std::string& archive = ManyArchive();
    if (archive.empty() || !HaveTool("unzip")) return state.SkipWithError("no archive or no unzip");
    const std::string cmd = "unzip -p '" + archive + "' | wc -c";
    int64_t bytes = 0;
    for (auto _ : state)
    {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return state.SkipWithError("unzip did not start");
        long long n = 0;
        if (fscanf(p, "%lld", &n) != 1) n = 0;
        bytes = n;
        if (pclose(p) != 0 || bytes <= 0) state.SkipWithError("unzip failed");
    }
    state.counters["bytes"] = double(bytes);
}

// ---- One 1 GiB entry into memory

namespace
{
const uint64_t BigBytes = uint64_t(1) << 30;

// An archive of one deflated 1 GiB entry, made once per kind (0 zeros, 1
// text); where its data starts and how long it is, for the peer.
struct BigEntry
{
    std::string Path;
    uint64_t DataStart = 0;
    uint64_t DataSize = 0;
    uint32_t Crc = 0;
};

const BigEntry& GetBigEntry(int kind)
{
    static BigEntry* entries[2] = {nullptr, nullptr};
    if (entries[kind]) return *entries[kind];
    BigEntry* e = entries[kind] = new BigEntry;
    const Corpus& c = GetCorpus();
    if (c.Base.empty()) return *e;
    auto text = [](char* block, size_t n, uint64_t at)
    {
        uint32_t x = uint32_t(at >> 20) * 2654435761u + 1;
        for (size_t k = 0; k < n; k++)
        {
            x = x * 1103515245u + 12345u;
            block[k] = (k % 9 == 0) ? char('a' + (x >> 27)) : char('a' + ((at + k) / 7) % 26);
        }
    };
    ziptest::Builder b;
    ziptest::Entry& entry = b.Add("big.bin", "");
    entry.SetPayload = true;
    entry.Payload = kind == 0 ? ziptest::DeflatedZeros(BigBytes, &e->Crc)
                              : ziptest::DeflatedStream(BigBytes, &e->Crc, text, 6);
    entry.SetCrc = true;
    entry.CrcValue = e->Crc;
    entry.SetUncompressed = true;
    entry.UncompressedValue = BigBytes;
    e->DataStart = 30 + 7;
    e->DataSize = entry.Payload.size();
    std::string path = c.Base + (kind == 0 ? "/big-zeros.zip" : "/big-text.zip");
    if (WriteText(path, b.Build())) e->Path = path;
    return *e;
}

void BigArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("text")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}
} // namespace

static void BM_BigEntry_Quorl(benchmark::State& state)
{
    const BigEntry& e = GetBigEntry(int(state.range(0)));
    if (e.Path.empty()) return state.SkipWithError("no archive");
    SourceZip z(e.Path.c_str(), nullptr);
    for (auto _ : state)
    {
        cFile f; // a fresh block each round, as a caller's load takes
        if (!z.Load("big.bin", &f) || uint64_t(f.GetSize()) != BigBytes) state.SkipWithError("not read");
        benchmark::DoNotOptimize(f.Data.Data());
    }
}

// zlib as a plain caller uses it: the data read 64 KiB at a time, inflated
// straight into one fresh block, the CRC-32 of each 256 KiB piece while it
// is in the cache, checked at the end.
static void BM_BigEntry_Zlib(benchmark::State& state)
{
    const BigEntry& e = GetBigEntry(int(state.range(0)));
    if (e.Path.empty()) return state.SkipWithError("no archive");
    std::vector<unsigned char> in(65536);
    for (auto _ : state)
    {
        FILE* file = fopen(e.Path.c_str(), "rb");
        unsigned char* out = static_cast<unsigned char*>(malloc(BigBytes));
        if (!file || !out) return state.SkipWithError("no file or no memory");
        z_stream s = {};
        inflateInit2(&s, -15);
        uint64_t offset = e.DataStart, left = e.DataSize, produced = 0;
        uint32_t crc = uint32_t(crc32(0, Z_NULL, 0));
        int zr = Z_OK;
        while (zr == Z_OK)
        {
            if (s.avail_in == 0 && left > 0)
            {
                size_t ask = size_t(std::min<uint64_t>(left, in.size()));
                ssize_t got = pread(fileno(file), in.data(), ask, off_t(offset));
                if (got <= 0) break;
                offset += uint64_t(got);
                left -= uint64_t(got);
                s.next_in = in.data();
                s.avail_in = uInt(got);
            }
            const uInt piece = uInt(std::min<uint64_t>(BigBytes - produced, 256 << 10));
            s.next_out = out + produced;
            s.avail_out = piece;
            zr = inflate(&s, Z_NO_FLUSH);
            const uInt have = piece - s.avail_out;
            crc = uint32_t(crc32(crc, out + produced, have));
            produced += have;
            if (piece == 0) break;
        }
        inflateEnd(&s);
        fclose(file);
        if (zr != Z_STREAM_END || produced != BigBytes || crc != e.Crc) state.SkipWithError("not inflated");
        benchmark::DoNotOptimize(out);
        free(out);
    }
}

// ---- Extracting 10,000 files, each in a folder of its own, into an empty folder

const int FolderCount = 10000;

// folder<i>/entry<i>.dat for every i, packed by Info-ZIP zip beside the
// corpus; empty when it could not be made.
const std::string& FolderArchive()
{
    static const std::string* path = []
    {
        const Corpus& c = GetCorpus();
        std::string* p = new std::string;
        if (c.Base.empty()) return p;
        std::string root = c.Base + "/folders";
        mkdir(root.c_str(), 0775);
        for (int i = 0; i < FolderCount; i++)
        {
            std::string dir = root + "/folder" + std::to_string(i);
            mkdir(dir.c_str(), 0775);
            if (!WriteText(dir + "/entry" + std::to_string(i) + ".dat", Content(i, 1000))) return p;
        }
        std::string zip = c.Base + "/folders.zip";
        std::string cmd = "cd '" + root + "' && zip -q -r -D '" + zip + "' . >/dev/null 2>&1";
        if (system(cmd.c_str()) == 0) *p = zip;
        return p;
    }();
    return *path;
}

// Five rounds of one side, each into a folder made anew outside the clock.
template <class Extract> void FolderRounds(benchmark::State& state, const char* side, Extract extract)
{
    const std::string& zip = FolderArchive();
    if (zip.empty()) return state.SkipWithError("no corpus");
    std::string target;
    for (auto _ : state)
    {
        state.PauseTiming();
        target = FreshTarget(GetCorpus(), std::string(side) + "-folders");
        state.ResumeTiming();
        if (!extract(zip, target)) state.SkipWithError("extraction failed");
    }
    if (CountFiles(target) != FolderCount) state.SkipWithError("wrong file count");
}

static void BM_ExtractFolders_Quorl(benchmark::State& state)
{
    FolderRounds(state, "quorl",
                 [](const std::string& zip, const std::string& target)
                 { return cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr); });
}

static void BM_ExtractFolders_InfoZip(benchmark::State& state)
{
    if (!HaveTool("unzip")) return state.SkipWithError("no unzip");
    FolderRounds(state, "infozip",
                 [](const std::string& zip, const std::string& target)
                 {
                     std::string cmd = "unzip -q -o '" + zip + "' -d '" + target + "' >/dev/null 2>&1";
                     return system(cmd.c_str()) == 0;
                 });
}

BENCHMARK(BM_ExtractFolders_Quorl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ExtractFolders_InfoZip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK(BM_ReadByName_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByName_Libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByIndex_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByIndex_Libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadByIndex_Minizip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup_Quorl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup_Libzip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mount_Quorl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mount_Libzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack_Quorl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Pack_InfoZip)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Extract_Quorl)->Apply(ExtractRuns);
BENCHMARK(BM_Extract_InfoZip)->Apply(ExtractRuns);

BENCHMARK(BM_ManyByName_Quorl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ManyByName_UnzipP)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_BigEntry_Quorl)->Apply(BigArgs);
BENCHMARK(BM_BigEntry_Zlib)->Apply(BigArgs);

BENCHMARK_MAIN();
