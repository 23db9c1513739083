// Extraction against a name taken between the writing of a file's new bytes
// and their move over the old file, as a racing process could: this program
// defines renameat2 itself, so right before the extractor moves the new file
// the test puts a link to an outside file (symbolic or hard), a symbolic link
// to an outside name not made yet, or a folder in the old file's place.
// Nothing is written through it, what took the name stays, the entry is
// given up with one warning, and the other entries are extracted. The same
// hook plays a file system that cannot trade two names in one step.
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
    struct Case
    {
        const char* What;
        Plant How;
        mode_t Type; // of what takes the name
    } cases[] = {{"symbolic link to an outside file", SymbolicToFile, S_IFLNK},
                 {"hard link to an outside file", HardToFile, S_IFREG},
                 {"symbolic link to an outside name", SymbolicToNew, S_IFLNK},
                 {"folder", Folder, S_IFDIR}};
    for (const Case& c : cases)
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
