// Path resolution: case correction against a temporary tree with mixed-case
// names, URLs, '~' (a fake xdg-user-dir first on PATH answers the documents
// folder), the write-folder mapping, relative paths, folder creation and the
// listing primitive. The hook points the default folder at the fixture root.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "io/cIOLocal.h"
#include "platform/cMain.h"
#include "tests/io/cIOFixture.h"

using namespace quorl;
using iotest::Root;

namespace quorl
{
// Runs during file-system set-up. UseFixtureRoot has to come first, because Root() stays empty
// until it is set, and the script path, the folder it prints and the PATH entry are all built from
// it.
void cMain_OnInitPath(cStr* folder)
{
    iotest::UseFixtureRoot(folder, "path");
    std::string bin = Root() + "/bin";
    iotest::WriteFile(bin + "/xdg-user-dir", "#!/bin/sh\necho \"" + Root() + "/Docs\"\n");
    chmod((bin + "/xdg-user-dir").c_str(), 0755);
    // Prepends rather than replaces, so this script is found before any other xdg-user-dir while
    // the rest of PATH still works; the last argument 1 overwrites the old value.
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
}
} // namespace quorl

namespace
{
class cIOPath : public ::testing::Test
{
  protected:
    // Runs once for the whole suite. GetSources comes first so the set-up, and with it the hook
    // above, has run and Root() names the fixture before any file is written below it.
    static void SetUpTestSuite()
    {
        cIO::GetSources();
        const std::string& r = Root();
        iotest::WriteFile(r + "/Data/Image.PNG", "png");
        // THING is a file and Thing is a folder in the same parent, which a case-sensitive file
        // system allows; the cases below show which one a case-blind lookup picks.
        iotest::WriteFile(r + "/Mixed/THING", "file");
        iotest::WriteFile(r + "/Mixed/Thing/inner.txt", "inner");
        iotest::WriteFile(r + "/Docs/Notes/A.txt", "a");
        // LinkDir points at a folder and dangling points at nothing, so resolution meets a link as
        // a middle piece and a link with no target as the last piece.
        symlink((r + "/Data").c_str(), (r + "/LinkDir").c_str());
        symlink((r + "/nowhere").c_str(), (r + "/Data/dangling").c_str());
    }
    // The write folder is process-wide state kept in the default source, so each test clears it to
    // keep later tests from resolving into it.
    void TearDown() override { cIO::SetDefaultSourceWriteFolder(nullptr); }
};

std::string Resolve(const char* name)
{
    return cIO::EnsureAbsolutePath(name).c_str();
}
} // namespace

TEST_F(cIOPath, EnsureAbsolutePathCorrectsCaseAndKeepsTheRest)
{
    const std::string r = Root();
    // Everything before the last '/'. For a root of /tmp/abc this is /tmp, the expected base for
    // "../x", which resolves one level above the root.
    std::string parent = r.substr(0, r.rfind('/'));
    struct Case
    {
        const char* Name;
        std::string Expected;
    } cases[] = {
        {"data/image.png", r + "/Data/Image.PNG"},
        {"data\\image.png", r + "/Data/Image.PNG"},
        {"DATA/IMAGE.PNG", r + "/Data/Image.PNG"},
        {"Data/Image.PNG", r + "/Data/Image.PNG"},
        {"data/missing/Deep/x.TXT", r + "/Data/missing/Deep/x.TXT"},
        {"nope/data/image.png", r + "/nope/data/image.png"},
        {"mixed/thing", r + "/Mixed/THING"},                     // the file wins for the last piece
        {"mixed/thing/inner.txt", r + "/Mixed/Thing/inner.txt"}, // only folders in between
        {"linkdir/image.png", r + "/LinkDir/Image.PNG"},
        {"data/DANGLING", r + "/Data/dangling"}, // a dangling link is a file entry
        {"", r},
        {"data/", r + "/Data/"},
        {"data\\", r + "/Data/"},
        {"./data", r + "/./Data"},
        {"../x", parent + "/x"},
        {"ftps://host/a", r + "/ftps:/host/a"},
        {"/", "/"},
        {"//", "//"},
        {"~", r + "/Docs"},
        {"~/notes/a.txt", r + "/Docs/Notes/A.txt"},
        {"~notes", r + "/Docs/Notes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, Resolve(c.Name)) << "name: " << c.Name;
    // A null name resolves like the empty one, to the default folder itself; the next two lines
    // show that absolute input is case-corrected too, backslashes included.
    EXPECT_EQ(r, Resolve(nullptr));
    EXPECT_EQ(r + "/Data/Image.PNG", Resolve((r + "/DATA/image.png").c_str()));
    EXPECT_EQ(r + "/Data/Image.PNG", Resolve((r + "\\data\\image.png").c_str()));
}

TEST_F(cIOPath, UrlsPassUnchanged)
{
    for (const char* url : {"http://Example.com/A\\b", "HTTPS://x/y", "ftp://h", "Http://"})
        EXPECT_STREQ(url, cIO::EnsureAbsolutePath(url).c_str());
    // Only http, https and ftp followed by "://" at the very start count, in any case. ftps, file,
    // a single slash and a leading space do not.
    struct Case
    {
        const char* Text;
        bool Url;
    } cases[] = {{"http://a", true},   {"hTTp://", true},   {"https://", true}, {"FTP://x", true},
                 {"ftps://x", false},  {"http:/", false},   {"http", false},    {"", false},
                 {"file:///x", false}, {" http://x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.Url, cIO_PathIsURL(c.Text)) << c.Text;
    EXPECT_FALSE(cIO_PathIsURL(nullptr));
}

TEST_F(cIOPath, PathIsAbsoluteLooksAtTheFirstCharacter)
{
    struct Case
    {
        const char* Path;
        bool Absolute;
    } cases[] = {{nullptr, false}, {"", false}, {"a/b", false}, {"~/b", false}, {"/a", true}, {"\\a", true}};
    // Only a leading '/' or '\\' makes a path absolute. '~' does not, even though resolution
    // expands it.
    for (const Case& c : cases)
        EXPECT_EQ(c.Absolute, cIO::PathIsAbsolute(c.Path)) << (c.Path ? c.Path : "(null)");
}

TEST_F(cIOPath, MakeRelativePathCutsTheDefaultFolder)
{
    const std::string r = Root();
    // r+"2/x" shares the root's text but not at a separator, so with a root of /tmp/q the path
    // /tmp/q2/x stays as it is and false comes back. Separators right after the root are dropped
    // along with it, and the rest keeps its own case and separators. Relative or empty input
    // counts as already relative.
    struct Case
    {
        std::string Path;
        bool Result;
        std::string Expected;
    } cases[] = {
        {r, true, ""},
        {r + "/", true, ""},
        {r + "/Data/x", true, "Data/x"},
        {r + "//Data/x", true, "Data/x"},
        {r + "\\data\\X", true, "data\\X"},
        {r + "2/x", false, r + "2/x"},
        {"/elsewhere/x", false, "/elsewhere/x"},
        {"rel/x", true, "rel/x"},
        {"", true, ""},
    };
    for (const Case& c : cases)
    {
        cStr p(c.Path.c_str());
        EXPECT_EQ(c.Result, cIO::MakeRelativePath(&p)) << c.Path;
        EXPECT_EQ(c.Expected, std::string(p.c_str())) << c.Path;
    }
    EXPECT_FALSE(cIO::MakeRelativePath(nullptr));

    // With a write folder set, paths inside it are cut against that folder as well as against the
    // default one.
    std::string write = iotest::TestFolder("mrwrite");
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    cStr p((write + "/f.txt").c_str());
    EXPECT_TRUE(cIO::MakeRelativePath(&p));
    EXPECT_STREQ("f.txt", p.c_str());
}

TEST_F(cIOPath, CreatePathMakesEveryMissingFolder)
{
    std::string base = iotest::TestFolder("cp");
    // A last component with an extension is a file name; without one, or
    // with a trailing '/', it is a folder and is made too.
    struct Case
    {
        std::string Path;
        std::string Made;   // a folder that must exist afterwards
        std::string Absent; // nothing may exist here afterwards, or empty
    } cases[] = {
        {base + "/x/y/file.txt", base + "/x/y", base + "/x/y/file.txt"},
        {base + "/x2/y/name", base + "/x2/y/name", ""},
        {base + "/x3/my.folder", base + "/x3", base + "/x3/my.folder"},
        {base + "/x4/my.folder/", base + "/x4/my.folder", ""},
        {"cp/rel/a/b.txt", base + "/rel/a", base + "/rel/a/b.txt"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(cIO::CreatePath(c.Path.c_str(), false)) << c.Path;
        EXPECT_TRUE(iotest::IsFolder(c.Made)) << c.Path;
        if (!c.Absent.empty())
        {
            EXPECT_FALSE(iotest::Exists(c.Absent)) << c.Path;
        }
    }

    struct stat st;
    ASSERT_EQ(0, stat((base + "/x2/y/name").c_str(), &st));
    // The umask cannot be read without setting it, so it is set to 0 and restored at once. New
    // folders must carry 0775 less that mask, for example 0755 under a mask of 022.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(0775u & ~mask, st.st_mode & 0777u);

    // A component that is a plain file cannot hold folders: still true, nothing made.
    iotest::WriteFile(base + "/plain", "f");
    // CreatePath still answers true here, and plain stays a file instead of being replaced by a
    // folder.
    EXPECT_TRUE(cIO::CreatePath((base + "/plain/sub/f.txt").c_str(), false));
    EXPECT_TRUE(iotest::IsFile(base + "/plain"));

    // Into the write folder when asked.
    std::string write = iotest::TestFolder("cpwrite");
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    // The true flag places the relative path below the write folder; the matching folder below
    // base must not appear.
    EXPECT_TRUE(cIO::CreatePath("cp/inwrite/f.txt", true));
    EXPECT_TRUE(iotest::IsFolder(write + "/cp/inwrite"));
    EXPECT_FALSE(iotest::Exists(base + "/inwrite"));
}

TEST_F(cIOPath, ReplaceReadPathMapsIntoTheWriteFolder)
{
    const std::string r = Root();
    cStr p("data/image.png");
    // With no write folder there is nowhere to map to, so the answer is false and the text stays
    // as given.
    EXPECT_FALSE(cIO::ReplaceReadPath(&p)) << "no write folder set";
    EXPECT_STREQ("data/image.png", p.c_str());
    EXPECT_FALSE(cIO::CheckReadPath("data/image.png"));

    std::string write = iotest::TestFolder("W");
    iotest::WriteFile(write + "/DATA/image.png", "w");
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    EXPECT_TRUE(cIO::ReplaceReadPath(&p));
    // The write copy lives under DATA, so the replaced path takes that spelling instead of the
    // read tree's Data.
    EXPECT_EQ(write + "/DATA/image.png", std::string(p.c_str())); // case of the write copy
    EXPECT_TRUE(cIO::CheckReadPath("data/image.png"));

    cStr inside((write + "/x").c_str());
    EXPECT_FALSE(cIO::ReplaceReadPath(&inside)) << "already inside the write folder";
    cStr outside("/etc/hostname");
    EXPECT_FALSE(cIO::ReplaceReadPath(&outside));
    EXPECT_STREQ("/etc/hostname", outside.c_str());

    // The empty name means the default folder itself and maps onto the write folder's root.
    cStr self("");
    EXPECT_TRUE(cIO::ReplaceReadPath(&self));
    EXPECT_EQ(write, std::string(self.c_str()));
}

TEST_F(cIOPath, ReplaceReadPathForExistingFilePicksTheCopyThatExists)
{
    const std::string r = Root();
    std::string write = iotest::TestFolder("W2");
    iotest::WriteFile(write + "/ex/both.txt", "w");
    iotest::WriteFile(r + "/ex/both.txt", "r");
    iotest::WriteFile(r + "/ex/read.txt", "r");
    cIO::SetDefaultSourceWriteFolder(write.c_str());

    cStr both("ex/both.txt");
    // When both copies exist, the write copy is chosen and true comes back.
    EXPECT_TRUE(cIO::ReplaceReadPathForExistingFile(&both));
    EXPECT_EQ(write + "/ex/both.txt", std::string(both.c_str()));
    cStr read("ex/READ.txt");
    // Only the read copy exists, so the answer is false, yet the text still becomes the resolved
    // read path, with READ corrected to read.
    EXPECT_FALSE(cIO::ReplaceReadPathForExistingFile(&read));
    EXPECT_EQ(r + "/ex/read.txt", std::string(read.c_str()));
    cStr none("ex/none.txt");
    EXPECT_FALSE(cIO::ReplaceReadPathForExistingFile(&none));
    EXPECT_STREQ("ex/none.txt", none.c_str());

    cIO::SetDefaultSourceWriteFolder(nullptr);
    cStr plain("ex/read.txt");
    EXPECT_TRUE(cIO::ReplaceReadPathForExistingFile(&plain))
        << "without a write folder an existing file answers true";
}

TEST_F(cIOPath, ListingPrimitiveShowsOneKind)
{
    std::string base = iotest::TestFolder("list");
    iotest::WriteFile(base + "/f1.txt", "1");
    iotest::WriteFile(base + "/F2", "2");
    iotest::MakeFolder(base + "/sub");
    symlink((base + "/sub").c_str(), (base + "/linkToSub").c_str());
    symlink((base + "/gone").c_str(), (base + "/dangling").c_str());

    cList<cStr> list;
    // The last argument picks one kind. false lists files, here including the dangling link, each
    // behind the given prefix and '/'. true lists folders, including the link that points to one,
    // and a null prefix gives bare names.
    SearchItems_AbsolutePath(base.c_str(), "shown", &list, false);
    EXPECT_EQ((std::vector<std::string>{"shown/F2", "shown/dangling", "shown/f1.txt"}),
              iotest::Sorted(iotest::ToVector(list)));
    SearchItems_AbsolutePath(base.c_str(), nullptr, &list, true);
    EXPECT_EQ((std::vector<std::string>{"linkToSub", "sub"}), iotest::Sorted(iotest::ToVector(list)));

    // A folder that cannot be opened empties the list but must not free its storage, which the
    // capacity check shows.
    int capacity = list.Capacity();
    SearchItems_AbsolutePath((base + "/missing").c_str(), "x", &list, false);
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(capacity, list.Capacity()) << "the list keeps its block";
}
