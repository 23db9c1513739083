// The shader precompile tool against a fake compiler script that records its
// arguments, copies its source to its object and can fail or write nothing:
// permutation parsing, object names, the index, argument words kept whole in
// a folder with a blank, failed stages left out, and a clean-up that deletes
// only the tool's own files. The program folder is a temporary one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../support/cTestKit.h"
#include "platform/cMain.h"
#include "render/cRender.h"
#include "render/cRenderPrecompile.h"

namespace quorl
{
namespace
{
// A function-local static, so the temporary folder is made on first use and shared by every test.
std::string& Root()
{
    // Removed when the program ends.
    static testkit::TempFolder root("precompile");
    return root.Path;
}
std::string Prog()
{
    // The blank in the folder name checks that paths reach the compiler as single words.
    return Root() + "/my prog";
}
} // namespace

// Makes the temporary "my prog" folder and hands its path back as the program folder, so every
// cache path the tests check lies under it.
void cMain_OnInitPath(cStr* folder)
{
    testkit::MakeFolder(Prog());
    *folder = Prog().c_str();
}

namespace
{
// Logs each argument on its own line and a --- after each run. It takes two argument shapes: /T,
// profile, /Fo, object, source; or source, then the profile glued to /T and the object glued to
// /Fo. A source with #define FAIL exits 3, one with #define NOOBJ succeeds without writing an
// object, and any other is copied to its object.
const char* FakeCompiler = R"(#!/bin/sh
log="$(dirname "$0")/args.log"
for a in "$@"; do printf '%s\n' "$a" >> "$log"; done
echo --- >> "$log"
if [ "$1" = "/T" ]; then obj="$4"; src="$5"; else src="$1"; obj="${3#/Fo}"; fi
grep -q "#define FAIL" "$src" && exit 3
grep -q "#define NOOBJ" "$src" && exit 0
cp "$src" "$obj"
)";

// Permutation lines sit between the // Precompile header and the first stage marker. Blanks around
// them are trimmed, so the second nullptr is a duplicate. Comments and empty lines are skipped.
// "A, B;C" splits at commas and semicolons into three defines. The \r\n on the first line covers
// both line ends.
const char* ShaderA = "// Precompile\r\n"
                      "nullptr\n"
                      "  nullptr  \n"
                      "  A, B;C  \n"
                      "// a comment\n"
                      "\n"
                      "FAIL\n"
                      "NOOBJ\n"
                      "// Vertex shader\n"
                      "void main() { vsbody(); }\n"
                      "// Pixel shader\n"
                      "void main() { psbody(); }\n";

// A second source whose stage marker reads Fragment shader; its one permutation, X, becomes file
// 1, permutation 0.
const char* ShaderB = "// Precompile\n"
                      "X\n"
                      "// Vertex shader\n"
                      "vb\n"
                      "// Fragment shader\n"
                      "fb\n";

class PrecompileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string& root = Root();
        // One source per level, so the list order is fixed.
        testkit::MakeFolder(Prog() + "/data/Shaders/Sub/Deeper");
        testkit::MakeFolder(root + "/Libs/PrecompileShaders");
        for (const char* exe : {"PC.exe", "Xbox360.exe"})
        {
            const std::string path = root + "/Libs/PrecompileShaders/" + exe;
            ASSERT_TRUE(testkit::WriteFile(path, FakeCompiler));
            // The script runs through its #! line, so it needs the execute bit.
            chmod(path.c_str(), 0755);
        }
        ASSERT_TRUE(testkit::WriteFile(Prog() + "/data/Shaders/A.hlsl", ShaderA));
        ASSERT_TRUE(testkit::WriteFile(Prog() + "/data/Shaders/Sub/B.hlsl", ShaderB));
        ASSERT_TRUE(
            testkit::WriteFile(Prog() + "/data/Shaders/Sub/Deeper/None.hlsl", "// Vertex shader\nx\n"));
        ASSERT_TRUE(testkit::WriteFile(Prog() + "/data/Shaders/Sub/Deeper/C.glsl", ShaderB));
        // Each test then reads only the arguments of its own runs.
        std::remove((root + "/Libs/PrecompileShaders/args.log").c_str());
    }
    static std::string Log() { return testkit::ReadFile(Root() + "/Libs/PrecompileShaders/args.log"); }
};

// Two numbers, source then permutation, each written as four decimal digits: 12 gives 0012, not
// hex.
TEST(PrecompileNames, ObjectNames)
{
    EXPECT_EQ(cRender_PrecompiledName(0, 0), "00000000");
    EXPECT_EQ(cRender_PrecompiledName(3, 5), "00030005");
    EXPECT_EQ(cRender_PrecompiledName(0, 12), "00000012");
    EXPECT_EQ(cRender_PrecompiledName(12, 0), "00120000");
}

TEST_F(PrecompileTest, PermutationsObjectsAndIndex)
{
    const std::string cache = Prog() + "/Shaders/PC/";
    testkit::MakeFolder(cache);
    // A stale object in the tool's own naming and a foreign file: the run must delete the first
    // and keep the second.
    ASSERT_TRUE(testkit::WriteFile(cache + "00000009.VS", "stale"));
    ASSERT_TRUE(testkit::WriteFile(cache + "Keep.me", "not ours"));
    const size_t mark = testkit::LogMark();
    cRender::PrecompileShaders(0);

    EXPECT_FALSE(testkit::Exists(cache + "00000009.VS"));
    EXPECT_TRUE(testkit::Exists(cache + "Keep.me"));
    // Temp.txt is the staged source handed to the compiler (see words[4]), and it is gone after
    // the run.
    EXPECT_FALSE(testkit::Exists(cache + "Temp.txt"));

    const std::string vs0 = testkit::ReadFile(cache + "00000000.VS");
    EXPECT_NE(vs0.find("vsbody"), std::string::npos);
    EXPECT_EQ(vs0.find("psbody"), std::string::npos);
    // Permutation 0 is nullptr, which adds no defines.
    EXPECT_EQ(vs0.find("#define"), std::string::npos);
    const std::string ps1 = testkit::ReadFile(cache + "00000001.PS");
    // Permutation 1 puts one #define per name, each ending in \r\n, before the stage's code.
    EXPECT_EQ(ps1.rfind("#define A\r\n#define B\r\n#define C\r\n", 0), 0u) << ps1;
    EXPECT_NE(ps1.find("psbody"), std::string::npos);
    // Second source, first permutation.
    EXPECT_TRUE(testkit::Exists(cache + "00010000.PS"));
    // The duplicate nullptr line is not a permutation: FAIL is 2, NOOBJ 3.
    EXPECT_FALSE(testkit::Exists(cache + "00000004.VS"));
    // NOOBJ compiles without error but leaves no object, so it is reported as a failure like FAIL.
    EXPECT_FALSE(testkit::Exists(cache + "00000003.VS"));

    // Three lines per entry: the source path relative to the program folder, the trimmed
    // permutation line and the object name. The failed permutations 2 and 3 and the two sources in
    // Deeper do not appear.
    EXPECT_EQ(testkit::ReadFile(cache + "Cache.txt"), "data/Shaders/A.hlsl\r\nnullptr\r\n00000000\r\n"
                                                      "data/Shaders/A.hlsl\r\nA, B;C\r\n00000001\r\n"
                                                      "data/Shaders/Sub/B.hlsl\r\nX\r\n00010000\r\n");
    const std::string log = testkit::LogSince(mark);
    EXPECT_NE(log.find("Can't compile vertex shader \"data/Shaders/A.hlsl\"\r\nFAIL"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Can't compile vertex shader \"data/Shaders/A.hlsl\"\r\nNOOBJ"), std::string::npos);

    // Each path is one argument word, blanks and all.
    const std::vector<std::string> words = testkit::Lines(Log());
    ASSERT_GE(words.size(), 6u);
    EXPECT_EQ(words[0], "/T");
    EXPECT_EQ(words[1], "vs_3_0");
    EXPECT_EQ(words[2], "/Fo");
    EXPECT_EQ(words[3], cache + "00000000.VS");
    EXPECT_EQ(words[4], cache + "Temp.txt");
    EXPECT_EQ(words[5], "---");
}

TEST_F(PrecompileTest, SecondPlatformHasItsOwnFolder)
{
    // A file in the program folder that the clean-up must leave alone.
    ASSERT_TRUE(testkit::WriteFile(Prog() + "/Log.txt", "keep"));
    cRender::PrecompileShaders(1);
    // Platform 1 keeps its objects in a folder of its own.
    const std::string cache = Prog() + "/Shaders/Platform1/";
    EXPECT_TRUE(testkit::Exists(Prog() + "/Log.txt"));
    EXPECT_TRUE(testkit::Exists(cache + "00000000.VS"));
    EXPECT_TRUE(testkit::Exists(cache + "00000001.PS"));
    EXPECT_TRUE(testkit::Exists(cache + "Cache.txt"));
    // This compiler takes the source first, with the profile glued to /T and the object glued to
    // /Fo.
    const std::vector<std::string> words = testkit::Lines(Log());
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[0], cache + "Temp.txt");
    EXPECT_EQ(words[1], "/Tvs_3_0");
    EXPECT_EQ(words[2], "/Fo" + cache + "00000000.VS");

    // No such platform: nothing runs.
    std::remove((Root() + "/Libs/PrecompileShaders/args.log").c_str());
    // An unknown platform index runs no compiler, so no log is created.
    cRender::PrecompileShaders(2);
    EXPECT_FALSE(testkit::Exists(Root() + "/Libs/PrecompileShaders/args.log"));
}

TEST_F(PrecompileTest, MissingCompilerWritesAnEmptyIndex)
{
    // The index of an earlier run goes; this run's is there and empty.
    const std::string cache = Prog() + "/Shaders/PC/";
    testkit::MakeFolder(cache);
    // An index from an earlier run, which must not survive.
    ASSERT_TRUE(testkit::WriteFile(cache + "Cache.txt", "data/Shaders/A.hlsl\r\nnullptr\r\n00000000\r\n"));
    std::remove((Root() + "/Libs/PrecompileShaders/PC.exe").c_str());
    // Without the compiler no object is written and no Temp.txt is left, yet the index is
    // rewritten, empty.
    cRender::PrecompileShaders(0);
    ASSERT_TRUE(testkit::Exists(cache + "Cache.txt"));
    EXPECT_EQ(testkit::ReadFile(cache + "Cache.txt"), "");
    EXPECT_FALSE(testkit::Exists(cache + "00000000.VS"));
    EXPECT_FALSE(testkit::Exists(cache + "Temp.txt"));
}

} // namespace
} // namespace quorl
