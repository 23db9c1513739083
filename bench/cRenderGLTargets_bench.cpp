// The window grab of a 1280 x 1024 client area: cRender::ScreenShot (image
// allocation and tight-row read-back) against a bare glReadPixels of the same
// area; both sides allocate their 3.9 MB block per grab, under the same warm
// heap. Needs $DISPLAY (Xvfb with Mesa's GL).
#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <memory>

#include "io/cImage.h"
#include "render/cRender.h"
#include "render/cRenderGL.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include "cBenchWarmHeap.h"

using namespace quorl;

namespace quorl
{
extern GtkWidget* cLinuxMain_DrawingArea;
}

namespace
{
const int W = 1280, H = 1024;

bool Start()
{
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
    Window win = XCreateWindow(dpy, RootWindow(dpy, vi->screen), 0, 0, W, H, 0, vi->depth, InputOutput,
                               vi->visual, CWColormap, &wa);
    XMapWindow(dpy, win);
    XSync(dpy, 0);
    GLXContext ctx = glXCreateContext(dpy, vi, nullptr, 1);
    if (!ctx || !glXMakeCurrent(dpy, win, ctx) || !cRender::Init(0)) return false;
    static GtkWidget area;
    area.allocation.width = W;
    area.allocation.height = H;
    cLinuxMain_DrawingArea = &area;
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    state = 1;
    return true;
}

void Ours(benchmark::State& state)
{
    if (!Start()) return state.SkipWithError("no GL display");
    for (auto _ : state)
    {
        cImage image;
        benchmark::DoNotOptimize(cRender::ScreenShot(&image));
    }
}

// Like ours, a fresh block for every grab (not filled first, as the image's is not).
void BareReadPixels(benchmark::State& state)
{
    if (!Start()) return state.SkipWithError("no GL display");
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
    {
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[static_cast<size_t>(W) * H * 3]);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, pixels.get());
        benchmark::DoNotOptimize(pixels.get());
    }
}
} // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BareReadPixels)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
