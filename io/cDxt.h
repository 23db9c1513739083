// DXT (S3TC) block helpers shared by the image module: the three block
// encoders and the flip of one compressed level without decoding it.
// Encoders read cols x rows pixels (each 1..4) and return the 8-byte block.
#pragma once

#include <cstdint>

#include "io/cFormat.h"

namespace quorl
{

// Colour block from red, green and blue at the first three bytes of each pixel.
uint64_t EncodeDXTColorBlock(int cols, int rows, int pixelStride, int rowStride, const unsigned char* p);
// Colour block of a grey image, one byte a pixel.
uint64_t EncodeGrayDXTColorBlock(int cols, int rows, int pixelStride, int rowStride, const unsigned char* p);
// Dxt5 alpha block from the fourth byte (alpha) of each pixel.
uint64_t EncodeDXT5AlphaBlock(int cols, int rows, int pixelStride, int rowStride, const unsigned char* p);

// dst holds a copy of the level's blocks on entry and the flipped level on
// return; src is scratch. Only Dxt1, Dxt3 and Dxt5 are flipped.
void FlipCompressedImage(unsigned char* dst, unsigned char* src, int width, int height, cFormat::Enum format);

} // namespace quorl
