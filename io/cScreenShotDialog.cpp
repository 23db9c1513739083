// The screenshot's way into the shell's save dialog, alone in its object file
// so that a test program can define cIO_ScreenShotDialog itself and no dialog
// opens. Main thread only: the dialog runs a modal loop.
#include "core/cStr.h"
#include "platform/cIODialogs.h"

namespace quorl
{
bool cIO_ScreenShotDialog(const char* proposed, cStr* chosen)
{
    cIO::SetImageDialogInitialFile(proposed);
    return cIO::SaveImageDialog(chosen);
}
} // namespace quorl
