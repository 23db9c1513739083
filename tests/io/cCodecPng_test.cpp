// PNG codec: hand-written streams (byte builder with zlib) anchor row, byte
// and channel order independently of libpng's writer; libpng-written fixtures
// cover every colour type, bit depth, palette, tRNS and interlacing; damaged,
// truncated and oversized files must give false with the image empty, those
// the data cannot give before the image; the heap a decode holds beside its
// answer is watched through the allocation hooks.
#include "io/cCodecPng.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cImage.h"
#include "tests/io/cTiffTestKit.h"
#include "tests/support/cHeapFill.h"
#include "tests/support/cHeapWatch.h"

using namespace quorl;

namespace
{
typedef std::vector<unsigned char> Bytes;

// ---- A PNG byte builder: chunks with their CRCs, IDAT from unfiltered rows
struct PngBuilder
{
    Bytes Out;
    PngBuilder() { Out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }
    static void Be32(Bytes& b, uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((unsigned char)(v >> s));
    }
    void Chunk(const char* type, const Bytes& data)
    {
        Be32(Out, (uint32_t)data.size());
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        Out.insert(Out.end(), body.begin(), body.end());
        Be32(Out, (uint32_t)crc32(0, body.data(), (uInt)body.size()));
    }
    void Header(uint32_t w, uint32_t h, int depth, int colour, int interlace = 0)
    {
        Bytes d;
        Be32(d, w);
        Be32(d, h);
        d.push_back((unsigned char)depth);
        d.push_back((unsigned char)colour);
        d.push_back(0);
        d.push_back(0);
        d.push_back((unsigned char)interlace);
        Chunk("IHDR", d);
    }
    // rows: top row first, each already packed; a filter byte 0 is put before each.
    void Data(const std::vector<Bytes>& rows)
    {
        Bytes raw;
        for (const Bytes& r : rows)
        {
            raw.push_back(0);
            raw.insert(raw.end(), r.begin(), r.end());
        }
        uLongf n = compressBound((uLong)raw.size());
        Bytes z(n);
        compress(z.data(), &n, raw.data(), (uLong)raw.size());
        z.resize(n);
        Chunk("IDAT", z);
    }
    Bytes End()
    {
        Chunk("IEND", {});
        return Out;
    }
};

// ---- libpng's own writer, for fixtures of every colour type
struct Fixture
{
    int Width = 0, Height = 0, Depth = 8, Colour = PNG_COLOR_TYPE_GRAY;
    bool Interlace = false;
    std::vector<Bytes> Rows; // top first, packed
    std::vector<png_color> Palette;
    Bytes Trans;                   // palette alpha entries
    png_color_16 TransColour = {}; // the tRNS colour of a grey or RGB file
    bool HasTransColour = false;
};

// A fixture of width x height pixels of the colour type and bit depth, not
// interlaced, without palette or tRNS; rows (top first, packed) may follow.
Fixture Image(int width, int height, int depth, int colour, std::vector<Bytes> rows = {})
{
    Fixture f;
    f.Width = width;
    f.Height = height;
    f.Depth = depth;
    f.Colour = colour;
    f.Rows = std::move(rows);
    return f;
}

// The same grey fixture with a tRNS chunk naming one grey value.
Fixture WithTransGrey(Fixture f, png_uint_16 grey)
{
    f.TransColour.gray = grey;
    f.HasTransColour = true;
    return f;
}

// The same RGB fixture with a tRNS chunk naming one colour.
Fixture WithTransRgb(Fixture f, png_uint_16 red, png_uint_16 green, png_uint_16 blue)
{
    f.TransColour.red = red;
    f.TransColour.green = green;
    f.TransColour.blue = blue;
    f.HasTransColour = true;
    return f;
}

void AppendData(png_structp png, png_bytep data, png_size_t n)
{
    Bytes* out = (Bytes*)png_get_io_ptr(png);
    out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

Bytes WriteWithLibpng(const Fixture& f)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the fixture";
        return Bytes();
    }
    png_set_write_fn(png, &out, AppendData, NoFlush);
    png_set_IHDR(png, info, f.Width, f.Height, f.Depth, f.Colour,
                 f.Interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.Palette.empty()) png_set_PLTE(png, info, f.Palette.data(), (int)f.Palette.size());
    if (!f.Trans.empty()) png_set_tRNS(png, info, f.Trans.data(), (int)f.Trans.size(), nullptr);
    if (f.HasTransColour) png_set_tRNS(png, info, nullptr, 0, &f.TransColour);
    png_write_info(png, info);
    int passes = f.Interlace ? png_set_interlace_handling(png) : 1;
    for (int p = 0; p < passes; p++)
        for (const Bytes& r : f.Rows)
            png_write_row(png, r.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool Decode(const Bytes& data, cImage* im)
{
    cFile file;
    file.Copy(data.data(), (int)data.size(), "t.png");
    cCodecPng codec;
    return codec.Decode(file, im);
}

Bytes Encode(const cImage& im, bool* ok)
{
    cFile file;
    cCodecPng codec;
    *ok = codec.Encode(im, &file);
    return Bytes(file.Data.Count() ? &file.Data[0] : nullptr,
                 file.Data.Count() ? &file.Data[0] + file.Data.Count() : nullptr);
}

// Packs samples of `depth` bits, most significant first.
Bytes Pack(const std::vector<unsigned>& samples, int depth)
{
    if (depth == 8) return Bytes(samples.begin(), samples.end());
    if (depth == 16)
    {
        Bytes b;
        for (unsigned s : samples)
        {
            b.push_back((unsigned char)(s >> 8));
            b.push_back((unsigned char)s);
        }
        return b;
    }
    Bytes b((samples.size() * depth + 7) / 8, 0);
    for (size_t i = 0; i < samples.size(); i++)
        b[i * depth / 8] |= (unsigned char)(samples[i] << (8 - depth - (i * depth) % 8));
    return b;
}

// A zlib stream of n zero bytes, at zlib's best ratio.
Bytes DeflateZeros(uint64_t n)
{
    z_stream z = {};
    deflateInit(&z, 9);
    const Bytes zeros(1 << 20, 0);
    Bytes out, buf(1 << 16);
    int flush = Z_NO_FLUSH;
    do
    {
        if (z.avail_in == 0 && flush == Z_NO_FLUSH)
        {
            uInt take = n < zeros.size() ? (uInt)n : (uInt)zeros.size();
            z.next_in = (Bytef*)zeros.data();
            z.avail_in = take;
            n -= take;
            if (n == 0) flush = Z_FINISH;
        }
        z.next_out = buf.data();
        z.avail_out = (uInt)buf.size();
        deflate(&z, flush);
        out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
    } while (z.avail_out == 0 || flush != Z_FINISH || z.avail_in != 0 ||
             deflate(&z, Z_FINISH) != Z_STREAM_END);
    deflateEnd(&z);
    return out;
}

// A PNG of the header's picture whose one IDAT chunk holds `idat`.
Bytes WithData(uint32_t w, uint32_t h, int depth, int colour, int interlace, const Bytes& idat)
{
    PngBuilder b;
    b.Header(w, h, depth, colour, interlace);
    if (colour == PNG_COLOR_TYPE_PALETTE) b.Chunk("PLTE", Bytes(3 * 256, 9));
    b.Chunk("IDAT", idat);
    return b.End();
}

// The picture whose every row (each with its filter byte, pass by pass
// when interlaced) is zeros; grey, palette or RGBA.
Bytes OfZeros(uint32_t w, uint32_t h, int depth, int colour, int interlace)
{
    const int bits = depth * (colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : 1);
    uint64_t need = 0;
    for (int pass = 0; pass < (interlace ? 7 : 1); pass++)
    {
        uint64_t cols = interlace ? PNG_PASS_COLS(w, pass) : w;
        uint64_t rows = interlace ? PNG_PASS_ROWS(h, pass) : h;
        if (cols && rows) need += rows * ((cols * bits + 7) / 8 + 1);
    }
    return WithData(w, h, depth, colour, interlace, DeflateZeros(need));
}

struct ByteSource
{
    const Bytes* Data;
    size_t Pos;
};
void ReadFromBytes(png_structp png, png_bytep out, png_size_t n)
{
    ByteSource* src = (ByteSource*)png_get_io_ptr(png);
    if (n > src->Data->size() - src->Pos) png_error(png, "ends early");
    memcpy(out, src->Data->data() + src->Pos, n);
    src->Pos += n;
}

// Whether plain libpng reads every row of the file (its passes' rows, one
// row buffer, no whole picture), its side limits raised to the PNG maximum.
bool LibpngReadsEveryRow(const Bytes& data)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ByteSource src = {&data, 0};
    Bytes row;
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, ReadFromBytes);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    png_start_read_image(png);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const bool laced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    for (int pass = 0; pass < (laced ? 7 : 1); pass++)
    {
        png_uint_32 rows = laced ? PNG_PASS_ROWS(h, pass) : h;
        if (laced && PNG_PASS_COLS(w, pass) == 0) rows = 0;
        for (png_uint_32 r = 0; r < rows; r++)
            png_read_row(png, row.data(), nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Decodes with the heap watched: the peak the decode held beside its
// answer's block, its largest block, the peak of the bytes it made resident
// (-1 each without the hooks), and what it added to the log.
struct Watched
{
    bool Ok = false;
    int64_t Beside = -1;
    int64_t Largest = -1;
    int64_t Resident = -1;
    std::string Log;
};
Watched DecodeWatched(const Bytes& data, cImage* im)
{
    cFile file;
    file.Copy(data.data(), (int)data.size(), "t.png");
    cCodecPng codec;
    Watched w;
    const int before = cLog::GetText().Length;
    const bool watched = heap::Watch([&] { w.Ok = codec.Decode(file, im); });
    const cStr text = cLog::GetText();
    w.Log = std::string(text.c_str() + before, text.Length - before);
    if (!watched) return w;
    w.Beside = heap::g_PeakHeld.load() -
               (im->Pixels ? cImage::CheckedSize(im->Format, im->Width, im->Height, 1, 1) : 0);
    w.Largest = (int64_t)heap::g_Largest.load();
    w.Resident = heap::g_PeakResident;
    return w;
}

const unsigned char* Row(const cImage& im, int y) // y counted from the bottom
{
    return im.Pixels + (size_t)y * im.Width * cFormat::BytesPerPixel(im.Format);
}
} // namespace

TEST(cCodecPng, CheckMagicLooksAtBytesTwoToFour)
{
    cCodecPng codec;
    const struct
    {
        unsigned magic;
        int expect;
    } cases[] = {{0x474E5089, 1}, {0x474E5000, 1}, {0x474E50FF, 1}, {0x474E5189, 0}, {0xE0FFD8FF, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(codec.CheckMagic(c.magic, "png"), c.expect) << std::hex << c.magic;
}

TEST(cCodecPng, HandWrittenStreamsFixRowByteAndChannelOrder)
{
    // 2x2 RGB 8-bit, top row red, green; bottom row blue, white. A stored
    // (uncompressed) deflate block, written out byte by byte.
    const unsigned char raw[] = {0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    Bytes z = {0x78, 0x01, 0x01, sizeof(raw), 0x00, (unsigned char)~sizeof(raw), 0xFF};
    z.insert(z.end(), raw, raw + sizeof(raw));
    PngBuilder::Be32(z, (uint32_t)adler32(1, raw, sizeof(raw)));
    PngBuilder b;
    b.Header(2, 2, 8, 2);
    b.Chunk("IDAT", z);
    cImage im;
    ASSERT_TRUE(Decode(b.End(), &im));
    ASSERT_EQ(im.Format, cFormat::Rgb8);
    const unsigned char expect[12] = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}; // bottom row first
    EXPECT_EQ(memcmp(im.Pixels, expect, 12), 0);
    EXPECT_EQ(im.Depth, 1);
    EXPECT_EQ(im.MipMapCount, 1);

    // 1x2 RGB 16-bit: samples come out little-endian.
    PngBuilder b16;
    b16.Header(1, 2, 16, 2);
    b16.Data({{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, {0x00, 0x01, 0x80, 0x00, 0xFF, 0xFE}});
    ASSERT_TRUE(Decode(b16.End(), &im));
    ASSERT_EQ(im.Format, cFormat::Rgb16);
    const unsigned char expect16[12] = {0x01, 0x00, 0x00, 0x80, 0xFE, 0xFF,
                                        0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    EXPECT_EQ(memcmp(im.Pixels, expect16, 12), 0);

    // Encoding writes the block's last row first and swaps 16-bit samples back.
    bool ok = false;
    Bytes again = Encode(im, &ok);
    ASSERT_TRUE(ok);
    cImage back;
    ASSERT_TRUE(Decode(again, &back));
    EXPECT_EQ(memcmp(back.Pixels, expect16, 12), 0);
}

TEST(cCodecPng, GreyOfEveryBitDepthWidensToBytes)
{
    const int depths[] = {1, 2, 4, 8, 16};
    const int widths[] = {5, 7, 9};
    for (int depth : depths)
        for (int w : widths)
        {
            unsigned maxv = depth == 16 ? 65535 : (1u << depth) - 1;
            Fixture f = Image(w, 3, depth, PNG_COLOR_TYPE_GRAY);
            for (int y = 0; y < 3; y++)
            {
                std::vector<unsigned> s;
                for (int x = 0; x < w; x++)
                    s.push_back((unsigned)(x * 3 + y * 5 + (depth == 16 ? 40000 : 0)) % (maxv + 1));
                f.Rows.push_back(Pack(s, depth));
            }
            cImage im;
            ASSERT_TRUE(Decode(WriteWithLibpng(f), &im)) << depth << " bits, width " << w;
            ASSERT_EQ(im.Format, depth == 16 ? cFormat::R16 : cFormat::R8);
            ASSERT_EQ(im.Width, w);
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < w; x++)
                {
                    unsigned v = (unsigned)(x * 3 + y * 5 + (depth == 16 ? 40000 : 0)) % (maxv + 1);
                    const unsigned char* r = Row(im, 2 - y);
                    if (depth == 16)
                        EXPECT_EQ(r[2 * x] | (r[2 * x + 1] << 8), (int)v);
                    else
                        EXPECT_EQ(r[x], v * 255 / maxv) << depth << " bits at " << x << "," << y;
                }
        }
}

TEST(cCodecPng, GreyAlphaBecomesRgbaOfItsDepth)
{
    for (int depth : {8, 16})
    {
        Fixture f = Image(3, 2, depth, PNG_COLOR_TYPE_GRAY_ALPHA);
        f.Rows = {Pack({10, 200, 20, 100, 30, 0}, depth), Pack({40, 255, 50, 1, 60, 128}, depth)};
        if (depth == 16)
            f.Rows = {Pack({1000, 60000, 2000, 100, 3000, 0}, 16),
                      Pack({4000, 65535, 5000, 1, 6000, 128}, 16)};
        cImage im;
        ASSERT_TRUE(Decode(WriteWithLibpng(f), &im));
        if (depth == 8)
        {
            ASSERT_EQ(im.Format, cFormat::Rgba8);
            const unsigned char bottom[12] = {40, 40, 40, 255, 50, 50, 50, 1, 60, 60, 60, 128};
            EXPECT_EQ(memcmp(Row(im, 0), bottom, 12), 0);
            const unsigned char top[4] = {10, 10, 10, 200};
            EXPECT_EQ(memcmp(Row(im, 1), top, 4), 0);
        }
        else
        {
            ASSERT_EQ(im.Format, cFormat::Rgba16);
            const unsigned short* p = (const unsigned short*)Row(im, 1);
            EXPECT_EQ(p[0], 1000);
            EXPECT_EQ(p[1], 1000);
            EXPECT_EQ(p[2], 1000);
            EXPECT_EQ(p[3], 60000);
        }
    }
}

TEST(cCodecPng, Rgb16KeepsItsSamples)
{
    Fixture rgb = Image(2, 1, 16, PNG_COLOR_TYPE_RGB, {Pack({1, 256, 65535, 4660, 0, 32768}, 16)});
    cImage im;
    ASSERT_TRUE(Decode(WriteWithLibpng(rgb), &im));
    ASSERT_EQ(im.Format, cFormat::Rgb16);
    const unsigned short* p = (const unsigned short*)im.Pixels;
    const unsigned short expect[6] = {1, 256, 65535, 4660, 0, 32768};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(p[i], expect[i]);
}

TEST(cCodecPng, PalettesAtEveryDepthWithAndWithoutTransparency)
{
    for (int depth : {1, 2, 4, 8})
        for (int w : {5, 7})
            for (bool trns : {false, true})
            {
                int entries = 1 << (depth < 3 ? depth : 3);
                Fixture f = Image(w, 2, depth, PNG_COLOR_TYPE_PALETTE);
                for (int i = 0; i < entries; i++)
                    f.Palette.push_back(
                        png_color{(png_byte)(i * 30), (png_byte)(100 + i), (png_byte)(255 - i)});
                if (trns) f.Trans = {77};
                std::vector<unsigned> top, bottom;
                for (int x = 0; x < w; x++)
                {
                    top.push_back((unsigned)x % entries);
                    bottom.push_back((unsigned)(x + 1) % entries);
                }
                f.Rows = {Pack(top, depth), Pack(bottom, depth)};
                cImage im;
                ASSERT_TRUE(Decode(WriteWithLibpng(f), &im)) << depth << " bits width " << w;
                ASSERT_EQ(im.Format, trns ? cFormat::Rgba8 : cFormat::Rgb8);
                int bpp = trns ? 4 : 3;
                for (int x = 0; x < w; x++)
                {
                    unsigned idx = top[x];
                    const unsigned char* p = Row(im, 1) + x * bpp;
                    EXPECT_EQ(p[0], idx * 30) << depth << " bits, x " << x;
                    EXPECT_EQ(p[1], 100 + idx);
                    EXPECT_EQ(p[2], 255 - idx);
                    if (trns)
                    {
                        EXPECT_EQ(p[3], idx == 0 ? 77 : 255);
                    }
                    EXPECT_EQ(Row(im, 0)[x * bpp], bottom[x] * 30);
                }
            }
}

TEST(cCodecPng, PaletteIndexPastTheEntriesIsBlack)
{
    PngBuilder b;
    b.Header(4, 1, 8, 3);
    b.Chunk("PLTE", {10, 20, 30, 40, 50, 60});
    b.Chunk("tRNS", {5});
    b.Data({{0, 1, 2, 255}});
    cImage im;
    ASSERT_TRUE(Decode(b.End(), &im));
    ASSERT_EQ(im.Format, cFormat::Rgba8);
    const unsigned char expect[16] = {10, 20, 30, 5, 40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    EXPECT_EQ(memcmp(im.Pixels, expect, 16), 0);
}

TEST(cCodecPng, InterlacedMatchesItsTwin)
{
    Fixture f = Image(13, 11, 8, PNG_COLOR_TYPE_RGB_ALPHA);
    for (int y = 0; y < 11; y++)
    {
        Bytes r;
        for (int x = 0; x < 13 * 4; x++)
            r.push_back((unsigned char)(x * 7 + y * 13));
        f.Rows.push_back(r);
    }
    cImage plain, laced;
    ASSERT_TRUE(Decode(WriteWithLibpng(f), &plain));
    f.Interlace = true;
    Bytes lacedFile = WriteWithLibpng(f);
    ASSERT_TRUE(Decode(lacedFile, &laced));
    ASSERT_EQ(laced.Format, cFormat::Rgba8);
    EXPECT_EQ(memcmp(plain.Pixels, laced.Pixels, 13 * 11 * 4), 0);
}

TEST(cCodecPng, GreyAndRgbTransparencyIsIgnored)
{
    Fixture grey = WithTransGrey(Image(3, 1, 8, PNG_COLOR_TYPE_GRAY, {{9, 8, 7}}), 8);
    cImage im;
    ASSERT_TRUE(Decode(WriteWithLibpng(grey), &im));
    EXPECT_EQ(im.Format, cFormat::R8);
    EXPECT_EQ(im.Pixels[1], 8);

    Fixture rgb = WithTransRgb(Image(1, 1, 16, PNG_COLOR_TYPE_RGB, {Pack({1, 2, 3}, 16)}), 1, 2, 3);
    ASSERT_TRUE(Decode(WriteWithLibpng(rgb), &im));
    EXPECT_EQ(im.Format, cFormat::Rgb16);
}

TEST(cCodecPng, DecodesAndEncodesOnSeveralThreadsKeepTheirOwnFiles)
{
    // Each thread decodes a picture of its own size and colour and encodes
    // it again; a file shared between the calls would mix or cut them.
    const int threads = 4, rounds = 40;
    std::vector<Bytes> files;
    for (int t = 0; t < threads; t++)
    {
        Fixture f = Image(8 + t, 5 + t, 8, PNG_COLOR_TYPE_RGB);
        for (int y = 0; y < f.Height; y++)
            f.Rows.push_back(Bytes((size_t)f.Width * 3, (unsigned char)(40 * t + y)));
        files.push_back(WriteWithLibpng(f));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back(
            [&, t]
            {
                for (int r = 0; r < rounds; r++)
                {
                    cImage im;
                    bool ok = false;
                    if (!Decode(files[t], &im) || im.Width != 8 + t || im.Height != 5 + t ||
                        Row(im, 0)[0] != 40 * t + 4 + t)
                        wrong++;
                    else if (Encode(im, &ok).empty() || !ok)
                        wrong++;
                }
            });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(cCodecPng, EveryEncodableFormatRoundTrips)
{
    const cFormat::Enum formats[] = {cFormat::R8,  cFormat::Rg8,  cFormat::Rgb8,  cFormat::Rgba8,
                                     cFormat::R16, cFormat::Rg16, cFormat::Rgb16, cFormat::Rgba16};
    for (cFormat::Enum f : formats)
    {
        cImage im(f, 9, 5, 1, 1);
        int n = im.GetMipMappedSize(0, 1, cFormat::None);
        for (int i = 0; i < n; i++)
            im.Pixels[i] = (unsigned char)(i * 37 + 11);
        bool ok = false;
        Bytes file = Encode(im, &ok);
        ASSERT_TRUE(ok) << cFormat::ToString(f);
        cImage back;
        ASSERT_TRUE(Decode(file, &back)) << cFormat::ToString(f);
        EXPECT_EQ(back.Width, 9);
        EXPECT_EQ(back.Height, 5);
        if (cFormat::ChannelCount(f) == 2)
        {
            // Grey + alpha comes back as Rgba: grey in red, green and blue, the second channel in alpha.
            ASSERT_EQ(back.Format, f == cFormat::Rg8 ? cFormat::Rgba8 : cFormat::Rgba16);
            int es = f == cFormat::Rg8 ? 1 : 2;
            for (int p = 0; p < 45; p++)
                for (int k = 0; k < 4; k++)
                    ASSERT_EQ(memcmp(back.Pixels + (p * 4 + k) * es,
                                     im.Pixels + (p * 2 + (k == 3 ? 1 : 0)) * es, es),
                              0)
                        << cFormat::ToString(f) << " pixel " << p << " channel " << k;
        }
        else
        {
            ASSERT_EQ(back.Format, f);
            EXPECT_EQ(memcmp(back.Pixels, im.Pixels, (size_t)n), 0) << cFormat::ToString(f);
        }
    }
}

TEST(cCodecPng, EncodeWritesOnlyLevelZeroFacePlusX)
{
    cImage cube(cFormat::Rgb8, 4, 4, 0, 3);
    int n = cube.GetMipMappedSize(0, 3, cFormat::None);
    for (int i = 0; i < n; i++)
        cube.Pixels[i] = (unsigned char)(i / 48 * 40 + i % 7);
    bool ok = false;
    Bytes file = Encode(cube, &ok);
    ASSERT_TRUE(ok);
    cImage back;
    ASSERT_TRUE(Decode(file, &back));
    EXPECT_EQ(back.Width, 4);
    EXPECT_EQ(back.Depth, 1);
    EXPECT_EQ(memcmp(back.Pixels, cube.Pixels, 48), 0);
}

TEST(cCodecPng, EncodeRefusals)
{
    const cFormat::Enum refused[] = {cFormat::None, cFormat::Rgba32f, cFormat::Rgba16f, cFormat::Dxt1};
    for (cFormat::Enum f : refused)
    {
        cImage im(f, 4, 4, 1, 1);
        bool ok = true;
        Bytes out = Encode(im, &ok);
        EXPECT_FALSE(ok) << f;
        EXPECT_TRUE(out.empty());
    }
    cImage zero(cFormat::Rgb8, 0, 3, 1, 1);
    bool ok = true;
    Encode(zero, &ok);
    EXPECT_FALSE(ok);
}

TEST(cCodecPng, BadFilesGiveFalseAndAnEmptyImage)
{
    Fixture f = Image(6, 4, 8, PNG_COLOR_TYPE_RGB);
    for (int y = 0; y < 4; y++)
        f.Rows.push_back(Bytes(18, (unsigned char)(y * 50)));
    Bytes good = WriteWithLibpng(f);
    cImage probe;
    ASSERT_TRUE(Decode(good, &probe));

    auto expectRefused = [](const Bytes& data, const char* what)
    {
        cImage im(cFormat::Rgba8, 3, 3, 1, 1); // a full image, to see it emptied
        EXPECT_FALSE(Decode(data, &im)) << what;
        EXPECT_EQ(im.Pixels, nullptr) << what;
        EXPECT_EQ(im.Width, 0) << what;
    };

    Bytes notFirst = good;
    notFirst[0] = 0x88;
    cCodecPng codec;
    EXPECT_EQ(codec.CheckMagic(
                  notFirst[0] | notFirst[1] << 8 | notFirst[2] << 16 | (unsigned)notFirst[3] << 24, ""),
              1);
    expectRefused(notFirst, "first byte not 0x89");

    Bytes crc = good;
    crc[8 + 8 + 4] ^= 0x01; // a byte of the IHDR data: its CRC no longer matches
    expectRefused(crc, "IHDR CRC");

    Bytes idatCrc = good;
    idatCrc[good.size() - 12 - 5] ^= 0xFF; // inside the IDAT data
    expectRefused(idatCrc, "IDAT CRC");

    for (size_t n = 0; n < good.size() - 12; n++) // every cut before IEND
        expectRefused(Bytes(good.begin(), good.begin() + n), "truncated");

    // A header asking for a block of 2^31 bytes or more is refused before any allocation.
    PngBuilder huge;
    huge.Header(40000, 40000, 16, 6);
    huge.Data({Bytes(8, 0)});
    expectRefused(huge.End(), "huge header");
    PngBuilder edge;
    edge.Header(32768, 16384, 8, 6); // exactly 2^31 bytes
    edge.Data({Bytes(8, 0)});
    expectRefused(edge.End(), "2^31 bytes");

    PngBuilder noData;
    noData.Header(2, 2, 8, 0);
    expectRefused(noData.End(), "no IDAT");

    PngBuilder badDepth;
    badDepth.Header(2, 2, 3, 0);
    badDepth.Data({Bytes(1, 0), Bytes(1, 0)});
    expectRefused(badDepth.End(), "bit depth 3");
}

// Under AddressSanitizer an allocation above 1 GB ends this test program, so
// no file here may make the decoder or libpng ask for one.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=1024";
}

TEST(cCodecPng, OversizedAncillaryChunksAreSkippedOrRefused)
{
    // A 40 MB text chunk is more than libpng's buffers may take: it is skipped
    // and the picture still decodes.
    PngBuilder big;
    big.Header(2, 1, 8, 0);
    Bytes text(40u << 20, 'a');
    text[3] = 0; // keyword "aaa"
    big.Chunk("tEXt", text);
    big.Data({{7, 9}});
    cImage im;
    ASSERT_TRUE(Decode(big.End(), &im));
    ASSERT_EQ(im.Format, cFormat::R8);
    EXPECT_EQ(im.Pixels[0], 7);
    EXPECT_EQ(im.Pixels[1], 9);

    // A chunk that declares 2 GB in a 40-byte file: false and an empty image.
    PngBuilder lie;
    lie.Header(5, 2, 4, 3);
    Bytes out = lie.Out;
    PngBuilder::Be32(out, 0x7800000Cu);
    out.insert(out.end(), {'s', 'P', 'L', 'T', 'E'});
    cImage refused(cFormat::Rgb8, 2, 2, 1, 1);
    EXPECT_FALSE(Decode(out, &refused));
    EXPECT_EQ(refused.Pixels, nullptr);
}

TEST(cCodecPng, ChunksTheCodecDoesNotUseAreNeitherInflatedNorKept)
{
    // Each kind in copies that libpng would inflate or keep to the end of the
    // read: together far past the working space, each below libpng's limits.
    const Bytes big(7900000, 'A');
    uLongf n = compressBound((uLong)big.size());
    Bytes packed(n);
    compress2(packed.data(), &n, big.data(), (uLong)big.size(), 9);
    packed.resize(n);
    auto keyed = [](const char* prefix, size_t prefixBytes, const Bytes& body)
    {
        Bytes d(prefix, prefix + prefixBytes);
        d.insert(d.end(), body.begin(), body.end());
        return d;
    };
    Bytes palette = keyed("pal\0\x08", 5, Bytes(6 * 400000, 7)); // 400000 entries of 8-bit samples
    struct Case
    {
        const char* Type;
        Bytes Data;
        int Copies;
    } cases[] = {
        {"zTXt", keyed("Comment\0\0", 9, packed), 16},
        {"iTXt", keyed("Comment\0\1\0\0\0", 12, packed), 16},
        {"tEXt", keyed("Comment\0", 8, Bytes(2400000, 'B')), 6},
        {"sPLT", palette, 6},
    };
    // The same kinds each within libpng's 64 KiB chunk buffer, inflated or
    // not, so only passing them over keeps libpng from buffering, inflating
    // or keeping one (a buffer of the chunk, or of its text, of 60000 bytes).
    const Bytes text(60000, 'C');
    uLongf m = compressBound((uLong)text.size());
    Bytes small(m);
    compress2(small.data(), &m, text.data(), (uLong)text.size(), 9);
    small.resize(m);
    Bytes exif = keyed("MM\0\x2a", 4, Bytes(60000 - 4, 0));
    const Case withinLimit[] = {
        {"zTXt", keyed("Comment\0\0", 9, small), 40},
        {"iTXt", keyed("Comment\0\1\0\0\0", 12, small), 40},
        {"tEXt", keyed("Comment\0", 8, text), 40},
        {"sPLT", keyed("pal\0\x08", 5, Bytes(6 * 10000, 7)), 40},
        {"eXIf", exif, 1},
        {"prVt", text, 40},
    };
    std::vector<const Case*> all;
    for (const Case& c : cases)
        all.push_back(&c);
    for (const Case& c : withinLimit)
        all.push_back(&c);
    for (const Case* kind : all)
    {
        const Case& c = *kind;
        PngBuilder b;
        b.Header(2, 1, 8, 0);
        for (int i = 0; i < c.Copies; i++)
            b.Chunk(c.Type, c.Data);
        b.Data({{7, 9}});
        b.Chunk(c.Type, c.Data); // and after the image data, read by png_read_end
        cImage im;
        Watched w = DecodeWatched(b.End(), &im);
        ASSERT_TRUE(w.Ok) << c.Type;
        ASSERT_EQ(im.Format, cFormat::R8);
        EXPECT_EQ(im.Pixels[0], 7);
        EXPECT_EQ(im.Pixels[1], 9);
        if (w.Beside >= 0)
        {
            EXPECT_LT(w.Beside, 1 << 20) << c.Type;
            EXPECT_LT(w.Largest, 48 << 10) << c.Type << " " << c.Data.size() << " bytes";
        }
    }
}

TEST(cCodecPng, AnswerPastTheBlockCapIsRefusedBeforeAnyBlock)
{
    // Raw rows under the cap, the answer past it; the image data long enough
    // by its length for the picture, so only the answer's size refuses it.
    struct Case
    {
        uint32_t W, H;
        int Depth, Colour;
    } cases[] = {
        {23200, 23200, 8, PNG_COLOR_TYPE_GRAY_ALPHA},
        {16400, 16400, 16, PNG_COLOR_TYPE_GRAY_ALPHA},
        {26800, 26800, 8, PNG_COLOR_TYPE_PALETTE},
        {1u << 30, 1, 1, PNG_COLOR_TYPE_PALETTE}, // one row of 2^30 indices, 3 GiB of Rgb8
    };
    for (const Case& c : cases)
    {
        const uint64_t raw =
            (uint64_t)c.H * (((uint64_t)c.W * c.Depth * (c.Colour == 4 ? 2 : 1) + 7) / 8 + 1);
        Bytes idat(raw / 1032 + 64, 0x55);
        cImage im(cFormat::R8, 2, 2, 1, 1);
        Watched w = DecodeWatched(WithData(c.W, c.H, c.Depth, c.Colour, 0, idat), &im);
        EXPECT_FALSE(w.Ok) << c.W;
        EXPECT_EQ(im.Pixels, nullptr);
        EXPECT_NE(w.Log.find("block cap"), std::string::npos) << c.W << ": " << w.Log;
        if (w.Largest >= 0)
        {
            EXPECT_LT(w.Largest, 1 << 20) << c.W;
        }
    }
}

TEST(cCodecPng, DataTooShortForItsPictureIsRefusedBeforeTheImage)
{
    // Rows with their filter bytes: of an Adam7 pass, or of a whole picture.
    auto passBytes = [](uint64_t cols, uint64_t rows, int bits)
    { return rows * ((cols * bits + 7) / 8 + 1); };
    const uint32_t s = 16000, p1 = (s + 7) / 8;
    const Bytes pass1 = DeflateZeros(passBytes(p1, p1, 8));
    const Bytes quarter = DeflateZeros(passBytes(s, s / 4, 8));
    const Bytes half16 = DeflateZeros(passBytes(6000, 3000, 32));
    struct Case
    {
        const char* What;
        Bytes File;
    } cases[] = {
        {"interlaced grey, pass 1 only", WithData(s, s, 8, PNG_COLOR_TYPE_GRAY, 1, pass1)},
        {"grey, a quarter of its rows", WithData(s, s, 8, PNG_COLOR_TYPE_GRAY, 0, quarter)},
        {"16-bit grey + alpha, half its rows",
         WithData(6000, 6000, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 0, half16)},
        {"interlaced palette, pass 1 only", WithData(s, s, 8, PNG_COLOR_TYPE_PALETTE, 1, pass1)},
        {"image data split over two runs", {}},
        {"a chunk length past the end of the file", {}},
    };
    {
        // The part after another chunk is not image data libpng reads.
        PngBuilder b;
        b.Header(s, s, 8, PNG_COLOR_TYPE_GRAY);
        b.Chunk("IDAT", quarter);
        b.Chunk("tEXt", Bytes(4, 'a'));
        for (int i = 0; i < 3; i++)
            b.Chunk("IDAT", quarter);
        cases[4].File = b.End();
    }
    {
        // A length that would cover the picture, the file cut after the quarter.
        PngBuilder b;
        b.Header(s, s, 8, PNG_COLOR_TYPE_GRAY);
        PngBuilder::Be32(b.Out, (uint32_t)(quarter.size() * 5));
        b.Out.insert(b.Out.end(), {'I', 'D', 'A', 'T'});
        b.Out.insert(b.Out.end(), quarter.begin(), quarter.end());
        cases[5].File = b.Out;
    }
    for (const Case& c : cases)
    {
        cImage im(cFormat::R8, 2, 2, 1, 1);
        Watched w = DecodeWatched(c.File, &im);
        EXPECT_FALSE(w.Ok) << c.What;
        EXPECT_EQ(im.Pixels, nullptr) << c.What;
        EXPECT_NE(w.Log.find("bytes of image data give at most"), std::string::npos)
            << c.What << ": " << w.Log;
        EXPECT_FALSE(LibpngReadsEveryRow(c.File)) << c.What << ": libpng reads it";
        if (w.Largest >= 0)
        {
            EXPECT_LT(w.Largest, 1 << 20) << c.What;
        }
    }
}

TEST(cCodecPng, PicturesAtDeflatesBestRatioStillRead)
{
    // Zeros at zlib's best ratio come near deflate's own bound: the picture
    // must still read, plain and interlaced, with filter bytes in every row.
    struct Case
    {
        uint32_t W, H;
        int Depth, Colour, Interlace;
    } cases[] = {
        {4000, 4000, 8, PNG_COLOR_TYPE_GRAY, 0}, {4000, 4000, 8, PNG_COLOR_TYPE_GRAY, 1},
        {1, 200000, 1, PNG_COLOR_TYPE_GRAY, 0},  {3000, 2000, 16, PNG_COLOR_TYPE_RGB_ALPHA, 1},
        {3000000, 2, 8, PNG_COLOR_TYPE_GRAY, 0}, // sides past libpng's default limit of 10^6
        {1, 3000000, 8, PNG_COLOR_TYPE_GRAY, 1},
    };
    for (const Case& c : cases)
    {
        const Bytes file = OfZeros(c.W, c.H, c.Depth, c.Colour, c.Interlace);
        EXPECT_TRUE(LibpngReadsEveryRow(file)) << c.W;
        cImage im;
        ASSERT_TRUE(Decode(file, &im)) << c.W;
        EXPECT_EQ(im.Width, (int)c.W);
        EXPECT_EQ(im.Pixels[0], 0);
    }
}

TEST(cCodecPng, NarrowPicturesPayForTheirRowsOrAreRefusedBeforeTheImage)
{
    // libpng's work on a row hardly depends on its width: past the rows any
    // picture may have, each row must bring bytes enough to pay for it. A
    // grey picture 1 pixel wide reads to about 5.33 million rows, plain or
    // interlaced (as many pass rows as picture rows), and is refused past
    // them; rows of 3 or 4 bytes in the answer pay for themselves.
    struct Case
    {
        uint32_t W, H;
        int Depth, Colour, Interlace;
        bool Reads;
    } cases[] = {
        {1, 5300000, 8, PNG_COLOR_TYPE_GRAY, 0, true},   {1, 5400000, 8, PNG_COLOR_TYPE_GRAY, 0, false},
        {1, 5300000, 8, PNG_COLOR_TYPE_GRAY, 1, true},   {1, 5400000, 8, PNG_COLOR_TYPE_GRAY, 1, false},
        {1, 5400000, 1, PNG_COLOR_TYPE_GRAY, 0, false},  {1, 5400000, 1, PNG_COLOR_TYPE_PALETTE, 0, true},
        {1, 30000000, 8, PNG_COLOR_TYPE_GRAY, 1, false}, {1, 5400000, 8, PNG_COLOR_TYPE_RGB_ALPHA, 0, true},
    };
    for (const Case& c : cases)
    {
        cImage im(cFormat::R8, 2, 2, 1, 1);
        Watched w = DecodeWatched(OfZeros(c.W, c.H, c.Depth, c.Colour, c.Interlace), &im);
        EXPECT_EQ(w.Ok, c.Reads) << c.H << " rows, colour " << c.Colour << ", interlace " << c.Interlace;
        if (c.Reads)
        {
            EXPECT_EQ(im.Height, (int)c.H);
            continue;
        }
        EXPECT_EQ(im.Pixels, nullptr);
        EXPECT_NE(w.Log.find("rows cost libpng more"), std::string::npos) << c.H << ": " << w.Log;
        if (w.Largest >= 0)
        {
            EXPECT_LT(w.Largest, 1 << 20) << c.H;
        }
    }
}

TEST(cCodecPng, ConvertedPicturesHoldRowsNotASecondBlock)
{
    // Palettes, low-depth grey and grey + alpha are converted as their rows
    // come, plain and interlaced: beside the answer only rows are held.
    struct Case
    {
        int Depth, Colour;
    } cases[] = {
        {8, PNG_COLOR_TYPE_GRAY_ALPHA}, {16, PNG_COLOR_TYPE_GRAY_ALPHA}, {8, PNG_COLOR_TYPE_PALETTE},
        {2, PNG_COLOR_TYPE_PALETTE},    {4, PNG_COLOR_TYPE_GRAY},
    };
    const uint32_t s = 2500;
    for (const Case& c : cases)
        for (int interlace : {0, 1})
        {
            const int bits = c.Depth * (c.Colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1);
            uint64_t need = 0;
            for (int pass = 0; pass < (interlace ? 7 : 1); pass++)
                need += (uint64_t)(interlace ? PNG_PASS_ROWS(s, pass) : s) *
                        (((uint64_t)(interlace ? PNG_PASS_COLS(s, pass) : s) * bits + 7) / 8 + 1);
            cImage im;
            Watched w = DecodeWatched(WithData(s, s, c.Depth, c.Colour, interlace, DeflateZeros(need)), &im);
            ASSERT_TRUE(w.Ok) << c.Depth << " " << c.Colour << " " << interlace;
            if (w.Beside >= 0)
            {
                EXPECT_LT(w.Beside, 1 << 20) << c.Depth << " " << c.Colour << " " << interlace;
            }
        }
}

TEST(cCodecPng, InterlacedPicturesMatchTheirTwinsUnderTwoHeapFills)
{
    // Interlaced rows, converted or of the answer's own format, are spread
    // over the answer pass by pass: every pixel of odd sizes, every pass
    // shape, against the plain twin.
    struct Case
    {
        int Depth, Colour;
    } kinds[] = {
        {1, PNG_COLOR_TYPE_PALETTE}, {2, PNG_COLOR_TYPE_PALETTE},    {4, PNG_COLOR_TYPE_PALETTE},
        {8, PNG_COLOR_TYPE_PALETTE}, {1, PNG_COLOR_TYPE_GRAY},       {2, PNG_COLOR_TYPE_GRAY},
        {4, PNG_COLOR_TYPE_GRAY},    {8, PNG_COLOR_TYPE_GRAY_ALPHA}, {16, PNG_COLOR_TYPE_GRAY_ALPHA},
        {8, PNG_COLOR_TYPE_GRAY},    {16, PNG_COLOR_TYPE_GRAY},      {8, PNG_COLOR_TYPE_RGB},
        {16, PNG_COLOR_TYPE_RGB},    {8, PNG_COLOR_TYPE_RGB_ALPHA},  {16, PNG_COLOR_TYPE_RGB_ALPHA},
    };
    const int sizes[][2] = {{1, 1}, {2, 3}, {5, 1}, {1, 9}, {9, 9}, {17, 13}, {33, 6}};
    unsigned seed = 12345;
    for (const Case& k : kinds)
        for (const auto& size : sizes)
        {
            const int w = size[0], h = size[1];
            const int samples = w * (k.Colour == PNG_COLOR_TYPE_GRAY_ALPHA  ? 2
                                     : k.Colour == PNG_COLOR_TYPE_RGB       ? 3
                                     : k.Colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                                                                            : 1);
            const unsigned top = k.Colour == PNG_COLOR_TYPE_PALETTE ? (1u << k.Depth) + 2 : (1u << k.Depth);
            Fixture f = Image(w, h, k.Depth, k.Colour);
            for (int y = 0; y < h; y++)
            {
                std::vector<unsigned> row;
                for (int x = 0; x < samples; x++)
                {
                    seed = seed * 1103515245u + 12345u;
                    row.push_back((seed >> 8) % (top > (1u << k.Depth) ? (1u << k.Depth) : top));
                }
                f.Rows.push_back(Pack(row, k.Depth));
            }
            if (k.Colour == PNG_COLOR_TYPE_PALETTE)
            {
                for (int i = 0; i < (1 << k.Depth) - 1; i++) // the last index has no entry
                    f.Palette.push_back({(png_byte)(i * 3), (png_byte)(i * 5 + 1), (png_byte)(255 - i)});
                f.Trans = {10, 20};
            }
            const Bytes plainFile = WriteWithLibpng(f);
            f.Interlace = true;
            const Bytes lacedFile = WriteWithLibpng(f);
            Bytes seen[3];
            cImage plain;
            ASSERT_TRUE(Decode(plainFile, &plain));
            const size_t n = (size_t)cImage::CheckedSize(plain.Format, w, h, 1, 1);
            seen[0].assign(plain.Pixels, plain.Pixels + n);
            for (int fill = 0; fill < 2; fill++)
                heapfill::WithHeapShowing(fill ? 0xA5 : 0x00,
                                          [&]
                                          {
                                              cImage laced;
                                              if (Decode(lacedFile, &laced) && laced.Format == plain.Format)
                                                  seen[1 + fill].assign(laced.Pixels, laced.Pixels + n);
                                          });
            EXPECT_EQ(seen[1], seen[0]) << k.Depth << "/" << k.Colour << " " << w << "x" << h;
            EXPECT_EQ(seen[2], seen[0]) << k.Depth << "/" << k.Colour << " " << w << "x" << h;
        }
}

TEST(cCodecPng, RowsPastTheWorkingSpaceAreRefusedBeforeTheImage)
{
    // libpng's two rows and the codec's own, 24 MB each, with data enough
    // for them: the answer (48 MB) would fit, its rows do not.
    const uint32_t w = 12000000;
    cImage im(cFormat::R8, 2, 2, 1, 1);
    Watched got = DecodeWatched(
        WithData(w, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 0, DeflateZeros(2 * (uint64_t)w + 1)), &im);
    EXPECT_FALSE(got.Ok);
    EXPECT_EQ(im.Pixels, nullptr);
    EXPECT_NE(got.Log.find("working space"), std::string::npos) << got.Log;
    if (got.Largest >= 0)
    {
        EXPECT_LT(got.Largest, 1 << 20);
    }
    // Half as wide, the same picture reads.
    cImage half;
    ASSERT_TRUE(Decode(WithData(w / 2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 0, DeflateZeros(w + 1)), &half));
    EXPECT_EQ(half.Format, cFormat::Rgba8);
}

TEST(cCodecPng, GreyAlphaRowsGiveTheImageConversionsBytes)
{
    // Every grey and alpha sample of both depths, against the image's own
    // Rg to Rgba conversion of the same samples.
    for (int depth : {8, 16})
    {
        const int w = 256, h = depth == 8 ? 1 : 256, bytes = depth / 8;
        Fixture f = Image(w, h, depth, PNG_COLOR_TYPE_GRAY_ALPHA);
        cImage rg(depth == 8 ? cFormat::Rg8 : cFormat::Rg16, w, h, 1, 1);
        for (int y = 0; y < h; y++)
        {
            std::vector<unsigned> samples;
            for (int x = 0; x < w; x++)
            {
                const unsigned grey = (unsigned)(y * w + x), alpha = (depth == 8 ? 255u : 65535u) - grey;
                samples.push_back(grey);
                samples.push_back(alpha);
                unsigned char* p = rg.Pixels + ((size_t)(h - 1 - y) * w + x) * 2 * bytes;
                for (int b = 0; b < bytes; b++)
                {
                    p[b] = (unsigned char)(grey >> (8 * b));
                    p[bytes + b] = (unsigned char)(alpha >> (8 * b));
                }
            }
            f.Rows.push_back(Pack(samples, depth));
        }
        ASSERT_TRUE(rg.ToFormat(depth == 8 ? cFormat::Rgba8 : cFormat::Rgba16));
        for (bool laced : {false, true})
        {
            f.Interlace = laced;
            cImage im;
            ASSERT_TRUE(Decode(WriteWithLibpng(f), &im));
            ASSERT_EQ(im.Format, rg.Format);
            EXPECT_EQ(memcmp(im.Pixels, rg.Pixels, (size_t)w * h * 4 * bytes), 0) << depth << " " << laced;
        }
    }
}

namespace
{
// ---- Image data that passes the bound but is damaged within the stream

// A zlib stream built in parts: deflated bytes, flushed to a byte boundary
// where asked, and bytes put in as they are between them.
struct Deflater
{
    z_stream Z = {};
    Bytes Out;
    explicit Deflater(int windowBits) { deflateInit2(&Z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&Z); }
    Deflater& Put(const unsigned char* p, size_t n, int flush)
    {
        Z.next_in = (Bytef*)p;
        Z.avail_in = (uInt)n;
        Bytes buf(1 << 16);
        int ret;
        do
        {
            Z.next_out = buf.data();
            Z.avail_out = (uInt)buf.size();
            ret = deflate(&Z, flush);
            Out.insert(Out.end(), buf.data(), buf.data() + (buf.size() - Z.avail_out));
        } while (ret != Z_STREAM_END && (Z.avail_out == 0 || Z.avail_in != 0));
        return *this;
    }
};

Bytes Deflated(const Bytes& raw)
{
    return Deflater(15).Put(raw.data(), raw.size(), Z_FINISH).Out;
}

// The inflated rows of a picture (filter bytes 0 to 4 in turn), run by run
// for an interlaced one, and where each run starts. A row is zeros but for
// eight bytes that move along it; two rows running share them, so deflate
// matches reach a row back, far past a small window, and its ratio stays
// far below the bound's.
struct RawImage
{
    Bytes Raw;
    std::vector<size_t> RunStart;
    std::vector<size_t> RowBytes; // of each run, its filter byte included
};
RawImage RawRows(uint32_t w, uint32_t h, int bits, bool interlaced)
{
    RawImage r;
    for (int pass = 0; pass < (interlaced ? 7 : 1); pass++)
    {
        uint64_t cols = interlaced ? PNG_PASS_COLS(w, pass) : w;
        uint64_t rows = interlaced ? PNG_PASS_ROWS(h, pass) : h;
        if (!cols || !rows) continue;
        const size_t bytes = (size_t)((cols * bits + 7) / 8 + 1);
        r.RunStart.push_back(r.Raw.size());
        r.RowBytes.push_back(bytes);
        for (uint64_t y = 0; y < rows; y++)
        {
            const size_t row = r.Raw.size();
            r.Raw.resize(row + bytes, 0);
            r.Raw[row] = (unsigned char)(y % 5);
            if (bytes < 10) continue;
            const size_t at = 1 + (size_t)(y / 2 * 37) % (bytes - 9);
            for (int i = 0; i < 8; i++)
                r.Raw[row + at + i] = (unsigned char)(y / 2 * 13 + i + 1);
        }
    }
    return r;
}

// A PNG of the header's picture whose IDAT chunks hold `z` cut in pieces of
// the sizes given, in turn (the last piece takes the rest), one chunk when
// none; `end` false leaves out IEND.
Bytes WithChunks(uint32_t w, uint32_t h, int depth, int colour, int interlace, const Bytes& z,
                 std::vector<size_t> pieces = {}, bool end = true)
{
    PngBuilder b;
    b.Header(w, h, depth, colour, interlace);
    if (colour == PNG_COLOR_TYPE_PALETTE) b.Chunk("PLTE", Bytes(3 * 256, 9));
    size_t at = 0;
    for (size_t i = 0; at < z.size() || i == 0; i++)
    {
        size_t n = i < pieces.size() ? pieces[i] : z.size() - at;
        n = n < z.size() - at ? n : z.size() - at;
        b.Chunk("IDAT", Bytes(z.begin() + at, z.begin() + at + n));
        at += n;
    }
    return end ? b.End() : b.Out;
}

// Offsets of the chunks of a file, by type, after the signature.
std::vector<size_t> ChunksOf(const Bytes& f, const char* type)
{
    std::vector<size_t> at;
    for (size_t pos = 8; pos + 12 <= f.size();)
    {
        uint32_t length = (uint32_t)f[pos] << 24 | f[pos + 1] << 16 | f[pos + 2] << 8 | f[pos + 3];
        if (memcmp(&f[pos + 4], type, 4) == 0) at.push_back(pos);
        pos += 12 + (size_t)length;
    }
    return at;
}
} // namespace

TEST(cCodecPng, DamagedImageDataIsRefusedHavingMadeResidentOnlyTheRowsBeforeIt)
{
    // Grey + alpha 4300 x 4300 (a 74 MB answer, past the working space) and
    // the same interlaced, their streams long enough for the bound and each
    // damaged where only inflating them shows it: read once, refused where
    // the damage is, the answer's pages resident only as far as its rows
    // were written (the first passes of an interlaced one touch 62 % of its
    // pages), libpng's and the codec's rows beside them.
    const uint32_t s = 4300;
    const int ga = PNG_COLOR_TYPE_GRAY_ALPHA;
    const RawImage plain = RawRows(s, s, 16, false), laced = RawRows(s, s, 16, true);
    const Bytes good = Deflated(plain.Raw);
    const size_t half = plain.Raw.size() / 2, late = plain.RunStart[0] + (s - 3) * plain.RowBytes[0];
    struct Case
    {
        const char* What;
        Bytes File;
        double Written; // the share of the answer written before the damage, at most
    };
    std::vector<Case> cases;
    {
        // A block of the reserved type after half the rows, junk after it.
        Deflater d(15);
        d.Put(plain.Raw.data(), half, Z_SYNC_FLUSH);
        d.Out.push_back(0x06);
        d.Out.resize(d.Out.size() + 40000, 0x55);
        cases.push_back({"a block of a reserved type mid-stream", WithChunks(s, s, 8, ga, 0, d.Out), 0.51});
    }
    {
        // The header's window is 512 bytes; the second half matches rows back
        // (all else is sound: a reader taking a 32 KiB window reads it).
        Deflater head(9), tail(-15);
        head.Put(plain.Raw.data(), half, Z_SYNC_FLUSH);
        tail.Put(plain.Raw.data() + half, plain.Raw.size() - half, Z_FINISH);
        head.Out.insert(head.Out.end(), tail.Out.begin(), tail.Out.end());
        PngBuilder::Be32(head.Out, (uint32_t)adler32(1, plain.Raw.data(), (uInt)plain.Raw.size()));
        cases.push_back({"a distance too far back for the header's window mid-stream",
                         WithChunks(s, s, 8, ga, 0, head.Out), 0.51});
    }
    {
        Bytes raw = plain.Raw;
        raw[late] = 5;
        cases.push_back({"filter byte 5 in a late row", WithChunks(s, s, 8, ga, 0, Deflated(raw)), 1});
    }
    {
        Bytes f = WithChunks(s, s, 8, ga, 0, good, std::vector<size_t>(15, good.size() / 16));
        const size_t chunk = ChunksOf(f, "IDAT")[10];
        f[chunk + 12 + good.size() / 16 - 1] ^= 0x40; // the chunk's CRC
        cases.push_back({"a middle IDAT chunk's CRC wrong", f, 0.76});
    }
    {
        // The stream ends, whole, after three quarters of the rows; junk after.
        Deflater d(15);
        d.Put(plain.Raw.data(), plain.Raw.size() / 4 * 3, Z_FINISH);
        d.Out.resize(d.Out.size() + 40000, 0x55);
        cases.push_back({"the stream ends before the rows", WithChunks(s, s, 8, ga, 0, d.Out), 0.76});
    }
    cases.push_back({"the stream cut after three quarters of its bytes",
                     WithChunks(s, s, 8, ga, 0, Bytes(good.begin(), good.begin() + good.size() / 4 * 3)),
                     0.8});
    {
        Bytes z = good;
        z.back() ^= 0x01;
        cases.push_back({"the Adler-32 wrong", WithChunks(s, s, 8, ga, 0, z), 1});
    }
    cases.push_back({"the stream's last bytes missing, more IDAT chunks before it",
                     WithChunks(s, s, 8, ga, 0, Bytes(good.begin(), good.end() - 3), {8192, 1, 0, 70000}),
                     1});
    {
        // Interlaced: pass 7's rows are damaged, the passes before them whole.
        Deflater d(15);
        d.Put(laced.Raw.data(), laced.RunStart.back() + 5 * laced.RowBytes.back(), Z_SYNC_FLUSH);
        d.Out.push_back(0x06);
        d.Out.resize(d.Out.size() + 40000, 0x55);
        cases.push_back({"interlaced, a reserved block in pass 7", WithChunks(s, s, 8, ga, 1, d.Out), 0.65});
        Bytes raw = laced.Raw;
        raw[laced.RunStart[5] + 9 * laced.RowBytes[5]] = 9;
        cases.push_back(
            {"interlaced, filter byte 9 in pass 6", WithChunks(s, s, 8, ga, 1, Deflated(raw)), 0.65});
    }
    const int64_t answer = cImage::CheckedSize(cFormat::Rgba8, (int)s, (int)s, 1, 1);
    for (const Case& c : cases)
    {
        EXPECT_FALSE(LibpngReadsEveryRow(c.File)) << c.What << ": libpng reads it";
        cImage im(cFormat::R8, 2, 2, 1, 1);
        Watched w = DecodeWatched(c.File, &im);
        EXPECT_FALSE(w.Ok) << c.What;
        EXPECT_EQ(im.Pixels, nullptr) << c.What;
        if (w.Resident >= 0)
        {
            EXPECT_LT(w.Resident, (int64_t)(c.Written * (double)answer) + (2 << 20))
                << c.What << ": " << w.Resident << " bytes resident of a " << answer << "-byte answer";
        }
    }

    // The same stream whole, in pieces of every size, reads as libpng reads it.
    cImage whole;
    ASSERT_TRUE(Decode(WithChunks(s, s, 8, ga, 0, good), &whole));
    const Bytes pieces = WithChunks(s, s, 8, ga, 0, good, {0, 1, 2, 8191, 8193, 0, 65536, 3});
    EXPECT_TRUE(LibpngReadsEveryRow(pieces));
    cImage split;
    ASSERT_TRUE(Decode(pieces, &split));
    EXPECT_EQ(memcmp(split.Pixels, whole.Pixels, (size_t)answer), 0);
}

TEST(cCodecPng, DamagePastTheRowsKeepsThePicture)
{
    // libpng has every row of these; what is wrong past them (only a
    // warning to its reader, or found by png_read_end) leaves the picture.
    const uint32_t s = 4300;
    const int ga = PNG_COLOR_TYPE_GRAY_ALPHA;
    const Bytes good = Deflated(RawRows(s, s, 16, false).Raw);
    cImage clean;
    ASSERT_TRUE(Decode(WithChunks(s, s, 8, ga, 0, good), &clean));
    struct Case
    {
        const char* What;
        Bytes File;
        bool LibpngReadsIt;
    };
    std::vector<Case> cases;
    {
        Bytes z = good;
        z.back() ^= 0x01;
        cases.push_back({"the Adler-32 wrong, alone in the last IDAT chunk",
                         WithChunks(s, s, 8, ga, 0, z, {z.size() - 4}), true});
    }
    {
        Bytes z = good;
        z.resize(z.size() + 5000, 0x55);
        cases.push_back({"junk after the stream's end", WithChunks(s, s, 8, ga, 0, z), true});
    }
    {
        Bytes f = WithChunks(s, s, 8, ga, 0, good);
        f.back() ^= 0x01;
        cases.push_back({"IEND's CRC wrong", f, false});
    }
    cases.push_back({"no IEND", WithChunks(s, s, 8, ga, 0, good, {}, false), false});
    {
        // A stray IDAT chunk past the stream's end, its CRC wrong.
        PngBuilder b;
        b.Header(s, s, 8, ga);
        b.Chunk("IDAT", good);
        b.Chunk("IDAT", Bytes(100, 7));
        Bytes f = b.End();
        f[ChunksOf(f, "IDAT")[1] + 8 + 100] ^= 0x01;
        cases.push_back({"a stray IDAT chunk with a wrong CRC after the stream", f, false});
    }
    for (const Case& c : cases)
    {
        EXPECT_EQ(LibpngReadsEveryRow(c.File), c.LibpngReadsIt) << c.What;
        cImage im;
        ASSERT_TRUE(Decode(c.File, &im)) << c.What;
        EXPECT_EQ(memcmp(im.Pixels, clean.Pixels, (size_t)clean.Width * clean.Height * 4), 0) << c.What;
    }
}

TEST(cCodecPng, PicturesPastTheWorkingSpaceReadAsLibpngReadsThem)
{
    // Every colour type, plain and interlaced, above the working space, the
    // data in chunks of awkward sizes: each reads, rows as libpng gives them,
    // straight into the answer.
    struct Case
    {
        uint32_t W, H;
        int Depth, Colour, Interlace;
    } cases[] = {
        {8300, 8300, 8, PNG_COLOR_TYPE_GRAY, 0},        {8300, 8300, 1, PNG_COLOR_TYPE_GRAY, 1},
        {4800, 4800, 8, PNG_COLOR_TYPE_RGB, 1},         {4800, 4800, 4, PNG_COLOR_TYPE_PALETTE, 0},
        {2900, 2900, 16, PNG_COLOR_TYPE_RGB_ALPHA, 0},  {4300, 4300, 8, PNG_COLOR_TYPE_RGB_ALPHA, 1},
        {2900, 2900, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 1},
    };
    for (const Case& c : cases)
    {
        const int channels = c.Colour == PNG_COLOR_TYPE_RGB          ? 3
                             : c.Colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                             : c.Colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
        const Bytes z = Deflated(RawRows(c.W, c.H, c.Depth * channels, c.Interlace).Raw);
        const Bytes f = WithChunks(c.W, c.H, c.Depth, c.Colour, c.Interlace, z, {1, 0, 8191, 3, 100000});
        EXPECT_TRUE(LibpngReadsEveryRow(f)) << c.W << " " << c.Colour;
        cImage im;
        Watched w = DecodeWatched(f, &im);
        ASSERT_TRUE(w.Ok) << c.W << " " << c.Colour;
        const int64_t answer = cImage::CheckedSize(im.Format, im.Width, im.Height, 1, 1);
        ASSERT_GT(answer, (int64_t)64 << 20);
        if (w.Resident >= 0)
        {
            EXPECT_LT(w.Resident, answer + (2 << 20)) << c.W << " " << c.Colour; // one pass, into the answer
        }
    }
    // The grey one row by row against libpng's own rows.
    const Bytes f = WithChunks(8300, 8300, 8, PNG_COLOR_TYPE_GRAY, 0,
                               Deflated(RawRows(8300, 8300, 8, false).Raw), {1, 0, 8191, 3, 100000});
    cImage im;
    ASSERT_TRUE(Decode(f, &im));
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ByteSource src = {&f, 0};
    Bytes row(8300);
    int same = 0;
    if (!setjmp(png_jmpbuf(png)))
    {
        png_set_read_fn(png, &src, ReadFromBytes);
        png_read_info(png, info);
        for (int y = 0; y < 8300; y++)
        {
            png_read_row(png, row.data(), nullptr);
            same += memcmp(Row(im, 8300 - 1 - y), row.data(), row.size()) == 0;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    EXPECT_EQ(same, 8300);
}

namespace
{
// The same file with its stream running on past the last row: the rows, then
// `zeros` zero bytes, deflated at zlib's fastest level, in one IDAT chunk.
Bytes WithTail(const Bytes& png, uint64_t zeros)
{
    const std::vector<size_t> idat = ChunksOf(png, "IDAT");
    Bytes stream;
    for (size_t at : idat)
    {
        const uint32_t length = (uint32_t)png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    Bytes raw(1 << 20);
    z_stream in = {};
    inflateInit(&in);
    in.next_in = stream.data();
    in.avail_in = (uInt)stream.size();
    in.next_out = raw.data();
    in.avail_out = (uInt)raw.size();
    inflate(&in, Z_FINISH);
    raw.resize(raw.size() - in.avail_out);
    inflateEnd(&in);
    raw.resize(raw.size() + zeros, 0);
    Bytes z(compressBound((uLong)raw.size()));
    uLongf n = z.size();
    compress2(z.data(), &n, raw.data(), (uLong)raw.size(), 1);
    z.resize(n);
    PngBuilder b;
    b.Out.assign(png.begin(), png.begin() + idat.front());
    b.Chunk("IDAT", z);
    return b.End();
}
} // namespace

TEST(cCodecPng, ReadStopsShortlyPastTheLastRow)
{
    // libpng inflates what the stream holds after the last row 1 KiB at a
    // time to see it end: 50 MiB of zeros there are not read to their end,
    // and the picture is whole, its last row too (for every way rows come:
    // straight, swapped, converted, spread), under a heap that shows 0xA5.
    struct Case
    {
        int W, H, Depth, Colour;
        bool Interlace;
    } cases[] = {
        {1, 1, 8, PNG_COLOR_TYPE_GRAY, false},       {3, 2, 16, PNG_COLOR_TYPE_RGB, false},
        {5, 3, 4, PNG_COLOR_TYPE_PALETTE, false},    {7, 5, 8, PNG_COLOR_TYPE_RGB_ALPHA, true},
        {4, 3, 16, PNG_COLOR_TYPE_GRAY_ALPHA, true}, {6, 1, 2, PNG_COLOR_TYPE_GRAY, true},
    };
    unsigned seed = 777;
    for (const Case& c : cases)
    {
        const int channels = c.Colour == PNG_COLOR_TYPE_RGB          ? 3
                             : c.Colour == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                             : c.Colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                     : 1;
        Fixture f = Image(c.W, c.H, c.Depth, c.Colour);
        f.Interlace = c.Interlace;
        for (int y = 0; y < c.H; y++)
        {
            Bytes row(((size_t)c.W * channels * c.Depth + 7) / 8);
            for (unsigned char& b : row)
                b = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16) | 1;
            f.Rows.push_back(row);
        }
        if (c.Colour == PNG_COLOR_TYPE_PALETTE)
        {
            for (int i = 0; i < 16; i++)
                f.Palette.push_back({(png_byte)(i * 9), (png_byte)(i * 5 + 3), (png_byte)(250 - i)});
            f.Trans = {40, 80, 120};
        }
        const Bytes clean = WriteWithLibpng(f), tailed = WithTail(clean, 50u << 20);
        EXPECT_TRUE(LibpngReadsEveryRow(tailed)) << c.W << "x" << c.H;
        cImage want;
        ASSERT_TRUE(Decode(clean, &want));
        cFile file;
        file.Copy(tailed.data(), (int)tailed.size(), "t.png");
        cImage got;
        bool ok = false;
        heapfill::WithHeapShowing(0xA5, [&] { ok = cCodecPng().Decode(file, &got); });
        ASSERT_TRUE(ok) << c.W << "x" << c.H;
        ASSERT_EQ(got.Format, want.Format);
        const size_t n = (size_t)cImage::CheckedSize(want.Format, c.W, c.H, 1, 1);
        EXPECT_EQ(memcmp(got.Pixels, want.Pixels, n), 0) << c.W << "x" << c.H;
        EXPECT_LT(file.Pos, 128 << 10)
            << c.W << "x" << c.H << ": read " << file.Pos << " of " << tailed.size() << " bytes";
    }
}
