// The ZIP writer: round trips of generated trees, entry names, the empty
// entry's layout, the ZIP64 form (made small with the writer's limits hook),
// refused and failing packs that leave no archive, inputs that vanish or
// shrink, and archives checked by unzip -t and Python's zipfile, non-ASCII
// names included.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIOZip.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;
using namespace ziptest;

namespace
{
// Keys are paths relative to a root with '/' separators; map order keeps iteration sorted, which
// KeysOf and the per-file loops rely on.
typedef std::map<std::string, std::string> Tree; // relative name -> content

// Nested keys such as "sub/deep/c.txt" get no mkdir here, so their parent folders come from
// WriteFile; a failed ASSERT in this void helper returns only from the helper, so callers go on
// running.
void MakeTree(const std::string& root, const Tree& tree)
{
    // The result is ignored on purpose: a root that already exists, like Tmp/"data/assets" once
    // "data" is made, is fine.
    mkdir(root.c_str(), 0775);
    for (auto& f : tree)
        ASSERT_TRUE(WriteFile(root + "/" + f.first, f.second)) << f.first;
}

// Covers an empty file, a 300,000-byte patterned one, 100,000 identical bytes that deflate well,
// and two folder levels: 471,003 bytes in all.
Tree SampleTree()
{
    return Tree{{"a.txt", Pattern(1000, 1)},           {"empty.dat", ""},
                {"big.bin", Pattern(300000, 2)},       {"sub/b.txt", "bee"},
                {"sub/deep/c.txt", Pattern(70000, 3)}, {"other/d.txt", std::string(100000, 'd')}};
}

// EXPECT rather than ASSERT: an invalid archive yields an empty set, so the caller's comparison
// fails too instead of the helper stopping silently.
std::set<std::string> NamesIn(const std::string& zip)
{
    SourceZip z(zip.c_str(), nullptr);
    std::set<std::string> out;
    EXPECT_TRUE(z.Valid) << zip;
    for (int i = 0; i < z.Files.Count(); i++)
        out.insert(z.Files[i].Name.c_str());
    return out;
}

// The prefix is prepended to every key, e.g. "assets/" + "s/y.txt" when the folder name is kept.
std::set<std::string> KeysOf(const Tree& tree, const std::string& prefix = "")
{
    std::set<std::string> out;
    for (auto& f : tree)
        out.insert(prefix + f.first);
    return out;
}

// Other tools' verdicts on an archive written here.
void ExpectOthersAccept(const std::string& zip)
{
    // Each tool is consulted only when installed; with neither present this checks nothing and
    // passes.
    std::string out;
    if (HaveTool("unzip"))
    {
        EXPECT_EQ(Shell("unzip -t " + testkit::Quoted(zip), &out), 0) << out;
    }
    if (HaveTool("python3"))
    {
        // testzip returns the name of the first entry whose CRC or data is bad, or None, so exit 1
        // means Python found a broken entry.
        EXPECT_EQ(Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                        "sys.exit(1 if z.testzip() is not None else 0)\" " +
                            testkit::Quoted(zip),
                        &out),
                  0)
            << out;
    }
}

// Each test gets its own TempFolder, and TearDown puts the writer limits back to (0, 0) so a test
// that lowered them cannot change how later tests' archives are written.
struct ZipWriter : ::testing::Test
{
    TempFolder Tmp;
    void TearDown() override { cIO::ZipSetWriterLimits(0, 0); }
};

// Parsed end records of an archive written here.
struct Tail
{
    uint32_t Entries, CdSize, CdOffset;
    bool Zip64;
};
// Assumes the archive has no comment, so the end record is the last 22 bytes: total entry count at
// +10, central directory size at +12 and offset at +16.
Tail ReadTail(const std::string& s)
{
    size_t e = s.size() - 22;
    Tail t;
    t.Entries = Get16(s, e + 10);
    t.CdSize = Get32(s, e + 12);
    t.CdOffset = Get32(s, e + 16);
    // The ZIP64 locator is 20 bytes long and sits right before the end record; 0x07064b50 is
    // "PK\x06\x07" read little-endian.
    t.Zip64 = e >= 20 && Get32(s, e - 20) == 0x07064b50;
    return t;
}
} // namespace

// ---- Round trips

TEST_F(ZipWriter, FolderRoundTripComesBackByteForByte)
{
    Tree tree = SampleTree();
    std::string root = Tmp / "tree";
    MakeTree(root, tree);
    std::string zip = Tmp / "tree.zip";
    // false drops the folder's own name, so entries are named "a.txt", "sub/b.txt" and so on,
    // matching the tree keys.
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    EXPECT_EQ(NamesIn(zip), KeysOf(tree));
    ExpectOthersAccept(zip);

    std::string out = Tmp / "out";
    ASSERT_TRUE(cIO::ExtractZip(zip.c_str(), out.c_str(), nullptr, nullptr));
    for (auto& f : tree)
    {
        std::string back;
        ASSERT_TRUE(ReadFile(out + "/" + f.first, &back)) << f.first;
        EXPECT_TRUE(back == f.second) << f.first;
    }
    // The archive is plain: no ZIP64 records for small inputs.
    std::string bytes;
    ASSERT_TRUE(ReadFile(zip, &bytes));
    Tail t = ReadTail(bytes);
    EXPECT_FALSE(t.Zip64);
    EXPECT_EQ(t.Entries, tree.size());
    // Central directory offset plus its size plus the 22-byte end record must reach the file's end
    // exactly: nothing sits between them and there is no comment.
    EXPECT_EQ(uint64_t(t.CdOffset) + t.CdSize + 22, bytes.size());
}

TEST_F(ZipWriter, UnzipExtractsWhatWasPacked)
{
    if (!HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    Tree tree = SampleTree();
    std::string root = Tmp / "tree";
    MakeTree(root, tree);
    std::string zip = Tmp / "tree.zip";
    // true keeps the folder name, so unzip writes the files below unz/tree/.
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), true, nullptr));
    std::string out;
    ASSERT_EQ(Shell("unzip -q " + testkit::Quoted(zip) + " -d " + testkit::Quoted(Tmp / "unz"), &out), 0)
        << out;
    for (auto& f : tree)
    {
        std::string back;
        ASSERT_TRUE(ReadFile(Tmp / ("unz/tree/" + f.first), &back)) << f.first;
        EXPECT_TRUE(back == f.second) << f.first;
    }
}

// ---- Names

TEST_F(ZipWriter, NamesFollowTheBaseFolder)
{
    Tree tree = {{"x.txt", "x"}, {"s/y.txt", "y"}};
    std::string assets = Tmp / "data/assets";
    // mkdir is not recursive, so "data" must exist before MakeTree can make "data/assets".
    MakeTree(Tmp / "data", {});
    MakeTree(assets, tree);
    struct Case
    {
        std::string Folder;
        bool Keep;
        std::string Prefix;
    } cases[] = {
        {assets, false, ""},
        {assets, true, "assets/"},
        {assets + "/", true, ""}, // only the trailing separator is cut
        {assets + "/", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Folder + (c.Keep ? " keep" : ""));
        // Every case writes the same path, so each pack also has to replace the archive the case
        // before left.
        std::string zip = Tmp / "names.zip";
        ASSERT_TRUE(cIO::CreateZip_FromFolder(c.Folder.c_str(), zip.c_str(), c.Keep, nullptr));
        EXPECT_EQ(NamesIn(zip), KeysOf(tree, c.Prefix));
    }
}

TEST_F(ZipWriter, SingleFileNames)
{
    std::string file = Tmp / "dir/pic.png";
    ASSERT_TRUE(WriteFile(file, Pattern(5000)));
    std::string zip = Tmp / "one.zip";
    ASSERT_TRUE(cIO::CreateZip_FromFile(file.c_str(), nullptr, zip.c_str(), nullptr));
    EXPECT_EQ(NamesIn(zip), std::set<std::string>{"pic.png"});
    // The given name is stored as written, backslash included, yet the Load below finds it under
    // "images/a.png", so the reader is expected to match the two separator forms.
    ASSERT_TRUE(cIO::CreateZip_FromFile(file.c_str(), "images\\a.png", zip.c_str(), nullptr));
    EXPECT_EQ(NamesIn(zip), std::set<std::string>{"images\\a.png"});
    SourceZip z(zip.c_str(), nullptr);
    cFile f;
    ASSERT_TRUE(z.Load("images/a.png", &f));
    EXPECT_EQ(f.GetSize(), 5000);
}

TEST_F(ZipWriter, EmptyInputHasNoDataBytes)
{
    std::string file = Tmp / "e.txt";
    ASSERT_TRUE(WriteFile(file, ""));
    std::string zip = Tmp / "e.zip";
    ASSERT_TRUE(cIO::CreateZip_FromFile(file.c_str(), nullptr, zip.c_str(), nullptr));
    std::string s;
    ASSERT_TRUE(ReadFile(zip, &s));
    // Local header, the name, then straight the central header.
    ASSERT_EQ(s.size(), 30u + 5u + 46u + 5u + 22u);
    EXPECT_EQ(Get32(s, 0), 0x04034b50u);
    EXPECT_EQ(Get16(s, 4), 20u);
    // Offset 8 of the local header is the method; 14, 18 and 22 hold CRC, compressed and
    // uncompressed sizes.
    EXPECT_EQ(Get16(s, 8), 0u);  // stored: no deflate stream to offer other readers
    EXPECT_EQ(Get32(s, 14), 0u); // CRC-32
    EXPECT_EQ(Get32(s, 18), 0u);
    EXPECT_EQ(Get32(s, 22), 0u);
    // The central header starts at 30 + 5 = 35, right after the name, proving no data bytes were
    // written; +10 is its method and +20 its compressed size.
    EXPECT_EQ(Get32(s, 35), 0x02014b50u);
    EXPECT_EQ(Get16(s, 35 + 10), 0u);
    EXPECT_EQ(Get32(s, 35 + 20), 0u);
    ExpectOthersAccept(zip);
    std::string out = Tmp / "out";
    ASSERT_TRUE(cIO::ExtractZip(zip.c_str(), out.c_str(), nullptr, nullptr));
    // Seeded with "x" so an empty result proves ReadFile really replaced the content.
    std::string back = "x";
    ASSERT_TRUE(ReadFile(out + "/e.txt", &back));
    EXPECT_EQ(back, "");
}

// ---- Refusals and failures leave no archive

TEST_F(ZipWriter, RefusedPacksLeaveNoArchive)
{
    // A missing input, an empty folder, a missing folder and a destination in a missing folder are
    // all refused; the last needs no Exists check since its folder cannot hold a file.
    std::string zip = Tmp / "none.zip";
    mkdir((Tmp / "empty").c_str(), 0775);
    EXPECT_FALSE(cIO::CreateZip_FromFile((Tmp / "missing.txt").c_str(), nullptr, zip.c_str(), nullptr));
    EXPECT_FALSE(Exists(zip));
    EXPECT_FALSE(cIO::CreateZip_FromFolder((Tmp / "empty").c_str(), zip.c_str(), false, nullptr));
    EXPECT_FALSE(Exists(zip));
    EXPECT_FALSE(cIO::CreateZip_FromFolder((Tmp / "no-such").c_str(), zip.c_str(), false, nullptr));
    EXPECT_FALSE(Exists(zip));
    ASSERT_TRUE(WriteFile(Tmp / "f.txt", "f"));
    EXPECT_FALSE(
        cIO::CreateZip_FromFile((Tmp / "f.txt").c_str(), nullptr, (Tmp / "no-dir/x.zip").c_str(), nullptr));
}

// The xorshift noise barely compresses, so the roughly 400,000-byte archive must pass the
// 100,000-byte file-size limit part-way through.
TEST_F(ZipWriter, FailedWritesRemoveThePartialArchive)
{
    // A file-size limit makes the archive's writes fail part-way, as a full disk would.
    std::string file = Tmp / "noise.bin";
    std::string noise(400000, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < noise.size(); i++)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        noise[i] = char(x);
    }
    ASSERT_TRUE(WriteFile(file, noise));
    std::string zip = Tmp / "full.zip";
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error the writer can see
    // instead of the signal ending the test process; the handler is left ignored afterwards.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool packed = cIO::CreateZip_FromFile(file.c_str(), nullptr, zip.c_str(), nullptr);
    // The limit is restored before the checks so the Exists call and later tests run without it.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(packed);
    EXPECT_FALSE(Exists(zip));
}

TEST_F(ZipWriter, UnreadableInputsOfAFolderAreSkippedWithAWarning)
{
    std::string root = Tmp / "tree";
    MakeTree(root, {{"good.txt", "good"}});
    // A symlink to a path that does not exist cannot be opened, standing in for an unreadable
    // input; the pack still succeeds and the log must name the skipped entry.
    ASSERT_EQ(symlink((Tmp / "nowhere").c_str(), (root + "/dangling.txt").c_str()), 0);
    std::string zip = Tmp / "t.zip";
    size_t mark = LogMark();
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    EXPECT_NE(LogSince(mark).find("dangling.txt"), std::string::npos);
    EXPECT_EQ(NamesIn(zip), std::set<std::string>{"good.txt"});

    // A folder where nothing can be read gives no archive at all.
    std::string bad = Tmp / "bad";
    mkdir(bad.c_str(), 0775);
    // Here the dangling link is the folder's only entry, so nothing is packable and the pack must
    // fail without leaving b.zip.
    ASSERT_EQ(symlink((Tmp / "nowhere").c_str(), (bad + "/x").c_str()), 0);
    EXPECT_FALSE(cIO::CreateZip_FromFolder(bad.c_str(), (Tmp / "b.zip").c_str(), false, nullptr));
    EXPECT_FALSE(Exists(Tmp / "b.zip"));
}

TEST_F(ZipWriter, ArchiveInsideThePackedFolderIsNotPacked)
{
    Tree tree = {{"a.txt", Pattern(20000)}, {"s/b.txt", "b"}};
    std::string root = Tmp / "tree";
    MakeTree(root, tree);
    std::string zip = root + "/self.zip";
    // The first pack writes self.zip into the folder being packed; every later pack finds the old
    // copy there and must leave it out.
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    // Again, now with the old copy lying in the folder, also with the folder
    // and the archive named in other forms of the same paths.
    struct Form
    {
        std::string Folder, Zip;
    } forms[] = {{root, zip}, {root + "/", zip}, {root + "/s/..", root + "/./self.zip"}};
    for (const Form& f : forms)
    {
        SCOPED_TRACE(f.Folder + " " + f.Zip);
        ASSERT_TRUE(cIO::CreateZip_FromFolder(f.Folder.c_str(), f.Zip.c_str(), false, nullptr));
        EXPECT_EQ(NamesIn(zip), KeysOf(tree));
    }
    ExpectOthersAccept(zip);
    // Packing the archive into itself would truncate its only input first.
    std::string before, after;
    ASSERT_TRUE(ReadFile(zip, &before));
    // Input and output are one file under a different spelling; the call must fail and the
    // archive's bytes must stay as they were.
    EXPECT_FALSE(cIO::CreateZip_FromFile((root + "/s/../self.zip").c_str(), nullptr, zip.c_str(), nullptr));
    ASSERT_TRUE(ReadFile(zip, &after));
    EXPECT_TRUE(before == after);
}

// ---- ZIP64

TEST_F(ZipWriter, Zip64FormAboveTheByteLimit)
{
    Tree tree = {{"a.txt", Pattern(3000, 1)}, {"b/c.txt", Pattern(5000, 2)}, {"e", ""}};
    std::string root = Tmp / "tree";
    MakeTree(root, tree);
    // 3000 + 5000 + 0 input bytes; a limit equal to this total keeps the plain form, one byte less
    // switches to ZIP64, so the switch comes once the total exceeds the limit.
    const uint64_t total = 8000;
    struct Case
    {
        uint64_t Limit;
        bool Zip64;
    } cases[] = {{total, false}, {total - 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Limit);
        cIO::ZipSetWriterLimits(c.Limit, 0);
        std::string zip = Tmp / (c.Zip64 ? "z64.zip" : "plain.zip");
        ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
        std::string s;
        ASSERT_TRUE(ReadFile(zip, &s));
        Tail t = ReadTail(s);
        EXPECT_EQ(t.Zip64, c.Zip64);
        if (c.Zip64)
        {
            // In the ZIP64 form the end record carries the 0xFFFF and 0xFFFFFFFF markers, yet its
            // size field still holds the real value.
            EXPECT_EQ(t.Entries, 0xFFFFu);
            EXPECT_EQ(t.CdOffset, 0xFFFFFFFFu);
            // Three 46-byte central headers each with a 32-byte ZIP64 extra, plus names of 5, 7
            // and 1 bytes: 3 * 78 + 13 = 247.
            EXPECT_EQ(t.CdSize, 3u * (46 + 32) + 5 + 7 + 1); // the real size
            // The first local header's extra length at offset 28, and at 18 its compressed size
            // set to the marker.
            EXPECT_EQ(Get16(s, 28), 32u);                    // local extra field
            EXPECT_EQ(Get32(s, 18), 0xFFFFFFFFu);
        }
        else
            EXPECT_EQ(t.Entries, 3u);
        SourceZip z(zip.c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        ASSERT_EQ(z.Files.Count(), 3);
        for (int i = 0; i < z.Files.Count(); i++)
        {
            cFile f;
            ASSERT_TRUE(z.Load(z.Files[i].Name.c_str(), &f));
            std::string got(reinterpret_cast<const char*>(f.Data.Data()), size_t(f.GetSize()));
            EXPECT_TRUE(got == tree[z.Files[i].Name.c_str()]);
        }
        ExpectOthersAccept(zip);
    }
}

TEST_F(ZipWriter, Zip64FormFromTheEntryLimit)
{
    std::string root = Tmp / "tree";
    MakeTree(root, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    // With 3 entries, an entry limit of 4 keeps the plain form while 3 gives ZIP64, so the switch
    // comes once the count reaches the limit, unlike the byte limit.
    cIO::ZipSetWriterLimits(0, 4);
    std::string zip = Tmp / "three.zip";
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    std::string s;
    ASSERT_TRUE(ReadFile(zip, &s));
    EXPECT_FALSE(ReadTail(s).Zip64);
    cIO::ZipSetWriterLimits(0, 3);
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    ASSERT_TRUE(ReadFile(zip, &s));
    EXPECT_TRUE(ReadTail(s).Zip64);
    EXPECT_EQ(NamesIn(zip), (std::set<std::string>{"1", "2", "3"}));
    ExpectOthersAccept(zip);
}

TEST_F(ZipWriter, CentralHeadersRepeatTheLocalOnes)
{
    Tree tree = {{"a.txt", Pattern(3000, 1)}, {"b/c.txt", Pattern(5000, 2)}, {"e", ""}};
    std::string root = Tmp / "tree";
    MakeTree(root, tree);
    for (bool zip64 : {false, true})
    {
        SCOPED_TRACE(zip64 ? "ZIP64" : "plain");
        // A byte limit of 1 sends every entry, the empty one included, into the ZIP64 form; 0
        // gives the plain form.
        cIO::ZipSetWriterLimits(zip64 ? 1 : 0, 0);
        std::string zip = Tmp / "h.zip";
        ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
        std::string s;
        ASSERT_TRUE(ReadFile(zip, &s));
        // Walks the central headers one after another from the first signature, assuming the ASCII
        // names and no entry comments.
        size_t cd = s.find("PK\x01\x02");
        ASSERT_NE(cd, std::string::npos);
        for (size_t n = 0; n < tree.size(); n++)
        {
            ASSERT_EQ(Get32(s, cd), 0x02014b50u);
            uint32_t nameLength = Get16(s, cd + 28), extraLength = Get16(s, cd + 30);
            std::string name = s.substr(cd + 46, nameLength);
            SCOPED_TRACE(name);
            bool empty = tree[name].empty();
            EXPECT_EQ(Get16(s, cd + 4), 0u);  // made by
            EXPECT_EQ(Get16(s, cd + 6), 20u); // needed
            EXPECT_EQ(Get16(s, cd + 10), empty ? 0u : 8u);
            // Flags, time, date, comment length, disk start and internal attributes must all be
            // zero, and the 32-bit external attributes at 38 too.
            for (size_t at : {8, 12, 14, 32, 34, 36})
                EXPECT_EQ(Get16(s, cd + at), 0u) << at;
            EXPECT_EQ(Get32(s, cd + 38), 0u);
            EXPECT_EQ(Get32(s, cd + 16), Crc(tree[name]));
            EXPECT_EQ(extraLength, zip64 ? 32u : 0u);
            uint64_t local = zip64 ? 0 : Get32(s, cd + 42);
            if (zip64)
            {
                std::string extra = s.substr(cd + 46 + nameLength, 32);
                // The ZIP64 block is id 1 with 28 data bytes: uncompressed size at 4, compressed
                // size at 12, local offset at 20, disk number at 28, read here by their low 32
                // bits.
                EXPECT_EQ(Get16(extra, 0), 1u);
                EXPECT_EQ(Get16(extra, 2), 28u);
                EXPECT_EQ(Get32(extra, 4), tree[name].size());
                EXPECT_EQ(Get32(extra, 28), 0u);
                local = Get32(extra, 20);
                EXPECT_EQ(Get32(s, cd + 42), 0xFFFFFFFFu);
                // The local header carries the same extra field, final values included.
                EXPECT_TRUE(s.substr(local + 30 + nameLength, 32) == extra);
            }
            else
            {
                EXPECT_EQ(Get32(s, cd + 24), tree[name].size());
            }
            // Local fields from "version needed" on are the central ones two bytes earlier.
            EXPECT_EQ(Get32(s, local), 0x04034b50u);
            // The 26 bytes from "version needed" through the extra length compare as one block: 4
            // + 26 = 30 locally, 6 + 26 = 32 centrally.
            EXPECT_TRUE(s.substr(local + 4, 26) == s.substr(cd + 6, 26));
            EXPECT_EQ(s.substr(local + 30, nameLength), name);
            // No comment length is added; the check above requires it to be zero.
            cd += 46 + nameLength + extraLength;
        }
    }
}

TEST_F(ZipWriter, NonAsciiNamesCarryTheUtf8FlagAndOtherToolsGiveThemBack)
{
    // UTF-8 names as the file system gives them; the ASCII one keeps the plain form.
    Tree tree = {{"Gr\xc3\xbc\xc3\x9f"
                  "e/na\xc3\xafve.txt",
                  Pattern(2000, 4)},
                 {"\xe6\x97\xa5\xe6\x9c\xac.dat", "nihon"},
                 {"plain.txt", "ascii"}};
    std::string root = Tmp / "tree";
    MakeTree(root, tree);
    std::string zip = Tmp / "names.zip";
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    EXPECT_EQ(NamesIn(zip), KeysOf(tree));

    std::string s;
    ASSERT_TRUE(ReadFile(zip, &s));
    size_t cd = s.find("PK\x01\x02");
    ASSERT_NE(cd, std::string::npos);
    for (size_t n = 0; n < tree.size(); n++)
    {
        uint32_t nameLength = Get16(s, cd + 28);
        std::string name = s.substr(cd + 46, nameLength);
        SCOPED_TRACE(name);
        bool ascii = name == "plain.txt";
        uint64_t local = Get32(s, cd + 42);
        // 0x0800 is general-purpose bit 11, the UTF-8 name flag, set in both headers for non-ASCII
        // names only.
        EXPECT_EQ(Get16(s, local + 6), ascii ? 0u : 0x0800u); // general-purpose flags
        EXPECT_EQ(Get16(s, cd + 8), ascii ? 0u : 0x0800u);
        // High byte 3 means Unix, low byte 0x14 is 20, version 2.0; 0x81A4 in the upper half of
        // the attributes is octal 100644, a regular file with mode 0644.
        EXPECT_EQ(Get16(s, cd + 4), ascii ? 0u : 0x0314u);      // made by Unix, 2.0
        EXPECT_EQ(Get32(s, cd + 38), ascii ? 0u : 0x81A40000u); // regular file, 0644
        // Unlike the loop above, the comment length is added too when stepping to the next header.
        cd += 46 + nameLength + Get16(s, cd + 30) + Get16(s, cd + 32);
    }

    // Python's zipfile and unzip extract the exact names and bytes.
    ASSERT_TRUE(HaveTool("python3"));
    ASSERT_TRUE(HaveTool("unzip"));
    std::string out;
    ASSERT_EQ(
        Shell("python3 -c \"import zipfile,sys; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\" " +
                  testkit::Quoted(zip) + " " + testkit::Quoted(Tmp / "py"),
              &out),
        0)
        << out;
    // A UTF-8 locale makes unzip write the flagged names as UTF-8 bytes rather than converting
    // them.
    ASSERT_EQ(Shell("LC_ALL=C.UTF-8 unzip -q " + testkit::Quoted(zip) + " -d " + testkit::Quoted(Tmp / "unz"),
                    &out),
              0)
        << out;
    for (const char* tool : {"py", "unz"})
        for (auto& f : tree)
        {
            std::string path = Tmp / (std::string(tool) + "/" + f.first);
            std::string back;
            ASSERT_TRUE(ReadFile(path, &back)) << tool << " " << f.first;
            EXPECT_TRUE(back == f.second) << tool << " " << f.first;
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            // Every extracted file, including the ASCII one stored with zero attributes, must end
            // up readable by its owner.
            EXPECT_NE(st.st_mode & 0400, 0u) << tool << " " << f.first; // readable by its owner
        }
}

// Slow: real sizes and counts. Run with QUORL_SLOW_TESTS=1.
TEST_F(ZipWriter, SlowExactlyOneGiBIsPlainOneMoreByteIsZip64)
{
    if (!getenv("QUORL_SLOW_TESTS")) GTEST_SKIP() << "slow; set QUORL_SLOW_TESTS=1";
    // A sparse file from truncate gives the size without using disk; exactly 2^30 bytes must stay
    // plain and 2^30 + 1 must switch to ZIP64.
    for (uint64_t size : {uint64_t(1) << 30, (uint64_t(1) << 30) + 1})
    {
        std::string file = Tmp / "sparse.bin";
        ASSERT_EQ(Shell("truncate -s " + std::to_string(size) + " " + testkit::Quoted(file)), 0);
        std::string zip = Tmp / "sparse.zip";
        ASSERT_TRUE(cIO::CreateZip_FromFile(file.c_str(), nullptr, zip.c_str(), nullptr));
        std::string s;
        ASSERT_TRUE(ReadFile(zip, &s));
        EXPECT_EQ(ReadTail(s).Zip64, size > (uint64_t(1) << 30));
        SourceZip z(zip.c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        EXPECT_EQ(z.Files[0].UncompressedSize, size);
        ExpectOthersAccept(zip);
    }
}

TEST_F(ZipWriter, Slow65535EntriesUseZip64)
{
    if (!getenv("QUORL_SLOW_TESTS")) GTEST_SKIP() << "slow; set QUORL_SLOW_TESTS=1";
    std::string root = Tmp / "many";
    mkdir(root.c_str(), 0775);
    // Empty files, one per name "0" through "65534"; the reader must then see all 65,535 entries.
    for (int i = 0; i < 65535; i++)
    {
        FILE* f = fopen((root + "/" + std::to_string(i)).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    std::string zip = Tmp / "many.zip";
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), zip.c_str(), false, nullptr));
    SourceZip z(zip.c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    EXPECT_EQ(z.Files.Count(), 65535);
    ExpectOthersAccept(zip);
}

// ---- Inputs that change while packed, and progress

namespace
{
// The callback takes only the progress value, so the file to shrink and the call count come
// through these globals.
std::string* ShrinkPath = nullptr;
int ShrinkCalls = 0;
void ShrinkOnFirstReport(int)
{
    // Only the first report truncates, to 70,000 bytes; later reports do nothing.
    if (ShrinkCalls++ == 0 && ShrinkPath)
    {
        EXPECT_EQ(truncate(ShrinkPath->c_str(), 70000), 0);
    }
}
} // namespace

TEST_F(ZipWriter, InputThatShrinksStillGivesAFinishedEntry)
{
    std::string file = Tmp / "shrinks.bin";
    std::string content = Pattern(500000, 9);
    ASSERT_TRUE(WriteFile(file, content));
    std::string zip = Tmp / "s.zip";
    ShrinkPath = &file;
    ShrinkCalls = 0;
    ASSERT_TRUE(cIO::CreateZip_FromFile(file.c_str(), nullptr, zip.c_str(), ShrinkOnFirstReport));
    ShrinkPath = nullptr;
    SourceZip z(zip.c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    // Expects the first report to come before the writer has read past 70,000 bytes, so the entry
    // records the shorter length and keeps its first 70,000 bytes intact.
    EXPECT_EQ(z.Files[0].UncompressedSize, 70000u); // what was actually packed
    cFile f;
    ASSERT_TRUE(z.Load("shrinks.bin", &f));
    std::string got(reinterpret_cast<const char*>(f.Data.Data()), size_t(f.GetSize()));
    EXPECT_TRUE(got == content.substr(0, 70000));
    ExpectOthersAccept(zip);
}

TEST_F(ZipWriter, ProgressRisesToOneHundred)
{
    std::string root = Tmp / "tree";
    MakeTree(root, SampleTree());
    std::vector<int> seen;
    Reports = &seen;
    ASSERT_TRUE(cIO::CreateZip_FromFolder(root.c_str(), (Tmp / "p.zip").c_str(), false, Record));
    ASSERT_FALSE(seen.empty());
    // Reports must never fall, must end at 100, and the adjacent_find check requires no value to
    // be repeated.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()); // only changes

    // Below 100 bytes in all, the value is the byte count.
    MakeTree(Tmp / "tiny", {{"t.txt", std::string(42, 't')}});
    seen.clear();
    ASSERT_TRUE(cIO::CreateZip_FromFolder((Tmp / "tiny").c_str(), (Tmp / "q.zip").c_str(), false, Record));
    // One 42-byte file gives exactly one report, 42, with no separate final 100.
    EXPECT_EQ(seen, std::vector<int>{42});
    Reports = nullptr;
}
