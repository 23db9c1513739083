// The shell's file choosers over a real window, answered by a scripted
// timeout: the custom filter, the open dialog's results and preference, the
// save dialog's type list and extension fix-up with the overwrite question on
// the name really written, the folder dialog, and the key releases after each.
#include "tests/platform/cDialogTestKit.h"

#include <memory>
#include <string>

#include "core/cPause.h"
#include "io/cIO.h"
#include "platform/cIODialogs.h"

using namespace quorl;
using namespace dialogtest;

namespace quorl
{
// The shell's filter callback, declared here so the tests can call it with hand-built filter
// records instead of through a chooser. What it passes depends on the type list the most recent
// load dialog left behind, which is why PrimeFilter runs before each check.
gboolean cLinuxMain_FileDialogFilter(const GtkFileFilterInfo* info, void* data);
}

namespace
{
// Builds a cList of type names in the given order. An empty initializer gives an empty list, which
// the no-types cases use.
cList<cStr> Types(std::initializer_list<const char*> names)
{
    cList<cStr> list;
    for (const char* n : names)
        list.Add(cStr(n));
    return list;
}

// Order matters to the save tests: Dds comes first, so it is the type proposed when no default is
// given ("shot" becomes "shot.Dds"), and index 2 is Jpg, which SaveAs picks by index.
cList<cStr> ImageTypes()
{
    return Types({"Dds", "Bmp", "Jpg", "Jpeg", "Tga", "Png", "Tif", "Tiff", "Bin"});
}

bool Passes(const std::string& path)
{
    // Only the file-name flag is set, so the filter sees a local path and no URI, display name or
    // MIME type.
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_FILENAME;
    info.filename = path.c_str();
    return cLinuxMain_FileDialogFilter(&info, nullptr);
}

// Opens and cancels a load dialog, which leaves the filter set up for types.
void PrimeFilter(const cList<cStr>& types)
{
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, Respond(GTK_RESPONSE_CANCEL));
    cStr result;
    // Called directly with the preference "Test"; the cancelled run's result is thrown away, and
    // only its effect on the filter counts.
    s.Run([&] { return cLinuxMain_LoadFileDialog("t", types, &result, nullptr, "Test", nullptr); });
}

// Selects a file and answers once the chooser reports it selected.
Script::Step Accept(const std::string& path)
{
    // The path is captured by value because the step runs later from the script. The first call
    // sets the file and returns false so the step is tried again; a later call answers Accept once
    // FileName reports the path.
    return [path](GtkWidget* w)
    {
        if (FileName(w) != path)
        {
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w), path.c_str());
            return false;
        }
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
        return true;
    };
}

std::string CurrentFolder(GtkWidget* chooser)
{
    // The chooser can return null before it has a folder. Null becomes "" so callers can compare
    // strings and wait for a non-empty answer.
    gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    std::string s = folder ? folder : "";
    g_free(folder);
    return s;
}

// Goes to the folder, types a name, picks a type and accepts once the chooser
// shows that name (folders load asynchronously).
Script::Step SaveAs(const std::string& folder, const char* name, int typeIndex)
{
    // Every copy of the step shares this counter, so it survives between calls. The folder request
    // goes out on the 1st, 11th, 21st and later polls, not on every one.
    auto waited = std::make_shared<int>(0);
    return [=](GtkWidget* w)
    {
        if (CurrentFolder(w) != folder)
        {
            // Asked again now and then: the chooser's own start folder may
            // still arrive after the first request.
            if ((*waited)++ % 10 == 0)
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), folder.c_str());
            return false;
        }
        // FileName is the full path GTK builds from the current folder and the typed name. A
        // typeIndex of -1 leaves the combo with no choice, which one test relies on.
        if (FileName(w) != folder + "/" + name)
        {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), name);
            gtk_combo_box_set_active(TypeCombo(w), typeIndex);
            return false;
        }
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
        return true;
    };
}

// The overwrite question: a message box over the chooser.
Script::Step Answer(int response, int* asked)
{
    // Counts each time a question box appears, then answers it. asked is captured as a pointer, so
    // the caller's counter must outlive the script run.
    return [=](GtkWidget* w)
    {
        (*asked)++;
        gtk_dialog_response(GTK_DIALOG(w), response);
        return true;
    };
}
} // namespace

TEST(cLinuxMainFileDialogFilter, ExtensionsWithoutCase)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    PrimeFilter(ImageTypes());
    const struct
    {
        const char* Name;
        bool Listed;
    } cases[] = {{"a.PNG", true},  {"b.jpeg", true},        {"c.tar.bin", true},    {"a.txt", false},
                 {"noext", false}, {"trailingdot.", false}, {"dir.png/file", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Passes(tmp.File(c.Name)), c.Listed) << c.Name;
    GtkFileFilterInfo remote{};
    remote.contains = GTK_FILE_FILTER_URI;
    remote.uri = "http://example.org/a.png"; // a non-local file has no file name
    EXPECT_FALSE(cLinuxMain_FileDialogFilter(&remote, nullptr));

    // Priming again with no types replaces the earlier list, so nothing passes any more.
    PrimeFilter(Types({}));
    EXPECT_FALSE(Passes(tmp.File("a.png")));
}

TEST(cLinuxMainFileDialogFilter, ExecutableModeListsRegularFilesWithAnExecuteBit)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    // The modes set the execute bit for owner (0755), group (0610) and other (0601) in turn; 0644
    // has none. The folder below is 0755 but is not a regular file.
    const std::string tool = tmp.Make("tool", 0755), group = tmp.Make("group.png", 0610);
    const std::string other = tmp.Make("other.sh", 0601), plain = tmp.Make("plain.png", 0644);
    const std::string folder = tmp.File("sub");
    mkdir(folder.c_str(), 0755);
    // Each entry, alongside Png, switches the filter to execute-bit mode. This includes an entry
    // written in another case inside a semicolon-separated string.
    for (const char* type : {"exe", "Application", "Png;EXE"})
    {
        PrimeFilter(Types({"Png", type}));
        EXPECT_TRUE(Passes(tool)) << type;
        EXPECT_TRUE(Passes(group)) << type;
        EXPECT_TRUE(Passes(other)) << type;
        EXPECT_FALSE(Passes(plain)) << type; // its extension no longer counts
        EXPECT_FALSE(Passes(folder)) << type;
        EXPECT_FALSE(Passes(tmp.File("missing"))) << type;
    }
}

TEST(cLinuxMainLoadFileDialog, AcceptGivesTheFileAndRemembersItsFolder)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    const std::string file = tmp.Make("x.png");
    // Empties the input queue so the later Drain sees only the key ups the dialog produces.
    inputtest::Drain();
    // Cleared first, so the step's check proves the dialog itself set the system pause.
    cPause::SetSystemPause(false);
    // The expected key ups at the end come in the reverse of this holding order.
    HoldKeys({13, 0});
    cStr result("old");
    // The first step only inspects the chooser while it is open; the second step picks the file.
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)), GTK_FILE_CHOOSER_ACTION_OPEN);
               EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Pick");
               EXPECT_STREQ(result.c_str(), ""); // emptied before the run
               EXPECT_TRUE(cPause::GetSystemPause());
               return true;
           })
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG, Accept(file));
    EXPECT_TRUE(s.Run([&] { return cIO::LoadFileDialog("Pick", ImageTypes(), &result, "Test", nullptr); }));
    EXPECT_EQ(result.c_str(), file);
    // The remembered folder carries a trailing slash, unlike tmp.Path.
    EXPECT_EQ(cIO::GetFileDialogInitialFolder("Test").c_str(), tmp.Path + "/");
    EXPECT_EQ(inputtest::Drain(), KeyUps({0, 13}));
    EXPECT_EQ(HeldCount(), 0);
}

TEST(cLinuxMainLoadFileDialog, StartsInThePreferenceWithTheInitialFile)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    const std::string file = tmp.Make("start.bmp");
    // Sets the preference so the chooser opens in tmp, with start.bmp preselected there.
    cIO::SetFileDialogInitialFolder("Start", tmp.Path.c_str());
    std::string seen;
    cStr result;
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               seen = FileName(w);
               if (seen != file) return false; // the folder is still loading
               gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
               return true;
           });
    EXPECT_TRUE(s.Run([&] { return cIO::LoadFileDialog("t", ImageTypes(), &result, "Start", "start.bmp"); }));
    EXPECT_EQ(seen, file);
    EXPECT_EQ(result.c_str(), file);
}

TEST(cLinuxMainLoadFileDialog, SeveralFilesInTheChoosersOrder)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    const std::string a = tmp.Make("a.png"), b = tmp.Make("b.png");
    tmp.Make("notes.txt");
    cList<cStr> results;
    // A stale entry that must be gone by the time the chooser shows (checked in the first step).
    results.Add(cStr("stale"));
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(w)));
               EXPECT_EQ(results.Count(), 0);
               gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), tmp.Path.c_str());
               return true;
           })
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
              [&](GtkWidget* w)
              {
                  // Selecting works once the folder has loaded; the filter
                  // keeps the text file out.
                  gtk_file_chooser_select_all(GTK_FILE_CHOOSER(w));
                  GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(w));
                  guint n = g_slist_length(chosen);
                  g_slist_free_full(chosen, g_free);
                  if (n < 2) return false;
                  gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
                  return true;
              });
    EXPECT_TRUE(s.Run([&] { return cIO::LoadFileDialog("t", ImageTypes(), &results, "Multi", nullptr); }));
    ASSERT_EQ(results.Count(), 2);
    std::vector<std::string> got{results[0].c_str(), results[1].c_str()};
    // Sorted before comparing, so the check does not depend on the order the chooser returned the
    // names in.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{a, b}));
    EXPECT_EQ(cIO::GetFileDialogInitialFolder("Multi").c_str(), tmp.Path + "/");
}

TEST(cLinuxMainLoadFileDialog, CancelAndCloseAnswerFalseWithTheResultEmptied)
{
    DIALOGS_NEED_DISPLAY();
    for (bool close : {false, true})
    {
        inputtest::Drain();
        HoldKeys({77});
        cStr result("old");
        Script s;
        s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
               [close](GtkWidget* w)
               {
                   // Closing the window and pressing Cancel must behave the same: false, an
                   // emptied result, no stored preference, and the held key released.
                   if (close)
                       SendDelete(w);
                   else
                       gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
                   return true;
               });
        EXPECT_FALSE(
            s.Run([&] { return cIO::LoadFileDialog("t", ImageTypes(), &result, "Never", nullptr); }));
        EXPECT_STREQ(result.c_str(), "");
        // A refused dialog stores no preference for its name.
        EXPECT_FALSE(cIO::GetFileDialogPrefExists("Never"));
        EXPECT_EQ(inputtest::Drain(), KeyUps({77}));
    }
}

TEST(cLinuxMainSaveFileDialog, DefaultTypeComesFirstInTheCombo)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    std::vector<std::string> shown;
    int active = -1;
    cStr result("kept");
    const cList<cStr> types = ImageTypes();
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)), GTK_FILE_CHOOSER_ACTION_SAVE);
               EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(w)));
               shown = ComboTexts(TypeCombo(w));
               active = gtk_combo_box_get_active(TypeCombo(w));
               gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
               return true;
           });
    EXPECT_FALSE(s.Run([&] { return cIO::SaveFileDialog("t", types, &result, "Save", "PNG", nullptr); }));
    // The default "PNG" matches Png without regard to case, and the two entries swap: Png moves to
    // the front and Dds takes its old sixth place, while the rest keep their order.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Png", "Bmp", "Jpg", "Jpeg", "Tga", "Dds", "Tif", "Tiff", "Bin"}));
    EXPECT_EQ(active, 0);
    EXPECT_STREQ(types[0].c_str(), "Dds"); // the caller's list is unchanged
    // Unlike the load dialog, a cancelled save leaves the result untouched.
    EXPECT_STREQ(result.c_str(), "kept");
}

TEST(cLinuxMainSaveFileDialog, TypedNameGetsTheChosenTypeUnlessItHasOne)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    const struct
    {
        const char* Typed;
        const char* Written;
    } cases[] = {
        {"shot", "shot.Jpg"}, {"shot.png", "shot.png"}, {"shot.txt", "shot.Jpg"}, {"a.b.TGA", "a.b.TGA"}};
    for (const auto& c : cases)
    {
        cStr result;
        Script s;
        s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, SaveAs(tmp.Path, c.Typed, 2)); // "Jpg"
        EXPECT_TRUE(
            s.Run([&] { return cIO::SaveFileDialog("t", ImageTypes(), &result, "Shot", nullptr, nullptr); }))
            << c.Typed;
        EXPECT_EQ(result.c_str(), tmp.File(c.Written)) << c.Typed;
        EXPECT_EQ(cIO::GetFileDialogInitialFolder("Shot").c_str(), tmp.Path + "/");
    }
}

TEST(cLinuxMainSaveFileDialog, WithoutAChosenTypeTheTypedNameIsWrittenAsItStands)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    // An empty type list leaves the combo empty; -1 takes away its choice.
    const struct
    {
        cList<cStr> Types;
        const char* Typed;
    } cases[] = {
        {Types({}), "shot"},
        {Types({}), "shot.txt"},
        {ImageTypes(), "shot"},
        {ImageTypes(), "shot.txt"},
    };
    // With no type chosen, "shot" stays without an extension and shot.txt keeps .txt. The combo
    // holds one entry per type, so it is empty for the empty list.
    for (const auto& c : cases)
    {
        cStr result("kept");
        int entries = -1;
        Script s;
        s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
               [&, step = SaveAs(tmp.Path, c.Typed, -1)](GtkWidget* w)
               {
                   entries = static_cast<int>(ComboTexts(TypeCombo(w)).size());
                   return step(w);
               });
        EXPECT_TRUE(
            s.Run([&] { return cIO::SaveFileDialog("t", c.Types, &result, "None", nullptr, nullptr); }))
            << c.Typed;
        EXPECT_EQ(entries, c.Types.Count()) << c.Typed;
        EXPECT_EQ(result.c_str(), tmp.File(c.Typed)) << c.Typed << " with " << c.Types.Count() << " types";
    }
}

TEST(cLinuxMainSaveFileDialog, InitialNameIsFixedAgainstTheCallersTypes)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    // The last case proposes a name inside sub, so the folder must exist for GTK to move there.
    mkdir(tmp.File("sub").c_str(), 0755);
    cIO::SetFileDialogInitialFolder("Init", tmp.Path.c_str());
    const struct
    {
        cList<cStr> Types;
        const char* Default;
        const char* Initial;
        const char* Proposed;
    } cases[] = {
        {ImageTypes(), nullptr, "shot", "shot.Dds"},
        {ImageTypes(), "Png", "shot", "shot.Png"},
        {ImageTypes(), "", "shot.tga", "shot.tga"},
        {ImageTypes(), "Jpg", "shot.txt", "shot.Jpg"},
        {Types({}), nullptr, "shot", "shot"},
        {Types({}), "", "shot.txt", "shot.txt"},
        {ImageTypes(), nullptr, "sub\\n.x", "sub/n.Dds"}, // backslashes become slashes
    };
    for (const auto& c : cases)
    {
        std::string proposed;
        Script s;
        s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
               [&](GtkWidget* w)
               {
                   proposed = FileName(w);
                   if (proposed != tmp.File(c.Proposed)) return false; // GTK may still be moving there
                   gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
                   return true;
               });
        cStr result;
        // Every run is cancelled, so its answer is ignored; only the proposed name is checked.
        s.Run([&] { return cIO::SaveFileDialog("t", c.Types, &result, "Init", c.Default, c.Initial); });
        EXPECT_EQ(proposed, tmp.File(c.Proposed)) << c.Initial;
    }
}

TEST(cLinuxMainSaveFileDialog, OverwriteQuestionConcernsTheNameWritten)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    // These files exist beforehand, so the questions below concern real files.
    tmp.Make("shot.Jpg");
    tmp.Make("old.txt");
    const std::string written = tmp.File("shot.Jpg");

    // shot.txt becomes shot.Jpg, which exists: asked; No keeps the chooser
    // open. (A typed "shot" would be completed to shot.Jpg by GTK's entry.)
    int asked = 0;
    cStr result("kept");
    Script no;
    // Answering No returns to the chooser, so a third step is needed to cancel it and end the run.
    no.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, SaveAs(tmp.Path, "shot.txt", 2))
        .Then(GTK_TYPE_MESSAGE_DIALOG, Answer(GTK_RESPONSE_NO, &asked))
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG, Respond(GTK_RESPONSE_CANCEL));
    EXPECT_FALSE(
        no.Run([&] { return cIO::SaveFileDialog("t", ImageTypes(), &result, "Q", nullptr, nullptr); }));
    EXPECT_EQ(asked, 1);
    EXPECT_STREQ(result.c_str(), "kept");

    // Yes writes it.
    Script yes;
    yes.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, SaveAs(tmp.Path, "shot.txt", 2))
        .Then(GTK_TYPE_MESSAGE_DIALOG, Answer(GTK_RESPONSE_YES, &asked));
    EXPECT_TRUE(
        yes.Run([&] { return cIO::SaveFileDialog("t", ImageTypes(), &result, "Q", nullptr, nullptr); }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(result.c_str(), written);

    // old.txt exists but old.Jpg is written, which does not: no question.
    Script none;
    none.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, SaveAs(tmp.Path, "old.txt", 2));
    // Polls every 10 ms for any question box. If one appears it fails the case and answers the box
    // so the run can still finish. The timer is removed right after the run.
    guint watch = g_timeout_add(
        10,
        [](gpointer) -> gboolean
        {
            if (GtkWidget* box = FindToplevel(GTK_TYPE_MESSAGE_DIALOG))
            {
                ADD_FAILURE() << "asked about a file that is not written";
                gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_ACCEPT);
            }
            return TRUE;
        },
        nullptr);
    EXPECT_TRUE(
        none.Run([&] { return cIO::SaveFileDialog("t", ImageTypes(), &result, "Q", nullptr, nullptr); }));
    g_source_remove(watch);
    EXPECT_EQ(result.c_str(), tmp.File("old.Jpg"));

    // A typed name that is written as it stands gets GTK's own question.
    int gtkAsked = 0;
    Script same;
    // Index 0 is Dds, but shot.Jpg already has a listed extension and is written unchanged.
    same.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, SaveAs(tmp.Path, "shot.Jpg", 0))
        .Then(GTK_TYPE_MESSAGE_DIALOG, Answer(GTK_RESPONSE_ACCEPT, &gtkAsked));
    EXPECT_TRUE(
        same.Run([&] { return cIO::SaveFileDialog("t", ImageTypes(), &result, "Q", nullptr, nullptr); }));
    EXPECT_EQ(gtkAsked, 1);
    EXPECT_EQ(result.c_str(), written);
}

TEST(cLinuxMainSelectFolderDialog, StartsInTheAbsoluteFolderAndGivesTheChoice)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    const std::string sub = tmp.File("sub");
    mkdir(sub.c_str(), 0755);
    std::string start;
    cStr result("old");
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(w)),
                         GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
               start = CurrentFolder(w);
               // Returns false until GTK has switched to the start folder, so the folder is read
               // only once it is real.
               return !start.empty(); // known once GTK has switched folders
           })
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG, Accept(sub));
    EXPECT_TRUE(s.Run([&] { return cIO::SelectFolderDialog("Select folder", &result, tmp.Path.c_str()); }));
    EXPECT_EQ(start, tmp.Path);
    EXPECT_EQ(result.c_str(), sub);

    // Cancel leaves the result; an empty start is the program's folder.
    Script cancel;
    cancel
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
              [&](GtkWidget* w)
              {
                  start = CurrentFolder(w);
                  return !start.empty();
              })
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG, Respond(GTK_RESPONSE_CANCEL));
    // Started with a null folder. Cancel leaves the result from the previous run.
    EXPECT_FALSE(cancel.Run([&] { return cIO::SelectFolderDialog("t", &result, nullptr); }));
    EXPECT_EQ(result.c_str(), sub);
    // The program's folder with its trailing slash trimmed, to match the form GTK reports.
    cStr program = cIO::EnsureAbsolutePath(nullptr);
    program.TrimEnd("/");
    EXPECT_EQ(start, program.c_str());
}

// No display check is made here: each call is expected to answer false before anything is shown.
TEST(cLinuxMainDialogs, WithoutTheWindowNothingIsShown)
{
    GtkWidget* window = cLinuxMain_Window;
    // Saved and cleared so the dialogs find no window. EXPECT failures do not return, so the
    // restore at the end always runs.
    cLinuxMain_Window = nullptr;
    cStr result("kept");
    cList<cStr> results;
    results.Add(cStr("kept"));
    EXPECT_FALSE(cIO::LoadFileDialog("t", ImageTypes(), &result, "W", nullptr));
    EXPECT_FALSE(cIO::LoadFileDialog("t", ImageTypes(), &results, "W", nullptr));
    EXPECT_FALSE(cIO::SaveFileDialog("t", ImageTypes(), &result, "W", nullptr, "x"));
    EXPECT_FALSE(cIO::SelectFolderDialog("t", &result, nullptr));
    // The string prompt refuses in the same way and leaves the result untouched.
    EXPECT_FALSE(cIO::InputString(0, 0, &result, 5));
    EXPECT_STREQ(result.c_str(), "kept");
    EXPECT_EQ(results.Count(), 1);
    // A refused dialog stores no folder preference.
    EXPECT_FALSE(cIO::GetFileDialogPrefExists("W"));
    cLinuxMain_Window = window;
}
