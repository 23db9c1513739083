// Fuzzes the text members of cStr that take outside text: the number
// parsers, UTF-8 decoding and character lengths, wide conversion, and the
// path operations on two texts cut from the input. Checks that results stay
// in range (finite floats, unit counts within the byte count).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/cStr.h"
#include "tests/fuzz/cFuzzCheck.h"

using namespace quorl;
using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) return 0;
    // cStr text holds no zero byte: the input is cut at its first one.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    cStr s(text.c_str());

    int i = 0;
    cStr::ToInt(s.c_str(), &i);
    float f = 0;
    Require(!cStr::ToFloat(s.c_str(), &f) || std::isfinite(f));
    cList<int> ints;
    cStr::ToIntArray(s.c_str(), &ints);
    cList<float> floats;
    if (cStr::ToFloatArray(s.c_str(), &floats))
        for (int k = 0; k < floats.Count(); k++)
            Require(std::isfinite(floats[k]));

    cList<unsigned short> units;
    s.DecodeUTF8(&units);
    Require(units.Count() <= s.Length);
    for (int pos = 0; pos < s.Length; pos += s.CalcUTF8Length(pos))
    {
        int n = s.CalcUTF8Length(pos);
        Require(n >= 1 && n <= s.Length - pos);
    }
    std::wstring w = s.toWstring();
    Require(w.size() <= static_cast<size_t>(s.Length));
    cStr back;
    back.Copy(w.c_str());
    s.Decode(cStr::CodePage::Windows1251, &units);

    // Two paths from the two halves of the text.
    size_t half = text.size() / 2;
    std::string a = text.substr(0, half), b = text.substr(half);
    cStr::ComparePath(a.c_str(), b.c_str(), -1);
    cStr::ComparePath(a.c_str(), b.c_str(), static_cast<int>(b.size()));
    cStr p(a.c_str());
    p.AppendPath(b.c_str());
    Require(p.Length <= static_cast<int>(text.size()) + 1);
    cStr r(a.c_str());
    r.RemoveFileAbsPath(b.c_str());
    cStr q(a.c_str());
    q.AppendFileRelPath(b.c_str());
    cStr e(a.c_str());
    e.SetFileExtension(b.c_str());
    e.GetFileBase();
    e.GetFilePath();
    e.RemoveFileName();
    return 0;
}
