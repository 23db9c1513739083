// One row a reader: the smallest input announcing the biggest picture (or
// entry) the reader allows, its data cut to nothing, cut to a quarter, and a
// quarter padded to full length by bytes that code no pixels; each must be
// refused at no more than a valid input of its size could cost, measured by
// the fuzz targets' own check (tests/fuzz/cFuzzCost.h): the pages it made
// resident within the working space and what the codec's ratio lets such an
// input answer. Where every byte after a header is pixel data (DDS, Bin)
// there is no padded form, and the quarter of a 2 GiB block is held to
// 16 MiB. Also the check at its bounds, and that its allowances for a TIFF
// block and a JPEG's coefficients are what libtiff and libjpeg hold.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/cFile.h"
#include "io/cCodecBin.h"
#include "io/cCodecBmp.h"
#include "io/cCodecDds.h"
#include "io/cCodecJpeg.h"
#include "io/cCodecPng.h"
#include "io/cCodecTga.h"
#include "io/cCodecTiff.h"
#include "io/cIOZip.h"
#include "io/cImage.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzCost.h"
#include "tests/io/cCodecTestKit.h"
#include "tests/io/cJpegFrameKit.h"
#include "tests/io/cTiffTestKit.h"
#include "tests/support/cHeapWatch.h"
#include "tests/support/cTestKit.h"

using namespace quorl;

namespace
{
typedef std::vector<uint8_t> Bytes;

enum Form
{
    NoData,
    AQuarter,
    Padded
};
const char* kFormNames[] = {"no data", "a quarter of its data", "a quarter padded by non-data bytes"};

void Le(Bytes* b, uint64_t v, int n)
{
    for (int i = 0; i < n; i++)
        b->push_back((uint8_t)(v >> 8 * i));
}
void Be32(Bytes* b, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        b->push_back((uint8_t)(v >> 8 * i));
}

// Deflate (zlib framing unless raw) at its best ratio of the first rows of
// zeros rows x rowBytes, each row led by a zero filter byte when asked.
Bytes DeflatedZeros(uint64_t rows, size_t rowBytes, bool raw = false)
{
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 9, Z_DEFAULT_STRATEGY);
    Bytes out, row(rowBytes, 0), buffer(1 << 20);
    for (uint64_t y = 0; y <= rows; y++)
    {
        const int flush = y == rows ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = row.data();
        z.avail_in = y == rows ? 0 : (uInt)rowBytes;
        int result;
        do
        {
            z.next_out = buffer.data();
            z.avail_out = (uInt)buffer.size();
            result = deflate(&z, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + buffer.size() - z.avail_out);
        } while (z.avail_in || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

// A quarter of the data, or at most 16 MiB of it.
size_t Quarter(uint64_t full)
{
    return (size_t)std::min<uint64_t>(full / 4, 16u << 20);
}

// ---- The rows' inputs.

// 1-bit palette (the densest BMP) 26754 x 26754, read as Rgb8 just under the
// block cap. Padded: the pixel offset moved past non-data bytes.
Bytes Bmp(Form form)
{
    const uint32_t side = 26754, row = (side + 31) / 32 * 4;
    const uint64_t full = (uint64_t)row * side;
    const size_t data = form == NoData ? 0 : full / 4;
    const size_t gap = form == Padded ? (size_t)(full - data) : 0;
    Bytes b = {'B', 'M'};
    Le(&b, 62 + gap + data, 4);
    Le(&b, 0, 4);
    Le(&b, 62 + gap, 4);
    Le(&b, 40, 4);
    Le(&b, side, 4);
    Le(&b, side, 4);
    Le(&b, 1, 2);
    Le(&b, 1, 2);
    Le(&b, 0, 4);
    Le(&b, full, 4);
    Le(&b, 2835, 4);
    Le(&b, 2835, 4);
    Le(&b, 2, 4);
    Le(&b, 0, 4);
    Le(&b, 0, 4);
    Le(&b, 0xFFFFFF, 4);
    b.resize(b.size() + gap + data, 0);
    return b;
}

// Run-length grey 65535 x 32767, 128 pixels a two-byte packet. Padded: zero
// bytes, one-pixel raw packets, to the full data's length.
Bytes Tga(Form form)
{
    const uint32_t width = 65535, height = 32767;
    const uint64_t packets = ((uint64_t)width * height + 127) / 128;
    Bytes b = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Le(&b, width, 2);
    Le(&b, height, 2);
    b.insert(b.end(), {8, 0});
    if (form == NoData) return b;
    for (uint64_t i = 0; i < packets / 4; i++)
        b.insert(b.end(), {0xFF, 0x80});
    if (form == Padded) b.resize(18 + packets * 2, 0);
    return b;
}

// DXT1 65536 x 65534: a block just under the cap, every byte of it data.
Bytes Dds(Form form)
{
    const uint32_t width = 65536, height = 65534;
    Bytes b(128, 0);
    auto put = [&](int at, uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            b[at + i] = (uint8_t)(v >> 8 * i);
    };
    put(0, 0x20534444);
    put(4, 124);
    put(8, 0x1007);
    put(12, height);
    put(16, width);
    put(76, 32);
    put(80, 4);
    put(84, 0x31545844);
    put(108, 0x1000);
    if (form == AQuarter) b.resize(128 + Quarter((uint64_t)width * height / 2), 0x55);
    return b;
}

// One float channel 23170 x 23170, every byte after the header data.
Bytes Bin(Form form)
{
    const char* header = "23170&23170&1&";
    Bytes b(header, header + strlen(header));
    if (form == AQuarter) b.resize(b.size() + Quarter(23170ull * 23170 * 4), 0);
    return b;
}

void PngChunk(Bytes* b, const char* type, const Bytes& data)
{
    Be32(b, (uint32_t)data.size());
    const size_t at = b->size();
    b->insert(b->end(), type, type + 4);
    b->insert(b->end(), data.begin(), data.end());
    Be32(b, (uint32_t)crc32(0, b->data() + at, (uInt)(data.size() + 4)));
}

// Grey 46340 x 46340, rows of zeros deflated at the best ratio. Padded:
// uncompressed text chunks for the other three quarters.
Bytes Png(Form form)
{
    const uint32_t side = 46340;
    Bytes b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, header;
    Be32(&header, side);
    Be32(&header, side);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    PngChunk(&b, "IHDR", header);
    if (form != NoData)
    {
        const Bytes quarter = DeflatedZeros(side / 4, 1 + side);
        const size_t chunk = 1 << 20;
        for (size_t at = 0; at < quarter.size(); at += chunk)
            PngChunk(&b, "IDAT",
                     Bytes(quarter.begin() + at, quarter.begin() + std::min(quarter.size(), at + chunk)));
        if (form == Padded)
            for (int i = 0; i < 3; i++)
            {
                Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
                text.resize(text.size() + quarter.size(), 'x');
                PngChunk(&b, "tEXt", text);
            }
    }
    PngChunk(&b, "IEND", {});
    return b;
}

// Baseline grey 46336 x 46336 (33.5 M blocks) with the standard tables; the
// least a scan can hold is a bit a block, and each block here takes 6 (DC
// difference 0, end of block). Padded: comment segments before EOI for the
// other three quarters of that least.
Bytes Jpeg(Form form)
{
    const uint32_t side = 46336;
    const uint64_t blocks = (uint64_t)(side / 8) * (side / 8);
    Bytes b = codectest::EncodeJpeg(std::vector<unsigned char>(64, 128), 8, 8, 1, JCS_GRAYSCALE, nullptr);
    // The frame made the big picture, the scan's header kept, its data gone.
    codectest::SetJpegFrame(&b, side, side);
    size_t scan = 2;
    while (!(b[scan] == 0xFF && b[scan + 1] == 0xDA))
        scan++;
    b.resize(scan + 2 + (b[scan + 2] << 8 | b[scan + 3]));
    const uint64_t least = blocks / 8;
    if (form != NoData)
        for (uint64_t i = 0; i < least / 4 / 3; i++)
            b.insert(b.end(), {0x28, 0xA2, 0x8A}); // 00 1010 four times
    if (form == Padded)
        for (uint64_t left = least - least / 4; left > 0;)
        {
            const uint64_t n = std::min<uint64_t>(left, 65533);
            b.insert(b.end(), {0xFF, 0xFE, (uint8_t)((n + 2) >> 8), (uint8_t)(n + 2)});
            b.resize(b.size() + n, 'x');
            left -= n;
        }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Grey 46340 x 46340 in deflate strips of 64 rows, each strip's stream cut
// to nothing or a quarter; padded: zeros after its quarter up to its full
// stream's length.
Bytes Tiff(Form form)
{
    const uint32_t side = 46340, rows = 64, strips = (side + rows - 1) / rows;
    const Bytes stream = DeflatedZeros(rows, side);
    Bytes strip;
    if (form != NoData) strip.assign(stream.begin(), stream.begin() + stream.size() / 4);
    if (form == Padded) strip.resize(stream.size(), 0);
    tifftest::Directory d;
    std::vector<uint64_t> offsets, counts;
    for (uint32_t i = 0; i < strips; i++)
    {
        offsets.push_back(tifftest::DataAt(false) + d.data.size());
        counts.push_back(strip.size());
        d.data.insert(d.data.end(), strip.begin(), strip.end());
    }
    d.entries = {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, {side}},
                 {TIFFTAG_IMAGELENGTH, TIFF_LONG, {side}},
                 {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {8}},
                 {TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_ADOBE_DEFLATE}},
                 {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, {PHOTOMETRIC_MINISBLACK}},
                 {TIFFTAG_STRIPOFFSETS, TIFF_LONG, offsets},
                 {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {1}},
                 {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {rows}},
                 {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, counts}};
    return tifftest::Build(d);
}

// One deflated entry announcing 2^31 - 1 bytes, its stored size what 1032:1
// needs for that; its data none, a quarter of that stream, or that quarter
// padded by zeros up to the stored size.
Bytes Zip(Form form)
{
    const uint32_t size = 0x7FFFFFFF;
    const Bytes quarter = DeflatedZeros(size / 4 / 65536, 65536, true);
    const uint32_t stored = (uint32_t)quarter.size() * 4;
    Bytes data;
    if (form != NoData) data = quarter;
    if (form == Padded) data.resize(stored, 0);
    Bytes b;
    auto header = [&](bool central)
    {
        Le(&b, central ? 0x02014b50 : 0x04034b50, 4);
        if (central) Le(&b, 20, 2);
        Le(&b, 20, 2);
        Le(&b, 0, 2);
        Le(&b, 8, 2);
        Le(&b, 0, 4);
        Le(&b, 0x12345678, 4);
        Le(&b, stored, 4);
        Le(&b, size, 4);
        Le(&b, 1, 2);
        Le(&b, 0, 2);
        if (central)
        {
            Le(&b, 0, 2);
            Le(&b, 0, 2);
            Le(&b, 0, 2);
            Le(&b, 0, 4);
            Le(&b, 0, 4);
        }
        b.push_back('e');
    };
    header(false);
    b.insert(b.end(), data.begin(), data.end());
    const size_t central = b.size();
    header(true);
    const size_t centralSize = b.size() - central;
    Le(&b, 0x06054b50, 4);
    Le(&b, 0, 4);
    Le(&b, 1, 2);
    Le(&b, 1, 2);
    Le(&b, centralSize, 4);
    Le(&b, central, 4);
    Le(&b, 0, 2);
    return b;
}

// ---- Refusing them.

// Decodes with the codec under the check; what it broke, or why it was not
// refused, else empty.
std::string DecodeRefusedWithinRule(cIO::ImageCodec& codec, const Bytes& input,
                                    const fuzz::Allowance& allowance)
{
    cFile file;
    file.Copy(input.data(), (int)input.size(), "row");
    cImage image;
    bool ok = false;
    const fuzz::Spent spent = fuzz::Spend([&] { ok = codec.Decode(file, &image); });
    if (ok) return "decoded, not refused";
    return fuzz::CostBroken(spent, input.data(), (int64_t)input.size(), nullptr, 0, allowance);
}

// Mounts, reads the entry and extracts, each under the check; the entry must
// be refused at one of them. judged: the read's allowance.
std::string ZipRefusedWithinRule(const Bytes& input, fuzz::Allowance* judged)
{
    static const std::string folder = testkit::MakeProcessTempFolder("cost");
    const std::string path = folder + "/row.zip", out = folder + "/out";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(input.data(), 1, input.size(), f) != input.size() || fclose(f) != 0)
        return "not written";
    std::string broken;
    auto measure = [&](const std::function<void()>& call, const fuzz::Allowance& allowance)
    {
        if (broken.empty())
            broken = fuzz::CostBroken(fuzz::Spend(call), input.data(), (int64_t)input.size(), nullptr, 0,
                                      allowance);
    };
    SourceZip* zip = nullptr;
    measure([&] { zip = new SourceZip(path.c_str(), nullptr); }, {});
    bool read = false, extracted = false;
    if (zip->Valid && zip->Disk.Open(zip->ZipPath.c_str(), cFileDisk::Mode::Read))
    {
        cFile file;
        *judged = fuzz::ZipAllowance(*zip, 0, (int64_t)input.size());
        measure([&] { read = zip->ReadEntry(0, &file, nullptr, nullptr); }, *judged);
        zip->Disk.Close();
    }
    if (zip->Valid)
        measure([&] { extracted = zip->ExtractAll(out.c_str(), nullptr, nullptr); },
                fuzz::ZipAllowance(*zip, -1, (int64_t)input.size()));
    delete zip;
    unlink(path.c_str());
    std::error_code error;
    std::filesystem::remove_all(out, error);
    if (read || extracted) return read ? "the entry read, not refused" : "extracted, not refused";
    return broken;
}

struct Row
{
    const char* Reader;
    Bytes (*Make)(Form);
    bool Padded;     // whether the format has bytes that code no pixels
    int64_t PerByte; // the codec's ratio, where the check's allowance is not found from the input
};

// Rows are named by their reader in failure messages.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.Reader;
}

const Row kRows[] = {{"bmp", Bmp, true, fuzz::kBmpRatio},
                     {"dds", Dds, false, fuzz::kDdsRatio},
                     {"jpeg", Jpeg, true, 0},
                     {"png", Png, true, fuzz::kPngRatio},
                     {"tga", Tga, true, fuzz::kTgaRatio},
                     {"tiff", Tiff, true, 0},
                     {"bin", Bin, false, fuzz::kBinRatio},
                     {"zip", Zip, true, 0}};

// What refusing the input broke of the rule, else empty; judged: the
// allowance it was judged with.
std::string Refuse(const Row& row, const Bytes& input, fuzz::Allowance* judged)
{
    const std::string reader = row.Reader;
    if (reader == "zip") return ZipRefusedWithinRule(input, judged);
    fuzz::Allowance& allowance = *judged;
    allowance = fuzz::Ratio((int64_t)input.size(), row.PerByte);
    if (reader == "jpeg") allowance = fuzz::JpegAllowance(input.data(), input.size());
    if (reader == "tiff") allowance = fuzz::TiffAllowance(input.data(), input.size());
    cCodecBmp bmp;
    cCodecDds dds;
    cCodecJpeg jpeg;
    cCodecPng png;
    cCodecTga tga;
    cCodecTiff tiff;
    cCodecBin bin;
    cIO::ImageCodec* codec = reader == "bmp"    ? (cIO::ImageCodec*)&bmp
                             : reader == "dds"  ? (cIO::ImageCodec*)&dds
                             : reader == "jpeg" ? (cIO::ImageCodec*)&jpeg
                             : reader == "png"  ? (cIO::ImageCodec*)&png
                             : reader == "tga"  ? (cIO::ImageCodec*)&tga
                             : reader == "tiff" ? (cIO::ImageCodec*)&tiff
                                                : (cIO::ImageCodec*)&bin;
    return DecodeRefusedWithinRule(*codec, input, allowance);
}

class BiggestPictureCutOrPadded : public testing::TestWithParam<Row>
{
};

TEST_P(BiggestPictureCutOrPadded, IsRefusedAtNoMoreThanAValidInputOfItsSizeCosts)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    const Row& row = GetParam();
    for (Form form : {NoData, AQuarter, Padded})
    {
        if (form == Padded && !row.Padded) continue;
        const Bytes input = row.Make(form);
        fuzz::Allowance judged;
        EXPECT_EQ(Refuse(row, input, &judged), "")
            << row.Reader << " with " << kFormNames[form] << " (" << input.size() << " bytes)";
        // Every row announces a block of about the cap: a reader writing
        // half of it before refusing the input without data breaks the row.
        if (form == NoData)
        {
            EXPECT_NE(fuzz::CostBroken(fuzz::Spent{cImage::MaxBlockBytes / 2, 0}, (int64_t)input.size(), 0,
                                       0.0, judged),
                      "")
                << row.Reader << ": half the block written";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, BiggestPictureCutOrPadded, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info)
                         { return std::string(info.param.Reader); });

// ---- The allowances, against the libraries' own figures.

// A flat grey JPEG of the size, progressive or not, written by libjpeg.
Bytes GreyJpeg(int width, int height, bool progressive)
{
    return codectest::EncodeJpeg(std::vector<unsigned char>((size_t)width * height, 128), width, height, 1,
                                 JCS_GRAYSCALE,
                                 [&](jpeg_compress_struct* c)
                                 {
                                     if (progressive) jpeg_simple_progression(c);
                                 });
}

// The peak heap of libjpeg's own decode of the bytes, rows read one by one.
int64_t LibjpegPeak(const Bytes& bytes)
{
    return heap::PeakHeld(
        [&]
        {
            jpeg_decompress_struct d;
            jpeg_error_mgr error;
            d.err = jpeg_std_error(&error);
            jpeg_create_decompress(&d);
            jpeg_mem_src(&d, bytes.data(), (unsigned long)bytes.size());
            jpeg_read_header(&d, TRUE);
            jpeg_start_decompress(&d);
            std::vector<unsigned char> row(d.output_width * d.output_components);
            JSAMPROW rows = row.data();
            while (d.output_scanline < d.output_height)
                jpeg_read_scanlines(&d, &rows, 1);
            jpeg_finish_decompress(&d);
            jpeg_destroy_decompress(&d);
        });
}

TEST(CostAllowances, AJpegsCoefficientsAreWhatLibjpegHolds)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // 2000 x 1000 grey: 250 x 125 blocks of 128 bytes.
    const Bytes progressive = GreyJpeg(2000, 1000, true), baseline = GreyJpeg(2000, 1000, false);
    const int64_t coefficients = fuzz::JpegAllowance(progressive.data(), progressive.size()).WithAnswer;
    EXPECT_EQ(coefficients, 250 * 125 * 128);
    EXPECT_EQ(fuzz::JpegAllowance(baseline.data(), baseline.size()).WithAnswer, 0);
    // libjpeg holds them beside its small buffers, which a baseline decode
    // holds alone.
    const int64_t held = LibjpegPeak(progressive) - LibjpegPeak(baseline);
    EXPECT_GE(held, coefficients * 9 / 10);
    EXPECT_LE(held, coefficients * 11 / 10);
    // A file libjpeg's header reading refuses has none.
    EXPECT_EQ(fuzz::JpegAllowance(progressive.data(), 100).WithAnswer, 0);
}

TEST(CostAllowances, ATiffBlockIsWhatLibtiffDecodesWhenSmallerThanThePicture)
{
    // Grey 1000 x 300 in deflate strips of 64 rows or one strip (libtiff
    // would read an uncompressed one in strips of 8 KiB); RGB in planes, one
    // strip a plane.
    auto write = [](uint16_t samples, uint16_t planar, uint32_t rowsPerStrip)
    {
        tifftest::ScratchFile path;
        TIFF* tif = tifftest::OpenPicture(path, 1000, 300, samples, 8,
                                          samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB,
                                          COMPRESSION_ADOBE_DEFLATE, planar);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        std::vector<unsigned char> row(1000 * (planar == PLANARCONFIG_CONTIG ? samples : 1), 7);
        for (uint16_t s = 0; s < (planar == PLANARCONFIG_CONTIG ? 1 : samples); s++)
            for (uint32_t y = 0; y < 300; y++)
                TIFFWriteScanline(tif, row.data(), y, s);
        TIFFClose(tif);
        return tifftest::TakeFile(path);
    };
    const Bytes strips = write(1, PLANARCONFIG_CONTIG, 64), whole = write(1, PLANARCONFIG_CONTIG, 300),
                planes = write(3, PLANARCONFIG_SEPARATE, 300);
    EXPECT_EQ(fuzz::TiffAllowance(strips.data(), strips.size()).Beside, 64 * 1000);
    EXPECT_EQ(fuzz::TiffAllowance(whole.data(), whole.size()).Beside, 0);
    EXPECT_EQ(fuzz::TiffAllowance(planes.data(), planes.size()).Beside, 300 * 1000);
    // As libtiff's own plain open sizes them.
    TIFF* tif = tifftest::LibraryOpen(planes);
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(TIFFStripSize64(tif), (uint64_t)300 * 1000);
    TIFFClose(tif);
    EXPECT_EQ(fuzz::TiffAllowance(strips.data(), 20).Beside, 0);
}

// A one-strip TIFF, grey or RGB, whose strip is the JPEG stream, tables
// and all.
Bytes JpegStripTiff(const Bytes& jpeg, uint32_t width, uint32_t height, uint16_t samples = 1)
{
    tifftest::Directory d;
    d.data = jpeg;
    d.entries = {{TIFFTAG_IMAGEWIDTH, TIFF_LONG, {width}},
                 {TIFFTAG_IMAGELENGTH, TIFF_LONG, {height}},
                 {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, {8}},
                 {TIFFTAG_COMPRESSION, TIFF_SHORT, {COMPRESSION_JPEG}},
                 {TIFFTAG_PHOTOMETRIC,
                  TIFF_SHORT,
                  {samples == 1 ? uint64_t(PHOTOMETRIC_MINISBLACK) : uint64_t(PHOTOMETRIC_RGB)}},
                 {TIFFTAG_STRIPOFFSETS, TIFF_LONG, {tifftest::DataAt(false)}},
                 {TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, {samples}},
                 {TIFFTAG_ROWSPERSTRIP, TIFF_LONG, {height}},
                 {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, {jpeg.size()}}};
    return tifftest::Build(d);
}

// The pages libtiff makes resident reading strip 0 of the file into a
// block of the caller's, taken before and untouched.
int64_t LibtiffStripResident(const Bytes& bytes)
{
    TIFF* tif = tifftest::LibraryOpen(bytes);
    if (!tif) return -1;
    const tmsize_t size = TIFFStripSize(tif);
    void* block = malloc((size_t)size);
    const int64_t resident = heap::PeakResident([&] { TIFFReadEncodedStrip(tif, 0, block, size); });
    free(block);
    TIFFClose(tif);
    return resident;
}

TEST(CostAllowances, ATiffJpegBlocksCoefficientsCountWithTheRasterAsLibjpegHoldsThem)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // 2000 x 1000 grey: 250 x 125 blocks of 128 bytes, for the progressive
    // strip only.
    const Bytes progressive = JpegStripTiff(GreyJpeg(2000, 1000, true), 2000, 1000),
                baseline = JpegStripTiff(GreyJpeg(2000, 1000, false), 2000, 1000);
    const int64_t coefficients = fuzz::TiffAllowance(progressive.data(), progressive.size()).WithAnswer;
    EXPECT_EQ(coefficients, 250 * 125 * 128);
    EXPECT_EQ(fuzz::TiffAllowance(baseline.data(), baseline.size()).WithAnswer, 0);
    const int64_t held = LibtiffStripResident(progressive) - LibtiffStripResident(baseline);
    EXPECT_GE(held, coefficients * 9 / 10);
    EXPECT_LE(held, coefficients * 11 / 10);
    // Progressive RGB 4:4:4, one strip: at 16000^2 a raster of 768 MB and
    // 1.5 GB of coefficients pass the cap together, at 12000^2 not.
    for (uint16_t side : {12000, 16000})
    {
        const Bytes big = JpegStripTiff(codectest::ProgressiveHeader(side, 3), side, side, 3);
        const fuzz::Allowance allowance = fuzz::TiffAllowance(big.data(), big.size());
        EXPECT_EQ(allowance.WithAnswer, (int64_t)side * side / 64 * 3 * 128) << side;
        const std::string broken =
            fuzz::CostBroken(fuzz::Spent{0, 0}, (int64_t)big.size(), (int64_t)side * side * 3, 0, allowance);
        EXPECT_EQ(broken.find("pass the block cap") != std::string::npos, side == 16000)
            << side << ": " << broken;
    }
}

TEST(CostAllowances, TheBufferOfItsOwnLibtiffsDecoderKeepsBesideOneBlockIsAllowed)
{
    if (!heap::Hooked()) GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    // One strip of 3000 x 2000, written by libtiff.
    struct Case
    {
        uint16_t Compression, Samples;
    } cases[] = {{COMPRESSION_PIXARLOG, 1}, {COMPRESSION_PIXARLOG, 3}, {COMPRESSION_LERC, 1},
                 {COMPRESSION_LERC, 3},     {COMPRESSION_WEBP, 3},     {COMPRESSION_WEBP, 4}};
    for (const Case& c : cases)
    {
        tifftest::ScratchFile path;
        TIFF* tif = tifftest::OpenPicture(path, 3000, 2000, c.Samples, 8,
                                          c.Samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB,
                                          c.Compression, PLANARCONFIG_CONTIG);
        if (c.Compression == COMPRESSION_PIXARLOG)
            TIFFSetField(tif, TIFFTAG_PIXARLOGDATAFMT, PIXARLOGDATAFMT_8BIT);
        if (c.Compression == COMPRESSION_WEBP) TIFFSetField(tif, TIFFTAG_WEBP_LOSSLESS, 1);
        if (c.Samples == 4)
        {
            const uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        }
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2000);
        std::vector<unsigned char> row(3000 * c.Samples);
        for (uint32_t y = 0; y < 2000; y++)
        {
            for (size_t x = 0; x < row.size(); x++)
                row[x] = (uint8_t)(x * 7 + y);
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFClose(tif);
        const Bytes bytes = tifftest::TakeFile(path);
        const int64_t beside = fuzz::TiffAllowance(bytes.data(), bytes.size()).Beside,
                      resident = LibtiffStripResident(bytes);
        // What libtiff holds, its small buffers inside the working space,
        // and no more than twice it.
        EXPECT_GT(resident, 0) << c.Compression << " x " << c.Samples;
        EXPECT_LE(resident, beside + (1 << 20)) << c.Compression << " x " << c.Samples;
        EXPECT_LE(beside, 2 * resident + (1 << 20)) << c.Compression << " x " << c.Samples;
    }
}

// ---- The check at its bounds.

TEST(CostRule, HoldsAtEachBoundAndBreaksOneStepPast)
{
    // The rule's figures as it states them, not the check's constants.
    const int64_t MiB = 1 << 20, working = 64 * MiB, cap = cImage::MaxBlockBytes;
    auto with = [](int64_t beside, int64_t withAnswer, int64_t gives, double seconds)
    {
        fuzz::Allowance a;
        a.Beside = beside;
        a.WithAnswer = withAnswer;
        a.Gives = gives;
        a.Seconds = seconds;
        return a;
    };
    const double pass = 0.01, bound = 1 + 128 * pass;
    struct Edge
    {
        const char* What;
        int64_t Resident;
        double Seconds;
        int64_t Input, Answer;
        fuzz::Allowance Allowance;
        bool Broken;
    } edges[] = {
        {"the answer and the working space", 100 * MiB + working, 0, 1000, 100 * MiB, {}, false},
        {"a byte past them", 100 * MiB + working + 1, 0, 1000, 100 * MiB, {}, true},
        {"an input past the floor", 300 * MiB, 0, 200 * MiB, 100 * MiB, {}, false},
        {"a byte past it", 300 * MiB + 1, 0, 200 * MiB, 100 * MiB, {}, true},
        {"a block beside", 100 * MiB + working + 10 * MiB, 0, 1000, 100 * MiB, with(10 * MiB, 0, 0, 0),
         false},
        {"a byte past it", 100 * MiB + working + 10 * MiB + 1, 0, 1000, 100 * MiB, with(10 * MiB, 0, 0, 0),
         true},
        {"coefficients with the raster", 150 * MiB + working, 0, 1000, 100 * MiB, with(0, 50 * MiB, 0, 0),
         false},
        {"a byte past them", 150 * MiB + working + 1, 0, 1000, 100 * MiB, with(0, 50 * MiB, 0, 0), true},
        {"coefficients and raster at the cap", 0, 0, 1000, cap - 1000, with(0, 1000, 0, 0), false},
        {"a byte past the cap", 0, 0, 1000, cap - 1000, with(0, 1001, 0, 0), true},
        {"a refusal at its ratio", 1024 * 1032 + working, 0, 1024, 0, fuzz::Ratio(1024, 1032), false},
        {"a byte past it", 1024 * 1032 + working + 1, 0, 1024, 0, fuzz::Ratio(1024, 1032), true},
        {"a refusal of no ratio, at the cap", cap + working, 0, 1024, 0, with(0, MiB, cap, 0), false},
        {"a byte past it", cap + working + 1, 0, 1024, 0, with(0, MiB, cap, 0), true},
        {"a refusal answering nothing", working, 0, 1024, 0, {}, false},
        {"a byte past it", working + 1, 0, 1024, 0, {}, true},
        {"no heap figure", -1, 0, 1024, 0, {}, false},
        {"CPU at its bound", 0, bound - 1e-6, 1024, 100, {}, false},
        {"a millisecond past it", 0, bound + 1e-3, 1024, 100, {}, true},
        {"CPU with time allowed", 0, bound + 0.5 - 1e-6, 1024, 100, with(0, 0, 0, 0.5), false},
        {"a millisecond past it", 0, bound + 0.5 + 1e-3, 1024, 100, with(0, 0, 0, 0.5), true},
    };
    for (const Edge& e : edges)
        EXPECT_EQ(fuzz::CostBroken(fuzz::Spent{e.Resident, e.Seconds}, e.Input, e.Answer, pass, e.Allowance)
                      .empty(),
                  !e.Broken)
            << e.What;

    // What a valid input of its size may answer: its ratio, at most the cap.
    EXPECT_EQ(fuzz::Ratio(1024, 1032).Gives, 1024 * 1032);
    EXPECT_EQ(fuzz::Ratio(cap / 2 + 1, 2).Gives, cap);
    EXPECT_EQ(fuzz::Ratio(5, 0).Gives, cap);
    // An entry's stream gives deflate's ratio and the slack, at most its
    // announced size.
    const int64_t most = 1000 * 1032 + 65536;
    EXPECT_EQ(fuzz::EntryReach(1000, most), most);
    EXPECT_EQ(fuzz::EntryReach(1000, most + 1), most);
    EXPECT_EQ(fuzz::EntryReach(1000, 5), 5);
}
} // namespace
