// The textured and cube quads of the bound shader draw only when that shader
// takes the layout they write: a wider one would make the draw read past
// their four vertices. Against the recording back end, which uploads the
// bound format's stride times the count, as GL does.
#include <string>
#include <vector>

#include "cDrawRecorder.h"
#include "render/cFrustum.h"

namespace quorl
{
namespace
{

enum Member
{
    TexturedQuad,
    CubeQuad
};

void Draw(Member m)
{
    if (m == TexturedQuad)
    {
        cRender::FillRectangleTexturedCurShaderArgs a{false, 0, 0, 1};
        cRender::FillRectangleTexturedCurShader(cRect(0, 0, 10, 10), a);
    }
    else
    {
        cFrustum f;
        for (int k = 0; k < 8; k++)
            f.Points[k] = cVec3(float(k), 0, 1);
        cRender::FillRectangleCubeCurShader(cRect(0, 0, 10, 10), 0.5f, f);
    }
}

struct Case
{
    Member member;
    const char* shader;
    int* format; // the bound shader's layout
    bool draws;
};

std::vector<Case> Cases()
{
    return {
        {TexturedQuad, "AsTextured", &cVertex::PositionTextured::FormatID, true},
        {TexturedQuad, "AsOnly", &cVertex::PositionOnly::FormatID, false},
        {TexturedQuad, "AsNormal", &cVertex::PositionNormal::FormatID, false},
        {TexturedQuad, "AsNormalTextured", &cVertex::PositionNormalTextured::FormatID, false},
        {CubeQuad, "AsNormal", &cVertex::PositionNormal::FormatID, true},
        {CubeQuad, "AsTextured", &cVertex::PositionTextured::FormatID, false},
        {CubeQuad, "AsColored", &cVertex::PositionColored::FormatID, false},
        {CubeQuad, "AsNormalTextured", &cVertex::PositionNormalTextured::FormatID, false},
    };
}

TEST_F(DrawTest, CurShaderQuadsDrawOnlyForTheirLayout)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cRender::SetWireframe(true);
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(std::string(c.member == TexturedQuad ? "textured " : "cube ") + c.shader);
        cRender::SetShader(cRender::GetShaderID(c.shader, *c.format, nullptr, nullptr));
        ASSERT_EQ(cRender::GetCurShaderVertexFormat(), *c.format);
        cDrawRecorder::Forget();
        if (c.draws)
        {
            Draw(c.member);
            const cDrawRecord& d = OnlyDraw();
            EXPECT_EQ(d.VertexCount, 4);
            EXPECT_EQ(d.Bytes.size(), 4u * (c.member == TexturedQuad ? sizeof(cVertex::PositionTextured)
                                                                     : sizeof(cVertex::PositionNormal)));
        }
        else
        {
            EXPECT_DEBUG_DEATH(Draw(c.member), "");
            EXPECT_TRUE(cDrawRecorder::Draws.empty());
            // Nothing is touched either: wireframe stays as it was.
            EXPECT_TRUE(cDrawRecorder::Only("SetWireframe").empty());
        }
        EXPECT_TRUE(cRender::GetWireframe());
    }
}

TEST_F(DrawTest, CurShaderQuadsWithoutShaderDrawNothing)
{
    cRender::SetShader(-1);
    ASSERT_EQ(cRender::GetCurShaderVertexFormat(), -1);
    for (Member m : {TexturedQuad, CubeQuad})
    {
        cDrawRecorder::Forget();
        Draw(m);
        EXPECT_TRUE(cDrawRecorder::Draws.empty()) << m;
    }
}

} // namespace
} // namespace quorl
