// The GTK message boxes and the text-input popup over a real window: answers,
// literal texts, the cut on a character boundary, the system pause, and the
// key and mouse-button releases queued after each closes.
#include "tests/platform/cDialogTestKit.h"

#include <string>

#include "core/cPause.h"
#include "platform/cIODialogs.h"
#include "platform/cInput.h"
#include "platform/cMessageBox.h"

using namespace quorl;
using namespace dialogtest;

namespace
{
// Records the box's texts and answers it.
Script::Step ReadAndRespond(std::string* title, std::string* message, int response)
{
    // The step copies the two string pointers into the lambda, so the caller's strings must
    // outlive Script::Run. Returning true marks this dialog as handled; TypeAndPress below returns
    // false instead to pass over a window it is not after.
    return [=](GtkWidget* w)
    {
        *title = testkit::StringProperty(w, "text");
        *message = testkit::StringProperty(w, "secondary-text");
        // The box's answer comes only from this response code, so each case picks its result by
        // the code it sends here.
        gtk_dialog_response(GTK_DIALOG(w), response);
        return true;
    };
}
} // namespace

TEST(cLinuxMainMessageBox, OkShowsBothTextsLiterallyAndReleasesHeldKeys)
{
    DIALOGS_NEED_DISPLAY();
    // Emptying the queue first leaves only what the box's closing adds for the Drain check at the
    // end.
    inputtest::Drain();
    // The pause is cleared beforehand, so the later GetSystemPause check proves that the box
    // itself turned the pause on.
    cPause::SetSystemPause(false);
    // Two keys are held before the box opens, and its closing must queue a release for each of
    // them.
    HoldKeys({52, 47});
    std::string title, message;
    Script s;
    s.Then(GTK_TYPE_MESSAGE_DIALOG, ReadAndRespond(&title, &message, GTK_RESPONSE_OK));
    s.Run(
        []
        {
            // The title "Result %d" is passed as plain text, not as a format. The message goes
            // through "%s", so the "%" and "%s" inside "100% done %s" come out unchanged, as the
            // two checks below expect.
            cMessageBox::Ok("Result %d", "%s", "100% done %s");
            return 0;
        });
    EXPECT_EQ(title, "Result %d");
    EXPECT_EQ(message, "100% done %s");
    EXPECT_TRUE(cPause::GetSystemPause());
    // Held as 52 then 47, the keys are released as 47 then 52, in ascending code order.
    EXPECT_EQ(inputtest::Drain(), KeyUps({47, 52})); // code order, not press order
    // Once the releases are queued, no key is counted as held.
    EXPECT_EQ(HeldCount(), 0);
}

TEST(cLinuxMainMessageBox, YesNoAnswersTrueOnlyForYes)
{
    DIALOGS_NEED_DISPLAY();
    // Each case pairs the response the box receives with the bool that YesNo must return for it.
    const struct
    {
        int Response;
        bool Expected;
    } cases[] = {{GTK_RESPONSE_YES, true}, {GTK_RESPONSE_NO, false}, {GTK_RESPONSE_DELETE_EVENT, false}};
    for (const auto& c : cases)
    {
        Script s;
        s.Then(GTK_TYPE_MESSAGE_DIALOG, Respond(c.Response));
        // Here YesNo takes a format with an argument; streaming the response code names the
        // failing case.
        EXPECT_EQ(s.Run([] { return cMessageBox::YesNo("Question", "Delete %d files?", 3); }), c.Expected)
            << c.Response;
    }
    // The window manager's close button.
    Script s;
    s.Then(GTK_TYPE_MESSAGE_DIALOG,
           [](GtkWidget* w)
           {
               // The earlier case only sends the delete-event response code, while this one
               // delivers a real delete event to the window.
               SendDelete(w);
               return true;
           });
    EXPECT_FALSE(s.Run([] { return cMessageBox::YesNo("Question", "Sure?"); }));
}

TEST(cLinuxMainMessageBox, LongAndInvalidTextsReachGtkAsValidUtf8)
{
    DIALOGS_NEED_DISPLAY();
    // With 1022 ASCII bytes in front, a two-byte character starts at byte 1022, so a 1023-byte
    // limit would keep only its first byte. The code drops that character whole, and all of "tail"
    // with it.
    const std::string a1022(1022, 'a');
    const struct
    {
        std::string Title, Message, ShownTitle, ShownMessage;
    } cases[] = {
        // The 1023-byte cut would split the two-byte character: it goes whole.
        {"t", a1022 + "\xC3\xA9tail", "t", a1022},
        {"t", std::string(1030, 'b'), "t", std::string(1023, 'b')},
        // Invalid bytes become replacement characters, in both texts.
        {"bad \xFF title", "path /x/\xC3(.png", "bad \xEF\xBF\xBD title", "path /x/\xEF\xBF\xBD(.png"},
    };
    for (const auto& c : cases)
    {
        std::string title, message;
        Script s;
        s.Then(GTK_TYPE_MESSAGE_DIALOG, ReadAndRespond(&title, &message, GTK_RESPONSE_OK));
        s.Run(
            [&]
            {
                // Only the title and the "%s" argument carry the test bytes, so the format itself
                // stays plain ASCII.
                cMessageBox::Ok(c.Title.c_str(), "%s", c.Message.c_str());
                return 0;
            });
        EXPECT_EQ(title, c.ShownTitle);
        EXPECT_EQ(message, c.ShownMessage);
    }
}

// ---- text-input popup

namespace
{
GtkWidget* PopupEntry(GtkWidget* popup)
{
    // The popup's only child is the entry, which callers cast to GtkEntry.
    return gtk_bin_get_child(GTK_BIN(popup));
}

// The popup window: an undecorated window holding an entry.
const GType PopupType = GTK_TYPE_WINDOW;

// When typed is null, the entry keeps its starting text. seen, when given, gets the text the entry
// held before typing. hardware is the keycode and keyval the GDK symbol, and both go to SendKey.
Script::Step TypeAndPress(const char* typed, int hardware, guint keyval, std::string* seen = nullptr)
{
    return [=](GtkWidget* w)
    {
        // The main window shares GTK_TYPE_WINDOW with the popup, so a decorated window is declined
        // and only the undecorated popup is handled.
        if (gtk_window_get_decorated(GTK_WINDOW(w))) return false; // not the popup
        GtkWidget* entry = PopupEntry(w);
        if (seen) *seen = gtk_entry_get_text(GTK_ENTRY(entry));
        if (typed) gtk_entry_set_text(GTK_ENTRY(entry), typed);
        SendKey(w, hardware, keyval);
        return true;
    };
}
} // namespace

TEST(cLinuxMainInputString, ReturnAcceptsEscapeCancels)
{
    DIALOGS_NEED_DISPLAY();
    // Enter and keypad Enter come from cLinuxMain_EnterCodes; slot 0 of cLinuxMain_Codes serves as
    // Escape here.
    const int enter = cLinuxMain_EnterCodes[0], keypadEnter = cLinuxMain_EnterCodes[1];
    const int escape = cLinuxMain_Codes[0];
    const struct
    {
        const char* Typed;
        int Hardware;
        guint Keyval;
        bool Accepted;
        const char* Result;
    } cases[] = {
        {nullptr, enter, GDK_Return, true, "Some text"}, // accepted at once: unchanged
        {"typed 100%s", enter, GDK_Return, true, "typed 100%s"},
        {"keypad", keypadEnter, GDK_KP_Enter, true, "keypad"},
        {"dropped", escape, GDK_Escape, false, "Some text"},
    };
    for (const auto& c : cases)
    {
        // The text is made fresh for each case, because an accepted case writes the typed text
        // back into it.
        cStr text("Some text");
        std::string shown;
        Script s;
        s.Then(PopupType, TypeAndPress(c.Typed, c.Hardware, c.Keyval, &shown));
        EXPECT_EQ(s.Run([&] { return cIO::InputString(5, 5, &text, 100); }), c.Accepted) << c.Result;
        EXPECT_STREQ(text.c_str(), c.Result);
        // Every case, the Escape one included, first finds the starting text in the entry.
        EXPECT_EQ(shown, "Some text"); // the starting text
    }
}

TEST(cLinuxMainInputString, OtherKeysGoToTheEntryAndCloseButtonCancels)
{
    DIALOGS_NEED_DISPLAY();
    cStr text("start");
    Script s;
    s.Then(PopupType,
           [](GtkWidget* w)
           {
               if (gtk_window_get_decorated(GTK_WINDOW(w))) return false;
               // The popup must stay off the taskbar and be transient for the main window.
               EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(GTK_WINDOW(w)));
               EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(w)), GTK_WINDOW(cLinuxMain_Window));
               // The first step sends a key the popup ignores. The second step then receives the
               // same popup, still open.
               SendKey(w, cLinuxMain_Codes[52], GDK_a); // 'A' is not handled by the popup
               return true;
           })
        .Then(PopupType,
              [](GtkWidget* w)
              {
                  SendDelete(w);
                  return true;
              });
    EXPECT_FALSE(s.Run([&] { return cIO::InputString(0, 0, &text, 10); }));
    EXPECT_STREQ(text.c_str(), "start");
}

TEST(cLinuxMainInputString, ClosingQueuesMouseAndKeyReleases)
{
    DIALOGS_NEED_DISPLAY();
    inputtest::Drain();
    // The left button is down as dispatch saw it, and Shift is held.
    cInput::AddEvent(inputtest::NewButton(93, true, 7, 9));
    inputtest::Drain();
    ASSERT_TRUE(cInput::IsDown(93));
    HoldKeys({47});
    cPause::SetSystemPause(false);
    cStr text("x");
    Script s;
    s.Then(PopupType, TypeAndPress(nullptr, cLinuxMain_EnterCodes[0], GDK_Return));
    EXPECT_TRUE(s.Run([&] { return cIO::InputString(0, 0, &text, 10); }));
    EXPECT_FALSE(cPause::GetSystemPause()); // the popup sets no pause
    // The mouse release comes first and keeps the press position; the key release follows.
    EXPECT_EQ(inputtest::Drain(), (std::vector<inputtest::Rec>{inputtest::Button(93, false, 7, 9),
                                                               inputtest::Button(47, false)}));
    // The queued release also clears the button's down state.
    EXPECT_FALSE(cInput::IsDown(93));
}

TEST(cLinuxMainInputString, KeysPressedOnTheMainWindowWhileItIsOpenAreNotQueued)
{
    DIALOGS_NEED_DISPLAY();
    inputtest::Drain();
    HoldKeys({47});
    // The lambda builds a key event aimed at the main window and calls the main window's handler
    // directly, as if the key arrived there while the popup was open. code indexes
    // cLinuxMain_Codes to get the hardware keycode.
    const auto toMain = [](GdkEventType type, int code)
    {
        GdkEventKey e{};
        e.type = type;
        e.window = gtk_widget_get_window(cLinuxMain_Window);
        e.send_event = TRUE;
        e.hardware_keycode = static_cast<guint16>(cLinuxMain_Codes[code]);
        cLinuxMain_KeyboardHandler(cLinuxMain_Window, &e, nullptr);
    };
    cStr text("x");
    Script s;
    s.Then(PopupType,
           [&](GtkWidget* w)
           {
               if (gtk_window_get_decorated(GTK_WINDOW(w))) return false;
               toMain(GDK_KEY_PRESS, 70);   // S, a shortcut of the stroke test
               toMain(GDK_KEY_RELEASE, 47); // Shift, held from before the popup
               SendKey(w, cLinuxMain_EnterCodes[0], GDK_Return);
               return true;
           });
    EXPECT_TRUE(s.Run([&] { return cIO::InputString(0, 0, &text, 10); }));
    // The release still counts; the press is neither queued nor held.
    EXPECT_EQ(inputtest::Drain(), KeyUps({47}));
    EXPECT_EQ(HeldCount(), 0);
    // Once the popup is gone the main window queues presses again.
    toMain(GDK_KEY_PRESS, 70);
    EXPECT_EQ(inputtest::Drain(), (std::vector<inputtest::Rec>{inputtest::Button(70, true)}));
    // Code 70's repeat flag, left set by the press above, is reset so that later cases in the
    // process don't inherit it.
    cLinuxMain_Repeated[70] = false;
}

TEST(cLinuxMainInputString, ShowAndGetStringDoNothing)
{
    // The case has no display guard, since these two calls must open nothing.
    cStr text("kept");
    cIO::ShowString(&text, 1, 2);
    EXPECT_FALSE(cIO::GetString(&text));
    EXPECT_STREQ(text.c_str(), "kept");
}

TEST(cLinuxMainInputString, AClickIntoTheDrawingAreaAcceptsAndQueuesNothing)
{
    DIALOGS_NEED_DISPLAY();
    inputtest::Drain();
    cStr text("before");
    Script s;
    s.Then(PopupType,
           [](GtkWidget* w)
           {
               if (gtk_window_get_decorated(GTK_WINDOW(w))) return false;
               gtk_entry_set_text(GTK_ENTRY(PopupEntry(w)), "clicked");
               // A left-button press at (10, 10) from the core pointer goes straight to the
               // drawing area's handler. It is freed after the handler returns.
               GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
               e->button.button = 1;
               e->button.x = 10;
               e->button.y = 10;
               e->button.device = gdk_device_get_core_pointer();
               cLinuxMain_MouseButtonHandler(cLinuxMain_DrawingArea, &e->button, nullptr);
               gdk_event_free(e);
               return true;
           });
    EXPECT_TRUE(s.Run([&] { return cIO::InputString(0, 0, &text, 10); }));
    // The click accepts the popup and keeps the text set just before it.
    EXPECT_STREQ(text.c_str(), "clicked");
    EXPECT_TRUE(inputtest::Drain().empty()); // the press made no record, so no release follows
}
