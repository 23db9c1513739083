// Vertex attribute rules, format building and the registration of the
// fourteen layouts. Registration logs nothing: a refused format simply
// leaves -1 in its FormatID.
#include "render/cVertex.h"

#include "render/cRender.h"

namespace quorl
{

int cVertexType::SizeOf(Enum type)
{
    switch (type)
    {
    case Float:
        return 4;
    case UByte:
        return 1;
    }
    // Reached only by values outside the enum, which its int base allows; such an attribute then
    // adds no bytes to HasUsage offsets.
    return 0;
}

bool cVertex::Attrib::IsValid() const
{
    bool isFloat = Type == cVertexType::Float;
    switch (Usage)
    {
    case cVertexUsage::Color:
        // Colour is also the usage of attributes without one of their own, so 1 to 4 floats pass
        // here, as RightUp and Forward do.
        return (Type == cVertexType::UByte && Count == 4) || (isFloat && Count >= 1 && Count <= 4);
    case cVertexUsage::Pos:
        return isFloat && (Count == 3 || Count == 4);
    case cVertexUsage::TexCoord:
        return isFloat && Count >= 2 && Count <= 4;
    case cVertexUsage::Indices:
    case cVertexUsage::Weights:
        return isFloat && Count == 4;
    case cVertexUsage::Normal:
    case cVertexUsage::Tangent:
    case cVertexUsage::BiTangent:
        return isFloat && Count == 3;
    }
    // Any usage value outside the enum is refused.
    return false;
}

int cVertex::Format::Add(const char* name, cVertexUsage::Enum usage, cVertexType::Enum type, int count)
{
    Attrib a;
    a.Name = name;
    a.Usage = usage;
    a.Type = type;
    a.Count = count;
    return cList<Attrib>::Add(a);
}

bool cVertex::Format::HasUsage(cVertexUsage::Enum usage, int* offset, int* count) const
{
    int at = 0;
    for (int i = 0; i < Count(); i++)
    {
        const Attrib& a = (*this)[i];
        if (a.Usage == usage)
        {
            // Either output pointer may be null when that answer is not wanted.
            if (offset) *offset = at;
            if (count) *count = a.Count;
            return true;
        }
        // Offsets add up the sizes of earlier attributes: in Particle the TexCoord at index 2
        // starts at 12 + 4 = 16. Only the first match counts, so Color there answers offset 12,
        // count 4.
        at += a.Count * cVertexType::SizeOf(a.Type);
    }
    return false;
}

// ---- layouts

namespace
{
using U = cVertexUsage;
using T = cVertexType;

void AddPosColor(cVertex::Format* f)
{
    f->Add("Pos", U::Pos, T::Float, 3);
    f->Add("Color", U::Color, T::UByte, 4);
}

void AddBump(cVertex::Format* f)
{
    f->Add("Pos", U::Pos, T::Float, 3);
    f->Add("Normal", U::Normal, T::Float, 3);
    f->Add("TexCoord", U::TexCoord, T::Float, 2);
    f->Add("Tangent", U::Tangent, T::Float, 3);
    f->Add("BiTangent", U::BiTangent, T::Float, 3);
}
} // namespace

cVertex::Format cVertex::PositionColoredTextured2::GetFormat()
{
    Format f;
    AddPosColor(&f);
    f.Add("TexCoord0", U::TexCoord, T::Float, 2);
    // Usage Color, so HasUsage for TexCoord finds only TexCoord0.
    f.Add("TexCoord1", U::Color, T::Float, 2);
    return f;
}

cVertex::Format cVertex::Particle::GetFormat()
{
    Format f;
    AddPosColor(&f);
    f.Add("TexCoord", U::TexCoord, T::Float, 2);
    // Neither RightUp nor Forward is found by HasUsage for TexCoord, which still answers offset
    // 16, count 2.
    f.Add("RightUp", U::Color, T::Float, 2);
    f.Add("Forward", U::Color, T::Float, 3);
    return f;
}

cVertex::Format cVertex::Bump::GetFormat()
{
    Format f;
    AddBump(&f);
    return f;
}

cVertex::Format cVertex::Anim::GetFormat()
{
    Format f;
    AddBump(&f);
    f.Add("Indices", U::Indices, T::Float, 4);
    f.Add("Weights", U::Weights, T::Float, 4);
    return f;
}

cVertex::Format cVertex::ShadowVolume::GetFormat()
{
    Format f;
    f.Add("Pos0", U::Pos, T::Float, 3);
    // Only Pos0 has usage Pos; the rest are Color, and the sizes 3 × 12 + 6 × 16 give 132 bytes.
    f.Add("Pos1", U::Color, T::Float, 3);
    f.Add("Pos2", U::Color, T::Float, 3);
    for (int i = 0; i < 3; i++)
    {
        // The formatted temporary lives until Add returns, which copies the name.
        f.Add(cStr::Format("Indices%d", i).c_str(), U::Color, T::Float, 4);
        f.Add(cStr::Format("Weights%d", i).c_str(), U::Color, T::Float, 4);
    }
    return f;
}

cVertex::Format cVertex::PaddingInfo::GetFormat()
{
    Format f;
    f.Add("Pos0", U::Pos, T::Float, 3);
    for (int i = 1; i <= 8; i++)
        f.Add(cStr::Format("Pos%d", i).c_str(), U::Color, T::Float, 4);
    return f;
}

void cVertex::Register()
{
    Format f;
    AddPosColor(&f);
    // f grows step by step, so the order of these calls sets each layout: Pos and Color here, then
    // TexCoord added for the textured one.
    PositionColored::FormatID = cRender::AddVertexFormat(f);

    f.Add("TexCoord", U::TexCoord, T::Float, 2);
    PositionColoredTextured::FormatID = cRender::AddVertexFormat(f);

    PositionColoredTextured2::FormatID = cRender::AddVertexFormat(PositionColoredTextured2::GetFormat());
    Particle::FormatID = cRender::AddVertexFormat(Particle::GetFormat());

    f.Clear();
    f.Add("Pos", U::Pos, T::Float, 3);
    f.Add("Normal", U::Normal, T::Float, 3);
    PositionNormal::FormatID = cRender::AddVertexFormat(f);

    // Pos, Normal, Color: 12 + 12 + 4 = 28 bytes.
    f.Add("Color", U::Color, T::UByte, 4);
    PositionNormalColored::FormatID = cRender::AddVertexFormat(f);

    // Remove(2) drops the Color at index 2, leaving Pos and Normal, then TexCoord: 32 bytes.
    f.Remove(2);
    f.Add("TexCoord", U::TexCoord, T::Float, 2);
    PositionNormalTextured::FormatID = cRender::AddVertexFormat(f);

    f.Clear();
    f.Add("Pos", U::Pos, T::Float, 3);
    PositionOnly::FormatID = cRender::AddVertexFormat(f);

    f.Clear();
    // Four floats for Pos, accepted by the IsValid rule of 3 or 4.
    f.Add("Pos", U::Pos, T::Float, 4);
    PositionRhw::FormatID = cRender::AddVertexFormat(f);

    f.Clear();
    f.Add("Pos", U::Pos, T::Float, 3);
    f.Add("TexCoord", U::TexCoord, T::Float, 2);
    PositionTextured::FormatID = cRender::AddVertexFormat(f);

    Bump::FormatID = cRender::AddVertexFormat(Bump::GetFormat());
    Anim::FormatID = cRender::AddVertexFormat(Anim::GetFormat());
    ShadowVolume::FormatID = cRender::AddVertexFormat(ShadowVolume::GetFormat());
    PaddingInfo::FormatID = cRender::AddVertexFormat(PaddingInfo::GetFormat());
}

} // namespace quorl
