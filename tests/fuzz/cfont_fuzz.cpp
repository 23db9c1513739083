// Fuzz target for the .cFont reader: any bytes read as a font or give false,
// never a fault. A font that reads must take exactly 23 + 42 * N bytes and
// survive a write and read back unchanged, byte for byte.
#include <cstdint>
#include <cstring>

#include "core/cFile.h"
#include "render/cFont.h"
#include "tests/fuzz/cFuzzImage.h"

using namespace quorl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzz::MaxInput) return 0;
    cFile file;
    file.Copy(data, static_cast<int>(size), "fuzz.cFont");
    cFont font;
    if (!font.Read(file)) return 0;
    const int count = font.Glyphs.Count();
    fuzz::Require(count >= 0 && count <= cFont::MaxGlyphs);
    fuzz::Require(file.Pos == cFont::HeaderBytes + cFont::GlyphBytes * count);
    // The code table answers as the bisection (which stays in bounds), sorted or not.
    for (int i = 0; i < count; i++)
        fuzz::Require(font.Find(font.Glyphs[i].Char) == font.Search(font.Glyphs[i].Char));

    cFile out;
    font.Write(&out);
    fuzz::Require(out.GetSize() == file.Pos && memcmp(out.Data.Data(), data, out.GetSize()) == 0);
    out.Pos = 0;
    cFont back;
    fuzz::Require(back.Read(out) && back.Glyphs.Count() == count);
    return 0;
}
