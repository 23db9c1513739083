// A long run of frames of the real shell and application, in a child copy of
// this program on a private Xvfb: a mouse stroke of 500 dots, moved every
// frame, and the labels that follow it. The resident size after a thousand
// and more frames stays near the size after the warm-up (a per-frame leak grows
// it), and the frame's thread faults no heap pages back in frame after frame
// (a heap whose top goes back to the kernel after each draw does). The
// frames are counted by an idle callback beside the frame's; nothing is
// timed. The child has a time limit, and one that does not end on SIGTERM
// at it is killed: the case fails with what it said.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Main.h"
#include "app/Tests.h"
#include "core/cSanitizers.h"
#include "platform/cLinuxMain.h"
#include "platform/cMain.h"
#include "tests/support/cOwnXvfb.h"
#include "tests/support/cTestKit.h"

namespace
{
const int Dots = 500;

// ---- the child: the program, with a probe that counts its frames

struct Probe
{
    int Warm = 0, Measured = 0; // frames before the first sample, and after it
    int Frame = 0;
    long Rss0 = 0, Rss1 = 0, Faults0 = 0, Faults1 = 0;
};
Probe s_Probe;

long ResidentKiB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return -1;
}

long MainThreadMinorFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// The stroke for this frame: its dots shifted by the frame number, so the
// vertices and the labels change while their count stays.
void MoveStroke(int frame)
{
    quorl::StrokeTest* stroke = quorl::StrokeTest::GetInstance();
    stroke->MouseButton = 93;
    stroke->Points.SetCount(Dots);
    stroke->Widths.SetCount(Dots);
    for (int i = 0; i < Dots; i++)
    {
        stroke->Points[i] =
            quorl::cVec2(static_cast<float>(100 + (i + frame) % 400), static_cast<float>(100 + i % 300));
        stroke->Widths[i] = stroke->MouseWidth * quorl::g_Scale;
    }
}

gboolean OnFrame(void*)
{
    Probe& p = s_Probe;
    MoveStroke(p.Frame);
    if (p.Frame == p.Warm)
    {
        p.Rss0 = ResidentKiB();
        p.Faults0 = MainThreadMinorFaults();
    }
    if (p.Frame == p.Warm + p.Measured)
    {
        p.Rss1 = ResidentKiB();
        p.Faults1 = MainThreadMinorFaults();
        quorl::cMain_Quit();
        return FALSE;
    }
    p.Frame++;
    return TRUE;
}

// A ready idle source would keep the shell's start-up loop busy: the probe
// goes in once the application runs, beside the frame's own idle callback.
gboolean OnPoll(void*)
{
    if (quorl::cMain_ViewerID == -1) return TRUE;
    g_idle_add_full(100, OnFrame, nullptr, nullptr);
    return FALSE;
}

void RunChild(const char* out, int warm, int measured)
{
    s_Probe.Warm = warm;
    s_Probe.Measured = measured;
    g_timeout_add(50, OnPoll, nullptr);
    static char name[] = "quorl-inputtest";
    char* argv[] = {name, nullptr};
    const int status = quorl::cLinuxMain_Main(1, argv);
    FILE* f = fopen(out, "w");
    if (!f) return;
    fprintf(f, "%d %d %ld %ld %ld %ld\n", status, s_Probe.Frame, s_Probe.Rss0, s_Probe.Rss1, s_Probe.Faults0,
            s_Probe.Faults1);
    fclose(f);
}

// ---- the parent: runs the child and reads what it measured

struct ChildRun
{
    int Status = -1, Frames = 0;
    long Rss0 = 0, Rss1 = 0, Faults0 = 0, Faults1 = 0;
    std::string Said;
};

// The last lines of a text.
std::string Tail(const std::string& text, size_t lines)
{
    size_t at = text.size();
    for (size_t n = 0; n <= lines; n++)
    {
        if (at == 0) return text;
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) return text;
    }
    return text.substr(at + 1);
}

// What a child said, and the end of its log, for a failure.
std::string Report(const std::string& folder, const std::string& said)
{
    return "the child said:\n" + said + "\nthe end of its log:\n" +
           Tail(testkit::ReadFile(folder + "/Log.txt"), 40);
}

// Runs the shell command in the folder with SIGTERM at the limit and, as a
// child blocked in an X round trip never acts on it, SIGKILL a few seconds
// later; what it said goes in *said and its exit status in *rc. A child that
// had to be ended fails with what it said.
::testing::AssertionResult RunChildWithin(const std::string& folder, const std::string& command, int limit,
                                          int* rc, std::string* said)
{
    *rc = testkit::Shell("cd " + testkit::Quoted(folder) + " && timeout -k 5 " + std::to_string(limit) + " " +
                         command + " >out.txt 2>&1");
    *said = testkit::ReadFile(folder + "/out.txt");
    // timeout answers 124 when the child ended on SIGTERM, 137 on SIGKILL.
    if (*rc == 124 || *rc == 137)
        return ::testing::AssertionFailure()
               << "the child did not end within " << limit << " s; " << Report(folder, *said);
    return ::testing::AssertionSuccess();
}

// The case's whole budget (the test command gives each case 300 s), less
// what the end and the report take.
const int BudgetSeconds = 270;

// Runs the named case of this program in the child, with that many frames.
::testing::AssertionResult RunFrames(const char* filter, int warm, int measured, ChildRun* run)
{
    if (const char* out = getenv("QUORL_RESIDENT_OUT"))
    {
        RunChild(out, warm, measured);
        return ::testing::AssertionFailure() << "the child's half";
    }
    const auto start = std::chrono::steady_clock::now();
    testkit::OwnXvfb server;
    if (server.Display.empty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    const testkit::TempFolder tmp("resident");
    const std::string& folder = tmp.Path;
    const std::string result = folder + "/result.txt";
    if (testkit::Shell("cp /proc/" + std::to_string(getpid()) + "/exe " +
                       testkit::Quoted(folder + "/quorl-inputtest") + " && ln -s " +
                       testkit::Quoted(std::string(QUORL_ROOT) + "/data") + " " +
                       testkit::Quoted(folder + "/data")) != 0)
        return ::testing::AssertionFailure() << "no copy of the program";
    // The child gets what is left of the budget.
    const int spent = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    const int limit = BudgetSeconds - spent - 10;
    if (limit < 30) return ::testing::AssertionFailure() << "the server's start took " << spent << " s";
    // ASan keeps freed blocks in a quarantine of up to 256 MiB, which would
    // grow the resident size by itself: the child frees them at once.
    const std::string cmd = "env DISPLAY=" + server.Display + " LIBGL_ALWAYS_SOFTWARE=1 " +
                            testkit::NoLeakCheck(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0") +
                            " QUORL_RESIDENT_OUT=" + testkit::Quoted(result) +
                            " ./quorl-inputtest --gtest_filter=" + testkit::Quoted(filter);
    int rc = -1;
    const ::testing::AssertionResult ended = RunChildWithin(folder, cmd, limit, &rc, &run->Said);
    if (!ended) return ended;
    std::istringstream in(testkit::ReadFile(result));
    if (!(in >> run->Status >> run->Frames >> run->Rss0 >> run->Rss1 >> run->Faults0 >> run->Faults1))
        return ::testing::AssertionFailure()
               << "the child measured nothing (exit " << rc << "); " << Report(folder, run->Said);
    return ::testing::AssertionSuccess();
}

bool IsChild()
{
    return getenv("QUORL_RESIDENT_OUT") != nullptr;
}
} // namespace

TEST(cAppResident, LongRunKeepsTheResidentSizeNearTheWarmedUpOne)
{
    if (!IsChild() && !testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    ChildRun run;
    const ::testing::AssertionResult ran = RunFrames("cAppResident.LongRun*", 200, 1500, &run);
    if (IsChild()) return;
    ASSERT_TRUE(ran);
    EXPECT_EQ(run.Status, 0) << run.Said;
    ASSERT_EQ(run.Frames, 1700);
    ASSERT_GT(run.Rss0, 0);
    // Generous (the run grows by a few KiB after its warm-up), yet a leak of
    // 4 KiB a frame is past it.
    EXPECT_LT(run.Rss1 - run.Rss0, 4 * 1024) << "resident KiB after the warm-up " << run.Rss0 << ", after "
                                             << run.Frames << " frames " << run.Rss1;
}

TEST(cAppResident, FramesFaultNoHeapBackIn)
{
#if QUORL_ASAN
    GTEST_SKIP() << "ASan's allocator stands in for glibc's heap, whose trimming this checks";
#endif
    if (!IsChild() && !testkit::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb missing";
    ChildRun run;
    const ::testing::AssertionResult ran = RunFrames("cAppResident.FramesFault*", 100, 400, &run);
    if (IsChild()) return;
    ASSERT_TRUE(ran);
    EXPECT_EQ(run.Status, 0) << run.Said;
    ASSERT_EQ(run.Frames, 500);
    // Each frame's immediate draws refill the dynamic buffers; a heap that
    // gives its top back faults it in again, hundreds of pages a frame.
    const double perFrame = static_cast<double>(run.Faults1 - run.Faults0) / 400;
    EXPECT_LT(perFrame, 20) << "minor faults a frame on the frame's thread";
}

TEST(cAppResident, AChildIsEndedWithinItsLimitAndFailsTheCaseWithWhatItSaid)
{
    if (IsChild()) return;
    const int limit = 2;
    // The limit, the 5 s to SIGKILL, and some slack for a loaded machine.
    const int budget = limit + 5 + 8;
    struct Case
    {
        const char* Name;
        const char* Command;
        bool Ends;
        const char* Said;
    } cases[] = {
        {"ends by itself", "sh -c 'echo all done'", true, "all done"},
        {"ends on SIGTERM", "sh -c 'echo waiting; exec sleep 60'", false, "waiting"},
        // Its sleeps ignore SIGTERM as well; it would end by itself long
        // after the budget.
        {"deaf to SIGTERM", "sh -c 'trap \"\" TERM; echo deaf; for i in $(seq 40); do sleep 1; done'", false,
         "deaf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const testkit::TempFolder tmp("residentend");
        const auto start = std::chrono::steady_clock::now();
        int rc = -1;
        std::string said;
        const ::testing::AssertionResult ended = RunChildWithin(tmp.Path, c.Command, limit, &rc, &said);
        const auto took =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(static_cast<bool>(ended), c.Ends) << ended.message();
        EXPECT_LE(took, budget) << "the child ran " << took << " s";
        EXPECT_NE(said.find(c.Said), std::string::npos) << said;
        if (!c.Ends)
        {
            EXPECT_NE(std::string(ended.message()).find(c.Said), std::string::npos) << ended.message();
        }
    }
}
