// Temporary folder trees for the file-system tests. Each test program's own
// path hook calls UseFixtureRoot, so the default folder is a fresh folder
// below TMPDIR (or /tmp), never the place the test program lives. Folder,
// file and text helpers come from the shared kit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cList.h"
#include "core/cStr.h"
#include "tests/support/cTestKit.h"

namespace iotest
{
using testkit::CountOccurrences;
using testkit::Exists;
using testkit::IsFile;
using testkit::IsFolder;
using testkit::Lines;
using testkit::MakeFolder;
using testkit::MakeTempFolder;
using testkit::ReadFile;
using testkit::Sorted;
using testkit::WaitForFile;
using testkit::WriteFile;

inline std::string& Root()
{
    static std::string* p = new std::string;
    return *p;
}

inline void RemoveRoot()
{
    if (!Root().empty()) testkit::RemoveTree(Root());
}

// For the path hook: a fresh root folder, removed when the process ends.
inline void UseFixtureRoot(quorl::cStr* folder, const std::string& tag)
{
    Root() = testkit::MakeProcessTempFolder(tag.c_str());
    *folder = Root().c_str();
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
} // namespace iotest
