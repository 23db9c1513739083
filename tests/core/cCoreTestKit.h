// Fixtures made in code for the core and shell-service tests: the shared
// kit's folder, file and log helpers under their old names, and a locale
// with a comma decimal mark and German names, built on the spot with
// localedef (an empty name when the tool or its sources are missing: the
// test then skips).
#pragma once

#include <clocale>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cLog.h"
#include "core/cStr.h"
#include "tests/support/cTestKit.h"

// With LOCPATH set, glibc's newlocale keeps one allocation for good (made in
// __argz_add_sep, the only frame a fast unwind sees; clang's symbolizer names
// it argz_add_sep, which the pattern matches in both). A test program that
// defines its own suppressions replaces this weak definition.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:argz_add_sep\n";
}

namespace coretest
{
using testkit::Logged;
using testkit::MakeTempFolder;
using testkit::ReadFile;
using testkit::TempFolder;
using testkit::WriteFile;

// The name of a German UTF-8 locale (comma decimal mark, German day and
// month names), compiled once per process into a temporary folder that
// LOCPATH then names; "" when it cannot be made here.
inline const char* CommaLocale()
{
    static const std::string* name = []
    {
        std::string* n = new std::string;
        static const std::string folder = testkit::MakeProcessTempFolder("locale");
        std::string cmd =
            "localedef -i de_DE -f UTF-8 " + testkit::Quoted(folder + "/de_DE.UTF-8") + " >/dev/null 2>&1";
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
