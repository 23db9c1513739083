// The image dialogs' front. The dialogs need the shell's main window, which
// does not exist yet: the save dialog answers false and changes nothing. The
// initial file is kept for the process.
#include "platform/cIODialogs.h"

#include "core/cStr.h"

namespace quorl
{
cStr& cIO::GetImageDialogInitialFile()
{
    static cStr* p = new cStr;
    return *p;
}

void cIO::SetImageDialogInitialFile(const char* path)
{
    GetImageDialogInitialFile() = path;
}

bool cIO::SaveImageDialog(cStr*)
{
    return false;
}
} // namespace quorl
