// GL back end against bare GL doing the same work: immediate draws of small
// batches (10,000 batches of 64 vertices per frame) and texture creation of
// a 2048 x 2048 Rgba8 image with its mip chain. Needs an X display with GLX
// (run under Xvfb with LIBGL_ALWAYS_SOFTWARE=1); without one it reports an error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/cList.h"
#include "io/cImage.h"
#include "render/cRender.h"
#include "render/cRenderGL.h"
#include "render/cVertex.h"

// X11 last: its macros would clash with the framework's enumerators.
#include <GL/glx.h>
#include <X11/Xlib.h>
#undef None
#undef Always
#undef Status
#undef Bool

using namespace quorl;

namespace
{
// Each timed iteration issues 10,000 draws of 64 vertices, and items processed counts draws, not
// vertices.
const int Batches = 10000;
const int BatchVertices = 64;

// Both stages sit in one text, each after its marker comment; positions go straight to clip space,
// so no matrix is set.
const char* const FlatShader = "// Clip-space positions in their vertex colour.\n\n"
                               "// Vertex shader\nin vec3 Pos;\nin vec4 Color;\nout vec4 vColor;\n\n"
                               "void main()\n{\n    gl_Position = vec4(Pos, 1.0);\n    vColor = Color;\n}\n\n"
                               "// Fragment shader\nin vec4 vColor;\nout vec4 FragColor;\n\n"
                               "void main()\n{\n    FragColor = vColor;\n}\n";

// One context and renderer for the whole program; the flat shader lives in
// a folder below /tmp and is asked for by its absolute name.
bool Start()
{
    // 0 means not yet tried, 1 ready, -1 failed; it is set to -1 before any step so that every
    // early return leaves a remembered failure and the set-up runs at most once.
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_DEPTH_SIZE, 24, 0};
    XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
    if (!vi) return false;
    XSetWindowAttributes wa = {};
    wa.colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    // A 64 x 64 window, never mapped: the draws only need a current context.
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, 64, 64, 0, vi->depth, InputOutput,
                               vi->visual, CWColormap, &wa);
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, 1);
    // Short-circuit order: cRender::Init runs only after the context has been made current.
    if (!ctx || !glXMakeCurrent(dpy, win, ctx) || !cRender::Init(0)) return false;
    state = 1;
    return true;
}

int FlatShaderID()
{
    // -2 means not yet tried, -1 a failure, otherwise the shader ID, so the file is written and
    // compiled at most once.
    static int id = -2;
    if (id != -2) return id;
    char folder[] = "/tmp/quorl-bench-XXXXXX";
    if (!mkdtemp(folder)) return id = -1;
    std::string path = std::string(folder) + "/Flat";
    FILE* f = fopen((path + ".glsl").c_str(), "wb");
    if (!f) return id = -1;
    fputs(FlatShader, f);
    fclose(f);
    // The name is passed without the ".glsl" that the written file carries.
    id = cRender::GetShaderID(path.c_str(), cVertex::PositionColored::FormatID, nullptr, nullptr);
    // The file and then its folder are removed once the ID is obtained; rmdir works because the
    // folder is empty again by then.
    unlink((path + ".glsl").c_str());
    rmdir(folder);
    return id;
}

// Batches of degenerate triangles at one point, so the rasteriser costs
// nothing and the upload and draw path is what is measured.
cList<cVertex::PositionColored>& BatchVerticesList()
{
    // Built once and never freed, shared by both draw benchmarks: 64 identical green vertices at
    // (0.5, 0.5, 0).
    static cList<cVertex::PositionColored>* list = nullptr;
    if (!list)
    {
        list = new cList<cVertex::PositionColored>;
        for (int i = 0; i < BatchVertices; i++)
            list->Add({cVec3(0.5f, 0.5f, 0.0f), 0xFF00FF00u});
    }
    return *list;
}

void BM_ImmediateDraws_Ours(benchmark::State& state)
{
    if (!Start() || FlatShaderID() < 0)
    {
        state.SkipWithError("no GL context or shader");
        return;
    }
    const cVertex::PositionColored* v = BatchVerticesList().Data();
    // The bare side uses the back end's program too, so only the buffer and draw calls differ
    // between the two.
    cRender::SetShader(FlatShaderID());
    for (auto _ : state)
    {
        for (int b = 0; b < Batches; b++)
            cRender::DrawArrays(cTopology::TriangleList, v, BatchVertices);
        // Finishing inside the timed loop makes the time cover the completion of all 10,000 draws,
        // not just their queueing.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * Batches);
}

void BM_ImmediateDraws_BareGL(benchmark::State& state)
{
    if (!Start() || FlatShaderID() < 0)
    {
        state.SkipWithError("no GL context or shader");
        return;
    }
    const cVertex::PositionColored* v = BatchVerticesList().Data();
    cRender::SetShader(FlatShaderID());
    GLsizeiptr bytes = sizeof(cVertex::PositionColored) * BatchVertices;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The store is allocated once with no data; every batch then overwrites it with
    // glBufferSubData before drawing.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // Stride 16: three position floats at offset 0, four normalised colour bytes at offset 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_TRUE, 16, nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<const void*>(12));
    for (auto _ : state)
    {
        for (int b = 0; b < Batches; b++)
        {
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, v);
            glDrawArrays(GL_TRIANGLES, 0, BatchVertices);
        }
        glFinish();
    }
    glDeleteBuffers(1, &buffer);
    // Hand the binding back to the back end's own bookkeeping.
    cRender::SetVertexBuffer(-1);
    state.SetItemsProcessed(state.iterations() * Batches);
}

const cImage& BigImage()
{
    static cImage* image = nullptr;
    if (!image)
    {
        image = new cImage;
        image->Create(cFormat::Rgba8, 2048, 2048, 1, 12);
        // The pattern i * 31, cut to a byte, fills every byte of all levels; at four bytes a pixel
        // the 12 levels hold 4 * (4^12 - 1) / 3 = 22,369,620 bytes.
        int size = image->GetMipMappedSize(0, 12, cFormat::None);
        for (int i = 0; i < size; i++)
            image->Pixels[i] = static_cast<unsigned char>(i * 31);
    }
    return *image;
}

void BM_TextureCreation_Ours(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    const cImage& image = BigImage();
    for (auto _ : state)
    {
        // Each round creates and then frees the texture, so textures do not pile up, and glFinish
        // keeps the upload inside the timed span.
        int id = cRender::GetInstance()->AddTexture(image);
        glFinish();
        cRender::FreeTexture(id);
    }
    state.SetBytesProcessed(state.iterations() * image.GetMipMappedSize(0, 12, cFormat::None));
}

void BM_TextureCreation_BareGL(benchmark::State& state)
{
    if (!Start())
    {
        state.SkipWithError("no GL context");
        return;
    }
    const cImage& image = BigImage();
    for (auto _ : state)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        for (int level = 0; level < 12; level++)
        {
            // The width halves at each level: level 0 is 2048 and level 11 is 1 x 1, matching the
            // 12 levels the image was created with.
            int w = 2048 >> level;
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, w, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.GetPixels(level));
        }
        glFinish();
        glDeleteTextures(1, &name);
    }
    // Both sides report bytes as the whole mip chain, so their byte rates are directly comparable.
    state.SetBytesProcessed(state.iterations() * image.GetMipMappedSize(0, 12, cFormat::None));
}
} // namespace

BENCHMARK(BM_ImmediateDraws_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImmediateDraws_BareGL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureCreation_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureCreation_BareGL)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
