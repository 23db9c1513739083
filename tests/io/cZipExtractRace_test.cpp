// Extraction against a name taken between the writing of a file's new bytes
// and their move over the old file, as a racing process could: this program
// defines renameat2 itself, so right before the extractor moves the new file
// the test puts a link to an outside file (symbolic or hard), a symbolic link
// to an outside name not made yet, or a folder in the old file's place.
// Nothing is written through it, what took the name stays, the entry is
// given up with one warning, and the other entries are extracted. The same
// hook plays a file system that cannot trade two names in one step, and
// tells the temporary name, at which a link or a larger file is put for a
// later entry to find.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cStr.h"
#include "io/cIOZip.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;
using namespace ziptest;

namespace
{
enum Plant
{
    SymbolicToFile, // a symbolic link to an outside file
    HardToFile,     // a hard link to it
    SymbolicToNew,  // a symbolic link to an outside name that does not exist
    Folder,         // a folder
    Larger,         // a file larger than the entry
};

// One case of a table: what is planted, and the type of what it puts at the name.
struct PlantCase
{
    const char* What;
    Plant How;
    mode_t Type;
};

// What takes the place of Name before the next rename onto it.
struct Refill
{
    std::string Name; // the file name within its folder
    Plant How;
    std::string Outside; // what the link leads to
    bool Done = false;
};
Refill* Refilling = nullptr;
bool NoExchange = false; // trading places is refused as unsupported

// The temporary name a replacing file is written under and its folder,
// seen at the first exchange, and what the progress callback puts at it
// once it is free again, before a later entry over a file takes the name.
struct Squat
{
    Plant How;
    std::string Outside; // the outside file linked to
    std::string Folder;  // where the temporary name is, learned with it
    std::string Name;    // learned from the first exchange
    bool Done = false;
};

// The path of a folder handle.
std::string PathOfHandle(int fd)
{
    char path[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : "";
}
Squat* Squatting = nullptr;
const char* const LargerBytes = "a file at the temporary name, longer than any entry";

void SquatOnReport(int)
{
    Squat* s = Squatting;
    if (!s || s->Done || s->Name.empty()) return;
    std::string at = s->Folder + "/" + s->Name;
    switch (s->How)
    {
    case HardToFile:
        s->Done = link(s->Outside.c_str(), at.c_str()) == 0;
        break;
    case SymbolicToFile:
        s->Done = symlink(s->Outside.c_str(), at.c_str()) == 0;
        break;
    default:
        s->Done = WriteFile(at, LargerBytes);
    }
}
} // namespace

// Every renameat2 of the program, the extractor's too, comes here.
extern "C" int renameat2(int from, const char* oldName, int folder, const char* name, unsigned flags) noexcept
{
    if (Refilling && !Refilling->Done && Refilling->Name == name &&
        syscall(SYS_unlinkat, folder, name, 0) == 0)
    {
        const char* to = Refilling->Outside.c_str();
        switch (Refilling->How)
        {
        case HardToFile:
            Refilling->Done = linkat(AT_FDCWD, to, folder, name, 0) == 0;
            break;
        case Folder:
            Refilling->Done = mkdirat(folder, name, 0775) == 0;
            break;
        default:
            Refilling->Done = symlinkat(to, folder, name) == 0;
        }
    }
    if (Squatting && Squatting->Name.empty() && (flags & RENAME_EXCHANGE))
    {
        Squatting->Name = oldName;
        Squatting->Folder = PathOfHandle(from);
    }
    if (NoExchange && (flags & RENAME_EXCHANGE))
    {
        errno = EINVAL;
        return -1;
    }
    return int(syscall(SYS_renameat2, from, oldName, folder, name, flags));
}

TEST(ZipExtractRace, FileSystemThatCannotTradePlacesStillReplacesFiles)
{
    TempFolder root;
    std::string target = root / "out";
    ASSERT_TRUE(WriteFile(target + "/old.txt", "old bytes"));
    ASSERT_TRUE(WriteFile(target + "/sub/old.txt", "old bytes"));
    Builder b;
    b.Add("old.txt", "entry bytes");
    b.Add("sub/old.txt", "sub entry bytes");
    std::string zip = root / "a.zip";
    ASSERT_TRUE(WriteFile(zip, b.Build()));
    NoExchange = true;
    bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr);
    NoExchange = false;
    EXPECT_TRUE(ok);
    std::string back;
    ASSERT_TRUE(ReadFile(target + "/old.txt", &back));
    EXPECT_EQ(back, "entry bytes");
    ASSERT_TRUE(ReadFile(target + "/sub/old.txt", &back));
    EXPECT_EQ(back, "sub entry bytes");
    EXPECT_EQ(Names(target), (std::vector<std::string>{"old.txt", "sub"}));
    EXPECT_EQ(Names(target + "/sub"), std::vector<std::string>{"old.txt"});
}

TEST(ZipExtractRace, NameTakenWhileItsFileIsMadeIsNotWrittenThrough)
{
    const PlantCase cases[] = {{"symbolic link to an outside file", SymbolicToFile, S_IFLNK},
                               {"hard link to an outside file", HardToFile, S_IFREG},
                               {"symbolic link to an outside name", SymbolicToNew, S_IFLNK},
                               {"folder", Folder, S_IFDIR}};
    for (const PlantCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string target = root / "out", outside = root / "outside";
        ASSERT_TRUE(WriteFile(outside + "/o.txt", "outside bytes"));
        ASSERT_TRUE(WriteFile(target + "/old.txt", "old bytes"));
        Builder b;
        b.Add("first.txt", "first");
        b.Add("old.txt", "entry bytes");
        b.Add("last.txt", "last");
        std::string zip = root / "a.zip";
        ASSERT_TRUE(WriteFile(zip, b.Build()));
        Refill refill{"old.txt", c.How, outside + (c.How == SymbolicToNew ? "/new.txt" : "/o.txt")};
        cIO::GetDefaultSourceFolder(); // the file system's set-up lines come first
        int descriptors = ziptest::OpenDescriptors();
        size_t mark = LogMark();
        Refilling = &refill;
        bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr);
        Refilling = nullptr;
        std::string log = LogSince(mark);
        ASSERT_TRUE(refill.Done);
        EXPECT_FALSE(ok);
        EXPECT_EQ(ziptest::OpenDescriptors(), descriptors);
        std::string back;
        ASSERT_TRUE(ReadFile(outside + "/o.txt", &back));
        EXPECT_EQ(back, "outside bytes");
        EXPECT_FALSE(Exists(outside + "/new.txt"));
        struct stat st;
        ASSERT_EQ(stat((outside + "/o.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, c.How == HardToFile ? 2u : 1u);
        // What took the name is left as it is, and the new bytes are gone.
        ASSERT_EQ(lstat((target + "/old.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.Type);
        EXPECT_EQ(Names(target), (std::vector<std::string>{"first.txt", "last.txt", "old.txt"}));
        ASSERT_TRUE(ReadFile(target + "/first.txt", &back));
        EXPECT_EQ(back, "first");
        ASSERT_TRUE(ReadFile(target + "/last.txt", &back));
        EXPECT_EQ(back, "last");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("\"old.txt\""), std::string::npos) << log;
    }
}

TEST(ZipExtractRace, FileSystemThatCannotTradePlacesKeepsAFileItRefusesToReplace)
{
    // The plain rename is refused too: the file stays, the new bytes go, and
    // the warning says the system refused.
    const struct
    {
        const char* What;
        int Flags;
    } cases[] = {{"immutable", FS_IMMUTABLE_FL}, {"append-only", FS_APPEND_FL}};
    if (!testkit::Holds(CAP_LINUX_IMMUTABLE))
        GTEST_SKIP() << testkit::NeedsPrivilege("CAP_LINUX_IMMUTABLE", "only it sets these inode flags");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string target = root / "out", file = target + "/old.txt";
        ASSERT_TRUE(WriteFile(file, "old bytes"));
        Builder b;
        b.Add("old.txt", "entry bytes");
        b.Add("new.txt", "new");
        std::string zip = root / "a.zip";
        ASSERT_TRUE(WriteFile(zip, b.Build()));
        InodeFlags flags(file, c.Flags); // off again before the folder goes
        if (!flags.Set) GTEST_SKIP() << flags.Why;
        cIO::GetDefaultSourceFolder(); // the file system's set-up lines come first
        size_t mark = LogMark();
        NoExchange = true;
        bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr);
        NoExchange = false;
        std::string log = LogSince(mark);
        EXPECT_FALSE(ok);
        std::string back;
        ASSERT_TRUE(ReadFile(file, &back));
        EXPECT_EQ(back, "old bytes");
        ASSERT_TRUE(ReadFile(target + "/new.txt", &back));
        EXPECT_EQ(back, "new");
        EXPECT_EQ(Names(target), (std::vector<std::string>{"new.txt", "old.txt"}));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("the system refused to replace the file \"" + file + "\""), std::string::npos)
            << log;
    }
}

TEST(ZipExtractRace, WhatWaitsAtTheTemporaryNameIsNotWrittenThrough)
{
    // The temporary file is only ever made: a link to an outside file or a
    // larger file found at its name is left alone and another name taken,
    // so nothing outside changes and the replaced file holds exactly the
    // entry's bytes.
    const PlantCase cases[] = {{"hard link to an outside file", HardToFile, S_IFREG},
                               {"symbolic link to an outside file", SymbolicToFile, S_IFLNK},
                               {"larger file", Larger, S_IFREG}};
    for (const PlantCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string target = root / "out", outside = root / "outside/o.txt";
        ASSERT_TRUE(WriteFile(outside, "outside bytes"));
        ASSERT_TRUE(WriteFile(target + "/a.txt", "old a"));
        ASSERT_TRUE(WriteFile(target + "/c.txt", "old c"));
        // a.txt shows the name; the report while b.bin is written puts the
        // thing there; c.txt, over a file, would take the name next.
        Builder b;
        b.Add("a.txt", "entry a");
        b.Add("b.bin", Pattern(50000));
        b.Add("c.txt", "entry c");
        std::string zip = root / "a.zip";
        ASSERT_TRUE(WriteFile(zip, b.Build()));
        Squat squat{c.How, outside, "", "", false};
        Squatting = &squat;
        bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), SquatOnReport, nullptr);
        Squatting = nullptr;
        ASSERT_TRUE(squat.Done);
        EXPECT_TRUE(ok);
        EXPECT_EQ(ReadFile(outside), "outside bytes");
        struct stat st;
        ASSERT_EQ(stat(outside.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, c.How == HardToFile ? 2u : 1u);
        EXPECT_EQ(ReadFile(target + "/a.txt"), "entry a");
        EXPECT_EQ(ReadFile(target + "/c.txt"), "entry c");
        // What waited at the name is there as it was, in a folder of the
        // target.
        ASSERT_EQ(squat.Folder.compare(0, target.size() + 1, target + "/"), 0) << squat.Folder;
        std::string at = squat.Folder + "/" + squat.Name;
        bool there = lstat(at.c_str(), &st) == 0;
        EXPECT_TRUE(there);
        EXPECT_EQ(there ? st.st_mode & S_IFMT : 0, c.Type);
        if (c.How == Larger)
        {
            EXPECT_EQ(ReadFile(at), LargerBytes);
        }
        // The run's folder for its temporary files stays only for what
        // waits in it.
        std::string aside = squat.Folder.substr(target.size() + 1);
        std::vector<std::string> names = {"a.txt", "b.bin", "c.txt", aside};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Names(target), names);
        EXPECT_EQ(Names(squat.Folder), std::vector<std::string>{squat.Name});
    }
}
