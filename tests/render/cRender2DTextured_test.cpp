// Icons and textured quads against the recording back end: atlas cells and
// their texture coordinates, indices outside the atlas, the state constants,
// the kinds by dimension and their shader variants, the cube cross's cells,
// FlipV and wireframe.
#include <climits>
#include <string>
#include <vector>

#include "cConstRecorder.h"
#include "render/cFrustum.h"

namespace quorl
{
namespace
{
using VT = cVertex::PositionTextured;

void Disturb()
{
    // Same reset as in the gradient tests: blend 3, depth 5 and cull Back stay set, and the log is
    // cleared.
    cRender::SetBlendState(3);
    cRender::SetDepthState(5);
    cRender::SetCullMode(cCullMode::Back);
    cDrawRecorder::Forget();
}

std::string Const(const char* name)
{
    // Joins the value of every matching constant, each followed by ";". Repeated uploads therefore
    // show, and "" means the constant was never set.
    std::string out;
    for (const std::string& s : cConstRecorder::Consts())
        if (s.compare(0, strlen(name) + 1, std::string(name) + " ") == 0)
            out += s.substr(strlen(name) + 1) + ";";
    return out;
}

TEST_F(DrawTest, IconCellsAndStates)
{
    cConstRecorder::Texs[7] = {256, 128, 1, false};
    Disturb();
    // Icon 10 with 8 cells a row is column 2, row 1. u runs 64/256 = 0.25 to 96/256 = 0.375. Rows
    // count from the image top with v flipped, so v = 1 - 32/128 = 0.75 to 1 - 64/128 = 0.5.
    cRender::DrawIcon(cRect(10, 20, 42, 52), 7, 10, cRender::IconState::Normal, 0.5f, 32, 32);
    const cDrawRecord& d = OnlyDraw();
    EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "IconUI");
    ASSERT_EQ(d.VertexCount, 4);
    const float expect[4][4] = {
        {10, 52, 0.25f, 0.75f}, {10, 20, 0.25f, 0.5f}, {42, 20, 0.375f, 0.5f}, {42, 52, 0.375f, 0.75f}};
    for (int i = 0; i < 4; i++)
    {
        VT v = d.Vertex<VT>(i);
        EXPECT_EQ(v.Pos.x, expect[i][0]);
        EXPECT_EQ(v.Pos.y, expect[i][1]);
        EXPECT_EQ(v.TexCoord.x, expect[i][2]) << i;
        EXPECT_EQ(v.TexCoord.y, expect[i][3]) << i;
    }
    EXPECT_EQ(d.Indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(cDrawRecorder::Only("SetBlendState"), std::vector<std::string>{"SetBlendState 1"});
    EXPECT_EQ(cDrawRecorder::Only("SetDepthState"), std::vector<std::string>{"SetDepthState -1"});
    // The sampler call names texture 7.
    EXPECT_EQ(cDrawRecorder::Only("SetSamplerState"), std::vector<std::string>{"SetSamplerState 7 2"});
    EXPECT_EQ(Const("c_Alpha"), "0.5;");

    struct Case
    {
        int state;
        const char *disabled, *hot;
    } cases[] = {{0, "0;", "0;"}, {1, "1;", "0;"}, {2, "0;", "1;"}, {3, "0;", "0;"}};
    for (const Case& c : cases)
    {
        Disturb();
        cRender::DrawIcon(cRect(0, 0, 8, 8), 7, 0, static_cast<cRender::IconState::Enum>(c.state), 1, 32, 32);
        EXPECT_EQ(Const("c_Disabled"), c.disabled) << c.state;
        EXPECT_EQ(Const("c_Hot"), c.hot) << c.state;
    }
}

TEST_F(DrawTest, IconsThatCannotBeCutDrawNothing)
{
    cConstRecorder::Texs[7] = {256, 128, 1, false};
    cConstRecorder::Texs[8] = {0, 0, 1, false};
    Disturb();
    // 256 / 300 gives 0 cells a row, so no cell can be cut.
    cRender::DrawIcon(cRect(0, 0, 8, 8), 7, 0, cRender::IconState::Normal, 1, 300, 32); // perRow 0
    cRender::DrawIcon(cRect(0, 0, 8, 8), 8, 0, cRender::IconState::Normal, 1, 32, 32);  // no texture
    cRender::DrawIcon(cRect(0, 0, 8, 8), 7, 0, cRender::IconState::Normal, 1, 0, 32);   // width 0
    cRender::DrawIcon(cRect(0, 0, 8, 8), 7, 0, cRender::IconState::Normal, 1, 32, 0);   // height 0
    cRender::DrawIcon(cRect(0, 0, 8, 8), 7, 0, cRender::IconState::Normal, 1, -4, 32);
    // Every bad input returns before any state is set, so nothing at all is recorded.
    EXPECT_TRUE(cDrawRecorder::Calls.empty());
}

// 256 x 128 with 32 x 32 icons: 8 a row, 4 rows, icons 0..31.
TEST_F(DrawTest, IconIndicesOutsideTheAtlasDrawNothing)
{
    cConstRecorder::Texs[7] = {256, 128, 1, false};
    Disturb();
    // Icon 31 is column 7, row 3. Its v runs 1 - 96/128 = 0.25 down to 0.
    cRender::DrawIcon(cRect(0, 0, 8, 8), 7, 31, cRender::IconState::Normal, 1, 32, 32);
    const cDrawRecord& d = OnlyDraw();
    ASSERT_EQ(d.VertexCount, 4);
    EXPECT_EQ(d.Vertex<VT>(0).TexCoord, cVec2(0.875f, 0.25f)); // top left of the last cell
    EXPECT_EQ(d.Vertex<VT>(2).TexCoord, cVec2(1.0f, 0.0f));    // its bottom right

    struct Case
    {
        int index, iconHeight;
    } cases[] = {{32, 32},      {-1, 32},     {-8, 32}, {INT_MAX, 32}, {INT_MIN, 32},
                 {1 << 28, 32}, {INT_MAX, 1}, {0, 129}, {8, 100}};
    for (const Case& c : cases)
    {
        Disturb();
        cRender::DrawIcon(cRect(0, 0, 8, 8), 7, c.index, cRender::IconState::Normal, 1, 32, c.iconHeight);
        EXPECT_TRUE(cDrawRecorder::Calls.empty()) << c.index << " " << c.iconHeight;
    }
}

cRender::FillRectangleTexturedArgs Args()
{
    cRender::FillRectangleTexturedArgs a;
    // Alpha -1 means no override: no OVERRIDE_ALPHA define and no c_Alpha upload. Any value of 0
    // or more, 0 included, sets both.
    a.DepthStateID = -1;
    a.Z = 0;
    a.Alpha = -1;
    a.AlphaChannelAsColor = false;
    a.SamplerStateID = -1;
    a.FaceIndex = 0;
    return a;
}

TEST_F(DrawTest, TexturedKindsPickTheirVariants)
{
    cConstRecorder::Texs[1] = {256, 1, 1, false};
    cConstRecorder::Texs[2] = {256, 256, 1, false};
    cConstRecorder::Texs[3] = {16, 16, 16, false};
    // The kind comes from these dimensions: {256,1,1} gives 1D, {256,256,1} 2D, {16,16,16} 3D and
    // depth 0 cube.
    cConstRecorder::Texs[4] = {16, 16, 0, false};
    struct Case
    {
        int tex;
        float alpha;
        bool asColor;
        const char* defines;
        const char* alphaConst;
    } cases[] = {
        {1, -1, false, "#define SRC_1D", ""},
        {1, -1, true, "#define SRC_1D", ""},
        {1, 0.5f, true, "#define SRC_1D\n#define OVERRIDE_ALPHA", "0.5;"},
        {2, -1, false, "#define SRC_2D", ""},
        {2, -1, true, "#define SRC_2D\n#define ALPHA_CHANNEL_AS_COLOR", ""},
        {2, 0.25f, false, "#define SRC_2D\n#define OVERRIDE_ALPHA", "0.25;"},
        {2, 0.25f, true, "#define SRC_2D\n#define OVERRIDE_ALPHA\n#define ALPHA_CHANNEL_AS_COLOR", "0.25;"},
        {3, -1, true, "#define SRC_3D", ""},
        {3, 1, false, "#define SRC_3D\n#define OVERRIDE_ALPHA", "1;"},
        {3, 1, true, "#define SRC_3D\n#define OVERRIDE_ALPHA\n#define ALPHA_CHANNEL_AS_COLOR", "1;"},
        {4, -1, false, "#define SRC_CUBE", ""},
        {4, -1, true, "#define SRC_CUBE\n#define ALPHA_CHANNEL_AS_COLOR", ""},
        {4, 0, false, "#define SRC_CUBE\n#define OVERRIDE_ALPHA\n", "0;"},
        {4, 0, true, "#define SRC_CUBE\n#define OVERRIDE_ALPHA\n#define ALPHA_CHANNEL_AS_COLOR", "0;"},
    };
    for (const Case& c : cases)
    {
        Disturb();
        cRender::FillRectangleTexturedArgs a = Args();
        a.Alpha = c.alpha;
        a.AlphaChannelAsColor = c.asColor;
        // Face 3 lies within 0..5, so a single face is drawn and uploaded as an int. Only the cube
        // kind takes c_FaceIndex.
        a.FaceIndex = 3;
        a.Z = 0.5f;
        cRender::FillRectangleTextured(cRect(0, 0, 10, 10), c.tex, a);
        const cDrawRecord& d = OnlyDraw();
        EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Name, "TexturedUI");
        EXPECT_EQ(cDrawRecorder::Shaders[d.Shader].Defines, c.defines) << c.tex << " " << c.alpha;
        EXPECT_EQ(Const("c_Alpha"), c.alphaConst) << c.tex << " " << c.alpha;
        EXPECT_EQ(Const("c_FaceIndex"), c.tex == 4 ? "int 3;" : "") << c.tex;
        EXPECT_EQ(d.Vertex<VT>(0).Pos.z, 0.5f);
        EXPECT_EQ(d.Vertex<VT>(0).TexCoord.y, 0.0f); // never flipped with GL
        // Textured fills never set the blend state here but do force cull 0.
        EXPECT_EQ(cDrawRecorder::Only("SetBlendState").size(), 0u);
        EXPECT_EQ(cDrawRecorder::Only("SetCullMode"), std::vector<std::string>{"SetCullMode 0"});
    }
    // 13 distinct variants, the cube override one different by its newline.
    std::set<std::string> variants;
    // The only repeated defines string among the fourteen cases is the plain SRC_1D of the first
    // two.
    for (const auto& s : cDrawRecorder::Shaders)
        if (s.Name == "TexturedUI") variants.insert(s.Defines);
    EXPECT_EQ(variants.size(), 13u);

    // A texture of no known kind: states set, nothing drawn.
    cConstRecorder::Texs[5] = {4, 4, -1, false};
    Disturb();
    cRender::FillRectangleTextured(cRect(0, 0, 10, 10), 5, Args());
    EXPECT_TRUE(cDrawRecorder::Draws.empty());
    EXPECT_EQ(cDrawRecorder::Only("SetDepthState"), std::vector<std::string>{"SetDepthState -1"});
}

TEST_F(DrawTest, CubeCrossCells)
{
    cConstRecorder::Texs[4] = {16, 16, 0, false};
    // Faces 6 and -1 lie outside 0..5, and each draws the whole six-face cross.
    for (int face : {6, -1})
    {
        Disturb();
        cRender::FillRectangleTexturedArgs a = Args();
        a.FaceIndex = face;
        cRender::FillRectangleTextured(cRect(0, 0, 400, 300), 4, a);
        ASSERT_EQ(cDrawRecorder::Draws.size(), 6u);
        // The faces are drawn in the order 1, 4, 0, 5, 2, 3.
        EXPECT_EQ(Const("c_FaceIndex"), "int 1;int 4;int 0;int 5;int 2;int 3;");
        // Cells are 400/4 by 300/4 = 100 x 75. The three-row cross, 225 high, is centred with
        // offset 37.5, so rows start at 37.5, 112.5 and 187.5, which the expected values show
        // rounded up. The middle row holds four cells, with one above and one below at x 100.
        const float cells[6][2] = {{0, 113}, {100, 113}, {200, 113}, {300, 113}, {100, 188}, {100, 38}};
        for (int i = 0; i < 6; i++)
        {
            const cDrawRecord& d = cDrawRecorder::Draws[i];
            EXPECT_EQ(d.Vertex<VT>(0).Pos.x, cells[i][0]) << i;
            EXPECT_EQ(d.Vertex<VT>(0).Pos.y, cells[i][1]) << i;
            EXPECT_EQ(d.Vertex<VT>(2).Pos.x, cells[i][0] + 100) << i;
            EXPECT_EQ(d.Vertex<VT>(2).Pos.y, cells[i][1] + 75) << i;
        }
    }
}

TEST_F(DrawTest, CurShaderQuadFlipsAndKeepsWireframe)
{
    // The variant is registered, then bound by name. The quad draws with whatever shader is bound.
    cRender::GetShaderID("TexturedUI", cVertex::PositionTextured::FormatID, "#define SRC_2D", nullptr);
    cRender::SetShader(cDrawRecorder::ShaderID("TexturedUI"));
    cRender::SetWireframe(true);
    for (bool flip : {false, true})
    {
        Disturb();
        cRender::FillRectangleTexturedCurShaderArgs a{flip, 0.25f, 0.1f, 0.9f};
        cRender::FillRectangleTexturedCurShader(cRect(1, 2, 3, 4), a);
        const cDrawRecord& d = OnlyDraw();
        // This quad's order is (Min, Min), (Max, Min), (Max, Max), (Min, Max). FlipV swaps v
        // between 0 and 1, while u spans the given 0.1..0.9.
        const float expect[4][4] = {{1, 2, 0.1f, flip ? 1.0f : 0.0f},
                                    {3, 2, 0.9f, flip ? 1.0f : 0.0f},
                                    {3, 4, 0.9f, flip ? 0.0f : 1.0f},
                                    {1, 4, 0.1f, flip ? 0.0f : 1.0f}};
        for (int i = 0; i < 4; i++)
        {
            VT v = d.Vertex<VT>(i);
            EXPECT_EQ(v.Pos.x, expect[i][0]);
            EXPECT_EQ(v.Pos.y, expect[i][1]);
            EXPECT_EQ(v.Pos.z, 0.25f);
            EXPECT_EQ(v.TexCoord.x, expect[i][2]);
            EXPECT_EQ(v.TexCoord.y, expect[i][3]) << flip << i;
        }
        EXPECT_EQ(cDrawRecorder::Only("SetWireframe"),
                  (std::vector<std::string>{"SetWireframe 0", "SetWireframe 1"}));
        EXPECT_TRUE(cDrawRecorder::Only("SetShader").empty());
    }
    EXPECT_TRUE(cRender::GetWireframe());
}

TEST_F(DrawTest, CubeQuadTakesFrustumDirections)
{
    cRender::GetShaderID("Cube", cVertex::PositionNormal::FormatID, nullptr, nullptr);
    cRender::SetShader(cDrawRecorder::ShaderID("Cube"));
    cFrustum f;
    // Point k is (k, 2k, k²).
    for (int k = 0; k < 8; k++)
        f.Points[k] = cVec3(float(k), float(2 * k), float(k * k));
    Disturb();
    cRender::FillRectangleCubeCurShader(cRect(0, 0, 10, 20), 0.5f, f);
    const cDrawRecord& d = OnlyDraw();
    ASSERT_EQ(d.VertexCount, 4);
    const float pos[4][2] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    for (int k = 0; k < 4; k++)
    {
        cVertex::PositionNormal v = d.Vertex<cVertex::PositionNormal>(k);
        EXPECT_EQ(v.Pos.x, pos[k][0]);
        EXPECT_EQ(v.Pos.y, pos[k][1]);
        EXPECT_EQ(v.Pos.z, 0.5f);
        EXPECT_EQ(v.Normal.x, 4.0f);
        EXPECT_EQ(v.Normal.y, 8.0f);
        // Each normal is point k+4 minus point k with z negated. For k = 0 that is (4, 8, -16).
        EXPECT_EQ(v.Normal.z, -float((k + 4) * (k + 4) - k * k)) << k;
    }
}

} // namespace
} // namespace quorl
