// One whole application frame (cMain_OnRender: grid, cube, both tests' labels,
// the widget layers, swap and finish) at 800 x 600 under llvmpipe, against a
// bare GL program that draws the same line, triangle and glyph-quad counts
// from prebuilt buffers; and heap allocations per frame over 1000 frames of
// each. The counts come from the application's own first frame, seen through
// this program's glDrawArrays/glDrawElements. Needs $DISPLAY; no sanitizers.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cPool.h"
#include "core/cRect.h"
#include "platform/cMain.h"
#include "render/cRender.h"
#include "render/cViewer.h"
// The GL set-up last: Xlib's macros clash with the framework's names.
#include "cBenchGL.h"

using namespace quorl;

// ---- heap allocation count (this thread only, while counting)
namespace
{
__thread bool t_Counting = false;
unsigned long g_Allocations = 0;
// The callers of the first allocations, to tell the framework's own from the
// driver's and X's after the run.
const int MaxCallers = 1 << 16;
void* g_Callers[MaxCallers];

inline void Count(void* caller)
{
    if (!t_Counting) return;
    if (g_Allocations < MaxCallers) g_Callers[g_Allocations] = caller;
    g_Allocations++;
}
} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    void* malloc(size_t n)
    {
        Count(__builtin_return_address(0));
        return __libc_malloc(n);
    }
    void* calloc(size_t n, size_t size)
    {
        Count(__builtin_return_address(0));
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, size_t n)
    {
        Count(__builtin_return_address(0));
        return __libc_realloc(p, n);
    }
    void* memalign(size_t alignment, size_t n)
    {
        Count(__builtin_return_address(0));
        return __libc_memalign(alignment, n);
    }
    void* aligned_alloc(size_t alignment, size_t n)
    {
        return memalign(alignment, n);
    }
    int posix_memalign(void** out, size_t alignment, size_t n)
    {
        void* p = memalign(alignment, n);
        if (!p) return 12; // ENOMEM
        *out = p;
        return 0;
    }
    void free(void* p)
    {
        __libc_free(p);
    }
}

// operator new as well, so its caller is the one recorded.
namespace
{
void* CountedNew(size_t n, void* caller)
{
    Count(caller);
    void* p = __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* CountedAlignedNew(size_t n, std::align_val_t alignment, void* caller)
{
    Count(caller);
    void* p = __libc_memalign(static_cast<size_t>(alignment), n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace
void* operator new(size_t n)
{
    return CountedNew(n, __builtin_return_address(0));
}
void* operator new[](size_t n)
{
    return CountedNew(n, __builtin_return_address(0));
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    Count(__builtin_return_address(0));
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    Count(__builtin_return_address(0));
    return __libc_malloc(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t a)
{
    return CountedAlignedNew(n, a, __builtin_return_address(0));
}
void* operator new[](size_t n, std::align_val_t a)
{
    return CountedAlignedNew(n, a, __builtin_return_address(0));
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
const bool AllocationsCounted = true;
#else
const bool AllocationsCounted = false;
#endif

// ---- what the application's frame draws
namespace
{
struct Counts
{
    int Lines = 0, Triangles = 0, GlyphQuads = 0, Draws = 0;
};
bool g_Capture = false;
Counts g_Counts;

void Record(GLenum mode, GLsizei count)
{
    if (!g_Capture) return;
    g_Counts.Draws++;
    GLint program = 0, texture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    const bool textured = program && texture && glGetAttribLocation(program, "TexCoord") >= 0;
    switch (mode)
    {
    case GL_LINES:
        g_Counts.Lines += count / 2;
        break;
    case GL_LINE_STRIP:
        g_Counts.Lines += count > 1 ? count - 1 : 0;
        break;
    case GL_TRIANGLES:
        if (textured)
            g_Counts.GlyphQuads += count / 6;
        else
            g_Counts.Triangles += count / 3;
        break;
    default:
        break;
    }
}
} // namespace

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    using Fn = void (*)(GLenum, GLint, GLsizei);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawArrays"));
    Record(mode, count);
    real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    using Fn = void (*)(GLenum, GLsizei, GLenum, const void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "glDrawElements"));
    Record(mode, count);
    real(mode, count, type, indices);
}

namespace
{
const int Width = 800, Height = 600;
const cRect Viewport(0, 0, Width, Height);

// The application started on a bench window, past its first frames (shader
// builds, the font), with one frame's draws counted.
struct App
{
    benchgl::Window Win;
    bool Ok = false;

    App()
    {
        if (!Win.Open(Width, Height, true)) return;
        cMain_OnInit();
        for (int i = 0; i < 5; i++)
            cMain_OnRender(Viewport);
        g_Capture = true;
        cMain_OnRender(Viewport);
        g_Capture = false;
        Ok = cRender::GetViewer() != nullptr;
    }
};

App& GetApp()
{
    static App* app = new App;
    return *app;
}

// ---- the bare peer: the same counts from static buffers, one draw per kind
struct Peer
{
    GLuint Vao3D = 0, Vbo3D = 0, Vao2D = 0, Vbo2D = 0, Texture = 0, Program3D = 0, Program2D = 0;
    GLint Matrix = -1, Sampler = -1;
    float Columns[16];
    int LineVertices = 0, TriangleVertices = 0, GlyphVertices = 0;

    struct V3
    {
        float x, y, z;
        unsigned color;
    };
    struct V2
    {
        float x, y, u, v;
    };

    Peer()
    {
        const Counts& n = g_Counts;
        std::vector<V3> v3;
        // Lines: a floor grid spread like the reference grid.
        for (int i = 0; i < n.Lines; i++)
        {
            const float s = float(i % 41) - 20;
            if (i % 2)
            {
                v3.push_back({s, 0, -20, 0xFF808080u});
                v3.push_back({s, 0, 20, 0xFF808080u});
            }
            else
            {
                v3.push_back({-20, 0, s, 0xFF808080u});
                v3.push_back({20, 0, s, 0xFF808080u});
            }
        }
        LineVertices = static_cast<int>(v3.size());
        // Triangles: the faces of an edge-6 cube, repeated as often as needed.
        static const int corners[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                          {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        static const unsigned colors[6] = {0xFF0000FFu, 0xFF00FFFFu, 0xFF00FF00u,
                                           0xFFFF00FFu, 0xFFFF0000u, 0xFFFFFF00u};
        for (int t = 0; t < n.Triangles; t++)
        {
            const int face = (t / 2) % 6;
            const int* c = corners[face];
            const int k[3] = {c[0], t % 2 ? c[2] : c[1], t % 2 ? c[3] : c[2]};
            for (int j : k)
                v3.push_back(
                    {(j & 1) ? 3.0f : -3.0f, (j & 2) ? 3.0f : -3.0f, (j & 4) ? 3.0f : -3.0f, colors[face]});
        }
        TriangleVertices = static_cast<int>(v3.size()) - LineVertices;
        // Glyph quads: 13 x 24 cells in label rows, from a coverage atlas.
        std::vector<V2> v2;
        for (int g = 0; g < n.GlyphQuads; g++)
        {
            const float x0 = 40.0f + 13.0f * (g % 40), y0 = 40.0f + 30.0f * (g / 40);
            const float u0 = (g % 16) / 16.0f, v0 = ((g / 16) % 8) / 8.0f, du = 1 / 16.0f, dv = 1 / 8.0f;
            const V2 q[4] = {{x0, y0 + 24, u0, v0 + dv},
                             {x0, y0, u0, v0},
                             {x0 + 13, y0, u0 + du, v0},
                             {x0 + 13, y0 + 24, u0 + du, v0 + dv}};
            for (int j : {0, 1, 2, 0, 2, 3})
            {
                V2 p = q[j];
                p.x = 2 * p.x / Width - 1;
                p.y = 2 * p.y / Height - 1;
                v2.push_back(p);
            }
        }
        GlyphVertices = static_cast<int>(v2.size());

        glGenVertexArrays(1, &Vao3D);
        glBindVertexArray(Vao3D);
        glGenBuffers(1, &Vbo3D);
        glBindBuffer(GL_ARRAY_BUFFER, Vbo3D);
        glBufferData(GL_ARRAY_BUFFER, v3.size() * sizeof(V3), v3.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(V3), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V3), reinterpret_cast<void*>(12));

        glGenVertexArrays(1, &Vao2D);
        glBindVertexArray(Vao2D);
        glGenBuffers(1, &Vbo2D);
        glBindBuffer(GL_ARRAY_BUFFER, Vbo2D);
        glBufferData(GL_ARRAY_BUFFER, v2.size() * sizeof(V2), v2.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(V2), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(V2), reinterpret_cast<void*>(8));
        glBindVertexArray(0);

        std::vector<unsigned char> atlas(256 * 256);
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < 256; x++)
                atlas[y * 256 + x] = static_cast<unsigned char>(((x / 4 + y / 3) % 3) ? 255 : 0);
        glGenTextures(1, &Texture);
        glBindTexture(GL_TEXTURE_2D, Texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 256, 256, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);

        const char* a3[] = {"Pos", "Color"};
        Program3D = benchgl::Link("#version 140\nin vec3 Pos; in vec4 Color; out vec4 c; uniform mat4 M;\n"
                                  "void main() { gl_Position = vec4(Pos, 1.0) * M; c = Color; }\n",
                                  "#version 140\nin vec4 c; out vec4 o;\nvoid main() { o = c; }\n", a3, 2);
        const char* a2[] = {"Pos", "TexCoord"};
        Program2D = benchgl::Link("#version 140\nin vec2 Pos; in vec2 TexCoord; out vec2 t;\n"
                                  "void main() { gl_Position = vec4(Pos, 0.0, 1.0); t = TexCoord; }\n",
                                  "#version 140\nin vec2 t; out vec4 o; uniform sampler2D s_Atlas;\n"
                                  "void main() { o = vec4(1.0, 1.0, 1.0, texture(s_Atlas, t).r); }\n",
                                  a2, 2);
        Matrix = glGetUniformLocation(Program3D, "M");
        Sampler = glGetUniformLocation(Program2D, "s_Atlas");
        benchgl::Columns(cRender::GetViewer()->ViewProj, Columns);
    }

    bool Ok() const { return Program3D && Program2D; }

    void Frame(benchgl::Window& win)
    {
        glClearColor(0.827f, 0.827f, 0.827f, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        glUseProgram(Program3D);
        glUniformMatrix4fv(Matrix, 1, GL_FALSE, Columns);
        glBindVertexArray(Vao3D);
        glDrawArrays(GL_LINES, 0, LineVertices);
        glDrawArrays(GL_TRIANGLES, LineVertices, TriangleVertices);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glUseProgram(Program2D);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, Texture);
        glUniform1i(Sampler, 0);
        glBindVertexArray(Vao2D);
        glDrawArrays(GL_TRIANGLES, 0, GlyphVertices);
        glBindVertexArray(0);
        glUseProgram(0);
        win.Swap();
        glFinish();
    }
};

Peer& GetPeer()
{
    static Peer* peer = nullptr;
    if (!peer)
    {
        peer = new Peer;
        // The driver builds its code for a new state on first use: warm up first.
        for (int i = 0; i < 5 && peer->Ok(); i++)
            peer->Frame(GetApp().Win);
    }
    return *peer;
}

void AddCounts(benchmark::State& state)
{
    state.counters["lines"] = g_Counts.Lines;
    state.counters["triangles"] = g_Counts.Triangles;
    state.counters["glyph_quads"] = g_Counts.GlyphQuads;
}
} // namespace

// ---- frame rate
static void BM_AppFrame(benchmark::State& state)
{
    if (!GetApp().Ok)
    {
        state.SkipWithError("no display or renderer");
        return;
    }
    for (auto _ : state)
        cMain_OnRender(Viewport);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = g_Counts.Draws;
    AddCounts(state);
}
BENCHMARK(BM_AppFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- allocations per frame (1000 frames, this thread)
template <class F> static void CountAllocations(benchmark::State& state, F frame)
{
    if (!AllocationsCounted)
    {
        state.SkipWithError("allocation count needs a build without sanitizers");
        return;
    }
    const int poolBefore = cPool_Debug::UsedCount;
    g_Allocations = 0;
    t_Counting = true;
    for (auto _ : state)
        frame();
    t_Counting = false;
    const double frames = static_cast<double>(state.iterations());
    state.counters["heap_allocs_per_frame"] = g_Allocations / frames;
    // By caller: this program (the framework and the application) or a shared
    // library (the driver, Xlib).
    std::map<std::string, unsigned long> byLibrary;
    unsigned long own = 0;
    const unsigned long seen = g_Allocations < MaxCallers ? g_Allocations : MaxCallers;
    for (unsigned long i = 0; i < seen; i++)
    {
        Dl_info info = {};
        std::string name = dladdr(g_Callers[i], &info) && info.dli_fname ? info.dli_fname : "?";
        name = name.substr(name.rfind('/') + 1);
        if (name.rfind("cApp", 0) == 0) own++;
        byLibrary[name]++;
    }
    state.counters["own_allocs_per_frame"] = seen ? own * (g_Allocations / double(seen)) / frames : 0;
    std::string breakdown;
    for (const auto& entry : byLibrary)
        breakdown += entry.first + " " + std::to_string(entry.second) + "  ";
    fprintf(stderr, "callers of the first %lu allocations: %s\n", seen, breakdown.c_str());
    state.counters["pool_blocks_kept"] = cPool_Debug::UsedCount - poolBefore;
}

static void BM_AppFrameAllocations(benchmark::State& state)
{
    if (!GetApp().Ok)
    {
        state.SkipWithError("no display or renderer");
        return;
    }
    CountAllocations(state, [] { cMain_OnRender(Viewport); });
}
BENCHMARK(BM_AppFrameAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// ---- the peer, after every application benchmark: it changes GL state
// behind the renderer's cache.
static void BM_BareGLFrame(benchmark::State& state)
{
    if (!GetApp().Ok || !GetPeer().Ok())
    {
        state.SkipWithError("no display, renderer or peer program");
        return;
    }
    for (auto _ : state)
        GetPeer().Frame(GetApp().Win);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = 3;
    AddCounts(state);
}
BENCHMARK(BM_BareGLFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_BareGLFrameAllocations(benchmark::State& state)
{
    if (!GetApp().Ok || !GetPeer().Ok())
    {
        state.SkipWithError("no display, renderer or peer program");
        return;
    }
    CountAllocations(state, [] { GetPeer().Frame(GetApp().Win); });
}
BENCHMARK(BM_BareGLFrameAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);

BENCHMARK_MAIN();
