// Dropped text apart from the GTK wrapper: the parser and the whole drop as
// tables (files with escapes, folders, several URIs, NUL escapes, other text,
// line breaks), the pointer state at the drop point, and downloads from a
// loopback HTTP server that this test runs on 127.0.0.1: an image with a
// query, a 404, a server that never answers, a body past the cap, and a
// redirect to file:// that must not be followed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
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
#include "tests/support/cTestKit.h"

using namespace quorl;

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
} // namespace

namespace quorl
{
void cMain_OnInitPath(cStr* folder)
{
    Folder() = testkit::MakeTempFolder("drop");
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
    std::string Png;      // body of "/a.png"
    std::string Redirect; // Location of "/redir.png"
    std::vector<std::string> Paths;
    std::mutex Lock;

    bool Start()
    {
        Listen = socket(AF_INET, SOCK_STREAM, 0);
        if (Listen < 0) return false;
        int one = 1;
        setsockopt(Listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(Listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(Listen, 8) != 0)
            return false;
        socklen_t len = sizeof addr;
        getsockname(Listen, reinterpret_cast<sockaddr*>(&addr), &len);
        Port = ntohs(addr.sin_port);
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
        if (path == "/a.png")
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
    static std::string MakePng(int w, int h)
    {
        cImage image;
        EXPECT_TRUE(image.Create(cFormat::Rgba8, w, h, 1, 1));
        for (int i = 0; i < w * h * 4; i++)
            image.Pixels[i] = static_cast<unsigned char>(i);
        std::string path = Folder() + "/made.png";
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
    std::string longText = "file:///" + std::string(4090, 'a');
    cStr out;
    EXPECT_EQ(cLinuxMain_ParseDroppedText(longText.c_str(), &out), cLinuxMain_DropURL);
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
    server.Png = MakePng(6, 5);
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

    // Failures: nothing is called, the drop image is freed, one line each.
    struct Case
    {
        const char* Path;
        const char* Log;
    } failures[] = {{"/missing.png", "HTTP response code"},
                    {"/slow.png", "imeout"},
                    {"/huge.png", "rit"},
                    {"/redir.png", ""}};
    for (const Case& c : failures)
    {
        size_t mark = testkit::LogMark();
        cLinuxMain_HandleDroppedText(server.URL(c.Path).c_str(), 0, 0);
        EXPECT_EQ(Seen().Drops.size(), 1u) << c.Path;
        EXPECT_EQ(cMain_OnDropImage.Pixels, nullptr) << c.Path;
        EXPECT_NE(testkit::LogSince(mark).find(c.Log), std::string::npos)
            << c.Path << ": " << testkit::LogSince(mark);
    }
    EXPECT_LE(cLinuxMain_DropFile.GetSize(), 1024 * 1024);

    // Other schemes are never fetched; file:// goes nowhere near libcurl.
    EXPECT_FALSE(cLinuxMain_DownloadDrop(("file://" + local).c_str()));
    EXPECT_FALSE(cLinuxMain_DownloadDrop("ftp://127.0.0.1:1/a.png"));

    server.Stop();
    std::vector<std::string> paths = server.Paths;
    ASSERT_GE(paths.size(), 5u);
    EXPECT_EQ(paths[0], "/a.png");
    EXPECT_EQ(Seen().Drops.size(), 1u); // the redirect to the local file was not followed
}
} // namespace
