// Fixtures made in code for the core and shell-service tests: a temporary
// folder that goes with its files, whole-file reads and writes, what one call
// added to the log's kept text, and a locale with a comma decimal mark and
// German names, built on the spot with localedef (an empty name when the
// tool or its sources are missing: the test then skips).
#pragma once

#include <locale.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cLog.h"
#include "core/cStr.h"

// With LOCPATH set, glibc's newlocale keeps one allocation for good (made in
// __argz_add_sep, the only frame a fast unwind sees). A test program that
// defines its own suppressions replaces this weak definition.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace coretest
{
inline std::string MakeTempFolder(const char* tag)
{
    std::string pattern = std::string("/tmp/quorl_") + tag + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) abort();
    return std::string(buf.data());
}

// A fresh folder under /tmp, removed with its files at the end of the scope.
struct TempFolder
{
    std::string Path;
    explicit TempFolder(const char* tag = "test") : Path(MakeTempFolder(tag)) {}
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const char* name) const { return Path + "/" + name; }
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// What one call added to the log's kept text.
template <class F> std::string Logged(F call)
{
    int before = quorl::cLog::GetText().Length;
    call();
    quorl::cStr all = quorl::cLog::GetText();
    return std::string(all.c_str() + before, static_cast<size_t>(all.Length - before));
}

// The name of a German UTF-8 locale (comma decimal mark, German day and
// month names), compiled once per process into a temporary folder that
// LOCPATH then names; "" when it cannot be made here.
inline const char* CommaLocale()
{
    static const std::string* name = []
    {
        std::string* n = new std::string;
        static const std::string folder = MakeTempFolder("locale");
        atexit(
            []
            {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            });
        std::string cmd = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (system(cmd.c_str()) == -1) return n; // localedef warns with a non-zero status: try the result
        setenv("LOCPATH", folder.c_str(), 1);
        locale_t probe = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        if (probe)
        {
            freelocale(probe);
            *n = "de_DE.UTF-8";
        }
        return n;
    }();
    return name->c_str();
}

// Makes the comma locale current for this thread for the scope (uselocale
// leaves the process's locale alone).
class CommaLocaleScope
{
  public:
    CommaLocaleScope()
    {
        const char* name = CommaLocale();
        if (*name) Locale = newlocale(LC_ALL_MASK, name, nullptr);
        if (Locale) Previous = uselocale(Locale);
    }
    ~CommaLocaleScope()
    {
        if (!Locale) return;
        uselocale(Previous);
        freelocale(Locale);
    }
    CommaLocaleScope(const CommaLocaleScope&) = delete;
    CommaLocaleScope& operator=(const CommaLocaleScope&) = delete;
    bool Active() const { return Locale != nullptr; }

  private:
    locale_t Locale = nullptr;
    locale_t Previous = nullptr;
};
} // namespace coretest
