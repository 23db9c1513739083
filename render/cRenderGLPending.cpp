// Back-end members whose resource family has not landed yet: each answers the
// neutral value that an invalid ID gets (-1, 0, 1, false, null) and does
// nothing else, so the back end links and runs meanwhile. A family that lands
// takes its definitions out of this file.
#include "render/cRenderGL.h"

namespace quorl
{

// ---- render targets and read-back

bool cRenderGL::SupportsFormat(cFormat::Enum)
{
    return false;
}
bool cRenderGL::ScreenShot(cImage*)
{
    return false;
}
int cRenderGL::AddRenderTarget(int, int, cFormat::Enum, bool, int)
{
    return -1;
}
int cRenderGL::AddRenderDepth(int, cFormat::Enum)
{
    return -1;
}
void cRenderGL::SetRenderTargets(const int*, int, int, const int*) {}
void cRenderGL::SetRenderTargetSize(int, int, int) {}
bool cRenderGL::SaveRenderTargetRaw(int, cRender::SaveRenderTargetArgs* args)
{
    // An invalid target: nothing to read, Size 0.
    if (args)
    {
        args->Format = cFormat::None;
        args->Width = 0;
        args->Height = 0;
        args->Size = 0;
    }
    return false;
}

} // namespace quorl
