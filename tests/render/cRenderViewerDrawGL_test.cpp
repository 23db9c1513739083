// Camera, frustum and marker drawing through the real GL back end (Xvfb,
// Mesa's software GL), read back as pixels from a tilted camera: every line
// figure lights pixels along the projection of the segments the geometry
// fixes and nowhere else; billboards cover their projected squares; the solid
// frustum fills its silhouette from outside and, culled, nothing from inside.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/cColor.h"
#include "core/cList.h"
#include "core/cMat4.h"
#include "core/cRect.h"
#include "render/cFrustum.h"
#include "render/cRender.h"
#include "render/cVertex.h"
#include "render/cViewer.h"
// The GL kit last: Xlib's macros clash with the framework's names.
#include "cRenderGLTestKit.h"

namespace
{
using namespace quorl;

// Side of the square window in pixels. The constructor gives it to the GL context, Look uses it
// for the viewport, and every pixel loop walks it.
const int Size = 160;
// After ClearTo(0, 0, 0) the background reads back as this packed value, so the checks treat any
// other value as a lit pixel.
const unsigned Black = 0xFF000000u;
using Segment = std::pair<cVec3, cVec3>;

// Each test starts from a cleared window with the camera at (6, 5, 10) looking at the origin, so
// figures are seen tilted and no world axis projects to a single point.
class ViewerDrawGLTest : public glkit::GLTest
{
  protected:
    // Set in the constructor, which gtest runs before SetUp, so the window size is in place before
    // GLTest::SetUp runs.
    ViewerDrawGLTest()
    {
        glkit::GetContext().Width = Size;
        glkit::GetContext().Height = Size;
    }
    void SetUpFiles() override
    {
        // The cross-hair draws with the shader named Colored (the capturing test checks that
        // name), so that shader file is copied from the repository as it stands.
        glkit::CopyRepoFile("data/Shaders/Colored.glsl");
        // Positions only, one flat colour: the bound shader of the CurShader members.
        glkit::WriteFile("data/Shaders/FlatYellow.glsl", glkit::FlatYellowShader);
    }
    void SetUp() override
    {
        glkit::GLTest::SetUp();
        // A skipped or fatally failed base set-up returns here and leaves Viewer null. gtest then
        // runs no test body, and deleting the null pointer in TearDown does nothing.
        if (IsSkipped() || HasFatalFailure()) return;
        cViewer::CtorArgs args;
        args.SetDefaults();
        Viewer = new cViewer(args);
        Look(cVec3(6, 5, 10));
        cRender::SetDepthState(-1);
        cRender::SetBlendState(-1);
        // Culling off, so quads and triangles show whichever way they wind; only the solid-frustum
        // test turns it on.
        cRender::SetCullMode(cCullMode::None);
        // Starts from the Black background that every pixel check treats as unlit.
        ClearTo(0, 0, 0);
    }
    void TearDown() override
    {
        glkit::GLTest::TearDown();
        delete Viewer;
    }

    void Look(const cVec3& eye, const cVec3& target = cVec3(0, 0, 0))
    {
        // 60-degree field of view over the whole window, near plane 0.5 and far plane 100.
        // SetViewer follows each change, so later draws project through the same camera that At
        // uses.
        Viewer->SetLookAtViewProjection(eye, target, 60, cRect(0, 0, Size, Size), 0.5f, 100);
        cRender::SetViewer(Viewer);
    }

    // The pixel position of a world point.
    cVec2 At(const cVec3& w) const { return glkit::ScreenPoint(*Viewer, w); }

    static float DistanceToSegment(const cVec2& p, const cVec2& a, const cVec2& b)
    {
        const cVec2 ab = b - a;
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        // t locates the closest point on the line through a and b, clamped to the segment; a
        // zero-length segment measures from a. Example: a (0, 0), b (10, 0), p (15, 3) gives t
        // 1.5, clamped to 1, so the distance from (10, 0) is sqrt(25 + 9), about 5.83.
        float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0;
        t = std::max(0.0f, std::min(1.0f, t));
        const cVec2 d = p - (a + ab * t);
        return std::sqrt(d.x * d.x + d.y * d.y);
    }

    // Some pixel of the 3 x 3 square around the point has the colour.
    static bool LitNear(const std::vector<unsigned>& p, const cVec2& s, unsigned color)
    {
        // Flooring finds the pixel that holds the point. Looking one pixel around it allows for
        // where the rasteriser places a line's pixels. Neighbours outside the window are skipped.
        const int cx = static_cast<int>(std::floor(s.x)), cy = static_cast<int>(std::floor(s.y));
        for (int y = cy - 1; y <= cy + 1; y++)
            for (int x = cx - 1; x <= cx + 1; x++)
                if (x >= 0 && y >= 0 && x < Size && y < Size && p[y * Size + x] == color) return true;
        return false;
    }

    // Each segment is drawn along its whole projection in the colour, and no
    // pixel lies farther than 1.5 px from every projected segment.
    void ExpectSegments(const std::vector<Segment>& segments, unsigned color, const char* what) const
    {
        const std::vector<unsigned> p = glkit::ReadWindow();
        std::vector<std::pair<cVec2, cVec2>> screen;
        for (const Segment& s : segments)
        {
            const cVec2 a = At(s.first), b = At(s.second);
            // Keeping endpoints more than 1 px inside the window keeps each 3 x 3 probe and the
            // whole projected line on screen. A failed ASSERT here returns from this helper only,
            // not from the test.
            ASSERT_TRUE(a.x > 1 && a.y > 1 && a.x < Size - 2 && a.y < Size - 2) << what << ": off screen";
            ASSERT_TRUE(b.x > 1 && b.y > 1 && b.x < Size - 2 && b.y < Size - 2) << what << ": off screen";
            screen.push_back({a, b});
        }
        // Nine probes at tenths along each projected segment, ends left out, so a missing or
        // shortened segment fails.
        for (size_t i = 0; i < screen.size(); i++)
            for (int k = 1; k < 10; k++)
            {
                const float t = k / 10.0f;
                const cVec2 m = screen[i].first + (screen[i].second - screen[i].first) * t;
                EXPECT_TRUE(LitNear(p, m, color)) << what << ": segment " << i << " at " << t;
            }
        int lit = 0;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                // Reverse check: every lit pixel must have the figure's colour, and its centre
                // must lie within 1.5 px of some projected segment. This catches extra or
                // misplaced segments.
                if (p[y * Size + x] == Black) continue;
                lit++;
                EXPECT_EQ(p[y * Size + x], color) << what << ": " << x << "," << y;
                float best = 1e9f;
                for (const auto& s : screen)
                    best = std::min(best, DistanceToSegment(cVec2(x + 0.5f, y + 0.5f), s.first, s.second));
                EXPECT_LE(best, 1.5f) << what << ": stray pixel " << x << "," << y;
            }
        // At least one pixel must be lit.
        EXPECT_GT(lit, 0) << what;
    }

    // Created in SetUp and deleted in TearDown.
    cViewer* Viewer = nullptr;
};

TEST_F(ViewerDrawGLTest, CrossHairAndNormalsLieOnTheirSegments)
{
    const cVec3 c(0.5f, -0.5f, 1);
    // Arms reach 2 units either side of the centre along each world axis, giving three segments of
    // length 4.
    cRender::DrawCrossHair(c, 2, cColor::Red);
    ExpectSegments({{c - cVec3(2, 0, 0), c + cVec3(2, 0, 0)},
                    {c - cVec3(0, 2, 0), c + cVec3(0, 2, 0)},
                    {c - cVec3(0, 0, 2), c + cVec3(0, 0, 2)}},
                   0xFF0000FFu, "cross-hair");

    // Cleared again so the cross-hair's pixels don't count as strays for the normals.
    ClearTo(0, 0, 0);
    cList<cVec3> points, normals;
    const cVec3 pts[3] = {cVec3(-2, 0, 0), cVec3(0, 0, 0), cVec3(2, 1, -1)};
    const cVec3 nrm[3] = {cVec3(0, 1, 0), cVec3(0, 0, 1), cVec3(0.6f, 0.8f, 0)};
    for (int i = 0; i < 3; i++)
    {
        points.Add(pts[i]);
        normals.Add(nrm[i]);
    }
    // Each normal is drawn from its point to point + normal * 1.5, which is how the expected
    // segments below are built.
    cRender::DrawNormals(points, normals, cColor::Lime, 1.5f);
    std::vector<Segment> want;
    for (int i = 0; i < 3; i++)
        want.push_back({pts[i], pts[i] + nrm[i] * 1.5f});
    ExpectSegments(want, 0xFF00FF00u, "normals");
}

TEST_F(ViewerDrawGLTest, BillboardsCoverTheirProjectedSquares)
{
    // Straight on and from the tilted camera: a square in the plane of the
    // viewer's Right and Up is an upright square on screen.
    for (const cVec3& eye : {cVec3(0, 0, 10), cVec3(6, 5, 10)})
    {
        Look(eye);
        ClearTo(0, 0, 0);
        // Two centres give two squares; a pixel is checked against both.
        const cVec3 centres[2] = {cVec3(0, 0, 0), cVec3(2.5f, 1.5f, -1)};
        const float size = 2;
        cRender::DrawBillboardQuadsSolid(centres, 2, size, cColor::White);
        const std::vector<unsigned> p = glkit::ReadWindow();
        std::vector<cRect> squares;
        for (const cVec3& c : centres)
        {
            cRect r = cRect::Empty;
            for (float sr : {-0.5f, 0.5f})
                for (float su : {-0.5f, 0.5f})
                {
                    // Corners are the centre plus or minus size / 2 along the viewer's Right and
                    // Up. The box around their projections is the expected square.
                    const cVec2 s = At(c + Viewer->Right * (sr * size) + Viewer->Up * (su * size));
                    r.MinX = std::min(r.MinX, s.x), r.MaxX = std::max(r.MaxX, s.x);
                    r.MinY = std::min(r.MinY, s.y), r.MaxY = std::max(r.MaxY, s.y);
                }
            // Equal width and height shows the projection is an upright square. More than 10 px
            // across keeps the fill check meaningful.
            EXPECT_NEAR(r.MaxX - r.MinX, r.MaxY - r.MinY, 0.01f) << eye.x;
            ASSERT_GT(r.MaxX - r.MinX, 10.0f);
            squares.push_back(r);
        }
        int inside = 0;
        for (int y = 0; y < Size; y++)
            for (int x = 0; x < Size; x++)
            {
                const float fx = x + 0.5f, fy = y + 0.5f;
                // deep means more than 1 px inside a square, so the pixel must be white. A pixel
                // that is not near (within 1 px of) any square must be black. The 1 px rim between
                // is left unchecked because edge pixels may go either way.
                bool deep = false, near = false;
                for (const cRect& r : squares)
                {
                    deep |= fx >= r.MinX + 1 && fx <= r.MaxX - 1 && fy >= r.MinY + 1 && fy <= r.MaxY - 1;
                    near |= fx >= r.MinX - 1 && fx <= r.MaxX + 1 && fy >= r.MinY - 1 && fy <= r.MaxY + 1;
                }
                const unsigned got = p[y * Size + x];
                if (deep)
                {
                    EXPECT_EQ(got, 0xFFFFFFFFu) << x << "," << y;
                    inside++;
                }
                if (!near)
                {
                    EXPECT_EQ(got, Black) << x << "," << y;
                }
            }
        // At least 200 pixels were checked as white, so the fill covered real area.
        EXPECT_GT(inside, 200);
    }
}

TEST_F(ViewerDrawGLTest, WireSphereDrawsItsMeridiansAndParallels)
{
    // Two spheres: one at the origin about Y, one off-centre about X, with different meridian and
    // division counts.
    const struct Case
    {
        cVec3 centre;
        float radius;
        cVec3 axis;
        int meridians, divisions;
    } cases[] = {{cVec3(0, 0, 0), 3, cVec3(0, 1, 0), 6, 4}, {cVec3(1, 0.5f, -1), 2.5f, cVec3(1, 0, 0), 5, 3}};
    for (const Case& k : cases)
    {
        ClearTo(0, 0, 0);
        cRender::DrawSphereWire(k.centre, k.radius, cColor::Cyan, k.meridians, k.divisions, k.axis);
        // Points by longitude and latitude, from the same start direction.
        cVec3 s = k.axis.ToPerp();
        s.Normalize();
        // s and t span the equator plane, with t = axis x s; longitude turns from s toward t.
        const cVec3 t = k.axis.Cross(s);
        auto point = [&](int meridian, int l)
        {
            const float lon = 2 * 3.14159265f * meridian / k.meridians;
            // Latitude runs from +90 degrees at l = 0 to -90 at l = divisions. With 4 divisions, l
            // = 0..4 gives 90, 45, 0, -45 and -90.
            const float lat = (90.0f - l * 180.0f / k.divisions) * 3.14159265f / 180;
            return k.centre +
                   ((s * std::cos(lon) + t * std::sin(lon)) * std::cos(lat) + k.axis * std::sin(lat)) *
                       k.radius;
        };
        std::vector<Segment> want;
        for (int m = 0; m < k.meridians; m++)
        {
            // The last meridian wraps to the first, so each parallel closes into a ring.
            const int next = (m + 1) % k.meridians;
            for (int l = 0; l < k.divisions; l++)
                want.push_back({point(m, l), point(m, l + 1)}); // pole to pole along the meridian
            // Parallels run only for l = 1 .. divisions - 1, because at the poles every meridian
            // meets in one point.
            for (int l = 1; l < k.divisions; l++)
                want.push_back({point(m, l), point(next, l)}); // the parallels
        }
        ExpectSegments(want, 0xFFFFFF00u, ("sphere of " + std::to_string(k.meridians)).c_str());
    }
}

TEST_F(ViewerDrawGLTest, CameraModelFollowsItsOutlineUnderTheWorldMatrix)
{
    // Side outline of the camera model as (y, z) pairs, closed from the last point back to the
    // first.
    const float outline[10][2] = {{0.55f, -0.3f}, {0.45f, 0},     {0.75f, 0},     {1.05f, 0.3f},
                                  {1.05f, 2},     {-0.45f, 2},    {-0.75f, 1.7f}, {-0.75f, 0},
                                  {-0.45f, 0},    {-0.55f, -0.3f}};
    const float scale = 1.5f;
    const cVec3 shift(-1, -0.5f, 0.5f);
    // Uniform scale 1.5 with the translation in the last row, so a model point maps to point * 1.5
    // + shift, as the lambda at computes.
    const cMat4 world(scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, shift.x, shift.y, shift.z, 1);
    cRender::SetWorldMatrix(world);
    cRender::DrawCamera(cColor::Magenta);
    // Identity again once drawn, so the scaled matrix does not stay in the renderer's state.
    cRender::SetWorldMatrix(cMat4::Identity);
    auto at = [&](float x, int k) { return cVec3(x, outline[k][0], outline[k][1]) * scale + shift; };
    std::vector<Segment> want;
    for (int k = 0; k < 10; k++)
    {
        for (float x : {0.45f, -0.45f})
            want.push_back({at(x, k), at(x, (k + 1) % 10)});
        want.push_back({at(-0.45f, k), at(0.45f, k)});
    }
    ExpectSegments(want, 0xFFFF00FFu, "camera model");
}

// The frustum of a small camera at (0, 0, -1) looking down -X, near 0.5, far 3.
class FrustumGLTest : public ViewerDrawGLTest
{
  protected:
    cFrustum Small() const
    {
        cViewer::CtorArgs args;
        args.SetDefaults();
        cViewer small(args);
        // The viewer is local; only the corners are kept, copied into the returned frustum. The
        // projection's far plane is 10, but CalcFrustum is asked for 0.5 to 3, so the far face
        // lies at 3.
        small.SetLookAtViewProjection(cVec3(0, 0, -1), cVec3(-1, 0, -1), 50, cRect(0, 0, 40, 30), 0.5f, 10);
        cFrustum f;
        small.CalcFrustum(&f, 0.5f, 3);
        return f;
    }
    // Takes Points 0..3 as the near rectangle and 4..7 as the far one, in matching order, giving
    // 12 edges.
    static std::vector<Segment> Edges(const cFrustum& f)
    {
        std::vector<Segment> e;
        for (int i = 0; i < 4; i++)
        {
            e.push_back({f.Points[i], f.Points[(i + 1) % 4]});         // near face
            e.push_back({f.Points[4 + i], f.Points[4 + (i + 1) % 4]}); // far face
            e.push_back({f.Points[i], f.Points[4 + i]});               // sides
        }
        return e;
    }
    // Signed area test against the convex hull of the projected corners:
    // +1 deeper than 1 px inside, -1 farther than 1 px outside, 0 on the edge.
    int Side(const std::vector<cVec2>& hull, const cVec2& q) const
    {
        float worst = 1e9f;
        for (size_t i = 0; i < hull.size(); i++)
        {
            const cVec2 a = hull[i], b = hull[(i + 1) % hull.size()], ab = b - a;
            const float len = std::sqrt(ab.x * ab.x + ab.y * ab.y);
            // Signed distance of q from each edge's line: the cross product divided by the edge
            // length. It is positive on the side the chain's kept turns enclose. The minimum over
            // all edges is the distance to the nearest edge and is negative outside the hull.
            worst = std::min(worst, (ab.x * (q.y - a.y) - ab.y * (q.x - a.x)) / len);
        }
        // Points within 1 px of the outline return 0, so edge pixels are not checked.
        return worst > 1 ? 1 : worst < -1 ? -1 : 0;
    }
    std::vector<cVec2> Hull(const cFrustum& f) const
    {
        std::vector<cVec2> pts;
        for (const cVec3& c : f.Points)
            pts.push_back(At(c));
        // Sorted by x, then y, as the monotone chain needs.
        std::sort(pts.begin(), pts.end(),
                  [](const cVec2& a, const cVec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        // Counter-clockwise hull (Andrew's monotone chain).
        std::vector<cVec2> h;
        auto cross = [](const cVec2& o, const cVec2& a, const cVec2& b)
        { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
        // Pass 0 builds the lower chain left to right; pass 1 builds the upper chain over the
        // reversed points. Popping on cross <= 0 keeps only strict turns and drops collinear and
        // inner corners.
        for (int pass = 0; pass < 2; pass++)
        {
            const size_t start = h.size();
            for (const cVec2& p : pts)
            {
                // start keeps the second pass from popping points of the first chain.
                while (h.size() >= start + 2 && cross(h[h.size() - 2], h.back(), p) <= 0)
                    h.pop_back();
                h.push_back(p);
            }
            // Each chain's last point is the next chain's first point, so it is dropped to avoid a
            // duplicate.
            h.pop_back();
            std::reverse(pts.begin(), pts.end());
        }
        return h;
    }
};

TEST_F(FrustumGLTest, WireFrustumDrawsItsTwelveEdges)
{
    const cFrustum f = Small();
    cRender::DrawFrustumWire(f, cColor::White);
    ExpectSegments(Edges(f), 0xFFFFFFFFu, "wire frustum");

    ClearTo(0, 0, 0);
    // FlatYellow takes positions only. The CurShader wire call draws with whatever shader is
    // bound, and the colour comes from that shader.
    cRender::SetShader(cRender::GetShaderID("FlatYellow", cVertex::PositionOnly::FormatID, nullptr, nullptr));
    cRender::DrawFrustumWireCurShader(f);
    ExpectSegments(Edges(f), 0xFF00FFFFu, "wire frustum with the bound shader");
}

TEST_F(FrustumGLTest, SolidFrustumFillsItsSilhouetteAndFacesOutwards)
{
    const cFrustum f = Small();
    const int shader = cRender::GetShaderID("FlatYellow", cVertex::PositionOnly::FormatID, nullptr, nullptr);
    ASSERT_NE(shader, -1);
    // From outside with back faces culled: the front faces cover the silhouette.
    cRender::SetCullMode(cCullMode::Back);
    cRender::SetShader(shader);
    cRender::DrawFrustumSolidCurShader(f);
    const std::vector<unsigned> p = glkit::ReadWindow();
    const std::vector<cVec2> hull = Hull(f);
    // The eight corners seen from outside project to at least a four-corner hull.
    ASSERT_GE(hull.size(), 4u);
    int inside = 0;
    for (int y = 0; y < Size; y++)
        for (int x = 0; x < Size; x++)
        {
            const int side = Side(hull, cVec2(x + 0.5f, y + 0.5f));
            if (side > 0)
            {
                EXPECT_EQ(p[y * Size + x], 0xFF00FFFFu) << x << "," << y;
                inside++;
            }
            if (side < 0)
            {
                EXPECT_EQ(p[y * Size + x], Black) << x << "," << y;
            }
        }
    // At least 300 pixels were checked as filled.
    EXPECT_GT(inside, 300);

    // From inside every face is seen from its back: culled, nothing is drawn;
    // unculled, the walls fill the view.
    cVec3 mid(0, 0, 0);
    // The average of the eight corners is a point inside the frustum.
    for (const cVec3& c : f.Points)
        mid += c / 8.0f;
    // From that inside point, looking down -X, the direction of the small camera.
    Look(mid, mid + cVec3(-1, 0, 0));
    ClearTo(0, 0, 0);
    cRender::SetShader(shader);
    cRender::DrawFrustumSolidCurShader(f);
    std::vector<unsigned> in = glkit::ReadWindow();
    // With culling on, every face is seen from behind, so the window must stay all Black. That
    // only holds if every face is wound to face outwards.
    EXPECT_EQ(std::count(in.begin(), in.end(), Black), static_cast<long>(Size * Size));
    cRender::SetCullMode(cCullMode::None);
    ClearTo(0, 0, 0);
    cRender::SetShader(shader);
    cRender::DrawFrustumSolidCurShader(f);
    in = glkit::ReadWindow();
    // With culling off, the centre pixel and one 3 px from the left edge on the middle row are
    // both covered by walls.
    EXPECT_EQ(in[(Size / 2) * Size + Size / 2], 0xFF00FFFFu);
    EXPECT_EQ(in[(Size / 2) * Size + 3], 0xFF00FFFFu);
}
} // namespace
