// Framing with a viewport under a pixel leaves the camera untouched in both
// projections: nothing is on screen to fit the box to.
#include <gtest/gtest.h>

#include "render/cFreeViewer.h"

using namespace quorl;

namespace
{

TEST(FreeViewerFrame, ViewportUnderAPixelChangesNothing)
{
    struct Case
    {
        bool Ortho;
        cRect Viewport;
    } cases[] = {
        {false, cRect(0, 0, 0, 0)},     {true, cRect(0, 0, 0, 0)},     {true, cRect(0, 0, 0.5f, 600)},
        {true, cRect(0, 0, 800, 0.5f)}, {true, cRect(800, 0, 0, 600)}, {false, cRect(0, 0, 800, 0.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "ortho " << c.Ortho << " viewport " << c.Viewport.MaxX << "x" << c.Viewport.MaxY);
        cFreeViewer::CtorArgs args;
        args.SetDefaults();
        cFreeViewer v(args);
        v.State.Viewport = c.Viewport;
        if (c.Ortho) v.SetOrthoProj(cFreeViewer::OrthoView::Front);
        v.Center = cVec3(7, 8, 9);
        v.Distance = 33;
        v.OrthoZoom = 3;
        v.Update();
        const cVec3 pos = v.State.Pos;
        const cQuat orient = v.State.Orient;
        v.Frame(cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cMat4::Identity, cRect(0, 0, 200, 100));
        EXPECT_EQ(v.IsOrtho, c.Ortho);
        EXPECT_EQ(v.OrthoZoom, 3.0f);
        EXPECT_EQ(v.Distance, 33.0f);
        EXPECT_EQ(v.Center.x, 7.0f);
        EXPECT_EQ(v.Center.y, 8.0f);
        EXPECT_EQ(v.Center.z, 9.0f);
        EXPECT_EQ(v.State.Pos.x, pos.x);
        EXPECT_EQ(v.State.Pos.y, pos.y);
        EXPECT_EQ(v.State.Pos.z, pos.z);
        EXPECT_EQ(v.State.Orient.x, orient.x);
        EXPECT_EQ(v.State.Orient.y, orient.y);
        EXPECT_EQ(v.State.Orient.z, orient.z);
        EXPECT_EQ(v.State.Orient.w, orient.w);
    }
}

// The same camera with a real viewport is reframed, so the rows above refuse
// because of the viewport alone.
TEST(FreeViewerFrame, OrthographicWithViewportIsReframed)
{
    cFreeViewer::CtorArgs args;
    args.SetDefaults();
    cFreeViewer v(args);
    v.State.Viewport = cRect(0, 0, 800, 600);
    v.SetOrthoProj(cFreeViewer::OrthoView::Front);
    v.OrthoZoom = 3;
    v.Update();
    v.Frame(cBounds(cVec3(-1, -1, -1), cVec3(1, 1, 1)), cMat4::Identity, cRect(0, 0, 200, 100));
    EXPECT_NEAR(v.OrthoZoom, 50.0f, 1e-4);
}

} // namespace
