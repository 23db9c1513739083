// Extraction of whole archives: hostile names (absolute, "..", the case
// escape beside a sibling folder, a symbolic link out of the target, a folder
// swapped for one during the run) write nothing outside, a file already there
// is replaced and never written in place (a hard link out of the target
// leaves its file as it was, setuid, setgid and sticky do not pass to the new
// file), a file the run may not write or the system refuses to replace
// stays, entries of several write blocks come back whole, damaged entries
// and writes that fail midway stop the run and leave no partial file and the
// file they were to replace as it was, entries that share bytes are refused
// before any write, names that meet in one file never overwrite it, and the
// file callback sees every name, in order, after the last write.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cStr.h"
#include "io/cIOZip.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;
using namespace ziptest;

namespace
{
struct ZipExtract : ::testing::Test
{
    TempFolder Tmp;
    std::string Archive(const Builder& b, const std::string& name = "a.zip")
    {
        std::string path = Tmp / name;
        EXPECT_TRUE(WriteFile(path, b.Build()));
        return path;
    }
};

// Every path below a folder (files and links), relative to it.
std::vector<std::string> Listing(const std::string& folder)
{
    std::string out;
    Shell("cd " + testkit::Quoted(folder) +
              " && find . -mindepth 1 \\( -type f -o -type l \\) | LC_ALL=C sort",
          &out);
    std::vector<std::string> names;
    size_t start = 0;
    while (start < out.size())
    {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) names.push_back(out.substr(start + 2, end - start - 2));
        start = end + 1;
    }
    return names;
}
} // namespace

TEST_F(ZipExtract, HostileNamesWriteNothingOutsideTheTarget)
{
    const char* hostile[] = {"../x.txt",    "..\\x.txt", "a/../../x.txt",   "sub/..", "/abs-x.txt",
                             "\\abs-y.txt", "..",        "a\\..\\..\\x.txt"};
    for (const char* name : hostile)
    {
        SCOPED_TRACE(name);
        TempFolder root;
        std::string target = root / "box/out";
        Builder b;
        b.Add("fine.txt", "fine");
        b.Add(name, "evil");
        b.Add("z/last.txt", "last");
        std::vector<std::string> seen;
        bool ok = cIO::ExtractZip(Archive(b).c_str(), target.c_str(), nullptr,
                                  [&](const char* n) { seen.push_back(n); });
        EXPECT_FALSE(ok);
        EXPECT_EQ(seen, (std::vector<std::string>{"fine.txt", name, "z/last.txt"}));
        EXPECT_EQ(Listing(root.Path), (std::vector<std::string>{"box/out/fine.txt", "box/out/z/last.txt"}));
        EXPECT_FALSE(Exists("/abs-x.txt"));
        EXPECT_FALSE(Exists("/abs-y.txt"));
    }
}

TEST_F(ZipExtract, SiblingInOtherLetterCaseIsOutside)
{
    std::string target = Tmp / "x/out";
    mkdir((Tmp / "x").c_str(), 0775);
    mkdir(target.c_str(), 0775);
    mkdir((Tmp / "x/OUT").c_str(), 0775);
    Builder b;
    b.Add("../OUT/evil.txt", "evil");
    b.Add("good.txt", "good");
    EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), target.c_str(), nullptr, nullptr));
    EXPECT_FALSE(Exists(Tmp / "x/OUT/evil.txt"));
    EXPECT_TRUE(Exists(target + "/good.txt"));
}

TEST_F(ZipExtract, SymbolicLinkOutOfTheTargetIsNotFollowed)
{
    std::string target = Tmp / "out";
    std::string outside = Tmp / "outside";
    mkdir(target.c_str(), 0775);
    mkdir(outside.c_str(), 0775);
    ASSERT_EQ(symlink(outside.c_str(), (target + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/f.txt").c_str(), (target + "/file-link.txt").c_str()), 0);
    // A link to a file that exists, and names that reach the links in other
    // letter case or after a file of the same folder was written.
    ASSERT_TRUE(WriteFile(outside + "/g.txt", "kept"));
    ASSERT_EQ(symlink((outside + "/g.txt").c_str(), (target + "/kept-link.txt").c_str()), 0);
    Builder b;
    b.Add("link/evil.txt", "evil");
    b.Add("file-link.txt", "evil too");
    b.Add("ok.txt", "ok");
    b.Add("kept-link.txt", "evil three");
    b.Add("LINK/evil4.txt", "evil four");
    b.Add("KEPT-LINK.TXT", "evil five");
    b.Add("link/evil6.txt", "evil six");
    EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), target.c_str(), nullptr, nullptr));
    EXPECT_EQ(Listing(outside), std::vector<std::string>{"g.txt"});
    std::string kept;
    ASSERT_TRUE(ReadFile(outside + "/g.txt", &kept));
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(Exists(target + "/ok.txt"));
}

TEST_F(ZipExtract, LinksTheTargetHoldsLeadOnlyInsideItWhateverTheNamesBelowThem)
{
    // Names of 3,000 folders below each link, past the system's path length:
    // the one into the target is followed, those out of it (absolute, up
    // and out, nowhere) write nothing, and each says so.
    std::string target = Tmp / "out", outside = Tmp / "outside";
    testkit::MakeFolder(target + "/real");
    testkit::MakeFolder(outside);
    ASSERT_EQ(symlink("real", (target + "/in").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (target + "/out").c_str()), 0);
    ASSERT_EQ(symlink("../outside", (target + "/up").c_str()), 0);
    ASSERT_EQ(symlink("missing", (target + "/nowhere").c_str()), 0);
    std::string deep;
    for (int k = 0; k < 3000; k++)
        deep += "a/";
    Builder b;
    b.Add("in/" + deep + "leaf", "deep inside", 0);
    b.Add("out/" + deep + "leaf", "deep outside", 0);
    b.Add("up/" + deep + "leaf", "deep up", 0);
    b.Add("nowhere/" + deep + "leaf", "deep nowhere", 0);
    b.Add("in/short.txt", "short");
    b.Add("out/short.txt", "short outside");
    b.Add("in/" + deep + "b/second", "deep inside too", 0);
    std::string zip = Archive(b);
    cIO::GetDefaultSourceFolder(); // the file system's set-up lines come first
    size_t mark = LogMark();
    EXPECT_FALSE(cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr));
    std::string log = LogSince(mark);
    std::string everything;
    Shell("cd " + testkit::Quoted(outside) + " && find . -mindepth 1", &everything);
    EXPECT_EQ(everything, "");
    EXPECT_EQ(Names(Tmp.Path), (std::vector<std::string>{"a.zip", "out", "outside"}));
    EXPECT_EQ(Names(target), (std::vector<std::string>{"in", "nowhere", "out", "real", "up"}));
    EXPECT_EQ(ReadFile(target + "/real/short.txt"), "short");
    std::string found;
    Shell("cd " + testkit::Quoted(target + "/real") + " && find . -type f | LC_ALL=C sort | sed 's|a/||g'",
          &found);
    EXPECT_EQ(found, "./b/second\n./leaf\n./short.txt\n");
    for (const char* link : {"out", "up", "nowhere"})
    {
        std::string line = "\"" + std::string(link) + "/" + deep + "leaf\"";
        EXPECT_NE(log.find(line), std::string::npos) << link;
    }
    EXPECT_NE(log.find("\"out/short.txt\""), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log.substr(0, 2000);
    Shell("rm -rf " + testkit::Quoted(target)); // deep trees go the way of the tools that walk them by handle
}

namespace
{
// A folder of the target that is swapped for a link to an outside folder
// after the run has written into it: done by the progress callback while
// the first entry of that folder is written.
struct Swap
{
    std::string Folder; // inside the target
    std::string Parked; // where the folder goes, outside the target
    std::string Link;   // what the link points to
    bool Done = false;
};
Swap* Swapping = nullptr;
void SwapOnFirstReport(int)
{
    if (!Swapping || Swapping->Done) return;
    Swapping->Done = rename(Swapping->Folder.c_str(), Swapping->Parked.c_str()) == 0 &&
                     symlink(Swapping->Link.c_str(), Swapping->Folder.c_str()) == 0;
}
} // namespace

// A tree deeper than the handles a process may hold: the folders on the
// way are not all held open at once, and the walk goes down and back up.
// Entries at 600 and 300 levels and back down again, under a limit of 128
// handles (a user's default is 1024, root's often far more).
TEST_F(ZipExtract, TreesDeeperThanTheHandleLimitAreWrittenWhole)
{
    std::string deep;
    Builder b;
    for (int depth : {600, 300, 601, 2, 600})
    {
        std::string name;
        for (int k = 0; k < depth; k++)
            name += "d/";
        b.Add(name + "f" + std::to_string(depth) + "_" + std::to_string(b.Entries.size()), "x", 0);
    }
    std::string zip = Archive(b);
    std::string target = Tmp / "out";
    auto handles = []
    {
        std::string n;
        Shell("ls /proc/" + std::to_string(getpid()) + "/fd | wc -l", &n);
        return std::stoi(n);
    };
    const int before = handles();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = 128;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_TRUE(ok);
    std::vector<std::string> want;
    for (const auto& e : b.Entries)
        want.push_back(e.Name.c_str());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Listing(target), want);
    EXPECT_EQ(handles(), before); // every handle of the walk given back
    Shell("rm -rf " + testkit::Quoted(target));
}

TEST_F(ZipExtract, FolderSwappedForALinkDuringTheRunTakesNothingOut)
{
    // The later entries of the folder would go through the link, one of them
    // into a folder still to be made. A link that stays inside the target is
    // followed, as one there before the run is.
    struct Case
    {
        const char* What;
        bool Existed;    // sub is there before the run
        bool LinkInside; // the link leads to a folder inside the target
    } cases[] = {{"out, folder there before the run", true, false},
                 {"out, folder made by the run", false, false},
                 {"inside, folder there before the run", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string target = root / "out", outside = root / "outside", inside = target + "/elsewhere";
        testkit::MakeFolder(outside);
        testkit::MakeFolder(inside);
        if (c.Existed) testkit::MakeFolder(target + "/sub");
        Builder b;
        b.Add("sub/a.txt", Pattern(20000));
        b.Add("sub/b.txt", "through the link?");
        b.Add("sub/deeper/c.txt", "through the link, in a new folder?");
        b.Add("top.txt", "top");
        Swap swap{target + "/sub", root / "parked", c.LinkInside ? inside : outside};
        std::string zip = Archive(b);
        int descriptors = ziptest::OpenDescriptors();
        Swapping = &swap;
        bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), SwapOnFirstReport, nullptr);
        Swapping = nullptr;
        ASSERT_TRUE(swap.Done);
        EXPECT_EQ(ziptest::OpenDescriptors(), descriptors);
        std::string everything;
        Shell("cd " + testkit::Quoted(outside) + " && find . -mindepth 1", &everything);
        EXPECT_EQ(everything, "");
        EXPECT_FALSE(Exists(outside + "/b.txt"));
        EXPECT_EQ(Listing(root / "parked"), std::vector<std::string>{"a.txt"});
        EXPECT_TRUE(Exists(target + "/top.txt"));
        EXPECT_EQ(ok, c.LinkInside);
        EXPECT_EQ(Listing(inside), c.LinkInside ? (std::vector<std::string>{"b.txt", "deeper/c.txt"})
                                                : std::vector<std::string>{});
    }
}

namespace
{
// A file of the target put in place of by a hard link to an outside file
// from the progress callback, while an earlier entry is written.
struct HardLink
{
    std::string Outside; // the file linked to
    std::string Name;    // in the target
    bool Done = false;
};
HardLink* Linking = nullptr;
void LinkOnFirstReport(int)
{
    if (!Linking || Linking->Done) return;
    Linking->Done =
        unlink(Linking->Name.c_str()) == 0 && link(Linking->Outside.c_str(), Linking->Name.c_str()) == 0;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
} // namespace

TEST_F(ZipExtract, ExistingFileIsReplacedNeverWrittenInPlace)
{
    // A hard link to an outside file is a name the entry takes over: the
    // outside file keeps its bytes and its one name. The new file keeps the
    // permission bits the name had, as a file written in place did.
    enum Kind
    {
        LinkBefore,  // made before the run
        LinkSwapped, // put in place of a file from the progress callback
        Plain,       // a file of the target alone
    };
    struct Case
    {
        const char* What;
        Kind How;
        mode_t Mode;
    } cases[] = {{"hard link made before the run", LinkBefore, 0640},
                 {"file swapped for a hard link during the run", LinkSwapped, 0604},
                 {"plain file", Plain, 0755}};
    mode_t mask = umask(022); // a file made anew would be 0644
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string target = root / "out", outside = root / "outside";
        std::string file = target + "/h.txt", kept = outside + "/o.txt";
        ASSERT_TRUE(WriteFile(kept, "outside bytes"));
        testkit::MakeFolder(target);
        ASSERT_EQ(chmod(kept.c_str(), c.Mode), 0);
        if (c.How == LinkBefore)
            ASSERT_EQ(link(kept.c_str(), file.c_str()), 0);
        else
        {
            ASSERT_TRUE(WriteFile(file, "old bytes"));
            ASSERT_EQ(chmod(file.c_str(), c.How == Plain ? c.Mode : 0600), 0);
        }
        Builder b;
        b.Add("a.txt", Pattern(20000));
        b.Add("h.txt", "entry bytes");
        HardLink swap{kept, file};
        Linking = c.How == LinkSwapped ? &swap : nullptr;
        bool ok = cIO::ExtractZip(Archive(b).c_str(), target.c_str(), LinkOnFirstReport, nullptr);
        Linking = nullptr;
        EXPECT_EQ(swap.Done, c.How == LinkSwapped);
        EXPECT_TRUE(ok);
        std::string back;
        ASSERT_TRUE(ReadFile(kept, &back));
        EXPECT_EQ(back, "outside bytes");
        struct stat st;
        ASSERT_EQ(stat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(Listing(outside), std::vector<std::string>{"o.txt"});
        ASSERT_TRUE(ReadFile(file, &back));
        EXPECT_EQ(back, "entry bytes");
        EXPECT_EQ(ModeOf(file), c.Mode);
    }
    umask(mask);
}

TEST_F(ZipExtract, ReplacedFileKeepsItsBitsWithoutSetuidSetgidSticky)
{
    // An archive's bytes never become a setuid program by landing on one.
    const mode_t modes[] = {04755, 02750, 01777, 07755};
    for (mode_t mode : modes)
    {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        TempFolder root;
        std::string file = root / "out/tool";
        ASSERT_TRUE(WriteFile(file, "old program"));
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
        ASSERT_EQ(ModeOf(file), mode);
        Builder b;
        b.Add("tool", "archive bytes");
        EXPECT_TRUE(cIO::ExtractZip(Archive(b).c_str(), (root / "out").c_str(), nullptr, nullptr));
        std::string back;
        ASSERT_TRUE(ReadFile(file, &back));
        EXPECT_EQ(back, "archive bytes");
        EXPECT_EQ(ModeOf(file), mode & 0777);
    }
}

TEST_F(ZipExtract, FileTheRunMayNotWriteStays)
{
    // Removing a file takes only its folder's rights; one that could not be
    // opened for writing still keeps its bytes, and the run says so: another
    // user's read-only file, the run's own one with its write bit off (in a
    // folder of its own, which it may empty), and one the system refuses to
    // replace whoever asks, logged as refused. Root may write any file, so
    // the read-only ones are tried by a child that is nobody.
    cIO::GetDefaultSourceFolder(); // the set-up reads /proc/self, which nobody may not
    const uid_t nobody = 65534;
    struct Case
    {
        const char* What;
        bool Own; // the file and its folder are the running user's
        mode_t Mode;
        int Flags; // inode flags; the run then goes in this process
    } cases[] = {{"another user's read-only file", false, 0444, 0},
                 {"the run's own read-only file", true, 0444, 0},
                 {"immutable file", true, 0644, FS_IMMUTABLE_FL},
                 {"append-only file", true, 0644, FS_APPEND_FL}};
    const bool asRoot = geteuid() == 0;
    // A variant that needs a privilege the run lacks is left out, said in
    // the one form the test command lets pass; any other is a plain skip.
    std::string skipped, privileges, lacked;
    const auto lack = [&](const std::string& privilege, const char* what, const char* why)
    {
        if (privileges.find(privilege) == std::string::npos)
            privileges += (privileges.empty() ? "" : ", ") + privilege;
        lacked += std::string(what) + ": " + why + "; ";
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        if (!asRoot && !c.Own)
        {
            lack("CAP_CHOWN", c.What, "only root can make another user's file");
            continue;
        }
        if (c.Flags && !testkit::Holds(CAP_LINUX_IMMUTABLE))
        {
            lack("CAP_LINUX_IMMUTABLE", c.What, "only it sets the inode flag");
            continue;
        }
        TempFolder root;
        std::string target = root / "out", file = target + "/ro.txt";
        ASSERT_TRUE(WriteFile(file, "read only"));
        ASSERT_EQ(chmod(file.c_str(), c.Mode), 0);
        Builder b;
        b.Add("ro.txt", "entry bytes");
        b.Add("free.txt", "free");
        std::string zip = root / "a.zip";
        ASSERT_TRUE(WriteFile(zip, b.Build()));
        const bool child = asRoot && !c.Flags;
        if (child)
        {
            ASSERT_EQ(chmod(root.Path.c_str(), 0755), 0);
            ASSERT_EQ(chmod(zip.c_str(), 0644), 0);
            if (c.Own)
            {
                ASSERT_EQ(chown(target.c_str(), nobody, nobody), 0);
                ASSERT_EQ(chown(file.c_str(), nobody, nobody), 0);
            }
            else
                ASSERT_EQ(chmod(target.c_str(), 0777), 0);
        }
        InodeFlags flags(file, c.Flags); // off again before the folder goes
        if (c.Flags && !flags.Set)
        {
            skipped += std::string(c.What) + ": " + flags.Why + "; ";
            continue;
        }
        int result; // 1 extracted all, 0 not, 2 the child could not be nobody, else it died
        size_t mark = LogMark();
        if (!child)
            result = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr) ? 1 : 0;
        else
        {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0)
            {
                if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
                _exit(cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr) ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (result == 2)
        {
            skipped += std::string(c.What) + ": the child could not become uid and gid 65534; ";
            continue;
        }
        std::string log = LogSince(mark);
        EXPECT_EQ(result, 0);
        std::string back;
        ASSERT_TRUE(ReadFile(file, &back));
        EXPECT_EQ(back, "read only");
        EXPECT_EQ(ModeOf(file), c.Mode);
        ASSERT_TRUE(ReadFile(target + "/free.txt", &back));
        EXPECT_EQ(back, "free");
        EXPECT_EQ(Names(target), (std::vector<std::string>{"free.txt", "ro.txt"}));
        if (c.Flags)
        {
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
            EXPECT_NE(log.find("the system refused to replace the file \"" + file + "\""), std::string::npos)
                << log;
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped << lacked;
    if (!lacked.empty()) GTEST_SKIP() << testkit::NeedsPrivilege(privileges, lacked);
}

TEST_F(ZipExtract, CallbackSeesEveryNameInOrderAfterTheLastWrite)
{
    std::string target = Tmp / "new/deeper/out"; // does not exist yet
    Builder b;
    b.Add("one.txt", "1");
    b.Add("two/2.txt", "22", 0);
    b.Add("three/3/3.txt", Pattern(100000));
    std::vector<std::string> seen;
    bool allThere = true;
    ASSERT_TRUE(cIO::ExtractZip(Archive(b).c_str(), target.c_str(), nullptr,
                                [&](const char* n)
                                {
                                    seen.push_back(n);
                                    allThere = allThere && Exists(target + "/three/3/3.txt");
                                }));
    EXPECT_EQ(seen, (std::vector<std::string>{"one.txt", "two/2.txt", "three/3/3.txt"}));
    EXPECT_TRUE(allThere);
    std::string back;
    ASSERT_TRUE(ReadFile(target + "/three/3/3.txt", &back));
    EXPECT_TRUE(back == Pattern(100000));
}

TEST_F(ZipExtract, EntriesLargerThanAWriteBlockComeBackWhole)
{
    // Sizes about the 64 KiB block the reader hands out, stored and deflated.
    const size_t sizes[] = {65535, 65536, 65537, 131072, 200003};
    Builder b;
    std::vector<std::pair<std::string, std::string>> want; // name, bytes
    for (size_t n : sizes)
        for (int method : {0, 8})
        {
            std::string name = (method ? "deflated-" : "stored-") + std::to_string(n);
            want.emplace_back(name, Pattern(n, unsigned(n) + unsigned(method)));
            b.Add(name, want.back().second, method);
        }
    std::string target = Tmp / "big";
    ASSERT_TRUE(cIO::ExtractZip(Archive(b).c_str(), target.c_str(), nullptr, nullptr));
    for (const auto& w : want)
    {
        SCOPED_TRACE(w.first);
        std::string back;
        ASSERT_TRUE(ReadFile(target + "/" + w.first, &back));
        EXPECT_EQ(back.size(), w.second.size());
        EXPECT_TRUE(back == w.second);
    }
}

namespace
{
// Damage that shows only while the entry is read: midway or at its end.
struct Damage
{
    const char* What;
    void (*Spoil)(Entry&);
};
const Damage Damages[] = {
    {"wrong CRC-32",
     [](Entry& e)
     {
         e.SetCrc = true;
         e.CrcValue = Crc(e.Data) ^ 1;
     }},
    {"bomb: more than recorded",
     [](Entry& e)
     {
         e.SetUncompressed = true;
         e.UncompressedValue = 1000;
     }},
    {"cut deflate stream",
     [](Entry& e)
     {
         e.SetPayload = true;
         e.Payload = RawDeflate(e.Data).substr(0, 500);
     }},
    {"garbled deflate data",
     [](Entry& e)
     {
         e.SetPayload = true;
         e.Payload = RawDeflate(e.Data);
         e.Payload.replace(e.Payload.size() / 2, 64, 64, '\xFF');
     }},
};
} // namespace

TEST_F(ZipExtract, DamagedEntryStopsAndLeavesNoPartialFile)
{
    for (const Damage& c : Damages)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        Builder b;
        b.Add("a.txt", "first");
        c.Spoil(b.Add("b.bin", Pattern(200000)));
        b.Add("c.txt", "never written");
        std::vector<std::string> seen;
        EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), root.Path.c_str(), nullptr,
                                     [&](const char* n) { seen.push_back(n); }));
        EXPECT_EQ(Listing(root.Path), std::vector<std::string>{"a.txt"});
        EXPECT_EQ(seen.size(), 3u);
    }
}

TEST_F(ZipExtract, DamagedEntryOverAFileLeavesThatFileAsItWas)
{
    // The new bytes go under another name until the entry checks out: the
    // user's file keeps its bytes and bits, and nothing else stays behind.
    for (const char* folder : {"", "sub/"})
        for (const Damage& d : Damages)
        {
            SCOPED_TRACE(std::string(folder) + d.What);
            TempFolder root;
            std::string name = std::string(folder) + "f.txt", file = root / name;
            ASSERT_TRUE(WriteFile(file, "the user's text"));
            ASSERT_EQ(chmod(file.c_str(), 0640), 0);
            Builder b;
            b.Add("a.txt", "first");
            d.Spoil(b.Add(name, Pattern(200000)));
            b.Add("c.txt", "never written");
            EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), root.Path.c_str(), nullptr, nullptr));
            std::string back;
            ASSERT_TRUE(ReadFile(file, &back));
            EXPECT_EQ(back, "the user's text");
            EXPECT_EQ(ModeOf(file), 0640u);
            EXPECT_EQ(Names(root.Path), *folder ? (std::vector<std::string>{"a.txt", "sub"})
                                                : (std::vector<std::string>{"a.txt", "f.txt"}));
            if (*folder)
            {
                EXPECT_EQ(Names(root / "sub"), std::vector<std::string>{"f.txt"});
            }
        }
}

TEST_F(ZipExtract, WriteThatFailsMidwayLeavesTheOldFile)
{
    // The file size limit stops the writes of a large entry partway, as a
    // full disk would; it lasts for the process, so the run goes in a child.
    cIO::GetDefaultSourceFolder(); // the set-up comes before the limit
    for (const char* name : {"old.bin", "new.bin"})
    {
        SCOPED_TRACE(name);
        TempFolder root;
        std::string target = root / "out";
        ASSERT_TRUE(WriteFile(target + "/old.bin", "the user's bytes"));
        Builder b;
        b.Add(name, Pattern(300000), 0);
        std::string zip = root / "a.zip";
        ASSERT_TRUE(WriteFile(zip, b.Build()));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {100000, 100000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
            _exit(cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr) ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string back;
        ASSERT_TRUE(ReadFile(target + "/old.bin", &back));
        EXPECT_EQ(back, "the user's bytes");
        EXPECT_EQ(Names(target), std::vector<std::string>{"old.bin"});
    }
}

TEST_F(ZipExtract, EntriesSharingBytesAreRefusedBeforeAnyWrite)
{
    // Two central entries on one local header, and a local header inside
    // another entry's stored data: the ways a small archive expands without
    // bound.
    Builder shared;
    shared.Add("first.txt", "written first?");
    shared.Add("a.txt", Pattern(5000, 1));
    Entry& twin = shared.Add("b.txt", Pattern(5000, 1));
    twin.NoLocal = true;
    twin.SetOffset = true;
    twin.OffsetValue = 30 + 9 + RawDeflate("written first?").size();

    Builder nested;
    nested.Add("first.txt", "written first?");
    std::string innerData = "inner bytes";
    std::string inner =
        LocalHeader("inner.txt", 0, Crc(innerData), innerData.size(), innerData.size()) + innerData;
    size_t outerAt = 30 + 9 + RawDeflate("written first?").size();
    nested.Add("outer.bin", inner, 0);
    Entry& in = nested.Add("inner.txt", innerData, 0);
    in.NoLocal = true;
    in.SetOffset = true;
    in.OffsetValue = outerAt + 30 + 9;

    struct Case
    {
        const char* What;
        const Builder* Archive;
        const char* Second; // the entry that shares another's bytes
    } cases[] = {{"shared local header", &shared, "b.txt"}, {"header inside data", &nested, "inner.txt"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string zip = Archive(*c.Archive);
        cIO::GetDefaultSourceFolder(); // the file system's set-up lines come first
        size_t mark = LogMark();
        EXPECT_FALSE(cIO::ExtractZip(zip.c_str(), root.Path.c_str(), nullptr, nullptr));
        EXPECT_EQ(Listing(root.Path), std::vector<std::string>{});
        std::string log = LogSince(mark);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("share their bytes"), std::string::npos) << log;

        // The source refuses it as well: nothing of it can be loaded.
        SourceZip z(zip.c_str(), nullptr);
        EXPECT_FALSE(z.Valid);
        cFile f;
        EXPECT_FALSE(z.Load(c.Second, &f));
    }

    // Entries laid end to end, an empty one among them, are not refused.
    Builder fine;
    fine.Add("a.txt", "a");
    fine.Add("empty", "", 0);
    fine.Add("b.txt", "b", 0);
    EXPECT_TRUE(cIO::ExtractZip(Archive(fine).c_str(), (Tmp / "fine").c_str(), nullptr, nullptr));
    EXPECT_EQ(Listing(Tmp / "fine"), (std::vector<std::string>{"a.txt", "b.txt", "empty"}));
}

TEST_F(ZipExtract, SecondEntryForAFileAlreadyWrittenIsNotWritten)
{
    // Case correction sends the second name to the first one's file; it stays
    // the first entry's, and the run reports the loss.
    struct Case
    {
        const char* First;
        const char* Second;
        const char* File; // the one file both lead to
    } cases[] = {
        {"x.TXT", "x.txt", "x.TXT"}, {"Dir/a.txt", "dir/A.TXT", "Dir/a.txt"}, {"d.txt", "d.txt", "d.txt"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Second);
        TempFolder root;
        Builder b;
        b.Add(c.First, "first");
        b.Add(c.Second, "second");
        b.Add("other.txt", "other");
        size_t mark = LogMark();
        EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), root.Path.c_str(), nullptr, nullptr));
        std::vector<std::string> files = {c.File, "other.txt"};
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Listing(root.Path), files);
        std::string back;
        ASSERT_TRUE(ReadFile(root / c.File, &back));
        EXPECT_EQ(back, "first");
        std::string log = LogSince(mark);
        EXPECT_NE(log.find(std::string("\"") + c.First + "\""), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("\"") + c.Second + "\""), std::string::npos) << log;
    }
}

TEST_F(ZipExtract, EveryEntryNotWrittenIsNamedWithWhy)
{
    // One line for each entry the run did not write, naming it and saying
    // why; the entries around it are written, but after a damaged one,
    // which ends the run.
    struct Case
    {
        const char* What;
        const char* Name; // the entry not written
        void (*Spoil)(Entry&);
        void (*Prepare)(const std::string& target, const std::string& outside);
        const char* Why; // in its line
        bool After;      // the entry after it is written
    } cases[] = {
        {"AES", "aes.txt", [](Entry& e) { MakeAes(e); }, nullptr, "it is encrypted", true},
        {"PKWARE", "zipcrypto.txt", [](Entry& e) { e.Flags |= 1; }, nullptr, "it is encrypted", true},
        {"bzip2", "bz.txt", [](Entry& e) { e.Method = 12; }, nullptr, "method 12", true},
        {"xz", "xz.txt", [](Entry& e) { e.Method = 95; }, nullptr, "method 95", true},
        {"empty name", "", nullptr, nullptr, "its name is empty", true},
        {"climbs out", "../x.txt", nullptr, nullptr, "its name leads outside the target", true},
        {"folder in the way", "blocked.txt", nullptr,
         [](const std::string& target, const std::string&) { testkit::MakeFolder(target + "/blocked.txt"); },
         "a folder is in the way", true},
        {"file in the way of its folder", "plain/x.txt", nullptr,
         [](const std::string& target, const std::string&) { WriteFile(target + "/plain", "a file"); },
         "a file is in the way of its folder", true},
        {"link out on the way", "link/x.txt", nullptr,
         [](const std::string& target, const std::string& outside)
         { symlink(outside.c_str(), (target + "/link").c_str()); },
         "leads out of the target", true},
        {"damaged", "bad.txt",
         [](Entry& e)
         {
             e.SetCrc = true;
             e.CrcValue = Crc(e.Data) ^ 1;
         },
         nullptr, "is damaged (CRC-32 differs)", false},
    };
    cIO::GetDefaultSourceFolder(); // the file system's set-up lines come first
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        std::string target = root / "out", outside = root / "outside";
        testkit::MakeFolder(target);
        testkit::MakeFolder(outside);
        if (c.Prepare) c.Prepare(target, outside);
        Builder b;
        b.Add("before.txt", "before");
        Entry& e = b.Add(c.Name, "the entry's bytes");
        if (c.Spoil) c.Spoil(e);
        b.Add("after.txt", "after");
        size_t mark = LogMark();
        EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), target.c_str(), nullptr, nullptr));
        std::string log = LogSince(mark);
        std::string named = "ZIP entry \"" + std::string(c.Name) + "\" in ";
        size_t at = log.find(named);
        ASSERT_NE(at, std::string::npos) << log;
        std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(c.Why), std::string::npos) << line;
        EXPECT_EQ(ReadFile(target + "/before.txt"), "before");
        EXPECT_EQ(Exists(target + "/after.txt"), c.After);
        if (!c.After)
        {
            EXPECT_NE(log.find("ZIP entry \"after.txt\" in \"" + Tmp.Path +
                               "/a.zip\" not extracted: extraction stopped at entry \"bad.txt\""),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.After ? 1 : 2) << log;
        std::string everything;
        Shell("cd " + testkit::Quoted(outside) + " && find . -mindepth 1", &everything);
        EXPECT_EQ(everything, "");
    }
}

TEST_F(ZipExtract, NotAnArchiveNeverCallsBack)
{
    ASSERT_TRUE(WriteFile(Tmp / "bad.zip", "not a zip at all"));
    int calls = 0;
    EXPECT_FALSE(cIO::ExtractZip((Tmp / "bad.zip").c_str(), (Tmp / "o").c_str(), nullptr,
                                 [&](const char*) { calls++; }));
    EXPECT_FALSE(cIO::ExtractZip((Tmp / "missing.zip").c_str(), (Tmp / "o").c_str(), nullptr,
                                 [&](const char*) { calls++; }));
    EXPECT_EQ(calls, 0);
}

TEST_F(ZipExtract, ProgressCountsExtractedBytes)
{
    Builder b;
    b.Add("a", Pattern(150000, 1));
    b.Add("b", Pattern(50000, 2), 0);
    std::vector<int> seen;
    Reports = &seen;
    ASSERT_TRUE(cIO::ExtractZip(Archive(b).c_str(), (Tmp / "o").c_str(), Record, nullptr));
    Reports = nullptr;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(ZipExtract, DestinationThatDoesNotOpenFailsTheRun)
{
    // A folder stands where the file should go; also an empty entry fails.
    for (const char* content : {"blocked", ""})
    {
        SCOPED_TRACE(content);
        TempFolder root;
        mkdir((root / "blocked.txt").c_str(), 0775);
        Builder b;
        b.Add("blocked.txt", content);
        b.Add("free.txt", "free");
        EXPECT_FALSE(cIO::ExtractZip(Archive(b).c_str(), root.Path.c_str(), nullptr, nullptr));
        std::string back;
        ASSERT_TRUE(ReadFile(root / "free.txt", &back));
        EXPECT_EQ(back, "free");
    }
}

TEST_F(ZipExtract, WriteFolderReceivesTheFiles)
{
    // A target below the program's folder lands in the write folder instead.
    cStr read = cIO::GetDefaultSourceFolder();
    cStr target = read;
    target.AppendPath(("zip-extract-" + std::to_string(getpid())).c_str());
    std::string write = Tmp / "write";
    mkdir(write.c_str(), 0775);
    Builder b;
    b.Add("a.txt", "alpha");
    b.Add("sub/b.txt", "beta");
    std::string zip = Archive(b);
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    cStr redirected = target;
    bool redirects = cIO::ReplaceReadPath(&redirected);
    bool ok = cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr);
    cIO::SetDefaultSourceWriteFolder(nullptr);
    ASSERT_TRUE(redirects) << redirected.c_str();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(Exists(target.c_str()));
    std::string back;
    ASSERT_TRUE(ReadFile(std::string(redirected.c_str()) + "/sub/b.txt", &back));
    EXPECT_EQ(back, "beta");
    ASSERT_TRUE(ReadFile(std::string(redirected.c_str()) + "/a.txt", &back));
    EXPECT_EQ(back, "alpha");
}
