// Whole image files: two images of equal size stacked into one file with a
// transparent band between them, a pixel comparison within a tolerance, and
// screenshots offered for saving under a date-and-time name. Names without an
// image codec, size mismatches and images that cannot become Rgba8 answer
// false; no pixel block is read past its end.
#include <cstring>

#include "core/cLog.h"
#include "core/cTimer.h"
#include "core/cVec2.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cIOLocal.h"
#include "io/cImageCompare.h"
#include "io/cImage.h"
#include "render/cRender.h"

namespace quorl
{

namespace
{
// The load's codec choice from the name alone: an extension holding "temp"
// stands for the one before it.
bool NameHasImageCodec(const char* name)
{
    cStr path(name ? name : "");
    cStr ext = path.GetFileExtension();
    if (ext.Contains("temp", true))
    {
        cStr base(path);
        base.RemoveFileExtension();
        ext = base.GetFileExtension();
    }
    return ext.Length > 0 && cIO::FindImageCodec(ext.c_str()) != nullptr;
}

// Level 0 in Rgba8, checked to hold width x height pixels of 4 bytes.
bool ToRgba8(cImage* image)
{
    if (cFormat::IsBlock(image->Format)) image->Uncompress();
    if (image->Format >= cFormat::Dxt1) return false; // Uncompress left it as it was
    if (image->Format != cFormat::Rgba8 && !image->ToFormat(cFormat::Rgba8)) return false;
    if (image->Format != cFormat::Rgba8 || !image->Pixels) return false;
    int64_t need = static_cast<int64_t>(image->Width) * image->Height * 4;
    return image->GetSliceSize(0, cFormat::None) >= need;
}

// Loads both images and brings them to Rgba8 of one size and depth.
bool PrepareTwo(const char* first, const char* second, cImage* a, cImage* b)
{
    cIO_Init();
    if (!NameHasImageCodec(first) || !NameHasImageCodec(second)) return false;
    if (!cIO::LoadImage(first, a) || !cIO::LoadImage(second, b)) return false;
    if (a->Width != b->Width || a->Height != b->Height || a->Depth != b->Depth) return false;
    if (a->Width <= 0 || a->Height <= 0) return false;
    return ToRgba8(a) && ToRgba8(b);
}

cStr& ScreenShotFolder()
{
    static cStr* folder = new cStr(cIO::GetUserFolder());
    return *folder;
}
} // namespace

// ---- combining and comparing

bool cIO::CombineImages(const char* first, const char* second, const char* output)
{
    cImage a, b;
    if (!PrepareTwo(first, second, &a, &b)) return false;
    const int64_t row = static_cast<int64_t>(a.Width) * 4;
    const int64_t half = row * a.Height;
    const int64_t total = row * (2 * static_cast<int64_t>(a.Height) + 32);
    if (total > cImage::MaxBlockBytes) return false;
    cImage combined;
    if (!combined.Create(cFormat::Rgba8, a.Width, 2 * a.Height + 32, 1, 1) || !combined.Pixels) return false;
    unsigned char* p = combined.Pixels;
    memcpy(p, a.Pixels, static_cast<size_t>(half));
    p += half;
    for (int64_t i = 0; i < row * 32; i += 4)
    {
        p[i] = p[i + 1] = p[i + 2] = 255;
        p[i + 3] = 0;
    }
    p += row * 32;
    memcpy(p, b.Pixels, static_cast<size_t>(half));
    return cIO::SaveImage(EnsureAbsolutePath(output).c_str(), combined);
}

bool cIO::CompareImages(const char* first, const char* second, int tolerance, cList<cVec2>* differences)
{
    cImage a, b;
    if (!PrepareTwo(first, second, &a, &b)) return false;
    bool same = true;
    const int w = a.Width, h = a.Height;
    for (int y = 0; y < h; y++)
    {
        const unsigned char* pa = a.Pixels + static_cast<int64_t>(y) * w * 4;
        const unsigned char* pb = b.Pixels + static_cast<int64_t>(y) * w * 4;
        for (int x = 0; x < w; x++, pa += 4, pb += 4)
        {
            bool differs = false;
            for (int c = 3; c >= 0 && !differs; c--) // alpha, blue, green, red
            {
                int d = pa[c] - pb[c];
                if (d < 0) d = -d;
                differs = d > tolerance;
            }
            if (!differs) continue;
            same = false;
            if (!differences) return false;
            differences->Add(cVec2(static_cast<float>(x), static_cast<float>(h - 1 - y)));
        }
    }
    return same;
}

// ---- screenshots

void cIO::SaveScreenShot(const cImage& image, const char* suffix)
{
    cStr name = cTimer::GetLocalDate();
    name.Append(' ');
    cStr time = cTimer::GetLocalTime();
    time.Replace(':', '-');
    name.Append(time);
    if (suffix) name.Append(suffix);
    name.Append(".jpg");
    cStr proposed = ScreenShotFolder();
    proposed.AppendPath(name.c_str());
    cStr chosen;
    if (!cIO_ScreenShotDialog(proposed.c_str(), &chosen)) return;
    // A name without a known extension fails without a line of its own.
    if (!cIO::SaveImage(chosen.c_str(), image)) cLog::Warning("Can't save screenshot \"%s\"", chosen.c_str());
    ScreenShotFolder() = chosen.GetFilePath();
}

void cIO::MakeAndSaveScreenShot()
{
    cImage image;
    // Without a drawing area there is nothing to offer.
    if (!cRender::ScreenShot(&image)) return;
    if (!image.ToFormat(cFormat::Rgb8)) return;
    SaveScreenShot(image, nullptr);
}

} // namespace quorl
