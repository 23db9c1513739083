// Default save hook of a test program: does nothing.
#include "platform/cMain.h"

namespace quorl
{
void cMain_OnSave(cRegistry*) {}
} // namespace quorl
