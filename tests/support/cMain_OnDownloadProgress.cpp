// Default download-progress hook of a test program: lets the transfer go on.
#include "platform/cMain.h"

namespace quorl
{
bool cMain_OnDownloadProgress(int)
{
    return true;
}
} // namespace quorl
