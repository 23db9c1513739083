// One input record through 33 layers x 100 widgets that all decline it: the
// manager's frame step (dead-widget pass, hot-widget walk, dispatch) against a
// plain loop making the same virtual calls over a std::vector. The loop has no
// input queue, cursor or tooltip step, and no checks for a captured widget or
// for lists changed by a call; its row name says so.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "render/cWidget.h"

using namespace quorl;

namespace
{

constexpr int PerLayer = 100;

class Declines : public cWidget
{
  public:
    int Seen = 0;
    bool OnButtonDown(int) override
    {
        Seen++;
        return false;
    }
};

void BM_cWidgets_HandleInputEvents(benchmark::State& state)
{
    std::vector<Declines*> all;
    for (int l = 0; l < cWidgets::LayerCount; l++)
        for (int i = 0; i < PerLayer; i++)
        {
            all.push_back(new Declines());
            cWidgets::AddWidget(all.back(), l);
        }
    for (auto _ : state)
    {
        cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, 10, true));
        cWidgets::HandleInputEvents();
    }
    benchmark::DoNotOptimize(all.front()->Seen);
    cWidgets::FreeAll();
}
BENCHMARK(BM_cWidgets_HandleInputEvents);

void BM_VectorLoop_SameCalls_NoQueueCursorTipCaptureOrChangeChecks(benchmark::State& state)
{
    std::vector<cWidget*> all;
    for (int i = 0; i < cWidgets::LayerCount * PerLayer; i++)
        all.push_back(new Declines());
    for (auto _ : state)
    {
        cInputEvent* record = new cKeyMouseEvent(cKeyMouseEvent::Button, 10, true);
        benchmark::DoNotOptimize(record);
        for (cWidget* w : all)
            benchmark::DoNotOptimize(w->IsDead());
        bool found = false;
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            found = (*it)->IsHot(found) || found;
        const cKeyMouseEvent* e = cInputEvent_As<cKeyMouseEvent>(record);
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if ((*it)->OnButtonDown(e->Code)) break;
        delete record;
    }
    for (cWidget* w : all)
        delete w;
}
BENCHMARK(BM_VectorLoop_SameCalls_NoQueueCursorTipCaptureOrChangeChecks);

} // namespace

BENCHMARK_MAIN();
