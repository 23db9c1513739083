// TIFF codec, the checks before the raster against libtiff's own reading of
// the same bytes after a plain TIFFOpen: valid files those checks must take
// (duplicate array entries, the later of StripOffsets and TileOffsets, byte
// counts the open repairs, cuts or replaces by its estimate, BigTIFF counts
// of 2^63 and more, PackBits runs across rows, a block ending the file),
// each equal to libtiff's picture; files without their data (arrays naming one block, short byte
// count arrays the open pads, offsets of a type libtiff refuses, one
// uncompressed strip or tile holding a row, a few bytes of stream for a
// large strip, a first block or later planes past the end, a first block
// starting inside the file and ending past it), each refused
// with one message and no heap block of 1 MiB; a first strip whose stream
// ends after 17 MiB refused before the image, a first tile decoded once,
// and the directory's messages logged once. Files are built byte by byte.
#include "io/cCodecTiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>
#include <zlib.h>

#include "io/cImage.h"
#include "tests/io/cCodecTestKit.h"
#include "tests/io/cTiffTestKit.h"

using namespace quorl;
using namespace quorl::codectest;
using namespace quorl::tifftest;

namespace
{
// The entries every grey or RGB(A) picture has, in tag order, the strip or
// tile entries left to the caller.
std::vector<Entry> PictureEntries(uint32_t width, uint32_t height, uint16_t samples, uint16_t compression,
                                  uint16_t photometric)
{
    std::vector<Entry> e = {
        {TIFFTAG_IMAGEWIDTH, TIFF_LONG, {width}},
        {TIFFTAG_IMAGELENGTH, TIFF_LONG, {height}},
        {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, std::vector<uint64_t>(samples, 8)},
        {TIFFTAG_COMPRESSION, TIFF_SHORT, {compression}},
        {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {photometric}},
        {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {samples}},
    };
    if (samples == 4) e.push_back({TIFFTAG_EXTRASAMPLES, TIFF_SHORT, {EXTRASAMPLE_UNASSALPHA}});
    return e;
}

// An 8 x 4 grey picture in four one-row uncompressed strips of 8 bytes,
// sample (x, y) = 20x + 3y + 1, one after the other in the data; the arrays
// as given (empty: the true ones).
Directory GreyStrips(std::vector<Entry> arrays = {})
{
    Directory d;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            d.data.push_back((unsigned char)(20 * x + 3 * y + 1));
    d.entries = PictureEntries(8, 4, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK);
    d.entries.push_back({TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {1}});
    if (arrays.empty())
        arrays = {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {0, 8, 16, 24}},
                  {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {8, 8, 8, 8}}};
    d.entries.insert(d.entries.end(), arrays.begin(), arrays.end());
    return d;
}

// Offsets of the data's blocks, counted from the data.
std::vector<uint64_t> InData(const Directory& d, std::vector<uint64_t> offsets)
{
    for (uint64_t& o : offsets)
        o += DataAt(d.big);
    return offsets;
}

// A 32 x 32 grey picture in four 16 x 16 uncompressed tiles of 256 bytes,
// sample (x, y) = 20x + 3y + 1 (its low byte), one after the other in the
// data; the arrays as given, each offset counted from the data.
Directory GreyTiles(bool motorola, bool big, std::vector<Entry> arrays)
{
    Directory d;
    d.motorola = motorola;
    d.big = big;
    for (int tile = 0; tile < 4; tile++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                d.data.push_back((unsigned char)(20 * (x + tile % 2 * 16) + 3 * (y + tile / 2 * 16) + 1));
    d.entries = PictureEntries(32, 32, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK);
    d.entries.insert(d.entries.end(),
                     {{TIFFTAG_TILEWIDTH, TIFF_SHORT, {16}}, {TIFFTAG_TILELENGTH, TIFF_SHORT, {16}}});
    for (Entry& e : arrays)
        if (e.tag == TIFFTAG_STRIPOFFSETS || e.tag == TIFFTAG_TILEOFFSETS) e.values = InData(d, e.values);
    d.entries.insert(d.entries.end(), arrays.begin(), arrays.end());
    return d;
}

// A zlib stream of n zero bytes.
std::vector<unsigned char> Zeros(size_t n)
{
    std::vector<unsigned char> zeros(n, 0), stream(compressBound((uLong)n));
    uLongf length = (uLongf)stream.size();
    EXPECT_EQ(compress2(stream.data(), &length, zeros.data(), (uLong)n, 9), Z_OK);
    stream.resize(length);
    return stream;
}

// Whether the codec reads the bytes as libtiff's plain reading does: the
// same RGBA pixels, narrowed to the image's channels.
void ExpectAsTheLibraryReadsIt(const std::vector<unsigned char>& bytes)
{
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> raster = LibraryRaster(bytes, &width, &height);
    ASSERT_FALSE(raster.empty()) << "libtiff cannot read the fixture";
    cImage im;
    ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
    ASSERT_EQ((uint32_t)im.Width, width);
    ASSERT_EQ((uint32_t)im.Height, height);
    const int channels = cFormat::ChannelCount(im.Format);
    int64_t mismatches = 0;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++)
                mismatches +=
                    At(im, (int)x, (int)y, c) != (int)(raster[(height - 1 - y) * width + x] >> 8 * c & 255);
    EXPECT_EQ(mismatches, 0);
}

// Refused before any pixel is read: no block, no heap block of 1 MiB or more
// on the way (where the build can see them), and the reason named once.
void ExpectRefusedWithoutData(const std::vector<unsigned char>& bytes, const char* reason)
{
    const int64_t largest = ExpectRefused(bytes, reason, LargestAllocation);
    if (largest >= 0)
    {
        EXPECT_LT(largest, 1 << 20);
    }
    const std::string text = cCodecTiff_Warnings().c_str();
    const size_t first = text.find(reason);
    if (first != std::string::npos)
    {
        EXPECT_EQ(text.find(reason, first + 1), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("cannot be read"), std::string::npos) << text;
}

const uint16_t kLayouts[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}; // motorola, big
} // namespace

TEST(cCodecTiffChecks, ValidFilesReadAsTheLibraryReadsThem)
{
    // libtiff keeps the first of several entries of one tag, wherever the
    // later ones stand; repairs uncompressed byte counts that differ; cuts a
    // byte count far above its strip to what the strip needs; reads as many
    // values as there are strips of a count of 2^63 or more; and decodes a
    // PackBits strip whole, its runs across rows. In every byte order,
    // classic and BigTIFF.
    for (const auto& layout : kLayouts)
    {
        const bool motorola = layout[0], big = layout[1];
        SCOPED_TRACE(std::string(motorola ? "MM" : "II") + (big ? ", BigTIFF" : ""));
        const uint16_t wide = big ? TIFF_LONG8 : TIFF_LONG;
        struct Case
        {
            const char* what;
            Directory d;
        };
        std::vector<Case> cases;
        auto grey = [&](std::vector<Entry> arrays)
        {
            Directory d = GreyStrips();
            d.motorola = motorola;
            d.big = big;
            d.entries.resize(d.entries.size() - 2);
            for (Entry& e : arrays)
                if (e.tag == TIFFTAG_STRIPOFFSETS && e.values.size() > 1) e.values = InData(d, e.values);
            d.entries.insert(d.entries.end(), arrays.begin(), arrays.end());
            return d;
        };
        const Entry offsets{TIFFTAG_STRIPOFFSETS, wide, {0, 8, 16, 24}},
            counts{TIFFTAG_STRIPBYTECOUNTS, wide, {8, 8, 8, 8}};
        const Entry oneOffset{TIFFTAG_STRIPOFFSETS, wide, {0}}, oneCount{TIFFTAG_STRIPBYTECOUNTS, wide, {8}};
        cases.push_back({"the offsets followed by one of count 1", grey({offsets, oneOffset, counts})});
        cases.push_back({"the byte counts followed by one of count 1", grey({offsets, counts, oneCount})});
        cases.push_back({"one of count 1 after every other entry", grey({offsets, counts})});
        cases.back().d.entries.push_back(oneOffset);
        cases.push_back(
            {"byte counts 3, 5, 7 and 9", grey({offsets, {TIFFTAG_STRIPBYTECOUNTS, wide, {3, 5, 7, 9}}})});
        // Short byte count arrays that libtiff's open throws away for its
        // estimate: two counts that differ at the head of uncompressed strips
        // or tiles, one strip's entry of no values (uncompressed or not).
        cases.push_back(
            {"byte counts 8 and 9 of four strips", grey({offsets, {TIFFTAG_STRIPBYTECOUNTS, wide, {8, 9}}})});
        cases.push_back({"byte counts 7, 8 and 8 of four strips",
                         grey({offsets, {TIFFTAG_STRIPBYTECOUNTS, wide, {7, 8, 8}}})});
        for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_PACKBITS})
        {
            Directory d =
                grey({{TIFFTAG_STRIPOFFSETS, wide, {DataAt(big)}}, {TIFFTAG_STRIPBYTECOUNTS, wide, {}}});
            d.entries[3].values = {compression};
            d.entries[6].values = {4}; // rows per strip
            if (compression == COMPRESSION_PACKBITS)
            {
                // Each row a literal run of its 8 samples.
                for (int y = 3; y >= 0; y--)
                    d.data.insert(d.data.begin() + 8 * y, 7);
            }
            cases.push_back({compression == COMPRESSION_NONE
                                 ? "one strip, its byte count entry of no values"
                                 : "one PackBits strip, its byte count entry of no values",
                             d});
        }
        cases.push_back({"tile byte counts 256 and 257 of four tiles",
                         GreyTiles(motorola, big,
                                   {{TIFFTAG_TILEOFFSETS, wide, {0, 256, 512, 768}},
                                    {TIFFTAG_TILEBYTECOUNTS, wide, {256, 257}}})});

        // Of StripOffsets and TileOffsets libtiff keeps the later entry, the
        // tags in any order.
        cases.push_back({"one tile offset, then the strip offsets",
                         grey({{TIFFTAG_TILEOFFSETS, wide, {DataAt(big)}}, offsets, counts})});
        cases.push_back({"one strip offset, then the tile offsets",
                         GreyTiles(motorola, big,
                                   {{TIFFTAG_STRIPOFFSETS, wide, {0}},
                                    {TIFFTAG_TILEOFFSETS, wide, {0, 256, 512, 768}},
                                    {TIFFTAG_TILEBYTECOUNTS, wide, {256, 256, 256, 256}}})});

        Entry huge = offsets, hugeCounts = counts;
        huge.count = 1ull << 63;
        hugeCounts.count = UINT64_MAX;
        if (big) cases.push_back({"counts of 2^63 and 2^64 - 1", grey({huge, hugeCounts})});
        huge.count = hugeCounts.count = 0xFFFFFFFFu;
        cases.push_back({"counts of 2^32 - 1", grey({huge, hugeCounts})});

        // 16 x 16 grey in one deflate strip or tile of a 4 GB byte count, in
        // an 8 KiB file: libtiff hands the codec 10 x 256 + 4096 bytes.
        for (bool tiled : {false, true})
        {
            Directory d;
            d.motorola = motorola;
            d.big = big;
            std::vector<unsigned char> rows(256);
            for (int i = 0; i < 256; i++)
                rows[i] = (unsigned char)(i * 7);
            d.data.resize(256 + 64);
            uLongf length = (uLongf)d.data.size();
            ASSERT_EQ(compress(d.data.data(), &length, rows.data(), 256), Z_OK);
            d.data.resize(8192 - 300, 0);
            d.entries = PictureEntries(16, 16, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK);
            if (tiled)
                d.entries.insert(d.entries.end(), {{TIFFTAG_TILEWIDTH, TIFF_SHORT, {16}},
                                                   {TIFFTAG_TILELENGTH, TIFF_SHORT, {16}},
                                                   {TIFFTAG_TILEOFFSETS, wide, {DataAt(big)}},
                                                   {TIFFTAG_TILEBYTECOUNTS, wide, {0xFFFFFFFFu}}});
            else
                d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, wide, {DataAt(big)}},
                                                   {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {16}},
                                                   {TIFFTAG_STRIPBYTECOUNTS, wide, {0xFFFFFFFFu}}});
            cases.push_back({tiled ? "a tile of a 4 GB byte count" : "a strip of a 4 GB byte count", d});
        }

        // 64 x 4 grey in one PackBits strip of two runs of 128 bytes.
        Directory packBits;
        packBits.motorola = motorola;
        packBits.big = big;
        packBits.data = {0x81, 40, 0x81, 200};
        packBits.entries = PictureEntries(64, 4, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK);
        packBits.entries.insert(packBits.entries.end(), {{TIFFTAG_STRIPOFFSETS, wide, {DataAt(big)}},
                                                         {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {4}},
                                                         {TIFFTAG_STRIPBYTECOUNTS, wide, {4}}});
        cases.push_back({"PackBits runs across rows", packBits});

        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            ExpectAsTheLibraryReadsIt(Build(c.d));
        }
    }

    // A deflate strip or tile stored last, its end the file's last byte.
    for (bool tiled : {false, true})
    {
        SCOPED_TRACE(tiled ? "a deflate tile ending the file" : "a deflate strip ending the file");
        std::vector<unsigned char> rows(64 * 64);
        for (size_t i = 0; i < rows.size(); i++)
            rows[i] = (unsigned char)(i * 13 + i / 64);
        std::vector<unsigned char> stream(compressBound((uLong)rows.size()));
        uLongf length = (uLongf)stream.size();
        ASSERT_EQ(compress(stream.data(), &length, rows.data(), (uLong)rows.size()), Z_OK);
        stream.resize(length);
        Directory d;
        d.entries = PictureEntries(64, 64, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK);
        if (tiled)
            d.entries.insert(d.entries.end(), {{TIFFTAG_TILEWIDTH, TIFF_SHORT, {64}},
                                               {TIFFTAG_TILELENGTH, TIFF_SHORT, {64}},
                                               {TIFFTAG_TILEOFFSETS, TIFF_LONG, {0}},
                                               {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, {stream.size()}}});
        else
            d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {0}},
                                               {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {64}},
                                               {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {stream.size()}}});
        d.entries[tiled ? 8 : 6].values = {Build(d).size()};
        std::vector<unsigned char> bytes = Build(d);
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        ExpectAsTheLibraryReadsIt(bytes);
    }
}

TEST(cCodecTiffChecks, StreamsAtTheirCodecsDensestAreTaken)
{
    // A strip too short to decode to its picture is refused unread; one of
    // zeros as libtiff writes it densest (PackBits at 64 to 1, deflate at
    // level 9 near 1032 to 1, LZW) is not too short.
    const uint16_t codecs[] = {COMPRESSION_PACKBITS, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW};
    for (uint16_t compression : codecs)
    {
        SCOPED_TRACE(compression);
        ScratchFile path;
        TIFF* tif = OpenPicture(path, 2048, 2048, 1, 8, PHOTOMETRIC_MINISBLACK, compression);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2048u);
        if (compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 9);
        std::vector<unsigned char> zeros((size_t)2048 * 2048, 0);
        TIFFWriteEncodedStrip(tif, 0, zeros.data(), (tmsize_t)zeros.size());
        TIFFClose(tif);
        const std::vector<unsigned char> bytes = TakeFile(path);
        ASSERT_LT(bytes.size(), compression == COMPRESSION_PACKBITS ? 70000u : 20000u);
        ExpectAsTheLibraryReadsIt(bytes);
    }
}

TEST(cCodecTiffChecks, FilesWithoutTheirDataAreRefusedBeforeAnyRaster)
{
    // Tiny files announcing up to 2 GiB of raster whose data is not there as
    // libtiff will read them; each refused with one message saying why.
    const uint32_t side = 23170;
    struct Case
    {
        std::string what;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    std::vector<Case> cases;

    // A first entry naming one block, a later one of the same tag naming
    // all: libtiff keeps the first and pads it with zeros.
    for (const auto& layout : kLayouts)
    {
        Directory d;
        d.motorola = layout[0];
        d.big = layout[1];
        d.data = Zeros((size_t)side * 4);
        const uint16_t wide = d.big ? TIFF_LONG8 : TIFF_LONG;
        d.entries = PictureEntries(side, side, 4, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB);
        const uint64_t stream = d.data.size();
        d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, wide, {DataAt(d.big)}},
                                           {TIFFTAG_STRIPOFFSETS, wide, {DataAt(d.big)}, side},
                                           {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {1}},
                                           {TIFFTAG_STRIPBYTECOUNTS, wide, {stream}},
                                           {TIFFTAG_STRIPBYTECOUNTS, wide, {stream}, side}});
        cases.push_back({"23170 x 23170 RGBA in one-row deflate strips, the arrays naming the first",
                         Build(d), "names 1 offsets and 1 byte counts of 23170 strips"});
    }
    {
        Directory d;
        d.data = Zeros(256);
        d.entries = PictureEntries(16000, 16000, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK);
        d.entries.insert(d.entries.end(), {{TIFFTAG_TILEWIDTH, TIFF_SHORT, {16}},
                                           {TIFFTAG_TILELENGTH, TIFF_SHORT, {16}},
                                           {TIFFTAG_TILEOFFSETS, TIFF_LONG, {8}},
                                           {TIFFTAG_TILEOFFSETS, TIFF_LONG, {8}, 1000000},
                                           {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, {d.data.size()}},
                                           {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, {d.data.size()}, 1000000}});
        cases.push_back({"16000 x 16000 grey in 16 x 16 tiles, the arrays naming the first", Build(d),
                         "names 1 offsets and 1 byte counts of 1000000 tiles"});
    }

    // Short byte count arrays that libtiff's open keeps, padded with zeros;
    // and one offset entry kept of StripOffsets and TileOffsets, the later.
    for (const auto& layout : kLayouts)
    {
        const bool motorola = layout[0], big = layout[1];
        const uint16_t wide = big ? TIFF_LONG8 : TIFF_LONG;
        const std::string order = std::string(motorola ? "MM" : "II") + (big ? ", BigTIFF: " : ": ");
        auto strips = [&](std::vector<uint64_t> counts)
        {
            Directory d = GreyStrips();
            d.motorola = motorola;
            d.big = big;
            d.entries.end()[-2] = {TIFFTAG_STRIPOFFSETS, wide, InData(d, {0, 8, 16, 24})};
            d.entries.back() = {TIFFTAG_STRIPBYTECOUNTS, wide, counts};
            return d;
        };
        const Entry tileOffsets{TIFFTAG_TILEOFFSETS, wide, {0, 256, 512, 768}};
        struct Short
        {
            const char* what;
            Directory d;
            const char* reason;
        };
        std::vector<Short> shorts = {
            {"byte counts 8 and 8 of four strips", strips({8, 8}),
             "names 4 offsets and 2 byte counts of 4 strips"},
            {"byte counts 8 and 0 of four strips", strips({8, 0}),
             "names 4 offsets and 2 byte counts of 4 strips"},
            {"no byte count of four strips", strips({}), "names 4 offsets and 0 byte counts of 4 strips"},
            {"byte counts 8 and 9 of four PackBits strips", strips({8, 9}),
             "names 4 offsets and 2 byte counts of 4 strips"},
            {"byte counts 16 of two strips", strips({16}), "names 2 offsets and 1 byte counts of 2 strips"},
            {"byte counts 32 and 33 of three planes", strips({32, 33}),
             "names 3 offsets and 2 byte counts of 3 strips"},
            {"tile byte counts 256 and 256 of four tiles",
             GreyTiles(motorola, big, {tileOffsets, {TIFFTAG_TILEBYTECOUNTS, wide, {256, 256}}}),
             "names 4 offsets and 2 byte counts of 4 tiles"},
            {"the strip offsets, then one tile offset", strips({8, 8, 8, 8}),
             "names 1 offsets and 4 byte counts of 4 strips"},
            {"the tile offsets, then one strip offset",
             GreyTiles(motorola, big,
                       {tileOffsets,
                        {TIFFTAG_STRIPOFFSETS, wide, {0}},
                        {TIFFTAG_TILEBYTECOUNTS, wide, {256, 256, 256, 256}}}),
             "names 1 offsets and 4 byte counts of 4 tiles"},
        };
        // The PackBits strips are refused before their data is read.
        shorts[3].d.entries[3].values = {COMPRESSION_PACKBITS};
        // 8 x 4 in two strips of two rows.
        shorts[4].d.entries[6].values = {2};
        shorts[4].d.entries[7].values = InData(shorts[4].d, {0, 16});
        // 8 x 4 RGB in three planes of one strip each.
        Directory& planes = shorts[5].d;
        planes.entries[2].values = {8, 8, 8};
        planes.entries[4].values = {PHOTOMETRIC_RGB};
        planes.entries[5].values = {3};
        planes.entries[6].values = {4};
        planes.entries[7].values = InData(planes, {0, 32, 64});
        planes.entries.push_back({TIFFTAG_PLANARCONFIG, TIFF_SHORT, {PLANARCONFIG_SEPARATE}});
        planes.data.resize(96, 50);
        shorts[7].d.entries.push_back({TIFFTAG_TILEOFFSETS, wide, InData(shorts[7].d, {0})});
        for (const Short& c : shorts)
            cases.push_back({order + c.what, Build(c.d), c.reason});
    }

    // A 4096 x 4096 grey strip of a stream of 16 bytes, too short to decode
    // to its 16 MiB; and a deflate strip or tile whose byte count runs past
    // the end of the file.
    const struct
    {
        uint16_t compression;
        const char* what;
    } shortStreams[] = {{COMPRESSION_PACKBITS, "a 16 MiB PackBits strip of 16 bytes"},
                        {COMPRESSION_ADOBE_DEFLATE, "a 16 MiB deflate strip of 16 bytes"},
                        {COMPRESSION_LZW, "a 16 MiB LZW strip of 16 bytes"}};
    for (const auto& stream : shortStreams)
    {
        Directory d;
        d.data.assign(16, 0x80);
        d.entries = PictureEntries(4096, 4096, 1, stream.compression, PHOTOMETRIC_MINISBLACK);
        d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}},
                                           {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {4096}},
                                           {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {16}}});
        cases.push_back({stream.what, Build(d), "strip 0 does not decode"});
    }
    for (bool tiled : {false, true})
    {
        Directory d;
        d.data = Zeros(64);
        d.entries = PictureEntries(4096, 4096, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK);
        if (tiled)
            d.entries.insert(d.entries.end(), {{TIFFTAG_TILEWIDTH, TIFF_SHORT, {4096}},
                                               {TIFFTAG_TILELENGTH, TIFF_SHORT, {4096}},
                                               {TIFFTAG_TILEOFFSETS, TIFF_LONG, {8}},
                                               {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, {65536}}});
        else
            d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}},
                                               {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {4096}},
                                               {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {65536}}});
        cases.push_back({tiled ? "a deflate tile whose 64 KiB run past the end of the file"
                               : "a deflate strip whose 64 KiB run past the end of the file",
                         Build(d), tiled ? "tile 0 lies past the end" : "strip 0 lies past the end"});
        // Starting inside the file and counting less than the whole of it,
        // its end past the file's by one byte, the stream long enough for
        // its 16 MiB by the deflate bound.
        d.data = Zeros(4096 * 4096);
        d.data.resize(2 * d.data.size(), 0);
        const uint64_t at = DataAt(false) + d.data.size() / 2;
        d.entries[tiled ? 8 : 6].values = {at};
        const std::vector<unsigned char> first = Build(d);
        d.entries[tiled ? 9 : 8].values = {first.size() - at + 1};
        ASSERT_LT(d.entries[tiled ? 9 : 8].values[0], first.size());
        cases.push_back({tiled ? "a deflate tile starting inside the file, its end one byte past the file's"
                               : "a deflate strip starting inside the file, its end one byte past the file's",
                         Build(d), tiled ? "tile 0 lies past the end" : "strip 0 lies past the end"});
    }

    // Offsets of a type that libtiff's plain open refuses.
    const struct
    {
        uint16_t type;
        bool big;
    } types[] = {{TIFF_ASCII, false},    {TIFF_FLOAT, false}, {TIFF_DOUBLE, false}, {TIFF_UNDEFINED, false},
                 {TIFF_RATIONAL, false}, {TIFF_IFD, false},   {TIFF_IFD8, true}};
    for (const auto& t : types)
        for (uint32_t height : {4u, side})
        {
            Directory d;
            d.big = t.big;
            d.data.assign((size_t)8 * 4, 17);
            d.entries =
                PictureEntries(height == 4 ? 8 : side, height, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK);
            const uint32_t strips = height == 4 ? 4 : height;
            d.entries.insert(d.entries.end(),
                             {{TIFFTAG_STRIPOFFSETS, t.type, std::vector<uint64_t>(strips, 0)},
                              {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {1}},
                              {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, std::vector<uint64_t>(strips, 8)}});
            cases.push_back({"offsets of a type the library refuses", Build(d),
                             "Incompatible type for \"StripOffsets\""});
        }

    // One uncompressed strip that libtiff reads as many of a row, the file
    // holding only the first row: its byte count the strip's or the row's.
    for (uint16_t samples : {1, 4})
        for (bool whole : {true, false})
        {
            Directory d;
            const uint64_t row = (uint64_t)side * samples;
            d.data.assign((size_t)row, 90);
            d.entries = PictureEntries(side, side, samples, COMPRESSION_NONE,
                                       samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            d.entries.insert(d.entries.end(),
                             {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}},
                              {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {side}},
                              {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {whole ? row * side : row}}});
            cases.push_back(
                {"one uncompressed strip holding its first row", Build(d), "strip 0 lies past the end"});
        }

    // The same without a byte count array: libtiff estimates the strip whole.
    {
        Directory d;
        d.data.assign(side, 90);
        d.entries = PictureEntries(side, side, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK);
        d.entries.insert(d.entries.end(),
                         {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}}, {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {side}}});
        cases.push_back({"one uncompressed strip holding its first row, no byte counts", Build(d),
                         "strip 0 lies past the end"});
    }

    // One uncompressed tile of 4096 x 4096 holding its first row.
    {
        Directory d;
        d.data.assign(4096, 90);
        d.entries = PictureEntries(4096, 4096, 1, COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK);
        d.entries.insert(d.entries.end(), {{TIFFTAG_TILEWIDTH, TIFF_SHORT, {4096}},
                                           {TIFFTAG_TILELENGTH, TIFF_SHORT, {4096}},
                                           {TIFFTAG_TILEOFFSETS, TIFF_LONG, {8}},
                                           {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, {4096}}});
        cases.push_back({"one uncompressed tile holding its first row", Build(d),
                         "tile 0 holds 4096 of its 16777216 bytes"});
    }

    // 4000 x 4000 RGB in planes of 16-row strips: every strip of the first
    // plane on one stored strip, those of the other two past the end.
    {
        Directory d;
        d.data.assign(4000 * 16, 60);
        d.entries = PictureEntries(4000, 4000, 3, COMPRESSION_NONE, PHOTOMETRIC_RGB);
        std::vector<uint64_t> offsets(750, 8), counts(750, 4000 * 16);
        for (size_t i = 250; i < 750; i++)
            offsets[i] = 1 << 20;
        d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets},
                                           {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {16}},
                                           {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts},
                                           {TIFFTAG_PLANARCONFIG, TIFF_SHORT, {PLANARCONFIG_SEPARATE}}});
        cases.push_back({"RGB planes past the first past the end", Build(d), "strip 250 lies past the end"});
    }

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectRefusedWithoutData(c.bytes, c.reason);
    }
}

TEST(cCodecTiffChecks, FirstStripFailingAfter16MiBIsRefusedWithoutASecondRaster)
{
    // 4608 x 4608 grey (20 MiB) in one deflate strip whose stream ends after
    // 17 MiB of rows, each row of its own value: the strip decodes once, into
    // the block the read would use, and fails there; no image of the
    // picture's size is made beside it.
    const uint32_t side = 4608;
    std::vector<unsigned char> rows((size_t)17 << 20);
    for (size_t i = 0; i < rows.size(); i++)
        rows[i] = (unsigned char)(i / side * 37);
    Directory d;
    d.data.resize(compressBound((uLong)rows.size()));
    uLongf length = (uLongf)d.data.size();
    ASSERT_EQ(compress(d.data.data(), &length, rows.data(), (uLong)rows.size()), Z_OK);
    d.data.resize(length);
    // More than a stream of its size could ever decode to the strip.
    ASSERT_GT(d.data.size() * 1032, (size_t)side * side);
    d.entries = PictureEntries(side, side, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK);
    d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}},
                                       {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {side}},
                                       {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {d.data.size()}}});
    const int64_t peak = ExpectRefused(Build(d), "strip 0 does not decode", PeakHeld);
    if (peak < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    EXPECT_LT(peak, (int64_t)side * side + (4 << 20));
}

TEST(cCodecTiffChecks, FirstBlockIsDecodedOnceAndPlaced)
{
    // A 64 x 3 PackBits strip whose second run overruns it: libtiff warns of
    // the bytes it discards each time it decodes the strip, so once.
    Directory packBits;
    packBits.data = {0x81, 40, 0x81, 200};
    packBits.entries = PictureEntries(64, 3, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK);
    packBits.entries.insert(packBits.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}},
                                                     {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, {3}},
                                                     {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {4}}});
    ExpectAsTheLibraryReadsIt(Build(packBits));
    const std::string text = cCodecTiff_Warnings().c_str();
    const size_t first = text.find("Discarding 64 bytes");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("Discarding", first + 1), std::string::npos) << text;

    // 1024 x 1024 grey in one deflate tile of 4 MiB, samples (7x + 13y) &
    // 255: one heap block of the tile's size, the one the read places.
    ScratchFile path;
    TIFF* tif = OpenPicture(path, 1024, 1024, 1, 8, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 2048u);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 2048u);
    std::vector<unsigned char> tile((size_t)2048 * 2048);
    for (size_t y = 0; y < 2048; y++)
        for (size_t x = 0; x < 2048; x++)
            tile[y * 2048 + x] = (unsigned char)((7 * x + 13 * y) & 255);
    TIFFWriteEncodedTile(tif, 0, tile.data(), (tmsize_t)tile.size());
    TIFFClose(tif);
    const std::vector<unsigned char> bytes = TakeFile(path);

    cImage im;
    bool ok = false;
    const int64_t total = TotalAllocated([&] { ok = Decode(bytes, &im); });
    ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
    int64_t mismatches = 0;
    for (int y = 0; y < 1024; y++)
        for (int x = 0; x < 1024; x++)
            mismatches += At(im, x, y, 0) != ((7 * x + 13 * y) & 255);
    EXPECT_EQ(mismatches, 0);
    if (total < 0) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // The image, the tile once, the band and the library's own.
    EXPECT_LT(total, 1024 * 1024 + 2048 * 2048 + (3 << 20));
}

TEST(cCodecTiffChecks, DirectoryMessagesAreLoggedOnce)
{
    // The directory is read twice, first to count its arrays; what libtiff
    // says of it is logged once, from the reading of the picture.
    struct Case
    {
        const char* what;
        Directory d;
        std::vector<const char*> messages;
    };
    // GreyStrips puts RowsPerStrip before StripOffsets.
    Directory unknown = GreyStrips();
    unknown.entries.push_back({65000, TIFF_LONG, {7}});
    Directory noCounts = GreyStrips({{TIFFTAG_STRIPOFFSETS, TIFF_LONG, {8}}});
    noCounts.entries[6].values = {4};
    Directory noValues = noCounts;
    noValues.entries.push_back({TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {}});
    std::vector<Case> cases = {
        {"a tag libtiff does not know, tags out of order",
         unknown,
         {"Unknown field with tag 65000", "tags are not sorted in ascending order"}},
        {"one strip without byte counts", noCounts, {"missing required \"StripByteCounts\""}},
        {"one strip, its byte count entry of no values",
         noValues,
         {"Incorrect count for \"StripByteCounts\"", "Bogus \"StripByteCounts\" field"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectAsTheLibraryReadsIt(Build(c.d));
        const std::string text = cCodecTiff_Warnings().c_str();
        for (const char* message : c.messages)
        {
            const size_t first = text.find(message);
            ASSERT_NE(first, std::string::npos) << message << "\n" << text;
            EXPECT_EQ(text.find(message, first + 1), std::string::npos) << text;
        }
    }
}

namespace
{
// A 41 x 23 picture of samples in planes (RGB, then straight alpha, then
// one unspecified sample where there are five), five strips a plane,
// written by libtiff in the codec given and rebuilt with the first counts
// byte counts of its strips.
std::vector<unsigned char> PlanesWithCounts(uint16_t samples, uint16_t compression, size_t counts)
{
    const uint32_t width = 41, height = 23, rows = 5;
    ScratchFile path;
    TIFF* tif =
        OpenPicture(path, width, height, samples, 8, PHOTOMETRIC_RGB, compression, PLANARCONFIG_SEPARATE);
    const uint16_t kinds[] = {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, samples - 3, kinds);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
    std::vector<unsigned char> row(width);
    for (uint16_t s = 0; s < samples; s++)
        for (uint32_t y = 0; y < height; y++)
        {
            for (uint32_t x = 0; x < width; x++)
                row[x] = (unsigned char)(s == 3 ? (x + y) % 3 / 2 * 255 : (x * 11 + y * 29 + s * 67) & 255);
            TIFFWriteScanline(tif, row.data(), y, s);
        }
    TIFFClose(tif);
    const std::vector<unsigned char> written = TakeFile(path);
    const uint32_t strips = samples * ((height + rows - 1) / rows);
    Directory d;
    std::vector<uint64_t> offsets, sizes;
    for (uint32_t i = 0; i < strips; i++)
    {
        const std::vector<unsigned char> raw = RawBlock(written, i);
        offsets.push_back(DataAt(false) + d.data.size());
        sizes.push_back(raw.size());
        d.data.insert(d.data.end(), raw.begin(), raw.end());
    }
    sizes.resize(counts);
    d.entries = PictureEntries(width, height, samples, compression, PHOTOMETRIC_RGB);
    if (samples == 4) d.entries.pop_back(); // its ExtraSamples: the kinds below stand
    d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets},
                                       {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {rows}},
                                       {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, sizes},
                                       {TIFFTAG_PLANARCONFIG, TIFF_SHORT, {PLANARCONFIG_SEPARATE}},
                                       {TIFFTAG_EXTRASAMPLES, TIFF_SHORT, {kinds, kinds + (samples - 3)}}});
    std::stable_sort(d.entries.begin(), d.entries.end(),
                     [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
    return Build(d);
}
} // namespace

TEST(cCodecTiffChecks, ByteCountsAreJudgedForThePlanesRead)
{
    // Five samples in planes: the reader reads the colour and alpha planes
    // only, so a byte count array that lacks the unused fifth plane's last
    // count, or its whole plane, reads every pixel as libtiff's plain
    // reading does (it ignores the short array for its own estimate). Four
    // samples lacking a count of a plane read, and five lacking the alpha
    // plane's, stay refused.
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                 COMPRESSION_PACKBITS, COMPRESSION_ZSTD})
    {
        SCOPED_TRACE(compression);
        for (size_t counts : {24, 20})
        {
            SCOPED_TRACE(counts);
            const std::vector<unsigned char> bytes = PlanesWithCounts(5, compression, counts);
            uint32_t w = 0, h = 0;
            ASSERT_FALSE(LibraryRaster(bytes, &w, &h).empty());
            cImage im;
            ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
            EXPECT_EQ(im.Format, cFormat::Rgba8);
            EXPECT_EQ(LibraryMismatches(bytes, im), 0);
        }
        const struct
        {
            uint16_t samples;
            size_t counts;
            const char* reason;
        } refused[] = {
            {4, 19, "names 20 offsets and 19 byte counts of 20 strips"},
            {4, 15, "names 20 offsets and 15 byte counts of 20 strips"},
            {5, 19, "names 25 offsets and 19 byte counts of 25 strips"},
        };
        for (const auto& c : refused)
        {
            SCOPED_TRACE(c.counts);
            ExpectRefusedWithoutData(PlanesWithCounts(c.samples, compression, c.counts), c.reason);
        }
    }
}
