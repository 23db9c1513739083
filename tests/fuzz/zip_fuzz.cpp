// Fuzz target for the ZIP archive reader and extraction: the input is
// written out as an archive file, its directory is read, every entry (the
// first 256) is read into memory by its index with progress on, the first
// one is also looked up by name, the archive is extracted into a folder of
// its own, and the same bytes go through the raw inflater. A damaged archive
// must give false or warnings, never a fault or a hang; each step keeps the
// cost rule (an entry's bytes are its answer; what the entries read give
// together stays within what the archive's bytes can give; extraction's
// time grows with its entries and folders, not with their product).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/cFile.h"
#include "io/cIOZip.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzCost.h"

using namespace quorl;

namespace
{
// In TMPDIR when set, so a run that is killed leaves its files where the
// caller cleans up: the archive, and the folder it is extracted into.
const std::string& ScratchPath()
{
    static std::string* p = []
    {
        const char* dir = getenv("TMPDIR");
        return new std::string(std::string(dir && *dir ? dir : "/tmp") + "/quorl-zip-fuzz-" +
                               std::to_string(getpid()));
    }();
    return *p;
}
const std::string ArchivePath()
{
    return ScratchPath() + ".zip";
}
const std::string FolderPath()
{
    return ScratchPath() + ".out";
}
// Unlinks what the folder holds that is not a folder; the names of its
// folders are left, to be walked.
std::vector<std::string> EmptyOfFiles(int fd)
{
    std::vector<std::string> folders;
    DIR* dir = fdopendir(dup(fd));
    if (!dir) return folders;
    while (const dirent* entry = readdir(dir))
    {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        if (unlinkat(fd, entry->d_name, 0) != 0) folders.push_back(entry->d_name);
    }
    closedir(dir);
    return folders;
}
// Removes the tree one folder open at a time, each entry named from its own
// folder, so a tree thousands of folders deep (which archives make) costs
// its names once, not their whole paths again at every level.
void RemoveFolder()
{
    int fd = open(FolderPath().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) return;
    std::vector<std::vector<std::string>> levels{EmptyOfFiles(fd)};
    while (fd >= 0)
    {
        std::vector<std::string>& folders = levels.back();
        if (!folders.empty())
        {
            const int below = openat(fd, folders.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (below < 0)
            {
                unlinkat(fd, folders.back().c_str(), AT_REMOVEDIR);
                folders.pop_back();
                continue;
            }
            close(fd);
            fd = below;
            levels.push_back(EmptyOfFiles(fd));
            continue;
        }
        levels.pop_back();
        const int above = levels.empty() ? -1 : openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = above;
        if (fd < 0) break;
        unlinkat(fd, levels.back().back().c_str(), AT_REMOVEDIR);
        levels.back().pop_back();
    }
    rmdir(FolderPath().c_str());
}
void RemoveScratch()
{
    unlink(ArchivePath().c_str());
    RemoveFolder();
}
void IgnoreProgress(int) {}

// The thread CPU time of making one folder and one file of one byte in it,
// and removing both: the unit of what extraction may spend on disk, taken
// once, the least of a few tries.
double DiskUnitSeconds()
{
    static const double unit = []
    {
        const std::string base = ScratchPath() + ".unit";
        double best = 1e9;
        for (int attempt = 0; attempt < 3; attempt++)
        {
            const int count = 32;
            const double start = fuzz::ThreadSeconds();
            for (int i = 0; i < count; i++)
            {
                const std::string folder = base + std::to_string(i), name = folder + "/f";
                mkdir(folder.c_str(), 0700);
                if (FILE* f = fopen(name.c_str(), "wb"))
                {
                    fputc('x', f);
                    fclose(f);
                }
                unlink(name.c_str());
                rmdir(folder.c_str());
            }
            best = std::min(best, (fuzz::ThreadSeconds() - start) / count);
        }
        return best;
    }();
    return unit;
}

// Entries and distinct folders their names make: what extraction creates.
int64_t ThingsMade(const SourceZip& zip)
{
    std::unordered_set<uint64_t> folders;
    for (int i = 0; i < zip.Files.Count(); i++)
    {
        const char* name = zip.Files[i].Name.c_str();
        uint64_t hash = 1469598103934665603ull;
        for (const char* c = name; *c; c++)
        {
            if ((*c == '/' || *c == '\\') && c != name) folders.insert(hash);
            hash = (hash ^ (unsigned char)*c) * 1099511628211ull;
        }
    }
    return zip.Files.Count() + (int64_t)folders.size();
}

// Units of DiskUnitSeconds an extraction may spend per thing it makes (a
// unit is six calls; extracting a stored entry into a known folder takes
// about half of one): its own bookkeeping beside the calls, with room for a
// loaded machine.
const double kDiskUnits = 4;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = atexit(RemoveScratch) == 0;
    (void)registered;
    FILE* f = fopen(ArchivePath().c_str(), "wb");
    if (!f) return 0;
    bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return 0;
    SourceZip* mounted = nullptr;
    const fuzz::Spent mount = fuzz::Spend([&] { mounted = new SourceZip(ArchivePath().c_str(), nullptr); },
                                          fuzz::SecondsAllowed(data, (int64_t)size, nullptr, 0));
    fuzz::RequireWithinRule(mount, data, (int64_t)size, nullptr, 0);
    SourceZip& zip = *mounted;
    // What the entries read give together, against what the archive's bytes
    // can give them (the source's own ratio, an entry's slack each).
    int64_t given = 0, reads = 0;
    auto read = [&](const std::function<void(cFile*)>& call, const fuzz::Allowance& allowance)
    {
        cFile file;
        const fuzz::Spent spent = fuzz::Spend([&] { call(&file); });
        fuzz::RequireWithinRule(spent, data, (int64_t)size, file.Data.Data(), file.GetSize(), allowance);
        given += file.GetSize();
        reads++;
        const int64_t most = (int64_t)size * fuzz::kInflateRatio + fuzz::kEntrySlack * reads;
        if (given > most)
            fprintf(stderr, "cost rule broken: %lld entries read give %lld bytes from a %lld-byte archive\n",
                    (long long)reads, (long long)given, (long long)size);
        fuzz::Require(given <= most);
    };
    // By index: names such as "../x" or "" never resolve through a lookup.
    if (zip.Valid && zip.Disk.Open(zip.ZipPath.c_str(), cFileDisk::Mode::Read))
    {
        SourceZip::ProgressArgs progress = {0, zip.TotalUncompressed, 0, IgnoreProgress};
        for (int i = 0; i < zip.Files.Count() && i < 256; i++)
            read([&](cFile* file) { zip.ReadEntry(i, file, nullptr, &progress); },
                 fuzz::ZipAllowance(zip, i));
        zip.Disk.Close();
    }
    if (zip.Valid && zip.Files.Count() > 0)
        read([&](cFile* file) { zip.Load(zip.Files[0].Name.c_str(), file); }, fuzz::ZipAllowance(zip, 0));
    if (zip.Valid)
    {
        RemoveFolder();
        mkdir(FolderPath().c_str(), 0700);
        fuzz::Allowance disk;
        disk.Seconds =
            kDiskUnits * DiskUnitSeconds() * (double)ThingsMade(zip) + fuzz::ZipAllowance(zip, -1).Seconds;
        const fuzz::Spent spent = fuzz::Spend([&] { zip.ExtractAll(FolderPath().c_str(), nullptr, nullptr); },
                                              fuzz::SecondsAllowed(data, (int64_t)size, nullptr, 0, disk));
        fuzz::RequireWithinRule(spent, data, (int64_t)size, nullptr, 0, disk);
        RemoveFolder();
    }
    delete mounted;
    read([&](cFile* file) { cIO::ZipInflateRaw(data, size, file); },
         fuzz::Ratio((int64_t)size, fuzz::kInflateRatio));
    return 0;
}
