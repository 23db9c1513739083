// What a format may hold beyond the cost rule's working space, found from
// the input as its own library reads it: a TIFF's one decoded strip or tile
// where that block is smaller than the picture (libtiff decodes a block
// whole), a multi-scan JPEG's coefficient arrays (libjpeg keeps them all
// until the last scan), counted with the raster; the time a ZIP entry's
// stream may take, inflated to the most its bytes can give, even when the
// read is refused at its end. Also the memory client
// through which libtiff opens the input mapped, as a plain TIFFOpen does.
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <tiffio.h>

#include "io/cIOZip.h"
#include "tests/fuzz/cFuzzCost.h"

namespace quorl
{
namespace fuzz
{
namespace tiffmemory
{
struct Memory
{
    const uint8_t* Data;
    uint64_t Size;
    uint64_t Pos;
};

inline tmsize_t Read(thandle_t h, void* buf, tmsize_t n)
{
    Memory* m = (Memory*)h;
    uint64_t left = m->Size - m->Pos;
    uint64_t k = (uint64_t)n < left ? (uint64_t)n : left;
    memcpy(buf, m->Data + m->Pos, k);
    m->Pos += k;
    return (tmsize_t)k;
}
inline tmsize_t Write(thandle_t, void*, tmsize_t)
{
    return -1;
}
inline toff_t Seek(thandle_t h, toff_t off, int whence)
{
    Memory* m = (Memory*)h;
    uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->Pos : m->Size;
    uint64_t to = base + off;
    if (to > m->Size) return (toff_t)-1;
    m->Pos = to;
    return to;
}
inline int Close(thandle_t)
{
    return 0;
}
inline toff_t Size(thandle_t h)
{
    return ((Memory*)h)->Size;
}
// Mapped, as a plain TIFFOpen maps a file it reads.
inline int Map(thandle_t h, void** base, toff_t* size)
{
    Memory* m = (Memory*)h;
    *base = (void*)m->Data;
    *size = m->Size;
    return 1;
}
inline void Unmap(thandle_t, void*, toff_t) {}
inline void Quiet(const char*, const char*, va_list) {}
} // namespace tiffmemory

// The input opened by libtiff as a plain TIFFOpen opens a file (mapped),
// its messages silenced; null when libtiff refuses it. The caller closes it
// while memory lives.
inline TIFF* TiffOpen(const uint8_t* data, size_t size, tiffmemory::Memory* memory)
{
    using namespace tiffmemory;
    TIFFSetWarningHandler(Quiet);
    TIFFSetErrorHandler(Quiet);
    *memory = {data, size, 0};
    return TIFFClientOpen("fuzz", "r", memory, Read, Write, Seek, Close, Size, Map, Unmap);
}

// One decoded block of the first picture, as libtiff sizes it, where it is
// smaller than the picture; 0 otherwise or when libtiff cannot open it.
inline Allowance TiffAllowance(const uint8_t* data, size_t size)
{
    // TIFF holds codecs of no ratio (JPEG, CCITT, JBIG).
    Allowance allowance = Ratio((int64_t)size, 0);
    tiffmemory::Memory memory;
    TIFF* tif = TiffOpen(data, size, &memory);
    if (!tif) return allowance;
    uint32_t length = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const uint64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const uint64_t picture =
        TIFFScanlineSize64(tif) * length * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    TIFFClose(tif);
    if (block < picture) allowance.Beside = (int64_t)block;
    return allowance;
}

namespace jpegheader
{
struct Error
{
    jpeg_error_mgr Manager;
    jmp_buf Back;
};
inline void Exit(j_common_ptr c)
{
    longjmp(reinterpret_cast<Error*>(c->err)->Back, 1);
}
inline void Silent(j_common_ptr) {}
} // namespace jpegheader

// A multi-scan JPEG's coefficient arrays as libjpeg allocates them from its
// header reading of the input (every component's blocks rounded up to its
// sampling factors, 64 coefficients of 2 bytes a block), counted with the
// raster; 0 for a single-scan file or one libjpeg's header reading refuses.
inline Allowance JpegAllowance(const uint8_t* data, size_t size)
{
    // Arithmetic coding and a progressive file's runs of empty blocks have
    // no ratio.
    Allowance allowance = Ratio((int64_t)size, 0);
    if (!size) return allowance;
    jpeg_decompress_struct c;
    jpegheader::Error error;
    c.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = jpegheader::Exit;
    error.Manager.output_message = jpegheader::Silent;
    jpeg_create_decompress(&c);
    if (setjmp(error.Back) == 0)
    {
        jpeg_mem_src(&c, const_cast<unsigned char*>(data), (unsigned long)size);
        if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK && jpeg_has_multiple_scans(&c))
        {
            int64_t bytes = 0;
            for (int i = 0; i < c.num_components; i++)
            {
                const jpeg_component_info& k = c.comp_info[i];
                const int64_t across =
                    (k.width_in_blocks + k.h_samp_factor - 1) / k.h_samp_factor * k.h_samp_factor;
                const int64_t down =
                    (k.height_in_blocks + k.v_samp_factor - 1) / k.v_samp_factor * k.v_samp_factor;
                bytes += across * down * (int64_t)sizeof(JBLOCK);
            }
            allowance.WithAnswer = bytes;
        }
    }
    jpeg_destroy_decompress(&c);
    return allowance;
}
// What an entry's stream can give: deflate's ratio (1032:1) with a slack,
// at most its announced size; every entry's together for index -1.
inline int64_t ZipReach(const SourceZip& zip, int index)
{
    int64_t reach = 0;
    for (int i = 0; i < zip.Files.Count(); i++)
    {
        if (index >= 0 && i != index) continue;
        const SourceZip::FileInfo& entry = zip.Files[i];
        const uint64_t most = entry.CompressedSize * kInflateRatio + kEntrySlack;
        reach += (int64_t)std::min<uint64_t>(entry.UncompressedSize, std::min<uint64_t>(most, INT64_MAX / 4));
        if (reach > INT64_MAX / 4) reach = INT64_MAX / 4;
    }
    return reach;
}

// A read of the entry (or an extraction of them all, index -1) may spend
// its passes over what the stream can give; a refused read may have made
// that resident.
inline Allowance ZipAllowance(const SourceZip& zip, int index)
{
    const int64_t reach = ZipReach(zip, index);
    Allowance allowance;
    if (index >= 0) allowance.Gives = std::min<int64_t>(reach, cImage::MaxBlockBytes);
    allowance.Seconds = kPasses * PassSecondsFor(reach);
    return allowance;
}
} // namespace fuzz
} // namespace quorl
