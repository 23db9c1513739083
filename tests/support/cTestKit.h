// The test kit every test program shares: a temporary folder that goes with
// its files (also when the process dies first), whole-file reads and writes,
// existence checks, shell commands, a loopback listening socket, and what a
// call added to the log's kept text. Plain std and POSIX calls, so a fixture
// never depends on the code under test (the log aside). Test-only.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cLog.h"
#include "core/cStr.h"

namespace testkit
{
// ---- folders and files

// A helper outside this process that removes the folders and files it is told
// of once this process and every child forked from it have ended, however they
// end (a crash, _exit, a kill): it reads "+path" and "-path" lines until the
// last copy of the socket closes. -1 when it cannot start; what a test made
// then goes only the ordinary way.
inline int StartReaper()
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // The shell leaves awk in the background, so the helper is no child of
    // this process and outlives it; awk reads the other end on fd 3.
    static const char script[] = "/^[+]/ { kept[substr($0, 2)] = 1 } /^-/ { delete kept[substr($0, 2)] }\n"
                                 "END { for (p in kept) { q = p; gsub(/'/, \"'\\\\\\\\''\", q);"
                                 " system(\"rm -rf -- '\" q \"' 2>/dev/null || "
                                 "{ chmod -R u+rwx -- '\" q \"'; rm -rf -- '\" q \"'; }\") } }";
    char sh[] = "sh", dash_c[] = "-c", command[] = "awk \"$0\" <&3 3<&- &";
    char* argv[] = {sh, dash_c, command, const_cast<char*>(script), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing else of this process: a pipe's copy kept there would never end.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID); // a kill of this group spares it
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ) == 0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (!spawned)
    {
        close(pair[0]);
        return -1;
    }
    waitpid(pid, nullptr, 0);
    return pair[0];
}

// The socket to the reaper, started by the first folder made; -1 before.
inline int Reaper(bool start)
{
    static std::atomic<int> fd{-1};
    static std::once_flag once;
    if (start) std::call_once(once, [] { fd = StartReaper(); });
    return fd;
}

// Tells the reaper of a path made (+) or removed (-); quiet when it is gone.
inline void TellReaper(char change, const std::string& path)
{
    const int fd = Reaper(change == '+');
    if (fd < 0 || path.find('\n') != std::string::npos) return;
    const std::string line = change + path + "\n";
    const ssize_t sent = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    (void)sent;
}

// Where temporary folders go: TMPDIR, as mkdtemp's callers read it, and /tmp
// when it is unset or empty.
inline std::string TempRoot()
{
    const char* dir = getenv("TMPDIR");
    std::string root = dir && *dir ? dir : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// A fresh folder "<TempRoot>/quorl_<tag>_XXXXXX"; aborts when none can be
// made. Should the process end before the folder is removed, the reaper
// removes it.
inline std::string MakeTempFolder(const char* tag)
{
    std::string pattern = TempRoot() + "/quorl_" + tag + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) abort();
    TellReaper('+', buf.data());
    return std::string(buf.data());
}

// Removes a tree, first giving back the owner's rights that a test took away.
inline void RemoveTree(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::remove_all(path, ec) == static_cast<std::uintmax_t>(-1) || ec)
    {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TellReaper('-', path);
}

// A fresh folder for the rest of the process (a program folder that the path
// hook names), removed with everything in it once the process that made it
// has ended; a forked child's exit leaves it alone. The reaper removes it,
// after whatever the program still writes there as it exits (its log's last
// save makes the folder again); without one it goes at exit. Called from one
// thread.
inline std::string MakeProcessTempFolder(const char* tag)
{
    static std::vector<std::string>* folders = new std::vector<std::string>;
    static const pid_t owner = getpid();
    if (folders->empty())
        atexit(
            []
            {
                if (getpid() != owner || Reaper(false) >= 0) return;
                for (const std::string& folder : *folders)
                    RemoveTree(folder);
            });
    folders->push_back(MakeTempFolder(tag));
    return folders->back();
}

// A fresh folder below TempRoot, removed with everything in it at the end of
// the scope.
struct TempFolder
{
    std::string Path;
    explicit TempFolder(const char* tag = "test") : Path(MakeTempFolder(tag)) {}
    ~TempFolder() { RemoveTree(Path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return Path + "/" + name; }
    std::string operator/(const std::string& name) const { return File(name); }
};

inline void MakeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

// Writes the bytes, making the parent folders first, so fixtures can name
// nested files directly.
inline bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path()) MakeFolder(p.parent_path().string());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return !out.fail();
}

// The whole file into *bytes; false when it does not open.
inline bool ReadFile(const std::string& path, std::string* bytes)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, n);
    fclose(f);
    return true;
}

// The whole file; empty when it does not open.
inline std::string ReadFile(const std::string& path)
{
    std::string bytes;
    ReadFile(path, &bytes);
    return bytes;
}

// Whether anything stands at the path (a dangling link counts).
inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline bool IsFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool IsFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Polls for a file that another process writes; no timing is asserted.
inline bool WaitForFile(const std::string& path, int seconds = 20)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (Exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Exists(path);
}

// ---- text

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> v;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        v.push_back(line);
    return v;
}

inline std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

inline int CountOccurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// ---- shell

// TEXT as one word of a shell command line, whatever it holds (a folder
// below a TMPDIR with a space or a quote): every command line built from a
// path puts it through this.
inline std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    return out + "'";
}

// Runs a shell command and answers its exit status; stdout and stderr go to *out.
inline int Shell(const std::string& cmd, std::string* out = nullptr)
{
    std::string full = cmd + " 2>&1";
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int rc = pclose(p);
    if (out) *out = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Shell words that run a sanitized child with its leak check off and
// AddressSanitizer's other options in asan (":name=value" each). clang's
// runtime reads the common flags of ASAN_OPTIONS and then of UBSAN_OPTIONS,
// so the child's UBSAN_OPTIONS (the caller's, kept) says it too.
inline std::string NoLeakCheck(const std::string& asan = "")
{
    return "ASAN_OPTIONS=detect_leaks=0" + asan + " UBSAN_OPTIONS=\"$UBSAN_OPTIONS:detect_leaks=0\"";
}

inline bool HaveTool(const char* tool)
{
    return Shell(std::string("command -v ") + tool) == 0;
}

// ---- privileges

// Whether this process holds the capability (a CAP_ of linux/capability.h).
inline bool Holds(int capability)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1;
    return false;
}

// The one skip the test command lets pass for want of a privilege: "needs
// the privilege CAP_A, CAP_B: why", the capabilities the case needs, all of
// them. It passes only where the run lacks one; where it holds them all,
// the case must run.
inline std::string NeedsPrivilege(const std::string& capabilities, const std::string& why)
{
    return "needs the privilege " + capabilities + ": " + why;
}

// ---- loopback

// A TCP socket listening on 127.0.0.1 at a free port (put in *port), for a
// test's own server; -1 when none can be had.
inline int ListenOnLoopback(int* port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// ---- log capture

// A mark in the log's kept text, and what was logged after it.
inline size_t LogMark()
{
    return static_cast<size_t>(quorl::cLog::GetText().Length);
}

inline std::string LogSince(size_t mark)
{
    quorl::cStr all = quorl::cLog::GetText();
    size_t length = static_cast<size_t>(all.Length);
    return mark < length ? std::string(all.c_str() + mark, length - mark) : std::string();
}

// What one call added to the log's kept text.
template <class F> std::string Logged(F call)
{
    size_t mark = LogMark();
    call();
    return LogSince(mark);
}
} // namespace testkit
