// Raw polygon mesh on small streams made in code: fan triangulation, index
// lists, winding reversal, flat and smooth normals, tangents, and streams whose
// headers lie about their corner count.
#include "core/cRawMesh.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorl;

namespace
{

typedef cVec<int, 3> Rec;

// Builds the polygon stream from (material, corner list) pairs.
struct StreamBuilder
{
    cList<Rec>& raw;
    StreamBuilder& Poly(int material, std::initializer_list<Rec> corners)
    {
        raw.Add(Rec((int)corners.size(), material, 0));
        for (const Rec& c : corners)
            raw.Add(c);
        return *this;
    }
};

Rec C(int p, int t = 0, int n = 0)
{
    return Rec(p, t, n);
}

template <typename T> void AddAll(cList<T>& list, std::initializer_list<T> items)
{
    for (const T& x : items)
        list.Add(x);
}

void ExpectNear(const cVec3& a, const cVec3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

} // namespace

TEST(cRawMesh, TriangulateAQuad)
{
    cRawMesh m;
    StreamBuilder{m.Raw}.Poly(7, {C(1, 11, 21), C(2, 12, 22), C(3, 13, 23), C(4, 14, 24)});
    EXPECT_EQ(m.GetPolyCount(), 1);
    EXPECT_FALSE(m.IsTriangulated());
    cList<Rec> out;
    m.Triangulate(&out);
    const Rec expected[] = {Rec(3, 7, 0), C(1, 11, 21), C(2, 12, 22), C(3, 13, 23),
                            Rec(3, 7, 0), C(1, 11, 21), C(3, 13, 23), C(4, 14, 24)};
    ASSERT_EQ(out.Count(), 8);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[i], expected[i]) << i;

    cList<int> idx;
    m.Triangulate(&idx);
    const int ids[] = {1, 2, 3, 1, 3, 4};
    ASSERT_EQ(idx.Count(), 6);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(idx[i], ids[i]);

    // The stream form empties its output first, so it refuses Raw itself.
    m.Triangulate(&m.Raw);
    EXPECT_EQ(m.Raw.Count(), 5);
    EXPECT_EQ(m.Raw[0], Rec(4, 7, 0));

    m.Triangulate();
    EXPECT_TRUE(m.IsTriangulated());
    EXPECT_EQ(m.GetPolyCount(), 2);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(m.Raw[i], expected[i]);
}

TEST(cRawMesh, ShortPolygonsAndTriangulatedStreams)
{
    cRawMesh m;
    EXPECT_TRUE(m.IsTriangulated()); // empty
    StreamBuilder{m.Raw}.Poly(0, {C(0), C(1)}).Poly(2, {C(0), C(1), C(2)}).Poly(0, {});
    EXPECT_EQ(m.GetPolyCount(), 3);
    cList<Rec> out;
    m.Triangulate(&out);
    EXPECT_EQ(out.Count(), 4); // the 2-gon and the empty polygon disappear
    EXPECT_EQ(out[0], Rec(3, 2, 0));

    cRawMesh t;
    StreamBuilder{t.Raw}.Poly(1, {C(0), C(1), C(2)}).Poly(1, {C(2), C(1), C(3)});
    EXPECT_TRUE(t.IsTriangulated());
    t.Triangulate();
    EXPECT_EQ(t.Raw.Count(), 8); // untouched
    cList<int> idx;
    t.Triangulate(&idx);
    EXPECT_EQ(idx.Count(), 6);
    EXPECT_EQ(idx[3], 2);
}

TEST(cRawMesh, StreamsWithLyingHeadersStopTheWalk)
{
    cRawMesh m;
    // A triangle whose header claims 5 corners where only 3 follow.
    m.Raw.Add(Rec(5, 0, 0));
    m.Raw.Add(C(0));
    m.Raw.Add(C(1));
    m.Raw.Add(C(2));
    EXPECT_EQ(m.GetPolyCount(), 0);
    cList<Rec> out;
    m.Triangulate(&out);
    EXPECT_EQ(out.Count(), 0);
    m.InvertRaw();
    EXPECT_EQ(m.Raw[1], C(0));

    // A negative count ends the walk instead of looping.
    cRawMesh n;
    StreamBuilder{n.Raw}.Poly(0, {C(0), C(1), C(2)});
    n.Raw.Add(Rec(-3, 0, 0));
    EXPECT_EQ(n.GetPolyCount(), 1);

    // A truncated last triangle is not a triangulated stream, so the index
    // triangulation never reads past the end.
    cRawMesh t;
    StreamBuilder{t.Raw}.Poly(0, {C(0), C(1), C(2)});
    t.Raw.Add(Rec(3, 0, 0));
    t.Raw.Add(C(4));
    EXPECT_FALSE(t.IsTriangulated());
    cList<int> idx;
    t.Triangulate(&idx);
    EXPECT_EQ(idx.Count(), 3);
}

TEST(cRawMesh, InvertRawAndClearMaterials)
{
    cRawMesh m;
    StreamBuilder{m.Raw}.Poly(4, {C(1, 1, 1), C(2, 2, 2), C(3, 3, 3)}).Poly(5, {C(7), C(8), C(9), C(6)});
    m.Materials.Add(10, 6);
    m.InvertRaw();
    EXPECT_EQ(m.Raw[1], C(3, 3, 3));
    EXPECT_EQ(m.Raw[2], C(2, 2, 2));
    EXPECT_EQ(m.Raw[3], C(1, 1, 1));
    EXPECT_EQ(m.Raw[5], C(6));
    EXPECT_EQ(m.Raw[8], C(7));
    m.InvertRaw();
    EXPECT_EQ(m.Raw[1], C(1, 1, 1));
    EXPECT_EQ(m.Raw[5], C(7));
    m.ClearMaterials();
    EXPECT_EQ(m.Raw[0], Rec(3, 0, 0));
    EXPECT_EQ(m.Raw[4], Rec(4, 0, 0));
    EXPECT_EQ(m.Materials.Count(), 0);
}

TEST(cRawMesh, FlatNormals)
{
    cRawMesh m;
    AddAll(m.Positions, {cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(0, 1, 0)});
    StreamBuilder{m.Raw}.Poly(0, {C(0, 0, 9), C(1, 0, 9), C(2, 0, 9)});
    m.CalcNormals(true);
    ASSERT_EQ(m.Normals.Count(), 1);
    ExpectNear(m.Normals[0], cVec3(0, 0, 1));
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(m.Raw[i].v[2], 0);

    // All positions equal: no face vector, (0, 0, 1) all the same.
    cRawMesh d;
    for (int i = 0; i < 3; i++)
        d.Positions.Add(cVec3(2, 2, 2));
    StreamBuilder{d.Raw}.Poly(0, {C(0), C(1)}).Poly(0, {C(0), C(1), C(2)});
    d.CalcNormals(true);
    ASSERT_EQ(d.Normals.Count(), 2); // short polygons keep their slot
    ExpectNear(d.Normals[1], cVec3(0, 0, 1));
    EXPECT_EQ(d.Raw[4].v[2], 1);

    cRawMesh empty;
    empty.CalcNormals(true);
    EXPECT_EQ(empty.Normals.Count(), 0);

    // Smooth normals without positions: Normals emptied, corner indices untouched.
    cRawMesh bare;
    bare.Normals.Add(cVec3(1, 0, 0));
    StreamBuilder{bare.Raw}.Poly(0, {C(0, 0, 5), C(1, 0, 6), C(2, 0, 7)});
    bare.CalcNormals(false);
    EXPECT_EQ(bare.Normals.Count(), 0);
    EXPECT_EQ(bare.Raw[1].v[2], 5);
    EXPECT_EQ(bare.Raw[3].v[2], 7);
}

TEST(cRawMesh, SmoothNormalsWeightBySquaredLength)
{
    cRawMesh m;
    // Two triangles sharing the edge 0-1: one in z = 0 with the face vector
    // (0, 0, 1), one in y = 0 with the face vector (0, -4, 0).
    AddAll(m.Positions, {cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(0, 1, 0), cVec3(0, 0, -4)});
    StreamBuilder{m.Raw}.Poly(0, {C(0), C(1), C(2)}).Poly(0, {C(0), C(3), C(1)});
    m.CalcNormals(false);
    ASSERT_EQ(m.Normals.Count(), 4);
    // Weighted by their squared lengths: (0, 0, 1) and (0, -64, 0).
    const cVec3 shared = cVec3(0, -64, 1).Normalized();
    ExpectNear(m.Normals[0], shared);
    ExpectNear(m.Normals[1], shared);
    ExpectNear(m.Normals[2], cVec3(0, 0, 1));
    ExpectNear(m.Normals[3], cVec3(0, -1, 0));
    EXPECT_EQ(m.Raw[6].v[2], 3); // smooth: the normal index is the position index
}

TEST(cRawMesh, Tangents)
{
    cRawMesh m;
    AddAll(m.Positions, {cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(0, 1, 0)});
    StreamBuilder{m.Raw}.Poly(0, {C(0, 0), C(1, 1), C(2, 2)});
    m.CalcNormals(true);
    m.CalcTangents();
    EXPECT_EQ(m.Tangents.Count(), 0); // no texture coordinates

    AddAll(m.TexCoords, {cVec2(0, 0), cVec2(1, 0), cVec2(0, 1)});
    m.CalcTangents();
    ASSERT_EQ(m.Tangents.Count(), 1);
    ExpectNear(m.Tangents[0].v[0], cVec3(1, 0, 0));
    ExpectNear(m.Tangents[0].v[1], cVec3(0, 1, 0));

    // Scaled texture coordinates give the same directions.
    m.TexCoords[1] = cVec2(3, 0);
    m.TexCoords[2] = cVec2(0, 5);
    m.CalcTangents();
    ExpectNear(m.Tangents[0].v[0], cVec3(1, 0, 0));
    ExpectNear(m.Tangents[0].v[1], cVec3(0, 1, 0));
}

TEST(cRawMesh, TangentsOfASingularEdgeMatrixUseTheMatrixAsItStands)
{
    // Collinear positions: e1 = (1, 0, 0), e2 = (2, 0, 0), n = 0, so the edge
    // matrix (rows (1, 2, 0), 0, 0) cannot be inverted and stays as it is.
    // Its row 0 gives the tangent (1, 2, 0); row 1 is zero, so the bitangent
    // contributes nothing and falls back to (0, 0, 1).
    cRawMesh m;
    AddAll(m.Positions, {cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(2, 0, 0)});
    AddAll(m.TexCoords, {cVec2(0, 0), cVec2(1, 0), cVec2(0, 1)});
    StreamBuilder{m.Raw}.Poly(0, {C(0, 0), C(1, 1), C(2, 2)});
    m.CalcNormals(true);
    m.CalcTangents();
    ASSERT_EQ(m.Tangents.Count(), 1);
    ExpectNear(m.Tangents[0].v[0], cVec3(1, 2, 0).Normalized());
    ExpectNear(m.Tangents[0].v[1], cVec3(0, 0, 1));
}

TEST(cRawMesh, DegenerateTexCoordsDoNotPoisonASharedSlot)
{
    cRawMesh m;
    AddAll(m.Positions, {cVec3(0, 0, 0), cVec3(1, 0, 0), cVec3(0, 1, 0), cVec3(1, 1, 0)});
    AddAll(m.TexCoords, {cVec2(0, 0), cVec2(1, 0), cVec2(0, 1), cVec2(0.5f, 0.5f)});
    // The second triangle has all three texture coordinates equal.
    StreamBuilder{m.Raw}.Poly(0, {C(0, 0), C(1, 1), C(2, 2)}).Poly(0, {C(1, 3), C(3, 3), C(2, 3)});
    m.CalcNormals(false);
    m.CalcTangents();
    ASSERT_EQ(m.Tangents.Count(), 4);
    for (int i = 0; i < 3; i++)
    {
        SCOPED_TRACE(i);
        ExpectNear(m.Tangents[i].v[0], cVec3(1, 0, 0));
        ExpectNear(m.Tangents[i].v[1], cVec3(0, 1, 0));
    }
    ExpectNear(m.Tangents[3].v[0], cVec3(0, 0, 1)); // only the degenerate triangle: fallback
}

TEST(cRawMesh, ClearAndHashTables)
{
    cRawMesh m;
    m.Positions.Add(cVec3(1, 1, 1));
    m.TexCoords.Add(cVec2(1, 1));
    m.Normals.Add(cVec3(0, 0, 1));
    m.Tangents.Add(cVec<cVec3, 2>(cVec3::AxisX, cVec3::AxisY));
    m.Raw.Add(Rec(0, 0, 0));
    m.Materials.Add(1);
    m.Extra1.Add(3);
    m.Extra2.Add(4);
    m.Clear();
    EXPECT_EQ(m.Positions.Count() + m.TexCoords.Count() + m.Normals.Count() + m.Tangents.Count(), 0);
    EXPECT_EQ(m.Raw.Count() + m.Materials.Count() + m.Extra1.Count() + m.Extra2.Count(), 0);
    EXPECT_GT(m.Positions.Capacity(), 0); // blocks kept
    EXPECT_GT(m.Extra2.Capacity(), 0);

    m.FreeHashTables(); // none: nothing happens
    EXPECT_EQ(m.HashTables, nullptr);
    // Tables with chained nodes are all freed (ASan reports any leak).
    m.HashTables = new cList<cRawMesh_HashTable*>;
    for (int t = 0; t < 2; t++)
    {
        cRawMesh_HashTable* table = new cRawMesh_HashTable;
        table->Buckets.Add(nullptr, 4);
        table->Buckets[1] = new cRawMesh_HashNode{1, new cRawMesh_HashNode{2, nullptr}};
        m.HashTables->Add(table);
    }
    m.HashTables->Add(nullptr);
    m.FreeHashTables();
    EXPECT_EQ(m.HashTables, nullptr);
}
