// The process-wide mutex set: one heap object made on first use (thread-safe
// by the function-local static rule) and never freed, so no lock dies at exit.
#include "core/cMutex.h"

namespace quorl
{

cMutex* cMutex::GetInstance()
{
    static cMutex* instance = new cMutex;
    return instance;
}

} // namespace quorl
