// The process-wide mutex set: one heap object made on first use, never freed.
#include "core/cMutex.h"

namespace quorl
{

cMutex* cMutex::GetInstance()
{
    static cMutex* instance = new cMutex;
    return instance;
}

} // namespace quorl
