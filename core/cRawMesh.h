// Polygon mesh in raw form: separate position, texture-coordinate, normal and
// tangent lists, and one polygon stream Raw of (N, material, 0) headers each
// followed by N (position, texcoord, normal) corner records. Fan
// triangulation, winding reversal, flat or smooth normals, tangent frames.
// Indices are trusted; a header whose N is negative or runs past the end of
// the stream ends the walk.
#pragma once

#include <cstdint>

#include "core/cList.h"
#include "core/cVec.h"
#include "core/cVec2.h"
#include "core/cVec3.h"

namespace quorl
{

// Hash tables a mesh may carry: per table a bucket array of node chains,
// each node an 8-byte value followed by its link to the next node.
struct cRawMesh_HashNode
{
    uint64_t Value;
    cRawMesh_HashNode* Next;
};
struct cRawMesh_HashTable
{
    cList<cRawMesh_HashNode*> Buckets;
};

class cRawMesh
{
  public:
    cList<cVec3> Positions;
    cList<cVec2> TexCoords;
    cList<cVec3> Normals;
    cList<cVec<cVec3, 2>> Tangents;
    cList<cVec<int, 3>> Raw;
    cList<int> Materials;
    cList<int> Extra1;
    cList<int> Extra2;
    mutable cList<cRawMesh_HashTable*>* HashTables = nullptr;

    cRawMesh() = default;
    ~cRawMesh() { FreeHashTables(); }
    cRawMesh(const cRawMesh&) = delete;
    cRawMesh& operator=(const cRawMesh&) = delete;

    // Empties the eight lists (blocks kept); the hash tables stay.
    void Clear();
    int GetPolyCount() const;
    // True when every fourth record, from 0, starts with 3.
    bool IsTriangulated() const;
    // Fan triangulation into out (emptied first; out must not be Raw).
    void Triangulate(cList<cVec<int, 3>>* out) const;
    // Three position indices per triangle.
    void Triangulate(cList<int>* out) const;
    // Replaces Raw by its triangulation unless it is triangulated already.
    void Triangulate();
    // Reverses the corner order of every polygon.
    void InvertRaw();
    // Every header's material to 0; Materials emptied.
    void ClearMaterials();
    // Rebuilds Normals (per polygon when flat, per position when smooth) and
    // every corner's normal index.
    void CalcNormals(bool flat);
    // Rebuilds Tangents: per normal slot, tangent then bitangent.
    void CalcTangents();
    // Frees every node, bucket array and table; HashTables becomes null.
    void FreeHashTables() const;
};

} // namespace quorl
