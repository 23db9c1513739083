// Searching and listing on temporary trees: items built from the caller's
// folder text, the write-folder merge, extension filters, the depth-first
// shape of the recursive listing (directory order is not fixed, so shapes and
// sorted sets are compared) and a link cycle that must not recurse for ever.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>

#include "io/cIOLocal.h"
#include "platform/cMain.h"
#include "tests/io/cIOFixture.h"

using namespace quorl;
using iotest::Root;
using Strings = std::vector<std::string>;

namespace quorl
{
// Unlike the path suite's hook, this one only points the default folder at the fixture and adds
// nothing to PATH.
void cMain_OnInitPath(cStr* folder)
{
    iotest::UseFixtureRoot(folder, "search");
}
} // namespace quorl

namespace
{
class cIOSearch : public ::testing::Test
{
  protected:
    // Each test calls GetSources so the set-up, and with it this hook, has run before Root() is
    // used; TearDown clears the process-wide write folder.
    void SetUp() override { cIO::GetSources(); }
    void TearDown() override { cIO::SetDefaultSourceWriteFolder(nullptr); }
};

Strings Files(const char* folder, bool merge = false)
{
    cList<cStr> list;
    // The third argument asks for the write folder's entries to be merged in.
    cIO::SearchFiles(folder, &list, merge);
    return iotest::ToVector(list);
}

Strings Folders(const char* folder)
{
    cList<cStr> list;
    cIO::SearchFolders(folder, &list);
    return iotest::ToVector(list);
}

Strings Filtered(const char* folder, const char* extensions)
{
    cList<cStr> list;
    cIO::SearchFiles(folder, &list, extensions);
    return iotest::Sorted(iotest::ToVector(list));
}

Strings Recursive(const char* folder)
{
    cList<cStr> list;
    // A stale entry goes in first, so the results show whether the search empties the list before
    // filling it; the empty result for a missing folder depends on that.
    list.Add(cStr("left over"), 1);
    cIO::SearchFilesRecursive(folder, &list);
    return iotest::ToVector(list);
}

// Depth first with files first: for every folder, the items below it form one
// run, and its own files come before the items of its subfolders.
void ExpectDepthFirstShape(const Strings& items)
{
    // Every prefix ending just before a '/' counts as a folder, so t/s1/deep/c.txt adds t, t/s1
    // and t/s1/deep.
    std::set<std::string> folders;
    for (const std::string& item : items)
        for (size_t at = item.find('/'); at != std::string::npos; at = item.find('/', at + 1))
            folders.insert(item.substr(0, at));
    for (const std::string& folder : folders)
    {
        int first = -1, last = -1, count = 0;
        bool seenDeeper = false;
        for (int i = 0; i < static_cast<int>(items.size()); i++)
        {
            const std::string& item = items[i];
            // Matching the folder plus '/' keeps t/s1 from claiming an item such as t/s10/x.
            if (item.compare(0, folder.size() + 1, folder + "/") != 0) continue;
            if (first < 0) first = i;
            last = i;
            count++;
            // An item is direct when there is no further '/' after the folder's part. For folder
            // t, the order t/a.txt, t/s1/b.txt, t/z.txt fails, because t/z.txt is direct but comes
            // after a deeper item.
            bool direct = item.find('/', folder.size() + 1) == std::string::npos;
            if (direct)
                EXPECT_FALSE(seenDeeper) << item << " comes after a subfolder's item";
            else
                seenDeeper = true;
        }
        // If an outside item splits the folder's items, the span from first to last is longer than
        // the count.
        EXPECT_EQ(count, last - first + 1) << "the items below " << folder << " are not one run";
    }
}
} // namespace

TEST_F(cIOSearch, FilesAndFoldersOfOneFolderKeepTheCallersText)
{
    std::string dir = iotest::TestFolder("one");
    iotest::WriteFile(dir + "/Data/Splash/a.png", "a");
    iotest::WriteFile(dir + "/Data/Splash/B.png", "b");
    iotest::MakeFolder(dir + "/Data/Splash/Sub");
    // linkUp points back at an ancestor and is listed as a folder. The dangling link has no target
    // and is listed as a file, as the expected sets show.
    symlink((dir + "/Data").c_str(), (dir + "/Data/Splash/linkUp").c_str());
    symlink((dir + "/gone").c_str(), (dir + "/Data/Splash/dangling").c_str());

    EXPECT_EQ((Strings{"one/Data/Splash/B.png", "one/Data/Splash/a.png", "one/Data/Splash/dangling"}),
              iotest::Sorted(Files("one/Data/Splash")));
    // The files are found although the text's case differs, and each result keeps the caller's
    // spelling, DATA/splash, not the spelling on disk.
    EXPECT_EQ((Strings{"one/DATA/splash/B.png", "one/DATA/splash/a.png", "one/DATA/splash/dangling"}),
              iotest::Sorted(Files("one/DATA/splash")))
        << "found in another case, listed with the caller's";
    EXPECT_EQ((Strings{"one/Data/Splash/Sub", "one/Data/Splash/linkUp"}),
              iotest::Sorted(Folders("one/Data/Splash")));
    std::string abs = dir + "/Data/Splash";
    // An absolute folder text gives absolute results, again built on the text passed in.
    EXPECT_EQ((Strings{abs + "/B.png", abs + "/a.png", abs + "/dangling"}),
              iotest::Sorted(Files(abs.c_str())));
    EXPECT_EQ(iotest::Sorted(Files("one/Data/Splash")), iotest::Sorted(Files("one/Data/Splash", true)))
        << "without a write folder the merge adds nothing";
    EXPECT_TRUE(Files("one/none").empty());
}

TEST_F(cIOSearch, NullFolderListsTheDefaultFolderAsBareNames)
{
    iotest::WriteFile(Root() + "/root-file.zip", "z");
    Strings names = Files(nullptr);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "root-file.zip"));
    for (const std::string& n : names)
        EXPECT_EQ(std::string::npos, n.find('/')) << n;
    EXPECT_EQ(iotest::Sorted(names), iotest::Sorted(Files("")));
}

TEST_F(cIOSearch, WriteFolderEntriesAreMergedOnce)
{
    std::string dir = iotest::TestFolder("m");
    std::string write = iotest::TestFolder("mwrite");
    iotest::WriteFile(dir + "/a.txt", "r");
    iotest::WriteFile(dir + "/Both.txt", "r");
    iotest::MakeFolder(dir + "/rsub");
    iotest::MakeFolder(dir + "/shared");
    // both.TXT matches Both.txt without case, and SHARED matches shared. Each pair is listed once
    // under the read tree's name, so only wonly.txt and wsub are added.
    iotest::WriteFile(write + "/m/both.TXT", "w");
    iotest::WriteFile(write + "/m/wonly.txt", "w");
    iotest::MakeFolder(write + "/m/SHARED");
    iotest::MakeFolder(write + "/m/wsub");
    cIO::SetDefaultSourceWriteFolder(write.c_str());

    Strings files = Files("m", true);
    ASSERT_EQ(3u, files.size());
    EXPECT_EQ((Strings{"m/Both.txt", "m/a.txt"}), iotest::Sorted(Strings(files.begin(), files.begin() + 2)));
    // Read entries come first in directory order, which is why only the first two are sorted
    // before comparing.
    EXPECT_EQ("m/wonly.txt", files[2]) << "write-only entries come last, with the caller's folder text";
    EXPECT_EQ(2u, Files("m", false).size());

    // Folders merges the write folder without being asked: rsub and shared from the read tree,
    // then wsub.
    Strings folders = Folders("m");
    ASSERT_EQ(3u, folders.size());
    EXPECT_EQ((Strings{"m/rsub", "m/shared"}), iotest::Sorted(Strings(folders.begin(), folders.begin() + 2)));
    EXPECT_EQ("m/wsub", folders[2]);
}

TEST_F(cIOSearch, ExtensionListsFilterWithoutCase)
{
    std::string dir = iotest::TestFolder("ext");
    // noext and dot. have no extension, archive.tar.gz has gz as its last one, and folder.png
    // below is a folder, so the tar filter and the png filter must skip them.
    for (const char* name : {"image.png", "photo.JPG", "doc.txt", "noext", "archive.tar.gz", "dot."})
        iotest::WriteFile(dir + "/" + name, "x");
    iotest::MakeFolder(dir + "/folder.png");
    struct Case
    {
        const char* Extensions;
        Strings Expected;
    } cases[] = {
        {"PNG; jpg", {"ext/image.png", "ext/photo.JPG"}},
        {"png jpg,txt\ttga", {"ext/doc.txt", "ext/image.png", "ext/photo.JPG"}},
        {"gz", {"ext/archive.tar.gz"}},
        {"tar", {}},
        {"", {}},
        {";;", {}},
        {" ,;\t", {}},
        {".png", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, Filtered("ext", c.Extensions)) << c.Extensions;
    cList<cStr> list;
    list.Add(cStr("left over"), 1);
    // A null list matches nothing, and the stale entry shows the list is emptied first.
    cIO::SearchFiles("ext", &list, static_cast<const char*>(nullptr));
    EXPECT_EQ(0, list.Count());
}

TEST_F(cIOSearch, RecursiveListingIsDepthFirstFilesFirst)
{
    std::string dir = iotest::TestFolder("t");
    iotest::WriteFile(dir + "/a.txt", "a");
    iotest::WriteFile(dir + "/s1/b.txt", "b");
    iotest::WriteFile(dir + "/s1/deep/c.txt", "c");
    iotest::WriteFile(dir + "/s1/deep/c2.png", "c");
    iotest::WriteFile(dir + "/s2/d.txt", "d");
    iotest::WriteFile(dir + "/s2/e.png", "e");

    Strings items = Recursive("t");
    EXPECT_EQ(
        (Strings{"t/a.txt", "t/s1/b.txt", "t/s1/deep/c.txt", "t/s1/deep/c2.png", "t/s2/d.txt", "t/s2/e.png"}),
        iotest::Sorted(items));
    ASSERT_FALSE(items.empty());
    // The top folder's own file comes before everything below s1 and s2.
    EXPECT_EQ("t/a.txt", items[0]);
    ExpectDepthFirstShape(items);

    cList<cStr> list;
    cIO::SearchFilesRecursive("t", &list, "PNG");
    EXPECT_EQ((Strings{"t/s1/deep/c2.png", "t/s2/e.png"}), iotest::Sorted(iotest::ToVector(list)));
    // The filter applies at every depth. This call gives nothing and shows the list is emptied
    // even though it still held the two png items.
    cIO::SearchFilesRecursive("t", &list, ";");
    EXPECT_EQ(0, list.Count());
    EXPECT_TRUE(Recursive("t/none").empty());
}

TEST_F(cIOSearch, LinkCycleDoesNotRecurseForEver)
{
    std::string dir = iotest::TestFolder("cyc");
    iotest::WriteFile(dir + "/top.txt", "t");
    iotest::WriteFile(dir + "/inner/in.txt", "i");
    iotest::WriteFile(dir + "/other/o.txt", "o");
    // Three links inside inner: one back to the top folder, one to inner itself, and one to the
    // sibling other, which is not on the current path.
    ASSERT_EQ(0, symlink(dir.c_str(), (dir + "/inner/backToTop").c_str()));
    ASSERT_EQ(0, symlink((dir + "/inner").c_str(), (dir + "/inner/self").c_str()));
    ASSERT_EQ(0, symlink((dir + "/other").c_str(), (dir + "/inner/toOther").c_str()));

    Strings items = Recursive("cyc");
    // Links back onto the current path are skipped; a link to a sibling is walked.
    EXPECT_EQ((Strings{"cyc/inner/in.txt", "cyc/inner/toOther/o.txt", "cyc/other/o.txt", "cyc/top.txt"}),
              iotest::Sorted(items));
    ExpectDepthFirstShape(items);
}

namespace
{
// The walk as two listings per folder: the folder's merged files, then the
// tree of each subfolder that cIO::SearchFolders gives, in order.
void TwoListingWalk(const char* folder, Strings* out)
{
    // Uses the merged file listing, so write-only files count, and recurses with each folder text
    // SearchFolders returns, keeping the caller's spelling down the tree.
    cList<cStr> files, subs;
    cIO::SearchFiles(folder, &files, true);
    for (int i = 0; i < files.Count(); i++)
        out->push_back(files[i].c_str());
    cIO::SearchFolders(folder, &subs);
    for (int i = 0; i < subs.Count(); i++)
        TwoListingWalk(subs[i].c_str(), out);
}
} // namespace

// The one-read walk gives the two-listing walk's items in its order, for the
// folder texts that resolution treats specially.
TEST_F(cIOSearch, RecursiveListingMatchesTheTwoListingWalk)
{
    std::string dir = iotest::TestFolder("same");
    std::string write = iotest::TestFolder("samewrite");
    // odd\name is a real folder whose name holds a backslash, while the text same/odd\name reads
    // as two pieces.
    for (const char* f : {"/a.txt", "/Sub/b.txt", "/Sub/Deep/c.txt", "/Sub/Deep/d.txt", "/two/e.txt",
                          "/odd\\name/f.txt", "/target/t.txt"})
        iotest::WriteFile(dir + f, "x");
    // A link to a folder outside Sub and a dangling link; both walks list the dangling link as a
    // file.
    ASSERT_EQ(0, symlink((dir + "/target").c_str(), (dir + "/Sub/linked").c_str()));
    ASSERT_EQ(0, symlink((dir + "/missing").c_str(), (dir + "/Sub/dangling").c_str()));
    iotest::WriteFile(write + "/same/Sub/wonly.txt", "w");
    iotest::WriteFile(write + "/same/wsub/w.txt", "w");
    // A write copy of a read file, to be merged with it rather than listed twice.
    iotest::WriteFile(write + "/same/Sub/Deep/c.txt", "w");
    // Below the empty folder text, a bare subfolder name that starts with '~'
    // resolves below the user folder, as path resolution reads it.
    iotest::WriteFile(iotest::TestFolder("~tilde") + "/g.txt", "x");

    // Folder texts that resolution treats differently: a case change, a trailing '/', a ".."
    // piece, both absolute forms, a backslash and the empty text.
    const std::string texts[] = {"same", "SAME/sub", "same/",          "same/Sub/../two",
                                 dir,    dir + "/",  "same/odd\\name", ""};
    for (bool withWrite : {false, true})
    {
        // Each text is tried without and with the write folder, since merging changes what both
        // walks return.
        cIO::SetDefaultSourceWriteFolder(withWrite ? write.c_str() : nullptr);
        for (const std::string& text : texts)
        {
            Strings want;
            TwoListingWalk(text.c_str(), &want);
            EXPECT_EQ(want, Recursive(text.c_str())) << text << (withWrite ? " with a write folder" : "");
        }
    }
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    Strings all;
    TwoListingWalk("same", &all);
    // Six read files (not the one below the name with a backslash, which reads
    // as two components), the linked one, the dangling link, two write-only.
    EXPECT_EQ(10u, all.size());
}
