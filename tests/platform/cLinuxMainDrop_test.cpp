// Dropped text apart from the GTK wrapper: the parser and the whole drop as
// tables (files with escapes, folders, several URIs, NUL escapes, other text,
// line breaks), the pointer state at the drop point, and downloads from a
// loopback HTTP server that this test runs on 127.0.0.1: an image with a
// query, a 404, a server that never answers, a body past the cap, redirects
// that must not be followed, image URLs of other schemes that are never
// fetched, and a large download whose bytes are given back with its drop
// (the heap's live bytes, counted by the sanitizer or by glibc). Then the
// GTK handlers on a destination made as the shell makes it, with the drag
// source played by a second X client of the test's own.
#include <gtk/gtk.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "core/cStr.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cInput.h"
#include "platform/cLinuxMainDrop.h"
#include "platform/cMain.h"
#include "tests/support/cGtkDisplay.h"
#include "tests/support/cTestKit.h"

// Last: Xlib's macros (None, Bool, Status) clash with names above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status

using namespace quorl;

// GTK and its libraries keep process-wide allocations that they never free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk\nleak:libgdk\nleak:libglib\nleak:libgobject\nleak:libgio\nleak:libfontconfig\n"
           "leak:libpango\nleak:libcairo\nleak:libX11\nleak:libxcb\nleak:libatk\nleak:libgdk_pixbuf\n"
           "leak:libpixman\nleak:libharfbuzz\nleak:libfreetype\n";
}

// The sanitizer's count of live heap bytes, where it stands in for the heap.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace
{
struct Calls
{
    std::vector<std::string> Drops; // "(null)" for the image announcement
    std::vector<std::string> URLs;
};
Calls& Seen()
{
    static Calls* c = new Calls;
    return *c;
}
std::string& Folder()
{
    static std::string* s = new std::string;
    return *s;
}

// Bytes the program holds on its heap, mapped blocks included.
int64_t LiveHeapBytes()
{
    if (__sanitizer_get_current_allocated_bytes)
        return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    Folder() = testkit::MakeProcessTempFolder("drop");
    *folder = Folder().c_str();
}
void cMain_OnDrop(const char* path)
{
    Seen().Drops.push_back(path ? path : "(null)");
}
void cMain_OnDropURL(const char* url)
{
    Seen().URLs.push_back(url);
}
} // namespace quorl

namespace
{
// A one-thread HTTP/1.0 server on 127.0.0.1 with fixed answers by path.
class LoopbackServer
{
  public:
    std::string Png;                          // body of "/a.png"
    std::string Redirect;                     // Location of "/redir.png"
    std::map<std::string, std::string> Files; // more bodies by path, answered whole
    std::vector<std::string> Paths;
    std::mutex Lock;

    bool Start()
    {
        Listen = testkit::ListenOnLoopback(&Port);
        if (Listen < 0) return false;
        Thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        Stopping = true;
        shutdown(Listen, SHUT_RDWR);
        close(Listen);
        if (Thread.joinable()) Thread.join();
    }
    std::string URL(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }

  private:
    int Listen = -1;
    int Port = 0;
    std::atomic<bool> Stopping{false};
    std::thread Thread;

    static void SendAll(int fd, const std::string& s)
    {
        size_t sent = 0;
        while (sent < s.size())
        {
            ssize_t n = send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }
    void Run()
    {
        while (!Stopping)
        {
            int fd = accept(Listen, nullptr, nullptr);
            if (fd < 0) return;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            std::string path;
            size_t sp = request.find(' ');
            if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            {
                std::lock_guard<std::mutex> g(Lock);
                Paths.push_back(path);
            }
            Answer(fd, path);
            close(fd);
        }
    }
    void Answer(int fd, const std::string& path)
    {
        auto file = Files.find(path);
        if (file != Files.end())
        {
            // Header and body apart: a copy of a large body would count as held.
            SendAll(fd,
                    "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(file->second.size()) + "\r\n\r\n");
            SendAll(fd, file->second);
        }
        else if (path == "/a.png")
            SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                            std::to_string(Png.size()) + "\r\n\r\n" + Png);
        else if (path == "/slow.png")
        {
            // Never answers; the client's time limit ends the transfer.
            for (int i = 0; i < 100 && !Stopping; i++)
            {
                char c;
                if (recv(fd, &c, 1, MSG_DONTWAIT) == 0) return; // client gone
                usleep(50000);
            }
        }
        else if (path == "/huge.png")
        {
            SendAll(fd, "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + Png.substr(0, 8));
            std::string block(64 * 1024, 'x');
            for (int i = 0; i < 256 && !Stopping; i++) // 16 MiB at most
                if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) <= 0) return;
        }
        else if (path == "/redir.png")
            SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: " + Redirect + "\r\nContent-Length: 0\r\n\r\n");
        else if (path == "/redirweb.png") // to the image itself: followed, it would decode
            SendAll(fd, "HTTP/1.0 302 Found\r\nLocation: /a.png\r\nContent-Length: 0\r\n\r\n");
        else
            SendAll(fd, "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
    }
};

class Drop : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        cIO::GetDefaultSourceFolder();
        Seen() = Calls();
    }
    // The bytes of an Rgba8 picture saved in the format the extension names.
    static std::string MakePicture(int w, int h, const char* ext = "png")
    {
        cImage image;
        EXPECT_TRUE(image.Create(cFormat::Rgba8, w, h, 1, 1));
        for (int i = 0; i < w * h * 4; i++)
            image.Pixels[i] = static_cast<unsigned char>(i);
        std::string path = Folder() + "/made." + ext;
        EXPECT_TRUE(cIO::SaveImage(path.c_str(), image));
        return testkit::ReadFile(path);
    }
};

TEST_F(Drop, ParserTable)
{
    struct Case
    {
        const char* Text;
        int Kind;
        const char* Out;
    } cases[] = {
        {"file:///tmp/a%20b.png", cLinuxMain_DropPath, "/tmp/a b.png"},
        {"file:///tmp/x.png\r\n", cLinuxMain_DropPath, "/tmp/x.png"},
        {"file:///tmp/x%20\n ", cLinuxMain_DropPath, "/tmp/x "},        // escaped blank survives
        {"file:///a%2fb%2Fc%zz%4", cLinuxMain_DropPath, "/a/b/c%zz%4"}, // either case; bad escapes stay
        {"file:///a%2541", cLinuxMain_DropPath, "/a%41"},               // one pass
        {"file:///a\r\nfile:///b\r\n", cLinuxMain_DropPath, "/a\r\nfile:///b"},
        {"file:///etc/passwd%00.png", cLinuxMain_DropNothing, ""},
        {"FILE:///x.png", cLinuxMain_DropURL, "FILE:///x.png"}, // case-sensitive prefix
        {"http://h/a.png?x=1?y", cLinuxMain_DropURL, "http://h/a.png"},
        {"hello world", cLinuxMain_DropURL, "hello world"},
        {"http://h/a.png\n", cLinuxMain_DropURL, "http://h/a.png\n"}, // nothing trimmed
        {"", cLinuxMain_DropURL, ""},
    };
    for (const Case& c : cases)
    {
        cStr out;
        EXPECT_EQ(cLinuxMain_ParseDroppedText(c.Text, &out), c.Kind) << c.Text;
        EXPECT_STREQ(out.c_str(), c.Out) << c.Text;
    }
    // The whole text, prefix included, is a local file up to 4095 characters.
    const struct
    {
        size_t Length;
        int Kind;
    } limits[] = {{4094, cLinuxMain_DropPath},
                  {4095, cLinuxMain_DropPath},
                  {4096, cLinuxMain_DropURL},
                  {4098, cLinuxMain_DropURL}};
    for (const auto& c : limits)
    {
        const std::string text = "file:///" + std::string(c.Length - 8, 'a');
        cStr out;
        EXPECT_EQ(cLinuxMain_ParseDroppedText(text.c_str(), &out), c.Kind) << c.Length;
        EXPECT_EQ(out.Length, static_cast<int>(c.Kind == cLinuxMain_DropPath ? c.Length - 7 : c.Length))
            << c.Length;
    }
}

TEST_F(Drop, LocalFilesFoldersAndOtherText)
{
    std::string file = Folder() + "/my pic.png";
    testkit::WriteFile(file, "x");
    std::string escaped = "file://" + Folder() + "/my%20pic.png\r\n";
    std::string folder = "file://" + Folder() + "\r\n";
    std::string two = "file://" + file + "\r\nfile://" + file + "\r\n";
    std::string nul = "file://" + Folder() + "/my%20pic.png%00";

    cLinuxMain_HandleDroppedText(escaped.c_str(), 5, 7);
    cLinuxMain_HandleDroppedText(folder.c_str(), 5, 7);
    cLinuxMain_HandleDroppedText(two.c_str(), 5, 7);
    cLinuxMain_HandleDroppedText(nul.c_str(), 5, 7);
    ASSERT_EQ(Seen().Drops.size(), 1u);
    EXPECT_EQ(Seen().Drops[0], file);
    EXPECT_TRUE(Seen().URLs.empty());

    cLinuxMain_HandleDroppedText("just some text", 1, 1);
    cLinuxMain_HandleDroppedText("http://127.0.0.1:1/page.html", 1, 1);
    cLinuxMain_HandleDroppedText("http://127.0.0.1:1/a.png\n", 1, 1);
    cLinuxMain_HandleDroppedText("http://127.0.0.1:1/dir.v2/file", 1, 1);
    std::vector<std::string> expected = {"just some text", "http://127.0.0.1:1/page.html",
                                         "http://127.0.0.1:1/a.png\n", "http://127.0.0.1:1/dir.v2/file"};
    EXPECT_EQ(Seen().URLs, expected);
    EXPECT_EQ(Seen().Drops.size(), 1u);
}

TEST_F(Drop, QueueDrainedAndPointerAtTheDropPoint)
{
    cInput::AddEvent(new cKeyMouseEvent(cKeyMouseEvent::Button, 3, true));
    cLinuxMain_HandleDroppedText("text", 12, 30);
    EXPECT_EQ(cInput::GetEvent(), nullptr);
    // No drawing area in this program: H is 0.
    EXPECT_EQ(cInput::GetMousePosition().x, 12.0f);
    EXPECT_EQ(cInput::GetMousePosition().y, static_cast<float>(cMain_GetClientHeight() - 30));
}

TEST_F(Drop, DownloadsFromALoopbackServer)
{
    LoopbackServer server;
    server.Png = MakePicture(6, 5);
    std::string local = Folder() + "/local.png";
    testkit::WriteFile(local, server.Png);
    server.Redirect = "file://" + local;
    ASSERT_TRUE(server.Start());
    cLinuxMain_DropTimeout = 1;
    cLinuxMain_DropConnectTimeout = 1;
    cLinuxMain_DropMaxBytes = 1024 * 1024;

    // An image with a query: fetched without it, decoded, announced.
    cLinuxMain_HandleDroppedText(server.URL("/a.png?x=1").c_str(), 0, 0);
    ASSERT_EQ(Seen().Drops.size(), 1u);
    EXPECT_EQ(Seen().Drops[0], "(null)");
    EXPECT_EQ(cMain_OnDropImage.Width, 6);
    EXPECT_EQ(cMain_OnDropImage.Height, 5);

    // Failures: nothing is called, the drop image is freed, one line each
    // naming the URL and the cause. Redirects are answers without an image.
    struct Case
    {
        const char* Path;
        const char* Log;
    } failures[] = {{"/missing.png", "HTTP response code"},
                    {"/slow.png", "imeout"},
                    {"/huge.png", "rit"},
                    {"/redir.png", "HTTP response 302"},
                    {"/redirweb.png", "HTTP response 302"}};
    for (const Case& c : failures)
    {
        size_t mark = testkit::LogMark();
        cLinuxMain_HandleDroppedText(server.URL(c.Path).c_str(), 0, 0);
        EXPECT_EQ(Seen().Drops.size(), 1u) << c.Path;
        EXPECT_TRUE(Seen().URLs.empty()) << c.Path;
        EXPECT_EQ(cMain_OnDropImage.Pixels, nullptr) << c.Path;
        std::string log = testkit::LogSince(mark);
        EXPECT_NE(log.find(c.Log), std::string::npos) << c.Path << ": " << log;
        EXPECT_NE(log.find(server.URL(c.Path)), std::string::npos) << c.Path << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.Path << ": one line, not " << log;
    }
    EXPECT_LE(cLinuxMain_DropFile.GetSize(), 1024 * 1024);

    // Other schemes are never fetched; file:// goes nowhere near libcurl.
    EXPECT_FALSE(cLinuxMain_DownloadDrop(("file://" + local).c_str()));
    EXPECT_FALSE(cLinuxMain_DownloadDrop("ftp://127.0.0.1:1/a.png"));

    server.Stop();
    std::vector<std::string> paths = server.Paths;
    ASSERT_GE(paths.size(), 6u);
    EXPECT_EQ(paths[0], "/a.png");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/a.png"), 1) << "a redirect was followed";
    EXPECT_EQ(Seen().Drops.size(), 1u); // the redirect to the local file was not followed
}

TEST_F(Drop, ImageURLsOfOtherSchemesGoToTheApplicationUnfetched)
{
    LoopbackServer server;
    server.Png = MakePicture(3, 2);
    ASSERT_TRUE(server.Start());
    cLinuxMain_DropTimeout = 5;
    cLinuxMain_DropConnectTimeout = 5;
    // Each names the loopback server, so a fetch of any kind would show there.
    const std::string host = server.URL("").substr(7); // "127.0.0.1:PORT"
    const struct
    {
        std::string Text;
        bool Fetched;
    } cases[] = {
        {"ftp://" + host + "/a.png", false},
        {"dict://" + host + "/a.png", false},
        {"gopher://" + host + "/a.png", false},
        {"FILE:///" + Folder() + "/made.png", false}, // not the local-file prefix
        {host + "/a.png", false},                     // no scheme: libcurl would guess http
        {"httpx://" + host + "/a.png", false},
        {"HTTP://" + host + "/a.png", true}, // schemes have no case
    };
    size_t expectedRequests = 0, expectedURLs = 0, expectedDrops = 0;
    for (const auto& c : cases)
    {
        size_t mark = testkit::LogMark();
        cLinuxMain_HandleDroppedText(c.Text.c_str(), 0, 0);
        if (c.Fetched)
        {
            expectedRequests++;
            expectedDrops++;
            EXPECT_EQ(cMain_OnDropImage.Width, 3) << c.Text;
        }
        else
        {
            expectedURLs++;
            ASSERT_EQ(Seen().URLs.size(), expectedURLs) << c.Text;
            EXPECT_EQ(Seen().URLs.back(), c.Text);
            EXPECT_EQ(cMain_OnDropImage.Pixels, nullptr) << c.Text;
            EXPECT_EQ(testkit::LogSince(mark), "") << c.Text;
        }
        EXPECT_EQ(Seen().URLs.size(), expectedURLs) << c.Text;
        EXPECT_EQ(Seen().Drops.size(), expectedDrops) << c.Text;
        std::lock_guard<std::mutex> g(server.Lock);
        EXPECT_EQ(server.Paths.size(), expectedRequests) << c.Text;
    }
    server.Stop();
}

TEST_F(Drop, TheDownloadBufferDoesNotOutliveItsDrop)
{
    // 20 MiB downloaded, then a small picture: what the large drop held is
    // given back, whether it decoded, its codec refused it or the size cap
    // stopped it. Each measure is taken after a small drop, so one-time state
    // (libcurl's, the codecs', the log's) is already there.
    const int64_t big = 2560 * 2048 * 4;
    LoopbackServer server;
    server.Png = MakePicture(6, 5);
    server.Files["/big.bmp"] = MakePicture(2560, 2048, "bmp");
    server.Files["/big.png"] = std::string(static_cast<size_t>(big), 'x');
    ASSERT_GE(static_cast<int64_t>(server.Files["/big.bmp"].size()), big);
    ASSERT_TRUE(server.Start());
    cLinuxMain_DropTimeout = 60;
    cLinuxMain_DropConnectTimeout = 10;
    const struct
    {
        const char* Name;
        const char* Path;
        int64_t Cap;
        int Width; // of the decoded picture, 0 when none
    } cases[] = {
        {"decoded", "/big.bmp", 64 << 20, 2560},
        {"refused by its codec", "/big.png", 64 << 20, 0},
        {"stopped at the size cap", "/big.png", 16 << 20, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        cLinuxMain_DropMaxBytes = c.Cap;
        cLinuxMain_HandleDroppedText(server.URL("/a.png").c_str(), 0, 0);
        ASSERT_EQ(cMain_OnDropImage.Width, 6);
        const int64_t before = LiveHeapBytes();

        cLinuxMain_HandleDroppedText(server.URL(c.Path).c_str(), 0, 0);
        EXPECT_EQ(cMain_OnDropImage.Width, c.Width);
        // The decoded picture stays until the next drop; its bytes do not.
        const int64_t picture = c.Width ? static_cast<int64_t>(cMain_OnDropImage.GetMipMappedSize(
                                              0, cMain_OnDropImage.MipMapCount, cFormat::None))
                                        : 0;
        EXPECT_LT(LiveHeapBytes() - before - picture, big / 4);

        cLinuxMain_HandleDroppedText(server.URL("/a.png").c_str(), 0, 0);
        EXPECT_EQ(cMain_OnDropImage.Width, 6);
        EXPECT_LT(LiveHeapBytes() - before, big / 4);
    }
    server.Stop();
}

// ---- the GTK handlers

// The drag source as another program would be: its own X connection, a
// window, the drag selection, and answers to the destination's requests.
// XDND messages to it (the drop's finish) arrive here over the server.
class FakeSource
{
  public:
    std::string Answer;                 // the bytes given for any request
    bool Refuse = false;                // answer requests with no data
    std::vector<std::string> Requested; // targets asked for, in order
    std::vector<bool> Finished;         // one per XdndFinished: its success bit

    bool Open()
    {
        Dpy = XOpenDisplay(nullptr);
        if (!Dpy) return false;
        Win = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 1, 1, 0, 0, 0);
        Selection = XInternAtom(Dpy, "XdndSelection", False);
        FinishedAtom = XInternAtom(Dpy, "XdndFinished", False);
        XSetSelectionOwner(Dpy, Selection, Win, CurrentTime);
        XSync(Dpy, False);
        return XGetSelectionOwner(Dpy, Selection) == Win;
    }
    ~FakeSource()
    {
        if (Dpy) XCloseDisplay(Dpy);
    }
    ::Window XID() const { return Win; }
    // Serves what has arrived; answers whether there was anything.
    bool Serve()
    {
        XSync(Dpy, False);
        bool any = false;
        while (XPending(Dpy))
        {
            any = true;
            XEvent e;
            XNextEvent(Dpy, &e);
            if (e.type == SelectionRequest)
                Reply(e.xselectionrequest);
            else if (e.type == ClientMessage && e.xclient.message_type == FinishedAtom)
                Finished.push_back((e.xclient.data.l[1] & 1) != 0);
        }
        return any;
    }

  private:
    Display* Dpy = nullptr;
    ::Window Win = 0;
    Atom Selection = 0, FinishedAtom = 0;

    void Reply(const XSelectionRequestEvent& r)
    {
        char* name = XGetAtomName(Dpy, r.target);
        Requested.push_back(name ? name : "");
        XFree(name);
        XEvent n = {};
        n.xselection.type = SelectionNotify;
        n.xselection.requestor = r.requestor;
        n.xselection.selection = r.selection;
        n.xselection.target = r.target;
        n.xselection.time = r.time;
        n.xselection.property = 0; // refused
        if (!Refuse)
        {
            XChangeProperty(Dpy, r.requestor, r.property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(Answer.data()),
                            static_cast<int>(Answer.size()));
            n.xselection.property = r.property;
        }
        XSendEvent(Dpy, r.requestor, False, 0, &n);
        XFlush(Dpy);
    }
};

// A shown window whose drawing area is a destination made as the shell makes
// it, and drag contexts from the fake source.
class DropHandlers : public Drop
{
  protected:
    testkit::DisplayTurn Turn{"dragselection"}; // first: held until everything below is gone
    GtkWidget* Top = nullptr;
    GtkWidget* Area = nullptr;
    FakeSource Source;
    GdkWindow* SourceWindow = nullptr;
    std::vector<GdkDragContext*> Contexts;

    void SetUp() override
    {
        Drop::SetUp();
        if (!testkit::HaveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(testkit::InitGtk()) << "cannot open display " << getenv("DISPLAY");
        ASSERT_TRUE(Source.Open());
        SourceWindow = gdk_window_foreign_new(Source.XID());
        ASSERT_NE(SourceWindow, nullptr);
        Top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        Area = gtk_drawing_area_new();
        gtk_widget_set_size_request(Area, 200, 100);
        gtk_container_add(GTK_CONTAINER(Top), Area);
        gtk_drag_dest_set(Area, static_cast<GtkDestDefaults>(7), nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_dest_add_text_targets(Area);
        gtk_drag_dest_add_uri_targets(Area);
        g_signal_connect(Area, "drag-drop", G_CALLBACK(cLinuxMain_DragDrop), nullptr);
        g_signal_connect(Area, "drag-data-received", G_CALLBACK(cLinuxMain_DragDataReceived), nullptr);
        gtk_widget_show_all(Top);
        Settle();
        ASSERT_TRUE(gtk_widget_get_mapped(Area));
    }
    void TearDown() override
    {
        Settle();
        for (GdkDragContext* c : Contexts)
            g_object_unref(c);
        if (Top) gtk_widget_destroy(Top);
        if (SourceWindow) g_object_unref(SourceWindow);
        Settle();
    }

    // Both sides have handled everything that was in flight.
    void Settle()
    {
        for (int quiet = 0, round = 0; quiet < 3 && round < 1000; round++)
        {
            gdk_display_sync(gdk_display_get_default());
            bool any = Source.Serve();
            while (gtk_events_pending())
            {
                any = true;
                gtk_main_iteration();
            }
            quiet = any ? 0 : quiet + 1;
        }
    }

    // A context of the drop side, as GDK makes one for an XDND drag.
    GdkDragContext* Offer(std::initializer_list<const char*> targets)
    {
        GdkDragContext* c = gdk_drag_context_new();
        c->protocol = GDK_DRAG_PROTO_XDND;
        c->is_source = FALSE;
        c->source_window = GDK_WINDOW(g_object_ref(SourceWindow));
        c->dest_window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(Top)));
        for (const char* t : targets)
            c->targets = g_list_append(c->targets, GDK_ATOM_TO_POINTER(gdk_atom_intern(t, FALSE)));
        c->actions = c->suggested_action = c->action = GDK_ACTION_COPY;
        Contexts.push_back(c);
        return c;
    }

    // The window system's drop at (x, y) of the area, through GTK's own
    // handling (the destination's defaults, then the shell's handlers).
    void DropAt(GdkDragContext* context, GdkEventType type, int x, int y)
    {
        int ox = 0, oy = 0;
        gdk_window_get_origin(gtk_widget_get_window(Area), &ox, &oy);
        GtkAllocation a;
        gtk_widget_get_allocation(Area, &a);
        if (!gtk_widget_get_has_window(Area))
        {
            ox += a.x;
            oy += a.y;
        }
        GdkEvent* e = gdk_event_new(type);
        e->dnd.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(Top)));
        e->dnd.send_event = TRUE;
        e->dnd.context = GDK_DRAG_CONTEXT(g_object_ref(context));
        e->dnd.time = GDK_CURRENT_TIME;
        e->dnd.x_root = static_cast<short>(ox + x);
        e->dnd.y_root = static_cast<short>(oy + y);
        gtk_main_do_event(e);
        gdk_event_free(e);
        Settle();
    }
};

TEST_F(DropHandlers, ADropIsAskedForOnceInTheBestRegisteredTargetAndDeliveredOnce)
{
    std::string file = Folder() + "/dropped pic.png";
    testkit::WriteFile(file, "x");
    Source.Answer = "file://" + Folder() + "/dropped%20pic.png\r\n";
    // The source's first target is one the area never registered.
    GdkDragContext* c = Offer({"text/x-moz-url", "text/uri-list"});
    DropAt(c, GDK_DROP_START, 20, 30);
    EXPECT_EQ(Source.Requested, std::vector<std::string>{"text/uri-list"});
    EXPECT_EQ(Seen().Drops, std::vector<std::string>{file});
    EXPECT_TRUE(Seen().URLs.empty());
    // One finish, a success, however many handlers saw the drop.
    EXPECT_EQ(Source.Finished, std::vector<bool>{true});
    EXPECT_EQ(cInput::GetMousePosition().x, 20.0f);
}

TEST_F(DropHandlers, EachDropIsFinishedOnce)
{
    // Through GTK's own handling: text the application takes, text it
    // ignores, and a source that gives no data.
    std::string file = Folder() + "/here.png";
    testkit::WriteFile(file, "x");
    const struct
    {
        const char* Name;
        std::string Answer;
        bool Refuse;
        bool FinishedOk;
    } cases[] = {
        {"a file", "file://" + file, false, true},
        {"plain text", "some text", false, true},
        {"a folder", "file://" + Folder(), false, true},
        {"no data", "", true, false},
    };
    for (const auto& c : cases)
    {
        Source.Finished.clear();
        Source.Answer = c.Answer;
        Source.Refuse = c.Refuse;
        DropAt(Offer({"text/uri-list"}), GDK_DROP_START, 10, 10);
        EXPECT_EQ(Source.Finished, std::vector<bool>{c.FinishedOk}) << c.Name;
    }
    EXPECT_EQ(Seen().Drops, std::vector<std::string>{file});
    EXPECT_EQ(Seen().URLs, std::vector<std::string>{"some text"});
}

TEST_F(DropHandlers, DragDropAsksOnlyWhenNoRegisteredTargetIsOffered)
{
    // Nothing offered: refused, nothing asked.
    EXPECT_FALSE(cLinuxMain_DragDrop(Area, Offer({}), 1, 1, GDK_CURRENT_TIME, nullptr));
    // A registered target: the destination's defaults have asked already.
    EXPECT_TRUE(cLinuxMain_DragDrop(Area, Offer({"application/x-other", "UTF8_STRING"}), 1, 1,
                                    GDK_CURRENT_TIME, nullptr));
    Settle();
    EXPECT_TRUE(Source.Requested.empty());

    // None registered: the first offered one is asked for. GTK keeps its
    // state for a drop from the motion that came before it.
    Source.Answer = "x";
    GdkDragContext* other = Offer({"application/x-first", "application/x-second"});
    DropAt(other, GDK_DRAG_MOTION, 5, 5);
    EXPECT_TRUE(Source.Requested.empty());
    EXPECT_TRUE(cLinuxMain_DragDrop(Area, other, 5, 5, GDK_CURRENT_TIME, nullptr));
    Settle();
    EXPECT_EQ(Source.Requested, std::vector<std::string>{"application/x-first"});
}

TEST_F(DropHandlers, ReceivedDataWithoutBytesCallsNoApplication)
{
    std::string file = Folder() + "/here.png";
    testkit::WriteFile(file, "x");
    std::string uri = "file://" + file;
    const struct
    {
        const char* Name;
        bool HaveData;
        const guchar* Bytes;
        int Length;
        size_t Drops;
    } cases[] = {
        {"no selection data", false, nullptr, -1, 0},
        {"no bytes", true, nullptr, -1, 0},
        {"no bytes, a length", true, nullptr, 9, 0},
        {"bytes, a negative length", true, reinterpret_cast<const guchar*>(uri.c_str()), -1, 0},
        {"the file", true, reinterpret_cast<const guchar*>(uri.c_str()), static_cast<int>(uri.size()), 1},
    };
    for (const auto& c : cases)
    {
        Seen() = Calls();
        GtkSelectionData data = {};
        data.selection = gdk_atom_intern("XdndSelection", FALSE);
        data.target = data.type = gdk_atom_intern("text/uri-list", FALSE);
        data.format = 8;
        data.data = const_cast<guchar*>(c.Bytes);
        data.length = c.Length;
        cLinuxMain_DragDataReceived(Area, Offer({"text/uri-list"}), 3, 4, c.HaveData ? &data : nullptr, 0,
                                    GDK_CURRENT_TIME, nullptr);
        Settle();
        EXPECT_EQ(Seen().Drops.size(), c.Drops) << c.Name;
        if (c.Drops)
        {
            EXPECT_EQ(Seen().Drops[0], file) << c.Name;
        }
        EXPECT_TRUE(Seen().URLs.empty()) << c.Name;
        // The handler leaves the finish to the destination's defaults.
        EXPECT_TRUE(Source.Finished.empty()) << c.Name;
    }
}

TEST_F(DropHandlers, ADragWithNoRegisteredTargetIsRefusedByTheDefaults)
{
    // The window system's refusal at the drop: the shell's handlers never run.
    DropAt(Offer({"application/x-first"}), GDK_DROP_START, 5, 5);
    EXPECT_TRUE(Source.Requested.empty());
    EXPECT_TRUE(Seen().Drops.empty());
    EXPECT_TRUE(Seen().URLs.empty());
    EXPECT_EQ(Source.Finished, std::vector<bool>{false});
}
} // namespace
