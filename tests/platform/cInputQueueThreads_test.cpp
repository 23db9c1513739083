// The record queue hammered from several producer threads while the main
// thread takes records: nothing lost, nothing doubled, each producer's order
// kept, every record deleted once. The test command also runs this program
// under ThreadSanitizer (one scenario per process).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/cInput.h"

using namespace quorl;

namespace
{
std::atomic<int> g_Deleted{0};

// A move record that counts its deletion; Pos carries (producer, sequence).
class CountedMove : public cKeyMouseEvent
{
  public:
    CountedMove(int producer, int seq) : cKeyMouseEvent(cKeyMouseEvent::Move, -1, false)
    {
        MousePos = cVec2(static_cast<float>(producer), static_cast<float>(seq));
    }
    ~CountedMove() override { g_Deleted++; }
};

constexpr int Producers = 4;
constexpr int PerProducer = 20000;

std::vector<std::thread> StartProducers()
{
    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; p++)
        threads.emplace_back(
            [p]
            {
                for (int i = 0; i < PerProducer; i++)
                    cInput::AddEvent(new CountedMove(p, i));
            });
    return threads;
}
} // namespace

TEST(cInputQueueThreads, ProducersAndOneConsumerKeepEveryRecordInOrder)
{
    cInput::Init(); // the one-time set-up belongs to the main thread
    std::vector<int> next(Producers, 0);
    std::vector<std::thread> threads = StartProducers();
    int taken = 0;
    while (taken < Producers * PerProducer)
    {
        cInputEvent* e = cInput::GetEvent();
        if (!e)
        {
            std::this_thread::yield();
            continue;
        }
        const cKeyMouseEvent* k = cInputEvent_As<cKeyMouseEvent>(e);
        ASSERT_NE(k, nullptr);
        const int p = static_cast<int>(k->MousePos.x), seq = static_cast<int>(k->MousePos.y);
        ASSERT_EQ(seq, next[p]) << "producer " << p;
        next[p]++;
        taken++;
        delete e;
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    EXPECT_EQ(g_Deleted.load(), Producers * PerProducer);
}

TEST(cInputQueueThreads, DiscardingWhileProducersQueue)
{
    cInput::Init();
    std::vector<std::thread> threads = StartProducers();
    int taken = 0;
    for (int round = 0; g_Deleted.load() < Producers * PerProducer; round++)
    {
        if (round % 3 == 0)
            cInput::FreeEvents();
        else if (cInputEvent* e = cInput::GetEvent())
        {
            taken++;
            delete e;
        }
        if (round % 64 == 0) std::this_thread::yield();
    }
    for (std::thread& t : threads)
        t.join();
    cInput::FreeEvents();
    EXPECT_EQ(g_Deleted.load(), Producers * PerProducer);
    EXPECT_GT(taken, 0);
}
