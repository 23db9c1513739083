// TGA codec: uncompressed and run-length files of 8 (grey, or indexed through
// a colour map of 15, 16, 24 or 32-bit entries that starts at its first entry
// index, read as Rgb8), 16 (colour with alpha from bit 15, or grey + alpha in
// a grey file), 24 and 32 bits, rows either way up and either way across; writes
// uncompressed R8 (grey colour map), Rgb8 and Rgba8 bottom-up. Refuses other
// depths, indices into entries of other sizes, an ID plus colour map above
// 1024 bytes, data that cannot hold the picture, sides above 65535 on encode
// and blocks >= 2^31.
#include "io/cCodecTga.h"

#include <cstring>
#include <utility>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cImage.h"

namespace quorl
{
namespace
{
const int kHeader = 18;
const int kArea = 1024;

// Run-length packets read in order, a packet free to cross rows: each Take
// gives the next pixels, or only walks past them when out is null (one walk
// over the headers tells whether the data covers the picture). False when a
// packet would run past the picture's pixels or past the data.
struct RlePackets
{
    const unsigned char* Data;
    int64_t DataBytes;
    int Bpp;
    int64_t Pixels; // the picture's
    int64_t In = 0;
    int64_t Announced = 0; // pixels of the packets read so far
    int64_t Left = 0;      // pixels left in the current packet
    bool Run = false;
    const unsigned char* From = nullptr;

    bool Take(unsigned char* out, int64_t pixels)
    {
        while (pixels > 0)
        {
            if (Left == 0)
            {
                if (In >= DataBytes) return false;
                unsigned h = Data[In++];
                Left = (h & 0x7F) + 1;
                Run = (h & 0x80) != 0;
                if (Announced + Left > Pixels) return false;
                Announced += Left;
                int64_t bytes = Run ? Bpp : Left * Bpp;
                if (In + bytes > DataBytes) return false;
                From = Data + In;
                In += bytes;
            }
            int64_t n = Left < pixels ? Left : pixels;
            if (out && Run)
            {
                if (Bpp == 1)
                    memset(out, *From, (size_t)n);
                else
                    for (int64_t k = 0; k < n * Bpp; k += Bpp)
                        memcpy(out + k, From, Bpp);
            }
            else if (out)
                memcpy(out, From, (size_t)(n * Bpp));
            if (out) out += n * Bpp;
            if (!Run) From += n * Bpp;
            Left -= n;
            pixels -= n;
        }
        return true;
    }
};

// Logs why a file is refused; answers false.
bool Refused(const char* why)
{
    cLog::Message("cCodecTga: %s: refused", why);
    return false;
}

// The colour, red first, of each of the 256 indices from a map of `entries`
// entries of `bits` bits whose first entry is index `first`: 15 and 16 bits
// are 5-5-5 (bit 15 ignored), each field widened as v * 255 / 31 rounded
// down; 24 and 32 bits are blue, green, red (and an alpha that an Rgb8
// picture drops). Indices below the first entry or past the map are black.
void ReadPalette(const unsigned char* map, int entries, int first, int bits, unsigned char* palette)
{
    memset(palette, 0, 768);
    const int bytes = (bits + 7) / 8;
    for (int i = first; i < first + entries && i < 256; i++)
    {
        const unsigned char* e = map + (i - first) * bytes;
        unsigned char* p = palette + 3 * i;
        if (bytes == 2)
        {
            unsigned v = cCodecBytes::Get16(e);
            p[0] = (unsigned char)(((v >> 10) & 31) * 255 / 31);
            p[1] = (unsigned char)(((v >> 5) & 31) * 255 / 31);
            p[2] = (unsigned char)((v & 31) * 255 / 31);
        }
        else
        {
            p[0] = e[2];
            p[1] = e[1];
            p[2] = e[0];
        }
    }
}

// A little-endian word in one load or store (byte stores side by side are
// merged by the compiler into wide stores assembled a byte at a time).
template <class U> U LoadLe(const unsigned char* p)
{
    U v;
    memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = sizeof v == 8 ? __builtin_bswap64(v) : __builtin_bswap32(v);
#endif
    return v;
}

template <class U> void StoreLe(unsigned char* p, U v)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = sizeof v == 8 ? __builtin_bswap64(v) : __builtin_bswap32(v);
#endif
    memcpy(p, &v, sizeof v);
}

// Copies `pixels` BGR pixels to out as RGB, eight pixels (three 64-bit words)
// at a time: a byte-per-store loop was bound by its stores, and its speed
// hung on where the linker put it. Green stays and red and blue each move two
// bytes, so an output word is its input word masked and shifted by 16 bits,
// plus the bytes that cross from the neighbouring word of the block.
void CopySwapped24(unsigned char* out, const unsigned char* in, int pixels)
{
    // By byte of each word: kept (green), taken from two bytes above (the
    // output's first byte of a pixel), taken from two bytes below (its third).
    const uint64_t keepA = 0xFF0000FF0000FF00, upA = 0x00FF0000FF0000FF, downA = 0x0000FF0000FF0000;
    const uint64_t keepB = downA, upB = keepA, downB = upA;
    const uint64_t keepC = upA, upC = downA, downC = keepA;
    int x = 0;
    for (; x + 8 <= pixels; x += 8, in += 24, out += 24)
    {
        uint64_t a = LoadLe<uint64_t>(in);
        uint64_t b = LoadLe<uint64_t>(in + 8);
        uint64_t c = LoadLe<uint64_t>(in + 16);
        StoreLe(out, (a & keepA) | (((a >> 16) | (b << 48)) & upA) | ((a << 16) & downA));
        StoreLe(out + 8, (b & keepB) | (((b >> 16) | (c << 48)) & upB) | (((b << 16) | (a >> 48)) & downB));
        StoreLe(out + 16, (c & keepC) | ((c >> 16) & upC) | (((c << 16) | (b >> 48)) & downC));
    }
    for (; x < pixels; x++, in += 3, out += 3)
    {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// The same for BGRA to RGBA, a 32-bit word a pixel.
void CopySwapped32(unsigned char* out, const unsigned char* in, int pixels)
{
    for (int x = 0; x < pixels; x++)
    {
        uint32_t v = LoadLe<uint32_t>(in + 4 * x);
        StoreLe(out + 4 * x, (v & 0xFF00FF00) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16));
    }
}
// Turns a row stored right to left around, a pixel of bpp bytes at a time.
void MirrorRow(unsigned char* row, int width, int bpp)
{
    for (int a = 0, b = width - 1; a < b; a++, b--)
        for (int c = 0; c < bpp; c++)
            std::swap(row[a * bpp + c], row[b * bpp + c]);
}
} // namespace

int cCodecTga::CheckMagic(unsigned magic, const char*)
{
    return magic == 0x00020000 ? 1 : -1;
}

bool cCodecTga::Decode(const cFile& file, cImage* image)
{
    image->Free();

    unsigned char h[kHeader];
    if (file.ReadBytes(h, kHeader) != kHeader) return false;
    int idLength = h[0];
    bool rle = (h[2] & 8) != 0;
    int mapFirst = (int)cCodecBytes::Get16(h + 3);
    int mapEntries = (int)cCodecBytes::Get16(h + 5);
    int mapBits = h[7];
    int width = (int)cCodecBytes::Get16(h + 12);
    int height = (int)cCodecBytes::Get16(h + 14);
    int depth = h[16];
    bool grey = (h[2] & ~8) == 3;
    bool topFirst = (h[17] & 0x20) != 0;
    bool rightFirst = (h[17] & 0x10) != 0;

    // ID field and colour map share one zero-filled area; the map starts
    // after the ID. Every entry takes whole bytes (a 15-bit one two), as
    // writers store them.
    unsigned char area[kArea] = {};
    int mapBytes = mapEntries * ((mapBits + 7) / 8);
    int extra = idLength + mapBytes;
    if (extra > kArea) return false;
    if (extra > 0 && file.ReadBytes(area, extra) != extra) return false;
    const unsigned char* map = area + idLength;

    cFormat::Enum format;
    switch (depth)
    {
    case 8:
        // Indices into entries of another size have no colour to give.
        if (mapBytes > 0 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
        format = mapBytes > 0 ? cFormat::Rgb8 : cFormat::R8;
        break;
    case 16:
        format = cFormat::Rgba8;
        break;
    case 24:
        format = cFormat::Rgb8;
        break;
    case 32:
        format = cFormat::Rgba8;
        break;
    default:
        return false;
    }
    int bpp = depth / 8;
    if (width < 1 || height < 1) return false;
    // The block is at least as large as the file's pixels, so its check
    // covers both.
    if (cImage::CheckedSize(format, width, height, 1, 1) < 0) return Refused("picture past the block cap");

    // The rest of the file is the pixel data; the picture is made only once
    // the data is known to cover it. A run-length packet takes its header
    // byte and at least one pixel's bytes and gives at most 128 pixels, so no
    // data gives more than 128 pixels for each 1 + bpp bytes; a walk over the
    // packets' headers then finds what the data really gives.
    int dataBytes = file.GetSize() - file.Pos;
    if (dataBytes < 0) dataBytes = 0;
    const int64_t pictureBytes = (int64_t)width * height * bpp;
    const unsigned char* data = file.GetSize() > 0 ? &file.Data[0] + file.Pos : nullptr;
    file.Pos += dataBytes;
    RlePackets packets{data, dataBytes, bpp, (int64_t)width * height};
    if (rle)
    {
        if ((int64_t)width * height > (int64_t)dataBytes / (1 + bpp) * 128)
            return Refused("run-length data too short for the picture");
        RlePackets walk = packets;
        if (!walk.Take(nullptr, (int64_t)width * height))
            return Refused("run-length packets do not cover the picture");
    }
    else if (pictureBytes > dataBytes)
        return Refused("pixel data shorter than the picture");

    // Run-length rows are expanded one at a time into the answer.
    cList<unsigned char> row;
    if (rle)
    {
        row.SetCount(width * bpp);
        if (row.Count() != width * bpp) return false;
    }

    unsigned char palette[768];
    if (format == cFormat::Rgb8 && depth == 8) ReadPalette(map, mapEntries, mapFirst, mapBits, palette);

    if (!image->Create(format, width, height, 1, 1)) return false;
    int outBpp = cFormat::BytesPerPixel(format);
    int64_t rowBytes = (int64_t)width * bpp;
    for (int r = 0; r < height; r++)
    {
        const unsigned char* in = rle ? &row[0] : data + rowBytes * r;
        if (rle && !packets.Take(&row[0], width))
        {
            image->Free();
            return false;
        }
        unsigned char* const start =
            image->Pixels + (int64_t)(topFirst ? height - 1 - r : r) * width * outBpp;
        unsigned char* out = start;
        switch (depth)
        {
        case 8:
            if (format == cFormat::R8)
            {
                memcpy(out, in, width);
                break;
            }
            for (int x = 0; x < width; x++, out += 3)
                memcpy(out, palette + 3 * in[x], 3);
            break;
        case 16:
            if (grey)
            {
                // Grey then alpha, read as a grey + alpha picture reads.
                for (int x = 0; x < width; x++, out += 4, in += 2)
                {
                    out[0] = out[1] = out[2] = in[0];
                    out[3] = in[1];
                }
                break;
            }
            for (int x = 0; x < width; x++, out += 4, in += 2)
            {
                unsigned v = cCodecBytes::Get16(in);
                out[0] = (unsigned char)((v >> 7) & 0xF8);
                out[1] = (unsigned char)((v >> 2) & 0xF8);
                out[2] = (unsigned char)((v << 3) & 0xF8);
                out[3] = (v & 0x8000) ? 255 : 0;
            }
            break;
        case 24:
            CopySwapped24(out, in, width);
            break;
        default:
            CopySwapped32(out, in, width);
            break;
        }
        if (rightFirst) MirrorRow(start, width, outBpp);
    }
    return true;
}

bool cCodecTga::Encode(const cImage& image, cFile* file)
{
    int bpp = cCodecBytes::BytesPer8BitPixel(image.Format);
    // The header holds 16-bit sides: anything larger cannot be written.
    if (!bpp || !image.Pixels || image.Width < 1 || image.Height < 1 || image.Width > 65535 ||
        image.Height > 65535)
        return false;
    int64_t bytes = (int64_t)image.Width * image.Height * bpp;
    if (bytes + kHeader + 768 > cImage::MaxBlockBytes) return false;

    // The swapped copy is made first, so a refusal writes nothing.
    cList<unsigned char> copy;
    if (bpp > 1)
    {
        copy.SetCount((int)bytes);
        if (copy.Count() != (int)bytes) return false;
        // The whole picture is one run of pixels; bytes < 2^31, checked above.
        int pixels = (int)(bytes / bpp);
        if (bpp == 3)
            CopySwapped24(copy.Data(), image.Pixels, pixels);
        else
            CopySwapped32(copy.Data(), image.Pixels, pixels);
    }

    unsigned char h[kHeader] = {};
    h[1] = bpp == 1 ? 1 : 0;
    h[2] = bpp == 1 ? 1 : 2;
    if (bpp == 1)
    {
        cCodecBytes::Put16(h + 5, 256);
        h[7] = 24;
    }
    cCodecBytes::Put16(h + 12, (unsigned)image.Width);
    cCodecBytes::Put16(h + 14, (unsigned)image.Height);
    h[16] = (unsigned char)(8 * bpp);
    file->WriteBytes(h, kHeader);

    if (bpp == 1)
    {
        unsigned char map[768];
        for (int i = 0; i < 256; i++)
            map[i * 3] = map[i * 3 + 1] = map[i * 3 + 2] = (unsigned char)i;
        file->WriteBytes(map, sizeof map);
        file->WriteBytes(image.Pixels, (int)bytes);
        return true;
    }

    file->WriteBytes(copy.Data(), (int)bytes);
    return true;
}
} // namespace quorl
