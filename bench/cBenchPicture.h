// The test picture of the image benchmarks: gradients, a soft disc and a
// little noise, so that filters, deflate and the DCT do real work. One size
// for every benchmark; made once per channel count (1 to 4), kept for the run.
#pragma once

#include <cstddef>
#include <vector>

constexpr int BenchPictureSize = 2048;

inline const std::vector<unsigned char>& BenchPicture(int channels)
{
    const int size = BenchPictureSize;
    static std::vector<unsigned char>* pics[5] = {};
    if (!pics[channels])
    {
        auto* p = new std::vector<unsigned char>((size_t)size * size * channels);
        unsigned seed = 12345;
        for (int y = 0; y < size; y++)
            for (int x = 0; x < size; x++)
            {
                seed = seed * 1664525u + 1013904223u;
                int noise = (int)(seed >> 28) - 8;
                int dx = x - 900, dy = y - 1100;
                int disc = dx * dx + dy * dy < 400 * 400 ? 60 : 0;
                int v[4] = {x / 8 + disc + noise, y / 8 + noise, (x + y) / 16 + disc, 255 - (x / 16)};
                for (int k = 0; k < channels; k++)
                    (*p)[((size_t)y * size + x) * channels + k] = (unsigned char)(v[k] < 0     ? 0
                                                                                  : v[k] > 255 ? 255
                                                                                               : v[k]);
            }
        pics[channels] = p;
    }
    return *pics[channels];
}
