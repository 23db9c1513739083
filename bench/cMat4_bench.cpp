// 4x4 matrix work against GLM in the same run: the product, the inverse,
// a unit quaternion to a rotation matrix and transforming 1 M points. GLM is
// column-major with column vectors, so each peer does the same arithmetic in
// its own layout.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

#include "core/cMat4.h"
#include "core/cQuat.h"

using namespace quorl;

static cMat4 SomeMatrix(float k)
{
    return cMat4::RotationXYZ(10 + k, 20, 30) * cMat4::Scaling(1.5f, 0.5f, 2.0f) *
           cMat4::Translation(1, 2, 3 + k);
}

static glm::mat4 ToGlm(const cMat4& m)
{
    glm::mat4 g;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            g[r][c] = m.m[r][c]; // the same numbers, read transposed by GLM
    return g;
}

static void BM_cMat4_Product(benchmark::State& state)
{
    cMat4 a = SomeMatrix(0), b = SomeMatrix(1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        cMat4 c = a * b;
        benchmark::DoNotOptimize(c);
    }
}

static void BM_glm_Product(benchmark::State& state)
{
    glm::mat4 a = ToGlm(SomeMatrix(0)), b = ToGlm(SomeMatrix(1));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        glm::mat4 c = b * a; // column form of a·b
        benchmark::DoNotOptimize(c);
    }
}

static void BM_cMat4_Invert(benchmark::State& state)
{
    cMat4 a = SomeMatrix(0), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        bool ok = cMat4::Invert(a, &out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out);
    }
}

static void BM_glm_Invert(benchmark::State& state)
{
    glm::mat4 a = ToGlm(SomeMatrix(0));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        glm::mat4 out = glm::inverse(a);
        benchmark::DoNotOptimize(out);
    }
}

// Both sides take the same unit quaternion, normalised once before the loop,
// and do the same work on it: one division by its squared norm (ToMat3 always
// takes it; the peer scales the quaternion by its reciprocal, exact for a
// unit quaternion, where a normalisation would add a square root), then the
// products. Before timing, the two matrices must agree within float rounding,
// or both rows fail.
static const glm::quat kUnitQuat = glm::normalize(glm::quat(0.9f, 0.1f, 0.2f, 0.3f)); // w first in GLM

static cQuat UnitQuat()
{
    return cQuat(kUnitQuat.x, kUnitQuat.y, kUnitQuat.z, kUnitQuat.w);
}

// Ours is row by row with row vectors, GLM's column by column with column
// vectors: the same rotation stores the same numbers at m[r][c] and g[r][c].
static bool QuatSidesAgree()
{
    const cMat3 ours = UnitQuat().ToMat3();
    const glm::mat3 peer = glm::mat3_cast(kUnitQuat * (1.0f / glm::dot(kUnitQuat, kUnitQuat)));
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (std::fabs(ours.m[r][c] - peer[r][c]) > 1e-6f) return false;
    return true;
}

static void BM_cQuat_ToMat3(benchmark::State& state)
{
    if (!QuatSidesAgree()) return state.SkipWithError("ours and GLM's matrices of the quaternion differ");
    cQuat q = UnitQuat();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        cMat3 m = q.ToMat3();
        benchmark::DoNotOptimize(m);
    }
}

static void BM_glm_QuatToMat3(benchmark::State& state)
{
    if (!QuatSidesAgree()) return state.SkipWithError("ours and GLM's matrices of the quaternion differ");
    glm::quat q = kUnitQuat;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(q);
        glm::mat3 m = glm::mat3_cast(q * (1.0f / glm::dot(q, q)));
        benchmark::DoNotOptimize(m);
    }
}

static const int kPoints = 1 << 20;

static void BM_cVec3_TransformCoordinate1M(benchmark::State& state)
{
    std::vector<cVec3> pts(kPoints);
    for (int i = 0; i < kPoints; i++)
        pts[i] = cVec3((float)(i % 97), (float)(i % 31), (float)(i % 13));
    const cMat4 m = cMat4::Perspective(60, 1.5f, 0.1f, 100) * cMat4::Translation(0, 0, -0.5f);
    const cMat4 back = [&]
    {
        cMat4 r;
        cMat4::Invert(m, &r);
        return r;
    }();
    bool fwd = true;
    for (auto _ : state)
    {
        cVec3::TransformCoordinate(pts.data(), kPoints, fwd ? m : back);
        fwd = !fwd;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kPoints);
}

static void BM_glm_TransformPoints1M(benchmark::State& state)
{
    std::vector<glm::vec3> pts(kPoints);
    for (int i = 0; i < kPoints; i++)
        pts[i] = glm::vec3((float)(i % 97), (float)(i % 31), (float)(i % 13));
    const cMat4 cm = cMat4::Perspective(60, 1.5f, 0.1f, 100) * cMat4::Translation(0, 0, -0.5f);
    cMat4 cb;
    cMat4::Invert(cm, &cb);
    const glm::mat4 m = ToGlm(cm), back = ToGlm(cb);
    bool fwd = true;
    for (auto _ : state)
    {
        const glm::mat4& t = fwd ? m : back;
        for (glm::vec3& p : pts)
        {
            glm::vec4 r = t * glm::vec4(p, 1.0f);
            if (r.w != 1.0f) r *= 1.0f / r.w;
            p = glm::vec3(r);
        }
        fwd = !fwd;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kPoints);
}

BENCHMARK(BM_cMat4_Product);
BENCHMARK(BM_glm_Product);
BENCHMARK(BM_cMat4_Invert);
BENCHMARK(BM_glm_Invert);
BENCHMARK(BM_cQuat_ToMat3);
BENCHMARK(BM_glm_QuatToMat3);
BENCHMARK(BM_cVec3_TransformCoordinate1M);
BENCHMARK(BM_glm_TransformPoints1M);

BENCHMARK_MAIN();
