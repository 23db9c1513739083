// JPEG codec: fixtures written by libjpeg itself (grey, colour, CMYK and
// YCCK, an Exif-style APP1 file), compared with a tolerance since the
// library's decoder is not bit-exact across releases, and with djpeg's own
// output; row order, the quick look at the position, truncated and tiny
// files, encodes in one and in several pieces, refused formats, and encodes
// on two threads at once. Small files whose frames are patched to announce
// more blocks than the scan data libjpeg decodes can code (restart markers
// it skips among them), repeated and out-of-order scans, scans passing over
// the blocks more than 64 times, too many scans and pictures whose decoder
// memory with the image passes the cap are refused before the image is made,
// the scans' limits before the first pass; valid files of every layout, and
// those lacking only their EOI, read as libjpeg's memory source reads them.
#include "io/cCodecJpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cImage.h"
#include "tests/fuzz/cFuzzAllowance.h"
#include "tests/fuzz/cFuzzCost.h"
#include "tests/io/cCodecTestKit.h"
#include "tests/support/cHeapFill.h"
#include "tests/support/cHeapWatch.h"
#include "tests/support/cTestKit.h"

using namespace quorl;
using namespace quorl::codectest;

namespace
{
// A smooth picture, rows top first: channel c of (x, y) from a gentle ramp.
std::vector<unsigned char> Smooth(int w, int h, int components)
{
    std::vector<unsigned char> p(w * h * components);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < components; c++)
                p[(y * w + x) * components + c] = (unsigned char)(40 + x * 2 + y * (c + 1));
    return p;
}

// Largest difference between a bottom-first image and top-first rows.
int MaxError(const cImage& im, const std::vector<unsigned char>& topFirst, int components)
{
    int worst = 0;
    for (int y = 0; y < im.Height; y++)
        for (int i = 0; i < im.Width * components; i++)
        {
            int a = im.Pixels[(im.Height - 1 - y) * im.Width * components + i];
            int b = topFirst[y * im.Width * components + i];
            worst = std::max(worst, std::abs(a - b));
        }
    return worst;
}

// How a test file is coded: the components, the sampling of the first (the
// others 1 x 1), the coding and a scan script of its own where given.
struct Layout
{
    Layout(const char* name, int components, J_COLOR_SPACE space, int hLuma = 1, int vLuma = 1,
           bool progressive = false, bool arithmetic = false)
        : name(name), components(components), space(space), hLuma(hLuma), vLuma(vLuma),
          progressive(progressive), arithmetic(arithmetic)
    {
    }
    const char* name;
    int components;
    J_COLOR_SPACE space;
    int hLuma, vLuma;
    bool progressive;
    bool arithmetic;
    std::vector<jpeg_scan_info> scans;
    int restart = 0; // MCUs between restart markers; 0: none
};

std::vector<unsigned char> Write(const Layout& l, const std::vector<unsigned char>& topFirst, int w, int h)
{
    return EncodeJpeg(topFirst, w, h, l.components, l.space,
                      [&](jpeg_compress_struct* c)
                      {
                          jpeg_set_quality(c, 90, TRUE);
                          for (int i = 0; i < c->num_components; i++)
                          {
                              c->comp_info[i].h_samp_factor = i == 0 ? l.hLuma : 1;
                              c->comp_info[i].v_samp_factor = i == 0 ? l.vLuma : 1;
                          }
                          c->arith_code = l.arithmetic ? TRUE : FALSE;
                          c->restart_interval = (unsigned)l.restart;
                          if (l.progressive) jpeg_simple_progression(c);
                          if (!l.scans.empty())
                          {
                              c->scan_info = l.scans.data();
                              c->num_scans = (int)l.scans.size();
                          }
                      });
}

// One marker segment; a scan's runs to the end of its coded data.
struct Segment
{
    size_t at, end;
    unsigned marker;
};

std::vector<Segment> Segments(const std::vector<unsigned char>& b)
{
    std::vector<Segment> list;
    size_t at = 2;
    while (at + 4 <= b.size() && b[at] == 0xFF)
    {
        const unsigned marker = b[at + 1];
        if (marker == 0xD9) break;
        size_t end = at + 2 + (b[at + 2] << 8 | b[at + 3]);
        // Coded data ends at a marker other than a stuffed zero or a restart.
        if (marker == 0xDA)
            while (end + 1 < b.size() && !(b[end] == 0xFF && b[end + 1] != 0 && (b[end + 1] & 0xF8) != 0xD0))
                end++;
        list.push_back({at, end, marker});
        at = end;
    }
    return list;
}

// The segments of the file's scans, in order.
std::vector<Segment> Scans(const std::vector<unsigned char>& b)
{
    std::vector<Segment> scans;
    for (const Segment& s : Segments(b))
        if (s.marker == 0xDA) scans.push_back(s);
    return scans;
}

// Where the first scan's coded data starts: what follows is all the codec
// may count on for the scans.
size_t FirstScanData(const std::vector<unsigned char>& b)
{
    const Segment first = Scans(b).at(0);
    return first.at + 2 + (b[first.at + 2] << 8 | b[first.at + 3]);
}

// Where scan k's coded data starts.
size_t DataOf(const std::vector<unsigned char>& b, const Segment& scan)
{
    return scan.at + 2 + (b[scan.at + 2] << 8 | b[scan.at + 3]);
}

// The bytes of coded data in the scans: a stuffed FF 00 is one byte,
// restart markers are none.
size_t CodedBytes(const std::vector<unsigned char>& b)
{
    size_t bytes = 0;
    for (const Segment& s : Scans(b))
        for (size_t i = DataOf(b, s); i < s.end; i++)
            if (b[i] == 0xFF)
                bytes += b[++i] == 0 ? 1 : 0;
            else
                bytes++;
    return bytes;
}

// The file with every scan's coded data taken out.
std::vector<unsigned char> Emptied(const std::vector<unsigned char>& b)
{
    std::vector<unsigned char> out;
    size_t at = 0;
    for (const Segment& s : Scans(b))
    {
        out.insert(out.end(), b.begin() + at, b.begin() + DataOf(b, s));
        at = s.end;
    }
    out.insert(out.end(), b.begin() + at, b.end());
    return out;
}

// The bytes with more put in at an offset.
std::vector<unsigned char> Inserted(std::vector<unsigned char> b, size_t at,
                                    const std::vector<unsigned char>& more)
{
    b.insert(b.begin() + at, more.begin(), more.end());
    return b;
}

// count marker segments of the given type, each of length bytes of body
// filled with fill.
std::vector<unsigned char> MarkerSegments(unsigned marker, int count, size_t length, unsigned char fill)
{
    std::vector<unsigned char> out;
    for (int i = 0; i < count; i++)
    {
        out.insert(out.end(), {0xFF, (unsigned char)marker, (unsigned char)((length + 2) >> 8),
                               (unsigned char)(length + 2)});
        out.insert(out.end(), length, fill);
    }
    return out;
}

// The frame made to announce another size.
std::vector<unsigned char> Patched(std::vector<unsigned char> b, int w, int h)
{
    for (const Segment& s : Segments(b))
        if (s.marker >= 0xC0 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 && s.marker != 0xCC)
        {
            b[s.at + 5] = (unsigned char)(h >> 8);
            b[s.at + 6] = (unsigned char)h;
            b[s.at + 7] = (unsigned char)(w >> 8);
            b[s.at + 8] = (unsigned char)w;
            return b;
        }
    ADD_FAILURE() << "no frame";
    return b;
}

// The file with scan k written times more after itself, or left out.
std::vector<unsigned char> Repeated(const std::vector<unsigned char>& b, size_t k, int times)
{
    const Segment s = Scans(b).at(k);
    std::vector<unsigned char> out(b.begin(), b.begin() + s.end);
    for (int i = 0; i < times; i++)
        out.insert(out.end(), b.begin() + s.at, b.begin() + s.end);
    out.insert(out.end(), b.begin() + s.end, b.end());
    return out;
}

std::vector<unsigned char> Dropped(const std::vector<unsigned char>& b, size_t k)
{
    const Segment s = Scans(b).at(k);
    std::vector<unsigned char> out(b.begin(), b.begin() + s.at);
    out.insert(out.end(), b.begin() + s.end, b.end());
    return out;
}

// The blocks a Huffman-coded frame of w x h codes at the least, each
// component at its own sampling.
uint64_t Blocks(const Layout& l, int w, int h)
{
    uint64_t blocks = 0;
    for (int i = 0; i < l.components; i++)
    {
        const int hs = i == 0 ? l.hLuma : 1, vs = i == 0 ? l.vLuma : 1;
        blocks += (uint64_t)((w * hs + 8 * l.hLuma - 1) / (8 * l.hLuma)) *
                  ((h * vs + 8 * l.vLuma - 1) / (8 * l.vLuma));
    }
    return blocks;
}

// CMYK as libjpeg's own PPM writer turns it into RGB (the conversion is
// held to that writer's output itself below).
std::vector<unsigned char> CmykAsRgb(const std::vector<unsigned char>& cmyk)
{
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i + 3 < cmyk.size(); i += 4)
        for (int c = 0; c < 3; c++)
            rgb.push_back((unsigned char)((double)cmyk[i + c] * cmyk[i + 3] / 255.0 + 0.5));
    return rgb;
}

// libjpeg's own reading through its memory source, rows bottom first as
// the codec keeps them (CMYK as RGB).
std::vector<unsigned char> LibjpegReads(const std::vector<unsigned char>& bytes)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), bytes.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    const size_t rowBytes = (size_t)d.output_width * d.output_components;
    std::vector<unsigned char> pixels(rowBytes * d.output_height);
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW r = pixels.data() + (d.output_height - 1 - d.output_scanline) * rowBytes;
        jpeg_read_scanlines(&d, &r, 1);
    }
    const bool cmyk = d.out_color_space == JCS_CMYK;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return cmyk ? CmykAsRgb(pixels) : pixels;
}

// Decodes and answers what the decode added to the log.
std::string DecodeLogged(const std::vector<unsigned char>& bytes, cImage* im, bool* ok)
{
    const int before = cLog::GetText().Length;
    *ok = DecodeWith<cCodecJpeg>(bytes, im);
    const cStr text = cLog::GetText();
    return std::string(text.c_str() + before, text.Length - before);
}

// A refusal: false, an empty image and one log line that gives the reason.
void ExpectRefused(const std::vector<unsigned char>& bytes, const char* reason, const std::string& what)
{
    cImage im(cFormat::R8, 2, 2, 1, 1);
    bool ok = true;
    const std::string log = DecodeLogged(bytes, &im, &ok);
    EXPECT_FALSE(ok) << what;
    EXPECT_EQ(im.Pixels, nullptr) << what;
    EXPECT_EQ(im.Width, 0) << what;
    EXPECT_NE(log.find(reason), std::string::npos) << what << ": " << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << what << ": one line, got " << log;
}

// The codec's pixels under two heap fills, which must agree.
std::vector<unsigned char> PixelsUnderTwoFills(const std::vector<unsigned char>& bytes,
                                               const std::string& what)
{
    std::vector<unsigned char> seen[2];
    for (int k = 0; k < 2; k++)
        heapfill::WithHeapShowing(k ? 0xA5 : 0x00,
                                  [&]
                                  {
                                      cImage im;
                                      if (DecodeWith<cCodecJpeg>(bytes, &im)) seen[k] = PixelsOf(im);
                                  });
    EXPECT_FALSE(seen[0].empty()) << what;
    EXPECT_EQ(seen[0], seen[1]) << what << ": output depends on the heap";
    return seen[0];
}

const Layout kGrey = {"grey", 1, JCS_GRAYSCALE};
const Layout kGreyProgressive = {"grey progressive", 1, JCS_GRAYSCALE, 1, 1, true};
const Layout kColour444 = {"YCbCr 4:4:4", 3, JCS_RGB};
const Layout kColour420 = {"YCbCr 4:2:0", 3, JCS_RGB, 2, 2};
const Layout kColour422 = {"YCbCr 4:2:2", 3, JCS_RGB, 2, 1};
const Layout kColour440 = {"YCbCr 4:4:0", 3, JCS_RGB, 1, 2};
const Layout kColour420Progressive = {"YCbCr 4:2:0 progressive", 3, JCS_RGB, 2, 2, true};
const Layout kCmyk = {"CMYK", 4, JCS_CMYK};
const Layout kCmykProgressive = {"CMYK progressive", 4, JCS_CMYK, 1, 1, true};

// Sequential scans of one component each, in the order given.
std::vector<jpeg_scan_info> OneComponentScans(std::initializer_list<int> order)
{
    std::vector<jpeg_scan_info> scans;
    for (int c : order)
        scans.push_back({1, {c}, 0, 63, 0, 0});
    return scans;
}

// A legal grey progression of 694 scans: the DC, then each AC coefficient
// alone from bit 10 down to bit 0.
std::vector<jpeg_scan_info> EveryBitAlone()
{
    std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
    for (int k = 1; k < 64; k++)
    {
        scans.push_back({1, {0}, k, k, 0, 10});
        for (int bit = 9; bit >= 0; bit--)
            scans.push_back({1, {0}, k, k, bit + 1, bit});
    }
    return scans;
}
// A refusal that also keeps the cost rule the fuzz targets check, and that
// makes resident little more than the file (nothing of the picture, of
// libjpeg's coefficients or of its rows); what it broke, else empty.
std::string RefusedWithinRule(const std::vector<unsigned char>& bytes, const char* reason,
                              const std::string& what)
{
    const fuzz::Spent spent = fuzz::Spend([&] { ExpectRefused(bytes, reason, what); });
    if (spent.Resident > (int64_t)bytes.size() * 2 + (1 << 20))
        return std::to_string(spent.Resident) + " bytes resident";
    return fuzz::CostBroken(spent, bytes.data(), (int64_t)bytes.size(), nullptr, 0,
                            fuzz::JpegAllowance(bytes.data(), bytes.size()));
}

// Coded data from bits: padded with ones, an FF followed by a stuffed 00.
struct BitWriter
{
    std::vector<unsigned char> out;
    unsigned byte = 0;
    int used = 0;
    void Put(unsigned bits, int count)
    {
        for (int i = count - 1; i >= 0; i--)
        {
            byte = byte << 1 | ((bits >> i) & 1);
            if (++used < 8) continue;
            out.push_back((unsigned char)byte);
            if (byte == 0xFF) out.push_back(0);
            byte = 0;
            used = 0;
        }
    }
    // Zero bits, a byte at a time where aligned.
    void Zeros(uint64_t count)
    {
        while (count && used)
            Put(0, 1), count--;
        out.insert(out.end(), (size_t)(count / 8), 0);
        Put(0, (int)(count % 8));
    }
    std::vector<unsigned char> Done()
    {
        if (used) Put(0xFF, 8 - used);
        return out;
    }
};

// A flat progressive picture on one-code Huffman tables (DC "0": no
// difference; AC "0": EOB14, a run of 16384 blocks and more): components
// of 1 x 1 sampling, a first DC scan of a bit a block over all of them,
// then the AC scans given, each all end-of-band runs over its component's
// blocks. The data grows as the blocks, the passes as blocks times scans.
std::vector<unsigned char> FlatProgressive(int w, int h, int components,
                                           const std::vector<jpeg_scan_info>& ac)
{
    auto segment = [](std::vector<unsigned char>* b, unsigned marker, const std::vector<unsigned char>& body)
    {
        b->insert(b->end(), {0xFF, (unsigned char)marker, (unsigned char)((body.size() + 2) >> 8),
                             (unsigned char)(body.size() + 2)});
        b->insert(b->end(), body.begin(), body.end());
    };
    std::vector<unsigned char> b = {0xFF, 0xD8}, frame = {8,
                                                          (unsigned char)(h >> 8),
                                                          (unsigned char)h,
                                                          (unsigned char)(w >> 8),
                                                          (unsigned char)w,
                                                          (unsigned char)components};
    std::vector<unsigned char> quant(65, 1);
    quant[0] = 0;
    segment(&b, 0xDB, quant);
    for (int c = 0; c < components; c++)
        frame.insert(frame.end(), {(unsigned char)(c + 1), 0x11, 0});
    segment(&b, 0xC2, frame);
    for (unsigned table : {0x00u, 0x10u})
    {
        std::vector<unsigned char> dht = {(unsigned char)table, 1};
        dht.resize(17, 0);
        dht.push_back(table ? 0xE0 : 0x00);
        segment(&b, 0xC4, dht);
    }
    auto scan = [&](std::initializer_list<int> list, int ss, int se, int ah, int al)
    {
        std::vector<unsigned char> body = {(unsigned char)list.size()};
        for (int c : list)
            body.insert(body.end(), {(unsigned char)(c + 1), 0});
        body.insert(body.end(), {(unsigned char)ss, (unsigned char)se, (unsigned char)(ah << 4 | al)});
        segment(&b, 0xDA, body);
    };
    const uint64_t blocks = (uint64_t)((w + 7) / 8) * ((h + 7) / 8);
    if (components == 1)
        scan({0}, 0, 0, 0, 0);
    else
        scan({0, 1, 2}, 0, 0, 0, 0);
    BitWriter dc;
    dc.Zeros(blocks * components);
    const std::vector<unsigned char> dcData = dc.Done();
    b.insert(b.end(), dcData.begin(), dcData.end());
    BitWriter runs;
    for (uint64_t start = 0; start < blocks; start += 32767)
    {
        runs.Put(0, 1);
        runs.Put(32767 - 16384, 14);
    }
    const std::vector<unsigned char> runData = runs.Done();
    for (const jpeg_scan_info& s : ac)
    {
        scan({s.component_index[0]}, s.Ss, s.Se, s.Ah, s.Al);
        b.insert(b.end(), runData.begin(), runData.end());
    }
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// Successive AC scans of one component: each coefficient bit by bit.
std::vector<jpeg_scan_info> AcScans(int component, size_t count)
{
    std::vector<jpeg_scan_info> scans;
    for (int k = 1; k < 64 && scans.size() < count; k++)
    {
        scans.push_back({1, {component}, k, k, 0, 10});
        for (int bit = 9; bit >= 0 && scans.size() < count; bit--)
            scans.push_back({1, {component}, k, k, bit + 1, bit});
    }
    return scans;
}

// A baseline grey frame of w x h on libjpeg's standard tables, its scan
// header kept and its data gone, a restart interval given (0: none), with
// tail as the scan's data before EOI.
std::vector<unsigned char> BaselineGrey(int w, int h, unsigned interval,
                                        const std::vector<unsigned char>& tail)
{
    const std::vector<unsigned char> small =
        EncodeJpeg(std::vector<unsigned char>(64, 128), 8, 8, 1, JCS_GRAYSCALE,
                   [&](jpeg_compress_struct* c) { c->restart_interval = interval; });
    const std::vector<unsigned char> empty = Patched(Emptied(small), w, h);
    return Inserted(empty, empty.size() - 2, tail);
}

bool IsRestartByte(unsigned char code)
{
    return code >= 0xD0 && code <= 0xD7;
}

// The bytes of a restart marker and zeros after it.
std::vector<unsigned char> RestartThenZeros(int number, size_t zeros)
{
    std::vector<unsigned char> b = {0xFF, (unsigned char)(0xD0 + (number & 7))};
    b.resize(2 + zeros, 0);
    return b;
}

// Writes the bytes to a file of the process's temporary folder and reads
// back what `djpeg -pnm` makes of it, rows bottom first as the codec keeps
// them; empty when it fails.
std::vector<unsigned char> DjpegReads(const std::vector<unsigned char>& bytes, int* components)
{
    static const std::string folder = testkit::MakeProcessTempFolder("jpeg");
    const std::string in = folder + "/in.jpg", out = folder + "/out.pnm";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return {};
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    std::string said;
    if (testkit::Shell("djpeg -pnm -outfile " + testkit::Quoted(out) + " " + testkit::Quoted(in), &said) != 0)
    {
        ADD_FAILURE() << said;
        return {};
    }
    f = fopen(out.c_str(), "rb");
    if (!f) return {};
    char kind[3] = {};
    int w = 0, h = 0, most = 0;
    if (fscanf(f, "%2s %d %d %d", kind, &w, &h, &most) != 4 || most != 255 || fgetc(f) == EOF)
    {
        fclose(f);
        return {};
    }
    *components = kind[1] == '5' ? 1 : 3;
    const size_t row = (size_t)w * *components;
    std::vector<unsigned char> pixels(row * h);
    for (int y = h - 1; y >= 0; y--)
        if (fread(pixels.data() + y * row, 1, row, f) != row) pixels.clear();
    fclose(f);
    return pixels;
}
} // namespace

TEST(cCodecJpeg, ColourAndGreyFilesDecodeBottomRowFirst)
{
    struct Case
    {
        int components;
        J_COLOR_SPACE space;
        cFormat::Enum format;
    } cases[] = {
        {3, JCS_RGB, cFormat::Rgb8},
        {1, JCS_GRAYSCALE, cFormat::R8},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> picture = Smooth(32, 24, c.components);
        cImage im;
        ASSERT_TRUE(DecodeWith<cCodecJpeg>(WriteJpeg(picture, 32, 24, c.components, c.space), &im))
            << c.components;
        EXPECT_TRUE(HasShape(im, c.format, 32, 24, 1, 1));
        EXPECT_LE(MaxError(im, picture, c.components), 8) << c.components;
    }
}

TEST(cCodecJpeg, TopOfThePictureIsTheLastBlockRow)
{
    // Top half white, bottom half black (rows top first).
    std::vector<unsigned char> picture(16 * 16, 0);
    for (int i = 0; i < 16 * 8; i++)
        picture[i] = 255;
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecJpeg>(WriteJpeg(picture, 16, 16, 1, JCS_GRAYSCALE), &im));
    EXPECT_GT(im.Pixels[15 * 16], 230); // last block row: top of the picture
    EXPECT_LT(im.Pixels[0], 25);
}

TEST(cCodecJpeg, ExifFileIsDecodedThoughItsMagicIsNotClaimed)
{
    std::vector<unsigned char> bytes = WriteJpeg(Smooth(8, 8, 3), 8, 8, 3, JCS_RGB, true);
    ASSERT_EQ(bytes[3], 0xE1);
    unsigned magic = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | ((unsigned)bytes[3] << 24);
    cCodecJpeg codec;
    EXPECT_EQ(codec.CheckMagic(magic, "jpg"), 0);
    EXPECT_EQ(codec.CheckMagic(0xE0FFD8FF, "jpg"), 1);
    cImage im;
    EXPECT_TRUE(DecodeWith<cCodecJpeg>(bytes, &im));
}

TEST(cCodecJpeg, DamagedAndTinyFilesFailAndLeaveTheImageEmpty)
{
    std::vector<unsigned char> good = WriteJpeg(Smooth(64, 64, 3), 64, 64, 3, JCS_RGB);
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<unsigned char> headerOnly(good.begin(), good.begin() + 20);
    std::vector<unsigned char> four = {0xFF, 0xD8, 0xFF, 0xE0};
    std::vector<unsigned char> notJpeg = {'B', 'M', 0, 0, 0, 0, 0, 0};
    std::vector<unsigned char> garbage(good);
    for (size_t i = 200; i < garbage.size(); i += 7)
        garbage[i] = 0xFF;
    for (const std::vector<unsigned char>* bytes : {&truncated, &headerOnly, &four, &notJpeg, &garbage})
    {
        cImage im(cFormat::R8, 2, 2, 1, 1);
        EXPECT_FALSE(DecodeWith<cCodecJpeg>(*bytes, &im)) << bytes->size();
        EXPECT_EQ(im.Pixels, nullptr);
        EXPECT_EQ(im.Width, 0);
    }
}

TEST(cCodecJpeg, QuickLookReadsAtThePositionDecodingStartsAtZero)
{
    std::vector<unsigned char> bytes = WriteJpeg(Smooth(8, 8, 3), 8, 8, 3, JCS_RGB);
    cFile f;
    f.Copy(bytes.data(), (int)bytes.size(), "t.jpg");
    cCodecJpeg codec;
    cImage im;
    // The quick look at position 2 sees FF E0 ..., not FF D8 FF.
    f.Pos = 2;
    EXPECT_FALSE(codec.Decode(f, &im));
    EXPECT_EQ(f.Pos, 2);
    // Fewer than 4 bytes left at the position.
    f.Pos = f.GetSize() - 3;
    EXPECT_FALSE(codec.Decode(f, &im));

    // A second JPEG start placed later in the data passes the quick look,
    // but decoding reads the whole data from byte 0.
    std::vector<unsigned char> twice(bytes);
    twice.insert(twice.end(), {0xFF, 0xD8, 0xFF, 0x00});
    f.Copy(twice.data(), (int)twice.size(), "t.jpg");
    f.Pos = (int)bytes.size();
    EXPECT_TRUE(codec.Decode(f, &im));
    EXPECT_EQ(im.Width, 8);
}

TEST(cCodecJpeg, EncodeRoundTripsWithinTolerance)
{
    for (cFormat::Enum format : {cFormat::R8, cFormat::Rgb8})
    {
        int comps = format == cFormat::R8 ? 1 : 3;
        cImage im(format, 40, 30, 1, 1);
        for (int y = 0; y < 30; y++)
            for (int i = 0; i < 40 * comps; i++)
                im.Pixels[y * 40 * comps + i] = (unsigned char)(60 + i + y * 2);
        cFile f;
        cCodecJpeg codec;
        ASSERT_TRUE(codec.Encode(im, &f));
        ASSERT_GT(f.GetSize(), 100);
        EXPECT_EQ(f.Data[0], 0xFF);
        EXPECT_EQ(f.Data[1], 0xD8);
        EXPECT_EQ(f.Data[f.GetSize() - 1], 0xD9);
        f.Pos = 0;
        cImage back;
        ASSERT_TRUE(codec.Decode(f, &back));
        EXPECT_EQ(back.Format, format);
        ASSERT_EQ(back.Width, 40);
        ASSERT_EQ(back.Height, 30);
        int worst = 0;
        for (int i = 0; i < 40 * 30 * comps; i++)
            worst = std::max(worst, std::abs(back.Pixels[i] - im.Pixels[i]));
        EXPECT_LE(worst, 12);
    }
}

TEST(cCodecJpeg, SmallStreamsArriveInOnePieceLargeOnesInSeveral)
{
    cCodecJpeg codec;
    cImage dot(cFormat::Rgb8, 1, 1, 1, 1);
    dot.Pixels[0] = 200;
    dot.Pixels[1] = 10;
    dot.Pixels[2] = 30;
    // The stream is inserted at the file's position, between 'A' and 'B'.
    cFile f;
    f.Copy("AB", 2, "dot.jpg");
    f.Pos = 1;
    ASSERT_TRUE(codec.Encode(dot, &f));
    ASSERT_LT(f.GetSize(), 65535);
    EXPECT_EQ(f.Data[0], 'A');
    EXPECT_EQ(f.Data[1], 0xFF);
    EXPECT_EQ(f.Data[f.GetSize() - 1], 'B');

    // Noise hardly compresses: a 512 x 512 stream is well above 64 KiB.
    const int n = 512;
    cImage noise(cFormat::Rgb8, n, n, 1, 1);
    unsigned seed = 12345;
    for (int i = 0; i < n * n * 3; i++)
    {
        seed = seed * 1103515245u + 12345u;
        noise.Pixels[i] = (unsigned char)(seed >> 24);
    }
    cFile big;
    ASSERT_TRUE(codec.Encode(noise, &big));
    EXPECT_GT(big.GetSize(), 2 * 65535);
    big.Pos = 0;
    cImage back;
    ASSERT_TRUE(codec.Decode(big, &back));
    EXPECT_EQ(back.Width, n);
    // The stream decodes to the same picture as libjpeg's own memory reader.
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, big.Data.Data(), big.GetSize());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    std::vector<unsigned char> row(n * 3);
    bool same = true;
    while (d.output_scanline < d.output_height)
    {
        int y = (int)d.output_scanline;
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        same = same && memcmp(row.data(), back.Pixels + (n - 1 - y) * n * 3, n * 3) == 0;
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    EXPECT_TRUE(same);
}

TEST(cCodecJpeg, EncodeRefusesOtherFormatsAndWritesNothing)
{
    cCodecJpeg codec;
    ExpectEncodeRefuses(codec, {cFormat::Rgba8, cFormat::Rg8, cFormat::R16});
    EXPECT_EQ(cCodecJpeg::Quality, 75);
}

TEST(cCodecJpeg, EncodesOnTwoThreadsKeepTheirOwnBuffers)
{
    // Each thread encodes a different picture repeatedly; a shared buffer
    // would mix the streams.
    auto work = [](unsigned char level, bool* ok)
    {
        cImage im(cFormat::R8, 300, 300, 1, 1);
        for (int i = 0; i < 300 * 300; i++)
            im.Pixels[i] = (unsigned char)((i * 2654435761u >> 13) & 0x3F) + level;
        cCodecJpeg codec;
        *ok = true;
        for (int k = 0; k < 20 && *ok; k++)
        {
            cFile f;
            cImage back;
            *ok = codec.Encode(im, &f) && (f.Pos = 0, codec.Decode(f, &back)) && back.Width == 300;
            if (*ok)
            {
                long sum = 0;
                for (int i = 0; i < 300 * 300; i++)
                    sum += back.Pixels[i];
                long want = 0;
                for (int i = 0; i < 300 * 300; i++)
                    want += im.Pixels[i];
                *ok = std::labs(sum - want) < 300 * 300 * 2;
            }
        }
    };
    bool a = false, b = false;
    std::thread ta(work, (unsigned char)0, &a);
    std::thread tb(work, (unsigned char)150, &b);
    ta.join();
    tb.join();
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
}

TEST(cCodecJpeg, LibraryErrorsWhileEncodingAnswerFalseAndLeaveTheThreadReady)
{
    // Wider than the library's largest side: it raises an error at the start.
    cImage wide(cFormat::R8, 70000, 1, 1, 1);
    memset(wide.Pixels, 0, 70000);
    cCodecJpeg codec;
    cFile f;
    EXPECT_FALSE(codec.Encode(wide, &f));
    // The same thread's next encode starts afresh and succeeds.
    cImage small(cFormat::R8, 8, 8, 1, 1);
    memset(small.Pixels, 128, 64);
    cFile g;
    cImage back;
    ASSERT_TRUE(RoundTrip(codec, small, &g, &back));
    EXPECT_EQ(back.Width, 8);
    EXPECT_NEAR(back.Pixels[0], 128, 2);
}

TEST(cCodecJpeg, FramesTheirDataCannotCodeAreRefusedBeforeTheImage)
{
    // 8 x 8 pictures whose frames announce far more blocks than the bytes
    // after the first scan header can give a bit each; the first three are
    // 46000 x 46000 and 26000 x 26000 files of about 300 to 600 bytes.
    struct Case
    {
        Layout layout;
        int w, h;
        bool extended; // SOF1 in place of SOF0
    } cases[] = {
        {kGrey, 46000, 46000, false},      {kGreyProgressive, 46000, 46000, false},
        {kColour444, 26000, 26000, false}, {kGrey, 46000, 46000, true},
        {kColour420, 8192, 16, false},     {kGreyProgressive, 16, 8192, false},
        {kCmyk, 2000, 2000, false},        {kColour420Progressive, 1024, 1024, false},
    };
    for (const Case& c : cases)
    {
        const std::string what =
            std::string(c.layout.name) + " " + std::to_string(c.w) + " x " + std::to_string(c.h);
        const int side = c.layout.hLuma * 8;
        std::vector<unsigned char> bytes =
            Patched(Write(c.layout, Smooth(side, side, c.layout.components), side, side), c.w, c.h);
        ASSERT_LT(bytes.size(), 1000u) << what;
        if (c.extended)
        {
            for (const Segment& s : Segments(bytes))
                if (s.marker == 0xC0) bytes[s.at + 1] = 0xC1;
        }
        const int64_t peak =
            heap::PeakResident([&] { ExpectRefused(bytes, "blocks cannot be coded", what); });
        // Nothing of the image or of libjpeg's arrays is made resident.
        if (peak >= 0)
        {
            EXPECT_LT(peak, 1 << 20) << what;
        }
    }
}

TEST(cCodecJpeg, TheLeastDataCountsEveryComponentAtItsOwnSampling)
{
    // Frames 40 rows high and just narrow enough for the scans' coded bytes
    // (not their headers, the tables between them or EOI) to hold a bit a
    // block, and one block wider: the first reads (zeros where its data ran
    // out, whatever the heap held), the second is refused.
    for (const Layout& l : {kGrey, kColour444, kColour420, kColour422, kColour440, kCmyk, kGreyProgressive,
                            kColour420Progressive, kCmykProgressive})
    {
        const std::vector<unsigned char> small = Write(l, Smooth(16, 16, l.components), 16, 16);
        const uint64_t bits = CodedBytes(small) * 8;
        const int h = 40;
        int w = 16;
        while (Blocks(l, w, h) <= bits)
            w++;
        ASSERT_LT(w, 65500) << l.name;
        const std::string what = std::string(l.name) + " " + std::to_string(w) + " x 40";
        const std::vector<unsigned char> covered = Patched(small, w - 1, h);
        const std::vector<unsigned char> pixels = PixelsUnderTwoFills(covered, what);
        EXPECT_EQ(pixels.size(), (size_t)(w - 1) * h * std::min(l.components, 3)) << what;
        ExpectRefused(Patched(small, w, h), "blocks cannot be coded", what);
    }
}

TEST(cCodecJpeg, ArithmeticCodedFilesMayEndEarly)
{
    // Arithmetic coding pads a stream that ends early with zeros: such a
    // file costs its picture and reads as libjpeg reads it.
    for (bool progressive : {false, true})
    {
        Layout l = {"arithmetic grey", 1, JCS_GRAYSCALE, 1, 1, progressive, true};
        const std::vector<unsigned char> bytes = Patched(Write(l, Smooth(8, 8, 1), 8, 8), 1024, 768);
        ASSERT_LT(bytes.size(), 1000u);
        cImage im;
        ASSERT_TRUE(DecodeWith<cCodecJpeg>(bytes, &im)) << progressive;
        EXPECT_TRUE(HasShape(im, cFormat::R8, 1024, 768, 1, 1));
        EXPECT_EQ(PixelsOf(im), LibjpegReads(bytes)) << progressive;
    }
}

TEST(cCodecJpeg, ScansThatRepeatWhatIsCodedOrComeBeforeTheirDCAreRefused)
{
    // Refused while libjpeg reads the scans into its coefficients, before
    // the image is made.
    const int side = 512;
    const std::vector<unsigned char> flat(side * side * 3, 128);
    const Layout arithmeticProgressive = {"arithmetic progressive", 1, JCS_GRAYSCALE, 1, 1, true, true};
    Layout sequential = {"sequential in three scans", 3, JCS_RGB};
    sequential.scans = OneComponentScans({0, 1, 2});
    Layout arithmeticSequential = sequential;
    arithmeticSequential.name = "arithmetic sequential in three scans";
    arithmeticSequential.arithmetic = true;
    struct Case
    {
        const Layout* layout;
        int scan;  // the scan repeated or left out
        int times; // 0: left out
        const char* reason;
    } cases[] = {
        {&kGreyProgressive, -1, 1, "codes coefficient"},           // the last refinement, once more
        {&kGreyProgressive, -1, 499, "passes over the picture's"}, // counted before the first pass
        {&kColour420Progressive, 3, 1, "codes coefficient"},
        {&arithmeticProgressive, -1, 1, "codes coefficient"},
        {&kGreyProgressive, 0, 0, "codes coefficient"}, // AC before any DC
        {&sequential, 0, 1, "codes component 0 again"},
        {&arithmeticSequential, 2, 3, "codes component 2 again"},
    };
    for (const Case& c : cases)
    {
        const std::vector<unsigned char> good = Write(*c.layout, flat, side, side);
        const size_t scans = Scans(good).size();
        ASSERT_GE(scans, 3u) << c.layout->name;
        const size_t k = c.scan < 0 ? scans - 1 : (size_t)c.scan;
        const std::string what =
            std::string(c.layout->name) + ", scan " + std::to_string(k) + " x " + std::to_string(c.times);
        cImage im;
        ASSERT_TRUE(DecodeWith<cCodecJpeg>(good, &im)) << what;
        EXPECT_EQ(PixelsOf(im), LibjpegReads(good)) << what;
        const std::vector<unsigned char> bad = c.times ? Repeated(good, k, c.times) : Dropped(good, k);
        const int64_t peak = heap::PeakResident([&] { ExpectRefused(bad, c.reason, what); });
        const int64_t coefficients = (int64_t)Blocks(*c.layout, side, side) * 128;
        if (peak >= 0)
        {
            EXPECT_LT(peak, coefficients + side * side * c.layout->components / 2) << what;
        }
    }
}

TEST(cCodecJpeg, FilesOfMoreThanFiveHundredScansAreRefused)
{
    // Every scan of this progression codes new bits of a component that has
    // a tenth of the frame's blocks (luma sampled 4 x 2), so the scans pass
    // over the picture about 50 times and only their count refuses them.
    Layout l = {"colour, every chroma bit alone", 3, JCS_RGB, 4, 2};
    l.scans = {{3, {0, 1, 2}, 0, 0, 0, 0}};
    for (jpeg_scan_info scan : EveryBitAlone())
        if (scan.Ss > 0)
        {
            scan.component_index[0] = 1;
            l.scans.push_back(scan);
        }
    ASSERT_EQ(l.scans.size(), 694u);
    const std::vector<unsigned char> picture = Smooth(32, 16, 3);
    ExpectRefused(Write(l, picture, 32, 16), "more than 500 scans", "694 scans");
    l.scans.resize(501);
    ExpectRefused(Write(l, picture, 32, 16), "more than 500 scans", "501 scans");
    l.scans.resize(500);
    const std::vector<unsigned char> five = Write(l, picture, 32, 16);
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecJpeg>(five, &im));
    EXPECT_EQ(PixelsOf(im), LibjpegReads(five));
}

TEST(cCodecJpeg, ScansPassingOverTheBlocksMoreThan64TimesAreRefused)
{
    // Each scan costs a pass over its blocks, whatever its data: a scan of
    // one component passes over that component's blocks, an interleaved one
    // over every component's. At 64 passes a file reads as libjpeg reads
    // it; the scan that passes them is refused as its header is read.
    const int side = 64;
    std::vector<jpeg_scan_info> grey = {{1, {0}, 0, 0, 0, 1}, {1, {0}, 0, 0, 1, 0}};
    for (int k = 1; k < 64; k++)
        grey.push_back({1, {0}, k, k, 0, 0});
    // 11 interleaved DC scans (33 passes of one component's blocks), then
    // AC scans of one component and one coefficient: 159 more reach the 192
    // a frame of three components allows.
    std::vector<jpeg_scan_info> colour = {{3, {0, 1, 2}, 0, 0, 0, 10}};
    for (int bit = 9; bit >= 0; bit--)
        colour.push_back({3, {0, 1, 2}, 0, 0, bit + 1, bit});
    for (int c = 0; c < 3; c++)
        for (int k = 1; k < 64; k++)
            colour.push_back({1, {c}, k, k, 0, 0});
    struct Case
    {
        const char* name;
        int components;
        J_COLOR_SPACE space;
        const std::vector<jpeg_scan_info>* scans;
        size_t allowed; // scans whose passes come to 64 per block
    } cases[] = {
        {"grey", 1, JCS_GRAYSCALE, &grey, 64},
        {"YCbCr 4:4:4, interleaved DC", 3, JCS_RGB, &colour, 11 + 159},
    };
    for (const Case& c : cases)
    {
        ASSERT_GT(c.scans->size(), c.allowed) << c.name;
        Layout l = {c.name, c.components, c.space};
        l.scans.assign(c.scans->begin(), c.scans->begin() + c.allowed);
        const std::vector<unsigned char> picture = Smooth(side, side, c.components);
        const std::vector<unsigned char> allowed = Write(l, picture, side, side);
        EXPECT_EQ(PixelsUnderTwoFills(allowed, c.name), LibjpegReads(allowed)) << c.name;
        l.scans.push_back((*c.scans)[c.allowed]);
        const std::string refused = "scan " + std::to_string(c.allowed + 1) + " passes over the picture's " +
                                    std::to_string(c.components * (side / 8) * (side / 8)) +
                                    " blocks more than 64 times";
        ExpectRefused(Write(l, picture, side, side), refused.c_str(), c.name);
    }
}

TEST(cCodecJpeg, DecoderMemoryPastTheImageCapIsRefused)
{
    // Files of several scans keep 2 bytes a sample of coefficients beside
    // the picture, and the two share the image block cap: grey passes it
    // from about 715 Mpx, 4:2:0 from 358 Mpx and 4:4:4 from 238 Mpx. Here
    // 3.2 GB of coefficients for a 1.6 GB grey picture, 2.4 GB for a 1.2 GB
    // colour one coded a component a scan, then pictures whose coefficients
    // alone fit the cap: grey at 729 Mpx, 4:2:0 at 361 Mpx, 4:4:4 at 256 Mpx
    // and a 198-byte arithmetic-coded grey at 900 Mpx, which needs no data.
    // Huffman-coded ones get bytes enough for a bit a block, so only the
    // memory refuses them, before libjpeg's arrays or the image are made.
    Layout sequential = {"sequential in three scans", 3, JCS_RGB};
    sequential.scans = OneComponentScans({0, 1, 2});
    const Layout colour444 = {"YCbCr 4:4:4 progressive", 3, JCS_RGB, 1, 1, true};
    const Layout arithmetic = {"arithmetic grey progressive", 1, JCS_GRAYSCALE, 1, 1, true, true};
    struct Case
    {
        const Layout* layout;
        int side;
    } cases[] = {{&kGreyProgressive, 40000},      {&sequential, 20000},
                 {&kGreyProgressive, 27000},      {&colour444, 16000},
                 {&kColour420Progressive, 19000}, {&arithmetic, 30000}};
    for (const Case& c : cases)
    {
        const std::string what = std::string(c.layout->name) + " " + std::to_string(c.side);
        const int first = 8 * c.layout->hLuma;
        std::vector<unsigned char> bytes = Patched(
            Write(*c.layout, Smooth(first, first, c.layout->components), first, first), c.side, c.side);
        const int64_t image = cImage::CheckedSize(c.layout->components == 1 ? cFormat::R8 : cFormat::Rgb8,
                                                  c.side, c.side, 1, 1);
        ASSERT_GE(image, 0) << what;
        const size_t blocks = (size_t)Blocks(*c.layout, c.side, c.side);
        ASSERT_GT((int64_t)blocks * 128 + image, cImage::MaxBlockBytes) << what;
        // Each scan's data gives only its own blocks: every scan gets enough.
        if (!c.layout->arithmetic)
        {
            const std::vector<Segment> scans = Scans(bytes);
            for (size_t k = scans.size(); k-- > 0;)
                bytes.insert(bytes.begin() + DataOf(bytes, scans[k]), blocks / 8 + 1, 0);
        }
        const int64_t peak =
            heap::PeakResident([&] { ExpectRefused(bytes, "bytes of decoder memory", what); });
        if (peak >= 0)
        {
            EXPECT_LT(peak, (int64_t)bytes.size() + (4 << 20)) << what;
        }
    }
}

TEST(cCodecJpeg, OnlyTheScansCodedBytesCountTowardTheirBlocks)
{
    // A 4096 x 4096 grey frame needs 32 KiB of coded data for a bit a block
    // (a colour one three times that). Here its scans hold none, and twice
    // that of other bytes sit where the bound once counted them: after EOI, in comment and application
    // segments, between scans, as restart markers or as stuffed zeros.
    const int side = 4096;
    const size_t need = (size_t)(side / 8) * (side / 8) / 8, pad = 2 * need;
    const std::vector<unsigned char> zeros(pad, 0);
    auto frame = [&](Layout l)
    {
        const std::vector<unsigned char> small = Write(l, Smooth(8, 8, l.components), 8, 8);
        return Patched(Emptied(small), side, side);
    };
    auto beforeEnd = [](const std::vector<unsigned char>& b, const std::vector<unsigned char>& more)
    { return Inserted(b, b.size() - 2, more); };
    auto inFirstScan = [](const std::vector<unsigned char>& b, const std::vector<unsigned char>& more)
    { return Inserted(b, FirstScanData(b), more); };
    Layout restarts = kGrey;
    restarts.restart = 1;
    Layout three = {"sequential in three scans", 3, JCS_RGB};
    three.scans = OneComponentScans({0, 1, 2});
    const std::vector<unsigned char> grey = frame(kGrey), progressive = frame(kGreyProgressive);
    std::vector<unsigned char> restartMarkers, stuffed;
    for (size_t i = 0; i < pad / 2; i++)
    {
        restartMarkers.insert(restartMarkers.end(), {0xFF, (unsigned char)(0xD0 + i % 8)});
        stuffed.insert(stuffed.end(), {0xFF, 0x00});
    }
    // Stuffed zeros give a byte a pair: fewer than the frame needs.
    stuffed.resize(need * 2 - 2);
    const struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"zeros after EOI", Inserted(grey, grey.size(), zeros)},
        {"zeros in 16 comment segments", beforeEnd(grey, MarkerSegments(0xFE, 16, pad / 16, 0))},
        {"zeros in application segments", beforeEnd(grey, MarkerSegments(0xEF, 4, pad / 4, 0))},
        {"three empty scans, zeros after EOI",
         Inserted(frame(three), frame(three).size(), std::vector<unsigned char>(3 * pad, 0))},
        {"restart interval 1, zeros after EOI", Inserted(frame(restarts), frame(restarts).size(), zeros)},
        {"restart interval 1, restart markers alone", inFirstScan(frame(restarts), restartMarkers)},
        {"stuffed zeros alone", inFirstScan(grey, stuffed)},
        {"progressive, comments between its scans",
         Inserted(progressive, Scans(progressive).at(1).at, MarkerSegments(0xFE, 4, pad / 4, 0))},
    };
    for (const Case& c : cases)
    {
        ASSERT_GT(c.bytes.size(), pad) << c.name;
        const int64_t peak =
            heap::PeakResident([&] { ExpectRefused(c.bytes, "blocks cannot be coded", c.name); });
        if (peak >= 0)
        {
            EXPECT_LT(peak, (int64_t)c.bytes.size() + (1 << 20)) << c.name;
        }
    }
    // Valid files with such segments between their scans and bytes after
    // EOI read as libjpeg reads them.
    for (const Layout& l : {kGreyProgressive, kColour420Progressive, three})
    {
        const std::vector<unsigned char> good = Write(l, Smooth(64, 64, l.components), 64, 64);
        std::vector<unsigned char> padded =
            Inserted(good, Scans(good).at(1).at, MarkerSegments(0xFE, 3, 1000, 0));
        padded.insert(padded.end(), 5000, 0);
        EXPECT_EQ(PixelsUnderTwoFills(padded, l.name), LibjpegReads(padded)) << l.name;
    }
}

TEST(cCodecJpeg, DamagedFilesWhoseDataCoversTheirBlocksStillRead)
{
    // libjpeg's default for other damage stays: a warning, and zeros where
    // the data is corrupt or ends early.
    unsigned seed = 99;
    std::vector<unsigned char> noise(64 * 64);
    for (unsigned char& v : noise)
        v = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<unsigned char> good = Write(kGrey, noise, 64, 64);
    const size_t data = FirstScanData(good);
    std::vector<unsigned char> cut(good.begin(), good.begin() + data + (good.size() - data) / 2);
    cut.insert(cut.end(), {0xFF, 0xD9});
    std::vector<unsigned char> corrupt(good);
    // Wrong codes, no markers: bytes next to an FF stay as they are.
    for (size_t i = data + 40; i < corrupt.size() - 40; i += 31)
        if (corrupt[i - 1] != 0xFF && corrupt[i] != 0xFF && corrupt[i] != 0xA5) corrupt[i] ^= 0x5A;
    for (const std::vector<unsigned char>* bytes : {&cut, &corrupt})
    {
        const std::vector<unsigned char> pixels = PixelsUnderTwoFills(*bytes, "damaged");
        EXPECT_EQ(pixels, LibjpegReads(*bytes));
        EXPECT_NE(pixels, LibjpegReads(good)); // the damage is seen
    }
}

TEST(cCodecJpeg, ValidFilesOfEveryLayoutReadAsLibjpegReadsThem)
{
    Layout sequential = {"sequential in three scans", 3, JCS_RGB};
    sequential.scans = OneComponentScans({2, 0, 1});
    const Layout arithmetic = {"arithmetic 4:2:0", 3, JCS_RGB, 2, 2, false, true};
    const Layout arithmeticProgressive = {"arithmetic progressive", 3, JCS_RGB, 1, 1, true, true};
    for (const Layout& l :
         {kGrey, kGreyProgressive, kColour444, kColour420, kColour422, kColour420Progressive, kCmyk,
          kCmykProgressive, sequential, arithmetic, arithmeticProgressive})
    {
        const std::vector<unsigned char> bytes = Write(l, Smooth(70, 45, l.components), 70, 45);
        cImage im;
        ASSERT_TRUE(DecodeWith<cCodecJpeg>(bytes, &im)) << l.name;
        EXPECT_EQ(im.Width, 70) << l.name;
        EXPECT_EQ(PixelsOf(im), LibjpegReads(bytes)) << l.name;
    }
    // A flat progressive picture whose DC is coded in one scan spends hardly
    // more than a bit a block: the least that the bound lets through.
    Layout dcOnce = {"grey, DC in one scan", 1, JCS_GRAYSCALE};
    dcOnce.scans = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
    const std::vector<unsigned char> flat =
        Write(dcOnce, std::vector<unsigned char>(1024 * 1024, 77), 1024, 1024);
    const size_t blocks = 128 * 128;
    ASSERT_LT(flat.size() - FirstScanData(flat), blocks / 4) << "2 bits a block or more";
    cImage im;
    ASSERT_TRUE(DecodeWith<cCodecJpeg>(flat, &im));
    EXPECT_EQ(PixelsOf(im), LibjpegReads(flat));
}

TEST(cCodecJpeg, FilesLackingOnlyTheirEndReadAsLibjpegsMemorySourceReadsThem)
{
    // Cut by the last byte or two, a file lacks only its EOI: libjpeg's
    // memory source supplies one with a warning, and the codec reads every
    // pixel as it does. Cut inside its last scan, a Huffman-coded file is
    // refused; arithmetic coding pads a stream that ends with zeros (its
    // encoder leaves trailing zeros out), so such a file reads as the memory
    // source reads it.
    Layout sequential = {"sequential in three scans", 3, JCS_RGB};
    sequential.scans = OneComponentScans({1, 2, 0});
    Layout greyRestarts = {"grey, restart every 3 MCUs", 1, JCS_GRAYSCALE};
    greyRestarts.restart = 3;
    Layout progressiveRestarts = {"4:2:0 progressive, restart every MCU", 3, JCS_RGB, 2, 2, true};
    progressiveRestarts.restart = 1;
    const Layout layouts[] = {
        kGrey,
        kGreyProgressive,
        kColour444,
        kColour420,
        kColour422,
        kColour440,
        kColour420Progressive,
        {"YCbCr 4:4:4 progressive", 3, JCS_RGB, 1, 1, true},
        kCmyk,
        kCmykProgressive,
        sequential,
        greyRestarts,
        progressiveRestarts,
        {"arithmetic grey", 1, JCS_GRAYSCALE, 1, 1, false, true},
        {"arithmetic 4:2:0", 3, JCS_RGB, 2, 2, false, true},
        {"arithmetic 4:2:0 progressive", 3, JCS_RGB, 2, 2, true, true},
    };
    unsigned seed = 7;
    for (const Layout& l : layouts)
    {
        // Noise over a ramp, so every scan carries real data.
        std::vector<unsigned char> picture = Smooth(70, 45, l.components);
        for (unsigned char& v : picture)
            v = (unsigned char)(v + ((seed = seed * 1103515245u + 12345u) >> 28));
        const std::vector<unsigned char> whole = Write(l, picture, 70, 45);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9) << l.name;
        const std::vector<unsigned char> pixels = LibjpegReads(whole);
        for (size_t cut : {1, 2})
        {
            const std::string what = std::string(l.name) + ", cut by " + std::to_string(cut);
            const std::vector<unsigned char> bytes(whole.begin(), whole.end() - cut);
            const std::vector<unsigned char> read = PixelsUnderTwoFills(bytes, what);
            EXPECT_EQ(read, LibjpegReads(bytes)) << what;
            EXPECT_EQ(read, pixels) << what;
        }
        const Segment last = Scans(whole).back();
        const std::vector<unsigned char> inside(whole.begin(),
                                                whole.begin() + (DataOf(whole, last) + last.end) / 2);
        const std::string what = std::string(l.name) + ", cut inside its last scan";
        if (l.arithmetic)
        {
            EXPECT_EQ(PixelsUnderTwoFills(inside, what), LibjpegReads(inside)) << what;
            continue;
        }
        // With restart intervals, those after the cut get no data: the walk
        // refuses the file before the image.
        const std::string reason = l.restart && !l.progressive
                                       ? std::string("blocks cannot be coded")
                                       : "the data ends inside scan " + std::to_string(Scans(whole).size());
        ExpectRefused(inside, reason.c_str(), what);
    }
}

TEST(cCodecJpeg, CmykAndYcckReadAsRgbWithinOneOfDjpegOthersAsItReadsThem)
{
    // Files written by libjpeg itself, CMYK and YCCK with its Adobe marker;
    // djpeg's PPM writer turns CMYK into RGB. Grey, YCbCr and RGB files
    // read exactly as djpeg reads them.
    if (!testkit::HaveTool("djpeg")) GTEST_SKIP() << "djpeg is not installed";
    struct Case
    {
        const char* name;
        int components;
        J_COLOR_SPACE in, stored;
        bool progressive;
        cFormat::Enum format;
        int tolerance;
    } cases[] = {
        {"CMYK", 4, JCS_CMYK, JCS_CMYK, false, cFormat::Rgb8, 1},
        {"CMYK progressive", 4, JCS_CMYK, JCS_CMYK, true, cFormat::Rgb8, 1},
        {"YCCK", 4, JCS_CMYK, JCS_YCCK, false, cFormat::Rgb8, 1},
        {"grey", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, cFormat::R8, 0},
        {"YCbCr", 3, JCS_RGB, JCS_YCbCr, false, cFormat::Rgb8, 0},
        {"RGB", 3, JCS_RGB, JCS_RGB, true, cFormat::Rgb8, 0},
    };
    unsigned seed = 5;
    for (const Case& c : cases)
    {
        // Noise over a ramp: every level of each channel, black among them.
        std::vector<unsigned char> picture = Smooth(96, 80, c.components);
        for (unsigned char& v : picture)
            v = (unsigned char)(v * 3 + ((seed = seed * 1103515245u + 12345u) >> 26));
        const std::vector<unsigned char> bytes = EncodeJpeg(picture, 96, 80, c.components, c.in,
                                                            [&](jpeg_compress_struct* j)
                                                            {
                                                                jpeg_set_colorspace(j, c.stored);
                                                                if (c.progressive) jpeg_simple_progression(j);
                                                            });
        const char adobe[] = "Adobe";
        if (c.components == 4)
        {
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), adobe, adobe + 5), bytes.end()) << c.name;
        }
        cImage im;
        ASSERT_TRUE(DecodeWith<cCodecJpeg>(bytes, &im)) << c.name;
        EXPECT_TRUE(HasShape(im, c.format, 96, 80, 1, 1)) << c.name;
        int components = 0;
        const std::vector<unsigned char> theirs = DjpegReads(bytes, &components);
        const std::vector<unsigned char> ours = PixelsOf(im);
        ASSERT_EQ(theirs.size(), ours.size()) << c.name;
        EXPECT_EQ(components, cFormat::BytesPerPixel(c.format)) << c.name;
        int worst = 0;
        for (size_t i = 0; i < ours.size(); i++)
            worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        EXPECT_LE(worst, c.tolerance) << c.name;
        EXPECT_EQ(ours, LibjpegReads(bytes)) << c.name;
    }
}

TEST(cCodecJpeg, ScansPastTheLimitsAreRefusedBeforeTheFirstPass)
{
    // Flat pictures of a bit a block: a grey 24576 x 16384 progressive file
    // of 499 scans (about 1 MB) and the same with 65, which the 65th scan's
    // header refuses, and a colour one whose interleaved DC scan passes over
    // three components' blocks and whose AC scans over one's; from the
    // marker walk, before libjpeg's coefficients or the image are made.
    struct Case
    {
        const char* name;
        int w, h, components;
        std::vector<jpeg_scan_info> ac;
        const char* reason;
    } cases[] = {
        {"grey, 499 scans", 24576, 16384, 1, AcScans(0, 498),
         "scan 65 passes over the picture's 6291456 blocks more than 64 times"},
        {"grey, 65 scans", 24576, 16384, 1, AcScans(0, 64),
         "scan 65 passes over the picture's 6291456 blocks more than 64 times"},
        {"colour, 191 scans", 8192, 8192, 3, AcScans(1, 190),
         "scan 191 passes over the picture's 3145728 blocks more than 64 times"},
    };
    for (const Case& c : cases)
    {
        const std::vector<unsigned char> bytes = FlatProgressive(c.w, c.h, c.components, c.ac);
        EXPECT_EQ(RefusedWithinRule(bytes, c.reason, c.name), "") << c.name;
    }
    // At 64 passes, smaller twins read as libjpeg reads them.
    const Case valid[] = {{"grey, 64 scans", 256, 128, 1, AcScans(0, 63), nullptr},
                          {"colour, 190 scans", 128, 128, 3, AcScans(1, 189), nullptr}};
    for (const Case& c : valid)
    {
        const std::vector<unsigned char> bytes = FlatProgressive(c.w, c.h, c.components, c.ac);
        EXPECT_EQ(PixelsUnderTwoFills(bytes, c.name), LibjpegReads(bytes)) << c.name;
    }
}

TEST(cCodecJpeg, DataPastRestartMarkersLibjpegSkipsGivesNoBlocks)
{
    // A grey 22000 x 22000 baseline frame (7,562,500 blocks, 945,313 bytes
    // at a bit a block) with 8 bytes of scan data, then restart markers and
    // zeros that libjpeg skips, or feeds to one interval only: without a
    // restart interval it stops at the first marker; with one, the data after
    // a marker goes to one interval of blocks, and an earlier number is
    // skipped with its data, one of the next two waits for its interval.
    const std::vector<unsigned char> eight(8, 0);
    auto after = [&](std::vector<unsigned char> more)
    {
        more.insert(more.begin(), eight.begin(), eight.end());
        return more;
    };
    std::vector<unsigned char> everyThousand, inOrder;
    for (int i = 0; i < 946; i++)
    {
        const std::vector<unsigned char> one = RestartThenZeros(i, 1000);
        everyThousand.insert(everyThousand.end(), one.begin(), one.end());
    }
    for (int i = 0; i < 100; i++)
    {
        const std::vector<unsigned char> one = RestartThenZeros(i, 10000);
        inOrder.insert(inOrder.end(), one.begin(), one.end());
    }
    const struct Case
    {
        const char* name;
        unsigned interval;
        std::vector<unsigned char> data;
    } cases[] = {
        {"no interval, RST0 and 946,000 zeros", 0, after(RestartThenZeros(0, 946000))},
        {"no interval, 946 RSTn each and 1,000 zeros", 0, after(everyThousand)},
        {"interval 65535, RST5 and 946,000 zeros", 65535, after(RestartThenZeros(5, 946000))},
        {"interval 65535, RST7 (an earlier one) and zeros", 65535, after(RestartThenZeros(7, 946000))},
        {"interval 65535, RST1 (the next but one) and zeros", 65535, after(RestartThenZeros(1, 946000))},
        {"interval 1024, 100 markers in order, 10,000 zeros each", 1024, inOrder},
    };
    for (const Case& c : cases)
    {
        const std::vector<unsigned char> bytes = BaselineGrey(22000, 22000, c.interval, c.data);
        ASSERT_GT(bytes.size(), 945313u) << c.name;
        EXPECT_EQ(RefusedWithinRule(bytes, "blocks cannot be coded", c.name), "") << c.name;
    }
    // So is a progressive DC scan that stops at its first marker, as were 8
    // bytes alone.
    const std::vector<unsigned char> progressive =
        Patched(Emptied(Write(kGreyProgressive, std::vector<unsigned char>(64, 9), 8, 8)), 22000, 22000);
    EXPECT_EQ(RefusedWithinRule(
                  Inserted(progressive, FirstScanData(progressive), after(RestartThenZeros(0, 946000))),
                  "blocks cannot be coded", "progressive DC scan, RST0 and zeros"),
              "");
    EXPECT_EQ(
        RefusedWithinRule(BaselineGrey(22000, 22000, 0, eight), "blocks cannot be coded", "8 bytes alone"),
        "");
}

TEST(cCodecJpeg, RestartMarkersAsLibjpegFollowsThemKeepTheirData)
{
    // Valid files with restart intervals (numbers wrapping many times, with
    // fill bytes before the markers) and a damaged one whose marker is too
    // far from the one wanted, which libjpeg takes: each reads as libjpeg
    // reads it.
    Layout grey1 = {"grey, restart every MCU", 1, JCS_GRAYSCALE};
    grey1.restart = 1;
    Layout colour2 = {"YCbCr 4:2:0, restart every 2 MCUs", 3, JCS_RGB, 2, 2};
    colour2.restart = 2;
    Layout progressive1 = {"4:2:0 progressive, restart every MCU", 3, JCS_RGB, 2, 2, true};
    progressive1.restart = 1;
    Layout cmyk3 = {"CMYK, restart every 3 MCUs", 4, JCS_CMYK};
    cmyk3.restart = 3;
    Layout three = {"sequential in three scans, restart every 5 MCUs", 3, JCS_RGB};
    three.scans = OneComponentScans({0, 1, 2});
    three.restart = 5;
    unsigned seed = 3;
    for (const Layout& l : {grey1, colour2, progressive1, cmyk3, three})
    {
        std::vector<unsigned char> picture = Smooth(256, 96, l.components);
        for (unsigned char& v : picture)
            v = (unsigned char)(v + ((seed = seed * 1103515245u + 12345u) >> 27));
        const std::vector<unsigned char> good = Write(l, picture, 256, 96);
        EXPECT_EQ(PixelsUnderTwoFills(good, l.name), LibjpegReads(good)) << l.name;
        // Fill bytes before every restart marker.
        std::vector<unsigned char> filled;
        for (size_t i = 0; i < good.size(); i++)
        {
            if (good[i] == 0xFF && i + 1 < good.size() && IsRestartByte(good[i + 1]))
                filled.insert(filled.end(), {0xFF, 0xFF});
            filled.push_back(good[i]);
        }
        ASSERT_GT(filled.size(), good.size() + 40) << l.name;
        EXPECT_EQ(PixelsUnderTwoFills(filled, l.name), LibjpegReads(good)) << l.name << ", filled";
    }
    // The fifth marker (RST4) made RST7, three ahead: libjpeg warns, takes
    // it and goes on with the data after it.
    const std::vector<unsigned char> good = Write(grey1, Smooth(256, 96, 1), 256, 96);
    std::vector<unsigned char> far(good);
    int seen = 0;
    for (size_t i = FirstScanData(far); i + 1 < far.size(); i++)
        if (far[i] == 0xFF && IsRestartByte(far[i + 1]) && ++seen == 5)
        {
            ASSERT_EQ(far[i + 1], 0xD4);
            far[i + 1] = 0xD7;
            break;
        }
    EXPECT_EQ(PixelsUnderTwoFills(far, "RST4 made RST7"), LibjpegReads(far));
}
