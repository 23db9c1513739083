// Font generator: renders a TrueType face with FreeType at a pixel size into
// the renderer's two font files, "<out>.cFont" (metrics, written by cFont) and
// "<out>.png" (a power-of-two atlas, white with coverage in alpha, written by
// the project's own PNG codec). The committed "Calibri B24"
// is Carlito Bold (fonts-crosextra-carlito, SIL Open Font License 1.1) at 24 px:
//   cFontGen /usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf 24 "data/Fonts/Calibri B24"
// Codes 32-126 and 160-383 in ascending order; codes the face lacks are left out.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/cFile.h"
#include "core/cList.h"
#include "io/cCodecPng.h"
#include "io/cImage.h"
#include "render/cFont.h"

using namespace quorl;

namespace
{
const int Padding = 1;
const int AtlasWidth = 512;

struct Bitmap
{
    int Code, Width, Rows, Left, Top, Advance;
    cList<unsigned char> Coverage; // Width * Rows, top row first
    int X = 0, Y = 0;              // cell position in the atlas, top-down
};

bool SaveBytes(const char* path, const cFile& file)
{
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    size_t n = static_cast<size_t>(file.GetSize());
    bool ok = fwrite(file.Data.Data(), 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p *= 2;
    return p;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s FONT.ttf PIXELS OUTPUT-BASE\n", argv[0]);
        return 2;
    }
    const int pixels = atoi(argv[2]);
    if (pixels < 4 || pixels > 256)
    {
        fprintf(stderr, "pixel size must be 4..256\n");
        return 2;
    }
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[1], 0, &face) || FT_Set_Pixel_Sizes(face, 0, pixels))
    {
        fprintf(stderr, "cannot open \"%s\" at %d px\n", argv[1], pixels);
        return 1;
    }

    cFont font;
    font.Ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    font.LineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);
    font.Padding = Padding;

    // Render every code the face has, ascending.
    cList<Bitmap> bitmaps;
    for (int code = 32; code <= 383; code++)
    {
        if (code > 126 && code < 160) continue;
        if (FT_Get_Char_Index(face, code) == 0) continue;
        if (FT_Load_Char(face, code, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot slot = face->glyph;
        Bitmap b;
        b.Code = code;
        b.Width = static_cast<int>(slot->bitmap.width);
        b.Rows = static_cast<int>(slot->bitmap.rows);
        b.Left = slot->bitmap_left;
        b.Top = slot->bitmap_top;
        b.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
        b.Coverage.SetCount(b.Width * b.Rows);
        for (int r = 0; r < b.Rows; r++)
            for (int c = 0; c < b.Width; c++)
                b.Coverage[r * b.Width + c] = slot->bitmap.buffer[r * slot->bitmap.pitch + c];
        bitmaps.Add(b);
    }

    // Shelf packing in code order; each cell is the bitmap plus the padding.
    int x = 0, y = 0, shelf = 0;
    for (int i = 0; i < bitmaps.Count(); i++)
    {
        Bitmap& b = bitmaps[i];
        int w = b.Width + 2 * Padding, h = b.Rows + 2 * Padding;
        if (x + w > AtlasWidth)
        {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        b.X = x;
        b.Y = y;
        x += w;
        if (h > shelf) shelf = h;
    }
    const int width = AtlasWidth, height = NextPowerOfTwo(y + shelf);

    cImage atlas;
    if (!atlas.Create(cFormat::Rgba8, width, height, 1, 1)) return 1;
    for (int i = 0; i < width * height; i++)
    {
        unsigned char* p = atlas.Pixels + 4 * i;
        p[0] = p[1] = p[2] = 255;
        p[3] = 0;
    }
    for (int i = 0; i < bitmaps.Count(); i++)
    {
        const Bitmap& b = bitmaps[i];
        for (int r = 0; r < b.Rows; r++)
        {
            // The image stores rows bottom first.
            int row = height - 1 - (b.Y + Padding + r);
            for (int c = 0; c < b.Width; c++)
                atlas.Pixels[4 * (row * width + b.X + Padding + c) + 3] = b.Coverage[r * b.Width + c];
        }
        cFont::Glyph g;
        g.Char = static_cast<unsigned short>(b.Code);
        g.Width = b.Width + 2 * Padding;
        g.Height = b.Rows + 2 * Padding;
        g.UV[0] = static_cast<float>(b.X) / width;
        g.UV[2] = static_cast<float>(b.X + g.Width) / width;
        g.UV[3] = 1.0f - static_cast<float>(b.Y) / height;
        g.UV[1] = 1.0f - static_cast<float>(b.Y + g.Height) / height;
        // The pen sits at the top of the line: the quad's top is Ascent - Top
        // below it, less the padding above the bitmap.
        g.Offset = cVec<int, 2>(b.Left - Padding, font.Ascent - b.Top - Padding);
        g.Advance = cVec<int, 2>(b.Advance, 0);
        font.Glyphs.Add(g);
    }

    cFile metrics, picture;
    font.Write(&metrics);
    cCodecPng png;
    if (!png.Encode(atlas, &picture))
    {
        fprintf(stderr, "PNG encoding failed\n");
        return 1;
    }
    char path[4096];
    snprintf(path, sizeof path, "%s.cFont", argv[3]);
    if (!SaveBytes(path, metrics)) return fprintf(stderr, "cannot write \"%s\"\n", path), 1;
    snprintf(path, sizeof path, "%s.png", argv[3]);
    if (!SaveBytes(path, picture)) return fprintf(stderr, "cannot write \"%s\"\n", path), 1;
    printf("%d glyphs, ascent %d, line height %d, atlas %dx%d\n", font.Glyphs.Count(), font.Ascent,
           font.LineHeight, width, height);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
