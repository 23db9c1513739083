// Default drop image of a test program: an empty image.
#include "io/cImage.h"
#include "platform/cMain.h"

namespace quorl
{
cImage cMain_OnDropImage;
} // namespace quorl
