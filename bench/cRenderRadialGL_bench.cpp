// 1000 radial-gradient rectangles a frame (the rectangle form of the segment
// gradient, 18 x 10 pixels each, at 800 x 600) under llvmpipe through the
// renderer, against a bare GL loop that draws the same quads from one static
// buffer with the same shader file (its horizontal variant) and the same
// fourteen constants per quad. Both clear first and end with glFinish. A
// second bare run hands each quad over as the back end's immediate draws do
// (vertex and index buffers re-specified per draw), to show what that costs.
// Needs $DISPLAY; without one the benchmarks report an error.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cRect.h"
#include "render/cRender.h"
#include "render/cViewer.h"
// The GL set-up last: Xlib's macros clash with the framework's names.
#include "cBenchGL.h"

using namespace quorl;

namespace
{
const int Width = 800, Height = 600, Count = 1000;
const cColor Centre(1, 0.5f, 0, 1), Bound(0, 0, 1, 0);

struct GLWindow
{
    benchgl::Window Win;
    bool Ok = false;
    cViewer* Viewer = nullptr;
    std::vector<cRect> Rects;

    GLWindow()
    {
        if (!Win.Open(Width, Height, true)) return;
        cViewer::CtorArgs args;
        args.SetDefaults();
        Viewer = new cViewer(args);
        Viewer->State.Viewport = cRect(0, 0, Width, Height);
        Viewer->Update();
        cRender::SetViewer(Viewer);
        // 40 columns of 25 rows, every rectangle wide (the horizontal variant).
        for (int i = 0; i < Count; i++)
        {
            const float x = 2.0f + 20.0f * (i % 40), y = 2.0f + 24.0f * (i / 40);
            Rects.push_back(cRect(x, y, x + 18, y + 10));
        }
        Ok = true;
    }
};

// The last frame of the renderer's run, to compare the peer's with.
std::vector<unsigned char> g_RendererFrame;

std::vector<unsigned char> ReadFrame()
{
    std::vector<unsigned char> p(Width * Height * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

GLWindow& GetWindow()
{
    static GLWindow* w = new GLWindow;
    return *w;
}

// The two stages of a shader file, split at its marker comments.
bool LoadStages(const char* name, std::string* vertex, std::string* fragment)
{
    std::ifstream in(benchgl::RepositoryRoot() + "/data/Shaders/" + name + ".glsl");
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const size_t v = text.find("// Vertex shader"), f = text.find("// Fragment shader");
    if (v == std::string::npos || f == std::string::npos || f < v) return false;
    const std::string head = "#version 140\n#define HORIZONTAL\n";
    *vertex = head + text.substr(v, f - v);
    *fragment = head + text.substr(f);
    return true;
}
} // namespace

static void BM_RadialRectsRenderer(benchmark::State& state)
{
    GLWindow& w = GetWindow();
    if (!w.Ok)
    {
        state.SkipWithError("no display or renderer");
        return;
    }
    auto frame = [&]
    {
        cRender::Clear(true, true, cColor::Black, 1.0f);
        for (const cRect& r : w.Rects)
            cRender::FillSegmentRadialGradient(r, 0, 1, 0, Centre, Bound);
        cRender::Finish();
    };
    // The driver builds its code for a new state on first use, and its pool of
    // re-specified buffer stores takes a few dozen frames to reach its steady
    // size: warm up first.
    for (int i = 0; i < 60; i++)
        frame();
    for (auto _ : state)
        frame();
    g_RendererFrame = ReadFrame();
    state.counters["rects_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Count, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RadialRectsRenderer)->Unit(benchmark::kMicrosecond)->UseRealTime();

// After the renderer's benchmark: it changes GL state behind the renderer's cache.
static void BM_RadialRectsBareGL(benchmark::State& state)
{
    GLWindow& w = GetWindow();
    std::string vs, fs;
    if (!w.Ok || !LoadStages("RadialGradientUI", &vs, &fs))
    {
        state.SkipWithError("no display, renderer or shader file");
        return;
    }
    const char* attributes[] = {"Pos"};
    const GLuint program = benchgl::Link(vs.c_str(), fs.c_str(), attributes, 1);
    if (!program)
    {
        state.SkipWithError("the shader did not link");
        return;
    }
    // The quads and constants the rectangle form computes for flags 0: a
    // horizontal segment through the middle, radius half the height.
    struct Quad
    {
        float from[2], to[2], radius;
    };
    std::vector<Quad> quads;
    std::vector<float> v;
    for (const cRect& r : w.Rects)
    {
        const float half = (r.MaxY - r.MinY) / 2, cy = (r.MinY + r.MaxY) / 2;
        quads.push_back({{r.MinX + half, cy}, {r.MaxX - half, cy}, half});
        const float corners[6][2] = {{r.MinX, r.MaxY}, {r.MinX, r.MinY}, {r.MaxX, r.MinY},
                                     {r.MinX, r.MaxY}, {r.MaxX, r.MinY}, {r.MaxX, r.MaxY}};
        for (const auto& c : corners)
            v.insert(v.end(), {c[0], c[1], 0});
    }
    const bool perDraw = state.range(0) == 1;
    const unsigned quadIndices[6] = {0, 1, 2, 3, 4, 5};
    GLuint vao, vbo, ibo;
    glGenBuffers(1, &ibo);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(float), v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    auto at = [&](const char* name) { return glGetUniformLocation(program, name); };
    const GLint world = at("g_WorldMatrix"), screen = at("g_ScreenMatrixInverse"),
                centre = at("c_CenterColor"), bound = at("c_BoundColor"), from = at("c_SegFrom"),
                to = at("c_SegTo"), segRadius = at("c_SegRadius"), gradRadius = at("c_GradRadius"),
                power = at("c_Power"), caveFrom = at("c_CaveFrom"), caveTo = at("c_CaveTo"),
                flatFrom = at("c_FlatFrom"), flatTo = at("c_FlatTo"), halfFrom = at("c_HalfFrom"),
                halfTo = at("c_HalfTo"), halfFlat = at("c_HalfFlat");
    float identity[16], screenInverse[16];
    benchgl::Columns(cMat4::Identity, identity);
    benchgl::Columns(w.Viewer->ScreenInverse, screenInverse);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    auto frame = [&]
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(world, 1, GL_FALSE, identity);
        glUniformMatrix4fv(screen, 1, GL_FALSE, screenInverse);
        glBindVertexArray(vao);
        for (int i = 0; i < Count; i++)
        {
            const Quad& q = quads[i];
            // The fourteen constants of every shape, as the renderer sends them.
            glUniform4f(centre, Centre.r, Centre.g, Centre.b, Centre.a);
            glUniform4f(bound, Bound.r, Bound.g, Bound.b, Bound.a);
            glUniform2f(from, q.from[0], q.from[1]);
            glUniform2f(to, q.to[0], q.to[1]);
            glUniform1f(segRadius, q.radius);
            glUniform1f(gradRadius, q.radius);
            glUniform1f(power, 1);
            glUniform1f(caveFrom, 0);
            glUniform1f(caveTo, 0);
            glUniform1f(flatFrom, 0);
            glUniform1f(flatTo, 0);
            glUniform2f(halfFrom, q.from[0] - q.radius, q.from[1] - q.radius);
            glUniform2f(halfTo, q.to[0] + q.radius, q.to[1] - q.radius);
            glUniform1f(halfFlat, 0);
            if (perDraw)
            {
                glBufferData(GL_ARRAY_BUFFER, 72, &v[18 * i], GL_DYNAMIC_DRAW);
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof quadIndices, quadIndices, GL_DYNAMIC_DRAW);
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
            }
            else
                glDrawArrays(GL_TRIANGLES, 6 * i, 6);
        }
        glFinish();
    };
    for (int i = 0; i < 3; i++)
        frame();
    for (auto _ : state)
        frame();
    state.counters["rects_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Count, benchmark::Counter::kIsRate);
    // The same picture: the share of channels within 1 of the renderer's frame.
    const std::vector<unsigned char> picture = ReadFrame();
    if (g_RendererFrame.size() == picture.size())
    {
        size_t same = 0;
        for (size_t i = 0; i < picture.size(); i++)
            same += std::abs(picture[i] - g_RendererFrame[i]) <= 1;
        state.counters["same_as_renderer"] = static_cast<double>(same) / picture.size();
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}
// Argument 0: one static buffer; 1: buffers re-specified per quad.
BENCHMARK(BM_RadialRectsBareGL)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
