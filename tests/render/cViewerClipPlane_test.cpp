// The oblique clip plane under a GL-type back end (the recorder answers type
// 1): the plane becomes the clip volume's near face at depth -1, points on its
// negative side are clipped, and x and y stay those of the plain projection.
#include <gtest/gtest.h>

#include "cRenderRecorder.h"
#include "render/cRender.h"
#include "render/cViewer.h"

using namespace quorl;

namespace
{

cViewer::CtorArgs Defaults()
{
    cViewer::CtorArgs a;
    a.SetDefaults();
    return a;
}

cVec4 Clip(const cViewer& v, const cVec3& p)
{
    return cVec4(p.x, p.y, p.z, 1) * v.ViewProj;
}

} // namespace

TEST(cViewerClipPlane, GlBackEndPutsThePlaneOnTheNearFace)
{
    ASSERT_TRUE(cRender::Init(0));
    ASSERT_EQ(cRender::GetType(), 1);

    struct Case
    {
        const char* what;
        cVec3 pos;
        cAngles angles;
        cPlane plane;  // unit normal
        cVec3 onPlane; // a point in view on the plane
        cVec3 behind;  // in view, on the plane's negative side
        cVec3 ahead;   // in view, on its positive side
    } cases[] = {
        {"facing plane", cVec3(0, 0, 0), cAngles(0, 0, 0), cPlane(cVec3(0, 0, -1), -20), cVec3(1, 2, -20),
         cVec3(0, 0, -10), cVec3(0, 0, -30)},
        // A water plane y = 0 seen from below at an angle, as a mirrored camera
        // sees it: what lies above the water is kept.
        {"tilted plane", cVec3(0, -5, 10), cAngles(20, 0, 0), cPlane(cVec3(0, 1, 0), 0), cVec3(0, 0, -20),
         cVec3(0, -1, -20), cVec3(0, 3, -20)},
    };
    for (const Case& c : cases)
    {
        cViewer::CtorArgs a = Defaults();
        a.Pos = c.pos;
        a.Angles = c.angles;
        cViewer plain(a);
        for (const cVec3& q : {c.onPlane, c.behind, c.ahead})
            ASSERT_FALSE(plain.CullPoint(q)) << c.what << ": the case's points must lie in plain view";
        cViewer v(a);
        v.State.UseClipPlane = true;
        v.State.ClipPlane = c.plane;
        v.Update();

        const cVec4 on = Clip(v, c.onPlane);
        EXPECT_NEAR(on.z / on.w, -1, 1e-3) << c.what;
        const cVec4 b = Clip(v, c.behind), f = Clip(v, c.ahead);
        EXPECT_LT(b.z, -b.w) << c.what;
        EXPECT_GT(f.z, -f.w) << c.what;
        // The planes follow: the near plane now culls what the clip plane removes.
        EXPECT_TRUE(v.CullPoint(c.behind)) << c.what;
        EXPECT_FALSE(v.CullPoint(c.ahead)) << c.what;

        const cVec4 p = Clip(plain, c.ahead);
        EXPECT_NEAR(f.x / f.w, p.x / p.w, 1e-5) << c.what;
        EXPECT_NEAR(f.y / f.w, p.y / p.w, 1e-5) << c.what;
        EXPECT_NEAR(f.w, p.w, 1e-4) << c.what;
    }
    cRender::Free();
}
