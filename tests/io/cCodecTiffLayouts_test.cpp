// TIFF codec, sample layouts: tiles cut by the picture's right and bottom
// edges read as the samples they hold (16-bit grey, grey + alpha, 4 x 4
// YCbCr among them) with orientation, palette and alpha as in strips; every
// orientation where the library shows it, a damaged block black where the
// orientation puts it; straight alpha read exactly in planar-separate and
// 16-bit RGBA, strips and tiles, 16-bit samples scaled alike whatever the
// alpha, fully transparent pixels clear through the conversion; a damaged
// block of straight alpha left black and the rest exact; grey + alpha in
// planes and 4 x 4 YCbCr strips read as the same samples in another layout;
// pictures none of whose blocks decode, or none of whose blocks have every
// plane, refused; tiles far wider than their picture read without a raster
// of their width, and tiles up to the picture's own raster read whole;
// RGB planes of one block each, of every alpha, read holding one plane;
// every plane's blocks decoded once; grey of 1, 2 and 4 bits as libtiff
// reads it. Fixtures are written by libtiff, every sample from one function, so the
// same tiles can be written at another size.
#include "io/cCodecTiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <tiffio.h>
#include <zlib.h>

#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"
#include "tests/io/cTiffTestKit.h"
#include "tests/support/cHeapFill.h"

using namespace quorl;
using namespace quorl::codectest;
using namespace quorl::tifftest;

namespace
{
struct Layout
{
    uint16_t samples = 4;
    uint16_t bits = 8;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t planar = PLANARCONFIG_CONTIG;
    int extraKind = EXTRASAMPLE_UNASSALPHA; // of the last sample; -1 for none
    uint16_t compression = COMPRESSION_NONE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint32_t tile = 0; // tile width and length; 0 for strips
    uint32_t rowsPerStrip = 3;
    uint16_t subsampling = 0;     // YCbCr chroma block side, both ways; 0 for none
    uint16_t subsamplingDown = 0; // its height where it differs; 0 for the same
    // Sample s of file pixel (x, y from the file's first row), in its bits;
    // asked for the tiles' padding too. Unset: every sample is 0.
    std::function<unsigned(int x, int y, int s)> sample;
    // This strip or tile (counted over every plane) holds a zlib stream of
    // half its bytes, zeros.
    int shortBlock = -1;
    // Every strip or tile of this plane holds such a stream.
    int shortPlane = -1;
    // Those streams hold noise in place of zeros, so that their bytes pass
    // deflate's bound and their first rows decode.
    bool noisyShortStreams = false;
    // The file then names this compression instead of the one written (0:
    // the one written), and its strips or tiles from the given one on
    // (counted over every plane) lie this far past the end.
    uint16_t namedCompression = 0;
    uint32_t offsetsPastTheEnd = 0;
    uint32_t firstPastTheEnd = 0;
};

// A layout of a table of cases, and what it is.
struct NamedLayout
{
    const char* what;
    Layout layout;
};

// Calls set on each value of the first directory's entry for the tag (SHORT
// or LONG values, in the entry or beyond it) and stores what it answers.
void PatchTag(std::vector<unsigned char>& b, uint16_t tag, const std::function<uint32_t(uint32_t)>& set)
{
    auto u16 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t ifd = u32(4);
    for (uint32_t i = 0, n = u16(ifd); i < n; i++)
    {
        const size_t entry = ifd + 2 + 12 * i;
        if (u16(entry) != tag) continue;
        const uint32_t size = u16(entry + 2) == TIFF_SHORT ? 2 : 4, count = u32(entry + 4);
        size_t at = count * size <= 4 ? entry + 8 : u32(entry + 8);
        for (uint32_t k = 0; k < count; k++, at += size)
        {
            const uint32_t v = set(size == 2 ? u16(at) : u32(at));
            for (uint32_t j = 0; j < size; j++)
                b[at + j] = (unsigned char)(v >> 8 * j);
        }
    }
}

// n bytes of noise, from a seed.
std::vector<unsigned char> Noise(size_t n, unsigned seed)
{
    std::vector<unsigned char> bytes(n);
    for (unsigned char& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = (unsigned char)(seed >> 24);
    }
    return bytes;
}

// A zlib stream of the bytes, as zlib writes them at its fastest (stored
// blocks where they do not compress).
std::vector<unsigned char> Deflated(const std::vector<unsigned char>& bytes)
{
    std::vector<unsigned char> stream(compressBound((uLong)bytes.size()));
    uLongf length = (uLongf)stream.size();
    EXPECT_EQ(compress2(stream.data(), &length, bytes.data(), (uLong)bytes.size(), 1), Z_OK);
    stream.resize(length);
    return stream;
}

// A stream of zeros (or noise) half the bytes a block should decode to.
std::vector<unsigned char> HalfAStream(size_t blockBytes, bool noisy)
{
    return Deflated(noisy ? Noise(blockBytes / 2, 5) : std::vector<unsigned char>(blockBytes / 2));
}

// The samples of one strip or tile of w x h file pixels at (x0, y0): one
// plane, or all samples of a pixel together; YCbCr blocks as the luma of a
// block row by row, then its two chroma samples.
std::vector<unsigned char> Pack(const Layout& l, int x0, int y0, int w, int h, int plane)
{
    std::vector<unsigned char> out;
    if (l.subsampling > 0)
    {
        const int b = l.subsampling, d = l.subsamplingDown ? l.subsamplingDown : l.subsampling;
        for (int by = 0; by < h; by += d)
            for (int bx = 0; bx < w; bx += b)
            {
                for (int j = 0; j < d; j++)
                    for (int i = 0; i < b; i++)
                        out.push_back((unsigned char)l.sample(x0 + bx + i, y0 + by + j, 0));
                out.push_back((unsigned char)l.sample(x0 + bx, y0 + by, 1));
                out.push_back((unsigned char)l.sample(x0 + bx, y0 + by, 2));
            }
        return out;
    }
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    const int first = separate ? plane : 0, count = separate ? 1 : l.samples;
    const size_t rowBytes = ((size_t)w * count * l.bits + 7) / 8;
    out.assign(rowBytes * h, 0);
    if (!l.sample) return out;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int s = 0; s < count; s++)
            {
                const unsigned v = l.sample(x0 + x, y0 + y, first + s);
                unsigned char* at = &out[y * rowBytes];
                const size_t n = (size_t)x * count + s;
                const uint16_t wide = (uint16_t)v;
                if (l.bits == 16)
                    memcpy(at + 2 * n, &wide, 2);
                else if (l.bits == 8)
                    at[n] = (unsigned char)v;
                else if (v)
                    at[n / 8] |= (unsigned char)(0x80 >> n % 8);
            }
    return out;
}

// Writes a width x height picture of the layout, then reads the file's bytes.
std::vector<unsigned char> WriteLayout(const Layout& l, uint32_t width, uint32_t height)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, width, height, l.samples, l.bits, l.photometric, l.compression, l.planar);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, l.orientation);
    if (l.subsampling > 0)
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, l.subsampling,
                     l.subsamplingDown ? l.subsamplingDown : l.subsampling);
    if (l.extraKind >= 0)
    {
        uint16_t kind = (uint16_t)l.extraKind;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (l.photometric == PHOTOMETRIC_PALETTE)
    {
        std::vector<uint16_t> r(256), g(256), b(256);
        for (int i = 0; i < 256; i++)
        {
            r[i] = (uint16_t)(i * 257);
            g[i] = (uint16_t)((255 - i) * 257);
            b[i] = (uint16_t)((i * 91 % 256) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    const int planes = l.planar == PLANARCONFIG_SEPARATE ? l.samples : 1;
    if (l.tile > 0)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, l.tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, l.tile);
        for (int p = 0; p < planes; p++)
            for (uint32_t y = 0; y < height; y += l.tile)
                for (uint32_t x = 0; x < width; x += l.tile)
                {
                    std::vector<unsigned char> tile = Pack(l, (int)x, (int)y, (int)l.tile, (int)l.tile, p);
                    EXPECT_EQ((tmsize_t)tile.size(), TIFFTileSize(tif));
                    const uint32_t index = TIFFComputeTile(tif, x, y, 0, (uint16_t)p);
                    if ((int)index == l.shortBlock || p == l.shortPlane)
                    {
                        const std::vector<unsigned char> stream =
                            HalfAStream(tile.size(), l.noisyShortStreams);
                        TIFFWriteRawTile(tif, index, (void*)stream.data(), (tmsize_t)stream.size());
                    }
                    else
                        TIFFWriteEncodedTile(tif, index, tile.data(), (tmsize_t)tile.size());
                }
    }
    else
    {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
        for (int p = 0; p < planes; p++)
            for (uint32_t y = 0; y < height; y += l.rowsPerStrip)
            {
                const uint32_t rows = height - y < l.rowsPerStrip ? height - y : l.rowsPerStrip;
                std::vector<unsigned char> strip = Pack(l, 0, (int)y, (int)width, (int)rows, p);
                const uint32_t index = TIFFComputeStrip(tif, y, (uint16_t)p);
                if ((int)index == l.shortBlock || p == l.shortPlane)
                {
                    const std::vector<unsigned char> stream = HalfAStream(strip.size(), l.noisyShortStreams);
                    TIFFWriteRawStrip(tif, index, (void*)stream.data(), (tmsize_t)stream.size());
                }
                else
                    TIFFWriteEncodedStrip(tif, index, strip.data(), (tmsize_t)strip.size());
            }
    }
    TIFFClose(tif);
    std::vector<unsigned char> bytes = TakeFile(path);
    if (l.namedCompression)
        PatchTag(bytes, TIFFTAG_COMPRESSION, [&](uint32_t) { return l.namedCompression; });
    if (l.offsetsPastTheEnd)
        PatchTag(bytes, l.tile ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS,
                 [&, index = 0u](uint32_t offset) mutable {
                     return index++ < l.firstPastTheEnd ? offset
                                                        : (uint32_t)bytes.size() + l.offsetsPastTheEnd;
                 });
    return bytes;
}

// The count of samples of the image that differ from want(x, y from the
// top, channel).
int64_t Mismatches(const cImage& im, const std::function<int(int x, int y, int c)>& want)
{
    const int channels = cFormat::ChannelCount(im.Format);
    int64_t count = 0;
    for (int y = 0; y < im.Height; y++)
        for (int x = 0; x < im.Width; x++)
            for (int c = 0; c < channels; c++)
                count += At(im, x, y, c) != want(x, y, c);
    return count;
}

// Reads two layouts of the same samples, which must read alike: the same
// format and every sample.
void ExpectReadAlike(const Layout& one, const Layout& other, uint32_t width, uint32_t height)
{
    cImage a, b;
    ASSERT_TRUE(Decode(WriteLayout(one, width, height), &a)) << cCodecTiff_Warnings().c_str();
    ASSERT_TRUE(Decode(WriteLayout(other, width, height), &b)) << cCodecTiff_Warnings().c_str();
    ASSERT_TRUE(HasShape(a, b.Format, (int)width, (int)height, 1, 1));
    EXPECT_EQ(Mismatches(a, [&](int x, int y, int ch) { return At(b, x, y, ch); }), 0);
}

// RGB of the given samples, no alpha, in deflate strips.
Layout RgbDeflateStrips(const std::function<unsigned(int x, int y, int s)>& sample)
{
    Layout rgb;
    rgb.samples = 3;
    rgb.extraKind = -1;
    rgb.compression = COMPRESSION_ADOBE_DEFLATE;
    rgb.sample = sample;
    return rgb;
}

// RGB of the given samples in deflate strips, first of the list, then the
// same in planes, as grey + alpha in planes and bottom right first: the
// ways of converting a block that every test of slicing covers.
std::vector<NamedLayout> SlicedLayouts(const std::function<unsigned(int x, int y, int s)>& sample)
{
    const Layout rgb = RgbDeflateStrips(sample);
    Layout planes = rgb;
    planes.planar = PLANARCONFIG_SEPARATE;
    Layout greyPlanes = planes;
    greyPlanes.samples = 2;
    greyPlanes.photometric = PHOTOMETRIC_MINISBLACK;
    greyPlanes.extraKind = EXTRASAMPLE_UNASSALPHA;
    Layout mirrored = rgb;
    mirrored.orientation = ORIENTATION_BOTRIGHT;
    return {{"RGB", rgb},
            {"RGB in planes", planes},
            {"grey + alpha in planes", greyPlanes},
            {"RGB, bottom right first", mirrored}};
}

// Colours that premultiplication would change, under every alpha 0..255.
unsigned Translucent(int x, int y, int s)
{
    switch (s)
    {
    case 0:
        return (31 * x + 17 * y) & 255;
    case 1:
        return (3 * x + 101 * y + 50) & 255;
    case 2:
        return (255 - 5 * x - y) & 255;
    default:
        return (x + 37 * y) & 255;
    }
}
} // namespace

TEST(cCodecTiffLayouts, TilesCutByThePicturesEdgesReadAsTheSamplesTheyHold)
{
    // The width and height cut the last tile column and row. Grey and grey +
    // alpha read as the grey samples (16-bit ones a multiple of 257, so any
    // scaling to 8 bits gives the same value); YCbCr reads as the same tiles
    // in a picture of whole tiles.
    Layout grey16;
    grey16.samples = 1;
    grey16.bits = 16;
    grey16.photometric = PHOTOMETRIC_MINISBLACK;
    grey16.extraKind = -1;
    grey16.tile = 16;
    grey16.sample = [](int x, int y, int) { return ((7u * x + 13u * y) & 255) * 257; };
    Layout grey16Big = grey16;
    grey16Big.tile = 64;
    grey16Big.compression = COMPRESSION_ADOBE_DEFLATE;
    Layout greyAlpha;
    greyAlpha.samples = 2;
    greyAlpha.photometric = PHOTOMETRIC_MINISBLACK;
    greyAlpha.extraKind = EXTRASAMPLE_UNASSALPHA;
    greyAlpha.compression = COMPRESSION_LZW;
    greyAlpha.tile = 16;
    greyAlpha.sample = [](int x, int y, int s) { return s == 0 ? (7u * x + 13u * y) & 255 : 255u; };
    Layout greyAlphaPlain = greyAlpha;
    greyAlphaPlain.compression = COMPRESSION_NONE;
    Layout ycbcr;
    ycbcr.samples = 3;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.extraKind = -1;
    ycbcr.subsampling = 4;
    ycbcr.tile = 16;
    ycbcr.sample = [](int x, int y, int s) {
        return s == 0 ? (5u * x + 9u * y) & 255 : s == 1 ? (90u + 3 * x) & 255 : (200u - 2 * y) & 255;
    };
    struct Case
    {
        const char* what;
        Layout layout;
        uint32_t width, height;
        cFormat::Enum format;
    } cases[] = {
        {"16-bit grey, 20 x 16 in 16 x 16 tiles", grey16, 20, 16, cFormat::R8},
        {"16-bit grey, 37 x 23 in 16 x 16 tiles", grey16, 37, 23, cFormat::R8},
        {"16-bit grey, 300 x 200 in 64 x 64 deflate tiles", grey16Big, 300, 200, cFormat::R8},
        {"16-bit grey, 10 x 12 in one 16 x 16 tile", grey16, 10, 12, cFormat::R8},
        {"grey + alpha, 37 x 23 in 16 x 16 LZW tiles", greyAlpha, 37, 23, cFormat::Rgb8},
        {"grey + alpha, 20 x 40 in 16 x 16 tiles", greyAlphaPlain, 20, 40, cFormat::Rgb8},
        {"grey + alpha, 5 x 30 in 16 x 16 tiles", greyAlphaPlain, 5, 30, cFormat::Rgb8},
        {"4 x 4 YCbCr, 40 x 23 in 16 x 16 tiles", ycbcr, 40, 23, cFormat::Rgb8},
        {"4 x 4 YCbCr, 24 x 36 in 16 x 16 tiles", ycbcr, 24, 36, cFormat::Rgb8},
        {"4 x 4 YCbCr, 12 x 10 in one 16 x 16 tile", ycbcr, 12, 10, cFormat::Rgb8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        ASSERT_TRUE(Decode(WriteLayout(c.layout, c.width, c.height), &im));
        ASSERT_TRUE(HasShape(im, c.format, (int)c.width, (int)c.height, 1, 1));
        if (c.layout.photometric != PHOTOMETRIC_YCBCR)
        {
            EXPECT_EQ(Mismatches(im, [&](int x, int y, int) { return (7 * x + 13 * y) & 255; }), 0);
            continue;
        }
        const uint32_t whole = (c.width + 15) / 16 * 16, wholeHeight = (c.height + 15) / 16 * 16;
        cImage padded;
        ASSERT_TRUE(Decode(WriteLayout(c.layout, whole, wholeHeight), &padded));
        ASSERT_TRUE(HasShape(padded, c.format, (int)whole, (int)wholeHeight, 1, 1));
        EXPECT_EQ(Mismatches(im, [&](int x, int y, int ch) { return At(padded, x, y, ch); }), 0);
    }
}

TEST(cCodecTiffLayouts, TilesKeepTheOrientationPaletteAndAlphaOfTheSameSamplesInStrips)
{
    // 16 x 16 tiles against the same samples in strips of 3 rows, which the
    // library reads whole: every orientation, and the layouts whose tiles it
    // always read right; 37 x 23, and 11 x 7 in one tile.
    Layout rgb;
    rgb.samples = 3;
    rgb.extraKind = -1;
    rgb.tile = 16;
    rgb.sample = [](int x, int y, int s) { return (31u * x + 17u * y + 85u * s) & 255; };
    Layout grey = rgb;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    Layout palette = grey;
    palette.photometric = PHOTOMETRIC_PALETTE;
    Layout associated = rgb;
    associated.samples = 4;
    associated.extraKind = EXTRASAMPLE_ASSOCALPHA;
    associated.compression = COMPRESSION_LZW;
    Layout straightGrey16 = grey;
    straightGrey16.samples = 2;
    straightGrey16.bits = 16;
    straightGrey16.extraKind = EXTRASAMPLE_UNASSALPHA;
    straightGrey16.sample = [](int x, int y, int s)
    { return s == 0 ? ((31u * x + 17u * y) & 255) * 257 : 65535u; };
    struct Case
    {
        std::string what;
        Layout layout;
    };
    std::vector<Case> cases = {{"grey", grey},
                               {"palette", palette},
                               {"associated RGBA", associated},
                               {"16-bit grey + alpha", straightGrey16}};
    for (uint16_t o = ORIENTATION_TOPLEFT; o <= ORIENTATION_LEFTBOT; o++)
    {
        Layout turned = rgb;
        turned.orientation = o;
        cases.push_back({"RGB, orientation " + std::to_string(o), turned});
    }
    for (const Case& c : cases)
        for (uint32_t width : {37u, 11u})
        {
            SCOPED_TRACE(c.what + ", " + std::to_string(width) + " wide");
            const uint32_t height = width == 37 ? 23 : 7;
            Layout strips = c.layout;
            strips.tile = 0;
            cImage tiled, whole;
            ASSERT_TRUE(Decode(WriteLayout(c.layout, width, height), &tiled));
            ASSERT_TRUE(Decode(WriteLayout(strips, width, height), &whole));
            ASSERT_TRUE(HasShape(tiled, whole.Format, (int)width, (int)height, 1, 1));
            EXPECT_EQ(PixelsOf(tiled), PixelsOf(whole));
        }
}

TEST(cCodecTiffLayouts, StraightAlphaReadsExactlyInEveryRgbaLayout)
{
    // Alpha 0..255 with colours that do not follow it; 16-bit samples are the
    // 8-bit ones times 257. Any trip through premultiplied values shows.
    Layout separate;
    separate.planar = PLANARCONFIG_SEPARATE;
    separate.sample = Translucent;
    Layout separateTiles = separate;
    separateTiles.tile = 16;
    Layout separateLzwTiles = separateTiles;
    separateLzwTiles.compression = COMPRESSION_LZW;
    Layout wide;
    wide.bits = 16;
    wide.sample = [](int x, int y, int s) { return Translucent(x, y, s) * 257; };
    Layout wideTiles = wide;
    wideTiles.tile = 16;
    Layout wideSeparate = wide;
    wideSeparate.planar = PLANARCONFIG_SEPARATE;
    wideSeparate.compression = COMPRESSION_ADOBE_DEFLATE;
    Layout wideSeparateTiles = wideSeparate;
    wideSeparateTiles.tile = 16;
    const NamedLayout cases[] = {
        {"8-bit separate strips", separate},
        {"8-bit separate tiles", separateTiles},
        {"8-bit separate LZW tiles", separateLzwTiles},
        {"16-bit strips", wide},
        {"16-bit tiles", wideTiles},
        {"16-bit separate deflate strips", wideSeparate},
        {"16-bit separate deflate tiles", wideSeparateTiles},
    };
    for (const NamedLayout& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        ASSERT_TRUE(Decode(WriteLayout(c.layout, 37, 23), &im));
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, 37, 23, 1, 1));
        EXPECT_EQ(Mismatches(im, [](int x, int y, int ch) { return (int)Translucent(x, y, ch); }), 0);
    }
}

TEST(cCodecTiffLayouts, SixteenBitSamplesScaleAlikeWhateverTheAlpha)
{
    // Every 16-bit value in each channel: straight alpha reads as the same
    // samples marked associated, which the library scales itself.
    Layout straight;
    straight.bits = 16;
    straight.rowsPerStrip = 16;
    straight.sample = [](int x, int y, int s)
    {
        const unsigned v = (unsigned)y * 256 + x;
        return (s == 0 ? v : s == 1 ? 65535 - v : s == 2 ? v * 7 : v * 3 + 1) & 65535;
    };
    Layout straightTiles = straight;
    straightTiles.tile = 64;
    Layout straightSeparate = straight;
    straightSeparate.planar = PLANARCONFIG_SEPARATE;
    for (const Layout& l : {straight, straightTiles, straightSeparate})
    {
        SCOPED_TRACE(l.tile ? "tiles" : l.planar == PLANARCONFIG_SEPARATE ? "separate strips" : "strips");
        Layout associated = l;
        associated.extraKind = EXTRASAMPLE_ASSOCALPHA;
        cImage a, b;
        ASSERT_TRUE(Decode(WriteLayout(l, 256, 256), &a));
        ASSERT_TRUE(Decode(WriteLayout(associated, 256, 256), &b));
        ASSERT_TRUE(HasShape(a, cFormat::Rgba8, 256, 256, 1, 1));
        ASSERT_TRUE(HasShape(b, cFormat::Rgba8, 256, 256, 1, 1));
        EXPECT_EQ(PixelsOf(a), PixelsOf(b));
    }
}

TEST(cCodecTiffLayouts, DamagedBlockOfStraightAlphaStaysBlackAndTheRestReadsExactly)
{
    // 37 x 23 in deflate strips of 4 rows or 16 x 16 tiles, every layout of
    // straight alpha; one later strip or tile (of the alpha plane too)
    // decodes to half its bytes, zeros. The picture still decodes: that
    // block's pixels read 0 in every channel, every other sample is the
    // file's, and the messages name the block.
    struct Case
    {
        const char* what;
        uint16_t bits, planar;
        uint32_t tile;
        int damaged; // strip or tile index, counted over the planes
        int x0, y0, x1, y1;
    } cases[] = {
        {"8-bit strips", 8, PLANARCONFIG_CONTIG, 0, 2, 0, 8, 37, 12},
        {"8-bit tiles", 8, PLANARCONFIG_CONTIG, 16, 1, 16, 0, 32, 16},
        {"8-bit separate strips", 8, PLANARCONFIG_SEPARATE, 0, 3, 0, 12, 37, 16},
        {"8-bit separate tiles", 8, PLANARCONFIG_SEPARATE, 16, 1, 16, 0, 32, 16},
        {"8-bit separate tiles, alpha plane", 8, PLANARCONFIG_SEPARATE, 16, 3 * 6 + 4, 16, 16, 32, 23},
        {"16-bit strips", 16, PLANARCONFIG_CONTIG, 0, 5, 0, 20, 37, 23},
        {"16-bit tiles", 16, PLANARCONFIG_CONTIG, 16, 1, 16, 0, 32, 16},
        {"16-bit separate strips", 16, PLANARCONFIG_SEPARATE, 0, 6 + 1, 0, 4, 37, 8},
        {"16-bit separate tiles", 16, PLANARCONFIG_SEPARATE, 16, 2 * 6 + 5, 32, 16, 37, 23},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Layout l;
        l.bits = c.bits;
        l.planar = c.planar;
        l.tile = c.tile;
        l.rowsPerStrip = 4;
        l.compression = COMPRESSION_ADOBE_DEFLATE;
        l.sample = [&](int x, int y, int s) { return Translucent(x, y, s) * (c.bits == 16 ? 257 : 1); };
        l.shortBlock = c.damaged;
        cImage im;
        ASSERT_TRUE(Decode(WriteLayout(l, 37, 23), &im));
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, 37, 23, 1, 1));
        auto inside = [&](int x, int y) { return x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1; };
        EXPECT_EQ(Mismatches(im, [&](int x, int y, int ch)
                             { return inside(x, y) ? 0 : (int)Translucent(x, y, ch); }),
                  0);
        const std::string named =
            std::string(c.tile ? "Tile " : "Strip ") + std::to_string(c.damaged) + " cannot be read";
        EXPECT_TRUE(cCodecTiff_Warnings().Contains(named.c_str())) << cCodecTiff_Warnings().c_str();
    }
}

TEST(cCodecTiffLayouts, TilesFarWiderThanTheirPictureTakeNoRasterOfTheirWidth)
{
    // A 16 x 16 bilevel picture in one tile of 4194304 x 16 (8 MiB, within
    // the tile limit), its bits differing by row and column: an RGBA raster
    // of the whole tile would take 256 MiB. The tile is converted cut to the
    // picture, each row found past the rest of the tile's row, and beside
    // the tile itself only a small band is taken.
    ScratchFile path;
    TIFF* tif = OpenPicture(path, 16, 16, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 4194304u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    const tmsize_t tileBytes = TIFFTileSize(tif);
    auto bit = [](int x, int y) { return (3 * x + 5 * y) % 7 < 3 || x == y; };
    std::vector<unsigned char> tile((size_t)tileBytes, 0);
    const size_t rowBytes = (size_t)tileBytes / 16;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (bit(x, y)) tile[y * rowBytes + x / 8] |= (unsigned char)(0x80 >> (x % 8));
    TIFFWriteEncodedTile(tif, 0, tile.data(), tileBytes);
    TIFFClose(tif);
    const std::vector<unsigned char> bytes = TakeFile(path);
    cImage im;
    bool ok = false;
    const int64_t peak = PeakHeld([&] { ok = Decode(bytes, &im); });
    ASSERT_TRUE(ok);
    ASSERT_TRUE(HasShape(im, cFormat::R8, 16, 16, 1, 1));
    EXPECT_EQ(Mismatches(im, [&](int x, int y, int) { return bit(x, y) ? 0 : 255; }), 0); // min-is-white
    if (peak < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    EXPECT_LT(peak, tileBytes + (2 << 20));
}

TEST(cCodecTiffLayouts, GreyAndAlphaInPlanesReadAsTheSameSamplesTogether)
{
    // Alpha 1..254 under every grey; the library premultiplies the grey of
    // a separate alpha plane. Strips and tiles in planes read as the same
    // samples together, which read as the grey itself (16-bit by its high
    // byte, inverted for min-is-white).
    Layout strips;
    strips.samples = 2;
    strips.photometric = PHOTOMETRIC_MINISBLACK;
    strips.planar = PLANARCONFIG_SEPARATE;
    strips.sample = [](int x, int y, int s)
    { return s == 0 ? (7u * x + 13u * y) & 255 : 1u + (5u * x + 11u * y) % 254; };
    Layout tiles = strips;
    tiles.tile = 16;
    tiles.compression = COMPRESSION_LZW;
    Layout wide = strips;
    wide.bits = 16;
    wide.compression = COMPRESSION_ADOBE_DEFLATE;
    wide.sample = [](int x, int y, int s)
    { return s == 0 ? (2741u * x + 977u * y) & 65535 : 257u + (1283u * x + 11u * y) % 64764; };
    Layout wideTiles = wide;
    wideTiles.tile = 16;
    Layout white = tiles;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    const NamedLayout cases[] = {{"8-bit strips", strips},
                                 {"8-bit LZW tiles", tiles},
                                 {"16-bit deflate strips", wide},
                                 {"16-bit deflate tiles", wideTiles},
                                 {"8-bit min-is-white tiles", white}};
    for (const NamedLayout& c : cases)
    {
        SCOPED_TRACE(c.what);
        Layout together = c.layout;
        together.planar = PLANARCONFIG_CONTIG;
        cImage separate, contig;
        ASSERT_TRUE(Decode(WriteLayout(c.layout, 37, 23), &separate));
        ASSERT_TRUE(Decode(WriteLayout(together, 37, 23), &contig));
        ASSERT_TRUE(HasShape(separate, cFormat::Rgb8, 37, 23, 1, 1));
        ASSERT_TRUE(HasShape(contig, cFormat::Rgb8, 37, 23, 1, 1));
        EXPECT_EQ(Mismatches(separate, [&](int x, int y, int ch) { return At(contig, x, y, ch); }), 0);
        const Layout& l = c.layout;
        EXPECT_EQ(Mismatches(contig,
                             [&](int x, int y, int)
                             {
                                 const int grey = (int)(l.sample(x, y, 0) >> (l.bits - 8));
                                 return l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - grey : grey;
                             }),
                  0);
    }
}

TEST(cCodecTiffLayouts, SubsampledYCbCrStripsReadAsTheSameSamplesInTiles)
{
    // 4 x 4 YCbCr in strips of 8 rows: widths whose rows hold an odd number
    // of blocks (41-44, 297-300) and an even one (37, 40), uncompressed, LZW
    // and deflate, against the same samples in 16 x 16 tiles.
    Layout strips;
    strips.samples = 3;
    strips.photometric = PHOTOMETRIC_YCBCR;
    strips.extraKind = -1;
    strips.subsampling = 4;
    strips.rowsPerStrip = 8;
    strips.sample = [](int x, int y, int s) {
        return s == 0 ? (5u * x + 9u * y) & 255 : s == 1 ? (90u + 3 * x + y) & 255 : (200u - 2 * y + x) & 255;
    };
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE})
        for (uint32_t width : {37u, 40u, 41u, 42u, 43u, 44u, 297u, 298u, 299u, 300u})
        {
            SCOPED_TRACE("compression " + std::to_string(compression) + ", " + std::to_string(width) +
                         " wide");
            const uint32_t height = width < 100 ? 30 : 200;
            Layout l = strips;
            l.compression = compression;
            Layout tiles = l;
            tiles.tile = 16;
            cImage a, b;
            ASSERT_TRUE(Decode(WriteLayout(l, width, height), &a));
            ASSERT_TRUE(Decode(WriteLayout(tiles, width, height), &b));
            ASSERT_TRUE(HasShape(a, cFormat::Rgb8, (int)width, (int)height, 1, 1));
            ASSERT_TRUE(HasShape(b, cFormat::Rgb8, (int)width, (int)height, 1, 1));
            EXPECT_EQ(Mismatches(a, [&](int x, int y, int ch) { return At(b, x, y, ch); }), 0);
        }
}

TEST(cCodecTiffLayouts, PictureInOneBlockReadsAsTheSameSamplesInSmallBlocks)
{
    // 300 x 1002 in one strip or one 1024 x 1024 tile, converted a slice of
    // the block at a time, against the same samples in strips of 3 rows and
    // 16 x 16 tiles: every way a block is converted (the reader's own,
    // samples together or in planes, 4 x 4 YCbCr, straight alpha, grey in
    // planes), and a flipped orientation.
    // No period of 256 rows, which a slice repeated would hide.
    std::vector<NamedLayout> cases =
        SlicedLayouts([](int x, int y, int s) { return (31u * x + 17u * y + 85u * s + y / 100u) & 255; });
    const Layout rgb = cases[0].layout;
    Layout ycbcr = rgb;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.subsampling = 4;
    ycbcr.rowsPerStrip = 8;
    Layout straight = rgb;
    straight.samples = 4;
    straight.extraKind = EXTRASAMPLE_UNASSALPHA;
    straight.planar = PLANARCONFIG_SEPARATE;
    cases.push_back({"4 x 4 YCbCr", ycbcr});
    cases.push_back({"straight alpha in planes", straight});
    const uint32_t width = 300, height = 1002;
    for (const NamedLayout& c : cases)
        for (bool tiled : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (tiled ? ", one tile" : ", one strip"));
            Layout one = c.layout, small = c.layout;
            one.tile = tiled ? 1024 : 0;
            one.rowsPerStrip = height;
            small.tile = tiled ? 16 : 0;
            ExpectReadAlike(one, small, width, height);
        }
}

TEST(cCodecTiffLayouts, RowsWiderThanTheBandReadAsTheSameSamplesInSmallBlocks)
{
    // 300000 x 4 in one strip, each row converted a slice of columns at a
    // time, against the same samples in 16 x 16 tiles: every way a block is
    // converted (packed bilevel, grey, samples together or in planes, 2 x 2,
    // 2 x 1 and 1 x 2 YCbCr, grey in planes, straight alpha) and a mirrored
    // orientation.
    // No period of a slice's width, which a slice repeated would hide.
    std::vector<NamedLayout> cases =
        SlicedLayouts([](int x, int y, int s) { return (31u * x + 17u * y + 85u * s + x / 1000u) & 255; });
    const Layout rgb = cases[0].layout;
    Layout bilevel = rgb;
    bilevel.samples = 1;
    bilevel.bits = 1;
    bilevel.photometric = PHOTOMETRIC_MINISWHITE;
    bilevel.sample = [](int x, int y, int) { return (3u * x + 5u * y + x / 1000u) % 7 < 3 ? 1u : 0u; };
    Layout grey = rgb;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    Layout ycbcr = rgb;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.subsampling = 2;
    Layout ycbcrAcross = ycbcr;
    ycbcrAcross.subsamplingDown = 1;
    Layout ycbcrDown = ycbcr;
    ycbcrDown.subsampling = 1;
    ycbcrDown.subsamplingDown = 2;
    Layout straight = rgb;
    straight.samples = 4;
    straight.extraKind = EXTRASAMPLE_UNASSALPHA;
    cases.push_back({"bilevel", bilevel});
    cases.push_back({"grey", grey});
    cases.push_back({"2 x 2 YCbCr", ycbcr});
    cases.push_back({"2 x 1 YCbCr", ycbcrAcross});
    cases.push_back({"1 x 2 YCbCr", ycbcrDown});
    cases.push_back({"straight alpha", straight});
    const uint32_t width = 300000, height = 4;
    for (const NamedLayout& c : cases)
    {
        SCOPED_TRACE(c.what);
        Layout one = c.layout, small = c.layout;
        one.rowsPerStrip = height;
        small.tile = 16;
        ExpectReadAlike(one, small, width, height);
    }
}

TEST(cCodecTiffLayouts, WideRowTakesTheImageTheBlockAndABoundedBand)
{
    // 8000000 x 1 grey in one deflate strip: beside the 8 MB image only the
    // 8 MB block and a band of about 1 MiB, never a raster of the row.
    Layout grey;
    grey.samples = 1;
    grey.extraKind = -1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.compression = COMPRESSION_ADOBE_DEFLATE;
    grey.rowsPerStrip = 1;
    grey.sample = [](int x, int, int) { return (7u * x + x / 5000u) & 255; };
    const uint32_t width = 8000000;
    const std::vector<unsigned char> bytes = WriteLayout(grey, width, 1);
    cImage im;
    bool ok = false;
    const int64_t peak = PeakHeld([&] { ok = Decode(bytes, &im); });
    ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
    ASSERT_TRUE(HasShape(im, cFormat::R8, (int)width, 1, 1, 1));
    EXPECT_EQ(Mismatches(im, [&](int x, int y, int ch) { return (int)grey.sample(x, y, ch); }), 0);
    if (peak < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    EXPECT_LT(peak, 2 * (int64_t)width + (3 << 20));
}

TEST(cCodecTiffLayouts, StraightAlphaIsUndoneOnEveryConvertedOrientation)
{
    // Straight RGBA not top row first goes through the reader's conversion,
    // which premultiplies: bottom first, left or right, in strips and tiles,
    // each colour within 1 of its sample (alpha 128..255 keeps the round
    // trip within 1) and alpha exact.
    auto sample = [](int x, int y, int s)
    { return s == 3 ? 128u + ((x + 37u * y) & 127) : Translucent(x, y, s); };
    const uint32_t width = 37, height = 23;
    for (uint16_t orientation : {ORIENTATION_BOTLEFT, ORIENTATION_BOTRIGHT})
        for (uint32_t tile : {0u, 16u})
        {
            SCOPED_TRACE(std::to_string(orientation) + (tile ? ", tiles" : ", strips"));
            Layout l;
            l.orientation = orientation;
            l.tile = tile;
            l.compression = COMPRESSION_LZW;
            l.sample = sample;
            cImage im;
            ASSERT_TRUE(Decode(WriteLayout(l, width, height), &im)) << cCodecTiff_Warnings().c_str();
            ASSERT_TRUE(HasShape(im, cFormat::Rgba8, (int)width, (int)height, 1, 1));
            int64_t off = 0;
            for (int y = 0; y < (int)height; y++)
                for (int x = 0; x < (int)width; x++)
                {
                    // The file's first row is the bottom one; its first column the right one too.
                    const int fx = orientation == ORIENTATION_BOTRIGHT ? (int)width - 1 - x : x;
                    const int fy = (int)height - 1 - y;
                    for (int c = 0; c < 4; c++)
                    {
                        const int d = At(im, x, y, c) - (int)sample(fx, fy, c);
                        off += c == 3 ? d != 0 : d < -1 || d > 1;
                    }
                }
            EXPECT_EQ(off, 0);
        }
}

TEST(cCodecTiffLayouts, PictureNoBlockOfWhichCanBeReadIsRefused)
{
    // 37 x 23 grey in six 16 x 16 tiles or eight strips of 3 rows that the
    // library cannot decode: ThunderScan (4-bit) and NeXT (2-bit) data one
    // row short of each block, or data past the end. Refused, in each way of
    // reading (whole tiles, a tile cut at the picture's edge, straight
    // alpha, whose 8-bit samples NeXT does not take), all before any
    // raster: the first block, and the first block of every other plane of
    // a picture whose first plane is there. The same picture with
    // one later block damaged reads, that block black and the rest as the
    // file holds it.
    Layout tiles;
    tiles.samples = 1;
    tiles.photometric = PHOTOMETRIC_MINISBLACK;
    tiles.extraKind = -1;
    tiles.tile = 16;
    tiles.compression = COMPRESSION_ADOBE_DEFLATE;
    tiles.sample = [](int x, int y, int) { return (7u * x + 13u * y) & 255; };
    Layout strips = tiles;
    strips.tile = 0;
    // Uncompressed zeros: ThunderScan reads them as empty runs, NeXT as
    // literal rows one byte longer than the row.
    Layout thunder = tiles;
    thunder.bits = 4;
    thunder.compression = COMPRESSION_NONE;
    thunder.sample = nullptr;
    thunder.namedCompression = COMPRESSION_THUNDERSCAN;
    Layout next = thunder;
    next.bits = 2;
    next.namedCompression = COMPRESSION_NEXT;
    Layout nextStrips = next;
    nextStrips.tile = 0;
    Layout nextCut = next; // one tile whose raster exceeds 64 MiB and the picture's
    nextCut.tile = 4112;
    Layout pastTiles = tiles;
    pastTiles.offsetsPastTheEnd = 1000;
    Layout pastStrips = strips;
    pastStrips.offsetsPastTheEnd = 1000;
    Layout straight = strips;
    straight.samples = 4;
    straight.photometric = PHOTOMETRIC_RGB;
    straight.extraKind = EXTRASAMPLE_UNASSALPHA;
    straight.sample = Translucent;
    straight.offsetsPastTheEnd = 1000;
    Layout straightNext = straight;
    straightNext.tile = 16;
    straightNext.offsetsPastTheEnd = 0;
    straightNext.namedCompression = COMPRESSION_NEXT;
    // Every plane past the first lies past the end: the first block is
    // there, the second plane's first is not.
    Layout straightPlanes = straight;
    straightPlanes.planar = PLANARCONFIG_SEPARATE;
    straightPlanes.firstPastTheEnd = 8;
    Layout rgbPlanes = tiles;
    rgbPlanes.samples = 3;
    rgbPlanes.photometric = PHOTOMETRIC_RGB;
    rgbPlanes.planar = PLANARCONFIG_SEPARATE;
    rgbPlanes.sample = [](int x, int y, int s) { return (7u * x + 13u * y + 50u * s) & 255; };
    rgbPlanes.offsetsPastTheEnd = 1000;
    rgbPlanes.firstPastTheEnd = 6;
    struct Case
    {
        const char* what;
        Layout layout;
        const char* message; // the first block is checked before any raster
    } refused[] = {
        {"ThunderScan tiles", thunder, "tile 0 does not decode"},
        {"NeXT tiles", next, "tile 0 does not decode"},
        {"NeXT strips", nextStrips, "strip 0 does not decode"},
        {"one cut NeXT tile", nextCut, "tile 0 does not decode"},
        {"tiles past the end", pastTiles, "tile 0 lies past the end"},
        {"strips past the end", pastStrips, "strip 0 lies past the end"},
        {"straight alpha strips past the end", straight, "strip 0 lies past the end"},
        {"straight alpha tiles named NeXT", straightNext, "tile 0 does not decode"},
        {"straight alpha planes past the first past the end", straightPlanes, "strip 8 lies past the end"},
        {"RGB tile planes past the first past the end", rgbPlanes, "tile 6 lies past the end"},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        EXPECT_FALSE(Decode(WriteLayout(c.layout, 37, 23), &im));
        EXPECT_EQ(im.Pixels, nullptr);
        EXPECT_TRUE(cCodecTiff_Warnings().Contains(c.message)) << cCodecTiff_Warnings().c_str();
    }

    struct Damaged
    {
        const char* what;
        Layout layout;
        int block, x0, y0, x1, y1;
    } damaged[] = {{"tiles", tiles, 4, 16, 16, 32, 23}, {"strips", strips, 3, 0, 9, 37, 12}};
    for (Damaged d : damaged)
    {
        SCOPED_TRACE(d.what);
        d.layout.shortBlock = d.block;
        cImage im;
        ASSERT_TRUE(Decode(WriteLayout(d.layout, 37, 23), &im));
        ASSERT_TRUE(HasShape(im, cFormat::R8, 37, 23, 1, 1));
        EXPECT_EQ(Mismatches(im,
                             [&](int x, int y, int)
                             {
                                 const bool inside = x >= d.x0 && x < d.x1 && y >= d.y0 && y < d.y1;
                                 return inside ? 0 : (7 * x + 13 * y) & 255;
                             }),
                  0);
    }
}

namespace
{
// A 16-bit grey picture of ((7x + 13y) & 255) * 257 in deflate tiles, each
// filled by a plain loop: these tiles are too big for a sample function.
std::vector<unsigned char> WriteGrey16Tiles(uint32_t width, uint32_t height, uint32_t tileWidth,
                                            uint32_t tileLength)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, width, height, 1, 16, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tileLength);
    std::vector<uint16_t> tile((size_t)tileWidth * tileLength);
    for (uint32_t y0 = 0; y0 < height; y0 += tileLength)
        for (uint32_t x0 = 0; x0 < width; x0 += tileWidth)
        {
            uint16_t* at = tile.data();
            for (uint32_t y = y0; y < y0 + tileLength; y++)
                for (uint32_t x = x0; x < x0 + tileWidth; x++)
                    *at++ = (uint16_t)(((7u * x + 13u * y) & 255) * 257);
            TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x0, y0, 0, 0), tile.data(),
                                 (tmsize_t)tile.size() * 2);
        }
    TIFFClose(tif);
    return TakeFile(path);
}
} // namespace

TEST(cCodecTiffLayouts, TilesUpToThePicturesOwnRasterAreReadWhole)
{
    // 16-bit grey, which the library converts wrong from a tile the
    // picture's edge cuts. A tile's raster may take the picture's own, when
    // that exceeds 64 MiB (4200 x 4200 in 4112 x 4112 tiles), and counts
    // only the rows inside the picture (10 x 16 in one 16 x 2,000,000 tile,
    // 64 MB decoded): both read whole, exactly.
    struct Case
    {
        const char* what;
        uint32_t width, height, tileWidth, tileLength;
    } cases[] = {{"4200 x 4200 in 4112 x 4112 tiles", 4200, 4200, 4112, 4112},
                 {"10 x 16 in one 16 x 2,000,000 tile", 10, 16, 16, 2000000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        ASSERT_TRUE(Decode(WriteGrey16Tiles(c.width, c.height, c.tileWidth, c.tileLength), &im));
        ASSERT_TRUE(HasShape(im, cFormat::R8, (int)c.width, (int)c.height, 1, 1));
        EXPECT_EQ(Mismatches(im, [](int x, int y, int) { return (7 * x + 13 * y) & 255; }), 0);
    }
}

TEST(cCodecTiffLayouts, PictureWithAPlaneNoBlockOfWhichReadsIsRefused)
{
    // 40 x 24 RGBA in planes, three deflate strips of 8 rows a plane or six
    // 16 x 16 tiles, every block of the second plane a stream of half its
    // bytes: no block has all its planes, so no pixel of the picture can be
    // shown. Refused on every path, 8 and 16 bits, at the second plane's
    // first block: through the reader's conversion (bottom row first, or
    // associated alpha), whose planes are read together, before the image,
    // and straight alpha, read a plane at a time, once the read comes to
    // it, whatever the size of its blocks (4096 x 48 in strips of 16 rows,
    // 768 x 256 in tiles of 256, whose streams fail after their first
    // rows, too).
    for (uint16_t bits : {8, 16})
    {
        Layout straight;
        straight.bits = bits;
        straight.planar = PLANARCONFIG_SEPARATE;
        straight.compression = COMPRESSION_ADOBE_DEFLATE;
        straight.rowsPerStrip = 8;
        straight.sample = [bits](int x, int y, int s)
        { return Translucent(x, y, s) * (bits == 16 ? 257 : 1); };
        straight.shortPlane = 1;
        Layout straightTiles = straight;
        straightTiles.tile = 16;
        Layout bottomFirst = straight;
        bottomFirst.orientation = ORIENTATION_BOTLEFT;
        Layout associated = straight;
        associated.extraKind = EXTRASAMPLE_ASSOCALPHA;
        Layout largeStrips = straight;
        largeStrips.rowsPerStrip = 16;
        largeStrips.noisyShortStreams = true;
        Layout largeTiles = straightTiles;
        largeTiles.tile = 256;
        largeTiles.noisyShortStreams = true;
        const struct
        {
            const char* what;
            Layout layout;
            uint32_t width, height;
            const char* refusal;
        } cases[] = {
            {"straight alpha strips", straight, 40, 24, "strip 3 does not decode"},
            {"straight alpha tiles", straightTiles, 40, 24, "tile 6 does not decode"},
            {"straight alpha, bottom row first", bottomFirst, 40, 24, "strip 3 does not decode"},
            {"associated alpha", associated, 40, 24, "strip 3 does not decode"},
            {"straight alpha, large strips", largeStrips, 4096, 48, "strip 3 does not decode"},
            {"straight alpha, large tiles", largeTiles, 768, 256, "tile 3 does not decode"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(bits) + " bits");
            cImage im;
            EXPECT_FALSE(Decode(WriteLayout(c.layout, c.width, c.height), &im));
            EXPECT_EQ(im.Pixels, nullptr);
            EXPECT_TRUE(cCodecTiff_Warnings().Contains(c.refusal)) << cCodecTiff_Warnings().c_str();
        }
    }
}

namespace
{
// Straight RGBA of the Translucent samples (scaled to 16 bits where bits
// is 16) in planes, one strip a plane (tile 0) or tiles of tile x tile, in
// the compression given. A plane for which raw answers bytes holds them in every
// block instead of its samples.
std::vector<unsigned char> StraightPlanes(uint32_t width, uint32_t height, uint16_t bits,
                                          uint16_t compression, uint32_t tile,
                                          const std::function<std::vector<unsigned char>(int plane)>& raw)
{
    ScratchFile path;
    TIFF* tif =
        OpenPicture(path, width, height, 4, bits, PHOTOMETRIC_RGB, compression, PLANARCONFIG_SEPARATE);
    const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    // The lightest presets, whose decoders' windows stay small.
    if (compression == COMPRESSION_LZMA) TIFFSetField(tif, TIFFTAG_LZMAPRESET, 0);
    if (compression == COMPRESSION_ZSTD) TIFFSetField(tif, TIFFTAG_ZSTD_LEVEL, 1);
    const uint32_t blockWidth = tile ? tile : width, blockLength = tile ? tile : height;
    if (tile)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    const size_t sampleBytes = bits / 8;
    std::vector<unsigned char> block((size_t)blockWidth * blockLength * sampleBytes);
    for (int plane = 0; plane < 4; plane++)
    {
        const std::vector<unsigned char> stream = raw(plane);
        for (uint32_t y0 = 0; y0 < height; y0 += blockLength)
            for (uint32_t x0 = 0; x0 < width; x0 += blockWidth)
            {
                const uint32_t index = tile ? TIFFComputeTile(tif, x0, y0, 0, (uint16_t)plane)
                                            : TIFFComputeStrip(tif, y0, (uint16_t)plane);
                if (!stream.empty())
                {
                    EXPECT_EQ(
                        tile ? TIFFWriteRawTile(tif, index, (void*)stream.data(), (tmsize_t)stream.size())
                             : TIFFWriteRawStrip(tif, index, (void*)stream.data(), (tmsize_t)stream.size()),
                        (tmsize_t)stream.size());
                    continue;
                }
                for (uint32_t y = 0; y < blockLength; y++)
                    for (uint32_t x = 0; x < blockWidth; x++)
                    {
                        const uint16_t v = (uint16_t)(Translucent((int)(x0 + x), (int)(y0 + y), plane) *
                                                      (bits == 16 ? 257 : 1));
                        memcpy(&block[((size_t)y * blockWidth + x) * sampleBytes], &v, sampleBytes);
                    }
                EXPECT_GT(tile ? TIFFWriteEncodedTile(tif, index, block.data(), (tmsize_t)block.size())
                               : TIFFWriteEncodedStrip(tif, index, block.data(), (tmsize_t)block.size()),
                          0);
            }
    }
    TIFFClose(tif);
    return TakeFile(path);
}

// n bytes of noise that no deflate decoder takes: its header check fails
// on the first two.
std::vector<unsigned char> Junk(size_t n)
{
    std::vector<unsigned char> junk = Noise(n, 99);
    junk[0] = junk[1] = 0x33;
    return junk;
}

// Strip index of a file decoded by libtiff alone into a zeroed buffer of
// its bytes, as libtiff's reader first decodes it.
std::vector<unsigned char> LibraryStrip(const std::vector<unsigned char>& bytes, uint32_t index)
{
    std::vector<unsigned char> strip;
    TIFF* tif = LibraryOpen(bytes);
    if (!tif) return strip;
    strip.assign((size_t)TIFFStripSize(tif), 0);
    if (TIFFReadEncodedStrip(tif, index, strip.data(), (tmsize_t)strip.size()) != (tmsize_t)strip.size())
        strip.clear();
    TIFFClose(tif);
    return strip;
}
} // namespace

TEST(cCodecTiffLayouts, LaterStraightPlaneWhoseStreamsDoNotDecodeIsRefusedAtItsFirstBlock)
{
    // 1024 x 1024 straight RGBA in deflate planes, one strip a plane or
    // tiles of 512 x 512: plane 0 sound, planes 1 to 3 on junk long enough
    // for their bound. Refused at plane 1's first block, once plane 0 is in
    // the image (4 MiB), having made resident no more than a valid read of
    // the picture: the image and one plane's block beside it, not a block
    // a plane.
    const size_t junkBytes = 4096;
    const struct
    {
        const char* what;
        uint32_t tile;
        size_t blockBytes;
        const char* refusal;
    } cases[] = {{"strips", 0, 1 << 20, "strip 1 does not decode"},
                 {"tiles", 512, 1 << 18, "tile 4 does not decode"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> bytes = StraightPlanes(
            1024, 1024, 8, COMPRESSION_ADOBE_DEFLATE, c.tile,
            [&](int plane) { return plane == 0 ? std::vector<unsigned char>() : Junk(junkBytes); });
        const int64_t resident = ExpectRefused(bytes, c.refusal, PeakResident);
        if (resident >= 0)
        {
            EXPECT_LT(resident, (4 << 20) + (int64_t)c.blockBytes + (1 << 19));
        }
    }
}

TEST(cCodecTiffLayouts, StraightPlanesHoldOneBlockAtATime)
{
    // 1024 x 1024 straight RGBA of 16-bit samples in planes, one strip of
    // 2 MiB a plane: in LZMA and ZSTD (no bound settles them) and in
    // deflate. Each reads exactly, holding no more than the image (4 MiB),
    // one plane's strip and 1.5 MiB: the planes share one buffer.
    const int64_t image = 1024 * 1024 * 4, strip = 1024 * 1024 * 2;
    for (uint16_t compression : {COMPRESSION_LZMA, COMPRESSION_ZSTD, COMPRESSION_ADOBE_DEFLATE})
    {
        SCOPED_TRACE(compression);
        if (!TIFFIsCODECConfigured(compression)) continue;
        const std::vector<unsigned char> bytes =
            StraightPlanes(1024, 1024, 16, compression, 0, [](int) { return std::vector<unsigned char>(); });
        cImage im;
        bool ok = false;
        const int64_t peak = PeakHeld([&] { ok = Decode(bytes, &im); });
        ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, 1024, 1024, 1, 1));
        EXPECT_EQ(Mismatches(im, [](int x, int y, int c) { return (int)Translucent(x, y, c); }), 0);
        if (peak >= 0)
        {
            EXPECT_LE(peak, image + strip + (3 << 19));
        }
    }
}

TEST(cCodecTiffLayouts, DeflateStreamHoldingMoreThanItsBlockShowsZerosWhereItStops)
{
    // Straight RGBA of 8 bits in planes, 512 x 256, one strip of 128 KiB a
    // plane, each plane's stream random bytes in stored blocks, more than
    // the strip: libdeflate stops before the first stored block that does
    // not fit, and libtiff takes the strip as decoded. Each channel reads as
    // libtiff decodes its plane into its zeroed buffer, zeros where the
    // stream stopped, not what an earlier plane or the heap left there.
    const size_t stripBytes = 512 * 256;
    const std::vector<unsigned char> bytes =
        StraightPlanes(512, 256, 8, COMPRESSION_ADOBE_DEFLATE, 0,
                       [&](int plane) { return Deflated(Noise(stripBytes + 20000, 7 + (unsigned)plane)); });
    for (unsigned char fill : {0xA5, 0x5A})
    {
        SCOPED_TRACE(fill);
        cImage im;
        bool ok = false;
        heapfill::WithHeapShowing(fill, [&] { ok = Decode(bytes, &im); });
        ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, 512, 256, 1, 1));
        for (int plane = 0; plane < 4; plane++)
        {
            SCOPED_TRACE(plane);
            const std::vector<unsigned char> want = LibraryStrip(bytes, (uint32_t)plane);
            ASSERT_EQ(want.size(), stripBytes);
            // The fixture shows the case: the strip ends in zeros where it stopped.
            ASSERT_EQ(want.back(), 0);
            int64_t wrong = 0;
            for (int y = 0; y < 256; y++)
                for (int x = 0; x < 512; x++)
                    wrong += At(im, x, y, plane) != want[(size_t)y * 512 + x];
            EXPECT_EQ(wrong, 0);
        }
    }
}

namespace
{
// The file pixel (fx, fy) the whole-picture read shows at picture pixel
// (x, y from the top) under an orientation: it flips, never transposes, so
// 5 to 8 read as 1 to 4.
void FilePixel(uint16_t orientation, int width, int height, int x, int y, int* fx, int* fy)
{
    const int o = (orientation - 1) % 4 + 1;
    *fx = o == ORIENTATION_TOPRIGHT || o == ORIENTATION_BOTRIGHT ? width - 1 - x : x;
    *fy = o == ORIENTATION_BOTRIGHT || o == ORIENTATION_BOTLEFT ? height - 1 - y : y;
}

// The sample layouts every orientation is read in: RGB strips and tiles,
// RGB in tile planes and grey strips.
std::vector<NamedLayout> TurnedLayouts(const std::function<unsigned(int x, int y, int s)>& sample)
{
    const Layout strips = RgbDeflateStrips(sample);
    Layout tiles = strips;
    tiles.tile = 16;
    Layout planes = tiles;
    planes.planar = PLANARCONFIG_SEPARATE;
    Layout grey = strips;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    return {{"RGB strips", strips}, {"RGB tiles", tiles}, {"RGB tile planes", planes}, {"grey strips", grey}};
}
} // namespace

TEST(cCodecTiffLayouts, EveryOrientationShowsTheFilesSamplesWhereTheLibraryShowsThem)
{
    // 37 x 23, every orientation in strips, tiles and planes: each picture
    // pixel is the file's sample the orientation puts there, and the
    // library's own whole-picture read shows the same.
    auto sample = [](int x, int y, int s) { return (31u * x + 17u * y + 85u * s) & 255; };
    const int width = 37, height = 23;
    for (const NamedLayout& c : TurnedLayouts(sample))
        for (uint16_t o = ORIENTATION_TOPLEFT; o <= ORIENTATION_LEFTBOT; o++)
        {
            SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(o));
            Layout l = c.layout;
            l.orientation = o;
            const std::vector<unsigned char> bytes = WriteLayout(l, width, height);
            cImage im;
            ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
            ASSERT_TRUE(HasShape(im, l.samples == 1 ? cFormat::R8 : cFormat::Rgb8, width, height, 1, 1));
            EXPECT_EQ(Mismatches(im,
                                 [&](int x, int y, int ch)
                                 {
                                     int fx = 0, fy = 0;
                                     FilePixel(o, width, height, x, y, &fx, &fy);
                                     return (int)sample(fx, fy, ch);
                                 }),
                      0);
            uint32_t w = 0, h = 0;
            const std::vector<uint32_t> raster = LibraryRaster(bytes, &w, &h);
            ASSERT_EQ(raster.size(), (size_t)width * height);
            EXPECT_EQ(
                Mismatches(im, [&](int x, int y, int ch)
                           { return (int)(raster[(size_t)(height - 1 - y) * width + x] >> 8 * ch & 255); }),
                0);
        }
}

TEST(cCodecTiffLayouts, DamagedBlockIsBlackWhereTheOrientationPutsIt)
{
    // 37 x 23 in every orientation, one later strip or tile decoding to
    // half its bytes: its pixels read 0 where the orientation puts that
    // block, however the heap was left, and every other pixel is the file's
    // sample the orientation puts there.
    auto sample = [](int x, int y, int s) { return 1u + (31u * x + 17u * y + 85u * s) % 255; }; // never 0
    const int width = 37, height = 23;
    for (const NamedLayout& c : TurnedLayouts(sample))
        for (uint16_t o = ORIENTATION_TOPLEFT; o <= ORIENTATION_LEFTBOT; o++)
        {
            SCOPED_TRACE(std::string(c.what) + ", orientation " + std::to_string(o));
            Layout l = c.layout;
            l.orientation = o;
            // Strip 3 holds file rows 9 to 11; tile 1 file columns 16 to 31 of rows 0 to 15.
            const bool tiled = l.tile > 0;
            l.shortBlock = tiled ? 1 : 3;
            const int x0 = tiled ? 16 : 0, x1 = tiled ? 32 : width, y0 = tiled ? 0 : 9, y1 = tiled ? 16 : 12;
            const std::vector<unsigned char> bytes = WriteLayout(l, width, height);
            cImage im;
            bool ok = false;
            heapfill::WithHeapShowing(0xA5, [&] { ok = Decode(bytes, &im); });
            ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
            ASSERT_TRUE(HasShape(im, l.samples == 1 ? cFormat::R8 : cFormat::Rgb8, width, height, 1, 1));
            EXPECT_EQ(Mismatches(im,
                                 [&](int x, int y, int ch)
                                 {
                                     int fx = 0, fy = 0;
                                     FilePixel(o, width, height, x, y, &fx, &fy);
                                     const bool inside = fx >= x0 && fx < x1 && fy >= y0 && fy < y1;
                                     return inside ? 0 : (int)sample(fx, fy, ch);
                                 }),
                      0);
        }
}

TEST(cCodecTiffLayouts, FullyTransparentPixelsOfConvertedStraightAlphaReadClear)
{
    // Straight RGBA not top row first goes through the reader's conversion,
    // which premultiplies, and back: alpha 0..255 (0 at four pixels of
    // 37 x 23) in strips, tiles and planes, 8 and 16 bits. Alpha reads
    // exactly; a fully transparent pixel reads 0, an opaque one its colour.
    Layout strips;
    strips.orientation = ORIENTATION_BOTLEFT;
    strips.compression = COMPRESSION_LZW;
    strips.sample = Translucent;
    Layout tiles = strips;
    tiles.tile = 16;
    tiles.orientation = ORIENTATION_TOPRIGHT;
    Layout planes = strips;
    planes.planar = PLANARCONFIG_SEPARATE;
    planes.orientation = ORIENTATION_BOTRIGHT;
    Layout wide = strips;
    wide.bits = 16;
    wide.sample = [](int x, int y, int s) { return Translucent(x, y, s) * 257; };
    Layout wideTiles = wide;
    wideTiles.tile = 16;
    wideTiles.orientation = ORIENTATION_BOTRIGHT;
    const NamedLayout cases[] = {{"8-bit strips, bottom left first", strips},
                                 {"8-bit tiles, top right first", tiles},
                                 {"8-bit planes, bottom right first", planes},
                                 {"16-bit strips, bottom left first", wide},
                                 {"16-bit tiles, bottom right first", wideTiles}};
    const int width = 37, height = 23;
    for (const NamedLayout& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        ASSERT_TRUE(Decode(WriteLayout(c.layout, width, height), &im)) << cCodecTiff_Warnings().c_str();
        ASSERT_TRUE(HasShape(im, cFormat::Rgba8, width, height, 1, 1));
        int64_t clear = 0, off = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
            {
                int fx = 0, fy = 0;
                FilePixel(c.layout.orientation, width, height, x, y, &fx, &fy);
                const int alpha = (int)Translucent(fx, fy, 3);
                clear += alpha == 0;
                off += At(im, x, y, 3) != alpha;
                for (int ch = 0; ch < 3 && (alpha == 0 || alpha == 255); ch++)
                    off += At(im, x, y, ch) != (alpha == 0 ? 0 : (int)Translucent(fx, fy, ch));
            }
        EXPECT_EQ(clear, 4);
        EXPECT_EQ(off, 0);
    }
}

namespace
{
// Grey + alpha of 8 bits in planes, one deflate tile of tileWidth x 16 a
// plane: the picture's samples from the function, the tile's padding zeros.
std::vector<unsigned char> WriteGreyAlphaWideTile(uint16_t photometric, uint32_t width, uint32_t height,
                                                  uint32_t tileWidth,
                                                  const std::function<unsigned(int x, int y, int s)>& sample)
{
    ScratchFile path;
    TIFF* tif =
        OpenPicture(path, width, height, 2, 8, photometric, COMPRESSION_ADOBE_DEFLATE, PLANARCONFIG_SEPARATE);
    const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileWidth);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
    std::vector<unsigned char> tile((size_t)tileWidth * 16);
    for (uint16_t plane = 0; plane < 2; plane++)
    {
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                tile[(size_t)y * tileWidth + x] = (unsigned char)sample((int)x, (int)y, plane);
        TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, 0, 0, 0, plane), tile.data(), (tmsize_t)tile.size());
    }
    TIFFClose(tif);
    return TakeFile(path);
}
} // namespace

TEST(cCodecTiffLayouts, GreyAndAlphaPlanesOfACutTileReadAsTheirSamples)
{
    // One tile of 1400000 x 16, its raster past 64 MiB and the picture's,
    // so it is converted cut to the picture's columns, each row found a
    // whole tile row past the last: grey + alpha planes read as the grey.
    auto sample = [](int x, int y, int s)
    { return s == 0 ? (7u * x + 13u * y) & 255 : 1u + (5u * x + y) % 254; };
    struct Case
    {
        const char* what;
        uint16_t photometric;
        uint32_t width, height;
    } cases[] = {{"min-is-black, 37 x 16", PHOTOMETRIC_MINISBLACK, 37, 16},
                 {"min-is-white, 5 x 12", PHOTOMETRIC_MINISWHITE, 5, 12}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        cImage im;
        ASSERT_TRUE(Decode(WriteGreyAlphaWideTile(c.photometric, c.width, c.height, 1400000, sample), &im))
            << cCodecTiff_Warnings().c_str();
        ASSERT_TRUE(HasShape(im, cFormat::Rgb8, (int)c.width, (int)c.height, 1, 1));
        EXPECT_EQ(Mismatches(im,
                             [&](int x, int y, int)
                             {
                                 const int grey = (int)sample(x, y, 0);
                                 return c.photometric == PHOTOMETRIC_MINISWHITE ? 255 - grey : grey;
                             }),
                  0);
    }
}

TEST(cCodecTiffLayouts, PictureOfOneBlockBecomesTheImagesBlock)
{
    // 1024 x 1024 in one strip or one tile, samples together (and grey in
    // planes, of which one plane is read): the block is decoded into the
    // image's own block and converted there, growing or shrinking its
    // samples, so the decode holds the larger of the two and a band, never
    // both; each reads as the same samples in small blocks do (JPEG, which
    // may leave bytes unwritten, as libtiff reads it, under two heap fills).
    const auto sample = [](int x, int y, int s) { return (31u * x + 17u * y + 85u * s + y / 100u) & 255; };
    Layout rgb = RgbDeflateStrips(sample);
    Layout mirrored = rgb;
    mirrored.orientation = ORIENTATION_BOTRIGHT;
    Layout grey = rgb;
    grey.samples = 1;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    Layout wide = rgb;
    wide.bits = 16;
    wide.sample = [](int x, int y, int s) { return (977u * x + 131u * y + 20011u * s) & 65535; };
    Layout palette = grey;
    palette.photometric = PHOTOMETRIC_PALETTE;
    Layout bilevel = grey;
    bilevel.bits = 1;
    bilevel.photometric = PHOTOMETRIC_MINISWHITE;
    bilevel.sample = [](int x, int y, int) { return (3u * x + 5u * y) % 7 < 3 ? 1u : 0u; };
    Layout ycbcr = rgb;
    ycbcr.photometric = PHOTOMETRIC_YCBCR;
    ycbcr.subsampling = 2;
    Layout straight = rgb;
    straight.samples = 4;
    straight.extraKind = EXTRASAMPLE_UNASSALPHA;
    Layout straightWide = wide;
    straightWide.samples = 4;
    straightWide.extraKind = EXTRASAMPLE_UNASSALPHA;
    Layout greyPlanes = grey;
    greyPlanes.samples = 2;
    greyPlanes.planar = PLANARCONFIG_SEPARATE;
    greyPlanes.extraKind = EXTRASAMPLE_UNASSALPHA;
    const NamedLayout cases[] = {
        {"RGB", rgb},
        {"RGB bottom right first", mirrored},
        {"grey", grey},
        {"16-bit RGB", wide},
        {"palette", palette},
        {"bilevel", bilevel},
        {"2 x 2 YCbCr", ycbcr},
        {"straight alpha", straight},
        {"16-bit straight alpha", straightWide},
        {"grey + alpha in planes", greyPlanes},
    };
    const uint32_t side = 1024;
    for (const NamedLayout& c : cases)
        for (bool tiled : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (tiled ? ", one tile" : ", one strip"));
            Layout one = c.layout, small = c.layout;
            one.tile = tiled ? side : 0;
            one.rowsPerStrip = side;
            small.tile = 16;
            ExpectReadAlike(one, small, side, side);
            const std::vector<unsigned char> bytes = WriteLayout(one, side, side);
            cImage im;
            bool ok = false;
            const int64_t peak = PeakHeld([&] { ok = Decode(bytes, &im); });
            ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
            if (peak < 0) continue;
            TIFF* tif = LibraryOpen(bytes);
            ASSERT_NE(tif, nullptr);
            const int64_t block = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
            TIFFClose(tif);
            const int64_t image = (int64_t)im.Width * im.Height * cFormat::BytesPerPixel(im.Format);
            // The test's own copy of the file counts too.
            EXPECT_LT(peak, std::max(block, image) + (int64_t)bytes.size() + (2 << 20)) << peak;
        }

    Layout jpeg = rgb;
    jpeg.compression = COMPRESSION_JPEG;
    for (bool tiled : {false, true})
    {
        SCOPED_TRACE(tiled ? "JPEG, one tile" : "JPEG, one strip");
        jpeg.tile = tiled ? side : 0;
        jpeg.rowsPerStrip = side;
        const std::vector<unsigned char> bytes = WriteLayout(jpeg, side, side);
        for (unsigned char fill : {0xA5, 0x5A})
        {
            cImage im;
            bool ok = false;
            int64_t peak = 0;
            heapfill::WithHeapShowing(fill, [&] { peak = PeakHeld([&] { ok = Decode(bytes, &im); }); });
            ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
            EXPECT_EQ(LibraryMismatches(bytes, im), 0);
            if (peak >= 0)
            {
                EXPECT_LT(peak, (int64_t)side * side * 3 + (int64_t)bytes.size() + (2 << 20)) << peak;
            }
        }
    }
}

namespace
{
// A zlib stream of n zero bytes, its end flushed but not final (sync: more
// blocks may follow), then junk bytes (0xFF: a block of the reserved type)
// up to length in all (none: the stream finished, nothing after).
std::vector<unsigned char> ZerosThen(size_t n, size_t length, bool junk)
{
    std::vector<unsigned char> zeros(n, 0), stream(compressBound((uLong)n) + 16);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    z.next_in = zeros.data();
    z.avail_in = (uInt)n;
    z.next_out = stream.data();
    z.avail_out = (uInt)stream.size();
    EXPECT_NE(deflate(&z, junk ? Z_SYNC_FLUSH : Z_FINISH), Z_STREAM_ERROR);
    stream.resize(stream.size() - z.avail_out);
    deflateEnd(&z);
    if (junk && stream.size() < length) stream.resize(length, 0xFF);
    return stream;
}
} // namespace

TEST(cCodecTiffLayouts, LaterStraightPlaneWhoseJunkStartsAfterItsFirstRowsIsRefusedInOnePass)
{
    // 4224 x 4224 straight RGBA in deflate planes, one strip or one tile a
    // plane (the image 71 MB, past the working space of a refused file):
    // plane 0 zeros; planes 1 to 3 a stream of 1 MiB of zeros, then junk,
    // long enough for deflate's bound. Their first rows decode; plane 1's
    // block is decoded once, after plane 0 into the image, and refuses the
    // picture there, having made resident what a valid read of the picture
    // makes (the image and one plane's block), not read before to its end.
    // The same with every plane whole reads, every sample 0.
    const uint32_t side = 4224;
    const size_t plane = (size_t)side * side;
    for (uint16_t bits : {8, 16})
        for (uint32_t tile : {0u, side})
        {
            SCOPED_TRACE(std::to_string(bits) +
                         (tile ? " bits, one tile a plane" : " bits, one strip a plane"));
            const size_t planeBytes = plane * bits / 8;
            const std::vector<unsigned char> whole = ZerosThen(planeBytes, 0, false);
            const std::vector<unsigned char> broken = ZerosThen(1 << 20, planeBytes / 1000, true);
            ASSERT_GT(broken.size() * 1032, planeBytes);
            const std::vector<unsigned char> bytes =
                StraightPlanes(side, side, bits, COMPRESSION_ADOBE_DEFLATE, tile,
                               [&](int p) { return p == 0 ? whole : broken; });
            const int64_t resident = ExpectRefused(
                bytes, tile ? "tile 1 does not decode" : "strip 1 does not decode", PeakResident);
            if (resident >= 0)
            {
                EXPECT_LE(resident, (int64_t)(plane * 4 + planeBytes) + (1 << 20));
            }

            const std::vector<unsigned char> sound =
                StraightPlanes(side, side, bits, COMPRESSION_ADOBE_DEFLATE, tile, [&](int) { return whole; });
            cImage im;
            ASSERT_TRUE(Decode(sound, &im)) << cCodecTiff_Warnings().c_str();
            ASSERT_TRUE(HasShape(im, cFormat::Rgba8, (int)side, (int)side, 1, 1));
            EXPECT_EQ(std::count(im.Pixels, im.Pixels + plane * 4, 0), (long)plane * 4);
        }
}

TEST(cCodecTiffLayouts, LaterStraightPlaneOfArithmeticJpegIsRefusedAtItsDecodersReport)
{
    // 256 x 256 straight RGBA in JPEG planes, each a grey arithmetic-coded
    // stream: no bound settles its length, so a later plane's first strip
    // counts as read only once decoded whole. Planes 1 to 3 cut to three
    // quarters of their stream (their first rows decode) are refused there,
    // at libjpeg's "Premature end of JPEG file"; whole ones read as libtiff
    // decodes each plane.
    const uint32_t side = 256;
    const std::vector<unsigned char> stream =
        WriteJpeg(Noise((size_t)side * side, 7), (int)side, (int)side, 1, JCS_GRAYSCALE, false, true);
    const std::vector<unsigned char> cut(stream.begin(), stream.begin() + stream.size() * 3 / 4);
    const std::vector<unsigned char> broken = StraightPlanes(
        side, side, 8, COMPRESSION_JPEG, 0, [&](int plane) { return plane == 0 ? stream : cut; });
    ExpectRefused(broken, "strip 1 does not decode", PeakResident);
    EXPECT_TRUE(cCodecTiff_Warnings().Contains("Premature end of JPEG file"))
        << cCodecTiff_Warnings().c_str();

    const std::vector<unsigned char> sound =
        StraightPlanes(side, side, 8, COMPRESSION_JPEG, 0, [&](int) { return stream; });
    cImage im;
    ASSERT_TRUE(Decode(sound, &im)) << cCodecTiff_Warnings().c_str();
    std::vector<std::vector<unsigned char>> planes;
    for (uint32_t plane = 0; plane < 4; plane++)
        planes.push_back(LibraryStrip(sound, plane));
    ASSERT_EQ(planes[3].size(), (size_t)side * side);
    EXPECT_EQ(Mismatches(im, [&](int x, int y, int c) { return (int)planes[c][(size_t)y * side + x]; }), 0);
}

TEST(cCodecTiffLayouts, EveryPlanesBlocksAreDecodedOnce)
{
    // 256 x 256 straight RGBA in JPEG planes of one strip, Huffman- and
    // arithmetic-coded, each stream with two stray bytes before its frame,
    // of which libjpeg warns at each decode: each plane's strip is decoded
    // once (four warnings), none of them first in part or to its end before
    // the image, and the picture reads as libtiff decodes each plane.
    const uint32_t side = 256;
    for (bool arithmetic : {false, true})
    {
        SCOPED_TRACE(arithmetic ? "arithmetic" : "Huffman");
        std::vector<unsigned char> stream = WriteJpeg(Noise((size_t)side * side, 7), (int)side, (int)side, 1,
                                                      JCS_GRAYSCALE, false, arithmetic);
        stream.insert(stream.begin() + 2, {0x00, 0x00});
        const std::vector<unsigned char> bytes =
            StraightPlanes(side, side, 8, COMPRESSION_JPEG, 0, [&](int) { return stream; });
        cImage im;
        ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
        const std::string text = cCodecTiff_Warnings().c_str();
        int warned = 0;
        for (size_t at = text.find("extraneous"); at != std::string::npos;
             at = text.find("extraneous", at + 1))
            warned++;
        EXPECT_EQ(warned, 4) << text;
        std::vector<std::vector<unsigned char>> planes;
        for (uint32_t plane = 0; plane < 4; plane++)
            planes.push_back(LibraryStrip(bytes, plane));
        ASSERT_EQ(planes[3].size(), (size_t)side * side);
        EXPECT_EQ(Mismatches(im, [&](int x, int y, int c) { return (int)planes[c][(size_t)y * side + x]; }),
                  0);
    }
}

namespace
{
// The image libtiff's RGBA reader gives of the bytes, rows bottom first as
// the codec's, in its format (bpp 3 or 4), straight alpha it premultiplied
// undone to the nearest value; empty where it cannot read them.
std::vector<unsigned char> LibraryReading(const std::vector<unsigned char>& bytes, int bpp, bool straight)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> raster = LibraryRaster(bytes, &width, &height);
    std::vector<unsigned char> image;
    for (uint32_t pixel : raster)
    {
        unsigned char v[4] = {(unsigned char)pixel, (unsigned char)(pixel >> 8), (unsigned char)(pixel >> 16),
                              (unsigned char)(pixel >> 24)};
        const unsigned a = v[3];
        for (int c = 0; c < 3 && straight && a != 0 && a != 255; c++)
            v[c] = (unsigned char)std::min(255u, (v[c] * 255u + a / 2) / a);
        image.insert(image.end(), v, v + bpp);
    }
    return image;
}
} // namespace

TEST(cCodecTiffLayouts, PlanesOfOneBlockEachHoldOnePlaneBesideTheImage)
{
    // 512 x 512 RGB in planes, one strip or one tile a plane, in every
    // alpha the reader's planes take (none, associated, unspecified, which
    // it takes as associated, and straight, which it premultiplies, not top
    // row first or of five samples), 8 and 16 bits: the planes are read one
    // after the other into the image, so the decode holds one plane's block
    // beside it, not the whole raster they make together. Each reads as
    // libtiff's RGBA reader reads it (straight alpha it premultiplied
    // undone), under two heap fills (JPEG, which may leave bytes unwritten,
    // too), and as the same samples together in small tiles.
    const auto eight = [](int x, int y, int s) { return s < 4 ? Translucent(x, y, s) : 77u; };
    const auto sixteen = [](int x, int y, int s) { return (977u * x + 131u * y + 20011u * s) & 65535; };
    Layout rgb;
    rgb.samples = 3;
    rgb.extraKind = -1;
    rgb.planar = PLANARCONFIG_SEPARATE;
    rgb.compression = COMPRESSION_ADOBE_DEFLATE;
    rgb.sample = eight;
    Layout rgbWide = rgb;
    rgbWide.bits = 16;
    rgbWide.sample = sixteen;
    Layout mirrored = rgb;
    mirrored.compression = COMPRESSION_LZW;
    mirrored.orientation = ORIENTATION_BOTRIGHT;
    Layout associated = rgb;
    associated.samples = 4;
    associated.extraKind = EXTRASAMPLE_ASSOCALPHA;
    Layout associatedWide = associated;
    associatedWide.bits = 16;
    associatedWide.sample = sixteen;
    Layout unspecified = associated;
    unspecified.extraKind = EXTRASAMPLE_UNSPECIFIED;
    Layout fourColours = associated;
    fourColours.extraKind = -1;
    Layout straightBottom = associated;
    straightBottom.extraKind = EXTRASAMPLE_UNASSALPHA;
    straightBottom.orientation = ORIENTATION_BOTLEFT;
    Layout straightWideRight = straightBottom;
    straightWideRight.bits = 16;
    straightWideRight.sample = sixteen;
    straightWideRight.orientation = ORIENTATION_TOPRIGHT;
    Layout jpeg = rgb;
    jpeg.compression = COMPRESSION_JPEG;
    Layout fiveSamples = straightBottom;
    fiveSamples.samples = 5;
    fiveSamples.orientation = ORIENTATION_TOPLEFT;
    const NamedLayout cases[] = {
        {"RGB", rgb},
        {"16-bit RGB", rgbWide},
        {"RGB in LZW, bottom right first", mirrored},
        {"associated alpha", associated},
        {"16-bit associated alpha", associatedWide},
        {"unspecified fourth sample", unspecified},
        {"four samples, no extra one named", fourColours},
        {"straight alpha, bottom left first", straightBottom},
        {"16-bit straight alpha, top right first", straightWideRight},
        {"straight alpha and a fifth sample", fiveSamples},
        {"RGB in JPEG", jpeg},
    };
    const uint32_t side = 512;
    for (const NamedLayout& c : cases)
        for (bool tiled : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (tiled ? ", a tile a plane" : ", a strip a plane"));
            Layout one = c.layout, small = c.layout;
            one.tile = tiled ? side : 0;
            one.rowsPerStrip = side;
            small.planar = PLANARCONFIG_CONTIG;
            small.tile = 64;
            if (c.layout.compression != COMPRESSION_JPEG) ExpectReadAlike(one, small, side, side);
            const std::vector<unsigned char> bytes = WriteLayout(one, side, side);
            const int bpp = c.layout.samples < 4 ? 3 : 4;
            const bool straightAlpha = c.layout.extraKind == EXTRASAMPLE_UNASSALPHA;
            const std::vector<unsigned char> library = LibraryReading(bytes, bpp, straightAlpha);
            ASSERT_EQ(library.size(), (size_t)side * side * bpp);
            for (unsigned char fill : {0xA5, 0x5A})
            {
                cImage im;
                bool ok = false;
                int64_t peak = 0;
                heapfill::WithHeapShowing(fill, [&] { peak = PeakHeld([&] { ok = Decode(bytes, &im); }); });
                ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
                ASSERT_TRUE(
                    HasShape(im, bpp == 3 ? cFormat::Rgb8 : cFormat::Rgba8, (int)side, (int)side, 1, 1));
                EXPECT_TRUE(PixelsOf(im) == library);
                if (peak < 0) continue;
                const int64_t image = (int64_t)side * side * bpp,
                              plane = (int64_t)side * side * c.layout.bits / 8;
                // The test's own copy of the file counts too.
                EXPECT_LE(peak - image, plane + (int64_t)bytes.size() + (1 << 19)) << peak;
            }
        }
}

TEST(cCodecTiffLayouts, GreyOfFewerBitsReadsAsTheLibraryReadsIt)
{
    // Grey of 1, 2 and 4 bits, black or white zero, 37 x 23 (rows ending
    // inside a byte) in one strip (decoded at the end of the image's block
    // and converted from its last row up, where its rows are flipped), in
    // strips of 3 rows and in 16 x 16 tiles, in three orientations: each
    // reads as libtiff's own reading reads it, under two heap fills.
    for (uint16_t bits : {1, 2, 4})
        for (uint16_t photometric : {PHOTOMETRIC_MINISBLACK, PHOTOMETRIC_MINISWHITE})
            for (uint16_t orientation : {ORIENTATION_TOPLEFT, ORIENTATION_BOTLEFT, ORIENTATION_TOPRIGHT})
                for (int blocks : {0, 1, 2})
                {
                    SCOPED_TRACE(std::to_string(bits) + " bits, photometric " + std::to_string(photometric) +
                                 ", orientation " + std::to_string(orientation) + ", blocks " +
                                 std::to_string(blocks));
                    Layout l;
                    l.samples = 1;
                    l.bits = bits;
                    l.photometric = photometric;
                    l.extraKind = -1;
                    l.orientation = orientation;
                    l.compression = COMPRESSION_ADOBE_DEFLATE;
                    l.rowsPerStrip = blocks == 0 ? 23 : 3;
                    l.tile = blocks == 2 ? 16 : 0;
                    l.sample = [bits](int x, int y, int)
                    { return (unsigned)(x * 7 + y * 3 + x * y) % (1u << bits); };
                    const std::vector<unsigned char> bytes = WriteLayout(l, 37, 23);
                    for (unsigned char fill : {0xA5, 0x5A})
                    {
                        cImage im;
                        bool ok = false;
                        heapfill::WithHeapShowing(fill, [&] { ok = Decode(bytes, &im); });
                        ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
                        ASSERT_TRUE(HasShape(im, cFormat::R8, 37, 23, 1, 1));
                        EXPECT_EQ(LibraryMismatches(bytes, im), 0);
                    }
                }
}
