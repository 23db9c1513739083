// Default window caption of a test program.
#include "core/cStr.h"
#include "platform/cMain.h"

namespace quorl
{
cStr cMain_Title;
}
