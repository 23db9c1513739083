// Bitmap font: line metrics and one glyph record per character code, read from
// and written to the ".cFont" file (little-endian, unaligned, 23 + 42 * N
// bytes, at most 65536 glyphs), plus the record of the renderer's font table.
// Glyphs are kept in ascending code order; the reader checks every field
// against the end of the data but not the order, and builds a code-to-glyph
// table from the bisection so a lookup is one read. Free of GL and GTK types.
#pragma once

#include "core/cList.h"
#include "core/cStr.h"
#include "core/cVec.h"

namespace quorl
{

class cFile;

class cFont
{
  public:
    struct Glyph
    {
        unsigned short Char = 0; // UTF-16 code unit
        // Atlas rectangle: left, bottom, right, top (v = 0 is the bottom row).
        float UV[4] = {0, 0, 0, 0};
        // x: pen to the quad's left edge; y: pen down to the quad's top edge.
        cVec<int, 2> Offset{0, 0};
        int Width = 0;
        int Height = 0;
        cVec<int, 2> Advance{0, 0};
    };

    // Most glyphs a file may hold.
    static constexpr int MaxGlyphs = 65536;
    // Bytes of the fixed fields and of one glyph record.
    static constexpr int HeaderBytes = 23;
    static constexpr int GlyphBytes = 42;

    int Ascent = 0;     // line top down to the baseline, pixels
    int Reserved = 0;   // kept and written back, read by nothing
    int LineHeight = 0; // height of a text line, pixels
    cList<Glyph> Glyphs;
    int Padding = 0; // margin around each bitmap inside its quad

    // Reads a font at the file's position, which advances; false when the
    // magic, version or count is wrong or the data ends early (the font may
    // then be partly filled).
    bool Read(const cFile& file);
    // Inserts the font at the file's position.
    void Write(cFile* file) const;
    // Index of the first glyph whose code is not below `code` (the count when none).
    int LowerBound(unsigned short code) const
    {
        const Glyph* g = Glyphs.Data();
        int low = 0, high = Glyphs.Count();
        while (low < high)
        {
            int mid = (low + high) / 2;
            if (g[mid].Char < code)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    }
    // Index of the glyph of that code by bisection, -1 when the font has none.
    int Search(unsigned short code) const
    {
        int i = LowerBound(code);
        return i < Glyphs.Count() && Glyphs.Data()[i].Char == code ? i : -1;
    }
    // The same answer as Search, from the code table when one is built.
    int Find(unsigned short code) const
    {
        const int n = CodeTable.Count();
        if (code < n) return CodeTable.Data()[code];
        // Above the highest code no glyph matches; without a table, search.
        return n > 0 ? -1 : Search(code);
    }
    // Fills the code table with Search's answer for every code up to the
    // highest one in the list. Read calls it; after changing Glyphs by hand,
    // call it again (or leave the font without a table: Find then searches).
    void BuildCodeTable();

  private:
    cList<int> CodeTable; // glyph index by code, -1 for none; empty when not built
};

// One entry of the renderer's font table; entries are never removed.
struct cRender_FONT
{
    cStr Name; // as first passed to cRender::GetFontID
    cFont Font;
    int TextureID = -1;
};

} // namespace quorl
