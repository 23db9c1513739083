// The file system's dialog front: the remembered paths, the named initial
// folders, and the image and XML dialogs over the real choosers (answered by
// a scripted timeout): where they start, what they propose and remember, the
// relative path of a loaded file, and a screenshot saved through the chooser.
#include "tests/platform/cDialogTestKit.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "io/cImageCompare.h"
#include "platform/cIODialogs.h"

using namespace quorl;
using namespace dialogtest;

namespace
{
// A folder inside the default source folder, removed at the end of the scope.
struct ProgramSubfolder
{
    // Path is the whole created folder; Name is what follows the source folder and its trailing
    // slash, for example "dialogtest_" plus six characters, which is what a relative result from
    // the dialogs should equal.
    std::string Name, Path;
    ProgramSubfolder()
    {
        cStr base = cIO::GetDefaultSourceFolder();
        base.EnsureTrailingSlash();
        // mkdtemp wants a writable, NUL-terminated buffer that ends in six X characters, and it
        // replaces them in place, so the pattern is copied into a vector rather than handed over
        // as a std::string. Without the folder no case can run, so failure aborts.
        std::string pattern = std::string(base.c_str()) + "dialogtest_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        if (!mkdtemp(buf.data())) abort();
        Path = buf.data();
        // Because EnsureTrailingSlash put a slash at the end of base, cutting base.Length
        // characters leaves Name without a leading slash.
        Name = Path.substr(base.Length);
    }
    ~ProgramSubfolder()
    {
        // This is the error_code overload, so a folder that cannot be removed does not throw out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

std::string Title(GtkWidget* w)
{
    // A window without a title answers null, which becomes the empty string here.
    const char* t = gtk_window_get_title(GTK_WINDOW(w));
    return t ? t : "";
}

// Waits until the chooser shows the name, records the title, then answers.
Script::Step WhenShowing(const std::string& name, std::string* title, int response)
{
    // The name, the title pointer and the response are captured by value, so the string behind
    // title must outlive the script. Answering false leaves the step pending, and the timeout
    // offers the dialog again 20 ms later until the chooser reports that name.
    return [=](GtkWidget* w)
    {
        if (FileName(w) != name) return false;
        *title = Title(w);
        gtk_dialog_response(GTK_DIALOG(w), response);
        return true;
    };
}
} // namespace

TEST(cIODialogs, RememberedPathsStartValuesAndSetters)
{
    // These are the untouched start values, read before this test calls any setter.
    EXPECT_STREQ(cIO::GetModelAnimCameraBspDialogsInitialPath().c_str(), "Models");
    EXPECT_STREQ(cIO::GetImageDialogInitialPath().c_str(), "data/Textures");
    EXPECT_STREQ(cIO::GetXmlDialogInitialPath().c_str(), "Xmls");
    EXPECT_STREQ(cIO::GetImageDialogInitialFile().c_str(), "");
    EXPECT_STREQ(cIO::GetXmlDialogInitialFile().c_str(), "");

    cIO::SetImageDialogInitialPath("pics");
    cIO::SetXmlDialogInitialFile("/x/a.xml");
    // A null path is remembered as the empty string, as the next checks show.
    cIO::SetModelAnimCameraBspDialogsInitialPath(nullptr);
    EXPECT_STREQ(cIO::GetImageDialogInitialPath().c_str(), "pics");
    EXPECT_STREQ(cIO::GetXmlDialogInitialFile().c_str(), "/x/a.xml");
    EXPECT_STREQ(cIO::GetModelAnimCameraBspDialogsInitialPath().c_str(), "");
    // The getters hand out the remembered text itself.
    cIO::GetImageDialogInitialPath() = "direct";
    EXPECT_STREQ(cIO::GetImageDialogInitialPath().c_str(), "direct");
}

TEST(cIODialogs, PreferencesAreAbsoluteAndKeyedByteForByte)
{
    const cStr program = cIO::GetDefaultSourceFolder();
    EXPECT_FALSE(cIO::GetFileDialogPrefExists("Image"));
    // With no entry for the key, and also for a null key, the answer is the default source folder.
    EXPECT_STREQ(cIO::GetFileDialogInitialFolder("Image").c_str(), program.c_str());
    EXPECT_STREQ(cIO::GetFileDialogInitialFolder(nullptr).c_str(), program.c_str());

    // A relative folder is stored joined onto the program folder, so "pictures/new/" comes back as
    // program plus "pictures/new/". Keys match byte for byte, so "image" finds nothing.
    cIO::SetFileDialogInitialFolder("Image", "pictures/new/");
    cStr expected = program;
    expected.AppendPath("pictures/new/");
    EXPECT_TRUE(cIO::GetFileDialogPrefExists("Image"));
    EXPECT_FALSE(cIO::GetFileDialogPrefExists("image"));
    EXPECT_STREQ(cIO::GetFileDialogInitialFolder("Image").c_str(), expected.c_str());
    EXPECT_STREQ(cIO::GetFileDialogInitialFolder("image").c_str(), program.c_str());

    // Setting the same key again replaces the entry, and an absolute folder is kept exactly as it
    // was given.
    cIO::SetFileDialogInitialFolder("Image", "/abs/b/");
    cIO::SetFileDialogInitialFolder("Xml", "/x");
    EXPECT_STREQ(cIO::GetFileDialogInitialFolder("Image").c_str(), "/abs/b/"); // the same entry
    EXPECT_STREQ(cIO::GetFileDialogInitialFolder("Xml").c_str(), "/x");
}

TEST(cIODialogs, WithoutAnEntryTheWriteFolderStandsForTheReadFolder)
{
    const cStr program = cIO::GetDefaultSourceFolder();
    cIO::SetDefaultSourceWriteFolder("/tmp/quorl_write_folder");
    cStr folder = cIO::GetFileDialogInitialFolder("Nothing");
    // The write folder is reset before the checks run, so a failing expectation cannot leave it
    // set for the rest of this process.
    cIO::SetDefaultSourceWriteFolder(nullptr);
    EXPECT_STREQ(folder.c_str(), "/tmp/quorl_write_folder");
    EXPECT_STRNE(folder.c_str(), program.c_str());
}

TEST(cIODialogs, LoadImageGivesAPathRelativeToTheProgramAndStartsThereNextTime)
{
    DIALOGS_NEED_DISPLAY();
    ProgramSubfolder data;
    const std::string file = data.Path + "/x.png";
    std::ofstream(file) << "x";
    // The file lies under the program folder so that a loaded path can come back relative to it.
    cIO::SetImageDialogInitialPath(data.Path.c_str());

    cStr path("old");
    std::string title;
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               title = Title(w);
               // Until the chooser reports the file, the step selects it and waits for the next
               // tick, because the selection may not show at once. The title is recorded on every
               // offer.
               if (FileName(w) != file)
               {
                   gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w), file.c_str());
                   return false;
               }
               gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
               return true;
           });
    EXPECT_TRUE(s.Run([&] { return cIO::LoadImageDialog(&path); }));
    EXPECT_EQ(title, "Load Image File");
    // The result is relative, Name plus "/x.png". The remembered file stays absolute, and the
    // remembered path becomes the folder with a trailing slash.
    EXPECT_EQ(path.c_str(), data.Name + "/x.png");
    EXPECT_EQ(cIO::GetImageDialogInitialFile().c_str(), file);
    EXPECT_EQ(cIO::GetImageDialogInitialPath().c_str(), data.Path + "/");

    // The next one starts in that folder with x.png given; cancel changes nothing.
    Script again;
    again.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, WhenShowing(file, &title, GTK_RESPONSE_CANCEL));
    EXPECT_FALSE(again.Run([&] { return cIO::LoadImageDialog(&path); }));
    // A cancelled dialog answers false and leaves the path empty, and it keeps what was
    // remembered.
    EXPECT_STREQ(path.c_str(), "");
    EXPECT_EQ(cIO::GetImageDialogInitialFile().c_str(), file);
    EXPECT_EQ(cIO::GetFileDialogInitialFolder("Image").c_str(), data.Path + "/");
}

TEST(cIODialogs, SaveImageProposesTheBaseWithTheFirstCodecAndStaysAbsolute)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    // "txt" names no codec: the name is cut at its first '.'.
    cIO::SetImageDialogInitialFile((tmp.Path + "/screen.1.txt").c_str());
    const cList<cIO::ImageCodecInfo>& codecs = cIO::GetImageCodecs();
    ASSERT_GT(codecs.Count(), 0);
    const std::string first = codecs[0].Name.c_str();
    const std::string proposed = tmp.File("screen." + first);

    cStr path("old");
    std::string title;
    std::vector<std::string> types;
    Script s;
    // Both steps act on the same dialog. The first one reads the type combo and finishes at once,
    // and the second waits for the proposed name before it presses Save.
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               types = ComboTexts(TypeCombo(w));
               return true;
           })
        .Then(GTK_TYPE_FILE_CHOOSER_DIALOG, WhenShowing(proposed, &title, GTK_RESPONSE_ACCEPT));
    EXPECT_TRUE(s.Run([&] { return cIO::SaveImageDialog(&path); }));
    EXPECT_EQ(title, "Save Image File");
    // The combo must list one row for each codec, in registry order.
    ASSERT_EQ(types.size(), static_cast<size_t>(codecs.Count()));
    for (int i = 0; i < codecs.Count(); i++)
        EXPECT_EQ(types[i], codecs[i].Name.c_str()); // registry order, the first one active
    EXPECT_EQ(path.c_str(), proposed);
    EXPECT_EQ(cIO::GetImageDialogInitialFile().c_str(), proposed);
    EXPECT_EQ(cIO::GetImageDialogInitialPath().c_str(), tmp.Path + "/");
    EXPECT_EQ(cIO::GetFileDialogInitialFolder("Image").c_str(), tmp.Path + "/");
}

TEST(cIODialogs, SaveImageKeepsACodecExtensionAndChoosesThatCodec)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    const std::string first = cIO::GetImageCodecs()[0].Name.c_str();
    std::string firstLower = first;
    for (char& ch : firstLower)
        ch = (char)tolower((unsigned char)ch);
    struct Case
    {
        std::string remembered, proposed, type;
    };
    // A codec extension is matched without regard to case and kept in its remembered spelling, and
    // the active type is that codec's name. Any other ending, or none, gives the base up to the
    // first '.' plus the first codec, so "v.1.2" becomes "v." plus the first codec.
    const Case cases[] = {
        {"shot.jpg", "shot.jpg", "Jpg"},
        {"shot.bmp", "shot.bmp", "Bmp"},
        {"x.tar." + firstLower, "x.tar." + firstLower, first}, // the first codec is known too
        {"2026-01-02 09-05-07.jpg", "2026-01-02 09-05-07.jpg", "Jpg"},
        {"a b.PNG", "a b.PNG", "Png"},
        {"x.tar.jpeg", "x.tar.jpeg", "Jpeg"},
        {"scan.Tiff", "scan.Tiff", "Tiff"},
        {"shot.txt", "shot." + first, first}, // no codec: today's base and first type
        {"shot", "shot." + first, first},
        {"v.1.2", "v." + first, first},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.remembered);
        cIO::SetImageDialogInitialFile(tmp.File(c.remembered).c_str());
        const std::string proposed = tmp.File(c.proposed);
        cStr path;
        std::string title, active;
        Script s;
        s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
               [&](GtkWidget* w)
               {
                   // gtk_combo_box_get_active_text returns a newly allocated string or null, so it
                   // is copied and then freed.
                   gchar* text = gtk_combo_box_get_active_text(TypeCombo(w));
                   active = text ? text : "";
                   g_free(text);
                   return true;
               })
            .Then(GTK_TYPE_FILE_CHOOSER_DIALOG, WhenShowing(proposed, &title, GTK_RESPONSE_ACCEPT));
        EXPECT_TRUE(s.Run([&] { return cIO::SaveImageDialog(&path); }));
        EXPECT_EQ(active, c.type);
        EXPECT_EQ(path.c_str(), proposed); // Save pressed on the proposal writes that name
    }
}

TEST(cIODialogs, ScreenShotSavedThroughTheDialogIsAJpeg)
{
    DIALOGS_NEED_DISPLAY();
    cImage shot;
    // That makes 8 by 4 pixels of three bytes each, 96 bytes, all set to 200.
    ASSERT_TRUE(shot.Create(cFormat::Rgb8, 8, 4, 1, 1));
    memset(shot.Pixels, 200, 8 * 4 * 3);
    std::string shown;
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
           [&](GtkWidget* w)
           {
               shown = FileName(w);
               // The step waits until the chooser proposes a name, and then saves under that name
               // unchanged.
               if (shown.empty()) return false;
               gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT); // Save, as proposed
               return true;
           });
    // The lambda answers 0 so that Run, whose result type comes from the call, has a value to
    // return.
    s.Run(
        [&]
        {
            cIO::SaveScreenShot(shot, nullptr);
            return 0;
        });
    // The name must be longer than its four-character extension before the extension is cut off
    // and compared.
    ASSERT_GT(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), ".jpg");
    std::ifstream in(shown, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), 4);
    EXPECT_EQ(in.gcount(), 4);
    EXPECT_EQ(head[0], 0xFF);
    EXPECT_EQ(head[1], 0xD8); // the JPEG start-of-image marker
    EXPECT_EQ(head[2], 0xFF);
    cImage back;
    // Loading the file back shows that it holds a decodable image of the original size and is not
    // just a JPEG header.
    EXPECT_TRUE(cIO::LoadImage(shown.c_str(), &back));
    EXPECT_EQ(back.Width, 8);
    EXPECT_EQ(back.Height, 4);
    // The shot goes wherever the dialog proposed, outside the temporary folders, so it is removed
    // here.
    std::remove(shown.c_str());
}

TEST(cIODialogs, XmlPairUsesItsOwnTypeKeyAndMemory)
{
    DIALOGS_NEED_DISPLAY();
    TempFolder tmp;
    // "layout.v2.xml" is cut at its first '.', and the XML type name is appended, which gives
    // "layout.Xml".
    cIO::SetXmlDialogInitialFile((tmp.Path + "/layout.v2.xml").c_str());
    const std::string proposed = tmp.File("layout.Xml");
    cStr path;
    std::string title;
    Script s;
    s.Then(GTK_TYPE_FILE_CHOOSER_DIALOG, WhenShowing(proposed, &title, GTK_RESPONSE_ACCEPT));
    EXPECT_TRUE(s.Run([&] { return cIO::SaveXmlDialog(&path); }));
    EXPECT_EQ(title, "Save Xml File");
    EXPECT_EQ(path.c_str(), proposed);
    EXPECT_EQ(cIO::GetXmlDialogInitialFile().c_str(), proposed);
    EXPECT_EQ(cIO::GetFileDialogInitialFolder("Xml").c_str(), tmp.Path + "/");
    // Saving XML writes only the "Xml" entry, and no "Image" entry appears.
    EXPECT_FALSE(cIO::GetFileDialogPrefExists("Image"));

    Script load;
    load.Then(GTK_TYPE_FILE_CHOOSER_DIALOG,
              [&](GtkWidget* w)
              {
                  title = Title(w);
                  gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
                  return true;
              });
    // The load dialog is cancelled only to read its title, and a cancel answers false.
    EXPECT_FALSE(load.Run([&] { return cIO::LoadXmlDialog(&path); }));
    EXPECT_EQ(title, "Load Xml File");
}
