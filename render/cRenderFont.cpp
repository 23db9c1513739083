// Fonts: the ".cFont" reader and writer, the code-to-glyph table, and the
// renderer's font table (load by name on first use, case-insensitive reuse,
// nothing cached on failure, entries never removed). The reader checks every
// field against the end of the data and refuses more than 65536 glyphs.
#include "render/cFont.h"

#include <cstring>

#include "core/cFile.h"
#include "core/cLog.h"
#include "io/cCodecBytes.h"
#include "io/cIO.h"
#include "render/cRender.h"

namespace quorl
{

namespace
{
// A function-local static, built on first use. Entries are never removed, so a font ID stays that
// font's index for the rest of the run.
cList<cRender_FONT>& Fonts()
{
    static cList<cRender_FONT> table;
    return table;
}

// Reads n bytes at the file's position when they are all there.
const unsigned char* Take(const cFile& file, int n)
{
    // Comparing n with the bytes left, rather than Pos + n with the size, cannot overflow. A
    // negative Pos also fails, and on failure Pos does not move.
    if (file.Pos < 0 || n > file.GetSize() - file.Pos) return nullptr;
    const unsigned char* p = file.Data.Data() + file.Pos;
    // Pos advances even through a const file, so each read moves the caller's own cursor.
    file.Pos += n;
    return p;
}

bool TakeInt(const cFile& file, int* out)
{
    const unsigned char* p = Take(file, 4);
    if (!p) return false;
    *out = static_cast<int>(cCodecBytes::Get32(p));
    return true;
}

float GetFloat(const unsigned char* p)
{
    unsigned bits = cCodecBytes::Get32(p);
    float f;
    // memcpy carries the 32 bits into a float without breaking type aliasing rules.
    memcpy(&f, &bits, 4);
    return f;
}

void PutFloat(unsigned char* p, float f)
{
    unsigned bits;
    memcpy(&bits, &f, 4);
    cCodecBytes::Put32(p, bits);
}
} // namespace

// ---- file format

bool cFont::Read(const cFile& file)
{
    // Cleared first, so a read that fails at any point leaves no code table from an earlier font.
    CodeTable.Clear();
    const unsigned char* head = Take(file, 3);
    // The header is the bytes 'c', 'f', 0, followed by four ints: Ascent, Reserved, LineHeight and
    // the glyph count, 19 bytes in all.
    if (!head || head[0] != 'c' || head[1] != 'f' || head[2] != 0) return false;
    int count = 0;
    if (!TakeInt(file, &Ascent) || !TakeInt(file, &Reserved) || !TakeInt(file, &LineHeight) ||
        !TakeInt(file, &count))
        return false;
    if (count < 0 || count > MaxGlyphs) return false;
    // The count is bounded before anything is allocated. The Count check then catches an
    // allocation that fell short.
    Glyphs.SetCount(count);
    if (Glyphs.Count() != count) return false;
    for (int i = 0; i < count; i++)
    {
        const unsigned char* p = Take(file, GlyphBytes);
        if (!p) return false;
        Glyph& g = Glyphs[i];
        // Each glyph record holds the 16-bit code at offset 0, four UV floats at 2 to 17, and six
        // ints at 18 to 41.
        g.Char = static_cast<unsigned short>(cCodecBytes::Get16(p));
        for (int k = 0; k < 4; k++)
            g.UV[k] = GetFloat(p + 2 + 4 * k);
        g.Offset[0] = static_cast<int>(cCodecBytes::Get32(p + 18));
        g.Offset[1] = static_cast<int>(cCodecBytes::Get32(p + 22));
        g.Width = static_cast<int>(cCodecBytes::Get32(p + 26));
        g.Height = static_cast<int>(cCodecBytes::Get32(p + 30));
        g.Advance[0] = static_cast<int>(cCodecBytes::Get32(p + 34));
        g.Advance[1] = static_cast<int>(cCodecBytes::Get32(p + 38));
    }
    // A trailing int follows the glyphs, and a file without it fails to read.
    if (!TakeInt(file, &Padding)) return false;
    BuildCodeTable();
    return true;
}

void cFont::BuildCodeTable()
{
    CodeTable.Clear();
    const int count = Glyphs.Count();
    int top = -1;
    for (int i = 0; i < count; i++)
        if (Glyphs[i].Char > top) top = Glyphs[i].Char;
    // One slot per code from 0 up to the highest code present. For example, glyphs for 32 and 65
    // give 66 slots. With no glyphs, top is -1 and the table stays empty.
    CodeTable.SetCount(top + 1);
    if (CodeTable.Count() != top + 1)
    {
        CodeTable.Clear(); // no room: Find keeps searching
        return;
    }
    int* table = CodeTable.Data();
    for (int code = 0; code <= top; code++)
        table[code] = Search(static_cast<unsigned short>(code));
}

void cFont::Write(cFile* file) const
{
    const int count = Glyphs.Count();
    cList<unsigned char> bytes;
    bytes.SetCount(HeaderBytes + GlyphBytes * count);
    unsigned char* p = bytes.Data();
    p[0] = 'c';
    p[1] = 'f';
    p[2] = 0;
    cCodecBytes::Put32(p + 3, static_cast<unsigned>(Ascent));
    cCodecBytes::Put32(p + 7, static_cast<unsigned>(Reserved));
    cCodecBytes::Put32(p + 11, static_cast<unsigned>(LineHeight));
    // Ints are written as their unsigned bit patterns, and Read's cast back to int restores
    // negative values.
    cCodecBytes::Put32(p + 15, static_cast<unsigned>(count));
    // 19 is the header size Read consumes, so the glyph records start where Read looks for them.
    p += 19;
    for (int i = 0; i < count; i++, p += GlyphBytes)
    {
        const Glyph& g = Glyphs[i];
        cCodecBytes::Put16(p, g.Char);
        for (int k = 0; k < 4; k++)
            PutFloat(p + 2 + 4 * k, g.UV[k]);
        cCodecBytes::Put32(p + 18, static_cast<unsigned>(g.Offset[0]));
        cCodecBytes::Put32(p + 22, static_cast<unsigned>(g.Offset[1]));
        cCodecBytes::Put32(p + 26, static_cast<unsigned>(g.Width));
        cCodecBytes::Put32(p + 30, static_cast<unsigned>(g.Height));
        cCodecBytes::Put32(p + 34, static_cast<unsigned>(g.Advance[0]));
        cCodecBytes::Put32(p + 38, static_cast<unsigned>(g.Advance[1]));
    }
    cCodecBytes::Put32(p, static_cast<unsigned>(Padding));
    file->WriteBytes(bytes.Data(), bytes.Count());
}

// ---- font table

int cRender::GetFontID(const char* name)
{
    if (!name || !name[0]) return -1;
    cList<cRender_FONT>& fonts = Fonts();
    for (int i = 0; i < fonts.Count(); i++)
        if (cStr::CompareNoCase(fonts[i].Name.c_str(), name) == 0) return i;
    cLog::Message(" - Loading font \"%s\"...", name);
    cStr path = cStr::Format("data/Fonts/%s.cFont", name);
    cFile file;
    // No entry is added on any failure below, so a later call with the same name tries the load
    // again.
    if (!cIO::LoadFile(path.c_str(), &file, true)) return -1;
    cRender_FONT entry;
    if (!entry.Font.Read(file))
    {
        cLog::Warning("Font format file \"%s\" has wrong size.", path.c_str());
        return -1;
    }
    cLog::Message("Loaded font format file \"%s\"", path.c_str());
    cStr atlas = cStr::Format("data/Fonts/%s.png", name);
    entry.TextureID = GetTextureID(atlas.c_str(), -1);
    if (entry.TextureID == -1)
    {
        // The texture loader is silent about a missing image (a bad one is
        // reported by its codec): let the file system say it, as it does for
        // the metrics file.
        cFile image;
        cIO::LoadFile(atlas.c_str(), &image, true);
        return -1;
    }
    entry.Name = name;
    // The entry is stored only after both the metrics and the atlas texture have loaded.
    return fonts.Add(entry);
}

const cFont* cRender::GetFont(int font)
{
    cList<cRender_FONT>& fonts = Fonts();
    // An out-of-range ID gives null instead of indexing the table.
    return font >= 0 && font < fonts.Count() ? &fonts[font].Font : nullptr;
}

int cRender::GetFontTextureID(int font)
{
    cList<cRender_FONT>& fonts = Fonts();
    return font >= 0 && font < fonts.Count() ? fonts[font].TextureID : -1;
}

cList<cRender_FONT>* cRender::GetRenderFonts()
{
    return &Fonts();
}

void cRender::EnsurePrintable(int font, cStr* text)
{
    const cFont* f = GetFont(font);
    if (!f || !text) return;
    cStr kept;
    const char* s = text->c_str();
    for (int i = 0; i < text->Length; i++)
    {
        // Signed widening: bytes 0x80-0xFF become the codes 0xFF80-0xFFFF.
        unsigned short code = static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(s[i])));
        // A byte is kept only when Find returns a non-negative index for its code; for example,
        // 0xE9 is looked up as 0xFFE9. The kept text is built separately and assigned at the end.
        if (f->Find(code) >= 0) kept.Append(s[i]);
    }
    *text = kept;
}

} // namespace quorl
