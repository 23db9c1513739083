// TIFF codec: fixtures written with libtiff itself to a temporary file (grey,
// palette, RGB, RGBA, grey + alpha, big-endian, LZW, Deflate, tiles), the
// narrow to R8/Rgb8/Rgba8, straight alpha kept straight in strips and tiles,
// encode round trips with their tags, the collected messages (literal '%',
// "\r\n" ends, emptied per call, a few KiB a call in order, decode and
// encode alike), the heap peak of a decode, and crafted files whose offsets
// point at or past their end, which must never grow the data nor reach
// outside libtiff's buffers, or whose sample count, tiles or JBIG headers
// would make libtiff allocate past the image block cap or decode far past
// the picture, or whose samples the RGBA reader refuses, or whose data is
// not there (arrays naming too few blocks, a first strip or tile outside the
// file or undecodable); JBIG streams of unknown length with NEWLEN, old-style
// and new-style JPEG read as libtiff reads them.
#include "io/cCodecTiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"
#include "tests/io/cTiffTestKit.h"

using namespace quorl;
using namespace quorl::codectest;
using namespace quorl::tifftest;

namespace
{
struct Fixture
{
    uint16_t samples = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t compression = COMPRESSION_NONE;
    int extraKind = -1; // ExtraSamples value, -1 for none
    const char* mode = "w";
    bool palette = false;
    int tile = 0; // tile width and length, 0 for strips
    uint32_t rowsPerStrip = 2;
    // Sample s of (x, y from the top); unset, 10x + 40y + s.
    std::function<unsigned char(int x, int y, int s)> sample;
};

// Writes a 4 x 3 picture whose sample s of (x, y from the top) is 10x + 40y + s,
// then reads the file's bytes.
std::vector<unsigned char> WriteTiff(const Fixture& fx, int width = 4, int height = 3)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, (uint32_t)width, (uint32_t)height, fx.samples, 8, fx.photometric,
                            fx.compression, PLANARCONFIG_CONTIG, fx.mode);
    // JPEG turns the RGB samples given into YCbCr itself.
    if (fx.compression == COMPRESSION_JPEG && fx.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (fx.tile > 0)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, (uint32_t)fx.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, (uint32_t)fx.tile);
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, fx.rowsPerStrip);
    if (fx.extraKind >= 0)
    {
        uint16_t kind = (uint16_t)fx.extraKind;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (fx.palette)
    {
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; i++)
        {
            r[i] = (uint16_t)(i * 257);
            g[i] = (uint16_t)((255 - i) * 257);
            b[i] = 0;
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    auto sample = [&](int x, int y, int s)
    { return fx.sample ? fx.sample(x, y, s) : (unsigned char)(10 * x + 40 * y + s); };
    if (fx.tile > 0)
    {
        // Tiles reach past the picture's right and bottom edges; the rest is 0.
        std::vector<unsigned char> tile(fx.tile * fx.tile * fx.samples);
        for (int ty = 0; ty < height; ty += fx.tile)
            for (int tx = 0; tx < width; tx += fx.tile)
            {
                for (int y = 0; y < fx.tile; y++)
                    for (int x = 0; x < fx.tile; x++)
                        for (int s = 0; s < fx.samples; s++)
                            tile[(y * fx.tile + x) * fx.samples + s] =
                                tx + x < width && ty + y < height ? sample(tx + x, ty + y, s) : 0;
                TIFFWriteTile(tif, tile.data(), (uint32_t)tx, (uint32_t)ty, 0, 0);
            }
    }
    else
    {
        std::vector<unsigned char> row(width * fx.samples);
        for (int y = 0; y < height; y++)
        {
            for (int x = 0; x < width; x++)
                for (int s = 0; s < fx.samples; s++)
                    row[x * fx.samples + s] = sample(x, y, s);
            TIFFWriteScanline(tif, row.data(), (uint32_t)y, 0);
        }
    }
    TIFFClose(tif);
    return TakeFile(path);
}

// A zlib stream of n >= 1 zero bytes in one block of fixed codes: a literal 0,
// matches of 258 bytes at distance 1 (13 bits each, a ratio libtiff believes),
// literals for the rest.
std::vector<unsigned char> DeflatedZeros(uint64_t n)
{
    const uint64_t matches = (n - 1) / 258;
    std::vector<unsigned char> out = {0x78, 0x01};
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint64_t value, int length) // up to 56 bits, least significant first
    {
        bits |= value << count;
        for (count += length; count >= 8; count -= 8, bits >>= 8)
            out.push_back((unsigned char)bits);
    };
    // Codes go out from their top bit: these are reversed.
    const unsigned literal0 = 0x0C;  // 00110000
    const unsigned length258 = 0xA3; // 11000101, then distance code 0 (5 bits)
    put(1 | 1 << 1, 3);              // the final block, fixed codes
    put(literal0, 8);
    uint64_t m = 0;
    for (; m < matches && count != 0; m++)
        put(length258, 13);
    // From a byte boundary every 8 matches are the same 13 whole bytes: copied.
    if (matches - m >= 16)
    {
        const size_t start = out.size();
        for (int i = 0; i < 8; i++)
            put(length258, 13);
        const size_t bytes = (size_t)((matches - m) / 8) * 13;
        m += (matches - m) / 8 * 8;
        out.resize(start + bytes);
        for (size_t done = 13; done < bytes; done *= 2)
            memcpy(&out[start + done], &out[start], std::min(done, bytes - done));
    }
    for (; m < matches; m++)
        put(length258, 13);
    for (uint64_t i = 1 + matches * 258; i < n; i++)
        put(literal0, 8);
    put(0, 7); // end of block
    if (count > 0) put(0, 8 - count);
    const uint32_t adler = (uint32_t)(n % 65521) << 16 | 1;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((unsigned char)(adler >> shift));
    return out;
}

unsigned GetU32(const std::vector<unsigned char>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((unsigned)b[at + 3] << 24);
}

void PutU32(std::vector<unsigned char>& b, size_t at, unsigned v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

// Calls look(tag, type, count, at) for each entry of the first directory of
// a little-endian file, at being the position of the entry's 12 bytes.
void ForEachEntry(std::vector<unsigned char>& b, const std::function<void(int, int, unsigned, size_t)>& look)
{
    const size_t ifd = GetU32(b, 4);
    const int entries = b[ifd] | (b[ifd + 1] << 8);
    for (int e = 0; e < entries; e++)
    {
        const size_t at = ifd + 2 + 12 * (size_t)e;
        look(b[at] | (b[at + 1] << 8), b[at + 2] | (b[at + 3] << 8), GetU32(b, at + 4), at);
    }
}

// Gives every element of a SHORT or LONG array entry the first one's value.
void FillWithFirst(std::vector<unsigned char>& b, size_t at, int type, unsigned count)
{
    const size_t size = type == 3 ? 2 : 4;
    const size_t values = count * size > 4 ? GetU32(b, at + 8) : at + 8;
    for (unsigned i = 1; i < count; i++)
        memcpy(&b[values + i * size], &b[values], size);
}

// A deflate picture of zeros in tiles of tileWidth x tileLength, all of whose
// tiles point at one stream of a whole tile of zeros: a small file that
// decodes to every tile in full.
struct ZeroTiles
{
    uint32_t width, height, tileWidth, tileLength;
    uint16_t samples = 1;
    uint16_t bits = 8;
    int extraKind = -1;                    // ExtraSamples value of the fourth sample, -1 for none
    uint16_t planar = PLANARCONFIG_CONTIG; // separate planes are RGB
};

std::vector<unsigned char> WriteZeroTiles(const ZeroTiles& z)
{
    ScratchFile path;
    const bool rgb = z.extraKind >= 0 || z.planar == PLANARCONFIG_SEPARATE;
    TIFF* tif =
        OpenPicture(path, z.width, z.height, z.samples, z.bits,
                    rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, z.planar);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, z.tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, z.tileLength);
    if (z.extraKind >= 0)
    {
        uint16_t kind = (uint16_t)z.extraKind;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    std::vector<unsigned char> stream = DeflatedZeros((uint64_t)TIFFTileSize64(tif));
    TIFFWriteRawTile(tif, 0, stream.data(), (tmsize_t)stream.size());
    unsigned char stub = 0;
    for (uint32_t t = 1; t < TIFFNumberOfTiles(tif); t++)
        TIFFWriteRawTile(tif, t, &stub, 1);
    TIFFClose(tif);
    std::vector<unsigned char> bytes = TakeFile(path);
    ForEachEntry(bytes,
                 [&](int tag, int type, unsigned count, size_t at)
                 {
                     if (tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS)
                         FillWithFirst(bytes, at, type, count);
                 });
    return bytes;
}

// A little-endian TIFF: the data block at offset 8, then one directory of
// (tag, type, value) entries with one value each, given in tag order.
std::vector<unsigned char> CraftTiff(const std::vector<std::pair<int, unsigned>>& shorts,
                                     const std::vector<std::pair<int, unsigned>>& longs, size_t dataBytes)
{
    std::vector<std::pair<int, std::pair<int, unsigned>>> entries;
    for (const auto& e : shorts)
        entries.push_back({e.first, {3, e.second}});
    for (const auto& e : longs)
        entries.push_back({e.first, {4, e.second}});
    std::sort(entries.begin(), entries.end());
    Bytes b;
    b.raw({'I', 'I', 42, 0}).u32((unsigned)(8 + dataBytes));
    b.b.resize(b.b.size() + dataBytes, 0);
    b.u16((unsigned)entries.size());
    for (const auto& e : entries)
    {
        b.u16((unsigned)e.first).u16((unsigned)e.second.first).u32(1);
        if (e.second.first == 3)
            b.u16(e.second.second).u16(0);
        else
            b.u32(e.second.second);
    }
    b.u32(0);
    return b.b;
}

// Reads tags of encoded bytes back through libtiff on a temporary file.
void ReadTags(const cFile& f, const std::function<void(TIFF*)>& look)
{
    ScratchFile path;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(write(fd, f.Data.Data(), f.GetSize()), f.GetSize());
    close(fd);
    TIFF* tif = TIFFOpen(path, "r");
    ASSERT_NE(tif, nullptr);
    look(tif);
    TIFFClose(tif);
    unlink(path);
}
} // namespace

TEST(cCodecTiff, KindsOfFileNarrowToTheirFormats)
{
    struct Case
    {
        const char* what;
        Fixture fx;
        cFormat::Enum format;
    };
    Fixture grey;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    Fixture palette = grey;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.palette = true;
    Fixture rgb;
    Fixture rgba;
    rgba.samples = 4;
    rgba.extraKind = EXTRASAMPLE_ASSOCALPHA;
    Fixture greyAlpha = grey;
    greyAlpha.samples = 2;
    greyAlpha.extraKind = EXTRASAMPLE_ASSOCALPHA;
    Fixture bigEndian = rgb;
    bigEndian.mode = "wb";
    Fixture lzw = rgb;
    lzw.compression = COMPRESSION_LZW;
    Fixture deflate = grey;
    deflate.compression = COMPRESSION_ADOBE_DEFLATE;
    Case cases[] = {
        {"grey", grey, cFormat::R8},
        {"palette", palette, cFormat::Rgb8},
        {"rgb", rgb, cFormat::Rgb8},
        {"rgba", rgba, cFormat::Rgba8},
        {"grey+alpha", greyAlpha, cFormat::Rgb8},
        {"big-endian", bigEndian, cFormat::Rgb8},
        {"lzw", lzw, cFormat::Rgb8},
        {"deflate", deflate, cFormat::R8},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bytes = WriteTiff(c.fx);
        cImage im;
        ASSERT_TRUE(Decode(bytes, &im)) << c.what;
        EXPECT_TRUE(HasShape(im, c.format, 4, 3, 1, 1)) << c.what;
        // Picture pixel (2, 1 from the top), value 10x + 40y + sample.
        int base = 60;
        if (c.fx.palette)
        {
            EXPECT_EQ(At(im, 2, 1, 0), base) << c.what;
            EXPECT_EQ(At(im, 2, 1, 1), 255 - base) << c.what;
            EXPECT_EQ(At(im, 2, 1, 2), 0) << c.what;
        }
        else if (c.fx.samples <= 2)
        {
            for (int ch = 0; ch < cFormat::ChannelCount(c.format); ch++)
                EXPECT_EQ(At(im, 2, 1, ch), base) << c.what;
        }
        else
            for (int ch = 0; ch < cFormat::ChannelCount(c.format); ch++)
                EXPECT_EQ(At(im, 2, 1, ch), base + ch) << c.what << " " << ch;
    }
    cCodecTiff codec;
    EXPECT_EQ(codec.CheckMagic(0x002A4949, "tif"), 1);
    EXPECT_EQ(codec.CheckMagic(0x2A004D4D, "tif"), 0);
}

TEST(cCodecTiff, EncodeRoundTripsWithTheirTags)
{
    cCodecTiff codec;
    for (cFormat::Enum format : {cFormat::R8, cFormat::Rgb8, cFormat::Rgba8})
    {
        cImage im(format, 5, 3, 1, 1);
        int n = im.GetMipMappedSize(0, 1, cFormat::None);
        for (int i = 0; i < n; i++)
            im.Pixels[i] = (unsigned char)(i * 11 + 2);
        if (format == cFormat::Rgba8)
            for (int i = 3; i < n; i += 4)
                im.Pixels[i] = 255; // opaque: libtiff's reader premultiplies
        cFile f;
        f.Name = "folder/out.tif";
        ASSERT_TRUE(codec.Encode(im, &f)) << format;
        ASSERT_GT(f.GetSize(), 8);
        EXPECT_EQ(f.Data[0], 'I');
        int samples = cFormat::ChannelCount(format);
        ReadTags(f,
                 [&](TIFF* tif)
                 {
                     uint16_t spp = 0, photometric = 0, orientation = 0, bits = 0;
                     uint32_t w = 0, h = 0;
                     TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
                     TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
                     TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
                     TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
                     TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
                     TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
                     EXPECT_EQ(spp, samples);
                     EXPECT_EQ(photometric, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
                     EXPECT_EQ(orientation, ORIENTATION_TOPLEFT);
                     EXPECT_EQ(bits, 8);
                     EXPECT_EQ(w, 5u);
                     EXPECT_EQ(h, 3u);
                     // The first file row is the picture's top: the block's last row.
                     std::vector<unsigned char> row(TIFFScanlineSize(tif));
                     TIFFReadScanline(tif, row.data(), 0, 0);
                     EXPECT_EQ(memcmp(row.data(), im.Pixels + 2 * 5 * samples, 5 * samples), 0);
                 });
        f.Pos = 0;
        cImage back;
        ASSERT_TRUE(codec.Decode(f, &back));
        EXPECT_EQ(back.Format, format);
        EXPECT_EQ(memcmp(back.Pixels, im.Pixels, n), 0) << format;
    }
}

TEST(cCodecTiff, TranslucentColoursOfOurOwnFilesReadBackExactly)
{
    // Every alpha with colours that premultiplication would change.
    cImage im(cFormat::Rgba8, 16, 16, 1, 1);
    for (int i = 0; i < 256; i++)
    {
        unsigned char* p = im.Pixels + i * 4;
        p[0] = (unsigned char)(255 - i);
        p[1] = (unsigned char)(i * 7 + 3);
        p[2] = (unsigned char)(200 + i % 56);
        p[3] = (unsigned char)i;
    }
    cFile f;
    cCodecTiff codec;
    cImage back;
    ASSERT_TRUE(RoundTrip(codec, im, &f, &back));
    ASSERT_TRUE(HasShape(back, cFormat::Rgba8, 16, 16, 1, 1));
    EXPECT_EQ(PixelsOf(back), PixelsOf(im));
}

TEST(cCodecTiff, StraightAlphaInOtherLayoutsReadsBackStraight)
{
    // Tiled and LZW files with unassociated alpha written by libtiff; sample 3
    // (alpha) of (x, y) is 10x + 40y + 3, so every pixel is translucent. Both
    // are read as they stand; associated colours are taken as they stand too.
    Fixture tiled;
    tiled.samples = 4;
    tiled.extraKind = EXTRASAMPLE_UNASSALPHA;
    tiled.tile = 16;
    Fixture lzw;
    lzw.samples = 4;
    lzw.extraKind = EXTRASAMPLE_UNASSALPHA;
    lzw.compression = COMPRESSION_LZW;
    Fixture associated = lzw;
    associated.extraKind = EXTRASAMPLE_ASSOCALPHA;
    struct Case
    {
        const char* what;
        Fixture fx;
    } cases[] = {{"tiled", tiled}, {"lzw strips", lzw}, {"associated", associated}};
    for (const Case& c : cases)
    {
        cImage im;
        ASSERT_TRUE(Decode(WriteTiff(c.fx, 5, 5), &im)) << c.what;
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, 5, 5, 1, 1)) << c.what;
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 5; x++)
            {
                int alpha = 10 * x + 40 * y + 3;
                EXPECT_EQ(At(im, x, y, 3), alpha) << c.what;
                for (int ch = 0; ch < 3; ch++)
                    EXPECT_EQ(At(im, x, y, ch), alpha - 3 + ch)
                        << c.what << " " << x << "," << y << " " << ch;
            }
    }
}

TEST(cCodecTiff, TiledStraightAlphaReadsBackByteForByte)
{
    // Alpha 1..254 with colours that do not follow it, so any trip through
    // premultiplied values shows, most where alpha is low. One LZW tile
    // padding a 37 x 300 picture, and 16 x 16 tiles cut at both edges.
    auto sample = [](int x, int y, int s) -> unsigned char
    {
        switch (s)
        {
        case 0:
            return (unsigned char)(31 * x + 17 * y);
        case 1:
            return (unsigned char)(3 * x + 101 * y + 50);
        case 2:
            return (unsigned char)(255 - 5 * x - y);
        default:
            return (unsigned char)(1 + (7 * x + 13 * y) % 254);
        }
    };
    Fixture lzw;
    lzw.samples = 4;
    lzw.extraKind = EXTRASAMPLE_UNASSALPHA;
    lzw.compression = COMPRESSION_LZW;
    lzw.tile = 512;
    lzw.sample = sample;
    Fixture small = lzw;
    small.compression = COMPRESSION_NONE;
    small.tile = 16;
    struct Case
    {
        const char* what;
        Fixture fx;
        int width, height;
    } cases[] = {{"37 x 300 in one 512 x 512 lzw tile", lzw, 37, 300},
                 {"37 x 23 in 16 x 16 tiles", small, 37, 23}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        ASSERT_TRUE(Decode(WriteTiff(c.fx, c.width, c.height), &im));
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, c.width, c.height, 1, 1));
        int mismatches = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                for (int ch = 0; ch < 4; ch++)
                    mismatches += At(im, x, y, ch) != sample(x, y, ch);
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(cCodecTiff, UncompressedTiledFilesDecode)
{
    // 37 x 23 in 16 x 16 tiles of 256, 768 and 1024 bytes.
    Fixture grey;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.tile = 16;
    Fixture rgb;
    rgb.tile = 16;
    Fixture rgba = rgb;
    rgba.samples = 4;
    rgba.extraKind = EXTRASAMPLE_ASSOCALPHA;
    struct Case
    {
        const char* what;
        Fixture fx;
        cFormat::Enum format;
    } cases[] = {{"256-byte tiles", grey, cFormat::R8},
                 {"768-byte tiles", rgb, cFormat::Rgb8},
                 {"1024-byte tiles", rgba, cFormat::Rgba8}};
    for (const Case& c : cases)
    {
        cImage im;
        ASSERT_TRUE(Decode(WriteTiff(c.fx, 37, 23), &im)) << c.what;
        ASSERT_TRUE(HasShape(im, c.format, 37, 23, 1, 1)) << c.what;
        int mismatches = 0;
        for (int y = 0; y < 23; y++)
            for (int x = 0; x < 37; x++)
                for (int ch = 0; ch < cFormat::ChannelCount(c.format); ch++)
                {
                    int want = (unsigned char)(10 * x + 40 * y + (c.fx.samples == 1 ? 0 : ch));
                    if (At(im, x, y, ch) != want) mismatches++;
                }
        EXPECT_EQ(mismatches, 0) << c.what;
    }
}

TEST(cCodecTiff, StripStartingAtTheEndOfTheFileIsRefused)
{
    // 2 x 1 RGB, one 6-byte strip at offset 116, the file's length.
    const char* base64 =
        "SUkqAAgAAAAIAAABAwABAAAAAgAAAAEBAwABAAAAAQAAAAIBAwADAAAAbgAAAAMBAwABAAAAAQAAAAYBAwABAAAA"
        "AgAAABEBBAABAAAAdAAAABUBAwABAAAAAwAAABcBBAABAAAABgAAAAAAAAAIAAgACAA=";
    std::vector<unsigned char> bytes;
    unsigned bits = 0;
    int count = 0;
    for (const char* p = base64; *p && *p != '='; p++)
    {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        bits = (bits << 6) | (unsigned)(strchr(digits, *p) - digits);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            bytes.push_back((unsigned char)(bits >> count));
        }
    }
    ASSERT_EQ(bytes.size(), 116u);
    cImage im(cFormat::R8, 2, 2, 1, 1);
    EXPECT_FALSE(Decode(bytes, &im));
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_EQ(im.Width, 0);
}

TEST(cCodecTiff, ReadProcedureAnswersTheBytesReadNeverANegativeCount)
{
    cFile f;
    const unsigned char data[5] = {1, 2, 3, 4, 5};
    f.Copy(data, 5, "t.tif");
    unsigned char buffer[8] = {};
    f.Pos = 3;
    EXPECT_EQ(cCodecTiff_Read(&f, buffer, 8), 2);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(cCodecTiff_Read(&f, buffer, 8), 0); // at the end
    EXPECT_EQ(cCodecTiff_Read(&f, buffer, 0), 0);
    EXPECT_EQ(f.Pos, 5);
}

TEST(cCodecTiff, EncodeRefusesOtherFormatsWithoutAMessage)
{
    cCodecTiff codec;
    int logLength = cLog::GetText().Length;
    ExpectEncodeRefuses(codec, {cFormat::Rgb16, cFormat::Rg8, cFormat::R32f});
    EXPECT_EQ(cLog::GetText().Length, logLength);
}

TEST(cCodecTiff, MessagesAreCollectedAsTextAndEmptiedPerCall)
{
    // Four RGB samples without ExtraSamples: libtiff warns while reading.
    Fixture noExtra;
    noExtra.samples = 4;
    std::vector<unsigned char> warned = WriteTiff(noExtra);
    cImage im;
    ASSERT_TRUE(Decode(warned, &im));
    const cStr& text = cCodecTiff_Warnings();
    ASSERT_GT(text.Length, 2);
    std::string all = text.c_str();
    EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
    for (size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', at + 1))
        EXPECT_EQ(all[at - 1], '\r');
    EXPECT_TRUE(cLog::GetText().Contains(all.substr(0, all.size() - 2).c_str()));

    // A '%' in a message stays literal.
    TIFFWarning("m", "%s", "100%d");
    EXPECT_TRUE(cCodecTiff_Warnings().Contains("100%d\r\n"));

    // The next call starts empty.
    Fixture clean;
    ASSERT_TRUE(Decode(WriteTiff(clean), &im));
    EXPECT_EQ(cCodecTiff_Warnings().Length, 0);
}

TEST(cCodecTiff, OffsetsPastTheEndNeverGrowTheData)
{
    struct Case
    {
        const char* what;
        unsigned ifd;
    } cases[] = {{"far past the end", 0x7FFFFFF0}, {"just past the end", 100}, {"beyond 2^31", 0xFFFFFFF0}};
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bytes = {'I',
                                            'I',
                                            42,
                                            0,
                                            (unsigned char)c.ifd,
                                            (unsigned char)(c.ifd >> 8),
                                            (unsigned char)(c.ifd >> 16),
                                            (unsigned char)(c.ifd >> 24)};
        cFile f;
        cImage im(cFormat::R8, 2, 2, 1, 1);
        EXPECT_FALSE(Decode(bytes, &im, &f)) << c.what;
        EXPECT_EQ(f.GetSize(), 8) << c.what;
        EXPECT_EQ(im.Pixels, nullptr) << c.what;
    }

    // The last of four strips lies past the end: the tolerant reader skips
    // it; its rows never hold uninitialised heap bytes.
    Fixture rgb;
    std::vector<unsigned char> bytes = WriteTiff(rgb, 8, 8);
    unsigned ifd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((unsigned)bytes[7] << 24);
    int entries = bytes[ifd] | (bytes[ifd + 1] << 8);
    bool patched = false;
    for (int e = 0; e < entries; e++)
    {
        unsigned char* p = &bytes[ifd + 2 + 12 * e];
        if ((p[0] | (p[1] << 8)) == 273) // StripOffsets: 4 LONGs stored elsewhere
        {
            unsigned at = p[8] | (p[9] << 8) | (p[10] << 16) | ((unsigned)p[11] << 24);
            bytes[at + 12] = 0;
            bytes[at + 13] = 0;
            bytes[at + 14] = 0xFF;
            bytes[at + 15] = 0x7F;
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    cFile file;
    cImage partial;
    ASSERT_TRUE(Decode(bytes, &partial, &file));
    EXPECT_EQ(file.GetSize(), (int)bytes.size());
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(At(partial, x, y, 1), (unsigned char)(10 * x + 40 * y + 1)) << x << "," << y;
    // The skipped strip's rows hold zeros or the library's last strip again.
    for (int y = 6; y < 8; y++)
        for (int x = 0; x < 8; x++)
        {
            int v = At(partial, x, y, 1);
            EXPECT_TRUE(v == 0 || v == (unsigned char)(10 * x + 40 * (y - 2) + 1))
                << x << "," << y << ": " << v;
        }
}

TEST(cCodecTiff, HugeDimensionsAreRefused)
{
    Fixture rgb;
    std::vector<unsigned char> bytes = WriteTiff(rgb, 2, 2);
    // Rewrite ImageWidth and ImageLength (SHORT or LONG entries) in the IFD.
    unsigned ifd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((unsigned)bytes[7] << 24);
    int entries = bytes[ifd] | (bytes[ifd + 1] << 8);
    for (int e = 0; e < entries; e++)
    {
        unsigned char* p = &bytes[ifd + 2 + 12 * e];
        int tag = p[0] | (p[1] << 8);
        if (tag == 256 || tag == 257)
        {
            p[2] = 4; // LONG
            p[3] = 0;
            p[8] = 0;
            p[9] = 0;
            p[10] = 0x01;
            p[11] = 0x40; // 0x40010000
        }
    }
    cImage im;
    EXPECT_FALSE(Decode(bytes, &im));
    EXPECT_EQ(im.Pixels, nullptr);
}

TEST(cCodecTiff, MoreThanSixteenSamplesAPixelAreRefusedBeforeReading)
{
    // A 122-byte grey file announcing 21761 samples of 2 x 65528 pixels: the
    // RGBA reader would size its strip buffer by them (2,851,909,616 bytes).
    const std::vector<unsigned char> announced = {
        0x49, 0x49, 0x2a, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x00, 0x40, 0x80, 0xff, 0x09, 0x00, 0x00, 0x01,
        0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00,
        0x00, 0x00, 0xf8, 0xff, 0xff, 0xff, 0x02, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00,
        0x00, 0x00, 0x03, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xff, 0xfb, 0x00, 0x06, 0x01,
        0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x55,
        0x00, 0x16, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x0a, 0x17, 0x01,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};
    Fixture seventeen;
    seventeen.samples = 17;
    seventeen.photometric = PHOTOMETRIC_MINISBLACK;
    Fixture sixteen = seventeen;
    sixteen.samples = 16;
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool decodes;
    } cases[] = {
        {"21761 samples", announced, false},
        {"17 samples", WriteTiff(seventeen), false},
        {"16 samples", WriteTiff(sixteen), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im(cFormat::R8, 2, 2, 1, 1);
        bool ok = false;
        int64_t largest = LargestAllocation([&] { ok = Decode(c.bytes, &im); });
        EXPECT_EQ(ok, c.decodes);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
        if (c.decodes)
        {
            // The first grey sample of each pixel, as for any grey file.
            EXPECT_TRUE(HasShape(im, cFormat::Rgba8, 4, 3, 1, 1));
            EXPECT_EQ(At(im, 2, 1, 0), 60);
            continue;
        }
        EXPECT_EQ(im.Pixels, nullptr);
        EXPECT_EQ(im.Width, 0);
        EXPECT_EQ(im.Height, 0);
    }
}

TEST(cCodecTiff, LibraryAllocationsStayWithinTheBlockCap)
{
    // One pixel in one deflate tile of 32768 x 65536 bytes (2^31, one byte
    // past the cap), with enough compressed bytes that libtiff believes them.
    const size_t dataBytes = 2200000;
    std::vector<unsigned char> bytes =
        CraftTiff({{256, 1},
                   {257, 1},
                   {258, 8},
                   {259, COMPRESSION_ADOBE_DEFLATE},
                   {262, PHOTOMETRIC_MINISBLACK},
                   {277, 1}},
                  {{322, 32768}, {323, 65536}, {324, 8}, {325, (unsigned)dataBytes}}, dataBytes);
    cImage im;
    bool ok = true;
    int64_t largest = LargestAllocation([&] { ok = Decode(bytes, &im); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_EQ(im.Width, 0);
    if (largest >= 0)
    {
        EXPECT_LE(largest, cImage::MaxBlockBytes);
    }
}

TEST(cCodecTiff, TileFarLargerThanItsPictureIsRefusedBeforeReading)
{
    // A 16 x 16 picture in one tile of 32768 x 32768 zeros (1 GiB, under the
    // block cap): libtiff would allocate and zero all of it and inflate it.
    // One tile padding a small picture, or one strip, reads as ever.
    Fixture tiled;
    tiled.samples = 1;
    tiled.photometric = PHOTOMETRIC_MINISBLACK;
    tiled.tile = 256;
    Fixture oneStrip = tiled;
    oneStrip.tile = 0;
    oneStrip.rowsPerStrip = 20;
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool decodes;
    } cases[] = {
        {"16 x 16 in a 32768 x 32768 tile", WriteZeroTiles({16, 16, 32768, 32768}), false},
        {"20 x 20 in a 256 x 256 tile", WriteTiff(tiled, 20, 20), true},
        {"20 x 20 in one strip", WriteTiff(oneStrip, 20, 20), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cFile file;
        file.Copy(c.bytes.data(), (int)c.bytes.size(), "t.tif");
        cCodecTiff codec;
        cImage im(cFormat::R8, 2, 2, 1, 1);
        bool ok = !c.decodes;
        int64_t largest = LargestAllocation([&] { ok = codec.Decode(file, &im); });
        EXPECT_EQ(ok, c.decodes);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
        if (!c.decodes)
        {
            EXPECT_EQ(im.Pixels, nullptr);
            EXPECT_EQ(im.Width, 0);
            EXPECT_EQ(im.Height, 0);
            continue;
        }
        ASSERT_TRUE(HasShape(im, cFormat::R8, 20, 20, 1, 1));
        int mismatches = 0;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 20; x++)
                if (At(im, x, y, 0) != (unsigned char)(10 * x + 40 * y)) mismatches++;
        EXPECT_EQ(mismatches, 0);
    }
}

namespace
{
// A refusal comes before any pixel is read: no block, and no heap block of
// 1 MiB or more on the way (where the build can see them), but for the
// file's own copy that the call makes.
void ExpectRefusedBeforeReading(const std::vector<unsigned char>& bytes)
{
    cImage im(cFormat::R8, 2, 2, 1, 1);
    bool ok = true;
    int64_t largest = LargestAllocation([&] { ok = Decode(bytes, &im); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_EQ(im.Width, 0);
    if (largest >= 0)
    {
        EXPECT_LT(largest, std::max<int64_t>(1 << 20, (int64_t)bytes.size() + 4096));
    }
}
} // namespace

TEST(cCodecTiff, TilesThePictureNeedsAreBoundedAllTogether)
{
    // Each tile of the first two files passes alone; together they decode to
    // 1 GiB for 256 pixels, or 64 MiB for a 4 MiB picture. Tiles that only pad
    // a picture read as ever.
    Fixture grey;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.tile = 256;
    Fixture rgb;
    rgb.tile = 256;
    Fixture greySmallTiles = grey;
    greySmallTiles.tile = 16;
    Fixture rgbBigTiles = rgb;
    rgbBigTiles.tile = 512;
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool decodes;
        int width = 0, height = 0;
        cFormat::Enum format = cFormat::None;
    } cases[] = {
        {"256 x 1 in 16 tiles of 16 x 4194288 on one stream", WriteZeroTiles({256, 1, 16, 4194288}), false},
        {"131088 x 1 of 16 16-bit samples in one 131088 x 16 tile",
         WriteZeroTiles({131088, 1, 131088, 16, 16, 16}), false},
        {"20 x 20 in one 256 x 256 tile", WriteTiff(grey, 20, 20), true, 20, 20, cFormat::R8},
        {"1000 x 10 in 256 x 256 tiles", WriteTiff(rgb, 1000, 10), true, 1000, 10, cFormat::Rgb8},
        {"4000 x 1 in 16 x 16 tiles", WriteTiff(greySmallTiles, 4000, 1), true, 4000, 1, cFormat::R8},
        {"1500 x 900 in 512 x 512 tiles", WriteTiff(rgbBigTiles, 1500, 900), true, 1500, 900, cFormat::Rgb8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.decodes)
        {
            ExpectRefusedBeforeReading(c.bytes);
            continue;
        }
        cImage im;
        ASSERT_TRUE(Decode(c.bytes, &im));
        ASSERT_TRUE(HasShape(im, c.format, c.width, c.height, 1, 1));
        const int channels = cFormat::ChannelCount(c.format);
        int64_t mismatches = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                for (int ch = 0; ch < channels; ch++)
                    mismatches +=
                        At(im, x, y, ch) != (unsigned char)(10 * x + 40 * y + (channels == 1 ? 0 : ch));
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(cCodecTiff, TilesAtTheLimitAreReadAndJustPastItRefused)
{
    // The limit is the larger of 64 MiB and four times the picture; the next
    // tile length (16 rows more), or one more row of tiles, is past it. The
    // tiles down a picture count, and so do the planes of a separate file,
    // each at one sample's bytes. Every tile holds zeros.
    struct Case
    {
        const char* what;
        ZeroTiles tiles;
        bool decodes;
        cFormat::Enum format = cFormat::None;
    } cases[] = {
        {"16 x 16 grey in one 4096 x 16384 tile, 64 MiB", {16, 16, 4096, 16384}, true, cFormat::R8},
        {"16 x 16 grey in one 4096 x 16400 tile", {16, 16, 4096, 16400}, false},
        {"16 x 16 RGBA in one 2048 x 8192 tile, 64 MiB",
         {16, 16, 2048, 8192, 4, 8, EXTRASAMPLE_ASSOCALPHA},
         true,
         cFormat::Rgba8},
        {"16 x 16 RGBA in one 2048 x 8208 tile", {16, 16, 2048, 8208, 4, 8, EXTRASAMPLE_ASSOCALPHA}, false},
        {"16 x 16 straight RGBA in one 2048 x 8192 tile",
         {16, 16, 2048, 8192, 4, 8, EXTRASAMPLE_UNASSALPHA},
         true,
         cFormat::Rgba8},
        {"16 x 16 straight RGBA in one 2048 x 8208 tile",
         {16, 16, 2048, 8208, 4, 8, EXTRASAMPLE_UNASSALPHA},
         false},
        {"4096 x 4112 grey in one 8192 x 8224 tile, four times it",
         {4096, 4112, 8192, 8224},
         true,
         cFormat::R8},
        {"4096 x 4112 grey in one 8192 x 8240 tile", {4096, 4112, 8192, 8240}, false},
        {"16 x 16384 grey in 1024 rows of 4096 x 16 tiles, 64 MiB", {16, 16384, 4096, 16}, true, cFormat::R8},
        {"16 x 16385 grey in 1025 rows of 4096 x 16 tiles", {16, 16385, 4096, 16}, false},
        {"16 x 16 RGB in three planes of one 4096 x 5456 tile, under 64 MiB",
         {16, 16, 4096, 5456, 3, 8, -1, PLANARCONFIG_SEPARATE},
         true,
         cFormat::Rgb8},
        {"16 x 16 RGB in three planes of one 4096 x 5472 tile",
         {16, 16, 4096, 5472, 3, 8, -1, PLANARCONFIG_SEPARATE},
         false},
        {"16 x 16 16-bit RGB in three planes of one 2048 x 5456 tile, under 64 MiB",
         {16, 16, 2048, 5456, 3, 16, -1, PLANARCONFIG_SEPARATE},
         true,
         cFormat::Rgb8},
        {"16 x 16 16-bit RGB in three planes of one 2048 x 5472 tile",
         {16, 16, 2048, 5472, 3, 16, -1, PLANARCONFIG_SEPARATE},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = WriteZeroTiles(c.tiles);
        if (!c.decodes)
        {
            ExpectRefusedBeforeReading(bytes);
            continue;
        }
        cImage im;
        ASSERT_TRUE(Decode(bytes, &im));
        ASSERT_TRUE(HasShape(im, c.format, (int)c.tiles.width, (int)c.tiles.height, 1, 1));
        std::vector<unsigned char> pixels = PixelsOf(im);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), (std::ptrdiff_t)pixels.size());
    }
}

TEST(cCodecTiff, MessagesOfOneCallAreKeptToAFewKilobytes)
{
    // A 1 x 100000 grey picture in strips of one row, all but the first past
    // the end of the file: libtiff reports every missing one. The first 4 KiB
    // of lines are kept, one more counts the rest.
    Fixture grey;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.rowsPerStrip = 1;
    std::vector<unsigned char> bytes = WriteTiff(grey, 1, 100000);
    ForEachEntry(bytes,
                 [&](int tag, int, unsigned count, size_t at)
                 {
                     if (tag != TIFFTAG_STRIPOFFSETS) return;
                     for (unsigned i = 1; i < count; i++)
                         PutU32(bytes, GetU32(bytes, at + 8) + 4 * i, 0x7FFF0000);
                 });
    int logLength = cLog::GetText().Length;
    cImage im;
    Decode(bytes, &im);
    std::string text = cCodecTiff_Warnings().c_str();
    EXPECT_LE(text.size(), 4096u + 40u);
    EXPECT_LE(cLog::GetText().Length - logLength, (int)text.size() + 40);
    // Whole lines, then the count of the rest: together every missing strip.
    int kept = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1), kept++)
        EXPECT_EQ(text[at - 1], '\r');
    const size_t last = text.rfind("... and ");
    ASSERT_NE(last, std::string::npos);
    long rest = 0;
    char tail[32] = {};
    ASSERT_EQ(sscanf(text.c_str() + last, "... and %ld more messages%31s", &rest, tail), 1);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_GE(kept - 1 + rest, 99998);
}

TEST(cCodecTiff, DecodeHoldsOneFullRasterAtATime)
{
    // The reader places each strip or tile into the image's own block, made
    // in its final format; a second block, or an Rgba8 raster beside it,
    // would take the peak past the image and a quarter of a raster.
    Fixture rgb;
    rgb.rowsPerStrip = 16;
    Fixture grey = rgb;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    Fixture rgba = rgb;
    rgba.samples = 4;
    rgba.extraKind = EXTRASAMPLE_ASSOCALPHA;
    Fixture tiled = rgb;
    tiled.tile = 256;
    struct Case
    {
        const char* what;
        Fixture fx;
        cFormat::Enum format;
    } cases[] = {{"rgb", rgb, cFormat::Rgb8},
                 {"grey", grey, cFormat::R8},
                 {"rgba", rgba, cFormat::Rgba8},
                 {"rgb tiles", tiled, cFormat::Rgb8}};
    const int side = 1024;
    const int64_t raster = (int64_t)side * side * 4;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = WriteTiff(c.fx, side, side);
        cFile file;
        file.Copy(bytes.data(), (int)bytes.size(), "t.tif");
        cCodecTiff codec;
        cImage im;
        bool ok = false;
        int64_t peak = PeakHeld([&] { ok = codec.Decode(file, &im); });
        ASSERT_TRUE(ok);
        EXPECT_TRUE(HasShape(im, c.format, side, side, 1, 1));
        EXPECT_EQ(At(im, 3, 2, 0), (unsigned char)(10 * 3 + 40 * 2));
        if (peak < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
        const int64_t block = (int64_t)side * side * cFormat::BytesPerPixel(c.format);
        EXPECT_LE(peak, block + raster / 4);
        EXPECT_GE(peak, block);
    }
}

TEST(cCodecTiff, PicturesTheReaderCannotTakeAreRefusedBeforeAnyRaster)
{
    // 150-byte files announcing 23170 x 23170 pixels (2,147,395,600 bytes of
    // Rgba8) in one 16-byte strip, in layouts libtiff's RGBA reader refuses:
    // refused with its reason before the raster is made.
    const unsigned side = 23170;
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, unsigned>> layout;
    } cases[] = {
        {"32-bit float samples",
         {{258, 32}, {262, PHOTOMETRIC_MINISBLACK}, {277, 1}, {339, SAMPLEFORMAT_IEEEFP}}},
        {"32-bit integer samples",
         {{258, 32}, {262, PHOTOMETRIC_MINISBLACK}, {277, 1}, {339, SAMPLEFORMAT_UINT}}},
        {"ICCLab", {{258, 8}, {262, PHOTOMETRIC_ICCLAB}, {277, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int, unsigned>> shorts = c.layout;
        shorts.insert(shorts.end(), {{256, side}, {257, side}, {259, COMPRESSION_NONE}});
        std::vector<unsigned char> bytes = CraftTiff(shorts, {{273, 8}, {278, side}, {279, 16}}, 16);
        EXPECT_LE(bytes.size(), 150u);
        ExpectRefusedBeforeReading(bytes);
        EXPECT_TRUE(cCodecTiff_Warnings().Contains("can not handle")) << cCodecTiff_Warnings().c_str();
    }
}

namespace
{
// Bit (x, y from the top) of the JBIG fixtures: set (white) where
// (3x + 5y) % 7 < 3.
bool JbigBit(int x, int y)
{
    return (3 * x + 5 * y) % 7 < 3;
}

// A bilevel picture in one JBIG strip, written by libtiff. In fill order 1
// libtiff keeps the stream bit-reversed in the file, in fill order 2 as is.
std::vector<unsigned char> WriteJbig(int width, int height, uint16_t fillOrder,
                                     uint16_t photometric = PHOTOMETRIC_MINISBLACK)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, (uint32_t)width, (uint32_t)height, 1, 1, photometric, COMPRESSION_JBIG);
    TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, (uint32_t)height);
    const int rowBytes = (width + 7) / 8;
    std::vector<unsigned char> strip((size_t)rowBytes * height, 0);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (JbigBit(x, y)) strip[(size_t)y * rowBytes + x / 8] |= (unsigned char)(0x80 >> (x % 8));
    TIFFWriteEncodedStrip(tif, 0, strip.data(), (tmsize_t)strip.size());
    TIFFClose(tif);
    return TakeFile(path);
}

// The strip's 20-byte JBIG header: planes, then width and height big-endian.
struct JbigHeader
{
    unsigned planes;
    uint32_t columns, lines;
};

// Writes the header's fields into the one strip of a WriteJbig file, its
// byte count and offset too where given.
void PatchJbig(std::vector<unsigned char>& bytes, uint16_t fillOrder, const JbigHeader& h, int byteCount = -1,
               int64_t offset = -1)
{
    size_t strip = 0;
    ForEachEntry(bytes,
                 [&](int tag, int, unsigned, size_t at)
                 {
                     if (tag == TIFFTAG_STRIPOFFSETS) strip = GetU32(bytes, at + 8);
                     if (tag == TIFFTAG_STRIPOFFSETS && offset >= 0) PutU32(bytes, at + 8, (unsigned)offset);
                     if (tag == TIFFTAG_STRIPBYTECOUNTS && byteCount >= 0)
                         PutU32(bytes, at + 8, (unsigned)byteCount);
                 });
    ASSERT_GT(strip, 0u);
    unsigned char* header = &bytes[strip];
    if (fillOrder == FILLORDER_MSB2LSB) TIFFReverseBits(header, 20);
    header[2] = (unsigned char)h.planes;
    for (int i = 0; i < 4; i++)
    {
        header[4 + i] = (unsigned char)(h.columns >> (24 - 8 * i));
        header[8 + i] = (unsigned char)(h.lines >> (24 - 8 * i));
    }
    if (fillOrder == FILLORDER_MSB2LSB) TIFFReverseBits(header, 20);
}
} // namespace

TEST(cCodecTiff, JbigStripsAnnouncingMoreThanTheirStripAreRefusedBeforeDecoding)
{
    // libjbig decodes what the strip's own header announces; a 21 x 13
    // picture whose header says more, or two planes, or has no whole header,
    // is refused with one message before anything is decoded. Headers that
    // announce the strip itself decode, in either fill order.
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) GTEST_SKIP() << "libtiff without JBIG";
    const int width = 21, height = 13;
    const uint16_t reversed = FILLORDER_MSB2LSB, straight = FILLORDER_LSB2MSB;
    struct Case
    {
        const char* what;
        uint16_t fillOrder;
        JbigHeader header;
        bool decodes;
        int byteCount = -1;
        int64_t offset = -1;
        const char* message = "JBIG strip 0";
    } cases[] = {
        {"the strip itself", reversed, {1, width, height}, true},
        {"the strip itself, fill order 2", straight, {1, width, height}, true},
        {"4294967040 x 4294967040", reversed, {1, 4294967040u, 4294967040u}, false},
        {"4294967040 x 1", reversed, {1, 4294967040u, 1}, false},
        {"131072 x 131072", reversed, {1, 131072, 131072}, false},
        {"two planes", reversed, {2, width, height}, false},
        {"one line past the strip's rows", reversed, {1, width, height + 1}, false},
        {"one column past the picture, fill order 2", straight, {1, width + 1, height}, false},
        {"a strip of 19 bytes", reversed, {1, width, height}, false, 19},
        {"a strip past the end of the file",
         reversed,
         {1, width, height},
         false,
         -1,
         0x7FFF0000,
         "strip 0 lies past the end"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = WriteJbig(width, height, c.fillOrder);
        PatchJbig(bytes, c.fillOrder, c.header, c.byteCount, c.offset);
        if (!c.decodes)
        {
            ExpectRefusedBeforeReading(bytes);
            EXPECT_TRUE(cCodecTiff_Warnings().Contains(c.message)) << cCodecTiff_Warnings().c_str();
            continue;
        }
        cImage im;
        ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
        ASSERT_TRUE(HasShape(im, cFormat::R8, width, height, 1, 1));
        int mismatches = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                mismatches += At(im, x, y, 0) != (JbigBit(x, y) ? 255 : 0);
        EXPECT_EQ(mismatches, 0);
    }
}

namespace
{
// How a WriteJbig strip is turned into a stream of unknown length: the
// header announces lines (VLENGTH set or not) and a NEWLEN marker giving
// newLength follows the last stripe, or none where newLength is 0.
struct JbigNewLen
{
    uint32_t lines;
    bool vlength;
    uint32_t newLength;
    size_t padding = 0; // zero bytes of stripe data before the marker
};

// Rewrites the one strip of a WriteJbig file so, appended to the file.
void PutNewLen(std::vector<unsigned char>& bytes, uint16_t fillOrder, const JbigNewLen& n)
{
    size_t offsetAt = 0, countAt = 0;
    ForEachEntry(bytes,
                 [&](int tag, int, unsigned, size_t at)
                 {
                     if (tag == TIFFTAG_STRIPOFFSETS) offsetAt = at + 8;
                     if (tag == TIFFTAG_STRIPBYTECOUNTS) countAt = at + 8;
                 });
    ASSERT_TRUE(offsetAt > 0 && countAt > 0);
    const size_t from = GetU32(bytes, offsetAt);
    std::vector<unsigned char> stream(bytes.begin() + from, bytes.begin() + from + GetU32(bytes, countAt));
    ASSERT_GE(stream.size(), 22u);
    if (fillOrder == FILLORDER_MSB2LSB) TIFFReverseBits(stream.data(), (tmsize_t)stream.size());
    // libjbig's encoder ends every stripe with ESC SDNORM.
    ASSERT_EQ(stream[stream.size() - 2], 0xFF);
    ASSERT_EQ(stream.back(), 0x02);
    for (int i = 0; i < 4; i++)
        stream[8 + i] = (unsigned char)(n.lines >> (24 - 8 * i));
    if (n.vlength) stream[19] |= 0x20;
    stream.insert(stream.end(), n.padding, 0);
    if (n.newLength > 0)
        stream.insert(stream.end(),
                      {0xFF, 0x05, (unsigned char)(n.newLength >> 24), (unsigned char)(n.newLength >> 16),
                       (unsigned char)(n.newLength >> 8), (unsigned char)n.newLength});
    if (fillOrder == FILLORDER_MSB2LSB) TIFFReverseBits(stream.data(), (tmsize_t)stream.size());
    PutU32(bytes, offsetAt, (unsigned)bytes.size());
    PutU32(bytes, countAt, (unsigned)stream.size());
    bytes.insert(bytes.end(), stream.begin(), stream.end());
}
} // namespace

TEST(cCodecTiff, JbigStripsOfUnknownLengthTakeTheirNewLenHeight)
{
    // Fax-style streams announce a larger height, often 2^32 - 1, with
    // VLENGTH and give the real one in a NEWLEN marker after the last stripe:
    // libtiff hands libjbig only that (with or without VLENGTH), so they
    // decode exactly, in either fill order. With a NEWLEN that would grow the
    // height, with no NEWLEN, or with one past the 10 x 39 + 4096 bytes that
    // libtiff hands libjbig of a strip of more than 1 MiB, the announced
    // height counts and is refused (libjbig would abort the process on it).
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) GTEST_SKIP() << "libtiff without JBIG";
    struct Case
    {
        const char* what;
        int width, height;
        JbigNewLen stream;
        bool decodes;
    } cases[] = {
        {"21 x 13 announced as 2^32 - 1", 21, 13, {0xFFFFFFFFu, true, 13}, true},
        {"21 x 13 announced as 14", 21, 13, {14, true, 13}, true},
        {"300 x 200 announced as 2^32 - 1", 300, 200, {0xFFFFFFFFu, true, 200}, true},
        {"1023 x 5 announced as 2^32 - 1", 1023, 5, {0xFFFFFFFFu, true, 5}, true},
        {"without VLENGTH", 21, 13, {0xFFFFFFFFu, false, 13}, true},
        {"a NEWLEN that would grow the height", 21, 13, {14, true, 15}, false},
        {"2^32 - 1 without a NEWLEN", 21, 13, {0xFFFFFFFFu, true, 0}, false},
        {"2^32 - 256, its NEWLEN after 1.1 MB", 21, 13, {0xFFFFFF00u, true, 13, 1100000}, false},
    };
    for (uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (fillOrder == FILLORDER_MSB2LSB ? "" : ", fill order 2"));
            std::vector<unsigned char> bytes = WriteJbig(c.width, c.height, fillOrder);
            PutNewLen(bytes, fillOrder, c.stream);
            if (!c.decodes)
            {
                ExpectRefusedBeforeReading(bytes);
                EXPECT_TRUE(cCodecTiff_Warnings().Contains("JBIG strip 0")) << cCodecTiff_Warnings().c_str();
                continue;
            }
            cImage im;
            ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
            ASSERT_TRUE(HasShape(im, cFormat::R8, c.width, c.height, 1, 1));
            int mismatches = 0;
            for (int y = 0; y < c.height; y++)
                for (int x = 0; x < c.width; x++)
                    mismatches += At(im, x, y, 0) != (JbigBit(x, y) ? 255 : 0);
            EXPECT_EQ(mismatches, 0);
        }
}

TEST(cCodecTiff, JbigPagesOfOneStripReadAsTheLibraryReadsThem)
{
    // Pages as a converter writes them with JBIG: one strip of the whole
    // page, white is zero, in either fill order; a strip of any size reads
    // as libtiff's own reading reads it (libtiff's JBIG decoder gives only
    // whole strips).
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) GTEST_SKIP() << "libtiff without JBIG";
    for (const auto& [width, height] : {std::make_pair(1000, 700), std::make_pair(1728, 2200)})
        for (uint16_t fillOrder : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB})
        {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", fill order " +
                         std::to_string(fillOrder));
            const std::vector<unsigned char> bytes =
                WriteJbig(width, height, fillOrder, PHOTOMETRIC_MINISWHITE);
            cImage im;
            ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
            ASSERT_TRUE(HasShape(im, cFormat::R8, width, height, 1, 1));
            EXPECT_EQ(LibraryMismatches(bytes, im), 0);
            EXPECT_EQ(At(im, 1, 0, 0), JbigBit(1, 0) ? 0 : 255);
        }
}

TEST(cCodecTiff, JbigPictureOfManyStripsCostsNoLookAtEach)
{
    // libtiff's JBIG decoder refuses a picture of more than one strip before
    // reading any: 4096 one-row strips on one 400 KB stream of unknown
    // length are refused without copying the stream for each.
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) GTEST_SKIP() << "libtiff without JBIG";
    std::vector<unsigned char> one = WriteJbig(21, 13, FILLORDER_MSB2LSB);
    PutNewLen(one, FILLORDER_MSB2LSB, {0xFFFFFFFFu, true, 1, 400000});
    size_t from = 0, count = 0;
    ForEachEntry(one,
                 [&](int tag, int, unsigned, size_t at)
                 {
                     if (tag == TIFFTAG_STRIPOFFSETS) from = GetU32(one, at + 8);
                     if (tag == TIFFTAG_STRIPBYTECOUNTS) count = GetU32(one, at + 8);
                 });
    ASSERT_GT(count, 400000u);
    Directory d;
    d.data.assign(one.begin() + from, one.begin() + from + count);
    d.entries = {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, {21}},
                 {TIFFTAG_IMAGELENGTH, TIFF_LONG, {4096}},
                 {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {1}},
                 {TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_JBIG}},
                 {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {PHOTOMETRIC_MINISBLACK}},
                 {TIFFTAG_FILLORDER, TIFF_SHORT, {FILLORDER_MSB2LSB}},
                 {TIFFTAG_STRIPOFFSETS, TIFF_LONG, std::vector<uint64_t>(4096, 8)},
                 {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {1}},
                 {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {1}},
                 {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, std::vector<uint64_t>(4096, count)}};
    const int64_t total = ExpectRefused(Build(d), "strip 0 does not decode", TotalAllocated);
    if (total < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    EXPECT_LT(total, 4 << 20);
}

namespace
{
// libtiff calls the tag extender for every directory it sets up, reading or
// writing; armed, this one reports the given messages there, once, after
// skipping the given count of directories.
std::vector<std::string> g_Messages;
bool g_Armed = false;
int g_Skip = 0;
TIFFExtendProc g_NextExtender = nullptr;

void ReportMessages(TIFF* tif)
{
    if (g_NextExtender) g_NextExtender(tif);
    if (!g_Armed || g_Skip-- > 0) return;
    g_Armed = false;
    for (const std::string& m : g_Messages)
        TIFFWarning("t", "%s", m.c_str());
}
} // namespace

TEST(cCodecTiff, MessagesOfEveryCallAreCappedAndCountedInOrder)
{
    // Lines of 101 bytes with their "\r\n": forty fit in 4 KiB, and 32 of 128
    // fill it exactly. After one too long to keep, shorter ones are counted
    // too, never kept behind it. A decode and an encode alike.
    auto line = [](int i, size_t length)
    {
        std::string text = "message " + std::to_string(i) + " ";
        text.resize(length, '.');
        return text;
    };
    struct Case
    {
        const char* what;
        std::vector<std::string> messages;
        size_t kept;
    } cases[] = {{"a hundred of 101 bytes", {}, 40},
                 {"one too long among short ones", {}, 10},
                 {"4 KiB exactly", {}, 32}};
    for (int i = 0; i < 100; i++)
        cases[0].messages.push_back(line(i, 99));
    for (int i = 0; i < 16; i++)
        cases[1].messages.push_back(line(i, i == 10 ? 3100 : 99));
    for (int i = 0; i < 32; i++)
        cases[2].messages.push_back(line(i, 126));

    Fixture grey;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    const std::vector<unsigned char> file = WriteTiff(grey);
    cImage picture(cFormat::R8, 3, 2, 1, 1);
    FillPattern(&picture, 7, 1);
    // A decode's first look at the directory, before its arrays are read, is
    // kept quiet: the messages come with the reading that follows.
    struct Call
    {
        const char* what;
        int skip;
        std::function<bool()> run;
    } calls[] = {{"decode", 1,
                  [&]
                  {
                      cImage im;
                      return Decode(file, &im);
                  }},
                 {"encode", 0,
                  [&]
                  {
                      cFile out;
                      out.Name = "out.tif";
                      cCodecTiff codec;
                      return codec.Encode(picture, &out);
                  }}};
    g_NextExtender = TIFFSetTagExtender(ReportMessages);
    for (const Case& c : cases)
        for (const Call& call : calls)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + call.what);
            g_Messages = c.messages;
            g_Skip = call.skip;
            g_Armed = true;
            EXPECT_TRUE(call.run());
            EXPECT_FALSE(g_Armed);
            std::string expected;
            for (size_t i = 0; i < c.kept; i++)
                expected += c.messages[i] + "\r\n";
            if (c.kept < c.messages.size())
                expected += "... and " + std::to_string(c.messages.size() - c.kept) + " more messages\r\n";
            EXPECT_EQ(std::string(cCodecTiff_Warnings().c_str()), expected);
        }
    TIFFSetTagExtender(g_NextExtender);
}

namespace
{
// A 4-bit ThunderScan or 2-bit NeXT grey picture in 16 x 16 tiles, each of
// the raw bytes given, which libtiff writes as they stand (it only decodes
// these codecs).
std::vector<unsigned char> WriteRawTiles(int width, int height, uint16_t compression,
                                         const std::vector<unsigned char>& tile)
{
    ScratchFile path;
    TIFF* tif =
        OpenPicture(path, (uint32_t)width, (uint32_t)height, 1,
                    compression == COMPRESSION_THUNDERSCAN ? 4 : 2, PHOTOMETRIC_MINISBLACK, compression);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    for (uint32_t t = 0; t < TIFFNumberOfTiles(tif); t++)
        TIFFWriteRawTile(tif, t, const_cast<unsigned char*>(tile.data()), (tmsize_t)tile.size());
    TIFFClose(tif);
    return TakeFile(path);
}

// Sets the count of the first directory's entry for tag, leaving its value.
std::vector<unsigned char> WithCount(std::vector<unsigned char> bytes, int tag, unsigned count)
{
    ForEachEntry(bytes,
                 [&](int t, int, unsigned, size_t at)
                 {
                     if (t == tag) PutU32(bytes, at + 4, count);
                 });
    return bytes;
}

// A picture of 4 x 4 YCbCr blocks in strips of 8 rows, each byte of each
// strip its index times 7 plus 128, written as it stands.
std::vector<unsigned char> WriteYCbCrStrips(int width, int height, uint16_t compression)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, (uint32_t)width, (uint32_t)height, 3, 8, PHOTOMETRIC_YCBCR, compression,
                            PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 4, 4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
    std::vector<unsigned char> strip((size_t)TIFFStripSize(tif));
    for (size_t i = 0; i < strip.size(); i++)
        strip[i] = (unsigned char)(i * 7 + 128);
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); s++)
        TIFFWriteEncodedStrip(tif, s, strip.data(), (tmsize_t)strip.size());
    TIFFClose(tif);
    return TakeFile(path);
}

// A baseline JPEG of an RGB picture, 2 x 2 chroma blocks, as an old-style
// JPEG TIFF holds it whole behind its JPEGInterchangeFormat tag.
std::vector<unsigned char> JpegOf(int width, int height)
{
    std::vector<unsigned char> rows((size_t)width * height * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width * 3; x++)
            rows[(size_t)y * width * 3 + x] = (unsigned char)(10 * (x / 3) + 40 * y + x % 3);
    return WriteJpeg(rows, width, height, 3, JCS_RGB);
}

// Sets the count of the first directory's entry for tag in a file of either
// byte order, classic or BigTIFF, leaving its value.
void SetCountAnyLayout(std::vector<unsigned char>& b, int tag, uint64_t count)
{
    const bool motorola = b[0] == 'M', big = (motorola ? b[3] : b[2]) == 43;
    auto get = [&](size_t at, int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++)
            v |= (uint64_t)b[at + i] << 8 * (motorola ? bytes - 1 - i : i);
        return v;
    };
    auto put = [&](size_t at, int bytes, uint64_t v)
    {
        for (int i = 0; i < bytes; i++)
            b[at + i] = (unsigned char)(v >> 8 * (motorola ? bytes - 1 - i : i));
    };
    const size_t ifd = big ? get(8, 8) : get(4, 4);
    const uint64_t entries = big ? get(ifd, 8) : get(ifd, 2);
    for (uint64_t e = 0; e < entries; e++)
    {
        const size_t at = ifd + (big ? 8 + 20 * e : 2 + 12 * e);
        if ((int)get(at, 2) == tag) put(at + 4, big ? 8 : 4, count);
    }
}

} // namespace

TEST(cCodecTiff, PicturesWhoseDataIsNotThereAreRefusedBeforeAnyRaster)
{
    // Tiny files announcing up to 2 GiB of raster, and pictures nothing of
    // which libtiff can decode: each refused with one message saying why,
    // with no heap block of 1 MiB or more on the way.
    const unsigned side = 23170;
    const std::vector<std::pair<int, unsigned>> grey = {
        {256, side}, {257, side}, {258, 8}, {259, COMPRESSION_NONE}, {262, PHOTOMETRIC_MINISBLACK}, {277, 1}};
    std::vector<std::pair<int, unsigned>> rgba = grey;
    rgba[4].second = PHOTOMETRIC_RGB;
    rgba[5].second = 4;
    rgba.push_back({338, EXTRASAMPLE_UNASSALPHA});
    std::vector<std::pair<int, unsigned>> deflate = grey;
    deflate[3].second = COMPRESSION_ADOBE_DEFLATE;
    std::vector<unsigned char> zeros = DeflatedZeros(100);
    std::vector<unsigned char> deflated = CraftTiff(deflate, {{273, 8}, {278, side}, {279, 8}}, 8);
    std::copy(zeros.begin(), zeros.begin() + 8, deflated.begin() + 8);
    Fixture tiled;
    tiled.samples = 1;
    tiled.photometric = PHOTOMETRIC_MINISBLACK;
    tiled.tile = 16;
    const std::vector<unsigned char> tiles = WriteTiff(tiled, 37, 23);
    Fixture strips = tiled;
    strips.tile = 0;
    std::vector<unsigned char> firstStripShort = WriteTiff(strips, 37, 23);
    ForEachEntry(firstStripShort,
                 [&](int tag, int, unsigned, size_t at)
                 {
                     if (tag == TIFFTAG_STRIPBYTECOUNTS)
                         PutU32(firstStripShort, GetU32(firstStripShort, at + 8), 1);
                 });
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {"23170 x 23170 grey in one 8-byte strip", CraftTiff(grey, {{273, 8}, {278, side}, {279, 8}}, 8),
         "strip 0 lies past the end"},
        {"the same, the strip past the end of the file",
         CraftTiff(grey, {{273, 0x10000}, {278, side}, {279, side * side}}, 8), "strip 0 lies past the end"},
        {"23170 x 23170 straight RGBA in one 8-byte strip",
         CraftTiff(rgba, {{273, 8}, {278, side}, {279, 8}}, 8), "strip 0 lies past the end"},
        {"37 x 23 grey, its first strip one byte", firstStripShort, "strip 0 holds 1 of its 74 bytes"},
        {"23170 x 23170 grey in one 8-byte deflate strip", deflated, "strip 0 does not decode"},
        {"16000 x 16000 grey in 16 x 16 tiles, the arrays naming the first",
         CraftTiff({{256, 16000},
                    {257, 16000},
                    {258, 8},
                    {259, COMPRESSION_NONE},
                    {262, PHOTOMETRIC_MINISBLACK},
                    {277, 1},
                    {322, 16},
                    {323, 16}},
                   {{324, 8}, {325, 256}}, 256),
         "names 1 offsets and 1 byte counts of 1000000 tiles"},
        {"37 x 23 in tiles, the offsets naming the first", WithCount(tiles, TIFFTAG_TILEOFFSETS, 1),
         "names 1 offsets and 6 byte counts of 6 tiles"},
        {"37 x 23 in tiles, the byte counts naming the first", WithCount(tiles, TIFFTAG_TILEBYTECOUNTS, 1),
         "names 6 offsets and 1 byte counts of 6 tiles"},
        {"37 x 23 in ThunderScan tiles of one byte", WriteRawTiles(37, 23, COMPRESSION_THUNDERSCAN, {0}),
         "tile 0 does not decode"},
        {"37 x 23 in NeXT tiles of one byte", WriteRawTiles(37, 23, COMPRESSION_NEXT, {0}),
         "tile 0 does not decode"},
    };
    EXPECT_EQ(cases[0].bytes.size(), 130u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectRefusedBeforeReading(c.bytes);
        const std::string text = cCodecTiff_Warnings().c_str();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("refused"), std::string::npos) << text;
    }
}

TEST(cCodecTiff, ArraysAreCountedInTheDirectoryOfEveryLayout)
{
    // The directory's own counts, read from the file in either byte order,
    // classic or BigTIFF: tiles whose offsets name only the first are
    // refused, the same file with all of them read.
    for (const char* mode : {"w", "wb", "w8", "w8b"})
    {
        SCOPED_TRACE(mode);
        Fixture tiled;
        tiled.samples = 1;
        tiled.photometric = PHOTOMETRIC_MINISBLACK;
        tiled.tile = 16;
        tiled.mode = mode;
        std::vector<unsigned char> bytes = WriteTiff(tiled, 37, 23);
        const bool motorola = strchr(mode, 'b') != nullptr;
        ASSERT_EQ(bytes[0], motorola ? 'M' : 'I');
        ASSERT_EQ(bytes[motorola ? 3 : 2], strchr(mode, '8') ? 43 : 42);
        cImage im;
        ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
        EXPECT_EQ(At(im, 36, 22, 0), (unsigned char)(10 * 36 + 40 * 22));
        SetCountAnyLayout(bytes, TIFFTAG_TILEOFFSETS, 1);
        ExpectRefusedBeforeReading(bytes);
        EXPECT_TRUE(cCodecTiff_Warnings().Contains("names 1 offsets and 6 byte counts of 6 tiles"))
            << cCodecTiff_Warnings().c_str();
    }

    // One uncompressed strip of 60000 bytes, which libtiff reads as strips of
    // a row: the directory names the one it has.
    Fixture grey;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.rowsPerStrip = 200;
    cImage im;
    ASSERT_TRUE(Decode(WriteTiff(grey, 300, 200), &im)) << cCodecTiff_Warnings().c_str();
    int mismatches = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 300; x++)
            mismatches += At(im, x, y, 0) != (unsigned char)(10 * x + 40 * y);
    EXPECT_EQ(mismatches, 0);
}

TEST(cCodecTiff, PicturesWhoseFirstBlockDecodesReadAsTheLibraryReadsThem)
{
    // The first strip or tile is decoded on the side before the raster, as
    // the RGBA reader will (JPEG in RGB): pictures of each kind still read
    // as libtiff's own reader gives them, and a damaged later tile stays black.
    Fixture rgb;
    rgb.rowsPerStrip = 16;
    Fixture jpegStrips = rgb;
    jpegStrips.compression = COMPRESSION_JPEG;
    jpegStrips.photometric = PHOTOMETRIC_YCBCR;
    Fixture jpegTiles = jpegStrips;
    jpegTiles.tile = 16;
    Fixture oneLzwStrip = rgb;
    oneLzwStrip.compression = COMPRESSION_LZW;
    oneLzwStrip.rowsPerStrip = 1000;
    Fixture packBitsGrey;
    packBitsGrey.samples = 1;
    packBitsGrey.photometric = PHOTOMETRIC_MINISBLACK;
    packBitsGrey.compression = COMPRESSION_PACKBITS;
    Fixture deflateTiles = packBitsGrey;
    deflateTiles.compression = COMPRESSION_ADOBE_DEFLATE;
    deflateTiles.tile = 16;
    Fixture greyTiles = packBitsGrey;
    greyTiles.compression = COMPRESSION_NONE;
    greyTiles.tile = 16;
    const std::vector<unsigned char> whole = WriteTiff(greyTiles, 37, 23);
    std::vector<unsigned char> damaged = whole;
    ForEachEntry(damaged,
                 [&](int tag, int, unsigned count, size_t at)
                 {
                     if (tag == TIFFTAG_TILEOFFSETS)
                         PutU32(damaged, GetU32(damaged, at + 8) + 4 * (count - 1), 0x7FFF0000);
                 });
    const std::vector<unsigned char> jpeg = JpegOf(37, 23);
    const unsigned jpegBytes = (unsigned)jpeg.size();
    std::vector<unsigned char> oldStyle = CraftTiff(
        {{256, 37}, {257, 23}, {258, 8}, {259, COMPRESSION_OJPEG}, {262, PHOTOMETRIC_YCBCR}, {277, 3}},
        {{273, 8}, {278, 23}, {279, jpegBytes}, {513, 8}, {514, jpegBytes}}, jpeg.size());
    std::copy(jpeg.begin(), jpeg.end(), oldStyle.begin() + 8);
    // Old-style JPEG reads its stream itself, taking the byte count as a bound.
    std::vector<unsigned char> countPastTheEnd = oldStyle;
    ForEachEntry(countPastTheEnd,
                 [&](int tag, int, unsigned, size_t at)
                 {
                     if (tag == TIFFTAG_STRIPBYTECOUNTS) PutU32(countPastTheEnd, at + 8, jpegBytes + 100000);
                 });
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        int channels;
        bool lastTileBlack = false; // the reference is then the undamaged file
    } cases[] = {
        {"old-style JPEG", oldStyle, 3},
        {"old-style JPEG, its byte count past the end of the file", countPastTheEnd, 3},
        {"JPEG YCbCr strips", WriteTiff(jpegStrips, 37, 23), 3},
        {"JPEG YCbCr tiles", WriteTiff(jpegTiles, 37, 23), 3},
        {"one LZW strip", WriteTiff(oneLzwStrip, 37, 23), 3},
        {"PackBits grey strips", WriteTiff(packBitsGrey, 37, 23), 1},
        {"deflate grey tiles", WriteTiff(deflateTiles, 37, 23), 1},
        {"grey tiles, the last past the end of the file", damaged, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!TIFFIsCODECConfigured(COMPRESSION_JPEG) && strstr(c.what, "JPEG")) continue;
        cImage im;
        ASSERT_TRUE(Decode(c.bytes, &im)) << cCodecTiff_Warnings().c_str();
        uint32_t width = 0, height = 0;
        const std::vector<uint32_t> raster =
            LibraryRaster(c.lastTileBlack ? whole : c.bytes, &width, &height);
        ASSERT_EQ(raster.size(), 37u * 23u);
        ASSERT_TRUE(HasShape(im, c.channels == 1 ? cFormat::R8 : cFormat::Rgb8, 37, 23, 1, 1));
        int mismatches = 0;
        for (int y = 0; y < 23; y++) // from the top; both rasters are bottom first
            for (int x = 0; x < 37; x++)
                for (int ch = 0; ch < c.channels; ch++)
                {
                    const uint32_t pixel = raster[(size_t)(22 - y) * 37 + x];
                    const bool black = c.lastTileBlack && x >= 32 && y >= 16;
                    mismatches += At(im, x, y, ch) != (black ? 0 : (int)((pixel >> (8 * ch)) & 0xFF));
                }
        EXPECT_EQ(mismatches, 0);
    }

    // Compressed strips of 4 x 4 YCbCr blocks, a row of them an odd or an
    // even count, are read a line at a time before the raster: taken.
    for (uint16_t compression : {COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE})
        for (int width : {40, 44})
        {
            SCOPED_TRACE(std::to_string(compression) + ", " + std::to_string(width) + " wide");
            cImage im;
            EXPECT_TRUE(Decode(WriteYCbCrStrips(width, 30, compression), &im))
                << cCodecTiff_Warnings().c_str();
            EXPECT_TRUE(HasShape(im, cFormat::Rgb8, width, 30, 1, 1));
        }
}
