// Extraction's work on the file system grows with the entries and the bytes
// of their names: this program defines stat, lstat, opendir, readdir and
// realpath itself (each passes on to the next definition), so it counts the
// bytes of path text those calls hand to the system and the folder entries
// read while an archive is extracted. Many entries each in a folder of its
// own (a folder made is told to its parent's listing, which is not read
// again) and names of thousands of nested folders, within the system's path
// length and past it, also below a link the target holds (a folder resolved
// once is not walked again from the root).
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "io/cIOZip.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;
using namespace ziptest;

namespace
{
bool Counting = false;
uint64_t PathBytes = 0; // bytes of path text handed to stat, lstat, opendir and realpath
uint64_t Listed = 0;    // folder entries read

void Count(const char* path)
{
    if (Counting && path) PathBytes += strlen(path);
}

template <class F> F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int stat(const char* path, struct stat* st) noexcept
{
    static auto next = Next<int (*)(const char*, struct stat*)>("stat");
    Count(path);
    return next(path, st);
}

extern "C" int lstat(const char* path, struct stat* st) noexcept
{
    static auto next = Next<int (*)(const char*, struct stat*)>("lstat");
    Count(path);
    return next(path, st);
}

extern "C" DIR* opendir(const char* path)
{
    static auto next = Next<DIR* (*)(const char*)>("opendir");
    Count(path);
    return next(path);
}

extern "C" char* realpath(const char* path, char* resolved) noexcept
{
    static auto next = Next<char* (*)(const char*, char*)>("realpath");
    Count(path);
    return next(path, resolved);
}

extern "C" struct dirent* readdir(DIR* dir)
{
    static auto next = Next<struct dirent* (*)(DIR*)>("readdir");
    struct dirent* entry = next(dir);
    if (Counting && entry) Listed++;
    return entry;
}

TEST(ZipExtractCost, LinearInTheEntriesAndTheBytesOfTheirNames)
{
    // Entry i is "f<i>/x" (depth 0), else that many folders of one name,
    // then "x<i>"; below Link, when set, a link the target holds to its
    // folder "real".
    struct Case
    {
        const char* What;
        int Entries;
        int Depth;
        const char* Folder;
        const char* Link;
    } cases[] = {
        {"2,000 entries each in a folder of its own", 2000, 0, "", ""},
        {"eight entries below 1,500 nested folders", 8, 1500, "b/", ""},
        {"eight entries below 3,000 nested folders, past the path length", 8, 3000, "a/", ""},
        {"eight entries below a link the target holds and 3,000 folders", 8, 3000, "a/", "L"},
    };
    auto name = [](const Case& c, int i)
    {
        std::string n = *c.Link ? std::string(c.Link) + "/" : "";
        if (c.Depth == 0) return n + "f" + std::to_string(i) + "/x";
        for (int k = 0; k < c.Depth; k++)
            n += c.Folder;
        return n + "x" + std::to_string(i);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder tmp;
        std::string target = tmp / "out";
        Builder b;
        uint64_t nameBytes = 0;
        for (int i = 0; i < c.Entries; i++)
        {
            b.Add(name(c, i), "e", 0);
            nameBytes += b.Entries.back().Name.size() + target.size() + 1;
        }
        std::string zip = tmp / "cost.zip";
        ASSERT_TRUE(WriteFile(zip, b.Build()));
        if (*c.Link)
        {
            testkit::MakeFolder(target + "/real");
            ASSERT_EQ(symlink("real", (target + "/" + c.Link).c_str()), 0);
        }
        PathBytes = Listed = 0;
        Counting = true;
        bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr);
        Counting = false;
        EXPECT_TRUE(ok);
        // Every entry once, a few times over: a folder listed again for
        // each folder made, or a name walked from the root for each entry,
        // costs hundreds of times more.
        EXPECT_LE(Listed, uint64_t(4 * c.Entries + 64));
        EXPECT_LE(PathBytes, 4 * nameBytes + 65536);
        // Each file is where its name says.
        std::string last = target + "/" + b.Entries.back().Name;
        if (last.size() < 4000)
        {
            EXPECT_TRUE(Exists(last)) << last;
        }
        std::string files;
        Shell("cd " + testkit::Quoted(target) + " && find . -type f | wc -l", &files);
        EXPECT_EQ(std::stoi(files), c.Entries);
        // Deep trees go the way of the tools that walk them by handle.
        Shell("rm -rf " + testkit::Quoted(target));
    }
}
