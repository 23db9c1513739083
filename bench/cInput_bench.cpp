// The input queue against a std::mutex + std::deque queue: records per second
// from one producer thread to the consuming (GTK) thread, and draining a long
// backlog; and one frame's keyboard step (snapshot, repeat, records queued and
// taken) with 0, 1 and 6 keys held: once on synthetic snapshots, and once as
// the whole frame step with the X keyboard read, on a focused window of the
// $DISPLAY server with the keys held through XTEST.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/cInput.h"
#include "platform/cLinuxMainLocal.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

using namespace quorl;

namespace
{
// The peer: the same records through a plain locked deque.
struct DequeQueue
{
    std::mutex Mutex;
    std::deque<cInputEvent*> Items;
    void Add(cInputEvent* e)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Items.push_back(e);
    }
    cInputEvent* Take()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        if (Items.empty()) return nullptr;
        cInputEvent* e = Items.front();
        Items.pop_front();
        return e;
    }
};

cKeyMouseEvent* NewMove(int i)
{
    cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Move, -1, false);
    e->MousePos = cVec2(static_cast<float>(i & 1023), 0);
    return e;
}

constexpr int Records = 100000;

template <class Add, class Take> void Throughput(benchmark::State& state, Add add, Take take)
{
    for (auto _ : state)
    {
        std::thread producer(
            [&]
            {
                for (int i = 0; i < Records; i++)
                    add(NewMove(i));
            });
        int taken = 0;
        while (taken < Records)
        {
            cInputEvent* e = take();
            if (!e) continue;
            delete e;
            taken++;
        }
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * Records);
}

void BM_QueueThroughput_cInput(benchmark::State& state)
{
    cInput::Init();
    Throughput(
        state, [](cInputEvent* e) { cInput::AddEvent(e); }, [] { return cInput::GetEvent(); });
}
BENCHMARK(BM_QueueThroughput_cInput)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QueueThroughput_Deque(benchmark::State& state)
{
    DequeQueue q;
    Throughput(
        state, [&](cInputEvent* e) { q.Add(e); }, [&] { return q.Take(); });
}
BENCHMARK(BM_QueueThroughput_Deque)->Unit(benchmark::kMillisecond)->UseRealTime();

// A backlog queued while frames were blocked, then drained in one frame.
void BM_DrainBacklog_cInput(benchmark::State& state)
{
    cInput::Init();
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < n; i++)
            cInput::AddEvent(NewMove(i));
        state.ResumeTiming();
        while (cInputEvent* e = cInput::GetEvent())
            delete e;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrainBacklog_cInput)->Arg(1000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_DrainBacklog_Deque(benchmark::State& state)
{
    DequeQueue q;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < n; i++)
            q.Add(NewMove(i));
        state.ResumeTiming();
        while (cInputEvent* e = q.Take())
            delete e;
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DrainBacklog_Deque)->Arg(1000)->Arg(120000)->Unit(benchmark::kMillisecond);

// One frame of Acquire without the X read: the step between two snapshots,
// the records it queues, the kept copy, then the dispatch taking them.
void BM_KeyboardStep(benchmark::State& state)
{
    cInput::Init();
    const int held = static_cast<int>(state.range(0));
    const int keys[] = {52, 53, 54, 55, 56, 57};
    cInput::KeyboardState kept, cur;
    cList<float> timers;
    timers.SetCount(cInput::CodeCount, 0.0f);
    cList<cInput::CharRecord> out;
    float now = 10;
    for (auto _ : state)
    {
        cur.Clear();
        for (int i = 0; i < held; i++)
        {
            cur.Down[keys[i]] = true;
            cur.Char[keys[i]] = 'a' + i;
        }
        out.Clear();
        cInput::StepKeyboard(kept, cur, now, &timers, &out);
        for (int i = 0; i < out.Count(); i++)
        {
            cKeyMouseEvent* e = new cKeyMouseEvent(cKeyMouseEvent::Character, out[i].Code, false);
            e->Char = out[i].Char;
            cInput::AddEvent(e);
        }
        kept = cur;
        while (cInputEvent* e = cInput::GetEvent())
            delete e;
        now += 1.0f / 60; // a 60 Hz frame: a held key repeats about every other frame
    }
}
BENCHMARK(BM_KeyboardStep)->Arg(0)->Arg(1)->Arg(6);

// ---- the whole step with the X read

using FakeKey = int (*)(Display*, unsigned, int, unsigned long);

// A shown, focused window that the input functions take as the program's.
bool OpenActiveWindow()
{
    static int opened = -1;
    if (opened >= 0) return opened == 1;
    opened = 0;
    if (!getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) return false;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_widget_show_all(window);
    while (gtk_events_pending())
        gtk_main_iteration();
    cLinuxMain_Window = window;
    cLinuxMain_Display = GDK_WINDOW_XDISPLAY(window->window);
    cLinuxMain_BuildKeyTables();
    for (int i = 0; i < 200 && !gtk_window_is_active(GTK_WINDOW(window)); i++)
    {
        XSetInputFocus(cLinuxMain_Display, GDK_WINDOW_XID(window->window), RevertToParent, CurrentTime);
        XSync(cLinuxMain_Display, False);
        g_usleep(10000);
        while (gtk_events_pending())
            gtk_main_iteration();
    }
    opened = gtk_window_is_active(GTK_WINDOW(window)) ? 1 : 0;
    return opened == 1;
}

void BM_KeyboardAcquire(benchmark::State& state)
{
    void* lib = dlopen("libXtst.so.6", RTLD_NOW);
    FakeKey fakeKey = lib ? reinterpret_cast<FakeKey>(dlsym(lib, "XTestFakeKeyEvent")) : nullptr;
    if (!fakeKey || !OpenActiveWindow())
    {
        state.SkipWithError("needs $DISPLAY and libXtst");
        return;
    }
    const int held = static_cast<int>(state.range(0));
    const guint keys[] = {GDK_a, GDK_s, GDK_d, GDK_f, GDK_g, GDK_h};
    auto press = [&](bool down)
    {
        for (int i = 0; i < held; i++)
            fakeKey(cLinuxMain_Display, XKeysymToKeycode(cLinuxMain_Display, keys[i]), down, CurrentTime);
        XSync(cLinuxMain_Display, False);
        while (gtk_events_pending())
            gtk_main_iteration();
    };
    press(true);
    int64_t records = 0;
    for (auto _ : state)
    {
        cInput::Acquire();
        while (cInputEvent* e = cInput::GetEvent())
        {
            records++;
            delete e;
        }
    }
    // Held keys show as character records (first press, then repeats).
    state.counters["records"] =
        benchmark::Counter(static_cast<double>(records), benchmark::Counter::kAvgIterations);
    press(false);
    cInput::Acquire();
    while (cInputEvent* e = cInput::GetEvent())
        delete e;
}
BENCHMARK(BM_KeyboardAcquire)->Arg(0)->Arg(1)->Arg(6);
} // namespace

BENCHMARK_MAIN();
