// Fixtures shared by the image codec and channel tests: a little-endian byte
// builder for hand-made files, decoding such bytes with a given codec, and
// an image's whole block as bytes, the refused-format check every writer
// shares, and JPEG files written by libjpeg. Test-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include <jpeglib.h>

#include "core/cFile.h"
#include "io/cIOImage.h"
#include "io/cImage.h"

namespace quorl
{
namespace codectest
{
// Little-endian byte builder for hand-made files.
struct Bytes
{
    std::vector<unsigned char> b;
    Bytes& u8(unsigned v)
    {
        b.push_back((unsigned char)v);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(unsigned v) { return u16(v).u16(v >> 16); }
    Bytes& raw(std::initializer_list<unsigned> l)
    {
        for (unsigned v : l)
            u8(v);
        return *this;
    }
    void To(cFile* f, const char* name = "t.img") const { f->Copy(b.data(), (int)b.size(), name); }
};

// Decodes bytes from position 0 with a fresh codec of the given class.
template <class Codec> bool DecodeWith(const std::vector<unsigned char>& bytes, cImage* image)
{
    cFile f;
    f.Copy(bytes.data(), (int)bytes.size(), "t.img");
    Codec codec;
    return codec.Decode(f, image);
}

template <class Codec> bool DecodeWith(const Bytes& bytes, cImage* image)
{
    return DecodeWith<Codec>(bytes.b, image);
}

// The five numbers of an image, compared in one go.
inline ::testing::AssertionResult HasShape(const cImage& im, cFormat::Enum format, int width, int height,
                                           int depth, int mipMapCount)
{
    if (im.Format == format && im.Width == width && im.Height == height && im.Depth == depth &&
        im.MipMapCount == mipMapCount)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "format " << im.Format << ", " << im.Width << " x " << im.Height << ", depth " << im.Depth
           << ", " << im.MipMapCount << " levels; expected " << format << ", " << width << " x " << height
           << ", depth " << depth << ", " << mipMapCount << " levels";
}

// Every byte of the block, all levels, faces and slices.
inline std::vector<unsigned char> PixelsOf(const cImage& im)
{
    int n = im.GetMipMappedSize(0, im.MipMapCount, cFormat::None);
    return std::vector<unsigned char>(im.Pixels, im.Pixels + n);
}

// Fills the whole block with bytes i * step + first, a pattern in which
// neighbouring bytes differ.
inline void FillPattern(cImage* im, int step, int first)
{
    int n = im->GetMipMappedSize(0, im->MipMapCount, cFormat::None);
    for (int i = 0; i < n; i++)
        im->Pixels[i] = (unsigned char)(i * step + first);
}

// Encodes the image, then decodes the file from position 0 into back.
inline bool RoundTrip(cIO::ImageCodec& codec, const cImage& image, cFile* file, cImage* back)
{
    if (!codec.Encode(image, file)) return false;
    file->Pos = 0;
    return codec.Decode(*file, back);
}

// Every format of the list is refused by Encode and nothing reaches the file.
inline void ExpectEncodeRefuses(cIO::ImageCodec& codec, std::initializer_list<cFormat::Enum> formats)
{
    for (cFormat::Enum format : formats)
    {
        cImage im(format, 4, 4, 1, 1);
        ASSERT_NE(im.Pixels, nullptr) << format;
        memset(im.Pixels, 0, im.GetMipMappedSize(0, 1, cFormat::None));
        cFile f;
        EXPECT_FALSE(codec.Encode(im, &f)) << format;
        EXPECT_EQ(f.GetSize(), 0) << format;
    }
}
// A JPEG written by libjpeg from rows given top first: its defaults at
// quality 95, then what tune sets (sampling, scans, coding; null: nothing),
// and the markers mark writes after the tables.
inline std::vector<unsigned char> EncodeJpeg(const std::vector<unsigned char>& topFirst, int w, int h,
                                             int components, J_COLOR_SPACE space,
                                             const std::function<void(jpeg_compress_struct*)>& tune,
                                             const std::function<void(jpeg_compress_struct*)>& mark = nullptr)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = (JDIMENSION)w;
    c.image_height = (JDIMENSION)h;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (tune) tune(&c);
    jpeg_start_compress(&c, TRUE);
    if (mark) mark(&c);
    for (int y = 0; y < h; y++)
    {
        JSAMPROW row = const_cast<unsigned char*>(topFirst.data()) + (size_t)y * w * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<unsigned char> bytes(out, out + size);
    free(out);
    return bytes;
}

// A JPEG written by libjpeg from rows given top first, Huffman-coded or
// arithmetic-coded.
inline std::vector<unsigned char> WriteJpeg(const std::vector<unsigned char>& topFirst, int w, int h,
                                            int components, J_COLOR_SPACE space, bool exif = false,
                                            bool arithmetic = false)
{
    return EncodeJpeg(
        topFirst, w, h, components, space,
        [&](jpeg_compress_struct* c)
        {
            if (exif) c->write_JFIF_header = FALSE;
            c->arith_code = arithmetic ? TRUE : FALSE;
        },
        [&](jpeg_compress_struct* c)
        {
            if (!exif) return;
            const unsigned char app1[] = "Exif\0\0MM";
            jpeg_write_marker(c, JPEG_APP0 + 1, app1, sizeof app1);
        });
}
} // namespace codectest
} // namespace quorl
