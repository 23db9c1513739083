// Web colour text of a cColor. Channels outside 0..1 are clamped; a NaN
// channel counts as 0 rather than reaching an undefined float-to-int cast.
#include "core/cColor.h"
#include "core/cStr.h"

#include <cstdio>

namespace quorl
{

namespace
{

int ChannelByte(float v)
{
    if (v >= 1.0f) return 255;
    if (!(v > 0.0f)) return 0; // also NaN
    return (int)(v * 255.0f + 0.5f);
}

} // namespace

cStr cColor::ToWebColor() const
{
    char text[8];
    int c[3] = {ChannelByte(r), ChannelByte(g), ChannelByte(b)};
    text[0] = '#';
    for (int i = 0; i < 3; i++)
        snprintf(text + 1 + i * 2, sizeof(text) - 1 - i * 2, "%x%x", c[i] >> 4, c[i] & 15);
    return cStr(text);
}

} // namespace quorl
