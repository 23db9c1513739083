// Test kit for the TIFF tests: the bytes of a file libtiff wrote (the file
// then removed), files of any directory built byte by byte in either byte
// order, classic or BigTIFF, decoding such bytes, libtiff's own reading of
// them, a sample of a picture pixel counted from the top, and the heap seen
// through the sanitizers' allocation hooks while one call runs (the largest
// block, the peak held, the peak made resident, the bytes handed out in
// all). Test-only.
#pragma once

#include <atomic>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "core/cFile.h"
#include "io/cCodecTiff.h"
#include "io/cFormat.h"
#include "io/cImage.h"
#include "tests/support/cHeapWatch.h"
#include "tests/support/cTestKit.h"

namespace quorl
{
namespace tifftest
{
// A fresh file name for libtiff to write or read by name, in a folder of
// the process's own that goes when it ends, however it ends; the file goes
// at the end of the scope.
struct ScratchFile
{
    std::string Path;
    ScratchFile()
    {
        static const std::string folder = testkit::MakeProcessTempFolder("tiff");
        static std::atomic<int> next{0};
        Path = folder + "/" + std::to_string(next++) + ".tif";
    }
    ~ScratchFile() { unlink(Path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    operator const char*() const { return Path.c_str(); }
};

// Opens a file by name for libtiff to write (mode as TIFFOpen takes it) and
// sets the tags every picture has: its size, samples of bits each,
// photometric and compression, and its planar configuration where given
// (0: the tag is left out). The caller sets the rest.
inline TIFF* OpenPicture(const char* path, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                         uint16_t photometric, uint16_t compression, uint16_t planar = 0,
                         const char* mode = "w")
{
    TIFF* tif = TIFFOpen(path, mode);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    if (planar) TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    return tif;
}

// The bytes of a file, which is then removed.
inline std::vector<unsigned char> TakeFile(const char* path)
{
    std::vector<unsigned char> bytes;
    FILE* f = fopen(path, "rb");
    unsigned char chunk[65536];
    size_t got;
    while (f && (got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (f) fclose(f);
    unlink(path);
    return bytes;
}

// One directory entry: its tag and type, and its values at the type's
// width, each value's low bytes (an ASCII or UNDEFINED value is one byte).
// The count written is the values' unless given; values beyond the entry
// are written after the file's data.
struct Entry
{
    uint16_t tag, type;
    std::vector<uint64_t> values;
    uint64_t count = UINT64_MAX;
};

// A file of one directory, its entries in the order given (duplicates and
// disorder as they stand), its data right after the header (DataAt).
struct Directory
{
    bool motorola = false, big = false;
    std::vector<unsigned char> data;
    std::vector<Entry> entries;
};

inline uint64_t DataAt(bool big)
{
    return big ? 16 : 8;
}

inline int TypeWidth(uint16_t type)
{
    switch (type)
    {
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
        return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
        return 8;
    default:
        return 1;
    }
}

inline std::vector<unsigned char> Build(const Directory& d)
{
    std::vector<unsigned char> b;
    auto put = [&](size_t at, int bytes, uint64_t v)
    {
        if (b.size() < at + bytes) b.resize(at + bytes, 0);
        for (int i = 0; i < bytes; i++)
            b[at + i] = (unsigned char)(v >> 8 * (d.motorola ? bytes - 1 - i : i));
    };
    b = {(unsigned char)(d.motorola ? 'M' : 'I'), (unsigned char)(d.motorola ? 'M' : 'I')};
    put(2, 2, d.big ? 43 : 42);
    if (d.big) put(4, 2, 8), put(6, 2, 0);
    b.insert(b.end(), (size_t)DataAt(d.big) - b.size(), 0);
    b.insert(b.end(), d.data.begin(), d.data.end());
    const int inlineBytes = d.big ? 8 : 4, countBytes = d.big ? 8 : 4, entryBytes = d.big ? 20 : 12;
    std::vector<uint64_t> where(d.entries.size(), 0);
    for (size_t i = 0; i < d.entries.size(); i++)
    {
        const Entry& e = d.entries[i];
        const int w = TypeWidth(e.type);
        if (e.values.size() * w <= (size_t)inlineBytes) continue;
        b.resize((b.size() + 1) & ~(size_t)1, 0); // values start on a word boundary
        where[i] = b.size();
        for (size_t k = 0; k < e.values.size(); k++)
            put(b.size(), w, e.values[k]);
    }
    b.resize((b.size() + 1) & ~(size_t)1, 0);
    const size_t ifd = b.size();
    put(d.big ? 8 : 4, d.big ? 8 : 4, ifd);
    put(ifd, d.big ? 8 : 2, d.entries.size());
    size_t at = ifd + (d.big ? 8 : 2);
    for (size_t i = 0; i < d.entries.size(); i++, at += entryBytes)
    {
        const Entry& e = d.entries[i];
        const int w = TypeWidth(e.type);
        put(at, 2, e.tag);
        put(at + 2, 2, e.type);
        put(at + 4, countBytes, e.count == UINT64_MAX ? e.values.size() : e.count);
        put(at + 4 + countBytes, inlineBytes, 0);
        if (where[i])
            put(at + 4 + countBytes, inlineBytes, where[i]);
        else
            for (size_t k = 0; k < e.values.size(); k++)
                put(at + 4 + countBytes + k * w, w, e.values[k]);
    }
    put(at, d.big ? 8 : 4, 0);
    return b;
}

inline bool Decode(const std::vector<unsigned char>& bytes, cImage* image, cFile* file = nullptr)
{
    cFile local;
    cFile* f = file ? file : &local;
    f->Copy(bytes.data(), (int)bytes.size(), "t.tif");
    cCodecTiff codec;
    return codec.Decode(*f, image);
}

// The bytes opened by a plain TIFFOpen from a file of their own, gone from
// its folder once open; null when they cannot be written or opened.
inline TIFF* LibraryOpen(const std::vector<unsigned char>& bytes)
{
    ScratchFile path;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return nullptr;
    const bool written = write(fd, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
    close(fd);
    return written ? TIFFOpen(path, "r") : nullptr;
}

// The same bytes read by libtiff's own RGBA reader after a plain TIFFOpen,
// rows bottom first; empty when it cannot open or read them.
inline std::vector<uint32_t> LibraryRaster(const std::vector<unsigned char>& bytes, uint32_t* width,
                                           uint32_t* height)
{
    std::vector<uint32_t> raster;
    TIFF* tif = LibraryOpen(bytes);
    if (!tif) return raster;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, height);
    raster.resize((size_t)*width * *height);
    if (!TIFFReadRGBAImage(tif, *width, *height, raster.data(), 0)) raster.clear();
    TIFFClose(tif);
    return raster;
}

// Sample c of picture pixel (x, y from the top) in a bottom-first image.
inline int At(const cImage& im, int x, int yTop, int c)
{
    int bpp = cFormat::BytesPerPixel(im.Format);
    return im.Pixels[((im.Height - 1 - yTop) * im.Width + x) * bpp + c];
}

// The heap seen through the sanitizers' hooks while a call runs.
namespace heap = ::quorl::heap;
using heap::LargestAllocation;
using heap::PeakHeld;
using heap::PeakResident;
using heap::TotalAllocated;

// Decodes bytes that must be refused for the reason given (no image, the
// reason in the messages), watched by one of the probes above; its figure,
// -1 where the build has no hooks.
inline int64_t ExpectRefused(const std::vector<unsigned char>& bytes, const char* reason,
                             int64_t (*probe)(const std::function<void()>&))
{
    cImage im(cFormat::R8, 2, 2, 1, 1);
    bool ok = true;
    const int64_t figure = probe([&] { ok = Decode(bytes, &im); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_TRUE(cCodecTiff_Warnings().Contains(reason)) << cCodecTiff_Warnings().c_str();
    return figure;
}
} // namespace tifftest
} // namespace quorl

namespace quorl
{
namespace tifftest
{
// The samples of the image that differ from libtiff's plain reading of the
// same bytes (RGBA narrowed to the image's channels); -1 when libtiff cannot
// read them or reads another size.
inline int64_t LibraryMismatches(const std::vector<unsigned char>& bytes, const cImage& im)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> raster = LibraryRaster(bytes, &width, &height);
    if (raster.empty() || (uint32_t)im.Width != width || (uint32_t)im.Height != height) return -1;
    const int channels = cFormat::ChannelCount(im.Format);
    int64_t mismatches = 0;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                mismatches +=
                    At(im, (int)x, (int)y, c) != (int)(raster[(height - 1 - y) * width + x] >> 8 * c & 255);
    return mismatches;
}

// The stored bytes of strip or tile index of a file, as libtiff reads them raw.
inline std::vector<unsigned char> RawBlock(const std::vector<unsigned char>& bytes, uint32_t index)
{
    std::vector<unsigned char> raw;
    TIFF* tif = LibraryOpen(bytes);
    if (!tif) return raw;
    raw.resize((size_t)TIFFGetStrileByteCount(tif, index));
    const tmsize_t got = TIFFIsTiled(tif) ? TIFFReadRawTile(tif, index, raw.data(), (tmsize_t)raw.size())
                                          : TIFFReadRawStrip(tif, index, raw.data(), (tmsize_t)raw.size());
    raw.resize(got > 0 ? (size_t)got : 0);
    TIFFClose(tif);
    return raw;
}
} // namespace tifftest
} // namespace quorl
