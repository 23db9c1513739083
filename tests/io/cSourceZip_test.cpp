// The ZIP archive source: directory reading (comments, directory entries,
// ZIP64 records and extra blocks), entry loading with its size and CRC
// checks, refusal of broken or hostile archives, mounting through the file
// system, and archives made by Info-ZIP zip and Python's zipfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "io/cIOZip.h"
#include "platform/cMain.h"
#include "tests/io/cTiffTestKit.h"
#include "tests/io/cZipTestKit.h"

using namespace quorl;
using namespace ziptest;

namespace
{
// The program folder of this test program: a fresh folder per process,
// removed when it exits.
const std::string& ProgramFolder()
{
    static const std::string* p = new std::string(testkit::MakeProcessTempFolder("zipsrc"));
    return *p;
}

std::string Loaded(const cFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.Data.Data()), size_t(f.GetSize()));
}

std::vector<std::string> Names(const SourceZip& z)
{
    std::vector<std::string> out;
    for (int i = 0; i < z.Files.Count(); i++)
        out.push_back(z.Files[i].Name.c_str());
    return out;
}

struct ZipReader : ::testing::Test
{
    TempFolder Tmp;
    // The file system sets itself up (and logs it) on first use: before any
    // case reads the log.
    ZipReader() { cIO::GetDefaultSourceFolder(); }
    std::string Archive(const std::string& bytes, const std::string& name = "a.zip")
    {
        std::string path = Tmp / name;
        EXPECT_TRUE(WriteFile(path, bytes));
        return path;
    }
    // The archive NAME as a Python script writes it (the archive's path is
    // its sys.argv[1]); "" with the failure recorded when it does not run.
    std::string ByPython(const std::string& name, const std::string& script)
    {
        std::string zip = Tmp / name, out;
        EXPECT_TRUE(WriteFile(zip + ".py", script));
        int rc = Shell("python3 " + testkit::Quoted(zip + ".py") + " " + testkit::Quoted(zip), &out);
        EXPECT_EQ(rc, 0) << out;
        return rc == 0 ? zip : "";
    }
};
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    *folder = ProgramFolder().c_str();
}
} // namespace quorl

// ---- Directory reading

struct ReadCase
{
    const char* What;
    std::function<void(Builder&)> Make;
    const char* FolderInZip;
    std::vector<std::string> Files; // names expected in Files, in order
    const char* LoadName;           // a name looked up through Load
    std::string Expect;             // its content
};

TEST_F(ZipReader, ReadsDirectoryVariantsAndLoadsEntries)
{
    const std::string text = Pattern(3000, 7);
    std::vector<ReadCase> cases = {
        {"deflated and stored entries",
         [&](Builder& b)
         {
             b.Add("a.txt", text);
             b.Add("b.bin", "stored bytes", 0);
         },
         nullptr,
         {"a.txt", "b.bin"},
         "b.bin",
         "stored bytes"},
        {"archive comment",
         [&](Builder& b)
         {
             b.Add("a.txt", text);
             b.Comment = "an archive comment";
         },
         nullptr,
         {"a.txt"},
         "A.TXT",
         text},
        {"entry comments",
         [&](Builder& b)
         {
             b.Add("a.txt", "one").Comment = "first comment";
             b.Add("b.txt", "two").Comment = "second";
         },
         nullptr,
         {"a.txt", "b.txt"},
         "b.txt",
         "two"},
        {"directory entry left out",
         [&](Builder& b)
         {
             b.Add("docs/", "", 0);
             b.Add("docs/r.txt", "read me");
         },
         nullptr,
         {"docs/r.txt"},
         "docs/r.txt",
         "read me"},
        {"ZIP64 central headers",
         [&](Builder& b)
         {
             b.Add("x.txt", "first", 0);
             b.Add("big.txt", text).Zip64 = true;
             b.Zip64End = true;
         },
         nullptr,
         {"x.txt", "big.txt"},
         "big.txt",
         text},
        {"extra block before the ZIP64 block",
         [&](Builder& b)
         {
             Entry& e = b.Add("t.txt", text);
             e.Zip64 = true;
             e.ExtraBefore = std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9);
         },
         nullptr,
         {"t.txt"},
         "t.txt",
         text},
        {"empty entry", [&](Builder& b) { b.Add("empty", "", 8); }, nullptr, {"empty"}, "empty", ""},
        {"empty stored entry", [&](Builder& b) { b.Add("e0", "", 0); }, nullptr, {"e0"}, "e0", ""},
        {"folder inside the archive, backslashes and case",
         [&](Builder& b)
         {
             b.Add("other.png", "no");
             b.Add("data\\Fonts\\A.PNG", "font atlas");
         },
         "data",
         {"other.png", "data\\Fonts\\A.PNG"},
         "Fonts/a.png",
         "font atlas"},
        {"name with a leading slash and ../ steps",
         [&](Builder& b) { b.Add("x/y.txt", "why"); },
         nullptr,
         {"x/y.txt"},
         "/x/z/../y.txt",
         "why"},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        Builder b;
        c.Make(b);
        std::string path = Archive(b.Build());
        SourceZip z(path.c_str(), c.FolderInZip);
        ASSERT_TRUE(z.Valid);
        EXPECT_EQ(Names(z), c.Files);
        cFile f;
        ASSERT_TRUE(z.Load(c.LoadName, &f));
        EXPECT_EQ(Loaded(f), c.Expect);
        EXPECT_EQ(f.Pos, 0);
        EXPECT_STREQ(f.Name.c_str(), "");
        EXPECT_EQ(z.Disk.File, nullptr); // closed between reads
    }
}

TEST_F(ZipReader, ZeroCountIsAValidEmptyArchiveWhereItsDirectoryWouldStand)
{
    // A local header first, then an end record that counts no entry: valid
    // and empty when its directory offset is where the end record stands;
    // an offset past the end names no directory, and none is found.
    for (bool atTheRecord : {true, false})
    {
        SCOPED_TRACE(atTheRecord);
        std::string s = LocalHeader("a.txt", 0, Crc("text"), 4, 4) + "text";
        const size_t end = s.size();
        s += "PK\x05\x06";
        Put16(s, 0);
        Put16(s, 0);
        Put16(s, 0);
        Put16(s, 0);
        Put32(s, 0);
        Put32(s, atTheRecord ? uint32_t(end) : 0x7F7F7F7Fu);
        Put16(s, 0);
        SourceZip z(Archive(s).c_str(), nullptr);
        EXPECT_EQ(z.Valid, atTheRecord);
        EXPECT_EQ(z.Files.Count(), 0);
        EXPECT_EQ(z.TotalUncompressed, 0u);
        cFile f;
        EXPECT_FALSE(z.Load("a.txt", &f));
    }
}

TEST_F(ZipReader, TotalsCountDirectoryEntries)
{
    Builder b;
    Entry& dir = b.Add("docs/", "", 0);
    dir.SetPayload = true;
    dir.Payload = "xx"; // a directory entry that claims two bytes
    dir.SetUncompressed = true;
    dir.UncompressedValue = 2;
    b.Add("f.txt", "12345", 0);
    SourceZip z(Archive(b.Build()).c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    EXPECT_EQ(z.Files.Count(), 1);
    EXPECT_EQ(z.TotalCompressed, 7u);
    EXPECT_EQ(z.TotalUncompressed, 7u);
}

TEST_F(ZipReader, Zip64ValuesComeFromTheExtraBlock)
{
    Builder b;
    b.Add("pad", Pattern(500), 0);
    Entry& e = b.Add("z.txt", "zip64 entry", 0);
    e.Zip64 = true;
    e.ExtraBefore = std::string("\x0a\x00\x04\x00"
                                "abcd",
                                8);
    SourceZip z(Archive(b.Build()).c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    ASSERT_EQ(z.Files.Count(), 2);
    EXPECT_EQ(z.Files[1].LocalHeaderOffset, 30u + 3u + 500u);
    EXPECT_EQ(z.Files[1].CompressedSize, 11u);
    EXPECT_EQ(z.Files[1].UncompressedSize, 11u);
}

// The last end record whose directory is there is the one read: a record
// (or the bytes of one) in the archive comment that names no directory of
// this file gives way to the record before it.
TEST_F(ZipReader, EndRecordsThatNameNoDirectoryGiveWayToTheOneBefore)
{
    Builder inner;
    inner.Add("inner.txt", "from the archive in the comment");
    Builder inner64 = inner;
    inner64.Entries[0].Zip64 = true;
    inner64.Zip64End = true;
    std::string bare = "PK\x05\x06" + std::string(18, '\0'); // counts 0, directory at 0
    std::string intoData = "PK\x05\x06";                     // counts 1, directory inside a's data
    Put16(intoData, 0);
    Put16(intoData, 0);
    Put16(intoData, 1);
    Put16(intoData, 1);
    Put32(intoData, 46);
    Put32(intoData, 40);
    Put16(intoData, 0);
    std::string pastTheEnd = intoData;
    pastTheEnd[19] = char(0x7F);
    struct Case
    {
        const char* What;
        std::string Comment;
    } cases[] = {
        {"a whole small archive", inner.Build()},
        {"a whole small ZIP64 archive", inner64.Build()},
        {"the bytes of an empty end record", bare},
        {"a record naming entry data", "x" + intoData},
        {"a record naming a directory past the end", pastTheEnd},
        {"three of them", inner.Build() + bare + intoData},
        {"a comment of signatures only",
         []
         {
             std::string sigs;
             while (sigs.size() + 4 <= 65535)
                 sigs += "PK\x05\x06";
             return sigs;
         }()},
    };
    const std::string text = Pattern(4000, 5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Builder b;
        b.Add("a.txt", text);
        b.Add("b.txt", "second", 0);
        b.Comment = c.Comment;
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        EXPECT_EQ(Names(z), (std::vector<std::string>{"a.txt", "b.txt"}));
        cFile f;
        ASSERT_TRUE(z.Load("a.txt", &f));
        EXPECT_TRUE(Loaded(f) == text);
        ASSERT_TRUE(z.Load("b.txt", &f));
        EXPECT_EQ(Loaded(f), "second");
    }
    // Nothing but records that name no directory: refused.
    std::string s = LocalHeader("a.txt", 0, Crc("text"), 4, 4) + "text" + intoData + bare;
    EXPECT_FALSE(SourceZip(Archive(s).c_str(), nullptr).Valid);
    // More of them than a comment can hold, after the archive: each would
    // cost a read, and the search stops there.
    Builder b;
    b.Add("a.txt", "text");
    std::string many;
    for (int i = 0; i < 20000; i++)
        many += intoData;
    b.Trailer = many;
    EXPECT_FALSE(SourceZip(Archive(b.Build()).c_str(), nullptr).Valid);
    b.Trailer = many.substr(0, 10000 * intoData.size());
    EXPECT_TRUE(SourceZip(Archive(b.Build()).c_str(), nullptr).Valid);
}

TEST_F(ZipReader, LaterEndRecordWhoseDirectoryIsThereWins)
{
    // An older directory of a.txt alone, then b's data and the directory of
    // both; the comment holds a record of the older directory: read from it.
    std::string s = LocalHeader("a.txt", 0, Crc("A"), 1, 1) + "A";
    auto central = [](const std::string& name, const std::string& data, uint32_t offset)
    {
        std::string cd = "PK\x01\x02";
        Put16(cd, 20);
        Put16(cd, 20);
        Put16(cd, 0);
        Put16(cd, 0);
        Put32(cd, 0);
        Put32(cd, Crc(data));
        Put32(cd, uint32_t(data.size()));
        Put32(cd, uint32_t(data.size()));
        Put16(cd, uint32_t(name.size()));
        Put32(cd, 0);
        Put32(cd, 0);
        Put32(cd, 0);
        Put32(cd, offset);
        return cd + name;
    };
    auto endRecord = [](int count, size_t bytes, size_t offset, const std::string& comment)
    {
        std::string e = "PK\x05\x06";
        Put32(e, 0);
        Put16(e, uint32_t(count));
        Put16(e, uint32_t(count));
        Put32(e, uint32_t(bytes));
        Put32(e, uint32_t(offset));
        Put16(e, uint32_t(comment.size()));
        return e + comment;
    };
    const size_t older = s.size();
    s += central("a.txt", "A", 0);
    const size_t b = s.size();
    s += LocalHeader("b.txt", 0, Crc("B"), 1, 1) + "B";
    const size_t newer = s.size();
    s += central("a.txt", "A", 0) + central("b.txt", "B", uint32_t(b));
    std::string comment = endRecord(1, b - older, older, "");
    s += endRecord(2, s.size() - newer, newer, comment);
    SourceZip z(Archive(s).c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    EXPECT_EQ(Names(z), std::vector<std::string>{"a.txt"});
}

// ---- The directory's count against its headers

namespace
{
// The directory's names, read back by name: a sample of every step-th and
// the last, or all with a step of 1.
void ExpectEntriesLoad(const SourceZip& z, int n, int step)
{
    ASSERT_EQ(z.Files.Count(), n);
    cFile f;
    for (int i = 0; i < n; i += (i + step < n || i == n - 1) ? step : n - 1 - i)
    {
        const std::string name = "many/" + std::to_string(i);
        ASSERT_STREQ(z.Files[i].Name.c_str(), name.c_str());
        ASSERT_TRUE(z.Load(name.c_str(), &f)) << name;
        ASSERT_EQ(Loaded(f), std::to_string(i));
        if (i == n - 1) break;
    }
}
} // namespace

// The headers are read from the directory's offset as long as they follow
// one another, whatever the count; the archive mounts whole when the count
// agrees with them (modulo 65,536 for the 16-bit count alone, exactly for a
// ZIP64 one), and is refused with one warning naming both figures when it
// does not.
TEST_F(ZipReader, DirectoryCountIsCheckedAgainstTheHeaders)
{
    struct Case
    {
        const char* What;
        int Entries;
        bool Zip64;
        bool SetCount;
        uint32_t Count;
        bool SetZip64Count;
        uint64_t Zip64Count;
        bool Mounts;
        const char* Figures; // both, in the warning
    } cases[] = {
        {"70,000 entries, the 16-bit count wrapped", 70000, false, true, 70000 & 0xFFFF, false, 0, true, ""},
        {"65,536 entries, the 16-bit count 0", 65536, false, true, 0, false, 0, true, ""},
        {"65,535 entries, 0xFFFF without ZIP64 records", 65535, false, true, 0xFFFF, false, 0, true, ""},
        {"70,000 entries, the 16-bit count one short", 70000, false, true, (70000 & 0xFFFF) - 1, false, 0,
         false, "4463 entries, its directory holds 70000"},
        {"a count one short", 3, false, true, 2, false, 0, false, "2 entries, its directory holds 3"},
        {"a count one more", 3, false, true, 4, false, 0, false, "4 entries, its directory holds 3"},
        {"a ZIP64 record of 0 against an end record of 1", 1, true, true, 1, true, 0, false,
         "ZIP64 end record counts 0 entries, its directory holds 1"},
        {"a ZIP64 count 65,536 below its headers", 65537, true, false, 0, true, 1, false,
         "ZIP64 end record counts 1 entries, its directory holds 65537"},
        {"a ZIP64 count that agrees", 3, true, false, 0, false, 0, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Builder b = ManyEntries(c.Entries);
        b.Zip64End = c.Zip64;
        b.SetCount = c.SetCount;
        b.CountValue = c.Count;
        b.SetZip64Count = c.SetZip64Count;
        b.Zip64CountValue = c.Zip64Count;
        size_t mark = LogMark();
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        std::string log = LogSince(mark);
        EXPECT_EQ(z.Valid, c.Mounts);
        if (c.Mounts)
        {
            EXPECT_EQ(log, "");
            ExpectEntriesLoad(z, c.Entries, getenv("QUORL_SLOW_TESTS") ? 1 : 997);
            continue;
        }
        EXPECT_EQ(z.Files.Count(), 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.Figures), std::string::npos) << log;
        cFile f;
        EXPECT_FALSE(z.Load("many/0", &f));
    }
}

// Extraction reads the same directory: every entry the headers hold is
// written (70,000 under a wrapped 16-bit count in the slow run), and a count
// one short writes nothing.
TEST_F(ZipReader, ExtractionWritesEveryEntryTheHeadersHold)
{
    const bool slow = getenv("QUORL_SLOW_TESTS") != nullptr;
    const int n = slow ? 70000 : 3;
    for (int shortBy : {0, 1})
    {
        SCOPED_TRACE(shortBy);
        Builder b = ManyEntries(n);
        b.SetCount = true;
        b.CountValue = uint32_t(n - shortBy) & 0xFFFF;
        std::string path = Archive(b.Build());
        std::string target = Tmp / ("out" + std::to_string(shortBy));
        int seen = 0;
        EXPECT_EQ(cIO::ExtractZip(path.c_str(), target.c_str(), nullptr, [&](const char*) { seen++; }),
                  shortBy == 0);
        EXPECT_EQ(int(ziptest::Names(target + "/many").size()), shortBy == 0 ? n : 0);
        EXPECT_EQ(seen, shortBy == 0 ? n : 0);
        if (shortBy == 0)
        {
            EXPECT_EQ(ReadFile(target + "/many/" + std::to_string(n - 1)), std::to_string(n - 1));
        }
    }
}

TEST_F(ZipReader, EndRecordFoundAcrossBlockBoundaries)
{
    // Trailing bytes put the end record on either side of a 64 KiB read block.
    for (size_t trailer : {0, 1, 3, 65533, 65534, 65535, 65536, 65537, 65538, 65539, 200000})
    {
        SCOPED_TRACE(trailer);
        Builder b;
        b.Add("a.txt", "contents");
        b.Trailer = std::string(trailer, 'x');
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        cFile f;
        EXPECT_TRUE(z.Load("a.txt", &f));
        EXPECT_EQ(Loaded(f), "contents");
    }
}

// ---- Refusals of the directory

TEST_F(ZipReader, RefusesBrokenDirectories)
{
    auto good = []
    {
        Builder b;
        b.Add("a.txt", "some text");
        b.Add("b.txt", "more text");
        return b;
    };
    auto withCentralExtra = [](const std::string& extra)
    {
        Builder b;
        Entry& e = b.Add("a.txt", "abc");
        e.Zip64 = true;
        e.CentralExtra = extra;
        return b.Build();
    };
    auto withCount = [&](uint32_t count)
    {
        Builder b = good();
        b.SetCount = true;
        b.CountValue = count;
        return b.Build();
    };
    auto good64 = [&]
    {
        Builder b = good();
        b.Zip64End = true;
        return b.Build();
    };
    struct Bad
    {
        const char* What;
        std::function<std::string()> Make;
    };
    std::vector<Bad> cases = {
        {"not starting with a local header", [&] { return "junk" + good().Build(); }},
        {"only an end record", [] { return Builder().Build(); }},
        {"empty file", [] { return std::string(); }},
        {"truncated",
         [&]
         {
             std::string s = good().Build();
             return s.substr(0, s.size() - 10);
         }},
        {"cut inside the directory",
         [&]
         {
             std::string s = good().Build();
             return s.substr(0, 60) + s.substr(s.size() - 22);
         }},
        {"count 0xFFFF without a locator", [&] { return withCount(0xFFFF); }},
        {"count larger than the directory", [&] { return withCount(3); }},
        {"wrong central signature",
         [&]
         {
             std::string s = good().Build();
             size_t cd = s.find("PK\x01\x02");
             s[cd + 2] = 9;
             return s;
         }},
        {"ZIP64 block shorter than its values",
         [&] { return withCentralExtra(std::string("\x01\x00\x08\x00", 4) + std::string(8, '\0')); }},
        {"extra block longer than the extra field",
         [&] { return withCentralExtra(std::string("\x01\x00\x40\x00", 4) + std::string(24, '\0')); }},
        {"ZIP64 end record with a wrong signature",
         [&]
         {
             std::string s = good64();
             s[s.find("PK\x06\x06") + 3] = 0;
             return s;
         }},
        {"ZIP64 count far beyond what the file can hold",
         [&]
         {
             std::string s = good64();
             size_t z64 = s.find("PK\x06\x06");
             for (int i = 0; i < 8; i++)
                 s[z64 + 24 + i] = s[z64 + 32 + i] = char(i == 5 ? 1 : 0); // 2^40 entries
             return s;
         }},
        {"ZIP64 locator pointing past the end",
         [&]
         {
             std::string s = good64();
             size_t loc = s.find("PK\x06\x07");
             s[loc + 15] = 0x7F; // offset near 2^63
             return s;
         }},
    };
    for (const Bad& c : cases)
    {
        SCOPED_TRACE(c.What);
        SourceZip z(Archive(c.Make()).c_str(), nullptr);
        EXPECT_FALSE(z.Valid);
        cFile f;
        EXPECT_FALSE(z.Load("a.txt", &f));
    }
    SourceZip missing((Tmp / "missing.zip").c_str(), nullptr);
    EXPECT_FALSE(missing.Valid);
}

// ---- Entry checks

TEST_F(ZipReader, DamagedEntriesFailWithOneWarning)
{
    const std::string text = Pattern(200000, 3);
    struct Bad
    {
        const char* What;
        std::function<void(Entry&)> Spoil;
    };
    std::vector<Bad> cases = {
        {"corrupt deflate data",
         [](Entry& e)
         {
             e.SetPayload = true;
             e.Payload = RawDeflate(e.Data);
             for (size_t i = 10; i < e.Payload.size(); i += 97)
                 e.Payload[i] = char(~e.Payload[i]);
         }},
        {"deflate stream cut short",
         [](Entry& e)
         {
             e.SetPayload = true;
             e.Payload = RawDeflate(e.Data).substr(0, 1000);
         }},
        {"wrong CRC-32",
         [](Entry& e)
         {
             e.SetCrc = true;
             e.CrcValue = Crc(e.Data) ^ 1;
         }},
        {"more output than recorded (bomb)",
         [](Entry& e)
         {
             e.SetUncompressed = true;
             e.UncompressedValue = 1000;
         }},
        {"less output than recorded",
         [](Entry& e)
         {
             e.SetUncompressed = true;
             e.UncompressedValue = e.Data.size() + 1;
         }},
        {"stored entry with differing sizes",
         [](Entry& e)
         {
             e.Method = 0;
             e.SetPayload = true;
             e.Payload = e.Data;
             e.SetUncompressed = true;
             e.UncompressedValue = e.Data.size() + 5;
         }},
        {"stored entry with a wrong CRC-32",
         [](Entry& e)
         {
             e.Method = 0;
             e.SetCrc = true;
             e.CrcValue = 12345;
         }},
    };
    for (const Bad& c : cases)
    {
        SCOPED_TRACE(c.What);
        Builder b;
        Entry& e = b.Add("e.bin", text);
        c.Spoil(e);
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        cFile f;
        size_t mark = LogMark();
        EXPECT_FALSE(z.Load("e.bin", &f));
        EXPECT_EQ(f.GetSize(), 0);
        std::string log = LogSince(mark);
        EXPECT_NE(log.find("e.bin"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// An entry the reader does not decode: what it is, and the words its one
// warning must hold.
struct UnreadableCase
{
    const char* What;
    std::function<void(Entry&)> Make;
    std::string Says;
};

std::vector<UnreadableCase> UnreadableCases()
{
    // The PKWARE cipher: a 12-byte header, then the data enciphered.
    auto pkware = [](int method)
    {
        return [method](Entry& e)
        {
            e.Method = method;
            e.Flags = 1;
            e.SetPayload = true;
            e.Payload = std::string(12, '\x5c') + (method == 8 ? RawDeflate(e.Data) : e.Data);
            for (char& c : e.Payload)
                c = char(c ^ 0x3D);
        };
    };
    auto method = [](int m)
    {
        return [m](Entry& e)
        {
            e.Method = m;
            e.SetPayload = true;
            e.Payload = "BZh91AY&SY" + RawDeflate(e.Data); // a stream of its own kind
        };
    };
    return {
        {"AES, method 99 with its 0x9901 block", [](Entry& e) { MakeAes(e); }, "encrypted"},
        {"method 99 without flag bit 0",
         [](Entry& e)
         {
             MakeAes(e);
             e.Flags = 0;
         },
         "encrypted"},
        {"PKWARE cipher over deflate", pkware(8), "encrypted"},
        {"PKWARE cipher over stored bytes", pkware(0), "encrypted"},
        {"PKWARE flag with strong encryption (bit 6)",
         [pkware](Entry& e)
         {
             pkware(8)(e);
             e.Flags |= 0x40;
         },
         "encrypted"},
        {"bzip2", method(12), "method 12"},
        {"LZMA", method(14), "method 14"},
        {"zstd", method(93), "method 93"},
        {"xz", method(95), "method 95"},
        {"deflate64", method(9), "method 9"},
        {"shrunk", method(1), "method 1"},
    };
}

// Exactly one warning line since mark, naming the entry and saying why.
void ExpectOneWarning(size_t mark, const std::string& entry, const std::string& says)
{
    std::string log = LogSince(mark);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\"" + entry + "\""), std::string::npos) << log;
    EXPECT_NE(log.find(says), std::string::npos) << log;
}

// Encrypted entries and those of methods the reader does not decode are
// listed as they are but refused on every road (by name, by index, through
// the file system, by extraction) with one warning that says why; nothing
// of them is written, and their neighbours read as before.
TEST_F(ZipReader, EntriesItCannotDecodeAreListedButRefusedOnEveryRoad)
{
    const std::string text = Pattern(5000, 11);
    int n = 0;
    for (const UnreadableCase& c : UnreadableCases())
    {
        SCOPED_TRACE(c.What);
        // Names of their own: every archive stays mounted to the end.
        const std::string tag = std::to_string(n++);
        const std::string secret = "secret" + tag + ".bin";
        Builder b;
        b.Add("before" + tag + ".txt", "first neighbour");
        Entry& e = b.Add(secret, text);
        c.Make(e);
        b.Add("after" + tag + ".txt", text, 0);
        const uint64_t stored = b.Entries[1].Payload.size();
        const int method = b.Entries[1].Method;
        std::string path = Archive(b.Build(), "unreadable" + tag + ".zip");

        SourceZip z(path.c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        ASSERT_EQ(z.Files.Count(), 3);
        EXPECT_STREQ(z.Files[1].Name.c_str(), secret.c_str());
        EXPECT_EQ(z.Files[1].Method, method);
        EXPECT_EQ(z.Files[1].CompressedSize, stored);
        EXPECT_EQ(z.Files[1].UncompressedSize, text.size());

        cFile f;
        size_t mark = LogMark();
        EXPECT_FALSE(z.Load(secret.c_str(), &f));
        EXPECT_EQ(f.GetSize(), 0);
        ExpectOneWarning(mark, secret, c.Says);

        ASSERT_TRUE(z.Disk.Open(z.ZipPath.c_str(), cFileDisk::Mode::Read));
        mark = LogMark();
        EXPECT_FALSE(z.ReadEntry(1, &f, nullptr, nullptr));
        EXPECT_EQ(f.GetSize(), 0);
        ExpectOneWarning(mark, secret, c.Says);
        z.Disk.Close();

        ASSERT_TRUE(z.Load(("after" + tag + ".txt").c_str(), &f));
        EXPECT_TRUE(Loaded(f) == text);
        ASSERT_TRUE(z.Load(("before" + tag + ".txt").c_str(), &f));
        EXPECT_EQ(Loaded(f), "first neighbour");

        cIO::AddSourceZip(path.c_str(), nullptr);
        mark = LogMark();
        EXPECT_FALSE(cIO::LoadFile(secret.c_str(), &f, false));
        EXPECT_EQ(f.GetSize(), 0);
        ExpectOneWarning(mark, secret, c.Says);
        EXPECT_TRUE(cIO::LoadFile(("after" + tag + ".txt").c_str(), &f, false));

        std::string out = Tmp / ("out" + tag);
        mark = LogMark();
        std::vector<std::string> seen;
        EXPECT_FALSE(cIO::ExtractZip(path.c_str(), out.c_str(), nullptr,
                                     [&](const char* name) { seen.push_back(name); }));
        ExpectOneWarning(mark, secret, c.Says);
        EXPECT_EQ(ziptest::Names(out),
                  (std::vector<std::string>{"after" + tag + ".txt", "before" + tag + ".txt"}));
        EXPECT_TRUE(ReadFile(out + "/after" + tag + ".txt") == text);
        EXPECT_EQ(seen.size(), 3u);
    }
}

// Python's zipfile writes bzip2 and LZMA entries: they are listed and
// refused by name with one warning; their stored and deflated neighbours
// read.
TEST_F(ZipReader, RefusesTheBzip2AndLzmaEntriesOfPythonZipfile)
{
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string script = "import zipfile,sys\n"
                         "t = b'a line of text, written as a test of the reader\\n' * 40\n"
                         "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                         "  z.writestr('d.txt', t, compress_type=zipfile.ZIP_DEFLATED)\n"
                         "  z.writestr('b.txt', t, compress_type=zipfile.ZIP_BZIP2)\n"
                         "  z.writestr('l.txt', t, compress_type=zipfile.ZIP_LZMA)\n"
                         "  z.writestr('s.txt', t, compress_type=zipfile.ZIP_STORED)\n";
    std::string zip = ByPython("py-methods.zip", script);
    ASSERT_NE(zip, "");
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "a line of text, written as a test of the reader\n";
    SourceZip z(zip.c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    EXPECT_EQ(Names(z), (std::vector<std::string>{"d.txt", "b.txt", "l.txt", "s.txt"}));
    for (const char* name : {"d.txt", "s.txt"})
    {
        cFile f;
        ASSERT_TRUE(z.Load(name, &f)) << name;
        EXPECT_TRUE(Loaded(f) == text) << name;
    }
    struct
    {
        const char* Name;
        const char* Says;
    } refused[] = {{"b.txt", "method 12"}, {"l.txt", "method 14"}};
    for (auto& r : refused)
    {
        cFile f;
        size_t mark = LogMark();
        EXPECT_FALSE(z.Load(r.Name, &f)) << r.Name;
        EXPECT_EQ(f.GetSize(), 0);
        ExpectOneWarning(mark, r.Name, r.Says);
    }
    std::string target = Tmp / "py-out";
    size_t mark = LogMark();
    EXPECT_FALSE(cIO::ExtractZip(zip.c_str(), target.c_str(), nullptr, nullptr));
    std::string log = LogSince(mark);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(ziptest::Names(target), (std::vector<std::string>{"d.txt", "s.txt"}));
}

TEST_F(ZipReader, EntryDataPastTheArchiveEndIsRefusedAtOnce)
{
    // A ZIP64 compressed size near 2^64 must not turn into endless empty reads.
    for (uint64_t csize : {uint64_t(100000), uint64_t(1) << 40, UINT64_MAX - 10, UINT64_MAX})
    {
        SCOPED_TRACE(csize);
        for (int method : {0, 8})
        {
            Builder b;
            Entry& e = b.Add("e.bin", "short", method);
            e.Zip64 = true;
            e.SetCompressed = true;
            e.CompressedValue = csize;
            SourceZip z(Archive(b.Build()).c_str(), nullptr);
            ASSERT_TRUE(z.Valid);
            cFile f;
            EXPECT_FALSE(z.Load("e.bin", &f));
        }
    }
}

TEST_F(ZipReader, EntriesOf2GiBOrMoreAreNotLoadedIntoMemory)
{
    for (uint64_t usize : {uint64_t(INT_MAX) + 1, uint64_t(1) << 33})
    {
        Builder b;
        Entry& e = b.Add("huge", "x");
        e.Zip64 = true;
        e.SetUncompressed = true;
        e.UncompressedValue = usize;
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        cFile f;
        size_t mark = LogMark();
        EXPECT_FALSE(z.Load("huge", &f));
        EXPECT_NE(LogSince(mark).find("2 GiB"), std::string::npos);
    }
}

namespace
{
// Bytes this process has read through system calls so far (rchar).
int64_t BytesRead()
{
    std::string io = ReadFile("/proc/self/io");
    size_t at = io.find("rchar:");
    return at == std::string::npos ? -1 : std::stoll(io.substr(at + 6));
}
} // namespace

// A large deflated entry is read in one pass straight into its answer:
// its data is read from the archive once, a whole one makes resident its
// bytes alone, and one whose fault shows only at the end of its data (its
// stream gives a quarter of it, then zero bytes; its stream cut; a wrong
// CRC-32) makes resident no more than its stream gave.
TEST_F(ZipReader, LargeEntriesAreReadInOnePassIntoTheirAnswer)
{
    if (quorl::heap::PeakResident([] {}) < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    if (BytesRead() < 0) GTEST_SKIP() << "no /proc/self/io";
    const uint64_t size = uint64_t(128) << 20, slack = uint64_t(2) << 20;
    uint32_t crc = 0, quarterCrc = 0;
    const std::string whole = DeflatedZeros(size, &crc);
    const std::string quarter = DeflatedZeros(size / 4, &quarterCrc);
    struct Case
    {
        const char* What;
        std::string Payload;
        uint32_t Crc;
        bool Reads;
        uint64_t Gives; // the most its stream gives
    };
    std::string padded = quarter;
    padded.resize(quarter.size() * 4, '\0');
    const Case cases[] = {{"a quarter stream padded by zeros", padded, crc, false, size / 4},
                          {"its stream cut", whole.substr(0, whole.size() / 2), crc, false, size / 2 + slack},
                          {"a wrong CRC-32", whole, crc ^ 1, false, size},
                          {"whole", whole, crc, true, size}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Builder b;
        Entry& e = b.Add("big.bin", "");
        e.SetPayload = true;
        e.Payload = c.Payload;
        e.SetCrc = true;
        e.CrcValue = c.Crc;
        e.SetUncompressed = true;
        e.UncompressedValue = size;
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        cFile f;
        bool ok = !c.Reads;
        size_t mark = LogMark();
        const int64_t before = BytesRead();
        const int64_t resident = quorl::heap::PeakResident([&] { ok = z.Load("big.bin", &f); });
        const int64_t read = BytesRead() - before;
        EXPECT_EQ(ok, c.Reads);
        EXPECT_LE(read, int64_t(c.Payload.size()) + 65536);
        EXPECT_LT(uint64_t(resident), c.Gives + slack);
        if (c.Reads)
        {
            ASSERT_EQ(uint64_t(f.GetSize()), size);
            EXPECT_EQ(uint32_t(crc32(0, f.Data.Data(), uInt(f.GetSize()))), crc);
            cFile again;
            EXPECT_LT(uint64_t(quorl::heap::PeakHeld([&] { z.Load("big.bin", &again); })), size + slack);
        }
        else
        {
            std::string log = LogSince(mark);
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
    }
}

TEST_F(ZipReader, BadLocalHeaderFails)
{
    // A wrong signature, and a local header cut short by the archive's end:
    // the load fails with one warning line that names the entry; its good
    // neighbour loads silently and a name not in the archive says nothing.
    struct Case
    {
        const char* What;
        std::function<void(std::string&)> Spoil;
    } cases[] = {
        {"wrong signature", [](std::string& s) { s[s.find("PK\x03\x04", 4) + 3] = 0; }},
        {"header cut short",
         [](std::string& s)
         {
             // The second central header points 10 bytes before the end.
             size_t central = s.find("PK\x01\x02");
             central = s.find("PK\x01\x02", central + 4);
             uint32_t offset = uint32_t(s.size() - 10);
             for (int k = 0; k < 4; k++)
                 s[central + 42 + k] = char((offset >> (8 * k)) & 0xFF);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Builder b;
        b.Add("a.txt", "first");
        b.Add("b.txt", "second");
        std::string s = b.Build();
        c.Spoil(s);
        SourceZip z(Archive(s).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        cFile f;
        size_t mark = LogMark();
        EXPECT_TRUE(z.Load("a.txt", &f));
        EXPECT_EQ(LogSince(mark), "");
        mark = LogMark();
        EXPECT_FALSE(z.Load("b.txt", &f));
        EXPECT_EQ(f.GetSize(), 0);
        std::string log = LogSince(mark);
        EXPECT_NE(log.find("\"b.txt\""), std::string::npos) << log;
        EXPECT_NE(log.find("damaged"), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        mark = LogMark();
        EXPECT_FALSE(z.Load("c.txt", &f));
        EXPECT_EQ(LogSince(mark), "");
    }
}

// Entries that share bytes are the way a small archive expands without
// bound: a thousand central records on one local header read its data a
// thousand times. The directory read refuses such an archive whole, so it is
// never mounted; entries apart, in any order, with gaps or empty, are not
// refused.
TEST_F(ZipReader, EntriesSharingBytesAreRefusedAtMount)
{
    std::string zeros(1 << 20, '\0');
    auto sharedHeader = [&](int records)
    {
        Builder b;
        b.Add("bomb.bin", zeros);
        for (int i = 1; i < records; i++)
        {
            Entry& e = b.Add("bomb" + std::to_string(i) + ".bin", zeros);
            e.NoLocal = true;
            e.SetOffset = true;
            e.OffsetValue = 0;
        }
        return b.Build();
    };
    auto headerInsideData = []
    {
        std::string inner = LocalHeader("in.txt", 0, Crc("in"), 2, 2) + "in";
        Builder b;
        b.Add("outer.bin", inner, 0);
        Entry& e = b.Add("in.txt", "in", 0);
        e.NoLocal = true;
        e.SetOffset = true;
        e.OffsetValue = 30 + 9;
        return b.Build();
    };
    // The first local header's own extra-field length moves its data over
    // the second entry's header; the central records alone show no overlap.
    auto localExtraOverNext = []
    {
        Builder b;
        b.Add("a.txt", "aaaa", 0);
        b.Add("b.txt", "bbbb", 0);
        std::string bytes = b.Build();
        bytes[28] = 8;
        return bytes;
    };
    auto emptyOnAHeader = []
    {
        Builder b;
        b.Add("a.txt", "abc");
        Entry& e = b.Add("empty", "", 0);
        e.NoLocal = true;
        e.SetOffset = true;
        e.OffsetValue = 0;
        return b.Build();
    };
    auto apart = []
    {
        Builder b;
        b.Add("a.txt", "a");
        b.Add("empty", "", 0);
        b.Add("dir/", "", 0);
        b.Add("b.txt", "b", 0);
        return b.Build();
    };
    // A gap after the first entry's data, and central records in the other
    // order than their local headers.
    auto gapsAndOrder = []
    {
        Builder b;
        Entry& first = b.Add("a.txt", "aaaa", 0);
        first.SetPayload = true;
        first.Payload = "aaaa-gap-";
        first.SetCompressed = true;
        first.CompressedValue = 4;
        b.Add("b.txt", "bbbb", 0);
        std::string bytes = b.Build();
        size_t cd = bytes.find("PK\x01\x02");
        size_t second = bytes.find("PK\x01\x02", cd + 4);
        size_t end = bytes.find("PK\x05\x06");
        std::string one = bytes.substr(cd, second - cd), two = bytes.substr(second, end - second);
        return bytes.substr(0, cd) + two + one + bytes.substr(end);
    };
    // Many stored entries, close together and far apart (past one read of
    // the local headers), the one at index `patched` with an extra-field
    // length that carries its data over the next header when set.
    auto many = [](int patched)
    {
        Builder b;
        std::vector<size_t> at;
        size_t offset = 0;
        for (int i = 0; i < 300; i++)
        {
            size_t size = i % 37 == 0 ? 70000 : i % 5 == 0 ? 5000 : size_t(i % 7) * 40;
            std::string name = "m" + std::to_string(i);
            b.Add(name, std::string(size, char('a' + i % 26)), 0);
            at.push_back(offset);
            offset += 30 + name.size() + size;
        }
        std::string bytes = b.Build();
        if (patched >= 0) bytes[at[size_t(patched)] + 28] = 1;
        return bytes;
    };
    struct Case
    {
        const char* What;
        std::string Bytes;
        bool Refused;
        const char* Names; // the two entries the warning names
    } cases[] = {
        {"many entries, one extra field over the next header", many(223), true, "\"m223\" and \"m224\""},
        {"many entries, the first one's over the second", many(0), true, "\"m0\" and \"m1\""},
        {"many entries, the last one's over the directory, which no entry shares", many(299), false, ""},
        {"many entries apart", many(-1), false, ""},
        {"a thousand records on one local header", sharedHeader(1000), true,
         "\"bomb.bin\" and \"bomb1.bin\""},
        {"a local header inside another entry's data", headerInsideData(), true,
         "\"outer.bin\" and \"in.txt\""},
        {"local extra field over the next header", localExtraOverNext(), true, "\"a.txt\" and \"b.txt\""},
        {"an empty entry on another's header", emptyOnAHeader(), true, "\"a.txt\" and \"empty\""},
        {"entries end to end, empty ones and a folder among them", apart(), false, ""},
        {"a gap, records in the other order", gapsAndOrder(), false, ""},
    };
    cIO::GetDefaultSourceFolder(); // the file system's set-up lines come first
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        std::string path = Archive(c.Bytes, "shared.zip");
        size_t mark = LogMark();
        SourceZip z(path.c_str(), nullptr);
        std::string log = LogSince(mark);
        EXPECT_EQ(z.Valid, !c.Refused);
        if (!c.Refused)
        {
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(z.Files.Count(), 0);
        cFile f;
        EXPECT_FALSE(z.Load("bomb.bin", &f));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("share their bytes"), std::string::npos) << log;
        EXPECT_NE(log.find(c.Names), std::string::npos) << log;

        // Mounting it adds no source.
        int before;
        {
            std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
            before = cIO::GetSources().Count();
        }
        mark = LogMark();
        cIO::AddSourceZip(path.c_str(), nullptr);
        log = LogSince(mark);
        EXPECT_NE(log.find("Can't add source ZIP"), std::string::npos) << log;
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        EXPECT_EQ(cIO::GetSources().Count(), before);
    }
}

TEST_F(ZipReader, SaveIsAlwaysRefused)
{
    Builder b;
    b.Add("a.txt", "x");
    SourceZip z(Archive(b.Build()).c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    EXPECT_FALSE(z.Save("a.txt", "y", 1, false));
    EXPECT_FALSE(z.Save("new.txt", "y", 1, true));
}

// ---- Name lookup

TEST_F(ZipReader, LookupIndexAnswersLikeTheLinearScan)
{
    // Names from few pieces, so many differ only in case or separators and
    // the first one in directory order must win; some bytes above 0x7F, and
    // long pieces, so that some names run past the lookup's stack buffer.
    std::mt19937 rng(7);
    const std::string longLower = std::string(300, 'q') + "Long", longUpper = std::string(300, 'Q') + "LONG";
    const char* pieces[] = {"a",
                            "A",
                            "b",
                            "B",
                            "data",
                            "DATA",
                            "Data",
                            "x.png",
                            "X.PNG",
                            "\xc3\xa9",
                            "\xc3\x89",
                            longLower.c_str(),
                            longUpper.c_str(),
                            ""};
    const int pieceCount = int(sizeof pieces / sizeof pieces[0]);
    auto randomName = [&]
    {
        std::string name;
        int n = 1 + int(rng() % 4);
        for (int k = 0; k < n; k++)
        {
            if (k > 0) name += rng() % 2 ? "/" : "\\";
            name += pieces[rng() % pieceCount];
        }
        if (!name.empty() && name.back() == '/') name += "f"; // else a directory entry
        return name;
    };
    // Case and separator variants of a name that ComparePath takes as equal.
    auto variant = [&](std::string name)
    {
        for (char& ch : name)
        {
            if (ch == '/' && rng() % 2)
                ch = '\\';
            else if (ch == '\\' && rng() % 2)
                ch = '/';
            else if (ch >= 'a' && ch <= 'z' && rng() % 2)
                ch = char(ch - 'a' + 'A');
            else if (ch >= 'A' && ch <= 'Z' && rng() % 2)
                ch = char(ch - 'A' + 'a');
        }
        return name;
    };
    for (int count : {1, 40, 3000})
    {
        SCOPED_TRACE(count);
        Builder b;
        for (int i = 0; i < count; i++)
            b.Add(randomName(), "entry" + std::to_string(i), 0);
        b.Add("folder/", "", 0); // a directory entry, not in Files
        SourceZip z(Archive(b.Build()).c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        ASSERT_EQ(z.Files.Count(), count);
        auto linear = [&](const std::string& name)
        {
            for (int i = 0; i < z.Files.Count(); i++)
                if (cStr::ComparePath(z.Files[i].Name.c_str(), name.c_str(), -1) == 0) return i;
            return -1;
        };
        std::vector<std::string> queries = {"", "folder", "folder/", "nothing", "a/", "/a"};
        for (int i = 0; i < z.Files.Count(); i++)
        {
            queries.push_back(z.Files[i].Name.c_str());
            queries.push_back(variant(z.Files[i].Name.c_str()));
        }
        for (int k = 0; k < 2000; k++)
            queries.push_back(rng() % 2 ? randomName() : variant(randomName()) + "~");
        int found = 0;
        for (const std::string& q : queries)
        {
            int want = linear(q);
            ASSERT_EQ(z.FindEntry(q.c_str()), want) << q;
            found += want >= 0;
        }
        EXPECT_GT(found, z.Files.Count());
        // Load goes through the same lookup: the first entry's bytes come back.
        cFile f;
        for (int k = 0; k < 50 && k < z.Files.Count(); k++)
        {
            std::string q = variant(z.Files[k].Name.c_str());
            int want = linear(q);
            if (q.empty() || q[0] == '/' || q[0] == '\\') continue; // Load drops a leading separator
            ASSERT_TRUE(z.Load(q.c_str(), &f)) << q;
            EXPECT_EQ(Loaded(f), "entry" + std::to_string(want)) << q;
        }
    }
    EXPECT_EQ(SourceZip((Tmp / "missing.zip").c_str(), nullptr).FindEntry("a"), -1);
}

TEST_F(ZipReader, LookupFoldsEveryByteValueAsComparePath)
{
    // Every byte value from 1 to 255 at several places of an eight-byte word
    // and past it (a name ending in '/' would be a folder entry, so that one
    // goes on): only ASCII capitals meet their lower case and '/' meets '\',
    // the first such entry in directory order answering for both.
    Builder b;
    std::vector<std::string> names;
    for (int lead : {0, 3, 7, 8, 13})
        for (int v = 1; v < 256; v++)
            names.push_back(std::string(size_t(lead), 'k') + char(v) + (lead % 2 || v == '/' ? "z" : ""));
    for (size_t i = 0; i < names.size(); i++)
        b.Add(names[i], "e" + std::to_string(i), 0);
    SourceZip z(Archive(b.Build()).c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    ASSERT_EQ(z.Files.Count(), int(names.size()));
    for (const std::string& q : names)
    {
        int want = -1;
        for (int i = 0; i < z.Files.Count() && want < 0; i++)
            if (cStr::ComparePath(z.Files[i].Name.c_str(), q.c_str(), -1) == 0) want = i;
        ASSERT_EQ(z.FindEntry(q.c_str()), want) << q;
    }
    // Spot checks of the rule itself.
    EXPECT_EQ(z.FindEntry("a"), z.FindEntry("A"));
    EXPECT_EQ(z.FindEntry("/z"), z.FindEntry("\\z"));
    EXPECT_NE(z.FindEntry("\xc1"), z.FindEntry("\xe1"));
    EXPECT_NE(z.FindEntry("@"), z.FindEntry("`"));
    EXPECT_NE(z.FindEntry("["), z.FindEntry("{"));
}

namespace
{
// The lookup's hash of a name whose bytes fold to themselves (lower-case
// letters and digits), as the index computes it: the length, then each
// eight-byte word of the name, the last one padded with zero bytes.
uint32_t LookupHash(const std::string& name)
{
    const uint64_t k = 0xff51afd7ed558ccdull;
    uint64_t h = 0x9e3779b97f4a7c15ull ^ uint64_t(name.size());
    for (size_t at = 0; at < name.size(); at += 8)
    {
        uint64_t w = 0;
        memcpy(&w, name.data() + at, std::min<size_t>(8, name.size() - at));
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    return uint32_t(h);
}
} // namespace

TEST_F(ZipReader, LookupTellsApartNamesThatShareTheirHash)
{
    // Two names of sixteen bytes that differ only in their last word and
    // share the hash, from a birthday search over that word: only comparing
    // the last word tells them apart. Filler entries make enough buckets
    // that a sum unlike the lookup's would hardly put both in one chain.
    const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::unordered_map<uint32_t, std::string> byHash;
    std::string first, second;
    for (uint32_t n = 0; n < (1u << 22) && second.empty(); n++)
    {
        std::string name = "collided00000000";
        for (uint32_t v = n, at = 15; v > 0; v /= 36, at--)
            name[at] = digits[v % 36];
        auto added = byHash.emplace(LookupHash(name), name);
        if (!added.second)
        {
            first = added.first->second;
            second = name;
        }
    }
    ASSERT_FALSE(second.empty());
    ASSERT_EQ(first.compare(0, 8, second, 0, 8), 0);
    Builder b;
    for (int i = 0; i < 4000; i++)
        b.Add("filler" + std::to_string(i), "f", 0);
    b.Add(first, "first", 0);
    b.Add(second, "second", 0);
    SourceZip z(Archive(b.Build()).c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    const int a = 4000, c = 4001;
    std::vector<int> chain;
    for (int i = z.Index.First(int(LookupHash(first) & 0x7FFFFFFF)); i >= 0; i = z.Index.Next(i))
        chain.push_back(i);
    ASSERT_NE(std::find(chain.begin(), chain.end(), a), chain.end()) << "not the lookup's hash";
    ASSERT_NE(std::find(chain.begin(), chain.end(), c), chain.end()) << "not the lookup's hash";

    EXPECT_EQ(z.FindEntry(first.c_str()), a) << first;
    EXPECT_EQ(z.FindEntry(second.c_str()), c) << second;
    cFile f;
    ASSERT_TRUE(z.Load(second.c_str(), &f));
    EXPECT_EQ(Loaded(f), "second");
    ASSERT_TRUE(z.Load(first.c_str(), &f));
    EXPECT_EQ(Loaded(f), "first");
}

// ---- Inflating from memory

TEST(ZipInflateRaw, ChecksTheStream)
{
    const std::string text = Pattern(300000, 5);
    std::string packed = RawDeflate(text);
    cFile f;
    EXPECT_TRUE(cIO::ZipInflateRaw(packed.data(), 0, &f));
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_TRUE(cIO::ZipInflateRaw(packed.data(), packed.size(), &f));
    EXPECT_EQ(Loaded(f), text);

    cFile cut;
    EXPECT_FALSE(cIO::ZipInflateRaw(packed.data(), packed.size() / 2, &cut));
    std::string bad = packed;
    bad[0] = char(0xFF); // reserved block type
    cFile broken;
    EXPECT_FALSE(cIO::ZipInflateRaw(bad.data(), bad.size(), &broken));
}

TEST(ZipInflateRaw, DebugHookChangesNothing)
{
    // The hook does nothing: a file filled before it, the log and the next
    // inflate (through the same output buffer) are as they would be without it.
    const std::string text = Pattern(100000, 9);
    std::string packed = RawDeflate(text);
    cFile f;
    ASSERT_TRUE(cIO::ZipInflateRaw(packed.data(), packed.size(), &f));
    int pos = f.Pos;
    size_t mark = LogMark();
    cIO::ZipInflateRaw_Debug();
    EXPECT_EQ(LogSince(mark), "");
    EXPECT_EQ(Loaded(f), text);
    EXPECT_EQ(f.Pos, pos);
    cFile again;
    ASSERT_TRUE(cIO::ZipInflateRaw(packed.data(), packed.size(), &again));
    EXPECT_EQ(Loaded(again), text);
}

TEST(ZipInflateRaw, InsertsAtThePosition)
{
    cFile f;
    f.Copy("head-tail", 9, nullptr);
    f.Pos = 5;
    std::string packed = RawDeflate("MIDDLE-");
    ASSERT_TRUE(cIO::ZipInflateRaw(packed.data(), packed.size(), &f));
    EXPECT_EQ(Loaded(f), "head-MIDDLE-tail");
}

// ---- Mounting

TEST_F(ZipReader, MountsOnceAndLoadsThroughTheFileSystem)
{
    Builder b;
    b.Add("only-in-zip.txt", "from the archive");
    b.Add("both.txt", "archive copy");
    std::string path = Archive(b.Build(), "Mount.zip");
    ASSERT_TRUE(WriteFile(ProgramFolder() + "/both.txt", "folder copy"));

    size_t mark = LogMark();
    cIO::AddSourceZip(path.c_str(), nullptr);
    std::string log = LogSince(mark);
    EXPECT_NE(log.find("Added source ZIP \"" + path + "\""), std::string::npos) << log;
    int count;
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        count = cIO::GetSources().Count();
    }
    // The same archive again, in other letter case and with backslashes.
    std::string other = path;
    for (char& c : other)
        c = c == '/' ? '\\' : char(toupper(c));
    mark = LogMark();
    cIO::AddSourceZip(path.c_str(), nullptr);
    cIO::AddSourceZip(other.c_str(), nullptr);
    EXPECT_EQ(LogSince(mark), "");
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        EXPECT_EQ(cIO::GetSources().Count(), count);
    }

    cFile f;
    ASSERT_TRUE(cIO::LoadFile("only-in-zip.txt", &f, true));
    EXPECT_EQ(Loaded(f), "from the archive");
    ASSERT_TRUE(cIO::LoadFile("both.txt", &f, true));
    EXPECT_EQ(Loaded(f), "folder copy");
}

TEST_F(ZipReader, NotAnArchiveIsWarnedAboutWithThePathAsPassed)
{
    std::string path = Archive("this is no archive", "bad.zip");
    size_t mark = LogMark();
    cIO::AddSourceZip(path.c_str(), "x");
    EXPECT_NE(LogSince(mark).find("Can't add source ZIP \"" + path + "\""), std::string::npos);
    // A relative name is resolved below the program's folder but named as given.
    ASSERT_TRUE(WriteFile(ProgramFolder() + "/Broken.zip", "no archive either"));
    mark = LogMark();
    cIO::AddSourceZip("Broken.zip", nullptr);
    std::string log = LogSince(mark);
    EXPECT_NE(log.find("Can't add source ZIP \"Broken.zip\""), std::string::npos) << log;
    EXPECT_EQ(log.find(ProgramFolder()), std::string::npos) << log;
}

TEST(ZipMount, SearchMountsRootArchivesOnly)
{
    Builder b;
    b.Add("root-entry.txt", "root");
    ASSERT_TRUE(WriteFile(ProgramFolder() + "/PACK.ZIP", b.Build()));
    Builder s;
    s.Add("sub-entry.txt", "sub");
    ASSERT_TRUE(WriteFile(ProgramFolder() + "/sub/inner.zip", s.Build()));
    ASSERT_TRUE(WriteFile(ProgramFolder() + "/note.txt", "not an archive"));

    cIO::SearchZipSources(nullptr);
    cFile f;
    EXPECT_TRUE(cIO::LoadFile("root-entry.txt", &f, false));
    EXPECT_EQ(Loaded(f), "root");
    EXPECT_FALSE(cIO::LoadFile("sub-entry.txt", &f, false));
}

// ---- Interoperation

TEST_F(ZipReader, ReadsArchivesOfInfoZip)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
    std::string tree = Tmp / "tree";
    std::vector<std::pair<std::string, std::string>> files = {
        {"text.txt", Pattern(50000, 1)},
        {"empty.dat", ""},
        {"sub/deeper/bin.dat", Pattern(70000, 2)},
        {"sub/Mixed Case.TXT", "case and blanks"},
    };
    for (auto& f : files)
        ASSERT_TRUE(WriteFile(tree + "/" + f.first, f.second));
    struct Form
    {
        const char* What;
        const char* Options;
    } forms[] = {{"deflated", "-9 -r"},
                 {"stored", "-0 -r"},
                 {"forced ZIP64", "-fz -r"},
                 {"without folder entries", "-D -r"}};
    for (const Form& form : forms)
    {
        SCOPED_TRACE(form.What);
        std::string zip = Tmp / (std::string(form.What) + ".zip");
        std::string out;
        ASSERT_EQ(Shell("cd " + testkit::Quoted(tree) + " && zip -q " + form.Options + " " +
                            testkit::Quoted(zip) + " .",
                        &out),
                  0)
            << out;
        SourceZip z(zip.c_str(), nullptr);
        ASSERT_TRUE(z.Valid);
        for (auto& f : files)
        {
            cFile loaded;
            ASSERT_TRUE(z.Load(f.first.c_str(), &loaded)) << f.first;
            EXPECT_TRUE(Loaded(loaded) == f.second) << f.first;
        }
    }
}

TEST_F(ZipReader, ReadsArchivesOfPythonZipfile)
{
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    std::string script = "import zipfile,sys\n"
                         "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                         "  z.writestr('d.txt', 'x'*100000, compress_type=zipfile.ZIP_DEFLATED)\n"
                         "  z.writestr('s.txt', 'stored', compress_type=zipfile.ZIP_STORED)\n"
                         "  z.writestr('dir/', '')\n"
                         "  with z.open('forced64.bin', 'w', force_zip64=True) as f: f.write(b'y'*5000)\n"
                         "  z.comment = b'made by python'\n";
    std::string zip = ByPython("py.zip", script);
    ASSERT_NE(zip, "");
    SourceZip z(zip.c_str(), nullptr);
    ASSERT_TRUE(z.Valid);
    EXPECT_EQ(Names(z), (std::vector<std::string>{"d.txt", "s.txt", "forced64.bin"}));
    cFile f;
    ASSERT_TRUE(z.Load("d.txt", &f));
    EXPECT_TRUE(Loaded(f) == std::string(100000, 'x'));
    ASSERT_TRUE(z.Load("s.txt", &f));
    EXPECT_EQ(Loaded(f), "stored");
    ASSERT_TRUE(z.Load("forced64.bin", &f));
    EXPECT_TRUE(Loaded(f) == std::string(5000, 'y'));
}

TEST(ZipMount, ArchiveOnlyInTheWriteFolderIsReadThere)
{
    std::string write = ProgramFolder() + "-write";
    Builder b;
    b.Add("w.txt", "from the write folder");
    ASSERT_TRUE(WriteFile(write + "/w.zip", b.Build()));
    cIO::SetDefaultSourceWriteFolder(write.c_str());
    std::string asNamed = ProgramFolder() + "/w.zip"; // the read-folder name; no file there
    SourceZip z(asNamed.c_str(), nullptr);
    bool extracted = cIO::ExtractZip(asNamed.c_str(), (write + "/out").c_str(), nullptr, nullptr);
    // Mounted twice by its read-folder name: the second call finds the copy mounted.
    auto sourceCount = []
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        return cIO::GetSources().Count();
    };
    int before = sourceCount();
    cIO::AddSourceZip(asNamed.c_str(), nullptr);
    cIO::AddSourceZip(asNamed.c_str(), nullptr);
    int mounted = sourceCount() - before;
    cFile viaSources;
    bool loaded = cIO::LoadFile("w.txt", &viaSources, false);
    cIO::SetDefaultSourceWriteFolder(nullptr);
    EXPECT_EQ(mounted, 1);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(Loaded(viaSources), "from the write folder");
    ASSERT_TRUE(z.Valid);
    EXPECT_STREQ(z.ZipPath.c_str(), (write + "/w.zip").c_str());
    cFile f;
    ASSERT_TRUE(z.Load("w.txt", &f));
    EXPECT_EQ(Loaded(f), "from the write folder");
    EXPECT_TRUE(extracted);
    EXPECT_TRUE(Exists(write + "/out/w.txt"));
    Shell("rm -rf " + testkit::Quoted(write));
}
