// Latency from an XTEST pointer motion to the stroke point the application
// records (the real shell and program, a mouse stroke held down), in frames
// and milliseconds, median and worst of 1000 moves; against a bare GTK 2 +
// GLX program that draws the same frame. Both windows open at the shell's
// open size, 1440 x 900 (the peer asks for it as the shell does, with the
// same 800 x 600 minimum), so both frames cover the same pixels; the
// screen's work area must hold that size, and a side whose drawing area is
// any other size fails its row. The peer draws the application's frame once
// through the framework at its own drawing area's size and captures it
// (cBenchFrameReplay.h), then each frame replays it from static buffers,
// swaps and finishes. Its motion handler only queues the motion and the frame
// takes it, as the application's frame takes its queued records. What still
// differs: the application's stroke grows by a dot per move, while the
// replayed frame holds the stroke of the median move (half the moves' dots),
// so the medians compare the same work and the worst cases do not. Each side
// runs in a fresh process of this program (--app N or --peer N), on this
// one's CPUs, and prints one result line with its drawing area's size and
// the minor page faults per frame of the measured moves (the whole process
// and the main thread alone: a frame that hands heap pages back to the
// kernel and faults them in again shows here). Needs $DISPLAY and libXtst.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Main.h"
#include "app/Tests.h"
#include "core/cMat4.h"
#include "io/cIO.h"
#include "platform/cLinuxMain.h"
#include "platform/cMain.h"
#include "render/cRender.h"

#include <gdk/gdkx.h>
// The GL set-up last: Xlib's macros clash with the framework's names.
#include "cBenchGL.h"
#include "cBenchFrameReplay.h"

namespace quorl
{
extern GtkWidget* cLinuxMain_DrawingArea; // the shell's drawing area, which gets the motion
}

namespace
{
// ---- XTEST, loaded at run time (the library ships with xdotool; no headers needed)
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
FakeMotion g_FakeMotion = nullptr;
FakeButton g_FakeButton = nullptr;

bool LoadXTest()
{
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    if (!lib) return false;
    g_FakeMotion = reinterpret_cast<FakeMotion>(dlsym(lib, "XTestFakeMotionEvent"));
    g_FakeButton = reinterpret_cast<FakeButton>(dlsym(lib, "XTestFakeButtonEvent"));
    return g_FakeMotion && g_FakeButton;
}

// ---- the probe: an idle callback beside the frame's, once per main-loop
// iteration (each iteration draws one frame)
using Clock = std::chrono::steady_clock;

struct Probe
{
    int Moves = 1000;
    GtkWidget* (*Window)() = nullptr; // the toplevel, null until it exists
    GtkWidget* (*Area)() = nullptr;   // the widget that gets the motion
    int (*Recorded)() = nullptr;      // points or events recorded so far
    bool (*Stroking)() = nullptr;     // the button press has been taken
    bool (*Ready)() = nullptr;        // the program runs its main loop
    void (*Quit)() = nullptr;

    Display* Sender = nullptr; // XTEST goes through its own connection
    int Phase = 0, Wait = 0, Sent = 0, Baseline = 0, Frames = 0, OriginX = 0, OriginY = 0;
    int AllFrames = 0;                 // frames of the measured moves
    long Faults0 = 0, Faults0Main = 0; // minor faults before them
    long Waits0 = 0;                   // the main thread's waits before them
    Clock::time_point Start;
    std::vector<double> Ms;
    std::vector<int> FrameCounts;
    const char* Error = nullptr;

    void Move(int i)
    {
        const int x = OriginX + 100 + i % 300, y = OriginY + 150 + (i / 300) % 200;
        g_FakeMotion(Sender, -1, x, y, 0);
        XFlush(Sender);
    }

    void Fail(const char* why)
    {
        Error = why;
        Finish();
    }

    void Finish()
    {
        if (Sender) g_FakeButton(Sender, 1, 0, 0), XFlush(Sender);
        if (Error)
            printf("LATENCY error %s\n", Error);
        else
        {
            std::vector<double> ms = Ms;
            std::vector<int> frames = FrameCounts;
            std::sort(ms.begin(), ms.end());
            std::sort(frames.begin(), frames.end());
            const double n = AllFrames > 0 ? AllFrames : 1;
            printf("LATENCY %f %f %d %d %zu %d %d %f %f %f\n", ms[ms.size() / 2], ms.back(),
                   frames[frames.size() / 2], frames.back(), ms.size(), Area()->allocation.width,
                   Area()->allocation.height, (MinorFaults(RUSAGE_SELF) - Faults0) / n,
                   (MinorFaults(RUSAGE_THREAD) - Faults0Main) / n, (MainWaits() - Waits0) / n);
        }
        fflush(stdout);
        Phase = 99;
        Quit();
    }

    // One step; answers whether to stay installed.
    bool Step()
    {
        switch (Phase)
        {
        case 0: // the window exists: focus it, so frames run unpaused
        {
            GtkWidget* w = Window();
            if (!w || !w->window || !Area() || !Area()->window) return true;
            Sender = XOpenDisplay(nullptr);
            if (!Sender) return Fail("no second X connection"), false;
            XSetInputFocus(GDK_WINDOW_XDISPLAY(w->window), GDK_WINDOW_XID(w->window), RevertToParent, 0);
            ::Window child;
            XTranslateCoordinates(GDK_WINDOW_XDISPLAY(w->window), GDK_WINDOW_XID(Area()->window),
                                  DefaultRootWindow(GDK_WINDOW_XDISPLAY(w->window)), 0, 0, &OriginX, &OriginY,
                                  &child);
            Phase = 1;
            return true;
        }
        case 1: // active, then a few frames, then the press
            if (!gtk_window_is_active(GTK_WINDOW(Window())))
            {
                if (++Wait > 2000) Fail("the window never became active");
                return Phase != 99;
            }
            if (++Wait < 20) return true;
            g_FakeMotion(Sender, -1, OriginX + 90, OriginY + 140, 0);
            g_FakeButton(Sender, 1, 1, 0);
            XFlush(Sender);
            Phase = 2;
            Wait = 0;
            Start = Clock::now();
            return true;
        case 2: // the stroke has begun: the first measured move
            if (!Stroking())
            {
                if (Clock::now() - Start > std::chrono::seconds(10)) Fail("the press started no stroke");
                return Phase != 99;
            }
            Phase = 3;
            Faults0 = MinorFaults(RUSAGE_SELF);
            Faults0Main = MinorFaults(RUSAGE_THREAD);
            Waits0 = MainWaits();
            Send();
            return true;
        case 3:
            Frames++;
            AllFrames++;
            if (Recorded() > Baseline)
            {
                Ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
                FrameCounts.push_back(Frames);
                if (++Sent == Moves)
                {
                    Finish();
                    return false;
                }
                Send();
            }
            else if (Clock::now() - Start > std::chrono::seconds(10))
            {
                Fail("a move was never recorded");
                return false;
            }
            return true;
        default:
            return false;
        }
    }

    static long MinorFaults(int who)
    {
        rusage u{};
        getrusage(who, &u);
        return u.ru_minflt;
    }

    // Voluntary context switches of this thread: each time it waited (for
    // the X server, the driver's threads or a sleep).
    static long MainWaits()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_nvcsw;
    }

    void Send()
    {
        Baseline = Recorded();
        Frames = 0;
        Start = Clock::now();
        Move(Sent);
    }
};

Probe g_Probe;

gboolean OnIdle(void*)
{
    return g_Probe.Step() ? TRUE : FALSE;
}

// A ready idle source keeps gtk_events_pending true, which would never end
// the shell's start-up loop: the probe goes in only once the program runs.
gboolean OnPoll(void*)
{
    if (!g_Probe.Ready()) return TRUE;
    g_idle_add_full(100, OnIdle, nullptr, nullptr);
    return FALSE;
}

// ---- the application: the real shell with the application's hooks
int RunApp(int moves)
{
    benchgl::UseRepositoryData(); // shaders and the font from the repository
    g_Probe.Moves = moves;
    g_Probe.Window = [] { return static_cast<GtkWidget*>(quorl::cLinuxMain_GetWindow()); };
    g_Probe.Area = [] { return quorl::cLinuxMain_DrawingArea; };
    g_Probe.Recorded = []
    { return quorl::cMain_ViewerID == -1 ? 0 : quorl::StrokeTest::GetInstance()->Points.Count(); };
    g_Probe.Stroking = []
    { return quorl::cMain_ViewerID != -1 && quorl::StrokeTest::GetInstance()->MouseButton == 93; };
    g_Probe.Quit = quorl::cMain_Quit;
    g_Probe.Ready = [] { return quorl::cMain_ViewerID != -1; };
    g_timeout_add(50, OnPoll, nullptr);
    char name[] = "cAppLatency_bench";
    char* args[] = {name, nullptr};
    return quorl::cLinuxMain_Main(1, args);
}

// ---- the peer: a bare GTK 2 + GLX window that replays the application's frame
GtkWidget* g_PeerWindow = nullptr;
GtkWidget* g_PeerArea = nullptr;
int g_PeerMotions = 0, g_PeerQueued = 0;
bool g_PeerPressed = false;
Display* g_PeerDisplay = nullptr;
benchreplay::Replay g_PeerReplay;

gboolean PeerFrame(void*)
{
    if (!g_PeerArea->window) return TRUE;
    g_PeerMotions += g_PeerQueued; // taken in the frame, as the application takes its records
    g_PeerQueued = 0;
    g_PeerReplay.Frame();
    glXSwapBuffers(g_PeerDisplay, GDK_WINDOW_XID(g_PeerArea->window));
    glFinish();
    return TRUE;
}

// The application's frame at the area's size, with the stroke it holds at
// the median move, drawn through the framework on this context and captured;
// false when it drew nothing.
bool CapturePeerFrame(int moves)
{
    quorl::cLinuxMain_Display = g_PeerDisplay;
    quorl::cLinuxMain_Drawable = GDK_WINDOW_XID(g_PeerArea->window);
    benchgl::UseRepositoryData();
    if (!quorl::cRender::Init(0)) return false;
    quorl::cMain_OnInit();
    const quorl::cRect area(0, 0, static_cast<float>(g_PeerArea->allocation.width),
                            static_cast<float>(g_PeerArea->allocation.height));
    glViewport(0, 0, g_PeerArea->allocation.width, g_PeerArea->allocation.height);
    // The stroke the application holds at the median move: half the moves'
    // points along the probe's path, drawn as a mouse stroke in progress.
    quorl::StrokeTest* stroke = quorl::StrokeTest::GetInstance();
    stroke->Clear();
    stroke->MouseButton = 93;
    for (int i = 0; i < moves / 2; i++)
        stroke->Points.Add(quorl::cVec2(static_cast<float>(100 + i % 300),
                                        area.MaxY - static_cast<float>(150 + (i / 300) % 200)));
    stroke->Widths.SetCount(stroke->Points.Count());
    for (int i = 0; i < stroke->Widths.Count(); i++)
        stroke->Widths[i] = stroke->MouseWidth * quorl::g_Scale;
    for (int i = 0; i < 5; i++)
        quorl::cMain_OnRender(area);
    benchreplay::g_Capturing = true;
    quorl::cMain_OnRender(area);
    benchreplay::g_Capturing = false;
    return g_PeerReplay.Build();
}

int RunPeer(int moves)
{
    gtk_init(nullptr, nullptr);
    g_PeerDisplay = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    XVisualInfo* vi = benchgl::ShellVisual(g_PeerDisplay);
    if (!vi) return 1;
    gtk_widget_push_colormap(gdk_colormap_new(gdkx_visual_get(vi->visualid), TRUE));
    g_PeerWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(g_PeerWindow, 800, 600);
    gtk_window_set_default_size(GTK_WINDOW(g_PeerWindow), benchgl::ShellOpenWidth, benchgl::ShellOpenHeight);
    g_PeerArea = gtk_drawing_area_new();
    gtk_widget_set_double_buffered(g_PeerArea, FALSE);
    gtk_widget_add_events(g_PeerArea,
                          GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(g_PeerArea, "motion_notify_event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventMotion*, void*) -> gboolean
                                {
                                    g_PeerQueued++;
                                    return TRUE;
                                }),
                     nullptr);
    g_signal_connect(g_PeerArea, "button_press_event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton*, void*) -> gboolean
                                {
                                    g_PeerPressed = true;
                                    return TRUE;
                                }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(g_PeerWindow), g_PeerArea);
    gtk_widget_show_all(g_PeerWindow);
    while (gtk_events_pending())
        gtk_main_iteration();
    GLXContext c = glXCreateContext(g_PeerDisplay, vi, nullptr, True);
    XFree(vi);
    glXMakeCurrent(g_PeerDisplay, GDK_WINDOW_XID(g_PeerArea->window), c);
    if (!CapturePeerFrame(moves))
    {
        printf("LATENCY error the peer captured no frame\n");
        return 1;
    }
    g_Probe.Moves = moves;
    g_Probe.Window = [] { return g_PeerWindow; };
    g_Probe.Area = [] { return g_PeerArea; };
    g_Probe.Recorded = [] { return g_PeerMotions; };
    g_Probe.Stroking = [] { return g_PeerPressed; };
    g_Probe.Quit = gtk_main_quit;
    g_Probe.Ready = [] { return true; };
    g_timeout_add(50, OnPoll, nullptr);
    g_idle_add_full(100, PeerFrame, nullptr, nullptr);
    gtk_main();
    glXMakeCurrent(g_PeerDisplay, 0, nullptr);
    glXDestroyContext(g_PeerDisplay, c);
    return 0;
}

// ---- the benchmark: one child run per side, its result line parsed
void Latency(benchmark::State& state, const char* mode)
{
    if (!getenv("DISPLAY")) return state.SkipWithError("no display");
    if (!LoadXTest()) return state.SkipWithError("libXtst.so.6 missing");
    double median = 0, worst = 0, faults = 0, mainFaults = 0, mainWaits = 0;
    int medianFrames = 0, worstFrames = 0, width = 0, height = 0;
    for (auto _ : state)
    {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("no pipe");
        pid_t child = fork();
        if (child == 0)
        {
            dup2(fds[1], 1);
            close(fds[0]);
            char self[4096];
            ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            self[n > 0 ? n : 0] = 0;
            execl(self, self, mode, "1000", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        waitpid(child, nullptr, 0);
        const size_t at = out.find("LATENCY ");
        size_t count = 0;
        if (at == std::string::npos || sscanf(out.c_str() + at, "LATENCY %lf %lf %d %d %zu %d %d %lf %lf %lf",
                                              &median, &worst, &medianFrames, &worstFrames, &count, &width,
                                              &height, &faults, &mainFaults, &mainWaits) != 10)
            return state.SkipWithError(at == std::string::npos ? "no result" : out.c_str() + at);
        if (const char* error = benchgl::OpenSizeError(width, height)) return state.SkipWithError(error);
        state.SetIterationTime(median / 1000);
    }
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = worst;
    state.counters["median_frames"] = medianFrames;
    state.counters["worst_frames"] = worstFrames;
    state.counters["area_w"] = width;
    state.counters["area_h"] = height;
    state.counters["faults_per_frame"] = faults;          // minor faults, every thread
    state.counters["main_faults_per_frame"] = mainFaults; // minor faults, the frame's thread
    state.counters["main_waits_per_frame"] = mainWaits;   // its voluntary context switches
}
} // namespace

BENCHMARK_CAPTURE(Latency, App_1440x900, "--app")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Latency, PeerGtkGlx_1440x900, "--peer")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    if (argc == 3 && (strcmp(argv[1], "--app") == 0 || strcmp(argv[1], "--peer") == 0))
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        if (!LoadXTest()) return 2;
        return strcmp(argv[1], "--app") == 0 ? RunApp(atoi(argv[2])) : RunPeer(atoi(argv[2]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
