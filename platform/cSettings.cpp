// The settings record: one zero-filled instance, made on the first call
// (function-level static, so the guard is thread-safe) and kept to the end.
#include "platform/cSettings.h"

namespace quorl
{
cSettings* cSettings::GetInstance()
{
    static cSettings* instance = new cSettings(); // value-initialised: every field zero
    return instance;
}
} // namespace quorl
