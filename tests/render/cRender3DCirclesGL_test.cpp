// Sectors, circles, discs and cones through the real GL back end (Xvfb,
// Mesa's software GL), read back as pixels from a camera straight down -Z:
// filled figures cover their projected shapes exactly in their colour and
// leave everything outside black; outlines lie on their projected curves.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cRect.h"
#include "core/cVec4.h"
#include "render/cRender.h"
#include "render/cVertex.h"
#include "render/cViewer.h"
// The GL kit last: Xlib's macros clash with the framework's names.
#include "cRenderGLTestKit.h"

namespace
{
using namespace quorl;

const int Size = 160;
const unsigned Black = 0xFF000000u;
const unsigned Red = 0xFF0000FFu, Lime = 0xFF00FF00u, Blue = 0xFFFF0000u, Yellow = 0xFF00FFFFu;

class CirclesGLTest : public glkit::PixelGLTest
{
  protected:
    CirclesGLTest() : PixelGLTest(Size) {}
    void SetUpFiles() override
    {
        glkit::CopyRepoFile("data/Shaders/Colored.glsl");
        // Positions only, one flat colour: the bound shader of the discs.
        glkit::WriteFile("data/Shaders/FlatYellow.glsl", glkit::FlatYellowShader);
    }
    void SetUp() override
    {
        PixelGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Look(cVec3(0, 0, 10));
        cRender::SetDepthState(-1);
        cRender::SetBlendState(-1);
        cRender::SetCullMode(cCullMode::None);
    }

    void Look(const cVec3& eye)
    {
        Viewer->SetLookAtViewProjection(eye, cVec3(0, 0, 0), 60, cRect(0, 0, Size, Size), 0.5f, 100);
        cRender::SetViewer(Viewer);
    }

    // The pixel position of a world point.
    cVec2 At(const cVec3& w) const { return glkit::ScreenPoint(*Viewer, w); }

    // Every pixel whose centre is more than 1.5 px inside the region has the
    // colour, every one more than 1.5 px outside it is black; distance(p)
    // gives the signed distance of p to the region's edge (negative inside).
    static void ExpectRegion(const std::function<float(const cVec2&)>& distance, unsigned color,
                             const char* what)
    {
        const std::vector<unsigned> p = glkit::ReadWindow();
        int inside = 0;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                const float d = distance(cVec2(x + 0.5f, y + 0.5f));
                if (d < -1.5f)
                {
                    inside++;
                    EXPECT_EQ(p[y * Size + x], color) << what << ": " << x << "," << y;
                }
                else if (d > 1.5f)
                {
                    EXPECT_EQ(p[y * Size + x], Black) << what << ": " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 20) << what;
    }

    static float Length(const cVec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

    // Some pixel of the 3 x 3 square around the point has the colour.
    static bool LitNear(const std::vector<unsigned>& p, const cVec2& s, unsigned color)
    {
        const int cx = static_cast<int>(std::floor(s.x)), cy = static_cast<int>(std::floor(s.y));
        for (int y = cy - 1; y <= cy + 1; y++)
            for (int x = cx - 1; x <= cx + 1; x++)
                if (x >= 0 && y >= 0 && x < Size && y < Size && p[y * Size + x] == color) return true;
        return false;
    }

    // The ring of radius r around c is lit all the way round.
    static void ExpectRing(const std::vector<unsigned>& p, const cVec2& c, float r, unsigned color,
                           const char* what)
    {
        for (int k = 0; k < 72; k++)
        {
            const float a = k * 3.14159265f / 36;
            EXPECT_TRUE(LitNear(p, c + cVec2(r * std::cos(a), r * std::sin(a)), color))
                << what << ": ring at " << k * 5 << " degrees";
        }
    }
};

TEST_F(CirclesGLTest, DiscFacingTheViewerCoversItsProjectedCircle)
{
    cRender::FillCircleSolid(cVec3(1, -0.5f, 0), 2, cColor::Red);
    const cVec2 c = At(cVec3(1, -0.5f, 0));
    const float r = At(cVec3(3, -0.5f, 0)).x - c.x;
    ASSERT_GT(r, 20.0f);
    ExpectRegion([&](const cVec2& p) { return Length(p - c) - r; }, Red, "disc");
}

TEST_F(CirclesGLTest, CircleOutlineLiesOnItsProjection)
{
    // Facing the viewer (no normal) and with the normal along the view axis:
    // the same circle on screen.
    const cVec3 normal(0, 0, 1);
    for (const cVec3* n : {static_cast<const cVec3*>(nullptr), &normal})
    {
        glkit::GLTest::ClearTo(0, 0, 0);
        cRender::DrawCircle(cVec3(0, 0, 0), 2, cColor::Lime, n);
        const cVec2 c = At(cVec3(0, 0, 0));
        const float r = At(cVec3(2, 0, 0)).x - c.x;
        const std::vector<unsigned> p = glkit::ReadWindow();
        const char* what = n ? "normal" : "facing";
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                if (p[y * Size + x] == Black) continue;
                EXPECT_EQ(p[y * Size + x], Lime) << what << ": " << x << "," << y;
                EXPECT_NEAR(Length(cVec2(x + 0.5f, y + 0.5f) - c), r, 1.5f) << what << ": " << x << "," << y;
            }
        ExpectRing(p, c, r, Lime, what);
    }
}

TEST_F(CirclesGLTest, SectorFillsItsQuarterInsideItsOutline)
{
    // From +X to +Y: the upper right quarter of the disc on screen, outlined.
    cRender::DrawSector(cVec3(0, 0, 0), 2, cVec3(1, 0, 0), cVec3(0, 1, 0), cColor::Lime, cColor::Red, 5);
    const cVec2 c = At(cVec3(0, 0, 0));
    const float r = At(cVec3(2, 0, 0)).x - c.x;
    // Distance to the quarter's edge: the two radii and the arc.
    ExpectRegion(
        [&](const cVec2& p)
        {
            const cVec2 d = p - c;
            if (d.x >= 0 && d.y >= 0) return std::max(Length(d) - r, -std::min(d.x, d.y));
            const cVec2 q(std::max(d.x, 0.0f), std::max(d.y, 0.0f));
            return Length(d - (Length(q) > r ? q * (r / Length(q)) : q));
        },
        Red, "sector fill");
    // The outline is drawn over the fill in the line colour.
    const std::vector<unsigned> p = glkit::ReadWindow();
    auto litNear = [&](const cVec2& s)
    {
        for (int y = int(s.y) - 1; y <= int(s.y) + 1; y++)
            for (int x = int(s.x) - 1; x <= int(s.x) + 1; x++)
                if (p[y * Size + x] == Lime) return true;
        return false;
    };
    for (int k = 1; k < 10; k++)
    {
        const float t = k / 10.0f, a = t * 1.5707963f;
        EXPECT_TRUE(litNear(c + cVec2(r * t, 0))) << "radius along x at " << t;
        EXPECT_TRUE(litNear(c + cVec2(0, r * t))) << "radius along y at " << t;
        EXPECT_TRUE(litNear(c + cVec2(r * std::cos(a), r * std::sin(a)))) << "arc at " << t;
    }
}

TEST_F(CirclesGLTest, DiscsWithTheBoundShaderCoverTheirCircles)
{
    const cVec3 centres[2] = {cVec3(-2, 0, 0), cVec3(2, 1, 0)};
    const float radii[2] = {1, 1.5f};
    cRender::SetShader(cRender::GetShaderID("FlatYellow", cVertex::PositionOnly::FormatID, nullptr, nullptr));
    cRender::FillCirclesCurShader(centres, radii, 2, cVec3(0, 0, 1), 64);
    cVec2 c[2];
    float r[2];
    for (int i = 0; i < 2; i++)
    {
        c[i] = At(centres[i]);
        r[i] = At(centres[i] + cVec3(radii[i], 0, 0)).x - c[i].x;
    }
    // 64 segments: the polygon lies within r (1 - cos(pi/64)) < 0.1 px of the circle.
    ExpectRegion([&](const cVec2& p) { return std::min(Length(p - c[0]) - r[0], Length(p - c[1]) - r[1]); },
                 Yellow, "discs");
}

TEST_F(CirclesGLTest, ConesSeenAlongTheirAxisCoverTheirBase)
{
    // Tip towards the camera and away from it; along the axis the solid cone
    // covers its base polygon, the wire one draws inside it, its rim included.
    struct Case
    {
        cVec3 Tip, Dir;
    } cases[] = {{cVec3(0, 0, 2), cVec3(0, 0, 1)}, {cVec3(0, 0, -2), cVec3(0, 0, -1)}};
    const int segments = 48;
    const float cosHalf = std::cos(3.14159265f / segments);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << "tip z " << k.Tip.z);
        const cVec3 base = k.Tip - k.Dir * 2;
        const cVec2 c = At(base);
        const float r = At(base + cVec3(2, 0, 0)).x - c.x;

        glkit::GLTest::ClearTo(0, 0, 0);
        cRender::DrawConeSolid(k.Tip, k.Dir, 2, 2, cColor::Blue, segments);
        // Inside the inscribed circle of the rim polygon, outside its circumcircle.
        const std::vector<unsigned> p = glkit::ReadWindow();
        int inside = 0;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                const float d = Length(cVec2(x + 0.5f, y + 0.5f) - c);
                if (d < r * cosHalf - 1.5f)
                {
                    inside++;
                    EXPECT_EQ(p[y * Size + x], Blue) << "solid " << x << "," << y;
                }
                else if (d > r + 1.5f)
                {
                    EXPECT_EQ(p[y * Size + x], Black) << "solid " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 100);

        glkit::GLTest::ClearTo(0, 0, 0);
        cRender::DrawConeWire(k.Tip, k.Dir, 2, 2, cColor::Lime, segments);
        const std::vector<unsigned> w = glkit::ReadWindow();
        int centre = 0;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                if (w[y * Size + x] == Black) continue;
                EXPECT_EQ(w[y * Size + x], Lime) << "wire " << x << "," << y;
                const float d = Length(cVec2(x + 0.5f, y + 0.5f) - c);
                EXPECT_LE(d, r + 1.5f) << "wire " << x << "," << y;
                if (d < 1.5f) centre++;
            }
        // The rim's ring (the polygon lies within r (1 - cos(pi/48)) < 0.1 px
        // of its circle) and the slant lines meeting at the tip, over the centre.
        ExpectRing(w, c, r, Lime, "wire rim");
        EXPECT_GT(centre, 0);
    }
}

} // namespace
