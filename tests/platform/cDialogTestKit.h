// Helpers of the modal-box tests: the shell's window and keyboard tables as
// main makes them, a HOME of their own (GTK keeps its recent-files list
// there), and a script that a GLib timeout plays while a modal call blocks:
// it finds the box among the top-level windows, acts on it and answers it.
// A script that has not finished after ten seconds closes whatever is open,
// so a broken case fails instead of hanging. Cases skip without a display.
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/cPause.h"
#include "platform/cLinuxMainLocal.h"
#include "tests/platform/cInputTestKit.h"
#include "tests/support/cGtkDisplay.h"
#include "tests/support/cTestKit.h"

// GTK and its libraries keep process-wide allocations that they never free.
// glib's formatted strings come from vasprintf, and on glib's own threads
// the stack may end there, naming no library: the framework never calls it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk\nleak:libgdk\nleak:libglib\nleak:libgobject\nleak:libgio\nleak:libfontconfig\n"
           "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libxcb\nleak:libatk\nleak:libgdk_pixbuf\n"
           "leak:libpixman\nleak:libharfbuzz\nleak:libfreetype\nleak:vasprintf\n";
}

namespace dialogtest
{
using namespace quorl;

// The shared temporary folder, which also makes small files with chosen
// permission bits.
struct TempFolder : testkit::TempFolder
{
    explicit TempFolder(const char* tag = "dialogs") : testkit::TempFolder(tag) {}
    // Writes a small file with the given permission bits; answers its path.
    std::string Make(const std::string& name, mode_t mode = 0644) const
    {
        std::string path = File(name);
        std::ofstream(path) << "x";
        chmod(path.c_str(), mode);
        return path;
    }
};

// GTK on $DISPLAY with HOME in a folder of the process's own.
inline bool InitGtk()
{
    static const std::string home = []
    {
        const std::string folder = testkit::MakeProcessTempFolder("home");
        std::error_code ec;
        std::filesystem::create_directories(folder + "/.local/share", ec);
        setenv("HOME", folder.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        return folder;
    }();
    return testkit::InitGtk();
}

inline void Pump()
{
    while (gtk_events_pending())
        gtk_main_iteration();
}

// The shell's top-level window (shown and realised) and keyboard tables.
inline GtkWidget* MakeMainWindow()
{
    if (cLinuxMain_Window) return cLinuxMain_Window;
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(w), "main");
    gtk_widget_set_size_request(w, 320, 240);
    gtk_widget_show(w);
    Pump();
    cLinuxMain_Window = w;
    cLinuxMain_BuildKeyTables();
    return w;
}

// Visible top-level windows other than the main window, newest last.
inline std::vector<GtkWidget*> Toplevels()
{
    std::vector<GtkWidget*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
    {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (w != cLinuxMain_Window && gtk_widget_get_visible(w)) out.push_back(w);
    }
    g_list_free(all);
    return out;
}

inline GtkWidget* FindToplevel(GType type)
{
    GtkWidget* found = nullptr;
    for (GtkWidget* w : Toplevels())
        if (G_TYPE_CHECK_INSTANCE_TYPE(w, type)) found = w;
    return found;
}

// The window manager's close button, as GTK would deliver it.
inline void SendDelete(GtkWidget* w)
{
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    e->any.send_event = TRUE;
    gtk_main_do_event(e);
    gdk_event_free(e);
}

// A key press with a hardware code, delivered to the window's handlers.
inline void SendKey(GtkWidget* w, int hardware, guint keyval)
{
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    e->key.send_event = TRUE;
    e->key.hardware_keycode = static_cast<guint16>(hardware);
    e->key.keyval = keyval;
    e->key.time = GDK_CURRENT_TIME;
    gtk_main_do_event(e);
    gdk_event_free(e);
}

inline std::string FileName(GtkWidget* chooser)
{
    gchar* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    std::string s = n ? n : "";
    g_free(n);
    return s;
}

// The file-type combo box that a chooser carries as its extra widget.
inline GtkComboBox* TypeCombo(GtkWidget* chooser)
{
    return GTK_COMBO_BOX(gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(chooser)));
}

// The texts of a combo box's rows, in order.
inline std::vector<std::string> ComboTexts(GtkComboBox* combo)
{
    std::vector<std::string> out;
    GtkTreeModel* model = gtk_combo_box_get_model(combo);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it))
    {
        gchar* text = nullptr;
        gtk_tree_model_get(model, &it, 0, &text, -1);
        out.push_back(text ? text : "");
        g_free(text);
    }
    return out;
}

// Steps played in order by a 20 ms timeout; a step is offered the newest
// visible top-level of its type and is done when it answers true.
class Script
{
  public:
    using Step = std::function<bool(GtkWidget*)>;

    Script& Then(GType type, Step step)
    {
        Steps.push_back({type, std::move(step)});
        return *this;
    }

    // Runs the modal call while the script plays; answers the call's result.
    template <class F> auto Run(F call) -> decltype(call())
    {
        Next = 0;
        Ticks = 0;
        guint source = g_timeout_add(20, &Script::Tick, this);
        auto result = call();
        g_source_remove(source);
        EXPECT_EQ(Next, Steps.size()) << "the modal call returned before the script ended";
        EXPECT_FALSE(TimedOut) << "the script did not finish in time";
        return result;
    }

  private:
    struct Entry
    {
        GType Type;
        Step Do;
    };
    std::vector<Entry> Steps;
    size_t Next = 0;
    int Ticks = 0;
    bool TimedOut = false;

    static gboolean Tick(gpointer data)
    {
        Script* s = static_cast<Script*>(data);
        if (++s->Ticks > 500)
        {
            s->TimedOut = true;
            for (GtkWidget* w : Toplevels())
                SendDelete(w);
            return TRUE;
        }
        if (s->Next >= s->Steps.size()) return TRUE;
        Entry& step = s->Steps[s->Next];
        GtkWidget* w = FindToplevel(step.Type);
        if (w && step.Do(w)) s->Next++;
        return TRUE;
    }
};

// Answers a dialog with a response; done at once.
inline Script::Step Respond(int response)
{
    return [response](GtkWidget* w)
    {
        gtk_dialog_response(GTK_DIALOG(w), response);
        return true;
    };
}

// Marks keys held as the key handler would.
inline void HoldKeys(std::initializer_list<int> codes)
{
    for (int code : codes)
        cLinuxMain_Repeated[code] = true;
}

inline int HeldCount()
{
    int n = 0;
    for (int i = 0; i < cLinuxMain_Repeated.Count(); i++)
        n += cLinuxMain_Repeated[i] ? 1 : 0;
    return n;
}

inline std::vector<inputtest::Rec> KeyUps(std::initializer_list<int> codes)
{
    std::vector<inputtest::Rec> out;
    for (int code : codes)
        out.push_back(inputtest::Button(code, false));
    return out;
}
} // namespace dialogtest

#define DIALOGS_NEED_DISPLAY()                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        QUORL_NEED_GTK(dialogtest::InitGtk());                                                               \
        dialogtest::MakeMainWindow();                                                                        \
    } while (0)
