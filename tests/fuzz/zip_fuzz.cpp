// Fuzz target for the ZIP archive reader: the input is written out as an
// archive file, its directory is read, every entry (the first 256) is read
// into memory by its index with progress on, the first one is also looked up
// by name, and the same bytes go through the raw inflater.
// A damaged archive must give false or warnings, never a fault or a hang.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cFile.h"
#include "io/cIOZip.h"

using namespace quorl;

namespace
{
// In TMPDIR when set, so a run that is killed leaves its file where the
// caller cleans up.
const std::string& ArchivePath()
{
    static std::string* p = []
    {
        const char* dir = getenv("TMPDIR");
        return new std::string(std::string(dir && *dir ? dir : "/tmp") + "/quorl-zip-fuzz-" +
                               std::to_string(getpid()) + ".zip");
    }();
    return *p;
}
void RemoveArchive()
{
    unlink(ArchivePath().c_str());
}
void IgnoreProgress(int) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = atexit(RemoveArchive) == 0;
    (void)registered;
    FILE* f = fopen(ArchivePath().c_str(), "wb");
    if (!f) return 0;
    bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return 0;
    {
        SourceZip zip(ArchivePath().c_str(), nullptr);
        // By index: names such as "../x" or "" never resolve through a lookup.
        if (zip.Valid && zip.Disk.Open(zip.ZipPath.c_str(), cFileDisk::Mode::Read))
        {
            SourceZip::ProgressArgs progress = {0, zip.TotalUncompressed, 0, IgnoreProgress};
            for (int i = 0; i < zip.Files.Count() && i < 256; i++)
            {
                cFile file;
                zip.ReadEntry(i, &file, nullptr, &progress);
            }
            zip.Disk.Close();
        }
        if (zip.Valid && zip.Files.Count() > 0)
        {
            cFile file;
            zip.Load(zip.Files[0].Name.c_str(), &file);
        }
    }
    cFile out;
    cIO::ZipInflateRaw(data, size, &out);
    return 0;
}
