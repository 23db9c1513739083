// Default close hook of a test program: the close button quits.
#include "platform/cMain.h"

namespace quorl
{
bool cMain_OnClose()
{
    return true;
}
} // namespace quorl
