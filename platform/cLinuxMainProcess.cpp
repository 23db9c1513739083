// The process check: walks the numeric folders of /proc and compares the file
// name of each process's first command-line argument with a name, ignoring
// ASCII case. Processes whose command line is unreadable or empty (kernel
// threads) are skipped. Reads only; touches no shared state.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/cStr.h"
#include "platform/cLinuxMain.h"

namespace quorl
{
namespace
{
bool IsProcessId(const char* name)
{
    if (!name[0]) return false;
    for (; *name; name++)
        if (*name < '0' || *name > '9') return false;
    return true;
}

bool IsFolder(const dirent* e, const char* path)
{
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_UNKNOWN) return false;
    struct stat st
    {
    };
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The first zero-terminated string of a process's cmdline; false when the
// file cannot be read or is empty.
bool ReadFirstArgument(const char* pid, cStr* out)
{
    cStr path("/proc/");
    path.Append(pid);
    path.Append("/cmdline");
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return false;
    out->Clear();
    bool any = false;
    char chunk[256];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    {
        any = true;
        const char* zero = static_cast<const char*>(memchr(chunk, 0, n));
        out->Append(chunk, 0, static_cast<int>(zero ? zero - chunk : n));
        if (zero) break;
    }
    fclose(f);
    return any;
}
} // namespace

bool cLinuxMain_CheckProcessInMemory(const char* name)
{
    if (!name) return false;
    DIR* proc = opendir("/proc/");
    if (!proc) return false;
    bool found = false;
    cStr folder, argument;
    while (!found)
    {
        const dirent* e = readdir(proc);
        if (!e) break;
        if (!IsProcessId(e->d_name)) continue;
        folder = "/proc/";
        folder.Append(e->d_name);
        if (!IsFolder(e, folder.c_str())) continue;
        if (!ReadFirstArgument(e->d_name, &argument)) continue;
        const char* slash = strrchr(argument.c_str(), '/');
        const char* program = slash ? slash + 1 : argument.c_str();
        found = cStr::CompareNoCase(program, name) == 0;
    }
    closedir(proc);
    return found;
}
} // namespace quorl
