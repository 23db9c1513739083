// The offline icon tool: turns a 64 x 64 Rgba8 image into the text of the
// icon table ("0x%08x" words over the little-endian pixels, top row first,
// eight a line). Any other image, or one that does not load, writes nothing.
#include "core/cStr.h"
#include "io/cIO.h"
#include "io/cIOImage.h"
#include "io/cImage.h"
#include "platform/cLinuxMain.h"

namespace quorl
{
void cLinuxMain_CreateIcon(const char* imagePath, const char* textPath)
{
    cImage image;
    if (!cIO::LoadImage(imagePath, &image)) return;
    if (image.Format != cFormat::Rgba8 || image.Width != 64 || image.Height != 64) return;
    image.Flip(); // the table runs top row first
    cStr text;
    const unsigned char* p = image.Pixels;
    for (int i = 0; i < 64 * 64; i++, p += 4)
    {
        if (i > 0) text.Append(i % 8 == 0 ? ",\r\n" : ", ");
        unsigned word = p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24;
        text.AppendFormat("0x%08x", word);
    }
    cIO::SaveFile(textPath, text.c_str(), static_cast<size_t>(text.Length), false, true);
}
} // namespace quorl
