// Fuzz target for the dropped-text parser: any bytes (cut at the first NUL,
// as a drop's text is) parse without touching files or the network. A path
// holds no NUL and never grows past its text; a URL is the text up to its
// first '?', byte for byte.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/cStr.h"
#include "platform/cLinuxMainDrop.h"
#include "tests/fuzz/cFuzzCheck.h"

using namespace quorl;
using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    cStr out;
    int kind = cLinuxMain_ParseDroppedText(text.c_str(), &out);
    size_t length = static_cast<size_t>(out.Length);
    Require(strlen(out.c_str()) == length);
    if (kind == cLinuxMain_DropPath)
    {
        Require(text.compare(0, 8, "file:///") == 0 && text.size() <= 4095);
        Require(length <= text.size() - 7 && out.c_str()[0] == '/');
    }
    else if (kind == cLinuxMain_DropURL)
        Require(std::string(out.c_str()) == text.substr(0, text.find('?')));
    else
        Require(kind == cLinuxMain_DropNothing && length == 0);
    return 0;
}
