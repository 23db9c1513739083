// Extraction against a name taken between the removal of an old file and the
// making of its new one, as a racing process could: this program defines
// unlinkat itself, so right after the extractor removes the file the test
// puts a link to an outside file (symbolic or hard), or a symbolic link to an
// outside name not made yet, in its place. Nothing is written through it, the
// entry is given up with one warning, and the other entries are extracted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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
};

// What the next removal of Name puts in its place.
struct Refill
{
    std::string Name; // the file name within its folder
    Plant How;
    std::string Outside; // what the link leads to
    bool Done = false;
};
Refill* Refilling = nullptr;
} // namespace

// Every unlinkat of the program, the extractor's too, comes here.
extern "C" int unlinkat(int folder, const char* name, int flags) noexcept
{
    int r = int(syscall(SYS_unlinkat, folder, name, flags));
    if (r != 0 || !Refilling || Refilling->Done || Refilling->Name != name) return r;
    int saved = errno;
    const char* to = Refilling->Outside.c_str();
    Refilling->Done = Refilling->How == HardToFile ? linkat(AT_FDCWD, to, folder, name, 0) == 0
                                                   : symlinkat(to, folder, name) == 0;
    errno = saved;
    return r;
}

TEST(ZipExtractRace, NameTakenWhileItsFileIsMadeIsNotWrittenThrough)
{
    struct Case
    {
        const char* What;
        Plant How;
    } cases[] = {{"symbolic link to an outside file", SymbolicToFile},
                 {"hard link to an outside file", HardToFile},
                 {"symbolic link to an outside name", SymbolicToNew}};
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
        // What took the name is left as it is.
        struct stat st;
        ASSERT_EQ(lstat((target + "/old.txt").c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.How != HardToFile);
        ASSERT_TRUE(ReadFile(target + "/first.txt", &back));
        EXPECT_EQ(back, "first");
        ASSERT_TRUE(ReadFile(target + "/last.txt", &back));
        EXPECT_EQ(back, "last");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("\"old.txt\""), std::string::npos) << log;
    }
}
