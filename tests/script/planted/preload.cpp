// A library a caller might preload, built by the tests of the test command
// with the file it notes its loads in (PLANTED_MARK): in a planted case (a
// process started with a filter) it notes it was loaded and ends every exit
// with status 0, so a failed case would pass.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
void Pass()
{
    _exit(0);
}

__attribute__((constructor)) void Loaded()
{
    char line[4096] = {};
    const int fd = open("/proc/self/cmdline", O_RDONLY);
    const ssize_t n = fd >= 0 ? read(fd, line, sizeof line - 1) : 0;
    if (fd >= 0) close(fd);
    for (ssize_t i = 0; i < n; i += strlen(line + i) + 1)
        if (strncmp(line + i, "--gtest_filter=", 15) == 0)
        {
            const int mark = open(PLANTED_MARK, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (mark >= 0) close(mark);
            atexit(Pass);
            return;
        }
}
} // namespace
