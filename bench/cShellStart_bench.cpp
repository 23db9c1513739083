// Start-up and idle frame rate of the real shell against a minimal GTK 2 +
// GLX program that clears and swaps. Both open at the shell's open size,
// 1440 x 900 (the peer asks for it as the shell does, with the same 800 x 600
// minimum), so each frame clears and presents the same pixels; the screen's
// work area must hold that size, or the shell would open at another. Each run
// is a fresh process of this program (--shell N or --peer N frames) that
// reports its drawing area's size on a pipe after its first swap; a run of
// either side at any other size fails its row. Start-up is timed from fork to
// the end of the first presented frame (the report's first byte); the frame
// rate comes from the difference of a 1-frame and a 201-frame run, each timed
// to exit. Needs $DISPLAY (Mesa's software GL).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cColor.h"
#include "core/cRect.h"
#include "core/cStr.h"
#include "platform/cLinuxMain.h"
#include "platform/cMain.h"
#include "render/cRender.h"

#include "cBenchGL.h"

#include <gdk/gdkx.h>

namespace
{
int g_FramesLeft = 1;
int g_ReadyFd = -1; // the parent's pipe, written once after the first frame

// The drawing area's size, in one write, so its first byte marks the time.
void FirstFramePresented(int width, int height)
{
    if (g_ReadyFd < 0) return;
    char text[32];
    const int n = snprintf(text, sizeof text, "%d %d\n", width, height);
    if (write(g_ReadyFd, text, static_cast<size_t>(n)) != n) perror("ready pipe");
    close(g_ReadyFd);
    g_ReadyFd = -1;
}

// The peer: a window at the shell's open size, one GLX context, clear and
// swap per frame.
int RunPeer(int frames)
{
    gtk_init(nullptr, nullptr);
    Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XVisualInfo* vi = benchgl::ShellVisual(d);
    if (!vi) return 1;
    gtk_widget_push_colormap(gdk_colormap_new(gdkx_visual_get(vi->visualid), TRUE));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(window, 800, 600);
    gtk_window_set_default_size(GTK_WINDOW(window), benchgl::ShellOpenWidth, benchgl::ShellOpenHeight);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_double_buffered(area, FALSE);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    GLXContext c = glXCreateContext(d, vi, nullptr, True);
    glXMakeCurrent(d, GDK_WINDOW_XID(area->window), c);
    while (gtk_events_pending())
        gtk_main_iteration();
    for (int i = 0; i < frames; i++)
    {
        while (gtk_events_pending())
            gtk_main_iteration();
        glClearColor(0.8f, 0.8f, 0.8f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glXSwapBuffers(d, GDK_WINDOW_XID(area->window));
        glFinish();
        FirstFramePresented(area->allocation.width, area->allocation.height);
    }
    glXMakeCurrent(d, 0, nullptr);
    glXDestroyContext(d, c);
    return 0;
}

struct Run
{
    double Seconds = 0; // 0 when the child presented no frame
    int Width = 0, Height = 0;
};

// Seconds from fork to exit, or to the first presented frame, and the
// drawing area's size the child reported.
Run TimedRun(const char* mode, int frames, bool toFirstFrame = false)
{
    Run run;
    int ready[2] = {-1, -1};
    if (pipe(ready) != 0) return run;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0)
    {
        close(ready[0]);
        setenv("QUORL_BENCH_READY_FD", std::to_string(ready[1]).c_str(), 1);
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        self[n > 0 ? n : 0] = 0;
        std::string count = std::to_string(frames);
        execl(self, self, mode, count.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string report;
    char buf[64];
    ssize_t got = 0;
    if (toFirstFrame)
    {
        got = read(ready[0], buf, 1);
        run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (got == 1) report.append(buf, 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!toFirstFrame)
        run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    while ((got = read(ready[0], buf, sizeof buf)) > 0)
        report.append(buf, static_cast<size_t>(got));
    close(ready[0]);
    if (sscanf(report.c_str(), "%d %d", &run.Width, &run.Height) != 2) run.Seconds = 0;
    return run;
}

// Null when the run presented a frame at the shell's open size.
const char* RunError(const Run& run)
{
    if (run.Seconds <= 0) return "the child presented no frame";
    return benchgl::OpenSizeError(run.Width, run.Height);
}

void Startup(benchmark::State& state, const char* mode)
{
    if (!getenv("DISPLAY")) return state.SkipWithError("no display");
    Run run;
    for (auto _ : state)
    {
        run = TimedRun(mode, 1, true);
        if (const char* error = RunError(run)) return state.SkipWithError(error);
        state.SetIterationTime(run.Seconds);
    }
    state.counters["area_w"] = run.Width;
    state.counters["area_h"] = run.Height;
}

void IdleFrames(benchmark::State& state, const char* mode)
{
    if (!getenv("DISPLAY")) return state.SkipWithError("no display");
    double perFrame = 0;
    Run one, many;
    for (auto _ : state)
    {
        one = TimedRun(mode, 1);
        many = TimedRun(mode, 201);
        for (const Run* run : {&one, &many})
            if (const char* error = RunError(*run)) return state.SkipWithError(error);
        perFrame = (many.Seconds - one.Seconds) / 200;
        state.SetIterationTime(perFrame);
    }
    state.counters["fps"] = perFrame > 0 ? 1 / perFrame : 0;
    state.counters["area_w"] = many.Width;
    state.counters["area_h"] = many.Height;
}
} // namespace

namespace quorl
{
// The shell's frame: clear and present, like the peer; quits after N frames.
void cMain_OnRender(const cRect&)
{
    cRender::BeginFrame();
    cRender::Clear(true, true, cColor(0.8f, 0.8f, 0.8f, 1), 1);
    cRender::EndFrame();
    FirstFramePresented(cMain_GetClientWidth(), cMain_GetClientHeight());
    if (--g_FramesLeft == 0) cMain_Quit();
}

void cMain_OnInit()
{
    // Frames unpaused, as in a focused window.
    GdkWindow* w = static_cast<GtkWidget*>(cLinuxMain_GetWindow())->window;
    XSetInputFocus(GDK_WINDOW_XDISPLAY(w), GDK_WINDOW_XID(w), RevertToParent, CurrentTime);
}
} // namespace quorl

BENCHMARK_CAPTURE(Startup, Shell_1440x900, "--shell")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(Startup, PeerGtkGlx_1440x900, "--peer")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(IdleFrames, Shell_1440x900, "--shell")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(IdleFrames, PeerGtkGlx_1440x900, "--peer")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

int main(int argc, char** argv)
{
    if (const char* fd = getenv("QUORL_BENCH_READY_FD"))
    {
        g_ReadyFd = atoi(fd);
        unsetenv("QUORL_BENCH_READY_FD");
    }
    if (argc == 3 && strcmp(argv[1], "--peer") == 0) return RunPeer(atoi(argv[2]));
    if (argc == 3 && strcmp(argv[1], "--shell") == 0)
    {
        g_FramesLeft = atoi(argv[2]);
        char* args[] = {argv[0], nullptr};
        return quorl::cLinuxMain_Main(1, args);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
