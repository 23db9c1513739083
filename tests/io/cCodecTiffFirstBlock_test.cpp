// TIFF codec, the first strip or tile of every plane: decoders that say
// "decoded" having written part of it (G4 after one row, CCITT tiles, JBIG
// headers of fewer lines, deflate streams longer than their block) read as
// libtiff's plain reading reads them under any heap contents, or are
// refused; files announcing 23170 x 23170 with no data for it (JPEG frames
// smaller than their strip or tile in every coding, old-style JPEG, JBIG
// NEWLEN heights) refused before any large block; streams at their codec's
// densest still taken, and one byte under their bound refused; the first
// block of every plane checked and decoded once; a decoder's report that
// its data ran out refused; a JPEG strip whose EOI lies past its byte count
// read. Files are built byte by byte or written by libtiff and libjpeg.
#include "io/cCodecTiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <jpeglib.h>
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
const uint32_t kSide = 23170;

// A picture of one strip (tile: 0) or one tile of tile x tile a plane, each
// plane's stream given (more than one: planes apart), its entries in tag
// order with any extra ones; shared, every tile of a plane on its stream.
std::vector<unsigned char> OneBlockAPlane(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples,
                                          uint16_t compression, uint16_t photometric,
                                          const std::vector<std::vector<unsigned char>>& streams,
                                          uint32_t tile = 0, std::vector<Entry> extra = {},
                                          bool shared = false)
{
    Directory d;
    std::vector<uint64_t> offsets, counts;
    const size_t blocks =
        shared && tile ? (size_t)((width + tile - 1) / tile) * ((height + tile - 1) / tile) : 1;
    for (const std::vector<unsigned char>& s : streams)
    {
        offsets.insert(offsets.end(), blocks, DataAt(false) + d.data.size());
        counts.insert(counts.end(), blocks, s.size());
        d.data.insert(d.data.end(), s.begin(), s.end());
    }
    d.entries = {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, {width}},
                 {TIFFTAG_IMAGELENGTH, TIFF_LONG, {height}},
                 {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, std::vector<uint64_t>(samples, bits)},
                 {TIFFTAG_COMPRESSION, TIFF_SHORT, {compression}},
                 {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {photometric}},
                 {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {samples}}};
    if (tile)
        d.entries.insert(d.entries.end(), {{TIFFTAG_TILEWIDTH, TIFF_LONG, {tile}},
                                           {TIFFTAG_TILELENGTH, TIFF_LONG, {tile}},
                                           {TIFFTAG_TILEOFFSETS, TIFF_LONG, offsets},
                                           {TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, counts}});
    else
        d.entries.insert(d.entries.end(), {{TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets},
                                           {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {height}},
                                           {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts}});
    if (streams.size() > 1) d.entries.push_back({TIFFTAG_PLANARCONFIG, TIFF_SHORT, {PLANARCONFIG_SEPARATE}});
    d.entries.insert(d.entries.end(), extra.begin(), extra.end());
    std::stable_sort(d.entries.begin(), d.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    return Build(d);
}

std::vector<unsigned char> Bilevel(uint32_t side, uint16_t compression,
                                   const std::vector<unsigned char>& stream, uint32_t tile = 0)
{
    return OneBlockAPlane(side, side, 1, 1, compression, PHOTOMETRIC_MINISWHITE, {stream}, tile);
}

// A JPEG marker segment.
void Segment(std::vector<unsigned char>& s, unsigned marker, const std::vector<unsigned char>& body)
{
    const size_t length = body.size() + 2;
    s.insert(s.end(), {0xFF, (unsigned char)marker, (unsigned char)(length >> 8), (unsigned char)length});
    s.insert(s.end(), body.begin(), body.end());
}

// SOI, tables, a baseline frame of width x height of the components given
// (id, sampling) and its scan header: no entropy-coded data, no EOI.
std::vector<unsigned char> JpegHeaders(uint32_t width, uint32_t height,
                                       const std::vector<std::pair<int, int>>& components)
{
    std::vector<unsigned char> s = {0xFF, 0xD8};
    std::vector<unsigned char> quant(65, 1);
    quant[0] = 0;
    Segment(s, 0xDB, quant);
    // One symbol a table, a bit each: DC category 0, AC end of block.
    std::vector<unsigned char> huffman;
    for (unsigned kind : {0x00u, 0x10u})
    {
        huffman.push_back((unsigned char)kind);
        huffman.push_back(1);
        huffman.insert(huffman.end(), 15, 0);
        huffman.push_back(0);
    }
    Segment(s, 0xC4, huffman);
    std::vector<unsigned char> frame = {8,
                                        (unsigned char)(height >> 8),
                                        (unsigned char)height,
                                        (unsigned char)(width >> 8),
                                        (unsigned char)width,
                                        (unsigned char)components.size()};
    std::vector<unsigned char> scan = {(unsigned char)components.size()};
    for (const auto& c : components)
    {
        frame.insert(frame.end(), {(unsigned char)c.first, (unsigned char)c.second, 0});
        scan.insert(scan.end(), {(unsigned char)c.first, 0});
    }
    Segment(s, 0xC0, frame);
    scan.insert(scan.end(), {0, 63, 0});
    Segment(s, 0xDA, scan);
    return s;
}

// The stream of a bilevel side x rows picture libtiff writes for the
// compression, bit (x, y) black where pixel(x, y).
std::vector<unsigned char> WrittenBilevel(uint32_t side, uint32_t rows, uint16_t compression, bool tiled,
                                          bool (*pixel)(uint32_t, uint32_t))
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, side, rows, 1, 1, PHOTOMETRIC_MINISWHITE, compression);
    const uint32_t rowBytes = (side + 7) / 8;
    std::vector<unsigned char> block((size_t)rowBytes * rows, 0);
    for (uint32_t y = 0; y < rows; y++)
        for (uint32_t x = 0; x < side; x++)
            if (pixel(x, y)) block[(size_t)y * rowBytes + x / 8] |= (unsigned char)(0x80 >> (x % 8));
    if (tiled)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, rows);
        TIFFWriteEncodedTile(tif, 0, block.data(), (tmsize_t)block.size());
    }
    else
    {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFWriteEncodedStrip(tif, 0, block.data(), (tmsize_t)block.size());
    }
    TIFFClose(tif);
    return RawBlock(TakeFile(path), 0);
}

bool Diagonals(uint32_t x, uint32_t y)
{
    return (x + 3 * y) % 11 < 4;
}

// A zlib stream of n bytes of a pattern that repeats every 251 bytes.
std::vector<unsigned char> DeflatedPattern(size_t n)
{
    std::vector<unsigned char> bytes(n), stream(compressBound((uLong)n));
    for (size_t i = 0; i < n; i++)
        bytes[i] = (unsigned char)(i % 251 * 7);
    uLongf length = (uLongf)stream.size();
    EXPECT_EQ(compress2(stream.data(), &length, bytes.data(), (uLong)n, 9), Z_OK);
    stream.resize(length);
    return stream;
}

// Grey samples of a w x h JPEG picture, top first.
std::vector<unsigned char> GreyRamp(int w, int h)
{
    std::vector<unsigned char> rows((size_t)w * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rows[(size_t)y * w + x] = (unsigned char)((x * 37 + y * 91 + x * y) & 255);
    return rows;
}

// Reads the bytes twice, the heap showing 0xA5 and then 0x5A: each time
// read as libtiff's plain reading reads them, or refused for the reason.
void ExpectLibraryPixelsUnderAnyHeap(const std::vector<unsigned char>& bytes, const char* refusal)
{
    for (unsigned char fill : {0xA5, 0x5A})
    {
        SCOPED_TRACE(fill);
        cImage im;
        bool ok = false;
        heapfill::WithHeapShowing(fill, [&] { ok = Decode(bytes, &im); });
        if (refusal)
        {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(cCodecTiff_Warnings().Contains(refusal)) << cCodecTiff_Warnings().c_str();
            continue;
        }
        ASSERT_TRUE(ok) << cCodecTiff_Warnings().c_str();
        EXPECT_EQ(LibraryMismatches(bytes, im), 0);
    }
}
} // namespace

TEST(cCodecTiffFirstBlock, HeapFillReachesFreshBlocks)
{
    // The tests below are only as good as the fill: fresh blocks of the
    // sizes the decoders take, up to the kit's 64 KiB, show it nearly
    // everywhere (glibc keeps its pointers and the sizes of merged blocks in
    // freed memory).
    for (size_t size : {512u, 4096u, 65536u})
    {
        std::vector<unsigned char> seen;
        heapfill::WithHeapShowing(0xA5,
                                  [&]
                                  {
                                      unsigned char* b = (unsigned char*)malloc(size);
                                      seen.assign(b, b + size);
                                      free(b);
                                  });
        EXPECT_GE(std::count(seen.begin(), seen.end(), 0xA5), (long)size * 9 / 10) << size;
    }
}

TEST(cCodecTiffFirstBlock, BlocksTheirDecoderLeavesPartlyUnwrittenReadAsTheLibraryReadsThem)
{
    // 64 x 64 pictures whose first block's decoder says "decoded" having
    // written part of it: libtiff's reader shows zeros where nothing was
    // written, and so must ours, whatever the heap held. Those whose stream
    // or JPEG frame cannot fill the block, or whose G4 decoder reports the
    // rows ending early (EOFB read as a premature EOL), are refused.
    const std::vector<unsigned char> rowAndEofb = {0x80, 0x08, 0x00, 0x80}; // V0, then two EOLs
    std::vector<unsigned char> padded = rowAndEofb;
    padded.resize(12, 0);
    std::vector<unsigned char> jbig40 = WrittenBilevel(64, 40, COMPRESSION_JBIG, false, Diagonals);
    std::vector<unsigned char> jbigNarrow = WrittenBilevel(56, 64, COMPRESSION_JBIG, false, Diagonals);
    std::vector<unsigned char> jbigPadded = WrittenBilevel(60, 64, COMPRESSION_JBIG, false, Diagonals);
    const std::vector<unsigned char> shortFrame = WriteJpeg(GreyRamp(64, 16), 64, 16, 1, JCS_GRAYSCALE);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* refusal; // null: read as libtiff reads it
    } cases[] = {
        {"G4 strip, one white row and EOFB", Bilevel(64, COMPRESSION_CCITTFAX4, rowAndEofb),
         "strip 0 does not decode"},
        {"G4 strip, one white row and the end of the data", Bilevel(64, COMPRESSION_CCITTFAX4, {0x80}),
         "strip 0 does not decode"},
        {"G4 tile of EOFB only", Bilevel(64, COMPRESSION_CCITTFAX4, {0x00, 0x10, 0x01}, 64),
         "tile 0 does not decode"},
        {"G3 tile of one byte", Bilevel(64, COMPRESSION_CCITTFAX3, {0x00}, 64), "tile 0 does not decode"},
        {"G4 tile of one byte", Bilevel(64, COMPRESSION_CCITTFAX4, {0x00}, 64), "tile 0 does not decode"},
        {"JBIG strip, its header of 40 lines", Bilevel(64, COMPRESSION_JBIG, jbig40), "JBIG strip 0"},
        {"JBIG strip, its header of 56 columns", Bilevel(64, COMPRESSION_JBIG, jbigNarrow), "JBIG strip 0"},
        {"JBIG strip, its header of 60 columns in the same row bytes",
         Bilevel(64, COMPRESSION_JBIG, jbigPadded), nullptr},
        {"G4 strip, one white row, EOFB and zeros to 12 bytes", Bilevel(64, COMPRESSION_CCITTFAX4, padded),
         "strip 0 does not decode"},
        {"G4 tile, one white row, EOFB and zeros to 12 bytes", Bilevel(64, COMPRESSION_CCITTFAX4, padded, 64),
         "tile 0 does not decode"},
        {"deflate strip whose stream holds 10010 bytes for 4096",
         OneBlockAPlane(64, 64, 8, 1, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK,
                        {DeflatedPattern(10010)}),
         nullptr},
        {"JPEG strip whose frame holds 16 of its 64 rows",
         OneBlockAPlane(64, 64, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {shortFrame}),
         "strip 0 does not decode: its JPEG frame of 64 x 16 cannot fill its 64 x 64"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectLibraryPixelsUnderAnyHeap(c.bytes, c.refusal);
    }
}

TEST(cCodecTiffFirstBlock, HugePicturesWithoutTheirDataAreRefusedBeforeAnyLargeBlock)
{
    // 23170 x 23170 announced, a few bytes there: each refused before its
    // block is taken, with no heap block of 1 MiB on the way (where the
    // build can see them).
    const std::vector<unsigned char> grey = JpegHeaders(kSide, kSide, {{1, 0x11}});
    const std::vector<unsigned char> ycbcr = JpegHeaders(kSide, kSide, {{1, 0x22}, {2, 0x11}, {3, 0x11}});
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"G4, one strip: one row and EOFB", Bilevel(kSide, COMPRESSION_CCITTFAX4, {0x80, 0x08, 0x00, 0x80}),
         "strip 0 does not decode: its 4 bytes cannot hold"},
        {"G3, one 23184 x 23184 tile of one byte", Bilevel(kSide, COMPRESSION_CCITTFAX3, {0x00}, 23184),
         "tile 0 does not decode: its 1 bytes cannot hold"},
        {"JBIG, one strip, a 40-line header",
         Bilevel(kSide, COMPRESSION_JBIG, WrittenBilevel(kSide, 40, COMPRESSION_JBIG, false, Diagonals)),
         "JBIG strip 0 announces 23170 x 40 pixels"},
        {"JPEG grey, one strip of headers",
         OneBlockAPlane(kSide, kSide, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {grey}),
         "strip 0 does not decode: its 134 bytes cannot code its 8392609 blocks"},
        {"JPEG YCbCr 2 x 2, one strip of headers",
         OneBlockAPlane(kSide, kSide, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, {ycbcr}, 0,
                        {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}}),
         "its 144 bytes cannot code its 12591811 blocks"},
        {"NeXT 2-bit, one 5-byte strip",
         OneBlockAPlane(kSide, kSide, 2, 1, COMPRESSION_NEXT, PHOTOMETRIC_MINISBLACK, {{0x40, 0, 0, 0, 0}}),
         "strip 0 does not decode: its 5 bytes cannot hold"},
        {"RGB planes of JPEG: headers, then one byte each",
         OneBlockAPlane(kSide, kSide, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, {grey, {0}, {0}}),
         "strip 0 does not decode"},
        {"RGB planes of JPEG, headers each",
         OneBlockAPlane(kSide, kSide, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, {grey, grey, grey}),
         "strip 0 does not decode"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int64_t largest = ExpectRefused(c.bytes, c.reason, LargestAllocation);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
    }
}

namespace
{
// A flat mid-grey (or YCbCr 2 x 2) JPEG of width x height at its densest:
// optimised Huffman tables, and progressive in two scans a component (DC
// without refinement, then every AC band), so each block costs about a bit.
std::vector<unsigned char> FlatJpeg(int width, int height, int components, bool progressive)
{
    jpeg_scan_info scans[4] = {};
    const std::vector<unsigned char> flat((size_t)width * height * components, 128);
    return EncodeJpeg(flat, width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_YCbCr,
                      [&](jpeg_compress_struct* c)
                      {
                          jpeg_set_quality(c, 75, TRUE);
                          c->write_JFIF_header = FALSE;
                          c->optimize_coding = TRUE;
                          if (!progressive) return;
                          scans[0].comps_in_scan = components;
                          for (int i = 0; i < components; i++)
                              scans[0].component_index[i] = i;
                          for (int i = 0; i < components; i++)
                          {
                              scans[1 + i].comps_in_scan = 1;
                              scans[1 + i].component_index[0] = i;
                              scans[1 + i].Ss = 1;
                              scans[1 + i].Se = 63;
                          }
                          c->scan_info = scans;
                          c->num_scans = 1 + components;
                      });
}
} // namespace

TEST(cCodecTiffFirstBlock, StreamsAtTheirCodecsDensestAreTaken)
{
    // 2048 x 2048 (NeXT 63 x 4096) in one strip, each stream as dense as its
    // codec allows, each taken: G4 a bit a row (a white row coded as its
    // reference), NeXT a byte a row (one run), Huffman JPEG two bits a block
    // in baseline and a bit in progressive (DC of 0 in a 1-bit code, the AC
    // in end-of-band runs), chroma blocks counted at their own sampling; G3
    // as libtiff writes it, an EOL a row.
    const uint32_t side = 2048;
    std::vector<unsigned char> runs(4096);
    for (size_t y = 0; y < runs.size(); y++)
        runs[y] = (unsigned char)(63 | (y % 4) << 6);
    const std::vector<Entry> ycbcr = {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}};
    auto white = [](uint32_t, uint32_t) { return false; };
    auto grey = [&](const std::vector<unsigned char>& stream)
    { return OneBlockAPlane(side, side, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {stream}); };
    ScratchFile path;
    TIFF* tif = OpenPicture(path, side, side, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3);
    TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<unsigned char> blank((size_t)side / 8 * side, 0);
    TIFFWriteEncodedStrip(tif, 0, blank.data(), (tmsize_t)blank.size());
    TIFFClose(tif);
    const std::vector<unsigned char> g3 = TakeFile(path);
    const std::vector<unsigned char> g4 = WrittenBilevel(side, side, COMPRESSION_CCITTFAX4, false, white);
    const std::vector<unsigned char> baseline = FlatJpeg(side, side, 1, false),
                                     progressive = FlatJpeg(side, side, 1, true),
                                     chroma = FlatJpeg(side, side, 3, true);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        size_t streamBytes;
        uint64_t least; // the bits its bound asks
        double within;  // the stream's bits at most so many times that
    } cases[] = {
        {"G4, white", Bilevel(side, COMPRESSION_CCITTFAX4, g4), g4.size(), side, 1.02},
        {"G3 2D, white", g3, RawBlock(g3, 0).size(), side, 30},
        {"NeXT, a run a row",
         OneBlockAPlane(63, 4096, 2, 1, COMPRESSION_NEXT, PHOTOMETRIC_MINISBLACK, {runs}), runs.size(),
         8 * 4096, 1},
        {"JPEG grey, baseline", grey(baseline), baseline.size(), 65536, 2.1},
        {"JPEG grey, progressive", grey(progressive), progressive.size(), 65536, 1.05},
        {"JPEG YCbCr 2 x 2, progressive",
         OneBlockAPlane(side, side, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, {chroma}, 0, ycbcr),
         chroma.size(), 65536 + 2 * 16384, 1.05},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_LE((double)c.streamBytes * 8, c.within * (double)c.least) << c.streamBytes;
        cImage im;
        ASSERT_TRUE(Decode(c.bytes, &im)) << cCodecTiff_Warnings().c_str();
        EXPECT_EQ(LibraryMismatches(c.bytes, im), 0);
    }
}

namespace
{
// The stream libtiff writes for a 64 x 64 grey ramp in one strip.
std::vector<unsigned char> RampStream(uint16_t compression)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, 64, 64, 1, 8, PHOTOMETRIC_MINISBLACK, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64u);
    const std::vector<unsigned char> ramp = GreyRamp(64, 64);
    TIFFWriteEncodedStrip(tif, 0, const_cast<unsigned char*>(ramp.data()), (tmsize_t)ramp.size());
    TIFFClose(tif);
    return RawBlock(TakeFile(path), 0);
}
} // namespace

TEST(cCodecTiffFirstBlock, FirstBlockOfEveryPlaneIsChecked)
{
    // RGB in planes of one strip each, 64 x 64 (4096 x 4096 where the
    // bound speaks): a later plane's first strip that cannot decode refuses
    // the picture, a stream too short for it before any plane's block is
    // taken.
    const std::vector<unsigned char> jpeg = WriteJpeg(GreyRamp(64, 64), 64, 64, 1, JCS_GRAYSCALE);
    std::vector<unsigned char> plane(compressBound(4096u * 4096u));
    {
        std::vector<unsigned char> samples((size_t)4096 * 4096, 0);
        uLongf length = (uLongf)plane.size();
        ASSERT_EQ(compress2(plane.data(), &length, samples.data(), (uLong)samples.size(), 9), Z_OK);
        plane.resize(length);
    }
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
        bool unread; // refused before any plane's block is taken
    } cases[] = {
        {"JPEG, planes 1 and 2 one byte",
         OneBlockAPlane(64, 64, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, {jpeg, {0}, {0}}),
         "strip 1 does not decode", false},
        {"JPEG, plane 2 one byte",
         OneBlockAPlane(64, 64, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, {jpeg, jpeg, {0}}),
         "strip 2 does not decode", false},
        {"deflate 4096 x 4096, planes 1 and 2 of 8 bytes",
         OneBlockAPlane(4096, 4096, 8, 3, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB,
                        {plane, std::vector<unsigned char>(plane.begin(), plane.begin() + 8),
                         std::vector<unsigned char>(plane.begin(), plane.begin() + 8)}),
         "strip 1 does not decode: its 8 bytes cannot hold its 16777216", true},
        {"straight RGBA deflate 64 x 64, the alpha plane broken",
         OneBlockAPlane(64, 64, 8, 4, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB,
                        {DeflatedPattern(4096), DeflatedPattern(4096), DeflatedPattern(4096),
                         std::vector<unsigned char>(40, 0x33)},
                        0, {{TIFFTAG_EXTRASAMPLES, TIFF_SHORT, {EXTRASAMPLE_UNASSALPHA}}}),
         "strip 3 does not decode", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int64_t largest = ExpectRefused(c.bytes, c.reason, LargestAllocation);
        if (c.unread && largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
    }
    // Straight planes are read one after the other; a later plane whose
    // codec bounds nothing, cut short, refuses the picture at its first
    // strip.
    for (uint16_t compression : {COMPRESSION_ZSTD, COMPRESSION_LZMA})
    {
        SCOPED_TRACE(compression);
        if (!TIFFIsCODECConfigured(compression)) continue;
        const std::vector<unsigned char> whole = RampStream(compression);
        const std::vector<unsigned char> half(whole.begin(), whole.begin() + whole.size() / 2);
        ExpectRefused(OneBlockAPlane(64, 64, 8, 4, compression, PHOTOMETRIC_RGB, {whole, half, whole, whole},
                                     0, {{TIFFTAG_EXTRASAMPLES, TIFF_SHORT, {EXTRASAMPLE_UNASSALPHA}}}),
                      "strip 1 does not decode", LargestAllocation);
    }

    // Every plane's first strip is decoded once, and that decode is placed:
    // PackBits strips whose second run overruns them, libtiff warning of the
    // bytes it discards each time it decodes one, in RGB planes and in
    // straight RGBA planes.
    const std::vector<unsigned char> overrun = {0x81, 40, 0x81, 200};
    const std::vector<unsigned char> rgb =
        OneBlockAPlane(64, 3, 8, 3, COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, {overrun, overrun, overrun});
    std::vector<unsigned char> rgba = OneBlockAPlane(
        64, 3, 8, 4, COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, {overrun, overrun, overrun, overrun}, 0,
        {{TIFFTAG_EXTRASAMPLES, TIFF_SHORT, {EXTRASAMPLE_UNASSALPHA}}});
    for (const auto& [what, bytes, planes] :
         {std::make_tuple("RGB", rgb, 3), std::make_tuple("straight RGBA", rgba, 4)})
    {
        SCOPED_TRACE(what);
        cImage im;
        ASSERT_TRUE(Decode(bytes, &im)) << cCodecTiff_Warnings().c_str();
        const std::string text = cCodecTiff_Warnings().c_str();
        int discarded = 0;
        for (size_t at = text.find("Discarding"); at != std::string::npos;
             at = text.find("Discarding", at + 1))
            discarded++;
        EXPECT_EQ(discarded, planes) << text;
        // Straight alpha reads as it stands: 128 times 40 (two rows), then 200.
        for (int y = 0; y < 3; y++)
            for (int ch = 0; ch < cFormat::ChannelCount(im.Format); ch++)
                EXPECT_EQ(At(im, 5, y, ch), y < 2 ? 40 : 200) << y << " " << ch;
    }
}

TEST(cCodecTiffFirstBlock, DecodersSayingTheirDataRanOutAreRefusedAndWholeDataIsRead)
{
    // A first tile whose CCITT decoder reports that its data ran out,
    // though the stream passes its bound, is refused (libtiff fails such a
    // G3 strip, and takes the tile). A JPEG strip whose data is whole but whose EOI lies past its
    // byte count is read as libtiff reads it, with libjpeg's "Premature end
    // of JPEG file", and so is one cut in half, of which libjpeg says the
    // same, and of which libtiff shows what libjpeg decodes.
    const std::vector<unsigned char> jpeg = WriteJpeg(GreyRamp(64, 64), 64, 64, 1, JCS_GRAYSCALE);
    // No bound settles an arithmetic-coded stream: libjpeg's report that its
    // data ran out refuses it.
    const std::vector<unsigned char> arithmetic =
        WriteJpeg(GreyRamp(64, 64), 64, 64, 1, JCS_GRAYSCALE, false, true);
    // The codecs that bound nothing fail a stream that ends early themselves.
    auto halved = [](uint16_t compression)
    {
        const std::vector<unsigned char> stream = RampStream(compression);
        return OneBlockAPlane(
            64, 64, 8, 1, compression, PHOTOMETRIC_MINISBLACK,
            {std::vector<unsigned char>(stream.begin(), stream.begin() + stream.size() / 2)});
    };
    std::vector<unsigned char> g3 = WrittenBilevel(64, 64, COMPRESSION_CCITTFAX3, true, Diagonals);
    std::vector<unsigned char> g4 = WrittenBilevel(64, 64, COMPRESSION_CCITTFAX4, true, Diagonals);
    ASSERT_GT(jpeg.size(), 1000u);
    ASSERT_GT(g3.size(), 64u);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* refusal; // null: read as libtiff reads it
        const char* said;    // null: nothing ran out
    } cases[] = {
        {"G3 tile, half its stream",
         Bilevel(64, COMPRESSION_CCITTFAX3,
                 std::vector<unsigned char>(g3.begin(), g3.begin() + g3.size() / 2), 64),
         "tile 0 does not decode", "Premature EOL"},
        {"JPEG strip, half its stream",
         OneBlockAPlane(64, 64, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)}),
         nullptr, "Premature end of JPEG file"},
        {"G4 tile, half its stream",
         Bilevel(64, COMPRESSION_CCITTFAX4,
                 std::vector<unsigned char>(g4.begin(), g4.begin() + g4.size() / 2), 64),
         "tile 0 does not decode", "Premature EOF"},
        {"JPEG strip, its EOI past its byte count",
         OneBlockAPlane(64, 64, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {std::vector<unsigned char>(jpeg.begin(), jpeg.end() - 2)}),
         nullptr, "Premature end of JPEG file"},
        {"arithmetic-coded JPEG strip, half its stream",
         OneBlockAPlane(
             64, 64, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
             {std::vector<unsigned char>(arithmetic.begin(), arithmetic.begin() + arithmetic.size() / 2)}),
         "strip 0 does not decode", "Premature end of JPEG file"},
        {"arithmetic-coded JPEG strip, whole",
         OneBlockAPlane(64, 64, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {arithmetic}), nullptr,
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectLibraryPixelsUnderAnyHeap(c.bytes, c.refusal);
        if (c.said)
            EXPECT_TRUE(cCodecTiff_Warnings().Contains(c.said)) << cCodecTiff_Warnings().c_str();
        else
            EXPECT_FALSE(cCodecTiff_Warnings().Contains("Premature")) << cCodecTiff_Warnings().c_str();
    }
    for (uint16_t compression : {COMPRESSION_ZSTD, COMPRESSION_LZMA})
    {
        SCOPED_TRACE(compression);
        if (!TIFFIsCODECConfigured(compression)) continue;
        ExpectLibraryPixelsUnderAnyHeap(halved(compression), "strip 0 does not decode");
    }
}

namespace
{
// An interchange JPEG stream split as libtiff writes one: its quantisation
// and Huffman tables in a tables-only stream for JPEGTables, the rest (the
// frame and the scans) in an abbreviated stream.
std::pair<std::vector<unsigned char>, std::vector<unsigned char>>
SplitTables(const std::vector<unsigned char>& s)
{
    std::vector<unsigned char> tables = {0xFF, 0xD8}, rest = {0xFF, 0xD8};
    size_t at = 2;
    while (at + 4 <= s.size() && s[at] == 0xFF && s[at + 1] != 0xDA)
    {
        const size_t end = at + 2 + (s[at + 2] << 8 | s[at + 3]);
        std::vector<unsigned char>& to = s[at + 1] == 0xDB || s[at + 1] == 0xC4 ? tables : rest;
        to.insert(to.end(), s.begin() + at, s.begin() + end);
        at = end;
    }
    rest.insert(rest.end(), s.begin() + at, s.end());
    tables.insert(tables.end(), {0xFF, 0xD9});
    return {tables, rest};
}

Entry JpegTables(const std::vector<unsigned char>& tables)
{
    return {TIFFTAG_JPEGTABLES, TIFF_UNDEFINED, std::vector<uint64_t>(tables.begin(), tables.end())};
}
} // namespace

TEST(cCodecTiffFirstBlock, JpegFramesSmallerThanTheirBlockAreRefusedWhateverTheirCoding)
{
    // libtiff decodes a JPEG strip's or tile's frame into the part of the
    // picture its block covers (the tile's or the strip's rows and columns in
    // the picture),
    // says only "Improper JPEG strip/tile size" of a smaller one and leaves
    // the rest zero, so a few hundred bytes cost a 23170 x 23170 picture.
    // Each such file is refused before any large block, whatever the
    // frame's coding; at 48 x 40 the same layouts read with libtiff's pixels
    // where the frame covers its block, and are refused where it does not.
    const std::vector<unsigned char> grey8 = WriteJpeg(GreyRamp(8, 8), 8, 8, 1, JCS_GRAYSCALE);
    const std::vector<unsigned char> grey = WriteJpeg(GreyRamp(48, 40), 48, 40, 1, JCS_GRAYSCALE);
    const std::vector<unsigned char> grey16 = WriteJpeg(GreyRamp(16, 16), 16, 16, 1, JCS_GRAYSCALE);
    const auto [tables8, abbreviated8] = SplitTables(grey8);
    const auto [tables, abbreviated] = SplitTables(grey);
    const std::vector<unsigned char> arithmetic8 =
        WriteJpeg(GreyRamp(8, 8), 8, 8, 1, JCS_GRAYSCALE, false, true);
    const std::vector<unsigned char> arithmetic =
        WriteJpeg(GreyRamp(48, 40), 48, 40, 1, JCS_GRAYSCALE, false, true);
    // RGB samples, written as YCbCr 2 x 2.
    const std::vector<unsigned char> colour16 = WriteJpeg(GreyRamp(48, 16), 16, 16, 3, JCS_RGB);
    const std::vector<unsigned char> colour = WriteJpeg(GreyRamp(144, 40), 48, 40, 3, JCS_RGB);
    auto onGrey = [](uint32_t w, uint32_t h, const std::vector<unsigned char>& stream, uint32_t tile = 0,
                     std::vector<Entry> extra = {}) {
        return OneBlockAPlane(w, h, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {stream}, tile, extra,
                              true);
    };
    auto onColour = [](uint32_t w, uint32_t h, const std::vector<unsigned char>& stream)
    {
        return OneBlockAPlane(w, h, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, {stream}, 0,
                              {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}});
    };
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } huge[] = {
        {"grey, one strip on an 8 x 8 frame, its tables in JPEGTables",
         onGrey(kSide, kSide, abbreviated8, 0, {JpegTables(tables8)}),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 23170 x 23170"},
        {"four 16000 x 16000 tiles on one such stream",
         onGrey(kSide, kSide, abbreviated8, 16000, {JpegTables(tables8)}),
         "tile 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 16000 x 16000"},
        {"529 tiles of 1024 x 1024 on one such stream",
         onGrey(kSide, kSide, abbreviated8, 1024, {JpegTables(tables8)}),
         "tile 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 1024 x 1024"},
        {"one strip on a progressive 8 x 8 frame", onGrey(kSide, kSide, FlatJpeg(8, 8, 1, true)),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 23170 x 23170"},
        {"one strip on an arithmetic-coded 8 x 8 frame", onGrey(kSide, kSide, arithmetic8),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 23170 x 23170"},
        {"one strip on an interchange stream, no JPEGTables", onGrey(kSide, kSide, grey8),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 23170 x 23170"},
        {"YCbCr 2 x 2, a 16 x 16 frame in a strip read as RGB", onColour(kSide, kSide, colour16),
         "strip 0 does not decode: its JPEG frame of 16 x 16 cannot fill its 23170 x 23170"},
    };
    for (const Case& c : huge)
    {
        SCOPED_TRACE(c.what);
        const int64_t largest = ExpectRefused(c.bytes, c.reason, LargestAllocation);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
    }
    const Case small[] = {
        {"grey, one strip on an 8 x 8 frame, its tables in JPEGTables",
         onGrey(48, 40, abbreviated8, 0, {JpegTables(tables8)}),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 48 x 40"},
        {"grey, one strip on its own frame, its tables in JPEGTables",
         onGrey(48, 40, abbreviated, 0, {JpegTables(tables)}), nullptr},
        {"four 32 x 32 tiles on an 8 x 8 frame", onGrey(48, 40, grey8, 32),
         "tile 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 32 x 32"},
        {"nine 16 x 16 tiles on one 16 x 16 frame", onGrey(48, 40, grey16, 16), nullptr},
        {"one 64 x 64 tile on a frame of the picture's 48 x 40", onGrey(48, 40, grey, 64), nullptr},
        {"one 64 x 64 tile on a 16 x 16 frame", onGrey(48, 40, grey16, 64),
         "tile 0 does not decode: its JPEG frame of 16 x 16 cannot fill its 48 x 40"},
        {"one strip on a progressive 8 x 8 frame", onGrey(48, 40, FlatJpeg(8, 8, 1, true)),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 48 x 40"},
        {"one strip on its own progressive frame", onGrey(48, 40, FlatJpeg(48, 40, 1, true)), nullptr},
        {"one strip on an arithmetic-coded 8 x 8 frame", onGrey(48, 40, arithmetic8),
         "strip 0 does not decode: its JPEG frame of 8 x 8 cannot fill its 48 x 40"},
        {"one strip on its own arithmetic-coded frame", onGrey(48, 40, arithmetic), nullptr},
        {"YCbCr 2 x 2, a 16 x 16 frame in a strip read as RGB", onColour(48, 40, colour16),
         "strip 0 does not decode: its JPEG frame of 16 x 16 cannot fill its 48 x 40"},
        {"YCbCr 2 x 2, a strip on its own frame read as RGB", onColour(48, 40, colour), nullptr},
        {"RGB planes, the third on an 8 x 8 frame",
         OneBlockAPlane(48, 40, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, {grey, grey, grey8}),
         "strip 2 does not decode: its JPEG frame of 8 x 8 cannot fill its 48 x 40"},
        {"RGB planes, each on its own frame",
         OneBlockAPlane(48, 40, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_RGB, {grey, grey, grey}), nullptr},
    };
    for (const Case& c : small)
    {
        SCOPED_TRACE(std::string("48 x 40, ") + c.what);
        ExpectLibraryPixelsUnderAnyHeap(c.bytes, c.reason);
    }
}

namespace
{
// An old-style JPEG grey picture whose strips of rows rows (0: one strip)
// are all the stream given, which the JPEGInterchangeFormat tag names too
// where asked; the first strip's byte count and the interchange length
// that many bytes longer than the stream where given; every byte count 0
// where asked.
std::vector<unsigned char> OldStyleJpeg(uint32_t width, uint32_t height,
                                        const std::vector<unsigned char>& stream, bool interchange,
                                        uint32_t rows = 0, uint64_t longerCount = 0,
                                        uint64_t longerLength = 0, bool zeroCounts = false)
{
    Directory d;
    d.data = stream;
    const uint32_t strips = rows ? (height + rows - 1) / rows : 1;
    std::vector<uint64_t> counts(strips, zeroCounts ? 0 : stream.size());
    counts[0] += longerCount;
    d.entries = {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, {width}},
                 {TIFFTAG_IMAGELENGTH, TIFF_LONG, {height}},
                 {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {8}},
                 {TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_OJPEG}},
                 {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {PHOTOMETRIC_MINISBLACK}},
                 {TIFFTAG_STRIPOFFSETS, TIFF_LONG, std::vector<uint64_t>(strips, DataAt(false))},
                 {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {1}},
                 {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {rows ? rows : height}},
                 {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts}};
    if (interchange)
        d.entries.insert(d.entries.end(),
                         {{TIFFTAG_JPEGIFOFFSET, TIFF_LONG, {DataAt(false)}},
                          {TIFFTAG_JPEGIFBYTECOUNT, TIFF_LONG, {stream.size() + longerLength}}});
    return Build(d);
}

// The stream with its frame's size made width x height.
std::vector<unsigned char> WithFrameSize(std::vector<unsigned char> s, uint32_t width, uint32_t height)
{
    size_t at = 2;
    auto frame = [](unsigned m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; };
    while (at + 9 <= s.size() && !frame(s[at + 1]))
        at += 2 + (s[at + 2] << 8 | s[at + 3]);
    EXPECT_LT(at + 9, s.size());
    if (at + 9 >= s.size()) return s;
    s[at + 5] = (unsigned char)(height >> 8);
    s[at + 6] = (unsigned char)height;
    s[at + 7] = (unsigned char)(width >> 8);
    s[at + 8] = (unsigned char)width;
    return s;
}

std::vector<unsigned char> FirstHalf(const std::vector<unsigned char>& s)
{
    return std::vector<unsigned char>(s.begin(), s.begin() + s.size() / 2);
}

// The stream up to its first scan's header and n bytes of that scan's data.
std::vector<unsigned char> ScanCut(const std::vector<unsigned char>& s, size_t n)
{
    size_t at = 2;
    while (at + 4 <= s.size() && s[at + 1] != 0xDA)
        at += 2 + (s[at + 2] << 8 | s[at + 3]);
    EXPECT_LT(at + 4, s.size());
    const size_t data = at + 2 + (s[at + 2] << 8 | s[at + 3]);
    return std::vector<unsigned char>(s.begin(), s.begin() + std::min(s.size(), data + n));
}
} // namespace

TEST(cCodecTiffFirstBlock, ArithmeticJpegWhoseDataRunsOutStopsThere)
{
    // No bound settles an arithmetic-coded stream, so a few hundred bytes
    // announce a whole picture: a frame patched to 23170 x 23170 (a tile:
    // 23168) with 20 bytes of scan data and no EOI. libtiff's source manager
    // says "Premature end of JPEG file" when libjpeg asks for more; the
    // decode ends there, refused, rather than after the block's 537 MB of
    // rows (seconds of work). The CPU-time bound is a hundred times the
    // mended cost and a fraction of the whole block's.
    const std::vector<unsigned char> grey =
        WriteJpeg(GreyRamp(64, 64), 64, 64, 1, JCS_GRAYSCALE, false, true);
    const std::vector<unsigned char> colour = WriteJpeg(GreyRamp(192, 64), 64, 64, 3, JCS_RGB, false, true);
    const uint32_t tile = 23168;
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"grey strip",
         OneBlockAPlane(kSide, kSide, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {ScanCut(WithFrameSize(grey, kSide, kSide), 20)}),
         "strip 0 does not decode"},
        {"grey tile",
         OneBlockAPlane(tile, tile, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {ScanCut(WithFrameSize(grey, tile, tile), 20)}, tile),
         "tile 0 does not decode"},
        {"RGB strip, YCbCr 2 x 2 read as RGB",
         OneBlockAPlane(kSide, kSide, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR,
                        {ScanCut(WithFrameSize(colour, kSide, kSide), 20)}, 0,
                        {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}}),
         "strip 0 does not decode"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), 1024u);
        const std::clock_t start = std::clock();
        ExpectRefused(c.bytes, c.reason, PeakHeld);
        EXPECT_TRUE(cCodecTiff_Warnings().Contains("Premature end of JPEG file"))
            << cCodecTiff_Warnings().c_str();
        EXPECT_LT((double)(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
    }
}

namespace
{
// An arithmetic-coded JPEG of a ramp of side x side in several scans,
// each component at full sampling: progressive, or sequential a component
// a scan.
std::vector<unsigned char> ScansJpeg(int components, bool progressive)
{
    const int side = 64;
    jpeg_scan_info scans[3] = {};
    return EncodeJpeg(GreyRamp(side * components, side), side, side, components,
                      components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                      [&](jpeg_compress_struct* c)
                      {
                          c->arith_code = TRUE;
                          for (int i = 0; i < c->num_components; i++)
                              c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
                          if (progressive)
                          {
                              jpeg_simple_progression(c);
                              return;
                          }
                          for (int i = 0; i < components; i++)
                          {
                              scans[i].comps_in_scan = 1;
                              scans[i].component_index[0] = i;
                              scans[i].Se = 63;
                          }
                          c->scan_info = scans;
                          c->num_scans = components;
                      });
}

// A picture of one strip of that stream, its frame patched to side x side,
// with bytes libjpeg discards before its first marker after SOI where
// stray (a zero-stuffed FF and a byte no marker starts with).
std::vector<unsigned char> ScansStrip(uint32_t side, int components, bool progressive, bool stray = false)
{
    // 20 bytes of its first scan and no EOI: libjpeg runs out of data there.
    std::vector<unsigned char> stream =
        ScanCut(WithFrameSize(ScansJpeg(components, progressive), side, side), 20);
    if (stray) stream.insert(stream.begin() + 2, {0xFF, 0x00, 0x40, 0x00});
    if (components == 1)
        return OneBlockAPlane(side, side, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {stream});
    return OneBlockAPlane(side, side, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, {stream}, 0,
                          {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {1, 1}}});
}
} // namespace

TEST(cCodecTiffFirstBlock, JpegCoefficientsAndTheirPictureWithinTheCapOrRefusedBeforeTheirDecode)
{
    // libjpeg holds every coefficient of a stream of several scans until its
    // last, beside the picture: 128 bytes an 8 x 8 block a component, as its
    // own reading of the headers finds them (bytes it discards too). A
    // block whose coefficients and picture together pass the block cap is
    // refused before its decode, with nothing large taken; one just within
    // it is decoded (and refused here only as its data runs out). Small
    // pictures of the same layouts read as libtiff reads them.
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool coefficients; // refused for them
    } cases[] = {
        {"progressive RGB 4:4:4, 16000 x 16000", ScansStrip(16000, 3, true), true},
        {"the same, stray bytes before its markers", ScansStrip(16000, 3, true, true), true},
        {"RGB 4:4:4 a component a scan, 16000 x 16000", ScansStrip(16000, 3, false), true},
        // An Rgb8 picture and its coefficients take 9 bytes a pixel: 9 x
        // 15448^2 pass 2^31 - 1, 9 x 15440^2 do not.
        {"progressive RGB 4:4:4, 15448 x 15448", ScansStrip(15448, 3, true), true},
        {"progressive RGB 4:4:4, 15440 x 15440", ScansStrip(15440, 3, true), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (!c.coefficients)
        {
            ExpectRefused(c.bytes, "strip 0 does not decode: refused", LargestAllocation);
            EXPECT_FALSE(cCodecTiff_Warnings().Contains("coefficients")) << cCodecTiff_Warnings().c_str();
            continue;
        }
        const std::clock_t start = std::clock();
        const int64_t largest = ExpectRefused(c.bytes, "bytes of JPEG coefficients", LargestAllocation);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
        EXPECT_LT((double)(std::clock() - start) / CLOCKS_PER_SEC, 1.0);
    }
    for (int components : {1, 3})
        for (bool progressive : {true, false})
        {
            if (components == 1 && !progressive) continue;
            SCOPED_TRACE(std::to_string(components) + (progressive ? " progressive" : " a scan each"));
            const std::vector<unsigned char> stream = ScansJpeg(components, progressive);
            ExpectLibraryPixelsUnderAnyHeap(
                components == 1
                    ? OneBlockAPlane(64, 64, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {stream})
                    : OneBlockAPlane(64, 64, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, {stream}, 0,
                                     {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {1, 1}}}),
                nullptr);
        }
}

TEST(cCodecTiffFirstBlock, OldStyleJpegIsBoundAndItsDataRunningOutRefused)
{
    // Old-style JPEG: libtiff takes the frame from the stream the
    // JPEGInterchangeFormat tag names (or from the strip's own data), hands
    // libjpeg the data and ends it with an EOI; of data that ends before its
    // blocks libjpeg says "premature end of data segment" and fills the rest
    // with zeros. A frame patched to 23170 x 23170 on half a 48 x 40 stream
    // (its lengths cut at the end of the file), or an unpatched one, is
    // refused before any large block, by the same bounds as JPEG; at 48 x 40 a stream cut in half is refused
    // by that report, as a JPEG strip whose data ends at an EOI before its blocks is, and a whole one reads
    // as libtiff reads it.
    const std::vector<unsigned char> jpeg = WriteJpeg(GreyRamp(48, 40), 48, 40, 1, JCS_GRAYSCALE);
    const std::vector<unsigned char> patched = FirstHalf(WithFrameSize(jpeg, kSide, kSide));
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } huge[] = {
        {"the frame patched, half the stream", OldStyleJpeg(kSide, kSide, patched, true),
         "cannot code its 8392609 blocks"},
        {"the frame patched, half the stream, no interchange tag", OldStyleJpeg(kSide, kSide, patched, false),
         "cannot code its 8392609 blocks"},
        {"its 48 x 40 frame", OldStyleJpeg(kSide, kSide, jpeg, true),
         "strip 0 does not decode: its JPEG frame of 48 x 40 cannot fill its 23170 x 23170"},
        // Counts past the end of the file are cut there, as libtiff cuts them.
        {"the frame patched, half the stream, the interchange length 16 MiB longer",
         OldStyleJpeg(kSide, kSide, patched, true, 0, 0, 16 << 20), "cannot code its 8392609 blocks"},
        {"the frame patched, half the stream, two strips, the first's byte count 16 MiB longer",
         OldStyleJpeg(kSide, kSide, patched, true, kSide / 2 + 1, 16 << 20),
         "cannot code its 4197753 blocks"},
    };
    for (const auto& c : huge)
    {
        SCOPED_TRACE(c.what);
        const int64_t largest = ExpectRefused(c.bytes, c.reason, LargestAllocation);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
    }
    std::vector<unsigned char> endsAtEoi = FirstHalf(jpeg);
    endsAtEoi.insert(endsAtEoi.end(), {0xFF, 0xD9});
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool refused;
    } small[] = {
        {"old-style, whole", OldStyleJpeg(48, 40, jpeg, true), false},
        {"old-style, whole, no interchange tag", OldStyleJpeg(48, 40, jpeg, false), false},
        {"old-style, half the stream", OldStyleJpeg(48, 40, FirstHalf(jpeg), true), true},
        {"old-style, half the stream, no interchange tag", OldStyleJpeg(48, 40, FirstHalf(jpeg), false),
         true},
        {"JPEG, half the stream and an EOI",
         OneBlockAPlane(48, 40, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {endsAtEoi}), true},
    };
    for (const auto& c : small)
    {
        SCOPED_TRACE(c.what);
        ExpectLibraryPixelsUnderAnyHeap(c.bytes, c.refused ? "strip 0 does not decode: refused" : nullptr);
        EXPECT_EQ(cCodecTiff_Warnings().Contains("premature end of data segment"), c.refused)
            << cCodecTiff_Warnings().c_str();
    }
}

TEST(cCodecTiffFirstBlock, OldStyleJpegStripOfByteCountZeroTakesTheRestOfTheFile)
{
    // libtiff hands libjpeg the rest of the file for an old-style strip
    // whose byte count is 0. 2048 x 2048 grey in one strip (65536 blocks:
    // at least 8 KiB of stream), no interchange tag, its byte count 0: its
    // bytes counted as libtiff takes them, it reads as libtiff reads it,
    // under two heap fills.
    const uint32_t side = 2048;
    const std::vector<unsigned char> jpeg = WriteJpeg(GreyRamp(side, side), side, side, 1, JCS_GRAYSCALE);
    ASSERT_GT(jpeg.size(), (size_t)(side / 8) * (side / 8) / 8);
    const std::vector<unsigned char> bytes = OldStyleJpeg(side, side, jpeg, false, 0, 0, 0, true);
    uint32_t w = 0, h = 0;
    ASSERT_FALSE(LibraryRaster(bytes, &w, &h).empty());
    ExpectLibraryPixelsUnderAnyHeap(bytes, nullptr);
}

namespace
{
// A JBIG stream (in a file's fill order 1, as written) whose header
// announces lines, VLENGTH set where asked, and which ends with a NEWLEN
// marker of newLength.
std::vector<unsigned char> WithNewLen(std::vector<unsigned char> s, uint32_t lines, bool vlength,
                                      uint32_t newLength)
{
    TIFFReverseBits(s.data(), (tmsize_t)s.size());
    for (int i = 0; i < 4; i++)
        s[8 + i] = (unsigned char)(lines >> (24 - 8 * i));
    if (vlength) s[19] |= 0x20;
    s.insert(s.end(), {0xFF, 0x05, (unsigned char)(newLength >> 24), (unsigned char)(newLength >> 16),
                       (unsigned char)(newLength >> 8), (unsigned char)newLength});
    TIFFReverseBits(s.data(), (tmsize_t)s.size());
    return s;
}
} // namespace

TEST(cCodecTiffFirstBlock, JbigStripIsJudgedByItsHeaderAfterItsNewLen)
{
    // libtiff applies a JBIG strip's NEWLEN marker to its header before
    // libjbig decodes it, whatever the header's own height and VLENGTH: a
    // header announcing the strip's 23170 lines and a NEWLEN of 1 decodes
    // one line ("Only decoded 2897 bytes") and is refused before any large
    // block. At 64 x 64 the header's lines after the marker judge the strip.
    if (!TIFFIsCODECConfigured(COMPRESSION_JBIG)) GTEST_SKIP() << "libtiff without JBIG";
    const int64_t largest = ExpectRefused(
        Bilevel(kSide, COMPRESSION_JBIG,
                WithNewLen(WrittenBilevel(kSide, 1, COMPRESSION_JBIG, false, Diagonals), kSide, true, 1)),
        "JBIG strip 0 announces 23170 x 1 pixels", LargestAllocation);
    if (largest >= 0)
    {
        EXPECT_LT(largest, 1 << 20);
    }
    const std::vector<unsigned char> lines40 = WrittenBilevel(64, 40, COMPRESSION_JBIG, false, Diagonals),
                                     lines64 = WrittenBilevel(64, 64, COMPRESSION_JBIG, false, Diagonals);
    const struct
    {
        const char* what;
        std::vector<unsigned char> stream;
        const char* refusal;
    } cases[] = {
        {"40 lines announced as 64, a NEWLEN of 40", WithNewLen(lines40, 64, true, 40),
         "JBIG strip 0 announces 64 x 40 pixels"},
        {"the same without VLENGTH", WithNewLen(lines40, 64, false, 40),
         "JBIG strip 0 announces 64 x 40 pixels"},
        {"64 lines announced as 64, a NEWLEN of 64", WithNewLen(lines64, 64, true, 64), nullptr},
        {"64 lines announced as 80, a NEWLEN of 64, no VLENGTH", WithNewLen(lines64, 80, false, 64), nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ExpectLibraryPixelsUnderAnyHeap(Bilevel(64, COMPRESSION_JBIG, c.stream), c.refusal);
    }
}

TEST(cCodecTiffFirstBlock, StreamsOneByteUnderTheirBoundAreRefusedBeforeTheirBlock)
{
    // The CCITT codecs code a row in a bit at the least, NeXT in a byte,
    // Huffman JPEG every 8 x 8 block of a component in a bit: a stream one
    // byte under its bound is refused before a block of its size is taken,
    // a wide or tall JPEG strip counted by its own width and height; the
    // densest flat JPEG of those sizes reads as libtiff reads it.
    const std::vector<unsigned char> wide = JpegHeaders(8192, 16, {{1, 0x11}}),
                                     tall = JpegHeaders(16, 8192, {{1, 0x11}});
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"G4 8192 x 8192 strip of 1023 bytes",
         Bilevel(8192, COMPRESSION_CCITTFAX4, std::vector<unsigned char>(1023, 0)),
         "strip 0 does not decode: its 1023 bytes cannot hold its 8388608"},
        {"G3 8192 x 8192 tile of 1023 bytes",
         Bilevel(8192, COMPRESSION_CCITTFAX3, std::vector<unsigned char>(1023, 0), 8192),
         "tile 0 does not decode: its 1023 bytes cannot hold its 8388608"},
        {"NeXT 2-bit 4096 x 4096 strip of 4095 bytes",
         OneBlockAPlane(4096, 4096, 2, 1, COMPRESSION_NEXT, PHOTOMETRIC_MINISBLACK,
                        {std::vector<unsigned char>(4095, 0x40)}),
         "strip 0 does not decode: its 4095 bytes cannot hold its 4194304"},
        {"JPEG grey 8192 x 16, headers only",
         OneBlockAPlane(8192, 16, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {wide}),
         "cannot code its 2048 blocks"},
        {"JPEG grey 16 x 8192, headers only",
         OneBlockAPlane(16, 8192, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {tall}),
         "cannot code its 2048 blocks"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int64_t largest = ExpectRefused(c.bytes, c.reason, LargestAllocation);
        if (largest >= 0)
        {
            EXPECT_LT(largest, 1 << 20);
        }
    }
    for (const auto& [w, h] : {std::make_pair(8192, 16), std::make_pair(16, 8192)})
        for (bool progressive : {false, true})
        {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) +
                         (progressive ? ", progressive" : ""));
            const std::vector<unsigned char> flat = FlatJpeg(w, h, 1, progressive);
            // Headers and all, within three times the 256 bytes the bound asks.
            EXPECT_LT(flat.size(), 768u);
            ExpectLibraryPixelsUnderAnyHeap(OneBlockAPlane((uint32_t)w, (uint32_t)h, 8, 1, COMPRESSION_JPEG,
                                                           PHOTOMETRIC_MINISBLACK, {flat}),
                                            nullptr);
        }
}

namespace
{
// An arithmetic-coded JPEG of a gentle gradient of width x rows, its frame
// then patched to width x height: whole, the rows past its data decode
// from nothing (a valid picture), or without its EOI, so that libjpeg runs
// out of data after its first rows (each of which costs it bytes).
std::vector<unsigned char> CutArithmetic(uint32_t width, uint32_t rows, uint32_t height, int components,
                                         bool whole)
{
    std::vector<unsigned char> gradient((size_t)width * rows * components);
    for (size_t i = 0; i < gradient.size(); i++)
    {
        const size_t x = i % ((size_t)width * components) / components, y = i / ((size_t)width * components);
        gradient[i] = (unsigned char)((x / 32 + y * 3 + i % components * 50) & 255);
    }
    std::vector<unsigned char> s = WriteJpeg(gradient, (int)width, (int)rows, components,
                                             components == 1 ? JCS_GRAYSCALE : JCS_RGB, true, true);
    s = WithFrameSize(s, width, height);
    if (!whole) s.resize(s.size() - 2);
    return s;
}

// A grey picture of one strip, its stream written by libtiff from zeros in
// the codec given, cut to its first half when not whole.
std::vector<unsigned char> ZeroStrip(uint32_t side, uint16_t compression, bool whole)
{
    ScratchFile path;
    TIFF* tif = OpenPicture(path, side, side, 1, 8, PHOTOMETRIC_MINISBLACK, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<unsigned char> zeros((size_t)side * side);
    TIFFWriteEncodedStrip(tif, 0, zeros.data(), (tmsize_t)zeros.size());
    TIFFClose(tif);
    std::vector<unsigned char> stream = RawBlock(TakeFile(path), 0);
    if (!whole) stream.resize(stream.size() / 2);
    return OneBlockAPlane(side, side, 8, 1, compression, PHOTOMETRIC_MINISBLACK, {stream});
}
} // namespace

TEST(cCodecTiffFirstBlock, OnlyBlockNoBoundSettlesCostsThePagesItsDecodeWrote)
{
    // A picture of one block, which the image takes as its own, larger than
    // the working space of a refused file (64 MiB here), whose stream no
    // bound settles and whose data fails after its first rows: its first
    // rows decode, so only the whole block's decode finds it. It is decoded
    // once, straight into the image's block, taken untouched, and refused
    // at its decoder's report, having made resident only the rows it wrote
    // (the JPEG ones a few, zstd the half its data gives); the whole twin of
    // each reads as libtiff reads it, whatever the heap held.
    const uint32_t grey = 8200, rgb = 4740, tile = 8208;
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes, twin;
        const char* reason;
        uint64_t answer;
        const char* said = "Premature end of JPEG file";
        int tenths = 1; // of the answer it may make resident
    } cases[] = {
        {"grey strip, arithmetic JPEG",
         OneBlockAPlane(grey, grey, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {CutArithmetic(grey, 32, grey, 1, false)}),
         OneBlockAPlane(grey, grey, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {CutArithmetic(grey, 32, grey, 1, true)}),
         "strip 0 does not decode", (uint64_t)grey * grey},
        {"RGB strip, arithmetic JPEG, YCbCr 2 x 2 read as RGB",
         OneBlockAPlane(rgb, rgb, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR,
                        {CutArithmetic(rgb, 32, rgb, 3, false)}, 0,
                        {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}}),
         OneBlockAPlane(rgb, rgb, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR,
                        {CutArithmetic(rgb, 32, rgb, 3, true)}, 0,
                        {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}}),
         "strip 0 does not decode", (uint64_t)rgb * rgb * 3},
        {"grey tile, arithmetic JPEG",
         OneBlockAPlane(grey, grey, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {CutArithmetic(tile, 32, tile, 1, false)}, tile),
         OneBlockAPlane(grey, grey, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {CutArithmetic(tile, 32, tile, 1, true)}, tile),
         "tile 0 does not decode", (uint64_t)grey * grey},
        {"grey tile, arithmetic JPEG, its tables in the directory",
         OneBlockAPlane(grey, grey, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {SplitTables(CutArithmetic(tile, 32, tile, 1, false)).second}, tile,
                        {JpegTables(SplitTables(CutArithmetic(tile, 32, tile, 1, false)).first)}),
         OneBlockAPlane(grey, grey, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK,
                        {SplitTables(CutArithmetic(tile, 32, tile, 1, true)).second}, tile,
                        {JpegTables(SplitTables(CutArithmetic(tile, 32, tile, 1, true)).first)}),
         "tile 0 does not decode", (uint64_t)grey * grey},
        {"RGB tile, arithmetic JPEG, YCbCr 2 x 2 read as RGB",
         OneBlockAPlane(rgb, rgb, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR,
                        {CutArithmetic(4752, 32, 4752, 3, false)}, 4752,
                        {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}}),
         OneBlockAPlane(rgb, rgb, 8, 3, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR,
                        {CutArithmetic(4752, 32, 4752, 3, true)}, 4752,
                        {{TIFFTAG_YCBCRSUBSAMPLING, TIFF_SHORT, {2, 2}}}),
         "tile 0 does not decode", (uint64_t)rgb * rgb * 3},
        {"grey strip, zstd cut in half", ZeroStrip(grey, COMPRESSION_ZSTD, false),
         ZeroStrip(grey, COMPRESSION_ZSTD, true), "strip 0 does not decode", (uint64_t)grey * grey,
         "Not enough data", 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), 64u << 10);
        ASSERT_GT(c.answer, 64u << 20);
        const int64_t resident = ExpectRefused(c.bytes, c.reason, PeakResident);
        EXPECT_TRUE(cCodecTiff_Warnings().Contains(c.said)) << cCodecTiff_Warnings().c_str();
        if (resident >= 0)
        {
            EXPECT_LT(resident, (int64_t)(c.answer * c.tenths / 10));
        }
        ExpectLibraryPixelsUnderAnyHeap(c.twin, nullptr);
    }
}

TEST(cCodecTiffFirstBlock, RefusedPagesOfOneBlockCostThePagesTheirDecodeWrote)
{
    // Pictures of one strip whose stream passes its bound and fails early:
    // a 946 KB Huffman JPEG of 22000 x 22000 (a bit a block, its data
    // ending at an EOI after 1000 bytes, libjpeg's "premature end of data
    // segment") and a 6 KB G4 strip of 23168 x 23168 of zeros. The image's
    // block and the strip's are taken untouched, so each refusal makes
    // resident no more than the working space of a refused file (64 MiB);
    // a block cleared whole before the decode would be 484 MB and 67 MB.
    const uint32_t jpegSide = 22000, faxSide = 23168;
    std::vector<unsigned char> jpeg = JpegHeaders(jpegSide, jpegSide, {{1, 0x11}});
    jpeg.insert(jpeg.end(), 1000, 0);
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    jpeg.resize(946000, 0);
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"JPEG grey, one strip",
         OneBlockAPlane(jpegSide, jpegSide, 8, 1, COMPRESSION_JPEG, PHOTOMETRIC_MINISBLACK, {jpeg}),
         "strip 0 does not decode: refused"},
        {"G4, one strip", Bilevel(faxSide, COMPRESSION_CCITTFAX4, std::vector<unsigned char>(6 << 10, 0)),
         "strip 0 does not decode: refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int64_t resident = ExpectRefused(c.bytes, c.reason, PeakResident);
        if (resident >= 0)
        {
            EXPECT_LE(resident, 64 << 20);
        }
    }
}
