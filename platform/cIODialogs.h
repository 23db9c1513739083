// The image file dialogs of the file-system front. They need the shell's main
// window: while none exists the save dialog shows nothing and answers false.
// The initial file is process-wide and main-thread only.
#pragma once

namespace quorl
{
class cStr;

namespace cIO
{
// Modal "Save Image File" dialog; true with the chosen absolute path in path.
bool SaveImageDialog(cStr* path);
// The file the image dialogs start from (null gives the empty text).
void SetImageDialogInitialFile(const char* path);
cStr& GetImageDialogInitialFile();
} // namespace cIO
} // namespace quorl
