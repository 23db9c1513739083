// End signals while the shell runs a modal loop: each box, chooser, the
// font chooser, the text popup and nested frames answer as cancelled (a box
// as if its window were closed), a box or popup opened afterwards answers
// at once, and the program ends in order with the text logged last on disk.
// A close the application refuses leaves the dialogs working; a signal that
// comes while the display opens is taken once the shell can. Each run is a
// child process, so the signal cannot end the test and GTK starts afresh.
#include <signal.h>

#include <sys/wait.h>

#include <cstring>
#include <functional>

#include "platform/cIODialogs.h"
#include "platform/cMessageBox.h"
#include "tests/platform/cHeldDisplayKit.h"
#include "tests/platform/cShellRunKit.h"

using namespace quorl;
using shelltest::Current;
using shelltest::RunShellInChild;
using shelltest::StartShellInChild;
using shelltest::WaitForChild;

namespace
{
gboolean SendSignal(gpointer signal)
{
    kill(getpid(), GPOINTER_TO_INT(signal));
    return FALSE;
}

bool NeverTrue(BaseWidget*)
{
    return false;
}

// A key press with a hardware code, delivered to the window's handlers.
void PressKey(GtkWidget* window, int hardware)
{
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    e->key.send_event = TRUE;
    e->key.hardware_keycode = static_cast<guint16>(hardware);
    e->key.time = GDK_CURRENT_TIME;
    gtk_main_do_event(e);
    gdk_event_free(e);
}

// What a timeout does once to the box or popup when it shows: the box gets
// the response; the popup gets the text (when given) and the key. Played by
// a timeout that stays until the modal call returns, so a call that answers
// without showing leaves Shown false.
struct Answer
{
    int Response = GTK_RESPONSE_OK;
    const char* Text = nullptr;
    int Hardware = 0;
    bool Shown = false;
};

gboolean AnswerShownBox(gpointer data)
{
    Answer* answer = static_cast<Answer*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w && !answer->Shown; w = w->next)
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
        {
            answer->Shown = true;
            gtk_dialog_response(GTK_DIALOG(w->data), answer->Response);
        }
    g_list_free(windows);
    return TRUE;
}

gboolean AnswerShownPopup(gpointer data)
{
    Answer* answer = static_cast<Answer*>(data);
    if (!InputString_Wnd || answer->Shown) return TRUE;
    answer->Shown = true;
    if (answer->Text) gtk_entry_set_text(GTK_ENTRY(InputString_Edit), answer->Text);
    PressKey(InputString_Wnd, answer->Hardware);
    return TRUE;
}

// Runs the modal call while the timeout watches for what it shows.
template <class Call> auto WhileAnswering(GSourceFunc watch, Answer* answer, Call call) -> decltype(call())
{
    const guint source = g_timeout_add(50, watch, answer);
    auto result = call();
    g_source_remove(source);
    return result;
}

struct Loop
{
    const char* Name;
    std::function<int()> Run; // the loop's answer, logged after it returns
};
} // namespace

TEST(cShellEnd, AnEndSignalEndsEachModalLoopAsCancelledAndTheProgramInOrder)
{
    // GTK starts in each child only: children of a started parent would share its X connection.
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    const Loop loops[] = {
        {"message box", [] { return cLinuxMain_RunMessageBox("Result", "Red", false); }},
        {"yes-no box", [] { return cMessageBox::YesNo("Question", "%s", "Go on?") ? 1 : 0; }},
        {"folder chooser",
         []
         {
             cStr folder("unchanged");
             const bool ok = cLinuxMain_SelectFolderDialog("Select folder", &folder, nullptr);
             return ok || strcmp(folder.c_str(), "unchanged") != 0 ? 1 : 0;
         }},
        {"open chooser",
         []
         {
             cList<cStr> types;
             types.Add(cStr("Png"));
             cStr file;
             return cLinuxMain_LoadFileDialog("Load", types, &file, nullptr, "Image", nullptr) ? 1 : 0;
         }},
        {"save chooser",
         []
         {
             cList<cStr> types;
             types.Add(cStr("Png"));
             cStr file("unchanged");
             const bool ok = cLinuxMain_SaveFileDialog("Save", types, &file, "Image", "Png", "shot");
             return ok || strcmp(file.c_str(), "unchanged") != 0 ? 1 : 0;
         }},
        {"font chooser",
         []
         {
             cMain_ChooseFont();
             return 0;
         }},
        {"text popup",
         []
         {
             cStr text("Some text");
             const bool ok = cLinuxMain_InputString(&text);
             return ok || strcmp(text.c_str(), "Some text") != 0 ? 1 : 0;
         }},
        {"nested frames",
         []
         {
             ProcessRenderCycle(NeverTrue, nullptr);
             return 0;
         }},
    };
    for (int signal : {SIGTERM, SIGINT})
        for (const Loop& loop : loops)
        {
            SCOPED_TRACE(std::string(loop.Name) + ", " + strsignal(signal));
            shelltest::ProgramFolder folder;
            Current() = shelltest::Run();
            Current().Folder = folder.Path;
            Current().OnFrame = [&loop, signal](int frame, const cRect&)
            {
                if (frame != 3) return;
                // Sent from inside the loop: its own iteration dispatches the timeout.
                g_timeout_add(300, SendSignal, GINT_TO_POINTER(signal));
                const int answer = loop.Run();
                // Opened after the signal: the box answers as closed and the
                // popup as cancelled, neither shown.
                const int after = cLinuxMain_RunMessageBox("After", "the signal", true);
                Answer escape;
                escape.Hardware = cLinuxMain_Codes[0];
                cStr text("Some text");
                const bool accepted =
                    WhileAnswering(AnswerShownPopup, &escape, [&] { return cLinuxMain_InputString(&text); });
                cLog::Message("answer %d, then %d, popup %d %s, shown %d", answer, after, accepted,
                              text.c_str(), escape.Shown);
            };
            Current().OnPostFree = [] { cLog::Message("post-free hook"); };
            const int status = RunShellInChild(60);
            ASSERT_TRUE(WIFEXITED(status)) << "hung or killed: " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
            const std::string log = shelltest::ReadFile(folder.File("Log.txt"));
            const std::string closed = std::to_string(GTK_RESPONSE_DELETE_EVENT);
            const std::string answer = std::string(loop.Name) == "message box" ? closed : "0";
            EXPECT_NE(log.find("answer " + answer + ", then " + closed + ", popup 0 Some text, shown 0\r\n"),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("post-free hook\r\n"), std::string::npos) << log;
        }
}

TEST(cShellEnd, AfterTheApplicationRefusesASignalsCloseItsDialogsRunAgain)
{
    // The refused end is over: boxes, the popup and nested frames wait for
    // their answers again, and a second signal still ends the run.
    // GTK starts in each child only: children of a started parent would share its X connection.
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    shelltest::ProgramFolder folder;
    Current() = shelltest::Run();
    Current().Folder = folder.Path;
    int closes = 0;
    bool ran = false;
    Current().OnClose = [&closes]
    {
        cLog::Message("close asked");
        return ++closes > 1; // the first is refused
    };
    Current().OnFrame = [&closes, &ran](int frame, const cRect&)
    {
        if (frame == 3) kill(getpid(), SIGTERM);
        if (closes != 1 || ran) return;
        ran = true;
        Answer ok;
        const int box = WhileAnswering(AnswerShownBox, &ok,
                                       [] { return cLinuxMain_RunMessageBox("Result", "Red", false); });
        Answer enter;
        enter.Text = "typed";
        enter.Hardware = cLinuxMain_EnterCodes[0];
        cStr text("Some text");
        const bool accepted =
            WhileAnswering(AnswerShownPopup, &enter, [&] { return cLinuxMain_InputString(&text); });
        const int before = Current().Frames;
        static int s_Until;
        s_Until = before + 5;
        ProcessRenderCycle([](BaseWidget*) { return Current().Frames >= s_Until; }, nullptr);
        cLog::Message("box %d shown %d, popup %d %s, nested frames %d", box, ok.Shown, accepted, text.c_str(),
                      Current().Frames - before);
        kill(getpid(), SIGTERM);
    };
    Current().OnPostFree = [] { cLog::Message("post-free hook"); };
    const int status = RunShellInChild(60);
    ASSERT_TRUE(WIFEXITED(status)) << "hung or killed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = shelltest::ReadFile(folder.File("Log.txt"));
    const std::string ok = std::to_string(GTK_RESPONSE_OK);
    EXPECT_NE(log.find("close asked\r\nbox " + ok + " shown 1, popup 1 typed, nested frames 5\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(testkit::CountOccurrences(log, "close asked\r\n"), 2) << log;
    EXPECT_NE(log.find("post-free hook\r\n"), std::string::npos) << log;
}

TEST(cShellEnd, ASignalBlockedAndPendingAtStartEndsTheRunInOrder)
{
    // As one that came before GLib's sources stood: held, then taken.
    // GTK starts in each child only: children of a started parent would share its X connection.
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    Current() = shelltest::Run();
    shelltest::ProgramFolder folder;
    Current().OnPostFree = [] { cLog::Message("post-free hook"); };
    const int status = RunShellInChild(60,
                                       []
                                       {
                                           sigset_t set;
                                           sigemptyset(&set);
                                           sigaddset(&set, SIGTERM);
                                           sigprocmask(SIG_BLOCK, &set, nullptr);
                                           kill(getpid(), SIGTERM);
                                       });
    ASSERT_TRUE(WIFEXITED(status)) << "hung or killed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(shelltest::ReadFile(folder.File("Log.txt")).find("post-free hook\r\n"), std::string::npos);
}

TEST(cShellEnd, ASignalThatComesWhileTheDisplayOpensEndsTheRunInOrder)
{
    // Nothing blocks it but the shell: the child is held inside gtk_init,
    // its display connection made but unanswered, when SIGTERM comes.
    testkit::OwnXvfb server;
    if (server.Display.empty()) GTEST_SKIP() << "no Xvfb";
    testkit::HeldDisplay held(server.Display);
    ASSERT_FALSE(held.Display.empty()) << "no free display number";
    Current() = shelltest::Run();
    shelltest::ProgramFolder folder;
    Current().OnInit = [] { cLog::Message("init hook"); };
    Current().OnPostFree = [] { cLog::Message("post-free hook"); };
    const std::string display = held.Display;
    const int listening = held.ListeningSocket();
    const pid_t child = StartShellInChild(
        [&display, listening]
        {
            close(listening);
            setenv("DISPLAY", display.c_str(), 1);
        });
    const bool connected = held.WaitForClient(60);
    if (connected)
    {
        EXPECT_EQ(kill(child, SIGTERM), 0);
        usleep(300000); // before the first byte of the answer: a default action would have ended it
        held.Open();
    }
    const int status = WaitForChild(child, 60);
    ASSERT_TRUE(connected) << "the shell did not open its display";
    ASSERT_TRUE(WIFEXITED(status)) << (status == -2 ? "hung" : strsignal(WTERMSIG(status)));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = shelltest::ReadFile(folder.File("Log.txt"));
    EXPECT_NE(log.find("init hook\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("post-free hook\r\n"), std::string::npos) << log;
}

TEST(cShellEnd, AHangupIgnoredAtStartStaysIgnored)
{
    // nohup: the hangup of the terminal that started the program is not its end.
    // GTK starts in each child only: children of a started parent would share its X connection.
    if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
    Current() = shelltest::Run();
    shelltest::ProgramFolder folder;
    Current().OnFrame = [](int frame, const cRect&)
    {
        if (frame == 3) kill(getpid(), SIGHUP);
        if (frame != 30) return;
        cLog::Message("frame 30");
        cLinuxMain_Close = true;
    };
    const int status = RunShellInChild(60, [] { signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(WIFEXITED(status)) << "hung or killed: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(shelltest::ReadFile(folder.File("Log.txt")).find("frame 30\r\n"), std::string::npos)
        << "ran on after the hangup";
}
