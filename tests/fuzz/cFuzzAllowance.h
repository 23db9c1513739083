// What a format may hold beyond the cost rule's working space, found from
// the input as its own library reads it: a TIFF's one decoded strip or tile
// where that block is smaller than the picture (libtiff decodes a block
// whole), the whole-block buffer libtiff's LERC, PixarLog and WebP decoders
// keep beside it, a multi-scan JPEG's coefficient arrays (libjpeg keeps
// them all until the last scan; in a TIFF, one block's), counted with the
// raster; what a refused input may have written, by the codec's ratio; the
// time a ZIP entry's stream may take, inflated to the most its bytes can
// give. Also the memory client through which libtiff opens the input
// mapped, as a plain TIFFOpen does.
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

// The most blocks of a TIFF whose JPEG headers are read.
const uint32_t kMostBlocksSeen = 1 << 16;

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
// header reading of the stream, after the tables (null: none) as libtiff
// hands them over: every component's blocks rounded up to its sampling
// factors, 64 coefficients of 2 bytes a block; 0 for a single-scan stream
// or one libjpeg's header reading refuses. With ratio, also what a valid
// stream of that size answers: Huffman sequential codes a block in a bit
// at least, 64 pixels of a byte a component; progressive and arithmetic
// coding have no ratio (0).
inline int64_t JpegCoefficients(const uint8_t* tables, size_t tableBytes, const uint8_t* data, size_t size,
                                int64_t* ratio = nullptr)
{
    if (ratio) *ratio = 0;
    if (!size) return 0;
    jpeg_decompress_struct c;
    jpegheader::Error error;
    c.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = jpegheader::Exit;
    error.Manager.output_message = jpegheader::Silent;
    jpeg_create_decompress(&c);
    int64_t bytes = 0;
    if (setjmp(error.Back) == 0)
    {
        if (tables)
        {
            jpeg_mem_src(&c, const_cast<unsigned char*>(tables), (unsigned long)tableBytes);
            jpeg_read_header(&c, FALSE);
        }
        jpeg_mem_src(&c, const_cast<unsigned char*>(data), (unsigned long)size);
        if (jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK)
        {
            if (ratio && !c.arith_code && !c.progressive_mode) *ratio = 8 * 64 * (int64_t)c.num_components;
            if (jpeg_has_multiple_scans(&c))
                for (int i = 0; i < c.num_components; i++)
                {
                    const jpeg_component_info& k = c.comp_info[i];
                    const int64_t across =
                        (k.width_in_blocks + k.h_samp_factor - 1) / k.h_samp_factor * k.h_samp_factor;
                    const int64_t down =
                        (k.height_in_blocks + k.v_samp_factor - 1) / k.v_samp_factor * k.v_samp_factor;
                    bytes += across * down * (int64_t)sizeof(JBLOCK);
                }
        }
    }
    jpeg_destroy_decompress(&c);
    return bytes;
}

// A JPEG file's coefficients, counted with the raster, and what a refusal
// may have written by its coding's ratio (the cap where it has none).
inline Allowance JpegAllowance(const uint8_t* data, size_t size)
{
    int64_t ratio = 0;
    const int64_t coefficients = JpegCoefficients(nullptr, 0, data, size, &ratio);
    Allowance allowance = Ratio((int64_t)size, ratio);
    allowance.WithAnswer = coefficients;
    return allowance;
}

// The answer bytes a byte of a TIFF block's stream gives at most, by its
// compression (each bit of a 1-bit picture four bytes of Rgba8); 0 for the
// codecs of no ratio (JPEG, CCITT, JBIG, LZMA, ...).
inline int64_t TiffRatio(uint16_t compression)
{
    const int64_t perPixelBit = 32;
    switch (compression)
    {
    case COMPRESSION_NONE:
        return perPixelBit;
    case COMPRESSION_PACKBITS: // two bytes give 128
        return 64 * perPixelBit;
    case COMPRESSION_LZW: // a code of 9 bits at least gives at most 4096 bytes
        return 4096 * 8 / 9 * perPixelBit;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return kInflateRatio * perPixelBit;
    default:
        return 0;
    }
}

// The buffer of its own that libtiff's decoder of the compression keeps
// beside the block it hands out, found from libtiff's sizes: PixarLog's
// rows of 16-bit samples, LERC's decoded block with its margin (and its
// mask), and WebP's picture of 4-byte pixels (libwebp's) with a block of
// its own for reads of part of one.
inline int64_t TiffOwnBuffer(TIFF* tif, uint16_t compression, uint64_t block)
{
    uint32_t width = 0, length = 0, rows = 0, tileWidth = 0, tileLength = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool tiled = TIFFIsTiled(tif);
    if (tiled)
    {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    }
    const int64_t pixels = tiled ? (int64_t)tileWidth * tileLength : (int64_t)width * std::min(rows, length);
    const int64_t stride = planar == PLANARCONFIG_CONTIG ? samples : 1;
    switch (compression)
    {
    case COMPRESSION_PIXARLOG:
        return stride * width * (int64_t)std::min(rows, length) * 2 + 2 * stride;
    case COMPRESSION_LERC: // the mask: a byte a pixel, for an alpha sample
    {
        uint16_t extra = 0, *kinds = nullptr;
        TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
        return (int64_t)block + (int64_t)block / 3 + 100 + (extra ? pixels : 0);
    }
    case COMPRESSION_WEBP:
        return 4 * pixels + (int64_t)block;
    default:
        return 0;
    }
}

// The coefficients of the TIFF's costliest multi-scan JPEG block (libtiff
// decodes one block at a time, each through libjpeg with the file's
// tables); 0 when every block holds one scan.
inline int64_t TiffJpegCoefficients(TIFF* tif, const uint8_t* data, size_t size)
{
    const uint8_t* tables = nullptr;
    uint32_t tableBytes = 0;
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tableBytes, &tables)) tables = nullptr;
    const uint32_t blocks = std::min<uint32_t>(
        TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif), kMostBlocksSeen);
    int64_t most = 0;
    for (uint32_t i = 0; i < blocks; i++)
    {
        const uint64_t at = TIFFGetStrileOffset(tif, i), bytes = TIFFGetStrileByteCount(tif, i);
        if (at >= size || bytes == 0) continue;
        most = std::max(most, JpegCoefficients(tables, tableBytes, data + at,
                                               (size_t)std::min<uint64_t>(bytes, size - at)));
    }
    return most;
}

// One decoded block of the first picture, as libtiff sizes it, where it is
// smaller than the picture, and what libtiff's decoder keeps beside it; one
// JPEG block's coefficients with the raster; what a refusal may have
// written, by the compression's ratio. Only the ratio (the cap) when
// libtiff cannot open the input.
inline Allowance TiffAllowance(const uint8_t* data, size_t size)
{
    Allowance allowance = Ratio((int64_t)size, 0);
    tiffmemory::Memory memory;
    TIFF* tif = TiffOpen(data, size, &memory);
    if (!tif) return allowance;
    uint32_t length = 0;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const uint64_t block = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const uint64_t picture =
        TIFFScanlineSize64(tif) * length * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    if (block < picture) allowance.Beside = (int64_t)block;
    allowance.Beside += TiffOwnBuffer(tif, compression, block);
    allowance.Gives = Ratio((int64_t)size, TiffRatio(compression)).Gives;
    if (compression == COMPRESSION_JPEG) allowance.WithAnswer = TiffJpegCoefficients(tif, data, size);
    TIFFClose(tif);
    return allowance;
}

// What an entry's stream can give: deflate's ratio with a slack, at most
// its announced size.
inline int64_t EntryReach(uint64_t compressedSize, uint64_t uncompressedSize)
{
    const uint64_t most =
        std::min<uint64_t>(compressedSize, INT64_MAX / 4 / kInflateRatio) * kInflateRatio + kEntrySlack;
    return (int64_t)std::min<uint64_t>(uncompressedSize, most);
}

// What the entry's stream, no longer than the archive, can give, or every
// entry's together (index -1).
inline int64_t ZipReach(const SourceZip& zip, int index, int64_t archiveBytes)
{
    int64_t reach = 0;
    for (int i = 0; i < zip.Files.Count(); i++)
    {
        if (index >= 0 && i != index) continue;
        const SourceZip::FileInfo& entry = zip.Files[i];
        reach = std::min<int64_t>(
            INT64_MAX / 4,
            reach + EntryReach(std::min<uint64_t>(entry.CompressedSize, (uint64_t)archiveBytes),
                               entry.UncompressedSize));
    }
    return reach;
}

// A read of the entry (or an extraction of them all, index -1) may spend
// its passes over what the stream can give; a refused read may have made
// that resident.
inline Allowance ZipAllowance(const SourceZip& zip, int index, int64_t archiveBytes)
{
    const int64_t reach = ZipReach(zip, index, archiveBytes);
    Allowance allowance;
    if (index >= 0) allowance.Gives = std::min<int64_t>(reach, cImage::MaxBlockBytes);
    allowance.Seconds = kPasses * PassSecondsFor(reach);
    return allowance;
}
} // namespace fuzz
} // namespace quorl
