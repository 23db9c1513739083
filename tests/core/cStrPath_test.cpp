// Path members of cStr: one table per operation, the prefix rule of
// ComparePath, the ordering that puts a folder's entries before its
// subfolders', and relative paths that cut only on component boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/cStr.h"

using namespace quorl;

namespace
{
// One ComparePath row: A and B are compared up to limit N, and Result is the expected sign. The
// table uses an N of -1 for whole texts and small counts to set a limit.
struct CompareCase
{
    const char* A;
    const char* B;
    int N;
    int Result;
};

// One edit row: Text is the starting string, Arg is passed to the edit (null is allowed and
// reported as "(null)"), and Result is the expected text.
struct EditCase
{
    const char* Text;
    const char* Arg;
    const char* Result;
};

// A row for edits and getters that take no argument: Text goes in, Result is what must come out.
struct GetCase
{
    const char* Text;
    const char* Result;
};

// Each text, edited with the case's argument, must read as the result.
template <size_t N>
void ExpectEdits(const EditCase (&cases)[N], void (cStr::*edit)(const char*), const char* what)
{
    // Each case builds a fresh cStr, so no edit carries over into the next row.
    for (const EditCase& c : cases)
    {
        cStr s(c.Text);
        (s.*edit)(c.Arg);
        EXPECT_STREQ(s.c_str(), c.Result)
            << what << " of '" << c.Text << "' with '" << (c.Arg ? c.Arg : "(null)") << "'";
    }
}

// The same check for in-place edits without an argument, such as the removers and
// trailing-separator members.
template <size_t N> void ExpectEdits(const GetCase (&cases)[N], void (cStr::*edit)(), const char* what)
{
    for (const GetCase& c : cases)
    {
        cStr s(c.Text);
        (s.*edit)();
        EXPECT_STREQ(s.c_str(), c.Result) << what << " of '" << c.Text << "'";
    }
}

// The getter runs on a temporary, so only the returned string is checked, not the source.
template <size_t N> void ExpectGets(const GetCase (&cases)[N], cStr (cStr::*get)() const, const char* what)
{
    for (const GetCase& c : cases)
        EXPECT_STREQ((cStr(c.Text).*get)().c_str(), c.Result) << what << " of '" << c.Text << "'";
}
} // namespace

// The limit only holds when the byte after it in A is a separator or the end. For example,
// "/x/data/f.png" against "/x/data" with 7 gives 0, but "/x/database" gives 1 because 'b' follows.
TEST(cStrPath, ComparePathTable)
{
    const CompareCase cases[] = {
        {"Textures/Wood.PNG", "textures\\Wood.png", -1, 0},
        {"/x/data/f.png", "/x/data", 7, 0},
        {"/x/database", "/x/data", 7, 1},
        {"/x/data", "/x/data/", 8, 0},
        {"/x/data/f", "/x/data/", 8, 0},
        {"/x/data", "/x/data", 7, 0},
        {"/x/dat", "/x/data", 7, -1},
        {"/x/data/", "/x/data", 8, 0}, // a's trailing separator lowers the limit
        {"b.txt", "a/c.txt", -1, -1},  // the separator rule, not the letters
        {"a/c.txt", "b.txt", -1, 1},
        {"ab\\x", "ac", -1, 1},
        {"ac", "ab\\x", -1, -1},
        {"abc", "abd", -1, -1},
        {"abd", "ABC", -1, 1},
        {"abc", "abc", -1, 0},
        {"ab", "abc", -1, -1},
        {"anything", "else", 0, -1}, // limit before the first character; b's next byte is a letter
        {"anything", "", 0, 1},
        {"", "", 0, 0},
        {"/a", "/b", 0, 0},
        {"/", "/", 1, 0}, // the limit drops to 0 at a's separator
        {"a/", "a", 2, 0},
        {"x/a", "x\\", 2, 0}, // a separator of either kind at the limit
        {"x", "x/", 2, 0},
        {"xy", "x/", 2, 1},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(cStr::ComparePath(c.A, c.B, c.N), c.Result) << c.A << " | " << c.B << " | " << c.N;
}

TEST(cStrPath, ComparePathPrefixTestsContainment)
{
    // ComparePath(p, folder, len(folder)) is 0 exactly when p is folder or lies in it.
    const char* folder = "/srv/Data";
    // The limit is the folder's length, 9, so the case of the folder's letters and the separator
    // kind do not matter.
    const int n = static_cast<int>(strlen(folder));
    EXPECT_EQ(cStr::ComparePath("/srv/data/x/y", folder, n), 0);
    EXPECT_EQ(cStr::ComparePath("/srv/data", folder, n), 0);
    EXPECT_EQ(cStr::ComparePath("\\srv\\data\\x", folder, n), 0);
    // After the nine equal bytes comes '2', not a separator, so this path lies outside the folder.
    EXPECT_NE(cStr::ComparePath("/srv/data2/x", folder, n), 0);
    EXPECT_NE(cStr::ComparePath("/srv/dat", folder, n), 0);
    EXPECT_NE(cStr::ComparePath("/srv", folder, n), 0);
}

TEST(cStrPath, SortingPutsFolderEntriesBeforeSubfolders)
{
    // The names mix cases ("B.txt" against "b/...") and depths, so both the case folding and the
    // separator rule take part.
    std::vector<std::string> names = {"b/z.txt", "a.txt",     "b/a/x.txt", "c.txt",      "B.txt",
                                      "b/y.txt", "a/b/c.txt", "a/a.txt",   "b/a/b/c.txt"};
    // ComparePath is used with its default limit, and only its sign serves as the strict ordering.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b)
              { return cStr::ComparePath(a.c_str(), b.c_str()) < 0; });
    // No entry directly in a folder F may follow an entry of a subfolder of F.
    auto lower = [](std::string t)
    {
        for (char& c : t)
            c = static_cast<char>(tolower(c));
        return t;
    };
    for (size_t i = 0; i < names.size(); i++)
        for (size_t j = i + 1; j < names.size(); j++)
        {
            // This is the folder part of the later name, including its last '/'. For a top-level
            // name, rfind gives npos, and npos + 1 wraps to 0, so the folder is "". For example,
            // "b/a/x.txt" gives "b/a/".
            std::string folder = lower(names[j].substr(0, names[j].rfind('/') + 1));
            std::string earlier = lower(names[i]);
            // The earlier name lies in a subfolder when it starts with that folder and has one
            // more '/' after it. Both sides are lowered because ComparePath ignores case.
            bool inSubfolder = earlier.compare(0, folder.size(), folder) == 0 &&
                               earlier.find('/', folder.size()) != std::string::npos;
            EXPECT_FALSE(inSubfolder) << names[j] << " sorted after " << names[i];
        }
    // Top-level entries come before every folder entry, and "a.txt" is the lowest of them.
    EXPECT_EQ(names.front(), "a.txt");
    EXPECT_LT(std::find(names.begin(), names.end(), "c.txt"),
              std::find(names.begin(), names.end(), "a/a.txt"));
    EXPECT_LT(std::find(names.begin(), names.end(), "b/z.txt"),
              std::find(names.begin(), names.end(), "b/a/x.txt"));
}

TEST(cStrPath, AppendPathTable)
{
    // Each ".." at the start of the name removes one part of the base. Once the base runs out, the
    // rest is kept without a leading '/', as in "/abs" with "../../x" giving "x". A bare ".." with
    // nothing after it and "./" are appended unchanged.
    const EditCase cases[] = {
        {"a/b", "../c", "a/c"},      {"", "/x/y", "x/y"},
        {"dir\\", "f", "dir/f"},     {"/abs", "../../x", "x"},
        {"a", "./b", "a/./b"},       {"a/b", "..", "a/b/.."},
        {"a\\b", "c\\d", "a/b/c/d"}, {"a/", "", "a/"},
        {"root", "//x", "root//x"}, // only one leading '/' of the name goes
        {"a/b/c", "../../d", "a/d"},
    };
    ExpectEdits(cases, &cStr::AppendPath, "AppendPath");
    // A null name leaves a string without a buffer still without one.
    cStr none;
    none.AppendPath(nullptr);
    EXPECT_EQ(none.Buffer, nullptr);

    cStr self("x/y");
    // The argument points into the buffer that grows, yet the result equals appending a separate
    // copy.
    self.AppendPath(self.c_str()); // the name may be the string itself
    EXPECT_STREQ(self.c_str(), "x/y/x/y");

    // 4 bytes of base, one '/' and 3000 bytes of name make 3005. The capacity must exceed that to
    // hold the terminating zero.
    cStr longer("base");
    std::string name(3000, 'n');
    longer.AppendPath(name.c_str());
    EXPECT_EQ(longer.Length, 3005);
    EXPECT_LT(longer.Length, longer.Capacity);
}

TEST(cStrPath, GettersTable)
{
    // The extension follows the last dot of the last component, so a dot in a folder name, as in
    // "a.b/c", gives "".
    const GetCase extension[] = {
        {"a/b.tar.gz", "gz"}, {"a.b/c", ""}, {"file.", ""}, {".hidden", "hidden"}, {"", ""}};
    ExpectGets(extension, &cStr::GetFileExtension, "GetFileExtension");

    // The base ends at the first dot of the name, so "name.tar.gz" gives "name". A text ending in
    // a separator keeps its last folder together with the slash.
    const GetCase base[] = {
        {"dir/name.tar.gz", "name"}, {"dir/.hidden", ""}, {"x/dir/", "dir/"}, {"plain", "plain"}, {"", ""}};
    ExpectGets(base, &cStr::GetFileBase, "GetFileBase");

    const GetCase name[] = {{"a/b/", ""}, {"a\\b.c", "b.c"}, {"b.c", "b.c"}, {"", ""}};
    ExpectGets(name, &cStr::GetFileName, "GetFileName");

    const GetCase path[] = {{"a/b.c", "a/"}, {"b.c", ""}, {"x\\y\\z", "x\\y\\"}, {"", ""}};
    ExpectGets(path, &cStr::GetFilePath, "GetFilePath");

    cStr empty;
    EXPECT_NE(empty.GetFileName().Buffer, nullptr); // a copy of cStr::Empty holds a slot
}

TEST(cStrPath, RemoversTable)
{
    // The separator before the name goes as well: "/file" becomes "" and "a/b/" becomes "a/b".
    const GetCase name[] = {{"a/b/c", "a/b"}, {"/file", ""}, {"a/b/", "a/b"}, {"name", ""}, {"/", ""}};
    ExpectEdits(name, &cStr::RemoveFileName, "RemoveFileName");
    const GetCase extension[] = {
        {"a/b.tar.gz", "a/b.tar"}, {"a.b/c", "a.b/c"}, {"file.", "file"}, {"x", "x"}};
    // Only the last extension goes, and a dot inside a folder name is left alone.
    ExpectEdits(extension, &cStr::RemoveFileExtension, "RemoveFileExtension");
    const GetCase path[] = {{"a/b/c.txt", "c.txt"}, {"c.txt", "c.txt"}, {"a\\", ""}};
    ExpectEdits(path, &cStr::RemoveFilePath, "RemoveFilePath");
}

TEST(cStrPath, RemoveFileAbsPathCutsOnlyOnComponentBoundaries)
{
    // Where the path and the base part ways, each remaining base part becomes "..". A null or
    // empty base only drops the leading '/', and a relative path that shares nothing with the base
    // stays as it is.
    const EditCase cases[] = {
        {"/home/u/data/f.png", "/home/u/data", "f.png"},
        {"/Home/U/f", "/home/u", "f"},
        {"/home/a/x", "/home/b", "../a/x"},
        {"/x/data2/f", "/x/data", "../data2/f"}, // not '2/f', which names another file
        {"/x/data-old/x.png", "/x/data", "../data-old/x.png"},
        {"/x/data/f", "/x/data/", "f"},
        {"/x/data", "/x/data", ""},
        {"/x/data", "/x/data/", ""},
        {"c/d", "e/f", "c/d"},
        {"/a/b/c", "/a/d/e", "../../b/c"},
        {"/a/b", "", "a/b"},
        {"rel/x", nullptr, "rel/x"},
        {"/X/DATA/f", "/x/data", "f"},    // letters without case
        {"\\x\\data\\f", "/x/data", "f"}, // other separators: the part-by-part route
    };
    ExpectEdits(cases, &cStr::RemoveFileAbsPath, "RemoveFileAbsPath");
    // Like the other edits tested here on a string without a buffer, this one leaves it without
    // one.
    cStr none;
    none.RemoveFileAbsPath("/x");
    EXPECT_EQ(none.Buffer, nullptr);
}

TEST(cStrPath, AppendFileRelPathTable)
{
    // If the ".." parts climb above the start, the edit is dropped: "a" with "../../d" stays "a".
    const EditCase cases[] = {
        {"a/b/c", "../d", "a/b/d"}, {"a", "../../d", "a"},
        {"/r/a", "x", "r/a/x"}, // an absolute path comes back relative
        {"a/b", "../..", "a/b"},    {"a/b/c", "../../x/y", "a/x/y"},
    };
    ExpectEdits(cases, &cStr::AppendFileRelPath, "AppendFileRelPath");
}

TEST(cStrPath, SettersTable)
{
    // A leading dot in the new extension is taken as part of the mark, not doubled. An empty
    // extension leaves a bare trailing dot.
    const EditCase extension[] = {{"img.png", "jpg", "img.jpg"},
                                  {"img.png", ".jpg", "img.jpg"},
                                  {"a.b/c", "x", "a.b/c.x"},
                                  {"img", "", "img."}};
    ExpectEdits(extension, &cStr::SetFileExtension, "SetFileExtension");
    // The default forms only add a part that is missing and never replace one that is present.
    const EditCase defaultExtension[] = {
        {"img", "png", "img.png"}, {"img.jpg", "png", "img.jpg"}, {"a.b/c", ".x", "a.b/c.x"}};
    ExpectEdits(defaultExtension, &cStr::SetFileDefaultExtension, "SetFileDefaultExtension");
    const EditCase path[] = {
        {"old/dir/f.txt", "new", "new/f.txt"}, {"f.txt", "d/", "d/f.txt"}, {"", "d", "d"}};
    ExpectEdits(path, &cStr::SetFilePath, "SetFilePath");
    const EditCase defaultPath[] = {
        {"f.txt", "dir", "dir/f.txt"}, {"x/f.txt", "dir", "x/f.txt"}, {"", "dir", "dir"}};
    ExpectEdits(defaultPath, &cStr::SetFileDefaultPath, "SetFileDefaultPath");
}

TEST(cStrPath, TrailingSeparatorsAndConverters)
{
    // An empty text gets no separator, and either kind of separator already at the end counts.
    const GetCase slash[] = {{"", ""}, {"a", "a/"}, {"a/", "a/"}, {"a\\", "a\\"}};
    ExpectEdits(slash, &cStr::EnsureTrailingSlash, "EnsureTrailingSlash");
    cStr b("a");
    b.EnsureTrailingBackslash();
    EXPECT_STREQ(b.c_str(), "a\\");
    cStr none;
    none.EnsureTrailingSlash();
    EXPECT_EQ(none.Buffer, nullptr);

    // Each converter turns every separator of the other kind, so a round trip over mixed text
    // gives uniform slashes.
    cStr mixed("a/b\\c/d");
    mixed.SlashesToBackSlashes();
    EXPECT_STREQ(mixed.c_str(), "a\\b\\c\\d");
    mixed.BackSlashesToSlashes();
    EXPECT_STREQ(mixed.c_str(), "a/b/c/d");
}
