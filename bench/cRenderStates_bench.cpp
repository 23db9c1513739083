// State changes through the renderer against the same raw GL calls, on
// llvmpipe under $DISPLAY (an Xvfb): redundant sets (the cache and the
// applied-sampler check keep them away from GL) and sets that change (the
// filter's cost on top of GL). Needs a display; without one it exits.
#include "render/cRenderGL.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

// Xlib last: its macros (None, Always) clash with the framework's names.
#include <GL/glx.h>
#include <X11/Xlib.h>

using namespace quorl;

namespace quorl
{
// OpenContext stores its display and window here, and main only calls cRender::Init after
// OpenContext has returned true.
extern _XDisplay* cLinuxMain_Display;
extern unsigned long cLinuxMain_Drawable;
} // namespace quorl

namespace
{
// Number of loop passes per timed iteration; each pass makes three sets, so one iteration counts
// as 30000 items.
constexpr int Sets = 10000;

// One window with a current context for the whole run.
bool OpenContext()
{
    // A null pointer makes Xlib read $DISPLAY; with no display this returns null, and main prints
    // its message and exits with 1.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    // The zero ends the attribute list; a 24-bit depth buffer is asked for along with RGBA and
    // double buffering.
    int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 24, 0};
    XVisualInfo* vi = glXChooseVisual(dpy, DefaultScreen(dpy), attribs);
    if (!vi) return false;
    XSetWindowAttributes swa = {};
    swa.colormap = XCreateColormap(dpy, RootWindow(dpy, vi->screen), vi->visual, AllocNone);
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, 64, 64, 0, vi->depth, InputOutput,
                               vi->visual, CWColormap, &swa);
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, True);
    XFree(vi);
    // The context must be current before any States constructor calls glGenTextures and before
    // cRender::Init runs.
    if (!ctx || !glXMakeCurrent(dpy, win, ctx)) return false;
    cLinuxMain_Display = dpy;
    cLinuxMain_Drawable = win;
    return true;
}

// Two IDs of each kind; the Redundant benchmarks only use index 0, and the Changing ones alternate
// between 0 and 1.
struct States
{
    int Blend[2], Depth[2], Sampler[2];
    GLuint Texture = 0;
    // Passed by address to cRenderGL_ApplySamplerState on every sampler set; each benchmark builds
    // its own States, so each starts at -1.
    int Applied = -1;

    States()
    {
        // The two blend states use the same factors as the two branches of RawBlend.
        Blend[0] =
            cRender::GetBlendStateID(cBlendFactor::SrcAlpha, cBlendFactor::InvSrcAlpha, cBlendMode::Add, 15);
        Blend[1] = cRender::GetBlendStateID(cBlendFactor::One, cBlendFactor::One, cBlendMode::Add, 7);
        // Index 0 keeps depth writes on with LessEqual and index 1 turns writes off with Less, as
        // the two cases of RawDepth do.
        Depth[0] = cRender::GetDepthStateID(true, true, cDepthFunc::LessEqual);
        Depth[1] = cRender::GetDepthStateID(true, false, cDepthFunc::Less);
        Sampler[0] = cRender::GetSamplerStateID(cFilter::Trilinear, cAddressMode::Wrap, cAddressMode::Wrap,
                                                cAddressMode::Wrap);
        Sampler[1] = cRender::GetSamplerStateID(cFilter::Nearest, cAddressMode::Clamp, cAddressMode::Clamp,
                                                cAddressMode::Clamp);
        // The texture stays bound to GL_TEXTURE_2D, so both the raw glTexParameteri calls and the
        // sampler apply act on it; the destructor deletes it.
        glGenTextures(1, &Texture);
        glBindTexture(GL_TEXTURE_2D, Texture);
    }
    ~States() { glDeleteTextures(1, &Texture); }
};

// What each set costs in GL when done by hand: blend, depth, sampler.
void RawBlend(int i)
{
    // Every GL call is issued on every pass, even when the state already holds, so the raw rows
    // pay the full GL cost each time.
    glEnable(GL_BLEND);
    if (i)
        glBlendFunc(GL_ONE, GL_ONE);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    // The alpha channel's write is turned off only for i = 1.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, i ? GL_FALSE : GL_TRUE);
}

void RawDepth(int i)
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(i ? GL_FALSE : GL_TRUE);
    glDepthFunc(i ? GL_LESS : GL_LEQUAL);
}

void RawSampler(int i)
{
    GLint wrap = i ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, i ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, i ? GL_NEAREST : GL_LINEAR);
}

// Every pass sets the same three IDs as the pass before it.
void Redundant_Facade(benchmark::State& state)
{
    States s;
    for (auto _ : state)
    {
        for (int n = 0; n < Sets; n++)
        {
            cRender::SetBlendState(s.Blend[0]);
            cRender::SetDepthState(s.Depth[0]);
            cRenderGL_ApplySamplerState(GL_TEXTURE_2D, s.Sampler[0], 1, &s.Applied);
        }
        // glFinish inside the timed loop makes the GL work queued by this iteration count here and
        // not in a later iteration.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * Sets * 3);
}
BENCHMARK(Redundant_Facade)->Unit(benchmark::kMicrosecond);

void Redundant_RawGL(benchmark::State& state)
{
    States s;
    for (auto _ : state)
    {
        for (int n = 0; n < Sets; n++)
        {
            RawBlend(0);
            RawDepth(0);
            RawSampler(0);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * Sets * 3);
}
BENCHMARK(Redundant_RawGL)->Unit(benchmark::kMicrosecond);

void Changing_Facade(benchmark::State& state)
{
    States s;
    for (auto _ : state)
    {
        for (int n = 0; n < Sets; n++)
        {
            // i alternates 0, 1, 0, 1, so every set differs from the one before it: n = 6 gives 0
            // and n = 7 gives 1.
            int i = n & 1;
            cRender::SetBlendState(s.Blend[i]);
            cRender::SetDepthState(s.Depth[i]);
            cRenderGL_ApplySamplerState(GL_TEXTURE_2D, s.Sampler[i], 1, &s.Applied);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * Sets * 3);
}
BENCHMARK(Changing_Facade)->Unit(benchmark::kMicrosecond);

void Changing_RawGL(benchmark::State& state)
{
    States s;
    for (auto _ : state)
    {
        for (int n = 0; n < Sets; n++)
        {
            int i = n & 1;
            RawBlend(i);
            RawDepth(i);
            RawSampler(i);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * Sets * 3);
}
BENCHMARK(Changing_RawGL)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Short-circuit order: cRender::Init only runs once a context is current.
    if (!OpenContext() || !cRender::Init(0))
    {
        fprintf(stderr, "needs an X display with GLX (DISPLAY)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after every benchmark has finished, while the context is still current.
    cRender::Free();
    return 0;
}
