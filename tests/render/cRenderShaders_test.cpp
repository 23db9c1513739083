// Shader sources without GL: splitting files at their markers, the text
// replacement table with its order, the automatic constant names, and the
// ID registries against the recording back end. Each case runs in its own
// process (ctest), so the process-wide table starts empty in every case.
#include "cRenderRecorder.h"
#include "core/cFile.h"
#include "core/cLog.h"
#include "tests/support/cTestKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace quorl;

namespace
{
// Holds the five stage texts and their start lines, indexed by V, G, TC, TE and F. Line starts at
// -1 so a test can tell whether LoadShader wrote a value; missing stages are expected to come back
// as 0.
struct Stages
{
    cStr Text[5];
    int Line[5] = {-1, -1, -1, -1, -1};
    bool Ok = false;
};

// One folder for the whole program, removed at its end.
std::string TempFolder()
{
    // A function-local static, created on the first call. Every helper therefore shares one folder
    // and one path for the whole program.
    static testkit::TempFolder folder("shaders");
    return folder.Path;
}

std::string Write(const std::string& name, const std::string& text)
{
    // Writing the same name again overwrites the file. LoadText always uses "s.glsl", so each case
    // replaces the one before.
    std::string path = TempFolder() + "/" + name;
    testkit::WriteFile(path, text);
    return path;
}

Stages Load(const std::string& path)
{
    Stages s;
    // The out pointers are passed in LoadShader's parameter order: vertex, geometry, tessellation
    // control, tessellation evaluation, fragment. The enum below follows the same order.
    s.Ok = cRender::Stub::LoadShader(path.c_str(), &s.Text[0], &s.Text[1], &s.Text[2], &s.Text[3], &s.Text[4],
                                     &s.Line[0], &s.Line[1], &s.Line[2], &s.Line[3], &s.Line[4]);
    return s;
}

Stages LoadText(const std::string& text)
{
    return Load(Write("s.glsl", text));
}

using testkit::LogSince;

// Indexes into Stages, matching LoadShader's out parameters from V=0 to F=4.
enum
{
    V,
    G,
    TC,
    TE,
    F
};
} // namespace

TEST(LoadShader, MarkerLayouts)
{
    struct Case
    {
        const char* Name;
        std::string File;
        const char* Vertex;
        const char* Fragment;
        int VertexLine, FragmentLine;
    };
    const Case cases[] = {
        {"marker on line 1, fragment on line 10",
         "// Vertex shader\nv2\nv3\nv4\nv5\nv6\nv7\nv8\nv9\n// Fragment shader\nf11\n",
         "v2\nv3\nv4\nv5\nv6\nv7\nv8\nv9\n", "f11\n", 1, 10},
        {"capitals and lower case", "// VERTEX SHADER\nv\n// pixel shader\nf\n", "v\n", "f\n", 1, 3},
        {"fragment before vertex", "x\n// Fragment shader\nf\n// Vertex shader\nv\n", "v\n", "f\n", 4, 2},
        {"pixel comment beside a fragment marker stays text",
         "// Vertex shader\nv\n// Pixel shader here\n// Fragment shader\nf\n", "v\n// Pixel shader here\n",
         "f\n", 1, 4},
        {"text after a marker on its line is dropped",
         "// Vertex shader for tests\nv\n// Fragment shader ok\nf", "v\n", "f", 1, 3},
        {"marker anywhere in a line, CRLF lines", "a // vertex shader\r\nv\r\nb// fragment shader\r\nf\r\n",
         "v\r\nb", "f\r\n", 1, 3},
        {"marker without a line break: empty stage", "// Fragment shader\nf\n// Vertex shader", "", "f\n", 2,
         1},
        {"text after a zero byte is ignored",
         std::string("// Vertex shader\nv\n// Fragment shader\nf\n") + '\0' + "// Geometry shader\ng\n",
         "v\n", "f\n", 1, 3},
    };
    for (const Case& c : cases)
    {
        Stages s = LoadText(c.File);
        ASSERT_TRUE(s.Ok) << c.Name;
        EXPECT_STREQ(s.Text[V].c_str(), c.Vertex) << c.Name;
        EXPECT_STREQ(s.Text[F].c_str(), c.Fragment) << c.Name;
        EXPECT_EQ(s.Line[V], c.VertexLine) << c.Name;
        EXPECT_EQ(s.Line[F], c.FragmentLine) << c.Name;
        EXPECT_EQ(s.Text[G].Length, 0) << c.Name;
        EXPECT_EQ(s.Line[G], 0) << c.Name;
    }
}

TEST(LoadShader, AllFiveStagesWithTheirOwnLines)
{
    Stages s =
        LoadText("head\n// Vertex shader\nv\n// Geometry shader\ng\n// Tessellation Control shader\ntc\n"
                 "// Tessellation Evaluation shader\nte\n// Fragment shader\nf\n");
    ASSERT_TRUE(s.Ok);
    const char* texts[5] = {"v\n", "g\n", "tc\n", "te\n", "f\n"};
    const int lines[5] = {2, 4, 6, 8, 10};
    for (int i = 0; i < 5; i++)
    {
        EXPECT_STREQ(s.Text[i].c_str(), texts[i]) << i;
        EXPECT_EQ(s.Line[i], lines[i]) << i;
    }
}

TEST(LoadShader, FailuresAndTheirMessages)
{
    struct Case
    {
        const char* Name;
        std::string File;
        const char* Message;
    };
    const Case cases[] = {
        {"empty file", "", "No vertex shader found.\r\n"},
        {"no vertex marker", "// Fragment shader\nf\n", "No vertex shader found.\r\n"},
        {"no fragment marker", "// Vertex shader\nv\n", "No fragment / pixel shader found\r\n"}};
    for (const Case& c : cases)
    {
        // Only log text written after this mark is searched, so messages from earlier cases cannot
        // make a case pass.
        size_t start = testkit::LogMark();
        std::string path = Write("bad.glsl", c.File);
        Stages s = Load(path);
        EXPECT_FALSE(s.Ok) << c.Name;
        std::string log = LogSince(start);
        EXPECT_NE(log.find(c.Message), std::string::npos) << c.Name << ": " << log;
        // The loading line comes only after the file was read.
        EXPECT_NE(log.find(" * Loading shader \"" + path + "\"..."), std::string::npos) << c.Name;
    }

    size_t start = testkit::LogMark();
    // A missing file fails before the "Loading shader" line is logged, yet LoadShader still sets
    // the vertex line to 0.
    Stages s = Load(TempFolder() + "/missing.glsl");
    EXPECT_FALSE(s.Ok);
    EXPECT_EQ(s.Line[V], 0);
    std::string log = LogSince(start);
    EXPECT_NE(log.find("Can't load file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading shader"), std::string::npos) << log;
}

TEST(ReplaceInShaders, PairsApplyFromTheGreatestSearchTextDown)
{
    // Inserted c, a, b. Sorted and applied c, b, a: "ab" -> "ac" -> "bc".
    // Applied in insertion order from the end (b, a, c) it would end "bd".
    cRender::ReplaceInShaders("c", "d");
    // Search texts are applied in descending order: "c" first (no match), then "b" (no match in
    // "ab"), then "a".
    cRender::ReplaceInShaders("a", "b");
    cRender::ReplaceInShaders("b", "c");
    Stages s = LoadText("// Vertex shader\nab\n// Fragment shader\nab\n");
    ASSERT_TRUE(s.Ok);
    EXPECT_STREQ(s.Text[V].c_str(), "bc\n");
    EXPECT_STREQ(s.Text[F].c_str(), "bc\n");
}

TEST(ReplaceInShaders, AnExistingSearchTextTakesTheNewText)
{
    cRender::ReplaceInShaders("KEY", "first");
    cRender::ReplaceInShaders("KEY", "second");
    // Replacement matches case-sensitively, so "key" is left alone. Only the second text
    // registered for "KEY" is used.
    Stages s = LoadText("// Vertex shader\nKEY key KEY\n// Fragment shader\n");
    ASSERT_TRUE(s.Ok);
    EXPECT_STREQ(s.Text[V].c_str(), "second key second\n");
}

TEST(ReplaceInShaders, MarkerBecomesIncludeLineThenTemplateText)
{
    // Registered in the template loader's order: marker first, include line next.
    cRender::ReplaceInShaders("//@insert:Pixel2D", "#include \"/Templates/Pixel2D.glsl\"");
    // In descending order, '/' comes before '#'. The marker is therefore replaced by the include
    // line first, and that result is replaced by the declaration next. The "k" keys sort above
    // both and turn "k3" into "x".
    cRender::ReplaceInShaders("#include \"/Templates/Pixel2D.glsl\"", "vec4 PixelToClip(vec3 p);");
    // Inserts k8 down to k0, giving the table nine more entries than the two under test.
    for (int i = 0; i < 9; i++) // a fuller table must still sort '#' keys first
        cRender::ReplaceInShaders(cStr::Format("k%d", 8 - i).c_str(), "x");
    Stages s = LoadText("// Vertex shader\n//@insert:Pixel2D\nk3\n// Fragment shader\n");
    ASSERT_TRUE(s.Ok);
    EXPECT_STREQ(s.Text[V].c_str(), "vec4 PixelToClip(vec3 p);\nx\n");
}

TEST(AutoConst, NamesByIndex)
{
    // Matching is exact and case-sensitive: a different case or an extra letter gives -1.
    EXPECT_EQ(cRender::AutoConst::FromString("g_TimeSec"), 15);
    EXPECT_EQ(cRender::AutoConst::FromString("g_timesec"), -1);
    EXPECT_EQ(cRender::AutoConst::FromString("g_TimeSecs"), -1);
    EXPECT_EQ(cRender::AutoConst::FromString(nullptr), -1);
    // Valid indexes run from 0 to 20. Anything outside that range has no name and returns null.
    EXPECT_EQ(cRender::AutoConst::ToString(21), nullptr);
    EXPECT_EQ(cRender::AutoConst::ToString(-1), nullptr);
    EXPECT_STREQ(cRender::AutoConst::ToString(0), "g_ViewportWidth");
    EXPECT_STREQ(cRender::AutoConst::ToString(20), "g_TextureMatrix3");
    for (int i = 0; i < 21; i++)
        EXPECT_EQ(cRender::AutoConst::FromString(cRender::AutoConst::ToString(i)), i);
}

TEST(ShaderRegistry, ReloadRequeriesSamplersThenConstantsThroughEveryOut)
{
    ASSERT_TRUE(cRender::Init(0));
    // The façade keeps these addresses and writes into them again on reload. Static storage keeps
    // them valid after the test returns.
    static int constID = -7, samplerID = -7;
    cRender::GetShaderConstID(3, "c_Color", &constID);
    // The same name registered twice stays two entries, so the reload queries "c_Color" twice.
    cRender::GetShaderConstID(3, "c_Color", &constID);
    cRender::GetSamplerID(3, "s_Texture", &samplerID);
    // A null out pointer registers nothing, but the back end's answer is still returned.
    EXPECT_EQ(cRender::GetShaderConstID(3, "c_Other", nullptr), 0); // not registered
    // Overwriting both IDs proves that the reload wrote the fresh 0 answers back through the
    // stored pointers.
    constID = samplerID = 99;
    cRenderRecorder::Calls.clear();
    cRender::ReloadShaders();
    std::vector<std::string> expected = {"ReloadShaders", "GetSamplerID 3 s_Texture",
                                         "GetShaderConstID 3 c_Color", "GetShaderConstID 3 c_Color"};
    EXPECT_EQ(cRenderRecorder::Calls, expected);
    EXPECT_EQ(constID, 0);
    EXPECT_EQ(samplerID, 0);
    cRender::Free();
}

TEST(LoadShaderFromCache, AlwaysFalse)
{
    cFile a, b;
    EXPECT_FALSE(cRender::Stub::LoadShaderFromCache("Colored", "", &a, &b));
}
