// What the 3D-mouse tests share: the orbit camera the test flies, placed as
// the application places it, the flight one frame's device state gives by
// the widget's formulas, written out here, and the comparison of two
// cameras. Test-only.
#pragma once

#include <gtest/gtest.h>

#include "core/cRect.h"
#include "core/cVec.h"
#include "core/cVec3.h"
#include "render/cFreeViewer.h"

namespace tdxtest
{
inline quorl::cFreeViewer* NewCamera()
{
    quorl::cFreeViewer::CtorArgs args;
    args.quorl::cViewer::CtorArgs::SetDefaults();
    args.SetDefaults();
    auto* v = new quorl::cFreeViewer(args);
    v->State.Viewport = quorl::cRect(0, 0, 800, 600);
    v->Home();
    return v;
}

// Translation t and rotation r over a frame of dt milliseconds, in the order
// track, dolly, roll, tumble.
inline void Fly(quorl::cFreeViewer* v, const quorl::cVec3& t, const quorl::cVec3& r, float dt)
{
    v->Track(quorl::cVec2(t.x * 0.01f * dt, t.y * 0.01f * dt));
    v->Dolly(quorl::cVec2(-dt / 700.0f * t.z, 0));
    v->Roll(quorl::cVec2(dt * 0.001f * r.z, 0));
    v->Tumble(quorl::cVec2(r.y * dt * 0.001f, -r.x * dt * 0.001f));
}

inline void ExpectSameCamera(const quorl::cFreeViewer& a, const quorl::cFreeViewer& b)
{
    EXPECT_NEAR(a.Distance, b.Distance, 1e-4f);
    EXPECT_NEAR(a.Center.x, b.Center.x, 1e-4f);
    EXPECT_NEAR(a.Center.y, b.Center.y, 1e-4f);
    EXPECT_NEAR(a.Center.z, b.Center.z, 1e-4f);
    EXPECT_NEAR(a.State.Pos.x, b.State.Pos.x, 1e-3f);
    EXPECT_NEAR(a.State.Pos.y, b.State.Pos.y, 1e-3f);
    EXPECT_NEAR(a.State.Pos.z, b.State.Pos.z, 1e-3f);
    EXPECT_NEAR(a.Up.x, b.Up.x, 1e-4f);
    EXPECT_NEAR(a.Up.y, b.Up.y, 1e-4f);
    EXPECT_NEAR(a.Forward.z, b.Forward.z, 1e-4f);
}
} // namespace tdxtest
