// Letter case of extracted files: each destination is case-corrected against
// what is on disk (files already there and files this run wrote), names that
// meet in one file leave the first one's bytes, and the run's files, names and
// result equal those of the plain per-file loop over cIO::EnsureAbsolutePath,
// cIO::ReplaceReadPath and cFileDisk::Open, over random names in clashing
// letter case, with and without a write folder. The program folder is a
// temporary one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cFile.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "io/cIOZip.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;
using namespace ziptest;

namespace quorl
{
void cMain_OnInitPath(cStr* folder);
}

namespace
{
// Every file below a folder with its bytes, as "name=bytes", sorted.
std::vector<std::string> Tree(const std::string& folder)
{
    std::string out;
    Shell("cd " + testkit::Quoted(folder) + " && find . -mindepth 1 -type f | LC_ALL=C sort", &out);
    std::vector<std::string> items;
    for (const std::string& line : testkit::Lines(out))
    {
        if (line.size() < 3) continue;
        std::string name = line.substr(2);
        std::string bytes;
        ReadFile(folder + "/" + name, &bytes);
        items.push_back(name + "=" + bytes);
    }
    return items;
}

// The folders below a folder, sorted.
std::vector<std::string> Folders(const std::string& folder)
{
    std::string out;
    Shell("cd " + testkit::Quoted(folder) + " && find . -mindepth 1 -type d | LC_ALL=C sort", &out);
    std::vector<std::string> items;
    for (const std::string& line : testkit::Lines(out))
        if (line.size() >= 3) items.push_back(line.substr(2));
    return items;
}

// Removed when the program ends.
std::string& Root()
{
    static TempFolder root("zipcase");
    return root.Path;
}
std::string Program()
{
    return Root() + "/Prog";
}

// The per-file loop the extractor must match: each destination resolved with
// the file system's own calls and redirected into the write folder, the first
// file written for a destination kept. Fixtures hold no symbolic links and no
// unsafe names.
bool ReferenceExtract(const Builder& b, const std::string& folder)
{
    bool ok = true;
    std::unordered_map<std::string, int> written;
    cStr target = cIO::EnsureAbsolutePath(folder.c_str());
    for (size_t i = 0; i < b.Entries.size(); i++)
    {
        const Entry& e = b.Entries[i];
        if (!e.Name.empty() && e.Name.back() == '/') continue;
        cStr dest = folder.c_str();
        dest.AppendPath(e.Name.c_str());
        dest = cIO::EnsureAbsolutePath(dest.c_str());
        std::string d = dest.c_str();
        if (d.compare(0, size_t(target.Length), target.c_str()) != 0 ||
            d.size() <= size_t(target.Length) + 1 || d[size_t(target.Length)] != '/')
        {
            ok = false;
            continue;
        }
        cIO::ReplaceReadPath(&dest);
        d = dest.c_str();
        cStr dir = dest;
        dir.RemoveFileName();
        dir.Append("/", 0, 1);
        cIO::CreatePath(dir.c_str(), true);
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || written.count(d))
        {
            ok = false;
            continue;
        }
        cFileDisk out;
        if (!out.Open(dest.c_str(), cFileDisk::Mode::Write))
        {
            ok = false;
            continue;
        }
        written[d] = int(i);
        if (fwrite(e.Data.data(), 1, e.Data.size(), out.File) != e.Data.size()) ok = false;
        out.Close();
    }
    return ok;
}

// Names that clash often: few letters in both cases and a few folders.
struct RandomNames
{
    std::mt19937 Rng;
    explicit RandomNames(unsigned seed) : Rng(seed) {}
    std::string Name()
    {
        static const char* stems[] = {"a", "A", "b", "B", "ab", "aB", "Ab", "e", "E"};
        static const char* tails[] = {"", ".txt", ".TXT", ".Txt"};
        return std::string(stems[Rng() % 9]) + tails[Rng() % 4];
    }
    std::string Entry()
    {
        static const char* folders[] = {"", "", "", "d/", "D/", "sub/x/", "Sub/X/", "sub\\X\\", "e/"};
        return folders[Rng() % 9] + Name();
    }
    // The same files and folders on each side, before the run.
    void Before(const std::vector<std::string>& sides, int count)
    {
        for (int k = 0; k < count; k++)
        {
            std::string name = Rng() % 4 == 0 ? std::string(Rng() % 2 ? "Sub/" : "SUB/") + Name() : Name();
            bool folder = Rng() % 3 == 0;
            for (const std::string& side : sides)
            {
                if (folder)
                    testkit::MakeFolder(side + "/" + name);
                else if (!testkit::IsFolder(side + "/" + name))
                    WriteFile(side + "/" + name, "old" + std::to_string(k));
            }
        }
    }
};

struct ZipExtractCase : ::testing::Test
{
    TempFolder Tmp;
    std::string Archive(const Builder& b, const std::string& name)
    {
        std::string path = Tmp / name;
        EXPECT_TRUE(WriteFile(path, b.Build()));
        return path;
    }
};
} // namespace

void quorl::cMain_OnInitPath(cStr* folder)
{
    testkit::MakeFolder(Program());
    *folder = Program().c_str();
}

TEST_F(ZipExtractCase, DestinationsTakeTheLetterCaseOnDisk)
{
    // Files before the run: "Keep.TXT", "twin.txt" and "TWIN.txt" (two that
    // clash), a folder "Docs", a file "Blocker" and a folder "blocker".
    struct Case
    {
        const char* What;
        std::vector<std::pair<std::string, std::string>> Entries; // name, bytes
        bool Result;
        std::vector<std::string> Files; // what the folder holds afterwards
    } cases[] = {
        {"a new name keeps its own case",
         {{"New.txt", "n"}},
         true,
         {"Blocker=b", "Keep.TXT=k", "TWIN.txt=T", "twin.txt=t", "New.txt=n"}},
        {"a name in other case overwrites the file on disk",
         {{"keep.txt", "new"}},
         true,
         {"Blocker=b", "Keep.TXT=new", "TWIN.txt=T", "twin.txt=t"}},
        {"a folder in other case takes the entry",
         {{"DOCS/a.txt", "a"}, {"docs/B.txt", "b2"}},
         true,
         {"Blocker=b", "Docs/B.txt=b2", "Docs/a.txt=a", "Keep.TXT=k", "TWIN.txt=T", "twin.txt=t"}},
        {"a file beside a folder of that name wins for a file entry",
         {{"BLOCKER", "x"}},
         true,
         {"Blocker=x", "Keep.TXT=k", "TWIN.txt=T", "twin.txt=t"}},
        {"an entry below that name goes into the folder",
         {{"BLOCKER/in.txt", "i"}},
         true,
         {"Blocker=b", "Keep.TXT=k", "TWIN.txt=T", "blocker/in.txt=i", "twin.txt=t"}},
        {"a folder the run makes takes later names in other case, below it too",
         {{"new/a.txt", "a"}, {"NEW/b.txt", "b"}, {"New/Deep/c.txt", "c"}, {"nEW/dEEP/d.txt", "d"}},
         true,
         {"Blocker=b", "Keep.TXT=k", "TWIN.txt=T", "twin.txt=t", "new/a.txt=a", "new/b.txt=b",
          "new/Deep/c.txt=c", "new/Deep/d.txt=d"}},
        {"a folder named like a file in other case is not made",
         {{"KEEP.txt/x", "x"}, {"z", "z"}},
         false,
         {"Blocker=b", "Keep.TXT=k", "TWIN.txt=T", "twin.txt=t", "z=z"}},
        {"names of this run that differ in case: the first stays, the run fails",
         {{"x.TXT", "first"}, {"X.txt", "second"}, {"sub/Y", "y1"}, {"SUB/y", "y2"}, {"z", "z"}},
         false,
         {"Blocker=b", "Keep.TXT=k", "TWIN.txt=T", "sub/Y=y1", "twin.txt=t", "x.TXT=first", "z=z"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        TempFolder root;
        WriteFile(root / "Keep.TXT", "k");
        WriteFile(root / "twin.txt", "t");
        WriteFile(root / "TWIN.txt", "T");
        testkit::MakeFolder(root / "Docs");
        WriteFile(root / "Blocker", "b");
        testkit::MakeFolder(root / "blocker");
        Builder b;
        for (const auto& e : c.Entries)
            b.Add(e.first, e.second);
        EXPECT_EQ(cIO::ExtractZip(Archive(b, "pinned.zip").c_str(), root.Path.c_str(), nullptr, nullptr),
                  c.Result);
        std::vector<std::string> want = c.Files;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Tree(root.Path), want);
    }
}

TEST_F(ZipExtractCase, SameFilesAsThePerFileLoopOverRandomNames)
{
    // Few letters in both cases and a few folders, so names clash often:
    // with each other, with files before the run, and with folders.
    std::mt19937 rng(20261215);
    const char* folders[] = {"", "", "", "d/", "D/", "sub/x/", "Sub/X/", "sub\\X\\", "e/"};
    const char* stems[] = {"a", "A", "b", "B", "ab", "aB", "Ab", "e", "E"};
    const char* tails[] = {"", ".txt", ".TXT", ".Txt"};
    for (int round = 0; round < 12; round++)
    {
        SCOPED_TRACE(round);
        TempFolder ours, theirs;
        // The same files and folders before the run on both sides.
        int before = int(rng() % 6);
        for (int k = 0; k < before; k++)
        {
            std::string name = std::string(stems[rng() % 9]) + tails[rng() % 4];
            bool folder = rng() % 3 == 0;
            for (const std::string& side : {ours.Path, theirs.Path})
            {
                if (folder)
                    testkit::MakeFolder(side + "/" + name);
                else if (!testkit::IsFolder(side + "/" + name))
                    WriteFile(side + "/" + name, "old" + std::to_string(k));
            }
        }
        Builder b;
        int count = 5 + int(rng() % 40);
        for (int k = 0; k < count; k++)
            b.Add(std::string(folders[rng() % 9]) + stems[rng() % 9] + tails[rng() % 4],
                  "entry" + std::to_string(k), k % 3 == 0 ? 0 : 8);
        bool want = ReferenceExtract(b, theirs.Path);
        bool got = cIO::ExtractZip(Archive(b, "random" + std::to_string(round) + ".zip").c_str(),
                                   ours.Path.c_str(), nullptr, nullptr);
        EXPECT_EQ(got, want);
        EXPECT_EQ(Tree(ours.Path), Tree(theirs.Path));
        EXPECT_EQ(Folders(ours.Path), Folders(theirs.Path));
    }
}

TEST_F(ZipExtractCase, WriteFolderGetsTheFilesOfThePerFileLoop)
{
    // Targets below the program's folder land in the write folder; both sides
    // hold clashing names before the run, the write-folder side too, and the
    // target is named absolute or relative to the program's folder.
    std::string write = Root() + "/Write";
    testkit::MakeFolder(write);
    RandomNames names(20261216);
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    for (int round = 0; round < 10; round++)
    {
        SCOPED_TRACE(round);
        std::string ours = "Ours" + std::to_string(round), theirs = "Theirs" + std::to_string(round);
        names.Before({Program() + "/" + ours, Program() + "/" + theirs}, int(names.Rng() % 4));
        names.Before({write + "/" + ours, write + "/" + theirs}, int(names.Rng() % 6));
        Builder b;
        int count = 5 + int(names.Rng() % 40);
        for (int k = 0; k < count; k++)
            b.Add(names.Entry(), "entry" + std::to_string(k), k % 3 == 0 ? 0 : 8);
        bool relative = round % 2 == 1;
        std::string oursTarget = relative ? ours : Program() + "/" + ours;
        std::string theirsTarget = relative ? theirs : Program() + "/" + theirs;
        bool want = ReferenceExtract(b, theirsTarget);
        bool got = cIO::ExtractZip(Archive(b, "write" + std::to_string(round) + ".zip").c_str(),
                                   oursTarget.c_str(), nullptr, nullptr);
        EXPECT_EQ(got, want);
        EXPECT_EQ(Tree(write + "/" + ours), Tree(write + "/" + theirs));
        EXPECT_EQ(Folders(write + "/" + ours), Folders(write + "/" + theirs));
        // The read folder's side keeps what it held.
        EXPECT_EQ(Tree(Program() + "/" + ours), Tree(Program() + "/" + theirs));
        EXPECT_FALSE(Tree(write + "/" + ours).empty());
    }
    cIO::SetDefaultSourceWriteFolder(nullptr);
}
