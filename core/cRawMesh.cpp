// Raw polygon stream operations. The walk stops at a header whose corner count
// is negative or runs past the end of the stream. A triangle whose tangent or
// bitangent comes out of zero length contributes nothing for that vector.
#include "core/cRawMesh.h"
#include "core/cMat3.h"

namespace quorl
{

namespace
{

// In a header the three ints are (N, material, 0); in a corner they are (position, texcoord,
// normal) indices.
typedef cVec<int, 3> Rec;

// Calls f(headerIndex, polygonNumber, cornerCount) for every whole polygon.
template <typename F> void Walk(const cList<Rec>& raw, F f)
{
    const int count = raw.Count();
    int poly = 0;
    for (int i = 0; i < count; poly++)
    {
        const int n = raw[i].v[0];
        // The N corners must fit after the header: with 5 records and a header at 0, N = 4 is
        // walked but N = 5 stops the walk.
        if (n < 0 || n > count - i - 1) break;
        f(i, poly, n);
        // A header with N = 0 still counts as a polygon and advances by one record.
        i += n + 1;
    }
}

// Normalised, or (0, 0, 1) when not longer than EpsilonSq.
cVec3 UnitOrZ(const cVec3& v)
{
    const float len = v.Length();
    // The threshold is compared with the length itself, not its square.
    if (!(len > cMath::EpsilonSq)) return cVec3::AxisZ;
    return v * (1.0f / len);
}

} // namespace

void cRawMesh::Clear()
{
    Positions.Clear();
    TexCoords.Clear();
    Normals.Clear();
    Tangents.Clear();
    Raw.Clear();
    Materials.Clear();
    Extra1.Clear();
    Extra2.Clear();
}

int cRawMesh::GetPolyCount() const
{
    int polys = 0;
    // Counts every polygon Walk visits, including those with fewer than three corners.
    Walk(Raw, [&](int, int, int) { polys++; });
    return polys;
}

bool cRawMesh::IsTriangulated() const
{
    const int count = Raw.Count();
    // A stream of whole triangles is a multiple of four records long.
    if (count % 4 != 0) return false;
    // Only the headers at multiples of four are checked; the corner records between them are not
    // examined.
    for (int i = 0; i < count; i += 4)
        if (Raw[i].v[0] != 3) return false;
    return true;
}

void cRawMesh::Triangulate(cList<Rec>* out) const
{
    if (!out || out == &Raw) return;
    out->Clear();
    Walk(Raw,
         [&](int h, int, int n)
         {
             // Polygons of fewer than three corners produce no triangles.
             if (n < 3) return;
             const Rec header(3, Raw[h].v[1], 0);
             // Fan around corner 1: a polygon of N corners gives N - 2 triangles (1, k, k + 1); a
             // quad gives (1, 2, 3) and (1, 3, 4), each with the polygon's material.
             for (int k = 2; k <= n - 1; k++)
             {
                 out->Add(header, 1);
                 out->Add(Raw[h + 1], 1);
                 out->Add(Raw[h + k], 1);
                 out->Add(Raw[h + k + 1], 1);
             }
         });
}

void cRawMesh::Triangulate(cList<int>* out) const
{
    if (!out) return;
    out->Clear();
    cList<Rec> temp;
    const cList<Rec>* source = &Raw;
    // A stream that already passes IsTriangulated is read in place, without copying.
    if (!IsTriangulated())
    {
        Triangulate(&temp);
        source = &temp;
    }
    // Each group of four records is a header and three corners; only the position index of each
    // corner is taken.
    for (int i = 0; i + 3 < source->Count(); i += 4)
    {
        out->Add((*source)[i + 1].v[0], 1);
        out->Add((*source)[i + 2].v[0], 1);
        out->Add((*source)[i + 3].v[0], 1);
    }
}

void cRawMesh::Triangulate()
{
    if (IsTriangulated()) return;
    cList<Rec> temp;
    Triangulate(&temp);
    Raw.Copy(temp);
}

void cRawMesh::InvertRaw()
{
    Walk(Raw,
         [&](int h, int, int n)
         {
             // Swaps corners from both ends inward with the header left in place, so (a, b, c)
             // becomes (c, b, a).
             for (int a = h + 1, b = h + n; a < b; a++, b--)
             {
                 const Rec t = Raw[a];
                 Raw[a] = Raw[b];
                 Raw[b] = t;
             }
         });
}

void cRawMesh::ClearMaterials()
{
    Walk(Raw, [&](int h, int, int) { Raw[h].v[1] = 0; });
    Materials.Clear();
}

void cRawMesh::CalcNormals(bool flat)
{
    Normals.Clear();
    // Flat normals get one slot per walked polygon, so the polygon numbers from Walk index them
    // directly; smooth normals get one slot per position.
    const int slots = flat ? GetPolyCount() : Positions.Count();
    // With no slots Normals stays empty and no corner's normal index is rewritten.
    if (slots <= 0) return;
    Normals.SetCount(slots, cVec3::Zero);
    Walk(Raw,
         [&](int h, int poly, int n)
         {
             for (int k = 1; k <= n; k++)
                 Raw[h + k].v[2] = flat ? poly : Raw[h + k].v[0];
             if (n < 3) return;
             const cVec3& p1 = Positions[Raw[h + 1].v[0]];
             const cVec3& p2 = Positions[Raw[h + 2].v[0]];
             const cVec3& p3 = Positions[Raw[h + 3].v[0]];
             // The face normal comes from the first three corners only; further corners of a
             // non-planar polygon are not considered.
             const cVec3 face = (p2 - p1).Cross(p3 - p1);
             if (flat)
             {
                 Normals[poly] = face;
             }
             else
             {
                 // face has length |face|, so weighted has length |face|³: a face with twice the
                 // cross-product length weighs eight times as much.
                 const cVec3 weighted = face * face.LengthSq();
                 for (int k = 1; k <= n; k++)
                     Normals[Raw[h + k].v[0]] += weighted;
             }
         });
    for (int i = 0; i < Normals.Count(); i++)
        Normals[i] = UnitOrZ(Normals[i]);
}

void cRawMesh::CalcTangents()
{
    Tangents.Clear();
    // Tangent slots follow the corners' normal indices, so Normals and those indices must already
    // be filled, as CalcNormals does.
    if (Normals.Count() == 0 || TexCoords.Count() == 0) return;
    Tangents.SetCount(Normals.Count(), cVec<cVec3, 2>(cVec3::Zero, cVec3::Zero));
    Walk(Raw,
         [&](int h, int, int n)
         {
             if (n < 3) return;
             const Rec& c1 = Raw[h + 1];
             const Rec& c2 = Raw[h + 2];
             const Rec& c3 = Raw[h + 3];
             const cVec3 e1 = Positions[c2.v[0]] - Positions[c1.v[0]];
             const cVec3 e2 = Positions[c3.v[0]] - Positions[c1.v[0]];
             const cVec3 nn = e1.Cross(e2);
             const cVec2 d1 = TexCoords[c2.v[1]] - TexCoords[c1.v[1]];
             const cVec2 d2 = TexCoords[c3.v[1]] - TexCoords[c1.v[1]];
             // The face normal nn fills the third slot of the matrix next to the two edges; t and
             // b are built from the first two rows of its inverse weighted by the
             // texture-coordinate deltas.
             cMat3 m(e1.x, e2.x, nn.x, e1.y, e2.y, nn.y, e1.z, e2.z, nn.z);
             cMat3::Invert(m, &m);
             const cVec3 r0 = m.Row(0), r1 = m.Row(1);
             cVec3 t = r0 * d1.x + r1 * d2.x;
             cVec3 b = r0 * d1.y + r1 * d2.y;
             const float tq = t.LengthSq(), bq = b.LengthSq();
             // Dividing by the squared length leaves a vector of length 1/|t|: a t of length 2
             // adds a vector of length 0.5.
             t = tq > 0.0f ? t * (1.0f / tq) : cVec3::Zero;
             b = bq > 0.0f ? b * (1.0f / bq) : cVec3::Zero;
             for (int k = 1; k <= n; k++)
             {
                 // Every corner of the polygon, not only the first three, adds the same pair to
                 // its normal slot.
                 cVec<cVec3, 2>& pair = Tangents[Raw[h + k].v[2]];
                 pair.v[0] += t;
                 pair.v[1] += b;
             }
         });
    for (int i = 0; i < Tangents.Count(); i++)
    {
        Tangents[i].v[0] = UnitOrZ(Tangents[i].v[0]);
        Tangents[i].v[1] = UnitOrZ(Tangents[i].v[1]);
    }
}

void cRawMesh::FreeHashTables() const
{
    // Without tables there is nothing to free and HashTables stays null.
    if (!HashTables) return;
    for (int i = 0; i < HashTables->Count(); i++)
    {
        cRawMesh_HashTable* table = (*HashTables)[i];
        // Null entries in the table list are skipped.
        if (!table) continue;
        for (int b = 0; b < table->Buckets.Count(); b++)
        {
            cRawMesh_HashNode* node = table->Buckets[b];
            while (node)
            {
                cRawMesh_HashNode* next = node->Next;
                delete node;
                node = next;
            }
        }
        delete table;
        (*HashTables)[i] = nullptr;
    }
    delete HashTables;
    HashTables = nullptr;
}

} // namespace quorl
