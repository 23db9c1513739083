// A view volume given by eight corners (near face 0-3, far face 4-7, each
// bottom-left, bottom-right, top-right, top-left) and six outward face planes
// (positive distance = outside). Point and transformed-box culling, and
// shrinking the cross-section. A face smaller than about 1e-3 units gets an
// all-zero plane and culls nothing. A plain record: no constructor.
#pragma once

#include "core/cBounds.h"
#include "core/cMat4.h"
#include "core/cPlane.h"
#include "core/cVec2.h"
#include "core/cVec3.h"

namespace quorl
{

class cFrustum
{
  public:
    // Indexes of Planes (outward normals).
    enum PlaneIndex
    {
        PlaneNear = 0,
        PlaneFar = 1,
        PlaneBottom = 2,
        PlaneTop = 3,
        PlaneLeft = 4,
        PlaneRight = 5,
        PlaneCount = 6
    };

    cVec3 Points[8];
    cPlane Planes[PlaneCount];

    // Recomputes Planes from Points, each from its face's first triangle.
    void CalcPlanes();
    // True when p lies strictly outside any plane; NaN counts as inside.
    bool CullPoint(const cVec3& p) const;
    // True when box transformed by m lies wholly outside; false when they may overlap.
    bool CullBounds(const cBounds& box, const cMat4& m) const;
    // Shrinks both faces about their centres to s.x of the width and s.y of the height.
    void Scale(const cVec2& s);

    static const cFrustum Zero;
    // Two outward-wound corner triangles per face, in plane order.
    static const int Triangles[12][3];
    // The twelve edges: near face, far face, then the sides.
    static const int Segments[12][2];
};

} // namespace quorl
