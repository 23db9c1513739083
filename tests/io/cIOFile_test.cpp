// Loading, saving and removing through the sources, in a temporary default
// folder: source order (a fake archive source behind the folder), warnings,
// folder creation, append and replace, recursive removal that must not follow
// links out of the tree, the writability probe that must not touch existing
// files, change times, free space and devices. Refused paths use a component
// that is a plain file (ENOTDIR): the tests run as root, where chmod lies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cIOLocal.h"
#include "platform/cMain.h"
#include "tests/io/cIOFixture.h"

using namespace quorl;
using iotest::Root;

namespace quorl
{
// Relative names in the tests below resolve under Root(), because this hook hands the given folder
// to UseFixtureRoot with the name "file".
void cMain_OnInitPath(cStr* folder)
{
    iotest::UseFixtureRoot(folder, "file");
}
} // namespace quorl

namespace
{
// An archive stand-in: answers a fixed set of names, never takes a save.
class FakeArchive : public cIO::Source
{
  public:
    // Answers loads by exact key lookup. Unlike the folder source, which finds Remove.TXT from
    // "rm/remove.txt", a name here must match its key letter for letter.
    std::map<std::string, std::string> Files;
    // Mutable because Save is const. It only counts calls, so a test can see that the archive was
    // asked even though it refuses.
    mutable int Saves = 0;
    // Never set; it exists only so GetPath can return a reference to a member.
    cStr Path;
    bool Load(const char* name, cFile* file) const override
    {
        auto it = Files.find(name);
        if (it == Files.end()) return false;
        // Copies the stored text into the file. The empty third argument is the name handed to
        // Copy.
        file->Copy(it->second.data(), static_cast<int>(it->second.size()), "");
        // Leaves Pos at the end of the data, for example 12 for "archive only", so the test can
        // prove that LoadFile resets the winner's position to 0.
        file->Pos = static_cast<int>(it->second.size());
        return true;
    }
    // Every save is refused after counting. A save that reaches the archive therefore always
    // fails, which leaves the folder's result as the one the tests see.
    bool Save(const char*, const void*, size_t, bool) const override
    {
        Saves++;
        return false;
    }
    const cStr& GetPath() const override { return Path; }
};

// Creates and registers the archive once per process through a static initializer. Every later
// call and test shares that instance and its Saves count.
FakeArchive* Archive()
{
    static FakeArchive* archive = []
    {
        FakeArchive* a = new FakeArchive;
        a->Files["shared.txt"] = "from archive";
        a->Files["only.txt"] = "archive only";
        // The source list is changed only while holding the recursive sources mutex.
        // GetSourcesMutable is not used without it.
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        cIO::GetSourcesMutable().Add(a, 1);
        return a;
    }();
    return archive;
}

std::string Text(const cFile& f)
{
    // Length comes from Count, so embedded zero bytes are kept and no terminator is needed.
    return std::string(reinterpret_cast<const char*>(f.Data.Data()), static_cast<size_t>(f.Data.Count()));
}

std::string LogText()
{
    // Returns the whole log so far. Tests snapshot it and take substr(before.size()) to see only
    // the lines one call added.
    return cLog::GetText().c_str();
}

// Every test starts from a set-up file system, so the fixture root exists.
class cIOFile : public ::testing::Test
{
  protected:
    void SetUp() override { cIO::GetSources(); }
    // Clearing the write folder here keeps a test that fails between setting and clearing it from
    // redirecting later tests.
    void TearDown() override { cIO::SetDefaultSourceWriteFolder(nullptr); }
};

void SetMtime(const std::string& path, time_t sec, long nsec)
{
    struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
    // Sets access and change time to the same second and nanosecond. A failed ASSERT here returns
    // only from this helper, not from the calling test.
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}
} // namespace

TEST_F(cIOFile, LoadFileTriesTheFolderThenTheArchives)
{
    // Registers the archive before any load, so "shared.txt" exists both in the folder and in the
    // archive.
    Archive();
    std::string dir = iotest::TestFolder("order");
    iotest::WriteFile(Root() + "/shared.txt", "from folder");

    cFile file;
    // The folder copy wins over the archive one, and the file is named with its full path under
    // Root().
    ASSERT_TRUE(cIO::LoadFile("shared.txt", &file, true));
    EXPECT_EQ("from folder", Text(file));
    EXPECT_EQ(Root() + "/shared.txt", std::string(file.Name.c_str()));

    ASSERT_TRUE(cIO::LoadFile("only.txt", &file, true));
    EXPECT_EQ("archive only", Text(file));
    // The archive's Load left Pos at 12, so 0 here shows that LoadFile resets it.
    EXPECT_EQ(0, file.Pos) << "the winner's position is reset";

    int before = iotest::CountOccurrences(LogText(), "Can't load file");
    // Root()/only.txt is not on disk and the archive key "only.txt" is not tried. With warn false
    // the warning count must not change.
    EXPECT_FALSE(cIO::LoadFile((Root() + "/only.txt").c_str(), &file, false))
        << "an absolute name never reaches an archive";
    EXPECT_EQ(before, iotest::CountOccurrences(LogText(), "Can't load file"));
}

TEST_F(cIOFile, LoadFileWarnsOnceAndLeavesTheFileEmpty)
{
    cFile file;
    // Preloading "old" makes the clearing of the file visible when the load fails.
    file.Copy("old", 3, "old name");
    std::string before = LogText();
    // Exactly one warning, naming the file as given, even though the call fails.
    EXPECT_FALSE(cIO::LoadFile("nope/Missing.bin", &file, true));
    EXPECT_EQ(0, file.Data.Count());
    std::string added = LogText().substr(before.size());
    EXPECT_EQ(1, iotest::CountOccurrences(added, "Can't load file \"nope/Missing.bin\""));

    file.Copy("old", 3, "old name");
    before = LogText();
    EXPECT_FALSE(cIO::LoadFile("nope/Missing.bin", &file, false));
    EXPECT_EQ(before, LogText());
    EXPECT_EQ(0, file.Data.Count());

    file.Copy("old", 3, "old name");
    EXPECT_FALSE(cIO::LoadFile(nullptr, &file, true));
    EXPECT_EQ(0, file.Data.Count()) << "a null name still clears the file";
    EXPECT_EQ(0, file.Name.Length);
    // A null file fails too, and neither null call nor the warn-false call adds any log text since
    // the last snapshot.
    EXPECT_FALSE(cIO::LoadFile("x", nullptr, true));
    EXPECT_EQ(before, LogText()) << "null arguments are refused silently";
}

TEST_F(cIOFile, SaveFileCreatesFoldersButNoFolderNamedAfterTheFile)
{
    std::string dir = iotest::TestFolder("save");
    // "Readme" has no extension, yet only data/new becomes a folder and Readme becomes the file.
    ASSERT_TRUE(cIO::SaveFile("save/data/new/Readme", "hello", 5, false, true));
    EXPECT_TRUE(iotest::IsFolder(dir + "/data/new"));
    EXPECT_TRUE(iotest::IsFile(dir + "/data/new/Readme"));
    EXPECT_EQ("hello", iotest::ReadFile(dir + "/data/new/Readme"));

    // Folders come before the null checks, as the order of the steps says.
    EXPECT_FALSE(cIO::SaveFile("save/nulldata/sub/f.txt", nullptr, 3, false, true));
    // The folders exist although the save failed, because they are made before the data is
    // checked.
    EXPECT_TRUE(iotest::IsFolder(dir + "/nulldata/sub"));
    EXPECT_FALSE(iotest::Exists(dir + "/nulldata/sub/f.txt"));
    EXPECT_FALSE(cIO::SaveFile(nullptr, "x", 1, false, true));

    // Absolute names bypass the default folder, and their missing parents are still created.
    ASSERT_TRUE(cIO::SaveFile((dir + "/abs/deep/f.txt").c_str(), "abs", 3, false, true));
    EXPECT_EQ("abs", iotest::ReadFile(dir + "/abs/deep/f.txt"));
    // Backslashes act as separators, so the file lands in back/slash.txt.
    ASSERT_TRUE(cIO::SaveFile("save\\back\\slash.txt", "b", 1, false, true));
    EXPECT_EQ("b", iotest::ReadFile(dir + "/back/slash.txt"));
}

TEST_F(cIOFile, SaveFileAppendsOrReplaces)
{
    std::string dir = iotest::TestFolder("append");
    // Appending to a missing file creates it, then "cd" follows "ab" to give "abcd".
    ASSERT_TRUE(cIO::SaveFile("append/a.txt", "ab", 2, true, true)) << "append creates a missing file";
    ASSERT_TRUE(cIO::SaveFile("append/a.txt", "cd", 2, true, true));
    EXPECT_EQ("abcd", iotest::ReadFile(dir + "/a.txt"));
    ASSERT_TRUE(cIO::SaveFile("append/a.txt", "x", 1, false, true));
    EXPECT_EQ("x", iotest::ReadFile(dir + "/a.txt"));
    // A size of zero with non-null data truncates the file but keeps it on disk.
    ASSERT_TRUE(cIO::SaveFile("append/a.txt", "y", 0, false, true)) << "zero bytes empty the file";
    EXPECT_TRUE(iotest::IsFile(dir + "/a.txt"));
    EXPECT_EQ("", iotest::ReadFile(dir + "/a.txt"));
}

TEST_F(cIOFile, SaveOfACFile)
{
    std::string dir = iotest::TestFolder("cfile");
    cFile empty;
    std::string before = LogText();
    // A cFile with no data is refused before any write, and nothing is logged.
    EXPECT_FALSE(cIO::SaveFile("cfile/empty.bin", empty, false, true));
    EXPECT_FALSE(iotest::Exists(dir + "/empty.bin"));
    EXPECT_EQ(before, LogText()) << "an empty file is refused without a word";

    cFile named;
    named.Copy("data", 4, (dir + "/own-name.bin").c_str());
    // A null name falls back to the file's own Name, here an absolute path.
    ASSERT_TRUE(cIO::SaveFile(nullptr, named, false, true));
    EXPECT_EQ("data", iotest::ReadFile(dir + "/own-name.bin"));
    // An explicit name overrides Name.
    ASSERT_TRUE(cIO::SaveFile("cfile/other.bin", named, false, true));
    EXPECT_EQ("data", iotest::ReadFile(dir + "/other.bin"));
}

TEST_F(cIOFile, UnwritablePlaceFailsWithOneWarning)
{
    Archive();
    std::string dir = iotest::TestFolder("blocked");
    // A plain file used as a path component makes every write below it fail with ENOTDIR.
    iotest::WriteFile(dir + "/plain", "a plain file, not a folder");
    int saves = Archive()->Saves;
    std::string before = LogText();
    // The folder fails and the archive is asked, so Saves rises. There is still a single warning
    // for the whole call.
    EXPECT_FALSE(cIO::SaveFile("blocked/plain/x.txt", "x", 1, false, true));
    EXPECT_GT(Archive()->Saves, saves) << "the archive is asked and refuses";
    std::string added = LogText().substr(before.size());
    EXPECT_EQ(1, iotest::CountOccurrences(added, "Can't save file \"blocked/plain/x.txt\""));

    before = LogText();
    // Absolute name with warn false: the call fails silently.
    EXPECT_FALSE(cIO::SaveFile((dir + "/plain/y.txt").c_str(), "y", 1, false, false));
    EXPECT_EQ(before, LogText()) << "with warn cleared nothing logs";
}

TEST_F(cIOFile, RemoveFileDeletesTheResolvedFile)
{
    std::string dir = iotest::TestFolder("rm");
    iotest::WriteFile(dir + "/Remove.TXT", "x");
    EXPECT_FALSE(cIO::RemoveFile("rm/missing.txt"));
    // The lower-case name resolves to Remove.TXT, so the name lookup ignores case.
    EXPECT_TRUE(cIO::RemoveFile("rm/remove.txt"));
    EXPECT_FALSE(iotest::Exists(dir + "/Remove.TXT"));

    std::string write = iotest::TestFolder("rmwrite");
    // The write folder mirrors the relative name, so "rm/both.txt" lives at write/rm/both.txt.
    iotest::WriteFile(write + "/rm/both.txt", "w");
    iotest::WriteFile(dir + "/both.txt", "r");
    iotest::WriteFile(write + "/rm/wonly.txt", "w");
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    // Removes both the default-folder copy and the write copy.
    EXPECT_TRUE(cIO::RemoveFile("rm/both.txt"));
    EXPECT_TRUE(cIO::RemoveFile("rm/wonly.txt")) << "the write copy alone counts";
    cIO::SetDefaultSourceWriteFolder(nullptr);
    EXPECT_FALSE(iotest::Exists(dir + "/both.txt"));
    EXPECT_FALSE(iotest::Exists(write + "/rm/both.txt"));
    EXPECT_FALSE(iotest::Exists(write + "/rm/wonly.txt"));
}

TEST_F(cIOFile, RemoveFolderNeverFollowsLinksOutOfTheTree)
{
    std::string dir = iotest::TestFolder("rmtree");
    std::string outside = iotest::TestFolder("outside");
    iotest::WriteFile(outside + "/keep.txt", "precious");
    iotest::WriteFile(outside + "/inner/keep2.txt", "precious too");
    iotest::WriteFile(outside + "/lone.txt", "lone");

    std::string tree = dir + "/tree";
    iotest::WriteFile(tree + "/a.txt", "a");
    iotest::WriteFile(tree + "/sub/b.txt", "b");
    iotest::WriteFile(tree + "/sub/deeper/c.txt", "c");
    // Links to a folder at two depths, a link to a file and a dangling link. A recursive removal
    // must delete the links themselves and never what they point to.
    ASSERT_EQ(0, symlink(outside.c_str(), (tree + "/linkOut").c_str()));
    ASSERT_EQ(0, symlink(outside.c_str(), (tree + "/sub/linkOut2").c_str()));
    ASSERT_EQ(0, symlink((outside + "/lone.txt").c_str(), (tree + "/linkFile").c_str()));
    ASSERT_EQ(0, symlink((outside + "/gone").c_str(), (tree + "/dangling").c_str()));

    // Without recursion a non-empty folder is refused and left whole.
    EXPECT_FALSE(cIO::RemoveFolder("rmtree/tree", false)) << "not empty";
    EXPECT_TRUE(iotest::IsFile(tree + "/a.txt"));

    // "TREE" resolves to "tree". The outside files checked below survive the removal.
    EXPECT_TRUE(cIO::RemoveFolder("rmtree/TREE", true));
    EXPECT_FALSE(iotest::Exists(tree));
    EXPECT_EQ("precious", iotest::ReadFile(outside + "/keep.txt"));
    EXPECT_EQ("precious too", iotest::ReadFile(outside + "/inner/keep2.txt"));
    EXPECT_EQ("lone", iotest::ReadFile(outside + "/lone.txt"));

    // A link named with a trailing '/' is still removed as a link.
    ASSERT_EQ(0, symlink(outside.c_str(), (dir + "/toOutside").c_str()));
    // A trailing '/' would make lstat-style calls see the target folder; the link must still be
    // deleted itself.
    EXPECT_TRUE(cIO::RemoveFolder("rmtree/toOutside/", true));
    EXPECT_FALSE(iotest::Exists(dir + "/toOutside"));
    EXPECT_EQ("precious", iotest::ReadFile(outside + "/keep.txt"));

    // A missing folder counts as a failure even with recursion.
    EXPECT_FALSE(cIO::RemoveFolder("rmtree/missing", true));
    iotest::MakeFolder(dir + "/empty");
    EXPECT_TRUE(cIO::RemoveFolder("rmtree/empty", false));
}

TEST_F(cIOFile, RemoveFolderAlsoRemovesTheWriteCopy)
{
    std::string dir = iotest::TestFolder("rmboth");
    std::string write = iotest::TestFolder("rmbothwrite");
    iotest::WriteFile(dir + "/sub/r.txt", "r");
    iotest::WriteFile(write + "/rmboth/sub/w.txt", "w");
    iotest::WriteFile(write + "/rmboth/wonly/w.txt", "w");
    cIO::SetDefaultSourceWriteFolder(write.c_str());

    // Both the default copy and the write copy of rmboth/sub are removed.
    EXPECT_TRUE(cIO::RemoveFolder("rmboth/sub", true));
    EXPECT_FALSE(iotest::Exists(dir + "/sub"));
    EXPECT_FALSE(iotest::Exists(write + "/rmboth/sub"));
    EXPECT_TRUE(cIO::RemoveFolder("rmboth/wonly", true)) << "the write copy alone counts";
    EXPECT_FALSE(iotest::Exists(write + "/rmboth/wonly"));
    // Only the named subfolders go; their parent stays.
    EXPECT_TRUE(iotest::IsFolder(dir));
}

TEST_F(cIOFile, FileExistsAsksOnlyTheDisk)
{
    Archive();
    std::string dir = iotest::TestFolder("exists");
    iotest::WriteFile(dir + "/File.txt", "x");
    EXPECT_TRUE(cIO::FileExists("exists/file.txt"));
    // A folder counts as existing.
    EXPECT_TRUE(cIO::FileExists("exists")) << "a folder opens for reading";
    EXPECT_FALSE(cIO::FileExists("exists/none.txt"));
    // only.txt exists only in the archive, so the answer shows that no archive is asked.
    EXPECT_FALSE(cIO::FileExists("only.txt")) << "archives are not asked";
}

TEST_F(cIOFile, WritabilityProbeNeverTouchesExistingFiles)
{
    std::string dir = iotest::TestFolder("probe");
    EXPECT_TRUE(cIO::CheckIfPathWritable(dir.c_str()));
    // Listing the folder afterwards must give nothing, so the probe leaves no file behind.
    EXPECT_TRUE(iotest::ToVector(
                    [&]
                    {
                        cList<cStr> l;
                        SearchItems_AbsolutePath(dir.c_str(), "", &l, false);
                        return l;
                    }())
                    .empty())
        << "the probe is gone afterwards";

    // A user file under the same name that is checked to be absent after the probe below. The
    // probe must leave its content alone.
    iotest::WriteFile(dir + "/testwritefile.dat", "user data");
    std::string victim = iotest::TestFolder("victim") + "/target.txt";
    iotest::WriteFile(victim, "must survive");
    std::string linked = iotest::TestFolder("probelink");
    // Here that name is a link to a file outside the folder. Writing through it would overwrite
    // the victim.
    ASSERT_EQ(0, symlink(victim.c_str(), (linked + "/testwritefile.dat").c_str()));

    EXPECT_TRUE(cIO::CheckIfPathWritable(dir.c_str()));
    EXPECT_EQ("user data", iotest::ReadFile(dir + "/testwritefile.dat"));
    EXPECT_TRUE(cIO::CheckIfPathWritable(linked.c_str()));
    EXPECT_EQ("must survive", iotest::ReadFile(victim));
    struct stat st;
    EXPECT_EQ(0, lstat((linked + "/testwritefile.dat").c_str(), &st));
    // The link is still a link afterwards, not replaced or followed.
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    // A relative folder is probed below the default folder, and created there.
    EXPECT_TRUE(cIO::CheckIfPathWritable("probe/rel\\deeper"));
    // The relative folder is created below the default folder, with backslashes read as
    // separators.
    EXPECT_TRUE(iotest::IsFolder(dir + "/rel/deeper"));
    EXPECT_FALSE(iotest::Exists(dir + "/rel/deeper/testwritefile.dat"));

    iotest::WriteFile(dir + "/plain", "f");
    // The plain file blocks the folder, so the probe answers false.
    EXPECT_FALSE(cIO::CheckIfPathWritable((dir + "/plain/sub").c_str()));
}

TEST_F(cIOFile, ChangeTimesCompareWholeSeconds)
{
    std::string dir = iotest::TestFolder("times");
    std::string a = dir + "/a", b = dir + "/b", c = dir + "/c";
    iotest::WriteFile(a, "a");
    iotest::WriteFile(b, "b");
    iotest::WriteFile(c, "c");
    SetMtime(a, 1000000, 0);
    SetMtime(b, 2000000, 0);
    SetMtime(c, 2000000, 900000000);
    // True when the first file is older: a at second 1000000 is older than b at 2000000.
    EXPECT_TRUE(cIO::CompareFileChangeTimes("times/a", "times/b"));
    EXPECT_FALSE(cIO::CompareFileChangeTimes("times/b", "times/a"));
    // c is 2000000.9 s and b is 2000000.0 s. Dropping the fraction makes them equal, so b is not
    // older.
    EXPECT_FALSE(cIO::CompareFileChangeTimes("times/b", "times/c")) << "same second";
    // A missing file on either side answers true.
    EXPECT_TRUE(cIO::CompareFileChangeTimes("times/missing", "times/a"));
    EXPECT_TRUE(cIO::CompareFileChangeTimes("times/a", "times/missing"));

    // NeedUpdateFile(target, source): true when the target is older or missing.
    EXPECT_TRUE(cIO::NeedUpdateFile("times/a", "times/b"));
    EXPECT_FALSE(cIO::NeedUpdateFile("times/b", "times/a"));
    EXPECT_TRUE(cIO::NeedUpdateFile("times/none", "times/a"));

    std::string write = iotest::TestFolder("timeswrite");
    iotest::WriteFile(write + "/times/a", "newer write copy");
    SetMtime(write + "/times/a", 3000000, 0);
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    // The write copy of the target at 3000000 is newer than b at 2000000, so no update is needed.
    EXPECT_FALSE(cIO::NeedUpdateFile("times/a", "times/b")) << "the write copy of the target counts";
    cIO::SetDefaultSourceWriteFolder(nullptr);
}

TEST_F(cIOFile, DiskFreeSpaceInMebibytes)
{
    struct statvfs before, after;
    // Sampling before and after brackets the call, because other writers may change free space
    // meanwhile.
    ASSERT_EQ(0, statvfs(Root().c_str(), &before));
    float mib = cIO::GetDiskFreeSpace();
    ASSERT_EQ(0, statvfs(Root().c_str(), &after));
    // Bytes are f_frsize times f_bavail, divided by 1048576. For example, 4096 × 262144 bytes
    // gives 1024 MiB.
    double a = static_cast<double>(before.f_frsize) * before.f_bavail / 1048576.0;
    double b = static_cast<double>(after.f_frsize) * after.f_bavail / 1048576.0;
    // Allows 2% plus 64 MiB on each side around the two samples.
    double lo = std::min(a, b) * 0.98 - 64, hi = std::max(a, b) * 1.02 + 64;
    EXPECT_GE(mib, lo);
    EXPECT_LE(mib, hi);
    EXPECT_EQ(mib, std::floor(mib)) << "whole mebibytes";
}

// Runs in a fresh process: the default folder is removed for good.
TEST_F(cIOFile, DiskFreeSpaceIsZeroWithoutTheDefaultFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style re-runs the program for the child. It sets up, then deletes its own
    // root, so the default folder is gone before the free space is asked.
    EXPECT_EXIT(
        {
            cIO::GetSources();
            iotest::RemoveRoot();
            _exit(cIO::GetDiskFreeSpace() == 0.0f ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(iotest::IsFolder(Root())) << "the child removed only its own folder";
}

TEST_F(cIOFile, DifferentDisksJudgeTheNearestExistingFolder)
{
    std::string dir = iotest::TestFolder("disks");
    // Neither path exists yet. Both are judged by their nearest existing folder, which is the same
    // root, so they count as one disk.
    EXPECT_FALSE(cIO::CheckDifferentDisks("disks/a", "disks/not/yet/there.txt"));
    struct stat shm, tmp;
    // The two comparisons below need /dev/shm on a different device than the root. Otherwise the
    // test is skipped.
    if (stat("/dev/shm", &shm) != 0 || stat(Root().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no separately mounted folder to compare with";
    // The missing path under /dev/shm is judged by /dev/shm itself, which is on another device
    // than the root.
    EXPECT_TRUE(cIO::CheckDifferentDisks("/dev/shm/quorl-not-there/x", "disks/a"));
    EXPECT_FALSE(cIO::CheckDifferentDisks("/dev/shm/a", "/dev/shm/b/c"));
}
