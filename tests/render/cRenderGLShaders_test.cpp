// GL back end, shader build, templates and reload, on real GL (Xvfb, Mesa,
// with the shading-language include extension): lookups, the path rule,
// stage sources as GL holds them, build failures with their logs, the
// uniform scan, binding and in-place reload. Pixels check what draws.
#include "cRenderGLTestKit.h"

#include "render/cVertex.h"

using namespace quorl;
using glkit::FlatShader;
using glkit::TemplateShader;

namespace
{
// Blue, or green with the define A.
const char* const DefinesShader = R"(// One colour chosen by a define.

// Vertex shader
in vec3 Pos;

void main()
{
    gl_Position = vec4(Pos, 1.0);
}

// Fragment shader
out vec4 FragColor;

void main()
{
#ifdef A
    FragColor = vec4(0.0, 1.0, 0.0, 1.0);
#else
    FragColor = vec4(0.0, 0.0, 1.0, 1.0);
#endif
}
)";

// Its vertex and fragment stages are whole and only the geometry body fails to compile, so a build
// that drops the failed stage still has a program that draws the vertex colour.
const char* const BrokenGeometryShader = R"(// A geometry stage that does not compile.

// Vertex shader
in vec3 Pos;
in vec4 Color;
out vec4 vColor;

void main()
{
    gl_Position = vec4(Pos, 1.0);
    vColor = Color;
}

// Geometry shader
void main() { no such thing; }

// Fragment shader
in vec4 vColor;
out vec4 FragColor;

void main()
{
    FragColor = vColor;
}
)";

// The #error message carries a percent sign, so the case using this file can check that the
// compile log is passed on with '%' turned into 'P' in both the errors string and the log.
const char* const BrokenFragmentShader = R"(// A fragment stage that does not compile.

// Vertex shader
in vec3 Pos;

void main()
{
    gl_Position = vec4(Pos, 1.0);
}

// Fragment shader
out vec4 FragColor;

void main()
{
#error 100% broken
}
)";

// Uniforms of every kind the scan sorts: two samplers (their names sort the
// other way round than they are declared), an array, an automatic constant
// and plain constants.
const char* const UniformsShader = R"(// Every kind of uniform, each one used.

// Vertex shader
in vec3 Pos;
uniform float c_Scale[3];
uniform float g_TimeSec;

void main()
{
    gl_Position = vec4(Pos * (c_Scale[0] + c_Scale[2] + g_TimeSec), 1.0);
}

// Fragment shader
out vec4 FragColor;
uniform sampler2D s_Zeta;
uniform sampler2D s_Alpha;
uniform vec4 c_Tint;

void main()
{
    FragColor = c_Tint + texture(s_Zeta, vec2(0.5)) + texture(s_Alpha, vec2(0.5));
}
)";

// The //@insert marker names a template no file supplies, so PixelToClip is never defined and the
// build must fail.
const char* const MissingTemplateShader = R"(// A template marker with no template behind it.

// Vertex shader
//@insert:NoSuchTemplate
in vec3 Pos;

void main()
{
    gl_Position = PixelToClip(Pos);
}

// Fragment shader
out vec4 FragColor;

void main()
{
    FragColor = vec4(1.0);
}
)";

// Packed as ReadPixel returns them, red in the low byte and alpha in the high byte: the shader
// writing vec4(0, 0, 1, 1) reads back as Blue, 0xFFFF0000.
const unsigned Red = 0xFF0000FFu, Green = 0xFF00FF00u, Blue = 0xFFFF0000u, Black = 0xFF000000u;

std::string SourceOf(GLuint shader)
{
    GLint length = 0;
    // GL_SHADER_SOURCE_LENGTH counts the terminating null, so a 10-character source reports 11.
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string text(static_cast<size_t>(length), '\0');
    glGetShaderSource(shader, length, nullptr, &text[0]);
    // Cuts the string at the first null, which drops the terminator GL wrote into the last byte.
    text.resize(strlen(text.c_str()));
    return text;
}

// SetUpFiles lays down every shader file the cases ask for by name; Get and DrawCentre wrap the
// back end's lookup and a single draw so each case states only what differs.
class Shaders : public glkit::GLTest
{
  protected:
    void SetUpFiles() override
    {
        glkit::WriteFile("data/Shaders/Flat.glsl", FlatShader);
        glkit::WriteFile("data/Shaders/Defines.glsl", DefinesShader);
        glkit::WriteFile("data/Shaders/BrokenGeometry.glsl", BrokenGeometryShader);
        glkit::WriteFile("data/Shaders/BrokenFragment.glsl", BrokenFragmentShader);
        glkit::WriteFile("data/Shaders/Uniforms.glsl", UniformsShader);
        glkit::WriteFile("data/Shaders/Template.glsl", TemplateShader);
        glkit::WriteFile("data/Shaders/MissingTemplate.glsl", MissingTemplateShader);
        // The Pixel2D template and the Colored shader come from the repository, not from text in
        // this file.
        glkit::CopyRepoFile("data/Shaders/Templates/Pixel2D.glsl");
        glkit::CopyRepoFile("data/Shaders/Colored.glsl");
    }
    // Defaults to the PositionColored format with no defines and no error string, which is what
    // most cases want.
    static int Get(const char* name, const char* defines = nullptr, cStr* errors = nullptr,
                   int format = cVertex::PositionColored::FormatID)
    {
        return cRender::GetShaderID(name, format, defines, errors);
    }
    // Draws a full-viewport triangle with the shader and reads the centre.
    static unsigned DrawCentre(int shader, unsigned color = Red)
    {
        cVertex::PositionColored v[3];
        glkit::FullTriangle(v, color);
        // The same three positions without colour, for shaders whose vertex format is
        // PositionOnly.
        cVertex::PositionOnly p[3] = {{v[0].Pos}, {v[1].Pos}, {v[2].Pos}};
        // The vertex data must be laid out in the bound shader's format, so the draw passes p or v
        // to match it.
        bool only = s_Shaders[shader].VertexFormat == cVertex::PositionOnly::FormatID;
        // Clearing to black first means a draw that writes nothing reads Black, not the colour
        // left by an earlier draw in the same case.
        ClearTo(0, 0, 0);
        cRender::SetShader(shader);
        cRender::DrawArrays(cTopology::TriangleList, only ? static_cast<const void*>(p) : v, 3);
        return ReadPixel(32, 32);
    }
};
} // namespace

// The shared key is the name without regard to case, the defines and the vertex format; AddShader
// builds anew even for a key Get would share, and an empty name, a null name or an unknown format
// gives -1.
TEST_F(Shaders, EqualRequestsShareAShaderOtherDefinesOrFormatsBuildAnother)
{
    int a = Get("Flat");
    ASSERT_GE(a, 0);
    EXPECT_EQ(Get("Flat"), a);
    EXPECT_EQ(Get("FLAT"), a);
    EXPECT_EQ(Get("Flat", ""), a); // null defines count as empty
    int b = Get("Flat", "#define B");
    EXPECT_NE(b, a);
    EXPECT_EQ(Get("flat", "#define B"), b);
    int c = Get("Flat", nullptr, nullptr, cVertex::PositionColoredTextured::FormatID);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(cRender::AddShader("Flat", cVertex::PositionColored::FormatID, nullptr), c + 1);
    EXPECT_EQ(Get(""), -1);
    EXPECT_EQ(Get(nullptr), -1);
    EXPECT_EQ(Get("Flat", nullptr, nullptr, 99), -1);
    // The table records the path the file was found at: data/Shaders/, then the name, then .glsl.
    EXPECT_STREQ(s_Shaders[a].FileName.c_str(), "data/Shaders/Flat.glsl");
}

// A name is looked for under data/Shaders first and then as a bare path; a name starting with
// UserPrefs is looked for only at its own path.
TEST_F(Shaders, PathRuleFallsBackToTheBareNameButNotForUserPrefs)
{
    glkit::WriteFile("Loose.glsl", FlatShader);
    int loose = Get("Loose");
    ASSERT_GE(loose, 0);
    EXPECT_STREQ(s_Shaders[loose].FileName.c_str(), "Loose.glsl");

    glkit::WriteFile("UserPrefs/Shaders/Mine.glsl", FlatShader);
    int mine = Get("UserPrefs/Shaders/Mine");
    ASSERT_GE(mine, 0);
    EXPECT_STREQ(s_Shaders[mine].FileName.c_str(), "UserPrefs/Shaders/Mine.glsl");

    // A missing UserPrefs shader is looked for once, not twice at one path.
    glkit::LogMark mark;
    EXPECT_EQ(Get("UserPrefs/Shaders/Gone"), -1);
    // Taking the log from the mark keeps lines written by earlier steps out of the count.
    std::string log = mark.Since();
    size_t first = log.find("Can't load file");
    ASSERT_NE(first, std::string::npos) << log;
    // A second "Can't load file" after the first would mean the same path was tried twice.
    EXPECT_EQ(log.find("Can't load file", first + 1), std::string::npos) << log;
}

TEST_F(Shaders, AnEmptyVertexOrFragmentStageFailsTheBuildNamingFileAndStage)
{
    const std::string vertex =
        "// Vertex shader\nin vec3 Pos;\nvoid main() { gl_Position = vec4(Pos, 1.0); }\n";
    const std::string fragment =
        "// Fragment shader\nout vec4 FragColor;\nvoid main() { FragColor = vec4(1.0); }\n";
    struct Case
    {
        const char* Name;
        std::string Text;
        // The stage word that the expected message names.
        const char* Stage;
    } cases[] = {
        {"EmptyVertexLast", fragment + "// Vertex shader", "vertex"},
        {"EmptyVertexBeforeFragment", "// Vertex shader\n" + fragment, "vertex"},
        {"EmptyFragmentLast", vertex + "// Fragment shader", "fragment"},
        {"EmptyFragmentAfterItsMarkerLine", vertex + "// Fragment shader, nothing else\n", "fragment"},
    };
    for (const Case& c : cases)
    {
        glkit::WriteFile(std::string("data/Shaders/") + c.Name + ".glsl", c.Text);
        glkit::LogMark mark;
        EXPECT_EQ(Get(c.Name), -1) << c.Name;
        EXPECT_EQ(cRender::AddShader(c.Name, cVertex::PositionColored::FormatID, nullptr), -1) << c.Name;
        // For EmptyVertexLast this reads: Shader file "data/Shaders/EmptyVertexLast.glsl" has an
        // empty vertex shader.
        std::string expected = std::string("Shader file \"data/Shaders/") + c.Name + ".glsl\" has an empty " +
                               c.Stage + " shader.";
        EXPECT_NE(mark.Since().find(expected), std::string::npos) << c.Name << ": " << mark.Since();
    }
    // No failed build, through Get or through AddShader, leaves an entry behind.
    EXPECT_EQ(s_Shaders.Count(), 0);
}

// A file with no stage markers, and a file with a vertex stage but no fragment marker at all, are
// both reported as holding no shader; this differs from a marker with an empty body.
TEST_F(Shaders, AFileThatHoldsNoShaderIsSaidToAndNotCalledMissing)
{
    glkit::WriteFile("data/Shaders/Notes.glsl", "just some words\n");
    glkit::WriteFile("data/Shaders/OnlyVertex.glsl", "// Vertex shader\nvoid main() {}\n");
    for (const char* name : {"Notes", "OnlyVertex"})
    {
        glkit::LogMark mark;
        EXPECT_EQ(Get(name), -1) << name;
        std::string log = mark.Since();
        EXPECT_NE(log.find(std::string("Shader file \"data/Shaders/") + name + ".glsl\" holds no shader."),
                  std::string::npos)
            << log;
        // A file that exists but holds no shader is not reported as missing, even though the
        // lookup then goes on to the bare name.
        EXPECT_EQ(log.find("Can't load file"), std::string::npos) << log;
    }

    // The bare name is still the fallback when it is there.
    glkit::WriteFile("Notes.glsl", FlatShader);
    int sh = Get("Notes");
    ASSERT_GE(sh, 0);
    EXPECT_STREQ(s_Shaders[sh].FileName.c_str(), "Notes.glsl");

    // A missing file is still called missing, at both paths.
    glkit::LogMark mark;
    EXPECT_EQ(Get("Nowhere"), -1);
    std::string log = mark.Since();
    EXPECT_NE(log.find("Can't load file \"data/Shaders/Nowhere.glsl\""), std::string::npos) << log;
    // When neither path exists, each one tried is logged.
    EXPECT_NE(log.find("Can't load file \"Nowhere.glsl\""), std::string::npos) << log;
    EXPECT_EQ(log.find("holds no shader"), std::string::npos) << log;
}

TEST_F(Shaders, StageSourcesCarryVersionMacrosNormalisedDefinesAndLine)
{
    // Carriage returns and blank lines in the defines are dropped, so this reaches the source as
    // the single line "#define A".
    int sh = Get("Defines", "\r\n#define A\r\n\r\n");
    ASSERT_GE(sh, 0);
    std::string vs = SourceOf(s_Shaders[sh].VertexShader);
    // rfind from position 0 returning 0 is a starts-with test. The prelude is the version, the
    // include extension, the saturate and lerp macros, the defines, then #line with the marker's
    // line in the file: 3 for the vertex marker.
    EXPECT_EQ(vs.rfind("#version 140\n#extension GL_ARB_shading_language_include : require\n"
                       "#define saturate(x) clamp(x, 0.0, 1.0)\n#define lerp mix\n#define A\n#line 3\n",
                       0),
              0u)
        << vs;
    EXPECT_EQ(DrawCentre(sh), Green);
    int plain = Get("Defines");
    std::string fs = SourceOf(s_Shaders[plain].FragmentShader);
    // With no defines, #line follows the lerp macro directly; 11 is the file line of the fragment
    // marker in DefinesShader.
    EXPECT_NE(fs.find("#define lerp mix\n#line 11\n"), std::string::npos) << fs;
    // Green with A and blue without show that the defines reach the fragment stage as well.
    EXPECT_EQ(DrawCentre(plain), Blue);
}

TEST_F(Shaders, ABrokenGeometryStageLeavesAWorkingProgram)
{
    cStr errors;
    int sh = Get("BrokenGeometry", nullptr, &errors);
    ASSERT_GE(sh, 0);
    // The failed geometry stage is left out of the program, and its compile log still goes to
    // errors.
    EXPECT_EQ(s_Shaders[sh].GeometryShader, 0u);
    EXPECT_GT(errors.Length, 0); // the failed stage's log
    EXPECT_EQ(DrawCentre(sh), Red);
}

TEST_F(Shaders, ABrokenFragmentStageFailsWithItsLogInErrorsPercentAsP)
{
    // Text already in errors is kept, and the compile log is added after it.
    cStr errors("before|");
    glkit::LogMark mark;
    EXPECT_EQ(Get("BrokenFragment", nullptr, &errors), -1);
    std::string text = errors.c_str();
    EXPECT_EQ(text.rfind("before|", 0), 0u); // appended, never emptied
    EXPECT_NE(text.find("100P broken"), std::string::npos) << text;
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_NE(mark.Since().find("100P broken"), std::string::npos);
    // A failed fragment stage fails the whole build, and nothing is kept.
    EXPECT_EQ(s_Shaders.Count(), 0);
}

TEST_F(Shaders, UniformScanSortsSamplersStripsArraysAndSetsAutomaticConstantsApart)
{
    // PositionOnly, because this shader's only input is Pos.
    int sh = Get("Uniforms", nullptr, nullptr, cVertex::PositionOnly::FormatID);
    ASSERT_GE(sh, 0);
    const cRenderGL_SHADER& s = s_Shaders[sh];
    ASSERT_EQ(s.Samplers.Count(), 2);
    // Sorted by name, so s_Alpha comes first although s_Zeta is declared first.
    EXPECT_STREQ(s.Samplers[0].Name.c_str(), "s_Alpha");
    EXPECT_STREQ(s.Samplers[1].Name.c_str(), "s_Zeta");
    EXPECT_EQ(s.Samplers[0].Unit + s.Samplers[1].Unit, 1); // units 0 and 1 in scan order
    for (int i = 0; i < 2; i++)
    {
        GLint unit = -1;
        // Each sampler uniform in the program must already hold the unit the scan gave it.
        glGetUniformiv(s.Program, glGetUniformLocation(s.Program, s.Samplers[i].Name.c_str()), &unit);
        EXPECT_EQ(unit, s.Samplers[i].Unit);
    }
    EXPECT_EQ(cRender::GetSamplerID(sh, "s_Alpha", nullptr), 0);
    EXPECT_EQ(cRender::GetSamplerID(sh, "s_Zeta", nullptr), 1);
    // Sampler names are matched with case.
    EXPECT_EQ(cRender::GetSamplerID(sh, "s_alpha", nullptr), -1);

    EXPECT_GE(cRender::GetShaderConstID(sh, "c_Scale", nullptr), 0);
    // The array is registered under its bare name, without the [0] that GL reports for it.
    EXPECT_EQ(cRender::GetShaderConstID(sh, "c_Scale[0]", nullptr), -1);
    EXPECT_GE(cRender::GetShaderConstID(sh, "c_Tint", nullptr), 0);
    // g_TimeSec is an automatic constant, so it is kept in AutoConsts and not found among the
    // plain constants, leaving c_Scale and c_Tint as the two Consts.
    EXPECT_EQ(cRender::GetShaderConstID(sh, "g_TimeSec", nullptr), -1);
    ASSERT_EQ(s.AutoConsts.Count(), 1);
    EXPECT_EQ(s.AutoConsts[0].AutoConst, cRender::AutoConst::TimeSec);
    EXPECT_EQ(s.Consts.Count(), 2);
}

TEST_F(Shaders, SetShaderOfTheBoundIDTouchesNothingAndMinusOneUnbinds)
{
    int sh = Get("Flat");
    cRender::SetShader(sh);
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_CURRENT_PROGRAM)), s_Shaders[sh].Program);
    glUseProgram(0); // behind the back end's back
    cRender::SetShader(sh);
    // SetShader compares the ID against s_CurShaderID and skips GL, so a program changed outside
    // the back end is not restored.
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
    cRender::SetShader(-1);
    EXPECT_EQ(s_CurShaderID, -1);
    cRender::SetShader(sh);
    EXPECT_EQ(static_cast<GLuint>(GetInt(GL_CURRENT_PROGRAM)), s_Shaders[sh].Program);
    // An ID with no shader behind it unbinds, just as -1 does.
    cRender::SetShader(57);
    EXPECT_EQ(s_CurShaderID, -1);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
}

TEST_F(Shaders, FreeingTheBoundShaderUnbindsAndItsIDComesBack)
{
    int a = Get("Flat");
    int b = Get("Defines", nullptr, nullptr, cVertex::PositionOnly::FormatID);
    cRender::SetShader(b);
    // The current vertex format follows whichever shader is bound.
    EXPECT_EQ(cRender::GetCurShaderVertexFormat(), cVertex::PositionOnly::FormatID);
    cRender::SetShader(a);
    EXPECT_EQ(cRender::GetCurShaderVertexFormat(), cVertex::PositionColored::FormatID);
    cRender::FreeShader(a);
    EXPECT_EQ(cRender::GetCurShaderVertexFormat(), -1);
    EXPECT_EQ(s_CurShaderID, -1);
    EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(cRender::GetShaderConstID(a, "x", nullptr), -1);
    // Freeing an ID that is already free does nothing.
    cRender::FreeShader(a); // nothing
    // The freed slot is reused by the next build, so the rebuilt Flat gets a's ID back.
    EXPECT_EQ(Get("Flat"), a);
    EXPECT_NE(b, a);
}

TEST_F(Shaders, TemplateMarkerPullsInTheMappingThroughNamedIncludes)
{
    // With the include extension, the marker becomes a named #include of the template instead of
    // its text.
    ASSERT_TRUE(glExt_Supported::Include);
    glkit::UseViewer(cVec3(0, 0, 5));
    int sh = Get("Template");
    ASSERT_GE(sh, 0);
    // A rectangle 32 pixels wide fills the left half; the right half must stay black.
    DrawPixelRect(sh, 32, 64, Red); // the left half
    EXPECT_EQ(ReadPixel(16, 32), Red);
    EXPECT_EQ(ReadPixel(48, 32), Black);
    std::string vs = SourceOf(s_Shaders[sh].VertexShader);
    EXPECT_NE(vs.find("#include \"/Templates/Pixel2D.glsl\""), std::string::npos) << vs;
}

TEST_F(Shaders, AMissingTemplateFailsTheBuild)
{
    cStr errors;
    EXPECT_EQ(Get("MissingTemplate", nullptr, &errors, cVertex::PositionOnly::FormatID), -1);
    EXPECT_GT(errors.Length, 0);
}

TEST_F(Shaders, TheColouredShaderDrawsThroughTheCamera)
{
    glkit::UseViewer(cVec3(0, 0, 5));
    int sh = Get("Colored");
    ASSERT_GE(sh, 0);
    // Corners 50 units out on each side keep the window's centre inside the triangle as seen from
    // the viewer at z = 5.
    cVertex::PositionColored v[3] = {
        {cVec3(-50, -50, 0), Green}, {cVec3(50, -50, 0), Green}, {cVec3(0, 50, 0), Green}};
    ClearTo(0, 0, 0);
    cRender::SetShader(sh);
    cRender::DrawArrays(cTopology::TriangleList, v, 3);
    EXPECT_EQ(ReadPixel(32, 32), Green);
}

TEST_F(Shaders, ReloadRebuildsInPlaceAndKeepsTheOldProgramOfABrokenFile)
{
    int flat = Get("Flat");
    int defines = Get("Defines", nullptr, nullptr, cVertex::PositionOnly::FormatID);
    // Made and then freed, so the reload has a free slot to pass over.
    int freed = Get("Flat", "#define Z");
    cRender::FreeShader(freed);
    ASSERT_GE(flat, 0);
    ASSERT_GE(defines, 0);
    GLuint oldFlat = s_Shaders[flat].Program;

    // Flat now draws green whatever the vertex colour; Defines no longer compiles.
    std::string green = FlatShader;
    // 19 is the length of "FragColor = vColor;".
    green.replace(green.find("FragColor = vColor;"), 19, "FragColor = vec4(0.0, 1.0, 0.0, 1.0);");
    glkit::WriteFile("data/Shaders/Flat.glsl", green);
    glkit::WriteFile("data/Shaders/Defines.glsl", BrokenFragmentShader);
    GLuint oldDefines = s_Shaders[defines].Program;

    // Starts at -5 so the last check shows the back end wrote through the pointer given to
    // GetShaderConstID; it is static, so a pointer the back end keeps stays valid after the case
    // returns.
    static int tint = -5;
    cRender::GetShaderConstID(defines, "c_None", &tint);
    glkit::LogMark mark;
    cRender::ReloadShaders();
    std::string log = mark.Since();
    std::string rule(60, '-');
    EXPECT_NE(log.find(" * Loading includes from \"data/Shaders/Templates\""), std::string::npos) << log;
    // A rule of 60 dashes opens the first shader's section, and another, found only after that
    // one, comes before the count. The count is 1 because only Flat rebuilt: Defines fails and the
    // freed slot is skipped.
    size_t first = log.find(rule + "\r\n * Loading shader");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(rule + "\r\nReloaded 1 Shaders.\r\n", first + 60), std::string::npos) << log;
    EXPECT_EQ(s_CurShaderID, -1);
    EXPECT_NE(s_Shaders[flat].Program, oldFlat);
    // A file that no longer builds keeps its old program, which still draws blue.
    EXPECT_EQ(s_Shaders[defines].Program, oldDefines);
    EXPECT_EQ(tint, -1);
    EXPECT_EQ(DrawCentre(flat, Red), Green);
    EXPECT_EQ(DrawCentre(defines), Blue); // the old program still draws
    // The rebuild happens in place, so the lookup still returns the same ID.
    EXPECT_EQ(Get("Flat"), flat);
}
