// The built-in image codecs that the file system's set-up registers, in this
// fixed order: Dds, Bmp, Jpg, Jpeg, Tga, Png, Tif, Tiff, Bin. Each codec adds
// its own line here; codec objects are never freed.
#include "io/cIOLocal.h"

namespace quorl
{
void cIO_RegisterCodecs()
{
}
} // namespace quorl
