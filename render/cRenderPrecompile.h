// The precompile tool's names that its tests check beside the entry point
// cRender::PrecompileShaders (cRender.h). Renderer-internal: nothing else of
// the program calls them.
#pragma once

#include <string>

namespace quorl
{
// The object file name of a source's permutation: the file number followed by
// the permutation number in four digits, zero-padded on the left to at least
// eight characters ("00030005" for file 3, permutation 5).
std::string cRender_PrecompiledName(int file, int permutation);
} // namespace quorl
