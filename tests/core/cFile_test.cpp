// The in-memory file (reads, inserting writes, overwrites, growth past the
// end, tokens) and the disk-file record over a temporary folder (modes,
// measured sizes, reopening, operations on a closed record).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cFile.h"
#include "platform/cMain.h"

using namespace quorl;

// This program's own application hooks: the file system (behind the disk
// record's path resolution) calls the path hook, the frame clock reads the title.
namespace quorl
{
cStr cMain_Title;
void cMain_OnInitPath(cStr*) {}
} // namespace quorl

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

// A fresh folder under /tmp, removed with its files at the end.
struct TempFolder
{
    std::string Path;
    TempFolder()
    {
        char pattern[] = "/tmp/quorl_file_XXXXXX";
        Path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::string cmd = "rm -rf '" + Path + "'";
        if (system(cmd.c_str()) != 0) {}
    }
    std::string File(const char* name) const { return Path + "/" + name; }
};

void WriteBytes(const std::string& path, size_t n)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string data(n, 'x');
    fwrite(data.data(), 1, n, f);
    fclose(f);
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
    EXPECT_GE(f.Data.Capacity(), 100);
    EXPECT_EQ(f.Name.Length, 3);

    // Deep copies: the copy owns its bytes.
    cFile g = f;
    g.Data[0] = 'z';
    EXPECT_EQ(f.Data[0], 'q');
    EXPECT_STREQ(g.Name.c_str(), "big");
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
    WriteBytes(existing, 100);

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
    ASSERT_TRUE(d.Open(existing.c_str(), cFileDisk::Mode::Append));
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
