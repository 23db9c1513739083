// One whole application frame (cMain_OnRender: grid, cube, both tests' labels,
// the widget layers, swap and finish) at 800 x 600 under llvmpipe, against a
// bare GL loop that replays the same frame: the application's first measured
// frame is captured at the GL level (cBenchFrameReplay.h) and drawn again from
// one static buffer with the same programs, uniforms, textures and states.
// Both pictures are read back and the share of equal pixels reported; wall
// time and the main thread's CPU time are given per frame (llvmpipe's own
// threads do the rasterising). Both sides share one process and one context,
// so they run on the same CPUs with the same llvmpipe threads (pin the
// process with taskset: llvmpipe sizes its threads from the affinity). Also
// heap allocations per frame over 1000 frames of each. Needs $DISPLAY; no
// sanitizers.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sched.h>
#include <time.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/cColor.h"
#include "core/cPool.h"
#include "core/cRect.h"
#include "core/cSanitizers.h"
#include "platform/cMain.h"
#include "render/cRender.h"
#include "render/cViewer.h"
// The GL set-up last: Xlib's macros clash with the framework's names.
#include "cBenchGL.h"
#include "cBenchFrameReplay.h"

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

#if !QUORL_ASAN && !QUORL_TSAN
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

// ---- what the application's frame draws, from its captured copy
namespace
{
struct Counts
{
    int Lines = 0, Triangles = 0, GlyphQuads = 0, Draws = 0;
};
Counts g_Counts;

void CountCaptured()
{
    for (const benchreplay::Op& op : benchreplay::g_Ops)
    {
        if (op.Clear) continue;
        g_Counts.Draws++;
        const bool textured =
            op.Program && op.St.Textures[0] && glGetAttribLocation(op.Program, "TexCoord") >= 0;
        switch (op.Mode)
        {
        case GL_LINES:
            g_Counts.Lines += op.Count / 2;
            break;
        case GL_LINE_STRIP:
            g_Counts.Lines += op.Count > 1 ? op.Count - 1 : 0;
            break;
        case GL_TRIANGLES:
            if (textured)
                g_Counts.GlyphQuads += op.Count / 6;
            else
                g_Counts.Triangles += op.Count / 3;
            break;
        default:
            break;
        }
    }
}

// The main thread's CPU time in seconds.
double ThreadCpu()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}
} // namespace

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
        benchreplay::g_Capturing = true;
        cMain_OnRender(Viewport);
        benchreplay::g_Capturing = false;
        CountCaptured();
        Ok = cRender::GetViewer() != nullptr;
    }
};

App& GetApp()
{
    static App* app = new App;
    return *app;
}

// ---- the bare peer: the captured frame replayed, then swap and finish
struct Peer
{
    benchreplay::Replay Frames;
    bool Built = false;

    Peer() { Built = Frames.Build(); }
    bool Ok() const { return Built; }

    void Frame(benchgl::Window& win)
    {
        Frames.Frame();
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
        peer->Frames.Reset(); // the application set states and uniforms since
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

// The application's last picture, to compare the peer's with.
std::vector<unsigned char> g_AppPicture;

// Times the frames, reports the frame rate, the main thread's CPU time per
// frame beside the wall time and the CPUs the process may run on, then reads
// the picture of one more frame back before its swap.
template <class F> void TimeFrames(benchmark::State& state, F frame, std::vector<unsigned char>* picture)
{
    const double cpu = ThreadCpu();
    for (auto _ : state)
        frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["main_cpu_us"] = (ThreadCpu() - cpu) / frames * 1e6;
    cpu_set_t cpus;
    state.counters["cpus"] = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    benchreplay::g_ReadNextSwap = true;
    frame();
    *picture = benchreplay::g_Picture;
    AddCounts(state);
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
    TimeFrames(
        state, [] { cMain_OnRender(Viewport); }, &g_AppPicture);
    state.counters["draws"] = g_Counts.Draws;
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
    std::vector<unsigned char> picture;
    TimeFrames(
        state, [] { GetPeer().Frame(GetApp().Win); }, &picture);
    state.counters["draws"] = GetPeer().Frames.Draws();
    // The same picture: the share of pixels within 1 in every channel of the application's.
    state.counters["same_as_app"] = benchreplay::SamePixels(picture, g_AppPicture);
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
