// Test-only: small JPEGs written by libjpeg made to announce another size,
// by setting the height and width of their first frame header (SOF0 to
// SOF15, not DHT, JPG or DAC) in place; the scans stay those of the small
// picture. For cost tests that need a big picture's header, not its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/io/cCodecTestKit.h"

namespace quorl
{
namespace codectest
{
inline bool SetJpegFrame(std::vector<uint8_t>* jpeg, uint16_t width, uint16_t height)
{
    std::vector<uint8_t>& b = *jpeg;
    for (size_t i = 2; i + 9 < b.size(); i++)
    {
        const uint8_t m = b[i + 1];
        if (b[i] != 0xFF || m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        b[i + 5] = (uint8_t)(height >> 8), b[i + 6] = (uint8_t)height;
        b[i + 7] = (uint8_t)(width >> 8), b[i + 8] = (uint8_t)width;
        return true;
    }
    return false;
}

// A progressive JPEG of side x side, grey or RGB with every component a
// block a pixel (4:4:4): 8 x 8 written, its frame made the size.
inline std::vector<uint8_t> ProgressiveHeader(uint16_t side, int components)
{
    std::vector<uint8_t> jpeg =
        codectest::EncodeJpeg(std::vector<unsigned char>((size_t)64 * components, 128), 8, 8, components,
                              components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                              [](jpeg_compress_struct* c)
                              {
                                  for (int i = 0; i < c->num_components; i++)
                                      c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
                                  jpeg_simple_progression(c);
                              });
    SetJpegFrame(&jpeg, side, side);
    return jpeg;
}
} // namespace codectest
} // namespace quorl
