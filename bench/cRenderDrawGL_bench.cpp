// One frame of the reference grid and the coloured cube under Mesa's software
// GL (llvmpipe) through the renderer, against a bare GL loop that draws the
// same 85 lines and 12 triangles from one static vertex buffer with a minimal
// program. Both end with glFinish. Needs $DISPLAY (the test command's Xvfb);
// without one the benchmarks report an error.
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
    for (auto _ : state)
    {
        cRender::Clear(true, true, cColor::LightGray, 1.0f);
        SetFrameStates();
        cRender::DrawGrid(grid);
        cRender::DrawCubeColored(6);
        cRender::Finish();
    }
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
    // 170 line vertices and the 24 cube vertices in one buffer.
    std::vector<Vertex> v;
    for (int i = 0; i < 85; i++)
    {
        float s = float(i % 40) - 20;
        v.push_back({-20, 0, s, 0xFF808080u});
        v.push_back({20, 0, s, 0xFF808080u});
    }
    for (int i = 0; i < 24; i++)
        v.push_back({float((i & 1) ? 3 : -3), float((i & 2) ? 3 : -3), float((i & 4) ? 3 : -3), 0xFF0000FFu});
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
    for (auto _ : state)
    {
        glClearColor(0.83f, 0.83f, 0.83f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(m, 1, GL_FALSE, columns);
        glBindVertexArray(vao);
        glDrawArrays(GL_LINES, 0, 170);
        glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_INT, nullptr);
        glFinish();
    }
    glUseProgram(0);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
