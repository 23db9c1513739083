// Culling 1,000,000 random boxes against the default camera's frustum: our
// separation test against the usual GLM plane test (eight transformed corners
// against six planes, culled when all lie outside one). The peer answers "keep"
// for some boxes ours culls; the culled counts are reported beside the times.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <random>
#include <vector>

#include "render/cFrustum.h"
#include "render/cViewer.h"

using namespace quorl;

namespace
{

// Sets how many boxes the scene holds and how many items each timed pass reports, so the two rows
// divide by the same count.
constexpr int BoxCount = 1000000;

// Built once and shared by both rows, so both cull exactly the same boxes against the same frustum
// and model matrix.
struct Scene
{
    cFrustum Frustum;
    std::vector<cBounds> Boxes;
    cMat4 Model = cMat4::RotationXYZ(20, 35, 0);

    // The frustum comes from a default viewer with its far plane moved to 200. Boxes are then
    // spread across ±250 on each axis, which puts many of them beyond that far plane.
    Scene()
    {
        cViewer::CtorArgs a;
        a.SetDefaults();
        a.ZFar = 200;
        cViewer v(a);
        v.CalcFrustum(&Frustum, v.State.ZFar);
        // A fixed seed gives every run and both rows the same boxes. Each half-extent is 1 +
        // 4·(u+1): u = −1 gives 1 and u = 1 gives 9.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1, 1);
        Boxes.reserve(BoxCount);
        for (int i = 0; i < BoxCount; i++)
        {
            const cVec3 c(u(rng) * 250, u(rng) * 250, u(rng) * 250);
            const cVec3 h(1 + 4 * (u(rng) + 1), 1 + 4 * (u(rng) + 1), 1 + 4 * (u(rng) + 1));
            Boxes.emplace_back(c - h, c + h);
        }
    }
};

// A function-local static, so the million boxes are built on the first call. Both rows make that
// call before their timed loop.
const Scene& TheScene()
{
    static const Scene s;
    return s;
}

glm::mat4 ToGlm(const cMat4& m)
{
    glm::mat4 g;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            g[r][c] = m.m[r][c]; // row vectors read as GLM's columns: the same transform
    return g;
}

// Bit 0 of i picks x, bit 1 picks y and bit 2 picks z; for example, i = 5 gives (Max.x, Min.y,
// Max.z). A box is culled only when all eight corners lie on the positive side of one single
// plane. A box whose corners are out past two different planes is therefore kept.
bool GlmCull(const glm::vec4 planes[6], const glm::mat4& m, const cBounds& b)
{
    glm::vec3 corners[8];
    for (int i = 0; i < 8; i++)
    {
        const glm::vec4 p(i & 1 ? b.Max.x : b.Min.x, i & 2 ? b.Max.y : b.Min.y, i & 4 ? b.Max.z : b.Min.z,
                          1.0f);
        const glm::vec4 t = m * p;
        corners[i] = glm::vec3(t) / t.w;
    }
    for (int k = 0; k < 6; k++)
    {
        int outside = 0;
        for (const glm::vec3& c : corners)
            outside += glm::dot(glm::vec3(planes[k]), c) + planes[k].w > 0.0f;
        // Returns at the first plane that has all eight corners outside, so boxes far off to one
        // side leave early.
        if (outside == 8) return true;
    }
    return false;
}

void BM_cFrustum_CullBounds(benchmark::State& state)
{
    const Scene& s = TheScene();
    int culled = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so the counter reports the culled count of one pass rather than a
        // sum over all iterations.
        culled = 0;
        for (const cBounds& b : s.Boxes)
            culled += s.Frustum.CullBounds(b, s.Model);
        benchmark::DoNotOptimize(culled);
    }
    state.counters["culled"] = culled;
    state.SetItemsProcessed(state.iterations() * BoxCount);
}
BENCHMARK(BM_cFrustum_CullBounds)->Unit(benchmark::kMillisecond);

void BM_Glm_PlaneTest(benchmark::State& state)
{
    const Scene& s = TheScene();
    glm::vec4 planes[6];
    // Packs each plane as its normal in xyz with Dist in w, so dot(normal, c) + w in GlmCull
    // evaluates the same plane equation.
    for (int k = 0; k < 6; k++)
        planes[k] = glm::vec4(s.Frustum.Planes[k].Normal.x, s.Frustum.Planes[k].Normal.y,
                              s.Frustum.Planes[k].Normal.z, s.Frustum.Planes[k].Dist);
    const glm::mat4 m = ToGlm(s.Model);
    int culled = 0;
    for (auto _ : state)
    {
        culled = 0;
        for (const cBounds& b : s.Boxes)
            culled += GlmCull(planes, m, b);
        benchmark::DoNotOptimize(culled);
    }
    state.counters["culled"] = culled;
    state.SetItemsProcessed(state.iterations() * BoxCount);
}
BENCHMARK(BM_Glm_PlaneTest)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
