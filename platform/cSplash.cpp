// The splash: finds the role files of "data/Splash" by base name (a digit,
// "Dot", "Version", "Background..." candidates picked by the wall clock),
// loads the thirteen images as Rgb8 and lays the version's glyphs onto the
// background as white masks (green = coverage). Nothing is kept between
// calls but the shown flag and the two window values.
#include "platform/cSplash.h"

#include "core/cList.h"
#include "core/cTimer.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"

namespace quorl
{
namespace
{
// Slots shared by Paths and Images: digit d sits at FirstDigit + d, so '7' is slot 8.
enum
{
    Background = 0,
    FirstDigit = 1, // digits 0..9 at 1..10
    Dot = 11,
    Label = 12,
    RoleCount = 13
};

// Usable is true only when every role was found and loaded as Rgb8; Free resets Searched so the
// next Show searches again.
struct cSplash_Data
{
    cImage Images[RoleCount];
    bool Searched = false;
    bool Usable = false;
    cStr Paths[RoleCount];

    bool SearchFiles();
    bool LoadImages();
    void Free();
};

struct cSplash_Image
{
    cSplash_Data* Data = nullptr;
    bool Composed = false;
    cStr Chars; // the version characters to draw

    void MergeImages(int x, int y);
};

// Shown is the flag IsShown reports and DestroyNow clears.
struct cSplash_Window
{
    float Value1 = 0;
    int32_t Value2 = 0;
    bool Shown = false;
};

cSplash_Data s_Data;
cSplash_Image s_Image;
cSplash_Window s_Window;

// Fails only on an empty listing; a role left without a file shows up as an empty path in
// LoadImages.
bool cSplash_Data::SearchFiles()
{
    cList<cStr> files;
    cIO::SearchFiles("data/Splash", &files, true);
    if (files.Count() == 0) return false;
    cList<cStr> candidates;
    for (int i = 0; i < files.Count(); i++)
    {
        cStr base = files[i];
        base.RemoveFilePath();
        base.RemoveFileExtension();
        const char* b = base.c_str();
        // Names match without case, and a later duplicate overwrites the path; the ten-character
        // compare admits any name starting with Background.
        if (base.Length == 1 && b[0] >= '0' && b[0] <= '9')
            Paths[FirstDigit + b[0] - '0'] = files[i];
        else if (cStr::CompareNoCase(b, "Dot") == 0)
            Paths[Dot] = files[i];
        else if (cStr::CompareNoCase(b, "Version") == 0)
            Paths[Label] = files[i];
        else if (cStr::CompareNoCase(b, "Background", 10) == 0)
            candidates.Add(files[i]);
    }
    // The clock seconds modulo the count pick a candidate: three candidates at second 1000 give
    // index 1.
    if (candidates.Count() > 0)
    {
        int64_t seconds = static_cast<int64_t>(cTimer::AcquireClockSeconds());
        Paths[Background] = candidates[static_cast<int>(seconds % candidates.Count())];
    }
    return true;
}

bool cSplash_Data::LoadImages()
{
    for (int i = 0; i < RoleCount; i++)
    {
        // The first empty path, failed load or failed conversion stops the loop; images already
        // loaded stay until Free.
        if (Paths[i].Length == 0) return false;
        if (!cIO::LoadImage(Paths[i].c_str(), &Images[i]) || !Images[i].ToFormat(cFormat::Rgb8)) return false;
    }
    return true;
}

void cSplash_Data::Free()
{
    if (!Searched) return;
    Searched = Usable = false;
    for (int i = 0; i < RoleCount; i++)
    {
        Images[i].Free();
        Paths[i].Clear();
    }
}

void cSplash_Image::MergeImages(int x, int y)
{
    cImage& background = Data->Images[Background];
    const cImage& label = Data->Images[Label];
    // A negative place counts back from the far edge: x = -20 on an 800-wide background starts at
    // column 780.
    int column = x >= 0 ? x : background.Width + x;
    int row = y >= 0 ? y : background.Height + y;
    // Any character that is not a digit draws the Dot glyph.
    auto glyph = [this](char c) -> const cImage&
    { return Data->Images[c >= '0' && c <= '9' ? FirstDigit + c - '0' : Dot]; };
    if (x >= 0)
    {
        background.MergeRgb8(label, column, row);
        column += label.Width;
        for (int i = 0; i < Chars.Length; i++)
        {
            const cImage& g = glyph(Chars.Buffer[i]);
            background.MergeRgba8(g, column, row, true);
            column += g.Width;
        }
    }
    else
    {
        // Each glyph steps the column back by its width before drawing, so the last character ends
        // at the start column and the label lands before the first.
        for (int i = Chars.Length - 1; i >= 0; i--)
        {
            const cImage& g = glyph(Chars.Buffer[i]);
            column -= g.Width;
            background.MergeRgba8(g, column, row, true);
        }
        column -= label.Width;
        background.MergeRgba8(label, column, row, true);
    }
}
} // namespace

void (*cSplash::OnComposed)(const cImage&) = nullptr;

void cSplash::Show(const ShowArgs& args)
{
    if (!s_Data.Searched)
    {
        // Set first so that Free, which returns early while Searched is false, releases a partial
        // load.
        s_Data.Searched = true;
        s_Data.Usable = s_Data.SearchFiles() && s_Data.LoadImages();
        if (!s_Data.Usable)
        {
            s_Data.Free();
            return;
        }
    }
    if (!s_Image.Composed)
    {
        s_Image.Composed = true;
        s_Image.Data = &s_Data;
        const char* v = args.Version.c_str();
        // Only digits and dots are kept: "v1.2.3-rc" becomes "1.2.3".
        for (; *v; v++)
            if (*v == '.' || (*v >= '0' && *v <= '9')) s_Image.Chars.Append(*v);
        s_Image.MergeImages(args.X, args.Y);
        // The hook sees the merged background before Free releases it.
        if (OnComposed) OnComposed(s_Data.Images[Background]);
    }
    s_Window.Value2 = args.Value2;
    s_Window.Shown = true;
    s_Window.Value1 = args.Value1;
    // All composition state is released, so the next Show searches, loads and composes again; only
    // the window values and the flag remain.
    s_Image.Composed = false;
    s_Image.Data = nullptr;
    s_Image.Chars.Clear();
    s_Data.Free();
}

void cSplash::DestroyNow()
{
    if (s_Window.Shown) s_Window.Shown = false;
}

void cSplash::DestroyLater() {}

bool cSplash::IsShown()
{
    return s_Window.Shown;
}
} // namespace quorl
