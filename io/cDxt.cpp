// DXT1/3/5 (S3TC) blocks: decoding to Rgb8/Rgba8, the integer block encoders
// (colour by principal channel and least squares, a grey path, Dxt5 alpha) and
// the flip of a compressed level. PVRTC images are left alone; levels whose
// height is above 4 and not a multiple of 4 are flipped by decode and re-encode.
#include "io/cDxt.h"

#include <cstring>

#include <new>

#include "core/cMath.h"
#include "io/cCodecBytes.h"
#include "io/cImage.h"

namespace quorl
{

namespace
{
void Expand565(unsigned c, int* rgb)
{
    rgb[0] = (c >> 8) & 0xF8;
    rgb[1] = (c >> 3) & 0xFC;
    rgb[2] = (c << 3) & 0xFF;
}

// Decodes one block into 16 RGBA pixels, row r column c at out[(4r + c) * 4].
void DecodeBlock(cFormat::Enum f, const unsigned char* b, unsigned char* out)
{
    const unsigned char* cb = f == cFormat::Dxt1 ? b : b + 8;
    unsigned c0 = cCodecBytes::Get16(cb), c1 = cCodecBytes::Get16(cb + 2);
    int pal[4][3];
    Expand565(c0, pal[0]);
    Expand565(c1, pal[1]);
    bool four = f != cFormat::Dxt1 || c0 > c1;
    for (int k = 0; k < 3; k++)
    {
        if (four)
        {
            pal[2][k] = (2 * pal[0][k] + pal[1][k] + 1) / 3;
            pal[3][k] = (pal[0][k] + 2 * pal[1][k] + 1) / 3;
        }
        else
        {
            pal[2][k] = (pal[0][k] + pal[1][k] + 1) / 2;
            pal[3][k] = 0;
        }
    }
    int alpha[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    uint64_t codes = 0;
    if (f == cFormat::Dxt5)
    {
        int a0 = b[0], a1 = b[1];
        alpha[0] = a0;
        alpha[1] = a1;
        if (a0 > a1)
            for (int c = 2; c < 8; c++)
                alpha[c] = ((8 - c) * a0 + (c - 1) * a1) / 7;
        else
        {
            for (int c = 2; c < 6; c++)
                alpha[c] = ((6 - c) * a0 + (c - 1) * a1) / 5;
            alpha[6] = 0;
            alpha[7] = 255;
        }
        codes = cCodecBytes::Get64(b);
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
        {
            unsigned char* o = out + (4 * r + c) * 4;
            int idx = (cb[4 + r] >> (2 * c)) & 3;
            o[0] = (unsigned char)pal[idx][0];
            o[1] = (unsigned char)pal[idx][1];
            o[2] = (unsigned char)pal[idx][2];
            if (f == cFormat::Dxt3)
                o[3] = (unsigned char)(((cCodecBytes::Get16(b + 2 * r) >> (4 * c)) & 15) * 17);
            else if (f == cFormat::Dxt5)
                o[3] = (unsigned char)alpha[(codes >> (16 + 12 * r + 3 * c)) & 7];
            else
                o[3] = 255;
        }
}

// Dxt3 explicit alpha: 4 bits a pixel, the nearest of the 16 steps of 17.
uint64_t EncodeDXT3AlphaBlock(int cols, int rows, int ps, int rs, const unsigned char* p)
{
    uint64_t v = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            v |= (uint64_t)((p[r * rs + c * ps + 3] + 8) / 17) << (16 * r + 4 * c);
    return v;
}

// Encodes one block of format f from pixels of ps bytes (Rgba layout when ps is 4).
void EncodeBlock(cFormat::Enum f, int cols, int rows, int ps, int rs, const unsigned char* p,
                 unsigned char* out)
{
    if (f == cFormat::Dxt1)
    {
        cCodecBytes::Put64(out, ps == 1 ? EncodeGrayDXTColorBlock(cols, rows, ps, rs, p)
                                        : EncodeDXTColorBlock(cols, rows, ps, rs, p));
        return;
    }
    cCodecBytes::Put64(out, f == cFormat::Dxt5 ? EncodeDXT5AlphaBlock(cols, rows, ps, rs, p)
                                               : EncodeDXT3AlphaBlock(cols, rows, ps, rs, p));
    cCodecBytes::Put64(out + 8, EncodeDXTColorBlock(cols, rows, ps, rs, p));
}

// Exchanges index rows a and b inside one block.
void SwapBlockRows(cFormat::Enum f, unsigned char* b, int ra, int rb)
{
    unsigned char* cb = f == cFormat::Dxt1 ? b : b + 8;
    unsigned char t = cb[4 + ra];
    cb[4 + ra] = cb[4 + rb];
    cb[4 + rb] = t;
    if (f == cFormat::Dxt3)
    {
        for (int k = 0; k < 2; k++)
        {
            t = b[2 * ra + k];
            b[2 * ra + k] = b[2 * rb + k];
            b[2 * rb + k] = t;
        }
    }
    else if (f == cFormat::Dxt5)
    {
        uint64_t v = cCodecBytes::Get64(b);
        uint64_t mask = 0xFFF;
        uint64_t xa = (v >> (16 + 12 * ra)) & mask, xb = (v >> (16 + 12 * rb)) & mask;
        v &= ~((mask << (16 + 12 * ra)) | (mask << (16 + 12 * rb)));
        v |= (xa << (16 + 12 * rb)) | (xb << (16 + 12 * ra));
        cCodecBytes::Put64(b, v);
    }
}

// A level whose rows cannot be moved block-wise: decode, flip, re-encode.
void FlipByRecode(unsigned char* dst, int w, int h, cFormat::Enum f)
{
    int bw = (w + 3) / 4, bh = (h + 3) / 4, bb = cFormat::BlockBytes(f);
    unsigned char* px = new (std::nothrow) unsigned char[(size_t)bw * 4 * bh * 4 * 4];
    if (!px) return;
    size_t rowBytes = (size_t)bw * 16; // padded rows of 4*bw Rgba pixels
    unsigned char tmp[64];
    for (int by = 0; by < bh; by++)
        for (int bx = 0; bx < bw; bx++)
        {
            DecodeBlock(f, dst + ((size_t)by * bw + bx) * bb, tmp);
            for (int r = 0; r < 4; r++)
                memcpy(px + (size_t)(4 * by + r) * rowBytes + (size_t)bx * 16, tmp + 16 * r, 16);
        }
    for (int y = 0; y < h / 2; y++)
    {
        unsigned char* a = px + (size_t)y * rowBytes;
        unsigned char* b = px + (size_t)(h - 1 - y) * rowBytes;
        for (size_t i = 0; i < rowBytes; i++)
        {
            unsigned char t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
    }
    for (int by = 0; by < bh; by++)
        for (int bx = 0; bx < bw; bx++)
        {
            int cols = w - 4 * bx < 4 ? w - 4 * bx : 4, rows = h - 4 * by < 4 ? h - 4 * by : 4;
            unsigned char* out = dst + ((size_t)by * bw + bx) * bb;
            memset(out, 0, bb);
            EncodeBlock(f, cols, rows, 4, (int)rowBytes, px + (size_t)(4 * by) * rowBytes + (size_t)bx * 16,
                        out);
        }
    delete[] px;
}
} // namespace

// ---- Encoders

uint64_t EncodeDXTColorBlock(int cols, int rows, int ps, int rs, const unsigned char* p)
{
    // The used pixels gathered once, channel by channel, in index order.
    int px[3][16];
    int n = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++, n++)
        {
            const unsigned char* q = p + r * rs + c * ps;
            px[0][n] = q[0];
            px[1][n] = q[1];
            px[2][n] = q[2];
        }
    int mn[3], mx[3];
    for (int k = 0; k < 3; k++)
    {
        int lo = 255, hi = 0;
        for (int i = 0; i < n; i++)
        {
            lo = px[k][i] < lo ? px[k][i] : lo;
            hi = px[k][i] > hi ? px[k][i] : hi;
        }
        mn[k] = lo;
        mx[k] = hi;
    }
    int range[3] = {mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]};
    // The channel that spreads most carries the line; ties go to red, then green.
    int pc = (range[2] > range[0] && range[2] > range[1]) ? 2 : (range[1] > range[0] ? 1 : 0);

    int A[3], B[3];
    A[pc] = mx[pc];
    B[pc] = mn[pc];
    // Sums over the principal channel, shared by both fits. With 16 pixels of
    // at most 255 every sum fits 32 bits; the products below need 64.
    int sx = 0, sxx = 0;
    for (int i = 0; i < n; i++)
    {
        sx += px[pc][i];
        sxx += px[pc][i] * px[pc][i];
    }
    for (int k = 0; k < 3; k++)
    {
        if (k == pc) continue;
        if (mn[k] == mx[k])
        {
            A[k] = B[k] = mn[k];
            continue;
        }
        // Least-squares line y = (C + D x) / E of this channel over the
        // principal one, evaluated at the principal channel's ends: the end
        // points follow the block's colour trend instead of the box corners.
        int sy = 0, sxy = 0;
        for (int i = 0; i < n; i++)
        {
            sy += px[k][i];
            sxy += px[pc][i] * px[k][i];
        }
        int64_t E = (int64_t)n * sxx - (int64_t)sx * sx;
        int64_t C = (int64_t)sy * sxx - (int64_t)sxy * sx;
        int64_t D = (int64_t)n * sxy - (int64_t)sy * sx;
        int64_t a = (C + D * A[pc]) / E, b = (C + D * B[pc]) / E;
        A[k] = (int)(a < 0 ? 0 : a > 255 ? 255 : a);
        B[k] = (int)(b < 0 ? 0 : b > 255 ? 255 : b);
    }

    int pal[4][3];
    for (int k = 0; k < 3; k++)
    {
        pal[0][k] = A[k];
        pal[1][k] = B[k];
        pal[2][k] = (2 * A[k] + B[k]) / 3;
        pal[3][k] = (A[k] + 2 * B[k]) / 3;
    }
    // Nearest palette colour by squared distance, the lower index on a tie.
    int best[16];
    for (int i = 0; i < n; i++)
    {
        int bi = 0, bd = 0x7FFFFFFF;
        for (int e = 0; e < 4; e++)
        {
            int d0 = px[0][i] - pal[e][0], d1 = px[1][i] - pal[e][1], d2 = px[2][i] - pal[e][2];
            int d = d0 * d0 + d1 * d1 + d2 * d2;
            if (d < bd)
            {
                bd = d;
                bi = e;
            }
        }
        best[i] = bi;
    }
    uint32_t indices = 0;
    for (int r = 0, i = 0; r < rows; r++)
        for (int c = 0; c < cols; c++, i++)
            indices |= (uint32_t)best[i] << (8 * r + 2 * c);

    // 565 keeps the top 5, 6 and 5 bits (truncation, matching the decoder's
    // expansion, which copies no bits down).
    unsigned a565 = ((A[0] & 0xF8) << 8) | ((A[1] & 0xFC) << 3) | (A[2] >> 3);
    unsigned b565 = ((B[0] & 0xF8) << 8) | ((B[1] & 0xFC) << 3) | (B[2] >> 3);
    unsigned c0, c1;
    if (a565 > b565)
    {
        c0 = a565;
        c1 = b565;
    }
    else if (a565 == b565)
    {
        // Equal ends would select the three-colour mode with its black:
        // nudging the lowest green bit apart keeps c0 > c1 at one step of error.
        c0 = a565 | 0x20;
        c1 = a565 & ~0x20u;
    }
    else
    {
        // c0 must be the larger for the four-colour mode: swapping the ends
        // swaps indices 0/1 and 2/3, which is flipping each index's low bit.
        c0 = b565;
        c1 = a565;
        indices ^= 0x55555555u;
    }
    return (uint64_t)c0 | ((uint64_t)c1 << 16) | ((uint64_t)indices << 32);
}

uint64_t EncodeGrayDXTColorBlock(int cols, int rows, int ps, int rs, const unsigned char* p)
{
    // Position 0 (at the minimum, c1) .. 3 (at the maximum, c0) to the colour
    // index: c1 is index 1, then the two thirds (3 nearer c1, 2 nearer c0), c0 is 0.
    static const int kRemap[4] = {1, 3, 2, 0};
    int m = 255, M = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
        {
            int v = p[r * rs + c * ps];
            if (v < m) m = v;
            if (v > M) M = v;
        }
    // Rounded (not truncated) to 5 bits: (62v + 31) / 510 is floor((v + 0.5) * 31 / 255).
    int qm = (62 * m + 31) / 510, qM = (62 * M + 31) / 510;
    // Equal ends would mean the three-colour mode: pull them one step apart,
    // downward at 255, where there is no room above.
    if (qm == qM)
    {
        if (M == 255)
        {
            m--;
            qm--;
        }
        else
        {
            M++;
            qM++;
        }
    }
    // A grey 565 colour: green has 6 bits, so 2q is the same grey as q in red and blue.
    uint64_t c0 = ((unsigned)qM << 11) | ((unsigned)(2 * qM) << 5) | (unsigned)qM;
    uint64_t c1 = ((unsigned)qm << 11) | ((unsigned)(2 * qm) << 5) | (unsigned)qm;
    uint64_t block = c0 | (c1 << 16);
    int range = M - m;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
        {
            // The nearest of the four steps between m and M, rounded.
            int v = p[r * rs + c * ps];
            int t = (3 * (v - m) + range / 2) / range;
            block |= (uint64_t)kRemap[t] << (32 + 8 * r + 2 * c);
        }
    return block;
}

uint64_t EncodeDXT5AlphaBlock(int cols, int rows, int ps, int rs, const unsigned char* p)
{
    // Position 0 (at lo, alpha1) .. 7 (at hi, alpha0) to the code: alpha1 is
    // code 1, the six steps between run from code 7 (nearest lo) to code 2, alpha0 is 0.
    static const int kRemap[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    int lo = 255, hi = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
        {
            int a = p[r * rs + c * ps + 3];
            if (a < lo) lo = a;
            if (a > hi) hi = a;
        }
    // Equal ends would mean the six-value mode: one step apart, downward at 255.
    if (lo == hi)
    {
        if (hi == 255)
            lo = 254;
        else
            hi = lo + 1;
    }
    uint64_t block = (uint64_t)hi | ((uint64_t)lo << 8);
    int d = hi - lo;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
        {
            int a = p[r * rs + c * ps + 3];
            int t = (7 * (a - lo) + d / 2) / d;
            block |= (uint64_t)kRemap[t] << (16 + 12 * r + 3 * c);
        }
    return block;
}

// ---- Flip of one compressed level

void FlipCompressedImage(unsigned char* dst, unsigned char* src, int width, int height, cFormat::Enum format)
{
    if (format != cFormat::Dxt1 && format != cFormat::Dxt3 && format != cFormat::Dxt5) return;
    if (width < 1 || height < 2) return;
    int bb = cFormat::BlockBytes(format);
    int bw = (width + 3) / 4, bh = (height + 3) / 4;
    size_t rowBytes = (size_t)bw * bb;
    if (height > 4 && height % 4 != 0)
    {
        FlipByRecode(dst, width, height, format);
        return;
    }
    if (height >= 5)
    {
        int n = height / 4;
        for (int k = 0; k < n; k++)
            memcpy(dst + (size_t)(n - 1 - k) * rowBytes, src + (size_t)k * rowBytes, rowBytes);
    }
    for (int by = 0; by < bh; by++)
        for (int bx = 0; bx < bw; bx++)
        {
            unsigned char* b = dst + (size_t)by * rowBytes + (size_t)bx * bb;
            if (height >= 4)
            {
                SwapBlockRows(format, b, 0, 3);
                SwapBlockRows(format, b, 1, 2);
            }
            else if (height == 3)
                SwapBlockRows(format, b, 0, 2);
            else
                SwapBlockRows(format, b, 0, 1);
        }
}

// ---- Uncompress and Compress

template <class F> void cImage::ForEachBlock(F fn) const
{
    int levels = StoredLevels();
    for (int L = 0; L < levels; L++)
    {
        int w = LevelDim(Width, L), h = LevelDim(Height, L);
        int slices = Depth == 0 ? 6 : LevelDim(Depth, L);
        for (int s = 0; s < slices; s++)
            for (int by = 0; by < (h + 3) / 4; by++)
                for (int bx = 0; bx < (w + 3) / 4; bx++)
                    fn(w, h, bx, by, w - 4 * bx < 4 ? w - 4 * bx : 4, h - 4 * by < 4 ? h - 4 * by : 4);
    }
}

void cImage::Uncompress()
{
    if (Format != cFormat::Dxt1 && Format != cFormat::Dxt3 && Format != cFormat::Dxt5) return;
    if (!Pixels) return;
    if (!cMath::IsPowerOfTwo(Width) || !cMath::IsPowerOfTwo(Height)) RemoveMipMaps();
    cFormat::Enum target = Format == cFormat::Dxt1 ? cFormat::Rgb8 : cFormat::Rgba8;
    unsigned char* block = AllocBlock(CheckedSize(target, Width, Height, Depth, MipMapCount));
    if (!block) return;
    const int bpp = cFormat::BytesPerPixel(target), bb = cFormat::BlockBytes(Format);
    const cFormat::Enum format = Format;
    const unsigned char* src = Pixels;
    unsigned char* slice = block; // first pixel of the slice being written
    ForEachBlock(
        [&](int w, int h, int bx, int by, int cols, int rows)
        {
            unsigned char px[64];
            DecodeBlock(format, src, px);
            src += bb;
            for (int r = 0; r < rows; r++)
                for (int c = 0; c < cols; c++)
                    memcpy(slice + ((size_t)(4 * by + r) * w + 4 * bx + c) * bpp, px + (4 * r + c) * 4, bpp);
            if (4 * bx + cols == w && 4 * by + rows == h) slice += (size_t)w * h * bpp;
        });
    FreeBlock(Pixels);
    Pixels = block;
    Format = target;
}

void cImage::Compress()
{
    if (Format != cFormat::R8 && Format != cFormat::Rgb8 && Format != cFormat::Rgba8) return;
    if (!Pixels) return;
    cFormat::Enum target = Format == cFormat::Rgba8 ? cFormat::Dxt5 : cFormat::Dxt1;
    unsigned char* block = AllocBlock(CheckedSize(target, Width, Height, Depth, MipMapCount));
    if (!block) return;
    const int bpp = cFormat::BytesPerPixel(Format), bb = cFormat::BlockBytes(target);
    const unsigned char* slice = Pixels; // first pixel of the slice being read
    unsigned char* dst = block;
    ForEachBlock(
        [&](int w, int h, int bx, int by, int cols, int rows)
        {
            const unsigned char* p = slice + ((size_t)(4 * by) * w + 4 * bx) * bpp;
            EncodeBlock(target, cols, rows, bpp, w * bpp, p, dst);
            dst += bb;
            if (4 * bx + cols == w && 4 * by + rows == h) slice += (size_t)w * h * bpp;
        });
    FreeBlock(Pixels);
    Pixels = block;
    Format = target;
}

} // namespace quorl
