// Draws the shell's own pictures, which no library provides (original
// drawing code, no sources): the 64 x 64 window icon, turned into the icon
// table source with the shell's icon tool, the 32 x 32 32-bit arrow cursor
// "Cursors/Arrow.bmp", and the splash set "data/Splash" (a background and
// seven-segment digits, dot and label whose green is the coverage).
// Usage: cShellArtGen <repository root>.
// Re-runnable; the output is committed (tools/make-shell-art).
#include <cmath>
#include <cstdio>
#include <array>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cStr.h"
#include "io/cCodecBmp.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cLinuxMain.h"

using namespace quorl;

namespace
{
float Clamp01(float v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// Lays colour (r, g, b) with coverage a over pixel (x, y counted from the top).
void Blend(cImage* image, int x, int y, float r, float g, float b, float a)
{
    if (a <= 0 || x < 0 || y < 0 || x >= image->Width || y >= image->Height) return;
    unsigned char* p = image->Pixels + ((image->Height - 1 - y) * image->Width + x) * 4;
    float da = p[3] / 255.0f, oa = a + da * (1 - a);
    float c[3] = {r, g, b};
    for (int i = 0; i < 3; i++)
    {
        float v = oa > 0 ? (c[i] * a + p[i] / 255.0f * da * (1 - a)) / oa : 0;
        p[i] = static_cast<unsigned char>(Clamp01(v) * 255 + 0.5f);
    }
    p[3] = static_cast<unsigned char>(Clamp01(oa) * 255 + 0.5f);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    float t = Clamp01(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy));
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// The icon: a dark rounded tile, a stroke of dots growing with the pen's
// pressure, and the pen drawing it.
void DrawIcon(cImage* icon)
{
    icon->Create(cFormat::Rgba8, 64, 64, 1, 1);
    memset(icon->Pixels, 0, 64 * 64 * 4);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            float cx = x + 0.5f, cy = y + 0.5f;
            float qx = std::fmax(std::fabs(cx - 32) - 22, 0), qy = std::fmax(std::fabs(cy - 32) - 22, 0);
            float tile = std::hypot(qx, qy) - 8; // rounded square, radius 8
            Blend(icon, x, y, 0.13f, 0.2f, 0.32f, Clamp01(0.5f - tile));
            for (int i = 0; i < 7; i++)
            {
                float t = i / 6.0f;
                float dx = 12 + t * 26, dy = 46 - 10 * std::sin(t * 3.1f);
                float d = std::hypot(cx - dx, cy - dy) - (1.2f + 2.4f * t);
                Blend(icon, x, y, 0.35f + 0.65f * t, 0.7f + 0.3f * t, 1, Clamp01(0.5f - d));
            }
            float body = SegmentDistance(cx, cy, 41, 41, 55, 13) - 4.2f;
            Blend(icon, x, y, 0.98f, 0.7f, 0.15f, Clamp01(0.5f - body));
            float tip = SegmentDistance(cx, cy, 39, 45, 41.5f, 40) - 1.6f;
            Blend(icon, x, y, 0.95f, 0.95f, 0.95f, Clamp01(0.5f - tip));
        }
}

bool InsideArrow(float x, float y)
{
    static const float px[] = {0, 0, 5, 9, 12, 8, 15};
    static const float py[] = {-0.6f, 21, 16, 25, 24, 15, 15}; // the tip pixel (0, 0) is drawn
    bool in = false;
    for (int i = 0, j = 6; i < 7; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
            in = !in;
    return in;
}

// The arrow cursor: white inside a black edge, hot spot at the tip (0, 0).
void DrawArrow(cImage* arrow)
{
    arrow->Create(cFormat::Rgba8, 32, 32, 1, 1);
    memset(arrow->Pixels, 0, 32 * 32 * 4);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++)
        {
            if (!InsideArrow(x + 0.5f, y + 0.5f)) continue;
            bool edge = !InsideArrow(x - 0.5f, y + 0.5f) || !InsideArrow(x + 1.5f, y + 0.5f) ||
                        !InsideArrow(x + 0.5f, y - 0.5f) || !InsideArrow(x + 0.5f, y + 1.5f) || x == 0 ||
                        y == 0;
            float c = edge ? 0 : 1;
            Blend(arrow, x, y, c, c, c, 1);
        }
}

// An Rgb8 glyph of w x h, white where the segments cover it (green = coverage).
cImage Glyph(int w, int h, const std::vector<std::array<float, 4>>& strokes)
{
    cImage g;
    g.Create(cFormat::Rgb8, w, h, 1, 1);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            float cover = 0;
            for (auto& s : strokes)
                cover = std::fmax(
                    cover, Clamp01(1.5f - SegmentDistance(x + 0.5f, y + 0.5f, s[0], s[1], s[2], s[3])));
            unsigned char v = static_cast<unsigned char>(cover * 255 + 0.5f);
            unsigned char* p = g.Pixels + ((h - 1 - y) * w + x) * 3; // y counted from the top
            p[0] = p[1] = p[2] = v;
        }
    return g;
}

// Seven segments a-g on a 14 x 24 cell, y from the top.
cImage Digit(int d)
{
    static const char* lit[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                  "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};
    const std::array<float, 4> seg[7] = {{{3, 3, 10, 3}},   {{11, 4, 11, 11}}, {{11, 13, 11, 20}},
                                         {{3, 21, 10, 21}}, {{2, 13, 2, 20}},  {{2, 4, 2, 11}},
                                         {{3, 12, 10, 12}}};
    std::vector<std::array<float, 4>> strokes;
    for (const char* c = lit[d]; *c; c++)
        strokes.push_back(seg[*c - 'a']);
    return Glyph(14, 24, strokes);
}

bool SaveSplash(const std::string& root)
{
    std::string folder = root + "/data/Splash/";
    cImage background;
    background.Create(cFormat::Rgb8, 480, 240, 1, 1);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 480; x++)
        {
            unsigned char* p = background.Pixels + (y * 480 + x) * 3;
            float t = y / 239.0f;
            p[0] = static_cast<unsigned char>(30 + 20 * t);
            p[1] = static_cast<unsigned char>(45 + 40 * t);
            p[2] = static_cast<unsigned char>(70 + 60 * t + 20 * x / 479.0f);
        }
    bool ok = cIO::SaveImage((folder + "Background.png").c_str(), background);
    for (int d = 0; d < 10; d++)
        ok = ok && cIO::SaveImage((folder + std::to_string(d) + ".png").c_str(), Digit(d));
    ok = ok && cIO::SaveImage((folder + "Dot.png").c_str(), Glyph(6, 24, {{{3, 20, 3, 20.5f}}}));
    // The label: a "v" and a colon before the number.
    ok =
        ok && cIO::SaveImage(
                  (folder + "Version.png").c_str(),
                  Glyph(22, 24,
                        {{{3, 10, 8, 21}}, {{8, 21, 13, 10}}, {{18, 12, 18, 12.5f}}, {{18, 20, 18, 20.5f}}}));
    return ok;
}

bool SaveBmp(const cImage& image, const std::string& path)
{
    cCodecBmp bmp;
    cFile file;
    return bmp.Encode(image, &file) && cIO::SaveFile(path.c_str(), file, false, true);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: cShellArtGen <repository root>\n");
        return 2;
    }
    std::string root = argv[1];
    cImage icon, arrow;
    DrawIcon(&icon);
    DrawArrow(&arrow);
    if (!SaveBmp(arrow, root + "/Cursors/Arrow.bmp")) return 1;
    if (!SaveSplash(root)) return 1;

    std::string picture = root + "/build/Tools/Icon64.bmp", table = root + "/build/Tools/Icon64.txt";
    if (!SaveBmp(icon, picture)) return 1;
    cLinuxMain_CreateIcon(picture.c_str(), table.c_str());
    cFile text;
    if (!cIO::LoadFile(table.c_str(), &text, true)) return 1;
    cStr source("// Generated by tools/cShellArtGen (tools/make-shell-art): the window icon,\n"
                "// 64 x 64 pixels, top row first, words 0xAABBGGRR. Do not edit.\n"
                "#include \"platform/cLinuxMainLocal.h\"\n\nnamespace quorl\n{\n"
                "// clang-format off\nconst unsigned int cLinuxMain_Icon[64 * 64] = {\n");
    cStr words;
    words.Copy(reinterpret_cast<const char*>(text.Data.Data()), 0, text.Data.Count());
    words.Replace("\r\n", "\n");
    source.Append(words);
    source.Append("\n};\n// clang-format on\n} // namespace quorl\n");
    return cIO::SaveFile((root + "/platform/cLinuxMainIconData.cpp").c_str(), source.c_str(),
                         static_cast<size_t>(source.Length), false, true)
               ? 0
               : 1;
}
