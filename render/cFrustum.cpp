// Frustum planes from corners, point culling, the conservative box test and
// cross-section scaling. The box test is a separation test: it answers true
// only when the box is certainly outside, and may answer false for a box that
// only comes close. A mirroring box matrix is handled by flipping its planes.
#include "render/cFrustum.h"

#include "core/cMath.h"

namespace quorl
{

const cFrustum cFrustum::Zero{};

const int cFrustum::Triangles[12][3] = {
    {0, 1, 2}, {0, 2, 3}, // near
    {4, 7, 5}, {5, 7, 6}, // far
    {0, 4, 1}, {1, 4, 5}, // bottom
    {3, 2, 7}, {2, 6, 7}, // top
    {3, 7, 4}, {3, 4, 0}, // left
    {2, 5, 6}, {2, 1, 5}, // right
};

const int cFrustum::Segments[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, // near face
    {4, 5}, {5, 6}, {6, 7}, {7, 4}, // far face
    {0, 4}, {1, 5}, {2, 6}, {3, 7}, // sides
};

namespace
{

float Distance(const cPlane& plane, const cVec3& p)
{
    return plane.Normal.Dot(p) + plane.Dist;
}

// The distances of eight points to six planes: d[plane][point].
void Distances(const cPlane* planes, const cVec3* points, float d[6][8])
{
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 8; j++)
            d[i][j] = Distance(planes[i], points[j]);
}

// True when some point has a distance <= 0 to all six planes.
bool AnyPointInside(const float d[6][8])
{
    for (int j = 0; j < 8; j++)
    {
        bool inside = true;
        for (int i = 0; i < 6 && inside; i++)
            inside = d[i][j] <= 0.0f;
        if (inside) return true;
    }
    return false;
}

// True when the point's distance to all six planes is <= 0.
bool InsideAll(const cPlane* planes, const cVec3& p)
{
    for (int i = 0; i < 6; i++)
        if (!(Distance(planes[i], p) <= 0.0f)) return false;
    return true;
}

// Walks the edges of `edges` crossing the planes whose distances are d; for every
// two planes crossed on one edge, their midpoint goes to overlaps(). True as soon
// as one midpoint overlaps.
template <class Overlaps>
bool EdgeMidpointsOverlap(const cVec3* corners, const float d[6][8], Overlaps overlaps)
{
    for (const int* seg : cFrustum::Segments)
    {
        const int a = seg[0], b = seg[1];
        cVec3 cross[6];
        bool hit[6];
        for (int i = 0; i < 6; i++)
        {
            hit[i] = false;
            const float da = d[i][a], db = d[i][b];
            if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f)) continue;
            const float t = da / (da - db); // 0/0 when both are 0: skipped below
            if (!(t >= 0.0f && t <= 1.0f)) continue;
            cross[i] = corners[a] + (corners[b] - corners[a]) * t;
            hit[i] = true;
        }
        for (int i = 0; i < 6; i++)
            for (int l = i + 1; l < 6; l++)
                if (hit[i] && hit[l] && overlaps((cross[i] + cross[l]) * 0.5f)) return true;
    }
    return false;
}

} // namespace

void cFrustum::CalcPlanes()
{
    for (int i = 0; i < PlaneCount; i++)
    {
        const int* tri = Triangles[i * 2];
        const cVec3& a = Points[tri[0]];
        const cVec3 ab = Points[tri[1]] - a, ac = Points[tri[2]] - a;
        const cVec3 n = ab.Cross(ac);
        // Degenerate when the corner angle's sine is at most epsilon, whatever
        // the face's size (a small near face is still a face); "<=" zeroes
        // faces whose corners coincide, where both sides are 0.
        if (n.LengthSq() <= cMath::EpsilonSq * ab.LengthSq() * ac.LengthSq())
        {
            Planes[i] = cPlane(cVec3(0.0f, 0.0f, 0.0f), 0.0f);
            continue;
        }
        const cVec3 unit = n / n.Length();
        Planes[i] = cPlane(unit, -unit.Dot(a));
    }
}

bool cFrustum::CullPoint(const cVec3& p) const
{
    for (const cPlane& plane : Planes)
        if (Distance(plane, p) > 0.0f) return true;
    return false;
}

bool cFrustum::CullBounds(const cBounds& box, const cMat4& m) const
{
    cFrustum b;
    box.ToPoints(b.Points);
    cVec3::TransformCoordinate(b.Points, 8, m);

    float d[6][8];
    for (int i = 0; i < PlaneCount; i++)
    {
        bool allOutside = true;
        for (int j = 0; j < 8; j++)
        {
            d[i][j] = Distance(Planes[i], b.Points[j]);
            allOutside = allOutside && d[i][j] > 0.0f;
        }
        if (allOutside) return true;
    }
    if (AnyPointInside(d)) return false;

    b.CalcPlanes();
    // A mirroring matrix turns the box inside out: its face planes then point inward.
    if (m.Determinant() < 0.0f)
        for (cPlane& p : b.Planes)
            p = cPlane(-p.Normal, -p.Dist);
    float e[6][8];
    Distances(b.Planes, Points, e);
    if (AnyPointInside(e)) return false;

    if (EdgeMidpointsOverlap(b.Points, d, [this](const cVec3& p) { return !CullPoint(p); })) return false;
    if (EdgeMidpointsOverlap(Points, e, [&b](const cVec3& p) { return InsideAll(b.Planes, p); }))
        return false;
    return true;
}

void cFrustum::Scale(const cVec2& s)
{
    const float u = (1.0f - s.x) * 0.5f;
    const float v = (1.0f - s.y) * 0.5f;
    for (int face = 0; face < 8; face += 4)
    {
        cVec3* c = Points + face;
        const cVec3 h = c[1] - c[0];
        const cVec3 w = c[3] - c[0];
        c[0] += h * u + w * v;
        c[1] += h * -u + w * v;
        c[2] += h * -u - w * v;
        c[3] += h * u - w * v;
    }
    CalcPlanes();
}

} // namespace quorl
