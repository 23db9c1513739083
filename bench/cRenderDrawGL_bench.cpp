// One frame of the reference grid and the coloured cube under Mesa's software
// GL (llvmpipe) through the renderer, against a bare GL loop that draws the
// same 85 lines (the default grid's, along both axes, in its colours) and the
// same 12 cube triangles from one static vertex buffer with a minimal
// program. Both end with glFinish and both are warmed up first; the peer
// reports the share of its frame's channels equal to the renderer's. Needs
// $DISPLAY (the test command's Xvfb); without one the benchmarks report an error.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/cColor.h"
#include "core/cList.h"
#include "render/cRender.h"
#include "render/cViewer.h"
// The GL set-up last: Xlib's macros clash with the framework's names.
#include "cBenchGL.h"

using namespace quorl;

namespace
{
const int Width = 800, Height = 600;

struct GLWindow
{
    benchgl::Window Win;
    bool Ok = false;
    cViewer* Viewer = nullptr;

    GLWindow()
    {
        if (!Win.Open(Width, Height, true)) return;
        cViewer::CtorArgs args;
        args.SetDefaults();
        Viewer = new cViewer(args);
        Viewer->SetLookAtViewProjection(cVec3(25, 30, 35), cVec3(0, 0, 0), 67.5f, cRect(0, 0, Width, Height),
                                        1, 2000);
        cRender::SetViewer(Viewer);
        Ok = true;
    }
};

GLWindow& GetWindow()
{
    static GLWindow* w = new GLWindow;
    return *w;
}

// Frames drawn before timing: the driver builds its code for each new state
// on first use and sizes its buffer pools over the first frames.
const int WarmUpFrames = 60;

// The back buffer after a side's last frame.
std::vector<unsigned char> ReadFrame()
{
    std::vector<unsigned char> p(Width * Height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// The renderer's last frame, for the peer to compare its own with.
std::vector<unsigned char> g_RendererFrame;

void SetFrameStates()
{
    cRender::SetDepthState(cRender::GetDepthStateID(true, true, cDepthFunc::LessEqual));
    cRender::SetBlendState(
        cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15));
    cRender::SetCullMode(cCullMode::None);
}

} // namespace

static void BM_GridAndCubeFrame(benchmark::State& state)
{
    if (!GetWindow().Ok)
    {
        state.SkipWithError("no display or renderer");
        return;
    }
    cRender::GridArgs grid;
    grid.SetDefaults();
    auto frame = [&]
    {
        cRender::Clear(true, true, cColor::LightGray, 1.0f);
        SetFrameStates();
        cRender::DrawGrid(grid);
        cRender::DrawCubeColored(6);
        cRender::Finish();
    };
    for (int i = 0; i < WarmUpFrames; i++)
        frame();
    for (auto _ : state)
        frame();
    g_RendererFrame = ReadFrame();
}
BENCHMARK(BM_GridAndCubeFrame)->Unit(benchmark::kMicrosecond);

static void BM_BareGLFrame(benchmark::State& state)
{
    if (!GetWindow().Ok)
    {
        state.SkipWithError("no display or renderer");
        return;
    }
    struct Vertex
    {
        float x, y, z;
        unsigned color;
    };
    // The default grid's 170 line vertices as the renderer lays them out:
    // minor lines every 1 but at the major positions, the five axes, major
    // lines every 5, each position as four lines across both axes.
    const float e = 20;
    const unsigned gray = 0xFF808080u, dimGray = 0xFF696969u, black = 0xFF000000u;
    std::vector<Vertex> v;
    auto across = [&](float s, unsigned color)
    {
        for (Vertex end : {Vertex{-e, 0, s, color}, Vertex{e, 0, s, color}, Vertex{-e, 0, -s, color},
                           Vertex{e, 0, -s, color}, Vertex{s, 0, -e, color}, Vertex{s, 0, e, color},
                           Vertex{-s, 0, -e, color}, Vertex{-s, 0, e, color}})
            v.push_back(end);
    };
    for (int i = 1; i <= 20; i++)
        if (i % 5) across(i * 1.0f, gray);
    const Vertex axes[10] = {{0, 0, 0, black},       {-e, 0, 0, black},      {0, 0, 0, black},
                             {0, 0, -e, black},      {0, 0, 0, 0xFF0000FFu}, {e, 0, 0, 0xFF0000FFu},
                             {0, 0, 0, 0xFF00FF00u}, {0, e, 0, 0xFF00FF00u}, {0, 0, 0, 0xFFFF0000u},
                             {0, 0, e, 0xFFFF0000u}};
    v.insert(v.end(), axes, axes + 10);
    for (int i = 1; i <= 4; i++)
        across(i * 5.0f, dimGray);
    // The cube of edge 6: four corners per face (-Y, +X, -Z, -X, +Z, +Y) in
    // the renderer's order and colours; corner bits 1, 2, 4 are +x, +y, +z.
    const int faces[6][4] = {{0, 1, 5, 4}, {5, 1, 3, 7}, {1, 0, 2, 3},
                             {0, 4, 6, 2}, {4, 5, 7, 6}, {6, 7, 3, 2}};
    const unsigned faceColors[6] = {0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u,
                                    0xFF0000FFu, 0xFFFF0000u, 0xFF00FF00u};
    for (int f = 0; f < 6; f++)
        for (int c : faces[f])
            v.push_back(
                {(c & 1) ? 3.0f : -3.0f, (c & 2) ? 3.0f : -3.0f, (c & 4) ? 3.0f : -3.0f, faceColors[f]});
    std::vector<unsigned> indices;
    for (int f = 0; f < 6; f++)
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(170 + 4 * f + k);
    GLuint vao, vbo, ibo;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, v.size() * sizeof(Vertex), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * 4, indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    GLuint program = glCreateProgram();
    glAttachShader(program, benchgl::Compile(GL_VERTEX_SHADER,
                                             "#version 140\nin vec3 Pos; in vec4 Color; out vec4 c;\n"
                                             "uniform mat4 M;\nvoid main() { gl_Position = vec4(Pos, 1.0) "
                                             "* M; c = Color; }\n"));
    glAttachShader(program,
                   benchgl::Compile(GL_FRAGMENT_SHADER,
                                    "#version 140\nin vec4 c; out vec4 o;\nvoid main() { o = c; }\n"));
    glBindAttribLocation(program, 0, "Pos");
    glBindAttribLocation(program, 1, "Color");
    glLinkProgram(program);
    const GLint m = glGetUniformLocation(program, "M");
    float columns[16];
    benchgl::Columns(GetWindow().Viewer->ViewProj, columns);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    auto frame = [&]
    {
        glClearColor(211 / 255.0f, 211 / 255.0f, 211 / 255.0f, 1); // cColor::LightGray
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(m, 1, GL_FALSE, columns);
        glBindVertexArray(vao);
        glDrawArrays(GL_LINES, 0, 170);
        glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr);
        glFinish();
    };
    for (int i = 0; i < WarmUpFrames; i++)
        frame();
    for (auto _ : state)
        frame();
    // The same picture: the share of channels equal to the renderer's frame.
    const std::vector<unsigned char> picture = ReadFrame();
    if (picture.size() == g_RendererFrame.size())
    {
        size_t same = 0;
        for (size_t i = 0; i < picture.size(); i++)
            same += picture[i] == g_RendererFrame[i];
        state.counters["same_as_renderer"] = static_cast<double>(same) / picture.size();
    }
    glUseProgram(0);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
