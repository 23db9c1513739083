// Raw float codec ("Bin"): text header "W&H&C&" (at most 32 bytes), then
// little-endian float32 values, bottom row first, B G R for three channels.
// The header's size is checked in steps that cannot overflow, and the data
// must be in the file before anything is allocated. R16f is widened on save.
#include "io/cCodecBin.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cFile.h"
#include "core/cMath.h"
#include "core/cStr.h"
#include "io/cImage.h"

namespace quorl
{
namespace
{
const int kMaxHeader = 32;
const long long kMaxData = 2147483647LL; // the largest in-memory file

// strtol over one '&'-separated part, copied out so it is terminated.
long ParsePart(const char* begin, int n)
{
    char text[kMaxHeader + 1];
    memcpy(text, begin, n);
    text[n] = 0;
    return strtol(text, nullptr, 10);
}

// Exchanges the first and third float of every three-float pixel.
void SwapRedBlue(float* values, long long pixels)
{
    for (long long i = 0; i < pixels; i++, values += 3)
    {
        float t = values[0];
        values[0] = values[2];
        values[2] = t;
    }
}
} // namespace

bool cCodecBin::Decode(const cFile& file, cImage* image)
{
    image->Free();

    // Find the third '&' within the first 32 bytes; reads past the end count
    // as other bytes.
    int headerSize = 0;
    int ampersands = 0;
    while (ampersands < 3)
    {
        if (headerSize == kMaxHeader) return false;
        unsigned char c = 0;
        if (file.ReadBytes(&c, 1) == 1 && c == '&') ampersands++;
        headerSize++;
    }

    char header[kMaxHeader];
    file.Pos = 0;
    if (file.ReadBytes(header, headerSize) != headerSize) return false;

    // The bytes at 0 are the ones scanned only when the file started there;
    // a header short of three parts is refused.
    long fields[3];
    int start = 0;
    for (int f = 0; f < 3; f++)
    {
        int end = start;
        while (end < headerSize && header[end] != '&')
            end++;
        if (end == headerSize) return false;
        fields[f] = ParsePart(header + start, end - start);
        start = end + 1;
    }

    // Each field on its own first, then the product step by step, so that no
    // step can overflow 64 bits.
    for (long v : fields)
        if (v <= 0 || v > INT_MAX) return false;
    long long size = (long long)fields[0] * fields[1];
    if (size > kMaxData) return false;
    size *= fields[2];
    if (size > kMaxData) return false;
    size *= 4;
    if (size > kMaxData) return false;

    int channels = (int)fields[2];
    if (channels != 1 && channels != 3) return false;
    long long left = (long long)file.Data.Count() - file.Pos;
    if (left < size) return false;

    int width = (int)fields[0];
    int height = (int)fields[1];
    if (!image->Create(channels == 1 ? cFormat::R32f : cFormat::Rgb32f, width, height, 1, 1)) return false;
    if (file.ReadBytes(image->Pixels, (int)size) != (int)size)
    {
        image->Free();
        return false;
    }
    if (channels == 3) SwapRedBlue((float*)image->Pixels, (long long)width * height);
    return true;
}

bool cCodecBin::Encode(const cImage& image, cFile* file)
{
    int channels;
    if (image.Format == cFormat::R16f || image.Format == cFormat::R32f)
        channels = 1;
    else if (image.Format == cFormat::Rgb32f)
        channels = 3;
    else
        return false;
    if (!image.Pixels || image.Width < 1 || image.Height < 1) return false;

    long long pixels = (long long)image.Width * image.Height;
    long long bytes = pixels * channels * 4;
    if (bytes > kMaxData) return false;

    // Build the data first, so that a refusal leaves the file untouched.
    cList<unsigned char> data;
    data.SetCount((int)bytes);
    if (data.Count() != (int)bytes) return false;
    float* out = (float*)data.Data();
    if (image.Format == cFormat::R16f)
    {
        // Halves are widened: the header promises 4-byte floats.
        const unsigned short* in = (const unsigned short*)image.Pixels;
        for (long long i = 0; i < pixels; i++)
            out[i] = cMath::Half2Float(in[i]);
    }
    else
    {
        memcpy(out, image.Pixels, (size_t)bytes);
        if (channels == 3) SwapRedBlue(out, pixels);
    }

    cStr header = cStr::Format("%d&%d&%d&", image.Width, image.Height, channels);
    file->WriteString(header.c_str());
    file->WriteBytes(data.Data(), (int)bytes);
    return true;
}

int cCodecBin::CheckMagic(unsigned, const char*)
{
    return -1;
}
} // namespace quorl
