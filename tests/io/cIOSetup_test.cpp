// File system set-up and the folder source: the build-output table, the
// program path, what the path hook sees, the log reaching its file, the
// absolute-path routes and the write folder. The hook below points the
// default folder at a temporary fixture (given in another letter case, with a
// trailing '/', to show the set-up resolves what the hook leaves).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cIOImage.h"
#include "io/cIOLocal.h"
#include "platform/cMain.h"
#include "tests/io/cIOFixture.h"

using namespace quorl;

namespace
{
// What the hook saw when it ran. The -1 values mean no count has been taken yet.
struct HookRecord
{
    int Calls = 0;
    int SourcesInside = -1;
    int CodecsInside = -1;
    std::string Received;
    std::string Source0Inside;
    std::string NestedResolved;
};

HookRecord& Hook()
{
    static HookRecord* p = new HookRecord;
    return *p;
}
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    HookRecord& h = Hook();
    // Counts calls, so a test can show that the set-up runs the hook once and that a nested call
    // does not run it again.
    h.Calls++;
    h.Received = folder->c_str();
    {
        // The source list is read under its mutex. The mutex is recursive, so a thread that
        // already holds it can lock it again.
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        h.SourcesInside = cIO::GetSources().Count();
        if (h.SourcesInside > 0) h.Source0Inside = cIO::GetSources()[0]->GetPath().c_str();
    }
    // Taken to show the image codecs are not yet registered when the hook runs.
    h.CodecsInside = cIO::GetImageCodecs().Count();
    // A file-system call from inside the hook must not repeat the set-up.
    h.NestedResolved = cIO::EnsureAbsolutePath("x").c_str();

    // The fixture root is made here. The text handed back below is root/data/ in lower case with a
    // trailing '/', which the set-up must resolve to root/Data/.
    iotest::Root() = testkit::MakeProcessTempFolder("setup");
    // Stale text, so the log test can show that enabling the log starts a fresh file.
    iotest::WriteFile(iotest::Root() + "/Data/Log.txt", "stale text of an earlier run\n");
    cLog::EnableAutoSaveToFile((iotest::Root() + "/Data/Log.txt").c_str());
    *folder = (iotest::Root() + "/data/").c_str();
}
} // namespace quorl

namespace
{
std::string ReadExeLink()
{
    // readlink adds no terminating null, so its count n bounds the string; a failed read gives the
    // empty string.
    char buf[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

std::string FileText(const cFile& f)
{
    return std::string(reinterpret_cast<const char*>(f.Data.Data()), static_cast<size_t>(f.Data.Count()));
}
} // namespace

TEST(cIOSetup, BuildOutputTableCutsFirstMatchingSuffix)
{
    struct Case
    {
        const char* Folder;
        const char* Expected;
        int Row;
    } cases[] = {
        {"/home/u/velmora/VelmoraV4/build/Release", "/home/u/velmora-data-2020", 4},
        {"/home/u/velmora/VelmoraV4/build/Debug", "/home/u/velmora-data-2020", 3},
        {"/opt/tool/bin64", "/opt/tool/", 2},
        {"/opt/tool.bin64", "/opt/tool", 1},
        {"/opt/mybin64", "/opt/my", 2},
        {"/home/u/proj/BUILD/RELEASE", "/home/u/proj/", 8},
        {"/home/u/proj/build/debug", "/home/u/proj/", 7},
        {"/src/x64\\Debug", "/src/", 5},
        {"/src/X64\\release", "/src/", 6},
        {"/src/x64/Debug", "/src/x64/Debug", 0},
        {"/usr/local/bin", "/usr/local/bin", 0},
        {"/home/u/build/Releases", "/home/u/build/Releases", 0},
        {"bin64", "", 2},
        {"", "", 0},
    };
    // Each row is a folder suffix matched without case against the end of the text; the first
    // match wins, and its row comes back, or 0 for none. /opt/tool.bin64 hits row 1 and loses its
    // suffix, while /opt/tool/bin64 misses row 1, hits row 2 and keeps its '/'. x64/Debug with '/'
    // and build/Releases match no row and stay unchanged; row 4's result is not a plain cut.
    for (const Case& c : cases)
    {
        cStr folder(c.Folder);
        EXPECT_EQ(c.Row, cIO::ApplyBuildOutputTable(&folder)) << c.Folder;
        EXPECT_STREQ(c.Expected, folder.c_str()) << c.Folder;
    }
    // Rows run from 1 to 8, so 0 and 9 lie outside and give null.
    EXPECT_STREQ("velmora/VelmoraV4/build/Release", cIO::GetBuildOutputSuffix(4));
    EXPECT_EQ(nullptr, cIO::GetBuildOutputSuffix(0));
    EXPECT_EQ(nullptr, cIO::GetBuildOutputSuffix(9));
}

TEST(cIOSetup, HookSeesProgramFolderSourceZeroAndNoCodecs)
{
    cIO::GetSources();
    const HookRecord& h = Hook();
    // Every earlier call plus this one together ran the hook exactly once.
    EXPECT_EQ(1, h.Calls);
    EXPECT_EQ(1, h.SourcesInside);
    // One source, the program folder, was mounted before the hook, and no codec was registered
    // yet.
    EXPECT_EQ(0, h.CodecsInside);

    std::string exe = ReadExeLink();
    ASSERT_FALSE(exe.empty());
    EXPECT_STREQ(exe.c_str(), cIO::GetThisFilePathName().c_str());
    // The hook receives the executable's folder after the build-output table is applied, and that
    // same text is source 0's path.
    cStr expected(exe.substr(0, exe.rfind('/')).c_str());
    cIO::ApplyBuildOutputTable(&expected);
    EXPECT_EQ(std::string(expected.c_str()), h.Received);
    EXPECT_EQ(h.Received, h.Source0Inside);
    // Inside the hook a relative name resolves below the program folder.
    EXPECT_EQ(0u, h.NestedResolved.find(h.Received));

    // The hook's text, made absolute and case-corrected, trailing '/' kept.
    EXPECT_EQ(iotest::Root() + "/Data/", std::string(cIO::GetDefaultSourceFolder().c_str()));
    cIO::EnsureAbsolutePath("again");
    EXPECT_EQ(1, Hook().Calls);
}

TEST(cIOSetup, RegistersTheCodecsInTheFixedOrder)
{
    const char* order[] = {"Dds", "Bmp", "Jpg", "Jpeg", "Tga", "Png", "Tif", "Tiff", "Bin"};
    const cList<cIO::ImageCodecInfo>& codecs = cIO::GetImageCodecs();
    ASSERT_EQ(9, codecs.Count());
    for (int i = 0; i < 9; i++)
    {
        EXPECT_STREQ(order[i], codecs[i].Name.c_str());
        EXPECT_NE(nullptr, codecs[i].Codec);
    }
    // "Jpg" and "Jpeg" (and "Tif" and "Tiff") are two objects of one class.
    EXPECT_NE(codecs[2].Codec, codecs[3].Codec);
    EXPECT_NE(codecs[6].Codec, codecs[7].Codec);
}

TEST(cIOSetup, ReadLinkTakesTargetsOfAnyLength)
{
    cIO::GetSources();
    std::string dir = iotest::TestFolder("links");
    for (size_t length : {1u, 511u, 512u, 513u, 1500u, 4000u})
    {
        std::string target(length, 'a');
        // A '/' every 100 characters keeps each piece of the target short. Lengths 511 to 513
        // straddle 512, and 1500 and 4000 go well past it.
        for (size_t i = 100; i < length; i += 100)
            target[i] = '/';
        std::string link = dir + "/link" + std::to_string(length);
        ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        cStr read;
        ASSERT_TRUE(cIO_ReadLink(link.c_str(), &read)) << length;
        EXPECT_EQ(target, std::string(read.c_str())) << length;
    }
    cStr read("old");
    // A failed read answers false and leaves the output empty, not "old".
    EXPECT_FALSE(cIO_ReadLink((dir + "/missing").c_str(), &read));
    EXPECT_EQ(0, read.Length);
}

TEST(cIOSetup, ProgramFolderComesFromTheExecutableLink)
{
    cIO::GetSources();
    std::string dir = iotest::TestFolder("exe");
    // A target of over 600 characters containing bin64, which must still come back whole and hit
    // row 2.
    std::string longTarget = "/opt/" + std::string(600, 'p') + "/bin64/app";
    struct Case
    {
        std::string Target;
        int Row;
        std::string Folder;
    } cases[] = {
        {"/home/u/velmora/VelmoraV4/build/Release/app", 4, "/home/u/velmora-data-2020"},
        {"/opt/tool/bin64/app", 2, "/opt/tool/"},
        {"/opt/tool.bin64/app", 1, "/opt/tool"},
        {"/home/u/proj/BUILD/RELEASE/app", 8, "/home/u/proj/"},
        {"/usr/local/bin/app", 0, "/usr/local/bin"},
        {longTarget, 2, "/opt/" + std::string(600, 'p') + "/"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        std::string link = dir + "/exe" + std::to_string(n++);
        ASSERT_EQ(0, symlink(c.Target.c_str(), link.c_str()));
        cStr program, folder;
        EXPECT_EQ(c.Row, cIO_ProgramFolder(link.c_str(), &program, &folder)) << c.Target;
        EXPECT_EQ(c.Target, std::string(program.c_str()));
        EXPECT_EQ(c.Folder, std::string(folder.c_str())) << c.Target;
    }

    // An unreadable link falls back to the working folder, never to "/".
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    cStr program("stale"), folder;
    // A link that cannot be read gives -1, an empty program text and the working folder, checked
    // against getcwd.
    EXPECT_EQ(-1, cIO_ProgramFolder((dir + "/no-such-link").c_str(), &program, &folder));
    EXPECT_EQ(0, program.Length);
    EXPECT_STREQ(cwd, folder.c_str());
}

TEST(cIOSetup, LogReachesItsFileThroughTheFileSystem)
{
    cIO::GetSources();
    cLog::Message("first line from the test");
    cLog::Flush();
    cFile file;
    // Log.txt resolves below the default folder, root/Data/, where the hook enabled the log.
    ASSERT_TRUE(cIO::LoadFile("Log.txt", &file, true));
    std::string text = FileText(file);
    EXPECT_EQ(std::string::npos, text.find("stale text")) << "enabling must start a fresh file";
    EXPECT_NE(std::string::npos, text.find("Default file source is folder \"" + iotest::Root() + "/Data/\""));
    // Each message line ends in "\r\n".
    EXPECT_NE(std::string::npos, text.find("first line from the test\r\n"));

    // The saving thread appends on its own; wait for it without timing it.
    cLog::Message("second line, saved by the thread");
    std::string path = iotest::Root() + "/Data/Log.txt";
    bool arrived = false;
    // Up to 400 polls of 25 ms, about 10 seconds in all, before giving up.
    for (int i = 0; i < 400 && !arrived; i++)
    {
        arrived = iotest::ReadFile(path).find("second line, saved by the thread") != std::string::npos;
        if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(arrived);
}

TEST(cIOSetup, AbsolutePathRoutesRefuseBadInput)
{
    cIO::GetSources();
    std::string dir = iotest::TestFolder("abs");
    SourceFolder source;
    const char data[] = "abc";
    struct Case
    {
        std::string Path;
        const void* Data;
        size_t Size;
        bool Expected;
    } cases[] = {
        {"relative/file.txt", data, 3, false},      {dir + "/ends/", data, 3, false},
        {dir + "/nulldata.txt", nullptr, 0, false}, {"", data, 3, false},
        {dir + "/zero.txt", data, 0, true},         {dir + "/three.txt", data, 3, true},
        {dir + "\\back.txt", data, 3, true},
    };
    // Refused: a relative path, a path ending in '/', null data even with size 0, and an empty
    // path. Size 0 with real data still makes an empty file, and backslashes are turned into '/'.
    for (const Case& c : cases)
        EXPECT_EQ(c.Expected, source.SaveAbsPath(c.Path.c_str(), c.Data, c.Size, false)) << c.Path;
    EXPECT_FALSE(source.SaveAbsPath(nullptr, data, 3, false));
    EXPECT_TRUE(iotest::IsFile(dir + "/zero.txt"));
    EXPECT_EQ("abc", iotest::ReadFile(dir + "/back.txt"));
    EXPECT_FALSE(iotest::Exists(dir + "/ends"));

    cFile file;
    // The file is filled first, so the checks show that a load replaces its data and name instead
    // of adding to them.
    file.Copy("xyz", 3, "old");
    ASSERT_TRUE(source.LoadAbsPath((dir + "/zero.txt").c_str(), &file));
    EXPECT_EQ(0, file.Data.Count());
    EXPECT_EQ(dir + "/zero.txt", std::string(file.Name.c_str()));

    ASSERT_TRUE(source.LoadAbsPath((dir + "\\three.txt").c_str(), &file));
    EXPECT_EQ("abc", FileText(file));
    EXPECT_EQ(dir + "/three.txt", std::string(file.Name.c_str()));
    EXPECT_EQ(0, file.Pos);

    // A folder opens for reading but holds no file; a pipe has no size to take.
    EXPECT_FALSE(source.LoadAbsPath_NoWritePath(dir.c_str(), &file));
    std::string fifo = dir + "/pipe";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    // Opening one end of a FIFO blocks until the other end is opened, so this thread opens the
    // write end and closes it at once; join waits for it.
    std::thread writer(
        [&]
        {
            int fd = open(fifo.c_str(), O_WRONLY);
            if (fd >= 0) close(fd);
        });
    EXPECT_FALSE(source.LoadAbsPath_NoWritePath(fifo.c_str(), &file));
    writer.join();
    EXPECT_FALSE(source.LoadAbsPath_NoWritePath((dir + "/missing").c_str(), &file));
}

TEST(cIOSetup, FilesOf2GiBOrMoreAreRefusedBeforeAnyAllocation)
{
    cIO::GetSources();
    std::string dir = iotest::TestFolder("huge");
    SourceFolder source;
    // Sparse files: the size is taken, nothing of it is read.
    for (off_t size : {off_t(1) << 31, (off_t(1) << 32) + 5})
    {
        // The sizes are 2^31 = 2147483648 and 2^32 + 5 = 4294967301, both at or above 2 GiB; the
        // second would read as 5 if the size were cut to 32 bits.
        std::string path = dir + "/huge" + std::to_string(static_cast<long long>(size));
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        int cut = ftruncate(fd, size);
        close(fd);
        // If ftruncate fails, this file system cannot hold such a file, so the test is skipped
        // rather than failed.
        if (cut != 0) GTEST_SKIP() << "no sparse files here";
        cFile file;
        file.Copy("old", 3, "old");
        EXPECT_FALSE(source.LoadAbsPath(path.c_str(), &file)) << size;
        // The refusal also leaves the file empty instead of keeping "old".
        EXPECT_EQ(0, file.Data.Count());
        EXPECT_FALSE(cIO::LoadFile(path.c_str(), &file, false)) << size;
        unlink(path.c_str());
    }
}

TEST(cIOSetup, WriteFolderTakesPrecedence)
{
    cIO::GetSources();
    std::string read = iotest::Root() + "/Data";
    std::string write = iotest::TestFolder("write");
    iotest::WriteFile(read + "/wf/both.txt", "read copy");
    iotest::WriteFile(write + "/wf/both.txt", "write copy");
    iotest::WriteFile(read + "/wf/onlyread.txt", "read only");
    // Stored as given: no resolution, no separator change.
    cIO::SetDefaultSourceWriteFolder("relative\\Odd/");
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        // Source 0 is the default SourceFolder, and its WriteFolder holds the text exactly as
        // passed.
        EXPECT_STREQ("relative\\Odd/", static_cast<SourceFolder*>(cIO::GetSources()[0])->WriteFolder.c_str());
    }
    cIO::SetDefaultSourceWriteFolder(write.c_str());

    cFile file;
    ASSERT_TRUE(cIO::LoadFile("wf/both.txt", &file, false));
    EXPECT_EQ("write copy", FileText(file));
    // An absolute path into the read tree is still redirected to the write copy.
    ASSERT_TRUE(cIO::LoadFile((read + "/wf/both.txt").c_str(), &file, false));
    EXPECT_EQ("write copy", FileText(file));
    ASSERT_TRUE(cIO::LoadFile("wf/onlyread.txt", &file, false));
    EXPECT_EQ("read only", FileText(file));

    // Saving a relative name writes to the write folder only.
    ASSERT_TRUE(cIO::SaveFile("wf/new.txt", "n", 1, false, false));
    EXPECT_EQ("n", iotest::ReadFile(write + "/wf/new.txt"));
    EXPECT_FALSE(iotest::Exists(read + "/wf/new.txt"));

    cIO::SetDefaultSourceWriteFolder(nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
        EXPECT_EQ(0, static_cast<SourceFolder*>(cIO::GetSources()[0])->WriteFolder.Length);
    }
    ASSERT_TRUE(cIO::LoadFile("wf/both.txt", &file, false));
    EXPECT_EQ("read copy", FileText(file));
}

namespace
{
// A source that fails every load and save, used only to grow the source list.
class RefusingSource : public cIO::Source
{
  public:
    cStr Path;
    bool Load(const char*, cFile*) const override { return false; }
    bool Save(const char*, const void*, size_t, bool) const override { return false; }
    const cStr& GetPath() const override { return Path; }
};
} // namespace

TEST(cIOSetup, AppendsFromAnotherThreadWhileSourcesAreMounted)
{
    cIO::GetSources();
    std::string path = iotest::TestFolder("thread") + "/appended.txt";
    const int lines = 300;
    std::thread saver(
        [&]
        {
            for (int i = 0; i < lines; i++)
            {
                std::string line = "line " + std::to_string(i) + "\n";
                // Each call adds one line; the true argument asks for it to be appended.
                cIO::SaveFile(path.c_str(), line.data(), line.size(), true, false);
            }
        });
    cFile file;
    for (int i = 0; i < 100; i++)
    {
        {
            // Adding a source changes the list the saving thread works through, so it is done
            // under the sources mutex.
            std::lock_guard<std::recursive_mutex> lock(cIO::GetSourcesMutex());
            cIO::GetSourcesMutable().Add(new RefusingSource, 1);
        }
        // A load of a name no source holds, made while the list keeps growing.
        cIO::LoadFile("thread/none.txt", &file, false);
    }
    saver.join();
    std::vector<std::string> got = iotest::Lines(iotest::ReadFile(path));
    ASSERT_EQ(static_cast<size_t>(lines), got.size());
    for (int i = 0; i < lines; i++)
        EXPECT_EQ("line " + std::to_string(i), got[i]);
}
