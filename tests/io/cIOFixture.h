// Temporary folder trees for the file-system tests. Each test program's own
// path hook calls UseFixtureRoot, so the default folder is a fresh folder
// below /tmp, never the place the test program lives. Plain std and POSIX
// calls only, so the fixture never depends on the code under test.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cList.h"
#include "core/cStr.h"

namespace iotest
{
inline std::string& Root()
{
    static std::string* p = new std::string;
    return *p;
}

inline std::string MakeTempFolder(const std::string& tag)
{
    std::string pattern = "/tmp/quorl-" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) abort();
    return std::string(buf.data());
}

inline void RemoveRoot()
{
    std::error_code ec;
    if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
}

// For the path hook: a fresh root folder, removed when the process ends.
inline void UseFixtureRoot(quorl::cStr* folder, const std::string& tag)
{
    Root() = MakeTempFolder(tag);
    atexit(RemoveRoot);
    *folder = Root().c_str();
}

inline void MakeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

// A folder of its own below the root for one test.
inline std::string TestFolder(const std::string& name)
{
    std::string path = Root() + "/" + name;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    MakeFolder(path);
    return path;
}

inline std::vector<std::string> ToVector(const quorl::cList<quorl::cStr>& list)
{
    std::vector<std::string> v;
    for (int i = 0; i < list.Count(); i++)
        v.push_back(list[i].c_str());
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

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> v;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line))
        v.push_back(line);
    return v;
}
} // namespace iotest
