// The shell's modal file choosers (open, save, select folder) over the
// top-level window, their custom filter (extensions without case, or regular
// files with an execute bit), and the release of keys the key handler still
// marks held, which every modal box of the shell ends with. The save dialog
// asks before overwriting the name it will really write (after the extension
// fix-up). Without the window no chooser is shown: false, nothing changed.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "core/cPause.h"
#include "io/cIO.h"
#include "platform/cIODialogs.h"
#include "platform/cInput.h"
#include "platform/cInputEvent.h"
#include "platform/cLinuxMainLocal.h"

namespace quorl
{
gboolean cLinuxMain_FileDialogFilter(const GtkFileFilterInfo* info, void* data);

namespace
{
// The filter's view of the open or save dialog last made; kept afterwards.
cList<cStr> cLinuxMain_FileDialogExtensions;
bool cLinuxMain_ExeMode = false; // list executables, whatever their extension

bool IsExecutableType(const cStr& type)
{
    return type.Contains("exe", true) || type.Contains("app", true);
}

// Executable mode, the filter's extension list and the filter itself.
void SetFilter(GtkWidget* chooser, const cList<cStr>& types)
{
    cLinuxMain_ExeMode = false;
    for (int i = 0; i < types.Count(); i++)
        if (IsExecutableType(types[i])) cLinuxMain_ExeMode = true;
    cLinuxMain_FileDialogExtensions = types;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, cLinuxMain_FileDialogFilter, nullptr,
                               nullptr);
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
}

bool HasTypeExtension(const cStr& name, const cList<cStr>& types)
{
    cStr extension = name.GetFileExtension();
    if (extension.Length == 0) return false;
    for (int i = 0; i < types.Count(); i++)
        if (cStr::CompareNoCase(extension.c_str(), types[i].c_str()) == 0) return true;
    return false;
}

// Gives the name the extension unless it already has one of the types; an
// empty extension leaves the name as it is.
void FixExtension(cStr* name, const cList<cStr>& types, const char* extension)
{
    if (!extension || !extension[0] || HasTypeExtension(*name, types)) return;
    name->SetFileExtension(extension);
}

cStr TakeText(gchar* text)
{
    cStr copy(text);
    g_free(text);
    return copy;
}

cStr ChosenName(GtkWidget* chooser)
{
    return TakeText(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
}

// A chooser over the top-level window with a cancel and an accept button.
GtkWidget* NewChooser(const char* title, GtkFileChooserAction action, const char* acceptStock)
{
    return gtk_file_chooser_dialog_new(title, GTK_WINDOW(cLinuxMain_Window), action, GTK_STOCK_CANCEL,
                                       GTK_RESPONSE_CANCEL, acceptStock, GTK_RESPONSE_ACCEPT, nullptr);
}

void StartIn(GtkWidget* chooser, const cStr& folder)
{
    if (folder.Length > 0) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
}

cStr InitialName(const cStr& folder, const char* initialFile)
{
    cStr name = folder;
    name.AppendPath(initialFile);
    name.BackSlashesToSlashes();
    return name;
}

// Destroys the chooser, releases held keys and answers whether it was accepted.
bool Finish(GtkWidget* chooser, gint response)
{
    gtk_widget_destroy(chooser);
    cLinuxMain_ReleaseHeldKeys();
    return response == GTK_RESPONSE_ACCEPT;
}

// ---- save dialog: the overwrite question on the name that will be written

struct SaveContext
{
    const cList<cStr>* Types; // the caller's
    GtkWidget* Combo;
};

cStr ActiveType(GtkWidget* combo)
{
    return TakeText(gtk_combo_box_get_active_text(GTK_COMBO_BOX(combo)));
}

cStr WrittenName(GtkWidget* chooser, const SaveContext* context)
{
    cStr name = ChosenName(chooser);
    if (name.Length > 0) FixExtension(&name, *context->Types, ActiveType(context->Combo).c_str());
    return name;
}

// GTK asks about the typed name; when the fix-up changes it, that file is not
// the one written, and the response handler asks about the right one.
GtkFileChooserConfirmation OnConfirmOverwrite(GtkFileChooser* chooser, gpointer data)
{
    cStr written = WrittenName(GTK_WIDGET(chooser), static_cast<SaveContext*>(data));
    return cStr::Compare(written.c_str(), ChosenName(GTK_WIDGET(chooser)).c_str()) == 0
               ? GTK_FILE_CHOOSER_CONFIRMATION_CONFIRM
               : GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME;
}

bool AskReplace(GtkWidget* parent, const cStr& path)
{
    cStr question = cStr::Format("A file named \"%s\" already exists. Do you want to replace it?",
                                 path.GetFileName().c_str());
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(parent),
                                            GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", question.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", path.c_str());
    gint answer = cLinuxMain_RunDialog(box);
    gtk_widget_destroy(box);
    return answer == GTK_RESPONSE_YES;
}

// Runs after GTK's own checks let an accept through; a refused replacement
// keeps the chooser open.
void OnSaveResponse(GtkDialog* chooser, gint response, gpointer data)
{
    if (response != GTK_RESPONSE_ACCEPT) return;
    cStr typed = ChosenName(GTK_WIDGET(chooser));
    cStr written = WrittenName(GTK_WIDGET(chooser), static_cast<SaveContext*>(data));
    if (cStr::Compare(typed.c_str(), written.c_str()) == 0) return;
    if (!g_file_test(written.c_str(), G_FILE_TEST_EXISTS)) return;
    if (!AskReplace(GTK_WIDGET(chooser), written)) g_signal_stop_emission_by_name(chooser, "response");
}
} // namespace

// ---- release of held keys

void cLinuxMain_ReleaseHeldKeys()
{
    for (int code = 0; code < cLinuxMain_Repeated.Count(); code++)
    {
        if (!cLinuxMain_Repeated[code]) continue;
        cLinuxMain_Repeated[code] = false;
        cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, code, false));
    }
}

// ---- filter

gboolean cLinuxMain_FileDialogFilter(const GtkFileFilterInfo* info, void*)
{
    if (!info || !info->filename) return FALSE; // not a local file
    if (cLinuxMain_ExeMode)
    {
        struct stat st;
        return stat(info->filename, &st) == 0 && S_ISREG(st.st_mode) &&
               (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    }
    return HasTypeExtension(cStr(info->filename), cLinuxMain_FileDialogExtensions);
}

// ---- choosers

bool cLinuxMain_LoadFileDialog(const char* title, const cList<cStr>& types, cStr* result,
                               cList<cStr>* results, const char* prefKey, const char* initialFile)
{
    if (!cLinuxMain_Window) return false;
    cPause::SetSystemPause(true);
    GtkWidget* chooser = NewChooser(title, GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_OPEN);
    SetFilter(chooser, types);
    cStr folder = cIO::GetFileDialogInitialFolder(prefKey);
    StartIn(chooser, folder);
    if (initialFile && initialFile[0])
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), InitialName(folder, initialFile).c_str());
    if (result) result->Clear();
    if (results)
    {
        results->Clear();
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    }

    gint response = cLinuxMain_RunDialog(chooser);
    if (response == GTK_RESPONSE_ACCEPT)
    {
        if (result)
        {
            *result = ChosenName(chooser);
            if (result->Length > 0) cIO::SetFileDialogInitialFolder(prefKey, result->GetFilePath().c_str());
        }
        if (results)
        {
            GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
            for (GSList* n = names; n; n = n->next)
                results->Add(TakeText(static_cast<gchar*>(n->data)));
            g_slist_free(names);
            if (results->Count() > 0)
                cIO::SetFileDialogInitialFolder(prefKey, (*results)[0].GetFilePath().c_str());
        }
    }
    return Finish(chooser, response);
}

bool cLinuxMain_SaveFileDialog(const char* title, const cList<cStr>& types, cStr* result, const char* prefKey,
                               const char* defaultType, const char* initialFile)
{
    if (!cLinuxMain_Window) return false;
    cPause::SetSystemPause(true);
    GtkWidget* chooser = NewChooser(title, GTK_FILE_CHOOSER_ACTION_SAVE, GTK_STOCK_SAVE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    SetFilter(chooser, types);
    cStr folder = cIO::GetFileDialogInitialFolder(prefKey);
    StartIn(chooser, folder);

    // The default type first, in the dialog's copy only.
    cList<cStr> shown = types;
    if (defaultType && defaultType[0])
        for (int i = 1; i < shown.Count(); i++)
            if (cStr::CompareNoCase(shown[i].c_str(), defaultType) == 0)
            {
                cStr first = shown[0];
                shown[0] = shown[i];
                shown[i] = first;
                break;
            }
    cLinuxMain_FileDialogExtensions = shown;

    if (initialFile && initialFile[0])
    {
        cStr name = InitialName(folder, initialFile);
        const char* extension = defaultType && defaultType[0] ? defaultType
                                : types.Count() > 0           ? types[0].c_str()
                                                              : nullptr;
        FixExtension(&name, types, extension);
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), name.c_str());
        // A name that does not exist yet is not selected by GTK: type it in.
        gchar* base = g_path_get_basename(name.c_str());
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base);
        g_free(base);
    }

    GtkWidget* combo = gtk_combo_box_new_text();
    for (int i = 0; i < shown.Count(); i++)
        gtk_combo_box_append_text(GTK_COMBO_BOX(combo), shown[i].c_str());
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(chooser), combo);

    SaveContext context{&types, combo};
    g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(OnConfirmOverwrite), &context);
    g_signal_connect(chooser, "response", G_CALLBACK(OnSaveResponse), &context);

    gint response = cLinuxMain_RunDialog(chooser);
    cStr written = WrittenName(chooser, &context);
    if (response == GTK_RESPONSE_ACCEPT && result)
    {
        *result = written;
        if (result->Length > 0) cIO::SetFileDialogInitialFolder(prefKey, result->GetFilePath().c_str());
    }
    return Finish(chooser, response);
}

bool cLinuxMain_SelectFolderDialog(const char* title, cStr* result, const char* initialFolder)
{
    if (!cLinuxMain_Window) return false;
    cPause::SetSystemPause(true);
    GtkWidget* chooser = NewChooser(title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, GTK_STOCK_OPEN);
    StartIn(chooser, cIO::EnsureAbsolutePath(initialFolder));
    gint response = cLinuxMain_RunDialog(chooser);
    if (response == GTK_RESPONSE_ACCEPT && result) *result = ChosenName(chooser);
    return Finish(chooser, response);
}
} // namespace quorl
