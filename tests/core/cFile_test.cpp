// The in-memory file (reads, inserting writes, overwrites, growth past the
// end, tokens) and the disk-file record over a temporary folder (modes,
// measured sizes, reopening, operations on a closed record).
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/cFile.h"
#include "tests/core/cCoreTestKit.h"

using namespace quorl;
using coretest::TempFolder;

namespace
{
std::string Text(const cFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.Data.Data()), static_cast<size_t>(f.Data.Count()));
}

cFile Make(const std::string& bytes)
{
    cFile f;
    f.Copy(bytes.data(), static_cast<int>(bytes.size()), "mem");
    return f;
}

// Open file descriptors of this process.
int OpenDescriptors()
{
    DIR* d = opendir("/proc/self/fd");
    int n = 0;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}
} // namespace

TEST(cFile, StartsEmptyAndCopiesTake)
{
    cFile f;
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Data.Container, nullptr);
    EXPECT_EQ(f.Pos, 0);

    f.Copy("abcd", 4, "name.bin");
    EXPECT_EQ(Text(f), "abcd");
    EXPECT_STREQ(f.Name.c_str(), "name.bin");
    EXPECT_EQ(f.Data.Capacity(), 8);

    // Null data with a count empties the data, keeps the block, sets the name.
    f.Pos = 2;
    f.Copy(nullptr, 5, "other");
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_NE(f.Data.Container, nullptr);
    EXPECT_EQ(f.Pos, 0);
    EXPECT_STREQ(f.Name.c_str(), "other");

    // Copying from the file's own bytes is safe, also when the block grows.
    f.Copy("0123456789", 10, nullptr);
    f.Copy(f.Data.Data() + 2, 3, "self");
    EXPECT_EQ(Text(f), "234");
    std::string big(100, 'q');
    f.Copy(big.data(), 100, "big");
    EXPECT_EQ(f.GetSize(), 100);
    EXPECT_EQ(f.Data.Capacity(), 107); // n + old capacity (14) / 2
    EXPECT_EQ(f.Name.Length, 3);
    cList_Container<unsigned char>* block = f.Data.Container;
    f.Copy("tiny", 4, "tiny");
    EXPECT_EQ(f.Data.Container, block); // a large enough block is reused
    EXPECT_EQ(Text(f), "tiny");
    f.Copy("ignored", 0, "zero");
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Data.Container, block);

    cFile fresh;
    fresh.Copy(big.data(), 20, "own");
    EXPECT_EQ(fresh.Data.Capacity(), 20);            // no block before: exactly n
    fresh.Copy(big.data(), 100, fresh.Name.c_str()); // the name may be the file's own
    EXPECT_EQ(fresh.Data.Capacity(), 110);
    EXPECT_STREQ(fresh.Name.c_str(), "own");
    fresh.Copy(big.data(), 1, nullptr);
    EXPECT_EQ(fresh.Name.Length, 0); // a null name empties it

    // Deep copies: the copy owns its bytes.
    f.Copy(big.data(), 100, "big");
    f.Pos = 7;
    cFile g = f;
    g.Data[0] = 'z';
    EXPECT_EQ(f.Data[0], 'q');
    EXPECT_STREQ(g.Name.c_str(), "big");
    EXPECT_EQ(g.Pos, 7);
    cFile h = Make("other");
    h = f;
    h.Data[1] = 'y';
    EXPECT_EQ(f.Data[1], 'q');
    EXPECT_EQ(Text(h).substr(0, 3), "qyq");
    cFile& same = h;
    h = same; // assigning a file to itself keeps it
    EXPECT_EQ(h.GetSize(), 100);
    EXPECT_STREQ(h.Name.c_str(), "big");
}

TEST(cFile, SetTakesOverTheListsBlock)
{
    cList<unsigned char> list;
    const unsigned char bytes[] = {1, 2, 3};
    list.InsertRange(0, bytes, 3);
    cList_Container<unsigned char>* block = list.Container;
    cFile f = Make("old");
    f.Pos = 2;
    f.Set(&list, nullptr);
    EXPECT_EQ(list.Container, nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(f.Data.Container, block);
    EXPECT_EQ(f.GetSize(), 3);
    EXPECT_EQ(f.Pos, 0);
    EXPECT_STREQ(f.Name.c_str(), "");

    f.Clear();
    EXPECT_EQ(f.GetSize(), 0);
    EXPECT_EQ(f.Data.Container, block); // the block stays
}

TEST(cFile, ReadBytesStopsAtTheEnd)
{
    cFile f = Make("abcd");
    char buf[8] = {};
    EXPECT_EQ(f.ReadBytes(buf, 0), 0);
    EXPECT_EQ(f.Pos, 0);
    EXPECT_EQ(f.ReadBytes(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(f.ReadBytes(buf, 8), 1); // the rest only
    EXPECT_EQ(buf[0], 'd');
    EXPECT_EQ(f.Pos, 4);
    EXPECT_EQ(f.ReadBytes(buf, 0), -1);
    EXPECT_EQ(f.ReadBytes(buf, 1), -1);

    cFile empty;
    EXPECT_EQ(empty.ReadBytes(buf, 1), -1);
}

TEST(cFile, WritingInsertsAndReplacingOverwrites)
{
    cFile f = Make("abc");
    f.Pos = 1;
    f.WriteBytes("XY", 2);
    EXPECT_EQ(Text(f), "aXYbc");
    EXPECT_EQ(f.Pos, 3);
    f.WriteString("--");
    EXPECT_EQ(Text(f), "aXY--bc");
    EXPECT_EQ(f.Pos, 5);
    f.WriteString(nullptr);
    EXPECT_EQ(f.GetSize(), 7);

    cFile g = Make("1234");
    g.Pos = 2;
    EXPECT_EQ(g.ReplaceBytes("abcde", 5), 2);
    EXPECT_EQ(Text(g), "12ab");
    EXPECT_EQ(g.Pos, 4);
    EXPECT_EQ(g.ReplaceBytes("z", 1), -1);
    EXPECT_EQ(Text(g), "12ab");

    // Writing nothing to a file without a block creates none.
    cFile h;
    h.WriteBytes("x", 0);
    EXPECT_EQ(h.Data.Container, nullptr);
    h.WriteString("hello");
    EXPECT_EQ(Text(h), "hello");
    EXPECT_EQ(h.Data.Capacity(), 8);
}

TEST(cFile, SetPosMutableClampsAndGrows)
{
    cFile f = Make("abcd");
    EXPECT_EQ(f.SetPosMutable(-5), 0);
    EXPECT_EQ(f.SetPosMutable(2), 2);
    EXPECT_EQ(f.SetPosMutable(10), 10);
    ASSERT_EQ(f.GetSize(), 10);
    EXPECT_EQ(Text(f), std::string("abcd") + std::string(6, '\0'));
    EXPECT_EQ(f.SetPosMutable(10), 10);
    EXPECT_EQ(f.GetSize(), 10);
}

TEST(cFile, ReadStringTokens)
{
    cFile f = Make("\r\n\r\nab\r\ncd");
    cStr token;
    EXPECT_TRUE(f.ReadString(&token, "\r\n"));
    EXPECT_STREQ(token.c_str(), "ab");
    EXPECT_EQ(f.Pos, 7); // on the LF after the token: one delimiter consumed
    EXPECT_TRUE(f.ReadString(&token, "\r\n"));
    EXPECT_STREQ(token.c_str(), "cd");
    EXPECT_EQ(f.Pos, 10);
    EXPECT_FALSE(f.ReadString(&token, "\r\n"));
    EXPECT_EQ(token.Length, 0);

    cFile only = Make("\n\n\n");
    EXPECT_TRUE(only.ReadString(&token, "\n"));
    EXPECT_EQ(token.Length, 0);
    EXPECT_EQ(only.Pos, 3);

    cFile whole = Make("a b,c");
    EXPECT_TRUE(whole.ReadString(&token, ""));
    EXPECT_STREQ(token.c_str(), "a b,c");
    whole.Pos = 0;
    EXPECT_TRUE(whole.ReadString(&token, nullptr));
    EXPECT_STREQ(token.c_str(), "a b,c");

    // Zero bytes belong to the token like any other byte.
    cFile zeros = Make(std::string("a\0b\nc", 5));
    EXPECT_TRUE(zeros.ReadString(&token, "\n"));
    ASSERT_EQ(token.Length, 3);
    EXPECT_EQ(std::string(token.c_str(), 3), std::string("a\0b", 3));

    cFile words = Make("one two");
    EXPECT_TRUE(words.ReadString(&token, " "));
    EXPECT_STREQ(token.c_str(), "one");
    EXPECT_TRUE(words.ReadString(&token, " "));
    EXPECT_STREQ(token.c_str(), "two");
}

TEST(cFileDisk, OpenModesAndSizes)
{
    TempFolder tmp;
    std::string existing = tmp.File("hundred.bin");
    coretest::WriteFile(existing, std::string(100, 'x'));

    cFileDisk d;
    EXPECT_FALSE(d.Open(tmp.File("missing.bin").c_str(), cFileDisk::Mode::Read));
    EXPECT_EQ(d.File, nullptr);
    EXPECT_EQ(d.Size, 0);

    ASSERT_TRUE(d.Open(existing.c_str(), cFileDisk::Mode::Read));
    EXPECT_EQ(d.Size, 100);
    EXPECT_EQ(d.GetPos(), 0);
    d.SetPos(40);
    EXPECT_EQ(d.GetPos(), 40);
    d.SeekCur(-10);
    EXPECT_EQ(d.GetPos(), 30);
    d.SeekEnd();
    EXPECT_EQ(d.GetPos(), 100);

    // A second Open closes the first stream.
    int descriptors = OpenDescriptors();
    ASSERT_TRUE(d.Open(existing.c_str(), cFileDisk::Mode::Append));
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(d.Size, 100);
    EXPECT_EQ(d.GetPos(), 100);
    fwrite("12345", 1, 5, d.File);
    d.Close();
    EXPECT_EQ(d.File, nullptr);
    EXPECT_EQ(d.Size, 0);

    ASSERT_TRUE(d.Open(existing.c_str(), cFileDisk::Mode::Read));
    EXPECT_EQ(d.Size, 105);

    // Write (and any unknown mode) truncates.
    ASSERT_TRUE(d.Open(existing.c_str(), static_cast<cFileDisk::Mode::Enum>(7)));
    EXPECT_EQ(d.Size, 0);
    d.Close();
    ASSERT_TRUE(d.Open(existing.c_str(), cFileDisk::Mode::Read));
    EXPECT_EQ(d.Size, 0);
    d.Close();

    // A failed Open leaves the record closed, also when it was open before.
    ASSERT_TRUE(d.Open(existing.c_str(), cFileDisk::Mode::Read));
    EXPECT_FALSE(d.Open(tmp.File("no/such/folder/x.bin").c_str(), cFileDisk::Mode::Write));
    EXPECT_EQ(d.File, nullptr);
    EXPECT_EQ(d.Size, 0);
}

TEST(cFileDisk, ClosedRecordDoesNothing)
{
    cFileDisk d;
    EXPECT_EQ(d.GetPos(), 0);
    d.SeekEnd();
    d.SetPos(10);
    d.SeekCur(5);
    d.Close();
    EXPECT_EQ(d.File, nullptr);
    EXPECT_EQ(d.GetPos(), 0);
    // No path is no file (an empty name would resolve to the program's folder).
    EXPECT_FALSE(d.Open(nullptr, cFileDisk::Mode::Read));
    EXPECT_FALSE(d.Open("", cFileDisk::Mode::Write));
}
